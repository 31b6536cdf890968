#pragma once
// Line placement in frames, the parts that are plain geometry: the composition cursor, line
// metrics (CJK character alignment and leading models), first baselines and the baseline grid,
// the free span of a line between text-wrap areas, and vertical justification of finished
// columns. The pipeline (story.cpp) drives them paragraph by paragraph.
//
// Everything is bounded: wrap searches step at most MAX_WRAP_STEPS points and a line beside text
// wrap is broken again at most MAX_WRAP_ROUNDS times, so no size or width makes placement loop.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compose/composed.h"
#include "compose/frames.h"
#include "compose/shape.h"

namespace brivane::compose {

inline constexpr std::size_t MAX_WRAP_ROUNDS = 8;
inline constexpr std::size_t MAX_WRAP_STEPS = 4000;

// Where the next line goes.
struct Cursor {
    std::size_t frame = 0;
    std::size_t column = 0;
    bool has_content = false;  // a line or table is in the current column
    double prev_baseline = 0;
    double prev_descent = 0;
    double prev_model_offset = 0;  // the leading-model offset of the last line
    double pending = 0;  // space before the next line: spaceAfter of earlier paragraphs, spaceBefore
};

// The column rectangles of every frame, in flow order.
using FrameColumns = std::vector<std::vector<geom::Rect>>;

// Moves to the next column, and past a frame's last column to the next frame's first.
void next_column(Cursor& c, const FrameColumns& columns);
// Moves to the next frame's first column.
void next_frame(Cursor& c);

// A horizontal span [x0, x1].
using Span = std::pair<double, double>;

// The widest span of [x0, x1] left free by `exclusions` in the band [top, bottom] at least
// 1.5 × size wide (ties to the later one); none when a jump exclusion blocks the band or no span
// is wide enough.
std::optional<Span> free_slot(std::span<const Exclusion> exclusions, double x0, double x1, double top, double bottom,
                              double size);

// The vertical measures of one line.
struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    double model_offset = 0;     // of the leading model of the line's largest glyph
    // Per glyph: the character-alignment shift (up positive); empty where no glyph of the line
    // shifts (most lines), which spares each line an array that would hold only zeros.
    std::vector<double> shifts;
};

// The metrics of the glyphs of a line. A line without glyphs takes `empty` (the paragraph's base
// face ascent and descent in points, and its leading).
LineMetrics line_metrics(std::span<const shape::Glyph> glyphs, const LineMetrics& empty);

// The first baseline's distance below the column top for a line of `ascent` and `leading` under
// the frame's rule, at least `minimum`.
double first_baseline(doc::FirstBaseline rule, double ascent, double leading, double minimum);

// `baseline` moved down onto the grid (start, increment); a baseline within 0.000001 of a grid
// line stays on it.
double snap_to_grid(double baseline, double start, double increment);

// Moves the lines of each column of `frame` down by the frame's vertical justification, with
// their table fragments. Paragraph decorations are made afterwards from the moved lines.
void vertical_justify(FrameText& frame, const FrameSpec& spec);

}  // namespace brivane::compose
