/*
 * Draws the text attributes of the current selection as a family header, a style list and a grid
 * of size, leading, kerning and tracking, and sends each choice as a "type.char" command.
 * character_section fetches the attributes once and hands the same pointer to its helpers, which
 * read the value to show and send only the attribute that was changed. The texts and field
 * settings are worked out by functions that draw nothing, kerning_closed_text and section_field.
 */
#include "ui/panels/properties/character.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fonts/fontdb.h"
#include "ui/app.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/panels/attr_values.h"
#include "ui/panels/character.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/font_scope.h"
#include "ui/panels/memo.h"
#include "ui/panels/text_attrs.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

// Named, not anonymous: the library compiles in batches with the Character panel's file.
namespace section_parts {

// Stands in for the family or style name when that is empty.
constexpr std::string_view DASH = "\xE2\x80\x94";

void send(BrivaneApp& app, json::Value attrs) { (void)app.run("type.char", {{"attrs", std::move(attrs)}}); }

// Rounded to two decimals, halves away from zero.
double two_decimals(double v) { return std::round(v * 100) / 100; }

// The family header: an empty drop-down header with the search icon, a chevron and the name.
void family_header(BrivaneApp& app, std::string_view family, float w) {
    const theme::Tokens t = theme::current();
    const FamilyList menu = font_menu(app);
    const bool english = app.session.prefs.showFontNamesInEnglish;
    // A family that the menu does not list keeps its own name as the text; one that it lists gets
    // its display name, which depends on the preference read above.
    std::string shown = family.empty() ? std::string(DASH) : std::string(family);
    for (const FamilyInfo& f : *menu)
        if (f.family == family) {
            shown = display_name(f, english);
            break;
        }
    // Keeps the plain popup name "families" local to this header. The pop comes before the early
    // return below, so the stack is balanced on both paths.
    ImGui::PushID("cfamily");
    const kit::Response header = widgets::dropdown_h("", w, 21);
    kit::log_item("fontFamilyHeader", "cfamily", shown);
    const std::string popup = "families";
    widgets::popup_toggle(header, popup.c_str());
    {
        kit::DrawListPainter p;
        const kit::Vec2 o{header.rect.x0 + 3, header.rect.y0 + 3};
        icons::paint(p, {o.x, o.y, o.x + 14, o.y + 14}, "search", t.icon);
        // Measured from the header's left edge, the icon takes 3 to 17, the chevron 21 to 29, and
        // the name starts at 30.
        const kit::Segment chevron[] = {{{o.x + 18, o.y + 8.5f}, {o.x + 22, o.y + 12.5f}},
                                        {{o.x + 22, o.y + 12.5f}, {o.x + 26, o.y + 8.5f}}};
        p.segments(chevron, 1, t.icon);
        kit::TextFormat format;
        format.font = {std::string(kit::PROPORTIONAL), 11.5f};
        format.colour = t.text;
        // With no layout to paint, the name is left out and the header still works.
        if (const kit::GalleyRef g = kit::text_context().layout(kit::TextJob::single(shown, format)))
            kit::text_context().paint(p, {header.rect.x0 + 30, header.rect.centre().y - g->size().y / 2}, *g);
    }
    std::optional<std::string> chosen;
    ImGui::SetNextWindowPos(ImVec2(header.rect.x0, header.rect.y1));
    if (kit::begin_popup(popup.c_str(), {w, 0}, {w, FAMILY_LIST_MAX_HEIGHT + 20})) {
        // The scroll area is ended whether or not begin returned true, whereas end_popup is called
        // only inside a popup that did begin.
        if (kit::begin_scroll_area("rows", FAMILY_LIST_MAX_HEIGHT)) chosen = font_menu_rows(app.session, *menu, family);
        kit::end_scroll_area();
        if (chosen) ImGui::CloseCurrentPopup();
        kit::end_popup();
    }
    widgets::popup_seen(popup.c_str());
    ImGui::PopID();
    if (!chosen) return;
    // The family alone: each run keeps its style where the family has it (the engine's rule).
    send(app, {{"fontFamily", *chosen}});
}

void style_list(BrivaneApp& app, std::string_view family, std::string_view style, float w) {
    const std::vector<std::string> styles =
        family.empty() ? std::vector<std::string>{} : interface_fonts(font_scope(app.session)).styles(family);
    std::optional<std::size_t> selected;
    // Stops at the first match. A style that the family does not have selects no entry, yet its
    // name is still shown in the closed list.
    for (std::size_t i = 0; i < styles.size() && !selected; ++i)
        if (styles[i] == style) selected = i;
    ImGui::PushID("cstyle");
    const std::optional<std::size_t> chosen =
        widgets::dropdown_list(style.empty() ? DASH : style, styles, selected, w);
    ImGui::PopID();
    // The index is checked against the list before it is used, and the style's name is sent, not
    // its position.
    if (chosen && *chosen < styles.size()) send(app, {{"fontStyle", styles[*chosen]}});
}

// The closed text also decides which entry is marked: a manual value of 25 shows "25" and matches
// no label, so nothing is marked.
void kerning_menu(BrivaneApp& app, const json::Value* attrs, float width) {
    const std::string closed = kerning_closed_text(attrs);
    ImGui::PushID("ckern");
    const kit::Response header = widgets::dropdown_h(kit::shown_text(closed), width, 21);
    const std::string popup = "kinds";
    widgets::popup_toggle(header, popup.c_str());
    ImGui::SetNextWindowPos(ImVec2(header.rect.x0, header.rect.y1));
    if (kit::begin_popup(popup.c_str(), {width, 0}, {std::max(width, 200.0f), 200})) {
        static constexpr std::pair<std::string_view, std::string_view> KINDS[] = {
            {"Metrics", "metrics"}, {"Optical", "optical"}, {"0", "none"}};
        for (const auto& [label, kind] : KINDS) {
            const std::string shown = rtl::widget(kit::shown_text(label)).text;
            // Compares the plain label, not `shown`, because `closed` is plain English too and the
            // shown text may be translated.
            if (detail::name_button(shown, label == closed, std::max(width, 100.0f)).clicked) {
                send(app, {{"kerning", {{"kind", kind}}}});
                ImGui::CloseCurrentPopup();
            }
        }
        kit::end_popup();
    }
    widgets::popup_seen(popup.c_str());
    ImGui::PopID();
}

}  // namespace section_parts

