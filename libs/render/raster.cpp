#include "render/raster.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#include <cairo.h>

namespace brivane::render::raster {

using geom::Affine;
using geom::BezPath;
using geom::PathEl;
using geom::PathElKind;
using geom::Point;
using geom::Rect;

namespace {

// Beyond this many device pixels from the origin a coordinate no longer fits cairo's 24.8
// fixed-point numbers (±8,388,607) with room to spare; such paths are cut at a guard rectangle
// GUARD_MARGIN pixels outside the image first.
constexpr double FIXED_LIMIT = 4'000'000.0;
constexpr double GUARD_MARGIN = 4096.0;

using Source = std::variant<Rgba, LinearGradient, RadialGradient, ImagePaint>;

enum class OpKind : std::uint8_t { Fill, Stroke, Push, Pop };

// A device-pixel box for culling ops against bands and tiles.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Op {
    OpKind kind = OpKind::Fill;
    FillRule rule = FillRule::NonZero;
    bool clip_all = false;                      // Push: a clip that lets nothing through
    bool has_clip = false;                      // Push
    cairo_operator_t op = CAIRO_OPERATOR_OVER;  // Push
    float opacity = 1;                          // Push
    std::uint32_t source = 0;                   // Fill, Stroke
    std::uint32_t style = 0;                    // Stroke
    std::uint32_t begin = 0, end = 0;           // path elements (Fill, Stroke, the clip of Push)
    Affine xf;                                  // user space to device
    Affine paint_xf;                            // paint space to user space
    Box box;                                    // Fill, Stroke; Push: what its content covers
    bool bounded = false;                       // Push: drawn only within `box`
    std::uint32_t pop = 0;                      // Push: the index of its Pop
    std::int32_t filter = -1;                   // Push: index of its filter in the list, or none
    bool late_clip = false;                     // Push: clipped when laid down, not while drawn
};

// A filter as replayed: lengths in device pixels.
struct DeviceFilter {
    Filter::Kind kind = Filter::Kind::Blur;
    double sigma = 0;
    geom::Vec2 offset;
    Rgba color;
};

// Operators that leave the destination alone where the source is transparent: a layer composed
// with one of them changes nothing outside what its content covers.
bool is_bounded(cairo_operator_t op) {
    switch (op) {
        case CAIRO_OPERATOR_CLEAR:
        case CAIRO_OPERATOR_SOURCE:
        case CAIRO_OPERATOR_IN:
        case CAIRO_OPERATOR_OUT:
        case CAIRO_OPERATOR_DEST_IN:
        case CAIRO_OPERATOR_DEST_ATOP: return false;
        default: return true;
    }
}

Box unite(const std::optional<Box>& a, const Box& b) {
    if (!a) return b;
    return {std::min(a->x0, b.x0), std::min(a->y0, b.y0), std::max(a->x1, b.x1), std::max(a->y1, b.y1)};
}

bool finite(const Affine& a) { return a.is_finite(); }
bool invertible(const Affine& a) { return finite(a) && a.determinant() != 0.0 && std::isfinite(1.0 / a.determinant()); }

bool finite(const BezPath& p) {
    for (const PathEl& e : p.elements()) {
        if (!e.p0.is_finite() || !e.p1.is_finite() || !e.p2.is_finite()) return false;
    }
    return true;
}

// How many points each element kind carries.
int point_count(PathElKind k) {
    switch (k) {
        case PathElKind::MoveTo:
        case PathElKind::LineTo: return 1;
        case PathElKind::QuadTo: return 2;
        case PathElKind::CurveTo: return 3;
        case PathElKind::ClosePath: return 0;
    }
    return 0;
}

// The device box of the control points; none for a path without points.
std::optional<Box> device_box(const BezPath& p, const Affine& xf) {
    std::optional<Box> b;
    auto add = [&](Point q) {
        const Point d = xf.apply(q);
        if (!b) {
            b = Box{d.x, d.y, d.x, d.y};
        } else {
            b->x0 = std::min(b->x0, d.x), b->y0 = std::min(b->y0, d.y);
            b->x1 = std::max(b->x1, d.x), b->y1 = std::max(b->y1, d.y);
        }
    };
    for (const PathEl& e : p.elements()) {
        const int n = point_count(e.kind);
        if (n >= 1) add(e.p0);
        if (n >= 2) add(e.p1);
        if (n >= 3) add(e.p2);
    }
    return b;
}

// The largest factor by which xf stretches a length (an upper bound).
double stretch(const Affine& xf) {
    const auto& m = xf.m;
    return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
}

bool beyond_fixed(const Box& b) {
    return b.x0 < -FIXED_LIMIT || b.y0 < -FIXED_LIMIT || b.x1 > FIXED_LIMIT || b.y1 > FIXED_LIMIT;
}

cairo_operator_t cairo_op(const BlendMode& m) {
    if (m.mix != Mix::Normal) {
        switch (m.mix) {
            case Mix::Normal: break;
            case Mix::Multiply: return CAIRO_OPERATOR_MULTIPLY;
            case Mix::Screen: return CAIRO_OPERATOR_SCREEN;
            case Mix::Overlay: return CAIRO_OPERATOR_OVERLAY;
            case Mix::Darken: return CAIRO_OPERATOR_DARKEN;
            case Mix::Lighten: return CAIRO_OPERATOR_LIGHTEN;
            case Mix::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
            case Mix::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
            case Mix::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
            case Mix::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
            case Mix::Difference: return CAIRO_OPERATOR_DIFFERENCE;
            case Mix::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
            case Mix::Hue: return CAIRO_OPERATOR_HSL_HUE;
            case Mix::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
            case Mix::Color: return CAIRO_OPERATOR_HSL_COLOR;
            case Mix::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
        }
    }
    switch (m.compose) {
        case Compose::SourceOver: return CAIRO_OPERATOR_OVER;
        case Compose::Clear: return CAIRO_OPERATOR_CLEAR;
        case Compose::Copy: return CAIRO_OPERATOR_SOURCE;
        case Compose::SourceIn: return CAIRO_OPERATOR_IN;
        case Compose::SourceOut: return CAIRO_OPERATOR_OUT;
        case Compose::SourceAtop: return CAIRO_OPERATOR_ATOP;
        case Compose::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case Compose::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
        case Compose::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case Compose::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case Compose::Xor: return CAIRO_OPERATOR_XOR;
        case Compose::Plus: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// cairo's matrix of a transform: both map (x, y) to (a·x + c·y + e, b·x + d·y + f).
cairo_matrix_t to_cairo(const Affine& a) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, a.m[0], a.m[1], a.m[2], a.m[3], a.m[4], a.m[5]);
    return m;
}

float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

Rgba clean(const Rgba& c) { return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)}; }

bool clean_stops(std::vector<ColorStop>& stops) {
    for (ColorStop& s : stops) {
        if (!std::isfinite(s.offset)) return false;
        s.offset = std::clamp(s.offset, 0.0f, 1.0f);
        s.color = clean(s.color);
    }
    return true;
}

// ---- cutting paths at the guard rectangle

// The path flattened, in device space.
std::vector<std::vector<Point>> device_polylines(const BezPath& path, const Affine& xf, std::vector<bool>& closed) {
    std::vector<std::vector<Point>> out;
    const BezPath d = xf * path;
    d.flatten(0.2, [&](const PathEl& e) {
        switch (e.kind) {
            case PathElKind::MoveTo:
                out.emplace_back().push_back(e.p0);
                closed.push_back(false);
                break;
            case PathElKind::LineTo:
                if (out.empty()) {
                    out.emplace_back();
                    closed.push_back(false);
                }
                out.back().push_back(e.p0);
                break;
            case PathElKind::ClosePath:
                if (!closed.empty()) closed.back() = true;
                break;
            default: break;
        }
    });
    return out;
}

