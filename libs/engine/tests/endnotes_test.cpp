// The endnote commands and the endnote options, through the command table.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/endnotes.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/story.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"

namespace endnotes_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& spread : d.spreads) n += spread->pages.size();
    return n;
}

// The index counts pages from 0 across the spreads. With spreads of one and two pages, index 2
// becomes 2 - 1 = 1, the second page of the second spread. The reference points into the document
// passed in, so it must not be used after a command has replaced that document.
const doc::Page& page(const doc::Document& d, std::uint64_t index) {
    for (const auto& spread : d.spreads) {
        if (index < spread->pages.size()) return spread->pages[index];
        index -= spread->pages.size();
    }
    throw std::out_of_range("no such page");
}

// `open` builds a document with one text frame and hands it to the session; `frame` and `story`
// then name that frame and its story. `d()` looks up the current document at each call, because
// commands replace it instead of changing it in place.
struct Endnotes : ::testing::Test {
    Session s;
    doc::ItemId frame;
    doc::StoryId story;

    void open(doc::Document d, std::string_view content, const std::function<void(doc::Story&)>& prepare = {}) {
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 500}, d.layers.front().id, content,
                                     doc::ParaFormat{});
        // A failed assertion here ends only `open`, not the test that called it.
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        // The story is prepared while the document is still local and can be changed; once the
        // state holds it, it is const.
        if (prepare) prepare(*d.story_mut(story));
        // Set before the document is added, so the setting holds for the commands that follow.
        s.prefs.smartTextReflow = false;
        s.add_document(DocState::new_(std::move(d)));
    }
    void open(std::string_view content, std::uint64_t pages = 1) { open(engine::testing::document(pages), content); }
    DocState& st() { return *s.active_state(); }
    const doc::Document& d() { return *st().doc; }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    std::string error(const char* id, Value p = Value::object()) {
        // A success returns the result after "(ok)", so an unexpected success shows in the failure
        // output what the command answered.
        auto r = run(id, std::move(p));
        return r ? "(ok) " + r->dump() : r.error().message();
    }
    // The handler alone, without the row's availability check.
    std::string handler_error(const char* id, Value p = Value::object()) {
        // The lookup is used without a check, so the id must be one in the command table.
        auto r = engine::cmd::find_command(id)->run(s, p);
        return r ? "(ok) " + r->dump() : r.error().message();
    }
    // Offsets are in bytes. Without `cell` the selection is in the story's own text; with it, in a
    // table cell or a footnote.
    void caret(std::uint64_t anchor, std::uint64_t focus, std::optional<doc::CellAddr> cell = std::nullopt) {
        st().selection.text = doc::TextSel{story, anchor, focus, frame, cell};
    }
    // With no text selection this gives a default one, so a comparison fails normally where
    // reading the empty optional would not be allowed.
    doc::TextSel sel() { return st().selection.text.value_or(doc::TextSel{}); }
};

TEST_F(Endnotes, FirstInsertMakesTheEndnoteFrameOnANewLastPage) {
    open("hello", 3);
    // The parent is copied before the insert. It belongs to the last of the three pages, and the
    // new page at index 3 must take the same one.
    const auto parent = page(d(), 2).parent;
    ASSERT_TRUE(parent);
    caret(5, 5);
    const auto first = run("endnote.insert", {{"text", "one"}});
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE((*first)["frame"].is_number_unsigned()) << first->dump();
    const doc::ItemId made{(*first)["frame"].get<std::uint64_t>()};
    // The answer names the new frame, while `story` is the one with the reference and not the one
    // that lists the endnotes.
    EXPECT_EQ(*first, (Value{{"frame", made.value}, {"id", 1}, {"story", story.value}}));
    EXPECT_EQ(page_count(d()), 4u);
    EXPECT_EQ(page(d(), 3).parent, parent);
    const doc::Item* item = d().item(made);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->layer, d().layers.front().id);
    const doc::Spread& last = *d().spreads.back();
    ASSERT_FALSE(last.items.empty());
    // The new frame is the last item on the last spread.
    EXPECT_EQ(last.items.back()->id, made);
    const doc::Page& p = last.pages.back();
    const geom::Rect box = item->bounds();
    // The frame fills the page inside margins of 36. Its x values start from the page's own x,
    // because a page need not begin at the left edge of its spread.
    EXPECT_EQ(box, (geom::Rect{p.x + 36, 36, p.x + p.width - 36, p.height - 36}));
    ASSERT_TRUE(d().endnoteStory);
    const doc::Story* notes = d().story(*d().endnoteStory);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->frames, std::vector<doc::ItemId>{made});
    EXPECT_NE(notes->text.find("one"), std::string::npos) << notes->text.str();
    // The caret is at the end of the note's text in the endnote frame.
    EXPECT_EQ(sel(), (doc::TextSel{*d().endnoteStory, notes->text.size(), notes->text.size(), made, std::nullopt}));

    // The first insert left the caret in the endnote frame, so it is put back in the body text.
    // "hello" takes 5 bytes and the reference 3, which makes 8 the position after the first
    // reference.
    caret(8, 8);
    const auto second = run("endnote.insert", {{"text", "two"}});
    ASSERT_TRUE(second);
    // The endnote frame exists by now, so `frame` is null and no page is added.
    EXPECT_EQ(*second, (Value{{"frame", nullptr}, {"id", 2}, {"story", story.value}}));
    EXPECT_EQ(page_count(d()), 4u);
    EXPECT_EQ(d().story(story)->text, "hello\uE00F\uE00F");
}

