/*
 * Draws the interface's icons as vector shapes on a grid of 20 by 20 units and offers a clickable
 * icon button built on them. A name is looked up in a constant table whose entries hold a drawing
 * function; paint() hands that function a Pen carrying the painter, the target rectangle, the
 * colour and a stroke width in grid units. The Pen turns grid points into painter coordinates, so
 * the drawings know nothing of pixel sizes. Shapes are painted in call order, so later ones cover
 * earlier ones. The button lays out an ImGui item first, then paints its background and its icon
 * over the item's square.
 */
#include "ui/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::icons {

using kit::Vec2;

// ---- the pen

float Pen::scale() const { return std::min(target.width(), target.height()) / 20.0f; }

// Maps a grid point into the target, with the grid's middle (10, 10) on the target's centre. As
// the scale follows the shorter side, a target that isn't square leaves equal slack on both sides:
// in one 32 wide and 20 high the scale is 1 and grid x 0 lands 16 - 10 = 6 from the left edge.
Vec2 Pen::at(Vec2 g) const {
    const float s = scale();
    const Vec2 c = target.centre();
    return {c.x - 10 * s + g.x * s, c.y - 10 * s + g.y * s};
}

// Takes three corners of a triangle, which is convex by nature, so the painter's convex fill is
// enough. Shapes with a notch must go through the painter's general fill, as arrow() does.
void Pen::fill(Vec2 a, Vec2 b, Vec2 c) const {
    const Vec2 t[] = {at(a), at(b), at(c)};
    painter.convex_fill(t, color);
}

// A braced list of points doesn't convert to a span by itself, so this overload wraps it. The
// list's storage lives until the call ends, which is long enough because the points are copied
// into painter coordinates before then.
void Pen::line(std::initializer_list<Vec2> points) const { line(std::span<const Vec2>(points.begin(), points.size())); }

void Pen::line(std::span<const Vec2> points) const {
    // The stroke width is in grid units and grows with the icon: 1.3 in a square of 16 gives 1.3 *
    // 0.8 = 1.04.
    const float w = width * scale();
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones, which an empty or inverted target produces.
    if (!(w > 0) || points.size() < 2) return;
    std::vector<Vec2> p;
    p.reserve(points.size());
    for (Vec2 g : points) p.push_back(at(g));
    painter.polyline(p, false, w, color);
}

void Pen::closed(std::initializer_list<Vec2> points) const {
    closed(std::span<const Vec2>(points.begin(), points.size()));
}

// Same steps as line(), but the painter joins the last point back to the first. Callers therefore
// don't repeat the starting point at the end.
void Pen::closed(std::span<const Vec2> points) const {
    const float w = width * scale();
    if (!(w > 0) || points.size() < 2) return;
    std::vector<Vec2> p;
    p.reserve(points.size());
    for (Vec2 g : points) p.push_back(at(g));
    painter.polyline(p, true, w, color);
}

// Expects the upper left corner first and the lower right second. The mapping keeps that order for
// a target with a positive size.
void Pen::rect(float x0, float y0, float x1, float y1) const {
    const Vec2 a = at({x0, y0}), b = at({x1, y1});
    painter.rect_stroke({a.x, a.y, b.x, b.y}, width * scale(), color);
}

// Filled counterpart of rect(); the pen's width plays no part, so the block covers exactly the
// grid area given.
void Pen::frect(float x0, float y0, float x1, float y1) const {
    const Vec2 a = at({x0, y0}), b = at({x1, y1});
    painter.rect_fill({a.x, a.y, b.x, b.y}, color);
}

// The centre goes through at(), which moves and scales it, while the radius is a length and is
// scaled alone.
void Pen::circle(float cx, float cy, float r) const {
    painter.circle(at({cx, cy}), r * scale(), color, false, width * scale());
}

void Pen::fcircle(float cx, float cy, float r) const { painter.circle(at({cx, cy}), r * scale(), color, true); }

// Approximates an ellipse around (10, 10) with 32 straight sides. With radii 7 and 6, k = 0 gives
// (17, 10) and k = 8 gives (10, 16).
void Pen::ellipse(float rx, float ry) const {
    std::array<Vec2, 32> p;
    for (std::size_t k = 0; k < p.size(); ++k) {
        // Dividing by the number of points leaves the last one a step short of the first; closed()
        // draws the side that joins them, so no point is doubled.
        const double t = static_cast<double>(k) * 2 * std::numbers::pi / 32;
        p[k] = {static_cast<float>(10 + rx * std::cos(t)), static_cast<float>(10 + ry * std::sin(t))};
    }
    closed(p);
}

// Centres a short text on the grid point (x, y). The size is in grid units too, so 12 in a target
// 40 square becomes 24. Empty text and sizes that aren't positive, NaN included, return before any
// layout is done.
void Pen::text(std::string_view s, float x, float y, float size) const {
    const float pts = size * scale();
    if (!(pts > 0) || s.empty()) return;
    kit::TextContext& ctx = kit::text_context();
    kit::TextFormat format;
    format.font = {std::string(rtl::SEMIBOLD), pts};
    format.colour = color;
    const kit::GalleyRef g = ctx.layout(kit::TextJob::single(std::string(s), format));
    const Vec2 c = at({x, y});
    // The painted position is the upper left corner, so half of the laid out width and height is
    // taken off. The layout must come first, since the size is known from its result.
    ctx.paint(painter, {c.x - g->rect.width() / 2, c.y - g->rect.height() / 2}, *g);
}

// Both forms share one point list, so the outlined and the solid arrow keep the same silhouette.
// The solid one needs the painter's general fill: the outline turns inward at (8.4, 12.8) and
// (10.6, 11.9), where the tail meets the head, and is not convex.
void arrow(const Pen& pen, bool outline) {
    static constexpr Vec2 P[] = {{5, 2.5}, {5, 16}, {8.4f, 12.8f}, {10.8f, 18}, {13, 17}, {10.6f, 11.9f}, {15, 11.6f}};
    if (outline) {
        pen.closed(P);
        return;
    }
    std::vector<Vec2> p;
    for (Vec2 g : P) p.push_back(pen.at(g));
    pen.painter.fill(p, pen.color);
}

namespace {

// The caller's colour with every premultiplied channel scaled.
kit::Rgba scaled(kit::Rgba c, double f) {
    // Scaling alpha together with the colour channels keeps the premultiplied relation, in which
    // no channel exceeds alpha. At 0.45 a channel of 200 becomes 90. The clamp keeps a factor
    // above 1 from wrapping around in the 8-bit cast; its bounds are long because lround returns
    // long.
    const auto ch = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v * f), 0L, 255L));
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Works on a copy, so a drawing can use a thinner or heavier stroke for one part and go on with
// the pen it was given.
Pen with(const Pen& p, float width) {
    Pen q = p;
    q.width = width;
    return q;
}
// Also a copy. Strokes drawn later through the original pen still take the caller's colour.
Pen tinted(const Pen& p, kit::Rgba c, float width) {
    Pen q = p;
    q.color = c;
    q.width = width;
    return q;
}

// Each cast keeps the low 8 bits, so 0xe62828 splits into 230, 40 and 40. With alpha at 255 the
// premultiplied and the plain colour are the same, and no conversion is needed.
constexpr kit::Rgba rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}

