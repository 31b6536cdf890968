#include "compose/place.h"

#include <gtest/gtest.h>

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
    const Case cases[] = {
        {doc::FirstBaseline::Ascent, 0, 10},  {doc::FirstBaseline::CapHeight, 0, 7.2},
        {doc::FirstBaseline::Leading, 0, 14}, {doc::FirstBaseline::XHeight, 0, 5},
        {doc::FirstBaseline::Fixed, 0, 0},    {doc::FirstBaseline::Fixed, 3, 3},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(first_baseline(c.rule, 10, 14, c.minimum), c.want);
    EXPECT_DOUBLE_EQ(estimated_first_baseline(doc::FirstBaseline::CapHeight, 10, 14, 0), 5.4);

    const std::pair<double, double> grid[] = {{24.0000001, 24}, {24.01, 36}, {24, 24}, {0.5, 12}, {-5, 0}};
    for (auto [in, want] : grid) EXPECT_DOUBLE_EQ(snap_to_grid(in, 0, 12), want) << in;
    EXPECT_DOUBLE_EQ(snap_to_grid(24.01, 0, 0), 24.01);
}

TEST(Cursor, ColumnsAndFrames) {
    const FrameColumns cols{{{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}}};
    Cursor c;
    c.has_content = true;
    c.pending = 5;
    next_column(c, cols);
    EXPECT_EQ(c.frame, 0u);
    EXPECT_EQ(c.column, 1u);
    EXPECT_FALSE(c.has_content);
    EXPECT_EQ(c.pending, 0);
    next_column(c, cols);
    EXPECT_EQ(c.frame, 1u);
    EXPECT_EQ(c.column, 0u);
    next_frame(c);
    EXPECT_EQ(c.frame, 2u);
}

TEST(VerticalJustify, MovesLinesAndTheirDecorations) {
    struct Case {
        doc::VerticalJustification vj;
        std::size_t lines;
        std::vector<double> want;  // baselines after
    };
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
        ft.decos.push_back({"shade", 0, 0, 100, 10 + 12.0 * double(c.lines - 1) + 10, 1});
        ft.decos.push_back({"note rule", 0, 95, 100, 96, 1});
        const Deco before = ft.decos[0];
        vertical_justify(ft, spec, 1);
        for (std::size_t k = 0; k < c.lines; ++k) EXPECT_DOUBLE_EQ(ft.lines[k].baseline, c.want[k]);
        EXPECT_DOUBLE_EQ(ft.decos[0].y0 - before.y0, c.want.front() - 10);
        EXPECT_DOUBLE_EQ(ft.decos[0].y1 - before.y1, c.want.back() - (10 + 12.0 * double(c.lines - 1)));
        EXPECT_DOUBLE_EQ(ft.decos[1].y0, 95);  // made after the lines: not a paragraph's
    }
}
