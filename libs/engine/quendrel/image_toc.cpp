// The illustrated image table: finding its rows and images again, laying it out and rebuilding it.

#include "engine/quendrel/image_toc.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <span>

#include <fmt/format.h>

#include "color/swatch.h"
#include "doc/item/item.h"
#include "doc/page_names.h"
#include "doc/story.h"
#include "engine/cmd/object.h"
#include "engine/cmd/spec.h"
#include "engine/quendrel/builder.h"
#include "engine/spread_memo.h"
#include "geom/shapes.h"

namespace brivane::engine::quendrel {

namespace image_toc {

// Lengths here are in points: 3 mm is about 8.5. The gap separates both a thumbnail from its
// caption and one row from the next.
constexpr double GAP = 3.0 * PT_PER_MM;
constexpr double MIN_CAPTION = 15.0 * PT_PER_MM;

// Errors raised in this code are reported under the image import command, including those met
// while refreshing a table.
EngineError toc_error(std::string message) { return cmd::bad(IMPORT_IMAGES, std::move(message)); }

// The label prefix alone marks a row, so a label that is just the prefix, from an empty caption,
// still counts. `layout_image_toc` must keep writing it or `toc_rows` would no longer find the
// table.
bool is_row_label(std::string_view label) { return label.size() >= TOC_PREFIX.size() && label.starts_with(TOC_PREFIX); }

// Calls `f(spread_index, spread, first_page)` for each document spread.
template <class F>
void each_spread(const doc::Document& d, F&& f) {
    std::uint64_t first = 0;
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        f(s, *d.spreads[s], first);
        first += d.spreads[s]->pages.size();
    }
}

}  // namespace image_toc

using namespace image_toc;

// Walks the spreads, keeping the index of each one's first page. With spreads of 1, 2 and 2 pages,
// page 3 is the first page of the third spread. `spread_index` is written only on success, and the
// returned pointer leads into the spread, so don't hold it across a change to the pages.
const doc::Page* find_page(const doc::Document& d, std::uint64_t page, std::size_t* spread_index) {
    std::uint64_t first = 0;
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        const doc::Spread& spread = *d.spreads[s];
        if (page < first + spread.pages.size()) {
            if (spread_index) *spread_index = s;
            return &spread.pages[page - first];
        }
        first += spread.pages.size();
    }
    return nullptr;
}

// Judges an item by its horizontal centre alone, whatever its height on the page and whether or
// not it is hidden. Both edges count, so an item centred on the spine of two facing pages occupies
// both. A missing page is reported as empty.
bool page_is_empty(const doc::Document& d, std::uint64_t page) {
    std::size_t spread = 0;
    const doc::Page* p = find_page(d, page, &spread);
    if (!p) return true;
    return std::ranges::none_of(d.spreads[spread]->items, [&](const auto& item) {
        const geom::Rect b = item->bounds();
        const double cx = 0.5 * (b.x0 + b.x1);
        return cx >= p->x && cx <= p->x + p->width;
    });
}

namespace image_toc {

bool top_less(double a, double b) { return a < b; }  // NaN compares as not less

}  // namespace image_toc

// An item belongs to the page under its horizontal centre. When no page lies there, it falls to
// the spread's first page instead of being lost.
std::uint64_t page_of_bounds(const doc::Spread& spread, std::uint64_t first, const geom::Rect& bounds) {
    return first + spread.page_at_x(0.5 * (bounds.x0 + bounds.x1)).value_or(0);
}

// A place other than "trim" or "margins" gives the bleed box, without an error for an unknown
// word.
std::optional<PlaceRect> place_rect(const doc::Document& d, std::uint64_t page, std::string_view place) {
    std::size_t spread = 0;
    const doc::Page* p = find_page(d, page, &spread);
    if (!p) return std::nullopt;
    const geom::Rect trim{p->x, 0.0, p->x + p->width, p->height};
    if (place == "trim") return PlaceRect{spread, trim};
    if (place == "margins") return PlaceRect{spread, p->margin_rect()};
    return PlaceRect{spread, page_bleed_rect(d.settings, *p)};
}