// One closed contour cut to the rectangle (Sutherland–Hodgman); winding inside the rectangle is
// kept, so the non-zero and even-odd fills inside it are unchanged.
std::vector<Point> clip_polygon(std::vector<Point> poly, const Rect& r) {
    auto cut = [&](auto inside, auto cross) {
        std::vector<Point> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        poly = std::move(out);
    };
    auto at_x = [](Point a, Point b, double x) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    auto at_y = [](Point a, Point b, double y) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    cut([&](Point p) { return p.x >= r.x0; }, [&](Point a, Point b) { return at_x(a, b, r.x0); });
    cut([&](Point p) { return p.x <= r.x1; }, [&](Point a, Point b) { return at_x(a, b, r.x1); });
    cut([&](Point p) { return p.y >= r.y0; }, [&](Point a, Point b) { return at_y(a, b, r.y0); });
    cut([&](Point p) { return p.y <= r.y1; }, [&](Point a, Point b) { return at_y(a, b, r.y1); });
    return poly;
}

// The part [t0, t1] of segment a–b inside the rectangle (Liang–Barsky); none when it misses.
std::optional<std::pair<double, double>> clip_segment(Point a, Point b, const Rect& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) return std::nullopt;
    return std::pair{t0, t1};
}

}  // namespace

// ---- blur

namespace {

// The blur runs along lines of a panel: LANES floats side by side (a few rows' pixels for the
// pass across, a few columns' for the pass down), one line after another, so every step works on
// whole lines at once and the compiler can pack them. Between the two directions the layer is kept
// in 16-bit fixed point, 1/256 of a level apart: half the traffic of floats.
constexpr std::size_t LANES = 32;
constexpr float FRACTION = 256.0f;

// The wider vector unit where the processor has one; the plain one elsewhere.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define BLUR_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define BLUR_TARGETS
#endif

// One box pass: 2r + 1 taps of weight `inner` and one more at each end of weight `outer`.
struct BoxPass {
    std::ptrdiff_t r = 0;
    float inner = 1, outer = 0;
};

// The box whose variance is `var`, its radius held to `n` (a longer box sees nothing more).
BoxPass box_pass(double var, std::size_t n) {
    const double r = std::floor((std::sqrt(1 + 12 * var) - 1) / 2);
    const double alpha = (2 * r + 1) * (var - r * (r + 1) / 3) / (2 * ((r + 1) * (r + 1) - var));
    const double w = 1 / (2 * r + 1 + 2 * alpha);
    BoxPass b;
    b.r = r >= double(n) ? std::ptrdiff_t(n) : std::ptrdiff_t(r);
    b.inner = float(w);
    b.outer = float(alpha * w);
    return b;
}

// One box pass over lines [lo, hi) of a panel (`in` and `out` point at line 0). The lines it
// reads, r + 1 either side, are all written. The running sum is summed afresh now and then so
// that rounding never builds up along a long line; at most one step in eight goes to that.
BLUR_TARGETS
void box_lines(const float* __restrict in, float* __restrict out, std::ptrdiff_t lo, std::ptrdiff_t hi,
               const BoxPass& b) {
    const std::ptrdiff_t r = b.r, every = std::max<std::ptrdiff_t>(1024, 8 * (2 * r + 1));
    const float inner = b.inner, outer = b.outer;
    constexpr auto L = std::ptrdiff_t(LANES);
    float sum[LANES];
    for (std::ptrdiff_t i = lo; i < hi;) {
        for (std::size_t c = 0; c < LANES; ++c) sum[c] = 0;
        for (std::ptrdiff_t j = i - r; j <= i + r; ++j) {
            const float* line = in + j * L;
            for (std::size_t c = 0; c < LANES; ++c) sum[c] += line[c];
        }
        for (const std::ptrdiff_t end = std::min(hi, i + every); i < end; ++i) {
            const float* before = in + (i - r - 1) * L;
            const float* after = in + (i + r + 1) * L;
            const float* gone = in + (i - r) * L;
            float* o = out + i * L;
            for (std::size_t c = 0; c < LANES; ++c) {
                o[c] = inner * sum[c] + outer * (before[c] + after[c]);
                sum[c] += after[c] - gone[c];
            }
        }
    }
}

// Three taps d lines apart, weights c, 1 - 2c, c, over lines [lo, hi); d lines either side read.
BLUR_TARGETS
void taps_lines(const float* __restrict in, float* __restrict out, std::ptrdiff_t lo, std::ptrdiff_t hi,
                std::ptrdiff_t d, float c) {
    constexpr auto L = std::ptrdiff_t(LANES);
    const float mid = 1 - 2 * c;
    for (std::ptrdiff_t i = lo; i < hi; ++i) {
        const float* before = in + (i - d) * L;
        const float* at = in + i * L;
        const float* after = in + (i + d) * L;
        float* o = out + i * L;
        for (std::size_t k = 0; k < LANES; ++k) o[k] = c * (before[k] + after[k]) + mid * at[k];
    }
}

// The sampled, normalised Gaussian `k` (2R + 1 taps) over lines [lo, hi); R lines either side read.
BLUR_TARGETS
void kernel_lines(const float* __restrict in, float* __restrict out, std::ptrdiff_t lo, std::ptrdiff_t hi,
                  const std::vector<float>& k) {
    const auto r = std::ptrdiff_t(k.size() / 2);
    constexpr auto L = std::ptrdiff_t(LANES);
    for (std::ptrdiff_t i = lo; i < hi; ++i) {
        float acc[LANES] = {};
        for (std::ptrdiff_t j = -r; j <= r; ++j) {
            const float w = k[std::size_t(j + r)];
            const float* line = in + (i + j) * L;
            for (std::size_t c = 0; c < LANES; ++c) acc[c] += w * line[c];
        }
        float* o = out + i * L;
        for (std::size_t c = 0; c < LANES; ++c) o[c] = acc[c];
    }
}

// Below this sigma (pixels) the Gaussian is applied directly, a few taps wide; above it as box
// passes, whose cost does not grow with sigma.
constexpr double DIRECT_SIGMA = 3.0;
constexpr int BOX_PASSES = 3;
// Box passes alone are flatter on top than a Gaussian; three taps about 1.2 sigma apart, each
// outer one TAP_WEIGHT, give back the missing peak (they carry part of the variance). With them
// three boxes come closer to the Gaussian than eight boxes alone.
constexpr double TAP_SPACING = 1.2;
constexpr double TAP_WEIGHT = 0.11;

// A 1-D blur along panels of n lines: the caller loads some lines through `lines`, and `run`
// blurs them with everything else counting as zero.
class LineBlur {
public:
    LineBlur(double sigma, std::size_t n) : n_(std::ptrdiff_t(n)) {
        if (sigma < DIRECT_SIGMA) {
            const auto r = std::ptrdiff_t(std::ceil(sigma * 4));
            kernel_.resize(std::size_t(2 * r + 1));
            double total = 0;
            for (std::ptrdiff_t i = -r; i <= r; ++i) total += std::exp(-double(i * i) / (2 * sigma * sigma));
            for (std::ptrdiff_t i = -r; i <= r; ++i)
                kernel_[std::size_t(i + r)] = float(std::exp(-double(i * i) / (2 * sigma * sigma)) / total);
            margin_ = r;
        } else {
            // Each pass runs over the lines the passes after it read, past the ends of the panel,
            // so that what one pass spreads past an edge comes back in the next, as it would under
            // one Gaussian with nothing beyond the edges.
            d_ = std::max<std::ptrdiff_t>(1, std::ptrdiff_t(std::lround(TAP_SPACING * sigma)));
            c_ = float(TAP_WEIGHT);
            const double boxes = sigma * sigma - 2 * TAP_WEIGHT * double(d_) * double(d_);
            const BoxPass b = box_pass(boxes / BOX_PASSES, n);
            passes_.assign(BOX_PASSES, b);
            // The taps are held to the panel too: past 2n + 1 lines apart they never meet content.
            d_ = std::min(d_, std::ptrdiff_t(2 * n + 1));
            margin_ = d_ + BOX_PASSES * (b.r + 1);
        }
        const auto size = std::size_t(n_ + 2 * margin_) * LANES;
        a_.assign(size, 0.0f);
        b_.assign(size, 0.0f);
    }

