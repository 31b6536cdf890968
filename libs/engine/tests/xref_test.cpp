// The cross-reference and text-anchor commands, through the command table.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/new_document.h"
#include "doc/styles/styles.h"
#include "fonts/fontdb.h"
#include "fonts/shape.h"
#include "doc/story.h"
#include "doc/xref.h"
#include "engine/session.h"
#include "fixture.h"

namespace xref_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// Both markers sit in story text as private-use characters, so an anchor or a reference takes up
// room like typed text. Each is three bytes in UTF-8, and the positions in these tests count
// bytes: inserting one at 0 moves what follows from 0 to 3. The expected positions below depend on
// that width.
const std::string ANCHOR = "\uE00B";
const std::string XREF = "\uE00C";

// A session with one document holding two stories, each in a frame on page 1.
struct Xrefs : ::testing::Test {
    Session s;
    // The frame of the first story; `caret` puts it in the selection.
    doc::ItemId frame;
    doc::StoryId story, other;

    // Starts a test's document with `content` in the first frame and `second` in the lower one. A
    // failed ASSERT here leaves only this helper, since gtest's fatal checks return from the
    // function they stand in. The ids are replaced on each call, so a loop that opens a document
    // per case must read them again after the call.
    void open(std::string_view content, std::string_view second = "") {
        doc::Document d = engine::testing::document();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, content,
                                     doc::ParaFormat{});
        auto more = d.add_text_frame(doc::SpreadRef::doc(0), {36, 400, 300, 700}, d.layers.front().id, second,
                                     doc::ParaFormat{});
        ASSERT_TRUE(made && more);
        frame = made->first;
        story = made->second;
        other = more->second;
        s.prefs.smartTextReflow = false;
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    // The document is an immutable snapshot behind a shared pointer. A command that edits puts
    // another snapshot in its place, so call this again after a command rather than keep the
    // reference.
    const doc::Document& d() { return *st().doc; }
    const doc::Story& text(doc::StoryId id) { return *d().story(id); }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    // Success comes back as "(ok) " plus the result, so a command that unexpectedly succeeds fails
    // the comparison and shows what it returned. It also lets a caller run a command without
    // knowing beforehand whether it will be refused.
    std::string error(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        return r ? "(ok) " + r->dump() : r.error().message();
    }
    // An omitted story has id value 0 and stands for the first story. Equal `anchor` and `focus`
    // give an insertion point, different ones a selection; `focus` may be the smaller, as in a
    // selection made backwards. The frame recorded is that of the first story, even when `in`
    // names another.
    void caret(std::uint64_t anchor, std::uint64_t focus, doc::StoryId in = {}) {
        st().selection.text = doc::TextSel{in.value ? in : story, anchor, focus, frame, std::nullopt};
    }
    // With no text selection this gives a default one instead of failing on an empty optional.
    doc::TextSel sel() { return st().selection.text.value_or(doc::TextSel{}); }
};

// Walks through the conditions in turn: no document, a document without a caret, a caret in a
// table cell, and a caret in the endnote story. The reason for each refusal is part of the
// message, so the order of the steps decides which one is expected.
TEST_F(Xrefs, Availability) {
    EXPECT_EQ(error("xref.insert"), "command `xref.insert` is not available right now: no document open");
    open("a");
    EXPECT_EQ(error("anchor.create"), "command `anchor.create` is not available right now: no text insertion point");
    // The filled last field is what makes this a position in a table cell; `caret` leaves it
    // empty.
    st().selection.text = doc::TextSel{story, 0, 0, frame, doc::CellAddr{1, 0, 0}};
    EXPECT_EQ(error("xref.insert"), "command `xref.insert` is not available right now: cross-references go in story "
                                    "text (not table cells or footnotes yet)");
    caret(0, 0);
    // The held document is const, so the test edits a clone and swaps the pointer. This reaches
    // the state directly, without a command that would build an endnote frame.
    doc::Document copy = d().clone();
    copy.endnoteStory = story;
    st().doc = std::make_shared<const doc::Document>(std::move(copy));
    // The parameters are good in themselves ("a" does occur in the story), so the refusal can come
    // only from where the caret is.
    for (const auto& [id, params] : {std::pair{"xref.insert", Value{{"paragraph", "a"}}},
                                     std::pair{"anchor.create", Value{{"name", "n"}}}})
        EXPECT_EQ(error(id, params),
                  fmt::format("command `{}` is not available right now: the endnote frame lists the endnotes", id));
}

