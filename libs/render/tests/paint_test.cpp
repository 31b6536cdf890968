/*
 * Checks how document colours, gradients, swatch fills and blend modes become what the raster code
 * draws. Colour cases go through under, which sets PLATE and RICH_BLACK, asks color_of for a
 * colour and clears both again. The other tests count on those settings being clear, so a test
 * that sets one itself has to reset it before it ends. SetFillPaint goes furthest: it paints a box
 * and reads the pixels back.
 */
#include "render/paint.h"

#include <cmath>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "render/renderer.h"

namespace paint_test {

using namespace brivane::render;
using namespace fixtures;

namespace {

// A value of {} means no plate and rich black off, the state the other tests run in.
struct Settings {
    std::optional<std::uint8_t> plate;
    bool rich_black = false;
};

// Leaves both settings cleared, not as they were before the call, so a PLATE set by the caller is
// lost.
DisplayColor under(Settings s, const color::Color& c, float alpha) {
    PLATE = s.plate;
    RICH_BLACK = s.rich_black;
    const DisplayColor out = color_of(c, alpha);
    PLATE.reset();
    RICH_BLACK = false;
    return out;
}

}  // namespace

TEST(Paint, ColorOf) {
    struct Case {
        std::string what;
        Settings settings;
        color::Color colour;
        float alpha;
        std::array<int, 4> want;
    };
    // Worked values: 0.5 gives 127.5, stored as 128. On the magenta plate 0.6 ink leaves 0.4 × 255
    // = 102 in all three channels, and 0.25 black leaves 0.75 × 255 = 191. Gray(1) counts as full
    // ink there, hence 0.
    const Case cases[] = {
        {"managed RGB, quantised", {}, color::Color::rgb(0.5f, 0.5f, 0.5f), 1, {128, 128, 128, 255}},
        {"alpha 0.5", {}, color::Color::rgb(1, 0, 0), 0.5f, {255, 0, 0, 128}},
        {"out of range", {}, color::Color::rgb(1.5f, -1, 0), 2, {255, 0, 0, 255}},
        {"rich black", {std::nullopt, true}, color::Color::cmyk(0, 0, 0, 1), 1, {0, 0, 0, 255}},
        {"rich black within 0.001 and 0.999", {std::nullopt, true}, color::Color::cmyk(0.001f, 0.001f, 0, 0.999f), 1, {0, 0, 0, 255}},
        {"magenta plate", {1}, color::Color::cmyk(0.2f, 0.6f, 0, 0), 1, {102, 102, 102, 255}},
        {"black plate", {3}, color::Color::cmyk(0, 0, 0, 0.25f), 0.5f, {191, 191, 191, 128}},
        {"plates above 3 are black", {7}, color::Color::cmyk(0, 0, 0, 0.25f), 1, {191, 191, 191, 255}},
        {"grey on the black plate", {3}, color::Color::gray(1), 1, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const DisplayColor d = under(c.settings, c.colour, c.alpha);
        EXPECT_EQ((std::array<int, 4>{d.r(), d.g(), d.b(), d.a()}), c.want) << c.what;
    }
    // Just outside rich black: the colour engine's black, not pure black.
    const DisplayColor near = under({std::nullopt, true}, color::Color::cmyk(0.002f, 0, 0, 1), 1);
    // Comparing with the setting off checks the threshold without fixing the engine's exact black.
    EXPECT_EQ(near, under({}, color::Color::cmyk(0.002f, 0, 0, 1), 1));
    EXPECT_NE(near.r() + near.g() + near.b(), 0);
    // The paint carries the quantised 128 / 255, about 0.502, not the 0.5 that went in.
    EXPECT_EQ(under({}, color::Color::rgb(0.5f, 0.5f, 0.5f), 1).paint().r, 128.0f / 255.0f);
}

TEST(Paint, PlatesArePerThread) {
    PLATE = 1;
    // Starts out holding a value, so the check below passes only if the thread really copied an
    // empty plate over it.
    std::optional<std::uint8_t> seen = 0;
    std::thread([&] { seen = PLATE; }).join();
    EXPECT_FALSE(seen) << "another thread starts without a plate";
    PLATE.reset();
}

TEST(Paint, GradientGeometry) {
    doc::Fill fill;
    fill.gradientAngle = 45;
    const auto linear = std::get<raster::LinearGradient>(gradient_geometry(color::GradientKind::Linear, fill, {0, 0, 100, 50}));
    // Half the length at 45° is (100 × cos 45° + 50 × sin 45°) / 2 = 53.033.
    EXPECT_NEAR(linear.start.distance(linear.end) / 2, 53.033, 0.001);
    EXPECT_LT(linear.start.x, linear.end.x);
    // y grows downwards here, so the lower end has the larger y.
    EXPECT_GT(linear.start.y, linear.end.y) << "from lower left to upper right";

    fill.gradientAngle.reset();
    const auto across = std::get<raster::LinearGradient>(gradient_geometry(color::GradientKind::Freeform, fill, {0, 0, 100, 50}));
    EXPECT_EQ(across.start, (geom::Point{0, 25})) << "freeform drawn linear, left to right";
    EXPECT_EQ(across.end, (geom::Point{100, 25}));

    // Both ends coincide, which would give a radius of 0; the end radius is held at 0.001 instead.
    fill.gradientVector = {{10, 10, 10, 10}};
    const auto dot = std::get<raster::RadialGradient>(gradient_geometry(color::GradientKind::Radial, fill, {0, 0, 100, 50}));
    EXPECT_EQ(dot.end_radius, 0.001);
    EXPECT_EQ(dot.start_radius, 0);
    fill.gradientVector.reset();
    const auto round = std::get<raster::RadialGradient>(gradient_geometry(color::GradientKind::Radial, fill, {0, 0, 100, 50}));
    // Without a vector the circle sits at the box centre, with half the 100 width as its radius.
    EXPECT_EQ(round.end_radius, 50);
    EXPECT_EQ(round.start_center, (geom::Point{50, 25}));
}

TEST(Paint, SetFillPaint) {
    const doc::Document d = document();
    struct Case {
        std::string swatch;
        float tint;
        bool painted;
        Px middle;  // the pixel in the middle of a 20 × 10 box
    };
    const Case cases[] = {
        {"Red", 1, true, {255, 0, 0, 255}},
        {"Red", 0.5f, true, {255, 128, 128, 255}},
        {"Ramp", 1, true, {134, 134, 134, 255}},  // the pixel centre lies at 10.5 / 20
        {"Ramp", 0.3f, true, {134, 134, 134, 255}},  // tints do not apply to gradients
        {"Unknown", 1, false, {}},
        {"Empty", 1, false, {}},
    };
    for (const Case& c : cases) {
        raster::Context ctx(20, 10, 0);
        doc::Fill fill = doc::Fill::of_swatch(c.swatch);
        fill.tint = c.tint;
        EXPECT_EQ(set_fill_paint(ctx, d.swatches, fill, {0, 0, 20, 10}), c.painted) << c.swatch;
        // Drawn even when no paint was set, to show that a refused fill leaves the context's paint
        // alone.
        ctx.fill_rect({0, 0, 20, 10});
        // 20 × 10 pixels of 4 bytes make the 800.
        Rendered img{std::vector<std::uint8_t>(800, 0), 20, 10};
        raster::Resources res;
        ctx.read_back(res, img.pixels);
        // The bytes read back have red and blue the other way round from Px.
        raster::swap_red_blue(img.pixels);
        const Px want = c.painted ? c.middle : Px{0, 0, 0, 255};  // unchanged paint: opaque black
        const Px got = at(img, 10, 5);
        EXPECT_LE(std::abs(got.r - want.r), 1) << c.swatch << " " << c.tint << " " << got;
        EXPECT_EQ(got.a, want.a) << c.swatch;
    }
}

TEST(Paint, BlendModesByName) {
    using M = raster::Mix;
    // Listed in the numeric order of color::BlendMode, because the loop casts the index to that
    // type. A change in the order there has to be made here too.
    const M want[16] = {M::Normal,   M::Darken,    M::Multiply,   M::ColorBurn, M::Lighten,    M::Screen,
                        M::ColorDodge, M::Overlay,  M::SoftLight,  M::HardLight, M::Difference, M::Exclusion,
                        M::Hue,      M::Saturation, M::Color,     M::Luminosity};
    for (int i = 0; i < 16; ++i) {
        const auto mode = color::BlendMode(i);
        EXPECT_EQ(blend_mode(mode), (raster::BlendMode{want[i], raster::Compose::SourceOver})) << color::to_string(mode);
    }
}

}  // namespace paint_test
