/*
 * Drives the navigation and placing tools with pointer events and compares their actions as JSON,
 * from panning and zooming to gap moves and placing into frames. Fixture lays out a two-spread
 * document at zoom 2, its run method sends a list of events to a tool and collects the actions,
 * and dump turns them into one JSON array. A tool keeps its gesture between calls to run, so
 * several tests stop halfway to look at busy, the cursor or the overlays and send the release
 * later.
 */
#include "tools/nav.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "doc/selection.h"
#include "helpers.h"
#include "tools/tool.h"

namespace brivane::tools::nav {
namespace nav_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using json::Value;
using namespace tools::testing;

// These hide the constants of the same names from helpers.h.
constexpr auto P = PointerPhase::Press;
constexpr auto D = PointerPhase::Drag;
constexpr auto R = PointerPhase::Release;

// Two spreads: two 300 × 400 pages, then one 500 × 600 page. On the first spread an empty
// frame (10, 10, 110, 110), a text frame (150, 10, 250, 110) and a graphic frame (10, 200,
// 110, 300). Positions are the first spread's coordinates unless a test says otherwise.
struct Fixture {
    doc::Document d = with_spreads({{page(0, doc::PageSide::Left, 300, 400), page(300, doc::PageSide::Right, 300, 400)},
                                    {page(0, doc::PageSide::Single, 500, 600)}});
    doc::Selection sel;
    // One spread unit is two screen pixels, so a result in pixels is told apart from one in spread
    // units.
    ViewSettings view{.zoom = 2};
    CanvasLayout layout;
    ItemId empty, text, graphic;

    Fixture() {
        empty = add_box(d, SpreadRef::doc(0), {10, 10, 110, 110});
        doc::Item t = box(d, {150, 10, 250, 110});
        // The content is set before insertion, because the item is then moved into the document.
        t.content = doc::Content(doc::TextFrame{});
        text = *d.insert_item(SpreadRef::doc(0), std::move(t));
        doc::Item g = box(d, {10, 200, 110, 300});
        g.content = doc::Content(doc::Graphic{});
        graphic = *d.insert_item(SpreadRef::doc(0), std::move(g));
        layout = CanvasLayout::new_(d, false);
    }
    ToolContext cx() const { return {.view = view, .doc = d, .selection = sel, .layout = layout}; }
    // Goes through the slot of the given spread, so the same numbers mean another canvas point on
    // the second spread.
    Point canvas(Point p, std::size_t spread = 0) const { return layout.slots[spread].xf.apply(p); }
    // The actions of a run of events, each in the first spread's coordinates.
    std::vector<Action> run(Tool& tool, std::vector<std::pair<PointerPhase, Point>> events, Mods mods = {}) {
        std::vector<Action> out;
        for (const auto& [phase, p] : events)
            for (Action& a : tool.pointer(cx(), {canvas(p), phase, mods})) out.push_back(std::move(a));
        return out;
    }
};

// Each action as one JSON value: {"kind": params} (Begin, Commit etc. as their names).
Value dump(const std::vector<Action>& actions) {
    // Starts as an empty array, so that no actions compares equal to Value::array() and not to
    // null.
    Value out = Value::array();
    for (const Action& a : actions)
        out.push_back(std::visit(
            [](const auto& v) -> Value {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Action::Begin>) return {{"begin", v.label}};
                if constexpr (std::is_same_v<T, Action::Preview>) return {{"preview", v.id}, {"params", v.params}};
                if constexpr (std::is_same_v<T, Action::Commit>) return "commit";
                if constexpr (std::is_same_v<T, Action::Cancel>) return "cancel";
                if constexpr (std::is_same_v<T, Action::Run>) return {{"run", v.id}, {"params", v.params}};
                if constexpr (std::is_same_v<T, Action::OpenDialog>)
                    return {{"dialog", v.dialog}, {"values", v.values}};
                if constexpr (std::is_same_v<T, Action::SetTool>) return {{"tool", v.id}};
                if constexpr (std::is_same_v<T, Action::View>) return {{"view", v.request}};
            },
            a.value));
    return out;
}

