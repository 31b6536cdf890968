/*
 * Draws the Pathfinder panel and turns its clicks into object commands. The buttons are laid out
 * from one table, and each click is only noted while drawing; the commands run after the last
 * button is placed, so the whole panel is drawn from the state before the edit.
 */
#include "ui/panels/properties/pathfinder.h"

#include <optional>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

namespace pathfinder_parts {

constexpr PathfinderOp OPS[] = {
    {"Add", "add"},
    {"Subtract", "subtract"},
    {"Intersect", "intersect"},
    {"Exclude Overlap", "exclude"},
    {"Minus Back", "minusBack"},
};

void heading(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(theme::current().text_strong));
    rtl::label(text);
    ImGui::PopStyleColor();
}

// A button's width for its shown text.
float button_width(std::string_view english) {
    const std::string shown = kit::shown_text(english);
    return ImGui::CalcTextSize(shown.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

}  // namespace pathfinder_parts

std::span<const PathfinderOp> pathfinder_ops() { return pathfinder_parts::OPS; }

void pathfinder_panel(BrivaneApp& app) {
    using pathfinder_parts::OPS;
    pathfinder_parts::heading("Pathfinder");
    kit::WrapRow row(ImGui::GetContentRegionAvail().x, ImGui::GetStyle().ItemSpacing.x);
    const PathfinderOp* op = nullptr;
    for (std::size_t i = 0; i < std::size(OPS); ++i) {
        // `next` is asked for the first button too, so that the row counts its width, but the `i`
        // test keeps that button from joining the heading's line.
        if (row.next(pathfinder_parts::button_width(OPS[i].label)) && i) ImGui::SameLine();
        if (kit::button(OPS[i].label).clicked) op = &OPS[i];
    }
    ImGui::Dummy(ImVec2(0, 4));
    pathfinder_parts::heading("Paths");
    const bool make = kit::button("Make Compound").clicked;
    ImGui::SameLine();
    const bool release = kit::button("Release").clicked;
    if (op)
        (void)app.run_told("object.pathfinder", {{"op", op->op}}, [&](const json::Value&) {
            // Builds the message from the label, not the command word, and translates the label
            // before it goes into the translated sentence: "subtract" is reported as "Subtract".
            return i18n::fill(app.ui_state.language, "{}: the shapes are one path now",
                              i18n::tr(app.ui_state.language, op->label));
        });
    if (make) (void)app.run_told("object.makeCompoundPath", json::Value::object());
    if (release) (void)app.run_told("object.releaseCompoundPath", json::Value::object());
}

}  // namespace brivane::ui::panels::properties
