/*
 * Pins the JSON contract of the data-merge types through tables of input text and expected result.
 * A table row is parsed, read into a type and written back, and the outcome is compared with
 * either the exact output text or the exact error message, so key order, number formatting and
 * wording all count. Objects and positional arrays are both tried as input, while output is
 * expected in object form. The remaining tests cover equality, the default options and when a
 * merge counts as empty, which ties in with what gets written.
 */
#include "doc/datamerge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "doc/tests/record_forms.h"
#include "json/record.h"

namespace brivane::doc {
namespace datamerge_test {
namespace {

using forms::ordered;
using forms::P;
using forms::round_trip;

// Key order and the .0 on whole floats matter because this is compared as text. There is no limit
// key, since an unset limit is not written; one case below relies on the final character being the
// closing brace.
constexpr const char* DEFAULT_OPTIONS =
    R"({"records":"all","one":1,"range":"","perPage":"single","arrange":"rows","insets":[36.0,36.0,36.0,36.0],)"
    R"("columnSpacing":0.0,"rowSpacing":0.0,"fitting":"fitProportionally","center":false,"linkImages":true})";

// Expected strings starting with a brace are successful round trips, the others are read errors.
// An object may list keys in any order, but id, name, fields and rows must be there. In an array,
// position decides the field: 8 elements reach rows and pass with the rest defaulted, 7 stop short
// of it and fail, and 12 exceed the 11 fields. The too-short message still names 11, not the 8
// that suffice.
TEST(DataSource, JsonForms) {
    // The first row shows the defaults: delimiter comma and status ok are written even when not
    // given, while absent path, sheet, fingerprint and warnings leave no key. The second supplies
    // every key, out of order, and expects the fixed output order; its rows of 3 and 0 cells
    // against 2 fields come back unpadded and untrimmed.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": 3, "name": "list.csv", "fields": [{"name": "Name", "kind": "text"}], "rows": [["Ann"]]})",
         R"({"id":3,"name":"list.csv","delimiter":"comma","fields":[{"name":"Name","kind":"text"}],)"
         R"("rows":[["Ann"]],"status":"ok"})"},
        {R"({"warnings": ["row 3: 2 cells ignored"], "status": "modified", "fingerprint": {"size": 10, "mtime": 0},
            "rows": [["a", "b", "c"], []], "fields": [["A", "image"], ["B", "qr"]], "sheet": "S1",
            "delimiter": "semicolon", "name": "n", "relativePath": "d/n.xlsx", "path": "/x/d/n.xlsx", "id": 9})",
         R"({"id":9,"path":"/x/d/n.xlsx","relativePath":"d/n.xlsx","name":"n","delimiter":"semicolon","sheet":"S1",)"
         R"("fields":[{"name":"A","kind":"image"},{"name":"B","kind":"qr"}],"rows":[["a","b","c"],[]],)"
         R"("fingerprint":{"size":10,"mtime":0},"status":"modified","warnings":["row 3: 2 cells ignored"]})"},
        {R"([3, null, null, "n", "tab", null, [], []])",
         R"({"id":3,"name":"n","delimiter":"tab","fields":[],"rows":[],"status":"ok"})"},
        {R"([3, null, null, "n", "tab", null, []])", "invalid length 7, expected struct DataSource with 11 elements"},
        {R"([3, null, null, "n", "tab", null, [], [], null, "ok", [], 1])",
         "invalid length 12, expected fewer elements in array"},
        {R"({"id": 3, "name": "n", "fields": []})", "missing field `rows`"},
        {R"({"name": "n", "fields": [], "rows": []})", "missing field `id`"},
        {R"({"id": "3", "name": "n", "fields": [], "rows": []})", "invalid type: string \"3\", expected u64"},
        {R"({"id": 3, "name": 4, "fields": [], "rows": []})", "invalid type: integer `4`, expected a string"},
        {R"({"id": 3, "name": "n", "fields": [{"name": "A"}], "rows": []})", "missing field `kind`"},
        {R"({"id": 3, "name": "n", "fields": [["A", "number"]], "rows": []})",
         "unknown variant `number`, expected one of `text`, `image`, `qr`"},
        {R"({"id": 3, "name": "n", "fields": [], "rows": [], "delimiter": "pipe"})",
         "unknown variant `pipe`, expected one of `comma`, `tab`, `semicolon`"},
        {R"({"id": 3, "name": "n", "fields": [], "rows": [], "fingerprint": {"size": -1, "mtime": 0}})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"id": 3, "name": "n", "fields": [], "rows": [], "fingerprint": [10]})",
         "invalid length 1, expected struct Fingerprint with 2 elements"},
        {R"("n")", "invalid type: string \"n\", expected struct DataSource"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<DataSource>(text), want) << text;
}

