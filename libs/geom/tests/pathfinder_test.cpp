#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom/pathfinder.h"
#include "geom/shapes.h"

namespace pathfinder_test {

using namespace brivane::geom;
using pathfinder::combine;
using pathfinder::Operation;

namespace {

// Area of the region filled by the even-odd rule, from the signed areas of the contours: each
// contour's absolute area counts positive for an outer boundary and negative for a hole (a
// contour lying inside an odd number of others).
double evenodd_area(const PathData& p) {
    double total = 0.0;
    for (std::size_t i = 0; i < p.subpaths.size(); ++i) {
        BezPath one;
        p.subpaths[i].to_bezpath_into(one);
        const double a = std::abs(one.area());
        // Depth: how many other contours hold a point of this one's outline (the middle of its
        // first segment; in these tests outlines meet others only at vertices).
        const Point probe = p.subpaths[i].segment_cubic(0).eval(0.5);
        int depth = 0;
        for (std::size_t j = 0; j < p.subpaths.size(); ++j) {
            if (j == i) continue;
            BezPath other;
            p.subpaths[j].to_bezpath_into(other);
            if (other.winding(probe) != 0) ++depth;
        }
        total += depth % 2 == 0 ? a : -a;
    }
    return total;
}

// Monte-Carlo-free check: area of the even-odd fill by a fine grid count.
double grid_area(const PathData& p, const Rect& box, int n = 400) {
    const BezPath bp = p.to_bezpath();
    const double dx = box.width() / n, dy = box.height() / n;
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const Point q{box.x0 + (i + 0.5) * dx, box.y0 + (j + 0.5) * dy};
            if (bp.winding(q) % 2 != 0) ++inside;
        }
    }
    return inside * dx * dy;
}

std::size_t anchor_count(const PathData& p) {
    std::size_t n = 0;
    for (const auto& sp : p.subpaths) n += sp.anchors.size();
    return n;
}

void expect_rect(const Rect& a, const Rect& b) {
    EXPECT_NEAR(a.x0, b.x0, 1e-9);
    EXPECT_NEAR(a.y0, b.y0, 1e-9);
    EXPECT_NEAR(a.x1, b.x1, 1e-9);
    EXPECT_NEAR(a.y1, b.y1, 1e-9);
}

PathData square(double x, double y, double s) { return shapes::rectangle({x, y, x + s, y + s}); }

}  // namespace

TEST(Pathfinder, OverlappingSquares) {
    const PathData back = square(0, 0, 10);
    const PathData front = square(5, 5, 10);
    struct Case {
        Operation op;
        double area;
        std::size_t contours;
    };
    const Case cases[] = {
        {Operation::add, 175, 1},      {Operation::intersect, 25, 1}, {Operation::subtract, 75, 1},
        {Operation::minusBack, 75, 1}, {Operation::exclude, 150, 2},
    };
    for (const auto& k : cases) {
        const auto r = combine(k.op, {back, front});
        ASSERT_TRUE(r) << int(k.op);
        EXPECT_NEAR(evenodd_area(*r), k.area, 1e-6) << int(k.op);
        EXPECT_EQ(r->subpaths.size(), k.contours) << int(k.op);
        for (const auto& sp : r->subpaths) EXPECT_TRUE(sp.closed);
    }
    // Subtract keeps the back square's part, minus back the front's.
    const auto sub = combine(Operation::subtract, {back, front});
    expect_rect(*sub->bounds(), {0, 0, 10, 10});
    const auto mb = combine(Operation::minusBack, {back, front});
    expect_rect(*mb->bounds(), {5, 5, 15, 15});
    // The intersection is the overlap square.
    const auto in = combine(Operation::intersect, {back, front});
    expect_rect(*in->bounds(), {5, 5, 10, 10});
    // Values above 4 behave as add.
    EXPECT_NEAR(evenodd_area(*combine(std::uint8_t{9}, {back, front})), 175, 1e-6);
}

