// The table-of-contents commands, through the command table, and the collection and filling
// they share.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/toc.h"
#include "engine/session.h"
#include "fixture.h"
#include "page_fixture.h"

namespace toc_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// A text frame at `at` showing `text`, paragraph i in `styles[i]`; gives its story.
doc::StoryId heading_frame(doc::Document& d, doc::SpreadRef at, geom::Rect r, std::string_view text,
                           const std::vector<std::string>& styles) {
    // The new frame comes back as a pair, item id first and story id second. Later code needs only
    // the story, so that is what the helper returns.
    auto made = d.add_text_frame(at, r, d.layers.front().id, text, doc::ParaFormat{});
    EXPECT_TRUE(made);
    doc::Story& s = *d.story_mut(made->second);
    const auto ranges = s.para_ranges();
    // Stops at the shorter of the two lists, so paragraphs without a listed style keep the default
    // format. The range passed is empty (start to start) and still restyles the whole paragraph.
    // Formatting moves no text, so the ranges read before the loop stay valid throughout it.
    for (std::size_t i = 0; i < styles.size() && i < ranges.size(); ++i)
        s.format_paras(ranges[i].start, ranges[i].start, [&](doc::ParaFormat& f) { f.style = styles[i]; });
    return made->second;
}

// Three facing pages (page 1 alone, pages 2 and 3 on one spread) with headings placed to test the
// order and every reason to leave one out.
doc::Document headings() {
    doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = true;
    doc::Document d = doc::Document::new_(nd);
    const auto page1 = doc::SpreadRef::doc(0);
    // A tab and a line separator inside, a marks-only paragraph, a blank one, body text.
    const doc::StoryId high =
        heading_frame(d, page1, {36, 100, 300, 200}, "\tHigh\u2028x \n\n   \nbody", {"H2", "H1", "H1", "Body"});
    doc::Story& s = *d.story_mut(high);
    // Paragraph 1 is the empty one between the two newlines. With the anchor it is no longer empty
    // in the story but still has nothing to read, so despite its H1 style it must yield no entry,
    // like the spaces-only paragraph after it.
    s.insert_anchor(s.para_ranges()[1].start, "mark");
    heading_frame(d, page1, {36, 300, 300, 400}, "Low", {"H1"});
    heading_frame(d, page1, {200, 500, 300, 600}, "Right", {"H1"});  // same height, further right
    heading_frame(d, page1, {36, 500, 150, 600}, "Left", {"H1"});
    heading_frame(d, page1, {36, 650, 300, 652}, "Cut off", {"H1"});  // overset
    heading_frame(d, doc::SpreadRef::parent(0), {36, 100, 300, 200}, "Parent", {"H1"});
    // Its top (100) is above that of "Two" (300) on the same spread, yet it must be listed after
    // it: the page decides first and the height only within a page. The centre is at x = 650.
    heading_frame(d, doc::SpreadRef::doc(1), {500, 100, 800, 200}, "Straddle", {"H1"});  // centre on page 3
    heading_frame(d, doc::SpreadRef::doc(1), {36, 300, 300, 400}, "Two", {"H1"});
    // A story that no frame shows has no page, so its H1 paragraph must not be listed. The id is
    // taken from the document so that it cannot clash with one of the stories above.
    const doc::StoryId nowhere = d.take_story_id();
    doc::ParaFormat h1;
    h1.style = "H1";
    d.stories[nowhere] = std::make_shared<doc::Story>(doc::Story::with_text(nowhere, "Nowhere", h1));
    return d;
}

// Each test starts with the headings() document open. The helpers read the open document anew on
// each call, so after a command they show its result. Ids passed to story() must exist, because
// the lookup's pointer is dereferenced.
struct Toc : engine::testing::PageSession {
    void SetUp() override {
        s.prefs.smartTextReflow = false;
        open(headings());
    }
    const doc::Story& story(std::uint64_t id) { return *d().story(doc::StoryId{id}); }
    std::vector<std::string> para_styles(std::uint64_t id) {
        std::vector<std::string> out;
        for (const doc::ParaFormat& f : story(id).paras) out.push_back(f.style);
        return out;
    }
    // Gives null when no paragraph style has the name, which tests use to show that a style was
    // not made. The pointer leads into the document's own list, so fetch it again after a command
    // that may change the styles.
    const doc::ParagraphStyle* style(std::string_view name) {
        for (const doc::ParagraphStyle& p : d().styles->paragraph)
            if (p.name == name) return &p;
        return nullptr;
    }
    // Counts the items of the whole document, so comparing it before and after a command shows
    // whether a frame was added.
    std::size_t items() { return d().all_items().size(); }
};

