/*
 * Checks the path builders for basic shapes and the splitting of an affine matrix into scale,
 * rotation and shear. The shape tests read back the anchors of a path's first subpath, so they fix
 * the starting anchor and the direction of travel as well as the geometry. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom/decompose.h"
#include "geom/shapes.h"

namespace shapes_test {

using namespace brivane::geom;

TEST(Shapes, LineRectangleEllipse) {
    const PathData l = shapes::line(1, 2, 3, 4);
    ASSERT_EQ(l.subpaths.size(), 1u);
    EXPECT_FALSE(l.subpaths[0].closed);
    EXPECT_EQ(l.subpaths[0].anchors, (std::vector{Anchor::corner({1, 2}), Anchor::corner({3, 4})}));

    // The corners are given in reverse, yet the path must start at the smallest x and y and run
    // along y = 0 first.
    const PathData r = shapes::rectangle({10, 20, 0, 0});
    ASSERT_EQ(r.subpaths.size(), 1u);
    EXPECT_TRUE(r.subpaths[0].closed);
    EXPECT_EQ(r.subpaths[0].anchors, (std::vector{Anchor::corner({0, 0}), Anchor::corner({10, 0}),
                                                  Anchor::corner({10, 20}), Anchor::corner({0, 20})}));

    const PathData e = shapes::ellipse({0, 0, 100, 50});
    const auto& a = e.subpaths[0].anchors;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_TRUE(e.subpaths[0].closed);
    EXPECT_EQ(a[0].point, (Point{0, 25}));
    // A quarter ellipse takes handles of 4/3 · (√2 − 1) ≈ 0.5523 of the radius, here 25 · 0.5523 ≈
    // 13.807. The outgoing handle has the smaller y, so the path leaves the left anchor towards
    // the top one.
    EXPECT_EQ(a[0].handle_in, (Point{0, 25 + 13.80711874576984}));
    EXPECT_EQ(a[0].handle_out, (Point{0, 25 - 13.80711874576984}));
    EXPECT_EQ(a[1].point, (Point{50, 0}));
    EXPECT_EQ(a[2].point, (Point{100, 25}));
    EXPECT_EQ(a[3].point, (Point{50, 50}));
    for (const auto& an : a) EXPECT_EQ(an.kind, AnchorKind::Smooth);
    // Zero-size rectangle: all anchors coincide.
    const PathData z = shapes::ellipse({5, 5, 5, 5});
    for (const auto& an : z.subpaths[0].anchors) EXPECT_EQ(an.point, (Point{5, 5}));
}

TEST(Shapes, PolygonAndStar) {
    struct Case {
        std::uint32_t sides;
        std::size_t anchors;
    };
    // Side counts are clamped to 3 … 1000: 0 gives a triangle and 1001 gives 1000 anchors.
    for (const auto& k : {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{3, 3}, Case{7, 7}, Case{1000, 1000},
                          Case{1001, 1000}, Case{4000000000u, 1000}}) {
        EXPECT_EQ(shapes::polygon(k.sides, 0, 0, 1, 0).subpaths[0].anchors.size(), k.anchors) << k.sides;
    }
    // A star has two anchors per point, and its points are clamped to 2 … 1000, so 0 gives 4
    // anchors.
    for (const auto& k : {Case{0, 4}, Case{1, 4}, Case{2, 4}, Case{5, 10}, Case{4000000000u, 2000}}) {
        EXPECT_EQ(shapes::star(k.sides, 0, 0, 1, 0.5, 0).subpaths[0].anchors.size(), k.anchors) << k.sides;
    }
    const PathData sq = shapes::polygon(4, 0, 0, 1, 0);
    const Point expect[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(sq.subpaths[0].anchors[i].point.x, expect[i].x, 1e-15);
        EXPECT_NEAR(sq.subpaths[0].anchors[i].point.y, expect[i].y, 1e-15);
    }
    EXPECT_TRUE(sq.subpaths[0].closed);
    const PathData st = shapes::star(5, 0, 0, 1, 0.5, 0);
    const auto& sa = st.subpaths[0].anchors;
    EXPECT_NEAR(sa[0].point.x, 0, 1e-15);
    EXPECT_NEAR(sa[0].point.y, -1, 1e-15);
    EXPECT_NEAR(sa[1].point.distance({0, 0}), 0.5, 1e-15);
    // Anchors are 180 / 5 = 36 degrees apart, starting at −90, so the first inner one lies at −54.
    EXPECT_NEAR(std::atan2(sa[1].point.y, sa[1].point.x) * 180 / std::numbers::pi, -54.0, 1e-12);
    // Rotation in degrees, centre offset.
    const PathData rot = shapes::polygon(3, 10, 10, 2, 90);
    // A turn of 90 moves the first vertex from above the centre to its right: 10 + 2 = 12.
    EXPECT_NEAR(rot.subpaths[0].anchors[0].point.x, 12, 1e-12);
    EXPECT_NEAR(rot.subpaths[0].anchors[0].point.y, 10, 1e-12);
}

TEST(Decompose, Cases) {
    const double phi = 30.0;
    const double r = phi * std::numbers::pi / 180;
    struct Case {
        Affine a;
        Decomposed d;
    };
    // A mirror in x comes back as a negative scale_y with a half turn. The singular matrix and the
    // NaN one give all zeros.
    const Case cases[] = {
        {{std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 7, 9}, {1, 1, phi, 0}},
        {{1, 0, 1, 1, 0, 0}, {1, 1, 0, 45}},
        {{-1, 0, 0, 1, 0, 0}, {1, -1, 180, 0}},
        {{0, 0, 5, 5, 0, 0}, {0, 0, 0, 0}},
        {{2, 0, 0, 3, 0, 0}, {2, 3, 0, 0}},
        {{NAN, 0, 0, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& k : cases) {
        const Decomposed d = decompose(k.a);
        EXPECT_NEAR(d.scale_x, k.d.scale_x, 1e-12);
        EXPECT_NEAR(d.scale_y, k.d.scale_y, 1e-12);
        EXPECT_NEAR(d.rotation, k.d.rotation, 1e-12);
        EXPECT_NEAR(d.shear, k.d.shear, 1e-12);
    }
    // Rotation just short of −180 stays; at −180 it becomes 180.
    const double a = -179.9 * std::numbers::pi / 180;
    EXPECT_NEAR(decompose({std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0, 0}).rotation, -179.9, 1e-9);
}

}  // namespace shapes_test
