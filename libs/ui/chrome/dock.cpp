/*
 * Draws the icon column, the wide docked panel when it is expanded, the single flyout and the
 * floating windows, and routes a panel id to the function that draws its body. What is open lives
 * in `UiState`: `dockTab` for the docked panel, `openPanel` for the flyout and `floating` for the
 * windows, while the docked width and each window's last place are kept in kit memory. An icon
 * click toggles the flyout, floating moves the id from `openPanel` to `floating`, and closing or
 * docking a window erases its entry there. The flyout's place is worked out from the same widths
 * that `show` lays out.
 */
#include "ui/chrome/dock.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/icons.h"
#include "ui/kit/memory.h"
#include "ui/kit/widgets.h"
#include "ui/panels/character.h"
#include "ui/panels/conditions.h"
#include "ui/panels/datamerge.h"
#include "ui/panels/glyphs.h"
#include "ui/panels/interactive/articles.h"
#include "ui/panels/interactive/bookmarks.h"
#include "ui/panels/interactive/buttons.h"
#include "ui/panels/interactive/hyperlinks.h"
#include "ui/panels/interactive/liquid.h"
#include "ui/panels/interactive/media.h"
#include "ui/panels/interactive/states.h"
#include "ui/panels/interactive/tags.h"
#include "ui/panels/interactive/transitions.h"
#include "ui/panels/layers.h"
#include "ui/panels/library.h"
#include "ui/panels/notes.h"
#include "ui/panels/pages/panel.h"
#include "ui/panels/paragraph.h"
#include "ui/panels/properties/align.h"
#include "ui/panels/properties/attributes.h"
#include "ui/panels/properties/effects.h"
#include "ui/panels/properties/info.h"
#include "ui/panels/properties/links.h"
#include "ui/panels/properties/panel.h"
#include "ui/panels/properties/pathfinder.h"
#include "ui/panels/properties/preflight.h"
#include "ui/panels/properties/stroke.h"
#include "ui/panels/properties/wrap.h"
#include "ui/panels/styles.h"
#include "ui/panels/swatches/color.h"
#include "ui/panels/swatches/gradient.h"
#include "ui/panels/swatches/swatches.h"
#include "ui/panels/table.h"
#include "ui/panels/track_changes.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/ui_state.h"

