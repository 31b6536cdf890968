// The index commands through the command table, and the marker pages they share.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/index.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "json/record.h"
#include "page_fixture.h"

namespace index_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// One private-use character, three bytes long in UTF-8. Topics puts it inside a selection to show
// that such marks are dropped from a topic taken from the text.
const std::string ANCHOR = "\uE00B";

// Paragraphs "p0" to "p{n-1}".
std::string numbered(int n) {
    // Line breaks go between paragraphs and not after the last, so numbered(3) is three paragraphs
    // and not four; zero gives an empty text.
    std::string out;
    for (int i = 0; i < n; ++i) out += fmt::format("{}p{}", i ? "\n" : "", i);
    return out;
}

// Holds the story and frame that the index tests work on. open_text has to run first, since it
// fills in both ids that caret uses. Commands go through run or refused, while marker and change
// alter the document directly to set up a state, and resolved reads the marker pages without the
// command table.
struct Index : engine::testing::PageSession {
    doc::StoryId story;  // in the threaded primary frames of both pages
    doc::ItemId frame;

    // Two pages whose primary frames show `text`.
    void open_text(const std::string& text) {
        doc::Document d = engine::testing::document(2, true);
        // Both ids are read before the document is moved into the session below.
        frame = d.spreads[0]->items.front()->id;
        story = d.item(frame)->content.text()->story;
        // An ASSERT leaves only this helper when it fails; the calling test carries on.
        ASSERT_TRUE(d.set_story_text(story, text));
        // Set before the document opens. The tests name pages by number and MarkerPages needs text
        // that stays overset, so the page count has to remain two.
        s.prefs.smartTextReflow = false;
        open(std::move(d));
    }
    // Offsets count bytes, and the anchor may lie after the focus for a selection made backwards.
    // The old selection is cleared first, so no selected items are left beside the text. A `cell`
    // puts the caret into a table cell instead of the story's own text.
    void caret(std::uint64_t anchor, std::uint64_t focus, std::optional<doc::CellAddr> cell = std::nullopt) {
        st->selection = {};
        st->selection.text = doc::TextSel{story, anchor, focus, frame, cell};
    }
    const doc::Story& text(doc::StoryId id) { return *d().story(id); }
    // Puts a marker into `id` at `pos` without a command.
    void marker(doc::StoryId id, std::size_t pos, std::vector<std::string> topics, doc::IndexRange range = {}) {
        // The marker adds a three-byte character to the text, so every later offset in that story
        // moves by 3. Callers that work out offsets beforehand insert from the end of the story
        // towards its start.
        change([&](doc::Document& d) { d.story_mut(id)->insert_index_ref(pos, {std::move(topics), {}, range}); });
    }
    std::vector<cmd::index::Marker> resolved() {
        const compose::Cache cache;
        return cmd::index::resolve(cache, d(), std::nullopt);
    }
    // Finds a style by its exact name, or gives null. The pointer leads into the document's style
    // list, so use it before the next change to the document.
    const doc::ParagraphStyle* style(std::string_view name) {
        for (const doc::ParagraphStyle& p : d().styles->paragraph)
            if (p.name == name) return &p;
        return nullptr;
    }
};

