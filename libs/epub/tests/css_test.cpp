// The stylesheet's rules from the paragraph and character styles.

#include <gtest/gtest.h>

#include "color/swatch.h"
#include "doc/styles/styles.h"
#include "epub/body.h"
#include "helpers.h"

namespace css_test {

namespace d = brivane::doc;
namespace epub = brivane::epub;

// The result points into the style list, and adding another style may move that list in memory.
// Finish with one style before adding the next, as the tests do by keeping each reference in its
// own block.
d::ParagraphStyle& add_para(d::Document& doc, std::string name) {
    d::ParagraphStyle s;
    s.name = std::move(name);
    s.basedOn = "[Basic Paragraph]";
    auto& list = d::make_mut(doc.styles).paragraph;
    list.push_back(std::move(s));
    return list.back();
}

// The declarations of the rule for `selector`, or "(none)".
std::string rule(const std::string& css, const std::string& selector) {
    // The newline and the " { " pin the selector at both ends, so "p.big" does not match
    // "p.big-2". A rule on the very first line of the sheet would not be found.
    const std::size_t at = css.find("\n" + selector + " { ");
    if (at == std::string::npos) return "(none)";
    // The 4 is the newline plus the three characters of " { ". The text returned keeps the space
    // before the closing brace, so expected strings end in one, and a rule without declarations
    // gives an empty string, distinct from "(none)".
    const std::size_t from = at + selector.size() + 4;
    return css.substr(from, css.find("}\n", from) - from);
}

d::ParagraphStyle& basic(d::Document& doc) {
    for (auto& s : d::make_mut(doc.styles).paragraph)
        if (s.name == d::BASIC_PARAGRAPH) return s;
    throw std::logic_error("no [Basic Paragraph]");
}

TEST(EpubStylesheet, ParagraphRules) {
    d::Document doc = helpers::document();
    // This size is what 1em stands for in the sheet. The other font sizes are divided by it: 15
    // becomes 1.500em and 12 becomes 1.200em.
    basic(doc).chars.size = 10.0;
    basic(doc).chars.fontFamily = "Serif";
    basic(doc).chars.fontStyle = "Regular";
    basic(doc).para.align = d::Align::Left;
    basic(doc).para.hyphenate = true;
    {
        d::ParagraphStyle& big = add_para(doc, "Big");
        big.chars.size = 15.0;
        // Has no counterpart in CSS and comes out as left.
        big.para.align = d::Align::TowardsSpine;
        big.para.spaceBefore = 5.0;
        big.para.leftIndent = 20.0;
        big.para.autoLeading = 1.2;
        big.chars.fontStyle = "Semibold Italic";
        // Tracking counts in thousandths of an em: 50 gives 0.050em. The zero in the next style
        // writes no letter-spacing at all.
        big.chars.tracking = 50.0;
    }
    {
        d::ParagraphStyle& fixed = add_para(doc, "Fixed");
        fixed.chars.size = 12.0;
        // Fixed leading is turned into a ratio to the style's own size, 18 / 12 = 1.500, not to
        // the base size of 10.
        fixed.chars.leading = d::Leading::points(18.0);
        fixed.chars.fontStyle = "Bold";
        fixed.chars.tracking = 0.0;
        // A fill that names no swatch writes no color declaration, instead of falling back to
        // black.
        fixed.chars.fill = "No such swatch";
        fixed.chars.capitalization = d::Capitalization::SmallCaps;
        fixed.chars.underline = true;
        fixed.chars.strikethrough = true;
        fixed.para.align = d::Align::FullyJustified;
        fixed.para.hyphenate = false;
    }
    add_para(doc, "big");  // the same slug: a class of its own
    // Holds the characters that matter inside a quoted CSS string. The backslash and the quote get
    // a backslash, while "<" and the newline become the hex escapes \3C and \A, each closed by a
    // space so that the next letter is not read as another digit.
    add_para(doc, "Sneaky").chars.fontFamily = "A\\B\"C</style>\nD";

    const std::string css = epub::stylesheet(doc);
    EXPECT_TRUE(
        css.starts_with("body { margin: 0 5%; font-size: 1em; }\nfigure { margin: 1em 0; text-align: center; "
                        "}\nfigure img { max-width: 100%; }\nh1, h2, h3, h4, h5, h6 { font-size: inherit; font-weight: inherit; margin: 0; }\n"));
    // The default fill, "[Black]", in whatever display colour the colour settings give it.
    const std::string big = rule(css, "p.big");
    // Compares the beginning only and stops at the "#", because the digits after it depend on the
    // colour settings.
    EXPECT_TRUE(big.starts_with(
        "text-align: left; margin: 0.500em 0.000em 0.000em 2.000em; text-indent: 0.000em; line-height: 1.200; "
        "hyphens: auto; -webkit-hyphens: auto; font-family: \"Serif\", serif; font-weight: 600; font-style: "
        "italic; font-size: 1.500em; letter-spacing: 0.050em; color: #"))
        << big;
    EXPECT_EQ(rule(css, "p.fixed"),
              "text-align: justify; margin: 0.000em 0.000em 0.000em 0.000em; text-indent: 0.000em; line-height: "
              "1.500; hyphens: manual; font-family: \"Serif\", serif; font-weight: bold; font-size: 1.200em; "
              "font-variant: small-caps; text-decoration: underline; text-decoration: line-through; ");
    EXPECT_NE(rule(css, "p.big-2"), "(none)");
    // A family name can close neither the string nor a style element around the sheet.
    EXPECT_NE(rule(css, "p.sneaky").find("font-family: \"A\\\\B\\\"C\\3C /style>\\A D\", serif; "), std::string::npos)
        << css;
    EXPECT_EQ(css.find("</style"), std::string::npos);
    // The built-in "no style" names have classes but no rules.
    EXPECT_EQ(rule(css, "p.no-paragraph-style"), "(none)");
    EXPECT_EQ(rule(css, "span.none"), "(none)");
}

TEST(EpubStylesheet, BaseBelowOnePointCountsAsOne) {
    d::Document doc = helpers::document();
    basic(doc).chars.size = 0.5;
    add_para(doc, "Twelve").chars.size = 12.0;
    // With a base of 1 the result is 12 / 1 = 12.000em. Dividing by the real 0.5 would give 24.
    EXPECT_NE(rule(epub::stylesheet(doc), "p.twelve").find("font-size: 12.000em; "), std::string::npos);
}

TEST(EpubStylesheet, CharacterRulesFromTheirOwnAttributes) {
    d::Document doc = helpers::document();
    basic(doc).chars.size = 10.0;
    brivane::color::Swatch red;
    red.name = "Rouge";
    red.value = brivane::color::SwatchValue::Color{brivane::color::Color::rgb(1.0f, 0.0f, 0.0f)};
    doc.swatches.push_back(red);
    auto& chars = d::make_mut(doc.styles).character;
    d::CharacterStyle strong;
    strong.name = "Strong";
    strong.chars.fontStyle = "Bold Italic";
    strong.chars.fill = "Rouge";
    // Half tint moves the colour halfway to white: red stays at ff, while green and blue rise from
    // 00 to 80, giving #ff8080.
    strong.chars.fillTint = 0.5f;
    // Measured against the basic paragraph's size, 8 / 10 = 0.800em.
    strong.chars.size = 8.0;
    chars.push_back(strong);
    d::CharacterStyle plain;
    plain.name = "Plain";
    plain.basedOn = "Strong";  // the chain plays no part
    chars.push_back(plain);
    const std::string css = epub::stylesheet(doc);
    EXPECT_EQ(rule(css, "span.strong"), "font-weight: bold; font-style: italic; color: #ff8080; font-size: 0.800em; ");
    // "Plain" sets nothing itself, so its rule is empty even though its base is bold and red. The
    // rule is still written, as the class exists.
    EXPECT_NE(css.find("\nspan.plain { }\n"), std::string::npos) << css;
}

}  // namespace css_test
