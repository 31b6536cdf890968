/*
 * Exercises ICC profiles from raw bytes up to the registry: naming, refusal, size limits,
 * conversion, the built-in RGB spaces, and registering or loading user profiles. Inputs are sample
 * files under ICC_DIR or small profiles put together in memory by the shared helpers. The registry
 * and the proof cache are reached through free functions and outlive a single test. The tests
 * therefore compare with a size taken beforehand, or look at the start or end of the list, and
 * don't expect a fixed total.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "color/icc.h"
#include "color/proof.h"
#include "test_support.h"

namespace icc_test {

using namespace brivane::color;
using namespace color_test;

TEST(IccProfile, NamesFromDescriptions) {
    // Any `en` record is enough, and the first one wins whatever its country, so "Colour" (GB)
    // beats "Color" (US). Without one the first record is used. In the legacy form the ASCII part
    // goes before the Unicode part unless nothing is left of it after trimming. Literals with
    // embedded NULs are given an explicit length, because a plain C string would end at the first
    // NUL.
    const struct {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::string name;
    } cases[] = {
        {"trailing space", read_file(ICC_DIR + "ghostscript/a98.icc"), "Artifex Software A98 ICC Profile"},
        {"multilingual, en first", read_file(ICC_DIR + "colord/AdobeRGB1998.icc"), "Compatible with Adobe RGB (1998)"},
        {"v4 single record", read_file(ICC_DIR + "ghostscript/ps_cmyk.icc"), "Artifex PS CMYK Profile"},
        {"en later in the list",
         rgb_profile_with_desc(mluc({{"de", "DE", u"Farbe"}, {"en", "GB", u"Colour"}, {"en", "US", u"Color"}}), 4.3),
         "Colour"},
        {"no en record: the first",
         rgb_profile_with_desc(mluc({{"fr", "FR", u" Couleur "}, {"de", "DE", u"Farbe"}}), 4.3), "Couleur"},
        {"no records", rgb_profile_with_desc(mluc({}), 4.3), "Untitled Rgb profile"},
        {"legacy, ASCII part", rgb_profile_with_desc(legacy_desc(std::string_view("Plain\0", 6), u"Ignored")), "Plain"},
        {"legacy, ASCII part padded with NULs on both sides",
         rgb_profile_with_desc(legacy_desc(std::string_view("\0\0Padded\0\0", 10), u"Ignored")), "Padded"},
        {"legacy, Unicode part only",
         rgb_profile_with_desc(legacy_desc(std::string_view("\0", 1), u"\u00dcnic\u00f6de name ")),
         "\u00dcnic\u00f6de name"},
        {"NULs and spaces", rgb_profile_with_desc(legacy_desc(std::string_view("\0", 1), u"\0 \u3000 \0")),
         "Untitled Rgb profile"},
        {"no description tag", rgb_profile_with_desc({}), "Untitled Rgb profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With no name given, the name has to come from the description tag or from the fallback
        // built from the profile's kind.
        auto p = IccProfile::from_bytes(std::nullopt, c.bytes);
        ASSERT_TRUE(p) << p.error().message();
        EXPECT_EQ((*p)->name(), c.name);
    }
    // A given name wins even though this file has a usable description, as the first case above
    // shows.
    auto named = IccProfile::from_bytes("Given", read_file(ICC_DIR + "ghostscript/a98.icc"));
    ASSERT_TRUE(named);
    EXPECT_EQ((*named)->name(), "Given");
}

TEST(IccProfile, RefusedProfiles) {
    // Both files are refused for their colour space alone, and the message repeats the space found
    // so that the user can tell which it was.
    const struct {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"Lab", read_file(ICC_DIR + "ghostscript/lab.icc"),
         "unsupported: profile colour space Lab is not RGB, CMYK or Gray"},
        {"XYZ", read_file(ICC_DIR + "LCMSXYZI.ICM"), "unsupported: profile colour space Xyz is not RGB, CMYK or Gray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = IccProfile::from_bytes(std::nullopt, c.bytes);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().message(), c.message);
    }
    // 200 bytes is more than the 128-byte header needs, so the refusal doesn't come down to a
    // header cut short.
    const std::vector<std::uint8_t> junk(200, 7);
    // A colour space no enumeration knows is kept as its four characters.
    auto odd_space = IccProfile::from_bytes(
        std::nullopt, read_file(BRIVANE_SOURCE_DIR "/fuzz/corpus/icc/colour-space-ffffffff.icc"));
    ASSERT_FALSE(odd_space);
    EXPECT_EQ(odd_space.error().message(), "unsupported: profile colour space ???? is not RGB, CMYK or Gray");
    auto bad = IccProfile::from_bytes(std::nullopt, junk);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, CmsError::Kind::InvalidProfile);
    // The detail after the prefix comes from parsing and isn't pinned down. It only has to be
    // there, which the size check below makes sure of.
    EXPECT_TRUE(bad.error().message().starts_with("invalid ICC profile: ")) << bad.error().message();
    EXPECT_GT(bad.error().message().size(), std::string("invalid ICC profile: ").size());

    // Starts from a profile that reads without error and pads it to one byte past the limit, so
    // that size is the only reason left to refuse it. The limit is 10 * 1024 * 1024 = 10485760
    // bytes.
    std::vector<std::uint8_t> huge = read_file(ICC_DIR + "ghostscript/a98.icc");
    huge.resize(MAX_PROFILE_BYTES + 1);
    auto too_big = IccProfile::from_bytes(std::nullopt, huge);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().message(), "invalid ICC profile: profile larger than the limit of 10485760 bytes");
}

// Tables and curves nested inside the newer lookup tags count against the same limits as the
// plain ones, before the data reach the parser.
TEST(IccProfile, LimitsHoldForNestedCurvesAndTables) {
    // Unlike a reader, this appends: the high byte goes first, so 3 becomes 00 03.
    auto be16 = [](std::vector<std::uint8_t>& b, unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    };
    auto sig = [](std::vector<std::uint8_t>& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); };
    // Only the 12-byte head of a curve. It declares `count` entries but carries none, so the limit
    // has to be applied to the declared number, not to data that was read.
    auto curv = [&](std::uint32_t count) {
        std::vector<std::uint8_t> b;
        sig(b, "curv");
        put32(b, 0);
        put32(b, count);
        return b;
    };
    // 'mAB ' / 'mBA ' with three channels; `slot` picks the offset field (12 B, 20 M, 24 CLUT, 28 A).
    auto lut_ab = [&](std::string_view type, std::size_t slot, const std::vector<std::uint8_t>& element) {
        std::vector<std::uint8_t> b;
        sig(b, type);
        put32(b, 0);
        b.insert(b.end(), {3, 3, 0, 0});
        // The five offset fields take up bytes 12 to 31. The chosen one holds 32, the position of
        // the element counted from the start of the tag.
        for (std::size_t field = 12; field < 32; field += 4) put32(b, field == slot ? 32 : 0);
        b.insert(b.end(), element.begin(), element.end());
        return b;
    };
    // Three inputs with 255 grid points each and three outputs declare 255 * 255 * 255 * 3 =
    // 49744125 entries, while no table data follow.
    std::vector<std::uint8_t> grid = {255, 255, 255};
    // The grid-point field always has 16 bytes, one per possible input, and unused ones are 0. The
    // four bytes added next give the sample width, here 2, and padding.
    grid.resize(16, 0);
    grid.insert(grid.end(), {2, 0, 0, 0});
    // 'mpet' with one element.
    auto mpet = [&](const std::vector<std::uint8_t>& element) {
        std::vector<std::uint8_t> b;
        sig(b, "mpet");
        put32(b, 0);
        be16(b, 3);
        be16(b, 3);
        put32(b, 1);
        put32(b, 24);
        put32(b, static_cast<std::uint32_t>(element.size()));
        b.insert(b.end(), element.begin(), element.end());
        return b;
    };
    std::vector<std::uint8_t> clut_element;
    sig(clut_element, "clut");
    put32(clut_element, 0);
    be16(clut_element, 3);
    be16(clut_element, 3);
    // Takes just the 16 grid-point bytes. The sample width that follows them in `grid` belongs to
    // the other table form and has no place here.
    clut_element.insert(clut_element.end(), grid.begin(), grid.begin() + 16);
    std::vector<std::uint8_t> curve_set;  // one segmented curve of one sampled segment
    sig(curve_set, "cvst");
    put32(curve_set, 0);
    be16(curve_set, 1);
    be16(curve_set, 1);
    // Offset and size of the one curve: the set's head and this entry take 12 + 8 = 20 bytes, and
    // the curve itself is 12 bytes of head plus 12 bytes of segment.
    put32(curve_set, 20);
    put32(curve_set, 24);
    sig(curve_set, "curf");
    put32(curve_set, 0);
    // One segment, so there are no break points and the segment follows directly.
    be16(curve_set, 1);
    be16(curve_set, 0);
    sig(curve_set, "samf");
    put32(curve_set, 0);
    // The declared number of samples. None follow, as with the plain curves above.
    put32(curve_set, 50'000);

    const std::string curve_limit = "invalid ICC profile: tone curve of 50000 entries exceeds the limit of 40000";
    const std::string table_limit =
        "invalid ICC profile: lookup table of 49744125 entries exceeds the limit of 10000000";
    // Each case hides one oversized count behind a different path, so a walk that misses one kind
    // of nesting fails only the case named after it.
    const struct {
        std::string what;
        std::vector<std::uint8_t> tag;
        std::string message;
    } cases[] = {
        {"mAB B curves", lut_ab("mAB ", 12, curv(50'000)), curve_limit},
        {"mAB M curves", lut_ab("mAB ", 20, curv(50'000)), curve_limit},
        {"mAB A curves", lut_ab("mAB ", 28, curv(50'000)), curve_limit},
        {"mBA A curves", lut_ab("mBA ", 28, curv(50'000)), curve_limit},
        {"mAB table", lut_ab("mAB ", 24, grid), table_limit},
        {"mpet table", mpet(clut_element), table_limit},
        {"mpet sampled curve", mpet(curve_set), curve_limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tag is placed in an otherwise ordinary RGB profile, so that the exact message can
        // only come from the nested count.
        auto p = IccProfile::from_bytes(std::nullopt, rgb_profile_with_tag(cmsSigAToB0Tag, c.tag, 4.3));
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().message(), c.message);
    }
    // Within the limits the walk leaves the profile to the parser.
    EXPECT_TRUE(IccProfile::from_bytes(std::nullopt, rgb_profile_with_tag(cmsSigAToB0Tag, lut_ab("mAB ", 12, curv(0)), 4.3)));
}

TEST(IccProfile, ConversionsAndChannels) {
    auto p = IccProfile::from_bytes(std::nullopt, read_file(ICC_DIR + "ghostscript/default_cmyk.icc"));
    ASSERT_TRUE(p);
    const auto& cmyk = **p;
    EXPECT_EQ(cmyk.kind(), ProfileKind::Cmyk);
    EXPECT_EQ(cmyk.channels(), 4);
    EXPECT_TRUE(cmyk.usable());
    // Missing values count as 0.
    const float two[] = {0.5f, 0.2f};
    const float four[] = {0.5f, 0.2f, 0, 0};
    EXPECT_EQ(cmyk.to_srgb(two, Intent::RelativeColorimetric), cmyk.to_srgb(four, Intent::RelativeColorimetric));
    // No ink leaves bare paper, which relative colorimetric maps to near white, hence above 0.95
    // in each channel.
    const float none[] = {0, 0, 0, 0};
    const auto paper = cmyk.to_srgb(none, Intent::RelativeColorimetric);
    ASSERT_TRUE(paper);
    for (float v : *paper) EXPECT_GT(v, 0.95f);
    const auto inks = cmyk.from_srgb({0, 0, 0}, Intent::RelativeColorimetric);
    ASSERT_TRUE(inks);
    ASSERT_EQ(inks->size(), 4u);
    // Index 3 is black ink. Its exact share depends on the profile, so the test only asks for more
    // than half.
    EXPECT_GT((*inks)[3], 0.5f);
    for (float v : *inks) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

// Built-in spaces are computed, not loaded, so they are held against profile files for the same
// spaces. Lookup is by exact name: a trailing space or a change of case gives a null pointer.
TEST(IccProfile, BuiltinRgbSpacesMatchPublishedProfiles) {
    EXPECT_EQ(icc::builtin_rgb("sRGB IEC61966-2.1")->name(), "sRGB IEC61966-2.1");
    EXPECT_EQ(icc::builtin_rgb("Display P3 "), nullptr);
    EXPECT_EQ(icc::builtin_rgb("display p3"), nullptr);
    const struct {
        std::string_view builtin;
        std::string file;
    } cases[] = {
        {"Adobe RGB (1998) compatible", "colord/AdobeRGB1998.icc"},
        {"ProPhoto RGB", "colord/ProPhotoRGB.icc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.builtin);
        auto ours = icc::builtin_rgb(c.builtin);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->name(), c.builtin);
        EXPECT_TRUE(ours->usable());
        auto theirs = IccProfile::from_bytes("reference", read_file(ICC_DIR + c.file));
        ASSERT_TRUE(theirs);
        // Two muted colours and one grey, converted to sRGB by both profiles. They may differ by
        // 0.01 per channel, which leaves room for curves and primaries stored with different
        // precision.
        for (const Vec3& v : {Vec3{0.5f, 0.3f, 0.2f}, Vec3{0.2f, 0.4f, 0.3f}, Vec3{0.8f, 0.8f, 0.8f}}) {
            const auto a = ours->to_srgb(v, Intent::RelativeColorimetric);
            const auto b = (*theirs)->to_srgb(v, Intent::RelativeColorimetric);
            // Both results must be present before they are dereferenced below.
            ASSERT_TRUE(a && b);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR((*a)[i], (*b)[i], 0.01f);
        }
    }
    auto p3 = icc::builtin_rgb("Display P3");
    ASSERT_NE(p3, nullptr);
    const float grey[] = {0.5f, 0.5f, 0.5f};
    const auto g = p3->to_srgb(grey, Intent::RelativeColorimetric);
    ASSERT_TRUE(g);
    for (float v : *g) EXPECT_NEAR(v, 0.5f, 0.005f);  // same white and transfer curve as sRGB
    const float green[] = {0, 1, 0};
    // Full Display P3 green needs a negative amount of sRGB red, so the clamped result is exactly
    // 0 and needs no tolerance.
    EXPECT_EQ(p3->to_srgb(green, Intent::RelativeColorimetric)->at(0), 0.0f);  // outside sRGB: clamped
}

TEST(ProfileRegistry, RegisterRefuseReplaceList) {
    // Taken before anything is registered. It is compared again after the refusals, which must
    // leave the list as it was.
    const std::size_t before = cms::profiles().size();
    const auto builtins = cms::profiles();
    // At least six, not exactly six, because user profiles follow the built-in ones. It also has
    // to hold before the range `begin() + 6` is formed below.
    ASSERT_GE(builtins.size(), 6u);
    // The order counts as well as the content: built-in profiles come first, in this sequence.
    const std::vector<ProfileInfo> six = {
        {"sRGB IEC61966-2.1", ProfileKind::Rgb, true},
        {"Adobe RGB (1998) compatible", ProfileKind::Rgb, true},
        {"Display P3", ProfileKind::Rgb, true},
        {"ProPhoto RGB", ProfileKind::Rgb, true},
        {"Brivane Generic CMYK (SWOP-like)", ProfileKind::Cmyk, true},
        {"Device CMYK (uncalibrated)", ProfileKind::Cmyk, true},
    };
    EXPECT_EQ(std::vector<ProfileInfo>(builtins.begin(), builtins.begin() + 6), six);

    // The two clashes reach the same check by different ways. One name comes from the file's own
    // description, the other from the caller, while that file would be accepted under its own
    // name.
    const struct {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> name;
        std::string message;
    } refused[] = {
        {"gray", read_file(ICC_DIR + "Gray.icc"), std::nullopt,
         "unsupported: grayscale profiles can't be working spaces yet"},
        {"clash by description", read_file(ICC_DIR + "colord/ProPhotoRGB.icc"), std::nullopt,
         "unsupported: ProPhoto RGB clashes with a built-in profile name"},
        {"clash by given name", read_file(ICC_DIR + "ghostscript/a98.icc"), "Display P3",
         "unsupported: Display P3 clashes with a built-in profile name"},
        {"Lab", read_file(ICC_DIR + "ITULab.icc"), std::nullopt,
         "unsupported: profile colour space Lab is not RGB, CMYK or Gray"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        auto r = cms::register_icc(c.bytes, c.name);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_EQ(cms::profiles().size(), before);

    auto a = cms::register_icc(read_file(ICC_DIR + "ghostscript/a98.icc"));
    ASSERT_TRUE(a) << a.error().message();
    // The returned entry carries the name finally used, and its last field is false because only
    // the profiles shipped with the library count as built in.
    EXPECT_EQ(*a, (ProfileInfo{"Artifex Software A98 ICC Profile", ProfileKind::Rgb, false}));
    auto b = cms::register_icc(read_file(ICC_DIR + "ghostscript/ps_cmyk.icc"));
    ASSERT_TRUE(b);
    EXPECT_EQ(cms::profiles().back().name, "Artifex PS CMYK Profile");
    // Registering the same name again moves it to the end.
    auto again = cms::register_icc(read_file(ICC_DIR + "ghostscript/a98.icc"));
    ASSERT_TRUE(again);
    auto list = cms::profiles();
    EXPECT_EQ(list.back().name, "Artifex Software A98 ICC Profile");
    // Moving to the end must not leave the old entry behind, so the name may occur only once.
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const auto& p) { return p.name == "Artifex Software A98 ICC Profile"; }),
              1);

    // User profiles are looked up by exact name too, so the lower-case spelling finds nothing.
    EXPECT_NE(cms::user_profile("Artifex Software A98 ICC Profile"), nullptr);
    EXPECT_EQ(cms::user_profile("artifex software a98 icc profile"), nullptr);

    // Two untitled profiles of one kind share a name: the second replaces the first.
    const auto untitled1 = cms::register_icc(rgb_profile_with_desc(legacy_desc(std::string_view("\0", 1), u" ")));
    ASSERT_TRUE(untitled1);
    EXPECT_EQ(untitled1->name, "Untitled Rgb profile");
    const auto size_with_one = cms::profiles().size();
    // This profile has no description tag at all, yet it ends up with the same fallback name as
    // the one before. The list therefore keeps its size.
    ASSERT_TRUE(cms::register_icc(rgb_profile_with_desc({})));
    EXPECT_EQ(cms::profiles().size(), size_with_one);
}

TEST(ProfileRegistry, LoadingFiles) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("brivane_color_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    // A missing file, a directory, a FIFO (must not block) and a file larger than the limit.
    const auto missing = dir / "missing.icc";
    auto r = cms::load_icc_file(missing);
    ASSERT_FALSE(r);
    // The last part is the system's text for the failed call, so this expectation holds for the
    // English POSIX wording.
    EXPECT_EQ(r.error().message(), "cannot read profile: " + missing.string() + ": No such file or directory");

    r = cms::load_icc_file(dir);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "cannot read profile: " + dir.string() + ": not a regular file");

    const auto fifo = dir / "fifo.icc";
    // Opening a FIFO for reading normally waits until a writer appears, and there is none here. A
    // loader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = cms::load_icc_file(fifo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "cannot read profile: " + fifo.string() + ": not a regular file");

    const auto huge = dir / "huge.icc";
    {
        // The block ends the stream's life, so everything is written and closed before the file is
        // resized.
        std::ofstream out(huge, std::ios::binary);
        const auto head = read_file(ICC_DIR + "ghostscript/a98.icc");
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    }
    // 64 MiB is well over the limit of 10 MiB. The added range is a hole and takes up hardly any
    // disk space.
    std::filesystem::resize_file(huge, 64ull * 1024 * 1024);  // sparse
    r = cms::load_icc_file(huge);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid ICC profile: profile larger than the limit of 10485760 bytes");

    // A real file twice: one entry, at the end; the proof cache is emptied each time.
    const auto good = dir / "cmyk.icc";
    std::filesystem::copy_file(ICC_DIR + "ghostscript/default_cmyk.icc", good);
    // The lookup tables requested from this engine are thrown away; the calls serve only to put
    // something into the proof cache.
    auto engine = cms::active();
    (void)engine->proof_lut(proof_setup({ProofTarget::Kind::Srgb, {}}));
    // Without this check the later comparison with 0 would also pass if the cache had never been
    // filled.
    EXPECT_GT(cms::proof_cache_size(), 0u);
    auto first = cms::load_icc_file(good);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->name, "Artifex CMYK SWOP Profile");
    EXPECT_EQ(cms::proof_cache_size(), 0u);
    (void)engine->proof_lut(proof_setup({ProofTarget::Kind::Srgb, {}}));
    // The cache was filled again just before, so this shows that replacing an entry empties it
    // just as adding one does.
    ASSERT_TRUE(cms::load_icc_file(good));
    EXPECT_EQ(cms::proof_cache_size(), 0u);
    const auto list = cms::profiles();
    EXPECT_EQ(list.back(), (ProfileInfo{"Artifex CMYK SWOP Profile", ProfileKind::Cmyk, false}));
    EXPECT_EQ(
        std::count_if(list.begin(), list.end(), [](const auto& p) { return p.name == "Artifex CMYK SWOP Profile"; }),
        1);

    std::filesystem::remove_all(dir);
}

}  // namespace icc_test