// Both diagonals of the given box, at a fixed width of 1 whatever the pen holds, so the cross
// reads lighter than the outline around it at paint()'s 1.3.
void cross(const Pen& p, float x0, float y0, float x1, float y1) {
    const Pen q = with(p, 1.0f);
    q.line({{x0, y0}, {x1, y1}});
    q.line({{x0, y1}, {x1, y0}});
}

// The point given is the upper left corner of a triangle 3 wide and 2 high that points down. From
// (15, 16) it reaches (18, 18), still inside the grid.
void dropdown(const Pen& p, float x, float y) { p.fill({x, y}, {x + 3, y}, {x + 1.5f, y + 2}); }

// Double-headed arrows.
void harrow(const Pen& p, float x0, float x1, float y) {
    p.line({{x0, y}, {x1, y}});
    // Each head is 2 units long and lies inside the span, so the tips sit exactly on x0 and x1. A
    // span has to be longer than 4 or the heads overlap; the shortest one used here, 7.5 to 12.5,
    // is 5.
    p.line({{x0 + 2, y - 2}, {x0, y}, {x0 + 2, y + 2}});
    p.line({{x1 - 2, y - 2}, {x1, y}, {x1 - 2, y + 2}});
}
// Upright twin of harrow(): y0 is the upper tip and y1 the lower one, and the heads again take 2
// units from each end.
void varrow(const Pen& p, float x, float y0, float y1) {
    p.line({{x, y0}, {x, y1}});
    p.line({{x - 2, y0 + 2}, {x, y0}, {x + 2, y0 + 2}});
    p.line({{x - 2, y1 - 2}, {x, y1}, {x + 2, y1 - 2}});
}

// Shared by four table entries, two of which add marks to its upper right. The last stroke starts
// and ends on the closed shape's bottom edge at y 15, so moving that edge means moving both ends
// of the stroke.
void nib(const Pen& p) {
    p.closed({{10, 2.5}, {14.5, 11}, {12, 15}, {8, 15}, {5.5, 11}});
    p.line({{10, 2.5}, {10, 9.5}});
    p.fcircle(10, 10.5, 1.1f);
    p.line({{8, 15}, {8, 18}, {12, 18}, {12, 15}});
}

// Five corners 72 degrees apart on a circle of radius 7. Starting at minus 90 degrees puts the
// first corner straight up, since y grows downwards: (10, 3.5).
void pentagon(const Pen& p) {
    std::array<Vec2, 5> v;
    for (std::size_t k = 0; k < 5; ++k) {
        const double t = -std::numbers::pi / 2 + static_cast<double>(k) * 2 * std::numbers::pi / 5;
        // The centre is at y 10.5 rather than 10 because a pentagon standing on a side reaches 7
        // up but about 5.7 down, so it spans roughly 3.5 to 16.2.
        v[k] = {static_cast<float>(10 + 7 * std::cos(t)), static_cast<float>(10.5 + 7 * std::sin(t))};
    }
    p.closed(v);
}

// The two inner strokes run from one long side of the body to the other: (11, 5) and (3, 13) lie
// on x + y = 16, (15, 9) and (7, 17) on x + y = 24. Three tool icons share this drawing.
void pencil(const Pen& p) {
    p.closed({{13, 3}, {17, 7}, {7, 17}, {3, 17}, {3, 13}});
    p.line({{11, 5}, {15, 9}});
    p.line({{3, 13}, {7, 17}});
}

void eyedropper(const Pen& p) {
    p.closed({{12, 5}, {15, 8}, {7, 16}, {4, 16}, {4, 13}});
    p.fcircle(15.5f, 4.5f, 2.2f);
    p.line({{10, 3.5}, {16.5, 10}});
}

// Four lines of text set left, centred or right: long, short, long, shorter.
void lines4(const Pen& p, int side) {
    const float ys[] = {4.5f, 8.2f, 11.9f, 15.6f};
    const float lengths[] = {14, 9, 14, 11};
    for (int i = 0; i < 4; ++i) {
        // Side 0 starts at the left margin 3, side 1 centres on 10, and other values end at the
        // right margin 17. A line of length 9 runs from 3 to 12, from 5.5 to 14.5, or from 8 to
        // 17.
        const float l = side == 0 ? 3 : side == 1 ? 10 - lengths[i] / 2 : 17 - lengths[i];
        p.line({{l, ys[i]}, {l + lengths[i], ys[i]}});
    }
}

// Four full lines and a fifth whose place tells the icons apart: 0 left, 1 centre, 2 right, 3 full
// width. Another value leaves the fifth line out. The thinner stroke leaves more space between
// lines that are 3 units apart.
void palign(const Pen& p0, int last) {
    const Pen p = with(p0, 1.1f);
    const float ys[] = {4, 7, 10, 13};
    for (float y : ys) p.line({{3, y}, {17, y}});
    if (last == 0) p.line({{3, 16}, {11, 16}});
    if (last == 1) p.line({{6, 16}, {14, 16}});
    if (last == 2) p.line({{9, 16}, {17, 16}});
    if (last == 3) p.line({{3, 16}, {17, 16}});
}

void frame_dashed(const Pen& p) {
    const Pen q = with(p, 1.0f);
    // The dashed square goes straight to the painter, so the scaling and the check for a positive
    // width that line() would do have to be done here, and the dash values are scaled by hand as
    // well.
    const float w = q.width * q.scale();
    if (w > 0) {
        const Vec2 sq[] = {q.at({3, 3}), q.at({15, 3}), q.at({15, 15}), q.at({3, 15})};
        q.painter.dashed(sq, true, w, q.color, {2 * q.scale(), 1.5f * q.scale(), 0});
    }
    // The square stops at 15 on both axes to leave the lower right corner free for this triangle.
    dropdown(p, 15, 16);
}

void text_lines3(const Pen& p) {
    const Pen q = with(p, 1.1f);
    q.rect(3, 3, 17, 17);
    for (float y : {7.0f, 10.0f, 13.0f}) q.line({{6, y}, {14, y}});
}

void collector(const Pen& p) {
    p.rect(3, 9, 17, 17);
    p.line({{10, 2}, {10, 13}});
    p.line({{7, 10}, {10, 13}, {13, 10}});
}

// Six bands that grow stronger from left to right, made by fading the caller's colour instead of
// mixing in another one, so the icon follows the theme.
void gradient6(const Pen& p) {
    for (int i = 0; i < 6; ++i) {
        // The factor runs from 30 / 255 * 1.2, about 0.14, for the first band to 205 / 255 * 1.2,
        // about 0.96, for the last, so it stays below 1.
        const Pen band = tinted(p, scaled(p.color, (30.0 + 35.0 * i) / 255.0 * 1.2), p.width);
        band.frect(3 + 2.33f * i, 4, 3 + 2.33f * (i + 1), 16);
    }
    // Drawn last so that it covers the bands' edges: six bands of 2.33 end at 16.98, just short of
    // the frame's 17.
    p.rect(3, 4, 17, 16);
}

// Two lines above and two below. The space between y 5.5 and 14.5 is left for what each wrap icon
// puts there.
void wrap_base(const Pen& p) {
    for (float y : {3.0f, 5.5f, 14.5f, 17.0f}) p.line({{3, y}, {17, y}});
}

void guides(const Pen& p) {
    const Pen q = with(p, 1.0f);
    q.line({{6, 2}, {6, 18}});
    q.line({{14, 2}, {14, 18}});
    q.line({{2, 6}, {18, 6}});
    q.line({{2, 14}, {18, 14}});
}

