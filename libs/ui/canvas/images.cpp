#include "ui/canvas/images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

bool same_state(const ViewKey& a, const ViewKey& b) {
    return a.doc == b.doc && a.snapshot == b.snapshot && a.version == b.version && a.clean == b.clean;
}
bool same_zoom(const ViewKey& a, const ViewKey& b) { return std::fabs(a.zoom - b.zoom) < SAME_ZOOM; }

bool clean_mode(const BrivaneApp& app) {
    return app.ui_state.screenMode == ScreenMode::preview || app.ui_state.screenMode == ScreenMode::presentation;
}

// The toolkit blends straight alpha: the renderer's premultiplied pixels are divided out.
void unpremultiply(std::vector<std::uint8_t>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        if (a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            px[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (px[i + c] * 255u + a / 2) / a));
    }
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
    return job;
}

void draw(const BrivaneApp& app, const CanvasCache& cache, kit::Painter& painter, const Xf& xf,
          const tools::CanvasLayout& layout) {
    if (!cache.texture || !*cache.texture || !cache.shown) return;
    const ViewKey& k = *cache.shown;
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

Request make_request(const BrivaneApp& app, const View& view, kit::Rect canvas, double ppp, int max_side) {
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
    r.width_px = x.pixels;
    r.height_px = y.pixels;
    r.covered_w = x.covered;
    r.covered_h = y.covered;
    r.view_x = view.origin_x;
    r.view_y = view.origin_y;
    return r;
}

bool covers(const ViewKey& have, const Request& want, double tolerance) {
    if (!canvas_images::same_state(have, want.key) || !canvas_images::same_zoom(have, want.key)) return false;
    const double dx = have.zoom * (want.view_x - have.origin_x);
    const double dy = have.zoom * (want.view_y - have.origin_y);
    return dx >= -tolerance && dy >= -tolerance && dx + want.covered_w <= have.width + tolerance &&
           dy + want.covered_h <= have.height + tolerance;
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

void upload(BrivaneApp& app, CanvasCache& cache, render::Rendered image) {
    if (!app.textures) return;
    canvas_images::colour_views(app, image);
    canvas_images::unpremultiply(image.pixels);
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    if (cache.texture && *cache.texture && cache.texture->replace(w, h, image.pixels)) return;
    cache.texture.emplace(*app.textures, w, h, image.pixels, kit::PixelOrder::Rgba, kit::Filter::Linear);
}

bool patch_texture(BrivaneApp& app, CanvasCache& cache, const Request& request, const tools::CanvasLayout& layout,
                   double ppp) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc || !cache.shown_doc || !cache.shown || !cache.texture || !*cache.texture) return false;
    const ViewKey& shown = *cache.shown;
    if (shown.doc != request.key.doc || shown.clean != request.key.clean) return false;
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
        cache.pending.reset();
        cache.pending_doc.reset();
    };
    if (u.empty()) {
        settle();
        return true;
    }
    if (double(u.x1 - u.x0) * double(u.y1 - u.y0) > 0.5 * double(W) * double(H)) return false;
    const compose::Cache* shared = composed;
    static const compose::Cache empty;
    const geom::Affine xf = geom::Affine::translate({-double(u.x0), -double(u.y0)}) * geom::Affine::scale(ppp) *
                            geom::Affine::scale(shown.zoom) * geom::Affine::translate({-shown.origin_x, -shown.origin_y});
    const auto pw = static_cast<std::uint32_t>(u.x1 - u.x0), ph = static_cast<std::uint32_t>(u.y1 - u.y0);
    render::Rendered image =
        cache.patch_renderer.render(*state->doc, shared ? *shared : empty, canvas_images::placed_of(layout), pw, ph, xf,
                                    display_options(app, request.key.clean, ppp));
    canvas_images::colour_views(app, image);
    canvas_images::unpremultiply(image.pixels);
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
    // 1. The image the view needs.
    const Request request = make_request(app, *view, *canvas, ppp, app.textures->max_side());
    // 2. A finished job: the one in flight is shown, any other dropped.
    if (cache.worker && cache.pending) {
        if (std::optional<Done> done = cache.worker->poll(); done && done->seq == cache.pending->first) {
            upload(app, cache, std::move(done->image));
            cache.shown = cache.pending->second;
            cache.shown_doc = std::exchange(cache.pending_doc, nullptr);
            cache.pending.reset();
            app.render_ms = done->ms;
        }
    }
    // 3. The shown image still serves.
    if (!(cache.shown && covers(*cache.shown, request, 0.5))) {
        // 4. An edit at the same zoom.
        const bool dirty = cache.shown && canvas_images::same_zoom(*cache.shown, request.key) &&
                           !canvas_images::same_state(*cache.shown, request.key);
        // 5. The worker, started once per pane, unless every image is to be rendered here.
        if (!cache.worker_tried) {
            cache.worker_tried = true;
            if (!std::getenv("BRIVANE_SYNC_RENDER")) cache.worker = Worker::spawn(app.request_repaint);
        }
        bool done = dirty && patch_texture(app, cache, request, layout, ppp);
        // 7.1. With a worker and an image on screen, the old image stays until the new one comes.
        if (!done && !dirty && cache.worker && cache.shown) {
            if (!(cache.pending && covers(cache.pending->second, request, 0))) {
                if (std::optional<Job> job = canvas_images::make_job(app, layout, request, ppp)) {
                    cache.pending_doc = job->doc;
                    job->seq = ++cache.next_seq;
                    cache.pending.emplace(job->seq, request.key);
                    cache.worker->submit(std::move(*job));
                }
            }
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
    canvas_images::draw(app, cache, painter, xf, layout);
}

}  // namespace brivane::ui::canvas
