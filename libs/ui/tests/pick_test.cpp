// File pickers: every picker action answered from the test queue, asynchronously and by
// cancelling; the in-window file dialog over a folder of the test's own.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/i18n.h"
#include "ui/pick.h"

namespace pick_test {

namespace fs = std::filesystem;
namespace fd = brivane::ui::file_dialog;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::PickMode;
using brivane::ui::Picked;
using brivane::ui::PickRequest;

std::string slurp_text(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / fmt::format("pick_test_{}_{}", ::getpid(), counter()++);
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    static int& counter() {
        static int n = 0;
        return n;
    }
    void file(const std::string& name, const std::string& text = "x") const { std::ofstream(path / name) << text; }
};

// An app over one document, with no picker of the host's: every pick goes through `pick`.
struct Fixture {
    std::map<std::string, std::vector<std::uint8_t>> written;
    BrivaneApp app{brivane::engine::Session()};
    Fixture() {
        app.ui_state.language = "";
        app.services.write_file = [this](const std::string& path, std::span<const std::uint8_t> bytes)
            -> std::expected<void, std::string> {
            written[path].assign(bytes.begin(), bytes.end());
            return {};
        };
        app.session.add_document(
            brivane::engine::DocState::new_(brivane::engine::testing::document(2, false, "Report")));
        app.session.set_active(0);
    }
};

// Each picker action, answered by the queue with a path and with a cancel.
TEST(Pickers, EveryActionTakesTheQueuedAnswerOrSaysItWasCancelled) {
    TempDir dir;
    dir.file("notes.txt", "Some text to place.\n");
    const struct Case {
        const char* action;
        PickRequest asked;
        std::string chosen;   // what the queue answers
        const char* command;  // the engine command it then runs; none: the file written is checked
        const char* cancelled;  // the status text of a cancelled pick
    } cases[] = {
        {"app.openDialog", {PickMode::Open, "open", ""}, "missing.qdrl", "file.open", "Open cancelled: no file was chosen"},
        {"app.placeDialog", {PickMode::Open, "place", ""}, "notes.txt", "file.place", "Place cancelled: no file was chosen"},
        {"app.save", {PickMode::Save, "", "Report.qdrl"}, "Saved", "file.saveAs",
         "Save cancelled: the document was not saved"},
        {"app.saveDialog", {PickMode::Save, "", "Report.qdrl"}, "Again.qdrl", "file.saveAs",
         "Save cancelled: the document was not saved"},
        {"app.saveCopyDialog", {PickMode::Save, "", "Report copie.qdrl"}, "Copy", "file.saveACopy",
         "Save a Copy cancelled: no copy was saved"},
        {"app.exportPdf", {PickMode::Save, "", "Report.pdf"}, "out.pdf", nullptr,
         "Export cancelled: nothing was written"},
        {"app.exportPng", {PickMode::Save, "", "Report-p1.png"}, "out.png", nullptr,
         "Export cancelled: nothing was written"},
        {"app.packageDialog", {PickMode::Save, "", "Report Folder", "", "Package"}, "Package", "file.package",
         "Package cancelled: nothing was packaged"},
        {"app.loadSwatches", {PickMode::Open, "swatches", ""}, "missing.ase", "swatch.load",
         "Load Swatches cancelled: no file was chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Fixture f;
        std::vector<std::pair<std::string, Value>> runs;
        f.app.on_run = [&](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
        // Cancelled: nothing runs, the status bar says so; only saving the document answers an
        // error (nobody may take it for saved).
        f.app.queued_picks.push_back({});
        const auto cancelled = f.app.run(c.action, Value::object());
        EXPECT_EQ(f.app.ui_state.status_text, c.cancelled);
        const bool saving = std::string_view(c.action) == "app.save" || std::string_view(c.action) == "app.saveDialog";
        if (saving) EXPECT_EQ(cancelled, std::unexpected(std::string("no file was chosen: the document was not saved")));
        else EXPECT_EQ(cancelled, Value());
        ASSERT_EQ(runs.size(), 1u);  // the action itself only
        EXPECT_TRUE(f.app.queued_picks.empty());

        // Answered: the command runs with the chosen path.
        const std::string path = (dir.path / c.chosen).string();
        f.app.queued_picks.push_back({path});
        (void)f.app.run(c.action, Value::object());
        if (c.command) {
            const auto it = std::ranges::find(runs, std::string(c.command), &std::pair<std::string, Value>::first);
            ASSERT_NE(it, runs.end()) << c.command;
            const std::string given = it->second.dump();
            EXPECT_NE(given.find(path), std::string::npos) << given;
        } else {
            EXPECT_EQ(f.written.count(path), 1u);
        }
        EXPECT_FALSE(f.app.picking());
    }
}

// Every save picker a menu opens is titled with what it is for, in the interface's language:
// an export never reads "Save As".
TEST(Pickers, EverySavePickerIsTitledWithWhatItIsFor) {
    const struct {
        const char* action;
        const char* title;
    } cases[] = {
        {"app.saveDialog", "Save As"},
        {"app.saveCopyDialog", "Save a Copy"},
        {"app.exportPdf", "Export PDF"},
        {"app.exportInteractivePdf", "Export PDF (Interactive)"},
        {"app.exportPng", "Export Page as PNG"},
        {"app.exportIdml", "Export for InDesign (IDML)"},
        {"app.exportEpub", "Export EPUB"},
        {"app.exportFixedEpub", "Export EPUB (Fixed Layout)"},
        {"app.exportHtml", "Export HTML"},
        {"app.exportXml", "Export XML"},
        {"app.exportText", "Export Text"},
        {"app.printBooklet", "Print Booklet"},
        {"app.saveSwatches", "Save Swatches for Exchange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        Fixture f;
        (void)f.app.run(c.action, Value::object());
        ASSERT_TRUE(f.app.pending_pick);
        const std::string title = brivane::ui::pick_title(f.app.pending_pick->request);
        EXPECT_EQ(title, c.title);
        const auto french = brivane::ui::i18n::french_lookup(title);
        ASSERT_TRUE(french) << title;
        if (std::string_view(c.action) != "app.saveDialog") {
            EXPECT_NE(*french, "Enregistrer sous");
        }
    }
}

// A pick answered later: the action answers null at once, the step runs when the answer comes,
// and a second pick meanwhile is refused.
TEST(Pickers, AnAnswerThatComesLaterRunsTheStepThen) {
    Fixture f;
    std::vector<PickRequest> started;
    std::shared_ptr<brivane::ui::PickMailbox> box;
    int woken = 0;
    f.app.request_repaint = [&] { ++woken; };
    f.app.services.pick_async = [&](const PickRequest& r, std::shared_ptr<brivane::ui::PickMailbox> m,
                                    std::function<void()> answered) {
        started.push_back(r);
        box = std::move(m);
        (void)answered;
    };
    EXPECT_EQ(f.app.run("app.saveDialog", Value::object()), Value());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(f.app.picking());
    EXPECT_EQ(f.app.run("app.openDialog", Value::object()), std::unexpected(std::string("a file dialog is already open")));
    // Keys typed into the main window meanwhile are dropped, pointer moves kept.
    std::vector<brivane::ui::input::Event> events = {
        brivane::ui::input::KeyEvent{brivane::ui::input::Key::V, true, {}},
        brivane::ui::input::PointerMoved{3, 4},
        brivane::ui::input::Text{"v"},
    };
    f.app.input_queue.push_back(brivane::ui::input::Text{"later"});
    f.app.raw_input_hook(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<brivane::ui::input::PointerMoved>(events[0]));
    EXPECT_EQ(f.app.input_queue.size(), 1u);  // synthetic input waits for the picker

    f.app.poll_pick();  // nothing yet
    EXPECT_TRUE(f.app.picking());
    {
        std::lock_guard lock(box->mutex);
        box->answer = Picked{};
    }
    f.app.poll_pick();
    EXPECT_FALSE(f.app.picking());
    EXPECT_EQ(f.app.ui_state.status_text, "Save cancelled: the document was not saved");

    // A picker that could not run hands over to the in-window dialog.
    EXPECT_EQ(f.app.run("app.openDialog", Value::object()), Value());
    {
        std::lock_guard lock(box->mutex);
        box->ran = false;
        box->answer = Picked{};
    }
    f.app.poll_pick();
    ASSERT_TRUE(f.app.picking());
    EXPECT_NE(f.app.pending_pick->dialog, nullptr);
    f.app.finish_pick({});
    EXPECT_EQ(f.app.ui_state.status_text, "Open cancelled: no file was chosen");
}

TEST(FileDialog, ListsFoldersFirstThenFilesTheFilterPasses) {
    TempDir dir;
    for (const char* name : {"b.qdrl", "a.idml", "notes.txt", ".hidden.qdrl", "c.QDRL", "Story.IDML"}) dir.file(name);
    for (const char* folder : {"zeta", "Alpha", ".cache", "Z folder", "sub"}) fs::create_directories(dir.path / folder);
    const auto filters = brivane::ui::open_filters("open");
    const auto listed = fd::list(dir.path.string(), &filters[0], false);
    ASSERT_TRUE(listed) << listed.error();
    // Extensions in capitals pass; names in the order of their folded case, folders first.
    EXPECT_EQ(*listed, (std::vector<fd::Entry>{{"Alpha", true},
                                               {"sub", true},
                                               {"Z folder", true},
                                               {"zeta", true},
                                               {"a.idml", false},
                                               {"b.qdrl", false},
                                               {"c.QDRL", false},
                                               {"Story.IDML", false}}));
    EXPECT_EQ(fd::list(dir.path.string(), nullptr, true)->size(), 4u);
    EXPECT_EQ(fd::list(dir.path.string(), nullptr, false)->size(), 9u);
    EXPECT_FALSE(fd::list((dir.path / "none").string(), nullptr, false));

    const struct {
        const char* path;
        const char* parent;
    } parents[] = {{"/", "/"}, {"/a", "/"}, {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a/../b", "/a/.."}};
    for (const auto& p : parents) EXPECT_EQ(fd::parent(p.path), p.parent) << p.path;
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(fd::valid_name(bad)) << bad;
    EXPECT_TRUE(fd::valid_name("Book.qdrl"));
    EXPECT_TRUE(brivane::ui::passes({"x", {}}, "anything"));
    EXPECT_FALSE(brivane::ui::passes(filters[1], ".qdrl"));
    const auto graphics = brivane::ui::open_filters("place")[1];
    for (const char* name : {"PHOTO.JPG", "scan.Tiff", "a.b.png"})
        EXPECT_TRUE(brivane::ui::passes(graphics, name)) << name;
    for (const char* name : {"PHOTO.JPG.txt", "png", "jpg."}) EXPECT_FALSE(brivane::ui::passes(graphics, name)) << name;
}

// A save's extension goes on a bare name only; suggested names are the title without the
// extension of its file, plus the output's own.
TEST(SaveNames, ExtensionsAddedToBareNamesOnly) {
    const struct {
        const char* path;
        const char* extension;
        const char* want;
    } cases[] = {
        {"/tmp/report", "qdrl", "/tmp/report.qdrl"},
        {"/tmp/report.qdrl", "qdrl", "/tmp/report.qdrl"},
        {"/tmp/out", "pdf", "/tmp/out.pdf"},
        {"/tmp/out.PDF", "pdf", "/tmp/out.PDF"},
        {"/tmp/notes.txt", "rtf", "/tmp/notes.txt"},
        {"/tmp/a.b/report", "png", "/tmp/a.b/report.png"},
        {"/tmp/.profile", "qdrl", "/tmp/.profile.qdrl"},
        {"/tmp/report.", "pdf", "/tmp/report.pdf"},
        {"/tmp/report", "", "/tmp/report"},
        {"/tmp/", "pdf", "/tmp/"},
    };
    for (const auto& c : cases) EXPECT_EQ(brivane::ui::with_extension(c.path, c.extension), c.want) << c.path;
    const std::pair<const char*, const char*> stems[] = {
        {"report.qdrl", "report"}, {"report", "report"}, {"a.b.idml", "a.b"}, {".hidden", ".hidden"}, {"", ""}};
    for (const auto& [name, stem] : stems) EXPECT_EQ(brivane::ui::without_extension(name), stem) << name;

    // Suggestions for a document opened from report.qdrl.
    TempDir dir;
    dir.file("report.qdrl");
    Fixture f;
    ASSERT_TRUE(f.app.run("file.saveAs", {{"path", (dir.path / "report.qdrl").string()}}));
    std::vector<std::string> suggested;
    f.app.services.save_file = [&](const std::string& name) -> std::optional<std::string> {
        suggested.push_back(name);
        return std::nullopt;
    };
    for (const char* action : {"app.saveDialog", "app.saveCopyDialog", "app.exportPdf", "app.exportPng",
                               "app.exportIdml", "app.exportEpub", "app.packageDialog"})
        (void)f.app.run(action, Value::object());
    EXPECT_EQ(suggested, (std::vector<std::string>{"report.qdrl", "report copie.qdrl", "report.pdf", "report-p1.png",
                                                   "report.idml", "report.epub", "report Folder"}));
}

// A picker that answers a bare name: the file written gets the extension, and when that file
// exists the user is asked first; "no" writes nothing.
TEST(SaveNames, AnAddedExtensionThatNamesAFileAsksFirst) {
    TempDir dir;
    dir.file("report.qdrl", "old");
    dir.file("out.pdf", "old");
    Fixture f;
    std::vector<std::pair<std::string, Value>> runs;
    f.app.on_run = [&](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
    const auto ran = [&](const char* id) {
        return std::ranges::count(runs, std::string(id), &std::pair<std::string, Value>::first);
    };
    // Not there yet: written at once, with the extension.
    f.app.queued_picks.push_back({(dir.path / "fresh").string()});
    ASSERT_TRUE(f.app.run("app.saveDialog", Value::object()));
    EXPECT_FALSE(f.app.picking());
    EXPECT_TRUE(fs::exists(dir.path / "fresh.qdrl"));

    const struct {
        const char* action;
        const char* typed;
        const char* command;  // what runs once the user says yes; none: the file is written
        fs::path final;
    } cases[] = {
        {"app.saveDialog", "report", "file.saveAs", dir.path / "report.qdrl"},
        {"app.exportPdf", "out", nullptr, dir.path / "out.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        for (const bool yes : {false, true}) {
            runs.clear();
            f.written.clear();
            f.app.queued_picks.push_back({(dir.path / c.typed).string()});
            ASSERT_EQ(f.app.run(c.action, Value::object()), Value());
            ASSERT_TRUE(f.app.picking());
            ASSERT_NE(f.app.pending_pick->dialog, nullptr);
            ASSERT_EQ(f.app.pending_pick->dialog->replace, c.final.string());  // the question names the final file
            auto answer = fd::replace(*f.app.pending_pick->dialog, yes);
            ASSERT_TRUE(answer);
            f.app.finish_pick(std::move(*answer));
            EXPECT_FALSE(f.app.picking());
            if (c.command) EXPECT_EQ(ran(c.command), yes ? 1 : 0);
            else EXPECT_EQ(f.written.count(c.final.string()), yes ? 1u : 0u);
        }
    }
    EXPECT_EQ(slurp_text(dir.path / "out.pdf"), "old");  // written through the fixture's writer only
}

TEST(FileDialog, SaveAsksBeforeReplacingAndNeverLeavesTheFolder) {
    TempDir dir;
    dir.file("Book.qdrl");
    fs::create_directories(dir.path / "sub");
    fd::State s = fd::start({PickMode::Save, "", "Book.qdrl"}, dir.path.string());
    EXPECT_EQ(s.name, "Book.qdrl");
    // An existing file waits for the answer to the question.
    EXPECT_EQ(fd::ok(s), std::nullopt);
    ASSERT_TRUE(s.replace);
    EXPECT_EQ(fd::replace(s, false), std::nullopt);
    EXPECT_FALSE(s.replace);
    EXPECT_EQ(fd::ok(s), std::nullopt);
    EXPECT_EQ(fd::replace(s, true), (Picked{(dir.path / "Book.qdrl").string()}));
    // A name is a name: a path typed there is refused.
    s.name = "../escape.qdrl";
    EXPECT_EQ(fd::ok(s), std::nullopt);
    EXPECT_FALSE(s.error.empty());
    // A folder's name goes into the folder; Up comes back.
    s.name = "sub";
    EXPECT_EQ(fd::ok(s), std::nullopt);
    EXPECT_EQ(s.folder, (dir.path / "sub").string());
    fd::up(s);
    EXPECT_EQ(s.folder, dir.path.string());
    s.name = "New.qdrl";
    EXPECT_EQ(fd::ok(s), (Picked{(dir.path / "New.qdrl").string()}));
    // A bare name gets the save's extension before the question, which names the final file.
    fd::State bare = fd::start({PickMode::Save, "", "Book.qdrl", "qdrl"}, dir.path.string());
    bare.name = "Book";
    EXPECT_EQ(fd::ok(bare), std::nullopt);
    EXPECT_EQ(bare.replace, (dir.path / "Book.qdrl").string());
    bare.name = "Other";
    EXPECT_EQ(fd::ok(bare), (Picked{(dir.path / "Other.qdrl").string()}));
    // A typed path to a file fills the name in its folder.
    s.folder_text = (dir.path / "Book.qdrl").string();
    EXPECT_EQ(fd::go_to_typed(s), std::nullopt);
    EXPECT_EQ(s.name, "Book.qdrl");
    EXPECT_EQ(s.folder, dir.path.string());
    // A typed folder that cannot be read keeps the folder shown.
    s.folder_text = (dir.path / "missing").string();
    fd::go_to_typed(s);
    EXPECT_EQ(s.folder, dir.path.string());
    EXPECT_FALSE(s.error.empty());
    s.folder_text = "sub";  // relative to the folder shown
    fd::go_to_typed(s);
    EXPECT_EQ(s.folder, (dir.path / "sub").string());
}

TEST(FileDialog, OpenSeveralAndFoldersByClicks) {
    TempDir dir;
    for (const char* name : {"a.png", "b.jpg", "c.txt"}) dir.file(name);
    fd::State s = fd::start({PickMode::OpenSeveral, "images", ""}, dir.path.string());
    EXPECT_EQ(s.entries, (std::vector<fd::Entry>{{"a.png", false}, {"b.jpg", false}}));
    EXPECT_EQ(fd::ok(s), std::nullopt);  // nothing chosen yet
    fd::click(s, s.entries[0], false);
    fd::click(s, {"b.jpg", false}, true);
    EXPECT_EQ(fd::ok(s), (Picked{(dir.path / "a.png").string(), (dir.path / "b.jpg").string()}));
    fd::State folder = fd::start({PickMode::Folder, "", ""}, dir.path.string());
    EXPECT_TRUE(folder.entries.empty());
    EXPECT_EQ(fd::ok(folder), (Picked{dir.path.string()}));
}

// "All files" comes last; a file typed into the folder field, absolute or relative to the folder
// shown, is the answer whatever the filter.
TEST(FileDialog, AllFilesAndTypedFilePaths) {
    TempDir dir;
    dir.file("PHOTO.JPG");
    dir.file("notes.odt");
    fs::create_directories(dir.path / "sub");
    dir.file("sub/inner.odt");
    fd::State s = fd::start({PickMode::Open, "place", ""}, dir.path.string());
    ASSERT_EQ(s.filters.back(), brivane::ui::all_files_filter());
    EXPECT_EQ(s.entries, (std::vector<fd::Entry>{{"sub", true}, {"PHOTO.JPG", false}}));
    fd::set_filter(s, s.filters.size() - 1);
    EXPECT_EQ(s.entries.size(), 3u);
    for (const auto& [typed, want] :
         {std::pair<std::string, fs::path>{(dir.path / "notes.odt").string(), dir.path / "notes.odt"},
          {"sub/inner.odt", dir.path / "sub/inner.odt"},
          {"./PHOTO.JPG", dir.path / "PHOTO.JPG"}}) {
        s.folder_text = typed;
        EXPECT_EQ(fd::go_to_typed(s), (Picked{want.string()})) << typed;
        EXPECT_TRUE(s.error.empty()) << s.error;
    }
    // Without a folder of its own to start in, the home folder.
    const char* home = std::getenv("HOME");
    if (home && fs::is_directory(home)) {
        EXPECT_EQ(fd::start({PickMode::Open, "", ""}, "").folder, home);
    }
    Fixture f;
    f.app.pick_folder_hint.clear();
    ASSERT_TRUE(f.app.run("file.saveAs", {{"path", (dir.path / "sub" / "Doc.qdrl").string()}}));
    EXPECT_EQ(f.app.pick_start_folder(), (dir.path / "sub").string());
}

// The dialog in frames: drawn when nothing else can pick, a file clicked and OK opens it, and
// Cancel says so.
TEST(FileDialog, DrawnInTheWindowAndAnsweredByClicks) {
    TempDir dir;
    dir.file("notes.txt", "Placed words.\n");
    Fixture f;
    f.app.pick_folder_hint = dir.path.string();
    brivane::ui::testing::FrameDriver driver(f.app);
    driver.settle();
    ASSERT_EQ(f.app.run("app.placeDialog", Value::object()), Value());
    driver.settle();
    ASSERT_NE(driver.widget("notes.txt"), nullptr);
    ASSERT_NE(driver.widget(fd::FOLDER_KEY), nullptr);
    ASSERT_TRUE(driver.click("notes.txt"));
    ASSERT_TRUE(driver.click("OK"));
    driver.settle();
    EXPECT_FALSE(f.app.picking());
    const auto placed = std::ranges::find(driver.sink.commands, std::string("file.place"),
                                          &brivane::ui::testing::CommandSink::Command::id);
    ASSERT_NE(placed, driver.sink.commands.end());
    // On the page in view, the first.
    EXPECT_EQ(placed->args, (Value{{"page", 1}, {"path", (dir.path / "notes.txt").string()}}));

    ASSERT_EQ(f.app.run("app.openDialog", Value::object()), Value());
    driver.settle();
    ASSERT_TRUE(driver.click("Cancel"));
    driver.settle();
    EXPECT_FALSE(f.app.picking());
    EXPECT_EQ(f.app.ui_state.status_text, "Open cancelled: no file was chosen");
}

}  // namespace pick_test