namespace brivane::ui::dock {

namespace draw = chrome::draw;

namespace dock_parts {

// Where the docked panel's width is remembered, and where each floating window was last put.
kit::MemoryKey width_key() { return kit::text_key({"dock"}); }
kit::MemoryKey placed_key(std::string_view id) { return kit::text_key({"floating_panel", id}); }

// ImGui takes a window's id from the "###" onwards, so the shown title can change with the
// language while the window keeps its identity. `open_icon_panel` finds the window by that same
// suffix, so the two spellings must stay equal.
std::string window_name(std::string_view title, std::string_view id) {
    return std::string(kit::shown_text(title)) + "###floating_panel/" + std::string(id);
}

// Covers the whole of the current ImGui window, so it has to run after the window has begun and
// before anything else is painted in it.
void fill_window(kit::Rgba colour) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    kit::DrawListPainter painter;
    painter.rect_fill({w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}, colour);
}

// A title bar `w` × `h` at the cursor, the title in the semibold family at 12 points.
kit::Rect title_bar(std::string_view title, float w, float h, const theme::Tokens& t) {
    // The bar starts at the cursor, so callers set the cursor first. They use the returned
    // rectangle to place their buttons from its right edge and to set the cursor below it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const kit::Rect bar{at.x, at.y, at.x + w, at.y + h};
    kit::DrawListPainter painter;
    painter.rect_fill(bar, t.faint_bg);
    draw::paint_left(painter, bar.x0 + 10, bar.centre().y, draw::text(title, true, 12, t.text_strong));
    return bar;
}

// The "×" close box of a title bar.
kit::Response close_box(const char* id, kit::Rect box, std::string_view tooltip, const theme::Tokens& t) {
    const kit::Response r = draw::hit(id, box);
    draw::log("button", id, "\xC3\x97");
    kit::DrawListPainter painter;
    draw::paint_centred(painter, box.centre(), draw::text("\xC3\x97", false, 15, t.text_dim));
    draw::tooltip(r, tooltip);
    // The response is handed back rather than acted on, so that the caller can finish its window
    // before it changes the state that keeps the window open.
    return r;
}

// Each tab is as wide as its label plus 13 points on either side, and the next one starts at its
// right edge. The clicked tab's id is written straight to `dockTab`.
void tab_strip(UiState& s, const theme::Tokens& t) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const kit::Rect strip{at.x, at.y, at.x + w, at.y + TAB_STRIP_HEIGHT};
    kit::DrawListPainter painter;
    painter.rect_fill(strip, t.tab_bg);
    float x = strip.x0;
    for (const menus::PanelRow& tab : tabs()) {
        const bool active = tab.id == s.dockTab;
        const kit::GalleyRef label =
            draw::text(tab.title, true, 11.5f, active ? kit::Rgba{243, 243, 243, 255} : t.text_dim);
        const kit::Rect r{x, strip.y0, x + draw::width(label) + 26, strip.y1};
        ImGui::PushID("docktab");
        // The id is pushed as a begin and end pair because a string view need not end in a null
        // character.
        ImGui::PushID(tab.id.data(), tab.id.data() + tab.id.size());
        const kit::Response response = draw::hit("##tab", r);
        draw::log("dockTab", tab.id, kit::shown_text(tab.title), active);
        ImGui::PopID();
        ImGui::PopID();
        if (active) painter.rect_fill(r, t.panel_bg);
        draw::paint_left(painter, r.x0 + 13, r.centre().y, label);
        painter.line({r.x1 - 0.5f, r.y0}, {r.x1 - 0.5f, r.y1}, 1, t.bar_border);
        // `expanded` draws the body after this strip, so the body follows the new tab in this same
        // frame, while the highlight of the clicked tab was already worked out above and changes
        // in the next one.
        if (response.clicked) s.dockTab = std::string(tab.id);
        x = r.x1;
    }
    icons::paint(painter, {strip.x1 - 24, strip.y0 + 4, strip.x1 - 6, strip.y0 + 22}, "menu", t.icon);
    // Painting does not advance ImGui's layout; this item reserves the strip's height so that the
    // body is placed below it.
    ImGui::Dummy(ImVec2(w, TAB_STRIP_HEIGHT));
}

// The docked panel: header, tabs and the current tab's body.
void expanded(BrivaneApp& app, kit::Rect r, const theme::Tokens& t) {
    kit::begin_area("##dock", r);
    fill_window(t.panel_bg);
    dock_header("\xC2\xBB");
    tab_strip(app.ui_state, t);
    ImGui::SetCursorScreenPos(ImVec2(r.x0 + 10, ImGui::GetCursorScreenPos().y + 4));
    // ImGui reads a child size of zero as all the space left and a negative one as a distance from
    // the far edge, so both sides are held to at least 1 when the dock is very small.
    const ImVec2 size(std::max(1.0f, r.width() - 20), std::max(1.0f, r.y1 - ImGui::GetCursorScreenPos().y - 6));
    if (ImGui::BeginChild("##dock-body", size, false)) {
        const std::string& tab = app.ui_state.dockTab;
        // Any tab other than layers or pages shows the properties. The conditional makes a string
        // of its own that lives until the call returns, so the panel may change `dockTab` while it
        // draws.
        panel_body(app, tab == "layers" || tab == "pages" ? tab : std::string("properties"));
    }
    // ImGui requires this call even when `BeginChild` returned false.
    ImGui::EndChild();
    kit::end_area();
}

// What a click on the icon of `id` does, in the column or in its list of the rest.
void open_icon_panel(UiState& s, std::string_view id) {
    // Only a panel that is already floating gets past this line; for the others the click has
    // toggled the flyout and there is no window to raise.
    if (!icon_clicked(s, id)) return;
    const std::string name = "###floating_panel/" + std::string(id);
    // A panel floated a moment ago may have no ImGui window until `floating` has drawn it once,
    // hence the null check.
    if (ImGuiWindow* w = ImGui::FindWindowByName(name.c_str())) {
        ImGui::BringWindowToDisplayFront(w);
        ImGui::FocusWindow(w);
    }
}

