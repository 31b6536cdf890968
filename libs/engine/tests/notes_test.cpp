// The footnote commands and the footnote options, through the command table.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/notes.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"

namespace notes_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// A session with one document holding one text frame of a story.
struct Notes : ::testing::Test {
    // GoogleTest builds a new fixture object for each test, so a test starts with a session that
    // has no document. The expected messages about no open document depend on this.
    Session s;
    doc::ItemId frame;
    doc::StoryId story;

    // `prepare` runs on the story before the document opens.
    void open(std::string_view content, const std::function<void(doc::Story&)>& prepare = {}) {
        // Builds the document by hand and gives it to the session only at the end, so what
        // `prepare` does to the story is part of the opened state and adds no undo step. Later
        // counts of undo steps then cover just the commands a test runs.
        doc::Document d = engine::testing::document();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 360, 576}, d.layers.front().id, content,
                                     doc::ParaFormat{});
        // A fatal assertion returns from this helper only, not from the test that called it, and
        // it compiles here because the helper returns void.
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        if (prepare) prepare(*d.story_mut(story));
        s.prefs.smartTextReflow = false;
        s.add_document(DocState::new_(std::move(d)));
    }
    // Dereferences the active state without a check, so it may be used only after open() has added
    // a document. run() and error() go to the session directly and work before that.
    DocState& st() { return *s.active_state(); }
    // Looks the story up anew on each call, because an edit puts another document into st().doc.
    // Call it again after a command instead of keeping a reference from before.
    const doc::Story& text() { return *st().doc->story(story); }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    // A command that unexpectedly succeeds gives "(ok) " and its result, so the comparison with
    // the expected message fails and prints what came back.
    std::string error(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        return r ? "(ok) " + r->dump() : r.error().message();
    }
    // Writes the selection directly, with no clamping. Offsets are bytes of UTF-8 text, and a test
    // may put them past the end or inside a character. Without a cell they count in the story's
    // own text, otherwise in that table cell or footnote.
    void caret(std::uint64_t anchor, std::uint64_t focus, std::optional<doc::CellAddr> cell = std::nullopt) {
        st().selection.text = doc::TextSel{story, anchor, focus, frame, cell};
    }
    // Without a text selection this gives a default TextSel, so a comparison fails instead of
    // reading an empty optional.
    doc::TextSel sel() { return st().selection.text.value_or(doc::TextSel{}); }
};

// ---- rows and availability

TEST(FootnoteRows, OrderFlagsAndMenus) {
    struct Row {
        const char* id;
        const char* label;
        bool menu, logged, edits;
    };
    const Row rows[] = {
        {"footnote.insert", "Insert Footnote", true, true, true},
        {"footnote.options", "Document Footnote Options…", true, true, true},
        {"footnote.list", "Footnotes", false, false, false},
        {"footnote.setText", "Set Footnote Text", false, true, true},
        {"footnote.delete", "Delete Footnote", false, true, true},
        {"footnote.goToReference", "Go to Footnote Reference", true, true, false},
    };
    const auto table = engine::cmd::command_specs();
    const engine::cmd::CommandSpec* first = engine::cmd::find_command("footnote.insert");
    ASSERT_NE(first, nullptr);
    // Steps through the table from the row of footnote.insert, so the commands must stand next to
    // each other in this order. A row put between them fails here even if each command still
    // works.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const engine::cmd::CommandSpec& row = first[i];
        // Must be a fatal assertion: going on after a failure would read a row past the end of the
        // table.
        ASSERT_LT(&row - table.data(), static_cast<std::ptrdiff_t>(table.size()));
        EXPECT_EQ(row.id, rows[i].id);
        EXPECT_EQ(row.label, rows[i].label);
        EXPECT_EQ(row.menu, rows[i].menu ? std::vector<std::string_view>{"Type"} : std::vector<std::string_view>{})
            << row.id;
        EXPECT_EQ(row.logged, rows[i].logged) << row.id;
        EXPECT_EQ(row.edits, rows[i].edits) << row.id;
        EXPECT_FALSE(row.shortcut) << row.id;
    }
}

