/*
 * Checks vertical metrics in three layers: the em box of a face, the origins and advances read
 * from its tables, and the positions HarfBuzz produces from them when shaping top to bottom.
 * Fixture fonts supply the normal cases, and damaged ones are made by patching bytes in memory
 * before face_from builds a face. Expected numbers are in design units, with 1000 to the em in the
 * fallback cases. The last test also runs the hb-shape program and compares its text with
 * positions formatted the same way.
 */
#include "fonts/vertical.h"
#include "fonts/fontdb.h"
#include "helpers.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace vertical_test {

using namespace brivane::fonts;
using namespace fonts_test;

namespace {

// Takes the bytes by value, so a test can go on patching its own copy. Each call builds a new
// face, which matters because em_box() is computed once per face and then kept.
std::shared_ptr<FontFace> face_from(Bytes bytes) {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return make_face(FontBytes::shared(buffer), FontSource::builtin(), 0, "Fixture", "Regular", {});
}

// The temporary face ends with this expression; the pair is returned by value and outlives it.
std::pair<double, double> box(const Bytes& bytes) { return face_from(bytes)->em_box(); }

}  // namespace

// The rows walk down the chain of sources. With the ideo baseline alone at -100, the top is one em
// higher: -100 + 1000 = 900.
TEST(EmBox, Sources) {
    Bytes short_os2 = fixture("basic.ttf");  // hhea 800 / -200
    // One byte below the 78 that em_box requires, so OS/2 is passed over and ascent and descent
    // decide.
    set_table_length(short_os2, "OS/2", 77);
    // Copied after OS/2 was shortened, so zeroing the hhea ascender and descender below removes
    // the last measured source and leaves 0.88 and -0.12 em.
    Bytes nothing = short_os2;
    put16(nothing, table_offset(nothing, "hhea") + 4, 0);
    put16(nothing, table_offset(nothing, "hhea") + 6, 0);
    Bytes damaged_base = fixture("base_hani.ttf");
    put16(damaged_base, table_offset(damaged_base, "BASE") + 4, 0xFFF0);  // axis outside the table
    struct Case {
        const char* what;
        Bytes font;
        std::pair<double, double> box;
    } cases[] = {
        {"hani preferred to the Latin record before it", fixture("base_hani.ttf"), {880, -120}},
        {"ideo alone", fixture("base_ideo_only.ttf"), {900, -100}},
        {"hani with top equal to bottom: kana", fixture("base_hani_flat.ttf"), {880, -120}},
        {"no ideographic baselines: OS/2", fixture("base_romn.ttf"), {800, -200}},
        {"OS/2 typographic span centred", fixture("typo_tall.ttf"), {850, -150}},
        {"OS/2 of 77 bytes: face metrics", short_os2, {800, -200}},
        {"nothing usable", nothing, {880, -120}},
        {"damaged BASE falls through", damaged_base, {800, -200}},
    };
    for (const Case& c : cases) EXPECT_EQ(box(c.font), c.box) << c.what;
}

TEST(VMetrics, OriginsAndAdvances) {
    auto vorg = face_from(fixture("vert_vorg.ttf"));
    // VMetrics keeps a reference to the face and views of its bytes, so the face has to outlive
    // it.
    vertical::VMetrics m(*vorg);
    EXPECT_EQ(m.origin(8), 900);   // its VORG record
    EXPECT_EQ(m.origin(9), 880);   // the default
    EXPECT_EQ(m.advance(10), 700); // glyph 10 of 4 long metrics: record 3
    EXPECT_EQ(m.advance(1), 900);

    Bytes short_vorg = fixture("vert_vorg.ttf");
    std::size_t at = table_offset(short_vorg, "VORG");
    // Three records would need 8 + 4 * 3 = 20 bytes. The count is not trimmed to fit: the search
    // is skipped altogether, and glyph 8 gets the default 880 instead of its own 900.
    put16(short_vorg, at + 6, 3);  // three records claimed, one present: 12 bytes
    auto sv = face_from(short_vorg);
    EXPECT_EQ(vertical::VMetrics(*sv).origin(8), 880);

    auto tsb = face_from(fixture("vert_tsb.ttf"));
    vertical::VMetrics t(*tsb);
    EXPECT_EQ(t.origin(2), 880);                   // top side bearing 180 over the triangle's 700
    EXPECT_EQ(t.origin(1), tsb->em_box().first);   // the space has no box

    auto plain = face_from(fixture("basic.ttf"));  // no vhea
    EXPECT_EQ(vertical::VMetrics(*plain).advance(3), 1000);
    EXPECT_EQ(vertical::VMetrics(*plain).origin(3), plain->em_box().first);

    Bytes short_vmtx = fixture("vert_tsb.ttf");
    // Four long records take 16 bytes, so with 10 the long count drops to 0 and both queries fall
    // back to the em.
    set_table_length(short_vmtx, "vmtx", 10);  // shorter than its four long records
    auto sm = face_from(short_vmtx);
    EXPECT_EQ(vertical::VMetrics(*sm).advance(2), 1000);
    EXPECT_EQ(vertical::VMetrics(*sm).origin(2), sm->em_box().first);
}

