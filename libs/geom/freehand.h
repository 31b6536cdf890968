#pragma once
// Freehand curve fitting: thins a run of sampled points and gives every kept point smooth
// handles from its two neighbours.

#include <vector>

#include "geom/path.h"
#include "geom/primitives.h"

namespace brivane::geom::freehand {

// Ramer–Douglas–Peucker thinning: keeps the first and last point and every point farther than
// `epsilon` from the chord of its range; iterative, so long runs need no deep call chain.
std::vector<Point> simplify(const std::vector<Point>& points, double epsilon);

// The anchors of the fitted contour, in the order of the points; the caller makes the SubPath
// with its own closed flag.
std::vector<Anchor> fit(const std::vector<Point>& points, bool closed, double tolerance);

}  // namespace brivane::geom::freehand
