/*
 * Turns paths into filled outlines and builds displaced copies of cubic curves, two jobs that
 * share no state. Outlining flattens the path, rounds its points to scaled integers, gathers them
 * contour by contour and hands each contour to Clipper, whose polygons are scaled back to doubles.
 * Displacing guesses one cubic from the end tangents and end curvatures, measures it against exact
 * offset points, and halves the source curve until the guess is close enough or the depth limit is
 * reached.
 */
#include "geom/stroke.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <exception>

#include <clipper.hpp>

namespace brivane::geom {

namespace {

// The stroker works on integer coordinates; this many units make one point.
double stroke_scale(const BezPath& path, double tolerance) {
    // Fine enough for the tolerance, coarse enough that the path fits Clipper's integer range.
    double scale = std::clamp(100.0 / std::max(tolerance, 1e-6), 1.0, 1e6);
    // The coordinate farthest from the origin decides whether the grid must be coarser, because
    // Clipper sees absolute positions and not sizes. With an extent of 1e10 and a scale of 1e6 the
    // product 1e16 passes the limit, so the scale drops to 1e5.
    const Rect b = path.bounding_box();
    const double extent = std::max({std::abs(b.x0), std::abs(b.x1), std::abs(b.y0), std::abs(b.y1), 1.0});
    const double limit = 1e15;  // below Clipper's 4.6e18 with room for the stroke width
    if (extent * scale > limit) scale = limit / extent;
    return scale;
}

}  // namespace

BezPath stroke(const BezPath& path, const StrokeStyle& style, double tolerance) {
    BezPath out;
    // Written as a negated comparison so that a NaN width is turned away together with zero and
    // negative ones.
    if (!(style.width > 0.0) || !std::isfinite(style.width)) return out;
    const double tol = tolerance > 1e-6 ? tolerance : 1e-6;
    const double scale = stroke_scale(path, tol);
    if (!std::isfinite(scale)) return out;
    auto ip = [scale](Point p) {
        return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(p.x * scale)),
                                    static_cast<ClipperLib::cInt>(std::llround(p.y * scale)));
    };
    const ClipperLib::JoinType jt = style.join == Join::round   ? ClipperLib::jtRound
                                    : style.join == Join::bevel ? ClipperLib::jtSquare
                                                                : ClipperLib::jtMiter;
    auto end_type = [&]() {
        // Clipper gives one end type per path; the start cap decides.
        switch (style.start_cap) {
            case Cap::round: return ClipperLib::etOpenRound;
            case Cap::square: return ClipperLib::etOpenSquare;
            case Cap::butt: break;
        }
        return ClipperLib::etOpenButt;
    };
    try {
        // The second argument is the arc tolerance in integer units. A tolerance of 0.1 gives a
        // scale of 1000 and so 25 units, or 0.025 points. Flattening takes half the tolerance,
        // which leaves the two errors together below the whole.
        ClipperLib::ClipperOffset offset(std::max(style.miter_limit, 1.0), tol * scale * 0.25);
        ClipperLib::Path poly;
        bool closed = false;
        // Hands the collected contour to Clipper and resets both captured variables, so it has to
        // run before a new contour starts and once more after the last one.
        auto flush = [&] {
            if (poly.size() >= 2) {
                // A closed contour reduced to two distinct points is stroked as an open line with
                // caps.
                if (closed && poly.size() >= 3) offset.AddPath(poly, jt, ClipperLib::etClosedLine);
                else offset.AddPath(poly, jt, end_type());
            } else if (poly.size() == 1 && style.start_cap != Cap::butt) {
                // A single point has no direction to stroke along; it leaves a mark only when the
                // cap reaches past the end of a line.
                offset.AddPath(poly, jt, end_type());
            }
            poly.clear();
            closed = false;
        };
        // The callback cannot leave the outer function, so a bad coordinate is only noted here and
        // the result is dropped after flattening.
        bool finite = true;
        path.flatten(tol * 0.5, [&](const PathEl& el) {
            switch (el.kind) {
                case PathElKind::MoveTo: flush(); [[fallthrough]];
                case PathElKind::LineTo:
                    // Has to come before the rounding, since llround has no defined result for NaN
                    // or infinity.
                    if (!el.p0.is_finite()) {
                        finite = false;
                    } else if (poly.empty() || ip(el.p0) != poly.back()) {
                        poly.push_back(ip(el.p0));
                    }
                    break;
                case PathElKind::ClosePath:
                    closed = true;
                    {
                        // Drop a repeated start point; the closed stroke joins back by itself.
                        if (poly.size() >= 2 && poly.back() == poly.front()) poly.pop_back();
                    }
                    flush();
                    break;
                default: break;
            }
        });
        flush();
        if (!finite) return out;
        ClipperLib::Paths solution;
        // Clipper takes the distance to one side, hence half the width, in integer units.
        offset.Execute(solution, 0.5 * style.width * scale);
        for (const auto& p : solution) {
            if (p.size() < 3) continue;
            out.move_to({p[0].X / scale, p[0].Y / scale});
            for (std::size_t i = 1; i < p.size(); ++i) out.line_to({p[i].X / scale, p[i].Y / scale});
            out.close_path();
        }
    } catch (const std::exception&) {
        // A fresh path is returned so that a failure part-way never yields half an outline.
        return BezPath{};
    }
    return out;
}

