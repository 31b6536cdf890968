/*
 * Turns pointer and key events into selection, transform and anchor commands, with one gesture
 * variant as the state they share. Press chooses the gesture, Drag turns a plain press into a
 * marquee or a move once the pointer has travelled far enough, and Release ends it and goes back
 * to Idle. Moves, resizes, rotations and anchor drags send Begin, then previews, then Commit, and
 * each preview is worked out from the state stored at the start, so errors do not add up from
 * event to event. Pointer positions and hit tests are in canvas coordinates, while most command
 * parameters are in a spread's coordinates, so the order of conversions matters throughout.
 */
#include "tools/select.h"

#include <algorithm>
#include <cmath>

#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/selection.h"
#include "doc/settings.h"

namespace brivane::tools::select {

namespace {

using geom::Point;
using geom::Rect;
using geom::Vec2;

constexpr double HANDLE_PX = 5.0;
constexpr double ANCHOR_PX = 5.0;
constexpr double ROTATE_MIN_PX = 5.0;
constexpr double ROTATE_MAX_PX = 18.0;
constexpr double DRAG_START_PX = 3.0;
constexpr double DEGREES = 57.29577951308232;
// Indexed by Handle, clockwise from the top left as in handle_point; opposite handles, four apart,
// share a cursor.
constexpr std::uint8_t HANDLE_CURSORS[8] = {cursor::RESIZE_NWSE, cursor::RESIZE_NS, cursor::RESIZE_NESW,
                                            cursor::RESIZE_EW,   cursor::RESIZE_NWSE, cursor::RESIZE_NS,
                                            cursor::RESIZE_NESW, cursor::RESIZE_EW};

json::Value id_json(doc::ItemId id) { return json::Value(id.value); }

bool is_selected(const doc::Selection& selection, doc::ItemId id) {
    return std::ranges::find(selection.items, id) != selection.items.end();
}

// One switch is enough to make move and resize ask for a snap.
bool snapping_on(const ToolContext& ctx) {
    return ctx.view.snapToGuides || ctx.view.snapToDocumentGrid || ctx.view.smartGuides;
}

geom::Affine slot_xf(const ToolContext& ctx, doc::SpreadRef spread) {
    const SpreadSlot* slot = ctx.layout.slot(spread);
    // With no slot, spread coordinates are taken to be canvas coordinates.
    return slot ? slot->xf : geom::Affine::identity();
}

// The box of a canvas rectangle's corners in a spread's coordinates.
Rect canvas_rect_to_spread(const ToolContext& ctx, doc::SpreadRef spread, const Rect& r) {
    const SpreadSlot* slot = ctx.layout.slot(spread);
    if (!slot) return r;
    const auto inverse = slot->xf.inverse();
    return inverse ? inverse->transform_rect_bbox(r) : r;
}

// The spread of the first selected item; the first document spread when it is not found.
doc::SpreadRef first_selected_spread(const ToolContext& ctx) {
    if (!ctx.selection.items.empty())
        if (const auto at = ctx.doc.find(ctx.selection.items.front())) return at->spread;
    return doc::SpreadRef::doc(0);
}

// Handles run clockwise from the top left, corners even and side midpoints odd: on a box from (0,
// 0) to (100, 50), handle 3 is (100, 25). resize_edge_flags, keep_fixed_corner and the turn
// arithmetic in press depend on this numbering.
Point handle_point(const Rect& r, Handle h) {
    const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    switch (h) {
        case 0: return {r.x0, r.y0};
        case 1: return {cx, r.y0};
        case 2: return {r.x1, r.y0};
        case 3: return {r.x1, cy};
        case 4: return {r.x1, r.y1};
        case 5: return {cx, r.y1};
        case 6: return {r.x0, r.y1};
        default: return {r.x0, cy};
    }
}

// The reach is a square, and the lowest number wins where handles of a small box overlap: on a 4
// by 4 box at the origin with tolerance 5, the point (4, 4) gives handle 0, not 4.
std::optional<Handle> handle_on(const Rect& box, Point p, double tolerance) {
    for (Handle h = 0; h < 8; ++h) {
        const Point hp = handle_point(box, h);
        if (std::fabs(hp.x - p.x) <= tolerance && std::fabs(hp.y - p.y) <= tolerance) return h;
    }
    return std::nullopt;
}

// Answers with the box's centre, the pivot for the rotation, not with the corner that was near.
// For a box from (0, 0) to (100, 100) with near 5 and far 18, (-6, -8) is 10 from a corner and
// hits, while (-3, -4) is exactly 5 away and does not.
std::optional<Point> zone_on(const Rect& box, Point p, double near, double far) {
    const bool outside = p.x < box.x0 || p.x > box.x1 || p.y < box.y0 || p.y > box.y1;
    if (!outside) return std::nullopt;
    for (Point corner : {Point{box.x0, box.y0}, Point{box.x1, box.y0}, Point{box.x1, box.y1}, Point{box.x0, box.y1}}) {
        const double d = corner.distance(p);
        if (d > near && d <= far) return box.center();
    }
    return std::nullopt;
}

// `rect` with the handle's edges moved to the point.
Rect moved_edges(Rect r, Handle h, Point p) {
    // Edges are not put back in order: dragging the left edge past the right one leaves x0 greater
    // than x1, which is why later size comparisons take absolute values.
    const auto [xe, ye] = resize_edge_flags(h);
    if (xe[0]) r.x0 = p.x;
    if (xe[2]) r.x1 = p.x;
    if (ye[0]) r.y0 = p.y;
    if (ye[2]) r.y1 = p.y;
    return r;
}

// A box of size (w, h) keeping the corner of `old` that the handle leaves in place.
Rect keep_fixed_corner(const Rect& old, Handle h, double w, double ht) {
    // Side handles need a corner too: 1 holds the bottom right, 3 and 5 the top left, 7 the top
    // right. Growing a box from (0, 0) to (100, 50) to 200 by 100 with handle 1 gives (-100, -50)
    // to (100, 50). A negative size mirrors the box across the held corner.
    switch (h) {
        case 0:
        case 1: return {old.x1 - w, old.y1 - ht, old.x1, old.y1};
        case 2: return {old.x0, old.y1 - ht, old.x0 + w, old.y1};
        case 3:
        case 4:
        case 5: return {old.x0, old.y0, old.x0 + w, old.y0 + ht};
        default: return {old.x1 - w, old.y0, old.x1, old.y0 + ht};
    }
}

// Guards the divisions by the old width and height; a box that is flat on one axis resizes freely
// even with Shift.
bool proportional_allowed(const Rect& old) { return old.width() > 1e-9 && old.height() > 1e-9; }

bool any(const snap::Edges& e) { return e[0] || e[1] || e[2]; }

Point min_corner(Point a, Point b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
Point max_corner(Point a, Point b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }

bool layer_passes(const doc::Document& doc, doc::LayerId id) {
    for (const doc::Layer& layer : doc.layers)
        if (layer.id == id) return layer.visible && !layer.locked;
    return true;  // an item whose layer is not found stays selectable
}

// The innermost group member under a point given in the space the item's transform maps into;
// the item itself when it is no group or no member is hit there.
doc::ItemId innermost_at(const doc::Item& item, Point p, double tolerance, std::size_t depth = 0) {
    const auto* group = item.content.group();
    // The nesting limit bounds the recursion; at the limit the group reached so far is the answer.
    if (!group || depth >= doc::MAX_NESTING) return item.id;
    const auto inverse = item.xf.inverse();
    if (!inverse) return item.id;
    const Point q = inverse->apply(p);
    // Walks from the back, so the last member in the list wins where members overlap.
    for (auto it = group->items.rbegin(); it != group->items.rend(); ++it) {
        const doc::Item& member = **it;
        if (!member.hidden && doc::edit::item_hit(member, q.x, q.y, tolerance))
            return innermost_at(member, q, tolerance, depth + 1);
    }
    return item.id;
}

}  // namespace

// ---- geometry helpers

std::optional<Handle> handle_at(const ToolContext& ctx, geom::Point point) {
    const auto box = ctx.selection_bounds();
    if (!box) return std::nullopt;
    // This is the handle as seen on the canvas; press converts it to the spread's numbering when
    // the view is turned.
    return handle_on(*box, point, ctx.points(HANDLE_PX));
}

std::optional<geom::Point> rotate_zone(const ToolContext& ctx, geom::Point point) {
    const auto box = ctx.selection_bounds();
    if (!box) return std::nullopt;
    return zone_on(*box, point, ctx.points(ROTATE_MIN_PX), ctx.points(ROTATE_MAX_PX));
}

std::optional<AnchorHit> anchor_at_in(const ToolContext& ctx, const std::vector<doc::ItemId>& ids, geom::Point point) {
    const double tolerance = ctx.points(ANCHOR_PX);
    // Compares distances on the canvas, so an item's own scale does not change how close the
    // pointer must come.
    const auto near = [&](const geom::Affine& xf, Point p) { return xf.apply(p).distance(point) <= tolerance; };
    for (doc::ItemId id : ids) {
        const doc::Item* item = ctx.doc.item(id);
        const auto outer = item ? ctx.item_canvas_xf(id) : std::nullopt;
        if (!outer) continue;
        const geom::Affine xf = *outer * item->xf;
        const auto& subpaths = item->path.subpaths;
        for (std::size_t s = 0; s < subpaths.size(); ++s) {
            const auto& anchors = subpaths[s].anchors;
            for (std::size_t a = 0; a < anchors.size(); ++a) {
                const geom::Anchor& anchor = anchors[a];
                // The anchor point is tested before its handles, so it wins where they lie within
                // reach together. A handle within 1e-9 of its point counts as absent.
                if (near(xf, anchor.point)) return AnchorHit{id, s, a, ""};
                if (anchor.handle_in.distance(anchor.point) > 1e-9 && near(xf, anchor.handle_in))
                    return AnchorHit{id, s, a, "in"};
                if (anchor.handle_out.distance(anchor.point) > 1e-9 && near(xf, anchor.handle_out))
                    return AnchorHit{id, s, a, "out"};
            }
        }
    }
    return std::nullopt;
}

// Each axis lists its low edge, middle and high edge, and the middle never moves in a resize.
// Handle 2, the top right, gives {false, false, true} for x and {true, false, false} for y.
std::pair<snap::Edges, snap::Edges> resize_edge_flags(Handle handle) {
    const bool left = handle == 0 || handle == 6 || handle == 7;
    const bool right = handle >= 2 && handle <= 4;
    const bool top = handle <= 2;
    const bool bottom = handle >= 4 && handle <= 6;
    return {snap::Edges{left, false, right}, snap::Edges{top, false, bottom}};
}

bool drives_x(Handle handle, const geom::Rect& old_rect, const geom::Rect& new_rect) {
    if (handle == 3 || handle == 7) return true;
    if (handle == 1 || handle == 5) return false;
    if (!proportional_allowed(old_rect)) return true;
    // Compares relative change, not distance: going from 100 by 50 to 150 by 100 is 1.5 against 2,
    // so y drives. A tie also goes to y, matching the choice of scale in resize_rect.
    return std::fabs(new_rect.width() / old_rect.width()) > std::fabs(new_rect.height() / old_rect.height());
}

// Moves the edges first, then applies Shift, then Alt, so Alt works on the proportional box. For a
// box from (0, 0) to (100, 50) with handle 4 dragged to (150, 60), Shift picks the scale 1.5 and
// gives 150 by 75; Alt as well then gives (-50, -25) to (150, 75).
geom::Rect resize_rect(const geom::Rect& rect, Handle handle, Mods mods, geom::Point point) {
    Rect box = moved_edges(rect, handle, point);
    const double ow = rect.width(), oh = rect.height();
    if (mods.shift && proportional_allowed(rect)) {
        const double sx = box.width() / ow, sy = box.height() / oh;
        double u = 0.0;
        if (handle == 1 || handle == 5) u = sy;
        else if (handle == 3 || handle == 7) u = sx;
        else u = std::fabs(sx) > std::fabs(sy) ? sx : sy;
        box = keep_fixed_corner(rect, handle, ow * u, oh * u);
    }
    if (mods.alt) {
        const Point c = rect.center();
        const Point f{box.x0, box.y0}, t{box.x1, box.y1};
        double hx = 0.0, hy = 0.0;
        // A side handle sets its axis from the dragged edge's distance to the centre, and the
        // other axis takes its starting size. A corner takes the largest half-size on each axis,
        // so neither edge of the dragged box falls outside the result.
        switch (handle) {
            case 1:
                hx = ow / 2;
                hy = c.y - box.y0;
                break;
            case 3:
                hx = box.x1 - c.x;
                hy = oh / 2;
                break;
            case 5:
                hx = ow / 2;
                hy = box.y1 - c.y;
                break;
            case 7:
                hx = c.x - box.x0;
                hy = oh / 2;
                break;
            default:
                hx = std::max({std::fabs(t.x - f.x) / 2, std::fabs(c.x - f.x), std::fabs(t.x - c.x)});
                hy = std::max({std::fabs(t.y - f.y) / 2, std::fabs(c.y - f.y), std::fabs(t.y - c.y)});
        }
        box = {c.x - hx, c.y - hy, c.x + hx, c.y + hy};
    }
    return box;
}

// How far the visible bounds exceed the plain bounds: 104 against 100 wide gives 4. resize adds
// this to the lengths it offers for matching, so a single item is compared by its visible size.
// Several items, or a difference that is negative or not finite, give zero.
geom::Vec2 single_stroke_pad(const doc::Document& doc, const doc::Selection& selection) {
    if (selection.items.size() != 1) return {0.0, 0.0};
    const doc::Item* item = doc.item(selection.items.front());
    if (!item) return {0.0, 0.0};
    const Rect visible = item->visible_bounds(), bounds = item->bounds();
    const auto kept = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    return {kept(visible.width() - bounds.width()), kept(visible.height() - bounds.height())};
}

// Applies a snap to the box from resize_rect. A dx or dy that is not finite means that axis did
// not snap. The edge flags must be the ones the snap query was given, or a correction would land
// on the wrong edge.
geom::Rect finish_snapped_resize(const geom::Rect& box, const snap::Snap& snapped, Handle handle,
                                 const geom::Rect& start_rect, Mods mods, snap::Edges x_edges, snap::Edges y_edges,
                                 bool driving_x) {
    const double ow = start_rect.width(), oh = start_rect.height();
    const bool proportional = mods.shift && proportional_allowed(start_rect);
    if (mods.alt) {
        // Both sides move about the centre: a displacement of one edge counts twice.
        const auto change = [](const std::optional<double>& dimension, double d, const snap::Edges& e) {
            // A matched dimension is already a change of the whole size, so it is used once and
            // replaces the edge's displacement.
            if (dimension) return *dimension;
            if (!std::isfinite(d)) return 0.0;
            // The left edge widens the box by moving in the negative direction: d of -3 adds 6 to
            // the width.
            if (e[0]) return -2 * d;
            if (e[2]) return 2 * d;
            return 0.0;
        };
        double w = box.width() + change(snapped.x_dimension, snapped.dx, x_edges);
        double h = box.height() + change(snapped.y_dimension, snapped.dy, y_edges);
        if (proportional) {
            // The driving axis has the snapped size and the other is derived from it: 100 by 50
            // snapped to a width of 110 gets a height of 55.
            if (driving_x) h = oh * (w / ow);
            else w = ow * (h / oh);
        }
        if (!std::isfinite(w) || !std::isfinite(h)) return box;
        const Point c = start_rect.center();
        return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
    }
    Rect out = box;
    if (std::isfinite(snapped.dx)) {
        if (x_edges[0]) out.x0 += snapped.dx;
        else if (x_edges[2]) out.x1 += snapped.dx;
    }
    if (std::isfinite(snapped.dy)) {
        if (y_edges[0]) out.y0 += snapped.dy;
        else if (y_edges[2]) out.y1 += snapped.dy;
    }
    if (proportional) {
        // Only the dragged edge has moved so far, which breaks the proportions. The scale is read
        // from the driving axis and the box is rebuilt from the start rectangle, so the other axis
        // follows the snap.
        const double scale = driving_x ? out.width() / ow : out.height() / oh;
        if (std::isfinite(scale)) out = keep_fixed_corner(start_rect, handle, ow * scale, oh * scale);
    }
    return out;
}

geom::Vec2 spread_delta_to_canvas(const geom::Affine& xf, geom::Vec2 v) { return xf.apply_vec(v); }

// ---- the tool

std::vector<Action> SelectionTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press: return press(ctx, event);
        case PointerPhase::Drag: return drag(ctx, event);
        case PointerPhase::Release: return release(ctx, event);
        case PointerPhase::DoubleClick: return double_click(ctx, event);
        case PointerPhase::Hover: break;
    }
    return {};
}

