/*
 * Turns a binary mask into simplified closed polygons. Cell sides that border the outside become
 * directed unit edges, which are grouped by start vertex and chained into loops until each edge is
 * used. Loops with too little area are dropped, and the rest are split into two open runs for the
 * simplifier. Edge direction is what gives outer boundaries and holes opposite area signs, so it
 * must stay consistent.
 */
#include "geom/trace.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace brivane::geom::trace {

// Returns a subset of the input in its original order, with both ends kept. For (0,0), (5,1),
// (10,0) the middle point lies 1 from the chord: epsilon 0.5 keeps it, epsilon 1 drops it because
// the comparison is strict.
std::vector<Point> rdp(const std::vector<Point>& points, double epsilon) {
    const std::size_t n = points.size();
    if (n <= 2) return points;
    // The recursion keeps exactly the points at which it splits, plus both ends; walking the
    // ranges from an explicit stack marks the same points.
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [i, k] = stack.back();
        stack.pop_back();
        if (k <= i + 1) continue;
        const Point a = points[i];
        const Vec2 ac = points[k] - a;
        const double len = ac.hypot();
        double best = 0.0;
        std::size_t best_j = 0;
        for (std::size_t j = i + 1; j < k; ++j) {
            const Vec2 d = points[j] - a;
            // When the range's ends coincide there is no chord to measure from, so plain distance
            // to that point replaces a division by zero.
            const double dist = len < 1e-12 ? d.hypot() : std::abs(d.cross(ac)) / len;
            if (dist > best) {
                best = dist;
                best_j = j;
            }
        }
        // Index 0 can mean "none found" because j starts at 1 or later. This also stops a range
        // whose points all lie on the chord, even if epsilon is negative.
        if (best_j == 0 || !(best > epsilon)) continue;
        keep[best_j] = 1;
        stack.push_back({best_j, k});
        stack.push_back({i, best_j});
    }
    std::vector<Point> out;
    for (std::size_t j = 0; j < n; ++j) {
        if (keep[j]) out.push_back(points[j]);
    }
    return out;
}

namespace {

struct Edge {
    std::uint64_t from;
    std::uint64_t to;
};

}  // namespace