TEST_F(Notes, AvailabilityReasons) {
    EXPECT_EQ(error("footnote.insert"), "command `footnote.insert` is not available right now: no document open");
    EXPECT_EQ(error("footnote.goToReference"),
              "command `footnote.goToReference` is not available right now: no document open");
    open("text");
    EXPECT_EQ(error("footnote.insert"), "command `footnote.insert` is not available right now: no text insertion point");
    struct Case {
        std::optional<doc::CellAddr> cell;
        const char* insert;  // the reason of footnote.insert, or null when available
        const char* go_to;   // the reason of footnote.goToReference
    };
    // The story holds no footnotes, yet both footnote addresses pass as being in a note: the check
    // goes by the table part of the address, not by whether such a note exists. A missing note is
    // found only when the command runs.
    const Case cases[] = {
        {std::nullopt, nullptr, "the insertion point is not in footnote text"},
        {doc::CellAddr{1, 0, 0}, "footnotes can't be inserted in table cells or other footnotes",
         "the insertion point is not in footnote text"},
        {doc::CellAddr::footnote(1), "footnotes can't be inserted in table cells or other footnotes", nullptr},
        {doc::CellAddr{doc::FOOTNOTE_TABLE, 7, 3}, "footnotes can't be inserted in table cells or other footnotes",
         nullptr},
    };
    for (const Case& c : cases) {
        caret(0, 0, c.cell);
        // The conditions are called directly, so no command runs and one document serves all the
        // cases. An empty optional means available.
        EXPECT_EQ(engine::cmd::notes::in_story_text(s), c.insert ? std::optional<std::string>(c.insert) : std::nullopt);
        EXPECT_EQ(engine::cmd::notes::in_note(s), c.go_to ? std::optional<std::string>(c.go_to) : std::nullopt);
    }
    // The endnote story is rebuilt after every edit: a footnote put there would vanish.
    caret(0, 0);
    // The document behind st().doc is const, so the change is made on a clone that then replaces
    // it. The caret stands in plain story text, where an insert is otherwise allowed, so the
    // refusal comes from endnoteStory.
    doc::Document d = st().doc->clone();
    d.endnoteStory = story;
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    EXPECT_EQ(error("footnote.insert"),
              "command `footnote.insert` is not available right now: the endnote frame lists the endnotes");
}

// ---- insert, list, set text, delete, go to reference

TEST_F(Notes, InsertReplacesTheSelection) {
    struct Case {
        std::uint64_t anchor, focus;
        Value params;
        std::string text;  // the story afterwards
        std::string note;  // the note's text; the caret stands at its end
    };
    // The first case selects backwards, from 6 to 0, and the mark replaces the six bytes of "hello
    // ". In the last, 99 lies past the 11 bytes of the text, and the mark goes to the end.
    const Case cases[] = {
        {6, 0, {{"text", "note"}}, "\uE00Aworld", "note"},
        {3, 3, {{"text", "n\r\nx"}}, "hel\uE00Alo world", "n\r\nx"},  // verbatim: no line-end conversion
        {99, 99, Value::object(), "hello world\uE00A", ""},
    };
    for (const Case& c : cases) {
        open("hello world");
        caret(c.anchor, c.focus);
        const auto r = run("footnote.insert", c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (Value{{"id", 1}, {"story", story.value}}));
        EXPECT_EQ(text().text, c.text);
        // The caret ends up inside the new note, at the byte length of its text: 4 for "n\r\nx",
        // with both line-end characters counted.
        EXPECT_EQ(sel(), (doc::TextSel{story, c.note.size(), c.note.size(), frame, doc::CellAddr::footnote(1)}));
        ASSERT_EQ(text().notes.size(), 1u);
        EXPECT_EQ(text().notes[0]->text.text, c.note);
        // Closes the case's document, so that the next open() again adds the only one, at index 0.
        s.close_document(0);
    }
    // A note's text is a text: another kind is refused, and nothing is inserted.
    open("hello world");
    caret(5, 5);
    EXPECT_EQ(error("footnote.insert", {{"text", 5}}), "invalid parameters for `footnote.insert`: `text` must be a text");
    EXPECT_EQ(text().text, "hello world");
}

