/*
 * Checks the frame tools from their geometry helpers up to whole gestures. The gesture tests feed
 * one tool object a press, drags and a release in order: nothing comes back until the drag is long
 * enough, then a begin with the first preview, then previews alone, and a commit on release; a
 * press that stays a click opens the size dialog instead. The helpers for the drag rectangle, the
 * moving edges and the restored square run through tables of cases. The snapping tests turn on
 * smart guides and add a box whose edges and width are the targets.
 */
#include "tools/frame.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "doc/settings.h"
#include "geom/units.h"
#include "helpers.h"

namespace brivane::tools::frame {
namespace frame_test {

using geom::Point;
using geom::Rect;
using namespace tools::testing;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// An index out of range or an action of another kind yields a null value. Otherwise the reference
// points into `actions`, which must outlive it.
const json::Value& params_of(const std::vector<Action>& actions, std::size_t i) {
    static const json::Value none;
    if (i >= actions.size()) return none;
    if (const auto* p = std::get_if<Action::Preview>(&actions[i].value)) return p->params;
    if (const auto* d = std::get_if<Action::OpenDialog>(&actions[i].value)) return d->values;
    return none;
}

TEST(FrameTool, KindsAndLabels) {
    struct Case {
        const char* id;
        Kind kind;
        const char* label;
    };
    // Ids are matched by case, so the capital in the last row makes it an unknown id, which gets
    // the line's kind and the general label.
    const Case cases[] = {
        {"rectangleFrame", {"rectangle", "graphic"}, "Create Rectangle Frame"},
        {"ellipseFrame", {"ellipse", "graphic"}, "Create Ellipse Frame"},
        {"polygonFrame", {"polygon", "graphic"}, "Create Polygon Frame"},
        {"rectangle", {"rectangle", "unassigned"}, "Create Rectangle"},
        {"ellipse", {"ellipse", "unassigned"}, "Create Ellipse"},
        {"polygon", {"polygon", "unassigned"}, "Create Polygon"},
        {"line", {"line", "unassigned"}, "Create Line"},
        {"Rectangle", {"line", "unassigned"}, "Create Frame"},
    };
    for (const Case& c : cases) {
        FrameTool tool(c.id);
        EXPECT_EQ(FrameTool::kind(c.id), c.kind) << c.id;
        EXPECT_EQ(tool.label(), c.label) << c.id;
        // What the factory makes for the catalogue ids.
        if (std::string(c.id) != "Rectangle") {
            EXPECT_EQ(create(c.id)->id(), c.id);
        }
    }
}

TEST(FrameTool, ClickOpensTheSizeDialog) {
    for (const char* id : {"rectangleFrame", "line"}) {
        ToolFixture f;
        FrameTool tool(id);
        EXPECT_TRUE(f.at(tool, P, {10, 10}).empty());
        EXPECT_TRUE(f.at(tool, D, {12, 11}).empty());  // under 3 pixels
        const auto done = f.at(tool, R, {12, 11});
        ASSERT_EQ(done.size(), 1u) << id;
        ASSERT_TRUE(std::holds_alternative<Action::OpenDialog>(done[0].value));
        EXPECT_EQ(std::get<Action::OpenDialog>(done[0].value).dialog, "frameSize");
        const bool line = std::string(id) == "line";
        // The dialog gets the press point (10, 10), not the release point (12, 11), and starts
        // from a size of 72 by 72.
        EXPECT_EQ(params_of(done, 0), (json::Value{{"content", line ? "unassigned" : "graphic"},
                                                    {"height", 72},
                                                    {"shape", line ? "line" : "rectangle"},
                                                    {"spread", {{"index", 0}, {"kind", "doc"}}},
                                                    {"width", 72},
                                                    {"x", 10.0},
                                                    {"y", 10.0}}));
        EXPECT_FALSE(tool.busy());
        // A release without a press sends nothing.
        EXPECT_TRUE(f.at(tool, R, {12, 11}).empty());
    }
}

TEST(FrameTool, DragStartsAfterThreePixels) {
    struct Case {
        double zoom, short_of, enough;
    };
    // The threshold is 3 screen pixels, so in document units it is 3 / zoom: 6 at zoom 0.5 and
    // 0.75 at zoom 4. Exactly 3 pixels is enough.
    for (const Case c : {Case{0.5, 5.9, 6.0}, Case{4, 0.74, 0.75}, Case{1, 2.99, 3}}) {
        ToolFixture f;
        f.view.zoom = c.zoom;
        FrameTool tool("rectangleFrame");
        f.at(tool, P, {100, 100});
        EXPECT_TRUE(f.at(tool, D, {100 + c.short_of, 100}).empty()) << c.zoom;
        // The drag is purely horizontal, so the previewed rectangle has no height; it is sent all
        // the same.
        const json::Value want{{"content", "graphic"},
                               {"rect", {100.0, 100.0, 100 + c.enough, 100.0}},
                               {"shape", "rectangle"},
                               {"spread", {{"index", 0}, {"kind", "doc"}}}};
        EXPECT_EQ(f.step(tool, D, {100 + c.enough, 100}),
                  "Begin Create Rectangle Frame | Preview frame.create " + want.dump())
            << c.zoom;
        EXPECT_TRUE(tool.busy());
        // Later events preview alone, however close; the release commits.
        EXPECT_EQ(f.at(tool, D, {100, 100}).size(), 1u);
        // The release is back at the press point, yet it commits: once a drag has begun, it does
        // not turn into a click again.
        EXPECT_EQ(f.step(tool, R, {100, 100}), "Commit");
        EXPECT_FALSE(tool.busy());
    }
}

TEST(FrameTool, DragRect) {
    struct Case {
        Mods mods;
        Point a, b;
        Rect want;
    };
    // From (10, 10) to (4, 30) the travel is −6 and 20. Shift takes the longer one, 20, for both
    // axes and keeps each sign, so x runs from 10 to −10. Alt mirrors the travel about the press
    // point: 10 ± 6 and 10 ± 20. Together they give 10 ± 20 on both axes.
    const Case cases[] = {
        {{}, {10, 10}, {4, 30}, {4, 10, 10, 30}},
        {{.shift = true}, {10, 10}, {4, 30}, {-10, 10, 10, 30}},
        {{.alt = true}, {10, 10}, {4, 30}, {4, -10, 16, 30}},
        {{.shift = true, .alt = true}, {10, 10}, {4, 30}, {-10, -10, 30, 30}},
        // A zero difference counts as positive.
        {{.shift = true}, {0, 0}, {0, -5}, {0, -5, 5, 0}},
        // A coordinate that is not a number falls back on the press point's.
        {{}, {10, 10}, {NaN, 30}, {10, 10, 10, 30}},
    };
    for (const Case& c : cases) EXPECT_EQ(drag_rect(c.mods, c.a, c.b), c.want) << c.want.x0 << " " << c.want.y0;
    // The missing y counts as no travel, so the x travel of 4 sets the size.
    const Rect shift_nan = drag_rect({.shift = true}, {0, 0}, {4, NaN});
    EXPECT_EQ(shift_nan.x1, 4);
}

TEST(FrameTool, MovingEdges) {
    using E = snap::Edges;
    constexpr E NONE{false, false, false}, LOW{true, false, false}, HIGH{false, false, true};
    struct Case {
        Rect r;
        bool alt;
        Point s, p;
        E x, y;
    };
    // In the snapped square case the start (5, 18) lies on no edge of 0–20: x is farther from 20,
    // so the high edge moves, and y is farther from 0, so the low edge moves.
    const Case cases[] = {
        // The start on the left and top edges: the right and bottom move.
        {{10, 10, 50, 40}, false, {10, 10}, {50, 40}, HIGH, HIGH},
        // The start on the right and bottom edges.
        {{4, 10, 10, 30}, false, {10, 30}, {4, 10}, LOW, LOW},
        // Narrower than 2e-4: nothing on that axis.
        {{10, 10, 10.0001, 40}, false, {10, 10}, {10.0001, 40}, NONE, HIGH},
        // Neither edge at the start (a snapped Shift square): the farther edge.
        {{0, 0, 20, 20}, false, {5, 18}, {20, 0}, HIGH, LOW},
        // With Alt: the pointer's side; none on an axis where it has not moved.
        {{0, 0, 20, 20}, true, {10, 10}, {0, 10}, LOW, NONE},
        {{0, 0, 20, 20}, true, {10, 10}, {20, 20}, HIGH, HIGH},
    };
    for (const Case& c : cases) {
        const auto [x, y] = moving_edges(c.r, c.alt, c.s, c.p);
        EXPECT_EQ(x, c.x) << c.r.x0 << " " << c.alt;
        EXPECT_EQ(y, c.y) << c.r.x0 << " " << c.alt;
    }
}

TEST(FrameTool, RestoreShiftFrame) {
    struct Case {
        Rect r;
        bool x_leads, alt;
        Point s, p;
        Rect want;
    };
    // The leading axis keeps its snapped size and the other follows it. In the first row the width
    // became 22 while the height is still 20, so the bottom moves from 30 to 32. The edge at the
    // start stays fixed, which is why the second row, dragged upwards, moves its top to 10 − 22 =
    // −12.
    const Case cases[] = {
        {{10, 10, 32, 30}, true, false, {10, 10}, {30, 30}, {10, 10, 32, 32}},
        {{10, -10, 32, 10}, true, false, {10, 10}, {30, -10}, {10, -12, 32, 10}},
        {{10, 10, 30, 33}, false, false, {10, 10}, {30, 30}, {10, 10, 33, 33}},
        {{-10, 10, 10, 33}, false, false, {10, 10}, {-10, 30}, {-13, 10, 10, 33}},
        // Alt: the leading edge on the pointer's side sets the half size.
        {{-10, -10, 12, 10}, true, true, {0, 0}, {10, 10}, {-12, -12, 12, 12}},
        {{-10, -13, 10, 10}, false, true, {0, 0}, {-5, -10}, {-13, -13, 13, 13}},
        // Not finite: unchanged.
        {{10, 10, NaN, 30}, true, false, {10, 10}, {30, 30}, {10, 10, NaN, 30}},
    };
    for (const Case& c : cases) {
        const Rect got = restore_shift_frame(c.r, c.x_leads, c.alt, c.s, c.p);
        // NaN differs from itself, so comparing whole rectangles would fail here even when the
        // input comes back unchanged.
        if (std::isnan(c.want.x1)) EXPECT_TRUE(std::isnan(got.x1));
        else EXPECT_EQ(got, c.want) << c.r.x0 << " " << c.r.y0 << " " << c.alt;
    }
}

TEST(FrameTool, ArrowKeysMakeAGrid) {
    ToolFixture f;
    FrameTool tool("rectangleFrame");
    // Before a drag an arrow key has nothing to divide and must not change the counts for the next
    // one.
    EXPECT_EQ(f.key(tool, ToolKey::ArrowRight), "");  // no drag
    EXPECT_EQ(tool.cols, 1u);
    f.at(tool, P, {10, 10});
    f.at(tool, D, {110, 60});
    // The key previews at once, without another pointer event, and the grid fills the rectangle of
    // the last drag.
    const auto grid = tool.key(f.cx(), ToolKey::ArrowRight, {});
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(std::get<Action::Preview>(grid[0].value).id, "frame.grid");
    EXPECT_EQ(params_of(grid, 0)["cols"], 2);
    EXPECT_EQ(params_of(grid, 0)["rows"], 1);
    EXPECT_EQ(params_of(grid, 0)["rect"], (json::Value{10.0, 10.0, 110.0, 60.0}));
    EXPECT_FALSE(params_of(grid, 0).contains("gutter"));
    // One row is the least, so the count stays at 1 and the same preview is sent again.
    const auto down = tool.key(f.cx(), ToolKey::ArrowDown, {});
    EXPECT_EQ(text_of(down), text_of(grid));
    EXPECT_EQ(tool.rows, 1u);
    // Back at one cell the preview changes to the command for a single frame.
    const auto left = tool.key(f.cx(), ToolKey::ArrowLeft, {});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::get<Action::Preview>(left[0].value).id, "frame.create");
    EXPECT_EQ(f.key(tool, ToolKey::Enter), "");
    tool.key(f.cx(), ToolKey::ArrowUp, {});
    EXPECT_EQ(tool.rows, 2u);
    // The keys stop where the command's grid does, so that a key back always takes a cell away.
    for (int i = 0; i < 150; ++i) tool.key(f.cx(), ToolKey::ArrowUp, {});
    // The second column is added while the rows are at their limit, so the two counts are capped
    // independently.
    const auto most = tool.key(f.cx(), ToolKey::ArrowRight, {});
    EXPECT_EQ(tool.rows, GRID_MAX);
    EXPECT_EQ(params_of(most, 0)["rows"], 100);
    // One key down gives 99 at once: the presses beyond the limit were not stored.
    EXPECT_EQ(params_of(tool.key(f.cx(), ToolKey::ArrowDown, {}), 0)["rows"], 99);
    f.at(tool, R, {110, 60});
    // The next press starts a single frame again.
    f.at(tool, P, {10, 10});
    // The release alone does not show the reset; the counts are read after the next press.
    EXPECT_EQ(tool.rows, 1u);
    EXPECT_EQ(tool.cols, 1u);