TEST_F(Xrefs, DestinationRefusals) {
    struct Case {
        const char* params;
        const char* message;
    };
    // In the last case "x" is found in the second story, so the destination is good and the
    // unknown format is what gets refused.
    const Case cases[] = {
        {R"({})", "give `anchor`, `paragraph` or `story` + `para`"},
        {R"({"story": 1})", "give `anchor`, `paragraph` or `story` + `para`"},
        {R"({"anchor": 77})", "no anchor 77"},
        {R"({"paragraph": "zebra"})", "no paragraph contains `zebra`"},
        {R"({"story": 999, "para": 0})", "no such story"},
        {R"({"paragraph": "x", "format": "Nope"})", "no cross-reference format `Nope`"},
    };
    open("one\ntwo", "x");
    // Comparing pointers at the end is stricter than comparing contents: a refused command must
    // not install even an equal copy of the document.
    const DocPtr before = st().doc;
    caret(0, 0);
    for (const Case& c : cases)
        EXPECT_EQ(error("xref.insert", Value::parse(c.params)),
                  std::string("invalid parameters for `xref.insert`: ") + c.message)
            << c.params;
    // "one\ntwo" has paragraphs 0 and 1, so 2 is the first index past the end. This case stands
    // outside the table because the story's id is known only at run time.
    EXPECT_EQ(error("xref.insert", {{"story", story.value}, {"para", 2}}),
              "invalid parameters for `xref.insert`: no such paragraph");
    EXPECT_EQ(st().doc, before);
}

