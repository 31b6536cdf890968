// The status bar's rules, kept by the command road and the status text for every panel: a
// success clears a refusal or a cancellation shown before it, every refusal (the engine's or the
// interface's) is shown as a sentence without command names, and saves and exports say what
// they wrote, with their warnings counted and listed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/actions/export.h"
#include "ui/app.h"
#include "ui/control.h"
#include "ui/input.h"
#include "ui/menus/bar.h"
#include "ui/dialogs/print.h"

namespace status_test {

namespace {

namespace fs = std::filesystem;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::StatusKind;

// An app over a real session with one three-page document, whose save dialog answers `save`
// (none: cancelled) and whose files go to disk.
struct Bench {
    std::optional<std::string> save;
    BrivaneApp app;
    fs::path dir;

    // `prepare` runs on the document before it opens.
    explicit Bench(std::string language, const std::function<void(brivane::doc::Document&)>& prepare = {})
        : app(make()) {
        app.ui_state.language = std::move(language);
        dir = fs::temp_directory_path() / fmt::format("status_test_{}", ::getpid());
        fs::create_directories(dir);
        brivane::doc::Document d = brivane::engine::testing::document(3, false, "Booklet");
        if (prepare) prepare(d);
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        app.session.set_active(0);
    }
    ~Bench() { fs::remove_all(dir); }

