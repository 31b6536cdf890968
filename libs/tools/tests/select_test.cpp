/*
 * Tests SelectionTool and the geometry functions behind it: clicks, moves, resizes, rotation, the
 * marquee, anchor editing, keys and double-clicks. A Fixture holds the document, selection, view
 * and layout; a test converts spread positions to canvas positions, feeds them to the tool and
 * compares the returned actions as text. Drags appear there as a Begin, one Preview per drag step
 * and a Commit at release, while single commands appear as Run. The layout is built from the
 * document, so it must be laid out after the spreads are set up and before positions are
 * converted. The tests do not carry the actions out: document and selection change where a test
 * changes them.
 */
#include "tools/select.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "doc/story.h"
#include "doc/selection.h"
#include "doc/settings.h"
#include "helpers.h"

namespace brivane::tools::select {
namespace select_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using geom::Rect;
using namespace tools::testing;

constexpr Mods NO_MODS{};
constexpr Mods SHIFT{.shift = true};
constexpr Mods ALT{.alt = true};
constexpr Mods CMD{.cmd = true};
constexpr Mods SHIFT_ALT{.shift = true, .alt = true};

struct Step {
    PointerPhase phase;
    Point at;  // spread coordinates of the first spread
    Mods mods{};
};

// One spread of one 600 × 400 page (canvas x = spread x − 300 when unturned), snapping off
// unless a test turns it on. Positions in tests are spread coordinates of the first spread.
struct Fixture {
    doc::Document d = with_spreads({{page(0, doc::PageSide::Single, 600, 400)}});
    doc::Selection sel;
    ViewSettings view{.zoom = 1, .snap_zone = 4, .snapToGuides = false, .smartGuides = false};
    // Stays empty until lay_out() builds it. canvas() dereferences the spread's slot, so lay_out()
    // must run first, and again after spreads or page rotations change.
    CanvasLayout layout;

    ItemId add(Rect r, SpreadRef at = SpreadRef::doc(0)) { return add_box(d, at, r); }
    void lay_out() { layout = CanvasLayout::new_(d, false); }
    ToolContext cx() const { return {.view = view, .doc = d, .selection = sel, .layout = layout}; }
    Point canvas(Point p, SpreadRef at = SpreadRef::doc(0)) const { return layout.slot(at)->xf.apply(p); }

    // Each step's actions, joined by " || ".
    std::string run(Tool& tool, std::initializer_list<Step> steps) {
        // Laying out here lets a test change the document right before the call. Positions are
        // mapped through the first spread, so a test that crosses to another spread has to call
        // pointer() itself.
        lay_out();
        std::string out;
        bool first = true;
        for (const Step& s : steps) {
            // A step without actions still adds its separator, so the number of steps stays
            // visible: a silent press and a silent release give " || ".
            out += (first ? "" : " || ") + text_of(tool.pointer(cx(), {canvas(s.at), s.phase, s.mods}));
            first = false;
        }
        return out;
    }
};

// `text` with each name replaced by the number of an id.
std::string with_ids(std::string text, std::initializer_list<std::pair<std::string_view, ItemId>> ids) {
    // The inner loop ends because digits replace the name and cannot form it again. A name must
    // not be empty or occur elsewhere in the expected text; upper-case names such as ID stay apart
    // from JSON keys such as "id".
    for (const auto& [name, id] : ids)
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, name.size(), std::to_string(id.value));
    return text;
}

ItemId add_group(Fixture& f, std::initializer_list<Rect> members) {
    // The group takes its id before its members are made, so the members get the numbers that
    // follow: the first is the group's id + 1, the second + 2. Tests compute member ids from this,
    // so the order of creation must stay.
    doc::Item group = doc::Item::new_(ItemId{++f.d.nextId}, f.d.layers.front().id, doc::Shape::Group, {});
    doc::Content::Group content;
    for (const Rect& r : members) content.items.push_back(doc::make_shared_part<doc::Item>(box(f.d, r)));
    group.content = std::move(content);
    return *f.d.insert_item(SpreadRef::doc(0), std::move(group));
}

constexpr auto P = PointerPhase::Press;
constexpr auto D = PointerPhase::Drag;
constexpr auto R = PointerPhase::Release;