// The portrait form has coordinates of its own rather than a turned copy of the landscape one,
// because the dot has to stay at the upper left and the triangle has to point up in both.
void picture(const Pen& p, bool landscape) {
    if (landscape) {
        p.rect(2, 5, 18, 15);
        p.fcircle(6, 8, 1.3f);
        p.fill({4, 14}, {10, 9}, {16, 14});
    } else {
        p.rect(5, 2, 15, 18);
        p.fcircle(8, 6, 1.3f);
        p.fill({6, 16}, {10, 10}, {14, 16});
    }
}

// x is the left stem, not the middle of the sign. The bowl, a disc of radius 2.5 centred 2 units
// to the left, reaches x - 4.5, and the top bar ends at x + 4; with x = 6 the sign spans 1.5 to
// 10.
void pilcrow(const Pen& p, float x, float y0, float y1) {
    p.line({{x, y0}, {x, y1}});
    p.line({{x + 3, y0}, {x + 3, y1}});
    p.line({{x + 4, y0}, {x - 2, y0}});
    p.fcircle(x - 2, y0 + 2.5f, 2.5f);
}

// A flat hexagon 9 wide and 3 high around the centre. Centres 5 apart make two rings overlap by 4
// units, as in the links panel icon; centres 9 apart make them touch at one point, as in the link
// icon.
void link_ring(const Pen& p, float cx, float cy) {
    p.closed({{cx - 3, cy - 1.5f}, {cx + 3, cy - 1.5f}, {cx + 4.5f, cy}, {cx + 3, cy + 1.5f}, {cx - 3, cy + 1.5f}, {cx - 4.5f, cy}});
}

// The handle starts at (12.2, 12.2), about 5.2 from the centre of the lens, just outside its
// radius of 5, so the heavier stroke doesn't poke into the glass.
void magnifier(const Pen& p) {
    p.circle(8.5f, 8.5f, 5);
    with(p, 2.0f).line({{12.2f, 12.2f}, {17, 17}});
}

// The numbers are an agreement with the table entries: 0 to 2 align against an upright line (left,
// centre, right), 3 to 5 against a level one (top, centre, bottom). The last case also takes any
// value outside that range.
void objalign(const Pen& p, int kind) {
    switch (kind) {
        case 0: p.line({{3, 2}, {3, 18}}); p.frect(4, 4, 16, 8); p.frect(4, 12, 11, 16); break;
        case 1: p.line({{10, 2}, {10, 18}}); p.frect(3, 4, 17, 8); p.frect(6, 12, 14, 16); break;
        case 2: p.line({{17, 2}, {17, 18}}); p.frect(4, 4, 16, 8); p.frect(9, 12, 16, 16); break;
        case 3: p.line({{2, 3}, {18, 3}}); p.frect(4, 4, 8, 16); p.frect(12, 4, 16, 11); break;
        case 4: p.line({{2, 10}, {18, 10}}); p.frect(4, 3, 8, 17); p.frect(12, 6, 16, 14); break;
        default: p.line({{2, 17}, {18, 17}}); p.frect(4, 4, 8, 16); p.frect(12, 9, 16, 16); break;
    }
}

// A page outline with one strip 3 units deep filled along the chosen side: 0 top, 1 bottom, 2
// left, anything else right.
void margin(const Pen& p, int side) {
    p.rect(4, 3, 16, 17);
    switch (side) {
        case 0: p.frect(4, 3, 16, 6); break;
        case 1: p.frect(4, 14, 16, 17); break;
        case 2: p.frect(4, 3, 7, 17); break;
        default: p.frect(13, 3, 16, 17); break;
    }
}

using Draw = void (*)(const Pen&);
// Plain data, so that the whole table can be a compile-time constant. The drawing is a bare
// function pointer, to which a lambda converts as long as it captures nothing.
struct Icon {
    std::string_view name;
    Draw draw;
};

