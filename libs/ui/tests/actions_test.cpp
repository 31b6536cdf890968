// The interface-only actions: which ids they own, the parameter readers, and each family's
// main paths through an app over a real session, the host's pickers and writer faked.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/lengths.h"
#include "engine/tests/fixture.h"
#include "format/package.h"
#include "support/driver.h"
#include "ui/actions/export.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/export_pdf.h"
#include "ui/menus/ui_commands.h"

namespace actions_test {

namespace actions = brivane::ui::actions;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::ScreenMode;

// An app whose host records what was asked of it and what was written.
struct Host {
    // These answers are read when a dialog is asked for, not when the app is made, so a test can
    // change them between two runs of the same app.
    std::optional<std::string> save_answer;  // what the save dialog answers; none: cancelled
    std::optional<std::string> pick_answer;
    std::vector<std::string> suggested;       // the save dialog's suggestions
    // Keyed by the path the app wrote to. A second write to the same path replaces the first one's
    // bytes, so a test sees the last content only.
    std::map<std::string, std::vector<std::uint8_t>> written;
    // The interface actions' own ids are recorded here beside the engine commands they send, and a
    // run that is refused leaves its entry too. Searches therefore go by id and never by position.
    std::vector<std::pair<std::string, Value>> runs;  // every id the road received
};

// The callbacks keep a reference to `host`, so the Host must be declared before the app and
// outlive it. With `documents` above zero the first is titled "Report" and the next ones "Doc1",
// "Doc2" and so on, each with three pages; many expected file names below come from "Report".
BrivaneApp make_app(Host& host, std::uint64_t documents = 0) {
    brivane::ui::Services services;
    services.save_file = [&host](const std::string& name) {
        host.suggested.push_back(name);
        return host.save_answer;
    };
    // The kind of file asked for is ignored: every picker gets the same answer, so a test that
    // runs several pickers changes `pick_answer` between them.
    services.pick_file = [&host](const std::string&) { return host.pick_answer; };
    services.write_file = [&host](const std::string& path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        host.written[path].assign(bytes.begin(), bytes.end());
        return {};
    };
    BrivaneApp app{brivane::engine::Session(), std::move(services)};
    // The empty string stands for English here. Setting it fixes the wording that the status and
    // message checks compare; the French checks set "fr" themselves.
    app.ui_state.language = "";
    app.on_run = [&host](std::string_view id, const Value& args) { host.runs.emplace_back(std::string(id), args); };
    for (std::uint64_t i = 0; i < documents; ++i)
        app.session.add_document(brivane::engine::DocState::new_(
            brivane::engine::testing::document(3, false, i == 0 ? "Report" : "Doc" + std::to_string(i))));
    // Makes "Report" the active document whatever adding the others left active. With no documents
    // there is no index 0 to activate, hence the condition.
    if (documents) app.session.set_active(0);
    return app;
}

// The parameters the road last received for `id`.
std::optional<Value> last_args(const Host& host, std::string_view id) {
    // Searches from the newest entry backwards, because one test may send the same command several
    // times and wants the parameters of the latest.
    for (auto it = host.runs.rbegin(); it != host.runs.rend(); ++it)
        if (it->first == id) return it->second;
    return std::nullopt;
}

// Turns a literal into a std::string, so that std::unexpected deduces std::string as its error
// type instead of a character pointer.
std::string err(std::string text) { return text; }

// ---- dispatch

TEST(Actions, RecognitionOfTheOwnedIds) {
    const auto ids = actions::owned_ids();
    // The count is pinned on purpose: adding or removing an action means changing this number and,
    // when the action has a command row, the count of rows below.
    EXPECT_EQ(ids.size(), 119u);
    // A set drops repeats, so equal sizes prove that no id is listed twice.
    const std::set<std::string_view> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    // Every interface command row is owned; only "help.app" has no row.
    std::set<std::string_view> rows;
    for (const auto& row : brivane::ui::menus::UI_COMMANDS) rows.insert(row.id);
    EXPECT_EQ(rows.size(), 118u);
    std::vector<std::string_view> without_row;
    for (std::string_view id : ids)
        if (!rows.contains(id)) without_row.push_back(id);
    // Together with the counts this covers both directions. Of 119 distinct owned ids one has no
    // row, so the other 118 are found among the rows; there are 118 distinct rows, so no row is
    // left without an owner.
    EXPECT_EQ(without_row, std::vector<std::string_view>{"help.app"});
    for (std::string_view id : ids) EXPECT_TRUE(actions::owns(id)) << id;

    // Exact ids only: the rest goes to the engine, which names it.
    Host host;
    BrivaneApp app = make_app(host);
    // The near misses are a different case, a trailing space, a known family with an unknown tail,
    // a family name alone and the empty string. None may be matched by prefix, by trimming or by
    // folding case.
    for (const char* id : {"View.rulers", "view.rulers ", "help.nothing", "app.nothing", "view", ""}) {
        EXPECT_FALSE(actions::owns(id)) << id;
        EXPECT_FALSE(actions::run_ui(app, id, Value::object())) << id;
        EXPECT_EQ(app.run(id, Value::object()), std::unexpected(fmt::format("unknown command `{}`", id)));
    }
    // Parameters that are no object count as absent.
    for (const Value& args : {Value::array({1, 2}), Value(5), Value("x")})
        EXPECT_EQ(app.run("window.uiScale", args), (Value{{"scale", 1.0}})) << args.dump();
}

// Every action says what it reads, and a key it does not read is refused by its name, as a
// command refuses one, in the status bar too: nothing runs (no dialog, no pick, no quit). The keys
// it documents are taken.
TEST(Actions, AKeyAnActionDoesNotReadIsRefusedByName) {
    // Each id gets a fresh host and app, so a dialog, a pick or a quit request left by one action
    // cannot be mistaken for the effect of another.
    for (std::string_view id : actions::owned_ids()) {
        const std::string_view doc = actions::documented_params(id);
        EXPECT_TRUE(brivane::engine::cmd::documents_every_key(id, doc)) << id << ": " << doc;
        Host host;
        BrivaneApp app = make_app(host, 1);
        const auto version = app.session.active_state()->version;
        const auto answer = app.run(id, {{"stray", 1}});
        ASSERT_FALSE(answer) << id;
        // Only the start is compared, since the end of the message depends on the action: it may
        // suggest a close key or say that the action takes none.
        EXPECT_TRUE(answer.error().starts_with(fmt::format("invalid parameters for `{}`: `stray` is not a parameter of `{}`", id, id)))
            << answer.error();
        EXPECT_FALSE(app.ui_state.open_dialog) << id;
        EXPECT_FALSE(app.pending_pick) << id;
        EXPECT_FALSE(app.quit_requested) << id;
        // An unchanged version shows that the refusal came before any edit reached the document.
        EXPECT_EQ(app.session.active_state()->version, version) << id;
        EXPECT_EQ(app.ui_state.status_kind, brivane::ui::StatusKind::Refusal) << id;
    }
    Host host;
    BrivaneApp app = make_app(host, 1);
    // `error` holds just the part after the common "invalid parameters for" opening. The rows
    // cover both endings: a suggestion when a documented key is close to the typed one, and "takes
    // none" when the action documents no key.
    const struct {
        const char* id;
        Value args;
        const char* error;
    } typos[] = {
        {"app.exportPng", {{"pagee", 0}}, "`pagee` is not a parameter of `app.exportPng` (did you mean `page`?)"},
        {"app.exportPdf", {{"pagez", "1"}}, "`pagez` is not a parameter of `app.exportPdf` (did you mean `pages`?)"},
        {"view.zoom", {{"zom", 2}}, "`zom` is not a parameter of `view.zoom` (did you mean `zoom`?)"},
        {"app.quit", {{"now", true}}, "`now` is not a parameter of `app.quit`, which takes none"},
        {"help.app", {{"ap", "tessaline"}}, "`ap` is not a parameter of `help.app` (did you mean `app`?)"},
    };
    for (const auto& c : typos)
        EXPECT_EQ(app.run(c.id, c.args), std::unexpected(fmt::format("invalid parameters for `{}`: {}", c.id, c.error)))
            << c.id;
    // In French the status says it with the keys as they are typed, never as a field's label.
    app.ui_state.language = "fr";
    (void)app.run("app.exportPng", {{"pagee", 0}});
    // The status bar drops the "invalid parameters for" opening that the returned error carries,
    // and only the sentence is translated: `pagee`, `page` and the action's id stay as typed.
    EXPECT_EQ(app.ui_state.status_text,
              "\u00ab pagee \u00bb n'est pas un param\u00e8tre de \u00ab app.exportPng \u00bb (vouliez-vous dire \u00ab "
              "page \u00bb ?)");
    app.ui_state.language.clear();
    // What the rows document is read: the switches take `on`, as they say.
    for (bool on : {false, false, true, true}) {
        // The values run false, false, true, true. Repeating each one proves that `on` sets the
        // switch, because a toggle would answer the opposite the second time.
        EXPECT_EQ(app.run("view.tagMarkers", {{"on", on}}), Value(on));
        EXPECT_EQ(app.run("view.flattenerPreview", {{"on", on}}), Value(on));
        EXPECT_EQ(app.run("edit.dynamicSpelling", {{"on", on}}), Value(on));
    }
    // The loop above left the markers on, so a call without `on` has to turn them over to false.
    EXPECT_EQ(app.run("view.tagMarkers", Value::object()), Value(false));
    // The dialog's fields it fills are keys it reads: past the check, refused for want of a caret.
    EXPECT_EQ(app.run("app.insertTableDialog", {{"bodyRows", 2}, {"columns", 3}}),
              std::unexpected(std::string("place the insertion point in a text frame to create a table")));
}

// Each reader answers nothing for a missing key or a value of the wrong type, and does not
// convert: `true` is no text and "x" is no number. The one widening allowed is that `number` takes
// whole numbers too.
TEST(Actions, TypedParameters) {
    // The values are parsed from text because the parser chooses the stored number type: 7 becomes
    // unsigned, -3 signed and 3.0 floating. The readers must handle all three, and building the
    // values in code would not give the same types.
    const Value args = Value::parse(R"({"s": "x", "b": true, "n": 2.5, "i": -3, "u": 7, "f": 3.0,
                                       "big": 18446744073709551615, "null": null})");
    EXPECT_EQ(actions::text(args, "s"), "x");
    EXPECT_EQ(actions::text(args, "b"), std::nullopt);
    EXPECT_EQ(actions::flag(args, "b"), true);
    EXPECT_EQ(actions::flag(args, "s"), std::nullopt);
    EXPECT_EQ(actions::number(args, "n"), 2.5);
    EXPECT_EQ(actions::number(args, "i"), -3.0);
    EXPECT_EQ(actions::number(args, "s"), std::nullopt);
    EXPECT_EQ(actions::integer(args, "i"), -3);
    EXPECT_EQ(actions::integer(args, "u"), 7);
    // 3.0 is whole in value but stored as a floating number, and `integer` goes by the stored
    // type. The same rule makes `page_index` refuse it below.
    EXPECT_EQ(actions::integer(args, "f"), std::nullopt);
    // This is 2^64 - 1, beyond the largest signed 64-bit number, so it is refused rather than
    // wrapped round to -1.
    EXPECT_EQ(actions::integer(args, "big"), std::nullopt);
    EXPECT_EQ(actions::page_index(args, "u"), 7u);
    EXPECT_EQ(actions::page_index(args, "i"), std::nullopt);
    EXPECT_EQ(actions::page_index(args, "f"), std::nullopt);
    // The literal 4 is stored as a signed number, unlike the 7 parsed above. Both must be accepted
    // as a page index, while the negative -3 is not.
    EXPECT_EQ(actions::page_index(Value{{"p", 4}}, "p"), 4u);  // a signed number made in code
    EXPECT_EQ(actions::page_index(args, "missing"), std::nullopt);
    // An array has no named members, so the reader answers nothing instead of failing.
    EXPECT_EQ(actions::text(Value::array({"s"}), "s"), std::nullopt);
    // A key whose value is null is found, which lets a caller tell an explicit null from an absent
    // key.
    EXPECT_NE(actions::member(args, "null"), nullptr);
}

