#pragma once
// Turning a placed image into a clipping outline: the image sampled into a small mask of inside
// and outside cells (its alpha, or its dark pixels over white), which the geometry kernel then
// traces. Shared by `object.clippingPath`, its tests and its fuzz target.

#include <cstdint>
#include <vector>

namespace brivane::render::raster {
class Pixmap;
}

namespace brivane::engine::cmd::object {

// Which pixels count as inside: those more opaque than the threshold ("alpha"), or those darker
// than 255 − threshold once laid over white ("edges").
enum class ClipType : std::uint8_t { alpha, edges };

// The most cells the mask has along the image's longer side.
inline constexpr std::uint32_t CLIP_MASK_SIDE = 400;
// Images of more pixels than this are not decoded for tracing, whatever their file size.
inline constexpr std::uint64_t CLIP_MAX_PIXELS = 100'000'000;

// columns × rows bytes, row by row from the top, 1 inside and 0 outside; `factor` is the image
// pixels one cell stands for along each side (1 for images of at most 400 pixels a side).
struct ClipMask {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    double factor = 1.0;
    std::vector<std::uint8_t> cells;
};

// Cell (column, row) samples the pixel (⌊column · factor⌋, ⌊row · factor⌋), each clamped to the
// last pixel. `threshold` is taken as given (the command clamps it to 0..255).
ClipMask clip_mask(const render::raster::Pixmap& pixmap, ClipType type, double threshold);

}  // namespace brivane::engine::cmd::object
