#pragma once
// The font subsetter itself, without the process around it: what the subsetter program runs on
// the font it is handed, and what the writer runs in its own process when that program cannot be
// started. Depends on HarfBuzz alone, so that the small program needs nothing else.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace brivane::pdf::writer {

// The subset of the face at `index` of `bytes` keeping the numbers of `glyphs` (glyph 0 always
// kept), every variation axis pinned (the given (tag, value) pairs, the others at their defaults),
// hinting and `dropped_tables` left out; or why it could not be made.
std::expected<std::string, std::string> subset_font(std::span<const std::uint8_t> bytes, std::uint32_t index,
                                                    std::span<const std::pair<std::uint32_t, float>> variations,
                                                    std::span<const std::uint32_t> glyphs);

// The tables a subset leaves out: layout (PDF positions every glyph itself), colour and bitmap
// glyphs, vertical metrics.
std::span<const std::uint32_t> dropped_tables();

// The request the subsetter program reads on its standard input: "BSUB1", then little-endian
// u32 index, u32 count and (u32 tag, f32 value) pairs, u32 count and glyph numbers, u64 length
// and the font's bytes. Its answer on standard output: "y" and the subset, or "n" and the reason.
std::string subset_request(std::span<const std::uint8_t> bytes, std::uint32_t index,
                           std::span<const std::pair<std::uint32_t, float>> variations,
                           std::span<const std::uint32_t> glyphs);

}  // namespace brivane::pdf::writer
