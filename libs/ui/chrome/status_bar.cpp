/*
 * Draws the bottom bar from left to right, with one running `x` that moves past each piece by its
 * width and a gap. With an active document it shows the zoom menu, the page buttons around the
 * page field and the preflight state; the status text follows in the room left, or starts at the
 * left end when there is no document. Menus open upwards from the bar's top edge. A zoom choice
 * runs its command at once, while a page choice is held in `go` until all four buttons and the
 * list have been handled.
 */
#include "ui/chrome/status_bar.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/panels/properties/preflight.h"
#include "ui/theme.h"

namespace brivane::ui::chrome {

namespace status_bar_parts {

constexpr float TEXT = 10.5f;
constexpr kit::Rgba RED{235, 50, 50, 255};
constexpr kit::Rgba GREEN{60, 200, 90, 255};

// Pages are counted across spreads, so the indices used by the buttons and the list run through
// the whole document, not within one spread.
std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& spread : d.spreads) n += spread->pages.size();
    return n;
}

// `i` counts from 0, so index 4 reads "5" with absolute numbers; otherwise the document supplies
// the name.
std::string page_label(const BrivaneApp& app, const doc::Document& d, std::uint64_t i) {
    return app.session.prefs.absolutePageNumbers ? std::to_string(i + 1) : d.page_name(i);
}

// Text in the bar's row at `x`; its width.
float text_at(kit::Painter& p, float x, float cy, std::string_view s, kit::Rgba colour) {
    return draw::paint_left(p, x, cy, draw::text(s, false, TEXT, colour));
}

// The status text at `x`: a refusal in the strong text colour, a note dimmed; the whole text
// as a tooltip. A text with a list behind it (an export's warnings) opens the list above the
// bar when clicked.
void status_text(BrivaneApp& app, kit::Painter& painter, const kit::Rect& bar, float x, const theme::Tokens& t) {
    const UiState& s = app.ui_state;
    if (s.status_text.empty()) return;
    const bool refusal = s.status_kind == StatusKind::Refusal;
    const kit::GalleyRef g = draw::text(s.status_text, false, TEXT, refusal ? t.text_strong : t.text_dim);
    // The right end stops 2 points short of the bar's, yet never falls left of the box's own
    // start. In a bar ending at 800, a text 200 wide at x 700 gets 697 to 798; at x 810 the box is
    // 807 to 807, which `hit` widens to one point.
    const kit::Rect box{x - 3, bar.y0 + 2, std::max(x - 3, std::min(x + draw::width(g) + 3, bar.x1 - 2)), bar.y1 - 2};
    const kit::Response r = draw::hit("##status_text", box);
    // Logged right after `hit`, because the entry describes the last item. The kind tells a
    // clickable status from a plain one.
    draw::log(s.status_details.empty() ? "statusText" : "statusButton", STATUS_KEY, kit::shown_text(s.status_text));
    const bool listed = !s.status_details.empty();
    if (listed && r.hovered) painter.rect_fill(box, t.hover_bg, 2);
    draw::paint_left(painter, x, bar.centre().y, g);
    // The tooltip is needed only when the text runs past the end of the bar and its tail can't be
    // read.
    if (r.hovered && x + draw::width(g) > bar.x1) draw::tooltip(r, s.status_text);
    if (listed && r.clicked) ImGui::OpenPopup("##status_list");
    // The pivot (0, 1) pins the popup's bottom left corner to the top of the bar, so a longer list
    // grows upwards.
    ImGui::SetNextWindowPos(ImVec2(box.x0, bar.y0), ImGuiCond_Always, ImVec2(0, 1));
    if (kit::begin_popup("##status_list")) {
        if (kit::begin_scroll_area("##status_lines", 320, 560))
            for (std::size_t i = 0; i < s.status_details.size(); ++i) {
                // Two equal detail lines would otherwise share an id.
                ImGui::PushID(static_cast<int>(i));
                kit::label(s.status_details[i]);
                ImGui::PopID();
            }
        // Ends the area whatever its begin call returned, as ImGui child windows require.
        kit::end_scroll_area();
        kit::end_popup();
    }
}

}  // namespace status_bar_parts