// The table. Icons that share a drawing share a function.
constexpr Icon ICONS[] = {
    // Tools.
    {"tool-selection", [](const Pen& p) { arrow(p, true); }},
    {"tool-direct", [](const Pen& p) { arrow(p, false); }},
    {"tool-page", [](const Pen& p) {
         p.closed({{5, 2}, {12, 2}, {16, 6}, {16, 18}, {5, 18}});
         // The outline cuts the corner off from (12, 2) to (16, 6); this stroke adds the two sides
         // of the flap folded over it.
         p.line({{12, 2}, {12, 6}, {16, 6}});
         p.frect(5, 2, 7, 18);
     }},
    {"tool-gap", [](const Pen& p) {
         p.rect(2, 3, 6, 17);
         p.rect(14, 3, 18, 17);
         harrow(p, 7.5f, 12.5f, 10);
     }},
    {"tool-type", [](const Pen& p) {
         p.line({{4, 3}, {16, 3}});
         p.line({{4, 3}, {4, 5.5f}});
         p.line({{16, 3}, {16, 5.5f}});
         p.line({{10, 3}, {10, 17}});
         p.line({{7.5f, 17}, {12.5f, 17}});
     }},
    {"tool-type-path", [](const Pen& p) {
         p.line({{7, 3}, {13, 3}});
         p.line({{10, 3}, {10, 10}});
         p.line({{2, 15}, {5, 13}, {8, 15}, {11, 17}, {14, 15}, {17, 13}, {18, 14}});
     }},
    {"tool-type-vertical", [](const Pen& p) {
         p.line({{7, 3}, {13, 3}});
         p.line({{10, 3}, {10, 10}});
         p.line({{2, 15}, {5, 13}, {8, 15}, {11, 17}, {14, 15}, {17, 13}, {18, 14}});
     }},
    {"tool-line", [](const Pen& p) { p.line({{4, 16}, {16, 4}}); }},
    {"tool-pen", nib},
    {"tool-anchor", nib},
    {"tool-pen-add", [](const Pen& p) {
         nib(p);
         p.line({{15, 3}, {19, 3}});
         p.line({{17, 1}, {17, 5}});
     }},
    {"tool-pen-delete", [](const Pen& p) {
         nib(p);
         p.line({{15, 3}, {19, 3}});
     }},
    {"tool-pencil", pencil},
    {"tool-smooth", pencil},
    {"tool-erase", pencil},
    {"tool-rect", [](const Pen& p) { p.rect(3, 4, 17, 16); }},
    {"tool-rect-frame", [](const Pen& p) {
         p.rect(3, 4, 17, 16);
         cross(p, 3, 4, 17, 16);
     }},
    {"tool-ellipse", [](const Pen& p) { p.ellipse(7, 6); }},
    {"tool-ellipse-frame", [](const Pen& p) {
         p.ellipse(7, 6);
         // The cross ends on the curve itself: for (5, 5.8) the sum (5 / 7)² + (4.2 / 6)² is
         // almost exactly 1. Changing the radii means working these corners out again.
         cross(p, 5, 5.8f, 15, 14.2f);
     }},
    {"tool-polygon", pentagon},
    {"tool-polygon-frame", [](const Pen& p) {
         pentagon(p);
         cross(p, 5.5f, 6, 14.5f, 15.5f);
     }},
    {"tool-scissors", [](const Pen& p) {
         p.circle(5.5f, 14.5f, 2.5f);
         p.circle(14.5f, 14.5f, 2.5f);
         p.line({{7.5f, 13}, {15, 3}});
         p.line({{12.5f, 13}, {5, 3}});
     }},
    {"tool-rotate", [](const Pen& p) {
         std::array<Vec2, 24> a;
         for (std::size_t i = 0; i < a.size(); ++i) {
             // Dividing by 23, one less than the number of points, makes the arc include both
             // ends, -0.6 and 4.0 radians. That is 4.6 of a full 6.28, and the open line() leaves
             // the rest as a gap at the bottom.
             const double t = static_cast<double>(i) / 23 * 4.6 - 0.6;
             a[i] = {static_cast<float>(10 + 6.5 * std::cos(t)), static_cast<float>(10 - 6.5 * std::sin(t))};
         }
         p.line(a);
         p.line({{13, 4}, {15.5, 6}, {16.5, 2.8f}});
     }},
    {"tool-scale", [](const Pen& p) {
         // The faded square goes first, so the small square and the arrow are painted over it at
         // full strength.
         tinted(p, scaled(p.color, 0.45), 1.0f).rect(3, 3, 17, 17);
         p.rect(3, 10, 10, 17);
         p.line({{8, 12}, {15, 5}});
         p.line({{11, 5}, {15, 5}, {15, 9}});
     }},
    {"tool-shear", [](const Pen& p) {
         tinted(p, scaled(p.color, 0.45), 1.0f).rect(4, 8, 14, 17);
         // Shares its bottom side, 4 to 14 at y 17, with the faded rectangle behind it; the top
         // side is the same one moved 3 units to the right, which shows the slant.
         p.closed({{7, 8}, {17, 8}, {14, 17}, {4, 17}});
         harrow(p, 5, 15, 4);
     }},
    {"tool-free-transform", [](const Pen& p) {
         p.rect(4, 4, 16, 16);
         p.frect(2.5f, 2.5f, 5.5f, 5.5f);
         p.frect(14.5f, 14.5f, 17.5f, 17.5f);
         p.line({{8, 8}, {13, 13}});
         p.line({{13, 10}, {13, 13}, {10, 13}});
     }},
    {"tool-gradient", gradient6},
    {"tool-gradient-feather", gradient6},
    {"tool-note", [](const Pen& p) {
         p.closed({{3, 3}, {17, 3}, {17, 13}, {13, 17}, {3, 17}});
         p.line({{6, 7}, {14, 7}});
         p.line({{6, 10.5f}, {12, 10.5f}});
     }},
    {"tool-eyedropper", eyedropper},
    {"tool-color-theme", eyedropper},
    {"tool-measure", [](const Pen& p) {
         p.closed({{2, 14}, {14, 2}, {18, 6}, {6, 18}});
         // The marks start on the upper left edge of the body, where x + y = 16, and are 3 units
         // apart on each axis.
         p.line({{5, 11}, {7, 13}});
         p.line({{8, 8}, {10, 10}});
         p.line({{11, 5}, {13, 7}});
         p.line({{14, 2}, {16, 4}});
     }},
    {"tool-hand", [](const Pen& p) {
         p.line({{6, 11}, {6, 5}});
         p.line({{8.5f, 10}, {8.5f, 3}});
         p.line({{11, 10}, {11, 3.5f}});
         p.line({{13.5f, 10.5f}, {13.5f, 5}});
         p.line({{6, 11}, {4, 9}, {3, 10}, {7, 16}, {9, 18}, {14, 18}, {15.5f, 14}, {15.5f, 8}, {13.5f, 8}});
     }},
    {"tool-zoom", magnifier},
    {"tool-collector", collector},
    {"tool-placer", collector},
    // Panels.
    {"panel-align", [](const Pen& p) {
         p.line({{3, 2}, {3, 18}});
         p.frect(4, 5, 16, 8.5f);
         p.frect(4, 11.5f, 11, 15);
     }},
    {"panel-articles", [](const Pen& p) {
         p.rect(3, 3, 9, 8);
         p.rect(3, 12, 9, 17);
         p.line({{11, 5.5f}, {17, 5.5f}});
         p.line({{11, 14.5f}, {17, 14.5f}});
     }},
    {"panel-attributes", [](const Pen& p) {
         p.rect(3, 3, 12, 12);
         p.rect(8, 8, 17, 17);
     }},
    {"panel-bookmarks", [](const Pen& p) { p.closed({{5, 2}, {15, 2}, {15, 18}, {10, 13.5f}, {5, 18}}); }},
    {"panel-character", [](const Pen& p) {
         p.line({{4, 17}, {10, 3}, {16, 17}});
         p.line({{6.5f, 12}, {13.5f, 12}});
     }},
    {"panel-color", [](const Pen& p) {
         p.circle(10, 7, 4);
         p.circle(7, 12.5f, 4);
         p.circle(13, 12.5f, 4);
     }},
    {"panel-conditions", [](const Pen& p) {
         p.line({{3, 5}, {17, 5}});
         p.line({{3, 9}, {11, 9}});
         p.line({{3, 13}, {17, 13}});
         p.line({{3, 17}, {11, 17}});
     }},
    {"panel-cstyles", [](const Pen& p) {
         p.line({{2, 13}, {6, 3}, {10, 13}});
         p.line({{3.6f, 9.5f}, {8.4f, 9.5f}});
         p.line({{12, 5}, {18, 5}});
         p.line({{12, 9}, {18, 9}});
         p.line({{2, 16.5f}, {18, 16.5f}});
     }},
    {"panel-datamerge", [](const Pen& p0) {
         const Pen p = with(p0, 1.2f);
         p.rect(3, 2, 17, 18);
         p.line({{3, 6}, {17, 6}});
         // Pen::text() does no formatting of its own, so the braces are passed on as they stand
         // and are not a placeholder.
         p.text("{}", 10, 12, 8);
     }},
    {"panel-effects", [](const Pen& p) { p.text("fx", 10, 10, 12); }},
    {"panel-gradient", [](const Pen& p) {
         // Seven bands of 2 units fill 3 to 17 exactly, with strength rising from 0.15 to 0.99.
         for (int i = 0; i < 7; ++i)
             tinted(p, scaled(p.color, 0.15 + 0.14 * i), p.width).frect(3 + 2.0f * i, 5, 5 + 2.0f * i, 15);
     }},
    {"panel-hyperlinks", [](const Pen& p) {
         p.circle(6, 14, 3.5f);
         p.circle(14, 6, 3.5f);
         p.line({{7.5f, 12.5f}, {12.5f, 7.5f}});
     }},
    {"panel-info", [](const Pen& p) {
         p.circle(10, 10, 7.5f);
         p.fcircle(10, 6.2f, 1);
         p.line({{10, 9}, {10, 14.5f}});
     }},
    {"panel-layers", [](const Pen& p) {
         // Just the top sheet is closed. The two below are open angles 3.5 units apart, showing
         // the edges that the sheet above would leave visible.
         p.closed({{10, 3}, {17, 6.5f}, {10, 10}, {3, 6.5f}});
         p.line({{3, 10}, {10, 13.5f}, {17, 10}});
         p.line({{3, 13.5f}, {10, 17}, {17, 13.5f}});
     }},
    {"panel-library", [](const Pen& p) {
         p.rect(3, 4, 6, 16);
         p.rect(7, 4, 10, 16);
         p.closed({{11, 5}, {14, 4.3f}, {16.5f, 15.3f}, {13.5f, 16}});
         p.line({{2, 17.5f}, {18, 17.5f}});
     }},
    {"panel-links", [](const Pen& p) {
         link_ring(p, 7.5f, 10);
         link_ring(p, 12.5f, 10);
     }},
    {"panel-notes", [](const Pen& p) {
         p.closed({{3, 3}, {17, 3}, {17, 13}, {13, 17}, {3, 17}});
         p.line({{13, 17}, {13, 13}, {17, 13}});
     }},
    {"panel-pages", [](const Pen& p) {
         p.rect(3, 2, 9, 9);
         p.rect(11, 2, 17, 9);
         p.rect(7, 11, 13, 18);
     }},
    {"panel-paragraph", [](const Pen& p) { pilcrow(p, 10, 3, 17); }},
    {"panel-preflight", [](const Pen& p) {
         p.circle(10, 10, 7.5f);
         p.line({{6, 10}, {9, 13}, {14, 7}});
     }},
    {"panel-properties", [](const Pen& p) {
         // Each pair is a track's y and the x of its knob. The first element names std::pair to
         // fix the type of the list; the bare braces after it then convert to that type, so the
         // first one can't be shortened.
         for (auto [y, k] : {std::pair{5.0f, 7.0f}, {10.0f, 13.0f}, {15.0f, 9.0f}}) {
             p.line({{3, y}, {17, y}});
             p.fcircle(k, y, 1.8f);
         }
     }},
    {"panel-pstyles", [](const Pen& p) {
         pilcrow(p, 6, 3, 12);
         p.line({{12, 5}, {18, 5}});
         p.line({{12, 9}, {18, 9}});
         p.line({{2, 16}, {18, 16}});
     }},
    {"panel-stroke", [](const Pen& p) {
         with(p, 0.8f).line({{3, 5}, {17, 5}});
         with(p, 1.6f).line({{3, 10}, {17, 10}});
         with(p, 2.8f).line({{3, 15}, {17, 15}});
     }},
    {"panel-swatches", [](const Pen& p) {
         p.frect(3, 3, 9, 9);
         p.rect(11, 3, 17, 9);
         p.rect(3, 11, 9, 17);
         p.frect(11, 11, 17, 17);
     }},
    {"panel-table", [](const Pen& p) {
         p.rect(3, 4, 17, 16);
         p.frect(3, 4, 17, 7.5f);
         // Halfway between the bottom of the filled header, 7.5, and the bottom of the table, 16,
         // so both body rows have the same height.
         p.line({{3, 11.75f}, {17, 11.75f}});
         p.line({{10, 4}, {10, 16}});
     }},
    {"panel-tags", [](const Pen& p) {
         p.line({{6, 5}, {2, 10}, {6, 15}});
         p.line({{14, 5}, {18, 10}, {14, 15}});
         p.line({{11.5f, 4}, {8.5f, 16}});
     }},
    {"panel-text-frame", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.line({{6.5f, 6.5f}, {13.5f, 6.5f}});
         p.line({{10, 6.5f}, {10, 14}});
     }},
    {"panel-transform", [](const Pen& p) {
         p.rect(4, 4, 16, 16);
         for (auto [x, y] : {std::pair{4.0f, 4.0f}, {16.0f, 4.0f}, {4.0f, 16.0f}, {16.0f, 16.0f}, {10.0f, 10.0f}})
             p.frect(x - 1.5f, y - 1.5f, x + 1.5f, y + 1.5f);
     }},
    {"panel-glyphs", [](const Pen& p) {
         p.rect(2, 2, 18, 18);
         p.line({{10, 2}, {10, 18}});
         p.line({{2, 10}, {18, 10}});
         // The two characters sit on the centres of opposite cells: the cells run from 2 to 10 and
         // from 10 to 18, which gives 6 and 14.
         p.text("g", 6, 6, 7);
         p.text("&", 14, 14, 7);
     }},
    {"panel-pathfinder", [](const Pen& p) {
         p.rect(3, 3, 12, 12);
         p.frect(8, 8, 17, 17);
     }},
    {"panel-book", [](const Pen& p) {
         p.closed({{10, 5}, {4, 3}, {3, 15}, {10, 17}});
         p.closed({{10, 5}, {16, 3}, {17, 15}, {10, 17}});
     }},
    {"panel-states", [](const Pen& p) {
         p.rect(7, 3, 17, 11);
         p.rect(5, 6, 15, 14);
         // Each of the three boxes is 2 further left and 3 further down than the one before; the
         // last is filled and so reads as the front one.
         p.frect(3, 9, 13, 17);
     }},
    {"panel-buttons", [](const Pen& p) {
         p.rect(2, 6, 18, 14);
         p.closed({{9, 9}, {9, 18}, {11.5f, 15.5f}, {14.5f, 16}});
     }},
    {"panel-liquid", [](const Pen& p) {
         p.rect(3, 4, 12, 16);
         p.line({{14, 10}, {18, 10}});
         p.line({{16, 8}, {18, 10}, {16, 12}});
     }},
    {"panel-media", [](const Pen& p) {
         p.rect(2, 4, 18, 16);
         p.fill({8, 7}, {8, 13}, {13, 10});
     }},
    {"panel-transitions", [](const Pen& p) {
         p.rect(2, 5, 9, 15);
         p.frect(11, 5, 18, 15);
         p.line({{6, 18}, {14, 18}});
     }},
    {"panel-track-changes", [](const Pen& p) {
         p.line({{3, 6}, {17, 6}});
         p.line({{3, 10}, {9, 10}});
         p.line({{11, 10}, {17, 10}});
         p.line({{3, 14}, {12, 14}});
         p.line({{10, 8}, {10, 12}});
     }},
    {"panel-scripts", [](const Pen& p) {
         p.closed({{4, 3}, {14, 3}, {16, 5}, {16, 17}, {4, 17}});
         p.line({{7, 8}, {9, 10}, {7, 12}});
         p.line({{10, 13}, {13, 13}});
     }},
    {"panel-wrap", [](const Pen& p) {
         p.frect(7, 7, 13, 13);
         p.line({{3, 4}, {17, 4}});
         p.line({{3, 10}, {5, 10}});
         p.line({{15, 10}, {17, 10}});
         p.line({{3, 16}, {17, 16}});
     }},
    // Paragraph alignment.
    {"align-left", [](const Pen& p) { lines4(p, 0); }},
    {"align-center", [](const Pen& p) { lines4(p, 1); }},
    {"align-right", [](const Pen& p) { lines4(p, 2); }},
    {"align-justify", [](const Pen& p) {
         for (float y : {4.5f, 8.2f, 11.9f}) p.line({{3, y}, {17, y}});
         p.line({{3, 15.6f}, {11, 15.6f}});
     }},
    {"align-justify-all", [](const Pen& p) {
         for (float y : {4.5f, 8.2f, 11.9f, 15.6f}) p.line({{3, y}, {17, y}});
     }},
    {"align-to", frame_dashed},
    {"palign-left", [](const Pen& p0) {
         const Pen p = with(p0, 1.1f);
         for (auto [y, r] : {std::pair{4.0f, 17.0f}, {7.0f, 12.0f}, {10.0f, 17.0f}, {13.0f, 12.0f}, {16.0f, 15.0f}})
             p.line({{3, y}, {r, y}});
     }},
    {"palign-center", [](const Pen& p0) {
         const Pen p = with(p0, 1.1f);
         // The second value is half a line's length, measured from the middle: 7 gives 3 to 17,
         // and 4.5 gives 5.5 to 14.5.
         for (auto [y, h] : {std::pair{4.0f, 7.0f}, {7.0f, 4.5f}, {10.0f, 7.0f}, {13.0f, 4.5f}, {16.0f, 6.0f}})
             p.line({{10 - h, y}, {10 + h, y}});
     }},
    {"palign-right", [](const Pen& p0) {
         const Pen p = with(p0, 1.1f);
         for (auto [y, l] : {std::pair{4.0f, 3.0f}, {7.0f, 8.0f}, {10.0f, 3.0f}, {13.0f, 8.0f}, {16.0f, 5.0f}})
             p.line({{l, y}, {17, y}});
     }},
    {"palign-justify-left", [](const Pen& p) { palign(p, 0); }},
    {"palign-justify-center", [](const Pen& p) { palign(p, 1); }},
    {"palign-justify-right", [](const Pen& p) { palign(p, 2); }},
    {"palign-justify-all", [](const Pen& p) { palign(p, 3); }},
    {"palign-spine-towards", [](const Pen& p0) {
         const Pen p = with(p0, 1.1f);
         // The upright line stands for the spine. The text lines all end at 15, 2 units short of
         // it, and are ragged on the far side.
         p.line({{17, 2}, {17, 18}});
         for (auto [y, l] : {std::pair{4.0f, 3.0f}, {7.0f, 7.0f}, {10.0f, 3.0f}, {13.0f, 7.0f}, {16.0f, 5.0f}})
             p.line({{l, y}, {15, y}});
     }},
    {"palign-spine-away", [](const Pen& p0) {
         const Pen p = with(p0, 1.1f);
         // A double line marks the spine here, and the ragged ends face it: the longest text line
         // stops at 13, leaving 2.5 units clear.
         p.line({{15.5f, 2}, {15.5f, 18}});
         p.line({{17, 2}, {17, 18}});
         for (auto [y, r] : {std::pair{4.0f, 13.0f}, {7.0f, 9.0f}, {10.0f, 13.0f}, {13.0f, 9.0f}, {16.0f, 11.0f}})
             p.line({{3, y}, {r, y}});
     }},
    // Object alignment.
    {"objalign-left", [](const Pen& p) { objalign(p, 0); }},
    {"objalign-hcenter", [](const Pen& p) { objalign(p, 1); }},
    {"objalign-right", [](const Pen& p) { objalign(p, 2); }},
    {"objalign-top", [](const Pen& p) { objalign(p, 3); }},
    {"objalign-vcenter", [](const Pen& p) { objalign(p, 4); }},
    {"objalign-bottom", [](const Pen& p) { objalign(p, 5); }},
    // Fitting.
    {"fit-frame", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.rect(6.5f, 6.5f, 13.5f, 13.5f);
     }},
    {"fit-prop", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.rect(6.5f, 6.5f, 13.5f, 13.5f);
     }},
    {"fit-fill", [](const Pen& p) {
         p.rect(3, 5, 17, 15);
         // The block stands out of the frame by 3 units above and below, which is what tells this
         // icon from the ones whose content stays inside.
         p.frect(6, 2, 14, 18);
     }},
    {"fit-content", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.frect(5, 5, 15, 15);
     }},
    {"fit-center", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.fcircle(10, 10, 2);
     }},
    {"fit-text", [](const Pen& p) {
         // The text lines on both sides stop at 7 and start again at 13, so they stay clear of the
         // arrow heads, which take 8 to 12.
         varrow(p, 10, 3, 17);
         for (float y : {6.0f, 10.0f, 14.0f}) {
             p.line({{3, y}, {7, y}});
             p.line({{13, y}, {17, y}});
         }
     }},
    // Text wrap.
    {"wrap-none", [](const Pen& p) {
         wrap_base(p);
         p.frect(7.5f, 7.5f, 12.5f, 12.5f);
         // The middle row is what separates the wrap icons: a line straight through the block
         // here, short stubs beside the shape for the bounding box and contour icons, and nothing
         // beside it for the other two.
         p.line({{3, 10}, {17, 10}});
     }},
    {"wrap-bbox", [](const Pen& p) {
         wrap_base(p);
         p.frect(7.5f, 7.5f, 12.5f, 12.5f);
         p.line({{3, 10}, {5.5f, 10}});
         p.line({{14.5f, 10}, {17, 10}});
     }},
    {"wrap-contour", [](const Pen& p) {
         wrap_base(p);
         p.circle(10, 10, 4);
         // The stubs stop 1.5 units from the circle, whose edges are at 6 and 14, so the text
         // seems to keep its distance from the shape.
         p.line({{3, 10}, {4.5f, 10}});
         p.line({{15.5f, 10}, {17, 10}});
     }},
    {"wrap-jump", [](const Pen& p) {
         wrap_base(p);
         p.frect(7.5f, 7.5f, 12.5f, 12.5f);
     }},
    {"wrap-next", [](const Pen& p) {
         wrap_base(p);
         p.frect(7.5f, 7.5f, 12.5f, 12.5f);
     }},
    // Margins and grids.
    {"margin-top", [](const Pen& p) { margin(p, 0); }},
    {"margin-bottom", [](const Pen& p) { margin(p, 1); }},
    {"margin-inside", [](const Pen& p) { margin(p, 2); }},
    {"margin-outside", [](const Pen& p) { margin(p, 3); }},
    {"grid-baseline", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         for (float y : {7.0f, 10.5f, 14.0f}) p.line({{3, y}, {17, y}});
     }},
    {"grid-document", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         // The two inner lines cut the page into thirds: its 14 units divided by 3 give 4.67, and
         // so 7.67 and 12.33.
         for (float v : {7.67f, 12.33f}) {
             p.line({{3, v}, {17, v}});
             p.line({{v, 3}, {v, 17}});
         }
     }},
    // Guides.
    {"guides-show", guides},
    {"guides-lock", [](const Pen& p) {
         guides(p);
         // Painted over the guides, where the body hides the ends of the lines that run below it.
         // The shackle rises from its top edge at y 15.
         p.frect(13, 15, 18, 19);
         with(p, 1.0f).line({{14, 15}, {14, 13.5f}, {17, 13.5f}, {17, 15}});
     }},
    {"guides-smart", [](const Pen& p) {
         guides(p);
         // Two triangles form the bolt. They meet along x 16 between y 10.5 and 11.5, which joins
         // them into one figure.
         p.fill({16, 7}, {13.5f, 11.5f}, {16, 11.5f});
         p.fill({16, 10.5f}, {18.5f, 10.5f}, {16, 15});
     }},
    // Screen and orientation.
    {"screen-normal", [](const Pen& p) { p.rect(2, 4, 18, 16); }},
    {"screen-preview", [](const Pen& p) {
         p.rect(2, 4, 18, 16);
         p.frect(5, 7, 15, 13);
     }},
    {"screen-mode", [](const Pen& p) {
         p.rect(2, 4, 18, 16);
         p.line({{2, 7}, {18, 7}});
     }},
    {"orient-portrait", [](const Pen& p) { picture(p, false); }},
    {"orient-landscape", [](const Pen& p) { picture(p, true); }},
    // Frames, text and styles.
    {"frame-dashed", frame_dashed},
    {"frame-options", text_lines3},
    {"content-collector-frame", text_lines3},
    {"text-columns", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.line({{8.5f, 3}, {8.5f, 17}});
         p.line({{11.5f, 3}, {11.5f, 17}});
     }},
    {"text-gutter", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.line({{8.5f, 3}, {8.5f, 17}});
         p.line({{11.5f, 3}, {11.5f, 17}});
         with(p, 1.0f).line({{8.5f, 10}, {11.5f, 10}});
     }},
    {"format-container", [](const Pen& p) { p.rect(4, 4, 16, 16); }},
    {"format-text", [](const Pen& p) {
         p.line({{4, 4}, {16, 4}});
         p.line({{10, 4}, {10, 17}});
     }},
    {"style-new", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         p.line({{10, 6}, {10, 14}});
         p.line({{6, 10}, {14, 10}});
     }},
    {"style-load", [](const Pen& p) {
         p.line({{8, 7}, {5, 7}, {5, 18}, {16, 18}, {16, 7}, {13, 7}});
         p.line({{10.5f, 2}, {10.5f, 13}});
         p.line({{7.5f, 10}, {10.5f, 13}, {13.5f, 10}});
     }},
    {"style-clear", [](const Pen& p) {
         pilcrow(p, 7, 3, 16);
         p.line({{12, 11}, {18, 17}});
         p.line({{12, 17}, {18, 11}});
     }},
    // Text measures.
    {"leading", [](const Pen& p) {
         p.text("A", 7, 5.5f, 8);
         p.text("A", 7, 14.5f, 8);
         varrow(p, 15, 3, 17);
     }},
    {"kerning", [](const Pen& p) {
         p.text("VA", 10, 9, 11);
         // The letter pair is centred on x 10 as well, so this line marks the place between the
         // two letters.
         p.line({{10, 3}, {10, 15}});
         p.line({{3, 17}, {17, 17}});
     }},
    {"tracking", [](const Pen& p) {
         p.text("VA", 10, 7, 11);
         harrow(p, 3, 17, 15.5f);
     }},
    {"font-size", [](const Pen& p) {
         p.text("T", 5.5f, 12, 8);
         p.text("T", 13, 10, 15);
     }},
    {"bullets", [](const Pen& p) {
         for (float y : {5.0f, 10.0f, 15.0f}) {
             p.fcircle(4, y, 1.4f);
             p.line({{8, y}, {17, y}});
         }
     }},
    {"numbering", [](const Pen& p) {
         // Text is centred on its point, so giving the digits the same y values as the lines keeps
         // each digit level with its line.
         p.text("1", 4, 5, 6);
         p.text("2", 4, 10, 6);
         p.text("3", 4, 15, 6);
         for (float y : {5.0f, 10.0f, 15.0f}) p.line({{8, y}, {17, y}});
     }},
    // Navigation.
    {"first", [](const Pen& p) {
         // This icon and its opposite are mirror images about x 10 (the bar 4 to 6 becomes 14 to
         // 16), as are the single triangles and both chevron pairs. A change to one side needs its
         // mirror on the other: x becomes 20 - x.
         p.frect(4, 5, 6, 15);
         p.fill({15, 5}, {15, 15}, {7, 10});
     }},
    {"prev", [](const Pen& p) { p.fill({13, 5}, {13, 15}, {6, 10}); }},
    {"next", [](const Pen& p) { p.fill({7, 5}, {14, 10}, {7, 15}); }},
    {"last", [](const Pen& p) {
         p.fill({5, 5}, {13, 10}, {5, 15});
         p.frect(14, 5, 16, 15);
     }},
    {"chevron-down", [](const Pen& p) { p.line({{5, 8}, {10, 13}, {15, 8}}); }},
    {"chevron-left", [](const Pen& p) { p.line({{12, 5}, {7, 10}, {12, 15}}); }},
    {"chevron-right", [](const Pen& p) { p.line({{8, 5}, {13, 10}, {8, 15}}); }},
    {"double-chevron-left", [](const Pen& p) {
         p.line({{10, 5}, {5, 10}, {10, 15}});
         p.line({{15, 5}, {10, 10}, {15, 15}});
     }},
    {"double-chevron-right", [](const Pen& p) {
         p.line({{5, 5}, {10, 10}, {5, 15}});
         p.line({{10, 5}, {15, 10}, {10, 15}});
     }},
    // Other marks.
    {"eye", [](const Pen& p) {
         p.closed({{2, 10}, {6, 6}, {10, 5}, {14, 6}, {18, 10}, {14, 14}, {10, 15}, {6, 14}});
         p.fcircle(10, 10, 2.5f);
     }},
    {"lock", [](const Pen& p) {
         p.frect(5, 9, 15, 17);
         p.line({{7, 9}, {7, 6}, {8.5f, 4}, {11.5f, 4}, {13, 6}, {13, 9}});
     }},
    {"plus", [](const Pen& p) {
         p.line({{10, 4}, {10, 16}});
         p.line({{4, 10}, {16, 10}});
     }},
    {"menu", [](const Pen& p) {
         for (float y : {5.0f, 10.0f, 15.0f}) p.line({{4, y}, {16, y}});
     }},
    {"home", [](const Pen& p) {
         p.closed({{3, 10}, {10, 3}, {17, 10}, {15, 10}, {15, 17}, {5, 17}, {5, 10}});
         p.line({{8.5f, 17}, {8.5f, 12.5f}, {11.5f, 12.5f}, {11.5f, 17}});
     }},
    {"swap", [](const Pen& p) {
         p.line({{4, 13}, {4, 6}, {14, 6}});
         p.line({{12, 4}, {14, 6}, {12, 8}});
         p.line({{16, 7}, {16, 14}, {6, 14}});
         p.line({{8, 12}, {6, 14}, {8, 16}});
     }},
    {"none", [](const Pen& p) {
         p.rect(3, 3, 17, 17);
         // The stroke keeps its own red and doesn't follow the caller's colour, so selection and
         // theme change just the box. It is drawn second to lie over the corners.
         tinted(p, rgb(0xe62828), 1.6f).line({{3, 17}, {17, 3}});
     }},
    {"link", [](const Pen& p) {
         link_ring(p, 5.5f, 10);
         link_ring(p, 14.5f, 10);
         // The rings span 1 to 10 and 10 to 19 and touch at x 10; the bar lies across that point
         // and ties them together.
         p.line({{8, 10}, {12, 10}});
     }},
    {"link-broken", [](const Pen& p) {
         // These rings are narrower than link_ring()'s, ending at 7.5 and starting again at 12.5,
         // which leaves a gap of 5 units for the slash.
         p.closed({{2, 8.5f}, {6, 8.5f}, {7.5f, 10}, {6, 11.5f}, {2, 11.5f}, {1, 10}});
         p.closed({{14, 8.5f}, {18, 8.5f}, {19, 10}, {18, 11.5f}, {14, 11.5f}, {12.5f, 10}});
         p.line({{8, 15}, {12, 5}});
     }},
    {"grip", [](const Pen& p) {
         for (float y : {5.0f, 10.0f, 15.0f}) {
             p.fcircle(7.5f, y, 1.3f);
             p.fcircle(12.5f, y, 1.3f);
         }
     }},
    {"trash", [](const Pen& p) {
         p.line({{3, 5}, {17, 5}});
         p.line({{8, 5}, {8, 3}, {12, 3}, {12, 5}});
         p.closed({{5, 5}, {15, 5}, {14, 17}, {6, 17}});
         p.line({{8.5f, 8}, {8.5f, 14}});
         p.line({{11.5f, 8}, {11.5f, 14}});
     }},
    {"share", [](const Pen& p) {
         p.line({{7, 9}, {4, 9}, {4, 17}, {16, 17}, {16, 9}, {13, 9}});
         p.line({{10, 13}, {10, 2.5f}});
         p.line({{7, 5.5f}, {10, 2.5f}, {13, 5.5f}});
     }},
    {"search", magnifier},
    {"rulers", [](const Pen& p) {
         p.closed({{3, 3}, {17, 3}, {17, 7}, {7, 7}, {7, 17}, {3, 17}});
         // The marks begin past the inner corner at 7 and reach halfway into each arm, which is 4
         // units deep.
         for (float v : {10.0f, 13.0f}) {
             p.line({{v, 3}, {v, 5}});
             p.line({{3, v}, {5, v}});
         }
     }},
    {"corner", [](const Pen& p) {
         const Pen q = with(p, 1.0f);
         q.rect(4.5f, 4.5f, 15.5f, 15.5f);
         for (auto [x, y] : {std::pair{4.5f, 4.5f}, {15.5f, 4.5f}, {4.5f, 15.5f}, {15.5f, 15.5f}})
             p.frect(x - 2, y - 2, x + 2, y + 2);
     }},
    {"opacity", [](const Pen& p) {
         // A checkerboard of 4 by 4 cells, each 3.5 units, filling 3 to 17. Cells whose row and
         // column add up to an even number are painted; the others stay empty and show whatever is
         // behind the icon.
         for (int r = 0; r < 4; ++r)
             for (int c = 0; c < 4; ++c)
                 if ((r + c) % 2 == 0) p.frect(3 + 3.5f * c, 3 + 3.5f * r, 6.5f + 3.5f * c, 6.5f + 3.5f * r);
         with(p, 0.8f).rect(3, 3, 17, 17);
     }},
    {"fill-proxy", [](const Pen& p) { p.frect(4, 4, 16, 16); }},
    {"page-count", [](const Pen& p) {
         p.closed({{10, 5}, {6, 3.5f}, {2, 4}, {2, 16}, {6, 15.5f}, {10, 17}, {14, 15.5f}, {18, 16}, {18, 4}, {14, 3.5f}});
         p.line({{10, 5}, {10, 17}});
     }},
    {"ref-point", [](const Pen& p) {
         for (float y : {4.0f, 10.0f, 16.0f})
             for (float x : {4.0f, 10.0f, 16.0f}) p.rect(x - 1.2f, y - 1.2f, x + 1.2f, y + 1.2f);
     }},
    {"default-colors", [](const Pen& p) {
         // The order makes the overlap: the back square with its inner block and frame comes
         // first, then the front square covers it between 8 and 12 on both axes. The fills have
         // fixed colours, while the two frames take the caller's and so stay visible on any theme
         // that gives a fitting icon colour.
         tinted(p, rgb(0x000000), 1.2f).frect(8, 8, 19, 19);
         tinted(p, rgb(0x535353), 1.2f).frect(11, 11, 16, 16);
         with(p, 1.2f).rect(8, 8, 19, 19);
         tinted(p, rgb(0xFFFFFF), 1.2f).frect(1, 1, 12, 12);
         tinted(p, rgb(0xe61e1e), 1.2f).line({{1, 12}, {12, 1}});
         with(p, 1.2f).rect(1, 1, 12, 12);
     }},
    {"fx", [](const Pen& p) {
         p.text("fx", 9, 10, 11);
         p.fill({16, 15}, {19, 15}, {17.5f, 17});
     }},
    {"pilcrow-menu", [](const Pen& p) {
         p.text("\xC2\xB6", 9, 10, 14);
         p.fill({14, 15}, {17, 15}, {15.5f, 17});
     }},
};

