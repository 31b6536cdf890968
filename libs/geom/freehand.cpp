/*
 * Builds anchors from raw points in stages: near duplicates go first, trace::rdp thins the rest,
 * and the points that remain get handles parallel to the line between their neighbours.
 */
#include "geom/freehand.h"

#include <cmath>
#include <utility>

#include "geom/trace.h"

namespace brivane::geom::freehand {

std::vector<Point> simplify(const std::vector<Point>& points, double epsilon) {
    return trace::rdp(points, epsilon);
}

std::vector<Anchor> fit(const std::vector<Point>& points, bool closed, double tolerance) {
    std::vector<Point> pts;
    pts.reserve(points.size());
    for (Point p : points) {
        if (pts.empty() || p.distance(pts.back()) > 1e-6) pts.push_back(p);
    }
    if (pts.size() > 2) pts = simplify(pts, std::max(tolerance, 0.001));
    // A closed run often ends near its start; keeping that last point would add a tiny closing
    // segment, since the closed flag already joins the ends.
    if (closed && pts.size() > 2 && pts.back().distance(pts.front()) < 4.0 * tolerance) pts.pop_back();

    std::vector<Anchor> out;
    if (pts.size() < 2) {
        for (Point p : pts) out.push_back(Anchor::corner(p));
        return out;
    }
    const std::size_t n = pts.size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = pts[i];
        const bool has_prev = closed || i > 0;
        const bool has_next = closed || i + 1 < n;
        // The ends of an open run have just one neighbour and therefore no direction to take, so
        // they become corners.
        if (!has_prev || !has_next) {
            out.push_back(Anchor::corner(p));
            continue;
        }
        const Point a = pts[(i + n - 1) % n];
        const Point b = pts[(i + 1) % n];
        const double la = (p - a).hypot();
        const double lb = (b - p).hypot();
        const double s = la + lb;
        // The two handles together span a third of the line from a to b, shared out by the
        // distances to the neighbours. For points in line with la = 1 and lb = 3, d is 4/6 long,
        // the in handle 1/3 and the out handle 1, a third of each side.
        const Vec2 d = (b - a) * 0.16666666666666666;
        Anchor an{p, p - d, p + d, AnchorKind::Smooth};
        if (s > 1e-9) {
            an.handle_in = p - d * (2.0 * la / s);
            an.handle_out = p + d * (2.0 * lb / s);
        }
        out.push_back(an);
    }
    return out;
}

}  // namespace brivane::geom::freehand
