#pragma once
// Erasing and smoothing a stretch of a contour between two positions (segment index and curve
// parameter), for the Erase and Smooth tools.

#include <cstddef>
#include <vector>

#include "geom/path.h"

namespace brivane::geom::edit_path {

// The contour from its start up to position (s, t), over the working anchors (the contour's
// anchors, with a copy of anchor 0 appended for a closed contour); the split segment's cubic
// comes from the contour's own anchors. Empty when s + 1 is not below working.size().
std::vector<Anchor> prefix(const std::vector<Anchor>& anchors, const std::vector<Anchor>& working, std::size_t s,
                           double t);
// The contour from position (s, t) to its end; same requirements.
std::vector<Anchor> suffix(const std::vector<Anchor>& anchors, const std::vector<Anchor>& working, std::size_t s,
                           double t);

// What remains of the contour once the stretch between the two positions is removed (zero, one
// or two contours). Positions outside the contour leave it as it is.
std::vector<SubPath> erase(const SubPath& contour, std::size_t a, std::size_t b, double ta, double tb);

// The contour with the stretch between the two positions refitted by the freehand fitter at the
// error tolerance 2·max(tolerance, 0.5). Positions outside the contour leave it as it is.
SubPath smooth(const SubPath& contour, std::size_t a, std::size_t b, double ta, double tb, double tolerance);

}  // namespace brivane::geom::edit_path