// Taken from the table itself, so the array in names() grows with it and a new entry needs no
// count changed by hand.
constexpr std::size_t ICON_COUNT = std::size(ICONS);

// Walks the table in order and returns the first match, or null when there is none. The pointer
// leads into constant data and stays valid for the whole run.
const Icon* find(std::string_view name) {
    // A quick way out that is tied to the table: its shortest name, "fx", has 2 characters and its
    // longest, "content-collector-frame", has 23. A new name outside these bounds would be listed
    // by names() yet never found here, so the bounds have to move with it.
    if (name.size() < 2 || name.size() > 23) return nullptr;
    for (const Icon& i : ICONS)
        if (i.name == name) return &i;
    return nullptr;
}

}  // namespace

// The entry point for drawing without a button. The target may have any shape, as the pen centres
// the grid in it, and the stroke width of 1.3 is the default that drawings override where they
// need finer or heavier lines.
void paint(kit::Painter& painter, kit::Rect rect, std::string_view name, kit::Rgba color) {
    const Pen pen{painter, rect, color, 1.3f};
    if (const Icon* icon = find(name)) {
        icon->draw(pen);
        return;
    }
    // An unknown name still leaves a visible mark, a plain square. It is the same drawing as
    // "format-container", so the picture alone can't tell a caller that the name was wrong;
    // has_icon() can.
    pen.rect(4, 4, 16, 16);
}

