/*
 * Draws the bar afresh each frame, in an order the layout depends on. The left group advances `x`
 * rightwards, the right group moves `xr` leftwards, and the title comes after both because it
 * needs the edges they leave in `left` and `right`. Clicks act through the app: workspace entries
 * run commands and drop the result, Home sets a status text, and a search is handed over in
 * `palette_query`. The typed search text lives between frames in the kit's memory.
 */
#include "ui/chrome/app_bar.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/brand.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/memory.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/regions.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::chrome {

namespace app_bar_parts {

constexpr kit::Rgba ACCENT{255, 0, 186, 255};
constexpr kit::Rgba GLOW_TEXT{233, 231, 224, 255};

std::string language(const BrivaneApp& app) { return app.ui_state.language; }

// Called every frame, and returns at once while the popup is closed. That early return also keeps
// `end_popup` paired with a `begin_popup` that succeeded.
void workspace_menu(BrivaneApp& app) {
    if (!kit::begin_popup("##workspace_menu")) return;
    UiState& s = app.ui_state;
    // Built-in names are shown translated, a user's saved names as they are.
    const auto entry = [&](const std::string& name, bool saved) {
        // A scope guard, set only for a saved name. It lives until the lambda returns, so it
        // covers the menu item below and nothing after it.
        std::optional<kit::translate::AsIs> as_saved;
        if (saved) as_saved.emplace();
        if (kit::menu_item(name, name == s.workspace)) {
            (void)app.run("window.workspace", {{"name", name}});
            ImGui::CloseCurrentPopup();
        }
    };
    for (std::string_view name : BUILTIN_WORKSPACES) entry(std::string(name), false);
    // A copy, so the loops below stay valid even if a command run from inside them changes
    // `customWorkspaces`.
    const std::vector<SavedWorkspace> saved = s.customWorkspaces;
    for (const SavedWorkspace& w : saved) entry(w.name, true);
    ImGui::Separator();
    const std::string reset = i18n::fill(language(app), "Reset {}", i18n::workspace_name(language(app), s.workspace));
    if (kit::menu_item(reset)) {
        (void)app.run("window.resetWorkspace", json::Value::object());
        ImGui::CloseCurrentPopup();
    }
    if (kit::menu_item("New Workspace\xE2\x80\xA6")) {
        (void)app.run("window.newWorkspace", json::Value::object());
        ImGui::CloseCurrentPopup();
    }
    // The list is tested first, so with nothing saved the submenu is not even begun; `end_menu` is
    // reached only when `begin_menu` returned true.
    if (!saved.empty() && kit::begin_menu("Delete Workspace")) {
        const kit::translate::AsIs saved_names;
        for (const SavedWorkspace& w : saved)
            if (kit::menu_item(w.name)) {
                (void)app.run("window.deleteWorkspace", {{"name", w.name}});
                ImGui::CloseCurrentPopup();
            }
        kit::end_menu();
    }
    kit::end_popup();
}

// The search field in its slot, right of the icon. It keeps what is typed while the program
// runs and holds the keyboard while it has the focus; Return hands the text to Quick Apply.
void search_field(BrivaneApp& app, kit::Rect slot, const theme::Tokens& t) {
    struct Typed {
        std::string text;
    };
    // A reference into the kit's memory, not a copy: what the field writes through it is found
    // again in the next frame.
    Typed& typed = kit::memory().get_or(kit::pane_key(ImGui::GetID("##search_text")), Typed{});
    // The icon ends 17 points into the slot, so text from 20 leaves a gap of 3. With a slot 125
    // wide the field gets 103 and stops 2 points short of the right edge.
    ImGui::SetCursorScreenPos(ImVec2(slot.x0 + 20, slot.y0 + 1));
    // Transparent in both states, because the caller has already painted the slot's background and
    // border.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, kit::straight(t.text_dim));  // the placeholder
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 1));
    const kit::TextFieldResponse r = kit::TextField::singleline("Search")
                                         .hint("Search")
                                         .width(std::max(1.0f, slot.width() - 22))
                                         .font({std::string(kit::PROPORTIONAL), 11})
                                         .show(typed.text);
    // One variable and three colours were pushed above; ImGui's stacks must balance before
    // returning.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    // Return on an empty field does nothing. Otherwise the text is moved out, and the `clear` is
    // needed because a moved-from string has no specified content.
    if (r.enter_pressed && !typed.text.empty()) {
        app.ui_state.palette_query = std::move(typed.text);
        typed.text.clear();
    }
}

}  // namespace app_bar_parts

// Both comparisons are strict, so a gap of exactly 12 is refused too. Centre 500 and width 200
// give a title from 400 to 600, which needs `left` below 388 and `right` above 612.
std::optional<float> title_left(float centre, float width, float left, float right) {
    const float x = centre - width / 2;
    if (x > left + 12 && centre + width / 2 < right - 12) return x;
    return std::nullopt;
}

