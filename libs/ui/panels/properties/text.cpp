/*
 * Draws the fill and stroke rows for the text at the cursor. The section reads the character
 * attributes once per frame and hands the same JSON value to two passes of the row painter, index
 * 0 for fill and 1 for stroke. Each edit leaves as its own "type.char" command holding just the
 * changed attribute, so the rows show a new value only when the attributes are next read.
 */
#include "ui/panels/properties/text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/kit/painter.h"
#include "ui/kit/response.h"
#include "ui/panels/properties/hooks.h"
#include "ui/panels/properties/panel.h"
#include "ui/panels/swatch_picker.h"
#include "ui/panels/text_attrs.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

namespace text_parts {

// The member `key` of the character attributes when it is a string; else "[None]".
std::string swatch_of(const json::Value& chars, const char* key) {
    // A null value, which the section passes when the attributes have no "chars" member, ends at
    // the same fallback as a missing key or a non-string.
    if (chars.is_object())
        if (auto v = chars.find(key); v != chars.end() && v->is_string()) return v->get<std::string>();
    return "[None]";
}

void chip_row(BrivaneApp& app, const doc::Document& document, const json::Value& chars, int index) {
    const theme::Tokens t = theme::current();
    const bool fill = index == 0;
    const char* key = fill ? "fill" : "stroke";
    const char* label = fill ? "Fill" : "Stroke";
    const std::string name = swatch_of(chars, key);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    // The chip is 17 points square, and its middle lies 10.5 below the row's top, the line the
    // "Fill" label is centred on.
    const kit::Rect chip{at.x + 4, at.y + 2, at.x + 21, at.y + 19};
    const widgets::ChipPaint paint = widgets::swatch_colors(document, name, 1);
    {
        kit::DrawListPainter p;
        if (fill) widgets::paint_chip(p, chip, paint);
        else widgets::paint_stroke_chip(p, chip, paint.solid, kit::Rgba{20, 20, 20, 255});
        p.rect_inside(chip, 1, t.border);
        if (fill) {
            const kit::GalleyRef g =
                chrome::draw::text("T", true, 12, dark_letter_on(paint) ? kit::Rgba{0, 0, 0, 255} : kit::Rgba{255, 255, 255, 255});
            chrome::draw::paint_centred(p, chip.centre(), g);
        }
    }
    // Both rows use the id "##chip"; the index pushed here keeps their hit areas apart.
    ImGui::PushID("tchip");
    ImGui::PushID(index);
    const kit::Response r = chrome::draw::hit("##chip", chip);
    chrome::draw::log("swatchChip", fill ? "tchip.fill" : "tchip.stroke", name);
    kit::tooltip(r,
                 r.hovered ? i18n::fill(i18n::hook_language(), fill ? "Fill: {}" : "Stroke: {}", name) : std::string());
    swatch_menu(r, document, name, [&](std::string picked) {
        (void)app.run("type.char", {{"attrs", {{key, std::move(picked)}}}});
    });
    ImGui::PopID();
    ImGui::PopID();

    if (fill) {
        kit::DrawListPainter p;
        chrome::draw::paint_left(p, at.x + 34, at.y + 10.5f, chrome::draw::text(label, false, 11.5f, t.text));
    } else {
        // Positions are absolute from the row's origin: the 56-point link ends at 90, before the
        // field at 96.
        ImGui::SetCursorScreenPos(ImVec2(at.x + 34, at.y));
        if (widgets::link_label(label, 56).clicked) app.ui_state.openPanel = std::string("stroke");
        ImGui::SetCursorScreenPos(ImVec2(at.x + 96, at.y));
        widgets::NumField f;
        f.id = "tsw";
        // A missing or non-number weight leaves the field's value at its default instead of
        // showing a made-up 0.
        if (auto w = chars.is_object() ? chars.find("strokeWeight") : chars.end();
            chars.is_object() && w != chars.end() && w->is_number())
            f.value = w->get<double>();
        f.kind = widgets::NumKind::Plain(" pt", 3);
        f.presets = {0, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 10};
        f.min = 0;
        f.max = 100;
        f.width = 69;
        f.spinner = true;
        // JSON has no NaN or infinity, so a value that is not finite goes out as null.
        if (const auto v = widgets::NumField::show(f))
            (void)app.run("type.char", {{"attrs", {{"strokeWeight", std::isfinite(*v) ? json::Value(*v) : json::Value()}}}});
    }
    // The widgets above moved the cursor freely; going back to the origin and claiming 21 points
    // makes the next row start at the same place whichever branch ran.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(width, 21));
    sections::advance(4);
}

}  // namespace text_parts

bool dark_letter_on(const widgets::ChipPaint& paint) {
    // Grey 127, 127, 127 sums to exactly 381 and gets a black letter; pure green sums to 255 and
    // gets a white one.
    return paint.solid && int{paint.solid->r} + paint.solid->g + paint.solid->b >= 381;
}

float section_width(float available) { return std::max(available - 8, 60.0f); }
// Two buttons share the section with a gap of 10: 208 available gives a section of 200 and buttons
// of 95; the floor of 60 gives 25.
float half_button_width(float available) { return (section_width(available) - 10) / 2; }

void text_appearance_section(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    const auto attrs = text_attrs(app.session);
    if (!attrs || attrs->is_null()) return;
    // Stays null without a "chars" member; the two rows are still drawn, with "[None]" as their
    // swatch.
    json::Value chars;
    if (attrs->is_object())
        if (auto c = attrs->find("chars"); c != attrs->end()) chars = *c;
    for (int i = 0; i < 2; ++i) text_parts::chip_row(app, *state->doc, chars, i);
}

}  // namespace brivane::ui::panels::properties
