/*
 * Draws the edges of items and the marks of the current selection on the canvas. A point travels
 * from item space through `item.xf` to its parent's space, through `to_canvas` to the canvas, and
 * through `Xf` to the screen; `to_canvas` leaves out the item's own transform, so code that starts
 * from item space multiplies it in. `item_canvas_xf` resolves that transform for one item,
 * `ItemPlaces` for the whole document at once. `draw_selection` paints text, items, tool marks and
 * thread lines in that order, and its item loop gathers the union box and last colour that the
 * later steps use.
 */
#include "ui/canvas/selection.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/layout.h"
#include "engine/session.h"
#include "geom/bezier.h"
#include "tools/layout.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/canvas/text_sel.h"
#include "ui/canvas/view.h"

namespace brivane::ui::canvas {

namespace canvas_selection {

constexpr kit::Rgba WHITE{255, 255, 255, 255};
constexpr kit::Rgba OVERSET_RED{230, 20, 20, 255};
constexpr kit::Rgba CONTENT_BOX{196, 111, 43, 255};
constexpr kit::Rgba CORNER_YELLOW{255, 229, 0, 255};
// Premultiplied like the other colours here: 170 in all four channels is white at two thirds
// opacity.
constexpr kit::Rgba GRABBER{170, 170, 170, 170};
constexpr kit::Rgba EDGE_DEFAULT{130, 162, 173, 191};

// The width of one physical pixel in screen points, 0.5 at two pixels per point. A scale that is
// not above 0 gives 0, which `draw_item_edges` takes as a sign to paint nothing.
float hairline(const kit::Painter& painter) {
    const float ppp = painter.pixels_per_point();
    return ppp > 0 ? 1 / ppp : 0;
}

kit::Rect square(kit::Vec2 c, float half) { return {c.x - half, c.y - half, c.x + half, c.y + half}; }

// The screen box of a spread-space rectangle through `to_canvas`.
kit::Rect screen_box(const Xf& xf, const geom::Affine& to_canvas, const geom::Rect& r) {
    return xf.rect(to_canvas.transform_rect_bbox(r));
}

// The box in item space, before `item.xf`; a path without bounds gives an empty box at the origin,
// so callers need no check.
geom::Rect path_box(const doc::Item& item) { return item.path.bounds().value_or(geom::Rect{0, 0, 0, 0}); }

// A white square with an outline inside it.
void box_mark(kit::Painter& painter, kit::Vec2 c, float half, float width, kit::Rgba colour,
              kit::Rgba fill = WHITE) {
    const kit::Rect r = square(c, half);
    painter.rect_fill(r, fill);
    painter.rect_inside(r, width, colour);
}

void triangle(kit::Painter& painter, kit::Vec2 c, kit::Rgba colour) {
    const kit::Vec2 t[3] = {{c.x - 2, c.y - 2.5f}, {c.x + 2.5f, c.y}, {c.x - 2, c.y + 2.5f}};
    painter.convex_fill(t, colour);
}

// Tools that work on single anchors; for these `draw_selection` shows anchors and handles in place
// of the bounding box's handles.
bool path_tool(std::string_view id) {
    return id == "pen" || id == "addAnchor" || id == "deleteAnchor" || id == "directSelection" ||
           id == "convertDirection";
}

// The union of screen boxes, a value that is not a number left out.
void unite(std::optional<kit::Rect>& u, kit::Rect r) {
    if (!u) {
        u = r;
        return;
    }
    // `fmin` and `fmax` return the other operand when one is NaN, so a bad coordinate from either
    // side gives way to the first good one. Plain comparisons could let it stick.
    u->x0 = std::fmin(u->x0, r.x0);
    u->y0 = std::fmin(u->y0, r.y0);
    u->x1 = std::fmax(u->x1, r.x1);
    u->y1 = std::fmax(u->y1, r.y1);
}

// The in and out ports of a selected text frame.
void ports(BrivaneApp& app, kit::Painter& painter, const Xf& xf, const doc::Document& doc, const doc::Item& item,
           const geom::Affine& m, kit::Rgba c) {
    const doc::TextFrame* tf = item.content.text();
    const doc::Story* story = tf ? doc.story(tf->story) : nullptr;
    if (!story) return;
    const geom::Rect b = path_box(item);
    // The corners are transformed first and the port offsets added in screen points afterwards, so
    // the port boxes keep their size and distance from the corner at every zoom.
    const kit::Vec2 p_in = xf.to_screen(m.apply({b.x0, b.y0})), p_out = xf.to_screen(m.apply({b.x1, b.y1}));
    const auto& frames = story->frames;
    const auto at = std::find(frames.begin(), frames.end(), item.id);
    // The frame's place in its thread. With three frames, the second has k = 1 and gets a triangle
    // in both ports; the third has k = 2, so it is last and its out port stays empty or shows the
    // red plus. A frame the story does not list counts as the first.
    const std::size_t k = at == frames.end() ? 0 : static_cast<std::size_t>(at - frames.begin());
    const std::size_t n = frames.size();
    const bool last = k + 1 == n;
    bool overset = false;
    // Overset belongs to the story as a whole and is shown at its last frame, so the composition
    // is fetched for that frame alone.
    if (last) overset = composition_cache(app).get(doc, tf->story)->overset.has_value();
    const float hair = hairline(painter);
    const kit::Vec2 in{p_in.x, p_in.y + 14.5f};
    box_mark(painter, in, 4.25f, hair, c);
    if (k > 0) triangle(painter, in, c);
    const kit::Vec2 out{p_out.x, p_out.y - 12};
    box_mark(painter, out, 4.25f, hair, c);
    if (last && overset) {
        painter.line({out.x - 2.5f, out.y}, {out.x + 2.5f, out.y}, 1.5f, OVERSET_RED);
        painter.line({out.x, out.y - 2.5f}, {out.x, out.y + 2.5f}, 1.5f, OVERSET_RED);
    } else if (!last) {
        triangle(painter, out, c);
    }
}

void anchors(kit::Painter& painter, const Xf& xf, const doc::Item& item, const geom::Affine& m, kit::Rgba c) {
    for (const geom::SubPath& sp : item.path.subpaths)
        for (const geom::Anchor& a : sp.anchors) {
            const kit::Vec2 p = xf.to_screen(m.apply(a.point));
            for (const geom::Point& h : {a.handle_in, a.handle_out}) {
                // A handle lying on its anchor is retracted and gets no mark. The negated test
                // also drops a distance that is NaN.
                if (!(h.distance(a.point) > 1e-9)) continue;
                const kit::Vec2 hs = xf.to_screen(m.apply(h));
                painter.line(p, hs, 1.0f, c);
                painter.circle(hs, 2.5f, c, true);
            }
            // Drawn after the handles so that the box covers the ends of their lines.
            box_mark(painter, p, 2.5f, 1.0f, c);
        }
}

}  // namespace canvas_selection

// Scales alpha along with the colour, which keeps a premultiplied colour consistent. Halves round
// up: 200 at 0.75 gives 150.5 after the added half and is cut to 150. NaN becomes 0 and the clamp
// comes before the cast, because converting an out-of-range double to a byte is undefined.
kit::Rgba scale_colour(kit::Rgba c, double factor) {
    const auto ch = [&](std::uint8_t v) {
        const double s = std::trunc(double(v) * factor + 0.5);
        return static_cast<std::uint8_t>(std::clamp(std::isnan(s) ? 0.0 : s, 0.0, 255.0));
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Premultiplies the channels by the new alpha: 200 at alpha 128 becomes 100. The alpha of `c` is
// ignored, so `c` should be an opaque colour; one already premultiplied would be darkened twice.
kit::Rgba with_alpha(kit::Rgba c, std::uint8_t a) {
    const auto ch = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(double(v) * a / 255.0)); };
    return {ch(c.r), ch(c.g), ch(c.b), a};
}

kit::Rgba layer_colour(std::span<const doc::Layer> layers, doc::LayerId id) {
    for (const doc::Layer& l : layers)
        if (l.id == id) return {l.color.r, l.color.g, l.color.b, 255};
    return DEFAULT_LAYER_COLOUR;
}

// Without a session cache the result is one static empty cache, so callers always get a valid
// reference.
const compose::Cache& composition_cache(const BrivaneApp& app) {
    static const compose::Cache empty;
    const compose::Cache* shared = app.session.cache ? app.session.cache->shared_cache() : nullptr;
    return shared ? *shared : empty;
}

std::optional<geom::Affine> item_canvas_xf(const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                           doc::ItemId id) {
    const std::optional<doc::ItemLocation> at = doc.find(id);
    if (!at) return std::nullopt;
    // The product applies the right side first: parent space to spread, then spread to canvas. The
    // item's own `xf` is not included. When a spread has several slots, the first one counts.
    for (const tools::SpreadSlot& slot : slots)
        if (slot.spread == at->spread) return slot.xf * doc.parent_xf(*at);
    // A spread the layout does not show: its items have no place on this canvas.
    return std::nullopt;
}

namespace {

// Adds `items` and the members of their groups to `out`, depth first as `Document::find` meets
// them, each with its parent space's transform `to_canvas`.
void add_places(std::span<const doc::Shared<doc::Item>> items, const std::optional<geom::Affine>& to_canvas,
                std::vector<std::pair<doc::ItemId, ItemPlaces::Place>>& out) {
    for (const doc::Shared<doc::Item>& shared : items) {
        const doc::Item& item = *shared;
        // Items on spreads without a slot are recorded too, with an empty transform, so `find` can
        // tell an unplaced item from an unknown id. The entry points into the document, so the
        // places must not outlive it or a change to its items.
        out.push_back({item.id, {&item, to_canvas}});
        if (const doc::Content::Group* g = item.content.group()) {
            std::optional<geom::Affine> inner;
            // Members are stored in the group's own space, so the group's transform joins the
            // chain here; an unplaced group leaves its members unplaced.
            if (to_canvas) inner = *to_canvas * item.xf;
            add_places(g->items, inner, out);
        }
    }
}

}  // namespace

ItemPlaces::ItemPlaces(const doc::Document& doc, std::span<const tools::SpreadSlot> slots) {
    // Document spreads go before parent spreads; this order decides which place survives when an
    // id occurs twice.
    for (doc::SpreadRef::Kind kind : {doc::SpreadRef::Kind::Doc, doc::SpreadRef::Kind::Parent}) {
        const auto& list = kind == doc::SpreadRef::Kind::Doc ? doc.spreads : doc.parents;
        // The first slot of each spread of the list, as `item_canvas_xf` takes it.
        std::vector<const tools::SpreadSlot*> shown(list.size(), nullptr);
        for (const tools::SpreadSlot& slot : slots)
            if (slot.spread.kind == kind && slot.spread.index < shown.size() && !shown[slot.spread.index])
                shown[slot.spread.index] = &slot;
        std::size_t i = 0;
        for (const doc::Shared<doc::Spread>& spread : list) {
            std::optional<geom::Affine> to_canvas;
            if (shown[i]) to_canvas = shown[i]->xf;
            add_places(spread->items, to_canvas, places_);
            ++i;
        }
    }
    // The first place of an id wins, as the document's search finds it first.
    std::stable_sort(places_.begin(), places_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    places_.erase(std::unique(places_.begin(), places_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                  places_.end());
}

const ItemPlaces::Place* ItemPlaces::find(doc::ItemId id) const {
    const auto it = std::lower_bound(places_.begin(), places_.end(), id,
                                     [](const auto& p, doc::ItemId key) { return p.first < key; });
    return it != places_.end() && it->first == id ? &it->second : nullptr;
}

// Fills `out` with the item's outline as screen polylines, replacing what it held. All lines share
// one point array, and `starts` holds the index where each begins.
void path_screen_into(const doc::Item& item, const Xf& xf, const geom::Affine& to_canvas, Polylines& out) {
    out.clear();
    // One path buffer for the interface thread, kept so that each frame reuses its room.
    static thread_local geom::BezPath path;
    path.elements_mut().clear();
    for (const geom::SubPath& sp : item.path.subpaths) sp.to_bezpath_into(path);
    if (path.is_empty()) return;
    // The path is brought to canvas space before flattening, so the tolerance below is in canvas
    // points whatever the item's scale.
    path.apply_affine(to_canvas * item.xf);
    struct Walk {
        const Xf& xf;
        Polylines& out;
        std::size_t start = 0;
        // Ends the current line. One with fewer than two points cannot be drawn and is cut off
        // again: after a line of five points `start` is 5, and a lone move-to that follows is
        // removed by resizing back to 5.
        void keep() {
            if (out.points.size() - start >= 2) out.starts.push_back(start);
            else out.points.resize(start);
            start = out.points.size();
        }
    } walk{xf, out};
    Walk* w = &walk;
    // The tolerance is a quarter of a screen point: at zoom 2 it is 0.125 canvas points. The floor
    // of 0.01 avoids a division by zero and caps it at 25.
    path.flatten(0.25 / std::max(xf.zoom, 0.01), [w](const geom::PathEl& el) {
        switch (el.kind) {
            case geom::PathElKind::MoveTo:
                w->keep();
                w->out.points.push_back(w->xf.to_screen(el.p0));
                break;
            case geom::PathElKind::ClosePath:
                // Back to the first point, unless the closing segment has already come there.
                if (w->out.points.size() > w->start && !(w->out.points.back() == w->out.points[w->start]))
                    w->out.points.push_back(w->out.points[w->start]);
                break;
            default:
                if (const auto p = el.end_point()) w->out.points.push_back(w->xf.to_screen(*p));
                break;
        }
    });
    // Lines are otherwise ended by the next move-to, so the last one has to be ended here or it
    // would have no entry in `starts`.
    walk.keep();
}

std::vector<std::vector<kit::Vec2>> path_screen(const doc::Item& item, const Xf& xf, const geom::Affine& to_canvas) {
    Polylines lines;
    path_screen_into(item, xf, to_canvas, lines);
    std::vector<std::vector<kit::Vec2>> out;
    for (std::size_t i = 0; i < lines.size(); ++i) out.emplace_back(lines[i].begin(), lines[i].end());
    return out;
}

namespace {

std::optional<geom::Point> port_at(const doc::Item& item, const geom::Affine& to_canvas, bool out) {
    const geom::Rect b = canvas_selection::path_box(item);
    // Thread ends lie on the frame's edge, 10 units in from the corner: the out end on the bottom
    // edge near the right, the in end on the top edge near the left. The offset is in item space,
    // so it turns and scales with the frame.
    const geom::Point local = out ? geom::Point{b.x1 - 10, b.y1} : geom::Point{b.x0 + 10, b.y0};
    return (to_canvas * item.xf).apply(local);
}

}  // namespace

std::optional<geom::Point> port_pos(const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                    doc::ItemId id, bool out) {
    const doc::Item* item = doc.item(id);
    if (!item) return std::nullopt;
    const std::optional<geom::Affine> to_canvas = item_canvas_xf(doc, slots, id);
    if (!to_canvas) return std::nullopt;
    return port_at(*item, *to_canvas, out);
}

std::optional<geom::Point> port_pos(const ItemPlaces& places, doc::ItemId id, bool out) {
    const ItemPlaces::Place* at = places.find(id);
    if (!at || !at->to_canvas) return std::nullopt;
    return port_at(*at->item, *at->to_canvas, out);
}

void draw_item_edges(kit::Painter& painter, const Xf& xf, std::span<const doc::Layer> layers, const doc::Item& item,
                     const geom::Affine& to_canvas) {
    if (item.hidden) return;
    kit::Rgba colour = canvas_selection::EDGE_DEFAULT;
    for (const doc::Layer& l : layers)
        if (l.id == item.layer) {
            // Returning before the group branch means that a group on an invisible layer hides its
            // members too, whatever their own layers are.
            if (!l.visible) return;
            // Opaque layer colour at 75 percent, premultiplied: 255 becomes 191, matching the
            // alpha set next.
            colour = scale_colour({l.color.r, l.color.g, l.color.b, 255}, 0.75);
            colour.a = 191;
            break;
        }
    if (const doc::Content::Group* g = item.content.group()) {
        const geom::Affine inner = to_canvas * item.xf;
        for (const auto& member : g->items) draw_item_edges(painter, xf, layers, *member, inner);
        return;
    }
    const float hair = canvas_selection::hairline(painter);
    if (hair <= 0) colour = {0, 0, 0, 0};
    // An edge is drawn where no stroke outlines the shape, and for text and graphic frames even
    // when they have one.
    const bool edge = item.stroke.swatch == doc::SWATCH_NONE || item.stroke.weight <= 0 || item.content.text() ||
                      item.content.graphic();
    if (edge) {
        // The shared buffer survives the recursion because a group returns above before reaching
        // it, so no nested call runs while its lines are in use.
        static thread_local Polylines lines;
        path_screen_into(item, xf, to_canvas, lines);
        for (std::size_t i = 0; i < lines.size(); ++i) painter.polyline(lines[i], false, hair, colour);
    }
    if (std::holds_alternative<doc::Content::Unassigned>(item.content.value) &&
        item.objectStyle == "[Basic Graphics Frame]") {
        // The diagonals join the transformed corners of the path box, so the cross follows the
        // frame's rotation and skew.
        const geom::Rect b = canvas_selection::path_box(item);
        const geom::Affine m = to_canvas * item.xf;
        const auto s = [&](double x, double y) { return xf.to_screen(m.apply({x, y})); };
        painter.line(s(b.x0, b.y0), s(b.x1, b.y1), hair, colour);
        painter.line(s(b.x1, b.y0), s(b.x0, b.y1), hair, colour);
    }
}

// Returns the text selection's rectangle if there is one, else the union of the selected items'
// screen boxes; none without an active document or when nothing selected has a place on the
// canvas.
std::optional<kit::Rect> draw_selection(BrivaneApp& app, kit::Painter& painter, const Xf& xf,
                                        const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                        const FrameInfo& frame) {
    using namespace canvas_selection;
    const engine::DocState* state = app.session.active_state();
    if (!state) return std::nullopt;
    const doc::Selection& sel = state->selection;
    // 2. The text selection, the selected cells and the caret.
    std::optional<kit::Rect> text_rect;
    const bool has_text = sel.text.has_value();
    if (has_text) text_rect = draw_text_selection(app, painter, xf, doc, slots, frame);
    // 3. The items.
    static thread_local Polylines lines;
    std::optional<kit::Rect> u;
    std::optional<kit::Rgba> last_colour;
    const doc::Item* last_item = nullptr;
    for (const doc::ItemId id : sel.items) {
        const doc::Item* item = doc.item(id);
        const std::optional<geom::Affine> to_canvas = item ? item_canvas_xf(doc, slots, id) : std::nullopt;
        // Ids that are no longer in the document or sit on a spread without a slot are skipped,
        // though they still count in `sel.items.size()` below.
        if (!to_canvas) continue;
        const kit::Rgba c = layer_colour(doc.layers, item->layer);
        last_colour = c;
        last_item = item;
        const geom::Affine m = *to_canvas * item->xf;
        path_screen_into(*item, xf, *to_canvas, lines);
        for (std::size_t i = 0; i < lines.size(); ++i) painter.polyline(lines[i], false, 1.0f, c);
        // `bounds()` is taken in the parent's space, so it goes through `to_canvas` without
        // `item->xf`.
        const kit::Rect box = screen_box(xf, *to_canvas, item->bounds());
        if (sel.items.size() == 1 && !has_text) painter.rect_stroke(box, 1.0f, c);
        unite(u, box);
        if (item->content.text()) ports(app, painter, xf, doc, *item, m, c);
        if (const doc::Graphic* g = item->content.graphic(); g && sel.content) {
            // The graphic's natural size is first mapped into item space by its own transform,
            // then by `m` to the canvas; the frame shown is the upright box around the result.
            const geom::Rect own = g->xf.transform_rect_bbox({0, 0, g->size[0], g->size[1]});
            painter.rect_stroke(xf.rect(m.transform_rect_bbox(own)), 1.0f, CONTENT_BOX);
        }
    }
    // 4. Marks by the current tool.
    const std::string_view tool = app.session.tool ? app.session.tool->id() : "selection";
    if (path_tool(tool)) {
        for (const doc::ItemId id : sel.items) {
            const doc::Item* item = doc.item(id);
            const std::optional<geom::Affine> to_canvas = item ? item_canvas_xf(doc, slots, id) : std::nullopt;
            if (!to_canvas || item->path.subpaths.empty()) continue;
            anchors(painter, xf, *item, *to_canvas * item->xf, layer_colour(doc.layers, item->layer));
        }
    } else if (u && !has_text) {
        // `u`, `last_colour` and `last_item` are set in the same pass of the loop, so a union box
        // implies the other two. In a mixed selection the last placed item gives the colour.
        const kit::Rgba c = last_colour.value_or(DEFAULT_LAYER_COLOUR);
        const kit::Rect U = *u;
        const bool one = sel.items.size() == 1;
        if (sel.items.size() >= 2) painter.rect_stroke(U, 1.0f, c);
        const kit::Vec2 C = U.centre();
        painter.rect_fill(square(C, 1.75f), c);
        if (one && last_item && last_item->shape == doc::Shape::Rectangle &&
            !(last_item->content.group() && !last_item->content.group()->items.empty()))
            box_mark(painter, {U.x1, U.y0 + 11.5f}, 3, 1.0f, c, CORNER_YELLOW);
        const float mx = (U.x0 + U.x1) / 2, my = (U.y0 + U.y1) / 2;
        const kit::Vec2 handles[8] = {{U.x0, U.y0}, {mx, U.y0}, {U.x1, U.y0}, {U.x1, my},
                                      {U.x1, U.y1}, {mx, U.y1}, {U.x0, U.y1}, {U.x0, my}};
        const float hair = hairline(painter);
        for (const kit::Vec2 h : handles) box_mark(painter, h, 3.25f, hair, c);
        if (one && last_item && last_item->content.graphic()) {
            painter.circle(C, 8, GRABBER, false, 1.5f);
            painter.circle(C, 4, GRABBER, false, 1.5f);
        }
    }
    // 5. Thread lines between the frames of the selected text frames' stories.
    std::optional<ItemPlaces> places;
    for (const doc::ItemId id : sel.items) {
        const doc::Item* item = doc.item(id);
        const doc::TextFrame* tf = item ? item->content.text() : nullptr;
        const doc::Story* story = tf ? doc.story(tf->story) : nullptr;
        if (!story || story->frames.size() < 2) continue;
        if (!places) places.emplace(doc, slots);
        // Links each frame's out port to the next frame's in port, so three frames give two lines.
        // A pair with an unplaced end is left out, and the line takes the layer colour of the
        // frame it leaves.
        for (std::size_t i = 0; i + 1 < story->frames.size(); ++i) {
            const auto a = port_pos(*places, story->frames[i], true);
            const auto b = port_pos(*places, story->frames[i + 1], false);
            if (!a || !b) continue;
            const ItemPlaces::Place* from = places->find(story->frames[i]);
            const kit::Rgba c = from ? layer_colour(doc.layers, from->item->layer) : last_colour.value_or(DEFAULT_LAYER_COLOUR);
            painter.line(xf.to_screen(*a), xf.to_screen(*b), 1.0f, c);
        }
    }
    if (text_rect) return text_rect;
    return u;
}

}  // namespace brivane::ui::canvas
