#include "ui/i18n.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>
#include <utility>

#include <fmt/args.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/utf8.h"

namespace brivane::ui::i18n {

namespace {

struct Pair {
    const char* english;
    const char* french;
};

constexpr Pair FRENCH_TABLE[] = {
#include "ui/french.inc"  // made from data/french.tsv by the build
};

// The unit words of the number-and-unit fallback, in the order they are tried.
constexpr std::pair<std::string_view, std::string_view> UNITS[] = {
    {"errors", "erreurs"}, {"error", "erreur"},     {"pages", "pages"},
    {"images", "images"},  {"items", "éléments"},   {"words", "mots"},
    {"characters", "caractères"}, {"lines", "lignes"}, {"paragraphs", "paragraphes"},
};

// The fixed sentence openings, in the order they are tried.
constexpr std::pair<std::string_view, std::string_view> PREFIXES[] = {
    {"Unsaved documents recovered from the last session: ",
     "Documents non enregistrés récupérés de la session précédente : "},
    {"Version ", "Version "},
};

constexpr std::string_view ELLIPSIS = "…";
constexpr std::string_view DROPDOWN = " ▾";
constexpr std::size_t LONGEST_KEY = 400;
constexpr std::size_t LONGEST_COUNT = 80;
constexpr std::size_t LONGEST_LOGGED = 300;

std::optional<std::string_view> find(std::string_view key) {
    const Map& m = french::map();
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

// Whitespace before a colon: ASCII, and the no-break spaces French typography uses.
std::string_view trim_end(std::string_view s) {
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
            s.remove_suffix(1);
        else if (s.ends_with("\u00A0"))
            s.remove_suffix(2);
        else if (s.ends_with("\u202F"))
            s.remove_suffix(3);
        else
            return s;
    }
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    return s;
}

std::optional<std::string_view> french_pattern(std::string_view key) {
    for (const auto& [en, fr] : PREFIXES)
        if (key.size() > en.size() && key.starts_with(en)) return intern(std::string(fr) + std::string(key.substr(en.size())));
    if (key.size() > LONGEST_COUNT) return std::nullopt;
    std::size_t run = 0;
    while (run < key.size() && (std::string_view("0123456789 ,.").find(key[run]) != std::string_view::npos)) ++run;
    if (run == 0 || run == key.size()) return std::nullopt;
    const std::string_view number = trim_end(key.substr(0, run));
    if (number.empty()) return std::nullopt;
    const std::string_view word = trim_start(key.substr(run));
    for (const auto& [en, fr] : UNITS) {
        if (word != en) continue;
        std::string_view french_word = fr;
        if ((number == "0" || number == "1") && french_word.ends_with('s')) french_word.remove_suffix(1);
        return intern(std::string(number) + " " + std::string(french_word));
    }
    return std::nullopt;
}

// ---- the miss log

struct MissLog {
    std::mutex mutex;
    std::optional<std::string> path;
    std::unordered_set<std::string> seen;
};

MissLog& miss_log() {
    static MissLog* log = [] {
        auto* m = new MissLog;
        if (const char* env = std::getenv("QDRL_I18N_MISSES"); env && *env && json::utf8::valid(env)) m->path = env;
        return m;
    }();
    return *log;
}

const std::unordered_set<std::string_view>& french_texts() {
    static const auto* texts = [] {
        auto* s = new std::unordered_set<std::string_view>;
        for (const Pair& p : FRENCH_TABLE) s->insert(p.french);
        return s;
    }();
    return *texts;
}

// The texts the fill helper made lately: already in the interface language, so the hook shows
// them as they are and never logs them as missing. The oldest are forgotten first.
constexpr std::size_t FILLED_LIMIT = 4096;

struct Filled {
    std::mutex mutex;
    std::unordered_set<std::string> texts;
    std::deque<std::string> order;
};

Filled& filled() {
    static auto* f = new Filled;
    return *f;
}

void remember_filled(const std::string& text) {
    Filled& f = filled();
    std::lock_guard lock(f.mutex);
    if (!f.texts.insert(text).second) return;
    f.order.push_back(text);
    if (f.order.size() > FILLED_LIMIT) {
        f.texts.erase(f.order.front());
        f.order.pop_front();
    }
}

bool was_filled(std::string_view text) {
    Filled& f = filled();
    std::lock_guard lock(f.mutex);
    return f.texts.contains(std::string(text));
}

thread_local int as_is_depth = 0;

}  // namespace

namespace french {
const Map& map() {
    static const Map* m = [] {
        auto* table = new Map;
        table->reserve(std::size(FRENCH_TABLE));
        for (const Pair& p : FRENCH_TABLE) (*table)[p.english] = p.french;
        return table;
    }();
    return *m;
}
}  // namespace french

namespace english {
const Map& map() {
    static const Map m;
    return m;
}
}  // namespace english

std::atomic<bool>& french_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

namespace {

// The texts the fallbacks composed. Kept texts are never freed, so a view of one stays valid for
// the life of the process.
struct Pool {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<const std::string>> texts;
    std::size_t composed = 0;  // the texts kept that count against the limit
};

Pool& pool() {
    static auto* p = new Pool;
    return *p;
}

// Whether `text` is one the fallbacks composed: a French text already.
bool interned(std::string_view text) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.texts.contains(std::string(text));
}

}  // namespace

