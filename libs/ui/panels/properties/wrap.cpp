/*
 * Draws the text-wrap controls as a panel and as a section row, both from one table of modes. In
 * either, the loop over the table only notes which button was clicked; the "object.textWrap"
 * command runs after it, so the row is drawn in full before anything changes. The selection
 * summary supplies the lit mode, and the offset field and the Invert box send that mode along with
 * their own value.
 */
#include "ui/panels/properties/wrap.h"

#include <cmath>
#include <optional>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/icons.h"
#include "ui/panels/properties/hooks.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace wrap_parts {

// The order of the rows is the order of the buttons. The second column is the value sent as "mode"
// and compared with the selection's wrap mode, so the two must match byte for byte.
constexpr WrapModeRow MODES[] = {
    {"wrap-none", "none", "No Text Wrap"},
    {"wrap-bbox", "boundingBox", "Wrap Around Bounding Box"},
    {"wrap-contour", "contour", "Wrap Around Object Shape"},
    {"wrap-jump", "jumpObject", "Jump Object"},
    {"wrap-next", "jumpToNextColumn", "Jump to Next Column"},
};

// Without a selection summary no button is lit, not even "none".
bool shown_selected(const std::optional<SelInfo>& s, std::string_view mode) { return s && s->wrap_mode == mode; }

}  // namespace wrap_parts

std::span<const WrapModeRow> wrap_modes() { return wrap_parts::MODES; }

void wrap_panel(BrivaneApp& app) {
    using wrap_parts::MODES;
    // With the caret in a text frame, that frame's wrap, which the wrap command sets.
    const std::optional<SelInfo> s = frame_info(app);
    std::optional<std::string_view> mode;
    for (std::size_t i = 0; i < std::size(MODES); ++i) {
        if (i) ImGui::SameLine();
        if (icons::button(MODES[i].icon, wrap_parts::shown_selected(s, MODES[i].mode), MODES[i].tooltip, 26).clicked)
            mode = MODES[i].mode;
        chrome::draw::log("iconButton", MODES[i].icon, MODES[i].tooltip, wrap_parts::shown_selected(s, MODES[i].mode));
    }
    if (mode) (void)app.run("object.textWrap", {{"mode", *mode}});

    const theme::Tokens t = theme::current();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    {
        kit::DrawListPainter p;
        chrome::draw::paint_left(p, at.x, at.y + widgets::NumField::HEIGHT / 2,
                                 chrome::draw::text("Offset", false, 11, t.text));
    }
    // Painting on the draw list does not move the cursor, so this empty item takes the label's
    // place, as wide as the text and as high as the field, and the field lands beside it.
    ImGui::Dummy(ImVec2(chrome::draw::width(chrome::draw::text("Offset", false, 11, t.text)), widgets::NumField::HEIGHT));
    ImGui::SameLine();
    const engine::DocState* state = app.session.active_state();
    widgets::NumField f;
    f.id = "wo";
    f.value = 0;
    // Picas stand in when no document is active.
    f.kind = widgets::NumKind::Measure(state && state->doc ? state->doc->settings->horizontalUnits : geom::Unit::picas);
    f.width = 60;
    // Sends the mode with the offset, "boundingBox" when there is no summary. A number that is not
    // finite goes as null.
    if (const auto v = widgets::NumField::show(f))
        (void)app.run("object.textWrap", {{"mode", s ? std::string(s->wrap_mode) : std::string("boundingBox")},
                                          {"offset", std::isfinite(*v) ? json::Value(*v) : json::Value()}});
}

void wrap_section(const SelInfo& s, BrivaneApp& app) {
    using wrap_parts::MODES;
    std::optional<std::string_view> mode;
    // The 7-point spacing holds for the whole row and is popped before a command runs. Around the
    // 2-point spacer below it leaves 7 + 2 + 7 = 16 points between the last toggle and Invert.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(7, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < std::size(MODES); ++i) {
        if (i) ImGui::SameLine();
        if (widgets::icon_toggle_sized(MODES[i].icon, s.wrap_mode == MODES[i].mode, MODES[i].tooltip, 23, 21).clicked)
            mode = MODES[i].mode;
    }
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(2, 21));
    ImGui::SameLine();
    const bool enabled = s.wrap_mode != "none";
    bool invert = s.wrap_invert;
    ImGui::BeginDisabled(!enabled);
    widgets::checkbox(invert, "Invert");
    ImGui::EndDisabled();
    if (!enabled) invert = s.wrap_invert;  // nothing to invert without a wrap
    ImGui::PopStyleVar();
    if (mode) (void)app.run("object.textWrap", {{"mode", *mode}});
    // Compared with the summary, so the command runs in the frame the box changes and not in each
    // frame it stays ticked.
    if (enabled && invert != s.wrap_invert)
        (void)app.run("object.textWrap", {{"mode", std::string(s.wrap_mode)}, {"invert", invert}});
}

}  // namespace brivane::ui::panels::properties