// Takes a fraction and writes the shortest exact form without padding zeros: 0.5 gives "50%" and
// 0.125 gives "12.5%". The shortest form of a double has at most 24 characters, so the buffer
// can't run out.
std::string zoom_preset_label(std::string_view language, double fraction) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, fraction * 100).ptr;
    return i18n::decimals(language, std::string(buf, end)) + "%";
}

// Unlike the preset label, this takes a percentage already multiplied by 100.
std::string zoom_button_label(std::string_view language, double zoom_percent) {
    return i18n::number(language, zoom_percent, 2) + "% \xE2\x96\xBE";
}

// `p` counts from 0 among `n` pages, and any name but the first three means the last page. A `p`
// beyond the end is pulled back: with p 9 and n 5, "prev" gives min(8, 4) = 4. The tests for zero
// keep the unsigned subtractions from wrapping round.
std::uint64_t page_target(std::string_view button, std::uint64_t p, std::uint64_t n) {
    const std::uint64_t last = n == 0 ? 0 : n - 1;
    if (button == "first") return 0;
    if (button == "prev") return p == 0 ? 0 : std::min(p - 1, last);
    if (button == "next") return std::min(p + 1, last);
    return last;
}

std::string preflight_label(std::string_view language, std::uint64_t errors) {
    if (errors == 0) return std::string(i18n::tr(language, "No errors \xE2\x96\xBE"));
    return i18n::fill(language, errors == 1 ? "{} error \xE2\x96\xBE" : "{} errors \xE2\x96\xBE", errors);
}

