// Every enabled item of the menu bar, in both languages, with text selected, a frame, a text frame
// or a frame made for a picture selected, cells selected and nothing selected, chosen by the road
// a click takes (`menus::activate`): each opens the dialog, panel or picker it names, changes the
// document or the window and says so, or refuses in words, and what the status bar then draws has
// a row in the interface's language. A command form that opens is confirmed as it opened, as a
// person pressing OK at once does: it says what that did or refuses in words, and a refusal keeps
// the form open. No item and no OK sends a key its command does not take. Nothing is drawn: the
// walk judges the state a frame would draw, so it stays cheap.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "support/dialog_window.h"
#include "support/hook_language.h"
#include "ui/app.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/menus/bar.h"
#include "ui/menus/table.h"
#include "ui/pick.h"

namespace menu_walk_test {

namespace {

namespace fs = std::filesystem;
namespace menus = brivane::ui::menus;
namespace i18n = brivane::ui::i18n;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::StatusKind;
using brivane::ui::UiState;
using Window = brivane::ui::testing::DialogWindow;

// An item of the menu bar: where it is, and what a click runs.
struct Entry {
    std::string where;
    menus::Command command;
};

void collect(const std::vector<menus::Item>& items, const std::string& path, std::vector<Entry>& out) {
    for (const menus::Item& item : items) {
        if (const auto* sub = std::get_if<menus::Submenu>(&item.value)) collect(sub->items, path + " › " + sub->title, out);
        else if (const auto* cmd = std::get_if<menus::Command>(&item.value)) out.push_back({path + " › " + cmd->label, *cmd});
    }
}

std::vector<Entry> entries() {
    std::vector<Entry> out;
    for (const auto& [title, items] : menus::menu_tree()) collect(items, title, out);
    return out;
}

// Items a walk in one process cannot choose: they end it.
bool ends_the_walk(std::string_view id) { return id == "app.quit"; }

// The selections the walk chooses every item with.
enum class Selected { Text, Frame, Nothing, Cells, TextFrame, Graphic };

const char* name(Selected s) {
    switch (s) {
    case Selected::Text: return "text";
    case Selected::Frame: return "frame";
    case Selected::Cells: return "cells";
    case Selected::TextFrame: return "textframe";
    case Selected::Graphic: return "graphic";
    case Selected::Nothing: break;
    }
    return "nothing";
}

// Two pages, a text frame with a story (and, for a cell selection, a table of 2 × 2 after its
// text, two cells of its first column selected) and a rectangle (and, for a graphic frame, a frame
// made for a picture); the selection as asked.
BrivaneApp fixture(Selected selected, const std::string& language) {
    BrivaneApp app = Window::with_document();
    EXPECT_TRUE(app.run("layout.pages.insert", {{"count", 1}}));
    const auto text = app.run("frame.create", {{"rect", {36, 36, 300, 200}}, {"content", "text"},
                                               {"text", "Apples and pears. Plums."}, {"caret", false}});
    const auto box = app.run("frame.create", {{"rect", {36, 260, 200, 400}}});
    EXPECT_TRUE(text && box);
    if (selected == Selected::Text)
        EXPECT_TRUE(app.run("text.select", {{"story", (*text)["story"]}, {"anchor", 0}, {"focus", 6}}));
    else if (selected == Selected::Frame)
        EXPECT_TRUE(app.run("selection.set", {{"ids", {(*box)["id"]}}}));
    else if (selected == Selected::TextFrame)
        EXPECT_TRUE(app.run("selection.set", {{"ids", {(*text)["id"]}}}));
    else if (selected == Selected::Graphic) {
        const auto graphic = app.run("frame.create", {{"rect", {220, 260, 320, 360}}, {"content", "graphic"}});
        EXPECT_TRUE(graphic && app.run("selection.set", {{"ids", {(*graphic)["id"]}}}));
    }
    else if (selected == Selected::Cells) {
        EXPECT_TRUE(app.run("text.select", {{"story", (*text)["story"]}, {"anchor", 24}, {"focus", 24}}));
        EXPECT_TRUE(app.run("table.insert", {{"rows", 2}, {"cols", 2}}));
        EXPECT_TRUE(app.run("table.select", {{"rows", {0, 1}}, {"cols", {0, 0}}}));
        const auto* state = app.session.active_state();
        EXPECT_TRUE(state && state->selection.cells);
    }
    else
        EXPECT_TRUE(app.run("selection.set", {{"ids", Value::array()}}));
    // The view a frame makes first, for the zoom items to change.
    (void)app.view_mut();
    app.pane_rect = std::array<float, 4>{200, 60, 900, 640};
    app.ui_state.language = language;
    app.ui_state.status_text.clear();
    app.ui_state.status_kind = StatusKind::Note;
    return app;
}

// What the window shows of an app, before and after an item: enough to tell whether something
// opened or changed.
struct Look {
    const void* doc = nullptr;
    std::uint64_t version = 0;
    std::size_t documents = 0;
    std::uint64_t active = 0;
    UiState ui;
    bool picking = false;
    bool split = false, second = false;
    std::optional<std::string> clipboard;
    Value view;

