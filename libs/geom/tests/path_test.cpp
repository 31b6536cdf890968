#include <gtest/gtest.h>

#include <cmath>

#include "geom/path.h"
#include "geom/shapes.h"

namespace path_test {

using namespace brivane::geom;

namespace {

SubPath open_of(std::vector<Anchor> a) { return SubPath{std::move(a), false}; }
SubPath closed_of(std::vector<Anchor> a) { return SubPath{std::move(a), true}; }

std::vector<PathElKind> kinds(const BezPath& p) {
    std::vector<PathElKind> k;
    for (const auto& e : p.elements()) k.push_back(e.kind);
    return k;
}

using K = PathElKind;

}  // namespace

TEST(PathModel, SmoothRule) {
    struct Case {
        Point in, out;
        AnchorKind kind;
    };
    const Case cases[] = {
        {{-10, 0}, {10, 0.000001}, AnchorKind::Smooth}, {{-10, 0}, {10, 1}, AnchorKind::Corner},
        {{-10, 0}, {-5, 0}, AnchorKind::Corner},  // same direction
        {{0, 0}, {10, 0}, AnchorKind::Corner},    // retracted in handle
        {{-1e-10, 0}, {10, 0}, AnchorKind::Corner},     {{-0.5, 0}, {0.5, 0.0000004}, AnchorKind::Smooth},
        {{NAN, 0}, {10, 0}, AnchorKind::Corner},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Anchor::with_handles({0, 0}, k.in, k.out).kind, k.kind) << debug_string(k.in) << debug_string(k.out);
    }
    const Anchor c = Anchor::corner({3, 4});
    EXPECT_EQ(c.handle_in, c.point);
    EXPECT_EQ(c.handle_out, c.point);
    EXPECT_EQ(c.kind, AnchorKind::Corner);
}

TEST(PathModel, ToBezpath) {
    struct Case {
        SubPath sp;
        std::vector<PathElKind> els;
    };
    const Anchor a0 = Anchor::corner({0, 0});
    const Anchor a1 = Anchor::corner({10, 0});
    Anchor near_retracted = Anchor::corner({10, 0});
    near_retracted.handle_in = {10 + 1e-10, 0};
    Anchor barely = Anchor::corner({10, 0});
    barely.handle_in = {10 + 1e-8, 0};
    const Case cases[] = {
        {open_of({}), {}},
        {closed_of({a0}), {K::MoveTo, K::ClosePath}},
        {open_of({a0}), {K::MoveTo}},
        {open_of({a0, a1}), {K::MoveTo, K::LineTo}},
        {closed_of({a0, a1}), {K::MoveTo, K::LineTo, K::LineTo, K::ClosePath}},
        {open_of({a0, near_retracted}), {K::MoveTo, K::LineTo}},
        {open_of({a0, barely}), {K::MoveTo, K::CurveTo}},
    };
    for (const auto& k : cases) {
        BezPath p;
        k.sp.to_bezpath_into(p);
        EXPECT_EQ(kinds(p), k.els);
    }
    EXPECT_TRUE(PathData{}.to_bezpath().is_empty());
}

