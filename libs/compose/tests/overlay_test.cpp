/*
 * Checks how paragraph text is cut into styled ranges, by nested styles that use up the text one
 * after another and by patterns, and how patterns are refused, matched and given up on. Ranges are
 * half-open UTF-8 byte offsets, turned into short strings so that a whole result compares in one
 * go. The cases sit in tables, and a failure names the row or the pattern it came from.
 */
#include "compose/overlay.h"
#include "compose/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/shape.h"

namespace overlay_test {

using namespace brivane;
using namespace brivane::compose;
using Kind = doc::NestedUntil::Kind;

namespace {

// With the defaults a style ends at the first occurrence of `kind` and covers it too; `through` =
// false stops just before it.
doc::NestedStyle nested(std::string style, Kind kind, std::uint32_t count = 1, bool through = true,
                        std::string chars = {}) {
    return {std::move(style), through, count, {kind, std::move(chars)}};
}

// The overlays as "start-end:style", for short expectations.
std::vector<std::string> brief(const std::vector<Overlay>& list) {
    std::vector<std::string> out;
    for (const Overlay& o : list) out.push_back(std::to_string(o.start) + "-" + std::to_string(o.end) + ":" + o.style);
    return out;
}

}  // namespace

TEST(Overlays, NestedStyles) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string text;
        std::vector<doc::NestedStyle> styles;
        V expected;
    };
    // A style starts where the one before it stopped. In "ab cd ef gh" the single character takes
    // 0-1, then two words run from 1 through the space after "cd" to 6. In "Mr. Smith.Went on."
    // the stop before the space ends one sentence, the stop before "W" is passed over, and the
    // last one ends the second at 18. In "1a2é" the second letter is the two-byte é, so A reaches
    // 5 and leaves nothing for B.
    const Case cases[] = {
        {"through one word", "ab cd\n", {nested("A", Kind::Words)}, {"0-3:A"}},
        {"up to one word", "ab cd\n", {nested("A", Kind::Words, 1, false)}, {"0-2:A"}},
        {"count 0 acts as 1", "ab cd\n", {nested("A", Kind::Words, 0)}, {"0-3:A"}},
        {"one character, then two words", "ab cd ef gh",
         {nested("A", Kind::Characters), nested("B", Kind::Words, 2)}, {"0-1:A", "1-6:B"}},
        {"sentences", "Mr. Smith.Went on.", {nested("A", Kind::Sentences, 2)}, {"0-18:A"}},
        {"a full stop before a letter ends nothing", "a.b c", {nested("A", Kind::Sentences)}, {"0-5:A"}},
        {"never met: to the end without the line end", "ab cd\n",
         {nested("A", Kind::Tab), nested("B", Kind::Characters)}, {"0-5:A"}},
        {"occurrence first, without through", "\tab", {nested("A", Kind::Tab, 1, false), nested("B", Kind::Characters)},
         {"0-1:B"}},
        {"an empty style adds nothing but ends", "ab cd", {nested("", Kind::Words), nested("B", Kind::Characters)},
         {"3-4:B"}},
        {"letters and digits", "1a2\u00E9", {nested("A", Kind::Letters, 2), nested("B", Kind::Digits)},
         {"0-5:A"}},
        {"chosen characters", "ab,cd;ef", {nested("A", Kind::Chars, 1, true, ";,")}, {"0-3:A"}},
        {"em space", "ab\u2003cd", {nested("A", Kind::EmSpace, 1, false)}, {"0-2:A"}},
    };
    for (const Case& c : cases) EXPECT_EQ(brief(overlays(c.text, 0, c.text.size(), c.styles, {})), c.expected) << c.what;
}

