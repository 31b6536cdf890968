/*
 * Pins how document settings, grids, layers and the ink manager read, write and compare, and how
 * ink aliases resolve. The JSON tables work on one string per row, either the rewritten record or
 * the error message. For the settings record the key order matters as well, because the same order
 * gives the positions of its array form. Defaults are checked from two sides, as built in code and
 * as filled in for absent keys, and for the settings the two are not the same.
 */
#include "doc/settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/tests/record_forms.h"
#include "json/record.h"

namespace brivane::doc {
namespace settings_test {
namespace {

using forms::keys_of;
using forms::ordered;
using forms::P;
using forms::round_trip;

// Gives the message of a failed read, or the word "read" when the text is accepted. Nothing is
// written back, so it suits tables of refusals.
template <class T>
std::string error_of(std::string_view text) {
    auto r = json::from_value<T>(P(text));
    return r ? "read" : r.error().message();
}

// The built default and an empty record differ in one field: default_() has glyphFallback false,
// while a text without that key reads it as true. The key must therefore be written even when
// false, or saving and reading a default record would turn it on.
TEST(DocSettings, DefaultRecordAndAbsentKeys) {
    const DocSettings d = DocSettings::default_();
    const std::string text = ordered(d);
    // These are the 24 keys a default record writes. The other three, rightToLeftBinding, lists
    // and primaryStory, join them only when set.
    const std::vector<std::string> want = {"intent",
                                           "pageWidth",
                                           "pageHeight",
                                           "facingPages",
                                           "primaryTextFrame",
                                           "bleed",
                                           "slug",
                                           "horizontalUnits",
                                           "verticalUnits",
                                           "baselineGrid",
                                           "grid",
                                           "pasteboard",
                                           "marginColor",
                                           "columnColor",
                                           "bleedColor",
                                           "slugColor",
                                           "keyboardIncrement",
                                           "chapterNumber",
                                           "globalLight",
                                           "advancedType",
                                           "blendSpace",
                                           "overprintBlack",
                                           "trackChanges",
                                           "glyphFallback"};
    EXPECT_EQ(keys_of(text), want);
    EXPECT_EQ(*json::from_text<DocSettings>(text), d);  // glyphFallback written false reads false

    DocSettings absent = d;
    absent.glyphFallback = true;
    EXPECT_EQ(*json::from_value<DocSettings>(P("{}")), absent);
    EXPECT_EQ(*json::from_value<DocSettings>(P("[]")), absent);
    // An unknown key is ignored, so the result is the same as for an empty object.
    EXPECT_EQ(*json::from_value<DocSettings>(P(R"({"showHiddenCharacters": true})")), absent);

    DocSettings a4 = absent;
    a4.pageWidth = 595.28;
    a4.pageHeight = 841.89;
    EXPECT_EQ(*json::from_value<DocSettings>(P(R"({"pageWidth": 595.28, "pageHeight": 841.89})")), a4);

    DocSettings web = absent;
    web.intent = Intent::Web;
    // The intent is the first field, so a one-element array sets it and leaves the rest at their
    // defaults. The next line gives the variant as an object whose single key is its name, with
    // null as the value.
    EXPECT_EQ(*json::from_value<DocSettings>(P(R"(["web"])")), web);
    EXPECT_EQ(*json::from_value<DocSettings>(P(R"({"intent": {"web": null}})")), web);

    // The sub-records' defaults.
    EXPECT_EQ(d.baselineGrid.color, (Rgb8{140, 205, 230}));
    EXPECT_EQ(d.grid.subdivisions, 8u);
    EXPECT_EQ(d.advancedType.superscriptSize, 58.3);
    EXPECT_EQ(d.advancedType.subscriptPosition, 33.3);
}

// Setting all three optional fields raises the key count from 24 to 27. They are written at fixed
// places among the others, not at the end: rightToLeftBinding at index 4 moves the later keys by
// one, so lists comes at 18 and primaryStory at 19.
TEST(DocSettings, OptionalKeys) {
    DocSettings s;
    s.rightToLeftBinding = true;
    s.lists = {{"Figures", false}};
    s.primaryStory = StoryId(7);
    const auto keys = keys_of(ordered(s));
    // An assertion that stops the test, because the fixed indexes below would run past the end of
    // a shorter list.
    ASSERT_EQ(keys.size(), 27u);
    EXPECT_EQ(keys[3], "facingPages");
    EXPECT_EQ(keys[4], "rightToLeftBinding");
    EXPECT_EQ(keys[18], "lists");
    EXPECT_EQ(keys[19], "primaryStory");
    EXPECT_EQ(*json::from_text<DocSettings>(ordered(s)), s);
    EXPECT_FALSE(json::from_value<DocSettings>(P(R"({"primaryStory": null})"))->primaryStory);

    // The value form has the same keys.
    const json::Value v = json::to_value(s);
    EXPECT_EQ(v.size(), 27u);
    EXPECT_EQ(v["marginColor"], P("[255, 56, 255]"));
    EXPECT_EQ(*json::from_value<DocSettings>(v), s);
}

// Variant names are matched with their case, so "Print" and "RGB" are refused. One bad value fails
// the whole read; it does not fall back to that field's default. Pairs and the four bleed values
// need their exact length.
TEST(DocSettings, Refused) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"intent": "Print"})", "unknown variant `Print`, expected one of `print`, `web`, `mobile`"},
        {R"({"blendSpace": "RGB"})", "unknown variant `RGB`, expected `cmyk` or `rgb`"},
        {R"({"marginColor": [255, 0, 256]})", "invalid value: integer `256`, expected u8"},
        {R"({"pasteboard": [72]})", "invalid length 1, expected an array of length 2"},
        {R"({"bleed": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"chapterNumber": 2.5})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"chapterNumber": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"primaryStory": -2})", "invalid value: integer `-2`, expected u64"},
        {R"({"horizontalUnits": "Points"})", nullptr},
        {R"({"facingPages": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"("print")", "invalid type: string \"print\", expected struct DocSettings"},
    };
    // A null want marks a text that must be refused without fixing the wording of its message.
    for (auto [text, want] : cases) {
        const std::string got = error_of<DocSettings>(text);
        if (want) EXPECT_EQ(got, want) << text;
        else EXPECT_NE(got, "read") << text;
    }

    // The array form: all 27 values read; one more is refused.
    DocSettings full;
    // The three optional fields are set so that the writer puts out every key. With one missing,
    // the later values would move up a place in the array and be read into the wrong fields.
    full.rightToLeftBinding = true;
    full.lists = {{"L", false}};
    full.primaryStory = StoryId(3);
    const std::string text = ordered(full);
    const json::Value object = P(text);
    json::Value array = json::Value::array();
    // The parsed object does not keep the written order, so the keys come from the text and the
    // values are looked up one by one.
    for (const std::string& key : keys_of(text)) array.push_back(object[key]);
    EXPECT_EQ(*json::from_value<DocSettings>(array), full);
    array.push_back(true);
    EXPECT_EQ(json::from_value<DocSettings>(array).error().message(),
              "invalid length 28, expected fewer elements in array");
}

