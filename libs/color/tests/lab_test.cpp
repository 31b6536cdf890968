/*
 * Checks the CIEDE2000 difference and the Lab, XYZ and sRGB conversions against known numbers. The
 * published pairs drive one loop that tests both value and symmetry, while the other tests pin
 * exact zeros, the lightness-only formula, clamping and the round trip. Conversions towards sRGB
 * are expected to stay in 0..1, whereas srgb_to_lab is expected to accept values beyond that
 * range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/lab.h"

namespace lab_test {

using namespace brivane::color;

namespace {

// Components are L, a, b in that order, and expected carries four decimals.
struct De2000Case {
    Vec3 a, b;
    float expected;
};

// Sharma, Wu and Dalal (2005), the published CIEDE2000 test pairs.
const De2000Case SHARMA_PAIRS[] = {
    {{50, 2.6772f, -79.7751f}, {50, 0, -82.7485f}, 2.0425f},
    {{50, 3.1571f, -77.2803f}, {50, 0, -82.7485f}, 2.8615f},
    {{50, 2.8361f, -74.0200f}, {50, 0, -82.7485f}, 3.4412f},
    {{50, -1.3802f, -84.2814f}, {50, 0, -82.7485f}, 1.0000f},
    {{50, -1.1848f, -84.8006f}, {50, 0, -82.7485f}, 1.0000f},
    {{50, -0.9009f, -85.5211f}, {50, 0, -82.7485f}, 1.0000f},
    {{50, 0, 0}, {50, -1, 2}, 2.3669f},
    {{50, -1, 2}, {50, 0, 0}, 2.3669f},
    {{50, 2.4900f, -0.0010f}, {50, -2.4900f, 0.0009f}, 7.1792f},
    {{50, 2.4900f, -0.0010f}, {50, -2.4900f, 0.0010f}, 7.1792f},
    {{50, 2.4900f, -0.0010f}, {50, -2.4900f, 0.0011f}, 7.2195f},
    {{50, 2.4900f, -0.0010f}, {50, -2.4900f, 0.0012f}, 7.2195f},
    {{50, -0.0010f, 2.4900f}, {50, 0.0009f, -2.4900f}, 4.8045f},
    {{50, -0.0010f, 2.4900f}, {50, 0.0010f, -2.4900f}, 4.8045f},
    {{50, -0.0010f, 2.4900f}, {50, 0.0011f, -2.4900f}, 4.7461f},
    {{50, 2.5f, 0}, {50, 0, -2.5f}, 4.3065f},
    {{50, 2.5f, 0}, {73, 25, -18}, 27.1492f},
    {{50, 2.5f, 0}, {61, -5, 29}, 22.8977f},
    {{50, 2.5f, 0}, {56, -27, -3}, 31.9030f},
    {{50, 2.5f, 0}, {58, 24, 15}, 19.4535f},
    {{50, 2.5f, 0}, {50, 3.1736f, 0.5854f}, 1.0000f},
    {{50, 2.5f, 0}, {50, 3.2972f, 0}, 1.0000f},
    {{50, 2.5f, 0}, {50, 1.8634f, 0.5757f}, 1.0000f},
    {{50, 2.5f, 0}, {50, 3.2592f, 0.3350f}, 1.0000f},
    {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644f},
    {{63.0109f, -31.0961f, -5.8663f}, {62.8187f, -29.7946f, -4.0864f}, 1.2630f},
    {{61.2901f, 3.7196f, -5.3901f}, {61.4292f, 2.2480f, -4.9620f}, 1.8731f},
    {{35.0831f, -44.1164f, 3.7933f}, {35.0232f, -40.0716f, 1.5901f}, 1.8645f},
    {{22.7233f, 20.0904f, -46.6940f}, {23.0331f, 14.9730f, -42.5619f}, 2.0373f},
    {{36.4612f, 47.8580f, 18.3852f}, {36.2715f, 50.5065f, 21.2231f}, 1.4146f},
    {{90.8027f, -2.0831f, 1.4410f}, {91.1528f, -1.6435f, 0.0447f}, 1.4441f},
    {{90.9257f, -0.5406f, -0.9208f}, {88.6381f, -0.8985f, -0.7239f}, 1.5381f},
    {{6.7747f, -0.2908f, -2.4247f}, {5.8714f, -0.0985f, -2.2286f}, 0.6377f},
    {{2.0776f, 0.0795f, -1.1350f}, {0.9033f, -0.0636f, -0.5514f}, 0.9082f},
};

}  // namespace

TEST(Lab, DeltaE2000MatchesPublishedPairsToFourDecimals) {
    for (const auto& c : SHARMA_PAIRS) {
        SCOPED_TRACE(::testing::Message()
                     << c.a[0] << "," << c.a[1] << "," << c.a[2] << " / " << c.b[0] << "," << c.b[1] << "," << c.b[2]);
        // Half a unit in the fourth decimal: for 2.0425, a result from about 2.04245 to 2.04255
        // passes.
        EXPECT_NEAR(lab::delta_e2000(c.a, c.b), c.expected, 0.00005f);
        // Exact equality, so swapping the arguments may not change even the last bit; an
        // order-dependent sum or hue average could fail here.
        EXPECT_EQ(lab::delta_e2000(c.a, c.b), lab::delta_e2000(c.b, c.a));
    }
}

TEST(Lab, DeltaE2000EdgeCases) {
    EXPECT_EQ(lab::delta_e2000({50, 20, -30}, {50, 20, -30}), 0.0f);
    // Zero chroma leaves hue undefined, so black against black also catches a NaN, which never
    // equals 0.
    EXPECT_EQ(lab::delta_e2000({0, 0, 0}, {0, 0, 0}), 0.0f);
    // Two neutral colours: only the lightness term counts.
    const double lm = (55.0 - 50.0) * (55.0 - 50.0);
    // Mean lightness is 55, so lm is 25 and sl is about 1.0559; the expected difference is 10 /
    // 1.0559, or about 9.47.
    const double sl = 1.0 + 0.015 * lm / std::sqrt(20.0 + lm);
    EXPECT_NEAR(lab::delta_e2000({50, 0, 0}, {60, 0, 0}), 10.0 / sl, 1e-5);
}

TEST(Lab, SrgbConversions) {
    // White and black are compared without tolerance, so rounding left over from the conversion
    // steps must not show.
    EXPECT_EQ(lab::lab_to_srgb({100, 0, 0}), (Vec3{1, 1, 1}));
    EXPECT_EQ(lab::lab_to_srgb({0, 0, 0}), (Vec3{0, 0, 0}));
    // Saturated colours and lightness outside 0..100 must both end in range; a NaN would fail
    // these comparisons too.
    for (const Vec3& far : {Vec3{50, 100, -100}, Vec3{50, -128, 127}, Vec3{120, 0, 0}, Vec3{-10, 0, 0}}) {
        for (float v : lab::lab_to_srgb(far)) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
    const Vec3 white = lab::srgb_to_lab({1, 1, 1});
    EXPECT_NEAR(white[0], 100.0f, 0.01f);
    EXPECT_NEAR(white[1], 0.0f, 0.01f);
    EXPECT_NEAR(white[2], 0.0f, 0.01f);
    // Round trip of an in-gamut colour.
    const Vec3 rgb = {0.2f, 0.5f, 0.8f};
    // The colour must lie inside the gamut, because clamping in lab_to_srgb would otherwise make
    // the trip lossy.
    const Vec3 back = lab::lab_to_srgb(lab::srgb_to_lab(rgb));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 1e-4f);
    // srgb_to_lab takes values outside 0..1 without clamping.
    EXPECT_GT(lab::srgb_to_lab({1.2f, 1.2f, 1.2f})[0], 100.0f);
    // XYZ of the D50 white is sRGB white.
    EXPECT_EQ(lab::xyz_to_srgb(lab::D50_WHITE), (Vec3{1, 1, 1}));
}

}  // namespace lab_test
