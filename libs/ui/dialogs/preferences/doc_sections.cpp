#include "ui/dialogs/preferences/doc_sections.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/preferences/app_sections.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace preferences_doc {

constexpr UnitChoice UNITS[] = {
    {"points", "Points"},           {"picas", "Picas"},   {"inches", "Inches"},   {"inchesDecimal", "Inches Decimal"},
    {"millimeters", "Millimeters"}, {"centimeters", "Centimeters"}, {"ciceros", "Ciceros"}, {"agates", "Agates"},
    {"pixels", "Pixels"},           {"q", "Q"},           {"ha", "Ha"},
};

void gap() { ImGui::Dummy(ImVec2(0, 6)); }

// A grid row: the label cell, then the cursor in the widget cell.
void grid_row(std::string_view english) {
    cell();
    label(english);
    cell();
}

// The least a grid's step takes, in points: a finer grid would be lines without end.
constexpr double LEAST_GRID_STEP = 1;

// A number field followed by a unit label on the same line.
void field_with(Dialog& d, std::string_view name, std::string_view key, float width, std::string_view suffix,
                const NumberRule& rule) {
    number_field(d, name, key, width, rule);
    ImGui::SameLine();
    label(suffix);
}

// A number field in the grid's widget cell, named by its row's label.
void number_row(Dialog& d, std::string_view name, std::string_view key, float width, const NumberRule& rule) {
    grid_row(name);
    number_field(d, name, key, width, rule);
}

NumberRule between(double least, double most) { return {.least = least, .most = most}; }

// A drop-down over a field: the closed text and the entries with the value each writes.
struct Choice {
    std::string_view label;
    json::Value value;
};
// `shown` is the entry whose label the closed drop-down shows, `selected` the one drawn selected.
void choice_combo(Dialog& d, std::string_view key, std::string_view id, float width, std::span<const Choice> choices,
                  std::size_t shown, std::optional<std::size_t> selected) {
    const std::string closed = kit::shown_text(choices[std::min(shown, choices.size() - 1)].label);
    const std::string combo_id = "##" + std::string(id);
    // As wide as its widest value, and that width reserved from the first frame: a grid's column
    // takes the width of what it held, and a drop-down no wider than its column would stay as
    // narrow as the column's first frame made it.
    const ImGuiStyle& style = ImGui::GetStyle();
    for (const Choice& c : choices)
        width = std::max(width, ImGui::CalcTextSize(kit::shown_text(c.label).c_str()).x + ImGui::GetFrameHeight() +
                                    2 * style.FramePadding.x + 4);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 1));
    ImGui::SetCursorScreenPos(at);
    ImGui::SetNextItemWidth(width);
    if (kit::begin_combo(combo_id.c_str(), closed, key)) {
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (selectable(choices[i].label, i == selected)) d.fields.insert_or_assign(std::string(key), choices[i].value);
        kit::end_combo();
    }
}

// The unit list of a field: any value that names no unit counts as Points.
void unit_combo(Dialog& d, std::string_view key) {
    const std::string current = d.fields.contains(key) && d.fields.find(key)->second.is_string()
                                    ? d.fields.find(key)->second.get<std::string>()
                                    : std::string();
    std::size_t at = 0;
    std::vector<Choice> choices;
    for (std::size_t i = 0; i < std::size(UNITS); ++i) {
        choices.push_back({UNITS[i].label, std::string(UNITS[i].name)});
        if (UNITS[i].name == current) at = i;
    }
    choice_combo(d, key, key, 140, choices, at, at);
}

// A black drop-down over a boolean field: true only for JSON true.
void black_combo(Dialog& d, std::string_view key, std::string_view id, std::string_view accurate,
                 std::string_view rich) {
    const Choice choices[] = {{accurate, false}, {rich, true}};
    const std::size_t at = d.b(key) ? 1 : 0;
    choice_combo(d, key, id, 240, choices, at, at);
}

}  // namespace preferences_doc

std::span<const UnitChoice> unit_choices() { return preferences_doc::UNITS; }

