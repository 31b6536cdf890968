// The table commands over the grid: inserting, deleting and moving rows and columns, their
// heights and widths, merging, unmerging and splitting cells. The grid work itself is the
// table model's; these handlers pick the index and count, and keep the selection on its cells.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/lengths.h"
#include "engine/cmd/tables.h"

namespace brivane::engine::cmd::table {
namespace {

// Each handler resolves its target range, settles the index, count or size from the parameters,
// and runs the change on the table inside `edit_table`. Inserting moves the caret and selected
// cells afterwards with `shift_selection`, and merging puts the caret into the merged cell. Ranges
// include both ends, so the place after a range is its last index plus one. Sizes and counts out
// of bounds are clamped, and the answer gets a warning once the edit has succeeded.
constexpr std::string_view GRID_OUT_OF_RANGE = "result out of range";

using Change = std::expected<json::Value, std::string>;

// The most rows or columns one insertion adds.
constexpr std::uint64_t MAX_INSERTED = 1000;

// The number of rows or columns to insert: 1 when absent (the check before every command refused
// anything but a whole number); 0 counts as 1, more than 1000 as 1000, and the answer says so.
std::size_t count_param(const json::Value& params) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(id_param(params, "count").value_or(1), 1, MAX_INSERTED));
}

// The bounds must stay those of `count_param`, or the warning would disagree with the number
// really inserted. A failed result passes through as it is.
EngineResult<json::Value> count_said(EngineResult<json::Value> done, const json::Value& params) {
    if (done) put_warning(*done, clamp_warning("count", params, 1.0, double(MAX_INSERTED)));
    return done;
}

// Null when there is no active document, story or table by that id. The pointer leads into the
// document itself, so callers use it for a look before their edit and do not hold it across one.
const doc::Table* find_table(const Session& session, const TableTarget& t) {
    const DocState* s = session.active_state();
    const doc::Story* story = s ? s->doc->story(t.story) : nullptr;
    if (!story) return nullptr;
    const auto found = story->tables.find(t.table);
    return found == story->tables.end() ? nullptr : found->second.get();
}

// After `count` rows (columns) went in at `at` of the target table, the caret's cell and the
// selected cells at or after `at` move with them.
void shift_selection(Session& session, const TableTarget& t, std::size_t at, std::size_t count, bool rows) {
    DocState* s = session.active_state();
    if (!s) return;
    doc::Selection& sel = s->selection;
    if (sel.text && is_table_cell(*sel.text) && sel.text->cell->table == t.table) {
        // Taken by reference, so the addition below changes the selection itself. With 2 rows
        // inserted at 1, a caret in row 3 moves to row 5 and one in row 0 stays.
        std::uint64_t& index = rows ? sel.text->cell->row : sel.text->cell->col;
        if (index >= at) index += count;
    }
    if (sel.cells && sel.cells->table == t.table) {
        doc::CellRange& r = sel.cells->range;
        // Both ends move on their own, so an insertion inside the range widens it: rows 1 to 3
        // with 2 rows inserted at 2 become 1 to 5.
        for (std::uint64_t* index : rows ? std::array{&r.r0, &r.r1} : std::array{&r.c0, &r.c1})
            if (*index >= at) *index += count;
    }
}

json::Value count_value(std::string_view key, std::size_t n) {
    json::Value out = json::Value::object();
    out[std::string(key)] = n;
    return out;
}

// Deletes the target rows (columns), or the whole table when the range takes all of them.
EngineResult<json::Value> delete_band(Session& session, const json::Value& params, bool rows) {
    const std::string_view name = rows ? "table.deleteRow" : "table.deleteColumn";
    auto t = target(session, params, name);
    if (!t) return std::unexpected(t.error());
    if (const doc::Table* table = find_table(session, *t)) {
        // True when the range starts at 0 and reaches the last row or column: in a table of 3
        // rows, 0 to 2. This has to be settled before the edit, since `delete_table` is a command
        // of its own that takes the same parameters.
        const bool all = rows ? t->range.r0 == 0 && t->range.r1 + 1 >= table->rows.size()
                              : t->range.c0 == 0 && t->range.c1 + 1 >= table->columns.size();
        if (all) return delete_table(session, params);
    }
    return edit_table(session, name, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        if (rows) {
            // The model takes a start and a number, so an inclusive range of 1 to 2 becomes start
            // 1, number 2. The count in the answer is read after the deletion.
            table.delete_rows(tt.range.r0, tt.range.r1 - tt.range.r0 + 1);
            return count_value("rows", table.rows.size());
        }
        table.delete_cols(tt.range.c0, tt.range.c1 - tt.range.c0 + 1);
        return count_value("columns", table.columns.size());
    });
}

}  // namespace

