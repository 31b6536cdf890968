#include "doc/arrow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace arrow_test {

namespace {

using namespace brivane::doc;
using brivane::geom::BezPath;
using brivane::geom::PathEl;
using brivane::geom::Point;
using Op = brivane::geom::PathElKind;

PathEl M(double x, double y) { return PathEl::move_to({x, y}); }
PathEl L(double x, double y) { return PathEl::line_to({x, y}); }
PathEl Q(double cx, double cy, double x, double y) { return PathEl::quad_to({cx, cy}, {x, y}); }
PathEl C(double ax, double ay, double bx, double by, double x, double y) {
    return PathEl::curve_to({ax, ay}, {bx, by}, {x, y});
}
PathEl Z() { return PathEl::close_path(); }
BezPath P(std::initializer_list<PathEl> els) { return BezPath(std::vector<PathEl>(els)); }
Point pt(const PathEl& el, int k) { return k == 0 ? el.p0 : k == 1 ? el.p1 : el.p2; }

Stroke stroke_with(Arrowhead start, Arrowhead end, double weight = 1.0) {
    Stroke s = Stroke::default_();
    s.start = start;
    s.end = end;
    s.weight = weight;
    return s;
}

int used(Op op) { return op == Op::ClosePath ? 0 : op == Op::QuadTo ? 2 : op == Op::CurveTo ? 3 : 1; }

void expect_path_near(const BezPath& got_path, const BezPath& want_path, double tol = 1e-9) {
    const auto& got = got_path.elements();
    const auto& want = want_path.elements();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(static_cast<int>(got[i].kind), static_cast<int>(want[i].kind)) << "element " << i;
        for (int k = 0; k < used(got[i].kind); ++k) {
            EXPECT_NEAR(pt(got[i], k).x, pt(want[i], k).x, tol) << "element " << i << " point " << k;
            EXPECT_NEAR(pt(got[i], k).y, pt(want[i], k).y, tol) << "element " << i << " point " << k;
        }
    }
}

TEST(Arrow, NothingToDo) {
    BezPath line = P({M(0, 0), L(10, 0)});
    BezPath rect = P({M(0, 0), L(10, 0), L(10, 10), L(0, 10), Z()});
    struct Case {
        const char* what;
        std::vector<PathEl> path;
        Stroke stroke;
        bool closed;
    } cases[] = {
        {"closed path", rect.elements(), stroke_with(Arrowhead::Triangle, Arrowhead::Triangle), true},
        {"no heads", line.elements(), stroke_with(Arrowhead::None, Arrowhead::None), false},
        {"empty path", {}, stroke_with(Arrowhead::Triangle, Arrowhead::Bar), false},
        {"move only", {M(3, 3)}, stroke_with(Arrowhead::Triangle, Arrowhead::Bar), false},
    };
    for (const auto& c : cases) EXPECT_FALSE(arrow::apply(BezPath(c.path), c.stroke, c.closed)) << c.what;
}

