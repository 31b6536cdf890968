/*
 * Searches styles and commands for a query and draws the matches as a modal list. Each frame,
 * palette copies the stored query, lets the text field edit the copy and rebuilds the rows from it
 * through quick_apply_items, so no result list outlives the frame. At the end either the copy is
 * written back and the palette stays open, or the stored query is cleared and the chosen row, if
 * there is one, is run.
 */
#include "ui/menus/palette.h"

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "doc/text.h"
#include "engine/cmd/spec.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/menus/bar.h"
#include "ui/menus/shortcuts.h"
#include "ui/menus/table.h"
#include "ui/theme.h"

namespace brivane::ui::menus {

namespace menus_palette {

// `q` must already be lowered, since only the label and the id are lowered here: a "B" left in it
// would match nothing. An empty query matches every row.
bool quick_match(const std::string& q, std::string_view label, std::string_view id) {
    if (q.empty()) return true;
    return doc::text::lower(label).find(q) != std::string::npos || doc::text::lower(id).find(q) != std::string::npos;
}

// Puts no cap on `out`; quick_apply_items trims it afterwards. The empty id given to quick_match
// can't contain a non-empty query, so styles match by name alone.
template <class List>
void add_styles(std::vector<QuickItem>& out, const List& styles, const std::string& q, const char* id,
                const char* kind) {
    for (const auto& style : styles) {
        if (style.name.starts_with('[') || !quick_match(q, style.name, {})) continue;
        out.push_back({style.name, id, json::Value{{"name", style.name}}, std::nullopt, kind});
    }
}

}  // namespace menus_palette

// Styles go in first and use up the shared limit. With 20 matching styles, both command loops
// break on their first pass and the final resize keeps the first 14 styles; with 5, at most 9
// commands follow.
std::vector<QuickItem> quick_apply_items(const engine::Session& session, std::string_view query) {
    const std::string q = doc::text::lower(query);
    std::vector<QuickItem> out;
    const engine::DocState* state = session.active_state();
    if (state && !q.empty() && state->doc->styles) {
        const doc::Styles& styles = *state->doc->styles;
        menus_palette::add_styles(out, styles.paragraph, q, "style.paragraph.apply", "Paragraph Style");
        menus_palette::add_styles(out, styles.character, q, "style.character.apply", "Character Style");
        menus_palette::add_styles(out, styles.object, q, "style.object.apply", "Object Style");
    }
    for (const engine::cmd::CommandSpec& spec : engine::cmd::command_specs()) {
        if (out.size() >= QUICK_APPLY_MAX) break;
        // A command with neither a default shortcut nor a menu place is left out even when its id
        // is typed in full.
        if ((!spec.shortcut && spec.menu.empty()) || !menus_palette::quick_match(q, spec.label, spec.id)) continue;
        std::optional<std::string> shortcut;
        if (spec.shortcut) shortcut = std::string(*spec.shortcut);
        out.push_back({std::string(spec.label), std::string(spec.id), json::Value::object(), shortcut, {}});
    }
    for (const UiCommand& row : UI_COMMANDS) {
        if (out.size() >= QUICK_APPLY_MAX) break;
        if (!menus_palette::quick_match(q, row.label, row.id)) continue;
        std::optional<std::string> shortcut;
        if (row.shortcut) shortcut = std::string(*row.shortcut);
        out.push_back({std::string(row.label), std::string(row.id), json::Value::object(), shortcut, {}});
    }
    // Only the styles can overshoot, because both loops above test the size before each push.
    if (out.size() > QUICK_APPLY_MAX) out.resize(QUICK_APPLY_MAX);
    return out;
}

namespace menus_palette {

// Fourteen rows of 22 take 308 before item spacing, against the 340 height of the scroll area.
constexpr float PALETTE_WIDTH = 480;
constexpr float ROW_WIDTH = 460;
constexpr float ROW_HEIGHT = 22;

// Whether a plain key press (no command key: the chord that opened the palette is not a
// choice) of `key` is among the frame's events.
bool plain_press(input::Key key) {
    // Only the command modifier rules a press out; Enter with Shift or Alt held still counts.
    for (const input::Event& e : kit::frame_events())
        if (const auto* k = std::get_if<input::KeyEvent>(&e); k && k->pressed && k->key == key && !k->modifiers.command)
            return true;
    return false;
}

}  // namespace menus_palette

// Edits a local copy of the query, so every path that keeps the palette open has to store it back.
// The backdrop is begun before the palette's own area, and the keys are read after the rows exist,
// as Enter needs this frame's list.
void palette(BrivaneApp& app) {
    app.note("menus::palette");
    if (!app.ui_state.palette_query) return;
    std::string query = *app.ui_state.palette_query;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The backdrop takes the clicks under it and does nothing with them.
    kit::begin_area("##palette-backdrop", {0, 0, display.x, display.y}, true);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), display, IM_COL32(0, 0, 0, 100));
    // ImGui asserts on an invisible button of zero size, which a display of no width or height
    // would give; hence the minimum of 1.
    ImGui::InvisibleButton("##palette-backdrop-button", ImVec2(std::max(display.x, 1.0f), std::max(display.y, 1.0f)));
    kit::end_area();

    // Centres by the inner width: on a display 1280 wide, x0 is 400 and the panel runs to 896, the
    // extra 16 being the 8 of padding on each side. A display narrower than 480 pins it to the
    // left edge.
    const float x0 = std::max(0.0f, (display.x - menus_palette::PALETTE_WIDTH) / 2);
    const float y0 = std::max(0.0f, display.y * 0.15f);
    const theme::Tokens tokens = theme::current();
    std::optional<QuickItem> chosen;
    kit::begin_area("##palette", {x0, y0, x0 + menus_palette::PALETTE_WIDTH + 16, y0 + 400}, true);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + menus_palette::PALETTE_WIDTH + 16, y0 + 400),
                                              kit::straight(tokens.panel_bg), tokens.corner_radius);
    ImGui::SetCursorScreenPos(ImVec2(x0 + 8, y0 + 8));
    kit::TextField::singleline("Quick Apply search")
        .hint("Search styles and commands…")
        .width(menus_palette::PALETTE_WIDTH)
        .focus()
        .show(query);
    // Built after the text field has run, so the rows already answer to the character typed in
    // this frame.
    const std::vector<QuickItem> rows = quick_apply_items(app.session, query);
    ImGui::SetCursorScreenPos(ImVec2(x0 + 8, ImGui::GetCursorScreenPos().y + 4));
    if (kit::begin_scroll_area("##palette-rows", 340, menus_palette::PALETTE_WIDTH)) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QuickItem& row = rows[i];
            const std::string shown = kit::shown_text(row.label);
            // Labels may repeat, as when a paragraph and a character style share a name; the index
            // keeps their button ids apart.
            ImGui::PushID(static_cast<int>(i));
            // A command that cannot run now is shown greyed, as in the menus, and cannot be chosen;
            // a style's refusal says why it did not apply.
            const bool enabled = !row.kind.empty() || menu_enabled(app.session, row.id);
            ImGui::BeginDisabled(!enabled);
            const bool clicked =
                ImGui::Button(shown.c_str(), ImVec2(menus_palette::ROW_WIDTH, menus_palette::ROW_HEIGHT)) && enabled;
            kit::log_item("button", row.label, shown, enabled);
            const std::string right = !row.kind.empty() ? kit::shown_text(row.kind)
                                      : row.shortcut    ? shortcut_label(*row.shortcut, app.ui_state.language)
                                                        : std::string();
            if (!right.empty()) {
                const ImVec2 max = ImGui::GetItemRectMax();
                const ImVec2 size = ImGui::CalcTextSize(right.c_str());
                // Centres the text in the row's height: with text 14 high it starts 18 above the
                // bottom edge, leaving 4 over and under it.
                ImGui::GetWindowDrawList()->AddText(
                    ImVec2(max.x - size.x - 6, max.y - (menus_palette::ROW_HEIGHT + size.y) / 2),
                    kit::straight(tokens.text_dim), right.c_str());
            }
            ImGui::EndDisabled();
            ImGui::PopID();
            if (clicked && !chosen) chosen = row;
        }
    }
    kit::end_scroll_area();
    kit::end_area();

    // A click in the same frame wins over Enter. Greyed rows are passed over, so Enter takes the
    // first row that can run; when there is none, the palette stays open.
    if (!chosen && menus_palette::plain_press(input::Key::Enter))
        for (const QuickItem& row : rows)
            if (!row.kind.empty() || menu_enabled(app.session, row.id)) {
                chosen = row;
                break;
            }
    const bool escape = menus_palette::plain_press(input::Key::Escape);
    if (!chosen && !escape) {
        app.ui_state.palette_query = std::move(query);
        return;
    }
    // Cleared before the command runs, so a query that the command itself sets isn't wiped
    // afterwards. Escape alone gets here with nothing chosen and just closes.
    app.ui_state.palette_query.reset();
    if (chosen && !(chosen->args.is_null() && closing::asked_by_person(app, chosen->id)))
        (void)app.run(chosen->id, actions::as_person_asks(app, chosen->id, chosen->args));
}

}  // namespace brivane::ui::menus
