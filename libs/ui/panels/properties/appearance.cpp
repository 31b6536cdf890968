/*
 * Supplies the number fields, command arguments and painted previews for the selection's fill,
 * stroke, corners and opacity, and lays them out as one section. Each of the four rows first
 * reserves an area 21 high, then moves the cursor back to place controls at fixed offsets, and
 * ends by setting the cursor below the row. The values shown come from the SelInfo passed in, and
 * swatch colours from the active document. Edits leave as app.run commands, while links set
 * openPanel or open_dialog in the interface state. Both preview boxes are painted in the same
 * order: ground, sample, then marker and outline.
 */
#include "ui/panels/properties/appearance.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "ui/app.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/label.h"
#include "ui/panels/memo.h"
#include "ui/panels/paint_selection.h"
#include "ui/panels/properties/stroke.h"
#include "ui/panels/swatch_picker.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

namespace properties_appearance {

using geom::corners::CornerShape;

constexpr double WEIGHTS[] = {0, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 100};

// box_menu returns an index into this table and the caller looks the shape up in it again, so the
// order can change without touching either.
constexpr CornerRow CORNERS[] = {
    {CornerShape::none, "None"},   {CornerShape::fancy, "Fancy"},
    {CornerShape::bevel, "Bevel"}, {CornerShape::inset, "Inset"},
    {CornerShape::inverseRounded, "Inverse Rounded"}, {CornerShape::rounded, "Rounded"},
};

constexpr kit::Rgba BLACK{0, 0, 0, 255};
constexpr kit::Rgba PAPER{0xDF, 0xDF, 0xDF, 255};
constexpr kit::Rgba HOLE{0x14, 0x14, 0x14, 255};

// The grey preview, the marker zone and the outline shared by the two boxes; the preview's
// painting comes between.
void box_ground(kit::Painter& p, kit::Rect box) { p.rect_fill({box.x0, box.y0, box.x1 - 18, box.y1}, PAPER); }
// Fills the right-hand 18 units that box_ground leaves bare. It has to come last, because the
// outline runs round the whole box and would otherwise be covered by the ground.
void box_marker(kit::Painter& p, kit::Rect box, bool hovered) {
    const theme::Tokens t = theme::current();
    const kit::Rect zone{box.x1 - 18, box.y0, box.x1, box.y1};
    p.rect_fill(zone, hovered ? t.hover_bg : t.field_bg);
    const float cx = zone.centre().x, cy = zone.centre().y;
    // Both pieces meet at (cx, cy + 2), which is the tip of a chevron pointing down, as y grows
    // downwards.
    const kit::Segment chevron[] = {{{cx - 4, cy - 2}, {cx, cy + 2}}, {{cx, cy + 2}, {cx + 4, cy - 2}}};
    p.segments(chevron, 1, t.icon);
    p.rect_inside(box, 1, t.border);
}

// A quarter circle of radius 8 around `centre` from angle `a0` to `a1` (degrees, y down), as
// 8 straight pieces.
void arc(std::vector<kit::Vec2>& out, kit::Vec2 centre, float a0, float a1) {
    // The bound is inclusive: 8 pieces need 9 points, so both ends of the arc are in the list and
    // join what comes before and after. From -90 to 0, i = 4 gives -45 degrees. An a1 below a0
    // simply runs the other way round.
    for (int i = 0; i <= 8; ++i) {
        const double a = (a0 + (a1 - a0) * i / 8.0) * std::numbers::pi / 180.0;
        out.push_back({centre.x + 8 * static_cast<float>(std::cos(a)), centre.y + 8 * static_cast<float>(std::sin(a))});
    }
}

// A place in the row: the cursor at (x + dx, y).
void at(kit::Vec2 row, float dx) { ImGui::SetCursorScreenPos(ImVec2(row.x + dx, row.y)); }
// At `dx` along the row, or nearer its start where a box `width` wide would pass the panel's
// right edge (a scroll bar narrows the panel).
void at_within(kit::Vec2 row, float dx, float width) {
    // Both sides are screen positions. With the row at x = 0, dx 171 and a width of 54, a right
    // edge at 210 moves the box to 156, so that it ends exactly at the edge.
    ImGui::SetCursorScreenPos(ImVec2(std::min(row.x + dx, ImGui::GetContentRegionMaxAbs().x - width), row.y));
}

// The 17 unit square sits 2 below the row's top, which centres it in the 21 high row.
kit::Response chip(const char* id, kit::Vec2 row) {
    ImGui::SetCursorScreenPos(ImVec2(row.x + 4, row.y + 2));
    return widgets::area(id, 17, 17);
}

// A menu of labelled entries under `anchor`; the index chosen.
template <class Rows, class Selected>
std::optional<std::size_t> box_menu(const kit::Response& anchor, const char* id, const Rows& rows, Selected&& selected) {
    // Stays empty in a frame without a click, so callers send a command only when an entry was
    // picked.
    std::optional<std::size_t> chosen;
    widgets::popup_toggle(anchor, id);
    ImGui::SetNextWindowPos(ImVec2(anchor.rect.x0, anchor.rect.y1));
    if (kit::begin_popup(id, {140, 0}, {400, 400})) {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            // The index gives each entry its own ID, whatever its label.
            ImGui::PushID(static_cast<int>(i));
            if (detail::name_button(kit::shown_text(rows[i].label), selected(rows[i]), 140).clicked) chosen = i;
            ImGui::PopID();
        }
        // Closed after the loop, so the remaining entries are still drawn in the frame of the
        // click.
        if (chosen) ImGui::CloseCurrentPopup();
        kit::end_popup();
    }
    widgets::popup_seen(id);
    return chosen;
}

}  // namespace properties_appearance

