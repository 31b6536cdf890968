/*
 * Draws the paragraph, list and quick-action rows and the swatch menu for text colours. Each
 * section reads the current attributes through text_attrs, draws its controls from a small table,
 * remembers what was clicked and sends one command after the controls are done. The pressed state
 * of a toggle thus comes from the document and not from the click. The small functions at the top
 * hold the choices that need no window: which alignment is current, how wide the toggles are and
 * what a list toggle sends.
 */
#include "ui/panels/properties/paragraph.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/layout.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/swatch_picker.h"
#include "ui/panels/text_attrs.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

// A value that is not in the table, empty text included, gives 0, so the first alignment then
// shows as the current one.
std::size_t align_index(std::string_view value) {
    for (std::size_t i = 0; i < ALIGNMENTS.size(); ++i)
        if (ALIGNMENTS[i].value == value) return i;
    return 0;
}


AlignLayout align_layout(float available) {
    // Each toggle gets a ninth of the section's width, up to 23 points; what is left over becomes
    // the gap. A ninth of 26 gives toggles of 23 with gaps of 3, and a ninth of 20 gives toggles
    // of 20 with no gap.
    const double c = section_width(available) / 9.0;
    AlignLayout out;
    out.toggle = static_cast<float>(std::min(c, 23.0));
    // Rounded to 1/32 of a point: a surplus of 0.34 is 10.88 steps, so 11/32 = 0.34375.
    if (c > 23) out.gap = static_cast<float>(std::round((c - 23) * 32) / 32);
    return out;
}

// Clicking the list type already in force turns it off: "bullets" on "bullets" sends "none", while
// "numbers" on "bullets" sends "numbers". The result is the literal or `value`, never a view into
// `current`.
std::string_view list_toggle_value(std::string_view current, std::string_view value) {
    return current == value ? std::string_view("none") : value;
}


void paragraph_section(BrivaneApp& app) {
    const std::shared_ptr<const json::Value> attrs = text_attrs(app.session);
    if (!attrs) return;
    const std::size_t current = align_index(attr_text(attrs.get(), "para", "align"));
    const AlignLayout l = align_layout(ImGui::GetContentRegionAvail().x);
    // Kept until the row is finished, so that all toggles are drawn from the same attributes
    // before the command changes them.
    std::optional<std::size_t> clicked;
    ImGui::PushID("paragraph-section");
    for (std::size_t i = 0; i < ALIGNMENTS.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, l.gap);
        const AlignRow& a = ALIGNMENTS[i];
        if (widgets::icon_toggle_sized(a.icon, i == current, a.tooltip, l.toggle, 21).clicked) clicked = i;
    }
    const bool more = widgets::more_options(app.ui_state.language).clicked;
    ImGui::PopID();
    if (clicked) (void)app.run("type.para", {{"attrs", {{"align", ALIGNMENTS[*clicked].value}}}});
    if (more) app.ui_state.openPanel = "paragraph";
}

void bullets_section(BrivaneApp& app) {
    const std::shared_ptr<const json::Value> attrs = text_attrs(app.session);
    if (!attrs) return;
    std::string_view list = attr_text(attrs.get(), "para", "listType");
    // No list type reads as "none", which matches neither row, so both toggles show as off.
    if (list.empty()) list = "none";
    struct ListRow {
        std::string_view icon, value, tooltip;
    };
    static constexpr ListRow LISTS[] = {{"bullets", "bullets", "Bulleted List"}, {"numbering", "numbers", "Numbered List"}};
    std::optional<std::string_view> send;
    ImGui::PushID("bullets-section");
    for (std::size_t i = 0; i < std::size(LISTS); ++i) {
        if (i > 0) ImGui::SameLine(0, 10);
        if (widgets::icon_toggle_sized(LISTS[i].icon, list == LISTS[i].value, LISTS[i].tooltip, 23, 21).clicked)
            send = list_toggle_value(list, LISTS[i].value);
    }
    // 8 points more than between the toggles, which sets the button apart from them.
    ImGui::SameLine(0, 10 + 8);
    const bool options = widgets::outline_button("Options", 66).clicked;
    ImGui::PopID();
    if (send) (void)app.run("type.para", {{"attrs", {{"listType", *send}}}});
    if (options) app.ui_state.openPanel = "paragraph";
}

void quick_actions_text(BrivaneApp& app) {
    const float available = ImGui::GetContentRegionAvail().x;
    // `w` is the full row, for the single button below; `b` is the width of each of the two
    // buttons that share a row.
    const float w = section_width(available), b = half_button_width(available);
    struct CaseRow {
        std::string_view label, value;
    };
    static constexpr CaseRow CASES[] = {{"UPPERCASE", "allCaps"}, {"Small Caps", "smallCaps"}, {"Normal", "normal"}};
    std::optional<std::string_view> capitalization;
    ImGui::PushID("quick-actions");
    const kit::Response change = widgets::outline_button("Change Case", b);
    static const std::string popup = "change-case";
    widgets::popup_toggle(change, popup.c_str());
    // Must come right before the popup is begun, since ImGui applies it to the next window; it
    // puts the menu's top left corner at the button's bottom left.
    ImGui::SetNextWindowPos(ImVec2(change.rect.x0, change.rect.y1));
    if (kit::begin_popup(popup.c_str())) {
        // The choice is only noted here; the command runs after the popup and the id scope are
        // closed.
        for (const CaseRow& c : CASES)
            if (kit::menu_item(c.label)) capitalization = c.value;
        kit::end_popup();
    }
    widgets::popup_seen(popup.c_str());
    ImGui::SameLine(0, 10);
    const bool story_editor = widgets::outline_button("Story Editor", b).clicked;
    ImGui::Dummy(ImVec2(0, 4));
    const bool placeholder = widgets::outline_button("Fill with Placeholder Text", w).clicked;
    ImGui::PopID();
    if (capitalization) (void)app.run("type.char", {{"attrs", {{"capitalization", *capitalization}}}});
    if (story_editor) (void)app.run("app.storyEditor", json::Value::object());
    if (placeholder) (void)app.run("type.fillWithPlaceholder", json::Value::object());
}

void text_swatch_menu(BrivaneApp& app, const kit::Response& chip, bool stroke) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    // One key serves twice: it reads the current swatch of the characters and names the attribute
    // that the command sets.
    const std::string_view key = stroke ? "stroke" : "fill";
    const std::shared_ptr<const json::Value> attrs = text_attrs(app.session);
    // Filled by the menu's callback and sent after swatch_menu has returned, so the document whose
    // swatches it lists is not changed while the menu is being drawn. No pick sends nothing.
    std::optional<std::string> picked;
    swatch_menu(chip, *state->doc, attr_text(attrs.get(), "chars", key), [&](std::string name) { picked = std::move(name); });
    if (picked) (void)app.run("type.char", {{"attrs", {{key, *picked}}}});
}

}  // namespace brivane::ui::panels::properties
