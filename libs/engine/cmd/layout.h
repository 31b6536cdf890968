#pragma once
// What the page and section commands share with the parent-override commands: reading a
// parameter that names a parent spread, and finding a page of the document by its index.
//
// Pages are addressed three ways by these commands: a 0-based page index over the pages of the
// document spreads in order, a 1-based page number in the same order, and a 0-based spread
// index into the document spreads. Each command says which it reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "doc/ids.h"
#include "doc/page.h"
#include "doc/shared.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Spread;
struct Page;
}  // namespace brivane::doc

namespace brivane::engine::cmd::layout {

// What a parameter naming a parent spread asks for: the command's own default, or exactly
// `spread` (none: no parent).
struct ParentRef {
    bool fallback = false;
    std::optional<doc::SpreadId> spread;

    std::optional<doc::SpreadId> or_default(std::optional<doc::SpreadId> default_parent) const {
        return fallback ? default_parent : spread;
    }
};

// Reads `value` (null: the key is absent), first rule that matches: absent or not a string and
// not null, the default; null or "[None]", no parent; a document without parent spreads, no
// parent; the first parent spread (skipping spreads without parent information) whose prefix,
// or whose prefix and name joined as "{prefix}-{name}", equals the text byte for byte; else no
// parent. A name that matches nothing is not an error.
ParentRef parent_ref(const doc::SpreadList& parents, const json::Value* value);

// Where a page index lies: the document spread's position and the page's position in it.
struct PageAt {
    std::size_t spread = 0;
    std::size_t page = 0;
};

// The number of pages of the document spreads together.
std::uint64_t page_total(const doc::Document& d);
// True when every page's number fits the stored 32-bit width: a start number near the limit
// followed by more pages would otherwise wrap the next page to "0".
bool numbering_fits(const doc::Document& d);
// How many numbers past 4294967295 the longest-running numbering would need (0 when it fits): the
// pages too many for the run that overflows.
std::uint64_t numbering_excess(const doc::Document& d);
// The refusal of an edit after which `numbering_fits` fails.
inline constexpr std::string_view NUMBERING_LIMIT = "page numbers would pass 4294967295";
// The spread and position of page `index`; none at or beyond the page total.
std::optional<PageAt> locate_page(const doc::Document& d, std::uint64_t index);
// Where every page stands, in page order: `locate_page` of each index in one pass over the spreads,
// for a command that visits every page.
std::vector<PageAt> page_places(const doc::Document& d);
// The 0-based index of the first page of document spread `spread` (the pages before it).
std::uint64_t first_page_of(const doc::Document& d, std::size_t spread);

// ---- room for a frame a command makes (place, a generated index or contents, a caption)

// Where a new frame that wants `want` on page `at` goes without covering a frame of the page:
// `want` itself when it covers none; else, when the frame may take another size (`resizable`:
// the text frame of a generated or placed story), the largest part of the page's margins no
// frame covers, when it is at least a third of their width and a quarter of their height; else
// the nearest place of `want`'s own size inside the page that covers none. None when the page
// has no such room: the caller goes onto a new page, or places over the others and says so.
std::optional<geom::Rect> room_on_page(const doc::Document& d, const PageAt& at, const geom::Rect& want,
                                       bool resizable);
// The frames of document spread `spread` (top level, shown) whose bounds overlap `box`.
std::vector<doc::ItemId> frames_under(const doc::Document& d, std::size_t spread, const geom::Rect& box);

// ---- layout adjustment: objects follow a change of their page's margin box

// One page's margin box (`Page::margin_rect`, spread coordinates) and where the page stood.
struct MarginBox {
    doc::SpreadRef spread;
    doc::PageId page;
    geom::Rect rect;
};

// Every page's margin box: the document spreads in order, then the parent spreads, each
// spread's pages in order.
std::vector<MarginBox> margin_boxes(const doc::Document& d);

// Maps the top-level items of each page whose margin box changed since `old` (taken by
// `margin_boxes` from the same document) from the old box onto the new one, scaling x and y
// apart. Every item of a spread belongs to the page whose old box lies horizontally nearest its
// centre (the first on a tie), decided for the whole spread before anything moves, so no item
// is mapped twice. Pages that left their spread, unchanged boxes and old boxes narrower or lower
// than 1e-6 map nothing; an item whose transform has no inverse, or whose result would not be
// finite, stays where it is. Never fails.
void adjust_layout(doc::Document& d, std::span<const MarginBox> old);

// ---- document setup and page sizes

// {"width", "height" (null when not finite), "pages", "startPage", "facingPages", "binding",
// "intent", "bleed", "slug"} of the document.
json::Value document_setup(const doc::Document& d);

// Gives the pages with these 1-based numbers (in list order; numbers naming no page skipped) the
// width and height given (each at least 1), lays their spreads out again, moves the objects and
// vertical guides of every page whose x changed with it (a left page grows on its outer side),
// and lets the page's liquid rule carry its objects from the old size. No regrouping; never
// fails.
void resize_pages(doc::Document& d, std::span<const std::uint64_t> numbers, std::optional<double> width,
                  std::optional<double> height);
// The same for the pages at `pages` (each a page of the document), in that order.
void resize_pages_at(doc::Document& d, std::span<const PageAt> pages, std::optional<double> width,
                     std::optional<double> height);

// Whether every page, guide and top-level item of the document and parent spreads holds finite
// numbers, so the file can store them: the page edits check it after their work and refuse
// with "result out of range" otherwise.
bool finite_layout(const doc::Document& d);

}  // namespace brivane::engine::cmd::layout