// For `styles` the level is the position in the list: in the first case H1 stands third, after the
// skipped 5, and gets level 3. Ten names in the second case put H2 ninth, at level 9.
TEST_F(Toc, EntryParameters) {
    struct Case {
        const char* params;
        const char* answer;  // toc.entries
    };
    const Case cases[] = {
        // A number counts as a position; the ninth name and later ones are level 9.
        {R"({"styles": ["H2", 5, "H1"]})", R"([{"level":1,"page":"1","text":"High x"},{"level":3,"page":"1","text":"Low"})"},
        {R"({"styles": ["a","b","c","d","e","f","g","h","H2","H1"]})", R"({"level":9,"page":"1","text":"High x"})"},
        // `entries` wins; the first entry matching a style decides; level 0 is listed as 0.
        {R"({"entries": [{"style": "H2", "level": 0}, {"style": "H2", "level": 4}], "styles": ["H1"]})",
         R"([{"level":0,"page":"1","text":"High x"}])"},
        {R"({"entries": []})", "[]"},
        {R"({"entries": 5})", "invalid parameters for `toc.entries`: `entries` must be a list"},
        {R"({"entries": [{"level": 1}]})", "invalid parameters for `toc.entries`: missing field `style`"},
        {R"({"entries": [{"style": "H1", "level": 256}]})", "invalid parameters for `toc.entries`: invalid value"},
        {R"({"styles": "H1"})", "invalid parameters for `toc.entries`: `styles` must be a list"},
        // Every refusal names the command that was asked, never another one.
        {R"([])", "invalid parameters for `toc.entries`: give `entries` or `styles`"},
    };
    // Answers are matched as substrings, so a case may give only the start of a long list. Where
    // the expected text has both brackets, as in the `entries` over `styles` case, it also proves
    // that nothing else was listed. Error texts come back through run() too.
    for (const Case& c : cases) {
        const std::string got = run("toc.entries", c.params);
        EXPECT_NE(got.find(c.answer), std::string::npos) << c.params << " gave " << got;
    }
    // An empty `entries` list is a valid question for `toc.entries`, which answers [], but
    // `toc.generate` refuses it.
    EXPECT_EQ(refused("toc.generate", R"({"entries": []})"), "invalid parameters for `toc.generate`: no entries");
    EXPECT_EQ(refused("toc.generate", R"([])"), "invalid parameters for `toc.generate`: give `entries` or `styles`");
}

// The order is page, then top edge, then left edge: "Low" at 300 precedes the pair at 500, where
// "Left" at x = 36 precedes "Right" at 200 although it was added later. The order of the entry
// list plays no part: H2 is given second but its heading comes first. An entry without a level
// gets 1.
TEST_F(Toc, HeadingsInPageOrder) {
    EXPECT_EQ(run("toc.entries", R"({"entries": [{"style": "H1"}, {"style": "H2", "level": 2}]})"),
              R"([{"level":2,"page":"1","text":"High x"},{"level":1,"page":"1","text":"Low"},)"
              R"({"level":1,"page":"1","text":"Left"},{"level":1,"page":"1","text":"Right"},)"
              R"({"level":1,"page":"2","text":"Two"},{"level":1,"page":"3","text":"Straddle"}])");
}

// A heading that opens with a page, frame or column break is listed on the page its text is set
// on, after the break, not on the page the break ends.
TEST_F(Toc, HeadingAfterABreakIsOnItsOwnPage) {
    for (const char* brk : {"\uE004", "\uE003", "\uE002"}) {
        doc::NewDocument nd;
        nd.pages = 2;
        // Without facing pages each page has its own spread, so spread 1 below is page 2.
        nd.facingPages = false;
        doc::Document d = doc::Document::new_(nd);
        // The break character opens the same paragraph as "Second", so that paragraph begins in
        // the first frame while its words are set in the second. The expected entry text is
        // "Second" alone, without the break.
        const doc::StoryId story = heading_frame(d, doc::SpreadRef::doc(0), {36, 36, 300, 300},
                                                 std::string("Intro\nFirst\nbody\n") + brk + "Second\nend",
                                                 {"Body", "H1", "Body", "H1", "Body"});
        auto next = d.add_text_frame(doc::SpreadRef::doc(1), {36, 36, 300, 300}, d.layers.front().id, "", doc::ParaFormat{});
        ASSERT_TRUE(next);
        // Threads the second frame onto the first story. The frame arrives with an empty story of
        // its own, which is dropped; then both sides of the link are set, the story named in the
        // frame and the frame appended to the story's list. The list order is the order in which
        // text runs through the frames.
        d.stories.erase(next->second);
        d.item_mut(next->first)->content.text()->story = story;
        d.story_mut(story)->frames.push_back(next->first);
        open(std::move(d));
        EXPECT_EQ(run("toc.entries", R"({"styles": ["H1"]})"),
                  R"([{"level":1,"page":"1","text":"First"},{"level":1,"page":"2","text":"Second"}])")
            << "after U+" << std::hex << int(static_cast<unsigned char>(brk[2]));
    }
}

