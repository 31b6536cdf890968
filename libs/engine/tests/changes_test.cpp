// The tracked-changes commands: switching tracking, listing, accepting and rejecting one change
// or all of them.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "engine/cmd/changes.h"
#include "engine/session.h"
#include "fixture.h"

namespace changes_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
using doc::ChangeMark;

// Works on a session with one text frame, whose story id is kept in `story`. Call `open` first in
// a test: the other helpers read the active document, which does not exist before that.
struct Changes : ::testing::Test {
    Session s;
    doc::StoryId story;

    void open(std::string_view text, const std::function<void(doc::Story&)>& prepare = {}) {
        doc::Document d = engine::testing::document();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 360, 576}, d.layers.front().id, text, {});
        ASSERT_TRUE(made);
        story = made->second;
        // Marks are put on before the document joins the session, so they are not commands and
        // leave no undo step.
        if (prepare) prepare(*d.story_mut(story));
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    // Looks the story up in the current document on each call, so a call after a command sees its
    // result.
    const doc::Story& text() { return *st().doc->story(story); }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    // The runs as "text:mark" pieces ('i', 'd', 'n' for "none", '-' unset).
    std::string marks() {
        // Runs split wherever the format differs, so the result also shows whether neighbours were
        // merged. An unset mark and an explicit `None` are told apart, because clearing `None` is
        // something the tests check.
        std::string out;
        for (const doc::RunSpan r : text().runs()) {
            const auto& m = r.format->over->change;
            out += text().text.substr(r.start, r.end - r.start) + ":" +
                   (!m ? '-' : *m == ChangeMark::Inserted ? 'i' : *m == ChangeMark::Deleted ? 'd' : 'n') + " ";
        }
        return out;
    }
};

// Marks the bytes from `a` up to but not including `b`, which splits runs at both ends where
// needed.
void mark(doc::Story& story, std::size_t a, std::size_t b, ChangeMark m) {
    story.format_chars(a, b, [m](doc::CharFormat& f) { f.over.mut().change = m; });
}
// Changes the style and leaves the mark alone, so a bold stretch within a change becomes a run of
// its own.
void bold(doc::Story& story, std::size_t a, std::size_t b) {
    story.format_chars(a, b, [](doc::CharFormat& f) { f.over.mut().fontStyle = "Bold"; });
}

// Last first matters for cutting: removing a later range does not shift the offsets of those still
// to come.
TEST(ChangeRanges, LastFirstAndResolve) {
    doc::Story story = doc::Story::with_text(doc::StoryId{1}, "abcdef", {});
    mark(story, 0, 1, ChangeMark::Inserted);
    mark(story, 2, 3, ChangeMark::Deleted);
    mark(story, 4, 5, ChangeMark::Inserted);
    mark(story, 5, 6, ChangeMark::None);
    EXPECT_EQ(engine::cmd::changes::ranges(story, ChangeMark::Inserted),
              (std::vector<doc::ByteRange>{{4, 5}, {0, 1}}));
    // `resolve` edits the story in place, so a copy is taken first to try the other answer on the
    // same marks.
    doc::Story rejected = story;
    // True accepts: the deleted "c" goes and the inserted "a" and "e" stay, giving "abdef". False
    // does the reverse and gives "bcdf". Both count three changes, as the `None` mark on "f" is no
    // change.
    EXPECT_EQ(engine::cmd::changes::resolve(story, true), 3u);
    EXPECT_EQ(story.text, "abdef");
    // A single run is left, so the marks, `None` included, are cleared and the equal neighbours
    // merged.
    EXPECT_EQ(story.chars.size(), 1u);
    EXPECT_EQ(engine::cmd::changes::resolve(rejected, false), 3u);
    EXPECT_EQ(rejected.text, "bcdf");
    EXPECT_EQ(rejected.chars.size(), 1u);
    EXPECT_FALSE(rejected.chars[0].format.over->change);
}