std::vector<Action> SelectionTool::press(const ToolContext& ctx, const PointerEvent& event) {
    pending_toggle.reset();
    guides.clear();
    const Point p = event.pos;
    const Mods mods = event.mods;

    // Direct mode looks for anchors of selected items and offers no box handles; without an anchor
    // hit it goes on to the item test below.
    if (direct) {
        if (auto hit = anchor_at_in(ctx, ctx.selection.items, p)) {
            const doc::Item* item = ctx.doc.item(hit->item);
            const auto at = ctx.doc.find(hit->item);
            // If the spread stays unset, drag_anchor neither snaps nor converts the displacement.
            SelectGesture::AnchorDrag g{.spread = std::nullopt, .anchor = {}, .hit = *hit, .press = p};
            if (item && at) {
                g.spread = at->spread;
                const Point local = item->path.subpaths[hit->subpath].anchors[hit->anchor].point;
                // The item's own transform applies first, then its parents', which takes the point
                // from path to spread coordinates, where drag_anchor builds its snap query.
                g.anchor = (ctx.doc.parent_xf(*at) * item->xf).apply(local);
            }
            const bool on_handle = !hit->handle.empty();
            gesture.value = std::move(g);
            return {Action::Begin{on_handle ? "Move Direction Handle" : "Move Anchor"}};
        }
    } else if (!ctx.selection.items.empty()) {
        // One box for both tests below.
        if (const auto box = ctx.selection_bounds()) {
            const auto at = ctx.doc.find(ctx.selection.items.front());
            if (const auto h = handle_on(*box, p, ctx.points(HANDLE_PX)); h && at) {
                const SpreadSlot* slot = ctx.layout.slot(at->spread);
                const int turns = slot ? slot->turns : 0;
                // Each quarter turn of the view shifts the numbering by two handles. With one
                // turn, canvas handle 0 becomes -2 and then 6, the bottom left in the spread. The
                // added 8 is needed because % keeps the sign of a negative number in C++.
                const auto handle = static_cast<Handle>(((*h - 2 * turns) % 8 + 8) % 8);
                gesture.value = SelectGesture::Resizing{at->spread, handle, p,
                                                        canvas_rect_to_spread(ctx, at->spread, *box)};
                return {Action::Begin{"Resize"}};
            }
            if (const auto centre = zone_on(*box, p, ctx.points(ROTATE_MIN_PX), ctx.points(ROTATE_MAX_PX))) {
                gesture.value = SelectGesture::Rotating{snap::reference_rotation(ctx), *centre,
                                                        std::atan2(p.y - centre->y, p.x - centre->x)};
                return {Action::Begin{"Rotate"}};
            }
        }
    }

    const auto hit = ctx.hit(p);
    if (!hit) {
        if (mods.shift && mods.cmd) {
            if (const auto shown = ctx.hit_parent_on_page(p)) {
                // Marked as on an item, so a drag that follows moves the selection, if there is
                // one, instead of starting a marquee.
                gesture.value = SelectGesture::Pressed{p, true};
                return {Action::Run{"layout.overrideParentItems",
                                    {{"ids", json::Value::array({id_json(shown->second)})}, {"page", shown->first}}}};
            }
        }
        gesture.value = SelectGesture::Pressed{p, false};
        // Shift leaves the selection alone, so a marquee started here can add to it on release.
        if (mods.shift) return {};
        return {Action::Run{"selection.set", {{"ids", json::Value::array()}}}};
    }

    doc::ItemId id = hit->second;
    if (!direct) {
        id = ctx.doc.top_level_of(id).value_or(id);
    } else if (const doc::Item* item = ctx.doc.item(id)) {
        // The hit test answers a group as a whole; direct mode reaches the member under the point.
        id = innermost_at(*item, ctx.layout.to_spread(hit->first, p), ctx.points(HIT_TOLERANCE_PX));
    }
    gesture.value = SelectGesture::Pressed{p, true};
    const bool selected = is_selected(ctx.selection, id);
    if (!mods.shift) {
        // Pressing an item that is already selected changes nothing, so a drag from it moves the
        // whole selection.
        if (selected) return {};
        return {Action::Run{"selection.set", {{"content", direct}, {"ids", json::Value::array({id_json(id)})}}}};
    }
    if (selected) {
        // Toggling now would take the item out before a drag could move it. The toggle waits for
        // release, and drag cancels it once the movement counts as one.
        pending_toggle = id;
        return {};
    }
    return {Action::Run{"selection.toggle", {{"id", id_json(id)}}}};
}

