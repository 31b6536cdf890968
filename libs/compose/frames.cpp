/*
 * Builds the per-frame specs that composition reads by walking a story's thread and measuring each
 * text frame in its own text space. Each frame is first located in its spread through any groups,
 * which also yields the transform around it. Inverting the full transform then brings page
 * rectangles and wrap areas into text space. Type on a path and vertical stories replace the text
 * area at the end, so they override values set earlier. Nothing is cached here: the document is
 * only read, and an optional location index replaces the searches for frames and page counts.
 */
#include "compose/frames.h"

#include <algorithm>
#include <cmath>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "geom/warp.h"

namespace brivane::compose {

namespace {

using doc::Document;
using doc::Item;

// Line height of type on a path when the story has no paragraphs: 12 pt × 1.6.
constexpr double PATH_LINE_FACTOR = 1.6;
// Comes to 19.2 points.
constexpr double DEFAULT_PATH_HEIGHT = 12.0 * PATH_LINE_FACTOR;

// The frame with its location and the spread holding it.
struct Found {
    // Borrowed from the document, like `spread`, so a `Found` must not outlive the snapshot it was
    // made from.
    const Item* item = nullptr;
    const doc::Spread* spread = nullptr;
    bool parent = false;  // on a parent spread
    std::size_t spread_index = 0;
    geom::Affine outer;  // the transforms of the groups around the frame
};

// Each path entry indexes the list reached so far: {2, 0} means the first child of the spread's
// third item, which must be a group. An empty path, an index past the end or a step into a
// non-group gives nothing.
std::optional<Found> locate(const Document& d, const doc::ItemLocation& at) {
    const doc::Spread* spread = d.spread(at.spread);
    if (!spread) return std::nullopt;
    // Walk the index path through groups to the item.
    const std::vector<doc::Shared<Item>>* list = &spread->items;
    const Item* item = nullptr;
    for (std::size_t k = 0; k < at.path.size(); ++k) {
        if (!list || at.path[k] >= list->size()) return std::nullopt;
        item = (*list)[at.path[k]].get();
        const auto* group = item->content.group();
        // Null after a non-group, so one more path step fails the check above, while a path ending
        // here succeeds.
        list = group ? &group->items : nullptr;
    }
    if (!item) return std::nullopt;
    return Found{item, spread, at.spread.kind == doc::SpreadRef::Kind::Parent, at.spread.index, d.parent_xf(at)};
}

std::optional<Found> locate(const Document& d, doc::ItemId id, const ItemLocations* index) {
    if (!index) {
        const auto at = d.find(id);
        return at ? locate(d, *at) : std::nullopt;
    }
    const ItemLocations::Place* at = index->find(id);
    return at ? locate(d, doc::ItemLocation{at->spread, at->path}) : std::nullopt;
}

// A layer id the document does not list counts as visible.
bool layer_hidden(const Document& d, doc::LayerId layer) {
    auto it = std::ranges::find_if(d.layers, [&](const doc::Layer& l) { return l.id == layer; });
    return it != d.layers.end() && !it->visible;
}

// The wrap areas of the other top-level items of the spread, mapped by `to_text`.
std::vector<Exclusion> exclusions(const Document& d, const Found& f, const geom::Affine& to_text) {
    std::vector<Exclusion> out;
    for (const auto& shared : f.spread->items) {
        const Item& it = *shared;
        if (it.id == f.item->id || it.wrap.mode == doc::WrapMode::None || it.hidden || layer_hidden(d, it.layer))
            continue;
        const geom::Rect b = it.bounds();
        // Offsets are stored top, left, bottom, right, unlike the rectangle's x0, y0, x1, y1.
        // Bounds (10, 10, 50, 30) with offsets 2, 4, 6, 8 grow to (6, 8, 58, 36). Growing happens
        // before the mapping, so the offsets scale and turn with `to_text`.
        const auto [top, left, bottom, right] = it.wrap.offsets;
        const geom::Rect grown{b.x0 - left, b.y0 - top, b.x1 + right, b.y1 + bottom};
        out.push_back({to_text.transform_rect_bbox(grown), it.wrap.mode});
    }
    return out;
}

// Counts pages of earlier spreads only; an index past the end gives the total.
std::size_t pages_before(const Document& d, std::size_t spread_index) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < spread_index && i < d.spreads.size(); ++i) n += d.spreads[i]->pages.size();
    return n;
}

// Page index, name and side of the frame's page.
void page_of(const Document& d, const Found& f, std::optional<std::size_t> page, const ItemLocations* locations,
             FrameSpec& spec) {
    // Parent pages are outside the document's page sequence, so `page_index` stays absent and
    // `left_page` false.
    if (f.parent) {
        spec.page_name = f.spread->parent ? f.spread->parent->prefix : std::string("A");
        return;
    }
    const std::size_t before = locations ? locations->pages_before(f.spread_index) : pages_before(d, f.spread_index);
    // A frame on no page takes its spread's first page for index and name, but never counts as
    // left. With 3 pages before the spread, page 1 of it has index 4.
    const std::size_t index = before + page.value_or(0);
    spec.page_index = index;
    spec.page_name = d.page_name(index);
    spec.left_page = page && f.spread->pages[*page].side == doc::PageSide::Left;
}