    // The product is taken in 32-bit unsigned arithmetic: 2^16 × 2^16 wraps to 0.
    tool.cols = tool.rows = 65536;
    // The counts are set directly because the keys stop at GRID_MAX. A wrapped product of 0 gives
    // the same command as a single cell.
    EXPECT_EQ(std::get<Action::Preview>(tool.preview(spread_json(doc::SpreadRef::doc(0)), {0, 0, 1, 1})[0].value).id,
              "frame.create");

    // The line tool has no grid.
    FrameTool line("line");
    f.at(line, P, {10, 10});
    f.at(line, D, {110, 60});
    EXPECT_EQ(f.key(line, ToolKey::ArrowRight), "");
    EXPECT_EQ(line.cols, 1u);
}

TEST(FrameTool, SizeReadOutMeasuresPointerTravel) {
    ToolFixture f;
    FrameTool tool("rectangle");
    // Without a press there is no travel to measure and so no label.
    EXPECT_TRUE(tool.overlays(f.cx()).empty());
    f.at(tool, P, {10, 10});
    f.at(tool, D, {40.4, 30}, {.alt = true});
    const auto shown = tool.overlays(f.cx());
    ASSERT_EQ(shown.size(), 1u);
    const auto& label = std::get<Overlay::Label>(shown[0].value);
    // The Info panel's template, in the document's unit; half the frame drawn from its centre.
    EXPECT_EQ(label.text, "W: {}   H: {}");
    const geom::Unit unit = f.d.settings->horizontalUnits;
    // With Alt the frame itself is 60.8 by 40, twice the travel of 30.4 and 20 that the label
    // gives.
    EXPECT_EQ(label.values, (std::vector<std::string>{geom::format_measure_prec(unit, 3, 30.4),
                                                      geom::format_measure_prec(unit, 3, 20)}));
    EXPECT_EQ(label.at, f.canvas({40.4, 30}));
}

TEST(FrameTool, ShiftLinesTurnInStepsOf45Degrees) {
    struct Case {
        double degrees;
        double want;  // degrees
    };
    // Each angle goes to the nearest multiple of 45: −100 is 10 from −90 and 35 from −135. At
    // 157.5, halfway between 135 and 180, the larger is expected.
    for (const Case c : {Case{30, 45}, Case{10, 0}, Case{-100, -90}, Case{157.5, 180}}) {
        ToolFixture f;
        FrameTool tool("line");
        const double r = 100, a = c.degrees * std::numbers::pi / 180;
        f.at(tool, P, {200, 200});
        const auto actions = f.at(tool, D, {200 + r * std::cos(a), 200 + r * std::sin(a)}, {.shift = true});
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(text_of(actions[0]), "Begin Create Line");
        const json::Value& p = params_of(actions, 1);
        EXPECT_EQ(p["a"], (json::Value{200.0, 200.0}));
        const double w = c.want * std::numbers::pi / 180;
        // The end is expected at the same radius of 100, so Shift turns the line without changing
        // its length.
        EXPECT_NEAR(p["b"][0].get<double>(), 200 + r * std::cos(w), 1e-9) << c.degrees;
        EXPECT_NEAR(p["b"][1].get<double>(), 200 + r * std::sin(w), 1e-9) << c.degrees;
    }
    // A travel of 1e-10 comes back as it was.
    EXPECT_EQ(shift_45({1, 1}, {1 + 1e-10, 1}), (Point{1 + 1e-10, 1}));
}

TEST(FrameTool, SnappingKeepsThePressCorner) {
    ToolFixture f;
    f.view.smartGuides = true;
    add_box(f.d, doc::SpreadRef::doc(0), {300, 300, 400, 340});
    f.relayout();
    FrameTool tool("rectangle");
    f.at(tool, P, {100, 100});
    // The right edge catches the box's left edge at 300; the press corner stays put.
    const auto actions = f.at(tool, D, {298, 200});
    ASSERT_EQ(actions.size(), 2u);
    // The 2 points of the snap go into the width; if the whole rectangle were shifted, its left
    // edge would be at 102.
    EXPECT_EQ(params_of(actions, 1)["rect"], (json::Value{100.0, 100.0, 300.0, 200.0}));
    EXPECT_FALSE(tool.guides.empty());
    // The extra overlay is the size label, which is shown along with the guides.
    EXPECT_EQ(tool.overlays(f.cx()).size(), tool.guides.size() + 1);
    // From the other side the left edge moves and the press corner still stays.
    f.at(tool, R, {298, 200});
    f.at(tool, P, {500, 100});
    const auto back = f.at(tool, D, {402, 200});
    // Here the low edge at 402 catches the box's right edge at 400, and the press corner at 500
    // keeps its place.
    EXPECT_EQ(params_of(back, 1)["rect"], (json::Value{400.0, 100.0, 500.0, 200.0}));
}

TEST(FrameTool, LineLengthSnapsToAnotherObjectsWidth) {
    ToolFixture f;
    f.view.smartGuides = true;
    add_box(f.d, doc::SpreadRef::doc(0), {300, 300, 400, 340});
    f.relayout();
    std::vector<Overlay> guides;
    // 98 long, horizontal: becomes 100 long in the same direction.
    const Point along = snap_free_line(f.cx(), doc::SpreadRef::doc(0), {100, 100}, {198, 100}, guides);
    EXPECT_NEAR(along.x, 200, 1e-9);
    EXPECT_NEAR(along.y, 100, 1e-9);
    EXPECT_FALSE(guides.empty());
    // The travel of 58.8 and 78.4 is 98 long, in the ratio 3 to 4. Grown to 100 it ends at (160,
    // 180), so both the length and the slope are checked.
    const Point slanted = snap_free_line(f.cx(), doc::SpreadRef::doc(0), {100, 100}, {100 + 58.8, 100 + 78.4}, guides);
    EXPECT_NEAR(slanted.distance({100, 100}), 100, 1e-9);
    EXPECT_NEAR((slanted.y - 100) / (slanted.x - 100), 78.4 / 58.8, 1e-9);

    // With a horizontal guide catching the end (the baseline grid's lines at 156 and 168 lie
    // farther): y is kept and x solved for the matched length.
    f.view.snapToGuides = true;
    f.d.spreads[0]->pages[0].guides.push_back([] {
        doc::Guide g;
        g.orientation = doc::Orientation::Horizontal;
        g.position = 162;
        return g;
    }());
    // The line is about 97.8 long and its end lies 0.5 from the guide. With y fixed at 162, x
    // becomes 100 + √(100² − 62²), about 178.46.
    const Point end = snap_free_line(f.cx(), doc::SpreadRef::doc(0), {100, 100}, {176, 161.5}, guides);
    EXPECT_NEAR(end.y, 162, 1e-9);
    EXPECT_NEAR(end.distance({100, 100}), 100, 1e-9);
    // The length also fits at x ≈ 21.54, so this checks that the solution on the pointer's side is
    // taken.
    EXPECT_GT(end.x, 100);
}

}  // namespace frame_test
}  // namespace brivane::tools::frame
