/*
 * Shows the paragraph or character style at the text selection and lets the user pick, create or
 * clear one. Each frame the stored tab is reduced to a mode, the mode selects the names and the
 * current style, and the header, popup and buttons are drawn from that one set of choices. Clicks
 * are only noted while drawing; the commands run at the end, once the ID and style stacks are back
 * in balance.
 */
#include "ui/panels/properties/text_style.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/panels/attr_values.h"
#include "ui/panels/memo.h"
#include "ui/panels/name_line.h"
#include "ui/panels/styles.h"
#include "ui/panels/text_attrs.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace text_style_parts {

// The header's paint: the white "Ag" chip and the shown name.
void paint_header(const kit::Rect& a, std::string_view shown, const theme::Tokens& t) {
    kit::DrawListPainter p;
    // In the 34-point header the 22-point chip leaves 6 points above and below.
    const kit::Rect chip{a.x0 + 6, a.y0 + 6, a.x0 + 28, a.y0 + 28};
    p.rect_fill(chip, {255, 255, 255, 255}, 1);
    if (const kit::GalleyRef ag = name_line("Ag", 13, {0, 0, 0, 255}))
        kit::text_context().paint(p, {chip.centre().x - ag->size().x / 2, chip.centre().y - ag->size().y / 2}, *ag);
    if (const kit::GalleyRef name = name_line(shown, 11.5f, t.text)) {
        // The clip keeps a long name out of the header's last 20 points. The name itself starts 36
        // points in, so the left bound does not cut it.
        p.push_clip({a.x0 + 20, a.y0, a.x1 - 20, a.y1});
        kit::text_context().paint(p, {chip.x1 + 8, a.centre().y - name->size().y / 2}, *name);
        p.pop_clip();
    }
}

// The popup list under the header; the name chosen this frame.
std::optional<std::string> style_popup(const kit::Response& header, const TextStyleChoices& c, float w) {
    std::optional<std::string> chosen;
    static const std::string popup = "text-style-list";
    widgets::popup_toggle(header, popup.c_str());
    // Applies to the next window begun, so it must come before the popup opens; it hangs the list
    // from the header's lower left corner.
    ImGui::SetNextWindowPos(ImVec2(header.rect.x0, header.rect.y1));
    if (kit::begin_popup(popup.c_str(), {w, 0}, {w, 400})) {
        if (kit::begin_scroll_area("items", 320)) {
            const float row_w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                // The index is the id, so rows whose shown names coincide stay separate.
                ImGui::PushID(static_cast<int>(i));
                // Selection is compared on the stored name, and the stored name is what is
                // returned; the translated one is for display only, since the commands take the
                // untranslated name.
                if (detail::name_button(styles::shown_name(c.names[i]), c.names[i] == c.current, row_w).clicked) {
                    chosen = c.names[i];
                    ImGui::CloseCurrentPopup();
                }
                ImGui::PopID();
            }
        }
        // Called whether or not the scroll area reported itself visible, unlike the popup's end
        // call, which belongs only to a popup that opened.
        kit::end_scroll_area();
        kit::end_popup();
    }
    widgets::popup_seen(popup.c_str());
    return chosen;
}

}  // namespace text_style_parts

std::uint8_t text_style_mode(std::uint8_t tab) { return tab == 1 ? 1 : 0; }

TextStyleChoices text_style_choices(const doc::Styles* s, const json::Value* attrs, std::uint8_t mode) {
    TextStyleChoices out;
    // Returns before the override counts are read, which is why character mode never shows a "+",
    // even with character overrides present.
    if (mode == 1) {
        if (s) out.names = styles::character_names(*s);
        out.current = std::string(attr_top_text(attrs, "characterStyle").value_or("[None]"));
        return out;
    }
    if (s)
        for (const std::string& n : styles::paragraph_names(*s))
            if (n != "[No Paragraph Style]") out.names.push_back(n);
    // The current name comes from the attributes alone, so it is filled in even when there are no
    // styles to list. Empty means no known style, and the section then has nothing to reapply for
    // "Clear overrides".
    out.current = std::string(attr_top_text(attrs, "paragraphStyle").value_or(""));
    // Counts beyond any real document cannot wrap the sum round to 0.
    out.overridden = attr_count(attrs, "paraOverrides") > 0 || attr_count(attrs, "charOverrides") > 0;
    return out;
}