std::vector<Polygon> trace(std::span<const std::uint8_t> mask, int width, int height, double epsilon, double min_area) {
    if (width <= 0 || height <= 0) return {};
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // Both factors are below 2^31, so the 64-bit product cannot overflow. Passing this check keeps
    // every index used by `inside` within the mask.
    if (w * h > mask.size()) return {};

    // A vertex (x, y) is the key x·(h + 1) + y, so keys sort by x, then y.
    const std::uint64_t stride = h + 1;
    // y runs from 0 to h inclusive, so a stride of h + 1 keeps keys unique. With h = 2, vertex (1,
    // 2) is 1·3 + 2 = 5, and 5 / 3 and 5 % 3 give it back.
    auto key = [stride](std::uint64_t x, std::uint64_t y) { return x * stride + y; };
    // Takes signed coordinates so that neighbours at -1 count as outside, which closes loops along
    // the mask's border.
    auto inside = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return mask[static_cast<std::size_t>(static_cast<std::uint64_t>(y) * w + static_cast<std::uint64_t>(x))] != 0;
    };

    std::vector<Edge> edges;
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            if (!inside(x, y)) continue;
            const auto ux = static_cast<std::uint64_t>(x);
            const auto uy = static_cast<std::uint64_t>(y);
            // The sides run top, right, bottom, left in one rotation, so a lone cell has area +1.
            // Sides shared by two inside cells are not emitted.
            if (!inside(x, y - 1)) edges.push_back({key(ux, uy), key(ux + 1, uy)});
            if (!inside(x + 1, y)) edges.push_back({key(ux + 1, uy), key(ux + 1, uy + 1)});
            if (!inside(x, y + 1)) edges.push_back({key(ux + 1, uy + 1), key(ux, uy + 1)});
            if (!inside(x - 1, y)) edges.push_back({key(ux, uy + 1), key(ux, uy)});
        }
    }
    if (edges.empty()) return {};
    // Group the edges by start vertex, keeping each vertex's edges in the order they were added.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.from < b.from; });
    // These three vectors are parallel: one index refers to the same vertex group in all of them.
    std::vector<std::uint64_t> starts;   // distinct start vertices, ascending
    std::vector<std::size_t> begin;      // first edge of each start vertex
    std::vector<std::size_t> remaining;  // edges of each start vertex not yet used
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (starts.empty() || starts.back() != edges[i].from) {
            starts.push_back(edges[i].from);
            begin.push_back(i);
            remaining.push_back(0);
        }
        ++remaining.back();
    }
    auto group_of = [&](std::uint64_t v) -> std::optional<std::size_t> {
        const auto it = std::lower_bound(starts.begin(), starts.end(), v);
        if (it == starts.end() || *it != v) return std::nullopt;
        return static_cast<std::size_t>(it - starts.begin());
    };
    // Takes the last-added unused edge leaving group g.
    auto take = [&](std::size_t g) {
        // Needs remaining[g] > 0, or the unsigned count wraps. The order matters where cells touch
        // diagonally: for cells (0,0) and (1,1) alone, the walk leaves (1,1) by the second cell's
        // edge first, giving one contour that visits (1,1) twice.
        --remaining[g];
        return edges[begin[g] + remaining[g]].to;
    };
    auto point_of = [stride](std::uint64_t k) {
        return Point{static_cast<double>(k / stride), static_cast<double>(k % stride)};
    };

    std::vector<Polygon> out;
    for (std::size_t g = 0; g < starts.size(); ++g) {
        while (remaining[g] > 0) {
            const std::uint64_t s = starts[g];
            Polygon contour{point_of(s)};
            std::uint64_t cur = take(g);
            // The start vertex is not repeated at the end, which keeps the polygon implicitly
            // closed.
            while (cur != s) {
                contour.push_back(point_of(cur));
                const auto cg = group_of(cur);
                if (!cg || remaining[*cg] == 0) break;
                cur = take(*cg);
            }
            double area = 0.0;
            for (std::size_t i = 0; i < contour.size(); ++i) {
                const Point p = contour[i];
                const Point q = contour[(i + 1) % contour.size()];
                area += p.x * q.y - q.x * p.y;
            }
            area *= 0.5;
            // The absolute value applies the limit to holes too. Area is measured before
            // simplification, and a rejected loop's edges stay used.
            if (std::abs(area) < min_area) continue;
            if (contour.size() >= 4) {
                std::size_t k = 0;
                double far = -1.0;
                // The simplifier needs open runs, so the loop is cut at its first point and the
                // point farthest from it; both survive any epsilon. Ties take the later index.
                for (std::size_t i = 0; i < contour.size(); ++i) {
                    const double d = contour[i].distance(contour[0]);
                    if (d >= far) {
                        far = d;
                        k = i;
                    }
                }
                std::vector<Point> run1(contour.begin(), contour.begin() + static_cast<std::ptrdiff_t>(k + 1));
                std::vector<Point> run2(contour.begin() + static_cast<std::ptrdiff_t>(k), contour.end());
                run2.push_back(contour[0]);
                run1 = rdp(run1, epsilon);
                run2 = rdp(run2, epsilon);
                // Each run's last point is the other's first, so it is dropped. For one cell, k =
                // 2 and the runs are 0,1,2 and 2,3,0, which join as 0,1,2,3.
                Polygon simplified(run1.begin(), run1.end() - 1);
                simplified.insert(simplified.end(), run2.begin(), run2.end() - 1);
                contour = std::move(simplified);
            }
            out.push_back(std::move(contour));
        }
    }
    return out;
}

}  // namespace brivane::geom::trace