std::span<const double> weight_presets() { return properties_appearance::WEIGHTS; }

widgets::NumField section_weight_field(double weight) {
    widgets::NumField f;
    f.id = "sw";
    f.value = weight;
    f.presets.assign(std::begin(properties_appearance::WEIGHTS), std::end(properties_appearance::WEIGHTS));
    f.kind = widgets::NumKind::Plain(" pt", 3);
    f.min = 0;
    f.max = STROKE_WEIGHT_MAX;
    f.width = 69;
    f.spinner = true;
    return f;
}

// Unlike the weight and opacity fields, this one uses the Measure kind, with points as its unit,
// and offers no presets.
widgets::NumField corner_size_field(double size) {
    widgets::NumField f;
    f.id = "corner";
    f.value = size;
    f.kind = widgets::NumKind::Measure(geom::Unit::points);
    f.min = 0;
    f.max = 1000;
    f.width = 69;
    f.spinner = true;
    return f;
}

widgets::NumField section_opacity_field(double opacity) {
    widgets::NumField f;
    f.id = "opacity";
    // Opacity is held as a fraction and shown as a whole percentage: 0.125 becomes 12.5 and is
    // shown as 13.
    const double shown = std::round(opacity * 100.0);  // halves away from zero
    // NaN or an infinity is shown as 0.
    f.value = std::isfinite(shown) ? shown : 0.0;
    f.kind = widgets::NumKind::Plain("%", 0);
    f.min = 0;
    f.max = 100;
    f.width = 51;
    return f;
}

// The size field and the Corner Options form both build on this, so they agree on the shape that
// stands in for none: (none, 5) gives rounded with size 5.
json::Value corner_size_args(geom::corners::CornerShape shape, double size) {
    const geom::corners::CornerShape sent =
        shape == geom::corners::CornerShape::none ? geom::corners::CornerShape::rounded : shape;
    return {{"shape", std::string(geom::corners::corner_shape_name(sent))}, {"size", size}};
}

// Here none is passed on as it is, unlike in corner_size_args, so that picking None in the menu
// reaches the command. The test is "above 0", so a size of 0, a negative one and NaN all give 12.
json::Value corner_shape_args(geom::corners::CornerShape chosen, double current_size) {
    return {{"shape", std::string(geom::corners::corner_shape_name(chosen))},
            {"size", current_size > 0 ? current_size : 12.0}};
}

