/*
 * Draws the table panel from a single `table.get` answer per frame and sends edits back as
 * commands. `read_view` first turns the loosely typed answer into a `TableView`, with defaults for
 * what is absent, and the sections of `show` then read that view from top to bottom. It is not
 * read again after a command, so the rest of that frame still shows the earlier answer. The
 * arithmetic on typed numbers sits in small functions that draw nothing, and these decide which
 * command runs and with what arguments.
 */
#include "ui/panels/table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "doc/styles/table_styles.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/kit/widgets.h"
#include "ui/panels/action_buttons.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::table {

namespace table_parts {

// A member read as a number; none when absent or of another type.
std::optional<double> number_of(const json::Value& v, std::string_view key) {
    if (!v.is_object()) return std::nullopt;
    const auto it = v.find(key);
    if (it == v.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// A member read as a non-negative integer; none when absent, negative or of another type.
std::optional<std::uint64_t> index_of(const json::Value& v, std::string_view key) {
    if (!v.is_object()) return std::nullopt;
    const auto it = v.find(key);
    if (it == v.end()) return std::nullopt;
    // JSON integers may be held as signed or unsigned, so both forms are accepted: 3 is read
    // either way, while -1 and 3.0 give none.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

// Absent, wrongly typed and empty text all come back as the empty string, so callers need only one
// test before using a default.
std::string text_of(const json::Value& v, std::string_view key) {
    if (!v.is_object()) return {};
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a reference into `v`, or to a shared null when there is no such member. The caller must
// keep `v` alive, and calls can be chained without testing each step.
const json::Value& member_of(const json::Value& v, std::string_view key) {
    static const json::Value none;
    if (!v.is_object()) return none;
    const auto it = v.find(key);
    return it == v.end() ? none : *it;
}

// The result is always an array, so callers may take its size or loop over it directly; a missing
// member behaves like an empty list.
const json::Value& array_of(const json::Value& v, std::string_view key) {
    static const json::Value empty = json::Value::array();
    const json::Value& m = member_of(v, key);
    return m.is_array() ? m : empty;
}

// What the panel reads of one `table.get` answer.
struct TableView {
    // Both lists point into the answer or to the shared empty array, and `read_view` always sets
    // them. The answer must outlive the view.
    const json::Value* rows = nullptr;
    const json::Value* columns = nullptr;
    // The first row and column of the target range, counted from 0. The panel shows the values
    // found at this position.
    std::uint64_t r0 = 0, c0 = 0;
    // A copy of the answer's table reference, handed back unchanged in commands that must name the
    // table.
    json::Value table;
    const json::Value* cell = nullptr;  // the cell owning (r0, c0), if one does
    std::string style;
    bool alt_rows = false;
    bool repeat_header = true;
    // Left empty when the answer holds no number, so that the field can show blank instead of a
    // made-up 0.
    std::optional<double> header_rows, footer_rows;
};

// Tolerates any missing part: no range means row 0 and column 0, no style means the basic table,
// and no options leave the defaults of `TableView` standing.
TableView read_view(const json::Value& answer) {
    TableView v;
    v.rows = &array_of(answer, "rows");
    v.columns = &array_of(answer, "columns");
    const json::Value& range = member_of(answer, "range");
    v.r0 = index_of(range, "r0").value_or(0);
    v.c0 = index_of(range, "c0").value_or(0);
    v.table = member_of(answer, "table");
    // Looks for the cell that starts exactly at the target position. A cell without a valid row or
    // column never matches, and if none does, `cell` stays null and the cell sections use their
    // defaults.
    for (const json::Value& cell : array_of(answer, "cells"))
        if (index_of(cell, "row") == v.r0 && index_of(cell, "col") == v.c0) {
            v.cell = &cell;
            break;
        }
    v.style = text_of(answer, "style");
    if (v.style.empty()) v.style = std::string(doc::BASIC_TABLE);
    const json::Value& options = member_of(answer, "options");
    if (options.is_object()) {
        // Alternating fills count as on when the member is there and not null, whatever it
        // contains. Null is also what the checkbox in `show` sends to turn them off.
        v.alt_rows = options.contains("altRows") && !options["altRows"].is_null();
        const json::Value& repeat = member_of(options, "repeatHeader");
        v.repeat_header = repeat.is_boolean() ? repeat.get<bool>() : true;
    }
    v.header_rows = number_of(answer, "headerRows");
    v.footer_rows = number_of(answer, "footerRows");
    return v;
}

// Runs a command whose failure the panel reports under its own prefix.
void run_prefixed(BrivaneApp& app, std::string_view id, json::Value args) {
    // The arguments are moved into the command and must not be used afterwards. The status text is
    // written only on failure.
    if (auto r = app.run(id, std::move(args)); !r)
        app.status(i18n::fill(app.ui_state.language, "Table: {}", i18n::tr(app.ui_state.language, r.error())));
}

void heading(std::string_view english) { detail::text_label(english, 11, theme::current().text); }

// A heading as the next item of a flowing row.
void heading_in(interactive::Flow& row, std::string_view english) {
    // A flowing row is told an item's width before the item is drawn, so the measured size must
    // match that of the text drawn next.
    row.next(detail::text_size(english, 11).x);
    heading(english);
}

// A small button as the next item of a flowing row; true when clicked.
bool small_in(interactive::Flow& row, std::string_view english, bool enabled = true) {
    row.next(interactive::small_button_width(english));
    return interactive::small_button(english, enabled);
}

widgets::NumField number_field(const char* id, std::optional<double> value, widgets::NumKind kind, float width) {
    widgets::NumField f;
    f.id = id;
    f.value = value;
    f.kind = std::move(kind);
    f.width = width;
    return f;
}

// The Rows or Columns field: a whole number, raised to 1, refused above what the table can take.
widgets::NumField count_field(const char* id, std::uint64_t current, std::uint64_t across) {
    widgets::NumField f =
        number_field(id, static_cast<double>(current), widgets::NumKind::Plain("", 0).refusing_above(), 52);
    f.min = 1;
    // The limit depends on the other dimension as well, so the two fields must pass their counts
    // in opposite order.
    f.max = static_cast<double>(count_bound(current, across));
    return f;
}

// The Header Rows or Footer Rows field: rows the table has, leaving one body row beside the
// `other` region's; a count past them is refused (rows are added by Insert Row alone).
widgets::NumField region_field(const char* id, const char* label, std::optional<double> value,
                               std::optional<double> other, std::uint64_t rows) {
    widgets::NumField f = number_field(id, value, widgets::NumKind::Count(), 40);
    f.label = label;
    f.min = 0;
    // An absent or negative count for the other region takes no rows.
    const double taken = std::max(0.0, other.value_or(0.0));
    // With 5 rows and 1 taken by the other region, at most 5 - 1 - 1 = 3 remain. The sum is done
    // in doubles, so a table without rows gives -1, raised to 0, where unsigned numbers would
    // wrap.
    f.max = std::max(0.0, static_cast<double>(rows) - 1 - taken);
    return f;
}

// A selectable text button, marked when `selected`; logged as a "selectable" under its key.
bool selectable_button(std::string_view english, bool selected) {
    const std::string shown = kit::shown_text(english);
    // ImGui takes the id from "###" onwards, so it rests on the English text and stays the same
    // when the interface language changes.
    const std::string id = shown + "###" + std::string(english);
    // The width is given because ImGui would otherwise stretch the item over the rest of the line,
    // leaving no room for its neighbours.
    ImGui::Selectable(id.c_str(), selected, 0, ImVec2(ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x, 0));
    // Reads the response of the item just drawn, so nothing else may be drawn between the two
    // lines.
    const bool clicked = kit::response().clicked;
    kit::log_item("selectable", english, shown, true, selected);
    return clicked;
}

// The style row of `kind` ("table" or "cell"): heading, drop-down of the document's styles, "+".
void style_row(BrivaneApp& app, std::string_view label, const char* kind, const std::vector<std::string>& names,
               const std::string& current, const json::Value& table) {
    interactive::Flow row;
    heading_in(row, label);
    // Stays empty when the current style is not among the names. The drop-down is still given the
    // current name as its text.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == current) selected = i;
    // Two ids are pushed because the table and cell rows draw the same widgets; `kind` keeps them
    // apart.
    ImGui::PushID("tp_style");
    ImGui::PushID(kind);
    row.next(130);
    const std::optional<std::size_t> picked = widgets::dropdown_list(current, names, selected, 130);
    row.next(20);
    const bool create = icon_button("plus", fmt::format("New {}", label));
    ImGui::PopID();
    ImGui::PopID();
    if (picked && *picked < names.size()) {
        // A table style goes to the table; a cell style to the cells selected (or the cell of the
        // caret), the whole table only when no cell is.
        json::Value args{{"name", names[*picked]}};
        const engine::DocState* state = app.session.active_state();
        // True for selected cells or a caret inside a cell. A caret in a footnote does not count,
        // although it too is recorded in the text selection's `cell`.
        const bool in_cells = state && (state->selection.cells || (state->selection.text && state->selection.text->cell &&
                                                                   !state->selection.text->cell->is_footnote()));
        if (std::string_view(kind) == "table" || !in_cells) args["table"] = table;
        (void)app.run(fmt::format("style.{}.apply", kind), std::move(args));
    }
    // Handled after the ids are popped, so this return leaves ImGui's id stack balanced.
    if (!create) return;
    if (std::string_view(kind) == "table") (void)app.run("style.table.create", {{"name", panels::new_style_name(app, "table")}});
    else (void)app.run("style.cell.create", {{"name", panels::new_style_name(app, "cell")}, {"fromSelection", true}});
}

void empty_state() {
    detail::wrapped_hint("Place the insertion point in a table, or create one.");
}

}  // namespace table_parts

std::uint64_t count_target(double typed, std::uint64_t current) {
    // The sum could pass the largest 64-bit number and wrap to a small one, so near that end the
    // current count itself is the limit.
    const std::uint64_t most = current > std::numeric_limits<std::uint64_t>::max() - MAX_ADDED ? current : current + MAX_ADDED;
    const std::int64_t n = widgets::saturate<std::int64_t>(std::round(typed));
    // Must come before the conversion to unsigned below, where a negative number would turn into a
    // huge one.
    if (n < 1) return 1;
    return std::min(static_cast<std::uint64_t>(n), most);
}

// The largest count the field accepts: what one edit may add, or what the cell limit allows for
// the other dimension, whichever is smaller. It is never below the current count, so a table
// already at or past the limit still shows a valid value.
std::uint64_t count_bound(std::uint64_t current, std::uint64_t across) {
    const std::uint64_t added =
        current > std::numeric_limits<std::uint64_t>::max() - MAX_ADDED ? current : current + MAX_ADDED;
    // Rows times columns must stay within the cell limit, so the limit is divided by the other
    // dimension. An empty one counts as 1 to avoid dividing by zero.
    const std::uint64_t cells = engine::cmd::table::MAX_TABLE_CELLS / std::max<std::uint64_t>(across, 1);
    return std::max(current, std::min(added, cells));
}

// Below 0 gives 0, tested before the unsigned conversion, and above `MAX_REGION_ROWS` gives that
// limit. This applies in addition to the field's own range.
std::uint64_t region_rows(double typed) {
    const std::int64_t n = widgets::saturate<std::int64_t>(typed);
    if (n < 0) return 0;
    return std::min(static_cast<std::uint64_t>(n), MAX_REGION_ROWS);
}

// Turns a new count into one insert or delete at the end of the table, or into nothing when the
// count stays the same. From 5 rows, typing 8 inserts 3 below row index 4, and typing 3 deletes
// indexes 3 to 4.
std::optional<CountChange> count_change(bool rows, double typed, std::uint64_t current, const json::Value& table) {
    // Without this, `current - 1` below would wrap around for an empty table.
    if (current == 0) return std::nullopt;
    const std::uint64_t target = count_target(typed, current);
    const char* range = rows ? "rows" : "cols";
    // The range names only the last row or column, as first and last index; `count` says how many
    // follow it. The braces with two numbers make a JSON array, while those that start with a text
    // make a named member.
    if (target > current)
        return CountChange{rows ? "table.insertRow" : "table.insertColumn",
                           {{"table", table},
                            {range, {current - 1, current - 1}},
                            {"where", rows ? "below" : "right"},
                            {"count", target - current}}};
    // The range includes both ends. Since the target is at least 1, the first row or column always
    // survives.
    if (target < current)
        return CountChange{rows ? "table.deleteRow" : "table.deleteColumn",
                           {{"table", table}, {range, {target, current - 1}}}};
    return std::nullopt;
}

// Builds the full list of four insets with one replaced. Missing ones are filled with 4, so [2, 3]
// with 6 at index 3 becomes [2, 3, 4, 6].
json::Value inset_args(std::vector<double> current, std::size_t index, double value) {
    while (current.size() < 4) current.push_back(4);
    // An index past the list changes nothing. Negative values, and NaN because the comparison is
    // false for it, become 0.
    if (index < current.size()) current[index] = value > 0 ? value : 0;
    json::Value out = json::Value::array();
    for (double v : current) out.push_back(v);
    return out;
}

void show(BrivaneApp& app) {
    using namespace table_parts;
    const auto answer = app.session.execute("table.get", json::Value::object());
    const engine::DocState* state = app.session.active_state();
    // A refused question is taken to mean that there is no table to show, so the hint and the
    // create button replace the whole panel.
    if (!answer || !state || !state->doc) {
        empty_state();
        ImGui::Dummy(ImVec2(1, 6));
        if (kit::button("Create Table…").clicked) (void)app.run("app.insertTableDialog", json::Value::object());
        return;
    }
    const doc::Document& d = *state->doc;
    const TableView v = read_view(*answer);
    // The counts come from the lengths of the two lists, so a missing list counts as 0 and the
    // guards below have to allow for that.
    const std::uint64_t nrows = v.rows->size(), ncols = v.columns->size();
    const widgets::NumKind length = widgets::NumKind::Measure(d.settings->horizontalUnits);

    // Cell type.
    {
        interactive::Flow row;
        heading_in(row, "Cell Type");
        if (small_in(row, "Graphic…")) run_prefixed(app, "app.graphicCell", json::Value::object());
        if (small_in(row, "Text")) (void)app.run("table.textCell", json::Value::object());
    }

    // Moves of the first target row and column, each only while it stays inside the table.
    interactive::Flow move_row;
    heading_in(move_row, "Move");
    struct Move {
        const char* label;
        const char* id;
        std::uint64_t from;
        // Says that the index goes up, not that the arrow does: "Row ↓" has it set and moves from
        // 2 to 3.
        bool up;
        bool enabled;
    };
    // The `enabled` tests also protect the arithmetic below: `from - 1` is reached only when
    // `from` is above 0, so the unsigned value cannot wrap.
    const Move moves[] = {
        {"Row ↑", "table.moveRow", v.r0, false, v.r0 > 0},
        {"Row ↓", "table.moveRow", v.r0, true, v.r0 + 1 < nrows},
        {"Col ←", "table.moveColumn", v.c0, false, v.c0 > 0},
        {"Col →", "table.moveColumn", v.c0, true, v.c0 + 1 < ncols},
    };
    for (const Move& m : moves) {
        if (small_in(move_row, m.label, m.enabled))
            run_prefixed(app, m.id, {{"from", m.from}, {"to", m.up ? m.from + 1 : m.from - 1}});
    }

    // Styles.
    std::vector<std::string> table_styles, cell_styles;
    for (const doc::TableStyle& s : d.styles->table) table_styles.push_back(s.name);
    for (const doc::CellStyle& s : d.styles->cell) cell_styles.push_back(s.name);
    // Without an owning cell, or with a cell that names no style, the row shows the "no cell
    // style" entry.
    std::string cell_style = v.cell ? text_of(*v.cell, "style") : std::string();
    if (cell_style.empty()) cell_style = std::string(doc::NO_CELL_STYLE);
    style_row(app, "Table Style", "table", table_styles, v.style, v.table);
    style_row(app, "Cell Style", "cell", cell_styles, cell_style, v.table);

    // Rows and columns, row height and column width.
    const json::Value no_row;
    // Past the end of the list, a named null value stands in, so the readers below return none and
    // the fields stay blank. It has to be a variable because `row` is only a reference.
    const json::Value& row = v.r0 < nrows ? (*v.rows)[v.r0] : no_row;
    const json::Value& column = v.c0 < ncols ? (*v.columns)[v.c0] : no_row;
    // Four columns, or two (each label above its field's row) when four would pass the edge.
    const auto text_w = [](std::string_view english) { return detail::text_size(english, 11).x; };
    // Adds up the four columns: the widest left label, the 70 wide mode list, the larger of
    // "Columns" and the 64 wide measure fields, and the 52 wide count field. Then comes the cell
    // padding of 3 on both sides, 6 for each of the 4 columns. A width changed below must be
    // changed here too.
    const float four = std::max({text_w("Rows"), text_w("Row Height"), text_w("Column Width")}) + 70 +
                       std::max(text_w("Columns"), 64.0f) + 52 + 4 * 6;
    const bool narrow = four > ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3, 3));
    if (ImGui::BeginTable("table_panel", narrow ? 2 : 4, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        heading("Rows");
        ImGui::TableNextColumn();
        // The typed values are only collected while the grid is being drawn; their commands run
        // once it has been closed.
        const auto rows_typed = widgets::NumField::show(count_field("tp_rows", nrows, ncols));
        ImGui::TableNextColumn();
        heading("Columns");
        ImGui::TableNextColumn();
        const auto cols_typed = widgets::NumField::show(count_field("tp_cols", ncols, nrows));

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        heading("Row Height");
        ImGui::TableNextColumn();
        // Any mode other than "exactly", including none, is shown as "At Least".
        const bool exactly = text_of(row, "mode") == "exactly";
        const std::vector<std::string> modes{kit::shown_text("At Least"), kit::shown_text("Exactly")};
        ImGui::PushID("tp_rowmode");
        const auto mode = widgets::dropdown_list(modes[exactly ? 1 : 0], modes, exactly ? 1 : 0, 70);
        ImGui::PopID();
        // With two columns, the mode list ends the line, so the label column of the next line is
        // skipped to put the height below the list. With four, the height simply takes the third
        // column.
        if (narrow) ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        const auto height = widgets::NumField::show(number_field("tp_rowh", number_of(row, "height"), length, 64));

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        heading("Column Width");
        // With four columns, the second is skipped so that the width stands under the height. With
        // two, the field follows its label directly.
        if (!narrow) ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        const auto width = widgets::NumField::show(number_field("tp_colw", number_of(column, "width"), length, 64));
        ImGui::EndTable();

        if (rows_typed)
            if (auto change = count_change(true, *rows_typed, nrows, v.table)) (void)app.run(change->id, change->args);
        if (cols_typed)
            if (auto change = count_change(false, *cols_typed, ncols, v.table)) (void)app.run(change->id, change->args);
        // Sent only when the choice differs from the present mode, so picking the same entry again
        // runs nothing.
        if (mode && *mode != (exactly ? 1u : 0u))
            (void)app.run("table.setRowHeight", {{"mode", *mode == 1 ? "exactly" : "atLeast"}});
        // Mode and height are sent separately, each without the other, so an edit carries only
        // what was changed.
        if (height) (void)app.run("table.setRowHeight", {{"height", *height}});
        if (width) (void)app.run("table.setColumnWidth", {{"width", *width}});
    }
    // Outside the `if` because the style was pushed before `BeginTable`, whether or not that
    // returned true.
    ImGui::PopStyleVar();

    // The first target cell's text placement.
    ImGui::Dummy(ImVec2(1, 8));
    widgets::rule();
    heading("Cell Text");
    // Empty without an owning cell, and then none of the four buttons is marked.
    const std::string vj = v.cell ? text_of(*v.cell, "vj") : std::string();
    const std::pair<const char*, const char*> placements[] = {
        {"Top", "top"}, {"Center", "center"}, {"Bottom", "bottom"}, {"Justify", "justify"}};
    interactive::Flow placement_row;
    for (std::size_t i = 0; i < std::size(placements); ++i) {
        placement_row.next(interactive::small_button_width(placements[i].first));
        if (selectable_button(placements[i].first, vj == placements[i].second))
            (void)app.run("table.setCell", {{"vj", placements[i].second}});
    }
    std::vector<double> insets;
    // The cell's own insets are used when it has a list, skipping entries that are not numbers;
    // otherwise all four are shown as 4, the same value `inset_args` fills in.
    if (v.cell && member_of(*v.cell, "insets").is_array()) {
        for (const json::Value& n : (*v.cell)["insets"])
            if (n.is_number()) insets.push_back(n.get<double>());
    } else {
        insets = {4, 4, 4, 4};
    }
    ImGui::Dummy(ImVec2(1, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3, 3));
    if (ImGui::BeginTable("table_insets", 4, ImGuiTableFlags_SizingFixedFit)) {
        const char* sides[] = {"Top", "Left", "Bottom", "Right"};
        // Holds the side and its new value until the grid is closed. The command then gets all
        // four insets, not just the edited one.
        std::optional<std::pair<std::size_t, double>> edited;
        for (std::size_t i = 0; i < 4; ++i) {
            // Two sides to a line: Top and Left, then Bottom and Right. The order of `sides` is
            // also the order of the inset list, so changing it would write values to the wrong
            // side.
            if (i % 2 == 0) ImGui::TableNextRow();
            ImGui::TableNextColumn();
            heading(sides[i]);
            ImGui::TableNextColumn();
            const std::string id = fmt::format("tp_inset{}", i);
            // A side the cell's list is too short for shows blank, although an edit of another
            // side sends 4 for it.
            const std::optional<double> shown = i < insets.size() ? std::optional<double>(insets[i]) : std::nullopt;
            if (auto typed = widgets::NumField::show(number_field(id.c_str(), shown, length, 56))) edited = {i, *typed};
        }
        ImGui::EndTable();
        if (edited) (void)app.run("table.setCell", {{"insets", inset_args(insets, edited->first, edited->second)}});
    }
    ImGui::PopStyleVar();

    // Structure.
    ImGui::Dummy(ImVec2(1, 8));
    widgets::rule();
    // These commands run without arguments, so it is left to them which cells, rows or columns
    // they act on. The deletes that `count_change` builds name their range instead.
    const std::pair<const char*, const char*> actions[][2] = {
        {{"Merge Cells", "table.merge"}, {"Unmerge", "table.unmerge"}},
        {{"Insert Row", "table.insertRowBelow"}, {"Insert Column", "table.insertColumnRight"}},
        {{"Delete Row", "table.deleteRow"}, {"Delete Column", "table.deleteColumn"}},
    };
    for (const auto& pair : actions) {
        interactive::Flow row;
        for (const auto& [label, id] : pair) {
            row.next(interactive::small_button_width(label));
            if (kit::button(label).clicked) (void)app.run(id, json::Value::object());
        }
    }

    // Options.
    ImGui::Dummy(ImVec2(1, 8));
    widgets::rule();
    bool alt = v.alt_rows;
    if (kit::checkbox("Alternating Row Fills", alt).clicked) {
        // Stays null when the box is off, and that null is sent to remove the fills. When on, a
        // fixed pattern is sent: one row of 10% black, then one without fill.
        json::Value fills;
        if (alt)
            fills = {{"first", 1}, {"firstColor", "[Black]"}, {"firstTint", 0.1}, {"next", 1}, {"nextColor", "[None]"}};
        (void)app.run("table.options", {{"altRows", fills}});
    }
    bool repeat = v.repeat_header;
    if (kit::checkbox("Repeat Header Rows", repeat).clicked) (void)app.run("table.options", {{"repeatHeader", repeat}});
    interactive::Flow region_row;
    heading_in(region_row, "Header Rows");
    region_row.next(40);
    // Each region's limit depends on the other's count, so the two calls pass the same two values
    // in opposite order.
    const auto header = widgets::NumField::show(
        table_parts::region_field("tp_hdr", "Header Rows", v.header_rows, v.footer_rows, nrows));
    heading_in(region_row, "Footer Rows");
    region_row.next(40);
    const auto footer = widgets::NumField::show(
        table_parts::region_field("tp_ftr", "Footer Rows", v.footer_rows, v.header_rows, nrows));
    // The typed number goes through `region_rows` so that the command receives a whole number
    // within its limit, not the field's double.
    if (header) (void)app.run("table.options", {{"headerRows", region_rows(*header)}});
    if (footer) (void)app.run("table.options", {{"footerRows", region_rows(*footer)}});
}

}  // namespace brivane::ui::panels::table
