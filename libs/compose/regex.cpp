/*
 * Compiles regular expressions with PCRE2 and searches UTF-8 text with them under limits on the
 * matching work. A pattern first passes a scan that refuses look-around, back-references and
 * similar features; after compiling, its back-reference count is checked as well. `compile`
 * answers a bad pattern with nullptr, `build` with an error text. `for_each` searches under the
 * thread's default limits, `each` under the caller's, with an optional deadline; in both the
 * callback runs between searches and ends them by returning false. `expand` fills a replacement
 * text from a match's groups, and `cached` keeps one compiled pattern per text and thread.
 */
#include "compose/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_map>

namespace brivane::compose::regex {

namespace {

using Clock = std::chrono::steady_clock;

struct MatchContextDeleter {
    void operator()(pcre2_match_context* c) const noexcept { pcre2_match_context_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* d) const noexcept { pcre2_match_data_free(d); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* c) const noexcept { pcre2_compile_context_free(c); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* s) const noexcept { pcre2_jit_stack_free(s); }
};
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;

// This thread's stack for machine-code matching: grows up to 1 MiB, so that a long alternation
// over a long paragraph is not refused for the default 32 KiB.
pcre2_jit_stack* jit_stack() {
    // Made on the thread's first search and shared by its later ones. A callback may start a
    // search of its own: the outer `pcre2_match` has returned by then, so the stack is free.
    thread_local std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr));
    return stack.get();
}

// The context borrows the thread's stack and does not free it, so a context must stay on the
// thread that made it. Without a stack, machine code runs on PCRE2's default one.
MatchContext context(const Limits& limits) {
    MatchContext c(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(c.get(), limits.match);
    pcre2_set_depth_limit(c.get(), limits.depth);
    pcre2_set_heap_limit(c.get(), limits.heap_kib);
    if (pcre2_jit_stack* stack = jit_stack()) pcre2_jit_stack_assign(c.get(), nullptr, stack);
    return c;
}

// The default bounds of one search: enough for ordinary patterns over a long paragraph, small
// enough that a pathological pattern gives up in milliseconds.
pcre2_match_context* default_limits() {
    thread_local MatchContext c = context(Limits{});
    return c.get();
}

// Steps over one character after an empty match: 0x61 gives 1, 0xC3 gives 2, 0xE2 gives 3, 0xF0
// gives 4. A continuation byte counts as 1, so the step is at least one byte and a search loop
// moves on.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The deadline our own callout at the pattern's start checks at every start position.
// The clock is read at every 16th start position: a start position's work is bounded by the
// match limit, so the deadline is overrun by at most 16 such bounds, and the clock costs little.
struct Deadline {
    Clock::time_point at;
    // Counts callouts across all searches of one `each` call, so many short searches also reach
    // the 16th.
    std::uint32_t calls = 0;
    // Stays set once the time is up; `each` reads it to tell a timeout from the other match
    // errors.
    bool hit = false;
    bool passed() {
        if (hit || Clock::now() >= at) hit = true;
        return hit;
    }
};

// Zero lets the match go on; the negative code ends `pcre2_match`, which returns it to `each`.
// Calls 1 to 15 return without reading the clock, call 16 reads it.
int check_deadline(pcre2_callout_block*, void* data) {
    auto* d = static_cast<Deadline*>(data);
    if ((++d->calls & 15) != 0 || !d->passed()) return 0;
    return PCRE2_ERROR_CALLOUT;
}

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    // PCRE2 gives a negative length for a code it has no message for; the number is then reported
    // instead.
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The end of a counted quantifier "{n}", "{n,}" or "{n,m}" that opens at `i`, or npos.
std::size_t counted_quantifier_end(std::string_view p, std::size_t i) {
    std::size_t j = i + 1;
    const std::size_t digits = j;
    while (j < p.size() && is_digit(p[j])) ++j;
    // At least one digit must follow the brace. For "{2,5}" opening at 0 the result is 4, the
    // index of "}"; for "{x}" it is npos and the caller treats the brace as a literal.
    if (j == digits) return std::string_view::npos;
    if (j < p.size() && p[j] == ',') {
        ++j;
        while (j < p.size() && is_digit(p[j])) ++j;
    }
    return j < p.size() && p[j] == '}' ? j : std::string_view::npos;
}

}  // namespace

