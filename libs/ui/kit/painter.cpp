/*
 * Turns shapes into triangles and writes them to ImGui draw lists. The free functions at the top
 * are plain geometry: they split paths into dashes and polygons into triangles. Painter's
 * composite methods use them and end in a few basic calls such as segments, mesh and rect_fill,
 * which DrawListPainter carries out. There, positions are clamped, cut or dropped at REACH, and
 * colours go from premultiplied to straight alpha just before ImGui gets them. A push_clip needs
 * its pop_clip, and foreground() gives the painter for what lies in front.
 */
#include "ui/kit/painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace brivane::ui::kit {

// Undoes premultiplied alpha, rounding to nearest: a red of 64 at alpha 128 gives (64 * 255 + 64)
// / 128 = 128. Alpha 0 leaves first, since it would divide by zero.
std::uint32_t straight(Rgba c) {
    if (c.a == 0) return 0;
    const auto un = [&](std::uint8_t v) -> std::uint32_t {
        const std::uint32_t s = (std::uint32_t{v} * 255 + c.a / 2) / c.a;
        // A component above its alpha would pass 255 and spill into the next channel of the packed
        // colour: 200 at alpha 100 gives 510, cut to 255.
        return s > 255 ? 255 : s;
    };
    return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

namespace {

// Twice the signed area of triangle o, a, b: the sign tells which way the corner turns, and 0
// means the three lie on one line. Doubles keep that sign steadier than float products would.
double cross(Vec2 o, Vec2 a, Vec2 b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

float distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

Vec2 lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// More pieces than this in one dashed path draws it solid: a hostile pattern must not cost
// unbounded time.
constexpr double MAX_DASHES = 1e6;

}  // namespace

// Shoelace sum. The square (0,0), (1,0), (1,1), (0,1) gives 2, twice its area; the reverse order
// gives -2, and an empty polygon 0.
double signed_area2(std::span<const Vec2> polygon) {
    double sum = 0;
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
        const Vec2 a = polygon[i], b = polygon[(i + 1) % n];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum;
}

std::vector<Segment> dash_segments(std::span<const Vec2> polyline, bool closed, Dash dash) {
    std::vector<Segment> out;
    const std::size_t n = polyline.size();
    if (n < 2) return out;
    const std::size_t edges = closed ? n : n - 1;
    double total = 0;
    for (std::size_t i = 0; i < edges; ++i) total += distance(polyline[i], polyline[(i + 1) % n]);
    const double period = static_cast<double>(dash.on) + dash.off;
    // A total length that is infinite or NaN fails the last comparison as well, so such a path is
    // drawn solid and does not reach the walk below.
    const bool patterned = std::isfinite(period) && period > 0 && dash.on >= 0 && dash.off >= 0 &&
                           std::isfinite(dash.phase) && total / period <= MAX_DASHES;
    if (!patterned) {
        for (std::size_t i = 0; i < edges; ++i) out.push_back({polyline[i], polyline[(i + 1) % n]});
        return out;
    }
    double pos = std::fmod(static_cast<double>(dash.phase), period);
    // fmod keeps the sign of the phase: -3 with a period of 10 stays -3 and becomes 7 here, so pos
    // starts within the period.
    if (pos < 0) pos += period;
    // pos is not reset between edges, so the pattern runs on round corners; a dash that spans a
    // corner comes out as one piece per edge.
    for (std::size_t i = 0; i < edges; ++i) {
        const Vec2 a = polyline[i], b = polyline[(i + 1) % n];
        const double length = distance(a, b);
        double done = 0;
        const double tiny = 1e-9 * std::max(1.0, period);
        while (length - done > tiny) {
            const bool on = pos < dash.on;
            const double to_boundary = (on ? dash.on : period) - pos;
            if (to_boundary <= tiny) {
                pos = on ? dash.on : 0;  // at the end of a dash or gap: the next one starts
                continue;
            }
            const double step = std::min(to_boundary, length - done);
            if (on)
                out.push_back({lerp(a, b, static_cast<float>(done / length)),
                               lerp(a, b, static_cast<float>((done + step) / length))});
            done += step;
            pos += step;
        }
    }
    return out;
}

namespace {

// Ear clipping into buffers the caller keeps, so that a frame of many fills allocates little.
void ear_clip_into(std::span<const Vec2> polygon, std::vector<std::uint32_t>& ring, std::vector<std::uint32_t>& out) {
    // Cleared before the size check: the buffers are reused, and a polygon of fewer than three
    // points must not leave the last call's triangles to be drawn.
    out.clear();
    if (polygon.size() < 3) return;
    ring.resize(polygon.size());
    std::iota(ring.begin(), ring.end(), 0u);
    // Multiplying by this makes a convex corner turn positive for either winding, so the tests
    // below need just one form.
    const double orientation = signed_area2(polygon) >= 0 ? 1.0 : -1.0;
    const auto inside = [&](Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
        const double d1 = cross(a, b, p) * orientation, d2 = cross(b, c, p) * orientation,
                     d3 = cross(c, a, p) * orientation;
        return d1 >= 0 && d2 >= 0 && d3 >= 0;
    };
    out.reserve((polygon.size() - 2) * 3);
    std::size_t i = 0, since_last_ear = 0;
    while (ring.size() > 3) {
        const std::size_t m = ring.size();
        const std::uint32_t ip = ring[(i + m - 1) % m], ic = ring[i % m], in = ring[(i + 1) % m];
        const Vec2 a = polygon[ip], b = polygon[ic], c = polygon[in];
        const double turn = cross(a, b, c) * orientation;
        bool ear = false;
        if (turn == 0) {
            // A point on a straight run (or a repeated point) covers nothing: drop it.
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
            since_last_ear = 0;
            if (i >= ring.size()) i = 0;
            continue;
        }
        if (turn > 0) {
            ear = true;
            // A corner that sits exactly on one of the candidate's own points does not block it;
            // one elsewhere on its edge does, as inside() accepts zero.
            for (std::uint32_t k : ring) {
                if (k == ip || k == ic || k == in) continue;
                const Vec2 p = polygon[k];
                if (p == a || p == b || p == c) continue;
                if (inside(p, a, b, c)) {
                    ear = false;
                    break;
                }
            }
        }
        // since_last_ear reaches m after a full round without a cut. Every pass either shrinks the
        // ring or adds to that count, so the loop ends even when NaN corners fail both turn tests.
        if (ear || since_last_ear >= m) {
            // With no ear left (a polygon that crosses itself) the next corner is cut anyway.
            out.insert(out.end(), {ip, ic, in});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
            since_last_ear = 0;
            if (i >= ring.size()) i = 0;
        } else {
            i = (i + 1) % m;
            ++since_last_ear;
        }
    }
    if (cross(polygon[ring[0]], polygon[ring[1]], polygon[ring[2]]) != 0)
        out.insert(out.end(), {ring[0], ring[1], ring[2]});
}

}  // namespace

// Gives indices into polygon, three per triangle. For the square (0,0), (1,0), (1,1), (0,1) the
// first ear is {3, 0, 1}, and the remaining corners give {1, 2, 3}.
std::vector<std::uint32_t> ear_clip(std::span<const Vec2> polygon) {
    std::vector<std::uint32_t> ring, out;
    ear_clip_into(polygon, ring, out);
    return out;
}

// Cuts the shape into horizontal slabs at corners and edge crossings, so that the filled parts of
// a slab are trapezoids between neighbouring edges. Comparing the edges pair by pair makes the
// cost grow with the square of their number.
std::vector<Vec2> even_odd_triangles(std::span<const std::vector<Vec2>> contours) {
    struct Edge {
        Vec2 top, bottom;  // top.y < bottom.y
        double x_at(double y) const {
            const double t = (y - top.y) / (static_cast<double>(bottom.y) - top.y);
            return top.x + (static_cast<double>(bottom.x) - top.x) * t;
        }
    };
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (const auto& contour : contours) {
        const std::size_t n = contour.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 a = contour[i], b = contour[(i + 1) % n];
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            // Taken before horizontal edges are skipped, so that their height still bounds a slab;
            // the edge itself would make x_at divide by zero.
            ys.push_back(a.y);
            if (a.y == b.y) continue;
            if (a.y > b.y) std::swap(a, b);
            edges.push_back({a, b});
        }
    }
    // Where edges cross, a slab boundary, so that within each slab the edges keep their order.
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const Edge &e = edges[i], &f = edges[j];
            const double lo = std::max(e.top.y, f.top.y), hi = std::min(e.bottom.y, f.bottom.y);
            if (hi <= lo) continue;
            // The gaps between the two edges at lo and hi: opposite signs mean a crossing, and the
            // gap is linear in y. With lo 0, hi 10, d0 -2 and d1 3, it lies at 10 * -2 / -5 = 4.
            const double d0 = e.x_at(lo) - f.x_at(lo), d1 = e.x_at(hi) - f.x_at(hi);
            if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) ys.push_back(lo + (hi - lo) * d0 / (d0 - d1));
        }
    std::ranges::sort(ys);
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<Vec2> out;
    std::vector<std::pair<double, double>> spans;  // x at the slab's top and bottom
    for (std::size_t s = 0; s + 1 < ys.size(); ++s) {
        const double y0 = ys[s], y1 = ys[s + 1];
        spans.clear();
        for (const Edge& e : edges)
            if (e.top.y <= y0 && e.bottom.y >= y1) spans.emplace_back(e.x_at(y0), e.x_at(y1));
        // The sum orders edges by their x at mid-slab, which separates two edges that meet in one
        // point at the slab's top or bottom.
        std::ranges::sort(spans, [](const auto& p, const auto& q) { return p.first + p.second < q.first + q.second; });
        // Pairs are inside and the gaps between them outside: a square from 0 to 10 with a hole
        // from 3 to 7 gives edges at 0, 3, 7 and 10, so 0 to 3 and 7 to 10 are filled.
        for (std::size_t k = 0; k + 1 < spans.size(); k += 2) {
            const Vec2 a{static_cast<float>(spans[k].first), static_cast<float>(y0)};
            const Vec2 b{static_cast<float>(spans[k + 1].first), static_cast<float>(y0)};
            const Vec2 c{static_cast<float>(spans[k + 1].second), static_cast<float>(y1)};
            const Vec2 d{static_cast<float>(spans[k].second), static_cast<float>(y1)};
            if (a.x != b.x) out.insert(out.end(), {a, b, c});
            if (c.x != d.x) out.insert(out.end(), {a, c, d});
        }
    }
    return out;
}