    // Where the panel's line 0 goes.
    float* lines() { return a_.data() + std::size_t(margin_) * LANES; }

    // The lines of a run that may hold more than zero.
    struct Span {
        std::ptrdiff_t from, to;
    };

    // Blurs the panel whose lines [lo, hi) were loaded, all others counting as zero, and returns
    // its line 0. Only the lines of `out` are worked out: past them the blur is zero (it reaches
    // no further), and what the panel holds there is left over.
    const float* run(std::ptrdiff_t lo, std::ptrdiff_t hi, Span& out) {
        out = {std::max<std::ptrdiff_t>(0, lo - margin_), std::min(n_, hi + margin_)};
        constexpr auto L = std::ptrdiff_t(LANES);
        float* src = lines();
        float* dst = b_.data() + std::size_t(margin_) * LANES;
        // The lines read beyond the loaded ones, zeroed afresh: the passes write into this panel.
        std::fill(src + (out.from - margin_) * L, src + lo * L, 0.0f);
        std::fill(src + hi * L, src + (out.to + margin_) * L, 0.0f);
        if (!kernel_.empty()) {
            kernel_lines(src, dst, out.from, out.to, kernel_);
            return dst;
        }
        std::ptrdiff_t reach = margin_ - d_;
        taps_lines(src, dst, out.from - reach, out.to + reach, d_, c_);
        std::swap(src, dst);
        for (const BoxPass& p : passes_) {
            reach -= p.r + 1;
            box_lines(src, dst, out.from - reach, out.to + reach, p);
            std::swap(src, dst);
        }
        return src;
    }

private:
    std::ptrdiff_t n_, margin_ = 0, d_ = 0;
    float c_ = 0;
    std::vector<float> kernel_;
    std::vector<BoxPass> passes_;
    std::vector<float> a_, b_;
};

std::uint16_t fixed(float v) { return std::uint16_t(std::clamp(v * FRACTION + 0.5f, 0.0f, 65535.0f)); }

std::uint8_t byte(float v) { return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// The moves between pixels, panels and the 16-bit copy, written so the compiler packs them.

// One row of pixels into lanes of a panel's lines (line x at col + x · LANES): all four bytes
// of each pixel, or its alpha alone.
BLUR_TARGETS
void widen(const std::uint8_t* __restrict p, float* __restrict col, std::size_t w, bool alpha) {
    if (alpha) {
        for (std::size_t x = 0; x < w; ++x) col[x * LANES] = p[x * 4 + 3];
    } else {
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < 4; ++c) col[x * LANES + c] = p[x * 4 + c];
    }
}

// A square block of a panel (PER lines of PER lanes groups of C) turned into the 16-bit copy's
// lines: group g of line i goes to group i of line g.
template <std::size_t C>
inline void narrow_block(const float* __restrict panel, std::uint16_t* __restrict m) {
    constexpr std::size_t PER = LANES / C;
    for (std::size_t g = 0; g < PER; ++g)
        for (std::size_t i = 0; i < PER; ++i)
            for (std::size_t c = 0; c < C; ++c) m[g * LANES + i * C + c] = fixed(panel[i * LANES + g * C + c]);
}

BLUR_TARGETS
void narrow_rgba(const float* __restrict panel, std::uint16_t* __restrict m) { narrow_block<4>(panel, m); }

BLUR_TARGETS
void narrow_alpha(const float* __restrict panel, std::uint16_t* __restrict m) { narrow_block<1>(panel, m); }

BLUR_TARGETS
void unfix(const std::uint16_t* __restrict m, float* __restrict out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = float(m[i]) * (1 / FRACTION);
}

// Floats to bytes; with `premultiplied`, lanes in fours whose last is alpha, no colour above it.
BLUR_TARGETS
void to_bytes(const float* __restrict in, std::uint8_t* __restrict out, std::size_t n, bool premultiplied) {
    for (std::size_t i = 0; i < n; ++i) out[i] = byte(in[i]);
    if (premultiplied) {
        for (std::size_t i = 0; i < n; i += 4)
            for (std::size_t c = 0; c < 3; ++c) out[i + c] = std::min(out[i + c], out[i + 3]);
    }
}

// The first and last pixel of a row with anything in it (its alpha, with `alpha`), widening
// [lo, hi); a row of nothing leaves them.
void content(const std::uint8_t* p, std::size_t w, bool alpha, std::ptrdiff_t& lo, std::ptrdiff_t& hi) {
    const std::uint64_t mask = alpha ? 0xff000000ff000000u : ~std::uint64_t(0);  // cairo's alpha on top
    constexpr std::size_t RUN = 16;                                              // pixels looked at together
    auto any = [&](std::size_t x, std::size_t n) {
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            std::uint64_t v;
            std::memcpy(&v, p + (x + i) * 4, 8);
            seen |= v;
        }
        if (n % 2) {
            std::uint32_t v;
            std::memcpy(&v, p + (x + n - 1) * 4, 4);
            seen |= v;
        }
        return (seen & mask) != 0;
    };
    std::size_t first = 0;
    while (first + RUN <= w && !any(first, RUN)) first += RUN;
    while (first < w && !any(first, 1)) ++first;
    if (first == w) return;
    std::size_t last = w;
    while (last >= first + RUN && !any(last - RUN, RUN)) last -= RUN;
    while (!any(last - 1, 1)) --last;
    lo = std::min(lo, std::ptrdiff_t(first));
    hi = std::max(hi, std::ptrdiff_t(last));
}

