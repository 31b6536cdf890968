/*
 * Builds the outlines of decorated strokes by first making a helper path and then stroking it. The
 * wave and the hashes start from points sampled at even arc length, while the bands start from
 * sideways copies of the path. Distances scale with the stroke weight, and the final outline comes
 * from the general stroker.
 */
#include "geom/stroke_style.h"

#include <cmath>

#include "geom/stroke.h"

namespace brivane::geom::stroke_style {

namespace {

double seg_length(const PathSeg& s) {
    if (const auto* l = std::get_if<Line>(&s)) return l->arclen();
    if (const auto* q = std::get_if<QuadBez>(&s)) return q->arclen();
    return std::get<CubicBez>(s).arclen(0.001);
}

Vec2 normal(Vec2 t) { return {-t.y, t.x}; }

}  // namespace

std::vector<Sample> samples(const BezPath& path, double spacing) {
    std::vector<Sample> out;
    // A spacing that does not move forward would never end.
    if (!(spacing > 0.0) || !std::isfinite(spacing)) return out;
    // Distance from the start of the current segment to the next sample. It carries over, so the
    // spacing ignores segment ends: with spacing 4 and two segments of length 10, samples fall at
    // 0, 4, 8 in the first and at 2, 6, 10 in the second.
    double c = 0.0;
    path.for_each_segment([&](const PathSeg& seg) {
        const double len = seg_length(seg);
        if (!(len >= 1e-9) || !std::isfinite(len)) return;
        while (c <= len && out.size() < MAX_SAMPLES) {
            const double t = inv_arclen(seg, c, 0.001);
            const Vec2 d = deriv(seg, t);
            const double dl = d.hypot();
            // A sample without a usable tangent is left out, but the distance still advances.
            if (dl > 1e-12) out.push_back({eval(seg, t), d / dl});
            c += spacing;
        }
        if (out.size() >= MAX_SAMPLES) {
            c = len + 1.0;  // nothing more
        }
        c -= len;
    });
    return out;
}

BezPath wavy(const BezPath& path, double weight, double tolerance) {
    const double lambda = std::max(4.0 * weight, 2.0);
    const auto ss = samples(path, lambda * 0.0625);
    BezPath line;
    for (std::size_t k = 0; k < ss.size(); ++k) {
        const double a = std::sin(static_cast<double>(k) * 0.0625 * 6.283185307179586) * weight * 0.33;
        const Point p = ss[k].point + a * normal(ss[k].tangent);
        if (k == 0) line.move_to(p);
        else line.line_to(p);
    }
    return stroke(line, {weight / 3.0, Join::round, Cap::round, Cap::round, 4.0}, tolerance);
}

BezPath hashed(const BezPath& path, double weight, double tolerance) {
    // Weight 10 puts a hash every 6 units, 10 long and 1.8 thick; the lower bounds keep thin
    // strokes from crowding or vanishing.
    const auto ss = samples(path, std::max(0.6 * weight, 1.0));
    BezPath hashes;
    for (const auto& s : ss) {
        const Vec2 n = normal(s.tangent);
        hashes.move_to(s.point - (weight / 2.0) * n);
        hashes.line_to(s.point + (weight / 2.0) * n);
    }
    return stroke(hashes, {std::max(0.18 * weight, 0.25), Join::round, Cap::butt, Cap::butt, 4.0}, tolerance);
}

BezPath stripes(const BezPath& path, const std::vector<Band>& bands, double weight, double tolerance) {
    BezPath out;
    for (const auto& b : bands) {
        if (!(b.width > 0.0)) continue;
        // Offset of the band's centre line from the path. A band with start 0 and width 0.2 at
        // weight 10 lies at 0.5 - 0 - 0.1 = 0.4 of the weight, so 4 to the left, and covers 3 to
        // 5.
        const BezPath off = offset_path(path, (0.5 - b.start - b.width / 2.0) * weight, tolerance);
        out.extend(stroke(off, {b.width * weight, Join::miter, Cap::butt, Cap::butt, 4.0}, tolerance));
    }
    return out;
}

BezPath offset_path(const BezPath& path, double d, double tolerance) {
    // With no real displacement the path comes back as it is, contours and closes included.
    if (std::abs(d) < 1e-9) return path;
    BezPath out;
    Point last;
    path.for_each_segment([&](const PathSeg& seg) {
        CubicBez c;
        if (const auto* l = std::get_if<Line>(&seg)) {
            const Vec2 v = l->p1 - l->p0;
            c = {l->p0, l->p0 + v * 0.3333333333333333, l->p0 + v * 0.6666666666666666, l->p1};
        } else if (const auto* q = std::get_if<QuadBez>(&seg)) {
            // Exact degree raising: each inner control lies two thirds of the way from an end to
            // the quadratic's control, so the shape does not change.
            c = {q->p0, q->p0 + (2.0 / 3.0) * (q->p1 - q->p0), q->p2 + (2.0 / 3.0) * (q->p1 - q->p2), q->p2};
        } else {
            c = std::get<CubicBez>(seg);
        }
        // Skips segments without extent, which have no direction to be displaced in. A loop ending
        // where it began stays if its first control lies away from the start.
        if (c.p3.distance(c.p0) <= 1e-9 && c.p1.distance(c.p0) <= 1e-9) return;
        for (const auto& piece : offset_cubic(c, d, tolerance)) {
            if (out.is_empty()) out.move_to(piece.p0);
            else if (!(piece.p0 == last)) out.line_to(piece.p0);  // bridge where pieces do not meet
            out.curve_to(piece.p1, piece.p2, piece.p3);
            last = piece.p3;
        }
    });
    return out;
}

}  // namespace brivane::geom::stroke_style
