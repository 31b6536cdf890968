/*
 * Checks the JSON form of a document: which keys must be present, which are left out when they
 * hold nothing, what reading fills in, and the messages for malformed input. The tests start from
 * `required_only`, the smallest text that reads, or from `rich`, which sets the optional parts so
 * that each stored key is written. `read` turns text into a document and `ordered` or
 * `to_file_text` turns it back, so most round trips are judged by comparing the two texts.
 */
#include "doc/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/tests/record_forms.h"
#include "json/record.h"

namespace brivane::doc {
namespace document_test {
namespace {

using forms::keys_of;
using forms::ordered;
using forms::P;

// A document object with only the required keys; `extra` is spliced in after them.
std::string required_only(std::string_view extra = "") {
    // `extra` lands straight after the last value, so it has to begin with a comma. It may repeat
    // a key given here, in which case the later value is the one read; several tests replace
    // `stories`, `spreads` or `nextId` that way. The doubled braces are fmt's escape for a single
    // one.
    return fmt::format(R"({{"title": "T", "settings": {{}}, "spreads": [], "parents": [], "layers": [],
        "stories": {{}}, "styles": {}, "swatches": [], "sections": [], "nextId": 0{}}})",
                       ordered(Styles::default_()), extra);
}

Document read(std::string_view text) {
    // A failed read is reported, and an empty document is returned so that the calling test can
    // run on.
    auto r = json::from_value<Document>(P(text));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? std::move(*r) : Document{};
}

TEST(Document, RequiredKeysAloneRead) {
    const Document d = read(required_only());
    EXPECT_EQ(d.title, "T");
    EXPECT_EQ(d.fontScope, 0u);
    ASSERT_TRUE(d.styles);
    // The optional keys listed here are written even at their defaults, while ones such as `xml`,
    // `toc` and `index` appear only when they hold something.
    EXPECT_EQ(keys_of(ordered(d)),
              (std::vector<std::string>{"title", "settings", "spreads", "parents", "layers", "stories", "styles",
                                        "swatches", "endnoteOptions", "sections", "assets", "textVariables",
                                        "footnoteOptions", "xrefFormats", "created",
                                        "modified", "nextId"}));
}

// `fontScope` belongs to the document in memory: a clone keeps 7, but the file form has no such
// key, so a document read back starts at 0 again.
TEST(Document, FontScopeIsNotStoredButCopied) {
    Document d = read(required_only());
    d.fontScope = 7;
    EXPECT_EQ(d.clone().fontScope, 7u);
    EXPECT_EQ(read(ordered(d)).fontScope, 0u);
    EXPECT_EQ(ordered(d).find("fontScope"), std::string::npos);
}

// Every optional key holding something.
Document rich() {
    // Reading first fills in the defaults, so the changes below start from what a document in use
    // would hold.
    Document d = read(required_only());
    d.settings.mut().pageWidth = 500;
    d.layers.push_back(Layer{LayerId{1}, "Layer 1", {43, 155, 255}});
    auto s = make_shared_part<Spread>();
    s->id = SpreadId{3};
    auto item = make_shared_part<Item>(Item::new_(ItemId{4}, LayerId{1}, Shape::Rectangle, {}));
    // The frame and its story name each other: item 4 shows story 5, and story 5 lists frame 4
    // below.
    item->content = TextFrame{StoryId{5}, {}};
    s->items.push_back(item);
    d.spreads.push_back(s);
    auto story = make_shared_part<Story>(Story::with_text(StoryId{5}, "Hello", {}));
    story->frames.push_back(ItemId{4});
    d.stories.emplace(StoryId{5}, story);
    d.swatches = color::swatch::default_swatches();
    d.colorGroups.push_back({"Greens", {"[Black]"}});
    d.xml.mut().dtd = "<!ELEMENT a EMPTY>";
    d.articles.push_back({"Story", {ItemId{4}}, true});
    d.strokeStyles.push_back({"Dash", StrokeType::Dashed{{3, 1}}});
    d.inks.mut().toProcess.push_back("Spot");
    d.endnoteOptions.mut().heading = "Notes";
    d.endnoteStory = StoryId{5};
    d.conditions.push_back({"Draft", {255, 0, 0}, false});
    d.sections.push_back(Section{0, 3, NumberStyle::LowerRoman, "A-", "m", true});
    auto asset = make_shared_part<Asset>();
    asset->id = AssetId{6};
    asset->name = "a.png";
    asset->mime = "image/png";
    d.assets.emplace(AssetId{6}, asset);
    Hyperlink link;
    link.id = 1;
    link.name = "Home";
    d.hyperlinks.push_back(link);
    // Flips the default, whatever it is, so the merge options are sure to differ from it and have
    // to be written.
    d.dataMerge.mut().options.center = !MergeOptions::default_().center;
    d.bookmarks.push_back({"Start", 0, {}});
    d.userWords = {"quendrel"};
    d.hyphenationExceptions = {"ta-ble"};
    d.toc = Toc{StoryId{5}, "Contents", {{"Heading", 1}}, true};
    // Drops one default variable. With the full default list, losing the key on the way would go
    // unnoticed, because reading puts the defaults back. The cross-reference formats below are
    // shortened for the same reason.
    d.textVariables.mut().pop_back();
    d.footnoteOptions.mut().startAt = 3;
    d.xrefFormats.mut().pop_back();
    d.index = IndexSpec{};
    // Timestamps are signed, so a negative one has to survive the round trip.
    d.created = -5;
    d.modified = 1700000000;
    d.nextId = 6;
    return d;
}