// Moves the centre line in by half the width, so that the stroke's outer edge lies on r: a left
// side at 0 with width 2 goes to 1, and the stroke covers 0 to 2.
Rect inside_stroke_rect(Rect r, float width) {
    const float h = width / 2;
    return {r.x0 + h, r.y0 + h, r.x1 - h, r.y1 - h};
}

// ---- composites

void Painter::hairline(Vec2 a, Vec2 b, Rgba colour) { line(a, b, 1.0f / pixels_per_point(), colour); }

void Painter::dashed(std::span<const Vec2> polyline, bool closed, float width, Rgba colour, Dash dash) {
    const std::vector<Segment> pieces = dash_segments(polyline, closed, dash);
    if (!pieces.empty()) segments(pieces, width, colour);
}

void Painter::dashed_rect(Rect r, float width, Rgba colour, Dash dash) {
    const Vec2 corners[] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
    dashed(corners, true, width, colour, dash);
}

void Painter::rect_inside(Rect r, float width, Rgba colour, float rounding) {
    if (!(width > 0)) return;
    // Strokes from opposite sides would meet: width 6 in a box 10 high needs 12, so the whole box
    // is filled instead.
    if (width * 2 >= std::min(r.width(), r.height())) {
        rect_fill(r, colour, rounding);
        return;
    }
    // The rounding shrinks with the centre line so that the outer edge keeps the one asked for: 4
    // with width 2 becomes 3.
    rect_stroke(inside_stroke_rect(r, width), width, colour, std::max(0.0f, rounding - width / 2));
}