// C channels a pixel (4, or 1 for the alpha alone). Across the rows PER at a time into a 16-bit
// copy kept in strips of PER columns, each strip's rows one after another; down each strip into
// bytes kept the same way; then those bytes back into the pixels a few rows at a time. Every
// step reads and writes memory in runs, never a line of the layer per step. Each run is blurred
// only where the content and the blur's reach from it lie; elsewhere it stays zero.
template <std::size_t C>
void blur_planes(std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t stride, double sigma) {
    constexpr std::size_t PER = LANES / C;  // rows, then columns, a panel holds
    const std::size_t strips = (w + PER - 1) / PER;
    const std::size_t groups = (h + PER - 1) / PER;
    // Only the blocks of PER rows of a strip that `written` marks are set; the others are zero.
    const std::unique_ptr<std::uint16_t[]> mid(new std::uint16_t[strips * h * LANES]);
    std::vector<std::uint8_t> written(strips * groups, 0);
    // Per strip, the rows of the 16-bit copy that may hold more than zero.
    std::vector<std::ptrdiff_t> top(strips, std::ptrdiff_t(h)), bottom(strips, 0);
    {
        LineBlur across(sigma, w);
        for (std::size_t y0 = 0; y0 < h; y0 += PER) {
            const std::size_t rows = std::min(PER, h - y0);
            std::ptrdiff_t lo = std::ptrdiff_t(w), hi = 0;
            for (std::size_t g = 0; g < rows; ++g) content(pixels + (y0 + g) * stride, w, C == 1, lo, hi);
            if (lo >= hi) continue;
            float* in = across.lines();
            if (rows < PER) std::fill(in + lo * std::ptrdiff_t(LANES), in + hi * std::ptrdiff_t(LANES), 0.0f);
            for (std::size_t g = 0; g < rows; ++g)
                widen(pixels + (y0 + g) * stride + std::size_t(lo) * 4, in + std::size_t(lo) * LANES + g * C,
                      std::size_t(hi - lo), C == 1);
            LineBlur::Span span{};
            const float* out = across.run(lo, hi, span);
            const auto from = std::size_t(span.from), to = std::size_t(span.to);
            for (std::size_t s = from / PER; s * PER < to; ++s) {
                const std::size_t x0 = s * PER, i0 = std::max(x0, from) - x0, i1 = std::min(x0 + PER, to) - x0;
                std::uint16_t* m = mid.get() + (s * h + y0) * LANES;
                const float* panel = out + x0 * LANES;
                if (i0 == 0 && i1 == PER && rows == PER) {
                    if constexpr (C == 1) narrow_alpha(panel, m);
                    else narrow_rgba(panel, m);
                } else {
                    // Past the blur's reach, and past the layer's right edge, zero.
                    for (std::size_t g = 0; g < rows; ++g)
                        for (std::size_t i = 0; i < PER; ++i)
                            for (std::size_t c = 0; c < C; ++c)
                                m[g * LANES + i * C + c] =
                                    i >= i0 && i < i1 ? fixed(panel[i * LANES + g * C + c]) : std::uint16_t(0);
                }
                written[s * groups + y0 / PER] = 1;
                top[s] = std::min(top[s], std::ptrdiff_t(y0));
                bottom[s] = std::max(bottom[s], std::ptrdiff_t(y0 + rows));
            }
        }
    }
    // Per strip, the rows the blur down set in `done`; all other pixels are left as they are,
    // zero: nothing lay within the blur's reach of them.
    const std::unique_ptr<std::uint8_t[]> done(new std::uint8_t[strips * h * LANES]);
    std::vector<std::size_t> from(strips, 0), to(strips, 0);
    {
        LineBlur down(sigma, h);
        for (std::size_t s = 0; s < strips; ++s) {
            if (top[s] >= bottom[s]) continue;
            const auto y0 = std::size_t(top[s]), y1 = std::size_t(bottom[s]);
            float* in = down.lines();
            for (std::size_t y = y0; y < y1; y += PER) {
                const std::size_t n = std::min(PER, h - y) * LANES;
                if (written[s * groups + y / PER]) unfix(mid.get() + (s * h + y) * LANES, in + y * LANES, n);
                else std::fill_n(in + y * LANES, n, 0.0f);
            }
            LineBlur::Span span{};
            const float* out = down.run(top[s], bottom[s], span);
            from[s] = std::size_t(span.from), to[s] = std::size_t(span.to);
            to_bytes(out + from[s] * LANES, done.get() + (s * h + from[s]) * LANES, (to[s] - from[s]) * LANES, C == 4);
        }
    }
    constexpr std::size_t BLOCK = 16;  // rows copied back per sweep across the strips
    for (std::size_t y0 = 0; y0 < h; y0 += BLOCK) {
        const std::size_t y1 = std::min(h, y0 + BLOCK);
        for (std::size_t s = 0; s < strips; ++s) {
            const std::size_t x0 = s * PER, cols = std::min(PER, w - x0);
            for (std::size_t y = std::max(y0, from[s]); y < std::min(y1, to[s]); ++y) {
                const std::uint8_t* d = done.get() + (s * h + y) * LANES;
                std::uint8_t* p = pixels + y * stride + x0 * 4;
                if constexpr (C == 1) {
                    for (std::size_t i = 0; i < cols; ++i) p[i * 4 + 3] = d[i];
                } else {
                    std::memcpy(p, d, cols * 4);
                }
            }
        }
    }
}

}  // namespace

void gaussian_blur(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride, double sigma,
                   bool alpha_only) {
    if (!pixels || width == 0 || height == 0 || !std::isfinite(sigma) || sigma <= 0) return;
    // Wider than twice the layer's longer side, a blur leaves the content a faint, nearly flat
    // wash; it is drawn at that width, which bounds the work.
    sigma = std::min(sigma, 2.0 * std::max(width, height));
    if (alpha_only) blur_planes<1>(pixels, width, height, stride, sigma);
    else blur_planes<4>(pixels, width, height, stride, sigma);
}

// ---- the display list

struct Context::List {
    std::vector<Op> ops;
    std::vector<PathEl> els;
    std::vector<Source> sources;
    std::vector<StrokeStyle> styles;
    std::vector<DeviceFilter> filters;
    // Current state.
    Affine xf;
    Affine paint_xf;
    std::uint32_t source = 0;
    FillRule rule = FillRule::NonZero;
    std::size_t depth = 0;
    std::size_t pushes = 0;  // layers pushed since the last reset
    std::uint16_t width = 1, height = 1;
    // The open layers: their Push ops, what their content covers so far, and whether a nested
    // layer drawn with an unbounded operator reaches everywhere.
    struct Open {
        std::uint32_t push;
        std::optional<Box> covered;
        bool everywhere = false;
        bool filtered = false;  // a filter is applied within it
    };
    std::vector<Open> open;

    void drawn(const Box& b) {
        if (!open.empty()) open.back().covered = unite(open.back().covered, b);
    }

    void clear() {
        ops.clear();
        els.clear();
        sources.assign(1, Rgba{0, 0, 0, 1});
        styles.clear();
        filters.clear();
        xf = paint_xf = Affine::identity();
        source = 0;
        rule = FillRule::NonZero;
        depth = 0;
        pushes = 0;
        open.clear();
    }

    std::pair<std::uint32_t, std::uint32_t> store(const BezPath& p) {
        const auto begin = std::uint32_t(els.size());
        els.insert(els.end(), p.elements().begin(), p.elements().end());
        return {begin, std::uint32_t(els.size())};
    }

    Rect guard() const { return {-GUARD_MARGIN, -GUARD_MARGIN, width + GUARD_MARGIN, height + GUARD_MARGIN}; }

    // Whether the current paint can be drawn under the current transform.
    bool paint_ok() const {
        if (std::holds_alternative<Rgba>(sources[source])) return true;
        return invertible(paint_xf);
    }

    void fill(const BezPath& path, const Affine& at, FillRule r) {
        if (!invertible(at) || !finite(path) || !paint_ok()) return;
        auto box = device_box(path, at);
        if (!box) return;
        if (beyond_fixed(*box)) return fill_guarded(path, at, r);
        Op op;
        op.kind = OpKind::Fill;
        op.rule = r;
        op.source = source;
        std::tie(op.begin, op.end) = store(path);
        op.xf = at;
        op.paint_xf = paint_xf;
        op.box = *box;
        ops.push_back(op);
        drawn(op.box);
    }

    // A fill reaching past cairo's range: its contours cut to the guard rectangle in device space.
    void fill_guarded(const BezPath& path, const Affine& at, FillRule r) {
        std::vector<bool> closed;
        BezPath cut;
        for (auto& poly : device_polylines(path, at, closed)) {
            auto kept = clip_polygon(std::move(poly), guard());
            if (kept.size() < 3) continue;
            cut.move_to(kept[0]);
            for (std::size_t i = 1; i < kept.size(); ++i) cut.line_to(kept[i]);
            cut.close_path();
        }
        if (cut.is_empty()) return;
        const Affine saved = paint_xf;
        paint_xf = at * paint_xf;  // paint space to device, as the cut path is drawn there
        fill(cut, Affine::identity(), r);
        paint_xf = saved;
    }

