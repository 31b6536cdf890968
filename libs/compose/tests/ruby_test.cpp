/*
 * Checks where ruby and emphasis marks land over base text, and which face supplies a mark. line()
 * shapes a string and places its glyphs in a row, so ruby::annotate can run on known positions.
 * annotate appends its glyphs to the vector it is given, so the tests look for its results after
 * the base glyphs. ruby::kenten is then called directly on one base glyph to try the choice of
 * font.
 */
#include "compose/ruby.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/char_attrs.h"
#include "faces.h"

namespace ruby_test {

using namespace brivane;
using namespace brivane::compose;
using namespace brivane::compose::shape;
using compose_test::fixture_fonts;

namespace {

// The characters of `text` in `face` at 10 pt, placed side by side from x 0, each with its style.
std::vector<PlacedGlyph> line(const std::string& text, const std::shared_ptr<fonts::FontFace>& face,
                              std::vector<std::uint32_t> styles) {
    doc::CharProps p;
    p.size = 10;
    std::vector<Glyph> glyphs;
    shape_segment(text, 0, text.size(), std::nullopt, p, face, {}, 0, glyphs, false);
    std::vector<PlacedGlyph> out;
    LineTables tables;
    double x = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        PlacedGlyph g = place(glyphs[i], 0, x, glyphs[i].advance, glyphs[i].scale_x, tables);
        // The last style index serves the remaining glyphs, so {0} covers a line of any length.
        // styles must hold at least one entry, since size() - 1 wraps on an empty vector.
        g.style = styles[std::min(i, styles.size() - 1)];
        out.push_back(g);
        x += glyphs[i].advance;
    }
    return out;
}

// The size matches the 10 pt of line(); the ruby expected from it is half as large, 5 pt.
RunStyle with_ruby(std::optional<std::string> ruby, bool kenten = false) {
    RunStyle s;
    s.size = 10;
    s.ruby = std::move(ruby);
    s.kenten = kenten;
    return s;
}

// Takes a span so that a test can pass just the tail of a line.
std::vector<double> xs(std::span<const PlacedGlyph> glyphs) {
    std::vector<double> out;
    for (const PlacedGlyph& g : glyphs) out.push_back(g.x);
    return out;
}

const std::string KANJI = "\u6F22";
const std::string KANA = "\u3042";

}  // namespace

TEST(Ruby, Alignment) {
    auto fonts = fixture_fonts().with_fixture();
    auto face = compose_test::compose_fixture("FixtureCJK-Regular.ttf");
    struct Case {
        const char* what;
        std::string base;
        std::vector<RunStyle> styles;
        std::vector<std::uint32_t> base_styles;
        std::vector<double> expected;  // x of the added glyphs
    };
    // Each base kanji is 10 wide and each ruby kana 5. Three kana over one kanji overhang equally:
    // (10 - 15) / 2 = -2.5. Two kana over four kanji leave 40 - 10 = 30 spare, 15 per kana with
    // half of it on either side, so they start at 7.5 and 7.5 + 5 + 15 = 27.5. Equal texts in
    // adjacent runs merge into one base 20 wide, which puts a single kana at 7.5.
    const Case cases[] = {
        {"no ruby", KANJI + KANJI, {with_ruby(std::nullopt)}, {0}, {}},
        {"wide ruby centred", KANJI, {with_ruby(KANA + KANA + KANA)}, {0}, {-2.5, 2.5, 7.5}},
        {"narrow ruby spread", KANJI + KANJI + KANJI + KANJI, {with_ruby(KANA + KANA)}, {0}, {7.5, 27.5}},
        {"adjacent runs with the same text", KANJI + KANJI, {with_ruby(KANA), with_ruby(KANA)}, {0, 1}, {7.5}},
        {"a different text starts a group", KANJI + KANJI, {with_ruby(KANA), with_ruby(KANA + KANA)}, {0, 1},
         {2.5, 10, 15}},
    };
    for (const Case& c : cases) {
        auto glyphs = line(c.base, face, c.base_styles);
        // Must be read before annotate grows the vector; the added glyphs start at this index.
        std::size_t n = glyphs.size();
        std::vector<std::string> texts;
        ruby::annotate(fonts, c.styles, glyphs, true, texts);
        // A wrong count ends the test here, because subspan(n) is only valid with at least n
        // glyphs.
        ASSERT_EQ(glyphs.size(), n + c.expected.size()) << c.what;
        EXPECT_EQ(xs(std::span(glyphs).subspan(n)), c.expected) << c.what;
        for (std::size_t i = n; i < glyphs.size(); ++i) {
            EXPECT_DOUBLE_EQ(glyphs[i].y, -(0.2 * 5 + 0.88 * 10)) << c.what;
            EXPECT_TRUE(glyphs[i].upright && glyphs[i].drawn && !glyphs[i].rtl) << c.what;
            // Added glyphs cover no bytes of the text.
            EXPECT_EQ(glyphs[i].byte_len, 0u) << c.what;
        }
    }
}

TEST(Ruby, EmphasisMarks) {
    auto face = compose_test::compose_fixture("FixtureCJK-Regular.ttf");
    std::vector<RunStyle> styles{with_ruby(std::nullopt, true)};
    auto glyphs = line(KANJI + KANJI, face, {0});
    // Changed after placing, so the second glyph still stands at x 10 and only its advance
    // differs.
    glyphs[1].advance = 0;  // a zero-advance glyph gets no mark
    std::vector<std::string> texts;
    ruby::annotate(fixture_fonts().with_fixture(), styles, glyphs, false, texts);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[2].glyph_id, face->glyph_for(U'\uFE45'));
    // The mark's box (400 to 600 across, 300 to 500 up) centred on the base, its foot at 0.92 em.
    EXPECT_DOUBLE_EQ(glyphs[2].x, 5 - 0.005 * 500);
    // y grows downwards. At 5 pt the foot lies 0.005 * 300 = 1.5 above the mark's baseline, so a
    // baseline at -7.7 puts the foot at -9.2.
    EXPECT_DOUBLE_EQ(glyphs[2].y, -9.2 + 0.005 * 300);

    // A face without the mark: the fallback face's, else "•"; without fallback the missing glyph.
    auto serif = compose_test::serif();
    auto base = line("a", serif, {0})[0];
    struct Case {
        const char* what;
        bool fixture_in_scope;
        bool fallback;
        std::string family;
        fonts::GlyphId glyph;
    };
    // The serif base lacks the mark. With fallback on, the fixture face supplies it if it is in
    // scope, otherwise the serif's own bullet is used. With fallback off, the fixture is ignored
    // even though it is in scope, and glyph 0 of the serif face results.
    const Case cases[] = {
        {"fallback face", true, true, "Fixture CJK", face->glyph_for(U'\uFE45')},
        {"bullet", false, true, serif->family, serif->glyph_for(U'\u2022')},
        {"missing glyph", true, false, serif->family, 0},
    };
    for (const Case& c : cases) {
        auto fonts = c.fixture_in_scope ? fixture_fonts().with_fixture() : fixture_fonts().without_fixture();
        auto marks = ruby::kenten(fonts, base, "", c.fallback, 10, texts);
        ASSERT_EQ(marks.size(), 1u) << c.what;
        EXPECT_EQ(marks[0].face->family, c.family) << c.what;
        EXPECT_EQ(marks[0].glyph_id, c.glyph) << c.what;
    }
}

}  // namespace ruby_test
