#pragma once
// The rasteriser's image: premultiplied pixels in the rasteriser's own memory order (B, G, R, A on
// this little-endian platform: cairo's ARGB32 words), so that it paints without conversion. Read
// pixels through the r, g, b, a accessors; only a rendered page is turned into R, G, B, A bytes.
//
// A pixmap is immutable once made. Each one made gets a serial never handed out again in the
// process, which caches key on; copies keep it, as they hold the same pixels.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brivane::render::raster {

static_assert(std::endian::native == std::endian::little, "pixmaps assume cairo's little-endian byte order");

class Pixmap {
public:
    // Straight or premultiplied R, G, B, A bytes of one pixel.
    struct Rgba {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Rgba&) const = default;
    };

    // A fully transparent pixmap; sides of 0 count as 1.
    Pixmap(std::uint16_t width, std::uint16_t height);

    // From premultiplied R, G, B, A rows (4 × width bytes each, top to bottom), reordered in
    // place; none when the sides are 0 or above 65,535 or the byte count is not 4 × w × h.
    static std::optional<Pixmap> from_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);
    // From premultiplied pixels already in the rasteriser's order (cairo's ARGB32 words); same
    // refusals as from_rgba.
    static std::optional<Pixmap> from_native(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bgra);

    std::uint16_t width() const { return width_; }
    std::uint16_t height() const { return height_; }
    // Whether any pixel has an alpha below 255.
    bool has_transparency() const { return transparent_; }
    std::uint64_t serial() const { return serial_; }
    // 4 × width bytes a row, rows top to bottom, in the rasteriser's order.
    std::span<const std::uint8_t> data() const { return data_; }

    // The premultiplied pixel at (x, y), which must lie inside.
    Rgba pixel(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = &data_[(std::size_t(y) * width_ + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
    std::uint8_t r(std::uint32_t x, std::uint32_t y) const { return pixel(x, y).r; }
    std::uint8_t g(std::uint32_t x, std::uint32_t y) const { return pixel(x, y).g; }
    std::uint8_t b(std::uint32_t x, std::uint32_t y) const { return pixel(x, y).b; }
    std::uint8_t a(std::uint32_t x, std::uint32_t y) const { return pixel(x, y).a; }

    // The pixels as premultiplied R, G, B, A bytes.
    std::vector<std::uint8_t> to_rgba() const;

private:
    Pixmap() = default;
    void seal();  // takes a serial and works out the transparency flag

    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    bool transparent_ = true;
    std::uint64_t serial_ = 0;
    std::vector<std::uint8_t> data_;
};

// Swaps the first and third byte of every 4-byte pixel: R, G, B, A to and from B, G, R, A.
void swap_red_blue(std::span<std::uint8_t> pixels);

}  // namespace brivane::render::raster

namespace brivane::render {
using raster::Pixmap;
}