TEST_F(Index, Topics) {
    struct Case {
        std::uint64_t anchor, focus;
        const char* params;
        const char* topics;  // the stored topics, or the error
    };
    // Byte offsets in the text `ab wo>` + mark + `rd e`: the mark takes 6 to 8, `r` is 9, the
    // second space 11 and `e` 12. Selecting 11 back to 2 therefore gives ` wo>rd`, with its
    // leading space kept and its `>` not taken as a level separator. A `topic` string, by
    // contrast, is split at `>`, trimmed, and loses its empty levels. In a `topics` list, entries
    // that are not text are dropped, but an empty one stays.
    const Case cases[] = {
        {0, 0, R"({"topic": " Cats >  > black "})", R"(["Cats","black"])"},
        {0, 0, R"({"topic": " > > "})", "invalid parameters for `index.addReference`: 1 to 4 topic levels"},
        {0, 0, R"({"topics": ["a", 5, "b"]})", R"(["a","b"])"},
        {0, 0, R"({"topics": ["", "w"]})", R"(["","w"])"},
        {0, 0, R"({"topics": []})", "invalid parameters for `index.addReference`: 1 to 4 topic levels"},
        {0, 0, R"({"topics": ["a", "b", "c", "d", "e"]})", "invalid parameters for `index.addReference`: 1 to 4 topic levels"},
        // The selected text, marks removed, untrimmed and not split.
        {11, 2, R"({"topics": "x"})", "invalid parameters for `index.addReference`: `topics` must be a list"},
        {11, 2, "{}", R"([" wo>rd"])"},
        {12, 13, "[]", R"(["e"])"},
        {0, 0, "{}", "invalid parameters for `index.addReference`: give `topic` or select the text to index"},
        {4, 4, R"({"topic": 5})", "invalid parameters for `index.addReference`: `topic` must be a text"},
    };
    for (const Case& c : cases) {
        // Each case opens the text anew, so a marker from an earlier row cannot shift the offsets
        // or add to the count.
        open_text("ab wo>" + ANCHOR + "rd e");
        caret(c.anchor, c.focus);
        const std::string got = run("index.addReference", c.params);
        // A successful command answers with a JSON object, so a first character other than `{`
        // means the answer is an error text, which is compared whole.
        if (got.front() != '{') {
            EXPECT_EQ(got, c.topics) << c.params;
            continue;
        }
        // Must stop the test on failure, because the next line reads the first marker.
        ASSERT_EQ(text(story).indexRefs.size(), 1u) << c.params;
        EXPECT_EQ(Value(text(story).indexRefs[0]->topics).dump(), c.topics) << c.params;
    }
}

TEST_F(Index, Ranges) {
    struct Case {
        const char* params;
        const char* range;  // as stored, or the error
    };
    // The paragraph count defaults to 1, and an explicit 0 is kept as 0. The largest value
    // accepted is 4294967295; 4294967299 has to be refused, as cutting it to 32 bits would quietly
    // turn it into 3. Range names are case-sensitive, and a wrong type gets a different message
    // from an unknown name. A `see` without a target is stored with an empty value.
    const Case cases[] = {
        {R"({"topic": "t"})", R"({"type":"currentPage"})"},
        {R"({"topic": "t", "range": 5})",
         "invalid parameters for `index.addReference`: `range` must be one of currentPage, toEndOfStory, suppressPageRange, "
         "nextParagraphs, see, seeAlso"},
        {R"({"topic": "t", "range": "CurrentPage"})", "invalid parameters for `index.addReference`: unknown range `CurrentPage`"},
        {R"({"topic": "t", "range": "toEndOfStory"})", R"({"type":"toEndOfStory"})"},
        {R"({"topic": "t", "range": "suppressPageRange"})", R"({"type":"suppressPageRange"})"},
        {R"({"topic": "t", "range": "nextParagraphs"})", R"({"type":"nextParagraphs","value":1})"},
        {R"({"topic": "t", "range": "nextParagraphs", "paragraphs": 0})", R"({"type":"nextParagraphs","value":0})"},
        {R"({"topic": "t", "range": "nextParagraphs", "paragraphs": 4294967299})",
         "invalid parameters for `index.addReference`: `paragraphs` must be between 0 and 4294967295"},
        {R"({"topic": "t", "range": "nextParagraphs", "paragraphs": 4294967295})",
         R"({"type":"nextParagraphs","value":4294967295})"},
        {R"({"topic": "t", "range": "see"})", R"({"type":"see","value":""})"},
        {R"({"topic": "t", "range": "seeAlso", "target": "u"})", R"({"type":"seeAlso","value":"u"})"},
    };
    for (const Case& c : cases) {
        open_text("text");
        caret(0, 0);
        const std::string got = run("index.addReference", c.params);
        if (got.front() != '{') {
            EXPECT_EQ(got, c.range) << c.params;
            continue;
        }
        ASSERT_EQ(text(story).indexRefs.size(), 1u) << c.params;
        // Compares the whole serialized range, so an extra `value` on a kind that takes none would
        // fail too.
        EXPECT_EQ(json::to_value(text(story).indexRefs[0]->range).dump(), c.range) << c.params;
    }
}

