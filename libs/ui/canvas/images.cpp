#include "ui/canvas/images.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "color/cms.h"
#include "compose/cache.h"
#include "doc/document.h"
#include "engine/layout.h"
#include "render/damage.h"
#include "render/proof.h"
#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/view.h"

namespace brivane::ui::canvas {

namespace canvas_images {

constexpr double SAME_ZOOM = 1e-9;
// The side, in pixels, that a patch's width and height are whole multiples of.
constexpr std::int64_t PATCH_STEP = 16;

bool same_state(const ViewKey& a, const ViewKey& b) {
    return a.doc == b.doc && a.snapshot == b.snapshot && a.version == b.version && a.clean == b.clean &&
           a.spreads == b.spreads;
}
bool same_zoom(const ViewKey& a, const ViewKey& b) { return std::fabs(a.zoom - b.zoom) < SAME_ZOOM; }
// Whether two images show the same part of the spreads.
bool same_view(const ViewKey& a, const ViewKey& b) {
    return same_zoom(a, b) && a.origin_x == b.origin_x && a.origin_y == b.origin_y && a.width == b.width &&
           a.height == b.height && a.parents == b.parents && a.spreads == b.spreads;
}

bool clean_mode(const BrivaneApp& app) {
    return app.ui_state.screenMode == ScreenMode::preview || app.ui_state.screenMode == ScreenMode::presentation;
}

// Whether a colour view works on the finished pixels.
bool colour_viewed(const BrivaneApp& app) {
    return app.ui_state.proofColors || (!app.ui_state.separation_plate && app.ui_state.ink_limit);
}

// The colour views over finished pixels: soft proof, then the ink-limit warning when no single
// plate is shown.
void colour_views(const BrivaneApp& app, render::Rendered& image) {
    if (app.ui_state.proofColors) render::proof_view(image, app.ui_state.proofSetup);
    if (!app.ui_state.separation_plate && app.ui_state.ink_limit)
        render::separation_view(image, std::nullopt, true, *app.ui_state.ink_limit);
}

std::vector<render::Placed> placed_of(const tools::CanvasLayout& layout) {
    std::vector<render::Placed> placed;
    placed.reserve(layout.slots.size());
    for (const tools::SpreadSlot& slot : layout.slots) placed.push_back({slot.spread, slot.xf});
    return placed;
}

std::optional<Job> make_job(const BrivaneApp& app, const tools::CanvasLayout& layout, const Request& request,
                            double ppp) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return std::nullopt;
    Job job;
    job.placed = placed_of(layout);
    job.options = display_options(app, request.key.clean, ppp);
    job.doc = state->doc;
    job.cache = app.session.cache;
    job.xf = geom::Affine::scale(request.key.zoom * ppp) *
             geom::Affine::translate({-request.key.origin_x, -request.key.origin_y});
    job.width = request.width_px;
    job.height = request.height_px;
    job.straight = !colour_viewed(app);
    return job;
}

void draw(const BrivaneApp& app, const CanvasCache& cache, kit::Painter& painter, const Xf& xf,
          const tools::CanvasLayout& layout, const Request& request) {
    if (!cache.texture || !*cache.texture || !cache.shown) return;
    const ViewKey& k = *cache.shown;
    // An image of the pages is never shown over the parents, nor one of the parents over the
    // pages: the paper stays blank until the image of what is in view comes.
    if (k.parents != request.key.parents) return;
    const double w = k.width / k.zoom, h = k.height / k.zoom;
    const std::array<kit::Vec2, 4> quad{xf.to_screen({k.origin_x, k.origin_y}), xf.to_screen({k.origin_x + w, k.origin_y}),
                                        xf.to_screen({k.origin_x + w, k.origin_y + h}),
                                        xf.to_screen({k.origin_x, k.origin_y + h})};
    static constexpr std::array<kit::Vec2, 4> UV{kit::Vec2{0, 0}, kit::Vec2{1, 0}, kit::Vec2{1, 1}, kit::Vec2{0, 1}};
    static constexpr kit::Rgba WHITE{255, 255, 255, 255};
    if (!clean_mode(app)) {
        painter.image(cache.texture->id(), quad, UV, WHITE);
        return;
    }
    // In the clean modes only the spreads show: the pasteboard part of the image is cut away.
    for (const tools::SpreadSlot& slot : layout.slots) {
        painter.push_clip(xf.rect(slot.rect));
        painter.image(cache.texture->id(), quad, UV, WHITE);
        painter.pop_clip();
    }
}

}  // namespace canvas_images

