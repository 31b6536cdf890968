/*
 * Bends composed lines onto a path by building one affine transform per glyph and appending the
 * transformed outline to the shape of its run style. The line's alignment picks the height that
 * lies on the path, and the glyph's distance from that height is kept at right angles to the path.
 * Glyphs turn as rigid shapes and are not bent themselves.
 */
#include "compose/path_text.h"

#include <cmath>
#include <numbers>

#include "fonts/fontdb.h"
#include "geom/warp.h"

namespace brivane::compose {

namespace {

// Appends `outline` (font units, y down) to `out` through `a`, element by element.
void append_outline(const fonts::Outline& outline, const geom::Affine& a, geom::BezPath& out) {
    auto p = [&](const fonts::Point& q) { return a.apply(geom::Point{q.x, q.y}); };
    for (const fonts::PathEl& el : outline.elements) {
        switch (el.kind) {
        case fonts::PathEl::Kind::MoveTo: out.move_to(p(el.pts[0])); break;
        case fonts::PathEl::Kind::LineTo: out.line_to(p(el.pts[0])); break;
        case fonts::PathEl::Kind::QuadTo: out.quad_to(p(el.pts[0]), p(el.pts[1])); break;
        case fonts::PathEl::Kind::CurveTo: out.curve_to(p(el.pts[0]), p(el.pts[1]), p(el.pts[2])); break;
        case fonts::PathEl::Kind::ClosePath: out.close_path(); break;
        }
    }
}

}  // namespace

// Heights grow downwards, so the ascent is subtracted. With baseline 100, ascent 8 and descent 2,
// the centre is 100 - 3 = 97, midway between 92 and 102.
double path_reference_height(const Line& line, doc::PathAlign align) {
    switch (align) {
    case doc::PathAlign::Baseline: return line.baseline;
    case doc::PathAlign::Ascender: return line.baseline - line.ascent;
    case doc::PathAlign::Descender: return line.baseline + line.descent;
    case doc::PathAlign::Center: return line.baseline - (line.ascent - line.descent) / 2;
    }
    return line.baseline;
}

std::vector<std::pair<std::uint32_t, geom::BezPath>> path_glyphs(const ComposedStory& composed,
                                                                   const FrameText& frame, const geom::BezPath& path,
                                                                   const doc::PathType& type,
                                                                   const fonts::FontDb* fonts) {
    const fonts::FontDb& db = fonts ? *fonts : fonts::FontDb::global();
    const geom::PathWarp warp(path, type.flip);
    std::vector<std::pair<std::uint32_t, geom::BezPath>> out;
    // The reference holds only until another group is added, as the vector may then move its
    // elements; it is used at once below.
    auto group = [&](std::uint32_t style) -> geom::BezPath& {
        for (auto& [s, p] : out)
            if (s == style) return p;
        return out.emplace_back(style, geom::BezPath{}).second;
    };
    for (const Line& line : frame.lines) {
        const double r = path_reference_height(line, type.align);
        for (const PlacedGlyph& g : line.glyphs) {
            if (!g.drawn || !g.face.get()) continue;
            const auto outline = db.outline(*g.face, g.glyph_id);
            if (!outline || outline->empty()) continue;
            // Placement goes by the middle of the advance, so the glyph's direction is the path's
            // there and not at its left edge.
            const double h = g.x + g.advance * 0.5;
            const auto at = warp.at(type.start + h);
            if (!at) continue;
            // A style index outside the table counts as upright.
            const double skew = g.style < composed.styles.size() ? composed.styles[g.style].skew : 0.0;
            // Outline tops have negative y, so the minus sign makes a positive skew lean them to
            // the right.
            const double k = skew == 0.0 ? 0.0 : -std::tan(skew * std::numbers::pi / 180.0);
            const double c = std::cos(at->angle), s = std::sin(at->angle);
            // The glyph origin relative to the path point, before turning: `du` is minus half the
            // advance, `dv` the drop below the reference height.
            const double du = g.x - h, dv = line.baseline + g.y - r;
            // Scales, slants, turns and moves in that order. For an advance of 10 at angle 0 the
            // origin lands 5 left of the path point and `dv` below it; at 90 degrees it lands 5
            // above and `dv` to the left.
            const geom::Affine a{g.scale_x * c,
                                 g.scale_x * s,
                                 g.scale_y * (k * c - s),
                                 g.scale_y * (k * s + c),
                                 at->point.x + du * c - dv * s,
                                 at->point.y + du * s + dv * c};
            append_outline(*outline, a, group(g.style));
        }
    }
    return out;
}

}  // namespace brivane::compose