void Painter::fill(std::span<const Vec2> polygon, Rgba colour) {
    // These keep their capacity from call to call. The next fill on this thread overwrites them,
    // so mesh must not hold on to the spans it is given.
    thread_local std::vector<std::uint32_t> ring, triangles;
    thread_local std::vector<Vertex> vertices;
    ear_clip_into(polygon, ring, triangles);
    if (triangles.empty()) return;
    vertices.clear();
    for (Vec2 p : polygon) vertices.push_back({p, colour});
    mesh(vertices, triangles);
}

void Painter::fill_even_odd(std::span<const std::vector<Vec2>> contours, Rgba colour) {
    const std::vector<Vec2> triangles = even_odd_triangles(contours);
    if (triangles.empty()) return;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(triangles.size());
    indices.reserve(triangles.size());
    for (Vec2 p : triangles) {
        indices.push_back(static_cast<std::uint32_t>(vertices.size()));
        vertices.push_back({p, colour});
    }
    mesh(vertices, indices);
}

// Draws the moved rectangle in full colour and round it a rim as wide as blur that fades to clear,
// leaving the gradient to the blending of vertex colours.
void Painter::shadow(Rect r, float blur, Rgba colour, Vec2 offset) {
    const Rect in{r.x0 + offset.x, r.y0 + offset.y, r.x1 + offset.x, r.y1 + offset.y};
    if (!(blur > 0)) {
        rect_fill(in, colour);
        return;
    }
    const Rect out{in.x0 - blur, in.y0 - blur, in.x1 + blur, in.y1 + blur};
    const Rgba clear{0, 0, 0, 0};
    // Inner corners 0-3, outer corners 4-7, clockwise from the top left.
    const Vertex v[] = {
        {{in.x0, in.y0}, colour},  {{in.x1, in.y0}, colour},  {{in.x1, in.y1}, colour},  {{in.x0, in.y1}, colour},
        {{out.x0, out.y0}, clear}, {{out.x1, out.y0}, clear}, {{out.x1, out.y1}, clear}, {{out.x0, out.y1}, clear},
    };
    // Two triangles fill the inside and two more each side of the rim. Outer corner n + 4 lies
    // beyond inner corner n, so the top of the rim is the quad 4, 5, 1, 0.
    const std::uint32_t idx[] = {0, 1, 2, 0, 2, 3,                                  // inside
                                 4, 5, 1, 4, 1, 0, 5, 6, 2, 5, 2, 1,                // top, right
                                 6, 7, 3, 6, 3, 2, 7, 4, 0, 7, 0, 3};               // bottom, left
    mesh(v, idx);
}