TEST(Document, RichRoundTrip) {
    const Document d = rich();
    const std::string text = *json::to_file_text(d);
    EXPECT_EQ(*json::to_file_text(read(text)), text);
    // This is also the order in which the file is written, with each of the 31 stored keys
    // present.
    EXPECT_EQ(keys_of(ordered(d)),
              (std::vector<std::string>{"title", "settings", "spreads", "parents", "layers", "stories", "styles",
                                        "swatches", "colorGroups", "xml", "articles", "strokeStyles", "inks",
                                        "endnoteOptions", "endnoteStory", "conditions", "sections", "assets", "hyperlinks",
                                        "dataMerge", "bookmarks", "userWords", "hyphenationExceptions", "toc",
                                        "textVariables", "footnoteOptions", "xrefFormats", "index", "created", "modified",
                                        "nextId"}));
    // Pretty-printed, two spaces a level.
    EXPECT_EQ(text.substr(0, 16), "{\n  \"title\": \"T\"");
}

// Clearing a part removes its key altogether instead of writing null, and the shorter text still
// reads back to the same document.
TEST(Document, OmittedKeysReadAsWritten) {
    Document d = rich();
    d.xml = {};
    d.toc.reset();
    d.index.reset();
    d.endnoteStory.reset();
    const std::string text = ordered(d);
    // The quotes are part of the search, so a longer word that contains the name does not count as
    // a match.
    for (const char* key : {"\"xml\"", "\"toc\"", "\"index\"", "\"endnoteStory\""})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_EQ(ordered(read(text)), text);
}