// Halves go away from zero on both sides. The minimum is written as a subtraction because
// 2147483648 does not fit an int before the minus sign applies.
TEST(VerticalFuncs, EngineValues) {
    struct Case {
        double in;
        std::int32_t out;
    } cases[] = {
        {500.5, 501}, {-500.5, -501}, {500.4, 500}, {std::nan(""), 0}, {1e20, 2147483647}, {-1e20, -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(vertical::engine_units(c.in), c.out) << c.in;
    auto face = face_from(fixture("vert_vorg.ttf"));
    vertical::VerticalFuncs funcs(*face);
    EXPECT_EQ(funcs.origin(8), (std::pair<std::int32_t, std::int32_t>{501, 900}));  // advance 1001
    EXPECT_EQ(funcs.v_advance(10), -700);
}

// Shaping top to bottom gives the vmtx advances and VORG origins, and the parent's glyphs,
// horizontal advances and extents.
TEST(VerticalFuncs, ShapesTopToBottom) {
    auto face = face_from(fixture("vert_vorg.ttf"));
    vertical::VerticalFuncs funcs(*face);
    std::string text = "AlB\xE4\xB8\x80";  // A l B U+4E00 (glyph 10)
    // The direction is set before the guess, which fills in only unset properties and would
    // otherwise pick a horizontal one for Latin. The text is captured by reference, so the later
    // assignment changes what is shaped. The caller destroys the returned buffer.
    auto shape = [&](hb_font_t* font, hb_direction_t dir) {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, text.c_str(), -1, 0, -1);
        hb_buffer_set_direction(buf, dir);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        return buf;
    };
    hb_buffer_t* v = shape(funcs.font(), HB_DIRECTION_TTB);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(v, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(v, &n);
    // Fatal on a mismatch, since the loop indexes the text by glyph and relies on one glyph per
    // character.
    ASSERT_EQ(n, 4u);
    vertical::VMetrics m(*face);
    for (unsigned i = 0; i < n; ++i) {
        GlyphId g = info[i].codepoint;
        // The fourth character takes three UTF-8 bytes, so text[3] would be just its first byte;
        // the code point is given directly.
        EXPECT_EQ(info[i].codepoint, face->glyph_for(i == 3 ? 0x4E00 : char32_t(text[i])));
        EXPECT_EQ(pos[i].y_advance, -std::int32_t(m.advance(g))) << g;
        auto [ox, oy] = funcs.origin(g);
        // HarfBuzz subtracts the vertical origin from the glyph position, hence the negated
        // values: an origin x of 501 becomes an offset of -501.
        EXPECT_EQ(pos[i].x_offset, -ox) << g;
        EXPECT_EQ(pos[i].y_offset, -oy) << g;
        EXPECT_EQ(hb_font_get_glyph_h_advance(funcs.font(), g), hb_font_get_glyph_h_advance(face->hb_font(), g));
        hb_glyph_extents_t a{}, b{};
        hb_font_get_glyph_extents(funcs.font(), g, &a);
        hb_font_get_glyph_extents(face->hb_font(), g, &b);
        EXPECT_EQ(a.y_bearing, b.y_bearing);
        EXPECT_EQ(a.height, b.height);
    }
    hb_buffer_destroy(v);

    // hb-shape (libharfbuzz-bin), with HarfBuzz's own vertical metrics, as a one-off oracle. It
    // halves odd advances by truncation where ours round (1001 gives 501), so only even ones here.
    text = "AlB";
    for (const char* file : {"vert_vorg.ttf", "vert_tsb.ttf"}) {
        auto f = face_from(fixture(file));
        vertical::VerticalFuncs vf(*f);
        hb_buffer_t* buf = shape(vf.font(), HB_DIRECTION_TTB);
        unsigned count = 0;
        hb_glyph_info_t* gi = hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t* gp = hb_buffer_get_glyph_positions(buf, &count);
        std::string ours = "[";
        // Writes glyph=cluster@x,y+xadvance,yadvance with bars between glyphs, as hb-shape prints
        // it, so the two strings can be compared whole.
        for (unsigned i = 0; i < count; ++i)
            ours += (i ? "|" : "") + std::to_string(gi[i].codepoint) + "=" + std::to_string(gi[i].cluster) + "@" +
                    std::to_string(gp[i].x_offset) + "," + std::to_string(gp[i].y_offset) + "+" +
                    std::to_string(gp[i].x_advance) + "," + std::to_string(gp[i].y_advance);
        ours += "]\n";
        hb_buffer_destroy(buf);
        std::string cmd = "hb-shape --direction=ttb --no-glyph-names " + std::string(BRIVANE_TEST_DATA) + "/" + file +
                          " '" + text + "' 2>/dev/null";
        // popen succeeds even when the shell cannot find the program, and its error text is
        // discarded, so that failure shows up as empty output in the check below.
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char out[512] = {};
        std::size_t got = fread(out, 1, sizeof out - 1, pipe);
        pclose(pipe);
        ASSERT_GT(got, 0u) << "libharfbuzz-bin is in scripts/install-deps";
        EXPECT_EQ(ours, std::string(out, got)) << file;
    }
}

}  // namespace vertical_test