TEST(DataSource, EqualityOverEveryField) {
    // The base needs real content for the edits below to work on: one field and one row to index,
    // a fingerprint to dereference, and two different warnings so that swapping them changes
    // something.
    const char* base = R"({"id": 3, "name": "n", "fields": [["A", "text"]], "rows": [["1"]],
        "warnings": ["w1", "w2"], "fingerprint": [10, 20]})";
    const DataSource a = *json::from_value<DataSource>(P(base));
    EXPECT_EQ(a, *json::from_value<DataSource>(P(base)));  // the same JSON read twice

    using Change = void (*)(DataSource&);
    // Every edit touches one field, and together they cover all 11, with fingerprint edited twice:
    // once inside, once removed. Some are deliberately small: relativePath goes from absent to an
    // empty string, a row gains an empty cell, and warnings keep their content but change order. A
    // new field needs its own entry here, as nothing else would notice it missing from the
    // comparison.
    const Change changes[] = {
        [](DataSource& s) { s.id = 4; },
        [](DataSource& s) { s.path = "/p"; },
        [](DataSource& s) { s.relativePath = ""; },
        [](DataSource& s) { s.name = "N"; },
        [](DataSource& s) { s.delimiter = Delimiter::Tab; },
        [](DataSource& s) { s.sheet = "S"; },
        [](DataSource& s) { s.fields[0].kind = DataFieldKind::Qr; },
        [](DataSource& s) { s.rows[0].push_back(""); },
        [](DataSource& s) { s.fingerprint->mtime = 21; },
        [](DataSource& s) { s.fingerprint.reset(); },
        [](DataSource& s) { s.status = SourceStatus::Missing; },
        [](DataSource& s) { std::swap(s.warnings[0], s.warnings[1]); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy each time keeps the edits from piling up, so a failure points to the one
        // field at that index.
        DataSource b = a;
        changes[i](b);
        EXPECT_NE(a, b) << "change " << i;
    }
}

// The four helper functions must return the same strings that appear in the default JSON.
TEST(MergeOptions, DefaultsAndIsDefault) {
    EXPECT_EQ(ordered(MergeOptions::default_()), DEFAULT_OPTIONS);
    EXPECT_TRUE(MergeOptions::default_().is_default());
    EXPECT_EQ(all_records(), "all");
    EXPECT_EQ(single_page(), "single");
    EXPECT_EQ(arrange_rows(), "rows");
    EXPECT_EQ(fit_prop(), "fitProportionally");

    struct Case {
        const char* text;
        bool is_default;
    };
    // Being default is judged on values, not on which keys were given. Negative zero equals zero
    // and integer 36 reads as 36.0, so those still count as default. Strings are matched exactly,
    // including case and spaces, insets have no tolerance (35.999 is not 36), and a limit of 0 is
    // a set limit, unlike null.
    const Case cases[] = {
        {"{}", true},
        {"[]", true},
        {R"({"limit": null})", true},
        {R"({"columnSpacing": -0.0, "rowSpacing": -0.0, "insets": [36, 36, 36.0, 36]})", true},
        {R"({"limit": 0})", false},
        {R"({"center": true})", false},
        {R"({"perPage": "Single"})", false},
        {R"({"range": " "})", false},
        {R"({"one": 2})", false},
        {R"({"insets": [36, 36, 36, 35.999]})", false},
    };
    for (const auto& c : cases) {
        auto o = json::from_value<MergeOptions>(P(c.text));
        // Stops the test on a read error, because the next line dereferences the result.
        ASSERT_TRUE(o) << c.text << ": " << o.error().message();
        EXPECT_EQ(o->is_default(), c.is_default) << c.text;
    }
    // NaN is set directly on the field; it compares unequal to everything, itself included, so
    // such options can't be default.
    MergeOptions nan;
    nan.rowSpacing = std::nan("");
    EXPECT_FALSE(nan.is_default());
}