TEST(Document, ReadingFillsAbsentKeys) {
    const Document d = read(required_only());
    EXPECT_EQ(d.textVariables, vars::defaults());
    EXPECT_EQ(d.xrefFormats, xref::default_formats());
    EXPECT_FALSE(d.textVariables.empty());
    EXPECT_FALSE(d.xrefFormats.empty());
    EXPECT_TRUE(d.dataMerge->empty());
    EXPECT_EQ(d.endnoteOptions, EndnoteOptions::default_());
    EXPECT_EQ(d.footnoteOptions, FootnoteOptions::default_());
    EXPECT_TRUE(d.inks.is_default());
    EXPECT_EQ(d.created, 0);

    // An absent list is filled with defaults, but a list given as empty stays empty. Null for an
    // optional part reads the same as leaving it out.
    const Document empty_lists = read(required_only(R"(, "textVariables": [], "xrefFormats": [], "toc": null,
        "index": null, "endnoteStory": null)"));
    EXPECT_TRUE(empty_lists.textVariables.empty());
    EXPECT_TRUE(empty_lists.xrefFormats.empty());
    EXPECT_FALSE(empty_lists.toc);
    // The empty lists are still written. Were they left out, the next read would bring the
    // defaults back.
    EXPECT_EQ(keys_of(ordered(empty_lists)), keys_of(ordered(d)));
}

// The input gives story 10 before story 2, and text order would keep it so, because "10" sorts
// before "2"; the output follows the numbers instead. An unknown key is accepted when reading and
// is gone when writing.
TEST(Document, StoriesInNumericOrderUnknownKeysDropped) {
    const std::string story = R"({"id": 2, "text": "", "paras": [{"style": "P"}], "chars": [], "frames": []})";
    const std::string ten = R"({"id": 10, "text": "", "paras": [{"style": "P"}], "chars": [], "frames": []})";
    const Document d = read(required_only(fmt::format(R"(, "stories": {{"10": {}, "2": {}}}, "futureSetting": [1])",
                                                      ten, story)));
    const std::string text = ordered(d);
    EXPECT_LT(text.find("\"2\":"), text.find("\"10\":"));
    EXPECT_EQ(text.find("futureSetting"), std::string::npos);
}

TEST(Document, ReadsWithoutJudging) {
    // A story under key 7 with id 8, and a counter behind the items: the check's business.
    const Document d = read(required_only(R"(, "nextId": 0,
        "stories": {"7": {"id": 8, "text": "", "paras": [{"style": "P"}], "chars": [], "frames": [1]}},
        "spreads": [{"id": 1, "pages": [], "items": [{"id": 9, "layer": 1, "path": {"subpaths": []}}]}])"));
    // The map's key comes from the JSON key and the story's id from its body, and reading keeps
    // both even when they disagree.
    EXPECT_EQ(d.stories.at(StoryId{7})->id, StoryId{8});
    EXPECT_EQ(d.nextId, 0u);
    EXPECT_EQ(d.spreads.at(0)->items.at(0)->id, ItemId{9});
}

TEST(Document, ReadingErrors) {
    // When several keys are missing, the error names the first in field order, hence `settings` in
    // the first case. A map key has to be a whole unsigned number, so "7a", "-1" and the empty key
    // are refused. A fraction is the wrong type, while -1 for `nextId` is an integer with a value
    // out of range. An empty list is reported by its length, because a list is read as the fields
    // in order.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"title": "T"})", "missing field `settings`"},
        {std::string(required_only()).replace(required_only().find(R"("sections": [],)"), 15, ""),
         "missing field `sections`"},
        {required_only(R"(, "stories": {"7a": {}})"), "invalid type: string \"7a\", expected u64"},
        {required_only(R"(, "stories": {"-1": {}})"), "invalid type: string \"-1\", expected u64"},
        {required_only(R"(, "assets": {"": {}})"), "invalid type: string \"\", expected u64"},
        {required_only(R"(, "created": 1.5)"), "invalid type: floating point `1.5`, expected i64"},
        {required_only(R"(, "nextId": -1)"), "invalid value: integer `-1`, expected u64"},
        {"[]", "invalid length 0, expected struct Document with 31 elements"},
        {"7", "invalid type: integer `7`, expected struct Document"},
    };
    for (const auto& [text, want] : cases) {
        auto r = json::from_value<Document>(P(text));
        // Stops before `error()` is asked of a result that holds a document.
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().message(), want);
    }
}

// A document may also be given as a plain list of its field values, matched by position instead of
// by key.
TEST(Document, SequenceForm) {
    const Document d = rich();
    json::Value fields = json::Value::array();
    const json::Value object = json::to_value(d);
    for (std::string_view key : json::field_keys<Document>())
        if (key != "fontScope" && key != "fileName")
            fields.push_back(object.contains(key) ? object.at(std::string(key)) : json::Value());
    ASSERT_EQ(fields.size(), 31u);
    auto back = json::from_value<Document>(fields);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(ordered(*back), ordered(d));
    // Copied before the list is shortened below, so one value too many and one too few are both
    // measured against 31.
    json::Value longer = fields;
    longer.push_back(1);
    EXPECT_EQ(json::from_value<Document>(longer).error().message(),
              "invalid length 32, expected fewer elements in array");
    fields.erase(fields.size() - 1);
    EXPECT_EQ(json::from_value<Document>(fields).error().message(),
              "invalid length 30, expected struct Document with 31 elements");
}

}  // namespace
}  // namespace document_test
}  // namespace brivane::doc
