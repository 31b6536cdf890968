#pragma once
// Image files for the tests, encoded by the codec libraries themselves.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Buffer = std::vector<std::uint8_t>;

struct Pixel {
    std::uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// A PNG with the given colour type and depth from raw rows (already packed as PNG wants them).
struct PngSpec {
    std::uint32_t width = 1, height = 1;
    int color_type = 2;  // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<Buffer> rows;
    std::vector<std::uint8_t> palette;  // RGB triples
    std::vector<std::uint8_t> trns;     // alpha per palette entry
};
Buffer png(const PngSpec& spec);

// JPEG from pixels of `channels` bytes (1 grey, 3 RGB, 4 CMYK as stored), quality 95.
Buffer jpeg(std::uint32_t width, std::uint32_t height, int channels, const Buffer& pixels);

// GIF of indexed frames with a shared palette; `transparent` < 0 means none.
struct GifFrame {
    std::uint16_t left = 0, top = 0, width = 1, height = 1;
    Buffer indexes;
    int transparent = -1;
    bool interlaced = false;
};
Buffer gif(std::uint16_t width, std::uint16_t height, const std::vector<Pixel>& palette,
           const std::vector<GifFrame>& frames);

// WebP from RGBA pixels: lossy (alpha dropped) or lossless; animated with one RGBA buffer a frame.
Buffer webp(std::uint32_t width, std::uint32_t height, const Buffer& rgba, bool lossless);
Buffer webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<Buffer>& frames);

// A TIFF written by libtiff: samples as stored, interleaved unless `planar`.
struct TiffSpec {
    std::uint32_t width = 1, height = 1;
    std::uint16_t photometric = 2, spp = 3, bps = 8;
    std::vector<std::uint16_t> extra;  // ExtraSamples values
    int inkset = 0;                    // written when non-zero
    bool planar = false;
    bool tiled = false;
    bool lzw = false;
    Buffer samples;  // bytes in host order
    float resolution = 0;      // X and Y resolution, written when non-zero
    std::uint16_t unit = 2;    // ResolutionUnit written with it: 1 none, 2 inch, 3 centimetre
};
Buffer tiff(const TiffSpec& spec);

Pixel at(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y);

// The opaque colour the working CMYK profile in force shows for inks c, m, y, k (255 is full ink).
Pixel inked(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);

Buffer bytes_of(std::string_view s);

}  // namespace fixtures
