/*
 * Keeps the page selection of each document and turns clicks, drops and menu values into a new
 * selection or command parameters; the document itself is only read. Pages are stored by id, so a
 * selection outlives a reordering, and become flat indices only when a range or a command needs
 * them. The click functions change just the value they are given, so a click takes
 * `read_selection`, the click function, then `write_selection`. A drop goes from payload to
 * `PageDrag` to `drop_command`, which calculates with flat indices as they stand before the move.
 */
#include "ui/panels/pages/selection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/quendrel/image_toc.h"
#include "ui/kit/memory.h"

namespace brivane::ui::panels::pages {

std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    // A spread slot can be null and then counts for no pages; the other walks over the spreads
    // here skip it the same way, so that their flat indices agree.
    for (const auto& s : d.spreads)
        if (s) n += s->pages.size();
    return n;
}

const doc::Page* page_at(const doc::Document& d, std::uint64_t index) { return engine::quendrel::find_page(d, index); }

std::vector<doc::PageId> all_page_ids(const doc::Document& d) {
    std::vector<doc::PageId> out;
    for (const auto& s : d.spreads)
        if (s)
            for (const doc::Page& p : s->pages) out.push_back(p.id);
    return out;
}

std::optional<std::uint64_t> index_of(const doc::Document& d, doc::PageId id) {
    std::uint64_t n = 0;
    for (const auto& s : d.spreads) {
        if (!s) continue;
        for (const doc::Page& p : s->pages) {
            if (p.id == id) return n;
            ++n;
        }
    }
    return std::nullopt;
}

std::vector<doc::PageId> pruned(std::vector<doc::PageId> pages, const doc::Document& d) {
    // The set only answers the lookups; erasing from the vector itself keeps the order in which
    // the pages were added.
    const std::vector<doc::PageId> all = all_page_ids(d);
    const std::set<doc::PageId> present(all.begin(), all.end());
    std::erase_if(pages, [&](doc::PageId p) { return !present.contains(p); });
    return pages;
}

// Walking the document instead of the selection gives the ascending order and drops unknown ids:
// pages 4 and 1, chosen in that order, come out as {1, 4}.
std::vector<std::uint64_t> selected_indices(const doc::Document& d, const std::vector<doc::PageId>& pages) {
    const std::set<doc::PageId> chosen(pages.begin(), pages.end());
    std::vector<std::uint64_t> out;
    std::uint64_t n = 0;
    for (const doc::PageId id : all_page_ids(d)) {
        if (chosen.contains(id)) out.push_back(n);
        ++n;
    }
    return out;
}

void click_page(PageSelection& sel, const doc::Document& d, std::uint64_t index, input::Modifiers mods,
                std::uint64_t current) {
    const doc::Page* page = page_at(d, index);
    if (!page) return;
    const bool add = mods.ctrl || mods.command || mods.mac_cmd;
    if (mods.shift) {
        // With the anchor on page 2, a Shift click on page 5 selects 2 to 5. The anchor is left
        // where it is, so a following Shift click on page 3 gives 2 to 3, measured from the same
        // page.
        std::uint64_t start = current;
        if (sel.anchor)
            if (auto a = index_of(d, *sel.anchor)) start = *a;
        if (!add) sel.pages.clear();
        const std::uint64_t lo = std::min(start, index), hi = std::max(start, index);
        for (std::uint64_t i = lo; i <= hi; ++i) {
            const doc::Page* p = page_at(d, i);
            // `lo` is at most the clicked page, which exists, so only the upper end can run past
            // the document, when `current` lies beyond the last page.
            if (!p) break;
            // With Ctrl/Cmd the old selection is still there and may overlap the range; the search
            // keeps an id from being listed twice.
            if (std::ranges::find(sel.pages, p->id) == sel.pages.end()) sel.pages.push_back(p->id);
        }
        return;
    }
    if (add) {
        if (auto it = std::ranges::find(sel.pages, page->id); it != sel.pages.end()) sel.pages.erase(it);
        else sel.pages.push_back(page->id);
        // The page becomes the anchor even when the toggle has just removed it from the selection.
        sel.anchor = page->id;
        return;
    }
    sel.pages = {page->id};
    sel.anchor = page->id;
}

void secondary_click_page(PageSelection& sel, const doc::Document& d, std::uint64_t index) {
    const doc::Page* page = page_at(d, index);
    // A page that is already selected leaves the selection untouched, so the menu can act on
    // several pages at once.
    if (!page || std::ranges::find(sel.pages, page->id) != sel.pages.end()) return;
    sel.pages = {page->id};
    sel.anchor = page->id;
}

namespace {

kit::MemoryKey selection_key(std::uint64_t doc_key, std::string_view what) {
    // The document's key is part of the memory key, which gives each open document its own
    // selection.
    const std::string key = std::to_string(doc_key);
    return kit::text_key({what, key});
}

}  // namespace