namespace {

// Unit tangent at an end, looking past retracted controls.
Vec2 end_tangent(const CubicBez& c, bool at_start) {
    // Chords from the end point to ever farther control points. If p0 and p1 are both (0, 0) and
    // p2 is (30, 40), the start tangent is (0.6, 0.8). When the four points coincide, the fixed
    // direction (1, 0) keeps the result a unit vector.
    const Vec2 order_start[3] = {c.p1 - c.p0, c.p2 - c.p0, c.p3 - c.p0};
    const Vec2 order_end[3] = {c.p3 - c.p2, c.p3 - c.p1, c.p3 - c.p0};
    for (const Vec2& v : at_start ? order_start : order_end) {
        if (v.hypot() > 1e-12) return v.normalize();
    }
    return {1.0, 0.0};
}

Vec2 side(Vec2 tan) { return {tan.y, -tan.x}; }

Point offset_point(const CubicBez& c, double t, double d) {
    Vec2 tan = c.deriv(t);
    // The derivative vanishes at an end whose handle is retracted; normalizing it would divide by
    // zero.
    if (tan.hypot() <= 1e-12) tan = end_tangent(c, t < 0.5);
    return c.eval(t) + d * side(tan.normalize());
}

// One cubic through the offset end points with the original end tangents; handle lengths
// follow the change of the curve's length on each side (1 + d·curvature).
CubicBez offset_candidate(const CubicBez& c, double d) {
    const Vec2 t0 = end_tangent(c, true);
    const Vec2 t1 = end_tangent(c, false);
    const Point q0 = c.p0 + d * side(t0);
    const Point q3 = c.p3 + d * side(t1);
    auto curvature = [&](double t) {
        const Vec2 d1 = c.deriv(t);
        const Vec2 d2 = 6.0 * ((1.0 - t) * (c.p2 - c.p1 - (c.p1 - c.p0)) + t * (c.p3 - c.p2 - (c.p2 - c.p1)));
        const double len = d1.hypot();
        return len > 1e-12 ? d1.cross(d2) / (len * len * len) : 0.0;
    };
    // With q = c + d·(ty, −tx): q' = c'·(1 + d·κ), κ the signed curvature cross(c', c'')/|c'|³.
    const double k0 = 1.0 + d * curvature(0.0);
    const double k1 = 1.0 + d * curvature(1.0);
    // For an arc of radius 10 displaced outwards by 2 the factor is 1 + 2/10 = 1.2, and the
    // handles grow as the radius does. Displaced inwards by 12 it would be -0.2; the floor of 0
    // retracts the handle and keeps it from pointing backwards.
    const double h0 = (c.p1 - c.p0).hypot() * std::max(k0, 0.0);
    const double h1 = (c.p3 - c.p2).hypot() * std::max(k1, 0.0);
    return {q0, q0 + h0 * t0, q3 - h1 * t1, q3};
}

void offset_rec(const CubicBez& c, double d, double tol, int depth, std::vector<CubicBez>& out) {
    const CubicBez cand = offset_candidate(c, d);
    double err = 0.0;
    for (double t : {0.25, 0.5, 0.75}) {
        // The exact offset point is compared with the nearest point of the candidate, not with its
        // point at the same t, because the two curves run at different speeds.
        const Point want = offset_point(c, t, d);
        err = std::max(err, std::sqrt(cand.nearest(want).distance_sq));
    }
    // At depth 10 the candidate is accepted whatever its error, which bounds the output at 2^10 =
    // 1024 pieces.
    if (!(err > tol) || depth >= 10) {
        out.push_back(cand);
        return;
    }
    const auto [l, r] = c.subdivide(0.5);
    // Left half before right half: this order is what makes the pieces run in the curve's
    // direction.
    offset_rec(l, d, tol, depth + 1, out);
    offset_rec(r, d, tol, depth + 1, out);
}

}  // namespace

std::vector<CubicBez> offset_cubic(const CubicBez& c, double d, double tolerance) {
    std::vector<CubicBez> out;
    offset_rec(c, d, std::max(tolerance, 1e-9), 0, out);
    return out;
}

}  // namespace brivane::geom