std::vector<Action> SelectionTool::drag(const ToolContext& ctx, const PointerEvent& event) {
    if (auto* pressed = std::get_if<SelectGesture::Pressed>(&gesture.value)) {
        // Until this distance is reached the gesture stays Pressed and a release still counts as a
        // click.
        if (event.pos.distance(pressed->press) < ctx.points(DRAG_START_PX)) return {};
        pending_toggle.reset();
        if (!pressed->on_item || ctx.selection.items.empty()) {
            gesture.value = SelectGesture::Marquee{pressed->press, event.pos};
            return {};
        }
        // The box and ids are taken before the first preview goes out, and move measures from them
        // for the rest of the gesture.
        SelectGesture::Moving moving{first_selected_spread(ctx), ctx.selection_visible_bounds(),
                                     ctx.selection.items, pressed->press};
        gesture.value = moving;
        std::vector<Action> out{Action::Begin{event.mods.alt ? "Duplicate" : "Move"}};
        // The first preview follows Begin in the same batch. It is measured from the press, so the
        // distance spent reaching the threshold is not lost.
        for (Action& a : move(ctx, moving, event)) out.push_back(std::move(a));
        return out;
    }
    if (auto* marquee = std::get_if<SelectGesture::Marquee>(&gesture.value)) {
        // The marquee is the one gesture whose stored state changes as it is dragged; the handlers
        // below read theirs as const.
        marquee->current = event.pos;
        return {};
    }
    if (const auto* g = std::get_if<SelectGesture::Moving>(&gesture.value)) return move(ctx, *g, event);
    if (const auto* g = std::get_if<SelectGesture::Resizing>(&gesture.value)) return resize(ctx, *g, event);
    if (const auto* g = std::get_if<SelectGesture::Rotating>(&gesture.value)) return rotate(ctx, *g, event);
    if (const auto* g = std::get_if<SelectGesture::AnchorDrag>(&gesture.value)) return drag_anchor(ctx, *g, event);
    return {};
}

