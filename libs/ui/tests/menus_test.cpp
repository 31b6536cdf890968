// The menus: the tables and their grammar, shortcut texts and conflicts, the palette's rows, the
// enabling and check rules, activation of each kind of entry, and the menu bar, the shortcuts,
// the palette and the shortcuts dialog driven through frames.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"
#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/control.h"
#include "ui/dialogs/dialog.h"
#include "ui/kit/layout.h"
#include "ui/menus/bar.h"
#include "ui/menus/palette.h"
#include "ui/menus/shortcuts.h"
#include "ui/menus/shortcuts_dialog.h"
#include "ui/menus/table.h"

namespace menus_test {

namespace menus = brivane::ui::menus;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;
using menus::Check;
using menus::Command;
using menus::Item;
using menus::Separator;
using menus::Submenu;

BrivaneApp bare_app() { return BrivaneApp(brivane::engine::Session()); }

BrivaneApp app_with_document() {
    BrivaneApp app = bare_app();
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
    return app;
}

const Command& command_of(const Item& item) { return std::get<Command>(item.value); }

// ---- tables and grammar

TEST(MenuTables, SizesAndEveryEntryReads) {
    ASSERT_EQ(std::size(menus::MENUS), 9u);
    const std::vector<std::pair<std::string_view, std::size_t>> sizes = {
        {"File", 38}, {"Edit", 48}, {"Layout", 26}, {"Type", 150}, {"Object", 113},
        {"Table", 32}, {"View", 30}, {"Window", 44}, {"Help", 7}};
    std::size_t characters = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(menus::MENUS[i].title, sizes[i].first);
        EXPECT_EQ(menus::MENUS[i].entries.size(), sizes[i].second) << sizes[i].first;
        int depth = 0;
        for (std::string_view entry : menus::MENUS[i].entries) {
            if (entry.starts_with('>')) ++depth;
            if (entry == "<") --depth;
            EXPECT_GE(depth, 0) << entry;
            if (entry == "-" || entry.starts_with('>') || entry == "<") continue;
            EXPECT_TRUE(entry.starts_with("cmd:") || entry.starts_with("ui:")) << entry;
            // Every label given with JSON is used: its JSON reads.
            const std::size_t bar = entry.find('|');
            const std::size_t second = bar == std::string_view::npos ? bar : entry.find('|', bar + 1);
            if (second != std::string_view::npos) {
                EXPECT_FALSE(Value::parse(entry.substr(second + 1), nullptr, false).is_discarded()) << entry;
            }
            // An interface entry names a row of the interface table.
            if (entry.starts_with("ui:")) {
                EXPECT_TRUE(menus::ui_command(entry.substr(3, std::min(entry.find('|'), entry.size()) - 3))) << entry;
            }
            characters += entry.starts_with("cmd:text.insert|");
        }
        EXPECT_EQ(depth, 0) << sizes[i].first;
    }
    EXPECT_EQ(characters, 40u);
    EXPECT_EQ(std::size(menus::UI_COMMANDS), 118u);
    EXPECT_EQ(std::size(menus::PANELS), 37u);
    std::set<std::string_view> ids;
    for (const auto& row : menus::UI_COMMANDS) EXPECT_TRUE(ids.insert(row.id).second) << row.id;
}

