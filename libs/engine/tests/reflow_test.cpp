// Smart text reflow after editing commands, on small documents with a composer of the test's own.

#include <array>
#include <fstream>

#include <gtest/gtest.h>

#include "compose/composed.h"
#include "compose/story.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/page.h"
#include "doc/story.h"
#include "engine/cmd/place_text.h"
#include "engine/session.h"
#include "fixture.h"

namespace reflow_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;
using R = EngineResult<json::Value>;

// Composes by rule: the first `filled` frames of the story hold text; overset when asked.
struct Composer : StoryComposer {
    bool overset = false;
    std::size_t filled = 0;
    bool list_frames = true;  // false: the composed form has no frames
    int cached_calls = 0;
    int fresh_calls = 0;

    std::optional<StoryFill> compose(const doc::Document& d, doc::StoryId id) const {
        const doc::Story* s = d.story(id);
        if (!s) return std::nullopt;
        StoryFill f;
        f.overset = overset;
        if (list_frames)
            for (std::size_t i = 0; i < s->frames.size(); ++i) f.frames.push_back({s->frames[i], i < filled});
        return f;
    }
    std::optional<StoryFill> cached(const DocPtr& d, doc::StoryId id) override {
        ++cached_calls;
        return compose(*d, id);
    }
    std::optional<StoryFill> fresh(const doc::Document& d, doc::StoryId id) override {
        ++fresh_calls;
        return compose(d, id);
    }
};