EngineResult<json::Value> insert_row(Session& session, const json::Value& params, int mode) {
    auto t = target(session, params, "table.insertRow");
    if (!t) return std::unexpected(t.error());
    // Mode 1 inserts above, mode 2 lets `where` decide, and any other mode, or a `where` other
    // than "above", inserts below.
    const bool above = mode == 1 || (mode == 2 && str_param(params, "where") == "above");
    const std::size_t count = count_param(params);
    // For rows 2 to 3 this is 2 above or 4 below. Inserting above therefore pushes the whole
    // target range down, while inserting below leaves it in place.
    const std::size_t at = above ? t->range.r0 : t->range.r1 + 1;
    auto done = edit_table(session, "table.insertRow", *t, [&](doc::Table& table, const TableTarget&) -> Change {
        table.insert_rows(at, count);
        return count_value("rows", table.rows.size());
    });
    // Only after a successful edit, and with the same index and count, or the selection would
    // point at other cells than before.
    if (done) shift_selection(session, *t, at, count, true);
    return count_said(std::move(done), params);
}

EngineResult<json::Value> insert_col(Session& session, const json::Value& params, int mode) {
    auto t = target(session, params, "table.insertColumn");
    if (!t) return std::unexpected(t.error());
    bool left = mode == 1 || (mode == 2 && str_param(params, "where") == "left");
    // Columns are counted from the right in a right-to-left table, so the visual left is the side
    // of the higher index. There, inserting left of columns 1 to 2 goes in at 3 instead of 1.
    if (const doc::Table* table = find_table(session, *t);
        table && table->options.direction == doc::TextDirection::RightToLeft)
        left = !left;
    const std::size_t count = count_param(params);
    const std::optional<double> width = number_param(params, "width");
    const std::size_t at = left ? t->range.c0 : t->range.c1 + 1;
    auto done = edit_table(session, "table.insertColumn", *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        double w = width.value_or(0.0);
        // Without a width the new columns copy the first target column, its index held within the
        // table. A table without columns has none to copy, and the width stays 0.
        if (!width && !table.columns.empty())
            w = table.columns[std::min<std::size_t>(tt.range.c0, table.columns.size() - 1)].width;
        table.insert_cols(at, count, w);
        return count_value("columns", table.columns.size());
    });
    if (done) shift_selection(session, *t, at, count, false);
    return count_said(std::move(done), params);
}

EngineResult<json::Value> delete_rows(Session& session, const json::Value& params) {
    return delete_band(session, params, true);
}

EngineResult<json::Value> delete_cols(Session& session, const json::Value& params) {
    return delete_band(session, params, false);
}

EngineResult<json::Value> move_rc(Session& session, const json::Value& params, bool rows) {
    constexpr std::string_view NAME = "table.move";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    const std::optional<std::uint64_t> to = id_param(params, "to");
    if (!to) return std::unexpected(bad(NAME, "`to` required"));
    // Without `from`, the first row or column of the target range is moved; a longer range still
    // moves just that one.
    const std::uint64_t from = id_param(params, "from").value_or(rows ? t->range.r0 : t->range.c0);
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget&) -> Change {
        // The table model decides whether the two indexes can be used, and its own error is passed
        // on as the reason.
        const doc::TableStatus moved = rows ? table.move_row(from, *to) : table.move_col(from, *to);
        if (!moved) return std::unexpected(moved.error());
        json::Value out = json::Value::object();
        out["from"] = from;
        out["to"] = *to;
        return out;
    });
}

EngineResult<json::Value> set_row_height(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.setRowHeight";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    std::optional<double> height = number_param(params, "height");
    // Clamped before the edit, so every row gets the same value; the warning further down compares
    // the original parameter with these same bounds.
    if (height) height = std::clamp(*height, 0.0, 10000.0);
    std::optional<doc::RowHeightMode> mode;
    if (const auto m = str_param(params, "mode")) {
        if (*m == "atLeast") mode = doc::RowHeightMode::AtLeast;
        else if (*m == "exactly") mode = doc::RowHeightMode::Exactly;
        else return std::unexpected(bad(NAME, said("unknown mode `{}`", *m)));
    }
    // Either one is enough: a mode alone changes how the height is applied and leaves the height
    // itself as it was.
    if (!height && !mode) return std::unexpected(bad(NAME, "missing height"));
    auto changed = edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        // The row count also bounds the loop, so a range reaching past the table stops at its last
        // row.
        for (std::size_t r = tt.range.r0; r <= tt.range.r1 && r < table.rows.size(); ++r) {
            if (height) table.rows[r].height = *height;
            if (mode) table.rows[r].mode = *mode;
        }
        return json::Value();
    });
    if (changed) put_warning(*changed, clamp_warning("height", params, 0.0, 10000.0));
    return changed;
}

