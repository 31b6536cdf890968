/*
 * Checks sampling a path by distance and measuring a point's distance to an outline, using shapes
 * whose answers can be worked out by hand. Table-driven cases cover straight lines, and circles
 * built from cubics cover curves with looser tolerances. For curves, a sampled point is fed back
 * through the stored segments to recover the distance that was asked for. Empty, single-point and
 * non-finite paths are tested alongside the ordinary ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "geom/hit.h"
#include "geom/path.h"
#include "geom/shapes.h"
#include "geom/warp.h"

namespace warp_hit_test {

using namespace brivane::geom;

namespace {

// Builds one subpath, and a single point yields a move with no segment, which the tests use as a
// path that has nothing to sample.
BezPath polyline(std::initializer_list<Point> pts, bool close = false) {
    BezPath p;
    bool first = true;
    for (Point q : pts) {
        if (first) p.move_to(q);
        else p.line_to(q);
        first = false;
    }
    if (close) p.close_path();
    return p;
}

}  // namespace

TEST(Warp, AlongLines) {
    const double pi = std::numbers::pi;
    struct Case {
        BezPath path;
        bool flip;
        double d;
        Point p;
        double angle;
    };
    const BezPath line = polyline({{0, 0}, {100, 0}});
    const BezPath elbow = polyline({{0, 0}, {10, 0}, {10, 10}});
    BezPath two = polyline({{0, 0}, {10, 0}});
    two.move_to({0, 20});
    two.line_to({10, 20});
    // With flip, distance counts from the far end: 25 on a line of 100 lands at x = 75.
    // Out-of-range distances stop at the ends. On the elbow, 10 falls exactly on the corner and
    // still takes the first edge's angle. In `two`, 15 leaves 5 for the second subpath, so the
    // jump between subpaths adds no length.
    const Case cases[] = {
        {line, false, 25, {25, 0}, 0},   {line, true, 25, {75, 0}, pi},
        {line, false, 150, {100, 0}, 0}, {line, false, -5, {0, 0}, 0},
        {line, true, 150, {0, 0}, pi},   {line, true, -5, {100, 0}, pi},
        {elbow, false, 10, {10, 0}, 0},  {elbow, false, 10.5, {10, 0.5}, pi / 2},
        {two, false, 15, {5, 20}, 0},    {polyline({{0, 0}, {0, 0}}), false, 0, {0, 0}, 0},
    };
    for (const auto& k : cases) {
        const PathWarp w(k.path, k.flip);
        const auto s = w.at(k.d);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->point.x, k.p.x, 1e-9);
        EXPECT_NEAR(s->point.y, k.p.y, 1e-9);
        EXPECT_NEAR(s->angle, k.angle, 1e-12);
    }
    EXPECT_FALSE(PathWarp(BezPath{}, false).at(0));
    EXPECT_FALSE(PathWarp(polyline({{1, 1}}), false).at(0));
    EXPECT_EQ(PathWarp(BezPath{}, false).length(), 0.0);
}

TEST(Warp, AlongCurves) {
    // Quarter-circle arcs: the length is close to the circle's, and positions at distance s lie at
    // the right arc-length from the start (checked through the angle on the circle).
    const PathData circle = shapes::ellipse({-50, -50, 50, 50});
    const PathWarp w(circle.to_bezpath(), false);
    EXPECT_NEAR(w.length(), 2 * std::numbers::pi * 50, 0.1);
    const PathWarp fine(circle.to_bezpath(), false);
    for (double frac : {0.1, 0.3, 0.55, 0.8}) {
        const double s = frac * w.length();
        const auto at = w.at(s);
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->point.distance({0, 0}), 50, 0.02);
        // Arc length along the segment up to the point equals s within 1e-3 overall.
        double acc = 0;
        double seg_len = 0;
        // Skips whole segments until the one holding s, then adds the length from its start to the
        // sampled point. `std::get` needs that segment to be a cubic, as the circle's are.
        for (const auto& [seg, len] : w.segments()) {
            if (acc + len >= s) {
                const auto n = nearest(seg, at->point, 1e-9);
                seg_len = std::get<CubicBez>(seg).subsegment(0, n.t).arclen(1e-9);
                break;
            }
            acc += len;
        }
        EXPECT_NEAR(acc + seg_len, s, 2e-3);
    }
    // The sum of the segment lengths is the length.
    double sum = 0;
    for (const auto& [seg, len] : w.segments()) sum += len;
    EXPECT_DOUBLE_EQ(sum, w.length());
    // Non-finite coordinates never fail.
    BezPath bad;
    // Results are discarded here: the check is only that construction and sampling finish with a
    // NaN coordinate and a NaN distance.
    bad.move_to({0, 0});
    bad.curve_to({NAN, 1}, {2, 2}, {3, 3});
    const PathWarp wb(bad, false);
    (void)wb.at(1.0);
    (void)PathWarp(bad, true).at(NAN);
}

TEST(Hit, DistanceToOutline) {
    const BezPath sq = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    struct Case {
        BezPath path;
        Point q;
        double d;
    };
    // Points inside measure to the edge, so the square's centre gives 5, not 0. {-3, -4} is
    // nearest a corner (3-4-5). Closing the triangle adds the diagonal, which cuts the distance
    // from 10 to √50.
    const Case cases[] = {
        {sq, {5, 5}, 5},
        {sq, {20, 5}, 10},
        {sq, {5, 0}, 0},
        {sq, {-3, -4}, 5},
        {polyline({{0, 0}, {10, 0}, {10, 10}}, true), {0, 10}, std::sqrt(50.0)},
        {polyline({{0, 0}, {10, 0}, {10, 10}}, false), {0, 10}, 10},
        {polyline({{3, 3}, {3, 3}}), {0, -1}, 5},
    };
    for (const auto& k : cases) {
        EXPECT_NEAR(hit::distance_to_outline(k.path, k.q), k.d, 1e-6) << debug_string(k.q);
    }
    // The cubic circle is within 0.03% of the true circle.
    const BezPath circle = shapes::ellipse({-50, -50, 50, 50}).to_bezpath();
    // 0.03% of radius 50 is 0.015, hence the tolerance of 0.02.
    EXPECT_NEAR(hit::distance_to_outline(circle, {0, 0}), 50, 0.02);
    EXPECT_NEAR(hit::distance_to_outline(circle, {100, 0}), 50, 1e-9);
    EXPECT_EQ(hit::distance_to_outline(BezPath{}, {0, 0}), std::numeric_limits<double>::infinity());
    EXPECT_EQ(hit::distance_to_outline(polyline({{1, 1}}), {0, 0}), std::numeric_limits<double>::infinity());
}

}  // namespace warp_hit_test
