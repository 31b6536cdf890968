/*
 * Checks how character attributes are written to JSON and read back, comparing output text and
 * error messages word for word. Two record types are exercised: CharAttrs, where a field may be
 * unset and is then omitted, and CharProps, which is written with a value or null for all 54
 * fields. Most tests walk a table of inputs and expected results, turning JSON text into a Value
 * tree first and handing that tree to the reader. A read mode accompanies many cases, because
 * buffered reading accepts some extra forms and words one length error differently. Changing a
 * field's order, an enumeration's names or an error text therefore means changing the tables too.
 */
#include "doc/attrs/char_attrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/parse.h"
#include "json/record.h"
#include "json/write.h"

namespace char_json_test {

using namespace brivane::doc;
namespace json = brivane::json;
using json::Tri;
using json::Value;

namespace {

// Turns test text into a tree. A syntax error is recorded with EXPECT rather than ASSERT, since
// ASSERT cannot be used in a function that returns a value; the test then carries on with a
// default Value.
Value parse(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : Value();
}

// Writes through the sink in pretty style, so expected strings must contain the line breaks and
// the two-space indent. The sink is moved from to take its text and is not used afterwards.
std::string file_text(const CharAttrs& a) {
    json::TextSink sink(json::TextSink::Style::pretty);
    write_json(sink, a);
    return std::move(sink).take_text();
}

// Folds both outcomes into one string, which lets a single table hold accepted and refused inputs:
// "ok" stands for success, anything else is the error message. The value that was read is dropped,
// so an "ok" row proves acceptance and not the resulting value.
std::string read_error(std::string_view text, json::ReadMode mode = {}) {
    auto r = read_char_attrs(parse(text), mode);
    return r ? std::string("ok") : r.error().message();
}

// Passed to the readers to select buffered reading; a plain {} in the tables selects the default
// mode.
constexpr json::ReadMode buffered{true};

}  // namespace

// Fields are assigned out of order on purpose of the check: xmlTag is set first yet must come out
// last. An empty string, an empty list and an automatic value all count as set and are written as
// "", [] and null, while unset fields leave no key at all. That is why a default CharAttrs gives
// "{}".
TEST(CharAttrsJson, WritesSetFieldsInDeclarationOrder) {
    EXPECT_EQ(file_text(CharAttrs{}), "{}");
    CharAttrs a;
    a.xmlTag = "";
    a.fontStyle = "Bold";
    a.leadingAki = Tri<double>::automatic();
    // This writer prints the float in its short form, 0.3. The tree built by to_json for CharProps
    // widens floats to double instead and prints 0.30000001192092896 for the same number.
    a.fillTint = 0.3f;
    a.kerning = Kerning::manual(-20);
    a.otfFeatures = std::vector<std::string>{};
    a.leadingModel = LeadingModel::AkiBelow;
    a.position = Position::OtNumerator;
    EXPECT_EQ(file_text(a),
              "{\n"
              "  \"fontStyle\": \"Bold\",\n"
              "  \"kerning\": {\n"
              "    \"kind\": \"manual\",\n"
              "    \"value\": -20.0\n"
              "  },\n"
              "  \"leadingAki\": null,\n"
              "  \"leadingModel\": \"akiBelow\",\n"
              "  \"fillTint\": 0.3,\n"
              "  \"position\": \"otNumerator\",\n"
              "  \"otfFeatures\": [],\n"
              "  \"xmlTag\": \"\"\n"
              "}");
}

// JSON has no infinity or NaN, so both become null, and the meaning is lost on the way back. What
// null turns into depends on the field: size comes back unset, while underlineWeight, which has an
// automatic state, comes back automatic.
TEST(CharAttrsJson, NonFiniteNumberIsWrittenAsNull) {
    CharAttrs a;
    a.size = std::numeric_limits<double>::infinity();
    a.underlineWeight = std::numeric_limits<double>::quiet_NaN();
    const std::string text = file_text(a);
    EXPECT_EQ(text, "{\n  \"size\": null,\n  \"underlineWeight\": null\n}");
    auto back = read_char_attrs(parse(text));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->size);
    EXPECT_TRUE(back->underlineWeight.is_auto());
}

