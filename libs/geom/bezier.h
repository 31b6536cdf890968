#pragma once
// Bézier segments (line, quadratic, cubic) and Bézier paths of move, line, quad, cubic and close
// elements, with the measurements the rest of the kernel builds on: evaluation, derivative,
// subdivision, tight bounds, nearest point, arc length and its inverse, winding number.

#include <cstddef>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "geom/primitives.h"

namespace brivane::geom {

// Answer of a nearest-point search on one segment: parameter and squared distance.
struct Nearest {
    double distance_sq = 0.0;
    double t = 0.0;
};

struct Line {
    Point p0;
    Point p1;

    Point eval(double t) const { return p0.lerp(p1, t); }
    Vec2 deriv(double /*t*/) const { return p1 - p0; }
    std::pair<Line, Line> subdivide(double t) const;
    Line subsegment(double t0, double t1) const { return {eval(t0), eval(t1)}; }
    Line reverse() const { return {p1, p0}; }
    double arclen(double /*accuracy*/ = 1e-9) const { return p0.distance(p1); }
    // Parameter at which the arc length from the start equals `s` (clamped to the segment).
    double inv_arclen(double s, double accuracy = 1e-9) const;
    Nearest nearest(Point q, double accuracy = 1e-9) const;
    Rect bounding_box() const { return Rect::from_points(p0, p1); }
    Point start() const { return p0; }
    Point end() const { return p1; }
    bool operator==(const Line&) const = default;
};

struct CubicBez;

struct QuadBez {
    Point p0;
    Point p1;
    Point p2;

    Point eval(double t) const;
    Vec2 deriv(double t) const;
    std::pair<QuadBez, QuadBez> subdivide(double t) const;
    QuadBez subsegment(double t0, double t1) const;
    QuadBez reverse() const { return {p2, p1, p0}; }
    // Exact arc length (closed form; nearly degenerate curves fall back to quadrature).
    double arclen(double accuracy = 1e-9) const;
    double inv_arclen(double s, double accuracy) const;
    Nearest nearest(Point q, double accuracy = 1e-9) const;
    // Tight bounds: end points plus the extrema inside the segment.
    Rect bounding_box() const;
    // The same curve as a cubic (degree elevation).
    CubicBez raise() const;
    Point start() const { return p0; }
    Point end() const { return p2; }
    bool operator==(const QuadBez&) const = default;
};

struct CubicBez {
    Point p0;
    Point p1;
    Point p2;
    Point p3;

    Point eval(double t) const;
    Vec2 deriv(double t) const;
    // de Casteljau subdivision at t.
    std::pair<CubicBez, CubicBez> subdivide(double t) const;
    CubicBez subsegment(double t0, double t1) const;
    CubicBez reverse() const { return {p3, p2, p1, p0}; }
    // Arc length to within `accuracy` (adaptive Gauss–Legendre quadrature).
    double arclen(double accuracy) const;
    // Parameter at which the arc length from the start equals `s`; the arc length at the answer
    // lies within `accuracy` of `s` (clamped to the curve's length).
    double inv_arclen(double s, double accuracy) const;
    // Global nearest point over 0..1, end points included.
    Nearest nearest(Point q, double accuracy = 1e-9) const;
    Rect bounding_box() const;
    Point start() const { return p0; }
    Point end() const { return p3; }
    bool operator==(const CubicBez&) const = default;
};

// One segment of a path with its start point made explicit.
using PathSeg = std::variant<Line, QuadBez, CubicBez>;

Point eval(const PathSeg& seg, double t);
Vec2 deriv(const PathSeg& seg, double t);
std::pair<PathSeg, PathSeg> subdivide(const PathSeg& seg, double t);
double arclen(const PathSeg& seg, double accuracy);
double inv_arclen(const PathSeg& seg, double s, double accuracy);
Nearest nearest(const PathSeg& seg, Point q, double accuracy);
Rect bounding_box(const PathSeg& seg);
Point seg_start(const PathSeg& seg);
Point seg_end(const PathSeg& seg);
// The segment as a cubic (lines get controls at their thirds, quadratics are raised).
CubicBez to_cubic(const PathSeg& seg);

enum class PathElKind : unsigned char { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };

// One element of a Bézier path; p0..p2 hold the element's points in order (unused ones are zero).
struct PathEl {
    PathElKind kind = PathElKind::ClosePath;
    Point p0;
    Point p1;
    Point p2;

    static PathEl move_to(Point p) { return {PathElKind::MoveTo, p, {}, {}}; }
    static PathEl line_to(Point p) { return {PathElKind::LineTo, p, {}, {}}; }
    static PathEl quad_to(Point c, Point p) { return {PathElKind::QuadTo, c, p, {}}; }
    static PathEl curve_to(Point c1, Point c2, Point p) { return {PathElKind::CurveTo, c1, c2, p}; }
    static PathEl close_path() { return {PathElKind::ClosePath, {}, {}, {}}; }
    // The element's end point (none for a close).
    std::optional<Point> end_point() const;
    bool operator==(const PathEl&) const = default;
};

class BezPath {
public:
    BezPath() = default;
    explicit BezPath(std::vector<PathEl> els) : els_(std::move(els)) {}
    // The closed rectangle (x0, y0) (x1, y0) (x1, y1) (x0, y1).
    static BezPath from_rect(const Rect& r) {
        return BezPath({PathEl::move_to({r.x0, r.y0}), PathEl::line_to({r.x1, r.y0}), PathEl::line_to({r.x1, r.y1}),
                        PathEl::line_to({r.x0, r.y1}), PathEl::close_path()});
    }

    void move_to(Point p) { els_.push_back(PathEl::move_to(p)); }
    void line_to(Point p) { els_.push_back(PathEl::line_to(p)); }
    void quad_to(Point c, Point p) { els_.push_back(PathEl::quad_to(c, p)); }
    void curve_to(Point c1, Point c2, Point p) { els_.push_back(PathEl::curve_to(c1, c2, p)); }
    void close_path() { els_.push_back(PathEl::close_path()); }
    void push(const PathEl& el) { els_.push_back(el); }
    void extend(const BezPath& other) { els_.insert(els_.end(), other.els_.begin(), other.els_.end()); }

    const std::vector<PathEl>& elements() const { return els_; }
    std::vector<PathEl>& elements_mut() { return els_; }
    bool is_empty() const { return els_.empty(); }
    std::size_t size() const { return els_.size(); }

    // The segments in order: a close element gives a line back to the contour's start when
    // the current point differs from it; moves give none.
    std::vector<PathSeg> segments() const;
    // Same walk without building a list.
    void for_each_segment(const std::function<void(const PathSeg&)>& fn) const;
    // Tight bounding box of all segments; a path without segments gives the zero rectangle.
    Rect bounding_box() const;
    // Nonzero-rule winding number of the point; every contour counts as closed.
    int winding(Point p) const;
    bool contains(Point p) const { return winding(p) != 0; }
    // Signed area (positive when the contours run clockwise on a page with y downwards);
    // every contour counts as closed.
    double area() const;
    void apply_affine(const Affine& a);
    // Polyline approximation within `tolerance`; calls `fn` with the flattened elements
    // (moves, lines and closes only).
    void flatten(double tolerance, const std::function<void(const PathEl&)>& fn) const;
    bool operator==(const BezPath&) const = default;

private:
    std::vector<PathEl> els_;
};

BezPath operator*(const Affine& a, const BezPath& p);

}  // namespace brivane::geom
