#include "geom/bezier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace brivane::geom {

namespace {

// ---------------------------------------------------------------------------------------------
// Polynomials in power form, c[0] + c[1]·t + … + c[deg]·t^deg, degree at most 5.

constexpr int kMaxDeg = 5;

double poly_eval(const double* c, int deg, double t) {
    double r = c[deg];
    for (int i = deg - 1; i >= 0; --i) r = r * t + c[i];
    return r;
}

// A root of the polynomial in [a, b] where fa and fb have opposite signs (Illinois false
// position, with bisection whenever false position stalls).
double bracketed_root(const double* c, int deg, double a, double b, double fa, double fb) {
    int side = 0;
    for (int iter = 0; iter < 200; ++iter) {
        if (!(b - a > 1e-16 * (1.0 + std::abs(a)))) break;
        double m = (a * fb - b * fa) / (fb - fa);
        if (!(m > a && m < b) || iter % 4 == 3) m = 0.5 * (a + b);
        const double fm = poly_eval(c, deg, m);
        if (fm == 0.0) return m;
        if ((fm > 0.0) == (fa > 0.0)) {
            a = m;
            fa = fm;
            if (side == -1) fb *= 0.5;
            side = -1;
        } else {
            b = m;
            fb = fm;
            if (side == 1) fa *= 0.5;
            side = 1;
        }
    }
    return 0.5 * (a + b);
}

// Real roots in [lo, hi], isolated by the critical points (the roots of the derivative, found
// the same way): each interval between them is monotonic and holds at most one root.
void poly_roots(const double* coeffs, int deg, double lo, double hi, std::vector<double>& out) {
    std::array<double, kMaxDeg + 1> c{};
    std::copy(coeffs, coeffs + deg + 1, c.begin());
    while (deg > 0 && c[static_cast<std::size_t>(deg)] == 0.0) --deg;
    if (deg == 0) return;
    if (deg == 1) {
        const double t = -c[0] / c[1];
        if (t >= lo && t <= hi) out.push_back(t);
        return;
    }
    std::array<double, kMaxDeg> d{};
    for (int i = 0; i < deg; ++i) d[static_cast<std::size_t>(i)] = c[static_cast<std::size_t>(i) + 1] * (i + 1);
    // The critical points, in a list a thread and a degree (the recursion goes down one degree
    // at a time), so that finding roots allocates nothing.
    thread_local std::array<std::vector<double>, kMaxDeg + 1> crit_of;
    std::vector<double>& crit = crit_of[static_cast<std::size_t>(deg)];
    crit.clear();
    poly_roots(d.data(), deg - 1, lo, hi, crit);
    std::sort(crit.begin(), crit.end());
    double a = lo;
    double fa = poly_eval(c.data(), deg, a);
    auto step = [&](double b) {
        const double fb = poly_eval(c.data(), deg, b);
        if (fa == 0.0) {
            out.push_back(a);
        } else if ((fa < 0.0 && fb > 0.0) || (fa > 0.0 && fb < 0.0)) {
            out.push_back(bracketed_root(c.data(), deg, a, b, fa, fb));
        }
        a = b;
        fa = fb;
    };
    for (double t : crit) {
        if (t > a) step(t);
    }
    if (hi > a) step(hi);
    if (fa == 0.0) out.push_back(a);
}

// ---------------------------------------------------------------------------------------------
// Gauss–Legendre quadrature on [0, 1], 16 nodes, computed once.

struct GaussLegendre {
    std::array<double, 16> x{};  // nodes on [0, 1]
    std::array<double, 16> w{};  // weights summing to 1
};

const GaussLegendre& gauss16() {
    static const GaussLegendre gl = [] {
        GaussLegendre g;
        constexpr int n = 16;
        for (int i = 0; i < n; ++i) {
            double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
            double dp = 0.0;
            for (int iter = 0; iter < 100; ++iter) {
                double p0 = 1.0;
                double p1 = z;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (z * p1 - p0) / (z * z - 1.0);
                const double dz = p1 / dp;
                z -= dz;
                if (std::abs(dz) < 1e-16) break;
            }
            g.x[static_cast<std::size_t>(i)] = 0.5 * (1.0 - z);
            g.w[static_cast<std::size_t>(i)] = 1.0 / ((1.0 - z * z) * dp * dp);
        }
        return g;
    }();
    return gl;
}

template <class Seg>
double gauss_arclen(const Seg& s) {
    const auto& g = gauss16();
    double sum = 0.0;
    for (std::size_t i = 0; i < 16; ++i) sum += g.w[i] * s.deriv(g.x[i]).hypot();
    return sum;
}

template <class Seg>
double adaptive_arclen_rec(const Seg& s, double accuracy, double whole, int depth) {
    const auto [l, r] = s.subdivide(0.5);
    const double el = gauss_arclen(l);
    const double er = gauss_arclen(r);
    const double sum = el + er;
    // A non-finite estimate stops here instead of recursing through the whole tree.
    if (!(std::abs(sum - whole) > accuracy) || depth >= 24) return sum;
    return adaptive_arclen_rec(l, accuracy * 0.5, el, depth + 1) +
           adaptive_arclen_rec(r, accuracy * 0.5, er, depth + 1);
}

template <class Seg>
double adaptive_arclen(const Seg& s, double accuracy) {
    return adaptive_arclen_rec(s, std::max(accuracy, 1e-12), gauss_arclen(s), 0);
}

// Parameter whose arc length from the start equals s, by Newton steps kept inside a bracket.
template <class Seg>
double solve_inv_arclen(const Seg& seg, double s, double accuracy) {
    if (!(s > 0.0)) return 0.0;
    const double inner = accuracy * 0.1;
    const double total = seg.arclen(inner);
    if (!(s < total)) return 1.0;
    double lo = 0.0;
    double hi = 1.0;
    double t = s / total;
    for (int iter = 0; iter < 100; ++iter) {
        const double f = seg.subsegment(0.0, t).arclen(inner) - s;
        if (std::abs(f) <= accuracy * 0.5) return t;
        if (f > 0.0) hi = t;
        else lo = t;
        const double d = seg.deriv(t).hypot();
        double next = d > 0.0 ? t - f / d : lo - 1.0;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        t = next;
        if (!(hi - lo > 1e-15)) break;
    }
    return t;
}

// The roots a bounding box is found from, emptied: one list a thread, so that the boxes of a
// line's thousands of curves (the text drawn) allocate nothing.
std::vector<double>& root_scratch() {
    thread_local std::vector<double> ts;
    ts.clear();
    return ts;
}

// Quadratic-in-t value of one axis of a derivative in power form, with its roots in (0, 1).
void deriv_roots(double a, double b, double c, std::vector<double>& out) {
    const double coeffs[3] = {c, b, a};
    poly_roots(coeffs, 2, 0.0, 1.0, out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Line

std::pair<Line, Line> Line::subdivide(double t) const {
    const Point m = eval(t);
    return {{p0, m}, {m, p1}};
}

double Line::inv_arclen(double s, double /*accuracy*/) const {
    const double len = arclen();
    if (!(len > 0.0)) return 0.0;
    return std::clamp(s / len, 0.0, 1.0);
}

Nearest Line::nearest(Point q, double /*accuracy*/) const {
    const Vec2 d = p1 - p0;
    const double len2 = d.hypot2();
    double t = 0.0;
    if (len2 > 0.0) t = std::clamp((q - p0).dot(d) / len2, 0.0, 1.0);
    if (std::isnan(t)) t = 0.0;
    return {eval(t).distance_squared(q), t};
}

// ---------------------------------------------------------------------------------------------
// QuadBez

Point QuadBez::eval(double t) const {
    const double mt = 1.0 - t;
    return {mt * mt * p0.x + 2.0 * mt * t * p1.x + t * t * p2.x, mt * mt * p0.y + 2.0 * mt * t * p1.y + t * t * p2.y};
}

Vec2 QuadBez::deriv(double t) const { return 2.0 * ((1.0 - t) * (p1 - p0) + t * (p2 - p1)); }

std::pair<QuadBez, QuadBez> QuadBez::subdivide(double t) const {
    const Point a = p0.lerp(p1, t);
    const Point b = p1.lerp(p2, t);
    const Point m = a.lerp(b, t);
    return {{p0, a, m}, {m, b, p2}};
}

QuadBez QuadBez::subsegment(double t0, double t1) const {
    const Point s = eval(t0);
    const Point e = eval(t1);
    // Control point: the intersection of the tangents, from the blossom q(t0, t1).
    const Point a = p0.lerp(p1, t0);
    const Point b = p1.lerp(p2, t0);
    const Point c = a.lerp(b, t1);
    return {s, c, e};
}

double QuadBez::arclen(double accuracy) const {
    const Vec2 d2 = p0.to_vec2() - 2.0 * p1.to_vec2() + p2.to_vec2();
    const Vec2 d1 = p1 - p0;
    const double A = d2.hypot2();
    const double B = 2.0 * d1.dot(d2);
    const double C = d1.hypot2();
    const double disc = 4.0 * A * C - B * B;
    // Closed form of 2∫₀¹ √(At² + Bt + C) dt; nearly straight or folded curves use quadrature.
    if (A > 1e-12 * C && disc > 1e-6 * 4.0 * A * C && std::isfinite(disc)) {
        const double sa = std::sqrt(A);
        auto F = [&](double t) {
            const double q = std::sqrt(std::max(0.0, (A * t + B) * t + C));
            const double lin = 2.0 * A * t + B;
            return lin * q / (4.0 * A) + disc / (8.0 * A * sa) * std::log(2.0 * sa * q + lin);
        };
        const double len = 2.0 * (F(1.0) - F(0.0));
        if (std::isfinite(len)) return len;
    }
    if (!(A > 0.0)) return p0.distance(p2);  // retracted control on the chord: exact
    return adaptive_arclen(*this, std::min(accuracy, 1e-9 * (1.0 + std::sqrt(C))));
}

double QuadBez::inv_arclen(double s, double accuracy) const { return solve_inv_arclen(*this, s, accuracy); }

Nearest QuadBez::nearest(Point q, double /*accuracy*/) const {
    const Vec2 a = p0.to_vec2() - 2.0 * p1.to_vec2() + p2.to_vec2();
    const Vec2 b = 2.0 * (p1 - p0);
    const Vec2 c = p0 - q;
    const double coeffs[4] = {b.dot(c), b.dot(b) + 2.0 * a.dot(c), 3.0 * a.dot(b), 2.0 * a.dot(a)};
    std::vector<double> ts;
    ts.push_back(0.0);
    poly_roots(coeffs, 3, 0.0, 1.0, ts);
    ts.push_back(1.0);
    std::sort(ts.begin(), ts.end());
    Nearest best{eval(0.0).distance_squared(q), 0.0};
    for (double t : ts) {
        const double d = eval(t).distance_squared(q);
        if (d < best.distance_sq) best = {d, t};
    }
    return best;
}

Rect QuadBez::bounding_box() const {
    Rect r = Rect::from_points(p0, p2);
    const Vec2 d0 = p1 - p0;
    const Vec2 d1 = p2 - p1;
    // Each axis of the derivative is linear in t: its one root, where it falls inside the segment
    // (the x extremum first, then the y one). Text draws thousands of these a line.
    const auto extremum = [&](double c0, double c1) {
        if (c1 == 0.0) return;
        const double t = -c0 / c1;
        if (t >= 0.0 && t <= 1.0) r = r.union_pt(eval(t));
    };
    extremum(d0.x, d1.x - d0.x);
    extremum(d0.y, d1.y - d0.y);
    return r;
}

CubicBez QuadBez::raise() const { return {p0, p0 + (2.0 / 3.0) * (p1 - p0), p2 + (2.0 / 3.0) * (p1 - p2), p2}; }

// ---------------------------------------------------------------------------------------------
// CubicBez

Point CubicBez::eval(double t) const {
    const double mt = 1.0 - t;
    const double a = mt * mt * mt;
    const double b = 3.0 * mt * mt * t;
    const double c = 3.0 * mt * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Vec2 CubicBez::deriv(double t) const {
    const double mt = 1.0 - t;
    return 3.0 * (mt * mt * (p1 - p0) + 2.0 * mt * t * (p2 - p1) + t * t * (p3 - p2));
}

std::pair<CubicBez, CubicBez> CubicBez::subdivide(double t) const {
    const Point a = p0.lerp(p1, t);
    const Point b = p1.lerp(p2, t);
    const Point c = p2.lerp(p3, t);
    const Point ab = a.lerp(b, t);
    const Point bc = b.lerp(c, t);
    const Point m = ab.lerp(bc, t);
    return {{p0, a, ab, m}, {m, bc, c, p3}};
}

CubicBez CubicBez::subsegment(double t0, double t1) const {
    // Blossom values: control points of the piece are B(t0,t0,t1) and B(t0,t1,t1).
    auto blossom = [&](double u, double v, double w) {
        const Point a = p0.lerp(p1, u), b = p1.lerp(p2, u), c = p2.lerp(p3, u);
        const Point ab = a.lerp(b, v), bc = b.lerp(c, v);
        return ab.lerp(bc, w);
    };
    return {eval(t0), blossom(t0, t0, t1), blossom(t0, t1, t1), eval(t1)};
}

double CubicBez::arclen(double accuracy) const {
    if (p0 == p1 && p2 == p3) {
        // Retracted handles: the straight segment, whatever the parametrisation.
        return p0.distance(p3);
    }
    return adaptive_arclen(*this, accuracy);
}

double CubicBez::inv_arclen(double s, double accuracy) const { return solve_inv_arclen(*this, s, accuracy); }

Nearest CubicBez::nearest(Point q, double /*accuracy*/) const {
    // Stationary points of |B(t) − q|² are the roots of (B(t) − q)·B'(t), a quintic.
    const Vec2 P0 = p0.to_vec2(), P1 = p1.to_vec2(), P2 = p2.to_vec2(), P3 = p3.to_vec2();
    const Vec2 a = P3 - 3.0 * P2 + 3.0 * P1 - P0;
    const Vec2 b = 3.0 * (P2 - 2.0 * P1 + P0);
    const Vec2 c = 3.0 * (P1 - P0);
    const Vec2 d = P0 - q.to_vec2();
    const double coeffs[6] = {c.dot(d),
                              2.0 * b.dot(d) + c.dot(c),
                              3.0 * a.dot(d) + 3.0 * b.dot(c),
                              4.0 * a.dot(c) + 2.0 * b.dot(b),
                              5.0 * a.dot(b),
                              3.0 * a.dot(a)};
    std::vector<double> ts;
    ts.reserve(8);
    ts.push_back(0.0);
    poly_roots(coeffs, 5, 0.0, 1.0, ts);
    ts.push_back(1.0);
    std::sort(ts.begin(), ts.end());
    Nearest best{eval(0.0).distance_squared(q), 0.0};
    for (double t : ts) {
        const double dd = eval(t).distance_squared(q);
        if (dd < best.distance_sq) best = {dd, t};
    }
    return best;
}

Rect CubicBez::bounding_box() const {
    Rect r = Rect::from_points(p0, p3);
    const Vec2 d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
    const Vec2 a = d0 - 2.0 * d1 + d2;
    const Vec2 b = 2.0 * (d1 - d0);
    std::vector<double>& ts = root_scratch();
    deriv_roots(a.x, b.x, d0.x, ts);
    deriv_roots(a.y, b.y, d0.y, ts);
    for (double t : ts) r = r.union_pt(eval(t));
    return r;
}

// ---------------------------------------------------------------------------------------------
// PathSeg

Point eval(const PathSeg& seg, double t) {
    return std::visit([t](const auto& s) { return s.eval(t); }, seg);
}
Vec2 deriv(const PathSeg& seg, double t) {
    return std::visit([t](const auto& s) { return s.deriv(t); }, seg);
}
std::pair<PathSeg, PathSeg> subdivide(const PathSeg& seg, double t) {
    return std::visit(
        [t](const auto& s) -> std::pair<PathSeg, PathSeg> {
            auto [l, r] = s.subdivide(t);
            return {PathSeg(l), PathSeg(r)};
        },
        seg);
}
double arclen(const PathSeg& seg, double accuracy) {
    return std::visit([accuracy](const auto& s) { return s.arclen(accuracy); }, seg);
}
double inv_arclen(const PathSeg& seg, double s, double accuracy) {
    return std::visit([s, accuracy](const auto& x) { return x.inv_arclen(s, accuracy); }, seg);
}
Nearest nearest(const PathSeg& seg, Point q, double accuracy) {
    return std::visit([q, accuracy](const auto& s) { return s.nearest(q, accuracy); }, seg);
}
Rect bounding_box(const PathSeg& seg) {
    return std::visit([](const auto& s) { return s.bounding_box(); }, seg);
}
Point seg_start(const PathSeg& seg) {
    return std::visit([](const auto& s) { return s.start(); }, seg);
}
Point seg_end(const PathSeg& seg) {
    return std::visit([](const auto& s) { return s.end(); }, seg);
}
CubicBez to_cubic(const PathSeg& seg) {
    if (const auto* l = std::get_if<Line>(&seg)) {
        return {l->p0, l->p0.lerp(l->p1, 1.0 / 3.0), l->p0.lerp(l->p1, 2.0 / 3.0), l->p1};
    }
    if (const auto* q = std::get_if<QuadBez>(&seg)) return q->raise();
    return std::get<CubicBez>(seg);
}

// ---------------------------------------------------------------------------------------------
// BezPath

std::optional<Point> PathEl::end_point() const {
    switch (kind) {
        case PathElKind::MoveTo:
        case PathElKind::LineTo: return p0;
        case PathElKind::QuadTo: return p1;
        case PathElKind::CurveTo: return p2;
        case PathElKind::ClosePath: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// Calls `fn` with each segment of `els` as its own type (Line, QuadBez, CubicBez): the lines that
// close a subpath included, moves none.
template <class F>
void each_segment(const std::vector<PathEl>& els, F&& fn) {
    Point cur;
    Point start;
    for (const auto& el : els) {
        switch (el.kind) {
            case PathElKind::MoveTo: cur = start = el.p0; break;
            case PathElKind::LineTo:
                fn(Line{cur, el.p0});
                cur = el.p0;
                break;
            case PathElKind::QuadTo:
                fn(QuadBez{cur, el.p0, el.p1});
                cur = el.p1;
                break;
            case PathElKind::CurveTo:
                fn(CubicBez{cur, el.p0, el.p1, el.p2});
                cur = el.p2;
                break;
            case PathElKind::ClosePath:
                if (cur.x != start.x || cur.y != start.y) fn(Line{cur, start});
                cur = start;
                break;
        }
    }
}

}  // namespace

void BezPath::for_each_segment(const std::function<void(const PathSeg&)>& fn) const {
    each_segment(els_, [&](const auto& seg) { fn(seg); });
}

std::vector<PathSeg> BezPath::segments() const {
    std::vector<PathSeg> out;
    for_each_segment([&](const PathSeg& s) { out.push_back(s); });
    return out;
}

Rect BezPath::bounding_box() const {
    // Each segment's box taken as it is met, with no `PathSeg` made for it.
    std::optional<Rect> r;
    each_segment(els_, [&](const auto& seg) {
        Rect b;
        if constexpr (std::is_same_v<std::decay_t<decltype(seg)>, Line>) b = Rect::from_points(seg.p0, seg.p1);
        else b = seg.bounding_box();
        r = r ? r->union_with(b) : b;
    });
    return r.value_or(Rect{});
}

namespace {

// Winding contribution of one segment for a ray from p towards +x: a crossing going down the
// page (y growing) counts +1, going up −1. Each y-monotonic piece counts over the half-open range
// [min y, max y) so that a crossing at a shared end point counts once.
template <class Seg>
int seg_winding(const Seg& s, Point p, const std::vector<double>& splits) {
    int w = 0;
    double ta = 0.0;
    auto piece = [&](double tb) {
        const double ya = s.eval(ta).y;
        const double yb = s.eval(tb).y;
        if (ya != yb && std::min(ya, yb) <= p.y && p.y < std::max(ya, yb)) {
            double lo = ta, hi = tb;
            const bool up = yb > ya;
            for (int i = 0; i < 80 && hi - lo > 1e-15; ++i) {
                const double m = 0.5 * (lo + hi);
                const double ym = s.eval(m).y;
                if ((ym < p.y) == up) lo = m;
                else hi = m;
            }
            const double x = s.eval(0.5 * (lo + hi)).x;
            if (x > p.x) w += up ? 1 : -1;
        }
        ta = tb;
    };
    for (double t : splits) {
        if (t > ta && t < 1.0) piece(t);
    }
    piece(1.0);
    return w;
}

int segment_winding(const PathSeg& seg, Point p) {
    if (const auto* l = std::get_if<Line>(&seg)) {
        const double y0 = l->p0.y, y1 = l->p1.y;
        if (y0 == y1 || !(std::min(y0, y1) <= p.y && p.y < std::max(y0, y1))) return 0;
        const double t = (p.y - y0) / (y1 - y0);
        const double x = l->p0.x + t * (l->p1.x - l->p0.x);
        if (!(x > p.x)) return 0;
        return y1 > y0 ? 1 : -1;
    }
    const Rect bb = bounding_box(seg);
    if (p.y < bb.y0 || p.y > bb.y1 || p.x >= bb.x1) return 0;
    std::vector<double> splits;
    if (const auto* q = std::get_if<QuadBez>(&seg)) {
        const double d0 = q->p1.y - q->p0.y, d1 = q->p2.y - q->p1.y;
        deriv_roots(0.0, d1 - d0, d0, splits);
        std::sort(splits.begin(), splits.end());
        return seg_winding(*q, p, splits);
    }
    const auto& c = std::get<CubicBez>(seg);
    const double d0 = c.p1.y - c.p0.y, d1 = c.p2.y - c.p1.y, d2 = c.p3.y - c.p2.y;
    deriv_roots(d0 - 2.0 * d1 + d2, 2.0 * (d1 - d0), d0, splits);
    std::sort(splits.begin(), splits.end());
    return seg_winding(c, p, splits);
}

// Walks the segments with every contour closed (an open contour gets its closing line).
template <class Fn>
void for_each_closed_segment(const std::vector<PathEl>& els, Fn&& fn) {
    Point cur;
    Point start;
    bool open = false;
    auto close = [&] {
        if (open && (cur.x != start.x || cur.y != start.y)) fn(PathSeg(Line{cur, start}));
        cur = start;
        open = false;
    };
    for (const auto& el : els) {
        switch (el.kind) {
            case PathElKind::MoveTo:
                close();
                cur = start = el.p0;
                break;
            case PathElKind::LineTo:
                fn(PathSeg(Line{cur, el.p0}));
                cur = el.p0;
                open = true;
                break;
            case PathElKind::QuadTo:
                fn(PathSeg(QuadBez{cur, el.p0, el.p1}));
                cur = el.p1;
                open = true;
                break;
            case PathElKind::CurveTo:
                fn(PathSeg(CubicBez{cur, el.p0, el.p1, el.p2}));
                cur = el.p2;
                open = true;
                break;
            case PathElKind::ClosePath: close(); break;
        }
    }
    close();
}

}  // namespace

int BezPath::winding(Point p) const {
    int w = 0;
    for_each_closed_segment(els_, [&](const PathSeg& s) { w += segment_winding(s, p); });
    return w;
}

double BezPath::area() const {
    // Green's theorem: ½∮(x dy − y dx); the integrand is a polynomial of degree at most 5,
    // which 16-point Gauss–Legendre integrates exactly.
    const auto& g = gauss16();
    double sum = 0.0;
    for_each_closed_segment(els_, [&](const PathSeg& s) {
        for (std::size_t i = 0; i < 16; ++i) {
            const Point pt = geom::eval(s, g.x[i]);
            const Vec2 d = geom::deriv(s, g.x[i]);
            sum += g.w[i] * (pt.x * d.y - pt.y * d.x);
        }
    });
    return 0.5 * sum;
}

void BezPath::apply_affine(const Affine& a) {
    for (auto& el : els_) {
        switch (el.kind) {
            case PathElKind::CurveTo: el.p2 = a.apply(el.p2); [[fallthrough]];
            case PathElKind::QuadTo: el.p1 = a.apply(el.p1); [[fallthrough]];
            case PathElKind::MoveTo:
            case PathElKind::LineTo: el.p0 = a.apply(el.p0); break;
            case PathElKind::ClosePath: break;
        }
    }
}

BezPath operator*(const Affine& a, const BezPath& p) {
    BezPath r = p;
    r.apply_affine(a);
    return r;
}

namespace {

// Number of equal parameter steps that keep a polyline within tol of a curve whose second
// derivative is bounded by `dd_bound`: the chord error of a step h is at most |B''|·h²/8.
std::size_t flatten_steps(double dd_bound, double tol) {
    const double n = std::ceil(std::sqrt(dd_bound / (8.0 * tol)));
    if (!(n >= 1.0)) return 1;
    return static_cast<std::size_t>(std::min(n, 100000.0));
}

}  // namespace

void BezPath::flatten(double tolerance, const std::function<void(const PathEl&)>& fn) const {
    const double tol = tolerance > 1e-9 ? tolerance : 1e-9;
    Point cur;
    for (const auto& el : els_) {
        switch (el.kind) {
            case PathElKind::MoveTo:
                fn(el);
                cur = el.p0;
                break;
            case PathElKind::LineTo:
                fn(el);
                cur = el.p0;
                break;
            case PathElKind::QuadTo: {
                const QuadBez q{cur, el.p0, el.p1};
                const double dd = 2.0 * (q.p0.to_vec2() - 2.0 * q.p1.to_vec2() + q.p2.to_vec2()).hypot();
                const std::size_t n = flatten_steps(dd, tol);
                for (std::size_t i = 1; i < n; ++i) fn(PathEl::line_to(q.eval(double(i) / double(n))));
                fn(PathEl::line_to(q.p2));
                cur = q.p2;
                break;
            }
            case PathElKind::CurveTo: {
                const CubicBez c{cur, el.p0, el.p1, el.p2};
                const double dd = 6.0 * std::max((c.p0.to_vec2() - 2.0 * c.p1.to_vec2() + c.p2.to_vec2()).hypot(),
                                                 (c.p1.to_vec2() - 2.0 * c.p2.to_vec2() + c.p3.to_vec2()).hypot());
                const std::size_t n = flatten_steps(dd, tol);
                for (std::size_t i = 1; i < n; ++i) fn(PathEl::line_to(c.eval(double(i) / double(n))));
                fn(PathEl::line_to(c.p3));
                cur = c.p3;
                break;
            }
            case PathElKind::ClosePath: fn(el); break;
        }
    }
}

}  // namespace brivane::geom
