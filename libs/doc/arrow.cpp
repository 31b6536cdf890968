#include "doc/arrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivane::doc::arrow {

namespace {

// ---------------------------------------------------------------------------
// Segment helpers

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y}; }
double length(Point a) { return std::hypot(a.x, a.y); }
Point lerp(Point a, Point b, double t) { return a + t * (b - a); }

// A line (2 points), quadratic (3) or cubic (4) segment.
struct Seg {
    int n = 2;
    Point p[4]{};
    Point first() const { return p[0]; }
    Point last() const { return p[n - 1]; }
};

Point eval(const Seg& s, double t) {
    Point q[4];
    std::copy(s.p, s.p + s.n, q);
    for (int k = s.n - 1; k > 0; --k)
        for (int i = 0; i < k; ++i) q[i] = lerp(q[i], q[i + 1], t);
    return q[0];
}

Point deriv(const Seg& s, double t) {
    int deg = s.n - 1;
    Point d[3];
    for (int i = 0; i < deg; ++i) d[i] = static_cast<double>(deg) * (s.p[i + 1] - s.p[i]);
    for (int k = deg - 1; k > 0; --k)
        for (int i = 0; i < k; ++i) d[i] = lerp(d[i], d[i + 1], t);
    return d[0];
}

// Splits the segment at parameter t into the parts before and after (de Casteljau).
std::pair<Seg, Seg> split(const Seg& s, double t) {
    Seg left = s, right = s;
    Point q[4];
    std::copy(s.p, s.p + s.n, q);
    left.p[0] = q[0];
    right.p[s.n - 1] = q[s.n - 1];
    for (int k = 1; k < s.n; ++k) {
        for (int i = 0; i < s.n - k; ++i) q[i] = lerp(q[i], q[i + 1], t);
        left.p[k] = q[0];
        right.p[s.n - 1 - k] = q[s.n - 1 - k];
    }
    return {left, right};
}

int used_points(PathEl::Op op) {
    switch (op) {
    case PathEl::Op::ClosePath: return 0;
    case PathEl::Op::QuadTo: return 2;
    case PathEl::Op::CurveTo: return 3;
    default: return 1;
    }
}

// Arc length of the segment between 0 and t, by 8-point Gauss-Legendre quadrature
// on adaptively halved intervals until two estimates agree.
double gauss_length(const Seg& s, double a, double b) {
    static constexpr double X[] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                   -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                   0.7966664774136267,  0.9602898564975363};
    static constexpr double W[] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                   0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                   0.2223810344533745, 0.1012285362903763};
    double half = 0.5 * (b - a), mid = 0.5 * (a + b), sum = 0.0;
    for (int i = 0; i < 8; ++i) sum += W[i] * length(deriv(s, mid + half * X[i]));
    return sum * half;
}

double adaptive_length(const Seg& s, double a, double b, double whole, double accuracy, int depth) {
    double m = 0.5 * (a + b);
    double left = gauss_length(s, a, m), right = gauss_length(s, m, b);
    if (depth >= 20 || std::abs(left + right - whole) <= accuracy) return left + right;
    return adaptive_length(s, a, m, left, 0.5 * accuracy, depth + 1) +
           adaptive_length(s, m, b, right, 0.5 * accuracy, depth + 1);
}

constexpr double ARC_ACCURACY = 1e-3;

double arclen(const Seg& s, double t = 1.0) {
    if (s.n == 2) return t * length(s.p[1] - s.p[0]);
    if (t <= 0.0) return 0.0;
    return adaptive_length(s, 0.0, t, gauss_length(s, 0.0, t), ARC_ACCURACY * 0.1, 0);
}