AxisRequest axis_request(double visible, double ppp, int max_side) {
    AxisRequest a;
    if (!(ppp > 0) || !std::isfinite(ppp)) ppp = 1;
    const double largest_px = std::clamp<double>(max_side, 1, render::MAX_RENDER_SIDE);
    const double largest = largest_px / ppp;
    const double w = std::isfinite(visible) ? std::max(0.0, visible) : 0.0;
    // Whole device pixels, so that an image of a view at a whole-pixel origin lands on pixels.
    a.margin = std::floor(std::max(0.0, std::min(0.25 * w, (largest - w) * 0.5)) * ppp) / ppp;
    const double px = std::round((w + 2 * a.margin) * ppp);
    a.pixels = static_cast<std::uint32_t>(std::clamp(px, 1.0, largest_px));
    a.size = a.pixels / ppp;
    a.covered = std::min(w, a.size);
    return a;
}

std::uint64_t spreads_key(const tools::CanvasLayout& layout) {
    // FNV-1a over each slot's kind, index and transform, bit for bit.
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
    };
    mix(layout.slots.size());
    for (const tools::SpreadSlot& slot : layout.slots) {
        mix(slot.spread.kind == doc::SpreadRef::Kind::Parent ? 1 : 0);
        mix(slot.spread.index);
        for (const double v : slot.xf.m) mix(std::bit_cast<std::uint64_t>(v));
    }
    return h;
}

Request make_request(const BrivaneApp& app, const View& view, kit::Rect canvas, double ppp, int max_side,
                     const tools::CanvasLayout& layout) {
    const AxisRequest x = axis_request(canvas.width(), ppp, max_side);
    const AxisRequest y = axis_request(canvas.height(), ppp, max_side);
    Request r;
    r.key.origin_x = view.origin_x - x.margin / view.zoom;
    r.key.origin_y = view.origin_y - y.margin / view.zoom;
    r.key.zoom = view.zoom;
    r.key.width = x.size;
    r.key.height = y.size;
    if (const engine::DocState* state = app.session.active_state()) {
        r.key.doc = state->uid;
        r.key.snapshot = state->doc.get();
        r.key.version = state->version;
    }
    r.key.clean = canvas_images::clean_mode(app);
    r.key.spreads = spreads_key(layout);
    r.key.parents = !layout.slots.empty() && layout.slots.front().spread.kind == doc::SpreadRef::Kind::Parent;
    r.width_px = x.pixels;
    r.height_px = y.pixels;
    r.covered_w = x.covered;
    r.covered_h = y.covered;
    r.view_x = view.origin_x;
    r.view_y = view.origin_y;
    return r;
}

bool takes_in(const ViewKey& have, const Request& want, double tolerance) {
    if (have.doc != want.key.doc || have.clean != want.key.clean || have.spreads != want.key.spreads ||
        !canvas_images::same_zoom(have, want.key))
        return false;
    const double dx = have.zoom * (want.view_x - have.origin_x);
    const double dy = have.zoom * (want.view_y - have.origin_y);
    return dx >= -tolerance && dy >= -tolerance && dx + want.covered_w <= have.width + tolerance &&
           dy + want.covered_h <= have.height + tolerance;
}

bool covers(const ViewKey& have, const Request& want, double tolerance) {
    return canvas_images::same_state(have, want.key) && takes_in(have, want, tolerance);
}

Request ahead(Request r, double vx, double vy) {
    const double z = r.key.zoom;
    if (!(z > 0)) return r;
    const auto shift = [](double margin, double v) {
        if (!(std::fabs(v) > 0) || !(margin > 0)) return 0.0;
        return std::copysign(std::min(margin, std::fabs(v) * AHEAD_FRAMES), v);
    };
    r.key.origin_x += shift((r.view_x - r.key.origin_x) * z, vx) / z;
    r.key.origin_y += shift((r.view_y - r.key.origin_y) * z, vy) / z;
    return r;
}