TEST(PathModel, FromBezpath) {
    // A closed polygon whose last point repeats the first drops the repeat; 1e-6 away it stays.
    for (const auto& [last, n] : {std::pair{Point{0, 1e-8}, 3u}, std::pair{Point{0, 1e-6}, 4u}}) {
        BezPath p;
        p.move_to({0, 0});
        p.line_to({10, 0});
        p.line_to({10, 10});
        p.line_to(last);
        p.close_path();
        const PathData d = PathData::from_bezpath(p);
        ASSERT_EQ(d.subpaths.size(), 1u);
        EXPECT_TRUE(d.subpaths[0].closed);
        EXPECT_EQ(d.subpaths[0].anchors.size(), n);
    }
    // A quadratic is raised to a cubic.
    BezPath q;
    q.move_to({0, 0});
    q.quad_to({3, 3}, {6, 0});
    const PathData dq = PathData::from_bezpath(q);
    ASSERT_EQ(dq.subpaths[0].anchors.size(), 2u);
    EXPECT_NEAR(dq.subpaths[0].anchors[0].handle_out.x, 2.0, 1e-12);
    EXPECT_NEAR(dq.subpaths[0].anchors[0].handle_out.y, 2.0, 1e-12);
    EXPECT_NEAR(dq.subpaths[0].anchors[1].handle_in.x, 4.0, 1e-12);
    EXPECT_NEAR(dq.subpaths[0].anchors[1].handle_in.y, 2.0, 1e-12);
    // Two open contours of cubics get kinds from the smooth rule; the closing anchor of a closed
    // curve hands its in handle to the first anchor.
    BezPath c;
    c.move_to({0, 0});
    c.curve_to({0, 10}, {10, 10}, {10, 0});
    c.curve_to({10, -10}, {20, -10}, {20, 0});
    c.move_to({0, 50});
    c.curve_to({0, 60}, {10, 60}, {10, 50});
    const PathData dc = PathData::from_bezpath(c);
    ASSERT_EQ(dc.subpaths.size(), 2u);
    EXPECT_EQ(dc.subpaths[0].anchors[1].kind, AnchorKind::Smooth);
    EXPECT_EQ(dc.subpaths[0].anchors[0].kind, AnchorKind::Corner);
    EXPECT_FALSE(dc.subpaths[1].closed);
    const PathData circ = PathData::from_bezpath(shapes::ellipse({0, 0, 20, 20}).to_bezpath());
    EXPECT_EQ(circ, shapes::ellipse({0, 0, 20, 20}));
    // Lines without a move start from the origin; a close with nothing open does nothing.
    BezPath bare;
    bare.close_path();
    bare.line_to({5, 5});
    const PathData db = PathData::from_bezpath(bare);
    ASSERT_EQ(db.subpaths.size(), 1u);
    EXPECT_EQ(db.subpaths[0].anchors[0].point, (Point{0, 0}));
}

TEST(PathModel, TransformAndBounds) {
    PathData p = shapes::rectangle({0, 0, 10, 20});
    const PathData moved = p.transformed(Affine::translate({5, 5}));
    EXPECT_EQ(p, shapes::rectangle({0, 0, 10, 20}));
    EXPECT_EQ(moved.bounds(), (Rect{5, 5, 15, 25}));
    p.transform(Affine::scale(2));
    EXPECT_EQ(p.bounds(), (Rect{0, 0, 20, 40}));

    EXPECT_FALSE(PathData{}.bounds());
    EXPECT_FALSE((PathData{{open_of({})}}).bounds());
    EXPECT_EQ((PathData{{open_of({Anchor::corner({3, 4})})}}).bounds(), (Rect{3, 4, 3, 4}));
    const PathData lone_beside{
        {open_of({Anchor::corner({50, 50})}), open_of({Anchor::corner({0, 0}), Anchor::corner({10, 0})})}};
    EXPECT_EQ(lone_beside.bounds(), (Rect{0, 0, 10, 0}));
    // Several lone points only: the box around them.
    const PathData lone{{open_of({Anchor::corner({5, 6})}), open_of({Anchor::corner({-1, 2})})}};
    EXPECT_EQ(lone.bounds(), (Rect{-1, 2, 5, 6}));
    // Curves count by their extrema, not by their control points.
    const auto e = shapes::ellipse({0, 0, 100, 50}).bounds();
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->x0, 0, 1e-9);
    EXPECT_NEAR(e->y0, 0, 1e-9);
    EXPECT_NEAR(e->x1, 100, 1e-9);
    EXPECT_NEAR(e->y1, 50, 1e-9);
}

