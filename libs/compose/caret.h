#pragma once
// From byte offsets to caret positions and back, over a finished `ComposedStory`: where the caret
// of an offset stands, the caret stops of a line, the offset under a point, one visual step in
// mixed-direction text. Cells and footnotes have their own entries (`table::cell_caret`,
// `table::hit_cell`, `notes::note_caret`, `notes::hit_note`); click handling tries the cell, then
// the note, then `hit`.
//
// Points are in the frame's text space. Glyphs without source text (`byte_len` 0: leaders,
// hyphens, kashidas, labels) never carry a caret stop. Pure functions of immutable records.
//
// The line of an offset: a caret at a soft line break belongs to the start of the next line, one
// at a paragraph's end to the end of its last line; an offset beyond the placed text (overset)
// has no line. The lookup searches the frames' and lines' byte ranges by bisection, which relies
// on composition placing text in order (lines' `start` and `end` never decrease).

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "compose/composed.h"

namespace brivane::compose {

struct CaretPos {
    std::size_t frame = 0;  // index into ComposedStory.frames
    double x = 0;
    double baseline = 0;
    double ascent = 0;  // the caret runs from baseline − ascent to baseline + descent
    double descent = 0;
    friend bool operator==(const CaretPos&, const CaretPos&) = default;
};

// A caret stop: a byte offset and its x.
struct CaretStop {
    std::size_t offset = 0;
    double x = 0;
    friend bool operator==(const CaretStop&, const CaretStop&) = default;
};

// Where a line of the composition is: frame index and line index within the frame.
struct LineRef {
    std::size_t frame = 0;
    std::size_t line = 0;
    friend bool operator==(const LineRef&, const LineRef&) = default;
};

// The line holding the caret of offset `o`; none past the placed text.
std::optional<LineRef> line_of(const ComposedStory& composed, std::size_t o);
// The same answer by walking every line in order: the reference the bisection is held to.
std::optional<LineRef> line_of_walk(const ComposedStory& composed, std::size_t o);

// The x of offset `o` in `line`, one of `lines`: interpolated inside the cluster or ligature holding it (from the
// right in a right-to-left glyph), else at the leading edge of the next glyph in text order, else
// at the trailing edge of the line's text.
double caret_x(const FrameLines& lines, const Line& line, std::size_t o);

std::optional<CaretPos> caret(const ComposedStory& composed, std::size_t o);

// The caret stops of `line`, one of `lines`, ascending by offset, within the line's range.
std::vector<CaretStop> caret_stops(const FrameLines& lines, const Line& line);

// The offset under (x, y) in frame `frame`; a frame without lines gives its `start`.
std::optional<std::size_t> hit(const ComposedStory& composed, std::size_t frame, double x, double y);

// The offset one caret stop to the left or right on screen, in a line holding right-to-left
// glyphs; none in a purely left-to-right line (the caller then steps by one character).
std::optional<std::size_t> visual_step(const ComposedStory& composed, std::size_t o, bool left);

// Whether the line of `o` starts right to left (its first glyph with source text).
bool line_rtl(const ComposedStory& composed, std::size_t o);

// `caret` of `o` in a nested composition (a cell or a note) drawn at `origin`; a text without
// lines gives the default caret at x 0, baseline 10 (ascent 9, descent 3) below the origin.
CaretPos nested_caret(const ComposedStory& inner, std::size_t o, geom::Point origin, std::size_t frame);
// `hit` in a nested composition drawn at `origin`, frame 0; 0 when that gives none.
std::size_t nested_hit(const ComposedStory& inner, geom::Point origin, double x, double y);

}  // namespace brivane::compose