std::vector<Action> SelectionTool::move(const ToolContext& ctx, const SelectGesture::Moving& g,
                                        const PointerEvent& event) {
    guides.clear();
    const Mods mods = event.mods;
    Vec2 d = event.pos - g.press;
    bool only_x = false, only_y = false;  // constrained horizontally / vertically
    if (mods.shift) {
        // The larger canvas movement wins; a tie keeps the vertical one.
        if (std::fabs(d.x) > std::fabs(d.y)) {
            d.y = 0;
            only_x = true;
        } else {
            d.x = 0;
            only_y = true;
        }
    }
    const auto under = ctx.layout.spread_at(event.pos);
    // Off every spread, the items stay with the spread they came from.
    const doc::SpreadRef target = under ? under->first : g.spread;
    // The flags were set on canvas axes but are used for the spread's edges. After an odd number
    // of quarter turns, horizontal on the canvas runs along the spread's y axis, so they swap.
    if (const SpreadSlot* slot = ctx.layout.slot(target); slot && slot->turns % 2 == 1) std::swap(only_x, only_y);

    Vec2 local = ctx.layout.delta_to_spread(g.spread, d);
    const geom::Affine own_xf = slot_xf(ctx, g.spread);
    const Rect box = g.start_box ? canvas_rect_to_spread(ctx, g.spread, *g.start_box) : Rect{0, 0, 0, 0};
    const bool same = target == g.spread;
    // Where the moved box's origin lands in the target spread, going through the canvas because
    // the two spreads have different transforms.
    Point corner = ctx.layout.to_spread(target, own_xf.apply(box.origin() + local));

    if (!mods.cmd && g.start_box && snapping_on(ctx)) {
        snap::SnapQuery q;
        q.spread = target;
        q.moving = g.ids;
        q.rect = same ? Rect{box.x0 + local.x, box.y0 + local.y, box.x1 + local.x, box.y1 + local.y}
                      : Rect{corner.x, corner.y, corner.x + box.width(), corner.y + box.height()};
        // The locked axis offers no edges, so a snap cannot pull the items off the constrained
        // line.
        q.x_edges = only_y ? snap::Edges{false, false, false} : snap::Edges{true, true, true};
        q.y_edges = only_x ? snap::Edges{false, false, false} : snap::Edges{true, true, true};
        q.exclude_selection = mods.alt;
        q.mode = snap::SnapMode::Move;
        q.pivot = ctx.layout.to_spread(target, event.pos);
        snap::Snap s = snap::snap(ctx, q);
        // The correction goes to the value that will be sent: the displacement within one spread,
        // or the landing corner when the spread changes.
        if (!only_y && std::isfinite(s.dx)) (same ? local.x : corner.x) += s.dx;
        if (!only_x && std::isfinite(s.dy)) (same ? local.y : corner.y) += s.dy;
        guides = std::move(s.overlays);
    }

    if (same)
        return {Action::Preview{
            "transform.move", {{"copy", mods.alt}, {"dx", number_json(local.x)}, {"dy", number_json(local.y)}}}};
    // Across spreads the displacement runs from the old origin to the landing corner, each in its
    // own spread's coordinates. With plain slots at canvas y 0 and 500, a box at (10, 10) dragged
    // down by 500 sends dx 0 and dy 0 along with toSpread.
    return {Action::Preview{"transform.move",
                            {{"copy", mods.alt},
                             {"dx", number_json(corner.x - box.x0)},
                             {"dy", number_json(corner.y - box.y0)},
                             {"toSpread", spread_json(target)}}}};
}

