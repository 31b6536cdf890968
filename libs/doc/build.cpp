// The page operations of `Document`: inserting, deleting and moving pages, regrouping pages
// into spreads, parent spreads, and page numbers and names.
//
// Every operation checks what can fail before it changes anything. An item belongs to the page
// under the horizontal centre of its bounds (`Spread::page_of`), and moves with its page by a
// horizontal translation of its transform, copied first when another snapshot shares it.

#include "doc/document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "doc/attrs/numbering.h"
#include "doc/item/item.h"
#include "doc/page_appender.h"
#include "doc/page_names.h"
#include "json/log.h"

namespace brivane::doc {
namespace {

constexpr const char* LOGGER = "brivane_doc::build";
constexpr std::size_t MAX_SPREAD_PAGES = 10;

double centre_x(const Item& item) {
    const geom::Rect b = item.bounds();
    return (b.x0 + b.x1) * 0.5;
}

// Moves an item sideways: its transform followed by a translation by (d, 0).
void shift(Shared<Item>& item, double d) { make_mut(item).xf.m[4] += d; }

// Where an item of a spread lies: the index and x of its page, taken before the pages change;
// no page for an item whose centre is not a number.
struct ItemPlace {
    std::optional<std::size_t> page;
    double x = 0.0;
};

std::vector<ItemPlace> item_places(const Spread& s) {
    std::vector<ItemPlace> places;
    places.reserve(s.items.size());
    for (const Shared<Item>& item : s.items) {
        const double c = centre_x(*item);
        const auto page = std::isnan(c) ? std::nullopt : s.page_at_x(c);
        places.push_back({page, page ? s.pages[*page].x : 0.0});
    }
    return places;
}

// After a spread's pages were changed and laid out again: moves each item by the change of x of
// the page it lay on, which is now at index `now(index before)` (none for a page taken out:
// its items stay). Every item stays on its page, also when a right-to-left pair grows or
// shrinks and its pages trade places.
template <class Now>
void follow_pages(Spread& s, const std::vector<ItemPlace>& before, Now now) {
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        if (!before[i].page) continue;
        const std::optional<std::size_t> page = now(*before[i].page);
        if (!page || *page >= s.pages.size()) continue;
        const double d = s.pages[*page].x - before[i].x;
        if (d != 0.0) shift(s.items[i], d);
    }
}

// Whether an item lies within the run of its spread's pages from side to side, a hair of
// rounding allowed; false without pages or for bounds that are not numbers.
bool within_pages(const Spread& s, const Item& item) {
    if (s.pages.empty()) return false;
    double lo = s.pages.front().x, hi = lo;
    for (const Page& p : s.pages) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x + p.width);
    }
    constexpr double HAIR = 0.01;
    const geom::Rect b = item.bounds();
    return b.x0 >= lo - HAIR && b.x1 <= hi + HAIR;
}

// The index a page keeps when the page at `gone` is taken out of its list; none for that page.
std::optional<std::size_t> without(std::size_t page, std::size_t gone) {
    if (page == gone) return std::nullopt;
    return page < gone ? page : page - 1;
}

// Where a document page index lies: the spread's position in the list and the page's in it.
struct PagePos {
    std::size_t spread = 0;
    std::size_t page = 0;
};

// The document page order over a list of spreads: page counts summed spread by spread, so
// that a page index is found by a binary search.
class PageOrder {
public:
    explicit PageOrder(const SpreadList& spreads) {
        ends_.reserve(spreads.size());
        uint64_t n = 0;
        for (const Shared<Spread>& s : spreads) ends_.push_back(n += s->pages.size());
    }
    uint64_t total() const { return ends_.empty() ? 0 : ends_.back(); }
    // The spread holding page `index` and the page's position in it; none at or beyond the end.
    std::optional<PagePos> locate(uint64_t index) const {
        const auto it = std::upper_bound(ends_.begin(), ends_.end(), index);
        if (it == ends_.end()) return std::nullopt;
        const auto spread = static_cast<std::size_t>(it - ends_.begin());
        const uint64_t before = spread == 0 ? 0 : ends_[spread - 1];
        return PagePos{spread, static_cast<std::size_t>(index - before)};
    }

private:
    std::vector<uint64_t> ends_;  // pages in the spreads up to and including each one
};

Page new_page(PageId id, double width, double height, const Margins& margins, uint32_t columns, double gutter,
              std::optional<SpreadId> parent) {
    Page p;
    p.id = id;
    p.width = width;
    p.height = height;
    p.margins = margins;
    p.columns.count = columns == 0 ? 1 : columns;
    p.columns.gutter = gutter;
    p.parent = parent;
    return p;
}