bool panel_shown(const UiState& s, std::string_view id) {
    return s.openPanel == id || std::ranges::any_of(s.floating, [&](const FloatingPanel& f) { return f.first == id; });
}

// The column of panel icons; those that do not fit the window's height are folded into a list
// under its last button, so that every panel can be reached in a short window.
void icon_column(BrivaneApp& app, kit::Rect r, const theme::Tokens& t) {
    constexpr float ICON = 28, SPACING = 1;
    kit::begin_area("##icon_column", r);
    fill_window(t.panel_bg);
    dock_header("\xC2\xAB");
    ImGui::Dummy(ImVec2(1, 4));
    UiState& s = app.ui_state;
    const float x = r.x0 + std::floor((r.width() - ICON) / 2);
    const std::span<const menus::PanelRow> rows = icon_panels();
    // The height is measured from the cursor, after the header and the gap have been taken, so the
    // count covers only the room left for buttons.
    const std::size_t shown = icons_shown(rows.size(), r.y1 - ImGui::GetCursorScreenPos().y, ICON + SPACING);
    // With this spacing a 28-point button and its gap take the 29-point slot that `icons_shown`
    // counted with; changing one without the other would make the column overflow or fold too
    // early.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, SPACING));
    for (const menus::PanelRow& row : rows.first(shown)) {
        const bool selected = panel_shown(s, row.id);
        ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
        ImGui::PushID(row.id.data(), row.id.data() + row.id.size());
        const kit::Response response = icons::button(row.icon, selected, kit::shown_text(row.title), ICON);
        draw::log("panelIcon", row.id, kit::shown_text(row.title), selected);
        ImGui::PopID();
        if (response.clicked) open_icon_panel(s, row.id);
    }
    if (shown < rows.size()) {
        const std::span<const menus::PanelRow> rest = rows.subspan(shown);
        // The list's button lights up when any panel folded into it is open, since that panel's
        // own icon is not in view.
        const bool selected =
            std::ranges::any_of(rest, [&](const menus::PanelRow& row) { return panel_shown(s, row.id); });
        ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
        const kit::Response more = icons::button("menu", selected, kit::shown_text("More Panels"), ICON);
        draw::log("button", "More Panels", kit::shown_text("More Panels"), selected);
        if (more.clicked) ImGui::OpenPopup("##more_panels");
        // Beside the column, towards the canvas.
        ImGui::SetNextWindowPos(ImVec2(r.x0, more.rect.y1), ImGuiCond_Always, ImVec2(1, 1));
        // The pivot of (1, 1) pins the popup's lower right corner to the column's left edge at the
        // button's bottom, so the list grows upwards and to the left. `end_popup` belongs inside
        // the branch because it may only follow a popup that has begun.
        if (kit::begin_popup("##more_panels")) {
            for (const menus::PanelRow& row : rest)
                if (kit::menu_item(row.title, panel_shown(s, row.id))) open_icon_panel(s, row.id);
            kit::end_popup();
        }
    }
    ImGui::PopStyleVar();
    kit::end_area();
}

}  // namespace dock_parts

// Tabs and icon panels are two views of one table, split at `PANEL_FIRST_GROUP`. Moving a row
// across that point moves the panel from the docked tabs to the icon column or back.
std::span<const menus::PanelRow> tabs() { return std::span(menus::PANELS).first(menus::PANEL_FIRST_GROUP); }
std::span<const menus::PanelRow> icon_panels() { return std::span(menus::PANELS).subspan(menus::PANEL_FIRST_GROUP); }

bool is_icon_panel(std::string_view id) {
    return std::ranges::any_of(icon_panels(), [&](const menus::PanelRow& row) { return row.id == id; });
}

// Searches the icon panels only, so the id of a docked tab also gets the general title.
std::string_view panel_title(std::string_view id) {
    for (const menus::PanelRow& row : icon_panels())
        if (row.id == id) return row.title;
    return "Panel";
}

