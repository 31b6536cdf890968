/*
 * Draws the panel that shows the selection's fill or stroke colour and turns slider, field and
 * spectrum input into commands. Each frame color_panel resolves the target's swatch to a colour,
 * channel_values splits it into fractions for the current mode, the channel rows edit that
 * temporary list, and color_args packs it for "object.color". Nothing is written to the document
 * directly, so the next frame shows whatever the command left there. The mode lives in
 * kit::memory() and the fill or stroke choice behind stroke_is_target, so both outlast a frame.
 */
#include "ui/panels/swatches/color.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/cms.h"
#include "color/color.h"
#include "color/swatch.h"
#include "doc/document.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/label.h"
#include "ui/panels/paint_selection.h"
#include "ui/panels/swatch_picker.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::swatches {

namespace swatches_color {

// One fixed key for the whole panel, so the mode is shared by all selections and documents.
kit::MemoryKey mode_key() { return kit::text_key({"color_panel_mode"}); }

// A whole number of 255ths, as the RGB channels go out.
double byte_fraction(float v) { return std::round(static_cast<double>(unit(v)) * 255.0) / 255.0; }

// The position of the pointer across `r`, 0 to 1.
float across(const kit::Rect& r) {
    const float w = r.width();
    // An area without width would divide by zero below. The clamp in unit then holds a drag that
    // runs past either end at 0 or 1.
    if (w <= 0) return 0;
    return unit((ImGui::GetIO().MousePos.x - r.x0) / w);
}

// One chip of the header: true when it was clicked (the target moves to it).
bool chip(BrivaneApp& app, const doc::Document& document, int index, std::string_view swatch, bool current) {
    const theme::Tokens t = theme::current();
    const char* word = index == 0 ? "Fill" : "Stroke";
    const std::string id = index == 0 ? "color_fill_chip" : "color_stroke_chip";
    const kit::Response r = widgets::area(id.c_str(), 22, 22);
    kit::log_data("colorChip", index == 0 ? "fill" : "stroke", std::string(swatch), true, current);
    kit::DrawListPainter p;
    const kit::Rect a = r.rect;
    widgets::paint_chip(p, {a.x0 + 2, a.y0 + 2, a.x1 - 2, a.y1 - 2}, widgets::swatch_colors(document, swatch, 1.0f));
    if (current) p.rect_stroke(a, 1.5f, t.accent, 2);
    kit::tooltip(
        r, i18n::fill(i18n::hook_language(), "{}: {} (double-click: Color Picker)", kit::shown_text(word), swatch));
    // The dialog gets its target from the chip itself, not from the current target, so a double
    // click on the chip that is not current still edits the right paint.
    if (r.double_clicked) {
        app.ui_state.open_dialog = Dialog::new_(
            "colorPicker", json::Value{{"target", index == 0 ? "fill" : "stroke"}, {"hex", picker_hex(document, swatch)}});
    }
    return r.clicked;
}

// The tint slider, 0 to 100 in whole numbers; the value when a drag on it ended (or a click).
std::optional<float> tint_slider(float value) {
    const theme::Tokens t = theme::current();
    // The 60 points kept free on the right hold the percentage label; in a very narrow panel the
    // slider stays 60 wide instead of shrinking to nothing.
    const float width = std::max(60.0f, ImGui::GetContentRegionAvail().x - 60);
    const kit::Response r = widgets::area("color_tint", width, 14);
    kit::log_item("slider", "color_tint", fmt::format("{:.0f}%", value));
    // IsItemActive asks about the item submitted last, so this has to be read before the label
    // below adds another one.
    const bool pressed = ImGui::IsItemActive() || r.clicked || r.drag_stopped;
    // While the pointer is held, this replaces the document's tint for drawing, so bar, knob and
    // label follow the drag: a pointer 0.337 of the way across shows 34%.
    if (pressed) value = std::round(across(r.rect) * 100.0f);
    kit::DrawListPainter p;
    const kit::Rect a = r.rect;
    p.rect_fill({a.x0, a.y0 + 5, a.x1, a.y1 - 5}, t.field_bg, 2);
    p.rect_fill({a.x0, a.y0 + 5, a.x0 + a.width() * value / 100.0f, a.y1 - 5}, t.accent, 2);
    p.circle({a.x0 + a.width() * value / 100.0f, a.centre().y}, 5, t.text, true);
    ImGui::SameLine();
    detail::text_label(fmt::format("{:.0f}%", value), 11, t.text, false);
    // A drag in progress returns nothing, which keeps a whole drag to one command.
    if (r.clicked || r.drag_stopped) return value;
    return std::nullopt;
}

}  // namespace swatches_color