TEST_F(Notes, NewNotesTakeTheOptionsParagraphStyleAndTheNextId) {
    // The two notes take ids 1 and 2, and their marks put six bytes in front of "ab" (U+E00A is
    // three bytes in UTF-8). The caret at 8 below is therefore the end of the text, and the next
    // id is 3.
    open("ab", [](doc::Story& st) {
        st.insert_note(0, "x", doc::ParaFormat{});
        st.insert_note(0, "y", doc::ParaFormat{});
    });
    ASSERT_TRUE(run("footnote.options", {{"paraStyle", "No Such Style"}}));
    caret(8, 8);
    const auto r = run("footnote.insert", {{"text", "z"}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["id"], 3);
    const doc::Story& note = *st().doc->text_story(story, doc::CellAddr::footnote(3));
    EXPECT_EQ(note.paras.front().style, "No Such Style");
    // One step for the options and one for the insert.
    EXPECT_EQ(st().history.undo.size(), 2u);
}

TEST_F(Notes, List) {
    // The notes get the ids 1, 2 and 3 in list order, but the text has only two marks, so the
    // third note has a null anchor. The first mark covers bytes 1 to 3, "b" is byte 4, and the
    // second mark starts at 5.
    open("a\uE00Ab\uE00A", [](doc::Story& st) {
        st.notes = doc::numbered_notes({doc::Story::with_text({}, "one", {}), doc::Story::with_text({}, "two\nlines", {}),
                                        doc::Story::with_text({}, "unmarked", {})});
    });
    const Value all = Value::parse(R"([
        {"anchor": 1, "id": 1, "index": 0, "story": 0, "text": "one"},
        {"anchor": 5, "id": 2, "index": 1, "story": 0, "text": "two\nlines"},
        {"anchor": null, "id": 3, "index": 2, "story": 0, "text": "unmarked"}])");
    Value expected = all;
    // The story's id is known only once the document is built, so it is written over the 0 in the
    // parsed rows.
    for (Value& e : expected) e["story"] = story.value;
    EXPECT_EQ(*run("footnote.list"), expected);
    EXPECT_EQ(run("footnote.list", {{"story", std::to_string(story.value)}}).error().message(),
              "invalid parameters for `footnote.list`: `story` must be a whole number, 0 or more");
    EXPECT_EQ(*run("footnote.list", {{"story", story.value}}), expected);
    // A well-formed id that matches no story gives an empty list, while an id of the wrong type is
    // an error.
    EXPECT_EQ(*run("footnote.list", {{"story", story.value + 100}}), Value::array());
    EXPECT_EQ(*run("footnote.list", Value()), expected);
}

TEST_F(Notes, SetTextAndDeleteRefusals) {
    open("a\uE00A", [](doc::Story& st) { st.notes = doc::numbered_notes({doc::Story::with_text({}, "one", {})}); });
    const DocPtr before = st().doc;
    // No case passes `text`, so footnote.setText has to report a bad story or id without first
    // asking for the text.
    for (const char* id : {"footnote.setText", "footnote.delete"}) {
        const std::string prefix = fmt::format("invalid parameters for `{}`: ", id);
        EXPECT_EQ(error(id, {{"id", 1}}), prefix + "missing story");
        EXPECT_EQ(error(id, {{"story", -1}, {"id", 1}}), prefix + "`story` must be a whole number, 0 or more");
        EXPECT_EQ(error(id, {{"story", story.value}}), prefix + "missing id");
        for (const Value& bad_id : {Value(-1), Value(1.5), Value("1")})
            EXPECT_EQ(error(id, {{"story", story.value}, {"id", bad_id}}), prefix + "`id` must be a whole number, 0 or more")
                << bad_id;
        EXPECT_EQ(error(id, {{"story", story.value}, {"id", 9}}), prefix + "no footnote 9");
        // The unknown story is the one refusal here without the "invalid parameters" prefix.
        EXPECT_EQ(error(id, {{"story", 999}, {"id", 1}}), "no such story s999");
    }
    // Compares pointers, not contents: a refused command must not even replace the document with
    // an equal one.
    EXPECT_EQ(st().doc, before);
}

