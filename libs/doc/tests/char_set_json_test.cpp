/*
 * Exercises set_json, which sets one field of an override record from a key and a JSON value. The
 * key is matched loosely, the value is converted to the type of the field, and null removes the
 * override. A refused key or value yields an error and must leave the record untouched, so the
 * failure tests keep a copy from before the call and compare with it. Error messages are compared
 * in full, which makes their wording part of the tested behaviour.
 */
#include "doc/attrs/char_attrs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

#include "json/parse.h"
#include "json/record.h"

namespace char_set_json_test {

using namespace brivane::doc;
using brivane::json::Tri;
using brivane::json::Value;

namespace {
// ASSERT macros need a function that returns void, so bad text is reported with EXPECT and
// replaced by null. The calling test then goes on, and set_json would treat that null as a request
// to clear.
Value parse(std::string_view text) {
    auto v = brivane::json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : Value();
}
}  // namespace

TEST(CharSetJson, KeySpellings) {
    // Case and underscores do not matter, wherever the underscores stand: "__Font_Family" and
    // "fontfamily" name the same field.
    const std::vector<std::string> keys = {"font_family", "fontFamily",   "FontFamily",    "FONT_FAMILY",
                                           "fontfamily",  "font__family", "_font_family_", "__Font_Family"};
    for (const auto& key : keys) {
        CharAttrs a;
        ASSERT_TRUE(a.set_json(key, Value("Arial"))) << key;
        EXPECT_EQ(a.fontFamily, "Arial") << key;
        // Exactly one field may be set, so a key that also touched another field would fail here.
        EXPECT_EQ(a.count(), 1u);
    }
    // A name of many words must match both without any word marks and with an underscore before
    // the single letter x.
    const std::vector<std::string> long_keys = {"tate_chu_yoko_x_offset", "tateChuYokoXOffset", "TATECHUYOKOXOFFSET"};
    for (const auto& key : long_keys) {
        CharAttrs a;
        ASSERT_TRUE(a.set_json(key, Value(2.5))) << key;
        EXPECT_EQ(a.tateChuYokoXOffset, 2.5);
    }
}

TEST(CharSetJson, UnknownKeys) {
    // Only underscores are ignored: a hyphen or a space, even at either end, makes the key
    // unknown. The empty key and "___" have no name left to match, and the two bytes outside ASCII
    // before "size" are not skipped.
    const std::vector<std::string> keys = {"font-family", "font family",  " font_family", "font_family ", "",
                                           "___",         "fontFamilies", "\xC3\x89size"};
    for (const auto& key : keys) {
        CharAttrs a;
        // The record starts with something in it, so that a failed call which cleared it would be
        // noticed.
        a.size = 3.0;
        const CharAttrs before = a;
        auto r = a.set_json(key, Value("Arial"));
        ASSERT_FALSE(r) << key;
        // The message quotes the key as it was given, not a form with the underscores removed.
        EXPECT_EQ(r.error().message(), "unknown attribute `" + key + "`");
        EXPECT_EQ(a, before);
    }
}

// A value tree built in memory can hold what no text could: such values are refused and leave
// the attributes as they were, so that a saved document always opens again.
TEST(CharSetJson, TextAndNumbersEnterValid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string key;
        Value value;
        std::string error;
    };
    // Each bad byte shows up as one replacement character, U+FFFD, which is EF BF BD in UTF-8: two
    // bad bytes give two, and the three bytes of the surrogate give three. For kerning and leading
    // the bad number sits inside an object or an array, so the check has to reach nested values as
    // well.
    const std::vector<Case> cases = {
        {"fontFamily", Value("Bad\xff\xfe"),
         "invalid value: string \"Bad\xef\xbf\xbd\xef\xbf\xbd\", expected a string in UTF-8"},
        {"fontStyle", Value("\xed\xa0\x80"), "invalid value: string \"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\", expected a string in UTF-8"},
        {"kerning", Value{{"kind", "manual"}, {"value", nan}}, "invalid value: floating point `NaN`, expected a finite f64"},
        {"leading", Value::array({"points", -std::numeric_limits<double>::infinity()}),
         "invalid value: floating point `-inf`, expected a finite f64"},
    };
    for (const Case& c : cases) {
        CharAttrs a;
        a.size = 3.0;
        const CharAttrs before = a;
        auto r = a.set_json(c.key, c.value);
        ASSERT_FALSE(r) << c.key;
        // The key comes first, followed by the reason.
        EXPECT_EQ(r.error().message(), c.key + ": " + c.error);
        EXPECT_EQ(a, before);
        // The refused value must not have got in: the record still holds just a finite size and
        // can be written out.
        EXPECT_TRUE(brivane::json::to_file_text(a));
    }
}

TEST(CharSetJson, NullClears) {
    CharAttrs a;
    // Clearing a field that was never set succeeds and changes nothing.
    ASSERT_TRUE(a.set_json("size", Value()));
    EXPECT_TRUE(a.is_empty());
    a.underlineWeight = Tri<double>::automatic();
    ASSERT_TRUE(a.set_json("underline_weight", Value()));
    // Null leads to unset, not to automatic, even for a field that can hold both; automatic was
    // set directly above.
    EXPECT_TRUE(a.underlineWeight.is_unset());
    ASSERT_TRUE(a.set_json("underline_weight", Value(0.5)));
    EXPECT_EQ(a.underlineWeight, Tri<double>(0.5));
    a.otfFeatures = std::vector<std::string>{"liga"};
    ASSERT_TRUE(a.set_json("otf_features", Value()));
    EXPECT_FALSE(a.otfFeatures);
}

