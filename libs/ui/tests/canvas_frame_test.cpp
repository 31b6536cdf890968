// The canvas frame's arithmetic and drawing: its rectangles, the cursor, the ruler steps and
// labels, the scroll-bar thumbs and their input, the overlays.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tests/fixture.h"
#include "tools/layout.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/canvas/frame.h"
#include "ui/canvas/rulers.h"
#include "ui/canvas/view.h"
#include "ui/theme.h"

namespace canvas_frame_test {

namespace canvas = brivane::ui::canvas;
namespace kit = brivane::ui::kit;
namespace tools = brivane::tools;
using brivane::geom::Unit;
using brivane::ui::View;
using Rec = kit::RecordingPainter;

TEST(CanvasFrame, Rectangles) {
    struct Case {
        kit::Rect available;
        bool rulers;
        std::uint8_t rotation;
        kit::Rect full, area, canvas;
    };
    const Case cases[] = {
        // Rounded to 1/32 point; the rulers take 15 points at the top and left.
        {{10.01f, 20.0f, 810.0f, 620.02f}, true, 0, {10, 20, 810, 620.03125f}, {25, 35, 810, 620.03125f},
         {25, 35, 810, 620.03125f}},
        {{0, 0, 800, 600}, false, 0, {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 800, 600}},
        // An odd turn: the whole rectangle turned about its centre.
        {{0, 0, 800, 600}, false, 1, {0, 0, 800, 600}, {0, 0, 800, 600}, {100, -100, 700, 700}},
        {{0, 0, 800, 600}, false, 2, {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const canvas::FrameRects r = canvas::frame_rects(c.available, c.rulers, c.rotation);
        EXPECT_EQ(r.full, c.full);
        EXPECT_EQ(r.area, c.area);
        EXPECT_EQ(r.canvas, c.canvas);
    }
    brivane::ui::UiState state;
    View view;
    EXPECT_TRUE(canvas::rulers_wanted(state, &view));
    view.rotation = 3;
    EXPECT_FALSE(canvas::rulers_wanted(state, &view));  // the odd turn swaps them away
    view.rotation = 4;
    EXPECT_TRUE(canvas::rulers_wanted(state, &view));
    state.screenMode = brivane::ui::ScreenMode::presentation;
    EXPECT_FALSE(canvas::rulers_wanted(state, nullptr));
}

TEST(CanvasFrame, Cursor) {
    using C = kit::Cursor;
    struct Case {
        bool space, wants_text, middle;
        std::uint8_t tool;
        C want;
    };
    const Case cases[] = {
        {false, false, false, 10, C::Text},    {false, false, false, 6, C::ResizeNwSe},
        {true, false, false, 10, C::Grab},     {true, false, true, 10, C::Grabbing},
        {true, true, false, 10, C::Text},      // typing: the tool's own cursor stays
        {true, true, true, 10, C::Grabbing},   {false, false, true, 3, C::Grabbing},
        {false, false, false, 200, C::Default},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas::frame_cursor(c.space, c.wants_text, c.middle, c.tool), c.want)
            << c.space << c.wants_text << c.middle << int(c.tool);
}

TEST(CanvasRulers, StepsOverZoomsAndUnits) {
    struct Case {
        Unit unit;
        double zoom;
        double step;
        int subdivisions;
    };
    const double cm = 720 / 25.4;
    const Case cases[] = {
        {Unit::points, 1, 72, 8},          // 72 ≥ 50 and ≤ 160, ticks 9 apart
        {Unit::points, 4, 36, 8},          // 288 > 160: halved once
        {Unit::points, 0.1, 900, 8},       // 72 × 1, 2, 5, 12.5
        {Unit::points, 0.01, 72 * 78.125, 8},  // … 31.25, 78.125: never 10
        {Unit::millimeters, 1, 2 * cm, 5}, // 2 cm; 10 subdivisions would be 5.67 apart
        {Unit::picas, 1, 60, 6},           // 12 × 5
        {Unit::picas, 40, 3, 6},           // halved to 120 points apart
        {Unit::agates, 1, 72, 7},          // 14 would be 5.1 apart
        {Unit::q, 1, 2 * cm, 4},
        {Unit::inches, -1, 72, 1},         // no zoom: the base, undivided
    };
    for (const Case& c : cases) {
        const canvas::RulerStep s = canvas::ruler_step(c.unit, c.zoom);
        EXPECT_NEAR(s.step, c.step, 1e-9) << static_cast<int>(c.unit) << " at " << c.zoom;
        EXPECT_EQ(s.subdivisions, c.subdivisions) << static_cast<int>(c.unit) << " at " << c.zoom;
    }
    const std::pair<double, const char*> labels[] = {
        {12.5, "12.5"}, {20, "20"}, {20.0000004, "20"}, {-0.0000001, "0"}, {-40, "-40"}, {2.75, "2.8"}};
    for (const auto& [v, text] : labels) EXPECT_EQ(canvas::ruler_label(v), text) << v;
}

// The texts a painter wrote, with their positions.
std::vector<Rec::Text> texts(const Rec& r) {
    std::vector<Rec::Text> out;
    for (const Rec::Call& c : r.calls)
        if (const auto* t = std::get_if<Rec::Text>(&c)) out.push_back(*t);
    return out;
}

TEST(CanvasRulers, TicksAndNumbersInMillimetres) {
    // Rulers on a pane at (0, 0): the canvas from (15, 15); the view's origin 10 points left of
    // and above the ruler origin at zoom 1.
    const kit::Rect full{0, 0, 200, 120}, canvas_rect{15, 15, 200, 120};
    View view;
    view.zoom = 1;
    view.origin_x = -10;
    view.origin_y = -10;
    const canvas::Xf xf = canvas::Xf::make(view, canvas_rect);
    const auto tokens = brivane::ui::theme::Tokens::for_brightness(brivane::ui::theme::Brightness::Dark);
    Rec painter;
    canvas::draw_rulers(painter, xf, full, canvas_rect, brivane::geom::Point(0, 0), Unit::millimeters, tokens);
    const double step = 2 * 720 / 25.4;
    // Along x: numbers 0, 20, 40, 60 at the screen x of each major tick + 2; vertical digits
    // one under the other, 8.5 points apart.
    std::vector<std::string> top, left;
    std::vector<float> top_x;
    for (const Rec::Text& t : texts(painter)) {
        EXPECT_EQ(t.size, 9);
        EXPECT_EQ(t.colour, tokens.ruler_text);
        if (t.at.y == 1) {
            top.push_back(t.text);
            top_x.push_back(t.at.x);
        } else {
            left.push_back(t.text);
        }
    }
    EXPECT_EQ(top, (std::vector<std::string>{"-20", "0", "20", "40", "60"}));
    ASSERT_EQ(top_x.size(), 5u);
    for (std::size_t k = 0; k < top_x.size(); ++k) EXPECT_NEAR(top_x[k], 25 + (double(k) - 1) * step + 2, 1e-3);
    EXPECT_EQ(left, (std::vector<std::string>{"-", "2", "0", "0", "2", "0"}));  // "-20", "0", "20" stacked
    // No subdivision nearer than 6 points: 5 per step, the middle one not longer.
    int minor = 0;
    for (const Rec::Call& c : painter.calls)
        if (const auto* l = std::get_if<Rec::Line>(&c); l && l->a.y != l->b.y && l->b.y == 15 && l->a.y == 11) ++minor;
    EXPECT_GT(minor, 0);
    // Without a slot: bands, edges and the corner cross only.
    Rec bare;
    canvas::draw_rulers(bare, xf, full, canvas_rect, std::nullopt, Unit::millimeters, tokens);
    EXPECT_TRUE(texts(bare).empty());
    EXPECT_EQ(bare.calls.size(), 7u);
}

TEST(CanvasScrollBars, ThumbSpans) {
    struct Case {
        float s, L;
        double c0, C, v, V;
        canvas::Span want;
    };
    const Case cases[] = {
        {10, 200, 0, 0, 0, 100, {10, 200}},            // no content: the whole track
        {0, 200, 0, 1000, 0, 250, {0, 50}},            // a quarter shows: a quarter of the track
        {0, 200, 0, 1000, 750, 250, {150, 50}},        // at the end
        {0, 200, 0, 100000, 49995, 10, {88, 24}},      // at least 24 points
        {0, 10, 0, 1000, 0, 10, {0, 10}},              // a track shorter than 24: all of it
        {0, 200, 0, 1000, 5000, 250, {150, 50}},       // held inside the track
        {0, -5, 0, 1000, 0, 250, {0, 0}},
    };
    for (const Case& c : cases) {
        const canvas::Span got = canvas::thumb_span(c.s, c.L, c.c0, c.C, c.v, c.V);
        EXPECT_NEAR(got.start, c.want.start, 1e-3) << c.C << " " << c.v;
        EXPECT_NEAR(got.length, c.want.length, 1e-3) << c.C << " " << c.v;
    }
}

TEST(CanvasScrollBars, DragClickAndClamp) {
    // A canvas area 411 × 311 at (0, 0): tracks of 400 and 300 points.
    const kit::Rect area{0, 0, 411, 311};
    const brivane::geom::Rect bounds{0, 0, 2000, 1000};
    // At zoom 1 the view shows 411 of 2000 points.
    canvas::ScrollAxis x = canvas::scroll_axis(bounds, 0, 1, 411, area, false);
    EXPECT_EQ(x.content_min, 0);
    EXPECT_EQ(x.content_length, 2000);
    EXPECT_EQ(x.track_length, 400);
    const canvas::Span t = x.thumb();
    EXPECT_NEAR(t.length, 411.0 / 2000 * 400, 1e-3);
    // Dragging the thumb by its whole free travel moves the origin by the whole hidden length.
    EXPECT_NEAR(x.dragged(400 - t.length), 2000 - 411, 1e-3);
    // A click on the track right of the thumb centres on the clicked share, then clamps.
    EXPECT_NEAR(x.clamp(x.clicked(200)), 1000 - 411 / 2.0, 1e-6);
    EXPECT_NEAR(x.clamp(x.clicked(399)), 2000 - 411, 1e-6);
    // Scrolled beyond the spreads, the content grows to take the view in.
    canvas::ScrollAxis beyond = canvas::scroll_axis(bounds, 3000, 1, 411, area, false);
    EXPECT_EQ(beyond.content_length, 3411);
    EXPECT_LE(beyond.thumb().start + beyond.thumb().length, 400.001f);
    // A content shorter than the view clamps to its start.
    canvas::ScrollAxis small = canvas::scroll_axis({0, 0, 100, 100}, 0, 1, 300, area, true);
    EXPECT_EQ(small.clamp(50), 0);
    const auto rects = canvas::scroll_bar_rects(area);
    EXPECT_EQ(rects[0], (kit::Rect{0, 300, 400, 311}));
    EXPECT_EQ(rects[1], (kit::Rect{400, 0, 411, 300}));
    EXPECT_EQ(rects[2], (kit::Rect{400, 300, 411, 311}));
}

TEST(CanvasScrollBars, DrawnInOrder) {
    const auto tokens = brivane::ui::theme::Tokens::for_brightness(brivane::ui::theme::Brightness::Dark);
    canvas::ScrollBars bars{{0, 300, 400, 311}, {400, 0, 411, 300}, {400, 300, 411, 311}, {100, 50}, {0, 300},
                            true, false};
    Rec painter;
    canvas::draw_scroll_bars(painter, bars, tokens);
    ASSERT_EQ(painter.calls.size(), 5u);
    const auto fill = [&](std::size_t i) { return std::get<Rec::RectFill>(painter.calls[i]); };
    EXPECT_EQ(fill(0).r, bars.corner);
    EXPECT_EQ(fill(1).r, bars.horizontal);
    EXPECT_EQ(fill(2).r, (kit::Rect{102.5f, 302.5f, 147.5f, 308.5f}));
    EXPECT_EQ(fill(2).colour, tokens.icon);  // hovered
    EXPECT_EQ(fill(2).rounding, 3);
    EXPECT_EQ(fill(3).colour, tokens.faint_bg);
    EXPECT_EQ(fill(4).colour.r, static_cast<std::uint8_t>(std::lround(tokens.icon.r * 0.55)));
}

TEST(CanvasOverlays, Kinds) {
    View view;
    view.zoom = 2;
    view.origin_x = 0;
    view.origin_y = 0;
    const canvas::Xf xf = canvas::Xf::make(view, {0, 0, 400, 300});
    std::vector<tools::Overlay> overlays;
    overlays.emplace_back(tools::Overlay::Marquee{{10, 10, 20, 30}});
    overlays.emplace_back(tools::Overlay::Label{"W: 10 pt", {5, 5}});
    overlays.emplace_back(tools::Overlay::Guide{{0, 0}, {10, 0}});
    overlays.emplace_back(tools::Overlay::Measure{"3 pt", {0, 10}, {10, 10}});
    overlays.emplace_back(tools::Overlay::Line{{0, 0}, {1, 1}, {1, 2, 3}, false});
    const auto measure = [](std::string_view text, float size) {
        return kit::Vec2{static_cast<float>(text.size()) * 6, size + 2};
    };
    Rec painter;
    canvas::draw_overlays(painter, xf, overlays, measure);
    // Marquee: the fill, then four dashed edges.
    const auto& marquee = std::get<Rec::RectFill>(painter.calls[0]);
    EXPECT_EQ(marquee.r, (kit::Rect{20, 20, 40, 60}));
    EXPECT_EQ(marquee.colour, (kit::Rgba{9, 16, 30, 30}));
    std::vector<Rec::RectFill> boxes;
    std::vector<Rec::Line> lines;
    for (const Rec::Call& c : painter.calls) {
        if (const auto* f = std::get_if<Rec::RectFill>(&c); f && f->rounding == 3) boxes.push_back(*f);
        if (const auto* l = std::get_if<Rec::Line>(&c)) lines.push_back(*l);
    }
    // The label at the anchor + (14, 14), its text 5 and 3 points inside; the dimension's at the
    // midpoint.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].r, (kit::Rect{24, 24, 24 + 8 * 6 + 10, 24 + 13 + 6}));
    EXPECT_EQ(boxes[0].colour, canvas::OVERLAY_LABEL_BG);
    EXPECT_EQ(boxes[1].r.x0, 10);
    EXPECT_EQ(boxes[1].r.y0, 20);
    const auto shown = texts(painter);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].at, (kit::Vec2{29, 27}));
    EXPECT_EQ(shown[0].size, 11);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].colour, canvas::OVERLAY_ACCENT);
    EXPECT_EQ(lines[2].colour, (kit::Rgba{1, 2, 3, 255}));
}

}  // namespace canvas_frame_test