void app_bar(BrivaneApp& app, kit::EdgeAreas& area) {
    app.note("chrome::app_bar");
    const theme::Tokens t = theme::current();
    const kit::Rect bar = area.top(APP_BAR_HEIGHT);
    // The 7 points taken off the bottom keep the controls clear of the stripe, which fills the
    // bar's last 5. `cy` is therefore the middle of the content, not of the bar.
    const kit::Rect content{bar.x0 + 8, bar.y0, bar.x1 - 10, bar.y1 - 7};
    const float cy = (content.y0 + content.y1) / 2;
    kit::begin_area("##app_bar", bar);
    kit::DrawListPainter painter;
    painter.rect_fill(bar, t.app_bg);
    if (t.dark) theme::qd::paint_screen(painter, {0, content.y0, content.x1, content.y1});

    // The left group.
    float x = content.x0;
    // Stays empty without textures. Logo and brand are then skipped, but their room is still
    // reserved, so the other controls keep their places.
    std::optional<brand::Ui> images;
    if (app.textures) images.emplace(brand::Ui{painter, kit::memory(), *app.textures, kit::text_context()});
    if (images) (void)brand::paint_logo(*images, x, cy, 30);
    x += 30 + 4;
    ImGui::SetCursorScreenPos(ImVec2(x, cy - 12));
    const kit::Response home = icons::button("home", app.session.active_state() == nullptr, kit::shown_text("Home"), 24);
    if (home.clicked) app.status("Home");
    x += 24 + 6;
    // The left group's end as the title sees it: after Home, or after the in-window menu bar when
    // that is drawn.
    float left = x;
    if (!app.native_menu_bar) {
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(7, 3));
        // The frame is the font size plus 3 points of padding above and below, hence the 6: an
        // 12-point font gives 18, starting 9 above `cy`.
        ImGui::SetCursorScreenPos(ImVec2(x, cy - (ImGui::GetFontSize() + 6) / 2));
        menus::menu_bar(app);
        left = std::max(left, ImGui::GetItemRectMax().x);
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
    }

    // The right group, from the right edge leftwards.
    float xr = content.x1 - 4;
    const kit::Rect search{xr - 125, cy - 9, xr, cy + 9};
    painter.rect_fill(search, t.field_bg, 1);
    painter.rect_stroke(search, 1, t.border, 1);
    icons::paint(painter, {search.x0 + 3, search.y0 + 2, search.x0 + 17, search.y0 + 16}, "search", t.icon);
    app_bar_parts::search_field(app, search, t);
    xr = search.x0 - 8;
    // Laid out in English: the layer translates a built-in name with its drop-down mark and shows
    // a saved one as it is.
    const std::string label = fmt::format("{} \xE2\x96\xBE", app.ui_state.workspace);
    const kit::GalleyRef g = draw::text(label, true, 11.5f, t.text);
    // 7 points of padding on each side of the label, which is painted from `x0 + 7`.
    const float sw = draw::width(g) + 14;
    const kit::Rect switcher{xr - sw, cy - 10, xr, cy + 10};
    const kit::Response rs = draw::hit("##workspace", switcher);
    draw::log("menuButton", "workspace", label);
    if (rs.hovered) painter.rect_fill(switcher, t.hover_bg, 2);
    draw::paint_left(painter, switcher.x0 + 7, cy, g);
    if (rs.clicked) ImGui::OpenPopup("##workspace_menu");
    ImGui::SetNextWindowPos(ImVec2(switcher.x0, switcher.y1 + 2));
    app_bar_parts::workspace_menu(app);
    xr = switcher.x0 - 10;
    // Room for the mark and the gap after it; the name's width is added only when there are
    // textures to draw it with.
    float brand_w = 30;
    if (images) brand_w += brand::name_width(*images, 13);
    const kit::Rect brand_slot{xr - brand_w, cy - 13, xr, cy + 13};
    if (images) {
        const kit::Rgba colour = t.dark ? app_bar_parts::GLOW_TEXT : t.text_strong;
        // The name is placed from the mark's right edge, so it is painted only when the mark was.
        if (const auto icon = brand::paint_favicone(*images, colour, brand_slot.x0, cy, 22))
            (void)brand::paint_name(*images, colour, app_bar_parts::ACCENT, icon->x1 + 7, cy, 13);
    }
    const float right = brand_slot.x0;

    // The title, only where it fits.
    if (const engine::DocState* state = app.session.active_state()) {
        // The guard ends with the lambda, so only the title's own layout is exempt from
        // translation.
        const kit::GalleyRef title = [&] {
            const kit::translate::AsIs document_title;
            return draw::text(rtl::isolate(state->title()), false, 11.5f, t.text);
        }();
        const float c = (content.x0 + content.x1) / 2;
        if (const auto at = title_left(c, draw::width(title), left, right))
            draw::paint(painter, {*at, content.y0 + 18 - draw::height(title) / 2}, title);
    }
    theme::qd::paint_mire(painter, {bar.x0, bar.y1 - 5, bar.x1, bar.y1});
    kit::end_area();
}

}  // namespace brivane::ui::chrome