// Heads and trims of a horizontal line (0,0)-(20,0) with the head at its end.
TEST(Arrow, EndHeadsOnHorizontalLine) {
    struct Case {
        Arrowhead kind;
        double weight;
        std::vector<PathEl> head;
        std::optional<double> stroke;
        double end_x;  // where the trimmed line stops
    } cases[] = {
        // weight 2: a triangle 9 long and 8 wide, the path shortened by 8
        {Arrowhead::Triangle, 2, {M(20, 0), L(11, 4), L(11, -4), Z()}, {}, 12},
        // weights below 0.5 draw heads sized for 0.5
        {Arrowhead::Triangle, 0.2, {M(20, 0), L(17.75, 1), L(17.75, -1), Z()}, {}, 18},
        {Arrowhead::TriangleWide, 1, {M(20, 0), L(15.5, 3.2), L(15.5, -3.2), Z()}, {}, 16},
        {Arrowhead::SimpleWide, 1, {M(17, 3.6), L(19.5, 0), L(17, -3.6)}, 0.9, 19.5},
        {Arrowhead::Simple, 2, {M(12, 5), L(19, 0), L(12, -5)}, 1.8, 19},
        {Arrowhead::Barbed, 1, {M(20, 0), L(15, 2.6), L(16.6, 0), L(15, -2.6), Z()}, {}, 16.6},
        {Arrowhead::Curved,
         1,
         {M(20, 0), Q(17.8, 0.6, 15, 2.8), Q(16.2, 1, 16.4, 0), Q(16.2, -1, 15, -2.8), Q(17.8, -0.6, 20, 0), Z()},
         {},
         16.4},
        {Arrowhead::Square, 1, {M(18, -2), L(22, -2), L(22, 2), L(18, 2), Z()}, 0.9, 18},
        {Arrowhead::SquareSolid, 1, {M(18, -2), L(22, -2), L(22, 2), L(18, 2), Z()}, {}, 20},
        {Arrowhead::Bar, 1, {M(19.5, -3), L(20.5, -3), L(20.5, 3), L(19.5, 3), Z()}, {}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.kind));
        auto r = arrow::apply(P({M(0, 0), L(20, 0)}), stroke_with(Arrowhead::None, c.kind, c.weight), false);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->shapes.size(), 1u);
        expect_path_near(r->shapes[0].path, BezPath(c.head));
        EXPECT_EQ(r->shapes[0].stroke.has_value(), c.stroke.has_value());
        if (c.stroke && r->shapes[0].stroke) {
            EXPECT_NEAR(*r->shapes[0].stroke, *c.stroke, 1e-12);
        }
        expect_path_near(r->path, P({M(0, 0), L(c.end_x, 0)}));
    }
}

TEST(Arrow, CircleHeads) {
    for (double weight : {1.0, 4.0, 30.0}) {
        SCOPED_TRACE(weight);
        const double r = 2.2 * weight;
        for (Arrowhead kind : {Arrowhead::Circle, Arrowhead::CircleSolid}) {
            auto res = arrow::apply(P({M(0, 0), L(100, 0)}), stroke_with(Arrowhead::None, kind, weight), false);
            ASSERT_TRUE(res);
            const auto& head = res->shapes.at(0).path.elements();
            ASSERT_GE(head.size(), 6u);
            // starts at (r, 0) of the head's frame, which here is the line's end plus r along x
            EXPECT_NEAR(head.front().p0.x, 100 + r, 1e-9);
            EXPECT_NEAR(head.front().p0.y, 0, 1e-9);
            EXPECT_EQ(head.back().kind, Op::ClosePath);
            // runs through increasing angles: the first arc heads towards +y
            EXPECT_GT(head[1].p2.y, 0);
            // every arc stays within 0.01 of the true circle
            Point cur = head.front().p0;
            for (std::size_t i = 1; i + 1 < head.size(); ++i) {
                ASSERT_EQ(head[i].kind, Op::CurveTo);
                for (int k = 0; k <= 16; ++k) {
                    double t = k / 16.0, mt = 1 - t;
                    double x = mt * mt * mt * cur.x + 3 * mt * mt * t * head[i].p0.x + 3 * mt * t * t * head[i].p1.x +
                               t * t * t * head[i].p2.x;
                    double y = mt * mt * mt * cur.y + 3 * mt * mt * t * head[i].p0.y + 3 * mt * t * t * head[i].p1.y +
                               t * t * t * head[i].p2.y;
                    EXPECT_NEAR(std::hypot(x - 100, y), r, 0.01);
                }
                cur = head[i].p2;
            }
            EXPECT_NEAR(cur.x, 100 + r, 1e-9);
            if (kind == Arrowhead::Circle) {
                EXPECT_NEAR(res->shapes[0].stroke.value(), 0.9 * weight, 1e-12);
                EXPECT_NEAR(res->path.elements().back().p0.x, 100 - r, 1e-9);  // trimmed by the radius
            } else {
                EXPECT_FALSE(res->shapes[0].stroke);
                EXPECT_NEAR(res->path.elements().back().p0.x, 100, 1e-12);
            }
        }
    }
}