TEST(Overlays, Grep) {
    using V = std::vector<std::string>;
    const std::string text = "xx Alpha beta Gamma\n";
    struct Case {
        const char* what;
        std::vector<doc::GrepStyle> styles;
        V expected;
    };
    // `a*` matches at every position, but only the non-empty matches at the four letters "a" give
    // ranges. The `$` row ends at 19, in front of the line feed, although the range passed in
    // includes it.
    const Case cases[] = {
        {"capitalised words", {{"C", "\\p{Lu}\\w*"}}, {"3-8:C", "14-19:C"}},
        {"empty matches are left out", {{"C", "a*"}}, {"7-8:C", "12-13:C", "15-16:C", "18-19:C"}},
        {"an invalid pattern stops nothing else", {{"C", "[ab"}, {"D", "beta"}}, {"9-13:D"}},
        {"refused patterns count as invalid",
         {{"C", "a(?=l)"}, {"C", "(a)\\1"}, {"C", "(?<=x)A"}, {"C", "(a|b(?1))"}}, {}},
        {"empty style or pattern", {{"", "a"}, {"C", ""}}, {}},
        {"anchors at the paragraph", {{"C", "a$"}}, {"18-19:C"}},
    };
    for (const Case& c : cases) EXPECT_EQ(brief(overlays(text, 0, text.size(), {}, c.styles)), c.expected) << c.what;

    // The paragraph's own range: offsets are absolute; nested overlays come first.
    const std::string two = "one\nTwo three\n";
    const doc::NestedStyle first[] = {nested("N", Kind::Words)};
    const doc::GrepStyle caps[] = {{"C", "T\\w+"}};
    // The two kinds may cover the same text: the nested word takes the space after "Two" with it,
    // the pattern does not.
    EXPECT_EQ(brief(overlays(two, 4, two.size(), first, caps)), (V{"4-8:N", "4-7:C"}));
    // Offset 1 lies between the two bytes of é, so the call throws instead of styling half a
    // character.
    EXPECT_THROW(overlays("\u00E9", 1, 2, {}, caps), shape::BoundaryError);
}

TEST(Regex, RefusalsAndMatching) {
    struct Case {
        const char* pattern;
        bool refused;
    };
    // `(?=` counts only as syntax, not inside a character class, between \Q and \E or after an
    // escaped parenthesis. In the last row the `]` of `[:alpha:]` does not close the outer class,
    // so what follows is still literal.
    const Case cases[] = {
        {"a(?=b)", true},  {"a(?!b)", true},     {"(?<=a)b", true},    {"(?<!a)b", true},   {"(a)\\1", true},
        {"(?<n>a)\\k<n>", true}, {"(?P=n)", true}, {"(?R)", true},     {"(a)(?1)", true},  {"(?&n)", true},
        {"\\g{1}", true},  {"(*pla:a)", true},   {"(?C1)a", true},     {"(?(1)a|b)", true}, {"[(?=]x", false},
        {"\\Q(?=\\E", false}, {"(?:a|b)+", false}, {"(?i)abc", false},  {"\\(?=", false},   {"[[:alpha:](?=]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(regex::needs_backtracking_features(c.pattern), c.refused) << c.pattern;

    // After an empty match the search moves one character on, past multi-byte characters too.
    auto empty = regex::Pattern::compile("x*");
    ASSERT_TRUE(empty);
    std::vector<regex::Match> found;
    empty->for_each("\u00E9xx\u00E9", [&](regex::Match m) {
        found.push_back(m);
        return true;
    });
    // The two-byte é is stepped over whole from 0 to 2, "xx" gives 2-4, and an empty match may
    // start right where that one ended.
    EXPECT_EQ(found, (std::vector<regex::Match>{{0, 0}, {2, 4}, {4, 4}, {6, 6}}));

    // A pathological pattern ends on a limit instead of hanging.
    auto slow = regex::Pattern::compile("(a+)+$");
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->for_each(std::string(40, 'a') + "!", [](regex::Match) { return true; }), regex::Scan::LimitHit);
    EXPECT_EQ(regex::cached("[x"), nullptr);
    EXPECT_EQ(regex::cached("x"), regex::cached("x"));
}

}  // namespace overlay_test
