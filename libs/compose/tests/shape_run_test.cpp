/*
 * Shapes short strings with real and fixture fonts and checks the resulting glyphs: their
 * characters, advances, offsets, faces and source text. Most tests go through a local helper that
 * hands a whole string to shape_run as one run. Tests that need text before the run, or a table of
 * cluster texts that outlives one call, call shape_run directly. The last two tests build control
 * glyphs, hyphens and composite font attributes without shaping a run.
 */
#include "compose/shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/char_attrs.h"
#include "doc/cjk.h"
#include "faces.h"

namespace shape_run_test {

using namespace brivane;
using namespace brivane::compose::shape;
using compose_test::fixture_fonts;

namespace {

// Shapes the whole string as one run with style index 3. Since the range starts at byte 0, no
// earlier text can influence the result.
std::vector<Glyph> run(const std::string& text, const doc::CharProps& p, const SubstCtx& subst = {},
                       bool fallback = true, bool with_fixture = true) {
    auto fonts = with_fixture ? fixture_fonts().with_fixture() : fixture_fonts().without_fixture();
    ShapeMetrics m;
    m.fallback = fallback;
    std::vector<Glyph> out;
    shape_run(fonts, text, 0, text.size(), p, m, 3, subst, out);
    return out;
}

// The "Book" style suits the DejaVu Sans cases; tests that name another family set fontStyle to
// "Regular" afterwards.
doc::CharProps family(std::string name, double size = 12) {
    doc::CharProps p;
    p.fontFamily = std::move(name);
    p.fontStyle = "Book";
    p.size = size;
    return p;
}

// One letter per glyph in glyph order, F for the fixture's CJK face and R for any other, so a
// whole run's choice of faces compares as a short string.
std::string face_families(const std::vector<Glyph>& glyphs) {
    std::string out;
    for (const Glyph& g : glyphs) out += g.face->family == "Fixture CJK" ? 'F' : 'R';
    return out;
}

}  // namespace

TEST(ShapeRun, DigitsFollowTheScriptAround) {
    // The characters drawn for the story's digits.
    auto digits = [](const std::vector<Glyph>& glyphs) {
        std::u32string out;
        // A glyph's ch keeps the digit as the story has it, while text_ch is what is drawn.
        // Filtering by the first and collecting the second shows the substitution: "1" after an
        // Arabic letter is collected as U+0661.
        for (const Glyph& g : glyphs)
            if (g.ch >= U'0' && g.ch <= U'9') out += g.text_ch;
        return out;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* language;
        std::u32string expected;
    };
    // The nearest letters before the digits decide first, and the language counts only when there
    // are none: "12" alone in Arabic becomes native digits, but "a 1" in Arabic keeps its "1".
    const Case cases[] = {
        {"after Arabic letters", "\u0628\u0628 123", "English: USA", U"\u0661\u0662\u0663"},
        {"after Latin letters", "ab 123", "English: USA", U"123"},
        {"at the start, without native digits", "123", "English: USA", U"123"},
        {"at the start, native", "12", "Arabic", U"\u0661\u0662"},
        {"after Latin, Arabic language", "a 1", "Arabic", U"1"},
    };
    for (const Case& c : cases) {
        doc::CharProps p = family("DejaVu Sans");
        p.language = c.language;
        EXPECT_EQ(digits(run(c.text, p)), c.expected) << c.what;
    }
    // The text before the run counts, back to the paragraph's start only.
    std::vector<Glyph> out;
    // The first letter takes bytes 0 and 1 and the line break byte 2, so a run from byte 3 starts
    // at "12". The break hides the Arabic letter before it, leaving "12" as it is, while "3"
    // follows the second Arabic letter and turns native.
    const std::string text = "\u0628\n12 \u0628 3";
    shape_run(fixture_fonts().with_fixture(), text, 3, text.size(), family("DejaVu Sans"), {}, 0, {}, out);
    EXPECT_EQ(digits(out), U"12\u0663");
    std::vector<Glyph> bad;
    // Byte 1 lies inside the two-byte first letter, and a run may not start in the middle of a
    // character.
    EXPECT_THROW(shape_run(fixture_fonts().with_fixture(), text, 1, 3, family("DejaVu Sans"), {}, 0, {}, bad),
                 BoundaryError);
}

TEST(ShapeRun, FallbackFaces) {
    doc::CharProps p = family("Source Serif 4");
    p.fontStyle = "Regular";
    // The combining accent stays in the fallback face with the Hangul syllable it belongs to, and
    // "b" returns to the requested face.
    EXPECT_EQ(face_families(run("a\uAC00\u0301b", p)), "RFFR");
    EXPECT_EQ(face_families(run("a\uAC00\u0301b", p, {}, false)), "RRRR");
}

TEST(ShapeRun, SpecialCharacters) {
    doc::CharProps p = family("Source Serif 4");
    p.fontStyle = "Regular";
    SubstCtx none;
    SubstCtx empty;
    empty.page_number = "";
    SubstCtx filled;
    filled.page_number = "12";
    filled.section = "IV";
    filled.note_numbers[0] = "7";
    filled.xref_texts[0] = "";
    filled.variables = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Title", ""});
    struct Case {
        const char* what;
        std::string text;
        const SubstCtx* subst;
        std::size_t glyphs;
        bool control;
    };
    // Variables are numbered from U+E100, so U+E100 gives the five glyphs of "Title" and U+E105
    // lies past the end of the two-entry list.
    const Case cases[] = {
        {"page number", "\uE000", &none, 1, false},   {"page number set", "\uE007", &filled, 2, false},
        {"section", "\uE001", &none, 7, false},       {"section set", "\uE001", &filled, 2, false},
        {"note", "\uE00A", &none, 1, false},          {"note set", "\uE00F", &filled, 1, false},
        {"empty page number", "\uE000", &empty, 1, false},
        {"empty cross-reference", "\uE00C", &filled, 1, true}, {"indent to here", "\uE005", &none, 1, true},
        {"variable", "\uE100", &filled, 5, false},    {"empty variable", "\uE101", &filled, 1, true},
        {"missing variable", "\uE105", &filled, 1, true}, {"tab", "\t", &none, 1, true},
    };
    const fonts::FontFace& serif = *fixture_fonts().without_fixture().face("Source Serif 4", "Regular");
    for (const Case& c : cases) {
        auto glyphs = run(c.text, p, *c.subst);
        ASSERT_EQ(glyphs.size(), c.glyphs) << c.what;
        // The first glyph carries all the bytes of the character it replaces, however many glyphs
        // the substituted text has: 3 for a private-use character, 1 for a tab.
        EXPECT_EQ(glyphs[0].byte_len, c.text.size()) << c.what;
        EXPECT_EQ(glyphs[0].ch, glyphs[0].text_ch) << c.what;
        // A character with nothing to draw still leaves one glyph, the face's space with zero
        // advance, so its bytes stay represented in the run.
        if (c.control) {
            EXPECT_EQ(glyphs[0].advance, 0) << c.what;
            EXPECT_EQ(glyphs[0].glyph_id, serif.glyph_for(U' ')) << c.what;
        } else {
            EXPECT_GT(glyphs[0].advance, 0) << c.what;
        }
    }
    EXPECT_EQ(run("\uE000", p)[0].glyph_id, serif.glyph_for(U'#'));

    // An inline anchored object takes its width and raises the line.
    SubstCtx objects;
    // Objects are keyed by the byte position of their anchor: "a" is byte 0, the first three-byte
    // anchor starts at 1 and the second at 4.
    objects.objects[1] = ObjectSpec{.inline_ = true, .width = 20, .height = 30};
    objects.objects[4] = ObjectSpec{.inline_ = false, .height = 30, .space = 4};
    auto glyphs = run("a\uE00E\uE00E", p, objects);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1].advance, 20);
    EXPECT_EQ(glyphs[1].look->ascent, 30);
    EXPECT_EQ(glyphs[1].look->leading, 30 + glyphs[1].look->descent);
    EXPECT_EQ(glyphs[2].advance, 0);
    // An object that is not inline takes no width but adds its height and space above the text's
    // own ascent: 30 + 4 = 34.
    EXPECT_DOUBLE_EQ(glyphs[2].look->ascent, glyphs[0].look->ascent + 34);
}