// Refuses an operation whose new identifiers (at most `needed`) would carry the counter past
// MAX_NEXT_ID: the integrity check refuses such a document when it is opened again.
DocStatus check_ids(uint64_t nextId, unsigned __int128 needed) {
    if (nextId <= MAX_NEXT_ID && needed <= MAX_NEXT_ID - nextId) return {};
    return std::unexpected(DocError::message(
        fmt::format("the page change needs {} new identifiers, more than the document has left",
                    static_cast<uint64_t>(std::min<unsigned __int128>(needed, UINT64_MAX)))));
}

// The section that numbers page `index`: the one with the greatest start at or before it, the
// last of equals in list order; none when every section starts after it.
const Section* governing(std::span<const Section> sections, uint64_t index) {
    const Section* found = nullptr;
    for (const Section& s : sections)
        if (s.start <= index && (!found || s.start >= found->start)) found = &s;
    return found;
}

// The notional number of page 0: the start number of the first section that starts there.
uint32_t first_number(const Document& d) {
    for (const Section& s : d.sections) {
        if (s.start != 0) continue;
        return s.startNumber ? *s.startNumber : 1;
    }
    return 1;
}

bool kept_whole(const Spread& s) { return !s.allowShuffle && s.pages.size() >= 2; }

// Regroups the pages into new spreads (Document::repaginate), the identifiers already checked.
// With `from`, only the spreads from that one on, which follow `before` pages of spreads that
// the regrouping leaves as they are (see PageAppender).
void regroup(Document& d, std::size_t from = 0, uint64_t before = 0) {
    // A page of the sequence with the items on it; each item remembers the x of the page it
    // came from, so that it moves once, by the change of its page's x.
    struct Carried {
        Shared<Item> item;
        double from = 0.0;
    };
    struct Loose {
        Page page;
        std::vector<Carried> items;
    };
    // A page of the sequence: loose, or one of a spread whose pages are exactly one new group,
    // already laid out as the group will be, which is kept whole (on the first of its pages)
    // and takes only a new identifier.
    struct Slot {
        std::unique_ptr<Loose> loose;
        Shared<Spread> whole;
    };
    struct Kept {
        Shared<Spread> spread;
        uint64_t anchor = 0;  // pages of the sequence before it
        bool pageless = false;
    };

    // Notional page numbers start at the first section that starts at page 0.
    const uint32_t first = first_number(d);
    const bool facing = d.settings->facingPages, rtl = d.settings->rightToLeftBinding;

    // The pages of the sequence, and whether items without a page must be carried onto pages.
    std::size_t total = 0;
    bool carried_loose = false;
    for (std::size_t i = from; i < d.spreads.size(); ++i) {
        const Spread& spread = *d.spreads[i];
        if (kept_whole(spread)) continue;
        total += spread.pages.size();
        carried_loose = carried_loose || (spread.pages.empty() && !spread.items.empty());
    }
    // Sequence page k is document page before + k.
    const auto even = [&](std::size_t k) { return (first + static_cast<uint32_t>(before + k)) % 2 == 0; };
    // The number of pages of the group that starts at sequence page k, and the side of its
    // page i, as the grouping below forms them.
    const auto group_size = [&](std::size_t k) -> std::size_t {
        return facing && k + 1 < total && !even(k + 1) ? 2 : 1;
    };
    const auto side_in = [&](std::size_t k, std::size_t size, std::size_t i) {
        if (!facing) return PageSide::Single;
        if (size == 2) return (i == 0) != rtl ? PageSide::Left : PageSide::Right;
        return even(k) != rtl ? PageSide::Left : PageSide::Right;
    };
    // Whether the spread, its pages starting at sequence page k (a group start), comes out of
    // the regrouping as it is: its pages one group, their sides and places unchanged, its items
    // already in page order, and nothing carried onto its pages.
    const auto unchanged = [&](const Spread& s, std::size_t k) {
        const std::size_t n = s.pages.size();
        if (carried_loose || n == 0 || s.parent || group_size(k) != n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (s.pages[i].side != side_in(k, n, i)) return false;
        // Where `page::place` puts one page, or a pair (a right page before a left one swapped).
        if (n == 1) return s.pages[0].x == 0.0;
        const bool swapped = s.pages[0].side == PageSide::Right && s.pages[1].side == PageSide::Left;
        if (swapped ? s.pages[1].x != 0.0 || s.pages[0].x != s.pages[1].width
                    : s.pages[0].x != 0.0 || s.pages[1].x != s.pages[0].width)
            return false;
        std::size_t last = 0;
        for (const Shared<Item>& item : s.items) {
            const std::size_t on = *page::page_at_x(s.pages, centre_x(*item));
            if (on < last) return false;
            last = on;
        }
        return true;
    };

    std::vector<Shared<Spread>> old(std::make_move_iterator(d.spreads.begin() + static_cast<std::ptrdiff_t>(from)),
                                    std::make_move_iterator(d.spreads.end()));
    d.spreads.resize(from);
    std::vector<Slot> sequence;
    sequence.reserve(total);
    std::vector<Kept> kept;
    std::size_t group_start = 0;  // the sequence page the next group starts at
    for (Shared<Spread>& spread : old) {
        if (kept_whole(*spread)) {
            kept.push_back({std::move(spread), sequence.size()});
            continue;
        }
        while (group_start < sequence.size()) group_start += group_size(group_start);
        if (group_start == sequence.size() && unchanged(*spread, group_start)) {
            const std::size_t n = spread->pages.size();
            sequence.emplace_back();
            sequence.back().whole = std::move(spread);
            sequence.resize(sequence.size() + n - 1);
            continue;
        }
        // Taking the parts out of a spread that no snapshot shares leaves its items unshared,
        // so that moving them copies nothing.
        const bool own = spread.use_count() == 1;
        std::vector<Page> pages = own ? std::move(spread->pages) : spread->pages;
        std::vector<Shared<Item>> items = own ? std::move(spread->items) : spread->items;
        if (pages.empty()) {
            // Items without a page go to the last page so far, else to the next one; with no page
            // anywhere the spread stays as it is.
            if (items.empty()) continue;
            if (sequence.empty()) {
                if (own) {
                    spread->items = std::move(items);
                    spread->pages = std::move(pages);
                }
                kept.push_back({std::move(spread), 0, true});
                continue;
            }
            for (Shared<Item>& item : items) sequence.back().loose->items.push_back({std::move(item), 0.0});
            spread.reset();
            continue;
        }
        const std::size_t base = sequence.size();
        for (const Page& p : pages) sequence.push_back({std::make_unique<Loose>(Loose{p, {}}), nullptr});
        if (base == 0) {
            // The first page takes what pageless d.spreads before it held.
            for (Kept& k : kept) {
                if (!k.pageless) continue;
                for (const Shared<Item>& item : k.spread->items) sequence[0].loose->items.push_back({item, 0.0});
                k.spread.reset();
            }
            std::erase_if(kept, [](const Kept& k) { return k.pageless; });
        }
        for (Shared<Item>& item : items) {
            const std::size_t k = pages.size() == 1 ? 0 : *page::page_at_x(pages, centre_x(*item));
            sequence[base + k].loose->items.push_back({std::move(item), pages[k].x});
        }
        spread.reset();
    }
    old.clear();

    std::vector<Shared<Spread>> formed;
    std::vector<std::size_t> group;
    const auto flush = [&] {
        if (Shared<Spread>& whole = sequence[group.front()].whole) {
            Spread& kept_as_is = make_mut(whole);
            kept_as_is.id = SpreadId(take_ids(d.nextId));
            kept_as_is.allowShuffle = true;
            formed.push_back(std::move(whole));
            group.clear();
            return;
        }
        auto spread = make_shared_part<Spread>();
        spread->id = SpreadId(take_ids(d.nextId));
        if (!facing) {
            for (std::size_t k : group) sequence[k].loose->page.side = PageSide::Single;
        } else if (group.size() == 2) {
            sequence[group[0]].loose->page.side = rtl ? PageSide::Right : PageSide::Left;
            sequence[group[1]].loose->page.side = rtl ? PageSide::Left : PageSide::Right;
        }
        spread->pages.reserve(group.size());
        for (std::size_t k : group) spread->pages.push_back(std::move(sequence[k].loose->page));
        page::place(spread->pages);
        for (std::size_t i = 0; i < group.size(); ++i) {
            const double x = spread->pages[i].x;
            for (Carried& c : sequence[group[i]].loose->items) {
                if (x - c.from != 0.0) shift(c.item, x - c.from);
                spread->items.push_back(std::move(c.item));
            }
        }
        formed.push_back(std::move(spread));
        group.clear();
    };
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        if (!facing) {
            group.push_back(k);
            flush();
            continue;
        }
        const bool at_even = even(k);
        if (sequence[k].loose) sequence[k].loose->page.side = at_even != rtl ? PageSide::Left : PageSide::Right;
        if (at_even && !group.empty()) flush();
        group.push_back(k);
        if (group.size() == 2 || k + 1 == sequence.size()) flush();
    }

    // Kept d.spreads go back in front of the first new spread at which the pages before them
    // number at least their anchor; equal anchors keep their order.
    uint64_t pages_before = 0;
    std::size_t next_kept = 0;
    for (Shared<Spread>& spread : formed) {
        while (next_kept < kept.size() && kept[next_kept].anchor <= pages_before)
            d.spreads.push_back(std::move(kept[next_kept++].spread));
        pages_before += spread->pages.size();
        d.spreads.push_back(std::move(spread));
    }
    while (next_kept < kept.size()) d.spreads.push_back(std::move(kept[next_kept++].spread));
}

