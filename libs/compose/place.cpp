/*
 * Works out where lines go, as plain arithmetic on rectangles and glyph measures. Moving the
 * cursor on and justifying a column change what they are handed; the other public functions
 * compute a result from their arguments. Measuring a line picks its largest glyph as the
 * reference, and both the character shifts and the leading-model offset are taken from that glyph.
 * Vertical justification has to come after a frame's lines have their baselines, because it
 * measures the room left under each column's last line.
 */
#include "compose/place.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "compose/table.h"
#include "doc/cjk.h"

namespace brivane::compose {

namespace {

using doc::WrapMode;

// The em box of a glyph relative to its baseline (y down): top and bottom.
struct EmBox {
    double top = 0;
    double bottom = 0;
};

EmBox em_box(const shape::Glyph& g) {
    const double em = std::fabs(g.look->scale_y) * g.face->units_per_em;
    // The ascent and descent only set the proportion above and below the baseline; the box stays
    // one em high. With an em of 10, ascent 8.8 and descent 1.2, top is -8.8 and bottom 1.2. The
    // tiny floor avoids a division by zero when both are 0.
    const double top = -em * g.look->ascent / std::fmax(g.look->ascent + g.look->descent, 0.000000001);
    return {top, em + top};
}

// The character-alignment shift of `g` against the line's reference glyph `ref` (up positive).
double alignment_shift(const shape::Glyph& g, const EmBox& box, const shape::Glyph& ref, const EmBox& rbox) {
    // The result is what lines up the chosen edge of both glyphs. For EmTop, a box top of -8.8
    // against a reference top of -17.6 gives 8.8, so the smaller glyph rises to the larger one's
    // top; for EmBottom, 1.2 against 2.4 gives -1.2, a move down.
    switch (static_cast<doc::CharacterAlignment>(g.look->char_align)) {
        case doc::CharacterAlignment::EmTop: return box.top - rbox.top;
        case doc::CharacterAlignment::EmCenter: return (box.top + box.bottom - rbox.top - rbox.bottom) * 0.5;
        case doc::CharacterAlignment::EmBottom: return box.bottom - rbox.bottom;
        case doc::CharacterAlignment::IcfTop: return ref.look->ascent - g.look->ascent;
        case doc::CharacterAlignment::IcfBottom: return g.look->descent - ref.look->descent;
        default: return 0;
    }
}

// The offset from the baseline, y down, of the point of the reference's em box that the leading
// model uses. A box from -8.8 to 1.2 gives -8.8 above, -3.8 at the centre and 1.2 below; other
// models use the baseline itself, 0.
double model_offset(const shape::Glyph& ref, const EmBox& box) {
    switch (static_cast<doc::LeadingModel>(ref.look->leading_model)) {
        case doc::LeadingModel::AkiBelow: return box.bottom;
        case doc::LeadingModel::AkiAbove: return box.top;
        case doc::LeadingModel::Center:
        case doc::LeadingModel::CenterDown: return (box.top + box.bottom) * 0.5;
        default: return 0;
    }
}

// std::fmax and std::fmin as the C library computes them (the other operand when one is NaN, the
// second of two that compare equal), inline: a line's metrics call them three times a glyph.
double lib_fmax(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : a > b ? a : b; }
double lib_fmin(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : a < b ? a : b; }

// Whether a glyph's alignment reads its em box.
bool aligns_by_em_box(const shape::Glyph& g) {
    const auto a = static_cast<doc::CharacterAlignment>(g.look->char_align);
    return a == doc::CharacterAlignment::EmTop || a == doc::CharacterAlignment::EmCenter ||
           a == doc::CharacterAlignment::EmBottom;
}

bool overlaps(const geom::Rect& r, double x0, double x1) { return r.x0 < x1 && r.x1 > x0; }

// Cuts [a, b] out of every span.
void cut(std::vector<Span>& spans, double a, double b) {
    std::vector<Span> out;
    for (const auto& [s0, s1] : spans) {
        // A span that merely touches the cut is kept whole. Otherwise up to two pieces remain:
        // cutting 30 to 50 out of 0 to 100 leaves 0 to 30 and 50 to 100, and a covered span leaves
        // nothing.
        if (b <= s0 || a >= s1) {
            out.emplace_back(s0, s1);
            continue;
        }
        if (a > s0) out.emplace_back(s0, a);
        if (b < s1) out.emplace_back(b, s1);
    }
    spans = std::move(out);
}

}  // namespace

void next_column(Cursor& c, const FrameColumns& columns) {
    ++c.column;
    // A frame past the end of the list counts as having one column, so the cursor still moves on
    // to the next frame.
    const std::size_t count = c.frame < columns.size() ? columns[c.frame].size() : 1;
    if (c.column >= count) {
        ++c.frame;
        c.column = 0;
    }
    // The prev_ fields keep the old column's values, so has_content is what tells that no line
    // precedes in this column.
    c.has_content = false;
    c.pending = 0;
}

void next_frame(Cursor& c) {
    ++c.frame;
    c.column = 0;
    c.has_content = false;
    c.pending = 0;
}

std::optional<Span> free_slot(std::span<const Exclusion> exclusions, double x0, double x1, double top, double bottom,
                              double size) {
    std::vector<Span> spans{{x0, x1}};
    for (const Exclusion& e : exclusions) {
        // An exclusion that starts at or below the band's bottom cannot affect this line.
        if (!(e.rect.y0 < bottom)) continue;
        switch (e.mode) {
            case WrapMode::None: break;
            case WrapMode::JumpObject:
                if (overlaps(e.rect, x0, x1) && e.rect.y1 > top) return std::nullopt;
                break;
            case WrapMode::JumpToNextColumn:
                // Unlike JumpObject, this does not test the exclusion's bottom: once the band
                // reaches below its top, the rest of the column stays blocked, even beneath the
                // object.
                if (overlaps(e.rect, x0, x1)) return std::nullopt;
                break;
            case WrapMode::BoundingBox:
            case WrapMode::Contour:
                if (e.rect.y1 > top) cut(spans, e.rect.x0, e.rect.x1);
                break;
        }
    }
    std::optional<Span> best;
    for (const Span& s : spans) {
        const double w = s.second - s.first;
        // The minimum width is tested until a first span is accepted; a later one must be at least
        // as wide, so it passes too. With size 10 and widths 12, 40 and 40, the first fails
        // against 15 and the third wins.
        if (!best ? w >= 1.5 * size : w >= best->second - best->first) best = s;
    }
    return best;
}

LineMetrics line_metrics(std::span<const shape::Glyph> glyphs, const LineMetrics& empty) {
    if (glyphs.empty()) return empty;
    // Among glyphs of equal largest size the last one becomes the reference, because of the >=
    // below.
    std::size_t r = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].look->size >= glyphs[r].look->size) r = i;
    const shape::Glyph& ref = glyphs[r];
    const EmBox rbox = em_box(ref);
    LineMetrics m;
    m.model_offset = model_offset(ref, rbox);
    bool shifts = false;  // some glyph shifts: the line keeps every glyph's shift
    // A glyph's shift and share of the metrics come from its look and face alone: worked out once
    // for each run of glyphs sharing both (taking the same maximum again changes nothing).
    double s = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const shape::Glyph& g = glyphs[i];
        if (i == 0 || g.look != glyphs[i - 1].look || g.face != glyphs[i - 1].face) {
            s = alignment_shift(g, aligns_by_em_box(g) ? em_box(g) : EmBox{}, ref, rbox);
            const double t = s + g.look->baseline_shift;
            // A raised glyph adds to the ascent and a lowered one to the descent, while neither
            // shrinks the other side. With ascent 8 and descent 2, t = 3 gives 11 and 2, and t =
            // -3 gives 8 and 5.
            m.ascent = lib_fmax(m.ascent, g.look->ascent + lib_fmax(t, 0.0));
            m.descent = lib_fmax(m.descent, g.look->descent - lib_fmin(t, 0.0));
            m.leading = lib_fmax(m.leading, g.look->leading);
        }
        // The array starts at the first shifting glyph, filled with zeros for those before it.
        // From then on each glyph appends its shift, zeros included, so the array's indices match
        // the glyphs'.
        if (s != 0 && !std::exchange(shifts, true)) {
            m.shifts.reserve(glyphs.size());
            m.shifts.assign(i, 0.0);  // the glyphs before
        }
        if (shifts) m.shifts.push_back(s);
    }
    return m;
}

