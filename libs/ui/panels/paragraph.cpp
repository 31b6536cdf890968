/*
 * Draws the paragraph panel from one attribute snapshot per frame and turns each edit into a
 * "type.para" command. Values flow from the snapshot through the `attr_` readers into a widget,
 * and a changed widget value goes through one of the argument builders or an inline object to
 * `app.run`. Nothing is written back to the snapshot, so an edit shows once a later frame reads
 * new attributes. The helpers in `paragraph_panel_parts` handle wrapping rows and the shading and
 * border rows.
 */
#include "ui/panels/paragraph.h"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "color/swatch.h"
#include "doc/document.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/icons.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/panels/attr_values.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/properties/paragraph.h"
#include "ui/panels/small_label.h"
#include "ui/panels/text_attrs.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace paragraph_panel_parts {

// The panel's five alignment buttons, rows of the sections' table.
constexpr std::size_t BUTTON_ROWS[] = {0, 1, 2, 3, 6};
// Runs parallel to `BUTTON_ROWS`: icon k is drawn for alignment row `BUTTON_ROWS[k]`, so the two
// arrays must keep the same length and order. Icon 4, for example, belongs to row 6.
constexpr std::string_view BUTTON_ICONS[] = {"align-left", "align-center", "align-right", "align-justify",
                                             "align-justify-all"};

// The next item of a wrapping row: beside the last one when `width` still fits.
void next_in_row(float width) {
    // The remaining width can only be measured once the cursor sits beside the last item, so the
    // row is joined first and left again with `NewLine` when the space is too small. An item must
    // already have been drawn for there to be a row to join.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

// A selectable text button sized to its text, next in the row (wrapping by its real width);
// true when clicked.
bool choice(std::string_view english, bool selected) {
    const std::string shown = kit::shown_text(english);
    const rtl::WidgetText text = rtl::widget(shown);
    // ImGui takes the identity from what follows "###", here the English text, so the widget keeps
    // its identity when the shown text is translated or reshaped.
    const std::string label = text.text + "###" + std::string(english);
    const ImVec2 size = ImGui::CalcTextSize(text.text.c_str());
    next_in_row(size.x + 2 * ImGui::GetStyle().FramePadding.x);
    // The explicit size matters: with a zero width a selectable would stretch over the rest of the
    // row and leave no room for the next choice.
    const bool clicked = ImGui::Selectable(label.c_str(), selected, 0, size);
    kit::log_item("selectable", english, shown, true, selected);
    return clicked;
}

// The width of a check box with this label.
float checkbox_width(std::string_view english) {
    // Measures the label as laid out text at size 11 and adds 18; a label without a layout counts
    // as 0 wide, giving 18.
    const kit::GalleyRef g = rtl::plain(kit::text_context(), english, {std::string(kit::PROPORTIONAL), 11}, {});
    return (g ? g->size().x : 0) + 18;
}

json::Value sides(double v) { return json::Value::array({v, v, v, v}); }

widgets::NumField plain_field(const char* id, std::optional<double> value, const char* suffix, int decimals,
                              float width) {
    widgets::NumField f;
    f.id = id;
    f.value = value;
    f.kind = widgets::NumKind::Plain(suffix, decimals);
    f.width = width;
    return f;
}

// A shading or border row; `on` is this frame's copy, so a tick shows the colour controls at once.
void paint_row(BrivaneApp& app, const json::Value* attrs, const std::vector<std::string>& swatches, bool on,
               std::string_view on_key, std::string_view colour_key, std::string_view label) {
    // The label does three jobs: it is the check box text, part of the dropdown's ID, and the
    // switch between the two kinds of row. Exactly "Shading" brings the tint field; any other
    // label brings the border weight.
    const bool shading = label == "Shading";
    bool ticked = on;
    widgets::checkbox(ticked, label);
    if (ticked != on) (void)app.run("type.para", {{"attrs", {{on_key, ticked}}}});
    if (!ticked) return;
    const std::string_view colour = attr_text(attrs, "para", colour_key);
    // An absent colour is shown as "[Black]". The loop below stops at the first swatch of that
    // name; if the list lacks it, the closed box still shows the name but no entry is marked.
    const std::string closed = colour.empty() ? std::string("[Black]") : std::string(colour);
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < swatches.size() && !selected; ++i)
        if (swatches[i] == closed) selected = i;
    ImGui::SameLine();
    ImGui::PushID("pbs");
    // Both rows use "pbs", so the label is pushed as well to keep the shading and border dropdowns
    // apart.
    ImGui::PushID(label.data(), label.data() + label.size());
    const std::optional<std::size_t> chosen = widgets::dropdown_list(closed, swatches, selected, 110);
    ImGui::PopID();
    ImGui::PopID();
    if (chosen && *chosen < swatches.size()) (void)app.run("type.para", {{colour_key, swatches[*chosen]}});
    if (shading) {
        next_in_row(46);
        const std::optional<double> tint = attr_number(attrs, "para", "shadingTint");
        // The attribute is a fraction and the field shows percent: 0.45 appears as 45, and
        // `tint_args` divides it back. A missing tint leaves the field without a value.
        const auto v = widgets::NumField::show(
            plain_field("pshtint", tint ? std::optional<double>(*tint * 100) : std::nullopt, "%", 0, 46));
        if (v) (void)app.run("type.para", tint_args(*v));
    } else {
        next_in_row(50);
        // One field stands for four weights: it shows a single value, and an edit overwrites all
        // four with the same number.
        widgets::NumField weight = plain_field("pbw", attr_first(attrs, "para", "borderWeights"), " pt", 2, 50);
        hold_to_attr(weight, "para", "borderWeights");
        const auto v = widgets::NumField::show(weight);
        if (v) (void)app.run("type.para", border_weight_args(*v));
    }
}

}  // namespace paragraph_panel_parts

