// Transparency effects: halo passes against reference renders made through the rasteriser,
// feathers and inner effects by probes, the offscreen rule, and layer balance.

#include <gtest/gtest.h>

#include "geom/shapes.h"
#include "render/fx.h"
#include "text_fixtures.h"

namespace fx_test {

using namespace brivane::render;
using namespace text_fixtures;
using geom::Affine;
using geom::Rect;

namespace {

// The largest gap in any one channel of any pixel. The loop runs over the bytes of a, so b must be
// at least as long.
int max_difference(const Rendered& a, const Rendered& b) {
    int d = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) d = std::max(d, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return d;
}

// A canvas of 200 × 200 pixels at 2 px/pt.
struct BigCanvas : Canvas {
    // The canvas shows 100 × 100 points, and a probe's pixel coordinate is twice its position in
    // points: a square from 20 to 60 points covers pixels 40 to 119. White paper is added because
    // the default inner glow uses it.
    BigCanvas() {
        w = h = 200;
        scale = 2;
        doc.swatches.push_back(colour("[Paper]", color::Color::rgb(1, 1, 1)));
    }
};

doc::Item square(const Rect& r = {20, 20, 60, 60}, std::string fill = "Red") {
    return rect_item(1, r, std::move(fill));
}

// The rasteriser's own drawing of a halo under a red square: the square's silhouette moved by
// `offset`, grown by `grow`, blurred by `sigma` in the colour of `swatch` at `opacity`.
Rendered reference(const Canvas& c, const Rect& r, geom::Vec2 offset, double grow, double sigma, const char* swatch,
                   float opacity) {
    // The halo goes down first and the body over it, which is the order the renderer has to
    // reproduce.
    raster::Context ctx(c.w, c.h, 0);
    // Dereferenced below without a check, so the swatch must exist in the canvas's document.
    const auto colour = fx::effect_color(c.doc, swatch, opacity);
    // The move applies before the scale, so the offset is in points: 4.95 points become 9.9
    // pixels.
    const Affine view = Affine::scale(c.scale) * Affine::translate(offset);
    const geom::BezPath path = geom::shapes::rectangle(r).to_bezpath();
    ctx.set_transform(view);
    {
        // The filter's own offset stays zero because the transform has already moved the path. The
        // inner scope ends the layer, so the shadow is composited before the body is drawn.
        raster::LayerGuard shadow(ctx, nullptr, std::nullopt, std::nullopt,
                                  raster::Filter::shadow({}, sigma, colour->paint()));
        // The filter takes only the alpha from this content and the colour from its own argument,
        // so the paint must be opaque but its colour does not show.
        ctx.set_paint(raster::Rgba{0, 0, 0, 1});
        ctx.fill_path(path);
        if (grow > 0) {
            raster::StrokeStyle s;
            // A stroke is centred on the outline, so only half its width reaches outwards: growing
            // by 5 needs a width of 10. Round joins make the grown corners arcs.
            s.width = 2 * grow;
            s.join = raster::Join::Round;
            s.start_cap = s.end_cap = raster::Cap::Round;
            ctx.stroke_path(path, s);
        }
    }
    ctx.set_transform(Affine::scale(c.scale));
    set_paint(ctx, color_of(color::Color::rgb(1, 0, 0), 1));
    ctx.fill_path(path);
    return pixels(ctx);
}

}  // namespace

TEST(Effects, HaloPassesMatchTheirReferences) {
    struct Case {
        const char* what;
        bool glow;
        double size, spread, distance;
        geom::Vec2 offset;
        double grow, sigma;
    };
    // The last columns follow from the first: grow = size × spread / 100 and sigma = (size − grow)
    // / 2. Size 10 at spread 50 gives grow 5 and sigma 2.5, and a negative size counts as 0. A
    // distance of 7 on the default diagonal is 7 / √2 = 4.95 on each axis.
    const Case cases[] = {
        {"default drop shadow", false, 5, 0, 7, {4.949747468305833, 4.949747468305833}, 0, 2.5},
        {"spread 100", false, 5, 100, 7, {4.949747468305833, 4.949747468305833}, 5, 0},
        {"spread 50 of 10", false, 10, 50, 7, {4.949747468305833, 4.949747468305833}, 5, 2.5},
        {"outer glow", true, 7, 0, 0, {0, 0}, 0, 3.5},
        {"negative size", false, -3, 0, 7, {4.949747468305833, 4.949747468305833}, 0, 0},
    };
    for (const Case& k : cases) {
        BigCanvas c;
        doc::Item item = square();
        if (k.glow) {
            item.effects.outerGlow.on = true;
            item.effects.outerGlow.size = k.size;
            item.effects.outerGlow.spread = k.spread;
        } else {
            item.effects.dropShadow.on = true;
            item.effects.dropShadow.size = k.size;
            item.effects.dropShadow.spread = k.spread;
            item.effects.dropShadow.distance = k.distance;
        }
        std::size_t pushes = 0;
        const Rendered got = c.item(item, &pushes);
        // The items leave colour and opacity alone, so black at 0.75 is the expected default of
        // both the shadow and the glow.
        const Rendered want = reference(c, {20, 20, 60, 60}, k.offset, k.grow, k.sigma, "[Black]", 0.75f);
        EXPECT_LE(max_difference(got, want), 1) << k.what;
        // Each halo may cost exactly one layer, even when its sigma is 0.
        EXPECT_EQ(pushes, 1u) << k.what;
    }
    // A probe of the default shadow: under the body its 75 % shows nowhere, beside it it does.
    BigCanvas c;
    doc::Item item = square();
    item.effects.dropShadow.on = true;
    const Rendered img = c.item(item);
    EXPECT_EQ(at(img, 80, 80), (Px{255, 0, 0, 255}));
    // 2.7 pt inside the moved right edge: 191 × Φ(2.7 / 2.5).
    EXPECT_NEAR(at(img, 124, 110).a, 164, 2) << "black beside the body, softened by the blur";
    // The same probe mirrored. Pixel 124 has its centre at 62.25 points and the moved edge lies at
    // 64.95, hence the 2.7. Pixel 110 is 9.7 points from the other moved edge, almost four sigmas,
    // so only one edge softens the value.
    EXPECT_NEAR(at(img, 110, 124).a, 164, 2);
    // This pixel is 9.7 points left of the moved left edge, where the blur's tail rounds to 0.
    EXPECT_EQ(at(img, 30, 80).a, 0) << "nothing up and to the left";
}

TEST(Effects, GlowThenShadowThenBody) {
    BigCanvas c;
    doc::Item item = square();
    auto& fx = item.effects;
    // Spread 100 here and on the shadow leaves both halos unblurred, so the probes can expect
    // exact colours. The glow covers 16 to 64 points, and the shadow, moved down by 10, covers 30
    // to 70.
    fx.outerGlow = {true, "Green", 1.0f, 4, 100};
    fx.dropShadow.on = true;
    fx.dropShadow.color = "Blue";
    fx.dropShadow.opacity = 1;
    fx.dropShadow.spread = 100;
    fx.dropShadow.size = 0;
    fx.dropShadow.distance = 10;
    fx.dropShadow.angle = 90;  // straight down
    const Rendered img = c.item(item);
    EXPECT_EQ(at(img, 80, 80), (Px{255, 0, 0, 255})) << "the body on top";
    // Pixel 125 is at 62.75 points, below the body but inside both halos, so it shows their order.
    // Pixel 35, at 17.75 points, is above both the body and the shadow.
    EXPECT_EQ(at(img, 80, 125), (Px{0, 0, 255, 255})) << "the shadow over the glow";
    EXPECT_EQ(at(img, 80, 35), (Px{0, 255, 0, 255})) << "the glow alone above";
}

TEST(Effects, LightAndColours) {
    // Global light replaces the drop shadow's angle: 45 degrees casts down and to the left.
    BigCanvas c;
    c.doc.settings.mut().globalLight = 45;
    doc::Item item = square();
    item.effects.dropShadow.on = true;
    item.effects.dropShadow.globalLight = true;
    item.effects.dropShadow.spread = 100;
    item.effects.dropShadow.size = 0;
    item.effects.dropShadow.distance = 10;
    const Rendered img = c.item(item);
    // The offset is 10 / √2 = 7.07 points, so the shadow spans 12.9 to 52.9 across and 27.1 to
    // 67.1 down. Its alpha is 0.75 × 255 = 191. The second probe, at 65.25 points both ways, would
    // be covered if the item's own default angle were used.
    EXPECT_EQ(at(img, 30, 130).a, 191) << "down-left";
    EXPECT_EQ(at(img, 130, 130).a, 0);

    // Satin keeps its own angle whatever the document's light.
    doc::Item satin = square();
    satin.effects.satin.on = true;
    const Rendered before = c.item(satin);
    c.doc.settings.mut().globalLight = 300;
    EXPECT_EQ(c.item(satin).pixels, before.pixels);

    // An unknown swatch skips that effect alone; the body and the other effects still draw.
    doc::Item unknown = square();
    unknown.effects.dropShadow.on = true;
    unknown.effects.dropShadow.color = "Deleted";
    unknown.effects.innerShadow.on = true;
    unknown.effects.innerShadow.color = "Deleted";
    unknown.effects.bevel.on = true;
    unknown.effects.bevel.highlight = "Deleted";
    // The bevel's highlight is present but invisible here, and there are no other effects.
    // Matching it shows that both shadows with the unknown swatch were dropped and that the bevel
    // lost only its highlight.
    doc::Item shadow_only = square();
    shadow_only.effects.bevel.on = true;
    shadow_only.effects.bevel.highlightOpacity = 0;
    EXPECT_LE(max_difference(c.item(unknown), c.item(shadow_only)), 1) << "a missing highlight leaves the shadow half";
}

TEST(Effects, UnfilledItemsCastTheShadowOfWhatTheyPaint) {
    BigCanvas c;
    doc::Item item = square({20, 20, 60, 60}, "[None]");
    item.stroke.swatch = "[Black]";
    item.stroke.weight = 2;
    item.effects.dropShadow.on = true;
    item.effects.dropShadow.spread = 100;
    item.effects.dropShadow.size = 4;
    item.effects.dropShadow.distance = 20;
    item.effects.dropShadow.angle = 90;
    const Rendered img = c.item(item);
    // The stroke along the bottom edge at 60 points moves down by 20 to 80 points, which is pixel
    // 160.
    EXPECT_GT(at(img, 80, 120 + 40).a, 0) << "the stroke's shadow at the moved bottom edge";
    // A filled silhouette would reach from 40 to 80 points after the move and tint this pixel at
    // 50.25.
    EXPECT_EQ(at(img, 80, 100).a, 0) << "no silhouette inside, and spread grows nothing";
}

TEST(Effects, OffscreenArea) {
    struct Case {
        const char* what;
        Rect area;
        double sigma;
        std::optional<fx::OffscreenBox> want;
    };
    // The area is scaled by 2 and grown by the margin, and the box never reaches further than the
    // canvas grown by that same margin. Over the edge, x runs from −100 to 40 and gives −8 to 48,
    // while y runs from 180 to 600 and gives 172 to 208. A negative sigma leaves only the fixed 2
    // pixels.
    const Case cases[] = {
        {"inside", {10, 10, 20, 20}, 1, fx::OffscreenBox{12, 12, 36, 36}},  // margin 3 × 1 / 0.5 + 2 = 8
        {"negative sigma", {10, 10, 20, 20}, -5, fx::OffscreenBox{18, 18, 24, 24}},
        {"over the edge", {-50, 90, 20, 300}, 1, fx::OffscreenBox{-8, 172, 56, 36}},
        {"wholly outside", {200, 200, 300, 300}, 1, std::nullopt},
        {"wide", {-1e6, 0, 1e6, 1}, 0, fx::OffscreenBox{-2, -2, 204, 6}},
    };
    for (const Case& k : cases) {
        const auto got = fx::offscreen_box(k.area, Affine::scale(2), k.sigma, 0.5, 200, 200);
        // Stops the test on a mismatch, so the fields below are read only when both boxes exist.
        ASSERT_EQ(got.has_value(), k.want.has_value()) << k.what;
        if (!got) continue;
        EXPECT_EQ(got->x0, k.want->x0) << k.what;
        EXPECT_EQ(got->y0, k.want->y0) << k.what;
        EXPECT_EQ(got->width, k.want->width) << k.what;
        EXPECT_EQ(got->height, k.want->height) << k.what;
    }
    const auto reach = fx::offscreen_box({10, 10, 20, 20}, Affine::identity(), 1e9, 1, 200, 100);
    ASSERT_TRUE(reach);
    // The margin is 200 + 2 = 202 pixels on every side: 10 − 202 = −192, and 10 + 2 × 202 = 414
    // wide.
    EXPECT_EQ(reach->x0, -192) << "a giant blur's margin is held to the longer side";
    EXPECT_EQ(reach->width, 414);
    const auto huge = fx::offscreen_box({0, 0, 1e6, 1e6}, Affine::identity(), 0, 1, 65024, 65024);
    ASSERT_TRUE(huge);
    // Two pixels on either side would make 65028, but the width is held to 65024.
    EXPECT_EQ(huge->width, 65024);
}

TEST(Effects, ThreadedRendersAgreeWithUnthreaded) {
    BigCanvas c;
    doc::Item item = square();
    // Replaces the square's outline, so the effects run over curved, antialiased edges.
    item.path = geom::shapes::ellipse({40, 40, 70, 80});
    auto& fx = item.effects;
    fx.dropShadow.on = true;
    fx.outerGlow.on = true;
    fx.outerGlow.color = "Blue";
    fx.feather = 4;
    fx.innerShadow.on = true;
    fx.innerGlow.on = true;
    fx.satin.on = true;
    fx.bevel.on = true;
    auto render = [&](std::uint16_t threads) {
        raster::Context ctx(c.w, c.h, threads);
        DrawEnv env = c.env();
        // Has to agree with the thread count of the context created just above.
        env.threaded = threads != 0;
        c.renderer.draw_item(ctx, env, item, Affine::identity(), std::nullopt);
        EXPECT_EQ(ctx.layer_depth(), 0u);
        return pixels(ctx);
    };
    const Rendered plain = render(0), threaded = render(4);
    EXPECT_LE(max_difference(plain, threaded), 2);
    // The centre of the ellipse. Two blank images would also agree, so this shows that something
    // was drawn.
    EXPECT_GT(at(threaded, 110, 120).a, 0);
}

TEST(Feathers, Masks) {
    Canvas c;  // 100 × 100 at 1 px/pt
    const doc::Item plain = square({10, 10, 90, 90});
    const Rendered body = c.item(plain);

    // Directional, all widths 0: no mask and no layer.
    doc::Item none = plain;
    none.effects.directionalFeather.on = true;
    // Starts at a value other than the expected one, so the 0 below must have been written by the
    // render.
    std::size_t pushes = 9;
    EXPECT_EQ(c.item(none, &pushes).pixels, body.pixels);
    EXPECT_EQ(pushes, 0u);

    // 10 on top: a ramp over the top 10 points.
    doc::Item top = plain;
    top.effects.directionalFeather = {true, {10, 0, 0, 0}};
    const Rendered ramp = c.item(top);
    EXPECT_NEAR(at(ramp, 50, 10).a, 13, 1);  // pixel centre 0.5 below the edge
    // The alpha grows linearly with the depth of the pixel's centre: 5.5 / 10 × 255 = 140, and the
    // pixel at 10 gives 0.5 / 10 × 255 = 13.
    EXPECT_NEAR(at(ramp, 50, 15).a, 140, 1);
    EXPECT_EQ(at(ramp, 50, 25).a, 255);
    EXPECT_EQ(at(ramp, 50, 85).a, 255) << "the other sides untouched";
    EXPECT_EQ(at(ramp, 12, 50).a, 255);

    // Gradient from 0.5 to 1 along a vector: alpha 128/255 at its start.
    doc::Item grad = plain;
    grad.effects.gradientFeather.on = true;
    grad.effects.gradientFeather.start = 0.5f;
    grad.effects.gradientFeather.end = 1;
    grad.effects.gradientFeather.vector = std::array<double, 4>{10, 0, 90, 0};
    const Rendered g = c.item(grad);
    // The ramp is 80 points long: at pixel 10 it is 0.5 / 80 of the way, alpha 0.503 or 128, and
    // at pixel 89 it is 79.5 / 80 of the way, alpha 0.997 or 254. The vector lies at y = 0 and the
    // probes at y = 50, since only the position along it counts.
    EXPECT_NEAR(at(g, 10, 50).a, 128, 1);
    EXPECT_NEAR(at(g, 89, 50).a, 254, 1);

    // Radial with a zero-length vector: the end alpha everywhere but the centre.
    grad.effects.gradientFeather.radial = true;
    grad.effects.gradientFeather.start = 1;
    grad.effects.gradientFeather.end = 0.3f;
    grad.effects.gradientFeather.vector = std::array<double, 4>{50, 50, 50, 50};
    const Rendered r = c.item(grad);
    // 0.3 × 255 = 76.5, rounded up. The two probes lie at different distances from the centre and
    // must still agree.
    EXPECT_EQ(at(r, 20, 20).a, 77);
    EXPECT_EQ(at(r, 70, 40).a, 77);

    // Defaults: opaque at the left edge, clear at the right.
    doc::Item across = plain;
    across.effects.gradientFeather.on = true;
    const Rendered a = c.item(across);
    // With no vector set, the ramp runs across the item from 10 to 90 points, so both probes are
    // 1.5 points inside an end.
    EXPECT_GT(at(a, 11, 50).a, 245);
    EXPECT_LT(at(a, 88, 50).a, 10);
}

TEST(Feathers, BasicFeather) {
    Canvas c;
    doc::Item item = square({10, 10, 90, 90});
    item.effects.feather = 10;
    const Rendered img = c.item(item);
    EXPECT_EQ(at(img, 50, 50), (Px{255, 0, 0, 255})) << "full strength well inside";
    EXPECT_LT(at(img, 11, 50).a, 40) << "faded at the outline";
    EXPECT_EQ(at(img, 5, 50).a, 0) << "cut at the drawn path";

    // An open path: the body is drawn plain.
    doc::Item open = rect_item(2, {10, 10, 90, 90}, "[None]");
    open.path = geom::shapes::line(10, 50, 90, 50);
    open.stroke.swatch = "[Black]";
    open.stroke.weight = 4;
    doc::Item feathered = open;
    feathered.effects.feather = 10;
    EXPECT_EQ(c.item(feathered).pixels, c.item(open).pixels);

    // The drop shadow keeps the unfeathered body's hard outline.
    BigCanvas big;
    // The item still has its feather of 10 from above, so this draws a feathered body together
    // with a shadow.
    item.effects.dropShadow.on = true;
    item.effects.dropShadow.spread = 100;
    item.effects.dropShadow.size = 0;
    item.effects.dropShadow.angle = 90;
    item.effects.dropShadow.distance = 5;
    const Rendered s = big.item(item);
    // The moved bottom edge is at 95 points and this pixel at 94.25, below the body's own edge at
    // 90, so only the shadow contributes. A shadow cast by the feathered body would be faint here.
    EXPECT_EQ(at(s, 100, 2 * 95 - 2).a, 191) << "1 pt inside the moved bottom edge: hard";

    // A zero-width item draws nothing and leaves no layer open.
    raster::Context ctx(100, 100, 0);
    doc::Item flat = square({10, 10, 90, 90});
    flat.effects.directionalFeather = {true, {5, 5, 5, 5}};
    flat.effects.gradientFeather.on = true;
    // The horizontal scale of 0 collapses the item while both feathers are on, so whatever layers
    // are pushed on that path must also be popped.
    c.renderer.draw_item(ctx, c.env(), flat, Affine::scale_non_uniform(0, 1), std::nullopt);
    EXPECT_EQ(ctx.layer_depth(), 0u);
}

TEST(InnerEffects, StayInsideTheOutline) {
    BigCanvas c;
    doc::Item plain = square();
    plain.path = geom::shapes::ellipse({20, 20, 80, 70});
    const Rendered body = c.item(plain);
    doc::Item all = plain;
    auto& fx = all.effects;
    fx.innerShadow.on = true;
    fx.innerShadow.distance = 15;
    fx.innerGlow.on = true;
    fx.innerGlow.color = "Blue";
    fx.satin.on = true;
    fx.bevel.on = true;
    fx.bevel.size = 20;
    const Rendered img = c.item(all);
    std::size_t outside = 0;
    // Steps through the alpha bytes. Wherever the plain body left a pixel fully empty, the effects
    // must leave it empty too.
    for (std::size_t i = 3; i < body.pixels.size(); i += 4) {
        if (body.pixels[i] != 0) continue;
        ++outside;
        EXPECT_EQ(img.pixels[i], 0) << "pixel " << i / 4;
    }
    // Guards against a loop that checked nothing: the ellipse fills about 9400 of the 40000
    // pixels. The next check likewise fails if the effects drew nothing.
    EXPECT_GT(outside, 10000u);
    EXPECT_NE(img.pixels, body.pixels);

    // An open path: no inner effects at all.
    doc::Item open = rect_item(2, {0, 0, 1, 1}, "[None]");
    open.path = geom::shapes::line(20, 50, 80, 50);
    open.stroke.swatch = "[Black]";
    open.stroke.weight = 4;
    doc::Item open_fx = open;
    // Takes over all four inner effects, so zero pushes means that each of them was skipped for
    // the open path.
    open_fx.effects = all.effects;
    std::size_t pushes = 0;
    c.item(open_fx, &pushes);
    EXPECT_EQ(pushes, 0u);
}

TEST(InnerEffects, Probes) {
    BigCanvas c;
    const doc::Item plain = square({20, 20, 80, 80});
    const Rendered body = c.item(plain);

    // Inner shadow, choke 100: unblurred, exactly `size` in from the (unmoved) outline.
    doc::Item shadow = plain;
    shadow.effects.innerShadow = {true, "Blue", 1.0f, 135, false, 0, 5, 100};
    const Rendered s = c.item(shadow);
    // With distance 0 the band is even on all sides and ends at 25 points, pixel 50. The probes at
    // pixels 48 and 51 lie on either side of it.
    EXPECT_EQ(at(s, 2 * 24, 100), (Px{0, 0, 255, 255})) << "4.5 pt in";
    EXPECT_EQ(at(s, 2 * 25 + 1, 100), (Px{255, 0, 0, 255})) << "5.5 pt in";

    // Edge inner glow (the defaults, paper white, screen): lighter at the edge than inside.
    doc::Item glow = plain;
    glow.effects.innerGlow.on = true;
    const Rendered g = c.item(glow);
    // The red body has no green of its own, so green at the edge can come only from the white
    // glow.
    EXPECT_GT(at(g, 41, 100).g, 60);
    EXPECT_EQ(at(g, 100, 100), (Px{255, 0, 0, 255}));

    // Centre glow, choke 100: a 1 pt band at the outline, the glow everywhere else.
    glow.effects.innerGlow.center = true;
    glow.effects.innerGlow.choke = 100;
    glow.effects.innerGlow.opacity = 1;
    const Rendered cg = c.item(glow);
    EXPECT_EQ(at(cg, 100, 100), (Px{255, 255, 255, 255}));
    // Pixel 40 is the first column inside the outline and falls in the band that the centre glow
    // leaves out, so the plain red remains.
    EXPECT_EQ(at(cg, 40, 100).g, 0) << "the outermost half point";

    // Satin at distance 0 all but vanishes; inverted it multiplies the whole shape.
    doc::Item satin = plain;
    satin.effects.satin.on = true;
    satin.effects.satin.distance = 0;
    satin.effects.satin.color = "Blue";
    EXPECT_EQ(at(c.item(satin), 100, 100), (Px{255, 0, 0, 255}));
    satin.effects.satin.invert = true;
    // Blue multiplied onto red is black, and at half strength that leaves 127.5 of the red.
    EXPECT_NEAR(at(c.item(satin), 100, 100).r, 128, 1);

    // Bevel depth is held to 0.01 .. 10 (1 % .. 1000 %).
    doc::Item bevel = plain;
    bevel.effects.bevel.on = true;
    // Changes the one shared item, so each call replaces the depth set by the call before. Depth
    // is given in per cent.
    auto with_depth = [&](double depth) {
        bevel.effects.bevel.depth = depth;
        return c.item(bevel).pixels;
    };
    EXPECT_EQ(with_depth(0), with_depth(1));
    EXPECT_EQ(with_depth(5000), with_depth(1000));
    // The two equalities above would also hold if the bevel never drew, and this rules that out.
    EXPECT_NE(with_depth(100), body.pixels);
}

}  // namespace fx_test
