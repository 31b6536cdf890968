/*
 * Sets single lines with finish_line and checks where each glyph lands: tabs and leaders, hanging
 * punctuation, justification, alignment, bidirectional order, kashidas and ruby. Most tests build
 * glyphs with glyphs(), which gives fixed advances so positions can be worked out by hand, adjust
 * the ParaProps in a Para, and pass a LineSpan to Para::finish. Glyphs that finish_line adds
 * itself have a byte length of 0, which is how the tests tell them from story text. Bidirectional
 * tests must fill the levels and base level of the Para first; analyse() gets them from ICU.
 */
#include "compose/finish.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/bidi.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "faces.h"
#include "json/utf8.h"

namespace finish_test {

using namespace brivane;
using namespace brivane::compose;
using shape::Glyph;
using shape::PlacedGlyph;

namespace {

// A glyph of the serif at 10 pt standing for `ch` at byte `pos`, with the advance given; its
// place in the bidirectional text is its byte offset.
Glyph glyph(char32_t ch, double advance, std::size_t pos) {
    // The serif supplies real glyph ids and units per em, but the advance is the caller's, so
    // expected positions do not depend on the font's own widths.
    const auto& face = compose_test::serif();
    Glyph g{.face = fonts::FaceRef::of(face)};
    g.ch = g.text_ch = ch;
    g.advance = advance;
    g.byte_pos = pos;
    std::string bytes;
    json::utf8::append(bytes, ch);
    g.byte_len = bytes.size();
    g.bidi_start = pos;
    g.bidi_end = pos + bytes.size();
    // Scale from font units to points at size 10; the vertical scale below is set to the same
    // value.
    g.scale_x = 10.0 / face->units_per_em;
    g.look = g.look.with([&](auto& l) { l.scale_y = g.scale_x; });
    g.look = g.look.with([&](auto& l) { l.size = 10; });
    // Matches the advance that glyphs() gives a word space, so an unstretched space has a ratio of
    // exactly 1.
    g.look = g.look.with([&](auto& l) { l.space_width = 2.5; });
    g.look = g.look.with([&](auto& l) { l.ascent = 7.5; });
    g.look = g.look.with([&](auto& l) { l.descent = 2.5; });
    g.look = g.look.with([&](auto& l) { l.leading = 12; });
    g.glyph_id = face->glyph_for(ch);
    return g;
}

// The glyphs of `text`: word spaces 2.5 points wide, tabs and marks 0, everything else 10.
std::vector<Glyph> glyphs(std::u32string_view text) {
    std::vector<Glyph> out;
    std::size_t pos = 0;
    for (char32_t c : text) {
        // Tabs start with no width because finish_line works it out from the stops. The
        // private-use range covers the special marks, such as the right-indent tab U+E006.
        double advance = c == U' ' ? 2.5 : c == U'\t' || (c >= 0xE000 && c <= 0xE010) ? 0 : 10;
        out.push_back(glyph(c, advance, pos));
        pos += out.back().byte_len;
    }
    return out;
}

// Default paragraph settings plus bidi levels, one per byte of text. Left empty with base 0, the
// levels give plain left-to-right setting, which is what most tests use.
struct Para {
    doc::ParaProps props = doc::ParaProps::defaults();
    std::vector<std::uint8_t> levels;
    std::uint8_t base = 0;