void status_bar(BrivaneApp& app, kit::EdgeAreas& area) {
    app.note("chrome::status_bar");
    const theme::Tokens t = theme::current();
    const kit::Rect bar = area.bottom(STATUS_BAR_HEIGHT);
    kit::begin_area("##status_bar", bar);
    kit::DrawListPainter painter;
    painter.rect_fill(bar, t.panel_bg);
    const float cy = bar.centre().y;
    float x = bar.x0 + 8;
    const engine::DocState* state = app.session.active_state();
    if (state) {
        const doc::Document& d = *state->doc;
        const std::string& lang = app.ui_state.language;
        // The zoom menu.
        const View* view = app.view();
        // Without a view the button reads 100 percent. The label is laid out before the hit
        // rectangle because its width sizes the button.
        const std::string zl = zoom_button_label(lang, view ? view->zoom * 100 : 100);
        const kit::GalleyRef zg = draw::text(zl, false, status_bar_parts::TEXT, t.text);
        const kit::Rect zb{x, bar.y0 + 1, x + draw::width(zg) + 8, bar.y1 - 1};
        const kit::Response rz = draw::hit("##zoom", zb);
        draw::log("menuButton", "zoom", zl);
        // Painted before the label, so the highlight lies beneath it.
        if (rz.hovered) painter.rect_fill(zb, t.hover_bg, 2);
        draw::paint_left(painter, zb.x0 + 4, cy, zg);
        if (rz.clicked) ImGui::OpenPopup("##zoom_menu");
        ImGui::SetNextWindowPos(ImVec2(zb.x0, bar.y0), ImGuiCond_Always, ImVec2(0, 1));
        if (kit::begin_popup("##zoom_menu")) {
            // Presets are fractions, like the view's own zoom: 0.5 is shown as 50% and passed to
            // the command as 0.5.
            for (double z : ZOOM_PRESETS)
                if (kit::menu_item(zoom_preset_label(lang, z))) {
                    (void)app.run("view.zoom", {{"zoom", z}});
                    ImGui::CloseCurrentPopup();
                }
            kit::end_popup();
        }
        // With the bar at 0 and a label 42 wide, the button covers 8 to 58 and the next piece
        // starts at 70.
        x = zb.x1 + 4 + 8;
        // The page buttons around the page field.
        const std::uint64_t n = std::max<std::uint64_t>(status_bar_parts::page_count(d), 1);
        const std::uint64_t p = canvas::current_page(app).value_or(0);
        std::optional<std::uint64_t> go;
        // The icon name doubles as the key for `page_target`, so renaming an icon changes where
        // its button leads. A click only records the target.
        const auto button = [&](const char* icon, const char* tip) {
            ImGui::SetCursorScreenPos(ImVec2(x, cy - 7));
            const kit::Response r = icons::button(icon, false, kit::shown_text(tip), 14);
            draw::log("iconButton", tip);
            if (r.clicked) go = page_target(icon, p, n);
            x += 14 + 4;
        };
        button("first", "First Spread");
        button("prev", "Previous Spread");
        const kit::Rect field{x, cy - 7, x + 80, cy + 7};
        const kit::Response rp = draw::hit("##page_field", field);
        // A parent spread being edited is named in the page box, not taken for page 1.
        const std::string current = canvas::current_parent(app).value_or(status_bar_parts::page_label(app, d, p));
        draw::log("pageField", "page", current);
        painter.rect_fill(field, t.field_bg);
        painter.rect_stroke(field, 1, t.border);
        status_bar_parts::text_at(painter, field.x0 + 5, cy, current, t.text);
        const kit::GalleyRef arrow = draw::text("\xE2\x96\xBE", false, status_bar_parts::TEXT, t.text);
        draw::paint_left(painter, field.x1 - 5 - draw::width(arrow), cy, arrow);
        if (rp.clicked) ImGui::OpenPopup("##page_list");
        ImGui::SetNextWindowPos(ImVec2(field.x0, bar.y0), ImGuiCond_Always, ImVec2(0, 1));
        if (kit::begin_popup("##page_list")) {
            if (kit::begin_scroll_area("##pages", 300, 120)) {
                // A named object lasts through the whole loop; a temporary would be gone before
                // the first row.
                const kit::translate::AsIs page_names;
                for (std::uint64_t i = 0; i < n; ++i) {
                    // Pages may carry the same label, so the index keeps their rows apart.
                    ImGui::PushID(static_cast<int>(i));
                    if (kit::menu_item(status_bar_parts::page_label(app, d, i))) {
                        go = i;
                        ImGui::CloseCurrentPopup();
                    }
                    ImGui::PopID();
                }
            }
            kit::end_scroll_area();
            kit::end_popup();
        }
        x = field.x1 + 4;
        button("next", "Next Spread");
        button("last", "Last Spread");
        // Moving only now lets everything above use the same `p` and `n` within the frame.
        if (go) canvas::go_to_page(app, *go);
        x += 12;
        x += status_bar_parts::text_at(painter, x, cy, i18n::tr(lang, "[Basic] (working) \xE2\x96\xBE"), t.text) + 4 + 8;
        // The preflight state, from the findings' memo.
        const std::uint64_t errors = panels::preflight_errors(app);
        painter.circle({x + 4.5f, cy}, 4, errors > 0 ? status_bar_parts::RED : status_bar_parts::GREEN, true);
        x += 9 + 4;
        const std::string preflight = preflight_label(lang, errors);
        draw::log("label", "preflightState", preflight);
        x += status_bar_parts::text_at(painter, x, cy, preflight, t.text) + 4 + 12;
    }
    status_bar_parts::status_text(app, painter, bar, x, t);
    // Half a point down, the line fills the bar's top point instead of straddling its edge; drawn
    // last, it covers the fills.
    painter.line({bar.x0, bar.y0 + 0.5f}, {bar.x1, bar.y0 + 0.5f}, 1, t.bar_border);
    kit::end_area();
}

// Takes 9 × 46 in the layout, but the line stops 4 short at both ends and is 38 long.
void vsep() {
    const theme::Tokens t = theme::current();
    const kit::Response r = draw::slot("##vsep", 9, 46, false);
    kit::DrawListPainter painter;
    const float cx = r.rect.centre().x;
    painter.line({cx, r.rect.y0 + 4}, {cx, r.rect.y1 - 4}, 1, t.separator);
}

// The caption is never painted beside the icon; it appears only as the tooltip, which translates
// it.
void icon_caption(std::string_view icon, std::string_view caption) {
    const theme::Tokens t = theme::current();
    const kit::Response r = draw::slot("##icon_caption", 16, 16, false);
    kit::DrawListPainter painter;
    icons::paint(painter, r.rect, icon, t.icon);
    draw::tooltip(r, caption);
}

}  // namespace brivane::ui::chrome