geom::Rect page_bleed_rect(const doc::DocSettings& settings, const doc::Page& p) {
    const auto& b = settings.bleed;  // top, bottom, inside, outside
    double left = b[2], right = b[3];
    // On facing pages the bleed grows away from the spine only, by the outside amount, and the
    // inside amount is not used. With 3 points all round, a left page grows by 3 to the left,
    // above and below, while its right edge stays put. A side other than Left is handled as a
    // right page.
    if (settings.facingPages) {
        const bool is_left = p.side == doc::PageSide::Left;
        left = is_left ? b[3] : 0.0;
        right = is_left ? 0.0 : b[3];
    }
    return {p.x - left, -b[0], p.x + p.width + right, p.height + b[1]};
}

namespace image_toc {

// The asset of the first graphic member and the story of the first text member of a group;
// none when it lacks either.
std::optional<std::pair<doc::AssetId, doc::StoryId>> row_members(const doc::Content::Group& group) {
    std::optional<doc::AssetId> asset;
    std::optional<doc::StoryId> story;
    // The search stops once both kinds are found, in whichever order they come; later members are
    // ignored and nested groups are not entered.
    for (const auto& m : group.items) {
        if (!asset)
            if (const auto* g = m->content.graphic()) asset = g->asset;
        if (!story)
            if (const auto* t = m->content.text()) story = t->story;
        if (asset && story) return std::pair{*asset, *story};
    }
    return std::nullopt;
}

// The same of a top-level item that is a row (labelled and a group); none when it is not a row.
std::optional<std::pair<doc::AssetId, doc::StoryId>> row_parts(const doc::Item& item) {
    const auto* group = item.content.group();
    if (!group || !is_row_label(item.label)) return std::nullopt;
    return row_members(*group);
}

}  // namespace image_toc

// Gives the rows in reading order, by page and then by top edge. The sort is stable, so rows at
// the same height keep their order in the spread. A labelled group without a picture or without
// text is not a row.
std::vector<TocRow> toc_rows(const doc::Document& d) {
    std::vector<TocRow> rows;
    each_spread(d, [&](std::size_t, const doc::Spread& spread, std::uint64_t first) {
        for (const auto& item : spread.items)
            if (const auto parts = row_parts(*item)) {
                const geom::Rect b = item->bounds();
                rows.push_back({item->id, page_of_bounds(spread, first, b), b.y0, parts->first, parts->second});
            }
    });
    std::ranges::stable_sort(rows, [](const TocRow& a, const TocRow& b) {
        if (a.page != b.page) return a.page < b.page;
        return top_less(a.top, b.top);
    });
    return rows;
}

// Gives the page name in front of the first separator. It must be 1 to 12 bytes long, not
// characters, and hold no space, so that a caption which merely contains the separator is less
// likely to lose its beginning.
std::optional<std::string_view> toc_page_prefix(std::string_view text) {
    const std::size_t at = text.find(TOC_SEPARATOR);
    if (at == std::string_view::npos || at < 1 || at > 12) return std::nullopt;
    const std::string_view prefix = text.substr(0, at);
    if (prefix.find(' ') != std::string_view::npos) return std::nullopt;
    return prefix;
}

// Strips one prefix at most, so a separator inside the caption itself survives; text without a
// recognised prefix is the caption as it stands.
std::string_view toc_caption(std::string_view text) {
    if (auto prefix = toc_page_prefix(text)) return text.substr(prefix->size() + TOC_SEPARATOR.size());
    return text;
}

