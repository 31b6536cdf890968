/*
 * Shows one item's blend mode, opacity and drop shadow as controls and sends each change as an
 * object command. The shorter effects_panel picks the item and the longer one draws it: first the
 * blend list from the BLENDS table, then number fields, where ratios appear as percent and are
 * divided by 100 again before they are sent. The shadow's own fields are drawn only while the
 * shadow is on. Its angle comes either from the shadow or from the document's global light.
 */
#include "ui/panels/properties/effects.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "ui/app.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"
#include "ui/panels/label.h"
#include "ui/panels/paint_selection.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

namespace properties_effects {

// The rows stand in the menu's order, and an index picked in the menu is used directly on this
// table.
constexpr BlendRow BLENDS[] = {
    {color::BlendMode::Normal, "Normal"},         {color::BlendMode::Multiply, "Multiply"},
    {color::BlendMode::Screen, "Screen"},         {color::BlendMode::Overlay, "Overlay"},
    {color::BlendMode::SoftLight, "Soft Light"},  {color::BlendMode::HardLight, "Hard Light"},
    {color::BlendMode::ColorDodge, "Color Dodge"}, {color::BlendMode::ColorBurn, "Color Burn"},
    {color::BlendMode::Darken, "Darken"},         {color::BlendMode::Lighten, "Lighten"},
    {color::BlendMode::Difference, "Difference"}, {color::BlendMode::Exclusion, "Exclusion"},
    {color::BlendMode::Hue, "Hue"},               {color::BlendMode::Saturation, "Saturation"},
    {color::BlendMode::Color, "Color"},           {color::BlendMode::Luminosity, "Luminosity"},
};

// Sets no bounds; a caller whose value has limits adds `min` and `max` itself.
widgets::NumField plain(const char* id, std::optional<double> value, const char* suffix, int decimals, float width) {
    widgets::NumField f;
    f.id = id;
    f.value = value;
    f.kind = widgets::NumKind::Plain(suffix, decimals);
    f.width = width;
    return f;
}

// JSON has no way to write NaN or infinity, so such a value goes out as null.
json::Value number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

}  // namespace properties_effects

std::span<const BlendRow> blend_menu() { return properties_effects::BLENDS; }

std::string_view blend_label(color::BlendMode mode) {
    for (const BlendRow& row : properties_effects::BLENDS)
        if (row.mode == mode) return row.label;
    // A mode without a row reads as Normal, although the list in the panel then has no current
    // entry.
    return "Normal";
}

widgets::NumField opacity_percent_field(double opacity) {
    // The item holds a ratio, so 0.35 is shown as 35.
    widgets::NumField f = properties_effects::plain("eop", opacity * 100.0, "%", 0, 46);
    f.min = 0;
    f.max = 100;
    return f;
}

widgets::NumField shadow_opacity_field(double opacity) {
    widgets::NumField f = properties_effects::plain("dso", opacity * 100.0, "%", 0, 56);
    f.min = 0;
    f.max = 100;
    return f;
}

widgets::NumField shadow_size_field(double size) {
    widgets::NumField f = properties_effects::plain("dss", size, " pt", 1, 50);
    // A lower bound alone; the size has no upper limit here.
    f.min = 0;
    return f;
}

