/*
 * Builds compositions glyph by glyph at known positions, so that tests can predict rectangles and
 * pixels by arithmetic. Glyphs gather into a line, lines and run styles into a one-frame
 * composition, and a glyph refers to its style by index into that composition's list. The canvas
 * then draws a composition or an item into a fresh raster context and returns the pixels, while
 * its renderer, and with it the glyph cache, lasts from one call to the next.
 */
#pragma once
// Hand-built compositions for the text-drawing tests: plain records, no shaping.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "compose/cache.h"
#include "compose/composed.h"
#include "fixtures.h"
#include "fonts/fontdb.h"
#include "render/pixmap.h"
#include "render/raster.h"
#include "render/renderer.h"

namespace text_fixtures {

using namespace fixtures;
namespace compose = brivane::compose;
namespace fonts = brivane::fonts;
namespace raster = brivane::render::raster;

// The static is set once, on first use, and each glyph built here shares that one face.
inline const std::shared_ptr<fonts::FontFace>& serif_face() {
    static const std::shared_ptr<fonts::FontFace> f =
        fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
    return f;
}

// `ch` in Source Serif 4 at `size` points, its origin at `x`, for story offset `offset` of its line.
inline compose::PlacedGlyph glyph(char32_t ch, double x, std::uint32_t style = 0, double size = 10,
                                  std::uint32_t offset = 0) {
    const auto& face = serif_face();
    const std::uint32_t gid = face->glyph_for(ch);
    // Font units times this scale give points: in a font of 1000 units per em, size 10 gives 0.01,
    // and an advance of 500 units becomes 5 points.
    const double scale = size / face->units_per_em;
    return compose::PlacedGlyph{.face = fonts::FaceRef::of(face),
                                .x = x,
                                .advance = face->advance(gid) * scale,
                                .scale_x = scale,
                                .scale_y = scale,
                                .offset = offset,
                                .byte_len = 1,
                                .glyph_id = gid,
                                .style = style};
}

// The glyphs of `text` (ASCII) set one after the other from `x`.
inline std::vector<compose::PlacedGlyph> word(const std::string& text, double x, std::uint32_t style = 0,
                                              double size = 10) {
    std::vector<compose::PlacedGlyph> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The offset is the character's index and restarts at 0 for each call; no kerning is
        // applied.
        out.push_back(glyph(char32_t(text[i]), x, style, size, std::uint32_t(i)));
        x += out.back().advance;
    }
    return out;
}

inline compose::Line line(std::vector<compose::PlacedGlyph> glyphs, double baseline, double ascent = 8,
                          double descent = 3) {
    compose::Line l;
    // Read before the vector is moved from below; an empty line ends at 0.
    l.end_x = glyphs.empty() ? 0 : glyphs.back().x + glyphs.back().advance;
    l.glyphs = compose::LineGlyphs(std::move(glyphs));
    l.baseline = baseline;
    l.ascent = ascent;
    l.descent = descent;
    l.left = 0;
    // Fixed edges, whatever the glyphs take up; the full-width keep highlight spans 0 to 100
    // because of them.
    l.right = 100;
    return l;
}

inline compose::RunStyle style(std::string fill, std::string stroke = "[None]", double weight = 0) {
    compose::RunStyle s;
    s.fill = std::move(fill);
    s.stroke = std::move(stroke);
    s.stroke_weight = weight;
    return s;
}

inline constexpr doc::ItemId FRAME{7};

// A composition of one frame holding `lines`, with `styles`.
inline std::shared_ptr<compose::ComposedStory> story(std::vector<compose::Line> lines,
                                                     std::vector<compose::RunStyle> styles,
                                                     doc::StoryId id = doc::StoryId{1}) {
    auto s = std::make_shared<compose::ComposedStory>();
    compose::FrameText f;
    f.item = FRAME;
    f.lines = std::move(lines);
    s->frames.push_back(std::move(f));
    s->styles = std::move(styles);
    s->story = id;
    return s;
}

// What a context drew, as a rendered image (R, G, B, A order).
inline render::Rendered pixels(raster::Context& ctx) {
    render::Rendered out;
    out.width = ctx.width();
    out.height = ctx.height();
    // Four bytes per pixel; the cast widens the product before it is multiplied out.
    out.pixels.assign(std::size_t(out.width) * out.height * 4, 0);
    raster::Resources res;
    ctx.flush();
    ctx.read_back(res, out.pixels);
    raster::swap_red_blue(out.pixels);
    return out;
}

// Draws with one renderer into contexts of one size at `scale` px/pt, the whole area visible.
struct Canvas {
    doc::Document doc = document();
    compose::Cache cache;
    render::RenderOptions opts;
    render::Renderer renderer;
    std::uint16_t w = 100, h = 100;
    double scale = 1;

    render::DrawEnv env() const {
        // The visible area is in points and the last value is one pixel's size in points: 200
        // pixels at scale 2 show 100 points, at 0.5 points per pixel.
        return render::DrawEnv{doc, cache, opts, geom::Affine::scale(scale), {0, 0, w / scale, h / scale}, 1 / scale};
    }
    render::Rendered text(const std::shared_ptr<const compose::ComposedStory>& s,
                          const geom::Affine& xf = geom::Affine::identity(), std::size_t* pushes = nullptr) {
        raster::Context ctx(w, h, 0);
        // Takes the first frame, so the composition must have one.
        renderer.draw_text(ctx, env(), s, s->frames.front(), xf);
        if (pushes) *pushes = ctx.pushes();
        return pixels(ctx);
    }
    render::Rendered item(const doc::Item& it, std::size_t* pushes = nullptr) {
        raster::Context ctx(w, h, 0);
        renderer.draw_item(ctx, env(), it, geom::Affine::identity(), std::nullopt);
        if (pushes) *pushes = ctx.pushes();
        return pixels(ctx);
    }
};

inline bool blank(const render::Rendered& img) {
    // Alpha is every fourth byte, starting at index 3.
    for (std::size_t i = 3; i < img.pixels.size(); i += 4)
        if (img.pixels[i]) return false;
    return true;
}

}  // namespace text_fixtures