// ---- files and export

TEST(ActionsExport, DocumentExtension) {
    // The extension is looked for in the last path component only: the dot in "/tmp/a.b/Book"
    // belongs to a folder, so ".qdrl" is added. A leading dot does not begin an extension, which
    // is why ".hidden" gets one, while "archive.old" has an extension already and is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"Book", "Book.qdrl"},         {"Book.qdrl", "Book.qdrl"}, {"archive.old", "archive.old"},
        {".hidden", ".hidden.qdrl"},   {"/tmp/a.b/Book", "/tmp/a.b/Book.qdrl"}, {"", ".qdrl"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(actions::with_doc_ext(name), want) << name;
}

// File › Export PDF… asks the standard, pages, spreads, printer's marks and bleed before the
// picker; OK exports with them, and the dialog opens with them again for the same document.
TEST(ActionsExport, PdfOptionsDialogBeforeThePicker) {
    Host host;
    // Two documents are needed for the end of the test, which checks that the options remembered
    // for one do not show up for the other.
    BrivaneApp app = make_app(host, 2);
    brivane::ui::dialogs::open_export_pdf(app, false);
    ASSERT_TRUE(app.ui_state.open_dialog);
    brivane::ui::Dialog& dialog = *app.ui_state.open_dialog;
    EXPECT_EQ(dialog.id, "exportPdf");
    EXPECT_EQ(dialog.s("standard"), "none");
    EXPECT_TRUE(dialog.b("bleed"));  // the document's bleed
    EXPECT_FALSE(dialog.b("marks"));
    dialog.fields["standard"] = "x4";
    dialog.fields["marks"] = true;
    dialog.fields["range"] = "range";
    dialog.fields["pages"] = "2-3";
    // The dialog's own `range` choice is not a parameter of the export and does not appear here;
    // what it selects is carried by `pages`.
    EXPECT_EQ(brivane::ui::dialogs::export_pdf_args(dialog),
              (Value{{"bleed", true}, {"marks", true}, {"pages", "2-3"}, {"spreads", false}, {"standard", "x4"}}));
    host.save_answer = "/out/print.pdf";
    const auto done = brivane::ui::dialogs::confirm_export_pdf(app, dialog);
    ASSERT_TRUE(done) << done.error();
    // The command receives what the dialog gave plus `tagged`, which is added on the way. The
    // chosen path is not among its parameters: the bytes come back and are written by the host.
    EXPECT_EQ(*last_args(host, "file.exportPdf"), (Value{{"bleed", true},
                                                          {"marks", true},
                                                          {"pages", "2-3"},
                                                          {"spreads", false},
                                                          {"standard", "x4"},
                                                          {"tagged", true}}));
    const auto& bytes = host.written.at("/out/print.pdf");
    // Looks for the PDF/X version entry in the written bytes, so the standard is shown to reach
    // the file and not just the command's parameters.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("/GTS_PDFXVersion(PDF/X-4)"), std::string::npos);
    // Remembered for this document, not for the other one.
    brivane::ui::dialogs::open_export_pdf(app, false);
    EXPECT_EQ(app.ui_state.open_dialog->s("standard"), "x4");
    EXPECT_EQ(app.ui_state.open_dialog->s("pages"), "2-3");
    app.session.set_active(1);
    brivane::ui::dialogs::open_export_pdf(app, false);
    EXPECT_EQ(app.ui_state.open_dialog->s("standard"), "none");
}

// File › Export Book as PDF… says what the book's members ship wrong as a document's export
// does: the preflight errors counted in the status and each finding, with its member's file
// and page, listed behind it; in English and in French.
TEST(ActionsExport, BookPdfSaysItsMembersFindings) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder,
    // and clearing it first removes what an earlier run with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / fmt::format("actions-book-{}", ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A story its frame has no room for.
    brivane::doc::Document d = brivane::engine::testing::document(1);
    // The frame runs from 36 to 38 vertically. A height of 2 holds no line of text, so the story
    // "gone" is overset, and that is the one preflight error the test counts on.
    ASSERT_TRUE(d.add_text_frame(brivane::doc::SpreadRef::doc(0), {36, 36, 300, 38}, d.layers.front().id, "gone",
                                 brivane::doc::ParaFormat{}));
    const auto saved = brivane::format::save(d);
    ASSERT_TRUE(saved);
    const std::string member = (dir / "b.qdrl").string();
    // The stream is a temporary and closes at the end of this statement, so the member is
    // completely on disk before the book adds it.
    std::ofstream(member, std::ios::binary).write(reinterpret_cast<const char*>(saved->data()),
                                                  static_cast<std::streamsize>(saved->size()));
    for (const std::string language : {"", "fr"}) {
        SCOPED_TRACE(language);
        Host host;
        BrivaneApp app = make_app(host);
        app.ui_state.language = language;
        ASSERT_TRUE(app.run("book.new", {{"path", (dir / "book.bvbook").string()}}));
        ASSERT_TRUE(app.run("book.add", {{"path", member}}));
        // The second argument chooses the book; the dialog test above passes false for a single
        // document. The confirming call is the same for both.
        brivane::ui::dialogs::open_export_pdf(app, true);
        ASSERT_TRUE(app.ui_state.open_dialog);
        host.save_answer = (dir / "book.pdf").string();
        const auto done = brivane::ui::dialogs::confirm_export_pdf(app, *app.ui_state.open_dialog);
        ASSERT_TRUE(done) << done.error();
        EXPECT_TRUE(fs::exists(dir / "book.pdf"));
        if (language.empty())
            EXPECT_EQ(app.ui_state.status_text,
                      "Exported book.pdf (1 page) with 1 preflight error: click to see them");
        else
            EXPECT_EQ(app.ui_state.status_text.find("Exporté : book.pdf (1 page) avec 1 erreur au contrôle en amont"), 0u)
                << app.ui_state.status_text;
        // One overset story must give exactly one detail, matching the "1" counted in the status
        // text.
        ASSERT_EQ(app.ui_state.status_details.size(), 1u);
        const std::string& said = app.ui_state.status_details[0];
        EXPECT_NE(said.find("b.qdrl"), std::string::npos) << said;
        EXPECT_NE(said.find(language.empty() ? "the story ending on page 1 is overset" : "finissant page 1"),
                  std::string::npos)
            << said;
        // The folder is shared by both languages, so the book is removed to let the second pass
        // create it anew at the same path.
        fs::remove(dir / "book.bvbook");
    }
    fs::remove_all(dir);
}

