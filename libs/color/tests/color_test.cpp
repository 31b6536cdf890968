/*
 * Checks Color on its own: parsing and writing hex text, conversion to RGB and managed CMYK, and
 * the finite test. Parsing yields an RGB colour or nullopt, while writing first converts to RGB
 * and rounds to 8 bits, so a trip through text loses both the model and precision. The CMYK
 * conversions assume the default engine is active.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/cms.h"
#include "color/color.h"
#include "test_support.h"

namespace color_test {

using namespace brivane::color;
using namespace color_test;

TEST(Color, FromHex) {
    // Three digits are doubled, so "#8a0" reads as 88 aa 00, or 136, 170, 0. Eight digits end in
    // an alpha that is dropped. Outer whitespace is trimmed, Unicode spaces included, but a space
    // after the # is refused, and names take no #.
    const struct {
        const char* text;
        std::optional<Color> want;
    } cases[] = {
        {" #FFF ", Color::rgb(1, 1, 1)},
        {"abcdef", Color::rgb(171 / 255.0f, 205 / 255.0f, 239 / 255.0f)},
        {"#ABCDEF", Color::rgb(171 / 255.0f, 205 / 255.0f, 239 / 255.0f)},
        {"#1a2b3c80", Color::rgb(26 / 255.0f, 43 / 255.0f, 60 / 255.0f)},
        {"#1a2b3czz", std::nullopt},  // alpha digits are checked like the others
        {"#1a2b3cFf", Color::rgb(26 / 255.0f, 43 / 255.0f, 60 / 255.0f)},
        {"#8a0", Color::rgb(136 / 255.0f, 170 / 255.0f, 0)},
        {"Green", Color::rgb(0, 128 / 255.0f, 0)},
        {"\u00a0RED\u3000", Color::rgb(1, 0, 0)},
        {"blue", Color::rgb(0, 0, 1)},
        {"black", Color::rgb(0, 0, 0)},
        {"White", Color::rgb(1, 1, 1)},
        {"#green", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#12345", std::nullopt},
        {"##fff", std::nullopt},
        {"12g", std::nullopt},
        {"# fff", std::nullopt},
        {"#1a2b3c4", std::nullopt},
        {"#1g2b3c", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Color::from_hex(c.text), c.want) << c.text;
}

TEST(Color, ToHex) {
    // Components are clamped, scaled by 255 and rounded with halves going up: 0.5 gives 127.5,
    // then 128 or 80 in hex. NaN becomes 0.
    const struct {
        Color color;
        const char* hex;
    } cases[] = {
        {Color::rgb(0.5f, 0.5f, 0.5f), "#808080"},
        {Color::rgb(2.5f / 255.0f, 0, 1), "#0300ff"},
        {Color::rgb(-0.2f, 1.7f, NAN), "#00ff00"},
        {Color::gray(0.25f), "#bfbfbf"},
        {Color::gray(0), "#ffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.color.to_hex(), c.hex);
    // Hex text of a CMYK colour reads back as RGB.
    const Color cmyk = Color::cmyk(0.2f, 0.3f, 0.4f, 0.1f);
    const auto back = Color::from_hex(cmyk.to_hex());
    ASSERT_TRUE(back);
    ASSERT_NE(back->as_rgb(), nullptr);
    const Vec3 rgb = cmyk.to_rgb();
    // Compared with the rounded component, since the text keeps only multiples of 1/255.
    EXPECT_NEAR(back->as_rgb()->r, std::round(rgb[0] * 255) / 255, 1e-6f);
}

TEST(Color, FastPaths) {
    EXPECT_EQ(Color::gray(0.25f).to_rgb(), (Vec3{0.75f, 0.75f, 0.75f}));
    // This path is a bare 1 - k, so 1.5 gives -0.5 where the engine's display_rgb gives 0.
    EXPECT_EQ(Color::gray(1.5f).to_rgb(), (Vec3{-0.5f, -0.5f, -0.5f}));
    EXPECT_EQ(Color::rgb(1.5f, -0.5f, 0.25f).to_rgb(), (Vec3{1.5f, -0.5f, 0.25f}));
    // CMYK through the default generic model.
    const Vec3 v = Color::cmyk(0, 0, 0, 0).to_rgb();
    for (float x : v) EXPECT_NEAR(x, 1.0f, 1e-5f);
}

TEST(Color, ManagedCmyk) {
    EXPECT_EQ(Color::gray(0.3f).to_cmyk_managed(Intent::Perceptual), (Cmyk4{0, 0, 0, 0.3f}));
    // Inks already in CMYK pass through without clamping.
    EXPECT_EQ(Color::cmyk(2, 0.5f, 0, -1).to_cmyk_managed(Intent::Perceptual), (Cmyk4{2, 0.5f, 0, -1}));
    const Cmyk4 white = Color::rgb(1, 1, 1).to_cmyk_managed(Intent::RelativeColorimetric);
    // Exact zeros: white must leave the paper bare, without traces of ink.
    EXPECT_EQ(white, (Cmyk4{0, 0, 0, 0}));
}

TEST(Color, Finite) {
    EXPECT_TRUE(Color::rgb(0, 1, 2).is_finite());
    EXPECT_FALSE(Color::rgb(0, NAN, 2).is_finite());
    EXPECT_FALSE(Color::cmyk(0, 0, 0, INFINITY).is_finite());
    EXPECT_FALSE(Color::gray(-INFINITY).is_finite());
}

}  // namespace color_test
