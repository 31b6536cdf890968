/*
 * Feeds JSON to the paragraph, character and object style records and compares the outcome with a
 * fixed string. In the tables a row goes through read_back, which yields either the record written
 * out again or the error message, so one expected column covers both success and failure. An
 * object style is also read into a struct and sent through the file text and back. The last test
 * shows that a copied style owns its nested lists.
 */
#include "doc/styles/text_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/record.h"
#include "style_test_util.h"

namespace brivane::doc {
namespace text_styles_test {
namespace {

using style_test::P;
using style_test::read_back;

// Null and a missing key mean the same for basedOn and nextStyle, and neither is written back. The
// other fields refuse null; para and chars are written even when empty, while an empty shortcut is
// left out. An array fills the fields in declaration order and may stop early once it has a name,
// so ["Body"] is enough, [] is too short and a seventh element is an error.
TEST(ParagraphStyle, JsonForms) {
    struct Case {
        const char* input;
        std::string want;  // written back (compact, declaration order), or the message
    };
    const Case cases[] = {
        {R"({"name": "Body"})", R"({"name":"Body","para":{},"chars":{}})"},
        {R"({"name": "Body", "basedOn": null, "nextStyle": null, "other": [1, 2]})",
         R"({"name":"Body","para":{},"chars":{}})"},
        {R"({"shortcut": "", "nextStyle": "Body", "name": "Head/Title", "basedOn": "Body",
            "para": {"spaceBefore": 6}, "chars": {"size": 18}})",
         R"({"name":"Head/Title","basedOn":"Body","nextStyle":"Body","para":{"spaceBefore":6.0},"chars":{"size":18.0}})"},
        {R"({"name": "K", "shortcut": "Ctrl+1"})", R"({"name":"K","para":{},"chars":{},"shortcut":"Ctrl+1"})"},
        {R"({"basedOn": "Body"})", "missing field `name`"},
        {R"({"name": null})", "invalid type: null, expected a string"},
        {R"({"name": "X", "shortcut": null})", "invalid type: null, expected a string"},
        {R"({"name": "X", "para": null})", "invalid type: null, expected struct ParaAttrs"},
        {R"({"name": "X", "chars": null})", "invalid type: null, expected struct CharAttrs"},
        {R"({"name": "X", "basedOn": 3})", "invalid type: integer `3`, expected a string"},
        {R"({"name": "X", "para": {"spaceBefore": "6pt"}})", "invalid type: string \"6pt\", expected f64"},
        {R"(["Body"])", R"({"name":"Body","para":{},"chars":{}})"},
        {R"(["Body", null, "Next", {}, {"size": 9}, "S"])",
         R"({"name":"Body","nextStyle":"Next","para":{},"chars":{"size":9.0},"shortcut":"S"})"},
        {R"([])", "invalid length 0, expected struct ParagraphStyle with 6 elements"},
        {R"(["A", null, null, {}, {}, "", 7])", "invalid length 7, expected fewer elements in array"},
        {R"("Body")", "invalid type: string \"Body\", expected struct ParagraphStyle"},
    };
    // One assertion serves the whole table, so the input is printed to tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(read_back<ParagraphStyle>(c.input), c.want) << c.input;
}

// There is no nextStyle or para here, so the array order is name, basedOn, chars, shortcut, and a
// fifth element is one too many.
TEST(CharacterStyle, JsonForms) {
    struct Case {
        const char* input;
        std::string want;
    };
    const Case cases[] = {
        {R"({"name": "Em"})", R"({"name":"Em","chars":{}})"},
        {R"({"name": "Em", "basedOn": null, "shortcut": ""})", R"({"name":"Em","chars":{}})"},
        {R"({"name": "Em", "basedOn": "Base", "chars": {"fontStyle": "Italic"}, "shortcut": "F2"})",
         R"({"name":"Em","basedOn":"Base","chars":{"fontStyle":"Italic"},"shortcut":"F2"})"},
        {R"({"chars": {}})", "missing field `name`"},
        {R"({"name": "X", "chars": null})", "invalid type: null, expected struct CharAttrs"},
        {R"({"name": "X", "shortcut": null})", "invalid type: null, expected a string"},
        {R"(["Em", "Base"])", R"({"name":"Em","basedOn":"Base","chars":{}})"},
        {R"([])", "invalid length 0, expected struct CharacterStyle with 4 elements"},
        {R"(["A", null, {}, "", 1])", "invalid length 5, expected fewer elements in array"},
        {R"(true)", "invalid type: boolean `true`, expected struct CharacterStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_back<CharacterStyle>(c.input), c.want) << c.input;
}

TEST(ObjectStyle, JsonForms) {
    struct Case {
        const char* input;
        std::string want;
    };
    const Case cases[] = {
        {R"({})", R"({"name":""})"},
        {R"([])", R"({"name":""})"},
        {R"({"name": "Frame", "basedOn": null, "fill": null, "stroke": null, "paragraphStyle": null,
            "textFrame": null, "Fill": 1})",
         R"({"name":"Frame"})"},
        {R"({"name": "F", "basedOn": "G", "fill": {"swatch": "[Black]"}, "paragraphStyle": "Body"})",
         R"({"name":"F","basedOn":"G","fill":{"swatch":"[Black]","tint":1.0,"overprint":false},"paragraphStyle":"Body"})"},
        {R"(["F", null, null, null, "Body"])", R"({"name":"F","paragraphStyle":"Body"})"},
        {R"({"name": null})", "invalid type: null, expected a string"},
        {R"({"fill": "[Black]"})", "invalid type: string \"[Black]\", expected struct Fill"},
        {R"({"stroke": 1})", "invalid type: integer `1`, expected struct Stroke"},
        {R"({"textFrame": true})", "invalid type: boolean `true`, expected struct TextFrameOptions"},
        {R"({"paragraphStyle": []})", "invalid type: sequence, expected a string"},
        {R"(["F", null, null, null, null, null, null])", "invalid length 7, expected fewer elements in array"},
        {R"("F")", "invalid type: string \"F\", expected struct ObjectStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_back<ObjectStyle>(c.input), c.want) << c.input;

    // No row above keeps a textFrame, so one is read here and checked as a struct.
    auto framed = json::from_value<ObjectStyle>(P(R"({"name": "Two", "textFrame": {"columns": 2}})"));
    ASSERT_TRUE(framed.has_value()) << framed.error().message();
    ASSERT_TRUE(framed->textFrame.has_value());
    EXPECT_EQ(framed->textFrame->columns, 2u);
    // Both sides hold either a style or an error, so a failed second read shows up as a mismatch.
    EXPECT_EQ(json::from_text<ObjectStyle>(*json::to_file_text(*framed)), framed);
}

// Both lists sit in optional vectors inside nested attributes. Were they shared by copies, the
// edits through b would leave a with two tabs and "smcp".
TEST(TextStyles, CopiesShareNothing) {
    ParagraphStyle a;
    a.name = "A";
    a.para.tabs = std::vector<TabStop>{TabStop{}};
    a.chars.otfFeatures = std::vector<std::string>{"liga"};
    ParagraphStyle b = a;
    b.para.tabs->push_back(TabStop{});
    b.chars.otfFeatures->front() = "smcp";
    EXPECT_EQ(a.para.tabs->size(), 1u);
    EXPECT_EQ(a.chars.otfFeatures->front(), "liga");
}

}  // namespace
}  // namespace text_styles_test
}  // namespace brivane::doc
