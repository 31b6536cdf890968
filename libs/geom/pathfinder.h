#pragma once
// Pathfinder: combines the outlines of several shapes (add, subtract, intersect, exclude
// overlap, minus back) through boolean operations on their Bézier contours.

#include <cstdint>
#include <optional>
#include <vector>

#include "geom/path.h"

namespace brivane::geom::pathfinder {

// The operation byte; any value above 4 behaves as add.
enum class Operation : std::uint8_t { add = 0, subtract = 1, intersect = 2, exclude = 3, minusBack = 4 };

// Accuracy of every boolean operation, in points.
inline constexpr double ACCURACY = 0.01;

// Operands in stacking order from the backmost to the frontmost, in one coordinate space. Every
// contour of two or more anchors takes part as a closed contour; the result's contours (outer
// boundaries and holes) come back closed, or nothing when no contour is left.
std::optional<PathData> combine(std::uint8_t operation, const std::vector<PathData>& operands);
inline std::optional<PathData> combine(Operation operation, const std::vector<PathData>& operands) {
    return combine(static_cast<std::uint8_t>(operation), operands);
}

}  // namespace brivane::geom::pathfinder