PageSelection read_selection(std::uint64_t doc_key, const doc::Document& d) {
    PageSelection sel;
    kit::IdMemory& m = kit::memory();
    if (const auto* pages = m.get<std::vector<doc::PageId>>(selection_key(doc_key, "selected_document_pages")))
        sel.pages = pruned(*pages, d);
    // The anchor is not pruned like the pages: `click_page` looks it up with `index_of` and falls
    // back to the current page when it is gone.
    if (const auto* anchor = m.get<doc::PageId>(selection_key(doc_key, "selected_document_pages_anchor")))
        sel.anchor = *anchor;
    return sel;
}

void write_selection(std::uint64_t doc_key, const PageSelection& sel) {
    kit::IdMemory& m = kit::memory();
    // An empty list is written too, otherwise a cleared selection would come back at the next
    // read.
    m.set(selection_key(doc_key, "selected_document_pages"), sel.pages);
    if (sel.anchor) m.set(selection_key(doc_key, "selected_document_pages_anchor"), *sel.anchor);
}

kit::DragPayload to_payload(const PageDrag& drag, const std::vector<std::optional<std::string>>& parents) {
    // The lowest bit tells the two kinds apart and the rest is the number: page 5 travels as 10,
    // the parent in row 2 as 5.
    if (drag.kind == PageDrag::Kind::Page) return {PAGE_DRAG_KIND, drag.page << 1};
    // A prefix that is not found in `parents` leaves row 0.
    std::uint64_t row = 0;
    for (std::size_t i = 0; i < parents.size(); ++i)
        if (parents[i] == drag.prefix) {
            row = i;
            break;
        }
    return {PAGE_DRAG_KIND, (row << 1) | 1};
}

std::optional<PageDrag> from_payload(const kit::DragPayload& payload,
                                     const std::vector<std::optional<std::string>>& parents) {
    if (payload.kind != PAGE_DRAG_KIND) return std::nullopt;
    if ((payload.value & 1) == 0) return PageDrag{PageDrag::Kind::Page, payload.value >> 1, std::nullopt};
    const std::uint64_t row = payload.value >> 1;
    // The row is only a position, so both directions need the same `parents` list; a row past its
    // end is refused.
    if (row >= parents.size()) return std::nullopt;
    return PageDrag{PageDrag::Kind::Parent, 0, parents[row]};
}

std::vector<std::uint64_t> dragged_pages(const doc::Document& d, const std::vector<doc::PageId>& selected,
                                         std::uint64_t dragged) {
    std::vector<std::uint64_t> pages = selected_indices(d, selected);
    if (std::ranges::find(pages, dragged) == pages.end()) pages = {dragged};
    return pages;
}

namespace {

// The first page index of each spread, and the page count after the last.
std::vector<std::uint64_t> spread_starts(const doc::Document& d) {
    // Spreads of 1, 2 and 2 pages give {0, 1, 3, 5}. A null spread repeats the start of the next
    // one, which keeps positions here equal to positions in `d.spreads`.
    std::vector<std::uint64_t> starts;
    std::uint64_t n = 0;
    for (const auto& s : d.spreads) {
        starts.push_back(n);
        if (s) n += s->pages.size();
    }
    starts.push_back(n);
    return starts;
}

// The spread holding page `index`, by its position; the spread count beyond the last page.
std::size_t spread_of(const std::vector<std::uint64_t>& starts, std::uint64_t index) {
    // Page 2 in {0, 1, 3, 5}: the first start above it is 3, at position 2, so the page is in
    // spread 1. Among equal starts this lands on the last, the spread that really has pages.
    const auto it = std::ranges::upper_bound(starts.begin(), starts.end() - 1, index);
    return static_cast<std::size_t>(it - starts.begin()) - 1;
}

}  // namespace

bool whole_spreads(const doc::Document& d, const std::vector<std::uint64_t>& pages) {
    if (pages.empty()) return false;
    const std::vector<std::uint64_t> starts = spread_starts(d);
    const std::set<std::uint64_t> chosen(pages.begin(), pages.end());
    for (const std::uint64_t p : pages) {
        const std::size_t s = spread_of(starts, p);
        if (s + 1 >= starts.size()) return false;
        for (std::uint64_t k = starts[s]; k < starts[s + 1]; ++k)
            if (!chosen.contains(k)) return false;
    }
    return true;
}