R retitle(Session& s, const json::Value&) {
    auto r = s.edit([](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        d.title += "+";
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return json::Value::object();
}
R look(Session&, const json::Value&) { return json::Value::object(); }

const cmd::CommandSpec ROWS[] = {
    {.id = "test.type", .label = "Type", .enabled = cmd::has_doc, .run = retitle, .logged = true, .edits = true},
    {.id = "test.look", .label = "Look", .enabled = cmd::has_doc, .run = look, .logged = true},
    // An editing command that changed nothing this time (a click that only placed the caret).
    {.id = "test.click", .label = "Release", .enabled = cmd::has_doc, .run = look, .logged = true, .edits = true},
};

std::uint64_t pages(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& s : d.spreads) n += s->pages.size();
    return n;
}

std::size_t frames(const doc::Document& d) { return d.story(*d.settings->primaryStory)->frames.size(); }

doc::StoryId grown_story;
std::uint32_t grown_limit = 0;
int grow_calls = 0;

struct Open {
    Session session;
    std::shared_ptr<Composer> composer = std::make_shared<Composer>();
    explicit Open(doc::Document d) {
        session.table = ROWS;
        session.cache = composer;
        session.add_document(DocState::new_(std::move(d)));
    }
    DocState& state() { return *session.active_state(); }
};

TEST(Reflow, Decisions) {
    struct Case {
        const char* name;
        std::uint64_t pages;
        std::size_t filled;
        bool overset = false;
        bool list_frames = true;
        bool box_on_last_page = false;
        std::uint64_t pages_after;
        std::uint64_t counter_rise;  // the edit's one, and one more when the reflow changed the document
        int grow_calls = 0;
        bool added_by_reflow = true;  // the pages reflow added, the only ones it takes away
    };
    const Case cases[] = {
        {"every frame holds text", 3, 3, false, true, false, 3, 1},
        {"one empty frame at the end", 3, 2, false, true, false, 2, 2},
        {"two empty frames", 3, 1, false, true, false, 1, 2},
        {"no text at all keeps the first page", 3, 0, false, true, false, 1, 2},
        {"another item on the last page", 3, 1, false, true, true, 3, 1},
        {"no frames in the composed form", 2, 0, false, false, false, 1, 2},
        {"a single frame", 1, 0, false, true, false, 1, 1},
        {"overset grows (the hook adds nothing here)", 2, 2, true, true, false, 2, 1, 1},
        {"empty pages the user made stay", 3, 1, false, true, false, 3, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc::Document d = document(c.pages, true);
        if (c.box_on_last_page) add_box(d, c.pages - 1);
        Open s(std::move(d));
        if (c.added_by_reflow) s.state().reflow_pages = cmd::place_text::page_ids(*s.state().doc);
        s.composer->filled = c.filled;
        s.composer->overset = c.overset;
        s.composer->list_frames = c.list_frames;
        grow_calls = 0;
        s.session.hooks.autoflow = [](doc::Document&, doc::StoryId story, std::uint32_t limit,
                                      const compose::Cache*) -> EngineResult<void> {
            ++grow_calls;
            grown_story = story;
            grown_limit = limit;
            return std::unexpected(EngineError::doc("autoflow stopped after 500 pages"));  // ignored
        };
        const DocPtr before = s.state().doc;
        const std::uint64_t v0 = s.state().version;
        ASSERT_TRUE(s.session.execute("test.type", params("{}")));
        const DocState& st = s.state();
        EXPECT_EQ(pages(*st.doc), c.pages_after);
        EXPECT_EQ(st.version, v0 + c.counter_rise);
        EXPECT_EQ(grow_calls, c.grow_calls);
        if (c.grow_calls) {
            EXPECT_EQ(grown_story, *st.doc->settings->primaryStory);
            EXPECT_EQ(grown_limit, 500u);
        }
        if (c.pages_after < c.pages) {
            EXPECT_EQ(frames(*st.doc), frames(*before) - (c.pages - c.pages_after));
            EXPECT_TRUE(st.doc->check()) << st.doc->check().error().message();
        }
        // One undo step for the command and its reflow, going back to the document before both.
        ASSERT_EQ(st.history.undo.size(), 1u);
        EXPECT_EQ(st.history.undo.back().doc, before);
        EXPECT_EQ(s.composer->cached_calls, 1);
    }
}

TEST(Reflow, OnlyAfterEditsOutsideAnInteractionWithTheSettingOn) {
    {
        Open s(document(3, true));
        s.composer->filled = 1;
        ASSERT_TRUE(s.session.execute("test.look", params("{}")));
        EXPECT_EQ(s.composer->cached_calls, 0);
    }
    {
        Open s(document(3, true));
        s.composer->filled = 1;
        s.session.prefs.smartTextReflow = false;
        ASSERT_TRUE(s.session.execute("test.type", params("{}")));
        EXPECT_EQ(s.composer->cached_calls, 0);
        EXPECT_EQ(pages(*s.state().doc), 3u);
    }
    {
        Open s(document(3, true));
        s.composer->filled = 1;
        s.state().interaction = Interaction{{}, "Drag", std::nullopt, s.state().doc};
        ASSERT_TRUE(s.session.execute("test.type", params("{}")));
        EXPECT_EQ(s.composer->cached_calls, 0);
    }
    {
        doc::Document d = document(3, true);
        d.settings.mut().primaryStory = doc::StoryId{987654};  // names no story
        Open s(std::move(d));
        ASSERT_TRUE(s.session.execute("test.type", params("{}")));
        EXPECT_EQ(s.composer->cached_calls, 0);
    }
}

// A command that changed nothing (a click that moved the caret) finds the text reflowed after the
// last change: no reflow runs, the document stays the same snapshot and no undo step is left,
// however many times it runs; a reflow that can do nothing leaves the edit's own step alone.
TEST(Reflow, NothingChangedLeavesNoUndoStep) {
    for (const bool overset : {false, true}) {
        SCOPED_TRACE(overset);
        Open s(document(3, true));
        s.composer->filled = 1;  // pages the user made: nothing to take away
        s.composer->overset = overset;
        s.session.hooks.autoflow = [](doc::Document&, doc::StoryId, std::uint32_t,
                                      const compose::Cache*) -> EngineResult<void> { return {}; };
        const DocPtr before = s.state().doc;
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(s.session.execute("test.click", params("{}")));
        EXPECT_EQ(s.state().doc, before);
        EXPECT_TRUE(s.state().history.undo.empty());
        EXPECT_EQ(s.composer->cached_calls, 0);
        ASSERT_TRUE(s.session.execute("test.type", params("{}")));
        ASSERT_EQ(s.state().history.undo.size(), 1u);
        EXPECT_EQ(s.state().doc->title, before->title + "+");
    }
}

TEST(Reflow, TrimmingComposesAfresh) {
    struct Case {
        const char* name;
        bool added_by_reflow;
        std::uint64_t pages_after;
        int fresh_calls;
    };
    const Case cases[] = {
        // The first step reads the cached composition of the edited document; each later step
        // composes afresh what the step before left: two frames removed, then the third stops.
        {"pages reflow added", true, 2, 2},
        // Empty pages the document was made with stay, and the story is not composed again to
        // find that out: typing into a story that ends before its last page stays cheap.
        {"pages the user made", false, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open s(document(4, true));
        if (c.added_by_reflow) s.state().reflow_pages = cmd::place_text::page_ids(*s.state().doc);
        s.composer->filled = 2;
        ASSERT_TRUE(s.session.execute("test.type", params("{}")));
        EXPECT_EQ(pages(*s.state().doc), c.pages_after);
        EXPECT_EQ(s.composer->fresh_calls, c.fresh_calls);
        EXPECT_EQ(s.composer->cached_calls, 1);
    }
}

}  // namespace

namespace {

// The composer a session starts with answers from real compositions: frames that hold text,
// overset, and nothing for a story the document lacks.
TEST(SharedComposer, SessionComposesThroughTheCache) {
    using brivane::engine::testing::document;
    doc::Document d = document(1, true);
    ASSERT_FALSE(d.stories.empty());
    const doc::StoryId id = d.stories.begin()->first;
    Session s;
    ASSERT_TRUE(s.cache);

    const auto empty = s.cache->cached(std::make_shared<const doc::Document>(d), id);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->overset);
    ASSERT_EQ(empty->frames.size(), 1u);
    EXPECT_FALSE(empty->frames[0].holds_text);

    std::string text;
    for (int i = 0; i < 400; ++i) text += "Words enough to run past a single page of text. ";
    d.story_mut(id)->insert(0, text);
    const auto full = s.cache->cached(std::make_shared<const doc::Document>(d), id);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->overset);
    ASSERT_EQ(full->frames.size(), 1u);
    EXPECT_TRUE(full->frames[0].holds_text);
    const auto fresh = s.cache->fresh(d, id);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->overset, full->overset);

    EXPECT_FALSE(s.cache->cached(std::make_shared<const doc::Document>(d), doc::StoryId{id.value + 1000}));
    EXPECT_FALSE(s.cache->fresh(d, doc::StoryId{id.value + 1000}));
}

}  // namespace

}  // namespace reflow_test

