/*
 * Lists the commands and draws the dialog that rebinds their keys. On every frame
 * keyboard_shortcuts stores the search text, then hands a key press to record_key if a row is
 * recording, and draws the rows last, so they follow the new query and recording state.
 * shortcut_rows rebuilds its filtered, sorted copies each time. What lasts between frames sits in
 * the dialog's string fields, which the row buttons, record_key and the message line share.
 */
#include "ui/menus/shortcuts_dialog.h"

#include <algorithm>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/text.h"
#include "engine/cmd/spec.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/menus/shortcuts.h"
#include "ui/menus/table.h"
#include "ui/rtl.h"

namespace brivane::ui::menus {

namespace menus_shortcuts_dialog {

// Expects q already lowered, since only the label and id are lowered here. An empty q matches
// every row.
bool row_match(const std::string& q, std::string_view label, std::string_view id) {
    return q.empty() || doc::text::lower(label).find(q) != std::string::npos ||
           doc::text::lower(id).find(q) != std::string::npos;
}

// The separator is added only once out holds text, so {"File", "Export"} gives "File › Export" and
// an empty menu gives an empty string.
std::string joined_path(const std::vector<std::string_view>& menu) {
    std::string out;
    for (std::string_view part : menu) {
        if (!out.empty()) out += " \u203A ";
        out += part;
    }
    return out;
}

}  // namespace menus_shortcuts_dialog

std::vector<ShortcutRow> shortcut_rows(std::string_view query) {
    const std::string q = doc::text::lower(query);
    std::vector<ShortcutRow> rows;
    for (const engine::cmd::CommandSpec& spec : engine::cmd::command_specs())
        if ((spec.shortcut || !spec.menu.empty()) && menus_shortcuts_dialog::row_match(q, spec.label, spec.id))
            rows.push_back(
                {std::string(spec.id), std::string(spec.label), menus_shortcuts_dialog::joined_path(spec.menu)});
    for (const UiCommand& row : UI_COMMANDS)
        if (menus_shortcuts_dialog::row_match(q, row.label, row.id))
            rows.push_back({std::string(row.id), std::string(row.label), {}});
    // Rows with equal labels keep the order they were added in, engine commands first. Labels
    // compare by bytes, so "Zoom" sorts before "about".
    std::stable_sort(rows.begin(), rows.end(), [](const ShortcutRow& a, const ShortcutRow& b) { return a.label < b.label; });
    return rows;
}

void record_key(BrivaneApp& app, Dialog& dialog, const input::KeyEvent& key) {
    // Read before the field is emptied, as the command still needs the id. Emptying it first ends
    // the recording on every path below, a failed command included.
    const std::string id = dialog.s("recording");
    dialog.fields["recording"] = "";
    // Modifiers aren't looked at, so Ctrl+Escape cancels too, and the old message stays.
    if (key.key == input::Key::Escape) return;
    const input::Modifiers& m = key.modifiers;
    const bool bare = !m.alt && !m.ctrl && !m.shift && !m.command && !m.mac_cmd;
    const std::string text = key.key == input::Key::Backspace && bare ? std::string() : shortcut_string(m, key.key);
    auto result = app.run("window.setShortcut", {{"id", id}, {"shortcut", text}});
    std::string message;
    if (!result) {
        message = result.error();
    } else if (result->is_object()) {
        // The command has succeeded here, so conflicts are only a notice: ["a", "b"] gives "Also
        // used by: a, b".
        auto it = result->find("conflicts");
        if (it != result->end() && it->is_array() && !it->empty()) {
            std::vector<std::string> ids;
            for (const json::Value& c : *it)
                if (c.is_string()) ids.push_back(c.get<std::string>());
            message = fmt::format("Also used by: {}", fmt::join(ids, ", "));
        }
    }
    // Written even when empty, so a success without conflicts wipes an earlier message.
    dialog.fields["message"] = message;
}

}  // namespace brivane::ui::menus