    void stroke(const BezPath& path, StrokeStyle style, bool cut = false) {
        if (!invertible(xf) || !finite(path) || !paint_ok() || !std::isfinite(style.width)) return;
        style.width = std::max(style.width, 0.0);
        if (!std::isfinite(style.miter_limit) || style.miter_limit < 1) style.miter_limit = 4;
        bool dashes_ok = std::isfinite(style.dash_offset);
        double on = 0;
        for (double d : style.dashes) {
            if (!std::isfinite(d) || d < 0) dashes_ok = false;
            else on += d;
        }
        if (!dashes_ok || !(on > 0)) style.dashes.clear(), style.dash_offset = 0;

        auto box = device_box(path, xf);
        if (!box) return;
        const double reach = style.width / 2 * std::max({style.miter_limit, 1.5}) * stretch(xf) + 2;
        if (!cut && beyond_fixed(*box)) return stroke_guarded(path, style, std::min(reach, FIXED_LIMIT / 4));

        // cairo has one cap for both ends: differing caps stroke butt and add the caps as shapes.
        BezPath caps;
        if (style.start_cap != style.end_cap && style.dashes.empty()) {
            caps = end_caps(path, style);
            style.start_cap = style.end_cap = Cap::Butt;
        } else if (style.start_cap != style.end_cap) {
            style.end_cap = style.start_cap;
        }
        Op op;
        op.kind = OpKind::Stroke;
        op.source = source;
        // Strokes in a row often share a style (the edges of a table's cells): they share its entry.
        if (styles.empty() || !(styles.back() == style)) styles.push_back(std::move(style));
        op.style = std::uint32_t(styles.size() - 1);
        std::tie(op.begin, op.end) = store(path);
        op.xf = xf;
        op.paint_xf = paint_xf;
        op.box = {box->x0 - reach, box->y0 - reach, box->x1 + reach, box->y1 + reach};
        ops.push_back(op);
        drawn(op.box);
        if (!caps.is_empty()) fill(caps, xf, FillRule::NonZero);
    }

    // A stroke reaching past cairo's range: the flattened path cut to the guard rectangle grown by
    // the stroke's reach, each piece keeping its dash phase.
    void stroke_guarded(const BezPath& path, const StrokeStyle& style, double reach) {
        const auto inverse = xf.inverse();
        if (!inverse) return;
        const Rect g = guard().inflate(reach, reach);
        std::vector<bool> closed;
        auto polys = device_polylines(path, xf, closed);
        for (std::size_t k = 0; k < polys.size(); ++k) {
            auto& poly = polys[k];
            if (closed[k] && !poly.empty()) poly.push_back(poly.front());
            double walked = 0;  // user-space length before the current segment
            BezPath piece;
            StrokeStyle piece_style = style;
            bool open = false;
            auto flush_piece = [&] {
                if (open) stroke(piece, piece_style, true);
                piece = BezPath();
                open = false;
            };
            for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
                const Point a = poly[i], b = poly[i + 1];
                const double len = inverse->apply(a).distance(inverse->apply(b));
                if (auto t = clip_segment(a, b, g)) {
                    if (!open || t->first > 0) {
                        flush_piece();
                        piece.move_to(inverse->apply(a.lerp(b, t->first)));
                        piece_style.dash_offset = style.dash_offset + walked + len * t->first;
                        open = true;
                    }
                    piece.line_to(inverse->apply(a.lerp(b, t->second)));
                    if (t->second < 1) flush_piece();
                } else {
                    flush_piece();
                }
                walked += len;
            }
            flush_piece();
        }
    }

    static BezPath end_caps(const BezPath& path, const StrokeStyle& style) {
        BezPath out;
        const double h = style.width / 2;
        auto cap = [&](Cap c, Point at, geom::Vec2 outward) {
            if (c == Cap::Butt) return;
            const geom::Vec2 d = outward.normalize();
            if (c == Cap::Round || d.hypot2() == 0) {
                constexpr double K = 0.5522847498;  // a quarter circle as a cubic
                const Point p0{at.x + h, at.y}, p1{at.x, at.y + h}, p2{at.x - h, at.y}, p3{at.x, at.y - h};
                out.move_to(p0);
                out.curve_to({p0.x, p0.y + K * h}, {p1.x + K * h, p1.y}, p1);
                out.curve_to({p1.x - K * h, p1.y}, {p2.x, p2.y + K * h}, p2);
                out.curve_to({p2.x, p2.y - K * h}, {p3.x - K * h, p3.y}, p3);
                out.curve_to({p3.x + K * h, p3.y}, {p0.x, p0.y - K * h}, p0);
                out.close_path();
                return;
            }
            const geom::Vec2 n{-d.y * h, d.x * h};
            out.move_to(at + n);
            out.line_to(at + n + d * h);
            out.line_to(at - n + d * h);
            out.line_to(at - n);
            out.close_path();
        };
        // Each open subpath: its first point with the direction it leaves in, its last with the
        // direction it arrives in.
        const auto& els = path.elements();
        std::size_t i = 0;
        while (i < els.size()) {
            if (els[i].kind != PathElKind::MoveTo) {
                ++i;
                continue;
            }
            const Point start = els[i].p0;
            std::size_t j = i + 1;
            std::optional<geom::Vec2> first_dir;
            Point prev = start, end = start;
            geom::Vec2 last_dir;
            bool closed = false;
            for (; j < els.size() && els[j].kind != PathElKind::MoveTo; ++j) {
                const PathEl& e = els[j];
                if (e.kind == PathElKind::ClosePath) {
                    closed = true;
                    continue;
                }
                const int n = point_count(e.kind);
                const Point pts[3] = {e.p0, e.p1, e.p2};
                for (int k = 0; k < n; ++k) {
                    const geom::Vec2 v = pts[k] - prev;
                    if (v.hypot2() > 0) {
                        if (!first_dir) first_dir = v;
                        last_dir = v;
                    }
                    prev = pts[k];
                }
                end = prev;
            }
            if (!closed) {
                cap(style.start_cap, start, first_dir ? -*first_dir : geom::Vec2{});
                cap(style.end_cap, end, last_dir);
            }
            i = j;
        }
        return out;
    }
};

// ---- replay

