#pragma once
// Pixels out of a cairo image surface.

#include <cstdint>

namespace brivane::images {

// Copies premultiplied ARGB32 pixels (cairo's native 32-bit words, `stride` bytes a row) into
// premultiplied R, G, B, A bytes, width × 4 bytes a row.
void copy_argb32(const std::uint8_t* data, int stride, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* rgba);

}  // namespace brivane::images
