#include "compose/bidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "doc/attrs/char_attrs.h"
#include "faces.h"
#include "json/utf8.h"

namespace bidi_test {

using namespace brivane;
using namespace brivane::compose;
using namespace brivane::compose::shape;
using namespace brivane::compose::bidi;

namespace {

// One glyph per character of `text` in the serif, as segment shaping gives them.
std::vector<Glyph> glyphs_of(const std::string& text, const doc::CharProps& p = {}) {
    std::vector<Glyph> out;
    shape_segment(text, 0, text.size(), std::nullopt, p, compose_test::serif(), {}, 0, out, false);
    return out;
}

constexpr std::uint8_t LTR = 1, RTL = 2;  // CharacterDirection

}  // namespace

TEST(ParagraphText, DirectionOverrides) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> directions;
        std::string expected;
    };
    const Case cases[] = {
        {"none", {0, 0, 0}, "abc"},
        {"right to left between defaults", {0, RTL, 0}, "a\u202Eb\u202Cc"},
        {"right to left then left to right", {RTL, LTR, 0}, "\u202Ea\u202C\u202Db\u202Cc"},
        {"open at the end", {0, 0, LTR}, "ab\u202Dc\u202C"},
    };
    for (const Case& c : cases) {
        auto glyphs = glyphs_of("abc");
        for (std::size_t i = 0; i < 3; ++i) glyphs[i].look = glyphs[i].look.with([&](auto& l) { l.direction = c.directions[i]; });
        EXPECT_EQ(paragraph_text(glyphs, "abc"), c.expected) << c.what;
    }
}

TEST(ParagraphText, ClustersHiddenTextAndSubstitutes) {
    // A ligature of two characters and a continuation glyph of the same cluster share one range.
    const std::string text = "fix";
    Glyph f = glyphs_of("f")[0];
    std::vector<Glyph> glyphs{f, f, glyphs_of("x")[0]};
    glyphs[0].byte_len = 2;
    glyphs[1].byte_len = 0;
    glyphs[2].byte_pos = 2;
    EXPECT_EQ(paragraph_text(glyphs, text), "fix");
    EXPECT_EQ(glyphs[0].bidi_start, 0u);
    EXPECT_EQ(glyphs[0].bidi_end, 2u);
    EXPECT_EQ(glyphs[1].bidi_start, 0u);
    EXPECT_EQ(glyphs[1].bidi_end, 2u);
    EXPECT_EQ(glyphs[2].bidi_start, 2u);

    // Hidden text gives its characters; a substituted digit the substitute; a range off the text
    // its character.
    auto hidden = glyphs_of("ab3");
    hidden[0].ch = 0x2060;
    hidden[1].byte_pos = 99;
    hidden[2].text_ch = 0x0663;
    EXPECT_EQ(paragraph_text(hidden, "ab3"), "ab\u0663");
    EXPECT_EQ(hidden[2].bidi_end, 4u);
}

TEST(ParagraphText, PlainRangesMatchTheText) {
    // Where the text holds nothing the algorithm acts on, the ranges are those of the text and
    // its length is given; otherwise the text must be made.
    struct Case {
        const char* what;
        std::string text;
        std::function<void(std::vector<Glyph>&)> change;
        bool plain;
    };
    const Case cases[] = {
        {"ASCII", "Gen 1:1, (3)!", {}, true},
        {"Latin-1 letters", "caf\xC3\xA9 na\xC3\xAFve", {}, true},
        {"last character below U+0580", "a\xD5\x8F", {}, true},
        {"Hebrew", "a \xD7\x90", {}, false},
        {"an override character", "ab\xE2\x80\xAE" "cd", {}, false},
        {"explicit direction", "abc", [](auto& g) { g[1].look = g[1].look.with([](auto& l) { l.direction = LTR; }); }, false},
        {"ligature and continuation", "fix",
         [](auto& g) {
             g[0].byte_len = 2;
             g[1].byte_len = 0;
             g[1].byte_pos = 0;
         },
         true},
        {"hidden text", "ab3", [](auto& g) { g[0].ch = 0x2060; g[1].byte_pos = 99; }, true},
        {"Arabic-Indic substitute", "ab3", [](auto& g) { g[2].text_ch = 0x0663; }, false},
    };
    for (const Case& c : cases) {
        auto glyphs = glyphs_of(c.text);
        if (c.change) c.change(glyphs);
        auto plain = glyphs;
        const auto size = plain_ranges(plain, c.text);
        const std::string text = paragraph_text(glyphs, c.text);
        const bool low = std::ranges::all_of(text, [](char b) { return static_cast<unsigned char>(b) < 0xD6; });
        EXPECT_EQ(size.has_value(), c.plain) << c.what;
        if (!size) continue;
        EXPECT_TRUE(low) << c.what;
        EXPECT_EQ(*size, text.size()) << c.what;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(plain[i].bidi_start, glyphs[i].bidi_start) << c.what << " glyph " << i;
            EXPECT_EQ(plain[i].bidi_end, glyphs[i].bidi_end) << c.what << " glyph " << i;
        }
    }
}