double room_ahead(const ViewKey& have, const Request& want, double vx, double vy) {
    const double dx = have.zoom * (want.view_x - have.origin_x), dy = have.zoom * (want.view_y - have.origin_y);
    double room = std::numeric_limits<double>::infinity();
    if (vx > 0) room = std::min(room, have.width - (dx + want.covered_w));
    if (vx < 0) room = std::min(room, dx);
    if (vy > 0) room = std::min(room, have.height - (dy + want.covered_h));
    if (vy < 0) room = std::min(room, dy);
    return room;
}

render::RenderOptions display_options(const BrivaneApp& app, bool clean, double ppp) {
    const engine::Prefs& prefs = app.session.prefs;
    const UiState& ui = app.ui_state;
    render::RenderOptions o;
    o.greek_below = 3 * ppp;
    o.plate = ui.separation_plate;
    o.paper = true;
    o.hide_nonprinting = clean;
    o.page_shadow = false;
    o.highlight_substituted_fonts = !clean && prefs.highlightSubstitutedFonts;
    o.highlight_hj = !clean && prefs.highlightHj;
    o.highlight_keeps = !clean && prefs.highlightKeeps;
    o.highlight_custom_tracking = !clean && prefs.highlightCustomTracking;
    o.show_conditions = !clean;
    o.show_note_anchors = !clean && prefs.showNoteAnchors;
    o.show_added_text = !clean && prefs.showAddedText;
    o.show_tag_markers = !clean && ui.tagMarkers;
    o.rich_black = ui.richBlack;
    o.overprint_preview = ui.overprintPreview;
    o.blend_space_preview = !ui.proofColors;
    o.display_quality = ui.displayQuality;
    return o;
}

PixelBox pixel_box(const geom::Rect& area, const ViewKey& shown, double ppp) {
    const double s = shown.zoom * ppp;
    // Far beyond any image, short of what a 64-bit integer holds.
    const auto px = [](double v) { return static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15)); };
    return {px(std::floor((area.x0 - shown.origin_x) * s)) - 1, px(std::floor((area.y0 - shown.origin_y) * s)) - 1,
            px(std::ceil((area.x1 - shown.origin_x) * s)) + 1, px(std::ceil((area.y1 - shown.origin_y) * s)) + 1};
}

void upload(BrivaneApp& app, CanvasCache& cache, render::Rendered image, bool straight) {
    if (!app.textures) return;
    if (!straight) {
        canvas_images::colour_views(app, image);
        unpremultiply(image.pixels);
    }
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    if (cache.texture && *cache.texture && cache.texture->replace(w, h, image.pixels)) return;
    cache.texture.emplace(*app.textures, w, h, image.pixels, kit::PixelOrder::Rgba, kit::Filter::Linear);
}

