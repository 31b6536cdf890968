#include "compose/decorate.h"

#include <algorithm>
#include <vector>

#include "doc/attrs/para_attrs.h"

namespace brivane::compose {

namespace {

// The lines of a paragraph in one frame: lines[first, end) of frames[frame].
struct Piece {
    std::size_t frame;
    std::size_t first;
    std::size_t end;
};

// The pieces of paragraph `para`, in frame order. Paragraphs are placed in order, so its lines are
// the last of those up to the cursor's frame; the walk back stops at the first earlier paragraph.
std::vector<Piece> pieces(std::span<const FrameText> frames, std::size_t cursor_frame, std::size_t para) {
    std::vector<Piece> out;
    if (frames.empty()) return out;
    for (std::size_t f = std::min(cursor_frame, frames.size() - 1) + 1; f-- > 0;) {
        const std::vector<Line>& lines = frames[f].lines;
        std::size_t end = lines.size();
        while (end > 0 && lines[end - 1].para > para) --end;
        std::size_t first = end;
        while (first > 0 && lines[first - 1].para == para) --first;
        if (first < end) out.push_back({f, first, end});
        if (first > 0) break;  // an earlier paragraph's line: nothing of this one lies before it
    }
    std::reverse(out.begin(), out.end());
    return out;
}

Deco rect(const std::string& color, float tint, double x0, double y0, double x1, double y1) {
    return Deco{.color = color, .x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1, .tint = tint};
}

void add_rule_above(std::span<FrameText> frames, std::span<const Piece> ps, const doc::ParaProps& props) {
    const doc::Rule& r = props.ruleAbove;
    if (!r.on || ps.empty()) return;
    FrameText& frame = frames[ps.front().frame];
    const Line& first = frame.lines[ps.front().first];
    if (!first.para_first) return;
    const Line& last = frame.lines[ps.front().end - 1];
    const double y1 = first.baseline - first.ascent - r.offset;
    frame.decos.push_back(rect(r.color, r.tint, last.left + r.leftIndent, y1 - r.weight, last.right - r.rightIndent, y1));
}

void add_rule_below(std::span<FrameText> frames, std::size_t cursor_frame, std::span<const Piece> ps,
                    const doc::ParaProps& props) {
    const doc::Rule& r = props.ruleBelow;
    if (!r.on || ps.empty() || frames.empty()) return;
    const std::size_t f = std::min(cursor_frame, frames.size() - 1);
    if (ps.back().frame != f) return;
    FrameText& frame = frames[f];
    const Line& last = frame.lines[ps.back().end - 1];
    const double x1 = (r.columnWidth ? last.right : last.end_x) - r.rightIndent;
    const double y0 = last.baseline + r.offset;
    frame.decos.push_back(rect(r.color, r.tint, last.left + r.leftIndent, y0, x1, y0 + r.weight));
}

void add_boxes(std::span<FrameText> frames, std::span<const Piece> ps, const doc::ParaProps& props) {
    if (!props.shadingOn && !props.borderOn) return;
    struct Segment {
        std::size_t frame;
        double x0, y0, x1, y1;
    };
    std::vector<Segment> segments;
    for (const Piece& p : ps) {
        const std::vector<Line>& lines = frames[p.frame].lines;
        for (std::size_t i = p.first; i < p.end;) {
            std::size_t j = i + 1;
            while (j < p.end && lines[j].column == lines[i].column) ++j;
            const Line& a = lines[i];
            const Line& b = lines[j - 1];
            segments.push_back({p.frame, a.left, a.baseline - a.ascent, a.right, b.baseline + b.descent});
            i = j;
        }
    }
    const doc::Sides& so = props.shadingOffsets;  // top, left, bottom, right
    const doc::Sides& bo = props.borderOffsets;
    doc::Sides w = props.borderWeights;
    for (double& v : w) v = std::max(v, 0.0);
    enum { TOP, LEFT, BOTTOM, RIGHT };
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        std::vector<Deco>& decos = frames[s.frame].decos;
        if (props.shadingOn)
            decos.insert(decos.begin(), rect(props.shadingColor, props.shadingTint, s.x0 - so[LEFT], s.y0 - so[TOP],
                                             s.x1 + so[RIGHT], s.y1 + so[BOTTOM]));
        if (!props.borderOn) continue;
        const double bx0 = s.x0 - bo[LEFT], by0 = s.y0 - bo[TOP], bx1 = s.x1 + bo[RIGHT], by1 = s.y1 + bo[BOTTOM];
        auto add = [&](double x0, double y0, double x1, double y1) {
            decos.push_back(rect(props.borderColor, props.borderTint, x0, y0, x1, y1));
        };
        if (k == 0 && w[TOP] > 0) add(bx0 - w[LEFT], by0 - w[TOP], bx1 + w[RIGHT], by0);
        if (k + 1 == segments.size() && w[BOTTOM] > 0) add(bx0 - w[LEFT], by1, bx1 + w[RIGHT], by1 + w[BOTTOM]);
        if (w[LEFT] > 0) add(bx0 - w[LEFT], by0, bx0, by1);
        if (w[RIGHT] > 0) add(bx1, by0, bx1 + w[RIGHT], by1);
    }
}

}  // namespace

void rule_above(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props) {
    if (props.ruleAbove.on) add_rule_above(frames, pieces(frames, cursor_frame, para), props);
}

void rule_below(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props) {
    if (props.ruleBelow.on) add_rule_below(frames, cursor_frame, pieces(frames, cursor_frame, para), props);
}

void para_box_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para,
                    const doc::ParaProps& props) {
    if (props.shadingOn || props.borderOn) add_boxes(frames, pieces(frames, cursor_frame, para), props);
}

void para_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props,
                bool complete) {
    const bool rules = complete && (props.ruleAbove.on || props.ruleBelow.on);
    if (!rules && !props.shadingOn && !props.borderOn) return;
    const std::vector<Piece> ps = pieces(frames, cursor_frame, para);
    if (complete) {
        add_rule_above(frames, ps, props);
        add_rule_below(frames, cursor_frame, ps, props);
    }
    add_boxes(frames, ps, props);
}

}  // namespace brivane::compose