EngineResult<json::Value> set_col_width(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.setColumnWidth";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    const std::optional<double> width = number_param(params, "width");
    if (!width) return std::unexpected(bad(NAME, "missing width"));
    // A column is never set narrower than 3 here, so a width of 0 or below becomes 3 and the
    // answer says so.
    const double w = std::clamp(*width, 3.0, 10000.0);
    auto changed = edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        for (std::size_t c = tt.range.c0; c <= tt.range.c1 && c < table.columns.size(); ++c) table.columns[c].width = w;
        return json::Value();
    });
    if (changed) put_warning(*changed, clamp_warning("width", params, 3.0, 10000.0));
    return changed;
}

EngineResult<json::Value> distribute_cols(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.distributeColumns";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        // One past the last column to change, cut to the table. An empty stretch returns early,
        // which also keeps the division below from dividing by zero.
        const std::size_t end = std::min<std::size_t>(tt.range.c1 + 1, table.columns.size());
        if (tt.range.c0 >= end) return json::Value();
        double sum = 0.0;
        for (std::size_t c = tt.range.c0; c < end; ++c) sum += table.columns[c].width;
        // Widths passed through unclamped can add up past the largest number.
        if (!std::isfinite(sum)) return std::unexpected(std::string(GRID_OUT_OF_RANGE));
        // The total width stays the same up to rounding: columns of 30, 60 and 90 add up to 180
        // and become 60 each.
        const double each = sum / static_cast<double>(end - tt.range.c0);
        for (std::size_t c = tt.range.c0; c < end; ++c) table.columns[c].width = each;
        return json::Value();
    });
}

EngineResult<json::Value> merge(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.merge";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    // The caret goes into the merged cell in the frame it was placed in before.
    const DocState* s = session.active_state();
    // Read now because the selection is cleared after the merge, and the frame would be lost with
    // it.
    const std::optional<doc::ItemId> frame = s && s->selection.text ? s->selection.text->frame : std::nullopt;
    using Merged = std::expected<doc::CellRange, Said>;
    auto merged = edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Merged {
        if (doc::TableStatus done = table.merge(tt.range); !done)
            return std::unexpected(
                said("cell range out of bounds ({}\u00d7{} table)", table.rows.size(), table.columns.size()));
        // The rectangle of the merged cell: the range grown over every merged cell it overlaps.
        doc::CellRange r = tt.range;
        const std::vector<doc::Region> regions = table.regions();
        // Growing over one region can make the rectangle touch another that was already passed
        // over, so the passes repeat until one changes nothing. It ends because the rectangle only
        // grows, and never past the regions' own edges.
        for (bool grew = true; grew;) {
            grew = false;
            for (const doc::Region& g : regions) {
                const std::uint64_t last_row = g.row + std::max<std::uint64_t>(g.rowSpan, 1) - 1;
                const std::uint64_t last_col = g.col + std::max<std::uint64_t>(g.colSpan, 1) - 1;
                // Both ends are inclusive: a region ending in row 2 does not overlap a range that
                // starts in row 3, but does overlap one that starts in row 2.
                if (g.row > r.r1 || last_row < r.r0 || g.col > r.c1 || last_col < r.c0) continue;
                const doc::CellRange wider{std::min(r.r0, g.row), std::min(r.c0, g.col), std::max(r.r1, last_row),
                                           std::max(r.c1, last_col)};
                if (wider != r) {
                    r = wider;
                    grew = true;
                }
            }
        }
        return r;
    });
    if (!merged) return std::unexpected(merged.error());
    if (DocState* state = session.active_state()) {
        // The old cell selection is dropped, and the caret goes to the start of the merged cell's
        // text. The address is the corner of the grown rectangle, which can lie above or left of
        // the range asked for.
        state->selection = {};
        state->selection.text = doc::TextSel{t->story, 0, 0, frame, doc::CellAddr{t->table, merged->r0, merged->c0}};
    }
    return json::Value();
}

EngineResult<json::Value> unmerge(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.unmerge";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        // Each slot of the range is passed on, so several merged cells in one range are all
        // handled in one edit.
        for (std::size_t r = tt.range.r0; r <= tt.range.r1; ++r)
            for (std::size_t c = tt.range.c0; c <= tt.range.c1; ++c) table.unmerge(r, c);
        return json::Value();
    });
}

EngineResult<json::Value> split(Session& session, const json::Value& params, bool horizontal) {
    constexpr std::string_view NAME = "table.split";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget& tt) -> Change {
        // Only the first cell of the range is split, however large the range is. The answer then
        // gives the size of the grid as it stands after the split.
        table.split_cell(tt.range.r0, tt.range.c0, horizontal);
        json::Value out = json::Value::object();
        out["cols"] = table.columns.size();
        out["rows"] = table.rows.size();
        return out;
    });
}

}  // namespace brivane::engine::cmd::table