TEST(MenuTables, EntryGrammar) {
    const struct {
        std::vector<std::string_view> entries;
        std::vector<Item> want;
    } cases[] = {
        // A label without JSON comes from the table, with null args.
        {{"ui:app.graphicCell|Convert Cell to Graphic Cell…"},
         {{Command{"Convert Cell to Graphic Cell…", "app.graphicCell", nullptr, std::nullopt}}}},
        // JSON that does not parse: the table's label, null args.
        {{"ui:view.zoomIn|Closer|{oops"}, {{Command{"Zoom In", "view.zoomIn", nullptr, "Cmd+="}}}},
        {{"ui:view.zoomIn|Closer|{\"a\": 1}"}, {{Command{"Closer", "view.zoomIn", Value{{"a", 1}}, "Cmd+="}}}},
        // Unknown to both tables: the id is the label; no prefix needed.
        {{"cmd:no.such"}, {{Command{"no.such", "no.such", nullptr, std::nullopt}}}},
        {{"view.rulers"}, {{Command{"Show/Hide Rulers", "view.rulers", nullptr, "Cmd+R"}}}},
        // Nested submenus, a separator, and a body running to the end when "<" is missing.
        {{">A", ">B", "-", "<", "ui:view.rulers", "<", "-", ">C", "cmd:no.such"},
         {{Submenu{"A", {{Submenu{"B", {{Separator{}}}}}, {Command{"Show/Hide Rulers", "view.rulers", nullptr, "Cmd+R"}}}}},
          {Separator{}},
          {Submenu{"C", {{Command{"no.such", "no.such", nullptr, std::nullopt}}}}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menus::parse_entries(c.entries), c.want) << c.entries.front();

    const std::string_view dynamic[] = {"ui:window.panel", "ui:window.brightness"};
    const auto items = menus::parse_entries(dynamic);
    ASSERT_EQ(items.size(), 2u);
    const auto& panels = std::get<Submenu>(items[0].value);
    EXPECT_EQ(panels.title, "Panels");
    ASSERT_EQ(panels.items.size(), 37u);
    EXPECT_EQ(command_of(panels.items[11]), (Command{"Glyphs", "window.panel", Value{{"panel", "glyphs"}}, std::nullopt}));
    const auto& themes = std::get<Submenu>(items[1].value);
    EXPECT_EQ(themes.title, "Interface Color Theme");
    ASSERT_EQ(themes.items.size(), 5u);
    EXPECT_EQ(command_of(themes.items[0]),
              (Command{"Tamsivo (Dark)", "window.brightness", Value{{"brightness", "dark"}}, std::nullopt}));
}

TEST(MenuTables, AllMenuItems) {
    const auto all = menus::all_menu_items();
    const auto count = [&](const std::string& path, const std::string& label) {
        return std::count(all.begin(), all.end(), std::pair{path, label});
    };
    EXPECT_EQ(count("Type/Insert Special Character/Symbols", "Bullet Character"), 1);
    EXPECT_EQ(count("Window/Interface Color Theme", "Medium Light"), 1);
    EXPECT_EQ(count("File", "Print…"), 1) << "Print is reached by the menu as well as by its shortcut";
    // The Glyphs panel three ways.
    EXPECT_EQ(count("Type", "Glyphs"), 1);
    EXPECT_EQ(count("Window/Type & Tables", "Glyphs"), 1);
    EXPECT_EQ(count("Window/Panels", "Glyphs"), 1);
    // Neither separators nor submenu titles.
    EXPECT_EQ(count("Type", "Insert Special Character"), 0);
    for (const auto& [path, label] : all) EXPECT_NE(label, "-");
    // 483 entries less separators, submenu marks and the two dynamic entries, plus their 42 items.
    std::size_t commands = 0;
    for (const auto& row : menus::MENUS)
        for (std::string_view e : row.entries) commands += e != "-" && !e.starts_with('>') && e != "<";
    EXPECT_EQ(all.size(), commands - 2 + 37 + 5);
}

// ---- shortcut texts

TEST(ShortcutText, Parsing) {
    using K = input::Key;
    struct Case {
        std::string_view text;
        std::optional<menus::Shortcut> want;
    };
    const Case cases[] = {
        {"Cmd+Shift+S", menus::Shortcut{K::S, true, false, true, false}},
        {"Shift+Alt+Cmd+0", menus::Shortcut{K::Num0, true, true, true, false}},
        {"Cmd+=", menus::Shortcut{K::Equals, true, false, false, false}},
        {"Cmd+Equals", menus::Shortcut{K::Equals, true, false, false, false}},
        {"Cmd+Alt+'", menus::Shortcut{K::Quote, true, true, false, false}},
        {"Cmd+Return", menus::Shortcut{K::Enter, true, false, false, false}},
        {"Ctrl+Left", menus::Shortcut{K::ArrowLeft, false, false, false, true}},
        {"Shift+Tab", menus::Shortcut{K::Tab, false, false, true, false}},
        {"Delete", menus::Shortcut{K::Delete, false, false, false, false}},
        {"F9", menus::Shortcut{static_cast<K>(static_cast<int>(K::F1) + 8), false, false, false, false}},
        {"Foo+A", menus::Shortcut{K::A, false, false, false, false}},  // the later key replaces
        {"Cmd+Foo", std::nullopt},
        {"Cmd++", std::nullopt},
        {"cmd+A", menus::Shortcut{K::A, false, false, false, false}},  // "cmd" is no modifier word
        {"Cmd", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(menus::parse_shortcut(c.text), c.want) << c.text;
}

TEST(ShortcutText, EveryDefaultRoundTrips) {
    std::vector<std::string_view> texts;
    for (const auto& row : menus::UI_COMMANDS)
        if (row.shortcut) texts.push_back(*row.shortcut);
    for (const auto& spec : brivane::engine::cmd::command_specs())
        if (spec.shortcut) texts.push_back(*spec.shortcut);
    ASSERT_GT(texts.size(), 40u);
    for (std::string_view text : texts) {
        const auto parsed = menus::parse_shortcut(text);
        ASSERT_TRUE(parsed) << text;
        input::Modifiers m;
        m.command = parsed->command;
        m.alt = parsed->alt;
        m.shift = parsed->shift;
        const std::string written = menus::shortcut_string(m, parsed->key);
        auto again = menus::parse_shortcut(written);
        ASSERT_TRUE(again) << text << " -> " << written;
        again->ctrl = parsed->ctrl;  // never written
        EXPECT_EQ(*again, *parsed) << text << " -> " << written;
    }
}

TEST(ShortcutText, DisplayForms) {
    // The shown form in English and in French: Shift is "Maj" on French keyboards; Ctrl, Alt and
    // the key stay as they are.
    const struct {
        std::string_view text, symbols, english, french;
    } cases[] = {
        {"Cmd+Shift+S", "\u21E7\u2318S", "Ctrl+Shift+S", "Ctrl+Maj+S"},
        {"Cmd+Alt+Shift+0", "\u2325\u21E7\u23180", "Ctrl+Alt+Shift+0", "Ctrl+Alt+Maj+0"},
        {"Shift+Tab", "\u21E7Tab", "Shift+Tab", "Maj+Tab"},
        {"Shift++", "\u21E7+", "Shift++", "Maj++"},
        {"Cmd++", "\u2318+", "Ctrl++", "Ctrl++"},
        {"Ctrl+Alt+X", "\u2303\u2325X", "Alt+X", "Alt+X"},
        {"Cmd+Return", "\u2318Return", "Ctrl+Return", "Ctrl+Return"},
        {"W", "W", "W", "W"},
        {"Bogus+Cmd+=", "\u2318=", "Ctrl+=", "Ctrl+="},
        {"Bogus+Shift+Left", "\u21E7Left", "Shift+Left", "Maj+Left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menus::shortcut_text(c.text), c.symbols) << c.text;
        EXPECT_EQ(menus::shortcut_label(c.text, ""), c.english) << c.text;
        EXPECT_EQ(menus::shortcut_label(c.text, "fr"), c.french) << c.text;
    }
    input::Modifiers all;
    all.command = all.alt = all.shift = all.ctrl = true;
    EXPECT_EQ(menus::shortcut_string(all, input::Key::ArrowUp), "Cmd+Alt+Shift+Up");
    EXPECT_EQ(menus::shortcut_string({}, input::Key::Comma), "Comma");
}

TEST(ShortcutText, OverridesAndConflicts) {
    BrivaneApp app = bare_app();
    EXPECT_EQ(menus::shortcut_of(app, "view.zoomIn"), "Cmd+=");
    EXPECT_EQ(menus::shortcut_of(app, "no.such"), std::nullopt);
    // A recorded chord with the same keys is another text: no conflict.
    auto r = app.run("window.setShortcut", {{"id", "view.rulers"}, {"shortcut", "Cmd+Equals"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Value{{"conflicts", Value::array()}, {"shortcut", "Cmd+Equals"}}));
    r = app.run("window.setShortcut", {{"id", "view.rulers"}, {"shortcut", "Cmd+="}});
    EXPECT_EQ((*r)["conflicts"], Value::array({"view.zoomIn"}));
    // Two ids sharing a chord: the first in the effective list wins at the keyboard.
    const auto list = menus::effective_shortcuts(app);
    const auto pos = [&](std::string_view id) {
        return std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == id; }) - list.begin();
    };
    EXPECT_LT(pos("view.zoomIn"), pos("view.rulers"));
    // An empty override removes the shortcut.
    ASSERT_TRUE(app.run("window.setShortcut", {{"id", "view.zoomIn"}, {"shortcut", ""}}));
    EXPECT_EQ(menus::shortcut_of(app, "view.zoomIn"), std::nullopt);
    const auto after = menus::effective_shortcuts(app);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const auto& p) { return p.first == "view.zoomIn"; }));
    EXPECT_EQ(menus::shortcut_conflicts(app, "view.zoomIn"), std::vector<std::string>{});
    const struct {
        Value params;
        std::string error;
    } failures[] = {
        {Value::object(), "missing id"},
        {{{"id", "no.such"}}, "unknown command `no.such`"},
        {{{"id", "view.rulers"}, {"shortcut", "Cmd+Foo"}}, "can't read shortcut `Cmd+Foo`"},
        {{{"id", "view.rulers"}, {"shortcut", false}}, "shortcut: a string or null"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(app.run("window.setShortcut", f.params), std::unexpected(f.error)) << f.params.dump();
    ASSERT_TRUE(app.run("window.setShortcut", {{"id", "view.rulers"}, {"shortcut", nullptr}}));
    EXPECT_EQ(menus::shortcut_of(app, "view.rulers"), "Cmd+R");
    ASSERT_TRUE(app.run("window.resetShortcuts", Value::object()));
    EXPECT_TRUE(app.ui_state.shortcuts.empty());
}

// ---- the palette's rows

TEST(QuickApply, Ranking) {
    BrivaneApp app = app_with_document();
    ASSERT_TRUE(app.run("style.paragraph.create", {{"name", "Zoom Body"}}));
    const auto ids = [&](std::string_view q) {
        std::vector<std::string> out;
        for (const auto& item : menus::quick_apply_items(app.session, q)) out.push_back(item.id);
        return out;
    };
    // An empty query: commands only, engine ones with a menu place or shortcut first.
    const auto empty = menus::quick_apply_items(app.session, "");
    ASSERT_EQ(empty.size(), menus::QUICK_APPLY_MAX);
    std::vector<std::string> engine_first;
    for (const auto& spec : brivane::engine::cmd::command_specs())
        if ((spec.shortcut || !spec.menu.empty()) && engine_first.size() < menus::QUICK_APPLY_MAX)
            engine_first.push_back(std::string(spec.id));
    EXPECT_EQ(ids(""), engine_first);
    // A style's name before any command; case ignored; the id as a fallback.
    const auto zoom = menus::quick_apply_items(app.session, "ZOOM");
    ASSERT_GE(zoom.size(), 2u);
    EXPECT_EQ(zoom[0].label, "Zoom Body");
    EXPECT_EQ(zoom[0].id, "style.paragraph.apply");
    EXPECT_EQ(zoom[0].args, (Value{{"name", "Zoom Body"}}));
    EXPECT_EQ(zoom[0].kind, "Paragraph Style");
    const auto zoom_ids = ids("ZOOM");
    EXPECT_NE(std::find(zoom_ids.begin(), zoom_ids.end(), "view.zoomIn"), zoom_ids.end());
    EXPECT_EQ(ids("zoomin"), std::vector<std::string>{"view.zoomIn"});
    const auto zoom_in = menus::quick_apply_items(app.session, "zoomin");
    EXPECT_EQ(zoom_in[0].shortcut, "Cmd+=");
    EXPECT_EQ(zoom_in[0].args, Value::object());
    // The built-in styles are never offered.
    for (const auto& item : menus::quick_apply_items(app.session, "basic")) EXPECT_FALSE(item.label.starts_with('['));
    EXPECT_TRUE(menus::quick_apply_items(app.session, "no such thing at all").empty());
}

// ---- enabling, check marks, activation

TEST(MenuRules, Enabled) {
    BrivaneApp none = bare_app();
    BrivaneApp one = app_with_document();
    const struct {
        std::string_view id;
        bool without, with;
    } cases[] = {
        {"app.openDialog", true, true},
        {"window.hidePanels", true, true},
        {"view.rulers", false, true},
        {"help.about", true, true},
        {"app.quickToc", false, true},
        {"app.editOriginal", false, false},
        {"edit.undo", false, false},
        {"no.such", true, true},
        // The document commands need one; the program's own do not.
        {"app.save", false, true},
        {"app.saveDialog", false, true},
        {"app.placeDialog", false, true},
        {"app.exportPdf", false, true},
        {"app.packageDialog", false, true},
        {"app.exportEpub", false, true},
        {"app.newDocumentDialog", true, true},
        {"app.preferences", true, true},
        {"app.importImages", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menus::menu_enabled(none.session, c.id), c.without) << c.id;
        EXPECT_EQ(menus::menu_enabled(one.session, c.id), c.with) << c.id;
    }
}

TEST(MenuRules, CheckMarks) {
    BrivaneApp app = bare_app();
    app.ui_state.language = "fr";
    app.ui_state.rulers = false;
    app.ui_state.brightness = brivane::ui::theme::Brightness::MediumLight;
    const struct {
        std::string_view id;
        Value args;
        Check want;
    } cases[] = {
        {"view.rulers", nullptr, Check::Unchecked},
        {"view.guides", nullptr, Check::Checked},
        {"app.language", {{"lang", "fr"}}, Check::Checked},
        {"app.language", {{"lang", ""}}, Check::Unchecked},
        {"app.language", nullptr, Check::Unchecked},  // missing counts as English
        // The menu's preset names match the current theme.
        {"window.brightness", {{"brightness", "mediumLight"}}, Check::Checked},
        {"window.brightness", {{"brightness", "dark"}}, Check::Unchecked},
        {"window.brightness", Value::object(), Check::Unchecked},
        {"view.rotateSpread", {{"angle", 0}}, Check::Unchecked},  // no document
        {"view.rotateSpread", {{"angle", 90}}, Check::None},
        {"view.proofSetup", {{"simulatePaper", "toggle"}}, Check::Unchecked},
        {"view.proofSetup", Value::object(), Check::None},
        {"type.storyDirection", {{"vertical", true}}, Check::None},
        {"changes.track", nullptr, Check::Unchecked},
        {"view.zoomIn", nullptr, Check::None},
    };
    for (const auto& c : cases) EXPECT_EQ(menus::checked(app, c.id, c.args), c.want) << c.id << c.args.dump();
    BrivaneApp doc = app_with_document();
    EXPECT_EQ(menus::checked(doc, "view.rotateSpread", {{"angle", 0}}), Check::Checked);
}

TEST(MenuRules, ActivationOfEachKind) {
    struct Case {
        std::string_view id;
        Value args;
        std::vector<std::string> runs;   // ids the road received
        std::optional<std::string> dialog;  // open afterwards
    };
    const Case cases[] = {
        // With arguments: straight to the road, engine command or not.
        {"transform.again", {{"individually", true}}, {"transform.again"}, std::nullopt},
        {"view.rulers", nullptr, {"view.rulers"}, std::nullopt},
        {"layout.documentSetup", nullptr, {}, "documentSetup"},
        {"object.textFrameOptions", nullptr, {}, "textFrameOptions"},
        // A command with required parameters opens its form.
        {"transform.move", nullptr, {}, "cmd:transform.move"},
        {"edit.undo", nullptr, {"edit.undo"}, std::nullopt},
        {"no.such", nullptr, {"no.such"}, std::nullopt},
        {"app.keyboardShortcuts", nullptr, {"app.keyboardShortcuts"}, "keyboardShortcuts"},
    };
    for (const Case& c : cases) {
        BrivaneApp app = app_with_document();
        std::vector<std::string> runs;
        app.on_run = [&](std::string_view id, const Value&) { runs.emplace_back(id); };
        menus::activate(app, c.id, c.args);
        EXPECT_EQ(runs, c.runs) << c.id;
        EXPECT_EQ(app.ui_state.open_dialog ? std::optional(app.ui_state.open_dialog->id) : std::nullopt, c.dialog) << c.id;
    }
}

TEST(MenuRules, ClipboardItems) {
    BrivaneApp app = app_with_document();
    std::vector<std::pair<std::string, Value>> runs;
    app.on_run = [&](std::string_view id, const Value& args) { runs.emplace_back(id, args); };
    // No clipboard service: an empty object.
    menus::activate(app, "edit.paste", nullptr);
    app.services.clipboard_text = [] { return std::optional<std::string>("from outside"); };
    menus::activate(app, "edit.pasteWithoutFormatting", nullptr);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].second, Value::object());
    EXPECT_EQ(runs[1].second, (Value{{"text", "from outside"}}));
    // A copy whose result has no text leaves the waiting text.
    app.clipboard_out = "waiting";
    menus::activate(app, "edit.copy", nullptr);
    EXPECT_EQ(app.clipboard_out, "waiting");
}

TEST(MenuRules, HiddenItems) {
    BrivaneApp app = bare_app();
    ASSERT_TRUE(app.run("window.hideMenuItem", {{"item", "Help/About Quendrel"}}));
    EXPECT_EQ(app.ui_state.hiddenMenuItems, std::vector<std::string>{"Help/About Quendrel"});
    EXPECT_EQ(app.run("window.hideMenuItem", Value::object()), std::unexpected(std::string("missing item")));
    app.ui_state.showFullMenus = true;
    ASSERT_TRUE(app.run("window.hideMenuItem", {{"item", "Help/About Quendrel"}, {"hidden", false}}));
    EXPECT_TRUE(app.ui_state.hiddenMenuItems.empty());
    EXPECT_FALSE(app.ui_state.showFullMenus);
}

// ---- through frames

TEST(MenuFrames, MenuBarHiddenItemsAndShortcuts) {
    BrivaneApp app = app_with_document();
    app.ui_state.language = "";
    app.ui_state.hiddenMenuItems = {"View/Show/Hide Frame Edges"};
    FrameDriver driver(app);
    driver.settle();
    ASSERT_TRUE(driver.click("View"));
    EXPECT_EQ(driver.widget("Show/Hide Frame Edges"), nullptr);
    ASSERT_NE(driver.widget("Show/Hide Rulers"), nullptr);
    EXPECT_EQ(driver.widget("Show/Hide Rulers")->text, "\u2713 Show/Hide Rulers");
    ASSERT_TRUE(driver.click("Show All Menu Items"));
    EXPECT_TRUE(app.ui_state.showFullMenus);
    ASSERT_TRUE(driver.click("View"));
    EXPECT_NE(driver.widget("Show/Hide Frame Edges"), nullptr);
    EXPECT_EQ(driver.widget("Show All Menu Items"), nullptr);
    ASSERT_TRUE(driver.click("Show/Hide Rulers"));
    EXPECT_FALSE(app.ui_state.rulers);
    // Ctrl is the command key: Ctrl+R flips the rulers back.
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    driver.press(input::Key::R, ctrl);
    EXPECT_TRUE(app.ui_state.rulers);
    // Nothing fires while a dialog is open.
    app.ui_state.open_dialog = brivane::ui::Dialog::new_("qrCode", Value::object());
    driver.press(input::Key::R, ctrl);
    EXPECT_TRUE(app.ui_state.rulers);
    std::vector<std::string> ids;
    for (const auto& c : driver.sink.commands) ids.push_back(c.id);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "view.rulers"), 2);
}