namespace image_toc {

// The page index of a top-level item of `spread` (whose pages start at `first`), its bounds
// computed only when the spread has pages to choose from: on a spread of one page (or none)
// every item has the page `first`.
std::uint64_t item_page(const doc::Spread& spread, std::uint64_t first, const doc::Item& item) {
    // On a spread without pages this still names `first`, which is really the next spread's page;
    // the page-count test in `listed_images` keeps that from being used as an index.
    return spread.pages.size() < 2 ? first : page_of_bounds(spread, first, item.bounds());
}

// Asks for the parts of an item the signature reads (its flags, content and label), ahead of
// reading them.
void prefetch_item(const doc::Item& item) {
    // Prefetching is a hint to the processor: it affects speed, not results.
    __builtin_prefetch(&item.hidden);
    __builtin_prefetch(&item.content);
    __builtin_prefetch(&item.label);
}

// A top-level graphic frame that may be listed (neither hidden nor non-printing) and its page.
// Only what every candidate needs is read here; the rest of the item is read for those that
// need it (its label when no row shows its asset, its bounds for the coverage rule or order).
struct Candidate {
    // Points into the document, so candidates must be used before anything in it changes.
    const doc::Item* item;
    std::size_t spread;
    std::uint64_t first;  // the spread's first page
    doc::AssetId asset;
    std::uint64_t page;
};

// Appends `item` to `out` when it is a candidate.
void add_candidate(std::vector<Candidate>& out, const doc::Item& item, const doc::Spread& spread, std::size_t s,
                   std::uint64_t first) {
    const auto* g = item.content.graphic();
    if (g && !item.hidden && !item.nonprinting) out.push_back({&item, s, first, g->asset, item_page(spread, first, item)});
}

template <class T>
void sort_unique(std::vector<T>& v) {
    // Lists gathered in document order are often sorted already, and checking that is cheaper than
    // sorting. The order matters because `std::unique` drops only neighbouring repeats.
    if (!std::ranges::is_sorted(v)) std::ranges::sort(v);
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Numbers asked about once per candidate (the rows' assets, the table pages): a bit per number
// over their range when that takes little room, else the sorted numbers searched. A long table
// answers yes and no in no order a branch could guess, which makes the search slow.
class NumberSet {
public:
    // `sorted`: ascending, without repeats; kept by reference.
    explicit NumberSet(std::span<const std::uint64_t> sorted) : sorted_(sorted) {
        // An empty set leaves `bits_` empty, and `contains` then searches an empty span and
        // answers no.
        if (sorted.empty()) return;
        low_ = sorted.front();
        const std::uint64_t words = (sorted.back() - low_) / 64 + 1;
        // Caps the table when the numbers lie far apart: three numbers may use up to 76 words, a
        // range of 4864. Beyond that `bits_` stays empty, which is what tells `contains` to search
        // instead.
        if (words > 4 * sorted.size() + 64) return;
        bits_.assign(words, 0);
        // With a lowest number of 10, the number 75 has offset 65 and so sets bit 1 of word 1.
        for (const std::uint64_t v : sorted) bits_[(v - low_) / 64] |= std::uint64_t{1} << ((v - low_) % 64);
    }
    bool contains(std::uint64_t v) const {
        if (bits_.empty()) return std::ranges::binary_search(sorted_, v);
        const std::uint64_t at = v - low_;  // wraps for numbers below the range
        // The first test rejects the wrapped offsets and the second keeps the index inside the
        // table, so they must come before the read.
        return v >= low_ && at / 64 < bits_.size() && (bits_[at / 64] >> (at % 64) & 1);
    }

private:
    std::span<const std::uint64_t> sorted_;
    std::uint64_t low_ = 0;
    std::vector<std::uint64_t> bits_;
};

// The candidates that are listed, given the rows' assets and the table pages: skipped on a
// table page, else listed when showing a row's asset, imported, or covering at least half of its
// page; passed to `emit` sorted by page, then top, within each spread.
template <class Emit>
void listed_images(const doc::Document& d, const std::vector<Candidate>& candidates,
                   const NumberSet& assets, const NumberSet& table_pages, Emit&& emit) {
    // One spread's listed images with their tops (known only when they are to be ordered).
    std::vector<std::pair<const Candidate*, double>> listed;
    // The candidates must arrive grouped by spread, as `each_spread` yields them. The inner loop
    // consumes one whole group and advances `at` by at least one, so the outer loop ends.
    for (std::size_t at = 0; at < candidates.size();) {
        const std::size_t s = candidates[at].spread;
        const doc::Spread& spread = *d.spreads[s];
        for (; at < candidates.size() && candidates[at].spread == s; ++at) {
            const Candidate& c = candidates[at];
            if (table_pages.contains(c.page)) continue;
            // An image that already has a row stays listed however small it has become; an
            // imported one is listed without having a row.
            bool take = assets.contains(c.asset.value) || c.item->label == IMPORTED_IMAGE;
            if (!take && c.page - c.first < spread.pages.size()) {
                const geom::Rect b = c.item->bounds();
                const doc::Page& p = spread.pages[c.page - c.first];
                // The overlap of frame and page, so what hangs into the bleed or onto the facing
                // page does not count. Both sides must be positive, since two negative ones would
                // multiply to a positive area. On a page of 100 × 200, an overlap of 100 × 120 is
                // 12000 against a threshold of 10000, and is taken.
                const double w = std::min(b.x1, p.x + p.width) - std::max(b.x0, p.x);
                const double h = std::min(b.y1, p.height) - std::max(b.y0, 0.0);
                take = w > 0 && h > 0 && w * h >= p.width * p.height * 0.5;
            }
            if (take) listed.push_back({&c, 0.0});
        }
        if (listed.empty()) continue;
        // A lone image needs no ordering, so its bounds are not computed for that.
        if (listed.size() > 1) {
            for (auto& [c, top] : listed) top = c->item->bounds().y0;
            std::ranges::stable_sort(listed, [](const auto& a, const auto& b) {
                if (a.first->page != b.first->page) return a.first->page < b.first->page;
                return top_less(a.second, b.second);
            });
        }
        for (const auto& [c, top] : listed) emit(*c);
        listed.clear();
    }
}

}  // namespace image_toc

// Gives the images a table should show, in document order. `table_pages` should hold the pages of
// the current table, so that pictures standing there are not listed as content.
std::vector<TocImage> toc_images(const doc::Document& d, const std::vector<TocRow>& rows,
                                 const std::set<std::uint64_t>& table_pages) {
    std::vector<std::uint64_t> assets;
    assets.reserve(rows.size());
    for (const TocRow& r : rows) assets.push_back(r.asset.value);
    sort_unique(assets);
    const std::vector<std::uint64_t> pages(table_pages.begin(), table_pages.end());
    std::vector<Candidate> candidates;
    each_spread(d, [&](std::size_t s, const doc::Spread& spread, std::uint64_t first) {
        for (const auto& item : spread.items) add_candidate(candidates, *item, spread, s, first);
    });
    std::vector<TocImage> out;
    out.reserve(candidates.size());
    // The sets refer to `assets` and `pages` without copying them, so both must outlive this call
    // and stay unchanged during it.
    listed_images(d, candidates, NumberSet(assets), NumberSet(pages),
                  [&](const Candidate& c) { out.push_back({c.item->id, c.asset, c.page}); });
    return out;
}

// Gives the page name and asset of each listed image, in order. It therefore changes when an image
// is added, removed, replaced, reordered or moved to a page of another name, but not when a
// caption is edited. None means that no item carries a table label.
std::optional<TocSignature> image_toc_signature(const doc::Document& d, SpreadVerdicts& verdicts) {
    // Most documents hold no table of images: asked after every command, that answer costs
    // only the spreads the command changed.
    if (!verdicts.any(d.spreads, [](const doc::Spread& spread) {
            return std::ranges::any_of(spread.items, [](const auto& item) { return item->label.starts_with(TOC_PREFIX); });
        }))
        return std::nullopt;
    // One walk over the top-level items: whether a label starts a table, the rows' assets and
    // pages, and the candidates. A row's page needs its bounds only on a spread of several
    // pages, and only when a candidate stands on one of that spread's pages.
    struct Top {
        const doc::Item* item;
        std::size_t spread;
        std::uint64_t first;
    };
    std::size_t count = 0;
    for (const auto& spread : d.spreads) count += spread->items.size();
    // Set by the label alone, so a labelled item that is no complete row still gives a signature,
    // possibly an empty one, rather than none.
    bool any = false;
    std::vector<std::uint64_t> assets;
    std::vector<std::uint64_t> pages;
    std::vector<Candidate> candidates;
    candidates.reserve(count);
    std::vector<Top> deferred;
    each_spread(d, [&](std::size_t s, const doc::Spread& spread, std::uint64_t first) {
        // The items a few ahead (and the next spread's first ones) are asked for while this one
        // is read, so that their reads overlap.
        constexpr std::size_t AHEAD = 3;
        if (s + 1 < d.spreads.size()) {
            const auto& next = d.spreads[s + 1]->items;
            for (std::size_t j = 0; j < next.size() && j < AHEAD; ++j) prefetch_item(*next[j]);
        }
        for (std::size_t j = 0; j < spread.items.size(); ++j) {
            if (j + AHEAD < spread.items.size()) prefetch_item(*spread.items[j + AHEAD]);
            const doc::Item& item = *spread.items[j];
            if (item.label.starts_with(TOC_PREFIX)) {
                any = true;
                const auto* group = item.content.group();
                if (const auto parts = group ? row_members(*group) : std::nullopt) {
                    assets.push_back(parts->first.value);
                    // Comparing with the last page drops the repeats of many rows on one page
                    // early; `sort_unique` below removes the rest.
                    if (spread.pages.size() >= 2) deferred.push_back({&item, s, first});
                    else if (pages.empty() || pages.back() != first) pages.push_back(first);
                }
            }
            add_candidate(candidates, item, spread, s, first);
        }
    });
    if (!any) return std::nullopt;
    if (!deferred.empty()) {
        std::vector<std::uint64_t> standing;  // the candidates' pages
        standing.reserve(candidates.size());
        for (const Candidate& c : candidates) standing.push_back(c.page);
        sort_unique(standing);
        for (const Top& r : deferred) {
            const doc::Spread& spread = *d.spreads[r.spread];
            // Finds the first candidate page at or after the spread's first. For a spread with
            // pages 4 and 5, candidates on pages 1 and 5 lead to the row's bounds being computed,
            // while candidates on 1 and 6 don't: no candidate there could be excluded, so the
            // row's page makes no difference.
            const auto from = std::ranges::lower_bound(standing, r.first);
            if (from != standing.end() && *from < r.first + spread.pages.size())
                pages.push_back(page_of_bounds(spread, r.first, r.item->bounds()));
        }
    }
    // Rows put off until now were appended out of order, and `NumberSet` relies on ascending
    // numbers without repeats.
    sort_unique(pages);
    sort_unique(assets);
    TocSignature sig;
    sig.reserve(candidates.size());
    std::uint64_t last_page = 0;
    const doc::PageNames names(d);
    listed_images(d, candidates, NumberSet(assets), NumberSet(pages), [&](const Candidate& c) {
        // Several images on one page share its name, written once.
        if (!sig.empty() && c.page == last_page) {
            // Copied into a local first, so the name is not read from the vector while the vector
            // grows.
            std::string name = sig.back().first;
            sig.emplace_back(std::move(name), c.asset.value);
        } else {
            names.append_name(c.page, sig.emplace_back(std::string(), c.asset.value).first);
            last_page = c.page;
        }
    });
    return sig;
}

// Counts the rows that fit between a page's margins, with `thumbnail` in points. Success gives at
// least 1, which lets callers divide by the result.
EngineResult<std::uint64_t> toc_rows_per_page(const doc::SpreadList& spreads,
                                              std::uint64_t page, double thumbnail) {
    const doc::Page* p = nullptr;
    std::uint64_t first = 0;
    for (const auto& spread : spreads) {
        if (page < first + spread->pages.size()) {
            p = &spread->pages[page - first];
            break;
        }
        first += spread->pages.size();
    }
    if (!p) return std::unexpected(toc_error("missing source page"));
    const doc::Margins& m = p->margins;
    const bool left = p->side == doc::PageSide::Left;
    // Inside and outside margins swap sides on a left page, where the inside edge is the right
    // one.
    const double x0 = p->x + (left ? m.outside : m.inside);
    const double x1 = p->x + p->width - (left ? m.inside : m.outside);
    // Margins that overlap give a height of zero instead of a negative one; the width below is
    // held the same way.
    const double height = std::max(p->height - m.bottom, m.top) - m.top;
    const double width = std::max(x1, x0) - x0;
    // A row needs the thumbnail, the gap and 15 mm of caption: 38 mm for a 20 mm thumbnail. Widths
    // or heights that are not finite fail here too.
    if (std::isfinite(height) && std::isfinite(width) && width >= thumbnail + GAP + MIN_CAPTION &&
        thumbnail <= height) {
        // The last row needs no gap after it, so one gap is added to the height before dividing.
        // With 180 mm of height and 20 mm thumbnails, 183 / 23 gives 7 rows, which take 158 mm;
        // eight would need 181.
        const double n = std::floor((height + GAP) / (thumbnail + GAP));
        // `!(n > 0)` catches NaN as well as zero and negatives, and the upper bound is clamped
        // because converting a double beyond the integer's range is undefined.
        const std::uint64_t count = !(n > 0) ? 0
                                    : n >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                  : static_cast<std::uint64_t>(n);
        if (count == 0) return std::unexpected(toc_error("no room for an image table row"));
        return count;
    }
    return std::unexpected(
        toc_error("page margins leave too little room for the image table; reduce the thumbnail size or margins"));
}

// Lays the entries out on existing pages, filling one before the next. The rows per page are
// measured on the first page and used for the others. The function neither adds pages nor removes
// an older table; its callers do that first.
EngineResult<void> layout_image_toc(doc::Document& d, const std::vector<std::uint64_t>& pages,
                                    const std::vector<TocEntry>& entries, const TocStyle& style) {
    auto per_page = toc_rows_per_page(d.spreads, pages.empty() ? 0 : pages.front(), style.thumbnail);
    if (!per_page) return std::unexpected(per_page.error());
    const std::uint64_t r = *per_page;
    const std::uint64_t n = pages.size();
    // The division detects a product that would overflow, which is certainly enough room. With no
    // pages the product is zero, so only an empty list passes.
    const bool enough = (n != 0 && r > std::numeric_limits<std::uint64_t>::max() / n) || n * r >= entries.size();
    if (!enough) return std::unexpected(toc_error("not enough pages for the image table"));
    // Takes an id that no item receives; it goes into the caption labels to tell this table's
    // captions from another's.
    const std::uint64_t table = ++d.nextId;
    const doc::LayerId layer = d.layers.empty() ? doc::LayerId{} : d.layers.front().id;
    if (style.background)
        for (const std::uint64_t page : pages) {
            std::size_t spread = 0;
            const doc::Page* p = find_page(d, page, &spread);
            if (!p) return std::unexpected(toc_error("missing table page"));
            doc::Item bg = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle,
                                           geom::shapes::rectangle({p->x, 0.0, p->x + p->width, p->height}));
            bg.fill = doc::Fill::of_swatch(*style.background);
            bg.label = std::string(TOC_BACKGROUND);
            // Position 0 puts the background before what the spread already holds, and the rows
            // are added afterwards. Its label is how `refresh_image_toc` finds it again.
            if (auto put = d.insert_item(doc::SpreadRef::doc(spread), std::move(bg), 0); !put)
                return std::unexpected(EngineError(put.error()));
        }
    const double t = style.thumbnail;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TocEntry& e = entries[k];
        // The quotient chooses the page and the remainder the row: with 7 rows per page, entry 9
        // goes on the second page with two rows above it.
        if (k / r >= pages.size()) return std::unexpected(toc_error("missing table page"));
        const auto box = place_rect(d, pages[k / r], "margins");
        if (!box) return std::unexpected(toc_error("missing table page"));
        const double x0 = box->rect.x0, x1 = box->rect.x1;
        const double top = box->rect.y0 + static_cast<double>(k % r) * (t + GAP);
        const auto asset = d.assets.find(e.asset);
        if (asset == d.assets.end() || !asset->second->pixels)
            return std::unexpected(toc_error("missing image dimensions"));
        const auto [pw, ph] = *asset->second->pixels;
        doc::Item thumb = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle,
                                          geom::shapes::rectangle({x0, top, x0 + t, top + t}));
        doc::Graphic g;
        g.asset = e.asset;
        g.size = {double(pw), double(ph)};
        g.fitAlign = 4;
        g.autoFit = doc::Fitting::FitProportionally;
        // A recorded size of zero pixels is treated as one, to avoid dividing by zero.
        const double w = std::max(1.0, double(pw)), h = std::max(1.0, double(ph));
        const double sx = t / w, sy = t / h;
        // The smaller scale lets the whole picture fit, and the offsets centre it. A 4000 × 3000
        // image in a 60-point square gets 0.015, is drawn 60 × 45 and starts 7.5 points down.
        const double s = std::isnan(sy) ? sx : std::min(sx, sy);
        g.xf = geom::Affine(s, 0, 0, s, x0 + (t - w * s) / 2, top + (t - h * s) / 2);
        thumb.content = g;
        std::string shown = e.label;
        // Line breaks become spaces so that a caption stays in one paragraph.
        std::ranges::replace(shown, '\n', ' ');
        std::ranges::replace(shown, '\r', ' ');
        auto made = d.add_text_frame(doc::SpreadRef::doc(box->spread), {x0 + t + GAP, top, x1, top + t}, layer, shown,
                                     doc::ParaFormat::default_());
        if (!made) return std::unexpected(EngineError(made.error()));
        if (doc::Story* story = d.story_mut(made->second)) {
            const std::size_t end = story->text.size();
            // The style is written as overrides on the characters themselves, which is where
            // `refresh_image_toc` reads it back from.
            story->format_chars(0, end, [&](doc::CharFormat& c) {
                doc::CharAttrs& a = c.over.mut();
                a.size = style.fontSize;
                a.fontFamily = style.fontFamily;
                a.fill = style.textColor;
            });
        }
        if (doc::Item* caption = d.item_mut(made->first))
            caption->label = fmt::format(fmt::runtime(TOC_CAPTION_LABEL), table, k);
        // The frame was added to the spread to have its story created. It is now taken off again
        // with the story kept, because it has to live inside the row's group and not beside it.
        auto caption = cmd::object::remove_item_keep_story(d, made->first);
        if (!caption) return std::unexpected(caption.error());
        doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Group, geom::PathData{});
        group.label = fmt::format("{}{}", TOC_PREFIX, e.caption);
        doc::Content::Group members;
        members.items.push_back(doc::make_shared_part<doc::Item>(std::move(thumb)));
        members.items.push_back(doc::make_shared_part<doc::Item>(std::move(*caption)));
        group.content = std::move(members);
        if (auto put = d.insert_item(doc::SpreadRef::doc(box->spread), std::move(group)); !put)
            return std::unexpected(EngineError(put.error()));
    }
    return {};
}

