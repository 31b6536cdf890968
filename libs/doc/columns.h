#pragma once
// The one equal split of a rectangle into columns, shared by page columns and text-frame
// columns.

#include <cstdint>
#include <vector>

#include "geom/primitives.h"

namespace brivane::doc::page {

// The most column rectangles ever laid out. A count read from a file may be as large as
// 4,294,967,295; it is kept and written back as stored, but no layout builds more columns than
// this (far beyond any real layout).
inline constexpr std::uint32_t MAX_COLUMNS = 1000;

// Splits `area` into max(count, 1) columns (at most MAX_COLUMNS) of equal width
// w = (width − (n − 1) × gutter) / n, w never below 0 (nor NaN); column i spans from
// area.x0 + i × (w + gutter) to that plus w, over the area's full height, left to right. When
// the gutters alone are wider than the area the columns have zero width and stand one gutter
// apart, reaching beyond area.x1.
std::vector<geom::Rect> column_rects(const geom::Rect& area, std::uint32_t count, double gutter);

}  // namespace brivane::doc::page
