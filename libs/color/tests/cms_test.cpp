/*
 * Exercises the process-wide colour engine, first with its default settings and then with other
 * working spaces installed. ColorSettings name an RGB and a CMYK space; cms::set_active either
 * puts an engine for them in place or returns an error, and cms::active hands out the current one.
 * Color::to_rgb and Color::to_cmyk_managed depend on that same engine, so a switch changes what
 * they return. Tests that switch engines declare an ActiveGuard first, because the others expect
 * the defaults. ICC profiles must be registered before settings can name them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "color/cms.h"
#include "test_support.h"

namespace cms_test {

using namespace brivane::color;
using namespace color_test;

namespace {
void expect_near3(const Vec3& got, const Vec3& want, float tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}
void expect_near4(const Cmyk4& got, const Cmyk4& want, float tol) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}
ColorSettings settings(std::string rgb, std::string cmyk) {
    ColorSettings s;
    s.rgb = std::move(rgb);
    s.cmyk = std::move(cmyk);
    return s;
}
}  // namespace

// Takes no guard and expects the defaults, so a test that switches the engine must not leave its
// choice behind.
TEST(Cms, DefaultEngine) {
    const ColorSettings s = cms::active_settings();
    EXPECT_EQ(s.rgb, "sRGB IEC61966-2.1");
    EXPECT_EQ(s.cmyk, "Brivane Generic CMYK (SWOP-like)");
    EXPECT_EQ(s.intent, Intent::RelativeColorimetric);
    EXPECT_TRUE(s.bpc);
    EXPECT_EQ(cms::active()->cmyk_space().kind, CmykSpace::Kind::Generic);
    EXPECT_EQ(cms::active()->rgb_profile(), nullptr);
    EXPECT_TRUE(cms::RGB_IS_SRGB.load());
    EXPECT_FALSE(cms::CMYK_IS_DEVICE.load());
}

TEST(Cms, RefusedSettingsLeaveTheEngineAlone) {
    ActiveGuard guard;
    // Both profiles have to be known by name first. Otherwise the last two cases would end in
    // "unknown colour profile" and never reach the check that a profile suits the RGB or CMYK
    // role.
    ASSERT_TRUE(cms::register_icc(read_file(ICC_DIR + "ghostscript/ps_cmyk.icc")));
    ASSERT_TRUE(cms::register_icc(read_file(ICC_DIR + "colord/BetaRGB.icc")));
    // When both names are bad the message names the RGB one, so that name is checked first. The
    // lower-case sRGB entry shows that names are matched with case.
    const struct {
        ColorSettings s;
        std::string message;
    } cases[] = {
        {settings("sRGB IEC61966-2.1", "Nope CMYK"), "unknown colour profile: Nope CMYK"},
        {settings("srgb iec61966-2.1", "Brivane Generic CMYK (SWOP-like)"),
         "unknown colour profile: srgb iec61966-2.1"},
        {settings("Bad RGB", "Bad CMYK"), "unknown colour profile: Bad RGB"},
        {settings("Artifex PS CMYK Profile", "Device CMYK (uncalibrated)"),
         "unsupported: Artifex PS CMYK Profile is not an RGB profile"},
        {settings("sRGB IEC61966-2.1", "Beta RGB"), "unsupported: Beta RGB is not a CMYK profile"},
    };
    // Kept for the whole loop so that each refusal is compared with the identical engine, not
    // merely one with equal settings.
    const auto before = cms::active();
    for (const auto& c : cases) {
        auto r = cms::set_active(c.s);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(cms::active(), before);
        EXPECT_EQ(cms::active_settings(), ColorSettings{});
    }
}

TEST(Cms, DeviceCmyk) {
    ActiveGuard guard;
    ASSERT_TRUE(cms::set_active(settings("sRGB IEC61966-2.1", "Device CMYK (uncalibrated)")));
    EXPECT_TRUE(cms::CMYK_IS_DEVICE.load());
    const auto e = cms::active();
    // Each channel is (1 - ink) * (1 - K): red is 0.8 * 0.5 = 0.4, green 0.6 * 0.5 = 0.3 and blue
    // 0.4 * 0.5 = 0.2.
    expect_near3(e->display_rgb(Color::cmyk(0.2f, 0.4f, 0.6f, 0.5f)), {0.4f, 0.3f, 0.2f}, 1e-6f);
    // The reverse takes K as 1 minus the largest channel. For {0.2, 0.4, 0.6} K is 0.4, C is (0.6
    // - 0.2) / 0.6 = 0.6667 and M is (0.6 - 0.4) / 0.6 = 0.3333. Black has a largest channel of 0,
    // where that division is undefined, and must come out as K alone.
    const struct {
        Vec3 rgb;
        Cmyk4 cmyk;
    } cases[] = {
        {{1, 1, 1}, {0, 0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{0.2f, 0.4f, 0.6f}, {0.6667f, 0.3333f, 0, 0.4f}},
    };
    for (const auto& c : cases) {
        const Color::Cmyk got =
            *e->convert(Color::rgb(c.rgb[0], c.rgb[1], c.rgb[2]), Color::Model::Cmyk, Intent::RelativeColorimetric)
                 .as_cmyk();
        // The expected inks are written to four digits; 2/3 differs from 0.6667 by about 0.000033,
        // which this tolerance admits.
        expect_near4({got.c, got.m, got.y, got.k}, c.cmyk, 0.00005f);
    }
    // The device formulas can express pure green exactly, so no error is reported, while the
    // generic space gives more than 2 for the same colour.
    EXPECT_EQ(e->gamut_error(Color::rgb(0, 1, 0)), 0.0f);
    // CMYK is clamped before display; Color::to_rgb's fast path does not clamp.
    EXPECT_EQ(e->display_rgb(Color::cmyk(-1, 2, 0, 0)), (Vec3{1, 0, 1}));
    EXPECT_EQ(Color::cmyk(0, 1, 1, 0).to_rgb(), (Vec3{1, 0, 0}));
    EXPECT_EQ(Color::cmyk(0.5f, 0, 0, 0.5f).to_rgb(), (Vec3{0.25f, 0.5f, 0.5f}));
}

TEST(Cms, GenericCmykConversions) {
    const auto e = cms::active();
    // Paper is white; solid black is the model's black relative to the paper.
    expect_near3(e->display_rgb(Color::cmyk(0, 0, 0, 0)), {1, 1, 1}, 1e-5f);
    const auto model = cms::generic();
    // Exact equality: the engine adds no step of its own to the model's paper-relative Lab, apart
    // from clamping inks as the next case shows.
    EXPECT_EQ(e->lab(Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f)), model->to_lab_rel({0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(e->lab(Color::cmyk(-1, 2, 0, 0)), model->to_lab_rel({0, 1, 0, 0}));
    // Absolute display keeps the paper colour.
    const Vec3 paper = e->cmyk_to_srgb_in(e->cmyk_space(), {0, 0, 0, 0}, true);
    // Relative display turns bare paper into pure white, but here the blue channel stays visibly
    // below 1.
    EXPECT_LT(paper[2], 0.99f);
    // RGB to CMYK goes through gamut mapping and separation.
    const Color c = e->convert(Color::rgb(0.2f, 0.4f, 0.6f), Color::Model::Cmyk, Intent::RelativeColorimetric);
    const Vec3 lab = lab::srgb_to_lab({0.2f, 0.4f, 0.6f});
    // The exact comparison below holds only if convert maps into the gamut first and separates
    // second, with black point compensation on as in the default settings.
    const Cmyk4 want = model->separate(model->gamut_map(lab, Intent::RelativeColorimetric, true));
    EXPECT_EQ(*c.as_cmyk(), (Color::Cmyk{want[0], want[1], want[2], want[3]}));
    EXPECT_EQ(e->gamut_error(Color::rgb(0.2f, 0.4f, 0.6f)), model->gamut_error(lab));
    EXPECT_GT(e->gamut_error(Color::rgb(0, 1, 0)), 2.0f);
}

TEST(Cms, ModelsAndGray) {
    const auto e = cms::active();
    EXPECT_EQ(e->display_rgb(Color::gray(0.25f)), (Vec3{0.75f, 0.75f, 0.75f}));
    // Gray stores ink, not light, so display is 1 - k. The engine clamps first: 1.5 counts as 1
    // and gives black.
    EXPECT_EQ(e->display_rgb(Color::gray(1.5f)), (Vec3{0, 0, 0}));
    EXPECT_EQ(e->convert(Color::gray(0.25f), Color::Model::Cmyk, Intent::Perceptual), Color::cmyk(0, 0, 0, 0.25f));
    // Converting to the model a colour already has returns it untouched, out-of-range components
    // included.
    EXPECT_EQ(e->convert(Color::gray(0.25f), Color::Model::Gray, Intent::Perceptual), Color::gray(0.25f));
    EXPECT_EQ(e->convert(Color::rgb(2, -1, 0.5f), Color::Model::Rgb, Intent::Perceptual), Color::rgb(2, -1, 0.5f));
    // RGB values in the sRGB working space are not clamped.
    EXPECT_EQ(e->display_rgb(Color::rgb(2, -1, 0.5f)), (Vec3{2, -1, 0.5f}));
    // To gray keeps the lightness.
    const Color g = e->convert(Color::rgb(0.5f, 0.5f, 0.5f), Color::Model::Gray, Intent::Perceptual);
    // Display is 1 - k in sRGB values, so the k with the same lightness as sRGB 0.5 is again 0.5.
    EXPECT_NEAR(g.as_gray()->k, 0.5f, 0.001f);
    EXPECT_EQ(e->convert(Color::rgb(1, 1, 1), Color::Model::Gray, Intent::Perceptual), Color::gray(0));
    EXPECT_EQ(e->convert(Color::rgb(0, 0, 0), Color::Model::Gray, Intent::Perceptual), Color::gray(1));
    // Only RGB colours can fall outside the inks' gamut here; CMYK and gray report 0, even with
    // all four inks at full.
    EXPECT_EQ(e->gamut_error(Color::cmyk(1, 1, 1, 1)), 0.0f);
    EXPECT_EQ(e->gamut_error(Color::gray(0.5f)), 0.0f);
    // Back to RGB from CMYK.
    const Color r = e->convert(Color::cmyk(0, 0, 0, 0), Color::Model::Rgb, Intent::Perceptual);
    EXPECT_NEAR(r.as_rgb()->r, 1.0f, 1e-5f);
}

TEST(Cms, BuiltinRgbWorkingSpacesAreShared) {
    ActiveGuard guard;
    auto a = Cms::make(settings("Adobe RGB (1998) compatible", "Brivane Generic CMYK (SWOP-like)"));
    auto b = Cms::make(settings("Adobe RGB (1998) compatible", "Device CMYK (uncalibrated)"));
    ASSERT_TRUE(a && b);
    // A working space other than sRGB carries a profile, whereas the default engine returns null.
    EXPECT_NE(a->rgb_profile(), nullptr);
    // The same address, though the engines differ in CMYK space: the built-in profile belongs to
    // no single engine.
    EXPECT_EQ(a->rgb_profile(), b->rgb_profile());
    ASSERT_TRUE(cms::set_active(settings("Display P3", "Brivane Generic CMYK (SWOP-like)")));
    EXPECT_FALSE(cms::RGB_IS_SRGB.load());
    // P3 green lies outside sRGB: display clamps it; converting RGB to RGB changes nothing.
    const Vec3 green = Color::rgb(0, 1, 0).to_rgb();
    EXPECT_EQ(green[0], 0.0f);
    EXPECT_EQ(green[1], 1.0f);
    const auto e = cms::active();
    const Color back = e->convert(Color::cmyk(0, 0, 0, 0), Color::Model::Rgb, Intent::Perceptual);
    // White passes through the Display P3 profile, so the tolerance is 0.002 instead of the 1e-5
    // that is enough for sRGB.
    EXPECT_NEAR(back.as_rgb()->g, 1.0f, 0.002f);
}

TEST(Cms, IccCmykWorkingSpaces) {
    ActiveGuard guard;
    ASSERT_TRUE(cms::register_icc(read_file(ICC_DIR + "ghostscript/default_cmyk.icc")));  // version 2
    ASSERT_TRUE(cms::register_icc(read_file(ICC_DIR + "ghostscript/ps_cmyk.icc")));       // version 4
    // Settings refer to a registered profile by its own name, not by the file it was read from.
    for (const char* name : {"Artifex CMYK SWOP Profile", "Artifex PS CMYK Profile"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(cms::set_active(settings("sRGB IEC61966-2.1", name)));
        const auto e = cms::active();
        ASSERT_EQ(e->cmyk_space().kind, CmykSpace::Kind::Icc);
        const Vec3 paper = Color::cmyk(0, 0, 0, 0).to_rgb();
        for (float v : paper) EXPECT_GT(v, 0.9f);
        const Vec3 black = Color::cmyk(0, 0, 0, 1).to_rgb();
        // Black ink alone is dark but not zero, hence a loose upper bound instead of an exact
        // value.
        for (float v : black) EXPECT_LT(v, 0.35f);
        const Cmyk4 inks = Color::rgb(0, 0, 0).to_cmyk_managed(Intent::RelativeColorimetric);
        EXPECT_GT(inks[0] + inks[1] + inks[2] + inks[3], 2.0f);  // rich black or CMY black
        // A colour survives the round trip through the profile.
        const Color orange = Color::rgb(0.8f, 0.5f, 0.3f);
        // The orange can be printed closely and stays under 3, while pure blue lies beyond the
        // inks and exceeds the same limit.
        EXPECT_LT(e->gamut_error(orange), 3.0f);
        EXPECT_GT(e->gamut_error(Color::rgb(0, 0, 1)), 3.0f);
        // A CMYK colour keeps its inks whatever the space.
        EXPECT_EQ(Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f).to_cmyk_managed(Intent::Perceptual),
                  (Cmyk4{0.1f, 0.2f, 0.3f, 0.4f}));
    }
}

TEST(Cms, EnginesStayValidWhileReplaced) {
    ActiveGuard guard;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            // Each call may meet either engine, so only the range can be checked, not a value. An
            // engine must outlive its replacement while this call is still using it.
            const Vec3 v = Color::cmyk(0.3f, 0.2f, 0.1f, 0).to_rgb();
            EXPECT_TRUE(v[0] >= 0 && v[0] <= 1);
        }
    });
    // Odd passes install the device space and even ones the generic, so consecutive passes swap
    // the CMYK space. The last pass, 49, leaves the device space active.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(cms::set_active(
            settings("sRGB IEC61966-2.1", i % 2 ? "Device CMYK (uncalibrated)" : "Brivane Generic CMYK (SWOP-like)")));
    }
    stop = true;
    // The flag has to be set before this join, or the reader would loop forever and the join would
    // never return.
    reader.join();
}

}  // namespace cms_test
