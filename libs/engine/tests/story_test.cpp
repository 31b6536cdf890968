// The story commands: reading a story with its composition, its column direction, replacing its
// whole text or a byte range.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "engine/session.h"
#include "fixture.h"

namespace story_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// Runs the `story.*` commands on a document with a single text frame and checks the answers, the
// error texts and the story as stored. A test calls `open` first, since it sets the story and
// frame ids and makes the active state that the other helpers read. Bold runs are prepared by
// putting an edited clone of the document in the state, because the state holds it as const.
// Offsets and lengths are in bytes, so an accented letter counts as two.
struct Stories : ::testing::Test {
    Session s;
    doc::StoryId story;
    doc::ItemId frame;

    // The default frame has ample room for the short texts; the overset test passes a much smaller
    // one.
    void open(std::string_view text, geom::Rect rect = {36, 36, 360, 576}) {
        doc::Document d = engine::testing::document();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), rect, d.layers.front().id, text, {});
        // A fatal assertion can stand only in a function returning void, and it leaves just
        // `open`, not the test that called it.
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    // Looked up anew on each call, so a test sees the story as the last command left it.
    const doc::Story& text() { return *st().doc->story(story); }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    // Success reads "(ok)", so a command that should be refused but is not shows up as a plain
    // mismatch of texts.
    std::string error(const char* id, Value p) {
        auto r = run(id, std::move(p));
        return r ? "(ok)" : r.error().message();
    }
};

TEST_F(Stories, GetByStoryFrameOrSelection) {
    open("one\ntwo");
    auto by_story = run("story.get", {{"story", story.value}});
    ASSERT_TRUE(by_story);
    EXPECT_EQ((*by_story)["text"], "one\ntwo");
    // Null means that all the text fits. Neither short paragraph wraps, which is why lines and
    // paragraphs are both 2.
    EXPECT_EQ((*by_story)["overset"], Value(nullptr));
    EXPECT_EQ((*by_story)["lines"], 2);
    EXPECT_EQ((*by_story)["paragraphs"], 2);
    EXPECT_EQ(*run("story.get", {{"frame", frame.value}}), *by_story);
    // With the frame selected, the command needs no parameters: the story is found through the
    // selection.
    ASSERT_TRUE(run("selection.set", {{"ids", {frame.value}}}));
    EXPECT_EQ(*run("story.get"), *by_story);

    EXPECT_EQ(error("story.get", {{"story", 999}}), "no such story s999");
    // With neither a parameter nor a selection there is no story to look for, a different error
    // from an id that matches none.
    st().selection = {};
    EXPECT_EQ(error("story.get", Value::object()), "invalid parameters for `story.get`: no story");
}

TEST_F(Stories, OversetIsAnOffsetInTheText) {
    std::string long_text;
    // 28 bytes repeated 400 times make 11200, far more than the small frame can show.
    for (int i = 0; i < 400; ++i) long_text += "many words in a small frame ";
    open(long_text, {36, 36, 100, 60});
    auto r = run("story.get", {{"story", story.value}});
    ASSERT_TRUE(r);
    // This must stop the test if "overset" is null, because `get` would then throw.
    ASSERT_TRUE((*r)["overset"].is_number());
    EXPECT_LE((*r)["overset"].get<std::uint64_t>(), (*r)["length"].get<std::uint64_t>());
}

TEST_F(Stories, Direction) {
    open("text");
    struct Case {
        Value params;
        const char* message;
    };
    // In the last row both the story and the direction are missing, and the story is reported
    // first.
    const Case refusals[] = {
        {{{"story", story.value}}, "invalid parameters for `story.setDirection`: missing direction"},
        {{{"story", story.value}, {"direction", "up"}},
         "invalid parameters for `story.setDirection`: unknown variant `up`, expected `leftToRight` or `rightToLeft`"},
        {{{"story", story.value}, {"direction", 1}},
         "invalid parameters for `story.setDirection`: `direction` must be one of leftToRight, rightToLeft"},
        {{{"story", 999}, {"direction", "rightToLeft"}}, "no such story s999"},
        {Value::object(), "invalid parameters for `story.setDirection`: no story"},
    };
    for (const Case& c : refusals) EXPECT_EQ(error("story.setDirection", c.params), c.message) << c.params.dump();
    const std::uint64_t rev = text().rev;
    ASSERT_TRUE(run("story.setDirection", {{"story", story.value}, {"direction", "rightToLeft"}}));
    EXPECT_EQ(text().direction, doc::TextDirection::RightToLeft);
    ASSERT_TRUE(run("story.setDirection", {{"story", story.value}, {"direction", "rightToLeft"}}));
    // Setting the direction it already has still counts as a change: two runs move the revision by
    // 2.
    EXPECT_EQ(text().rev, rev + 2);
}