// Owns the compiled code. Freeing a null `code` does nothing, so an instance may be destroyed
// before it is filled.
struct Pattern::Code {
    pcre2_code* code = nullptr;
    bool deadline = false;  // starts with our own callout
    ~Code() { pcre2_code_free(code); }
};

Pattern::Pattern(std::unique_ptr<Code> code) : code_(std::move(code)) {}
// Defined here, after `Code`, because `unique_ptr` needs the complete type to delete it.
Pattern::~Pattern() = default;

// Walks the pattern token by token, passing over escapes, quoted text and classes so that a "(" or
// "+" inside them is not read as syntax. It does not validate: a malformed pattern may return
// false and is left for PCRE2 to refuse.
bool needs_backtracking_features(std::string_view p) {
    // Reads '\0' past the end, so the look-ahead below needs no bounds checks.
    auto at = [&](std::size_t i) { return i < p.size() ? p[i] : '\0'; };
    bool after_quantifier = false;  // the previous token repeats: a "+" now makes it possessive
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        // The flag is taken and cleared for each token, so just a quantifier directly before
        // counts: in "a+b+" the "b" clears it, in "a++" the second "+" finds it set.
        const bool quantified = after_quantifier;
        after_quantifier = false;
        if (c == '\\') {
            char e = at(i + 1);
            if (e == 'Q') {  // quoted up to \E
                std::size_t q = p.find("\\E", i + 2);
                // An unclosed quote runs to the end of the pattern, so no syntax can follow.
                if (q == std::string_view::npos) return false;
                i = q + 1;
                continue;
            }
            if ((e >= '1' && e <= '9') || e == 'g' || e == 'k') return true;  // back-reference or subroutine
            if (e == 'K') return true;                                          // match start reset
            // The braces belong to the escape. Read on their own, the "{41}" of "\x{41}+" would
            // pass for a counted quantifier and the "+" would be refused as possessive.
            if ((e == 'x' || e == 'o' || e == 'p' || e == 'P' || e == 'N') && at(i + 2) == '{') {
                std::size_t close = p.find('}', i + 3);
                i = close == std::string_view::npos ? p.size() : close;
                continue;
            }
            ++i;
            continue;
        }
        if (c == '[') {  // a class: nothing inside is a group
            std::size_t j = i + 1;
            if (at(j) == '^') ++j;
            // A "]" right after "[" or "[^" is a member of the class, not its end: "[]a]" is one
            // class.
            if (at(j) == ']') ++j;
            for (; j < p.size() && p[j] != ']'; ++j) {
                if (p[j] == '\\') ++j;
                else if (p[j] == '[' && at(j + 1) == ':') {
                    // Jumps past a name such as "[:alpha:]", whose "]" would otherwise close the
                    // class early and leave the rest to be read as syntax.
                    std::size_t close = p.find(":]", j + 2);
                    if (close != std::string_view::npos) j = close + 1;
                }
            }
            i = j;
            continue;
        }
        if (c == '*' || c == '+' || c == '?') {
            if (c == '+' && quantified) return true;  // possessive
            // In "a+?" the "?" clears the flag, as the lazy quantifier is complete; in "a?" it is
            // the quantifier itself and sets it, so "a?+" is refused.
            after_quantifier = !(c == '?' && quantified);  // "?" after a quantifier makes it lazy
            continue;
        }
        if (c == '{') {
            const std::size_t close = counted_quantifier_end(p, i);
            if (close != std::string_view::npos) {
                i = close;
                after_quantifier = true;
            }
            continue;
        }
        if (c != '(') continue;
        char n1 = at(i + 1), n2 = at(i + 2), n3 = at(i + 3);
        if (n1 == '*') return true;  // control verbs and the alpha forms of look-around
        if (n1 != '?') continue;
        if (n2 == '=' || n2 == '!' || n2 == 'R' || n2 == '&' || n2 == 'C' || n2 == '*' || n2 == '(' || n2 == '>')
            return true;
        // Calls to a group by number, as in "(?1)", "(?+1)" or "(?-1)". An option group such as
        // "(?-i)" passes, since no digit follows the sign.
        if (std::isdigit(static_cast<unsigned char>(n2)) || ((n2 == '+' || n2 == '-') && std::isdigit(static_cast<unsigned char>(n3))))
            return true;
        // Tells look-behind "(?<=" and "(?<!" from a named group "(?<name>", which is allowed; the
        // "P" forms below are told apart likewise.
        if (n2 == '<' && (n3 == '=' || n3 == '!' || n3 == '*')) return true;
        if (n2 == 'P' && (n3 == '=' || n3 == '>')) return true;
        ++i;  // the "?" of a group's options is no quantifier
    }
    return false;
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Each ASCII byte that is no letter or digit gets a backslash, so "a.b" becomes "a\.b".
        // Bytes from 0x80 up are copied bare, which keeps multi-byte characters whole.
        if (u < 0x80 && !std::isalnum(u)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Returns nullptr for a refused pattern as well as for one PCRE2 cannot compile. The result
// carries no callout, so a deadline given to `each` is checked between its searches alone.
std::shared_ptr<const Pattern> Pattern::compile(std::string_view pattern) {
    if (needs_backtracking_features(pattern)) return nullptr;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C, &error, &offset, nullptr);
    if (!code) return nullptr;
    auto owned = std::make_unique<Code>();
    // Ownership passes before the checks below, so their early returns free the code.
    owned->code = code;
    // A back-reference the scan did not see (through an option that changes the syntax) still refuses.
    std::uint32_t backrefs = 0;
    if (pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &backrefs) != 0 || backrefs > 0) return nullptr;
    // Machine code where the platform has it (it keeps the match limit); the interpreter otherwise.
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::shared_ptr<const Pattern>(new Pattern(std::move(owned)));
}

