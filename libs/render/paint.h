#pragma once
// Display colours and fill paints: the one conversion from a document colour to what the
// renderer paints, an item's fill as the rasteriser's paint, and the document's blend modes as
// the rasteriser's.
//
// Colours follow the calling thread's render settings (`PLATE`, `RICH_BLACK`, see renderer.h):
// call these on the thread that renders.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "color/blend.h"
#include "color/color.h"
#include "color/gradient.h"
#include "geom/primitives.h"
#include "render/raster.h"

namespace brivane::doc {
struct Fill;
}
namespace brivane::color {
struct Swatch;
}

namespace brivane::render {

// A colour as painted: 8 bits a channel, sRGB, straight alpha. Made only by `color_of`, so that
// nothing finer than 8 bits reaches the rasteriser.
class DisplayColor {
public:
    std::uint8_t r() const { return r_; }
    std::uint8_t g() const { return g_; }
    std::uint8_t b() const { return b_; }
    std::uint8_t a() const { return a_; }
    // The rasteriser's solid paint: each channel over 255.
    raster::Rgba paint() const { return {r_ / 255.0f, g_ / 255.0f, b_ / 255.0f, a_ / 255.0f}; }
    bool operator==(const DisplayColor&) const = default;

    // One of the renderer's own fixed colours (shadows, highlights, backgrounds), never a
    // document colour: those go through `color_of`.
    static DisplayColor fixed(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

private:
    friend DisplayColor color_of(const color::Color& color, float alpha);
    DisplayColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) : r_(r), g_(g), b_(b), a_(a) {}
    std::uint8_t r_, g_, b_, a_;
};

// A value 0 to 1 as 0 to 255: rounded half away from zero, clamped; NaN gives 0.
std::uint8_t quantize(float v);

// The colour painted for `color` at opacity `alpha` on this thread: as its ink's grey on the
// plate being rendered, black for a pure 100 % black under rich black, else its managed display
// sRGB. Never fails.
DisplayColor color_of(const color::Color& color, float alpha);

// The colour as the context's paint.
void set_paint(raster::Context& ctx, DisplayColor color);

// Makes the fill the context's paint for a path whose box in item space is `box` (the caller has
// set the transform): a linear or radial gradient for a gradient swatch, else the swatch's
// colour at the fill's tint. False, paint unchanged, when there is nothing to paint (an unknown
// swatch, a gradient without stops, no colour). The caller checks "[None]" and resets the paint
// transform after filling.
bool set_fill_paint(raster::Context& ctx, const std::vector<color::Swatch>& swatches, const doc::Fill& fill,
                    const geom::Rect& box);

// Where a gradient swatch's paint runs for a fill over `box` (item space): both circles at the
// vector's start (end radius its length, at least 0.001) or at the box centre (half the longer
// side) for radial kinds; the vector, or the box's width along `gradientAngle` through its centre,
// for linear and freeform kinds. Stops are left empty.
std::variant<raster::LinearGradient, raster::RadialGradient> gradient_geometry(color::GradientKind kind,
                                                                                const doc::Fill& fill,
                                                                                const geom::Rect& box);

// The rasteriser's mode of the same name, composited source-over.
raster::BlendMode blend_mode(color::BlendMode mode);

}  // namespace brivane::render