namespace {

struct Tile {
    std::uint32_t x0, y0, x1, y1;
};

void add_path(cairo_t* cr, const PathEl* begin, const PathEl* end) {
    cairo_new_path(cr);
    for (const PathEl* e = begin; e != end; ++e) {
        switch (e->kind) {
            case PathElKind::MoveTo: cairo_move_to(cr, e->p0.x, e->p0.y); break;
            case PathElKind::LineTo:
                if (!cairo_has_current_point(cr)) cairo_move_to(cr, e->p0.x, e->p0.y);
                else cairo_line_to(cr, e->p0.x, e->p0.y);
                break;
            case PathElKind::QuadTo: {
                double x = 0, y = 0;
                if (!cairo_has_current_point(cr)) cairo_move_to(cr, e->p0.x, e->p0.y);
                cairo_get_current_point(cr, &x, &y);
                // The quadratic raised to a cubic.
                cairo_curve_to(cr, x + 2.0 / 3 * (e->p0.x - x), y + 2.0 / 3 * (e->p0.y - y),
                               e->p1.x + 2.0 / 3 * (e->p0.x - e->p1.x), e->p1.y + 2.0 / 3 * (e->p0.y - e->p1.y),
                               e->p1.x, e->p1.y);
                break;
            }
            case PathElKind::CurveTo:
                if (!cairo_has_current_point(cr)) cairo_move_to(cr, e->p0.x, e->p0.y);
                cairo_curve_to(cr, e->p0.x, e->p0.y, e->p1.x, e->p1.y, e->p2.x, e->p2.y);
                break;
            case PathElKind::ClosePath: cairo_close_path(cr); break;
        }
    }
}

cairo_line_cap_t cairo_cap(Cap c) {
    return c == Cap::Round ? CAIRO_LINE_CAP_ROUND : c == Cap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT;
}
cairo_line_join_t cairo_join(Join j) {
    return j == Join::Round ? CAIRO_LINE_JOIN_ROUND : j == Join::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER;
}

// One tile's replay: its cairo objects, made and dropped on the thread that replays it.
class Replay {
public:
    // `origin` is the tile's first pixel, rows `stride` bytes apart.
    Replay(const Context::List& list, std::uint8_t* origin, std::size_t stride, const Tile& t)
        : list_(list), tile_(t), patterns_(list.sources.size(), nullptr) {
        surface_ = cairo_image_surface_create_for_data(origin, CAIRO_FORMAT_ARGB32, int(t.x1 - t.x0), int(t.y1 - t.y0),
                                                       int(stride));
        cairo_surface_set_device_offset(surface_, -double(t.x0), -double(t.y0));
        cr_ = cairo_create(surface_);
    }
    ~Replay() {
        for (cairo_pattern_t* p : patterns_) {
            if (p) cairo_pattern_destroy(p);
        }
        for (cairo_surface_t* s : images_) cairo_surface_destroy(s);
        cairo_destroy(cr_);
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    void run() {
        for (std::size_t i = 0; i < list_.ops.size(); ++i) {
            const Op& op = list_.ops[i];
            switch (op.kind) {
                case OpKind::Fill:
                    if (!meets(op.box)) break;
                    draw(op, false);
                    break;
                case OpKind::Stroke:
                    if (!meets(op.box)) break;
                    draw(op, true);
                    break;
                case OpKind::Push:
                    // A layer whose content misses this tile changes nothing here.
                    if (op.bounded && !meets(op.box)) i = op.pop;
                    else push(op);
                    break;
                case OpKind::Pop: pop(op_stack_.back()), op_stack_.pop_back(); break;
            }
        }
    }

private:
    bool meets(const Box& b) const {
        return b.x1 >= tile_.x0 && b.x0 <= tile_.x1 && b.y1 >= tile_.y0 && b.y0 <= tile_.y1;
    }

    void path(const Op& op) {
        const cairo_matrix_t m = to_cairo(op.xf);
        cairo_set_matrix(cr_, &m);
        add_path(cr_, list_.els.data() + op.begin, list_.els.data() + op.end);
    }

    // False when the paint cannot be made (an image cairo cannot hold): the op is skipped, as a
    // failed pattern would put the context in an error state that drops everything after it.
    bool set_source(const Op& op) {
        const Source& s = list_.sources[op.source];
        if (const Rgba* c = std::get_if<Rgba>(&s)) {
            cairo_set_source_rgba(cr_, c->r, c->g, c->b, c->a);
            return true;
        }
        cairo_pattern_t* p = pattern(op.source);
        if (!p || cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) return false;
        // cairo's pattern matrix maps user space to pattern space: the inverse of the paint
        // transform, which the recorder checked to be invertible.
        cairo_matrix_t m = to_cairo(op.paint_xf);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr_, p);
        return true;
    }

    cairo_pattern_t* pattern(std::uint32_t index) {
        if (patterns_[index]) return patterns_[index];
        const Source& s = list_.sources[index];
        cairo_pattern_t* p = nullptr;
        auto stops = [](cairo_pattern_t* pat, const std::vector<ColorStop>& list) {
            for (const ColorStop& c : list) {
                cairo_pattern_add_color_stop_rgba(pat, c.offset, c.color.r, c.color.g, c.color.b, c.color.a);
            }
        };
        if (const auto* g = std::get_if<LinearGradient>(&s)) {
            p = cairo_pattern_create_linear(g->start.x, g->start.y, g->end.x, g->end.y);
            stops(p, g->stops);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        } else if (const auto* r = std::get_if<RadialGradient>(&s)) {
            p = cairo_pattern_create_radial(r->start_center.x, r->start_center.y, r->start_radius, r->end_center.x,
                                            r->end_center.y, r->end_radius);
            stops(p, r->stops);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        } else if (const auto* img = std::get_if<ImagePaint>(&s)) {
            const Pixmap& px = *img->pixmap;
            if (px.width() > CAIRO_MAX_SIDE || px.height() > CAIRO_MAX_SIDE) return nullptr;
            // cairo reads a source surface and never writes it.
            cairo_surface_t* surface =
                cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(px.data().data()), CAIRO_FORMAT_ARGB32,
                                                    px.width(), px.height(), px.width() * 4);
            images_.push_back(surface);
            p = cairo_pattern_create_for_surface(surface);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(p, img->quality == ImageQuality::Nearest    ? CAIRO_FILTER_NEAREST
                                        : img->quality == ImageQuality::Bilinear ? CAIRO_FILTER_BILINEAR
                                                                                 : CAIRO_FILTER_GOOD);
        }
        patterns_[index] = p;
        return p;
    }

    void draw(const Op& op, bool stroke) {
        // The transform first: cairo ties a pattern to the user space in effect when it is set.
        const cairo_matrix_t m = to_cairo(op.xf);
        cairo_set_matrix(cr_, &m);
        if (!set_source(op)) return;
        add_path(cr_, list_.els.data() + op.begin, list_.els.data() + op.end);
        if (!stroke) {
            cairo_set_fill_rule(cr_, op.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr_);
            return;
        }
        const StrokeStyle& st = list_.styles[op.style];
        cairo_set_line_width(cr_, st.width);
        cairo_set_miter_limit(cr_, st.miter_limit);
        cairo_set_line_join(cr_, cairo_join(st.join));
        cairo_set_line_cap(cr_, cairo_cap(st.start_cap));
        cairo_set_dash(cr_, st.dashes.data(), int(st.dashes.size()), st.dash_offset);
        cairo_stroke(cr_);
    }

    void push(const Op& op) {
        op_stack_.push_back(&op);
        cairo_save(cr_);
        if (op.clip_all) {
            cairo_identity_matrix(cr_);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, 0, 0, 0, 0);
            cairo_clip(cr_);
        } else if (op.has_clip && !op.late_clip) {
            path(op);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr_);
        }
        if (op.bounded) {
            // The group surface only as large as what the layer draws (whole pixels, in device
            // space, which is user space here once the matrix is the identity).
            cairo_identity_matrix(cr_);
            const double x0 = std::max(std::floor(op.box.x0) - 1, double(tile_.x0));
            const double y0 = std::max(std::floor(op.box.y0) - 1, double(tile_.y0));
            const double x1 = std::min(std::ceil(op.box.x1) + 1, double(tile_.x1));
            const double y1 = std::min(std::ceil(op.box.y1) + 1, double(tile_.y1));
            cairo_new_path(cr_);
            cairo_rectangle(cr_, x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0));
            cairo_clip(cr_);
        }
        cairo_push_group(cr_);
    }

    void pop(const Op* op) {
        if (op->filter < 0) {
            cairo_pop_group_to_source(cr_);
        } else {
            cairo_pattern_t* group = cairo_pop_group(cr_);
            const DeviceFilter& f = list_.filters[std::size_t(op->filter)];
            apply(group, f);
            // The group's pattern space is device space under the identity; a shadow is moved there.
            cairo_identity_matrix(cr_);
            cairo_matrix_t m;
            cairo_matrix_init_translate(&m, f.kind == Filter::Kind::Shadow ? -f.offset.x : 0.0,
                                        f.kind == Filter::Kind::Shadow ? -f.offset.y : 0.0);
            cairo_pattern_set_matrix(group, &m);
            cairo_set_source(cr_, group);
            cairo_pattern_destroy(group);
        }
        if (op->late_clip) {
            // The source keeps the user space it was set in; the clip takes the op's own.
            path(*op);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr_);
        }
        cairo_set_operator(cr_, op->op);
        cairo_paint_with_alpha(cr_, op->opacity);
        cairo_restore(cr_);
    }

    // Filters the group's pixels in place.
    static void apply(cairo_pattern_t* group, const DeviceFilter& f) {
        cairo_surface_t* s = nullptr;
        if (cairo_pattern_get_surface(group, &s) != CAIRO_STATUS_SUCCESS || !s) return;
        cairo_surface_t* image = cairo_surface_map_to_image(s, nullptr);
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_unmap_image(s, image);
            return;
        }
        cairo_surface_flush(image);
        std::uint8_t* data = cairo_image_surface_get_data(image);
        const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        if (data && w > 0 && h > 0 && cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
            const bool shadow = f.kind == Filter::Kind::Shadow;
            gaussian_blur(data, std::uint32_t(w), std::uint32_t(h), std::size_t(stride), f.sigma, shadow);
            if (shadow) {
                // The colour times the blurred alpha, premultiplied, in cairo's B, G, R, A order.
                const float ca = f.color.a;
                const float k[4] = {f.color.b * ca, f.color.g * ca, f.color.r * ca, ca};
                for (int y = 0; y < h; ++y) {
                    std::uint8_t* p = data + std::size_t(y) * std::size_t(stride);
                    for (int x = 0; x < w; ++x, p += 4) {
                        const float a = p[3];
                        for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(k[c] * a + 0.5f);
                    }
                }
            }
        }
        cairo_surface_mark_dirty(image);
        cairo_surface_unmap_image(s, image);
    }

    const Context::List& list_;
    Tile tile_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::vector<cairo_pattern_t*> patterns_;
    std::vector<cairo_surface_t*> images_;
    std::vector<const Op*> op_stack_;
};