namespace {

// Keeps `text`; a text composed from outside values counts against the pool's limit, one made
// from a row alone (its capital, its colon, its "…") does not: there are at most a few of those
// a row, and a full pool must not turn a sentence the table holds back into English.
std::optional<std::string_view> keep(std::string text, bool of_a_row) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (auto it = p.texts.find(text); it != p.texts.end()) return std::string_view(*it->second);
    if (!of_a_row && p.composed >= INTERN_LIMIT) return std::nullopt;
    if (!of_a_row) ++p.composed;
    auto kept = std::make_unique<const std::string>(text);
    const std::string_view view(*kept);
    p.texts.emplace(std::move(text), std::move(kept));
    return view;
}

// The same for a form of one row.
std::optional<std::string_view> intern_row_form(std::string text) { return keep(std::move(text), true); }

}  // namespace

std::optional<std::string_view> intern(std::string text) { return keep(std::move(text), false); }

namespace {

// A text told alone begins with a capital ("Place the insertion point…") where its row is the
// reason told inside a sentence ("place the insertion point…"): that row's French, with a capital.
// Only a capital letter followed by a small one, or a word of one letter ("A text field…"), is
// taken for a sentence's opening, never an acronym ("PDF").
std::optional<std::string_view> french_capitalised(std::string_view key) {
    if (key.size() < 2 || key[0] < 'A' || key[0] > 'Z' || ((key[1] < 'a' || key[1] > 'z') && key[1] != ' '))
        return std::nullopt;
    std::string lower(key);
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    const auto row = find(lower);
    if (!row) return std::nullopt;
    std::string french(*row);
    if (!french.empty() && french[0] >= 'a' && french[0] <= 'z') {
        french[0] = static_cast<char>(french[0] - 'a' + 'A');
    } else if (french.size() > 1 && static_cast<unsigned char>(french[0]) == 0xC3) {
        // Latin-1 small letters with accents (é, à, ê…) are two bytes, 0xC3 then 0xA0–0xBE.
        const auto second = static_cast<unsigned char>(french[1]);
        if (second >= 0xA0 && second <= 0xBE && second != 0xB7) french[1] = static_cast<char>(second - 0x20);
    }
    return intern_row_form(std::move(french));
}

}  // namespace

