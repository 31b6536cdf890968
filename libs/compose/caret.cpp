#include "compose/caret.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivane::compose {

namespace {

// The qualifying test of the walk: a line holds `o` when it starts at or before it and ends after
// it, or ends at it as its paragraph's last line.
bool holds(const FrameLines& ls, const Line& l, std::size_t o) {
    return ls.first_byte(l) <= o && (o < ls.end_byte(l) || (o == ls.end_byte(l) && l.para_last));
}

// The end of the text up to and including frame f: its last line's end, or for a frame without
// lines the frame's own `end` (composition sets it to the end of the text before it).
std::size_t frame_key(const FrameText& f) { return f.lines.empty() ? f.end : f.lines.end_byte(f.lines.back()); }

// The first line, in order, whose end is at least `o`.
std::optional<LineRef> first_ending(const ComposedStory& cs, std::size_t o) {
    const auto& frames = cs.frames;
    auto before = [&](std::size_t key) { return key < o; };
    auto it = std::partition_point(frames.begin(), frames.end(), [&](const FrameText& f) { return before(frame_key(f)); });
    for (auto f = static_cast<std::size_t>(it - frames.begin()); f < frames.size(); ++f) {
        const auto& lines = frames[f].lines;
        auto li =
            std::partition_point(lines.begin(), lines.end(), [&](const Line& l) { return before(lines.end_byte(l)); });
        if (li != lines.end()) return LineRef{f, static_cast<std::size_t>(li - lines.begin())};
    }
    return std::nullopt;
}

const Line& at(const ComposedStory& cs, LineRef r) { return cs.frames[r.frame].lines[r.line]; }
const FrameLines& lines_at(const ComposedStory& cs, LineRef r) { return cs.frames[r.frame].lines; }

bool any_rtl(const Line& line) {
    return std::any_of(line.glyphs.begin(), line.glyphs.end(), [](const PlacedGlyph& g) { return g.rtl; });
}

}  // namespace

std::optional<LineRef> line_of_walk(const ComposedStory& composed, std::size_t o) {
    std::optional<LineRef> remembered;
    for (std::size_t f = 0; f < composed.frames.size(); ++f) {
        const auto& lines = composed.frames[f].lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (lines.first_byte(l) > o) continue;
            if (holds(lines, l, o)) return LineRef{f, i};
            if (o == lines.end_byte(l) && !remembered) remembered = LineRef{f, i};
        }
    }
    return remembered;
}

std::optional<LineRef> line_of(const ComposedStory& composed, std::size_t o) {
    // Lines ending exactly at o come first; the first of them that ends its paragraph wins, else
    // the first line ending after o when it starts at or before o, else a line broken at o.
    auto a = first_ending(composed, o);
    if (!a) return std::nullopt;
    std::optional<LineRef> remembered;
    LineRef r = *a;
    while (true) {
        const Line& l = at(composed, r);
        if (lines_at(composed, r).end_byte(l) != o) break;
        if (l.para_last) return r;  // start <= end == o
        if (!remembered) remembered = r;
        // Next line in order, across frames.
        ++r.line;
        while (r.frame < composed.frames.size() && r.line >= composed.frames[r.frame].lines.size()) {
            ++r.frame;
            r.line = 0;
        }
        if (r.frame >= composed.frames.size()) return remembered;
    }
    if (lines_at(composed, r).first_byte(at(composed, r)) <= o) return r;
    return remembered;
}

double caret_x(const FrameLines& lines, const Line& line, std::size_t o) {
    // Glyphs are in visual order; the choices below go by text order, so that right-to-left runs,
    // whose later text comes first on screen, get the same answers as left-to-right ones.
    std::optional<PlacedGlyph> after;  // the first glyph in text order starting after o
    std::size_t after_start = 0;
    std::optional<PlacedGlyph> last;  // the glyph that comes last in text order
    std::size_t last_start = 0;
    for (const PlacedGlyph& g : line.glyphs) {
        if (g.byte_len == 0) continue;
        const std::size_t s = lines.byte_pos(line, g);
        if (s <= o && o < s + g.byte_len) {
            const double t = static_cast<double>(o - s) / static_cast<double>(g.byte_len);
            return g.rtl ? g.x + (1.0 - t) * g.advance : g.x + t * g.advance;
        }
        if (s > o && (!after || s < after_start)) {
            after = g;
            after_start = s;
        }
        if (!last || s >= last_start) {
            last = g;
            last_start = s;
        }
    }
    if (after) return after->rtl ? after->x + after->advance : after->x;
    if (last && last->rtl) return last->x;
    return line.end_x;
}