// Past cairo's side a filtered list replays tile by tile, each tile with a margin of the blur's
// reach drawn from the original pixels, so that no blur is cut at a seam: each grown tile is drawn
// into its own scratch and only the tile itself is copied back.
void read_back_filtered_tiles(const Context::List& list, std::uint16_t width_, std::uint16_t height_,
                              std::span<std::uint8_t> buffer) {
    double reach = 0;
    for (const DeviceFilter& f : list.filters) reach = std::max(reach, blur_reach(f.sigma) + f.offset.hypot());
    constexpr std::uint32_t SIDE = 8192, MAX_MARGIN = 8192;
    const auto margin = std::uint32_t(std::min(std::ceil(reach), double(MAX_MARGIN)));
    const std::size_t stride = std::size_t(width_) * 4;
    const std::vector<std::uint8_t> original(buffer.begin(), buffer.end());
    std::vector<std::uint8_t> scratch;
    for (std::uint32_t y = 0; y < height_; y += SIDE) {
        for (std::uint32_t x = 0; x < width_; x += SIDE) {
            const Tile t{x, y, std::min<std::uint32_t>(x + SIDE, width_), std::min<std::uint32_t>(y + SIDE, height_)};
            const Tile g{t.x0 > margin ? t.x0 - margin : 0, t.y0 > margin ? t.y0 - margin : 0,
                         std::min<std::uint32_t>(t.x1 + margin, width_),
                         std::min<std::uint32_t>(t.y1 + margin, height_)};
            const std::size_t gstride = std::size_t(g.x1 - g.x0) * 4;
            scratch.resize(gstride * (g.y1 - g.y0));
            for (std::uint32_t row = g.y0; row < g.y1; ++row) {
                std::memcpy(scratch.data() + (row - g.y0) * gstride,
                            original.data() + row * stride + std::size_t(g.x0) * 4, gstride);
            }
            Replay(list, scratch.data(), gstride, g).run();
            const std::size_t width = std::size_t(t.x1 - t.x0) * 4;
            for (std::uint32_t row = t.y0; row < t.y1; ++row) {
                std::memcpy(buffer.data() + row * stride + std::size_t(t.x0) * 4,
                            scratch.data() + (row - g.y0) * gstride + std::size_t(t.x0 - g.x0) * 4, width);
            }
        }
    }
}

}  // namespace

struct Resources::Scratch {
    std::vector<Tile> tiles;
};

Resources::Resources() : scratch_(std::make_unique<Scratch>()) {}
Resources::~Resources() = default;
Resources::Resources(Resources&&) noexcept = default;
Resources& Resources::operator=(Resources&&) noexcept = default;

// ---- workers

struct Context::Workers {
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable wake, done;
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t next = 0, count = 0, finished = 0;
    std::uint64_t generation = 0;
    bool stop = false;
    std::exception_ptr failure;

