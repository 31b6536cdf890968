#pragma once
// Paragraph decorations: the rule above, the rule below, and the shading and border boxes of a
// paragraph, made from its placed lines right after its last line. Each is a `Deco` rectangle in
// the frame's text space: shading goes to the front of the frame's list (under everything), rules
// and borders to the back, in the order made. A paragraph split over columns or frames gets one
// box piece per column, open where it continues: the top border only on the first piece, the
// bottom border only on the last.
//
// The lines of a paragraph are found from the frame the cursor is in backwards: composition
// places paragraphs in order, so a paragraph's lines are the last ones placed. Rectangles are
// passed on as computed, even when offsets or weights turn them inside out. Nothing fails.

#include <cstddef>
#include <cstdint>
#include <span>

#include "compose/composed.h"

namespace brivane::doc {
struct ParaProps;
}

namespace brivane::compose {

// `cursor_frame` is the frame the composition cursor is in when the paragraph ends; an index past
// the last frame means the last frame. No line of the paragraph lies in a later frame.

// The rule above paragraph `para`, when it is on and the paragraph's first line was placed:
// across the span of the paragraph's last line in the frame of its first line, `offset` above the
// top of the first line.
void rule_above(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props);

// The rule below paragraph `para`, when it is on and the cursor's frame holds a line of it:
// `offset` under the baseline of its last line there, to the span's right edge or, without
// `columnWidth`, to the text's end.
void rule_below(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props);

// The shading and border boxes of paragraph `para`, when either is on: one piece per frame and
// column holding its lines.
void para_box_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para,
                    const doc::ParaProps& props);

// Everything a paragraph gets after its last line, in order: rule above, rule below, boxes.
// `complete` is false when the story ran out of frames inside the paragraph: then only the boxes
// are made, for the lines it got.
void para_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props,
                bool complete);

}  // namespace brivane::compose