// ---------------------------------------------------------------------------------------------
// Inserting, deleting and moving pages

// `count` new pages applying `parent`, with the size, margins and columns of `lender`, or without
// one the settings' size, margins 36, one column and gutter 12.
std::vector<Page> new_pages(Document& d, const Page* lender, uint64_t count, std::optional<SpreadId> parent) {
    double width = d.settings->pageWidth, height = d.settings->pageHeight, gutter = 12.0;
    Margins margins{36.0, 36.0, 36.0, 36.0};
    uint32_t columns = 1;
    if (lender) {
        width = lender->width;
        height = lender->height;
        margins = lender->margins;
        columns = lender->columns.count;
        gutter = lender->columns.gutter;
    }
    std::vector<Page> pages;
    pages.reserve(count);
    for (uint64_t i = 0; i < count; ++i)
        pages.push_back(new_page(PageId(take_ids(d.nextId)), width, height, margins, columns, gutter, parent));
    return pages;
}

// A new spread of `pages`, laid out, at position `at` of the document spreads.
void add_spread(Document& d, std::vector<Page> pages, std::size_t at) {
    auto spread = make_shared_part<Spread>();
    spread->id = SpreadId(take_ids(d.nextId));
    spread->pages = std::move(pages);
    page::place(spread->pages);
    d.spreads.insert(d.spreads.begin() + static_cast<std::ptrdiff_t>(at), std::move(spread));
}