// A menu taller than the window shows its arrows, and End brings its last entry into view (its
// last entries disabled, as the Type menu's endnote go-to items are without an endnote), Home its
// first, whatever its length.
TEST(MenuFrames, ATallMenuScrollsToItsEndsByEndAndHome) {
    BrivaneApp app = app_with_document();
    app.ui_state.language = "";
    FrameDriver driver(app);
    driver.settle();
    ASSERT_TRUE(driver.click("Type"));
    driver.settle();
    ASSERT_TRUE(driver.widget_of("menuScroll", "down"));
    EXPECT_FALSE(driver.widget_of("menuScroll", "up"));
    driver.press(input::Key::End);
    driver.settle();
    EXPECT_TRUE(driver.widget_of("menuScroll", "up"));
    EXPECT_FALSE(driver.widget_of("menuScroll", "down"));
    const brivane::ui::kit::WidgetRecord* last = driver.widget_of("menuItem", "Go to Endnote Reference");
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->enabled);
    EXPECT_LE(last->rect.y1, brivane::ui::kit::WINDOW_SIZE[1]);
    driver.press(input::Key::Home);
    driver.settle();
    EXPECT_FALSE(driver.widget_of("menuScroll", "up"));
    EXPECT_TRUE(driver.widget_of("menuScroll", "down"));
}

