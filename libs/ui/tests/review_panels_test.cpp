// The review panels: Conditional Text, Track Changes and Notes. The text a change's row shows,
// and each panel's commands in frames over a one-text-frame document.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "support/panel_frames.h"
#include "support/text_app.h"
#include "ui/app.h"
#include "ui/kit/memory.h"
#include "ui/panels/conditions.h"
#include "ui/panels/notes.h"
#include "ui/panels/track_changes.h"

namespace review_panels_test {

namespace kit = brivane::ui::kit;
namespace panels = brivane::ui::panels;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;
using Command = std::pair<std::string, Value>;

// The text fixture ("hello world", the caret at its start) with the toolkit's memory emptied.
struct Review : brivane::ui::testing::TextApp {
    Review() { kit::memory().clear(); }
    std::string story_text() {
        return app.session.active_state()->doc->story(brivane::doc::StoryId{story})->text.str();
    }
    const brivane::doc::Document& doc() { return *app.session.active_state()->doc; }
};

template <class F>
FrameDriver framed(F body) {
    return FrameDriver([body] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(320, 700));
        ImGui::Begin("review-panels-test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

std::string& memory_text(const char* id) { return kit::memory().get_or(kit::text_key({id}), std::string()); }

// Types into the field with this key after selecting what it holds, without committing.
void type_over(FrameDriver& d, std::string_view key, std::string_view text) {
    ASSERT_TRUE(d.click(key)) << key;
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    d.press(input::Key::A, ctrl);
    d.type(text);
    d.settle();
}

TEST(ChangeRows, KindLabelAndTheFirstFortyCodePoints) {
    const std::string open = "\xE2\x80\x9C", close = "\xE2\x80\x9D", pilcrow = "\xC2\xB6";
    const auto added = [&](const std::string& shown) { return "Added " + open + shown + close; };
    const auto deleted = [&](const std::string& shown) { return "Deleted " + open + shown + close; };
    const std::string forty(40, 'a');
    const std::string emoji = "\xF0\x9F\x98\x80";                   // U+1F600
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // four letters
    std::string emojis;
    for (int i = 0; i < 41; ++i) emojis += emoji;
    const std::string breaks = std::string("a\r\nb") + "\xE2\x80\xA8" + "c" + "\xE2\x80\xA9" + "d\re";
    const struct {
        Value change;
        std::string row;
        bool struck;
    } cases[] = {
        {{{"kind", "inserted"}, {"text", "hello"}}, added("hello"), false},
        {{{"kind", "deleted"}, {"text", "one\ntwo"}}, deleted("one" + pilcrow + "two"), true},
        // Any other kind reads as a deletion without the line through it.
        {{{"kind", "moved"}, {"text", "x"}}, deleted("x"), false},
        {{{"kind", "Inserted"}, {"text", "x"}}, deleted("x"), false},
        {{{"kind", 1}, {"text", 2}}, deleted(""), false},
        {Value::object(), deleted(""), false},
        {Value("not a change"), deleted(""), false},
        // Forty characters whole; the forty-first and on cut, without an ellipsis.
        {{{"kind", "inserted"}, {"text", forty}}, added(forty), false},
        {{{"kind", "inserted"}, {"text", forty + "bcd"}}, added(forty), false},
        // Counted in code points: an emoji at the fortieth place is kept whole, forty of them too.
        {{{"kind", "inserted"}, {"text", std::string(39, 'a') + emoji + "b"}},
         added(std::string(39, 'a') + emoji),
         false},
        {{{"kind", "inserted"}, {"text", emojis}}, added(emojis.substr(0, 160)), false},
        {{{"kind", "inserted"}, {"text", hebrew + " abc"}}, added(hebrew + " abc"), false},
        // Every line break a pilcrow, CR LF one; a break past the fortieth character not shown.
        {{{"kind", "inserted"}, {"text", breaks}},
         added("a" + pilcrow + "b" + pilcrow + "c" + pilcrow + "d" + pilcrow + "e"),
         false},
        {{{"kind", "inserted"}, {"text", forty + "\n"}}, added(forty), false},
        // A byte that is no character shows as U+FFFD.
        {{{"kind", "inserted"}, {"text", std::string("a\xFF") + "b"}},
         added(std::string("a\xEF\xBF\xBD") + "b"),
         false},
    };
    kit::memory().clear();
    for (const auto& c : cases) {
        EXPECT_EQ(panels::track_changes::row_text(c.change), c.row)
            << c.change.dump(-1, ' ', false, Value::error_handler_t::replace);
        EXPECT_EQ(panels::track_changes::struck(c.change), c.struck)
            << c.change.dump(-1, ' ', false, Value::error_handler_t::replace);
    }
}

TEST(NoteCards, WhatACardReadsOfANote) {
    const struct {
        const char* note;
        panels::notes::NoteCard card;
    } cases[] = {
        {R"({"story": 1, "id": 2, "at": 7, "author": "Ann", "text": "Check"})", {7, "Ann", "Check"}},
        {R"({"at": -4, "author": 3})", {0, "", ""}},
        {R"({"at": 2.5, "text": "x"})", {0, "", "x"}},
        {R"({"at": "9"})", {0, "", ""}},
        {R"([1, 2])", {0, "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(panels::notes::note_card(Value::parse(c.note)), c.card) << c.note;
}

// Each panel reached by its dock id shows its own empty state.
TEST(ReviewPanels, TheDockDrawsEachById) {
    const std::pair<const char*, const char*> panels_shown[] = {
        {"conditions", "No conditions. Create one, then select text and click it to apply."},
        {"trackChanges", "No changes."},
        {"notes", "No notes in this document."},
    };
    for (const auto& [id, empty] : panels_shown) {
        Review t;
        t.app.ui_state.openPanel = std::string(id);
        FrameDriver d(t.app);
        d.settle();
        EXPECT_TRUE(d.widget(empty)) << id;
    }
}

// Conditional Text: the eye flips visibility; a name applies or removes its condition on the
// selected text, refused without one; the remove button takes them all; the row menu deletes.
TEST(ConditionalTextPanel, RowsApplyRemoveAndHide) {
    Review t;
    t.exec("condition.new", {{"name", "Draft"}});
    t.exec("condition.new", {{"name", "Final"}});
    t.select_frame();  // no text selection
    FrameDriver d = framed([&] { panels::conditions::show(t.app); });
    d.settle();
    ASSERT_TRUE(d.click("Draft"));
    EXPECT_TRUE(t.runs.empty());
    EXPECT_EQ(t.app.ui_state.status_text, "Select text to apply a condition");
    EXPECT_FALSE(d.widget("Remove Conditions from Selection"));

    t.select(0, 5);
    d.settle();
    ASSERT_TRUE(d.click("Draft"));
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (Command{"condition.apply", {{"name", "Draft"}, {"on", true}}}));
    d.settle();
    ASSERT_TRUE(d.widget("Draft"));
    EXPECT_TRUE(d.widget("Draft")->checked);
    EXPECT_FALSE(d.widget("Final")->checked);
    ASSERT_TRUE(d.click("Draft"));
    EXPECT_EQ(t.runs.back(), (Command{"condition.apply", {{"name", "Draft"}, {"on", false}}}));
    d.settle();
    EXPECT_FALSE(d.widget("Draft")->checked);
    EXPECT_FALSE(d.widget("Remove Conditions from Selection"));

    ASSERT_TRUE(d.click("Final"));
    ASSERT_TRUE(d.click("Draft"));
    d.settle();
    ASSERT_TRUE(d.click("Remove Conditions from Selection"));
    EXPECT_EQ(t.runs.back(), (Command{"condition.apply", {{"name", nullptr}, {"only", true}}}));
    const Value attrs = t.attrs();
    EXPECT_EQ(panels::conditions::applied_names(&attrs), std::vector<std::string>{});

    // The eye: hidden, then shown again from the empty area a hidden condition leaves.
    for (const bool visible : {false, true}) {
        ASSERT_TRUE(d.click("cond_eye/Final"));
        EXPECT_EQ(t.runs.back(), (Command{"condition.options", {{"name", "Final"}, {"visible", visible}}}));
        EXPECT_EQ(t.doc().conditions[1].visible, visible);
        d.settle();
    }

    ASSERT_TRUE(d.click("Final", input::Button::Secondary));
    ASSERT_TRUE(d.click("Delete Condition"));
    EXPECT_EQ(t.runs.back(), (Command{"condition.delete", {{"name", "Final"}}}));
    d.settle();
    EXPECT_FALSE(d.widget("Final"));
    ASSERT_EQ(t.doc().conditions.size(), 1u);
}

// The new-condition field: sent trimmed and cleared once made; blank is ignored; a name that
// exists already is refused with its text kept for correction.
TEST(ConditionalTextPanel, NewConditionTrimmedAndADuplicateRefused) {
    Review t;
    FrameDriver d = framed([&] { panels::conditions::show(t.app); });
    d.settle();
    type_over(d, "new_condition_name", "  Proof  ");
    ASSERT_TRUE(d.click("New"));
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (Command{"condition.new", {{"name", "Proof"}}}));
    EXPECT_EQ(memory_text("new_condition_name"), "");
    d.settle();
    EXPECT_TRUE(d.widget("Proof"));
    EXPECT_FALSE(d.widget("No conditions. Create one, then select text and click it to apply."));

    type_over(d, "new_condition_name", " \t ");
    ASSERT_TRUE(d.click("New"));
    EXPECT_EQ(t.runs.size(), 1u);

    type_over(d, "new_condition_name", "Proof ");
    ASSERT_TRUE(d.click("New"));
    EXPECT_EQ(t.runs.back(), (Command{"condition.new", {{"name", "Proof"}}}));
    EXPECT_EQ(t.app.ui_state.status_text,
              "Conditional Text: A condition named \u201cProof\u201d exists");
    EXPECT_EQ(memory_text("new_condition_name"), "Proof ");
    EXPECT_EQ(t.doc().conditions.size(), 1u);
}

// Track Changes: the switch, a row's click selecting the change, Accept and Reject of one change
// with the values the list gave, and Reject All leaving "No changes.".
TEST(TrackChangesPanel, SwitchRowsAndAllAtOnce) {
    Review t;
    FrameDriver d = framed([&] { panels::track_changes::show(t.app); });
    d.settle();
    EXPECT_TRUE(d.widget("No changes."));
    ASSERT_TRUE(d.click("Track Changes in All Stories"));
    EXPECT_EQ(t.runs.back(), (Command{"changes.track", {{"on", true}}}));
    EXPECT_TRUE(t.doc().settings->trackChanges);

    t.select(5, 5);
    t.exec("text.insert", {{"text", " big"}});
    t.select(10, 15);
    t.exec("edit.clear", Value::object());
    t.runs.clear();
    d.settle();
    const Value list = *t.app.session.execute("changes.list", Value::object());
    ASSERT_EQ(list.size(), 2u) << list.dump();
    const std::string added = "Added \xE2\x80\x9C big\xE2\x80\x9D", deleted = "Deleted \xE2\x80\x9Cworld\xE2\x80\x9D";
    ASSERT_TRUE(d.widget(added));
    ASSERT_TRUE(d.widget(deleted));
    EXPECT_TRUE(d.widget("Track Changes in All Stories")->checked);

    ASSERT_TRUE(d.click(deleted));
    EXPECT_EQ(t.runs.back(),
              (Command{"text.select",
                       {{"story", list[1]["story"]}, {"anchor", list[1]["start"]}, {"focus", list[1]["end"]}}}));
    ASSERT_TRUE(d.click("Accept"));  // the first row's
    EXPECT_EQ(t.runs.back(), (Command{"changes.accept", {{"story", list[0]["story"]}, {"start", list[0]["start"]}}}));
    d.settle();
    EXPECT_FALSE(d.widget(added));
    EXPECT_EQ(t.story_text(), "hello big world");

    // With tracking off the change left is still listed and can be rejected.
    ASSERT_TRUE(d.click("Track Changes in All Stories"));
    EXPECT_EQ(t.runs.back(), (Command{"changes.track", {{"on", false}}}));
    d.settle();
    ASSERT_TRUE(d.widget(deleted));
    const Value left = *t.app.session.execute("changes.list", Value::object());
    ASSERT_TRUE(d.click("Reject"));
    EXPECT_EQ(t.runs.back(), (Command{"changes.reject", {{"story", left[0]["story"]}, {"start", left[0]["start"]}}}));
    d.settle();
    EXPECT_TRUE(d.widget("No changes."));
    EXPECT_EQ(t.story_text(), "hello big world");

    ASSERT_TRUE(d.click("Track Changes in All Stories"));
    t.select(0, 5);
    t.exec("edit.clear", Value::object());
    t.select(0, 0);
    t.exec("text.insert", {{"text", "Hi"}});
    d.settle();
    ASSERT_TRUE(d.click("Reject All"));
    EXPECT_EQ(t.runs.back(), (Command{"changes.rejectAll", Value::object()}));
    d.settle();
    EXPECT_TRUE(d.widget("No changes."));
    EXPECT_EQ(t.story_text(), "hello big world");
    t.select(0, 0);
    t.exec("text.insert", {{"text", "Yo "}});
    d.settle();
    ASSERT_TRUE(d.click("Accept All"));
    EXPECT_EQ(t.runs.back(), (Command{"changes.acceptAll", Value::object()}));
    EXPECT_EQ(t.story_text(), "Yo hello big world");
}

// Notes: the button needs a caret and a text that is not blank; the note is sent trimmed and
// the field cleared; Go To selects the anchor's three bytes; Convert to Text and Delete take the
// row's note; a refused note keeps its text.
TEST(NotesPanel, NewNoteCardsAndTheirButtons) {
    Review t;
    FrameDriver d = framed([&] { panels::notes::show(t.app); });
    d.settle();
    EXPECT_TRUE(d.widget("No notes in this document."));
    ASSERT_TRUE(d.widget("New Note at Cursor"));
    EXPECT_FALSE(d.widget("New Note at Cursor")->enabled);
    type_over(d, "new_note_text", " \n ");
    EXPECT_FALSE(d.widget("New Note at Cursor")->enabled);
    t.select_frame();
    type_over(d, "new_note_text", "  Check this\nplease  ");
    EXPECT_FALSE(d.widget("New Note at Cursor")->enabled);  // no caret
    d.click("New Note at Cursor");
    EXPECT_TRUE(t.runs.empty());

    t.select(5, 5);
    d.settle();
    ASSERT_TRUE(d.click("New Note at Cursor"));
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (Command{"note.new", {{"text", "Check this\nplease"}}}));
    EXPECT_EQ(memory_text("new_note_text"), "");
    d.settle();
    EXPECT_TRUE(d.widget("Check this\nplease"));
    EXPECT_FALSE(d.widget("No notes in this document."));
    const Value notes = *t.app.session.execute("note.list", Value::object());
    ASSERT_EQ(notes.size(), 1u);
    const std::uint64_t at = notes[0]["at"];

    ASSERT_TRUE(d.click("Go To"));
    EXPECT_EQ(t.runs.back(),
              (Command{"text.select", {{"story", notes[0]["story"]}, {"anchor", at}, {"focus", at + 3}}}));
    ASSERT_TRUE(d.click("Convert to Text"));
    EXPECT_EQ(t.runs.back(), (Command{"note.convertToText", {{"story", notes[0]["story"]}, {"id", notes[0]["id"]}}}));
    EXPECT_EQ(t.story_text(), "helloCheck this\nplease world");
    d.settle();
    EXPECT_TRUE(d.widget("No notes in this document."));

    t.select(0, 0);
    t.exec("note.new", {{"text", "Second"}, {"author", "Ann"}});
    d.settle();
    EXPECT_TRUE(d.widget("Ann"));
    const Value second = *t.app.session.execute("note.list", Value::object());
    ASSERT_TRUE(d.click("Delete"));
    EXPECT_EQ(t.runs.back(), (Command{"note.delete", {{"story", second[0]["story"]}, {"id", second[0]["id"]}}}));
    EXPECT_TRUE(t.app.session.execute("note.list", Value::object())->empty());

    // A caret in a story the document no longer has: the engine refuses, the text stays.
    t.app.session.active_state()->selection.text->story = brivane::doc::StoryId{t.story + 1000};
    type_over(d, "new_note_text", "Kept");
    ASSERT_TRUE(d.click("New Note at Cursor"));
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Notes: ", 0), 0u) << t.app.ui_state.status_text;
    EXPECT_EQ(memory_text("new_note_text"), "Kept");
}

// Without a document the Notes panel is blank, the creation area included.
TEST(NotesPanel, BlankWithoutADocument) {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    kit::memory().clear();
    FrameDriver d = framed([&] { panels::notes::show(app); });
    d.settle();
    EXPECT_FALSE(d.widget("New Note at Cursor"));
    EXPECT_FALSE(d.widget("new_note_text"));
}

}  // namespace review_panels_test
