#include "ui/canvas/guides_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "tools/layout.h"
#include "ui/canvas/selection.h"
#include "ui/canvas/view.h"
#include "ui/ui_state.h"

namespace brivane::ui::canvas {

namespace canvas_guides_draw {

// The most baseline-grid lines one page draws: more than the tallest page at the finest step.
constexpr std::size_t MAX_BASELINE_LINES = 50000;

// A screen box holding every point the canvas can show, under any quarter turn: a square about the
// canvas's centre, reaching past the canvas by the rulers' and scroll bars' widths; everything for
// a transform made without a canvas area.
kit::Rect shown_box(const Xf& xf) {
    const float half = std::max(std::abs(xf.pivot.x - xf.screen_origin.x), std::abs(xf.pivot.y - xf.screen_origin.y));
    if (!(half > 0)) return {-INFINITY, -INFINITY, INFINITY, INFINITY};
    return {xf.pivot.x - half - 32, xf.pivot.y - half - 32, xf.pivot.x + half + 32, xf.pivot.y + half + 32};
}

// Whether an item under `to_canvas` can reach `shown`: its box's corners on screen. Edges of items
// off the screen are not drawn at all, so a long document scrolls at the cost of what shows.
// The box, in spread coordinates, of a spread's pages and items, kept per slot while the slot
// shows the same spread object. The reference it holds makes an edit copy that spread rather than
// change it in place, so a kept box is never stale.
struct Reach {
    std::shared_ptr<const doc::Spread> spread;
    geom::Rect box;
};

const geom::Rect& spread_reach(const doc::Document& doc, const tools::SpreadSlot& slot, std::size_t i) {
    static thread_local std::vector<Reach> reach;
    const auto& list = slot.spread.kind == doc::SpreadRef::Kind::Doc ? doc.spreads : doc.parents;
    const std::shared_ptr<const doc::Spread> spread =
        slot.spread.index < list.size() ? std::shared_ptr<const doc::Spread>(list[slot.spread.index]) : nullptr;
    if (reach.size() <= i) reach.resize(i + 1);
    if (reach[i].spread == spread && spread) return reach[i].box;
    geom::Rect box(INFINITY, INFINITY, -INFINITY, -INFINITY);
    const auto add = [&](const geom::Rect& b) {
        if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) {
            box = geom::Rect(-INFINITY, -INFINITY, INFINITY, INFINITY);  // shown everywhere
            return;
        }
        box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
    };
    if (spread) {
        for (const doc::Page& page : spread->pages) add({page.x, 0, page.x + page.width, page.height});
        for (const auto& item : spread->items)
            if (item) add(item->bounds());
    }
    reach[i] = {spread, box};
    return reach[i].box;
}

// Whether the box `b` in the coordinates of `to_canvas` can reach `shown`: its corners on screen.
bool box_may_show(const geom::Rect& b, const geom::Affine& to_canvas, const Xf& xf, const kit::Rect& shown) {
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) return true;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const geom::Point corner : {geom::Point{b.x0, b.y0}, geom::Point{b.x1, b.y0}, geom::Point{b.x0, b.y1},
                                     geom::Point{b.x1, b.y1}}) {
        const kit::Vec2 p = xf.to_screen(to_canvas.apply(corner));
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return x1 >= shown.x0 && x0 <= shown.x1 && y1 >= shown.y0 && y0 <= shown.y1;
}

bool may_show(const doc::Item& item, const geom::Affine& to_canvas, const Xf& xf, const kit::Rect& shown) {
    return box_may_show(item.bounds(), to_canvas, xf, shown);
}

kit::Rgba opaque(doc::Rgb8 c) { return {c.r, c.g, c.b, 255}; }

const doc::Layer* find_layer(const doc::Document& doc, doc::LayerId id) {
    for (const doc::Layer& l : doc.layers)
        if (l.id == id) return &l;
    return nullptr;
}

// Lines of one colour gathered in spread coordinates and drawn at once.
struct Batch {
    const Xf& xf;
    const geom::Affine& to_canvas;
    std::vector<kit::Segment>& pieces;
    void add(geom::Point a, geom::Point b) {
        pieces.push_back({xf.to_screen(to_canvas.apply(a)), xf.to_screen(to_canvas.apply(b))});
    }
    void draw(kit::Painter& painter, float width, kit::Rgba colour) {
        if (!pieces.empty()) painter.segments(pieces, width, colour);
        pieces.clear();
    }
};

