/*
 * Checks how paragraph attributes are held, compared, written as JSON and read back, in two
 * shapes: the sparse ParaAttrs, where an attribute may be unset, and the resolved ParaProps, where
 * a missing one takes its default. Small helpers turn JSON text into a record or into an error
 * message, so the tests compare plain values and strings. Three attributes, startAt, kinsoku and
 * paragraphKashidaWidth, have a third state between unset and set, written as null. The same key
 * list drives both shapes, and its 74 entries and their declaration order matter to the array
 * form. The tests share no mutable state and can run in any order.
 */
#include "doc/attrs/para_attrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json/record.h"

namespace para_attrs_test {

using namespace brivane::doc;
namespace json = brivane::json;

namespace {

// Bad JSON is reported with EXPECT, not ASSERT, because the fatal gtest macros can only be used in
// functions returning void. The test is marked failed and goes on with a default Value, so later
// mismatches may follow from the first one.
json::Value P(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

// A read that succeeds gives the marker "(no error)" in place of a message. A case that expected a
// failure then shows up as an ordinary string mismatch instead of touching an error that does not
// exist.
std::string attrs_error(std::string_view text) {
    auto r = read_para_attrs(P(text));
    return r ? std::string("(no error)") : r.error().message();
}

std::string props_error(std::string_view text) {
    auto r = read_para_props(P(text));
    return r ? std::string("(no error)") : r.error().message();
}

// On failure the reader's own message is printed next to the input, and an empty record is
// returned so the caller can carry on. Tests that expect an empty record therefore rely on the
// EXPECT here to notice a failed read.
ParaAttrs attrs_ok(std::string_view text) {
    auto r = read_para_attrs(P(text));
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
    return r ? *r : ParaAttrs{};
}

ParaProps props_ok(std::string_view text) {
    auto r = read_para_props(P(text));
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
    return r ? *r : ParaProps{};
}

TabStop tab(double position) { return TabStop{position, TabAlign::Left, "", ""}; }

// Goes through the file writer, whose text is indented and omits unset attributes. Tests of the
// compact form use json::to_compact instead.
std::string file_text(const ParaAttrs& a) {
    auto t = json::to_file_text(a);
    EXPECT_TRUE(t.has_value());
    return t ? *t : std::string();
}

// A resolved record with every attribute away from its default.
ParaProps unusual_props() {
    // The round-trip tests lean on this record: an attribute left at its default would look right
    // even if a reader or writer dropped it. When an attribute is added, give it a non-default
    // value here.
    ParaProps p;
    p.align = Align::AwayFromSpine;
    p.direction = TextDirection::RightToLeft;
    p.leftIndent = 12.5;
    p.rightIndent = -3;
    p.firstLineIndent = 0.1;
    // The tiny 1e-7 and the huge 1e16 below push number formatting and parsing to very different
    // magnitudes; both must come back exactly.
    p.lastLineIndent = 1e-7;
    p.spaceBefore = 1e16;
    p.spaceAfter = 6;
    p.dropCapLines = 3;
    // The largest value a 32-bit unsigned integer can hold, so a pass through a signed 32-bit type
    // would show.
    p.dropCapChars = 4294967295u;
    p.nestedStyles = {NestedStyle{"Bold", false, 2, NestedUntil::of_chars(": ")},
                      NestedStyle{"", true, 1, NestedUntil::of(NestedUntil::Kind::EmSpace)}};
    p.grepStyles = {GrepStyle{"Digits", "\\d+"}};
    p.nestedLineStyles = {NestedLineStyle{"Caps", 2}};
    p.gridAlign = GridAlign::FirstLineOnly;
    p.composer = Composer::SingleLine;
    p.hyphenate = false;
    p.hyphMinWord = 7;
    p.hyphAfterFirst = 3;
    p.hyphBeforeLast = 4;
    p.hyphLimit = 0;
    p.hyphZone = 18;
    p.hyphCapitalized = false;
    p.hyphLastWord = false;
    p.hyphAcrossColumn = false;
    p.hyphWeight = 0.25;
    p.wordSpaceMin = 0.7;
    p.wordSpaceDesired = 1.1;
    p.wordSpaceMax = 1.5;
    p.letterSpaceMin = -0.05;
    p.letterSpaceDesired = 0.01;
    p.letterSpaceMax = 0.1;
    p.glyphScaleMin = 0.97;
    p.glyphScaleDesired = 1.01;
    p.glyphScaleMax = 1.03;
    p.autoLeading = 1.25;
    p.singleWordJustify = Align::Center;
    p.kashidas = false;
    p.arabicJustification = "naskh";
    p.paragraphKashidaWidth = 2.0;
    p.koreanCharBreaks = true;
    p.keepWithNext = 2;
    p.keepLinesTogether = true;
    p.keepAllLines = false;
    p.keepFirst = 3;
    p.keepLast = 4;
    p.startParagraph = StartParagraph::NextOddPage;
    p.spanColumns = SpanColumns::split(3);
    p.ruleAbove.on = true;
    p.ruleAbove.tint = 0.3f;
    p.ruleBelow.color = "Red";
    p.ruleBelow.columnWidth = false;
    // The positions run 72 then 36 on purpose for the round trip: tab order counts in equality, so
    // a reader or writer that sorted the stops would be caught.
    p.tabs = {TabStop{72, TabAlign::Right, ".", ""}, TabStop{36, TabAlign::Char, "", ","}};
    p.listType = ListType::Numbers;
    p.listName = "Steps";
    // Zero is a present value here, distinct from the default, which is no value at all. Code
    // testing the number instead of its presence would lose it.
    p.startAt = 0;
    p.bulletChar = "\u2013";
    p.numberStyle = NumberStyle::LowerRoman;
    p.listSeparator = ". ";
    p.balanceRagged = true;
    p.opticalMargin = true;
    p.kinsoku = Kinsoku{"Hard", "\u3001", "\u300c", "\u2014", "\u3002"};
    p.mojikumi = "Table 1";
    p.kinsokuType = "pushInFirst";
    p.kinsokuHang = KinsokuHang::Force;
    p.bunriKinshi = true;
    p.rensuuji = false;
    p.treatIdeographicSpaceAsSpace = true;
    p.shadingOn = true;
    p.shadingColor = "Blue";
    p.shadingTint = 0.35f;
    // Four different numbers, so that two swapped sides cannot go unnoticed.
    p.shadingOffsets = {1, 2, 3, 4};
    p.borderOn = true;
    p.borderWeights = {0.5, 0.25, 2, 3};
    p.borderColor = "Green";
    p.borderTint = 0.9f;
    p.borderOffsets = {-1, -2, -3, -4};
    return p;
}

}  // namespace

// Pins the resolved defaults one by one. They are what a missing key turns into when ParaProps is
// read, so changing one changes the meaning of files that omit that key.
TEST(ParaProps, Defaults) {
    const ParaProps d = ParaProps::defaults();
    EXPECT_EQ(d.align, Align::Left);
    EXPECT_EQ(d.direction, TextDirection::LeftToRight);
    for (double v : {d.leftIndent, d.rightIndent, d.firstLineIndent, d.lastLineIndent, d.spaceBefore, d.spaceAfter,
                     d.letterSpaceMin, d.letterSpaceDesired, d.letterSpaceMax})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(d.dropCapLines, 0u);
    EXPECT_EQ(d.dropCapChars, 0u);
    EXPECT_TRUE(d.nestedStyles.empty() && d.grepStyles.empty() && d.nestedLineStyles.empty() && d.tabs.empty());
    EXPECT_EQ(d.gridAlign, GridAlign::None);
    EXPECT_EQ(d.composer, Composer::Paragraph);
    for (bool b :
         {d.hyphenate, d.hyphCapitalized, d.hyphLastWord, d.hyphAcrossColumn, d.kashidas, d.keepAllLines, d.rensuuji})
        EXPECT_TRUE(b);
    for (bool b : {d.koreanCharBreaks, d.keepLinesTogether, d.balanceRagged, d.opticalMargin, d.bunriKinshi,
                   d.treatIdeographicSpaceAsSpace, d.shadingOn, d.borderOn})
        EXPECT_FALSE(b);
    EXPECT_EQ(d.hyphMinWord, 5u);
    EXPECT_EQ(d.hyphAfterFirst, 2u);
    EXPECT_EQ(d.hyphBeforeLast, 2u);
    EXPECT_EQ(d.hyphLimit, 3u);
    EXPECT_EQ(d.hyphZone, 36.0);
    EXPECT_EQ(d.hyphWeight, 0.5);
    EXPECT_EQ(d.wordSpaceMin, 0.8);
    EXPECT_EQ(d.wordSpaceDesired, 1.0);
    EXPECT_EQ(d.wordSpaceMax, 1.33);
    // The default is the two-decimal 1.33, not the nearest double to four thirds; the two differ
    // and would be written differently.
    EXPECT_NE(d.wordSpaceMax, 4.0 / 3.0);
    EXPECT_EQ(d.glyphScaleMin, 1.0);
    EXPECT_EQ(d.glyphScaleDesired, 1.0);
    EXPECT_EQ(d.glyphScaleMax, 1.0);
    EXPECT_EQ(d.autoLeading, 1.2);
    EXPECT_EQ(d.singleWordJustify, Align::FullyJustified);
    EXPECT_EQ(d.arabicJustification, "");
    EXPECT_FALSE(d.paragraphKashidaWidth.has_value());
    EXPECT_EQ(d.keepWithNext, 0u);
    EXPECT_EQ(d.keepFirst, 2u);
    EXPECT_EQ(d.keepLast, 2u);
    EXPECT_EQ(d.startParagraph, StartParagraph::Anywhere);
    EXPECT_EQ(d.spanColumns, SpanColumns::single());
    EXPECT_EQ(d.ruleAbove, Rule{});
    EXPECT_EQ(d.ruleBelow, Rule{});
    EXPECT_EQ(d.listType, ListType::None);
    EXPECT_EQ(d.listName, "");
    EXPECT_FALSE(d.startAt.has_value());
    EXPECT_EQ(d.bulletChar, "\u2022");
    EXPECT_EQ(d.numberStyle, NumberStyle::Arabic);
    EXPECT_EQ(d.listSeparator, "\t");
    EXPECT_FALSE(d.kinsoku.has_value());
    EXPECT_EQ(d.mojikumi, "");
    EXPECT_EQ(d.kinsokuType, "");
    EXPECT_EQ(d.kinsokuHang, KinsokuHang::None);
    EXPECT_EQ(d.shadingColor, "[Black]");
    EXPECT_EQ(d.borderColor, "[Black]");
    EXPECT_EQ(d.shadingTint, 0.2f);
    EXPECT_EQ(d.borderTint, 1.0f);
    EXPECT_EQ(d.shadingOffsets, (Sides{0, 0, 0, 0}));
    EXPECT_EQ(d.borderOffsets, (Sides{0, 0, 0, 0}));
    EXPECT_EQ(d.borderWeights, (Sides{1, 1, 1, 1}));
    // Both shapes must describe the same number of fields as the shared constant. Adding an
    // attribute to one shape alone breaks one of these two checks.
    EXPECT_EQ(json::field_count<ParaProps>, para_attribute_count);
    EXPECT_EQ(json::field_count<ParaAttrs>, para_attribute_count);
}

TEST(ParaAttrs, Equality) {
    ParaAttrs a, b;
    EXPECT_EQ(a, b);
    // 5 is also the resolved default for this attribute, yet setting it makes the record differ
    // from an empty one: being set counts, not only the value.
    b.hyphMinWord = 5;
    EXPECT_NE(a, b);

    ParaAttrs none_, unset, set;
    // The three states must stay apart: automatic is neither unset nor a value, even when that
    // value is a default-constructed Kinsoku.
    none_.kinsoku = json::Tri<Kinsoku>::automatic();
    set.kinsoku = Kinsoku{};
    EXPECT_NE(none_, unset);
    EXPECT_NE(none_, set);
    ParaAttrs s_none, s0, s1;
    s_none.startAt = json::Tri<std::uint32_t>::automatic();
    // Automatic must not collapse into the number 0, nor into 1.
    s0.startAt = 0u;
    s1.startAt = 1u;
    EXPECT_NE(s_none, s0);
    EXPECT_NE(s_none, s1);

    ParaAttrs t1, t2;
    t1.tabs = std::vector<TabStop>{tab(1), tab(2)};
    t2.tabs = std::vector<TabStop>{tab(2), tab(1)};
    EXPECT_NE(t1, t2);

    ParaAttrs nan;
    // NaN never equals itself, so a record holding one differs even from its own copy. Code that
    // uses equality to detect changes will see such a record as changed.
    nan.shadingOffsets = Sides{0, std::numeric_limits<double>::quiet_NaN(), 0, 0};
    const ParaAttrs copy = nan;
    EXPECT_NE(nan, copy);

    ParaAttrs z, nz;
    z.leftIndent = 0.0;
    // Numeric comparison treats 0.0 and -0.0 as equal, which a bytewise comparison of the records
    // would not.
    nz.leftIndent = -0.0;
    EXPECT_EQ(z, nz);
}

TEST(ParaAttrs, CopyIsDeep) {
    ParaAttrs a;
    a.tabs = std::vector<TabStop>{tab(36)};
    a.kinsoku = Kinsoku{"k", "a", "b", "c", "d"};
    ParaAttrs b = a;
    // Edits to the copy go through both a vector and a three-state value; the original must keep
    // its empty leader and the name "k".
    b.tabs->front().leader = "x";
    b.kinsoku.value().name = "other";
    EXPECT_EQ(a.tabs->front().leader, "");
    EXPECT_EQ(a.kinsoku.value().name, "k");
}

TEST(ParaAttrs, WritingSetAttributesInDeclarationOrder) {
    EXPECT_EQ(file_text(ParaAttrs{}), "{}");
    ParaAttrs a;
    // leftIndent is assigned before align, but align comes first in the text because output
    // follows declaration order, not assignment order. The whole number 12 is written as 12.0,
    // which keeps it a floating-point value in the file.
    a.leftIndent = 12;
    a.align = Align::Center;
    EXPECT_EQ(file_text(a), "{\n  \"align\": \"center\",\n  \"leftIndent\": 12.0\n}");
    ParaAttrs t;
    // An empty list is a set value and is written as [], while an unset list is left out. Dropping
    // it would turn "no tabs" into "not specified".
    t.tabs = std::vector<TabStop>{};
    t.startAt = json::Tri<std::uint32_t>::automatic();
    // The float is written as the short 0.3 rather than with the extra digits that widening it to
    // double would give.
    t.shadingTint = 0.3f;
    EXPECT_EQ(file_text(t), "{\n  \"tabs\": [],\n  \"startAt\": null,\n  \"shadingTint\": 0.3\n}");
}

TEST(ParaAttrs, ReadingKeyedForm) {
    EXPECT_EQ(attrs_ok("{}"), ParaAttrs{});
    // Under a plain two-state key, null means unset and is not an error. ParaProps is stricter and
    // refuses it.
    EXPECT_EQ(attrs_ok(R"({"leftIndent": null})"), ParaAttrs{});
    // Unknown keys are skipped whatever their value, and matching is exact: neither a different
    // case nor an underscore spelling reaches leftIndent.
    EXPECT_EQ(attrs_ok(R"({"LeftIndent": 5, "left_indent": 5, "foo": {"x": 1}})"), ParaAttrs{});

    ParaAttrs li = attrs_ok(R"({"leftIndent": 12})");
    EXPECT_EQ(li.leftIndent, 12.0);
    EXPECT_EQ(li.count(), 1u);

    // The top of the u32 range is accepted; 4294967296, one more, is refused in ReadingErrors.
    EXPECT_EQ(attrs_ok(R"({"dropCapLines": 4294967295})").dropCapLines, 4294967295u);
    // The empty list must survive reading as set but empty, then be written out again unchanged.
    ParaAttrs tabs = attrs_ok(R"({"tabs": []})");
    ASSERT_TRUE(tabs.tabs.has_value());
    EXPECT_TRUE(tabs.tabs->empty());
    EXPECT_EQ(file_text(tabs), "{\n  \"tabs\": []\n}");

    EXPECT_EQ(attrs_ok(R"({"shadingOffsets": [1, 2, 3, 4]})").shadingOffsets, (Sides{1, 2, 3, 4}));
    EXPECT_EQ(attrs_ok(R"({"shadingTint": 0.3})").shadingTint, 0.3f);
    EXPECT_EQ(attrs_ok(R"({"kinsokuHang": "regular"})").kinsokuHang, KinsokuHang::Regular);
    EXPECT_EQ(attrs_ok(R"({"spanColumns": {"kind": "span", "columns": 2}})").spanColumns, SpanColumns::span(2));
}

TEST(ParaAttrs, NullUnderAThreeStateKeyIsTheMiddleState) {
    const ParaAttrs a = attrs_ok(R"({"paragraphKashidaWidth": null, "startAt": null, "kinsoku": null})");
    EXPECT_TRUE(a.paragraphKashidaWidth.is_auto());
    EXPECT_TRUE(a.startAt.is_auto());
    EXPECT_TRUE(a.kinsoku.is_auto());
    // Automatic counts as set, so three nulls give a count of 3 where three plain keys holding
    // null would give 0.
    EXPECT_EQ(a.count(), 3u);
    // Written and read again, the explicit "none" survives.
    EXPECT_EQ(file_text(a), "{\n  \"paragraphKashidaWidth\": null,\n  \"startAt\": null,\n  \"kinsoku\": null\n}");
    EXPECT_EQ(attrs_ok(file_text(a)), a);

    // With real values the same keys hold ordinary contents. The kinsoku object names only two of
    // its members, and leaving out the others does not fail the read.
    const ParaAttrs v =
        attrs_ok(R"({"startAt": 3, "kinsoku": {"name": "Soft", "noStart": "x"}, "paragraphKashidaWidth": 1.5})");
    EXPECT_EQ(v.startAt, json::Tri<std::uint32_t>(3u));
    EXPECT_EQ(v.kinsoku.value().name, "Soft");
    EXPECT_EQ(v.kinsoku.value().noStart, "x");
    EXPECT_EQ(v.kinsoku.value().noEnd, "");
    EXPECT_EQ(v.paragraphKashidaWidth, json::Tri<double>(1.5));
}

TEST(ParaAttrs, ReadingPositionalForm) {
    EXPECT_EQ(attrs_ok("[]"), ParaAttrs{});
    // Elements are matched to attributes by declaration order, align being first. A shorter array
    // is allowed and leaves the remaining attributes unset, hence the count of 1.
    ParaAttrs c = attrs_ok(R"(["center"])");
    EXPECT_EQ(c.align, Align::Center);
    EXPECT_EQ(c.count(), 1u);
    // The string starts with one null and the loop adds 73 more, giving exactly 74 elements, one
    // per attribute.
    std::string all_null = "[null";
    for (int i = 1; i < 74; ++i) all_null += ", null";
    all_null += "]";
    // Null is unset, except under the three-state keys, where it is the middle state.
    const ParaAttrs n = attrs_ok(all_null);
    EXPECT_EQ(n.count(), 3u);
    EXPECT_TRUE(n.startAt.is_auto());
    // Cutting off the closing bracket and appending ", null]" makes 75 elements. The message gives
    // the full length found, and the extra element is refused even though it is null.
    EXPECT_EQ(attrs_error(all_null.substr(0, all_null.size() - 1) + ", null]"),
              "invalid length 75, expected fewer elements in array");
}

TEST(ParaAttrs, ReadingErrors) {
    // Pairs of input and exact message, so the wording is part of what is tested. Whole-valued
    // floats such as 2.0 are refused for integers, and arrays of the wrong length get different
    // messages when too short and too long. In the tabs case the first stop is valid and the
    // second one lacks its position.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"dropCapLines": 2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"dropCapLines": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"dropCapLines": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"shadingOffsets": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"shadingOffsets": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"shadingOffsets": [1, null, 3, 4]})", "invalid type: null, expected f64"},
        {R"({"shadingOffsets": "1 2 3 4"})", "invalid type: string \"1 2 3 4\", expected an array of length 4"},
        {R"({"hyphenate": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"listName": 1})", "invalid type: integer `1`, expected a string"},
        {R"({"tabs": {}})", "invalid type: map, expected a sequence"},
        {R"({"tabs": [{"position": 1}, {}]})", "missing field `position`"},
        {R"({"align": "justify"})",
         "unknown variant `justify`, expected one of `left`, `center`, `right`, `leftJustified`, "
         "`centerJustified`, `rightJustified`, `fullyJustified`, `towardsSpine`, `awayFromSpine`"},
        {R"({"kinsoku": "HardKinsoku"})", "invalid type: string \"HardKinsoku\", expected struct Kinsoku"},
        {R"({"startAt": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"shadingTint": "0.3"})", "invalid type: string \"0.3\", expected f32"},
        // A tint beyond the 32-bit range would become an infinity that cannot be saved.
        {R"({"borderTint": 1e39})",
         "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a finite f32"},
        {R"({"ruleAbove": {"tint": -1e39}})",
         "invalid value: floating point `-1000000000000000000000000000000000000000.0`, expected a finite f32"},
        // Of two wrong members, the one whose key sorts first is reported.
        {R"({"spaceAfter": "x", "align": 3})", "invalid type: integer `3`, expected string or map"},
        {"\"x\"", "invalid type: string \"x\", expected struct ParaAttrs"},
        {"5", "invalid type: integer `5`, expected struct ParaAttrs"},
        {"true", "invalid type: boolean `true`, expected struct ParaAttrs"},
        {"null", "invalid type: null, expected struct ParaAttrs"},
    };
    // The input is streamed after the check so that a failure shows which row of the table it came
    // from.
    for (const auto& [text, message] : cases) EXPECT_EQ(attrs_error(text), message) << text;
}

TEST(ParaAttrs, RoundTripOfAFullRecord) {
    // The common attributes of a single record are all of its attributes, which turns a resolved
    // record into a fully set sparse one with a count of 74. The temporary vector lives until the
    // end of this statement, long enough for the span that views it during the call.
    const ParaAttrs full = ParaProps::common(std::span<const ParaProps>(std::vector{unusual_props()}));
    EXPECT_EQ(full.count(), 74u);
    // Once through file text and once through the in-memory value below, so a failure in only one
    // of them points at the text step or at the tree step.
    EXPECT_EQ(attrs_ok(file_text(full)), full);
    EXPECT_EQ(*read_para_attrs(json::to_value(full)), full);
}

TEST(ParaProps, WritingAllKeys) {
    const json::Value v = to_json(ParaProps::defaults());
    ASSERT_TRUE(v.is_object());
    // Unlike the sparse form, the resolved form writes its defaults too. The three optional
    // attributes appear as null instead of being left out.
    EXPECT_EQ(v.size(), 74u);
    EXPECT_TRUE(v["paragraphKashidaWidth"].is_null());
    EXPECT_TRUE(v["startAt"].is_null());
    EXPECT_TRUE(v["kinsoku"].is_null());
    // The 32-bit 0.2f is widened to double in the value tree, so its exact digits show. The file
    // text of a sparse record prints the short form instead.
    EXPECT_EQ(json::to_compact(v["shadingTint"]), "0.20000000298023224");
    // The value tree iterates its keys in sorted order, so arabicJustification follows align
    // although direction is declared second. Only the direct file writer keeps declaration order.
    EXPECT_EQ(v.begin().key(), "align");
    EXPECT_EQ(std::next(v.begin()).key(), "arabicJustification");
    EXPECT_EQ(json::to_compact(v["bulletChar"]), "\"\u2022\"");
    EXPECT_EQ(json::to_compact(v["borderWeights"]), "[1.0,1.0,1.0,1.0]");
    EXPECT_EQ(json::to_compact(v["spanColumns"]), R"({"kind":"single"})");
    EXPECT_EQ(json::to_compact(v["ruleAbove"]),
              R"({"color":"[Black]","columnWidth":true,"leftIndent":0.0,"offset":0.0,"on":false,)"
              R"("rightIndent":0.0,"tint":1.0,"weight":1.0})");
}

TEST(ParaProps, Reading) {
    const ParaProps d = ParaProps::defaults();
    // Missing keys and missing array elements both fall back to the defaults, so an empty object
    // and an empty array give the same record.
    const ParaProps from_empty = props_ok("{}");
    EXPECT_EQ(to_json(from_empty), to_json(d));
    EXPECT_EQ(to_json(props_ok("[]")), to_json(d));

    // The misspelt LeftIndent must neither be taken as 12's replacement nor raise an error, and
    // the unknown zz is skipped.
    const ParaProps p = props_ok(R"({"startAt": 3, "leftIndent": 12, "LeftIndent": 5, "zz": {}})");
    EXPECT_EQ(p.startAt, std::optional<std::uint32_t>(3u));
    EXPECT_EQ(p.leftIndent, 12.0);
    EXPECT_FALSE(props_ok(R"({"startAt": null})").startAt.has_value());
    EXPECT_EQ(props_ok(R"({"LeftIndent": 5})").leftIndent, 0.0);

    // Three elements fill align, direction and leftIndent in that order. The rest keep their
    // defaults, for instance 5 for hyphMinWord, rather than becoming zero.
    const ParaProps three = props_ok(R"(["center", "rightToLeft", 7])");
    EXPECT_EQ(three.align, Align::Center);
    EXPECT_EQ(three.direction, TextDirection::RightToLeft);
    EXPECT_EQ(three.leftIndent, 7.0);
    EXPECT_EQ(three.rightIndent, 0.0);
    EXPECT_EQ(three.hyphMinWord, 5u);
}

TEST(ParaProps, ReadingErrors) {
    std::string long_array = "[";
    {
        const json::Value d = json::to_value(ParaProps::defaults());
        // The positional form in declaration order, one element too many.
        std::vector<std::string> parts;
        // Walking the fields gives declaration order, which the array form needs. Iterating the
        // object itself would give sorted keys and put values under the wrong attributes, so a
        // type error could hide the length error wanted here.
        json::for_each_field<ParaProps>(
            [&](const auto& f) { parts.push_back(json::to_compact(d[std::string(f.key)])); });
        // 74 default values followed by a closing 0 make 75 elements. The defaults come first so
        // that the extra element is the only thing wrong.
        for (const auto& s : parts) long_array += s + ", ";
        long_array += "0]";
    }
    // Here null under a plain key is an error, since a resolved attribute must have a value;
    // ParaAttrs reads the same input as unset. Only the optional attributes take null.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"leftIndent": null})", "invalid type: null, expected f64"},
        {R"({"align": null})", "invalid type: null, expected string or map"},
        {R"({"keepFirst": 2.0})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"keepFirst": 2.5})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"keepFirst": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"hyphenate": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"shadingOffsets": [0, 0, 0]})", "invalid length 3, expected an array of length 4"},
        {R"({"shadingTint": null})", "invalid type: null, expected f32"},
        {R"({"shadingTint": 1e39})",
         "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a finite f32"},
        {long_array, "invalid length 75, expected fewer elements in array"},
        {"null", "invalid type: null, expected struct ParaProps"},
        {"3", "invalid type: integer `3`, expected struct ParaProps"},
        {"\"p\"", "invalid type: string \"p\", expected struct ParaProps"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(props_error(text), message) << text;
}

TEST(ParaProps, RoundTrips) {
    for (const ParaProps& p : {ParaProps::defaults(), unusual_props()}) {
        auto back = read_para_props(to_json(p));
        // ASSERT stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(back.has_value()) << back.error().message();
        // An empty delta means no attribute differs between the two records. Comparing their JSON
        // as well checks the same thing without relying on delta.
        EXPECT_TRUE(p.delta(*back).is_empty());
        // Widening a float to double loses nothing, so narrowing it on reading must restore
        // exactly the same float and plain equality is enough.
        EXPECT_EQ(back->shadingTint, p.shadingTint);
        EXPECT_EQ(to_json(*back), to_json(p));
    }
    // A non-finite kashida width is written as null and reads back as automatic.
    ParaProps k;
    // JSON has no spelling for infinity, and this attribute already uses null for its absent
    // state, so the value does not survive the trip.
    k.paragraphKashidaWidth = std::numeric_limits<double>::infinity();
    const json::Value v = to_json(k);
    EXPECT_TRUE(v["paragraphKashidaWidth"].is_null());
    EXPECT_FALSE(read_para_props(v)->paragraphKashidaWidth.has_value());
}

}  // namespace para_attrs_test