std::optional<std::string> drop_command(const doc::Document& d, const std::vector<doc::PageId>& selected,
                                        const PageDrag& drag, DropAt at, json::Value& args) {
    if (drag.kind == PageDrag::Kind::Parent) {
        if (at.kind != DropAt::Kind::Page) return std::nullopt;
        // "[None]" is sent as an explicit null.
        json::Value parent = drag.prefix ? json::Value(*drag.prefix) : json::Value(nullptr);
        args = {{"pages", json::Value::array({at.index})}, {"parent", parent}};
        return "layout.pages.applyParent";
    }
    const std::uint64_t total = page_count(d);
    if (drag.page >= total) return std::nullopt;
    // Never empty, since it falls back to the dragged page, so `pages.front()` below is valid.
    const std::vector<std::uint64_t> pages = dragged_pages(d, selected, drag.page);
    const std::vector<std::uint64_t> starts = spread_starts(d);
    // The place among the pages as they are now where the moved pages go in front of.
    std::uint64_t before = 0;
    if (at.kind == DropAt::Kind::Gap) {
        // `starts` has one entry more than there are spreads, so the gap after the last spread
        // maps to the page count.
        before = starts[std::min<std::size_t>(at.index, starts.size() - 1)];
    } else {
        // A drop on one of the moved pages names no new place.
        if (at.index >= total || std::ranges::find(pages, at.index) != pages.end()) return std::nullopt;
        // The direction is judged from the first moved page, also when the selection has holes.
        const bool forward = at.index > pages.front();
        if (whole_spreads(d, pages)) {
            const std::size_t s = spread_of(starts, at.index);
            before = forward ? starts[s + 1] : starts[s];
        } else {
            before = forward ? at.index + 1 : at.index;
        }
    }
    // Where the first moved page ends: that place less the moved pages in front of it.
    const auto ahead = static_cast<std::uint64_t>(std::ranges::count_if(pages, [&](std::uint64_t p) { return p < before; }));
    // Taking the moved pages out shifts the target down. With five pages, page 1 dropped on page 3
    // has `before` 4 and one page ahead, so it ends at 3; page 3 dropped on page 1 has `before` 1
    // and none ahead, so it ends at 1.
    const std::uint64_t to = std::min(before - ahead, total - 1);
    bool stays = true;
    // The moved pages end up next to each other from `to` on, so nothing changes only if they
    // already stand exactly there.
    for (std::size_t k = 0; k < pages.size(); ++k) stays = stays && pages[k] == to + k;
    if (stays) return std::nullopt;
    json::Value from = json::Value::array();
    for (const std::uint64_t p : pages) from.push_back(p);
    // One page is sent as a plain number, several as an array.
    args = {{"from", pages.size() == 1 ? json::Value(pages.front()) : std::move(from)}, {"to", to}};
    return "layout.pages.move";
}

std::vector<ParentRow> parent_rows(const doc::Document& d) {
    std::vector<ParentRow> rows{{"[None]", std::nullopt, 1, std::nullopt}};
    for (std::size_t i = 0; i < d.parents.size(); ++i) {
        const auto& s = d.parents[i];
        if (!s) continue;
        ParentRow row;
        row.pages = s->pages.size();
        // Null parents get no row, so the position is kept separately: with the second of three
        // parents null, the rows after "[None]" hold 0 and 2.
        row.spread = i;
        if (s->parent) {
            row.label = s->parent->prefix + "-" + s->parent->name;
            row.prefix = s->parent->prefix;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

double spine_x(const doc::Spread& s) {
    if (s.pages.empty()) return 0;
    for (const doc::Page& p : s.pages)
        if (p.side == doc::PageSide::Right) return p.x;
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    bool all_left = true;
    for (const doc::Page& p : s.pages) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x + p.width);
        all_left = all_left && p.side == doc::PageSide::Left;
    }
    // A lone page at x 0 that is 600 wide and neither left nor right gives 300; as a left page it
    // gives 600.
    return all_left ? hi : (lo + hi) / 2;
}

json::Value page_size_args(const std::vector<std::uint64_t>& selected, double width_mm, double height_mm) {
    json::Value pages = json::Value::array();
    // This command counts pages from 1, whereas `margins_args` sends the flat index unchanged; the
    // two loops must not be merged.
    for (const std::uint64_t i : selected) pages.push_back(i + 1);
    return {{"pages", pages}, {"width", width_mm * PT_PER_MM}, {"height", height_mm * PT_PER_MM}};
}

json::Value margins_args(const std::vector<std::uint64_t>& selected, double margin_mm) {
    json::Value pages = json::Value::array();
    for (const std::uint64_t i : selected) pages.push_back(i);
    return {{"pages", pages}, {"margins", margin_mm * PT_PER_MM}};
}

std::pair<double, double> default_size_mm(const doc::Document& d, std::uint64_t page) {
    if (const doc::Page* p = page_at(d, page)) return {p->width / PT_PER_MM, p->height / PT_PER_MM};
    return {210, 297};
}

double held(double value, double lo, double hi, double fallback) {
    // `std::clamp` would let NaN through, so it is caught first, along with the infinities; the
    // fallback is clamped as well.
    if (!std::isfinite(value)) return std::clamp(fallback, lo, hi);
    return std::clamp(value, lo, hi);
}

}  // namespace brivane::ui::panels::pages
