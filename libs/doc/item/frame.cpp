#include "doc/item/frame.h"

#include <algorithm>
#include <cmath>

#include "doc/columns.h"
#include "json/record.h"

namespace brivane::doc {

std::string_view to_string(VerticalJustification v) { return json::enum_name(v); }
std::string_view to_string(FirstBaseline v) { return json::enum_name(v); }

geom::Rect TextFrameOptions::text_area(const geom::Rect& frame_box) const {
    const auto [top, left, bottom, right] = inset;
    const double x0 = frame_box.x0 + left, y0 = frame_box.y0 + top;
    // fmax keeps the inset edge when the other side is NaN.
    return {x0, y0, std::fmax(frame_box.x1 - right, x0), std::fmax(frame_box.y1 - bottom, y0)};
}

std::vector<geom::Rect> TextFrameOptions::column_rects(const geom::Rect& area) const {
    if (columnsKind != ColumnsKind::FixedWidth || !(columnWidth > 0))
        return page::column_rects(area, columns, gutter);
    const std::uint32_t n = std::clamp<std::uint32_t>(columns, 1, page::MAX_COLUMNS);
    std::vector<geom::Rect> out;
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double x0 = area.x0 + i * (columnWidth + gutter);
        out.emplace_back(x0, area.y0, x0 + columnWidth, area.y1);
    }
    return out;
}

}  // namespace brivane::doc