    BrivaneApp make() {
        brivane::ui::Services services;
        services.save_file = [this](const std::string&) { return save; };
        services.write_file = [](const std::string& path,
                                 std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return std::unexpected(std::string("cannot write"));
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            return {};
        };
        return BrivaneApp{brivane::engine::Session(), std::move(services)};
    }
};

const Value BOX = {{"rect", {20, 20, 120, 120}}};

// What the status bar says after each step, in order, in English and in French.
TEST(StatusRules, EachStepLeavesTheTextItShould) {
    struct Step {
        const char* what;
        std::function<void(Bench&)> act;
        const char* english;
        const char* french;  // the text as set; a plain English sentence is translated when drawn
        StatusKind kind;
    };
    const auto run = [](const char* id, Value args = Value::object()) {
        return [id, args](Bench& b) { (void)b.app.run(id, args); };
    };
    const Step steps[] = {
        {"an engine refusal", run("edit.redo"), "Nothing to redo", "Nothing to redo", StatusKind::Refusal},
        {"a later edit clears it", run("frame.create", BOX), "", "", StatusKind::Note},
        {"an interface refusal (Frame Fitting Options… on an empty frame)", run("app.fittingOptions"),
         "Select a frame with a placed graphic", "Select a frame with a placed graphic", StatusKind::Refusal},
        {"undo says what it took back", run("edit.undo"), "Undid Create Frame", "Annulé : Créer un bloc",
         StatusKind::Note},
        {"redo says what it did again", run("edit.redo"), "Redid Create Frame", "Rétabli : Créer un bloc",
         StatusKind::Note},
        {"an edit by another road (the canvas) takes the note away at the next frame",
         [](Bench& b) {
             ASSERT_TRUE(b.app.session.execute("edit.undo", Value::object()));
             b.app.follow_status();
         },
         "", "", StatusKind::Note},
        {"a panel names itself before the road's refusal",
         [](Bench& b) {
             ASSERT_TRUE(b.app.run("frame.create", BOX));  // nothing left to redo
             auto r = b.app.run("edit.redo", Value::object());
             ASSERT_FALSE(r);
             EXPECT_EQ(r.error(), "command `edit.redo` is not available right now: nothing to redo");
             b.app.status("History: " + r.error());
         },
         "History: Nothing to redo", "History: Nothing to redo", StatusKind::Refusal},
        {"an edit by another road (the canvas) clears it at the next frame",
         [](Bench& b) {
             ASSERT_TRUE(b.app.session.execute("frame.create", BOX));
             b.app.follow_status();
         },
         "", "", StatusKind::Note},
        {"a cancelled save", [](Bench& b) { (void)b.app.run("app.saveDialog", Value::object()); },
         "Save cancelled: the document was not saved", "Save cancelled: the document was not saved",
         StatusKind::Cancel},
        {"a save replaces the cancel text",
         [](Bench& b) {
             b.save = (b.dir / "booklet").string();
             (void)b.app.run("app.saveDialog", Value::object());
         },
         "Saved booklet.qdrl", "Enregistré : booklet.qdrl", StatusKind::Note},
        {"a note stays while the document is as it told",
         [](Bench& b) {
             ASSERT_TRUE(b.app.run("selection.set", {{"ids", Value::array()}}));
             b.app.follow_status();
         },
         "Saved booklet.qdrl", "Enregistré : booklet.qdrl", StatusKind::Note},
        {"a note goes once the document moved past it",
         [](Bench& b) {
             (void)b.app.run("frame.create", BOX);
             b.app.follow_status();
         },
         "", "", StatusKind::Note},
        {"Save again, in place", run("app.save"), "Saved booklet.qdrl", "Enregistré : booklet.qdrl", StatusKind::Note},
        {"an export says what it wrote",
         [](Bench& b) {
             (void)b.app.run("app.exportPdf", {{"path", (b.dir / "booklet.pdf").string()}});
         },
         "Exported booklet.pdf (3 pages)", "Exporté : booklet.pdf (3 pages)", StatusKind::Note},
        {"a refusal after it", run("app.layerOptions"), nullptr, nullptr, StatusKind::Refusal},
        {"a write that fails after the export command succeeded",
         [](Bench& b) {
             (void)b.app.run("app.exportPdf", {{"path", (b.dir / "none" / "x.pdf").string()}});
         },
         "Cannot write", "Cannot write", StatusKind::Refusal},
        {"a cancelled export",
         [](Bench& b) {
             b.save.reset();
             (void)b.app.run("app.exportHtml", Value::object());
         },
         "Export cancelled: nothing was written", "Export cancelled: nothing was written", StatusKind::Cancel},
        {"an export replaces it",
         [](Bench& b) {
             (void)b.app.run("app.exportHtml", {{"path", (b.dir / "booklet.html").string()}});
         },
         "Exported booklet.html", "Exporté : booklet.html", StatusKind::Note},
    };
    for (const char* language : {"", "fr"}) {
        Bench b(language);
        for (const Step& step : steps) {
            step.act(b);
            const std::string& said = b.app.ui_state.status_text;
            const char* want = *language ? step.french : step.english;
            if (want) {
                EXPECT_EQ(said, want) << language << ": " << step.what;
            }
            EXPECT_EQ(b.app.ui_state.status_kind, step.kind) << language << ": " << step.what << ": " << said;
            // No command name reaches what the user reads.
            EXPECT_EQ(said.find('`'), std::string::npos) << language << ": " << step.what << ": " << said;
        }
        EXPECT_TRUE(fs::exists(b.dir / "booklet.qdrl"));
        EXPECT_TRUE(fs::exists(b.dir / "booklet.pdf"));
    }
}

// Every refusal of an interface action reaches the status bar, unless the action said something
// of its own; what automation gets back is the action's error unchanged.
TEST(StatusRules, InterfaceRefusalsAreShown) {
    Bench b("");
    const struct {
        const char* id;
        const char* error;  // the answer
        const char* shown;  // the status text
    } cases[] = {
        {"app.fittingOptions", "select a frame with a placed graphic", "Select a frame with a placed graphic"},
        {"app.placeAndLink", "select a text frame", "Select a text frame"},
        {"app.exportPng", "no such page", "No such page"},
    };
    for (const auto& c : cases) {
        b.app.status("");
        const Value args =
            std::string_view(c.id) == "app.exportPng" ? Value{{"page", 9}, {"path", "/x.png"}} : Value::object();
        const auto r = b.app.run(c.id, args);
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error(), c.error) << c.id;
        EXPECT_EQ(b.app.ui_state.status_text, c.shown) << c.id;
        EXPECT_EQ(b.app.ui_state.status_kind, StatusKind::Refusal) << c.id;
    }
    // Layer Options… asks the engine by itself: its refusal is told without the command's name.
    const auto layers = b.app.run("app.layerOptions", Value::object());
    ASSERT_FALSE(layers);
    EXPECT_FALSE(b.app.ui_state.status_text.empty());
    EXPECT_EQ(b.app.ui_state.status_text, brivane::engine::as_sentence(layers.error()));
    EXPECT_EQ(b.app.ui_state.status_text.find("object."), std::string::npos) << b.app.ui_state.status_text;
}

// An export's warnings: counted in the text, the whole list behind it.
TEST(StatusRules, ExportWarningsAreCountedAndListed) {
    for (const char* language : {"", "fr"}) {
        Bench b(language);
        const auto r = b.app.run("app.exportPdf", {{"path", (b.dir / "booklet.pdf").string()}, {"standard", "a2b"}});
        ASSERT_TRUE(r) << r.error();
        const std::vector<std::string> warnings = (*r)["warnings"].get<std::vector<std::string>>();
        ASSERT_FALSE(warnings.empty());
        const std::size_t n = warnings.size();
        const std::string english = n == 1 ? "1 warning" : fmt::format("{} warnings", n);
        const std::string french = n == 1 ? "1 avertissement" : fmt::format("{} avertissements", n);
        EXPECT_EQ(b.app.ui_state.status_text,
                  *language ? fmt::format("Exporté : booklet.pdf (3 pages) · {} : cliquez pour les voir", french)
                            : fmt::format("Exported booklet.pdf (3 pages) · {}: click to see them", english));
        ASSERT_EQ(b.app.ui_state.status_details.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(b.app.ui_state.status_details[i], brivane::engine::as_sentence(warnings[i]));
        // The next text has no list behind it.
        b.app.status("x");
        EXPECT_TRUE(b.app.ui_state.status_details.empty());
    }
    BrivaneApp bare{brivane::engine::Session()};
    bare.ui_state.language = "";
    brivane::ui::actions::say_written(bare, "Exported {}", "/a/b/report.pdf", 1, Value{"first", "second"});
    EXPECT_EQ(bare.ui_state.status_text, "Exported report.pdf (1 page) · 2 warnings: click to see them");
    EXPECT_EQ(bare.ui_state.status_details, (std::vector<std::string>{"First", "Second"}));
}

// Every export of the File menu, the page image among them, says that the document holds a story
// that does not fit: the preflight errors counted in the text, the overset story named behind it.
TEST(StatusRules, ExportsNameTheOversetStory) {
    const auto overset = [](brivane::doc::Document& d) {
        std::string words;
        for (int i = 0; i < 80; ++i) words += "every word of this story must reach a page ";
        const auto made = d.add_text_frame(brivane::doc::SpreadRef::doc(1), {36, 36, 160, 80}, d.layers.front().id,
                                           words, brivane::doc::ParaFormat{});
        ASSERT_TRUE(made);
    };
    const struct {
        const char* action;
        const char* file;
        Value args;
        const char* english;  // what the status says before the count of errors
        const char* french;
    } cases[] = {
        {"app.exportPdf", "over.pdf", Value::object(), "Exported over.pdf (3 pages)", "Exporté : over.pdf (3 pages)"},
        {"app.exportPng", "over.png", {{"page", 1}, {"scale", 0.5}}, "Exported over.png ({} × {} pixels)",
         "Exporté : over.png ({} × {} pixels)"},
        {"app.exportHtml", "over.html", Value::object(), "Exported over.html", "Exporté : over.html"},
        {"app.exportEpub", "over.epub", Value::object(), "Exported over.epub", "Exporté : over.epub"},
        {"app.printBooklet", "booklet.pdf", Value::object(), "Exported booklet.pdf", "Exporté : booklet.pdf"},
    };
    for (const char* language : {"", "fr"}) {
        Bench b(language, overset);
        for (const auto& c : cases) {
            Value args = c.args;
            args["path"] = (b.dir / c.file).string();
            const auto r = b.app.run(c.action, args);
            ASSERT_TRUE(r) << c.action << ": " << r.error();
            EXPECT_TRUE(fs::exists(b.dir / c.file)) << c.action;
            std::string head = *language ? c.french : c.english;
            if (std::string_view(c.action) == "app.exportPng")
                head = fmt::format(fmt::runtime(head), (*r)["width"].get<int>(), (*r)["height"].get<int>());
            // The one finding is the error: it is counted once, never again as a warning.
            EXPECT_EQ(b.app.ui_state.status_text,
                      *language ? head + " avec 1 erreur au contrôle en amont : cliquez pour les voir"
                                : head + " with 1 preflight error: click to see them")
                << language << ": " << c.action;
            EXPECT_EQ(b.app.ui_state.status_details,
                      std::vector<std::string>{*language ? "L'article finissant page 2 a du texte en excès"
                                                         : "The story ending on page 2 is overset"})
                << language << ": " << c.action;
        }
    }
}

// Printing: a refusal names no command, the print server's answer comes after what did not
// happen; without a printer OK is refused and the dialog offers Export PDF… instead.
TEST(StatusRules, PrintRefusalsAreSentences) {
    namespace dialogs = brivane::ui::dialogs;
    EXPECT_EQ(dialogs::print_refusal("", "invalid parameters for `file.print`: lp: Error - No default destination."),
              "The print server did not take the job: Error - No default destination.");
    EXPECT_EQ(dialogs::print_refusal("fr", "invalid parameters for `file.print`: lp: Error - No default destination."),
              "Le serveur d'impression n'a pas pris la tâche : Error - No default destination.");
    EXPECT_EQ(dialogs::print_refusal("", "invalid parameters for `file.exportPdf`: page 5 does not exist"),
              "Page 5 does not exist");
    Bench b("");
    b.app.ui_state.open_dialog = brivane::ui::Dialog::new_(
        "print", {{"printers", Value::array()}, {"printer", ""}, {"copies", 1}, {"range", "all"}, {"pages", "1"}});
    const auto none = dialogs::confirm(b.app);
    ASSERT_FALSE(none);
    EXPECT_EQ(b.app.ui_state.status_text, "There is no printer to print to: export a PDF instead");
    ASSERT_TRUE(b.app.ui_state.open_dialog);
    EXPECT_EQ(b.app.ui_state.open_dialog->s("status"), b.app.ui_state.status_text);
    // A range the document does not have, for a printer that exists: refused before any spooling.
    b.app.ui_state.open_dialog = brivane::ui::Dialog::new_(
        "print", {{"printers", {"Office"}}, {"printer", "Office"}, {"copies", 1}, {"range", "range"}, {"pages", "5"}});
    const auto range = dialogs::confirm(b.app);
    ASSERT_FALSE(range);
    EXPECT_EQ(b.app.ui_state.status_text, "Page 5 does not exist");
    // Export PDF… in the dialog runs the PDF export (here cancelled: no file chosen).
    std::vector<std::string> ran;
    b.app.on_run = [&](std::string_view id, const Value&) { ran.emplace_back(id); };
    b.app.ui_state.open_dialog =
        brivane::ui::Dialog::new_("print", {{"printers", Value::array()}, {"exportPdf", true}});
    (void)dialogs::confirm(b.app);
    EXPECT_EQ(ran, std::vector<std::string>{"app.exportPdf"});
    EXPECT_EQ(b.app.ui_state.status_text, "Export cancelled: nothing was written");
}

}  // namespace

}  // namespace status_test