// When not all icons fit, one slot is given up for the button that opens the rest. With a height
// of 300 and a slot of 29, ten fit: ten panels are all shown, while fourteen show nine and leave
// the tenth slot to the button. The negated comparisons also turn a NaN into zero.
std::size_t icons_shown(std::size_t count, float height, float slot) {
    if (!(slot > 0) || !(height > 0)) return 0;
    const auto fit = static_cast<std::size_t>(std::floor(height / slot));
    if (count <= fit) return count;
    return fit == 0 ? 0 : fit - 1;
}

// `show` calls this with a delta of 0, to pass the remembered width through the same limits that
// the splitter is given.
float dragged_width(float width, float delta) {
    return kit::split_width(width, delta, kit::DOCK_MIN_WIDTH, kit::DOCK_MAX_WIDTH);
}

// Puts the flyout's right edge against the icon column's left edge. The 6 extra points are a
// 3-point margin on both sides of the content, which is why `flyout` starts its title bar at x +
// 3. A collapsed dock counts as zero wide, whatever width is remembered.
kit::Vec2 flyout_origin(float content_right, bool dock_expanded, std::optional<float> remembered) {
    const float w = dock_expanded ? remembered.value_or(UNREMEMBERED_WIDTH) : 0;
    return {content_right - ICON_COLUMN_WIDTH - w - (FLYOUT_WIDTH + 6), FLYOUT_TOP};
}

std::optional<kit::Rect> flyout_rect(const UiState& s, kit::Vec2 display) {
    if (!s.openPanel) return std::nullopt;
    const kit::Vec2 at = flyout_origin(display.x, s.dockExpanded, remembered_width());
    // Leaves 12 points free under the flyout, but keeps it 80 high on a very short display.
    const float content_h = std::max(display.y - FLYOUT_TOP - 12, 80.0f);
    return kit::Rect{at.x, at.y, at.x + FLYOUT_WIDTH + 6, at.y + content_h};
}

// The distance is measured in unscaled points and must exceed the limit: a move of 30 by 40 at
// scale 2 counts as 25. A scale that is zero, negative or NaN is taken as 1.
bool tears_off(kit::Vec2 press, kit::Vec2 pointer, float scale) {
    const float s = scale > 0 ? scale : 1;
    return std::hypot((pointer.x - press.x) / s, (pointer.y - press.y) / s) > TEAR_OFF_DISTANCE;
}

std::optional<float> remembered_width() {
    if (const float* w = kit::memory().get<float>(dock_parts::width_key())) return *w;
    return std::nullopt;
}

// Removing an earlier entry first keeps at most one window per id. `id` must not view the string
// in `openPanel` or in a `floating` entry, as those are destroyed before it is copied; `flyout`
// passes a string of its own.
void float_panel(UiState& s, std::string_view id, float x, float y) {
    if (s.openPanel == id) s.openPanel.reset();
    dock_panel(s, id);
    s.floating.emplace_back(std::string(id), std::array<float, 2>{x, y});
}

// Does nothing for an id that is not floating. It leaves `openPanel` alone, so a docked panel goes
// back to being an icon and does not open as a flyout.
void dock_panel(UiState& s, std::string_view id) {
    std::erase_if(s.floating, [&](const FloatingPanel& f) { return f.first == id; });
}

// Returns true, with the state untouched, when the panel floats and its window should be raised
// instead. Otherwise a click on the open panel closes it, and a click on another one replaces it,
// as `openPanel` holds a single id.
bool icon_clicked(UiState& s, std::string_view id) {
    if (std::ranges::any_of(s.floating, [&](const FloatingPanel& f) { return f.first == id; })) return true;
    if (s.openPanel == id) s.openPanel.reset();
    else s.openPanel = std::string(id);
    return false;
}

