/*
 * Splits a rectangle into equal columns, left to right, with at least one returned.
 */
#include "doc/columns.h"

#include <algorithm>

namespace brivane::doc::page {

std::vector<geom::Rect> column_rects(const geom::Rect& area, std::uint32_t count, double gutter) {
    const std::uint32_t n = std::clamp<std::uint32_t>(count, 1, MAX_COLUMNS);
    // An area from 0 to 320 with n = 3 and gutter 10 gives w = 100.
    double w = (area.x1 - area.x0 - (n - 1) * gutter) / n;
    if (!(w >= 0)) w = 0;  // negative or NaN
    std::vector<geom::Rect> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double x0 = area.x0 + i * (w + gutter);
        out.emplace_back(x0, area.y0, x0 + w, area.y1);
    }
    return out;
}

}  // namespace brivane::doc::page
