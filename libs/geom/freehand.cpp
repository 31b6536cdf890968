#include "geom/freehand.h"

#include <cmath>
#include <utility>

namespace brivane::geom::freehand {

std::vector<Point> simplify(const std::vector<Point>& points, double epsilon) {
    const std::size_t n = points.size();
    if (n <= 2) return points;
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [i, k] = stack.back();
        stack.pop_back();
        if (k <= i + 1) continue;
        const Point a = points[i];
        const Vec2 chord = points[k] - a;
        const double len = chord.hypot();
        double best = -1.0;
        std::size_t best_j = i;
        for (std::size_t j = i + 1; j < k; ++j) {
            const Vec2 d = points[j] - a;
            const double dist = len < 1e-9 ? d.hypot() : std::abs(d.cross(chord)) / len;
            if (dist > best) {
                best = dist;
                best_j = j;
            }
        }
        if (best > epsilon) {
            keep[best_j] = 1;
            stack.push_back({i, best_j});
            stack.push_back({best_j, k});  // the later range is processed first
        }
    }
    std::vector<Point> out;
    for (std::size_t j = 0; j < n; ++j) {
        if (keep[j]) out.push_back(points[j]);
    }
    return out;
}

std::vector<Anchor> fit(const std::vector<Point>& points, bool closed, double tolerance) {
    std::vector<Point> pts;
    pts.reserve(points.size());
    for (Point p : points) {
        if (pts.empty() || p.distance(pts.back()) > 1e-6) pts.push_back(p);
    }
    if (pts.size() > 2) pts = simplify(pts, std::max(tolerance, 0.001));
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
        if (!has_prev || !has_next) {
            out.push_back(Anchor::corner(p));
            continue;
        }
        const Point a = pts[(i + n - 1) % n];
        const Point b = pts[(i + 1) % n];
        const double la = (p - a).hypot();
        const double lb = (b - p).hypot();
        const double s = la + lb;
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
