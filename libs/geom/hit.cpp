/*
 * Compares squared distances and takes a single root at the end, which leaves the starting
 * infinity unchanged when there are no segments.
 */
#include "geom/hit.h"

#include <cmath>
#include <limits>

namespace brivane::geom::hit {

double distance_to_outline(const BezPath& path, Point point) {
    double best = std::numeric_limits<double>::infinity();
    path.for_each_segment([&](const PathSeg& s) {
        const double d = nearest(s, point, 1e-6).distance_sq;
        if (d < best) best = d;  // NaN never wins
    });
    return std::sqrt(best);
}

}  // namespace brivane::geom::hit
