/*
 * Checks what the tools share: creation by id, modifier keys read from JSON, the JSON form of
 * rectangles and spread references, and the questions a ToolContext answers about the canvas. A
 * context is put together from a document, a selection and a layout. It sees later changes to the
 * first two, and several tests rely on this by changing them and asking the same context again.
 * Canvas positions are written as spread position plus offset, such as 150 - 306, to show where
 * the number comes from.
 */
#include "tools/tool.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "helpers.h"
#include "json/parse.h"
#include "json/write.h"

namespace tool_test {

namespace {

using namespace brivane;
using namespace brivane::tools;
using doc::ItemId;
using doc::PageSide;
using doc::SpreadRef;
using geom::Point;
using geom::Rect;
using tools::testing::add_box;
using tools::testing::page;
using tools::testing::with_spreads;

// An inert tool answers every call with nothing and shows the arrow. "freeTransform" keeps its own
// id yet is inert, while an unknown name falls back to the id "selection", also inert. Names are
// case-sensitive: "Selection" does not give the working selection tool.
TEST(Create, Ids) {
    struct Case {
        const char* asked;
        const char* id;
        bool inert = true;
    };
    const Case cases[] = {
        {"selection", "selection", false},
        {"directSelection", "directSelection", false},
        {"rotate", "rotate", false},
        {"scale", "scale", false},
        {"shear", "shear", false},
        {"eyedropper", "eyedropper", false},
        {"freeTransform", "freeTransform"},
        {"verticalType", "verticalType", false},
        {"placeGun", "placeGun", false},
        {"Selection", "selection"},
        {"nothing", "selection"},
        {"", "selection"},
        {"zoom", "zoom", false},
    };
    const doc::Document d = with_spreads({{page(0)}});
    const doc::Selection sel;
    const CanvasLayout layout = CanvasLayout::new_(d, false);
    const ToolContext cx{.doc = d, .selection = sel, .layout = layout};
    for (const Case& c : cases) {
        auto tool = create(c.asked);
        EXPECT_EQ(tool->id(), c.id) << c.asked;
        // Working tools have only their id checked here; the silence below is asked of the inert
        // ones.
        if (!c.inert) continue;
        EXPECT_TRUE(tool->pointer(cx, {{1, 1}, PointerPhase::Press, {}}).empty());
        EXPECT_TRUE(tool->key(cx, ToolKey::Escape, {}).empty());
        EXPECT_TRUE(tool->overlays(cx).empty());
        EXPECT_EQ(tool->cursor(cx, {}, {1, 1}), cursor::ARROW);
        EXPECT_FALSE(tool->busy());
        EXPECT_FALSE(tool->wants_text(cx));
    }
}

TEST(Mods, Json) {
    struct Case {
        const char* text;
        Mods mods;
        const char* error;  // the start of the message, or null
    };
    // An object may leave out fields and may hold unknown ones of any type, such as "meta": 3. An
    // array fills the fields by position, the first being shift and the fifth space; a short one
    // leaves the rest false and a sixth element is an error. Values must be real booleans, so 1 is
    // refused.
    const Case cases[] = {
        {R"({"alt": true})", {.alt = true}, nullptr},
        {"{}", {}, nullptr},
        {"[true, false]", {.shift = true}, nullptr},
        {"[false, false, false, false, true]", {.space = true}, nullptr},
        {R"({"cmd": true, "meta": 3})", {.cmd = true}, nullptr},
        {R"({"shift": true, "shift": false})", {}, "duplicate field `shift`"},
        {"[true, true, true, true, true, true]", {}, "invalid length 6, expected fewer elements in array"},
        {"[1]", {}, "invalid type: integer `1`, expected a boolean"},
        {R"({"ctrl": "yes"})", {}, "invalid type: string \"yes\", expected a boolean"},
        {"true", {}, "invalid type: boolean `true`, expected struct Mods"},
    };
    for (const Case& c : cases) {
        auto m = Mods::from_text(c.text);
        if (c.error) {
            ASSERT_FALSE(m) << c.text;
            // rfind with position 0 can match only at the start, so the message may go on after
            // the expected text.
            EXPECT_EQ(m.error().message().rfind(c.error, 0), 0u) << m.error().message();
        } else {
            ASSERT_TRUE(m) << c.text << ": " << m.error().message();
            EXPECT_EQ(*m, c.mods) << c.text;
        }
    }
    // A tree handed over already parsed has kept the last of a repeated key.
    auto tree = json::parse(R"({"shift": true, "shift": false, "alt": true})");
    ASSERT_TRUE(tree);
    // The later false has replaced shift, so alt alone remains and no duplicate is reported,
    // unlike in from_text.
    EXPECT_EQ(Mods::from_json(*tree), Mods{.alt = true});
}

TEST(JsonHelpers, RectAndSpread) {
    // JSON has no number for infinity or NaN, so such a coordinate becomes null and the array
    // keeps its four places.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(json::to_compact(rect_json({0, 0, 10, inf})), "[0.0,0.0,10.0,null]");
    EXPECT_EQ(json::to_compact(rect_json({0.5, -1, std::nan(""), 2})), "[0.5,-1.0,null,2.0]");
    EXPECT_EQ(json::to_compact(spread_json(SpreadRef::parent(2))), R"({"index":2,"kind":"parent"})");
    EXPECT_EQ(json::to_compact(spread_json(SpreadRef::doc(0))), R"({"index":0,"kind":"doc"})");
}

// One single page (canvas x = spread x − 306) holding a box from 100 to 200.
struct OnePage : ::testing::Test {
    doc::Document d = with_spreads({{page(0)}});
    doc::Selection sel;
    // Members are initialised in the order of their declaration, so box has to stay below d, which
    // it is added to.
    ItemId box = add_box(d, SpreadRef::doc(0), {100, 100, 200, 200});