// The pages, a new spread, and the repagination's spreads (one per page at most).
DocStatus check_insert_ids(uint64_t nextId, uint64_t count, uint64_t total) {
    return check_ids(nextId, static_cast<unsigned __int128>(count) * 2 + total + 1);
}

// A section starts on a page, not at a position: the page operations note each section's first
// page before the pages change and put every section back on it afterwards, so pages inserted
// after a page join its section and a section keeps its numbering wherever its pages go.
class SectionPins {
public:
    explicit SectionPins(const Document& d) {
        for (const Shared<Spread>& s : d.spreads)
            for (const Page& p : s->pages) order_.push_back(p.id);
    }

    // Each section on the page it started on. A section whose first page went starts on the next
    // page of it that is left, and goes with its last. The first page's section stays first
    // unless another comes to the front. One that starts beyond the last page keeps its start.
    void restore(Document& d) const {
        if (d.sections.empty()) return;
        std::map<PageId, uint64_t> now;
        uint64_t total = 0;
        for (const Shared<Spread>& s : d.spreads)
            for (const Page& p : s->pages) now.emplace(p.id, total++);
        const uint64_t was = order_.size();
        std::vector<uint64_t> starts;
        for (const Section& s : d.sections) starts.push_back(s.start);
        std::ranges::sort(starts);
        const auto next_start = [&](uint64_t start) {
            const auto it = std::ranges::upper_bound(starts, start);
            return it == starts.end() ? was : std::min(*it, was);
        };
        std::vector<std::pair<Section, bool>> kept;  // with whether it started on the first page
        kept.reserve(d.sections.size());
        for (const Section& s : d.sections) {
            Section moved = s;
            if (s.start < was) {
                std::optional<uint64_t> at;
                for (uint64_t i = s.start; i < next_start(s.start) && !at; ++i)
                    if (const auto found = now.find(order_[i]); found != now.end()) at = found->second;
                if (!at) continue;
                moved.start = *at;
            }
            kept.emplace_back(std::move(moved), s.start == 0);
        }
        if (std::ranges::none_of(kept, [](const auto& k) { return k.first.start == 0; }))
            for (auto& [section, first] : kept)
                if (first) section.start = 0;
        std::vector<Section> out;
        out.reserve(kept.size());
        for (auto& k : kept) out.push_back(std::move(k.first));
        std::ranges::stable_sort(out, {}, &Section::start);
        d.sections = std::move(out);
    }

private:
    std::vector<PageId> order_;  // the pages before the change, in order
};

}  // namespace

DocResult<std::vector<PageId>> Document::insert_pages(std::optional<uint64_t> after, uint64_t count,
                                                                     std::optional<SpreadId> parent) {
    if (count == 0) return std::vector<PageId>{};
    const PageOrder order(spreads);
    const uint64_t total = order.total();
    if (auto ok = check_insert_ids(nextId, count, total); !ok) return std::unexpected(std::move(ok.error()));

    const uint64_t m = !after ? 0 : *after >= total ? total : *after + 1;
    const SectionPins sections(*this);

    // The page before the insertion point (the first page when inserting at the start) lends
    // its size, margins and columns.
    const Page* lender = nullptr;
    if (total > 0) {
        const PagePos t = *order.locate(std::min(total - 1, std::max<uint64_t>(m, 1) - 1));
        lender = &spreads[t.spread]->pages[t.page];
    }
    std::vector<Page> pages = new_pages(*this, lender, count, parent);
    std::vector<PageId> ids;
    ids.reserve(count);
    for (const Page& p : pages) ids.push_back(p.id);

    const std::optional<PagePos> at = order.locate(m);
    if (!at || (at->page == 0 && !spreads[at->spread]->allowShuffle)) {
        // After the last page, or in front of a spread that is kept together: a spread of its own.
        add_spread(*this, std::move(pages), at ? at->spread : spreads.size());
    } else {
        Spread& s = make_mut(spreads.mut(at->spread));
        const std::vector<ItemPlace> before = item_places(s);
        const std::size_t p = at->page;
        s.pages.insert(s.pages.begin() + static_cast<std::ptrdiff_t>(p), std::make_move_iterator(pages.begin()),
                       std::make_move_iterator(pages.end()));
        page::place(s.pages);
        follow_pages(s, before, [&](std::size_t i) { return std::optional(i < p ? i : i + ids.size()); });
    }
    regroup(*this);
    sections.restore(*this);
    return ids;
}

