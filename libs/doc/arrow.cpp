/*
 * Cuts back the ends of an open path and builds the heads that go there. apply splits the path
 * into segments, handles the start and then the end, and joins the segments again; for each head
 * it takes tip and direction from the end segment before cutting it. Outline, trim length and the
 * choice between stroke and fill come from three separate functions of the head kind, which have
 * to agree with each other. All head sizes are multiples of the stroke weight.
 */
#include "doc/arrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

namespace brivane::doc::arrow {

using geom::BezPath;
using geom::Point;
using geom::Vec2;

namespace {

constexpr double ARC_ACCURACY = 1e-3;
// An absolute distance, not a share of the radius, so larger circles need more arcs.
constexpr double CIRCLE_TOLERANCE = 0.01;

// Builds a head outline in units of the weight.
struct Builder {
    BezPath path;
    double w;
    Point at(double x, double y) const { return {x * w, y * w}; }
    void move(double x, double y) { path.move_to(at(x, y)); }
    void line(double x, double y) { path.line_to(at(x, y)); }
    void quad(double cx, double cy, double x, double y) { path.quad_to(at(cx, cy), at(x, y)); }
    void close() { path.close_path(); }
};

// The largest distance from the centre minus r on one arc of n, sampled.
double arc_deviation(double r, int n) {
    const double phi = 2.0 * std::numbers::pi / n;
    // The usual handle length for a cubic arc spanning phi, as a factor of the radius; about
    // 0.5523 for a quarter circle.
    const double k = 4.0 / 3.0 * std::tan(phi / 4.0);
    geom::CubicBez arc{{r, 0.0},
                       {r, k * r},
                       {r * (std::cos(phi) + k * std::sin(phi)), r * (std::sin(phi) - k * std::cos(phi))},
                       {r * std::cos(phi), r * std::sin(phi)}};
    double worst = 0.0;
    // Both ends lie on the circle by construction, so only inner points are sampled. With four
    // arcs the deviation is about 0.00027 r, which is within the tolerance up to a radius of about
    // 36.
    for (int i = 1; i < 32; ++i) worst = std::max(worst, std::abs(arc.eval(i / 32.0).to_vec2().hypot() - r));
    return worst;
}

// A closed circle of cubic arcs starting at (r, 0) and running through increasing angles; as
// many arcs (four, or a multiple of four) as keep it within the tolerance.
BezPath circle(double r) {
    // Doubling keeps the count a multiple of four, and the cap bounds the work for huge radii.
    int n = 4;
    while (n < 4096 && arc_deviation(r, n) > CIRCLE_TOLERANCE) n *= 2;
    const double phi = 2.0 * std::numbers::pi / n;
    const double k = 4.0 / 3.0 * std::tan(phi / 4.0);
    auto on = [r](double a) { return Point{r * std::cos(a), r * std::sin(a)}; };
    auto tangent = [r, k](double a) { return Vec2{-r * std::sin(a), r * std::cos(a)} * k; };
    BezPath path;
    path.move_to({r, 0.0});
    for (int i = 0; i < n; ++i) {
        const double a0 = i * phi, a1 = (i + 1) * phi;
        // The last arc ends on the exact starting point, because the sine of a full turn is not
        // exactly zero in floating point.
        const Point end = i + 1 == n ? Point{r, 0.0} : on(a1);
        path.curve_to(on(a0) + tangent(a0), on(a1) - tangent(a1), end);
    }
    path.close_path();
    return path;
}

// Maps the head's frame onto the path: origin at `origin`, x axis along the unit vector u.
geom::Affine frame(Point origin, Vec2 u) {
    // A pure rotation and shift without scaling, so the outline must already be multiplied by the
    // weight.
    const double theta = std::atan2(u.y, u.x);
    const double c = std::cos(theta), s = std::sin(theta);
    return {c, s, -s, c, origin.x, origin.y};
}

// Adds only the points after the segment's start; the path's current point must already be there.
void append_segment(BezPath& path, const geom::PathSeg& seg) {
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, geom::Line>) path.line_to(s.p1);
            else if constexpr (std::is_same_v<S, geom::QuadBez>) path.quad_to(s.p1, s.p2);
            else path.curve_to(s.p1, s.p2, s.p3);
        },
        seg);
}

}  // namespace