namespace brivane::ui::dialogs {

void keyboard_shortcuts(BrivaneApp& app, Dialog& dialog) {
    using namespace menus;
    // 1. The search.
    std::string query = dialog.s("query");
    kit::TextField::singleline("Shortcuts search").hint("Search commands").show(query);
    dialog.fields["query"] = query;
    // 2. The first key press of the frame while recording.
    if (!dialog.s("recording").empty())
        for (const input::Event& e : kit::frame_events())
            if (const auto* k = std::get_if<input::KeyEvent>(&e); k && k->pressed) {
                record_key(app, dialog, *k);
                // record_key has emptied "recording", so a second press in this frame would run
                // the command with an empty id.
                break;
            }
    // 3, 4. The rows.
    const std::string recording = dialog.s("recording");
    // As wide as its rows: the dialog takes its width from its content.
    if (kit::begin_scroll_area("##shortcuts-rows", 360, 560)) {
        if (ImGui::BeginTable("shortcuts", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
            ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 2));
            for (const ShortcutRow& row : shortcut_rows(query)) {
                ImGui::TableNextRow();
                // The key button has the same "###key" id in every row; the pushed row id keeps
                // them apart.
                ImGui::PushID(row.id.c_str());
                ImGui::TableNextColumn();
                std::string_view label = row.label;
                // size() counts bytes, three for the ellipsis in UTF-8, so "Open…" is drawn as
                // "Open". The search and sort used the full label.
                if (label.ends_with("\u2026")) label.remove_suffix(std::string_view("\u2026").size());
                rtl::label(kit::shown_text(label));
                if (kit::item_tooltip_shows()) {
                    // The command's id and menu path: names, not interface text, so never translated.
                    const std::string where =
                        fmt::format("{}{}", row.id, row.path.empty() ? std::string() : fmt::format("  ({})", row.path));
                    ImGui::BeginTooltip();
                    ImGui::TextUnformatted(where.data(), where.data() + where.size());
                    kit::log_data("tooltip", where, where);
                    ImGui::EndTooltip();
                }
                ImGui::TableNextColumn();
                const std::optional<std::string> current = shortcut_of(app, row.id);
                // The prompt wins over the current shortcut, and a command without one shows a
                // dash. A click on the button below changes the field but not this frame's copy,
                // so the prompt appears on the next frame.
                const std::string shown = recording == row.id ? kit::shown_text("Press keys…")
                                          : current          ? shortcut_label(*current, app.ui_state.language)
                                                             : std::string("\u2014");
                // ImGui takes the id from "###" onwards, so the button stays the same item while
                // its text changes.
                if (ImGui::Button(fmt::format("{}###key", shown).c_str(), ImVec2(110, 0))) {
                    dialog.fields["recording"] = row.id;
                    dialog.fields["message"] = "";
                }
                kit::log_item("button", fmt::format("shortcut {}", row.id), shown);
                ImGui::TableNextColumn();
                // Offered only when ui_state.shortcuts has an entry for the command. Null brings
                // back the default, unlike the empty string that record_key sends to clear the
                // shortcut.
                if (app.ui_state.shortcuts.contains(row.id) && kit::button("Default").clicked)
                    (void)app.run("window.setShortcut", {{"id", row.id}, {"shortcut", nullptr}});
                ImGui::PopID();
            }
            ImGui::PopStyleVar();
            ImGui::EndTable();
        }
    }
    // Called whatever begin_scroll_area returned, unlike EndTable, which ImGui allows only after a
    // BeginTable that returned true.
    kit::end_scroll_area();
    // 5. The message.
    if (const std::string message = dialog.s("message"); !message.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(240, 180, 60, 255));
        kit::label(message);
        ImGui::PopStyleColor();
    }
    // 6.
    if (kit::button("Reset All to Defaults").clicked) (void)app.run("window.resetShortcuts", json::Value::object());
}

}  // namespace brivane::ui::dialogs