// Glyphs of generated text keep the characters they were shaped from, for the text an export
// says they stand for; glyphs of the story's own text keep none.
TEST(ShapeRun, GeneratedTextKeepsItsCharacters) {
    doc::CharProps p = family("Source Serif 4");
    p.fontStyle = "Regular";
    SubstCtx ctx;
    ctx.variables =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"l\u2019eau", "fi", "e\u0301"});
    std::u32string sources;
    for (const Glyph& g : run("\uE100", p, ctx)) sources.push_back(g.source);
    EXPECT_EQ(sources, U"l\u2019eau");
    // A ligature and a letter with its combining mark stand for several characters: their text,
    // kept once in the table beside the glyphs; a cluster's further glyph stands for none of its own.
    std::vector<std::string> texts;
    // The table is shared by all calls of this lambda, so the order below matters: "fi" is shaped
    // first and gets entry 0, the accented letter entry 1.
    const auto with_texts = [&](const std::string& text) {
        std::vector<Glyph> out;
        shape_run(fixture_fonts().with_fixture(), text, 0, text.size(), p, {}, 3, ctx, out, &texts);
        return out;
    };
    const auto fi = with_texts("\uE101");
    ASSERT_EQ(fi.size(), 1u) << "the face forms the fi ligature";
    EXPECT_EQ(fi[0].source, SOURCE_TEXT);
    const auto accented = with_texts("\uE102");
    ASSERT_FALSE(accented.empty());
    EXPECT_EQ(accented[0].source, SOURCE_TEXT + 1);
    for (std::size_t i = 1; i < accented.size(); ++i) EXPECT_EQ(accented[i].source, U'\0');
    // Shaping the same ligature again finds its existing entry instead of adding a third text.
    EXPECT_EQ(with_texts("\uE101")[0].source, SOURCE_TEXT);
    EXPECT_EQ(texts, (std::vector<std::string>{"fi", "e\u0301"}));
    // Without a table the cluster is marked as one no character says.
    EXPECT_EQ(run("\uE101", p, ctx)[0].source, SOURCE_CLUSTER);
    for (const Glyph& g : run("l\u2019eau", p)) EXPECT_EQ(g.source, U'\0');
}

