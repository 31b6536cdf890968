// The Object > Select commands (stacking order, group levels) and shape conversion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "engine/cmd/spec.h"
#include "object_fixture.h"

namespace select_test {

using namespace brivane;
using namespace brivane::engine;
using brivane::engine::testing::ObjectSession;
using brivane::engine::testing::params;

// Select adds two string helpers to the shared object fixture, so that a command's result can be
// compared with one expected text. picked runs a command and gives back either the dumped JSON or
// the error message, so an unexpected refusal shows its reason in the failed comparison. id_of
// builds the JSON that a successful pick of that item returns.
struct Select : ObjectSession {
    std::string picked(std::string_view id) {
        auto r = run(id);
        if (!r) return r.error().message();
        return r->dump();
    }
    std::string id_of(doc::ItemId id) const { return json::Value{{"id", id.value}}.dump(); }
};

// Items added later lie higher, so the stack from bottom to top is a, b, c. With nothing selected,
// nextAbove enters at the bottom (a) and nextBelow at the top (c). At the ends the walk stays put
// instead of wrapping: from c, nextAbove gives c again.
TEST_F(Select, StackingOrderWalksTheTopLevelCandidates) {
    const doc::ItemId a = add(), b = add(), c = add();
    struct Case {
        std::vector<doc::ItemId> from;
        std::string_view row;
        doc::ItemId want;
    };
    const Case cases[] = {
        {{}, "select.firstAbove", c}, {{}, "select.nextAbove", a}, {{}, "select.nextBelow", c},
        {{}, "select.lastBelow", a},  {{b}, "select.nextAbove", c}, {{c}, "select.nextAbove", c},
        {{a}, "select.nextBelow", a}, {{b}, "select.nextBelow", a}, {{b}, "select.lastBelow", a},
    };
    for (const Case& k : cases) {
        select(k.from);
        // The version is read after select, so the rise of one belongs to the command alone. It is
        // expected even where the pick equals the old selection, as with nextAbove from c.
        const std::uint64_t before = st->version;
        EXPECT_EQ(picked(k.row), id_of(k.want)) << k.row;
        EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{k.want});
        EXPECT_EQ(st->version, before + 1);
    }
    // Selecting changes no document content, so none of the commands above may leave an undo
    // entry.
    EXPECT_TRUE(st->history.undo.empty());
}

// From bottom to top the stack is a, locked, hidden, c, which leaves a and c as candidates.
TEST_F(Select, StackingSkipsHiddenAndLockedItemsAndLayers) {
    const doc::ItemId a = add(), locked = add(), hidden = add(), c = add();
    change([&](doc::Document& d) {
        d.item_mut(locked)->locked = true;
        d.item_mut(hidden)->hidden = true;
        return 0;
    });
    // A selected item that is no candidate gives the walk no starting place. From the locked item
    // nextAbove therefore enters at the bottom and gives a, not its upper neighbour c, and
    // nextBelow enters at the top and gives c.
    select({locked});
    EXPECT_EQ(picked("select.nextAbove"), id_of(a));
    select({locked});
    EXPECT_EQ(picked("select.nextBelow"), id_of(c));
    // A second layer under the first: its items lie below all of the top layer's.
    const doc::ItemId low = change([&](doc::Document& d) {
        doc::Layer layer = d.layers.front();
        // The copied layer needs an id of its own, or items could not be told apart by layer.
        // Raising nextId before using it keeps the id distinct from those handed out earlier.
        layer.id = doc::LayerId{++d.nextId};
        layer.name = "Below";
        d.layers.push_back(layer);
        const doc::ItemId id = brivane::engine::testing::add_box(d);
        // The box is the newest item, yet moving it to the lower layer puts it under a. Layer
        // order therefore counts before the order in which items were added.
        d.item_mut(id)->layer = layer.id;
        return id;
    });
    select({});
    EXPECT_EQ(picked("select.lastBelow"), id_of(low));
    // This step starts from low, which the command before it selected. The next candidate upwards
    // is a, the bottom item of the top layer.
    EXPECT_EQ(picked("select.nextAbove"), id_of(a));
    // An invisible layer and a locked layer both take their items out of the walk, although the
    // items' own flags are unchanged. No candidate is left, so the command succeeds with null and
    // selects nothing.
    change([&](doc::Document& d) {
        d.layers.mut().back().visible = false;
        d.layers.mut().front().locked = true;
        return 0;
    });
    select({});
    EXPECT_EQ(picked("select.firstAbove"), "null");
    EXPECT_TRUE(st->selection.items.empty());
}

// The top level reads a, outer, c from bottom to top, with m1 and m2 two levels down inside outer.
// A selected member stands for its outermost group, so the step goes to the neighbours of outer: c
// above and a below, not to the other member.
TEST_F(Select, StackingMovesFromAMemberToItsOutermostGroup) {
    const doc::ItemId a = add(), m1 = add(), m2 = add();
    const doc::ItemId inner = group_of({m1, m2});
    const doc::ItemId outer = group_of({inner});
    const doc::ItemId c = add();
    select({m2});
    EXPECT_EQ(picked("select.nextAbove"), id_of(c));
    select({m1});
    EXPECT_EQ(picked("select.nextBelow"), id_of(a));
    (void)outer;
}

