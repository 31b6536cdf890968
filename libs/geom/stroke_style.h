#pragma once
// Geometry of the decorated stroke types: a wave along the path, hashes across it, and parallel
// bands at set offsets, each returned as an outline to be filled.

#include <vector>

#include "geom/bezier.h"

namespace brivane::geom::stroke_style {

// A point on the path and the unit tangent there.
struct Sample {
    Point point;
    Vec2 tangent;
};

// One band across the stroke: start and width as fractions of the stroke weight, measured from
// the edge on the left of the direction of travel (as seen on the page).
struct Band {
    double start = 0.0;
    double width = 0.0;
};

// Points at equal arc-length steps along the path; sampling runs on across contours.
std::vector<Sample> samples(const BezPath& path, double spacing);
BezPath wavy(const BezPath& path, double weight, double tolerance);
BezPath hashed(const BezPath& path, double weight, double tolerance);
BezPath stripes(const BezPath& path, const std::vector<Band>& bands, double weight, double tolerance);
// The path displaced sideways by d (towards the left of the direction of travel on the page
// for a positive d), as one open run of cubics.
BezPath offset_path(const BezPath& path, double d, double tolerance);

// Most samples one call produces; a longer path or a finer spacing is cut off there.
inline constexpr std::size_t MAX_SAMPLES = 1'000'000;

}  // namespace brivane::geom::stroke_style
