/*
 * Finds where the words of a paragraph may be hyphenated and flags the glyphs after which a hyphen
 * may come. `hyphenation_points` cuts the glyph run into words, applies the paragraph's exceptions
 * at once and takes the other words from a memo shared by all threads, or works them out with
 * `hyphen_points`. That function filters the raw positions of `breaks_of` by the paragraph's
 * minimums and capital rules. The raw positions come from `core_breaks`, which asks the word list,
 * then the patterns, then a vowel and consonant rule. Positions count characters until
 * `flag_positions` turns them into byte offsets and glyphs.
 */
#include "compose/hyphen/points.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"
#include "compose/shape.h"
#include "compose/word_memo.h"
#include "doc/attrs/para_attrs.h"
#include "doc/hyphenation.h"
#include "json/utf8.h"

namespace utf8 = brivane::json::utf8;

namespace brivane::compose {

namespace {

constexpr char32_t SOFT_HYPHEN = 0x00AD;

// Setting bit 0x20 folds ASCII capitals onto small letters, so one range test covers both and ICU
// is asked only about the rest.
bool is_letter(char32_t c) { return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : u_isUAlphabetic(c); }
bool is_upper(char32_t c) { return c < 0x80 ? (c >= 'A' && c <= 'Z') : u_isUUppercase(c); }
// The apostrophes a word may hold; U+02BC is a letter as well.
bool is_apostrophe(char32_t c) { return c == 0x27 || c == 0x2019 || c == 0x02BC; }
bool in_word_run(char32_t c) { return is_letter(c) || is_apostrophe(c); }
// What may start or continue a word in the paragraph scan.
bool is_word_char(char32_t c) { return is_letter(c) || c == 0x27 || c == 0x2019; }

// The full lower-case mapping of one character (at most three characters).
std::u32string full_lower(char32_t c) {
    if (c < 0x80) return std::u32string(1, (c >= 'A' && c <= 'Z') ? c + 32 : c);
    std::array<UChar, 2> src{};
    int32_t len = 0;
    UBool bad = false;
    U16_APPEND(src.data(), len, 2, static_cast<UChar32>(c), bad);
    if (bad) return std::u32string(1, c);
    std::array<UChar, 8> out{};
    UErrorCode err = U_ZERO_ERROR;
    // The empty locale is ICU's root locale, so the mapping does not change with the machine's
    // language settings.
    const int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), src.data(), len, "", &err);
    if (U_FAILURE(err) || n <= 0) return std::u32string(1, c);
    std::u32string r;
    for (int32_t i = 0; i < n;) {
        UChar32 cp;
        U16_NEXT(out.data(), i, n, cp);
        r.push_back(static_cast<char32_t>(cp));
    }
    return r;
}

// The character a segment is looked up with.
char32_t lookup_char(char32_t c) {
    if (is_apostrophe(c)) return 0x27;
    // Below U+00C0 only A to Z are capitals, so ICU is not needed there.
    if (c < 0xC0) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    const std::u32string l = full_lower(c);
    // Only the first character of a longer mapping is kept (U+0130 lowers to "i" and a combining
    // dot, and gives "i"), so that positions in the mapped segment are those of the original.
    return l.empty() ? c : l.front();
}

// Appends the set bits in rising order. Bits at or past `chars` are left out, so no position falls
// at the word's end: a mask with bits 2 and 4 gives 2 and 4 for six characters, but only 2 for
// four.
void mask_positions(std::uint64_t mask, std::size_t chars, BreakPositions& out) {
    const std::size_t last = std::min<std::size_t>(chars, 64);
    for (std::size_t i = 1; i < last; ++i) {
        if (mask >> i & 1) out.push_back(i);
    }
}

bool is_vowel(char32_t c) {
    switch (c) {
        case 'a': case 'e': case 'i': case 'o': case 'u': case 'y': return true;
        // Any character beyond ASCII passes for a vowel, accented consonants included.
        default: return c >= 0x80;
    }
}

