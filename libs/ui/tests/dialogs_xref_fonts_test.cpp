// The New Cross-Reference, Find/Replace Font, User Dictionary, Place PDF and Import Options
// dialogs: the paragraph keys the cross-reference chooser lists, what each OK sends (tables of
// field maps), the refusals that keep a dialog open, and the bodies driven through frames.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/tests/fixture.h"
#include "support/dialog_window.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/dictionary.h"
#include "ui/dialogs/fonts.h"
#include "ui/dialogs/place.h"
#include "ui/dialogs/xref.h"
#include "ui/i18n.h"

namespace dialogs_xref_fonts_test {

namespace dialogs = brivane::ui::dialogs;
namespace doc = brivane::doc;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using dialogs::XrefParagraph;
using Window = brivane::ui::testing::DialogWindow;

// Builds a dialog straight from an id and a field map, for the functions below that take a Dialog
// and read its fields. Tests that need a dialog as an opener makes it call Dialog::new_ instead.
Dialog with(std::string id, const Value& fields) { return brivane::ui::testing::dialog_with(std::move(id), fields); }

// A document of two framed stories and one that flows through no frame:
//   first:  "<anchor mark>" | "First heading" (Heading) | "Body text" | 60 × "é"
//   second: "Tab<tab>here" (Heading), with the anchor "Intro"
//   loose:  "Not in a frame" (Heading)
struct XrefDocument {
    doc::Document document = brivane::engine::testing::document();
    doc::ItemId frame;
    doc::StoryId first, second, loose;
    // Id that insert_anchor returned for the "Intro" anchor. Tests turn it into the chooser target
    // "a:" followed by the id, and expect the same number back in the result of the insert.
    std::uint64_t intro = 0;

    XrefDocument() {
        const doc::LayerId layer = document.layers.front().id;
        // "é" takes two bytes in UTF-8, so the 60 characters are 120 bytes. Cutting at 52 bytes
        // would leave 26 characters, which is how a byte cut would show up against the expected 52
        // characters.
        std::string long_text;
        for (int i = 0; i < 60; ++i) long_text += "é";
        auto a = document.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, layer,
                                         "\nFirst heading\nBody text\n" + long_text, doc::ParaFormat{});
        // The tab is there to be replaced: the chooser is expected to list this paragraph on one
        // line as "Tab here".
        auto b = document.add_text_frame(doc::SpreadRef::doc(0), {36, 400, 300, 700}, layer, "Tab\there", doc::ParaFormat{});
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(a && b);
        frame = a->first;
        first = a->second;
        second = b->second;
        doc::ParagraphStyle style;
        style.name = "Heading";
        document.styles_mut().paragraph.push_back(std::move(style));
        doc::ParaFormat heading;
        heading.style = "Heading";
        doc::Story* s = document.story_mut(first);
        // One format for each paragraph of the text: its three line breaks make four paragraphs,
        // so four entries. Only index 1, "First heading", carries the style. Index 0 is the empty
        // paragraph before the first break, which the next call gives an anchor mark and nothing
        // else.
        s->paras = std::vector<doc::ParaFormat>{doc::ParaFormat{}, heading, doc::ParaFormat{}, doc::ParaFormat{}};
        (void)s->insert_anchor(0, "Start");
        doc::Story* t = document.story_mut(second);
        t->paras = std::vector<doc::ParaFormat>{heading};
        // The mark goes at the end of the text, after "here". The row is still expected to read
        // "Tab here", so the mark must not leak into the listed text.
        intro = t->insert_anchor(t->text.size(), "Intro");
        // An id well past the document's next one, so it cannot collide with the stories added
        // above. The story is put straight into the map below, which is what leaves it without a
        // frame; the chooser must not list it.
        loose = doc::StoryId{document.nextId + 100};
        doc::Story unframed = doc::Story::new_(loose);
        unframed.text = "Not in a frame";
        unframed.paras = std::vector<doc::ParaFormat>{heading};
        document.stories[loose] = std::make_shared<doc::Story>(std::move(unframed));
    }
    // Spells a paragraph target the way the chooser stores it and xref_args reads it: story id,
    // colon, paragraph index counted from 0. Story 7 and index 2 give "7:2".
    std::string key(doc::StoryId story, int para) const { return std::to_string(story.value) + ":" + std::to_string(para); }
};