TEST_F(Endnotes, FrameFillsTheMarginsOfLeftRightAndSinglePages) {
    struct Case {
        bool facing;
        std::uint64_t pages;
        doc::PageSide side;  // of the new page
        double left, right;  // margins of its frame
    };
    // Inside and outside margins change sides with the page. After one facing page the new page is
    // a left one, with the outside margin of 50 on its left; after two it is a right one, with the
    // inside margin of 20 there. A single page treats inside as left.
    const Case cases[] = {
        {true, 1, doc::PageSide::Left, 50, 20},
        {true, 2, doc::PageSide::Right, 20, 50},
        {false, 1, doc::PageSide::Single, 20, 50},
    };
    for (const Case& c : cases) {
        doc::NewDocument nd;
        nd.width = 400;
        nd.height = 600;
        nd.pages = c.pages;
        nd.facingPages = c.facing;
        nd.margins = {.top = 30, .bottom = 40, .inside = 20, .outside = 50};
        open(doc::Document::new_(nd), "x");
        caret(0, 0);
        const auto r = run("endnote.insert");
        ASSERT_TRUE(r) << r.error().message();
        // The new page comes after the existing ones, so its index equals the old page count.
        const doc::Page& p = page(d(), c.pages);
        EXPECT_EQ(p.side, c.side);
        const doc::Item* item = d().item(doc::ItemId{(*r)["frame"].get<std::uint64_t>()});
        ASSERT_NE(item, nullptr);
        // Top and bottom do not depend on the side: the frame runs from 30 to 600 - 40 = 560.
        EXPECT_EQ(item->bounds(), (geom::Rect{p.x + c.left, 30, p.x + 400 - c.right, 560})) << c.pages;
        // The document is closed so that the next case again works on the only one open.
        s.close_document(0);
    }
}

TEST_F(Endnotes, InsertRefusals) {
    // No document is open yet, and the handler must report this itself when it is called without
    // the availability check.
    EXPECT_EQ(handler_error("endnote.insert"), "no active document");
    open("hello");
    const DocPtr before = st().doc;
    EXPECT_EQ(error("endnote.insert"), "command `endnote.insert` is not available right now: no text insertion point");
    // The handler repeats the check for an insertion point, in words of its own. Calling it
    // directly reaches this message, which the command table otherwise answers first.
    EXPECT_EQ(handler_error("endnote.insert"),
              "invalid parameters for `endnote.insert`: place the insertion point in text");
    // The document has neither a table nor a footnote, so the refusal rests on the kind of address
    // alone and comes before any lookup.
    for (const doc::CellAddr cell : {doc::CellAddr{1, 0, 0}, doc::CellAddr::footnote(1)}) {
        caret(0, 0, cell);
        EXPECT_EQ(error("endnote.insert"),
                  "invalid parameters for `endnote.insert`: endnotes go in story text, not tables or footnotes");
    }
    // The pointers are compared: a refused insert must not even put an equal copy in place of the
    // document.
    EXPECT_EQ(st().doc, before);
    caret(0, 0);
    ASSERT_TRUE(run("endnote.insert"));
    // The selection is moved into the endnote story itself, where a new endnote would refer from
    // the list to itself. Endnotes are refused there by the handler, footnotes already by the
    // availability check.
    st().selection.text = doc::TextSel{*d().endnoteStory, 0, 0, std::nullopt, std::nullopt};
    const DocPtr made = st().doc;
    EXPECT_EQ(error("endnote.insert"), "invalid parameters for `endnote.insert`: the endnote frame lists the endnotes");
    EXPECT_EQ(error("footnote.insert"),
              "command `footnote.insert` is not available right now: the endnote frame lists the endnotes");
    EXPECT_EQ(st().doc, made);
}