// Whether two consonants belong together at the start of a syllable, so that a break goes before
// the pair and not through it.
bool onset_pair(char32_t a, char32_t b) {
    static constexpr std::string_view pairs[] = {"ch", "gh", "ph", "sh", "th", "wh", "bl", "cl", "fl", "gl",
                                                  "kl", "pl", "sl", "br", "cr", "dr", "fr", "gr", "kr", "pr",
                                                  "tr", "sc", "sk", "sp", "st"};
    if (a >= 0x80 || b >= 0x80) return false;
    for (auto p : pairs) {
        if (char32_t(p[0]) == a && char32_t(p[1]) == b) return true;
    }
    return false;
}

bool holds_vowel(std::u32string_view s) { return std::any_of(s.begin(), s.end(), is_vowel); }

// Fallback for words the patterns cannot encode (letters beyond their alphabet).
BreakPositions vowel_consonant(std::u32string_view w) {
    BreakPositions out;
    const std::size_t n = w.size();
    // An apostrophe is no letter here, so a segment that holds one gets no break from this rule.
    if (n < 4 || !std::all_of(w.begin(), w.end(), is_letter)) return out;
    auto V = [&](std::size_t k) { return is_vowel(w[k]); };
    for (std::size_t i = 1; i < n; ++i) {
        bool candidate = false;
        if (V(i - 1)) {
            if (V(i)) continue;
            // After a vowel, the break goes before one consonant or an onset pair that a vowel
            // follows: "water" may break at 2, "mother" at 2 before "th".
            candidate = (i + 1 < n && V(i + 1)) || (i + 2 < n && onset_pair(w[i], w[i + 1]) && V(i + 2));
        } else {
            if (V(i) || i < 2) continue;
            if (V(i - 2) && i + 1 < n && V(i + 1)) {
                // Between two consonants with a vowel on either side, as in "winter" at 3, unless
                // the two form an onset.
                candidate = !onset_pair(w[i - 1], w[i]);
            } else {
                // With no vowel following, only a doubled consonant is split: "apply" at 2.
                candidate = V(i - 2) && w[i - 1] == w[i];
            }
        }
        if (!candidate) continue;
        // The tail must keep a syllable of its own once a final "ed", "es" or "e" is set aside.
        std::string tail;
        for (std::size_t k = i; k < n; ++k) utf8::append(tail, w[k]);
        std::string_view t = tail;
        if (t.size() >= 2 && (t.ends_with("ed") || t.ends_with("es"))) {
            t.remove_suffix(2);
        } else if (t.ends_with("e")) {
            t.remove_suffix(1);
        }
        // In "baked" the candidate 2 leaves the tail "ked", cut to "k", which is too short, so it
        // is dropped. The part before the break needs a vowel as well.
        if (t.size() < 2 || !holds_vowel(utf8::decode(t)) || !holds_vowel(w.substr(0, i))) continue;
        out.push_back(i);
    }
    return out;
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, one for each character.
    for (unsigned char b : s) n += (b & 0xC0) != 0x80;
    return n;
}

// Whether `s` holds `n` characters or more, counted only as far as needed.
bool holds_chars(std::string_view s, std::size_t n) {
    if (n == 0) return true;
    if (s.size() < n) return false;  // a character takes a byte at least
    std::size_t count = 0;
    for (unsigned char b : s)
        if ((b & 0xC0) != 0x80 && ++count == n) return true;
    return false;
}

using PointsMemo = WordMemo<BreakPositions>;

// Per settings, the filtered positions of each word by its exact text.
struct MemoEntry {
    HyphenSettings key;
    std::shared_ptr<PointsMemo> words;
};

// Entries are searched one after the other, and the whole list is emptied when a new one would
// exceed this number.
constexpr std::size_t MAX_SETTINGS = 33;
constexpr std::size_t MAX_BYTES = 16 << 20;  // of every settings' words together

