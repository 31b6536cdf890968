/*
 * Answers geometry questions about the pages of a spread, lays those pages out, compares spreads,
 * and compiles the JSON codecs of the page records. The functions in the page namespace work on a
 * plain list of pages, and the Page and Spread methods pass their own data to them.
 * Spread::page_of reduces an item to one x in spread coordinates and leaves the choice of page to
 * page_at_x, so both depend on the page positions that place assigns.
 */
#include "doc/page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "doc/item/item.h"
#include "json/record.h"

namespace brivane::doc {

std::string_view debug_string(Orientation o) { return o == Orientation::Horizontal ? "Horizontal" : "Vertical"; }

// The tests are negated so that NaN, which fails every comparison, counts as a fault; an infinite
// side is reported as Negative too. Sides come before sums. With height 100, top 60 and bottom 40
// give Height, because 100 < 100 is false.
std::optional<NoRoom> margins_leave_no_room(const Margins& m, double width, double height) {
    for (auto [side, value] : {std::pair{"top", m.top}, std::pair{"bottom", m.bottom}, std::pair{"inside", m.inside},
                               std::pair{"outside", m.outside}})
        if (!(value >= 0.0) || !std::isfinite(value)) return NoRoom{MarginsFault::Negative, side};
    if (!(m.top + m.bottom < height)) return NoRoom{MarginsFault::Height, "top"};
    if (!(m.inside + m.outside < width)) return NoRoom{MarginsFault::Width, "inside"};
    return std::nullopt;
}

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
        // The right edge is excluded, so where one page spans 0 to 100 and the next 100 to 200, x
        // = 100 belongs to the second.
        if (p.x <= x && x < p.x + p.width) return i;
        if (p.x < pages[leftmost].x) leftmost = i;
        if (p.x > pages[rightmost].x) rightmost = i;
    }
    return x < pages[leftmost].x ? leftmost : rightmost;
}

void place(std::span<Page> pages) {
    if (pages.size() == 2 && pages[0].side == PageSide::Right && pages[1].side == PageSide::Left) {
        // Only the positions are swapped, not the order in the list: a right page 200 wide and a
        // left page 150 wide end up at 150 and 0.
        pages[1].x = 0.0;
        pages[0].x = pages[1].width;
        return;
    }
    double x = 0.0;
    for (Page& p : pages) {
        p.x = x;
        x += p.width;
    }
}

}  // namespace page

}  // namespace brivane::doc

namespace brivane::doc {

std::optional<std::size_t> Spread::page_of(const Item& item, const geom::Affine* outer) const {
    const geom::Rect b = item.bounds();
    double x = (b.x0 + b.x1) * 0.5;
    // The centre's y is needed here because a rotating or skewing transform makes the resulting x
    // depend on it.
    if (outer) x = outer->apply(geom::Point(x, (b.y0 + b.y1) * 0.5)).x;
    return page_at_x(x);
}

bool Spread::operator==(const Spread& o) const {
    // Comparing handles first spares shared items a comparison by content, and makes two null
    // handles equal; null against an item is unequal.
    const auto same_item = [](const Shared<Item>& a, const Shared<Item>& b) { return a == b || (a && b && *a == *b); };
    return id == o.id && pages == o.pages && std::ranges::equal(items, o.items, same_item) && parent == o.parent &&
           allowShuffle == o.allowShuffle;
}

}  // namespace brivane::doc

namespace brivane::json {

Status Codec<doc::Spread>::read(const Value& v, doc::Spread& out, ReadMode m) {
    return read_record(v, out, m, "struct Spread");
}

void Codec<doc::Spread>::write(const doc::Spread& x, Sink& s) {
    s.begin_object();
    RecordInfo<doc::Spread>::write_fields(x, s);
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::json {

// These match the extern template declarations in the header. Without its line here, a codec used
// elsewhere would fail to link.
template struct Codec<doc::Guide>;
template struct Codec<doc::PageTransition>;
template struct Codec<doc::Margins>;
template struct Codec<doc::Columns>;
template struct Codec<doc::Page>;
template struct Codec<doc::ParentInfo>;
template struct Codec<doc::Section>;

}  // namespace brivane::json
