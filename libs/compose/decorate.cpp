/*
 * Turns the placed lines of a paragraph into rectangles on its frames' `decos` lists. The lines
 * are first grouped into pieces, one run per frame. `emit` then turns the pieces into rules,
 * shading and borders, and hands each rectangle to one of two callbacks that decide where it is
 * stored. `para_decos` finds the pieces of one paragraph by walking back from the cursor's frame
 * and edits the lists at once. `make_decos` indexes the lines of all frames once, serves its plans
 * from that index and rebuilds each affected list at the end. Both read line positions as they
 * stand at the call, so lines moved later leave their rectangles behind.
 */
#include "compose/decorate.h"

#include <algorithm>
#include <vector>

#include "doc/attrs/para_attrs.h"

namespace brivane::compose {

namespace {

// The lines of a paragraph in one frame: lines[first, end) of frames[frame].
struct DecoratedPiece {
    std::size_t frame;
    std::size_t first;
    std::size_t end;
    // Read only by the sort check and lookup in `make_decos`; `emit` takes its pieces as already
    // belonging to one paragraph.
    std::size_t para;
};

// The pieces of paragraph `para`, in frame order. Paragraphs are placed in order, so its lines
// come before those of later paragraphs; the walk back from the cursor's frame stops at the first
// line of an earlier paragraph.
std::vector<DecoratedPiece> pieces(std::span<const FrameText> frames, std::size_t cursor_frame, std::size_t para) {
    std::vector<DecoratedPiece> out;
    if (frames.empty()) return out;
    // Starts one past the last frame to visit, because `f--` lowers the unsigned index before the
    // body runs; this reaches frame 0 without wrapping.
    for (std::size_t f = std::min(cursor_frame, frames.size() - 1) + 1; f-- > 0;) {
        const FrameLines& lines = frames[f].lines;
        std::size_t end = lines.size();
        while (end > 0 && lines.para_of(lines[end - 1]) > para) --end;
        std::size_t first = end;
        while (first > 0 && lines.para_of(lines[first - 1]) == para) --first;
        if (first < end) out.push_back({f, first, end, para});
        // A line left in front belongs to an earlier paragraph, so no earlier frame can hold this
        // one. At `first == 0` the walk goes on, also through frames that are empty or hold only
        // later paragraphs. With paragraphs {2,3}, {3,3}, {3,4} and `para` 3, it takes one line,
        // two lines, one line, then stops at the 2.
        if (first > 0) break;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

Deco rect(const std::string& color, float tint, double x0, double y0, double x1, double y1) {
    return Deco{.color = color, .x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1, .tint = tint};
}

// Makes the decorations of one paragraph from its pieces: `front(frame, deco)` for shading,
// `back(frame, deco)` for the rest, in the order they are made.
template <class Front, class Back>
void emit(std::span<const FrameText> frames, std::span<const DecoratedPiece> ps, std::size_t cursor_frame,
          const DecoProps& props, bool complete, Front&& front, Back&& back) {
    if (ps.empty()) return;
    if (complete && props.ruleAbove.on) {
        const doc::Rule& r = props.ruleAbove;
        const FrameLines& lines = frames[ps.front().frame].lines;
        const Line& first = lines[ps.front().first];
        const Line& last = lines[ps.front().end - 1];
        // The first piece may begin with a continuation line; only the line that opens the
        // paragraph carries the rule.
        if (first.para_first) {
            // y grows downwards, so the rule's lower edge is `offset` above the line's top:
            // baseline 100, ascent 8, offset 2 and weight 1 give a rule from 89 to 90.
            const double y1 = first.baseline - first.ascent - r.offset;
            back(ps.front().frame,
                 rect(r.color, r.tint, last.left + r.leftIndent, y1 - r.weight, last.right - r.rightIndent, y1));
        }
    }
    // `pieces` also returns paragraphs that ended before the cursor's frame, so the last piece has
    // to be checked against the clamped cursor; if they differ, no rule is made.
    if (complete && props.ruleBelow.on && ps.back().frame == std::min(cursor_frame, frames.size() - 1)) {
        const doc::Rule& r = props.ruleBelow;
        const Line& last = frames[ps.back().frame].lines[ps.back().end - 1];
        const double x1 = (r.columnWidth ? last.right : last.end_x) - r.rightIndent;
        const double y0 = last.baseline + r.offset;
        back(ps.back().frame, rect(r.color, r.tint, last.left + r.leftIndent, y0, x1, y0 + r.weight));
    }
    if (!props.shadingOn && !props.borderOn) return;

    struct Segment {
        std::size_t frame;
        double x0, y0, x1, y1;
    };
    // Gathered over all frames before drawing, since the bottom border needs to know which segment
    // is the last.
    std::vector<Segment> segments;
    for (const DecoratedPiece& p : ps) {
        const FrameLines& lines = frames[p.frame].lines;
        for (std::size_t i = p.first; i < p.end;) {
            // Lines of one frame split wherever the column changes: columns 0, 0, 1 give two
            // segments.
            std::size_t j = i + 1;
            while (j < p.end && lines[j].column == lines[i].column) ++j;
            const Line& a = lines[i];
            const Line& b = lines[j - 1];
            // Left and right come from the segment's first line alone; later lines with another
            // span do not widen the box.
            segments.push_back({p.frame, a.left, a.baseline - a.ascent, a.right, b.baseline + b.descent});
            i = j;
        }
    }
    enum { TOP, LEFT, BOTTOM, RIGHT };
    const auto& so = props.shadingOffsets;
    const auto& bo = props.borderOffsets;
    std::array<double, 4> w = props.borderWeights;
    // Negative weights become zero, so they neither draw a side nor pull in the ends of the top
    // and bottom borders.
    for (double& v : w) v = std::max(v, 0.0);
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        if (props.shadingOn)
            front(s.frame, rect(props.shadingColor, props.shadingTint, s.x0 - so[LEFT], s.y0 - so[TOP],
                                s.x1 + so[RIGHT], s.y1 + so[BOTTOM]));
        if (!props.borderOn) continue;
        const double bx0 = s.x0 - bo[LEFT], by0 = s.y0 - bo[TOP], bx1 = s.x1 + bo[RIGHT], by1 = s.y1 + bo[BOTTOM];
        auto add = [&](double x0, double y0, double x1, double y1) {
            back(s.frame, rect(props.borderColor, props.borderTint, x0, y0, x1, y1));
        };
        // The top and bottom borders run out over the corners, and the sides fill only the height
        // between them, so the strips do not overlap. With `bx0` 10, `bx1` 110 and side weights of
        // 2, the top runs from 8 to 112.
        if (k == 0 && w[TOP] > 0) add(bx0 - w[LEFT], by0 - w[TOP], bx1 + w[RIGHT], by0);
        if (k + 1 == segments.size() && w[BOTTOM] > 0) add(bx0 - w[LEFT], by1, bx1 + w[RIGHT], by1 + w[BOTTOM]);
        if (w[LEFT] > 0) add(bx0 - w[LEFT], by0, bx0, by1);
        if (w[RIGHT] > 0) add(bx1, by0, bx1 + w[RIGHT], by1);
    }
}

bool has_decos(const doc::ParaProps& p) { return p.ruleAbove.on || p.ruleBelow.on || p.shadingOn || p.borderOn; }

}  // namespace

std::optional<DecoProps> DecoProps::of(const doc::ParaProps& p) {
    if (!has_decos(p)) return std::nullopt;
    // Filled by position: the order must match the fields of `DecoProps`. Swapping neighbours of
    // the same type, such as the border weights and offsets, would still compile.
    return DecoProps{p.ruleAbove,    p.ruleBelow,   p.shadingOn,  p.shadingColor,  p.shadingTint,  p.shadingOffsets,
                     p.borderOn,     p.borderColor, p.borderTint, p.borderWeights, p.borderOffsets};
}

void para_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const DecoProps& props,
                bool complete) {
    // Without `complete` the rules are not drawn, so a paragraph that has only rules returns
    // before its lines are searched.
    const bool rules = complete && (props.ruleAbove.on || props.ruleBelow.on);
    if (!rules && !props.shadingOn && !props.borderOn) return;
    const std::vector<DecoratedPiece> ps = pieces(frames, cursor_frame, para);
    // Each shading is inserted at the very front, so a later one ends up under those made before
    // it. `make_decos` has to reproduce this order.
    emit(
        frames, ps, cursor_frame, props, complete,
        [&](std::size_t f, Deco d) { frames[f].decos.insert(frames[f].decos.begin(), std::move(d)); },
        [&](std::size_t f, Deco d) { frames[f].decos.push_back(std::move(d)); });
}

void para_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props,
                bool complete) {
    if (auto d = DecoProps::of(props)) para_decos(frames, cursor_frame, para, *d, complete);
}

