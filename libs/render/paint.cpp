/*
 * Turns document colours, fills and blend modes into what the rasteriser paints with. Solid fills
 * and gradient stops both pass through color_of, which reads the thread's PLATE and RICH_BLACK
 * settings and rounds through quantize, so the two follow the same rules. set_fill_paint looks the
 * swatch up by name, then either resolves a plain colour or joins the converted stops to the line
 * or circles that gradient_geometry works out.
 */
#include "render/paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "color/swatch.h"
#include "doc/appearance.h"
#include "render/renderer.h"

namespace brivane::render {

std::uint8_t quantize(float v) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(v > 0)) return 0;
    const float r = std::round(v * 255.0f);
    // The limit is tested before the cast because converting an out-of-range float to an integer
    // is undefined; infinity ends here as 255.
    return r >= 255.0f ? 255 : std::uint8_t(r);
}

DisplayColor color_of(const color::Color& c, float alpha) {
    const std::uint8_t a = quantize(alpha);
    // The plate test comes first, so rich black has no effect while a single plate is rendered.
    if (const std::optional<std::uint8_t> plate = PLATE) {
        color::Cmyk4 cmyk;
        // Stored CMYK is used as it stands, so its ink values reach the plate without a colour
        // conversion.
        if (const auto* stored = c.as_cmyk()) cmyk = {stored->c, stored->m, stored->y, stored->k};
        else cmyk = c.to_cmyk_managed(color::Intent::RelativeColorimetric);
        const float ink = cmyk[std::min<std::uint8_t>(*plate, 3)];
        // std::clamp would let NaN through and quantize would then give 0, which is full ink;
        // taking NaN as no ink gives 255. An ink of 0.25 gives 0.75 × 255 = 191.25, so grey 191.
        const float clamped = std::isnan(ink) ? 0.0f : std::clamp(ink, 0.0f, 1.0f);
        const std::uint8_t grey = quantize(1.0f - clamped);
        return {grey, grey, grey, a};
    }
    if (RICH_BLACK) {
        if (const auto* k = c.as_cmyk(); k && k->c <= 0.001f && k->m <= 0.001f && k->y <= 0.001f && k->k >= 0.999f) {
            return {0, 0, 0, a};
        }
    }
    const color::Vec3 rgb = c.to_rgb();
    return {quantize(rgb[0]), quantize(rgb[1]), quantize(rgb[2]), a};
}

void set_paint(raster::Context& ctx, DisplayColor color) { ctx.set_paint(color.paint()); }

bool set_fill_paint(raster::Context& ctx, const std::vector<color::Swatch>& swatches, const doc::Fill& fill,
                    const geom::Rect& box) {
    const auto named = std::find_if(swatches.begin(), swatches.end(),
                                    [&](const color::Swatch& s) { return s.name == fill.swatch; });
    const auto* gradient =
        named == swatches.end() ? nullptr : std::get_if<color::SwatchValue::Gradient>(&named->value.value);
    if (!gradient) {
        const auto colour = color::swatch::resolve(swatches, fill.swatch, fill.tint);
        if (!colour) return false;
        set_paint(ctx, color_of(*colour, 1.0f));
        return true;
    }
    const auto expanded = gradient->gradient.expanded_stops();
    // Both failing exits come before the context is touched, which is what keeps its paint
    // unchanged on false.
    if (expanded.empty()) return false;
    std::vector<raster::ColorStop> stops;
    stops.reserve(expanded.size());
    for (const color::ExpandedStop& s : expanded) stops.push_back({s.offset, color_of(s.color, s.opacity).paint()});

    auto geometry = gradient_geometry(gradient->gradient.kind, fill, box);
    // The visitor runs for the one alternative held, so the stops are moved once.
    std::visit(
        [&](auto& g) {
            g.stops = std::move(stops);
            ctx.set_paint(std::move(g));
        },
        geometry);
    return true;
}

std::variant<raster::LinearGradient, raster::RadialGradient> gradient_geometry(color::GradientKind kind,
                                                                                const doc::Fill& fill,
                                                                                const geom::Rect& box) {
    const double w = box.width(), h = box.height();
    const geom::Point c = box.center();
    if (kind == color::GradientKind::Radial) {
        raster::RadialGradient g;
        if (const auto& v = fill.gradientVector) {
            g.start_center = g.end_center = {(*v)[0], (*v)[1]};
            // The floor keeps the radius above zero when both ends of the vector coincide.
            g.end_radius = std::max(std::hypot((*v)[2] - (*v)[0], (*v)[3] - (*v)[1]), 0.001);
        } else {
            g.start_center = g.end_center = c;
            g.end_radius = std::max(w, h) / 2;
        }
        return g;
    }
    raster::LinearGradient g;
    if (const auto& v = fill.gradientVector) {
        g.start = {(*v)[0], (*v)[1]};
        g.end = {(*v)[2], (*v)[3]};
    } else {
        const double a = fill.gradientAngle.value_or(0.0) * std::numbers::pi / 180.0;
        // Half the box's extent along the direction, so the line just spans the box: 100 × 50
        // gives 50 at 0° and 25 at 90°.
        const double half = (std::abs(std::cos(a)) * w + std::abs(std::sin(a)) * h) / 2;
        // The negative sine turns positive angles towards smaller y.
        const geom::Vec2 d{std::cos(a), -std::sin(a)};
        g.start = c - d * half;
        g.end = c + d * half;
    }
    return g;
}

raster::BlendMode blend_mode(color::BlendMode mode) {
    using B = color::BlendMode;
    using M = raster::Mix;
    // A value matching no case below stays Normal.
    M mix = M::Normal;
    switch (mode) {
        case B::Normal: mix = M::Normal; break;
        case B::Darken: mix = M::Darken; break;
        case B::Multiply: mix = M::Multiply; break;
        case B::ColorBurn: mix = M::ColorBurn; break;
        case B::Lighten: mix = M::Lighten; break;
        case B::Screen: mix = M::Screen; break;
        case B::ColorDodge: mix = M::ColorDodge; break;
        case B::Overlay: mix = M::Overlay; break;
        case B::SoftLight: mix = M::SoftLight; break;
        case B::HardLight: mix = M::HardLight; break;
        case B::Difference: mix = M::Difference; break;
        case B::Exclusion: mix = M::Exclusion; break;
        case B::Hue: mix = M::Hue; break;
        case B::Saturation: mix = M::Saturation; break;
        case B::Color: mix = M::Color; break;
        case B::Luminosity: mix = M::Luminosity; break;
    }
    return {mix, raster::Compose::SourceOver};
}

}  // namespace brivane::render
