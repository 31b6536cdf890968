/*
 * Cuts a contour at two positions and reassembles what is left. Both operations first pass through
 * order, which sorts and clamps the positions and ensures that prefix and suffix return non-empty
 * lists, something the later front() and back() calls rely on. erase then keeps or joins the outer
 * pieces, while smooth bridges them with a fit through samples of the stretch between. Afterwards
 * set_kinds and merge_coincident tidy the seams, since a cut that falls on an anchor leaves two
 * anchors at one place.
 */
#include "geom/edit_path.h"

#include <algorithm>
#include <cmath>

#include "geom/freehand.h"

namespace brivane::geom::edit_path {

namespace {

// Indexes wrap, so the last segment of a closed contour runs back to anchor 0. The list must not
// be empty, as n is a divisor.
CubicBez cubic_of(const std::vector<Anchor>& anchors, std::size_t s) {
    const std::size_t n = anchors.size();
    const Anchor& a = anchors[s % n];
    const Anchor& b = anchors[(s + 1) % n];
    return {a.point, a.handle_out, b.handle_in, b.point};
}

void set_kinds(std::vector<Anchor>& as) {
    for (auto& a : as) a.kind = smooth_rule(a.point, a.handle_in, a.handle_out);
}

// Of two consecutive anchors closer than 1e-6 the earlier stays and takes the later's out handle.
void merge_coincident(std::vector<Anchor>& as) {
    std::vector<Anchor> out;
    out.reserve(as.size());
    for (const auto& a : as) {
        if (!out.empty() && out.back().point.distance(a.point) < 1e-6) {
            // The kept in handle shapes the segment before the pair and the taken out handle the
            // one after; the two handles dropped belonged to the tiny segment between them.
            out.back().handle_out = a.handle_out;
        } else {
            out.push_back(a);
        }
    }
    as = std::move(out);
}

// Measures straight from point to point and ignores handles.
double polyline_length(const std::vector<Anchor>& as) {
    double len = 0.0;
    for (std::size_t i = 1; i < as.size(); ++i) len += as[i - 1].point.distance(as[i].point);
    return len;
}

std::vector<Anchor> working_anchors(const SubPath& c) {
    std::vector<Anchor> w = c.anchors;
    // With the first anchor repeated at the end, a closed contour can be cut like an open one, its
    // closing segment included.
    if (c.closed && !w.empty()) w.push_back(w.front());
    return w;
}

// Positions in order (earlier first; of equal ones the first given), or none when either lies
// outside the contour's segments or its parameter is not finite.
struct Span {
    std::size_t s1;
    double t1;
    std::size_t s2;
    double t2;
};

std::optional<Span> order(const SubPath& c, std::size_t a, std::size_t b, double ta, double tb) {
    const std::size_t segs = c.segment_count();
    if (segs == 0 || a >= segs || b >= segs || !std::isfinite(ta) || !std::isfinite(tb)) return std::nullopt;
    ta = std::clamp(ta, 0.0, 1.0);
    tb = std::clamp(tb, 0.0, 1.0);
    // Segment plus parameter serves as one running position: (2, 0.25) is 2.25 and comes after (1,
    // 0.5) at 1.5. Equal sums, such as (0, 1) and (1, 0), keep the given order.
    if (static_cast<double>(b) + tb < static_cast<double>(a) + ta) return Span{b, tb, a, ta};
    return Span{a, ta, b, tb};
}

}  // namespace

std::vector<Anchor> prefix(const std::vector<Anchor>& anchors, const std::vector<Anchor>& working, std::size_t s,
                           double t) {
    if (anchors.empty() || s + 1 >= working.size()) return {};
    const auto [first, second] = cubic_of(anchors, s).subdivide(t);
    std::vector<Anchor> out(working.begin(), working.begin() + static_cast<std::ptrdiff_t>(s + 1));
    // The last whole anchor gets the shortened handle of the split cubic, so the part before the
    // cut keeps its shape.
    out.back().handle_out = first.p1;
    out.push_back(Anchor{first.p3, first.p2, first.p3, AnchorKind::Corner});
    return out;
}

std::vector<Anchor> suffix(const std::vector<Anchor>& anchors, const std::vector<Anchor>& working, std::size_t s,
                           double t) {
    if (anchors.empty() || s + 1 >= working.size()) return {};
    const auto [first, second] = cubic_of(anchors, s).subdivide(t);
    std::vector<Anchor> out;
    out.reserve(working.size() - s);
    out.push_back(Anchor{second.p0, second.p0, second.p1, AnchorKind::Corner});
    out.insert(out.end(), working.begin() + static_cast<std::ptrdiff_t>(s + 1), working.end());
    // Index 1 exists because s + 1 is below working.size(), so at least one working anchor follows
    // the cut.
    out[1].handle_in = second.p2;
    return out;
}

std::vector<SubPath> erase(const SubPath& contour, std::size_t a, std::size_t b, double ta, double tb) {
    const auto span = order(contour, a, b, ta, tb);
    if (!span) return {contour};
    const auto& [s1, t1, s2, t2] = *span;
    std::vector<SubPath> out;
    if (!contour.closed) {
        for (auto piece :
             {prefix(contour.anchors, contour.anchors, s1, t1), suffix(contour.anchors, contour.anchors, s2, t2)}) {
            set_kinds(piece);
            merge_coincident(piece);
            // An erased stretch that reaches an end of the contour leaves a piece of no real
            // length there, and this drops it. Erasing from the very start to the very end returns
            // an empty list.
            if (piece.size() >= 2 && polyline_length(piece) > 0.001) out.push_back(SubPath{std::move(piece), false});
        }
        return out;
    }
    const std::vector<Anchor> w = working_anchors(contour);
    // Removing a stretch opens a closed contour, so the result starts at the later cut, passes the
    // old start and ends at the earlier cut. With four anchors and the stretch 1.5 to 2.5 it holds
    // the cut at 2.5, anchors 3, 0 and 1, then the cut at 1.5.
    std::vector<Anchor> joined = suffix(contour.anchors, w, s2, t2);
    const std::vector<Anchor> head = prefix(contour.anchors, w, s1, t1);
    // The tail ends in a copy of anchor 0 and the head begins with it. The head's version is
    // skipped on insertion, but its out handle must be kept, as it was shortened if the earlier
    // cut lies in segment 0.
    joined.back().handle_out = head.front().handle_out;
    joined.insert(joined.end(), head.begin() + 1, head.end());
    set_kinds(joined);
    merge_coincident(joined);
    if (joined.size() >= 2) out.push_back(SubPath{std::move(joined), false});
    return out;
}

SubPath smooth(const SubPath& contour, std::size_t a, std::size_t b, double ta, double tb, double tolerance) {
    const auto span = order(contour, a, b, ta, tb);
    if (!span) return contour;
    const auto& [s1, t1, s2, t2] = *span;
    const std::size_t n = contour.anchors.size();
    const double p1 = static_cast<double>(s1) + t1;
    const double d = static_cast<double>(s2) + t2 - p1;
    // Index of the last segment that can be sampled.
    const double last = n < 2 ? 0.0 : static_cast<double>(contour.closed ? n - 1 : n - 2);

    std::vector<Point> samples;
    samples.reserve(65);
    for (int k = 0; k <= 64; ++k) {
        // Takes 65 evenly spaced positions, both ends included: from 0.5 to 2.5 the step is
        // 0.03125.
        const double p = p1 + k * d * 0.015625;
        // The end of the contour belongs to the last segment at t = 1. For a closed contour of
        // four anchors, position 4 becomes segment 3 with t = 1, not a fifth segment.
        const double idx = std::clamp(std::floor(p), 0.0, last);
        const double t = std::clamp(p - idx, 0.0, 1.0);
        samples.push_back(cubic_of(contour.anchors, static_cast<std::size_t>(idx)).eval(t));
    }
    const std::vector<Anchor> fitted = freehand::fit(samples, false, 2.0 * std::max(tolerance, 0.5));
    // A stretch without length collapses to one sample, which leaves nothing to refit.
    if (fitted.size() < 2) return contour;

    const std::vector<Anchor> w = working_anchors(contour);
    std::vector<Anchor> out = prefix(contour.anchors, w, s1, t1);
    const std::vector<Anchor> tail = suffix(contour.anchors, w, s2, t2);
    // The fit begins and ends on the two cuts, so its first anchor and the tail's first anchor are
    // skipped, and their out handles move to the anchors already in place.
    out.back().handle_out = fitted.front().handle_out;
    out.insert(out.end(), fitted.begin() + 1, fitted.end());
    out.back().handle_out = tail.front().handle_out;
    out.insert(out.end(), tail.begin() + 1, tail.end());
    set_kinds(out);
    merge_coincident(out);
    // For a closed contour the list starts with anchor 0 and ends with its copy. The copy goes,
    // but its in handle is carried over because a cut in the closing segment may have shortened
    // it.
    if (contour.closed && out.size() >= 3 && out.back().point.distance(out.front().point) < 1e-6) {
        out.front().handle_in = out.back().handle_in;
        out.pop_back();
    }
    // Kinds were set before merging, and a merged anchor may since have received an out handle
    // that lines up with its in handle.
    for (auto& an : out) {
        if (an.kind == AnchorKind::Corner && an.has_in() && an.has_out() &&
            smooth_rule(an.point, an.handle_in, an.handle_out) == AnchorKind::Smooth) {
            an.kind = AnchorKind::Smooth;
        }
    }
    return SubPath{std::move(out), contour.closed};
}

}  // namespace brivane::geom::edit_path
