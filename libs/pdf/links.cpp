/*
 * Turns the document's hyperlinks, buttons, cross-references, sections and bookmarks into link
 * annotations, page labels and outline nodes, as plain values that are returned and not written
 * here. Areas are found in spread coordinates, then cropped to a sheet's bleed box and moved to
 * its media box origin. Page targets pass through one lookup from document page to sheet index,
 * and a target without a sheet is dropped. No state is kept between calls, so the same document
 * and sheet list must be passed throughout for the indices to agree.
 */
#include "pdf/links.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "compose/cache.h"
#include "compose/composed.h"
#include "compose/xref.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/xref.h"
#include "json/utf8.h"
#include "pdf/export.h"
#include "pdf/options.h"

namespace brivane::pdf::links {

namespace {

// Three bytes in UTF-8. The k-th mark in a story's text stands for the k-th entry of its `xrefs`.
constexpr std::string_view XREF_MARK = "\xEE\x80\x8C";  // U+E00C

// The box around the rectangle's corners under `xf`; a NaN operand gives way to a number.
geom::Rect mapped_box(const geom::Affine& xf, const geom::Rect& r) {
    // All four corners are needed because a rotation can make any of them the outermost. Under (x,
    // y) to (-y, x), the rectangle 0, 0, 10, 20 becomes -20, 0, 0, 10.
    const geom::Point corners[] = {xf.apply({r.x0, r.y0}), xf.apply({r.x1, r.y0}), xf.apply({r.x1, r.y1}),
                                   xf.apply({r.x0, r.y1})};
    geom::Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const auto& c : corners) {
        out.x0 = std::fmin(out.x0, c.x);
        out.y0 = std::fmin(out.y0, c.y);
        out.x1 = std::fmax(out.x1, c.x);
        out.y1 = std::fmax(out.y1, c.y);
    }
    return out;
}

// A spread rectangle as an annotation rectangle of the sheet; none when nothing of it is left.
std::optional<Annotation> on_sheet(const Sheet& sheet, const geom::Rect& r) {
    // Cropping uses the bleed box, but the result is measured from the media box. With a bleed box
    // starting at -10 and a media box at -20, a rectangle from -15 to 30 is cropped to -10 to 30
    // and comes out as 10 to 50.
    const geom::Rect& b = sheet.bleed_box;
    const double x0 = std::max(r.x0, b.x0), y0 = std::max(r.y0, b.y0);
    const double x1 = std::min(r.x1, b.x1), y1 = std::min(r.y1, b.y1);
    // The negated comparisons also refuse NaN, which a plain `<= 0` would let through.
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return std::nullopt;
    const geom::Rect& m = sheet.media_box;
    Annotation a;
    a.x0 = static_cast<float>(x0 - m.x0);
    a.y0 = static_cast<float>(y0 - m.y0);
    a.x1 = static_cast<float>(x1 - m.x0);
    a.y1 = static_cast<float>(y1 - m.y0);
    // Tested again after narrowing, as a finite double can become infinite as a float.
    if (!std::isfinite(a.x0) || !std::isfinite(a.y0) || !std::isfinite(a.x1) || !std::isfinite(a.y1) ||
        !(a.x0 <= a.x1) || !(a.y0 <= a.y1))
        return std::nullopt;
    return a;
}

std::uint64_t page_total(const doc::Document& document) {
    std::uint64_t n = 0;
    for (const auto& s : document.spreads) n += s->pages.size();
    return n;
}

// Where an item lies when that is on document spread `spread`, with the transform of the groups
// around it.
struct Found {
    // Points into the document and does not own the item.
    const doc::Item* item;
    geom::Affine outer;
};
std::optional<Found> on_spread(const doc::Document& document, doc::ItemId id, std::size_t spread) {
    const auto at = document.find(id);
    // Comparing with the document spread's reference also rules out items that lie on any other
    // kind of spread.
    if (!at || at->spread != doc::SpreadRef::doc(spread)) return std::nullopt;
    const doc::Item* item = document.item(id);
    if (!item) return std::nullopt;
    return Found{item, document.parent_xf(*at)};
}

}  // namespace

// Walks the spreads with a running page count, then picks the first sheet of that spread whose
// trim box spans the page's horizontal centre. With spreads of 1, 2 and 2 pages, page 3 skips two
// spreads (`before` becomes 3) and is the first page of the third. The result is empty for a page
// past the end or one that no sheet shows.
std::optional<std::size_t> pdf_page(const doc::Document& document, std::span<const Sheet> sheets, std::uint64_t page) {
    std::uint64_t before = 0;
    for (std::size_t s = 0; s < document.spreads.size(); ++s) {
        const auto& pages = document.spreads[s]->pages;
        if (page >= before + pages.size()) {
            before += pages.size();
            continue;
        }
        const doc::Page& p = pages[page - before];
        const double centre = p.x + p.width / 2.0;
        // Both ends are inclusive, so a centre exactly on a shared edge goes to the earlier sheet.
        for (std::size_t j = 0; j < sheets.size(); ++j)
            if (sheets[j].spread == s && sheets[j].trim.x0 <= centre && centre <= sheets[j].trim.x1) return j;
        return std::nullopt;
    }
    return std::nullopt;
}