std::optional<std::string_view> french_lookup(std::string_view key) {
    if (auto hit = find(key)) return hit;
    if (key.empty() || key.size() > LONGEST_KEY) return std::nullopt;
    if (key.back() == ':') {
        if (auto hit = find(trim_end(key.substr(0, key.size() - 1)))) return intern_row_form(std::string(*hit) + " :");
    }
    if (key.size() >= ELLIPSIS.size() && key.ends_with(ELLIPSIS)) {
        if (auto hit = find(key.substr(0, key.size() - ELLIPSIS.size()))) return intern_row_form(std::string(*hit) + "…");
    } else if (auto hit = find(std::string(key) + std::string(ELLIPSIS))) {
        std::string_view text = *hit;
        if (text.ends_with(ELLIPSIS)) text.remove_suffix(ELLIPSIS.size());
        return text;
    }
    if (key.size() >= DROPDOWN.size() && key.ends_with(DROPDOWN)) {
        if (auto hit = find(key.substr(0, key.size() - DROPDOWN.size()))) return intern_row_form(std::string(*hit) + " ▾");
    }
    if (auto hit = french_pattern(key)) return hit;
    if (auto hit = french_list(key)) return hit;
    if (auto hit = french_after_prefix(key)) return hit;
    if (auto hit = french_before_suffix(key)) return hit;
    return french_capitalised(key);
}

namespace {

// A reason's row; failing that, the row of the reason with its first letter in the other case,
// its French given back in the reason's case. `lower`: the reason begins in lower case (told
// inside a sentence) and its row may be a sentence; else it begins with a capital and its row
// may be told inside one.
std::optional<std::string> french_reason(std::string_view reason, bool lower) {
    if (auto hit = french_lookup(reason)) return std::string(*hit);
    const char from = lower ? 'a' : 'A', to = lower ? 'A' : 'a';
    if (reason.empty() || reason[0] < from || reason[0] > from + 25) return std::nullopt;
    std::string other(reason);
    other[0] = static_cast<char>(other[0] - from + to);
    const auto row = french_lookup(other);
    if (!row) return std::nullopt;
    std::string french(*row);
    if (!french.empty() && french[0] >= to && french[0] <= to + 25)
        french[0] = static_cast<char>(french[0] - to + from);
    return french;
}

}  // namespace

std::optional<std::string_view> french_list(std::string_view key) {
    // Texts told one after another ("{}: {}; {}: {}", each document not written with its
    // reason): each told through the table, in its place.
    if (key.find("; ") == std::string_view::npos) return std::nullopt;
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t at = key.find("; ", from);
        const auto hit = french_lookup(key.substr(from, at == std::string_view::npos ? at : at - from));
        if (!hit) return std::nullopt;
        if (from > 0) out += "; ";
        out += *hit;
        if (at == std::string_view::npos) break;
        from = at + 2;
    }
    return intern(std::move(out));
}

std::optional<std::string_view> french_before_suffix(std::string_view key) {
    // A reason made elsewhere told where it happened after it (" at line {}, column {}", a page
    // " (page {})"): the place's row ("{} at line {}, column {}") around the reason's own, whose
    // values come first.
    for (const std::string_view opening : {std::string_view(" at "), std::string_view(" (")})
        for (std::size_t at = key.rfind(opening); at != std::string_view::npos && at > 0;
             at = key.rfind(opening, at - 1)) {
            const auto around = find("{}" + std::string(key.substr(at)));
            if (!around || !around->starts_with("{}")) continue;
            // A reason that begins a sentence has a capital; its row inside a sentence may not.
            if (const auto inner = french_reason(key.substr(0, at), false))
                return intern(*inner + std::string(around->substr(2)));
            // A sentence told with its place before its full stop ("… (page {}).") has its row
            // with the full stop.
            if (around->ends_with('.'))
                if (auto inner = french_reason(std::string(key.substr(0, at)) + ".", false);
                    inner && inner->ends_with('.')) {
                    inner->pop_back();
                    return intern(*inner + std::string(around->substr(2)));
                }
        }
    return std::nullopt;
}