// Each kind of entry chosen through the menu bar: the road receives the id with the entry's
// arguments (an empty object when it has none), or a dialog opens in place of a run.
TEST(MenuFrames, EachEntryKindThroughTheMenuBar) {
    struct Case {
        std::vector<std::string> path;  // menu titles, then the item's English label
        std::optional<std::string> id;  // what the road receives
        Value args;
        std::optional<std::string> dialog;  // open afterwards
    };
    const Case cases[] = {
        {{"Edit", "Select All"}, "edit.selectAll", Value{{"spread", 0}}, std::nullopt},  // cmd:, the spread in view
        {{"View", "Show/Hide Rulers"}, "view.rulers", Value::object(), std::nullopt},  // ui:
        // A label with arguments, engine and interface command.
        {{"Edit", "Transparency Blend Space", "Document CMYK"}, "edit.transparencyBlendSpace",
         {{"space", "cmyk"}}, std::nullopt},
        {{"Edit", "Interface Language", "English"}, "app.language", {{"lang", ""}}, std::nullopt},
        // The dynamic submenus.
        {{"Window", "Panels", "Glyphs"}, "window.panel", {{"panel", "glyphs"}}, std::nullopt},
        {{"Window", "Interface Color Theme", "Light"}, "window.brightness", {{"brightness", "light"}}, std::nullopt},
    };
    // One app and one driver for all cases: menu clicks of a later driver in the same process
    // can miss their item (the reason the menu-bar frame tests run in processes of their own).
    BrivaneApp app = bare_app();
    app.ui_state.language = "";
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, true)));
    FrameDriver driver(app);
    driver.settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back());
        app.ui_state.open_dialog.reset();
        driver.settle();
        driver.sink.commands.clear();
        // The menus open when a step fails.
        const auto shown = [&] {
            std::string keys;
            for (const auto& w : driver.log().last())
                if (w.kind == "menu" || w.kind == "menuItem") keys += w.key + "|";
            return keys;
        };
        for (const std::string& step : c.path) ASSERT_TRUE(driver.click(step)) << step << " " << shown();
        if (c.id) {
            ASSERT_FALSE(driver.sink.commands.empty()) << shown();
            EXPECT_EQ(driver.sink.commands.front().id, *c.id);
            EXPECT_EQ(driver.sink.commands.front().args, c.args);
        } else {
            EXPECT_TRUE(driver.sink.commands.empty());
        }
        EXPECT_EQ(app.ui_state.open_dialog ? std::optional(app.ui_state.open_dialog->id) : std::nullopt, c.dialog);
    }
}