namespace {

// `para_decos` with only the parts asked for.
void some_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props,
                bool above, bool below, bool boxes) {
    auto d = DecoProps::of(props);
    if (!d) return;
    // `&=` can only switch a part off; a part the paragraph lacks stays off even when asked for.
    // `d` is a copy, so `props` keeps its settings.
    d->ruleAbove.on &= above;
    d->ruleBelow.on &= below;
    d->shadingOn &= boxes;
    d->borderOn &= boxes;
    para_decos(frames, cursor_frame, para, *d, true);
}

}  // namespace

void rule_above(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props) {
    some_decos(frames, cursor_frame, para, props, true, false, false);
}

void rule_below(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para, const doc::ParaProps& props) {
    some_decos(frames, cursor_frame, para, props, false, true, false);
}

void para_box_decos(std::span<FrameText> frames, std::size_t cursor_frame, std::size_t para,
                    const doc::ParaProps& props) {
    some_decos(frames, cursor_frame, para, props, false, false, true);
}

void make_decos(std::span<FrameText> frames, std::span<const DecoPlan> plans) {
    if (plans.empty() || frames.empty()) return;
    // Every paragraph's pieces in one pass: lines follow paragraph order across the frames.
    std::vector<DecoratedPiece> all;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const FrameLines& lines = frames[f].lines;
        for (std::size_t i = 0; i < lines.size();) {
            std::size_t j = i + 1;
            while (j < lines.size() && lines.para_of(lines[j]) == lines.para_of(lines[i])) ++j;
            // A run ends with its frame, so a paragraph that goes on in the next frame gets
            // another piece there.
            all.push_back({f, i, j, lines.para_of(lines[i])});
            i = j;
        }
    }
    // The binary search below needs ascending paragraphs. When they are out of order, each plan
    // falls back to its own walk with `pieces`.
    const bool ordered =
        std::is_sorted(all.begin(), all.end(), [](const DecoratedPiece& a, const DecoratedPiece& b) { return a.para < b.para; });

    std::vector<std::vector<Deco>> fronts(frames.size()), backs(frames.size());
    for (const DecoPlan& plan : plans) {
        std::vector<DecoratedPiece> ps;
        if (ordered) {
            auto lo = std::lower_bound(all.begin(), all.end(), plan.para,
                                       [](const DecoratedPiece& p, std::size_t para) { return p.para < para; });
            // Equal paragraphs lie in frame order here, as `emit` expects. The frame test gives
            // the same limit as starting the walk at the cursor; an index past the last frame lets
            // every piece through.
            for (auto it = lo; it != all.end() && it->para == plan.para; ++it)
                if (it->frame <= plan.cursor_frame) ps.push_back(*it);
        } else {
            ps = pieces(frames, plan.cursor_frame, plan.para);
        }
        emit(
            frames, ps, plan.cursor_frame, plan.props, plan.complete,
            [&](std::size_t f, Deco d) { fronts[f].push_back(std::move(d)); },
            [&](std::size_t f, Deco d) { backs[f].push_back(std::move(d)); });
    }
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // A frame that got nothing new keeps its list as it is.
        if (fronts[f].empty() && backs[f].empty()) continue;
        std::vector<Deco> decos;
        decos.reserve(fronts[f].size() + backs[f].size() + frames[f].decos.size());
        // Reversed to match repeated insertion at the front: shadings made as A, B are stored as
        // B, A.
        decos.insert(decos.end(), std::make_move_iterator(fronts[f].rbegin()), std::make_move_iterator(fronts[f].rend()));
        decos.insert(decos.end(), std::make_move_iterator(backs[f].begin()), std::make_move_iterator(backs[f].end()));
        decos.insert(decos.end(), std::make_move_iterator(frames[f].decos.begin()),
                     std::make_move_iterator(frames[f].decos.end()));
        frames[f].decos = std::move(decos);
    }
}

}  // namespace brivane::compose
