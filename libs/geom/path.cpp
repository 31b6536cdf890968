/*
 * Converts anchor contours to and from drawing elements, and also maps, measures, splits and
 * prints them. Segments are not stored: segment i is worked out from anchor i and the next one,
 * wrapping to anchor 0 when closed, and segment_count sets how many there are for export, bounds
 * and nearest. from_bezpath goes the other way, collecting handles as elements arrive and settling
 * anchor kinds once a contour is complete. Nothing is cached, so a change to the anchors shows in
 * the next call.
 */
#include "geom/path.h"

#include <cmath>

#include <fmt/format.h>

#include "json/record.h"

namespace brivane::geom {

// The cross product tests for one line and the dot product rejects handles that point the same
// way. For handles (-10, 0) and (20, 0.00001) the cross product is 0.0001 in size against a limit
// of 0.0002, so the anchor is smooth; with (20, 0.001) it is 0.01 and the anchor is a corner.
AnchorKind smooth_rule(Point point, Point handle_in, Point handle_out) {
    const Vec2 u = handle_in - point;
    const Vec2 v = handle_out - point;
    const double lu = u.hypot();
    const double lv = v.hypot();
    // Written so that a NaN anywhere makes a comparison false and the anchor a corner.
    const bool smooth = lu > HANDLE_EPSILON && lv > HANDLE_EPSILON &&
                        std::abs(u.cross(v)) <= 1e-6 * std::max(lu, 1.0) * std::max(lv, 1.0) && u.dot(v) < 0.0;
    return smooth ? AnchorKind::Smooth : AnchorKind::Corner;
}

// ---------------------------------------------------------------------------------------------
// SubPath

std::size_t SubPath::segment_count() const {
    const std::size_t n = anchors.size();
    if (n < 2) return 0;
    return closed ? n : n - 1;
}

// Needs at least one anchor, as n is a divisor. A straight segment comes out as a cubic whose
// controls sit on its end points.
CubicBez SubPath::segment_cubic(std::size_t i) const {
    const std::size_t n = anchors.size();
    const Anchor& a = anchors[i % n];
    const Anchor& b = anchors[(i + 1) % n];
    return {a.point, a.handle_out, b.handle_in, b.point};
}

bool SubPath::segment_is_curve(std::size_t i) const {
    const std::size_t n = anchors.size();
    return anchors[i % n].has_out() || anchors[(i + 1) % n].has_in();
}

void SubPath::to_bezpath_into(BezPath& path) const {
    const std::size_t n = anchors.size();
    if (n == 0) return;
    // A lone anchor still puts out its move_to, so it is not lost from the drawn path.
    path.move_to(anchors[0].point);
    const std::size_t segs = segment_count();
    for (std::size_t i = 0; i < segs; ++i) {
        const Anchor& a = anchors[i];
        // A closed contour draws its last segment back to anchor 0 explicitly, since close_path
        // alone could not carry a curve. from_bezpath removes the repeated point again.
        const Anchor& b = anchors[(i + 1) % n];
        if (segment_is_curve(i)) {
            path.curve_to(a.handle_out, b.handle_in, b.point);
        } else {
            path.line_to(b.point);
        }
    }
    if (closed) path.close_path();
}

std::optional<std::size_t> SubPath::insert_anchor(std::size_t segment, double t) {
    const std::size_t n = anchors.size();
    if (n == 0 || segment >= n || !std::isfinite(t)) return std::nullopt;
    const std::size_t ia = segment % n;
    const std::size_t ib = (segment + 1) % n;
    const bool curve = segment_is_curve(segment);
    // The split is computed before any anchor changes, because both halves depend on the old
    // handles.
    const auto [left, right] = segment_cubic(segment).subdivide(t);
    Anchor fresh;
    if (!curve) {
        // On a straight segment the neighbours keep their handles on their points, so both halves
        // remain lines.
        fresh = Anchor::corner(left.p3);
    } else {
        // The outer handles get shorter but keep their direction for a t between 0 and 1, so the
        // neighbours' kinds can stay.
        anchors[ia].handle_out = left.p1;
        anchors[ib].handle_in = right.p2;
        fresh = Anchor{left.p3, left.p2, right.p1, AnchorKind::Smooth};
    }
    // Insertion comes last because it shifts the indexes ia and ib refer to. In a closed contour
    // of four, splitting segment 3 adjusts anchor 0 and puts the new anchor at the end, index 4.
    anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(segment + 1), fresh);
    return segment + 1;
}