// Kept as it stands: a document without pages gets no endnote frame.
TEST_F(Endnotes, NoPagesNoFrame) {
    doc::Document empty = engine::testing::document();
    open(std::move(empty), "x");
    doc::Document d = st().doc->clone();
    // Clearing the spreads removes the pages and the text frame, but the story stays in the
    // document. The caret is therefore still in a story that exists, and the insert gets as far as
    // adding a page.
    d.spreads.clear();
    st().doc = std::make_shared<const doc::Document>(std::move(d));
    const DocPtr before = st().doc;
    caret(0, 0);
    EXPECT_EQ(error("endnote.insert"), "invalid parameters for `endnote.insert`: page insert failed");
    // The failure comes late, yet nothing done up to then may reach the document.
    EXPECT_EQ(st().doc, before);
}

TEST_F(Endnotes, ReferenceGoesAfterTheSelectionAndTheCaretIntoTheNote) {
    struct Case {
        std::uint64_t anchor, focus;
        std::string text;
    };
    // The offsets are bytes and é takes two of them: a is at 0, é at 1 to 3, b at 3, and the text
    // ends at 4. A range is used by its later end, whichever way it was made, so 3 to 0 puts the
    // reference at 3. Offset 2 falls back to 1, and 90 is cut to 4.
    const Case cases[] = {
        {0, 1, "a\uE00F\u00E9b"},
        {3, 0, "a\u00E9\uE00Fb"},
        {2, 2, "a\uE00F\u00E9b"},    // inside é: the reference before it
        {90, 90, "a\u00E9b\uE00F"},  // past the end
    };
    for (const Case& c : cases) {
        open("a\u00E9b");
        caret(c.anchor, c.focus);
        ASSERT_TRUE(run("endnote.insert"));
        EXPECT_EQ(d().story(story)->text, c.text);
        // The caret stands at the end of the new note's text in the endnote frame: "Endnotes\n1\t".
        const doc::Story& notes = *d().story(*d().endnoteStory);
        EXPECT_EQ(sel(), (doc::TextSel{*d().endnoteStory, notes.text.size(), notes.text.size(), notes.frames.front(),
                                       std::nullopt}))
            << c.anchor;
        // The type tool is active afterwards, so what is typed next goes into the note. The insert
        // below checks this by finding "z" in the endnote's own text.
        EXPECT_EQ(s.tool->id(), "type");
        ASSERT_TRUE(run("text.insert", {{"text", "z"}}));
        EXPECT_EQ(d().story(story)->endnotes.front()->text.text, "z");
        s.close_document(0);
    }
}

