// The selection and transform tools driven through the session: real tools, real command rows,
// one undo step a drag.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "engine/session.h"
#include "fixture.h"
#include "tools/layout.h"

namespace tools_drive_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using geom::Point;
using geom::Rect;
using tools::PointerPhase;

class ToolsDrive : public ::testing::Test {
protected:
    // Both boxes lie on the first spread. Rectangles are left, top, right, bottom, so the first
    // box is 100 wide and 50 high.
    void SetUp() override {
        doc::Document d = document();
        first = add_box(d, 0, {100, 100, 200, 150});
        second = add_box(d, 0, {300, 300, 360, 360});
        session.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *session.active_state(); }
    // Looks the document up afresh each time. A reference kept across a command could refer to a
    // version that is no longer current.
    const doc::Document& doc() { return *st().doc; }
    // Tests give points in spread coordinates, but the session expects canvas points, so the first
    // spread's transform is applied.
    Point canvas(Point p) { return tools::CanvasLayout::new_(doc(), false).slots.front().xf.apply(p); }
    void pointer(PointerPhase phase, Point spread_point, tools::Mods mods = {}) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(session.pointer({canvas(spread_point), phase, mods}, view));
    }
    void drag(Point from, Point to, tools::Mods mods = {}) {
        pointer(PointerPhase::Press, from, mods);
        // The halfway event makes each gesture preview twice, so a move that added up its previews
        // would end in the wrong place.
        pointer(PointerPhase::Drag, from.lerp(to, 0.5), mods);
        pointer(PointerPhase::Drag, to, mods);
        pointer(PointerPhase::Release, to, mods);
    }
    Rect bounds(doc::ItemId id) { return doc().item(id)->bounds(); }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const HistoryEntry& e : st().history.undo) out.push_back(e.label);
        return out;
    }

    Session session;
    // Both guide options are off, so nearby guides cannot pull a drag away from the exact numbers
    // expected below.
    ViewSettings view{.zoom = 1, .snap_zone = 4, .snapToGuides = false, .smartGuides = false};
    doc::ItemId first, second;
};

TEST_F(ToolsDrive, ClickMoveAndUndo) {
    drag({150, 125}, {187, 135});
    EXPECT_EQ(st().selection.items, std::vector<doc::ItemId>{first});
    // The pointer travels 37 across and 10 down, so the left edge goes from 100 to 137 and the top
    // from 100 to 110.
    EXPECT_EQ(bounds(first), (Rect{137, 110, 237, 160}));
    EXPECT_EQ(labels(), std::vector<std::string>{"Move"});
    ASSERT_TRUE(session.execute("edit.undo", json::Value::object()));
    EXPECT_EQ(bounds(first), (Rect{100, 100, 200, 150}));

    // Alt duplicates: the copy moves, the original stays.
    drag({150, 125}, {150, 200}, {.alt = true});
    EXPECT_EQ(labels().back(), "Duplicate");
    EXPECT_EQ(bounds(first), (Rect{100, 100, 200, 150}));
    ASSERT_EQ(st().selection.items.size(), 1u);
    // The pointer moved 75 down, so the copy's top is 100 + 75 = 175. The copy is also what ends
    // up selected.
    EXPECT_EQ(bounds(st().selection.items.front()), (Rect{100, 175, 200, 225}));
}

TEST_F(ToolsDrive, MarqueeResizeAndRotate) {
    // The press lands on neither box, so the drag draws a marquee instead of moving something.
    drag({50, 50}, {400, 400});
    EXPECT_EQ(st().selection.items, (std::vector<doc::ItemId>{first, second}));

    // The selection box (100, 100, 360, 360) by its bottom-right handle, proportionally.
    const std::size_t before = labels().size();
    drag({360, 360}, {620, 400}, {.shift = true});
    EXPECT_EQ(labels().size(), before + 1);
    EXPECT_EQ(labels().back(), "Resize");
    // The box is 260 wide and the pointer goes 260 further right, which doubles it about (100,
    // 100). The second box's left edge is 200 from there and lands at 100 + 400 = 500.
    EXPECT_EQ(bounds(second), (Rect{500, 500, 620, 620}));

    ASSERT_TRUE(session.execute("edit.undo", json::Value::object()));
    // 12 points beyond the top-left corner, then a quarter turn clockwise with shift.
    const double r = 130 * std::numbers::sqrt2 + 12, a0 = -3 * std::numbers::pi / 4, a1 = a0 + 0.8;
    // The centre of the selection box, (100 + 360) / 2 on both axes. The drag runs along a circle
    // around it, through 0.8 radians or about 46 degrees, and shift settles the turn at 45, whose
    // sine is checked below.
    const Point c{230, 230};
    drag({c.x + r * std::cos(a0), c.y + r * std::sin(a0)}, {c.x + r * std::cos(a1), c.y + r * std::sin(a1)},
         {.shift = true});
    EXPECT_EQ(labels().back(), "Rotate");
    EXPECT_NEAR(doc().item(first)->xf.as_coeffs()[1], std::sin(std::numbers::pi / 4), 1e-9);
}

TEST_F(ToolsDrive, KeysAndTransformTools) {
    st().selection.items = {first};
    ASSERT_TRUE(session.tool_key(tools::ToolKey::ArrowRight, {.shift = true}, view));
    // With shift, one arrow press moves the box 10 points.
    EXPECT_EQ(bounds(first), (Rect{110, 100, 210, 150}));

    session.set_tool("scale");
    drag({210, 150}, {260, 175});  // the centre is (160, 125): twice as far on both axes
    EXPECT_EQ(labels().back(), "Scale");
    // Half the width grows from 50 to 100 and half the height from 25 to 50, so the left edge is
    // 160 - 100 = 60 and the top 125 - 50 = 75.
    EXPECT_EQ(bounds(first), (Rect{60, 75, 260, 175}));

    session.set_tool("selection");
    ASSERT_TRUE(session.tool_key(tools::ToolKey::Delete, {}, view));
    EXPECT_EQ(doc().item(first), nullptr);
    // The first Delete emptied the selection; pressing the key again must still succeed.
    ASSERT_TRUE(session.tool_key(tools::ToolKey::Delete, {}, view));
    EXPECT_EQ(doc().item(second)->id, second);  // nothing selected: nothing deleted
}

}  // namespace tools_drive_test