void effects_panel(BrivaneApp& app, const doc::Item* item) {
    namespace e = properties_effects;
    const theme::Tokens t = theme::current();
    const doc::Document* document = active_document(app);
    if (!document) return;
    if (!item) {
        detail::text_label("Select an object.", 11, t.text);
        return;
    }
    // Copied before any command runs, since a command may replace the snapshot `item` points into.
    // After the blend list is drawn, `item` is not read again.
    const doc::DropShadow shadow = item->effects.dropShadow;
    const double opacity = item->opacity;

    // Blend mode and opacity.
    {
        std::vector<std::string> labels;
        std::optional<std::size_t> current;
        // Filled in table order, which keeps list index and table index equal. `current` stays
        // empty if the item's mode has no row.
        for (std::size_t i = 0; i < std::size(e::BLENDS); ++i) {
            labels.push_back(kit::shown_text(e::BLENDS[i].label));
            if (e::BLENDS[i].mode == item->blend) current = i;
        }
        ImGui::PushID("blend");
        const auto chosen = widgets::dropdown_list(kit::shown_text(blend_label(item->blend)), labels, current, 130);
        ImGui::PopID();
        // The blend mode goes out together with the opacity read above, in one command, whereas
        // the opacity field below sends its value alone.
        if (chosen)
            (void)app.run("object.opacity", {{"opacity", e::number(opacity)},
                                             {"blend", std::string(color::to_string(e::BLENDS[*chosen].mode))}});
    }
    ImGui::SameLine();
    detail::text_label("Opacity", 11, t.text);
    ImGui::SameLine();
    if (const auto v = widgets::NumField::show(opacity_percent_field(opacity)))
        (void)app.run("object.opacity", {{"opacity", std::clamp(*v / 100.0, 0.0, 1.0)}});

    ImGui::Dummy(ImVec2(1, 8));
    widgets::rule();
    bool on = shadow.on;
    if (widgets::checkbox(on, "Drop Shadow").clicked) (void)app.run("object.dropShadow", {{"on", on}});
    // Tests the value read at the start, not the box just clicked. After the shadow is switched
    // on, its fields appear in a later frame; after it is switched off, they are still drawn in
    // this one.
    if (!shadow.on) return;

    // Sends one changed property at a time, together with `on` as true, so the other properties
    // are not part of the command.
    const auto send = [&](const char* key, json::Value v) {
        (void)app.run("object.dropShadow", {{"on", true}, {key, std::move(v)}});
    };
    const std::string grid = "dsg";
    // Pushed after the last early return, so each path that pushes the spacing also reaches the
    // pop at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    if (ImGui::BeginTable(grid.c_str(), 4)) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        detail::text_label("Distance", 11, t.text);
        ImGui::TableSetColumnIndex(1);
        if (const auto v = widgets::NumField::show(e::plain("dsd", shadow.distance, " pt", 1, 56))) send("distance", *v);
        ImGui::TableSetColumnIndex(2);
        detail::text_label("Angle", 11, t.text);
        ImGui::TableSetColumnIndex(3);
        const double angle = shadow.globalLight ? document->settings->globalLight : shadow.angle;
        if (const auto v = widgets::NumField::show(e::plain("dsa", angle, "°", 0, 50))) {
            // The edit goes to whichever angle the field shows. With a global light of 120 and a
            // shadow angle of 45 the field shows 120, and a typed 90 changes the light and leaves
            // the 45 alone.
            if (shadow.globalLight) (void)app.run("object.globalLight", {{"angle", *v}});
            else send("angle", *v);
        }

        ImGui::EndTable();
    }
    // Under the angle, across the panel's width: a column is too narrow for its label.
    bool global = shadow.globalLight;
    if (widgets::checkbox(global, "Use Global Light").clicked) send("globalLight", global);
    // The same four equal columns again.
    if (ImGui::BeginTable((grid + "2").c_str(), 4)) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        detail::text_label("Opacity", 11, t.text);
        ImGui::TableSetColumnIndex(1);
        if (const auto v = widgets::NumField::show(shadow_opacity_field(shadow.opacity)))
            send("opacity", std::clamp(*v / 100.0, 0.0, 1.0));
        ImGui::TableSetColumnIndex(2);
        detail::text_label("Size", 11, t.text);
        ImGui::TableSetColumnIndex(3);
        if (const auto v = widgets::NumField::show(shadow_size_field(shadow.size))) send("size", std::max(*v, 0.0));
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// The frame that holds the caret as well: the effects and opacity commands act on it.
void effects_panel(BrivaneApp& app) { effects_panel(app, first_target_item(app)); }

}  // namespace brivane::ui::panels::properties