std::optional<CaretPos> caret(const ComposedStory& composed, std::size_t o) {
    auto r = line_of(composed, o);
    if (!r) return std::nullopt;
    const Line& l = at(composed, *r);
    return CaretPos{r->frame, caret_x(lines_at(composed, *r), l, o), l.baseline, l.ascent, l.descent};
}

std::vector<CaretStop> caret_stops(const FrameLines& lines, const Line& line) {
    const std::size_t start = lines.first_byte(line), end = lines.end_byte(line);
    std::vector<std::size_t> offsets{start, end};
    for (const PlacedGlyph& g : line.glyphs) {
        if (g.byte_len == 0) continue;
        const std::size_t s = lines.byte_pos(line, g);
        offsets.push_back(s);
        offsets.push_back(s + g.byte_len);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<CaretStop> stops;
    stops.reserve(offsets.size());
    for (std::size_t o : offsets)
        if (start <= o && o <= end) stops.push_back({o, caret_x(lines, line, o)});
    return stops;
}

std::optional<std::size_t> hit(const ComposedStory& composed, std::size_t frame, double x, double y) {
    if (frame >= composed.frames.size()) return std::nullopt;
    const FrameText& ft = composed.frames[frame];
    if (ft.lines.empty()) return ft.start;
    // A click off to the side of one column must not pick the line beside it in the next.
    const bool by_column = ft.columns.size() >= 2;
    const Line* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    for (const Line& l : ft.lines) {
        if (by_column && !(l.left - 20 <= x && x <= l.right + 20)) continue;
        const double top = l.baseline - l.ascent, bottom = l.baseline + l.descent;
        const double d = y < top ? top - y : (y > bottom ? y - bottom : 0.0);
        if (d < best_d) {
            best_d = d;
            best = &l;
        }
    }
    const Line& line = best ? *best : ft.lines.front();
    if (any_rtl(line)) {
        std::optional<std::size_t> answer;
        double nearest = std::numeric_limits<double>::infinity();
        for (const CaretStop& s : caret_stops(ft.lines, line)) {
            const double d = std::abs(s.x - x);
            if (d < nearest) {
                nearest = d;
                answer = s.offset;
            }
        }
        return answer;
    }
    double m = -std::numeric_limits<double>::infinity();
    std::optional<PlacedGlyph> last;
    for (const PlacedGlyph& g : line.glyphs) {
        if (g.byte_len == 0) continue;
        last = g;
        const double mid = g.x + g.advance * 0.5;
        if (m <= x && x < mid) return ft.lines.byte_pos(line, g);
        m = mid;
    }
    const std::size_t end = ft.lines.end_byte(line);
    if (line.para_last) return end;
    const std::size_t after = last ? ft.lines.byte_pos(line, *last) + last->byte_len : ft.lines.first_byte(line);
    return std::min(after, end);
}

std::optional<std::size_t> visual_step(const ComposedStory& composed, std::size_t o, bool left) {
    auto r = line_of(composed, o);
    if (!r) return std::nullopt;
    const Line& line = at(composed, *r);
    if (!any_rtl(line)) return std::nullopt;
    const FrameLines& lines = lines_at(composed, *r);
    const double c = caret_x(lines, line, o);
    std::optional<CaretStop> best;
    for (const CaretStop& s : caret_stops(lines, line)) {
        if (left) {
            // The greatest x to the left; the later stop on equal x.
            if (s.x < c - FIT_TOLERANCE && (!best || s.x >= best->x)) best = s;
        } else if (s.x > c + FIT_TOLERANCE && (!best || s.x < best->x)) {
            best = s;
        }
    }
    if (!best) return std::nullopt;
    return best->offset;
}

bool line_rtl(const ComposedStory& composed, std::size_t o) {
    auto r = line_of(composed, o);
    if (!r) return false;
    for (const PlacedGlyph& g : at(composed, *r).glyphs)
        if (g.byte_len > 0) return g.rtl;
    return false;
}

CaretPos nested_caret(const ComposedStory& inner, std::size_t o, geom::Point origin, std::size_t frame) {
    CaretPos c = caret(inner, o).value_or(CaretPos{0, 0.0, 10.0, 9.0, 3.0});
    c.x += origin.x;
    c.baseline += origin.y;
    c.frame = frame;
    return c;
}

std::size_t nested_hit(const ComposedStory& inner, geom::Point origin, double x, double y) {
    return hit(inner, 0, x - origin.x, y - origin.y).value_or(0);
}

}  // namespace brivane::compose