namespace status_test {

namespace {

namespace input = brivane::ui::input;
using brivane::ui::testing::FrameDriver;

// What the menus grey runs by no other road without a document: each shortcut of a document
// command (in the frames, as a window delivers keys) and the control server's menu invocation,
// keys and interface commands open no dialog or picker and ask the host for no file, and the
// status bar says why in the interface language. The program's own commands still run.
TEST(StatusRules, DocumentCommandsRunByNoRoadWithoutADocument) {
    const auto keys = [](bool shift, bool alt) {
        input::Modifiers m;
        m.ctrl = m.command = true;
        m.shift = shift;
        m.alt = alt;
        return m;
    };
    const struct {
        const char* what;
        input::Key key;
        input::Modifiers modifiers;
    } shortcuts[] = {
        {"Save", input::Key::S, keys(false, false)},
        {"Save As…", input::Key::S, keys(true, false)},
        {"Save a Copy…", input::Key::S, keys(false, true)},
        {"Place…", input::Key::D, keys(false, false)},
        {"Place with Import Options…", input::Key::D, keys(true, false)},
        {"Export Page as PNG…", input::Key::E, keys(false, false)},
        {"Print…", input::Key::P, keys(false, false)},
        {"Package…", input::Key::P, keys(true, true)},
    };
    for (const char* language : {"fr", ""}) {
        SCOPED_TRACE(language);
        int asked = 0;
        brivane::ui::Services services;
        services.save_file = [&](const std::string&) { return ++asked, std::optional<std::string>(); };
        services.pick_file = [&](const std::string&) { return ++asked, std::optional<std::string>(); };
        services.pick_files = [&](const std::string&) { return ++asked, std::vector<std::string>(); };
        BrivaneApp app{brivane::engine::Session(), std::move(services)};
        app.ui_state.language = language;
        FrameDriver d(app);
        d.settle();
        const std::string why = *language ? "Aucun document ouvert" : "No document open";
        const auto shown = [&] {
            const brivane::ui::kit::WidgetRecord* w = d.widget_of("statusText", "status text");
            return w ? w->text : std::string();
        };
        const auto nothing_opened = [&](const char* what) {
            EXPECT_FALSE(app.ui_state.open_dialog) << what << ": " << app.ui_state.open_dialog->id;
            EXPECT_FALSE(app.picking()) << what;
            EXPECT_EQ(asked, 0) << what;
            EXPECT_EQ(app.ui_state.status_kind, StatusKind::Refusal) << what;
            EXPECT_EQ(shown(), why) << what;
        };
        for (const auto& s : shortcuts) {
            app.status("");
            d.press(s.key, s.modifiers);
            d.settle();
            nothing_opened(s.what);
        }
        // The control server's roads: a menu item invoked, a key sent.
        for (const char* id : {"app.saveDialog", "app.exportPdf", "file.print", "layout.documentSetup"}) {
            app.status("");
            const brivane::ui::control::Outcome invoked =
                brivane::ui::control::handle(app, "ui.menu.invoke", {{"command", id}});
            ASSERT_TRUE(std::holds_alternative<Value>(invoked));
            EXPECT_TRUE(std::get<Value>(invoked)["result"]["dialog"].is_null()) << std::get<Value>(invoked).dump();
            d.settle();
            nothing_opened(id);
        }
        app.status("");
        (void)brivane::ui::control::handle(app, "ui.key", {{"key", "S"}, {"ctrl", true}, {"shift", true}});
        d.settle();
        nothing_opened("ui.key Ctrl+Shift+S");
        // An interface command asked for by name answers the reason.
        for (const char* id : {"app.save", "app.packageDialog"}) {
            app.status("");
            const brivane::ui::control::Outcome asked = brivane::ui::control::handle(app, "command", {{"command", id}});
            ASSERT_TRUE(std::holds_alternative<Value>(asked));
            EXPECT_EQ(std::get<Value>(asked), (Value{{"error", "no document open"}, {"ok", false}})) << id;
            d.settle();
            nothing_opened(id);
        }
        // New Document… needs none.
        d.press(input::Key::N, keys(false, false));
        d.settle();
        ASSERT_TRUE(app.ui_state.open_dialog);
        EXPECT_EQ(app.ui_state.open_dialog->id, "newDocument");
    }
}

}  // namespace

}  // namespace status_test