DocStatus Document::delete_pages(std::span<const uint64_t> indices) {
    const PageOrder order(spreads);
    const uint64_t total = order.total();
    if (indices.size() >= total) return std::unexpected(DocError::message("a document needs at least one page"));
    if (auto ok = check_ids(nextId, total); !ok) return ok;
    const SectionPins sections(*this);

    std::vector<std::pair<std::size_t, std::size_t>> doomed;
    doomed.reserve(indices.size());
    for (uint64_t i : indices)
        if (auto at = order.locate(i)) doomed.emplace_back(at->spread, at->page);
    std::ranges::sort(doomed);
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());

    // The items go with their pages, decided on the spreads as they stand.
    std::vector<ItemId> items;
    for (const auto& [spread, page] : doomed) {
        const Spread& s = *spreads[spread];
        for (const Shared<Item>& item : s.items)
            if (s.page_of(*item) == page) items.push_back(item->id);
    }
    for (ItemId id : items) {
        if (auto removed = remove_item(id); !removed)
            json::module_logger(LOGGER)->warn("deleting pages: item {} stays: {}", to_string(id),
                                              removed.error().message());
    }

    // Every remaining item moves by its own page's change of x: in a right-to-left pair that a
    // deletion leaves behind, the pages trade places.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        Spread& s = make_mut(spreads.mut(it->first));
        const std::vector<ItemPlace> before = item_places(s);
        const std::size_t gone = it->second;
        s.pages.erase(s.pages.begin() + static_cast<std::ptrdiff_t>(gone));
        page::place(s.pages);
        follow_pages(s, before, [&](std::size_t i) { return without(i, gone); });
    }
    // A spread left with items but no pages (an item whose removal failed) stays, so that the
    // repagination hands its items to a page rather than drop them.
    for (std::size_t i = spreads.size(); i-- > 0;)
        if (spreads[i]->pages.empty() && spreads[i]->items.empty()) spreads.erase(i);
    regroup(*this);
    sections.restore(*this);
    return {};
}

DocStatus Document::move_page(uint64_t from, uint64_t to) {
    const uint64_t one[] = {from};
    if (auto moved = move_pages(one, to); !moved) return std::unexpected(std::move(moved.error()));
    return {};
}