// The parameter at which the arc length from the start reaches `target`.
double inv_arclen(const Seg& s, double target, double total) {
    if (target <= 0.0) return 0.0;
    if (target >= total) return 1.0;
    if (s.n == 2) return target / total;
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60 && hi - lo > 1e-12; ++i) {
        double mid = 0.5 * (lo + hi);
        double len = arclen(s, mid);
        if (std::abs(len - target) <= ARC_ACCURACY * 0.1) return mid;
        (len < target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::vector<Seg> segments_of(const BezPath& path) {
    std::vector<Seg> out;
    Point start{}, cur{};
    bool have = false;
    for (const PathEl& el : path) {
        switch (el.op) {
        case PathEl::Op::MoveTo:
            start = cur = el.p[0];
            have = true;
            break;
        case PathEl::Op::LineTo:
            out.push_back(Seg{2, {cur, el.p[0]}});
            cur = el.p[0];
            break;
        case PathEl::Op::QuadTo:
            out.push_back(Seg{3, {cur, el.p[0], el.p[1]}});
            cur = el.p[1];
            break;
        case PathEl::Op::CurveTo:
            out.push_back(Seg{4, {cur, el.p[0], el.p[1], el.p[2]}});
            cur = el.p[2];
            break;
        case PathEl::Op::ClosePath:
            if (have && !(cur == start)) out.push_back(Seg{2, {cur, start}});
            cur = start;
            break;
        }
    }
    return out;
}

void append_seg(BezPath& path, const Seg& s) {
    switch (s.n) {
    case 2: path.push_back({PathEl::Op::LineTo, {s.p[1]}}); break;
    case 3: path.push_back({PathEl::Op::QuadTo, {s.p[1], s.p[2]}}); break;
    default: path.push_back({PathEl::Op::CurveTo, {s.p[1], s.p[2], s.p[3]}}); break;
    }
}

// ---------------------------------------------------------------------------
// Head outlines

struct Builder {
    BezPath path;
    double w;
    void move(double x, double y) { path.push_back({PathEl::Op::MoveTo, {{x * w, y * w}}}); }
    void line(double x, double y) { path.push_back({PathEl::Op::LineTo, {{x * w, y * w}}}); }
    void quad(double cx, double cy, double x, double y) {
        path.push_back({PathEl::Op::QuadTo, {{cx * w, cy * w}, {x * w, y * w}}});
    }
    void close() { path.push_back({PathEl::Op::ClosePath, {}}); }
};

constexpr double CIRCLE_TOLERANCE = 0.01;

// A closed circle of cubic arcs starting at (r, 0) and running through increasing
// angles; as many arcs (a multiple of four) as keep it within the tolerance.
BezPath circle(double r) {
    auto deviation = [r](int n) {
        double phi = 2.0 * std::numbers::pi / n;
        double k = 4.0 / 3.0 * std::tan(phi / 4.0);
        Seg s{4, {{r, 0.0}, {r, k * r}, {r * (std::cos(phi) + k * std::sin(phi)),
                                          r * (std::sin(phi) - k * std::cos(phi))},
                   {r * std::cos(phi), r * std::sin(phi)}}};
        double worst = 0.0;
        for (int i = 1; i < 32; ++i) worst = std::max(worst, std::abs(length(eval(s, i / 32.0)) - r));
        return worst;
    };
    int n = 4;
    while (n < 4096 && deviation(n) > CIRCLE_TOLERANCE) n *= 2;
    double phi = 2.0 * std::numbers::pi / n;
    double k = 4.0 / 3.0 * std::tan(phi / 4.0);
    BezPath path;
    path.push_back({PathEl::Op::MoveTo, {{r, 0.0}}});
    for (int i = 0; i < n; ++i) {
        double a0 = i * phi, a1 = (i + 1 == n) ? 0.0 : (i + 1) * phi;
        double b1 = (i + 1) * phi;
        Point p0{r * std::cos(a0), r * std::sin(a0)};
        Point p3{r * std::cos(a1), r * std::sin(a1)};
        Point c1 = p0 + k * Point{-r * std::sin(a0), r * std::cos(a0)};
        Point c2 = Point{r * std::cos(b1), r * std::sin(b1)} - k * Point{-r * std::sin(b1), r * std::cos(b1)};
        if (i + 1 == n) p3 = {r, 0.0};
        path.push_back({PathEl::Op::CurveTo, {c1, c2, p3}});
    }
    path.push_back({PathEl::Op::ClosePath, {}});
    return path;
}

}  // namespace

BezPath head_outline(Arrowhead kind, double w) {
    Builder b{{}, w};
    switch (kind) {
    case Arrowhead::None: break;
    case Arrowhead::SimpleWide:
        b.move(-3, 3.6), b.line(-0.5, 0), b.line(-3, -3.6);
        break;
    case Arrowhead::Simple:
        b.move(-4, 2.5), b.line(-0.5, 0), b.line(-4, -2.5);
        break;
    case Arrowhead::Triangle:
        b.move(0, 0), b.line(-4.5, 2), b.line(-4.5, -2), b.close();
        break;
    case Arrowhead::TriangleWide:
        b.move(0, 0), b.line(-4.5, 3.2), b.line(-4.5, -3.2), b.close();
        break;
    case Arrowhead::Barbed:
        b.move(0, 0), b.line(-5, 2.6), b.line(-3.4, 0), b.line(-5, -2.6), b.close();
        break;
    case Arrowhead::Curved:
        b.move(0, 0);
        b.quad(-2.2, 0.6, -5, 2.8);
        b.quad(-3.8, 1, -3.6, 0);
        b.quad(-3.8, -1, -5, -2.8);
        b.quad(-2.2, -0.6, 0, 0);
        b.close();
        break;
    case Arrowhead::Circle:
    case Arrowhead::CircleSolid: return circle(2.2 * w);
    case Arrowhead::Square:
    case Arrowhead::SquareSolid:
        b.move(-2, -2), b.line(2, -2), b.line(2, 2), b.line(-2, 2), b.close();
        break;
    case Arrowhead::Bar:
        b.move(-0.5, -3), b.line(0.5, -3), b.line(0.5, 3), b.line(-0.5, 3), b.close();
        break;
    }
    return std::move(b.path);
}

double trim_length(Arrowhead kind, double w) {
    switch (kind) {
    case Arrowhead::SimpleWide:
    case Arrowhead::Simple: return 0.5 * w;
    case Arrowhead::Triangle:
    case Arrowhead::TriangleWide: return 4.0 * w;
    case Arrowhead::Barbed: return 3.4 * w;
    case Arrowhead::Curved: return 3.6 * w;
    case Arrowhead::Circle: return 2.2 * w;
    case Arrowhead::Square: return 2.0 * w;
    case Arrowhead::None:
    case Arrowhead::CircleSolid:
    case Arrowhead::SquareSolid:
    case Arrowhead::Bar: return 0.0;
    }
    return 0.0;
}

bool head_is_stroked(Arrowhead kind) {
    return kind == Arrowhead::SimpleWide || kind == Arrowhead::Simple || kind == Arrowhead::Circle ||
           kind == Arrowhead::Square;
}

std::optional<Applied> apply(const BezPath& path, const Stroke& stroke, bool closed) {
    if (closed || (stroke.start == Arrowhead::None && stroke.end == Arrowhead::None)) return std::nullopt;
    std::vector<Seg> segs = segments_of(path);
    if (segs.empty()) return std::nullopt;
    // Heads are never sized below a half-point stroke (a NaN weight counts as thin too).
    const double w = stroke.weight > 0.5 ? stroke.weight : 0.5;

    Applied out;
    auto handle = [&](Arrowhead kind, bool at_start) {
        if (kind == Arrowhead::None) return;
        Seg& seg = at_start ? segs.front() : segs.back();
        const double t = at_start ? 0.0 : 1.0;

        Point d = deriv(seg, t);
        if (length(d) < 1e-9) d = seg.last() - seg.first();
        if (at_start) d = -1.0 * d;
        double len = length(d);
        Point u = len < 1e-12 ? Point{1.0, 0.0} : (1.0 / len) * d;
        double theta = std::atan2(u.y, u.x);
        double c = std::cos(theta), s = std::sin(theta);
        Point origin = at_start ? seg.first() : seg.last();

        BezPath head = head_outline(kind, w);
        for (PathEl& el : head)
            for (int i = 0; i < used_points(el.op); ++i)
                el.p[i] = origin + Point{c * el.p[i].x - s * el.p[i].y, s * el.p[i].x + c * el.p[i].y};
        std::optional<double> width;
        if (head_is_stroked(kind)) width = 0.9 * w;
        out.shapes.push_back(ArrowShape{std::move(head), width});

        double m = trim_length(kind, w);
        double total = arclen(seg);
        if (m > 0.0 && total >= 1e-9) {
            double cut = std::min(m, 0.9 * total);
            if (at_start)
                seg = split(seg, inv_arclen(seg, cut, total)).second;
            else
                seg = split(seg, inv_arclen(seg, total - cut, total)).first;
        }
    };
    handle(stroke.start, true);
    handle(stroke.end, false);

    out.path.push_back({PathEl::Op::MoveTo, {segs.front().first()}});
    for (std::size_t i = 0; i < segs.size(); ++i) {
        if (i > 0 && length(segs[i].first() - segs[i - 1].last()) > 1e-6)
            out.path.push_back({PathEl::Op::MoveTo, {segs[i].first()}});
        append_seg(out.path, segs[i]);
    }
    return out;
}

}  // namespace brivane::doc::arrow
