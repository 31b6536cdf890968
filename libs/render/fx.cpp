// Transparency effects around an item's body: outer glow and drop shadow, the feathered body,
// and the inner effects. Every pass pops what it pushes through layer guards, so a throw half-way
// leaves the context's layers as they were.

#include "render/fx.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "color/swatch.h"
#include "doc/appearance.h"
#include "doc/document.h"
#include "doc/item/item.h"

namespace brivane::render {

using geom::Affine;
using geom::BezPath;
using geom::Point;
using geom::Rect;
using geom::Vec2;
using raster::BlendMode;
using raster::Compose;
using raster::LayerGuard;
using raster::Mix;

namespace {

constexpr double DEG = 0.017453292519943295;
// Stays under 65535, the largest value of the `std::uint16_t` that `offscreen_box` converts the
// sides to.
constexpr double MAX_SIDE = 65024;
const raster::Rgba BLACK{0, 0, 0, 1};

BlendMode op(Compose c) { return {Mix::Normal, c}; }
BlendMode mix(Mix m) { return {m, Compose::SourceOver}; }

// Round joins and caps make a stroke of width 2r reach r from the path around corners too. The
// passes below use it to grow or shrink a silhouette evenly.
raster::StrokeStyle round_stroke(double width) {
    raster::StrokeStyle s;
    s.width = width;
    s.miter_limit = 4;
    s.join = raster::Join::Round;
    s.start_cap = s.end_cap = raster::Cap::Round;
    return s;
}

// The displacement of a light at `angle` degrees for `distance`: away from the light, y down.
Vec2 light(double angle, double distance) {
    const doc::ShadowOffset o = doc::shadow_offset(angle, false, 0, distance);
    return {o.dx, o.dy};
}

// Spread, choke and depth percentages; a NaN reads as 0.
double percent(double p) { return std::isnan(p) ? 0.0 : p; }

// Blur sigmas are carried as 32-bit floats.
double sigma_of(double s) { return double(float(std::fmax(s, 0.0))); }

}  // namespace

namespace fx {

double stroke_outset(const doc::Stroke& st) {
    // Written as `!(weight > 0)` so that a NaN weight also counts as no stroke.
    if (st.swatch == doc::SWATCH_NONE || !(st.weight > 0)) return 0;
    if (st.start != doc::Arrowhead::None || st.end != doc::Arrowhead::None) return std::max(st.weight, 0.5) * 5.5;
    return st.weight;
}

// The result is in spread coordinates; `offscreen_box` applies the view later.
Rect fx_bounds(const BezPath& path, const Affine& m, double outset) {
    return m.transform_rect_bbox(path.bounding_box()).inflate(outset + 1, outset + 1);
}

std::optional<DisplayColor> effect_color(const doc::Document& doc, const std::string& name, float opacity) {
    const auto c = color::swatch::resolve(doc.swatches, name, 1.0f);
    if (!c) return std::nullopt;
    // NaN is tested first because `std::clamp` would pass it through. An unresolved swatch has
    // already returned none, and callers then leave the effect out.
    const float a = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    return color_of(*c, a);
}

std::optional<OffscreenBox> offscreen_box(const Rect& area, const Affine& view, double sigma, double pt_per_px,
                                          std::uint32_t width, std::uint32_t height) {
    // From here on the numbers are pixels. With sigma 4 and half a point per pixel the margin
    // below is 3 * 4 / 0.5 + 2 = 26; on a 1000 by 800 raster it is held to 1002.
    const Rect b = view.transform_rect_bbox(area);
    // The margin is held to the raster's longer side: a blur reaching further would make an
    // offscreen raster many times the main one for a faint wash.
    const double m = std::fmin(3 * std::fmax(sigma, 0.0) / pt_per_px + 2, double(std::max(width, height)) + 2);
    if (!std::isfinite(m)) return std::nullopt;
    // What lies further outside the raster than the margin cannot blur back into it, so the box is
    // cut there: a left edge at -500 with a margin of 26 becomes -26.
    double x0 = std::max(b.x0 - m, -m), y0 = std::max(b.y0 - m, -m);
    double x1 = std::min(b.x1 + m, width + m), y1 = std::min(b.y1 + m, height + m);
    // An area wholly beside the raster would give a right edge left of the left one. Raising it
    // makes the side 0, and the size test below then answers none.
    x1 = std::max(x1, x0), y1 = std::max(y1, y0);
    // Whole pixels let `fx_pass` copy the offscreen raster back one to one, without resampling it.
    x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::ceil(x1), y1 = std::ceil(y1);
    const double w = std::min(x1 - x0, MAX_SIDE), h = std::min(y1 - y0, MAX_SIDE);
    if (!(w >= 1) || !(h >= 1)) return std::nullopt;
    return OffscreenBox{x0, y0, std::uint16_t(w), std::uint16_t(h)};
}

// Follows the same rule as `closed_path` in draw.cpp, so feather and inner effects apply to the
// paths that can show a fill.
bool closed(const geom::PathData& path) {
    return !path.subpaths.empty() &&
           std::all_of(path.subpaths.begin(), path.subpaths.end(), [](const geom::SubPath& s) { return s.closed; });
}

namespace {

// Multiplies the layer below by a gradient of black filling the mask rectangle.
template <class Gradient>
void mask(raster::Context& ctx, const Affine& t, const Rect& rect, Gradient g) {
    ctx.set_transform(Affine::identity());
    // DestinationIn keeps the layer below in proportion to the alpha painted here and clears it
    // where nothing is painted, so `rect` has to cover what was drawn. Masks applied in turn
    // multiply: 0.5 and 0.5 leave 0.25.
    LayerGuard in(ctx, nullptr, op(Compose::DestinationIn), std::nullopt);
    ctx.set_transform(t);
    ctx.set_paint(std::move(g));
    ctx.fill_rect(rect);
    ctx.reset_paint_transform();
}

}  // namespace

void feathered_body(Renderer& r, raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const BezPath& path,
                    const Affine& m, const std::optional<std::string>& page_name, const Rect& bounds) {
    const doc::Effects& fx = item.effects;
    const auto& widths = fx.directionalFeather.widths;
    const bool directional =
        fx.directionalFeather.on && std::any_of(widths.begin(), widths.end(), [](double w) { return w > 0; });
    const bool gradient = fx.gradientFeather.on;
    const bool basic = fx.feather > 0 && closed(item.path);

    // Directional and gradient masks need this layer around the body; without it they would also
    // fade the page already drawn beneath.
    std::optional<LayerGuard> layer;
    if (directional || gradient) {
        ctx.set_transform(Affine::identity());
        layer.emplace(ctx, nullptr, std::nullopt, std::nullopt);
    }

    if (basic) {
        const double f = fx.feather;
        r.fx_pass(ctx, env, bounds, f * 0.25, [&](raster::Context& c, const DrawEnv& e) {
            const Affine t = e.view * m;
            c.set_transform(t);
            LayerGuard clip(c, &path, std::nullopt, std::nullopt);
            r.draw_body(c, e, item, path, m, page_name);
            c.set_transform(Affine::identity());
            // Guards close in reverse order: `out` cuts the border from the silhouette, `blur`
            // softens the rest, `in` uses it as a mask on the body, and `clip` puts the result
            // down. Changing the order of the declarations changes the picture.
            LayerGuard in(c, nullptr, op(Compose::DestinationIn), std::nullopt);
            c.set_transform(e.view);
            // Sigma is a length in spread points, so the blur is opened under the view and not
            // under `t`, which also holds the item's own transform.
            LayerGuard blur(c, nullptr, std::nullopt, std::nullopt, raster::Filter::blur(sigma_of(f * 0.25)));
            c.set_transform(t);
            c.set_paint(BLACK);
            c.set_fill_rule(raster::FillRule::NonZero);
            c.fill_path(path);
            c.set_transform(Affine::identity());
            // With a feather of 8 the stroke removes 4 points inside the edge and the blur has
            // sigma 2, so the body fades from about nothing at the edge to about full 8 points
            // inside.
            LayerGuard out(c, nullptr, op(Compose::DestinationOut), std::nullopt);
            c.set_transform(t);
            c.stroke_path(path, round_stroke(f));
        });
    } else {
        r.draw_body(ctx, env, item, path, m, page_name);
    }
    if (!directional && !gradient) return;

    const Rect b = item.path.bounds().value_or(Rect{});
    // The masks are painted in item space but must also cover strokes outside the path, so the
    // spread bounds are mapped back. A transform that is nearly singular has no usable inverse,
    // and the path's own box is kept.
    Rect area = b;
    if (std::abs(m.determinant()) > 1e-12) {
        if (const auto inverse = m.inverse()) area = inverse->transform_rect_bbox(bounds);
    }
    const Rect rect = area.inflate(4, 4);
    const Affine t = env.view * m;
    const std::vector<raster::ColorStop> ramp{{0, {0, 0, 0, 0}}, {1, BLACK}};

    if (directional) {
        // Top, left, bottom, right: each side's ramp from transparent at the edge to opaque w inside.
        const Point starts[4] = {{b.x0, b.y0}, {b.x0, b.y0}, {b.x0, b.y1}, {b.x1, b.y0}};
        const Vec2 inward[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        // Sides are applied one after another, so near a corner two ramps multiply. The `!(w > 0)`
        // test skips a side with a NaN width as well as one with none.
        for (int side = 0; side < 4; ++side) {
            const double w = widths[std::size_t(side)];
            if (!(w > 0)) continue;
            mask(ctx, t, rect, raster::LinearGradient{starts[side], starts[side] + inward[side] * w, ramp});
        }
    }

    if (gradient) {
        const doc::GradientFeather& g = fx.gradientFeather;
        // An explicit vector gives both end points in item space; otherwise they are derived from
        // the path's box.
        Point p0, p1;
        if (g.vector) {
            p0 = {(*g.vector)[0], (*g.vector)[1]};
            p1 = {(*g.vector)[2], (*g.vector)[3]};
        } else {
            const Point c{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2};
            const double w = b.x1 - b.x0, h = b.y1 - b.y0;
            if (g.radial) {
                p0 = c;
                p1 = {c.x + std::max(w, h) * 0.5, c.y};
            } else {
                const double a = g.angle * DEG;
                // Half the box's extent along the gradient's direction, so that the ramp spans the
                // box at any angle. A 100 by 50 box gives 50 at 0 degrees, from left to right, and
                // 25 at 90 degrees, from bottom to top since y grows downwards.
                const double half = (h * std::abs(std::sin(a)) + w * std::abs(std::cos(a))) * 0.5;
                p0 = {c.x - half * std::cos(a), c.y + half * std::sin(a)};
                p1 = {c.x + half * std::cos(a), c.y - half * std::sin(a)};
            }
        }
        const float a0 = quantize(g.start) * 0.003921569f, a1 = quantize(g.end) * 0.003921569f;
        std::vector<raster::ColorStop> stops{{0, {0, 0, 0, a0}}, {1, {0, 0, 0, a1}}};
        if (g.radial) {
            // The lower limit keeps the radius above zero when both points coincide.
            mask(ctx, t, rect, raster::RadialGradient{p0, 0, p0, std::max(p0.distance(p1), 0.001), std::move(stops)});
        } else {
            mask(ctx, t, rect, raster::LinearGradient{p0, p1, std::move(stops)});
        }
    }
}

// Runs after the body is drawn, in the order inner shadow, inner glow, satin, bevel, so later
// effects lie over earlier ones. An effect whose colour does not resolve is skipped without
// stopping the rest. `draw_item_fx` calls it for closed paths alone, since each pass clips to the
// path's inside.
void inner_effects(Renderer& r, raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const BezPath& path,
                   const Affine& m, const Rect& bounds) {
    const doc::Effects& fx = item.effects;
    const double global = env.doc.settings->globalLight;

    if (const doc::InnerShadow& s = fx.innerShadow; s.on) {
        if (const auto c = effect_color(env.doc, s.color, s.opacity)) {
            const doc::SoftEdge edge = doc::soft_edge(s.size, percent(s.choke));
            const doc::ShadowOffset o = doc::shadow_offset(s, global);
            // Multiplied onto the body, as print blends it: a black shadow darkens without
            // taking the body's own colour away.
            r.inner_edge(ctx, env, bounds, path, m, *c, {o.dx, o.dy}, sigma_of(edge.sigma), edge.grow, Mix::Multiply);
        }
    }

    if (const doc::InnerGlow& g = fx.innerGlow; g.on) {
        if (const auto c = effect_color(env.doc, g.color, g.opacity)) {
            const doc::SoftEdge edge = doc::soft_edge(g.size, percent(g.choke));
            const double sigma = sigma_of(edge.sigma);
            if (!g.center) {
                r.inner_edge(ctx, env, bounds, path, m, *c, {}, sigma, edge.grow, Mix::Screen);
            } else {
                // A glow from the centre is the filled shape with its border cut away. Size 10 and
                // grow 2 give a band of 16, which removes 8 points inside the edge; the band is at
                // least 1 wide.
                const double band = 2 * std::fmax(g.size - edge.grow, 0.5);
                r.fx_pass(ctx, env, bounds, sigma, [&](raster::Context& x, const DrawEnv& e) {
                    const Affine t = e.view * m;
                    x.set_transform(t);
                    LayerGuard clip(x, &path, std::nullopt, std::nullopt);
                    x.set_transform(Affine::identity());
                    LayerGuard screen(x, nullptr, mix(Mix::Screen), std::nullopt);
                    x.set_transform(e.view);
                    LayerGuard blur(x, nullptr, std::nullopt, std::nullopt, raster::Filter::blur(sigma));
                    x.set_transform(t);
                    set_paint(x, *c);
                    x.set_fill_rule(raster::FillRule::NonZero);
                    x.fill_path(path);
                    x.set_transform(Affine::identity());
                    LayerGuard out(x, nullptr, op(Compose::DestinationOut), std::nullopt);
                    x.set_transform(t);
                    x.set_paint(BLACK);
                    x.stroke_path(path, round_stroke(band));
                });
            }
        }
    }

    if (const doc::Satin& s = fx.satin; s.on) {
        if (const auto c = effect_color(env.doc, s.color, s.opacity)) {
            // The copies move by half the distance in opposite directions, which puts them the
            // full distance apart.
            const Vec2 o = light(s.angle, s.distance / 2);
            const double sigma = sigma_of(s.size * 0.5);
            // The two copies are drawn opaque, so that where they overlap they cancel whatever the
            // opacity; the opacity applies where the pattern is multiplied onto the body.
            const DisplayColor solid = DisplayColor::fixed(c->r(), c->g(), c->b(), 255);
            const float opacity = c->a() / 255.0f;
            r.fx_pass(ctx, env, bounds, sigma, [&](raster::Context& x, const DrawEnv& e) {
                const Affine t = e.view * m;
                x.set_transform(t);
                LayerGuard clip(x, &path, std::nullopt, std::nullopt);
                x.set_transform(Affine::identity());
                LayerGuard multiply(x, nullptr, mix(Mix::Multiply), opacity);
                x.set_transform(e.view);
                LayerGuard blur(x, nullptr, std::nullopt, std::nullopt, raster::Filter::blur(sigma));
                x.set_fill_rule(raster::FillRule::NonZero);
                set_paint(x, solid);
                if (s.invert) {
                    x.set_transform(t);
                    x.fill_path(path);
                }
                x.set_transform(Affine::identity());
                // `exclusive` closes before `how`, so the two copies are first combined by Xor and
                // the pattern is then laid down or, when inverted, cut out of the filled shape. A
                // point under both copies is therefore empty normally and filled when inverted.
                LayerGuard how(x, nullptr, op(s.invert ? Compose::DestinationOut : Compose::SourceOver), std::nullopt);
                x.set_transform(e.view * Affine::translate(o) * m);
                x.fill_path(path);
                x.set_transform(Affine::identity());
                LayerGuard exclusive(x, nullptr, op(Compose::Xor), std::nullopt);
                x.set_transform(e.view * Affine::translate(-o) * m);
                x.fill_path(path);
            });
        }
    }

    if (const doc::Bevel& b = fx.bevel; b.on) {
        const double angle = b.globalLight ? global : b.angle;
        // Depth 200 and size 10 give k = 2 and an offset of 2 * 10 * 0.5 = 10. A NaN depth reads
        // as 0 and is raised to 0.01.
        const double k = std::fmin(std::fmax(percent(b.depth) / 100, 0.01), 10.0);
        const Vec2 o = light(angle, k * b.size * 0.5);
        const double sigma = sigma_of(b.size * 0.5);
        // The offset leads away from the light, so the shifted hole in `inner_edge` leaves colour
        // along the lit edge. The shadow takes `-o` and falls on the opposite edge.
        if (const auto c = effect_color(env.doc, b.highlight, b.highlightOpacity)) {
            r.inner_edge(ctx, env, bounds, path, m, *c, o, sigma, 0, Mix::Screen);
        }
        if (const auto c = effect_color(env.doc, b.shadow, b.shadowOpacity)) {
            r.inner_edge(ctx, env, bounds, path, m, *c, -o, sigma, 0, Mix::Multiply);
        }
    }
}

}  // namespace fx

// Runs `draw` directly when the environment is not threaded. Otherwise it draws into a raster of
// its own and paints that back as an image. `draw` must therefore build its transforms from the
// environment it receives: one taken from the outer `env` would miss the offscreen raster's shift.
void Renderer::fx_pass(raster::Context& ctx, const DrawEnv& env, const Rect& area, double sigma,
                       const std::function<void(raster::Context&, const DrawEnv&)>& draw) {
    if (!env.threaded) {
        draw(ctx, env);
        return;
    }
    const auto box = fx::offscreen_box(area, env.view, sigma, env.pt_per_px, ctx.width(), ctx.height());
    if (!box) return;
    raster::Context off(box->width, box->height, 0);
    const Affine view = Affine::translate({-box->x0, -box->y0}) * env.view;
    // `threaded` is false here, so a pass started from within this one draws directly and makes no
    // second raster. `visible` stays as it is, because the shift is in the view alone.
    const DrawEnv e{env.doc, env.cache, env.opts, view, env.visible, env.pt_per_px, false};
    draw(off, e);
    // The cast comes first so that the product is computed in `std::size_t`: two sides near 65024
    // would overflow an `int`.
    std::vector<std::uint8_t> pixels(std::size_t(box->width) * box->height * 4, 0);
    off.read_back(resources_, pixels);
    auto pixmap = Pixmap::from_native(box->width, box->height, std::move(pixels));
    if (!pixmap) return;
    // The box's corner may be negative when the margin reaches past the raster; this puts the
    // pixels back where the main view would have drawn them.
    ctx.set_transform(Affine::translate({box->x0, box->y0}));
    ctx.set_paint(
        raster::ImagePaint{std::make_shared<const Pixmap>(std::move(*pixmap)), raster::ImageQuality::Nearest});
    ctx.reset_paint_transform();
    ctx.fill_rect({0, 0, double(box->width), double(box->height)});
    ctx.set_transform(Affine::identity());
}

// Colours the surroundings of the shape, shifts and blurs them, and clips the result to the path,
// so what remains is the colour that spills in over the edge. `offset` and `sigma` are in spread
// units, `path` in item space.
void Renderer::inner_edge(raster::Context& ctx, const DrawEnv& env, const Rect& bounds, const BezPath& path,
                          const Affine& xf, DisplayColor color, Vec2 offset, double sigma, double choke, Mix how) {
    // `std::fmax` returns the other operand for a NaN, so a NaN sigma becomes 0, which `std::max`
    // with this argument order would not do.
    sigma = std::fmax(sigma, 0.0);
    fx_pass(ctx, env, bounds, sigma, [&](raster::Context& c, const DrawEnv& e) {
        c.set_transform(e.view * xf);
        LayerGuard clip(c, &path, std::nullopt, std::nullopt);
        std::optional<LayerGuard> blend;
        if (how != Mix::Normal) {
            c.set_transform(Affine::identity());
            blend.emplace(c, nullptr, mix(how), std::nullopt);
        }
        c.set_transform(e.view);
        LayerGuard blur(c, nullptr, std::nullopt, std::nullopt, raster::Filter::blur(sigma));
        const Affine moved = Affine::translate(offset) * xf;
        // The outer rim of the rectangle is blurred as well and has to stay out of the clip. An
        // offset of (3, 4), sigma 2, choke 1 and one point per pixel give 5 + 8 + 1 + 4 = 18.
        const double reach = offset.hypot() + 4 * sigma + std::fmax(choke, 0.0) + 4 * e.pt_per_px;
        const Rect q = moved.transform_rect_bbox(path.bounding_box()).inflate(reach, reach);
        const BezPath shape = moved * path;
        BezPath around = BezPath::from_rect(q);
        around.extend(shape);
        set_paint(c, color);
        // Under the even-odd rule the shape becomes a hole in the rectangle. The rule is put back
        // to NonZero afterwards because it stays set on the context.
        c.set_fill_rule(raster::FillRule::EvenOdd);
        c.fill_path(around);
        c.set_fill_rule(raster::FillRule::NonZero);
        // A stroke of twice the choke moves the colour inwards by the choke: 3 gives a width of 6,
        // of which 3 lie inside the hole.
        if (choke > 0) c.stroke_path(shape, round_stroke(2 * choke));
    });
}

void Renderer::draw_item_fx(raster::Context& ctx, const DrawEnv& env, const doc::Item& item, const BezPath& path,
                            const Affine& xf, const std::optional<std::string>& page_name) {
    const doc::Effects& fx = item.effects;
    const Rect bounds = fx::fx_bounds(path, xf, fx::stroke_outset(item.stroke));
    // Without a fill or graphic the outline itself is not visible. Widening it would give a text
    // frame that has no fill a box-shaped shadow instead of one shaped like its letters.
    const bool solid = item.fill.swatch != doc::SWATCH_NONE || item.content.graphic();

    // Outer glow, then drop shadow over it: the body's silhouette in the effect's colour.
    auto halo = [&](Vec2 offset, double size, double spread, float opacity, const std::string& name) {
        const auto c = fx::effect_color(env.doc, name, opacity);
        if (!c) return;
        const doc::SoftEdge edge = doc::soft_edge(size, percent(spread));
        const double grow = edge.grow, sigma = sigma_of(edge.sigma);
        const Rect area =
            Rect{bounds.x0 + offset.x, bounds.y0 + offset.y, bounds.x1 + offset.x, bounds.y1 + offset.y}.inflate(grow,
                                                                                                                 grow);
        fx_pass(ctx, env, area, sigma, [&](raster::Context& x, const DrawEnv& e) {
            // The offset goes into the view, so body and widening stroke move together and the
            // shadow filter is given none of its own.
            const Affine view = e.view * Affine::translate(offset);
            const DrawEnv moved{e.doc, e.cache, e.opts, view, e.visible, e.pt_per_px, e.threaded};
            x.set_transform(view);
            LayerGuard shadow(x, nullptr, std::nullopt, std::nullopt, raster::Filter::shadow({}, sigma, c->paint()));
            draw_body(x, moved, item, path, xf, page_name);
            // Drawn inside the filtered layer, so the silhouette grows before it is blurred. The
            // black does not show, as the filter recolours the layer.
            if (grow > 0 && solid) {
                x.set_transform(view * xf);
                x.set_paint(BLACK);
                x.stroke_path(path, round_stroke(2 * grow));
            }
        });
    };
    if (fx.outerGlow.on) halo({}, fx.outerGlow.size, fx.outerGlow.spread, fx.outerGlow.opacity, fx.outerGlow.color);
    if (fx.dropShadow.on) {
        const doc::ShadowOffset o = doc::shadow_offset(fx.dropShadow, env.doc.settings->globalLight);
        halo({o.dx, o.dy}, fx.dropShadow.size, fx.dropShadow.spread, fx.dropShadow.opacity, fx.dropShadow.color);
    }

    // The body goes over the halos and the inner effects over the body, so these calls must keep
    // their order.
    fx::feathered_body(*this, ctx, env, item, path, xf, page_name, bounds);

    if (fx::closed(item.path)) fx::inner_effects(*this, ctx, env, item, path, xf, bounds);
}

}  // namespace brivane::render
