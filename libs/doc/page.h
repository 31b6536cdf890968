#pragma once
// Spreads and pages: the records, their JSON forms, and the geometry the rest of the system
// asks of them (margin and column rectangles, a spread's box, the page under an x position).
// Also the small records a page carries: ruler guides, its liquid-layout rule and its page
// transition.
//
// A spread's coordinates: x grows to the right, y downward, every page's top edge at y 0, a
// page's `x` its left edge. Reading checks the JSON form only; nothing here ties a page's
// parent, a guide's layer or an overridden item to anything in the document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/para_enums.h"
#include "doc/chunks.h"
#include "doc/columns.h"
#include "doc/ids.h"
#include "doc/shared.h"
#include "geom/primitives.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// ---------------------------------------------------------------------------------------------
// Guides, liquid-layout rules, page transitions

enum class Orientation { Horizontal, Vertical };
BV_ENUM_NAMES(Orientation, "horizontal", "vertical");

// "Horizontal" or "Vertical": the text that labels a guide in the interface.
std::string_view debug_string(Orientation o);

// A ruler guide: a line of constant y (horizontal) or x (vertical) in spread coordinates. A
// guide keeps its stored position when its page moves.
struct Guide {
    Orientation orientation = Orientation::Horizontal;
    double position = 0.0;
    bool spread = false;  // runs across the whole spread, not just its page
    bool locked = false;
    std::optional<LayerId> layer;
    bool liquid = false;  // a liquid-layout guide

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Guide;
        return json::fields<S>("Guide", BV_FIELD(S, orientation, required), BV_FIELD(S, position, required),
                               BV_FIELD(S, spread), BV_FIELD(S, locked), BV_FIELD(S, layer, skip_absent),
                               BV_FIELD(S, liquid, skip_default));
    }
    bool operator==(const Guide&) const = default;
};

enum class LiquidRule { Off, Scale, ReCenter, GuideBased, ObjectBased };
BV_ENUM_NAMES(LiquidRule, "off", "scale", "reCenter", "guideBased", "objectBased");

enum class TransitionKind { Blinds, Box, Comb, Cover, Dissolve, Fade, Push, Split, Uncover, Wipe, ZoomIn, ZoomOut };
BV_ENUM_NAMES(TransitionKind, "blinds", "box", "comb", "cover", "dissolve", "fade", "push", "split", "uncover", "wipe",
              "zoomIn", "zoomOut");

// The transition shown when interactive output turns to a page.
struct PageTransition {
    TransitionKind kind = TransitionKind::Blinds;
    double duration = 1.0;    // seconds
    bool horizontal = false;  // horizontal and inward; false: vertical and outward

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = PageTransition;
        return json::fields<S>("PageTransition", BV_FIELD(S, kind, required), BV_FIELD(S, duration),
                               BV_FIELD(S, horizontal));
    }
    bool operator==(const PageTransition&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Pages

// Inside is the binding side; `Page::margin_rect` turns them into left and right by the side.
struct Margins {
    double top = 0.0;
    double bottom = 0.0;
    double inside = 0.0;
    double outside = 0.0;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Margins;
        return json::fields<S>("Margins", BV_FIELD(S, top, required), BV_FIELD(S, bottom, required),
                               BV_FIELD(S, inside, required), BV_FIELD(S, outside, required));
    }
    bool operator==(const Margins&) const = default;
};

// How margins leave no room on a page `width` × `height` (points, or any one unit for all six): a
// side below zero or not a number, top and bottom together not less than the height, inside and
// outside together not less than the width. The one rule of every road that sets a page's margins
// or its size (New Document, Margins and Columns, Document Setup, their commands, the templates).
enum class MarginsFault : std::uint8_t { Negative, Height, Width };
struct NoRoom {
    MarginsFault fault;
    // The side at fault: the first negative one, else the first of the pair ("top", "inside").
    std::string_view side;
};
std::optional<NoRoom> margins_leave_no_room(const Margins& m, double width, double height);

// Column guides. `count` is stored as read (0 counts as 1); the geometry lays out at most
// `page::MAX_COLUMNS` of them.
struct Columns {
    std::uint32_t count = 1;
    double gutter = 0.0;
    std::optional<std::vector<double>> positions;  // kept and written back; not used by the geometry

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Columns;
        return json::fields<S>("Columns", BV_FIELD(S, count, required), BV_FIELD(S, gutter, required),
                               BV_FIELD(S, positions, skip_absent));
    }
    bool operator==(const Columns&) const = default;
};

enum class PageSide { Single, Left, Right };
BV_ENUM_NAMES(PageSide, "single", "left", "right");

struct Page {
    PageId id;
    double width = 0.0;
    double height = 0.0;
    double x = 0.0;  // left edge in spread coordinates
    Margins margins;
    Columns columns;
    std::optional<SpreadId> parent;  // the parent spread applied to the page
    PageSide side = PageSide::Single;
    std::vector<ItemId> overridden;  // parent items overridden on this page
    std::vector<Guide> guides;
    bool showParentItems = true;
    LiquidRule liquid = LiquidRule::Off;
    std::optional<PageTransition> transition;
    std::uint8_t viewRotation = 0;  // quarter turns clockwise

