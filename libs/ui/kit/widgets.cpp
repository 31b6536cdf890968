#include "ui/kit/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui/i18n.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"

namespace brivane::ui::kit {

namespace {

// "shown###english": the id follows the English key, whatever text is shown.
std::string id_label(const std::string& shown, std::string_view english) {
    return shown + "###" + std::string(english);
}

}  // namespace

std::string shown_text(std::string_view english) {
    std::string shown = translate::owned(std::string(english));
    // Characters the atlas lacks (from document, font or style names) are baked before the next
    // frame, so that ImGui never shows "?" for them beyond this one.
    text_context().atlas().add_text(shown);
    return shown;
}

Response button(std::string_view english) {
    const std::string whole = shown_text(english);
    const std::string shown = fit_text(whole, text_room() - 2 * ImGui::GetStyle().FramePadding.x);
    ImGui::Button(id_label(shown, english).c_str());
    Response r = response();
    log_item("button", english, shown);
    shortened(whole, shown != whole);
    return r;
}

void next_button(std::string_view english, float spacing) {
    const std::string shown = shown_text(english);
    const ImGuiStyle& style = ImGui::GetStyle();
    next_in_row(ImGui::CalcTextSize(shown.c_str()).x + 2 * style.FramePadding.x,
                spacing < 0 ? style.ItemSpacing.x : spacing);
}

void label(std::string_view english) {
    const std::string whole = shown_text(english);
    // Text that wraps takes the room it needs downwards; a line that cannot wrap is shortened.
    const bool wraps = GImGui->CurrentWindow && GImGui->CurrentWindow->DC.TextWrapPos >= 0;
    const std::string shown = wraps ? whole : fit_text(whole, text_room());
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    log_item("label", english, shown);
    shortened(whole, shown != whole);
}

Response checkbox(std::string_view english, bool& checked) {
    const std::string whole = shown_text(english);
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string shown = fit_text(whole, text_room() - ImGui::GetFrameHeight() - style.ItemInnerSpacing.x);
    bool value = checked;
    ImGui::Checkbox(id_label(shown, english).c_str(), &value);
    Response r = response();
    if (r.clicked) checked = !checked;
    log_item("checkbox", english, shown, true, checked);
    shortened(whole, shown != whole);
    return r;
}

bool menu_item(std::string_view english, bool checked, bool enabled) {
    const std::string shown = shown_text(english);
    const bool chosen = ImGui::MenuItem(id_label(shown, english).c_str(), nullptr, checked, enabled);
    log_item("menuItem", english, shown, enabled, checked);
    return chosen;
}

bool begin_menu(std::string_view english, bool enabled) {
    const std::string shown = shown_text(english);
    const std::string label = id_label(shown, english);
    // A menu of a row of titles (the menu bar) opens below its title, not over it: ImGui keeps a
    // menu clear of a bar's clip band, here the title's row, when the menu fits below it.
    ImGuiWindow* row = ImGui::GetCurrentWindow();
    const bool bar = row->DC.LayoutType == ImGuiLayoutType_Horizontal && !(row->Flags & ImGuiWindowFlags_Popup);
    const bool appending = row->DC.MenuBarAppending;
    const float top = row->DC.CursorPos.y, bottom = top + ImGui::GetFrameHeight();
    const bool shadowed =
        before_popup(ImGui::GetID(label.c_str()), false, bar ? std::optional<float>(bottom) : std::nullopt);
    if (bar) {
        ImGui::PushClipRect(ImVec2(row->Pos.x, top), ImVec2(row->Pos.x + row->Size.x, bottom), true);
        row->DC.MenuBarAppending = true;
    }
    const ImGuiID title_id = ImGui::GetID(label.c_str());
    const ImVec2 start = row->DC.CursorPos;
    const bool open = ImGui::BeginMenu(label.c_str(), enabled);
    if (bar) {
        // The row's window, which is not the current one when the menu opened.
        row->DC.MenuBarAppending = appending;
        row->DrawList->PopClipRect();
        row->ClipRect = row->DrawList->_ClipRectStack.back();
    }
    // A submenu Escape just closed stays closed under the resting pointer. It is shut in the frame
    // it would open in, which the toolkit lays out unseen; its item is the last one again then.
    if (open && ImGui::IsWindowAppearing() && pointer_rests_since_escape()) {
        ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size - 1, true);  // this one, not its parents
        ImGui::EndMenu();
        log_item("menu", english, shown, enabled);
        return false;
    }
    if (!open) {
        log_item("menu", english, shown, enabled);
        return false;
    }
    // The menu's window is the current one now: the title is recorded where the row laid it out.
    if (WidgetLog* log = active_log()) {
        const ImVec2 end = row->DC.CursorPosPrevLine;
        const ImRect c = row->ClipRect;
        WidgetRecord r{title_id,
                       "menu",
                       std::string(english),
                       shown,
                       {start.x, end.y, std::max(end.x, start.x), end.y + row->DC.PrevLineSize.y},
                       enabled};
        r.clip = {c.Min.x, c.Min.y, c.Max.x, c.Max.y};
        log->record(std::move(r));
    }
    after_popup(shadowed);
    return true;
}

void end_menu() { ImGui::EndMenu(); }

}  // namespace brivane::ui::kit
