#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geom/edit_path.h"
#include "geom/freehand.h"
#include "geom/shapes.h"
#include "geom/trace.h"

namespace fit_trace_test {

using namespace brivane::geom;

namespace {

void expect_pt(Point a, Point b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// The recursive definition, as a reference for the iterative one.
std::vector<Point> rdp_recursive(const std::vector<Point>& pts, double eps) {
    if (pts.size() <= 2) return pts;
    const Point a = pts.front(), c = pts.back();
    const Vec2 ac = c - a;
    const double len = ac.hypot();
    double best = 0;
    std::size_t idx = 0;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const double d = len < 1e-12 ? (pts[i] - a).hypot() : std::abs((pts[i] - a).cross(ac)) / len;
        if (d > best) {
            best = d;
            idx = i;
        }
    }
    if (idx == 0 || !(best > eps)) return {a, c};
    auto l = rdp_recursive(std::vector<Point>(pts.begin(), pts.begin() + idx + 1), eps);
    auto r = rdp_recursive(std::vector<Point>(pts.begin() + idx, pts.end()), eps);
    l.pop_back();
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

double signed_area(const trace::Polygon& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return 0.5 * a;
}

std::vector<std::uint8_t> mask_of(std::initializer_list<const char*> rows) {
    std::vector<std::uint8_t> m;
    for (const char* r : rows) {
        for (const char* c = r; *c; ++c) m.push_back(*c == '#' ? 1 : 0);
    }
    return m;
}

}  // namespace

TEST(Freehand, Fit) {
    // Three collinear, evenly spaced points: two corners.
    auto a = freehand::fit({{0, 0}, {5, 0}, {10, 0}}, false, 0.5);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], Anchor::corner({0, 0}));
    EXPECT_EQ(a[1], Anchor::corner({10, 0}));
    // A right angle whose middle point is far from the chord: three anchors, the middle smooth
    // with handles parallel to the chord.
    auto b = freehand::fit({{0, 0}, {10, 0}, {10, 10}}, false, 1.0);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].kind, AnchorKind::Corner);
    EXPECT_EQ(b[1].kind, AnchorKind::Smooth);
    EXPECT_EQ(b[2].kind, AnchorKind::Corner);
    const Vec2 h = b[1].handle_out - b[1].handle_in;
    EXPECT_NEAR(h.cross(Vec2{10, 10}), 0.0, 1e-12);
    // a = b = 10, s = 20, D = (10, 10)/6: in = P − D, out = P + D.
    expect_pt(b[1].handle_in, {10 - 10.0 / 6, -10.0 / 6});
    expect_pt(b[1].handle_out, {10 + 10.0 / 6, 10.0 / 6});
    // A closed run that comes back near its start drops the last point.
    auto c = freehand::fit({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.5}}, true, 1.0);
    ASSERT_EQ(c.size(), 4u);
    for (const auto& an : c) EXPECT_EQ(an.kind, AnchorKind::Smooth);
    // A closed run of two points: two smooth anchors with handles on their points.
    auto d = freehand::fit({{0, 0}, {10, 0}}, true, 1.0);
    ASSERT_EQ(d.size(), 2u);
    for (const auto& an : d) {
        EXPECT_EQ(an.kind, AnchorKind::Smooth);
        EXPECT_EQ(an.handle_in, an.point);
        EXPECT_EQ(an.handle_out, an.point);
    }
    // Repeats count once; identical points give one corner; no points give none.
    EXPECT_EQ(freehand::fit({{1, 1}, {1, 1}, {1, 1 + 1e-7}}, false, 1.0), (std::vector{Anchor::corner({1, 1})}));
    EXPECT_TRUE(freehand::fit({}, false, 1.0).empty());
    // A tolerance of 0 thins with 0.001.
    EXPECT_EQ(freehand::fit({{0, 0}, {5, 0.0005}, {10, 0}}, false, 0.0).size(), 2u);
    EXPECT_EQ(freehand::fit({{0, 0}, {5, 0.002}, {10, 0}}, false, 0.0).size(), 3u);
}

