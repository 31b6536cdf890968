#include "ui/menus/shortcuts.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "engine/cmd/spec.h"
#include "json/log.h"
#include "tools/catalog.h"
#include "ui/app.h"
#include "ui/chrome/toolbar.h"
#include "ui/kit/input.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/menus/bar.h"
#include "ui/menus/table.h"

namespace brivane::ui::menus {

namespace menus_shortcuts {

using input::Key;

// Written names that differ from the toolkit's.
constexpr std::pair<Key, std::string_view> WRITTEN[] = {
    {Key::ArrowDown, "Down"},      {Key::ArrowLeft, "Left"},       {Key::ArrowRight, "Right"},
    {Key::ArrowUp, "Up"},          {Key::Colon, "Colon"},          {Key::Comma, "Comma"},
    {Key::Backslash, "Backslash"}, {Key::Slash, "Slash"},          {Key::Pipe, "Pipe"},
    {Key::Questionmark, "Questionmark"}, {Key::OpenBracket, "OpenBracket"}, {Key::CloseBracket, "CloseBracket"},
    {Key::Backtick, "Backtick"},   {Key::Minus, "Minus"},          {Key::Period, "Period"},
    {Key::Plus, "Plus"},           {Key::Equals, "Equals"},        {Key::Semicolon, "Semicolon"},
    {Key::Quote, "Quote"},
};

// The one-character keys of the read form.
constexpr std::pair<char, Key> CHARACTER_KEYS[] = {
    {'\'', Key::Quote}, {',', Key::Comma},       {'-', Key::Minus},     {'.', Key::Period},      {';', Key::Semicolon},
    {'=', Key::Equals}, {'[', Key::OpenBracket}, {'\\', Key::Backslash}, {']', Key::CloseBracket},
};

// The toolkit's key-name parser as shortcuts read it: the written names, the toolkit's own
// names and "Return".
std::optional<Key> key_word(std::string_view word) {
    for (const auto& [key, name] : WRITTEN)
        if (name == word) return key;
    if (word == "Return") return Key::Enter;
    return input::key_from_name(word);
}

// The modifier part and the key part of a shortcut text, as the display forms split it.
std::pair<std::string_view, std::string_view> split_text(std::string_view text) {
    const std::size_t last = text.rfind('+');
    if (last == std::string_view::npos) return {{}, text};
    if (last + 1 == text.size()) {
        std::size_t end = text.size();
        while (end > 0 && text[end - 1] == '+') --end;
        return {text.substr(0, end), "+"};
    }
    return {text.substr(0, last), text.substr(last + 1)};
}

bool has_word(std::string_view modifiers, std::string_view word) {
    while (!modifiers.empty()) {
        const std::size_t plus = modifiers.find('+');
        if (modifiers.substr(0, plus) == word) return true;
        if (plus == std::string_view::npos) break;
        modifiers.remove_prefix(plus + 1);
    }
    return false;
}

}  // namespace menus_shortcuts

std::optional<Shortcut> parse_shortcut(std::string_view text) {
    Shortcut s;
    std::optional<input::Key> key;
    while (true) {
        const std::size_t plus = text.find('+');
        const std::string_view part = text.substr(0, plus);
        if (part == "Cmd") s.command = true;
        else if (part == "Alt") s.alt = true;
        else if (part == "Shift") s.shift = true;
        else if (part == "Ctrl") s.ctrl = true;
        else if (!part.empty()) {
            key.reset();
            if (part.size() == 1)
                for (const auto& [c, k] : menus_shortcuts::CHARACTER_KEYS)
                    if (part[0] == c) key = k;
            if (!key) key = menus_shortcuts::key_word(part);
        }
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    if (!key) return std::nullopt;
    s.key = *key;
    return s;
}

std::string_view written_key_name(input::Key key) {
    for (const auto& [k, name] : menus_shortcuts::WRITTEN)
        if (k == key) return name;
    return input::key_name(key);
}

std::string shortcut_string(const input::Modifiers& modifiers, input::Key key) {
    std::string out;
    if (modifiers.command) out += "Cmd+";
    if (modifiers.alt) out += "Alt+";
    if (modifiers.shift) out += "Shift+";
    out += written_key_name(key);
    return out;
}

std::string shortcut_text(std::string_view text) {
    const auto [mods, key] = menus_shortcuts::split_text(text);
    std::string out;
    constexpr std::pair<std::string_view, std::string_view> SYMBOLS[] = {
        {"Ctrl", "\u2303"}, {"Alt", "\u2325"}, {"Shift", "\u21E7"}, {"Cmd", "\u2318"}};
    for (const auto& [word, symbol] : SYMBOLS)
        if (menus_shortcuts::has_word(mods, word)) out += symbol;
    out += key;
    return out;
}

std::string_view shift_key_name(std::string_view language) { return language.empty() ? "Shift" : "Maj"; }

std::string shortcut_label(std::string_view text, std::string_view language) {
    const auto [mods, key] = menus_shortcuts::split_text(text);
    std::string out;
    if (menus_shortcuts::has_word(mods, "Cmd")) out += "Ctrl+";
    if (menus_shortcuts::has_word(mods, "Alt")) out += "Alt+";
    if (menus_shortcuts::has_word(mods, "Shift")) out += fmt::format("{}+", shift_key_name(language));
    out += key;
    return out;
}

std::optional<std::string> shortcut_of(const BrivaneApp& app, std::string_view id) {
    const auto& overrides = app.ui_state.shortcuts;
    if (auto it = overrides.find(std::string(id)); it != overrides.end()) {
        if (it->second.empty()) return std::nullopt;
        return it->second;
    }
    if (const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id); spec && spec->shortcut)
        return std::string(*spec->shortcut);
    if (const UiCommand* row = ui_command(id); row && row->shortcut) return std::string(*row->shortcut);
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> effective_shortcuts(const BrivaneApp& app) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const UiCommand& row : UI_COMMANDS)
        if (auto s = shortcut_of(app, row.id)) out.emplace_back(std::string(row.id), std::move(*s));
    for (const engine::cmd::CommandSpec& spec : engine::cmd::command_specs())
        if (auto s = shortcut_of(app, spec.id)) out.emplace_back(std::string(spec.id), std::move(*s));
    return out;
}