bool patch_texture(BrivaneApp& app, CanvasCache& cache, const Request& request, const tools::CanvasLayout& layout,
                   double ppp) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc || !cache.shown_doc || !cache.shown || !cache.texture || !*cache.texture) return false;
    const ViewKey& shown = *cache.shown;
    // The changed areas are placed on the spreads the image shows: another set (the parents
    // opened, or closed again) is drawn whole.
    if (shown.doc != request.key.doc || shown.clean != request.key.clean || shown.spreads != request.key.spreads)
        return false;
    const compose::Cache* composed = app.session.cache ? app.session.cache->shared_cache() : nullptr;
    const auto areas = render::damage::damage_with(*cache.shown_doc, *state->doc, composed);
    if (!areas) return false;
    const double t0 = steady_ms();
    const std::int64_t W = cache.texture->width(), H = cache.texture->height();
    std::optional<PixelBox> all;
    for (const auto& [spread, rect] : *areas) {
        const tools::SpreadSlot* slot = layout.slot(spread);
        const geom::Rect on_canvas = (slot ? slot->xf : geom::Affine()).transform_rect_bbox(rect);
        if (!std::isfinite(on_canvas.x0) || !std::isfinite(on_canvas.y0) || !std::isfinite(on_canvas.x1) ||
            !std::isfinite(on_canvas.y1))
            return false;  // an area that cannot be placed: everything is drawn again
        const PixelBox b = pixel_box(on_canvas, shown, ppp);
        if (!all) all = b;
        else all = PixelBox{std::min(all->x0, b.x0), std::min(all->y0, b.y0), std::max(all->x1, b.x1),
                            std::max(all->y1, b.y1)};
    }
    PixelBox u = all.value_or(PixelBox{});
    u = {std::clamp<std::int64_t>(u.x0, 0, W), std::clamp<std::int64_t>(u.y0, 0, H), std::clamp<std::int64_t>(u.x1, 0, W),
         std::clamp<std::int64_t>(u.y1, 0, H)};
    const auto settle = [&] {
        cache.shown->doc = request.key.doc;
        cache.shown->snapshot = request.key.snapshot;
        cache.shown->version = request.key.version;
        cache.shown->clean = request.key.clean;
        cache.shown_doc = state->doc;
        // A job for the same view is outdone by the patch; one for another view (the view
        // moved) stays in flight, else typing faster than it renders would start it again at
        // every letter and never show it. Its image, of an older snapshot, is patched in turn.
        if (cache.pending && canvas_images::same_view(cache.pending->second, shown)) {
            cache.pending.reset();
            cache.pending_doc.reset();
        }
    };
    if (u.empty()) {
        settle();
        return true;
    }
    if (double(u.x1 - u.x0) * double(u.y1 - u.y0) > 0.5 * double(W) * double(H)) return false;
    // The patch grows to whole steps of PATCH_STEP pixels (inside the image), so that the letters
    // typed on one line give patches of a few sizes; a small step, since every line the patch
    // meets is drawn again whole.
    const auto step = [](std::int64_t lo, std::int64_t hi, std::int64_t side) {
        const std::int64_t want = std::min(side, (hi - lo + canvas_images::PATCH_STEP - 1) / canvas_images::PATCH_STEP * canvas_images::PATCH_STEP);
        const std::int64_t from = std::clamp<std::int64_t>(lo - (want - (hi - lo)) / 2, 0, side - want);
        return std::pair{from, from + want};
    };
    std::tie(u.x0, u.x1) = step(u.x0, u.x1, W);
    std::tie(u.y0, u.y1) = step(u.y0, u.y1, H);
    const compose::Cache* shared = composed;
    static const compose::Cache empty;
    const geom::Affine xf = geom::Affine::translate({-double(u.x0), -double(u.y0)}) * geom::Affine::scale(ppp) *
                            geom::Affine::scale(shown.zoom) * geom::Affine::translate({-shown.origin_x, -shown.origin_y});
    const auto pw = static_cast<std::uint32_t>(u.x1 - u.x0), ph = static_cast<std::uint32_t>(u.y1 - u.y0);
    render::Rendered image =
        cache.patch_renderer.render(*state->doc, shared ? *shared : empty, canvas_images::placed_of(layout), pw, ph, xf,
                                    display_options(app, request.key.clean, ppp));
    canvas_images::colour_views(app, image);
    unpremultiply(image.pixels);
    if (!cache.texture->write(static_cast<int>(u.x0), static_cast<int>(u.y0), static_cast<int>(pw),
                              static_cast<int>(ph), image.pixels))
        return false;
    settle();
    ++cache.patches;
    app.render_ms = std::max(0.0, steady_ms() - t0);
    return true;
}