// ---- ImGui draw lists

namespace {

ImVec2 im(Vec2 p) { return {p.x, p.y}; }

// Vertices one reservation may hold with 16-bit indices.
constexpr std::size_t MAX_BATCH_VERTICES = 60000;

// How far from the window's origin a coordinate handed to ImGui may lie, in pixels: past any
// screen, yet small enough that ImGui's float arithmetic (normals, fringes, arcs, clipping) stays
// finite. A document read from a file may hold any number; none reaches a draw list past this.
constexpr float REACH = 1e7f;

bool within(Vec2 p) { return std::abs(p.x) <= REACH && std::abs(p.y) <= REACH; }  // false for NaN
// std::clamp would pass NaN through, so NaN becomes 0 first; infinities end at the limits.
float reach(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -REACH, REACH); }
Vec2 reach(Vec2 p) { return {reach(p.x), reach(p.y)}; }
// A width, a radius or a rounding: NaN and negatives count as none.
float extent(float v) { return v > 0 ? std::min(v, REACH) : 0.0f; }

bool finite(Rect r) { return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1); }
// An axis-aligned box keeps its look on screen when each side is clamped; NaN sides leave none.
std::optional<Rect> reach(Rect r) {
    if (std::isnan(r.x0) || std::isnan(r.y0) || std::isnan(r.x1) || std::isnan(r.y1)) return std::nullopt;
    return Rect{reach(r.x0), reach(r.y0), reach(r.x1), reach(r.y1)};
}

