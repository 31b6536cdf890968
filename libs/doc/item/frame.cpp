/*
 * Turns a text frame's outline box into the boxes its text runs in: text_area takes off the
 * insets, and column_rects splits the resulting area into columns. The special members and the
 * JSON codec are also emitted here.
 */
#include "doc/item/frame.h"

#include <cmath>

#include "doc/columns.h"
#include "json/record.h"

namespace brivane::doc {

std::string_view to_string(VerticalJustification v) { return json::enum_name(v); }
std::string_view to_string(FirstBaseline v) { return json::enum_name(v); }

TextFrameOptions::TextFrameOptions(const TextFrameOptions&) = default;
TextFrameOptions::TextFrameOptions(TextFrameOptions&&) noexcept = default;
TextFrameOptions& TextFrameOptions::operator=(const TextFrameOptions&) = default;
TextFrameOptions& TextFrameOptions::operator=(TextFrameOptions&&) noexcept = default;
TextFrameOptions::~TextFrameOptions() = default;

geom::Rect TextFrameOptions::text_area(const geom::Rect& frame_box) const {
    // The order is top, left, bottom, right. With insets of 60 on both sides of a box 0 to 100
    // wide, the right edge would be 40, so it is raised to 60 and the width is zero.
    const auto [top, left, bottom, right] = inset;
    const double x0 = frame_box.x0 + left, y0 = frame_box.y0 + top;
    // fmax keeps the inset edge when the other side is NaN.
    return {x0, y0, std::fmax(frame_box.x1 - right, x0), std::fmax(frame_box.y1 - bottom, y0)};
}

std::vector<geom::Rect> TextFrameOptions::column_rects(const geom::Rect& area) const {
    // "flexibleWidth" takes the equal split too, as does "fixedWidth" when its width is zero,
    // negative or NaN.
    if (columnsKind == ColumnsKind::FixedWidth && columnWidth > 0)
        return page::columns_of_width(area, columns, columnWidth, gutter);
    return page::column_rects(area, columns, gutter);
}

}  // namespace brivane::doc

namespace brivane::json {

template struct Codec<doc::TextFrameOptions>;

}  // namespace brivane::json
