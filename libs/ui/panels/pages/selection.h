#pragma once
// What the Pages panel works out without a frame: the page selection kept per document (its
// pruning, the rules of a click with Shift and Ctrl/Cmd, the derived index lists), the drag
// payload of pages and parents, the parent rows, where a spread's binding lies, and the
// parameters of the commands the panel and its page menu send.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/ids.h"
#include "json/value.h"
#include "ui/input.h"
#include "ui/kit/response.h"

namespace brivane::doc {
struct Document;
struct Page;
struct Spread;
}  // namespace brivane::doc

namespace brivane::ui::panels::pages {

// Points per millimetre.
inline constexpr double PT_PER_MM = 72.0 / 25.4;

// ---- pages by flat index (the pages of the document's spreads counted from 0)

std::uint64_t page_count(const doc::Document& d);
const doc::Page* page_at(const doc::Document& d, std::uint64_t index);
// Every page id in flat-index order ("Tout sélectionner").
std::vector<doc::PageId> all_page_ids(const doc::Document& d);
// The flat index of a page id; none when no page has it.
std::optional<std::uint64_t> index_of(const doc::Document& d, doc::PageId id);

// ---- the selection

struct PageSelection {
    std::vector<doc::PageId> pages;  // in the order they were added
    std::optional<doc::PageId> anchor;
    bool operator==(const PageSelection&) const = default;
};

// The ids that still name a page of the document, in their order.
std::vector<doc::PageId> pruned(std::vector<doc::PageId> pages, const doc::Document& d);
// The flat indices of the selected pages, ascending, without repeats.
std::vector<std::uint64_t> selected_indices(const doc::Document& d, const std::vector<doc::PageId>& pages);

// A primary click (or double click) on page `index`: Shift ranges from the anchor (or, without
// one in the document, from `current`), replacing the selection unless Ctrl/Cmd is held; Ctrl/Cmd
// toggles the page and makes it the anchor; a plain click selects it alone.
void click_page(PageSelection& sel, const doc::Document& d, std::uint64_t index, input::Modifiers mods,
                std::uint64_t current);
// A secondary click: an unselected page becomes the only one selected, and the anchor.
void secondary_click_page(PageSelection& sel, const doc::Document& d, std::uint64_t index);

// The selection kept in per-id memory for a document, pruned; and writing it back (the anchor
// only when there is one).
PageSelection read_selection(std::uint64_t doc_key, const doc::Document& d);
void write_selection(std::uint64_t doc_key, const PageSelection& sel);

// ---- drag and drop

// What a drag carries: a page by its flat index, or a parent by its prefix (none: "[None]").
struct PageDrag {
    enum class Kind : std::uint8_t { Page, Parent };
    Kind kind = Kind::Page;
    std::uint64_t page = 0;
    std::optional<std::string> prefix;
    bool operator==(const PageDrag&) const = default;
};
inline constexpr std::uint32_t PAGE_DRAG_KIND = 0x50474452;  // "PGDR"
// The toolkit's payload for a drag, and back: a parent's prefix travels as its row number in
// `parents` (0 for "[None]"), since a payload holds a number only.
kit::DragPayload to_payload(const PageDrag& drag, const std::vector<std::optional<std::string>>& parents);
std::optional<PageDrag> from_payload(const kit::DragPayload& payload,
                                     const std::vector<std::optional<std::string>>& parents);

// Where a drag is let go: on the thumbnail of page `index`, or in the gap before spread `index`
// (the number of spreads for the gap after the last).
struct DropAt {
    enum class Kind : std::uint8_t { Page, Gap };
    Kind kind = Kind::Page;
    std::uint64_t index = 0;
    bool operator==(const DropAt&) const = default;
};

// The pages a drag of page `dragged` moves, ascending: every selected page when it is one of
// them, else that page alone.
std::vector<std::uint64_t> dragged_pages(const doc::Document& d, const std::vector<doc::PageId>& selected,
                                         std::uint64_t dragged);
// Whether `pages` (ascending) are whole spreads: every page of each spread they touch.
bool whole_spreads(const doc::Document& d, const std::vector<std::uint64_t>& pages);

// The id of the command a drop runs, its parameters in `args`; none when nothing would change.
// Pages (`dragged_pages`) dropped in a gap go there; dropped on a page they end where it was,
// after it when they come from before it and before it otherwise, whole spreads before or after
// that page's whole spread, so a spread moved whole is never split by its drop. A parent goes to
// the page it is dropped on, whatever the selection; dropped in a gap it does nothing.
std::optional<std::string> drop_command(const doc::Document& d, const std::vector<doc::PageId>& selected,
                                        const PageDrag& drag, DropAt at, json::Value& args);

// ---- parents and spreads

struct ParentRow {
    std::string label;                  // "[None]", "{prefix}-{name}"
    std::optional<std::string> prefix;  // none for "[None]"
    std::size_t pages = 1;
    std::optional<std::size_t> spread;  // the parent spread's position among the parents
};
std::vector<ParentRow> parent_rows(const doc::Document& d);

// The binding's x in spread coordinates: the first right page's x; else, when every page is a
// left page, their greatest right edge; else the middle of the pages; 0 without pages.
double spine_x(const doc::Spread& s);

// ---- the page menu's commands

// The parameters of "layout.pageSize": 1-based pages, millimetres to points.
json::Value page_size_args(const std::vector<std::uint64_t>& selected, double width_mm, double height_mm);
// The parameters of "layout.marginsAndColumns": 0-based pages, one margin for every side.
json::Value margins_args(const std::vector<std::uint64_t>& selected, double margin_mm);
// The remembered size's default: the page's size in millimetres, 210 × 297 without the page.
std::pair<double, double> default_size_mm(const doc::Document& d, std::uint64_t page);
// A field value held to its range; a value that is not a number becomes `fallback`.
double held(double value, double lo, double hi, double fallback);
inline constexpr double SIZE_MIN_MM = 10, SIZE_MAX_MM = 2000, MARGIN_MIN_MM = 0, MARGIN_MAX_MM = 500;

}  // namespace brivane::ui::panels::pages