// Numbers are compared exactly and by value. 120.0000001 differs from the default 120, -0.0 equals
// 0.0, and a record holding NaN does not equal even itself. Comparing raw bytes would get both the
// signed zero and the NaN wrong.
TEST(DocSettings, NumericEquality) {
    DocSettings a, b;
    b.globalLight = 120.0000001;
    EXPECT_NE(a, b);
    b.globalLight = 120.0;
    b.bleed[2] = -0.0;
    EXPECT_EQ(a, b);
    a.pageWidth = std::nan("");
    EXPECT_NE(a, a);
    // The order of the lists counts: the same two entries swapped make the records differ.
    DocSettings l1, l2;
    l1.lists = {{"A", true}, {"B", true}};
    l2.lists = {{"B", true}, {"A", true}};
    EXPECT_NE(l1, l2);
}

// An absent field gets its default one by one: {"start": 24} changes start and keeps the other
// four. Measurements are written as floating point even when read from an integer, so 24 comes
// back as 24.0, while subdivisions stays an integer.
TEST(Grids, JsonForms) {
    struct Case {
        std::string got;
        const char* want;
    };
    // Null is refused as a record; it does not stand for the defaults. Subdivisions may be 0, but
    // 8.5 is not rounded, and 4294967296 is one more than the largest u32. The trailing element is
    // refused even when the values before it are good.
    const Case cases[] = {
        {round_trip<BaselineGrid>("{}"),
         R"({"start":36.0,"increment":12.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
        {round_trip<BaselineGrid>("[]"),
         R"({"start":36.0,"increment":12.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
        {round_trip<BaselineGrid>(R"({"start": 24})"),
         R"({"start":24.0,"increment":12.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
        {round_trip<BaselineGrid>("[10, 14]"),
         R"({"start":10.0,"increment":14.0,"relativeTo":"topOfPage","color":[140,205,230],"viewThreshold":0.75})"},
        {round_trip<BaselineGrid>(R"({"relativeTo": "topMargin", "viewThreshold": 0})"),
         R"({"start":36.0,"increment":12.0,"relativeTo":"topMargin","color":[140,205,230],"viewThreshold":0.0})"},
        {round_trip<BaselineGrid>(R"({"relativeTo": "TopMargin"})"),
         "unknown variant `TopMargin`, expected `topOfPage` or `topMargin`"},
        {round_trip<BaselineGrid>("[1, 2, \"topOfPage\", [0, 0, 0], 1, 6]"),
         "invalid length 6, expected fewer elements in array"},
        {round_trip<BaselineGrid>(R"({"color": [1, 2]})"), "invalid length 2, expected an array of length 3"},
        {round_trip<BaselineGrid>("1"), "invalid type: integer `1`, expected struct BaselineGrid"},
        {round_trip<DocumentGrid>(R"({"other": 1})"),
         R"({"horizontal":72.0,"vertical":72.0,"subdivisions":8,"color":[200,200,200],"inBack":true})"},
        {round_trip<DocumentGrid>(R"({"subdivisions": 0})"),
         R"({"horizontal":72.0,"vertical":72.0,"subdivisions":0,"color":[200,200,200],"inBack":true})"},
        {round_trip<DocumentGrid>(R"({"subdivisions": 8.5})"), "invalid type: floating point `8.5`, expected u32"},
        {round_trip<DocumentGrid>(R"({"subdivisions": 4294967296})"),
         "invalid value: integer `4294967296`, expected u32"},
        {round_trip<DocumentGrid>("null"), "invalid type: null, expected struct DocumentGrid"},
        {round_trip<AdvancedType>("[]"),
         R"({"superscriptSize":58.3,"superscriptPosition":33.3,"subscriptSize":58.3,"subscriptPosition":33.3})"},
        {round_trip<AdvancedType>("\"x\""), "invalid type: string \"x\", expected struct AdvancedType"},
        {round_trip<NumberedList>("{}"), R"({"name":"","continueAcrossStories":true})"},
        {round_trip<NumberedList>(R"({"name": "Steps"})"), R"({"name":"Steps","continueAcrossStories":true})"},
        {round_trip<NumberedList>(R"(["Steps", false, 1])"), "invalid length 3, expected fewer elements in array"},
        {round_trip<NumberedList>("true"), "invalid type: boolean `true`, expected struct NumberedList"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The id, name and color are required, and the five flags after them have defaults, so an array of
// three reads. When several fields are missing, the first in field order is named: {} reports id.
// The message for a short array counts all 8 fields, and the unknown key opacity is not written
// back.
TEST(Layer, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": 5, "name": "Text", "color": [43, 155, 255], "opacity": 0.5})",
         R"({"id":5,"name":"Text","color":[43,155,255],"visible":true,"locked":false,"printable":true,)"
         R"("showGuides":true,"suppressWrapWhenHidden":false})"},
        {R"([5, "Text", [43, 155, 255]])",
         R"({"id":5,"name":"Text","color":[43,155,255],"visible":true,"locked":false,"printable":true,)"
         R"("showGuides":true,"suppressWrapWhenHidden":false})"},
        {R"([5, "T", [0, 0, 0], false, true, false, false, true])",
         R"({"id":5,"name":"T","color":[0,0,0],"visible":false,"locked":true,"printable":false,)"
         R"("showGuides":false,"suppressWrapWhenHidden":true})"},
        {R"({"id": 5, "name": "Text"})", "missing field `color`"},
        {R"({"name": "Text", "color": [0, 0, 0]})", "missing field `id`"},
        {R"({})", "missing field `id`"},
        {R"({"id": 5, "color": [0, 0, 0]})", "missing field `name`"},
        {R"([5, "Text"])", "invalid length 2, expected struct Layer with 8 elements"},
        {R"([5, "T", [0, 0, 0], true, true, true, true, true, true])",
         "invalid length 9, expected fewer elements in array"},
        {R"({"id": 5, "name": "T", "color": [0, 0, 0], "locked": "no"})",
         "invalid type: string \"no\", expected a boolean"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Layer>(text), want) << text;

    // Layers compare by every value they hold, flags included, and a vector of them also by order.
    // The copy b2 differs from b in showGuides alone, which is enough to make the lists unequal.
    const Layer a{LayerId(1), "A", {1, 2, 3}}, b{LayerId(2), "B", {1, 2, 3}};
    Layer b2 = b;
    b2.showGuides = false;
    EXPECT_EQ((std::vector{a, b}), (std::vector{a, b}));
    EXPECT_NE((std::vector{a, b}), (std::vector{b, a}));
    EXPECT_NE((std::vector{a, b}), (std::vector{a, b2}));
}

// Resolving follows aliases from name to name and then asks whether the ink it ends on is in
// toProcess. With A to B to C, listing A gives false and listing C gives true. The first alias for
// a name wins, and names must match exactly, so "a" and "A " with its space do not match "A".
TEST(InkManager, Resolve) {
    struct Case {
        std::vector<InkAlias> aliases;
        std::vector<std::string> toProcess;
        const char* name;
        const char* want;
        bool process;
    };
    // Nine aliases lead from N1 to N10, yet N9 is expected, which is eight steps. The loops in the
    // table fit the same limit: eight steps from A around A, B, C end on C, and around A, B they
    // end back on A. Changing the limit changes these results.
    std::vector<InkAlias> chain;
    for (int i = 1; i < 10; ++i) chain.push_back({"N" + std::to_string(i), "N" + std::to_string(i + 1)});
    const Case cases[] = {
        {{}, {}, "A", "A", false},
        {{{"A", "B"}, {"B", "C"}}, {}, "A", "C", false},
        {{{"A", "B"}, {"B", "C"}}, {"A"}, "A", "C", false},
        {{{"A", "B"}, {"B", "C"}}, {"C"}, "A", "C", true},
        {{{"A", "B"}, {"A", "C"}}, {}, "A", "B", false},
        {{{"A", "A"}}, {}, "A", "A", false},
        {{{"A", "B"}, {"B", "A"}}, {}, "A", "A", false},
        {{{"A", "B"}, {"B", "A"}}, {}, "B", "B", false},
        {{{"A", "B"}, {"B", "C"}, {"C", "A"}}, {}, "A", "C", false},
        {chain, {}, "N1", "N9", false},
        {{{"a", "B"}}, {}, "A", "A", false},
        {{{"A ", "B"}}, {"A"}, "A", "A", true},
    };
    for (const auto& c : cases) {
        InkManager m;
        m.aliases = c.aliases;
        m.toProcess = c.toProcess;
        const auto [name, process] = m.resolve(c.name);
        EXPECT_EQ(name, c.want) << c.name << " with " << m.aliases.size() << " aliases";
        EXPECT_EQ(process, c.process) << c.name;
    }
    // With allToProcess set, an ink goes to process without being listed, and its name is
    // unchanged when no alias applies. The flag alone makes the manager differ from the default.
    InkManager all;
    all.allToProcess = true;
    EXPECT_EQ(all.resolve("Z"), (std::pair<std::string, bool>{"Z", true}));
    EXPECT_FALSE(all.is_default());
    EXPECT_TRUE(InkManager{}.is_default());
}

// All three fields may be absent, and all three are written even when empty. An alias is an array
// of exactly two names; one name and three names are refused with different messages. A short
// array leaves the remaining fields at their defaults, as in [true, ["A"]].
TEST(InkManager, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"{}", R"({"allToProcess":false,"toProcess":[],"aliases":[]})"},
        {"[]", R"({"allToProcess":false,"toProcess":[],"aliases":[]})"},
        {R"({"aliases": [["Pantone 1", "Pantone 2"]]})",
         R"({"allToProcess":false,"toProcess":[],"aliases":[["Pantone 1","Pantone 2"]]})"},
        {R"([true, ["A"]])", R"({"allToProcess":true,"toProcess":["A"],"aliases":[]})"},
        {R"({"aliases": [["A"]]})", "invalid length 1, expected an array of length 2"},
        {R"({"aliases": [["A", "B", "C"]]})", "invalid length 3, expected fewer elements in array"},
        {R"({"toProcess": [1]})", "invalid type: integer `1`, expected a string"},
        {R"([false, [], [], 1])", "invalid length 4, expected fewer elements in array"},
        {"1", "invalid type: integer `1`, expected struct InkManager"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<InkManager>(text), want) << text;
    // Ties the two notions of default together: what an empty object reads as must also satisfy
    // is_default().
    EXPECT_TRUE(json::from_value<InkManager>(P("{}"))->is_default());
}

}  // namespace
}  // namespace settings_test
}  // namespace brivane::doc