void dock_header(std::string_view glyph) {
    const theme::Tokens t = theme::current();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const kit::Rect strip{at.x, at.y, at.x + w, at.y + HEADER_HEIGHT};
    kit::DrawListPainter painter;
    painter.rect_fill(strip, t.tab_bg);
    // The glyph is measured before it is placed, so that it ends 8 points short of the right edge
    // at any width.
    const kit::GalleyRef g = draw::text(glyph, false, 9, t.text_dim);
    draw::paint_left(painter, strip.x1 - 8 - draw::width(g), strip.centre().y, g);
    painter.line({strip.x0, strip.y1 - 0.5f}, {strip.x1, strip.y1 - 0.5f}, 1, t.bar_border);
    ImGui::Dummy(ImVec2(w, HEADER_HEIGHT));
}

// The docked panel takes its strip from the right edge first, so the icon column ends up on its
// left. `flyout_origin` counts on both strips lying to the right of the flyout.
void show(BrivaneApp& app, kit::EdgeAreas& area) {
    app.note("dock::show");
    const theme::Tokens t = theme::current();
    if (app.ui_state.dockExpanded) {
        float& width = kit::memory().get_or<float>(dock_parts::width_key(), DEFAULT_WIDTH);
        const kit::Rect r = area.right(dragged_width(width, 0));
        dock_parts::expanded(app, r, t);
        // The handle on the docked panel's left edge; dragging left widens it.
        kit::begin_area("##dock-resize", {r.x0 - 3, r.y0, r.x0 + 3, r.y1});
        // The panel was laid out with the width read above, so a drag stored here shows in the
        // next frame.
        width = kit::splitter("##dock-splitter", {r.x0 - 3, r.y0, r.x0 + 3, r.y1}, width, kit::DOCK_MIN_WIDTH,
                              kit::DOCK_MAX_WIDTH, true);
        kit::end_area();
    }
    dock_parts::icon_column(app, area.right(ICON_COLUMN_WIDTH), t);
}

