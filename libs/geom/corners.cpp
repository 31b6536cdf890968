/*
 * Turns corner settings into drawn outline geometry. apply walks the contours and either exports
 * one as it stands or rebuilds it anchor by anchor, replacing a qualifying sharp corner with a
 * short run of lines and curves between two points on its edges. has_effect decides for a single
 * corner, and is_none uses the same test to rule out work for the whole path. The two name
 * functions translate between shapes and text through one shared table.
 */
#include "geom/corners.h"

#include <algorithm>
#include <vector>

#include "json/record.h"

namespace brivane::geom::corners {

namespace {

// Indexed by the numeric value of CornerShape in both directions, so the order here must match the
// enum.
constexpr std::array<std::string_view, 6> SHAPE_NAMES{"none", "rounded", "inverseRounded", "inset", "bevel", "fancy"};

constexpr double K = 0.5522847498307936;
constexpr double ONE_MINUS_K = 0.44771525016920644;

// A NaN size compares false here and so counts as no effect.
bool has_effect(const Corner& c) { return c.shape != CornerShape::none && c.size > 0.0; }

bool anchor_has_handle(const Anchor& a) { return a.has_in() || a.has_out(); }

}  // namespace

std::string_view corner_shape_name(CornerShape s) {
    // A value beyond the table, possible through a cast, reads as "none" instead of indexing past
    // the end.
    const auto i = static_cast<std::size_t>(s);
    return i < SHAPE_NAMES.size() ? SHAPE_NAMES[i] : SHAPE_NAMES[0];
}

// The match is exact, including case. The text "none" yields CornerShape::none, while unknown text
// yields an empty optional, so callers can tell the two apart.
std::optional<CornerShape> corner_shape_from_name(std::string_view name) {
    for (std::size_t i = 0; i < SHAPE_NAMES.size(); ++i) {
        if (SHAPE_NAMES[i] == name) return static_cast<CornerShape>(i);
    }
    return std::nullopt;
}

bool CornerOptions::is_none() const { return std::none_of(corners.begin(), corners.end(), has_effect); }

BezPath apply(const PathData& path, const CornerOptions& options) {
    BezPath out;
    const bool none = options.is_none();
    for (const auto& sp : path.subpaths) {
        const std::size_t n = sp.anchors.size();
        // Open contours, those with fewer than three anchors and those with a handle on every
        // anchor take the plain export.
        if (none || !sp.closed || n < 3 || std::all_of(sp.anchors.begin(), sp.anchors.end(), anchor_has_handle)) {
            sp.to_bezpath_into(out);
            continue;
        }
        // The first point put out has to be a move_to; the lambda tracks this because that point
        // may be an anchor or the start of a corner effect.
        bool started = false;
        auto to = [&](Point p) {
            if (started) {
                out.line_to(p);
            } else {
                out.move_to(p);
                started = true;
            }
        };
        for (std::size_t i = 0; i < n; ++i) {
            const Anchor& cur = sp.anchors[i];
            // Adding n before subtracting keeps the unsigned index from wrapping below zero at
            // anchor 0.
            const Anchor& prev = sp.anchors[(i + n - 1) % n];
            const Point P = cur.point;
            const Point A = prev.point;
            const Point B = sp.anchors[(i + 1) % n].point;
            const Corner& C = options.corners[i % 4];
            // In a contour that mixes curved and straight anchors, only an anchor without handles
            // whose previous anchor has no out handle takes an effect.
            const bool eligible = !anchor_has_handle(cur) && !prev.has_out();
            if (!has_effect(C) || !eligible) {
                to(P);
                continue;
            }
            const double lA = (A - P).hypot();
            const double lB = (B - P).hypot();
            if (lA < 1e-9 || lB < 1e-9) continue;
            // Half of each edge is the limit, so effects at both ends of an edge cannot overlap:
            // on an edge of 10 with sizes of 8, each is cut to 5 and they meet in the middle.
            const double r = std::min({C.size, lA / 2.0, lB / 2.0});
            const Vec2 uA = (A - P) / lA;
            const Vec2 uB = (B - P) / lB;
            // The fancy shape is laid out on a grid three units wide, so its unit is a third: with
            // r = 6 the unit is 2 and at(3, 0) still lies 6 from the corner.
            const double unit = C.shape == CornerShape::fancy ? r / 3.0 : r;
            // Coordinates along the two edges, a towards the previous anchor and b towards the
            // next, so the shapes also follow corners that are not square. With P = (0, 0), A =
            // (0, 10), B = (10, 0) and r = 4, at(1, 0) is (0, 4) and at(0, 1) is (4, 0).
            auto at = [&](double a, double b) { return P + (a * unit) * uA + (b * unit) * uB; };
            switch (C.shape) {
                case CornerShape::rounded:
                    to(at(1, 0));
                    // Both controls lie on the edges, so the curve leaves and meets them without a
                    // kink; at a right angle it comes close to a quarter circle.
                    out.curve_to(at(ONE_MINUS_K, 0), at(0, ONE_MINUS_K), at(0, 1));
                    break;
                case CornerShape::inverseRounded:
                    to(at(1, 0));
                    // The controls sit on the inner side, which bends the curve around P and cuts
                    // a hollow into the corner.
                    out.curve_to(at(1, K), at(K, 1), at(0, 1));
                    break;
                case CornerShape::inset:
                    to(at(1, 0));
                    out.line_to(at(1, 1));
                    out.line_to(at(0, 1));
                    break;
                case CornerShape::bevel:
                    to(at(1, 0));
                    out.line_to(at(0, 1));
                    break;
                case CornerShape::fancy:
                    to(at(3, 0));
                    out.line_to(at(2, 1));
                    out.curve_to(at(2, 1 + K), at(1 + K, 2), at(2, 2));
                    out.curve_to(at(2, 1 + K), at(1 + K, 2), at(1, 2));
                    out.line_to(at(0, 3));
                    break;
                case CornerShape::none: break;
            }
        }
        // The closing element supplies the edge back to the first point put out; with no point put
        // out there is nothing to close.
        if (started) out.close_path();
    }
    return out;
}

}  // namespace brivane::geom::corners

namespace brivane::json {

// Supplies the instantiation that the extern template declaration in the header promises; without
// it, users of this codec would fail to link.
template struct Codec<geom::corners::Corner>;

}  // namespace brivane::json
