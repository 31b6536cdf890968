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

namespace page {

geom::Rect bounds(std::span<const Page> pages) {
    if (pages.empty()) return {};
    double left = pages[0].x, right = pages[0].x + pages[0].width, bottom = pages[0].height;
    for (const Page& p : pages.subspan(1)) {
        // fmin and fmax keep the other operand when one is NaN.
        left = std::fmin(left, p.x);
        right = std::fmax(right, p.x + p.width);
        bottom = std::fmax(bottom, p.height);
    }
    return {left, 0.0, right, bottom};
}

std::optional<std::size_t> page_at_x(std::span<const Page> pages, double x) {
    if (pages.empty()) return std::nullopt;
    std::size_t leftmost = 0, rightmost = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        if (p.x <= x && x < p.x + p.width) return i;
        if (p.x < pages[leftmost].x) leftmost = i;
        if (p.x > pages[rightmost].x) rightmost = i;
    }
    return x < pages[leftmost].x ? leftmost : rightmost;
}

}  // namespace page

}  // namespace brivane::doc