std::vector<std::string> shortcut_conflicts(const BrivaneApp& app, std::string_view id) {
    std::vector<std::string> out;
    const std::optional<std::string> mine = shortcut_of(app, id);
    if (!mine) return out;
    for (auto& [other, text] : effective_shortcuts(app))
        if (other != id && text == *mine) out.push_back(std::move(other));
    return out;
}

namespace menus_shortcuts {

std::string debug_modifiers(const input::Modifiers& m) {
    return fmt::format("alt={} ctrl={} shift={} command={}", m.alt, m.ctrl, m.shift, m.command);
}

// One key press: the first matching effective shortcut runs; else, without Command or Alt and
// without typed text going to the document, a tool key or Escape.
void press(BrivaneApp& app, const input::KeyEvent& event, bool wants_text) {
    static constexpr std::string_view CLIPBOARD[] = {"edit.cut", "edit.copy", "edit.paste", "edit.pasteInPlace"};
    const input::Modifiers& m = event.modifiers;
    for (const auto& [id, text] : effective_shortcuts(app)) {
        const std::optional<Shortcut> s = parse_shortcut(text);
        if (!s || s->key != event.key || s->command != m.command || s->alt != m.alt || s->shift != m.shift) continue;
        if (wants_text && !s->command && !s->alt) continue;
        if (id == "edit.clear") continue;
        if (wants_text && std::find(std::begin(CLIPBOARD), std::end(CLIPBOARD), id) != std::end(CLIPBOARD)) continue;
        // This host has no system menu bar whose accelerators would answer first.
        activate(app, id, nullptr);
        return;
    }
    if (m.command || m.alt || wants_text) return;
    const std::string key_text = m.shift ? fmt::format("Shift+{}", written_key_name(event.key))
                                         : std::string(written_key_name(event.key));
    if (auto tool = tools::tool_for_shortcut(key_text)) {
        json::module_logger("brivane_ui::menus")->debug("tool shortcut {} -> {}", key_text, *tool);
        if (std::getenv("BRIVANE_DEBUG_KEYS"))
            std::fprintf(stderr, "tool shortcut %s (%s, %s) -> %s\n", key_text.c_str(),
                         std::string(input::key_name(event.key)).c_str(), debug_modifiers(m).c_str(),
                         std::string(*tool).c_str());
        app.select_tool(*tool);
        return;
    }
    // The fill and stroke proxy's keys.
    if (event.key == Key::X) {
        if (m.shift) toolbar::swap_fill_and_stroke(app);
        else toolbar::toggle_paint_target();
        return;
    }
    if (event.key == Key::D && !m.shift) {
        toolbar::default_fill_and_stroke(app);
        return;
    }
    if (event.key == Key::Escape) {
        const tools::Tool* current = app.session.tool.get();
        const bool selection = !current || current->id() == "selection";
        if (!selection && !current->busy()) app.select_tool("selection");
    }
}

}  // namespace menus_shortcuts