double first_baseline(doc::FirstBaseline rule, double ascent, double leading, double minimum) {
    double offset = 0;
    switch (rule) {
        case doc::FirstBaseline::Ascent: offset = ascent; break;
        case doc::FirstBaseline::CapHeight: offset = 0.72 * ascent; break;
        case doc::FirstBaseline::Leading: offset = leading; break;
        case doc::FirstBaseline::XHeight: offset = 0.5 * ascent; break;
        case doc::FirstBaseline::Fixed: offset = 0; break;
    }
    // Fixed leaves the distance to `minimum`, which also stands in when the offset is NaN.
    return std::fmax(offset, minimum);
}

double snap_to_grid(double baseline, double start, double increment) {
    if (!(increment > 0)) return baseline;
    // With start 0 and increment 12, baseline 25 gives a quotient of about 2.08, rounded up to 3,
    // hence 36. The tolerance is taken off the quotient, so that rounding noise just past a grid
    // line does not cost a whole step.
    return start + increment * std::ceil((baseline - start) / increment - EDGE_TOLERANCE);
}

void vertical_justify(FrameText& frame, const FrameSpec& spec) {
    const auto vj = spec.options.verticalJustification;
    if (vj == doc::VerticalJustification::Top || frame.lines.empty()) return;
    std::vector<double> moved(frame.lines.size(), 0.0);
    // A frame without column rectangles is treated as one column, number 0.
    const std::size_t columns = std::max<std::size_t>(frame.columns.size(), 1);
    for (std::size_t c = 0; c < columns; ++c) {
        std::vector<std::size_t> in;
        for (std::size_t i = 0; i < frame.lines.size(); ++i)
            if (frame.lines[i].column == c) in.push_back(i);
        if (in.empty()) continue;
        const Line& last = frame.lines[in.back()];
        // The last line in list order is taken as the lowest, so a column's lines must be stored
        // from top to bottom. A full or overfull column is left as it is.
        const double free = spec.rect.y1 - (last.baseline + last.descent);
        if (!(free > 0)) continue;
        for (std::size_t k = 0; k < in.size(); ++k) {
            double dy = 0;
            if (vj == doc::VerticalJustification::Center) dy = free * 0.5;
            else if (vj == doc::VerticalJustification::Bottom) dy = free;
            else if (in.size() > 1) dy = free * double(k) / double(in.size() - 1);
            moved[in[k]] = dy;
            frame.lines.edit()[in[k]].baseline += dy;
        }
    }
    // Fragments follow the line they are tied to by index, which is why the moves were recorded
    // per line of the frame and not per column.
    for (TableFrag& t : frame.tables)
        if (t.line < moved.size() && moved[t.line] != 0) table::shift(t, moved[t.line]);
}

}  // namespace brivane::compose