// Inserts the pages for a new table so that it starts at page index `at`, then lays it out; gives
// the number of pages added. The room is measured on the page before, or on page 0 when `at` is 0,
// because the new pages don't exist yet.
EngineResult<std::uint64_t> append_image_toc(doc::Document& d, std::uint64_t at,
                                             const std::vector<TocImageEntry>& images, std::string_view background,
                                             double thumbnail_mm, std::string_view text_color,
                                             std::string_view font_family) {
    const double thumbnail = thumbnail_mm * PT_PER_MM;
    auto per_page = toc_rows_per_page(d.spreads, at == 0 ? 0 : at - 1, thumbnail);
    if (!per_page) return std::unexpected(per_page.error());
    // Rounds up without an addition that could overflow: 15 images at 7 per page need 2 + 1 = 3
    // pages.
    const std::uint64_t count = images.size() / *per_page + (images.size() % *per_page != 0);
    if (auto made = d.insert_pages(at == 0 ? std::nullopt : std::optional<std::uint64_t>(at - 1), count, std::nullopt);
        !made)
        return std::unexpected(EngineError(made.error()));
    // A background name other than "black" gives the white swatch.
    const std::string_view swatch = background == "black" ? TOC_BLACK : TOC_WHITE;
    if (!d.swatch(swatch)) {
        color::Swatch s;
        s.name = std::string(swatch);
        const float v = swatch == TOC_BLACK ? 0.0f : 1.0f;
        s.value = color::SwatchValue::Color{color::Color::rgb(v, v, v), color::ColorType::Process};
        s.named = true;
        d.swatches.push_back(std::move(s));
    }
    const TocStyle style{std::string(text_color), std::string(font_family), std::string(swatch), thumbnail, 10.0};
    std::vector<TocEntry> entries;
    entries.reserve(images.size());
    for (const TocImageEntry& image : images)
        entries.push_back({image.asset, image.caption, fmt::format("{}{}{}", d.page_name(image.page), TOC_SEPARATOR, image.caption)});
    std::vector<std::uint64_t> pages;
    for (std::uint64_t i = 0; i < count; ++i) pages.push_back(at + i);
    if (auto laid = layout_image_toc(d, pages, entries, style); !laid) return std::unexpected(laid.error());
    return count;
}