Dialog corner_options_dialog(geom::corners::CornerShape shape, double size) {
    // The Object menu's Corner Options form, filled with the selection's corners, so that OK
    // sends what the user changed.
    const json::Value args = corner_size_args(shape, size > 0 ? size : 12.0);
    // Both values are read back from args, which keeps the rule for none in one place: (none, 0)
    // opens the form with rounded and 12. The size goes through param_number because the form is
    // filled with parameter values, not with the JSON itself.
    return Dialog::prefilled(
        "cmd:object.cornerOptions",
        {{"shape", args["shape"]}, {"size", ui::dialogs::param_number(args["size"].get<double>())}});
}

std::span<const CornerRow> corner_menu() { return properties_appearance::CORNERS; }

void paint_stroke_type_box(kit::Painter& p, kit::Rect box, std::string_view kind, bool hovered) {
    namespace a = properties_appearance;
    a::box_ground(p, box);
    const float x0 = box.x0 + 5, x1 = box.x1 - 23, cy = box.centre().y;
    const auto pair = [&](float upper, float lower) {
        p.line({x0, cy - 3}, {x1, cy - 3}, upper, a::BLACK);
        p.line({x0, cy + 3}, {x1, cy + 3}, lower, a::BLACK);
    };
    if (kind == "dashed") {
        // Dashes of 6 with gaps of 3. In a 54 wide box they cover 5 to 11, 14 to 20 and 23 to 29,
        // and the next start, 32, is past the end at 31. The min trims a last dash that would
        // overrun at other widths.
        for (float x = x0; x < x1; x += 9) p.rect_fill({x, cy - 2, std::min(x + 6, x1), cy + 2}, a::BLACK);
    } else if (kind == "dotted") {
        // The first centre is one radius in, so that the dot touches the sample's start. In a 54
        // wide box the centres are at 7, 13, 19 and 25.
        for (float x = x0 + 2; x < x1; x += 6) p.circle({x, cy}, 2, a::BLACK, true);
    } else if (kind == "thinThin") {
        pair(1, 1);
    } else if (kind == "thickThin") {
        pair(3, 1);
    } else if (kind == "thinThick") {
        pair(1, 3);
    } else if (kind == "thickThick") {
        pair(2.5f, 2.5f);
    } else {
        p.line({x0, cy}, {x1, cy}, 5, a::BLACK);
    }
    a::box_marker(p, box, hovered);
}

// Draws one open path from S, on the top edge, to E, low on the right edge. C is where the two
// edges would meet, and each shape adds only the points between S and E. Apart from none, the
// shapes leave the top edge at (19, 4) and reach the right edge at (27, 12), measured from the
// box's corner, which is a cut of 8 on both sides.
void paint_corner_box(kit::Painter& p, kit::Rect box, geom::corners::CornerShape shape, bool hovered) {
    namespace a = properties_appearance;
    using geom::corners::CornerShape;
    a::box_ground(p, box);
    const float bx = box.x0, by = box.y0;
    const kit::Vec2 S{bx + 4, by + 4}, C{bx + 27, by + 4}, E{bx + 27, by + 18};
    std::vector<kit::Vec2> line{S};
    switch (shape) {
        case CornerShape::none: line.push_back(C); break;
        case CornerShape::rounded:
        // Centred inside the corner, the arc bulges towards C. Fancy has no drawing of its own and
        // shares this one.
        case CornerShape::fancy: a::arc(line, {bx + 19, by + 12}, -90, 0); break;
        // Centred on C itself and run backwards, the arc curves inwards: from (19, 4) through
        // about (21.3, 9.7) to (27, 12).
        case CornerShape::inverseRounded: a::arc(line, C, 180, 90); break;
        case CornerShape::inset:
            // A square step: along to 19, down to 12, then out to 27.
            line.insert(line.end(), {{bx + 19, by + 4}, {bx + 19, by + 12}, {bx + 27, by + 12}});
            break;
        // Two points are enough, as the polyline joins them with the slanted edge.
        case CornerShape::bevel: line.insert(line.end(), {{bx + 19, by + 4}, {bx + 27, by + 12}}); break;
    }
    line.push_back(E);
    p.polyline(line, false, 1.5f, a::BLACK);
    a::box_marker(p, box, hovered);
}