DocResult<PagesMoved> Document::move_pages(std::span<const uint64_t> asked, uint64_t to) {
    if (asked.empty()) return std::unexpected(DocError::message("no pages to move"));
    const PageOrder order(spreads);
    const uint64_t total = order.total();
    const uint64_t greatest = std::max(to, *std::ranges::max_element(asked));
    if (spreads.empty() || greatest >= total) return std::unexpected(DocError(DocError::NoSuchPage{greatest}));
    if (auto ok = check_ids(nextId, static_cast<unsigned __int128>(total) * 2); !ok)
        return std::unexpected(std::move(ok.error()));

    const auto id_at = [&](uint64_t index) {
        const PagePos at = *order.locate(index);
        return spreads[at.spread]->pages[at.page].id;
    };
    std::set<PageId> asked_ids;
    for (uint64_t i : asked) asked_ids.insert(id_at(i));
    const PageId target = id_at(to);

    // What moves as one: single-sided every page stands alone, but a spread kept together.
    std::vector<std::vector<PageId>> units;
    for (const Shared<Spread>& s : spreads) {
        if (kept_whole(*s)) units.emplace_back();
        for (const Page& p : s->pages) {
            if (!kept_whole(*s)) units.emplace_back();
            units.back().push_back(p.id);
        }
    }
    const auto moves = [&](const std::vector<PageId>& u) {
        return std::ranges::any_of(u, [&](PageId id) { return asked_ids.contains(id); });
    };
    // Where the block goes among the pages that stay: `to` of them before it, rounded up past a
    // kept spread it would split, or the place of a kept spread that moves and holds the target.
    std::vector<std::size_t> block, rest;
    uint64_t rest_pages = 0, place = to;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const bool moving = moves(units[u]);
        if (moving && units[u].size() >= 2 && std::ranges::find(units[u], target) != units[u].end())
            place = rest_pages;
        (moving ? block : rest).push_back(u);
        if (!moving) rest_pages += units[u].size();
    }
    std::vector<std::size_t> now;
    uint64_t before = 0;
    bool placed = false;
    for (std::size_t u : rest) {
        if (!placed && before >= place) {
            now.insert(now.end(), block.begin(), block.end());
            placed = true;
        }
        now.push_back(u);
        before += units[u].size();
    }
    if (!placed) now.insert(now.end(), block.begin(), block.end());

    std::set<PageId> moved_ids;
    for (std::size_t u : block) moved_ids.insert(units[u].begin(), units[u].end());
    const auto moved_indices = [&] {
        std::vector<uint64_t> at;
        uint64_t n = 0;
        for (const Shared<Spread>& s : spreads)
            for (const Page& p : s->pages) {
                if (moved_ids.contains(p.id)) at.push_back(n);
                ++n;
            }
        return at;
    };
    PagesMoved done;
    done.was = moved_indices();
    if (std::ranges::is_sorted(now)) {
        done.pages = done.was;
        return done;
    }

    // The items that lie within their spread's pages now, to tell those the move pairs apart.
    std::set<ItemId> within;
    for (const Shared<Spread>& s : spreads)
        for (const Shared<Item>& item : s->items)
            if (within_pages(*s, *item)) within.insert(item->id);

    const SectionPins sections(*this);
    const bool facing = settings->facingPages;
    settings.mut().facingPages = false;
    regroup(*this);
    // The spreads are the units now, each found by its first page; a spread without pages (items
    // with nowhere to go) stays in front.
    std::map<PageId, Shared<Spread>> by_first;
    std::vector<Shared<Spread>> reordered;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        if (spreads[i]->pages.empty()) reordered.push_back(spreads[i]);
        else by_first.emplace(spreads[i]->pages.front().id, spreads[i]);
    }
    for (std::size_t u : now) reordered.push_back(std::move(by_first.at(units[u].front())));
    spreads.assign(std::move(reordered));
    settings.mut().facingPages = facing;
    regroup(*this);
    sections.restore(*this);

    done.pages = moved_indices();
    done.changed = true;
    for (const Shared<Spread>& s : spreads)
        for (const Shared<Item>& item : s->items)
            if (within.contains(item->id) && !within_pages(*s, *item)) done.overhanging.push_back(item->id);
    return done;
}

