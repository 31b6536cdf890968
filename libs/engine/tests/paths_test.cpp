// Compound paths, the pathfinder, outlines of text, the Scissors, the gradient feather and the
// anchor-point commands.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/paths.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "object_fixture.h"

namespace paths_test {

using namespace brivane;
using engine::testing::ids;
using engine::testing::ObjectSession;
using engine::testing::params;

// Keeps just the first subpath of the rectangle shape. The anchors run (x0, y0), (x1, y0), (x1,
// y1), (x0, y1), which is clockwise with y down, so a fresh square has a positive area. The hole
// tests depend on that starting direction.
geom::SubPath square(double x0, double y0, double x1, double y1) {
    return geom::shapes::rectangle({x0, y0, x1, y1}).subpaths.front();
}

// The signed area of one subpath in its own coordinates (positive clockwise, y down).
double area(const geom::SubPath& sub) {
    // Closes a copy first, so that an open subpath still gives an enclosed area and the caller's
    // subpath stays as it was. The tests mostly read the sign: above zero is filled, below zero is
    // a hole.
    geom::BezPath b;
    geom::SubPath closed = sub;
    closed.closed = true;
    closed.to_bezpath_into(b);
    return b.area();
}

// The filled area of an item's path in spread coordinates, under the non-zero rule: the sum of
// the signed areas once holes run the other way.
double spread_area(const doc::Item& item) { return item.path.transformed(item.xf).to_bezpath().area(); }

// For bounds that have been through a chain of transforms, where rounding rules out an exact
// match.
void expect_near(const geom::Rect& got, const geom::Rect& want) {
    EXPECT_NEAR(got.x0, want.x0, 1e-6);
    EXPECT_NEAR(got.y0, want.y0, 1e-6);
    EXPECT_NEAR(got.x1, want.x1, 1e-6);
    EXPECT_NEAR(got.y1, want.y1, 1e-6);
}

// Fixture for the command tests. Items are put straight into the document through `change`, or
// made by running a command; the tests then read the result back through `item`, `order` and `st`.
struct Paths : ObjectSession {
    // A plain path item of the given subpaths on top of spread 0.
    doc::ItemId add_path(std::vector<geom::SubPath> subs, geom::Affine xf = {},
                         doc::Shape shape = doc::Shape::Path) {
        // `change` hands back what the lambda returns, here the id of the inserted item. The id is
        // one above `nextId`, which is stepped first, so `nextId` holds the last id given out.
        return change([&](doc::Document& d) {
            const doc::ItemId id{++d.nextId};
            geom::PathData path;
            // The subpaths are moved out of the parameter, so the lambda can do its work just once
            // per call.
            path.subpaths = std::move(subs);
            doc::Item item = doc::Item::new_(id, d.layers.front().id, shape, std::move(path));
            item.xf = xf;
            item.stroke = doc::Stroke::default_();
            return *d.insert_item(doc::SpreadRef::doc(0), std::move(item));
        });
    }
    // Makes the frame with the `frame.create` command instead of inserting an item, so the story
    // that `story_of` looks up comes with it. Unless told otherwise the frame is 300 by 200 at the
    // origin.
    doc::ItemId text_frame(const char* text, geom::Rect r = {0, 0, 300, 200}) {
        json::Value p = json::Value::object();
        p["rect"] = json::Value::array({r.x0, r.y0, r.x1, r.y1});
        p["content"] = "text";
        p["text"] = text;
        p["caret"] = false;
        auto made = run("frame.create", p);
        // EXPECT and not ASSERT: the fatal gtest macros return without a value, so they can't be
        // used in a function that returns an id.
        EXPECT_TRUE(made) << (made ? "" : made.error().message());
        return doc::ItemId{(*made)["id"].get<std::uint64_t>()};
    }
    // The item must be a text frame, since the text content is dereferenced without a check.
    doc::StoryId story_of(doc::ItemId frame) { return item(frame).content.text()->story; }
    // Sets character attributes (JSON) on bytes [start, end) of the frame's story.
    void format(doc::ItemId frame, std::size_t start, std::size_t end, const char* attrs) {
        // The offsets count bytes with the end left out: in "Black red", 6 to 9 covers "red". The
        // story id and the attributes are read before the change starts, and the same attributes
        // then go onto every character format the callback is given.
        const doc::StoryId story = story_of(frame);
        const json::Value given = params(attrs);
        change([&](doc::Document& d) {
            doc::make_mut(d.stories[story]).format_chars(start, end, [&](doc::CharFormat& f) {
                for (const auto& [k, v] : given.items()) (void)f.over.mut().set_json(k, v);
            });
            // There is nothing to report here; the 0 just gives `change` a value to pass on.
            return 0;
        });
    }
    // Looks the id up in the current document on each call, so it answers for the state after the
    // latest command. Use it where an item may be gone, as `item` is for items that are there.
    bool exists(doc::ItemId id) const { return st->doc->item(id) != nullptr; }
};

// ---- holes

TEST(PathsHoles, NestedContoursAlternate) {
    // Two circles drawn the same way: the inner one turns round.
    geom::PathData ring;
    ring.subpaths = {geom::shapes::ellipse({0, 0, 100, 100}).subpaths.front(),
                     geom::shapes::ellipse({25, 25, 75, 75}).subpaths.front()};
    // A precondition of the test: if the circles began in opposite directions, the signs checked
    // below would hold without any turning.
    ASSERT_EQ(area(ring.subpaths[0]) > 0, area(ring.subpaths[1]) > 0);
    engine::cmd::paths::orient_holes(ring);
    EXPECT_GT(area(ring.subpaths[0]), 0);
    EXPECT_LT(area(ring.subpaths[1]), 0);
    // The signed areas add up, so the hole takes its share away: π × (2500 − 625) ≈ 5890. The
    // tolerance of 3 is there because Bézier curves only approximate a circle.
    EXPECT_NEAR(ring.to_bezpath().area(), std::numbers::pi * (50 * 50 - 25 * 25), 3.0);

    // Three nested squares, the innermost drawn the other way first: filled, hole, filled.
    geom::SubPath inner = square(40, 40, 60, 60);
    // Reversing the anchor order is enough to turn a square round, because its handles lie on its
    // corners. On a curve the in and out handles would have to change places too.
    std::ranges::reverse(inner.anchors);
    geom::PathData nest;
    nest.subpaths = {square(0, 0, 100, 100), square(20, 20, 80, 80), inner};
    // Direction follows nesting depth, not what was drawn: depth 0 is filled, depth 1 a hole,
    // depth 2 filled again. The innermost square starts out negative and so has to be turned to
    // pass.
    engine::cmd::paths::orient_holes(nest);
    EXPECT_GT(area(nest.subpaths[0]), 0);
    EXPECT_LT(area(nest.subpaths[1]), 0);
    EXPECT_GT(area(nest.subpaths[2]), 0);
    // 100² − 60² + 20² = 6800; a wrong direction on any of the three would change the sum.
    EXPECT_NEAR(nest.to_bezpath().area(), 10000 - 3600 + 400, 1e-6);
}

TEST(PathsHoles, TextOutlinesTestOnlyTheirNeighbours) {
    // A rectangle behind 1,560 glyph-like rings (a square and its counter) in lines: every ring's
    // square is inside the rectangle alone, every counter inside its square and the rectangle.
    geom::PathData text;
    text.subpaths.push_back(square(0, 0, 500, 300));
    for (int g = 0; g < 1560; ++g) {
        // Lays the rings out in 60 columns and 26 rows. The last one ends at x = 482 + 6 = 488 and
        // y = 285 + 9 = 294, still inside the 500 by 300 rectangle. Rings are 6 by 9 on a pitch of
        // 8 by 11, so neighbours stay 2 apart and none contains another.
        const double x = 10 + 8.0 * (g % 60), y = 10 + 11.0 * (g / 60);
        text.subpaths.push_back(square(x, y, x + 6, y + 9));
        text.subpaths.push_back(square(x + 2, y + 2, x + 4, y + 7));
    }
    // The return value counts the containment tests made, which lets the cost be checked without
    // timing anything.
    const std::size_t tests = engine::cmd::paths::orient_holes(text);
    // With 1 + 2 × 1560 = 3121 subpaths the limit is 12,484 tests. A count that grows with the
    // square of the subpaths fails by a wide margin.
    EXPECT_LE(tests, 4 * text.subpaths.size());  // one pair per subpath would be 9.7 million
    EXPECT_GT(area(text.subpaths[0]), 0);
    // Subpath 0 is the rectangle, so odd indices are ring squares at depth 1 (holes) and even ones
    // are counters at depth 2 (filled). ASSERT stops at the first wrong ring instead of printing
    // thousands of failures.
    for (std::size_t k = 1; k < text.subpaths.size(); k += 2) {
        ASSERT_LT(area(text.subpaths[k]), 0) << k;
        ASSERT_GT(area(text.subpaths[k + 1]), 0) << k;
    }
}

// ---- pathfinder

TEST_F(Paths, PathfinderOperations) {
    // One operation, the area it should leave, and which of the two items survives: the front one
    // if `front_keeps`, else the back one.
    struct Case {
        const char* op;
        double area;
        bool front_keeps;
    };
    // Back [0,0,100,100], front [50,0,150,100].
    for (const auto& c : {Case{"add", 15000, false}, Case{"subtract", 5000, false}, Case{"intersect", 5000, false},
                          Case{"exclude", 10000, false}, Case{"minusBack", 5000, true}}) {
        // Each square is 10,000 and they share [50,0,100,100], which is 5,000. So add gives 20,000
        // − 5,000 = 15,000, exclude gives 15,000 − 5,000 = 10,000, and what is left of either
        // square without the other is 5,000.
        const doc::ItemId back = add({0, 0, 100, 100});
        const doc::ItemId front = add({50, 0, 150, 100});
        // Different swatches show whose look the result carries. The rounded corner on the back
        // item is there to show what becomes of corner settings once the outline has been
        // replaced.
        change([&](doc::Document& d) {
            d.item_mut(back)->fill = doc::Fill::of_swatch("Back");
            d.item_mut(back)->corners.corners[0] = {geom::corners::CornerShape::rounded, 5};
            d.item_mut(front)->fill = doc::Fill::of_swatch("Front");
            return 0;
        });
        // The front item is named first on purpose: stacking order, not the order of the ids,
        // decides which is back and which is front.
        json::Value p = json::Value{{"op", c.op}, {"ids", ids({front, back})}};
        auto r = run("object.pathfinder", p);
        ASSERT_TRUE(r) << c.op << ": " << r.error().message();
        const doc::ItemId keeper = c.front_keeps ? front : back;
        EXPECT_EQ((*r)["id"], keeper.value) << c.op;
        EXPECT_FALSE(exists(c.front_keeps ? back : front)) << c.op;
        const doc::Item& kept = item(keeper);
        EXPECT_EQ(kept.fill.swatch, c.front_keeps ? "Front" : "Back") << c.op;
        EXPECT_EQ(kept.shape, doc::Shape::Path) << c.op;
        // The corner settings are dropped, not worked into the outline: rounding a right angle by
        // 5 would take about 5.4 off the area, more than the tolerance of 1 allows below.
        EXPECT_TRUE(kept.corners.is_none()) << c.op;
        EXPECT_NEAR(spread_area(kept), c.area, 1.0) << c.op;
        EXPECT_EQ(st->selection.items, std::vector{keeper}) << c.op;
        // Removes the survivor, so that the next operation starts without it.
        change([&](doc::Document& d) { return d.remove_item(keeper).has_value(); });
    }
}

TEST_F(Paths, PathfinderKeepsTheKeepersTransform) {
    // The keeper is scaled by 2: the result comes back into its own coordinates.
    const doc::ItemId back = add({0, 0, 50, 50}, geom::Affine::scale(2));
    const doc::ItemId front = add({50, 0, 150, 100});
    ASSERT_TRUE(run("object.pathfinder", json::Value{{"op", "subtract"}, {"ids", ids({back, front})}}));
    // On the spread [0,0,50,100] is left, 5,000 in area. Divided by the keeper's scale of 2, its
    // right edge at 50 becomes 25 in the path itself; a result left in spread coordinates would
    // show at double size.
    EXPECT_NEAR(spread_area(item(back)), 5000, 1.0);
    EXPECT_EQ(item(back).xf, geom::Affine::scale(2));
    EXPECT_NEAR(item(back).path.bounds()->x1, 25, 0.05);
}

TEST_F(Paths, PathfinderRefusals) {
    const doc::ItemId a = add({0, 0, 10, 10});
    const doc::ItemId b = add({50, 50, 60, 60});
    const doc::ItemId frame = text_frame("x", {0, 0, 40, 40});
    // Kept for comparison: a refused command must leave both the document and the undo list as
    // they were, with no empty undo step.
    const auto before = st->doc;
    const auto undo = undo_labels();
    struct Case {
        json::Value p;
        std::string message;
    };
    // The squares don't touch, so their intersection is empty. Operation names are matched with
    // their case, hence `Add` is unknown. Cases without "op" still reach the checks on the ids,
    // and an unknown id is reported without the "invalid parameters" prefix.
    const Case cases[] = {
        {json::Value{{"op", "intersect"}, {"ids", ids({a, b})}},
         "invalid parameters for `object.pathfinder`: the shapes don't overlap: nothing is left"},
        {json::Value{{"ids", ids({frame, a})}},
         "invalid parameters for `object.pathfinder`: select two or more shapes on one spread (not text frames or "
         "groups)"},
        {json::Value{{"op", "Add"}, {"ids", ids({a, b})}}, "invalid parameters for `object.pathfinder`: unknown op `Add`"},
        {json::Value{{"ids", ids({a})}}, "invalid parameters for `object.pathfinder`: select two or more shapes"},
        {json::Value{{"ids", ids({doc::ItemId{999}, a})}}, "no such item i999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error("object.pathfinder", c.p), c.message) << c.p.dump();
        EXPECT_EQ(st->doc, before);
        EXPECT_EQ(undo_labels(), undo);
    }
    // "op" of another type is refused, naming it.
    EXPECT_FALSE(run("object.pathfinder", json::Value{{"op", 3}, {"ids", ids({a, b})}}));
    // The valid shapes named in the refused calls keep their single outline.
    EXPECT_EQ(item(a).path.subpaths.size(), 1u);
}

// ---- compound paths

TEST_F(Paths, MakeCompoundPath) {
    // The keeper is shifted by 10, so everything joined to it must have 10 taken off its x to stay
    // in place on the spread.
    const doc::ItemId back = add({0, 0, 100, 100}, geom::Affine::translate({10, 0}));
    change([&](doc::Document& d) {
        d.item_mut(back)->fill = doc::Fill::of_swatch("Back");
        // Set to show a difference from the pathfinder: a compound path keeps the corner settings
        // of its keeper.
        d.item_mut(back)->corners.corners[1] = {geom::corners::CornerShape::bevel, 4};
        return 0;
    });
    const doc::ItemId hole = add({35, 35, 85, 85});
    const doc::ItemId grouped = add({300, 300, 310, 310});
    // A group has no outline to add. It is passed over and survives, while the paths and the text
    // frame around it in the list are used up.
    const doc::ItemId group = group_of({grouped});
    const doc::ItemId frame = text_frame("x", {200, 0, 240, 40});
    // The ids are deliberately out of order. The lowest item becomes the keeper and the subpaths
    // follow the stacking: back, hole, frame.
    auto r = run("object.makeCompoundPath", json::Value{{"ids", ids({frame, hole, group, back})}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (json::Value{{"id", back.value}}));
    const doc::Item& kept = item(back);
    EXPECT_EQ(kept.shape, doc::Shape::Path);
    EXPECT_EQ(kept.fill.swatch, "Back");
    EXPECT_FALSE(kept.corners.is_none());
    ASSERT_EQ(kept.path.subpaths.size(), 3u);
    // The hole, mapped into the keeper's coordinates, runs the other way; the frame's outline too.
    EXPECT_EQ(*geom::PathData{{kept.path.subpaths[1]}}.bounds(), (geom::Rect{25, 35, 75, 85}));
    EXPECT_LT(area(kept.path.subpaths[1]), 0);
    EXPECT_EQ(*geom::PathData{{kept.path.subpaths[2]}}.bounds(), (geom::Rect{190, 0, 230, 40}));
    // 100² − 50² + 40² = 9100. The hole lies inside the keeper and counts against it; the frame's
    // outline lies outside and is added. The bevel isn't part of the path, so it takes nothing
    // off.
    EXPECT_NEAR(spread_area(kept), 10000 - 2500 + 1600, 1e-6);
    EXPECT_FALSE(exists(hole));
    EXPECT_FALSE(exists(frame));
    EXPECT_TRUE(exists(group));
    EXPECT_EQ(st->selection.items, std::vector{back});

    EXPECT_EQ(error("object.makeCompoundPath", json::Value{{"ids", ids({back})}}),
              "invalid parameters for `object.makeCompoundPath`: select two or more paths");
    // A pair with an unknown id gets the message about spreads here, whereas `object.pathfinder`
    // names the missing item.
    EXPECT_EQ(error("object.makeCompoundPath", json::Value{{"ids", ids({grouped, doc::ItemId{999}})}}),
              "invalid parameters for `object.makeCompoundPath`: the paths must be on one spread");
}

TEST_F(Paths, ReleaseCompoundPath) {
    // Items below and above the compound path, so that the place of the new pieces in the stack
    // can be checked.
    const doc::ItemId under = add();
    const doc::ItemId three =
        add_path({square(0, 0, 10, 10), square(20, 0, 30, 10), square(40, 0, 50, 10)}, geom::Affine::translate({5, 5}));
    const doc::ItemId over = add();
    const doc::ItemId rect = add({0, 0, 10, 10});
    select({rect});
    // A mix of a compound path, a plain one and an id that doesn't exist: the first is taken
    // apart, the second is listed unchanged, and the third is ignored without an error.
    auto r = run("object.releaseCompoundPath", json::Value{{"ids", ids({three, rect, doc::ItemId{999}})}});
    ASSERT_TRUE(r) << r.error().message();
    const std::uint64_t n = three.value;
    // `rect` was the last item made, so new pieces are numbered from the id after it.
    const std::uint64_t first = rect.value + 1;
    // The first piece keeps the id of the compound path, so references to it still hold; only the
    // other two get new ids.
    EXPECT_EQ(*r, (json::Value{{"ids", {n, first, first + 1, rect.value}}}));
    // The pieces sit together where the compound path was, in subpath order, beneath `over`.
    EXPECT_EQ(order(), (std::vector<doc::ItemId>{under, three, doc::ItemId{first}, doc::ItemId{first + 1}, over, rect}));
    for (std::uint64_t k = 0; k < 3; ++k) {
        // k = 0 is the original id, k = 1 is `first` and k = 2 is `first + 1`. Their left edges
        // are 0, 20 and 40 in path coordinates, as each piece keeps both its coordinates and the
        // transform.
        const doc::Item& piece = item(doc::ItemId{k == 0 ? n : first + k - 1});
        ASSERT_EQ(piece.path.subpaths.size(), 1u);
        EXPECT_EQ(piece.path.bounds()->x0, 20.0 * double(k));
        EXPECT_EQ(piece.xf, geom::Affine::translate({5, 5}));
    }
    EXPECT_EQ(item(rect).path.subpaths.size(), 1u);
    // Three pieces and the rectangle: the selection becomes everything in the returned list.
    EXPECT_EQ(st->selection.items.size(), 4u);
}

TEST_F(Paths, CompoundOfTextOutlinesAndItsRelease) {
    // A rectangle and the outlines of a long text (1,560 rings, 3,120 subpaths) made one path, then
    // released into one item a subpath, in order.
    std::vector<geom::SubPath> rings;
    // The same layout as in the neighbour test, 60 columns by 26 rows inside the rectangle, but as
    // an item of its own.
    for (int g = 0; g < 1560; ++g) {
        const double x = 10 + 8.0 * (g % 60), y = 10 + 11.0 * (g / 60);
        rings.push_back(square(x, y, x + 6, y + 9));
        rings.push_back(square(x + 2, y + 2, x + 4, y + 7));
    }
    // Added first, so it is the lower item: it becomes the keeper and its outline becomes subpath
    // 0, which puts the ring squares on odd indices and their counters on even ones.
    const doc::ItemId back = add({0, 0, 500, 300});
    const doc::ItemId text = add_path(rings);
    auto made = run("object.makeCompoundPath", json::Value{{"ids", ids({back, text})}});
    ASSERT_TRUE(made) << made.error().message();
    // A copy, because releasing leaves the item with only its first subpath and the pieces are
    // compared with the whole below.
    const geom::PathData compound = item(back).path;
    ASSERT_EQ(compound.subpaths.size(), 3121u);
    for (std::size_t k = 1; k < compound.subpaths.size(); ++k)
        ASSERT_EQ(area(compound.subpaths[k]) < 0, k % 2 == 1) << k;

    auto released = run("object.releaseCompoundPath", json::Value{{"ids", ids({back})}});
    ASSERT_TRUE(released) << released.error().message();
    const json::Value& pieces = (*released)["ids"];
    ASSERT_EQ(pieces.size(), 3121u);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const doc::Item& piece = item(doc::ItemId{pieces[k].get<std::uint64_t>()});
        ASSERT_EQ(piece.path.subpaths.size(), 1u) << k;
        // An exact match, direction included: a hole released on its own still runs the way it did
        // in the compound path.
        ASSERT_EQ(piece.path.subpaths.front(), compound.subpaths[k]) << k;
    }
    // Nothing else is left on the spread: the text item went into the compound, and the compound
    // itself became the first piece.
    EXPECT_EQ(order().size(), 3121u);
}

TEST_F(Paths, NestedPiecesStayWhereTheyShowed) {
    const doc::ItemId two = add_path({square(0, 0, 10, 10), square(20, 0, 30, 10)}, geom::Affine::translate({1, 0}));
    // The shift of 100 belongs to the group. A piece that leaves the group has to take that shift
    // into its own transform or it would jump left.
    const doc::ItemId group = group_of({two}, geom::Affine::translate({100, 0}));
    auto r = run("object.releaseCompoundPath", json::Value{{"ids", ids({two})}});
    ASSERT_TRUE(r) << r.error().message();
    const doc::ItemId piece{(*r)["ids"][1].get<std::uint64_t>()};
    // The new piece goes to the top of the spread, outside the group. Its left edge is 20 in the
    // path, plus 1 from the item, plus 100 from the group: 121.
    EXPECT_EQ(order().back(), piece);
    expect_near(*item(piece).path.bounds_under(item(piece).xf), {121, 0, 131, 10});
    // The first piece stays in the group under its old id, now with one subpath.
    EXPECT_EQ(item(group).content.group()->items.front()->path.subpaths.size(), 1u);

    // The Scissors' second piece of a nested open path, too.
    const doc::ItemId line = add_path({geom::shapes::line(0, 0, 100, 0).subpaths.front()});
    const doc::ItemId held = group_of({line}, geom::Affine::translate({0, 50}));
    (void)held;
    select({line});
    // The cut point is given on the spread. Taking off the group's shift of 50 makes it (25, 0) on
    // the line, and the second piece must show from x = 25 to 100 at y = 50.
    auto cut = run("path.split", json::Value{{"id", line.value}, {"at", {25, 50}}});
    ASSERT_TRUE(cut) << cut.error().message();
    const doc::ItemId second{(*cut)["ids"][1].get<std::uint64_t>()};
    expect_near(*item(second).path.bounds_under(item(second).xf), {25, 50, 100, 50});
}

// ---- gradient feather

TEST_F(Paths, GradientFeather) {
    const doc::ItemId box = add({0, 0, 100, 100}, geom::Affine::translate({10, 0}));
    // The command is given no ids in this test; it acts on the selection.
    select({box});
    // Fetches the item anew on each call, as every command may change the document; a value kept
    // from earlier would be out of date.
    auto feather = [&]() { return item(box).effects.gradientFeather; };
    // The drag is given in spread coordinates and stored in the item's own: with the box shifted
    // by 10, x from 10 to 110 becomes 0 to 100.
    ASSERT_TRUE(run("object.gradientFeather", params(R"({"from": [10, 0], "to": [110, 0]})")));
    EXPECT_TRUE(feather().on);
    EXPECT_EQ(feather().vector, (std::array<double, 4>{0, 0, 100, 0}));
    // A drag of no length is still accepted and can switch the feather off. Without "on", as in
    // the next call, it switches the feather on, and there is still a vector afterwards.
    ASSERT_TRUE(run("object.gradientFeather", params(R"({"on": false, "from": [0, 0], "to": [0, 0]})")));
    EXPECT_FALSE(feather().on);
    ASSERT_TRUE(run("object.gradientFeather", params(R"({"from": [0, 0], "to": [0, 0]})")));
    EXPECT_TRUE(feather().on);
    EXPECT_TRUE(feather().vector.has_value());
    // An angle takes the place of a dragged vector, which is cleared. The ends are given in
    // percent, limited to 0 to 100 with a warning for each, and stored as fractions: 150 becomes
    // 100, stored as 1.0, and −3 becomes 0.
    auto r = run("object.gradientFeather", params(R"({"angle": 45, "start": 150, "end": -3, "radial": true})"));
    ASSERT_TRUE(r);
    // Each warning comes twice, as finished text and as a key with its arguments as strings; the
    // two lists run in the same order.
    EXPECT_EQ(*r, params(R"~({"changed": 1, "warnings": ["`start` 150 taken as 100 (from 0 to 100)",
                                                        "`end` -3 taken as 0 (from 0 to 100)"],
                              "warningReasons": [{"args": ["start", "150", "100", "0", "100"],
                                                  "key": "`{}` {} taken as {} (from {} to {})"},
                                                 {"args": ["end", "-3", "0", "0", "100"],
                                                  "key": "`{}` {} taken as {} (from {} to {})"}]})~"));
    EXPECT_FALSE(feather().vector.has_value());
    EXPECT_EQ(feather().angle, 45);
    EXPECT_EQ(feather().start, 1.0f);
    EXPECT_EQ(feather().end, 0.0f);
    EXPECT_TRUE(feather().radial);
    EXPECT_EQ(st->selection.items, std::vector{box});
}

// ---- the Scissors

TEST_F(Paths, SplitPath) {
    // One cut at `at`. `piece` is true when it leaves a second item, and `after` is the shape the
    // original item should have then.
    struct Case {
        const char* name;
        std::vector<geom::SubPath> subs;
        doc::Shape shape;
        geom::Point at;
        std::size_t anchors;  // of the item's subpath afterwards
        geom::Point first;    // its first anchor
        bool piece;
        doc::Shape after;
    };
    geom::SubPath closed = square(0, 0, 100, 100);
    // Opening a square repeats the cut point at both ends: a corner gives 4 + 1 = 5 anchors, a new
    // point on a side 4 + 2 = 6. For "closing", a cubic with handles on its ends is about 3(1 −
    // t)² of its length from the end: 3 × 0.0005² × 100 = 7.5e-5. That is near enough to reuse the
    // corner, so 5 and not 6.
    const Case cases[] = {
        {"corner", {closed}, doc::Shape::Rectangle, {100, 0}, 5, {100, 0}, false, doc::Shape::Path},
        {"side", {closed}, doc::Shape::Rectangle, {50, 0}, 6, {50, 0}, false, doc::Shape::Path},
        // t = 0.9995 on the closing segment (0,100) → (0,0), a cubic with its handles on its ends:
        // opens at the first anchor.
        {"closing", {closed}, doc::Shape::Path, {0, 7.5e-5}, 5, {0, 0}, false, doc::Shape::Path},
        {"open", {geom::shapes::line(0, 0, 100, 0).subpaths.front()}, doc::Shape::GraphicLine, {40, 3}, 2, {0, 0}, true,
         doc::Shape::GraphicLine},
    };
    for (const auto& c : cases) {
        const doc::ItemId id = add_path(c.subs, {}, c.shape);
        select({id});
        auto r = run("path.split", json::Value{{"id", id.value}, {"at", {c.at.x, c.at.y}}});
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        const geom::SubPath& sub = item(id).path.subpaths.front();
        // The open line had two anchors and still has two, its start and the cut; the old end now
        // belongs to the second item.
        EXPECT_EQ(sub.anchors.size(), c.anchors) << c.name;
        EXPECT_FALSE(sub.closed) << c.name;
        EXPECT_EQ(sub.anchors.front().point, c.first) << c.name;
        EXPECT_EQ(item(id).shape, c.after) << c.name;
        EXPECT_EQ((*r)["ids"].size(), c.piece ? 2u : 1u) << c.name;
        EXPECT_EQ(st->selection.items.size(), c.piece ? 2u : 1u) << c.name;
        if (c.piece) {
            const doc::ItemId second{(*r)["ids"][1].get<std::uint64_t>()};
            // The second piece goes on top and is a plain path, even though the line it came from
            // stays a graphic line.
            EXPECT_EQ(order().back(), second);
            EXPECT_EQ(item(second).shape, doc::Shape::Path);
            // The click at (40, 3) lands on the nearest point of the line, found to within 1e-4.
            // Both pieces must share exactly that point, or a gap would show.
            const geom::Point cut = item(id).path.subpaths.front().anchors.back().point;
            EXPECT_NEAR(cut.distance({40, 0}), 0, 1e-4);
            EXPECT_EQ(item(second).path.subpaths.front().anchors.front().point, cut);
        } else {
            // An opened path is still one item, and it starts and ends at the same point, so it
            // looks unchanged until an end is moved.
            EXPECT_EQ(sub.anchors.front().point, sub.anchors.back().point) << c.name;
        }
    }
}

TEST_F(Paths, SplitPathRefusals) {
    const doc::ItemId line = add_path({geom::shapes::line(0, 0, 100, 0).subpaths.front()});
    const doc::ItemId graphic = add();
    // Gives the item a graphic as its content, which makes it a frame that can't be cut.
    change([&](doc::Document& d) {
        d.item_mut(graphic)->content = doc::Content(doc::Graphic{});
        return 0;
    });
    // An item whose path has no subpaths, so there is nothing to find a nearest point on.
    const doc::ItemId empty = add_path({});
    select({line});
    struct Case {
        json::Value p;
        const char* message;
    };
    // A cut at (0, 0) falls on the line's own start, which would leave a piece of no length.
    const Case cases[] = {
        {json::Value{{"id", line.value}, {"at", {0, 0}}}, "that's an end point"},
        {json::Value{{"id", graphic.value}, {"at", {0, 0}}}, "only empty paths and frames can be cut"},
        {json::Value{{"at", {0, 0}}}, "missing id"},
        {json::Value{{"id", line.value}}, "missing at"},
        {json::Value{{"id", empty.value}, {"at", {0, 0}}}, "the object has no path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error("path.split", c.p), std::string("invalid parameters for `path.split`: ") + c.message);
}

// ---- anchor points

TEST_F(Paths, AddAnchor) {
    const doc::ItemId rect = add({0, 0, 100, 100});
    // A click right on a corner still adds an anchor, set a little way along the side: more than 0
    // but under 0.02 from the corner, so that no two anchors coincide.
    auto r = run("path.addAnchor", json::Value{{"id", rect.value}, {"at", {100, 0}}});
    ASSERT_TRUE(r) << r.error().message();
    const geom::SubPath& sub = item(rect).path.subpaths.front();
    ASSERT_EQ(sub.anchors.size(), 5u);
    const std::size_t k = (*r)["anchor"].get<std::size_t>();
    EXPECT_EQ((*r)["subpath"], 0);
    EXPECT_GT(sub.anchors[k].point.distance({100, 0}), 0.0);
    EXPECT_LT(sub.anchors[k].point.distance({100, 0}), 0.02);
    EXPECT_EQ(sub.anchors[k].kind, geom::AnchorKind::Corner);
    // With a fifth anchor it is no longer a plain rectangle, so the shape changes. The graphic
    // line below keeps its shape when it gains an anchor.
    EXPECT_EQ(item(rect).shape, doc::Shape::Path);

    // Scaled by 2: a tolerance of 4 spread points is 2 item units.
    const doc::ItemId line = add_path({geom::shapes::line(0, 0, 100, 0).subpaths.front()}, geom::Affine::scale(2),
                                      doc::Shape::GraphicLine);
    // 4.1 on the spread is 2.05 in the item and too far; exactly 4 is still accepted.
    EXPECT_EQ(error("path.addAnchor", json::Value{{"id", line.value}, {"at", {50, 4.1}}}),
              "invalid parameters for `path.addAnchor`: not on the path");
    ASSERT_TRUE(run("path.addAnchor", json::Value{{"id", line.value}, {"at", {50, 4}}}));
    EXPECT_EQ(item(line).shape, doc::Shape::GraphicLine);
    // The click at x = 50 is halved by the scale, so the anchor lands at (25, 0), between the two
    // ends.
    EXPECT_NEAR(item(line).path.subpaths.front().anchors[1].point.distance({25, 0}), 0, 1e-4);

    // A curve keeps its shape around a smooth anchor.
    const doc::ItemId oval = change([&](doc::Document& d) {
        const doc::ItemId id = engine::testing::add_box(d, 0, {0, 0, 100, 100});
        d.item_mut(id)->path = geom::shapes::ellipse({0, 0, 100, 100});
        return id;
    });
    // Copied before the command, as the new anchor and the area are compared with the old curve.
    const geom::PathData before = item(oval).path;
    // A point an eighth of the way round the circle, between two anchors: 50 + 50 × cos 45° ≈
    // 85.36 and 50 − 35.36 = 14.64.
    auto on_curve = run("path.addAnchor", json::Value{{"id", oval.value}, {"at", {85.36, 14.64}}});
    ASSERT_TRUE(on_curve);
    const geom::Anchor& made = item(oval).path.subpaths.front().anchors[(*on_curve)["anchor"].get<std::size_t>()];
    EXPECT_EQ(made.kind, geom::AnchorKind::Smooth);
    // The anchor must lie on the old curve: its nearest point there is the anchor itself. An equal
    // area then shows that the handles on either side were shortened to fit.
    EXPECT_NEAR(made.point.distance(*before.nearest(made.point).transform([](auto h) { return h.point; })), 0, 1e-6);
    EXPECT_NEAR(item(oval).path.to_bezpath().area(), before.to_bezpath().area(), 1e-6);

    EXPECT_EQ(error("path.addAnchor", json::Value{{"at", {0, 0}}}), "invalid parameters for `path.addAnchor`: missing id");
    EXPECT_EQ(error("path.addAnchor", json::Value{{"id", rect.value}}),
              "invalid parameters for `path.addAnchor`: missing at");
}

TEST_F(Paths, DeleteAnchor) {
    geom::SubPath triangle;
    for (const geom::Point p : {geom::Point{0, 0}, geom::Point{10, 0}, geom::Point{0, 10}})
        triangle.anchors.push_back(geom::Anchor::corner(p));
    triangle.closed = true;
    const doc::ItemId id = add_path({triangle});
    select({id});
    // Fills in the id. "subpath" may be left out and then means the first one.
    auto del = [&](const char* extra) {
        json::Value p = params(extra);
        p["id"] = id.value;
        return run("path.deleteAnchor", p);
    };
    // "deleted" speaks of the item, not the anchor: false means the item is still there. Two
    // anchors can't enclose an area, so the triangle becomes an open line.
    EXPECT_EQ(*del(R"({"anchor": 0})"), params(R"({"deleted": false})"));
    EXPECT_EQ(item(id).path.subpaths.front().anchors.size(), 2u);
    EXPECT_FALSE(item(id).path.subpaths.front().closed);
    EXPECT_EQ(error("path.deleteAnchor", json::Value{{"id", id.value}, {"subpath", 1}, {"anchor", 0}}),
              "invalid parameters for `path.deleteAnchor`: no such subpath");
    // Only anchors 0 and 1 are left, so index 2 is just past the end.
    EXPECT_EQ(error("path.deleteAnchor", json::Value{{"id", id.value}, {"anchor", 2}}),
              "invalid parameters for `path.deleteAnchor`: no such anchor");
    EXPECT_EQ(error("path.deleteAnchor", json::Value{{"id", id.value}}),
              "invalid parameters for `path.deleteAnchor`: missing anchor");
    EXPECT_EQ(error("path.deleteAnchor", json::Value{{"id", id.value}, {"anchor", 1}, {"subpath", -1}}),
              "invalid parameters for `path.deleteAnchor`: `subpath` must be a whole number, 0 or more");
    // Taking one of the last two anchors leaves no line to draw, so the whole item goes, and its
    // id leaves the selection with it.
    EXPECT_EQ(*del(R"({"anchor": 1})"), params(R"({"deleted": true})"));
    EXPECT_FALSE(exists(id));
    EXPECT_TRUE(st->selection.items.empty());
}

TEST_F(Paths, ConvertAnchor) {
    auto three = [&](bool closed) {
        geom::SubPath sub;
        for (const geom::Point p : {geom::Point{0, 0}, geom::Point{10, 10}, geom::Point{30, 0}})
            sub.anchors.push_back(geom::Anchor::corner(p));
        sub.closed = closed;
        return add_path({sub});
    };
    const doc::ItemId id = three(false);
    auto convert = [&](doc::ItemId target, json::Value p) {
        p["id"] = target.value;
        p["subpath"] = 0;
        return run("path.convertAnchor", p);
    };
    // Without "to" or "corner" the command toggles. A corner becomes smooth, with handles along
    // the line between its neighbours, each a third of the distance to the neighbour on its side.
    EXPECT_EQ(*convert(id, {{"anchor", 1}}), params(R"({"kind": "smooth"})"));
    // A copy, since the next conversion changes this anchor again.
    const geom::Anchor a = item(id).path.subpaths.front().anchors[1];
    // The next anchor is (20, −10) away: √500 / 3 ≈ 7.45, so the out handle is at x ≈ 17.45. The
    // previous one is √200 / 3 ≈ 4.71 away, so the in handle is at x ≈ 5.29. The neighbours (0, 0)
    // and (30, 0) are level, so both handles keep y = 10.
    EXPECT_NEAR(a.handle_out.x - 10, std::hypot(20, 10) / 3, 1e-12);
    EXPECT_NEAR(10 - a.handle_in.x, std::hypot(10, 10) / 3, 1e-12);
    EXPECT_EQ(a.handle_in.y, 10);
    EXPECT_EQ(a.handle_out.y, 10);
    // Again, without "corner": the handles make it a corner.
    EXPECT_EQ(*convert(id, {{"anchor", 1}}), params(R"({"kind": "corner"})"));
    EXPECT_EQ(item(id).path.subpaths.front().anchors[1], geom::Anchor::corner({10, 10}));
    // The first anchor of an open subpath takes the next one's distance both ways.
    ASSERT_TRUE(convert(id, {{"anchor", 0}, {"corner", false}}));
    const geom::Anchor first = item(id).path.subpaths.front().anchors[0];
    EXPECT_NEAR(first.point.distance(first.handle_in), std::hypot(10, 10) / 3, 1e-12);
    EXPECT_NEAR(first.point.distance(first.handle_out), std::hypot(10, 10) / 3, 1e-12);
    // "to" drags symmetric handles, whatever "corner" says.
    EXPECT_EQ(*convert(id, {{"anchor", 2}, {"to", {40, 5}}, {"corner", true}}), params(R"({"kind": "smooth"})"));
    EXPECT_EQ(item(id).path.subpaths.front().anchors[2].handle_in, (geom::Point{20, -5}));
    // A lone anchor stays as it is.
    geom::SubPath lone;
    lone.anchors.push_back(geom::Anchor::corner({5, 5}));
    const doc::ItemId single = add_path({lone});
    // With no neighbour on either side there is no direction or length for handles, so the call
    // succeeds and reports a corner.
    EXPECT_EQ(*convert(single, {{"anchor", 0}}), params(R"({"kind": "corner"})"));
    EXPECT_EQ(item(single).path.subpaths.front().anchors[0], geom::Anchor::corner({5, 5}));
}

TEST_F(Paths, EraseAndSmooth) {
    const auto line = [](double y) { return geom::shapes::line(0, y, 100, y).subpaths.front(); };
    // Equal hits on two subpaths: the later one is worked on. One hit inside splits it.
    const doc::ItemId two = add_path({line(0), line(50)});
    // One valid point lies 1 away from each line, which makes the tie. The entries "x" and [1] are
    // not points and are skipped without an error.
    auto r = run("path.erase", json::Value{{"id", two.value}, {"points", {{50, 1}, {50, 49}, "x", {1}}}});
    ASSERT_TRUE(r) << r.error().message();
    // The first line untouched, plus the two halves of the second: 1 + 2 = 3.
    EXPECT_EQ(*r, params(R"({"subpaths": 3})"));
    EXPECT_EQ(item(two).path.subpaths[0], line(0));
    EXPECT_EQ(item(two).path.subpaths[1].anchors.front().point, (geom::Point{0, 50}));

    // Erasing all of the only subpath deletes the item and leaves the selection.
    const doc::ItemId gone = add_path({line(0)});
    select({gone});
    // Unlike the hit in the middle above, these points are on both ends of the line, and nothing
    // of it is left.
    EXPECT_EQ(*run("path.erase", json::Value{{"id", gone.value}, {"points", {{0, 0}, {100, 0}}}}),
              params(R"({"deleted": true})"));
    EXPECT_FALSE(exists(gone));
    EXPECT_TRUE(st->selection.items.empty());

    // Smoothing never deletes: it counts the subpaths.
    const doc::ItemId wavy = add_path({line(0)});
    EXPECT_EQ(*run("path.smooth", json::Value{{"id", wavy.value}, {"points", {{0, 0}, {100, 0}}}}),
              params(R"({"subpaths": 1})"));
    EXPECT_TRUE(exists(wavy));
    // The point is 40 away from the line, beyond reach, so the command refuses instead of
    // reporting a change that didn't happen.
    EXPECT_EQ(error("path.smooth", json::Value{{"id", wavy.value}, {"points", {{50, 40}}}}),
              "invalid parameters for `path.smooth`: the drag didn't touch the path");
    // There are no points in this call either; the missing item is reported first.
    EXPECT_EQ(error("path.erase", json::Value{{"id", 999}}), "no such item i999");
}

TEST_F(Paths, TransformWithoutInverse) {
    // A scale of 0 in y flattens the item onto a line. Many item points share one spread point, so
    // a click can't be mapped back into the path.
    const doc::ItemId flat = add({0, 0, 10, 10}, geom::Affine::scale_non_uniform(1, 0));
    select({flat});
    // The message comes without the "invalid parameters" prefix: the fault is in the object, not
    // in what was passed.
    const std::string message = "the object's transform can't be inverted";
    EXPECT_EQ(error("path.addAnchor", json::Value{{"id", flat.value}, {"at", {0, 0}}}), message);
    EXPECT_EQ(error("path.split", json::Value{{"id", flat.value}, {"at", {0, 0}}}), message);
    // This command is given no id and finds the item through the selection made above.
    EXPECT_EQ(error("object.gradientFeather", params(R"({"from": [0, 0], "to": [5, 0]})")), message);
    EXPECT_EQ(error("path.erase", json::Value{{"id", flat.value}, {"points", {{0, 0}}}}), message);
}

// ---- outlines of text

TEST_F(Paths, CreateOutlinesByColour) {
    const doc::ItemId under = add();
    const doc::ItemId frame = text_frame("Black red");
    const doc::ItemId over = add();
    // Bytes 6 to 9 are "red", which splits the frame's text into two colours.
    format(frame, 6, 9, R"({"fill": "Red"})");
    // Read before the command, because the frame and its story are gone afterwards.
    const geom::Affine text_xf = st->doc->text_xf(item(frame));
    const doc::StoryId story = story_of(frame);
    auto r = run("type.createOutlines", json::Value{{"ids", ids({frame})}});
    ASSERT_TRUE(r) << r.error().message();
    // Two colours but one id: the outlines come back as a group that takes the frame's place in
    // the stack, between `under` and `over`.
    ASSERT_EQ((*r)["ids"].size(), 1u);
    const doc::ItemId group{(*r)["ids"][0].get<std::uint64_t>()};
    EXPECT_EQ(order(), (std::vector<doc::ItemId>{under, group, over}));
    EXPECT_EQ(st->selection.items, std::vector{group});
    // The frame was the only one showing this story, so the story goes with it.
    EXPECT_FALSE(st->doc->story(story));
    const doc::Item& g = item(group);
    EXPECT_EQ(g.shape, doc::Shape::Group);
    // The group carries the text's transform and its members carry none; set on both, it would be
    // applied twice.
    EXPECT_EQ(g.xf, text_xf);
    const auto& members = g.content.group()->items;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->fill.swatch, "[Black]");
    EXPECT_EQ(members[1]->fill.swatch, "Red");
    for (const auto& m : members) {
        EXPECT_EQ(m->xf, geom::Affine::identity());
        EXPECT_EQ(m->shape, doc::Shape::Path);
        EXPECT_EQ(m->stroke.swatch, doc::SWATCH_NONE);
        // Each word has at least one outline per letter plus the counters of letters such as "a",
        // "e" and "d", so more than 3 subpaths shows that whole words were outlined.
        EXPECT_GT(m->path.subpaths.size(), 3u);
    }
    // The black word must end before the red one begins, give or take 1: the glyphs stay where the
    // text had them.
    EXPECT_LT(members[0]->path.bounds()->x1, members[1]->path.bounds()->x0 + 1);

    // One colour: a single path; an empty frame is left and not listed; other items are listed.
    const doc::ItemId plain = text_frame("Plain");
    const doc::ItemId empty = text_frame("");
    const doc::ItemId box = add();
    auto one = run("type.createOutlines", json::Value{{"ids", ids({plain, empty, box})}});
    ASSERT_TRUE(one) << one.error().message();
    // Three ids go in and two come out: the path made from `plain`, under a new lookup by its
    // returned id, and the box, which has no text and is passed through.
    ASSERT_EQ((*one)["ids"].size(), 2u);
    EXPECT_EQ(item(doc::ItemId{(*one)["ids"][0].get<std::uint64_t>()}).shape, doc::Shape::Path);
    EXPECT_EQ((*one)["ids"][1], box.value);
    EXPECT_TRUE(exists(empty));
}

TEST_F(Paths, OutlinesSlantWithSkew) {
    // The same letter in two equal frames, so that the skew is the only difference between the
    // outlines.
    const doc::ItemId upright = text_frame("H");
    const doc::ItemId slanted = text_frame("H");
    format(slanted, 0, 1, R"({"skew": 12})");
    auto r = run("type.createOutlines", json::Value{{"ids", ids({upright, slanted})}});
    ASSERT_TRUE(r) << r.error().message();
    const geom::PathData a = item(doc::ItemId{(*r)["ids"][0].get<std::uint64_t>()}).path;
    const geom::PathData b = item(doc::ItemId{(*r)["ids"][1].get<std::uint64_t>()}).path;
    // The skew may move anchors but not add or remove them; the loops below compare the two
    // outlines anchor by anchor.
    ASSERT_EQ(a.subpaths.size(), b.subpaths.size());
    // A slant of 12° shifts a point by tan 12° ≈ 0.2126 of its height, so one that is 10 higher
    // ends up about 2.13 further right.
    const double k = std::tan(12 * std::numbers::pi / 180);
    // Positions are measured from the first anchor of each outline, so a shift of the whole letter
    // doesn't count, only the slant.
    const geom::Point a0 = a.subpaths[0].anchors[0].point;
    const geom::Point b0 = b.subpaths[0].anchors[0].point;
    for (std::size_t s = 0; s < a.subpaths.size(); ++s) {
        ASSERT_EQ(a.subpaths[s].anchors.size(), b.subpaths[s].anchors.size());
        for (std::size_t i = 0; i < a.subpaths[s].anchors.size(); ++i) {
            const geom::Point p = a.subpaths[s].anchors[i].point;
            const geom::Point q = b.subpaths[s].anchors[i].point;
            EXPECT_NEAR(q.y, p.y, 1e-9);
            // Higher points (smaller y) lean further right.
            EXPECT_NEAR((q.x - b0.x) - (p.x - a0.x), -k * (p.y - a0.y), 1e-6);
        }
    }
    // Makes sure the letter has some height; on a flat outline the slant check would pass without
    // showing anything.
    EXPECT_GT(a.bounds()->y1 - a.bounds()->y0, 5);
}

TEST_F(Paths, OutliningOneFrameOfAThread) {
    const doc::ItemId f1 = text_frame("one two three", {0, 0, 300, 100});
    const doc::ItemId f2 = text_frame("", {0, 200, 300, 300});
    const doc::ItemId f3 = text_frame("", {0, 400, 300, 500});
    const doc::StoryId story = story_of(f1);
    // Threads the frames by hand: f2 and f3 give up their own empty stories and join that of f1.
    // Each frame's old story id has to be read before it is overwritten, or it couldn't be erased.
    // Frame and story must agree, so both the frame's `story` and the story's `frames` are set.
    change([&](doc::Document& d) {
        for (const doc::ItemId f : {f2, f3}) {
            const doc::StoryId own = d.item(f)->content.text()->story;
            d.item_mut(f)->content.text()->story = story;
            d.stories.erase(own);
            doc::make_mut(d.stories[story]).frames.push_back(f);
        }
        return 0;
    });
    ASSERT_TRUE(run("type.createOutlines", json::Value{{"ids", ids({f1})}}));
    // The story outlives the outlined frame because two others still show it, and f1 is taken out
    // of its frame list.
    ASSERT_TRUE(st->doc->story(story));
    EXPECT_EQ(st->doc->story(story)->frames, (std::vector<doc::ItemId>{f2, f3}));
    // The text flows on in the frames left: outlining the next one now gives glyphs.
    auto next = run("type.createOutlines", json::Value{{"ids", ids({f2})}});
    // f2 began with no text of its own, and an empty frame would be left out of the result. One id
    // in the list therefore shows that the text had moved on into it.
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["ids"].size(), 1u);
    EXPECT_FALSE(exists(f2));
}

}  // namespace paths_test
