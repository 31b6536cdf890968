/*
 * Turns clicks on two sets of edge controls into "object.align" and "object.distribute" commands
 * sent through app.run. The panel and the row draw from the same EDGES table, the panel using its
 * glyphs and the row its icons. Both first draw their controls and only note what was clicked,
 * then run the command after the last one. The row also edits ui_state.alignTo through a popup,
 * and the edge command it sends takes its "to" from that string.
 */
#include "ui/panels/properties/align.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/panels/memo.h"
#include "ui/panels/properties/hooks.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace align_parts {

// The top and bottom glyphs are the arrows from a bar of the Arrows block (U+21A5, U+21A7): the
// interface fonts have no U+2912 and U+2913.
constexpr AlignEdgeRow EDGES[] = {
    {"left", "\xE2\x87\xA4", "objalign-left", "Align left edges"},
    {"hcenter", "\xE2\x86\x94", "objalign-hcenter", "Align horizontal centers"},
    {"right", "\xE2\x87\xA5", "objalign-right", "Align right edges"},
    {"top", "\xE2\x86\xA5", "objalign-top", "Align top edges"},
    {"vcenter", "\xE2\x86\x95", "objalign-vcenter", "Align vertical centers"},
    {"bottom", "\xE2\x86\xA7", "objalign-bottom", "Align bottom edges"},
};

constexpr AlignToRow TARGETS[] = {
    {"Align to Selection", "selection"}, {"Align to Key Object", "keyObject"}, {"Align to Margins", "margins"},
    {"Align to Page", "page"},           {"Align to Spread", "spread"},
};

// The cap comes before the narrowing because the product can pass what 8 bits hold: 100 gives 160,
// while 160 gives 256 and is held at 255.
std::uint8_t scaled(std::uint8_t c) { return static_cast<std::uint8_t>(std::min(255.0, std::round(c * 1.6))); }

// A small button showing `text` as it is, with the English tooltip; logged under `key`.
bool small_button(std::string_view text, std::string_view key, std::string_view tooltip) {
    // ImGui draws only the text before "###" and takes the ID from what follows it, so the button
    // keeps its identity when shown_text yields another text.
    const std::string id = std::string(kit::shown_text(text)) + "###" + std::string(key);
    const bool clicked = ImGui::SmallButton(id.c_str());
    chrome::draw::log("button", key, kit::shown_text(text));
    if (!tooltip.empty()) chrome::draw::tooltip(kit::response(), tooltip);
    return clicked;
}

}  // namespace align_parts

std::span<const AlignEdgeRow> align_edges() { return align_parts::EDGES; }
std::span<const AlignToRow> align_targets() { return align_parts::TARGETS; }

// Alpha is scaled like the colours, so a translucent rule also gets more opaque: {60, 60, 60, 128}
// becomes {96, 96, 96, 205}.
kit::Rgba brightened(kit::Rgba rule) {
    using align_parts::scaled;
    return {scaled(rule.r), scaled(rule.g), scaled(rule.b), scaled(rule.a)};
}

void align_panel(BrivaneApp& app) {
    using align_parts::EDGES;
    // The view points into the static EDGES table, so it stays valid until the command is built.
    std::optional<std::string_view> edge;
    for (std::size_t i = 0; i < std::size(EDGES); ++i) {
        if (i) ImGui::SameLine();
        if (align_parts::small_button(EDGES[i].glyph, EDGES[i].tooltip, EDGES[i].tooltip)) edge = EDGES[i].edge;
    }
    const bool horizontal = align_parts::small_button("Distribute \xE2\x86\x94", "Distribute \xE2\x86\x94", {});
    ImGui::SameLine();
    const bool vertical = align_parts::small_button("Distribute \xE2\x86\x95", "Distribute \xE2\x86\x95", {});
    if (edge) (void)app.run("object.align", {{"edge", *edge}});
    if (horizontal) (void)app.run("object.distribute", {{"axis", "horizontal"}});
    if (vertical) (void)app.run("object.distribute", {{"axis", "vertical"}});
}

void align_row(BrivaneApp& app, kit::Rgba colour) {
    using align_parts::EDGES;
    using align_parts::TARGETS;
    // A reference, so a target picked in the popup is already in place when an edge command is
    // built further down.
    std::string& to = app.ui_state.alignTo;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
    const kit::Response button =
        widgets::icon_toggle_sized("align-to", false, i18n::fill(app.ui_state.language, "Align To: {}", to), 23, 21);
    widgets::popup_toggle(button, "##align_to");
    // Applies to the next window begun, so it has to stand directly before begin_popup; it puts
    // the list under the button's lower left corner.
    ImGui::SetNextWindowPos(ImVec2(button.rect.x0, button.rect.y1));
    if (kit::begin_popup("##align_to")) {
        // Noted in the loop and stored after it, so that the rows are all compared with the same
        // old value of `to`.
        std::optional<std::string_view> chosen;
        for (const AlignToRow& row : TARGETS)
            if (panels::detail::name_button(kit::shown_text(row.label), row.value == to, 160).clicked)
                chosen = row.value;
        if (chosen) {
            to = std::string(*chosen);
            ImGui::CloseCurrentPopup();
        }
        kit::end_popup();
    }
    widgets::popup_seen("##align_to");
    ImGui::SameLine();
    const kit::Response divider = widgets::area("align-divider", 1, 21, false);
    {
        kit::DrawListPainter p;
        const float x = divider.rect.centre().x;
        p.line({x, divider.rect.y0}, {x, divider.rect.y1}, 1, brightened(colour));
    }
    std::optional<std::string_view> edge;
    for (const AlignEdgeRow& row : EDGES) {
        ImGui::SameLine();
        if (widgets::icon_toggle_sized(row.icon, false, row.tooltip, 23, 21).clicked) edge = row.edge;
    }
    // Balances the push at the top; no path returns between the two.
    ImGui::PopStyleVar();
    if (edge) (void)app.run("object.align", {{"edge", *edge}, {"to", to}});
}

}  // namespace brivane::ui::panels::properties
