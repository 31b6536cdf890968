/*
 * Pins the JSON form of the small records used in paragraph attributes, and of their enums, by
 * reading texts into expected values, matching exact error messages and checking the written text.
 * The records can be read from an object, where unknown keys are ignored, or from an array that
 * gives the fields in declaration order, where surplus elements are an error. Two writers are
 * covered: compact text sorts its keys, while file text keeps declaration order and indents by two
 * spaces. Round trips then confirm that what is written reads back as an equal value.
 */
#include "doc/attrs/para_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "item_test_util.h"
#include "json/record.h"

namespace para_records_test {

using namespace brivane::doc;
namespace json = brivane::json;

namespace {

using item_test::expect_round_trip;
using item_test::P;
using item_test::read_error;
using item_test::read_ok;

// The names stand in the order of NestedUntil::Kind, so `chars` is number 9, an index the
// round-trip test relies on. A new kind changes the error text and this string with it.
const std::string until_list =
    "one of `sentences`, `words`, `characters`, `letters`, `digits`, `tab`, "
    "`forcedLineBreak`, `emSpace`, `enSpace`, `chars`";

}  // namespace

// position is the one required field; the others fall back to left alignment and empty texts. An
// array fills the fields from the front, so [72] sets the position alone, and [72, "right", ".",
// ","] goes on to align, leader and alignOn.
TEST(TabStop, Reading) {
    struct Case {
        const char* json;
        TabStop expected;
    };
    const std::vector<Case> cases{
        {R"({"position": 36})", {36.0, TabAlign::Left, "", ""}},
        {R"([72])", {72.0, TabAlign::Left, "", ""}},
        {R"([72, "right", ".", ","])", {72.0, TabAlign::Right, ".", ","}},
        {R"({"alignOn": ",", "align": "char", "position": -5.5, "extra": [1]})", {-5.5, TabAlign::Char, "", ","}},
        {R"({"position": 1, "align": {"center": null}})", {1.0, TabAlign::Center, "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_ok<TabStop>(c.json), c.expected) << c.json;
}

TEST(TabStop, Errors) {
    // Keys match by exact case, so "Position" is ignored as unknown and the real field is then
    // reported missing. An empty object names the missing field, while an empty array reports its
    // length. Null does not stand for an absent leader, and `leftJustified` fails because it is a
    // name of Align, not of TabAlign.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"{}", "missing field `position`"},
        {R"({"Position": 36})", "missing field `position`"},
        {"[]", "invalid length 0, expected struct TabStop with 4 elements"},
        {R"([1, "left", "", "", 5])", "invalid length 5, expected fewer elements in array"},
        {R"({"position": 1, "leader": null})", "invalid type: null, expected a string"},
        {R"({"position": "1"})", "invalid type: string \"1\", expected f64"},
        {R"({"position": 1, "align": "leftJustified"})",
         "unknown variant `leftJustified`, expected one of `left`, `center`, `right`, `char`"},
        {"null", "invalid type: null, expected struct TabStop"},
        {"36", "invalid type: integer `36`, expected struct TabStop"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error<TabStop>(text), message) << text;
}

TEST(TabStop, WritingLeavesEmptyTextsOut) {
    // An empty leader or alignOn is left out. Nothing is lost, because reading fills an absent
    // text with the empty string again.
    EXPECT_EQ(json::to_compact_text(TabStop{36.0, TabAlign::Left, "", ""}), R"({"align":"left","position":36.0})");
    // With both texts set, all four keys appear, and position comes before align as in the struct;
    // the compact form above has them the other way round.
    EXPECT_EQ(*json::to_file_text(TabStop{36.0, TabAlign::Char, ".", ","}),
              "{\n  \"position\": 36.0,\n  \"align\": \"char\",\n  \"leader\": \".\",\n  \"alignOn\": \",\"\n}");
}

TEST(Rule, Reading) {
    const Rule def;
    // No field of a rule is required, so an empty object and an empty array both give the
    // defaults, unlike a tab stop, which needs its position.
    EXPECT_EQ(read_ok<Rule>("{}"), def);
    EXPECT_EQ(read_ok<Rule>("[]"), def);
    EXPECT_FALSE(def.on);
    EXPECT_EQ(def.weight, 1.0);
    EXPECT_EQ(def.color, "[Black]");
    EXPECT_EQ(def.tint, 1.0f);
    EXPECT_TRUE(def.columnWidth);
    // [true, 2] reaches only the first two fields, on and weight; the remaining ones keep their
    // defaults.
    Rule on2 = def;
    on2.on = true;
    on2.weight = 2.0;
    EXPECT_EQ(read_ok<Rule>("[true, 2]"), on2);
    // The number in the text must be narrowed to the float nearest 0.3 for this equality to hold.
    Rule tinted = def;
    tinted.tint = 0.3f;
    EXPECT_EQ(read_ok<Rule>(R"({"tint": 0.3})"), tinted);
    // An integer is accepted for a float field, and 1 equals the default tint.
    EXPECT_EQ(read_ok<Rule>(R"({"tint": 1})"), def);
}

TEST(Rule, Errors) {
    // 3.5e38 fits a double but lies above the largest float, about 3.4e38, so it is refused rather
    // than turned into infinity. A rule has eight fields, so the ninth array element is the
    // surplus one. The number 1 does not pass for true.
    const std::vector<std::pair<const char*, std::string>> cases{
        {R"({"on": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"tint": null})", "invalid type: null, expected f32"},
        {R"({"tint": 3.5e38})",
         "invalid value: floating point `350000000000000000000000000000000000000.0`, expected a finite f32"},
        {R"({"color": 3})", "invalid type: integer `3`, expected a string"},
        {"[false, 1, \"x\", 1, true, 0, 0, 0, 9]", "invalid length 9, expected fewer elements in array"},
        {R"("rule")", "invalid type: string \"rule\", expected struct Rule"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error<Rule>(text), message) << text;
}

TEST(Rule, WritesEveryKeyInOrder) {
    Rule r;
    // File text writes 0.3, the short form that reads back to the same float, where compact text
    // would show the widened double. All eight keys are written even when they hold defaults.
    r.tint = 0.3f;
    EXPECT_EQ(*json::to_file_text(r),
              "{\n  \"on\": false,\n  \"weight\": 1.0,\n  \"color\": \"[Black]\",\n  \"tint\": 0.3,\n"
              "  \"columnWidth\": true,\n  \"offset\": 0.0,\n  \"leftIndent\": 0.0,\n"
              "  \"rightIndent\": 0.0\n}");
}

TEST(NestedStyle, Reading) {
    using K = NestedUntil::Kind;
    struct Case {
        const char* json;
        NestedStyle expected;
    };
    // Defaults are an empty style, through, a count of 1 and words as the end. 4294967295 is the
    // largest count a u32 can hold, and 0 is accepted too. `until` takes its two keys in either
    // order, or a two-element array of kind and text, and a kind without text accepts null in the
    // text's place.
    const std::vector<Case> cases{
        {"{}", {"", true, 1, NestedUntil::of(K::Words)}},
        {"[]", {"", true, 1, NestedUntil::of(K::Words)}},
        {R"(["Bold"])", {"Bold", true, 1, NestedUntil::of(K::Words)}},
        {R"({"style": "Bold", "colour": "red"})", {"Bold", true, 1, NestedUntil::of(K::Words)}},
        {R"({"Style": "Bold"})", {"", true, 1, NestedUntil::of(K::Words)}},
        {R"({"count": 4294967295, "until": {"kind": "tab", "chars": null}})",
         {"", true, 4294967295u, NestedUntil::of(K::Tab)}},
        {R"({"through": false, "count": 0, "until": {"chars": ", ", "kind": "chars"}})",
         {"", false, 0, NestedUntil::of_chars(", ")}},
        {R"({"until": {"kind": {"tab": null}}})", {"", true, 1, NestedUntil::of(K::Tab)}},
        {R"({"until": ["emSpace", null]})", {"", true, 1, NestedUntil::of(K::EmSpace)}},
        {R"({"until": ["chars", ""]})", {"", true, 1, NestedUntil::of_chars("")}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_ok<NestedStyle>(c.json), c.expected) << c.json;
}

TEST(NestedStyle, Errors) {
    // `until` must be an object or a two-element array, so the bare string "words" fails. A kind
    // may be written {"tab": null} inside an object, but the array form accepts a plain string
    // only. For count, 4294967296 is one past the u32 maximum and is reported as an invalid value,
    // as is -1, whereas 2.0 is an invalid type although it is a whole number.
    const std::vector<std::pair<const char*, std::string>> cases{
        {R"({"until": "words"})", "invalid type: string \"words\", expected adjacently tagged enum NestedUntil"},
        {R"({"until": {"kind": "words", "chars": "x"}})",
         "invalid type: string \"x\", expected unit variant NestedUntil::Words"},
        {R"({"until": {"kind": "tab", "chars": "x"}})",
         "invalid type: string \"x\", expected unit variant NestedUntil::Tab"},
        {R"({"until": {"kind": "chars"}})", "missing field `chars`"},
        {R"({"until": {"chars": "x"}})", "missing field `kind`"},
        {R"({"until": {"kind": "Words"}})", "unknown variant `Words`, expected " + until_list},
        {R"({"until": {"kind": 3}})", "invalid type: integer `3`, expected string or map"},
        {R"({"until": {"kind": {}}})", "invalid value: map, expected map with a single key"},
        {R"({"until": {"kind": {"tab": 1}}})", "invalid type: integer `1`, expected unit"},
        {R"({"until": {"kind": "chars", "chars": 5}})", "invalid type: integer `5`, expected a string"},
        {R"({"until": ["words"]})", "invalid length 1, expected adjacently tagged enum NestedUntil"},
        {R"({"until": []})", "invalid length 0, expected adjacently tagged enum NestedUntil"},
        {R"({"until": [{"words": null}, null]})", "invalid type: map, expected variant identifier"},
        {R"({"until": ["words", null, 1]})", "invalid length 3, expected fewer elements in array"},
        {R"({"count": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"count": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"count": 2.5})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"count": 2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"count": "2"})", "invalid type: string \"2\", expected u32"},
        {R"({"through": null})", "invalid type: null, expected a boolean"},
        {R"(["a", true, 1, {"kind": "words"}, 5])", "invalid length 5, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct NestedStyle"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error<NestedStyle>(text), message) << text;
}

TEST(NestedStyle, WritesEveryKey) {
    // With the kind words, the `chars` key is absent from the output. It is written for the kind
    // chars, as the next check shows.
    EXPECT_EQ(json::to_compact_text(NestedStyle{}),
              R"({"count":1,"style":"","through":true,"until":{"kind":"words"}})");
    EXPECT_EQ(*json::to_file_text(NestedUntil::of_chars(", ")), "{\n  \"kind\": \"chars\",\n  \"chars\": \", \"\n}");
    EXPECT_EQ(*json::to_file_text(NestedUntil::of(NestedUntil::Kind::Tab)), "{\n  \"kind\": \"tab\"\n}");
}

TEST(NestedUntil, EqualityLooksAtTheTextOnlyForChars) {
    using K = NestedUntil::Kind;
    EXPECT_NE(NestedUntil::of_chars("a"), NestedUntil::of_chars("b"));
    // For a kind that takes no text, a leftover text is ignored, so {Words, "a"} equals {Words,
    // "b"}. This agrees with the writer, which drops such a text.
    EXPECT_EQ((NestedUntil{K::Words, "a"}), (NestedUntil{K::Words, "b"}));
    NestedStyle a{"S", true, 1, NestedUntil::of_chars(",")}, b = a;
    // The change sits one level down, so this shows that comparing two nested styles also compares
    // the text of their `until`.
    b.until.chars = ";";
    EXPECT_NE(a, b);
}

TEST(NestedLineAndGrepStyles, Reading) {
    EXPECT_EQ(read_ok<NestedLineStyle>("{}"), (NestedLineStyle{"", 1}));
    EXPECT_EQ(read_ok<NestedLineStyle>(R"(["Caps", 3])"), (NestedLineStyle{"Caps", 3}));
    EXPECT_EQ(read_ok<GrepStyle>("{}"), (GrepStyle{"", ""}));
    // An unbalanced "(" is accepted: reading stores the pattern as text and does not check that it
    // is a valid expression. In the struct the style comes first and the pattern second.
    EXPECT_EQ(read_ok<GrepStyle>(R"({"pattern": "(", "style": ""})"), (GrepStyle{"", "("}));
    EXPECT_EQ(read_error<NestedLineStyle>(R"({"lines": 1.5})"), "invalid type: floating point `1.5`, expected u32");
    EXPECT_EQ(read_error<NestedLineStyle>("[\"a\", 1, 2]"), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(read_error<GrepStyle>("null"), "invalid type: null, expected struct GrepStyle");
    EXPECT_EQ(read_error<NestedLineStyle>("1"), "invalid type: integer `1`, expected struct NestedLineStyle");
    EXPECT_EQ(json::to_compact_text(GrepStyle{}), R"({"pattern":"","style":""})");
    EXPECT_EQ(json::to_compact_text(NestedLineStyle{}), R"({"lines":1,"style":""})");
}

TEST(SpanColumns, Reading) {
    struct Case {
        const char* json;
        SpanColumns expected;
    };
    // `single` has no column count, so `columns` may be absent or null; span and split take a
    // number. Zero is accepted, so code that uses the count cannot rely on it being at least 1.
    // The order of the keys does not matter, and unknown ones are ignored.
    const std::vector<Case> cases{
        {R"({"kind": "single"})", SpanColumns::single()},
        {R"({"kind": "single", "columns": null})", SpanColumns::single()},
        {R"({"kind": "split", "columns": 2})", SpanColumns::split(2)},
        {R"({"columns": 3, "kind": "split"})", SpanColumns::split(3)},
        {R"({"kind": "span", "columns": 0})", SpanColumns::span(0)},
        {R"({"kind": {"span": null}, "columns": 2, "other": 1})", SpanColumns::span(2)},
        {R"(["span", 3])", SpanColumns::span(3)},
        {R"(["single", null])", SpanColumns::single()},
    };
    for (const auto& c : cases) EXPECT_EQ(read_ok<SpanColumns>(c.json), c.expected) << c.json;
}

TEST(SpanColumns, Errors) {
    // A count is required for span, and a number given with `single` is refused rather than
    // ignored. The array form needs both elements, so ["single"] fails while ["single", null]
    // reads well. As with nested styles, the array form takes the kind as a plain string, though
    // an object also allows {"span": null}.
    const std::vector<std::pair<const char*, std::string>> cases{
        {R"({"kind": "span"})", "missing field `columns`"},
        {R"({"columns": 3})", "missing field `kind`"},
        {"{}", "missing field `kind`"},
        {R"({"kind": "single", "columns": 2})", "invalid type: integer `2`, expected unit variant SpanColumns::Single"},
        {R"({"kind": "span", "columns": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"kind": "span", "columns": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"kind": "span", "columns": 2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"kind": "double"})", "unknown variant `double`, expected one of `single`, `span`, `split`"},
        {R"({"kind": true})", "invalid type: boolean `true`, expected string or map"},
        {R"({"kind": {"span": null, "split": null}})", "invalid value: map, expected map with a single key"},
        {R"(["single"])", "invalid length 1, expected adjacently tagged enum SpanColumns"},
        {"[]", "invalid length 0, expected adjacently tagged enum SpanColumns"},
        {R"([{"span": null}, 3])", "invalid type: map, expected variant identifier"},
        {R"(["span", 3, 4])", "invalid length 3, expected fewer elements in array"},
        {R"("single")", "invalid type: string \"single\", expected adjacently tagged enum SpanColumns"},
        {"null", "invalid type: null, expected adjacently tagged enum SpanColumns"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error<SpanColumns>(text), message) << text;
}

TEST(SpanColumns, WritingAndEquality) {
    EXPECT_EQ(*json::to_file_text(SpanColumns::single()), "{\n  \"kind\": \"single\"\n}");
    EXPECT_EQ(json::to_compact_text(SpanColumns::span(2)), R"({"columns":2,"kind":"span"})");
    EXPECT_EQ(*json::to_file_text(SpanColumns::split(3)), "{\n  \"kind\": \"split\",\n  \"columns\": 3\n}");
    EXPECT_NE(SpanColumns::span(2), SpanColumns::split(2));
    EXPECT_NE(SpanColumns::span(2), SpanColumns::span(3));
    // The count is ignored when the kind is Single, so a stray 4 does not make two single values
    // differ. For span and split, both kind and count matter.
    EXPECT_EQ((SpanColumns{SpanColumns::Kind::Single, 4}), SpanColumns::single());
}

TEST(ParaRecords, RoundTrips) {
    expect_round_trip(TabStop{36.0, TabAlign::Left, "", ""});
    expect_round_trip(TabStop{-1.25, TabAlign::Char, ". ", ","});
    // These values strain the writer: quotes inside a string need escaping, 0.1 and 0.3f have no
    // exact binary form, and 1e-7 and 1e16 are small and large enough that number formatting may
    // switch to an exponent.
    Rule r;
    r.on = true;
    r.weight = 0.1;
    r.color = "Spot \"1\"";
    r.tint = 0.3f;
    r.columnWidth = false;
    r.offset = -2;
    r.leftIndent = 1e-7;
    r.rightIndent = 1e16;
    expect_round_trip(r);
    expect_round_trip(Rule{});
    // The cast relies on the kinds being numbered from 0 in the order of nested_until_names. Only
    // k == 9, the chars kind, gets a text, because the others do not write theirs. through
    // alternates and count runs up from 0, so those fields vary as well.
    for (std::size_t k = 0; k < nested_until_names.size(); ++k) {
        NestedStyle n{"Run-in", k % 2 == 0, static_cast<std::uint32_t>(k),
                      NestedUntil{static_cast<NestedUntil::Kind>(k), k == 9 ? "\u3001," : ""}};
        expect_round_trip(n);
    }
    expect_round_trip(NestedLineStyle{"Caps", 0});
    expect_round_trip(GrepStyle{"Digits", "\\d+"});
    // 0 and 4294967295 are the two ends of the u32 range.
    for (auto s : {SpanColumns::single(), SpanColumns::span(0), SpanColumns::span(4294967295u), SpanColumns::split(2)})
        expect_round_trip(s);
}

TEST(ParaEnums, JsonReadingAndWriting) {
    // An enum value can be a plain string or an object with one key whose value is null. The same
    // text can belong to several enums: "none" is read by the requested type, GridAlign or
    // ListType.
    EXPECT_EQ(read_ok<Align>(R"("left")"), Align::Left);
    EXPECT_EQ(read_ok<Align>(R"({"center": null})"), Align::Center);
    EXPECT_EQ(read_ok<GridAlign>(R"("none")"), GridAlign::None);
    EXPECT_EQ(read_ok<ListType>(R"("none")"), ListType::None);
    const std::string align_list =
        "one of `left`, `center`, `right`, `leftJustified`, `centerJustified`, `rightJustified`, "
        "`fullyJustified`, `towardsSpine`, `awayFromSpine`";
    // Names must match exactly, so a capital or a leading space is enough to fail. "char" and
    // "none" exist in other enums but not in Align. With the object form, the value under the key
    // must be null and there must be exactly one key.
    const std::vector<std::pair<const char*, std::string>> cases{
        {R"("Left")", "unknown variant `Left`, expected " + align_list},
        {R"("LEFT")", "unknown variant `LEFT`, expected " + align_list},
        {R"(" left")", "unknown variant ` left`, expected " + align_list},
        {R"("char")", "unknown variant `char`, expected " + align_list},
        {R"("none")", "unknown variant `none`, expected " + align_list},
        {R"({"center": 1})", "invalid type: integer `1`, expected unit"},
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"left": null, "right": null})", "invalid value: map, expected map with a single key"},
        {"0", "invalid type: integer `0`, expected string or map"},
        {"true", "invalid type: boolean `true`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
        {"[\"left\"]", "invalid type: sequence, expected string or map"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_error<Align>(text), message) << text;
    // An enum with two names lists them as "`a` or `b`"; longer lists start with "one of".
    EXPECT_EQ(read_error<Composer>(R"("multi")"), "unknown variant `multi`, expected `paragraph` or `singleLine`");
    EXPECT_EQ(read_error<TextDirection>(R"("ltr")"), "unknown variant `ltr`, expected `leftToRight` or `rightToLeft`");
    EXPECT_EQ(read_error<TabAlign>(R"("leftJustified")"),
              "unknown variant `leftJustified`, expected one of `left`, `center`, `right`, `char`");
    // The name is valid here, so the complaint is about the value attached to it.
    EXPECT_EQ(read_error<StartParagraph>(R"({"nextPage": true})"), "invalid type: boolean `true`, expected unit");
    EXPECT_EQ(read_error<StartParagraph>(R"({"nextPage": "x"})"), "invalid type: string \"x\", expected unit");
    EXPECT_EQ(read_ok<StartParagraph>(R"({"nextPage": null})"), StartParagraph::NextPage);
}

namespace {
// Walks the values 0 to N - 1, with N taken from the name array, so the enum must be numbered from
// 0 without gaps and in the order of its names. Writing is checked against the name itself, not
// just by reading back, since a writer and reader that shared a wrong name would still agree with
// each other.
template <class E, std::size_t N>
void expect_enum_round_trips(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        const E e = static_cast<E>(i);
        EXPECT_EQ(json::to_value(e), json::Value(std::string(names[i])));
        EXPECT_EQ(read_ok<E>(json::to_compact_text(e)), e);
    }
}
}  // namespace

TEST(ParaEnums, EveryValueRoundTrips) {
    // The name arrays hold plain string views and say nothing of their enum, so the type has to be
    // given by hand and must match the array beside it.
    expect_enum_round_trips<Align>(align_names);
    expect_enum_round_trips<TextDirection>(text_direction_names);
    expect_enum_round_trips<StartParagraph>(start_paragraph_names);
    expect_enum_round_trips<GridAlign>(grid_align_names);
    expect_enum_round_trips<ListType>(list_type_names);
    expect_enum_round_trips<NumberStyle>(number_style_names);
    expect_enum_round_trips<Composer>(composer_names);
    expect_enum_round_trips<TabAlign>(tab_align_names);
}

}  // namespace para_records_test