// ---------------------------------------------------------------------------------------------
// PathData

BezPath PathData::to_bezpath() const {
    BezPath out;
    for (const auto& sp : subpaths) sp.to_bezpath_into(out);
    return out;
}

PathData PathData::from_bezpath(const BezPath& path) {
    PathData out;
    std::optional<SubPath> current;
    Point cur;
    // Stores the contour being built, if there is one, and resets it. Kinds wait until now because
    // an anchor's out handle arrives with the element after it.
    auto finish = [&](bool closed) {
        if (current && !current->anchors.empty()) {
            current->closed = closed;
            for (auto& a : current->anchors) a.kind = smooth_rule(a.point, a.handle_in, a.handle_out);
            out.subpaths.push_back(std::move(*current));
        }
        current.reset();
    };
    auto curve = [&](Point c1, Point c2, Point p) {
        // Drawing may go on after a close without a new MoveTo; the next contour then starts at
        // the current point.
        if (!current) current = SubPath{{Anchor::corner(cur)}, false};
        current->anchors.back().handle_out = c1;
        current->anchors.push_back(Anchor{p, c2, p, AnchorKind::Corner});
        cur = p;
    };
    for (const auto& el : path.elements()) {
        switch (el.kind) {
            case PathElKind::MoveTo:
                finish(false);
                current = SubPath{{Anchor::corner(el.p0)}, false};
                cur = el.p0;
                break;
            case PathElKind::LineTo:
                if (!current) current = SubPath{{Anchor::corner(cur)}, false};
                current->anchors.push_back(Anchor::corner(el.p0));
                cur = el.p0;
                break;
            case PathElKind::QuadTo: {
                const Point s = cur;
                const Point c = el.p0;
                const Point p = el.p1;
                // A quadratic equals the cubic whose controls lie two thirds of the way from each
                // end to its control point. From (0, 0) over (3, 3) to (6, 0) they are (2, 2) and
                // (4, 2).
                curve(s + (2.0 / 3.0) * (c - s), p + (2.0 / 3.0) * (c - p), p);
                break;
            }
            case PathElKind::CurveTo: curve(el.p0, el.p1, el.p2); break;
            case PathElKind::ClosePath:
                if (current) {
                    auto& as = current->anchors;
                    // When the last point has returned to the start, it is the same anchor written
                    // twice. It is dropped, and its in handle, which shapes the closing segment,
                    // moves to the first anchor.
                    if (as.size() >= 2 && as.front().point.distance(as.back().point) < 1e-7) {
                        as.front().handle_in = as.back().handle_in;
                        as.pop_back();
                    }
                    // Must be read before finish, which moves the contour away and leaves the
                    // reference as invalid. Elements after the close continue from this start
                    // point.
                    cur = as.front().point;
                    finish(true);
                }
                break;
        }
    }
    // Stores a final contour that was not closed.
    finish(false);
    return out;
}

// Handles are absolute, so they are mapped like points, translation included. The kind is not
// recomputed.
void PathData::transform(const Affine& a) {
    for (auto& sp : subpaths) {
        for (auto& an : sp.anchors) {
            an.point = a.apply(an.point);
            an.handle_in = a.apply(an.handle_in);
            an.handle_out = a.apply(an.handle_out);
        }
    }
}

PathData PathData::transformed(const Affine& a) const {
    PathData r = *this;
    r.transform(a);
    return r;
}

std::optional<Rect> PathData::bounds() const { return bounds_under(Affine::identity()); }