// An item source gives at most one rectangle, a text source one for each composed line it touches,
// so a link that wraps or runs on into another frame becomes several. Only what lies on document
// spread `spread` is returned, in that spread's coordinates.
std::vector<geom::Rect> source_rects(const doc::Document& document, const compose::Cache& cache,
                                     const doc::HyperlinkSource& source, std::size_t spread) {
    std::vector<geom::Rect> out;
    if (const auto* it = std::get_if<doc::HyperlinkSource::Item>(&source.value)) {
        if (const auto found = on_spread(document, it->id, spread))
            out.push_back(mapped_box(found->outer, found->item->bounds()));
        return out;
    }
    const auto& text = std::get<doc::HyperlinkSource::Text>(source.value);
    if (!document.story(text.story)) return out;
    const auto composed = cache.get(document, text.story);
    for (const auto& frame : composed->frames) {
        const auto found = on_spread(document, frame.item, spread);
        if (!found) continue;
        const geom::Affine xf = found->outer * document.text_xf(*found->item);
        for (const auto& line : frame.lines) {
            // Both ranges are half-open: text that ends exactly where a line begins does not touch
            // that line.
            if (!(frame.lines.first_byte(line) < text.end && text.start < frame.lines.end_byte(line))) continue;
            // Every glyph of a cluster whose text lies in the range. The glyphs of generated text (a
            // cross-reference's page number, on as many lines as it takes) carry no bytes of their
            // own but stand at their mark's position, and so do a cluster's further glyphs.
            std::vector<std::size_t> clusters;
            for (const auto& g : line.glyphs) {
                const std::size_t at = frame.lines.byte_pos(line, g);
                if ((g.byte_len > 0 || g.source != 0) && at >= text.start && at < text.end) clusters.push_back(at);
            }
            if (clusters.empty()) continue;
            double x0 = INFINITY, x1 = -INFINITY;
            // A second pass, because glyphs skipped above for having neither bytes nor a source
            // still belong to the box when they share a collected position.
            for (const auto& g : line.glyphs) {
                if (std::ranges::find(clusters, frame.lines.byte_pos(line, g)) == clusters.end()) continue;
                // Taking both ends of the advance keeps the box right for a glyph with a negative
                // advance.
                x0 = std::fmin(x0, std::fmin(g.x, g.x + g.advance));
                x1 = std::fmax(x1, std::fmax(g.x, g.x + g.advance));
            }
            const geom::Rect r{x0, line.baseline - line.ascent, x1, line.baseline + line.descent};
            out.push_back(mapped_box(xf, r));
        }
    }
    return out;
}