TEST(SelectNoSpread, StackingWithoutSpreadsFails) {
    Session s;
    doc::Document d = brivane::engine::testing::document();
    d.spreads.clear();
    d.parents.clear();
    // A document without spreads still counts as open, so the command runs and reports the lacking
    // spread itself. The empty session below is turned away earlier, with the message that the
    // command is not available.
    s.add_document(DocState::new_(std::move(d)));
    auto r = s.execute("select.firstAbove", json::Value::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `select`: no spread");
    Session empty;
    EXPECT_EQ(empty.execute("select.nextAbove", json::Value::object()).error().message(), "command `select.nextAbove` is not available right now: no document open");
}

// Inside a group, next runs m3, m2, m1 and then wraps: m2 leads to m1, and m1 back to m3. Previous
// goes the other way, so m3 leads to m1. The container command climbs one level at a time, from m2
// to inner and from inner to outer, while content goes down from outer to its member inner.
TEST_F(Select, GroupLevels) {
    const doc::ItemId m1 = add(), m2 = add(), m3 = add(), x = add();
    const doc::ItemId inner = group_of({m1, m2, m3});
    const doc::ItemId outer = group_of({inner, x});
    const doc::ItemId top = add();
    struct Case {
        doc::ItemId from;
        // Tells whether the starting selection is on the frame's content. It decides the container
        // case for top: with it set, the command steps back to the frame itself, and without it
        // there is nowhere to go, as top is in no group.
        bool content;
        std::string_view row;
        std::optional<doc::ItemId> want;
        bool want_content = false;
    };
    const Case cases[] = {
        {m1, false, "select.nextInGroup", m3},
        {m3, false, "select.previousInGroup", m1},
        {m2, false, "select.nextInGroup", m1},
        {inner, false, "select.nextInGroup", x},
        {top, false, "select.nextInGroup", std::nullopt},
        {m2, false, "select.container", inner},
        {inner, false, "select.container", outer},
        {top, false, "select.container", std::nullopt},
        {top, true, "select.container", top},
        {outer, false, "select.content", inner},
        {top, false, "select.content", std::nullopt},
    };
    for (const Case& k : cases) {
        select({k.from});
        st->selection.content = k.content;
        const std::string got = picked(k.row);
        if (k.want) {
            EXPECT_EQ(got, id_of(*k.want)) << k.row << " from " << k.from.value;
            EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{*k.want});
            EXPECT_EQ(st->selection.content, k.want_content);
        } else {
            EXPECT_EQ(got, "null") << k.row << " from " << k.from.value;
            // A null result must leave the starting item selected rather than clear the selection.
            EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{k.from});
        }
    }
}

// For a graphic frame the content shares the frame's id, so the returned id alone does not show
// that anything changed; the content flag does. An empty frame and a text frame have no content to
// pick this way and give null with the flag still off.
TEST_F(Select, ContentOfFrames) {
    const doc::ItemId graphic = add(), empty = add();
    const auto [text, story] = change([&](doc::Document& d) {
        d.item_mut(graphic)->content = doc::Content(doc::Graphic{});
        return *d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "x", {});
    });
    (void)story;
    select({graphic});
    EXPECT_EQ(picked("select.content"), id_of(graphic));
    EXPECT_TRUE(st->selection.content);
    for (doc::ItemId id : {empty, text}) {
        select({id});
        EXPECT_EQ(picked("select.content"), "null");
        EXPECT_FALSE(st->selection.content);
    }
}

TEST_F(Select, ConvertShapeRefusals) {
    const doc::ItemId box = add();
    const auto frame = change([&](doc::Document& d) {
        return d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "x", {})->first;
    });
    // The plain box could become a line, but the text frame selected with it cannot. The whole
    // command is refused, so the box must stay as it is too.
    select({box, frame});
    // Keeping the snapshot lets the end of the test check that the very same one is still in
    // place, which is stricter than finding equal content.
    const auto before = st->doc;
    struct Case {
        const char* params;
        std::string error;
    };
    const Case cases[] = {
        {"{}", "invalid parameters for `object.convertShape`: `to` required"},
        {R"({"to": 3})",
         "invalid parameters for `object.convertShape`: `to` must be one of rectangle, roundedRectangle, beveledRectangle, "
         "inverseRoundedRectangle, ellipse, triangle, polygon, line, orthogonalLine, openPath, closedPath"},
        {R"({"to": "hexagon"})", "invalid parameters for `object.convertShape`: unknown shape `hexagon`"},
        {R"({"to": "line"})", "invalid parameters for `object.convertShape`: a text frame can't become a line"},
        {R"({"to": "orthogonalLine"})", "invalid parameters for `object.convertShape`: a text frame can't become a line"},
        {R"({"to": "openPath"})", "invalid parameters for `object.convertShape`: a text frame needs a closed path"},
    };
    for (const Case& k : cases) EXPECT_EQ(error("object.convertShape", params(k.params)), k.error) << k.params;
    EXPECT_EQ(st->doc, before);
    EXPECT_TRUE(st->history.undo.empty());
}

