#include "ui/kit/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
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

namespace {

// The height of the band at each end of a menu that scrolls, holding its arrow.
constexpr float SCROLL_BAND = 16;

// Whether a menu window hides items above or below its view: its items (as last laid out) reach
// past the window's top or foot. Judged by the items, not by the scroll against the toolkit's
// maximum, which the toolkit itself stops short of by its padding: a menu of any length scrolled
// to its end shows no arrow down.
bool more_above(const ImGuiWindow* w) { return w->DC.CursorStartPos.y < w->Pos.y - 0.5f; }
bool more_below(const ImGuiWindow* w) {
    return w->DC.CursorStartPos.y + w->ContentSize.y > w->Pos.y + w->Size.y + 0.5f;
}

// Which end band of a scrolling menu window the pointer is on: -1 the top one, 1 the bottom one
// (each only while there is something to scroll to that way), 0 neither.
int scroll_band_under_pointer(const ImGuiWindow* w) {
    if (!w || w->ScrollMax.y <= 0) return 0;
    const ImVec2 m = ImGui::GetIO().MousePos;
    const ImRect& inner = w->InnerClipRect;
    if (m.x < inner.Min.x || m.x >= inner.Max.x) return 0;
    if (more_above(w) && m.y >= inner.Min.y && m.y < inner.Min.y + SCROLL_BAND) return -1;
    if (more_below(w) && m.y >= inner.Max.y - SCROLL_BAND && m.y < inner.Max.y) return 1;
    return 0;
}

// The bar's row of titles, by frame: the one being laid out and the last one.
struct BarRow {
    const void* context = nullptr;
    int frame = -1;
    std::optional<Rect> now;
};
BarRow& bar_row() {
    static BarRow r;
    return r;
}
void note_bar_row(const Rect& r) {
    BarRow& b = bar_row();
    const int frame = ImGui::GetFrameCount();
    if (b.context != ImGui::GetCurrentContext() || b.frame != frame) {
        b.now.reset();
        b.context = ImGui::GetCurrentContext();
        b.frame = frame;
    }
    b.now = b.now ? Rect{std::min(b.now->x0, r.x0), std::min(b.now->y0, r.y0), std::max(b.now->x1, r.x1),
                         std::max(b.now->y1, r.y1)}
                  : r;
}

// The id under which a menu window notes, for its end, that the pointer rests on an arrow band.
ImGuiID band_key() { return ImGui::GetID("##scrollBand"); }

}  // namespace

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
        note_bar_row({row->Pos.x, top, row->Pos.x + row->Size.x, bottom});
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
    // The pointer on a scrolling menu's arrow scrolls it, and no item under the arrow takes it.
    ImGuiWindow* menu = ImGui::GetCurrentWindow();
    const bool on_band = GImGui->HoveredWindow == menu && scroll_band_under_pointer(menu) != 0;
    menu->StateStorage.SetBool(band_key(), on_band);
    if (on_band) GImGui->HoveredWindow = nullptr;
    return true;
}

namespace {

// How far a resting pointer on an arrow scrolls a frame, in points.
constexpr float SCROLL_STEP = 8;

// A menu taller than the window scrolls: an arrow at each end shows that items lie beyond it, and
// the pointer resting on the arrow, the wheel, the arrow keys, Page Up and Page Down, Home and End
// scroll it (the keys only the innermost open menu). The arrows are logged as "menuScroll"
// ("up", "down") while there is something to scroll to.
void scroll_marks() {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    if (!w || w->ScrollMax.y <= 0) return;
    const float row = ImGui::GetFrameHeightWithSpacing();
    const float page = std::max(row, w->InnerRect.GetHeight() - 2 * SCROLL_BAND);
    float y = w->Scroll.y;
    if (g.OpenPopupStack.Size == g.BeginPopupStack.Size) {
        if (key_pressed(input::Key::ArrowDown)) y += row;
        if (key_pressed(input::Key::ArrowUp)) y -= row;
        if (key_pressed(input::Key::PageDown)) y += page;
        if (key_pressed(input::Key::PageUp)) y -= page;
        if (key_pressed(input::Key::End)) y = w->ScrollMax.y;
        if (key_pressed(input::Key::Home)) y = 0;
    }
    // The bands lie inside the menu's inner area, over its first and last visible rows.
    const ImRect& inner = w->InnerClipRect;
    const ImRect top(inner.Min.x, inner.Min.y, inner.Max.x, inner.Min.y + SCROLL_BAND);
    const ImRect bottom(inner.Min.x, inner.Max.y - SCROLL_BAND, inner.Max.x, inner.Max.y);
    if (w->StateStorage.GetBool(band_key())) y += SCROLL_STEP * static_cast<float>(scroll_band_under_pointer(w));
    y = std::clamp(y, 0.0f, w->ScrollMax.y);
    if (y != w->Scroll.y) ImGui::SetScrollY(w, y);
    ImDrawList* list = w->DrawList;
    list->PushClipRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), false);
    const ImU32 bg = ImGui::GetColorU32(ImGuiCol_PopupBg);
    const ImU32 fg = ImGui::GetColorU32(ImGuiCol_Text);
    const float cx = (top.Min.x + top.Max.x) / 2, half = 5;
    const auto band = [&](const ImRect& r, bool up, const char* key) {
        list->AddRectFilled(r.Min, r.Max, bg);
        const float cy = (r.Min.y + r.Max.y) / 2;
        if (up) list->AddTriangleFilled(ImVec2(cx - half, cy + 3), ImVec2(cx + half, cy + 3), ImVec2(cx, cy - 3), fg);
        else list->AddTriangleFilled(ImVec2(cx - half, cy - 3), ImVec2(cx + half, cy - 3), ImVec2(cx, cy + 3), fg);
        if (WidgetLog* log = active_log()) {
            WidgetRecord rec{ImGui::GetID(key), "menuScroll", key, up ? "\u25b2" : "\u25bc",
                             {r.Min.x, r.Min.y, r.Max.x, r.Max.y}, true};
            rec.asIs = true;
            log->record(std::move(rec));
        }
    };
    if (more_above(w)) band(top, true, "up");
    if (more_below(w)) band(bottom, false, "down");
    list->PopClipRect();
}

}  // namespace

std::optional<Rect> menu_bar_row() {
    const BarRow& b = bar_row();
    // Asked between frames (the frame logic), the last frame laid out is the newest.
    if (b.context != ImGui::GetCurrentContext() || b.frame + 1 < ImGui::GetFrameCount()) return std::nullopt;
    return b.now;
}

void end_menu() {
    scroll_marks();
    ImGui::EndMenu();
}

}  // namespace brivane::ui::kit