namespace status_test {

namespace {

namespace input = brivane::ui::input;
namespace menus = brivane::ui::menus;
using brivane::ui::testing::FrameDriver;

// A menu command that edits and says nothing itself says it was done, by each road that runs
// one (its item, its shortcut, the control server's menu request); what a command says itself
// (a refusal, a save) is not doubled, and an edit by the command road alone (the canvas,
// automation's commands) stays silent.
TEST(StatusRules, MenuCommandsSayWhatTheyDid) {
    for (const char* language : {"fr", ""}) {
        SCOPED_TRACE(language);
        Bench b(language);
        ASSERT_TRUE(b.app.run("frame.create", BOX));
        ASSERT_TRUE(b.app.run("frame.create", {{"rect", {200, 200, 300, 300}}}));
        ASSERT_FALSE(b.app.session.active_state()->selection.items.empty());
        EXPECT_EQ(b.app.ui_state.status_text, "");
        FrameDriver d(b.app);
        d.settle();
        input::Modifiers all;
        all.ctrl = all.command = all.alt = all.shift = true;
        struct Step {
            const char* what;
            std::function<void()> act;
            const char* english;
            const char* french;
            StatusKind kind;
        };
        const Step steps[] = {
            {"Object › Arrange › Bring to Front", [&] { menus::activate(b.app, "object.bringToFront", nullptr); },
             "Bring to Front: done", "Premier plan : fait", StatusKind::Note},
            {"an edit by the road alone", [&] { ASSERT_TRUE(b.app.run("object.sendToBack", Value::object())); }, "",
             "", StatusKind::Note},
            {"Duplicate by its shortcut",
             [&] {
                 d.press(input::Key::D, all);
                 d.settle();
             },
             "Duplicate: done", "Dupliquer : fait", StatusKind::Note},
            {"an edit on the canvas",
             [&] {
                 ASSERT_TRUE(b.app.session.execute("transform.move", {{"dx", 5}, {"dy", 0}}));
                 d.settle();
             },
             "", "", StatusKind::Note},
            {"the control server's menu request",
             [&] { (void)brivane::ui::control::handle(b.app, "ui.menu.invoke", {{"command", "edit.duplicate"}}); },
             "Duplicate: done", "Dupliquer : fait", StatusKind::Note},
            {"a save says what it wrote, once",
             [&] {
                 b.save = (b.dir / "booklet").string();
                 menus::activate(b.app, "app.save", nullptr);
             },
             "Saved booklet.qdrl", "Enregistré : booklet.qdrl", StatusKind::Note},
            {"a refusal stays the refusal",
             [&] {
                 ASSERT_TRUE(b.app.run("selection.set", {{"ids", Value::array()}}));
                 menus::activate(b.app, "object.bringToFront", nullptr);
             },
             nullptr, nullptr, StatusKind::Refusal},
        };
        for (const Step& step : steps) {
            if (step.english) b.app.status("");
            step.act();
            const std::string& said = b.app.ui_state.status_text;
            const char* want = *language ? step.french : step.english;
            if (want) EXPECT_EQ(said, want) << step.what;
            else EXPECT_EQ(said.find(*language ? "fait" : "done"), std::string::npos) << step.what << ": " << said;
            EXPECT_EQ(b.app.ui_state.status_kind, step.kind) << step.what << ": " << said;
        }
    }
}

}  // namespace

}  // namespace status_test
