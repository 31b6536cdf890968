// Placeholder text: the passage, and a frame's story filled with the whole sentences its frames
// show.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "compose/composed.h"
#include "compose/story.h"
#include "doc/story.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "fixture.h"

namespace placeholder_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace text = engine::cmd::text;

TEST(PlaceholderPassage, EightSentencesOf565Bytes) {
    const std::string p = text::placeholder_passage();
    EXPECT_EQ(p.size(), 565u);
    EXPECT_EQ(p.rfind("Vemo ellum quisque arcet velut tempora sint, ne veriora pareant laudemque fieri. ", 0), 0u);
    std::size_t stops = 0;
    for (const char c : p) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
        stops += c == '.';
    }
    EXPECT_EQ(stops, 8u);
    EXPECT_EQ(p.back(), '.');
}

struct Placeholder : ::testing::Test {
    Session s;
    std::vector<doc::ItemId> frames;
    std::vector<doc::StoryId> stories;
    void open(std::vector<geom::Rect> rects, const char* text = "") {
        doc::Document d = engine::testing::document();
        for (const geom::Rect& r : rects) {
            auto made = d.add_text_frame(doc::SpreadRef::doc(0), r, d.layers.front().id, text, {});
            ASSERT_TRUE(made);
            frames.push_back(made->first);
            stories.push_back(made->second);
        }
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    std::string story_text(std::size_t i) { return st().doc->story(stories[i])->text.str(); }
    void change_text(std::size_t i, const std::string& text) {
        doc::Document d = st().doc->clone();
        ASSERT_TRUE(d.set_story_text(stories[i], text));
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
};

// The filler as it must look: a prefix of the passage repeated (joined by spaces), whole sentences.
void expect_filler(const std::string& t, const doc::Document& d, doc::StoryId story) {
    std::string repeated;
    for (int i = 0; i < 50; ++i) repeated += (i ? " " : "") + text::placeholder_passage();
    EXPECT_EQ(repeated.rfind(t, 0), 0u) << t;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '.');
    EXPECT_FALSE(compose::compose_story(d, story).overset) << "the filler fits";
    // One sentence more would not fit: the cut kept every sentence that found room.
    doc::Document more = d.clone();
    const std::size_t next = repeated.find(". ", t.size());
    if (next == std::string::npos) return;
    ASSERT_TRUE(more.set_story_text(story, repeated.substr(0, next + 1)));
    EXPECT_TRUE(compose::compose_story(more, story).overset) << "one sentence more overflows";
}

TEST_F(Placeholder, FillsWholeSentencesByFrameSelectionOrCaret) {
    open({{36, 36, 300, 120}, {36, 200, 300, 300}, {36, 400, 40, 404}});
    // By parameter (the command needs a text frame selected); a frame given as a text is refused
    // by name, and without a frame the selection decides.
    st().selection.items = {frames[2]};
    ASSERT_TRUE(s.execute("type.fillWithPlaceholder", {{"frame", frames[0].value}}));
    expect_filler(story_text(0), *st().doc, stories[0]);
    EXPECT_EQ(st().history.undo.size(), 1u);
    st().selection.items = {frames[1]};
    const auto refused = s.execute("type.fillWithPlaceholder", {{"frame", std::to_string(frames[1].value)}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "invalid parameters for `type.fillWithPlaceholder`: `frame` must be a whole number, 0 or more");
    EXPECT_EQ(st().history.undo.size(), 1u);
    ASSERT_TRUE(s.execute("type.fillWithPlaceholder", Value::object()));
    expect_filler(story_text(1), *st().doc, stories[1]);

    // A caret in a story: that story; a frame too small for anything: empty, the caret kept valid.
    st().selection = {};
    st().selection.text = doc::TextSel{stories[2], 8, 8, std::nullopt, std::nullopt};
    ASSERT_TRUE(s.execute("type.fillWithPlaceholder", Value::object()));
    EXPECT_EQ(story_text(2), "");
    EXPECT_EQ(st().selection.text->focus, 0u);
}

TEST_F(Placeholder, ALargeFrameTakesFourHundredSentences) {
    open({{0, 0, 20000, 20000}});
    st().selection.items = {frames[0]};
    ASSERT_TRUE(s.execute("type.fillWithPlaceholder", {{"frame", frames[0].value}}));
    std::string repeated;
    for (int i = 0; i < 50; ++i) repeated += (i ? " " : "") + text::placeholder_passage();
    EXPECT_EQ(story_text(0), repeated);
}

// Filler never replaces what a person wrote: a frame holding text is refused and kept; one
// holding filler is filled again.
TEST_F(Placeholder, AFrameHoldingTextIsKept) {
    open({{36, 36, 300, 120}}, "Mes notes, tapées à la main");
    st().selection.items = {frames[0]};
    const auto refused = s.execute("type.fillWithPlaceholder", Value::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid parameters for `type.fillWithPlaceholder`: the frame holds text: "
                                         "placeholder text fills an empty frame");
    EXPECT_EQ(story_text(0), "Mes notes, tapées à la main");
    EXPECT_TRUE(st().history.undo.empty());
    EXPECT_FALSE(s.execute("type.fillWithPlaceholder", {{"frame", frames[0].value}}));
    change_text(0, "Vemo ellum quisque");
    ASSERT_TRUE(s.execute("type.fillWithPlaceholder", Value::object()));
    expect_filler(story_text(0), *st().doc, stories[0]);
}

TEST_F(Placeholder, NothingToFill) {
    open({{36, 36, 300, 120}}, "old text");
    st().selection.items = {frames[0]};
    // An item that is not there: its conversion fails, and that is the answer.
    auto r = s.execute("type.fillWithPlaceholder", {{"frame", 999999}});
    ASSERT_FALSE(r);
    EXPECT_EQ(story_text(0), "old text");
}

}  // namespace placeholder_test
