#include "ui/panels/properties/attributes.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"

namespace brivane::ui::panels::properties {

namespace attributes_parts {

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
    const doc::Item* item = state && state->doc && !state->selection.items.empty()
                                ? state->doc->item(state->selection.items.front())
                                : nullptr;
    if (!item) {
        rtl::label("Select an object.");
        return;
    }
    bool flags[4] = {item->fill.overprint, item->stroke.overprint, item->nonprinting, item->stroke.gapOverprint};
    const bool before[4] = {flags[0], flags[1], flags[2], flags[3]};
    if (ImGui::BeginTable("attributes_panel", 2, ImGuiTableFlags_SizingFixedFit, ImVec2(0, 0))) {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
        for (int i = 0; i < 4; ++i) {
            if (i % 2 == 0) ImGui::TableNextRow();
            ImGui::TableNextColumn();
            kit::checkbox(ROWS[i].label, flags[i]);
        }
        ImGui::PopStyleVar();
        ImGui::EndTable();
    }
    for (int i = 0; i < 4; ++i)
        if (flags[i] != before[i]) (void)app.run("object.attributes", {{ROWS[i].key, flags[i]}});
}

}  // namespace brivane::ui::panels::properties