    // Builds the layout anew at each call, so a test may change the document first. With parents
    // set, the layout shows the parent spreads instead of the document's.
    std::optional<std::pair<SpreadRef, ItemId>> hit(Point canvas, double zoom, bool parents = false) {
        const CanvasLayout layout = CanvasLayout::new_(d, parents);
        const ToolContext cx{.view = {.zoom = zoom}, .doc = d, .selection = sel, .layout = layout};
        return cx.hit(canvas);
    }
};

TEST_F(OnePage, HitTolerance) {
    // 3 points left of the box's edge: within 4 px at zoom 1 (plus half the hairline), not at zoom 2.
    const Point near{100 - 306 - 3, 150};
    EXPECT_EQ(hit(near, 1), std::pair(SpreadRef::doc(0), box));
    EXPECT_FALSE(hit(near, 2));
    // Zoom 0 is raised to 1e-9 before dividing, so the reach is 4e9 points and a position about
    // 10000 points away still hits.
    EXPECT_EQ(hit({-10000, 150}, 0), std::pair(SpreadRef::doc(0), box));  // 4 / 1e-9 points
    EXPECT_FALSE(hit({-10000, 150}, 1));
}

TEST_F(OnePage, ParentSpreadLockedItemsNeverHit) {
    // Makes the new parent spread number 0, the index used below.
    d.parents.clear();
    doc::Spread parent;
    parent.id = doc::SpreadId{900};
    parent.pages = {page(0)};
    d.parents.push_back(doc::make_shared_part<doc::Spread>(std::move(parent)));
    const ItemId below = add_box(d, SpreadRef::parent(0), {100, 100, 200, 200});
    // The locked box is added last and covers the other one exactly, so the hit has to pass
    // through it.
    add_box(d, SpreadRef::parent(0), {100, 100, 200, 200}, true);
    EXPECT_EQ(hit({150 - 306, 150}, 1, true), std::pair(SpreadRef::parent(0), below));
}

TEST_F(OnePage, ItemCanvasTransformOfGroupMember) {
    doc::Item member = tools::testing::box(d, {10, 10, 20, 30});
    // The id is read before the member is moved into the group.
    const ItemId member_id = member.id;
    doc::Item group = doc::Item::new_(ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    group.content = doc::Content::Group{{doc::make_shared_part<doc::Item>(std::move(member))}};
    group.xf = geom::Affine::translate({50, 5});
    ASSERT_TRUE(d.insert_item(SpreadRef::doc(0), std::move(group)));

    const CanvasLayout layout = CanvasLayout::new_(d, false);
    sel.items = {member_id};
    const ToolContext cx{.doc = d, .selection = sel, .layout = layout};
    // The group's shift (50, 5) and the spread's offset of -306 add up. The member's bounds (10,
    // 10, 20, 30) thus become 60 to 70, less 306, across and 15 to 35 down.
    EXPECT_EQ(cx.item_canvas_xf(member_id), geom::Affine::translate({50 - 306, 5}));
    EXPECT_EQ(cx.item_canvas_xf(box), geom::Affine::translate({-306, 0}));
    EXPECT_FALSE(cx.item_canvas_xf(ItemId{4242}));
    EXPECT_EQ(cx.selection_bounds(), Rect(60 - 306, 15, 70 - 306, 35));

    sel.items = {box, member_id};
    // The union of both: the member gives the left and top edges, the box from 100 to 200 the
    // right and bottom ones.
    EXPECT_EQ(cx.selection_bounds(), Rect(60 - 306, 15, 200 - 306, 200));
    sel.items = {};
    EXPECT_FALSE(cx.selection_bounds());
    // An id that the document does not know gives no bounds, just like an empty selection.
    sel.items = {ItemId{4242}};
    EXPECT_FALSE(cx.selection_bounds());
}

TEST(HitParentOnPage, FacingParent) {
    // Document: spread 0 a right-hand page, spread 1 a left and a right page; parent spread
    // 7 of two pages applied to all but the first page.
    doc::Document d = with_spreads({{page(0, PageSide::Right)}, {page(0, PageSide::Left), page(612, PageSide::Right)}});
    d.parents.clear();
    doc::Spread parent;
    parent.id = doc::SpreadId{7};
    parent.pages = {page(0, PageSide::Left), page(612, PageSide::Right)};
    d.parents.push_back(doc::make_shared_part<doc::Spread>(std::move(parent)));
    const ItemId on_left = add_box(d, SpreadRef::parent(0), {100, 100, 200, 200});
    // Three boxes share one place on the parent's right page, each added above the one before. The
    // locked top one must be skipped, and right_below shows only once right_top is out of the way.
    const ItemId right_below = add_box(d, SpreadRef::parent(0), {612 + 100, 100, 612 + 200, 200});
    const ItemId right_top = add_box(d, SpreadRef::parent(0), {612 + 100, 100, 612 + 200, 200});
    const ItemId right_locked = add_box(d, SpreadRef::parent(0), {612 + 100, 100, 612 + 200, 200}, true);
    (void)right_locked;
    for (std::size_t s = 0; s < 2; ++s) {
        // The spread is copied, changed and set back as a whole. Both spreads pass through here,
        // so all three pages get parent 7.
        auto spread = std::make_shared<doc::Spread>(*d.spreads[s]);
        for (doc::Page& p : spread->pages) p.parent = doc::SpreadId{7};
        d.spreads.set(s, spread);
    }
    const CanvasLayout layout = CanvasLayout::new_(d, false);
    const doc::Selection sel;
    const ToolContext cx{.doc = d, .selection = sel, .layout = layout};
    // 792 is the height of the page above, 72 the gap between the spreads. Left of the spine, page
    // 1 covers canvas x from -612 to 0; page 2 starts at 0.
    const double top = 792 + 72;  // spread 1; its spine at canvas x = 0
    EXPECT_EQ(cx.hit_parent_on_page({-612 + 150, top + 150}), std::pair(std::uint64_t{1}, on_left));
    // The first number of the answer counts pages through the whole document. On page 2, x = 150
    // corresponds to 612 + 150 = 762 on the parent, inside the boxes from 712 to 812.
    EXPECT_EQ(cx.hit_parent_on_page({150, top + 150}), std::pair(std::uint64_t{2}, right_top));
    // a right-hand page alone looks at the parent's second page too
    EXPECT_EQ(cx.hit_parent_on_page({150, 150}), std::pair(std::uint64_t{0}, right_top));
    EXPECT_FALSE(cx.hit_parent_on_page({150, top + 400}));  // nothing there

    auto spread = std::make_shared<doc::Spread>(*d.spreads[1]);
    // An item overridden on a page no longer counts as a parent item there, so the next unlocked
    // one below it is found.
    spread->pages[1].overridden = {right_top};
    spread->pages[0].parent.reset();
    d.spreads.set(1, spread);
    EXPECT_EQ(cx.hit_parent_on_page({150, top + 150}), std::pair(std::uint64_t{2}, right_below));
    EXPECT_FALSE(cx.hit_parent_on_page({-612 + 150, top + 150}));  // no parent applied

    // the view of parent spreads: no document page under the point
    const CanvasLayout parents = CanvasLayout::new_(d, true);
    const ToolContext on_parents{.doc = d, .selection = sel, .layout = parents};
    EXPECT_FALSE(on_parents.hit_parent_on_page({150, 150}));
}

}  // namespace

}  // namespace tool_test
