// Aligning, distributing and the gap tool.

#include <gtest/gtest.h>

#include "doc/page.h"
#include "engine/cmd/object.h"
#include "json/record.h"
#include "object_fixture.h"

namespace object_align_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::ids;
using json::Value;
using Box = geom::Rect;

// The document as its file holds it, for comparing snapshots.
std::string file_text(const DocPtr& d) { return json::to_compact_text(*d); }

struct Align : engine::testing::ObjectSession {
    // The bounds include the item's own transform, so the box is right whether a command changed
    // the path or the transform.
    Box box(doc::ItemId id) const { return item(id).bounds(); }
    const doc::Page& page() const { return st->doc->spreads[0]->pages[0]; }
    void lock(doc::ItemId id) {
        change([&](doc::Document& d) { return d.item_mut(id)->locked = true; });
    }
};

TEST_F(Align, ToThePageTheUnionOrTheKeyObject) {
    const doc::ItemId a = add({100, 100, 200, 150});
    const doc::ItemId b = add({300, 200, 340, 260});
    select({a});
    const doc::Page& p = page();
    const Box m = p.margin_rect();
    struct Case {
        std::vector<doc::ItemId> targets;
        const char* edge;
        const char* to;
        Box a, b;  // expected boxes
    };
    // The union of a and b is 100, 100 to 340, 260, with its centre at 220, 180. For hcenter, a is
    // 100 wide and goes to 170, b is 40 wide and goes to 200. An unknown `to` falls back to the
    // union, and the id 999, which names no item, is passed over.
    const Case cases[] = {
        // one target: the page under its centre
        {{a}, "left", nullptr, {p.x, 100, p.x + 100, 150}, {300, 200, 340, 260}},
        {{a}, "bottom", nullptr, {100, p.height - 50, 200, p.height}, {300, 200, 340, 260}},
        {{a}, "right", "margins", {m.x1 - 100, 100, m.x1, 150}, {300, 200, 340, 260}},
        {{a}, "top", "spread", {100, 0, 200, 50}, {300, 200, 340, 260}},
        // several: their union
        {{a, b}, "left", nullptr, {100, 100, 200, 150}, {100, 200, 140, 260}},
        {{a, b}, "right", nullptr, {240, 100, 340, 150}, {300, 200, 340, 260}},
        {{a, b}, "hcenter", nullptr, {170, 100, 270, 150}, {200, 200, 240, 260}},
        {{a, b}, "vcenter", "selection", {100, 155, 200, 205}, {300, 150, 340, 210}},
        {{a, b}, "top", "page", {100, 0, 200, 50}, {300, 0, 340, 60}},
        {{a, b, doc::ItemId{999}}, "bottom", "elsewhere", {100, 210, 200, 260}, {300, 200, 340, 260}},
        // no key object in the selection: the union
        {{a, b}, "left", "keyObject", {100, 100, 200, 150}, {100, 200, 140, 260}},
    };
    const DocPtr start = st->doc;
    for (const auto& c : cases) {
        // Puts back the first document, so that no case starts from boxes an earlier one moved.
        st->doc = start;
        Value params{{"ids", Value::array()}, {"edge", c.edge}};
        for (doc::ItemId t : c.targets) params["ids"].push_back(t.value);
        if (c.to) params["to"] = c.to;
        EXPECT_EQ(*run("object.align", params), nullptr) << params.dump();
        EXPECT_EQ(box(a), c.a) << params.dump();
        EXPECT_EQ(box(b), c.b) << params.dump();
    }

    // The key object stays; the others line up on it.
    st->doc = start;
    st->selection.key = b;
    ASSERT_TRUE(run("object.align", {{"ids", ids({a, b})}, {"edge", "left"}, {"to", "keyObject"}}));
    EXPECT_EQ(box(a), (Box{300, 100, 400, 150}));
    EXPECT_EQ(box(b), (Box{300, 200, 340, 260}));
}

