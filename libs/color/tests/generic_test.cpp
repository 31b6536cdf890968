/*
 * Tests the built-in ink model in both directions. Inks go forward to XYZ and to Lab relative to
 * the paper; gamut_map adapts a Lab colour to an intent, and separate turns Lab back into inks
 * under a total ink limit. A table of the largest chroma per lightness row and hue bin describes
 * the gamut boundary, and max_chroma interpolates in it. The tests share one model from
 * cms::generic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/generic.h"

namespace generic_test {

using namespace brivane::color;

namespace {

void expect_near3(const Vec3& got, const Vec3& want, float tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

void expect_near4(const Cmyk4& got, const Cmyk4& want, float tol) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

}  // namespace

TEST(GenericCmyk, SharedModelIsBuiltOnce) {
    auto a = cms::generic();
    auto b = cms::generic();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->params().name, "Brivane Generic CMYK (SWOP-like)");
}

TEST(GenericCmyk, ForwardModel) {
    const auto g = cms::generic();
    EXPECT_EQ(g->to_xyz({0, 0, 0, 0}), g->white());
    expect_near3(g->to_lab_rel({0, 0, 0, 0}), {100, 0, 0}, 1e-3f);
    // The black has an absolute L of 19; measured against the paper instead of perfect white it
    // rises to about 21.3.
    EXPECT_NEAR(g->to_lab_rel({0, 0, 0, 1})[0], 21.3f, 0.1f);
    // Solid black on bare paper reproduces the measured black.
    expect_near3(g->to_xyz({0, 0, 0, 1}), lab::lab_to_xyz({19.0f, 0.5f, 0.5f}), 1e-5f);
    // Out-of-range inks are clamped.
    const struct {
        Cmyk4 raw, clamped;
    } clamp_cases[] = {
        {{-0.5f, 1.5f, 0.3f, 2.0f}, {0, 1, 0.3f, 1}},
        {{0.2f, -1, -1, -0.1f}, {0.2f, 0, 0, 0}},
    };
    for (const auto& c : clamp_cases) EXPECT_EQ(g->to_xyz(c.raw), g->to_xyz(c.clamped));
}

TEST(GenericCmyk, BlackPoint) {
    const auto g = cms::generic();
    // Two thirds each of C, M and Y plus full K add up to 3.0, the same mix that separate returns
    // for L 5 below.
    const float cmy = 2.0f / 3.0f;
    EXPECT_EQ(g->black_point(), g->media_relative_xyz(g->to_xyz({cmy, cmy, cmy, 1.0f})));
    EXPECT_NEAR(g->black_point()[1], 0.0096f, 0.0002f);
    // A Y of 0.0096 gives L = 116 * cbrt(0.0096) - 16, about 8.7.
    EXPECT_NEAR(lab::xyz_to_lab(g->black_point())[0], 8.7f, 0.05f);
}

TEST(GenericCmyk, Separate) {
    const auto g = cms::generic();
    // The zero tolerance on the near-white row demands exactly no ink for an L of 99.995. L 5 is
    // darker than the black point near 8.7, so it ends at the black point's inks.
    const struct {
        Vec3 lab;
        Cmyk4 cmyk;
        float tol;
    } cases[] = {
        {{100, 0, 0}, {0, 0, 0, 0}, 0},
        {{99.995f, 0.005f, -0.005f}, {0, 0, 0, 0}, 0},
        {{50, 0, 0}, {0.409f, 0.278f, 0.316f, 0.302f}, 0.0015f},
        {{60, -30, -40}, {0.802f, 0.081f, 0.100f, 0}, 0.0015f},
        {{5, 0, 0}, {0.667f, 0.667f, 0.667f, 1.0f}, 0.0015f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Lab " << c.lab[0] << " " << c.lab[1] << " " << c.lab[2]);
        expect_near4(g->separate(c.lab), c.cmyk, c.tol);
    }
}

TEST(GenericCmyk, SeparateKeepsInkLimitAndNoTinyValues) {
    const auto g = cms::generic();
    // The grid has 9 * 6 * 6 = 324 colours, with corners such as {0, 100, 100} that no ink mix can
    // print, so the limits must hold for unreachable input too.
    for (float l = 0; l <= 100; l += 12.5f)
        for (float a = -100; a <= 100; a += 40)
            for (float b = -100; b <= 100; b += 40) {
                const Cmyk4 v = g->separate({l, a, b});
                float total = 0;
                for (float x : v) {
                    // An ink is either exactly 0 or at least 0.0001; nothing in between may
                    // remain.
                    EXPECT_TRUE(x == 0.0f || (x >= 0.0001f && x <= 1.0f)) << x;
                    total += x;
                }
                // The small allowance covers float rounding in the model and in this sum.
                EXPECT_LE(total, g->params().ink_limit + 1e-4f) << l << " " << a << " " << b;
            }
}

TEST(GenericCmyk, GamutMapUnderEveryIntent) {
    const auto g = cms::generic();
    const struct {
        Intent intent;
        bool bpc;
        Vec3 want;
    } cases[] = {
        {Intent::Perceptual, false, {39.58f, 28.81f, -38.72f}},
        {Intent::Saturation, false, {38.32f, 30.01f, -40.34f}},
        {Intent::RelativeColorimetric, true, {50.93f, 58.38f, -78.46f}},
        {Intent::AbsoluteColorimetric, false, {54.24f, 64.24f, -87.92f}},
        {Intent::RelativeColorimetric, false, {50, 60, -80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "intent " << static_cast<int>(c.intent));
        expect_near3(g->gamut_map({50, 60, -80}, c.intent, c.bpc), c.want, 0.006f);
    }
    // Perceptual and saturation keep the hue of the compensated colour.
    const Vec3 comp = g->gamut_map({50, 60, -80}, Intent::RelativeColorimetric, true);
    // Hue comes from the compensated colour because compensation itself shifts it: b/a goes from
    // -1.333 to -1.344. Perceptual then scales a and b alike, 58.38 to 28.81 and -78.46 to -38.72,
    // both by about 0.4935.
    const float hue = std::atan2(comp[2], comp[1]);
    for (Intent i : {Intent::Perceptual, Intent::Saturation}) {
        const Vec3 m = g->gamut_map({50, 60, -80}, i, false);
        EXPECT_NEAR(std::atan2(m[2], m[1]), hue, 1e-4f);
    }
    // Without compensation relative colorimetric is the identity.
    EXPECT_EQ(g->gamut_map({12.5f, -3, 7}, Intent::RelativeColorimetric, false), (Vec3{12.5f, -3, 7}));
    // The paper's own absolute Lab maps to L 100.
    const Vec3 paper = lab::xyz_to_lab(g->white());
    expect_near3(g->gamut_map(paper, Intent::AbsoluteColorimetric, false), {100, 0, 0}, 1e-3f);
}

TEST(GenericCmyk, BoundaryTable) {
    const auto g = cms::generic();
    const Gbd& t = g->gbd();
    // The same address twice shows that the table is kept, not rebuilt per call.
    EXPECT_EQ(&t, &g->gbd());
    // Row 25 serves L 50, so a row spans 2 units and rows 0 to 2 stand for L 0 to 4, darker than
    // the black point.
    for (int row = 0; row <= 2; ++row)
        for (int bin = 0; bin < Gbd::BINS; ++bin) EXPECT_EQ(t.chroma[row * Gbd::BINS + bin], 0.0f);
    bool any = false;
    for (float v : t.chroma) any = any || v > 0;
    EXPECT_TRUE(any);
    // Hue wraps between bins 71 and 0; lightness is bounded to the table.
    const float c71 = t.chroma[25 * 72 + 71], c0 = t.chroma[25 * 72 + 0];
    // Bins are 5 degrees wide: 359.9 / 5 = 71.98, so the result lies 98 percent of the way from
    // bin 71 to bin 0.
    EXPECT_NEAR(g->max_chroma(50, 359.9f), c71 + (c0 - c71) * (359.9f / 5 - 71), 1e-3f);
    EXPECT_EQ(g->max_chroma(-5, 42), g->max_chroma(0, 42));
    EXPECT_EQ(g->max_chroma(130, 42), g->max_chroma(100, 42));
    // Negative hues wrap as well: -318 + 360 = 42.
    EXPECT_EQ(g->max_chroma(50, -318), g->max_chroma(50, 42));
    // NaN must still lead to a valid table position, so the result is finite.
    EXPECT_TRUE(std::isfinite(g->max_chroma(NAN, NAN)));
}

TEST(GenericCmyk, GamutError) {
    const auto g = cms::generic();
    // A colour computed from inks is printable by construction; 0.5 leaves room for the inexact
    // search back to inks.
    EXPECT_LT(g->gamut_error(g->to_lab_rel({0.3f, 0.5f, 0.2f, 0.1f})), 0.5f);
    EXPECT_GT(g->gamut_error({50, 90, -100}), 10.0f);
}

}  // namespace generic_test