TEST_F(Xrefs, InsertAtTheParagraphOfTheFirstOccurrence) {
    open("one\ntwo words\nthree", "two words again");
    caret(0, 0, other);
    // The destination is valid here, so the wrong type of `format` alone causes the refusal. The
    // single anchor counted below shows that no anchor was left behind by this call.
    EXPECT_EQ(error("xref.insert", {{"paragraph", "words\nthr"}, {"format", 5}}),
              "invalid parameters for `xref.insert`: `format` must be a text");
    // The searched text runs across a paragraph break. The match starts in "two words", so the
    // anchor goes to the start of that paragraph, not to the match itself, and takes the
    // paragraph's text as its name.
    const auto r = run("xref.insert", {{"paragraph", "words\nthr"}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(text(story).text, "one\n" + ANCHOR + "two words\nthree");
    ASSERT_EQ(text(story).anchors.size(), 1u);
    EXPECT_EQ(text(story).anchors[0]->name, "two words");
    const std::uint64_t target = text(story).anchors[0]->id;
    EXPECT_EQ(*r, (Value{{"pos", 0}, {"target", target}}));
    EXPECT_EQ(text(other).text, XREF + "two words again");
    EXPECT_EQ(text(other).xrefs[0]->format, "Full Paragraph & Page Number");
    // The reference went in at 0 and is three bytes long, so the caret stands right after it. The
    // next references therefore follow in the order they are inserted.
    EXPECT_EQ(sel().anchor, 3u);
    // The same paragraph again: its anchor is reused; `anchor` beats `paragraph`, and an anchor
    // given as a text is refused by name.
    ASSERT_TRUE(run("xref.insert", {{"story", story.value}, {"para", 1}}));
    EXPECT_EQ(error("xref.insert", {{"anchor", std::to_string(target)}, {"paragraph", "two"}}),
              "invalid parameters for `xref.insert`: `anchor` must be a whole number, 0 or more");
    ASSERT_TRUE(run("xref.insert", {{"paragraph", "two"}}));
    EXPECT_EQ(text(story).anchors.size(), 1u);
    // "one" has no anchor yet, so this gives a target different from the one used so far, which
    // the next insertion needs to show which parameter wins.
    const auto own = run("xref.insert", {{"paragraph", "one"}});
    ASSERT_TRUE(own);
    ASSERT_TRUE(run("xref.insert", {{"anchor", (*own)["target"]}, {"paragraph", "two"}}));
    const Value listed = *run("xref.list");
    ASSERT_EQ(listed.size(), 5u);
    // Five insertions succeeded and the refused ones added nothing. The caret moved on after each,
    // so entry 4 is the one given both `anchor` and `paragraph`; its target is the anchor's.
    EXPECT_EQ(listed[4]["target"], (*own)["target"]);
}

// In a French document the unnamed format is the French document's own first built-in one.
TEST_F(Xrefs, DefaultFormatInTheDocumentsLanguage) {
    // Built by hand instead of through `open`, because the language has to be set before the
    // document and its formats are made.
    doc::NewDocument nd;
    nd.language = "French: France";
    doc::Document d = doc::Document::new_(nd);
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "Titre\ntexte",
                                 doc::ParaFormat{});
    ASSERT_TRUE(made);
    story = made->second;
    frame = made->first;
    s.add_document(DocState::new_(std::move(d)));
    // The text is 11 bytes long, so this caret lies just past its end, and the insertion must
    // still succeed.
    caret(12, 12);
    const auto r = run("xref.insert", {{"paragraph", "Titre"}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(text(story).xrefs[0]->format, "Paragraphe entier et num\u00E9ro de page");
}

// A reference without a format takes the built-in default whatever language the document and its
// formats were made in (a native document, or one opened from IDML), and its text speaks the
// document's language of now.
TEST_F(Xrefs, TheDefaultFormatAfterALanguageChange) {
    struct Case {
        const char* made_in;
        const char* set_to;
        bool through_idml;
        const char* format;  // the default's name as the document made it
        const char* on_page;
    };
    const char* const english = "Full Paragraph & Page Number";
    const char* const french = "Paragraphe entier et num\u00E9ro de page";
    const Case cases[] = {
        {"English: USA", "French: France", false, english, "\u00AB\u00A0Title\u00A0\u00BB, page 1"},
        {"French: France", "English: USA", false, french, "\u201CTitle\u201D on page 1"},
        {"English: USA", "English: USA", false, english, "\u201CTitle\u201D on page 1"},
        // The IDML reader gives its documents the formats under their English names.
        {"French: France", "English: USA", true, english, "\u201CTitle\u201D on page 1"},
        {"French: France", "French: France", true, english, "\u00AB\u00A0Title\u00A0\u00BB, page 1"},
    };
    // Each case gets its own session, so no document or format from an earlier language is around
    // when the default is chosen.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.made_in) + " to " + c.set_to + (c.through_idml ? " through IDML" : ""));
        Session fresh;
        doc::NewDocument nd;
        nd.language = c.made_in;
        doc::Document d = doc::Document::new_(nd);
        ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "Title\ntext",
                                     doc::ParaFormat{}));
        fresh.prefs.smartTextReflow = false;
        fresh.add_document(DocState::new_(std::move(d)));
        if (c.through_idml) {
            const auto exported = fresh.execute("file.exportIdml", Value::object());
            ASSERT_TRUE(exported) << exported.error().message();
            const auto opened = fresh.execute("file.openIdml", {{"base64", (*exported)["base64"]}, {"name", "From IDML"}});
            ASSERT_TRUE(opened) << opened.error().message();
        }
        // The language of now is changed through the basic paragraph style, after the formats
        // exist. The format keeps the name it was made with, while the quotation marks and page
        // wording follow the new language.
        ASSERT_TRUE(fresh.execute("style.paragraph.edit",
                                  {{"name", "[Basic Paragraph]"}, {"chars", {{"language", c.set_to}}}}));
        const doc::Document& before = *fresh.active_state()->doc;
        const doc::Story* titled = nullptr;
        // An imported document need not keep the story ids of the one exported, so the story is
        // found by its text. It must also have a frame, since the selection below takes the first
        // one.
        for (const auto& [id, st] : before.stories)
            if (st && st->text.str().starts_with("Title") && !st->frames.empty()) titled = st.get();
        ASSERT_TRUE(titled);
        // The id is copied because the insertion replaces the document; the story is looked up
        // afresh afterwards.
        const doc::StoryId in = titled->id;
        // 10 is the end of "Title\ntext": 5 + 1 + 4 bytes.
        fresh.active_state()->selection.text = doc::TextSel{in, 10, 10, titled->frames.front(), std::nullopt};
        const auto r = fresh.execute("xref.insert", {{"paragraph", "Title"}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(fresh.active_state()->doc->story(in)->xrefs[0]->format, c.format);
        EXPECT_EQ((*fresh.execute("xref.list", Value::object()))[0]["text"], c.on_page);
    }
}

TEST_F(Xrefs, SelectionShiftsForANewAnchorBeforeIt) {
    struct Case {
        std::uint64_t anchor, focus;
        Value params;
        std::string text;  // afterwards
        std::string error;
    };
    // In "ab\nxycd\nef" the bytes 5 to 7 are "cd". An anchor put at 0 pushes them to 8 to 10;
    // deleting the old range 5 to 7 would take "\nx" instead. In the refused cases the selection 1
    // to 5 is "b\nxy", and the destination paragraph starts at 3, inside it.
    const Case cases[] = {
        // The destination paragraph begins before the selection: exactly "cd" goes.
        {7, 5, {{"paragraph", "ab"}}, ANCHOR + "ab\nxy" + XREF + "\nef", ""},
        {5, 7, {{"story", 0}, {"para", 0}}, ANCHOR + "ab\nxy" + XREF + "\nef", ""},
        // It begins after the selection: nothing shifts.
        {0, 1, {{"paragraph", "ef"}}, XREF + "b\nxycd\n" + ANCHOR + "ef", ""},
        // It begins inside the selection: its new anchor would be deleted with the selected text.
        {1, 5, {{"paragraph", "xycd"}}, "ab\nxycd\nef", "the destination lies in the selection"},
        {1, 5, {{"story", 0}, {"para", 1}}, "ab\nxycd\nef", "the destination lies in the selection"},
    };
    for (const Case& c : cases) {
        open("ab\nxycd\nef");
        Value p = c.params;
        // The 0 in the table is only a placeholder: the id exists once `open` has run.
        if (p.contains("story")) p["story"] = story.value;
        caret(c.anchor, c.focus);
        const std::string got = error("xref.insert", p);
        if (!c.error.empty()) {
            EXPECT_EQ(got, "invalid parameters for `xref.insert`: " + c.error);
        }
        // The text is checked for refused cases too, which must leave it as it was.
        EXPECT_EQ(text(story).text, c.text) << c.anchor << " " << got;
        s.close_document(0);
    }
}

// The anchor goes in at the lower end of the selection and the selected text stays. The selection
// then collapses to its focus, moved by the anchor's three bytes: 1 to 3 gives 3 + 3 = 6, while 3
// to 1 gives 1 + 3 = 4. A caret at 9 in a text of 4 bytes is first brought back to 4, then ends at
// 7.
TEST_F(Xrefs, CreateAnchor) {
    struct Case {
        std::uint64_t anchor, focus;
        std::string text;
        std::uint64_t caret;
    };
    const Case cases[] = {
        {1, 3, "a" + ANCHOR + "bcd", 6},
        {3, 1, "a" + ANCHOR + "bcd", 4},
        {9, 9, "abcd" + ANCHOR, 7},  // past the text: kept at its end
    };
    for (const Case& c : cases) {
        open("abcd");
        caret(c.anchor, c.focus);
        EXPECT_EQ(error("anchor.create", {{"name", 3}}), "invalid parameters for `anchor.create`: `name` must be a text");
        const auto r = run("anchor.create", {{"name", ""}});
        ASSERT_TRUE(r);
        EXPECT_EQ(text(story).text, c.text);
        EXPECT_EQ((*r)["id"], text(story).anchors[0]->id);
        EXPECT_EQ(std::pair(sel().anchor, sel().focus), std::pair(c.caret, c.caret)) << c.anchor;
        s.close_document(0);
    }
}

TEST_F(Xrefs, ListsAndFormats) {
    open("Heading\nbody", "see ");
    caret(4, 4, other);
    ASSERT_TRUE(run("xref.insert", {{"paragraph", "Heading"}, {"format", "Full Paragraph"}}));
    const std::uint64_t target = text(story).anchors[0]->id;
    EXPECT_EQ(*run("xref.list"), Value::array({Value{{"story", other.value},
                                                     {"pos", 4},
                                                     {"target", target},
                                                     {"format", "Full Paragraph"},
                                                     {"text", "\u201CHeading\u201D"}}}));
    EXPECT_EQ(*run("anchor.list"),
              Value::array({Value{{"id", target}, {"name", "Heading"}, {"story", story.value}, {"pos", 0}, {"page", "1"}}}));

    // Formats: a default replaced in place, a new one appended.
    const Value formats = *run("xref.formats");
    ASSERT_EQ(formats.size(), 11u);
    EXPECT_EQ(error("xref.defineFormat", {{"name", "Full Paragraph"}}),
              "invalid parameters for `xref.defineFormat`: missing definition");
    ASSERT_TRUE(run("xref.defineFormat", {{"name", "Full Paragraph"}, {"definition", "<paraText />!"}}));
    ASSERT_TRUE(run("xref.defineFormat", {{"name", "Mine"}, {"definition", "p. <pageNum />"}}));
    // The expected list is built from the one read before the definitions, so the check also
    // covers that the other formats and their order are untouched.
    Value expected = formats;
    expected[1]["definition"] = "<paraText />!";
    expected.push_back(Value{{"name", "Mine"}, {"definition", "p. <pageNum />"}});
    EXPECT_EQ(*run("xref.formats"), expected);
    // The reference stores the name of its format, so redefining the format changes the text
    // already in place. The new definition has no quotation marks, hence the bare "Heading!".
    EXPECT_EQ((*run("xref.list"))[0]["text"], "Heading!");

    // Set the format: the entry changes, the story is composed again.
    EXPECT_EQ(error("xref.setFormat", {{"story", other.value}, {"format", "Mine"}}),
              "invalid parameters for `xref.setFormat`: missing index");
    // The first story holds the anchor but no reference, so even index 0 does not exist there.
    EXPECT_EQ(error("xref.setFormat", {{"story", story.value}, {"index", 0}, {"format", "Mine"}}),
              "invalid parameters for `xref.setFormat`: no such cross-reference");
    EXPECT_EQ(error("xref.setFormat", {{"story", other.value}, {"index", 0}, {"format", "None"}}),
              "invalid parameters for `xref.setFormat`: no cross-reference format `None`");
    // A changed format leaves the story's characters as they are, so the revision must rise for
    // the change to be noticed.
    const std::uint64_t rev = text(other).rev;
    ASSERT_TRUE(run("xref.setFormat", {{"story", other.value}, {"index", 0}, {"format", "Mine"}}));
    EXPECT_GT(text(other).rev, rev);
    EXPECT_EQ((*run("xref.list"))[0]["text"], "p. 1");

    // The destination deleted: "??"; an anchor in a story without frames has no page.
    doc::Document copy = d().clone();
    copy.story_mut(story)->delete_(0, 3);
    copy.story_mut(other)->frames.clear();
    copy.story_mut(other)->insert_anchor(0, "loose");
    st().doc = std::make_shared<const doc::Document>(std::move(copy));
    EXPECT_EQ((*run("xref.list"))[0]["text"], "??");
    const Value anchors = *run("anchor.list");
    // Only "loose" remains: deleting the marker's text also removed the first anchor from the
    // list.
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0]["page"], nullptr);
    EXPECT_EQ(anchors[0]["pos"], 0);
}

