#pragma once
// Glyph previews for the font views of the interface: a grid of one face's characters (the
// glyphs panel) and one line of text in a face (the font-family picker). Each call rasterises
// once on a fresh context with a transparent background; sizes are bounded whatever the caller
// passes, and every call returns an image of at least 1 × 1 pixels.

#include <cstdint>
#include <span>
#include <string_view>

#include "render/renderer.h"

namespace brivane::fonts {
struct ScopedFonts;
}

namespace brivane::render::glyphs {

// The largest grid side, and the largest text line.
inline constexpr std::uint32_t MAX_GRID_SIDE = 65535;
inline constexpr std::uint32_t MAX_LINE_WIDTH = 2048;
inline constexpr std::uint32_t MAX_LINE_HEIGHT = 512;

// `chars` of the face (`family`, `style`) in rows of `columns` square cells of `cell` pixels,
// each glyph at 62 % of the cell, centred; a character the face lacks leaves its cell empty.
// `colour` is R in the lowest byte, then G, B, and A in the highest.
Rendered glyph_grid(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                    std::span<const std::uint32_t> chars, std::uint32_t columns, std::uint32_t cell,
                    std::uint32_t colour);

// `text` shaped in the face, `size` pixels high (at most 512) with glyphs at 72 % of `size`, one
// pixel of margin each side, at most 2,048 pixels wide.
Rendered text_line(const fonts::ScopedFonts& fonts, std::string_view family, std::string_view style,
                   std::string_view text, std::uint32_t size, std::uint32_t colour);

}  // namespace brivane::render::glyphs
