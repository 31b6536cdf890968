#pragma once
// Line breaking of a shaped paragraph. Three breakers share one interface: `knuth_plass` (total
// fit over three levels of stretch and shrink), `greedy` (first fit) and `balanced` (the narrowest
// measure that keeps Knuth–Plass's line count, for ragged text). Each takes the paragraph's glyphs
// (already through `apply_desired_spacing`), one hyphenation flag per glyph (1: a hyphenation
// point follows the glyph), the settings and a width per line, and returns the lines in order.
// A breaker may be given any tail of a paragraph with the matching tail of the flags.
//
// Nothing fails: an impossible line overflows, widths below 1 point count as 1, and a Knuth–Plass
// search that finds nothing hands the paragraph to `greedy`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace brivane::doc {
struct ParaProps;
struct CharProps;
}  // namespace brivane::doc

namespace brivane::compose::shape {
struct Glyph;
}

namespace brivane::compose::breaker {

using shape::Glyph;

// The settings of one paragraph's breaking; lengths in points, ratios as fractions.
struct BreakParams {
    double wordSpaceMin = 0.8;  // fractions of the font's space width
    double wordSpaceDesired = 1.0;
    double wordSpaceMax = 1.33;
    double letterSpaceMin = 0;
    double letterSpaceDesired = 0;
    double letterSpaceMax = 0;
    double glyphScaleMin = 1.0;
    double glyphScaleDesired = 1.0;
    double glyphScaleMax = 1.0;
    double hyphenPenalty = 275;
    double raggedStretch = 24;
    double hyphZone = 36;    // 0 when justified
    std::uint32_t hyphLimit = 3;  // consecutive hyphenated lines; 0 = unlimited
    bool justified = false;
    bool opticalMargin = false;  // hanging punctuation in both margins
    bool koreanCharBreaks = false;

    // The settings of a paragraph with resolved attributes `para` and character attributes
    // `chars` (whose size sets the ragged stretch).
    static BreakParams of(const doc::ParaProps& para, const doc::CharProps& chars);
};

// The available width of line i (0 = the first line of this call), in points.
using WidthFn = std::function<double(std::size_t)>;

// One line of a breaker's result, as glyph indices.
struct LineBreak {
    std::size_t start = 0;
    std::size_t end = 0;   // one past the last drawn glyph: the break moved back over word spaces
    std::size_t next = 0;  // start of the next line: the break moved forward over word spaces
    bool hyphenated = false;  // ends at a hyphenation point or soft hyphen: a hyphen is drawn
    bool forced = false;      // ends the paragraph or a forced break character
    friend bool operator==(const LineBreak&, const LineBreak&) = default;
};

enum class Breaker : std::uint8_t { Greedy, KnuthPlass, Balanced };

// Paragraphs longer than this go to `greedy`.
inline constexpr std::size_t MAX_TOTAL_FIT_GLYPHS = 4000;
// Paragraphs longer than this are not balanced.
inline constexpr std::size_t MAX_BALANCED_GLYPHS = 3000;

// The breaker of a paragraph (or of its remaining tail): first fit for the single-line composer,
// a TAB or a paragraph too long for total fit; balanced for a ragged paragraph that asks for it;
// otherwise Knuth–Plass.
Breaker choose(std::span<const Glyph> glyphs, const doc::ParaProps& para);

std::vector<LineBreak> greedy(std::span<const Glyph> glyphs, std::span<const std::uint8_t> hyphens,
                              const BreakParams& params, const WidthFn& width);
std::vector<LineBreak> knuth_plass(std::span<const Glyph> glyphs, std::span<const std::uint8_t> hyphens,
                                   const BreakParams& params, const WidthFn& width);
std::vector<LineBreak> balanced(std::span<const Glyph> glyphs, std::span<const std::uint8_t> hyphens,
                                const BreakParams& params, const WidthFn& width);
// The chosen breaker.
std::vector<LineBreak> break_lines(Breaker which, std::span<const Glyph> glyphs, std::span<const std::uint8_t> hyphens,
                                   const BreakParams& params, const WidthFn& width);

// How far a glyph may hang into the right margin: its own hang, or with optical margins its
// character's share of its advance, whichever is larger.
double right_hang(const Glyph& g, bool optical_margin);
// How far a glyph of character `ch` may hang into the left margin.
double hang_left(char32_t ch, double advance);
// Whether a CJK break opportunity lies between glyph a and the following glyph b.
bool cjk_pair(const Glyph& a, const Glyph& b, bool korean_char_breaks);

// The breakers' own kinsoku sets for CJK pairs: characters that may not begin a line, and those
// that may not end one.
bool no_start(char32_t ch);
bool no_end(char32_t ch);

// Word spaces: U+0020, U+2002–U+200A, and U+3000 when it counts as a space.
bool is_word_space(const Glyph& g);
// U+2028 and the column, frame and page break marks.
bool is_forced_break(char32_t ch);

// One element of the Knuth–Plass item list.
struct Item {
    double width = 0;  // a penalty's: what breaking there adds (the hyphen)
    double stretch[3] = {0, 0, 0};  // word spaces, letter spacing, glyph scaling
    double shrink[3] = {0, 0, 0};
    double penalty = 0;
    double hang = 0;  // breaks: into the right margin; boxes: into the left when starting a line
    std::ptrdiff_t word_start = -1;  // hyphenation penalties: the break item before the word
    std::uint8_t kind = 0;           // 0 box, 1 glue, 2 penalty
    bool flagged = false;            // a hyphen break
    bool auto_hyphen = false;        // a soft hyphen or hyphenation point
};

}  // namespace brivane::compose::breaker