std::vector<Action> SelectionTool::resize(const ToolContext& ctx, const SelectGesture::Resizing& g,
                                          const PointerEvent& event) {
    guides.clear();
    const Mods mods = event.mods;
    const Point p = ctx.layout.to_spread(g.spread, event.pos);
    const Rect raw = moved_edges(g.start_rect, g.handle, p);
    const Rect box = resize_rect(g.start_rect, g.handle, mods, p);
    // Space with at least two items asks the command to distribute them, and turns snapping off.
    const bool distribute = mods.space && ctx.selection.items.size() >= 2;
    Rect final_box = box;
    if (!distribute && snapping_on(ctx)) {
        auto [x_edges, y_edges] = resize_edge_flags(g.handle);
        // Uses the raw box, because Shift has already made both ratios of `box` equal and the
        // comparison would say nothing.
        const bool driving_x = drives_x(g.handle, g.start_rect, raw);
        // With Shift the axis that does not drive gives up its edges; its size comes from the
        // proportions and must not snap by itself.
        if (mods.shift) (driving_x ? y_edges : x_edges) = snap::Edges{false, false, false};
        const Vec2 pad = single_stroke_pad(ctx.doc, ctx.selection);
        snap::SnapQuery q;
        q.spread = g.spread;
        q.moving = ctx.selection.items;
        q.rect = box;
        q.x_edges = x_edges;
        q.y_edges = y_edges;
        // Only an axis being dragged offers a length to match. The size is absolute because a box
        // dragged past its opposite edge is reversed.
        if (const double w = std::fabs(box.width()) + pad.x; any(x_edges) && std::isfinite(w)) q.x_length = w;
        if (const double h = std::fabs(box.height()) + pad.y; any(y_edges) && std::isfinite(h)) q.y_length = h;
        q.mode = snap::SnapMode::Resize;
        q.pivot = p;
        snap::Snap s = snap::snap(ctx, q);
        final_box = finish_snapped_resize(box, s, g.handle, g.start_rect, mods, x_edges, y_edges, driving_x);
        guides = std::move(s.overlays);
        // Runs after the snap is applied, since the dimension guides are laid from both the
        // unsnapped and the final box.
        snap::lay_dimension_guides(guides, slot_xf(ctx, g.spread), box, final_box, x_edges, y_edges, s);
    }
    return {Action::Preview{"transform.resize",
                            {{"content", mods.cmd},
                             {"distribute", distribute},
                             {"from", rect_json(g.start_rect)},
                             {"to", rect_json(final_box)}}}};
}