TEST(ActionsExport, PdfDefaultsAndWriting) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    // A cancelled dialog is answered with null and not with an error, so the caller can tell a
    // change of mind from a failed export.
    EXPECT_EQ(app.run("app.exportPdf", Value::object()), Value());  // the dialog cancelled
    EXPECT_EQ(host.suggested, std::vector<std::string>{"Report.pdf"});
    EXPECT_TRUE(host.written.empty());

    // With a `path` given the save dialog is not used. The path stays with the action, which is
    // why the command below gets only `bleed` as given and the added `tagged`.
    auto result = app.run("app.exportPdf", {{"path", "/out/a.pdf"}, {"bleed", false}});
    ASSERT_TRUE(result) << result.error();
    const Value sent = *last_args(host, "file.exportPdf");
    EXPECT_EQ(sent, (Value{{"bleed", false}, {"tagged", true}}));
    const auto& bytes = host.written.at("/out/a.pdf");
    ASSERT_GT(bytes.size(), 4u);
    // A PDF file begins with these four characters, so this is enough to show that real output was
    // written under that path.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "%PDF");
    EXPECT_EQ((*result)["bytes"], bytes.size());
    EXPECT_EQ((*result)["path"], "/out/a.pdf");

    // The flattener preset is kept by the app and joins later exports: the next command carries
    // `flatten` although its caller gives only a path and a view.
    ASSERT_TRUE(app.run("app.flattener", {{"preset", "medium"}}));
    ASSERT_TRUE(app.run("app.exportInteractivePdf", {{"path", "/out/b.pdf"}, {"view", "fitWidth"}}));
    // All but `view` is filled in by the action. `bleed` is true again although the export before
    // it passed false: a value given in one call does not carry over to the next.
    EXPECT_EQ(*last_args(host, "file.exportPdf"), (Value{{"bleed", true},
                                                          {"bookmarksPanel", true},
                                                          {"flatten", "medium"},
                                                          {"media", true},
                                                          {"pageLayout", "single"},
                                                          {"tagged", true},
                                                          {"view", "fitWidth"}}));

    // Without a writer nothing is reported as written.
    app.services.write_file = nullptr;
    // The missing writer has to come back as an error. Answering with a byte count would tell the
    // user that a file exists when none was made.
    EXPECT_EQ(app.run("app.exportPdf", {{"path", "/out/c.pdf"}}), std::unexpected(err("no writer")));
    Host none;
    BrivaneApp empty = make_app(none);
    EXPECT_EQ(empty.run("app.exportPdf", {{"path", "/out/d.pdf"}}), std::unexpected(err("no document")));
}

TEST(ActionsExport, ResultWithoutAFileWritesNothing) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    // A command whose result carries neither "text" nor "base64".
    const auto r = actions::export_bytes(app, {{"path", "/out/x.bin"}}, "bin", "document.inspect", "Export");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the export gave no file: nothing was written");
    EXPECT_TRUE(host.written.empty());
}

