/*
 * Checks how stories and their parts are read from JSON and written back, with exact output and
 * exact error messages. Small tables of inputs go through read_back, which passes by way of a
 * json::Value and gives compact text, while file_form reads straight from text and gives the
 * indented file form. Later tests build whole stories, from MIN or in memory, and send them
 * through both routes, comparing written text or values instead of Story objects. The last test
 * nests stories in footnotes and table cells as deep as the parser allows.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "json/record.h"

namespace brivane::doc {
namespace story_json_test {
namespace {

// Reads `text` as a T and gives its command-value form (compact, keys by name), or the error.
template <class T>
std::string read_back(std::string_view text) {
    // Parsing and conversion fail with different prefixes, so an expected "error: ..." also proves
    // that the input was well-formed JSON and that the conversion to T refused it.
    auto v = json::parse(text);
    if (!v) return "parse: " + v.error().message();
    auto r = json::from_value<T>(*v);
    if (!r) return "error: " + r.error().message();
    // The compact form sorts keys by name, so expected strings list `chars` before `style`
    // whatever the order in the input or in the struct.
    return json::to_compact_text(*r);
}

// Reads `text` as a T and gives its file form, or the error.
template <class T>
std::string file_form(std::string_view text) {
    // from_text takes the text directly to a T, without the separate json::Value step that
    // read_back has.
    auto r = json::from_text<T>(text);
    if (!r) return "error: " + r.error().message();
    auto out = json::to_file_text(*r);
    return out ? *out : "write error: " + out.error().message();
}

// `expected` holds either the written form or the prefixed error text, so one loop can check
// accepted and refused inputs alike.
struct Case {
    std::string input;
    std::string expected;
};

// A paragraph format reads from an object or from an array by position, where only the first
// element, the style, is required. Empty overrides and a null table are dropped on writing, and
// unknown keys are ignored on reading. Whole numbers in the overrides come back as floating point,
// so 3 is written as 3.0, while the table id stays an integer.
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

// Unlike a paragraph format, a run has no array form. When several required keys are absent, the
// first in declaration order is named, so `{}` reports `len` and not `style`.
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
    // The input order is over, style, len; the output must still be len, style, over. This is
    // where the file form differs from the compact one, which would put `over` before `style`.
    EXPECT_EQ(file_form<CharRun>(R"({"over":{"size":9},"style":"B","len":3})"),
              "{\n  \"len\": 3,\n  \"style\": \"B\",\n  \"over\": {\n    \"size\": 9.0\n  }\n}");
    // No `para` or `chars` key may appear here, since both overrides are empty.
    EXPECT_EQ(file_form<ParaFormat>(R"({"table":2,"style":"P"})"), "{\n  \"style\": \"P\",\n  \"table\": 2\n}");
}


// The five required keys of a story, without the surrounding braces, so that a test can append
// further keys before closing the object. Appended text must therefore start with a comma.
const std::string MIN = R"("id":4,"text":"","paras":[{"style":"[Basic Paragraph]"}],"chars":[{"len":0,"style":"[None]"}],"frames":[])";

// Beyond the five required keys, `direction` and `rev` are written even at their defaults. Other
// fields, such as `vertical` when false, empty side lists and an absent link, are left out.
TEST(StoryJson, NewStoryIsWrittenWithItsSevenKeys) {
    auto text = json::to_file_text(Story::new_(StoryId{7}));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({
  "id": 7,
  "text": "",
  "paras": [
    {
      "style": "[Basic Paragraph]"
    }
  ],
  "chars": [
    {
      "len": 0,
      "style": "[None]"
    }
  ],
  "frames": [],
  "direction": "leftToRight",
  "rev": 0
})");
}

TEST(StoryJson, Stories) {
    // What MIN becomes after reading: `direction` and `rev` are filled in with their defaults, and
    // the keys are sorted by name.
    const std::string min_value =
        R"({"chars":[{"len":0,"style":"[None]"}],"direction":"leftToRight","frames":[],"id":4,"paras":[{"style":"[Basic Paragraph]"}],"rev":0,"text":""})";
    // The array form with just the required elements; the twelve that follow in declaration order
    // may be left off. Four elements are too few, and eighteen are one more than the struct has.
    const std::string five = R"([4, "", [{"style":"[Basic Paragraph]"}], [{"len":0,"style":"[None]"}], []])";
    // The cases also fix some less obvious rules: a direction may be given as a string or as an
    // object with one null-valued key, a link must have exactly two elements, and the keys of
    // `tables` must parse as unsigned integers. A bad table key is reported as a string of the
    // wrong type, even when it looks like a number, as "-3" does.
    const Case cases[] = {
        {"{" + MIN + "}", min_value},
        {five, min_value},
        {R"([4, "", [], []])", "error: invalid length 4, expected struct Story with 17 elements"},
        {R"([4, "", [], [], [], "leftToRight", false, 0, {}, [], [], [], [], [], [], [], null, 1])",
         "error: invalid length 18, expected fewer elements in array"},
        {R"({"id":4,"text":"","paras":[],"chars":[]})", "error: missing field `frames`"},
        {R"({"paras":[],"chars":[],"frames":[]})", "error: missing field `id`"},
        {"{" + MIN + R"(,"vertical":false,"link":null,"tables":{},"notes":[]})", min_value},
        {"{" + MIN + R"(,"vertical":true,"rev":12,"direction":{"rightToLeft":null}})",
         R"({"chars":[{"len":0,"style":"[None]"}],"direction":"rightToLeft","frames":[],"id":4,"paras":[{"style":"[Basic Paragraph]"}],"rev":12,"text":"","vertical":true})"},
        {"{" + MIN + R"(,"link":[5,9]})",
         R"({"chars":[{"len":0,"style":"[None]"}],"direction":"leftToRight","frames":[],"id":4,"link":[5,9],"paras":[{"style":"[Basic Paragraph]"}],"rev":0,"text":""})"},
        {"{" + MIN + R"(,"link":[5]})", "error: invalid length 1, expected a tuple of size 2"},
        {"{" + MIN + R"(,"link":[5,9,1]})", "error: invalid length 3, expected fewer elements in array"},
        {"{" + MIN + R"(,"link":[5,-9]})", "error: invalid value: integer `-9`, expected u64"},
        {"{" + MIN + R"(,"vertical":0})", "error: invalid type: integer `0`, expected a boolean"},
        {"{" + MIN + R"(,"direction":"up"})", "error: unknown variant `up`, expected `leftToRight` or `rightToLeft`"},
        {"{" + MIN + R"(,"tables":{"x":[1,[],[],[]]}})", "error: invalid type: string \"x\", expected u64"},
        {"{" + MIN + R"(,"tables":{"-3":[1,[],[],[]]}})", "error: invalid type: string \"-3\", expected u64"},
        {R"({"id":4,"text":"","paras":[],"chars":[{"style":"[None]"}],"frames":[]})", "error: missing field `len`"},
        {R"({"id":4,"text":"","paras":[],"chars":[],"frames":[-1]})", "error: invalid value: integer `-1`, expected u64"},
        {"7", "error: invalid type: integer `7`, expected struct Story"},
        // Runs that do not cover the text read: only the story check reports them.
        {R"({"id":4,"text":"abc","paras":[],"chars":[{"len":9,"style":"X"}],"frames":[]})",
         R"({"chars":[{"len":9,"style":"X"}],"direction":"leftToRight","frames":[],"id":4,"paras":[],"rev":0,"text":"abc"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<Story>(c.input), c.expected) << c.input;
}

// The ids 12 and 3 are given in the wrong order on purpose. Sorting them as strings would put "12"
// before "3", so the check passes only if the file form orders tables by number.
TEST(StoryJson, TablesAreWrittenInIdOrder) {
    const std::string table = R"({"id":0,"rows":[],"columns":[],"cells":[]})";
    auto story = json::from_text<Story>("{" + MIN + R"(,"tables":{"12":)" + table + R"(,"3":)" + table + "}}");
    ASSERT_TRUE(story) << story.error().message();
    ASSERT_EQ(story->tables.size(), 2u);
    const std::string text = *json::to_file_text(*story);
    EXPECT_LT(text.find("\"3\": {"), text.find("\"12\": {")) << text;
    // Parsing the file text again removes its layout and key order, so both writers can be
    // compared as compact text.
    EXPECT_EQ(json::to_compact(*json::parse(text)), json::to_compact_text(*story));
}

TEST(StoryJson, SideEntries) {
    // A footnote contains a complete story, so its text has to satisfy the same required keys as a
    // story at the top level.
    const Case note_cases[] = {
        {R"({"id":3,"text":{)" + MIN + "}}", R"({"id":3,"text":{"chars":[{"len":0,"style":"[None]"}],"direction":"leftToRight","frames":[],"id":4,"paras":[{"style":"[Basic Paragraph]"}],"rev":0,"text":""}})"},
        {R"({"id":3})", "error: missing field `text`"},
        {R"([3])", "error: invalid length 1, expected struct Footnote with 2 elements"},
        {R"({"id":-3,"text":{}})", "error: invalid value: integer `-3`, expected u64"},
    };
    for (const auto& c : note_cases) EXPECT_EQ(read_back<Footnote>(c.input), c.expected) << c.input;

    // All three fields are required, but empty strings are valid values and are written out, not
    // dropped like empty overrides.
    const Case editorial_cases[] = {
        {R"({"id":1,"author":"Ann","text":"Check","x":0})", R"({"author":"Ann","id":1,"text":"Check"})"},
        {R"({"id":1,"text":"Check"})", "error: missing field `author`"},
        {R"([1,"",""])", R"({"author":"","id":1,"text":""})"},
        {R"([1,""])", "error: invalid length 2, expected struct EditorialNote with 3 elements"},
    };
    for (const auto& c : editorial_cases) EXPECT_EQ(read_back<EditorialNote>(c.input), c.expected) << c.input;

    const Case anchor_cases[] = {
        {R"({"id":50331649,"name":"Top"})", R"({"id":50331649,"name":"Top"})"},
        {R"({"id":1})", "error: missing field `name`"},
    };
    for (const auto& c : anchor_cases) EXPECT_EQ(read_back<TextAnchor>(c.input), c.expected) << c.input;
    // A null `format` is an error and does not count as absent, unlike a null `table` in a
    // paragraph format. A target of 0 and an empty format are kept.
    const Case xref_cases[] = {
        {R"({"target":0,"format":""})", R"({"format":"","target":0})"},
        {R"({"format":"Page Number"})", "error: missing field `target`"},
        {R"({"target":1,"format":null})", "error: invalid type: null, expected a string"},
    };
    for (const auto& c : xref_cases) EXPECT_EQ(read_back<CrossRef>(c.input), c.expected) << c.input;

    // Only `topics` is required, and it is written even when empty. A missing range becomes
    // `currentPage` and is then written explicitly, while an empty `sort` is omitted. A range
    // reads as an object with `type` and `value` in either order or as a two-element array, but is
    // always written as an object; kinds without a value drop it.
    const Case index_cases[] = {
        {R"({"topics":["Cats"]})", R"({"range":{"type":"currentPage"},"topics":["Cats"]})"},
        {R"({"topics":[],"sort":[],"range":{"type":"toEndOfStory"}})", R"({"range":{"type":"toEndOfStory"},"topics":[]})"},
        {R"({"topics":["a","b"],"sort":["","x"],"range":{"value":3,"type":"nextParagraphs"}})",
         R"({"range":{"type":"nextParagraphs","value":3},"sort":["","x"],"topics":["a","b"]})"},
        {R"({"topics":["a"],"range":["see","Dogs"]})", R"({"range":{"type":"see","value":"Dogs"},"topics":["a"]})"},
        {R"({"topics":["a"],"range":["suppressPageRange",null]})", R"({"range":{"type":"suppressPageRange"},"topics":["a"]})"},
        {R"({"topics":["a"],"range":{"type":"seeAlso"}})", "error: missing field `value`"},
        {R"({"topics":["a"],"range":{"value":1}})", "error: missing field `type`"},
        {R"({"topics":["a"],"range":{"type":"page"}})",
         "error: unknown variant `page`, expected one of `currentPage`, `toEndOfStory`, `nextParagraphs`, `suppressPageRange`, `see`, `seeAlso`"},
        {R"({"topics":["a"],"range":{"type":"nextParagraphs","value":-1}})", "error: invalid value: integer `-1`, expected u32"},
        {R"({"sort":[]})", "error: missing field `topics`"},
    };
    for (const auto& c : index_cases) EXPECT_EQ(read_back<IndexRef>(c.input), c.expected) << c.input;
}

// Fields at their defaults are mostly not written, so each optional field gets another value here;
// otherwise its key would be missing from the order check below.
TEST(StoryJson, StoriesRoundTripThroughBothWriters) {
    Story s = Story::new_(StoryId{9});
    s.text = "a" + std::string(mark_text(FOOTNOTE_MARK)) + "b\n" + std::string(mark_text(TABLE_MARK));
    s.paras = {ParaFormat{}, ParaFormat{"Body", {}, {}, 2}};
    s.paras.mut(0).chars.mut().fillTint = 0.2f;
    // Run lengths count bytes. The first run covers "a", the three-byte footnote mark and "b",
    // which makes 5; the second covers the line feed and the three-byte table mark, which makes 4.
    s.chars = {CharRun{5, CharFormat{"Em", {}}}, CharRun{4, CharFormat{}}};
    s.chars.mut(0).format.over.mut().tracking = 25.0;
    s.frames = {ItemId{3}, ItemId{4}};
    s.vertical = true;
    s.rev = 6;
    Table table;
    table.id = 2;
    table.rows = {Row{}};
    table.columns = {Column{72.0}};
    table.cells.resize(1);
    table.cells[0].text = Story::new_(StoryId{0});
    table.options.altRows = AltFills{};
    // The map key, the table's own id and the `table` field of the second paragraph are all 2, and
    // so refer to the same table.
    s.tables[2] = make_shared_part<Table>(table);
    s.notes.push_back(make_shared_part<Footnote>(Footnote{1, Story::new_(StoryId{0})}));
    s.endnotes.push_back(make_shared_part<Footnote>(Footnote{2, Story::new_(StoryId{0})}));
    s.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{9 * (1u << 24) + 1, "Top"}));
    s.xrefs.push_back(make_shared_part<CrossRef>(CrossRef{5, "Page Number"}));
    s.indexRefs.push_back(make_shared_part<IndexRef>(IndexRef{{"Cats"}, {}, IndexRange::see("Dogs")}));
    s.objects.push_back(make_shared_part<AnchoredObject>(AnchoredObject::default_()));
    s.editorial.push_back(make_shared_part<EditorialNote>(EditorialNote{1, "Ann", "Check"}));
    s.link = StoryLink{StoryId{5}, 9};

    const std::string file = *json::to_file_text(s);
    // Keys of the file form in declaration order.
    std::vector<size_t> at;
    // A line break followed by exactly two spaces matches only keys of the outermost object. Keys
    // such as "id" and "text" also occur in the nested stories and side entries, but there they
    // are indented further.
    for (const char* key : {"\"id\"", "\"text\"", "\"paras\"", "\"chars\"", "\"frames\"", "\"direction\"",
                            "\"vertical\"", "\"rev\"", "\"tables\"", "\"notes\"", "\"endnotes\"", "\"anchors\"",
                            "\"xrefs\"", "\"indexRefs\"", "\"objects\"", "\"editorial\"", "\"link\""})
        at.push_back(file.find(std::string("\n  ") + key));
    // This check is needed besides the sort check: npos is the largest size_t, so a missing last
    // key would still leave the positions in ascending order.
    for (size_t k = 0; k < at.size(); ++k) EXPECT_NE(at[k], std::string::npos) << k;
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << file;
    EXPECT_NE(file.find("\"fillTint\": 0.2"), std::string::npos);

    // Comparing the second writing with the first shows that reading the file form lost nothing
    // that the writer puts out.
    auto from_file = json::from_text<Story>(file);
    ASSERT_TRUE(from_file) << from_file.error().message();
    EXPECT_EQ(*json::to_file_text(*from_file), file);
    // The same round trip without any text in between, from story to json::Value and back.
    const json::Value value = json::to_value(s);
    auto from_value = json::from_value<Story>(value);
    ASSERT_TRUE(from_value) << from_value.error().message();
    EXPECT_EQ(json::to_value(*from_value), value);
}

// A story whose first footnote holds a story whose only table's cell holds a story whose
// first footnote ... `levels` stories below the outer one.
std::string nested(int levels) {
    // `open` grows at its end and `close` at its front, so the innermost brackets are closed
    // first. With one level the result is an outer story with one footnote whose text is the plain
    // MIN story; with zero levels it is that story alone.
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "{" + MIN;
        if (i % 2 == 0) {
            open += R"(,"notes":[{"id":1,"text":)";
            // Closes the footnote, the notes array and the story around them.
            close = "}]}" + close;
        } else {
            open += R"(,"tables":{"1":{"id":1,"rows":[{}],"columns":[{"width":1}],"cells":[{"text":)";
            // Closes the cell, the cells array, the table, the tables object and the story around
            // them.
            close = "}]}}}" + close;
        }
    }
    return open + "{" + MIN + "}" + close;
}

TEST(StoryJson, NestingUpToTheParserLimit) {
    // The deepest nesting the parser takes, and one level more.
    int levels = 0;
    while (json::parse(nested(levels + 1))) ++levels;
    // Guards against a limit too low for the test to mean much. 51 levels already open 26 * 3 + 25
    // * 5 = 203 objects and arrays around the innermost story. It also guarantees that the outer
    // story has the footnote changed below.
    ASSERT_GT(levels, 50);
    auto too_deep = json::from_text<Story>(nested(levels + 1));
    ASSERT_FALSE(too_deep);
    // rfind with position 0 tests for a prefix only. The column is left open because it depends on
    // how many levels were reached.
    EXPECT_EQ(too_deep.error().message().rfind("recursion limit exceeded at line 1 column ", 0), 0u)
        << too_deep.error().message();

    auto story = json::from_text<Story>(nested(levels));
    ASSERT_TRUE(story) << story.error().message();
    auto text = json::to_file_text(*story);
    ASSERT_TRUE(text);
    // The written form must itself stay within the parser's limit, or a story that could be read
    // could not be read again after saving.
    auto again = json::from_text<Story>(*text);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*json::to_file_text(*again), *text);
    EXPECT_EQ(json::to_value(*again), json::to_value(*story));
    Story copy = *story;
    // The copy shares its footnotes with `story`, so make_mut has to give it a footnote of its own
    // before the text changes; the next check shows that the original keeps its empty text.
    make_mut(copy.notes.mut(0)).text.text = "x";
    EXPECT_EQ(story->notes[0]->text.text, "");
    // Destroying the copies walks the whole depth again.
}

}  // namespace
}  // namespace story_json_test
}  // namespace brivane::doc