TEST_F(Align, LockedTargetsUnknownEdgesAndNothingToAlign) {
    const doc::ItemId a = add({100, 100, 200, 150});
    const doc::ItemId b = add({300, 200, 340, 260});
    select({a});
    lock(b);
    // The locked b doesn't move but still counts in the union, whose right edge is 340; a, 100
    // wide, therefore goes to 240.
    ASSERT_TRUE(run("object.align", {{"ids", ids({a, b})}, {"edge", "right"}}));
    EXPECT_EQ(box(a), (Box{240, 100, 340, 150}));
    EXPECT_EQ(box(b), (Box{300, 200, 340, 260}));

    const DocPtr before = st->doc;
    // Edge names are matched exactly, including case. The error needs a target that would move: in
    // the second call the locked b comes first, and a brings it up.
    EXPECT_EQ(error("object.align", {{"ids", ids({a, b})}, {"edge", "middle"}}),
              "invalid parameters for `object.align`: unknown edge `middle`");
    EXPECT_EQ(error("object.align", {{"ids", ids({b, a})}, {"edge", "Left"}}),
              "invalid parameters for `object.align`: unknown edge `Left`");
    // Every target skipped: no edge is looked at.
    EXPECT_EQ(*run("object.align", {{"ids", ids({b, doc::ItemId{999}})}, {"edge", "middle"}}), nullptr);
    // The key object is the only target and stays in place, so here too the unknown edge goes
    // unnoticed.
    st->selection.key = a;
    EXPECT_EQ(*run("object.align", {{"ids", ids({a})}, {"edge", "middle"}, {"to", "keyObject"}}), nullptr);
    // Compares the saved form rather than the pointers, so an equal copy of the document would
    // pass.
    EXPECT_EQ(file_text(st->doc), file_text(before));
    // None of these gives an edge, yet the answer is that there is nothing to align. The last one
    // fails although a exists, with the unknown id in front of it.
    for (const Value& p : {Value{{"ids", ids({doc::ItemId{999}})}}, Value{{"ids", Value::array()}},
                           Value{{"ids", ids({doc::ItemId{999}, a})}}})
        EXPECT_EQ(error("object.align", p), "invalid parameters for `object.align`: nothing to align") << p.dump();
}

TEST_F(Align, AlignReference) {
    const doc::ItemId a = add({100, 100, 200, 150});
    const doc::ItemId b = add({300, 200, 340, 260});
    const doc::Document& d = *st->doc;
    const std::vector<doc::ItemId> both{a, b};
    EXPECT_EQ(cmd::object::align_reference(d, both, "selection", std::nullopt), (Box{100, 100, 340, 260}));
    EXPECT_EQ(cmd::object::align_reference(d, both, "keyObject", b), (Box{300, 200, 340, 260}));
    // A key id that names no item gives the union, just as having no key object does.
    EXPECT_EQ(cmd::object::align_reference(d, both, "keyObject", doc::ItemId{999}), (Box{100, 100, 340, 260}));
    const std::vector<doc::ItemId> none{doc::ItemId{999}};
    // With no existing target there is no reference box at all, even when the page is asked for.
    EXPECT_EQ(cmd::object::align_reference(d, none, "page", std::nullopt), std::nullopt);
}