// The mutex guards the list of entries. The memos are held by shared pointers and are read and
// filled after the lock is released.
struct MemoCache {
    std::shared_mutex mutex;
    std::vector<MemoEntry> entries;
};

MemoCache& memo_cache() {
    static MemoCache c;
    return c;
}

const std::vector<std::uint32_t>* find_exception(const doc::HyphenationExceptionMap& exceptions, std::string_view word) {
    auto it = exceptions.find(doc::exception_key(word));
    return it == exceptions.end() ? nullptr : &it->second;
}

// Flags the glyph whose text ends where each position of `word` (starting at byte `start`)
// falls; a position inside a ligature or cluster, or at or past the word's end (an exception key
// made longer by lowering), is dropped.
template <class Positions>
void flag_positions(const Positions& positions, std::string_view word, std::size_t start,
                    std::span<const shape::Glyph> glyphs, std::span<std::uint8_t> flags) {
    // Both counters only move forward, so the positions must come in rising order.
    std::size_t ch_index = 0, byte = 0;
    for (const std::size_t p : positions) {
        while (ch_index < p && byte < word.size()) {
            utf8::next(word, byte);
            ++ch_index;
        }
        // Positions rise, so once one lies at or past the end, the later ones do too.
        if (ch_index < p || byte >= word.size()) break;
        const std::size_t target = start + byte;
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            // For a word at byte 10 and position 2 in ASCII text the target is 12: a glyph
            // covering byte 11 alone is flagged, whereas a ligature over bytes 11 and 12 ends at
            // 13, so nothing is flagged.
            if (glyphs[g].byte_len != 0 && glyphs[g].byte_pos + glyphs[g].byte_len == target) {
                flags[g] = 1;
                break;
            }
        }
    }
}

}  // namespace

HyphenSettings HyphenSettings::of(const doc::ParaProps& para) {
    // Passed by position: the order here must follow that of the fields in HyphenSettings.
    return {para.hyphMinWord, para.hyphAfterFirst, para.hyphBeforeLast, para.hyphCapitalized};
}

// Expects a segment as `breaks_of` prepares it, lower-cased and with plain apostrophes, since the
// word list is searched by exact bytes. The first source that knows the word decides, and results
// are never merged.
BreakPositions core_breaks(std::u32string_view segment) {
    BreakPositions out;
    std::string w;
    for (char32_t c : segment) utf8::append(w, c);
    const Dictionary& dict = Dictionary::en_us();
    // A listed word is settled here even when its mask is empty, so the list can also forbid
    // breaks that the patterns would give.
    if (auto i = dict.find(w)) {
        mask_positions(dict.mask(*i), segment.size(), out);
        return out;
    }
    // The order matters: "'s" comes before "s", so "dog's" is first tried as "dog". "boxes" is
    // tried as "boxe" and, if that is not listed, as "box".
    static constexpr std::string_view suffixes[] = {"'s", "s", "es", "ed", "d"};
    for (auto suffix : suffixes) {
        if (!w.ends_with(suffix)) continue;
        const std::string_view stem = std::string_view(w).substr(0, w.size() - suffix.size());
        const std::size_t chars = char_count(stem);
        if (chars < 2) continue;
        if (auto i = dict.find(stem)) {
            // Positions count from the start, so the stem's hold for the longer word too. Limiting
            // them to the stem's length leaves no break between stem and suffix.
            mask_positions(dict.mask(*i), chars, out);
            return out;
        }
    }
    const Patterns& patterns = Patterns::en_us();
    if (!patterns.empty()) {
        // An empty list is an answer as well; only a character outside the pattern alphabet leads
        // on to the vowel rule.
        if (auto points = patterns.points(segment)) return std::move(*points);
    }
    return vowel_consonant(segment);
}