namespace reflow_test {

namespace {

using namespace brivane;
using namespace brivane::engine;

// Smart reflow with real compositions: 6,000 short words in the primary story of an 8-page A5
// document.
struct RealReflow : ::testing::Test {
    Session session;
    doc::StoryId story;

    void SetUp() override {
        doc::NewDocument nd;
        nd.width = 419.53;
        nd.height = 595.28;
        nd.pages = 8;
        nd.primaryTextFrame = true;
        session.add_document(DocState::new_(doc::Document::new_(nd)));
        story = *session.active_state()->doc->settings->primaryStory;
    }
    const doc::Document& current() { return *session.active_state()->doc; }
    static std::string words(std::size_t count) {
        static const char* const WORDS[] = {"the",   "evening", "and", "morning", "were", "a",        "long",
                                            "quiet", "day",     "of",  "reading", "by",   "lamplight"};
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            out += WORDS[(i * 7 + i / 13) % std::size(WORDS)];
            out += (i + 1) % 120 == 0 ? "\n" : " ";
        }
        return out;
    }
    // Pages, and how many of the story's frames, from the first, hold text; whether overset.
    struct Fill {
        std::uint64_t pages = 0, frames = 0, holding = 0;
        bool overset = false;
        bool operator==(const Fill&) const = default;
    };
    Fill fill() {
        const compose::ComposedStory c = compose::compose_story(current(), story);
        Fill f;
        for (const auto& spread : current().spreads) f.pages += spread->pages.size();
        f.frames = current().story(story)->frames.size();
        for (const compose::FrameText& t : c.frames) f.holding += t.start < t.end;
        f.overset = c.overset.has_value();
        return f;
    }
};

// The frames reflow takes off leave the selection too: no later command acts on a frame that is
// gone.
TEST_F(RealReflow, FramesTakenOffLeaveTheSelection) {
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", words(6000)}}));
    const doc::ItemId last = current().story(story)->frames.back();
    ASSERT_TRUE(session.execute("selection.set", {{"ids", {last.value}}}));
    ASSERT_EQ(session.active_state()->selection.items, std::vector<doc::ItemId>{last});
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", words(600)}}));
    ASSERT_FALSE(current().item(last));
    EXPECT_TRUE(session.active_state()->selection.items.empty());
}

TEST_F(RealReflow, PagesOnlyWhileOversetAndNoneLeftEmpty) {
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", words(6000)}}));
    const Fill placed = fill();
    EXPECT_FALSE(placed.overset);
    EXPECT_GT(placed.pages, 8u);
    // One frame a page, every one holding text: the last page added is the last one needed.
    EXPECT_EQ(placed.frames, placed.pages);
    EXPECT_EQ(placed.holding, placed.frames);
    EXPECT_TRUE(current().check()) << current().check().error().message();

    // A page in the middle goes: the text it held runs on, onto one page added at the end.
    ASSERT_TRUE(session.execute("layout.pages.delete", {{"pages", {7}}}));
    EXPECT_EQ(fill(), placed);

    // Most of the text goes: so do the pages reflow added for it, and none of those stays empty
    // at the end; the seven pages left of the eight the document was made with stay.
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", words(600)}}));
    const Fill shorter = fill();
    EXPECT_FALSE(shorter.overset);
    EXPECT_EQ(shorter.pages, 7u);
    EXPECT_EQ(shorter.frames, 7u);
}

// Pages the document was made with are the user's: an edit anywhere, with the primary story
// empty, takes none of them away; a text placed with a page named (the page in view) still goes
// into the empty primary story, and the answer tells what reflow then did.
TEST_F(RealReflow, ThePagesMadeWithTheDocumentStay) {
    ASSERT_TRUE(session.execute("frame.create", {{"rect", {50, 50, 100, 100}}, {"content", "graphic"}}));
    EXPECT_EQ(fill().pages, 8u);
    session.active_state()->selection = {};  // else the text would go into the new frame
    const std::string path = ::testing::TempDir() + "/reflow-page-words.txt";
    std::ofstream(path) << words(6000);
    const auto placed = session.execute("file.place", {{"path", path}, {"page", 3}});
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ((*placed)["story"], story.value);
    const Fill f = fill();
    EXPECT_FALSE(f.overset);
    EXPECT_GT(f.pages, 8u);
    EXPECT_EQ((*placed)["pagesAdded"], f.pages - 8) << placed->dump();
    // Emptied, the story gives back the pages reflow added for it, and only those.
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", ""}}));
    EXPECT_EQ(fill().pages, 8u);
}

}  // namespace

}  // namespace reflow_test