// Collects for sheet `j`, which must be a valid index, first hyperlinks, then buttons, then
// cross-references. Hyperlinks and cross-references are searched through the whole document each
// time; `source_rects` narrows them to this sheet's spread, and `add` drops whatever the crop
// leaves empty.
std::vector<Annotation> annotations(const doc::Document& document, const compose::Cache& cache,
                                    std::span<const Sheet> sheets, std::size_t j) {
    std::vector<Annotation> out;
    const Sheet& sheet = sheets[j];
    const std::size_t s = sheet.spread;
    auto add = [&](const geom::Rect& r, std::variant<Uri, Dest> target, const std::string& contents) {
        if (auto a = on_sheet(sheet, r)) {
            a->target = std::move(target);
            a->contents = contents;
            out.push_back(std::move(*a));
        }
    };

    for (const auto& link : document.hyperlinks) {
        std::optional<std::variant<Uri, Dest>> target;
        if (const auto* url = std::get_if<doc::HyperlinkDest::Url>(&link.dest.value)) {
            target = Uri{url->value};
        } else if (const auto* mail = std::get_if<doc::HyperlinkDest::Email>(&link.dest.value)) {
            // The last branch uses `std::get`, which throws for any other alternative, so a new
            // kind of destination needs its own branch before it.
            target = Uri{"mailto:" + mail->value};
        } else if (const auto p =
                       pdf_page(document, sheets, std::get<doc::HyperlinkDest::Page>(link.dest.value).value)) {
            target = Dest{*p};
        }
        if (!target) continue;
        for (const auto& r : source_rects(document, cache, link.source, s)) add(r, *target, link.name);
    }

    if (s < document.spreads.size()) {
        const doc::Spread& spread = *document.spreads[s];
        // Document number of the spread's first page, so that `first + k` can be compared with the
        // page numbers the buttons use.
        std::uint64_t first = 0;
        for (std::size_t k = 0; k < s; ++k) first += document.spreads[k]->pages.size();
        std::optional<std::uint64_t> current;
        const double top = std::max(sheet.trim.y0, 0.0);
        // The current page is the first one whose area overlaps the sheet's trim box; next and
        // previous count from it. It stays empty when no page overlaps.
        for (std::size_t k = 0; k < spread.pages.size() && !current; ++k) {
            const doc::Page& p = spread.pages[k];
            const double w = std::min(p.x + p.width, sheet.trim.x1) - std::max(p.x, sheet.trim.x0);
            const double h = std::min(p.height, sheet.trim.y1) - std::max(0.0, top);
            if (w > 0 && h > 0 && w * h > 0) current = first + k;
        }
        const std::uint64_t total = page_total(document);

        std::vector<ShownChild> stack;
        for (const auto& it : spread.items) stack.push_back({it.get(), geom::Affine::identity()});
        while (!stack.empty()) {
            // Copied, not referenced: the entry is popped at once, and pushing children may move
            // the stack's storage.
            const ShownChild e = stack.back();
            stack.pop_back();
            const doc::Item& it = *e.item;
            // Children are pushed before the button test, so buttons inside groups that are not
            // buttons themselves are reached.
            for (const auto& child : shown_children(it, e.transform)) stack.push_back(child);
            if (!it.button || it.hidden) continue;
            std::optional<std::variant<Uri, Dest>> target;
            std::optional<std::uint64_t> page;
            // Page actions set `page`, the remaining action sets `target`. On the last page there
            // is no next: with 5 pages and current 4, 5 < 5 fails and no link is made. The final
            // branch reads `url`, so a new action type without that member will not compile until
            // it gets a branch.
            std::visit(
                [&](const auto& a) {
                    using A = std::decay_t<decltype(a)>;
                    if constexpr (std::is_same_v<A, doc::ButtonAction::GoToPage>) page = a.page;
                    else if constexpr (std::is_same_v<A, doc::ButtonAction::GoToFirstPage>) page = 0;
                    else if constexpr (std::is_same_v<A, doc::ButtonAction::GoToLastPage>) {
                        if (total > 0) page = total - 1;
                    } else if constexpr (std::is_same_v<A, doc::ButtonAction::GoToNextPage>) {
                        if (current && *current + 1 < total) page = *current + 1;
                    } else if constexpr (std::is_same_v<A, doc::ButtonAction::GoToPreviousPage>) {
                        if (current && *current > 0) page = *current - 1;
                    } else {
                        target = Uri{a.url};
                    }
                },
                it.button->value);
            if (page)
                if (const auto p = pdf_page(document, sheets, *page)) target = Dest{*p};
            if (target) add(mapped_box(e.transform, it.bounds()), *target, it.name);
        }
    }

    std::shared_ptr<const compose::XrefIndex> index;
    for (const auto& [id, story] : document.stories) {
        if (story->xrefs.empty()) continue;
        // Fetched only once a story with cross-references turns up, then shared by the later
        // stories.
        if (!index) index = cache.xref_index(document);
        if (!index) break;
        std::size_t k = 0;
        // `k` advances in the loop header, so the `continue`s below also step to the next entry
        // and marks stay paired with their cross-references.
        for (std::size_t at = story->text.find(XREF_MARK); at != std::string::npos && k < story->xrefs.size();
             at = story->text.find(XREF_MARK, at + XREF_MARK.size()), ++k) {
            const doc::CrossRef& xref = *story->xrefs[k];
            const auto hit = index->pages.find(xref.target);
            if (hit == index->pages.end()) continue;
            const auto p = pdf_page(document, sheets, hit->second.first);
            if (!p) continue;
            doc::HyperlinkSource source;
            // The range covers just the mark's own bytes, which is where the generated page
            // number's glyphs stand.
            source.value = doc::HyperlinkSource::Text{id, at, at + XREF_MARK.size()};
            for (const auto& r : source_rects(document, cache, source, s))
                add(r, Dest{*p}, fmt::format("Cross-reference: {}", xref.format));
        }
    }
    return out;
}

