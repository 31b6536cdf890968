// The `note` rows: editorial notes made at the caret, edited, deleted, turned into text and
// listed, each note addressed by its story and its id within that story.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/endnotes.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "fixture.h"

namespace editorial_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// One private-use character that takes three bytes in UTF-8. Text offsets count bytes, so each
// mark placed before a position moves that position by 3.
const std::string MARK = "\xEE\x80\x90";

// The base fixture supplies the open story, the caret and the command calls used below; the
// helpers here read note ids and build the parameters that address a note.
struct EditorialNotes : engine::testing::TableStory {
    const doc::Story& of(doc::StoryId id) { return *st().doc->story(id); }
    // The ids come in the order of the story's note list, which follows the marks in the text and
    // not the size of the ids.
    std::vector<std::uint64_t> ids(const doc::Story& s) {
        std::vector<std::uint64_t> out;
        for (const auto& n : s.editorial) out.push_back(n->id);
        return out;
    }
    // `story` and `id` are written after parsing, so they replace anything of that name in `more`.
    // With the default the parameters hold the address alone, which `note.edit` takes as a change
    // of nothing.
    Value note(std::uint64_t id, const char* more = "{}") {
        Value p = Value::parse(more);
        p["story"] = story.value;
        p["id"] = id;
        return p;
    }
};

TEST_F(EditorialNotes, NewNotesTakeTheNextIdAtTheSelectionEnd) {
    // Marks with notes 1 and 4 at 0 and 3; a second story also numbering from 1.
    doc::StoryId other;
    open("ab cdefghij klmnopqrstuvwxyz", {36, 36, 336, 576}, [&](doc::Document& d, doc::Story& s) {
        // Inserting a mark also makes its note entry. The mark at 3 goes in first and is pushed to
        // 6 by the one inserted at 0, so entry 0 belongs to the front mark and entry 1 to the
        // later one.
        s.insert(3, MARK);
        s.insert(0, MARK);
        doc::make_mut(s.editorial.mut(0)).id = 1;
        // The ids are overwritten to leave a gap at 2 and 3, so that the next id can be seen to
        // follow the highest one instead of filling the gap.
        doc::make_mut(s.editorial.mut(1)).id = 4;
        other = d.add_text_frame(doc::SpreadRef::doc(0), {36, 600, 336, 700}, d.layers.front().id, "x", {})->second;
    });
    ASSERT_EQ(ids(text()), (std::vector<std::uint64_t>{1, 4}));
    const std::size_t size = text().text.size();
    // The focus lies before the anchor, yet the note must go at 20, the later of the two.
    caret(20, 10);
    // The highest id in this story is 4, so the new note is 5.
    EXPECT_EQ(run("note.new", {{"text", "why?"}, {"author", "Ana"}}).value(),
              (Value{{"story", story.value}, {"id", 5}}));
    EXPECT_EQ(text().text.substr(20, 3), MARK);
    EXPECT_EQ(text().text.size(), size + 3);
    // The caret ends up collapsed just behind the new mark, at 20 + 3.
    EXPECT_EQ(st().selection.text->anchor, 23u);
    EXPECT_EQ(st().selection.text->focus, 23u);
    EXPECT_EQ(ids(text()), (std::vector<std::uint64_t>{1, 4, 5}));
    EXPECT_EQ(st().history.undo.back().label, "New Note");

    // Deleting the highest id hands it out again; "text" of another type is refused by name.
    ASSERT_TRUE(run("note.delete", note(5)));
    // Offset 3 is just behind the first mark, so the next note lands between notes 1 and 4. Its id
    // is again 5, and the list reads 1, 5, 4.
    caret(3, 3);
    ASSERT_FALSE(run("note.new", {{"text", 7}}));
    EXPECT_EQ(run("note.new", {{"text", 7}}).error().message(), "invalid parameters for `note.new`: `text` must be a text");
    EXPECT_EQ(run("note.new").value()["id"], 5);
    EXPECT_EQ(ids(text()), (std::vector<std::uint64_t>{1, 5, 4}));

    // The other story's first note is 1 too; deleting the first story's 1 leaves it.
    st().selection.text = doc::TextSel{other, 1, 1, std::nullopt, std::nullopt};
    // Ids are counted within one story, so the highest id of the first story has no effect here.
    EXPECT_EQ(run("note.new").value(), (Value{{"story", other.value}, {"id", 1}}));
    ASSERT_TRUE(run("note.delete", note(1)));
    EXPECT_EQ(ids(text()), (std::vector<std::uint64_t>{5, 4}));
    EXPECT_EQ(ids(of(other)), (std::vector<std::uint64_t>{1}));

    // The list runs story by story, and by position within a story. With mark 1 gone, the first
    // text is a mark, "ab " and another mark, so note 5 is at 0 and note 4 at 3 + 3 = 6.
    const Value listed = run("note.list").value();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (Value{{"story", story.value}, {"id", 5}, {"at", 0}, {"author", ""}, {"text", ""}}));
    EXPECT_EQ(listed[1]["id"], 4);
    EXPECT_EQ(listed[1]["at"], 6);
    EXPECT_EQ(listed[2], (Value{{"story", other.value}, {"id", 1}, {"at", 1}, {"author", ""}, {"text", ""}}));
}

