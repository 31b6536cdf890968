#pragma once
// Paths of the basic shapes: lines, rectangles, ellipses, regular polygons and stars.

#include <cstdint>

#include "geom/path.h"
#include "geom/primitives.h"

namespace brivane::geom::shapes {

// Largest vertex count of a polygon and point count of a star; larger counts are lowered to it
// so that a command cannot ask for billions of anchors.
inline constexpr std::uint32_t MAX_SHAPE_COUNT = 1000;

// Circle factor: control-point distance of a quarter circle of radius 1.
inline constexpr double KAPPA = 0.5522847498307936;

PathData line(double x0, double y0, double x1, double y1);
// Closed rectangle of four corners (min x, min y), (max x, min y), (max x, max y), (min x, max y).
PathData rectangle(const Rect& rect);
// Ellipse inscribed in the rectangle: four smooth anchors, left, top, right, bottom.
PathData ellipse(const Rect& rect);
// Regular polygon of at least 3 sides, the first vertex straight up with rotation 0 (degrees).
PathData polygon(std::uint32_t sides, double cx, double cy, double r, double rotation);
// Star of at least 2 points: 2n vertices alternating between the outer and the inner radius.
PathData star(std::uint32_t points, double cx, double cy, double outer, double inner, double rotation);

}  // namespace brivane::geom::shapes