TEST(MenuFrames, PaletteRunsTheFirstRow) {
    BrivaneApp app = app_with_document();
    ASSERT_TRUE(app.run("style.paragraph.create", {{"name", "Body"}}));
    FrameDriver driver(app);
    driver.settle();
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    driver.press(input::Key::Enter, ctrl);
    ASSERT_EQ(app.ui_state.palette_query, std::string());
    driver.type("Body");
    EXPECT_EQ(app.ui_state.palette_query, "Body");
    driver.press(input::Key::Enter);
    EXPECT_FALSE(app.ui_state.palette_query);
    ASSERT_FALSE(driver.sink.commands.empty());
    EXPECT_EQ(driver.sink.commands.back().id, "style.paragraph.apply");
    EXPECT_EQ(driver.sink.commands.back().args, (Value{{"name", "Body"}}));
    // Escape closes without running; Enter with no rows keeps it open.
    ASSERT_TRUE(app.run("app.palette", Value::object()));
    driver.type("no such thing at all");
    const std::size_t before = driver.sink.commands.size();
    driver.press(input::Key::Enter);
    EXPECT_TRUE(app.ui_state.palette_query);
    driver.press(input::Key::Escape);
    EXPECT_FALSE(app.ui_state.palette_query);
    EXPECT_EQ(driver.sink.commands.size(), before);
}

