#include "doc/page.h"

#include <cmath>

namespace brivane::doc {

std::string_view debug_string(Orientation o) { return o == Orientation::Horizontal ? "Horizontal" : "Vertical"; }

geom::Rect Page::margin_rect() const {
    const bool left_page = side == PageSide::Left;
    const double left = left_page ? margins.outside : margins.inside;
    const double right = left_page ? margins.inside : margins.outside;
    const double x0 = x + left;
    const double y0 = margins.top;
    // fmax takes the other operand when one is NaN.
    return {x0, y0, std::fmax(x + width - right, x0), std::fmax(height - margins.bottom, y0)};
}

std::vector<geom::Rect> Page::column_rects() const {
    return page::column_rects(margin_rect(), columns.count, columns.gutter);
}

}  // namespace brivane::doc