TEST(MergeOptions, JsonForms) {
    // The expected side is std::string, not a pointer, because the limit case builds its text at
    // run time by inserting before the closing brace. All 12 fields are optional, so a two-element
    // array is enough, but 13 elements are too many. An unknown perPage such as "diagonal" is kept
    // as it is, whereas 4294967296, one above the u32 maximum, is refused.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"center": true})",
         R"({"records":"all","one":1,"range":"","perPage":"single","arrange":"rows","insets":[36.0,36.0,36.0,36.0],)"
         R"("columnSpacing":0.0,"rowSpacing":0.0,"fitting":"fitProportionally","center":true,"linkImages":true})"},
        {R"({"limit": 5})",
         std::string(DEFAULT_OPTIONS).insert(std::string(DEFAULT_OPTIONS).size() - 1, R"(,"limit":5)")},
        {R"(["one", 3])",
         R"({"records":"one","one":3,"range":"","perPage":"single","arrange":"rows","insets":[36.0,36.0,36.0,36.0],)"
         R"("columnSpacing":0.0,"rowSpacing":0.0,"fitting":"fitProportionally","center":false,"linkImages":true})"},
        {R"({"perPage": "diagonal", "insets": [1, 2, 3, 4]})",
         R"({"records":"all","one":1,"range":"","perPage":"diagonal","arrange":"rows","insets":[1.0,2.0,3.0,4.0],)"
         R"("columnSpacing":0.0,"rowSpacing":0.0,"fitting":"fitProportionally","center":false,"linkImages":true})"},
        {R"(["all", 1, "", "single", "rows", [36, 36, 36, 36], 0, 0, "none", false, true, null, 1])",
         "invalid length 13, expected fewer elements in array"},
        {R"({"insets": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"one": "1"})", "invalid type: string \"1\", expected u32"},
        {R"({"one": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"limit": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"limit": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"fitting": 1})", "invalid type: integer `1`, expected a string"},
        {R"("all")", "invalid type: string \"all\", expected struct MergeOptions"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(round_trip<MergeOptions>(text), want) << text;
}