TEST_F(Index, MarkerAtTheSelectionStart) {
    open_text("one two");
    // Selects `two` backwards, from 7 to 4. The marker goes to the lower end, 4, whichever way the
    // selection runs.
    caret(7, 4);
    EXPECT_EQ(run("index.addReference", R"({"topic": "t", "sort": ["k", 1]})"), R"({"pos":4})");
    EXPECT_EQ(text(story).text, "one \uE00Dtwo");
    // The number in `sort` is dropped, as it is in a `topics` list.
    EXPECT_EQ(text(story).indexRefs.at(0)->sort, std::vector<std::string>{"k"});
    // Both ends move by the marker's three bytes, 7 to 10 and 4 to 7, so `two` is still what is
    // selected, and still backwards.
    EXPECT_EQ(st->selection.text->anchor, 10u);
    EXPECT_EQ(st->selection.text->focus, 7u);
}

TEST_F(Index, Availability) {
    // Opening a text places no caret, which is what the first refusal depends on.
    open_text("one");
    EXPECT_EQ(refused("index.addReference", R"({"topic": "t"})"),
              "command `index.addReference` is not available right now: no text insertion point");
    caret(0, 0, doc::CellAddr{1, 0, 0});
    EXPECT_EQ(refused("index.addReference", R"({"topic": "t"})"),
              "command `index.addReference` is not available right now: index markers go in story text");
    // The endnote story is rebuilt after every edit: a marker there would vanish at once.
    caret(0, 0);
    // The story under the caret itself becomes the endnote story, so the caret is valid and only
    // that role can cause the refusal.
    change([&](doc::Document& d) { d.endnoteStory = story; });
    EXPECT_EQ(refused("index.addReference", R"({"topic": "t"})"),
              "command `index.addReference` is not available right now: the endnote frame lists the endnotes");
    EXPECT_EQ(refused("index.update", "{}"), "command `index.update` is not available right now: the document has no index");
    while (!s.docs.empty()) s.close_document(0);
    // With no document open the command gives the same reason, so its check has to cope with a
    // session that has no active document.
    EXPECT_EQ(s.execute("index.update", Value::object()).error().message(),
              "command `index.update` is not available right now: the document has no index");
}

TEST_F(Index, MarkerPages) {
    using Kind = doc::IndexRange::Kind;
    open_text(numbered(130));  // about fifty lines a page: the last paragraphs are overset
    // Both offsets are taken while the text has no markers. They stay valid because the markers go
    // in from the back: paragraph 125, then 45, then 0.
    const std::size_t p45 = text(story).para_ranges()[45].start;
    const std::size_t p125 = text(story).para_ranges()[125].start;
    marker(story, p125, {"over"});
    marker(story, p45, {"next"}, doc::IndexRange::next_paragraphs(30));
    // A marker put at an occupied position lands before the one already there, so `own` precedes
    // `next`, and `far` precedes `end`.
    marker(story, p45, {"own"}, doc::IndexRange::next_paragraphs(0));
    marker(story, 0, {"end"}, doc::IndexRange{Kind::ToEndOfStory, 0, {}});
    // A count beyond the last paragraph runs to the end of the story.
    marker(story, 0, {"far"}, doc::IndexRange::next_paragraphs(1000));
    doc::StoryId nowhere, parent;
    change([&](doc::Document& d) {
        // A story that no frame shows, so its marker can have no page.
        nowhere = d.take_story_id();
        d.stories[nowhere] = std::make_shared<doc::Story>(doc::Story::with_text(nowhere, "x", doc::ParaFormat{}));
        // A frame on a parent spread belongs to no document page, so its marker has no page
        // either. The second half of the returned pair is the story's id.
        parent = d.add_text_frame(doc::SpreadRef::parent(0), {36, 36, 300, 300}, d.layers.front().id, "y",
                                  doc::ParaFormat{})->second;
    });
    marker(nowhere, 0, {"nowhere"});
    marker(parent, 0, {"parent"});
    using Span = std::optional<doc::index::PageSpan>;
    struct Expect {
        const char* topic;
        Span pages;
    };
    // Spans are zero-based page indexes, listed in order of story and then position. `next` starts
    // in paragraph 45 on the first page and reaches 30 paragraphs on, to the second, giving 0 to
    // 1. `own` covers just its own paragraph. `over` sits in overset text and has no page at all.
    const Expect expected[] = {
        {"far", Span{{0, 0}}},  // the last paragraph is overset: the end takes the start page
        {"end", Span{{0, 0}}}, {"own", Span{{0, 0}}}, {"next", Span{{0, 1}}}, {"over", std::nullopt},
        {"nowhere", std::nullopt}, {"parent", std::nullopt},
    };
    const auto got = resolved();
    // The loop and the checks after it index by position, so a different count has to end the test
    // here.
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].resolved.reference.topics.at(0), expected[i].topic);
        EXPECT_EQ(got[i].resolved.pages, expected[i].pages) << expected[i].topic;
    }
    const Value listed = Value::parse(run("index.list", "{}"));
    ASSERT_EQ(listed.size(), got.size());
    // The list keeps the order of the resolved markers, so entry 3 is `next`. Its position is p45
    // + 9, because `own`, `end` and `far` were inserted before it at three bytes each. The page is
    // the label of the start page, `1`, although the range runs on to page 2.
    EXPECT_EQ(listed[3], Value::parse(fmt::format(R"({{"story":{},"pos":{},"topics":["next"],)"
                                                  R"("range":{{"type":"nextParagraphs","value":30}},"page":"1"}})",
                                                  story.value, p45 + 9)));
    EXPECT_TRUE(listed[4]["page"].is_null());
}