// The part of segment ab inside the reach (Liang–Barsky, in double); none when it lies outside.
std::optional<Segment> clip(Vec2 a, Vec2 b) {
    if (within(a) && within(b)) return Segment{a, b};
    double t0 = 0, t1 = 1;
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        // An end at infinity: only an axis-parallel ray or line still has a place on screen.
        if (!(within(a) || within(b))) return std::nullopt;
        const Vec2 in = within(a) ? a : b, out = within(a) ? b : a;
        // A ray from (5, 7) to (+infinity, 7) becomes the segment from (5, 7) to (REACH, 7).
        return Segment{in, reach(Vec2{std::isinf(out.x) ? out.x : in.x, std::isinf(out.y) ? out.y : in.y})};
    }
    // The point a + t * d is within side i while t * p[i] <= q[i]. A negative p means the line
    // enters across that side and may raise t0; a positive p means it leaves and may lower t1.
    // From (0, 0) to (4e7, 0) the right side gives t = 1e7 / 4e7 = 0.25, so the segment ends at x
    // = 1e7.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x + double(REACH), REACH - double(a.x), a.y + double(REACH), REACH - double(a.y)};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    const auto at = [&](double t) { return reach(Vec2{float(a.x + t * dx), float(a.y + t * dy)}); };
    return Segment{at(t0), at(t1)};
}

// The convex polygon cut to the reach (Sutherland–Hodgman against its four sides).
std::vector<Vec2> clip(std::span<const Vec2> polygon) {
    std::vector<Vec2> out(polygon.begin(), polygon.end());
    // One NaN corner drops the whole polygon, since no side test could place it.
    for (auto& v : out)
        if (std::isnan(v.x) || std::isnan(v.y)) return {};
    for (int side = 0; side < 4 && !out.empty(); ++side) {
        const auto keep = [&](Vec2 p) {
            switch (side) {
                case 0: return p.x >= -REACH;
                case 1: return p.x <= REACH;
                case 2: return p.y >= -REACH;
                default: return p.y <= REACH;
            }
        };
        const auto cross_at = [&](Vec2 a, Vec2 b) {
            const double edge = side == 0 ? -REACH : side == 1 ? REACH : side == 2 ? -REACH : REACH;
            const bool vertical = side < 2;
            const double from = vertical ? a.x : a.y, to = vertical ? b.x : b.y;
            // With an infinite end, infinity over infinity would give NaN, so t is 0 instead.
            const double t = std::isfinite(to - from) && to != from ? (edge - from) / (to - from) : 0.0;
            const Vec2 c{float(a.x + t * (double(b.x) - a.x)), float(a.y + t * (double(b.y) - a.y))};
            // The crossed coordinate is set to the limit itself, so rounding cannot leave the new
            // corner outside this side.
            return vertical ? Vec2{float(edge), reach(c.y)} : Vec2{reach(c.x), float(edge)};
        };
        std::vector<Vec2> next;
        for (std::size_t i = 0, n = out.size(); i < n; ++i) {
            const Vec2 a = out[i], b = out[(i + 1) % n];
            if (keep(a)) next.push_back(a);
            if (keep(a) != keep(b)) next.push_back(cross_at(a, b));
        }
        out = std::move(next);
    }
    for (auto& v : out) v = reach(v);
    return out;
}

}  // namespace

// Needs a current ImGui window, as it draws into that window's list. It delegates with a scale of
// 1 and then takes the framebuffer scale if that is above zero.
DrawListPainter::DrawListPainter() : DrawListPainter(ImGui::GetWindowDrawList(), ImGui::GetForegroundDrawList(), 1) {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    ppp_ = scale > 0 ? scale : 1;
}

// Holds the two lists by pointer without owning them. A scale that is zero, negative or NaN
// becomes 1.
DrawListPainter::DrawListPainter(ImDrawList* list, ImDrawList* foreground, float ppp)
    : list_(list), foreground_list_(foreground), ppp_(ppp > 0 ? ppp : 1) {}

void DrawListPainter::line(Vec2 a, Vec2 b, float width, Rgba colour) {
    if (auto s = clip(a, b)) list_->AddLine(im(s->a), im(s->b), straight(colour), extent(width));
}

