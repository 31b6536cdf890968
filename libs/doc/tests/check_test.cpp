// The whole-document integrity check: its seven tests in order, the first failure only.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/tests/document_fixture.h"
#include "doc/tests/record_forms.h"
#include "json/parse.h"
#include "json/record.h"

namespace brivane::doc {
namespace check_test {
namespace {

using namespace fixture;

// Spread: [frame 1 of story 2, group 3 {frame 4 of story 2, item 5}]; parent: [item 6].
Document sound() {
    // Frames 1 and 4 form the thread of story 2, frame 4 lies inside a group, and item 6 lives in
    // the parents.
    Document d;
    d.spreads.push_back(spread(20, {frame(1, 2), group(3, {frame(4, 2), shape(5, {0, 0, 1, 1})})}));
    d.parents.push_back(spread(21, {shape(6, {0, 0, 1, 1})}));
    add_story(d, story(2, {1, 4}, "text"));
    // Item 6 is the greatest item id, so 6 is the smallest counter that passes. The spread ids 20
    // and 21 are not compared with it.
    d.nextId = 6;
    return d;
}

// Turns success into the word "ok", so a table row can hold either outcome as one string.
std::string check_text(const Document& d) {
    const auto r = d.check();
    return r ? "ok" : r.error().message();
}

TEST(Check, FirstFailureInOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto composite = [](double size, double shift) {
        return [=](Document& d) {
            CompositeFont font;
            font.name = "CF";
            CompositeFontEntry entry;
            entry.relativeSize = size;
            entry.baselineShift = shift;
            font.entries.push_back(entry);
            d.styles_mut().compositeFonts.push_back(font);
        };
    };
    const auto mojikumi = [](double desired, double maximum) {
        return [=](Document& d) {
            MojikumiTable table;
            table.name = "MT";
            MojikumiAki aki;
            aki.desired = desired;
            aki.maximum = maximum;
            table.overrides.push_back(aki);
            d.styles_mut().mojikumiTables.push_back(table);
        };
    };
    // An empty `want` stands for the message of story 2's own check, computed from the changed
    // document instead of spelled out.
    struct Case {
        const char* what;
        std::function<void(Document&)> change;
        std::string want;
    };
    // Some rows break two tests at once and so fix their order: in the first duplicate row the new
    // group 7 is also beyond the counter 6, yet the duplicate is reported. The last two rows fix
    // the limit: one more than MAX_NEXT_ID prints as 9007199254740993, so 9007199254740992 still
    // passes.
    const Case cases[] = {
        {"sound", [](Document&) {}, "ok"},
        {"empty", [](Document& d) { d = Document(); }, "ok"},
        {"relative size 0", composite(0, 0), "invalid composite font metrics: CF"},
        {"relative size -1", composite(-1, 0), "invalid composite font metrics: CF"},
        {"relative size inf", composite(inf, 0), "invalid composite font metrics: CF"},
        {"relative size NaN", composite(nan, 0), "invalid composite font metrics: CF"},
        {"shift -3", composite(1, -3), "ok"},
        {"shift inf", composite(1, inf), "invalid composite font metrics: CF"},
        {"desired -2", mojikumi(-2, 0), "ok"},
        {"maximum inf", mojikumi(0, inf), "non-finite mojikumi spacing: MT"},
        {"fonts before tables",
         [&](Document& d) {
             // The table goes in before the font, so the expected font message shows that the
             // order of the tests counts, not the order of insertion.
             mojikumi(0, inf)(d);
             composite(0, 0)(d);
         },
         "invalid composite font metrics: CF"},
        {"duplicate across spread and parent group",
         [](Document& d) { make_mut(d.parents.mut(0)).items.push_back(group(7, {shape(5, {})})); },
         "duplicate item id i5"},
        {"last duplicate of one walk",
         [](Document& d) {
             // Two pairs of duplicates in one group: 15 is met first, but the message names 16.
             make_mut(d.spreads.mut(0)).items.push_back(
                 group(8, {shape(15, {}), shape(15, {}), shape(16, {}), shape(16, {})}));
             d.nextId = 16;
         },
         "duplicate item id i16"},
        {"story check first", [](Document& d) { make_mut(d.stories[StoryId{2}]).chars.mut(0).len = 99; }, ""},
        {"key and id", [](Document& d) {
             // The story has no frames and is at odds only with its place: id 4 under key 3.
             auto s = story(4, {});
             d.stories.emplace(StoryId{3}, s);
         }, "story key s3 != id s4"},
        {"frame missing", [](Document& d) { make_mut(d.stories[StoryId{2}]).frames.push_back(ItemId{9}); },
         "no such item i9"},
        {"frame of another story",
         [](Document& d) {
             // Frame 9 and story 5 agree with each other. The fault is that story 2 lists the
             // frame too, so the message names story 2 and the story the frame points at.
             make_mut(d.spreads.mut(0)).items.push_back(frame(9, 5));
             add_story(d, story(5, {9}));
             make_mut(d.stories[StoryId{2}]).frames.push_back(ItemId{9});
             d.nextId = 9;
         },
         "frame i9 in story s2 points at Some(StoryId(5))"},
        {"frame not a text frame",
         [](Document& d) {
             make_mut(d.spreads.mut(0)).items.push_back(shape(9, {}));
             make_mut(d.stories[StoryId{2}]).frames.push_back(ItemId{9});
             d.nextId = 9;
         },
         "frame i9 in story s2 points at None"},
        {"frame its story does not list",
         [](Document& d) { make_mut(d.stories[StoryId{2}]).frames = {ItemId{1}}; },
         "text frame i4 not in its story's thread"},
        {"frame of a missing story",
         [](Document& d) {
             // Story 30 is not in the document; the message is the same as for a story that exists
             // but does not list the frame.
             make_mut(d.parents.mut(0)).items.push_back(frame(7, 30));
             d.nextId = 7;
         },
         "text frame i7 not in its story's thread"},
        {"story without frames", [](Document& d) { add_story(d, story(30, {})); }, "ok"},
        {"counter equal to the greatest item id", [](Document& d) { d.nextId = 6; }, "ok"},
        {"counter behind", [](Document& d) { d.nextId = 5; }, "next_id behind existing ids"},
        {"story ids do not count", [](Document& d) { add_story(d, story(30, {})); }, "ok"},
        {"counter at the limit", [](Document& d) { d.nextId = MAX_NEXT_ID; }, "ok"},
        {"counter beyond", [](Document& d) { d.nextId = MAX_NEXT_ID + 1; }, "next_id 9007199254740993 out of range"},
    };
    for (const auto& c : cases) {
        Document d = sound();
        c.change(d);
        const std::string got = check_text(d);
        if (c.want.empty()) {
            // The story's own check speaks first, in its own words.
            auto own = d.story(StoryId{2})->check();
            // The story must fail by itself before its error may be read, so the test stops here
            // if it does not.
            ASSERT_FALSE(own) << c.what;
            EXPECT_EQ(got, own.error()) << c.what;
        } else {
            EXPECT_EQ(got, c.want) << c.what;
        }
    }
}

// The table above holds the message; this holds the kind of the error, which can be told apart
// without reading text.
TEST(Check, MissingFrameIsNoSuchItem) {
    Document d = sound();
    make_mut(d.stories[StoryId{2}]).frames.push_back(ItemId{9});
    const auto r = d.check();
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<DocError::NoSuchItem>(r.error().variant()));
}

TEST(Check, KeyBeforeStoryCheck) {
    // Both a wrong key and a failing story: the story's own message comes first.
    Document d = sound();
    auto s = story(4, {}, "x");
    // The text is one byte long while its character run claims 9, so the story fails its own check
    // as well as the comparison of key 3 with id 4.
    s->chars.mut(0).len = 9;
    d.stories.emplace(StoryId{3}, s);
    const auto r = d.check();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message(), "story key s3 != id s4");
}

// A document whose spread holds one item nested `groups` groups deep, and whose story holds a
// footnote nested `notes` footnotes deep.
std::string deep_document(int groups, int notes) {
    // The innermost item has id 1. Each turn wraps the result so far in a group with the next id,
    // so 3 groups get ids 2, 3 and 4, with 4 outermost.
    std::string item = R"({"id": 1, "layer": 1, "path": {"subpaths": []}})";
    for (int i = 0; i < groups; ++i)
        item = fmt::format(R"({{"id": {}, "layer": 1, "shape": "group", "path": {{"subpaths": []}},
            "content": {{"type": "group", "items": [{}]}}}})",
                           i + 2, item);
    std::string story = R"({"id": 0, "text": "", "paras": [{"style": "P"}], "chars": [{"len": 0, "style": "[None]"}], "frames": []})";
    // The footnote mark takes three UTF-8 bytes, hence the length 3. The last turn writes the
    // outermost story, which gets id 7 to agree with its key; this needs at least one note.
    for (int i = 0; i < notes; ++i)
        story = fmt::format(R"({{"id": {}, "text": "\uE00A", "paras": [{{"style": "P"}}],
            "chars": [{{"len": 3, "style": "[None]"}}], "frames": [], "notes": [{{"id": 1, "text": {}}}]}})",
                            i == notes - 1 ? 7 : 0, story);
    // The item ids reach `groups` + 1, so a counter of 1000 is high enough for up to 999 groups.
    return fmt::format(R"({{"title": "T", "settings": {{}}, "spreads": [{{"id": 900, "pages": [], "items": [{}]}}],
        "parents": [], "layers": [], "stories": {{"7": {}}}, "styles": {}, "swatches": [], "sections": [],
        "nextId": 1000}})",
                       item, story, forms::ordered(Styles::default_()));
}

