/*
 * Checks how shape_para turns a paragraph of styled runs into glyphs, and how the resolved styles
 * are shared between them. The Shaping fixture holds the inputs and the style table's storage; its
 * shape() runs the paragraph, and the tests follow a glyph's style index into run_styles. Because
 * that storage outlives a call, indices from successive calls on one fixture refer to the same
 * growing list. The tests cover hidden text, style precedence, composite fonts, note marks and
 * horizontal blocks in vertical text.
 */
#include "compose/shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/overlay.h"
#include "doc/attrs/char_attrs.h"
#include "doc/cjk.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "faces.h"

namespace shape_para_test {

using namespace brivane;
using namespace brivane::compose;
using namespace brivane::compose::shape;
using compose_test::fixture_fonts;

namespace {

doc::CharFormat format(std::string style = "[None]", doc::CharAttrs over = {}) {
    doc::CharFormat f;
    f.style = std::move(style);
    f.over = std::move(over);
    return f;
}

doc::Story story(std::string text, std::vector<doc::CharRun> runs = {}) {
    doc::Story s;
    // Run lengths count bytes, so the default run covers the whole text. It has to be built before
    // text is moved from, as the size is no longer reliable afterwards.
    if (runs.empty()) runs.push_back({text.size(), format()});
    s.text = std::move(text);
    s.chars = std::move(runs);
    return s;
}

doc::CharacterStyle char_style(std::string name, doc::CharAttrs chars) {
    doc::CharacterStyle s;
    s.name = std::move(name);
    s.chars = std::move(chars);
    return s;
}

// One paragraph shaping with its own style table.
struct Shaping {
    doc::Styles styles;
    SubstCtx subst;
    std::vector<Overlay> extra;
    std::vector<doc::NestedStyle> nested;
    std::vector<doc::GrepStyle> grep;
    std::vector<RunStyle> run_styles;
    std::unordered_map<std::string, bool> families;
    doc::CharProps base;

