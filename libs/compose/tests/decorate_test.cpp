/*
 * Turns the shading, borders and rules of paragraphs into rectangles and checks them against
 * worked-out coordinates, using hand-made lines with round measures instead of composed text.
 * Lines go into FrameText objects, mark_ends flags where paragraphs begin and end, and para_decos
 * or make_decos then fills the decos of each frame. Two tests run tables of cases through
 * para_decos, and the last holds make_decos to the same results. The flags must be set before
 * decorations are made, because a rule above depends on them.
 */
#include "compose/decorate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/para_attrs.h"

namespace decorate_test {

using namespace brivane;
using namespace brivane::compose;

namespace {

// One string per frame lets a single comparison cover the number, order, colour and place of the
// decorations, and a failure prints both lists. std::to_string gives six decimals, so tiny
// rounding differences normally vanish.
std::string describe(const std::vector<Deco>& decos) {
    std::string out;
    for (const Deco& d : decos)
        out += "[" + d.color + " " + std::to_string(d.x0) + " " + std::to_string(d.y0) + " " + std::to_string(d.x1) + " " +
               std::to_string(d.y1) + " " + std::to_string(d.tint) + "]";
    return out;
}

Deco deco(std::string color, double x0, double y0, double x1, double y1, float tint = 1) {
    return Deco{.color = std::move(color), .x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1, .tint = tint};
}

// A line of paragraph `para` in column `column` spanning [left, right], ascent 8 and descent 2.
Line line(std::size_t para, std::uint32_t column, double baseline, double left = 0, double right = 100,
          double end_x = 60) {
    Line l;
    l.raw_para = para;
    l.column = column;
    l.baseline = baseline;
    l.left = left;
    l.right = right;
    l.ascent = 8;
    l.descent = 2;
    l.end_x = end_x;
    return l;
}

// Marks the first and last line of each paragraph across the frames.
void mark_ends(std::vector<FrameText>& frames) {
    // Kept across frames, so a paragraph that runs on into the next frame is neither ended in the
    // first nor begun again in the second.
    Line* prev = nullptr;
    for (FrameText& f : frames)
        for (Line& l : f.lines.edit()) {
            l.para_first = !prev || prev->raw_para != l.raw_para;
            // Whether a line is its paragraph's last is known only once the next line is seen, so
            // the flag is set one step late.
            if (prev) prev->para_last = prev->raw_para != l.raw_para;
            prev = &l;
        }
    // The very last line has no successor to settle its flag; without any lines there is nothing
    // to mark.
    if (prev) prev->para_last = true;
}

doc::Rule rule(double weight, double offset, double left, double right, bool column_width, std::string color = "R") {
    doc::Rule r;
    r.on = true;
    r.weight = weight;
    r.offset = offset;
    r.leftIndent = left;
    r.rightIndent = right;
    r.columnWidth = column_width;
    r.color = std::move(color);
    // Differs from the default tint of deco(), so an expected rule must spell out 0.5.
    r.tint = 0.5f;
    return r;
}

}  // namespace

TEST(Decorations, Rules) {
    // The paragraph under test has index 1 throughout; lines of paragraphs 0 and 2 are there to be
    // ignored. Frames and expected decos run in parallel, one entry per frame.
    struct Case {
        const char* what;
        std::vector<std::vector<Line>> frames;
        std::size_t cursor;
        doc::Rule above, below;
        bool complete;
        std::vector<std::vector<Deco>> decos;  // per frame
        bool first_placed = true;  // else the paragraph's first line in the frames is not its first
    };
    doc::Rule off;
    const std::vector<Line> one_column = {line(0, 0, 10), line(1, 0, 30, 0, 100, 70), line(1, 0, 42, 0, 100, 50),
                                          line(2, 0, 60)};
    // With ascent 8, a line on baseline 30 has its top at 22. A rule above of weight 2 and offset
    // 4 then fills 16 to 18, growing upwards. A rule below counts from the last baseline: 42 plus
    // offset 3 gives 45 to 46 at weight 1. Its right end is 50 - 7 = 43 from the text's end, or
    // 100 - 7 = 93 from the column's edge.
    const Case cases[] = {
        {"a rule below without column width ends at the text's end",
         {{line(1, 0, 30, 0, 100, 70), line(1, 0, 42, 0, 100, 50)}}, 0, off, rule(1, 3, 5, 7, false), true,
         {{deco("R", 5, 45, 43, 46, 0.5f)}}},
        {"a rule below with column width ends at the span's edge",
         {{line(1, 0, 30, 0, 100, 70), line(1, 0, 42, 0, 100, 50)}}, 0, off, rule(1, 3, 5, 7, true), true,
         {{deco("R", 5, 45, 93, 46, 0.5f)}}},
        {"a rule above spans the line whatever its column width says",
         {{line(0, 0, 10), line(1, 0, 30, 0, 100, 70), line(1, 0, 42, 0, 100, 50)}}, 0, rule(2, 4, 5, 7, false), off,
         true, {{deco("R", 5, 16, 93, 18, 0.5f)}}},
        {"above then below", {{line(1, 0, 30, 0, 100, 70), line(1, 0, 42, 0, 100, 50)}}, 0, rule(2, 4, 5, 7, false),
         rule(1, 3, 5, 7, false), true, {{deco("R", 5, 16, 93, 18, 0.5f), deco("R", 5, 45, 43, 46, 0.5f)}}},
        {"a rule above takes the paragraph's last line in the frame of its first",
         {{line(1, 0, 30, 0, 100), line(1, 1, 30, 112, 212)}, {line(1, 0, 30, 300, 400)}}, 1, rule(2, 0, 0, 0, true),
         off, true, {{deco("R", 112, 20, 212, 22, 0.5f)}, {}}},
        {"a rule below goes to the cursor's frame", {{line(1, 0, 30)}, {line(1, 0, 12, 0, 100, 40)}}, 1, off,
         rule(1, 0, 0, 0, false), true, {{}, {deco("R", 0, 12, 40, 13, 0.5f)}}},
        {"no rule below when the cursor's frame holds none of the paragraph", {{line(1, 0, 30)}, {}}, 1, off,
         rule(1, 0, 0, 0, false), true, {{}, {}}},
        {"a cursor past the last frame means the last frame", {{line(1, 0, 30, 0, 100, 40)}}, 5, off,
         rule(1, 0, 0, 0, false), true, {{deco("R", 0, 30, 40, 31, 0.5f)}}},
        {"no rule above when the first line is not placed", {{line(0, 0, 10), line(1, 0, 30)}}, 0,
         rule(1, 0, 0, 0, false), off, true, {{}}, false},
        {"a paragraph that ran out of frames gets no rules", {{line(1, 0, 30, 0, 100, 40)}}, 1,
         rule(1, 0, 0, 0, false), rule(1, 0, 0, 0, false), false, {{}}},
        {"the lines of later paragraphs are passed over", {one_column}, 0, off, rule(1, 0, 0, 0, false), true,
         {{deco("R", 0, 42, 50, 43, 0.5f)}}},
    };
    for (const Case& c : cases) {
        std::vector<FrameText> frames(c.frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) frames[f].lines = c.frames[f];
        mark_ends(frames);
        // Has to follow mark_ends, which would set the flag again. Index 1 is the first line of
        // paragraph 1 in the case that uses this.
        if (!c.first_placed) frames[0].lines.edit()[1].para_first = false;
        doc::ParaProps props;
        props.ruleAbove = c.above;
        props.ruleBelow = c.below;
        para_decos(frames, c.cursor, 1, props, c.complete);
        for (std::size_t f = 0; f < frames.size(); ++f)
            EXPECT_EQ(describe(frames[f].decos), describe(c.decos[f])) << c.what << ", frame " << f;
    }
}

TEST(Decorations, Boxes) {
    struct Case {
        const char* what;
        std::vector<std::vector<Line>> frames;
        bool shading, border;
        doc::Sides weights;
        std::vector<std::vector<Deco>> decos;  // per frame, after an existing deco "X" in each
    };
    // Column 0 spans [0, 100], column 1 [112, 212]. Shading offsets (1, 2, 3, 4) and border
    // offsets (4, 3, 2, 1), in the order top, left, bottom, right.
    const std::vector<Line> two_columns = {line(0, 0, 5), line(1, 0, 20), line(1, 0, 32), line(1, 1, 10, 112, 212),
                                           line(1, 1, 22, 112, 212)};
    // In column 0 the lines reach from 20 - 8 = 12 to 32 + 2 = 34. Shading offsets widen that to
    // 11 and 37, border offsets to 8 and 36. Border strokes lie outside this box: with weights (1,
    // 2, 3, 4) the top fills 7 to 8 and reaches sideways over both side strokes, from -3 - 2 = -5
    // to 101 + 4 = 105.
    const Case cases[] = {
        {"shading over two columns: both at the front, the second first", {two_columns}, true, false, {1, 1, 1, 1},
         {{deco("S", 110, 1, 216, 27, 0.25f), deco("S", -2, 11, 104, 37, 0.25f), deco("X", 0, 0, 0, 0)}}},
        {"weights (1, 0, 1, 0): a top and a bottom as wide as the box", {{line(1, 0, 20), line(1, 0, 32)}}, false, true,
         {1, 0, 1, 0}, {{deco("X", 0, 0, 0, 0), deco("B", -3, 7, 101, 8), deco("B", -3, 36, 101, 37)}}},
        {"a border over two columns is open where it continues", {two_columns}, false, true, {1, 2, 3, 4},
         {{deco("X", 0, 0, 0, 0), deco("B", -5, 7, 105, 8), deco("B", -5, 8, -3, 36), deco("B", 101, 8, 105, 36),
           deco("B", 107, 26, 217, 29), deco("B", 107, -2, 109, 26), deco("B", 213, -2, 217, 26)}}},
        {"over two frames", {{line(1, 0, 20)}, {line(1, 0, 10)}}, true, true, {1, 0, 0, 0},
         {{deco("S", -2, 11, 104, 25, 0.25f), deco("X", 0, 0, 0, 0), deco("B", -3, 7, 101, 8)},
          {deco("S", -2, 1, 104, 15, 0.25f), deco("X", 0, 0, 0, 0)}}},
        {"negative weights count as none", {{line(1, 0, 20)}}, false, true, {-1, -1, -1, -1}, {{deco("X", 0, 0, 0, 0)}}},
        {"a paragraph without lines gets nothing", {{line(0, 0, 20)}}, true, true, {1, 1, 1, 1}, {{deco("X", 0, 0, 0, 0)}}},
    };
    for (const Case& c : cases) {
        std::vector<FrameText> frames(c.frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            frames[f].lines = c.frames[f];
            // The decoration already present shows on which side new ones are added: shading goes
            // before "X", so it is painted under it if drawn in order, and borders go after.
            frames[f].decos = {deco("X", 0, 0, 0, 0)};
        }
        mark_ends(frames);
        doc::ParaProps props;
        props.shadingOn = c.shading;
        props.shadingColor = "S";
        props.shadingTint = 0.25f;
        props.shadingOffsets = {1, 2, 3, 4};
        props.borderOn = c.border;
        props.borderColor = "B";
        props.borderTint = 1;
        props.borderWeights = c.weights;
        props.borderOffsets = {4, 3, 2, 1};
        props.ruleAbove = rule(1, 0, 0, 0, true);  // not made: the story ran out of frames
        // The cursor lies past the last frame and the paragraph is incomplete, yet boxes are still
        // expected in each frame that holds its lines.
        para_decos(frames, frames.size(), 1, props, false);
        for (std::size_t f = 0; f < frames.size(); ++f)
            EXPECT_EQ(describe(frames[f].decos), describe(c.decos[f])) << c.what << ", frame " << f;
    }
}

// Made at the end from plans, the decorations are those made paragraph by paragraph, in front of
// the footnote rules that were there, and follow lines moved after they were placed.
TEST(Decorations, MadeAtTheEnd) {
    std::vector<FrameText> frames(2);
    frames[0].lines = {line(0, 0, 10), line(1, 0, 22), line(1, 1, 10, 112, 212), line(2, 1, 30, 112, 212)};
    frames[1].lines = {line(2, 0, 10), line(3, 0, 22)};
    mark_ends(frames);
    std::vector<DecoPlan> plans;
    for (std::size_t p = 0; p < 4; ++p) {
        doc::ParaProps props;
        props.shadingOn = p != 1;
        props.shadingColor = "S" + std::to_string(p);
        // Paragraph 0 has shading only, paragraph 1 a border only, and paragraphs 2 and 3 have
        // both, so each mix of boxes meets a neighbour of another kind.
        props.borderOn = p >= 1;
        props.borderColor = "B" + std::to_string(p);
        props.ruleBelow = rule(1, 2, 0, 0, p % 2 == 0, "R" + std::to_string(p));
        props.ruleAbove = rule(1, 2, 0, 0, true, "A" + std::to_string(p));
        // The cursor frame is where the paragraph ends: frame 0 for paragraphs 0 and 1, frame 1
        // for 2 and 3.
        plans.push_back({p, p < 2 ? 0u : 1u, p != 3, *DecoProps::of(props)});
    }
    // Paragraph 3 ran out of frames: boxes only.
    auto by_paragraph = frames;
    for (const DecoPlan& plan : plans) para_decos(by_paragraph, plan.cursor_frame, plan.para, plan.props, plan.complete);
    for (FrameText& f : by_paragraph) f.decos.push_back(deco("N", 0, 0, 1, 1));

    auto at_end = frames;
    // Here "N" is present before the call, while above it was appended afterwards. Equal results
    // therefore need make_decos to insert in front of what a frame already holds.
    for (FrameText& f : at_end) f.decos.push_back(deco("N", 0, 0, 1, 1));
    make_decos(at_end, plans);
    // Frame 0 gets 3 from paragraph 0 (shading, two rules), 8 from paragraph 1 (three border sides
    // in each of two columns, two rules), 5 from paragraph 2 (shading, three sides, the rule
    // above) and "N". Frame 1 gets 5 from the rest of paragraph 2, 5 from paragraph 3 (shading and
    // four sides) and "N".
    EXPECT_EQ(at_end[0].decos.size(), 17u);
    EXPECT_EQ(at_end[1].decos.size(), 11u);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(describe(at_end[f].decos), describe(by_paragraph[f].decos)) << "frame " << f;
        EXPECT_EQ(at_end[f].decos.back().color, "N");
    }

    // Lines moved down by 5: every decoration moves with them.
    auto moved = frames;
    for (FrameText& f : moved)
        for (Line& l : f.lines.edit()) l.baseline += 5;
    make_decos(moved, plans);
    auto plain = frames;
    make_decos(plain, plans);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // A fatal check, since the loop below indexes both lists with the same i.
        ASSERT_EQ(moved[f].decos.size(), plain[f].decos.size());
        for (std::size_t i = 0; i < plain[f].decos.size(); ++i) {
            EXPECT_DOUBLE_EQ(moved[f].decos[i].y0, plain[f].decos[i].y0 + 5);
            EXPECT_DOUBLE_EQ(moved[f].decos[i].y1, plain[f].decos[i].y1 + 5);
        }
    }
}

}  // namespace decorate_test
