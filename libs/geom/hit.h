#pragma once
// Distance from a point to a path's outline, for hit testing page items.

#include "geom/bezier.h"

namespace brivane::geom::hit {

// Smallest distance from `point` to the segments of `path` (closing segments included);
// positive infinity for a path without segments.
double distance_to_outline(const BezPath& path, Point point);

}  // namespace brivane::geom::hit