std::optional<std::string_view> french_after_prefix(std::string_view key) {
    // A told prefix ("Step {} ({}): ") before a reason made elsewhere: the prefix's row
    // ("Step {} ({}): {}") around the reason's own, whose values follow the prefix's.
    for (std::size_t at = key.find(": "); at != std::string_view::npos; at = key.find(": ", at + 2)) {
        const auto around = find(std::string(key.substr(0, at + 2)) + "{}");
        if (!around || !around->ends_with("{}")) continue;
        // A reason told inside a sentence begins in lower case; its row as a sentence may not.
        if (const auto inner = french_reason(key.substr(at + 2), true))
            return intern(std::string(around->substr(0, around->size() - 2)) + *inner);
    }
    return std::nullopt;
}

std::string_view tr(std::string_view language, std::string_view key) {
    if (language.empty()) {
        const Map& m = english::map();
        auto it = m.find(key);
        return it == m.end() ? key : it->second;
    }
    if (auto hit = french_lookup(key)) return *hit;
    log_miss(key);
    return key;
}

namespace {

// `shown` (the translation of `key`) filled; the English template when the translation's
// placeholders do not fit, else the template's own text.
std::string fill_shown(std::string_view language, std::string_view shown, std::string_view key,
                       fmt::format_args args) {
    std::string out;
    try {
        out = fmt::vformat(fmt::string_view(shown.data(), shown.size()), args);
    } catch (const fmt::format_error&) {
        try {
            out = fmt::vformat(fmt::string_view(key.data(), key.size()), args);
        } catch (const fmt::format_error&) {
            out = std::string(key);
        }
    }
    if (!language.empty()) remember_filled(out);
    return out;
}

fmt::dynamic_format_arg_store<fmt::format_context> text_values(std::string_view language,
                                                               const std::vector<std::string>& args,
                                                               std::span<const ValueForm> forms) {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const ValueForm form = i < forms.size() ? forms[i] : ValueForm::AsGiven;
        if (form == ValueForm::Decimal) store.push_back(decimal(language, args[i]));
        else if (form == ValueForm::Translated) store.push_back(std::string(tr(language, args[i])));
        else store.push_back(args[i]);
    }
    return store;
}

}  // namespace

std::string vfill(std::string_view language, std::string_view key, fmt::format_args args) {
    return fill_shown(language, tr(language, key), key, args);
}

std::string quote_marks(std::string_view language, std::string_view text) {
    const std::string_view open = language.empty() ? "\u201c" : "\u00ab ";
    const std::string_view close = language.empty() ? "\u201d" : " \u00bb";
    std::string out;
    each_marked(
        text, [&](std::string_view run) { out.append(run); },
        [&](std::string_view inside) { out.append(open).append(inside).append(close); });
    return out;
}

std::string fill_reason(std::string_view language, std::string_view key, const std::vector<std::string>& args,
                        std::span<const ValueForm> forms) {
    // The quotes of the language the text is said in: English ones for a text without its row.
    const std::string_view translated = tr(language, key);
    const std::string_view quotes = translated == key ? std::string_view() : language;
    const std::string shown = quote_marks(quotes, translated);
    if (args.empty()) {
        if (!language.empty() && shown != translated) remember_filled(shown);
        return shown;
    }
    return fill_shown(language, shown, quote_marks("", key), text_values(language, args, forms));
}

std::string decimal(std::string_view language, std::string_view number) {
    // Digits with at most one point and a leading minus: nothing else is taken for a number.
    std::string_view digits = number;
    if (digits.starts_with('-')) digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    const bool plain =
        !digits.empty() && digits.front() != '.' && digits.back() != '.' &&
        digits.find_first_not_of("0123456789.") == std::string_view::npos &&
        digits.find('.', point == std::string_view::npos ? digits.size() : point + 1) == std::string_view::npos;
    std::string out(number);
    if (plain && !language.empty() && point != std::string_view::npos) out[out.size() - digits.size() + point] = ',';
    return out;
}