std::vector<Action> SelectionTool::rotate(const ToolContext& ctx, const SelectGesture::Rotating& g,
                                          const PointerEvent& event) {
    guides.clear();
    const Point p = event.pos;
    double degrees = (std::atan2(p.y - g.centre.y, p.x - g.centre.x) - g.start_angle) * DEGREES;
    // With y growing downward, a positive difference is clockwise on the canvas, and the command
    // takes the opposite sign: from right of the centre to straight below it is 90 degrees, sent
    // as -90.
    double angle = -degrees;
    if (event.mods.shift) {
        // Shift rounds the turn itself, not the resulting rotation: a drag of 50 degrees sends
        // -45. It also bypasses snapping.
        angle = -45.0 * std::round(degrees / 45.0);
    } else if (g.reference) {
        if (const auto folded = snap::folded_rotation(*g.reference - degrees)) {
            snap::SnapQuery q;
            q.spread = first_selected_spread(ctx);
            q.moving = ctx.selection.items;
            // No edges take part in a rotation query, so this rectangle is only filler; the angle,
            // radius and pivot carry the information.
            q.rect = {0, 0, 1, 1};
            q.x_edges = q.y_edges = snap::Edges{false, false, false};
            q.angle = *folded;
            q.radius = p.distance(g.centre);
            q.pivot = ctx.layout.to_spread(q.spread, p);
            q.mode = snap::SnapMode::Rotate;
            snap::Snap s = snap::snap(ctx, q);
            if (s.rotation)
                if (const auto v = snap::rotation_command_delta(*g.reference, *s.rotation, -degrees)) angle = *v;
            guides = std::move(s.overlays);
        }
    }
    return {Action::Preview{"transform.rotate", {{"angle", number_json(angle)}}}};
}

