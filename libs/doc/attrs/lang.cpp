/*
 * Maps stored language names to tags and replaces digit characters according to a run's digit
 * setting. language_tag lowers the name, splits it into words and tries the Chinese rules, the tag
 * shape, the regional names and the plain language names in that order, the first match winning.
 * Tags built at run time go into a shared, mutex-guarded interner so that the returned views stay
 * valid; the other results are string literals. digits_map works separately: it takes the stored
 * name itself and finds the native digits by its own prefix table.
 */
#include "doc/attrs/lang.h"

#include <algorithm>
#include <array>
#include <utility>

#include "doc/text.h"
#include "json/utf8.h"

namespace brivane::doc {

namespace {

// Splits at every character that is not alphanumeric, and at invalid UTF-8, so "english: usa"
// gives "english" and "usa". The words are slices of `s`, which must outlive them.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < s.size();) {
        // next() moves i past the character, so its starting offset is saved first; that offset is
        // where a word begins or ends.
        std::size_t at = i;
        const char32_t c = json::utf8::next(s, i);
        if (c != json::utf8::INVALID && text::is_alphanumeric(c)) {
            if (!in_word) start = at;
            in_word = true;
        } else if (in_word) {
            words.push_back(s.substr(start, at - start));
            in_word = false;
        }
    }
    // A word that runs to the end of the text meets no separator, so it is added here.
    if (in_word) words.push_back(s.substr(start));
    return words;
}

bool all_of(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_letter(char c) { return is_ascii_lower(c) || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool any_word(const std::vector<std::string_view>& words, std::initializer_list<std::string_view> wanted) {
    for (auto w : words)
        for (auto x : wanted)
            if (w == x) return true;
    return false;
}

// Keys are whole names as language_tag joins them: lower case, punctuation gone, one space between
// words. A key in any other form would never match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> regional_names{{
    {"english usa", "en-US"},
    {"english uk", "en-GB"},
    {"english canadian", "en-CA"},
    {"german swiss", "de-CH"},
    {"german swiss 2006 reform", "de-CH"},
    {"french swiss", "fr-CH"},
    {"french canadian", "fr-CA"},
    {"french france", "fr-FR"},
    {"italian swiss", "it-CH"},
    {"spanish castilian", "es-ES"},
    {"portuguese brazilian", "pt-BR"},
    {"norwegian bokmal", "nb"},
    {"norwegian bokm\xC3\xA5l", "nb"},
    {"norwegian nynorsk", "nn"},
}};

// Matched on the first word alone, so "english" followed by an unlisted region still gives "en".
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> language_names{{
    {"arabic", "ar"},     {"bulgarian", "bg"},  {"catalan", "ca"},   {"croatian", "hr"}, {"czech", "cs"},
    {"danish", "da"},     {"dutch", "nl"},      {"english", "en"},   {"farsi", "fa"},    {"finnish", "fi"},
    {"french", "fr"},     {"german", "de"},     {"greek", "el"},     {"hebrew", "he"},   {"hungarian", "hu"},
    {"ukrainian", "uk"},  {"urdu", "ur"},       {"italian", "it"},   {"japanese", "ja"}, {"korean", "ko"},
    {"lithuanian", "lt"}, {"macedonian", "mk"}, {"norwegian", "no"}, {"persian", "fa"},  {"polish", "pl"},
    {"portuguese", "pt"}, {"romanian", "ro"},   {"russian", "ru"},   {"serbian", "sr"},  {"slovak", "sk"},
    {"spanish", "es"},    {"swedish", "sv"},    {"turkish", "tr"},
}};

// Names already written as a tag: "en", "en-us", "es-419", "de-ch-1996". Empty when the words
// do not have that shape.
std::optional<std::string> tag_form(const std::vector<std::string_view>& words) {
    if (words.empty() || words.size() > 3) return std::nullopt;
    std::string_view first = words[0];
    // The words are expected in lower case already; an upper-case primary subtag would be refused
    // here.
    if (first.size() < 2 || first.size() > 3 || !all_of(first, is_ascii_lower)) return std::nullopt;
    if (words.size() == 1) return std::string(first);
    std::string_view second = words[1];
    bool region = (second.size() == 2 && all_of(second, is_ascii_letter)) ||
                  (second.size() == 3 && all_of(second, is_ascii_digit));
    if (!region) return std::nullopt;
    // A third word is accepted only as four digits and is then dropped: "de-ch-1996" becomes
    // "de-CH".
    if (words.size() == 3 && !(words[2].size() == 4 && all_of(words[2], is_ascii_digit))) return std::nullopt;
    std::string tag(first);
    tag += '-';
    for (char c : second) tag += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return tag;
}

TagInterner& shared_interner() {
    // Never destroyed: views into it are held by callers until the process ends.
    static TagInterner* interner = new TagInterner();
    return *interner;
}

}  // namespace

// The search and the insertion share one lock, so two threads cannot add the same tag twice.
std::optional<std::string_view> TagInterner::intern(std::string_view tag) {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (*entry == tag) return std::string_view(*entry);
    // Checked after the search, so a full list still finds the tags it holds and refuses only new
    // ones.
    if (entries_.size() >= capacity) return std::nullopt;
    // Each string has its own allocation. Vector growth moves the pointers but not the characters,
    // which keeps earlier views valid even for short strings stored inside the string object.
    entries_.push_back(std::make_unique<const std::string>(tag));
    return std::string_view(*entries_.back());
}

