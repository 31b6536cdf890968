/*
 * Checks the arithmetic that puts lines into frames: the free span beside wrapped objects, the
 * first baseline and the grid, the step to the next column or frame, the vertical spread of lines,
 * and the metrics of a line with mixed sizes. The functions are called directly on small hand-made
 * inputs, without composing a story. Vertical positions grow downwards, whereas glyph shifts and
 * ascents count upwards from the baseline.
 */
#include "compose/place.h"

#include <cmath>

#include <gtest/gtest.h>

#include "doc/cjk.h"
#include "fonts/fontdb.h"

namespace place_test {

using namespace brivane;
using namespace brivane::compose;
using doc::WrapMode;

TEST(FreeSlot, WrapModes) {
    struct Case {
        const char* what;
        std::vector<Exclusion> exclusions;
        double top, bottom;
        std::optional<Span> want;
    };
    // The line may use 0 to 300 at size 12, so a side needs at least 18 to count; the 10 left on
    // both sides of 10-290 is too little, and there is no slot. A box at 100-150 leaves 100 on the
    // left and 150 on the right, so the right side wins. Jump to next column also blocks bands far
    // below the object, while jump object blocks only bands that overlap it.
    const Case cases[] = {
        {"no exclusion", {}, 0, 12, Span{0, 300}},
        {"jump to next column blocks far below it", {{{50, 10, 100, 20}, WrapMode::JumpToNextColumn}}, 500, 512,
         std::nullopt},
        {"jump to next column below the band", {{{50, 600, 100, 700}, WrapMode::JumpToNextColumn}}, 500, 512,
         Span{0, 300}},
        {"jump object blocks while it overlaps", {{{50, 10, 100, 20}, WrapMode::JumpObject}}, 5, 17, std::nullopt},
        {"jump object above the band", {{{50, 10, 100, 20}, WrapMode::JumpObject}}, 30, 42, Span{0, 300}},
        {"box leaves the wider side", {{{100, 0, 150, 50}, WrapMode::BoundingBox}}, 10, 22, Span{150, 300}},
        {"contour acts as a box", {{{200, 0, 250, 50}, WrapMode::Contour}}, 10, 22, Span{0, 200}},
        {"sides narrower than 1.5 size are never used", {{{10, 0, 290, 50}, WrapMode::BoundingBox}}, 10, 22,
         std::nullopt},
        {"equal sides go to the later one", {{{100, 0, 200, 50}, WrapMode::BoundingBox}}, 10, 22, Span{200, 300}},
        {"wrap none is ignored", {{{0, 0, 300, 50}, WrapMode::None}}, 10, 22, Span{0, 300}},
    };
    for (const Case& c : cases) EXPECT_EQ(free_slot(c.exclusions, 0, 300, c.top, c.bottom, 12), c.want) << c.what;
}

TEST(Baselines, FirstBaselineRulesAndGrid) {
    struct Case {
        doc::FirstBaseline rule;
        double minimum;
        double want;
    };
    // The ascent passed is 10 and the leading 14. Cap height and x-height are taken as 0.72 and
    // 0.5 of the ascent, and Fixed uses the minimum alone.
    const Case cases[] = {
        {doc::FirstBaseline::Ascent, 0, 10},  {doc::FirstBaseline::CapHeight, 0, 7.2},
        {doc::FirstBaseline::Leading, 0, 14}, {doc::FirstBaseline::XHeight, 0, 5},
        {doc::FirstBaseline::Fixed, 0, 0},    {doc::FirstBaseline::Fixed, 3, 3},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(first_baseline(c.rule, 10, 14, c.minimum), c.want);

    // Values go up to the next multiple of 12, so 24.01 becomes 36 and −5 becomes 0. A tiny excess
    // such as 24.0000001 is treated as rounding noise and stays at 24; without that tolerance a
    // line already on the grid could drop a whole step.
    const std::pair<double, double> grid[] = {{24.0000001, 24}, {24.01, 36}, {24, 24}, {0.5, 12}, {-5, 0}};
    for (auto [in, want] : grid) EXPECT_DOUBLE_EQ(snap_to_grid(in, 0, 12), want) << in;
    // A step of 0 means no grid, and the value comes back unchanged.
    EXPECT_DOUBLE_EQ(snap_to_grid(24.01, 0, 0), 24.01);
}

TEST(Cursor, ColumnsAndFrames) {
    const FrameColumns cols{{{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}}};
    Cursor c;
    // Set to non-default values so that the checks below can tell that the move clears them.
    c.has_content = true;
    c.pending = 5;
    next_column(c, cols);
    EXPECT_EQ(c.frame, 0u);
    EXPECT_EQ(c.column, 1u);
    EXPECT_FALSE(c.has_content);
    EXPECT_EQ(c.pending, 0);
    // The first frame has no third column, so the cursor goes on to column 0 of the next frame.
    next_column(c, cols);
    EXPECT_EQ(c.frame, 1u);
    EXPECT_EQ(c.column, 0u);
    // This step takes no column list and so does not stop at the last frame: index 2 is one past
    // the two frames above.
    next_frame(c);
    EXPECT_EQ(c.frame, 2u);
}

TEST(VerticalJustify, MovesLines) {
    struct Case {
        doc::VerticalJustification vj;
        std::size_t lines;
        std::vector<double> want;  // baselines after
    };
    // Three lines end at 34 + 10 = 44 in a frame 100 high, which leaves 56. Center moves them all
    // by 28 and Bottom by 56, while Justify gives 28 to each of the two gaps and keeps the first
    // line in place. A single line has no gap to widen and stays at 10.
    const Case cases[] = {
        {doc::VerticalJustification::Top, 3, {10, 22, 34}},
        {doc::VerticalJustification::Center, 3, {38, 50, 62}},
        {doc::VerticalJustification::Bottom, 3, {66, 78, 90}},
        {doc::VerticalJustification::Justify, 3, {10, 50, 90}},
        {doc::VerticalJustification::Justify, 1, {10}},
    };
    for (const Case& c : cases) {
        FrameSpec spec;
        spec.rect = {0, 0, 100, 100};
        spec.options.verticalJustification = c.vj;
        FrameText ft;
        ft.columns = {{0, 0, 100, 100}};
        for (std::size_t k = 0; k < c.lines; ++k) {
            Line l;
            l.baseline = 10 + 12.0 * double(k);
            l.descent = 10;
            ft.lines.push_back(l);
        }
        vertical_justify(ft, spec);
        for (std::size_t k = 0; k < c.lines; ++k) EXPECT_DOUBLE_EQ(ft.lines[k].baseline, c.want[k]);
    }
}

TEST(LineMetrics, AlignmentShiftsAndLeadingModels) {
    const auto face = fonts::FaceRef::of(fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular"));
    const double upm = face->units_per_em;
    // Ascent, descent and leading are fixed fractions of the size: 8, 2 and 12 at size 10, and 16,
    // 4 and 24 at size 20. Each `with` result is assigned back, so the settings add up.
    auto glyph = [&](double size, doc::CharacterAlignment align, doc::LeadingModel model) {
        shape::Glyph g{.face = face};
        g.look = g.look.with([&](auto& l) { l.size = size; });
        g.look = g.look.with([&](auto& l) { l.scale_y = size / upm; });
        g.look = g.look.with([&](auto& l) { l.ascent = 0.8 * size; });
        g.look = g.look.with([&](auto& l) { l.descent = 0.2 * size; });
        g.look = g.look.with([&](auto& l) { l.leading = 1.2 * size; });
        g.look = g.look.with([&](auto& l) { l.char_align = std::uint8_t(align); });
        g.look = g.look.with([&](auto& l) { l.leading_model = std::uint8_t(model); });
        return g;
    };
    struct Case {
        const char* what;
        doc::CharacterAlignment align;
        double shift;  // of the 10 pt glyph beside a 20 pt one (em boxes: top −0.8 em, bottom 0.2 em)
    };
    // A positive shift raises the small glyph. Em top lifts its top from 8 to 16, a shift of 8; em
    // centre moves its middle from 3 to 6 above the baseline, a shift of 3; em bottom lowers its
    // bottom from 2 to 4, a shift of −2.
    const Case cases[] = {
        {"baseline", doc::CharacterAlignment::Baseline, 0},
        {"em top", doc::CharacterAlignment::EmTop, -8 + 16},
        {"em centre", doc::CharacterAlignment::EmCenter, (-8 + 2 + 16 - 4) * 0.5},
        {"em bottom", doc::CharacterAlignment::EmBottom, 2 - 4},
        {"icf top", doc::CharacterAlignment::IcfTop, 16 - 8},
        {"icf bottom", doc::CharacterAlignment::IcfBottom, 2 - 4},
    };
    for (const Case& c : cases) {
        const std::vector<shape::Glyph> line{glyph(10, c.align, doc::LeadingModel::Roman),
                                             glyph(20, doc::CharacterAlignment::Baseline, doc::LeadingModel::AkiBelow)};
        const LineMetrics m = line_metrics(line, {});
        // No shift on the line: no array of zeros; else one shift per glyph.
        if (c.shift == 0) {
            EXPECT_TRUE(m.shifts.empty()) << c.what;
        } else {
            ASSERT_EQ(m.shifts.size(), 2u) << c.what;
            EXPECT_NEAR(m.shifts[0], c.shift, 1e-9) << c.what;
            EXPECT_EQ(m.shifts[1], 0) << c.what;
        }
        // The extents are measured after the shift. In these rows the small glyph never reaches
        // beyond the large one, so they stay at 16 and 4.
        EXPECT_NEAR(m.ascent, std::fmax(16, 8 + std::fmax(c.shift, 0)), 1e-9) << c.what;
        EXPECT_NEAR(m.descent, std::fmax(4, 2 - std::fmin(c.shift, 0)), 1e-9) << c.what;
        EXPECT_NEAR(m.leading, 24, 1e-9) << c.what;
        // The offset follows the 20 pt glyph's model, not the Roman one of the small glyph: 0.2 ×
        // 20 = 4.
        EXPECT_NEAR(m.model_offset, 4, 1e-9) << c.what;  // aki below: the reference em's bottom
    }
    const LineMetrics empty{5, 1, 7, 0, {}};
    // A line without glyphs takes its metrics from the fallback passed in.
    EXPECT_EQ(line_metrics({}, empty).ascent, 5);
}

}  // namespace place_test