// What is typed in the endnote frame is the note's text: it stays when the story is made again
// from the notes, one Undo takes back one step, and a change of a number is refused, said.
TEST_F(Endnotes, TypingInTheEndnoteFrameEditsTheNote) {
    open("Le texte.");
    caret(8, 8);
    ASSERT_TRUE(run("endnote.insert", {{"text", "Premi\u00E8re"}}));
    // Offset 3 is in front of "texte" and so before the first reference at 8. The endnote made
    // second is therefore numbered 1, and the earlier one moves to 2.
    caret(3, 3);
    ASSERT_TRUE(run("endnote.insert"));
    const doc::StoryId notes = *d().endnoteStory;
    // `k` counts in text order, not in the order the notes were made. The note is read from the
    // body story, which shows that typing in the endnote frame reaches the note itself.
    const auto note_text = [&](std::size_t k) { return d().story(story)->endnotes[k]->text.text.str(); };
    // The second reference comes first in the text: it is note 1, and the caret is in its text.
    EXPECT_EQ(d().story(notes)->text, "Endnotes\n1\t\n2\tPremi\u00E8re");
    // The pieces are inserted one after the other, so the caret must keep its place although the
    // endnote story is made again in between. The apostrophe takes three bytes, which would show
    // up an offset counted in characters.
    for (const char* typed : {"L", "\u2019", "eau", " ", "bout"})
        ASSERT_TRUE(run("text.insert", {{"text", typed}})) << typed;
    EXPECT_EQ(note_text(0), "L\u2019eau bout");
    EXPECT_EQ(d().story(notes)->text, "Endnotes\n1\tL\u2019eau bout\n2\tPremi\u00E8re");
    EXPECT_EQ(sel().story, notes);
    EXPECT_EQ(sel().focus, std::string("Endnotes\n1\tL\u2019eau bout").size());
    // With a collapsed caret the delete takes the character before it, the t of "bout".
    ASSERT_TRUE(run("text.delete"));
    EXPECT_EQ(note_text(0), "L\u2019eau bou");
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(note_text(0), "L\u2019eau bout");
    // The first undo restored the deleted letter; this one takes back the insert of "bout" and no
    // more, so the space typed before it stays.
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(note_text(0), "L\u2019eau ");
    // The other note, and the heading, take what is typed in them too.
    const std::size_t second = d().story(notes)->text.size();
    st().selection.text = doc::TextSel{notes, second, second, std::nullopt, std::nullopt};
    ASSERT_TRUE(run("text.insert", {{"text", " note"}}));
    EXPECT_EQ(note_text(1), "Premi\u00E8re note");
    // Offset 8 is the end of "Endnotes". The heading is kept in the options, not only in the
    // story, so that is where the added words must arrive.
    st().selection.text = doc::TextSel{notes, 8, 8, std::nullopt, std::nullopt};
    ASSERT_TRUE(run("text.insert", {{"text", " du texte"}}));
    EXPECT_EQ(d().endnoteOptions->heading, "Endnotes du texte");
    // A number or separator is the program's: changing it is refused and says so.
    const DocPtr before = st().doc;
    // This is the position just behind the number 1, after the longer heading and its line break.
    // The selection from one byte before it covers exactly the number.
    const std::size_t label = std::string("Endnotes du texte\n1").size();
    st().selection.text = doc::TextSel{notes, label - 1, label, std::nullopt, std::nullopt};
    EXPECT_EQ(error("text.insert", {{"text", "9"}}), "the endnote frame numbers the endnotes: type in a note's text");
    EXPECT_EQ(st().doc, before);
}

// From a reference to its note's text in the endnote frame, and back.
TEST_F(Endnotes, GoToTextAndBack) {
    open("ab");
    caret(1, 1);
    ASSERT_TRUE(run("endnote.insert", {{"text", "note"}}));
    caret(4, 4);  // just after the reference
    const auto there = run("endnote.goToText");
    ASSERT_TRUE(there) << there.error().message();
    const doc::Story& notes = *d().story(*d().endnoteStory);
    // The caret goes to the end of the note's text, the same place an insert leaves it.
    EXPECT_EQ(sel().story, *d().endnoteStory);
    EXPECT_EQ(sel().focus, notes.text.size());
    const auto back = run("endnote.goToReference");
    ASSERT_TRUE(back) << back.error().message();
    // The way back ends just behind the reference, 1 + 3 = 4, with the frame of the body text
    // filled in again.
    EXPECT_EQ(sel(), (doc::TextSel{story, 4, 4, frame, std::nullopt}));
    // At offset 0 the letter a stands between the caret and the reference, so no reference is next
    // to it. The caret is in body text as well, so the way back is not available either.
    caret(0, 0);
    EXPECT_EQ(error("endnote.goToText"),
              "command `endnote.goToText` is not available right now: the insertion point is not at an endnote reference");
    EXPECT_EQ(error("endnote.goToReference"),
              "command `endnote.goToReference` is not available right now: the insertion point is not in endnote text");
}