TEST(Pathfinder, DisjointAndNested) {
    const PathData a = square(0, 0, 10);
    const PathData b = square(20, 0, 10);
    EXPECT_FALSE(combine(Operation::intersect, {a, b}));
    const auto sub = combine(Operation::subtract, {a, b});
    ASSERT_TRUE(sub);
    EXPECT_NEAR(evenodd_area(*sub), 100, 1e-6);
    const auto add = combine(Operation::add, {a, b});
    ASSERT_TRUE(add);
    EXPECT_EQ(add->subpaths.size(), 2u);
    EXPECT_NEAR(evenodd_area(*add), 200, 1e-6);

    const PathData outer = square(0, 0, 10);
    const PathData inner = square(3, 3, 4);
    const auto un = combine(Operation::add, {outer, inner});
    ASSERT_TRUE(un);
    EXPECT_EQ(un->subpaths.size(), 1u);
    EXPECT_NEAR(evenodd_area(*un), 100, 1e-6);
    const auto holed = combine(Operation::subtract, {outer, inner});
    ASSERT_TRUE(holed);
    EXPECT_EQ(holed->subpaths.size(), 2u);
    EXPECT_NEAR(evenodd_area(*holed), 84, 1e-6);
    EXPECT_NEAR(grid_area(*holed, {0, 0, 10, 10}), 84, 1.0);
    // Everything subtracted away: nothing.
    EXPECT_FALSE(combine(Operation::subtract, {inner, outer}));
}

TEST(Pathfinder, EmptyOperandsAndOpenContours) {
    EXPECT_FALSE(combine(Operation::add, {}));
    const PathData lone{{SubPath{{Anchor::corner({1, 1})}, true}}};
    EXPECT_FALSE(combine(Operation::add, {lone, PathData{}}));
    // Subtract with an ignored back operand uses the next operand as the base.
    const auto sub = combine(Operation::subtract, {lone, square(0, 0, 10), square(5, 0, 10)});
    ASSERT_TRUE(sub);
    EXPECT_NEAR(evenodd_area(*sub), 50, 1e-6);
    // An open contour takes part as if closed.
    PathData tri = shapes::polygon(3, 0, 0, 10, 0);
    tri.subpaths[0].closed = false;
    const auto one = combine(Operation::add, {tri});
    ASSERT_TRUE(one);
    BezPath closed_tri = shapes::polygon(3, 0, 0, 10, 0).to_bezpath();
    EXPECT_NEAR(evenodd_area(*one), std::abs(closed_tri.area()), 1e-6);
    // Intersect stops at the first empty result: a third operand that overlaps both changes nothing.
    EXPECT_FALSE(combine(Operation::intersect, {square(0, 0, 10), square(20, 0, 10), square(-50, -50, 100)}));
    // Non-finite contours take no part.
    PathData bad = square(0, 0, 10);
    bad.subpaths[0].anchors[1].point.x = NAN;
    const auto r = combine(Operation::add, {bad, square(20, 0, 10)});
    ASSERT_TRUE(r);
    EXPECT_NEAR(evenodd_area(*r), 100, 1e-6);
}

TEST(Pathfinder, CurvesStayCurves) {
    const PathData c1 = shapes::ellipse({0, 0, 100, 100});
    const PathData c2 = shapes::ellipse({50, 0, 150, 100});
    const double circle = std::abs(c1.to_bezpath().area());
    // The lens of two circles of radius 50 whose centres lie 50 apart, computed on true circles;
    // the cubic circles differ from them by far less than the tolerance used here.
    const double r = 50, d = 50;
    const double lens = 2 * r * r * std::acos(d / (2 * r)) - 0.5 * d * std::sqrt(4 * r * r - d * d);
    struct Case {
        Operation op;
        double area;
        std::size_t contours;
    };
    const Case cases[] = {
        {Operation::intersect, lens, 1},
        {Operation::add, 2 * circle - lens, 1},
        {Operation::subtract, circle - lens, 1},
        {Operation::minusBack, circle - lens, 1},
        {Operation::exclude, 2 * circle - 2 * lens, 2},
    };
    for (const auto& k : cases) {
        const auto res = combine(k.op, {c1, c2});
        ASSERT_TRUE(res) << int(k.op);
        EXPECT_NEAR(evenodd_area(*res), k.area, 0.005 * lens) << int(k.op);
        EXPECT_EQ(res->subpaths.size(), k.contours) << int(k.op);
        // Curves come back as curves: a handful of anchors, not a flattened polygon.
        EXPECT_LE(anchor_count(*res), 16u) << int(k.op);
    }
    // A circle with itself: the fallback still gives the circle.
    const auto self = combine(Operation::add, {c1, c1});
    ASSERT_TRUE(self);
    EXPECT_NEAR(evenodd_area(*self), circle, 0.01 * circle);
}