// ---- the cross-reference chooser

TEST(XrefDialog, ParagraphKeysByFilter) {
    const XrefDocument x;
    std::string cut;
    for (int i = 0; i < 52; ++i) cut += "é";
    // Expected rows in order: the first story's paragraphs, then the second's. Index 0 of the
    // first story is absent because it holds just an anchor mark, and the loose story is absent
    // because no frame shows it.
    const std::vector<XrefParagraph> all = {
        {x.key(x.first, 1), "First heading"},
        {x.key(x.first, 2), "Body text"},
        {x.key(x.first, 3), cut},  // 52 characters, no ellipsis
        {x.key(x.second, 0), "Tab here"},
    };
    // An empty filter and "[All Paragraphs]" both list everything. "[Basic Paragraph]" picks the
    // paragraphs left with a default ParaFormat, here "Body text" and the long one.
    const struct {
        const char* filter;
        std::vector<XrefParagraph> listed;
    } cases[] = {
        {"", all},
        {"[All Paragraphs]", all},
        {"Heading", {all[0], all[3]}},
        {"[Basic Paragraph]", {all[1], all[2]}},
        {"heading", {}},  // names compare exactly
        {"Unused", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(dialogs::xref_paragraphs(x.document, c.filter), c.listed) << c.filter;
    EXPECT_EQ(dialogs::xref_format_names(x.document).front(), x.document.xrefFormats.front().name);
}

// Pins how a target string becomes arguments. Text before the first colon equal to "a" means an
// anchor; otherwise the two halves are story and paragraph. A half that is not a plain number
// becomes 0 rather than an error: "7:x" gives story 7, paragraph 0. Just a target without a colon,
// or one that is not a string, yields no arguments.
TEST(XrefDialog, ConfirmArgumentsByTarget) {
    // One leading plus sign is accepted, two are not, and spaces are not trimmed, so " 1:2 " gives
    // 0 and 0. In "1:2:3" the second half is "2:3", which does not parse, hence paragraph 0. The
    // largest 64-bit value passes and the next one falls to 0.
    const struct {
        Value target;
        std::optional<Value> sent;
    } cases[] = {
        {"a:12", Value{{"anchor", 12}, {"format", "F"}}},
        {"7:x", Value{{"story", 7}, {"para", 0}, {"format", "F"}}},
        {"3:+2", Value{{"story", 3}, {"para", 2}, {"format", "F"}}},
        {"+3:2", Value{{"story", 3}, {"para", 2}, {"format", "F"}}},
        {"a:", Value{{"anchor", 0}, {"format", "F"}}},
        {":", Value{{"story", 0}, {"para", 0}, {"format", "F"}}},
        {"a:18446744073709551615", Value{{"anchor", 18446744073709551615ull}, {"format", "F"}}},
        {"a:18446744073709551616", Value{{"anchor", 0}, {"format", "F"}}},  // beyond 64 bits
        {"a:-1", Value{{"anchor", 0}, {"format", "F"}}},
        {"a:++1", Value{{"anchor", 0}, {"format", "F"}}},
        {"1:2:3", Value{{"story", 1}, {"para", 0}, {"format", "F"}}},  // split at the first colon
        {" 1:2 ", Value{{"story", 0}, {"para", 0}, {"format", "F"}}},
        {"A:5", Value{{"story", 0}, {"para", 5}, {"format", "F"}}},  // only "a" names an anchor
        {"12", std::nullopt},
        {"", std::nullopt},
        {12, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::xref_args(with("insertXref", {{"target", c.target}, {"format", "F"}})), c.sent)
            << c.target.dump();
}

// Presses OK three times on one app: with no target, with a format the document lacks, and with a
// real anchor and format. The first two must leave the dialog open with a status; the third closes
// it.
TEST(XrefDialog, OkWithoutDestinationKeepsTheDialog) {
    XrefDocument x;
    BrivaneApp app{brivane::engine::Session()};
    // The empty language selects the English texts that the status is compared with.
    app.ui_state.language = "";
    // The document is moved out of x here, so from now on it is read through the session. x.key,
    // x.intro and the story ids stay usable because they are plain numbers.
    app.session.add_document(brivane::engine::DocState::new_(std::move(x.document)));
    // The insertion needs a text selection. It names the second story, and that is the story whose
    // references are counted at the end.
    app.session.active_state()->selection.text = doc::TextSel{x.second, 0, 0, x.frame, std::nullopt};
    std::vector<std::string> ran;
    // Records the id of each command as it is run, including one the engine then refuses.
    app.on_run = [&](std::string_view id, const Value&) { ran.emplace_back(id); };
    const Dialog none = Dialog::new_("insertXref", {{"style", "Heading"}, {"format", "Page Number"}});
    app.ui_state.open_dialog = none;
    EXPECT_EQ(dialogs::confirm(app), std::unexpected(std::string("no destination chosen")));
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(app.ui_state.open_dialog);
    // Comparing the whole dialog shows that the refusal adds a status and changes nothing else:
    // the style filter and the chosen format survive.
    Dialog kept = none;
    kept.fields["status"] = "Choose a destination paragraph or text anchor.";
    EXPECT_EQ(*app.ui_state.open_dialog, kept);
    // A format the document lacks: the engine refuses, and the dialog stays with its error.
    Dialog bad = Dialog::new_("insertXref", {{"target", x.key(x.first, 2)}, {"format", "Nope"}});
    // The target is a real paragraph, so the format name is the one thing left to refuse.
    app.ui_state.open_dialog = bad;
    const dialogs::Confirmed refused = dialogs::confirm(app);
    ASSERT_FALSE(refused);
    ASSERT_TRUE(app.ui_state.open_dialog);
    // The engine's error is not shown raw: it is turned into a sentence and its quote marks are
    // set for the language before it becomes the status.
    EXPECT_EQ(app.ui_state.open_dialog->s("status"),
              brivane::ui::i18n::quote_marks("", brivane::engine::as_sentence(refused.error())));
    EXPECT_EQ(app.ui_state.open_dialog->s("target"), x.key(x.first, 2));
    // The anchor: inserted, the dialog closed.
    const std::string format = app.session.active_state()->doc->xrefFormats.front().name;
    app.ui_state.open_dialog = Dialog::new_("insertXref", {{"target", "a:" + std::to_string(x.intro)}, {"format", format}});
    const dialogs::Confirmed done = dialogs::confirm(app);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ((*done)["target"], x.intro);
    EXPECT_FALSE(app.ui_state.open_dialog);
    // Two runs for three presses: the press without a destination never reached the engine, while
    // the refused insert and the successful one each did.
    EXPECT_EQ(ran, (std::vector<std::string>{"xref.insert", "xref.insert"}));
    // One reference in the story, so the refused insert left none behind.
    EXPECT_EQ(app.session.active_state()->doc->story(x.second)->xrefs.size(), 1u);
}

TEST(XrefDialogWindow, ChoosesParagraphsAnchorsAndFormat) {
    XrefDocument x;
    Window w(Dialog::new_("insertXref", Value::object()));
    const std::string format = x.document.xrefFormats.front().name;
    // Gives the window a copy of the fixture's document, so x stays whole and its ids match what
    // the rows show. The rows change at the next settle, which draws the frames.
    w.app.session.active_state()->doc = std::make_shared<const doc::Document>(x.document);
    w.settle();
    EXPECT_EQ(w.dialog().s("format"), format);  // the first format, once shown
    // The dialog was opened without a style field, and that reads as no filter.
    EXPECT_TRUE(w.widget("[All Paragraphs]")->checked);
    for (const char* key : {"Link To:", "Cross-Reference Format", "Format:"}) EXPECT_TRUE(w.has(key)) << key;
    const std::string heading = x.key(x.first, 1), body = x.key(x.first, 2), loose = x.key(x.loose, 0);
    // Rows are looked up by their target key, not by their text, so two paragraphs with the same
    // words would remain distinct.
    EXPECT_TRUE(w.has(heading) && w.has(body));
    EXPECT_FALSE(w.has(loose));
    EXPECT_EQ(w.widget(heading)->text, "First heading");
    ASSERT_TRUE(w.click(body));
    EXPECT_EQ(w.dialog().s("target"), body);
    EXPECT_TRUE(w.widget(body)->checked);
    // The filter hides the chosen paragraph and keeps it as the target.
    ASSERT_TRUE(w.click("Heading"));
    EXPECT_EQ(w.dialog().s("style"), "Heading");
    EXPECT_FALSE(w.has(body));
    EXPECT_EQ(w.dialog().s("target"), body);
    ASSERT_TRUE(w.click("[All Paragraphs]"));
    EXPECT_EQ(w.dialog().s("style"), "[All Paragraphs]");
    EXPECT_TRUE(w.has(body));
    // Anchor mode lists the anchors by name; the paragraph chosen stays until one is picked.
    w.app.ui_state.open_dialog->fields["linkTo"] = "anchor";
    // The field was set directly instead of through a click, so frames must run before the list of
    // anchors replaces the paragraphs.
    w.settle();
    EXPECT_FALSE(w.has(body));
    const std::string intro = "a:" + std::to_string(x.intro);
    ASSERT_TRUE(w.has(intro));
    EXPECT_EQ(w.widget(intro)->text, "Intro");
    // The target is still the paragraph's key, which matches no anchor, so no row is ticked.
    EXPECT_FALSE(w.widget(intro)->checked);
    ASSERT_TRUE(w.click(intro));
    EXPECT_EQ(w.dialog().s("target"), intro);
    EXPECT_EQ(w.dialog().s("format"), format);
    EXPECT_TRUE(w.ran().empty());  // choosing sends nothing
}

TEST(XrefDialogWindow, EmptyDocumentShowsTheNoteAndNoFormat) {
    Window w(Dialog::new_("insertXref", {{"linkTo", "anchor"}, {"target", "a:3"}}));
    doc::Document d = brivane::engine::testing::document();
    // With no formats there is no first one to fill in, and the body must cope with the empty
    // list.
    d.xrefFormats.clear();
    w.app.session.active_state()->doc = std::make_shared<const doc::Document>(std::move(d));
    w.app.ui_state.open_dialog->fields["format"] = "";  // the first frames had the fixture's formats
    w.settle();
    EXPECT_TRUE(w.has("No text anchors in this document."));
    EXPECT_EQ(w.dialog().s("format"), "");
    // The arguments come from the fields alone. Anchor 3 is sent although the document has no
    // anchors, and the empty format is sent as it stands.
    EXPECT_EQ(dialogs::xref_args(w.dialog()), (Value{{"anchor", 3}, {"format", ""}}));
}

// ---- Find/Replace Font

TEST(FindFontDialog, ListHeaderAndArguments) {
    using dialogs::FontEntry;
    // Entries of mixed quality. A font counts as missing when either flag is the boolean true, so
    // Arial counts through styleMissing, while the text "true" does not. A family that is not a
    // string reads as empty, and an entry that is not an object still takes a row with blank
    // names.
    const Dialog listed = with("findFont", {{"_fonts",
                                             {{{"family", "Arial"}, {"style", "Bold"}, {"missing", false}, {"styleMissing", true}},
                                              {{"family", "DejaVu Sans"}, {"style", "Book"}},
                                              3,
                                              {{"family", 7}, {"style", "X"}, {"missing", true}},
                                              {{"family", "Gone"}, {"style", "Italic"}, {"missing", "true"}}}}});
    const std::vector<FontEntry> fonts = dialogs::font_entries(listed);
    EXPECT_EQ(fonts, (std::vector<FontEntry>{{"Arial", "Bold", true},
                                             {"DejaVu Sans", "Book", false},
                                             {"", "", false},
                                             {"", "X", true},
                                             {"Gone", "Italic", false}}));
    EXPECT_EQ(dialogs::font_row_text(fonts[0]), "\u26A0 Arial Bold");
    EXPECT_EQ(dialogs::font_row_text(fonts[1]), "DejaVu Sans Book");
    // All five entries count, the blank one included. The two missing are Arial Bold and the
    // nameless "X".
    EXPECT_EQ(dialogs::font_count_header("", fonts), "Fonts in Document: 5    Missing: 2");
    // A null list is treated as an empty one.
    EXPECT_TRUE(dialogs::font_entries(with("findFont", {{"_fonts", nullptr}})).empty());
    EXPECT_EQ(dialogs::font_count_header("", {}), "Fonts in Document: 0    Missing: 0");

    // Both families must be present and not empty, or nothing is sent. Styles are optional, and an
    // empty one is left out of the arguments instead of being sent as an empty string.
    const struct {
        Value fields;
        std::optional<Value> sent;
    } cases[] = {
        {{{"family", "Arial"}, {"style", "Bold"}, {"toFamily", "DejaVu Sans"}, {"toStyle", "Book"}},
         Value{{"family", "Arial"}, {"style", "Bold"}, {"toFamily", "DejaVu Sans"}, {"toStyle", "Book"}}},
        // An empty replacement style keeps each run's style; an empty style matches every style.
        {{{"family", "Arial"}, {"style", "Bold"}, {"toFamily", "DejaVu Sans"}, {"toStyle", ""}},
         Value{{"family", "Arial"}, {"style", "Bold"}, {"toFamily", "DejaVu Sans"}}},
        {{{"family", "Arial"}, {"toFamily", "DejaVu Sans"}}, Value{{"family", "Arial"}, {"toFamily", "DejaVu Sans"}}},
        {{{"family", "Arial"}, {"style", "Bold"}, {"toFamily", ""}, {"toStyle", "Book"}}, std::nullopt},
        {{{"family", ""}, {"toFamily", "DejaVu Sans"}}, std::nullopt},
        {Value::object(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dialogs::find_font_args(with("findFont", c.fields)), c.sent) << c.fields.dump();
}

TEST(FindFontDialog, OkRunsOnlyWithBothFamilies) {
    BrivaneApp app = Window::with_document();
    std::vector<std::string> ran;
    app.on_run = [&](std::string_view id, const Value&) { ran.emplace_back(id); };
    app.ui_state.open_dialog = with("findFont", {{"family", "Arial"}, {"toFamily", ""}});
    // Without a replacement family OK succeeds with a null result and closes the dialog, unlike
    // the cross-reference dialog, which stays open when its choice is incomplete.
    EXPECT_EQ(dialogs::confirm(app), Value());
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(app.ui_state.open_dialog);
    app.ui_state.open_dialog = with("findFont", {{"family", "Arial"}, {"toFamily", "DejaVu Sans"}});
    const dialogs::Confirmed done = dialogs::confirm(app);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(ran, std::vector<std::string>{"font.replace"});
    EXPECT_FALSE(app.ui_state.open_dialog);
}

TEST(FindFontDialogWindow, ListFetchedOnceAndRowsChosen) {
    Window w(Dialog::new_("findFont", Value::object()));
    // The dialog was opened without a list, so the window's first frames must have fetched it. The
    // check is an ASSERT because at() on a missing key would throw.
    ASSERT_TRUE(w.dialog().fields.contains("_fonts"));
    EXPECT_TRUE(w.dialog().fields.at("_fonts").is_array());
    // The kept list is what shows: it is not asked for again.
    w.app.ui_state.open_dialog->fields["_fonts"] = {
        {{"family", "Gone"}, {"style", "Bold"}, {"missing", true}},
        {{"family", "DejaVu Sans"}, {"style", "Book"}},
        {{"family", "DejaVu Sans"}, {"style", "Book"}},
    };
    w.settle();
    EXPECT_TRUE(w.has("Fonts in Document: 3    Missing: 1"));
    ASSERT_TRUE(w.has("\u26A0 Gone Bold"));
    ASSERT_TRUE(w.click("DejaVu Sans Book"));
    EXPECT_EQ(w.dialog().s("family"), "DejaVu Sans");
    EXPECT_EQ(w.dialog().s("style"), "Book");
    std::size_t selected = 0;
    // The two equal entries share one key, so looking up a single widget could not tell them
    // apart. Counting in the last frame finds both, since a row is ticked by family and style
    // rather than by position.
    for (const auto& r : w.driver.log().last())
        if (r.key == "DejaVu Sans Book" && r.checked) ++selected;
    EXPECT_EQ(selected, 2u);  // both entries of the same font
    ASSERT_TRUE(w.click("\u26A0 Gone Bold"));
    EXPECT_EQ(w.dialog().s("family"), "Gone");
    EXPECT_EQ(w.dialog().s("style"), "Bold");
    for (const char* key : {"Replace With", "Font Family:", "Font Style:", "OK changes all: text and paragraph/character styles."})
        EXPECT_TRUE(w.has(key)) << key;
    // Neither fetching the list nor choosing rows counts as a command run; just OK changes the
    // document.
    EXPECT_TRUE(w.ran().empty());
}

// ---- User Dictionary

TEST(UserDictionaryWindow, AddRemoveAndRefusals) {
    Window w(Dialog::new_("userDictionary", {{"word", ""}}));
    for (const char* key : {"Hyphenation Exceptions", "word", "Add"}) EXPECT_TRUE(w.has(key)) << key;
    // Blank: nothing is sent.
    ASSERT_TRUE(w.click("Add"));
    // Spaces alone count as blank, the same as the empty field before.
    w.app.ui_state.open_dialog->fields["word"] = "   ";
    w.settle();
    ASSERT_TRUE(w.click("Add"));
    EXPECT_TRUE(w.ran().empty());
    // Trimmed, sent, the field emptied, the list shows it.
    ASSERT_TRUE(w.click("word"));
    // The click above gives the field the keyboard focus, which the typing depends on. The outer
    // spaces must be trimmed, while the "~" marks inside the word must reach the engine.
    w.driver.type("  ex~am~ple ");
    w.driver.settle();
    ASSERT_TRUE(w.click("Add"));
    EXPECT_EQ(w.ran(), std::vector<std::string>{"hyphenation.addException"});
    EXPECT_EQ(w.last_args(), (Value{{"word", "ex~am~ple"}}));
    EXPECT_EQ(w.dialog().s("word"), "");
    EXPECT_TRUE(w.has("ex~am~ple"));
    EXPECT_EQ(dialogs::hyphenation_exceptions(w.app), std::vector<std::string>{"ex~am~ple"});
    // A word the engine refuses stays for mending; the status says why.
    w.app.ui_state.open_dialog->fields["word"] = " ~~ ";
    w.settle();
    // " ~~ " is not blank, so it passes the dialog's own check and the engine refuses it. The
    // field keeps its spaces because it is emptied only after a successful add.
    ASSERT_TRUE(w.click("Add"));
    EXPECT_EQ(w.dialog().s("word"), " ~~ ");
    EXPECT_TRUE(w.app.ui_state.status_text.starts_with("User Dictionary: ")) << w.app.ui_state.status_text;
    EXPECT_NE(w.app.ui_state.status_text.find("Missing word"), std::string::npos) << w.app.ui_state.status_text;
    // A single word is listed, so there is one Remove button and the label is enough to find it.
    ASSERT_TRUE(w.click("Remove"));
    EXPECT_EQ(w.ran().back(), "hyphenation.removeException");
    EXPECT_EQ(w.last_args(), (Value{{"word", "ex~am~ple"}}));
    EXPECT_FALSE(w.has("ex~am~ple"));
    EXPECT_FALSE(w.has("Remove"));
    // OK runs nothing and closes.
    const std::size_t sent = w.ran().size();
    // An error does not by itself keep a dialog open. This one has no OK action, so confirm
    // reports it as unknown and still closes it, whereas a refused cross-reference stays.
    EXPECT_EQ(dialogs::confirm(w.app), std::unexpected(std::string("unknown dialog userDictionary")));
    EXPECT_EQ(w.ran().size(), sent);
    EXPECT_FALSE(w.app.ui_state.open_dialog);
}

// ---- Place PDF and Import Options

TEST(PlaceDialogs, ConfirmArgumentsByFieldMap) {
    using Args = Value (*)(const Dialog&);
    // The function pointer lets both argument builders share one table. A PDF page is at least 1:
    // "0", "abc" and "-4" all give 1, and 2.9 is cut to 2. A missing or empty crop becomes "crop".
    // For imports, removeStyles must be a real boolean, "map" is sent as "styleMap", and a missing
    // map becomes an empty object.
    const struct {
        const char* name;
        Args args;
        Value fields;
        Value sent;
    } cases[] = {
        {"pdf: as typed", &dialogs::pdf_import_args, {{"path", "/a.pdf"}, {"page", "3"}, {"crop", "bleed"}},
         {{"path", "/a.pdf"}, {"pdfPage", 3}, {"pdfCrop", "bleed"}}},
        {"pdf: page 0, empty crop", &dialogs::pdf_import_args, {{"path", "/a.pdf"}, {"page", "0"}, {"crop", ""}},
         {{"path", "/a.pdf"}, {"pdfPage", 1}, {"pdfCrop", "crop"}}},
        {"pdf: page abc, no crop", &dialogs::pdf_import_args, {{"path", "/a.pdf"}, {"page", "abc"}},
         {{"path", "/a.pdf"}, {"pdfPage", 1}, {"pdfCrop", "crop"}}},
        {"pdf: a fraction, a number field", &dialogs::pdf_import_args, {{"page", 2.9}, {"crop", "media"}},
         {{"path", ""}, {"pdfPage", 2}, {"pdfCrop", "media"}}},
        {"pdf: an unknown box goes to the engine", &dialogs::pdf_import_args, {{"page", "-4"}, {"crop", "poster"}},
         {{"path", ""}, {"pdfPage", 1}, {"pdfCrop", "poster"}}},
        {"import: mapped", &dialogs::import_options_args,
         {{"path", "/a.docx"}, {"removeStyles", false}, {"styleConflicts", "redefine"}, {"map", {{"Body", "Text"}}}},
         {{"path", "/a.docx"}, {"removeStyles", false}, {"styleConflicts", "redefine"}, {"styleMap", {{"Body", "Text"}}}}},
        {"import: no map", &dialogs::import_options_args, {{"path", "/a.rtf"}, {"removeStyles", true}},
         {{"path", "/a.rtf"}, {"removeStyles", true}, {"styleConflicts", ""}, {"styleMap", Value::object()}}},
        {"import: a text flag is false", &dialogs::import_options_args, {{"removeStyles", "true"}, {"map", Value::object()}},
         {{"path", ""}, {"removeStyles", false}, {"styleConflicts", ""}, {"styleMap", Value::object()}}},
    };
    // The dialog id is a dummy "x": the result depends on the fields.
    for (const auto& c : cases) EXPECT_EQ(c.args(with("x", c.fields)), c.sent) << c.name;
}

TEST(PlaceDialogs, LabelsAndTheOpenersMap) {
    // Names compare exactly, so "Art" with a capital is unknown and falls back to "Crop", as the
    // empty name does.
    const struct {
        const char* box;
        const char* label;
    } boxes[] = {{"crop", "Crop"}, {"trim", "Trim"}, {"bleed", "Bleed"}, {"art", "Art"},
                 {"media", "Media"}, {"", "Crop"},   {"Art", "Crop"}};
    for (const auto& b : boxes) EXPECT_EQ(dialogs::crop_label(b.box), b.label) << b.box;
    EXPECT_EQ(dialogs::pdf_page_label("", with("pdfImport", {{"pages", 12}})), "Page (1\u201312):");
    // A page count that is missing or not a number reads as 1, so the range never ends before it
    // starts.
    EXPECT_EQ(dialogs::pdf_page_label("", with("pdfImport", Value::object())), "Page (1\u20131):");
    EXPECT_EQ(dialogs::pdf_page_label("", with("pdfImport", {{"pages", "x"}})), "Page (1\u20131):");
    // Entries that are not strings are skipped in both the count and the names: three entries, one
    // of them a number, give 2.
    EXPECT_EQ(dialogs::conflicts_label("", with("importOptions", {{"conflicts", {"Body", 3, "Title"}}})),
              "2 conflict(s): Body, Title");
    EXPECT_EQ(dialogs::conflicts_label("fr", with("importOptions", {{"conflicts", {"Body"}}})), "1 conflit(s) : Body");
    EXPECT_EQ(dialogs::conflicts_label("", with("importOptions", {{"conflicts", Value::array()}})), "No conflicts");
    // A bare string is not taken as a list of one; it counts as no conflicts.
    EXPECT_EQ(dialogs::conflicts_label("", with("importOptions", {{"conflicts", "Body"}})), "No conflicts");
    // The opener's style map stays one object (mappings are stored in it), the empty one too.
    for (const Value& map : {Value::object(), Value{{"Body", "Text"}}}) {
        // Dialog::new_ is called here rather than the helper, because the test is about how it
        // stores an object nested in the opener's fields.
        const Dialog d = Dialog::new_("importOptions", {{"path", "/a.docx"}, {"map", map}});
        ASSERT_TRUE(d.fields.contains("map")) << map.dump();
        EXPECT_EQ(d.fields.at("map"), map);
    }
}

TEST(PlaceDialogsWindow, CropBoxList) {
    Window w(Dialog::new_("pdfImport", {{"path", "/tmp/many.pdf"}, {"page", "1"}, {"pages", 12}}));
    for (const char* key : {"/tmp/many.pdf", "Page (1\u201312):", "page", "Crop to:"}) EXPECT_TRUE(w.has(key)) << key;
    ASSERT_TRUE(w.click("Crop"));  // the closed list shows the crop box
    ASSERT_TRUE(w.has("Media"));
    // No crop was given on opening, so the list falls back to "Crop" and ticks it.
    EXPECT_TRUE(w.widget("Crop")->checked);
    ASSERT_TRUE(w.click("Media"));
    // The field holds the lowercase name that is sent on, not the label on screen.
    EXPECT_EQ(w.dialog().s("crop"), "media");
    EXPECT_TRUE(w.has("Media"));
    // The closed list shows just its current choice. Keys match whole, so the "Crop to:" label
    // still on screen does not count as "Crop".
    EXPECT_FALSE(w.has("Crop"));
}

TEST(PlaceDialogsWindow, StyleMappingAndRemoveStyles) {
    Window w(Dialog::new_("importOptions", {{"path", "/tmp/a.docx"},
                                            {"styles", {"Body", "Title"}},
                                            {"conflicts", {"Body"}},
                                            {"styleConflicts", "useExisting"},
                                            {"removeStyles", false},
                                            {"map", Value::object()}}));
    for (const char* key : {"Style Name Conflicts", "1 conflict(s): Body", "Style Mapping", "Body", "Title"})
        EXPECT_TRUE(w.has(key)) << key;
    // This label stands for the stored value "useExisting", as "Auto Rename" does for
    // "autoRename".
    EXPECT_TRUE(w.widget("Use Document Style Definition")->checked);
    ASSERT_TRUE(w.click("Auto Rename"));
    EXPECT_EQ(w.dialog().s("styleConflicts"), "autoRename");
    // The last "(import)" list is Title's: choosing a document style maps it.
    ASSERT_TRUE(w.click("(import)"));
    ASSERT_TRUE(w.click("[Basic Paragraph]"));
    // The key is the imported style and the value the document's. Body, left at "(import)", has no
    // entry.
    EXPECT_EQ(w.dialog().fields.at("map"), (Value{{"Title", "[Basic Paragraph]"}}));
    // Back to "(import)": the entry goes, rather than the word being stored.
    ASSERT_TRUE(w.click("[Basic Paragraph]"));
    ASSERT_TRUE(w.click("(import)"));
    EXPECT_EQ(w.dialog().fields.at("map"), Value::object());
    // Removing styles hides the rest; the choices made are kept for when it is unticked.
    ASSERT_TRUE(w.click("Remove Styles and Formatting from Text and Tables"));
    EXPECT_TRUE(w.dialog().b("removeStyles"));
    EXPECT_FALSE(w.has("Style Mapping"));
    EXPECT_FALSE(w.has("Auto Rename"));
    ASSERT_TRUE(w.click("Remove Styles and Formatting from Text and Tables"));
    // The choice comes back because hiding the section does not clear its fields.
    EXPECT_TRUE(w.widget("Auto Rename")->checked);
    EXPECT_TRUE(w.ran().empty());
}

// Opens the dialog with text where the style map should be. Choosing a mapping must neither fail
// nor replace that text with a new object.
TEST(PlaceDialogsWindow, MappingWithoutAMapObjectStoresNothing) {
    Window w(Dialog::new_("importOptions", {{"path", "/tmp/a.docx"}, {"styles", {"Body"}}, {"map", "broken"}}));
    EXPECT_TRUE(w.has("No conflicts"));
    ASSERT_TRUE(w.click("(import)"));
    ASSERT_TRUE(w.click("[Basic Paragraph]"));
    EXPECT_EQ(w.dialog().fields.at("map"), "broken");
    // The list draws its choice from the map, and nothing was stored, so it shows "(import)"
    // again.
    EXPECT_TRUE(w.has("(import)"));
}

}  // namespace dialogs_xref_fonts_test