namespace {

// Page `n` numbered the way PDF's page-label style `style` numbers it.
std::string pdf_numbering(char style, std::uint32_t n) {
    // For letters `n` must be at least 1, since n - 1 would wrap around at 0; `page_labels` tests
    // for that first. Page 28 gives (27 / 26) + 1 = 2 times the letter at 27 % 26 = 1, so "BB".
    if (style == 'D') return std::to_string(n);
    std::string out;
    if (style == 'R' || style == 'r') {
        // Descending and with the subtractive pairs included, so taking the largest value that
        // fits is enough: 1994 gives M, CM, XC, IV.
        static constexpr std::pair<std::uint32_t, const char*> roman[] = {
            {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
            {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
        for (const auto& [value, letters] : roman)
            for (; n >= value; n -= value) out += letters;
    } else {
        // A to Z, then AA to ZZ, AAA …: the letter repeated.
        out.assign((n - 1) / 26 + 1, static_cast<char>('A' + (n - 1) % 26));
    }
    if (style == 'r' || style == 'a')
        for (char& c : out) c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The section that numbers page `index`: the one starting last at or before it, the last of
// equals in list order.
const doc::Section* section_of(const doc::Document& document, std::uint64_t index) {
    // The list need not be sorted. The result is null when no section starts at or before the
    // page.
    const doc::Section* found = nullptr;
    for (const doc::Section& s : document.sections)
        if (s.start <= index && (!found || s.start >= found->start)) found = &s;
    return found;
}

}  // namespace

// Folds consecutive sheets into one range as long as PDF's own numbering would reproduce their
// labels; any other sheet gets a range with its label as a fixed prefix. Three pages labelled i to
// iii followed by a section restarting at 1 give two ranges: sheet 0 in style r from 1, and sheet
// 3 in style D from 1.
std::vector<LabelRange> page_labels(const doc::Document& document, const PdfOptions& options,
                                    std::span<const Sheet> sheets) {
    std::vector<LabelRange> out;
    // The section and number of the sheet before, while its range can go on.
    const doc::Section* section = nullptr;
    std::uint32_t number = 0;
    for (std::size_t j = 0; j < sheets.size(); ++j) {
        // The document page behind the sheet: the entry of the chosen page list, or the sheet's
        // own position without one.
        const std::size_t index = options.pages && j < options.pages->size() ? (*options.pages)[j] : j;
        if (options.spreads || (options.pages && j >= options.pages->size())) {
            out.push_back({j, std::nullopt, sheets[j].label, 1});
            section = nullptr;
            continue;
        }
        const doc::Section* s = section_of(document, index);
        const std::uint32_t n = document.page_number(index);
        // The style test is needed because `section` is null both after a fixed label and for
        // pages outside any section; without it, a fixed range could be continued.
        if (!out.empty() && out.back().style && s == section && n == number + 1 &&
            out.back().prefix + pdf_numbering(*out.back().style, n) == sheets[j].label) {
            number = n;
            continue;
        }
        // A page outside any section is tried as plain decimal without a prefix.
        std::optional<char> style = 'D';
        std::string prefix = s && s->includePrefix ? s->prefix : std::string();
        if (s) switch (s->style) {
                case doc::NumberStyle::Arabic: style = 'D'; break;
                case doc::NumberStyle::UpperRoman: style = 'R'; break;
                case doc::NumberStyle::LowerRoman: style = 'r'; break;
                case doc::NumberStyle::UpperLetters: style = 'A'; break;
                case doc::NumberStyle::LowerLetters: style = 'a'; break;
                default: style = std::nullopt;
            }
        // Whatever PDF would number otherwise than the document names the page stands as it is.
        if (!style || n == 0 || prefix + pdf_numbering(*style, n) != sheets[j].label) {
            out.push_back({j, std::nullopt, sheets[j].label, 1});
            section = nullptr;
            continue;
        }
        out.push_back({j, style, std::move(prefix), n});
        section = s;
        number = n;
    }
    return out;
}

// A bookmark whose page has no sheet is left out together with its whole subtree, because the
// children are visited only after their parent is placed.
std::optional<OutlineNode> outline_node(const doc::Document& document, std::span<const Sheet> sheets,
                                        const doc::Bookmark& bookmark) {
    if (sheets.empty()) return std::nullopt;
    const auto p = pdf_page(document, sheets, bookmark.page);
    if (!p) return std::nullopt;
    OutlineNode node{bookmark.name, Dest{*p}, {}};
    for (const auto& child : bookmark.children)
        if (auto n = outline_node(document, sheets, child)) node.children.push_back(std::move(*n));
    return node;
}

// Without bookmarks the result is empty; with bookmarks that all lack a sheet it is a present but
// empty list, so callers can tell the two apart.
std::optional<std::vector<OutlineNode>> outline(const doc::Document& document, std::span<const Sheet> sheets) {
    if (document.bookmarks.empty()) return std::nullopt;
    std::vector<OutlineNode> nodes;
    for (const auto& b : document.bookmarks)
        if (auto n = outline_node(document, sheets, b)) nodes.push_back(std::move(*n));
    return nodes;
}

}  // namespace brivane::pdf::links
