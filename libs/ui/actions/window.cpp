// The window actions: bars and panels, the documents, split view and the second window,
// workspaces, the theme, scale and black appearance, hidden menu items, shortcut overrides, the
// interface language and the flattener preset.
#include <algorithm>
#include <cctype>
#include <span>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/chrome/dock.h"
#include "ui/menus/panels.h"
#include "ui/menus/shortcuts.h"
#include "ui/menus/table.h"
#include "ui/theme.h"

namespace brivane::ui::actions {

namespace actions_window {

// Lists the ids in the order the panels are kept, without their places. It starts as an array so
// that no floating panels gives [] and not null.
json::Value floating_ids(const UiState& s) {
    json::Value ids = json::Value::array();
    for (const auto& [panel, at] : s.floating) ids.push_back(panel);
    return ids;
}

// Steps through the open documents as a ring and answers the position of the one active
// afterwards, or null when there is none.
Answer documents(BrivaneApp& app, bool next) {
    engine::Session& session = app.session;
    const std::size_t n = session.docs.size();
    // An active position past the end of the list counts as no active document, so the arithmetic
    // below starts only from a valid position.
    const std::optional<std::size_t> active =
        session.active && *session.active < n ? session.active : std::optional<std::size_t>();
    // With one document there is no other to go to: said, rather than nothing happening.
    if (n == 1 && active) return std::unexpected(std::string("only one document is open"));
    if (n > 1) {
        // With three documents, next from 2 gives (2 + 1) % 3 = 0 and previous from 0 gives (0 + 3
        // - 1) % 3 = 2. Adding `n` before taking 1 keeps the unsigned value from wrapping below
        // zero. With none active, next goes to position 1 and previous to the last.
        const std::size_t to = next ? (active ? (*active + 1) % n : 1 % n) : (active ? (*active + n - 1) % n : n - 1);
        session.set_active(to);
    }
    // Read again from the session, since `set_active` may have changed it since `active` was
    // taken.
    const std::optional<std::size_t> now =
        session.active && *session.active < n ? session.active : std::optional<std::size_t>();
    return now ? json::Value(*now) : json::Value();
}

// Used when the split or the second window is turned off. Both the current pane and the requested
// one are set, so that they agree on pane 0.
void back_to_pane_zero(BrivaneApp& app) {
    app.switch_pane(0);
    app.requested_pane = 0;
}

Answer panel(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    const std::string id = text(args, "panel").value_or("properties");
    // The first `PANEL_FIRST_GROUP` rows of the table are the dock's own tabs, so the order of
    // `menus::PANELS` decides which panels are handled as tabs.
    const auto main = std::span(menus::PANELS).first(menus::PANEL_FIRST_GROUP);
    if (std::ranges::any_of(main, [&](const menus::PanelRow& row) { return row.id == id; })) {
        // A dock tab is always shown, never turned over: the dock is expanded for it and an open
        // icon panel is closed.
        s.dockTab = id;
        s.dockExpanded = true;
        s.openPanel.reset();
    } else if (std::ranges::none_of(s.floating, [&](const FloatingPanel& f) { return f.first == id; })) {
        // An icon panel is turned over: asking for the open one closes it, and asking for another
        // replaces it. One that is floating never gets here, so it is not opened a second time.
        s.openPanel = s.openPanel == id ? std::nullopt : std::optional<std::string>(id);
    }
    return json::Value();
}

// Applies a workspace by name. Saved ones are searched first, so a saved workspace called "Book"
// is used in place of the built-in one. The same function serves `window.resetWorkspace`, which
// passes the current name to apply it afresh.
Answer workspace(BrivaneApp& app, const std::string& name) {
    UiState& s = app.ui_state;
    const auto saved = std::ranges::find(s.customWorkspaces, name, &SavedWorkspace::name);
    if (saved != s.customWorkspaces.end()) {
        // These are the fields `new_workspace` stores. A field added to `SavedWorkspace` has to be
        // written there and restored here.
        s.controlBar = saved->controlBar;
        s.taskBar = saved->taskBar;
        s.toolsDoubleColumn = saved->toolsDoubleColumn;
        s.dockTab = saved->dockTab;
        s.dockExpanded = saved->dockExpanded;
        s.openPanel = saved->openPanel;
        s.floating = saved->floating;
    } else {
        // The built-in names set far less than a saved one: the control bar and the open panel,
        // plus the dock tab for "Typography". The task bar, the tool columns and the floating
        // panels stay as they are. "Essentials" hides the control bar and closes the open panel.
        s.controlBar = name == "Typography" || name == "Advanced" || name == "Book" || name == "Printing and Proofing";
        if (name == "Typography") {
            s.dockTab = "properties";
            s.openPanel = "paragraphStyles";
        } else if (name == "Printing and Proofing") {
            s.openPanel = "swatches";
        } else {
            s.openPanel.reset();
        }
    }
    s.workspace = name;
    return json::Value();
}

Answer new_workspace(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    std::string name = text(args, "name").value_or("");
    // Takes an unsigned char because `std::isspace` is undefined for negative values, which the
    // bytes of UTF-8 text can be where char is signed.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!name.empty() && blank(name.back())) name.pop_back();
    // The end was trimmed first, so a name of blanks alone is already empty here and this erases
    // nothing. "  My desk " becomes "My desk".
    name.erase(name.begin(), std::ranges::find_if_not(name, blank));
    // Without a usable name the dialog is opened to ask for one, and nothing is saved by this
    // call.
    if (name.empty()) {
        s.open_dialog = Dialog::new_("newWorkspace", {{"name", ""}});
        return json::Value();
    }
    // Saving under a name in use replaces the old entry, which keeps names unique; `workspace`
    // looks for the first match only. The replacement goes to the end of the list.
    std::erase_if(s.customWorkspaces, [&](const SavedWorkspace& w) { return w.name == name; });
    s.customWorkspaces.push_back(SavedWorkspace{.name = name,
                                                .controlBar = s.controlBar,
                                                .taskBar = s.taskBar,
                                                .toolsDoubleColumn = s.toolsDoubleColumn,
                                                .dockTab = s.dockTab,
                                                .dockExpanded = s.dockExpanded,
                                                .openPanel = s.openPanel,
                                                .floating = s.floating});
    // The saved workspace becomes the current one, so a later reset returns to the state just
    // stored.
    s.workspace = name;
    return json::Value();
}

// Sets or removes one override. Every check comes before the table is written, so a refused call
// leaves the earlier override in place.
Answer set_shortcut(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    const auto command = text(args, "id");
    if (!command) return std::unexpected(std::string("missing id"));
    // An id is accepted if it is an engine command or has an interface label, so both kinds of
    // action can be given a shortcut.
    if (!engine::cmd::find_command(*command) && !menus::ui_label(*command))
        return std::unexpected(fmt::format("unknown command `{}`", *command));
    const json::Value* shortcut = member(args, "shortcut");
    // Null or a missing member removes the override. An empty string is different: it skips the
    // parsing and is stored as an override of its own.
    if (!shortcut || shortcut->is_null()) {
        s.shortcuts.erase(*command);
    } else if (shortcut->is_string()) {
        const std::string& keys = shortcut->get_ref<const std::string&>();
        if (!keys.empty() && !menus::parse_shortcut(keys)) return std::unexpected(fmt::format("can't read shortcut `{}`", keys));
        s.shortcuts[*command] = keys;
    } else {
        return std::unexpected(std::string("shortcut: a string or null"));
    }
    // Looked up after the change, so the answer holds the shortcut now in force. Conflicts are
    // reported to the caller and do not stop the change.
    const std::optional<std::string> now = menus::shortcut_of(app, *command);
    return json::Value{{"conflicts", menus::shortcut_conflicts(app, *command)},
                       {"shortcut", now ? json::Value(*now) : json::Value()}};
}

// Mode 1 hides every panel, mode 2 all but the tools; the same mode again shows them.
Answer hide_panels(BrivaneApp& app, std::uint8_t mode) {
    UiState& s = app.ui_state;
    // One mode holds at a time: from 1, asking for 2 gives 2, and asking for 2 again gives 0.
    s.hiddenPanels = s.hiddenPanels == mode ? 0 : mode;
    return json::Value(s.hiddenPanels);
}

Answer split(BrivaneApp& app, Args args) {
    // Split view and the second window exclude each other, so turning the split on turns the
    // window off. Turning it off goes back to pane 0.
    app.split_view = flag(args, "on").value_or(!app.split_view);
    if (app.split_view) {
        app.second_window = false;
    } else {
        back_to_pane_zero(app);
    }
    return json::Value(app.split_view);
}

Answer new_window(BrivaneApp& app, Args args) {
    // Unlike `split`, a missing "on" means on and does not turn the state over, so repeating the
    // action keeps the window open.
    app.second_window = flag(args, "on").value_or(true);
    // The split ends whichever way "on" goes, so with "on" false neither extra view is left and
    // pane 0 must be the current one.
    app.split_view = false;
    if (!app.second_window) back_to_pane_zero(app);
    return json::Value(app.second_window);
}

// Turns the table panel over as `panel` does for an icon panel, but without looking whether it is
// floating.
Answer table_panel(BrivaneApp& app, Args) {
    UiState& s = app.ui_state;
    s.openPanel = s.openPanel == "table" ? std::nullopt : std::optional<std::string>("table");
    return json::Value();
}

// An icon panel floated at the args' place (400, 160 by default) or docked again.
Answer float_or_dock(BrivaneApp& app, Args args, bool floating) {
    UiState& s = app.ui_state;
    const std::string panel = text(args, "panel").value_or("");
    const std::string_view id = floating ? "window.floatPanel" : "window.dockPanel";
    // Both actions share this function, so the error begins with the id of the one that was
    // called.
    if (!dock::is_icon_panel(panel)) return std::unexpected(fmt::format("{}: unknown panel `{}`", id, panel));
    if (floating)
        dock::float_panel(s, panel, static_cast<float>(number(args, "x").value_or(400)),
                          static_cast<float>(number(args, "y").value_or(160)));
    else
        dock::dock_panel(s, panel);
    return json::Value{{"floating", floating_ids(s)}};
}

Answer delete_workspace(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    const std::string name = text(args, "name").value_or("");
    // The count of erased entries tells whether the name was known. Built-in names are not in this
    // list, so deleting one is refused unless a workspace was saved under it.
    if (std::erase_if(s.customWorkspaces, [&](const SavedWorkspace& ws) { return ws.name == name; }) == 0)
        return std::unexpected(fmt::format("no saved workspace `{}`", name));
    // Only the name falls back; the bars and panels stay as they are until a workspace is applied.
    if (s.workspace == name) s.workspace = "Essentials";
    return json::Value();
}

Answer brightness(BrivaneApp& app, Args args) {
    // A missing value and one that `theme::parse` cannot read both end as dark, without an error.
    app.ui_state.brightness = text(args, "brightness").and_then(theme::parse).value_or(theme::Brightness::Dark);
    // The theme is not changed here; this marks it as still to be applied.
    app.theme_pending = true;
    return json::Value();
}

Answer ui_scale(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    // Values out of range are brought to the nearest limit and not refused: 5 becomes 3 and 0.1
    // becomes 0.5. The answer holds the scale actually stored.
    s.uiScale = static_cast<float>(std::clamp(number(args, "scale").value_or(1.0), 0.5, 3.0));
    return json::Value{{"scale", s.uiScale}};
}

Answer rich_black(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    s.richBlack = flag(args, "on").value_or(!s.richBlack);
    // Rich black changes how the pages look, so they are rendered again.
    redraw(app);
    return json::Value{{"on", s.richBlack}};
}

Answer hide_menu_item(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    const auto item = text(args, "item");
    if (!item) return std::unexpected(std::string("missing item"));
    // Removed first in every case, so an item is listed at most once however often it is hidden,
    // and "hidden" false needs no step of its own.
    std::erase(s.hiddenMenuItems, *item);
    if (flag(args, "hidden").value_or(true)) s.hiddenMenuItems.push_back(*item);
    s.showFullMenus = false;
    return json::Value();
}

Answer reset_shortcuts(BrivaneApp& app, Args) {
    // Drops every override at once, as `set_shortcut` with a null shortcut does for one command.
    app.ui_state.shortcuts.clear();
    return json::Value();
}

Answer language(BrivaneApp& app, Args args) {
    const std::string lang = text(args, "lang").value_or("");
    // Checked before it is stored, so an unknown language such as "de" leaves the current one in
    // use.
    if (!lang.empty() && lang != "fr") return std::unexpected(fmt::format("unknown language `{}`", lang));
    app.ui_state.language = lang;
    return json::Value(lang);
}

Answer flattener(BrivaneApp& app, Args args) {
    const std::string preset = text(args, "preset").value_or("");
    // The accepted names are listed here alone; another one is refused and the stored preset
    // stays.
    if (preset != "" && preset != "high" && preset != "medium" && preset != "low")
        return std::unexpected(fmt::format("unknown preset `{}`", preset));
    app.ui_state.flattener = preset;
    return json::Value(preset);
}

// Handlers with the plain signature are named directly, the others wrapped to fix an argument,
// such as the direction for `documents` or the mode for `hide_panels`. `window.resetWorkspace`
// passes a copy of the current name, because `workspace` takes a reference and assigns that same
// field.
constexpr Action ACTIONS[] = {
    // bars and panels
    {"window.controlBar", [](BrivaneApp& app, Args) { return toggle(app, &UiState::controlBar); }},
    {"window.taskBar", [](BrivaneApp& app, Args) { return toggle(app, &UiState::taskBar); }},
    {"window.toolsDoubleColumn", [](BrivaneApp& app, Args) { return toggle(app, &UiState::toolsDoubleColumn); }},
    {"window.hidePanels", [](BrivaneApp& app, Args) { return hide_panels(app, 1); }},
    {"window.hidePanelsExceptTools", [](BrivaneApp& app, Args) { return hide_panels(app, 2); }},
    // documents, split view and the second window
    {"window.nextDocument", [](BrivaneApp& app, Args) { return documents(app, true); }},
    {"window.previousDocument", [](BrivaneApp& app, Args) { return documents(app, false); }},
    {"window.split", split},
    {"window.newWindow", new_window},
    {"window.panel", panel},
    {"app.tablePanel", table_panel},
    {"window.floatPanel", [](BrivaneApp& app, Args args) { return float_or_dock(app, args, true); }},
    {"window.dockPanel", [](BrivaneApp& app, Args args) { return float_or_dock(app, args, false); }},
    // workspaces
    {"window.workspace", [](BrivaneApp& app, Args args) { return workspace(app, text(args, "name").value_or("Essentials")); }},
    {"window.newWorkspace", new_workspace},
    {"window.deleteWorkspace", delete_workspace},
    {"window.resetWorkspace", [](BrivaneApp& app, Args) { return workspace(app, std::string(app.ui_state.workspace)); }},
    // appearance, menus, shortcuts, language and the flattener
    {"window.brightness", brightness},
    {"window.uiScale", ui_scale},
    {"window.richBlack", rich_black},
    {"window.hideMenuItem", hide_menu_item},
    {"window.setShortcut", set_shortcut},
    {"window.resetShortcuts", reset_shortcuts},
    {"app.language", language},
    {"app.flattener", flattener},
};

}  // namespace actions_window

std::span<const Action> window_actions() { return actions_window::ACTIONS; }

}  // namespace brivane::ui::actions