TEST_F(Changes, ListAcceptAndRejectOne) {
    open("one two three", [](doc::Story& s) {
        mark(s, 0, 3, ChangeMark::Inserted);
        mark(s, 4, 7, ChangeMark::Deleted);
        mark(s, 8, 13, ChangeMark::None);
    });
    auto list = run("changes.list");
    ASSERT_TRUE(list);
    const std::string id = std::to_string(story.value);
    // The `None` stretch over "three" is not listed. `end` lies one past the last byte, so "one"
    // is 0 to 3.
    EXPECT_EQ(*list, Value::parse(R"([{"end":3,"kind":"inserted","start":0,"story":)" + id +
                                  R"(,"text":"one"},{"end":7,"kind":"deleted","start":4,"story":)" + id +
                                  R"(,"text":"two"}])"));

    struct Case {
        const char* id;
        Value params;
        const char* message;
    };
    // In the rows with a valid story, byte 3 is the blank right after "one", byte 9 lies in the
    // stretch marked `None`, and 13 is the end of the text. None of them is inside a change.
    const Case refusals[] = {
        {"changes.accept", {{"start", 0}}, "invalid parameters for `changes.accept`: `story` required"},
        {"changes.reject", {{"story", story.value}, {"start", -1}},
         "invalid parameters for `changes.reject`: `start` must be a whole number, 0 or more"},
        {"changes.reject", {{"story", story.value}}, "invalid parameters for `changes.reject`: `start` required"},
        {"changes.accept", {{"story", 999}, {"start", 0}}, "invalid parameters for `changes.accept`: no such story"},
        {"changes.accept", {{"story", story.value}, {"start", 3}}, "invalid parameters for `changes.accept`: no change there"},
        {"changes.accept", {{"story", story.value}, {"start", 9}}, "invalid parameters for `changes.accept`: no change there"},
        {"changes.reject", {{"story", story.value}, {"start", 13}}, "invalid parameters for `changes.reject`: no change there"},
    };
    for (const Case& c : refusals) {
        auto r = run(c.id, c.params);
        ASSERT_FALSE(r) << c.params.dump();
        EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_TRUE(st().history.undo.empty());

    // At a run's first byte: that run; the text stays, the mark goes.
    auto kept = run("changes.accept", {{"story", story.value}, {"start", 0}});
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, Value::parse(R"({"end":3,"start":0})"));
    // The accepted "one" has merged with the unmarked blank after it. The other marks are
    // untouched, since this command settles one change.
    EXPECT_EQ(marks(), "one :- two:d  :- three:n ");
    // Rejecting a deletion brings the text back as plain text, merged with its neighbours.
    ASSERT_TRUE(run("changes.reject", {{"story", story.value}, {"start", 6}}));
    EXPECT_EQ(marks(), "one two :- three:n ");
}

TEST_F(Changes, AcceptAndRejectAll) {
    // An insertion with a bold word in its middle is three changes.
    open("keep new bold text gone", [](doc::Story& s) {
        // The insertion covers 5 to 19 and the bold word 9 to 13, which splits it into "new ",
        // "bold" and " text ". With the deleted "gone" that makes four.
        mark(s, 5, 19, ChangeMark::Inserted);
        bold(s, 9, 13);
        mark(s, 19, 23, ChangeMark::Deleted);
    });
    auto list = run("changes.list");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 4u);
    ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", 23}, {"focus", 23}}));
    auto rejected = run("changes.rejectAll");
    ASSERT_TRUE(rejected);
    EXPECT_EQ(*rejected, Value::parse(R"({"changes":4})"));
    EXPECT_EQ(text().text, "keep gone");
    // The caret stood at the end, byte 23. Rejecting removes the 14 inserted bytes before it, so
    // it moves to 23 - 14 = 9 and not past the shorter text.
    EXPECT_EQ(st().selection.text->focus, 9u);
    // Brings back text and marks, so accepting starts from the same four changes.
    ASSERT_TRUE(run("edit.undo"));
    auto accepted = run("changes.acceptAll", {{"story", story.value}});
    ASSERT_TRUE(accepted);
    EXPECT_EQ(*accepted, Value::parse(R"({"changes":4})"));
    EXPECT_EQ(text().text, "keep new bold text ");
    // The marks are gone, yet three runs remain: the bold word still differs in style and cannot
    // merge with its neighbours.
    EXPECT_EQ(marks(), "keep new :- bold:-  text :- ");

    // Without marks: 0, still an edit; a story that is not there: 0.
    const std::size_t steps = st().history.undo.size();
    EXPECT_EQ(*run("changes.acceptAll"), Value::parse(R"({"changes":0})"));
    EXPECT_EQ(*run("changes.rejectAll", {{"story", 999}}), Value::parse(R"({"changes":0})"));
    EXPECT_EQ(st().history.undo.size(), steps + 2);
}

TEST_F(Changes, NoneMarksGoAndTrackingToggles) {
    open("plain", [](doc::Story& s) { mark(s, 0, 5, ChangeMark::None); });
    // Zero changes are counted, but the `None` mark is cleared all the same, as the next line
    // shows.
    EXPECT_EQ(*run("changes.acceptAll"), Value::parse(R"({"changes":0})"));
    EXPECT_EQ(marks(), "plain:- ");

    EXPECT_EQ(*run("changes.track"), Value::parse(R"({"on":true})"));
    EXPECT_TRUE(st().doc->settings->trackChanges);
    // With `on` given, the state is set and not switched over, so asking for it twice is accepted
    // and changes nothing.
    EXPECT_EQ(*run("changes.track", {{"on", true}}), Value::parse(R"({"on":true})"));
    EXPECT_EQ(run("changes.track", {{"on", "no"}}).error().message(),
              "invalid parameters for `changes.track`: `on` must be true or false");
    // The refused value "no" has left tracking on.
    EXPECT_TRUE(st().doc->settings->trackChanges);
    EXPECT_EQ(*run("changes.track", {{"on", false}}), Value::parse(R"({"on":false})"));
    EXPECT_EQ(*run("changes.track", {{"on", false}}), Value::parse(R"({"on":false})"));
}

}  // namespace changes_test