// The largest font size of the story's first paragraph and of every run resolved against it.
double largest_size(const Document& d, const doc::Story& story) {
    // Needs at least one paragraph, since `front()` is taken unchecked; `on_path` tests for that
    // first.
    const auto base = d.styles->resolve_para(story.paras.front());
    double size = base.chars.size;
    for (doc::RunSpan r : story.runs()) size = std::fmax(size, d.styles->resolve_char(base.chars, *r.format).size);
    return size;
}

double path_length(const geom::PathData& path) { return geom::PathWarp(path.to_bezpath(), false).length(); }

// Type on a path: one line as long as the path from `start` on, in a frame of one column.
void on_path(const Document& d, const Item& item, const doc::Story* story, FrameSpec& spec) {
    const double length = path_length(item.path);
    const double height = story && !story->paras.empty() ? largest_size(d, *story) * PATH_LINE_FACTOR
                                                         : DEFAULT_PATH_HEIGHT;
    // Reads `options.path`, so it must run before the reset below. A 200-point path starting at 30
    // leaves a width of 170; a start beyond the path's end still leaves 1.
    spec.rect = {0, 0, std::fmax(length - spec.options.path->start, 1.0), height};
    spec.options.columns = 1;
    spec.options.inset = {0, 0, 0, 0};
    spec.options.firstBaseline = doc::FirstBaseline::Ascent;
    spec.options.path.reset();
    spec.exclusions.clear();
    spec.on_path = true;
}

std::optional<FrameSpec> spec_of(const Document& d, doc::ItemId id, const ItemLocations* index) {
    const auto found = locate(d, id, index);
    if (!found) return std::nullopt;
    const Item& item = *found->item;
    const doc::TextFrame* frame = item.content.text();
    if (!frame) return std::nullopt;
    const doc::Story* story = d.story(frame->story);

    FrameSpec spec;
    spec.item = item.id;
    spec.options = frame->options;
    const geom::Affine full = found->outer * item.xf;
    // Text space from frame space: the inverse of the text-local turn (identity unless vertical).
    const auto turn = d.text_local(item).inverse();
    // Either inverse can be absent, so both are tested before use; otherwise `to_text` is the
    // identity and the steps needing it are skipped.
    const auto inverse = full.inverse();
    const bool invertible = inverse && turn && inverse->is_finite();
    const geom::Affine to_text = invertible ? *turn * *inverse : geom::Affine();

    if (!frame->options.ignoreWrap && invertible) spec.exclusions = exclusions(d, *found, to_text);

    const auto page = found->spread->page_of(item, &found->outer);
    page_of(d, *found, page, index, spec);
    if (page && invertible) {
        const doc::Page& p = found->spread->pages[*page];
        spec.page_area = PageArea{to_text.transform_rect_bbox({p.x, 0, p.x + p.width, p.height}),
                                  to_text.transform_rect_bbox(p.margin_rect())};
    }

    const auto grid = frame->options.baselineGrid ? *frame->options.baselineGrid
                                                  : std::array<double, 2>{d.settings->baselineGrid.start,
                                                                          d.settings->baselineGrid.increment};
    // Moves the grid's start into the frame's space by its vertical translation alone: a start of
    // 36 in a frame translated down by 100 becomes -64. An increment of zero or less leaves the
    // grid absent.
    if (grid[1] > 0) spec.baseline_grid = std::array<double, 2>{grid[0] - full.translation().y, grid[1]};

    // Returns before the vertical case, so type on a path is never marked vertical; it keeps the
    // page fields and baseline grid set above.
    if (frame->options.path) {
        on_path(d, item, story, spec);
        return spec;
    }
    spec.rect = frame->options.text_area(item.path.bounds().value_or(geom::Rect()));
    if (story && story->vertical && turn) {
        // The text-local turn maps the area's top-right corner to the origin.
        spec.rect = {0, 0, spec.rect.height(), spec.rect.width()};
        spec.baseline_grid.reset();
        spec.vertical = true;
    }
    return spec;
}

}  // namespace

std::vector<geom::Rect> FrameSpec::columns() const { return options.column_rects(rect); }

std::vector<FrameSpec> frame_specs(const Document& document, doc::StoryId story, const ItemLocations* index) {
    std::vector<FrameSpec> out;
    const doc::Story* s = document.story(story);
    if (!s) return out;
    // Frames without a spec are skipped, so a position in the result can differ from the position
    // in `s->frames`.
    for (doc::ItemId id : s->frames)
        if (auto spec = spec_of(document, id, index)) out.push_back(std::move(*spec));
    return out;
}

double first_column_width(const Document& document, doc::StoryId story) {
    const auto specs = frame_specs(document, story);
    if (specs.empty()) return 300.0;
    // Relies on `columns()` returning at least one rectangle.
    return specs.front().columns().front().width();
}

}  // namespace brivane::compose