TEST(ActionsExport, PngPageAndScale) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    host.save_answer = "/out/p.png";
    // `page` counts from 0 here, so 2 is the third page, and the suggested name counts from 1:
    // "Report-p3.png". Note the difference from view.goToPage, whose page numbers start at 1.
    auto r = app.run("app.exportPng", {{"page", 2}, {"scale", 0.25}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(host.suggested.back(), "Report-p3.png");
    const auto& png = host.written.at("/out/p.png");
    ASSERT_GT(png.size(), 8u);
    // The second byte of the PNG signature is the letter P; the first is not a printable
    // character.
    EXPECT_EQ(png[1], 'P');
    EXPECT_GT((*r)["width"].get<int>(), 0);
    // Without a canvas the page in view is the first; the default scale is 2.
    auto first = app.run("app.exportPng", {{"path", "/out/q.png"}});
    ASSERT_TRUE(first) << first.error();
    // Dividing the first width by its scale of 0.25 gives the width at scale 1, and twice that is
    // the default scale. A picture w pixels wide at 0.25 must therefore be 8w wide here, the pages
    // being of the same size.
    EXPECT_EQ((*first)["width"].get<double>(), 2 * (*r)["width"].get<double>() / 0.25);
    // Page 3 is one past the last of three pages counted from 0. An excessive scale is refused
    // with the same message as a missing page.
    for (const Value& args : {Value{{"page", 3}, {"path", "/o.png"}}, Value{{"scale", 1e5}, {"path", "/o.png"}}})
        EXPECT_EQ(app.run("app.exportPng", args), std::unexpected(err("no such page"))) << args.dump();
}

TEST(ActionsExport, TextFormatFollowsTheName) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    for (const auto& [path, format] : {std::pair{"/out/a.TXT", "txt"}, {"/out/a.rtf", "rtf"}, {"/out/atxt", "rtf"}}) {
        (void)app.run("app.exportText", {{"path", path}});
        // The extension decides, whatever its case: "a.TXT" gives txt. "atxt" ends in the same
        // letters but has no dot, so it falls back to rtf like other names.
        EXPECT_EQ(*last_args(host, "file.exportText"), (Value{{"format", format}})) << path;
    }
    (void)app.run("app.exportEpub", {{"path", "/out/a.epub"}, {"cover", false}});
    EXPECT_EQ(*last_args(host, "file.exportEpub"), (Value{{"cover", true}}));
    // The IDML package is written, and the status says how to open it.
    const auto idml = app.run("app.exportIdml", {{"path", "/out/Report.idml"}});
    ASSERT_TRUE(idml) << idml.error();
    EXPECT_EQ((*idml)["bytes"], host.written.at("/out/Report.idml").size());
    EXPECT_TRUE(app.ui_state.status_text.starts_with("Report.idml exported for InDesign")) << app.ui_state.status_text;
}

TEST(ActionsFiles, SaveNamesAndPaths) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("actions_test_{}", ::getpid());
    std::filesystem::create_directories(dir);
    // Never saved: the dialog; cancelled, nothing is saved and both the answer and the status
    // bar say so.
    EXPECT_EQ(app.run("app.save", Value::object()),
              std::unexpected(err("no file was chosen: the document was not saved")));
    EXPECT_EQ(app.ui_state.status_text, "Save cancelled: the document was not saved");
    EXPECT_EQ(host.suggested.back(), "Report.qdrl");
    // The name is given without an extension on purpose: the path sent to the engine and the file
    // on disk must both be "Book.qdrl".
    host.save_answer = (dir / "Book").string();
    ASSERT_TRUE(app.run("app.save", Value::object()));
    EXPECT_EQ(*last_args(host, "file.saveAs"), (Value{{"path", (dir / "Book.qdrl").string()}}));
    EXPECT_TRUE(std::filesystem::exists(dir / "Book.qdrl"));
    // Saved once: in place, no dialog.
    const std::size_t asked = host.suggested.size();
    ASSERT_TRUE(app.run("app.save", Value::object()));
    EXPECT_EQ(host.suggested.size(), asked);
    EXPECT_TRUE(last_args(host, "file.save"));

    host.save_answer = (dir / "Copy").string();
    ASSERT_TRUE(app.run("app.saveCopyDialog", Value::object()));
    EXPECT_EQ(host.suggested.back(), "Book copie.qdrl");  // the title without its file's extension
    EXPECT_EQ(*last_args(host, "file.saveACopy"), (Value{{"path", (dir / "Copy.qdrl").string()}}));

    // No document: an empty suggestion; the path still gets the extension.
    Host none;
    BrivaneApp empty = make_app(none);
    (void)empty.run("app.saveDialog", Value::object());
    // One entry holding an empty name means that the dialog was still shown, just with nothing to
    // suggest.
    EXPECT_EQ(none.suggested, std::vector<std::string>{""});
    std::filesystem::remove_all(dir);
}

TEST(ActionsFiles, PickersAndPlacing) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    // Cancelled pickers answer null and run nothing.
    for (const char* id : {"app.placeWithOptions", "app.graphicCell", "app.loadSwatches", "app.packageDialog"})
        EXPECT_EQ(app.run(id, Value::object()), Value()) << id;
    // The four entries are the actions' own ids. A command sent behind a cancelled picker would
    // add a fifth.
    EXPECT_EQ(host.runs.size(), 4u);
    // A Word or RTF file: its styles are read first, and a file that cannot be read is the error.
    host.pick_answer = "/in/Letter.DOCX";
    const auto missing = app.run("app.placeWithOptions", Value::object());
    ASSERT_FALSE(missing.has_value());
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the path. The rest is the reading error and is left open.
    EXPECT_EQ(missing.error().rfind("/in/Letter.DOCX: ", 0), 0u) << missing.error();
    // The upper-case ".DOCX" is recognised as a Word file, and the command is on record although
    // it failed, because runs are recorded whatever their outcome.
    EXPECT_EQ(*last_args(host, "place.styles"), (Value{{"path", "/in/Letter.DOCX"}}));
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("actions_styles_{}", ::getpid());
    std::filesystem::create_directories(dir);
    const std::string rtf = (dir / "note.rtf").string();
    std::ofstream(rtf) << "{\\rtf1 Hello\\par}";
    host.pick_answer = rtf;
    // The answer is null as after a cancelled picker, but here the action has gone on to open a
    // dialog. The null alone does not tell the two apart; the open dialog does.
    EXPECT_EQ(app.run("app.placeWithOptions", Value::object()), Value());
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->id, "importOptions");
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("path"), rtf);
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("conflicts"), Value::array());
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("styleConflicts"), "useExisting");
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("map"), Value::object());  // where mappings go
    // Closes the options dialog so that the plain text file is tried from a clean state. Such a
    // file has no styles to settle and goes straight to file.place.
    app.ui_state.open_dialog.reset();
    std::filesystem::remove_all(dir);
    host.pick_answer = "/in/notes.txt";
    (void)app.run("app.placeWithOptions", Value::object());
    EXPECT_EQ(*last_args(host, "file.place"), (Value{{"path", "/in/notes.txt"}}));
    // The selection must be a text frame.
    EXPECT_EQ(app.run("app.placeAndLink", Value::object()), std::unexpected(err("select a text frame")));
    // Without a picker of the host's, the in-window file dialog asks; cancelled, the status bar
    // says so.
    app.services.pick_file = nullptr;
    // The action answers null at once, before any file is chosen. What is left to do waits in
    // `pending_pick` until the in-window dialog is finished.
    EXPECT_EQ(app.run("app.graphicCell", Value::object()), Value());
    ASSERT_TRUE(app.pending_pick && app.pending_pick->dialog);
    EXPECT_EQ(app.pending_pick->request, (brivane::ui::PickRequest{brivane::ui::PickMode::Open, "place", ""}));
    // There is one pending pick at a time. A second request is refused rather than replacing the
    // first, whose action still waits for its answer.
    EXPECT_EQ(app.run("app.loadSwatches", Value::object()), std::unexpected(err("a file dialog is already open")));
    // An empty answer is a cancellation. It must also clear the pending pick, or each later picker
    // would be refused as already open.
    app.finish_pick({});
    EXPECT_EQ(app.ui_state.status_text, "Place cancelled: no file was chosen");
    EXPECT_FALSE(app.picking());
    std::vector<std::string> asked;
    // This host service is told the kind of file wanted and returns nothing, so the action cannot
    // wait for a path here and again answers null.
    app.services.request_pick = [&](const std::string& kind) { asked.push_back(kind); };
    EXPECT_EQ(app.run("app.loadSwatches", Value::object()), Value());
    EXPECT_EQ(asked, std::vector<std::string>{"swatches"});

    // Swatches to a given path, without asking.
    const auto swatches = app.run("app.saveSwatches", {{"path", "/out/S.ase"}});
    ASSERT_TRUE(swatches) << swatches.error();
    EXPECT_EQ((*swatches)["bytes"], host.written.at("/out/S.ase").size());
    EXPECT_GT(host.written.at("/out/S.ase").size(), 0u);
}