// The expected corner sizes are a sixth of the shorter side, held between 1 and 12. A width of 30
// gives 5 and a width of 60 gives 10, while a width of 3 would give 0.5 and is raised to 1, and a
// side of 300 would give 50 and is cut to 12. The open and closed paths have the same four anchors
// and differ in the closed flag.
TEST_F(Select, ConvertShapeResults) {
    struct Case {
        const char* to;
        geom::Rect rect;
        doc::Shape shape;
        geom::corners::CornerShape corner;
        double size;
        std::size_t anchors;
        bool closed;
    };
    using CS = geom::corners::CornerShape;
    const Case cases[] = {
        {"roundedRectangle", {0, 0, 30, 300}, doc::Shape::Rectangle, CS::rounded, 5, 4, true},
        {"roundedRectangle", {0, 0, 3, 300}, doc::Shape::Rectangle, CS::rounded, 1, 4, true},
        {"roundedRectangle", {0, 0, 300, 300}, doc::Shape::Rectangle, CS::rounded, 12, 4, true},
        {"beveledRectangle", {0, 0, 60, 300}, doc::Shape::Rectangle, CS::bevel, 10, 4, true},
        {"inverseRoundedRectangle", {0, 0, 60, 300}, doc::Shape::Rectangle, CS::inverseRounded, 10, 4, true},
        {"rectangle", {0, 0, 60, 300}, doc::Shape::Rectangle, CS::none, 0, 4, true},
        {"ellipse", {0, 0, 60, 300}, doc::Shape::Oval, CS::none, 0, 4, true},
        {"triangle", {0, 0, 60, 300}, doc::Shape::Polygon, CS::none, 0, 3, true},
        {"polygon", {0, 0, 60, 300}, doc::Shape::Polygon, CS::none, 0, 6, true},
        {"line", {0, 0, 60, 300}, doc::Shape::GraphicLine, CS::none, 0, 2, false},
        {"openPath", {0, 0, 60, 300}, doc::Shape::Path, CS::none, 0, 4, false},
        {"closedPath", {0, 0, 60, 300}, doc::Shape::Path, CS::none, 0, 4, true},
    };
    const geom::Affine xf = geom::Affine::translate({7, 9});
    for (const Case& k : cases) {
        const doc::ItemId id = add(k.rect, xf);
        // A group is selected along with the item but is not converted, which is why the result
        // counts one change and not two.
        const doc::ItemId g = group_of({add()});
        select({id, g});
        auto r = run("object.convertShape", json::Value{{"to", k.to}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->dump(), R"({"changed":1})") << k.to;
        const doc::Item& it = item(id);
        EXPECT_EQ(it.shape, k.shape) << k.to;
        // The conversion rebuilds the path in the item's own coordinates and must leave its
        // transform alone, or the object would move on the page.
        EXPECT_EQ(it.xf, xf);
        for (const auto& corner : it.corners.corners) {
            EXPECT_EQ(corner.shape, k.corner) << k.to;
            EXPECT_DOUBLE_EQ(corner.size, k.size) << k.to;
        }
        ASSERT_EQ(it.path.subpaths.size(), 1u) << k.to;
        EXPECT_EQ(it.path.subpaths[0].anchors.size(), k.anchors) << k.to;
        EXPECT_EQ(it.path.subpaths[0].closed, k.closed) << k.to;
        const auto b = *it.path.bounds();
        // The new outline has to fill the old width, so a triangle or polygon is stretched to the
        // frame instead of keeping regular proportions.
        EXPECT_NEAR(b.x1 - b.x0, k.rect.x1 - k.rect.x0, 1e-6) << k.to;
        EXPECT_EQ(undo_labels().back(), "Convert Shape");
    }
}

TEST_F(Select, ConvertShapeKeepsPolygonPreferencesInRange) {
    const doc::ItemId id = add({0, 0, 100, 100});
    select({id});
    // A huge side count is cut to 100, which keeps the path from growing to billions of anchors.
    // The inset of 7 is out of range as well and still has to give a star.
    s.prefs.polygonSides = 4000000000u;
    s.prefs.starInset = 7.0;
    ASSERT_TRUE(run("object.convertShape", params(R"({"to": "polygon"})")));
    EXPECT_EQ(item(id).path.subpaths[0].anchors.size(), 200u);  // a star: 100 points, 100 inner points
    s.prefs.starInset = 0.0;
    // Zero sides are raised to 3, the fewest that enclose an area. With the inset at 0 there are
    // no inner points, so three sides give three anchors.
    s.prefs.polygonSides = 0;
    ASSERT_TRUE(run("object.convertShape", json::Value{{"to", "polygon"}, {"ids", {id.value}}}));
    EXPECT_EQ(item(id).path.subpaths[0].anchors.size(), 3u);
}

}  // namespace select_test