    FinishedLine finish(std::span<const Glyph> g, LineSpan span) const {
        doc::CharProps chars;
        chars.size = 10;
        // The break parameters are derived from props at each call, so a test may change props
        // freely up to the moment it calls finish().
        const breaker::BreakParams bp = breaker::BreakParams::of(props, chars);
        return finish_line(FinishPara{.para = props, .params = bp, .levels = levels, .base_level = base}, g, span);
    }
};

LineSpan span(double left = 0, double right = 100) { return LineSpan{.left = left, .right = right}; }

// The x of the first placed glyph of byte `pos` that stands for story text.
double x_at(const FinishedLine& line, std::size_t pos) {
    for (const PlacedGlyph& g : line.glyphs)
        if (g.offset == pos && g.byte_len > 0) return g.x;
    ADD_FAILURE() << "no glyph at byte " << pos;
    // NaN compares false with everything, so the caller's EXPECT_NEAR fails as well instead of
    // passing on a made-up position.
    return NAN;
}

// The alignment character comes before the leader here, the reverse of the field order in the
// TabStop below; swapping two string arguments would still compile.
doc::TabStop stop(double position, doc::TabAlign align, std::string align_on = "", std::string leader = "") {
    return doc::TabStop{.position = position, .align = align, .leader = std::move(leader), .alignOn = std::move(align_on)};
}

}  // namespace

TEST(FinishLine, Tabs) {
    using A = doc::TabAlign;
    struct Case {
        const char* what;
        std::u32string text;
        std::vector<doc::TabStop> tabs;
        LineSpan span;
        double indent;           // left indent
        std::size_t at;          // byte whose x is checked
        double x;
    };
    // Without a usable stop, tabs move to the next multiple of 36 strictly beyond them, hence 40
    // and 36 both go to 72. A right stop at 200 puts a 50-point segment at 150; after 180 points
    // of text that place is already passed, so the segment simply follows at 180. In the column
    // case the tab stands at 20 + 10 + 40 = 70, which is 50 from the column's edge, and goes to 72
    // + 20 = 92.
    const Case cases[] = {
        {"no stops: a tab at 40 moves on to 72", U"aaaa\tb", {}, span(), 0, 5, 72},
        {"a tab at exactly 36 moves on to 72", U"aaa\tb", {}, span(0, 100), 6, 4, 72},
        {"a left stop", U"a\tb", {stop(50, A::Left)}, span(), 0, 2, 50},
        {"a stop at the tab itself is passed over", U"aaaaa\tb", {stop(50, A::Left)}, span(0, 200), 0, 6, 72},
        {"a right stop ends the segment there", U"a\tbbbbb", {stop(200, A::Right)}, span(0, 300), 0, 2, 150},
        {"a right stop the segment does not fit", U"aaaaaaaaaaaaaaaaaa\tbbbbb", {stop(200, A::Right)},
         span(0, 300), 0, 19, 180},
        {"a centre stop", U"a\tbbbb", {stop(100, A::Center)}, span(0, 300), 0, 2, 80},
        {"a decimal stop on the comma", U"a\t12,50", {stop(100, A::Char, ",")}, span(0, 300), 0, 4, 100},
        {"a decimal stop without its character on the period", U"a\t12.50", {stop(100, A::Char)}, span(0, 300), 0,
         4, 100},
        {"a decimal stop whose character is absent aligns the whole segment", U"a\t1250",
         {stop(100, A::Char, ",")}, span(0, 300), 0, 2, 60},
        {"stops count from the column's left edge", U"aaaa\tb", {}, LineSpan{.left = 20, .right = 200, .column_left = 20},
         10, 5, 92},
        {"a right-indent tab sets the rest flush with the line's end", U"a\uE006bb", {}, span(0, 100), 0, 4, 80},
    };
    for (const Case& c : cases) {
        Para p;
        p.props.tabs = c.tabs;
        p.props.leftIndent = c.indent;
        auto line = p.finish(glyphs(c.text), c.span);
        EXPECT_NEAR(x_at(line, c.at), c.x, 1e-9) << c.what;
    }
}

// Leader copies stand on a grid of their own width counted from the column's left edge, not from
// the tab, so the dots of successive lines fall under each other.
TEST(FinishLine, TabLeaders) {
    struct Case {
        const char* what;
        double column_left;
        double tab_x;
        double tab_to;
        std::vector<double> starts;  // of the leader's repetitions; empty: none
    };
    auto every = [](double from, double to) {
        std::vector<double> out;
        // A copy counts only if it fits whole; the 0.01 absorbs rounding. From 10 to 100 that
        // makes 36 copies, the last starting at 97.5.
        for (double x = from; x + 2.5 <= to + 0.01; x += 2.5) out.push_back(x);
        return out;
    };
    // With the column at 1 the grid runs 1, 3.5, 6, 8.5, 11, so the first copy at or after the tab
    // at 10 starts at 11. A gap from 10 to 12 is narrower than one period and stays empty.
    const Case cases[] = {
        {"from a multiple of the leader's width", 0, 10, 100, every(10, 100)},
        {"lined up on the column's left edge", 1, 10, 100, every(11, 100)},
        {"a tab narrower than the leader gets none", 0, 10, 12, {}},
    };
    for (const Case& c : cases) {
        Para p;
        // Stops are measured from the column's edge, so the edge is taken off to make the tab end
        // at tab_to on the page.
        p.props.tabs = {stop(c.tab_to - c.column_left, doc::TabAlign::Left, "", ".")};
        auto g = glyphs(U"a\tb");
        // Stretches the "a" so that the tab begins exactly at tab_x.
        g[0].advance = c.tab_x - c.column_left;
        // The period at 2.5 points.
        const auto& face = *g[1].face;
        // Leaders are set at the tab glyph's own scale, so scaling the tab is what makes each
        // period 2.5 points wide.
        g[1].scale_x = 2.5 / face.advance(face.glyph_for(U'.'));
        auto line = p.finish(g, LineSpan{.left = c.column_left, .right = 300, .column_left = c.column_left});
        std::vector<double> starts;
        for (const PlacedGlyph& l : line.glyphs)
            if (l.byte_len == 0) {
                // A zero advance keeps the copies from pushing the following text along; the tab
                // itself already accounts for the gap.
                EXPECT_EQ(l.advance, 0) << c.what;
                EXPECT_TRUE(l.drawn) << c.what;
                EXPECT_EQ(l.offset, 1u) << c.what;
                starts.push_back(l.x);
            }
        ASSERT_EQ(starts.size(), c.starts.size()) << c.what;
        for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], 1e-9) << c.what;
        // Visual order: the leader lies between the tab and the text after it.
        for (std::size_t i = 1; i < line.glyphs.size(); ++i) EXPECT_LE(line.glyphs[i - 1].x, line.glyphs[i].x) << c.what;
    }
}