TEST_F(Endnotes, EditAndDelete) {
    open(engine::testing::document(), "a\uE00Fb\uE00F", [](doc::Story& st) {
        doc::Story one = doc::Story::with_text({}, "one", {});
        // The first note gets a character style so that the edit below can be seen to drop it.
        one.format_chars(0, 3, [](doc::CharFormat& f) { f.style = "Emphasis"; });
        // The notes are set by hand to match the two marks in the text: the first mark belongs to
        // "one" with id 1, the second to "two" with id 2.
        st.endnotes = doc::numbered_notes({std::move(one), doc::Story::with_text({}, "two", {})});
    });
    for (const char* id : {"endnote.edit", "endnote.delete"}) {
        // A missing parameter is reported under the shared name "endnote"; a bad value or an
        // unknown target is reported under the id of the command that was called.
        EXPECT_EQ(error(id, {{"id", 1}}), "invalid parameters for `endnote`: `story` required");
        EXPECT_EQ(error(id, {{"story", story.value}}), "invalid parameters for `endnote`: `id` required");
        EXPECT_EQ(error(id, {{"story", story.value}, {"id", 1.5}}),
                  fmt::format("invalid parameters for `{}`: `id` must be a whole number, 0 or more", id));
        EXPECT_EQ(error(id, {{"story", 999}, {"id", 1}}), fmt::format("invalid parameters for `{}`: no such story", id));
        EXPECT_EQ(error(id, {{"story", story.value}, {"id", 9}}), fmt::format("invalid parameters for `{}`: no endnote 9", id));
    }
    ASSERT_TRUE(run("endnote.options", {{"paraStyle", "Endnote Text"}}));
    // A successful edit answers null.
    ASSERT_EQ(*run("endnote.edit", {{"story", story.value}, {"id", 1}, {"text", "new\ntext"}}), Value());
    const doc::Story& one = d().story(story)->endnotes[0]->text;
    EXPECT_EQ(one.text, "new\ntext");
    // The line break in the new text makes a second paragraph, and both take the paragraph style
    // from the endnote options.
    ASSERT_EQ(one.paras.size(), 2u);
    for (const doc::ParaFormat& p : one.paras) EXPECT_EQ(p.style, "Endnote Text");
    // The new text is one run in the default character format: the earlier "Emphasis" is not
    // carried over.
    ASSERT_EQ(one.chars.size(), 1u);
    EXPECT_EQ(one.chars[0].format, doc::CharFormat{});

    ASSERT_EQ(*run("endnote.delete", {{"story", story.value}, {"id", 1}}), Value());
    EXPECT_EQ(d().story(story)->text, "ab\uE00F");
    ASSERT_EQ(d().story(story)->endnotes.size(), 1u);
    // The remaining note keeps id 2, although it is now the first. Ids stay with their note, while
    // the numbers shown follow the position.
    EXPECT_EQ(d().story(story)->endnotes[0]->id, 2u);

    // An entry whose mark has gone.
    doc::Document copy = d().clone();
    // Only the text is replaced, so the entry for note 2 stays behind without its mark. The delete
    // must then refuse and leave the document alone.
    copy.story_mut(story)->text = "ab";
    st().doc = std::make_shared<const doc::Document>(std::move(copy));
    const DocPtr before = st().doc;
    EXPECT_EQ(error("endnote.delete", {{"story", story.value}, {"id", 2}}),
              "invalid parameters for `endnote.delete`: endnote 2 has no reference in the text");
    EXPECT_EQ(st().doc, before);
}