TEST(ShapeRun, AkiAndJidori) {
    doc::CharProps p = family("Fixture CJK", 10);
    p.fontStyle = "Regular";
    auto plain = run("\u6F22 \u5B57", p);
    p.leadingAki = 0.25;
    auto aki = run("\u6F22 \u5B57", p);
    ASSERT_EQ(aki.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Aki is a fraction of the size, 0.25 × 10 = 2.5. It is added before each glyph, the space
        // included, so advance and offset grow by the same amount.
        EXPECT_DOUBLE_EQ(aki[i].advance, plain[i].advance + 2.5);
        EXPECT_DOUBLE_EQ(aki[i].offset_along, plain[i].offset_along + 2.5);
    }

    // Tsume takes back the side bearings: 100 units each side of the kanji's box.
    p.leadingAki.reset();
    p.tsume = 1;
    auto tight = run("\u6F22", p);
    // At size 10 those bearings are 1 each: the advance shrinks from 10 to 8, and the offset of −1
    // pulls the kanji over its left bearing.
    EXPECT_DOUBLE_EQ(tight[0].advance, 8);
    EXPECT_DOUBLE_EQ(tight[0].offset_along, -1);

    p.tsume = 0;
    p.jidori = 4;
    auto two = run("\u6F22\u5B57", p);
    ASSERT_EQ(two.size(), 2u);
    // Jidori 4 spreads the group over four cells of 10, 40 in all. Two kanji need 20, and the
    // remaining 20 goes after the first, giving 30 + 10; no break is allowed between them.
    EXPECT_DOUBLE_EQ(two[0].advance, 30);
    EXPECT_DOUBLE_EQ(two[1].advance, 10);
    EXPECT_EQ(two[0].break_class, BREAK_NEVER);
    EXPECT_EQ(two[1].break_class, BREAK_NORMAL);
    auto one = run("\u6F22", p);
    EXPECT_DOUBLE_EQ(one[0].advance, 40);
    // A lone kanji is centred in the 40: (40 − 10) / 2 = 15.
    EXPECT_DOUBLE_EQ(one[0].offset_along, 15);
    auto tabbed = run("\u6F22\t\u5B57", p);
    // A tab keeps the kanji from being spread, so the first has its plain width.
    EXPECT_DOUBLE_EQ(tabbed[0].advance, 10);
}