// Shapes of any sizes, apart, nested and rotated, against a count of the operation done point by
// point on the operands (and, for axis-aligned rectangles, the exact intersection).
TEST(Pathfinder, AnySizesAgainstAPointByPointCount) {
    const auto rect = [](double x0, double y0, double x1, double y1) { return shapes::rectangle({x0, y0, x1, y1}); };
    const auto turned = [](PathData p, double degrees) {
        const Rect b = *p.bounds();
        const Point c{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
        return p.transformed(Affine::translate({c.x, c.y}) * Affine::rotate(degrees * std::numbers::pi / 180) *
                             Affine::translate({-c.x, -c.y}));
    };
    struct Case {
        const char* what;
        PathData back, front;
        bool rectangles;  // both axis-aligned rectangles: exact areas and bounds
    };
    const Case cases[] = {
        {"different sizes", rect(100, 100, 200, 200), rect(150, 150, 250, 230), true},
        {"different sizes, further on", rect(330, 450, 430, 550), rect(380, 500, 480, 580), true},
        {"wide over tall", rect(0, 40, 300, 60), rect(140, 0, 160, 100), true},
        {"apart", rect(0, 0, 10, 10), rect(20, 20, 60, 30), true},
        {"front inside back", rect(0, 0, 100, 100), rect(20, 30, 50, 60), true},
        {"back inside front", rect(20, 30, 50, 60), rect(0, 0, 100, 100), true},
        {"equal", rect(5, 5, 25, 25), rect(5, 5, 25, 25), true},
        {"rotated", turned(rect(100, 100, 200, 160), 30), rect(150, 120, 260, 240), false},
        {"both rotated", turned(rect(0, 0, 80, 80), 45), turned(rect(40, 10, 140, 50), -20), false},
        {"circle and bar", shapes::ellipse({0, 0, 100, 100}), rect(40, -20, 60, 300), false},
    };
    const Operation ops[] = {Operation::add, Operation::subtract, Operation::intersect, Operation::exclude,
                             Operation::minusBack};
    const auto wanted = [](Operation op, bool a, bool b) {
        switch (op) {
            case Operation::add: return a || b;
            case Operation::subtract: return a && !b;
            case Operation::intersect: return a && b;
            case Operation::exclude: return a != b;
            case Operation::minusBack: return b && !a;
        }
        return false;
    };
    for (const Case& c : cases) {
        const Rect ba = *c.back.bounds(), bb = *c.front.bounds();
        const Rect box{std::min(ba.x0, bb.x0), std::min(ba.y0, bb.y0), std::max(ba.x1, bb.x1), std::max(ba.y1, bb.y1)};
        const BezPath a = c.back.to_bezpath(), b = c.front.to_bezpath();
        for (const Operation op : ops) {
            SCOPED_TRACE(::testing::Message() << c.what << ", operation " << int(op));
            const auto r = combine(op, {c.back, c.front});
            const BezPath got = r ? r->to_bezpath() : BezPath{};
            constexpr int N = 100;
            const double dx = box.width() / N, dy = box.height() / N;
            int want_cells = 0, mismatched = 0;
            for (int i = 0; i < N; ++i) {
                for (int j = 0; j < N; ++j) {
                    const Point q{box.x0 + (i + 0.5) * dx, box.y0 + (j + 0.5) * dy};
                    const bool w = wanted(op, a.winding(q) != 0, b.winding(q) != 0);
                    const bool g = r && got.winding(q) % 2 != 0;
                    want_cells += w;
                    mismatched += w != g;
                }
            }
            // Only cells on an outline may differ.
            EXPECT_LE(mismatched, 4 * N) << "of " << want_cells;
            EXPECT_EQ(r.has_value(), want_cells > 0);
            if (!c.rectangles) continue;
            const double area_a = ba.width() * ba.height(), area_b = bb.width() * bb.height();
            const double iw = std::max(0.0, std::min(ba.x1, bb.x1) - std::max(ba.x0, bb.x0));
            const double ih = std::max(0.0, std::min(ba.y1, bb.y1) - std::max(ba.y0, bb.y0));
            const double inter = iw * ih;
            const double area = op == Operation::add         ? area_a + area_b - inter
                                : op == Operation::subtract  ? area_a - inter
                                : op == Operation::intersect ? inter
                                : op == Operation::exclude   ? area_a + area_b - 2 * inter
                                                             : area_b - inter;
            if (area == 0) {
                EXPECT_FALSE(r);
                continue;
            }
            ASSERT_TRUE(r);
            EXPECT_NEAR(evenodd_area(*r), area, 1e-6);
            if (op == Operation::intersect)
                expect_rect(*r->bounds(), {std::max(ba.x0, bb.x0), std::max(ba.y0, bb.y0), std::min(ba.x1, bb.x1),
                                           std::min(ba.y1, bb.y1)});
            if (op == Operation::add) expect_rect(*r->bounds(), box);
        }
    }
}

}  // namespace pathfinder_test