namespace {

// `word_breaks` of a word already decoded.
BreakPositions breaks_of(const std::u32string& chars) {
    // Handles each run of letters and apostrophes by itself, so "well-known" is two segments, and
    // gives positions in the whole string, rising.
    BreakPositions out;
    std::u32string mapped;
    mapped.reserve(chars.size());
    std::size_t i = 0;
    while (i < chars.size()) {
        while (i < chars.size() && !in_word_run(chars[i])) ++i;
        if (i == chars.size()) break;
        std::size_t s = i;
        std::size_t m = i;
        while (m < chars.size() && in_word_run(chars[m])) ++m;
        // s and e shrink to leave out apostrophes at the edges, while m keeps the end of the full
        // run for the next round.
        std::size_t e = m;
        while (s < e && is_apostrophe(chars[s])) ++s;
        while (e > s && is_apostrophe(chars[e - 1])) --e;
        if (e - s >= 2) {
            mapped.clear();
            for (std::size_t k = s; k < e; ++k) mapped.push_back(lookup_char(chars[k]));
            for (std::size_t p : core_breaks(mapped)) {
                // No break may touch an apostrophe. Adding s moves the position from the segment
                // to the word: 3 in a segment that starts at 1 becomes 4.
                if (p > 0 && p < mapped.size() && mapped[p - 1] != 0x27 && mapped[p] != 0x27) out.push_back(p + s);
            }
        }
        i = m;
    }
    return out;
}

}  // namespace

BreakPositions word_breaks(std::string_view word) { return breaks_of(utf8::decode(word)); }

namespace points {

struct Minimums {
    std::size_t word, after_first, before_last;
    // Fewer characters than this leave no point: a point needs that many letters around it.
    std::size_t chars() const { return std::max(word, after_first + before_last); }
};

Minimums minimums(const HyphenSettings& settings) {
    // Word minimums of 0 to 2 all become 2 and the side minimums are at least 1, as a break needs
    // a letter on each side. Minimums of 5, 2 and 2 need 5 characters; 0, 2 and 2 need 4.
    return {settings.min_word < 3 ? 2 : settings.min_word, std::max<std::size_t>(settings.after_first, 1),
            std::max<std::size_t>(settings.before_last, 1)};
}

}  // namespace points

// Applies the settings to each candidate by the run of letters around it and not by the whole
// string, so both halves of "well-known" must meet the minimums by themselves.
BreakPositions hyphen_points(std::string_view word, const HyphenSettings& settings) {
    BreakPositions out;
    const std::u32string chars = utf8::decode(word);
    const BreakPositions candidates = breaks_of(chars);
    if (candidates.empty()) return out;
    const auto [min_word, after_first, before_last] = points::minimums(settings);
    // Typewriter and curly apostrophes stay out of the letter counts: "don't" counts as four
    // letters.
    auto counts_as_letter = [](char32_t c) { return c != 0x27 && c != 0x2019 && is_letter(c); };
    for (std::size_t p : candidates) {
        std::size_t s = p;
        while (s > 0 && in_word_run(chars[s - 1])) --s;
        std::size_t e = p;
        while (e < chars.size() && in_word_run(chars[e])) ++e;
        while (s < e && is_apostrophe(chars[s])) ++s;
        while (e > s && is_apostrophe(chars[e - 1])) --e;
        if (s == e || p <= s || p >= e) continue;
        std::size_t before = 0, after = 0;
        bool lower = false;
        for (std::size_t k = s; k < e; ++k) {
            if (!counts_as_letter(chars[k])) continue;
            (k < p ? before : after) += 1;
            // One letter that is not a capital is enough, so words written wholly in capitals get
            // no points.
            lower = lower || !is_upper(chars[k]);
        }
        if (before + after < min_word || !lower) continue;
        // Looks only at the first character of the run, after any leading apostrophes.
        if (!settings.capitalized && is_upper(chars[s])) continue;
        if (before < after_first || after < before_last) continue;
        out.push_back(p);
    }
    return out;
}

void clear_hyphenation_memo() {
    MemoCache& c = memo_cache();
    std::unique_lock lock(c.mutex);
    // A thread that copied a memo's pointer earlier keeps that memo alive until it is done with
    // it.
    c.entries.clear();
}

