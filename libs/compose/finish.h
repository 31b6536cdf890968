#pragma once
// Line finishing: turns the shaped glyphs of one accepted line into its placed glyphs. In order:
// the hyphen of a hyphenated line, tabs (stops, default stops every 36 points, right-indent tabs),
// hanging punctuation, kashidas, justification (word spaces, then letter spacing, then glyph
// scaling, then whatever is left on the word spaces), single-word lines, alignment, the glyph
// positions, the visual order of right-to-left runs, tab leaders, kashida glyphs, and ruby.
//
// Nothing fails and nothing loops: an overfull line keeps its glyphs (its word spaces shrunk to
// their minimum at most, letters and glyphs to theirs, the rest overhanging), leaders repeat at most `MAX_LEADERS` times per
// tab, and every value comes from the glyphs and settings given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compose/breaker.h"
#include "compose/composed.h"
#include "compose/shape.h"

namespace brivane::doc {
struct ParaProps;
}

namespace brivane::compose {

// Leader repetitions per tab, at most.
inline constexpr std::size_t MAX_LEADERS = 2000;

// What finishing reads of a paragraph; made once per paragraph and shared by its lines.
struct FinishPara {
    const doc::ParaProps& para;
    const breaker::BreakParams& params;  // the paragraph's breaker options
    // The paragraph's resolved bidirectional levels, one per byte of its bidirectional text (a
    // glyph's `bidi_start` indexes it); empty when no level is odd, which skips reordering.
    std::span<const std::uint8_t> levels{};
    std::uint8_t base_level = 0;  // the paragraph's level: 0 left to right, 1 right to left
    // Ruby and emphasis marks: the story's run styles (the table shaping appends to) and the fonts
    // their glyphs come from; without fonts a line gets none.
    const fonts::ScopedFonts* fonts = nullptr;
    const std::vector<shape::RunStyle>* styles = nullptr;
    bool glyph_fallback = true;
    // The texts of generated clusters that the glyphs' `source` names (the preparation's).
    std::span<const std::string> texts{};
};

// Where and how one line is set.
struct LineSpan {
    std::size_t start = 0;  // the line's first byte: placed glyphs keep their offsets from it
    double left = 0;   // the span the line is set in: column, spanned columns or free slot
    double right = 0;
    double column_left = 0;  // tab stops count from the column's left edge
    bool left_page = false;  // the frame is on a left page: "towardsSpine" sets right
    bool first = false;      // the paragraph's first line
    bool last = false;       // the paragraph's last line
    bool hyphenated = false;  // the line ends at a hyphenation point: it gets a hyphen

    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// A finished line: its placed glyphs in visual order, left to right, and what the line record
// takes from them.
struct FinishedLine {
    LineGlyphs glyphs;
    double end_x = 0;        // the pen after the last glyph
    double space_ratio = 1;  // mean final width / natural width of the word spaces
    std::uint8_t spacing = 0;  // `spacing_level` of that ratio
};

// Finishes the line of shaped glyphs `glyphs` (a copy of the paragraph's glyphs in the line's
// range, character alignment already in their baseline shift).
FinishedLine finish_line(const FinishPara& para, std::span<const shape::Glyph> glyphs, const LineSpan& span);

// The word-spacing violation level of a line whose word spaces are `ratio` times their natural
// width, against the paragraph's range [min, max]: 0 inside it, then 1, 2 or 3 as the excess grows.
std::uint8_t spacing_level(double ratio, double min, double max);

}  // namespace brivane::compose