TEST(Freehand, SimplifyLongRunsWithoutRecursion) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<Point> pts;
    for (int i = 0; i < 2000; ++i) pts.push_back({i * 0.5, 20 * std::sin(i * 0.05) + u(rng)});
    for (double eps : {0.0, 0.5, 2.0}) EXPECT_EQ(freehand::simplify(pts, eps), rdp_recursive(pts, eps));
    // A long convex run keeps every point.
    std::vector<Point> arc;
    for (int i = 0; i < 200000; ++i) arc.push_back({double(i), double(i) * i * 1e-3});
    const auto kept = freehand::simplify(arc, 0.0);
    EXPECT_GT(kept.size(), 100000u);
    EXPECT_EQ(kept, trace::rdp(arc, 0.0));
}

TEST(EditPath, EraseOpen) {
    const SubPath line{{Anchor::corner({0, 0}), Anchor::corner({100, 0})}, false};
    auto r = edit_path::erase(line, 0, 0, 0.25, 0.75);
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0].anchors.size(), 2u);
    expect_pt(r[0].anchors[0].point, {0, 0});
    // With retracted handles the line's cubic runs 3t² − 2t³: t = 0.25 lies at 15.625.
    expect_pt(r[0].anchors[1].point, {15.625, 0});
    expect_pt(r[1].anchors[0].point, {84.375, 0});
    expect_pt(r[1].anchors[1].point, {100, 0});
    EXPECT_FALSE(r[0].closed);
    // Reverse order gives the same.
    EXPECT_EQ(edit_path::erase(line, 0, 0, 0.75, 0.25), r);
    // From the very start: the empty head is dropped.
    auto s = edit_path::erase(line, 0, 0, 0.0, 0.5);
    ASSERT_EQ(s.size(), 1u);
    expect_pt(s[0].anchors[0].point, {50, 0});
    // Both positions equal: two contours meeting there.
    auto t = edit_path::erase(line, 0, 0, 0.5, 0.5);
    ASSERT_EQ(t.size(), 2u);
    expect_pt(t[0].anchors.back().point, {50, 0});
    expect_pt(t[1].anchors.front().point, {50, 0});
    // Positions outside the contour leave it as it is.
    EXPECT_EQ(edit_path::erase(line, 3, 0, 0.5, 0.5), (std::vector{line}));
    EXPECT_EQ(edit_path::erase(line, 0, 0, NAN, 0.5), (std::vector{line}));
}

TEST(EditPath, EraseClosed) {
    const SubPath rect = shapes::rectangle({0, 0, 100, 50}).subpaths[0];
    // Two points of the second edge, (100, 0) → (100, 50).
    auto r = edit_path::erase(rect, 1, 1, 0.2, 0.8);
    ASSERT_EQ(r.size(), 1u);
    const auto& as = r[0].anchors;
    EXPECT_FALSE(r[0].closed);
    ASSERT_EQ(as.size(), 6u);
    EXPECT_NEAR(as.front().point.x, 100, 1e-12);
    EXPECT_GT(as.front().point.y, 25);
    expect_pt(as[1].point, {100, 50});
    expect_pt(as[2].point, {0, 50});
    expect_pt(as[3].point, {0, 0});
    expect_pt(as[4].point, {100, 0});
    EXPECT_NEAR(as.back().point.x, 100, 1e-12);
    EXPECT_LT(as.back().point.y, 25);
}

TEST(EditPath, Smooth) {
    // A stretch on one straight segment: the shape outside the stretch is unchanged, and the
    // anchors at the cut points keep the untouched side's curvature (straight here).
    const SubPath line{{Anchor::corner({0, 0}), Anchor::corner({100, 0}), Anchor::corner({100, 100})}, false};
    const SubPath r = edit_path::smooth(line, 0, 0, 0.3, 0.7, 0.2);
    EXPECT_FALSE(r.closed);
    ASSERT_GE(r.anchors.size(), 4u);
    expect_pt(r.anchors.front().point, {0, 0});
    expect_pt(r.anchors.back().point, {100, 100});
    // Every anchor stays on the original polyline (the stretch lies on a straight segment).
    for (const auto& a : r.anchors) {
        EXPECT_TRUE(std::abs(a.point.y) < 1e-9 || std::abs(a.point.x - 100) < 1e-9) << debug_string(a.point);
    }
    // A closed contour stays closed, an open one open; reverse order gives the same.
    const SubPath el = shapes::ellipse({0, 0, 100, 60}).subpaths[0];
    const SubPath e = edit_path::smooth(el, 1, 2, 0.5, 0.5, 1.0);
    EXPECT_TRUE(e.closed);
    EXPECT_EQ(edit_path::smooth(el, 2, 1, 0.5, 0.5, 1.0), e);
    // The smoothed ellipse stays close to the original outline.
    const PathData orig{{el}};
    BezPath eb;
    e.to_bezpath_into(eb);
    for (const auto& seg : eb.segments()) {
        for (double t : {0.0, 0.5}) {
            const auto h = orig.nearest(eval(seg, t));
            ASSERT_TRUE(h);
            EXPECT_LT(h->distance, 3.0);
        }
    }
    // Tolerances below 0.5 fit with 1.0.
    EXPECT_EQ(edit_path::smooth(el, 1, 2, 0.5, 0.5, 0.1), edit_path::smooth(el, 1, 2, 0.5, 0.5, 0.5));
    // Bad positions: unchanged.
    EXPECT_EQ(edit_path::smooth(el, 9, 2, 0.5, 0.5, 1.0), el);
}

