/*
 * Maps canvas points to screen points and back through Xf, and moves a pane's view by rewriting
 * the origin and zoom of the view the app holds. The functions share the app's active document
 * state, its stored pane rectangle and its view, and stop early when one they need is absent.
 * current_layout and current_slot settle which spread lies at the pane's middle, and the fitting
 * and the page and spread queries build on that answer. The pane rectangle is kept unrotated, so
 * origin arithmetic works in the unrotated frame and quarter turns are a separate step.
 * store_canvas_rect has to run before zooming or centring can move a view.
 */
#include "ui/canvas/view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/selection.h"
#include "engine/text_place.h"
#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/selection.h"

namespace brivane::ui::canvas {

namespace canvas_view {

kit::Vec2 sub(kit::Vec2 a, kit::Vec2 b) { return {a.x - b.x, a.y - b.y}; }
kit::Vec2 add(kit::Vec2 a, kit::Vec2 b) { return {a.x + b.x, a.y + b.y}; }

// A screen point turned about the pivot, in 32-bit floats.
kit::Vec2 turn_about(kit::Vec2 s, kit::Vec2 pivot, std::uint8_t turns) {
    return add(pivot, quarter_turns(sub(s, pivot), turns));
}

// The spread a slot shows, or null when its index is out of range.
const doc::Spread* slot_spread(const doc::Document& d, doc::SpreadRef ref) {
    // The kind chooses the list first, so the index is checked against the same list it is read
    // from.
    const auto& list = ref.kind == doc::SpreadRef::Kind::Parent ? d.parents : d.spreads;
    return ref.index < list.size() ? &*list[ref.index] : nullptr;
}

// Component-wise union that skips components that are not numbers.
void grow(geom::Rect& into, const geom::Rect& r) {
    // The negated comparison also replaces a NaN already in `a`, because NaN <= b is false; a box
    // that starts with a NaN side takes the first real number it meets.
    const auto lo = [](double& a, double b) {
        if (!std::isnan(b) && !(a <= b)) a = b;
    };
    const auto hi = [](double& a, double b) {
        if (!std::isnan(b) && !(a >= b)) a = b;
    };
    lo(into.x0, r.x0);
    lo(into.y0, r.y0);
    hi(into.x1, r.x1);
    hi(into.y1, r.y1);
}

// A value of another JSON type counts as 0; get<double> on a string would throw.
double number(const nlohmann::json& v) { return v.is_number() ? v.get<double>() : 0.0; }

// [x, y] of a request; missing elements count as 0. None when the key is absent or no array.
std::optional<geom::Point> pair_of(const nlohmann::json& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->is_array()) return std::nullopt;
    // The sizes are tested first because operator[] on a const JSON array does not check its
    // bounds.
    const double x = it->size() > 0 ? number((*it)[0]) : 0.0;
    const double y = it->size() > 1 ? number((*it)[1]) : 0.0;
    return geom::Point(x, y);
}

kit::Vec2 size_of(kit::Rect r) { return {r.x1 - r.x0, r.y1 - r.y0}; }

}  // namespace canvas_view

// One turn takes (1, 0) to (0, 1): right becomes down. Swapping and negating components keeps the
// result exact, with no sine or cosine involved.
kit::Vec2 quarter_turns(kit::Vec2 v, std::uint8_t turns) {
    switch (turns % 4) {
        case 1: return {-v.y, v.x};
        case 2: return {-v.x, -v.y};
        case 3: return {v.y, -v.x};
        default: return v;
    }
}

// The result holds copies of the view's values, so after the view changes a new Xf has to be made.
Xf Xf::make(const View& view, kit::Rect canvas) {
    Xf xf;
    xf.origin = {view.origin_x, view.origin_y};
    xf.screen_origin = {canvas.x0, canvas.y0};
    xf.zoom = view.zoom;
    // The centre is the same whether the rectangle is the one on screen or the stored one with its
    // sides exchanged, so both give the same pivot.
    xf.pivot = {(canvas.x0 + canvas.x1) * 0.5f, (canvas.y0 + canvas.y1) * 0.5f};
    xf.turns = view.rotation % 4;
    return xf;
}

