/*
 * Drives GradientTool with made-up pointer events and checks the actions it answers with, its
 * overlay while busy and the vector it proposes. Points are written in spread coordinates; Fixture
 * maps them to the canvas through the first slot's transform and passes them on with a context
 * built from its current state. The answers are compared as text through kinds or as JSON through
 * preview. Fixture holds the document, selection and layout, while the tool keeps the gesture
 * between events, so a drag means nothing without the press before it.
 */
#include "tools/gradient.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "doc/selection.h"
#include "helpers.h"
#include "tools/tool.h"

namespace brivane::tools::gradient {
namespace gradient_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using namespace tools::testing;

// Declared in this namespace, these hide the P, D and R that the using directive above brings in
// from helpers.h.
constexpr auto P = PointerPhase::Press;
constexpr auto D = PointerPhase::Drag;
constexpr auto R = PointerPhase::Release;

// One spread of one 600 × 400 page, turned by `turns` quarter turns; a box (100, 100, 200, 200)
// and a group of two boxes; nothing selected. Positions are spread coordinates.
struct Fixture {
    doc::Document d;
    doc::Selection sel;
    ViewSettings view{.zoom = 1};
    CanvasLayout layout;
    ItemId boxed, group;

    explicit Fixture(std::uint8_t turns = 0) {
        doc::Page p = page(0, doc::PageSide::Single, 600, 400);
        p.viewRotation = turns;
        d = with_spreads({{p}});
        boxed = add_box(d, SpreadRef::doc(0), {100, 100, 200, 200});
        // The group takes its id before its members do, because box advances d.nextId as well.
        doc::Item g = doc::Item::new_(ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
        // The members live in the group's content alone and are not inserted into the spread, so a
        // hit inside one of their rectangles has to lead to the group.
        doc::Content::Group members;
        for (geom::Rect r : {geom::Rect{300, 100, 350, 150}, geom::Rect{400, 100, 450, 150}})
            members.items.push_back(doc::make_shared_part<doc::Item>(box(d, r)));
        g.content = std::move(members);
        group = *d.insert_item(SpreadRef::doc(0), std::move(g));
        // Laid out last, since the slot's transform depends on the viewRotation set above.
        layout = CanvasLayout::new_(d, false);
    }
    ToolContext cx() const { return {.view = view, .doc = d, .selection = sel, .layout = layout}; }
    Point canvas(Point p) const { return layout.slots.front().xf.apply(p); }
    std::vector<Action> at(Tool& tool, PointerPhase phase, Point p, Mods mods = {}) {
        return tool.pointer(cx(), {canvas(p), phase, mods});
    }
};

// Puts a space after each action, so the expected texts end in one too. A kind without a branch
// shows as "other " and breaks the comparison.
std::string kinds(const std::vector<Action>& actions) {
    std::string out;
    for (const Action& a : actions)
        out += std::visit(
            [](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Action::Begin>) return "Begin(" + v.label + ") ";
                if constexpr (std::is_same_v<T, Action::Preview>) return "Preview(" + v.id + ") ";
                if constexpr (std::is_same_v<T, Action::Commit>) return "Commit ";
                if constexpr (std::is_same_v<T, Action::Cancel>) return "Cancel ";
                return "other ";
            },
            a.value);
    return out;
}

TEST(GradientTool, EventsToActions) {
    // At zoom 1, a move of 1 from the press gives no preview and a move of 10 gives one. The last
    // position decides the end: the fourth case previews at 160, goes back to 151 and ends in
    // Cancel, not Commit.
    const struct {
        bool feather;
        bool selected;
        std::vector<std::pair<PointerPhase, Point>> events;
        std::string actions;
    } cases[] = {
        {false, true, {{P, {150, 150}}, {R, {150, 150}}}, "Begin(Gradient) Cancel "},
        {false, true, {{P, {150, 150}}, {D, {151, 150}}, {R, {151, 150}}}, "Begin(Gradient) Cancel "},
        {true,
         true,
         {{P, {150, 150}}, {D, {151, 150}}, {D, {160, 150}}, {R, {160, 150}}},
         "Begin(Gradient Feather) Preview(object.gradientFeather) Commit "},
        {false,
         true,
         {{P, {150, 150}}, {D, {160, 150}}, {D, {151, 150}}, {R, {151, 150}}},
         "Begin(Gradient) Preview(object.gradient) Cancel "},
        // Nothing selected and nothing under the pointer; off every item, outside any gesture.
        {false, false, {{P, {50, 50}}, {D, {80, 80}}, {R, {80, 80}}}, ""},
        {false, true, {{D, {80, 80}}, {R, {80, 80}}}, ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.selected) f.sel.items = {f.boxed};
        GradientTool tool(c.feather);
        EXPECT_EQ(tool.id(), c.feather ? "gradientFeather" : "gradientSwatch");
        std::string got;
        for (const auto& [phase, p] : c.events) {
            got += kinds(f.at(tool, phase, p));
            // The overlay count is held against busy after each drag, whether or not that drag
            // gave a preview.
            if (phase == D) {
                EXPECT_EQ(tool.overlays(f.cx()).size(), tool.busy() ? 1u : 0u);
            }
        }
        EXPECT_EQ(got, c.actions);
        EXPECT_FALSE(tool.busy());
        EXPECT_TRUE(tool.overlays(f.cx()).empty());
        EXPECT_EQ(tool.cursor(f.cx(), {}, {}), cursor::CROSSHAIR);
    }
}

// The one preview of a drag from `from` to `to` (spread coordinates).
json::Value preview(Fixture& f, Tool& tool, Point from, Point to, Mods mods = {}) {
    f.at(tool, P, from);
    const auto actions = f.at(tool, D, to, mods);
    f.at(tool, R, to, mods);
    if (actions.size() != 1 || !std::holds_alternative<Action::Preview>(actions[0].value)) return "no preview";
    return std::get<Action::Preview>(actions[0].value).params;
}

TEST(GradientTool, Vector) {
    Fixture f;
    f.sel.items = {f.boxed};
    GradientTool tool(false);
    // The tool is given canvas points, where x is 300 less (150 goes in as -150), and has to
    // answer in spread coordinates.
    EXPECT_EQ(preview(f, tool, {150, 150}, {190, 120}),
              (json::Value{{"from", {150.0, 150.0}}, {"ids", {f.boxed.value}}, {"to", {190.0, 120.0}}}));

    // Shift at 30 degrees: 45 degrees, the same length.
    const double r = 40, a = std::numbers::pi / 6;
    // The pointer goes to about (184.6, 170). Keeping the length of 40 gives 150 + 28.28 = 178.28
    // on both axes; projecting onto the diagonal would give about 177.32, so the tolerance tells
    // the two apart.
    const json::Value shifted =
        preview(f, tool, {150, 150}, {150 + r * std::cos(a), 150 + r * std::sin(a)}, {.shift = true});
    EXPECT_NEAR(shifted["to"][0].get<double>(), 150 + r / std::numbers::sqrt2, 1e-9);
    EXPECT_NEAR(shifted["to"][1].get<double>(), 150 + r / std::numbers::sqrt2, 1e-9);

    // Nothing selected: a group member under the pointer edits the whole group.
    f.sel.items.clear();
    EXPECT_EQ(preview(f, tool, {310, 110}, {330, 110})["ids"], json::Value({f.group.value}));

    // A quarter-turned spread view: the vector follows the pointer in the spread's axes.
    for (std::uint8_t turns : {1, 2, 3}) {
        Fixture t(turns);
        t.sel.items = {t.boxed};
        GradientTool turned(true);
        // canvas turns the points along with the page, so the tool has to undo that turn, or the
        // vector (40, -30) would come back rotated.
        const json::Value p = preview(t, turned, {150, 150}, {190, 120});
        // A drag without a preview gives a string here, so the test stops before looking up "to".
        ASSERT_TRUE(p.is_object()) << int(turns);
        EXPECT_NEAR(p["to"][0].get<double>(), 190, 1e-9) << int(turns);
        EXPECT_NEAR(p["to"][1].get<double>(), 120, 1e-9) << int(turns);
    }
}

}  // namespace gradient_test
}  // namespace brivane::tools::gradient