std::string decimals(std::string_view language, std::string_view text) {
    std::string out(text);
    if (language.empty()) return out;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 1; i + 1 < out.size(); ++i)
        if (out[i] == '.' && digit(out[i - 1]) && digit(out[i + 1])) out[i] = ',';
    return out;
}

std::string number(std::string_view language, double value, int digits, Zeros zeros) {
    std::string s = fmt::format("{:.{}f}", value, std::clamp(digits, 0, 17));
    if (!std::isfinite(value)) return s;
    if (zeros == Zeros::Dropped && s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // "-0.0" and "-0" (a small negative rounded away) are zero.
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return decimals(language, s);
}

std::string fill_texts(std::string_view language, std::string_view key, const std::vector<std::string>& args,
                       std::span<const ValueForm> forms) {
    if (args.empty()) return std::string(tr(language, key));
    return vfill(language, key, text_values(language, args, forms));
}

std::string_view hook_language() { return french_flag().load(std::memory_order_relaxed) ? "fr" : ""; }

bool is_french_text(std::string_view text) {
    // A French text of the table, or one without the "…" the lookup's fallback dropped.
    return french_texts().contains(text) || (!text.empty() && !text.ends_with(ELLIPSIS) &&
                                             french_texts().contains(std::string(text) + std::string(ELLIPSIS)));
}

std::optional<std::string_view> translate(std::string_view key) {
    if (french_flag().load(std::memory_order_relaxed)) {
        auto hit = french_lookup(key);
        if (!hit) log_miss(key);
        return hit;
    }
    const Map& m = english::map();
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

void log_miss(std::string_view key) {
    MissLog& log = miss_log();
    std::string path;
    {
        std::lock_guard lock(log.mutex);
        if (!log.path || key.size() > LONGEST_LOGGED) return;
        path = *log.path;
    }
    bool letter = false;
    for (char c : key) letter = letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter || is_french_text(key) || was_filled(key) || interned(key)) return;
    {
        std::lock_guard lock(log.mutex);
        if (!log.seen.emplace(key).second) return;
    }
    // Appended, never through a symbolic link, readable by its owner alone: a variable that
    // names another user's link cannot be used to write where that link points.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line =
        nlohmann::json(std::string(key)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void set_miss_log_path_for_tests(std::optional<std::string> path) {
    MissLog& log = miss_log();
    std::lock_guard lock(log.mutex);
    log.path = std::move(path);
    log.seen.clear();
}

std::string_view workspace_name(std::string_view language, std::string_view name) {
    static constexpr std::array<std::string_view, 7> BUILT_IN = {
        "Essentials", "Advanced", "Book", "Digital Publishing", "Interactive for PDF", "Printing and Proofing",
        "Typography"};
    for (std::string_view w : BUILT_IN)
        if (w == name) return tr(language, name);
    return name;
}

}  // namespace brivane::ui::i18n

namespace brivane::ui::kit::translate {

namespace {

std::shared_mutex& slot_mutex() {
    static std::shared_mutex m;
    return m;
}

Hook& slot() {
    static Hook hook = nullptr;
    return hook;
}

}  // namespace

void install(Hook hook) {
    std::unique_lock lock(slot_mutex());
    slot() = hook;
}

AsIs::AsIs() { ++i18n::as_is_depth; }
AsIs::~AsIs() { --i18n::as_is_depth; }

bool as_is() { return i18n::as_is_depth > 0; }

bool shown_as_is(std::string_view text) {
    return as_is() || (!text.empty() && (i18n::was_filled(text) || i18n::interned(text)));
}

std::string owned(std::string text) {
    if (as_is()) return text;
    Hook hook;
    {
        std::shared_lock lock(slot_mutex());
        hook = slot();
    }
    if (!hook) return text;
    if (auto translated = hook(text)) return std::string(*translated);
    return text;
}

}  // namespace brivane::ui::kit::translate
