/*
 * Draws the object quick actions and the two popup menus they open. `quick_actions_object` picks
 * the buttons from the selection summary it is given; `popup_button` ties a button to a popup
 * whose body is one of the menu functions. Those menus walk the two tables, run the clicked
 * entry's command and close the popup, so they must be called while a popup is open.
 */
#include "ui/panels/properties/quick.h"

#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/panels/properties/panel.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/panels/properties/text.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace quick_parts {

// Here the value is the whole command name, which `arrange_menu` runs without arguments.
constexpr MenuEntry ARRANGE[] = {
    {"Bring to Front", "object.bringToFront"},
    {"Bring Forward", "object.bringForward"},
    {"Send Backward", "object.sendBackward"},
    {"Send to Back", "object.sendToBack"},
};

// Here the value is only the "to" argument; `convert_shape_menu` sends each one through the same
// command.
constexpr MenuEntry SHAPES[] = {
    {"Rectangle", "rectangle"},
    {"Rounded Rectangle", "roundedRectangle"},
    {"Beveled Rectangle", "beveledRectangle"},
    {"Inverse Rounded Rectangle", "inverseRoundedRectangle"},
    {"Ellipse", "ellipse"},
    {"Triangle", "triangle"},
    {"Polygon", "polygon"},
    {"Line", "line"},
    {"Orthogonal Line", "orthogonalLine"},
};

// A button opening the popup `id` below it, whose body is `menu`.
void popup_button(BrivaneApp& app, std::string_view label, float width, const char* id, void (*menu)(BrivaneApp&)) {
    const kit::Response r = widgets::outline_button(label, width);
    widgets::popup_toggle(r, id);
    // Puts the popup's top-left corner at the button's bottom-left corner. ImGui applies this
    // position to the next window begun, so it has to come directly before the popup.
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    if (kit::begin_popup(id)) {
        menu(app);
        kit::end_popup();
    }
    // Called whether the popup is open or closed, so it stays outside the block above.
    widgets::popup_seen(id);
}

}  // namespace quick_parts

std::span<const MenuEntry> arrange_entries() { return quick_parts::ARRANGE; }
std::span<const MenuEntry> convert_shape_entries() { return quick_parts::SHAPES; }

void arrange_menu(BrivaneApp& app) {
    for (const MenuEntry& e : quick_parts::ARRANGE)
        if (widgets::outline_button(e.label, 160).clicked) {
            (void)app.run(e.value, json::Value::object());
            ImGui::CloseCurrentPopup();
        }
}

void convert_shape_menu(BrivaneApp& app) {
    for (const MenuEntry& e : quick_parts::SHAPES)
        if (widgets::outline_button(e.label, 180).clicked) {
            const auto done = app.run("object.convertShape", {{"to", e.value}});
            // Only a refusal is handled here: its message is translated first and then placed
            // after the "Convert Shape: " prefix.
            if (!done)
                app.status(i18n::fill(app.ui_state.language, "Convert Shape: {}",
                                      i18n::tr(app.ui_state.language, done.error())));
            ImGui::CloseCurrentPopup();
        }
}

void quick_actions_object(BrivaneApp& app, const SelInfo& summary) {
    using quick_parts::popup_button;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float full = section_width(avail), half = half_button_width(avail);
    // Ten points between the two half-width buttons, with the vertical spacing unchanged. Both
    // branches below must pop this before they end, the text branch ahead of its early return.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
    if (summary.is_text) {
        popup_button(app, "Convert Shape", half, "##convert_shape", &convert_shape_menu);
        ImGui::SameLine();
        popup_button(app, "Arrange", half, "##arrange", &arrange_menu);
        ImGui::PopStyleVar();
        sections::advance(4);
        if (widgets::outline_button("Fill with Placeholder Text", full).clicked)
            (void)app.run("type.fillWithPlaceholder", json::Value::object());
        sections::advance(4);
        if (widgets::outline_button("Edit in Story Editor", full).clicked)
            (void)app.run("app.storyEditor", json::Value::object());
        return;
    }
    popup_button(app, "Arrange", half, "##arrange", &arrange_menu);
    ImGui::SameLine();
    // Two or more items offer Group, and one offers Lock: the two share a single place in the row.
    if (summary.count >= 2) {
        if (widgets::outline_button("Group", half).clicked) (void)app.run("object.group", json::Value::object());
    } else if (widgets::outline_button("Lock", half).clicked) {
        (void)app.run("object.lock", json::Value::object());
    }
    ImGui::PopStyleVar();
    sections::advance(4);
    // The kind is that of the first selected item, so a mixed selection that starts with a group
    // shows Ungroup.
    if (summary.kind == "<group>") {
        if (widgets::outline_button("Ungroup", full).clicked) (void)app.run("object.ungroup", json::Value::object());
    } else {
        popup_button(app, "Convert Shape", full, "##convert_shape", &convert_shape_menu);
    }
}

}  // namespace brivane::ui::panels::properties
