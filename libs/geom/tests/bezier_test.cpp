/*
 * Checks the transforms, rectangles, curves and paths of the geometry library against numbers from
 * outside it: fixed reference values, closed forms and dense sampling. Curve tests often make a
 * round trip, such as measuring the piece cut off at a parameter that was found from a length.
 * Path tests build small contours whose segment count, winding and area can be worked out by hand.
 * The tests share no state, only the two helpers for comparing points and for brute-force
 * distances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geom/bezier.h"
#include "geom/primitives.h"

namespace bezier_test {

using namespace brivane::geom;

namespace {

void expect_near(Point a, Point b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// Brute-force nearest parameter by dense sampling and golden-section refinement.
double brute_nearest_dist(const CubicBez& c, Point q) {
    // Takes the smallest distance over 20001 evenly spaced parameters. Each one is a real point of
    // the curve, so the result can lie above the true distance but, rounding aside, never below
    // it.
    double best = 1e300;
    const int n = 20000;
    for (int i = 0; i <= n; ++i) best = std::min(best, c.eval(double(i) / n).distance(q));
    return best;
}

}  // namespace

TEST(Affine, ProductsAndInverses) {
    const Affine a{2.0, 0.5, -1.0, 3.0, 10.0, -4.0};
    const Affine b = Affine::rotate(0.7) * Affine::translate({3.0, 5.0});
    const Point p{1.5, -2.0};
    // (a * b)(p) = a(b(p))
    expect_near((a * b).apply(p), a.apply(b.apply(p)), 1e-12);
    // `b.then(a)` applies b first, so it has to equal a * b and not b * a.
    expect_near(b.then(a).apply(p), a.apply(b.apply(p)), 1e-12);
    const auto inv = a.inverse();
    ASSERT_TRUE(inv);
    expect_near(inv->apply(a.apply(p)), p, 1e-12);
    const Affine id = *inv * a;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(id.m[i], Affine::identity().m[i], 1e-12);
    // The determinant is 1·4 - 2·2 = 0, so no inverse exists. The NaN matrix below must be refused
    // as well, although a plain comparison of its determinant with 0 would be false.
    EXPECT_FALSE((Affine{1, 2, 2, 4, 0, 0}).inverse());
    EXPECT_FALSE((Affine{NAN, 0, 0, 1, 0, 0}).inverse());
    // 2·3 - 0.5·(-1) = 6.5; the translation plays no part.
    EXPECT_DOUBLE_EQ(a.determinant(), 6.5);
}

TEST(Rect, UnionIntersectContains) {
    // The corners are passed in descending order to show that they get sorted into minimum and
    // maximum.
    const Rect r = Rect::from_points({10, 20}, {0, 0});
    EXPECT_EQ(r, (Rect{0, 0, 10, 20}));
    EXPECT_EQ(r.union_with({5, -5, 15, 5}), (Rect{0, -5, 15, 20}));
    EXPECT_EQ(r.intersect({5, -5, 15, 5}), (Rect{5, 0, 10, 5}));
    // The rectangles lie apart, so the intersection has to report itself as empty.
    EXPECT_TRUE(r.intersect({20, 20, 30, 30}).is_empty());
    EXPECT_TRUE(r.contains({0, 0}));
    // The left and top edges belong to the rectangle, the right edge at x = 10 does not.
    // Rectangles side by side therefore never both claim a point on their common vertical edge.
    EXPECT_FALSE(r.contains({10, 5}));
    EXPECT_EQ(Affine::scale(2).transform_rect_bbox(r), (Rect{0, 0, 20, 40}));
}

TEST(Bezier, EvalDerivSubdivide) {
    const CubicBez c{{0, 0}, {10, 30}, {40, -20}, {50, 10}};
    // Split at 0.3, values from an independent implementation (fontTools splitCubicAtT).
    const auto [l, r] = c.subdivide(0.3);
    // Repeated interpolation at 0.3: (0, 0) to (10, 30) gives (3, 9), and (10, 30) to (40, -20)
    // gives (19, 15). Between those two lies (7.8, 10.8), the second control of the left half.
    expect_near(l.p1, {3.0, 9.0}, 1e-12);
    expect_near(l.p2, {7.8, 10.8}, 1e-12);
    expect_near(l.p3, {13.32, 9.72}, 1e-12);
    expect_near(r.p1, {26.2, 7.2}, 1e-12);
    expect_near(r.p2, {43.0, -11.0}, 1e-12);
    expect_near(c.eval(0.3), {13.32, 9.72}, 1e-12);
    // The two halves trace the original.
    for (double t : {0.1, 0.5, 0.9}) {
        expect_near(l.eval(t), c.eval(0.3 * t), 1e-12);
        expect_near(r.eval(t), c.eval(0.3 + 0.7 * t), 1e-12);
    }
    // Derivative against a central difference.
    for (double t : {0.0, 0.25, 0.6, 1.0}) {
        const double h = 1e-6;
        // At t = 0 and t = 1 one of the two evaluations lies just outside the unit range, so this
        // also requires `eval` to continue the polynomial there. Clamping t would halve the
        // difference.
        const Vec2 fd = (c.eval(t + h) - c.eval(t - h)) / (2 * h);
        EXPECT_NEAR(c.deriv(t).x, fd.x, 1e-5);
        EXPECT_NEAR(c.deriv(t).y, fd.y, 1e-5);
    }
    const CubicBez sub = c.subsegment(0.2, 0.7);
    // The piece has its own parameter from 0 to 1, which maps to 0.2 + 0.5t on the whole curve.
    for (double t : {0.0, 0.3, 1.0}) expect_near(sub.eval(t), c.eval(0.2 + 0.5 * t), 1e-12);
    const QuadBez q{{0, 0}, {50, 100}, {100, 0}};
    const QuadBez qs = q.subsegment(0.25, 0.5);
    for (double t : {0.0, 0.4, 1.0}) expect_near(qs.eval(t), q.eval(0.25 + 0.25 * t), 1e-12);
    // The raised controls are two thirds of the way to the quadratic's control: (0, 0) gives (2,
    // 2) and (6, 0) gives (4, 2).
    EXPECT_EQ((QuadBez{{0, 0}, {3, 3}, {6, 0}}).raise(), (CubicBez{{0, 0}, {2, 2}, {4, 2}, {6, 0}}));
}

TEST(Bezier, TightBounds) {
    // Expected boxes from an independent implementation (fontTools calcCubicBounds).
    struct Case {
        CubicBez c;
        Rect box;
    };
    // The boxes differ from those of the control points. In the second curve y(t) = 300t(1 - t)
    // peaks at 75 although two controls have y = 100; in the third a control at x = -50 does not
    // pull the box below 0.
    const Case cases[] = {
        {{{0, 0}, {100, 0}, {0, 100}, {100, 100}}, {0, 0, 100, 100}},
        {{{0, 0}, {100, 100}, {0, 100}, {100, 0}}, {0, 0, 100, 75}},
        {{{0, 0}, {100, 0}, {-50, 50}, {100, 50}}, {0, 0, 100, 50}},
    };
    for (const auto& k : cases) {
        const Rect b = k.c.bounding_box();
        EXPECT_NEAR(b.x0, k.box.x0, 1e-9);
        EXPECT_NEAR(b.y0, k.box.y0, 1e-9);
        EXPECT_NEAR(b.x1, k.box.x1, 1e-9);
        EXPECT_NEAR(b.y1, k.box.y1, 1e-9);
    }
    // An x extremum inside the segment: x(t) = 3t(1-t)²·100 − … peaks inside.
    const CubicBez loop{{0, 0}, {100, 0}, {-50, 50}, {100, 50}};
    const Rect b = loop.bounding_box();
    double maxx = -1e9, minx = 1e9;
    for (int i = 0; i <= 100000; ++i) {
        maxx = std::max(maxx, loop.eval(i / 100000.0).x);
        minx = std::min(minx, loop.eval(i / 100000.0).x);
    }
    // The interior peak, near x = 37, stays below the end point at x = 100. The box must come from
    // comparing interior extrema with the ends, not from the extrema alone.
    EXPECT_NEAR(b.x1, maxx, 1e-6);
    EXPECT_NEAR(b.x0, minx, 1e-6);
    const Rect qb = QuadBez{{0, 0}, {200, 10}, {10, 0}}.bounding_box();
    // x(t) = 400t - 390t² is largest at t = 400/780, where it reaches 400²/1560 ≈ 102.564. In y
    // the peak of 20t(1 - t) is 5.
    EXPECT_NEAR(qb.x1, 102.56410256410257, 1e-9);
    EXPECT_NEAR(qb.y1, 5.0, 1e-9);
}

TEST(Bezier, ArcLength) {
    // Reference lengths from fontTools calcCubicArcLength, checked by a 2·10⁶-step midpoint sum.
    struct Case {
        CubicBez c;
        double len;
    };
    // The second curve has a cusp at t = 0.5, where both derivatives are zero; its length is
    // 100·(2√2 - 1). The last two cover retracted handles, a straight run of 50 along a 3-4-5
    // direction, and a curve without any extent.
    const Case cases[] = {
        {{{0, 0}, {10, 30}, {40, -20}, {50, 10}}, 62.14707537410774},
        {{{0, 0}, {100, 100}, {0, 100}, {100, 0}}, 182.84271247461902},
        {{{0, 0}, {100, 0}, {-50, 50}, {100, 50}}, 143.42467859123542},
        {{{0, 0}, {100, 0}, {0, 100}, {100, 100}}, 167.65426274202855},
        {{{0, 0}, {0, 0}, {30, 40}, {30, 40}}, 50.0},
        {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0.0},
    };
    for (const auto& k : cases) {
        EXPECT_NEAR(k.c.arclen(1e-3), k.len, 1e-3);
        // The wider margin of 1e-8 leaves room for rounding in the sum and in the reference value.
        EXPECT_NEAR(k.c.arclen(1e-9), k.len, 1e-8);
    }
    // Quadratics (fontTools calcQuadraticArcLength): exact closed form.
    struct QCase {
        QuadBez q;
        double len;
    };
    const QCase qcases[] = {
        {{{0, 0}, {50, 100}, {100, 0}}, 147.89428575445976},   {{{0, 0}, {3, 3}, {6, 0}}, 6.886761448177914},
        {{{0, 0}, {200, 10}, {10, 0}}, 195.3865723329713},     {{{0, 0}, {5, 0}, {10, 0}}, 10.0},
        {{{0, 0}, {20, 0}, {10, 0}}, 40.0 / 3.0 + 10.0 / 3.0},  // folded back on itself at x = 40/3
    };
    for (const auto& k : qcases) EXPECT_NEAR(k.q.arclen(), k.len, 1e-9);
    EXPECT_DOUBLE_EQ((Line{{0, 0}, {3, 4}}).arclen(), 5.0);
    // A non-finite curve does not hang.
    const CubicBez bad{{0, 0}, {NAN, 0}, {1, 1}, {2, 2}};
    // The NaN must come through in the result. For the inverse call that follows only its return
    // matters, since no comparison with NaN would ever end a search for accuracy.
    EXPECT_TRUE(std::isnan(bad.arclen(1e-3)));
    (void)bad.inv_arclen(1.0, 1e-4);
}

TEST(Bezier, InverseArcLength) {
    const CubicBez cs[] = {
        {{0, 0}, {10, 30}, {40, -20}, {50, 10}},
        {{0, 0}, {100, 100}, {0, 100}, {100, 0}},
        {{0, 0}, {100, 0}, {-50, 50}, {100, 50}},
    };
    for (const auto& c : cs) {
        const double total = c.arclen(1e-9);
        for (double f : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
            const double s = f * total;
            const double t = c.inv_arclen(s, 1e-4);
            // Round trip: the piece from 0 to the found parameter is measured anew and must have
            // the length asked for. The first curve at 0.37, for example, asks for about 22.99 of
            // its 62.147.
            EXPECT_NEAR(c.subsegment(0, t).arclen(1e-9), s, 1e-4) << f;
        }
        // Lengths outside the curve land exactly on its ends, hence the comparison without a
        // tolerance.
        EXPECT_EQ(c.inv_arclen(-5, 1e-4), 0.0);
        EXPECT_EQ(c.inv_arclen(total + 5, 1e-4), 1.0);
    }
    const QuadBez q{{0, 0}, {50, 100}, {100, 0}};
    const double t = q.inv_arclen(50.0, 1e-4);
    EXPECT_NEAR(q.subsegment(0, t).arclen(), 50.0, 1e-4);
    EXPECT_DOUBLE_EQ((Line{{0, 0}, {10, 0}}).inv_arclen(2.5), 0.25);
}

TEST(Bezier, NearestPointIsGlobal) {
    // The fixed seed repeats the engine's sequence from run to run. How the distribution turns it
    // into doubles is up to the standard library, so the curves may differ between platforms.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int k = 0; k < 60; ++k) {
        const CubicBez c{{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}};
        const Point q{u(rng), u(rng)};
        const Nearest n = c.nearest(q, 1e-6);
        const double brute = brute_nearest_dist(c, q);
        // The strict side: stopping at a merely local minimum would give a distance above the
        // brute-force one. The next check bounds it from below, and the one after ties the
        // returned t to the returned distance.
        EXPECT_LE(std::sqrt(n.distance_sq), brute + 1e-9);
        EXPECT_NEAR(std::sqrt(n.distance_sq), brute, 1e-3);
        EXPECT_NEAR(c.eval(n.t).distance_squared(q), n.distance_sq, 1e-9);
    }
    // End points included; a point on the curve has distance 0.
    const CubicBez c{{0, 0}, {0, 50}, {100, 50}, {100, 0}};
    EXPECT_NEAR(c.nearest({-10, -10}).t, 0.0, 1e-12);
    EXPECT_NEAR(c.nearest({110, -10}).t, 1.0, 1e-12);
    const Nearest on = c.nearest(c.eval(0.3));
    EXPECT_NEAR(on.t, 0.3, 1e-6);
    EXPECT_NEAR(on.distance_sq, 0.0, 1e-12);
    // Symmetric curve, point on the axis of symmetry: the middle.
    EXPECT_NEAR(c.nearest({50, 100}).t, 0.5, 1e-9);
    const QuadBez q{{0, 0}, {50, 100}, {100, 0}};
    const Nearest qn = q.nearest({50, 80});
    EXPECT_NEAR(qn.t, 0.5, 1e-9);
    // At t = 0.5 the quadratic is at (50, 50), 30 below the query point in y.
    EXPECT_NEAR(qn.distance_sq, 30.0 * 30.0, 1e-9);
    // A degenerate curve of one point.
    const CubicBez pt{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    EXPECT_NEAR(pt.nearest({4, 5}).distance_sq, 25.0, 1e-12);
    const Nearest ln = Line{{0, 0}, {10, 0}}.nearest({4, 3});
    EXPECT_DOUBLE_EQ(ln.t, 0.4);
    EXPECT_DOUBLE_EQ(ln.distance_sq, 9.0);
    // A line of zero length has no direction to project on; the parameter must be 0 and not the
    // NaN of 0/0.
    EXPECT_EQ(Line({{2, 2}, {2, 2}}).nearest({0, 0}).t, 0.0);
}

TEST(BezPath, SegmentsAndClose) {
    BezPath p;
    p.move_to({0, 0});
    p.line_to({10, 0});
    p.quad_to({15, 5}, {10, 10});
    p.close_path();
    p.move_to({20, 20});
    p.line_to({30, 20});
    p.line_to({20, 20});
    p.close_path();  // already at the start: no closing segment
    const auto segs = p.segments();
    // Two drawn segments and a closing line in the first contour, two lines in the second.
    ASSERT_EQ(segs.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<Line>(segs[2]));
    EXPECT_EQ(seg_end(segs[2]), (Point{0, 0}));
    const Rect b = p.bounding_box();
    EXPECT_NEAR(b.x1, 30.0, 1e-12);
    EXPECT_NEAR(b.y1, 20.0, 1e-12);
    const Rect qb = BezPath({PathEl::move_to({0, 0}), PathEl::quad_to({15, 5}, {10, 10})}).bounding_box();
    EXPECT_NEAR(qb.x1, 11.25, 1e-12);  // x(t) = 30t − 20t², largest at t = 0.75
}

TEST(BezPath, WindingNonzero) {
    // Clockwise square on a page (y down) and a circle of cubics.
    BezPath sq;
    sq.move_to({0, 0});
    sq.line_to({10, 0});
    sq.line_to({10, 10});
    sq.line_to({0, 10});
    sq.close_path();
    struct Case {
        Point p;
        int w;
    };
    // The last case lies on the top edge and counts as inside, while half a unit beyond that edge
    // the winding is 0.
    for (const auto& k : {Case{{5, 5}, 1}, Case{{15, 5}, 0}, Case{{-1, 5}, 0}, Case{{5, -0.5}, 0}, Case{{5, 0}, 1}}) {
        EXPECT_EQ(sq.winding(k.p), k.w) << debug_string(k.p);
    }
    // Same square twice: winding 2; reversed inner square makes a hole.
    BezPath two = sq;
    two.extend(sq);
    EXPECT_EQ(two.winding({5, 5}), 2);
    BezPath holed = sq;
    holed.move_to({3, 3});
    holed.line_to({3, 7});
    holed.line_to({7, 7});
    holed.line_to({7, 3});
    holed.close_path();
    EXPECT_EQ(holed.winding({5, 5}), 0);
    EXPECT_EQ(holed.winding({1, 5}), 1);
    EXPECT_FALSE(holed.contains({5, 5}));

    const double k = 0.5522847498307936;
    BezPath circle;  // radius 10 about (0, 0)
    circle.move_to({10, 0});
    circle.curve_to({10, 10 * k}, {10 * k, 10}, {0, 10});
    circle.curve_to({-10 * k, 10}, {-10, 10 * k}, {-10, 0});
    circle.curve_to({-10, -10 * k}, {-10 * k, -10}, {0, -10});
    circle.curve_to({10 * k, -10}, {10, -10 * k}, {10, 0});
    circle.close_path();
    for (double a = 0; a < 6.28; a += 0.1) {
        // The four-cubic circle strays from the true radius by less than 0.003 at this size, so
        // test points 0.1 inside and outside leave a clear margin.
        EXPECT_NE(circle.winding({9.9 * std::cos(a), 9.9 * std::sin(a)}), 0);
        EXPECT_EQ(circle.winding({10.1 * std::cos(a), 10.1 * std::sin(a)}), 0);
    }
    EXPECT_NE(circle.winding({0, 0}), 0);
    // An open contour counts as closed.
    BezPath open;
    open.move_to({0, 0});
    open.line_to({10, 0});
    open.line_to({10, 10});
    // The implied closing line is the diagonal y = x: (8, 2) lies within the triangle and (2, 8)
    // beyond it.
    EXPECT_NE(open.winding({8, 2}), 0);
    EXPECT_EQ(open.winding({2, 8}), 0);
    EXPECT_NEAR(circle.area(), 100 * std::numbers::pi, 0.1);
    EXPECT_NEAR(sq.area(), 100.0, 1e-9);
    // Areas are signed by direction, so the reversed 4 by 4 square is subtracted.
    EXPECT_NEAR(holed.area(), 100.0 - 16.0, 1e-9);
}

TEST(BezPath, AffineAndFlatten) {
    BezPath p;
    p.move_to({0, 0});
    p.curve_to({0, 50}, {100, 50}, {100, 0});
    p.close_path();
    const BezPath moved = Affine::translate({5, 5}) * p;
    // Translation moves the controls and the end point alike: (100, 0) becomes (105, 5).
    EXPECT_EQ(moved.elements()[1].p2, (Point{105, 5}));
    std::vector<Point> pts;
    p.flatten(0.1, [&](const PathEl& el) {
        if (auto e = el.end_point()) pts.push_back(*e);
    });
    ASSERT_GT(pts.size(), 5u);
    // Every flattened point lies on the curve, every chord midpoint within the tolerance.
    const CubicBez c{{0, 0}, {0, 50}, {100, 50}, {100, 0}};
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const Point m = pts[i - 1].midpoint(pts[i]);
        // Chord midpoints are measured against the original cubic, because the flattened points
        // themselves lie on it and would hide too coarse a subdivision.
        EXPECT_LT(std::sqrt(c.nearest(m).distance_sq), 0.1 + 1e-9);
    }
}

}  // namespace bezier_test
