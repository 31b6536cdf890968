// The drawing tools driven through the session: a frame drag is one undo step, a click asks for
// the frame-size dialog, and the pen closes its path on the first anchor.

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "engine/session.h"
#include "fixture.h"
#include "tools/layout.h"

namespace draw_tools_drive_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using geom::Point;
using geom::Rect;
using tools::PointerPhase;

class DrawDrive : public ::testing::Test {
protected:
    void SetUp() override { session.add_document(DocState::new_(document())); }
    DocState& st() { return *session.active_state(); }
    const doc::Document& doc() { return *st().doc; }
    Point canvas(Point p) { return tools::CanvasLayout::new_(doc(), false).slots.front().xf.apply(p); }
    void pointer(PointerPhase phase, Point spread_point, tools::Mods mods = {}) {
        ASSERT_TRUE(session.pointer({canvas(spread_point), phase, mods}, view));
    }
    void click(Point p) {
        pointer(PointerPhase::Press, p);
        pointer(PointerPhase::Release, p);
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const HistoryEntry& e : st().history.undo) out.push_back(e.label);
        return out;
    }
    std::size_t item_count() { return doc().spreads[0]->items.size(); }

    Session session;
    ViewSettings view{.zoom = 1, .snap_zone = 4, .snapToGuides = false, .smartGuides = false};
};

TEST_F(DrawDrive, FrameDragIsOneUndoStep) {
    session.set_tool("ellipseFrame");
    pointer(PointerPhase::Press, {100, 100});
    for (double x = 110; x <= 200; x += 10) pointer(PointerPhase::Drag, {x, 100 + (x - 100) / 2});
    // Arrow keys during the drag make a grid (the command's own 12-point gutter); the session
    // reports the key as used.
    const auto used = session.tool_key(tools::ToolKey::ArrowRight, {}, view);
    ASSERT_TRUE(used);
    EXPECT_TRUE(*used);
    pointer(PointerPhase::Release, {200, 150});
    EXPECT_EQ(labels(), std::vector<std::string>{"Create Ellipse Frame"});
    ASSERT_EQ(item_count(), 2u);
    EXPECT_EQ(doc().spreads[0]->items[0]->bounds(), (Rect{100, 100, 144, 150}));
    EXPECT_EQ(doc().spreads[0]->items[1]->bounds(), (Rect{156, 100, 200, 150}));
    ASSERT_TRUE(session.execute("edit.undo", json::Value::object()));
    EXPECT_EQ(item_count(), 0u);

    // A click asks for the dialog and changes nothing.
    session.set_tool("line");
    click({40, 50});
    EXPECT_EQ(item_count(), 0u);
    ASSERT_EQ(session.ui_requests.size(), 1u);
    const auto& open = std::get<UiRequest::OpenDialog>(session.ui_requests[0].value);
    EXPECT_EQ(open.dialog, "frameSize");
    EXPECT_EQ(open.values["shape"], "line");
    EXPECT_EQ(open.values["x"], 40.0);
    EXPECT_EQ(open.values["width"], 72);
}

TEST_F(DrawDrive, PenClosesOnItsFirstAnchor) {
    session.set_tool("pen");
    click({100, 100});
    click({200, 100});
    click({200, 200});
    click({101, 101});
    ASSERT_EQ(item_count(), 1u);
    const doc::Item& path = *doc().spreads[0]->items[0];
    ASSERT_EQ(path.path.subpaths.size(), 1u);
    EXPECT_EQ(path.path.subpaths[0].anchors.size(), 3u);
    EXPECT_TRUE(path.path.subpaths[0].closed);
    EXPECT_EQ(labels().size(), 3u);  // create, append, close
    EXPECT_FALSE(session.tool->busy());
    // Escape after a finished path has nothing to deselect.
    const auto used = session.tool_key(tools::ToolKey::Escape, {}, view);
    ASSERT_TRUE(used);
    EXPECT_FALSE(*used);
}

}  // namespace draw_tools_drive_test
