#pragma once
// Paragraph decorations: the rule above, the rule below, and the shading and border boxes of a
// paragraph, made from its placed lines. Each is a `Deco` rectangle in the frame's text space:
// shading goes to the front of the frame's list (under everything), rules and borders to the back,
// in the order made. A paragraph split over columns or frames gets one box piece per column, open
// where it continues: the top border only on the first piece, the bottom border only on the last.
//
// Two ways to make them: right after a paragraph's last line (`para_decos`), or all at the end of
// a composition from a plan per paragraph (`make_decos`), so that they follow lines that vertical
// justification moved; a box then spans its lines where they finally are. Rectangles are passed on
// as computed, even when offsets or weights turn them inside out. Nothing fails.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "compose/composed.h"
#include "doc/attrs/para_records.h"

namespace brivane::doc {
struct ParaProps;
}

namespace brivane::compose {

// The decoration settings of a paragraph (the same names as in `ParaProps`); four-number fields
// in the order top, left, bottom, right.
struct DecoProps {
    doc::Rule ruleAbove;
    doc::Rule ruleBelow;
    bool shadingOn = false;
    std::string shadingColor;
    float shadingTint = 1;
    std::array<double, 4> shadingOffsets{};
    bool borderOn = false;
    std::string borderColor;
    float borderTint = 1;
    std::array<double, 4> borderWeights{};
    std::array<double, 4> borderOffsets{};

    // The settings of `props`; none when the paragraph has no rule, shading or border.
    static std::optional<DecoProps> of(const doc::ParaProps& props);
};

// `cursor_frame` is the frame the composition cursor is in when the paragraph ends; an index past
// the last frame means the last frame. No line of the paragraph lies in a later frame.

// The decorations of paragraph `para`, in order: the rule above (when its first line was placed:
// across the span of its last line in the frame of its first line, `offset` above the top of the
// first line), the rule below (when the cursor's frame holds a line of it: `offset` under the
// baseline of its last line there, to the span's right edge or, without `columnWidth`, to the
// text's end), then the boxes (one piece per frame and column holding its lines). `complete` is
// false when the story ran out of frames inside the paragraph: then only the boxes are made, for
// the lines it got.
void para_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const DecoProps& props,
                bool complete);
void para_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props,
                bool complete);

// The rule above alone, the rule below alone, the shading and border boxes alone.
void rule_above(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props);
void rule_below(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props);
void para_box_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para,
                    const doc::ParaProps& props);

// What `para_decos` needs of one paragraph, kept until the lines are final.
struct DecoPlan {
    std::size_t para = 0;
    std::size_t cursor_frame = 0;
    bool complete = true;
    DecoProps props;
};

// The decorations of every planned paragraph (plans in paragraph order) from the lines as they
// are now, put in front of each frame's existing decorations (the footnote rules): shading first,
// then rules and borders in plan order, then what was there.
void make_decos(std::span<FrameText> frames, std::span<const DecoPlan> plans);

}  // namespace brivane::compose