    explicit Look(const BrivaneApp& app) : ui(app.ui_state) {
        if (const auto* state = app.session.active_state()) {
            doc = state->doc.get();
            version = state->version;
            active = state->uid;
        }
        documents = app.session.docs.size();
        picking = app.picking();
        split = app.split_view;
        second = app.second_window;
        clipboard = app.clipboard_out;
        if (const auto* v = app.view()) view = v->to_value();
        ui.status_text.clear();
        ui.status_details.clear();
        ui.status_kind = StatusKind::Note;
    }
    std::optional<std::string> dialog() const {
        return ui.open_dialog ? std::optional(ui.open_dialog->id) : std::nullopt;
    }
    // The document, or what is selected in it (its change counter counts a new selection).
    bool document_changed(const Look& before) const {
        return doc != before.doc || documents != before.documents || active != before.active ||
               version != before.version;
    }
    bool window_changed(const Look& before) const {
        UiState a = ui, b = before.ui;
        a.open_dialog.reset();
        b.open_dialog.reset();
        return !(a == b) || split != before.split || second != before.second || clipboard != before.clipboard ||
               view != before.view;
    }
    bool opened(const Look& before) const {
        return (ui.open_dialog && dialog() != before.dialog()) || (picking && !before.picking);
    }
};

// New lines of the miss log since the last call.
class Misses {
public:
    Misses() : path_(fs::temp_directory_path() / fmt::format("menu_walk_misses_{}.jsonl", ::getpid())) {
        fs::remove(path_);
        i18n::set_miss_log_path_for_tests(path_.string());
    }
    ~Misses() {
        i18n::set_miss_log_path_for_tests(std::nullopt);
        fs::remove(path_);
    }
    std::string added() {
        std::ifstream in(path_);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string out = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return out;
    }

private:
    fs::path path_;
    std::size_t seen_ = 0;
};

// What the status bar draws of `text` in French when it has no row there: the text; empty when
// it is French (a row's, or made in French by a template).
std::string without_row(const std::string& text) {
    if (text.empty() || brivane::ui::kit::translate::shown_as_is(text) || i18n::is_french_text(text)) return {};
    if (i18n::french_lookup(text)) return {};
    // A sentence whose row is the reason told inside one ("No page 9" of "no page 9"), looked up
    // as the lookup's fallback does, whatever the pool of composed texts holds by then.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z') {
        std::string lower = text;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        if (i18n::french_lookup(lower)) return {};
    }
    return text;
}

struct Pass {
    const char* language;
    Selected selected;
};

class MenuWalk : public ::testing::TestWithParam<Pass> {};

// One item chosen: what went wrong, if anything.
std::vector<std::string> choose(const Entry& e, const Pass& pass, Misses& misses) {
    std::vector<std::string> faults;
    const bool french = *pass.language != 0;
    BrivaneApp app = fixture(pass.selected, pass.language);
    if (!menus::menu_enabled(app.session, e.command.id)) return faults;
    (void)misses.added();
    const Look before(app);
    const std::uint64_t said = app.status_serial;
    // An item already checked (the language, the theme, the display quality in use) shows by its
    // mark that it is what the window is.
    const bool was_checked = menus::checked(app, e.command.id, e.command.args) == menus::Check::Checked;
    menus::activate(app, e.command.id, e.command.args);
    const Look after(app);
    const bool told = app.status_serial != said && !app.ui_state.status_text.empty();
    // A panel item opens its panel, or it is shown already.
    const bool panel_shown = e.command.id == "window.panel" && e.command.args.is_object() &&
                             (app.ui_state.dockTab == e.command.args.value("panel", "") ||
                              app.ui_state.openPanel == e.command.args.value("panel", ""));
    if (!after.opened(before) && !after.document_changed(before) && !after.window_changed(before) && !told &&
        !was_checked && !panel_shown)
        faults.push_back("opens nothing, changes nothing and says nothing");
    // A document edited in silence: the person cannot tell what the item did.
    if (after.doc != before.doc && before.doc && after.active == before.active && !after.opened(before) && !told)
        faults.push_back("changed the document without a word");
    const auto judge_status = [&](const char* when) {
        if (!french) return;
        if (std::string english = without_row(app.ui_state.status_text); !english.empty())
            faults.push_back(fmt::format("{} drawn without a French row: “{}”", when, english));
    };
    // Every road sends only the keys its command names.
    const auto judge_keys = [&](const char* when) {
        const std::string& t = app.ui_state.status_text;
        if (t.find("is not a parameter of") != std::string::npos || t.find("n'est pas un param") != std::string::npos)
            faults.push_back(fmt::format("{} sends a key its command does not take: “{}”", when, t));
    };
    judge_status("the status");
    judge_keys("the item");
    // A form OK'd as it opened says what that did, or refuses and stays open on its field.
    if (after.opened(before) && app.ui_state.open_dialog && app.ui_state.open_dialog->id.starts_with("cmd:")) {
        const std::string form = app.ui_state.open_dialog->id;
        const std::uint64_t before_ok = app.status_serial;
        const auto done = brivane::ui::dialogs::confirm(app);
        if (app.status_serial == before_ok || app.ui_state.status_text.empty())
            faults.push_back("OK in its form says nothing");
        if (!done && (!app.ui_state.open_dialog || app.ui_state.open_dialog->id != form))
            faults.push_back("OK refused and closed its form");
        judge_status("OK's answer");
        judge_keys("OK");
    }
    if (french)
        if (std::string missed = misses.added(); !missed.empty())
            faults.push_back("texts without a French row: " + missed);
    // A query's answer is said in words, never by its result's keys and ids ("Story 3, Table 7"):
    // what the status shows is not what the labels of its keys would say. (Asked after the texts
    // drawn were judged: the labels looked up here are not drawn.)
    if (const auto* spec = brivane::engine::cmd::find_command(e.command.id); spec && !spec->edits && told) {
        BrivaneApp again = fixture(pass.selected, pass.language);
        const auto result =
            again.session.execute(e.command.id, e.command.args.is_null() ? Value::object() : e.command.args);
        if (result && result->is_object() && !result->empty() &&
            !brivane::ui::dialogs::told_query(pass.language, e.command.id, *result) &&
            app.ui_state.status_text == brivane::ui::dialogs::told_answer(pass.language, e.command.id, *result).line)
            faults.push_back(fmt::format("answers in its result's keys: “{}”", app.ui_state.status_text));
    }
    return faults;
}

TEST_P(MenuWalk, EveryItemOpensChangesOrSaysInTheInterfaceLanguage) {
    const Pass& pass = GetParam();
    const ui_test::HookLanguage hook(*pass.language != 0);
    Misses misses;
    std::size_t walked = 0;
    for (const Entry& e : entries()) {
        if (ends_the_walk(e.command.id)) continue;
        const std::vector<std::string> faults = choose(e, pass, misses);
        ++walked;
        for (const std::string& f : faults) ADD_FAILURE() << e.where << " (" << e.command.id << "): " << f;
    }
    EXPECT_GT(walked, 300u);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, MenuWalk,
    ::testing::Values(Pass{"fr", Selected::Text}, Pass{"fr", Selected::Frame}, Pass{"fr", Selected::Nothing},
                      Pass{"fr", Selected::Cells}, Pass{"fr", Selected::TextFrame}, Pass{"fr", Selected::Graphic},
                      Pass{"", Selected::Text}, Pass{"", Selected::Frame}, Pass{"", Selected::Nothing},
                      Pass{"", Selected::Cells}, Pass{"", Selected::TextFrame}, Pass{"", Selected::Graphic}),
    [](const ::testing::TestParamInfo<Pass>& info) {
        return fmt::format("{}_{}", *info.param.language ? "fr" : "en", name(info.param.selected));
    });

// The menu road shows what a command answered: Export Selection as Snippet asks where to write
// (its picker named for it) and writes the snippet; Preflight Document opens the Preflight panel
// and counts what it found; a required field left empty in a form is refused by its label, the
// form kept open.
TEST(MenuAnswers, AnExportAsksWhereAListOpensItsPanelAFormNamesItsField) {
    BrivaneApp app = fixture(Selected::Frame, "");
    std::map<std::string, std::size_t> written;
    app.services.write_file = [&](const std::string& path, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::string> {
        written[path] = bytes.size();
        return {};
    };
    menus::activate(app, "snippet.export", nullptr);
    ASSERT_TRUE(app.pending_pick);
    EXPECT_EQ(brivane::ui::pick_title(app.pending_pick->request), "Export Selection as Snippet");
    app.pending_pick.reset();
    app.queued_picks.push_back({"/out/Box"});
    menus::activate(app, "snippet.export", nullptr);
    ASSERT_EQ(written.count("/out/Box.idms"), 1u);
    EXPECT_GT(written["/out/Box.idms"], 0u);
    EXPECT_EQ(app.ui_state.status_text, "Exported Box.idms");

    // An overset frame for the list.
    ASSERT_TRUE(app.run("frame.create", {{"rect", {36, 500, 60, 514}}, {"content", "text"},
                                         {"text", std::string(400, 'x')}}));
    for (const char* language : {"", "fr"}) {
        app.ui_state.language = language;
        app.ui_state.openPanel.reset();
        menus::activate(app, "preflight.run", nullptr);
        EXPECT_EQ(app.ui_state.openPanel, std::optional<std::string>("preflight"));
        EXPECT_EQ(app.ui_state.status_text, *language ? "Contr\u00f4le en amont : 1 probl\u00e8me" : "Preflight: 1 issue");
        // Chosen again with the panel open, it stays open.
        menus::activate(app, "preflight.run", nullptr);
        EXPECT_EQ(app.ui_state.openPanel, std::optional<std::string>("preflight"));
    }

    // Scale's form OK'd as it opened names its first field by its label, in the interface's language.
    for (const auto& [language, said] : {std::pair{"", "Horizontal Scale is required"},
                                         std::pair{"fr", "\u00c9chelle horizontale est obligatoire"}}) {
        BrivaneApp scaled = fixture(Selected::Frame, language);
        menus::activate(scaled, "transform.scale", nullptr);
        ASSERT_TRUE(scaled.ui_state.open_dialog);
        EXPECT_EQ(scaled.ui_state.open_dialog->id, "cmd:transform.scale");
        EXPECT_FALSE(brivane::ui::dialogs::confirm(scaled));
        EXPECT_EQ(scaled.ui_state.status_text, said);
        EXPECT_EQ(scaled.ui_state.status_kind, StatusKind::Refusal);
        ASSERT_TRUE(scaled.ui_state.open_dialog);
        EXPECT_EQ(scaled.ui_state.open_dialog->id, "cmd:transform.scale");
    }
}

// Keyboard Shortcuts and Menu Customization change as they are clicked: OK says how much changed
// since they opened, or that nothing did, in the interface's language.
TEST(MenuAnswers, ShortcutsAndMenusOkSayWhatChanged) {
    for (const char* language : {"", "fr"}) {
        SCOPED_TRACE(language);
        BrivaneApp app = fixture(Selected::Nothing, language);
        const bool fr = *language != 0;
        menus::activate(app, "app.keyboardShortcuts", nullptr);
        ASSERT_TRUE(brivane::ui::dialogs::confirm(app));
        EXPECT_EQ(app.ui_state.status_text, fr ? "Raccourcis clavier : rien n'a chang\u00e9"
                                               : "Keyboard Shortcuts: nothing changed");
        menus::activate(app, "app.keyboardShortcuts", nullptr);
        ASSERT_TRUE(app.run("window.setShortcut", {{"id", "edit.selectAll"}, {"shortcut", "Cmd+Alt+J"}}));
        ASSERT_TRUE(app.run("window.setShortcut", {{"id", "edit.copy"}, {"shortcut", ""}}));
        ASSERT_TRUE(brivane::ui::dialogs::confirm(app));
        EXPECT_EQ(app.ui_state.status_text, fr ? "2 raccourcis modifi\u00e9s" : "2 shortcuts changed");

        menus::activate(app, "app.menus", nullptr);
        ASSERT_TRUE(app.run("window.hideMenuItem", {{"item", "Edit/Copy"}}));
        ASSERT_TRUE(brivane::ui::dialogs::confirm(app));
        EXPECT_EQ(app.ui_state.status_text,
                  fr ? "1 \u00e9l\u00e9ment de menu masqu\u00e9 ou affich\u00e9 \u00e0 nouveau"
                     : "1 menu item hidden or shown again");
    }
}

// In frames: Enter in Add to Dictionary's form with the word left empty keeps the form open,
// says which field by its label, and gives that field the keyboard.
TEST(MenuAnswers, AnEmptyRequiredFieldTakesTheKeyboard) {
    brivane::ui::testing::DialogWindow w(brivane::ui::Dialog::new_("cmd:spelling.addWord", Value::object()));
    ASSERT_TRUE(w.dialog().text_ids.contains("word"));
    w.driver.press(brivane::ui::input::Key::Enter);
    w.settle();
    ASSERT_TRUE(w.app.ui_state.open_dialog);
    EXPECT_EQ(w.app.ui_state.status_text, "Word is required");
    EXPECT_EQ(w.app.ui_state.status_kind, StatusKind::Refusal);
    EXPECT_EQ(brivane::ui::kit::text_focus().id, w.dialog().text_ids.at("word"));
}

}  // namespace

}  // namespace menu_walk_test