// Rebuilds the table from the images now in the document and gives the number of images and of
// table pages. It first reads what must survive (style, size, captions), then removes the old
// table, adjusts the pages and lays out anew. Without rows or images to list it gives none and
// leaves the document as it was.
EngineResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>> refresh_image_toc(doc::Document& d) {
    const std::vector<TocRow> rows = toc_rows(d);
    if (rows.empty()) return std::nullopt;
    std::set<std::uint64_t> table_pages;
    for (const TocRow& r : rows) table_pages.insert(r.page);
    struct Background {
        doc::ItemId id;
        std::string swatch;
    };
    std::vector<Background> backgrounds;
    for (const auto& spread : d.spreads)
        for (const auto& item : spread->items)
            if (item->label == TOC_BACKGROUND) {
                backgrounds.push_back({item->id, item->fill.swatch});
                // A page that holds only a background still belongs to the table and is reused.
                if (auto page = d.page_of_item(item->id)) table_pages.insert(*page);
            }
    // A fallback: the width of the first row's picture replaces it, so a thumbnail resized there
    // sets the size for the whole new table.
    double thumbnail = 20.0 * PT_PER_MM;
    if (const doc::Item* first = d.item(rows.front().item); first && first->content.group())
        for (const auto& m : first->content.group()->items)
            if (m->content.graphic()) {
                thumbnail = m->bounds().width();
                break;
            }
    TocStyle style{"[Black]", "Inter", std::nullopt, thumbnail, 10.0};
    if (const doc::Story* story = d.story(rows.front().story))
        for (const doc::RunSpan run : story->runs()) {
            const doc::CharAttrs& a = *run.format->over;
            if (a.size) style.fontSize = *a.size;
            if (a.fontFamily) style.fontFamily = *a.fontFamily;
            if (a.fill) style.textColor = *a.fill;
            // Only the first run is consulted; formatting further along the caption does not carry
            // over.
            break;
        }
    if (!backgrounds.empty()) style.background = backgrounds.front().swatch;
    // Captions are queued per asset in table order, so an image listed twice gets its two captions
    // back in turn. The page prefix is stripped because new page names are written later.
    std::map<doc::AssetId, std::deque<std::string>> kept;
    for (const TocRow& r : rows)
        if (const doc::Story* story = d.story(r.story)) kept[r.asset].emplace_back(toc_caption(story->text.str()));
    // Must run while the rows still exist, since their assets keep small images listed and their
    // pages exclude the table itself.
    const std::vector<TocImage> images = toc_images(d, rows, table_pages);
    if (images.empty()) return std::nullopt;
    const std::uint64_t first = *table_pages.begin();
    // Measured before anything is removed, so a failure here leaves the old table standing.
    auto per_page = toc_rows_per_page(d.spreads, first, thumbnail);
    if (!per_page) return std::unexpected(per_page.error());
    for (const TocRow& r : rows)
        if (auto gone = d.remove_item(r.item); !gone) return std::unexpected(EngineError(gone.error()));
    for (const Background& b : backgrounds)
        if (auto gone = d.remove_item(b.id); !gone) return std::unexpected(EngineError(gone.error()));
    const std::uint64_t needed = images.size() / *per_page + (images.size() % *per_page != 0);
    std::vector<std::uint64_t> pages(table_pages.begin(), table_pages.end());
    if (needed > pages.size()) {
        // The set is ascending, so this is the table's last page. New pages go right after it with
        // the same parent: pages 3 and 4 with four needed gain 5 and 6.
        const std::uint64_t last = pages.back();
        std::optional<doc::SpreadId> parent;
        if (const doc::Page* p = find_page(d, last, nullptr)) parent = p->parent;
        const std::uint64_t more = needed - pages.size();
        if (auto made = d.insert_pages(last, more, parent); !made) return std::unexpected(EngineError(made.error()));
        for (std::uint64_t i = 1; i <= more; ++i) pages.push_back(last + i);
    } else {
        // Goes from the highest page down, because deleting one shifts only those after it. With
        // pages 3, 4 and 5 and one needed, 5 goes first and then 4. A page that still holds
        // something else is kept, as is the document's last remaining page.
        for (std::size_t i = pages.size(); i-- > needed;) {
            const bool holds = !page_is_empty(d, pages[i]);
            if (!holds && page_count(d) > 1) {
                const std::uint64_t one[] = {pages[i]};
                if (auto gone = d.delete_pages(one); !gone) return std::unexpected(EngineError(gone.error()));
            }
        }
        pages.resize(needed);
    }
    std::vector<TocEntry> entries;
    entries.reserve(images.size());
    for (const TocImage& image : images) {
        // Adding or deleting table pages may have moved the image, so its page is asked for again;
        // the earlier index is only a fallback.
        const std::uint64_t page = d.page_of_item(image.frame).value_or(image.page);
        const auto asset = d.assets.find(image.asset);
        const std::string name = asset == d.assets.end() ? std::string() : asset->second->name;
        std::string shown = name;
        // Each image uses up one kept caption; when the queue is empty, as for a new image, the
        // asset's name is shown.
        if (auto q = kept.find(image.asset); q != kept.end() && !q->second.empty()) {
            shown = std::move(q->second.front());
            q->second.pop_front();
        }
        entries.push_back({image.asset, name, fmt::format("{}{}{}", d.page_name(page), TOC_SEPARATOR, shown)});
    }
    if (auto laid = layout_image_toc(d, pages, entries, style); !laid) return std::unexpected(laid.error());
    return std::pair<std::uint64_t, std::uint64_t>{images.size(), needed};
}

}  // namespace brivane::engine::quendrel
