#pragma once
// What story composition needs around the Unicode bidirectional algorithm for one paragraph: the
// text the algorithm reads (with each glyph's range in it), mirrored glyphs for the resolved
// levels, and the small collectors of line layout (tab leaders, word spaces, spacing points).
// Nothing here fails: ranges that do not fit the text fall back to the glyph's character.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/shape.h"

namespace brivane::compose::bidi {

using shape::Glyph;

// The text the bidirectional algorithm reads for `glyphs` (in logical order, `byte_pos` into the
// story text `text`): each cluster's characters, hidden text's real characters, substituted
// digits as substituted, marks as their private-use character; runs with an explicit direction
// wrapped in overrides. Sets every glyph's `bidi_start` and `bidi_end`; glyphs of one cluster
// share the cluster's range.
std::string paragraph_text(std::span<Glyph> glyphs, std::string_view text);

// The ranges of `paragraph_text` without its text, for the common paragraph the algorithm has
// nothing to do in: when no glyph has an explicit direction and every byte the text would hold is
// below 0xD6 (no character from U+0580 on, so none right to left and no embedding), sets every
// glyph's `bidi_start` and `bidi_end` as `paragraph_text` does and gives the text's length in
// bytes. Otherwise nullopt, some ranges left unset: `paragraph_text` is then needed.
std::optional<std::size_t> plain_ranges(std::span<Glyph> glyphs, std::string_view text);

// Gives the glyphs of mirrored characters (brackets, comparison signs) that stand alone in their
// cluster the form of their resolved direction: `levels` has one level per byte of the paragraph
// text (odd: right to left). A glyph the face lacks is left as it is.
void resolve_mirroring(std::span<Glyph> glyphs, std::span<const std::uint8_t> levels);

// The leader of a tab, set glyph by glyph in the tab glyph's face: (glyph id, advance in points).
std::vector<std::pair<std::uint32_t, double>> tab_leader(std::string_view leader, const Glyph& tab);

// The word spaces of a line (`line` its glyphs, `first` the index of its first glyph): where
// justification widens it. A no-break space never counts; U+3000 only as an ideographic space.
std::vector<std::size_t> word_spaces(std::span<const Glyph> line, std::size_t first);

// Among the first `count` glyphs of a line, those that take letter spacing: every glyph but the
// inner glyphs of a jidori run.
std::vector<std::size_t> spacing_points(std::span<const Glyph> line, std::size_t first, std::size_t count);

// Each index with the same amount.
std::vector<std::pair<std::size_t, double>> amounts(std::span<const std::size_t> indices, double amount);

}  // namespace brivane::compose::bidi
