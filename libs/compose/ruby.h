#pragma once
// Ruby (small annotation text above a group of base characters) and emphasis marks (one small mark
// above each marked character) of one placed line. Both become extra placed glyphs appended to the
// line, positioned from its baseline (y grows downwards). Missing glyphs fall back to another face
// or to "•"; nothing fails.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/shape.h"

namespace brivane::compose::ruby {

// `text` shaped left to right in the face of `templ` at `size`, set above a base of `base_size`:
// the placed glyphs from x 0 and their total advance. The texts of clusters of several characters
// go to `texts`, the line's table.
std::pair<std::vector<shape::PlacedGlyph>, double> set(const shape::PlacedGlyph& templ, std::string_view text,
                                                       double size, double base_size, std::vector<std::string>& texts);

// The emphasis marks of one base glyph: `mark` ("﹅" when empty) at half the base size, centred on
// the base. With `fallback`, a face lacking the mark takes a fallback face's, or "•".
std::vector<shape::PlacedGlyph> kenten(const fonts::ScopedFonts& fonts, const shape::PlacedGlyph& base,
                                       std::string_view mark, bool fallback, double base_size,
                                       std::vector<std::string>& texts);

// Appends the ruby and emphasis marks of the line `glyphs`, whose styles index `styles`.
// `fallback` is the paragraph's glyph-fallback setting; `texts` is the line's table of cluster texts.
void annotate(const fonts::ScopedFonts& fonts, std::span<const shape::RunStyle> styles,
              std::vector<shape::PlacedGlyph>& glyphs, bool fallback, std::vector<std::string>& texts);

}  // namespace brivane::compose::ruby