BezPath head_outline(Arrowhead kind, double w) {
    Builder b{{}, w};
    switch (kind) {
        case Arrowhead::None: break;
        // The open heads have their vertex half a weight behind the tip, because they are stroked
        // and the stroke reaches beyond the outline.
        case Arrowhead::SimpleWide: b.move(-3, 3.6), b.line(-0.5, 0), b.line(-3, -3.6); break;
        case Arrowhead::Simple: b.move(-4, 2.5), b.line(-0.5, 0), b.line(-4, -2.5); break;
        case Arrowhead::Triangle: b.move(0, 0), b.line(-4.5, 2), b.line(-4.5, -2), b.close(); break;
        case Arrowhead::TriangleWide: b.move(0, 0), b.line(-4.5, 3.2), b.line(-4.5, -3.2), b.close(); break;
        case Arrowhead::Barbed: b.move(0, 0), b.line(-5, 2.6), b.line(-3.4, 0), b.line(-5, -2.6), b.close(); break;
        case Arrowhead::Curved:
            b.move(0, 0);
            b.quad(-2.2, 0.6, -5, 2.8);
            b.quad(-3.8, 1, -3.6, 0);
            b.quad(-3.8, -1, -5, -2.8);
            b.quad(-2.2, -0.6, 0, 0);
            b.close();
            break;
        case Arrowhead::Circle:
        // Centred on the path's end, so the head extends 2.2 weights to both sides of it.
        case Arrowhead::CircleSolid: return circle(2.2 * w);
        case Arrowhead::Square:
        case Arrowhead::SquareSolid: b.move(-2, -2), b.line(2, -2), b.line(2, 2), b.line(-2, 2), b.close(); break;
        case Arrowhead::Bar: b.move(-0.5, -3), b.line(0.5, -3), b.line(0.5, 3), b.line(-0.5, 3), b.close(); break;
    }
    // A member is not moved implicitly on return. None arrives here with an empty path.
    return std::move(b.path);
}

// Hollow and notched heads trim to where the line meets their outline: the circle's radius, the
// notch of Barbed at 3.4. Triangles trim less than their length so that the line overlaps the
// head: at weight 2 the back edge is at -9 and the line stops at -8. Solid shapes cover the line's
// end and need no trim.
double trim_length(Arrowhead kind, double w) {
    switch (kind) {
        case Arrowhead::SimpleWide:
        case Arrowhead::Simple: return 0.5 * w;
        case Arrowhead::Triangle:
        case Arrowhead::TriangleWide: return 4.0 * w;
        case Arrowhead::Barbed: return 3.4 * w;
        case Arrowhead::Curved: return 3.6 * w;
        case Arrowhead::Circle: return 2.2 * w;
        case Arrowhead::Square: return 2.0 * w;
        case Arrowhead::None:
        case Arrowhead::CircleSolid:
        case Arrowhead::SquareSolid:
        case Arrowhead::Bar: return 0.0;
    }
    return 0.0;
}

bool head_is_stroked(Arrowhead kind) {
    return kind == Arrowhead::SimpleWide || kind == Arrowhead::Simple || kind == Arrowhead::Circle ||
           kind == Arrowhead::Square;
}

std::optional<Applied> apply(const BezPath& path, const Stroke& stroke, bool closed) {
    if (closed || (stroke.start == Arrowhead::None && stroke.end == Arrowhead::None)) return std::nullopt;
    std::vector<geom::PathSeg> segs = path.segments();
    if (segs.empty()) return std::nullopt;
    // Heads are never sized below a half-point stroke (a NaN weight counts as thin too).
    const double w = stroke.weight > 0.5 ? stroke.weight : 0.5;

    Applied out;
    auto handle = [&](Arrowhead kind, bool at_start) {
        if (kind == Arrowhead::None) return;
        geom::PathSeg& seg = at_start ? segs.front() : segs.back();
        const double t = at_start ? 0.0 : 1.0;

        Vec2 d = geom::deriv(seg, t);
        // The derivative vanishes when a control point coincides with the end; the chord then
        // gives the direction.
        if (d.hypot() < 1e-9) d = geom::seg_end(seg) - geom::seg_start(seg);
        // At the start the derivative points into the path, while the head must point out of it.
        if (at_start) d = -d;
        const double len = d.hypot();
        // A segment whose chord is zero as well gets a head along +x instead of a division by
        // zero.
        const Vec2 u = len < 1e-12 ? Vec2{1.0, 0.0} : d / len;
        const Point origin = at_start ? geom::seg_start(seg) : geom::seg_end(seg);

        std::optional<double> width;
        if (head_is_stroked(kind)) width = 0.9 * w;
        out.shapes.push_back(ArrowShape{frame(origin, u) * head_outline(kind, w), width});

        const double m = trim_length(kind, w);
        const double total = geom::arclen(seg, ARC_ACCURACY);
        if (m > 0.0 && total >= 1e-9) {
            // Only the end segment is cut, and at least a tenth of it stays, so the path keeps a
            // piece to stroke at that end.
            const double cut = std::min(m, 0.9 * total);
            if (at_start) seg = geom::subdivide(seg, geom::inv_arclen(seg, cut, ARC_ACCURACY)).second;
            else seg = geom::subdivide(seg, geom::inv_arclen(seg, total - cut, ARC_ACCURACY)).first;
        }
    };
    // With a single segment both calls work on the same one, the second on what the first left. A
    // line of length 10 at weight 1 with a Triangle at both ends shrinks to 6, then to 2.
    handle(stroke.start, true);
    handle(stroke.end, false);

    out.path.move_to(geom::seg_start(segs.front()));
    for (std::size_t i = 0; i < segs.size(); ++i) {
        // The segment list has no subpath marks, so a gap between neighbours starts a new subpath.
        // Trimming adds no such gaps, as it moves only the very first start and the very last end.
        if (i > 0 && geom::seg_start(segs[i]).distance(geom::seg_end(segs[i - 1])) > 1e-6)
            out.path.move_to(geom::seg_start(segs[i]));
        append_segment(out.path, segs[i]);
    }
    return out;
}

}  // namespace brivane::doc::arrow