namespace preferences_sections {

namespace p = preferences_doc;

void advanced_type(Dialog& d) {
    heading("Character Settings", 12);
    if (!begin_grid("pref_adv", 3)) return;
    cell();
    cell();
    label("Size");
    cell();
    label("Position");
    for (const auto& [name, prefix] : {std::pair{"Superscript:", "adv.superscript"}, {"Subscript:", "adv.subscript"}}) {
        cell();
        label(name);
        cell();
        // Named in refusals by their row and column.
        const std::string_view caption = name;
        const std::string row(caption.substr(0, caption.size() - 1));
        p::field_with(d, row + " Size", std::string(prefix) + "Size", 50, "%", p::between(1, 200));
        cell();
        p::field_with(d, row + " Position", std::string(prefix) + "Position", 50, "%", p::between(-500, 500));
    }
    end_grid();
}

void units(Dialog& d) {
    heading("Ruler Units", 12);
    if (begin_grid("pref_units", 2)) {
        p::grid_row("Horizontal:");
        p::unit_combo(d, "horizontalUnits");
        p::grid_row("Vertical:");
        p::unit_combo(d, "verticalUnits");
        end_grid();
    }
    p::gap();
    heading("Keyboard Increments", 12);
    row_label("Cursor Key:", 80);
    number_field(d, "Cursor Key:", "keyboardIncrement", 80, {.length = true, .least = 0.001});
}

void grids(Dialog& d) {
    heading("Baseline Grid", 12);
    if (begin_grid("pref_bg", 2)) {
        p::grid_row("Color:");
        color_field(d, "bg.color");
        p::number_row(d, "Start:", "bg.start", 80, length_rule());
        p::grid_row("Relative To:");
        const p::Choice relative[] = {{"Top of Page", "topOfPage"}, {"Top Margin", "topMargin"}};
        // Only the exact texts select an entry; the closed text is Top of Page unless Top Margin.
        const std::string r = d.s("bg.relativeTo");
        const std::optional<std::size_t> at = r == "topOfPage" ? std::optional<std::size_t>(0)
                                              : r == "topMargin" ? std::optional<std::size_t>(1)
                                                                 : std::nullopt;
        p::choice_combo(d, "bg.relativeTo", "bg_rel", COMBO_WIDTH, relative, at.value_or(0), at);
        p::number_row(d, "Increment Every:", "bg.increment", 80, {.length = true, .least = p::LEAST_GRID_STEP});
        p::grid_row("View Threshold:");
        p::field_with(d, "View Threshold:", "bg.viewThreshold", 50, "%", p::between(5, 4000));
        end_grid();
    }
    p::gap();
    heading("Document Grid", 12);
    if (begin_grid("pref_grid", 2)) {
        p::grid_row("Color:");
        color_field(d, "grid.color");
        p::number_row(d, "Horizontal Gridline Every:", "grid.horizontal", 80,
                      {.length = true, .least = p::LEAST_GRID_STEP});
        p::number_row(d, "Vertical Gridline Every:", "grid.vertical", 80, {.length = true, .least = p::LEAST_GRID_STEP});
        p::number_row(d, "Subdivisions:", "grid.subdivisions", 50, count_rule(1, 100));
        end_grid();
    }
    check(d, "grid.inBack", "Grids in Back");
}

void guides(Dialog& d) {
    heading("Color", 12);
    if (begin_grid("pref_guides", 2)) {
        for (const auto& [name, key] : {std::pair{"Margins:", "marginColor"}, {"Columns:", "columnColor"},
                                        {"Bleed:", "bleedColor"}, {"Slug:", "slugColor"}}) {
            p::grid_row(name);
            color_field(d, key);
        }
        end_grid();
    }
    p::gap();
    heading("Pasteboard Options", 12);
    if (begin_grid("pref_pb", 2)) {
        p::number_row(d, "Horizontal Margins:", "pasteboard.h", 80, length_rule());
        p::number_row(d, "Vertical Margins:", "pasteboard.v", 80, length_rule());
        end_grid();
    }
    p::gap();
    check(d, "snap.alignEdges", "Align to Object Edges");
    check(d, "snap.alignCenters", "Align to Object Centers");
    check(d, "snap.dimensions", "Smart Dimensions");
    check(d, "snap.spacing", "Smart Spacing");
    row_label("Snap to Zone", 80);
    // The zone has no upper bound of its own: the drag's is far beyond any page.
    const widgets::DragField drag{.id = "snap.zone",
                                  .key = "snap.zone",
                                  .value = d.n("snap.zone").value_or(4),
                                  .min = 0,
                                  .max = 1e6,
                                  .speed = 0.1,
                                  .kind = widgets::NumKind::Plain({}, 1),
                                  .width = 80};
    if (const widgets::DragField::Moved moved = widgets::DragField::show(drag); moved.value)
        d.fields.insert_or_assign("snap.zone", *moved.value);
}

void dictionary(Dialog& d) {
    heading("User Dictionary (this document)", 12);
    label("Words, one per line:");
    lines_editor(d, "userWords", 170);
}

void black(Dialog& d) {
    heading("Options for Black on RGB and Grayscale Devices", 12);
    row_label("On Screen:", 240);
    p::black_combo(d, "richBlack", "pref_black", "Display All Blacks Accurately", "Display All Blacks as Rich Black");
    row_label("Printing / Exporting:", 240);
    p::black_combo(d, "richBlackOutput", "pref_black_out", "Output All Blacks Accurately",
                   "Output All Blacks as Rich Black");
    if (!d.fields.contains("overprintBlack")) return;
    p::gap();
    heading("[Black] Overprint", 12);
    check(d, "overprintBlack", "Overprint [Black] Swatch at 100%");
}

}  // namespace preferences_sections

}  // namespace brivane::ui::dialogs