TEST(ResolveMirroring, BracketsFollowTheLevel) {
    const fonts::FontFace& serif = *compose_test::serif();
    auto glyphs = glyphs_of("(a)");
    paragraph_text(glyphs, "(a)");
    std::vector<Glyph> ltr = glyphs;
    const std::uint8_t odd[] = {1, 1, 1};
    resolve_mirroring(glyphs, odd);
    EXPECT_EQ(glyphs[0].glyph_id, serif.glyph_for(U')'));
    EXPECT_EQ(glyphs[2].glyph_id, serif.glyph_for(U'('));
    EXPECT_TRUE(glyphs[0].rtl);
    EXPECT_EQ(glyphs[1].glyph_id, ltr[1].glyph_id);  // no mirrored form
    double scale = glyphs[0].scale_x;
    EXPECT_DOUBLE_EQ(glyphs[0].advance,
                     ltr[0].advance + (serif.advance(glyphs[0].glyph_id) - serif.advance(ltr[0].glyph_id)) * scale);

    const std::uint8_t even[] = {0, 0, 0};
    std::vector<Glyph> same = ltr;
    resolve_mirroring(same, even);
    EXPECT_EQ(same[0].glyph_id, ltr[0].glyph_id);
    // Back to left to right from a right-to-left glyph.
    resolve_mirroring(glyphs, even);
    EXPECT_EQ(glyphs[0].glyph_id, ltr[0].glyph_id);
    EXPECT_FALSE(glyphs[0].rtl);

    // A glyph of a two-glyph cluster is never mirrored.
    auto pair = glyphs_of("((");
    pair[1].byte_pos = 0;
    pair[1].byte_len = 0;
    pair[0].byte_len = 1;
    resolve_mirroring(pair, odd);
    EXPECT_EQ(pair[0].glyph_id, serif.glyph_for(U'('));
    // A face without the mirrored glyph changes nothing.
    auto fixture = compose_test::compose_fixture("FixtureCJK-Regular.ttf");
    std::vector<Glyph> lone;
    shape_segment("(", 0, 1, std::nullopt, {}, fixture, {}, 0, lone, false);
    auto before = lone[0];
    resolve_mirroring(lone, odd);
    EXPECT_EQ(lone[0].glyph_id, before.glyph_id);
    EXPECT_FALSE(lone[0].rtl);
}

// The mirroring pairs of the Unicode data file agree with the engine's property for a sample.
TEST(ResolveMirroring, UnicodeDataSample) {
    std::ifstream in("/usr/share/unicode/BidiMirroring.txt");
    ASSERT_TRUE(in) << "unicode-data is needed";
    std::size_t checked = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        unsigned a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%x; %x", &a, &b) != 2) continue;
        if (checked++ % 7) continue;
        EXPECT_EQ(u_charMirror(UChar32(a)), UChar32(b)) << std::hex << a;
    }
    EXPECT_GT(checked, 300u);
}

TEST(VerticalXf, RotationAboutTheCentre) {
    auto glyphs = glyphs_of("a");
    LineTables tables;
    PlacedGlyph p = place(glyphs[0], 0, 10, glyphs[0].advance, glyphs[0].scale_x, tables);
    EXPECT_FALSE(p.vertical_xf(100, nullptr));
    struct Case {
        const char* what;
        bool upright;
        std::optional<Tcy> tcy;
    };
    const Case cases[] = {{"upright", true, std::nullopt}, {"tate-chu-yoko", false, Tcy{2, 3, 12}}};
    for (const Case& c : cases) {
        p.upright = c.upright;
        auto xf = p.vertical_xf(100, c.tcy ? &*c.tcy : nullptr);
        ASSERT_TRUE(xf) << c.what;
        auto m = xf->as_coeffs();
        EXPECT_EQ(m[0], 6.123233995736766e-17) << c.what;
        EXPECT_EQ(m[3], 6.123233995736766e-17) << c.what;
        EXPECT_EQ(m[1], -1) << c.what;
        EXPECT_EQ(m[2], 1) << c.what;
    }
    // The tate-chu-yoko centre stays where it is, after the shift along x.
    const fonts::FontFace& serif = *compose_test::serif();
    auto [top, bottom] = serif.em_box();
    double c_em = (top + bottom) / 2 / serif.units_per_em;
    double cx = p.x + 2, cy = 100 + p.y - c_em * 12;
    const Tcy group{2, 3, 12};
    auto m = p.vertical_xf(100, &group)->as_coeffs();
    double sx = cx - 5;  // the point that the shift of along + across takes to the centre
    EXPECT_NEAR(m[0] * sx + m[2] * cy + m[4], cx, 1e-9);
    EXPECT_NEAR(m[1] * sx + m[3] * cy + m[5], cy, 1e-9);
}

TEST(LineCollectors, SpacesAndSpacingPoints) {
    auto line = glyphs_of("a b\u00A0c\u3000d\u2003e");
    // a, space, b, nbsp, c, ideographic space, d, em space, e
    EXPECT_EQ(bidi::word_spaces(line, 10), (std::vector<std::size_t>{11, 17}));
    line[5].ideographic_space = true;
    EXPECT_EQ(bidi::word_spaces(line, 10), (std::vector<std::size_t>{11, 15, 17}));
    line[1].look = line[1].look.with([&](auto& l) { l.no_break = true; });
    EXPECT_EQ(bidi::word_spaces(line, 10), (std::vector<std::size_t>{15, 17}));

    // Inner glyphs of a jidori run take no letter spacing; its last glyph does.
    for (std::size_t i = 0; i < 3; ++i) line[i].look = line[i].look.with([&](auto& l) { l.jidori = true; });
    line[0].break_class = line[1].break_class = BREAK_NEVER;
    EXPECT_EQ(bidi::spacing_points(line, 0, 4), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(bidi::amounts(std::vector<std::size_t>{2, 3}, 0.5),
              (std::vector<std::pair<std::size_t, double>>{{2, 0.5}, {3, 0.5}}));

    auto leader = bidi::tab_leader("._", line[0]);
    const fonts::FontFace& serif = *compose_test::serif();
    ASSERT_EQ(leader.size(), 2u);
    EXPECT_EQ(leader[0].first, serif.glyph_for(U'.'));
    EXPECT_DOUBLE_EQ(leader[1].second, serif.advance(serif.glyph_for(U'_')) * line[0].scale_x);
}

}  // namespace bidi_test