TEST(ActionsFiles, PlaceAndLinkFromTheSelectedFrame) {
    Host host;
    BrivaneApp app = make_app(host);
    // The test relies on this document's first item being a text frame: its story and bounds are
    // read below to work out what the command must receive.
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, true)));
    app.session.set_active(0);
    brivane::engine::DocState& state = *app.session.active_state();
    const brivane::doc::ItemId frame = state.doc->all_items().front();
    state.selection.items = {frame};
    const auto box = state.doc->item(frame)->bounds();
    const std::uint64_t story = state.doc->item(frame)->content.text()->story.value;
    const auto linked = app.run("app.placeAndLink", Value::object());
    ASSERT_TRUE(linked);
    // The linked copy keeps the frame's size and moves by 24 in both directions, so it does not
    // cover its source. A frame at (36, 36, 236, 136) would give (60, 60, 260, 160).
    EXPECT_EQ(*last_args(host, "story.placeAndLink"),
              (Value{{"rect", {box.x0 + 24, box.y0 + 24, box.x1 + 24, box.y1 + 24}},
                     {"spread", {{"index", 0}, {"kind", "doc"}}},
                     {"story", story}}));
}

TEST(ActionsFiles, SaveAsADownload) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    std::vector<std::pair<std::string, std::size_t>> offered;
    // With this service present, saving asks for no name: the document is saved under its
    // suggested name and the bytes are then offered to the user.
    app.services.offer_download = [&](const std::string& name, std::span<const std::uint8_t> bytes) {
        offered.emplace_back(name, bytes.size());
    };
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("actions_dl_{}", ::getpid());
    std::filesystem::create_directories(dir);
    const auto cwd = std::filesystem::current_path();
    // The save uses the bare relative name "Report.qdrl", so the working directory decides where
    // the file lands. It is restored right after the run and before the assertions, because a
    // failed one leaves the test and would leave the later tests in the temporary folder.
    std::filesystem::current_path(dir);
    const auto saved = app.run("app.save", Value::object());
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].first, "Report.qdrl");
    EXPECT_GT(offered[0].second, 0u);
    EXPECT_EQ(*last_args(host, "file.saveAs"), (Value{{"path", "Report.qdrl"}}));
    EXPECT_TRUE(host.suggested.empty());
    std::filesystem::remove_all(dir);
    Host none;
    BrivaneApp empty = make_app(none);
    empty.services.offer_download = app.services.offer_download;
    EXPECT_EQ(empty.run("app.saveDialog", Value::object()), std::unexpected(err("no document")));
}

// ---- dialogs

TEST(ActionsDialogs, PreconditionsAndFields) {
    Host host;
    BrivaneApp none = make_app(host);
    for (const auto& [id, text] : {std::pair{"app.findFontDialog", "no document open"},
                                   {"app.rubyDialog", "no document open"},
                                   {"app.fittingOptions", "select a frame with a placed graphic"},
                                   {"app.storyEditor", "select a text frame or place the cursor in text"}})
        EXPECT_EQ(none.run(id, Value::object()), std::unexpected(err(text))) << id;
    BrivaneApp app = make_app(host, 1);
    // An open document is not enough here: no caret has been placed in text, and the message names
    // that condition.
    EXPECT_EQ(app.run("app.insertXrefDialog", Value::object()),
              std::unexpected(err("place the insertion point in text to insert a cross-reference")));

    ASSERT_TRUE(app.run("app.userDictionary", Value::object()));
    EXPECT_EQ(app.ui_state.open_dialog->id, "userDictionary");
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("word"), "");
    // A refused action leaves the open dialog in place.
    EXPECT_FALSE(app.run("app.fittingOptions", Value::object()));
    // A refused action must fail before it touches the open dialog, or the user would lose what
    // was typed in it.
    EXPECT_EQ(app.ui_state.open_dialog->id, "userDictionary");

    app.ui_state.uiScale = 1.25f;
    ASSERT_TRUE(app.run("app.preferences", Value::object()));
    // A reference into the open dialog, valid until another dialog replaces it. The next run is on
    // the other app, so it does not disturb this one.
    const auto& fields = app.ui_state.open_dialog->fields;
    EXPECT_EQ(app.ui_state.open_dialog->id, "preferences");
    // A lower bound, so that adding a preference does not break the test; only the few fields
    // named below are checked by value.
    EXPECT_GE(fields.size(), 40u);
    // The state keeps the scale as a factor and the dialog shows a percentage: 1.25 becomes 125.
    EXPECT_EQ(fields.at("uiScale"), 125);
    EXPECT_EQ(fields.at("section"), "general");
    EXPECT_EQ(fields.at("displayQuality"), "high");
    EXPECT_EQ(fields.at("bg.viewThreshold"), 75);
    EXPECT_EQ(fields.at("snap.zone"), 4.0);

    // Without a document: the engine preferences and the interface's own fields only.
    ASSERT_TRUE(none.run("app.preferences", Value::object()));
    // "bg.start" comes from the document and must be missing without one, while "snap.alignEdges"
    // belongs to the interface and remains.
    EXPECT_EQ(none.ui_state.open_dialog->fields.count("bg.start"), 0u);
    EXPECT_EQ(none.ui_state.open_dialog->fields.count("snap.alignEdges"), 1u);

    // The story editor opens on a given story and closes on the second call.
    ASSERT_TRUE(app.run("app.storyEditor", {{"story", 7}}));
    EXPECT_EQ(app.ui_state.story_editor, 7u);
    // The second call names the story already being edited, and that closes the editor instead of
    // opening it again.
    ASSERT_TRUE(app.run("app.storyEditor", {{"story", 7}}));
    EXPECT_EQ(app.ui_state.story_editor, std::nullopt);
}

// ---- view

