#pragma once
// Parameterisation of a path by length, for laying type along a path.

#include <optional>
#include <utility>
#include <vector>

#include "geom/bezier.h"

namespace brivane::geom {

struct WarpSample {
    Point point;
    double angle = 0.0;  // direction of travel, radians (atan2 of the tangent)
};

class PathWarp {
public:
    // Measures every segment of `path` (all contours, in order); with `flip` distances run from
    // the end of the path and directions are reversed.
    PathWarp(const BezPath& path, bool flip);

    // The point at `distance` along the path (clamped to 0 … length) and the direction there;
    // none for a path without segments.
    std::optional<WarpSample> at(double distance) const;

    const std::vector<std::pair<PathSeg, double>>& segments() const { return segments_; }
    double length() const { return length_; }
    bool flip() const { return flip_; }

private:
    std::vector<std::pair<PathSeg, double>> segments_;
    double length_ = 0.0;
    bool flip_ = false;
};

}  // namespace brivane::geom
