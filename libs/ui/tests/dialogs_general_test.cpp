// The general dialogs: what OK sends for each (a table of field maps), the QR code's placement,
// the menu list's filter, Go to Page and the other failures that keep the dialog open with its
// status, the print and colour-settings confirmations, and the bodies driven through frames
// (Find/Change's buttons and status lines, the QR rows by type, the menu check boxes, the print
// rows).
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "color/cms.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "engine/error.h"
#include "engine/tests/fixture.h"
#include "support/dialog_window.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/find.h"
#include "ui/dialogs/general.h"
#include "ui/dialogs/menus_dialog.h"
#include "ui/dialogs/objects.h"
#include "ui/dialogs/export_pdf.h"
#include "ui/dialogs/page_names.h"
#include "ui/dialogs/print.h"
#include "ui/i18n.h"
#include "ui/kit/text_field.h"
#include "ui/menus/table.h"

namespace dialogs_general_test {

namespace dialogs = brivane::ui::dialogs;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using brivane::ui::testing::FrameDriver;

// Serves twice as a limit: as a page index far past the end of a document, and as the count of
// copies that a request above 64 bits is cut down to.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// An app whose session holds no document, for the failures that come from having none. The
// language is set here, so the status texts compared below do not depend on what the app starts
// with.
BrivaneApp bare_app() {
    BrivaneApp app{brivane::engine::Session()};
    app.ui_state.language = "";
    return app;
}

// Adds a document to the bare app, which gives the session the active state that the helpers below
// read. Without an argument it has one page, so a test about page names or ranges has to ask for
// more.
BrivaneApp app_with_document(std::uint64_t pages = 1) {
    BrivaneApp app = bare_app();
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(pages)));
    return app;
}

// Used where a case needs a field to be absent. Dialog::new_ fills in a dialog's own starting
// values, as the two cases named "the defaults" show, and would hide what the code does without
// them.
Dialog with(std::string id, const Value& fields) { return brivane::ui::testing::dialog_with(std::move(id), fields); }

// A text frame on the first page holding `text`; its story id.
std::uint64_t text_frame(BrivaneApp& app, const std::string& text) {
    // The rectangle gives the two corners in points, so the frame is 264 points square. Asking for
    // text content is what makes the result carry a story id, which the next command and the
    // callers need.
    auto made = app.session.execute("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"}});
    EXPECT_TRUE(made) << made.error().message();
    const std::uint64_t story = (*made)["story"];
    EXPECT_TRUE(app.session.execute("story.setText", {{"story", story}, {"text", text}}));
    return story;
}

// Needs an active document. A story that is not found reads as "?", so a wrong id shows up as a
// failed comparison and not as a null pointer followed.
std::string story_text(const BrivaneApp& app, std::uint64_t story) {
    const auto* s = app.session.active_state()->doc->story(brivane::doc::StoryId{story});
    return s ? s->text.str() : std::string("?");
}

// ---- what OK sends