TEST_F(Index, GenerateAndUpdate) {
    open_text(numbered(80));
    // Goes in first, before the markers at 0 shift the text. Paragraph 70 falls on the second
    // page, so `black` gets page 2 while `Cats` itself starts on page 1.
    marker(story, text(story).para_ranges()[70].start, {"Cats", "black"});
    marker(story, 0, {"Cats"}, doc::IndexRange{doc::IndexRange::Kind::ToEndOfStory, 0, {}});
    marker(story, 0, {"Felines"}, doc::IndexRange::see("Cats"));
    marker(story, 0, {"42"});
    change([](doc::Document& d) {
        doc::ParagraphStyle mine;
        mine.name = "Index Level 2";
        // An unusual indent, to show later that generating an index keeps a style that already has
        // this name.
        mine.para.leftIndent = 99.0;
        d.styles_mut().paragraph.push_back(mine);
    });
    // Page numbers in the parameters start at 1, so 3 is one past the end of this two-page
    // document.
    EXPECT_EQ(refused("index.generate", R"({"page": 3})"), "invalid parameters for `index.generate`: no page 3");
    const std::size_t styles = d().styles->paragraph.size();
    const Value r = Value::parse(run("index.generate", R"({"page": 2, "rect": [36, 400, 300, 700]})"));
    ASSERT_TRUE(r.contains("story")) << r.dump();
    // Counts topic lines only: `42`, `Cats`, `black` and `Felines`. The title and section heads
    // are left out.
    EXPECT_EQ(r["entries"], 4);
    const doc::StoryId index{r["story"].get<std::uint64_t>()};
    // `42` is filed under Symbols, ahead of the letters. The range to the end of the story becomes
    // 1–2, and a cross-reference shows its target in place of a page.
    EXPECT_EQ(text(index).text, "Index\nSymbols\n42  1\nC\nCats  1\u20132\nblack  2\nF\nFelines  See Cats");
    // One style for each line of the text above, in the same order.
    const std::vector<std::string> want = {"Index Title",   "Index Section Head", "Index Level 1", "Index Section Head",
                                           "Index Level 1", "Index Level 2",      "Index Section Head", "Index Level 1"};
    std::vector<std::string> styled;
    for (const doc::ParaFormat& f : text(index).paras) styled.push_back(f.style);
    EXPECT_EQ(styled, want);
    const doc::ItemId made = text(index).frames.at(0);
    // The new frame is selected as an item and the text selection is gone.
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{made});
    EXPECT_FALSE(st->selection.text);
    // Zero-based here, so 1 is the page the command was given as 2.
    EXPECT_EQ(d().page_of_item(made), 1u);
    EXPECT_EQ(d().item(made)->bounds(), (geom::Rect{36, 400, 300, 700}));
    // Six styles are used by name, a title, a section head and four levels, and `Index Level 2`
    // was there already. That leaves five to add, including levels this index has no entries for.
    EXPECT_EQ(d().styles->paragraph.size(), styles + 5);
    EXPECT_EQ(style("Index Level 2")->para.leftIndent, 99.0);
    EXPECT_EQ(style("Index Section Head")->para.keepWithNext, 2u);
    EXPECT_EQ(style("Index Title")->chars.size, 16.0);
    EXPECT_EQ(style("Index Level 4")->para.firstLineIndent, -12.0);

    // A marker inside the index story is listed but never indexed; a rerun reuses the story.
    marker(index, 0, {"Inside"});
    EXPECT_EQ(Value::parse(run("index.list", "{}")).size(), 5u);
    // The index now exists, so page 9 is not looked up and the frame stays on page 2. An empty
    // title and `sectionHeadings` false remove those lines, and the entry count stays at 4 because
    // the marker inside the index adds nothing.
    EXPECT_EQ(run("index.generate", R"({"title": "", "sectionHeadings": false, "page": 9})"),
              fmt::format(R"({{"entries":4,"page":"2","story":{}}})", index.value));
    // The text is replaced as a whole, which also takes away the marker just put into it.
    EXPECT_EQ(text(index).text, "42  1\nCats  1\u20132\nblack  2\nFelines  See Cats");
    EXPECT_EQ(d().styles->paragraph.size(), styles + 5);
    // The update is given no options and works from those stored with the index, so the section
    // heads stay off.
    EXPECT_EQ(run("index.update", "{}"), fmt::format(R"({{"entries":4,"page":"2","story":{}}})", index.value));
    EXPECT_FALSE(d().index->sectionHeadings);
}

}  // namespace index_test