kit::Vec2 Xf::to_screen(geom::Point p) const {
    // Subtraction and scaling run in doubles and are narrowed to float afterwards, which keeps
    // precision far from the canvas origin. With origin (100, 50), zoom 2 and screen origin (10,
    // 20), the point (110, 60) lands at (30, 40); one turn about a pivot of (60, 70) then takes it
    // to (90, 40).
    const kit::Vec2 s{static_cast<float>((p.x - origin.x) * zoom) + screen_origin.x,
                      static_cast<float>((p.y - origin.y) * zoom) + screen_origin.y};
    return turns == 0 ? s : canvas_view::turn_about(s, pivot, turns);
}

geom::Point Xf::to_canvas(kit::Vec2 s) const {
    // The turn is undone before the origin and zoom, the reverse of the order in to_screen; one
    // turn is undone by three more.
    if (turns != 0) s = canvas_view::turn_about(s, pivot, static_cast<std::uint8_t>((4 - turns) % 4));
    return {origin.x + (double(s.x) - double(screen_origin.x)) / zoom,
            origin.y + (double(s.y) - double(screen_origin.y)) / zoom};
}

kit::Rect Xf::rect(const geom::Rect& r) const {
    const kit::Vec2 a = to_screen({r.x0, r.y0});
    kit::Vec2 b = to_screen({r.x1, r.y1});
    // The test is made after the turn, so at an odd turn a NaN in r.y1 flattens the box's width
    // rather than its height.
    if (std::isnan(b.x)) b.x = a.x;
    if (std::isnan(b.y)) b.y = a.y;
    // A turn can swap which corner is the lesser, so the corners are sorted again.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

geom::Affine Xf::affine(double scale, kit::Vec2 base) const {
    const geom::Affine unrotated = geom::Affine::translate({screen_origin.x, screen_origin.y}) *
                                   geom::Affine::scale(zoom) * geom::Affine::translate({-origin.x, -origin.y});
    // In doubles cos(π/2) comes out near 6e-17 rather than 0, so the matrix entries of a turned
    // view are close to, but not exactly, 0 and 1.
    const double angle = turns * std::numbers::pi / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    const geom::Vec2 p{pivot.x, pivot.y};
    const geom::Affine turn = geom::Affine::translate(p) * geom::Affine(c, s, -s, c, 0, 0) * geom::Affine::translate(-p);
    // The factors apply from right to left: canvas to unrotated screen, the turn, the shift by the
    // base, then the scale. An unturned point at screen (30, 40) with base (10, 20) and scale 2
    // gives (40, 40).
    return geom::Affine::scale(scale) * geom::Affine::translate({-double(base.x), -double(base.y)}) * turn * unrotated;
}

// A movement has no position, so the pivot plays no part and turning the vector is enough.
kit::Vec2 Xf::unrotate_delta(kit::Vec2 d) const { return quarter_turns(d, static_cast<std::uint8_t>((4 - turns) % 4)); }

std::optional<kit::Rect> canvas_rect(const BrivaneApp& app) {
    if (!app.pane_rect) return std::nullopt;
    // The app keeps the pane as corner and size, while kit::Rect holds two corners.
    const auto& [x, y, w, h] = *app.pane_rect;
    return kit::Rect{x, y, x + w, y + h};
}

void store_canvas_rect(BrivaneApp& app, kit::Rect area, std::uint8_t rotation) {
    if (rotation % 2 == 1) {
        const kit::Vec2 c = area.centre();
        // The half sides are exchanged: an area from (0, 0) to (800, 600) is stored as (100, -100)
        // to (700, 700), 600 wide and 800 high about the same centre.
        const float hw = area.height() / 2, hh = area.width() / 2;
        area = {c.x - hw, c.y - hh, c.x + hw, c.y + hh};
    }
    app.pane_rect = std::array<float, 4>{area.x0, area.y0, area.width(), area.height()};
}

std::optional<tools::CanvasLayout> current_layout(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return std::nullopt;
    // The layout is copied out, so references to its slots last only as long as the caller keeps
    // the returned value.
    return *tools::CanvasLayout::of(state->doc, state->show_parents);
}

// Moves the origin to the canvas point under `at`, then back by the same screen distance at the
// new zoom. With origin 0, zoom 1, a point 200 from the edge and factor 2, the origin goes to 200
// and then to 100, and the point is still at (200 - 100) * 2 = 200.
void zoom_at(BrivaneApp& app, kit::Vec2 at, double factor) {
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (!canvas) return;
    View* view = app.view_mut();
    if (!view) return;
    kit::Vec2 q = at;
    const std::uint8_t turns = view->rotation % 4;
    // The origin belongs to the unrotated frame, so the screen point is turned back before its
    // distances are taken.
    if (turns != 0) q = canvas_view::turn_about(at, canvas->centre(), static_cast<std::uint8_t>((4 - turns) % 4));
    const double dx = double(q.x) - double(canvas->x0), dy = double(q.y) - double(canvas->y0);
    // These divisions need the old zoom, so they come before it is overwritten.
    view->origin_x += dx / view->zoom;
    view->origin_y += dy / view->zoom;
    // With MIN_ZOOM as the first argument of std::max, a NaN product falls to MIN_ZOOM. The held
    // zoom is also the one used below, so the point stays in place at the limits too.
    const double zoom = std::min(MAX_ZOOM, std::max(MIN_ZOOM, factor * view->zoom));
    view->zoom = zoom;
    view->origin_x -= dx / zoom;
    view->origin_y -= dy / zoom;
}

void set_zoom(BrivaneApp& app, double zoom) {
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (!canvas) return;
    // The view is made first, so that the factor is taken against the zoom it starts with.
    const View* view = app.view_mut();
    if (!view) return;
    // A view not placed yet (its canvas not drawn since the document opened) is placed first, so
    // that the first canvas frame does not fit it again over the zoom asked for.
    if (!view->fitted) fit(app, *canvas, "spread");
    // The divisor is read after fit, which may just have changed it. From a zoom of 0.5, asking
    // for 1.5 gives a factor of 3.
    zoom_at(app, canvas->centre(), zoom / view->zoom);
}

void fit(BrivaneApp& app, kit::Rect canvas, std::string_view mode) {
    const engine::DocState* state = app.session.active_state();
    const std::optional<tools::CanvasLayout> layout = current_layout(app);
    if (!state || !layout) return;
    const doc::Document& d = *state->doc;
    // A view never placed (a document just made or opened) starts on the first spread; one that
    // has been placed fits the spread it shows.
    const View* placed = app.view();
    // A view equal to the default says nothing about where the person is looking, so its centre is
    // not used to choose a slot.
    const bool fresh = !placed || *placed == View{};
    const std::size_t slot = fresh ? 0 : current_slot(app, *layout).value_or(0);
    if (slot >= layout->slots.size()) return;
    const tools::SpreadSlot& s = layout->slots[slot];
    // The slot's box stays the target for unknown modes, and for "page" when the spread has no
    // pages.
    geom::Rect target = s.rect;
    if (mode == "all") {
        for (const tools::SpreadSlot& other : layout->slots) canvas_view::grow(target, other.rect);
    } else if (mode == "page") {
        const doc::Spread* spread = canvas_view::slot_spread(d, s.spread);
        if (spread && !spread->pages.empty()) {
            const View* view = app.view();
            // The canvas x under the pane's centre: 800 wide at zoom 2 with origin 100 gives 300.
            const double x = view ? (canvas.x1 - canvas.x0) * 0.5 / view->zoom + view->origin_x : 0.0;
            const geom::Point at = s.to_spread({x, (s.rect.y0 + s.rect.y1) / 2});
            // The page is chosen by x alone; a centre that lies over no page falls back to the
            // spread's first.
            const doc::Page& page = spread->pages[spread->page_at_x(at.x).value_or(0)];
            target = s.xf.transform_rect_bbox({page.x, 0, page.x + page.width, page.height});
        }
    } else if (mode == "selection") {
        std::optional<geom::Rect> all;
        for (doc::ItemId id : state->selection.items) {
            const std::optional<doc::ItemLocation> at = d.find(id);
            const doc::Item* item = d.item(id);
            // Items that cannot be found, or whose spread is not in the layout shown, are left out
            // of the box.
            if (!at || !item) continue;
            const tools::SpreadSlot* holder = layout->slot(at->spread);
            if (!holder) continue;
            // Group members' boxes are in their group's space: carried into the spread first.
            const geom::Rect box = d.parent_xf(*at).transform_rect_bbox(item->bounds());
            const geom::Rect on_canvas = holder->xf.transform_rect_bbox(box);
            if (all) canvas_view::grow(*all, on_canvas);
            else all = on_canvas;
        }
        // With nothing to fit, the view and its fitted flag stay untouched.
        if (!all) return;
        // The added 1 gives a target with no extent some size: a single point becomes a box of 2
        // by 2. A selection of 200 by 100 gets a pad of 11 on each side.
        const double pad = std::max(all->width(), all->height()) * 0.05 + 1;
        target = {all->x0 - pad, all->y0 - pad, all->x1 + pad, all->y1 + pad};
    }
    const double w = double(canvas.x1) - double(canvas.x0), h = double(canvas.y1) - double(canvas.y0);
    // The smaller ratio wins, so both sides fit. A pane of 1000 by 800 and a target of 612 by 792
    // give 920 / 612 = 1.50 and 720 / 792 = 0.91, so the zoom is 0.91.
    double z = (w - 2 * FIT_MARGIN) / target.width();
    const double zy = (h - 2 * FIT_MARGIN) / target.height();
    if (!std::isnan(zy)) z = std::min(z, zy);
    // std::clamp would pass a NaN through, so that is tested first. A pane narrower than both
    // margins gives a negative ratio and ends at MIN_ZOOM.
    z = std::isnan(z) ? MIN_ZOOM : std::clamp(z, MIN_ZOOM, MAX_ZOOM);
    View* view = app.view_mut();
    if (!view) return;
    const geom::Point c = target.center();
    view->zoom = z;
    view->origin_x = c.x - w * 0.5 / z;
    view->origin_y = c.y - h * 0.5 / z;
    // Tells set_zoom and go_to_named_page that the view has a place, so they do not fit it again.
    view->fitted = true;
}

std::optional<std::size_t> current_slot(const BrivaneApp& app, const tools::CanvasLayout& layout) {
    const View* view = app.view();
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (!app.session.active_state() || !view || !canvas || layout.slots.empty()) return std::nullopt;
    if (layout.slots.size() == 1) return 0;
    // The view turns about the pane's centre, so this point is the same at any rotation and no
    // turn is needed. A height of 700 at zoom 0.5 with origin 200 gives 900; of slots with middles
    // at 400 and 1300, the second is nearer.
    const double y = double(canvas->height()) * 0.5 / view->zoom + view->origin_y;
    std::size_t best = 0;
    double best_distance = std::fabs((layout.slots[0].rect.y0 + layout.slots[0].rect.y1) / 2 - y);
    for (std::size_t i = 1; i < layout.slots.size(); ++i) {
        const double distance = std::fabs((layout.slots[i].rect.y0 + layout.slots[i].rect.y1) / 2 - y);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<std::uint64_t> current_page(const BrivaneApp& app) {
    const std::optional<tools::CanvasLayout> layout = current_layout(app);
    if (!layout) return std::nullopt;
    const std::optional<std::size_t> slot = current_slot(app, *layout);
    if (!slot) return std::nullopt;
    const tools::SpreadSlot& s = layout->slots[*slot];
    if (s.spread.kind == doc::SpreadRef::Kind::Parent) return 0;
    const View* view = app.view();
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (!view || !canvas) return std::nullopt;
    // A layout was obtained above, which happens only with an active state and a document, so
    // neither is tested again.
    const doc::Document& d = *app.session.active_state()->doc;
    const double x = double(canvas->width()) * 0.5 / view->zoom + view->origin_x;
    const geom::Point at = s.to_spread({x, (s.rect.y0 + s.rect.y1) / 2});
    std::uint64_t before = 0;
    // Page numbers run on through the spreads: after spreads of 1 and 2 pages, the second page of
    // the third spread is 3 + 1 = 4.
    for (std::size_t i = 0; i < s.spread.index && i < d.spreads.size(); ++i) before += d.spreads[i]->pages.size();
    const doc::Spread* spread = canvas_view::slot_spread(d, s.spread);
    const std::optional<std::size_t> p = spread ? spread->page_at_x(at.x) : std::nullopt;
    return before + p.value_or(0);
}

std::optional<std::string> current_parent(const BrivaneApp& app) {
    const std::optional<doc::SpreadRef> shown = spread_in_view(app);
    if (!shown || shown->kind != doc::SpreadRef::Kind::Parent) return std::nullopt;
    const doc::Spread* spread = canvas_view::slot_spread(*app.session.active_state()->doc, *shown);
    if (!spread || !spread->parent) return std::nullopt;
    return spread->parent->prefix + "-" + spread->parent->name;
}

std::optional<doc::SpreadRef> spread_in_view(const BrivaneApp& app) {
    const std::optional<tools::CanvasLayout> layout = current_layout(app);
    if (!layout) return std::nullopt;
    const std::optional<std::size_t> slot = current_slot(app, *layout);
    if (!slot) return std::nullopt;
    return layout->slots[*slot].spread;
}

std::optional<std::pair<doc::SpreadRef, geom::Point>> view_centre(const BrivaneApp& app) {
    const std::optional<tools::CanvasLayout> layout = current_layout(app);
    if (!layout) return std::nullopt;
    const std::optional<std::size_t> slot = current_slot(app, *layout);
    const View* view = app.view();
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (!slot || !view || !canvas) return std::nullopt;
    const tools::SpreadSlot& s = layout->slots[*slot];
    const geom::Point centre{double(canvas->width()) * 0.5 / view->zoom + view->origin_x,
                             double(canvas->height()) * 0.5 / view->zoom + view->origin_y};
    return std::pair{s.spread, s.to_spread(centre)};
}

// Takes the same route as a named page, so the switch away from the parent spreads happens here as
// well.
void go_to_page(BrivaneApp& app, std::uint64_t page) { go_to_named_page(app, {false, page, 0}); }

void go_to_named_page(BrivaneApp& app, const engine::Session::NamedPage& page) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    const doc::Document& d = *state->doc;
    // Both indices of a parent page are checked before they are used below; a document page
    // depends on page_rect giving a rectangle.
    if (page.parent && (page.spread >= d.parents.size() || page.page >= d.parents[page.spread]->pages.size())) return;
    // Built for the kind of page asked for, not the kind now shown, as the switch comes later.
    const tools::CanvasLayout layout = tools::CanvasLayout::new_(d, page.parent);
    std::optional<geom::Rect> rect;
    if (!page.parent) rect = layout.page_rect(d, page.page);
    else if (const tools::SpreadSlot* slot = layout.slot(doc::SpreadRef::parent(page.spread))) {
        const doc::Page& p = d.parents[page.spread]->pages[page.page];
        rect = slot->xf.transform_rect_bbox({p.x, 0.0, p.x + p.width, p.height});
    }
    if (!rect) return;
    // The rectangle is already a copy, and neither `state` nor `d` is used after the command runs.
    // Origins kept for one layout do not suit the other, hence the clearing of the views; a view
    // pointer must be fetched after it.
    if (state->show_parents != page.parent) {
        (void)app.run("layout.parents.edit", {{"on", page.parent}});
        app.views.clear();
    }
    View* view = app.view_mut();
    if (!view) return;
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (!canvas) {
        // Without a pane rectangle there is no centre to work from, so the page is noted on the
        // view instead.
        view->page_asked = page;
        return;
    }
    // A view not placed yet is placed first: otherwise the first canvas frame of a document just
    // made fits its first spread over the page asked for.
    if (!view->fitted) fit(app, *canvas, "spread");
    const geom::Point c = rect->center();
    // Half the pane in canvas points is taken off the centre: for a page centre at 500, a width of
    // 800 and zoom 2, the origin is 300.
    view->origin_x = c.x - double(canvas->width()) * 0.5 / view->zoom;
    view->origin_y = c.y - double(canvas->height()) * 0.5 / view->zoom;
}

void follow_text_selection(BrivaneApp& app, const doc::TextSel* before) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc || !state->selection.text) return;
    const doc::TextSel& now = *state->selection.text;
    if (before && *before == now) return;
    const doc::Document& d = *state->doc;
    const std::optional<std::uint64_t> page = engine::text_place(d, composition_cache(app), now).page;
    if (!page) return;
    const View* view = app.view();
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    // An unplaced view or one showing parents skips the visibility test and goes straight to
    // go_to_page, which places or switches it.
    if (view && canvas && view->fitted && !state->show_parents) {
        const std::optional<geom::Rect> rect = tools::CanvasLayout::new_(d, false).page_rect(d, *page);
        if (!rect) return;
        const geom::Rect shown{view->origin_x, view->origin_y, view->origin_x + canvas->width() / view->zoom,
                               view->origin_y + canvas->height() / view->zoom};
        // Each side is held at 0, since boxes apart in both directions would otherwise multiply
        // two negative sides into a positive area.
        const auto area = [](const geom::Rect& r) { return std::max(0.0, r.x1 - r.x0) * std::max(0.0, r.y1 - r.y0); };
        const double seen = area({std::max(rect->x0, shown.x0), std::max(rect->y0, shown.y0),
                                  std::min(rect->x1, shown.x1), std::min(rect->y1, shown.y1)});
        // The second test covers close zooms: a 200 by 150 view wholly inside a 612 by 792 page
        // shows little of the page but fills the pane, so it stays. Requiring seen > 0 keeps an
        // empty page box from passing as 0 >= 0.
        if (seen > 0 && (seen * 2 >= area(*rect) || seen * 2 >= area(shown))) return;
    }
    go_to_page(app, *page);
}