TEST_F(Notes, SetTextKeepsTheFirstRunsFormat) {
    open("a\uE00A", [](doc::Story& st) {
        doc::Story note = doc::Story::with_text({}, "old text", {});
        // Splits the note into two runs, "old" in Emphasis and " text" without it. Setting the
        // text must leave a single run in the format of the first, three bytes long for "new".
        note.format_chars(0, 3, [](doc::CharFormat& f) { f.style = "Emphasis"; });
        st.notes = doc::numbered_notes({std::move(note)});
    });
    ASSERT_EQ(*run("footnote.setText", {{"story", story.value}, {"id", 1}, {"text", "new"}}), Value());
    const doc::Story& note = text().notes[0]->text;
    EXPECT_EQ(note.text, "new");
    ASSERT_EQ(note.chars.size(), 1u);
    EXPECT_EQ(note.chars[0].format.style, "Emphasis");
    EXPECT_EQ(note.chars[0].len, 3u);
}

TEST_F(Notes, DeleteMovesACaretOutOfTheDeletedNote) {
    struct Case {
        std::uint64_t pos;
        std::optional<doc::CellAddr> cell;
        doc::TextSel after;
    };
    const auto note = [](std::uint64_t id) { return std::optional(doc::CellAddr::footnote(id)); };
    // The second mark starts at byte 5. A caret in the deleted note moves there, into the story's
    // text, and loses its frame; a caret in note 1 stays as it was. A caret at 8, the old end,
    // comes back to the new end at 5.
    const Case cases[] = {
        {1, note(2), {{}, 5, 5, std::nullopt, std::nullopt}},
        {0, note(1), {{}, 0, 0, std::nullopt, note(1)}},
        {8, std::nullopt, {{}, 5, 5, std::nullopt, std::nullopt}},  // past the shortened text
    };
    for (const Case& c : cases) {
        open("a\uE00Ab\uE00A", [](doc::Story& st) {
            st.notes = doc::numbered_notes({doc::Story::with_text({}, "one", {}), doc::Story::with_text({}, "two", {})});
        });
        caret(c.pos, c.pos, c.cell);
        ASSERT_EQ(*run("footnote.delete", {{"story", story.value}, {"id", 2}}), Value());
        EXPECT_EQ(text().text, "a\uE00Ab");
        ASSERT_EQ(text().notes.size(), 1u);
        EXPECT_EQ(text().notes[0]->id, 1u);
        doc::TextSel after = c.after;
        after.story = story;
        // Only the caret that was in the deleted note gives up its frame; the others keep the one
        // they had.
        after.frame = c.cell == note(2) ? std::nullopt : std::optional(frame);
        EXPECT_EQ(sel(), after) << c.pos;
        s.close_document(0);
    }
}

TEST_F(Notes, GoToReference) {
    open("ab\uE00Ac", [](doc::Story& st) { st.notes = doc::numbered_notes({doc::Story::with_text({}, "one", {})}); });
    caret(1, 1, doc::CellAddr::footnote(1));
    const DocPtr before = st().doc;
    const std::uint64_t version = st().version;
    // The position is just behind the mark: "ab" takes bytes 0 and 1, the mark 2 to 4, so the
    // caret lands on 5.
    EXPECT_EQ(*run("footnote.goToReference"), (Value{{"story", story.value}, {"pos", 5}}));
    EXPECT_EQ(sel(), (doc::TextSel{story, 5, 5, frame, std::nullopt}));
    // Moving the caret raises the version and is logged, but the document stays the same object
    // and there is nothing to undo.
    EXPECT_EQ(st().version, version + 1);
    EXPECT_EQ(st().doc, before);
    EXPECT_TRUE(st().history.undo.empty());
    ASSERT_EQ(s.log.size(), 1u);
    // Any footnote address makes the command available, so the missing note 7 is reported by the
    // command itself.
    caret(0, 0, doc::CellAddr::footnote(7));
    EXPECT_EQ(error("footnote.goToReference"), "invalid parameters for `footnote.goToReference`: footnote not found");
}

