// Smart text reflow after editing commands, on small documents with a composer of the test's own.

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/story.h"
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
        std::uint64_t counter_rise;  // the edit's one, and one more past the decision
        int grow_calls = 0;
    };
    const Case cases[] = {
        {"every frame holds text", 3, 3, false, true, false, 3, 1},
        {"one empty frame at the end", 3, 2, false, true, false, 2, 2},
        {"two empty frames", 3, 1, false, true, false, 1, 2},
        {"no text at all keeps the first page", 3, 0, false, true, false, 1, 2},
        {"another item on the last page", 3, 1, false, true, true, 3, 2},
        {"no frames in the composed form", 2, 0, false, false, false, 1, 2},
        {"a single frame", 1, 0, false, true, false, 1, 1},
        {"overset grows", 2, 2, true, true, false, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc::Document d = document(c.pages, true);
        if (c.box_on_last_page) add_box(d, c.pages - 1);
        Open s(std::move(d));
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

TEST(Reflow, TrimmingComposesAfresh) {
    Open s(document(4, true));
    s.composer->filled = 2;
    ASSERT_TRUE(s.session.execute("test.type", params("{}")));
    EXPECT_EQ(pages(*s.state().doc), 2u);
    // One fresh composition per step: two frames removed, then the third step stops.
    EXPECT_EQ(s.composer->fresh_calls, 3);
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