TEST_F(Endnotes, ListNumbersByPageThenStory) {
    // Two pages, one a spread: the first story's frame on page 2, a later story's on page 1.
    doc::Document two = engine::testing::document(2);
    ASSERT_EQ(two.spreads.size(), 2u);
    // The frame on page 2 is made first, so an order by story would put it in front. The expected
    // list shows that the page decides.
    const auto on_page_2 =
        two.add_text_frame(doc::SpreadRef::doc(1), {36, 36, 100, 100}, two.layers.front().id, "", doc::ParaFormat{});
    const auto on_page_1 =
        two.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 100, 100}, two.layers.front().id, "", doc::ParaFormat{});
    ASSERT_TRUE(on_page_2 && on_page_1);
    const doc::StoryId first = on_page_2->second, second = on_page_1->second;
    for (const doc::StoryId id : {first, second}) {
        // Both notes go in at offset 0, so the second pushes the first back: "a" has id 2 and
        // comes first in the text, "b" has id 1 and comes after it.
        doc::Story& st = *two.story_mut(id);
        st.insert_endnote(0, fmt::format("{}b", id.value), {});
        st.insert_endnote(0, fmt::format("{}a", id.value), {});
    }
    // `open` adds a further frame with an empty story. It has no endnotes and so does not appear
    // in the list.
    open(std::move(two), "");
    ASSERT_TRUE(run("endnote.options", {{"startAt", 5u}}));
    const auto entry = [](doc::StoryId s, std::uint64_t id, std::uint64_t number, std::string text) {
        return Value{{"story", s.value}, {"id", id}, {"number", number}, {"text", std::move(text)}};
    };
    const std::string a = std::to_string(first.value), b = std::to_string(second.value);
    // Numbering starts at 5 and runs on across the stories: the story on page 1 gets 5 and 6, the
    // one on page 2 gets 7 and 8.
    EXPECT_EQ(*run("endnote.list"), Value::array({entry(second, 2, 5, b + "a"), entry(second, 1, 6, b + "b"),
                                                  entry(first, 2, 7, a + "a"), entry(first, 1, 8, a + "b")}));
}

TEST_F(Endnotes, Options) {
    struct Case {
        const char* params;
        const char* error;  // null: accepted
    };
    // The rows test a value and its limits: `startAt` may be 0 and may reach 4294967295, the
    // largest 32-bit number, but not one more. Where the heading and the rule are both wrong, the
    // heading is the one reported.
    const Case cases[] = {
        {R"({"rule": {}})", "unknown option rule"},
        {R"({"heading": 5, "rule": {}})", "`heading` must be a text"},
        {R"({"heading": 5})", "`heading` must be a text"},
        {R"({"startAt": -1})", "`startAt` must be a whole number from 0 to 4294967295"},
        {R"({"startAt": 4294967296})", "`startAt` must be a whole number from 0 to 4294967295"},
        {R"({"startAt": 4294967295})", nullptr},
        {R"({"style": "symbols"})", nullptr},
        {R"({"style": "arabicLeadingZero", "startAt": 0})", nullptr},
        {R"({"heading": "Notes"})", nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from a new document, so options accepted in one row do not carry over
        // to the next.
        open("x");
        const DocPtr before = st().doc;
        const Value p = Value::parse(c.params);
        const auto r = run("endnote.options", p);
        if (c.error) {
            ASSERT_FALSE(r) << c.params;
            EXPECT_EQ(r.error().message(), std::string("invalid parameters for `endnote.options`: ") + c.error);
            EXPECT_EQ(st().doc, before);
        } else {
            ASSERT_TRUE(r) << c.params << " " << r.error().message();
            // The expected answer is the default options with the given keys laid over them, so an
            // option that is left out must keep its default. The same values are then looked for
            // in the document.
            Value expected = json::to_value(doc::EndnoteOptions{});
            for (auto it = p.begin(); it != p.end(); ++it) expected[it.key()] = *it;
            EXPECT_EQ(*r, expected);
            EXPECT_EQ(json::to_value(d().endnoteOptions), expected);
        }
        s.close_document(0);
    }
}

TEST_F(Endnotes, OptionsRebuildTheEndnoteStory) {
    open("x");
    caret(1, 1);
    ASSERT_TRUE(run("endnote.insert", {{"text", "one"}}));
    const doc::StoryId notes = *d().endnoteStory;
    // Null parameters change no option and serve to read the current ones.
    const Value current = *run("endnote.options", Value());
    const DocPtr before = st().doc;
    // Sending the current options back must keep the same document, pointer and all, instead of
    // building the endnote story again.
    EXPECT_EQ(*run("endnote.options", current), current);
    EXPECT_EQ(st().doc, before);
    ASSERT_TRUE(run("endnote.options", {{"heading", "Notes"}, {"style", "upperRoman"}}));
    // The eight bytes are "Notes", the line break, the Roman numeral and the tab. The numeral and
    // the heading sit in the story's text, so a change of options has to write that text again.
    EXPECT_EQ(d().story(notes)->text.substr(0, 8), "Notes\nI\t") << d().story(notes)->text.str();
}

}  // namespace endnotes_test