TEST_F(Notes, GoToReferenceAfterTheReferenceIsGone) {
    open("ab\uE00Ac", [](doc::Story& st) { st.notes = doc::numbered_notes({doc::Story::with_text({}, "one", {})}); });
    caret(3, 3, doc::CellAddr::footnote(1));
    // Takes the mark out behind the commands' back. The note's entry alone is not enough to go to:
    // the command needs the mark in the text to find a position.
    doc::Document d = st().doc->clone();
    d.story_mut(story)->text = "abc";  // the mark gone, the entry left
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    EXPECT_EQ(error("footnote.goToReference"), "invalid parameters for `footnote.goToReference`: footnote not found");
}

// Carets that an edit left past their text or inside a character come back onto a boundary.
TEST_F(Notes, CaretsAreKeptInsideTheirTextAfterEdits) {
    open("a\uE00Ab\u00E9", [](doc::Story& st) {
        st.notes = doc::numbered_notes({doc::Story::with_text({}, "a long footnote text", {})});
    });
    caret(20, 12, doc::CellAddr::footnote(1));
    // The new text is three bytes, "x" and the two of é, so both ends, 20 and 12, come down to 3.
    ASSERT_TRUE(run("footnote.setText", {{"story", story.value}, {"id", 1}, {"text", "x\u00E9"}}));
    EXPECT_EQ(std::pair(sel().anchor, sel().focus), std::pair(std::uint64_t{3}, std::uint64_t{3}));
    caret(6, 7);  // inside é
    // The edit is in the note, yet the caret in the story is corrected too. There é covers bytes 5
    // and 6, so the anchor at 6 goes back to 5, while the focus at 7 is the end of the text and
    // stays.
    ASSERT_TRUE(run("footnote.setText", {{"story", story.value}, {"id", 1}, {"text", "y"}}));
    EXPECT_EQ(std::pair(sel().anchor, sel().focus), std::pair(std::uint64_t{5}, std::uint64_t{7}));
    // The corrected selection from 5 to 7 covers é exactly, so the insert replaces the whole
    // character and leaves valid UTF-8.
    ASSERT_TRUE(run("text.insert", {{"text", "z"}}));
    EXPECT_EQ(text().text, "a\uE00Abz");
}

// ---- options

TEST(FootnoteMerge, DeepMergeOfObjects) {
    struct Case {
        const char* target;
        const char* patch;
        const char* merged;
    };
    // Only an object merged into an object goes member by member; otherwise the patch value takes
    // the target's place. A null is stored as null, unlike in JSON Merge Patch, where it removes
    // the member.
    const Case cases[] = {
        {R"({"a": 1, "r": {"x": 1, "y": 2}})", R"({"r": {"y": 3}})", R"({"a": 1, "r": {"x": 1, "y": 3}})"},
        {R"({"a": 1})", R"({})", R"({"a": 1})"},
        {R"({"a": {"x": 1}})", R"({"a": null})", R"({"a": null})"},
        {R"({"a": {"x": 1}})", R"({"a": [1]})", R"({"a": [1]})"},
        {R"({"a": 1})", R"({"a": {"x": 1}, "b": 2})", R"({"a": {"x": 1}, "b": 2})"},
        {R"({"a": 1})", R"([1, 2])", R"([1, 2])"},
        {R"(5)", R"({"a": 1})", R"({"a": 1})"},
    };
    for (const Case& c : cases) {
        Value target = Value::parse(c.target);
        engine::cmd::notes::merge(target, Value::parse(c.patch));
        EXPECT_EQ(target, Value::parse(c.merged)) << c.target << " + " << c.patch;
    }
}

TEST_F(Notes, OptionsOnlyReadWithoutMembers) {
    open("");
    const Value defaults = json::to_value(doc::FootnoteOptions{});
    const DocPtr before = st().doc;
    // An array counts as having no members, even one that holds an object with startAt, so each of
    // these calls just reads the options.
    for (const Value& p : {Value(), Value::array(), Value::object(), Value::parse("[{\"startAt\": 5}]")})
        EXPECT_EQ(*run("footnote.options", p), defaults) << p;
    // Counts the top-level members of the options, so a new option has to be added here as well.
    EXPECT_EQ(defaults.size(), 16u);
    EXPECT_EQ(st().doc, before);
    EXPECT_TRUE(st().history.undo.empty());
}

