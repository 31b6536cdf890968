// The canvas view: screen transform, zoom, fit, page navigation and view requests.
#include <array>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/view.h"

namespace canvas_view_test {

namespace canvas = brivane::ui::canvas;
namespace kit = brivane::ui::kit;
using brivane::geom::Point;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::View;

// An app with a document of `pages` single-page spreads and a canvas of 800 × 600 at (10, 20).
struct Fixture {
    BrivaneApp app{brivane::engine::Session()};
    explicit Fixture(std::uint64_t pages = 1) {
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(pages)));
        app.pane_rect = std::array<float, 4>{10, 20, 800, 600};
    }
    View& view() { return *app.view_mut(); }
    brivane::tools::CanvasLayout layout() const { return *canvas::current_layout(app); }
    canvas::Xf xf() { return canvas::Xf::make(view(), *canvas::canvas_rect(app)); }
};

void near(Point a, Point b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(CanvasXf, QuarterTurns) {
    const kit::Rect canvas{10, 20, 810, 620};
    struct Case {
        std::uint8_t rotation;
        kit::Vec2 ten_right;  // where the point 10 screen points right of the pivot goes
    };
    const Case cases[] = {{0, {420, 320}}, {1, {410, 330}}, {2, {400, 320}}, {3, {410, 310}}, {5, {410, 330}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rotation));
        View v;
        v.origin_x = -100.25;
        v.origin_y = 37.5;
        v.zoom = 1.5;
        v.rotation = c.rotation;
        const canvas::Xf xf = canvas::Xf::make(v, canvas);
        // The pivot shows the same canvas point however the view is turned.
        near(xf.to_canvas({410, 320}), {-100.25 + 400 / 1.5, 37.5 + 300 / 1.5}, 1e-9);
        const Point right{-100.25 + 410 / 1.5, 37.5 + 300 / 1.5};
        const kit::Vec2 s = xf.to_screen(right);
        EXPECT_NEAR(s.x, c.ten_right.x, 1e-3);
        EXPECT_NEAR(s.y, c.ten_right.y, 1e-3);
        for (const Point p : {Point{0, 0}, Point{612, 792}, Point{-3000.5, 12345.25}, Point{1e-3, -7}}) {
            near(xf.to_canvas(xf.to_screen(p)), p, 1e-3 * (1 + std::fabs(p.x) + std::fabs(p.y)) / 100);
            // The affine form agrees with the point form, scaled and moved.
            const Point a = xf.affine(2, {5, 7}).apply(p);
            const kit::Vec2 t = xf.to_screen(p);
            near(a, {2.0 * (t.x - 5), 2.0 * (t.y - 7)}, 1e-2);
        }
        // A screen movement turned back lands in the unrotated frame.
        const kit::Vec2 d = xf.unrotate_delta(canvas::quarter_turns({3, -4}, c.rotation));
        EXPECT_EQ(d, (kit::Vec2{3, -4}));
        // A canvas rectangle's screen box spans both corners whatever the turn.
        const kit::Rect r = xf.rect({0, 0, 20, 10});
        EXPECT_LE(r.x0, r.x1);
        EXPECT_LE(r.y0, r.y1);
        EXPECT_NEAR(std::max(r.width(), r.height()), 30, 1e-3);
        EXPECT_NEAR(std::min(r.width(), r.height()), 15, 1e-3);
    }
}

TEST(CanvasXf, NarrowsToSinglePrecision) {
    View v;
    v.origin_x = 1e6;
    v.origin_y = 0;
    v.zoom = 1;
    const canvas::Xf xf = canvas::Xf::make(v, {0.5f, 0, 100.5f, 100});
    // The difference is taken in 64-bit floats before narrowing: a far origin keeps fractions.
    EXPECT_EQ(xf.to_screen({1e6 + 0.25, 0}).x, 0.75f);
    // A second corner that is not a number takes the first's.
    const kit::Rect r = xf.rect({1e6, 1, 1e6 + 2, std::nan("")});
    EXPECT_EQ(r, (kit::Rect{0.5f, 1, 2.5f, 1}));
}

