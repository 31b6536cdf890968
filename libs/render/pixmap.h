#pragma once
// The rasteriser's pixmap as decoders hand it over: premultiplied RGBA.

#include <cstdint>
#include <vector>

namespace brivane::render {

// Width and height up to 65,535; 4 bytes a pixel R, G, B, A with colour premultiplied by alpha,
// rows top to bottom; pixels may be transparent.
struct Pixmap {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> data;
};

}  // namespace brivane::render
