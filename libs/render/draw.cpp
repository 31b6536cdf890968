// Item and frame drawing: `Renderer::draw_item` decides whether and how an item is drawn (culling,
// its transparency layer, groups, knockout, pasted items), `Renderer::draw_body` draws what an
// item shows. Declared in renderer.h.

#include <algorithm>
#include <cmath>
#include <optional>

#include "color/swatch.h"
#include "compose/cache.h"
#include "compose/composed.h"
#include "compose/path_text.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/resources.h"
#include "geom/corners.h"
#include "render/paint.h"
#include "render/renderer.h"

namespace brivane::render {

using geom::Affine;
using geom::BezPath;
using geom::Point;
using geom::Rect;

namespace {

// Strict overlap: touching edges do not count.
bool overlaps(const Rect& a, const Rect& b) { return a.x0 < b.x1 && a.y0 < b.y1 && b.x0 < a.x1 && b.y0 < a.y1; }

// A path without subpaths counts as open, which `all_of` alone would call closed. One open subpath
// makes the whole path open.
bool closed_path(const geom::PathData& path) {
    return !path.subpaths.empty() &&
           std::all_of(path.subpaths.begin(), path.subpaths.end(), [](const geom::SubPath& s) { return s.closed; });
}

// The drawn path: corner effects applied when there are any.
BezPath drawn_path(const doc::Item& item) {
    return item.corners.is_none() ? item.path.to_bezpath() : geom::corners::apply(item.path, item.corners);
}

// Whether a fill or stroke painted in `swatch` at `tint` is previewed as overprinting.
bool overprints(const DrawEnv& env, bool flag, const std::string& swatch, float tint) {
    // Black overprints by the document's setting at full tint alone; the 0.999 limit allows for
    // rounding, while a tint of 0.99 still needs the item's own flag.
    return env.opts.overprint_preview &&
           (flag || (swatch == doc::SWATCH_BLACK && env.doc.settings->overprintBlack && tint >= 0.999f));
}

// Stands in for overprinting in the preview: the new colour darkens what lies under it instead of
// replacing it.
constexpr raster::BlendMode MULTIPLY{raster::Mix::Multiply, raster::Compose::SourceOver};

// Opens the item's opacity and blend-mode layer, under the identity, when the item needs one.
void item_layer(std::optional<raster::LayerGuard>& layer, raster::Context& ctx, const doc::Item& item, bool group) {
    // `isolate` and `knockout` count for groups alone. The caller owns `layer`, so the layer stays
    // open until the caller leaves. Opening it leaves the context at the identity transform, so
    // callers set their own before they paint.
    const bool needed =
        item.opacity < 0.999f || item.blend != color::BlendMode::Normal || (group && (item.isolate || item.knockout));
    if (!needed) return;
    ctx.set_transform(Affine::identity());
    layer.emplace(ctx, nullptr, blend_mode(item.blend), item.opacity);
}

// Sets the thread's hidden PDF layers for one placed graphic; empty again on leaving, a throw
// included.
class HiddenLayers {
public:
    explicit HiddenLayers(const std::vector<std::string>& names) { HIDDEN_LAYERS = names; }
    // Clears the list and does not restore an earlier one, so these objects must not be nested:
    // leaving the inner one would also end the outer one's effect. Copying is deleted for the same
    // reason, as a copy's destructor would clear the names early.
    ~HiddenLayers() { HIDDEN_LAYERS.clear(); }
    HiddenLayers(const HiddenLayers&) = delete;
    HiddenLayers& operator=(const HiddenLayers&) = delete;
};

}  // namespace

// `parent` leads from the item's parent space to the spread. `env.view` is multiplied in just for
// painting, so the culling tests below compare `env.visible` with boxes that do not include the
// view.
void Renderer::draw_item(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const Affine& parent,
                         const std::optional<std::string>& page_name) {
    if (item.hidden ||
        std::find(env.opts.skip_items.begin(), env.opts.skip_items.end(), item.id) != env.opts.skip_items.end() ||
        (env.opts.hide_nonprinting && item.nonprinting)) {
        return;
    }
    const DepthGuard depth(depth_);
    // Groups and pasted items recurse through this method; the limit stops very deep nesting from
    // exhausting the stack, at the price of leaving deeper items undrawn.
    if (depth_ > MAX_DRAW_DEPTH) return;

    const Affine m = parent * item.xf;
    const doc::Stroke& st = item.stroke;
    const bool heads = st.start != doc::Arrowhead::None || st.end != doc::Arrowhead::None;
    // A stroke of weight 1 reaches 3, with an arrowhead 7.5. `item_area` in damage.cpp and
    // `fx::stroke_outset` use the same 5.5 factor; change them together, or arrowheads will be cut
    // off or not repainted.
    const double reach = (heads ? std::max(st.weight, 0.5) * 5.5 : st.weight) + 2;
    const Rect b = m.transform_rect_bbox(item.path.bounds().value_or(Rect{})).inflate(reach, reach);

    const doc::Content::Group* group = item.content.group();
    const bool has_members = group && !group->items.empty();
    // A plain group is not culled as a whole: each member tests its own box in its own call.
    if (has_members && item.shape == doc::Shape::Group) {
        std::optional<raster::LayerGuard> layer;
        item_layer(layer, ctx, item, true);
        for (const doc::Shared<doc::Item>& member : item.shown_children()) {
            if (item.knockout && !member->hidden) {
                // Clears what earlier members drew under this member's outline.
                ctx.set_transform(env.view * m * member->xf);
                {
                    // Opaque black under DestinationOut erases the layer inside the outline.
                    // `item_layer` has given the knockout group a layer of its own, so the erasing
                    // stops there and the page below the group is kept. The block closes before
                    // the member is drawn, which is then composited normally.
                    raster::LayerGuard cut(ctx, nullptr,
                                           raster::BlendMode{raster::Mix::Normal, raster::Compose::DestinationOut},
                                           std::nullopt);
                    ctx.set_paint(raster::Rgba{0, 0, 0, 1});
                    ctx.fill_path(member->path.to_bezpath());
                }
            }
            draw_item(ctx, env, *member, m, page_name);
        }
        return;
    }

    if (has_members) {
        // Items pasted into a frame: clipped by it, no states, effects, overprint or form marks.
        if (!overlaps(b, env.visible)) return;
        const BezPath path = drawn_path(item);
        std::optional<raster::LayerGuard> layer;
        item_layer(layer, ctx, item, false);
        if (item.fill.painted()) {
            ctx.set_transform(env.view * m);
            if (set_fill_paint(ctx, env.doc.swatches, item.fill, path.bounding_box())) ctx.fill_path(path);
            // Drops a paint transform the fill may have set, which would otherwise apply to the
            // next paint.
            ctx.reset_paint_transform();
        }
        ctx.set_transform(env.view * m);
        {
            // The clip ends with this block, before the stroke is drawn, or the part of the stroke
            // outside the outline would be cut away.
            raster::LayerGuard clip(ctx, &path, std::nullopt, std::nullopt);
            for (const doc::Shared<doc::Item>& member : group->items) draw_item(ctx, env, *member, m, page_name);
        }
        if (st.weight > 0 && st.swatch != doc::SWATCH_NONE) draw_stroke(ctx, env, item, path, m);
        return;
    }

    const bool effects = env.opts.display_quality != DisplayQuality::Fast && item.effects.any_on();
    double margin = 0;
    // Text may overhang its frame, so a box `b` of 200 by 100 is widened by 200 * 0.25 + 36 = 86
    // before it is culled.
    if (item.content.text()) margin += std::max(b.width(), b.height()) * 0.25 + 36;
    if (effects) {
        const doc::Effects& fx = item.effects;
        double e = 0;
        // A shadow at distance 7 with size 5 reaches 7 + 8 + 1 = 16. The larger of shadow and glow
        // is taken, not their sum, because each is made from the body and not from the other.
        if (fx.dropShadow.on) {
            e = std::max(e, std::max(std::abs(fx.dropShadow.distance) + std::abs(fx.dropShadow.size) * 1.6 + 1, 0.0));
        }
        if (fx.outerGlow.on) e = std::max(e, std::abs(fx.outerGlow.size) * 1.6 + 1);
        margin += e;
    }
    if (!overlaps(b.inflate(margin, margin), env.visible)) return;
    const BezPath path = drawn_path(item);
    // Opened before the effects and closed on return, so the item's opacity and blend mode apply
    // once to body, glow and shadow together.
    std::optional<raster::LayerGuard> layer;
    item_layer(layer, ctx, item, false);
    if (effects) draw_item_fx(ctx, env, item, path, m, page_name);
    else draw_body(ctx, env, item, path, m, page_name);
}

// Paints from back to front: fill, content, form field mark, stroke. The effect passes call it
// with other contexts and views, so transforms are built from the `env` passed in and not from
// what `ctx` held before.
void Renderer::draw_body(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const BezPath& path,
                         const Affine& xf, const std::optional<std::string>& page_name) {
    const Affine t = env.view * xf;
    if (item.fill.painted()) {
        ctx.set_transform(t);
        std::optional<raster::LayerGuard> multiply;
        if (overprints(env, item.fill.overprint, item.fill.swatch, item.fill.tint)) {
            multiply.emplace(ctx, nullptr, MULTIPLY, std::nullopt);
        }
        // An open outline shows no fill, even when the paint could be set.
        if (set_fill_paint(ctx, env.doc.swatches, item.fill, path.bounding_box()) && closed_path(item.path)) {
            ctx.fill_path(path);
        }
        ctx.reset_paint_transform();
    }

    if (item.content.graphic()) {
        // `shown` owns the graphic derived from the media, so that the reference below stays valid
        // until drawing ends; without media the item's own graphic is used directly.
        std::optional<doc::Graphic> shown;
        if (item.media) shown = item.drawn_graphic(env.doc.assets);
        const doc::Graphic& graphic = shown ? *shown : *item.content.graphic();
        ctx.set_transform(t);
        raster::LayerGuard clip(ctx, &path, std::nullopt, std::nullopt);
        if (!item.pdfHiddenLayers.empty()) {
            const HiddenLayers hidden(item.pdfHiddenLayers);
            draw_graphic(ctx, env, graphic, xf);
        } else {
            draw_graphic(ctx, env, graphic, xf);
        }
    } else if (const doc::TextFrame* text = item.content.text()) {
        // Compositions are kept per story and page name, so the frames of one threaded story share
        // one lookup. The page name belongs to the key because it is passed to the composition. A
        // null result is stored too and draws no text.
        auto key = std::make_pair(text->story, page_name);
        auto found = stories_.find(key);
        if (found == stories_.end()) {
            found = stories_.emplace(std::move(key), env.cache.get(env.doc, text->story, page_name)).first;
        }
        const std::shared_ptr<const compose::ComposedStory>& story = found->second;
        const compose::FrameText* frame = nullptr;
        if (story) {
            for (const compose::FrameText& f : story->frames) {
                if (f.item == item.id) {
                    frame = &f;
                    break;
                }
            }
        }
        if (frame && text->options.path) {
            ctx.set_transform(t);
            for (const auto& [index, outline] : compose::path_glyphs(*story, *frame, path, *text->options.path)) {
                // Glyphs whose style index lies outside the table are skipped. For the others a
                // fill that does not resolve leaves the stroke still to be tried, and the stroke
                // goes over the fill.
                if (index >= story->styles.size()) continue;
                const compose::RunStyle& r = story->styles[index];
                if (const auto fill = color::swatch::resolve(env.doc.swatches, r.fill, r.fill_tint)) {
                    set_paint(ctx, color_of(*fill, 1.0f));
                    ctx.fill_path(outline);
                }
                if (r.stroke == doc::SWATCH_NONE) continue;
                if (const auto stroke = color::swatch::resolve(env.doc.swatches, r.stroke, r.stroke_tint)) {
                    set_paint(ctx, color_of(*stroke, 1.0f));
                    raster::StrokeStyle style;
                    style.width = r.stroke_weight;
                    style.miter_limit = 4;
                    style.join = raster::Join::Round;
                    style.start_cap = style.end_cap = raster::Cap::Round;
                    ctx.stroke_path(outline, style);
                }
            }
        } else if (frame) {
            draw_text(ctx, env, story, *frame, xf * env.doc.text_local(item));
        }
    }

    if (item.formField && !env.opts.hide_nonprinting) {
        const Rect r = item.path.bounds().value_or(Rect{});
        ctx.set_transform(t);
        // The last value is the alpha: at 40 of 255 the field's content still shows through the
        // tint.
        set_paint(ctx, DisplayColor::fixed(80, 140, 255, 40));
        ctx.fill_rect(r);
        raster::StrokeStyle style;
        style.width = 0.75;
        style.miter_limit = 4;
        style.join = raster::Join::Round;
        style.start_cap = style.end_cap = raster::Cap::Round;
        const BezPath box = BezPath::from_rect(r);
        set_paint(ctx, DisplayColor::fixed(60, 110, 220, 200));
        ctx.stroke_path(box, style);
        const doc::FormField& field = *item.formField;
        if (field.kind == doc::FieldKind::CheckBox && !field.value.empty() && field.value != "Off") {
            const double w = r.width(), h = r.height();
            BezPath tick;
            // In a 20 by 20 box at the origin the tick runs (4.4, 9.6), (8.4, 14.4), (15.6, 4.8),
            // with y growing downwards, and is 20 * 0.12 = 2.4 wide. The width never falls below
            // 0.8, so small boxes keep a visible tick.
            tick.move_to({r.x0 + 0.22 * w, r.y0 + 0.48 * h});
            tick.line_to({r.x0 + 0.42 * w, r.y0 + 0.72 * h});
            tick.line_to({r.x0 + 0.78 * w, r.y0 + 0.24 * h});
            style.width = std::max(std::min(w, h) * 0.12, 0.8);
            set_paint(ctx, DisplayColor::fixed(0, 0, 0, 255));
            ctx.stroke_path(tick, style);
        }
    }

    const doc::Stroke& st = item.stroke;
    if (st.swatch != doc::SWATCH_NONE && st.weight > 0) {
        if (overprints(env, st.overprint, st.swatch, st.tint)) {
            ctx.set_transform(t);
            // The layer multiplies the finished stroke once, so parts of the stroke that overlap
            // do not darken each other.
            raster::LayerGuard multiply(ctx, nullptr, MULTIPLY, std::nullopt);
            draw_stroke(ctx, env, item, path, xf);
        } else {
            draw_stroke(ctx, env, item, path, xf);
        }
    }
}

}  // namespace brivane::render
