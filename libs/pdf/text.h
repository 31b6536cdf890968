#pragma once
// Composed text in PDF: the pieces of `Exporter::frame_text` (export.h) that stand on their own.
//
// `run_text` gives a run of placed glyphs its text, glyph by glyph: a glyph's own story bytes
// when its range lies in the text on character boundaries and holds no mark character
// (U+E000–U+E1FF: anchors, notes, variables, objects), its characters backwards for a
// right-to-left glyph (the line's glyphs stand in visual order, and extraction reads such text
// backwards into logical order); for the further glyphs of a cluster the
// range of its first glyph; for a glyph of generated text (a variable, a cross-reference, a
// label) the text it was shaped from (`PlacedGlyph::source`: its character, or its cluster's text
// from the line's table, backwards for a right-to-left glyph), a further glyph of its cluster
// saying the same range; otherwise the character the face's reverse map gives the glyph,
// else U+FFFD for a run's first glyph and the previous glyph's range for a later one. Bad ranges never fail: they fall to the reverse map.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brivane::compose::shape {
struct PlacedGlyph;
}

namespace brivane::pdf {

// Glyph id to the lowest character the face maps to it.
using GlyphChars = std::unordered_map<std::uint32_t, char32_t>;

struct RunText {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // per glyph, [start, end) of `text`
};

// The text of a run of glyphs of a line that starts at story offset `line_start`, whose texts of
// generated clusters are `texts` (`LineGlyphs::texts`).
RunText run_text(std::span<const compose::shape::PlacedGlyph> glyphs, std::size_t line_start, std::string_view text,
                 const GlyphChars& reverse, std::span<const std::string> texts = {});
// The same into `out` (emptied first), keeping its buffers from one run to the next.
void run_text(RunText& out, std::span<const compose::shape::PlacedGlyph> glyphs, std::size_t line_start,
              std::string_view text, const GlyphChars& reverse, std::span<const std::string> texts = {});

// The text of a run of glyphs as the story stores it, for a run drawn in another order than
// its text reads (right to left): the clusters in story order with the unseen characters between
// them (direction marks) in place, generated text at its anchor (its clusters' texts in
// `texts`), composition's mark characters dropped and tabs as spaces.
std::string stored_text(std::span<const compose::shape::PlacedGlyph> glyphs, std::span<const std::string> texts,
                        std::size_t line_start, std::string_view text);

// The reverse map of a face's (character, glyph) pairs in ascending character order.
GlyphChars reverse_map(std::span<const std::pair<char32_t, std::uint32_t>> chars);

}  // namespace brivane::pdf