// Unites the boxes of the mapped segments. A curve needs the cubic's own box, since its handles
// may reach beyond the curve, while a line needs just its two ends.
std::optional<Rect> PathData::bounds_under(const Affine& m) const {
    std::size_t total = 0;
    std::optional<Rect> r;
    for (const auto& sp : subpaths) {
        const std::size_t n = sp.anchors.size();
        total += n;
        const std::size_t segs = sp.segment_count();
        if (segs == 0) continue;
        // Each anchor's point is mapped once; the closing segment ends on the first.
        const Point first = m.apply(sp.anchors[0].point);
        Point p0 = first;
        for (std::size_t i = 0; i < segs; ++i) {
            const Anchor& a = sp.anchors[i];
            const Anchor& b = sp.anchors[i + 1 == n ? 0 : i + 1];
            const Point p3 = i + 1 == n ? first : m.apply(b.point);
            // A segment is a curve when either mapped handle is extended, as in the mapped path.
            // Handles that stand on their points map onto them: a line, found without mapping.
            const auto curve = [&] {
                if (a.handle_out == a.point && b.handle_in == b.point) return false;
                const Point p1 = m.apply(a.handle_out), p2 = m.apply(b.handle_in);
                return p1.distance(p0) > HANDLE_EPSILON || p2.distance(p3) > HANDLE_EPSILON;
            };
            const Rect box = curve() ? CubicBez{p0, m.apply(a.handle_out), m.apply(b.handle_in), p3}.bounding_box()
                                     : Rect::from_points(p0, p3);
            r = r ? r->union_with(box) : box;
            // The end of this segment is the start of the next, which saves mapping it again.
            p0 = p3;
        }
    }
    if (total == 0) return std::nullopt;
    if (r && total > 1) return r;
    // One anchor, or lone points and no segment: the box around the points.
    std::optional<Rect> points;
    for (const auto& sp : subpaths)
        for (const auto& a : sp.anchors) {
            const Point p = m.apply(a.point);
            points = points ? points->union_pt(p) : Rect::from_point(p);
        }
    return points;
}

// Tries the segments in order and replaces the best on a strictly smaller distance, so a tie stays
// with the earlier segment.
std::optional<PathHit> PathData::nearest(Point q) const {
    std::optional<PathHit> best;
    for (std::size_t si = 0; si < subpaths.size(); ++si) {
        const SubPath& sp = subpaths[si];
        if (sp.anchors.size() < 2) continue;
        const std::size_t segs = sp.segment_count();
        for (std::size_t i = 0; i < segs; ++i) {
            // Straight segments are searched as cubics too, so t is not the share of the length:
            // at t = 0.25 a line of 100 has covered 15.625. insert_anchor splits the same cubic,
            // so a hit's segment and t lead it to the hit point.
            const CubicBez c = sp.segment_cubic(i);
            const Nearest n = c.nearest(q, 1e-6);
            const double d = std::sqrt(n.distance_sq);
            if (!best || d < best->distance) best = PathHit{c.eval(n.t), si, i, n.t, d};
        }
    }
    return best;
}

// Handles count as well as points, so one bad handle is enough for false; a path without anchors
// gives true.
bool PathData::is_finite() const {
    for (const auto& sp : subpaths) {
        for (const auto& a : sp.anchors) {
            if (!a.point.is_finite() || !a.handle_in.is_finite() || !a.handle_out.is_finite()) return false;
        }
    }
    return true;
}

std::string debug_string(const Anchor& a) {
    return fmt::format("Anchor({}, in {}, out {}, {})", debug_string(a.point), debug_string(a.handle_in),
                       debug_string(a.handle_out), a.kind == AnchorKind::Smooth ? "Smooth" : "Corner");
}

// A space follows each anchor, the last one included, and a path without contours prints as
// PathData[].
std::string debug_string(const PathData& p) {
    std::string s = "PathData[";
    for (const auto& sp : p.subpaths) {
        s += sp.closed ? "closed{" : "open{";
        for (const auto& a : sp.anchors) s += debug_string(a) + " ";
        s += "}";
    }
    return s + "]";
}

}  // namespace brivane::geom

namespace brivane::json {

// Pairs with the extern template declaration in the header, which stops other users from
// instantiating this codec implicitly.
template struct Codec<geom::SubPath>;

}  // namespace brivane::json