// The list is built on the first call, in table order, and kept in a static, so the returned span
// stays valid afterwards. C++ makes that first initialisation safe to reach from several threads.
std::span<const std::string_view> names() {
    static const std::array<std::string_view, ICON_COUNT> all = [] {
        std::array<std::string_view, ICON_COUNT> a;
        for (std::size_t i = 0; i < ICON_COUNT; ++i) a[i] = ICONS[i].name;
        return a;
    }();
    return all;
}

bool has_icon(std::string_view name) { return find(name) != nullptr; }

// Must be called with an ImGui window open, since it places an item at the current cursor. The
// name serves as the picture, the item's identity and the logged name; an unknown one still works
// as a button and shows the fallback square.
kit::Response button(std::string_view name, bool selected, std::string_view tooltip, float size) {
    const theme::Tokens t = theme::current();
    // Read before the item is submitted, because InvisibleButton moves the cursor on and the
    // square's corner would be lost.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Every button uses the item label "icon", so the name pushed here is what makes the IDs
    // differ. The end pointer is passed because a string_view need not end in a null character.
    // Two buttons with the same name in one ID scope would share an ID, so such callers need a
    // PushID of their own.
    ImGui::PushID(name.data(), name.data() + name.size());
    ImGui::InvisibleButton("icon", ImVec2(size, size));
    ImGui::PopID();
    // Takes no argument and so depends on ImGui's state at this moment; it has to stay right after
    // the button, before anything else is submitted.
    const kit::Response r = kit::response();
    kit::log_item("iconButton", name, tooltip, true, selected);
    const kit::Rect square{min.x, min.y, min.x + size, min.y + size};
    kit::DrawListPainter painter;
    kit::Rgba colour = t.icon;
    // Selection wins over hovering: a selected button keeps its background and stronger colour
    // under the mouse. The background is painted before the icon, which would otherwise be
    // covered.
    if (selected) {
        painter.rect_fill(square, t.selected_bg, 3);
        colour = t.text_strong;
    } else if (r.hovered) {
        painter.rect_fill(square, t.hover_bg, 3);
    }
    // The icon gets 68 percent of the side. A button of 25 has 4 units free all round and 17 for
    // the grid, so the scale is 0.85 and the default stroke about 1.1.
    const float inset = 0.16f * size;
    paint(painter, {square.x0 + inset, square.y0 + inset, square.x1 - inset, square.y1 - inset}, name, colour);
    // Whether there is a text is passed along with the response, so an empty tooltip can be ruled
    // out before a tooltip window is begun.
    if (kit::tooltip_shows(r, !tooltip.empty())) {
        ImGui::BeginTooltip();
        rtl::label(tooltip);
        ImGui::EndTooltip();
    }
    return r;
}

}  // namespace brivane::ui::icons
