#include <string>

#include <gtest/gtest.h>

#include "doc/story.h"
#include "json/record.h"

namespace brivane::doc {
namespace {

// Reads `text` as a T and gives its command-value form (compact, keys by name), or the error.
template <class T>
std::string read_back(std::string_view text) {
    auto v = json::parse(text);
    if (!v) return "parse: " + v.error().message();
    auto r = json::from_value<T>(*v);
    if (!r) return "error: " + r.error().message();
    return json::to_compact_text(*r);
}

// Reads `text` as a T and gives its file form, or the error.
template <class T>
std::string file_form(std::string_view text) {
    auto r = json::from_text<T>(text);
    if (!r) return "error: " + r.error().message();
    auto out = json::to_file_text(*r);
    return out ? *out : "write error: " + out.error().message();
}

struct Case {
    std::string input;
    std::string expected;
};

TEST(StoryJson, ParagraphFormats) {
    const Case cases[] = {
        {R"({"style":"[Basic Paragraph]"})", R"({"style":"[Basic Paragraph]"})"},
        {R"(["Body"])", R"({"style":"Body"})"},
        {R"(["Body", {"spaceAfter": 3}, {"size": 9}, 4])",
         R"({"chars":{"size":9.0},"para":{"spaceAfter":3.0},"style":"Body","table":4})"},
        {R"({"style":"A","para":{},"chars":{},"table":null,"other":1})", R"({"style":"A"})"},
        {R"({"para":{}})", "error: missing field `style`"},
        {R"([])", "error: invalid length 0, expected struct ParaFormat with 4 elements"},
        {R"(["A", {}, {}, null, 1])", "error: invalid length 5, expected fewer elements in array"},
        {R"("A")", "error: invalid type: string \"A\", expected struct ParaFormat"},
        {R"({"style":"A","table":-1})", "error: invalid value: integer `-1`, expected u64"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<ParaFormat>(c.input), c.expected) << c.input;
}

TEST(StoryJson, Runs) {
    const Case cases[] = {
        {R"({"len":3,"style":"[None]"})", R"({"len":3,"style":"[None]"})"},
        {R"({"len":3,"style":"B","over":{"size":9},"extra":true})", R"({"len":3,"over":{"size":9.0},"style":"B"})"},
        {R"({"style":"B"})", "error: missing field `len`"},
        {R"({})", "error: missing field `len`"},
        {R"({"len":3})", "error: missing field `style`"},
        {R"([3,"B"])", "error: invalid type: sequence, expected struct CharRun"},
        {R"({"len":-3,"style":"B"})", "error: invalid value: integer `-3`, expected u64"},
        {R"({"len":3,"style":"B","over":{}})", R"({"len":3,"style":"B"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<CharRun>(c.input), c.expected) << c.input;
}

TEST(StoryJson, FormatsAreWrittenInDeclarationOrderWithoutEmptyOverrides) {
    EXPECT_EQ(file_form<CharRun>(R"({"over":{"size":9},"style":"B","len":3})"),
              "{\n  \"len\": 3,\n  \"style\": \"B\",\n  \"over\": {\n    \"size\": 9.0\n  }\n}");
    EXPECT_EQ(file_form<ParaFormat>(R"({"table":2,"style":"P"})"), "{\n  \"style\": \"P\",\n  \"table\": 2\n}");
}

}  // namespace
}  // namespace brivane::doc