TEST(CharSetJson, Values) {
    // An empty error text marks a case that must succeed.
    struct Case {
        std::string key;
        std::string value;
        std::string error;
    };
    // The integer field jidori goes by how the number is written: 2 passes but 2.0 is a wrong
    // type, while size takes 12 as well as a fraction. -1 and 4294967296, one above the largest
    // u32, are integers out of range and so give "invalid value" instead of "invalid type". A unit
    // variant may be written as a map if its content is null, but not if it is an empty map.
    const std::vector<Case> cases = {
        {"size", "12", ""},
        {"size", "\"12\"", "size: invalid type: string \"12\", expected f64"},
        {"size", "-3", ""},
        {"jidori", "2", ""},
        {"jidori", "2.0", "jidori: invalid type: floating point `2.0`, expected u32"},
        {"jidori", "2.5", "jidori: invalid type: floating point `2.5`, expected u32"},
        {"jidori", "-1", "jidori: invalid value: integer `-1`, expected u32"},
        {"jidori", "4294967296", "jidori: invalid value: integer `4294967296`, expected u32"},
        {"jidori", "4294967295", ""},
        {"fill_tint", "0.1", ""},
        {"underline", "1", "underline: invalid type: integer `1`, expected a boolean"},
        {"underline", "\"true\"", "underline: invalid type: string \"true\", expected a boolean"},
        {"otf_features", "[\"liga\", \"-kern\"]", ""},
        {"otf_features", "[\"liga\", 3]", "otf_features: invalid type: integer `3`, expected a string"},
        {"otfFeatures", "\"liga\"", "otfFeatures: invalid type: string \"liga\", expected a sequence"},
        {"fontFamily", "5", "fontFamily: invalid type: integer `5`, expected a string"},
        {"position", "\"superscript\"", ""},
        {"position", "\"middle\"",
         "position: unknown variant `middle`, expected one of `normal`, `superscript`, `subscript`, `otSuperscript`, "
         "`otSubscript`, `otNumerator`, `otDenominator`"},
        {"digits", "{\"arabic\": {}}", "digits: invalid type: map, expected unit"},
        {"digits", "{\"arabic\": null}", ""},
        {"leading_model", "\"akiBelow\"", ""},
        {"leading_model", "3", "leading_model: invalid type: integer `3`, expected string or map"},
        {"character_direction", "\"rightToLeft\"", ""},
        {"kerning", "{\"kind\": \"manual\", \"value\": -20}", ""},
        {"kerning", "\"metrics\"",
         "kerning: invalid type: string \"metrics\", expected adjacently tagged enum Kerning"},
        {"leading", "14", "leading: invalid type: integer `14`, expected adjacently tagged enum Leading"},
        {"underline_offset", "\"x\"", "underline_offset: invalid type: string \"x\", expected f64"},
    };
    for (const auto& c : cases) {
        CharAttrs a;
        a.jidori = 7;
        // Earlier values stand in the fields that the failing cases aim at. For ["liga", 3] the
        // list must remain "smcp"; storing "liga" before meeting the 3 would break the comparison
        // below.
        a.otfFeatures = std::vector<std::string>{"smcp"};
        const CharAttrs before = a;
        // Values go through the parser because 2 and 2.0 must stay an integer and a floating point
        // number, as they are in text.
        auto r = a.set_json(c.key, parse(c.value));
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.key << " " << c.value << ": " << (r ? "" : r.error().message());
        } else {
            ASSERT_FALSE(r) << c.key << " " << c.value;
            EXPECT_EQ(r.error().message(), c.error);
            EXPECT_EQ(a, before) << c.key;
        }
    }
}

TEST(CharSetJson, StoredValues) {
    CharAttrs a;
    ASSERT_TRUE(a.set_json("size", Value(12)));
    // An integer in the JSON ends up as a double in the field.
    EXPECT_EQ(a.size, 12.0);
    ASSERT_TRUE(a.set_json("fill_tint", parse("0.1")));
    // The field is a float, so the expected value needs the suffix: 0.1f and the double 0.1 are
    // different numbers.
    EXPECT_EQ(a.fillTint, 0.1f);
    // A repeated tag is kept, and the order stays as given.
    ASSERT_TRUE(a.set_json("otf_features", parse("[\"liga\", \"-kern\", \"liga\"]")));
    EXPECT_EQ(a.otfFeatures, (std::vector<std::string>{"liga", "-kern", "liga"}));
    ASSERT_TRUE(a.set_json("kerning", parse("{\"kind\": \"manual\", \"value\": -20}")));
    EXPECT_EQ(a.kerning, Kerning::manual(-20));
    ASSERT_TRUE(a.set_json("position", Value("otNumerator")));
    EXPECT_EQ(a.position, Position::OtNumerator);
    ASSERT_TRUE(a.set_json("diacritic_position", Value("openTypeFromBaseline")));
    EXPECT_EQ(a.diacriticPosition, DiacriticPosition::OpenTypeFromBaseline);
    // The largest u32 must arrive whole; passing it through a signed 32-bit integer would not
    // preserve it.
    ASSERT_TRUE(a.set_json("jidori", Value(4294967295u)));
    EXPECT_EQ(a.jidori, 4294967295u);
    // Seven different keys were set on the same record, so none of the calls removed what an
    // earlier one had stored.
    EXPECT_EQ(a.count(), 7u);
}

}  // namespace char_set_json_test