namespace menus_shortcuts {

// Whether a popup (a menu, a picker's list) was shown in the last frame: one the toolkit still
// lists as open but nobody drew holds nothing.
bool popup_shown() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    for (const ImGuiPopupData& p : g->OpenPopupStack)
        if (p.Window && p.Window->Active) return true;
    return false;
}

// The level of the uppermost popup shown in the last frame (its place in the toolkit's stack of
// open popups); none when no popup is shown.
std::optional<int> uppermost_popup() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return std::nullopt;
    for (int i = g->OpenPopupStack.Size; i-- > 0;)
        if (const ImGuiWindow* w = g->OpenPopupStack[i].Window; w && w->Active) return i;
    return std::nullopt;
}

// Whether one of the toolkit's own text inputs (the one a drag field turns into) has the
// keyboard.
bool toolkit_text_input() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID;
}

}  // namespace menus_shortcuts

namespace menus_shortcuts {

// Whether this frame presses the pointer outside the open menus (and outside the bar's titles,
// where a press moves to another menu): only menus of the bar or a menu's submenus count; with
// another popup open the toolkit's own rule holds.
bool press_outside_menus() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || g->OpenPopupStack.Size == 0) return false;
    for (const ImGuiPopupData& p : g->OpenPopupStack)
        if (!p.Window || !p.Window->Active || !(p.Window->Flags & ImGuiWindowFlags_ChildMenu)) return false;
    const std::optional<kit::Rect> bar = kit::menu_bar_row();
    for (const input::Event& e : kit::frame_events()) {
        const auto* b = std::get_if<input::PointerButton>(&e);
        if (!b || !b->pressed) continue;
        if (bar && bar->contains({b->x, b->y})) continue;
        bool inside = false;
        for (const ImGuiPopupData& p : g->OpenPopupStack) {
            const ImGuiWindow* w = p.Window;
            inside = inside || (b->x >= w->Pos.x && b->x < w->Pos.x + w->Size.x && b->y >= w->Pos.y &&
                                b->y < w->Pos.y + w->Size.y);
        }
        if (!inside) return true;
    }
    return false;
}

}  // namespace menus_shortcuts

bool interface_holds_keys(const BrivaneApp& app) {
    return kit::text_focus().any() || menus_shortcuts::toolkit_text_input() || menus_shortcuts::popup_shown() ||
           app.ui_state.open_dialog || app.ui_state.about || app.ui_state.palette_query || app.picking();
}

kit::KeyRoute route_keys(BrivaneApp& app) {
    // Escape closes the uppermost popup first, one level a press, whatever holds the other keys (a
    // text field, the text being edited on the canvas, a dialog): none of them sees that press.
    // The tools panel's flyout, a list of tools drawn as a menu, is one too.
    if (const std::optional<int> upper = menus_shortcuts::uppermost_popup();
        upper && kit::key_pressed(input::Key::Escape)) {
        ImGui::ClosePopupToLevel(*upper, true);
        kit::take_key_presses(input::Key::Escape);
        kit::note_escape_closed_popup();
    } else if (app.ui_state.tool_flyout && kit::key_pressed(input::Key::Escape)) {
        app.ui_state.tool_flyout.reset();
        kit::take_key_presses(input::Key::Escape);
    }
    // A press outside an open menu closes it and does nothing else: it was meant for the menu,
    // not for the canvas or a control beside it.
    if (menus_shortcuts::press_outside_menus()) {
        ImGui::ClosePopupToLevel(0, true);
        kit::take_pointer_presses();
    }
    const kit::KeyRoute route = interface_holds_keys(app) ? kit::KeyRoute::Interface : kit::KeyRoute::Canvas;
    kit::route_keys(route);
    return route;
}

void shortcuts(BrivaneApp& app, std::span<const input::Event> events) {
    app.note("menus::shortcuts");
    if (interface_holds_keys(app)) return;
    const bool wants_text = app.session.wants_text();
    for (const input::Event& e : std::vector<input::Event>(events.begin(), events.end())) {
        const auto* key = std::get_if<input::KeyEvent>(&e);
        if (key && key->pressed) menus_shortcuts::press(app, *key, wants_text);
    }
}

}  // namespace brivane::ui::menus