std::expected<std::shared_ptr<const Pattern>, std::string> Pattern::build(std::string_view pattern,
                                                                          const Options& options) {
    if (needs_backtracking_features(pattern))
        return std::unexpected(
            "look-around, back-references, recursion, callouts, control verbs, \\K, atomic groups and possessive "
            "quantifiers are not supported");
    // Our callout leads the first branch, which every start position tries first.
    std::string source = options.deadline ? "(?C1)" : "";
    // The callout is added after the scan, which refuses "(?C" and would turn down every pattern
    // with a deadline. As the caller's own callouts are refused, this is the single one
    // `check_deadline` answers.
    source += pattern;
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> cc(pcre2_compile_context_create(nullptr));
    // Fixes the newline to LF whatever the library's build default: "." stops at "\n" but matches
    // "\r".
    pcre2_set_newline(cc.get(), PCRE2_NEWLINE_LF);
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
    if (options.caseless) flags |= PCRE2_CASELESS;
    // With the second flag "^" also matches after a newline that ends the subject: in "a\n" at 0
    // and at 2.
    if (options.multiline) flags |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), flags, &error, &offset, cc.get());
    // `offset` is not reported; it counts from the start of `source`, including the five bytes of
    // the callout when there is one.
    if (!code) return std::unexpected(error_text(error));
    auto owned = std::make_unique<Code>();
    owned->code = code;
    owned->deadline = options.deadline;
    std::uint32_t backrefs = 0;
    if (pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &backrefs) != 0 || backrefs > 0)
        return std::unexpected("back-references are not supported");
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::shared_ptr<const Pattern>(new Pattern(std::move(owned)));
}

std::size_t Pattern::captures() const {
    std::uint32_t n = 0;
    (void)pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &n);
    return n;
}

