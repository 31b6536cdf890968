#pragma once
// Stroking a path into its outline, and offsetting cubic curves.

#include <vector>

#include "geom/bezier.h"

namespace brivane::geom {

enum class Join : unsigned char { miter, round, bevel };
enum class Cap : unsigned char { butt, square, round };

struct StrokeStyle {
    double width = 1.0;
    Join join = Join::miter;
    Cap start_cap = Cap::butt;
    Cap end_cap = Cap::butt;
    double miter_limit = 4.0;
};

// The outline of `path` stroked with `style`, within `tolerance`: closed polygons filled by the
// nonzero rule (overlaps of the stroke are merged). Open contours get caps; closed ones are
// stroked on both sides of their outline. The path is flattened first.
BezPath stroke(const BezPath& path, const StrokeStyle& style, double tolerance);

// Cubic segments approximating the curve displaced by `d` along (ty, −tx), where (tx, ty) is
// the unit tangent, within `tolerance`. The pieces run in the curve's direction.
std::vector<CubicBez> offset_cubic(const CubicBez& c, double d, double tolerance);

}  // namespace brivane::geom
