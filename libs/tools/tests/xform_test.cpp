/*
 * Drives the transform tools and the eyedropper with pointer events and checks the parameters of
 * the actions they return. A press on a selection gives Begin, each drag a Preview with factors or
 * an angle, and the release a Commit. Most expected numbers follow from the selected box's centre
 * at (150, 150) and the distance of press and pointer from it. Snapping tests switch on
 * smartGuides and add a second box as the target, placed so that one match at most is in reach.
 */
#include "tools/xform.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "doc/selection.h"
#include "helpers.h"

namespace brivane::tools::xform {
namespace xform_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using geom::Rect;
using namespace tools::testing;

constexpr auto P = PointerPhase::Press;
constexpr auto D = PointerPhase::Drag;
constexpr auto R = PointerPhase::Release;

// One spread of one 600 × 400 page; the selected box (100, 100, 200, 200) has its centre at
// (150, 150); snapping off unless a test turns it on. Positions are spread coordinates.
struct Fixture {
    doc::Document d = with_spreads({{page(0, doc::PageSide::Single, 600, 400)}});
    doc::Selection sel;
    ViewSettings view{.zoom = 1, .snap_zone = 4, .snapToGuides = false, .smartGuides = false};
    // Built once in the constructor. Boxes that tests add later need no new layout, since the
    // single page stays where it is.
    CanvasLayout layout;
    ItemId selected;

