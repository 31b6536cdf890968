/*
 * Keeps the stored modal layer in step with the interface state, and draws a button question as a
 * modal of its own. modals opens and closes the two windows to match the state each time it is
 * asked. question_modal doesn't use that layer and keeps nothing between frames, so its caller
 * calls it on each frame the question should show.
 */
#include "ui/modals.h"

#include <imgui.h>

#include "ui/app.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui {

kit::ModalLayer& modals(const BrivaneApp& app) {
    kit::ModalLayer& layer = kit::memory().get_or<kit::ModalLayer>(kit::text_key({"modal_layer"}), kit::ModalLayer{});
    const bool dialog = app.ui_state.open_dialog.has_value();
    const bool about = app.ui_state.about;
    if (!about) layer.close(ABOUT_MODAL);
    if (!dialog) layer.close(DIALOG_MODAL);
    if (dialog && !layer.is_open(DIALOG_MODAL)) {
        // Below the About window: it goes, and comes back on top.
        const bool was_about = layer.is_open(ABOUT_MODAL);
        // Stacking follows the order of opening, so About is closed and reopened after the dialog.
        // Without this, a dialog opened while About shows would cover it. A window no longer
        // wanted was closed above and doesn't come back.
        layer.close(ABOUT_MODAL);
        layer.open(DIALOG_MODAL, false);
        if (was_about) layer.open(ABOUT_MODAL);
    }
    if (about && !layer.is_open(ABOUT_MODAL)) layer.open(ABOUT_MODAL);
    return layer;
}

std::optional<std::size_t> question_modal(std::string_view id, std::string_view key, const std::string& text,
                                          std::span<const std::string_view> buttons, std::size_t escape) {
    constexpr float WIDTH = 440;
    const theme::Tokens tokens = theme::current();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    std::optional<std::size_t> chosen;
    kit::ModalLayer layer;
    layer.open(std::string(id), false);
    kit::show_modals(layer, {0, 0, display.x, display.y}, kit::Rgba{0, 0, 0, 100}, [&](const std::string&) {
        ImGui::BeginGroup();
        // An empty item of full width keeps the group 440 wide even when the text is short.
        ImGui::Dummy(ImVec2(WIDTH, 0));
        kit::TextFormat format;
        format.font = theme::text_style(theme::TextStyle::Body);
        format.colour = tokens.text_strong;
        rtl::galley_item(rtl::layout(kit::text_context(), rtl::wrapped_job(text, format, rtl::WrapMode::Wrap, WIDTH)));
        kit::log_item("question", key, text);
        ImGui::Dummy(ImVec2(0, 12));
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const bool last = i + 1 == buttons.size();
            if (i > 0) ImGui::SameLine();
            if (last) {
                ImGui::PushStyleColor(ImGuiCol_Button, kit::straight(tokens.accent));
                ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
            }
            if (kit::button(buttons[i]).clicked) chosen = i;
            if (last) ImGui::PopStyleColor(2);
        }
        // A click wins over Escape, and Escape over Enter, within one frame. Enter takes the last
        // button, index 2 of three; the empty check keeps size() - 1 from wrapping round.
        if (!chosen && kit::key_pressed(input::Key::Escape)) chosen = escape;
        if (!chosen && !buttons.empty() && kit::key_pressed(input::Key::Enter)) chosen = buttons.size() - 1;
        ImGui::EndGroup();
    });
    return chosen;
}

}  // namespace brivane::ui