std::vector<Action> SelectionTool::drag_anchor(const ToolContext& ctx, const SelectGesture::AnchorDrag& g,
                                               const PointerEvent& event) {
    guides.clear();
    Vec2 d = event.pos - g.press;
    // Only the anchor point snaps; a direction handle follows the pointer freely.
    if (g.spread && g.hit.handle.empty()) {
        const Vec2 local = ctx.layout.delta_to_spread(*g.spread, d);
        const Point moved = g.anchor + local;
        snap::SnapQuery q;
        q.spread = *g.spread;
        q.moving = {g.hit.item};
        q.rect = Rect::from_point(moved);
        q.mode = snap::SnapMode::Point;
        q.pivot = moved;
        snap::Snap s = snap::snap(ctx, q);
        const Vec2 shift{std::isfinite(s.dx) ? s.dx : 0.0, std::isfinite(s.dy) ? s.dy : 0.0};
        // The snap is found in spread axes while d is still a canvas displacement, so it is
        // converted before being added. The sum goes back to spread axes below.
        const Vec2 on_canvas = spread_delta_to_canvas(slot_xf(ctx, *g.spread), shift);
        if (std::isfinite(on_canvas.x)) d.x += on_canvas.x;
        if (std::isfinite(on_canvas.y)) d.y += on_canvas.y;
        guides = std::move(s.overlays);
    }
    // The command reads a displacement in the spread's axes, so a turned spread view still
    // drags the anchor under the pointer.
    if (g.spread) d = ctx.layout.delta_to_spread(*g.spread, d);
    json::Value params{{"anchors", json::Value::array({json::Value::array({g.hit.subpath, g.hit.anchor})})},
                       {"dx", number_json(d.x)},
                       {"dy", number_json(d.y)},
                       {"id", id_json(g.hit.item)}};
    // Naming the handle tells the command which side was grabbed; for the anchor itself the key is
    // left out.
    if (!g.hit.handle.empty()) params["handle"] = g.hit.handle;
    return {Action::Preview{"path.moveAnchors", std::move(params)}};
}