TEST(GeneralDialogs, ConfirmArgumentsByFieldMap) {
    using Args = Value (*)(const Dialog&);
    // One row for each reading of the fields, kept apart by name because the loop below reports
    // that name on failure. The interesting part is what type a field has: the same value means
    // one thing as a JSON number and another as a typed text.
    const struct {
        const char* name;
        // The functions listed take the dialog and nothing else, with no session or app, so what
        // they return can be checked without opening a dialog or running a command.
        Args args;
        // A number is a measure in points, a text is read with units and counts in picas without
        // one. In the first row x is the text "10", which that field does not read, so it is 0;
        // the absent width is 72; the height "2" is 24 points, so the bottom edge is 20 + 24 = 44.
        // In the second, "1 in" is 72 points and the right edge 5 + 72 = 77. In the third, 1e308 +
        // 1e308 overflows to infinity, which JSON cannot hold.
        Value fields;
        // The whole object is compared, so a key too many fails as well as one too few. Counts
        // drop their fraction before the floor applies ("3.9" columns gives 3, "-4" gives 0). A
        // flag has to be a JSON boolean: the text "true" for bpc or wholeWord is sent as false.
        // For print, range "all" sends null pages, whatever is typed in the pages field.
        Value sent;
    } cases[] = {
        {"rectangle: width absent is 72 points, a text x is 0", &dialogs::frame_size_args,
         {{"x", "10"}, {"y", 20}, {"height", "2"}, {"shape", "rectangle"}, {"content", "text"}},
         {{"spread", 0}, {"shape", "rectangle"}, {"content", "text"}, {"rect", {0.0, 20.0, 72.0, 44.0}}}},
        {"rectangle: the spread raw, a measure in units", &dialogs::frame_size_args,
         {{"x", 5}, {"y", 5}, {"width", "1 in"}, {"height", 36}, {"spread", 2}},
         {{"spread", 2}, {"rect", {5.0, 5.0, 77.0, 41.0}}}},
        {"rectangle: an infinite coordinate is null", &dialogs::frame_size_args,
         {{"x", 1e308}, {"width", 1e308}},
         {{"spread", 0}, {"rect", {1e308, 0.0, nullptr, 72.0}}}},
        {"polygon: text sides, floor 0", &dialogs::polygon_settings_args, {{"sides", " 8 "}, {"starInset", "25"}},
         {{"sides", 8}, {"starInset", 25.0}}},
        {"polygon: negative sides and a fraction", &dialogs::polygon_settings_args, {{"sides", -2}, {"starInset", 12.5}},
         {{"sides", 0}, {"starInset", 12.5}}},
        {"polygon: unreadable sides and inset", &dialogs::polygon_settings_args, {{"sides", "many"}, {"starInset", "x"}},
         {{"sides", 6}, {"starInset", 0.0}}},
        {"polygon: 1e400 reads as absent", &dialogs::polygon_settings_args, {{"sides", "1e400"}},
         {{"sides", 6}, {"starInset", 0.0}}},
        {"text frame options: the defaults", &dialogs::text_frame_options_args,
         Dialog::new_("textFrameOptions", Value::object()).to_value()["fields"],
         {{"columns", 1}, {"gutter", 12.0}, {"inset", 0.0}, {"verticalJustification", "top"}}},
        {"text frame options: typed", &dialogs::text_frame_options_args,
         {{"columns", "3.9"}, {"gutter", "2p"}, {"inset", "x"}, {"verticalJustification", "justify"}},
         {{"columns", 3}, {"gutter", 24.0}, {"inset", 0.0}, {"verticalJustification", "justify"}}},
        {"text frame options: columns below 0 and unreadable", &dialogs::text_frame_options_args,
         {{"columns", "-4"}, {"gutter", "bad"}},
         {{"columns", 0}, {"gutter", 12.0}, {"inset", 0.0}}},
        {"create table: the defaults", &dialogs::insert_table_args,
         Dialog::new_("insertTable", Value::object()).to_value()["fields"],
         {{"rows", 4}, {"cols", 4}, {"headerRows", 0}, {"footerRows", 0}}},
        {"create table: floors", &dialogs::insert_table_args,
         {{"bodyRows", "0"}, {"columns", -3}, {"headerRows", "-1"}, {"footerRows", 2.9}},
         {{"rows", 1}, {"cols", 1}, {"headerRows", 0}, {"footerRows", 2}}},
        {"create table: cleared and unreadable", &dialogs::insert_table_args,
         {{"bodyRows", ""}, {"columns", "abc"}, {"headerRows", "1e400"}},
         {{"rows", 1}, {"cols", 1}, {"headerRows", 0}, {"footerRows", 0}}},
        {"ruby", &dialogs::ruby_args, {{"text", "かんじ"}}, {{"text", "かんじ"}}},
        {"ruby: absent is the empty text", &dialogs::ruby_args, Value::object(), {{"text", ""}}},
        {"new workspace", &dialogs::new_workspace_args, {{"name", " Layout "}}, {{"name", " Layout "}}},
        {"colour settings", &dialogs::color_settings_args,
         {{"rgb", "sRGB IEC61966-2.1"}, {"cmyk", "Generic CMYK"}, {"intent", "perceptual"}, {"bpc", "true"}},
         {{"rgb", "sRGB IEC61966-2.1"}, {"cmyk", "Generic CMYK"}, {"intent", "perceptual"}, {"bpc", false}}},
        {"print: all pages, the system printer", &dialogs::print_args,
         {{"printer", ""}, {"copies", 1}, {"range", "all"}, {"pages", "2-3"}, {"spreads", true}},
         {{"printer", nullptr}, {"copies", 1}, {"pages", nullptr}, {"spreads", true}, {"marks", false}, {"bleed", false}}},
        {"print: a range as typed", &dialogs::print_args,
         {{"printer", "Office"}, {"copies", "3"}, {"range", "range"}, {"pages", "3-1,x"}, {"marks", true}},
         {{"printer", "Office"}, {"copies", 3}, {"pages", "3-1,x"}, {"spreads", false}, {"marks", true}, {"bleed", false}}},
        {"print: copies 0", &dialogs::print_args, {{"copies", "0"}},
         {{"printer", nullptr}, {"copies", 1}, {"pages", ""}, {"spreads", false}, {"marks", false}, {"bleed", false}}},
        {"print: copies -2", &dialogs::print_args, {{"copies", "-2"}, {"range", "all"}},
         {{"printer", nullptr}, {"copies", 1}, {"pages", nullptr}, {"spreads", false}, {"marks", false}, {"bleed", false}}},
        {"print: copies 1e400", &dialogs::print_args, {{"copies", "1e400"}, {"range", "all"}},
         {{"printer", nullptr}, {"copies", 1}, {"pages", nullptr}, {"spreads", false}, {"marks", false}, {"bleed", false}}},
        {"print: copies beyond 64 bits saturate", &dialogs::print_args, {{"copies", 1e30}, {"range", "all"}},
         {{"printer", nullptr}, {"copies", MAX}, {"pages", nullptr}, {"spreads", false}, {"marks", false}, {"bleed", false}}},
        {"find/change: the search arguments", &dialogs::search_args,
         {{"find", "colou?r"}, {"change", "color"}, {"grep", true}, {"wholeWord", "true"}, {"scope", "story"}},
         {{"find", "colou?r"}, {"change", "color"}, {"grep", true}, {"caseSensitive", false}, {"wholeWord", false},
          {"scope", "story"}}},
        {"find/change: an object query leaves empty criteria out", &dialogs::object_query,
         {{"objFill", ""}, {"objKind", "shape"}}, {{"kind", "shape"}}},
        {"find/change: both criteria", &dialogs::object_query, {{"objFill", "Red"}, {"objKind", ""}}, {{"fill", "Red"}}},
    };
    // The id "x" belongs to no dialog: the arguments come from the fields alone, so any id would
    // do.
    for (const auto& c : cases) EXPECT_EQ(c.args(with("x", c.fields)), c.sent) << c.name;
    // A page text: a string as typed, another value as its JSON text, "1" when absent.
    EXPECT_EQ(dialogs::page_text(with("goToPage", Value::object())), "1");
    // A number is turned into its JSON text, so 3 becomes "3" and goes the same way as a typed
    // page.
    EXPECT_EQ(dialogs::page_text(with("goToPage", {{"page", 3}})), "3");
    // The space and the plus sign stay. Reading them is left to the step that looks the page up,
    // so that an error can quote exactly what was typed.
    EXPECT_EQ(dialogs::page_text(with("goToPage", {{"page", " +2"}})), " +2");
}

// ---- the QR code

TEST(GeneralDialogs, QrTypesAndPlacement) {
    // An unknown type falls back to the URL entry, so the dialog has fields to draw. The fallback
    // does not change what is sent: confirming with this type still reaches the engine, which
    // refuses it, as EngineRefusalsKeepTheDialog checks.
    EXPECT_EQ(dialogs::qr_type("geo").value, "url");
    // The five are name, org, phone, email and url, the widgets that the vcard body shows in
    // BodiesShowTheirFields.
    EXPECT_EQ(dialogs::qr_type("vcard").fields.size(), 5u);
    EXPECT_EQ(dialogs::qr_types().size(), 5u);
    // Facing pages: page 1 alone, pages 2 and 3 side by side.
    brivane::doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = true;
    const brivane::doc::Document doc = brivane::doc::Document::new_(nd);
    // Stops the test here if the pages are laid out otherwise, since the lines below index the
    // second spread and its second page.
    ASSERT_EQ(doc.spreads.size(), 2u);
    // The position of page 3 inside its spread, taken from the document and not written as a
    // number, so the test does not depend on the default page width.
    const double right = doc.spreads[1]->pages[1].x;
    // With 0 here the left and right pages would share an x, and the case for page index 2 could
    // pass with the wrong page.
    ASSERT_GT(right, 0);
    // Page indexes count from 0 through the whole document, while the spread and x say where that
    // page lies. Index 2 is the right page of spread 1. Index 3 is one past the end and, like the
    // largest value, falls back to the first page of the first spread.
    const struct {
        std::uint64_t page;
        std::uint64_t spread;
        double x;
    } places[] = {{0, 0, doc.spreads[0]->pages[0].x}, {1, 1, doc.spreads[1]->pages[0].x}, {2, 1, right},
                  {3, 0, doc.spreads[0]->pages[0].x}, {MAX, 0, doc.spreads[0]->pages[0].x}};
    for (const auto& p : places) {
        const dialogs::QrPlace at = dialogs::qr_place(doc, p.page);
        EXPECT_EQ(at.spread, p.spread) << p.page;
        EXPECT_EQ(at.x, p.x) << p.page;
    }

    // Nothing selected: the square on the current page is added, over a field of the same name.
    BrivaneApp app = bare_app();
    app.session.add_document(brivane::engine::DocState::new_(doc));
    // Two fields with a purpose: "rect" collides with the key that the placement adds, and "name"
    // belongs to the vcard type while the type in force is the URL one.
    const Dialog d = Dialog::new_("qrCode", {{"rect", "mine"}, {"name", "Ada"}});
    const brivane::engine::DocState* state = app.session.active_state();
    const Value placed = dialogs::qr_code_args(d, state, 2);
    // The square is 144 points wide and starts 36 points in from the page's corner, so it ends at
    // 36 + 144 = 180. The x values are shifted by the page's place in the spread. The typed "mine"
    // is gone, because the placement is written after the fields.
    EXPECT_EQ(placed["rect"], Value::array({right + 36, 36.0, right + 180, 180.0}));
    EXPECT_EQ(placed["spread"], 1);
    // Neither the type nor the content was given above: both are the starting values that
    // Dialog::new_ put in, and they are sent like typed ones.
    EXPECT_EQ(placed["type"], "url");
    EXPECT_EQ(placed["content"], "https://");
    EXPECT_EQ(placed["name"], "Ada");  // the other types' fields go too
    // Without a current page the square goes to the first spread, the same fallback as for a page
    // that does not exist.
    EXPECT_EQ(dialogs::qr_code_args(d, state, std::nullopt)["spread"], 0);
    // Something selected: the fields alone, as they are.
    app.session.active_state()->selection.items = {brivane::doc::ItemId{1}};
    // The page index is passed here too but has no effect: with a selection no rect or spread is
    // computed, and "rect" stays "mine".
    const Value into = dialogs::qr_code_args(d, app.session.active_state(), 2);
    EXPECT_EQ(into, d.to_value()["fields"]);
    // No document: the fields alone (the engine says there is none).
    EXPECT_EQ(dialogs::qr_code_args(d, nullptr, 2), d.to_value()["fields"]);
}

