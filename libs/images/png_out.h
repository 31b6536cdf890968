#pragma once
// PNG encoding of 8-bit RGBA rasters with the encoder's default settings.

#include <cstdint>
#include <optional>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace brivane::images {

// The PNG of a width × height raster of straight-alpha RGBA bytes (rows top to bottom); none
// when the sizes do not match the pixels or the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                    std::uint32_t height);

// The same, with libpng's own text when it refuses (a 0 × 0 image: "Invalid IHDR data").
std::expected<std::vector<std::uint8_t>, std::string> encode_png_or_error(std::span<const std::uint8_t> rgba,
                                                                          std::uint32_t width, std::uint32_t height);

// The PNG of the raster in its smallest plain form, pixel for pixel the same: an opaque raster
// of at most 256 colours (a page of text: its ink, the paper and the shades of its edges) as a
// palette image, at 1, 2, 4 or 8 bits a pixel; another opaque one as RGB; one with any alpha
// below 255 as RGBA, as `encode_png_or_error` writes it.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_compact(std::span<const std::uint8_t> rgba,
                                                                         std::uint32_t width, std::uint32_t height);

}  // namespace brivane::images
