/*
 * Draws the Stroke panel and supplies the tables, labels, number fields and arrowhead previews it
 * is made of. `stroke_panel` takes the weight and colour from the selection summary and the rest
 * from the first selected item. Each control sends one changed property through a single
 * "object.stroke" command and never edits the item itself. The stroke is copied and the document
 * held before any control is drawn, because a command may replace the document while the panel is
 * still drawing.
 */
#include "ui/panels/properties/stroke.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/arrow.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/bezier.h"
#include "ui/app.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/label.h"
#include "ui/panels/memo.h"
#include "ui/panels/paint_selection.h"
#include "ui/panels/swatch_picker.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

namespace properties_stroke {

// The kind is what a command sends and the label is what the menu shows. The order is the menu's
// order.
constexpr StrokeKindRow KINDS[] = {
    {"solid", "Solid"},
    {"dashed", "Dashed"},
    {"dotted", "Dotted"},
    {"thickThin", "Thick - Thin"},
    {"thinThick", "Thin - Thick"},
    {"thinThin", "Thin - Thin"},
    {"thickThick", "Thick - Thick"},
    {"thinThickThin", "Thin - Thick - Thin"},
    {"thickThinThick", "Thick - Thin - Thick"},
    {"wavy", "Wavy"},
    {"hashed", "Straight Hash"},
};

// Also in menu order. `arrow_label` searches this table, so a head without a row would be shown as
// "None".
constexpr ArrowRow ARROWS[] = {
    {doc::Arrowhead::None, "None"},
    {doc::Arrowhead::Simple, "Simple"},
    {doc::Arrowhead::SimpleWide, "Simple - Wide"},
    {doc::Arrowhead::Triangle, "Triangle"},
    {doc::Arrowhead::TriangleWide, "Triangle - Wide"},
    {doc::Arrowhead::Barbed, "Barbed"},
    {doc::Arrowhead::Curved, "Curved"},
    {doc::Arrowhead::Circle, "Circle"},
    {doc::Arrowhead::CircleSolid, "Circle - Solid"},
    {doc::Arrowhead::Square, "Square"},
    {doc::Arrowhead::SquareSolid, "Square - Solid"},
    {doc::Arrowhead::Bar, "Bar"},
};

// Each subpath's points, flattened within 0.1 point, as one list; whether the path ends with a
// close.
std::pair<std::vector<kit::Vec2>, bool> flat_points(const geom::BezPath& path) {
    std::vector<kit::Vec2> out;
    bool closed = false;
    path.flatten(0.1, [&](const geom::PathEl& el) {
        if (el.kind == geom::PathElKind::ClosePath) {
            // A close adds no point; it only sets the flag, and any later point clears it again. A
            // triangle of three points and a close gives three points and true, but a further open
            // subpath after it turns the result to false.
            closed = true;
            return;
        }
        closed = false;
        out.push_back({static_cast<float>(el.p0.x), static_cast<float>(el.p0.y)});
    });
    return {std::move(out), closed};
}

// A row of selectable buttons, wrapping where the row is too narrow; the value clicked, if any.
std::optional<std::string_view> choice_row(std::string_view id, std::span<const std::pair<std::string_view, std::string_view>> choices,
                                           std::string_view current) {
    std::optional<std::string_view> chosen;
    // Both ends are passed because a string view need not end in a null character. This outer
    // scope keeps the buttons of two rows apart, since the buttons inside are numbered from 0 in
    // each row.
    ImGui::PushID(id.data(), id.data() + id.size());
    const float row = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const auto& [label, value] = choices[i];
        const std::string shown = kit::shown_text(label);
        // Sized for the name as `name_button` paints it, at 12 points.
        const float w = std::min(std::max(44.0f, detail::text_size(label, 12).x + 14), row);
        // The first button starts the row by itself; each later one either follows on the same
        // line or wraps.
        if (i) kit::next_in_row(w, 2);
        ImGui::PushID(static_cast<int>(i));
        // The selected state compares values, not labels, so it does not depend on the interface
        // language.
        if (detail::name_button(shown, value == current, w, 20).clicked) chosen = value;
        ImGui::PopID();
    }
    ImGui::PopID();
    return chosen;
}

void grid_label(std::string_view text, const theme::Tokens& t) { detail::text_label(text, 11, t.text); }

// A combo box: a header showing `closed`, its list drawn by `body` while open.
template <class Body>
void combo(std::string_view id, const std::string& closed, float width, Body&& body) {
    // This scope lets every combo use the same popup name below without opening one another's
    // lists.
    ImGui::PushID(id.data(), id.data() + id.size());
    // Shrinks to the space left but not below 40: a request for 140 gives 100 where 100 is free,
    // and 40 where only 20 is free.
    width = std::min(width, std::max(ImGui::GetContentRegionAvail().x, 40.0f));
    const kit::Response r = widgets::dropdown_h(closed, width, 21);
    const std::string popup = "combo";
    widgets::popup_toggle(r, popup.c_str());
    // Opens the list under the header, aligned to its left edge; the position must be set just
    // before the popup begins.
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    if (kit::begin_popup(popup.c_str(), {width, 0}, {std::max(width, 400.0f), 420})) {
        body();
        kit::end_popup();
    }
    widgets::popup_seen(popup.c_str());
    ImGui::PopID();
}

}  // namespace properties_stroke