TEST(MenuFrames, ToolKeysAndEscape) {
    BrivaneApp app = app_with_document();
    FrameDriver driver(app);
    driver.settle();
    const auto tool = [&] { return std::string(app.session.tool ? app.session.tool->id() : "selection"); };
    input::Modifiers shift;
    shift.shift = true;
    input::Modifiers alt;
    alt.alt = true;
    const struct {
        input::Key key;
        input::Modifiers mods;
        std::string want;
    } steps[] = {
        {input::Key::P, {}, "pen"},
        {input::Key::P, shift, "page"},
        {input::Key::Escape, {}, "selection"},
        {input::Key::P, alt, "selection"},  // with Alt (or the command key) no tool is chosen
    };
    for (const auto& s : steps) {
        driver.press(s.key, s.mods);
        EXPECT_EQ(tool(), s.want) << static_cast<int>(s.key);
    }
}

TEST(MenuFrames, ContextMenuEditPart) {
    for (const bool cursor : {false, true}) {
        BrivaneApp app = bare_app();
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, true)));
        auto& state = *app.session.active_state();
        ASSERT_FALSE(state.doc->stories.empty());
        if (cursor) {
            brivane::doc::TextSel caret;
            caret.story = state.doc->stories.begin()->first;
            state.selection.text = caret;
        }
        FrameDriver driver([&] {
            brivane::ui::kit::begin_area("##context", {0, 0, 400, 800});
            menus::object_context_menu(app);
            brivane::ui::kit::end_area();
        });
        driver.step();
        EXPECT_NE(driver.widget("Paste"), nullptr);
        EXPECT_NE(driver.widget("Group"), nullptr);  // the Object menu follows
        EXPECT_EQ(driver.widget("Paste without Formatting") != nullptr, cursor);
    }
}

