/*
 * Checks how corner effects change the contours of a shape when it is turned into drawing
 * commands. Each test builds a path from the shape helpers or from bare anchors, applies options
 * for four corners, and compares the kinds of the resulting elements, their positions or both. The
 * kinds show which anchors got an effect and how many points it took; the positions show where it
 * starts, bends and ends. Contours that cannot take an effect must equal their plain conversion
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geom/corners.h"
#include "geom/shapes.h"

namespace corners_test {

using namespace brivane::geom;
using namespace brivane::geom::corners;

namespace {

// Gives the four corners the same shape and size, so a test can tell a rule about the contour from
// a rule about a single corner.
CornerOptions all(CornerShape s, double size) {
    CornerOptions o;
    for (auto& c : o.corners) c = {s, size};
    return o;
}

std::vector<PathElKind> kinds(const BezPath& p) {
    std::vector<PathElKind> k;
    for (const auto& e : p.elements()) k.push_back(e.kind);
    return k;
}

using K = PathElKind;

void expect_pt(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
}

}  // namespace

TEST(Corners, IsNone) {
    struct Case {
        CornerOptions o;
        bool none;
    };
    CornerOptions one;
    // One corner with both a shape and a positive size is enough to make the options count. A
    // shape with size 0 or below, or a size without a shape, is not.
    one.corners[2] = {CornerShape::bevel, 1};
    const Case cases[] = {
        {CornerOptions{}, true},
        {all(CornerShape::rounded, 0), true},
        {all(CornerShape::rounded, -5), true},
        {all(CornerShape::none, 10), true},
        {one, false},
    };
    for (const auto& k : cases) EXPECT_EQ(k.o.is_none(), k.none);
    for (CornerShape s : {CornerShape::none, CornerShape::rounded, CornerShape::inverseRounded, CornerShape::inset,
                          CornerShape::bevel, CornerShape::fancy}) {
        // Round trip through the name, so the two conversions cannot drift apart for any shape
        // listed here.
        EXPECT_EQ(corner_shape_from_name(corner_shape_name(s)), s);
    }
    EXPECT_EQ(corner_shape_name(CornerShape::inverseRounded), "inverseRounded");
    // Names are matched with their exact case; an unknown name yields an empty result and not a
    // default shape.
    EXPECT_FALSE(corner_shape_from_name("Rounded"));
}

TEST(Corners, PlainConversion) {
    const PathData rect = shapes::rectangle({0, 0, 100, 40});
    EXPECT_EQ(apply(rect, CornerOptions{}), rect.to_bezpath());
    const PathData el = shapes::ellipse({0, 0, 100, 40});
    // The anchors of an ellipse have handles, and effects apply only to corners between straight
    // edges.
    EXPECT_EQ(apply(el, all(CornerShape::rounded, 10)), el.to_bezpath());
    const PathData line = shapes::line(0, 0, 10, 10);
    EXPECT_EQ(apply(line, all(CornerShape::rounded, 10)), line.to_bezpath());
    PathData open_rect = rect;
    open_rect.subpaths[0].closed = false;
    // Opening the rectangle is the only change here, which shows that the closed flag alone
    // decides whether its corners are treated.
    EXPECT_EQ(apply(open_rect, all(CornerShape::rounded, 10)), open_rect.to_bezpath());
    // Closed, but with two anchors only: both edges run along the same line, so there is no corner
    // to shape.
    PathData two{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({10, 0})}, true}}};
    EXPECT_EQ(apply(two, all(CornerShape::rounded, 10)), two.to_bezpath());
}

TEST(Corners, OneRoundedCorner) {
    const PathData rect = shapes::rectangle({0, 0, 100, 40});
    CornerOptions o;
    o.corners[0] = {CornerShape::rounded, 10};
    const BezPath out = apply(rect, o);
    // The effect on anchor 0 opens the contour: the move goes to the start of the curve and not to
    // the corner (0, 0), which no longer appears. The other three anchors remain single points.
    EXPECT_EQ(kinds(out), (std::vector{K::MoveTo, K::CurveTo, K::LineTo, K::LineTo, K::LineTo, K::ClosePath}));
    const auto& e = out.elements();
    expect_pt(e[0].p0, {0, 10});  // S: from the previous anchor (0, 40) towards the corner
    // The control lies 1 - 0.5522847498307936 = 0.44771525016920644 of the radius from the corner,
    // here about 4.48, which is the usual quarter-circle approximation.
    expect_pt(e[1].p0, {0, 10 * 0.44771525016920644});
    expect_pt(e[1].p1, {10 * 0.44771525016920644, 0});
    expect_pt(e[1].p2, {10, 0});
    expect_pt(e[2].p0, {100, 0});
    expect_pt(e[3].p0, {100, 40});
    expect_pt(e[4].p0, {0, 40});
}

TEST(Corners, ShapesAndClamping) {
    // 100 × 40 with size 50: r = 20 everywhere (half the short edge).
    const PathData rect = shapes::rectangle({0, 0, 100, 40});
    const BezPath bev = apply(rect, all(CornerShape::bevel, 50));
    // Four bevels of two points each make one move and seven lines. With r = 20 the short edges
    // are used up, so neighbouring bevels meet at (100, 20), and the repeated point stays in the
    // output.
    EXPECT_EQ(kinds(bev), (std::vector{K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo,
                                       K::LineTo, K::ClosePath}));
    expect_pt(bev.elements()[0].p0, {0, 20});
    expect_pt(bev.elements()[1].p0, {20, 0});
    expect_pt(bev.elements()[2].p0, {80, 0});
    expect_pt(bev.elements()[3].p0, {100, 20});

    struct Case {
        CornerShape shape;
        std::vector<PathElKind> corner_els;
    };
    const Case cases[] = {
        {CornerShape::rounded, {K::CurveTo}},
        {CornerShape::inverseRounded, {K::CurveTo}},
        {CornerShape::inset, {K::LineTo, K::LineTo}},
        {CornerShape::bevel, {K::LineTo}},
        {CornerShape::fancy, {K::LineTo, K::CurveTo, K::CurveTo, K::LineTo}},
    };
    for (const auto& k : cases) {
        CornerOptions o;
        o.corners[1] = {k.shape, 9};
        const BezPath out = apply(rect, o);
        // Only corner 1 has an effect, so the shape's own elements sit between a fixed beginning
        // and a fixed end, whatever their number.
        std::vector<PathElKind> expect{K::MoveTo, K::LineTo};  // anchor 0 plain, then S of anchor 1
        expect.insert(expect.end(), k.corner_els.begin(), k.corner_els.end());
        expect.insert(expect.end(), {K::LineTo, K::LineTo, K::ClosePath});
        EXPECT_EQ(kinds(out), expect) << corner_shape_name(k.shape);
        // Every corner effect starts 9 before the corner (100, 0) and ends 9 below it.
        expect_pt(out.elements()[1].p0, {91, 0});
        // Elements 0 and 1 are the move and the line to the start of the effect, so an effect of n
        // elements ends at index 1 + n. For the fancy shape with four that is element 5.
        const auto last = *out.elements()[1 + k.corner_els.size()].end_point();
        expect_pt(last, {100, 9});
    }
    // Inverse rounded bulges inwards: its controls are (1, κ) and (κ, 1).
    CornerOptions inv;
    inv.corners[1] = {CornerShape::inverseRounded, 9};
    const BezPath inv_out = apply(rect, inv);
    const auto& c = inv_out.elements()[2];
    // In numbers, the controls are about (91, 4.97) and (95.03, 9), on the far side of the chord
    // from the corner (100, 0).
    expect_pt(c.p0, {91, 9 * 0.5522847498307936});
    expect_pt(c.p1, {100 - 9 * 0.5522847498307936, 9});
    // Fancy: t = r / 3.
    CornerOptions fancy;
    fancy.corners[1] = {CornerShape::fancy, 9};
    const auto fe = apply(rect, fancy).elements();
    // With r = 9 the step is 3. The outline goes from (91, 0) to (94, 3), curves to (94, 6) and
    // then to (97, 6), and a last line ends at (100, 9).
    expect_pt(fe[2].p0, {94, 3});
    expect_pt(fe[3].p2, {94, 6});
    expect_pt(fe[4].p2, {97, 6});
}

TEST(Corners, CyclicAndCoincident) {
    // A pentagon-like contour: anchor 4 takes corner 0.
    PathData p{{SubPath{{Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({20, 10}),
                         Anchor::corner({10, 20}), Anchor::corner({0, 20})},
                        true}}};
    CornerOptions o;
    // Corner options repeat after four anchors, so index 4 wraps round to 0 and the single setting
    // affects two anchors.
    o.corners[0] = {CornerShape::bevel, 2};
    const BezPath out = apply(p, o);
    // Anchors 0 and 4 bevelled (two points each), others plain: 2 + 1 + 1 + 1 + 2 = 7 points.
    EXPECT_EQ(out.size(), 8u);
    EXPECT_EQ(out.elements().back().kind, K::ClosePath);

    // Two consecutive anchors at one point: the anchor whose neighbour coincides emits nothing.
    PathData dup{{SubPath{
        {Anchor::corner({0, 0}), Anchor::corner({10, 0}), Anchor::corner({10, 0}), Anchor::corner({10, 10})}, true}}};
    // Anchors 1 and 2 share the point (10, 0), so each has a neighbour at distance 0 and both drop
    // out. Anchors 0 and 3 still give two points each: one move and three lines.
    const BezPath d = apply(dup, all(CornerShape::bevel, 1));
    EXPECT_EQ(kinds(d), (std::vector{K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::ClosePath}));

    // Mixed contour: only handle-free anchors whose previous anchor has no out handle.
    PathData mixed = shapes::rectangle({0, 0, 10, 10});
    // One outgoing handle affects two anchors: its owner and the one after it, whose incoming edge
    // is no longer plain. The edge between them is still expected as a line, with no curve in the
    // output.
    mixed.subpaths[0].anchors[1].handle_out = {12, 2};
    const BezPath m = apply(mixed, all(CornerShape::bevel, 1));
    // Anchor 0 bevelled (2), anchor 1 plain (has a handle), anchor 2 plain (previous has out
    // handle), anchor 3 bevelled (2).
    EXPECT_EQ(kinds(m), (std::vector{K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::ClosePath}));
}

}  // namespace corners_test