void render_texture(BrivaneApp& app, CanvasCache& cache, kit::Painter& painter, const Xf& xf,
                    const tools::CanvasLayout& layout) {
    const View* view = app.view();
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (!view || !canvas || !app.textures) return;
    const double ppp = painter.pixels_per_point();
    // Placed CMYK pictures and swatches are shown through the working profile in force: after a
    // change the image is drawn again, and a job begun before it is dropped.
    if (std::shared_ptr<const color::Cms> now = color::cms::active(); now != cache.engine) {
        const bool changed = cache.engine != nullptr;
        cache.engine = std::move(now);
        if (changed) {
            cache.shown.reset();
            cache.pending.reset();
        }
    }
    // 1. The image the view needs, and how the view moves (screen points since the last frame).
    const Request request = make_request(app, *view, *canvas, ppp, app.textures->max_side(), layout);
    double vx = 0, vy = 0;
    if (cache.last_view && std::fabs((*cache.last_view)[2] - view->zoom) < canvas_images::SAME_ZOOM) {
        vx = (view->origin_x - (*cache.last_view)[0]) * view->zoom;
        vy = (view->origin_y - (*cache.last_view)[1]) * view->zoom;
    }
    cache.last_view = std::array<double, 3>{view->origin_x, view->origin_y, view->zoom};
    // A moving view asks for its image ahead of it.
    const auto send_ahead = [&] {
        const Request wanted = ahead(request, vx, vy);
        if (std::optional<Job> job = canvas_images::make_job(app, layout, wanted, ppp)) {
            cache.pending_doc = job->doc;
            job->seq = ++cache.next_seq;
            cache.pending.emplace(job->seq, wanted.key);
            cache.worker->submit(std::move(*job));
        }
    };
    // 2. A finished job: the one in flight is shown, any other dropped.
    if (cache.worker && cache.pending) {
        if (std::optional<Done> done = cache.worker->poll(); done && done->seq == cache.pending->first) {
            upload(app, cache, std::move(done->image), done->straight);
            cache.shown = cache.pending->second;
            cache.shown_doc = std::exchange(cache.pending_doc, nullptr);
            cache.pending.reset();
            app.render_ms = done->ms;
        }
    }
    // Unseen and unasked: the image stays as it is.
    if (app.page_images_on_demand && !app.page_images_asked) {
        canvas_images::draw(app, cache, painter, xf, layout, request);
        return;
    }
    // 3. The shown image still serves. While the view moves, the next image is asked for once
    // the room ahead falls below one margin (a quarter of the canvas), pushed ahead so that it
    // arrives before the view runs out of this one.
    if (cache.shown && covers(*cache.shown, request, 0.5)) {
        const double margin = std::min(std::fabs(vx) > 0 ? request.key.zoom * (request.view_x - request.key.origin_x)
                                                          : std::numeric_limits<double>::infinity(),
                                       std::fabs(vy) > 0 ? request.key.zoom * (request.view_y - request.key.origin_y)
                                                          : std::numeric_limits<double>::infinity());
        if (cache.worker && !cache.pending && std::isfinite(margin) &&
            room_ahead(*cache.shown, request, vx, vy) < margin)
            send_ahead();
    } else {
        // 4. An edit at the same zoom.
        const bool dirty = cache.shown && canvas_images::same_zoom(*cache.shown, request.key) &&
                           !canvas_images::same_state(*cache.shown, request.key);
        // 5. The worker, started once per pane, unless every image is to be rendered here.
        if (!cache.worker_tried) {
            cache.worker_tried = true;
            if (!std::getenv("BRIVANE_SYNC_RENDER")) cache.worker = Worker::spawn(app.request_repaint);
        }
        bool done = dirty && patch_texture(app, cache, request, layout, ppp);
        // 7.1. With a worker and an image on screen, the old image stays until the new one comes:
        // after a scroll or zoom, and after an edit too large to repair in place (a story placed
        // or reflowed), whose render would otherwise hold up the next input or request.
        if (!done && cache.worker && cache.shown) {
            // A job in flight for this view is waited for even when edits came after it was
            // asked: its image is patched in turn. Asking again at every letter would show none
            // while typing outpaces the render.
            if (!(cache.pending && takes_in(cache.pending->second, request, 0))) send_ahead();
            done = true;
        }
        // 7.2. Rendered at once.
        if (!done) {
            const double t0 = steady_ms();
            if (std::optional<Job> job = canvas_images::make_job(app, layout, request, ppp)) {
                upload(app, cache, render_job(cache.renderer, *job));
                cache.shown = request.key;
                cache.shown_doc = job->doc;
                cache.pending.reset();
                cache.pending_doc.reset();
                app.render_ms = std::max(0.0, steady_ms() - t0);
            }
        }
    }
    // 8.
    canvas_images::draw(app, cache, painter, xf, layout, request);
}

}  // namespace brivane::ui::canvas