namespace reflow_test {
namespace {
// A text file placed with nothing chosen goes into the empty primary story, not into a new
// frame on page 1 that would push the eight pages made for it to the end, empty.
TEST_F(RealReflow, PlacedTextGoesIntoTheEmptyPrimaryStory) {
    const std::string path = ::testing::TempDir() + "/reflow-words.txt";
    std::ofstream(path) << words(6000);
    const auto placed = session.execute("file.place", {{"path", path}});
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ((*placed)["story"], story.value);
    const Fill f = fill();
    EXPECT_FALSE(f.overset);
    EXPECT_GT(f.pages, 8u);
    EXPECT_EQ(f.frames, f.pages);
    EXPECT_EQ(f.holding, f.frames);
    EXPECT_EQ(current().stories.size(), 1u);
    // The answer tells the document as the command leaves it: the pages reflow added, no overset.
    EXPECT_EQ((*placed)["overset"], false) << placed->dump();
    EXPECT_EQ((*placed)["pagesAdded"], f.pages - 8) << placed->dump();

    // A story that holds text is never replaced unasked: with nothing selected, the next file
    // gets a frame of its own.
    session.active_state()->selection = {};
    const auto again = session.execute("file.place", {{"path", path}});
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_NE((*again)["story"], story.value);
}

// Pages left empty after the story's last frame take its text before any page is added.
TEST_F(RealReflow, EmptyPagesAreUsedBeforeAnyIsAdded) {
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", words(6000)}}));
    const Fill reference = fill();
    SetUp();
    doc::Document d = current().clone();
    const std::vector<doc::ItemId> frames(d.story(story)->frames.begin(), d.story(story)->frames.end());
    for (std::size_t i = 2; i < frames.size(); ++i) ASSERT_TRUE(d.remove_item(frames[i]));
    session.active_state()->doc = std::make_shared<const doc::Document>(std::move(d));
    ASSERT_EQ(fill().frames, 2u);
    ASSERT_EQ(fill().pages, 8u);
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", words(6000)}}));
    EXPECT_EQ(fill(), reference);
}

// A two-column frame made the primary text frame of a two-column document: every frame reflow
// adds for it is laid out like it, two columns with its gutter and insets.
TEST_F(RealReflow, AddedFramesContinueTheFrameTheyFollow) {
    session.close_document(0);
    doc::NewDocument nd;
    nd.columns = 2;
    nd.gutter = 18;
    session.add_document(DocState::new_(doc::Document::new_(nd)));
    const doc::Page& page = current().spreads[0]->pages[0];
    const geom::Rect m = page.margin_rect();
    auto made = session.execute("frame.create", {{"rect", {m.x0, m.y0, m.x1, m.y1}}, {"content", "text"}});
    ASSERT_TRUE(made) << made.error().message();
    const doc::ItemId first = current().spreads[0]->items.back()->id;
    ASSERT_TRUE(session.execute("object.textFrameOptions",
                                {{"ids", {first.value}}, {"columns", 2}, {"gutter", 18}, {"inset", {3, 4, 5, 6}}}));
    ASSERT_TRUE(session.execute("object.primaryTextFrame", {{"ids", {first.value}}, {"on", true}}));
    story = current().item(first)->content.text()->story;
    ASSERT_TRUE(session.execute("story.setText", {{"story", story.value}, {"text", words(3000)}}));
    const doc::Story& s = *current().story(story);
    ASSERT_GT(s.frames.size(), 2u);
    for (const doc::ItemId frame : s.frames) {
        const doc::TextFrameOptions& o = current().item(frame)->content.text()->options;
        EXPECT_EQ(o.columns, 2u) << frame.value;
        EXPECT_EQ(o.gutter, 18.0) << frame.value;
        EXPECT_EQ(o.inset, (std::array<double, 4>{3, 4, 5, 6})) << frame.value;
    }
}

}  // namespace
}  // namespace reflow_test
