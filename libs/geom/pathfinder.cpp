#include "geom/pathfinder.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <2geom/bezier-curve.h>
#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>
#include <clipper.hpp>

namespace brivane::geom::pathfinder {

namespace {

// One closed contour as a list of cubic segments, each starting where the previous ended.
using Contour = std::vector<CubicBez>;
using Contours = std::vector<Contour>;

enum class Bool { unite, a_minus_b, b_minus_a, intersect };

Contours to_contours(const PathData& p) {
    Contours out;
    for (const auto& sp : p.subpaths) {
        const std::size_t n = sp.anchors.size();
        // A contour that cannot be drawn (fewer than two anchors, or a coordinate that is not
        // finite) takes no part.
        if (n < 2 || !PathData{{sp}}.is_finite()) continue;
        Contour c;
        c.reserve(n);
        for (std::size_t i = 0; i < n; ++i) c.push_back(sp.segment_cubic(i));
        out.push_back(std::move(c));
    }
    return out;
}

Geom::Point gp(Point p) { return {p.x, p.y}; }
Point bp(const Geom::Point& p) { return {p[Geom::X], p[Geom::Y]}; }

bool degenerate(const CubicBez& c) { return c.p0 == c.p1 && c.p1 == c.p2 && c.p2 == c.p3; }

// Whether the segment is a straight line: both handles on the chord, within it. The boolean
// operations go wrong on lines drawn as cubics (their derivative vanishes at both ends), so
// these go in as line segments.
bool straight(const CubicBez& c) {
    const auto d = c.p3 - c.p0;
    const double len2 = d.x * d.x + d.y * d.y;
    if (len2 == 0.0) return false;
    const auto on_chord = [&](Point q) {
        const auto v = q - c.p0;
        const double cross = d.x * v.y - d.y * v.x;
        const double along = d.x * v.x + d.y * v.y;
        return std::abs(cross) <= 1e-9 * len2 && along >= 0.0 && along <= len2;
    };
    return on_chord(c.p1) && on_chord(c.p2);
}

Geom::PathVector to_geom(const Contours& cs) {
    Geom::PathVector pv;
    for (const auto& c : cs) {
        Geom::Path path(gp(c.front().p0));
        for (const auto& s : c) {
            if (degenerate(s)) continue;
            if (straight(s)) path.appendNew<Geom::LineSegment>(gp(s.p3));
            else path.appendNew<Geom::CubicBezier>(gp(s.p1), gp(s.p2), gp(s.p3));
        }
        path.close(true);
        if (!path.empty()) pv.push_back(path);
    }
    return pv;
}

Contours from_geom(const Geom::PathVector& pv) {
    Contours out;
    for (const auto& path : pv) {
        Contour c;
        for (std::size_t i = 0; i < path.size_default(); ++i) {
            const Geom::Curve& curve = path[i];
            const auto* bc = dynamic_cast<const Geom::BezierCurve*>(&curve);
            if (bc && bc->order() == 1) {
                const Point a = bp(bc->controlPoint(0)), b = bp(bc->controlPoint(1));
                c.push_back({a, a, b, b});
            } else if (bc && bc->order() == 2) {
                c.push_back(QuadBez{bp(bc->controlPoint(0)), bp(bc->controlPoint(1)), bp(bc->controlPoint(2))}.raise());
            } else if (bc && bc->order() == 3) {
                c.push_back({bp(bc->controlPoint(0)), bp(bc->controlPoint(1)), bp(bc->controlPoint(2)),
                             bp(bc->controlPoint(3))});
            } else {
                // Other curve kinds do not come out of cubic inputs; follow them by short lines.
                Point prev = bp(curve.initialPoint());
                for (int k = 1; k <= 32; ++k) {
                    const Point q = bp(curve.pointAt(k / 32.0));
                    c.push_back({prev, prev, q, q});
                    prev = q;
                }
            }
        }
        if (!c.empty()) out.push_back(std::move(c));
    }
    return out;
}

// Fallback on flattened contours, in integer units of 1/1000 point.
constexpr double CLIPPER_SCALE = 1000.0;

ClipperLib::Paths to_clipper(const Contours& cs) {
    ClipperLib::Paths out;
    for (const auto& c : cs) {
        BezPath bp;
        bp.move_to(c.front().p0);
        for (const auto& s : c) bp.curve_to(s.p1, s.p2, s.p3);
        ClipperLib::Path poly;
        bp.flatten(ACCURACY * 0.5, [&](const PathEl& el) {
            if (auto e = el.end_point()) {
                poly.push_back({static_cast<ClipperLib::cInt>(std::llround(e->x * CLIPPER_SCALE)),
                                static_cast<ClipperLib::cInt>(std::llround(e->y * CLIPPER_SCALE))});
            }
        });
        if (poly.size() >= 3) out.push_back(std::move(poly));
    }
    return out;
}

Contours from_clipper(const ClipperLib::Paths& paths) {
    Contours out;
    for (const auto& poly : paths) {
        if (poly.size() < 2) continue;
        Contour c;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            const Point pa{a.X / CLIPPER_SCALE, a.Y / CLIPPER_SCALE};
            const Point pb{b.X / CLIPPER_SCALE, b.Y / CLIPPER_SCALE};
            c.push_back({pa, pa, pb, pb});
        }
        out.push_back(std::move(c));
    }
    return out;
}

// None when the coordinates lie beyond the clipper's integer range.
std::optional<Contours> run_clipper(const Contours& a, const Contours& b, Bool op) {
    try {
        ClipperLib::Clipper clipper;
        const bool swap = op == Bool::b_minus_a;
        clipper.AddPaths(to_clipper(swap ? b : a), ClipperLib::ptSubject, true);
        clipper.AddPaths(to_clipper(swap ? a : b), ClipperLib::ptClip, true);
        const ClipperLib::ClipType type = op == Bool::unite       ? ClipperLib::ctUnion
                                          : op == Bool::intersect ? ClipperLib::ctIntersection
                                                                  : ClipperLib::ctDifference;
        ClipperLib::Paths solution;
        clipper.Execute(type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        return from_clipper(solution);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The even-odd filled area of flattened contours, in square points.
double filled_area(const Contours& cs) {
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(to_clipper(cs), ClipperLib::ptSubject, true);
        ClipperLib::Paths tidy;
        clipper.Execute(ClipperLib::ctUnion, tidy, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        double area = 0.0;
        for (const auto& poly : tidy) area += ClipperLib::Area(poly);
        return std::abs(area) / (CLIPPER_SCALE * CLIPPER_SCALE);
    } catch (const std::exception&) {
        return 0.0;
    }
}

Contours run(const Contours& a, const Contours& b, Bool op) {
    const std::optional<Contours> polygons = run_clipper(a, b, op);
    try {
        Geom::PathIntersectionGraph graph(to_geom(a), to_geom(b), ACCURACY);
        if (graph.valid()) {
            Contours curved;
            switch (op) {
                case Bool::unite: curved = from_geom(graph.getUnion()); break;
                case Bool::a_minus_b: curved = from_geom(graph.getAminusB()); break;
                case Bool::b_minus_a: curved = from_geom(graph.getBminusA()); break;
                case Bool::intersect: curved = from_geom(graph.getIntersection()); break;
            }
            // The curved result keeps the operands' curves; the flattened one is the check on it,
            // taken instead when their areas disagree beyond the flattening's error.
            if (!polygons) return curved;
            const double want = filled_area(*polygons);
            const double got = filled_area(curved);
            const double scale = std::max(filled_area(a), filled_area(b));
            if (std::abs(got - want) <= 1e-3 * scale + 1e-3) return curved;
        }
    } catch (const std::exception&) {
        // The polygon clipper's result stands.
    }
    return polygons.value_or(Contours{});
}

Contours union_of(const std::vector<Contours>& ops, std::size_t from, std::size_t to) {
    Contours acc;
    for (std::size_t i = from; i < to; ++i) {
        if (acc.empty()) acc = ops[i];
        else if (!ops[i].empty()) acc = run(acc, ops[i], Bool::unite);
    }
    return acc;
}

std::optional<PathData> to_path(const Contours& cs) {
    PathData out;
    for (const auto& c : cs) {
        if (c.empty()) continue;
        std::vector<Anchor> as{Anchor::corner(c.front().p0)};
        for (const auto& s : c) {
            as.back().handle_out = s.p1;
            as.push_back(Anchor{s.p3, s.p2, s.p3, AnchorKind::Corner});
        }
        if (as.size() > 2 && as.back().point.distance(as.front().point) < 1e-6) {
            as.front().handle_in = as.back().handle_in;
            as.pop_back();
        }
        for (auto& an : as) an.kind = smooth_rule(an.point, an.handle_in, an.handle_out);
        out.subpaths.push_back(SubPath{std::move(as), true});
    }
    if (out.subpaths.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::optional<PathData> combine(std::uint8_t operation, const std::vector<PathData>& operands) {
    std::vector<Contours> ops;
    for (const auto& p : operands) {
        Contours c = to_contours(p);
        if (!c.empty()) ops.push_back(std::move(c));
    }
    const std::size_t k = ops.size();
    if (k == 0) return std::nullopt;
    const auto op = operation > 4 ? Operation::add : static_cast<Operation>(operation);
    Contours result;
    switch (op) {
        case Operation::add: result = union_of(ops, 0, k); break;
        case Operation::subtract: {
            const Contours rest = union_of(ops, 1, k);
            result = rest.empty() ? ops.front() : run(ops.front(), rest, Bool::a_minus_b);
            break;
        }
        case Operation::intersect:
            result = ops.front();
            for (std::size_t i = 1; i < k && !result.empty(); ++i) result = run(result, ops[i], Bool::intersect);
            break;
        case Operation::exclude:
            result = ops.front();
            for (std::size_t i = 1; i < k; ++i) {
                Contours next = run(result, ops[i], Bool::a_minus_b);
                Contours other = run(result, ops[i], Bool::b_minus_a);
                next.insert(next.end(), other.begin(), other.end());
                result = std::move(next);
            }
            break;
        case Operation::minusBack: {
            const Contours rest = union_of(ops, 0, k - 1);
            result = rest.empty() ? ops.back() : run(ops.back(), rest, Bool::a_minus_b);
            break;
        }
    }
    return to_path(result);
}

}  // namespace brivane::geom::pathfinder
