/*
 * Paints an item's stroke in its swatch colour, back to front: the gap colour first, then the line
 * itself, then any arrowheads. The document's stroke record becomes a rasteriser style once for
 * the line and once more for the gap, and the stroke type then adds dashes to the line's style or
 * replaces the line with a filled outline. Alignment on closed paths is done with clip and erase
 * layers, so the order in which layers open and close decides what gets painted.
 */
#include "render/stroke.h"

#include <algorithm>
#include <optional>

#include "color/swatch.h"
#include "doc/arrow.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "render/paint.h"
#include "render/renderer.h"

namespace brivane::render {

// Values other than those tested fall back to a miter join and a butt cap. Dashes stay out because
// the gap colour uses this same style as an unbroken line.
raster::StrokeStyle base_style(const doc::Stroke& s) {
    raster::StrokeStyle style;
    style.width = s.weight;
    style.miter_limit = s.miterLimit;
    style.join = s.join == doc::Join::Round ? raster::Join::Round
                 : s.join == doc::Join::Bevel ? raster::Join::Bevel
                                              : raster::Join::Miter;
    const raster::Cap cap = s.cap == doc::Cap::Round        ? raster::Cap::Round
                            : s.cap == doc::Cap::Projecting ? raster::Cap::Square
                                                            : raster::Cap::Butt;
    style.start_cap = style.end_cap = cap;
    return style;
}

namespace {

// Whether a part painted in `swatch` at `tint` overprints under overprint preview.
bool stroke_overprints(const DrawEnv& env, bool flag, const std::string& swatch, float tint) {
    // The flag is enough at any tint. Without it, only the black swatch counts, with the document
    // setting on and a tint that is full but for rounding: 0.999 passes, 0.9989 does not.
    return env.opts.overprint_preview &&
           (flag || (swatch == doc::SWATCH_BLACK && env.doc.settings->overprintBlack && tint >= 0.999f));
}

}  // namespace

void Renderer::draw_stroke(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const geom::BezPath& path,
                           const geom::Affine& xf) {
    const doc::Stroke& st = item.stroke;
    const auto colour = color::swatch::resolve(env.doc.swatches, st.swatch, st.tint);
    // A swatch that does not resolve ends the whole stroke here, gap colour and arrowheads
    // included.
    if (!colour) return;
    const DisplayColor paint = color_of(*colour, 1.0f);

    raster::StrokeStyle style = base_style(st);
    const doc::StrokeType kind = env.doc.stroke_kind(st.type);
    // A dashed type with an empty pattern matches neither branch and is drawn as a continuous
    // line.
    if (const auto* dashed = kind.get<doc::StrokeType::Dashed>(); dashed && !dashed->pattern.empty()) {
        style.dashes = dashed->pattern;  // in points, whatever the weight
    } else if (kind.is<doc::StrokeType::Dotted>()) {
        // Dashes of no length with round caps become discs as wide as the stroke. At weight 3 the
        // dots are 3 wide with centres 6 apart, which leaves 3 between them.
        style.dashes = {0.0, 2 * st.weight};
        style.start_cap = style.end_cap = raster::Cap::Round;
    }

    const geom::Affine at = env.view * xf;
    ctx.set_transform(at);
    set_paint(ctx, paint);

    // One open subpath makes the whole item count as open, and so does an item with no subpaths,
    // which `all_of` alone would call closed.
    const bool closed = !item.path.subpaths.empty() &&
                        std::all_of(item.path.subpaths.begin(), item.path.subpaths.end(),
                                    [](const geom::SubPath& s) { return s.closed; });
    // `q` may refer into `arrows`, so `arrows` has to live until the last drawing call.
    const auto arrows = doc::arrow::apply(path, st, closed);
    const geom::BezPath& q = arrows ? arrows->path : path;

    // A closed path aligned inside or outside gets no gap colour, only centred or open strokes do.
    if (!kind.is<doc::StrokeType::Solid>() && (st.align == doc::StrokeAlign::Center || !closed)) {
        if (const auto gap = color::swatch::resolve(env.doc.swatches, st.gapSwatch, st.gapTint)) {
            std::optional<raster::LayerGuard> multiply;
            if (stroke_overprints(env, st.gapOverprint, st.gapSwatch, st.gapTint)) {
                // The layer is opened under the identity transform, then the item's transform is
                // put back for the path drawn into it.
                ctx.set_transform(geom::Affine::identity());
                multiply.emplace(ctx, nullptr, raster::BlendMode{raster::Mix::Multiply, raster::Compose::SourceOver},
                                 std::nullopt);
                ctx.set_transform(at);
            }
            set_paint(ctx, color_of(*gap, 1.0f));
            raster::StrokeStyle gap_style = base_style(st);
            gap_style.start_cap = gap_style.end_cap = raster::Cap::Butt;
            ctx.stroke_path(q, gap_style);
            // Closes the multiply layer before the line is drawn, or the line would be multiplied
            // along with the gap. The paint goes back to the stroke colour for the same reason.
            multiply.reset();
            set_paint(ctx, paint);
        }
    }

    if (const auto outline = kind.outline(q, st.weight, 0.05 * env.pt_per_px)) {
        ctx.fill_path(*outline);  // striped, wavy and hashed kinds: always centred
    } else if (st.align == doc::StrokeAlign::Center || !closed) {
        ctx.stroke_path(q, style);
    } else if (st.align == doc::StrokeAlign::Inside) {
        // Half of a stroke falls on each side of its path, so the width is doubled and clipped to
        // the path: weight 3 is stroked 6 wide and the inner 3 remain.
        raster::LayerGuard clip(ctx, &q, std::nullopt, std::nullopt);
        raster::StrokeStyle twice = style;
        twice.width *= 2;
        ctx.stroke_path(q, twice);
    } else {
        // The doubled stroke gets a layer of its own so that the erasing fill below removes only
        // the stroke's inner half and not the page beneath. The guards are destroyed in reverse
        // order: `cut` is applied to `outer` first, then `outer` to the page.
        raster::LayerGuard outer(ctx, nullptr, std::nullopt, std::nullopt);
        raster::StrokeStyle twice = style;
        twice.width *= 2;
        ctx.stroke_path(q, twice);
        raster::LayerGuard cut(ctx, nullptr, raster::BlendMode{raster::Mix::Normal, raster::Compose::DestinationOut},
                               std::nullopt);
        ctx.fill_path(q);
    }

    if (arrows) {
        for (const doc::arrow::ArrowShape& head : arrows->shapes) {
            // A head without a stroke width is a solid shape. The others are lines with a width,
            // join and caps of their own, so the stroke's dashes never reach them.
            if (!head.stroke) {
                ctx.fill_path(head.path);
                continue;
            }
            raster::StrokeStyle hs;
            hs.width = *head.stroke;
            hs.miter_limit = 4;
            hs.join = raster::Join::Miter;
            hs.start_cap = hs.end_cap = raster::Cap::Round;
            ctx.stroke_path(head.path, hs);
        }
    }
}

}  // namespace brivane::render