TEST(FinishLine, LeadersAreBounded) {
    Para p;
    p.props.tabs = {stop(1e6, doc::TabAlign::Left, "", ".")};
    auto g = glyphs(U"\tb");
    const auto& face = *g[0].face;
    // At 0.02 points a period, a gap of a million points would take 50 million copies.
    g[0].scale_x = 0.02 / face.advance(face.glyph_for(U'.'));
    auto line = p.finish(g, span(0, 2e6));
    // The 2 are the tab and the "b"; everything else is leader, cut off at the limit.
    EXPECT_EQ(line.glyphs.size(), 2 + MAX_LEADERS);
}

TEST(FinishLine, HangingPunctuation) {
    struct Case {
        const char* what;
        std::u32string text;
        doc::Align align;
        bool optical;
        double first_x;
        double end_x;
    };
    // The quoted text is 40 points wide. Flush right, a fully hanging closing quote ends at 110
    // and the line starts at 70; a hyphen hanging 7.5 gives 107.5 and 67.5. In the tab case the
    // stop at 70 holds "b" and the quote, so the line ends at 90 and its first glyph stays at 0.
    const Case cases[] = {
        {"quotes hang fully on the left", U"\u201Cab\u201D", doc::Align::Left, true, -10, 30},
        {"and on the right", U"\u201Cab\u201D", doc::Align::Right, true, 70, 110},
        {"a period hangs right only", U".ab.", doc::Align::Right, true, 70, 110},
        {"a hyphen by three quarters", U"-ab-", doc::Align::Right, true, 67.5, 107.5},
        {"an A by a twentieth", U"AbA", doc::Align::Right, true, 70.5, 100.5},
        {"without optical margins nothing hangs", U"\u201Cab\u201D", doc::Align::Right, false, 60, 100},
        {"a line with a tab never hangs", U"\u201Ca\tb\u201D", doc::Align::Left, true, 0, 90},
    };
    for (const Case& c : cases) {
        Para p;
        p.props.align = c.align;
        p.props.opticalMargin = c.optical;
        p.props.tabs = {stop(70, doc::TabAlign::Left)};
        auto line = p.finish(glyphs(c.text), span());
        EXPECT_NEAR(line.glyphs.front().x, c.first_x, 1e-9) << c.what;
        EXPECT_NEAR(line.end_x, c.end_x, 1e-9) << c.what;
    }
}

TEST(FinishLine, KinsokuHang) {
    struct Case {
        const char* what;
        doc::KinsokuHang mode;
        std::size_t count;  // glyphs of 10 points in a line of 100
        double hang;        // the breaker's hang of the last glyph
        double end_x;       // set flush right
    };
    // Nine glyphs fill 90 of 100 points, so only the forced mode pushes the last one out, by its
    // full 10. Eleven fill 110: regular mode allows the smaller of the hang, 15, and the excess,
    // 10.
    const Case cases[] = {
        {"off: nothing hangs", doc::KinsokuHang::None, 9, 10, 100},
        {"forced: the whole breaker hang", doc::KinsokuHang::Force, 9, 10, 110},
        {"regular: nothing when the line is not over", doc::KinsokuHang::Regular, 9, 10, 100},
        {"regular: no more than the line is over", doc::KinsokuHang::Regular, 11, 15, 110},
    };
    for (const Case& c : cases) {
        Para p;
        p.props.align = doc::Align::Right;
        p.props.kinsokuHang = c.mode;
        auto g = glyphs(std::u32string(c.count - 1, U'\u3042') + U"\u3002");
        // The hang comes with the glyph, as line breaking would have left it; finish_line only
        // decides how much of it to use.
        g.back().hang = c.hang;
        auto line = p.finish(g, span());
        EXPECT_NEAR(line.end_x, c.end_x, 1e-9) << c.what;
    }
}

