// The searches that compare the moving object with other objects rather than with lines:
// equal spacing, matching sizes and matching angles.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "geom/decompose.h"
#include "geom/units.h"
#include "tools/snap_search.h"

namespace brivane::tools::snap {

namespace {

bool compare_finite(double v) { return std::isfinite(v); }

// One target reduced to an axis: its extent on the axis and across it.
struct Interval {
    double lo, hi;
    double across_lo, across_hi;
};

// A gap between two neighbouring targets.
struct StoredGap {
    // The gap runs from the high edge of one target to the low edge of the next; the across range
    // is the strip both share.
    double size;
    double start, end;
    double across_lo, across_hi;
};

bool across_overlap(const Interval& a, const Interval& b) {
    return a.across_lo <= b.across_hi && b.across_lo <= a.across_hi;
}

std::string measure_label(const Search& s, double length) {
    return geom::format_measure_prec(static_cast<geom::Unit>(s.ctx.view.units), 3, length);
}

// The nearest interval wholly before `end` (low side) or wholly after it (high side), with its
// distance; none when an interval contains or touches `end`.
std::optional<std::pair<const Interval*, double>> neighbour(const std::vector<Interval>& intervals, double end,
                                                            bool low_side) {
    std::optional<std::pair<const Interval*, double>> best;
    for (const Interval& in : intervals) {
        // One interval straddling `end` cancels the whole side, even when a valid gap was found
        // before it.
        if (in.lo < end && end < in.hi) return std::nullopt;
        // Only the facing edge counts as touching. For a low side at 100, an interval 60–100 ends
        // the search, while 100–150 gives a gap of −50 and is passed over below.
        if ((low_side ? in.hi : in.lo) == end) return std::nullopt;
        const double gap = low_side ? end - in.hi : in.lo - end;
        if (gap > 0 && compare_finite(gap) && (!best || gap < best->second)) best = std::pair{&in, gap};
    }
    return best;
}

void push_gap_mark(std::vector<GapMark>& marks, Axis axis, const std::string& label, double start, double end,
                   double across_lo, double across_hi) {
    if (!compare_finite(start) || !compare_finite(end) || !compare_finite(across_lo) || !compare_finite(across_hi) || !(start < end)) return;
    const double c = (across_lo + across_hi) / 2;
    if (!compare_finite(c)) return;
    const geom::Point from = axis == Axis::X ? geom::Point{start, c} : geom::Point{c, start};
    const geom::Point to = axis == Axis::X ? geom::Point{end, c} : geom::Point{c, end};
    const auto same = [](geom::Point a, geom::Point b) {
        return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6;
    };
    for (const GapMark& m : marks)
        if ((same(m.from, from) && same(m.to, to)) || (same(m.from, to) && same(m.to, from))) return;
    marks.push_back({label, from, to});
}

// Marks the moved object's own gaps that equal `size`.
void push_moving_gaps(std::vector<GapMark>& marks, const Interval& moved, const std::vector<Interval>& intervals,
                      Axis axis, const std::string& label, double size) {
    // The neighbours are looked up at the shifted position, so both sides can earn a mark: moved
    // to 110–150 between targets 60–100 and 160–200 with size 10, the object gets marks at 100–110
    // and 150–160.
    for (bool low_side : {true, false}) {
        const auto n = neighbour(intervals, low_side ? moved.lo : moved.hi, low_side);
        // The shifted edges come from floating-point sums, so equality allows 1e-6.
        if (!n || std::fabs(n->second - size) > 1e-6) continue;
        const Interval& other = *n->first;
        const double lo = std::max(other.across_lo, moved.across_lo), hi = std::min(other.across_hi, moved.across_hi);
        if (!(lo <= hi) || !compare_finite(lo) || !compare_finite(hi)) continue;
        if (low_side) push_gap_mark(marks, axis, label, other.hi, moved.lo, lo, hi);
        else push_gap_mark(marks, axis, label, moved.hi, other.lo, lo, hi);
    }
}

// Lengths of an item (and of its members): its own width and height, scaled but not turned by
// its transform, grown by the stroke's outset.
void push_own_lengths(const Search& s, const doc::Item& item, const geom::Affine& parent, bool inherited,
                      std::size_t depth, std::unordered_set<doc::ItemId>& visited, std::vector<double>& out) {
    // `visited` is shared by the whole search, so an item reached twice adds its lengths once; the
    // depth limit ends the recursion on deeply nested groups.
    if (depth >= MAX_DEPTH || !visited.insert(item.id).second || item.hidden) return;
    const geom::Affine t = parent * item.xf;
    if (!t.is_finite()) return;
    // Exclusion passes down: a member of an excluded group offers no lengths, whatever its own id
    // says.
    const bool excluded = inherited || s.excluded(item.id);
    if (is_member_group(item)) {
        for (const auto& member : item.content.group()->items)
            push_own_lengths(s, *member, t, excluded, depth + 1, visited, out);
        return;
    }
    if (excluded) return;
    const auto bounds = item.path.bounds();
    if (!bounds || !bounds->is_finite()) return;
    const doc::Stroke& stroke = item.stroke;
    const double w = stroke.weight;
    double outset = 0.0;
    if (stroke.swatch != doc::SWATCH_NONE && w > 0) {
        // The outset is per side: a path 100 wide with a centred stroke of 4 gets 2 on each side
        // and counts as 104.
        outset = stroke.align == doc::StrokeAlign::Center ? w / 2 : stroke.align == doc::StrokeAlign::Outside ? w : 0.0;
        const bool open = item.path.subpaths.empty() ||
                          std::ranges::any_of(item.path.subpaths, [](const geom::SubPath& p) { return !p.closed; });
        const bool arrows = stroke.start != doc::Arrowhead::None || stroke.end != doc::Arrowhead::None;
        // Arrowheads can only enlarge the outset: a centred weight of 1 gives max(0.5, 5.5 − 1) =
        // 4.5.
        if (open && arrows) outset = std::max(outset, std::max(w, 0.5) * 5.5 - w);
    }
    if (!compare_finite(outset)) return;
    // The scales leave out the turn, so a 100 by 40 box rotated by 30 degrees still offers 100 and
    // 40. A mirrored item can have a negative scale, hence the absolute values.
    const geom::Decomposed dec = geom::decompose(t);
    if (!compare_finite(dec.scale_x) || !compare_finite(dec.scale_y)) return;
    const double width = std::fabs((bounds->width() + 2 * outset) * dec.scale_x);
    const double height = std::fabs((bounds->height() + 2 * outset) * dec.scale_y);
    // Widths and heights share one list, so the moving width can match another item's height.
    if (compare_finite(width)) out.push_back(width);
    if (compare_finite(height)) out.push_back(height);
}

// The rotation candidate nearest to the query's angle, over an item and its members.
struct RotationSearch {
    const Search& s;
    double q;
    double tolerance;
    std::unordered_set<doc::ItemId> visited;
    std::optional<std::pair<double, double>> best;  // angle, distance