std::string text_style_shown(std::string_view current, bool overridden) {
    // The "+" is added after translation so that the lookup sees the bare name: an overridden
    // "Body" reads "Body+".
    return styles::shown_name(current) + (overridden ? "+" : "");
}

void text_style_section(BrivaneApp& app) {
    widgets::section("Text Style");
    // Held to the end of the function, which keeps the attributes alive while the raw pointer
    // taken from it is in use.
    const std::shared_ptr<const json::Value> attrs = text_attrs(app.session);
    if (!attrs) return;
    const theme::Tokens t = theme::current();
    const float w = std::max(60.0f, ImGui::GetContentRegionAvail().x - 8);
    // Read before the switch is drawn. A click on the other tab is stored for the next frame, so
    // the list, the tooltips and the commands of this frame all belong to one mode.
    const std::uint8_t mode = text_style_mode(app.ui_state.textStyleTab);
    ImGui::PushID("text-style");
    if (const auto [chose, side] = widgets::segmented({"Paragraph Styles", "Character Styles"}, mode, w); chose)
        app.ui_state.textStyleTab = static_cast<std::uint8_t>(side);
    ImGui::Dummy(ImVec2(0, 5));
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) {
        // Balances the "text-style" id on this early way out.
        ImGui::PopID();
        return;
    }
    const TextStyleChoices c = text_style_choices(state->doc->styles.get(), attrs.get(), mode);
    const std::string shown = text_style_shown(c.current, c.overridden);
    // The label is empty because the chip and name are painted over the control afterwards, inside
    // the rectangle it returns.
    const kit::Response header = widgets::dropdown_h("", w, 34);
    kit::log_item("textStyleHeader", "text_style", shown);
    text_style_parts::paint_header(header.rect, shown, t);
    const std::optional<std::string> chosen = text_style_parts::style_popup(header, c, w);
    ImGui::Dummy(ImVec2(0, 4));

    const std::string_view panel_tip = mode == 1 ? "Character Styles panel" : "Paragraph Styles panel";
    const char* panel_id = mode == 1 ? "characterStyles" : "paragraphStyles";
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
    const bool to_panel = widgets::icon_toggle_sized("pilcrow-menu", false, panel_tip, 23, 21).clicked;
    // The explicit gap of 12 equals the spacing pushed inside the group, so all four buttons stand
    // evenly apart.
    ImGui::SameLine(0, 8 + 4);
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, ImGui::GetStyle().ItemSpacing.y));
    const bool made = widgets::icon_toggle_sized("style-new", false, "Create new style", 23, 21).clicked;
    ImGui::SameLine();
    const bool cleared = widgets::icon_toggle_sized("style-clear", false, "Clear overrides", 23, 21).clicked;
    ImGui::SameLine();
    const bool loaded = widgets::icon_toggle_sized("style-load", false, "Styles panel", 23, 21).clicked;
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();

    if (chosen) {
        // Picking a paragraph style keeps the local overrides; only the "Clear overrides" button
        // sends true.
        if (mode == 1) (void)app.run("style.character.apply", {{"name", *chosen}});
        else (void)app.run("style.paragraph.apply", {{"name", *chosen}, {"clearOverrides", false}});
    }
    if (to_panel || loaded) app.ui_state.openPanel = panel_id;
    if (made) (void)app.run(mode == 1 ? "style.character.create" : "style.paragraph.create", json::Value::object());
    // Clearing means applying the current style again with its overrides dropped, so it needs a
    // style name and does nothing in character mode.
    if (cleared && mode == 0 && !c.current.empty())
        (void)app.run("style.paragraph.apply", {{"name", c.current}, {"clearOverrides", true}});
}

}  // namespace brivane::ui::panels::properties