std::string_view mirrored_align(std::string_view align) {
    // The result is taken from the `ALIGNMENTS` table and not from the argument, so an unknown
    // text has already become a table value before the swap.
    const std::string_view a = ALIGNMENTS[align_index(align)].value;
    if (a == "left") return "right";
    if (a == "right") return "left";
    return a;
}

json::Value tint_args(double percent) {
    // NaN is caught first because `std::clamp` would let it through. So 45 gives 0.45, 150 gives
    // 1, -5 gives 0 and NaN gives 0.
    const double t = std::isnan(percent) ? 0.0 : std::clamp(percent / 100, 0.0, 1.0);
    return {{"attrs", {{"shadingTint", t}}}};
}

json::Value border_weight_args(double v) {
    // Negative weights become 0, while NaN is handed to `number_or_null` as it is: -2 gives [0, 0,
    // 0, 0] and 1.5 gives [1.5, 1.5, 1.5, 1.5].
    const json::Value w = dialogs::number_or_null(std::isnan(v) ? v : std::max(v, 0.0));
    return {{"attrs", {{"borderWeights", json::Value::array({w, w, w, w})}}}};
}

json::Value offsets_args(double v) {
    // Unlike border weights, a negative offset is passed on unchanged. The same four values go to
    // border and shading, which share one field in the panel.
    const json::Value o = dialogs::number_or_null(v);
    const json::Value four = json::Value::array({o, o, o, o});
    return {{"borderOffsets", four}, {"shadingOffsets", four}};
}

json::Value indent_args(std::string_view key, double v) {
    // The key is known only at run time, so the object is filled by index: "leftIndent" with 12
    // gives {"attrs": {"leftIndent": 12}}.
    json::Value attrs = json::Value::object();
    attrs[std::string(key)] = dialogs::number_or_null(v);
    return {{"attrs", std::move(attrs)}};
}

