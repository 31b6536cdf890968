/*
 * Tests ParaAttrs::set_json, which sets one attribute from a key and a JSON value. The key is
 * matched without regard to case or underscores, the value is read as the attribute's own type,
 * and null clears the attribute. A refused call reports an error that quotes the key as the caller
 * spelled it and leaves the set as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/para_attrs.h"
#include "json/record.h"

namespace para_set_json_test {

using namespace brivane::doc;
namespace json = brivane::json;

namespace {

// EXPECT_TRUE records a bad text but does not end the test, so a default value is returned to let
// the caller carry on.
json::Value P(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

// Success comes back as a marker string, so a value accepted by mistake shows up as an ordinary
// text mismatch. The set is passed by reference so that the caller can inspect it afterwards.
std::string set_error(ParaAttrs& a, std::string_view key, std::string_view value) {
    auto st = a.set_json(key, P(value));
    return st ? std::string("(no error)") : st.error().message();
}

}  // namespace

TEST(ParaSetJson, KeysMatchWithoutCaseOrUnderscores) {
    // All five spellings reduce to "leftindent" once case and underscores are dropped, including
    // leading, doubled and trailing underscores.
    for (const char* key : {"left_indent", "leftIndent", "LEFT_INDENT", "leftindent", "_left__indent_"}) {
        ParaAttrs a;
        ASSERT_TRUE(a.set_json(key, P("7")).has_value()) << key;
        EXPECT_EQ(a.leftIndent, 7.0) << key;
        EXPECT_EQ(a.count(), 1u) << key;
    }
    ParaAttrs t;
    ASSERT_TRUE(t.set_json("treatIdeographicSpaceAsSpace", P("true")).has_value());
    ASSERT_TRUE(t.set_json("treat_ideographic_space_as_space", P("true")).has_value());
    EXPECT_EQ(t.treatIdeographicSpaceAsSpace, std::optional(true));
    ParaAttrs u;
    // A hyphen or a space is kept as part of the key, so these match nothing, and the message
    // repeats the key unchanged.
    EXPECT_EQ(set_error(u, "left-indent", "7"), "unknown attribute `left-indent`");
    EXPECT_EQ(set_error(u, " left_indent", "7"), "unknown attribute ` left_indent`");
    EXPECT_TRUE(u.is_empty());
}

TEST(ParaSetJson, EveryKeyIsReachable) {
    // The default record supplies a valid value of the right type for each key, so no table of
    // samples has to be kept up to date.
    const json::Value defaults = json::to_value(ParaProps::defaults());
    std::size_t n = 0;
    json::for_each_field<ParaAttrs>([&](const auto& f) {
        ParaAttrs a;
        // The snake-case spelling of the key.
        std::string snake;
        for (char c : f.key) {
            // Turns leftIndent into left_indent: each capital becomes an underscore followed by
            // its small letter.
            if (c >= 'A' && c <= 'Z') snake += '_', snake += static_cast<char>(c - 'A' + 'a');
            else snake += c;
        }
        const json::Value& value = defaults[std::string(f.key)];
        auto st = a.set_json(snake, value);
        ASSERT_TRUE(st.has_value()) << snake << ": " << st.error().message();
        // Null clears; any other value sets.
        EXPECT_EQ(a.count(), value.is_null() ? 0u : 1u) << snake;
        ++n;
    });
    // Also guards the loop itself: had no field been visited, none of the checks inside it would
    // have run.
    EXPECT_EQ(n, 74u);
}

TEST(ParaSetJson, NullClearsAndNeverMakesTheMiddleState) {
    ParaAttrs a;
    // The three attributes start in different states, automatic, a value and a list, and null has
    // to unset each of them. In the JSON of a whole set, null stands for automatic instead, so the
    // two meanings must not be mixed up.
    a.startAt = json::Tri<std::uint32_t>::automatic();
    a.kinsoku = Kinsoku{"K", "", "", "", ""};
    a.tabs = std::vector<TabStop>{TabStop{1, TabAlign::Left, "", ""}};
    for (const char* key : {"start_at", "kinsoku", "tabs"}) ASSERT_TRUE(a.set_json(key, P("null")));
    EXPECT_TRUE(a.is_empty());
}

TEST(ParaSetJson, Values) {
    // One set collects all the values below. Where start_at is set twice, the later value replaces
    // the earlier one.
    ParaAttrs a;
    ASSERT_TRUE(a.set_json("start_at", P("1")));
    EXPECT_EQ(a.startAt, json::Tri<std::uint32_t>(1u));
    // Zero is a value like any other and does not clear the attribute; the same holds for the
    // empty list and the empty string below.
    ASSERT_TRUE(a.set_json("start_at", P("0")));
    EXPECT_EQ(a.startAt, json::Tri<std::uint32_t>(0u));
    ASSERT_TRUE(a.set_json("kinsoku", P(R"({"name": "Hard", "noStart": "\u3001"})")));
    EXPECT_EQ(a.kinsoku.value().noStart, "\u3001");
    ASSERT_TRUE(a.set_json("tabs", P("[]")));
    ASSERT_TRUE(a.tabs.has_value());
    EXPECT_TRUE(a.tabs->empty());
    ASSERT_TRUE(a.set_json("border_weights", P("[4, 3, 2, 1]")));
    EXPECT_EQ(a.borderWeights, std::optional(Sides{4, 3, 2, 1}));
    ASSERT_TRUE(a.set_json("hyph_min_word", P("3")));
    EXPECT_EQ(a.hyphMinWord, std::optional<std::uint32_t>(3));
    ASSERT_TRUE(a.set_json("direction", P(R"({"rightToLeft": null})")));
    EXPECT_EQ(a.direction, std::optional(TextDirection::RightToLeft));
    ASSERT_TRUE(a.set_json("span_columns", P(R"(["span", 2])")));
    EXPECT_EQ(a.spanColumns, std::optional(SpanColumns::span(2)));
    ASSERT_TRUE(a.set_json("rule_above", P(R"({"on": true})")));
    EXPECT_TRUE(a.ruleAbove->on);
    ASSERT_TRUE(a.set_json("paragraph_kashida_width", P("2.5")));
    EXPECT_EQ(a.paragraphKashidaWidth, json::Tri<double>(2.5));
    ASSERT_TRUE(a.set_json("shading_tint", P("0.3")));
    EXPECT_EQ(a.shadingTint, std::optional(0.3f));
    ASSERT_TRUE(a.set_json("bullet_char", P(R"("")")));
    EXPECT_EQ(a.bulletChar, std::optional<std::string>(""));
    // The unclosed bracket is accepted, because the pattern is stored without being checked as an
    // expression.
    ASSERT_TRUE(a.set_json("grep_styles", P(R"([{"style": "S", "pattern": "[0-9"}])")));
    EXPECT_EQ(a.grepStyles->front().pattern, "[0-9");
    // Related attributes stay independent.
    EXPECT_FALSE(a.shadingOn.has_value());
}

TEST(ParaSetJson, RefusedValuesChangeNothing) {
    ParaAttrs a;
    a.tabs = std::vector<TabStop>{TabStop{5, TabAlign::Left, "", ""}};
    a.borderWeights = Sides{1, 1, 1, 1};
    a.startAt = 9u;
    // The snapshot holds a tab list, border weights and a start number, so a refused value that
    // had been partly written would show.
    const ParaAttrs before = a;
    // Some values fail late: in the first tabs row the first tab is good and the second lacks its
    // position, and in [1, "2", 3, 4] the first weight is good. The whole value must therefore be
    // read before the attribute is touched. 1e39 is beyond the range of a float, so it is refused
    // too.
    const std::vector<std::tuple<const char*, const char*, std::string>> cases{
        {"start_at", "-1", "start_at: invalid value: integer `-1`, expected u32"},
        {"start_at", "1.5", "start_at: invalid type: floating point `1.5`, expected u32"},
        {"hyph_min_word", "3.0", "hyph_min_word: invalid type: floating point `3.0`, expected u32"},
        {"kinsoku", R"("HardKinsoku")", "kinsoku: invalid type: string \"HardKinsoku\", expected struct Kinsoku"},
        {"tabs", R"([{"position": 1}, {"align": "left"}])", "tabs: missing field `position`"},
        {"tabs", R"({"position": 1})", "tabs: invalid type: map, expected a sequence"},
        {"border_weights", "[1, 2, 3]", "border_weights: invalid length 3, expected an array of length 4"},
        {"border_weights", "[1, 2, 3, 4, 5]", "border_weights: invalid length 5, expected fewer elements in array"},
        {"border_weights", R"([1, "2", 3, 4])", "border_weights: invalid type: string \"2\", expected f64"},
        {"border_weights", "7", "border_weights: invalid type: integer `7`, expected an array of length 4"},
        {"Align", R"("char")",
         "Align: unknown variant `char`, expected one of `left`, `center`, `right`, `leftJustified`, "
         "`centerJustified`, `rightJustified`, `fullyJustified`, `towardsSpine`, `awayFromSpine`"},
        {"span_columns", R"({"kind": "span"})", "span_columns: missing field `columns`"},
        {"rule_below", "true", "rule_below: invalid type: boolean `true`, expected struct Rule"},
        {"shading_tint", "1e39",
         "shading_tint: invalid value: floating point `1000000000000000000000000000000000000000.0`, "
         "expected a finite f32"},
        {"list_name", "5", "list_name: invalid type: integer `5`, expected a string"},
        {"kinsoku_hang", R"("hang")",
         "kinsoku_hang: unknown variant `hang`, expected one of `none`, `regular`, `force`"},
        {"nested_styles", R"([{"until": "words"}])",
         "nested_styles: invalid type: string \"words\", expected adjacently tagged enum NestedUntil"},
    };
    for (const auto& [key, value, message] : cases) {
        EXPECT_EQ(set_error(a, key, value), message) << key << " " << value;
        // Checked after each row, because all rows share one set and a change would otherwise be
        // blamed on a later row.
        EXPECT_EQ(a, before) << key << " " << value;
    }
}

}  // namespace para_set_json_test