TEST(CharAttrsJson, ReadsObjectForm) {
    // Compares whole records, so a row also proves that fields it does not mention stay unset.
    // Rows cover unknown keys, which are skipped, and a repeated key, where the last one wins: "A"
    // then "B" gives "B".
    struct Case {
        std::string text;
        CharAttrs expected;
    };
    // Builds an expected record inside the table: starts from an unset CharAttrs, lets the passed
    // lambda fill in fields, and returns the result.
    auto with = [](auto set) {
        CharAttrs a;
        set(a);
        return a;
    };
    const std::vector<Case> cases = {
        {"{}", {}},
        {"[]", {}},
        {R"({"leadingAki": null})", with([](CharAttrs& a) { a.leadingAki = Tri<double>::automatic(); })},
        {R"({"size": null})", {}},
        {R"({"underlineWeight": 0.5})", with([](CharAttrs& a) { a.underlineWeight = 0.5; })},
        {R"({"font_family": "Arial", "FontFamily": "Arial"})", {}},
        {R"({"fontFamily": "A", "fontFamily": "B"})", with([](CharAttrs& a) { a.fontFamily = "B"; })},
        {R"(["Serif", null, 12])", with([](CharAttrs& a) {
             // The array form is positional: elements 0, 1 and 2 are fontFamily, fontStyle and
             // size. The null in the middle leaves fontStyle unset, and a short array leaves the
             // remaining fields unset.
             a.fontFamily = "Serif";
             a.size = 12.0;
         })},
        {R"({"size": 12})", with([](CharAttrs& a) { a.size = 12.0; })},
        {R"({"jidori": 4294967295})", with([](CharAttrs& a) { a.jidori = 4294967295u; })},
        {R"({"otfFeatures": []})", with([](CharAttrs& a) { a.otfFeatures = std::vector<std::string>{}; })},
        {R"({"fontFamily": ""})", with([](CharAttrs& a) { a.fontFamily = ""; })},
        {R"({"size": -4, "fillTint": 7})", with([](CharAttrs& a) {
             // Reading checks the type but not the range of these numbers: a negative size and a
             // tint above 1 are kept as they are.
             a.size = -4.0;
             a.fillTint = 7.0f;
         })},
        {R"({"characterAlignment": {"icfTop": null}, "change": "deleted", "digits": "native"})", with([](CharAttrs& a) {
             // An enumeration value may be a plain string or a map with one key whose value is
             // null; both forms give the same enumerator.
             a.characterAlignment = CharacterAlignment::IcfTop;
             a.change = ChangeMark::Deleted;
             a.digits = Digits::Native;
         })},
    };
    for (const auto& c : cases) {
        auto r = read_char_attrs(parse(c.text));
        // ASSERT stops the whole test at the first refused input, which keeps *r from being
        // reached without a value. The streamed r.error() is evaluated only when the assertion
        // fails.
        ASSERT_TRUE(r) << c.text << ": " << r.error().message();
        EXPECT_EQ(*r, c.expected) << c.text;
    }
}

