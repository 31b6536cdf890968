#pragma once
// Transparency effects: the quantities every effect shares (the effect bounds, the light's
// displacement, effect colours, the offscreen area of a filtered pass) and the feathered body
// and inner effects that `Renderer::draw_item_fx` draws around an item's body.

#include <cstdint>
#include <optional>
#include <string>

#include "geom/bezier.h"
#include "geom/path.h"
#include "geom/primitives.h"
#include "render/paint.h"
#include "render/raster.h"
#include "render/renderer.h"

namespace brivane::doc {
struct Stroke;
}

namespace brivane::render::fx {

// How far the stroke reaches past the path, in points: 0 without a stroke, the weight, or
// max(weight, 0.5) × 5.5 with an arrowhead at either end.
double stroke_outset(const doc::Stroke& stroke);

// The effects' bounds in spread coordinates: the drawn path's box mapped through `m`, grown by
// the stroke's outset and 1.
geom::Rect fx_bounds(const geom::BezPath& path, const geom::Affine& m, double outset);

// The effect colour of swatch `name` at `opacity` (held to 0..1); none when the swatch yields no
// colour, which skips that effect.
std::optional<DisplayColor> effect_color(const doc::Document& doc, const std::string& name, float opacity);

// Where an offscreen pass lies in the main raster: its origin in device pixels and its size.
struct OffscreenBox {
    double x0 = 0, y0 = 0;
    std::uint16_t width = 0, height = 0;
};
// The box of a pass over `area` (spread coordinates) blurred by `sigma` points: the area's device
// box grown by the blur reach and 2 pixels, cut to the raster (width × height) plus that margin,
// whole pixels, at most 65,024 a side; none under 1 pixel on either side. The margin is at most
// the raster's longer side plus 2 pixels.
std::optional<OffscreenBox> offscreen_box(const geom::Rect& area, const geom::Affine& view, double sigma,
                                          double pt_per_px, std::uint32_t width, std::uint32_t height);

// Whether the path has a subpath and every subpath is closed.
bool closed(const geom::PathData& path);

// The body with its feathers: basic, then directional, then gradient.
void feathered_body(Renderer& r, raster::Context& ctx, const DrawEnv& env, const doc::Item& item,
                    const geom::BezPath& path, const geom::Affine& m, const std::optional<std::string>& page_name,
                    const geom::Rect& bounds);

// Inner shadow, inner glow, satin, bevel and emboss, in that order, over the finished body of an
// item with a closed path.
void inner_effects(Renderer& r, raster::Context& ctx, const DrawEnv& env, const doc::Item& item,
                   const geom::BezPath& path, const geom::Affine& m, const geom::Rect& bounds);

}  // namespace brivane::render::fx