TEST(ShortcutsDialog, Recording) {
    BrivaneApp app = bare_app();
    const auto press = [](input::Key key, bool shift = false, bool cmd = false) {
        input::Modifiers m;
        m.shift = shift;
        m.command = m.ctrl = cmd;
        return input::KeyEvent{key, true, m};
    };
    const struct {
        input::KeyEvent key;
        std::optional<std::string> stored;  // the override afterwards
        std::string message;
    } cases[] = {
        {press(input::Key::Escape), std::nullopt, "kept"},
        {press(input::Key::Backspace), "", ""},
        {press(input::Key::Backspace, true), "Shift+Backspace", ""},
        {press(input::Key::N, false, true), "Cmd+N", "Also used by: app.newDocumentDialog, file.new"},
    };
    for (const auto& c : cases) {
        app.ui_state.shortcuts.clear();
        brivane::ui::Dialog dialog = brivane::ui::Dialog::new_("keyboardShortcuts", {{"recording", "view.rulers"}, {"message", "kept"}});
        menus::record_key(app, dialog, c.key);
        const auto it = app.ui_state.shortcuts.find("view.rulers");
        EXPECT_EQ(it == app.ui_state.shortcuts.end() ? std::nullopt : std::optional(it->second), c.stored);
        EXPECT_EQ(dialog.s("message"), c.message);
        EXPECT_EQ(dialog.s("recording"), "");
    }
    // Rows: by English label, stable; matched on label or id, never with neither.
    const auto rows = menus::shortcut_rows("");
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.label < b.label; }));
    const auto rulers = menus::shortcut_rows("VIEW.RULERS");
    ASSERT_EQ(rulers.size(), 1u);
    EXPECT_EQ(rulers[0], (menus::ShortcutRow{"view.rulers", "Show/Hide Rulers", ""}));
}