// ---- the menu list

TEST(GeneralDialogs, MenuFilter) {
    // Each item is a menu path and a label, and its key joins the two with a slash. The path may
    // hold a slash of its own, as with the submenu here, so a key cannot be split at its first
    // slash to get them back.
    const std::vector<dialogs::MenuItem> items = {
        {"Edit", "Undo"},       {"File", "Edit Original"},     {"Type", "Insert Special Character"},
        {"View/Screen Mode", "Normal"}, {"Éditions", "Coller"}, {"Window", "Two  Spaces"},
    };
    // Turns the items found into their keys, in the order the filter returns them, so the
    // comparisons below check the order as well as the choice.
    const auto listed = [&](std::string_view query) {
        std::vector<std::string> keys;
        for (const auto& item : dialogs::filter_menu_items(query, items)) keys.push_back(dialogs::menu_item_key(item));
        return keys;
    };
    using Keys = std::vector<std::string>;
    EXPECT_EQ(listed("").size(), items.size());
    // One hit comes from the menu's name and the other from the label. The item under "Éditions"
    // is not found, since an accented letter does not match the plain one.
    EXPECT_EQ(listed("EDIT"), (Keys{"Edit/Undo", "File/Edit Original"}));
    EXPECT_EQ(listed("edit"), listed("EDIT"));
    EXPECT_EQ(listed("ÉDITION"), Keys{"Éditions/Coller"});  // lowered beyond ASCII
    // The word stands in the submenu part of the path, which is searched like the rest.
    EXPECT_EQ(listed("screen"), Keys{"View/Screen Mode/Normal"});
    EXPECT_EQ(listed("  "), Keys{"Window/Two  Spaces"});  // no trimming
    // Finds nothing although "Undo" is in the list: no space comes before the word in the path, in
    // the label or in the slash-joined key. A search over a caption with spaces around its
    // separator would find it.
    EXPECT_EQ(listed(" undo"), Keys{});
    EXPECT_EQ(listed("zzz"), Keys{});
    // The real menu table: "EDIT" finds the Edit menu's items and no item without the word.
    const auto all = brivane::ui::menus::all_menu_items();
    const auto edit = dialogs::filter_menu_items("EDIT", all);
    // Both bounds matter: a filter that finds nothing and a filter that lets everything through
    // would each pass one of these two lines.
    EXPECT_FALSE(edit.empty());
    EXPECT_LT(edit.size(), all.size());
}

// ---- failures keep what was typed

