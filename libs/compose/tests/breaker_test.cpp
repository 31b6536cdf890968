/*
 * Checks how paragraphs are cut into lines by the `greedy`, `knuth_plass` and `balanced` breakers,
 * and the parameters, pair rules and choice of breaker that feed them. Texts become glyphs of
 * simple widths, 5 points a letter and 2.5 a space unless a test says otherwise, so expected
 * breaks can be worked out by hand. Each breaker takes the glyphs, one hyphenation flag per glyph
 * (or none at all), the parameters and a measure per line index. A resulting line gives its first
 * glyph, its end, the start of the next line after dropped spaces, and whether it was hyphenated.
 * `Oracle` scores break sets on its own to check total fit against an exhaustive search.
 */
#include "compose/breaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "glyph_text.h"

namespace brivane::compose::breaker {
namespace breaker_test {
namespace {

using testing::glyphs_of;

WidthFn fixed(double w) {
    return [w](std::size_t) { return w; };
}

BreakParams ragged() { return BreakParams{}; }

// The zone is cleared by hand because `BreakParams::of` also gives 0 for justified text; the
// default zone would otherwise refuse hyphens that the limit tests count on.
BreakParams justified() {
    BreakParams p;
    p.justified = true;
    p.hyphZone = 0;
    return p;
}

TEST(BreakParams, FromParagraphAttributes) {
    const auto ragged = BreakParams::of(doc::ParaProps{}, doc::CharProps{});
    EXPECT_EQ(ragged.hyphenPenalty, 275);
    EXPECT_EQ(ragged.raggedStretch, 24);
    EXPECT_EQ(ragged.hyphZone, 36);
    EXPECT_EQ(ragged.hyphLimit, 3u);
    EXPECT_FALSE(ragged.justified);

    // The limits are given in the wrong order on purpose: a letter space minimum of 0.1 comes down
    // to the desired 0.05 and a maximum of 0 goes up to it. Size 9 gives a ragged stretch of 18,
    // as the default gives 24, so the stretch follows the text size.
    doc::ParaProps p;
    p.align = doc::Align::RightJustified;
    p.letterSpaceMin = 0.1;
    p.letterSpaceDesired = 0.05;
    p.letterSpaceMax = 0;
    p.glyphScaleMin = 0.001;
    p.glyphScaleDesired = 0.005;
    p.glyphScaleMax = 0.002;
    p.hyphWeight = 1;
    doc::CharProps c;
    c.size = 9;
    const auto j = BreakParams::of(p, c);
    EXPECT_TRUE(j.justified);
    EXPECT_EQ(j.hyphZone, 0);
    EXPECT_EQ(j.raggedStretch, 18);
    EXPECT_EQ(j.hyphenPenalty, 500);
    EXPECT_DOUBLE_EQ(j.letterSpaceMin, 0.05);
    EXPECT_DOUBLE_EQ(j.letterSpaceMax, 0.05);
    EXPECT_DOUBLE_EQ(j.glyphScaleMin, 0.01);
    EXPECT_DOUBLE_EQ(j.glyphScaleDesired, 0.01);
    EXPECT_DOUBLE_EQ(j.glyphScaleMax, 0.005);
}

// The cases also fix which rule wins. Length comes before balancing, so 4001 glyphs go to the
// greedy breaker even when balancing is asked for, and justified text ignores the balancing
// option.
TEST(Choose, BreakerOfAParagraph) {
    doc::ParaProps justified_para;
    justified_para.align = doc::Align::FullyJustified;
    doc::ParaProps single;
    single.composer = doc::Composer::SingleLine;
    doc::ParaProps balance;
    balance.balanceRagged = true;
    doc::ParaProps balance_justified = balance;
    balance_justified.align = doc::Align::LeftJustified;
    struct Case {
        const char* what;
        std::string text;
        doc::ParaProps para;
        Breaker expected;
    };
    const Case cases[] = {
        {"plain", "ab cd", {}, Breaker::KnuthPlass},
        {"justified with a tab", "ab\tcd", justified_para, Breaker::Greedy},
        {"single-line composer", "ab cd", single, Breaker::Greedy},
        {"4000 glyphs", std::string(4000, 'a'), {}, Breaker::KnuthPlass},
        {"4001 glyphs", std::string(4001, 'a'), {}, Breaker::Greedy},
        {"balanced ragged", "ab cd", balance, Breaker::Balanced},
        {"balanced but justified", "ab cd", balance_justified, Breaker::KnuthPlass},
        {"balanced but too long", std::string(4001, 'a'), balance, Breaker::Greedy},
    };
    for (const Case& c : cases) EXPECT_EQ(choose(glyphs_of(c.text), c.para), c.expected) << c.what;
}

TEST(Rules, CjkPairsAndHangs) {
    auto g = [](std::string_view s, std::optional<std::string_view> lang = {}) {
        auto gl = glyphs_of(s)[0];
        gl.look = gl.look.with([&](auto& l) { l.lang = lang; });
        return gl;
    };
    // Two Korean characters stay together unless the paragraph allows Korean breaks. A Han
    // character counts as Korean only through its language tag, so the same pair breaks when it is
    // tagged Japanese or not tagged.
    struct Pair {
        const char* what;
        shape::Glyph a, b;
        bool korean, expected;
    };
    const Pair pairs[] = {
        {"kana, Latin", g("か"), g("a"), false, true},
        {"Latin, kana", g("a"), g("か"), false, true},
        {"Latin, Latin", g("a"), g("b"), false, false},
        {"Hangul, Hangul", g("한"), g("국"), false, false},
        {"Hangul, Hangul, korean breaks", g("한"), g("국"), true, true},
        {"Han tagged Korean", g("漢", "ko-KR"), g("한"), false, false},
        {"Han tagged Japanese", g("漢", "ja-JP"), g("한"), false, true},
        {"Hangul, Han untagged", g("한"), g("漢"), false, true},
    };
    for (const Pair& p : pairs) EXPECT_EQ(cjk_pair(p.a, p.b, p.korean), p.expected) << p.what;

    auto comma = g(",");
    comma.hang = 1;
    // With optical margins the comma hangs by its whole advance of 5 instead of its own hang of 1.
    // The letter below keeps its own hang of 2 even with the option on.
    EXPECT_EQ(right_hang(comma, true), 5);
    EXPECT_EQ(right_hang(comma, false), 1);
    auto a = g("a");
    a.hang = 2;
    EXPECT_EQ(right_hang(a, true), 2);

    const std::pair<char32_t, double> left[] = {{U'"', 1.0},  {U',', 0},     {U'-', 0.75}, {0x2014, 0.5}, {U':', 0},
                                                {U'*', 0.3},  {U'(', 0.1},   {U')', 0},    {U'W', 0.05},  {U'O', 0.03},
                                                {0x201C, 1.0}, {U'x', 0}};
    for (auto [ch, f] : left) EXPECT_DOUBLE_EQ(hang_left(ch, 10), 10 * f) << std::uint32_t(ch);
}

TEST(Greedy, Lines) {
    const double hw = testing::hyphen_width();
    // The case "hyphen must fit" relies on this: four letters take 20 of the 21 points, so the
    // hyphen has to be wider than the 1 point left.
    ASSERT_GT(hw, 1);
    BreakParams optical = ragged();
    optical.opticalMargin = true;
    struct Case {
        const char* what;
        std::string text;
        double width;
        BreakParams params;
        std::vector<std::size_t> flags;  // glyphs followed by a hyphenation point
        std::vector<std::size_t> no_break;
        std::vector<LineBreak> expected;
    };
    // In "aa bb cc" at 12.5 a word and its space fill the line, so a line ends at glyph 2 and the
    // next starts at 3. In "abcd。efg" four letters would fit, but the full stop may not start a
    // line, so "d" goes down with it. A soft hyphen gives `greedy` no break, and the line runs on
    // to the overflow after "d"; `knuth_plass` does break there. A forced break at the very end
    // leaves an empty last line.
    const Case cases[] = {
        {"empty", "", 50, ragged(), {}, {}, {{0, 0, 0, false, true}}},
        {"word spaces", "aa bb cc", 12.5, ragged(), {}, {}, {{0, 2, 3, false, false}, {3, 5, 6, false, false}, {6, 8, 8, false, true}}},
        {"long word breaks at the overflow", "abcdefghij", 22, ragged(), {}, {}, {{0, 4, 4, false, false}, {4, 8, 8, false, false}, {8, 10, 10, false, true}}},
        {"no-start character moves the break back", "abcd。efg", 22, ragged(), {}, {}, {{0, 3, 3, false, false}, {3, 5, 5, false, false}, {5, 8, 8, false, true}}},
        {"no-break run overflows", "abcdefgh ij", 22, ragged(), {}, {0, 1, 2, 3, 4, 5, 6, 7}, {{0, 8, 9, false, false}, {9, 11, 11, false, true}}},
        {"soft hyphen offers no break", "abc\u00ADdefgh", 22, ragged(), {}, {}, {{0, 5, 5, false, false}, {5, 9, 9, false, true}}},
        {"hyphenation point", "bdfhijkl", 20 + hw, ragged(), {3}, {}, {{0, 4, 4, true, false}, {4, 8, 8, false, true}}},
        {"hyphen must fit", "bdfhijkl", 21, ragged(), {3}, {}, {{0, 4, 4, false, false}, {4, 8, 8, false, true}}},
        {"a quarter hyphen with optical margins", "bdfhijkl", 21, optical, {3}, {}, {{0, 4, 4, true, false}, {4, 8, 8, false, true}}},
        {"dash", "ab-cdef", 22, ragged(), {}, {}, {{0, 3, 3, false, false}, {3, 7, 7, false, true}}},
        {"forced break", "ab\u2028cd", 50, ragged(), {}, {}, {{0, 3, 3, false, true}, {3, 5, 5, false, true}}},
        {"final forced break", "ab\u2028", 50, ragged(), {}, {}, {{0, 3, 3, false, true}, {3, 3, 3, false, true}}},
    };
    for (const Case& c : cases) {
        auto gs = glyphs_of(c.text);
        std::vector<std::uint8_t> flags(gs.size(), 0);
        for (auto f : c.flags) flags[f] = 1;
        for (auto k : c.no_break) gs[k].look = gs[k].look.with([&](auto& l) { l.no_break = true; });
        EXPECT_EQ(greedy(gs, flags, c.params, fixed(c.width)), c.expected) << c.what;
    }
}

TEST(Greedy, HyphenLimitAndZone) {
    // Four 8-letter words that hyphenate after their fourth letter; each line after the first
    // holds the rest of a word, a space and the first half of the next word with its hyphen.
    const std::string text = "abcdefgh abcdefgh abcdefgh abcdefgh";
    auto gs = glyphs_of(text);
    std::vector<std::uint8_t> flags(gs.size(), 0);
    // A word and its space take 9 glyphs, so `w * 9 + 3` is the fourth letter of word `w`.
    for (std::size_t w = 0; w < 4; ++w) flags[w * 9 + 3] = 1;
    const double hw = testing::hyphen_width() + 0.01;
    // The first line holds twelve letters and a space, 60 + 2.5, and later ones eight letters and
    // a space, 40 + 2.5, each with its hyphen. The extra 0.01 in `hw` keeps rounding from refusing
    // an exact fit.
    const WidthFn width = [&](std::size_t line) { return (line == 0 ? 62.5 : 42.5) + hw; };
    auto hyphenated = [&](BreakParams p) {
        std::size_t n = 0;
        for (const auto& l : greedy(gs, flags, p, width)) n += l.hyphenated;
        return n;
    };
    // A limit of 0 means no limit. With limit 1 the second line has to end at the space after
    // "efgh"; from there whole words fall on lines of their own, so the total stays 1 and not just
    // the run.
    for (auto [limit, expected] : {std::pair{0u, 3u}, std::pair{1u, 1u}, std::pair{2u, 2u}, std::pair{3u, 3u}}) {
        BreakParams p = justified();
        p.hyphLimit = limit;
        EXPECT_EQ(hyphenated(p), expected) << limit;
    }
    // Ragged: a hyphen is refused when breaking at the space before the word leaves less than
    // the zone (here 25.8 points and less).
    for (auto [zone, expected] : {std::pair{0.0, 3u}, std::pair{20.0, 3u}, std::pair{36.0, 0u}}) {
        BreakParams p = ragged();
        p.hyphZone = zone;
        EXPECT_EQ(hyphenated(p), expected) << zone;
    }
}

// The least total demerits of a justified paragraph of words over every set of breaks that the
// first pass of total fit accepts (no line overfull or looser than ratio 2.5), scored as it
// scores them; infinity when there is none. `breaks_after`, when given, scores that one set.
struct Oracle {
    std::vector<double> words;
    double width = 0;
    double space = 0;
    BreakParams p;