    Fixture() {
        selected = add_box(d, SpreadRef::doc(0), {100, 100, 200, 200});
        sel.items = {selected};
        layout = CanvasLayout::new_(d, false);
    }
    // Put together anew for each event, so a test can change view or selection between two events.
    ToolContext cx() const { return {.view = view, .doc = d, .selection = sel, .layout = layout}; }
    Point canvas(Point p) const { return layout.slots.front().xf.apply(p); }
    std::vector<Action> at(Tool& tool, PointerPhase phase, Point p, Mods mods = {}) {
        return tool.pointer(cx(), {canvas(p), phase, mods});
    }
    // The parameter `key` of a drag's one preview.
    json::Value drag(Tool& tool, Point press, Point to, const char* key, Mods mods = {}) {
        at(tool, P, press);
        const auto actions = at(tool, D, to, mods);
        if (actions.size() != 1) return "no single action";
        const auto* preview = std::get_if<Action::Preview>(&actions[0].value);
        if (!preview) return "no preview";
        return preview->params[key];
    }
};

TEST(XformTool, PressDragRelease) {
    for (const char* name : {"rotate", "scale", "shear"}) {
        Fixture f;
        XformTool tool(name);
        // Without a press before them, a release and a drag have nothing to work on and must stay
        // silent.
        EXPECT_TRUE(f.at(tool, R, {150, 150}).empty()) << name;
        EXPECT_TRUE(f.at(tool, D, {150, 150}).empty()) << name;
        const auto begun = f.at(tool, P, {200, 150});
        ASSERT_EQ(begun.size(), 1u);
        const std::string label = std::get<Action::Begin>(begun[0].value).label;
        // name is a plain character pointer; the std::string makes this a comparison of the text,
        // not of addresses.
        EXPECT_EQ(label, name == std::string("rotate") ? "Rotate" : name == std::string("scale") ? "Scale" : "Shear");
        EXPECT_TRUE(tool.busy());
        const auto preview = f.at(tool, D, {210, 160});
        ASSERT_EQ(preview.size(), 1u);
        EXPECT_EQ(std::get<Action::Preview>(preview[0].value).id, std::string("transform.") + name);
        const auto done = f.at(tool, R, {210, 160});
        ASSERT_EQ(done.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<Action::Commit>(done[0].value));
        EXPECT_FALSE(tool.busy());
        EXPECT_EQ(tool.cursor(f.cx(), {}, {0, 0}), name == std::string("rotate") ? cursor::ROTATE : cursor::CROSSHAIR);

        // Nothing selected: a press opens nothing.
        f.sel.items.clear();
        EXPECT_TRUE(f.at(tool, P, {200, 150}).empty()) << name;
        EXPECT_FALSE(tool.busy());
        EXPECT_TRUE(f.at(tool, R, {200, 150}).empty()) << name;
    }
}

TEST(XformTool, Rotate) {
    struct Case {
        const char* name;
        Point to;  // the press is at (200, 150), right of the centre
        Mods mods;
        double angle;
    };
    // The canvas y axis points down, so moving from the right of the centre to below it turns
    // clockwise on screen and gives -90. With Shift the angle goes to the nearest multiple of 45:
    // 50 becomes 45, while 0.35 radians, about 20 degrees, is nearer to 0.
    const Case cases[] = {
        {"clockwise on screen is negative", {150, 200}, {}, -90},
        {"counter-clockwise is positive", {150 + 50 * std::cos(0.5), 150 - 50 * std::sin(0.5)}, {},
         0.5 * 180 / std::numbers::pi},
        {"shift: 50 degrees become 45", {150 + 50 * std::cos(50 * std::numbers::pi / 180),
                                          150 + 50 * std::sin(50 * std::numbers::pi / 180)},
         {.shift = true}, -45},
        {"shift: 20 degrees become 0", {150 + 50 * std::cos(0.35), 150 + 50 * std::sin(0.35)}, {.shift = true}, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        XformTool tool("rotate");
        EXPECT_NEAR(f.drag(tool, {200, 150}, c.to, "angle", c.mods).get<double>(), c.angle, 1e-9) << c.name;
    }
}

TEST(XformTool, RotateSnapsToAnotherItemsAngle) {
    Fixture f;
    f.view.smartGuides = true;
    const ItemId other = add_box(f.d, SpreadRef::doc(0), {300, 300, 340, 340});
    // The minus sign comes from the same downward axis: a rotation by -30 degrees looks
    // counter-clockwise, which the tool counts as positive.
    f.d.item_mut(other)->xf = geom::Affine::rotate(-30 * std::numbers::pi / 180);  // at 30 degrees
    XformTool tool("rotate");
    // 29 degrees counter-clockwise on screen: the selected item would be at 29, and snaps to 30.
    const double a = 29 * std::numbers::pi / 180;
    EXPECT_NEAR(f.drag(tool, {200, 150}, {150 + 50 * std::cos(a), 150 - 50 * std::sin(a)}, "angle").get<double>(), 30,
                1e-9);
    // The snap shows a guide while the drag lasts; the release must take it away.
    EXPECT_FALSE(tool.overlays(f.cx()).empty());
    f.at(tool, R, {0, 0});
    EXPECT_TRUE(tool.overlays(f.cx()).empty());
}

TEST(XformTool, Scale) {
    struct Case {
        const char* name;
        Point press, to;
        Mods mods;
        double sx, sy;
    };
    // Each factor is the pointer's distance from the centre divided by that of the press, per axis
    // and with sign. From (200, 200), 50 off the centre, to (100, 225) gives -50 / 50 = -1 and 75
    // / 50 = 1.5. Shift takes the larger size without its sign: to (75, 125) gives -1.5 and -0.5,
    // so both become 1.5. A press distance of 0 counts as 1e-6, hence 1 / 1e-6 = 1e6.
    const Case cases[] = {
        {"twice as far", {200, 200}, {250, 250}, {}, 2, 2},
        {"across the centre flips", {200, 200}, {100, 225}, {}, -1, 1.5},
        {"shift: both the larger, positive", {200, 200}, {100, 175}, {.shift = true}, 1, 1},
        {"shift with a flip on both", {200, 200}, {75, 125}, {.shift = true}, 1.5, 1.5},
        {"press on the centre's vertical line: the 1e-6 floor", {150, 200}, {151, 200}, {}, 1e6, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        XformTool tool("scale");
        f.at(tool, P, c.press);
        const auto actions = f.at(tool, D, c.to, c.mods);
        ASSERT_EQ(actions.size(), 1u);
        const auto& params = std::get<Action::Preview>(actions[0].value).params;
        EXPECT_NEAR(params["sx"].get<double>(), c.sx, 1e-6) << c.name;
        EXPECT_NEAR(params["sy"].get<double>(), c.sy, 1e-9) << c.name;
    }
}

TEST(XformTool, ScaleSnapsTheScaledBounds) {
    struct Case {
        const char* name;
        bool snapping;
        Point to;
        Mods mods;
        double sx, sy;
    };
    // The right edge of the scaled box (centre 150) at 150 + 101 = 251 lies 1 point from the
    // other item's left edge at 250: the width becomes 200.
    const Case cases[] = {
        {"snapping off", false, {251, 230}, {}, 2.02, 1.6},
        {"the right edge snaps", true, {251, 230}, {}, 2, 1.6},
        {"uniform: the other side follows", true, {251, 230}, {.shift = true}, 2, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.view.smartGuides = c.snapping;
        // This box lies at the bottom of the page, so its left edge is in reach but its top and
        // bottom are not.
        add_box(f.d, SpreadRef::doc(0), {250, 380, 300, 390});
        XformTool tool("scale");
        f.at(tool, P, {200, 200});
        const auto actions = f.at(tool, D, c.to, c.mods);
        ASSERT_EQ(actions.size(), 1u);
        const auto& params = std::get<Action::Preview>(actions[0].value).params;
        EXPECT_NEAR(params["sx"].get<double>(), c.sx, 1e-9) << c.name;
        EXPECT_NEAR(params["sy"].get<double>(), c.sy, 1e-9) << c.name;
        EXPECT_EQ(tool.overlays(f.cx()).empty(), !c.snapping) << c.name;
    }
    // A selection inside a group has no spread bounds: nothing snaps.
    Fixture f;
    f.view.smartGuides = true;
    add_box(f.d, SpreadRef::doc(0), {250, 380, 300, 390});
    XformTool tool("scale");
    // The id 999 is in no spread, which is enough to leave the whole selection without bounds. The
    // factor stays 101 / 50 = 2.02 although the target edge is just 1 point away.
    f.sel.items = {f.selected, ItemId{999}};
    EXPECT_NEAR(f.drag(tool, {200, 200}, {251, 230}, "sx").get<double>(), 2.02, 1e-9);
    EXPECT_TRUE(tool.overlays(f.cx()).empty());
}

TEST(XformTool, ScaleMatchesLengthsButNeverSnapsAFactorThatIsNotFinite) {
    struct Case {
        const char* name;
        Rect other;
        Point press, to;
        std::optional<double> sx;  // none: sent as null
        double sy;
        bool guides;
    };
    // In the first case 74.5 / 50 = 1.49 makes the 100 wide box 149 wide, and matching 150 gives
    // 1.5. In the second, about 1e303 / 1e-6 = 1e309 exceeds the largest double, near 1.8e308, and
    // becomes infinite. The vertical factor, 80 / 50 = 1.6, must come through unharmed in both.
    const Case cases[] = {
        // The scaled width 149 lies 1 point from the other item's width 150 and no edge is
        // near: the width becomes 150; the height (160) matches nothing.
        {"the width matches another item's", {400, 350, 550, 360}, {200, 200}, {224.5, 230}, 1.5, 1.6, true},
        // A press on the centre's vertical line divides by the 1e-6 floor; far enough out the
        // factor is no longer finite: it goes as null and nothing snaps.
        {"a press on the centre line, overflowing", {250, 380, 300, 390}, {150, 200}, {1e303, 230}, std::nullopt,
         1.6, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.view.smartGuides = true;
        add_box(f.d, SpreadRef::doc(0), c.other);
        XformTool tool("scale");
        f.at(tool, P, c.press);
        const auto actions = f.at(tool, D, c.to);
        ASSERT_EQ(actions.size(), 1u) << c.name;
        const auto& params = std::get<Action::Preview>(actions[0].value).params;
        if (c.sx) EXPECT_NEAR(params["sx"].get<double>(), *c.sx, 1e-9) << c.name;
        else EXPECT_TRUE(params["sx"].is_null()) << c.name;
        EXPECT_NEAR(params["sy"].get<double>(), c.sy, 1e-9) << c.name;
        EXPECT_EQ(tool.overlays(f.cx()).empty(), !c.guides) << c.name;
    }
}

TEST(XformTool, ScaleWithAPressThatIsNoNumber) {
    Fixture f;
    f.view.smartGuides = true;
    XformTool tool("scale");
    tool.pointer(f.cx(), {f.canvas({200, 200}), P, {}});
    // Set directly on the tool after a normal press, so that only x is NaN and y keeps its value.
    tool.press = {std::numeric_limits<double>::quiet_NaN(), tool.press.y};
    const auto actions = tool.pointer(f.cx(), {f.canvas({250, 250}), D, {}});
    ASSERT_EQ(actions.size(), 1u);
    const auto& params = std::get<Action::Preview>(actions[0].value).params;
    // Each axis stands alone: the NaN makes sx null, while sy is still 100 / 50 = 2.
    EXPECT_TRUE(params["sx"].is_null());
    EXPECT_DOUBLE_EQ(params["sy"].get<double>(), 2);
    EXPECT_TRUE(tool.overlays(f.cx()).empty());
}

TEST(XformTool, Shear) {
    struct Case {
        Point press, to;
        double angle;
    };
    // The angle is the arctangent of the horizontal way over the press's height above the centre,
    // where a height under 20 counts as 20. So 20 / 20 gives 45 degrees, -50 / 50 gives -45, and
    // 20 times the root of 3 over 20 gives 60. Without that minimum a press on the centre would
    // divide by zero.
    const Case cases[] = {
        {{150, 145}, {170, 145}, 45},                           // 5 above the centre: divided by 20
        {{150, 100}, {100, 100}, -45},                          // 50 above: divided by 50
        {{150, 150}, {150 + 20 * std::sqrt(3.0), 150}, 60},     // on the centre
    };
    for (const Case& c : cases) {
        Fixture f;
        XformTool tool("shear");
        EXPECT_NEAR(f.drag(tool, c.press, c.to, "angle").get<double>(), c.angle, 1e-9);
    }
}

TEST(SelectionSpreadBounds, TopLevelItemsOfOneSpread) {
    doc::Document d = with_spreads({{page(0)}, {page(0)}});
    const ItemId a = add_box(d, SpreadRef::doc(0), {0, 0, 10, 10});
    const ItemId b = add_box(d, SpreadRef::doc(0), {20, 30, 40, 50});
    const ItemId c = add_box(d, SpreadRef::doc(1), {0, 0, 10, 10});
    doc::Item group = doc::Item::new_(ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    doc::Content::Group members;
    members.items.push_back(doc::make_shared_part<doc::Item>(box(d, {5, 5, 6, 6})));
    // box() has just used up the latest id, so nextId still holds the member's. It must be read
    // before another item is made.
    const ItemId member{d.nextId};
    group.content = std::move(members);
    const ItemId g = *d.insert_item(SpreadRef::doc(0), std::move(group));
    const ItemId broken = add_box(d, SpreadRef::doc(0), {0, 0, 10, 10});
    // An infinite shift gives this item bounds that are not finite.
    d.item_mut(broken)->xf = geom::Affine::translate({std::numeric_limits<double>::infinity(), 0});

    using Answer = std::optional<std::pair<SpreadRef, Rect>>;
    struct Case {
        std::vector<ItemId> ids;
        Answer expected;
    };
    // The bounds are the union of the items, whatever their order. One item that cannot be used
    // spoils the whole answer: one on another spread, inside a group, with bounds that are not
    // finite, or unknown. The group g itself counts, but its (5, 5, 6, 6) lies within a and adds
    // nothing.
    const Case cases[] = {
        {{}, std::nullopt},
        {{a}, std::pair{SpreadRef::doc(0), Rect{0, 0, 10, 10}}},
        {{b, a}, std::pair{SpreadRef::doc(0), Rect{0, 0, 40, 50}}},
        {{c}, std::pair{SpreadRef::doc(1), Rect{0, 0, 10, 10}}},
        {{a, c}, std::nullopt},
        {{member}, std::nullopt},
        {{a, g}, std::pair{SpreadRef::doc(0), Rect{0, 0, 10, 10}}},
        {{a, broken}, std::nullopt},
        {{a, ItemId{999}}, std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(selection_spread_bounds(d, k.ids), k.expected) << k.ids.size();
}

TEST(Eyedropper, Press) {
    struct Case {
        const char* name;
        bool items, caret;
        Point at;
        const char* expected;  // command id, or null for nothing
    };
    // With items or a caret to apply them to, a press takes over the attributes of the item hit;
    // with neither it selects that item. A miss sends nothing, even with items selected.
    const Case cases[] = {
        {"items selected", true, false, {310, 310}, "object.matchAttributes"},
        {"only a caret", false, true, {310, 310}, "object.matchAttributes"},
        {"nothing selected", false, false, {310, 310}, "selection.set"},
        {"a miss", true, false, {500, 50}, nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        const ItemId hit = add_box(f.d, SpreadRef::doc(0), {300, 300, 350, 350});
        if (!c.items) f.sel.items.clear();
        if (c.caret) f.sel.text = doc::TextSel{};
        EyedropperTool tool;
        const auto actions = f.at(tool, P, c.at);
        EXPECT_TRUE(f.at(tool, R, c.at).empty());
        if (!c.expected) {
            EXPECT_TRUE(actions.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(actions.size(), 1u) << c.name;
        const auto& run = std::get<Action::Run>(actions[0].value);
        EXPECT_EQ(run.id, c.expected) << c.name;
        // The two commands name the hit item differently: selection.set takes a list under "ids",
        // object.matchAttributes a single id under "from".
        const json::Value expected = run.id == "selection.set" ? json::Value{{"ids", {hit.value}}}
                                                               : json::Value{{"from", hit.value}};
        EXPECT_EQ(run.params, expected) << c.name;
        EXPECT_EQ(tool.cursor(f.cx(), {}, c.at), cursor::EYEDROPPER);
        EXPECT_FALSE(tool.busy());
    }
}

}  // namespace xform_test
}  // namespace brivane::tools::xform
