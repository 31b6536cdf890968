#include "tools/layout.h"

#include <gtest/gtest.h>

#include "doc/document.h"
#include "helpers.h"

namespace layout_test {

namespace {

using namespace brivane;
using namespace brivane::tools;
using doc::PageSide;
using doc::SpreadRef;
using geom::Affine;
using geom::Point;
using geom::Rect;
using tools::testing::page;
using tools::testing::with_spreads;

doc::Page turned(std::uint8_t q) {
    doc::Page p = page(0.0);
    p.viewRotation = q;
    return p;
}

TEST(CanvasLayout, Slots) {
    struct Case {
        const char* name;
        doc::Document d;
        std::size_t slot;
        Affine xf;
        Rect rect;
        std::uint8_t turns;
    };
    Case cases[] = {
        {"single page", with_spreads({{page(0)}}), 0, Affine::translate({-306, 0}), {-306, 0, 306, 792}, 0},
        {"facing spread below a single page",
         with_spreads({{page(0)}, {page(0, PageSide::Left), page(612, PageSide::Right)}}),
         1,
         Affine::translate({-612, 864}),
         {-612, 864, 612, 1656},
         0},
        {"left-hand pages only: the spine at the right edge",
         with_spreads({{page(0, PageSide::Left)}}),
         0,
         Affine::translate({-612, 0}),
         {-612, 0, 0, 792},
         0},
        {"quarter turn", with_spreads({{turned(1)}}), 0, Affine(0, 1, -1, 0, 396, 0), {-396, 0, 396, 612}, 1},
        {"only the low two bits count",
         with_spreads({{turned(6)}}),
         0,
         Affine(-1, 0, 0, -1, 306, 792),
         {-306, 0, 306, 792},
         2},
        {"below a turned spread",
         with_spreads({{turned(1)}, {page(0)}}),
         1,
         Affine::translate({-306, 684}),
         {-306, 684, 306, 1476},
         0},
        {"no pages", with_spreads({{}}), 0, Affine::identity(), {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const CanvasLayout l = CanvasLayout::new_(c.d, false);
        ASSERT_LT(c.slot, l.slots.size()) << c.name;
        const SpreadSlot& s = l.slots[c.slot];
        EXPECT_EQ(s.spread, SpreadRef::doc(c.slot)) << c.name;
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(s.xf.m[i], c.xf.m[i], 1e-9) << c.name << " xf " << i;
        EXPECT_EQ(s.rect, c.rect) << c.name;
        EXPECT_EQ(s.turns, c.turns) << c.name;
    }
}

TEST(CanvasLayout, Bounds) {
    doc::Document one = with_spreads({{page(0)}});
    one.settings.mut().pasteboard = {72, 100};
    // grown by the slot's own width (wider than the margin), then half the margin twice
    EXPECT_EQ(CanvasLayout::new_(one, false).bounds, Rect(-918, -100, 918, 892));
    one.settings.mut().pasteboard = {1000, 0};
    EXPECT_EQ(CanvasLayout::new_(one, false).bounds, Rect(-1306, 0, 1306, 792));

    doc::Document none = with_spreads({});
    none.settings.mut().pasteboard = {72, 100};
    const CanvasLayout l = CanvasLayout::new_(none, false);
    EXPECT_TRUE(l.slots.empty());
    EXPECT_EQ(l.bounds, Rect(-500, -550, 500, 550));
    EXPECT_FALSE(l.spread_at({0, 0}));
}

// A snapshot's layout is laid out once and shared while the snapshot lives; another snapshot,
// the parents' list, or a snapshot made at the address of one let go gets its own.
TEST(CanvasLayout, KeptPerSnapshot) {
    auto one = std::make_shared<const doc::Document>(with_spreads({{page(0)}}));
    const auto first = CanvasLayout::of(one, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(CanvasLayout::of(one, false), first);
    EXPECT_NE(CanvasLayout::of(one, true), first);
    EXPECT_EQ(CanvasLayout::of(one, true)->slots.size(), one->parents.size());
    auto two = std::make_shared<const doc::Document>(
        with_spreads({{page(0)}, {page(0, PageSide::Left), page(612, PageSide::Right)}}));
    EXPECT_EQ(CanvasLayout::of(two, false)->slots.size(), 2u);
    EXPECT_EQ(CanvasLayout::of(one, false), first);
    EXPECT_EQ(CanvasLayout::of(one, false)->bounds, CanvasLayout::new_(*one, false).bounds);
    // Let go, the snapshot's entry matches nothing, whatever comes at its address.
    const doc::Document* was = one.get();
    one.reset();
    for (int i = 0; i < 8; ++i) {
        auto again = std::make_shared<const doc::Document>(with_spreads({}));
        const auto laid = CanvasLayout::of(again, false);
        EXPECT_TRUE(laid->slots.empty()) << (again.get() == was ? "at the old address" : "elsewhere");
    }
    EXPECT_EQ(CanvasLayout::of(nullptr, false), nullptr);
}

TEST(CanvasLayout, SpreadAt) {
    const doc::Document d = with_spreads({{page(0)}, {page(0)}});
    const CanvasLayout l = CanvasLayout::new_(d, false);
    struct Case {
        Point p;
        std::uint64_t spread;
    };
    const Case cases[] = {
        {{0, 792 + 30}, 0},  // within reach below the first
        {{0, 792 + 36}, 0},  // within reach of both: the earlier wins
        {{0, 792 + 40}, 1},  // 40 from the first, within reach of the second
        {{-1e6, 900}, 1},    // far to the left, level with the second
        {{0, -1e6}, 0},      // far above everything
        {{0, 1e6}, 1},
    };
    for (const Case& c : cases) {
        auto at = l.spread_at(c.p);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->first, SpreadRef::doc(c.spread)) << c.p.y;
    }
    auto at = l.spread_at({0, 900});
    EXPECT_EQ(at->second, Point(306, 36));
}

TEST(CanvasLayout, SpreadCoordinates) {
    const doc::Document d = with_spreads({{turned(1)}});
    const CanvasLayout l = CanvasLayout::new_(d, false);
    const SpreadRef first = SpreadRef::doc(0);
    const Point p = l.to_spread(first, {0, 306});
    EXPECT_NEAR(p.x, 306, 1e-9);
    EXPECT_NEAR(p.y, 396, 1e-9);
    const geom::Vec2 v = l.delta_to_spread(first, {10, 0});  // linear part only
    EXPECT_NEAR(v.x, 0, 1e-9);
    EXPECT_NEAR(v.y, -10, 1e-9);
    // a spread without a slot: the identity
    EXPECT_EQ(l.to_spread(SpreadRef::parent(0), {5, 7}), Point(5, 7));
    EXPECT_EQ(l.delta_to_spread(SpreadRef::doc(3), {5, 7}).x, 5);
}

TEST(CanvasLayout, PageRect) {
    const doc::Document d = with_spreads({{page(0)}, {page(0, PageSide::Left), page(612, PageSide::Right)}});
    const CanvasLayout l = CanvasLayout::new_(d, false);
    EXPECT_EQ(l.page_rect(d, 0), Rect(-306, 0, 306, 792));
    EXPECT_EQ(l.page_rect(d, 2), Rect(0, 864, 612, 1656));
    EXPECT_FALSE(l.page_rect(d, 3));
    // the view of parent spreads has no slot for document spreads: the page's own rectangle
    EXPECT_EQ(CanvasLayout::new_(d, true).page_rect(d, 2), Rect(612, 0, 1224, 792));
}

}  // namespace

}  // namespace layout_test