TEST(CanvasView, ZoomAtKeepsThePointInPlace) {
    struct Case {
        double factor;
        double zoom;
        std::uint8_t rotation;
    };
    const Case cases[] = {{1, 0.5, 0}, {2, 1, 0}, {1000, 40, 0}, {1e-6, 0.05, 0}, {4, 2, 1}, {1000, 40, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        Fixture f;
        f.view().rotation = c.rotation;
        const kit::Vec2 at{123.5f, 456.25f};
        const Point before = f.xf().to_canvas(at);
        canvas::zoom_at(f.app, at, c.factor);
        EXPECT_DOUBLE_EQ(f.view().zoom, c.zoom);
        near(f.xf().to_canvas(at), before, 1e-3);
    }
}

TEST(CanvasView, SetZoomWithoutAViewEndsAtTheZoomAskedFor) {
    Fixture f;
    f.app.views.clear();
    canvas::set_zoom(f.app, 2);
    ASSERT_NE(f.app.view(), nullptr);
    EXPECT_DOUBLE_EQ(f.app.view()->zoom, 2);
    // Nothing happens without a canvas rectangle.
    f.app.pane_rect.reset();
    canvas::set_zoom(f.app, 4);
    EXPECT_DOUBLE_EQ(f.app.view()->zoom, 2);
}

TEST(CanvasView, Fit) {
    struct Case {
        const char* mode;
        kit::Rect canvas;
        bool select;
        bool changes;
    };
    const Case cases[] = {
        {"spread", {10, 20, 810, 620}, false, true}, {"other", {10, 20, 810, 620}, false, true},
        {"page", {10, 20, 810, 620}, false, true},   {"all", {10, 20, 810, 620}, false, true},
        {"spread", {0, 0, 60, 600}, false, true},    {"selection", {10, 20, 810, 620}, false, false},
        {"selection", {10, 20, 810, 620}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Fixture f(3);
        const auto layout = f.layout();
        brivane::geom::Rect target = layout.slots[0].rect;
        if (std::string_view(c.mode) == "all") target = {target.x0, target.y0, layout.slots[2].rect.x1, layout.slots[2].rect.y1};
        if (c.select) {
            auto& st = *f.app.session.active_state();
            brivane::doc::Document d = *st.doc;
            const auto id = brivane::engine::testing::add_box(d, 0, {100, 100, 200, 150});
            st.doc = std::make_shared<const brivane::doc::Document>(std::move(d));
            st.selection.items = {id};
            const brivane::geom::Rect box = layout.slots[0].xf.transform_rect_bbox({100, 100, 200, 150});
            const double pad = 100 * 0.05 + 1;
            target = {box.x0 - pad, box.y0 - pad, box.x1 + pad, box.y1 + pad};
        }
        const View before = f.view();
        canvas::fit(f.app, c.canvas, c.mode);
        if (!c.changes) {
            EXPECT_EQ(f.view(), before);
            continue;
        }
        const double w = c.canvas.width(), h = c.canvas.height();
        const double z = std::clamp(std::min((w - 80) / target.width(), (h - 80) / target.height()), 0.05, 40.0);
        EXPECT_DOUBLE_EQ(f.view().zoom, z);
        EXPECT_NEAR(f.view().origin_x, target.center().x - w * 0.5 / z, 1e-9);
        EXPECT_NEAR(f.view().origin_y, target.center().y - h * 0.5 / z, 1e-9);
        EXPECT_TRUE(f.view().fitted);
    }
}

TEST(CanvasView, SlotsAndPages) {
    Fixture f(3);
    const auto layout = f.layout();
    ASSERT_EQ(layout.slots.size(), 3u);
    const auto centre_on = [&](double y) { f.view().origin_y = y - 300 / f.view().zoom; };
    const auto mid = [&](std::size_t i) { return (layout.slots[i].rect.y0 + layout.slots[i].rect.y1) / 2; };
    struct Case {
        double y;
        std::size_t slot;
    };
    // On a slot's middle, nearer the second, and halfway between two (the upper wins).
    const Case cases[] = {{mid(0), 0}, {mid(2), 2}, {mid(1) - 1, 1}, {(mid(0) + mid(1)) / 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        centre_on(c.y);
        EXPECT_EQ(canvas::current_slot(f.app, layout), c.slot);
        EXPECT_EQ(canvas::current_page(f.app), c.slot);  // one page a spread
    }
    // A page is centred, zoom unchanged; a page beyond the last changes nothing.
    f.view().zoom = 1.25;
    f.view().fitted = true;
    canvas::go_to_page(f.app, 2);
    EXPECT_EQ(canvas::current_page(f.app), 2u);
    const auto page = layout.page_rect(*f.app.session.active_state()->doc, 2);
    EXPECT_NEAR(f.view().origin_x, page->center().x - 400 / 1.25, 1e-9);
    const View kept = f.view();
    canvas::go_to_page(f.app, 3);
    EXPECT_EQ(f.view(), kept);
    // A view never placed (a document just made) is placed on the page asked for, so that the
    // first canvas frame does not fit it back on the first spread.
    Fixture fresh(3);
    canvas::go_to_page(fresh.app, 1);
    EXPECT_TRUE(fresh.view().fitted);
    EXPECT_EQ(canvas::current_page(fresh.app), 1u);
    // One slot answers 0 wherever the view is; no canvas, no answer.
    Fixture one;
    one.view().origin_y = 1e6;
    EXPECT_EQ(canvas::current_slot(one.app, one.layout()), 0u);
    one.app.pane_rect.reset();
    EXPECT_EQ(canvas::current_page(one.app), std::nullopt);
}

TEST(CanvasView, ViewRequests) {
    Fixture f;
    f.view().zoom = 1;
    f.view().origin_x = 0;
    f.view().origin_y = 0;
    const View start = f.view();
    // Not an object, an end or a move without a start: nothing changes.
    for (const char* text : {R"([1, 2])", R"({"powerZoom": "end"})", R"({"powerZoom": "move", "at": [5, 5]})",
                             R"({"powerZoom": 3})"}) {
        canvas::apply_view_request(f.app, Value::parse(text));
        EXPECT_EQ(f.view(), start) << text;
    }
    // A pan moves the origin against the drag; short arrays count missing parts as 0.
    canvas::apply_view_request(f.app, Value::parse(R"({"pan": [10, "x"]})"));
    EXPECT_DOUBLE_EQ(f.view().origin_x, -10);
    EXPECT_DOUBLE_EQ(f.view().origin_y, 0);
    canvas::apply_view_request(f.app, Value::parse(R"({"pan": [10]})"));
    EXPECT_DOUBLE_EQ(f.view().origin_x, -20);
    // Zooming about a canvas point: by 2 without a factor; the point stays on screen.
    const Point target{100, 50};
    const kit::Vec2 on_screen = f.xf().to_screen(target);
    canvas::apply_view_request(f.app, Value::parse(R"({"zoomAt": [100, 50]})"));
    EXPECT_DOUBLE_EQ(f.view().zoom, 2);
    near(f.xf().to_canvas(on_screen), target, 1e-3);
    canvas::apply_view_request(f.app, Value::parse(R"({"zoomAt": [100], "factor": 0.5})"));
    EXPECT_DOUBLE_EQ(f.view().zoom, 1);
    // A power zoom fits the spread, then returns to its zoom centred on the target.
    canvas::apply_view_request(f.app, Value::parse(R"({"powerZoom": "start", "at": [300, 400]})"));
    EXPECT_TRUE(f.view().fitted);
    ASSERT_TRUE(f.app.power_zoom);
    canvas::apply_view_request(f.app, Value::parse(R"({"powerZoom": "move", "at": [200, 100]})"));
    canvas::apply_view_request(f.app, Value::parse(R"({"powerZoom": "end"})"));
    EXPECT_FALSE(f.app.power_zoom);
    EXPECT_DOUBLE_EQ(f.view().zoom, 1);
    EXPECT_DOUBLE_EQ(f.view().origin_x, 200 - 400);
    EXPECT_DOUBLE_EQ(f.view().origin_y, 100 - 300);
}

}  // namespace canvas_view_test