// A saved set of shortcuts ("Cmd+Shift+K" as ui.json keeps it) in French and in English: the
// menu bar shows it beside its entry in the interface language ("Ctrl+Maj+K", "Ctrl+Shift+K"),
// the keys run it, and the Keyboard Shortcuts dialog shows it the same way; a chord recorded
// there is stored in the saved form and shown back in the interface language.
TEST(ShortcutsDialog, ShownInTheInterfaceLanguageStoredAsSaved) {
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool french = !language.empty();
        BrivaneApp app = app_with_document();
        app.ui_state.language = language;
        app.ui_state.shortcuts["view.rulers"] = "Cmd+Shift+K";
        FrameDriver driver(app);
        driver.settle();
        ASSERT_TRUE(driver.click("View"));
        const brivane::ui::kit::WidgetRecord* shown = driver.widget_of("shortcut", "Cmd+Shift+K");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text, french ? "Ctrl+Maj+K" : "Ctrl+Shift+K");
        // Each shortcut of the menu names Shift one way only.
        for (const brivane::ui::kit::WidgetRecord& w : driver.log().last())
            if (w.kind == "shortcut") {
                EXPECT_EQ(w.text.find(french ? "Shift+" : "Maj+"), std::string::npos) << w.key;
                EXPECT_EQ(w.text, menus::shortcut_label(w.key, language));
            }
        driver.press(input::Key::Escape);
        const bool rulers = app.ui_state.rulers;
        input::Modifiers chord;
        chord.ctrl = chord.command = chord.shift = true;
        driver.press(input::Key::K, chord);
        EXPECT_NE(app.ui_state.rulers, rulers) << "the saved chord did not run its command";

        app.ui_state.open_dialog =
            brivane::ui::Dialog::new_("keyboardShortcuts", {{"query", "view.rulers"}, {"recording", ""}});
        driver.settle();
        const brivane::ui::kit::WidgetRecord* row = driver.widget_of("button", "shortcut view.rulers");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text, french ? "Ctrl+Maj+K" : "Ctrl+Shift+K");
        // Recorded through the dialog: stored as saved, shown in the interface language.
        brivane::ui::Dialog& dialog = *app.ui_state.open_dialog;
        dialog.fields["recording"] = "view.rulers";
        menus::record_key(app, dialog, input::KeyEvent{input::Key::J, true, chord});
        EXPECT_EQ(app.ui_state.shortcuts["view.rulers"], "Cmd+Shift+J");
        const std::optional<menus::Shortcut> read = menus::parse_shortcut(app.ui_state.shortcuts["view.rulers"]);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->shift && read->command);
        driver.settle();
        row = driver.widget_of("button", "shortcut view.rulers");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text, french ? "Ctrl+Maj+J" : "Ctrl+Shift+J");
    }
}

TEST(MenuControl, ListAndInvoke) {
    BrivaneApp app = app_with_document();
    const Value list = brivane::ui::control::menu_list();
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[6][0], "View");
    EXPECT_EQ(list[6][1][16], "ui:view.rulers");
    const auto reply = [&](const Value& params) {
        return std::get<Value>(brivane::ui::control::handle(app, "ui.menu.invoke", params));
    };
    EXPECT_EQ(reply({{"command", "view.rulers"}}), (Value{{"ok", true}, {"result", {{"dialog", nullptr}}}}));
    EXPECT_FALSE(app.ui_state.rulers);
    EXPECT_EQ(reply({{"id", "transform.move"}}), (Value{{"ok", true}, {"result", {{"dialog", "cmd:transform.move"}}}}));
    // With parameters it is a plain command.
    EXPECT_EQ(reply({{"command", "view.rulers"}, {"params", Value::object()}}), (Value{{"ok", true}, {"result", true}}));
    EXPECT_EQ(reply(Value::object()), (Value{{"error", "missing `command`"}, {"ok", false}}));
}

}  // namespace menus_test