TEST(NavTools, HandPansAndPowerZooms) {
    Fixture f;
    HandTool hand;
    EXPECT_EQ(hand.cursor(f.cx(), {}, {}), cursor::HAND_OPEN);
    // The press gives no action, yet it starts the gesture, as busy and the closed hand show.
    EXPECT_EQ(dump(f.run(hand, {{P, {100, 100}}})), Value::array());
    EXPECT_TRUE(hand.busy());
    EXPECT_EQ(hand.cursor(f.cx(), {}, {}), cursor::HAND_CLOSED);
    // The pan is measured from the press, in screen pixels (zoom 2).
    EXPECT_EQ(dump(f.run(hand, {{D, {110, 95}}, {D, {120, 90}}, {R, {120, 90}}})),
              (Value{{{"view", {{"pan", {20.0, -10.0}}}}}, {{"view", {{"pan", {40.0, -20.0}}}}}}));
    EXPECT_FALSE(hand.busy());

    // With alt held, the press and the release each give an action too, so three events make three
    // phases.
    const Value power = dump(f.run(hand, {{P, {100, 100}}, {D, {110, 100}}, {R, {110, 100}}}, {.alt = true}));
    ASSERT_EQ(power.size(), 3u);
    const char* phases[] = {"start", "move", "end"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(power[i]["view"]["powerZoom"], phases[i]);
    // The position is sent in canvas coordinates, not in those of the spread.
    EXPECT_EQ(power[1]["view"]["at"], (Value{f.canvas({110, 100}).x, f.canvas({110, 100}).y}));
}

TEST(NavTools, ZoomClicksAndScrubs) {
    Fixture f;
    ZoomTool zoom;
    const Point c = f.canvas({100, 100});
    const Value at = {c.x, c.y};
    // A click, a drag under 3 screen pixels, and a release without a press zoom at the release point.
    EXPECT_EQ(dump(f.run(zoom, {{P, {100, 100}}, {R, {100, 100}}})),
              (Value{{{"view", {{"factor", 2.0}, {"zoomAt", at}}}}}));
    // One unit at zoom 2 is 2 pixels, still a click. The press is at 99 and the release at 100, so
    // the expected point shows which of them is used.
    EXPECT_EQ(dump(f.run(zoom, {{P, {99, 100}}, {D, {100, 100}}, {R, {100, 100}}})),
              (Value{{{"view", {{"factor", 2.0}, {"zoomAt", at}}}}}));
    EXPECT_EQ(dump(f.run(zoom, {{R, {100, 100}}}, {.alt = true})),
              (Value{{{"view", {{"factor", 0.5}, {"zoomAt", at}}}}}));
    EXPECT_EQ(zoom.cursor(f.cx(), {.alt = true}, {}), cursor::ZOOM_OUT);
    EXPECT_EQ(zoom.cursor(f.cx(), {}, {}), cursor::ZOOM_IN);

    // 75 points at zoom 2 are 150 pixels: the zoom times e; then clamped at 40 however far.
    const Value scrub = dump(f.run(zoom, {{P, {100, 100}}, {D, {175, 100}}, {D, {1000, 100}}, {D, {2000, 100}}}));
    EXPECT_TRUE(zoom.busy());
    ASSERT_EQ(scrub.size(), 3u);
    EXPECT_NEAR(scrub[0]["view"]["factor"].get<double>(), std::numbers::e, 1e-12);
    // A scrub stays centred on the press point, although the pointer is by then at 175.
    EXPECT_EQ(scrub[0]["view"]["zoomAt"], at);
    EXPECT_DOUBLE_EQ(scrub[1]["view"]["factor"].get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(scrub[2]["view"]["factor"].get<double>(), 20.0);
    // The release after a scrub gives nothing, so the click zoom isn't added on top.
    EXPECT_EQ(dump(f.run(zoom, {{R, {2000, 100}}})), Value::array());
    EXPECT_FALSE(zoom.busy());
}

TEST(NavTools, PageOpensThePageSizeForm) {
    Fixture f;
    PageTool tool;
    // Sends a release without a press before it, which is enough for this tool.
    const auto release = [&](Point p, std::size_t spread) {
        return dump(tool.pointer(f.cx(), {f.canvas(p, spread), R, {}}));
    };
    // Page numbers start at 1 and run on across spreads, so the one page of the second spread is
    // number 3.
    const auto form = [](std::uint64_t n, double w, double h) {
        return Value{{{"dialog", "cmd:layout.pageSize"}, {"values", {{"height", h}, {"pages", {n}}, {"width", w}}}}};
    };
    // The point lies inside the empty frame, which doesn't keep the page from being picked.
    EXPECT_EQ(release({100, 100}, 0), form(1, 300, 400));
    EXPECT_EQ(release({450, 399}, 0), form(2, 300, 400));
    EXPECT_EQ(release({250, 300}, 1), form(3, 500, 600));
    // Below a page, in the gap between spreads, and on press alone: nothing.
    EXPECT_EQ(release({100, 410}, 0), Value::array());
    EXPECT_EQ(release({100, 650}, 1), Value::array());
    EXPECT_EQ(dump(tool.pointer(f.cx(), {f.canvas({100, 100}), P, {}})), Value::array());
}

TEST(NavTools, TypeOnAPathAndGap) {
    Fixture f;
    PathTypeTool type;
    // The point is on the frame's left edge, x = 10. The command has to come before the switch to
    // the type tool.
    EXPECT_EQ(dump(f.run(type, {{P, {10, 50}}, {R, {10, 50}}})),
              (Value{{{"run", "type.onPath"}, {"params", {{"id", f.empty.value}}}}, {{"tool", "type"}}}));
    EXPECT_EQ(dump(f.run(type, {{R, {150, 50}}})), Value::array());   // a text frame
    EXPECT_EQ(dump(f.run(type, {{R, {500, 350}}})), Value::array());  // no item

    GapTool gap;
    // x = 120 lies between the empty frame, which ends at 110, and the text frame, which starts at
    // 150. Without a drag there is not even a Begin.
    EXPECT_EQ(dump(f.run(gap, {{P, {120, 50}}, {R, {120, 50}}})), Value::array());
    // Half a unit is 1 pixel at zoom 2, too little to start a move.
    EXPECT_EQ(dump(f.run(gap, {{P, {120, 50}}, {D, {120.5, 50}}, {R, {120.5, 50}}})), Value::array());
    const Value spread = {{"index", 0}, {"kind", "doc"}};
    // "at" stays the press point through the whole drag, while dx grows from there: 125 gives 5
    // and 130 gives 10, not another 5.
    const auto move = [&](double dx) {
        return Value{{"preview", "gap.move"},
                     {"params", {{"at", {120.0, 50.0}}, {"dx", dx}, {"dy", 0.0}, {"spread", spread}}}};
    };
    // Begin comes with the first drag that counts, just ahead of its preview, and is not repeated
    // by the second.
    EXPECT_EQ(dump(f.run(gap, {{P, {120, 50}}, {D, {125, 50}}, {D, {130, 50}}})),
              (Value{{{"begin", "Move Gap"}}, move(5), move(10)}));
    EXPECT_TRUE(gap.busy());
    // The braces make a one-element array, the shape dump gives to a single action.
    EXPECT_EQ(dump(f.run(gap, {{R, {130, 50}}})), Value{"commit"});
    EXPECT_FALSE(gap.busy());
}

TEST(NavTools, ConveyorAndPlaceGun) {
    Fixture f;
    // The flag picks the role: false collects items, true places them.
    ConveyorTool collector(false), placer(true);
    EXPECT_EQ(collector.id(), "contentCollector");
    EXPECT_EQ(placer.id(), "contentPlacer");
    EXPECT_EQ(dump(f.run(collector, {{P, {10, 50}}, {R, {10, 50}}})),
              (Value{{{"run", "conveyor.collect"}, {"params", {{"ids", {f.empty.value}}}}}}));
    EXPECT_EQ(dump(f.run(collector, {{P, {500, 350}}})), Value::array());
    const Value spread = {{"index", 0}, {"kind", "doc"}};
    // Alt turns into keep, and the point comes back in the first spread's coordinates.
    EXPECT_EQ(dump(f.run(placer, {{P, {400, 300}}, {R, {400, 300}}}, {.alt = true})),
              (Value{{{"run", "conveyor.place"},
                      {"params", {{"keep", true}, {"spread", spread}, {"x", 400.0}, {"y", 300.0}}}}}));

    PlaceGun gun;
    EXPECT_EQ(gun.cursor(f.cx(), {}, {}), cursor::PLACE);
    // Unlike the zoom tool, the gun ignores a release that had no press, even over an empty frame.
    EXPECT_EQ(dump(f.run(gun, {{R, {10, 50}}})), Value::array());
    const auto drop = [](Value params) { return Value{{{"run", "place.drop"}, {"params", std::move(params)}}}; };
    // A click on an empty or a graphic frame places into it.
    EXPECT_EQ(dump(f.run(gun, {{P, {10, 50}}, {R, {10.5, 50}}})), drop({{"frame", f.empty.value}}));
    EXPECT_EQ(dump(f.run(gun, {{P, {10, 250}}, {R, {10, 250}}})), drop({{"frame", f.graphic.value}}));
    // On a text frame: a zero-size rectangle at the point.
    EXPECT_EQ(dump(f.run(gun, {{P, {150, 50}}, {R, {150, 50}}})),
              drop({{"rect", {150.0, 50.0, 150.0, 50.0}}, {"spread", spread}, {"x", 150.0}, {"y", 50.0}}));
    // A drag up and left: the normalised rectangle, the marquee while pressed.
    f.run(gun, {{P, {400, 300}}, {D, {350, 200}}});
    ASSERT_EQ(gun.overlays(f.cx()).size(), 1u);
    const geom::Rect m = std::get<Overlay::Marquee>(gun.overlays(f.cx())[0].value).rect;
    // The marquee is in canvas coordinates, whereas the rectangle sent on release is in those of
    // the spread.
    EXPECT_EQ(m, geom::Rect::from_points(f.canvas({350, 200}), f.canvas({400, 300})));
    // The rectangle is sorted to run from (350, 200) to (400, 300), but x and y keep the press
    // point (400, 300), here its bottom right corner.
    EXPECT_EQ(dump(f.run(gun, {{R, {350, 200}}})),
              drop({{"rect", {350.0, 200.0, 400.0, 300.0}}, {"spread", spread}, {"x", 400.0}, {"y", 300.0}}));
    EXPECT_TRUE(gun.overlays(f.cx()).empty());
}

TEST(NavTools, CreateAnswersTheTools) {
    for (const char* id : {"gradientSwatch", "gradientFeather", "hand", "zoom", "page", "typeOnPath", "gap",
                           "contentCollector", "contentPlacer", "placeGun"}) {
        const auto tool = create(id);
        EXPECT_EQ(tool->id(), id);
        // The id alone isn't taken as proof of a real tool, so a NoopTool under the right id fails
        // as well.
        EXPECT_EQ(dynamic_cast<NoopTool*>(tool.get()), nullptr) << id;
    }
}

}  // namespace nav_test
}  // namespace brivane::tools::nav