std::string_view to_string(ColorMode mode) {
    switch (mode) {
        case ColorMode::CMYK: return "CMYK";
        case ColorMode::RGB: return "RGB";
        case ColorMode::Lab: return "Lab";
    }
    // Reached for a value outside the enumerators, so the caller still gets a valid name.
    return "CMYK";
}

ColorMode default_mode(const doc::Document& document) {
    // Any intent other than Print falls to RGB.
    return document.settings->intent == doc::Intent::Print ? ColorMode::CMYK : ColorMode::RGB;
}

float unit(double v) {
    // NaN is the one value unequal to itself. It must be caught before the clamp, whose
    // comparisons are all false for NaN and would pass it through; infinities are clamped
    // normally.
    if (!(v == v)) return 0;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

std::vector<float> channel_values(const color::Color& colour, ColorMode mode) {
    if (mode == ColorMode::Lab) return {};
    // A colour that already holds inks gives them back untouched, because a round trip through RGB
    // would lose the original split between black and the other three.
    if (mode == ColorMode::CMYK)
        if (const color::Color::Cmyk* c = colour.as_cmyk()) return {c->c, c->m, c->y, c->k};
    const color::Vec3 rgb = colour.to_rgb();
    if (mode == ColorMode::RGB) return {rgb[0], rgb[1], rgb[2]};
    // The plain formula, without the colour engine; a channel that is not a number is skipped.
    float top = 0;
    // Marks that a real channel has been seen, so the first one replaces the starting 0 and later
    // ones compete with it. If all three are NaN, top stays 0 and the result is plain black.
    bool any = false;
    for (float v : rgb)
        if (v == v) top = any ? std::max(top, v) : v, any = true;
    const float k = 1 - top;
    // Black must leave here, since 1 - k is the divisor below. For other colours, RGB (0.5, 0.25,
    // 0) has top 0.5 and so k 0.5, which gives c 0, m 0.5 and y 1.
    if (k >= 1) return {0, 0, 0, 1};
    return {(1 - rgb[0] - k) / (1 - k), (1 - rgb[1] - k) / (1 - k), (1 - rgb[2] - k) / (1 - k), k};
}

json::Value color_args(ColorMode mode, std::span<const float> values, std::string_view target) {
    // A list shorter than the mode needs reads as 0 for the absent channels instead of running
    // past its end.
    const auto at = [&](std::size_t i) { return i < values.size() ? values[i] : 0.0f; };
    json::Value colour;
    // Inks go out clamped but unrounded, while RGB is snapped to byte steps. Every mode other than
    // CMYK takes the RGB form; the panel itself makes no such call in Lab mode, where it has no
    // sliders.
    if (mode == ColorMode::CMYK) {
        colour = json::Value{{"c", static_cast<double>(unit(at(0)))},
                             {"m", static_cast<double>(unit(at(1)))},
                             {"y", static_cast<double>(unit(at(2)))},
                             {"k", static_cast<double>(unit(at(3)))}};
    } else {
        colour = json::Value::array(
            {swatches_color::byte_fraction(at(0)), swatches_color::byte_fraction(at(1)), swatches_color::byte_fraction(at(2))});
    }
    return json::Value{{"color", std::move(colour)}, {"target", std::string(target)}};
}

std::array<float, 3> spectrum_rgb(float h, float t) {
    // The two halves of the height change one factor each: from 0 to 1 the saturation s rises
    // while v stays 1, and from 1 to 2 s stays 1 while v falls to 0.
    const float s = std::clamp(t, 0.0f, 1.0f), v = std::min(2 - t, 1.0f);
    const float fl = std::floor(6 * h);
    // The remainder of a negative number is negative in C++, so 6 is added and the remainder taken
    // again; a hue of any sign lands in 0 to 5.
    const int sector = ((static_cast<int>(fl) % 6) + 6) % 6;
    // The position inside the sector blends two neighbouring hues. With h 0.25 and t 1, 6h is 1.5,
    // the sector is 1 and f is 0.5, which gives q 0.5 and the colour (0.5, 1, 0).
    const float f = 6 * h - fl;
    const float p = v * (1 - s), q = v * (1 - f * s), u = v * (1 - (1 - f) * s);
    switch (sector) {
        case 0: return {v, u, p};
        case 1: return {q, v, p};
        case 2: return {p, v, u};
        case 3: return {p, q, v};
        case 4: return {u, p, v};
        default: return {v, p, q};
    }
}

std::array<float, 3> spectrum_at(kit::Rect area, kit::Vec2 pointer) {
    // An area without width or height counts as its left or top edge, which avoids a division by
    // zero.
    const float fx = area.width() > 0 ? std::max((pointer.x - area.x0) / area.width(), 0.0f) : 0.0f;
    const float fy = area.height() > 0 ? std::max((pointer.y - area.y0) / area.height(), 0.0f) : 0.0f;
    float hue = fx > 1 ? 1.0f : fx;
    // Hue is a circle, so the right edge, 1, becomes 0 and gives the same red as the left edge.
    hue -= std::floor(hue);
    // The height is doubled because spectrum_rgb takes 0 to 2: a pointer halfway down gives 1, the
    // pure hue.
    return spectrum_rgb(hue, fy > 1 ? 2.0f : 2 * fy);
}

std::uint8_t channel_byte(float v) {
    const float x = v * 255.0f;
    // Converting NaN to an integer is undefined, and the clamp would not remove it, so it is
    // answered first. The cast drops the fraction: 0.5 is 127.5 and becomes 127, where
    // byte_fraction would round to 128.
    if (!(x == x)) return 0;
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
}

kit::Rgba bytes(const std::array<float, 3>& rgb) {
    return {channel_byte(rgb[0]), channel_byte(rgb[1]), channel_byte(rgb[2]), 255};
}

std::string picker_hex(const doc::Document& document, std::string_view swatch) {
    const std::optional<color::Color> c = color::swatch::resolve(document.swatches, swatch, 1.0f);
    // Resolved at full tint, so the picker opens with the swatch's own colour and not the tinted
    // one on the object.
    return c ? c->to_hex() : std::string("#000000");
}

void channel(std::string_view letter, std::size_t index, std::span<float> values, bool& changed, float maximum,
             std::string_view suffix, const TrackColour& track) {
    // Returns before PushID, so the ID stack stays balanced when the row is skipped.
    if (index >= values.size()) return;
    const theme::Tokens t = theme::current();
    // The rows all name their track "track"; the letter on the ID stack is what keeps their widget
    // state apart.
    ImGui::PushID(letter.data(), letter.data() + letter.size());
    detail::text_label(letter, 11, t.text, false);
    ImGui::SameLine();
    const float width = std::max(60.0f, ImGui::GetContentRegionAvail().x - 60);
    const kit::Response r = widgets::area("track", width, 14);
    kit::log_item("channelTrack", letter, "");
    const kit::Rect a = r.rect;
    // Taken before any input is handled, so the marker is drawn at the value the row was called
    // with.
    const float before = values[index];
    {
        kit::DrawListPainter p;
        for (int s = 0; s < 24; ++s) {
            // Each segment runs half a point into the next so that no seam shows between them, and
            // takes its colour from its middle: the first of the 24 is painted for 0.5/24, about
            // 0.021.
            const float x0 = a.x0 + s * a.width() / 24, x1 = a.x0 + (s + 1) * a.width() / 24 + 0.5f;
            p.rect_fill({x0, a.y0 + 2, x1, a.y1 - 2}, track((s + 0.5f) / 24));
        }
        const float x = a.x0 + unit(before) * a.width();
        const kit::Vec2 marker[] = {{x, a.y1 - 3}, {x + 4, a.y1 + 3}, {x - 4, a.y1 + 3}};
        p.convex_fill(marker, t.text);
    }
    // During a drag the value changes without setting changed, so the number field below follows
    // the pointer while the caller sends nothing until the release.
    if (ImGui::IsItemActive() || r.clicked || r.drag_stopped) values[index] = swatches_color::across(a);
    if (r.clicked || r.drag_stopped) changed = true;
    ImGui::SameLine();
    widgets::NumField field;
    field.id = "ch_" + std::string(letter);
    // The field works on the channel's own scale and the list in fractions: 0.4 of 255 shows as
    // 102, and a typed 102 is divided back to 0.4.
    field.value = std::round(static_cast<double>(unit(values[index])) * maximum);
    field.kind = widgets::NumKind::Plain(std::string(suffix), 0);
    field.min = 0;
    field.max = maximum;
    field.width = 48;
    // A typed number is taken when the field is left; it is clamped to 0…maximum there, and
    // a text that reads as no number is refused.
    if (const std::optional<double> typed = widgets::NumField::show(field)) {
        values[index] = unit(*typed / maximum);
        changed = true;
    }
    ImGui::PopID();
}

void spectrum(BrivaneApp& app, std::string_view target) {
    // At least 1, so the area never gets a zero or negative width in a collapsed panel.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const kit::Response r = widgets::area("color_spectrum", width, 36);
    kit::log_item("spectrum", "color_spectrum", "");
    const kit::Rect a = r.rect;
    {
        kit::DrawListPainter p;
        for (int i = 0; i < 48; ++i)
            for (int j = 0; j < 8; ++j) {
                const kit::Rect cell{a.x0 + i * a.width() / 48, a.y0 + j * a.height() / 8,
                                     a.x0 + (i + 1) * a.width() / 48 + 0.5f, a.y0 + (j + 1) * a.height() / 8 + 0.5f};
                // Cells are sampled at their centres: dividing j + 0.5 by 4 spreads the 8 rows
                // over heights 0.125 to 1.875 of the 0 to 2 range.
                p.rect_fill(cell, bytes(spectrum_rgb((i + 0.5f) / 48, (j + 0.5f) / 4)));
            }
    }
    if (!r.clicked) return;
    const ImVec2 m = ImGui::GetIO().MousePos;
    // The click is computed from the exact pointer position, so it can give colours between those
    // of the painted cells.
    const std::array<float, 3> rgb = spectrum_at(a, {m.x, m.y});
    (void)app.run("object.color", color_args(ColorMode::RGB, rgb, target));
}

void color_panel(BrivaneApp& app, const std::optional<SelInfo>& info) {
    const theme::Tokens t = theme::current();
    const doc::Document* document = active_document(app);
    if (!info || !document) {
        detail::text_label("Select an object to color its fill or stroke.", 11, t.text_dim);
        return;
    }
    kit::IdMemory& memory = kit::memory();
    const bool stroke = stroke_is_target();
    // The default counts while nothing is stored. The mode is stored again further down in every
    // frame that gets that far, so the first document's default stays until another mode is
    // picked.
    ColorMode mode = memory.get_or<ColorMode>(swatches_color::mode_key(), default_mode(*document));
    const std::string_view target = stroke ? "stroke" : "fill";
    const std::string& name = stroke ? info->stroke : info->fill;

    // Header: the two chips, the target's swatch name and the mode list at the right end.
    bool next_stroke = stroke;
    if (swatches_color::chip(app, *document, 0, info->fill, !stroke)) next_stroke = false;
    ImGui::SameLine(0, 4);
    if (swatches_color::chip(app, *document, 1, info->stroke, stroke)) next_stroke = true;
    ImGui::SameLine();
    detail::text_label(name, 11, t.text_dim, false);
    ImGui::SameLine();
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // Moves the 64-wide list to the right edge, but never left of the cursor, where it would cover
    // a long swatch name.
    ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - 64), ImGui::GetCursorScreenPos().y));
    // The order shown differs from the enum's, so an index is translated through this table and
    // not cast; names must keep the same order.
    static const ColorMode LIST[] = {ColorMode::Lab, ColorMode::CMYK, ColorMode::RGB};
    const std::vector<std::string> names = {"Lab", "CMYK", "RGB"};
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < 3; ++i)
        if (LIST[i] == mode) current = i;
    ImGui::PushID("color_mode");
    const std::optional<std::size_t> chosen = widgets::dropdown_list(to_string(mode), names, current, 64);
    ImGui::PopID();
    ColorMode next_mode = chosen ? LIST[*chosen] : mode;
    if (next_stroke != stroke) set_stroke_target(next_stroke);
    memory.set(swatches_color::mode_key(), next_mode);

    const color::Swatch* swatch = find_swatch(*document, name);
    const std::optional<color::Color> colour = color::swatch::resolve(document->swatches, name, 1.0f);
    // Without a colour there are no channels to edit, so the rows are left out, but the spectrum
    // stays as the way to give the paint its first colour.
    if (!colour) {
        detail::text_label("[None] — choose a colour on the ramp.", 11, t.text_dim);
        spectrum(app, target);
        return;
    }

    // The tint row needs a swatch that is found, visible and unlocked. The slider works in whole
    // percent and the command in fractions: 0.35 is shown as 35 and sent as 0.35.
    if (swatch && !swatch->hidden && !swatch->locked) {
        detail::text_label("T", 11, t.text, false);
        ImGui::SameLine();
        if (const std::optional<float> tint = swatches_color::tint_slider(std::round(sel_tint(app, stroke) * 100.0f)))
            (void)app.run(stroke ? "object.stroke" : "object.fill", {{"swatch", name}, {"tint", *tint / 100.0}});
    }

    if (mode == ColorMode::Lab) {
        // Lab values are read from the active colour engine and shown as text, with no control to
        // change them.
        const color::Vec3 lab = color::cms::active()->lab(*colour);
        detail::text_label(fmt::format("L {:.0f}   a {:.0f}   b {:.0f}", lab[0], lab[1], lab[2]), 11, t.text_dim, false);
    } else {
        std::vector<float> values = channel_values(*colour, mode);
        bool changed = false;
        if (mode == ColorMode::RGB) {
            static const char* LETTERS[] = {"R", "G", "B"};
            for (std::size_t i = 0; i < 3; ++i)
                channel(LETTERS[i], i, values, changed, 255, "", [i](float x) {
                    std::array<float, 3> rgb{0, 0, 0};
                    rgb[i] = x;
                    return bytes(rgb);
                });
        } else {
            static const char* LETTERS[] = {"C", "M", "Y", "K"};
            for (std::size_t i = 0; i < 4; ++i)
                channel(LETTERS[i], i, values, changed, 100, "%", [i](float x) {
                    float ink[4] = {0, 0, 0, 0};
                    ink[i] = x;
                    const color::Vec3 rgb = color::Color::cmyk(ink[0], ink[1], ink[2], ink[3]).to_rgb();
                    return bytes({rgb[0], rgb[1], rgb[2]});
                });
        }
        // One changed row sends the full set of channels in the mode being shown, so moving an ink
        // slider on an RGB colour sends it as CMYK.
        if (changed) (void)app.run("object.color", color_args(mode, values, target));
    }

    spectrum(app, target);

    // The button is live for a hidden swatch alone; a name with no swatch behind it, or one
    // already visible, leaves it disabled.
    ImGui::BeginDisabled(!(swatch && swatch->hidden));
    const kit::Response add = widgets::outline_button("Add to Swatches", 120);
    ImGui::EndDisabled();
    if (add.clicked && swatch && swatch->hidden) (void)app.run("swatch.addToSwatches", {{"target", std::string(target)}});
}

// The temporary summary lives until the call returns, so the references the panel takes into it
// stay valid throughout.
void color_panel(BrivaneApp& app) { color_panel(app, paint_sel_info(app)); }

}  // namespace brivane::ui::panels::swatches