// The deepest value the parser takes for each kind of nesting, by search.
int deepest(const std::function<std::string(int)>& text) {
    // Counts up until the next depth is refused, so `text` must fail at some depth or the loop
    // does not end. Depth 0 is taken for granted and not tried.
    int n = 0;
    while (json::parse(text(n + 1))) ++n;
    return n;
}

TEST(Check, DeepestAcceptedDocument) {
    // Groups are measured with one footnote, then footnotes with that many groups in place, so the
    // final document is at the edge in both branches at once.
    const int groups = deepest([](int n) { return deep_document(n, 1); });
    const int notes = deepest([&](int n) { return deep_document(groups, n); });
    ASSERT_GT(groups, 50);
    ASSERT_GT(notes, 1);
    auto d = json::from_value<Document>(*json::parse(deep_document(groups, notes)));
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_TRUE(d->check()) << d->check().error().message();
    EXPECT_EQ(d->find(ItemId{1})->path.size(), static_cast<std::size_t>(groups + 1));
    EXPECT_EQ(d->all_items().size(), static_cast<std::size_t>(groups + 1));
    // Written out, the document carries every field its minimal input left out and lies deeper
    // than the reader takes: the writer refuses it rather than write a file that cannot reopen.
    const auto text = json::to_file_text(*d);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "cannot write nesting deeper than 256 levels");
    // Editing and removal must reach the deepest item too; removal comes second because it takes
    // item 1 away.
    EXPECT_TRUE(d->item_mut(ItemId{1}));
    EXPECT_TRUE(d->remove_item(ItemId{1}));
    // One group more is refused, so the document tested above was at the limit.
    EXPECT_FALSE(json::parse(deep_document(groups + 1, notes)));
}

}  // namespace
}  // namespace check_test
}  // namespace brivane::doc
