/*
 * Makes pixmaps in one pattern: check the sides and byte count, take over the buffer, then seal
 * it. R, G, B, A input is swapped in place and handed to the native path, so both share the same
 * refusals.
 */
#include "render/pixmap.h"

#include <algorithm>
#include <atomic>

namespace brivane::render::raster {

namespace {

// Starts at 1, so the 0 of an unsealed pixmap never matches a real serial.
std::atomic<std::uint64_t> next_serial{1};

// The side limit also makes the later narrowing to 16 bits lossless; 2 × 3 pixels need exactly 24
// bytes.
bool fits(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
    return width >= 1 && height >= 1 && width <= 65535 && height <= 65535 &&
           bytes == std::size_t(width) * height * 4;
}

}  // namespace

void swap_red_blue(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

Pixmap::Pixmap(std::uint16_t width, std::uint16_t height)
    : width_(std::max<std::uint16_t>(width, 1)), height_(std::max<std::uint16_t>(height, 1)) {
    data_.assign(std::size_t(width_) * height_ * 4, 0);
    seal();
}

std::optional<Pixmap> Pixmap::from_native(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bgra) {
    if (!fits(width, height, bgra.size())) return std::nullopt;
    Pixmap p;
    p.width_ = std::uint16_t(width);
    p.height_ = std::uint16_t(height);
    p.data_ = std::move(bgra);
    p.seal();
    return p;
}

std::optional<Pixmap> Pixmap::from_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
    if (!fits(width, height, rgba.size())) return std::nullopt;
    swap_red_blue(rgba);
    return from_native(width, height, std::move(rgba));
}

// Must run after data_ is filled, since the flag is read from its alpha bytes.
void Pixmap::seal() {
    // Relaxed order is enough: only uniqueness matters.
    serial_ = next_serial.fetch_add(1, std::memory_order_relaxed);
    transparent_ = false;
    for (std::size_t i = 3; i < data_.size(); i += 4) {
        if (data_[i] != 255) {
            transparent_ = true;
            break;
        }
    }
}

std::vector<std::uint8_t> Pixmap::to_rgba() const {
    std::vector<std::uint8_t> out = data_;
    swap_red_blue(out);
    return out;
}

}  // namespace brivane::render::raster