void DrawListPainter::segments(std::span<const Segment> given, float width, Rgba colour) {
    std::vector<Segment> clipped;
    std::span<const Segment> pieces = given;
    if (!std::ranges::all_of(given, [](const Segment& s) { return within(s.a) && within(s.b); })) {
        for (const Segment& s : given)
            if (auto c = clip(s.a, s.b)) clipped.push_back(*c);
        pieces = clipped;
    }
    width = extent(width);
    const ImU32 col = straight(colour);
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    const float h = width / 2;
    constexpr std::size_t BATCH = MAX_BATCH_VERTICES / 4;
    // Four vertices a segment make batches of 15000 segments, so that 16-bit indices can address
    // one reservation.
    for (std::size_t first = 0; first < pieces.size(); first += BATCH) {
        const std::size_t count = std::min(BATCH, pieces.size() - first);
        list_->PrimReserve(static_cast<int>(count * 6), static_cast<int>(count * 4));
        for (std::size_t i = first; i < first + count; ++i) {
            const Segment& s = pieces[i];
            float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
            const float len = std::sqrt(dx * dx + dy * dy);
            // A segment without length keeps dx and dy at 0 and gives a flat quad; it is still
            // written because its space is already reserved.
            if (len > 0) {
                dx /= len;
                dy /= len;
            }
            // Half the width along the normal: for (0, 0) to (10, 0) with width 2 this is (0, 1),
            // which puts the corners at y 1 and -1.
            const ImVec2 n(-dy * h, dx * h);
            // Read after PrimReserve, which may restart _VtxCurrentIdx, and before the four
            // writes, each of which advances it.
            const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
            list_->PrimWriteVtx(ImVec2(s.a.x + n.x, s.a.y + n.y), uv, col);
            list_->PrimWriteVtx(ImVec2(s.b.x + n.x, s.b.y + n.y), uv, col);
            list_->PrimWriteVtx(ImVec2(s.b.x - n.x, s.b.y - n.y), uv, col);
            list_->PrimWriteVtx(ImVec2(s.a.x - n.x, s.a.y - n.y), uv, col);
            for (int k : {0, 1, 2, 0, 2, 3}) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
        }
    }
}

void DrawListPainter::rect_fill(Rect r, Rgba colour, float rounding) {
    const auto box = reach(r);
    if (!box) return;
    list_->AddRectFilled(ImVec2(box->x0, box->y0), ImVec2(box->x1, box->y1), straight(colour),
                         finite(r) ? extent(rounding) : 0.0f);
}

void DrawListPainter::rect_stroke(Rect r, float width, Rgba colour, float rounding) {
    const auto box = reach(r);
    if (!box) return;
    list_->AddRect(ImVec2(box->x0, box->y0), ImVec2(box->x1, box->y1), straight(colour),
                   finite(r) ? extent(rounding) : 0.0f, 0, extent(width));
}

void DrawListPainter::convex_fill(std::span<const Vec2> polygon, Rgba colour) {
    // Declared out here because polygon becomes a view of it and is read until the end.
    std::vector<Vec2> cut;
    if (!std::ranges::all_of(polygon, within)) {
        cut = clip(polygon);
        polygon = cut;
    }
    std::vector<ImVec2> points(polygon.size());
    std::ranges::transform(polygon, points.begin(), im);
    list_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), straight(colour));
}

void DrawListPainter::polyline(std::span<const Vec2> points, bool closed, float width, Rgba colour) {
    if (!std::ranges::all_of(points, within)) {
        // Cut edge by edge to the reach; the joins at the cuts are lost, which no screen shows.
        std::vector<Segment> edges;
        const std::size_t n = points.size();
        // The n > 1 test comes first because n - 1 would wrap round for an empty path.
        for (std::size_t i = 0; n > 1 && i < (closed ? n : n - 1); ++i)
            edges.push_back({points[i], points[(i + 1) % n]});
        segments(edges, width, colour);
        return;
    }
    std::vector<ImVec2> p(points.size());
    std::ranges::transform(points, p.begin(), im);
    list_->AddPolyline(p.data(), static_cast<int>(p.size()), straight(colour), closed ? ImDrawFlags_Closed : 0,
                       extent(width));
}

void DrawListPainter::circle(Vec2 centre, float radius, Rgba colour, bool filled, float width) {
    // A circle reaching past the reach is no mark a screen shows whole: it is left out.
    if (!within(centre) || !(radius >= 0) || radius > REACH) return;
    if (filled) list_->AddCircleFilled(im(centre), radius, straight(colour));
    else list_->AddCircle(im(centre), radius, straight(colour), 0, extent(width));
}