TEST_F(Align, Distribute) {
    struct Case {
        std::vector<Box> boxes;  // the targets, in target order
        Value params;
        std::vector<double> lows;  // x0 (or y0) afterwards, in target order
    };
    // In the first case the centres are 5, 45 and 105 once sorted, so the middle one goes to 55
    // and its box to 50. By spacing, the boxes fill 50 of 130, which leaves two gaps of 40 and
    // puts the middle box at 50. A `spacing` number overrides `by`, needs only two boxes and
    // counts from the first: 0, then 10 + 5 = 15, then 15 + 10 + 5 = 30. The axis name is matched
    // exactly, so "Vertical" works along x.
    const Case cases[] = {
        // centres evenly from the first's to the last's, in sorted order
        {{{0, 0, 10, 10}, {100, 0, 110, 10}, {40, 0, 50, 10}}, {{"by", "centers"}}, {0, 100, 50}},
        {{{0, 0, 10, 10}, {100, 0, 130, 10}, {40, 0, 50, 10}}, Value::object(), {0, 100, 55}},
        // equal spaces between the boxes
        {{{0, 0, 10, 10}, {100, 0, 130, 10}, {40, 0, 50, 10}}, {{"by", "spacing"}}, {0, 100, 50}},
        {{{0, 0, 10, 10}, {20, 0, 30, 10}}, {{"spacing", 10}}, {0, 20}},
        {{{0, 0, 10, 10}, {50, 0, 60, 10}}, {{"spacing", 10}, {"by", "centers"}}, {0, 20}},
        {{{0, 0, 10, 10}, {50, 0, 60, 10}, {90, 0, 95, 10}}, {{"by", "centers"}, {"spacing", 5}}, {0, 15, 30}},
        {{{0, 0, 10, 10}, {50, 0, 60, 10}}, {{"spacing", 40}}, {0, 50}},
        // equal edges keep the target order
        {{{0, 0, 10, 10}, {0, 0, 20, 10}, {0, 0, 30, 10}}, {{"spacing", 5}}, {0, 15, 40}},
        {{{0, 0, 30, 10}, {0, 0, 20, 10}, {0, 0, 10, 10}}, {{"spacing", 5}}, {0, 35, 60}},
        // along y
        {{{0, 0, 10, 10}, {0, 100, 10, 110}, {0, 40, 10, 50}}, {{"axis", "vertical"}}, {0, 100, 50}},
        {{{0, 0, 10, 10}, {0, 100, 10, 110}, {0, 40, 10, 50}}, {{"axis", "Vertical"}}, {0, 0, 0}},
    };
    const DocPtr start = st->doc;
    for (const auto& c : cases) {
        st->doc = start;
        Value p = c.params;
        p["ids"] = Value::array();
        std::vector<doc::ItemId> made;
        for (const Box& b : c.boxes) {
            made.push_back(add(b));
            p["ids"].push_back(made.back().value);
        }
        select({made.front()});
        // Differs from object.align, where a locked target stays put. With two boxes and a spacing
        // of 10, the locked one goes from 50 to 20.
        lock(made.back());  // moved all the same
        const auto r = run("object.distribute", p);
        ASSERT_TRUE(r) << p.dump() << " " << r.error().message();
        EXPECT_EQ(*r, nullptr) << p.dump();
        const bool vertical = p.value("axis", "") == "vertical";
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Box b = box(made[i]);
            EXPECT_NEAR(vertical ? b.y0 : b.x0, c.lows[i], 1e-9) << p.dump() << " " << i;
            // The coordinate across the axis must come through exactly, without a tolerance.
            EXPECT_EQ(vertical ? b.x0 : b.y0, vertical ? c.boxes[i].x0 : c.boxes[i].y0) << p.dump();
        }
    }
    st->doc = start;
    const doc::ItemId a = add({0, 0, 10, 10}), b = add({50, 0, 60, 10});
    select({a});
    // Without a `spacing` number the outer two boxes stay and only those between them move, so two
    // targets are refused.
    EXPECT_EQ(error("object.distribute", {{"ids", ids({a, b})}}),
              "invalid parameters for `object.distribute`: select at least three objects");
    EXPECT_EQ(error("object.distribute", {{"ids", ids({a, b})}, {"by", "spacing"}}),
              "invalid parameters for `object.distribute`: select at least three objects");
    // The wrong type is reported ahead of the number of objects.
    EXPECT_EQ(error("object.distribute", {{"ids", ids({a, b})}, {"spacing", "wide"}}),
              "invalid parameters for `object.distribute`: `spacing` must be a number");
    // Three targets of which two exist: distributed as two.
    EXPECT_EQ(*run("object.distribute", {{"ids", ids({a, b, doc::ItemId{999}})}}), nullptr);
    EXPECT_EQ(box(b), (Box{50, 0, 60, 10}));
}