TEST(ActionsView, TogglesAndModes) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    // A switch whose row documents `on` is set by it (twice the same, it stays); the others turn
    // over and refuse `on` by its name.
    const struct {
        // The pointer to a member lets one loop check the state behind each id as well as the
        // answer, and `takes_on` picks which of the two behaviours is expected.
        const char* id;
        bool brivane::ui::UiState::* flag;
        bool takes_on;
    } toggles[] = {
        {"view.hiddenCharacters", &brivane::ui::UiState::hiddenCharacters, false},
        {"view.flattenerPreview", &brivane::ui::UiState::flattener_preview, true},
        {"view.snapToGuides", &brivane::ui::UiState::snapToGuides, false},
        {"edit.dynamicSpelling", &brivane::ui::UiState::dynamicSpelling, true},
        {"view.tagMarkers", &brivane::ui::UiState::tagMarkers, true},
    };
    for (const auto& [id, flag, takes_on] : toggles) {
        // The expectations are relative to the starting value, so a changed default does not break
        // the test.
        const bool before = app.ui_state.*flag;
        if (takes_on) {
            EXPECT_EQ(app.run(id, {{"on", !before}}), Value(!before)) << id;
            EXPECT_EQ(app.run(id, {{"on", !before}}), Value(!before)) << id;
        } else {
            EXPECT_EQ(app.run(id, {{"on", !before}}),
                      std::unexpected(fmt::format("invalid parameters for `{}`: `on` is not a parameter of `{}`, which takes none", id, id)));
            // This also proves that the refused call before it changed nothing: had it turned the
            // switch, this one would answer with the starting value.
            EXPECT_EQ(app.run(id, Value::object()), Value(!before)) << id;
        }
        EXPECT_EQ(app.ui_state.*flag, !before) << id;
    }
    EXPECT_EQ(app.run("view.zoomIn", Value::object()), Value());  // no canvas yet: nothing
    ASSERT_TRUE(app.run("view.screenMode", {{"mode", "bleed"}}));
    EXPECT_EQ(app.ui_state.screenMode, ScreenMode::bleed);
    // From a mode other than normal, here bleed, the toggle returns to normal. It goes to preview
    // only from normal, as the next call shows.
    ASSERT_TRUE(app.run("view.togglePreview", Value::object()));
    EXPECT_EQ(app.ui_state.screenMode, ScreenMode::normal);
    ASSERT_TRUE(app.run("view.togglePreview", Value::object()));
    EXPECT_EQ(app.ui_state.screenMode, ScreenMode::preview);
    // Mode names are matched exactly. "PREVIEW" is not known and gives the normal mode, without an
    // error.
    ASSERT_TRUE(app.run("view.screenMode", {{"mode", "PREVIEW"}}));
    EXPECT_EQ(app.ui_state.screenMode, ScreenMode::normal);

    EXPECT_EQ(app.run("view.goToPage", {{"page", "nowhere"}}), std::unexpected(err("no page \"nowhere\"")));
    ASSERT_TRUE(app.run("view.goToPage", Value::object()));
    EXPECT_EQ(app.ui_state.open_dialog->id, "goToPage");
    EXPECT_EQ(app.run("view.proofColors", {{"on", true}}), Value(true));

    // A known target applies before an unknown intent is refused.
    EXPECT_EQ(app.run("view.proofSetup", {{"target", "srgb"}, {"intent", "sideways"}}),
              std::unexpected(err("unknown intent `sideways`")));
    EXPECT_EQ(app.ui_state.proofSetup.target.id(), "srgb");
    EXPECT_EQ(app.run("view.proofSetup", {{"target", "nothing"}}), std::unexpected(err("unknown proof target `nothing`")));
    // The target is still srgb: the refused "nothing" above did not clear it. The word "toggle"
    // turns the option over instead of setting it.
    EXPECT_EQ(app.run("view.proofSetup", {{"simulatePaper", "toggle"}}),
              (Value{{"on", true}, {"simulatePaper", true}, {"target", "srgb"}}));

    ASSERT_TRUE(app.run("view.separations", {{"plate", "magenta"}, {"inkLimit", 280}}));
    // Plates count from 0 in the order cyan, magenta, yellow, black, so magenta is 1. The ink
    // limit is given in percent and kept as a factor: 280 becomes 2.8.
    EXPECT_EQ(app.ui_state.separation_plate, 1);
    EXPECT_FLOAT_EQ(*app.ui_state.ink_limit, 2.8f);
    // An explicit null clears the plate, while the ink limit, absent from this call, keeps its
    // value.
    ASSERT_TRUE(app.run("view.separations", {{"plate", nullptr}}));
    EXPECT_EQ(app.ui_state.separation_plate, std::nullopt);
    EXPECT_FLOAT_EQ(*app.ui_state.ink_limit, 2.8f);

    // Each key is handled on its own: a negative zone is raised to 0, `alignEdges` is applied, and
    // "no" is not a boolean, so `smartSpacing` stays true. The answer lists all the settings,
    // including those not given.
    EXPECT_EQ(app.run("view.snapPreferences", {{"zone", -4}, {"alignEdges", false}, {"smartSpacing", "no"}}),
              (Value{{"alignCenters", true}, {"alignEdges", false}, {"smartDimensions", true}, {"smartSpacing", true},
                     {"zone", 0.0}}));
    ASSERT_TRUE(app.run("view.typicalDisplay", Value::object()));
    EXPECT_EQ(app.ui_state.displayQuality, brivane::render::DisplayQuality::Typical);

    Host none;
    BrivaneApp empty = make_app(none);
    EXPECT_EQ(empty.run("view.rotateSpread", Value::object()), std::unexpected(err("no document")));
}

// Zoom steps and fits need the canvas a frame has laid out.
TEST(ActionsView, ZoomAndPagesOnTheCanvas) {
    Host host;
    BrivaneApp app = make_app(host, 1);
    brivane::ui::testing::FrameDriver driver(app);
    // The view and the pane's rectangle exist only once frames have been laid out; the zoom
    // actions before this point would do nothing.
    driver.step(3);
    ASSERT_TRUE(app.pane_rect);
    ASSERT_TRUE(app.view());
    const double zoom = app.view()->zoom;
    ASSERT_TRUE(app.run("view.zoomIn", Value::object()));
    // One step in multiplies by 1.5 and one step out undoes it. The small tolerance allows for
    // rounding in the division.
    EXPECT_NEAR(app.view()->zoom, zoom * 1.5, 1e-9);
    ASSERT_TRUE(app.run("view.zoomOut", Value::object()));
    EXPECT_NEAR(app.view()->zoom, zoom, 1e-9);
    ASSERT_TRUE(app.run("view.actualSize", Value::object()));
    EXPECT_EQ(app.view()->zoom, 1.0);
    ASSERT_TRUE(app.run("view.fitPage", Value::object()));
    EXPECT_TRUE(app.view()->fitted);
    // Pages counted from 1: 1 shows the first; 3 and "+3" the third. A number that is no page
    // of the document is refused by name, and the view stays.
    std::uint64_t pages = 0;
    for (const auto& spread : app.session.active_state()->doc->spreads) pages += spread->pages.size();
    for (const Value& page : {Value(3), Value("+3")}) {
        ASSERT_TRUE(app.run("view.goToPage", {{"page", page}}));
        EXPECT_EQ(brivane::ui::canvas::current_page(app), 2u) << page.dump();
        // The refused values are one below the range, a whole value stored as a floating number, a
        // negative, a huge one and one past the last page. With three pages the last of them is 4.
        for (const Value& none : {Value(0), Value::parse("3.0"), Value(-2), Value(1e308), Value(pages + 1)}) {
            EXPECT_EQ(app.run("view.goToPage", {{"page", none}}),
                      std::unexpected(err(fmt::format("`page` must be a whole number from 1 to {}", pages))))
                << none.dump();
            EXPECT_EQ(brivane::ui::canvas::current_page(app), 2u) << none.dump();
        }
        // Returns to the first page so that the next form of "3" has to move the view again;
        // otherwise "+3" could pass without doing anything.
        ASSERT_TRUE(app.run("view.goToPage", {{"page", 1}}));
        EXPECT_EQ(brivane::ui::canvas::current_page(app), 0u);
    }
    // A zoom is a number from 5 % to 4000 %; anything else is refused by name, the zoom kept.
    ASSERT_TRUE(app.run("view.zoom", {{"zoom", 0.05}}));
    // Both ends of the range are accepted: 0.05 here and 40 further down. The nearby 0.04 is
    // refused and not raised to the limit.
    EXPECT_EQ(app.view()->zoom, 0.05);
    for (const Value& far : {Value("abc"), Value("NaN"), Value(-1), Value(1e308), Value(0.04), Value(true)}) {
        EXPECT_EQ(app.run("view.zoom", {{"zoom", far}}), std::unexpected(err("`zoom` must be between 0.05 and 40")))
            << far.dump();
        EXPECT_EQ(app.view()->zoom, 0.05) << far.dump();
    }
    ASSERT_TRUE(app.run("view.zoom", {{"zoom", 40}}));
    EXPECT_EQ(app.view()->zoom, 40.0);
    ASSERT_TRUE(app.run("view.zoom", Value::object()));
    EXPECT_EQ(app.view()->zoom, 1.0);
    // The page in view is what the page actions act on.
    ASSERT_TRUE(app.run("view.goToPage", {{"page", 2}}));
    (void)app.run("app.deletePage", Value::object());
    ASSERT_FALSE(driver.sink.commands.empty());
    // With the driver attached, engine commands are read from its sink instead of the host's
    // record. Page 2 for the user is index 1 in the command.
    EXPECT_EQ(driver.sink.commands.back().id, "layout.pages.delete");
    EXPECT_EQ(driver.sink.commands.back().args, (Value{{"pages", {1}}}));

    // A turn that is not a whole number is a quarter turn; the view is fitted again.
    for (const auto& [angle, sent] : {std::pair{Value::parse("45.5"), 90}, {Value(-90), -90}, {Value::parse("180.0"), 90}}) {
        // It is the stored type that counts: 45.5 and also 180.0 are floating numbers and become
        // 90, while the whole number -90 passes unchanged.
        const auto turned = app.run("view.rotateSpread", {{"angle", angle}});
        ASSERT_TRUE(turned) << turned.error();
        EXPECT_EQ(driver.sink.commands.back().id, "layout.rotateSpreadView");
        EXPECT_EQ(driver.sink.commands.back().args["angle"], sent) << angle.dump();
        EXPECT_TRUE(app.view()->fitted);
    }
    app.session.active_state()->show_parents = true;
    // Parent spreads are in view from here on, so the same action that just worked is refused
    // before a command is sent.
    EXPECT_EQ(app.run("view.rotateSpread", Value::object()), std::unexpected(err("parent spreads don't turn")));
}