TEST(Arrow, StartHeadPointsBackwards) {
    auto r = arrow::apply(P({M(0, 0), L(10, 0)}), stroke_with(Arrowhead::Triangle, Arrowhead::None), false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->shapes.size(), 1u);
    // tip at the left end, pointing left
    expect_path_near(r->shapes[0].path, P({M(0, 0), L(4.5, -2), L(4.5, 2), Z()}), 1e-12);
    expect_path_near(r->path, P({M(4, 0), L(10, 0)}), 1e-12);
}

TEST(Arrow, BothEndsAndOrder) {
    auto r = arrow::apply(P({M(0, 0), L(0, 30)}), stroke_with(Arrowhead::Bar, Arrowhead::Triangle, 1), false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->shapes.size(), 2u);
    // start head first: a bar across the start, pointing up (-y)
    expect_path_near(r->shapes[0].path, P({M(-3, 0.5), L(-3, -0.5), L(3, -0.5), L(3, 0.5), Z()}), 1e-12);
    // then the end head pointing down (+y)
    expect_path_near(r->shapes[1].path, P({M(0, 30), L(-2, 25.5), L(2, 25.5), Z()}), 1e-12);
    expect_path_near(r->path, P({M(0, 0), L(0, 26)}), 1e-12);
}

TEST(Arrow, ShortSegmentsTrimAtMostNinetyPercent) {
    auto r = arrow::apply(P({M(0, 0), L(3, 0)}), stroke_with(Arrowhead::None, Arrowhead::Triangle), false);
    ASSERT_TRUE(r);
    expect_path_near(r->path, P({M(0, 0), L(0.3, 0)}), 1e-12);

    // A single segment with heads at both ends: the end is measured on the segment
    // already shortened at its start (10 -> 6, then 90 % of 6 would be 5.4 > 4).
    r = arrow::apply(P({M(0, 0), L(10, 0)}), stroke_with(Arrowhead::Triangle, Arrowhead::Triangle), false);
    ASSERT_TRUE(r);
    expect_path_near(r->path, P({M(4, 0), L(6, 0)}), 1e-12);
    r = arrow::apply(P({M(0, 0), L(5, 0)}), stroke_with(Arrowhead::Triangle, Arrowhead::Triangle), false);
    ASSERT_TRUE(r);
    // start: min(4, 4.5) = 4 -> [4, 5]; end: min(4, 0.9) = 0.9 -> [4, 4.1]
    expect_path_near(r->path, P({M(4, 0), L(4.1, 0)}), 1e-12);
}

TEST(Arrow, ZeroLengthLastSegment) {
    auto r = arrow::apply(P({M(0, 0), L(10, 10), L(10, 10)}), stroke_with(Arrowhead::None, Arrowhead::Triangle), false);
    ASSERT_TRUE(r);
    expect_path_near(r->shapes.at(0).path, P({M(10, 10), L(5.5, 12), L(5.5, 8), Z()}), 1e-12);
    expect_path_near(r->path, P({M(0, 0), L(10, 10), L(10, 10)}), 1e-12);
}

TEST(Arrow, OpenAndClosedSubpaths) {
    BezPath path = P({M(0, 0), L(10, 0), M(20, 0), L(30, 0), L(30, 10), Z()});
    auto r = arrow::apply(path, stroke_with(Arrowhead::Triangle, Arrowhead::Bar), false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->shapes.size(), 2u);
    // the end head sits on the closing line, at (20, 0), pointing along (-1, -1)
    const double h = std::sqrt(0.5);
    Point tip{20, 0};
    auto map = [&](double x, double y) { return Point{tip.x - h * x + h * y, tip.y - h * x - h * y}; };
    BezPath bar = P({PathEl::move_to(map(-0.5, -3)), PathEl::line_to(map(0.5, -3)), PathEl::line_to(map(0.5, 3)),
                     PathEl::line_to(map(-0.5, 3)), Z()});
    expect_path_near(r->shapes[1].path, bar, 1e-12);
    // no close element: the closed subpath becomes an open one ending where it began
    expect_path_near(r->path, P({M(4, 0), L(10, 0), M(20, 0), L(30, 0), L(30, 10), L(20, 0)}), 1e-12);
}