// A story read with fewer notes than marks still takes a new note, and keeps its text.
TEST_F(EditorialNotes, StoryWithFewerNotesThanMarks) {
    // Inserting the mark makes an entry, and clearing the list leaves a mark without one.
    open("ab", {36, 36, 336, 576}, [](doc::Document&, doc::Story& s) {
        s.insert(0, MARK);
        s.editorial.clear();
    });
    // Offset 5 is the end of the text: three bytes of mark and two letters. One mark stands before
    // the caret while the note list is empty, so a count of marks would point past the end of the
    // list.
    caret(5, 5);
    EXPECT_EQ(run("note.new", {{"text", "kept"}}).value(), (Value{{"story", story.value}, {"id", 1}}));
    // Only the new note is in the list afterwards; the old mark stays in the text and gets no
    // entry made up for it.
    ASSERT_EQ(text().editorial.size(), 1u);
    EXPECT_EQ(text().editorial[0]->text, "kept");
    EXPECT_EQ(text().text, MARK + "ab" + MARK);
}

// A selected range is kept and the note goes at its end, whichever way it was made.
TEST_F(EditorialNotes, SelectionEitherWay) {
    for (const auto& [anchor, focus] : {std::pair{10, 20}, std::pair{20, 10}}) {
        // Each round opens a new document, so the note gets id 1 both times and the second round
        // is not affected by the first.
        open("0123456789abcdefghijklmnop");
        caret(anchor, focus);
        ASSERT_TRUE(run("note.new", {{"text", "t"}}));
        EXPECT_EQ(text().text, "0123456789abcdefghij" + MARK + "klmnop");
        // The selected letters are still there, but the selection itself has become a caret at 20
        // + 3 = 23, in the same frame.
        EXPECT_EQ(st().selection.text, (doc::TextSel{story, 23, 23, frame, std::nullopt}));
        EXPECT_EQ(run("note.list").value(),
                  Value::array({{{"story", story.value}, {"id", 1}, {"at", 20}, {"author", ""}, {"text", "t"}}}));
    }
}