    // Ratio of the line of words first..last; nothing when overfull.
    std::optional<double> ratio(std::size_t first, std::size_t last) const {
        double natural = 0;
        for (std::size_t w = first; w <= last; ++w) natural += words[w];
        const double gaps = static_cast<double>(last - first);
        natural += gaps * space;
        const bool final = last + 1 == words.size();
        const double stretch = gaps * space * (p.wordSpaceMax - p.wordSpaceDesired) + (final ? 10000 : 0);
        const double shrink = gaps * space * (p.wordSpaceDesired - p.wordSpaceMin);
        const double s = width - natural;
        if (s < -1e-9) {
            if (-s > shrink + 1e-6) return std::nullopt;
            return s / shrink;
        }
        if (s > 1e-9) return stretch > 1e-9 ? s / stretch : 10000;
        return 0.0;
    }

    // A perfect line costs 10² = 100, a line at ratio 1 or -1 costs 110² = 12100. Lines fall into
    // four fitness classes, and 3000 is added when neighbours are more than one class apart, as
    // when ratio 0.8 (class 2) follows -0.6 (class 0). `prev_fitness` is both read and updated, so
    // lines must be scored in order.
    static double demerits(double r, int& prev_fitness) {
        const double base = 10 + 100 * std::abs(r * r * r);
        double d = base * base;
        const int fitness = r < -0.5 ? 0 : r <= 0.5 ? 1 : r <= 1 ? 2 : 3;
        if (std::abs(fitness - prev_fitness) > 1) d += 3000;
        prev_fitness = fitness;
        return d;
    }