std::optional<std::size_t> Pattern::group_number(std::string_view name) const {
    // PCRE2 wants a name ending in a zero byte, which a `string_view` does not promise.
    const std::string z(name);
    PCRE2_SPTR first = nullptr;
    PCRE2_SPTR last = nullptr;
    const int rc = pcre2_substring_nametable_scan(code_->code, reinterpret_cast<PCRE2_SPTR>(z.c_str()), &first, &last);
    if (rc < 0 || !first) return std::nullopt;
    // A name table entry starts with the group's number in two bytes, high byte first: 1 and 2
    // make 258.
    return static_cast<std::size_t>((first[0] << 8) | first[1]);
}

std::optional<Match> Groups::operator[](std::size_t i) const {
    if (i >= count_) return std::nullopt;
    const std::size_t s = ovector_[2 * i];
    const std::size_t e = ovector_[2 * i + 1];
    // A group that took no part in the match is unset though its number is in range: "(a)|(b)" on
    // "b" leaves group 1 unset and sets group 2.
    if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s) return std::nullopt;
    return Match{s, e};
}

// An unknown name and a group that did not match both give nullopt.
std::optional<Match> Groups::named(std::string_view name) const {
    const std::optional<std::size_t> n = pattern_->group_number(name);
    if (!n) return std::nullopt;
    return (*this)[*n];
}

Scan Pattern::for_each(std::string_view subject, const std::function<bool(Match)>& each) const {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code_->code, nullptr));
    auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::uint32_t options = 0;  // the subject's UTF-8 is checked on the first search only
    // `from` may equal the size, so that an empty match at the end, or in an empty subject, is
    // found.
    for (std::size_t from = 0; from <= subject.size();) {
        int rc = pcre2_match(code_->code, text, subject.size(), from, options, data.get(), default_limits());
        // Skipping the check relies on `from` landing on character boundaries and on the subject
        // staying unchanged while the callback runs.
        options = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_NOMATCH) return Scan::Done;
        // Any other failure ends here too, including a subject that is not valid UTF-8. Matches
        // already handed over are not taken back.
        if (rc < 0) return Scan::LimitHit;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        Match m{ov[0], ov[1]};
        if (m.end < m.start) return Scan::Done;  // \K can put the end before the start
        if (!each(m)) return Scan::Stopped;
        // An empty match moves on by one character, or the same one would be found forever. "a*"
        // on "baa" gives [0,0), [1,3) and [3,3).
        if (m.end > m.start) from = m.end;
        else if (m.end >= subject.size()) return Scan::Done;
        else from = m.end + utf8_length(static_cast<unsigned char>(subject[m.end]));
    }
    return Scan::Done;
}

// An error can come after `each` has already received matches, so a caller that collects them must
// be ready for a partial result.
std::expected<Scan, std::string> Pattern::each(std::string_view subject, std::size_t start, Mode mode,
                                               const Limits& limits, std::optional<Clock::time_point> deadline,
                                               const std::function<bool(const Groups&)>& each) const {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code_->code, nullptr));
    MatchContext mc = context(limits);
    Deadline clock{deadline.value_or(Clock::time_point::max())};
    // The context keeps a pointer to `clock`, which must outlive the searches. Without a deadline
    // no callout is set, and PCRE2 passes over the one in the pattern.
    if (code_->deadline && deadline) pcre2_set_callout(mc.get(), check_deadline, &clock);
    auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // A start past the end is clamped; one inside a character then moves back to its lead byte,
    // because PCRE2 refuses an offset there: in "é" a start of 1 becomes 0.
    std::size_t from = std::min(start, subject.size());
    while (from > 0 && from < subject.size() && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80) --from;
    std::uint32_t options = 0;  // the subject's UTF-8 is checked on the first search only
    // Empty until a match is reported, so an empty match at offset 0 is not mistaken for one that
    // follows another.
    std::optional<std::size_t> last_end;
    std::uint32_t searches = 0;
    while (from <= subject.size()) {
        // Between searches too: a long run of quick matches is bounded as well.
        if (deadline && (++searches & 255) == 0 && clock.passed()) return std::unexpected("time limit exceeded");
        const int rc = pcre2_match(code_->code, text, subject.size(), from, options, data.get(), mc.get());
        options = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_NOMATCH) return Scan::Done;
        if (rc < 0) return std::unexpected(clock.hit ? std::string("time limit exceeded") : error_text(rc));
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        const Match m{ov[0], ov[1]};
        if (m.end < m.start) return Scan::Done;
        // Find mode passes over an empty match where the previous match ended.
        if (mode == Mode::Styles || !(m.start == m.end && last_end == m.end)) {
            // `rc` is one more than the highest group that matched. It is not 0 here, as the match
            // data was sized from the pattern.
            if (!each(Groups(*this, ov, static_cast<std::size_t>(rc)))) return Scan::Stopped;
            last_end = m.end;
            if (m.end > m.start) {
                from = m.end;
                continue;
            }
        }
        // Reached after an empty match, reported or passed over. In Find mode "a*" on "baa" gives
        // [0,0) and [1,3): the empty match at 3 is dropped because the previous one ended there.
        if (m.end >= subject.size()) return Scan::Done;
        from = m.end + utf8_length(static_cast<unsigned char>(subject[m.end]));
    }
    return Scan::Done;
}

