#pragma once
// Helpers shared by the image readers: bounds-checked integer reads, the output bound, the
// conversions of inverted CMYK and of alpha.

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <span>
#include <string_view>
#include <vector>

#include "images/images.h"

namespace brivane::images::detail {

inline std::optional<std::uint16_t> be16(Bytes b, std::uint64_t off) {
    if (off > b.size() || b.size() - off < 2) return std::nullopt;
    return std::uint16_t(b[off] << 8 | b[off + 1]);
}
inline std::optional<std::uint32_t> be32(Bytes b, std::uint64_t off) {
    if (off > b.size() || b.size() - off < 4) return std::nullopt;
    return std::uint32_t(b[off]) << 24 | std::uint32_t(b[off + 1]) << 16 | std::uint32_t(b[off + 2]) << 8 |
           std::uint32_t(b[off + 3]);
}
inline std::optional<std::uint64_t> be64(Bytes b, std::uint64_t off) {
    auto hi = be32(b, off), lo = be32(b, off + 4);
    if (!hi || !lo) return std::nullopt;
    return std::uint64_t(*hi) << 32 | *lo;
}
inline std::optional<std::uint16_t> le16(Bytes b, std::uint64_t off) {
    if (off > b.size() || b.size() - off < 2) return std::nullopt;
    return std::uint16_t(b[off] | b[off + 1] << 8);
}
inline std::optional<std::uint32_t> le32(Bytes b, std::uint64_t off) {
    if (off > b.size() || b.size() - off < 4) return std::nullopt;
    return std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 | std::uint32_t(b[off + 2]) << 16 |
           std::uint32_t(b[off + 3]) << 24;
}

inline bool starts_with(Bytes b, std::string_view prefix) {
    if (b.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (b[i] != static_cast<std::uint8_t>(prefix[i])) return false;
    }
    return true;
}

// Whether a raster of width × height pixels of `bytes_per_pixel` stays within the output bound;
// zero sides are refused too.
inline bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel = 4) {
    if (width == 0 || height == 0) return false;
    if (width > MAX_DECODED_BYTES || height > MAX_DECODED_BYTES) return false;
    return width * height <= MAX_DECODED_BYTES / bytes_per_pixel;
}

// Runs one decoder at the edge of the library: an allocation that fails (std::bad_alloc, or a
// size a vector cannot hold) gives the empty result, as every other failure does.
template <class F>
auto guarded(F&& decode) noexcept -> decltype(decode()) {
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
}

// A zero-filled RGBA image of the given size; the caller has checked `fits`.
inline RgbaImage blank(std::uint32_t width, std::uint32_t height) {
    RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.assign(std::size_t(width) * height * 4, 0);
    return img;
}

// A 16-bit sample narrowed to the nearest byte.
constexpr std::uint8_t narrow16(std::uint32_t v) { return std::uint8_t((v * 255 + 32767) / 65535); }

// Converts pixels of four CMYK bytes in place to opaque RGBA through the active colour engine's
// working CMYK profile, as the document's CMYK colours are shown; `inverted`: stored with 255 as
// no ink, as Photoshop and Adobe JPEGs keep it.
void managed_cmyk_to_rgba(std::span<std::uint8_t> px, bool inverted);

// Premultiplied colour back to straight colour (used for readers that hand out premultiplied
// pixels); a zero alpha leaves zeros.
inline void unpremultiply(std::span<std::uint8_t> px) {
    for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
        const std::uint32_t a = px[i + 3];
        if (a == 255 || a == 0) continue;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = (px[i + c] * 255u + a / 2) / a;
            px[i + c] = std::uint8_t(v > 255 ? 255 : v);
        }
    }
}

// Decoders of one format each; `premultiplied` asks for premultiplied output.
std::optional<RgbaImage> decode_png(Bytes bytes, bool premultiplied);
std::optional<RgbaImage> decode_jpeg(Bytes bytes);
std::optional<RgbaImage> decode_gif(Bytes bytes);
std::optional<RgbaImage> decode_webp(Bytes bytes, bool premultiplied);
std::optional<RgbaImage> decode_tiff(Bytes bytes, bool premultiplied);
// A TIFF's X and Y resolution in pixels per inch; none without them.
std::optional<Resolution> tiff_resolution(Bytes bytes);
std::optional<RgbaImage> decode_bmp(Bytes bytes, bool premultiplied);

std::optional<PixelSize> bmp_size(Bytes bytes);

}  // namespace brivane::images::detail