// The keys do not exclude one another: a request holding several is carried out in the order page,
// powerZoom, pan, zoomAt, each step working on the view the one before left.
void apply_view_request(BrivaneApp& app, const nlohmann::json& request) {
    if (!request.is_object()) return;
    // A found text's page, counted from 0: shown where the person can see the match.
    if (auto page = request.find("page"); page != request.end() && page->is_number_unsigned())
        go_to_page(app, page->get<std::uint64_t>());
    const std::optional<geom::Point> at = canvas_view::pair_of(request, "at");
    if (auto it = request.find("powerZoom"); it != request.end() && it->is_string()) {
        const std::string step = it->get<std::string>();
        const std::optional<kit::Rect> canvas = canvas_rect(app);
        if (step == "start") {
            const View* view = app.view();
            if (app.session.active_state() && view && canvas) {
                const geom::Point target = at ? *at : Xf::make(*view, *canvas).to_canvas(canvas->centre());
                // The zoom is saved before fit replaces it; the end step restores it from here.
                app.power_zoom = PowerZoom{view->zoom, target.x, target.y};
                fit(app, *canvas, "spread");
            }
        } else if (step == "move") {
            if (app.power_zoom && at) {
                // Only the remembered target moves; the view stays fitted to the spread until the
                // end step.
                app.power_zoom->x = at->x;
                app.power_zoom->y = at->y;
            }
        } else {
            // Any text other than "start" and "move" ends the zoom. The saved state is taken out
            // at once, so a second end finds nothing to restore.
            const std::optional<PowerZoom> saved = std::exchange(app.power_zoom, std::nullopt);
            if (saved && canvas) {
                if (View* view = app.view_mut()) {
                    // A point sent with the end step takes precedence over the last one
                    // remembered.
                    const geom::Point t = at ? *at : geom::Point(saved->x, saved->y);
                    const kit::Vec2 size = canvas_view::size_of(*canvas);
                    view->zoom = saved->zoom;
                    view->origin_x = t.x - double(size.x) * 0.5 / saved->zoom;
                    view->origin_y = t.y - double(size.y) * 0.5 / saved->zoom;
                }
            }
        }
    }
    if (const std::optional<geom::Point> pan = canvas_view::pair_of(request, "pan")) {
        if (View* view = app.view_mut()) {
            // The pan is in screen points and the content follows it: 30 at zoom 2 lowers the
            // origin by 15.
            view->origin_x -= pan->x / view->zoom;
            view->origin_y -= pan->y / view->zoom;
        }
    }
    if (const std::optional<geom::Point> target = canvas_view::pair_of(request, "zoomAt")) {
        const std::optional<kit::Rect> canvas = canvas_rect(app);
        const View* view = app.view();
        if (canvas && app.session.active_state() && view) {
            auto f = request.find("factor");
            const double factor = f != request.end() && f->is_number() ? f->get<double>() : 2.0;
            // The target is a canvas point while zoom_at expects a screen point, so it is
            // converted with the current view. It keeps its place on screen rather than moving to
            // the centre.
            zoom_at(app, Xf::make(*view, *canvas).to_screen(*target), factor);
        }
    }
}

}  // namespace brivane::ui::canvas
