/*
 * Copies four flags from the first selected item, lets check boxes change the copies, and then
 * sends one "object.attributes" command for each flag that differs from its starting value. The
 * item is only read here; changes reach the document through the command. One index ties a row's
 * key, label and value together throughout.
 */
#include "ui/panels/properties/attributes.h"

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"

namespace brivane::ui::panels::properties {

namespace attributes_parts {

// attributes_panel fills its flags by hand in this same order; moving a row here alone would pair
// its label with another attribute's value.
constexpr AttributeRow ROWS[] = {
    {"overprintFill", "Overprint Fill"},
    {"overprintStroke", "Overprint Stroke"},
    {"nonprinting", "Nonprinting"},
    {"overprintGap", "Overprint Gap"},
};

}  // namespace attributes_parts

std::span<const AttributeRow> attribute_rows() { return attributes_parts::ROWS; }

void attributes_panel(BrivaneApp& app) {
    using attributes_parts::ROWS;
    const engine::DocState* state = app.session.active_state();
    // The tests run left to right, so front() is reached only with a non-empty selection. When any
    // link is missing the item is null and the hint is shown.
    const doc::Item* item = state && state->doc && !state->selection.items.empty()
                                ? state->doc->item(state->selection.items.front())
                                : nullptr;
    if (!item) {
        rtl::label("Select an object.");
        return;
    }
    bool flags[4] = {item->fill.overprint, item->stroke.overprint, item->nonprinting, item->stroke.gapOverprint};
    const bool before[4] = {flags[0], flags[1], flags[2], flags[3]};
    // Two check boxes a row while both columns show their whole labels, else one a row: shortened,
    // the labels of the second column ("Overprint Stroke", "Overprint Gap") would read alike.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Estimates a check box's width: a square as high as a frame, the inner spacing and the label
    // as shown.
    const auto box = [&](int i) {
        return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
               ImGui::CalcTextSize(kit::shown_text(ROWS[i].label).c_str()).x;
    };
    const float pad = 8;
    // With two columns, boxes 0 and 2 share the first and 1 and 3 the second, so each column needs
    // the wider of its pair.
    const float two = std::max(box(0), box(2)) + std::max(box(1), box(3)) + 2 * pad;
    const int columns = two <= kit::text_room() ? 2 : 1;
    if (ImGui::BeginTable("attributes_panel", columns, ImGuiTableFlags_SizingFixedFit, ImVec2(0, 0))) {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pad, 3));
        for (int i = 0; i < 4; ++i) {
            // Starts a row at 0 and 2 with two columns, and at each box with one.
            if (i % columns == 0) ImGui::TableNextRow();
            ImGui::TableNextColumn();
            kit::checkbox(ROWS[i].label, flags[i]);
        }
        ImGui::PopStyleVar();
        ImGui::EndTable();
    }
    // Works on the copies alone and no longer touches `item`, so it does not matter what a command
    // does to the document between two rounds.
    for (int i = 0; i < 4; ++i)
        if (flags[i] != before[i]) (void)app.run("object.attributes", {{ROWS[i].key, flags[i]}});
}

}  // namespace brivane::ui::panels::properties