void appearance_section(BrivaneApp& app, const SelInfo& info) {
    namespace a = properties_appearance;
    const doc::Document* document = active_document(app);
    // Leaves before PushID, so the ID stack stays balanced. From there to PopID at the end nothing
    // may return early.
    if (!document) return;
    const theme::Tokens t = theme::current();
    ImGui::PushID("appearance");
    // The position is read before the area is placed, because placing it moves the cursor. The
    // row's controls are then set relative to the returned position. The width is kept to at least
    // 1 for a panel with no room left.
    const auto row_start = [&] {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        (void)widgets::area("##row", std::max(1.0f, ImGui::GetContentRegionAvail().x), 21, false);
        return kit::Vec2{pos.x, pos.y};
    };
    // Counts from the row's start, not from the cursor, which the controls have moved: a gap of 4
    // puts the next row 25 below this one.
    const auto row_end = [&](kit::Vec2 row, float gap) { ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 21 + gap)); };
    // Runs from 34 to 90, which leaves 6 before the fields at 96.
    const auto link = [&](kit::Vec2 row, std::string_view text) {
        a::at(row, 34);
        return widgets::link_label(text, 56).clicked;
    };
    const auto icon = [&](kit::Vec2 row, std::string_view name, kit::Rgba colour) {
        kit::DrawListPainter p;
        icons::paint(p, {row.x + 3, row.y + 1, row.x + 22, row.y + 20}, name, colour);
    };

    // Fill.
    {
        const kit::Vec2 row = row_start();
        const kit::Response chip = a::chip("fillchip", row);
        kit::log_data("chip", "fillchip", info.fill);
        {
            kit::DrawListPainter p;
            widgets::paint_chip(p, chip.rect, widgets::swatch_colors(*document, info.fill, 1.0f));
            p.rect_inside(chip.rect, 1, t.border);
        }
        kit::tooltip(chip, i18n::fill(i18n::hook_language(), "Fill: {}", info.fill));
        swatch_menu(chip, *document, info.fill, [&](std::string name) { (void)app.run("object.fill", {{"swatch", name}}); });
        kit::DrawListPainter p;
        // This label is painted text, not a link like those of the other rows. It is centred by
        // hand: 10.5 is half the row height, less half the text's height.
        const kit::Vec2 s = detail::text_size("Fill", 11.5f);
        detail::paint_text(p, {row.x + 34, row.y + 10.5f - s.y / 2}, "Fill", 11.5f, t.text);
        row_end(row, 4);
    }
    // Stroke.
    {
        const kit::Vec2 row = row_start();
        const kit::Response chip = a::chip("strokechip", row);
        kit::log_data("chip", "strokechip", info.stroke);
        {
            kit::DrawListPainter p;
            const widgets::ChipPaint paint = widgets::swatch_colors(*document, info.stroke, 1.0f);
            // A solid colour wins; a gradient is stood for by its first colour; with neither, the
            // ring is empty and paint_stroke_chip gets no colour.
            const std::optional<kit::Rgba> ring =
                paint.solid ? paint.solid : paint.gradient ? std::optional<kit::Rgba>(paint.gradient->first) : std::nullopt;
            widgets::paint_stroke_chip(p, chip.rect, ring, a::HOLE);
            p.rect_inside(chip.rect, 1, t.border);
        }
        kit::tooltip(chip, i18n::fill(i18n::hook_language(), "Stroke: {}", info.stroke));
        swatch_menu(chip, *document, info.stroke,
                    [&](std::string name) { (void)app.run("object.stroke", {{"swatch", name}}); });
        if (link(row, "Stroke")) app.ui_state.openPanel = "stroke";
        a::at(row, 96);
        // Sends the weight alone, so the command carries no swatch or type.
        if (const auto v = widgets::NumField::show(section_weight_field(info.stroke_weight)))
            (void)app.run("object.stroke", {{"weight", *v}});
        // The weight field ends at 165 (96 + 69), so the box normally starts 6 after it. In a
        // narrow panel it is moved left instead of crossing the edge.
        a::at_within(row, 171, 54);
        const kit::Response box = widgets::area("stroke_type", 54, 21);
        kit::log_item("dropdown", "stroke_type", info.stroke_type);
        {
            kit::DrawListPainter p;
            paint_stroke_type_box(p, box.rect, info.stroke_type, box.hovered);
        }
        // The chosen index counts within this shortened list, so it has to be looked up in
        // `kinds`. A current type that is not among these leaves every entry unmarked.
        // stroke_kinds() must hold at least this many rows.
        const auto kinds = stroke_kinds().first(APPEARANCE_STROKE_KINDS);
        if (const auto chosen = a::box_menu(box, "type_menu", kinds,
                                            [&](const StrokeKindRow& k) { return k.kind == info.stroke_type; }))
            (void)app.run("object.stroke", {{"type", stroke_type_value(kinds[*chosen].kind)}});
        row_end(row, 4);
    }
    // Corner.
    {
        const kit::Vec2 row = row_start();
        icon(row, "corner", t.accent);
        // The form is built at the click, from the corners shown in that frame.
        if (link(row, "Corner")) app.ui_state.open_dialog = corner_options_dialog(info.corner_shape, info.corner_size);
        a::at(row, 96);
        // The command carries shape and size together, so the current shape goes along with the
        // new size.
        if (const auto v = widgets::NumField::show(corner_size_field(info.corner_size)))
            (void)app.run("object.cornerOptions", corner_size_args(info.corner_shape, *v));
        a::at_within(row, 171, 54);
        const kit::Response box = widgets::area("corner_shape", 54, 21);
        kit::log_item("dropdown", "corner_shape", geom::corners::corner_shape_name(info.corner_shape));
        {
            kit::DrawListPainter p;
            paint_corner_box(p, box.rect, info.corner_shape, box.hovered);
        }
        if (const auto chosen = a::box_menu(box, "shape_menu", a::CORNERS,
                                            [&](const CornerRow& c) { return c.shape == info.corner_shape; }))
            (void)app.run("object.cornerOptions", corner_shape_args(a::CORNERS[*chosen].shape, info.corner_size));
        row_end(row, 4);
    }
    // Opacity.
    {
        const kit::Vec2 row = row_start();
        icon(row, "opacity", t.icon);
        if (link(row, "Opacity")) app.ui_state.openPanel = "effects";
        a::at(row, 96);
        // The field works in percent and the command in fractions: 40 is sent as 0.4.
        if (const auto v = widgets::NumField::show(section_opacity_field(info.opacity)))
            (void)app.run("object.opacity", {{"opacity", *v / 100.0}});
        // The opacity field is 51 wide from 96, so this button starts exactly where it ends, at
        // 147.
        a::at(row, 147);
        const kit::Response more = widgets::area("opmore", 18, 21);
        kit::log_item("button", "opmore", "");
        {
            kit::DrawListPainter p;
            p.rect_fill(more.rect, more.hovered ? t.hover_bg : t.field_bg);
            const kit::Rect r = more.rect;
            icons::paint(p, {r.x0 + 4, r.y0 + 4, r.x1 - 4, r.y1 - 4}, "chevron-right", t.icon);
        }
        if (more.clicked) app.ui_state.openPanel = "effects";
        row_end(row, 6);
    }
    // Quick toggles.
    if (widgets::icon_toggle_sized("frame-dashed", false, kit::shown_text("Frame Fitting"), 23, 21).clicked)
        app.ui_state.openPanel = "textWrap";
    ImGui::SameLine(0, 10);
    // Sends the opposite of the state shown. As that state is the first item's, a mixed selection
    // ends up alike: if the first item has a shadow, the command turns it off for all.
    if (widgets::icon_toggle_sized("fx", info.drop_shadow, kit::shown_text("Effects: Drop Shadow"), 23, 21).clicked)
        (void)app.run("object.dropShadow", {{"on", !info.drop_shadow}});
    ImGui::PopID();
}

}  // namespace brivane::ui::panels::properties