void page_guides(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout, const tools::SpreadSlot& slot,
                 const doc::Document& doc, const doc::Spread& spread, const doc::Page& page, float hair) {
    double tallest = 0;
    for (const doc::Page& p : spread.pages) tallest = std::max(tallest, p.height);
    for (const doc::Guide& g : page.guides) {
        if (g.layer)
            if (const doc::Layer* l = find_layer(doc, *g.layer); l && (!l->visible || !l->showGuides)) continue;
        const bool vertical = g.orientation == doc::Orientation::Vertical;
        geom::Point a, b;
        if (!g.spread) {
            if (vertical) a = {g.position, 0}, b = {g.position, page.height};
            else a = {page.x, g.position}, b = {page.x + page.width, g.position};
        } else if (vertical) {
            a = {g.position, -36}, b = {g.position, tallest + 36};
        } else {
            const geom::Rect& r = layout.bounds;
            double x0 = INFINITY, x1 = -INFINITY;
            for (const geom::Point c : {geom::Point{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}) {
                const double x = slot.to_spread(c).x;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
            }
            a = {x0, g.position}, b = {x1, g.position};
        }
        const kit::Vec2 sa = xf.to_screen(slot.xf.apply(a)), sb = xf.to_screen(slot.xf.apply(b));
        if (g.liquid) {
            const kit::Vec2 line[2] = {sa, sb};
            painter.dashed(line, false, hair, GUIDE_COLOUR, LIQUID_DASH);
        } else {
            painter.line(sa, sb, hair, GUIDE_COLOUR);
        }
    }
}

// Each segment of each polyline on its own: dashed from its start, or solid.
void outline_segments(kit::Painter& painter, const Polylines& lines, float width, kit::Rgba colour, bool dashed,
                      std::vector<kit::Segment>& pieces) {
    pieces.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto pts = lines[i];
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            if (dashed) {
                const kit::Vec2 seg[2] = {pts[k], pts[k + 1]};
                painter.dashed(seg, false, width, colour, PARENT_EDGE_DASH);
            } else {
                pieces.push_back({pts[k], pts[k + 1]});
            }
        }
    }
    if (!pieces.empty()) painter.segments(pieces, width, colour);
    pieces.clear();
}

void tagged(kit::Painter& painter, const Xf& xf, const doc::Document& doc, const doc::Item& item,
            const geom::Affine& to_canvas, Polylines& lines, std::vector<kit::Segment>& pieces) {
    if (!item.xmlTag.empty())
        for (const doc::XmlTag& tag : doc.xml->tags)
            if (tag.name == item.xmlTag) {
                path_screen_into(item, xf, to_canvas, lines);
                outline_segments(painter, lines, TAGGED_WIDTH, opaque(tag.color), false, pieces);
                break;
            }
    if (const doc::Content::Group* g = item.content.group()) {
        // Members lie inside the group's own transform.
        const geom::Affine inner = to_canvas * item.xf;
        for (const auto& m : g->items)
            if (m) tagged(painter, xf, doc, *m, inner, lines, pieces);
    }
}

}  // namespace canvas_guides_draw