// ---- window

TEST(ActionsWindow, PanelsDocumentsAndPanes) {
    Host host;
    BrivaneApp app = make_app(host, 3);
    app.ui_state.hiddenPanels = 1;
    // Starting from 1, "all but the tools hidden" moves to its own state 2 instead of turning the
    // panels back on. Repeating it from 2 shows them all again with 0.
    EXPECT_EQ(app.run("window.hidePanelsExceptTools", Value::object()), Value(2));
    EXPECT_EQ(app.run("window.hidePanelsExceptTools", Value::object()), Value(0));
    // Moving between documents wraps at both ends: before index 0 comes 2, and after 2 comes 0.
    EXPECT_EQ(app.run("window.previousDocument", Value::object()), Value(2));
    EXPECT_EQ(app.run("window.nextDocument", Value::object()), Value(0));

    EXPECT_EQ(app.run("window.newWindow", Value::object()), Value(true));
    EXPECT_EQ(app.run("window.newWindow", Value::object()), Value(true));
    EXPECT_EQ(app.run("window.split", Value::object()), Value(true));
    // The second window and the split view exclude each other, so splitting has closed the window
    // opened above. Turning the window off then ends the split as well.
    EXPECT_FALSE(app.second_window);
    EXPECT_EQ(app.run("window.newWindow", {{"on", false}}), Value(false));
    EXPECT_FALSE(app.split_view);

    EXPECT_EQ(app.run("window.floatPanel", {{"panel", "properties"}}),
              std::unexpected(err("window.floatPanel: unknown panel `properties`")));
    EXPECT_EQ(app.run("window.dockPanel", Value::object()), std::unexpected(err("window.dockPanel: unknown panel ``")));
    EXPECT_EQ(app.run("window.floatPanel", {{"panel", "swatches"}}), (Value{{"floating", {"swatches"}}}));
    // The position used when none is given; the call with `x` and `y` further down replaces it
    // with (10, 20).
    EXPECT_EQ(app.ui_state.floating.back().second, (std::array<float, 2>{400, 160}));
    // A floating panel does not pop out; a main-group one becomes the dock's tab.
    ASSERT_TRUE(app.run("window.panel", {{"panel", "swatches"}}));
    EXPECT_EQ(app.ui_state.openPanel, std::nullopt);
    ASSERT_TRUE(app.run("window.panel", {{"panel", "glyphs"}}));
    EXPECT_EQ(app.ui_state.openPanel, "glyphs");
    ASSERT_TRUE(app.run("window.panel", {{"panel", "pages"}}));
    // "pages" belongs to the dock's main group, so it selects a tab and closes the glyphs flyout
    // left open by the call before.
    EXPECT_EQ(app.ui_state.dockTab, "pages");
    EXPECT_EQ(app.ui_state.openPanel, std::nullopt);
    EXPECT_EQ(app.run("window.dockPanel", {{"panel", "swatches"}}), (Value{{"floating", Value::array()}}));
    // Floating the flyout's panel puts it in a window of its own and closes the flyout.
    ASSERT_TRUE(app.run("window.panel", {{"panel", "glyphs"}}));
    ASSERT_EQ(app.ui_state.openPanel, "glyphs");
    EXPECT_EQ(app.run("window.floatPanel", {{"panel", "glyphs"}, {"x", 10}, {"y", 20}}), (Value{{"floating", {"glyphs"}}}));
    EXPECT_EQ(app.ui_state.openPanel, std::nullopt);
    EXPECT_EQ(app.ui_state.floating.back().second, (std::array<float, 2>{10, 20}));

    // A scale that is too large is limited to 3 and the value really used is answered, not refused
    // as an out-of-range zoom is.
    EXPECT_EQ(app.run("window.uiScale", {{"scale", 9}}), (Value{{"scale", 3.0}}));
    EXPECT_EQ(app.run("window.richBlack", Value::object()), (Value{{"on", true}}));
    // English is the empty string, so the code "en" is not in the list and is refused.
    EXPECT_EQ(app.run("app.language", {{"lang", "en"}}), std::unexpected(err("unknown language `en`")));
    EXPECT_EQ(app.run("app.language", Value::object()), Value(""));
    EXPECT_EQ(app.run("app.flattener", {{"preset", "ultra"}}), std::unexpected(err("unknown preset `ultra`")));
}

TEST(ActionsWindow, Workspaces) {
    Host host;
    BrivaneApp app = make_app(host);
    brivane::ui::UiState& s = app.ui_state;
    ASSERT_TRUE(app.run("window.workspace", {{"name", "Typography"}}));
    EXPECT_TRUE(s.controlBar);
    EXPECT_EQ(s.openPanel, "paragraphStyles");
    ASSERT_TRUE(app.run("window.workspace", {{"name", "Mine"}}));  // neither saved nor built in
    // An unknown name is not refused. It gives a layout without the control bar that Typography
    // had turned on, and the name is still recorded as the current workspace.
    EXPECT_FALSE(s.controlBar);
    EXPECT_EQ(s.workspace, "Mine");

    ASSERT_TRUE(app.run("window.newWorkspace", {{"name", "   "}}));
    // A name of blanks only counts as no name, so the dialog asks for one instead of saving an
    // unnamed workspace.
    EXPECT_EQ(s.open_dialog->id, "newWorkspace");
    s.taskBar = false;
    // The name is saved trimmed, which is what lets the later "A" find and replace it. The order
    // becomes A, B and then B, A.
    ASSERT_TRUE(app.run("window.newWorkspace", {{"name", " A "}}));
    ASSERT_TRUE(app.run("window.newWorkspace", {{"name", "B"}}));
    s.taskBar = true;
    ASSERT_TRUE(app.run("window.newWorkspace", {{"name", "A"}}));  // replaced, moved to the end
    ASSERT_EQ(s.customWorkspaces.size(), 2u);
    EXPECT_EQ(s.customWorkspaces[1].name, "A");
    EXPECT_TRUE(s.customWorkspaces[1].taskBar);
    ASSERT_TRUE(app.run("window.workspace", {{"name", "B"}}));
    EXPECT_FALSE(s.taskBar);
    s.taskBar = true;
    // Resetting applies the current workspace's saved layout again. B was saved with the task bar
    // off, so the change made just before is undone.
    ASSERT_TRUE(app.run("window.resetWorkspace", Value::object()));
    EXPECT_FALSE(s.taskBar);
    ASSERT_TRUE(app.run("window.deleteWorkspace", {{"name", "B"}}));
    EXPECT_EQ(s.workspace, "Essentials");
    EXPECT_FALSE(s.taskBar);  // the panels stay
    EXPECT_EQ(app.run("window.deleteWorkspace", {{"name", "B"}}), std::unexpected(err("no saved workspace `B`")));
}

