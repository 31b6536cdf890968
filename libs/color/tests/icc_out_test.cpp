/*
 * Checks the generic CMYK profile that the writer produces, from two sides. One test reads header
 * fields, tag offsets and table entries straight from the bytes, using the small big-endian
 * readers below. Another hands the same bytes to Little CMS and compares its conversions with the
 * press model the tables are meant to sample. Two short tests pin down the rounding and the text
 * conversion on their own.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <string>

#include "color/generic.h"
#include "color/icc_out.h"

namespace icc_out_test {

using namespace brivane::color;

namespace {

// The first byte is the most significant, as in all ICC numbers: 00 00 F6 D6 gives 0xF6D6. The
// caller must keep `at + 3` inside the span.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
// Keeps trailing spaces, so expected signatures must be written with all four characters, as in
// "Lab " and "XYZ ".
std::string sig(std::span<const std::uint8_t> b, std::size_t at) {
    return std::string(b.begin() + at, b.begin() + at + 4);
}

}  // namespace

// 2.5 must give 3, which rounding to even would make 2, and -0.5 must give -1, which floor(x +
// 0.5) would make 0.
TEST(IccOut, RoundHalfAwayFromZero) {
    const struct {
        float in, out;
    } cases[] = {{0.5f, 1}, {-0.5f, -1}, {1.49f, 1}, {2.5f, 3}, {36863.4375f, 36863}, {0.0f, 0}, {65279.6f, 65280}};
    for (const auto& c : cases) EXPECT_EQ(icc_out::round_half_away(c.in), c.out) << c.in;
}

TEST(IccOut, TextIsUtf16) {
    EXPECT_EQ(icc_out::text("ab").value, u"ab");
    // Two UTF-8 sequences, of two and four bytes. The second lies above U+FFFF and becomes a
    // surrogate pair, so the result has three UTF-16 units.
    EXPECT_EQ(icc_out::text("\xc3\xa9\xf0\x9f\x98\x80").value, u"\u00e9\U0001F600");
    // 0xFF can't occur in UTF-8, so it turns into the replacement character instead of an error.
    EXPECT_EQ(icc_out::text("\xff").value, u"\uFFFD");
}

TEST(IccOut, LayoutOfTheProfile) {
    const auto p = icc_out::generic_cmyk_icc();
    // The last tag ends the profile: 236848 + 176 = 237024.
    ASSERT_EQ(p.size(), 237024u);
    EXPECT_EQ(be32(p, 0), p.size());
    EXPECT_EQ(be32(p, 4), 0u);
    EXPECT_EQ(be32(p, 8), 0x04400000u);
    EXPECT_EQ(sig(p, 12), "prtr");
    EXPECT_EQ(sig(p, 16), "CMYK");
    EXPECT_EQ(sig(p, 20), "Lab ");
    // Only a lower bound on the year, since the date isn't a fixed value.
    EXPECT_GE(be16(p, 24), 2024);
    EXPECT_EQ(sig(p, 36), "acsp");
    for (std::size_t i = 40; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(be32(p, 64), 1u);
    // Signed 16.16 fixed point: 0xF6D6 / 65536 is about 0.9642.
    EXPECT_EQ(be32(p, 68), 0x0000F6D6u);
    EXPECT_EQ(be32(p, 72), 0x00010000u);
    EXPECT_EQ(be32(p, 76), 0x0000D32Du);
    for (std::size_t i = 80; i < 128; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(be32(p, 128), 9u);

    // Offsets are rounded up to a multiple of 4 while sizes are not: A2B0 ends at 260 + 39446 =
    // 39706, so A2B1 starts at 39708.
    const struct {
        const char* sig;
        std::uint32_t offset, size;
    } tags[] = {
        {"wtpt", 240, 20},       {"A2B0", 260, 39446},    {"A2B1", 39708, 39446},
        {"A2B2", 79156, 39446},  {"B2A0", 118604, 39384}, {"B2A1", 157988, 39384},
        {"B2A2", 197372, 39384}, {"desc", 236756, 92},    {"cprt", 236848, 176},
    };
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        // The directory follows the 128-byte header and the 4-byte count, at 12 bytes per entry.
        // Nine entries end at 240, where the first tag starts.
        const std::size_t e = 132 + i * 12;
        EXPECT_EQ(sig(p, e), tags[i].sig);
        EXPECT_EQ(be32(p, e + 4), tags[i].offset) << tags[i].sig;
        EXPECT_EQ(be32(p, e + 8), tags[i].size) << tags[i].sig;
    }
    // White point.
    EXPECT_EQ(sig(p, 240), "XYZ ");
    EXPECT_EQ(be32(p, 248), 0x0000F6D6u);
    // The three copies of each table are identical.
    EXPECT_TRUE(std::equal(p.begin() + 260, p.begin() + 260 + 39446, p.begin() + 39708));
    EXPECT_TRUE(std::equal(p.begin() + 118604, p.begin() + 118604 + 39384, p.begin() + 197372));
    // Forward table header and the entry of bare paper.
    EXPECT_EQ(sig(p, 260), "mft2");
    // Channel counts and grid size: four inks in, three Lab values out, nine grid points per ink.
    // That makes 9^4 * 3 * 2 = 39366 bytes of table.
    EXPECT_EQ(p[268], 4);
    EXPECT_EQ(p[269], 3);
    EXPECT_EQ(p[270], 9);
    // Skips the 52-byte fixed part and the input curves, which take four channels of two 16-bit
    // entries.
    const std::size_t a2b_clut = 260 + 52 + 4 * 4;
    EXPECT_NEAR(be16(p, a2b_clut), 0xFF00, 1);
    EXPECT_NEAR(be16(p, a2b_clut + 2), 32768, 1);
    EXPECT_NEAR(be16(p, a2b_clut + 4), 32768, 1);
    // Inverse table: L index 16, a and b index 8 is paper, no ink.
    EXPECT_EQ(p[118604 + 8], 3);
    EXPECT_EQ(p[118604 + 9], 4);
    EXPECT_EQ(p[118604 + 10], 17);
    const std::size_t b2a_clut = 118604 + 52 + 3 * 4;
    // L varies slowest and b fastest: (16 * 17 + 8) * 17 + 8 = 4768 entries precede this one, each
    // of four 16-bit inks.
    const std::size_t paper = b2a_clut + ((16 * 17 + 8) * 17 + 8) * 4 * 2;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(be16(p, paper + 2 * i), 0);
    // Description text.
    EXPECT_EQ(sig(p, 236756), "mluc");
    // Length in bytes, not characters: 32 UTF-16 units. The text starts at 28, after 16 bytes of
    // header and one 12-byte record, and 28 + 64 gives the tag size of 92.
    EXPECT_EQ(be32(p, 236756 + 20), 64u);
    EXPECT_EQ(be32(p, 236756 + 24), 28u);
    // Built once: the same bytes, including the date.
    const auto again = icc_out::generic_cmyk_icc();
    // Comparing the pointers shows that both calls return the same storage, not merely equal
    // content.
    EXPECT_EQ(again.data(), p.data());
}

TEST(IccOut, ReadBackThroughLittleCms) {
    const auto p = icc_out::generic_cmyk_icc();
    cmsHPROFILE prof = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
    ASSERT_NE(prof, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(prof), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(prof), cmsSigCmykData);
    EXPECT_EQ(cmsGetPCS(prof), cmsSigLabData);
    EXPECT_NEAR(cmsGetProfileVersion(prof), 4.4, 1e-9);
    char desc[128] = {};
    cmsGetProfileInfoASCII(prof, cmsInfoDescription, "en", "US", desc, sizeof desc);
    EXPECT_STREQ(desc, "Brivane Generic CMYK (SWOP-like)");
    char cprt[128] = {};
    cmsGetProfileInfoASCII(prof, cmsInfoCopyright, "en", "US", cprt, sizeof cprt);
    EXPECT_STREQ(cprt, "No copyright; made by Brivane from its parametric press model. Use freely.");

    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM fwd = cmsCreateTransform(prof, TYPE_CMYK_FLT, lab, TYPE_Lab_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(fwd, nullptr);
    const auto model = cms::generic();
    // The fourth sample lies on multiples of 1/8, the step of a nine-point grid. The last falls
    // between grid points, so it depends on interpolation.
    const Cmyk4 samples[] = {
        {0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0.5f, 0.25f, 0.75f, 0.125f}, {0.3f, 0.6f, 0.1f, 0.2f}};
    for (const Cmyk4& s : samples) {
        float in[4] = {s[0] * 100, s[1] * 100, s[2] * 100, s[3] * 100};  // Little CMS: ink in percent
        float out[3] = {};
        cmsDoTransform(fwd, in, out, 1);
        const Vec3 want = model->to_lab_rel(s);
        EXPECT_NEAR(out[0], want[0], 0.6f);
        EXPECT_NEAR(out[1], want[1], 1.5f);
        EXPECT_NEAR(out[2], want[2], 1.5f);
    }
    cmsDeleteTransform(fwd);

    cmsHTRANSFORM inv = cmsCreateTransform(lab, TYPE_Lab_FLT, prof, TYPE_CMYK_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(inv, nullptr);
    // The inks start at 1 so that a transform that writes nothing can't pass by chance with zeros.
    // The tolerance of 0.5 below is in percent of ink.
    float white[3] = {100, 0, 0}, inks[4] = {1, 1, 1, 1};
    cmsDoTransform(inv, white, inks, 1);
    for (float v : inks) EXPECT_NEAR(v, 0.0f, 0.5f);
    float mid[3] = {50, 0, 0};
    cmsDoTransform(inv, mid, inks, 1);
    // The inverse table should agree with mapping the colour into the gamut first and separating
    // it after, so the expected value takes the same two steps.
    const Cmyk4 want = model->separate(model->gamut_map({50, 0, 0}, Intent::RelativeColorimetric, true));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(inks[i] / 100.0f, want[i], 0.05f);
    cmsDeleteTransform(inv);
    cmsCloseProfile(lab);
    cmsCloseProfile(prof);
}

}  // namespace icc_out_test