namespace index_test {

// A generated index never covers a frame of its page: it takes the room the page's frames
// leave, or a new page after it when they leave none.
TEST_F(Index, GeneratedFrameFindsRoomOrANewPage) {
    open_text(numbered(3));
    marker(story, 0, {"Cats"});
    // Page 2's primary frame fills its margins: the index goes onto a new page 3.
    Value r = Value::parse(run("index.generate", R"({"page": 2})"));
    ASSERT_TRUE(r.contains("story")) << r.dump();
    doc::ItemId made = text(doc::StoryId{r["story"].get<std::uint64_t>()}).frames.at(0);
    // Zero-based, so 2 is the third page, which did not exist before the command.
    EXPECT_EQ(d().page_of_item(made), 2u);
    EXPECT_EQ(r["page"], "3");  // the answer says where it went
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{made});
    // The added page is the last one of the last spread, and the index takes up its margins
    // exactly.
    const geom::Rect margins = d().spreads.back()->pages.back().margin_rect();
    EXPECT_EQ(d().item(made)->bounds(), margins);

    // A page holding a short frame at its top: the index fills the margins below it.
    s = Session();
    // A new session drops the page added above, so the second half starts again from two pages.
    open_text(numbered(3));
    marker(story, 0, {"Cats"});
    const geom::Rect m = d().spreads[0]->pages[0].margin_rect();
    // Cuts the primary frame down to the top 150 points of the margins, which leaves free room
    // below it on page 1.
    change([&](doc::Document& doc) { doc.item_mut(frame)->path = geom::shapes::rectangle({m.x0, m.y0, m.x1, m.y0 + 150}); });
    r = Value::parse(run("index.generate", R"({"page": 1})"));
    ASSERT_TRUE(r.contains("story")) << r.dump();
    made = text(doc::StoryId{r["story"].get<std::uint64_t>()}).frames.at(0);
    EXPECT_EQ(d().page_of_item(made), 0u);
    EXPECT_EQ(r["page"], "1");
    const geom::Rect box = d().item(made)->bounds();
    // The top may sit lower than the frame's edge, in case a gap is left between them, but the
    // bottom must meet the margin exactly.
    EXPECT_GE(box.y0, m.y0 + 150);
    EXPECT_EQ(box.y1, m.y1);
}

}  // namespace index_test