TEST_F(EditorialNotes, EditDeleteConvertAndRefusals) {
    open("one two", {36, 36, 336, 576}, [](doc::Document&, doc::Story& s) { s.insert(3, MARK); });
    ASSERT_TRUE(run("note.edit", note(1, R"({"text": "draft", "author": "Bo"})")));
    const std::uint64_t rev = text().rev;
    // The note is copied by value, because the edit below may replace the entry it came from.
    const doc::EditorialNote kept = *text().editorial[0];
    // With neither `text` nor `author` the command still succeeds and raises the story's revision
    // by one, but the note keeps both values.
    ASSERT_TRUE(run("note.edit", note(1)));
    EXPECT_EQ(text().rev, rev + 1);
    EXPECT_EQ(*text().editorial[0], kept);
    EXPECT_EQ(st().history.undo.back().label, "Edit Note");

    const std::size_t undo = st().history.undo.size();
    const std::string before = text().text.str();
    // Messages of the module name "note"; the others the command's own id ("{}").
    const std::pair<const char*, Value> refused[] = {
        {"invalid parameters for `{}`: `story` must be a whole number, 0 or more", {{"story", "12"}, {"id", 1}}},
        {"invalid parameters for `{}`: `story` must be a whole number, 0 or more", {{"story", 1.5}, {"id", 1}}},
        {"invalid parameters for `{}`: `id` must be a whole number, 0 or more", {{"story", story.value}, {"id", -1}}},
        {"invalid parameters for `note`: `id` required", {{"story", story.value}}},
        {"invalid parameters for `note`: `story` required", Value::array()},
        {"invalid parameters for `{}`: no such story", {{"story", 999}, {"id", 1}}},
        {"invalid parameters for `{}`: no note 2", note(2)},
    };
    // Both commands must refuse the same bad addresses with the same words. Where a message holds
    // "{}", the command's own id is put there; the messages that name "note" are compared as they
    // stand.
    for (const auto& [message, params] : refused) {
        for (const std::string id : {"note.delete", "note.convertToText"}) {
            std::string want = message;
            if (const auto at = want.find("{}"); at != std::string::npos) want.replace(at, 2, id);
            EXPECT_EQ(error(id.c_str(), params), want) << params.dump();
        }
    }
    EXPECT_EQ(error("note.edit", note(2)), "invalid parameters for `note.edit`: no note 2");
    // None of the refusals may leave an undo step or touch the text.
    EXPECT_EQ(st().history.undo.size(), undo);
    EXPECT_EQ(text().text, before);

    ASSERT_TRUE(run("note.convertToText", note(1)));
    EXPECT_EQ(text().text, "onedraft two");
    // The three-byte mark is replaced by the five letters of "draft", so the text grows by 2. The
    // note itself is gone, and the list is empty.
    EXPECT_EQ(text().text.size(), before.size() + 2);
    EXPECT_EQ(run("note.list").value(), Value::array());
    EXPECT_EQ(st().history.undo.back().label, "Convert Note to Text");
}

// Only a story's own text takes notes: not a table cell's, nor a footnote's, whose offsets are
// in another text.
TEST_F(EditorialNotes, OnlyInTheStorysOwnText) {
    std::uint64_t table = 0, note = 0;
    open("ab cd", {36, 36, 336, 576}, [&](doc::Document& d, doc::Story& s) {
        // The table goes in at 2 before the footnote at 1, so the footnote does not shift the
        // offset meant for the table. The table's id is looked up from where it was put.
        table = s.table_at(s.insert_table(2, engine::testing::grid(++d.nextId, {{"x", "y"}}))).value();
        note = s.insert_note(1, "note text", doc::ParaFormat{});
    });
    const std::string before = text().text.str();
    // Both addresses name a cell and a footnote that exist, so the refusal is about the place and
    // not about a missing target.
    for (const doc::CellAddr cell : {doc::CellAddr{table, 0, 0}, doc::CellAddr::footnote(note)}) {
        caret(0, 1, cell);
        EXPECT_EQ(error("note.new"), "invalid parameters for `note.new`: notes go in story text");
    }
    EXPECT_EQ(text().text, before);
    EXPECT_TRUE(st().history.undo.empty());
    // Without a text selection the refusal comes in the other form, as a command that is not
    // available.
    st().selection = {};
    EXPECT_EQ(error("note.new"), "command `note.new` is not available right now: no text insertion point");
}

}  // namespace editorial_test