std::span<const StrokeKindRow> stroke_kinds() { return properties_stroke::KINDS; }

json::Value stroke_type_value(std::string_view kind) {
    // A dashed stroke also carries its lengths, a dash of 12 and a gap of 4. The other kinds are
    // sent by name alone.
    if (kind == "dashed") return {{"kind", "dashed"}, {"pattern", {12.0, 4.0}}};
    return {{"kind", std::string(kind)}};
}

std::string_view stroke_type_label(const doc::StrokeType& type) {
    // A named style answers with its own name, which is a view into `type`: the caller has to keep
    // `type` alive as long as it uses the result.
    if (const auto* style = type.get<doc::StrokeType::Style>()) return style->name;
    const std::string_view kind = doc::to_string(type.kind());
    for (const StrokeKindRow& row : properties_stroke::KINDS)
        if (row.kind == kind) return row.label;
    // Stripes have a label but no row in the table, so the panel can show such a stroke without
    // offering the kind as a choice.
    if (kind == "stripes") return "Stripes";
    return "Solid";
}

std::span<const ArrowRow> arrow_menu() { return properties_stroke::ARROWS; }

std::string_view arrow_label(doc::Arrowhead head) {
    for (const ArrowRow& row : properties_stroke::ARROWS)
        if (row.head == head) return row.label;
    return "None";
}

widgets::NumField weight_field(double weight) {
    widgets::NumField f;
    f.id = "sw";
    f.value = weight;
    f.kind = widgets::NumKind::Plain(" pt", 3);
    f.min = 0;
    // The upper bound is shared through the header's constant, while the identifier "sw" names
    // this field within the panel.
    f.max = STROKE_WEIGHT_MAX;
    f.width = 60;
    return f;
}

widgets::NumField miter_field(double limit) {
    widgets::NumField f;
    f.id = "smiter";
    f.value = limit;
    f.kind = widgets::NumKind::Plain(" x", 0);
    // The limit starts at 1 and is shown without decimals; no maximum is set here.
    f.min = 1;
    f.width = 60;
    return f;
}

void paint_arrow_preview(kit::Painter& painter, kit::Rect rect, doc::Arrowhead head, bool at_start, kit::Rgba colour) {
    // The line runs through the middle of the rectangle and stops 6 short of each side, which
    // leaves room for the head. In a rectangle from 0 to 56 it spans 6 to 50.
    const double y = (rect.y0 + rect.y1) / 2.0, xl = rect.x0 + 6.0, xr = rect.x1 - 6.0;
    geom::BezPath path;
    // The head is put on the path's end in both cases, so the direction decides the side: a start
    // preview runs from right to left and shows its head on the left.
    path.move_to({at_start ? xr : xl, y});
    path.line_to({at_start ? xl : xr, y});
    doc::Stroke stroke = doc::Stroke::default_();
    stroke.weight = 1.5;
    stroke.end = head;
    const std::optional<doc::arrow::Applied> applied = doc::arrow::apply(path, stroke, false);
    // `apply` may return its own version of the line to go with the head. When it returns nothing,
    // the plain path is drawn and the function ends after it.
    const auto [line, line_closed] = properties_stroke::flat_points(applied ? applied->path : path);
    (void)line_closed;
    if (!line.empty()) painter.polyline(line, false, 1.5f, colour);
    if (!applied) return;
    for (const doc::arrow::ArrowShape& shape : applied->shapes) {
        const auto [points, closed] = properties_stroke::flat_points(shape.path);
        if (points.empty()) continue;
        // A shape with a stroke width is drawn as an outline, closed or open as its path is; one
        // without is filled.
        if (shape.stroke) painter.polyline(points, closed, static_cast<float>(*shape.stroke), colour);
        else painter.fill(points, colour);
    }
}

void arrow_preview(doc::Arrowhead head, bool at_start, kit::Rgba colour) {
    // Reserves the space in the layout, so the name button that follows on the same line starts
    // beside the picture.
    const kit::Response r = widgets::area("##arrow", 56, 14, false);
    kit::DrawListPainter p;
    paint_arrow_preview(p, r.rect, head, at_start, colour);
}