TEST(SelectionTool, Clicks) {
    // Items: a box (10, 10, 110, 60) selected or not; a group of two boxes at (200, 200).
    struct Case {
        const char* name;
        bool direct;
        bool box_selected;
        std::vector<Step> steps;
        std::string expected;
    };
    // Shift on a selected item has two possible meanings, so the toggle waits for the release: a
    // drag in between turns the gesture into a move and the toggle is dropped. On an unselected
    // item there is nothing to wait for, and the press toggles at once. A press at (310, 210)
    // falls in the group's second member, which the direct tool selects instead of the group.
    const Case cases[] = {
        {"empty pasteboard", false, true, {{P, {400, 300}}, {R, {400, 300}}}, R"(Run selection.set {"ids":[]} || )"},
        {"empty pasteboard with shift", false, true, {{P, {400, 300}, SHIFT}, {R, {400, 300}, SHIFT}}, " || "},
        {"a group selects the group", false, false, {{P, {210, 210}}, {R, {210, 210}}},
         R"(Run selection.set {"content":false,"ids":[GROUP]} || )"},
        {"direct: the member, as content", true, false, {{P, {310, 210}}, {R, {310, 210}}},
         R"(Run selection.set {"content":true,"ids":[MEMBER]} || )"},
        {"an item already selected: nothing", false, true, {{P, {50, 30}}, {R, {50, 30}}}, " || "},
        {"shift on an unselected item toggles at once", false, false, {{P, {50, 30}, SHIFT}, {R, {50, 30}, SHIFT}},
         R"(Run selection.toggle {"id":BOX} || )"},
        {"shift on a selected item toggles at release", false, true, {{P, {50, 30}, SHIFT}, {R, {50, 30}, SHIFT}},
         R"( || Run selection.toggle {"id":BOX})"},
        {"a shift drag moves and toggles nothing", false, true,
         {{P, {50, 30}, SHIFT}, {D, {60, 30}, SHIFT}, {R, {60, 30}, SHIFT}},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":10.0,"dy":0.0} || Commit)"},
        {"release without a press", false, true, {{R, {50, 30}}}, ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        const ItemId b = f.add({10, 10, 110, 60});
        const ItemId g = add_group(f, {{200, 200, 250, 250}, {300, 200, 350, 250}});
        if (c.box_selected) f.sel.items = {b};
        SelectionTool tool(c.direct);
        // Needed before the loop, because f.canvas() reads the layout.
        f.lay_out();
        std::string out;
        for (const Step& s : c.steps) {
            const std::string one = text_of(tool.pointer(f.cx(), {f.canvas(s.at), s.phase, s.mods}));
            // Comparing addresses finds the first step, which gets no separator. This works
            // because `s` is a reference into the vector, not a copy.
            out += (&s == &c.steps.front() ? "" : " || ") + one;
        }
        EXPECT_EQ(out, with_ids(c.expected, {{"BOX", b}, {"GROUP", g}, {"MEMBER", ItemId{g.value + 2}}})) << c.name;
        // The step lists end with a release, after which no gesture may be left running.
        EXPECT_FALSE(tool.busy()) << c.name;
    }
}

TEST(SelectionTool, OverridingAParentItem) {
    Fixture f;
    // Cleared so that the spread pushed below is number 0, the index that SpreadRef::parent(0)
    // uses.
    f.d.parents.clear();
    doc::Spread parent;
    parent.id = doc::SpreadId{50};
    parent.pages.push_back(page(0, doc::PageSide::Single, 600, 400));
    f.d.parents.push_back(doc::make_shared_part<doc::Spread>(std::move(parent)));
    const ItemId shown = add_box(f.d, SpreadRef::parent(0), {100, 100, 200, 200});
    // The page names its parent by id (50), not by its position in the list (0). This link is what
    // makes the parent's item show on the page and lets a press reach it.
    doc::make_mut(f.d.spreads.mut(0)).pages[0].parent = doc::SpreadId{50};
    SelectionTool tool(false);
    EXPECT_EQ(f.run(tool, {{P, {150, 150}, {.shift = true, .cmd = true}}}),
              R"(Run layout.overrideParentItems {"ids":[)" + std::to_string(shown.value) + R"(],"page":0})");
    // Shift alone does not reach the parent item, and a shift press on empty space leaves the
    // selection as it is, so nothing is sent.
    EXPECT_EQ(f.run(tool, {{P, {150, 150}, SHIFT}}), "");
}

TEST(SelectionTool, Moves) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
        bool snapping = false;
    };
    // At zoom 1 a pixel is a point, so the drag starts at exactly 3 points from the press.
    // Previews give the distance from the press, not from the previous drag: after (60, 30) and
    // (70, 35) the second one says 20 and 5, not 10 and 5. Shift drops the smaller component, so
    // (10, 4) becomes (10, 0).
    const Case cases[] = {
        {"2 px sends nothing", {{P, {50, 30}}, {D, {52, 30}}}, " || "},
        {"3 px begins",
         {{P, {50, 30}}, {D, {53, 30}}},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":3.0,"dy":0.0})"},
        {"alt as the drag starts duplicates",
         {{P, {50, 30}}, {D, {50, 40}, ALT}},
         R"( || Begin Duplicate | Preview transform.move {"copy":true,"dx":0.0,"dy":10.0})"},
        {"shift keeps the larger component",
         {{P, {50, 30}}, {D, {60, 34}, SHIFT}},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":10.0,"dy":0.0})"},
        {"shift on a tie keeps y",
         {{P, {50, 30}}, {D, {54, 34}, SHIFT}},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":0.0,"dy":4.0})"},
        {"each preview carries the total",
         {{P, {50, 30}}, {D, {60, 30}}, {D, {70, 35}}, {R, {70, 35}}},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":10.0,"dy":0.0} || )"
         R"(Preview transform.move {"copy":false,"dx":20.0,"dy":5.0} || Commit)"},
        // The box's right edge (110) comes 2 points from the other item's left edge (200).
        {"snaps to the other item",
         {{P, {50, 30}}, {D, {138, 30}}},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":90.0,"dy":0.0})",
         true},
        {"cmd turns snapping off",
         {{P, {50, 30}}, {D, {138, 30}, CMD}},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":88.0,"dy":0.0})",
         true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.sel.items = {f.add({10, 10, 110, 60})};
        // Not selected; it serves as the snapping target. A drag of 88 puts the selected box's
        // right edge at 198, within the snap zone of 4 around x = 200, so the move becomes 90.
        f.add({200, 300, 260, 360});
        f.view.smartGuides = c.snapping;
        SelectionTool tool(false);
        f.lay_out();
        std::string out;
        for (const Step& s : c.steps) {
            const std::string one = text_of(tool.pointer(f.cx(), {f.canvas(s.at), s.phase, s.mods}));
            out += (&s == &c.steps.front() ? "" : " || ") + one;
        }
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(SelectionTool, MoveToAnotherSpread) {
    Fixture f;
    // Replaces the document before the box is added, since the box would be lost with the old one.
    f.d = with_spreads({{page(0, doc::PageSide::Single, 600, 400)}, {page(0, doc::PageSide::Single, 600, 400)}});
    f.sel.items = {f.add({10, 10, 110, 60})};
    f.lay_out();
    SelectionTool tool(false);
    // The two points are mapped through different spreads. The expected move of (20, 20) is the
    // difference of their spread coordinates, not the distance on the canvas, and "toSpread" names
    // the spread those coordinates belong to.
    const Point from = f.canvas({50, 30}), to = f.canvas({70, 50}, SpreadRef::doc(1));
    EXPECT_EQ(text_of(tool.pointer(f.cx(), {from, P, {}})), "");
    // The box's corner (10, 10) lands at (30, 30) of the second spread.
    EXPECT_EQ(text_of(tool.pointer(f.cx(), {to, D, {}})),
              R"(Begin Move | Preview transform.move {"copy":false,"dx":20.0,"dy":20.0,)"
              R"("toSpread":{"index":1,"kind":"doc"}})");
    EXPECT_EQ(tool.cursor(f.cx(), {}, to), cursor::MOVE);
}

// Handles are numbered clockwise from the top-left corner: 0 top-left, 1 top, 2 top-right, 3
// right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left. Even numbers are corners, and odd ones
// are edges that read one coordinate of the pointer.
TEST(ResizeRect, HandlesAndModifiers) {
    const Rect r{0, 0, 100, 50};
    struct Case {
        Handle handle;
        Mods mods;
        Point to;
        Rect expected;
    };
    // For handle 4 with shift and the pointer at (150, 100), the factors are 1.5 and 2; the larger
    // gives 200 × 100. For handle 0 at (50, 40) the remaining size is 50 × 10, factors 0.5 and
    // 0.2, so the result is 50 × 25 against the bottom-right corner. With shift and alt, (150, 50)
    // lies 100 from the centre in x, twice the old half width, so both sizes double about (50,
    // 25). Alt alone treats the axes separately: handle 0 at (−20, 10) widens the box but keeps
    // its height.
    const Case cases[] = {
        {0, NO_MODS, {-10, -20}, {-10, -20, 100, 50}},
        {1, NO_MODS, {500, -20}, {0, -20, 100, 50}},
        {2, NO_MODS, {120, 10}, {0, 10, 120, 50}},
        {3, NO_MODS, {-30, 999}, {0, 0, -30, 50}},  // past the opposite edge: not normalised
        {4, NO_MODS, {150, 100}, {0, 0, 150, 100}},
        {5, NO_MODS, {7, 80}, {0, 0, 100, 80}},
        {6, NO_MODS, {20, 70}, {20, 0, 100, 70}},
        {7, NO_MODS, {40, 3}, {40, 0, 100, 50}},
        // Proportional: the factor of larger magnitude for corners; the fixed corner stays.
        {4, SHIFT, {150, 100}, {0, 0, 200, 100}},
        {0, SHIFT, {50, 40}, {50, 25, 100, 50}},
        {1, SHIFT, {0, -50}, {-100, -50, 100, 50}},
        {2, SHIFT, {300, 25}, {0, -100, 300, 50}},
        {3, SHIFT, {200, 0}, {0, 0, 200, 100}},
        {5, SHIFT, {0, 100}, {0, 0, 200, 100}},
        {6, SHIFT, {-100, 50}, {-100, 0, 100, 100}},
        {7, SHIFT, {50, 0}, {50, 0, 100, 25}},
        // Centred: both sides move; a corner dragged inward keeps the old size.
        {3, ALT, {150, 0}, {-50, 0, 150, 50}},
        {7, ALT, {-10, 0}, {-10, 0, 110, 50}},
        {1, ALT, {0, -10}, {0, -10, 100, 60}},
        {5, ALT, {0, 40}, {0, 10, 100, 40}},
        {4, ALT, {60, 30}, {0, 0, 100, 50}},
        {4, ALT, {150, 75}, {-50, -25, 150, 75}},
        {0, ALT, {-20, 10}, {-20, 0, 120, 50}},
        {4, SHIFT_ALT, {150, 50}, {-50, -25, 150, 75}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resize_rect(r, c.handle, c.mods, c.to), c.expected)
            << "handle " << int(c.handle) << " shift " << c.mods.shift << " alt " << c.mods.alt;
    // A flat box is never scaled proportionally.
    EXPECT_EQ(resize_rect({0, 0, 100, 0}, 4, SHIFT, {150, 30}), (Rect{0, 0, 150, 30}));
}

TEST(ResizeRect, EdgeFlagsAndDrivingAxis) {
    // L marks the low edge (left or top), H the high edge (right or bottom) and N no edge. The
    // middle flag stays false in these three.
    const snap::Edges L{true, false, false}, H{false, false, true}, N{false, false, false};
    // Indexed by handle, as pairs of x and y flags. Handle 2, the top-right corner, moves the high
    // edge in x and the low edge in y; handle 1 moves nothing in x.
    const std::pair<snap::Edges, snap::Edges> flags[8] = {{L, L}, {N, L}, {H, L}, {H, N},
                                                          {H, H}, {N, H}, {L, H}, {L, N}};
    for (Handle h = 0; h < 8; ++h) EXPECT_EQ(resize_edge_flags(h), flags[h]) << int(h);

    const Rect old{0, 0, 100, 50};
    struct Case {
        Handle handle;
        Rect old_rect, now;
        bool x;
    };
    // Edge handles have a fixed axis whatever the sizes say. For corners the larger relative
    // change decides: 200 / 100 = 2 beats 60 / 50 = 1.2, so x drives, while 200 × 100 is a tie at
    // 2 and goes to y. Magnitudes count, so a box flipped to −300 still drives by x. An old
    // rectangle with no width or no height has no usable ratio, and x is taken.
    const Case cases[] = {
        {3, old, {0, 0, 101, 500}, true},   {7, old, {0, 0, 1, 500}, true},     {1, old, {0, 0, 900, 50}, false},
        {5, old, {0, 0, 900, 50}, false},   {4, old, {0, 0, 200, 60}, true},    {4, old, {0, 0, 200, 100}, false},
        {0, old, {0, 0, -300, 60}, true},   {2, {0, 0, 0, 50}, old, true},      {6, {0, 0, 100, 0}, old, true},
    };
    for (const Case& c : cases) EXPECT_EQ(drives_x(c.handle, c.old_rect, c.now), c.x) << int(c.handle);
}

TEST(ResizeRect, FinishSnapped) {
    const Rect start{0, 0, 100, 50};
    const snap::Edges L{true, false, false}, H{false, false, true}, N{false, false, false};
    // `box` is the rectangle the pointer asked for and `start` the one before the drag. `x` and
    // `y` say which edges may take the snap's displacement.
    struct Case {
        const char* name;
        Rect box;
        snap::Snap s;
        Handle handle;
        Mods mods;
        snap::Edges x, y;
        bool driving_x;
        Rect expected;
    };
    // Proportional, driven by x: 120 + 30 = 150 is 1.5 times the start width, so the height
    // becomes 75. Driven by y from the top-left: the top moves to −20, the height 70 is 1.4 times
    // 50, and the width 140 puts the left edge at −40. Centred: width 120 plus twice 5 is 130, or
    // −15 to 115 about x = 50. A matched dimension is the change in total width, so 120 + 30 = 150
    // gives −25 to 125, and dx is not used.
    const Case cases[] = {
        {"right edge takes dx", {0, 0, 120, 50}, {.dx = 3}, 3, NO_MODS, H, N, true, {0, 0, 123, 50}},
        {"left and top", {-10, -10, 100, 50}, {.dx = -2, .dy = 4}, 0, NO_MODS, L, L, true, {-12, -6, 100, 50}},
        {"a displacement that is not finite", {0, 0, 120, 60}, {.dx = NAN, .dy = 1}, 4, NO_MODS, H, H, true,
         {0, 0, 120, 61}},
        {"proportional: the driving axis sets both", {0, 0, 120, 60}, {.dx = 30}, 4, SHIFT, H, N, true,
         {0, 0, 150, 75}},
        {"proportional from the top-left handle", {-20, -10, 100, 50}, {.dy = -10}, 0, SHIFT, N, L, false,
         {-40, -20, 100, 50}},
        {"centred: twice dx, about the start centre", {-10, 0, 110, 50}, {.dx = 5}, 3, ALT, H, N, true,
         {-15, 0, 115, 50}},
        {"centred, left edge", {-10, 0, 110, 50}, {.dx = -5}, 7, ALT, L, N, true, {-15, 0, 115, 50}},
        {"centred: a matched dimension wins", {-10, 0, 110, 50}, {.x_dimension = 30, .dx = 5}, 3, ALT, H, N, true,
         {-25, 0, 125, 50}},
        {"centred proportional", {-10, -5, 110, 55}, {.dx = 5}, 4, SHIFT_ALT, H, N, true, {-15, -7.5, 115, 57.5}},
        {"centred with a size that is not finite", {-10, 0, 110, 50}, {.x_dimension = INFINITY}, 3, ALT, H, N, true,
         {-10, 0, 110, 50}},
    };
    // Values that are not finite leave their axis as the pointer set it, so a NaN or an infinity
    // cannot enter the document through a resize.
    for (const Case& c : cases)
        EXPECT_EQ(finish_snapped_resize(c.box, c.s, c.handle, start, c.mods, c.x, c.y, c.driving_x), c.expected)
            << c.name;
}

TEST(SelectionTool, Resize) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool two_selected;
        std::string expected;
    };
    // The press on a handle sends Begin Resize at once, with no 3 pixel threshold as for moves.
    // The previews give the old and the new rectangle instead of a delta, so the latest one
    // describes the whole resize.
    const Case cases[] = {
        {"bottom-right with shift",
         {{P, {100, 50}}, {D, {150, 100}, SHIFT}},
         false,
         R"(Begin Resize || Preview transform.resize {"content":false,"distribute":false,"from":[0.0,0.0,100.0,50.0],"to":[0.0,0.0,200.0,100.0]})"},
        {"alt on the right handle",
         {{P, {100, 25}}, {D, {150, 25}, ALT}},
         false,
         R"(Begin Resize || Preview transform.resize {"content":false,"distribute":false,"from":[0.0,0.0,100.0,50.0],"to":[-50.0,0.0,150.0,50.0]})"},
        {"cmd scales the content",
         {{P, {50, 50}}, {D, {50, 70}, CMD}},
         false,
         R"(Begin Resize || Preview transform.resize {"content":true,"distribute":false,"from":[0.0,0.0,100.0,50.0],"to":[0.0,0.0,100.0,70.0]})"},
        {"space with two selected distributes",
         {{P, {0, 0}}, {D, {-10, -10}, {.space = true}}, {R, {-10, -10}}},
         true,
         R"(Begin Resize || Preview transform.resize {"content":false,"distribute":true,"from":[0.0,0.0,100.0,50.0],"to":[-10.0,-10.0,100.0,50.0]} || Commit)"},
        {"space with one selected does not",
         {{P, {0, 0}}, {D, {-10, -10}, {.space = true}}},
         false,
         R"(Begin Resize || Preview transform.resize {"content":false,"distribute":false,"from":[0.0,0.0,100.0,50.0],"to":[-10.0,-10.0,100.0,50.0]})"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.sel.items = {f.add({0, 0, 100, 50})};
        // Lies inside the first box, so the selection's bounds stay (0, 0, 100, 50) and the cases
        // differ by the number of items alone.
        if (c.two_selected) f.sel.items.push_back(f.add({20, 10, 40, 30}));
        SelectionTool tool(false);
        f.lay_out();
        std::string out;
        for (const Step& s : c.steps) {
            const std::string one = text_of(tool.pointer(f.cx(), {f.canvas(s.at), s.phase, s.mods}));
            out += (&s == &c.steps.front() ? "" : " || ") + one;
        }
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(SelectionTool, ResizeSnapsWithoutSpaceOnly) {
    // The right edge dragged to 198 snaps to the other item's left edge at 200; with space and
    // two selected nothing snaps and no guides are drawn.
    for (bool space : {false, true}) {
        Fixture f;
        f.view.smartGuides = true;
        // Together the two span (0, 0, 100, 80), which puts the right-hand handle at (100, 40),
        // where the press below lands.
        f.sel.items = {f.add({0, 0, 100, 50}), f.add({0, 60, 100, 80})};
        f.add({200, 300, 260, 360});
        SelectionTool tool(false);
        const std::string out = f.run(tool, {{P, {100, 40}}, {D, {198, 40}, {.space = space}}});
        EXPECT_NE(out.find(space ? R"("to":[0.0,0.0,198.0,80.0])" : R"("to":[0.0,0.0,200.0,80.0])"),
                  std::string::npos)
            << out;
        // The guides must be present exactly when the edge snapped, which is when space is not
        // held.
        EXPECT_EQ(tool.overlays(f.cx()).empty(), space);
    }
}

TEST(SelectionTool, HandlesCursorsAndTheRotationZone) {
    Fixture f;
    f.sel.items = {f.add({100, 100, 200, 150})};
    f.lay_out();
    SelectionTool tool(false);
    struct Case {
        Point at;
        std::optional<Handle> handle;
        bool zone;
        std::uint8_t cursor;
    };
    // The handle squares reach 5 points at zoom 1: (205, 105) is just inside, (206, 150) is past
    // it. The rotation zone lies outside the box near the corners and ends between 18 and 19
    // points, as (200, 168) and (200, 169) show; (154, 96) is outside the box but too far from a
    // corner. Where both apply, as at (205, 105), the resize cursor wins.
    const Case cases[] = {
        {{100, 100}, 0, false, cursor::RESIZE_NWSE},   {{154, 96}, 1, false, cursor::RESIZE_NS},
        {{205, 105}, 2, true, cursor::RESIZE_NESW},   {{200, 125}, 3, false, cursor::RESIZE_EW},
        {{200, 150}, 4, false, cursor::RESIZE_NWSE},   {{150, 150}, 5, false, cursor::RESIZE_NS},
        {{100, 150}, 6, false, cursor::RESIZE_NESW},   {{100, 125}, 7, false, cursor::RESIZE_EW},
        {{90, 90}, {}, true, cursor::ROTATE},          {{200, 168}, {}, true, cursor::ROTATE},
        {{200, 169}, {}, false, cursor::ARROW},        {{150, 125}, {}, false, cursor::ARROW},
        {{206, 150}, {}, true, cursor::ROTATE},
    };
    for (const Case& c : cases) {
        const Point p = f.canvas(c.at);
        EXPECT_EQ(handle_at(f.cx(), p), c.handle) << c.at.x << "," << c.at.y;
        EXPECT_EQ(rotate_zone(f.cx(), p).has_value(), c.zone) << c.at.x << "," << c.at.y;
        EXPECT_EQ(tool.cursor(f.cx(), {}, p), c.cursor) << c.at.x << "," << c.at.y;
    }
    // At zoom 2 the handle square and the zone shrink to half.
    f.view.zoom = 2;
    // The reach is now 2.5 points, so 4 points off the corner misses and 2 points off hits.
    EXPECT_FALSE(handle_at(f.cx(), f.canvas({104, 100})));
    EXPECT_EQ(handle_at(f.cx(), f.canvas({102, 100})), Handle{0});
    // The direct tool keeps its own cursor even on a corner of the selection.
    EXPECT_EQ(SelectionTool(true).cursor(f.cx(), {}, f.canvas({100, 100})), cursor::DIRECT);
    f.sel.items.clear();
    EXPECT_FALSE(handle_at(f.cx(), f.canvas({100, 100})));
    EXPECT_FALSE(rotate_zone(f.cx(), f.canvas({90, 90})));
}

TEST(SelectionTool, QuarterTurnedSpread) {
    Fixture f;
    // One quarter turn clockwise. It has to be set before lay_out(), which builds the transform
    // from the spread to the canvas.
    doc::make_mut(f.d.spreads.mut(0)).pages[0].viewRotation = 1;
    f.sel.items = {f.add({0, 0, 100, 50})};
    f.lay_out();
    // The canvas box's top-left handle is the spread's bottom-left corner (handle 6).
    const Rect box = *f.cx().selection_bounds();
    SelectionTool tool(false);
    EXPECT_EQ(text_of(tool.pointer(f.cx(), {{box.x0, box.y0}, P, {}})), "Begin Resize");
    // The gesture keeps its handle and start rectangle in spread coordinates. That is why the
    // press on the canvas's top-left corner is stored as handle 6 and the rectangle is still 100 ×
    // 50, not the turned 50 × 100.
    const auto* g = std::get_if<SelectGesture::Resizing>(&tool.gesture.value);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->handle, 6);
    EXPECT_EQ(g->start_rect, (Rect{0, 0, 100, 50}));
    EXPECT_EQ(tool.cursor(f.cx(), {}, {box.x0, box.y0}), cursor::RESIZE_NESW);
    // Dragging the canvas corner 10 to the left moves the spread's bottom edge down by 10.
    EXPECT_EQ(text_of(tool.pointer(f.cx(), {{box.x0 - 10, box.y0}, D, {}})),
              R"(Preview transform.resize {"content":false,"distribute":false,"from":[0.0,0.0,100.0,50.0],"to":[0.0,0.0,100.0,60.0]})");
}

TEST(SelectionTool, Rotation) {
    struct Case {
        const char* name;
        double degrees;  // on screen, clockwise from the press
        Mods mods;
        bool snapping;
        double expected;  // the command's angle
    };
    // The command's angle has the opposite sign of the turn on screen. With shift, 50 / 45 = 1.1
    // goes to one step and 68 / 45 = 1.5 to two. Snapping takes the angle of a nearby item: 43.5
    // is 1.5 degrees from 45 and is pulled there, while 30 is too far and stays.
    const Case cases[] = {
        {"shift: multiples of 45", 50, SHIFT, false, -45},
        {"shift: the nearest multiple", 68, SHIFT, false, -90},
        {"snapping off: the exact angle", 50, NO_MODS, false, -50},
        {"beside an item at 45 degrees", -43.5, NO_MODS, true, 45},
        {"too far from it", -30, NO_MODS, true, 30},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.view.smartGuides = c.snapping;
        f.sel.items = {f.add({100, 100, 200, 200})};
        const ItemId other = f.add({300, 300, 340, 340});
        // The transform's angle is −45 degrees, which counts as 45 in the sign the command uses.
        f.d.item_mut(other)->xf = geom::Affine::rotate(-45 * std::numbers::pi / 180);
        f.lay_out();
        SelectionTool tool(false);
        // The press 12 points beyond the top-left corner, on the diagonal through the centre.
        const Point centre = f.canvas({150, 150});
        // 50√2 is the distance from the centre to a corner of the 100 × 100 box. Another 12 along
        // the diagonal is about 8.5 on each axis, past the handle's 5 but still in the rotation
        // zone. −3π/4 points up and to the left, as y grows downwards.
        const double r = 50 * std::numbers::sqrt2 + 12, a0 = -3 * std::numbers::pi / 4;
        const Point press{centre.x + r * std::cos(a0), centre.y + r * std::sin(a0)};
        // The target stays on the same circle about the centre, so the angle between the two
        // points is exactly the one in the case.
        const double a1 = a0 + c.degrees * std::numbers::pi / 180;
        const Point to{centre.x + r * std::cos(a1), centre.y + r * std::sin(a1)};
        EXPECT_EQ(text_of(tool.pointer(f.cx(), {press, P, {}})), "Begin Rotate") << c.name;
        EXPECT_EQ(tool.cursor(f.cx(), {}, press), cursor::ROTATE);
        const auto actions = tool.pointer(f.cx(), {to, D, c.mods});
        ASSERT_EQ(actions.size(), 1u) << c.name;
        const auto& preview = std::get<Action::Preview>(actions[0].value);
        EXPECT_EQ(preview.id, "transform.rotate");
        // Compared with a tolerance because the angle has been through sine and cosine, so it is
        // read from the parameters rather than from the text.
        EXPECT_NEAR(preview.params["angle"].get<double>(), c.expected, 1e-9) << c.name;
        EXPECT_EQ(text_of(tool.pointer(f.cx(), {to, R, {}})), "Commit");
    }
}

TEST(SelectionTool, Marquee) {
    Fixture f;
    const ItemId a = f.add({10, 10, 50, 50});
    const ItemId touching = f.add({100, 10, 150, 50});  // its left edge on the marquee's right edge
    // Its first member overlaps the marquee, from y = 60 to 65, and the second lies far outside.
    // One touched member is enough, and the id reported is the group's.
    const ItemId g = add_group(f, {{60, 60, 70, 70}, {200, 200, 210, 210}});
    const ItemId locked = f.add({20, 20, 30, 30}, SpreadRef::doc(0));
    // This item and the next two lie wholly inside the marquee but must be left out: one is
    // locked, one is hidden and one sits on a locked layer.
    f.d.item_mut(locked)->locked = true;
    const ItemId hidden = f.add({20, 20, 30, 30});
    f.d.item_mut(hidden)->hidden = true;
    doc::Layer off;
    off.id = doc::LayerId{77};
    off.locked = true;
    f.d.layers.push_back(off);
    const ItemId on_locked_layer = f.add({20, 20, 30, 30});
    f.d.item_mut(on_locked_layer)->layer = off.id;
    const ItemId lost_layer = f.add({30, 30, 40, 40});
    // No layer has this id. Such an item is treated as on an unlocked, visible layer, so it stays
    // selectable.
    f.d.item_mut(lost_layer)->layer = doc::LayerId{999};

    SelectionTool tool(false);
    const auto ids = [](std::initializer_list<ItemId> list) {
        std::string out;
        for (ItemId id : list) out += (out.empty() ? "" : ",") + std::to_string(id.value);
        return out;
    };
    // The marquee covers (0, 0) to (100, 65). The press without shift clears the selection, and
    // shift is read again at the release, where it sets "add". The item whose edge merely touches
    // x = 100 is not in the result.
    EXPECT_EQ(f.run(tool, {{P, {100, 65}}, {D, {0, 0}}, {R, {0, 0}, SHIFT}}),
              R"(Run selection.set {"ids":[]} ||  || Run selection.set {"add":true,"ids":[)" +
                  ids({a, g, lost_layer}) + "]}");
    EXPECT_TRUE(tool.overlays(f.cx()).empty());
    EXPECT_NE(touching, a);

    f.run(tool, {{P, {100, 65}}, {D, {0, 0}}});
    const auto overlays = tool.overlays(f.cx());
    ASSERT_EQ(overlays.size(), 1u);
    // The drag went up and to the left, yet the overlay's rectangle has its corners in ascending
    // order.
    const Point lo = f.canvas({0, 0}), hi = f.canvas({100, 65});
    EXPECT_EQ(std::get<Overlay::Marquee>(overlays[0].value).rect, (Rect{lo.x, lo.y, hi.x, hi.y}));
    // The release point plays no part: the rectangle is the one the last drag drew.
    EXPECT_EQ(text_of(tool.pointer(f.cx(), {f.canvas({500, 300}), R, {}})),
              R"(Run selection.set {"add":false,"ids":[)" + ids({a, g, lost_layer}) + "]}");
}

// Adds a path with two anchors. The points are in the item's own coordinates, and the transform
// shifts them 10 to the right, so a test has to press at (110, 100), not (100, 100). The second
// anchor's handles land at (190, 80) and (230, 120).
doc::ItemId add_curve(Fixture& f) {
    doc::Item item = box(f.d, {0, 0, 0, 0});
    item.shape = doc::Shape::Path;
    geom::SubPath sub;
    sub.anchors = {geom::Anchor::corner({100, 100}), geom::Anchor::with_handles({200, 100}, {180, 80}, {220, 120})};
    item.path.subpaths = {sub};
    item.xf = geom::Affine::translate({10, 0});
    return *f.d.insert_item(SpreadRef::doc(0), std::move(item));
}

TEST(SelectionTool, DirectAnchorsAndHandles) {
    // The path runs from (110, 100) to (210, 100) on the spread; its second anchor has handles.
    struct Case {
        const char* name;
        Point press, to;
        std::string expected;
    };
    // An entry such as [0,1] names the subpath and then the anchor within it. The press at (113,
    // 104) is 5 points from the anchor and takes it; at 6 points it no longer does, and the drag
    // moves the selected path. Deltas count from the press: 123 − 113 = 10 and 99 − 104 = −5, so
    // the anchor does not jump to the pointer.
    const Case cases[] = {
        {"the anchor point", {113, 104}, {123, 99},
         R"(Begin Move Anchor || Preview path.moveAnchors {"anchors":[[0,0]],"dx":10.0,"dy":-5.0,"id":ID})"},
        {"the out handle", {230, 120}, {230, 130},
         R"(Begin Move Direction Handle || Preview path.moveAnchors {"anchors":[[0,1]],"dx":0.0,"dy":10.0,"handle":"out","id":ID})"},
        {"the in handle", {190, 80}, {190, 70},
         R"(Begin Move Direction Handle || Preview path.moveAnchors {"anchors":[[0,1]],"dx":0.0,"dy":-10.0,"handle":"in","id":ID})"},
        {"6 px from the anchor: the selected path moves", {116, 100}, {130, 100},
         R"( || Begin Move | Preview transform.move {"copy":false,"dx":14.0,"dy":0.0})"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const ItemId id = add_curve(f);
        f.sel.items = {id};
        SelectionTool tool(true);
        EXPECT_EQ(f.run(tool, {{P, c.press}, {D, c.to}}), with_ids(c.expected, {{"ID", id}})) << c.name;
    }
}

TEST(SelectionTool, AnchorDragOnAQuarterTurnedSpread) {
    Fixture f;
    doc::make_mut(f.d.spreads.mut(0)).pages[0].viewRotation = 1;
    const ItemId id = add_curve(f);
    f.sel.items = {id};
    f.lay_out();
    SelectionTool tool(true);
    const Point press = f.canvas({110, 100});
    EXPECT_EQ(text_of(tool.pointer(f.cx(), {press, P, {}})), "Begin Move Anchor");
    // A quarter turn clockwise: canvas right is the spread's up.
    EXPECT_EQ(text_of(tool.pointer(f.cx(), {press + geom::Vec2{10, 0}, D, {}})),
              with_ids(R"(Preview path.moveAnchors {"anchors":[[0,0]],"dx":0.0,"dy":-10.0,"id":ID})", {{"ID", id}}));
    // Checks the expected delta the other way round: the anchor moved by (0, −10) on the spread
    // must appear 10 to the right of the press on the canvas.
    const Point moved = f.canvas({110, 90});
    EXPECT_NEAR(moved.x, press.x + 10, 1e-9);
    EXPECT_NEAR(moved.y, press.y, 1e-9);
}

TEST(SelectionTool, Keys) {
    struct Case {
        ToolKey key;
        Mods mods;
        bool selected;
        std::string expected;
    };
    // An arrow moves by the document's increment of 2.5, by ten times that with shift (25), and
    // copies with alt. It is sent as one finished Run, not as a gesture. Without a selection the
    // keys send nothing, Escape included.
    const Case cases[] = {
        {ToolKey::Escape, NO_MODS, true, R"(Run selection.set {"ids":[]})"},
        {ToolKey::Backspace, NO_MODS, true, "Run edit.clear null"},
        {ToolKey::Delete, NO_MODS, true, "Run edit.clear null"},
        {ToolKey::ArrowUp, NO_MODS, true, R"(Run transform.move {"copy":false,"dx":0.0,"dy":-2.5})"},
        {ToolKey::ArrowDown, SHIFT, true, R"(Run transform.move {"copy":false,"dx":0.0,"dy":25.0})"},
        {ToolKey::ArrowLeft, ALT, true, R"(Run transform.move {"copy":true,"dx":-2.5,"dy":0.0})"},
        {ToolKey::ArrowRight, NO_MODS, true, R"(Run transform.move {"copy":false,"dx":2.5,"dy":0.0})"},
        {ToolKey::Enter, NO_MODS, true, ""},
        {ToolKey::Tab, NO_MODS, true, ""},
        {ToolKey::Home, NO_MODS, true, ""},
        {ToolKey::ArrowRight, NO_MODS, false, ""},
        {ToolKey::Delete, NO_MODS, false, ""},
        {ToolKey::Escape, NO_MODS, false, ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Must be set before the key is sent, since the distance is read from the document's
        // settings.
        f.d.settings.mut().keyboardIncrement = 2.5;
        const ItemId id = f.add({0, 0, 10, 10});
        if (c.selected) f.sel.items = {id};
        f.lay_out();
        SelectionTool tool(false);
        EXPECT_EQ(text_of(tool.key(f.cx(), c.key, c.mods)), c.expected) << static_cast<int>(c.key);
    }
}

TEST(SelectionTool, DoubleClick) {
    for (bool direct : {false, true}) {
        Fixture f;
        const auto made = f.d.add_text_frame(SpreadRef::doc(0), {10, 10, 110, 60}, f.d.layers.front().id, "text",
                                             doc::ParaFormat{});
        // The frame's id is read through `made` below, so the test must stop here if no frame was
        // created.
        ASSERT_TRUE(made);
        f.add({200, 200, 300, 300});
        SelectionTool tool(direct);
        // The tool changes first, then the caret is placed at the clicked point in spread
        // coordinates, then the text is selected. The two later double-clicks hit a box without
        // text and an empty spot, and neither sends anything.
        EXPECT_EQ(f.run(tool, {{PointerPhase::DoubleClick, {20, 30}}}),
                  "SetTool type | Run text.placeCaret {\"frame\":" + std::to_string(made->first.value) +
                      R"(,"point":[20.0,30.0]} | Run edit.selectAll {})");
        EXPECT_EQ(f.run(tool, {{PointerPhase::DoubleClick, {250, 250}}}), "");
        EXPECT_EQ(f.run(tool, {{PointerPhase::DoubleClick, {500, 350}}}), "");
    }
}

TEST(SelectionTool, StrokePad) {
    Fixture f;
    const ItemId a = f.add({0, 0, 100, 50});
    const ItemId b = f.add({0, 0, 100, 50});
    f.d.item_mut(a)->stroke = doc::Stroke{};  // a black centred stroke
    f.d.item_mut(a)->stroke.weight = 4;
    f.sel.items = {a};
    const geom::Vec2 pad = single_stroke_pad(f.d, f.sel);
    // The pad is the full weight on both axes: a centred stroke of 4 adds 2 on either side. It
    // applies to a single selected item with a stroke; two items, no stroke or an unknown id give
    // zero.
    EXPECT_EQ(pad, (geom::Vec2{4, 4}));
    f.sel.items = {a, b};
    EXPECT_EQ(single_stroke_pad(f.d, f.sel), (geom::Vec2{0, 0}));
    f.sel.items = {b};
    EXPECT_EQ(single_stroke_pad(f.d, f.sel), (geom::Vec2{0, 0}));
    f.sel.items = {ItemId{999}};
    EXPECT_EQ(single_stroke_pad(f.d, f.sel), (geom::Vec2{0, 0}));
    // A delta is a direction, so the translation (50, 60) must not take part: the quarter turn
    // alone takes (10, 0) to (0, 10).
    EXPECT_EQ(spread_delta_to_canvas(geom::Affine{0, 1, -1, 0, 50, 60}, {10, 0}), (geom::Vec2{0, 10}));
}

TEST(SelectionTool, SelectionBoxOfManyItems) {
    // Past a handful of ids the box comes from one walk: it must agree with the lookups.
    Fixture f;
    const ItemId g = add_group(f, {{400, 300, 410, 310}});
    // Moves the member with its group: (400, 300, 410, 310) becomes (350, 320, 360, 330), which
    // sets the lower right corner expected below. The member is selected by its own id, so its box
    // is right only if the group's transform is applied.
    f.d.item_mut(g)->xf = geom::Affine::translate({-50, 20});
    const ItemId member{g.value + 1};
    f.lay_out();
    std::vector<ItemId> ids{member};
    for (int i = 0; i < 5; ++i) ids.push_back(f.add({10.0 * i, 5, 10.0 * i + 8, 9}));
    // No item has this id; it must be passed over without spoiling the box of the others.
    ids.push_back(ItemId{999});
    f.sel.items = ids;
    const Point lo = f.canvas({0, 5}), hi = f.canvas({360, 330});
    EXPECT_EQ(f.cx().selection_bounds(), (Rect{lo.x, lo.y, hi.x, hi.y}));
    // With no id that can be found there is no box at all, rather than an empty one at the origin.
    f.sel.items = {ItemId{998}, ItemId{999}, ItemId{997}, ItemId{996}, ItemId{995}};
    EXPECT_FALSE(f.cx().selection_bounds());
}

}  // namespace select_test
}  // namespace brivane::tools::select