// Generated text extracts from the PDF as the characters it was made of: a cross-reference whose
// format holds U+2019 and U+02BC, which the text face draws with one glyph, the ligatures "ffi"
// and "fi", and a letter with a combining mark, reads back as typed, beside body text holding
// the same; neither apostrophe is the other, whichever the PDF met first.
TEST_F(Xrefs, GeneratedTextExtractsAsItsCharacters) {
    const std::string both = "l\u2019eau l\u02BCeau offices fine cafe\u0301";
    open("Heading\n" + both, "see ");
    const doc::CharProps props = d().styles->resolve_para(d().story(story)->paras[0]).chars;
    const auto face = fonts::FontDb::global().scoped(d().fontScope).face(props.fontFamily, props.fontStyle);
    // Glyph 0 means the face lacks the character. Without this check two missing characters would
    // also compare equal below, and the test would prove nothing.
    ASSERT_NE(face->glyph_for(U'\u2019'), 0u);
    EXPECT_EQ(face->glyph_for(U'\u2019'), face->glyph_for(U'\u02BC')) << "one glyph for both";
    // A single glyph for several letters is the case under test. If the face stopped forming these
    // ligatures, the extraction could pass without exercising it.
    for (const char* ligature : {"ffi", "fi"})
        EXPECT_EQ(fonts::shape_with_context(*face, ligature).size(), 1u) << "the face forms " << ligature;
    caret(4, 4, other);
    ASSERT_TRUE(run("xref.defineFormat", {{"name", "Apostrophes"}, {"definition", "<paraText /> " + both + " p. <pageNum />"}}));
    ASSERT_TRUE(run("xref.insert", {{"paragraph", "Heading"}, {"format", "Apostrophes"}}));
    ASSERT_EQ((*run("xref.list"))[0]["text"], "Heading " + both + " p. 1");
    // The process id keeps test processes running at the same time from writing to the same file.
    const std::string path = ::testing::TempDir() + fmt::format("xref-text-{}.pdf", ::getpid());
    ASSERT_TRUE(run("file.exportPdf", {{"path", path}}));
    std::string text;
    // Needs `pdftotext` on the path. Its error output is dropped, so if the tool cannot run, the
    // text stays empty and both checks below fail.
    if (FILE* pipe = ::popen(("pdftotext -raw '" + path + "' - 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
        ::pclose(pipe);
    }
    std::remove(path.c_str());
    // The first check finds the generated text right after the typed "see "; the second finds the
    // body paragraph as a line of its own, so that one match cannot satisfy both.
    EXPECT_NE(text.find("see Heading " + both + " p. 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + both + "\n"), std::string::npos) << text;
}

}  // namespace xref_test
