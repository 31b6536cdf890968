/*
 * Draws the states of the selected multi-state object, or the prompt and button that make one.
 * Each frame states() asks the session for "states.list", state_list() turns the answer into names
 * and an index, and an empty name list, also the result of a failed query, picks the prompt.
 * Nothing is kept here between frames, so a click's command shows once a later answer reports it.
 */
#include "ui/panels/interactive/states.h"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "ui/app.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"

namespace brivane::ui::panels::interactive {

StateList state_list(const json::Value& answer) {
    StateList out;
    if (!answer.is_object() || !answer.contains("states") || !answer["states"].is_array()) return out;
    // A name that is not text still takes its place, so that a row's position stays the index sent
    // with "states.show".
    for (const json::Value& name : answer["states"]) out.names.push_back(name.is_string() ? name.get<std::string>() : "");
    const json::Value active = answer.contains("active") ? answer["active"] : json::Value();
    // An index past the last name is kept as it is; states() then finds no row equal to it and
    // highlights none.
    if (active.is_number_unsigned()) out.active = active.get<std::size_t>();
    else if (active.is_number_integer() && active.get<std::int64_t>() >= 0) out.active = active.get<std::int64_t>();
    return out;
}

void states(BrivaneApp& app) {
    const bool selected = items_selected(app);
    auto answer = app.session.execute("states.list", json::Value::object());
    const StateList list = answer ? state_list(*answer) : StateList{};
    if (!list.names.empty()) {
        for (std::size_t i = 0; i < list.names.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            // State names are the user's own: shown as they are.
            const bool active = list.active == i;
            // ImGui takes the ID from "###" on and the pushed index tells the rows apart, so equal
            // or empty names do not clash.
            const std::string label = list.names[i] + "###state";
            ImGui::Selectable(label.c_str(), active);
            const bool clicked = kit::response().clicked;
            kit::log_data("selectable", list.names[i], list.names[i], true, active);
            ImGui::PopID();
            if (clicked) (void)app.run("states.show", {{"index", i}});
        }
        ImGui::Separator();
        if (small_button("Release to Objects")) (void)app.run("states.release", json::Value::object());
        return;
    }
    dim_note("Select two or more objects (or a group) to make a multi-state object.");
    ImGui::BeginDisabled(!selected);
    const bool convert = kit::button("Convert Selection to Multi-State Object").clicked;
    ImGui::EndDisabled();
    if (convert && selected)
        if (auto made = app.run("states.create", json::Value::object()); !made)
            app.status(
                i18n::fill(app.ui_state.language, "Object States: {}", i18n::tr(app.ui_state.language, made.error())));
}

}  // namespace brivane::ui::panels::interactive
