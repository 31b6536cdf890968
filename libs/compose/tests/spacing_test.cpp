/*
 * Runs apply_desired_spacing over glyphs made from short texts and checks what it changes in
 * place: break classes, hang, advances and horizontal scale. The kinsoku set and the rensuuji,
 * bunri-kinshi and Korean settings decide the classes and hanging, while the desired word, letter
 * and glyph spacing decide the widths. Expected values are written out per glyph, so a glyph's
 * place in the text is its index in the lists.
 */
#include "compose/spacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/para_attrs.h"
#include "glyph_text.h"

namespace brivane::compose {
namespace spacing_test {
namespace {

using testing::glyphs_of;

// Entry i is about the break between glyph i and the next: 0 forbids it, 1 allows it and 2 leaves
// it to the line breakers. The last glyph has no partner and keeps its 2 in the cases below.
std::vector<int> classes(const std::vector<shape::Glyph>& gs) {
    std::vector<int> out;
    for (const auto& g : gs) out.push_back(g.break_class);
    return out;
}

// One character per rule, so a case can set off a single rule by its choice of text.
doc::Kinsoku kinsoku_set() {
    doc::Kinsoku k;
    k.noStart = "。";
    k.noEnd = "「";
    k.inseparable = "‥";
    k.hanging = "、";
    return k;
}

TEST(DesiredSpacing, DefaultsChangeNoAdvance) {
    for (bool flag : {false, true}) {
        doc::ParaProps para;
        para.treatIdeographicSpaceAsSpace = flag;
        auto gs = glyphs_of("ab c\u3000d\u2002e");
        const auto before = gs;
        apply_desired_spacing(gs, para);
        for (std::size_t i = 0; i < gs.size(); ++i) {
            EXPECT_EQ(gs[i].advance, before[i].advance) << i;
            EXPECT_EQ(gs[i].scale_x, before[i].scale_x) << i;
            EXPECT_EQ(gs[i].ideographic_space, flag) << i;
            EXPECT_EQ(gs[i].hang, 0) << i;
        }
        // Index 4 is the ideographic space. Once it counts as a space, its look's space_width
        // becomes its own advance.
        EXPECT_EQ(gs[4].look->space_width, flag ? gs[4].advance : before[4].look->space_width);
    }
}

TEST(DesiredSpacing, BreakClasses) {
    doc::ParaProps plain;
    // Rensuuji is on by default, so it is turned off here and in the sets below to keep the digit
    // rule out of their results.
    plain.rensuuji = false;
    doc::ParaProps rensuuji;
    doc::ParaProps with_set;
    with_set.rensuuji = false;
    with_set.kinsoku = kinsoku_set();
    doc::ParaProps bunri = with_set;
    bunri.bunriKinshi = true;
    doc::ParaProps korean = with_set;
    korean.koreanCharBreaks = true;

    struct Case {
        const char* what;
        std::string text;
        doc::ParaProps para;
        std::vector<int> expected;
    };
    // In "漢。「漢" the first pair gets 0 because 。 may not start a line, the second gets 1, and the
    // third gets 0 because 「 may not end one.
    const Case cases[] = {
        {"no set: breakers decide", "漢字ab", plain, {2, 2, 2, 2}},
        {"rensuuji keeps ASCII digits together", "12a", rensuuji, {0, 2, 2}},
        {"rensuuji keeps full-width digits together", "１２", rensuuji, {0, 2}},
        {"digits part without rensuuji", "12", plain, {2, 2}},
        {"two different CJK characters", "漢字", with_set, {1, 2}},
        {"inseparable pair", "‥‥漢", with_set, {0, 1, 2}},
        {"repeated but separable", "漢漢", with_set, {1, 2}},
        {"no-start after, no-end before", "漢。「漢", with_set, {0, 1, 0, 2}},
        {"Latin pairs keep their class", "ab", with_set, {2, 2}},
        {"Hangul needs korean char breaks", "한국", with_set, {2, 2}},
        {"Hangul with korean char breaks", "한국", korean, {1, 2}},
        {"bunri-kinshi keeps doubled dashes", "——a", bunri, {0, 2, 2}},
        {"doubled dashes otherwise", "——a", with_set, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        auto gs = glyphs_of(c.text);
        apply_desired_spacing(gs, c.para);
        EXPECT_EQ(classes(gs), c.expected) << c.what;
    }
    // A class already 0 (jidori) stays.
    auto gs = glyphs_of("漢字");
    // This pair would otherwise get 1, as in the two-character case above.
    gs[0].break_class = 0;
    apply_desired_spacing(gs, with_set);
    EXPECT_EQ(gs[0].break_class, 0);
}

TEST(DesiredSpacing, HangingCharacters) {
    // Regular and Force give the same hang in this pass; None leaves it at 0.
    for (auto [hang, expected] : {std::pair{doc::KinsokuHang::None, 0.0}, std::pair{doc::KinsokuHang::Regular, 5.0},
                                  std::pair{doc::KinsokuHang::Force, 5.0}}) {
        doc::ParaProps para;
        para.kinsoku = kinsoku_set();
        para.kinsokuHang = hang;
        auto gs = glyphs_of("漢、漢。");
        apply_desired_spacing(gs, para);
        EXPECT_EQ(gs[1].hang, expected);
        EXPECT_EQ(gs[0].hang, 0);
        EXPECT_EQ(gs[2].break_class, 0);  // the no-start rule holds with or without hanging
    }
}

TEST(DesiredSpacing, DesiredSpacingOfAdvances) {
    doc::ParaProps words;
    words.wordSpaceDesired = 1.2;
    doc::ParaProps letters;
    letters.letterSpaceDesired = 0.1;
    doc::ParaProps scale;
    scale.glyphScaleDesired = 0.95;
    doc::ParaProps ideographic = words;
    ideographic.treatIdeographicSpaceAsSpace = true;

    // Text: a, space, en space, ideographic space, a zero-width mark, a jidori glyph.
    struct Case {
        const char* what;
        doc::ParaProps para;
        std::vector<double> advances;
        double scale_of_a;
    };
    // The plain space is 2.5 wide and the a is 5. Word spacing gives 2.5 × 1.2 = 3, and 5 × 1.2 =
    // 6 for the ideographic space when it counts. Letter spacing adds a tenth of the space, 0.25.
    // Glyph scaling gives 5 × 0.95 = 4.75. The en space stays at 5 throughout.
    const Case cases[] = {
        {"word spacing widens U+0020 only", words, {5, 3, 5, 5, 0, 5}, 1},
        {"ideographic space counts as a word space", ideographic, {5, 3, 5, 6, 0, 5}, 1},
        {"letter spacing", letters, {5.25, 2.5, 5, 5.25, 0, 5}, 1},
        {"glyph scaling leaves marks alone", scale, {4.75, 2.5, 5, 4.75, 0, 5}, 0.95},
    };
    for (const Case& c : cases) {
        auto gs = glyphs_of("a \u2002\u3000\u0301j");
        // The mark is given zero width by hand and the j its jidori flag; both must keep their
        // advance and scale in all four cases.
        gs[4].advance = 0;
        gs[5].look = gs[5].look.with([&](auto& l) { l.jidori = true; });
        // Saved first because the pass changes scale_x in place.
        const double sx = gs[0].scale_x;
        apply_desired_spacing(gs, c.para);
        for (std::size_t i = 0; i < gs.size(); ++i) EXPECT_DOUBLE_EQ(gs[i].advance, c.advances[i]) << c.what << " " << i;
        EXPECT_DOUBLE_EQ(gs[0].scale_x, sx * c.scale_of_a) << c.what;
        EXPECT_DOUBLE_EQ(gs[4].scale_x, sx) << c.what;
        EXPECT_DOUBLE_EQ(gs[5].scale_x, sx) << c.what;
    }
}

}  // namespace
}  // namespace spacing_test
}  // namespace brivane::compose
