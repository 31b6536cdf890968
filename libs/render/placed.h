#pragma once
// Placed files as the renderer sees them: their natural size for every engine command, and the
// one decoder behind the decoded-image cache and the clipping-path tracer. Never fails loudly:
// unreadable bytes give none.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "images/images.h"
#include "render/pdf_pages.h"
#include "render/pixmap.h"

namespace brivane::render {

// PDF pages and SVG in points, raster images and Photoshop files in pixels; none when the bytes
// cannot be read.
std::optional<::brivane::images::PixelSize> image_size(std::span<const std::uint8_t> bytes);

// The bound of the longer side of PDF pages and SVG drawn for the canvas.
inline constexpr std::uint32_t VECTOR_PIXMAP_SIDE = 3000;

// A premultiplied pixmap of the file: page `page` (zero-based) of a PDF, SVG at most 3000 pixels
// on the longer side, raster images at full size (none above 65,535 pixels a side).
std::optional<Pixmap> decode_pixmap_page(std::span<const std::uint8_t> bytes, std::uint32_t page);
// The same, saying why there is none; PDF pages are given `pdf_page_deadline()` to draw.
std::expected<Pixmap, DecodeFailure> decode_placed_page(std::span<const std::uint8_t> bytes, std::uint32_t page);

}  // namespace brivane::render