void flyout(BrivaneApp& app) {
    app.note("dock::flyout");
    UiState& s = app.ui_state;
    if (!s.openPanel) return;
    // A copy, because the panel's body and the calls below may reset or replace `openPanel` while
    // the id is still in use.
    const std::string id = *s.openPanel;
    const theme::Tokens t = theme::current();
    const std::string_view title = panel_title(id);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The dereference relies on the check of `openPanel` above, the one case in which
    // `flyout_rect` returns nothing.
    const kit::Rect whole = *flyout_rect(s, {display.x, display.y});
    const kit::Vec2 at{whole.x0, whole.y0};
    kit::begin_area("##panel_flyout", whole, true);
    dock_parts::fill_window(t.panel_bg);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 3, at.y));
    const kit::Rect bar = dock_parts::title_bar(title, FLYOUT_WIDTH, 26, t);
    const kit::Response close = dock_parts::close_box("flyclose", {bar.x1 - 22, bar.y0 + 4, bar.x1 - 4, bar.y0 + 22},
                                                       "", t);
    const kit::Rect fb{bar.x1 - 44, bar.y0 + 4, bar.x1 - 26, bar.y0 + 22};
    const kit::Response float_button = draw::hit("flyfloat", fb);
    draw::log("button", "Float panel");
    draw::tooltip(float_button, "Float panel");
    {
        kit::DrawListPainter painter;
        painter.rect_stroke({fb.x0 + 3.5f, fb.y0 + 6.5f, fb.x0 + 12.5f, fb.y0 + 14.5f}, 1, t.text_dim);
        painter.rect_stroke({fb.x0 + 6.5f, fb.y0 + 3.5f, fb.x0 + 15.5f, fb.y0 + 11.5f}, 1, t.text_dim);
    }
    // The drag area stops 46 points before the right edge, clear of the two buttons, the left of
    // which starts at 44.
    const kit::Response head = draw::hit("flyhead", {bar.x0, bar.y0, bar.x1 - 46, bar.y1});
    bool torn = false;
    kit::Vec2 torn_at = at;
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui reports a missing pointer as a huge negative position, which would measure as a drag
    // far past the tear-off distance.
    if (head.dragged && ImGui::IsMousePosValid()) {
        const kit::Vec2 press{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
        const kit::Vec2 now{io.MousePos.x, io.MousePos.y};
        if (tears_off(press, now)) {
            torn = true;
            // The offset puts the pointer 20 points into the new window and 10 down, on its title
            // bar.
            torn_at = {now.x - 20, now.y - 10};
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(bar.x0, bar.y1));
    // Floating ends the flyout before its body is drawn, so the panel is not drawn here and again
    // in its window in one frame. The area must be ended on this path too. A tear-off uses the
    // pointer's place, the button a spot 30 points left of and below the flyout's corner.
    if (float_button.clicked || torn) {
        const kit::Vec2 to = torn ? torn_at : kit::Vec2{at.x - 30, at.y + 30};
        kit::end_area();
        float_panel(s, id, to.x, to.y);
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(bar.x0 + 10, bar.y1 + 10));
    if (kit::begin_scroll_area("##flyout-body", std::max(1.0f, display.y - 220), FLYOUT_WIDTH - 20)) panel_body(app, id);
    kit::end_scroll_area();
    kit::end_area();
    // The close waits until the body has been drawn and the area ended.
    if (close.clicked) s.openPanel.reset();
}

void floating(BrivaneApp& app) {
    app.note("dock::floating");
    const theme::Tokens t = theme::current();
    // The loop walks a copy because a panel's body or `dock_panel` can change the list, which
    // would invalidate iterators and the `id` in use.
    const std::vector<FloatingPanel> panels = app.ui_state.floating;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    for (const auto& [id, pos] : panels) {
        const std::string_view title = panel_title(id);
        const std::string name = dock_parts::window_name(title, id);
        // A place changed from outside the window (floated anew, a workspace) moves it there.
        kit::Vec2& placed = kit::memory().get_or<kit::Vec2>(dock_parts::placed_key(id), kit::Vec2{-1e9f, -1e9f});
        // The position is set only when the entry differs from where the window was last seen;
        // setting it every frame would pin the window against dragging. The starting value lies
        // far off any display, so a window without a remembered place is positioned on its first
        // frame.
        if (placed.x != pos[0] || placed.y != pos[1]) ImGui::SetNextWindowPos(ImVec2(pos[0], pos[1]));
        ImGui::SetNextWindowSize(ImVec2(FLOATING_WIDTH, 0), ImGuiCond_FirstUseEver);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::straight(t.panel_bg));
        const bool shown = ImGui::Begin(name.c_str(), nullptr,
                                        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings |
                                            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar);
        // `Begin` has already painted the background, so the colour is dropped here and does not
        // reach child windows or popups of the body.
        ImGui::PopStyleColor();
        bool closed = false;
        if (shown) {
            // The panel's body as wide as in the flyout, so that it lays out alike.
            const float w = FLYOUT_WIDTH;
            const kit::Rect bar = dock_parts::title_bar(title, w, 24, t);
            const kit::Response close =
                dock_parts::close_box("fclose", {bar.x1 - 22, bar.y0 + 3, bar.x1 - 4, bar.y0 + 21}, "Close", t);
            const kit::Rect db{bar.x1 - 44, bar.y0 + 3, bar.x1 - 26, bar.y0 + 21};
            const kit::Response dock_button = draw::hit("fdock", db);
            draw::log("button", "Dock panel");
            draw::tooltip(dock_button, "Dock panel");
            kit::DrawListPainter painter;
            const kit::Rect outline{db.x0 + 3.5f, db.y0 + 4.5f, db.x0 + 14.5f, db.y0 + 13.5f};
            painter.rect_stroke(outline, 1, t.text_dim);
            painter.rect_fill({outline.x1 - 3.5f, outline.y0, outline.x1, outline.y1}, t.text_dim);
            ImGui::SetCursorScreenPos(ImVec2(bar.x0, bar.y1 + 10));
            ImGui::Indent(10);
            if (kit::begin_scroll_area("##floating-body", std::max(1.0f, display.y - 160), w - 20)) panel_body(app, id);
            kit::end_scroll_area();
            ImGui::Unindent(10);
            ImGui::Dummy(ImVec2(w, 10));
            closed = close.clicked || dock_button.clicked;
        }
        // Read before `End`, while this window is still the current one.
        const ImVec2 now = ImGui::GetWindowPos();
        ImGui::End();
        // Memory and the entry get the same place, so a drag by the user does not look like an
        // outside change in the next frame. The entry is looked up by id because the body may have
        // altered the list; if it is gone, nothing is written.
        placed = {now.x, now.y};
        for (FloatingPanel& entry : app.ui_state.floating)
            if (entry.first == id) entry.second = {now.x, now.y};
        if (closed) dock_panel(app.ui_state, id);
    }
}

