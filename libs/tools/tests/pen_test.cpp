/*
 * Drives a PenTool through presses, drags, releases, hovers and keys, and compares the actions it
 * returns, rendered as text, with the expected commands. The tool object carries the unfinished
 * path from one step to the next, so the order of the steps is part of what is tested. Where a
 * step depends on the outcome of an earlier command, such as the new path being selected, the test
 * writes that outcome into the fixture's selection by hand.
 */
#include "tools/pen.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "helpers.h"

namespace brivane::tools::pen {
namespace pen_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using namespace tools::testing;

constexpr auto H = PointerPhase::Hover;

json::Value corner(Point p) { return anchor_json({p, p, p}); }

TEST(PenTool, AnchorJson) {
    // The points go in as anchor, in handle, out handle. JSON has no NaN, so that coordinate is
    // written as null.
    EXPECT_EQ(anchor_json({{1, 2}, {3, 4}, {5, std::nan("")}}),
              (json::Value{{"in", {3.0, 4.0}}, {"out", {5.0, nullptr}}, {"p", {1.0, 2.0}}}));
}

TEST(PenTool, ClicksCreateAppendAndClose) {
    ToolFixture f;
    // Selected before drawing: never receives the second anchor.
    f.sel.items = {add_box(f.d, SpreadRef::doc(0), {400, 300, 450, 350})};
    f.relayout();
    PenTool tool;
    EXPECT_EQ(f.step(tool, P, {100, 100}), "");
    EXPECT_TRUE(tool.busy());
    EXPECT_EQ(f.step(tool, R, {100, 100}), "");  // the first release only starts the path
    EXPECT_EQ(f.step(tool, P, {200, 100}), "");
    const json::Value created{{"anchors", {corner({100, 100}), corner({200, 100})}},
                              {"closed", false},
                              {"spread", {{"index", 0}, {"kind", "doc"}}}};
    // Creation waits for the second release, because until then a drag could still pull handles
    // out of that anchor.
    EXPECT_EQ(f.step(tool, R, {200, 100}), "Run path.create " + created.dump());
    // "path.create" selected the new path: the next press learns it.
    const ItemId path{777};
    f.sel.items = {path};
    EXPECT_EQ(f.step(tool, P, {200, 200}), "");
    EXPECT_EQ(tool.continuing, path);
    // A drag pulls out the handles: out = pointer, in = its mirror.
    f.at(tool, D, {230, 210});
    // The in handle is the pointer mirrored through the anchor: 2 × 200 − 230 = 170 and 2 × 200 −
    // 210 = 190.
    const json::Value appended{{"anchor", anchor_json({{200, 200}, {170, 190}, {230, 210}})}, {"id", 777}};
    EXPECT_EQ(f.step(tool, R, {230, 210}), "Run path.appendAnchor " + appended.dump());
    // Within 6 pixels of the first anchor (zoom 2: 3 points): closes and resets.
    f.view.zoom = 2;
    // (102, 102) is about 2.83 points from the first anchor, inside the 3 allowed. The path closes
    // at the press, so the release that follows meets a reset tool and sends nothing.
    EXPECT_EQ(f.step(tool, P, {102, 102}), "Run path.close {\"id\":777}");
    EXPECT_FALSE(tool.busy());
    EXPECT_FALSE(tool.continuing);
    EXPECT_EQ(f.step(tool, R, {102, 102}), "");
}

TEST(PenTool, NearTheFirstAnchorWithOneAnchorAddsOne) {
    ToolFixture f;
    PenTool tool;
    f.at(tool, P, {100, 100});
    f.at(tool, R, {100, 100});
    // Near enough to the first anchor to close, but a path of one anchor cannot be closed, so a
    // second is added.
    f.at(tool, P, {102, 100});
    EXPECT_EQ(tool.anchors.size(), 2u);
    // Closing a path the tool never learnt sends nothing but still resets.
    EXPECT_EQ(f.step(tool, R, {102, 100}).substr(0, 15), "Run path.create");
    // Without a known id and with an empty selection, the press has no path to learn. It still
    // counts as closing, since there are two anchors and (101, 101) is near the first.
    tool.continuing.reset();
    f.sel.items.clear();
    EXPECT_EQ(f.step(tool, P, {101, 101}), "");
    EXPECT_TRUE(tool.anchors.empty());
}

TEST(PenTool, ShiftPutsTheAnchorOn45DegreeRays) {
    struct Case {
        double degrees, want;
    };
    // Angles go to the nearest multiple of 45: 30 / 45 = 0.67 gives 1 and 100 / 45 = 2.2 gives 2.
    // The halfway case −67.5 / 45 = −1.5 goes away from zero to −2, hence −90.
    for (const Case c : {Case{30, 45}, Case{10, 0}, Case{-67.5, -90}, Case{100, 90}}) {
        ToolFixture f;
        PenTool tool;
        f.at(tool, P, {200, 200});
        f.at(tool, R, {200, 200});
        const double a = c.degrees * std::numbers::pi / 180, w = c.want * std::numbers::pi / 180;
        // The pointer is 50 points from the last anchor. The anchor keeps that distance on the
        // ray; it is not projected onto it, which would shorten it.
        f.at(tool, P, {200 + 50 * std::cos(a), 200 + 50 * std::sin(a)}, {.shift = true});
        ASSERT_EQ(tool.anchors.size(), 2u);
        EXPECT_NEAR(tool.anchors[1].p.x, 200 + 50 * std::cos(w), 1e-9) << c.degrees;
        EXPECT_NEAR(tool.anchors[1].p.y, 200 + 50 * std::sin(w), 1e-9) << c.degrees;
    }
}

TEST(PenTool, EnterAndEscapeDeselect) {
    for (ToolKey k : {ToolKey::Enter, ToolKey::Escape}) {
        ToolFixture f;
        PenTool tool;
        EXPECT_EQ(f.key(tool, k), "");  // nothing drawn: nothing to deselect
        f.at(tool, P, {100, 100});
        f.at(tool, R, {100, 100});
        EXPECT_EQ(f.key(tool, ToolKey::Tab), "");
        EXPECT_TRUE(tool.busy());
        EXPECT_EQ(f.key(tool, k), "Run selection.set {\"ids\":[]}");
        EXPECT_FALSE(tool.busy());
    }
}

TEST(PenTool, HoverSnapsAndOverlays) {
    ToolFixture f;
    f.view.smartGuides = true;
    add_box(f.d, SpreadRef::doc(0), {300, 300, 400, 340});
    f.relayout();
    PenTool tool;
    // 2 points left of the box's edge at x = 300, so x snaps while y stays 150.
    EXPECT_EQ(f.step(tool, H, {298, 150}), "");
    EXPECT_EQ(tool.hover, f.canvas({300, 150}));
    EXPECT_FALSE(tool.overlays(f.cx()).empty());  // the guides, before any anchor
    f.view.smartGuides = false;
    f.at(tool, P, {100, 100});
    f.at(tool, D, {120, 100});
    // Pressed on the first anchor: its handles, twice over (the lone anchor and the pressed one).
    auto shown = tool.overlays(f.cx());
    ASSERT_EQ(shown.size(), 2u);
    const auto& handles = std::get<Overlay::Line>(shown[0].value);
    EXPECT_EQ(handles.from, f.canvas({80, 100}));
    EXPECT_EQ(handles.to, f.canvas({120, 100}));
    EXPECT_FALSE(handles.dashed);
    f.at(tool, R, {120, 100});
    f.at(tool, H, {150, 150});
    shown = tool.overlays(f.cx());
    ASSERT_EQ(shown.size(), 2u);
    const auto& band = std::get<Overlay::Line>(shown[0].value);
    EXPECT_TRUE(band.dashed);
    // The rubber band starts at the anchor's point, not at its out handle at (120, 100).
    EXPECT_EQ(band.from, f.canvas({100, 100}));
    EXPECT_EQ(band.to, f.canvas({150, 150}));
    EXPECT_EQ(band.color, (doc::Rgb8{79, 153, 255}));
}

}  // namespace pen_test
}  // namespace brivane::tools::pen
