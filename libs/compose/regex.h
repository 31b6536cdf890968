#pragma once
// Regular expressions for text that comes from documents: GREP styles and find/change. Patterns
// are compiled by PCRE2 in UTF and Unicode-property mode. Because a pattern arrives with a file or
// a request and runs over whole stories, matching is bounded: patterns needing look-around,
// back-references, recursion, subroutine calls, callouts, control verbs, `\K`, atomic groups or
// possessive quantifiers are refused as invalid, and each search runs under match, depth and heap
// limits (and, for find/change, a deadline). A limit hit ends the iteration; it never hangs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::compose::regex {

// A byte range of the subject.
struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

// How an iteration over matches ended.
enum class Scan {
    Done,      // no further match
    Stopped,   // the callback asked to stop
    LimitHit,  // a search hit the match, depth or heap limit (or the deadline)
};

// How successive matches are taken after an empty one.
enum class Mode {
    // GREP styles: after an empty match the next search starts one character later.
    Styles,
    // Find/change: only an empty match where the previous match ended is skipped («baaa» with
    // "a*" gives [0,0) and [1,4)).
    Find,
};

// The bounds of one command's searches. `time` runs from when the command starts matching;
// the match limit counts again at every start position, so only the deadline bounds the whole.
struct Limits {
    std::uint32_t match = 1'000'000;
    std::uint32_t depth = 10'000;
    std::uint32_t heap_kib = 20'000;
    std::chrono::milliseconds time{2'000};
};

// How a find/change pattern is compiled.
struct Options {
    bool caseless = false;   // Unicode simple case folding
    bool multiline = false;  // "^" and "$" at every "\n" ("^" also after a final one); "." never "\n"
    bool deadline = false;   // checks the search deadline at start positions (our own callout)
};

class Pattern;

// The capture groups of one match, valid during the callback.
class Groups {
public:
    // Groups counted with group 0, the whole match.
    std::size_t size() const { return count_; }
    // Group `i`; none when it did not take part or does not exist.
    std::optional<Match> operator[](std::size_t i) const;
    // The group named `name`; none when it did not take part or no group has that name.
    std::optional<Match> named(std::string_view name) const;
    Match whole() const { return {ovector_[0], ovector_[1]}; }

private:
    friend class Pattern;
    Groups(const Pattern& pattern, const std::size_t* ovector, std::size_t count)
        : pattern_(&pattern), ovector_(ovector), count_(count) {}
    const Pattern* pattern_;
    const std::size_t* ovector_;
    std::size_t count_;
};

class Pattern {
public:
    // The compiled pattern with GREP styles' flags, or nullptr when it is invalid or uses a
    // refused construct.
    static std::shared_ptr<const Pattern> compile(std::string_view pattern);
    // The compiled pattern, or the reason it was refused: PCRE2's own error text, or ours for a
    // refused construct.
    static std::expected<std::shared_ptr<const Pattern>, std::string> build(std::string_view pattern,
                                                                             const Options& options);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Calls `each` for the leftmost-first, non-overlapping matches of the pattern in `subject`
    // (valid UTF-8), empty ones included, in order; `each` returns false to stop. After an empty
    // match the next search starts one character later. Default limits, no deadline.
    Scan for_each(std::string_view subject, const std::function<bool(Match)>& each) const;

    // The matches of `subject` (valid UTF-8) from `start` (moved back to a character boundary;
    // the text before it still counts for "^", "\b" and the like), taken as `mode` says, under
    // `limits` until `deadline` (checked between searches, and inside them for a pattern built
    // with `Options::deadline`). A limit or the deadline hit answers PCRE2's text ("match limit
    // exceeded") or "time limit exceeded".
    std::expected<Scan, std::string> each(std::string_view subject, std::size_t start, Mode mode,
                                          const Limits& limits,
                                          std::optional<std::chrono::steady_clock::time_point> deadline,
                                          const std::function<bool(const Groups&)>& each) const;

    // The number of capture groups, group 0 not counted.
    std::size_t captures() const;
    // The number of the group named `name`; none when no group has it.
    std::optional<std::size_t> group_number(std::string_view name) const;

private:
    struct Code;
    explicit Pattern(std::unique_ptr<Code> code);
    std::unique_ptr<Code> code_;
};

// Whether `pattern` uses a construct that cannot be matched in bounded, linear-time fashion:
// look-ahead or look-behind, a back-reference, a condition, recursion or a subroutine call, a
// callout, a control verb, `\K`, an atomic group or a possessive quantifier. Refused patterns
// are treated as invalid.
bool needs_backtracking_features(std::string_view pattern);

// `text` as a pattern that matches it literally: every ASCII character other than a letter or a
// digit is escaped.
std::string escape(std::string_view text);

// The replacement `change` for one match: "$" followed by the longest name of ASCII letters,
// digits and "_" (all digits: a group number), or by a number or name in braces, gives that
// group's text, empty when it did not take part or does not exist; "$$" gives one "$"; any
// other "$" stands for itself.
std::string expand(std::string_view change, std::string_view subject, const Groups& groups);

// The compiled form of `pattern` from this thread's cache, compiling it on the thread's first
// request; nullptr for an invalid pattern (remembered as such).
std::shared_ptr<const Pattern> cached(std::string_view pattern);

}  // namespace brivane::compose::regex