TEST_F(Toc, GenerateWritesStylesOnce) {
    // A style with the name of a table level but settings of its own, put there before the first
    // run. Generating must leave it alone, which the checks on 99.0 and the missing tabs confirm
    // below.
    change([](doc::Document& d) {
        doc::ParagraphStyle mine;
        mine.name = "TOC Level 2";
        mine.para.spaceAfter = 99.0;
        d.styles_mut().paragraph.push_back(mine);
    });
    const std::size_t before = items();
    const std::string made = run("toc.generate", R"({"entries": [{"style": "H1"}, {"style": "H2", "level": 0}, )"
                                                 R"({"style": "Body", "level": 3}], "page": 2})");
    const Value r = Value::parse(made);
    ASSERT_TRUE(r.contains("story")) << made;
    // Seven entries: "High x", "body" and the five H1 headings that can be listed. The story has
    // eight paragraphs, since the default title "Contents" is not counted.
    EXPECT_EQ(r["entries"], 7);
    const std::uint64_t id = r["story"].get<std::uint64_t>();
    EXPECT_EQ(story(id).text, "Contents\nHigh x\t1\nbody\t1\nLow\t1\nLeft\t1\nRight\t1\nTwo\t2\nStraddle\t3");
    // "High x" was asked for at level 0 and is set in "TOC Level 1", so 0 is listed as given but
    // written with the first level's style.
    EXPECT_EQ(para_styles(id), (std::vector<std::string>{"TOC Title", "TOC Level 1", "TOC Level 3", "TOC Level 1",
                                                         "TOC Level 1", "TOC Level 1", "TOC Level 1", "TOC Level 1"}));
    EXPECT_EQ(items(), before + 1);
    // The new frame takes the room page 2's frames leave in its margins (a left page: outside
    // margin on the left): below the frame "Two" that ends at 400, covering none.
    const doc::Item& frame = *d().item(story(id).frames.at(0));
    // The `page` parameter counts from 1 and page_of_item from 0, so page 2 is index 1 here.
    EXPECT_EQ(d().page_of_item(frame.id), 1u);
    const doc::Page& page2 = d().spreads[1]->pages[0];
    const geom::Rect m = page2.margin_rect();
    EXPECT_EQ(frame.bounds(), (geom::Rect{m.x0, 400, m.x1, m.y1}));
    const doc::ParagraphStyle* title = style("TOC Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->chars.size, 16.0);
    EXPECT_EQ(title->para.spaceAfter, 12.0);
    EXPECT_EQ(title->basedOn, "[Basic Paragraph]");
    const doc::ParagraphStyle* level1 = style("TOC Level 1");
    const doc::ParagraphStyle* level3 = style("TOC Level 3");
    ASSERT_TRUE(level1 && level3);
    // The right-aligned tab sits at the full width of the frame, which equals the width between
    // the margins, so page numbers end at the frame's right edge.
    const double width = page2.margin_rect().x1 - page2.margin_rect().x0;
    ASSERT_TRUE(level1->para.tabs && level1->para.tabs->size() == 1);
    EXPECT_EQ(level1->para.tabs->at(0), (doc::TabStop{width, doc::TabAlign::Right, ". ", ""}));
    EXPECT_EQ(level1->para.spaceBefore, 4.0);
    EXPECT_EQ(level3->para.spaceBefore, 0.0);
    EXPECT_EQ(level3->para.leftIndent, 24.0);
    EXPECT_EQ(style("TOC Level 2")->para.spaceAfter, 99.0);
    EXPECT_FALSE(style("TOC Level 2")->para.tabs);
    EXPECT_FALSE(style("TOC Level 4"));
    ASSERT_TRUE(d().toc);
    EXPECT_EQ(d().toc->story.value, id);
    EXPECT_TRUE(d().toc->pageNumbers);

    // Again: the same story, `page` and `rect` ignored, the styles kept as they are.
    const std::size_t styles = d().styles->paragraph.size();
    // Page 9 does not exist and would be refused for a new table; here it has no effect because
    // the recorded story is refilled. An empty title leaves out the title paragraph, and
    // `pageNumbers` false drops the tab and number from each line.
    EXPECT_EQ(run("toc.generate", R"({"styles": ["H1"], "title": "", "pageNumbers": false, "page": 9, )"
                                  R"("rect": [0, 0, 10, 10]})"),
              fmt::format(R"({{"entries":5,"page":"2","story":{}}})", id));
    EXPECT_EQ(story(id).text, "Low\nLeft\nRight\nTwo\nStraddle");
    EXPECT_EQ(items(), before + 1);
    EXPECT_EQ(d().styles->paragraph.size(), styles);
    // The update takes no settings and still gives the five entries of the second run, so
    // generating again also replaced the recorded settings.
    EXPECT_EQ(run("toc.update", "{}"), fmt::format(R"({{"entries":5,"story":{}}})", id));

    // A table already current is left alone: a clean document stays clean, no undo step is
    // added (an export runs the update first).
    DocState& state = *s.active_state();
    // Marks the current state as the saved one, so that unsaved() reports only what happens from
    // here on.
    state.saved = state.doc;
    const auto saved = state.doc;
    const std::size_t undo = state.history.undo.size();
    EXPECT_EQ(run("toc.update", "{}"), fmt::format(R"({{"entries":5,"story":{}}})", id));
    EXPECT_EQ(state.doc, saved);
    EXPECT_FALSE(state.unsaved());
    EXPECT_EQ(state.history.undo.size(), undo);
    // One that is out of date is brought up to date, and that is a change.
    change([&](doc::Document& d) { d.story_mut(d.toc->story)->insert(0, "New "); });
    EXPECT_EQ(run("toc.update", "{}"), fmt::format(R"({{"entries":5,"story":{}}})", id));
    EXPECT_EQ(story(id).text, "Low\nLeft\nRight\nTwo\nStraddle");
    EXPECT_TRUE(state.unsaved());
}

// In each case `page` is the expected index counted from 0, while the parameter counts from 1: 3
// gives index 2. A parameter of 0 lands on the first page, as leaving it out does. 1e0 is refused
// although it equals 1, because JSON parses it as a floating-point number.
TEST_F(Toc, NewFramePlacement) {
    struct Case {
        const char* params;
        std::uint64_t page;
        const char* error;
    };
    const Case cases[] = {
        {R"({"styles": ["H1"]})", 0, ""},
        {R"({"styles": ["H1"], "page": 0})", 0, ""},
        {R"({"styles": ["H1"], "page": -1})", 0, "invalid parameters for `toc.generate`: `page` must be a whole number, 0 or more"},
        {R"({"styles": ["H1"], "page": 2.5})", 0, "invalid parameters for `toc.generate`: `page` must be a whole number, 0 or more"},
        {R"({"styles": ["H1"], "page": 1e0})", 0, "invalid parameters for `toc.generate`: `page` must be a whole number, 0 or more"},
        {R"({"styles": ["H1"], "page": 3})", 2, ""},
        {R"({"styles": ["H1"], "page": 4})", 0, "invalid parameters for `toc.generate`: no page 4"},
    };
    for (const Case& c : cases) {
        // Every case needs a fresh document: once a table exists, generating refills it and
        // ignores `page`.
        open(headings());
        if (*c.error) {
            EXPECT_EQ(refused("toc.generate", c.params), c.error);
            continue;
        }
        const Value r = Value::parse(run("toc.generate", c.params));
        ASSERT_TRUE(r.contains("story")) << c.params;
        EXPECT_EQ(d().page_of_item(story(r["story"].get<std::uint64_t>()).frames.at(0)), c.page) << c.params;
        EXPECT_EQ(r["page"], d().page_name(c.page)) << c.params;  // the answer says where it went
    }
    // `rect` places it; a frame narrower than 36 points still gets its tab at 36.
    open(headings());
    ASSERT_NE(run("toc.generate", R"({"styles": ["H1"], "rect": [40, 20, 60, 90]})").find("story"), std::string::npos);
    EXPECT_EQ(d().item(story(d().toc->story.value).frames.at(0))->bounds(), (geom::Rect{40, 20, 60, 90}));
    // The frame is 60 - 40 = 20 points wide, below the minimum of 36.
    EXPECT_EQ(style("TOC Level 1")->para.tabs->at(0).position, 36.0);
}

// A chosen `frame` takes a new table only when it holds no text: what a person wrote is never
// cleared for it.
TEST_F(Toc, GenerateIntoAChosenFrame) {
    struct Case {
        const char* what;
        const char* text;  // the frame's text; null: a shape, not a text frame
        const char* error;
    };
    const Case cases[] = {
        {"an empty text frame", "", ""},
        {"a frame holding text", "Chapter one, as written",
         "invalid parameters for `toc.generate`: the frame holds text: the contents go in an empty frame or a new one"},
        {"a shape", nullptr, "invalid parameters for `toc.generate`: `frame` names no text frame"},
    };
    for (const Case& c : cases) {
        open(headings());
        doc::ItemId id;
        // Runs before the command so that the frame is already part of the document; the id is
        // handed out through the captured variable because the parameters need it.
        change([&](doc::Document& d) {
            if (c.text) {
                id = d.add_text_frame(doc::SpreadRef::doc(1), {40, 40, 300, 300}, d.layers.front().id, c.text,
                                      doc::ParaFormat{})
                         .value()
                         .first;
                return;
            }
            // The counter is advanced first and its new value used, so the shape gets an id no
            // other item has.
            id = doc::ItemId{++d.nextId};
            (void)d.insert_item(doc::SpreadRef::doc(1), doc::Item::new_(id, d.layers.front().id, doc::Shape::Rectangle,
                                                                        geom::shapes::rectangle({0, 0, 10, 10})));
        });
        const std::size_t before = items();
        const std::string params = fmt::format(R"({{"styles": ["H1"], "frame": {}}})", id.value);
        if (*c.error) {
            EXPECT_EQ(refused("toc.generate", params), c.error) << c.what;
            // A refusal must leave nothing behind: no table is recorded, and a frame that held
            // text still holds exactly that text.
            EXPECT_FALSE(d().toc) << c.what;
            if (c.text) {
                EXPECT_EQ(d().story(d().item(id)->content.text()->story)->text.str(), c.text) << c.what;
            }
            continue;
        }
        const std::string answer = run("toc.generate", params);
        ASSERT_TRUE(Value::accept(answer)) << c.what << ": " << answer;
        const Value r = Value::parse(answer);
        // The table is written in the story that the chosen frame shows, so the item count stays
        // the same.
        EXPECT_EQ(d().item(id)->content.text()->story.value, r["story"]) << c.what;
        EXPECT_EQ(r["page"], "2") << c.what;
        EXPECT_EQ(items(), before) << c.what << ": no frame made";
    }
}

// Calls the filling directly on a copy, with a story that no frame shows. There is no frame width
// to set the tab by, so it falls back to 300, and the tab is made even though page numbers are
// off.
TEST_F(Toc, FillWithoutAFrame) {
    doc::Document copy = d().clone();
    const doc::StoryId id = copy.take_story_id();
    copy.stories[id] = std::make_shared<doc::Story>(doc::Story::new_(id));
    const doc::Toc record{id, "", {{"H1", 1}}, false};
    const auto count = cmd::toc::fill(copy, record, std::nullopt);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 5u);
    for (const doc::ParagraphStyle& p : copy.styles->paragraph)
        if (p.name == "TOC Level 1") {
            EXPECT_EQ(p.para.tabs->at(0).position, 300.0);
        }
    // A record whose story no longer exists gives an error naming the id, not a new story.
    const doc::Toc gone{doc::StoryId{999999}, "", {{"H1", 1}}, false};
    EXPECT_EQ(cmd::toc::fill(copy, gone, std::nullopt).error().message(), "no such story s999999");
}

// With no document open at all, the refusal has the same wording as with a document that has no
// table. Closing index 0 repeatedly empties the list, since the remaining documents move up.
TEST_F(Toc, Availability) {
    EXPECT_EQ(run("toc.update", "{}"),
              "command `toc.update` is not available right now: the document has no table of contents");
    while (!s.docs.empty()) s.close_document(0);
    EXPECT_EQ(s.execute("toc.update", Value::object()).error().message(),
              "command `toc.update` is not available right now: the document has no table of contents");
}

}  // namespace toc_test