TEST(GeneralDialogs, GoToPageErrorsKeepTheDialog) {
    BrivaneApp app = app_with_document(3);
    // An empty error means that the page is found and the dialog closes. The plus sign counts
    // pages from the start of the document beginning at 1, so "+0" names none and "+3" is the last
    // of the three.
    const struct {
        Value fields;
        std::optional<std::string> error;
    } cases[] = {
        {{{"page", "99"}}, "no page \"99\""},
        {{{"page", ""}}, "no page \"\""},
        {{{"page", "+0"}}, "no page \"+0\""},
        {{{"page", "nowhere"}}, "no page \"nowhere\""},
        {Value::object(), std::nullopt},  // "1"
        {{{"page", "+3"}}, std::nullopt},
        {{{"page", 2}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The app is shared by the cases, so the status is cleared first. Otherwise the text of an
        // earlier failure could stand in for one that this case did not write.
        app.status("");
        // A copy is kept because confirm works on the dialog in the app's state. The comparison at
        // the end needs the fields as they were before it ran.
        const Dialog d = with("goToPage", c.fields);
        app.ui_state.open_dialog = d;
        const dialogs::Confirmed r = dialogs::confirm(app);
        EXPECT_EQ(r.has_value(), !c.error) << c.fields.dump();
        if (!c.error) {
            EXPECT_FALSE(app.ui_state.open_dialog) << c.fields.dump();
            // Past this point the case is a refusal, and each of those has a text in "page". The
            // case without the field has left by here, so the lookup below finds a string.
            continue;
        }
        ASSERT_FALSE(r);
        // The returned error keeps the engine's wording with straight quotes, as in no page "99".
        // The text shown to the user is a second form of it, with a capital and curly quotes, and
        // is compared separately below.
        EXPECT_EQ(r.error(), *c.error);
        // The status bar and the dialog tell it as a sentence, the name typed in the interface's
        // quotes.
        const std::string told = "No page \u201c" + c.fields["page"].get<std::string>() + "\u201d";
        EXPECT_EQ(app.ui_state.status_text, told);
        ASSERT_TRUE(app.ui_state.open_dialog) << c.fields.dump();
        // Built from the copy with one field added, so the comparison fails if confirm changes,
        // drops or adds any other field.
        Dialog expected = d;
        expected.fields["status"] = told;
        EXPECT_EQ(*app.ui_state.open_dialog, expected);  // every field as typed, and the status
    }
    // No document: the same error, the dialog back.
    BrivaneApp none = bare_app();
    none.ui_state.open_dialog = with("goToPage", {{"page", "2"}});
    EXPECT_EQ(dialogs::confirm(none), std::unexpected(std::string("no page \"2\"")));
    EXPECT_TRUE(none.ui_state.open_dialog);
}

// Go to Page takes a parent spread's label as the Pages panel and the page box write it: the
// parent spreads are shown, as editing them shows them; a document page's name shows the
// spreads again.
TEST(GeneralDialogs, GoToPageTakesAParentsLabel) {
    // The steps run in order on one app, each from the view that the step before left, so the
    // order is part of the test.
    BrivaneApp app = app_with_document(3);
    // The third step shows that spaces around the label and its case do not matter. The fourth
    // asks for the parents while they are already shown and expects them to stay, so the label
    // sets the view and does not toggle it.
    const struct {
        const char* page;
        bool parents;
    } steps[] = {{"A-Parent", true}, {"2", false}, {" a-parent ", true}, {"A-Parent", true}, {"+3", false}};
    for (const auto& step : steps) {
        app.ui_state.open_dialog = with("goToPage", {{"page", step.page}});
        const dialogs::Confirmed r = dialogs::confirm(app);
        EXPECT_TRUE(r) << step.page << ": " << r.error();
        EXPECT_EQ(app.session.active_state()->show_parents, step.parents) << step.page;
    }
    // A label no parent has is no page.
    app.ui_state.open_dialog = with("goToPage", {{"page", "B-Parent"}});
    EXPECT_EQ(dialogs::confirm(app), std::unexpected(std::string("no page \"B-Parent\"")));
    // The last step above went back to the document's spreads, and a refused label leaves the view
    // as it was.
    EXPECT_FALSE(app.session.active_state()->show_parents);
}

// Runs each refusal through confirm, and checks the command that was tried, the wording shown, and
// that the dialog comes back with its fields unchanged.
TEST(GeneralDialogs, EngineRefusalsKeepTheDialog) {
    // Each command refuses: no text selection for ruby and tables, an unknown QR type, a range
    // that does not read (nothing is printed), no text frame selected.
    const struct {
        const char* id;
        Value fields;
        // Null means that no command may run at all, because the dialog refuses the input before
        // it gets that far.
        const char* command;
    } cases[] = {
        {"ruby", {{"text", "ruby"}}, "type.ruby"},
        {"insertTable", {{"bodyRows", "2"}}, "table.insert"},
        {"qrCode", {{"type", "geo"}, {"content", "x"}}, "object.qrCode"},
        // A range naming no page is refused before anything is sent to the printer.
        {"print", {{"printer", "Nowhere"}, {"range", "range"}, {"pages", "3-1,x"}, {"copies", 2}}, nullptr},
    };
    for (const auto& c : cases) {
        // A new app for each case, so no status, dialog or selection carries over from the case
        // before.
        BrivaneApp app = app_with_document(2);
        std::vector<std::string> ran;
        // The hook records a command even if the engine then refuses it. That is how the test
        // tells a refusal by the engine, with one id in the list, from a refusal by the dialog,
        // with an empty list.
        app.on_run = [&](std::string_view id, const Value&) { ran.emplace_back(id); };
        const Dialog d = with(c.id, c.fields);
        app.ui_state.open_dialog = d;
        const dialogs::Confirmed r = dialogs::confirm(app);
        ASSERT_FALSE(r) << c.id << ": " << r->dump();
        EXPECT_EQ(ran, c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{}) << c.id;
        // Told as a sentence, with no command name.
        EXPECT_EQ(app.ui_state.status_text, brivane::ui::i18n::quote_marks("", brivane::engine::as_sentence(r.error())))
            << c.id;
        // Engine errors can begin with the command's name in backquotes, which must not reach the
        // user. The print case has no command in the table, so the name it would have used is
        // looked for instead.
        EXPECT_EQ(app.ui_state.status_text.find('`' + std::string(c.command ? c.command : "file.print")), std::string::npos)
            << c.id;
        // Print and Export PDF read page ranges in the same way, so the name of the other command
        // is ruled out as well.
        EXPECT_EQ(app.ui_state.status_text.find("`file.exportPdf`"), std::string::npos) << c.id;
        ASSERT_TRUE(app.ui_state.open_dialog) << c.id;
        EXPECT_EQ(app.ui_state.open_dialog->s("status"), app.ui_state.status_text) << c.id;
        // The status is the one field that a refusal may add. It is taken out of a copy, and the
        // rest has to equal what was typed.
        auto kept = app.ui_state.open_dialog->fields;
        kept.erase("status");
        EXPECT_EQ(kept, d.fields) << c.id;
    }
}

// The Print and Export PDF dialogs' page ranges name pages as the window does; the commands get
// their positions. Pages i-iii, then 1-3 in a section of their own.
TEST(GeneralDialogs, PageRangesAsTheWindowNamesThem) {
    // Six pages in two sections. Section starts are page indexes from 0, so positions 1 to 6 carry
    // the names i, ii, iii, 1, 2, 3. A name and a position then differ for each of the last three
    // pages, which lets the cases tell them apart.
    brivane::doc::Document d = brivane::engine::testing::document(6);
    brivane::doc::Section roman;
    roman.start = 0;
    roman.startNumber = 1;
    roman.style = brivane::doc::NumberStyle::LowerRoman;
    brivane::doc::Section body;
    body.start = 3;
    body.startNumber = 1;
    d.sections = {roman, body};
    brivane::ui::Services services;
    // A fixed path stands in for the user's choice in the save dialog, so the export goes on
    // without waiting for anyone.
    services.save_file = [](const std::string&) { return std::optional<std::string>("/out/range.pdf"); };
    // Reports success and drops the bytes, so the export runs to its end without touching the
    // disk.
    services.write_file = [](const std::string&, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
        return {};
    };
    // Built here and not with bare_app because the services have to be handed over when the app is
    // made.
    BrivaneApp app{brivane::engine::Session(), std::move(services)};
    app.ui_state.language = "";
    app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
    using R = std::expected<std::string, std::string>;
    // "ii-iii, 2" is positions 2 and 3, then the page named 2 at position 5, hence "2-3,5". "+6"
    // is a position already and stays 6, and "+6, i" keeps its order. An open end stays open: "2-"
    // gives "5-". Reversal is judged on positions, and a refusal repeats the names as typed. "all"
    // and a blank text pass through as they are.
    const struct {
        const char* language;
        const char* typed;
        R positions;
    } cases[] = {
        {"", "all", "all"},
        {"", " ", " "},
        {"", "ii-iii, 2", "2-3,5"},
        {"", "1-3", "4-6"},
        {"", "2-", "5-"},
        {"", "-ii", "-2"},
        {"", "+6, i", "6,1"},
        {"", "iii-i", std::unexpected(std::string("Range iii-i is reversed"))},
        {"", "i, iv", std::unexpected(std::string("No page \u201civ\u201d"))},
        {"", "ii-9", std::unexpected(std::string("Page 9 does not exist"))},
        {"fr", "7", std::unexpected(std::string("La page 7 n'existe pas"))},
        {"", "A-Parent", std::unexpected(std::string("\u201cA-Parent\u201d is a parent page; a document page is asked for here"))},
        {"fr", "iv", std::unexpected(std::string("Aucune page \u00ab iv \u00bb"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brivane::ui::dialogs::range_as_positions(app.session, c.language, c.typed), c.positions) << c.typed;

    // Through each dialog: what reaches the command is the positions, and a bad name is refused
    // with the dialog kept and nothing sent.
    std::vector<Value> sent;
    // Confirming may run other commands too, so the hook keeps the arguments of the two that
    // matter here. The counts below depend on that.
    app.on_run = [&](std::string_view id, const Value& args) {
        if (id == "file.print" || id == "file.exportPdf") sent.push_back(args);
    };
    // The printer need not exist. The result of confirm is ignored on purpose, because the hook
    // has seen the arguments whether or not the printing works.
    app.ui_state.open_dialog = with("print", {{"printers", {"Nowhere"}}, {"printer", "Nowhere"}, {"copies", 1},
                                              {"range", "range"}, {"pages", "ii-iii, 2"}});
    (void)dialogs::confirm(app);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["pages"], "2-3,5");
    app.ui_state.open_dialog = with("print", {{"printers", {"Nowhere"}}, {"printer", "Nowhere"}, {"range", "range"},
                                              {"pages", "vii"}});
    EXPECT_EQ(dialogs::confirm(app), std::unexpected(std::string("No page \u201cvii\u201d")));
    // Still the one from before: the unknown name was caught while the range was being turned into
    // positions, ahead of the command.
    EXPECT_EQ(sent.size(), 1u);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("status"), "No page \u201cvii\u201d");

    dialogs::open_export_pdf(app, false);
    // Has to be set along with the pages, because a range of "all" would leave the typed pages
    // unused.
    app.ui_state.open_dialog->fields["range"] = "range";
    app.ui_state.open_dialog->fields["pages"] = "iii-1";
    (void)dialogs::confirm(app);
    ASSERT_EQ(sent.size(), 2u);
    // Page iii is position 3 and page 1 is position 4, so a range across the two sections is in
    // order although its second number is the smaller.
    EXPECT_EQ(sent[1]["pages"], "3-4");
    dialogs::open_export_pdf(app, false);
    // What the dialog remembers is the text the user typed, not the positions that went to the
    // command.
    EXPECT_EQ(app.ui_state.open_dialog->s("pages"), "iii-1");  // kept as typed
    app.ui_state.open_dialog->fields["pages"] = "3-ii";
    // Page 3 is position 6 and page ii is position 2. That the pages are read at all shows that
    // the reopened dialog still has its range choice, which is not set again here.
    EXPECT_EQ(dialogs::confirm(app), std::unexpected(std::string("Range 3-ii is reversed")));
    EXPECT_EQ(sent.size(), 2u);
}

TEST(GeneralDialogs, PrintStatusAndPrinterNames) {
    EXPECT_EQ(dialogs::print_sent("", {{"pages", 3}, {"printer", "Office"}}), "Sent 3 page(s) to Office");
    EXPECT_EQ(dialogs::print_sent("", {{"pages", 1}, {"printer", nullptr}}), "Sent 1 page(s) to the default printer");
    // The count is put into the sentence as JSON text, and a missing printer reads the same as a
    // null one.
    EXPECT_EQ(dialogs::print_sent("", Value::object()), "Sent null page(s) to the default printer");
    EXPECT_EQ(dialogs::print_sent("fr", {{"pages", 2}, {"printer", "A"}}), "2 page(s) envoyée(s) à A");
    // Entries that are not texts are passed over and the others keep their order.
    EXPECT_EQ(dialogs::printer_names(with("print", {{"printers", {"A", 3, nullptr, "B"}}})),
              (std::vector<std::string>{"A", "B"}));
    // A single text is not taken for a list of one: anything but an array gives no names.
    EXPECT_TRUE(dialogs::printer_names(with("print", {{"printers", "A"}})).empty());
    EXPECT_TRUE(dialogs::printer_names(with("print", Value::object())).empty());
}

TEST(GeneralDialogs, ColorSettingsAreKept) {
    // The active colour settings belong to the process and not to this app or its session, so a
    // change made here would reach later tests. They are read first and put back at the end.
    const brivane::color::ColorSettings before = brivane::color::cms::active_settings();
    BrivaneApp app = bare_app();
    // A profile the engine does not know: refused, nothing kept, the dialog back.
    Value fields = *app.session.execute("color.settings", Value::object());
    Dialog d = Dialog::new_("colorSettings", fields);
    d.fields["rgb"] = "No Such Profile";
    app.ui_state.open_dialog = d;
    ASSERT_FALSE(dialogs::confirm(app));
    // The interface state holds no settings until the engine has accepted some, so a refused
    // profile must leave this empty.
    EXPECT_FALSE(app.ui_state.colorSettings);
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("rgb"), "No Such Profile");
    // Another intent: the engine takes it and the interface state keeps the active settings.
    d = Dialog::new_("colorSettings", fields);
    // Picks an intent other than the active one, whichever that is. With the same intent the test
    // could pass without anything having been taken over.
    d.fields["intent"] = before.intent == brivane::color::Intent::Saturation ? "perceptual" : "saturation";
    // Written as a JSON boolean, since a text in this field is sent as false.
    d.fields["bpc"] = !before.bpc;
    app.ui_state.open_dialog = d;
    ASSERT_TRUE(dialogs::confirm(app));
    ASSERT_TRUE(app.ui_state.colorSettings);
    EXPECT_EQ(*app.ui_state.colorSettings, brivane::color::cms::active_settings());
    EXPECT_EQ(app.ui_state.colorSettings->bpc, !before.bpc);
    EXPECT_FALSE(app.ui_state.open_dialog);
    ASSERT_TRUE(brivane::color::cms::set_active(before));
}

TEST(GeneralDialogs, FindChangeOkAndBadPatterns) {
    BrivaneApp app = app_with_document();
    const std::uint64_t story = text_frame(app, "colour and colour");
    std::vector<std::string> ran;
    app.on_run = [&](std::string_view id, const Value&) { ran.emplace_back(id); };
    // Object mode: OK runs nothing and closes.
    app.ui_state.open_dialog = Dialog::new_("findChange", {{"objectMode", true}, {"find", "colour"}});
    // A success with a null value: there was nothing to run, and that is not a failure, so the
    // dialog closes.
    EXPECT_EQ(dialogs::confirm(app), Value());
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(app.ui_state.open_dialog);
    // "objectMode" as a text is text mode; a GREP pattern that does not compile sends nothing.
    app.ui_state.open_dialog = Dialog::new_("findChange", {{"objectMode", "true"}, {"grep", true}, {"find", "(colour"}});
    ASSERT_FALSE(dialogs::confirm(app));
    // The pattern is tried before anything is sent, so the engine never sees this one.
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->s("find"), "(colour");
    // Text mode: OK is Change All.
    app.ui_state.open_dialog = Dialog::new_("findChange", {{"find", "colour"}, {"change", "color"}});
    const auto done = dialogs::confirm(app);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ((*done)["count"], 2);
    // One entry for the whole test, which also confirms that the two attempts before this one ran
    // nothing.
    EXPECT_EQ(ran, std::vector<std::string>{"find.change"});
    EXPECT_EQ(story_text(app, story), "color and color");
}

// Checks the sentences against made-up results, with no session involved, so forms that are hard
// to bring about, such as a stopped search, can be covered too.
TEST(GeneralDialogs, FindChangeStatusLines) {
    using Confirmed = dialogs::Confirmed;
    // A null from find.next means that nothing was found, while an object means a match, wrapped
    // or not. For find.changeNext the "next" value decides the ending, and "stopped" changes it
    // when "next" is null. An error is shown with its own text.
    const struct {
        const char* command;
        Confirmed result;
        const char* status;
    } text[] = {
        {"find.next", Value(), "No matches"},
        {"find.next", Value{{"story", 1}}, "Found"},
        {"find.next", Value{{"story", 1}, {"wrapped", false}}, "Found"},
        {"find.next", Value{{"story", 1}, {"wrapped", true}}, "Search continued from the start"},
        {"find.next", std::unexpected(std::string("no document")), "no document"},
        {"find.change", Value{{"count", 4}}, "4 replacement(s) made"},
        {"find.change", Value{{"count", 0}, {"liveCaptions", 3}},
         "0 replacement(s) made; 3 live captions were not changed: they follow their pictures"},
        {"find.change", Value::object(), "null replacement(s) made"},
        {"find.change", std::unexpected(std::string("bad pattern")), "bad pattern"},
        {"find.changeFound", Value{{"story", 1}}, "Match changed"},
        {"find.changeNext", Value{{"changed", {{"story", 1}}}, {"next", {{"story", 1}, {"wrapped", false}}}},
         "Match changed; next found"},
        {"find.changeNext", Value{{"changed", {{"story", 1}}}, {"next", {{"story", 1}, {"wrapped", true}}}},
         "Match changed; search continued from the start"},
        {"find.changeNext", Value{{"changed", {{"story", 1}}}, {"next", nullptr}}, "Match changed; no other match"},
        {"find.changeNext", Value{{"changed", {{"story", 1}}}, {"next", nullptr}, {"stopped", "x"}},
         "Match changed; the search stopped"},
        {"find.find", Value::array(), "0 match(es)"},
        {"find.find", Value::array({1, 2}), "2 match(es)"},
        {"find.find", Value::object(), "0 match(es)"},
    };
    for (const auto& c : text) EXPECT_EQ(dialogs::text_status("", c.command, c.result), c.status) << c.command;
    // These lines give a count and nothing else. An error, a missing value, a negative number or a
    // fraction reads as 0, so unlike the text commands an error's wording does not appear here.
    const struct {
        const char* command;
        Confirmed result;
        const char* status;
    } objects[] = {
        {"find.objects", Value{{"ids", {1, 2, 3}}}, "3 found"},
        {"find.objects", Value::object(), "0 found"},
        {"find.objects", std::unexpected(std::string("no document")), "0 found"},
        {"find.changeObjects", Value{{"changed", 2}}, "2 changed"},
        {"find.changeObjects", Value{{"changed", -1}}, "0 changed"},
        {"find.changeObjects", Value{{"changed", 1.5}}, "0 changed"},
        {"find.changeObjects", std::unexpected(std::string("x")), "0 changed"},
    };
    for (const auto& c : objects) EXPECT_EQ(dialogs::object_status("", c.command, c.result), c.status) << c.command;
    EXPECT_EQ(dialogs::text_status("fr", "find.next", Value()), "Aucune correspondance");
    EXPECT_EQ(dialogs::text_status("fr", "find.next", Value{{"wrapped", true}}), "Recherche reprise depuis le début");
    // No "changed" in the result, and the sentence is the same: it depends on "next" alone.
    EXPECT_EQ(dialogs::text_status("fr", "find.changeNext", Value{{"next", {{"wrapped", false}}}}),
              "Correspondance remplac\u00e9e ; suivante trouv\u00e9e");
    // With the page of the match.
    const struct {
        // The result holds a page index, 5, but the sentence shows the name that the caller passes
        // in, "vi", because a page's name depends on its section. In the last row there is no next
        // match, and the name is left out although it is passed.
        const char* command;
        Value result;
        const char* status;
    } paged[] = {
        {"find.next", Value{{"page", 5}}, "Trouv\u00e9 page vi"},
        {"find.next", Value{{"page", 5}, {"wrapped", true}}, "Recherche reprise depuis le d\u00e9but : trouv\u00e9 page vi"},
        {"find.changeNext", Value{{"next", {{"page", 5}, {"wrapped", false}}}},
         "Correspondance remplac\u00e9e ; suivante trouv\u00e9e page vi"},
        {"find.changeNext", Value{{"next", {{"page", 5}, {"wrapped", true}}}},
         "Correspondance remplac\u00e9e ; recherche reprise depuis le d\u00e9but : suivante trouv\u00e9e page vi"},
        {"find.changeNext", Value{{"next", nullptr}}, "Correspondance remplac\u00e9e ; il n\u2019y en a pas d\u2019autre"},
    };
    for (const auto& c : paged) EXPECT_EQ(dialogs::text_status("fr", c.command, c.result, "vi"), c.status) << c.command;
}

// ---- the bodies, through frames

using Window = brivane::ui::testing::DialogWindow;

TEST(GeneralDialogsWindow, FindChangeButtons) {
    // The window drives the real dialog body through frames. Widgets are found by their label or
    // by the name of their field, and the status is read back from the dialog's own fields.
    Window w(Dialog::new_("findChange", Value::object()));
    const std::uint64_t story = text_frame(w.app, "colour, Colour and colour");
    ASSERT_TRUE(w.has("Text") && w.has("GREP") && w.has("Object"));
    EXPECT_TRUE(w.widget("Text")->checked);
    // The field does not exist until a button has something to say, so this is not the same as an
    // empty status.
    EXPECT_FALSE(w.dialog().fields.contains("status"));
    ASSERT_TRUE(w.click("find"));
    w.driver.type("colour");
    // Typed characters are taken up as frames run, so the dialog's field is read after the window
    // has settled.
    w.driver.settle();
    EXPECT_EQ(w.dialog().s("find"), "colour");
    ASSERT_TRUE(w.click("Count"));
    // The search ignores case at first, so "Colour" counts. With the check box on, two of the
    // three remain.
    EXPECT_EQ(w.dialog().s("status"), "3 match(es)");
    ASSERT_TRUE(w.click("Case sensitive"));
    ASSERT_TRUE(w.click("Count"));
    EXPECT_EQ(w.dialog().s("status"), "2 match(es)");
    ASSERT_TRUE(w.click("change"));
    w.driver.type("color");
    w.driver.settle();
    ASSERT_TRUE(w.click("Change All"));
    EXPECT_EQ(w.dialog().s("status"), "2 replacement(s) made");
    // Change All obeys the check box that was set for the count: the capitalised word is left, and
    // it is also why the search after it finds nothing.
    EXPECT_EQ(story_text(w.app, story), "color, Colour and color");
    ASSERT_TRUE(w.click("Find Next"));
    EXPECT_EQ(w.dialog().s("status"), "No matches");
    EXPECT_TRUE(w.app.ui_state.open_dialog);  // the buttons never close it
    // Count runs find.find, so the first two entries are the two counts. No tool is chosen here,
    // since Find Next had no match to select.
    EXPECT_EQ(w.ran(), (std::vector<std::string>{"find.find", "find.find", "find.change", "find.next"}));

    // GREP, then Object, leaves "grep" on; Text turns it off again.
    ASSERT_TRUE(w.click("GREP"));
    EXPECT_TRUE(w.dialog().b("grep"));
    ASSERT_TRUE(w.click("Object"));
    EXPECT_TRUE(w.dialog().b("grep"));
    EXPECT_TRUE(w.dialog().b("objectMode"));
    EXPECT_TRUE(w.has("Find fill:") && w.has("Kind:"));
    // Change All without a change fill runs nothing and leaves the status.
    const std::size_t before = w.ran().size();
    ASSERT_TRUE(w.click("Change All"));
    EXPECT_EQ(w.ran().size(), before);
    // The line left by Find Next some steps earlier. A button that runs nothing does not clear it
    // either.
    EXPECT_EQ(w.dialog().s("status"), "No matches");
    ASSERT_TRUE(w.click("Find All"));
    EXPECT_EQ(w.ran().back(), "find.objects");
    // No criterion was chosen, and empty ones are left out of the query, so every object matches:
    // here the one text frame made at the start.
    EXPECT_EQ(w.driver.sink.commands.back().args, Value::object());
    EXPECT_EQ(w.dialog().s("status"), "1 found");
    ASSERT_TRUE(w.click("Text"));
    EXPECT_FALSE(w.dialog().b("grep"));
    EXPECT_FALSE(w.dialog().b("objectMode"));

    // A pattern that does not compile: Change All sends nothing.
    w.app.ui_state.open_dialog->fields["grep"] = true;
    w.app.ui_state.open_dialog->fields["find"] = "colo(u";
    w.driver.settle();
    const std::size_t sent = w.ran().size();
    ASSERT_TRUE(w.click("Change All"));
    EXPECT_EQ(w.ran().size(), sent);
    ASSERT_TRUE(w.click("Count"));
    // Count does not hold the pattern back as Change All does: the command goes out, and it is for
    // the engine to report on it.
    EXPECT_EQ(w.ran().size(), sent + 1);
}

// Change and Change/Find in frames: Find Next selects the first match, Change/Find changes it and
// selects the next, Change changes that one and stays on it, each one undo step; without a match
// selected both are refused. With nothing to find every text button, and OK, is refused by the
// field's label in French, and the Find field takes the keyboard.
TEST(GeneralDialogsWindow, FindChangeChangesTheFoundMatchAndRefusesAnEmptySearch) {
    Window w(Dialog::new_("findChange", Value{{"find", "colour"}, {"change", "color"}}));
    const std::uint64_t story = text_frame(w.app, "colour, Colour and colour");
    // Puts an empty selection at the start of the story. The search then begins before the first
    // word, and the Change that follows has no match to work on.
    ASSERT_TRUE(w.app.session.execute("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}}));
    const auto undo_steps = [&] { return w.app.session.active_state()->history.undo.size(); };
    // Taken after the frame, its text and the selection are in place, so the difference at the end
    // counts the changes made from the dialog.
    const std::size_t steps = undo_steps();
    ASSERT_TRUE(w.click("Change"));
    EXPECT_EQ(w.dialog().s("status"), "No match is selected: Find Next selects one");
    // Each match found is said with its page, in the dialog and in the status bar.
    ASSERT_TRUE(w.click("Find Next"));
    EXPECT_EQ(w.dialog().s("status"), "Found on page 1");
    EXPECT_EQ(w.app.ui_state.status_text, "Found on page 1");
    ASSERT_TRUE(w.click("Change/Find"));
    EXPECT_EQ(w.dialog().s("status"), "Match changed; next found on page 1");
    // The first "colour" is replaced and "Colour" is now selected, since case is ignored. The
    // Change after this writes "color" as typed, without carrying the capital over.
    EXPECT_EQ(story_text(w.app, story), "color, Colour and colour");
    ASSERT_TRUE(w.click("Change"));
    EXPECT_EQ(w.dialog().s("status"), "Match changed");
    EXPECT_EQ(story_text(w.app, story), "color, color and colour");
    ASSERT_TRUE(w.click("Find Next"));
    ASSERT_TRUE(w.click("Change/Find"));
    // The last match is gone and "color" does not contain the searched word, so going round to the
    // start finds nothing more.
    EXPECT_EQ(w.dialog().s("status"), "Match changed; no other match");
    EXPECT_EQ(story_text(w.app, story), "color, color and color");
    // Three words changed, three steps. The searches and the Change refused at the start add none,
    // so each undo takes back one word.
    EXPECT_EQ(undo_steps(), steps + 3);
    // The first match found gives the Type tool the text.
    EXPECT_EQ(w.ran(), (std::vector<std::string>{"find.changeFound", "find.next", "tool.select", "find.changeNext",
                                                 "find.changeFound", "find.next", "find.changeNext"}));

    w.app.ui_state.language = "fr";
    w.app.ui_state.open_dialog->fields["find"] = "";
    w.settle();
    const std::size_t sent = w.ran().size();
    for (const char* button : {"Find Next", "Change", "Change/Find", "Change All", "Count"}) {
        ASSERT_TRUE(w.click("change"));  // the keyboard elsewhere
        // Makes sure that the keyboard has really left the Find field, so the check after the
        // click shows what this button did and not what the one before it did.
        ASSERT_NE(brivane::ui::kit::text_focus().id, w.dialog().text_ids.at("find"));
        ASSERT_TRUE(w.click(button));
        EXPECT_EQ(w.dialog().s("status"), "Rechercher est obligatoire") << button;
        EXPECT_EQ(w.app.ui_state.status_text, "Rechercher est obligatoire") << button;
        EXPECT_EQ(brivane::ui::kit::text_focus().id, w.dialog().text_ids.at("find")) << button;
    }
    // OK (Enter) the same: the dialog stays open with the Find field holding the keyboard.
    ASSERT_TRUE(w.click("change"));
    // Pressed while the Change field has the keyboard: Enter in a text field confirms the dialog
    // like OK.
    w.driver.press(brivane::ui::input::Key::Enter);
    w.settle();
    ASSERT_TRUE(w.app.ui_state.open_dialog);
    EXPECT_EQ(w.dialog().s("status"), "Rechercher est obligatoire");
    EXPECT_EQ(brivane::ui::kit::text_focus().id, w.dialog().text_ids.at("find"));
    // Covers the five buttons and Enter together: an empty search is stopped in the dialog and no
    // command goes out.
    EXPECT_EQ(w.ran().size(), sent);
    EXPECT_EQ(story_text(w.app, story), "color, color and color");
}

TEST(GeneralDialogsWindow, BodiesShowTheirFields) {
    const struct {
        Dialog dialog;
        std::vector<const char*> keys;
        // Guards against fields of another type showing up: the vcard has no content field, and
        // the unknown type shows the URL one. In the two print cases, null printers with no name
        // give the notice and the export button, while an empty list with a printer already named
        // gives neither.
        std::vector<const char*> absent;
    } cases[] = {
        {Dialog::new_("qrCode", {{"type", "vcard"}}),
         {"Type:", "name", "org", "phone", "email", "url", "color"},
         {"content"}},
        {Dialog::new_("qrCode", {{"type", "geo"}}), {"URL:", "content", "color"}, {"name"}},
        {Dialog::new_("qrCode", {{"type", "sms"}}), {"Cell Number:", "number", "message"}, {"content"}},
        {Dialog::new_("ruby", {{"text", "x"}}), {"Ruby:", "text", "Set over the selected text; empty removes it."}, {}},
        {Dialog::new_("goToPage", Value::object()), {"Page", "page"}, {}},
        {Dialog::new_("newWorkspace", {{"name", ""}}), {"Name:", "name"}, {}},
        {Dialog::new_("frameSize", {{"width", 100}, {"height", 50}}), {"Width", "width", "Height", "height"}, {}},
        {Dialog::new_("polygonSettings", {{"sides", 6}, {"starInset", 0}}), {"Number of Sides:", "sides", "starInset", "%"}, {}},
        {Dialog::new_("insertTable", Value::object()), {"Table Dimensions", "bodyRows", "columns", "headerRows", "footerRows"}, {}},
        {Dialog::new_("textFrameOptions", Value::object()), {"Number of columns", "gutter", "inset", "Vertical justification"}, {}},
        {Dialog::new_("print", {{"printers", nullptr}, {"printer", ""}}), {"No printer is set up on this computer.", "Export PDF\u2026", "copies", "All", "Range:", "pages", "Spreads", "Printer's Marks", "Include Bleed"}, {"System default"}},
        {Dialog::new_("print", {{"printers", Value::array()}, {"printer", "Office"}}), {"copies"}, {"Export PDF\u2026", "No printer is set up on this computer."}},
        {Dialog::new_("goToPage", {{"status", "no page \"9\""}}), {"no page \"9\""}, {}},
    };
    for (const auto& c : cases) {
        // Made inside the loop, so each window is gone before the next one is created.
        Window w(c.dialog);
        for (const char* key : c.keys) EXPECT_TRUE(w.has(key)) << c.dialog.id << ": " << key;
        for (const char* key : c.absent) EXPECT_FALSE(w.has(key)) << c.dialog.id << ": " << key;
    }
    // The rectangle's width in points shows as picas; the print range's radio buttons. (One
    // window at a time: each has its own toolkit context.)
    {
        Window rect(Dialog::new_("frameSize", {{"width", 100}}));
        // 100 points are 8 picas of 12 points, which is 96, and 4 points more.
        EXPECT_EQ(rect.widget("width")->text, "8p4");
    }
    // The range starts as "all" with a page text already there, so a change to the range below
    // comes from the typing and not from the text being filled in.
    Window print(Dialog::new_("print", {{"printers", {"A", "B"}}, {"printer", "B"}, {"range", "all"}, {"pages", "1"}}));
    EXPECT_FALSE(print.has("System default"));
    EXPECT_TRUE(print.widget("All")->checked);
    EXPECT_FALSE(print.widget("Range:")->checked);
    ASSERT_TRUE(print.click("pages"));
    print.driver.type("-3");
    print.driver.settle();
    EXPECT_EQ(print.dialog().s("range"), "range");  // typing a range chooses it
    ASSERT_TRUE(print.click("All"));
    EXPECT_EQ(print.dialog().s("range"), "all");
    ASSERT_TRUE(print.click("Range:"));
    EXPECT_EQ(print.dialog().s("range"), "range");
    ASSERT_TRUE(print.click("Include Bleed"));
    EXPECT_TRUE(print.dialog().b("bleed"));
}

// A drop-down of stored values shows each value's label, translated, closed and open.
TEST(GeneralDialogsWindow, DropDownsShowTheLabelsOfTheirValues) {
    // The closed text is the label to be seen and the raw one is the value stored in the field.
    // Checking both catches a drop-down that shows its stored value.
    const struct {
        Dialog dialog;
        const char* language;
        const char* closed;
        const char* raw;
    } cases[] = {
        {Dialog::new_("findChange", {{"scope", "document"}}), "", "Document", "document"},
        {Dialog::new_("findChange", {{"scope", "selection"}}), "fr", "S\u00e9lection", "selection"},
        {Dialog::new_("textFrameOptions", {{"verticalJustification", "top"}}), "", "Top", "top"},
        {Dialog::new_("textFrameOptions", {{"verticalJustification", "justify"}}), "fr", "Justifier", "justify"},
    };
    for (const auto& c : cases) {
        Window w(c.dialog);
        w.app.ui_state.language = c.language;
        // The language is changed after the window was made, so frames have to run again before
        // the labels can be looked up in it.
        w.settle();
        const auto* box = w.widget(c.closed);
        ASSERT_NE(box, nullptr) << c.dialog.id << " " << c.closed;
        EXPECT_EQ(box->kind, "dropdown");
        const auto* raw = w.widget(c.raw);  // the window around the dialog may have such a key
        EXPECT_TRUE(!raw || raw->kind != "dropdown") << c.dialog.id;
    }
    Window open(Dialog::new_("textFrameOptions", {{"verticalJustification", "center"}}));
    ASSERT_TRUE(open.click("Center"));
    // Opens by clicking the current label, after which the other choices are there as well.
    for (const char* entry : {"Top", "Center", "Bottom", "Justify"}) EXPECT_TRUE(open.has(entry)) << entry;
    ASSERT_TRUE(open.click("Bottom"));
    // The field gets the stored value and not the label that was clicked, so it does not depend on
    // the interface language.
    EXPECT_EQ(open.dialog().s("verticalJustification"), "bottom");
}

// The check boxes run their command on the click, with no OK, so the hidden items are checked
// while the dialog is still open.
TEST(GeneralDialogsWindow, MenuCheckBoxesActAtOnce) {
    // The query narrows the long list to the one item, which puts its check box within the
    // dialog's view.
    Window w(Dialog::new_("menus", {{"query", "about quendrel"}}));
    // The caption shows the path with an arrow, while the item is stored and sent under its key
    // with a slash, so the two must not be mixed up below.
    const std::string caption = "Help \u203A About Quendrel";
    const auto* box = w.widget(caption);
    ASSERT_NE(box, nullptr) << w.driver.log().to_value().dump();
    // A tick means that the item is shown. Clicking it clears the tick and sends "hidden" as true.
    EXPECT_TRUE(box->checked);
    ASSERT_TRUE(w.click(caption));
    EXPECT_EQ(w.app.ui_state.hiddenMenuItems, std::vector<std::string>{"Help/About Quendrel"});
    // Looked up again, because the widget found before the click describes an earlier frame.
    EXPECT_FALSE(w.widget(caption)->checked);
    EXPECT_EQ(w.driver.sink.commands.back().args, (Value{{"item", "Help/About Quendrel"}, {"hidden", true}}));
    // Cancel keeps it; a second click shows the item again.
    w.app.ui_state.open_dialog = Dialog::new_("menus", {{"query", "ABOUT QUENDREL"}});
    w.settle();
    ASSERT_TRUE(w.click(caption));
    // Showing the item takes its key out of the list, so no entry is left behind for a visible
    // item.
    EXPECT_TRUE(w.app.ui_state.hiddenMenuItems.empty());
}

}  // namespace dialogs_general_test