void stroke_panel(BrivaneApp& app, const std::optional<SelInfo>& info) {
    namespace s = properties_stroke;
    const theme::Tokens t = theme::current();
    // Both tests are needed: a summary may be absent while a document is open, and the document is
    // read directly further down.
    if (!info || !active_document(app)) {
        detail::text_label("Select an object.", 11, t.text);
        return;
    }
    const doc::Item* item = first_selected_item(app);
    // Leaves before any style or table has been pushed, so nothing has to be undone.
    if (!item) return;
    // A copy, not a reference: `item` belongs to the current document and may not outlive a
    // command sent by one of the controls below. The remaining controls of this frame therefore go
    // on showing the values from before the click.
    const doc::Stroke stroke = item->stroke;
    // Shared ownership keeps the style list in place while the Type menu walks it, even after a
    // click in that menu has changed the active document.
    const std::shared_ptr<const doc::Document> document = app.session.active_state()->doc;
    // Sends just the one property, which leaves the others to the command. The result is dropped,
    // as the panel has nothing of its own to roll back.
    const auto send = [&](const char* key, json::Value v) { (void)app.run("object.stroke", {{key, std::move(v)}}); };

    const std::string grid = "stroke_panel";
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    // ImGui wants EndTable only when BeginTable returned true, so it sits inside this block, while
    // the style is popped after it in either case.
    if (ImGui::BeginTable(grid.c_str(), 2)) {
        const auto row = [&](std::string_view label) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (!label.empty()) s::grid_label(label, t);
            ImGui::TableSetColumnIndex(1);
        };
        row("Weight:");
        if (const auto v = widgets::NumField::show(weight_field(info->stroke_weight))) send("weight", *v);
        row("Cap:");
        {
            const std::pair<std::string_view, std::string_view> caps[] = {
                {"Butt", "butt"}, {"Round", "round"}, {"Projecting", "projecting"}};
            if (const auto v = s::choice_row("cap", caps, doc::to_string(stroke.cap))) send("cap", std::string(*v));
        }
        row("Join:");
        {
            const std::pair<std::string_view, std::string_view> joins[] = {
                {"Miter", "miter"}, {"Round", "round"}, {"Bevel", "bevel"}};
            if (const auto v = s::choice_row("join", joins, doc::to_string(stroke.join))) send("join", std::string(*v));
        }
        row("Miter Limit:");
        if (const auto v = widgets::NumField::show(miter_field(stroke.miterLimit))) send("miterLimit", *v);
        row("Align Stroke:");
        {
            const std::pair<std::string_view, std::string_view> aligns[] = {
                {"Center", "center"}, {"Inside", "inside"}, {"Outside", "outside"}};
            if (const auto v = s::choice_row("align", aligns, doc::to_string(stroke.align))) send("align", std::string(*v));
        }
        row("Type:");
        {
            const std::string_view current = stroke_type_label(stroke.type);
            const bool is_style = stroke.type.get<doc::StrokeType::Style>() != nullptr;
            // A style's name belongs to the user and is shown as stored; a built-in label goes
            // through `shown_text` first.
            const std::string closed = is_style ? std::string(current) : kit::shown_text(current);
            s::combo("stype", closed, 140, [&] {
                for (const StrokeKindRow& k : stroke_kinds()) {
                    const std::string shown = kit::shown_text(k.label);
                    if (detail::name_button(shown, k.label == current, 180).clicked) {
                        send("type", stroke_type_value(k.kind));
                        ImGui::CloseCurrentPopup();
                    }
                }
                // The line between built-in kinds and document styles appears only when there are
                // styles to list.
                if (!document->strokeStyles.empty()) ImGui::Separator();
                for (std::size_t i = 0; i < document->strokeStyles.size(); ++i) {
                    const std::string& name = document->strokeStyles[i].name;
                    // The index sets the entries apart, whatever their names are.
                    ImGui::PushID(static_cast<int>(i));
                    if (detail::name_button(name, name == current, 180).clicked) {
                        // A style is sent by name under the kind "style", so the stroke refers to
                        // it instead of copying its settings.
                        send("type", {{"kind", "style"}, {"name", name}});
                        ImGui::CloseCurrentPopup();
                    }
                    ImGui::PopID();
                }
            });
        }
        // Two combos under one label: the start comes first with the text, and the end follows in
        // a row with an empty first column. The same flag picks the property sent and the side of
        // the preview.
        for (const bool at_start : {true, false}) {
            row(at_start ? "Start/End:" : "");
            const doc::Arrowhead current = at_start ? stroke.start : stroke.end;
            const char* key = at_start ? "start" : "end";
            s::combo(key, kit::shown_text(arrow_label(current)), 140, [&] {
                for (const ArrowRow& a : arrow_menu()) {
                    arrow_preview(a.head, at_start, t.text_strong);
                    ImGui::SameLine();
                    // Scopes each name button by its arrowhead, so the identifiers do not depend
                    // on the translated names.
                    ImGui::PushID(static_cast<int>(a.head));
                    if (detail::name_button(kit::shown_text(a.label), a.head == current, 140).clicked) {
                        send(key, std::string(doc::to_string(a.head)));
                        ImGui::CloseCurrentPopup();
                    }
                    ImGui::PopID();
                }
            });
        }
        row("Gap Color:");
        panels::swatch_picker(app, "sgap", stroke.gapSwatch, [&](std::string name) { send("gapSwatch", std::move(name)); });
        row("Color:");
        // Reads the swatch from the summary, unlike the gap colour above, which comes from the
        // copied stroke.
        panels::swatch_picker(app, "spick", info->stroke, [&](std::string name) { send("swatch", std::move(name)); });
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// Fills in the summary from the paint selection; callers that already have one use the overload
// above.
void stroke_panel(BrivaneApp& app) { stroke_panel(app, paint_sel_info(app)); }

}  // namespace brivane::ui::panels::properties