// Replaces "$1", "$name" and "${name}" by the group's text and "$$" by "$". An unknown or
// unmatched group adds nothing. `subject` must be the text that was searched, since the groups are
// offsets into it.
std::string expand(std::string_view change, std::string_view subject, const Groups& groups) {
    std::string out;
    out.reserve(change.size());
    auto group_text = [&](std::string_view name) {
        std::optional<Match> m;
        // Both callers pass a name of at least one character; an empty one would count as all
        // digits and give group 0.
        if (std::all_of(name.begin(), name.end(), is_digit)) {
            std::size_t n = 0;
            bool fits = true;
            for (const char c : name) {
                // Checked before each step, so a number too large for `size_t` adds nothing
                // instead of wrapping round to some existing group.
                if (n > (SIZE_MAX - 9) / 10) fits = false;
                n = n * 10 + static_cast<std::size_t>(c - '0');
            }
            if (fits) m = groups[n];
        } else {
            m = groups.named(name);
        }
        if (m) out.append(subject.substr(m->start, m->end - m->start));
    };
    for (std::size_t i = 0; i < change.size();) {
        const char c = change[i];
        if (c != '$') {
            out.push_back(c);
            ++i;
            continue;
        }
        const std::size_t j = i + 1;
        if (j < change.size() && change[j] == '$') {
            out.push_back('$');
            i = j + 1;
            continue;
        }
        if (j < change.size() && change[j] == '{') {
            const std::size_t close = change.find('}', j + 1);
            // With no closing brace, or nothing between the braces, the "$" is literal and the
            // rest is copied as plain text: "${}" stays "${}".
            if (close == std::string_view::npos || close == j + 1) {
                out.push_back('$');
                ++i;
                continue;
            }
            group_text(change.substr(j + 1, close - j - 1));
            i = close + 1;
            continue;
        }
        // Takes the longest run of name characters: "$1a" asks for a group named "1a", while
        // "${1}a" gives group 1 followed by "a".
        std::size_t k = j;
        while (k < change.size() && is_name_char(change[k])) ++k;
        if (k == j) {
            out.push_back('$');
            ++i;
            continue;
        }
        group_text(change.substr(j, k - j));
        i = k;
    }
    return out;
}

std::shared_ptr<const Pattern> cached(std::string_view pattern) {
    struct Hash {
        using is_transparent = void;
        // Together with `equal_to<>` this lets `find` take the `string_view` itself, so a hit
        // builds no string.
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    // PATTERNS: this thread's compiled patterns, invalid ones as nullptr; never shrinks.
    thread_local std::unordered_map<std::string, std::shared_ptr<const Pattern>, Hash, std::equal_to<>> PATTERNS;
    // A stored nullptr is a hit as well, so an invalid pattern is compiled once per thread and not
    // on each call.
    if (auto it = PATTERNS.find(pattern); it != PATTERNS.end()) return it->second;
    return PATTERNS.emplace(std::string(pattern), Pattern::compile(pattern)).first->second;
}

}  // namespace brivane::compose::regex
