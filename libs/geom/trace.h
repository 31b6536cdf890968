#pragma once
// Image tracing: the boundaries between inside and outside cells of a binary mask, as closed
// polygons (outer boundaries and holes), simplified with Ramer–Douglas–Peucker.

#include <cstdint>
#include <span>
#include <vector>

#include "geom/primitives.h"

namespace brivane::geom::trace {

using Polygon = std::vector<Point>;

// `mask` holds width × height bytes row by row from the top, non-zero meaning inside. Polygons
// are in cell units (y downward), implicitly closed; outer boundaries have a positive shoelace
// area and holes a negative one. A width or height of 0 or less, or a mask shorter than
// width × height, gives an empty list.
std::vector<Polygon> trace(std::span<const std::uint8_t> mask, int width, int height, double epsilon, double min_area);

// Ramer–Douglas–Peucker simplification of an open run of points (iterative; the output equals
// the classic recursive definition).
std::vector<Point> rdp(const std::vector<Point>& points, double epsilon);

}  // namespace brivane::geom::trace