// Serves the docked panel, the flyout and the floating windows alike, so a panel draws the same
// body in each. The first matching id returns, and `telling` lives until that panel has finished.
// A new panel needs its own line here besides its row in `menus::PANELS`.
void panel_body(BrivaneApp& app, std::string_view id) {
    namespace props = panels::properties;
    // While the panel draws, its commands that succeed in silence are told (`BrivaneApp::run`).
    const Telling telling(app);
    if (id == "properties") return props::show(app);
    if (id == "swatches") return panels::swatches::show(app);
    if (id == "color") return panels::swatches::color_panel(app);
    if (id == "gradient") return panels::swatches::gradient_panel(app);
    if (id == "stroke") return props::stroke_panel(app);
    if (id == "effects") return props::effects_panel(app);
    if (id == "hyperlinks") return panels::interactive::hyperlinks(app);
    if (id == "states") return panels::interactive::states(app);
    if (id == "bookmarks") return panels::interactive::bookmarks(app);
    if (id == "transitions") return panels::interactive::transitions(app);
    if (id == "articles") return panels::interactive::articles(app);
    if (id == "media") return panels::interactive::media(app);
    if (id == "liquid") return panels::interactive::liquid(app);
    if (id == "buttons") return panels::interactive::buttons(app);
    if (id == "tags") return panels::interactive::tags(app);
    if (id == "pages") return panels::pages::show(app);
    if (id == "layers") return panels::layers::show(app);
    if (id == "library") return panels::library::show(app);
    if (id == "book") return panels::library::book(app);
    if (id == "scripts") return panels::library::scripts(app);
    if (id == "character") return props::character_panel(app);
    if (id == "glyphs") return panels::glyphs::show(app);
    if (id == "textWrap") return props::wrap_panel(app);
    if (id == "align") return props::align_panel(app);
    if (id == "pathfinder") return props::pathfinder_panel(app);
    if (id == "links") return props::links_panel(app);
    if (id == "preflight") return props::preflight_panel(app);
    if (id == "attributes") return props::attributes_panel(app);
    if (id == "paragraph") return props::paragraph_panel(app);
    // Both style lists share one function; the flag is true for paragraph styles and false for
    // character styles.
    if (id == "paragraphStyles" || id == "characterStyles") return panels::styles::list(app, id == "paragraphStyles");
    if (id == "table") return panels::table::show(app);
    if (id == "dataMerge") return panels::datamerge::show(app);
    if (id == "conditions") return panels::conditions::show(app);
    if (id == "trackChanges") return panels::track_changes::show(app);
    if (id == "notes") return panels::notes::show(app);
    // Info, and any id outside the panel table.
    const bool known = std::ranges::any_of(menus::PANELS, [&](const menus::PanelRow& row) { return row.id == id; });
    if (id == "info" || !known) return props::info_panel(app);
    // The panels' own contents are drawn by their modules as they arrive; until then a panel
    // shows the name of what will draw it.
    std::string_view title = "Info";
    if (id == "properties" || id == "pages" || id == "layers") {
        for (const menus::PanelRow& row : tabs())
            if (row.id == id) title = row.title;
    } else if (is_icon_panel(id)) {
        // Reached by an icon panel that has a row in the table but no line above.
        title = panel_title(id);
    }
    const theme::Tokens t = theme::current();
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(t.text_dim));
    rtl::label(title);
    ImGui::PopStyleColor();
}

}  // namespace brivane::ui::dock
