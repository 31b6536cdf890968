/*
 * Draws glyph outlines of one font face into a small image in a single colour. Both entry points
 * look up the face, size a fresh raster context within bounds, set the paint once, then scale each
 * outline from font units to pixels and fill it. The grid takes positions from a character's
 * index, the line from the shaper's advances and offsets. Reading the context back comes last,
 * after every fill.
 */
#include "render/glyphs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "fonts/fontdb.h"
#include "fonts/shape.h"
#include "render/pixmap.h"
#include "render/raster.h"

namespace brivane::render::glyphs {

using geom::Affine;
using geom::BezPath;
using geom::Point;

namespace {

// Unpacks from the lowest byte up: 0x80FF0000 gives red 0, green 0, blue 1 and alpha 128/255,
// about 0.5.
raster::Rgba rgba(std::uint32_t c) {
    auto channel = [&](int shift) { return float((c >> shift) & 0xff) / 255.0f; };
    return {channel(0), channel(8), channel(16), channel(24)};
}

// `outline` (font units, y down) through `a`.
BezPath placed(const fonts::Outline& outline, const Affine& a) {
    BezPath out;
    auto p = [&](const fonts::Point& q) { return a.apply(Point{q.x, q.y}); };
    for (const fonts::PathEl& el : outline.elements) {
        switch (el.kind) {
            case fonts::PathEl::Kind::MoveTo: out.move_to(p(el.pts[0])); break;
            case fonts::PathEl::Kind::LineTo: out.line_to(p(el.pts[0])); break;
            case fonts::PathEl::Kind::QuadTo: out.quad_to(p(el.pts[0]), p(el.pts[1])); break;
            case fonts::PathEl::Kind::CurveTo: out.curve_to(p(el.pts[0]), p(el.pts[1]), p(el.pts[2])); break;
            case fonts::PathEl::Kind::ClosePath: out.close_path(); break;
        }
    }
    return out;
}

// A side computed in 64 bits, limited to 1..`most`.
std::uint32_t side(std::uint64_t length, std::uint32_t most) {
    return std::uint32_t(std::clamp<std::uint64_t>(length, 1, most));
}

// The flush completes pending drawing before the pixels are read back; the swap then exchanges the
// red and blue bytes in place.
Rendered rasterise(raster::Context& ctx) {
    Rendered out;
    out.width = ctx.width();
    out.height = ctx.height();
    out.pixels.assign(std::size_t(out.width) * out.height * 4, 0);
    raster::Resources resources;
    ctx.flush();
    ctx.read_back(resources, out.pixels);
    raster::swap_red_blue(out.pixels);
    return out;
}

}  // namespace

Rendered glyph_grid(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                    std::span<const std::uint32_t> chars, std::uint32_t columns, std::uint32_t cell,
                    std::uint32_t colour) {
    const std::shared_ptr<fonts::FontFace> face = fonts.face(family, style);
    const std::uint64_t cols = std::max<std::uint32_t>(columns, 1);
    // Rounds up, so 10 characters in 4 columns take (10 + 3) / 4 = 3 rows; no characters still
    // give one row.
    const std::uint64_t rows = std::max<std::uint64_t>((chars.size() + cols - 1) / cols, 1);
    // The products are taken in 64 bits so that they cannot wrap before the clamp, which keeps
    // both sides within the 16 bits the context takes.
    const std::uint32_t width = side(cols * cell, MAX_GRID_SIDE), height = side(rows * cell, MAX_GRID_SIDE);
    raster::Context ctx(std::uint16_t(width), std::uint16_t(height), 0);
    ctx.set_paint(rgba(colour));

    const double t = 0.62 * cell / std::max(face->units_per_em, 1.0);
    // Distance from the cell's centre down to the baseline, which puts the middle between ascent
    // and descent at the centre. Ascent 800, descent -200 and t 0.062 give 300 × 0.062 = 18.6
    // pixels; `abs` accepts a descent of either sign.
    const double dy = (face->ascent - std::abs(face->descent)) * 0.5 * t;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::uint64_t col = i % cols, row = i / cols;
        // Cells wholly beyond the image draw nothing.
        if (col * cell >= width || row * cell >= height) continue;
        const fonts::GlyphId gid = face->glyph_for(char32_t(chars[i]));
        if (gid == 0) continue;
        const auto outline = fonts.db.outline(*face, gid);
        if (!outline || outline->empty()) continue;
        const double adv = face->advance(gid);
        // Centred by advance width, not by the ink: 600 units at t 0.062 in a cell of 100 start
        // (100 - 37.2) / 2 = 31.4 pixels in.
        const Affine a{t, 0, 0, t, double(col * cell) + (cell - adv * t) / 2, double(row * cell) + cell / 2.0 + dy};
        ctx.fill_path(placed(*outline, a));
    }
    return rasterise(ctx);
}

Rendered text_line(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                   std::string_view text, std::uint32_t size, std::uint32_t colour) {
    const std::shared_ptr<fonts::FontFace> face = fonts.face(family, style);
    const std::vector<fonts::ShapedGlyph> shaped = fonts::shape_with_context(*face, text);
    const double t = 0.72 * size / std::max(face->units_per_em, 1.0);
    double advance = 0;
    for (const fonts::ShapedGlyph& g : shaped) advance += g.x_advance;
    const double wide = std::ceil(advance * t) + 2;
    // The width is tested and capped before the cast, because converting a NaN or an out-of-range
    // double to an integer is undefined. Empty text keeps just the two margin pixels.
    const std::uint32_t width =
        shaped.empty() ? 2
                       : side(std::isfinite(wide) && wide > 0 ? std::uint64_t(std::min(wide, 1e9)) : 1, MAX_LINE_WIDTH);
    const std::uint32_t height = side(size, MAX_LINE_HEIGHT);
    raster::Context ctx(std::uint16_t(width), std::uint16_t(height), 0);
    ctx.set_paint(rgba(colour));

    const double y0 = height / 2.0 + (face->ascent - std::abs(face->descent)) * 0.5 * t;
    // A face without a .notdef of its own leaves gaps for missing characters, not boxes.
    const bool skip_missing =
        std::any_of(shaped.begin(), shaped.end(), [](const auto& g) { return g.glyph_id == 0; }) &&
        fonts.db.missing_box(*face).has_value();
    double pen = 1;
    for (const fonts::ShapedGlyph& g : shaped) {
        if (!(g.glyph_id == 0 && skip_missing)) {
            const auto outline = fonts.db.outline(*face, g.glyph_id);
            if (outline && !outline->empty()) {
                ctx.fill_path(placed(*outline, Affine{t, 0, 0, t, pen + g.x_offset * t, y0 - g.y_offset * t}));
            }
        }
        // Runs for skipped and empty glyphs too, so spaces and missing characters keep their
        // width.
        pen += g.x_advance * t;
    }
    return rasterise(ctx);
}

}  // namespace brivane::render::glyphs
