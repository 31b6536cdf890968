#include "geom/primitives.h"

#include <algorithm>

#include <fmt/format.h>

namespace brivane::geom {

Vec2 Vec2::normalize() const {
    const double len = hypot();
    if (!(len > 0.0)) return {0.0, 0.0};
    return {x / len, y / len};
}

Rect Rect::from_points(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Rect Rect::abs() const { return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}; }

Rect Rect::union_with(const Rect& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

Rect Rect::union_pt(Point p) const {
    return {std::min(x0, p.x), std::min(y0, p.y), std::max(x1, p.x), std::max(y1, p.y)};
}

Rect Rect::intersect(const Rect& o) const {
    const double nx0 = std::max(x0, o.x0);
    const double ny0 = std::max(y0, o.y0);
    const double nx1 = std::max(nx0, std::min(x1, o.x1));
    const double ny1 = std::max(ny0, std::min(y1, o.y1));
    return {nx0, ny0, nx1, ny1};
}

Affine Affine::rotate(double radians) {
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    return {c, s, -s, c, 0.0, 0.0};
}

std::optional<Affine> Affine::inverse() const {
    const double det = determinant();
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    const double inv = 1.0 / det;
    const auto& a = m;
    Affine r{a[3] * inv,
             -a[1] * inv,
             -a[2] * inv,
             a[0] * inv,
             (a[2] * a[5] - a[3] * a[4]) * inv,
             (a[1] * a[4] - a[0] * a[5]) * inv};
    if (!r.is_finite()) return std::nullopt;
    return r;
}

bool Affine::is_finite() const {
    return std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); });
}

Rect Affine::transform_rect_bbox(const Rect& r) const {
    const Point p00 = apply({r.x0, r.y0});
    const Point p01 = apply({r.x0, r.y1});
    const Point p10 = apply({r.x1, r.y0});
    const Point p11 = apply({r.x1, r.y1});
    return Rect::from_points(p00, p01).union_pt(p10).union_pt(p11);
}

std::string debug_string(Point p) { return fmt::format("({}, {})", p.x, p.y); }

std::string debug_string(const Rect& r) { return fmt::format("Rect({}, {}, {}, {})", r.x0, r.y0, r.x1, r.y1); }

std::string debug_string(const Affine& a) {
    return fmt::format("Affine([{}, {}, {}, {}, {}, {}])", a.m[0], a.m[1], a.m[2], a.m[3], a.m[4], a.m[5]);
}

}  // namespace brivane::geom