TEST_F(Stories, SetTextAndReplaceRange) {
    open("hello world");
    EXPECT_EQ(error("story.setText", {{"text", "x"}}), "invalid parameters for `story.setText`: missing story");
    // Digits in a string are not accepted as a number.
    EXPECT_EQ(error("story.replaceRange", {{"story", "1"}}),
              "invalid parameters for `story.replaceRange`: `story` must be a whole number, 0 or more");
    EXPECT_EQ(error("story.replaceRange", {{"text", "x"}}), "invalid parameters for `story.replaceRange`: missing story");
    // No text is given either, but the unknown story is what gets reported.
    EXPECT_EQ(error("story.setText", {{"story", 999}}), "no such story s999");
    EXPECT_EQ(error("story.replaceRange", {{"story", 999}}), "no such story s999");

    // Leaves "bold world", 10 bytes, the text that the first case below starts from.
    ASSERT_TRUE(run("story.replaceRange", {{"story", story.value}, {"start", 0}, {"end", 5}, {"text", "bold"}}));
    st().doc = [&] {
        doc::Document d = st().doc->clone();
        d.story_mut(story)->format_chars(0, 4, [](doc::CharFormat& f) { f.over.mut().fontStyle = "Bold"; });
        return std::make_shared<const doc::Document>(std::move(d));
    }();
    struct Case {
        const char* what;
        Value params;
        const char* text;
        std::uint64_t length;
    };
    // Each case edits the text the one before it left. An end of 2 before a start of 5 counts as
    // 5, so "X " goes in at 5 and 10 bytes become 12. A start of 99 is cut to 12. In the last case
    // byte 1 is the second half of the first letter, so the range widens to 0..2 and "E" replaces
    // the whole letter: 5 - 2 + 1 = 4.
    const Case cases[] = {
        {"an end before the start inserts at the start", {{"start", 5}, {"end", 2}, {"text", "X "}}, "bold X world", 12},
        {"a start past the end appends", {{"start", 99}, {"text", "!"}}, "bold X world!", 13},
        {"an empty text deletes the range", {{"start", 4}, {"end", 6}}, "bold world!", 11},
        {"a start on a second byte moves back", {{"start", 0}, {"end", 11}, {"text", "\u00E9t\u00E9"}}, "\u00E9t\u00E9", 5},
        {"a start inside a character", {{"start", 1}, {"end", 2}, {"text", "E"}}, "Et\u00E9", 4},
    };
    for (const Case& c : cases) {
        Value p = c.params;
        p["story"] = story.value;
        auto r = run("story.replaceRange", p);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, (Value{{"length", c.length}})) << c.what;
        EXPECT_EQ(text().text, c.text) << c.what;
    }
}

TEST_F(Stories, FormatsAndSelectionKeptValid) {
    open("bold plain");
    st().doc = [&] {
        doc::Document d = st().doc->clone();
        d.story_mut(story)->format_chars(0, 4, [](doc::CharFormat& f) { f.over.mut().fontStyle = "Bold"; });
        return std::make_shared<const doc::Document>(std::move(d));
    }();
    // Reads the override at a byte position from the current story, so it can be used again after
    // each edit.
    auto bold_at = [&](std::size_t pos) { return text().format_at(pos).over->fontStyle == "Bold"; };
    // Without an "end" the range is empty and the text is inserted. Byte 5 is the "R", which takes
    // its format from the run that ended at 4.
    ASSERT_TRUE(run("story.replaceRange", {{"story", story.value}, {"start", 4}, {"text", "ER"}}));
    EXPECT_EQ(text().text, "boldER plain");
    EXPECT_TRUE(bold_at(5)) << "inserted at a bold run's end: bold";
    ASSERT_TRUE(run("story.replaceRange", {{"story", story.value}, {"start", 0}, {"text", ">"}}));
    EXPECT_TRUE(bold_at(0)) << "inserted at 0: the first run's format";

    // The text is now ">boldER plain", so a focus of 13 is its very end.
    ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", 2}, {"focus", 13}}));
    // The new text has 5 bytes: "a", the two of the line ending, kept as given, and two for the
    // letter. The focus is pulled back from 13 to 5, while the anchor at 2 still fits and stays.
    ASSERT_TRUE(run("story.setText", {{"story", story.value}, {"text", "a\r\n\u00E9"}}));
    EXPECT_EQ(text().text, "a\r\n\u00E9");
    EXPECT_EQ(st().selection.text->anchor, 2u);
    EXPECT_EQ(st().selection.text->focus, 5u);
    // Byte 4 is the second half of the last letter, so the start moves back to 3 and the letter
    // goes whole. Three bytes remain and the focus follows to 3.
    ASSERT_TRUE(run("story.replaceRange", {{"story", story.value}, {"start", 4}, {"end", 5}}));
    EXPECT_EQ(text().text, "a\r\n");
    EXPECT_EQ(st().selection.text->focus, 3u);
    EXPECT_EQ(st().selection.text->anchor, 2u);
}

}  // namespace story_test