TEST(ShapeRun, ControlGlyphAndHyphen) {
    auto fixture = compose_test::compose_fixture("FixtureCJK-Regular.ttf");
    doc::CharProps p = family("Fixture CJK", 10);
    p.position = doc::Position::Superscript;
    Glyph g = control_glyph(fixture, p, {}, 4, 9, 0xE005);
    EXPECT_EQ(g.glyph_id, fixture->glyph_for(U' '));
    EXPECT_EQ(g.advance, 0);
    // The superscript shrinks the size from 10 to 5.83, and the space width follows it, whereas
    // leading stays at 1.2 × 10.
    EXPECT_NEAR(g.look->size, 5.83, 1e-12);
    EXPECT_NEAR(g.look->space_width, 250 * 5.83 / 1000, 1e-12);
    EXPECT_NEAR(g.look->leading, 12, 1e-12);  // automatic leading of the nominal size
    EXPECT_EQ(g.byte_pos, 9u);
    EXPECT_EQ(g.byte_len, 3u);
    EXPECT_EQ(g.style, 4u);

    // The fixture has neither "-" nor U+2010: glyph 0 with its own advance.
    auto [h, advance] = hyphen_after(g);
    EXPECT_EQ(h.glyph_id, 0u);
    EXPECT_DOUBLE_EQ(advance, 500 * g.scale_x);
    // The hyphen stands for no text: it sits just after the control glyph's bytes, 9 + 3 = 12,
    // with length 0.
    EXPECT_EQ(h.byte_pos, 12u);
    EXPECT_EQ(h.byte_len, 0u);
    EXPECT_EQ(h.ch, U'-');
    EXPECT_EQ(h.text_ch, g.text_ch);
    auto serif = compose_test::serif();
    Glyph s = control_glyph(serif, doc::CharProps{}, {}, 0, 0, U'\t');
    EXPECT_EQ(hyphen_after(s).first.glyph_id, serif->glyph_for(U'-'));
}

TEST(ShapeRun, CompositeParts) {
    auto fonts = fixture_fonts().with_fixture();
    doc::CharProps p;
    p.size = 10;
    doc::CompositeFontEntry kana{.name = "Kana", .characters = "\u3042", .family = "Fixture CJK",
                                 .style = "Regular", .relativeSize = 1.2, .scaleOption = false};
    doc::CharProps k = composite_props(fonts, p, &kana);
    // The entry replaces the family and scales the size, 10 × 1.2 = 12; with a null entry the
    // family stays as it was.
    EXPECT_EQ(k.fontFamily, "Fixture CJK");
    EXPECT_DOUBLE_EQ(k.size, 12);
    EXPECT_EQ(composite_props(fonts, p, nullptr).fontFamily, p.fontFamily);
}

}  // namespace shape_run_test
