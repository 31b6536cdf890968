/*
 * Finds ruler guides under the pointer and carries a guide drag from press to drop. The drag is
 * kept in the kit's memory under one key: `guide_drag` creates, updates and removes it, and
 * `draw_dragged_guide` reads it to paint a preview line. The document stays untouched until the
 * button is released, when a single command adds, moves or deletes the guide. Hit tests and drops
 * convert screen points to canvas and then spread coordinates, so tolerances are divided by the
 * zoom.
 */
#include "ui/canvas/guides.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/page.h"
#include "tools/layout.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/kit/response.h"

namespace brivane::ui::canvas {

namespace canvas_guides {

// Whether a guide's layer lets it be hit: no layer, a layer id that names none, or a layer that
// shows, is not locked and shows its guides.
bool layer_allows(const doc::Document& d, const std::optional<doc::LayerId>& id) {
    if (!id) return true;
    for (const doc::Layer& l : d.layers)
        if (l.id == *id) return l.visible && !l.locked && l.showGuides;
    return true;
}

// A position as JSON: null when it is not a finite number.
json::Value finite(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

// A session without a tool counts as having the selection tool, so guides can still be dragged
// then.
bool is_selection_tool(const BrivaneApp& app) {
    const std::string_view id = app.session.tool ? app.session.tool->id() : "selection";
    return id == "selection" || id == "directSelection";
}

// Whether an item lies under a screen point (on a document spread), 3 screen points around.
bool item_under(const BrivaneApp& app, const Xf& xf, const tools::CanvasLayout& layout, kit::Vec2 point) {
    const engine::DocState* state = app.session.active_state();
    const geom::Point c = xf.to_canvas(point);
    const auto at = layout.spread_at(c);
    // On a parent spread the answer is no, so items there do not keep a guide from being picked
    // up.
    if (!at || at->first.kind != doc::SpreadRef::Kind::Doc) return false;
    return state->doc->hit_item(at->first.index, at->second.x, at->second.y, GUIDE_TOLERANCE / std::max(xf.zoom, 1e-9))
        .has_value();
}

}  // namespace canvas_guides

// The key names no pane. The frame also looks for it to leave the resize cursor alone during a
// drag.
kit::MemoryKey guide_drag_key() { return kit::text_key({"canvas_guide_drag"}); }

// Tests run in each spread's own coordinates. The first match in slot, page and guide order wins,
// even if a later guide lies closer to the point.
std::optional<GuideHit> guide_at(const BrivaneApp& app, const Xf& xf, kit::Vec2 point) {
    const engine::DocState* state = app.session.active_state();
    const std::optional<tools::CanvasLayout> layout = current_layout(app);
    if (!state || !state->doc || !layout) return std::nullopt;
    const doc::Document& d = *state->doc;
    const geom::Point c = xf.to_canvas(point);
    // Three screen points in document units: 1.5 at zoom 2, 6 at zoom 0.5.
    const double t = GUIDE_TOLERANCE / xf.zoom;
    for (const tools::SpreadSlot& slot : layout->slots) {
        const doc::Spread* spread = d.spread(slot.spread);
        if (!spread) continue;
        const geom::Point q = slot.to_spread(c);
        const std::optional<geom::Affine> inverse = slot.xf.inverse();
        // A spread guide reaches across the whole layout, so the layout's bounds are brought into
        // spread coordinates; a slot transform without an inverse falls back to the bounds as they
        // are.
        const geom::Rect whole = inverse ? inverse->transform_rect_bbox(layout->bounds) : layout->bounds;
        for (std::size_t p = 0; p < spread->pages.size(); ++p) {
            const doc::Page& page = spread->pages[p];
            for (std::size_t g = 0; g < page.guides.size(); ++g) {
                const doc::Guide& guide = page.guides[g];
                if (guide.locked || !canvas_guides::layer_allows(d, guide.layer)) continue;
                // A page guide is hit only along its own page: with page.x = 600 and a width of
                // 600, a horizontal one answers for x from 600 to 1200.
                const geom::Rect extent =
                    guide.spread ? whole : geom::Rect{page.x, 0, page.x + page.width, page.height};
                const bool vertical = guide.orientation == doc::Orientation::Vertical;
                const bool hit = vertical ? std::fabs(q.x - guide.position) <= t && extent.y0 - t <= q.y &&
                                                q.y <= extent.y1 + t
                                          : std::fabs(q.y - guide.position) <= t && extent.x0 <= q.x && q.x <= extent.x1;
                if (hit) return GuideHit{slot.spread, p, g, vertical};
            }
        }
    }
    return std::nullopt;
}

// Three phases share this function: a press may start a drag, later frames update it, and the
// release drops it. A false result means that no drag is running and the input is free for other
// uses.
bool guide_drag(BrivaneApp& app, const GuideInput& in, kit::Rect canvas) {
    kit::IdMemory& memory = kit::memory();
    GuideDrag* existing = memory.get<GuideDrag>(guide_drag_key());
    std::optional<GuideDrag> drag;
    // Work goes on in a local copy, which reaches the memory again only through `set` below.
    if (existing) drag = *existing;
    const View* view = app.view();
    if (!view) return false;
    const Xf xf = Xf::make(*view, canvas);
    if (!drag) {
        if (!in.pressed) return false;
        // These conditions are checked at the start only; a drag already running is not stopped by
        // a change to them.
        if (!in.hovered || !app.ui_state.guides || app.ui_state.guidesLocked || !in.press_origin) return false;
        const kit::Vec2 p = *in.press_origin;
        const bool in_area = in.area.contains(p);
        // Inside the area but off the canvas means a ruler strip. With the canvas starting at (15,
        // 15), a press at (200, 5) pulls a horizontal guide, one at (5, 200) a vertical one, and
        // one at (5, 5) nothing.
        if (in_area && !canvas.contains(p)) {
            if (p.x >= canvas.x0 && p.y < canvas.y0) drag = GuideDrag{std::nullopt, p, false};
            else if (p.x < canvas.x0 && p.y >= canvas.y0) drag = GuideDrag{std::nullopt, p, true};
            else return false;  // the corner where the strips meet
        } else if (canvas.contains(p)) {
            if (!canvas_guides::is_selection_tool(app)) return false;
            const std::optional<GuideHit> hit = guide_at(app, xf, p);
            const std::optional<tools::CanvasLayout> layout = current_layout(app);
            // An item under the pointer takes precedence over the guide, so the press is left to
            // the selection tool. The order of the tests matters, as `item_under` needs the layout
            // and a document.
            if (!hit || !layout || canvas_guides::item_under(app, xf, *layout, p)) return false;
            drag = GuideDrag{hit, p, hit->vertical};
        } else {
            return false;
        }
    }
    // With no hover position the last one is kept, so a release off the canvas still has a place
    // to drop.
    if (in.hover) drag->position = in.hover;
    if (!in.released) {
        memory.set(guide_drag_key(), *drag);
        kit::set_cursor(drag->vertical ? kit::Cursor::ResizeHorizontal : kit::Cursor::ResizeVertical);
        return true;
    }
    // Removed before any command runs, so every return below ends the drag, whether or not
    // something was changed.
    memory.remove(guide_drag_key());
    if (!drag->position) return true;
    const kit::Vec2 at = *drag->position;
    // The ruler strips count as outside, so taking a guide back to its ruler discards a new one
    // and deletes an existing one.
    const bool outside = !canvas.contains(at);
    const std::optional<tools::CanvasLayout> layout = current_layout(app);
    const engine::DocState* state = app.session.active_state();
    if (!layout || !state) return true;
    // The mapping for an unturned view: with origin_x = 100, zoom 2 and canvas.x0 = 15, a drop at
    // x = 215 gives 100 + 200 / 2 = 200.
    const geom::Point c{view->origin_x + (double(at.x) - canvas.x0) / view->zoom,
                        view->origin_y + (double(at.y) - canvas.y0) / view->zoom};
    const auto found = layout->spread_at(c);
    std::optional<std::uint64_t> page;
    if (found && found->second.y >= 0) {
        if (const doc::Spread* spread = state->doc->spread(found->first)) {
            const geom::Point q = found->second;
            for (std::size_t j = 0; j < spread->pages.size(); ++j) {
                const doc::Page& pg = spread->pages[j];
                // The right edge belongs to the next page: with pages of width 600 at 0 and 600, x
                // = 600 falls on the second. A drop above, below or beside the pages leaves `page`
                // unset.
                if (pg.x <= q.x && q.x < pg.x + pg.width && q.y < pg.height) {
                    page = j;
                    break;
                }
            }
        }
    }
    // A vertical guide is placed by x and a horizontal one by y, both in the coordinates of the
    // spread under the drop.
    const double position = found ? (drag->vertical ? found->second.x : found->second.y) : 0;
    if (!drag->guide) {
        if (!found || outside) return true;
        // A drop that met no page makes a spread guide. `at` is x for both orientations: a
        // horizontal guide dropped at (120, 300) sends position 300 and at 120.
        json::Value params{{"spread", tools::spread_json(found->first)},
                           {"orientation", drag->vertical ? "vertical" : "horizontal"},
                           {"position", canvas_guides::finite(position)},
                           {"at", canvas_guides::finite(found->second.x)},
                           {"spreadGuide", !page}};
        if (page) params["page"] = *page;
        (void)app.run("guide.add", std::move(params));
        return true;
    }
    const GuideHit& hit = *drag->guide;
    // An existing guide is named by the spread, page and index recorded at the press, not by what
    // lies under the drop.
    json::Value params{{"spread", tools::spread_json(hit.spread)}, {"page", hit.page}, {"index", hit.guide}};
    if (outside) {
        (void)app.run("guide.delete", std::move(params));
        return true;
    }
    // A guide moves only within its own spread; dropped over another spread, or over none, it
    // stays where it was.
    if (found && found->first == hit.spread) {
        params["position"] = canvas_guides::finite(position);
        (void)app.run("guide.move", std::move(params));
    }
    return true;
}

void draw_dragged_guide(kit::Painter& painter, kit::Rect canvas) {
    const GuideDrag* drag = kit::memory().get<GuideDrag>(guide_drag_key());
    // Nothing is drawn when no drag is running.
    if (!drag || !drag->position) return;
    const kit::Rgba colour{74, 227, 255, 255};
    const kit::Vec2 p = *drag->position;
    // The line spans the canvas at the raw pointer position, while an existing guide is still
    // drawn at its old place until the drop.
    if (drag->vertical) painter.line({p.x, canvas.y0}, {p.x, canvas.y1}, 1, colour);
    else painter.line({canvas.x0, p.y}, {canvas.x1, p.y}, 1, colour);
}

}  // namespace brivane::ui::canvas