TEST(Placeholder, JsonForms) {
    // A role is read from a plain string or a map with exactly one key, and is written as a
    // string. An anchor is an object whose kind may stand anywhere, or an array led by the kind.
    // Lengths in anchor errors leave that tag out: ["text", 4, 10] is reported as length 2 where 3
    // are needed. When several keys are missing, as in the row without id, role and anchor, the id
    // is the one reported.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": 5, "sourceId": 3, "field": "Name", "role": "text", "anchor": ["text", 4, 10, 18]})",
         R"({"id":5,"sourceId":3,"field":"Name","role":"text","anchor":{"kind":"text","story":4,"start":10,"end":18}})"},
        {R"([5, 3, "Photo", {"qr": null}, {"id": 7, "kind": "item"}])",
         R"({"id":5,"sourceId":3,"field":"Photo","role":"qr","anchor":{"kind":"item","id":7}})"},
        {R"([5, 3, "Photo", "image", ["item", 7]])",
         R"({"id":5,"sourceId":3,"field":"Photo","role":"image","anchor":{"kind":"item","id":7}})"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "anchor": ["item", 7]})", "missing field `role`"},
        {R"({"sourceId": 3, "field": "F"})", "missing field `id`"},
        {R"({"id": 5, "field": "F", "role": "qr", "anchor": ["item", 7]})", "missing field `sourceId`"},
        {R"({"id": 5, "sourceId": 3, "field": 1, "role": "qr", "anchor": ["item", 7]})",
         "invalid type: integer `1`, expected a string"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "link", "anchor": ["item", 7]})",
         "unknown variant `link`, expected one of `text`, `image`, `qr`, `hyperlink`"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": 2, "anchor": ["item", 7]})",
         "invalid type: integer `2`, expected string or map"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": {"qr": null, "text": null}, "anchor": ["item", 7]})",
         "invalid value: map, expected map with a single key"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "qr", "anchor": {"id": 7}})", "missing field `kind`"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "qr", "anchor": {"kind": "text", "story": 1, "start": 0}})",
         "missing field `end`"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "qr", "anchor": {"kind": "page", "id": 7}})",
         "unknown variant `page`, expected `text` or `item`"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "qr", "anchor": ["text", 4, 10]})",
         "invalid length 2, expected struct variant PlaceholderAnchor::Text with 3 elements"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "qr", "anchor": ["item"]})",
         "invalid length 0, expected struct variant PlaceholderAnchor::Item with 1 element"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "qr", "anchor": ["item", 7, 8]})",
         "invalid length 2, expected 1 element in sequence"},
        {R"({"id": 5, "sourceId": 3, "field": "F", "role": "qr", "anchor": "item"})",
         "invalid type: string \"item\", expected internally tagged enum PlaceholderAnchor"},
        {R"([5, 3, "F", "qr"])", "invalid length 4, expected struct Placeholder with 5 elements"},
        {R"([5, 3, "F", "qr", ["item", 7], 6])", "invalid length 6, expected fewer elements in array"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Placeholder>(text), want) << text;
}

TEST(DataMerge, LeftOutWhenEmpty) {
    EXPECT_TRUE(DataMerge::default_().empty());
    EXPECT_EQ(ordered(DataMerge::default_()), "{}");
    struct Case {
        const char* text;
        const char* written;
        bool empty;
    };
    // Options that equal the defaults are dropped on writing, so a null limit with a negative zero
    // spacing gives "{}". A null in the written column skips the text comparison but keeps the
    // other checks.
    const Case cases[] = {
        {"{}", "{}", true},
        {"[]", "{}", true},
        {R"({"options": {"limit": null, "columnSpacing": -0.0}})", "{}", true},
        {R"({"placeholders": [[1, 2, "F", "text", ["text", 4, 0, 5]]]})",
         R"({"placeholders":[{"id":1,"sourceId":2,"field":"F","role":"text","anchor":{"kind":"text","story":4,)"
         R"("start":0,"end":5}}]})",
         false},
        {R"({"options": {"center": false, "limit": 2}})", nullptr, false},
        {R"({"sources": [[3, null, null, "n", "comma", null, [], []]]})", nullptr, false},
    };
    for (const auto& c : cases) {
        auto m = json::from_value<DataMerge>(P(c.text));
        ASSERT_TRUE(m) << c.text << ": " << m.error().message();
        EXPECT_EQ(m->empty(), c.empty) << c.text;
        if (c.written) {
            EXPECT_EQ(ordered(*m), c.written) << c.text;
        }
        // What was left out must come back as an equal value. This holds for the negative zero
        // case too: it is reread as plain 0.0, which compares equal.
        EXPECT_EQ(*json::from_text<DataMerge>(ordered(*m)), *m) << c.text;
    }
    // The 1 sits in the first position of the options array, which is records, hence the complaint
    // about a string.
    EXPECT_EQ(json::from_value<DataMerge>(P(R"({"options": [1]})")).error().message(),
              "invalid type: integer `1`, expected a string");
    // Three elements are the maximum, so the fourth is rejected even though the first three are
    // valid empty values.
    EXPECT_EQ(json::from_value<DataMerge>(P("[[], [], {}, 1]")).error().message(),
              "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(json::from_value<DataMerge>(P("3")).error().message(),
              "invalid type: integer `3`, expected struct DataMerge");
}

}  // namespace
}  // namespace datamerge_test
}  // namespace brivane::doc
