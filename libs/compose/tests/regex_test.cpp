// The regular-expression wrapper that find/change uses: flags, the two iteration modes, limits
// and the deadline, literal escaping and the replacement expander. Expected matches were taken
// from Debian's pcre2test (Perl-style iteration) and, for the find mode's empty-match rule,
// from the Rust regex crate's documented behaviour.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "compose/regex.h"

namespace regex_test {

using namespace brivane::compose;
using regex::Match;
using regex::Mode;
using Matches = std::vector<Match>;

// Multiline lets ^ and $ match at the line ends inside a subject. The deadline flag is set because
// the deadline test passes a time limit to patterns built with these options.
const regex::Options FIND{.caseless = false, .multiline = true, .deadline = true};

// A failed build is recorded with the builder's error text and gives null. EXPECT does not end the
// test, so the null does reach the caller.
std::shared_ptr<const regex::Pattern> make(std::string_view pattern, regex::Options o = FIND) {
    auto p = regex::Pattern::build(pattern, o);
    EXPECT_TRUE(p) << pattern << ": " << (p ? "" : p.error());
    return p ? *p : nullptr;
}

// Collects the whole-match byte ranges, end exclusive. The callback returns true to keep the scan
// going to the end of the subject; on a scan error the matches found so far still come back.
Matches all(const regex::Pattern& p, std::string_view subject, Mode mode = Mode::Find, std::size_t start = 0) {
    Matches out;
    auto scan = p.each(subject, start, mode, regex::Limits{}, std::nullopt, [&](const regex::Groups& g) {
        out.push_back(g.whole());
        return true;
    });
    EXPECT_TRUE(scan) << (scan ? "" : scan.error());
    return out;
}

TEST(RegexFind, IterationAndFlags) {
    struct Case {
        const char* what;
        const char* pattern;
        bool caseless;
        std::string subject;
        Mode mode;
        std::size_t start;
        Matches expected;
    };
    // Offsets count UTF-8 bytes: é takes two and the Kelvin sign U+212A three. In "baaa", a*
    // matches empty at 0, then 1 to 4, then empty at 4, just where the previous match ended; Find
    // drops that last one and Styles keeps it.
    const Case cases[] = {
        {"find mode skips only an empty match at the previous end", "a*", false, "baaa", Mode::Find, 0, {{0, 0}, {1, 4}}},
        {"styles mode keeps it", "a*", false, "baaa", Mode::Styles, 0, {{0, 0}, {1, 4}, {4, 4}}},
        {"empty matches step over multi-byte characters", "x*", false, "\u00E9xx\u00E9", Mode::Find, 0,
         {{0, 0}, {2, 4}, {6, 6}}},
        {"^ at every line start, also after a final line end", "^", false, "a\nb\n", Mode::Find, 0,
         {{0, 0}, {2, 2}, {4, 4}}},
        {"$ before every line end", "$", false, "a\nb", Mode::Find, 0, {{1, 1}, {3, 3}}},
        {". never matches a line end", ".", false, "a\nb", Mode::Find, 0, {{0, 1}, {2, 3}}},
        {"caseless folds Unicode", "k", true, "K\u212Ak", Mode::Find, 0, {{0, 1}, {1, 4}, {4, 5}}},
        {"case kept without folding", "k", false, "K\u212Ak", Mode::Find, 0, {{4, 5}}},
        {"word boundaries are Unicode", "\\bcat\\b", true, "Cat concatenate CAT", Mode::Find, 0, {{0, 3}, {16, 19}}},
        {"letters outside ASCII are word characters", "\\b\u00E9", false, "\u00E9 x\u00E9", Mode::Find, 0, {{0, 2}}},
        {"a start inside a character moves back to its first byte", "\u00E9", false, "a\u00E9", Mode::Find, 2,
         {{1, 3}}},
        {"the text before the start counts for boundaries", "\\bb", false, "ab b", Mode::Find, 1, {{3, 4}}},
    };
    for (const Case& c : cases) {
        auto p = make(c.pattern, {.caseless = c.caseless, .multiline = true, .deadline = true});
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(all(*p, c.subject, c.mode, c.start), c.expected) << c.what;
    }
}

TEST(RegexFind, RefusedConstructs) {
    struct Case {
        const char* pattern;
        bool refused;
    };
    // The accepted rows hold plus signs that make nothing possessive: escaped, inside a class,
    // quoted by \Q and \E, or after a brace that opens no quantifier. A plain search for two plus
    // signs in a row would wrongly refuse \++ and \Q++\E.
    const Case cases[] = {
        {"a\\Kb", true},      {"(?>a+)b", true},   {"a++", true},       {"a*+", true},     {"a?+", true},
        {"a{2}+", true},      {"a{2,}+", true},    {"(?:ab)++", true},  {"a+?", false},    {"a??", false},
        {"\\p{L}+", false},   {"\\x{41}+", false}, {"a{2}", false},     {"x{+", false},    {"\\++", false},
        {"[+]+", false},      {"(?i)a+", false},   {"\\Q++\\E", false}, {"a(?=b)", true},  {"(a)\\1", true},
    };
    for (const Case& c : cases) {
        // The predicate is checked apart from the build, so that the two cannot drift apart.
        EXPECT_EQ(regex::needs_backtracking_features(c.pattern), c.refused) << c.pattern;
        EXPECT_EQ(!regex::Pattern::build(c.pattern, FIND), c.refused) << c.pattern;
    }
    // PCRE2's own compile errors pass through as its text.
    auto bad = regex::Pattern::build("a(", FIND);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "missing closing parenthesis");
}