    // The area inside the margins; margins wider or taller than the page give zero width or
    // height at the left or top margin line, never an inverted rectangle.
    geom::Rect margin_rect() const;
    // The page's columns inside its margins (see `page::column_rects`).
    std::vector<geom::Rect> column_rects() const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Page;
        return json::fields<S>("Page", BV_FIELD(S, id, required), BV_FIELD(S, width, required),
                               BV_FIELD(S, height, required), BV_FIELD(S, x, required), BV_FIELD(S, margins, required),
                               BV_FIELD(S, columns, required), BV_FIELD(S, parent, skip_absent), BV_FIELD(S, side),
                               BV_FIELD(S, overridden, skip_empty), BV_FIELD(S, guides, skip_empty),
                               BV_FIELD(S, showParentItems), BV_FIELD(S, liquid, skip_default),
                               BV_FIELD(S, transition, skip_absent), BV_FIELD(S, viewRotation, skip_default));
    }
    // Every field; numbers by value, so NaN makes pages unequal and -0 equals 0.
    bool operator==(const Page&) const = default;
};

namespace page {

// The box around the pages, (left, 0, right, bottom), skipping NaN values; (0, 0, 0, 0) for
// no pages. What `Spread::bounds` gives.
geom::Rect bounds(std::span<const Page> pages);

// The index of the page that x belongs to: the first page with x in [page.x, page.x + width);
// otherwise the leftmost page when x lies left of it, else the rightmost (right of all pages,
// in a gap, or NaN), the earlier page winning among equal x. None for no pages. What
// `Spread::page_at_x` gives.
std::optional<std::size_t> page_at_x(std::span<const Page> pages, double x);

// Lays the pages of one spread out side by side: each page's `x` is the sum of the widths
// before it, the first at 0; except a pair whose first page is "right" and second "left" (a
// right-to-left spread), whose second page stands at 0 and first page at its width.
void place(std::span<Page> pages);

}  // namespace page

// What makes a spread a parent spread.
struct ParentInfo {
    std::string prefix;  // "A"
    std::string name;
    std::optional<SpreadId> basedOn;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = ParentInfo;
        return json::fields<S>("ParentInfo", BV_FIELD(S, prefix, required), BV_FIELD(S, name, required),
                               BV_FIELD(S, basedOn, skip_absent));
    }
    bool operator==(const ParentInfo&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Sections

// A section of the page numbering: from page `start` on (an index into the document's page
// order, spread by spread, page by page) pages are numbered from `startNumber`, or on from the
// page before when it is none, written in `style`. The list need not be sorted; a section that
// starts beyond the last page governs nothing.
struct Section {
    std::uint64_t start = 0;
    std::optional<std::uint32_t> startNumber;
    NumberStyle style = NumberStyle::Arabic;
    std::string prefix;
    std::string marker;  // free text kept with the section; numbers and names do not use it
    bool includePrefix = false;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Section;
        return json::fields<S>("Section", BV_FIELD(S, start, required), BV_FIELD(S, startNumber, skip_absent),
                               BV_FIELD(S, style), BV_FIELD(S, prefix, skip_empty), BV_FIELD(S, marker, skip_empty),
                               BV_FIELD(S, includePrefix));
    }
    bool operator==(const Section&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Spreads

struct Item;

// One spread: its pages side by side along x and every item lying on it, in stacking order
// (the first is the bottom-most). A spread is a parent spread exactly when `parent` is set.
struct Spread {
    SpreadId id;
    std::vector<Page> pages;
    std::vector<Shared<Item>> items;
    std::optional<ParentInfo> parent;
    bool allowShuffle = true;  // false keeps a spread of several pages together

    // The box around the pages (see `page::bounds`).
    geom::Rect bounds() const { return page::bounds(pages); }
    // The index of the page that x belongs to (see `page::page_at_x`).
    std::optional<std::size_t> page_at_x(double x) const { return page::page_at_x(pages, x); }
    // The index of the page that an item of this spread lies on: the page under the horizontal
    // centre of its bounds. `outer` maps a group member's box into spread coordinates (the
    // transforms of the groups around it). None for a spread without pages.
    std::optional<std::size_t> page_of(const Item& item, const geom::Affine* outer = nullptr) const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Spread;
        return json::fields<S>("Spread", BV_FIELD(S, id, required), BV_FIELD(S, pages, required),
                               BV_FIELD(S, items, required), BV_FIELD(S, parent, skip_absent),
                               BV_FIELD(S, allowShuffle));
    }
    // Every field; items by content (the same part, or equal items).
    bool operator==(const Spread& o) const;
};

// The spread lists of a document, in shared chunks: a copy of the document shares them, and an
// edit of one spread copies the chunk holding its handle, not the whole list.
using SpreadList = SharedList<Shared<Spread>, 16>;

}  // namespace brivane::doc

namespace brivane::json {

class Sink;
struct ReadMode;

// The record form; declared here so that readers of spreads need not see the item record.
template <>
struct Codec<doc::Spread> {
    static Status read(const Value& v, doc::Spread& out, ReadMode m);
    static void write(const doc::Spread& x, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/page.cpp.
extern template struct Codec<doc::Guide>;
extern template struct Codec<doc::PageTransition>;
extern template struct Codec<doc::Margins>;
extern template struct Codec<doc::Columns>;
extern template struct Codec<doc::Page>;
extern template struct Codec<doc::ParentInfo>;
extern template struct Codec<doc::Section>;

}  // namespace brivane::json