std::vector<Action> SelectionTool::release(const ToolContext& ctx, const PointerEvent& event) {
    guides.clear();
    const auto pending = std::exchange(pending_toggle, std::nullopt);
    // Both states are taken out before any return, so each path leaves the tool idle.
    const SelectGesture::Value ended = std::exchange(gesture.value, SelectGesture::Idle{});
    if (std::holds_alternative<SelectGesture::Pressed>(ended)) {
        // Without a waiting toggle there is nothing left to do, because press has already sent its
        // selection command.
        if (!pending) return {};
        return {Action::Run{"selection.toggle", {{"id", id_json(*pending)}}}};
    }
    if (const auto* m = std::get_if<SelectGesture::Marquee>(&ended)) {
        const Point lo = min_corner(m->start, m->current), hi = max_corner(m->start, m->current);
        json::Value ids = json::Value::array();
        // Goes through every slot, so one marquee can select across spreads. It looks at each
        // spread's own item list, so a group is taken as a whole.
        for (const SpreadSlot& slot : ctx.layout.slots) {
            const doc::Spread* spread = ctx.doc.spread(slot.spread);
            if (!spread) continue;
            for (const auto& shared : spread->items) {
                const doc::Item& item = *shared;
                if (item.locked || item.hidden || !layer_passes(ctx.doc, item.layer)) continue;
                const Rect box = slot.xf.transform_rect_bbox(item.bounds());
                // Partial overlap is enough, but touching is not: a marquee ending at x 10 misses
                // an item starting at 10. A line of zero height inside the marquee still counts.
                if (box.x0 < hi.x && box.x1 > lo.x && box.y0 < hi.y && box.y1 > lo.y) ids.push_back(id_json(item.id));
            }
        }
        return {Action::Run{"selection.set", {{"add", event.mods.shift}, {"ids", std::move(ids)}}}};
    }
    if (std::holds_alternative<SelectGesture::Idle>(ended)) return {};
    // The gestures left here each sent Begin, so Commit must close them even when no drag followed
    // the press.
    return {Action::Commit{}};
}

std::vector<Action> SelectionTool::double_click(const ToolContext& ctx, const PointerEvent& event) const {
    const auto hit = ctx.hit(event.pos);
    if (!hit) return {};
    const doc::Item* item = ctx.doc.item(hit->second);
    if (!item || !item->content.text()) return {};
    const Point at = ctx.layout.to_spread(hit->first, event.pos);
    // The order matters: the type tool is set first, then the caret goes into the frame, and
    // selectAll comes last so that it follows the caret.
    return {Action::SetTool{"type"},
            Action::Run{"text.placeCaret",
                        {{"frame", id_json(hit->second)},
                         {"point", point_json(at)}}},
            Action::Run{"edit.selectAll", json::Value::object()}};
}

std::vector<Action> SelectionTool::key(const ToolContext& ctx, ToolKey key, Mods mods) {
    // Without a selection no key does anything, Escape included.
    if (ctx.selection.items.empty()) return {};
    const double step = ctx.doc.settings->keyboardIncrement * (mods.shift ? 10.0 : 1.0);
    const auto nudge = [&](double dx, double dy) -> std::vector<Action> {
        return {Action::Run{"transform.move",
                            {{"copy", mods.alt}, {"dx", number_json(dx)}, {"dy", number_json(dy)}}}};
    };
    switch (key) {
        case ToolKey::Escape: return {Action::Run{"selection.set", {{"ids", json::Value::array()}}}};
        case ToolKey::Backspace:
        case ToolKey::Delete: return {Action::Run{"edit.clear", nullptr}};
        // Up is negative because y grows downward.
        case ToolKey::ArrowUp: return nudge(0, -step);
        case ToolKey::ArrowDown: return nudge(0, step);
        case ToolKey::ArrowLeft: return nudge(-step, 0);
        case ToolKey::ArrowRight: return nudge(step, 0);
        default: return {};
    }
}

std::vector<Overlay> SelectionTool::overlays(const ToolContext&) const {
    if (const auto* m = std::get_if<SelectGesture::Marquee>(&gesture.value))
        return {Overlay::Marquee{Rect{min_corner(m->start, m->current).x, min_corner(m->start, m->current).y,
                                      max_corner(m->start, m->current).x, max_corner(m->start, m->current).y}}};
    if (std::holds_alternative<SelectGesture::Idle>(gesture.value) ||
        std::holds_alternative<SelectGesture::Pressed>(gesture.value))
        return {};
    // Guides are shown only during a move, resize, rotation or anchor drag, the gestures that fill
    // them.
    return guides;
}

std::uint8_t SelectionTool::cursor(const ToolContext& ctx, Mods, geom::Point point) const {
    if (direct) return cursor::DIRECT;
    // A running gesture is checked before the box, so its cursor stays when the pointer leaves the
    // handle or ring.
    if (std::holds_alternative<SelectGesture::Moving>(gesture.value)) return cursor::MOVE;
    if (const auto* r = std::get_if<SelectGesture::Resizing>(&gesture.value)) return HANDLE_CURSORS[r->handle % 8];
    if (std::holds_alternative<SelectGesture::Rotating>(gesture.value)) return cursor::ROTATE;
    // Runs every frame: one box for both tests.
    const auto box = ctx.selection_bounds();
    if (!box) return cursor::ARROW;
    // Handles come before the ring, as in press, so the cursor shows what a press here would
    // start.
    if (const auto h = handle_on(*box, point, ctx.points(HANDLE_PX))) return HANDLE_CURSORS[*h];
    if (zone_on(*box, point, ctx.points(ROTATE_MIN_PX), ctx.points(ROTATE_MAX_PX))) return cursor::ROTATE;
    return cursor::ARROW;
}

}  // namespace brivane::tools::select