void DrawListPainter::mesh(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices) {
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    const std::size_t triangles = indices.size() / 3;
    if (vertices.size() <= MAX_BATCH_VERTICES) {
        // Indices are checked before PrimReserve, because reserved space has to be filled; on this
        // path one bad index drops the whole mesh.
        bool valid = true;
        for (std::uint32_t i : indices) valid = valid && i < vertices.size();
        if (!valid) return;
        list_->PrimReserve(static_cast<int>(triangles * 3), static_cast<int>(vertices.size()));
        const auto base = list_->_VtxCurrentIdx;
        for (const Vertex& v : vertices) list_->PrimWriteVtx(im(reach(v.at)), uv, straight(v.colour));
        for (std::size_t i = 0; i < triangles * 3; ++i) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[i]));
        return;
    }
    // A large mesh goes triangle by triangle, in reservations 16-bit indices can address.
    constexpr std::size_t BATCH = MAX_BATCH_VERTICES / 3;
    // A batch holds 20000 triangles with three vertices of their own each, 60000 in all, so shared
    // corners are written again for each triangle.
    for (std::size_t first = 0; first < triangles; first += BATCH) {
        const std::size_t count = std::min(BATCH, triangles - first);
        list_->PrimReserve(static_cast<int>(count * 3), static_cast<int>(count * 3));
        for (std::size_t t = first; t < first + count; ++t)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t i = indices[t * 3 + static_cast<std::size_t>(k)];
                // An index out of range gives a default vertex, which keeps the written count
                // equal to the reserved one.
                const Vertex v = i < vertices.size() ? vertices[i] : Vertex{};
                list_->PrimWriteIdx(static_cast<ImDrawIdx>(list_->_VtxCurrentIdx));
                list_->PrimWriteVtx(im(reach(v.at)), uv, straight(v.colour));
            }
    }
}

void DrawListPainter::image(TextureId texture, const std::array<Vec2, 4>& quad, const std::array<Vec2, 4>& uv,
                            Rgba tint) {
    list_->AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), im(reach(quad[0])),
                        im(reach(quad[1])), im(reach(quad[2])), im(reach(quad[3])), im(uv[0]), im(uv[1]), im(uv[2]),
                        im(uv[3]), straight(tint));
}

void DrawListPainter::text(Vec2 at, Rgba colour, std::string_view text, float size) {
    if (!within(at) || !(size <= REACH)) return;
    // A null font and a size of 0 make ImGui use the list's current font and size, so zero and
    // negative sizes get those. The end pointer is passed because a string_view need not end in a
    // zero byte.
    list_->AddText(nullptr, size > 0 ? size : 0.0f, im(at), straight(colour), text.data(), text.data() + text.size());
}

void DrawListPainter::push_clip(Rect r) {
    // A NaN box becomes an empty one and is still pushed, so that the matching pop_clip takes off
    // the right entry. The last argument below intersects the box with the clip in force.
    const Rect box = reach(r).value_or(Rect{0, 0, 0, 0});
    list_->PushClipRect(ImVec2(box.x0, box.y0), ImVec2(box.x1, box.y1), true);
}

void DrawListPainter::pop_clip() { list_->PopClipRect(); }

// Boxes that just touch the clip rectangle count as visible; a NaN side fails its comparison and
// makes the answer false.
bool DrawListPainter::visible(Rect r) const {
    const ImVec2 lo = list_->GetClipRectMin(), hi = list_->GetClipRectMax();
    return r.x1 >= lo.x && r.x0 <= hi.x && r.y1 >= lo.y && r.y0 <= hi.y;
}

// A painter already on the foreground list returns itself, which ends the nesting. Otherwise one
// is made on first use and kept in front_, so later calls do not build another.
Painter& DrawListPainter::foreground() {
    if (foreground_list_ == list_) return *this;
    if (front_.empty()) front_.emplace_back(foreground_list_, foreground_list_, ppp_);
    return front_.front();
}

// Makes a second recorder with the same scale on first use and returns it while front_ holds it,
// so that front drawing is recorded apart.
Painter& RecordingPainter::foreground() {
    if (front_.empty()) front_.emplace_back(ppp_);
    return front_.front();
}

}  // namespace brivane::ui::kit
