#include "doc/styles/table_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/record.h"

namespace brivane::doc {
namespace {

json::Value P(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

// The record read from `text` written back as compact text, or the reader's message.
template <class T>
std::string read_back(std::string_view text) {
    auto r = json::from_value<T>(P(text));
    if (!r) return r.error().message();
    json::TextSink sink(json::TextSink::Style::compact);
    json::write_to(*r, sink);
    return std::move(sink).take_text();
}

TEST(CellStyle, JsonForms) {
    struct Case {
        const char* input;
        std::string want;  // written back, or the message
    };
    const Case cases[] = {
        {R"({})", R"({"name":""})"},
        {R"([])", R"({"name":""})"},
        {R"({"name": "X", "fill": null, "insets": null, "vj": null, "other": 1})", R"({"name":"X"})"},
        {R"(["X", "[Black]"])", R"({"name":"X","fill":"[Black]"})"},
        {R"({"paragraphStyle": "Body", "vj": "center", "insets": [1, 2, 3.5, 4], "fillTint": 0.5, "name": "X"})",
         R"({"name":"X","fillTint":0.5,"insets":[1.0,2.0,3.5,4.0],"vj":"center","paragraphStyle":"Body"})"},
        {R"({"insets": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"insets": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"insets": 4})", "invalid type: integer `4`, expected an array of length 4"},
        {R"({"vj": "middle"})", "unknown variant `middle`, expected one of `top`, `center`, `bottom`, `justify`"},
        {R"({"fillTint": "x"})", "invalid type: string \"x\", expected f32"},
        {R"({"name": null})", "invalid type: null, expected a string"},
        {R"(["X", null, null, null, null, null, null, null])", "invalid length 8, expected fewer elements in array"},
        {R"("X")", "invalid type: string \"X\", expected struct CellStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_back<CellStyle>(c.input), c.want) << c.input;
}

TEST(TableStyle, JsonForms) {
    struct Case {
        const char* input;
        std::string want;
    };
    const Case cases[] = {
        {R"({})", R"({"name":""})"},
        {R"(["T", "H", "B"])", R"({"name":"T","header":"H","body":"B"})"},
        {R"({"spaceAfter": 6, "rightColumn": "R", "leftColumn": "L", "footer": null, "name": "T"})",
         R"({"name":"T","leftColumn":"L","rightColumn":"R","spaceAfter":6.0})"},
        {R"({"spaceBefore": "1"})", "invalid type: string \"1\", expected f64"},
        {R"({"header": 1})", "invalid type: integer `1`, expected a string"},
        {R"(["T", null, null, null, null, null, null, null, null, null, null])",
         "invalid length 11, expected fewer elements in array"},
        {R"(3)", "invalid type: integer `3`, expected struct TableStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_back<TableStyle>(c.input), c.want) << c.input;
}

}  // namespace
}  // namespace brivane::doc