void paragraph_panel(BrivaneApp& app) {
    namespace parts = paragraph_panel_parts;
    // `attrs` is a bare pointer into this snapshot, so `held` must live to the end of the
    // function. Controls drawn after a command was sent in the same frame still read these same
    // attributes.
    const std::shared_ptr<const json::Value> held = text_attrs(app.session);
    const engine::DocState* state = app.session.active_state();
    if (!held || !state || !state->doc) {
        rtl::label("Select text or a text frame.");
        return;
    }
    const json::Value* attrs = held.get();
    const doc::Document& document = *state->doc;
    const theme::Tokens t = theme::current();
    // Pushed only after the early return above, so that path needs no matching `PopID`; any return
    // added below would have to pop it.
    ImGui::PushID("paragraph-panel");

    // The heading.
    if (const kit::GalleyRef g = rtl::plain(kit::text_context(), "Paragraph", {std::string(rtl::SEMIBOLD), 12}, t.text_strong)) {
        rtl::galley_item(g);
        kit::log_item("label", "Paragraph", kit::shown_text("Paragraph"));
    }

    // Alignment.
    const std::string_view align_text = attr_text(attrs, "para", "align");
    // The table value, not the raw text, is compared with the buttons. An alignment that is in the
    // table but not among the five buttons leaves them all unlit.
    const std::string_view align = ALIGNMENTS[align_index(align_text)].value;
    for (std::size_t k = 0; k < std::size(parts::BUTTON_ROWS); ++k) {
        const AlignRow& row = ALIGNMENTS[parts::BUTTON_ROWS[k]];
        if (k > 0) parts::next_in_row(24);
        if (icons::button(parts::BUTTON_ICONS[k], row.value == align, row.tooltip, 24).clicked)
            (void)app.run("type.para", {{"attrs", {{"align", row.value}}}});
    }

    // Direction.
    const bool rtl_on = attr_text(attrs, "para", "direction") == "rightToLeft";
    small_label("Direction");
    const bool to_ltr = parts::choice("Left to Right", !rtl_on);
    const bool to_rtl = parts::choice("Right to Left", rtl_on);
    // Only a click that really changes the direction counts. Without this test, clicking the
    // current direction would flip the alignment again. Direction and alignment travel in one
    // command: a left-aligned paragraph switched to right to left is sent "rightToLeft" with
    // "right".
    if ((to_ltr && rtl_on) || (to_rtl && !rtl_on))
        (void)app.run("type.para", {{"attrs",
                                     {{"direction", to_rtl ? "rightToLeft" : "leftToRight"},
                                      {"align", mirrored_align(align_text)}}}});

    // Indents and spacing, in the document's horizontal unit: a grid of four columns, 6 points
    // across and 4 down, each label column as wide as its widest label.
    struct Pair {
        const char* label;
        const char* key;
    };
    static constexpr Pair GRID[3][2] = {{{"Left", "leftIndent"}, {"Right", "rightIndent"}},
                                        {{"First", "firstLineIndent"}, {"Last", "lastLineIndent"}},
                                        {{"Before", "spaceBefore"}, {"After", "spaceAfter"}}};
    float label_w[2] = {0, 0};
    // Both label columns are measured over all three rows before anything is drawn, since the
    // first row's fields must already stand clear of the widest label below. The widths follow the
    // laid out text, so they are taken anew each frame.
    for (const auto& row : GRID)
        for (int side = 0; side < 2; ++side)
            if (const kit::GalleyRef g =
                    rtl::plain(kit::text_context(), row[side].label, {std::string(kit::PROPORTIONAL), 11}, t.text))
                label_w[side] = std::max(label_w[side], g->size().x);
    const float x0 = ImGui::GetCursorPosX();
    // Label, field, label, field, with 6 between them and fields 64 wide. With label widths of 30
    // and 34 the columns start at x0, x0 + 36, x0 + 106 and x0 + 146.
    const float columns[4] = {x0, x0 + label_w[0] + 6, x0 + label_w[0] + 6 + 64 + 6,
                              x0 + label_w[0] + 6 + 64 + 6 + label_w[1] + 6};
    ImGui::PushID("paragrid");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    for (int r = 0; r < 3; ++r)
        for (int side = 0; side < 2; ++side) {
            const Pair& p = GRID[r][side];
            if (side > 0) ImGui::SameLine();
            ImGui::SetCursorPosX(columns[2 * side]);
            small_label(p.label);
            ImGui::SameLine();
            ImGui::SetCursorPosX(columns[2 * side + 1]);
            widgets::NumField f;
            // Row and side make the ID, from "pp0a" for the left indent to "pp2b" for the space
            // after, so each field keeps its own editing state.
            f.id = fmt::format("pp{}{}", r, side == 0 ? 'a' : 'b');
            f.value = attr_number(attrs, "para", p.key);
            f.kind = widgets::NumKind::Measure(document.settings->horizontalUnits);
            f.width = 64;
            // The indents and spaces the engine takes: none longer than a page.
            hold_to_attr(f, "para", p.key);
            if (const auto v = widgets::NumField::show(f)) (void)app.run("type.para", indent_args(p.key, *v));
        }
    ImGui::PopStyleVar();
    ImGui::PopID();

    // Hyphenation and the baseline grid.
    const bool hyphenate = attr_bool(attrs, "para", "hyphenate", true);
    // The check box edits a copy; comparing it with the attribute afterwards sends a command only
    // on the frame of the click. A missing attribute counts as on.
    bool hyphen_box = hyphenate;
    widgets::checkbox(hyphen_box, "Hyphenate");
    if (hyphen_box != hyphenate) (void)app.run("type.para", {{"attrs", {{"hyphenate", hyphen_box}}}});
    // The box knows two states: any value other than "allLines" shows as unticked, and ticking
    // then replaces it with "allLines".
    const bool grid = attr_text(attrs, "para", "gridAlign") == "allLines";
    bool grid_box = grid;
    parts::next_in_row(parts::checkbox_width("Align to baseline grid"));
    widgets::checkbox(grid_box, "Align to baseline grid");
    if (grid_box != grid) (void)app.run("type.para", {{"attrs", {{"gridAlign", grid_box ? "allLines" : "none"}}}});

    // The composer.
    const bool single = attr_text(attrs, "para", "composer") == "singleLine";
    small_label("Composer");
    if (parts::choice("Paragraph", !single)) (void)app.run("type.para", {{"attrs", {{"composer", "paragraph"}}}});
    if (parts::choice("Single-line", single)) (void)app.run("type.para", {{"attrs", {{"composer", "singleLine"}}}});

    // Shading and border, their colours from the listed swatches.
    std::vector<std::string> swatches;
    for (const color::Swatch& s : document.swatches)
        if (!s.hidden) swatches.push_back(s.name);
    const bool shading_on = attr_bool(attrs, "para", "shadingOn");
    const bool border_on = attr_bool(attrs, "para", "borderOn");
    parts::paint_row(app, attrs, swatches, shading_on, "shadingOn", "shadingColor", "Shading");
    parts::paint_row(app, attrs, swatches, border_on, "borderOn", "borderColor", "Border");
    // This tests the attributes, not the boxes just drawn, so a fresh tick brings up the offsets
    // only when a later frame reads the attribute as on.
    if (shading_on || border_on) {
        small_label("Offsets");
        parts::next_in_row(50);
        // The border's offset is shown when there is one, otherwise the shading's. An edit writes
        // both lists, so two that differed become equal.
        std::optional<double> offset = attr_first(attrs, "para", "borderOffsets");
        if (!offset) offset = attr_first(attrs, "para", "shadingOffsets");
        widgets::NumField offsets = parts::plain_field("pbo", offset, " pt", 2, 50);
        hold_to_attr(offsets, "para", "borderOffsets");
        if (const auto v = widgets::NumField::show(offsets)) (void)app.run("type.para", offsets_args(*v));
    }

    // The paragraph style.
    small_label("Style");
    parts::next_in_row(190);
    // Either kind of override, paragraph or character, is enough to mark the style as overridden
    // in the picker.
    const bool overridden = attr_count(attrs, "paraOverrides") > 0 || attr_count(attrs, "charOverrides") > 0;
    para_style_picker(app, attr_top_text(attrs, "paragraphStyle").value_or(""), overridden, 190);
    ImGui::PopID();
}

}  // namespace brivane::ui::panels::properties
