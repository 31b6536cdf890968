/*
 * Measures a path's segments once, then answers each distance by walking the stored lengths and
 * inverting arc length within the chosen segment.
 */
#include "geom/warp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivane::geom {

PathWarp::PathWarp(const BezPath& path, bool flip) : flip_(flip) {
    path.for_each_segment([&](const PathSeg& s) {
        const double len = arclen(s, 1e-3);
        segments_.emplace_back(s, len);
        length_ += len;
    });
}

std::optional<WarpSample> PathWarp::at(double distance) const {
    if (segments_.empty()) return std::nullopt;
    double d = flip_ ? length_ - distance : distance;
    // A non-finite length (non-finite coordinates) or distance falls back to the start.
    d = std::isnan(d) ? 0.0 : std::clamp(d, 0.0, std::isfinite(length_) ? length_ : 0.0);
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        chosen = i;
        // A distance equal to a segment's length stays on that segment, and the last segment takes
        // whatever remains.
        if (i + 1 == segments_.size() || segments_[i].second >= d) break;
        d -= segments_[i].second;
    }
    const auto& [seg, len] = segments_[chosen];
    const double t = len > 1e-9 ? inv_arclen(seg, std::min(d, len), 1e-4) : 0.0;
    const Point p = eval(seg, t);
    const Vec2 tan = deriv(seg, t);
    double angle = std::atan2(tan.y, tan.x);
    // The angle is not wrapped after the half turn, so flipped results can reach 2π.
    if (flip_) angle += std::numbers::pi;
    return WarpSample{p, angle};
}

}  // namespace brivane::geom