TEST(RegexFind, LimitsAndDeadline) {
    // Both alternatives match the same letter, so a run of n letters can be matched in 2^n ways,
    // and the ! after the run makes them all fail at $. That is about 16.8 million ways for 24
    // letters, 65,536 for 16 and 4,096 for 12.
    auto slow = make("(a|a)+$");
    ASSERT_TRUE(slow);
    auto none = [](const regex::Groups&) { return true; };
    // One start position's backtracking is bounded by the match limit.
    auto hit = slow->each(std::string(24, 'a') + "!", 0, Mode::Find, regex::Limits{}, std::nullopt, none);
    ASSERT_FALSE(hit);
    EXPECT_EQ(hit.error(), "match limit exceeded");
    // Many start positions each under the limit: only the deadline ends the search.
    std::string runs;
    for (int i = 0; i < 200; ++i) runs += std::string(16, 'a') + "!";
    const auto start = std::chrono::steady_clock::now();
    // The deadline is a point on the steady clock, not a duration, so the clock is read just
    // before the scan.
    auto late = slow->each(runs, 0, Mode::Find, regex::Limits{}, start + std::chrono::milliseconds(20), none);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "time limit exceeded");
    // A smaller match limit in the record is the one that applies.
    regex::Limits small;
    // The 4,096 ways to match twelve letters exceed 1,000.
    small.match = 1000;
    auto tight = slow->each(std::string(12, 'a') + "!", 0, Mode::Find, small, std::nullopt, none);
    ASSERT_FALSE(tight);
    EXPECT_EQ(tight.error(), "match limit exceeded");
}

TEST(RegexFind, EscapeAndExpand) {
    std::string ascii;
    for (char c = ' '; c <= '~'; ++c) ascii.push_back(c);
    auto literal = make(regex::escape(ascii + "\n\u00E9"));
    ASSERT_TRUE(literal);
    // The match starts after the x and ends at 1 + 95 + 3 = 99: 95 printable ASCII characters, one
    // byte for the newline and two for é.
    EXPECT_EQ(all(*literal, "x" + ascii + "\n\u00E9"), (Matches{{1, 1 + ascii.size() + 3}}));
    // Left unescaped, the dot would match "axb" at 0 as well.
    auto dot = make(regex::escape("a.b"));
    EXPECT_EQ(all(*dot, "axb a.b"), (Matches{{4, 7}}));

    auto p = make("(?<first>\\w+)-(\\w+)(x)?");
    ASSERT_TRUE(p);
    struct Case {
        const char* change;
        const char* expected;
    };
    // A name without braces runs on over letters and digits: $1a asks for a group called 1a, finds
    // none and gives nothing, while ${1}a gives group 1 and then the letter. $3 is empty because
    // (x)? took no part in the match. A dollar sign that starts no reference stays as text.
    const Case cases[] = {
        {"$2-$1", "white-black"}, {"$3", ""},          {"$$", "$"},           {"$1a", ""},
        {"${1}a", "blacka"},      {"$", "$"},          {"a$-", "a$-"},        {"${first}", "black"},
        {"$first!", "black!"},    {"${", "${"},        {"${}", "${}"},        {"$0", "black-white"},
        {"$01", "black"},         {"$99", ""},         {"$nosuch", ""},       {"${2}${1}", "whiteblack"},
    };
    const std::string subject = "black-white";
    for (const Case& c : cases) {
        std::string got;
        // Returning false ends the scan after the first match. Stopping this way is no error, so
        // the scan result still tests true.
        auto scan = p->each(subject, 0, Mode::Find, regex::Limits{}, std::nullopt, [&](const regex::Groups& g) {
            got = regex::expand(c.change, subject, g);
            return false;
        });
        ASSERT_TRUE(scan);
        EXPECT_EQ(got, c.expected) << c.change;
    }
}

}  // namespace regex_test