using namespace section_parts;


// Missing attributes, a kerning that is not an object and an unknown kind all read as "Metrics".
// Only "manual" goes on to the number.
std::string kerning_closed_text(const json::Value* attrs) {
    const json::Value* k = attr_member(attrs, "chars", "kerning");
    std::string_view kind;
    if (k && k->is_object())
        if (auto it = k->find("kind"); it != k->end() && it->is_string()) kind = it->get_ref<const std::string&>();
    if (kind == "none") return "0";
    if (kind == "optical") return "Optical";
    if (kind != "manual") return "Metrics";
    double value = 0;
    // k cannot be null here: kind becomes "manual" only when it was read from k. A missing or
    // non-numeric value leaves 0.
    if (auto it = k->find("value"); it != k->end() && it->is_number()) value = it->get<double>();
    if (!std::isfinite(value)) value = 0;
    if (value == 0) value = 0;  // no "-0"
    // Fixed notation writes every digit out, and the largest double has 309 before the point. With
    // no precision given, to_chars writes the shortest exact form: 25 gives "25" and 12.5 gives
    // "12.5".
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The settings made before the switch hold for all the fields, and a case overrides what differs:
// tracking drops the " pt" and steps by 5. The caller only shows the field and sends the result.
widgets::NumField section_field(SectionField which, const json::Value* attrs, float field_width) {
    widgets::NumField f;
    f.width = field_width;
    f.spinner = true;
    f.kind = widgets::NumKind::Plain(" pt", 2);
    switch (which) {
    case SectionField::Size:
        f.id = "csize";
        f.value = attr_number(attrs, "chars", "size");
        f.presets.assign(std::begin(SIZE_PRESETS), std::end(SIZE_PRESETS));
        f.min = FONT_SIZE_MIN;
        f.max = FONT_SIZE_MAX;
        break;
    case SectionField::Leading: {
        const LeadingShown l = leading_shown(attrs);
        // Automatic and fixed leading have different IDs, so the field counts as another widget
        // when the mode changes.
        f.id = l.automatic ? "cleadauto" : "clead";
        // Without a value the field's own is left unset. Otherwise a computed 14.399 is shown as
        // 14.4.
        if (l.value) f.value = two_decimals(*l.value);
        f.parenthesised = l.automatic;
        f.presets.assign(std::begin(SIZE_PRESETS), std::end(SIZE_PRESETS));
        f.min = LEADING_MIN;
        f.max = LEADING_MAX;
        break;
    }
    case SectionField::Tracking:
        f.id = "ctrack";
        f.value = attr_number(attrs, "chars", "tracking");
        f.step = 5;
        f.kind = widgets::NumKind::Plain("", 0);
        f.presets.assign(std::begin(TRACKING_PRESETS), std::end(TRACKING_PRESETS));
        f.min = TRACKING_MIN;
        f.max = TRACKING_MAX;
        break;
    }
    return f;
}

void character_section(BrivaneApp& app) {
    // `attrs` is a bare pointer into this object, so `held` has to live to the end of the
    // function, also after one of the commands below has run.
    const std::shared_ptr<const json::Value> held = text_attrs(app.session);
    if (!held) return;
    const json::Value* attrs = held.get();
    const theme::Tokens t = theme::current();
    const float w = section_width(ImGui::GetContentRegionAvail().x);
    const std::string_view family = attr_text(attrs, "chars", "fontFamily");

    family_header(app, family, w);
    ImGui::Dummy(ImVec2(0, 1));
    style_list(app, family, attr_text(attrs, "chars", "fontStyle"), w);
    ImGui::Dummy(ImVec2(0, 1));

    // The metrics block: two rows of two cells, an icon and a control in each.
    const float c = (w - 10) / 2, control = std::max(1.0f, c - 24);
    // For w = 210 a cell is 100 wide, the second column starts at 110, and each control gets 76
    // after the 24 kept for its icon.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // Positions count from `top`, not from the cursor, so it does not matter where the previous
    // control left it. The row and column also pick the icon, so each call has to match the
    // control that follows it.
    const auto place = [&](int row, int column) {
        const float x = top.x + static_cast<float>(column) * (c + 10);
        const float y = top.y + static_cast<float>(row) * 26;
        kit::DrawListPainter p;
        static constexpr std::string_view ICONS[2][2] = {{"font-size", "leading"}, {"kerning", "tracking"}};
        icons::paint(p, {x, y + 1, x + 19, y + 20}, ICONS[row][column], t.icon);
        ImGui::SetCursorScreenPos(ImVec2(x + 24, y));
    };
    place(0, 0);
    // A number that is not finite is sent as null, since JSON cannot express NaN or an infinity.
    if (auto v = widgets::NumField::show(section_field(SectionField::Size, attrs, control)))
        send(app, {{"size", finite_or_null(*v)}});
    place(0, 1);
    // An edit is sent as a value in points even when the field was showing an automatic one in
    // parentheses.
    if (auto v = widgets::NumField::show(section_field(SectionField::Leading, attrs, control)))
        send(app, {{"leading", {{"kind", "points"}, {"value", finite_or_null(*v)}}}});
    place(1, 0);
    kerning_menu(app, attrs, control);
    place(1, 1);
    if (auto v = widgets::NumField::show(section_field(SectionField::Tracking, attrs, control)))
        send(app, {{"tracking", finite_or_null(*v)}});
    // Goes back and claims the whole grid as one item, so that what follows lands below it: a row
    // step of 26 and a control of 21 make 47.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 47));

    if (widgets::more_options(app.ui_state.language).clicked) app.ui_state.openPanel = "character";
}

}  // namespace brivane::ui::panels::properties