std::size_t TagInterner::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<std::string_view> intern_tag(std::string_view tag) { return shared_interner().intern(tag); }

std::optional<std::string_view> language_tag(std::string_view name) {
    std::string_view trimmed = json::utf8::trim(name);
    if (trimmed.size() >= 4 && trimmed.starts_with("$ID/")) trimmed.remove_prefix(4);
    // Must stay alive until the end of the function, since `words` points into it.
    const std::string lowered = text::lower(trimmed);
    const std::vector<std::string_view> words = split_words(lowered);
    if (words.empty()) return std::nullopt;

    // Has to come before tag_form, which would turn "zh-cn" into "zh-CN" instead of "zh-Hans". The
    // script is tested before the region, so "zh-hant-cn" gives "zh-Hant".
    if (words[0] == "zh" || any_word(words, {"chinese"})) {
        if (any_word(words, {"hans"})) return "zh-Hans";
        if (any_word(words, {"hant"})) return "zh-Hant";
        if (any_word(words, {"cn", "sg", "simplified"})) return "zh-Hans";
        if (any_word(words, {"tw", "hk", "mo", "traditional"})) return "zh-Hant";
        return "zh";
    }

    // `tag` is a local string, so the interned copy is returned. When the interner is full, a new
    // tag gives nothing and the name tables are not tried.
    if (auto tag = tag_form(words)) return intern_tag(*tag);

    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) joined += ' ';
        joined += words[i];
    }
    // The full name goes first, because "german swiss" would otherwise match "german" and lose its
    // region.
    for (const auto& [key, tag] : regional_names)
        if (joined == key) return tag;
    for (const auto& [key, tag] : language_names)
        if (words[0] == key) return tag;
    return std::nullopt;
}

// Without a "-", find gives npos and substr returns the whole tag.
std::string_view language_subtag(std::string_view tag) { return tag.substr(0, tag.find('-')); }

namespace {

struct NativeDigits {
    std::string_view key;
    // Short codes need an exact match or a trailing "-": a bare "ar" prefix would also catch
    // "armenian".
    bool exact;  // the whole name must equal `key`; otherwise the name begins with it
    char32_t zero;
};

constexpr char32_t arabic_indic_zero = 0x0660;
constexpr char32_t extended_arabic_indic_zero = 0x06F0;

constexpr std::array<NativeDigits, 26> native_digits{{
    {"ar", true, arabic_indic_zero},
    {"ar-", false, arabic_indic_zero},
    {"arabic", false, arabic_indic_zero},
    {"fa", true, extended_arabic_indic_zero},
    {"ur", true, extended_arabic_indic_zero},
    {"fa-", false, extended_arabic_indic_zero},
    {"ur-", false, extended_arabic_indic_zero},
    {"persian", false, extended_arabic_indic_zero},
    {"farsi", false, extended_arabic_indic_zero},
    {"urdu", false, extended_arabic_indic_zero},
    {"hindi", false, 0x0966},
    {"marathi", false, 0x0966},
    {"nepali", false, 0x0966},
    {"sanskrit", false, 0x0966},
    {"bengali", false, 0x09E6},
    {"gujarati", false, 0x0AE6},
    {"punjabi", false, 0x0A66},
    {"tamil", false, 0x0BE6},
    {"telugu", false, 0x0C66},
    {"kannada", false, 0x0CE6},
    {"malayalam", false, 0x0D66},
    {"thai", false, 0x0E50},
    {"lao", false, 0x0ED0},
    {"tibetan", false, 0x0F20},
    {"burmese", false, 0x1040},
    {"khmer", false, 0x17E0},
}};

std::optional<char32_t> native_zero(std::string_view language) {
    const std::string lowered = json::utf8::ascii_lower(language);
    for (const auto& rule : native_digits) {
        if (rule.exact ? lowered == rule.key : lowered.starts_with(rule.key)) return rule.zero;
    }
    return std::nullopt;
}

}  // namespace

// The digit's value is taken from any of the three input sets and then added to the target set's
// zero. With Farsi, '5' becomes U+06F5; with Arabic, U+0663 goes back to '3'.
char32_t digits_map(Digits digits, char32_t c, std::string_view language) {
    char32_t value = 0;
    if (c >= U'0' && c <= U'9') {
        value = c - U'0';
    } else if (c >= 0x0660 && c <= 0x0669) {
        value = c - 0x0660;
    } else if (c >= 0x06F0 && c <= 0x06F9) {
        value = c - 0x06F0;
    } else {
        return c;
    }
    switch (digits) {
        case Digits::Default: return c;
        case Digits::Arabic: return U'0' + value;
        case Digits::Hindi: return arabic_indic_zero + value;
        case Digits::Farsi: return extended_arabic_indic_zero + value;
        case Digits::Native:
            // With no language, or one that has no entry in native_digits, the character stays as
            // it is rather than becoming a European digit.
            if (language.empty()) return c;
            if (auto zero = native_zero(language)) return *zero + value;
            return c;
    }
    return c;
}

}  // namespace brivane::doc