// ---- workflow, pages and help

TEST(ActionsWorkflow, DialogsPagesAndHelp) {
    Host host;
    BrivaneApp none = make_app(host);
    for (const char* id : {"app.deletePage", "app.duplicateSpread", "app.deleteAllGuides"})
        EXPECT_EQ(none.run(id, Value::object()), std::unexpected(err("no document open"))) << id;

    BrivaneApp app = make_app(host, 1);
    ASSERT_TRUE(app.run("app.templates", Value::object()));
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("template"), "carnet");
    ASSERT_TRUE(app.run("app.foldedTest", Value::object()));
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("test"), true);
    // The page in view before the canvas has one is the first page.
    (void)app.run("app.deletePage", Value::object());
    // The host's record shows page index 0, since no frame has been drawn here and there is no
    // canvas to tell which page is in view.
    EXPECT_EQ(*last_args(host, "layout.pages.delete"), (Value{{"pages", {0}}}));
    app.session.active_state()->show_parents = true;
    (void)app.run("app.deleteAllGuides", Value::object());
    EXPECT_EQ(*last_args(host, "guide.deleteAll"), (Value{{"spread", {{"index", 0}, {"kind", "parent"}}}}));

    // A folder's images in natural order; other files left out.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("actions_img_{}", ::getpid());
    std::filesystem::create_directories(dir);
    // The names are chosen so that plain alphabetical order would fail: it puts "img10" before
    // "img2", while natural order compares 2 with 10 as numbers.
    for (const char* name : {"img10.png", "img2.jpg", "notes.txt", "img1.png"}) std::ofstream(dir / name) << "x";
    app.services.pick_folder = [&]() -> std::optional<std::string> { return dir.string(); };
    ASSERT_TRUE(app.run("app.importImageFolder", Value::object()));
    ASSERT_EQ(app.ui_state.open_dialog->id, "qdImportImages");
    Value images = Value::array();
    for (const char* name : {"img1.png", "img2.jpg", "img10.png"}) images.push_back((dir / name).string());
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("paths"), images);
    std::filesystem::remove_all(dir);

    // The image-reference actions reach the engine's commands.
    for (const auto& [id, command] : {std::pair{"app.exportImageReferences", "quendrel.imageReferences"},
                                      {"app.importImageReferences", "quendrel.updateImageReferences"}}) {
        const auto r = app.run(id, Value::object());
        // Only an unknown command would be wrong here. The engine may refuse the empty parameters
        // for its own reasons, and the test accepts that.
        EXPECT_NE(r, std::unexpected(fmt::format("unknown command `{}`", command))) << id;
    }
    // The quick table of contents: the page in view and the title of the interface's language;
    // a table without entries says how to get some.
    const auto no_headings = app.run("app.quickToc", Value::object());
    ASSERT_FALSE(no_headings);
    EXPECT_TRUE(no_headings.error().ends_with("the document has no Heading 1 or Heading 2 paragraph style (Titre 1, "
                                              "Titre 2)"))
        << no_headings.error();
    EXPECT_EQ(*last_args(host, "quendrel.insertToc"), (Value{{"page", 0}, {"title", "Contents"}}));
    {
        // The session holds its document as shared and constant, so the style is added to a copy
        // and the copy then takes the document's place.
        brivane::doc::Document d = *app.session.active_state()->doc;
        brivane::doc::ParagraphStyle heading;
        heading.name = "Titre 1";
        d.styles_mut().paragraph.push_back(std::move(heading));
        app.session.active_state()->doc = std::make_shared<const brivane::doc::Document>(std::move(d));
    }
    for (const std::string_view language : {"", "fr"}) {
        app.ui_state.language = std::string(language);
        const auto made = app.run("app.quickToc", Value::object());
        ASSERT_TRUE(made) << made.error();
        // The style now exists but no paragraph uses it, so the table is made with no entries.
        // That is a success with advice in the status bar, unlike the refusal above when the style
        // itself was missing.
        EXPECT_EQ((*made)["entries"], 0);
        // The title follows the interface's language, while the French style name "Titre 1" is
        // accepted as a heading in both passes.
        EXPECT_EQ((*last_args(host, "quendrel.insertToc"))["title"], language.empty() ? "Contents" : "Sommaire");
        EXPECT_EQ(app.ui_state.status_text,
                  language.empty() ? "No headings yet: apply the Heading 1 / Heading 2 styles, then Layout › Update "
                                     "Table of Contents."
                                   : "Aucun titre pour l'instant : appliquez les styles Titre 1 / Titre 2, puis Page "
                                     "› Mettre à jour la table des matières.");
    }
    app.ui_state.language = "";

    EXPECT_EQ(app.run("help.about", {{"tab", "MODELS"}}), Value(true));
    // Tab names are matched whatever their case and stored by position: about 0, contributors 1,
    // models 2, licences 3.
    EXPECT_EQ(app.ui_state.about_tab, 2);
    EXPECT_EQ(app.run("help.about", {{"tab", "credits"}, {"open", false}}),
              std::unexpected(err("help.about: unknown tab `credits` (about, contributors, models, licences)")));
    // The unknown tab was refused before `open` was applied, so the window is still showing
    // although that call asked to close it.
    EXPECT_TRUE(app.ui_state.about);
    EXPECT_EQ(app.run("help.about", {{"open", false}}), Value(false));
    EXPECT_FALSE(app.ui_state.about);
    EXPECT_EQ(app.run("help.indesign", Value::object()), Value(true));
    EXPECT_TRUE(app.ui_state.idml_guide_open);
    EXPECT_EQ(app.ui_state.idml_notice, std::nullopt);

    const std::string refused = "help.app: give `app` (e.g. \"tessaline\")";
    // A missing name, an empty one, one with a space and one with a dot all get the same answer.
    // Letters, digits and a hyphen are accepted, as "tessaline-2" shows, so the name can end the
    // address unchanged.
    for (const Value& args : {Value::object(), Value{{"app", ""}}, Value{{"app", "a b"}}, Value{{"app", "a.b"}}})
        EXPECT_EQ(app.run("help.app", args), std::unexpected(refused)) << args.dump();
    const auto url = app.run("help.app", {{"app", "tessaline-2"}});
    ASSERT_TRUE(url);
    EXPECT_TRUE((*url)["url"].get<std::string>().ends_with("/apps/tessaline-2"));
    ASSERT_TRUE(app.run("help.github", Value::object()));
    // One address comes from help.app and one from help.github. The refused names above queued
    // nothing, or there would be more than two.
    ASSERT_EQ(app.ui_state.pendingUrls.size(), 2u);
    for (const std::string& u : app.ui_state.pendingUrls) EXPECT_TRUE(brivane::ui::web_url(u)) << u;
}

}  // namespace actions_test