    // A group counts with its own angle and its members then follow with theirs. Each angle is
    // read from the accumulated transform, so the turns of enclosing groups are included.
    void push_rotation(const doc::Item& item, const geom::Affine& parent, bool inherited, std::size_t depth) {
        if (depth >= MAX_DEPTH || !visited.insert(item.id).second || item.hidden) return;
        const geom::Affine t = parent * item.xf;
        const bool excluded = inherited || s.excluded(item.id);
        if (!t.is_finite()) return;
        if (!excluded) {
            const double a = angle_of(t);
            // fmod keeps the sign of the difference, so a negative remainder moves up by a full
            // turn before the shorter way round is taken: q = −179 and a = 178 give −357, then 3,
            // so a distance of 3 degrees.
            double r = std::fmod(q - a, 360.0);
            if (r < 0) r += 360.0;
            const double dist = std::min(r, 360.0 - r);
            if (dist <= tolerance && (!best || dist < best->second)) best = std::pair{a, dist};
        }
        if (const auto* g = item.content.group())
            for (const auto& member : g->items) push_rotation(*member, t, excluded, depth + 1);
    }

    void push_parent_rotations() {
        // The shift is ignored because moving an item does not change its angle.
        s.for_each_parent_item([&](const doc::Item& item, double) { push_rotation(item, {}, false, 0); });
    }
};

}  // namespace

// Collects the targets that share the moving rectangle's strip across the axis, lists the free
// gaps between them and picks the smallest shift that makes the distance to a neighbour equal one
// of those gaps. With targets at 0–100 and 120–200 and the moving low edge at 223, the gap is 20,
// the distance 23 and the shift −3.
std::optional<AxisHit> equal_spacing(const Search& s, Axis axis) {
    const geom::Rect& r = s.query.rect;
    if (!s.spread || !(s.t > 0) || !compare_finite(s.t) || !r.is_finite()) return std::nullopt;
    const bool x = axis == Axis::X;
    // The query's corners may come in either order, so both ranges are sorted first.
    const double m_lo = std::min(x ? r.x0 : r.y0, x ? r.x1 : r.y1), m_hi = std::max(x ? r.x0 : r.y0, x ? r.x1 : r.y1);
    const double a_lo = std::min(x ? r.y0 : r.x0, x ? r.y1 : r.x1), a_hi = std::max(x ? r.y0 : r.x0, x ? r.y1 : r.x1);

    std::vector<Interval> intervals;
    for (const auto& item : s.spread->items) {
        const auto box = s.item_target_rect(*item);
        if (!box) continue;
        const Interval in{x ? box->x0 : box->y0, x ? box->x1 : box->y1, x ? box->y0 : box->x0, x ? box->y1 : box->x1};
        if (in.across_lo <= a_hi && a_lo <= in.across_hi) intervals.push_back(in);
    }
    if (intervals.empty()) return std::nullopt;

    std::vector<StoredGap> gaps;
    for (const Interval& a : intervals) {
        if (!compare_finite(a.across_lo) || !compare_finite(a.across_hi)) continue;
        const Interval* nearest = nullptr;
        double nearest_gap = 0.0;
        bool blocked = false;
        for (const Interval& b : intervals) {
            if (&b == &a || !compare_finite(b.across_lo) || !compare_finite(b.across_hi) || !across_overlap(a, b)) continue;
            // A target that starts before a ends and reaches past that end covers a's high edge,
            // so a has no free gap there: 80–150 blocks 0–100, while 20–60 is skipped. Only gaps
            // on the high side of a are recorded.
            if (b.lo < a.hi) {
                if (b.hi > a.hi) {
                    blocked = true;
                    break;
                }
                continue;
            }
            const double gap = b.lo - a.hi;
            if (gap == 0) {
                blocked = true;
                break;
            }
            if (gap > 0 && compare_finite(gap) && (!nearest || gap < nearest_gap)) {
                nearest = &b;
                nearest_gap = gap;
            }
        }
        if (blocked || !nearest) continue;
        const double lo = std::max(a.across_lo, nearest->across_lo), hi = std::min(a.across_hi, nearest->across_hi);
        if (lo <= hi && compare_finite(lo) && compare_finite(hi)) gaps.push_back({nearest_gap, a.hi, nearest->lo, lo, hi});
    }
    if (gaps.empty()) return std::nullopt;

    const auto left = neighbour(intervals, m_lo, true);
    const auto right = neighbour(intervals, m_hi, false);
    std::optional<std::pair<double, double>> best;  // delta, size
    const auto consider = [&](double size, double delta) {
        // A tie keeps the earlier candidate, so the low side, tried first, wins over the high
        // side.
        if (std::fabs(delta) <= s.t && (!best || std::fabs(delta) < std::fabs(best->first))) best = {delta, size};
    };
    if (left)
        for (const StoredGap& g : gaps)
            if (g.size > 0 && compare_finite(g.size)) consider(g.size, g.size - left->second);
    // The sign is the reverse of the low side's: a distance of 23 and a gap of 20 move the object
    // by +3, towards its neighbour.
    if (right)
        for (const StoredGap& g : gaps)
            if (g.size > 0 && compare_finite(g.size)) consider(g.size, right->second - g.size);
    if (!best) return std::nullopt;

    const auto [delta, size] = *best;
    const std::string label = measure_label(s, size);
    AxisHit hit{.delta = delta, .pos = 0.0};
    // The extent is passed with the shift applied, since only there does the chosen distance equal
    // `size`.
    push_moving_gaps(hit.gaps, {m_lo + delta, m_hi + delta, a_lo, a_hi}, intervals, axis, label, size);
    for (const StoredGap& g : gaps)
        if (std::fabs(g.size - size) <= 1e-6)
            push_gap_mark(hit.gaps, axis, label, g.start, g.end, g.across_lo, g.across_hi);
    return hit;
}

// Gathers the lengths of the spread's items and of the parent items into one list, then takes the
// one nearest to the current length within the tolerance.
std::optional<AxisHit> dimensions(const Search& s, Axis axis) {
    const auto& length = axis == Axis::X ? s.query.x_length : s.query.y_length;
    if (!length || !compare_finite(*length)) return std::nullopt;
    const double c = *length;

    std::vector<double> lengths;
    std::unordered_set<doc::ItemId> visited;
    if (s.spread)
        for (const auto& item : s.spread->items) push_own_lengths(s, *item, {}, false, 0, visited, lengths);
    s.for_each_parent_item(
        [&](const doc::Item& item, double) { push_own_lengths(s, item, {}, false, 0, visited, lengths); });

    std::optional<double> best;
    // A length of zero, such as the height of a flat line without a stroke, never matches.
    for (double l : lengths)
        if (l > 0 && compare_finite(l) && std::fabs(l - c) <= s.t && (!best || std::fabs(l - c) < std::fabs(*best - c)))
            best = l;
    if (!best) return std::nullopt;
    const double d = *best - c;
    if (!compare_finite(d)) return std::nullopt;

    const Edges& e = axis == Axis::X ? s.query.x_edges : s.query.y_edges;
    // `dimension` holds the growth and `delta` the shift of the moving edge. For a width of 98
    // against 100 the growth is 2; the shift is 2 for the high edge, −2 for the low edge without
    // the high one, and 1 when both outer edges move without the centre.
    double delta = d;  // the high edge grows
    if (e[0] && !e[2]) delta = -d;
    else if (e[0] && e[2] && !e[1]) delta = d / 2;
    return AxisHit{.dimension = d,
                   .label = measure_label(s, *best),
                   .segment = dimension_segment(s.query.rect, axis, e, d),
                   .delta = delta,
                   .pos = 0.0};
}

Snap rotation(const Search& s) {
    const ViewSettings& v = s.ctx.view;
    const SnapQuery& q = s.query;
    if (!v.smartGuides || !v.smartDimensions || !q.angle || !compare_finite(*q.angle)) return {};
    // The negated comparison also turns away a radius that is not a number.
    if (!(q.radius >= 1) || !compare_finite(q.radius)) return {};
    // The tolerance is a length at the dragged point, turned here into an angle: 4 at a radius of
    // 100 gives about 2.29 degrees, so a grip farther out snaps within a narrower angle.
    const double tolerance = std::atan(s.t / q.radius) * 180.0 / std::numbers::pi;
    if (!compare_finite(tolerance)) return {};

    RotationSearch search{s, *q.angle, tolerance, {}, {}};
    if (s.spread)
        for (const auto& item : s.spread->items) search.push_rotation(*item, {}, false, 0);
    search.push_parent_rotations();
    if (!search.best) return {};

    const double a = search.best->first;
    Snap out;
    // The answer is the target angle itself, not the turn needed to reach it, and it stands even
    // when the label has no finite place.
    out.rotation = a;
    const geom::Point at = to_canvas(s).apply(q.pivot);
    if (at.is_finite()) {
        const double whole = std::round(a);
        // An angle within 1e-6 of a whole number loses its decimals: 29.9999999 reads 30, while
        // 22.5 stays 22.5.
        const std::string text =
            std::fabs(a - whole) <= 1e-6 ? fmt::format("{}", static_cast<long long>(whole)) : fmt::format("{:.1f}", a);
        out.overlays.push_back(Overlay::Label{text, at});
    }
    return out;
}

}  // namespace brivane::tools::snap