    explicit Workers(std::size_t n) {
        threads.reserve(n);
        for (std::size_t i = 0; i < n; ++i) threads.emplace_back([this] { loop(); });
    }
    ~Workers() {
        {
            std::lock_guard g(lock);
            stop = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }

    void loop() {
        std::uint64_t seen = 0;
        std::unique_lock g(lock);
        for (;;) {
            wake.wait(g, [&] { return stop || generation != seen; });
            if (stop) return;
            seen = generation;
            while (next < count) {
                const std::size_t i = next++;
                g.unlock();
                try {
                    (*job)(i);
                } catch (...) {
                    std::lock_guard f(lock);  // never contended long: failures are rare
                    if (!failure) failure = std::current_exception();
                }
                g.lock();
                if (++finished == count) done.notify_all();
            }
        }
    }

    // Runs job(0) … job(n − 1) on the workers and waits for all of them.
    void run(std::size_t n, const std::function<void(std::size_t)>& fn) {
        std::unique_lock g(lock);
        job = &fn;
        next = 0, count = n, finished = 0;
        failure = nullptr;
        ++generation;
        wake.notify_all();
        done.wait(g, [&] { return finished == count; });
        job = nullptr;
        if (failure) std::rethrow_exception(failure);
    }
};

// ---- the context

Context::Context(std::uint16_t width, std::uint16_t height, std::uint16_t threads)
    : width_(std::max<std::uint16_t>(width, 1)),
      height_(std::max<std::uint16_t>(height, 1)),
      threads_(threads),
      list_(std::make_unique<List>()) {
    list_->width = width_;
    list_->height = height_;
    list_->clear();
}

Context::~Context() = default;

std::uint16_t Context::width() const { return width_; }
std::uint16_t Context::height() const { return height_; }
std::uint16_t Context::threads() const { return threads_; }

void Context::reset() { list_->clear(); }

void Context::reset(std::uint16_t width, std::uint16_t height) {
    // The room of a recording larger than the patches typing draws (a whole page) is let go,
    // so that one such render does not hold it for as long as the context lives.
    constexpr std::size_t KEPT_BYTES = std::size_t(1) << 20;
    const List& l = *list_;
    if (l.ops.capacity() * sizeof(Op) + l.els.capacity() * sizeof(PathEl) > KEPT_BYTES) list_ = std::make_unique<List>();
    width_ = list_->width = std::max<std::uint16_t>(width, 1);
    height_ = list_->height = std::max<std::uint16_t>(height, 1);
    list_->clear();
}

void Context::set_transform(const Affine& xf) { list_->xf = xf; }
const Affine& Context::transform() const { return list_->xf; }

void Context::set_paint(const Rgba& color) {
    List& l = *list_;
    const Rgba c = clean(color);
    if (const Rgba* now = std::get_if<Rgba>(&l.sources[l.source]); now && *now == c) return;
    l.sources.emplace_back(c);
    l.source = std::uint32_t(l.sources.size() - 1);
}

void Context::set_paint(LinearGradient g) {
    List& l = *list_;
    const bool ok = clean_stops(g.stops) && g.start.is_finite() && g.end.is_finite();
    // A paint that cannot be drawn paints nothing. (Two emplaces rather than a conditional
    // temporary: g++ 12 at -O2 takes the variant's moved-from temporary for uninitialised.)
    if (ok) l.sources.emplace_back(std::move(g));
    else l.sources.emplace_back(Rgba{0, 0, 0, 0});
    l.source = std::uint32_t(l.sources.size() - 1);
}

void Context::set_paint(RadialGradient g) {
    List& l = *list_;
    const bool ok = clean_stops(g.stops) && g.start_center.is_finite() && g.end_center.is_finite() &&
                    std::isfinite(g.start_radius) && std::isfinite(g.end_radius) && g.start_radius >= 0 &&
                    g.end_radius >= 0;
    if (ok) l.sources.emplace_back(std::move(g));
    else l.sources.emplace_back(Rgba{0, 0, 0, 0});
    l.source = std::uint32_t(l.sources.size() - 1);
}

void Context::set_paint(ImagePaint image) {
    List& l = *list_;
    const bool ok = image.pixmap != nullptr;
    if (ok) l.sources.emplace_back(std::move(image));
    else l.sources.emplace_back(Rgba{0, 0, 0, 0});
    l.source = std::uint32_t(l.sources.size() - 1);
}

void Context::set_paint_transform(const Affine& xf) { list_->paint_xf = xf; }

void Context::set_fill_rule(FillRule rule) { list_->rule = rule; }

void Context::fill_path(const BezPath& path) { list_->fill(path, list_->xf, list_->rule); }

void Context::fill_rect(const Rect& r) { list_->fill(BezPath::from_rect(r), list_->xf, FillRule::NonZero); }

void Context::stroke_path(const BezPath& path, const StrokeStyle& style) { list_->stroke(path, style); }

void Context::push_layer(const BezPath* clip, std::optional<BlendMode> mode, std::optional<float> opacity,
                         const std::optional<Filter>& filter) {
    List& l = *list_;
    ++l.pushes;
    Op op;
    op.kind = OpKind::Push;
    op.op = cairo_op(mode.value_or(BlendMode{}));
    const float a = opacity.value_or(1.0f);
    op.opacity = std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f);
    if (clip) {
        auto box = device_box(*clip, l.xf);
        if (!invertible(l.xf) || !finite(*clip) || !box) {
            op.clip_all = true;  // a clip that cannot be drawn lets nothing through
        } else if (beyond_fixed(*box)) {
            std::vector<bool> closed;
            BezPath cut;
            for (auto& poly : device_polylines(*clip, l.xf, closed)) {
                auto kept = clip_polygon(std::move(poly), l.guard());
                if (kept.size() < 3) continue;
                cut.move_to(kept[0]);
                for (std::size_t i = 1; i < kept.size(); ++i) cut.line_to(kept[i]);
                cut.close_path();
            }
            op.has_clip = true;
            std::tie(op.begin, op.end) = l.store(cut);
            op.xf = Affine::identity();
        } else {
            op.has_clip = true;
            std::tie(op.begin, op.end) = l.store(*clip);
            op.xf = l.xf;
        }
    }
    if (filter) {
        // Lengths under the current transform, in device pixels; what cannot be measured counts
        // as no blur and no offset.
        DeviceFilter f;
        f.kind = filter->kind;
        const double scale = std::sqrt(std::abs(l.xf.determinant()));
        const double sigma = filter->sigma * scale;
        f.sigma = std::isfinite(sigma) && sigma > 0 ? sigma : 0.0;
        const geom::Vec2 offset = l.xf.apply_vec(filter->offset);
        f.offset = offset.is_finite() ? offset : geom::Vec2{};
        f.color = clean(filter->color);
        op.filter = std::int32_t(l.filters.size());
        l.filters.push_back(f);
    }
    l.open.push_back({std::uint32_t(l.ops.size()), std::nullopt, false, false});
    l.ops.push_back(op);
    ++l.depth;
}

void Context::pop_layer() {
    List& l = *list_;
    if (l.depth == 0) throw std::logic_error("pop_layer without a pushed layer");
    Op op;
    op.kind = OpKind::Pop;
    const List::Open done = l.open.back();
    l.open.pop_back();
    Op& push = l.ops[done.push];
    push.pop = std::uint32_t(l.ops.size());
    push.bounded = is_bounded(push.op) && !done.everywhere;
    constexpr double INF = std::numeric_limits<double>::infinity();
    push.box = done.covered.value_or(Box{INF, INF, -INF, -INF});  // nothing drawn: meets no tile
    if (push.filter >= 0 && done.covered) {
        // A blur spreads the content by its reach; a shadow shows it moved.
        const DeviceFilter& f = l.filters[std::size_t(push.filter)];
        const double r = blur_reach(f.sigma);
        // The group holds the content where it is drawn as well as where a shadow shows it.
        Box b = push.box;
        if (f.kind == Filter::Kind::Shadow) {
            b = unite(b, {b.x0 + f.offset.x, b.y0 + f.offset.y, b.x1 + f.offset.x, b.y1 + f.offset.y});
        }
        push.box = {b.x0 - r, b.y0 - r, b.x1 + r, b.y1 + r};
    }
    // A clip applied while drawing would hide from a filter inside the layer what lies outside
    // the clip: such layers are clipped only when laid down.
    const bool filtered = done.filtered || push.filter >= 0;
    push.late_clip = push.has_clip && filtered;
    if (!l.open.empty()) {
        if (filtered) l.open.back().filtered = true;
        if (!push.bounded) l.open.back().everywhere = true;
        else if (done.covered) l.drawn(push.box);
    }
    l.ops.push_back(op);
    --l.depth;
}

std::size_t Context::layer_depth() const { return list_->depth; }
std::size_t Context::pushes() const { return list_->pushes; }

void Context::flush() {}

void Context::read_back(Resources& resources, std::span<std::uint8_t> buffer) {
    if (list_->depth != 0) throw std::logic_error("some layers haven't been popped yet");
    const std::size_t stride = std::size_t(width_) * 4;
    if (buffer.size() != stride * height_) throw std::invalid_argument("read-back buffer of the wrong size");
    if (list_->ops.empty()) return;
    if (!list_->filters.empty() && (width_ > CAIRO_MAX_SIDE || height_ > CAIRO_MAX_SIDE)) {
        return read_back_filtered_tiles(*list_, width_, height_, buffer);
    }

    // Bands: one piece without workers or with one, else about two per worker; every piece at most
    // cairo's largest side, wide ones split into columns.
    const std::size_t workers = std::min<std::size_t>(threads_, MAX_WORKERS);
    std::size_t bands =
        workers <= 1 || !list_->filters.empty() ? 1 : std::min<std::size_t>(workers * 2, std::max(height_ / 16, 1));
    bands = std::max<std::size_t>(bands, (height_ + CAIRO_MAX_SIDE - 1) / CAIRO_MAX_SIDE);
    const std::uint32_t columns = (width_ + CAIRO_MAX_SIDE - 1) / CAIRO_MAX_SIDE;
    std::vector<Tile>& tiles = resources.scratch().tiles;
    tiles.clear();
    const std::uint32_t band_h = std::uint32_t((height_ + bands - 1) / bands);
    const std::uint32_t col_w = (width_ + columns - 1) / columns;
    for (std::uint32_t y = 0; y < height_; y += band_h) {
        for (std::uint32_t x = 0; x < width_; x += col_w) {
            tiles.push_back(
                {x, y, std::min<std::uint32_t>(x + col_w, width_), std::min<std::uint32_t>(y + band_h, height_)});
        }
    }
    auto replay = [&](std::size_t i) {
        const Tile& t = tiles[i];
        Replay(*list_, buffer.data() + t.y0 * stride + std::size_t(t.x0) * 4, stride, t).run();
    };
    if (workers == 0 || tiles.size() == 1) {
        for (std::size_t i = 0; i < tiles.size(); ++i) replay(i);
        return;
    }
    if (!workers_) workers_ = std::make_unique<Workers>(workers);
    const std::function<void(std::size_t)> job = replay;
    workers_->run(tiles.size(), job);
}

}  // namespace brivane::render::raster
