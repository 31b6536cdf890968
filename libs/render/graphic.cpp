// Placed graphics: media as a play box, grey boxes at the fast display quality, otherwise the
// decoded pixmap's mip level for the view's resolution (its plate on a separation), painted over
// the graphic's nominal box. Declared in renderer.h.

#include <algorithm>
#include <cmath>
#include <memory>

#include "doc/document.h"
#include "doc/item/graphic.h"
#include "doc/resources.h"
#include "render/images.h"
#include "render/paint.h"
#include "render/pdf_layers.h"
#include "render/plates.h"
#include "render/renderer.h"

namespace brivane::render {

using geom::Affine;
using geom::BezPath;
using geom::Rect;

namespace {

bool starts_with(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A null or shorter buffer is no PDF; the size test must precede the comparison, which reads four
// bytes.
bool is_pdf(const doc::AssetBytes& bytes) {
    static constexpr std::uint8_t MAGIC[4] = {'%', 'P', 'D', 'F'};
    return bytes && bytes->size() >= 4 && std::equal(MAGIC, MAGIC + 4, bytes->begin());
}

}  // namespace

// Draws nothing when the asset is not found. The context keeps the transform and paint set here,
// so a caller must set its own before drawing on.
void Renderer::draw_graphic(raster::Context& ctx, const DrawEnv& env, const doc::Graphic& graphic, const Affine& xf) {
    const auto found = env.doc.assets.find(graphic.asset);
    if (found == env.doc.assets.end() || !found->second) return;
    const doc::Asset& asset = *found->second;
    // Maps the nominal box, (0, 0) to (w, h), to device pixels; the graphic's own transform
    // applies first.
    const Affine t = env.view * xf * graphic.xf;
    const double w = graphic.size[0], h = graphic.size[1];

    if (asset.mime.size() >= 6 && (starts_with(asset.mime, "video/") || starts_with(asset.mime, "audio/"))) {
        ctx.set_transform(t);
        set_paint(ctx, DisplayColor::fixed(48, 48, 52, 255));
        ctx.fill_rect({0, 0, w, h});
        // A box of 200 × 100 gives r = 18 and a triangle through (89.2, 32), (118, 50) and (89.2,
        // 68).
        const double r = 0.18 * std::min(w, h), cx = w / 2, cy = h / 2;
        BezPath play;
        play.move_to({cx - 0.6 * r, cy - r});
        play.line_to({cx + r, cy});
        play.line_to({cx - 0.6 * r, cy + r});
        play.close_path();
        set_paint(ctx, DisplayColor::fixed(235, 235, 235, 255));
        ctx.set_fill_rule(raster::FillRule::NonZero);
        ctx.fill_path(play);
        return;
    }
    // The grey box of the fast display, also for a page that took too long to draw.
    const auto grey_box = [&] {
        ctx.set_transform(t);
        set_paint(ctx, DisplayColor::fixed(178, 178, 178, 255));
        ctx.fill_rect({0, 0, w, h});
    };
    if (env.opts.display_quality == DisplayQuality::Fast) return grey_box();

    // Mean device pixels per unit: stretching by 2 and by 8 gives √16 = 4. `abs` allows for
    // mirrored graphics, whose determinant is negative.
    double scale = std::sqrt(std::abs(t.determinant()));
    if (env.opts.display_quality == DisplayQuality::Typical) scale = std::min(scale, 1.0);

    doc::AssetBytes bytes = asset.bytes;
    // The cache keys on the buffer's address, so the failure query below must use this same
    // replaced `bytes`.
    if (!HIDDEN_LAYERS.empty() && is_pdf(bytes)) bytes = pdf_layers::layered(bytes, HIDDEN_LAYERS);

    std::shared_ptr<const Pixmap> pix = images::cache().mip(bytes, asset.page, w, scale);
    if (!pix) {
        // Other failures leave the area unpainted.
        if (images::cache().failure(bytes, asset.page) == DecodeFailure::TooSlow) grey_box();
        return;
    }
    if (PLATE) pix = plate_pixmap::plate_pixmap(pix, *PLATE);
    if (!pix) return;

    const double pw = std::max<double>(pix->width(), 1), ph = std::max<double>(pix->height(), 1);
    ctx.set_transform(t);
    ctx.set_paint(raster::ImagePaint{pix, raster::ImageQuality::Bilinear});
    // Fits whichever mip level came back to the same box: 400 pixels across 100 units scale by
    // 0.25.
    ctx.set_paint_transform(Affine::scale_non_uniform(w / pw, h / ph));
    ctx.fill_rect({0, 0, w, h});
    // Otherwise the scale would carry over to the next paint.
    ctx.reset_paint_transform();
}

}  // namespace brivane::render