    std::vector<Glyph> shape(const doc::Story& s, std::size_t start = 0, std::size_t end = std::string::npos) {
        // The table only refers to the fixture's members, so a new one for each call still finds
        // the styles interned earlier.
        StyleTable table{run_styles, families};
        // The default end, npos, is cut to the text size, so a plain shape(s) covers the whole
        // story.
        return shape_para(fixture_fonts().with_fixture(), styles, s, start, std::min(end, s.text.size()), base, {},
                          subst, table, nested, grep, extra)
            .glyphs;
    }
};

doc::CharAttrs attrs(void (*set)(doc::CharAttrs&)) {
    doc::CharAttrs a;
    set(a);
    return a;
}

}  // namespace

TEST(ShapePara, EmptyRangeAndHiddenText) {
    Shaping s;
    // This has to come first: an empty range must leave run_styles empty, and the later calls fill
    // it.
    EXPECT_TRUE(s.shape(story("abc\n"), 2, 2).empty());
    EXPECT_TRUE(s.run_styles.empty());

    s.subst.hidden_conditions = {"Print"};
    struct Case {
        const char* what;
        std::vector<std::string> conditions;
        doc::ChangeMark change;
        bool hidden;
    };
    // A run is hidden when all of its conditions are hidden, so one visible condition is enough to
    // show it, and a run without conditions is visible. A tracked deletion is hidden whatever its
    // conditions.
    const Case cases[] = {
        {"only a hidden condition", {"Print"}, doc::ChangeMark::None, true},
        {"a hidden and a visible condition", {"Print", "Web"}, doc::ChangeMark::None, false},
        {"no condition", {}, doc::ChangeMark::None, false},
        {"tracked deletion", {}, doc::ChangeMark::Deleted, true},
    };
    for (const Case& c : cases) {
        doc::CharAttrs a;
        a.conditions = c.conditions;
        a.change = c.change;
        // The run is 4 bytes long: one for "a", two for the accented letter and one for the line
        // end.
        auto glyphs = s.shape(story("a\u00E9\n", {{4, format("[None]", a)}}));
        if (!c.hidden) {
            // at() throws on an empty result, so a visible run that yields no glyphs still fails.
            EXPECT_GT(glyphs.at(0).advance, 0) << c.what;
            continue;
        }
        ASSERT_EQ(glyphs.size(), 2u) << c.what;  // no glyph for the line end
        // Hidden text keeps a glyph per character, with the word joiner standing in at zero
        // advance. text_ch, byte_pos and byte_len still describe the original letter, whose
        // position 1 and length 2 are in bytes.
        EXPECT_EQ(glyphs[1].ch, U'\u2060');
        EXPECT_EQ(glyphs[1].text_ch, U'\u00E9');
        EXPECT_EQ(glyphs[1].byte_pos, 1u);
        EXPECT_EQ(glyphs[1].byte_len, 2u);
        EXPECT_EQ(glyphs[1].advance, 0);
    }
}

TEST(ShapePara, OverlaysAndPrecedence) {
    Shaping s;
    s.styles.character.push_back(char_style("Big", attrs([](doc::CharAttrs& a) { a.size = 20.0; })));
    s.styles.character.push_back(char_style("Red", attrs([](doc::CharAttrs& a) { a.fill = "Red"; })));
    // Ranges are half-open byte offsets: glyphs 0 and 1 have only Big, 2 and 3 have both overlays,
    // and 4 and 5 have none and fall back to the base size of 12.
    s.extra = {{0, 4, "Big"}, {2, 4, "Red"}};
    auto glyphs = s.shape(story("abcdef"));
    ASSERT_EQ(glyphs.size(), 6u);
    auto style = [&](std::size_t i) { return s.run_styles[glyphs[i].style]; };
    EXPECT_EQ(style(0).size, 20);
    EXPECT_EQ(style(2).fill, "Red");
    EXPECT_EQ(style(2).size, 12);  // the later overlay alone applies
    EXPECT_EQ(style(4).size, 12);

    // The run's own override beats the overlay style.
    Shaping o;
    o.styles = s.styles;
    o.extra = {{0, 6, "Big"}};
    // Both runs lie under Big, but only the second sets a size itself, so glyph 0 gets 20 and
    // glyph 4 gets 8.
    auto local = o.shape(story("abcdef", {{3, format()}, {3, format("[None]", attrs([](doc::CharAttrs& a) {
                                                                     a.size = 8.0;
                                                                 }))}}));
    EXPECT_EQ(o.run_styles[local[0].style].size, 20);
    EXPECT_EQ(o.run_styles[local[4].style].size, 8);

    // Nested and GREP styles come in through the paragraph's lists; GREP wins.
    Shaping g;
    g.styles = s.styles;
    // Big applies through the first word, "ab", and the pattern matches only the "b". That letter
    // turns Red and returns to size 12, so the GREP style replaces the nested one instead of
    // adding to it.
    g.nested = {{"Big", true, 1, doc::NestedUntil::of(doc::NestedUntil::Kind::Words)}};
    g.grep = {{"Red", "b"}};
    auto both = g.shape(story("ab cd"));
    EXPECT_EQ(g.run_styles[both[0].style].size, 20);
    EXPECT_EQ(g.run_styles[both[1].style].fill, "Red");
    EXPECT_EQ(g.run_styles[both[1].style].size, 12);
}

// Equal run styles share one index, and asking again for an earlier one returns its old index. A
// change of font family or font style alone makes no new entry while the family is available. A
// change of fill does, and so does an unavailable family, because missing_font is part of the
// stored style.
TEST(ShapePara, InternedStyles) {
    Shaping s;
    auto fonts = fixture_fonts().with_fixture();
    StyleTable table{s.run_styles, s.families};
    doc::CharProps a;
    doc::CharProps b = a;
    b.fontFamily = "DejaVu Sans";
    b.fontStyle = "Bold";
    doc::CharProps c = a;
    c.fill = "Blue";
    EXPECT_EQ(table.intern(fonts, a), 0u);
    EXPECT_EQ(table.intern(fonts, b), 0u);
    EXPECT_EQ(table.intern(fonts, c), 1u);
    EXPECT_EQ(table.intern(fonts, a), 0u);
    doc::CharProps missing = a;
    missing.fontFamily = "No Such Family";
    EXPECT_EQ(table.intern(fonts, missing), 2u);
    EXPECT_TRUE(s.run_styles[2].missing_font);
}

TEST(ShapePara, CompositeFonts) {
    Shaping s;
    // The entry with no characters is the base for all text that the others do not claim. The Kana
    // entry takes only U+3042 and halves the size, so one run is shaped as "a", two kana and "b",
    // with sizes 12, 12 * 0.5 = 6, 6 and 12.
    doc::CompositeFont font{.name = "Mixed",
                            .entries = {{.name = "Base", .characters = "", .family = "Source Serif 4", .style = "Regular"},
                                        {.name = "Kana", .characters = "\u3042", .family = "Fixture CJK",
                                         .style = "Regular", .relativeSize = 0.5, .scaleOption = false}}};
    s.styles.compositeFonts.push_back(font);
    // The font is referred to by a path whose last part is its name in the style table.
    s.base.fontFamily = "CompositeFont/CompositeFont/Mixed";
    auto glyphs = s.shape(story("a\u3042\u3042b"));
    ASSERT_EQ(glyphs.size(), 4u);
    std::vector<double> sizes;
    for (const Glyph& g : glyphs) sizes.push_back(g.look->size);
    EXPECT_EQ(sizes, (std::vector<double>{12, 6, 6, 12}));
    EXPECT_EQ(glyphs[1].face->family, "Fixture CJK");
    EXPECT_EQ(glyphs[0].face->family, "Source Serif 4");
}

TEST(ShapePara, NoteReferenceMarks) {
    Shaping s;
    s.styles.character.push_back(char_style("Ref", attrs([](doc::CharAttrs& a) { a.fill = "Blue"; })));
    s.subst.note_ref_style = "Ref";
    s.subst.note_ref_position = doc::Position::Superscript;
    s.subst.note_numbers[1] = "3";
    auto glyphs = s.shape(story("a\uE00Ab\uE00Fc"));
    ASSERT_EQ(glyphs.size(), 5u);
    auto style = [&](std::size_t i) { return s.run_styles[glyphs[i].style]; };
    EXPECT_EQ(style(1).fill, "Blue");
    // The superscript position shrinks the mark to 58.3 percent of 12, although the Ref style
    // itself sets only a fill.
    EXPECT_NEAR(glyphs[1].look->size, 12 * 0.583, 1e-12);
    EXPECT_GT(glyphs[1].look->baseline_shift, 0);
    EXPECT_EQ(style(0).fill, "[Black]");
    EXPECT_EQ(glyphs[2].look->size, 12);
    EXPECT_EQ(style(3).fill, "[Black]");  // the endnote mark keeps the run's style, set superscript
    EXPECT_NEAR(glyphs[3].look->size, 12 * 0.583, 1e-12);
    EXPECT_EQ(glyphs[4].look->size, 12);
}

TEST(ShapePara, TateChuYoko) {
    Shaping s;
    doc::CharAttrs tcy;
    tcy.tateChuYoko = true;
    doc::CharAttrs tcy_offset = tcy;
    tcy_offset.tateChuYokoYOffset = 1.0;
    // The two digits are separate runs, since only the second has an offset, yet they must still
    // form one block.
    auto text = story("a12b", {{1, format()}, {1, format("[None]", tcy)}, {1, format("[None]", tcy_offset)},
                               {1, format()}});
    // Shaped while vertical is off, which gives the natural horizontal advances used below and
    // shows that the attribute has no effect in horizontal text.
    auto flat = s.shape(text);
    for (const Glyph& g : flat) EXPECT_FALSE(g.has_tcy);

    s.subst.vertical = true;
    auto glyphs = s.shape(text);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_FALSE(glyphs[0].has_tcy || glyphs[3].has_tcy);
    ASSERT_TRUE(glyphs[1].has_tcy && glyphs[2].has_tcy);
    double total = flat[1].advance + flat[2].advance;
    // The block takes one em of 12 along the line, shared equally by its two glyphs.
    EXPECT_DOUBLE_EQ(glyphs[1].advance, 6);
    EXPECT_DOUBLE_EQ(glyphs[2].advance, 6);
    EXPECT_DOUBLE_EQ(glyphs[1].tcy.em, 12);
    EXPECT_DOUBLE_EQ(glyphs[1].tcy.along, 6);
    // The first glyph has already moved the pen by 6, which is taken off again so that both digits
    // sit at the same place along the line, apart from the offset of 1.
    EXPECT_DOUBLE_EQ(glyphs[2].tcy.along, 1);  // 6 − 6 + the y offset
    // The pair is centred across the line: it starts half its natural width before the centre, and
    // the second digit follows after the first one's horizontal advance.
    EXPECT_DOUBLE_EQ(glyphs[1].tcy.across, -total / 2 + flat[1].offset_along);
    EXPECT_DOUBLE_EQ(glyphs[2].tcy.across, -total / 2 + flat[1].advance + flat[2].offset_along);
}

}  // namespace shape_para_test