TEST(CharAttrsJson, Errors) {
    // Starts with one null and appends 54 more, giving 55 elements for a record of 54 fields.
    // Nulls are acceptable to CharAttrs fields, so the surplus element is what gets reported.
    std::string nulls55 = "[null";
    for (int i = 1; i < 55; ++i) nulls55 += ",null";
    nulls55 += "]";
    struct Case {
        std::string text;
        json::ReadMode mode;
        std::string error;
    };
    // An integer outside the u32 range is an "invalid value", whereas a number written with a
    // fraction or exponent is an "invalid type", even when whole: 1e3 is seen as 1000.0 and
    // refused. With two bad fields, the error reported need not belong to the first key in the
    // text: size precedes fontFamily in one row, yet the fontFamily error is returned. The last
    // two rows differ only in mode, which changes the wording of the length error.
    const std::vector<Case> cases = {
        {"null", {}, "invalid type: null, expected struct CharAttrs"},
        {"\"x\"", {}, "invalid type: string \"x\", expected struct CharAttrs"},
        {"5", {}, "invalid type: integer `5`, expected struct CharAttrs"},
        {R"({"fontFamily": 1})", {}, "invalid type: integer `1`, expected a string"},
        {R"({"size": "12"})", {}, "invalid type: string \"12\", expected f64"},
        {R"({"leadingAki": true})", {}, "invalid type: boolean `true`, expected f64"},
        {R"({"fillTint": "1"})", {}, "invalid type: string \"1\", expected f32"},
        {R"({"jidori": -1})", {}, "invalid value: integer `-1`, expected u32"},
        {R"({"jidori": 4294967296})", {}, "invalid value: integer `4294967296`, expected u32"},
        {R"({"jidori": 2.0})", {}, "invalid type: floating point `2.0`, expected u32"},
        {R"({"jidori": 1e3})", {}, "invalid type: floating point `1000.0`, expected u32"},
        {R"({"underline": 0})", {}, "invalid type: integer `0`, expected a boolean"},
        {R"({"conditions": "x"})", {}, "invalid type: string \"x\", expected a sequence"},
        {R"({"conditions": ["x", null]})", {}, "invalid type: null, expected a string"},
        {R"({"position": "Superscript"})",
         {},
         "unknown variant `Superscript`, expected one of `normal`, `superscript`, `subscript`, `otSuperscript`, "
         "`otSubscript`, `otNumerator`, `otDenominator`"},
        {R"({"size": "x", "fontFamily": 1})", {}, "invalid type: integer `1`, expected a string"},
        {R"({"xmlTag": 1, "change": "x"})", {}, "unknown variant `x`, expected one of `none`, `inserted`, `deleted`"},
        {nulls55, {}, "invalid length 55, expected fewer elements in array"},
        {nulls55, buffered, "invalid length 55, expected 54 elements in sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text, c.mode), c.error) << c.text;
}

// The four enumerations of character values, read as attribute values.
TEST(CharValuesJson, Enumerations) {
    struct Case {
        std::string text;
        json::ReadMode mode;
        std::string result;
    };
    // Names must match exactly, so a leading space or a different capital makes an unknown
    // variant. In the map form the value must be null; buffered mode also takes an empty map
    // there, but still refuses {"a": 1}. Numbers are refused as enumeration values in both modes,
    // unlike the tag in the array form of Kerning.
    const std::vector<Case> cases = {
        {R"({"position": "superscript"})", {}, "ok"},
        {R"({"position": " superscript"})",
         {},
         "unknown variant ` superscript`, expected one of `normal`, `superscript`, `subscript`, `otSuperscript`, "
         "`otSubscript`, `otNumerator`, `otDenominator`"},
        {R"({"capitalization": {"smallCaps": null}})", {}, "ok"},
        {R"({"capitalization": {"smallCaps": 1}})", {}, "invalid type: integer `1`, expected unit"},
        {R"({"capitalization": {}})", {}, "invalid value: map, expected map with a single key"},
        {R"({"change": {"none": null, "deleted": null}})", {}, "invalid value: map, expected map with a single key"},
        {R"({"digits": {"arabic": {}}})", buffered, "ok"},
        {R"({"digits": {"arabic": {}}})", {}, "invalid type: map, expected unit"},
        {R"({"digits": {"arabic": {"a": 1}}})", buffered, "invalid type: map, expected unit"},
        {R"({"digits": {"roman": 5}})",
         {},
         "unknown variant `roman`, expected one of `default`, `arabic`, `hindi`, `farsi`, `native`"},
        {R"({"digits": 0})", {}, "invalid type: integer `0`, expected string or map"},
        {R"({"digits": 3})", buffered, "invalid type: integer `3`, expected string or map"},
        {R"({"digits": true})", {}, "invalid type: boolean `true`, expected string or map"},
        {R"({"digits": []})", {}, "invalid type: sequence, expected string or map"},
        {R"({"change": "normal"})", {}, "unknown variant `normal`, expected one of `none`, `inserted`, `deleted`"},
        {R"({"capitalization": "normal", "position": "normal", "change": "none", "digits": "default"})", {}, "ok"},
        {R"({"capitalization": "none"})",
         {},
         "unknown variant `none`, expected one of `normal`, `allCaps`, `smallCaps`, `openTypeAllSmallCaps`"},
        {R"({"leadingModel": "Roman"})",
         {},
         "unknown variant `Roman`, expected one of `roman`, `akiBelow`, `akiAbove`, `center`, `centerDown`"},
        {R"({"characterDirection": {"leftToRight": {}}})", buffered, "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text, c.mode), c.result) << c.text;

    // Every value of every enumeration survives writing and reading.
    CharProps p;
    // The position names number seven, so i runs from 0 to 6 and the remainders cover the 4, 5 and
    // 3 values of the other enumerations. For i = 5 the indices are position 5, capitalization 1,
    // digits 0 and change 2. The divisors are written by hand: an enumeration that gains a value
    // needs its divisor raised, or the new value goes untested.
    for (std::size_t i = 0; i < json_names(Position{}).size(); ++i) {
        p.position = static_cast<Position>(i);
        p.capitalization = static_cast<Capitalization>(i % 4);
        p.digits = static_cast<Digits>(i % 5);
        p.change = static_cast<ChangeMark>(i % 3);
        // The span views p itself as a one-element list, which turns the full record into a
        // CharAttrs that can be written as text.
        CharAttrs all = CharProps::common(std::span(&p, 1));
        auto back = read_char_attrs(parse(file_text(all)));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, all);
        // The second route skips text: CharProps goes to a tree and straight back. An empty delta
        // serves as the equality check.
        auto props = read_char_props(to_json(p));
        ASSERT_TRUE(props);
        EXPECT_TRUE(props->delta(p).is_empty());
    }
}

TEST(KerningLeadingJson, Reading) {
    struct Case {
        std::string value;
        json::ReadMode mode;
        std::string result;
    };
    // Results: "K kind value" / "L kind value", or the error text.
    const std::vector<Case> cases = {
        {R"({"kind": "metrics"})", {}, "K0 0"},
        {R"({"kind": "metrics", "value": null})", {}, "K0 0"},
        {R"({"value": null, "kind": "metrics"})", {}, "K0 0"},
        {R"({"kind": "optical"})", {}, "K1 0"},
        {R"({"kind": "none", "value": 0})", {}, "invalid type: integer `0`, expected unit variant Kerning::None"},
        {R"({"kind": "manual", "value": -20})", {}, "K3 -20"},
        {R"({"kind": "manual", "value": 12.5})", {}, "K3 12.5"},
        {R"({"kind": "manual"})", {}, "missing field `value`"},
        {R"({"value": 20})", {}, "missing field `kind`"},
        {R"({})", {}, "missing field `kind`"},
        {R"({"kind": "manual", "value": null})", {}, "invalid type: null, expected f64"},
        {R"({"kind": "bogus", "value": "x"})",
         {},
         "unknown variant `bogus`, expected one of `metrics`, `optical`, `none`, `manual`"},
        {R"({"kind": {"manual": null}, "value": 4})", {}, "K3 4"},
        {R"({"kind": {"manual": 1}, "value": 4})", {}, "invalid type: integer `1`, expected unit"},
        {R"({"kind": {"manual": {}}, "value": 4})", buffered, "K3 4"},
        {R"({"kind": {}})", {}, "invalid value: map, expected map with a single key"},
        {R"({"kind": 3})", {}, "invalid type: integer `3`, expected string or map"},
        {R"("metrics")", {}, "invalid type: string \"metrics\", expected adjacently tagged enum Kerning"},
        {R"(null)", {}, "invalid type: null, expected adjacently tagged enum Kerning"},
        {R"(["manual", 4.5])", {}, "K3 4.5"},
        {R"(["none", null])", {}, "K2 0"},
        {R"([])", {}, "invalid length 0, expected adjacently tagged enum Kerning"},
        {R"(["metrics"])", {}, "invalid length 1, expected adjacently tagged enum Kerning"},
        {R"([3, 4.5])", buffered, "K3 4.5"},
        {R"([4, 0])", buffered, "invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {R"([3, 4.5])", {}, "invalid type: integer `3`, expected variant identifier"},
        {R"([{"manual": null}, 4.5])", {}, "invalid type: map, expected variant identifier"},
        {R"(["manual", 1, 2])", {}, "invalid length 3, expected fewer elements in array"},
        {R"(["manual", 1, 2])", buffered, "invalid length 3, expected 2 elements in sequence"},
    };
    // Each case reads into a fresh Kerning, so a value left by an earlier row cannot show up in a
    // later result.
    for (const auto& c : cases) {
        Kerning k;
        auto st = json::Codec<Kerning>::read(parse(c.value), k, c.mode);
        // The kind is printed as its number, so the expected strings depend on the enumerator
        // order: metrics 0, optical 1, none 2, manual 3. For example, {"kind": "manual", "value":
        // 12.5} gives "K3 12.5".
        std::string got = st ? fmt::format("K{} {}", static_cast<int>(k.kind), k.value) : st.error().message();
        EXPECT_EQ(got, c.result) << c.value;
    }
    // Leading follows the same scheme with two kinds, auto as 0 and points as 1. An unknown key
    // beside the tag is ignored, but a value given to auto must be null. The array form needs both
    // elements, even for auto, and a buffered index must be 0 or 1.
    const std::vector<Case> leading_cases = {
        {R"({"kind": "auto"})", {}, "L0 0"},
        {R"({"kind": "auto", "size": 3})", {}, "L0 0"},
        {R"({"kind": "points", "value": 14})", {}, "L1 14"},
        {R"({"kind": "points", "value": "12"})", {}, "invalid type: string \"12\", expected f64"},
        {R"({"kind": "Auto"})", {}, "unknown variant `Auto`, expected `auto` or `points`"},
        {R"({"kind": "auto", "value": 1})", {}, "invalid type: integer `1`, expected unit variant Leading::Auto"},
        {R"(["points", 14])", {}, "L1 14"},
        {R"(["auto", null])", {}, "L0 0"},
        {R"(["auto"])", {}, "invalid length 1, expected adjacently tagged enum Leading"},
        {R"(["points", 14, 0])", {}, "invalid length 3, expected fewer elements in array"},
        {R"([2, 1])", buffered, "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {R"(12)", {}, "invalid type: integer `12`, expected adjacently tagged enum Leading"},
    };
    for (const auto& c : leading_cases) {
        Leading l;
        auto st = json::Codec<Leading>::read(parse(c.value), l, c.mode);
        std::string got = st ? fmt::format("L{} {}", static_cast<int>(l.kind), l.value) : st.error().message();
        EXPECT_EQ(got, c.result) << c.value;
    }
}

// A tree built in memory may hold numbers no text could: they are refused like every other f64.
TEST(KerningLeadingJson, NonFiniteNumbersAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        json::Value value;
        std::string error;
    };
    // Covers the object form and the array form, since the number reaches the check by a different
    // route in each. Refusal here contrasts with writing, where a non-finite number in a record
    // turns into null.
    const std::vector<Case> kerning = {
        {{{"kind", "manual"}, {"value", nan}}, "invalid value: floating point `NaN`, expected a finite f64"},
        {{{"kind", "manual"}, {"value", inf}}, "invalid value: floating point `inf`, expected a finite f64"},
        {json::Value::array({"manual", -inf}), "invalid value: floating point `-inf`, expected a finite f64"},
    };
    for (const auto& c : kerning) {
        Kerning k;
        auto st = json::Codec<Kerning>::read(c.value, k, {});
        // The error is asked for only once the read is known to have failed; an accepted number
        // ends the test here.
        ASSERT_FALSE(st) << c.value.dump();
        EXPECT_EQ(st.error().message(), c.error);
    }
    const std::vector<Case> leading = {
        {{{"kind", "points"}, {"value", nan}}, "invalid value: floating point `NaN`, expected a finite f64"},
        {json::Value::array({"points", inf}), "invalid value: floating point `inf`, expected a finite f64"},
    };
    for (const auto& c : leading) {
        Leading l;
        auto st = json::Codec<Leading>::read(c.value, l, {});
        ASSERT_FALSE(st) << c.value.dump();
        EXPECT_EQ(st.error().message(), c.error);
    }
}

// Kinds without a number omit the "value" key altogether. Whole numbers keep a trailing ".0", so
// manual(-20) yields -20.0, which marks them as floating point when parsed again.
TEST(KerningLeadingJson, Writing) {
    EXPECT_EQ(json::to_compact_text(Kerning::metrics()), R"({"kind":"metrics"})");
    EXPECT_EQ(json::to_compact_text(Kerning::none()), R"({"kind":"none"})");
    EXPECT_EQ(json::to_compact_text(Kerning::manual(-20)), R"({"kind":"manual","value":-20.0})");
    EXPECT_EQ(json::to_compact_text(Leading::automatic()), R"({"kind":"auto"})");
    EXPECT_EQ(json::to_compact_text(Leading::points(12.5)), R"({"kind":"points","value":12.5})");
}

TEST(CharAttrsJson, BufferedKerningInRunOverrides) {
    // The mode given for the record has to reach its nested fields: the kerning index 3 and the
    // empty map under "arabic" are both accepted only in buffered mode. The last check reads the
    // same kerning in default mode and expects a refusal.
    auto r = read_char_attrs(parse(R"({"kerning": [3, 4.5], "digits": {"arabic": {}}})"), buffered);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->kerning, Kerning::manual(4.5));
    EXPECT_EQ(r->digits, Digits::Arabic);
    EXPECT_EQ(read_error(R"({"kerning": [3, 4.5]})"), "invalid type: integer `3`, expected variant identifier");
}

TEST(CharPropsJson, Writing) {
    const Value v = to_json(CharProps{});
    ASSERT_TRUE(v.is_object());
    // Every field is present even in a default record, with null standing for an automatic value
    // such as leadingAki.
    EXPECT_EQ(v.size(), 54u);
    // The tree does not iterate in field order: fontFamily is the first field of the array form,
    // yet allowKashidas is the first key here.
    EXPECT_EQ(v.begin().key(), "allowKashidas");
    EXPECT_TRUE(v["leadingAki"].is_null());
    EXPECT_TRUE(v["underlineWeight"].is_null());
    EXPECT_EQ(v["kerning"], parse(R"({"kind":"metrics"})"));
    EXPECT_EQ(v["otfFeatures"], Value::array());
    CharProps p;
    p.fillTint = 0.5f;
    // 0.5 is exact in binary, while 0.3f is not, so widening it to double exposes the extra
    // digits. Reading narrows the double to float again and lands on the same 0.3f, so nothing is
    // lost.
    p.strokeTint = 0.3f;
    const Value w = to_json(p);
    EXPECT_EQ(json::to_compact(w["fillTint"]), "0.5");
    EXPECT_EQ(json::to_compact(w["strokeTint"]), "0.30000001192092896");
    auto back = read_char_props(w);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->strokeTint, 0.3f);
}

TEST(CharPropsJson, Reading) {
    // Reading starts from the default record, so an empty object and an empty array both leave
    // every field at its default.
    auto defaults = read_char_props(parse("{}"));
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->delta(CharProps{}).is_empty());
    auto empty_array = read_char_props(parse("[]"));
    ASSERT_TRUE(empty_array);
    EXPECT_TRUE(empty_array->delta(CharProps{}).is_empty());

    // The unknown key is skipped whatever its value, and only size departs from the defaults.
    auto sized = read_char_props(parse(R"({"size": 9, "bogus": [1]})"));
    ASSERT_TRUE(sized);
    CharProps expected;
    expected.size = 9.0;
    EXPECT_TRUE(sized->delta(expected).is_empty());

    // These two fields accept null as the automatic state, held as an empty optional.
    auto aki = read_char_props(parse(R"({"leadingAki": null, "trailingAki": 0.25})"));
    ASSERT_TRUE(aki);
    EXPECT_EQ(aki->leadingAki, std::nullopt);
    EXPECT_EQ(aki->trailingAki, 0.25);

    // Three elements fill the first three fields; language lies beyond them and keeps its default.
    auto three = read_char_props(parse(R"(["Serif", "Bold", 10])"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->fontFamily, "Serif");
    EXPECT_EQ(three->fontStyle, "Bold");
    EXPECT_EQ(three->size, 10.0);
    EXPECT_EQ(three->language, "English: USA");

    // The array form of the default record, and one element more.
    const Value object = to_json(CharProps{});
    Value array = Value::array();
    // Elements must be placed by field order, so keys come from field_keys rather than from
    // iterating the object. Iterating would put allowKashidas first, in the slot that is read as
    // fontFamily.
    for (auto key : json::field_keys<CharProps>()) array.push_back(object.at(std::string(key)));
    auto from_array = read_char_props(array);
    ASSERT_TRUE(from_array) << from_array.error().message();
    EXPECT_TRUE(from_array->delta(CharProps{}).is_empty());
    // Adds a 55th element to the 54 valid ones. An array of 55 nulls would not do for CharProps,
    // because its first field already refuses null with "expected a string" before the length
    // matters.
    array.push_back(0);
    const std::string nulls55 = json::to_compact(array);
    struct Case {
        std::string text;
        std::string error;
    };
    // Unlike CharAttrs, a full record has no unset state, so null is an error for the fields
    // listed here.
    const std::vector<Case> cases = {
        {R"({"size": null})", "invalid type: null, expected f64"},
        {R"({"kerning": null})", "invalid type: null, expected adjacently tagged enum Kerning"},
        {R"({"leading": null})", "invalid type: null, expected adjacently tagged enum Leading"},
        {R"({"fontFamily": null})", "invalid type: null, expected a string"},
        {R"({"jidori": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"jidori": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"jidori": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"digits": {"arabic": {}}})", "invalid type: map, expected unit"},
        {R"({"underline": null})", "invalid type: null, expected a boolean"},
        {R"({"position": null})", "invalid type: null, expected string or map"},
        {R"({"strokeTint": "x", "allowKashidas": 1})", "invalid type: integer `1`, expected a boolean"},
        {"null", "invalid type: null, expected struct CharProps"},
        {"\"x\"", "invalid type: string \"x\", expected struct CharProps"},
        {nulls55, "invalid length 55, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto r = read_char_props(parse(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message(), c.error) << c.text;
    }
    // 4294967295 is the largest u32 and must be accepted; the table above refuses the next number
    // up.
    auto max = read_char_props(parse(R"({"jidori": 4294967295})"));
    ASSERT_TRUE(max);
    EXPECT_EQ(max->jidori, 4294967295u);
}

TEST(CharPropsJson, RoundTripThroughValueAndText) {
    // Fills fields of different kinds with values other than plain defaults. The quotes inside the
    // font name must be escaped in text, and 0.1f must survive being widened to double and
    // narrowed again.
    CharProps p;
    p.fontFamily = "Noto \"Sans\"";
    p.leading = Leading::points(14.25);
    p.kerning = Kerning::manual(-12.5);
    p.underlineOffset = 2.0;
    p.otfFeatures = {"liga", "-calt"};
    p.conditions = {"web"};
    p.characterDirection = CharacterDirection::RightToLeft;
    p.diacriticPosition = DiacriticPosition::Tight;
    p.jidori = 3;
    p.fillTint = 0.1f;
    auto back = read_char_props(to_json(p));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->delta(p).is_empty());
    // Repeats the trip through compact text, which adds escaping and number formatting to what the
    // tree alone exercises.
    auto reparsed = read_char_props(parse(json::to_compact(to_json(p))));
    ASSERT_TRUE(reparsed);
    EXPECT_TRUE(reparsed->delta(p).is_empty());

    // Done last, because p can no longer make the round trip: both numbers become null in the
    // text. Reading then fails as a whole, since size has no automatic state and refuses null.
    p.size = std::numeric_limits<double>::infinity();
    p.underlineOffset = std::numeric_limits<double>::quiet_NaN();
    const Value v = parse(json::to_compact(to_json(p)));
    EXPECT_TRUE(v["size"].is_null());
    EXPECT_TRUE(v["underlineOffset"].is_null());
    EXPECT_FALSE(read_char_props(v));
}

}  // namespace char_json_test