TEST_F(Notes, OptionsPatches) {
    struct Case {
        const char* params;
        const char* error;  // null: accepted
    };
    // The upper bound of startAt is the largest unsigned 32-bit number. 2.0 is refused although
    // its value is whole, because it is written as a floating-point number. 1e39 is a fine double
    // but exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {R"({"startAt": 0})", nullptr},
        {R"({"startAt": 4294967295})", nullptr},
        {R"({"startAt": -1})", "`startAt` must be a whole number from 0 to 4294967295"},
        {R"({"startAt": 4294967296})", "`startAt` must be a whole number from 0 to 4294967295"},
        {R"({"startAt": 2.0})", "`startAt` must be a whole number from 0 to 4294967295"},
        {R"({"style": "Arabic"})",
         "unknown variant `Arabic`, expected one of `arabic`, `upperRoman`, `lowerRoman`, `upperLetters`, "
         "`lowerLetters`, `arabicLeadingZero`, `symbols`"},
        {R"({"style": "arabicLeadingZero"})", nullptr},
        {R"({"refPosition": "otDenominator"})", nullptr},
        {R"({"prefix": null})", "invalid type: null, expected a string"},
        {R"({"rule": null})", "invalid type: null, expected struct NoteRule"},
        {R"({"spaceBefore": "1"})", "`spaceBefore` must be a number"},
        {R"({"rule": {"tint": 1e39}})",
         "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a finite f32"},
        {R"({"spaceBefore": 2.5, "colour": "red"})", "`colour` is not a parameter of `footnote.options`"},
        {R"({"spaceBefore": 2.5})", nullptr},
    };
    for (const Case& c : cases) {
        open("");
        const DocPtr before = st().doc;
        const Value p = Value::parse(c.params);
        const auto r = run("footnote.options", p);
        if (c.error) {
            ASSERT_FALSE(r) << c.params;
            EXPECT_EQ(r.error().message(), std::string("invalid parameters for `footnote.options`: ") + c.error);
            // One bad member refuses the whole patch: with `colour` beside a valid spaceBefore,
            // spaceBefore is not stored either.
            EXPECT_EQ(st().doc, before);
        } else {
            ASSERT_TRUE(r) << c.params << " " << r.error().message();
            Value expected = json::to_value(doc::FootnoteOptions{});
            // The expected options are the defaults with the patch merged in, so members the patch
            // doesn't name must keep their defaults, both in the result and in the document.
            engine::cmd::notes::merge(expected, p);
            EXPECT_EQ(*r, expected);
            EXPECT_EQ(json::to_value(st().doc->footnoteOptions), expected);
        }
        s.close_document(0);
    }
}

TEST_F(Notes, OptionsChangeFieldByField) {
    open("");
    ASSERT_TRUE(run("footnote.options", {{"rule", {{"weight", 2.5}, {"on", false}}}}));
    // Names only `on`, so the weight of 2.5 from the first patch has to survive. Replacing `rule`
    // as a whole would bring back the default weight.
    const auto r = run("footnote.options", {{"rule", {{"on", true}}}});
    ASSERT_TRUE(r);
    doc::NoteRule rule;
    rule.weight = 2.5;
    EXPECT_EQ(st().doc->footnoteOptions->rule, rule);
    EXPECT_EQ((*r)["rule"], json::to_value(rule));
    EXPECT_EQ(st().history.undo.size(), 2u);

    // Every key at its current value: nothing edited, still logged. A key no option has is
    // refused by its name, and nothing is logged.
    const DocPtr before = st().doc;
    // Taken before both calls, so the final count of one more entry shows that the unchanged patch
    // was logged and the refused one was not.
    const std::size_t logged = s.log.size();
    const Value same = json::to_value(st().doc->footnoteOptions);
    const auto again = run("footnote.options", same);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, json::to_value(st().doc->footnoteOptions));
    const auto stray = run("footnote.options", {{"colour", "red"}});
    ASSERT_FALSE(stray);
    EXPECT_EQ(stray.error().message(),
              "invalid parameters for `footnote.options`: `colour` is not a parameter of `footnote.options`");
    EXPECT_EQ(st().doc, before);
    EXPECT_EQ(st().history.undo.size(), 2u);
    EXPECT_EQ(s.log.size(), logged + 1);
}

}  // namespace notes_test