// Allows for rounding in the resized edges; 1e-9 pt is far below the smallest step of the cases, 1
// pt.
bool near(const Box& x, const Box& y) {
    return std::abs(x.x0 - y.x0) < 1e-9 && std::abs(x.y0 - y.y0) < 1e-9 && std::abs(x.x1 - y.x1) < 1e-9 &&
           std::abs(x.y1 - y.y1) < 1e-9;
}

// a | gap | b on a row, with room for a gap from the page's left edge.
struct Gap : Align {
    doc::ItemId a, b;
    // Runs after the base constructors but before any SetUp, so add() has to work by then. The gap
    // between the boxes is 50 pt wide, from x 200 to 250, and both reach from y 100 to 200.
    Gap() {
        a = add({100, 100, 200, 200});
        b = add({250, 100, 350, 200});
    }
    Value at(double x, double y, Value more = Value::object()) {
        // The list of two plain numbers becomes a JSON array, which is the form gap.move takes for
        // its point.
        more["at"] = {x, y};
        return more;
    }
};

TEST_F(Gap, MovesTheBandAndResizesBothSides) {
    struct Case {
        Value params;
        Value result;
        Box a, b;
    };
    const Value both{{"axis", "x"}, {"changed", 2}};
    // `delta` wins over dx and dy; without it, the one along the gap's axis is used and the other
    // ignored, so dy alone moves nothing here. Both sides still count as changed when the move is
    // 0. Only the shrinking side is held at 1 pt: with a delta of 500, a's right edge goes the
    // full way to 700, across b.
    const Case cases[] = {
        {at(225, 150, {{"delta", 10}}), both, {100, 100, 210, 200}, {260, 100, 350, 200}},
        {at(200, 150, {{"delta", -10}}), both, {100, 100, 190, 200}, {240, 100, 350, 200}},  // on a's right edge
        {at(225, 150, {{"delta", 5}, {"dx", 9}}), both, {100, 100, 205, 200}, {255, 100, 350, 200}},
        {at(225, 150, {{"dx", 9}, {"dy", 4}}), both, {100, 100, 209, 200}, {259, 100, 350, 200}},
        {at(225, 150, {{"dy", 4}}), both, {100, 100, 200, 200}, {250, 100, 350, 200}},
        {at(225, 150), both, {100, 100, 200, 200}, {250, 100, 350, 200}},
        // wider than b: b keeps 1 pt
        {at(225, 150, {{"delta", 500}}), both, {100, 100, 700, 200}, {349, 100, 350, 200}},
        {at(225, 150, {{"delta", -500}}), both, {100, 100, 101, 200}, {-250, 100, 350, 200}},
        // between the page's left edge and a: only a resizes
        {at(50, 150, {{"delta", 20}}),
         Value{{"axis", "x"}, {"changed", 1}},
         {120, 100, 200, 200},
         {250, 100, 350, 200}},
        // above a: the band from the page's top edge
        {at(150, 50, {{"dy", 30}}), Value{{"axis", "y"}, {"changed", 1}}, {100, 130, 200, 200}, {250, 100, 350, 200}},
    };
    const DocPtr start = st->doc;
    for (const auto& c : cases) {
        st->doc = start;
        auto r = run("gap.move", c.params);
        ASSERT_TRUE(r) << c.params.dump() << " " << r.error().message();
        EXPECT_EQ(*r, c.result) << c.params.dump();
        EXPECT_TRUE(near(box(a), c.a)) << c.params.dump();
        EXPECT_TRUE(near(box(b), c.b)) << c.params.dump();
    }
}

