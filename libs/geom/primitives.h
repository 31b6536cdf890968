#pragma once
// Basic 2D values: points, vectors, rectangles and affine transforms.
// Coordinates are 64-bit floats in points, y growing downwards on a page.

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace brivane::geom {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Vec2() = default;
    constexpr Vec2(double x_, double y_) : x(x_), y(y_) {}

    double hypot() const { return std::hypot(x, y); }
    constexpr double hypot2() const { return x * x + y * y; }
    constexpr double dot(Vec2 o) const { return x * o.x + y * o.y; }
    constexpr double cross(Vec2 o) const { return x * o.y - y * o.x; }
    double atan2() const { return std::atan2(y, x); }
    bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
    // Unit vector in the same direction; a zero vector stays zero.
    Vec2 normalize() const;

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(double s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(double s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vec2& operator*=(double s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;
};

constexpr Vec2 operator*(double s, Vec2 v) { return {v.x * s, v.y * s}; }

struct Point {
    double x = 0.0;
    double y = 0.0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}

    static constexpr Point origin() { return {0.0, 0.0}; }
    constexpr Vec2 to_vec2() const { return {x, y}; }
    double distance(Point o) const { return std::hypot(x - o.x, y - o.y); }
    constexpr double distance_squared(Point o) const { return (x - o.x) * (x - o.x) + (y - o.y) * (y - o.y); }
    // Linear interpolation: self at t = 0, other at t = 1.
    constexpr Point lerp(Point o, double t) const { return {x + (o.x - x) * t, y + (o.y - y) * t}; }
    constexpr Point midpoint(Point o) const { return {0.5 * (x + o.x), 0.5 * (y + o.y)}; }
    bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }

    constexpr Point operator+(Vec2 v) const { return {x + v.x, y + v.y}; }
    constexpr Point operator-(Vec2 v) const { return {x - v.x, y - v.y}; }
    constexpr Vec2 operator-(Point o) const { return {x - o.x, y - o.y}; }
    constexpr Point& operator+=(Vec2 v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    constexpr Point& operator-=(Vec2 v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    constexpr bool operator==(const Point&) const = default;
};

constexpr Point to_point(Vec2 v) { return {v.x, v.y}; }

// Axis-aligned rectangle given by its two corners (x0, y0) and (x1, y1).
struct Rect {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    constexpr Rect() = default;
    constexpr Rect(double x0_, double y0_, double x1_, double y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}

    static Rect from_points(Point a, Point b);
    static constexpr Rect from_point(Point p) { return {p.x, p.y, p.x, p.y}; }

    constexpr double width() const { return x1 - x0; }
    constexpr double height() const { return y1 - y0; }
    constexpr double area() const { return width() * height(); }
    constexpr Point origin() const { return {x0, y0}; }
    constexpr Point center() const { return {0.5 * (x0 + x1), 0.5 * (y0 + y1)}; }
    // The same rectangle with x0 <= x1 and y0 <= y1.
    Rect abs() const;
    // Smallest rectangle holding both (both assumed ordered).
    Rect union_with(const Rect& o) const;
    Rect union_pt(Point p) const;
    // Overlap of both; an empty overlap gives a rectangle of zero width or height.
    Rect intersect(const Rect& o) const;
    Rect inflate(double dx, double dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
    // Half-open containment: x0 <= x < x1 and y0 <= y < y1.
    constexpr bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    constexpr bool is_empty() const { return !(x1 > x0) || !(y1 > y0); }
    bool is_finite() const { return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1); }
    constexpr bool operator==(const Rect&) const = default;
};

// Affine transform [a, b, c, d, e, f] mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Affine {
    std::array<double, 6> m{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

    constexpr Affine() = default;
    constexpr explicit Affine(std::array<double, 6> c) : m(c) {}
    constexpr Affine(double a, double b, double c, double d, double e, double f) : m{a, b, c, d, e, f} {}

    static constexpr Affine identity() { return {}; }
    static constexpr Affine translate(Vec2 v) { return {1.0, 0.0, 0.0, 1.0, v.x, v.y}; }
    static constexpr Affine scale(double s) { return {s, 0.0, 0.0, s, 0.0, 0.0}; }
    static constexpr Affine scale_non_uniform(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    // Rotation by an angle in radians (clockwise on a page, where y grows downwards).
    static Affine rotate(double radians);
    // Skew: x' = x + kx·y, y' = ky·x + y.
    static constexpr Affine skew(double kx, double ky) { return {1.0, ky, kx, 1.0, 0.0, 0.0}; }

    constexpr const std::array<double, 6>& as_coeffs() const { return m; }
    constexpr double determinant() const { return m[0] * m[3] - m[1] * m[2]; }
    // Inverse transform; none when the determinant is zero or the result is not finite.
    std::optional<Affine> inverse() const;
    constexpr Vec2 translation() const { return {m[4], m[5]}; }
    constexpr Affine with_translation(Vec2 v) const { return {m[0], m[1], m[2], m[3], v.x, v.y}; }
    // Transform mapping a point first through this, then through `after`: after * this.
    constexpr Affine then(const Affine& after) const { return after * *this; }
    bool is_finite() const;

    constexpr Point apply(Point p) const { return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]}; }
    // Linear part only (for vectors).
    constexpr Vec2 apply_vec(Vec2 v) const { return {m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y}; }
    // Bounding box of the transformed rectangle.
    Rect transform_rect_bbox(const Rect& r) const;

    // Composition: (A * B) applies B first, then A.
    constexpr Affine operator*(const Affine& o) const {
        const auto& a = m;
        const auto& b = o.m;
        return {a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1],        a[0] * b[2] + a[2] * b[3],
                a[1] * b[2] + a[3] * b[3], a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5]};
    }
    constexpr Point operator*(Point p) const { return apply(p); }
    constexpr bool operator==(const Affine&) const = default;
};

std::string debug_string(Point p);
std::string debug_string(const Rect& r);
std::string debug_string(const Affine& a);

}  // namespace brivane::geom
