// Closing and quitting as a person does: one question per document with unsaved changes, and
// the three answers; the engine's own close stays immediate.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/closing.h"
#include "ui/menus/bar.h"

namespace closing_test {

namespace fs = std::filesystem;
namespace closing = brivane::ui::closing;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using Answer = closing::Answer;

struct Fixture {
    fs::path dir = fs::temp_directory_path() / fmt::format("closing_test_{}_{}", ::getpid(), counter()++);
    BrivaneApp app{brivane::engine::Session()};
    std::vector<std::string> runs;
    static int& counter() {
        static int n = 0;
        return n;
    }
    // Three documents: "Clean" saved in `dir`, "Draft" never saved and changed, "Notes" saved
    // in `dir` and changed since.
    Fixture() {
        fs::create_directories(dir);
        app.ui_state.language = "";
        for (const char* title : {"Clean", "Draft", "Notes"}) {
            auto state = brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, title));
            app.session.add_document(std::move(state));
        }
        app.session.set_active(0);
        EXPECT_TRUE(app.run("file.saveAs", {{"path", (dir / "Clean.qdrl").string()}}));
        app.session.set_active(2);
        EXPECT_TRUE(app.run("file.saveAs", {{"path", (dir / "Notes.qdrl").string()}}));
        app.session.docs[1]->saved.reset();
        app.session.docs[2]->saved.reset();
        app.on_run = [this](std::string_view id, const Value&) { runs.emplace_back(id); };
    }
    ~Fixture() { fs::remove_all(dir); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& s : app.session.docs) out.push_back(s->title());
        return out;
    }
};

TEST(Closing, QuitAsksAboutEachChangedDocumentInTurn) {
    Fixture f;
    closing::quit(f.app);
    EXPECT_EQ(closing::question(f.app), "Save changes to \u201CDraft\u201D before closing?");
    EXPECT_TRUE(f.app.picking());  // shortcuts and the canvas wait for the answer
    // Cancel: everything stays, the status bar says so.
    closing::answer(f.app, Answer::Cancel);
    EXPECT_FALSE(f.app.closing);
    EXPECT_FALSE(f.app.quit_requested);
    EXPECT_EQ(f.titles().size(), 3u);
    EXPECT_EQ(f.app.ui_state.status_text, "Quit cancelled: the program stays open");

    // Don't Save lets "Draft" go; Save writes "Notes" where it is; then the program ends.
    closing::quit(f.app);
    closing::answer(f.app, Answer::DontSave);
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Clean.qdrl", "Notes.qdrl"}));
    EXPECT_EQ(closing::question(f.app), "Save changes to \u201CNotes.qdrl\u201D before closing?");
    EXPECT_FALSE(f.app.quit_requested);
    closing::answer(f.app, Answer::Save);
    EXPECT_NE(std::ranges::find(f.runs, "file.save"), f.runs.end());
    EXPECT_TRUE(f.app.quit_requested);
    EXPECT_FALSE(f.app.closing);
}

// Save of a document never saved goes through the save picker; cancelling the picker cancels
// the close, a chosen bare name is saved with the extension.
TEST(Closing, SavingAnUntitledDocumentPicksAFile) {
    Fixture f;
    f.app.queued_picks.push_back({});
    closing::quit(f.app);
    closing::answer(f.app, Answer::Save);
    EXPECT_FALSE(f.app.closing);
    EXPECT_FALSE(f.app.quit_requested);
    EXPECT_EQ(f.titles().size(), 3u);
    EXPECT_EQ(f.app.ui_state.status_text, "Quit cancelled: the program stays open");

    f.app.queued_picks.push_back({(f.dir / "Draft").string()});
    closing::quit(f.app);
    closing::answer(f.app, Answer::Save);
    EXPECT_TRUE(fs::exists(f.dir / "Draft.qdrl"));
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Clean.qdrl", "Notes.qdrl"}));
    closing::answer(f.app, Answer::Cancel);  // "Notes" is asked about next
    EXPECT_FALSE(f.app.quit_requested);
}

// The menus' Close asks about the active document only, a clean one closes at once; the engine's
// `file.close` (automation) never asks.
TEST(Closing, CloseAsksForOneDocumentAndTheEngineNever) {
    Fixture f;
    f.app.session.set_active(0);
    brivane::ui::menus::activate(f.app, "file.close", nullptr);
    EXPECT_FALSE(f.app.closing);
    EXPECT_EQ(f.titles().size(), 2u);
    f.app.session.set_active(0);  // "Draft"
    brivane::ui::menus::activate(f.app, "file.close", nullptr);
    ASSERT_TRUE(f.app.closing);
    closing::answer(f.app, Answer::Cancel);
    EXPECT_EQ(f.app.ui_state.status_text, "Close cancelled: the document stays open");
    EXPECT_EQ(f.titles().size(), 2u);
    brivane::ui::menus::activate(f.app, "file.close", nullptr);
    closing::answer(f.app, Answer::DontSave);
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"Notes.qdrl"}));
    EXPECT_FALSE(f.app.quit_requested);
    // Automation's road closes the changed document at once.
    ASSERT_TRUE(f.app.run("file.close", Value::object()));
    EXPECT_TRUE(f.titles().empty());
    EXPECT_FALSE(f.app.closing);
    // With nothing left to ask about, Quit ends at once.
    brivane::ui::menus::activate(f.app, "app.quit", nullptr);
    EXPECT_TRUE(f.app.quit_requested);
}

// The question in frames: its buttons answer it.
TEST(Closing, TheQuestionIsAnsweredByItsButtons) {
    Fixture f;
    brivane::ui::testing::FrameDriver driver(f.app);
    driver.settle();
    closing::quit(f.app);
    driver.settle();
    ASSERT_NE(driver.widget(closing::QUESTION), nullptr);
    ASSERT_TRUE(driver.click(closing::DONT_SAVE));
    driver.settle();
    EXPECT_EQ(f.titles().size(), 2u);
    ASSERT_TRUE(driver.click("Cancel"));
    driver.settle();
    EXPECT_FALSE(f.app.closing);
    EXPECT_EQ(driver.widget(closing::QUESTION), nullptr);
}

}  // namespace closing_test