TEST_F(Gap, ErrorsLeaveTheDocument) {
    // Covers the point 225, 150 that other cases use. If hidden items counted, the point would be
    // inside an object and the last call would find no gap.
    const doc::ItemId hidden = add({210, 120, 240, 180});
    change([&](doc::Document& d) { return d.item_mut(hidden)->hidden = true; });
    const DocPtr start = st->doc;
    struct Case {
        Value params;
        std::string error;
    };
    // The left edge of a box belongs to the box, while its right edge at x 200 already belongs to
    // the gap beside it, as the moves from 200, 150 show.
    const Case cases[] = {
        {Value::object(), "missing at"},
        {{{"at", {1}}}, "missing at"},
        {{{"at", {"1", 2}}}, "missing at"},
        {at(150, 150), "no gap there"},  // inside a
        {at(100, 150), "no gap there"},  // its left edge is inside
        {at(225, 150, {{"spread", 3}}), "no gap there"},
        {at(225, 150, {{"spread", Value::parse(R"({"kind": "parent", "index": 7})")}}), "no gap there"},
        {at(2, 2, {{"spread", Value::parse(R"({"kind": "parent", "index": 0})")}}), "no gap there"},  // no items
        {at(225, 150, {{"delta", -1e308}}), "`delta` out of range: coordinates and lengths lie within ±1e9 pt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error("gap.move", c.params), "invalid parameters for `gap.move`: " + c.error) << c.params.dump();
        EXPECT_EQ(st->doc, start);
    }
    // A hidden or locked object is no obstacle.
    lock(b);
    // With b locked, the gap runs on past it, so a is the only item left to resize.
    EXPECT_EQ(*run("gap.move", at(225, 150, {{"delta", 1}})), (Value{{"axis", "x"}, {"changed", 1}}));
}

TEST_F(Gap, TheNarrowerAxisXOnTies) {
    // Around (215, 215): 30 pt across, and 30 or 25 pt down.
    const doc::ItemId left = add({100, 150, 200, 300});
    // Leaves 30 pt between x 200 and 230. The fixture's a and b end at y 200, so they don't bound
    // the row at y 215.
    const doc::ItemId right = add({230, 150, 330, 300});
    const doc::ItemId top = add({150, 0, 300, 200});
    const doc::ItemId bottom = add({150, 230, 300, 330});
    const Value tie = at(215, 215, {{"delta", 2}});
    // Both gaps are 30 pt, 200 to 230 each way, and x is taken: left grows to 202 and right starts
    // at 232.
    EXPECT_EQ(*run("gap.move", tie), (Value{{"axis", "x"}, {"changed", 2}}));
    EXPECT_EQ(box(left).x1, 202);
    EXPECT_EQ(box(right).x0, 232);
    // Moves bottom up to y 225. The gap down is now 25 pt against 30 pt across, so the same
    // parameters move the other axis, to 202 and 227.
    change([&](doc::Document& d) { return d.item_mut(bottom)->xf = geom::Affine::translate({0, -5}); });
    EXPECT_EQ(*run("gap.move", tie), (Value{{"axis", "y"}, {"changed", 2}}));
    EXPECT_EQ(box(top).y1, 202);
    EXPECT_EQ(box(bottom).y0, 227);
}

TEST_F(Gap, GroupsTakeTheMapAndFlatItemsMustInvert) {
    // a inside a group moved by its transform: the group's box is what resizes.
    const doc::ItemId g = group_of({a}, geom::Affine::translate({-50, 0}));
    ASSERT_EQ(box(g), (Box{50, 100, 150, 200}));
    ASSERT_TRUE(run("gap.move", at(200, 150, {{"delta", 50}})));
    EXPECT_EQ(box(g), (Box{50, 100, 200, 200}));
    EXPECT_EQ(box(b), (Box{300, 100, 350, 200}));
    // The group's box grew from 100 to 150 wide while its member kept its own coordinates, so the
    // resize is held in the group's transform.
    EXPECT_EQ(item(a).bounds(), (Box{100, 100, 200, 200}));  // members keep their paths

    // A flat item squashed to a line: no inverse to map back through.
    const doc::ItemId flat = add({400, 100, 450, 200}, {1, 0, 0, 0, 0, 150});
    const DocPtr before = st->doc;
    EXPECT_EQ(error("gap.move", at(500, 150, {{"delta", 5}})), "the object's transform can't be inverted");
    // The failure comes before the document is replaced, so the same object is still in place.
    EXPECT_EQ(st->doc, before);
    EXPECT_EQ(box(flat), (Box{400, 150, 450, 150}));
}

}  // namespace

}  // namespace object_align_test