TEST(FinishLine, Justification) {
    using doc::Align;
    struct Case {
        const char* what;
        std::u32string text;
        Align align;
        bool last;
        double right;
        double letter_max;  // fraction of the space width
        double scale_max;
        std::vector<double> xs;  // of every glyph
        double end_x;
        double space_ratio;
        std::uint8_t spacing;
    };
    // "aa aa aa": 60 points of letters and two spaces of 2.5 (natural width 65). Word spaces
    // stretch by at most 0.33 of 2.5 each; what is left over goes to the spaces as well.
    const Case cases[] = {
        {"word spaces take everything without letter spacing", U"aa aa aa", Align::LeftJustified, false, 70, 0, 1,
         {0, 10, 20, 25, 35, 45, 50, 60}, 70, 2.0, 3},
        {"within the word-space range", U"aa aa aa", Align::LeftJustified, false, 66, 0, 1,
         {0, 10, 20, 23, 33, 43, 46, 56}, 66, 1.2, 0},
        {"letter spacing after the spaces", U"aa aa aa", Align::LeftJustified, false, 70, 0.5, 1,
         {0, 10.67, 21.34, 24.665, 35.335, 46.005, 49.33, 60}, 70, 1.33, 0},
        {"glyph scaling after letter spacing", U"aa aa aa", Align::LeftJustified, false, 70, 0, 1.05,
         {0, 10.5, 21, 24.5, 35, 45.5, 49, 59.5}, 70, 1.4, 1},
        {"the last line stays ragged", U"aa aa aa", Align::LeftJustified, true, 70, 0, 1,
         {0, 10, 20, 22.5, 32.5, 42.5, 45, 55}, 65, 1.0, 0},
        {"fully justified: the last line too", U"aa aa aa", Align::FullyJustified, true, 70, 0, 1,
         {0, 10, 20, 25, 35, 45, 50, 60}, 70, 2.0, 3},
        {"an overfull last line shrinks its spaces", U"aa aa aa", Align::LeftJustified, true, 64, 0, 1,
         {0, 10, 20, 22, 32, 42, 44, 54}, 64, 0.8, 0},
        {"an overfull line shrinks its spaces to their minimum and overhangs", U"aa aa aa", Align::LeftJustified,
         false, 30, 0, 1, {0, 10, 20, 22, 32, 42, 44, 54}, 64, 0.8, 0},
        {"an overfull centred line gets no negative offset", U"aa aa aa", Align::Center, false, 50, 0, 1,
         {0, 10, 20, 22.5, 32.5, 42.5, 45, 55}, 65, 1.0, 0},
        {"a centre-justified last line is centred", U"aa aa aa", Align::CenterJustified, true, 75, 0, 1,
         {5, 15, 25, 27.5, 37.5, 47.5, 50, 60}, 70, 1.0, 0},
        {"right justified last line", U"aa aa aa", Align::RightJustified, true, 75, 0, 1,
         {10, 20, 30, 32.5, 42.5, 52.5, 55, 65}, 75, 1.0, 0},
    };
    for (const Case& c : cases) {
        Para p;
        p.props.align = c.align;
        p.props.letterSpaceMax = c.letter_max;
        p.props.glyphScaleMax = c.scale_max;
        LineSpan s = span(0, c.right);
        s.last = c.last;
        auto line = p.finish(glyphs(c.text), s);
        ASSERT_EQ(line.glyphs.size(), c.xs.size()) << c.what;
        for (std::size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(line.glyphs[i].x, c.xs[i], 1e-9) << c.what << " " << i;
        EXPECT_NEAR(line.end_x, c.end_x, 1e-9) << c.what;
        EXPECT_NEAR(line.space_ratio, c.space_ratio, 1e-9) << c.what;
        EXPECT_EQ(line.spacing, c.spacing) << c.what;
    }
}

TEST(FinishLine, SingleWordLines) {
    using doc::Align;
    struct Case {
        const char* what;
        Align align;
        Align single;
        bool last;
        double right;
        std::vector<double> xs;
    };
    // The four glyphs take 40 of 100 points. Spread out, the remaining 60 go into the three gaps,
    // 20 each, so starts are 30 apart. On a width of 20 no setting may produce a negative start.
    const Case cases[] = {
        {"spread glyph by glyph", Align::LeftJustified, Align::FullyJustified, false, 100, {0, 30, 60, 90}},
        {"flush right", Align::LeftJustified, Align::Right, false, 100, {60, 70, 80, 90}},
        {"centred", Align::LeftJustified, Align::Center, false, 100, {30, 40, 50, 60}},
        {"flush left", Align::LeftJustified, Align::Left, false, 100, {0, 10, 20, 30}},
        {"a last line is never spread", Align::FullyJustified, Align::FullyJustified, true, 100, {0, 10, 20, 30}},
        {"an overfull word is set as it is", Align::LeftJustified, Align::FullyJustified, false, 20, {0, 10, 20, 30}},
        {"an overfull word is not pushed left", Align::LeftJustified, Align::Right, false, 20, {0, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        Para p;
        p.props.align = c.align;
        p.props.singleWordJustify = c.single;
        LineSpan s = span(0, c.right);
        s.last = c.last;
        auto line = p.finish(glyphs(U"aaaa"), s);
        ASSERT_EQ(line.glyphs.size(), c.xs.size()) << c.what;
        for (std::size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(line.glyphs[i].x, c.xs[i], 1e-9) << c.what;
    }
}

TEST(FinishLine, AlignmentAndIndents) {
    using doc::Align;
    struct Case {
        const char* what;
        Align align;
        bool left_page;
        bool first;
        double x;  // of the first glyph of "aa" in [10, 110] with indents 5 and 15, first line 20
    };
    // The indents leave 15 to 95, and "aa" is 20 wide: flush right starts at 75, centred at 15 +
    // 30 = 45. The spine is at the right of a left page, so setting towards it means flush right
    // there and flush left on a right page.
    const Case cases[] = {
        {"left", Align::Left, false, false, 15},
        {"first line indent", Align::Left, false, true, 35},
        {"right", Align::Right, false, false, 75},
        {"centre", Align::Center, false, false, 45},
        {"towards the spine on a left page", Align::TowardsSpine, true, false, 75},
        {"towards the spine on a right page", Align::TowardsSpine, false, false, 15},
        {"away from the spine on a left page", Align::AwayFromSpine, true, false, 15},
        {"away from the spine on a right page", Align::AwayFromSpine, false, false, 75},
    };
    for (const Case& c : cases) {
        Para p;
        p.props.align = c.align;
        p.props.leftIndent = 5;
        p.props.rightIndent = 15;
        p.props.firstLineIndent = 20;
        LineSpan s = span(10, 110);
        s.left_page = c.left_page;
        s.first = c.first;
        auto line = p.finish(glyphs(U"aa"), s);
        EXPECT_NEAR(line.glyphs.front().x, c.x, 1e-9) << c.what;
        // Ragged and centred setting must leave the advances alone, so the line ends exactly 20
        // points after its start.
        EXPECT_NEAR(line.end_x, c.x + 20, 1e-9) << c.what;
    }
}

TEST(FinishLine, HyphenAndDrawnFlags) {
    Para p;
    LineSpan s = span();
    s.hyphenated = true;
    auto line = p.finish(glyphs(U"a\tb\u00AD"), s);
    ASSERT_EQ(line.glyphs.size(), 5u);
    const PlacedGlyph& hyphen = line.glyphs.back();
    EXPECT_EQ(hyphen.byte_len, 0u);
    // The soft hyphen takes bytes 3 and 4, so the added hyphen sits just past it, at the end of
    // the line's text.
    EXPECT_EQ(hyphen.offset, 5u);
    EXPECT_GT(hyphen.advance, 0);
    EXPECT_TRUE(hyphen.drawn);
    std::vector<bool> drawn;
    for (const PlacedGlyph& g : line.glyphs) drawn.push_back(g.drawn);
    // In order: a, tab, b, soft hyphen, added hyphen. The tab and the soft hyphen keep their place
    // in the line but leave no mark; without the added glyph no hyphen would show.
    EXPECT_EQ(drawn, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_NEAR(line.end_x, line.glyphs.back().x + hyphen.advance, 1e-9);
}

TEST(SpacingLevel, Levels) {
    struct Case {
        double ratio;
        std::uint8_t level;
    };
    // The level grows with the factor by which a ratio leaves the range 0.8 to 1.33, in either
    // direction: 1.4 / 1.33 is about 1.05 and gives 1, a factor of 1.1 or 1.2 gives 2, and 1.25 or
    // more gives 3. A millionth's rounding at the limits does not count as leaving, and a ratio of
    // 0 lands in the top level.
    const Case cases[] = {{1.0, 0}, {0.8 - 1e-7, 0}, {1.33 + 1e-7, 0}, {1.4, 1}, {1.33 * 1.1, 2}, {1.33 * 1.25, 3},
                          {0.75, 1}, {0.8 / 1.2, 2}, {0.6, 3}, {0, 3}};
    for (const Case& c : cases) EXPECT_EQ(spacing_level(c.ratio, 0.8, 1.33), c.level) << c.ratio;
}

namespace {

// The resolved levels of `text` (one per byte) and the paragraph level, as the paragraph's
// analysis gives them: `direction` 0 left to right, 1 right to left, 2 from the first strong
// character.
std::pair<std::vector<std::uint8_t>, std::uint8_t> analyse(std::string_view text, int direction) {
    const std::u16string units = json::utf8::to_utf16(text);
    // ICU works on UTF-16 while glyphs are addressed by UTF-8 byte, so each byte remembers the
    // unit its character starts at. A Hebrew letter's two bytes share one unit.
    std::vector<std::size_t> unit_of;  // per byte
    for (std::size_t i = 0, unit = 0; i < text.size();) {
        std::size_t at = i;
        const char32_t c = json::utf8::next_or_replacement(text, i);
        unit_of.insert(unit_of.end(), i - at, unit);
        // Characters beyond U+FFFF take a surrogate pair, which shifts all later units by one
        // more.
        unit += c < 0x10000 ? 1 : 2;
    }
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    // Directions 0 and 1 are already paragraph levels; the ICU constant for 2 falls back to left
    // to right when the text has no strong character.
    UBiDiLevel para = direction == 2 ? UBIDI_DEFAULT_LTR : UBiDiLevel(direction);
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(units.data()), std::int32_t(units.size()), para, nullptr, &err);
    const UBiDiLevel* levels = ubidi_getLevels(bidi, &err);
    std::vector<std::uint8_t> out;
    // The level array belongs to the UBiDi object, so it has to be copied before ubidi_close.
    // After an ICU error it is not read at all and the levels become 0.
    for (std::size_t u : unit_of) out.push_back(U_SUCCESS(err) ? levels[u] : 0);
    auto base = std::uint8_t(ubidi_getParaLevel(bidi));
    ubidi_close(bidi);
    return {out, base};
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) json::utf8::append(out, c);
    return out;
}

}  // namespace

TEST(FinishLine, VisualOrder) {
    struct Case {
        const char* what;
        std::u32string text;
        int direction;
        std::vector<std::size_t> order;  // byte offsets from left to right
    };
    // Hebrew letters take two bytes: in the first case they are at 0, 2 and 5 and the space at 4,
    // so reading from the left gives 5, 4, 2, 0. In the last case the tab has level 0 and splits
    // the text, which keeps the two letters from changing places around it.
    const Case cases[] = {
        {"a right-to-left line starts its first cluster at the right", U"\u05D0\u05D1 \u05D2", 1, {5, 4, 2, 0}},
        {"a right-to-left word in a left-to-right line", U"ab \u05D0\u05D1 cd", 0, {0, 1, 2, 5, 3, 7, 8, 9}},
        {"digits keep their order in right-to-left text", U"\u05D0 12", 1, {3, 4, 2, 0}},
        {"a tab goes back to the paragraph's level", U"\u05D0\t\u05D1", 0, {0, 2, 3}},
    };
    for (const Case& c : cases) {
        Para p;
        auto g = glyphs(c.text);
        std::tie(p.levels, p.base) = analyse(utf8(c.text), c.direction);
        auto line = p.finish(g, span(0, 1000));
        std::vector<std::size_t> order;
        for (const PlacedGlyph& pg : line.glyphs) order.push_back(pg.offset);
        EXPECT_EQ(order, c.order) << c.what;
        // Each glyph must begin where its left neighbour ends, whatever the direction. This
        // includes the tab, whose placed advance is the width it was given, not the 0 it came
        // with.
        for (std::size_t i = 1; i < line.glyphs.size(); ++i)
            EXPECT_NEAR(line.glyphs[i].x, line.glyphs[i - 1].x + line.glyphs[i - 1].advance, 1e-9) << c.what;
        for (const PlacedGlyph& pg : line.glyphs) EXPECT_EQ(pg.rtl, p.levels[pg.offset] % 2 == 1) << c.what;
    }
}

// Every fifth line of the Unicode conformance data that is one paragraph and whose levels ICU
// (the paragraph analysis beneath composition) reproduces: a line of one glyph per character
// comes out in the expected visual order.
TEST(FinishLine, BidiCharacterTest) {
    std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
    ASSERT_TRUE(in) << "unicode-data is in scripts/install-deps";
    std::string row;
    std::size_t n = 0, checked = 0, failed = 0, icu_departs = 0;
    while (std::getline(in, row)) {
        // The count moves on only for data rows, because empty and comment rows end the condition
        // earlier.
        if (row.empty() || row[0] == '#' || n++ % 5 != 0) continue;
        std::vector<std::string> fields;
        std::stringstream ss(row);
        for (std::string f; std::getline(ss, f, ';');) fields.push_back(f);
        if (fields.size() < 5) continue;
        std::u32string cps;
        std::stringstream cs(fields[0]);
        for (std::string h; cs >> h;) cps.push_back(char32_t(std::stoul(h, nullptr, 16)));
        std::vector<std::string> expected;
        std::stringstream ls(fields[3]);
        for (std::string l; ls >> l;) expected.push_back(l);
        std::vector<std::size_t> visual;
        std::stringstream vs(fields[4]);
        for (std::size_t v; vs >> v;) visual.push_back(v);
        bool inner_b = false;
        // A paragraph separator before the last character would split the text into several
        // paragraphs, while finish_line sets one line of one paragraph. A separator at the very
        // end is harmless, so the loop leaves it out.
        for (std::size_t i = 0; i + 1 < cps.size(); ++i) inner_b |= u_charDirection(UChar32(cps[i])) == U_BLOCK_SEPARATOR;
        if (inner_b || expected.size() != cps.size()) continue;

        std::string text = utf8(cps);
        auto g = glyphs(cps);
        Para p;
        std::tie(p.levels, p.base) = analyse(text, std::stoi(fields[1]));
        bool agrees = true;
        for (std::size_t i = 0; i < cps.size(); ++i)
            if (expected[i] != "x") agrees &= p.levels[g[i].byte_pos] == std::stoi(expected[i]);
        // Where ICU's levels differ from the data, the visual order would differ for that reason
        // alone, so the row says nothing about finish_line and is only counted.
        if (!agrees) {
            ++icu_departs;
            continue;
        }
        auto line = p.finish(g, span(0, 1e6));
        std::vector<std::size_t> order;
        for (const PlacedGlyph& pg : line.glyphs) {
            // Turns a placed glyph back into the index of its character, which is how the data
            // states the visual order.
            auto it = std::find_if(g.begin(), g.end(), [&](const Glyph& x) { return x.byte_pos == pg.offset; });
            std::size_t i = std::size_t(it - g.begin());
            if (expected[i] != "x") order.push_back(i);
        }
        ++checked;
        // Every mismatch is counted, but only the first five are printed.
        if (order != visual && ++failed <= 5) ADD_FAILURE() << "line: " << row;
    }
    // Guards against the test passing because the filters above skipped nearly everything.
    EXPECT_GT(checked, 15000u);
    EXPECT_LT(icu_departs, 100u);
    EXPECT_EQ(failed, 0u);
}

TEST(FinishLine, Kashidas) {
    auto fonts = compose_test::fixture_fonts().with_fixture();
    doc::CharProps props;
    props.fontFamily = "DejaVu Sans";
    props.fontStyle = "Book";
    props.size = 12;
    const std::string text = "\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645";
    std::vector<Glyph> g;
    shape::shape_run(fonts, text, 0, text.size(), props, {}, 0, {}, g);
    bidi::paragraph_text(g, text);
    double natural = 0;
    // The unjustified width; each case adds a known amount to it.
    for (const Glyph& x : g) natural += x.advance;

    struct Case {
        const char* what;
        bool kashidas;
        std::string setting;
        double extra;            // width to fill
        std::size_t tatweels;
        double each;             // the kashida of each
    };
    // An extra of 20 is shared by the two words, 10 each. An extra of 50 would need 25 each, but
    // the limit is 1.5 × 12 = 18, so 14 points are left for other means; the line must still fill
    // its width, as the check on end_x demands.
    const Case cases[] = {
        {"one kashida a word", true, "", 20, 2, 10},
        {"at most one and a half font sizes each", true, "", 50, 2, 18},
        {"off", false, "", 20, 0, 0},
        {"the default justification takes none", true, "DefaultJustification", 20, 0, 0},
    };
    for (const Case& c : cases) {
        Para p;
        p.props.align = doc::Align::RightJustified;
        p.props.direction = doc::TextDirection::RightToLeft;
        p.props.kashidas = c.kashidas;
        p.props.arabicJustification = c.setting;
        // All of the text, including the space, is right to left at level 1, so no ICU analysis is
        // needed here.
        p.levels.assign(text.size(), 1);
        p.base = 1;
        auto line = p.finish(g, span(0, natural + c.extra));
        EXPECT_NEAR(line.end_x, natural + c.extra, 1e-6) << c.what;
        std::vector<PlacedGlyph> tatweels;
        for (const PlacedGlyph& pg : line.glyphs)
            if (pg.byte_len == 0 && pg.glyph_id == pg.face->glyph_for(0x0640)) tatweels.push_back(pg);
        ASSERT_EQ(tatweels.size(), c.tatweels) << c.what;
        for (const PlacedGlyph& tg : tatweels) {
            const PlacedGlyph* t = &tg;
            EXPECT_EQ(t->advance, 0) << c.what;
            EXPECT_TRUE(t->rtl) << c.what;
            // The tatweel is stretched to its gap plus 0.2 points of overlap on each side, so that
            // no seam shows where it joins the letters.
            EXPECT_NEAR(t->scale_x * t->face->advance(t->glyph_id), c.each + 0.4, 1e-9) << c.what;
            // The letter after the gap starts where the tatweel ends, less its overlap.
            auto next = std::find_if(line.glyphs.begin(), line.glyphs.end(), [&](const PlacedGlyph& x) {
                return x.byte_len > 0 && std::abs(x.x - (t->x + 0.2 + c.each)) < 0.5;
            });
            EXPECT_NE(next, line.glyphs.end()) << c.what;
        }
        // The letters of the first word: the seen takes the kashida (it comes before the lam).
        if (c.tatweels > 0) {
            bool seen = false;
            for (const PlacedGlyph& pg : line.glyphs) seen |= pg.offset == 0 && pg.byte_len > 0;
            ASSERT_TRUE(seen);
            // A kashida carries the offset of the letter it extends, here byte 0.
            EXPECT_TRUE(std::any_of(tatweels.begin(), tatweels.end(),
                                    [&](const PlacedGlyph& t) { return t.offset == 0; }))
                << c.what;
        }
    }
}

TEST(FinishLine, Ruby) {
    auto fonts = compose_test::fixture_fonts().with_fixture();
    std::vector<shape::RunStyle> styles(2);
    styles[1].size = 10;
    styles[1].ruby = "xy";
    doc::ParaProps props;
    doc::CharProps chars;
    chars.size = 10;
    const breaker::BreakParams bp = breaker::BreakParams::of(props, chars);
    auto g = glyphs(U"abc");
    // The style number indexes the styles list, so "b" and "c" form one base for the ruby, from 10
    // to 30.
    g[1].style = g[2].style = 1;
    auto line = finish_line(FinishPara{.para = props, .params = bp, .fonts = &fonts, .styles = &styles}, g,
                            LineSpan{.start = 0, .right = 100});
    // Three base glyphs, then one for each of the two ruby characters, added after them.
    ASSERT_EQ(line.glyphs.size(), 5u);
    for (std::size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(line.glyphs[i].byte_len, 0u);
        EXPECT_LT(line.glyphs[i].y, 0);  // above the base
        EXPECT_GE(line.glyphs[i].x, 10);
        EXPECT_LE(line.glyphs[i].x, 30);
    }
}

TEST(FinishLine, OffsetsFromTheLineStart) {
    Para p;
    auto g = glyphs(U"abc");
    // Stands for a line in the middle of a paragraph: the glyphs are now at bytes 100, 101 and
    // 102, with the line starting at 101.
    for (Glyph& x : g) x.byte_pos += 100;
    LineSpan s = span();
    s.start = 101;
    auto line = p.finish(g, s);
    std::vector<std::uint32_t> offsets;
    for (const PlacedGlyph& x : line.glyphs) offsets.push_back(x.offset);
    // Offsets are unsigned, so plain subtraction for byte 100 would wrap round to a huge number.
    EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 0, 1}));  // a glyph before the start (a label) keeps 0
}

}  // namespace finish_test