TEST(PathModel, Nearest) {
    EXPECT_FALSE(PathData{}.nearest({0, 0}));
    EXPECT_FALSE((PathData{{open_of({Anchor::corner({1, 1})})}}).nearest({0, 0}));
    const PathData sq = shapes::rectangle({0, 0, 10, 10});
    struct Case {
        Point q;
        std::size_t seg;
        double t;
        double dist;
    };
    const Case cases[] = {
        {{5, -3}, 0, 0.5, 3.0},
        {{13, 5}, 1, 0.5, 3.0},
        {{5, 12}, 2, 0.5, 2.0},
        // A line is searched as its cubic with retracted handles: 3t² − 2t³ = 0.75.
        {{-1, 2.5}, 3, 0.6736481776669303, 1.0},
        {{5, 5}, 0, 0.5, 5.0},  // all four edges tie: the first wins
    };
    for (const auto& k : cases) {
        const auto h = sq.nearest(k.q);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->subpath, 0u);
        EXPECT_EQ(h->segment, k.seg) << debug_string(k.q);
        EXPECT_NEAR(h->t, k.t, 1e-6);
        EXPECT_NEAR(h->distance, k.dist, 1e-9);
    }
    // On an ellipse: the hit lies on the curve and near the query point.
    const PathData el = shapes::ellipse({0, 0, 100, 50});
    const auto h = el.nearest({50, -10});
    ASSERT_TRUE(h);
    EXPECT_NEAR(h->point.x, 50, 1e-6);
    EXPECT_NEAR(h->point.y, 0, 1e-6);
    EXPECT_NEAR(h->distance, 10, 1e-6);
}

TEST(PathModel, InsertAnchor) {
    // Straight segment: a corner at the split point, neighbours untouched.
    SubPath line = open_of({Anchor::corner({0, 0}), Anchor::corner({10, 0})});
    const SubPath before = line;
    EXPECT_EQ(line.insert_anchor(0, 0.5), 1u);
    ASSERT_EQ(line.anchors.size(), 3u);
    EXPECT_EQ(line.anchors[1], Anchor::corner({5, 0}));
    EXPECT_EQ(line.anchors[0], before.anchors[0]);
    EXPECT_EQ(line.anchors[2], before.anchors[1]);

    // Curved segment: a smooth anchor, the neighbours' handles shortened, shape unchanged.
    PathData el = shapes::ellipse({0, 0, 100, 50});
    const CubicBez seg = el.subpaths[0].segment_cubic(1);
    const auto idx = el.subpaths[0].insert_anchor(1, 0.3);
    ASSERT_EQ(idx, 2u);
    const SubPath& sp = el.subpaths[0];
    ASSERT_EQ(sp.anchors.size(), 5u);
    EXPECT_EQ(sp.anchors[2].kind, AnchorKind::Smooth);
    EXPECT_LT(sp.anchors[1].handle_out.distance(sp.anchors[1].point), seg.p1.distance(seg.p0));
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        const Point a = sp.segment_cubic(1).eval(t);
        const Point b = seg.eval(0.3 * t);
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
        const Point c = sp.segment_cubic(2).eval(t);
        const Point d = seg.eval(0.3 + 0.7 * t);
        EXPECT_NEAR(c.x, d.x, 1e-9);
        EXPECT_NEAR(c.y, d.y, 1e-9);
    }
    // The closing segment of a closed subpath: the new anchor goes at the end.
    SubPath sq = shapes::rectangle({0, 0, 10, 10}).subpaths[0];
    EXPECT_EQ(sq.insert_anchor(3, 0.5), 4u);
    EXPECT_EQ(sq.anchors.back().point, (Point{0, 5}));

    // Bad arguments return nothing and change nothing.
    SubPath empty;
    EXPECT_FALSE(empty.insert_anchor(0, 0.5));
    SubPath l2 = before;
    EXPECT_FALSE(l2.insert_anchor(2, 0.5));
    EXPECT_FALSE(l2.insert_anchor(static_cast<std::size_t>(-1), 0.5));
    EXPECT_FALSE(l2.insert_anchor(0, NAN));
    EXPECT_EQ(l2, before);
}

}  // namespace path_test