TEST(Arrow, CurvesAreTrimmedByArcLength) {
    // A cubic lying on the x axis with unevenly spaced control points: its arc
    // length is 10, but parameter and length do not run together.
    auto r =
        arrow::apply(P({M(0, 0), C(1, 0, 2, 0, 10, 0)}), stroke_with(Arrowhead::Triangle, Arrowhead::Triangle), false);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->path.size(), 2u);
    EXPECT_EQ(r->path.elements()[0].kind, Op::MoveTo);
    EXPECT_NEAR(r->path.elements()[0].p0.x, 4, 1e-3);
    ASSERT_EQ(r->path.elements()[1].kind, Op::CurveTo);
    EXPECT_NEAR(r->path.elements()[1].p2.x, 6, 1e-3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pt(r->path.elements()[1], k).y, 0, 1e-12);

    // A quadratic arc: the end head follows the tangent 2(p2 - p1) and the part cut
    // off is 4 points long (measured here on a fine polyline).
    BezPath quad = P({M(0, 0), Q(10, 20, 20, 0)});
    r = arrow::apply(quad, stroke_with(Arrowhead::None, Arrowhead::Triangle), false);
    ASSERT_TRUE(r);
    const Point tip = r->shapes.at(0).path.elements()[0].p0;
    EXPECT_NEAR(tip.x, 20, 1e-12);
    EXPECT_NEAR(tip.y, 0, 1e-12);
    // (-4.5, 2) in a frame along (1, -2)/sqrt(5)
    const double s5 = std::sqrt(5.0);
    Point corner = r->shapes[0].path.elements()[1].p0;
    EXPECT_NEAR(corner.x, 20 + (-4.5 * 1 - 2 * -2) / s5, 1e-9);
    EXPECT_NEAR(corner.y, 0 + (-4.5 * -2 + 2 * 1) / s5, 1e-9);

    ASSERT_EQ(r->path.size(), 2u);
    ASSERT_EQ(r->path.elements()[1].kind, Op::QuadTo);
    const Point p0{0, 0}, p1 = r->path.elements()[1].p0, p2 = r->path.elements()[1].p1;
    auto polyline_length = [](Point a, Point b, Point c) {
        double len = 0;
        Point prev = a;
        for (int i = 1; i <= 20000; ++i) {
            double t = i / 20000.0, mt = 1 - t;
            Point q{mt * mt * a.x + 2 * mt * t * b.x + t * t * c.x, mt * mt * a.y + 2 * mt * t * b.y + t * t * c.y};
            len += std::hypot(q.x - prev.x, q.y - prev.y);
            prev = q;
        }
        return len;
    };
    double whole = polyline_length({0, 0}, {10, 20}, {20, 0});
    EXPECT_NEAR(polyline_length(p0, p1, p2), whole - 4, 1e-3);
}

TEST(Arrow, CubicEndDirection) {
    // end tangent 3(p3 - p2) = (0, 3): the head points down
    auto r = arrow::apply(P({M(0, 0), C(5, 0, 10, 5, 10, 10)}), stroke_with(Arrowhead::None, Arrowhead::Bar), false);
    ASSERT_TRUE(r);
    expect_path_near(r->shapes.at(0).path, P({M(13, 9.5), L(13, 10.5), L(7, 10.5), L(7, 9.5), Z()}), 1e-12);
    // a degenerate end tangent falls back to the chord
    r = arrow::apply(P({M(0, 0), C(5, 0, 10, 10, 10, 10)}), stroke_with(Arrowhead::None, Arrowhead::Bar), false);
    ASSERT_TRUE(r);
    const double h = std::sqrt(0.5);
    Point first = r->shapes.at(0).path.elements()[0].p0;  // (-0.5, -3) in a frame along (1, 1)/sqrt(2)
    EXPECT_NEAR(first.x, 10 + h * (-0.5) - h * (-3), 1e-12);
    EXPECT_NEAR(first.y, 10 + h * (-0.5) + h * (-3), 1e-12);
}

}  // namespace

}  // namespace arrow_test