DocStatus Document::page_to_spread(uint64_t page, uint64_t spread) {
    const PageOrder order(spreads);
    if (page >= order.total()) return std::unexpected(DocError(DocError::NoSuchPage{page}));
    if (spread >= spreads.size()) return std::unexpected(DocError::message(fmt::format("no spread {}", spread)));
    const PagePos at = *order.locate(page);
    if (at.spread == spread) return {};
    if (spreads[spread]->pages.size() >= MAX_SPREAD_PAGES)
        return std::unexpected(DocError::message("a spread holds at most 10 pages"));
    const SectionPins sections(*this);

    Spread& source = make_mut(spreads.mut(at.spread));
    const std::vector<ItemPlace> places = item_places(source);
    const Page moved = source.pages[at.page];
    source.pages.erase(source.pages.begin() + static_cast<std::ptrdiff_t>(at.page));
    page::place(source.pages);
    // The page's items go with it; the last page of a spread takes every item of the spread, as
    // the page that all of them lie on. Every other item moves by its own page's change of x,
    // so the pages of a right-to-left pair left behind keep their items when they trade places;
    // an item off the pages beyond the page that went closes the gap it leaves.
    const bool emptied = source.pages.empty();
    const double right = moved.x + moved.width;
    std::vector<Shared<Item>> carried, staying;
    for (std::size_t i = 0; i < source.items.size(); ++i) {
        Shared<Item>& item = source.items[i];
        const double c = centre_x(*item);
        if (emptied || (moved.x <= c && c < right)) {
            carried.push_back(std::move(item));
            continue;
        }
        if (places[i].page) {
            if (const auto now = without(*places[i].page, at.page)) {
                const double d = source.pages[*now].x - places[i].x;
                if (d != 0.0) shift(item, d);
            } else if (c >= right) {
                shift(item, -moved.width);
            }
        }
        staying.push_back(std::move(item));
    }
    source.items = std::move(staying);

    // The target keeps its items on their pages when its pages are laid out again.
    Spread& target = make_mut(spreads.mut(spread));
    const std::vector<ItemPlace> before = item_places(target);
    target.pages.push_back(moved);
    page::place(target.pages);
    target.allowShuffle = false;
    follow_pages(target, before, [](std::size_t i) { return std::optional(i); });
    const double d = target.pages.back().x - moved.x;
    for (Shared<Item>& item : carried) {
        if (d != 0.0) shift(item, d);
        target.items.push_back(std::move(item));
    }
    if (emptied) spreads.erase(spreads.begin() + static_cast<std::ptrdiff_t>(at.spread));
    sections.restore(*this);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Repagination


DocStatus Document::repaginate() {
    // At most one new spread per page.
    if (auto ok = check_ids(nextId, PageOrder(spreads).total()); !ok) return ok;
    regroup(*this);
    return {};
}

DocStatus Document::make_first_pages(uint64_t count, const Margins& margins, uint32_t columns, double gutter,
                                     SpreadId parent) {
    const uint64_t n = std::max<uint64_t>(count, 1);
    // The pages, their spread, and the regrouping's spreads.
    if (auto ok = check_ids(nextId, static_cast<unsigned __int128>(n) * 2 + 1); !ok) return ok;
    auto spread = make_shared_part<Spread>();
    spread->pages.reserve(n);
    for (uint64_t i = 0; i < n; ++i)
        spread->pages.push_back(new_page(PageId(take_ids(nextId)), settings->pageWidth, settings->pageHeight, margins,
                                         columns, gutter, parent));
    spread->id = SpreadId(take_ids(nextId));
    page::place(spread->pages);
    spreads.clear();
    spreads.push_back(std::move(spread));
    regroup(*this);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Parent spreads

DocResult<SpreadId> Document::add_parent(std::string prefix, std::string name, uint32_t columns, double gutter,
                                         const Margins& margins) {
    const bool facing = settings->facingPages;
    if (auto ok = check_ids(nextId, facing ? 3 : 2); !ok) return std::unexpected(std::move(ok.error()));
    auto spread = make_shared_part<Spread>();
    for (int i = 0; i < (facing ? 2 : 1); ++i)
        spread->pages.push_back(new_page(PageId(take_ids(nextId)), settings->pageWidth, settings->pageHeight, margins,
                                         columns, gutter, std::nullopt));
    if (facing) {
        spread->pages[0].side = PageSide::Left;
        spread->pages[1].side = PageSide::Right;
    }
    spread->id = SpreadId(take_ids(nextId));
    page::place(spread->pages);
    spread->parent = ParentInfo{std::move(prefix), std::move(name), std::nullopt};
    const SpreadId id = spread->id;
    parents.push_back(std::move(spread));
    return id;
}

std::string Document::next_parent_prefix() const {
    bool taken[26] = {};
    for (const Shared<Spread>& p : parents) {
        if (!p->parent || p->parent->prefix.size() != 1) continue;
        const char c = p->parent->prefix[0];
        if (c >= 'A' && c <= 'Z') taken[c - 'A'] = true;
    }
    for (int i = 0; i < 26; ++i)
        if (!taken[i]) return std::string(1, static_cast<char>('A' + i));
    return fmt::format("P{}", parents.size() + 1);
}

DocStatus Document::apply_parent(std::span<const uint64_t> indices,
                                                     std::optional<SpreadId> parent) {
    if (parent && std::ranges::none_of(parents, [&](const Shared<Spread>& p) { return p->id == *parent; }))
        return std::unexpected(DocError::message(fmt::format("no parent {}", to_string(*parent))));
    const PageOrder order(spreads);
    for (uint64_t i : indices)
        if (i >= order.total()) return std::unexpected(DocError(DocError::NoSuchPage{i}));
    for (uint64_t i : indices) {
        const PagePos at = *order.locate(i);
        make_mut(spreads.mut(at.spread)).pages[at.page].parent = parent;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Page numbers and names

PageNames::PageNames(const Document& d) : d_(d) {
    by_start_.reserve(d.sections.size());
    for (const Section& s : d.sections) by_start_.push_back(&s);
    std::ranges::stable_sort(by_start_, {}, &Section::start);
}

uint32_t PageNames::number(uint64_t index) const {
    const Run& r = run_of(index);
    return r.number + static_cast<uint32_t>(index - r.from);
}

const PageNames::Run& PageNames::run_of(uint64_t index) const {
    if (index >= run_.from && index < run_.end) return run_;
    // The next section start after `index` ends the run: up to it, numbers count on by one and
    // the same section names the pages.
    const auto next = std::ranges::upper_bound(by_start_, index, {}, &Section::start);
    run_.from = index;
    run_.end = next == by_start_.end() ? UINT64_MAX : (*next)->start;
    run_.section = governing(d_.sections, index);
    // A section without a start number continues from the page before it: walk back section by
    // section, each starting before the last, adding up the pages passed. Numbers wrap.
    uint32_t passed = 0;
    for (;;) {
        const auto after = std::ranges::upper_bound(by_start_, index, {}, &Section::start);
        if (after == by_start_.begin()) {
            run_.number = passed + static_cast<uint32_t>(index) + 1;
            break;
        }
        const Section& s = **std::prev(after);
        const auto into = static_cast<uint32_t>(index - s.start);
        if (s.startNumber) {
            run_.number = passed + *s.startNumber + into;
            break;
        }
        if (s.start == 0) {
            run_.number = passed + into + 1;
            break;
        }
        passed += into + 1;
        index = s.start - 1;
    }
    return run_;
}

std::string PageNames::name(uint64_t index) const {
    std::string text;
    append_name(index, text);
    return text;
}

void PageNames::append_name(uint64_t index, std::string& out) const {
    const Run& r = run_of(index);
    // Arabic numbers, the usual names, are written in place.
    const auto append_number = [&out](uint64_t n) {
        std::size_t digits = 1;
        for (uint64_t rest = n; rest >= 10; rest /= 10) ++digits;
        const std::size_t at = out.size();
        out.resize_and_overwrite(at + digits, [&](char* p, std::size_t size) {
            std::to_chars(p + at, p + size, n);
            return size;
        });
    };
    if (!r.section) {
        if (index == UINT64_MAX) out += "18446744073709551616";
        else append_number(index + 1);
        return;
    }
    if (r.section->includePrefix) out += r.section->prefix;
    const uint32_t number = r.number + static_cast<uint32_t>(index - r.from);
    if (r.section->style == NumberStyle::Arabic) append_number(number);
    else out += format(r.section->style, number);
}

uint32_t Document::page_number(uint64_t index) const { return PageNames(*this).number(index); }

std::string Document::page_name(uint64_t index) const { return PageNames(*this).name(index); }

// ---------------------------------------------------------------------------------------------
// Appending pages run after run

DocResult<std::vector<PageId>> PageAppender::append(uint64_t count, std::optional<SpreadId> parent) {
    if (count == 0) return std::vector<PageId>{};
    Document& d = d_;
    const Layout layout{d.settings->facingPages, d.settings->rightToLeftBinding, first_number(d)};
    // The leading spreads that are still the ones the last regrouping formed: all but its last
    // group, which the new pages may join.
    std::size_t from = 0;
    if (simple_ && layout == layout_ && !formed_.empty()) {
        const std::size_t limit = std::min(formed_.size() - 1, d.spreads.size());
        while (from < limit && d.spreads[from].get() == formed_[from].get()) ++from;
    }
    const uint64_t before = from == 0 ? 0 : ends_[from - 1];
    uint64_t total = before;
    const Page* lender = nullptr;
    bool simple = true;
    for (std::size_t i = from; i < d.spreads.size(); ++i) {
        const Spread& s = *d.spreads[i];
        total += s.pages.size();
        if (!s.pages.empty()) lender = &s.pages.back();
        simple = simple && !s.pages.empty() && !kept_whole(s);
    }
    if (from == 0 || !simple) {
        // Every spread regrouped, as `insert_pages` does. What is owed is paid first: a spread
        // kept together keeps its identifier.
        finish();
        auto ids = d.insert_pages(total == 0 ? std::nullopt : std::optional<uint64_t>(total - 1), count, parent);
        if (!ids) return ids;
        formed_.assign(d.spreads.begin(), d.spreads.end());
        ends_.clear();
        simple_ = true;
        for (const Shared<Spread>& s : d.spreads) {
            ends_.push_back((ends_.empty() ? 0 : ends_.back()) + s->pages.size());
            simple_ = simple_ && !s->pages.empty() && !kept_whole(*s);
        }
        layout_ = layout;
        return ids;
    }
    {
        if (auto ok = check_insert_ids(d.nextId, count, total); !ok) return std::unexpected(std::move(ok.error()));
        std::vector<Page> pages = new_pages(d, lender, count, parent);
        std::vector<PageId> ids;
        ids.reserve(count);
        for (const Page& p : pages) ids.push_back(p.id);
        add_spread(d, std::move(pages), d.spreads.size());
        // The kept spreads take the regrouping's first identifiers, written later.
        base_ = d.nextId;
        owed_ = from;
        d.nextId += from;
        // Released first: a spread the appender holds would be copied rather than taken apart.
        formed_.resize(from);
        ends_.resize(from);
        regroup(d, from, before);
        layout_ = layout;
        for (std::size_t i = from; i < d.spreads.size(); ++i) {
            formed_.push_back(d.spreads[i]);
            ends_.push_back((ends_.empty() ? 0 : ends_.back()) + d.spreads[i]->pages.size());
            simple_ = simple_ && !d.spreads[i]->pages.empty() && !kept_whole(*d.spreads[i]);
        }
        return ids;
    }
}

void PageAppender::finish() {
    formed_.clear();
    ends_.clear();
    simple_ = false;
    for (std::size_t i = 0; i < owed_ && i < d_.spreads.size(); ++i) make_mut(d_.spreads.mut(i)).id = SpreadId(base_ + 1 + i);
    owed_ = 0;
}

}  // namespace brivane::doc