std::vector<std::uint8_t> hyphenation_points(std::string_view text, std::span<const shape::Glyph> glyphs,
                                             const doc::ParaProps& para, const doc::HyphenationExceptionMap& exceptions,
                                             std::span<const TextRange> foreign) {
    // One flag per glyph: 1 allows a hyphen after that glyph.
    std::vector<std::uint8_t> flags(glyphs.size(), 0);
    if (!para.hyphenate) return flags;
    const HyphenSettings settings = HyphenSettings::of(para);
    const std::size_t fewest_chars = points::minimums(settings).chars();

    // Whether a word glyph follows index k (for the last-word rule).
    std::size_t last_word_char = glyphs.size();
    for (std::size_t k = glyphs.size(); k-- > 0;) {
        if (is_word_char(glyphs[k].ch)) {
            last_word_char = k;
            break;
        }
    }

    // The words that may take automatic points: glyphs [j, k), text from `start`.
    struct Word {
        std::size_t j, k, start;
        // A view into the caller's text, as are the keys made from it below, so no word is copied
        // for the lookups.
        std::string_view text;
    };
    std::vector<Word> words;
    const std::size_t n = glyphs.size();
    std::size_t j = 0;
    while (j < n) {
        const shape::Glyph& first = glyphs[j];
        if (!is_word_char(first.ch) || first.byte_len == 0) {
            ++j;
            continue;
        }
        std::size_t k = j;
        // A soft hyphen just before the word or inside it means that the breaks were set by hand,
        // and the whole word gets no automatic ones.
        bool soft = j > 0 && glyphs[j - 1].ch == SOFT_HYPHEN;
        // Letters, the common case, are taken with one test (a soft hyphen is no word character).
        while (k < n && !glyphs[k].look->no_break) {
            const char32_t c = glyphs[k].ch;
            if (!is_word_char(c)) {
                // Other glyphs that are no word characters end the word only when they cover text;
                // those of zero length are passed over.
                if (c == SOFT_HYPHEN) soft = true;
                else if (glyphs[k].byte_len != 0) break;
            }
            ++k;
        }
        // When the first glyph is marked no_break, k is still j; stepping on by at least one keeps
        // the loop from standing still.
        const std::size_t next = std::max(j + 1, k);
        if (k == j || soft) {
            j = next;
            continue;
        }
        // The text runs from the first glyph's start to the last one's end. It is used only when
        // it lies inside `text` and both ends fall on character boundaries.
        const std::size_t start = first.byte_pos;
        const std::size_t end = glyphs[k - 1].byte_pos + glyphs[k - 1].byte_len;
        // Without exceptions, a word of fewer bytes than the fewest characters a point needs has
        // nothing to look up: most words of running text.
        if (end <= start || (exceptions.empty() && end - start < fewest_chars) || end > text.size() || utf8::char_start(text, start) != start ||
            (end < text.size() && utf8::char_start(text, end) != end)) {
            j = next;
            continue;
        }
        // Words are met from left to right, so the first whose end lies past the last word
        // character is the one that holds it.
        const bool last = last_word_char < k;
        // Only the word's first byte is tested: a word that starts before a foreign range and runs
        // into it is still hyphenated.
        const bool is_foreign = std::any_of(foreign.begin(), foreign.end(),
                                            [&](const TextRange& r) { return r.first <= start && start < r.second; });
        // Comes before the exceptions, so a listed exception has no effect in a foreign range, or
        // in the last word when that is not to be hyphenated.
        if ((last && !para.hyphLastWord) || is_foreign) {
            j = next;
            continue;
        }
        const std::string_view word = text.substr(start, end - start);
        const auto* exception = exceptions.empty() ? nullptr : find_exception(exceptions, word);
        // An exception replaces the automatic points altogether: the minimums and the capital rule
        // are not applied, and an empty list keeps the word whole.
        if (exception) {
            flag_positions(*exception, word, start, glyphs.subspan(j, k - j), std::span(flags).subspan(j, k - j));
        } else if (holds_chars(word, fewest_chars)) {
            words.push_back({j, k, start, word});
        }
        j = next;
    }
    const auto flag = [&](std::span<const std::size_t> positions, const Word& w) {
        flag_positions(positions, w.text, w.start, glyphs.subspan(w.j, w.k - w.j),
                       std::span(flags).subspan(w.j, w.k - w.j));
    };

    // Words met before are read from the memo without a lock; the others are worked out here and
    // added after, so paragraphs prepared at once on the pool never wait on each other's words.
    MemoCache& c = memo_cache();
    const auto entry_of = [&](auto& entries) {
        return std::find_if(entries.begin(), entries.end(), [&](const MemoEntry& e) { return e.key == settings; });
    };
    std::shared_ptr<PointsMemo> memo;
    {
        // Held just long enough to copy the pointer, which keeps the memo alive even if another
        // thread drops its entry.
        std::shared_lock lock(c.mutex);
        if (const auto entry = entry_of(c.entries); entry != c.entries.end()) memo = entry->words;
    }
    // Runs parallel to `words`, with null for a word that the memo does not have or when there is
    // no memo yet.
    std::vector<const BreakPositions*> known(words.size());
    if (memo) {
        std::vector<std::string_view> texts(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) texts[i] = words[i].text;
        memo->find_all(texts, known);
    }
    // The known words' positions are fetched side by side before any is read.
    for (const BreakPositions* positions : known)
        if (positions && !positions->empty()) __builtin_prefetch(positions->data());
    // Points into `words`, which must not grow from here on.
    std::vector<const Word*> fresh;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (known[i]) flag(*known[i], words[i]);
        else fresh.push_back(&words[i]);
    }
    if (fresh.empty()) return flags;
    // Each distinct word is worked out once per call, however often the paragraph repeats it.
    std::unordered_map<std::string_view, BreakPositions> made;
    std::size_t adding = 0, keeping = 0;
    for (const Word* w : fresh) {
        auto [it, added] = made.try_emplace(w->text);
        if (added) {
            it->second = hyphen_points(w->text, settings);
            it->second.shrink_to_fit();
            // A word the memo does not keep is still flagged below, but adds nothing to the sizes
            // reckoned for the memo.
            if (memo_keeps(w->text)) {
                adding += PointsMemo::bytes_of(w->text.size(), it->second);
                ++keeping;
            }
        }
        flag(it->second, *w);
    }
    // With nothing to add, the exclusive lock is not taken at all.
    if (keeping == 0) return flags;
    {
        std::unique_lock lock(c.mutex);
        // Searched again, because another thread may have added or cleared entries since the
        // shared lock was released.
        auto entry = entry_of(c.entries);
        if (entry == c.entries.end()) {
            if (c.entries.size() >= MAX_SETTINGS) c.entries.clear();
            c.entries.push_back({settings, std::make_shared<PointsMemo>()});
            entry = std::prev(c.entries.end());
        }
        // Emptied by replacing the memos: other threads may still be reading the full ones.
        std::size_t held = entry->words->slot_bytes_for(keeping);
        for (const MemoEntry& e : c.entries) held += e.words->bytes();
        // The limit of 16 MiB (16,777,216 bytes) covers all settings together, so going over it
        // drops the words of the other settings too.
        if (held + adding > MAX_BYTES) {
            c.entries.clear();
            c.entries.push_back({settings, std::make_shared<PointsMemo>()});
            entry = c.entries.begin();
        }
        memo = entry->words;
    }
    // Runs after the exclusive lock is released. The positions are moved out of `made`, so all
    // flags must have been set before this.
    memo->insert_all([&](auto&& insert) {
        for (auto& [word, positions] : made)
            if (memo_keeps(word)) insert(word, std::move(positions));
    });
    return flags;
}

}  // namespace brivane::compose
