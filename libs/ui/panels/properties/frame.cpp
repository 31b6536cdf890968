/*
 * Draws two parts of the Properties panel for frames: columns and gutter of a text frame, and the
 * buttons that fit content and frame to each other. Both read or draw first and send their command
 * through BrivaneApp::run once the row is complete. The text part depends on the first selected
 * item and draws nothing unless that is a text frame; the fitting part draws its buttons without
 * looking at the selection.
 */
#include "ui/panels/properties/frame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/units.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/objects.h"
#include "ui/icons.h"
#include "ui/kit/painter.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {


void text_frame_section(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    // The test for an empty selection has to come before front(), which is undefined on an empty
    // container. With several items selected, the first alone supplies the values.
    if (!state || !state->doc || state->selection.items.empty()) return;
    const doc::Item* item = state->doc->item(state->selection.items.front());
    // An id without an item and an item without text content both give null here, and the section
    // then takes up no space.
    const doc::TextFrame* tf = item ? item->content.text() : nullptr;
    if (!tf) return;
    const theme::Tokens t = theme::current();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    {
        kit::DrawListPainter p;
        icons::paint(p, {at.x, at.y + 1, at.x + 19, at.y + 20}, "text-columns", t.icon);
        icons::paint(p, {at.x + 83, at.y + 1, at.x + 102, at.y + 20}, "text-gutter", t.icon);
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x + 22, at.y));
    widgets::NumField cols;
    cols.id = "tfcols";
    cols.value = tf->options.columns;
    cols.kind = widgets::NumKind::Plain("", 0);
    cols.min = 1;
    cols.max = 40;
    cols.width = 54;
    cols.spinner = true;
    const auto new_cols = widgets::NumField::show(cols);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 105, at.y));
    widgets::NumField gut;
    gut.id = "tfgut";
    gut.value = tf->options.gutter;
    gut.kind = widgets::NumKind::Measure(state->doc->settings->horizontalUnits);
    gut.min = 0;
    gut.max = 1440;
    gut.width = 54;
    gut.spinner = true;
    const auto new_gut = widgets::NumField::show(gut);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 164, at.y + 0.5f));
    // The button gets what is left to the right of 164, less 8: 88 at a width of 260. The floor of
    // 1 keeps a narrow panel from asking for a negative width.
    const bool options = widgets::outline_button("Options", std::max(1.0f, width - 164 - 8)).clicked;
    ImGui::SetCursorScreenPos(at);
    // Reserves the whole row, since the pieces above were placed by hand.
    ImGui::Dummy(ImVec2(width, 21));
    // The frame is read above; the commands may replace the snapshot.
    if (new_cols)
        (void)app.run("object.textFrameOptions",
                      {{"columns", widgets::saturate<std::uint32_t>(std::max(*new_cols, 1.0))}});
    // A gutter that is not finite is sent as null, because JSON cannot hold it as a number.
    if (new_gut)
        (void)app.run("object.textFrameOptions",
                      {{"gutter", std::isfinite(*new_gut) ? json::Value(*new_gut) : json::Value()}});
    if (options) dialogs::open_text_frame_options(app);
}

void frame_fitting_section(BrivaneApp& app) {
    struct Row {
        const char* icon;
        const char* tooltip;
        const char* mode;
    };
    // `mode` is sent as it stands, so its spelling is part of the command, while the tooltip is
    // only for display.
    static constexpr Row ROWS[] = {
        {"fit-fill", "Fill Frame Proportionally", "fillProportionally"},
        {"fit-prop", "Fit Content Proportionally", "fitProportionally"},
        {"fit-content", "Fit Content to Frame", "fitContentToFrame"},
        {"fit-frame", "Fit Frame to Content", "fitFrameToContent"},
        {"fit-center", "Center Content", "centerContent"},
    };
    const char* chosen = nullptr;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        if (i) ImGui::SameLine();
        // Drawn as off each time: the buttons start an action and have no state to show.
        if (widgets::icon_toggle_sized(ROWS[i].icon, false, ROWS[i].tooltip, 23, 21).clicked) chosen = ROWS[i].mode;
    }
    ImGui::PopStyleVar();
    // Sent once the row is finished and its spacing restored, so a frame runs at most one fitting
    // command.
    if (chosen) (void)app.run("object.fit", {{"mode", chosen}});
}

}  // namespace brivane::ui::panels::properties