void draw_guides(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout, const doc::Document& doc,
                 const UiState& ui) {
    using namespace canvas_guides_draw;
    if (!ui.guides) return;
    const float ppp = painter.pixels_per_point();
    const float hair = ppp > 0 ? 1 / ppp : 0;
    const doc::DocSettings& s = doc.settings;
    static thread_local std::vector<kit::Segment> pieces;
    for (const tools::SpreadSlot& slot : layout.slots) {
        const doc::Spread* spread = doc.spread(slot.spread);
        if (!spread) continue;
        const auto& pages = spread->pages;
        const auto& [top, bottom, inside, outside] = s.bleed;
        if (!pages.empty() && (top > 0 || bottom > 0 || inside > 0 || outside > 0)) {
            double left = INFINITY, right = -INFINITY, height = 0;
            for (const doc::Page& p : pages) {
                left = std::min(left, p.x);
                right = std::max(right, p.x + p.width);
                height = std::max(height, p.height);
            }
            const double lb = pages.front().side == doc::PageSide::Left ? outside : inside;
            const double rb = pages.back().side == doc::PageSide::Left ? inside : outside;
            painter.rect_stroke(xf.rect(slot.xf.transform_rect_bbox({left - lb, -top, right + rb, height + bottom})), hair,
                                opaque(s.bleedColor));
        }
        Batch batch{xf, slot.xf, pieces};
        for (const doc::Page& page : pages) {
            const doc::BaselineGrid& grid = s.baselineGrid;
            if (ui.baselineGrid && xf.zoom >= grid.viewThreshold && page.height > grid.start) {
                const double step = grid.increment > 1 ? grid.increment : 1;
                // Bounded whatever the file holds: a page a billion points tall, or a start too far
                // out for the step to move it, draws no more lines than any real page has.
                std::size_t lines = 0;
                for (double y = grid.start; y < page.height && lines < MAX_BASELINE_LINES; y += step, ++lines)
                    batch.add({page.x, y}, {page.x + page.width, y});
                batch.draw(painter, hair, with_alpha(opaque(grid.color), 204));
            }
            const bool left_page = page.side == doc::PageSide::Left;
            const double lm = left_page ? page.margins.outside : page.margins.inside;
            const double rm = left_page ? page.margins.inside : page.margins.outside;
            const geom::Rect margins{page.x + lm, page.margins.top,
                                     std::max(page.x + page.width - rm, page.x + lm),
                                     std::max(page.height - page.margins.bottom, page.margins.top)};
            painter.rect_stroke(xf.rect(slot.xf.transform_rect_bbox(margins)), hair, opaque(s.marginColor));
            const std::vector<geom::Rect> columns = page.column_rects();
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const geom::Rect& c = columns[i];
                if (i > 0) batch.add({c.x0, c.y0}, {c.x0, c.y1});
                if (i + 1 < columns.size()) batch.add({c.x1, c.y0}, {c.x1, c.y1});
            }
            batch.draw(painter, hair, opaque(s.columnColor));
            page_guides(painter, xf, layout, slot, doc, *spread, page, hair);
        }
    }
}

void draw_frames(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout, const doc::Document& doc,
                 const UiState& ui) {
    using namespace canvas_guides_draw;
    const float ppp = painter.pixels_per_point();
    const float hair = ppp > 0 ? 1 / ppp : 0;
    static thread_local Polylines lines;
    static thread_local std::vector<kit::Segment> pieces;
    const kit::Rect shown = shown_box(xf);
    for (std::size_t i = 0; i < layout.slots.size(); ++i) {
        const tools::SpreadSlot& slot = layout.slots[i];
        const doc::Spread* spread = doc.spread(slot.spread);
        if (!spread) continue;
        // A spread whose pages and items are all off the screen has nothing here to draw; a page
        // whose parent's items reach into view is kept by its own box.
        const bool own_shown = box_may_show(spread_reach(doc, slot, i), slot.xf, xf, shown);
        if (!own_shown && !box_may_show(slot.rect, geom::Affine::identity(), xf, shown)) continue;
        if (slot.spread.kind == doc::SpreadRef::Kind::Doc) {
            for (const doc::Page& page : spread->pages) {
                if (!page.parent) continue;
                const doc::Spread* parent = nullptr;
                for (const auto& p : doc.parents)
                    if (p && p->id == *page.parent) {
                        parent = p.get();
                        break;
                    }
                if (!parent || parent->pages.empty()) continue;
                const std::size_t n = parent->pages.size();
                const std::size_t used = n < 2 ? 0 : page.side == doc::PageSide::Left ? 0 : n - 1;
                const doc::Page& from = parent->pages[used];
                const geom::Affine to_canvas = slot.xf * geom::Affine::translate({page.x - from.x, 0});
                for (const auto& item : parent->items) {
                    if (!item || !may_show(*item, to_canvas, xf, shown)) continue;
                    if (n >= 2) {
                        const geom::Rect b = item->bounds();
                        if (parent->page_at_x((b.x0 + b.x1) / 2) != used) continue;
                    }
                    if (std::find(page.overridden.begin(), page.overridden.end(), item->id) != page.overridden.end())
                        continue;
                    const doc::Layer* l = find_layer(doc, item->layer);
                    const kit::Rgba colour = with_alpha(l ? opaque(l->color) : kit::Rgba{173, 216, 230, 255}, 204);
                    path_screen_into(*item, xf, to_canvas, lines);
                    outline_segments(painter, lines, hair, colour, true, pieces);
                }
            }
        }
        if (!own_shown) continue;
        for (const auto& item : spread->items)
            if (item && may_show(*item, slot.xf, xf, shown)) draw_item_edges(painter, xf, doc.layers, *item, slot.xf);
        if (ui.taggedFrames)
            for (const auto& item : spread->items)
                if (item && may_show(*item, slot.xf, xf, shown)) tagged(painter, xf, doc, *item, slot.xf, lines, pieces);
    }
}

}  // namespace brivane::ui::canvas