TEST(Trace, Cells) {
    struct Case {
        std::vector<std::uint8_t> mask;
        int w, h;
        double eps, min_area;
        std::vector<double> areas;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {mask_of({"#"}), 1, 1, 0.1, 1, {1}, {4}},
        {mask_of({"#"}), 1, 1, 0.1, 4, {}, {}},
        {mask_of({"##", "##"}), 2, 2, 1, 4, {4}, {4}},
        {mask_of({"###", "#.#", "###"}), 3, 3, 0.1, 1, {9, -1}, {4, 4}},
        {mask_of({"###", "#.#", "###"}), 3, 3, 0.1, 2, {9}, {4}},
        {mask_of({"#.", ".#"}), 2, 2, 0, 0, {2}, {8}},
        {mask_of({".#", "#."}), 2, 2, 0, 0, {1, 1}, {4, 4}},
        {mask_of({"##..", "##..", "..##", "..##"}), 4, 4, 0, 0, {8}, {8}},
        {mask_of({"..##", "..##", "##..", "##.."}), 4, 4, 0, 0, {4, 4}, {4, 4}},
        {mask_of({"..", ".."}), 2, 2, 0, 0, {}, {}},
        {mask_of({"#"}), 0, 1, 0, 0, {}, {}},
        {mask_of({"#"}), 1, -1, 0, 0, {}, {}},
        {mask_of({"#"}), 2, 2, 0, 0, {}, {}},  // mask shorter than width × height
    };
    for (const auto& k : cases) {
        const auto polys = trace::trace(k.mask, k.w, k.h, k.eps, k.min_area);
        ASSERT_EQ(polys.size(), k.areas.size());
        for (std::size_t i = 0; i < polys.size(); ++i) {
            EXPECT_DOUBLE_EQ(signed_area(polys[i]), k.areas[i]);
            EXPECT_EQ(polys[i].size(), k.sizes[i]);
        }
    }
    // Exact vertices: one cell, and a 2 × 2 block simplified to its corners.
    EXPECT_EQ(trace::trace(mask_of({"#"}), 1, 1, 0, 0)[0], (trace::Polygon{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(trace::trace(mask_of({"##", "##"}), 2, 2, 1, 4)[0], (trace::Polygon{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    // A larger epsilon never adds points: one cell at epsilon 1 collapses to a diagonal.
    EXPECT_EQ(trace::trace(mask_of({"#"}), 1, 1, 1, 0)[0], (trace::Polygon{{0, 0}, {1, 1}}));
}

TEST(Trace, RdpMatchesRecursion) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 50);
    for (int k = 0; k < 50; ++k) {
        std::vector<Point> pts;
        for (int i = 0; i < 40; ++i) pts.push_back({u(rng), u(rng)});
        if (k % 5 == 0) pts.push_back(pts.front());  // closed run: A equals C
        for (double eps : {0.0, 1.0, 5.0}) EXPECT_EQ(trace::rdp(pts, eps), rdp_recursive(pts, eps));
    }
    EXPECT_TRUE(trace::rdp({}, 1).empty());
    // A big blob traces without trouble.
    const int n = 300;
    std::vector<std::uint8_t> disc(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) disc[y * n + x] = (x - 150) * (x - 150) + (y - 150) * (y - 150) < 100 * 100;
    const auto polys = trace::trace(disc, n, n, 0.5, 4);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_NEAR(signed_area(polys[0]), 3.14159 * 100 * 100, 400);
}

}  // namespace fit_trace_test
