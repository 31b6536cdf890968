#pragma once
// Regular expressions for text that comes from documents: GREP styles and find/change. Patterns
// are compiled by PCRE2 in UTF and Unicode-property mode. Because a pattern arrives with a file and
// runs in every composition, matching is bounded: patterns needing look-around, back-references,
// recursion, subroutine calls, callouts or control verbs are refused as invalid, and each search
// runs under match, depth and heap limits. A limit hit ends the iteration; it never hangs.

#include <cstddef>
#include <functional>
#include <memory>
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
    LimitHit,  // a search hit the match, depth or heap limit
};

class Pattern {
public:
    // The compiled pattern, or nullptr when it is invalid or uses a refused construct.
    static std::shared_ptr<const Pattern> compile(std::string_view pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Calls `each` for the leftmost-first, non-overlapping matches of the pattern in `subject`
    // (valid UTF-8), empty ones included, in order; `each` returns false to stop. After an empty
    // match the next search starts one character later.
    Scan for_each(std::string_view subject, const std::function<bool(Match)>& each) const;

private:
    struct Code;
    explicit Pattern(std::unique_ptr<Code> code);
    std::unique_ptr<Code> code_;
};

// Whether `pattern` uses a construct that cannot be matched in bounded, linear-time fashion:
// look-ahead or look-behind, a back-reference, a condition, recursion or a subroutine call, a
// callout, or a control verb. Refused patterns are treated as invalid.
bool needs_backtracking_features(std::string_view pattern);

// The compiled form of `pattern` from this thread's cache, compiling it on the thread's first
// request; nullptr for an invalid pattern (remembered as such).
std::shared_ptr<const Pattern> cached(std::string_view pattern);

}  // namespace brivane::compose::regex
