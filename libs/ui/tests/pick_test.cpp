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
#include "ui/pick.h"

namespace pick_test {

namespace fs = std::filesystem;
namespace fd = brivane::ui::file_dialog;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::PickMode;
using brivane::ui::Picked;
using brivane::ui::PickRequest;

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
        {"app.packageDialog", {PickMode::Save, "", "Report Folder"}, "Package", "file.package",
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
    for (const char* name : {"b.qdrl", "a.idml", "notes.txt", ".hidden.qdrl", "c.QDRL"}) dir.file(name);
    fs::create_directories(dir.path / "zeta");
    fs::create_directories(dir.path / "Alpha");
    fs::create_directories(dir.path / ".cache");
    const auto filters = brivane::ui::open_filters("open");
    const auto listed = fd::list(dir.path.string(), &filters[0], false);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, (std::vector<fd::Entry>{{"Alpha", true}, {"zeta", true}, {"a.idml", false}, {"b.qdrl", false}}));
    EXPECT_EQ(fd::list(dir.path.string(), nullptr, true)->size(), 2u);
    EXPECT_EQ(fd::list(dir.path.string(), nullptr, false)->size(), 6u);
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
    EXPECT_EQ(placed->args, (Value{{"path", (dir.path / "notes.txt").string()}}));

    ASSERT_EQ(f.app.run("app.openDialog", Value::object()), Value());
    driver.settle();
    ASSERT_TRUE(driver.click("Cancel"));
    driver.settle();
    EXPECT_FALSE(f.app.picking());
    EXPECT_EQ(f.app.ui_state.status_text, "Open cancelled: no file was chosen");
}

}  // namespace pick_test
