/*
 * Tests two freehand tools that record a stroke between press and release. PencilTool turns its
 * stroke into a new fitted path, while PathDragTool sends the raw points to a path command aimed
 * at an existing item. Both show the stroke as an overlay while it is being drawn, and the
 * commands they send at release carry spread coordinates.
 */
#include "tools/pencil.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "helpers.h"

namespace brivane::tools::pencil {
namespace pencil_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using namespace tools::testing;


// Returns the parameters of a lone Run action, or a shared null value for any other list. The
// reference points into `actions`, so the caller must keep that vector in a variable for as long
// as it reads the result.
const json::Value& params_of(const std::vector<Action>& actions) {
    static const json::Value none;
    if (actions.size() != 1) return none;
    const auto* run = std::get_if<Action::Run>(&actions[0].value);
    return run ? run->params : none;
}

TEST(PencilTool, RecordsAndFits) {
    ToolFixture f;
    PencilTool tool;
    EXPECT_EQ(f.step(tool, R, {10, 10}), "");  // no press
    // A click without moves records the point twice and creates nothing.
    f.at(tool, P, {100, 100});
    EXPECT_TRUE(tool.busy());
    EXPECT_EQ(f.step(tool, R, {100, 100}), "");
    EXPECT_FALSE(tool.busy());

    // Moves under one pixel are dropped; the release point never is.
    f.view.zoom = 2;
    // At zoom 2 one pixel is 0.5 points: a move of 0.4 is dropped, and one of exactly 0.5 is kept.
    f.at(tool, P, {100, 100});
    f.at(tool, D, {100.4, 100});
    ASSERT_EQ(tool.drawing->points.size(), 1u);
    f.at(tool, D, {100.5, 100});
    ASSERT_EQ(tool.drawing->points.size(), 2u);
    // A zigzag with y alternating between 120 and 100, ending at (200, 100). The release at
    // (200.1, 100) is then less than a pixel away.
    for (int i = 1; i <= 20; ++i) f.at(tool, D, {100.0 + 5 * i, 100.0 + (i % 2 ? 20 : 0)});
    const std::size_t recorded = tool.drawing->points.size();
    ASSERT_EQ(tool.overlays(f.cx()).size(), 1u);
    // The overlay shows the recorded points, one anchor for each, before fitting.
    EXPECT_EQ(std::get<Overlay::Path>(tool.overlays(f.cx())[0].value).path.subpaths[0].anchors.size(), recorded);
    // Alt held at the release makes the path closed.
    const auto done = f.at(tool, R, {200.1, 100}, {.alt = true});
    const json::Value& p = params_of(done);
    ASSERT_TRUE(p.is_object()) << text_of(done);
    EXPECT_EQ(std::get<Action::Run>(done[0].value).id, "path.create");
    EXPECT_EQ(p["closed"], true);
    EXPECT_EQ(p["spread"], (json::Value{{"index", 0}, {"kind", "doc"}}));
    // How many anchors the fit yields is left open; at least two are needed for a path.
    ASSERT_GE(p["anchors"].size(), 2u);
    for (const json::Value& a : p["anchors"]) {
        EXPECT_TRUE(a.contains("p") && a.contains("in") && a.contains("out")) << a.dump();
    }
    // Spread coordinates: the first anchor is the press point.
    EXPECT_EQ(p["anchors"][0]["p"], (json::Value{100.0, 100.0}));
    EXPECT_TRUE(tool.overlays(f.cx()).empty());
}

TEST(PathDragTool, TargetsAndStroke) {
    struct Case {
        const char* name;
        bool select_second;
        Point press;
        std::optional<int> target;  // 0 first, 1 second
    };
    const Case cases[] = {
        {"the first selected wins over the one under the pointer", true, {150, 150}, 1},
        {"nothing selected: the hit item", false, {150, 100}, 0},
        {"nothing selected, nothing hit", false, {500, 50}, std::nullopt},
    };
    for (const bool erase : {false, true}) {
        for (const Case& c : cases) {
            ToolFixture f;
            const ItemId ids[] = {add_box(f.d, SpreadRef::doc(0), {100, 100, 200, 200}),
                                  add_box(f.d, SpreadRef::doc(0), {300, 300, 350, 350})};
            f.relayout();
            // The second box comes first in the selection, so it is the target although the press
            // at (150, 150) lies inside the first box.
            if (c.select_second) f.sel.items = {ids[1], ids[0]};
            f.view.zoom = 3;
            PathDragTool tool(erase);
            EXPECT_EQ(tool.id(), erase ? "erase" : "smooth");
            f.at(tool, P, c.press);
            // 0.1 points at zoom 3 is 0.3 pixels. The pencil would drop such a move, but this tool
            // keeps it, so three points are expected.
            f.at(tool, D, {c.press.x + 0.1, c.press.y});
            const auto done = f.at(tool, R, {c.press.x + 10, c.press.y});
            // Without a target the release sends nothing, and the checks below would have no
            // action to read.
            if (!c.target) {
                EXPECT_TRUE(done.empty()) << c.name;
                continue;
            }
            ASSERT_EQ(done.size(), 1u) << c.name;
            EXPECT_EQ(std::get<Action::Run>(done[0].value).id, erase ? "path.erase" : "path.smooth");
            EXPECT_EQ(params_of(done), (json::Value{{"id", ids[*c.target].value},
                                                     {"points",
                                                      {{c.press.x, c.press.y},
                                                       {c.press.x + 0.1, c.press.y},
                                                       {c.press.x + 10, c.press.y}}},
                                                     {"tolerance", 2.0}}))
                << c.name;
        }
    }
}

TEST(PathDragTool, StrokeOverlay) {
    ToolFixture f;
    f.sel.items = {add_box(f.d, SpreadRef::doc(0), {100, 100, 200, 200})};
    f.relayout();
    PathDragTool tool(true);
    f.at(tool, P, {100, 150});
    f.at(tool, D, {120, 150});
    const auto shown = tool.overlays(f.cx());
    ASSERT_EQ(shown.size(), 1u);
    const auto& path = std::get<Overlay::Path>(shown[0].value);
    EXPECT_EQ(path.color, (doc::Rgb8{220, 60, 60}));
    // The overlay is in canvas coordinates, unlike the points in the command; anchor 1 is the
    // dragged point.
    EXPECT_EQ(path.path.subpaths[0].anchors[1].point, f.canvas({120, 150}));
}

}  // namespace pencil_test
}  // namespace brivane::tools::pencil
