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

}  // namespace brivane::images