    // Tries each possible end for the line that starts at word `first` and recurses on the rest.
    // The fitness class has to be passed along because the cost of the next line depends on it.
    double best(std::size_t first = 0, int prev_fitness = 1) const {
        double least = std::numeric_limits<double>::infinity();
        for (std::size_t last = first; last < words.size(); ++last) {
            const auto r = ratio(first, last);
            if (!r) break;  // longer lines are overfull too
            const bool final = last + 1 == words.size();
            // A line that is too loose is skipped rather than ending the loop, since adding
            // another word makes it tighter.
            if (!final && *r > 2.5) continue;
            // A fresh copy for each trial, because `demerits` overwrites it and the next trial
            // must start from the class of the line before.
            int fitness = prev_fitness;
            const double d = demerits(*r, fitness);
            least = std::min(least, final ? d : d + best(last + 1, fitness));
        }
        return least;
    }

    double score(const std::vector<std::size_t>& breaks_after) const {
        double total = 0;
        int fitness = 1;
        std::size_t first = 0;
        // Runs one step past the list of breaks: the last step scores the final line, which ends
        // at the last word and has no entry of its own.
        for (std::size_t k = 0; k <= breaks_after.size(); ++k) {
            const std::size_t last = k == breaks_after.size() ? words.size() - 1 : breaks_after[k];
            const auto r = ratio(first, last);
            if (!r) return std::numeric_limits<double>::infinity();
            total += demerits(*r, fitness);
            first = last + 1;
        }
        return total;
    }
};

TEST(KnuthPlass, FirstPassFindsTheLeastDemeritsOfEveryBreakSet) {
    // A fixed seed gives the same paragraphs on every run, so a failing text and width can be
    // reproduced.
    std::mt19937 rng(20261217);
    const double letter = 5, space = 2.5;
    int checked = 0;
    for (int round = 0; round < 800; ++round) {
        const std::size_t word_count = 3 + rng() % 15;  // at most 16 break opportunities
        Oracle o{.words = {}, .width = 40 + static_cast<double>(rng() % 120), .space = space, .p = justified()};
        std::string text;
        for (std::size_t w = 0; w < word_count; ++w) {
            const std::size_t len = 1 + rng() % 8;
            if (w) text += ' ';
            text += std::string(len, 'x');
            o.words.push_back(static_cast<double>(len) * letter);
        }
        const double best = o.best();
        if (std::isinf(best)) continue;  // the first pass finds nothing either
        const auto gs = glyphs_of(text, {.letter = letter, .space = space});
        const auto lines = knuth_plass(gs, std::vector<std::uint8_t>(gs.size(), 0), o.p, fixed(o.width));
        std::vector<std::size_t> after;
        std::size_t word = 0;
        // Turns glyph ranges back into word numbers, leaving out the last line because no break
        // follows it. Spaces inside a line move `word` on, and the `word++` accounts for the space
        // dropped at the break: a first line "xx xx" has one inner space, so 1 is recorded and the
        // next line starts at word 2. Indexing `text` by glyph works because the text is ASCII
        // with one glyph per character.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            for (std::size_t g = lines[i].start; g < lines[i].end; ++g) word += text[g] == ' ';
            after.push_back(word++);
        }
        // Compares total demerits rather than the breaks themselves, since two different sets may
        // cost the same.
        EXPECT_NEAR(o.score(after), best, 1e-9 * best) << text << " @" << o.width;
        ++checked;
    }
    // Guards against a test that passes because nearly all rounds were skipped.
    EXPECT_GT(checked, 200);
}

TEST(KnuthPlass, Lines) {
    const double hw = testing::hyphen_width();
    // The default penalty of 275 is lowered to 50 so that the zone, not the price of a hyphen,
    // decides the zone cases.
    BreakParams cheap_hyphens = ragged();
    cheap_hyphens.hyphenPenalty = 50;
    BreakParams zone = cheap_hyphens;
    zone.hyphZone = 36;
    BreakParams no_zone = cheap_hyphens;
    no_zone.hyphZone = 0;
    const std::string fourteen = std::string(14, 'a') + " " + std::string(16, 'b');
    const std::string twelve = std::string(12, 'a') + " " + std::string(16, 'b');
    std::vector<std::size_t> every_b;
    // The flags start after the second "b" and stop before the last one, so no hyphen can leave a
    // single letter on either side.
    for (std::size_t i = 16; i < 30; ++i) every_b.push_back(i);
    std::vector<std::size_t> every_b12;
    for (std::size_t i = 14; i < 28; ++i) every_b12.push_back(i);
    struct Case {
        const char* what;
        std::string text;
        double width;
        BreakParams params;
        std::vector<std::size_t> flags;
        std::vector<LineBreak> expected;
    };
    // Unlike `greedy`, total fit keeps "abcdefghij" whole at 22 points and lets it overflow. A
    // hyphen already in the text does not mark the line as hyphenated, but a soft hyphen does, as
    // it has to be drawn. For the zone, fourteen letters take 70 of 100 points and leave 30, less
    // than 36, so the hyphen is refused; twelve leave 40 and it is allowed.
    const Case cases[] = {
        {"empty", "", 50, ragged(), {}, {{0, 0, 0, false, true}}},
        {"fits on one line, trailing space dropped", "aa bb ", 100, ragged(), {}, {{0, 5, 6, false, true}}},
        {"word wider than the measure", "abcdefghij", 22, justified(), {}, {{0, 10, 10, false, false}}},
        {"explicit hyphen is not hyphenated", "aaaa-bbbb", 30, ragged(), {}, {{0, 5, 5, false, false}, {5, 9, 9, false, true}}},
        {"soft hyphen is", "aaaa\u00ADbbbb", 30, ragged(), {}, {{0, 5, 5, true, false}, {5, 9, 9, false, true}}},
        {"hyphenation point is", "aaaabbbb", 20 + hw, ragged(), {3}, {{0, 4, 4, true, false}, {4, 8, 8, false, true}}},
        {"final forced break keeps its empty line", "aa bb\u2028", 100, ragged(), {}, {{0, 6, 6, false, true}, {6, 6, 6, false, true}}},
        {"hyphenation zone refuses a short hyphenated line", fourteen, 100, zone, every_b,
         {{0, 14, 15, false, false}, {15, 31, 31, false, true}}},
        {"without the zone it hyphenates", fourteen, 100, no_zone, every_b, {}},
        {"a wide enough space allows the hyphen", twelve, 100, zone, every_b12, {}},
    };
    for (const Case& c : cases) {
        auto gs = glyphs_of(c.text);
        std::vector<std::uint8_t> flags(gs.size(), 0);
        for (auto f : c.flags) flags[f] = 1;
        const auto lines = knuth_plass(gs, flags, c.params, fixed(c.width));
        // An empty list stands for "the first line is hyphenated", without fixing where in the
        // word the hyphen falls.
        if (c.expected.empty()) {
            ASSERT_FALSE(lines.empty()) << c.what;
            EXPECT_TRUE(lines[0].hyphenated) << c.what;
        } else {
            EXPECT_EQ(lines, c.expected) << c.what;
        }
    }
}

TEST(KnuthPlass, HyphenLimit) {
    // Ten-letter words; after the first, every line that fits exactly holds the back half of a
    // word, a whole word and the front half of the next with its hyphen.
    std::string text;
    for (int w = 0; w < 17; ++w) text += (w ? " " : "") + std::string(10, 'a');
    auto gs = glyphs_of(text);
    std::vector<std::uint8_t> flags(gs.size(), 0);
    for (std::size_t i = 0; i + 1 < gs.size(); ++i) flags[i] = gs[i].ch != U' ' && gs[i + 1].ch != U' ';
    const double hw = testing::hyphen_width();
    // The first line fits a word, a space and half a word, 50 + 2.5 + 25. Later ones fit two
    // halves, a whole word and two spaces, 25 + 2.5 + 50 + 2.5 + 25 = 105. Without a limit, exact
    // lines can thus end in a hyphen eight times in a row before the last 1.5 words.
    const WidthFn width = [&](std::size_t line) { return (line == 0 ? 77.5 : 105) + hw; };
    // Measures the longest run of hyphenated lines in a row, since a limit still permits more
    // hyphens after a line without one.
    auto longest_run = [&](std::uint32_t limit) {
        BreakParams p = justified();
        p.hyphLimit = limit;
        std::size_t run = 0, longest = 0;
        for (const auto& l : knuth_plass(gs, flags, p, width)) {
            run = l.hyphenated ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    EXPECT_GE(longest_run(0), 6u);
    EXPECT_EQ(longest_run(2), 2u);
    EXPECT_EQ(longest_run(1), 1u);
}

TEST(KnuthPlass, LetterSpacingAndGlyphScalingShrinkALine) {
    // 42.5 points of glyphs, of which the word space gives 0.5: 41 points hold them only when the
    // letters give room too (eight letters, a quarter point each by spacing, half by scaling).
    const auto gs = glyphs_of("aaaa bbbb");
    const std::vector<std::uint8_t> flags(gs.size(), 0);
    BreakParams letters = justified();
    letters.letterSpaceMin = -0.1;
    BreakParams scaled = justified();
    scaled.glyphScaleMin = 0.9;
    auto jidori = gs;
    for (auto& g : jidori) g.look = g.look.with([](auto& l) { l.jidori = true; });
    struct Case {
        const char* what;
        // Held by reference, so `gs` and `jidori` have to outlive the table.
        const std::vector<shape::Glyph>& glyphs;
        BreakParams params;
        std::size_t lines;
    };
    // The line must lose 1.5 points to fit 41. The space gives 0.5, so the letters must give the
    // other 1: eight of them offer 2 by spacing or 4 by scaling. Jidori letters offer nothing to
    // scaling, and the text takes two lines again.
    const Case cases[] = {
        {"word spacing alone", gs, justified(), 2},
        {"letter spacing", gs, letters, 1},
        {"glyph scaling", gs, scaled, 1},
        {"letters set by jidori keep their size", jidori, scaled, 2},
    };
    for (const Case& c : cases) {
        const auto lines = knuth_plass(c.glyphs, flags, c.params, fixed(41));
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        if (c.lines == 1 && lines.size() == 1) {
            EXPECT_EQ(lines[0], (LineBreak{0, 9, 9, false, true})) << c.what;
        }
    }
}

// Both lines are exactly 20 points wide whether the zero-width glyph ends the first or starts the
// second. Preferring the later of two equal candidates would give a first line of {0, 5, 5}.
TEST(KnuthPlass, EqualDemeritsKeepTheEarlierNode) {
    // A zero-width glyph between two equally good breaks: breaking before or after it costs the same.
    auto gs = glyphs_of("aaaaXbbbb");
    gs[4].advance = 0;
    for (auto& g : gs) g.break_class = shape::BREAK_ALLOWED;
    const auto lines = knuth_plass(gs, std::vector<std::uint8_t>(gs.size(), 0), ragged(), fixed(20));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (LineBreak{0, 4, 4, false, false}));
}

TEST(Balanced, KeepsTheLineCountAtTheNarrowestMeasure) {
    auto para = [](std::size_t glyph_count) {
        std::string text;
        while (text.size() < glyph_count) text += text.empty() ? "abcd" : " abcd";
        // The loop may overshoot by part of a word, so this trims to the exact count that the
        // limit test below needs.
        text.resize(glyph_count, 'x');
        return glyphs_of(text);
    };
    auto longest = [](const std::vector<shape::Glyph>& gs, const std::vector<LineBreak>& lines) {
        double most = 0;
        for (const auto& l : lines) {
            double a = 0;
            for (std::size_t g = l.start; g < l.end; ++g) a += gs[g].advance;
            most = std::max(most, a);
        }
        return most;
    };
    const WidthFn w = fixed(100);
    // Nine words of 20 points: 4, 4 and 1 word at the full measure, 3 lines of 3 balanced.
    const auto short_para = para(44);
    const auto plain = knuth_plass(short_para, {}, ragged(), w);
    const auto even = balanced(short_para, {}, ragged(), w);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(even.size(), 3u);
    // Four words and three spaces make 80 + 7.5 = 87.5, three words and two spaces 60 + 5 = 65.
    // These sums are exact in binary, so plain equality is enough.
    EXPECT_EQ(longest(short_para, plain), 87.5);
    EXPECT_EQ(longest(short_para, even), 65);

    // Balancing asks for the measure again for every trial.
    for (auto [count, balances] : {std::pair{std::size_t{3000}, true}, std::pair{std::size_t{3001}, false}}) {
        const auto gs = para(count);
        std::size_t asked = 0;
        balanced(gs, {}, ragged(), [&](std::size_t line) {
            asked += line == 0;
            return 100.0;
        });
        EXPECT_EQ(asked > 1, balances) << count;
    }

    // One line, a forced break before the last line, or no narrower measure with as many lines:
    // the first result stands.
    for (std::string text : {"abcd abcd", "abcd\u2028abcd abcd abcd abcd", "aaaa bbbb"}) {
        const auto gs = glyphs_of(text);
        const WidthFn narrow = fixed(text == "aaaa bbbb" ? 20 : 100);
        EXPECT_EQ(balanced(gs, {}, ragged(), narrow), knuth_plass(gs, {}, ragged(), narrow)) << text;
    }
}

TEST(Balanced, TrialWhoseHyphenOverflowsIsRejected) {
    // The breaker's hyphen is drawn from the face; the balancing check adds 0.33 of the size.
    auto gs = glyphs_of("abcdefgh abcdefgh abcdefgh");
    for (auto& g : gs) g.scale_x *= 0.1;  // a hyphen a tenth as wide for the breaker
    std::vector<std::uint8_t> flags(gs.size(), 0);
    for (std::size_t i = 0; i + 1 < gs.size(); ++i) flags[i] = gs[i].ch != U' ' && gs[i + 1].ch != U' ';
    const WidthFn w = fixed(90);
    BreakParams cheap = ragged();
    cheap.hyphenPenalty = 0;
    // Changes the size on a copy and leaves advances and `scale_x` as set above. The balancing
    // check then adds 0.33 points for a hyphen at size 1 and 3.3 at size 10, so a narrower trial
    // can pass at one size and be turned down at the other.
    auto with_size = [&](double size) {
        auto copy = gs;
        for (auto& g : copy) g.look = g.look.with([&](auto& l) { l.size = size; });
        return balanced(copy, flags, cheap, w);
    };
    const auto no_room = with_size(1);
    const auto room = with_size(10);
    // The line count has to match in both results, because balancing may move breaks but not add
    // lines; the breaks themselves must differ, which shows that the hyphen allowance took part in
    // the decision.
    EXPECT_EQ(no_room.size(), room.size());
    EXPECT_NE(no_room, room);
}

}  // namespace
}  // namespace breaker_test
}  // namespace brivane::compose::breaker
