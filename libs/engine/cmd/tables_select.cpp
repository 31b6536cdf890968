// Moving the selection around tables: selecting cells, rows, columns or the whole table,
// stepping to the next or previous cell, and dropping dragged rows or columns.

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/tables.h"
#include "engine/cmd/text.h"
#include "json/record.h"

namespace brivane::engine::cmd::table {
namespace {

// Resolves a command's table and cells against the active document, then changes the session's
// selection. `select` and `step_cell` build a fresh `doc::Selection`, store it in `DocState` and
// call `bump` after that; `drop_cells` moves rows or columns inside `session.edit` and rewrites
// the range of the selection handed to it there. A drop depends on the range already held in
// `selection.cells` and maps both drag points to cells through `cell_at`. When the points or the
// range do not describe whole rows or columns, the drag is passed on to the text commands.
const doc::Table* find_table(const doc::Document& d, doc::StoryId story, std::uint64_t id) {
    const doc::Story* s = d.story(story);
    if (!s) return nullptr;
    const auto found = s->tables.find(id);
    return found == s->tables.end() ? nullptr : found->second.get();
}

std::optional<doc::ItemId> text_frame(const DocState& s) {
    return s.selection.text ? s.selection.text->frame : std::nullopt;
}

// "from" or "to": [x, y], a missing or non-numeric coordinate counting as 0.
std::optional<geom::Point> drag_point(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    // `[12]` gives (12, 0) and `[]` gives (0, 0); a missing value or a non-array gives no point,
    // which `drop_cells` reports as a required parameter.
    if (!v || !v->is_array()) return std::nullopt;
    const auto coordinate = [&](std::size_t i) {
        return i < v->size() && (*v)[i].is_number() ? (*v)[i].get<double>() : 0.0;
    };
    const double x = coordinate(0), y = coordinate(1);
    return geom::Point(std::isfinite(x) ? x : 0.0, std::isfinite(y) ? y : 0.0);
}

}  // namespace

// Without a known `what`, the range from `target` is kept. "table" passes both tests below, while
// "row" widens the columns and "column" the rows: with 4 rows and 3 columns, a range at row 1,
// column 2 becomes row 1, columns 0 to 2 for "row", and rows 0 to 3, column 2 for "column".
EngineResult<json::Value> select(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.select";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    DocState* s = session.active_state();
    const doc::Table* table = find_table(*s->doc, t->story, t->table);
    // An empty table has to be refused before the next line, where the unsigned `size() - 1` would
    // wrap to a huge index.
    if (!table || table->rows.empty() || table->columns.empty()) return std::unexpected(bad(NAME, "no table"));
    const std::uint64_t last_row = table->rows.size() - 1, last_col = table->columns.size() - 1;
    doc::CellRange& r = t->range;
    const std::optional<std::string> what = str_param(params, "what");
    if (what == "table" || what == "row") r.c0 = 0, r.c1 = last_col;
    if (what == "table" || what == "column") r.r0 = 0, r.r1 = last_row;

    doc::Selection sel;
    sel.cells = doc::TableSel{t->story, t->table, r};
    // The caret goes to the start of the range's top left cell. `text_frame` reads the old
    // selection, so this must run before the assignment that replaces it.
    sel.text = doc::TextSel{t->story, 0, 0, text_frame(*s), doc::CellAddr{t->table, r.r0, r.c0}};
    s->selection = std::move(sel);
    s->bump();
    json::Value out = json::Value::object();
    out["range"] = json::to_value(r);
    out["story"] = t->story.value;
    out["table"] = t->table;
    return out;
}

// Moves to the neighbouring cell in reading order and selects its text. Going back from the first
// cell returns null and leaves the selection alone; going forward from the last one adds a row,
// and `typed` decides how that row is added.
EngineResult<json::Value> step_cell(Session& session, bool forward, bool typed) {
    constexpr std::string_view NAME = "table.nextCell";
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return std::unexpected(bad(NAME, "no caret"));
    // A copy, because story, frame and cell are still needed after the edit and while the
    // selection is being replaced.
    const doc::TextSel text = *s->selection.text;
    if (!is_table_cell(text)) return std::unexpected(bad(NAME, "not in a cell"));
    const std::uint64_t id = text.cell->table;
    const doc::Table* table = find_table(*s->doc, text.story, id);
    if (!table || table->rows.empty() || table->columns.empty() || !table->complete())
        return std::unexpected(bad(NAME, "no table"));
    const std::size_t rows = table->rows.size(), cols = table->columns.size();
    const std::vector<doc::Slot> owners = table->owners();
    // Slots are numbered row by row: with 3 columns, index 4 is row 1, column 1. A slot owned by
    // another slot belongs to that cell, so the steps pass over it.
    const auto owns_itself = [&](std::size_t i) { return owners[i] == doc::Slot{i / cols, i % cols}; };
    // An address beyond the table is pulled back into the grid, so both searches start from an
    // existing slot.
    const std::size_t here =
        std::min<std::uint64_t>(std::min<std::uint64_t>(text.cell->row, rows - 1) * cols + text.cell->col, rows * cols - 1);

    std::optional<doc::Slot> next;
    if (forward) {
        for (std::size_t i = here + 1; i < rows * cols && !next; ++i)
            if (owns_itself(i)) next = doc::Slot{i / cols, i % cols};
    } else {
        // The test lowers the unsigned `i` before the body uses it: the search begins just before
        // `here`, ends with slot 0 and does not run when `here` is 0.
        for (std::size_t i = here; i-- > 0 && !next;)
            if (owns_itself(i)) next = doc::Slot{i / cols, i % cols};
        if (!next) return json::Value();
    }
    if (!next) {
        // Past the last cell a row is appended: from a typed tab inside the typing's own edit,
        // otherwise as an edit of its own ("Insert Row"), so that undo takes it back alone.
        if (typed) {
            const TableTarget at{text.story, id, {rows - 1, 0, rows - 1, 0}};
            auto added = edit_table(session, NAME, at, [&](doc::Table& t, const TableTarget&) {
                t.insert_rows(rows, 1);
                return std::expected<bool, std::string>(true);
            });
            if (!added) return std::unexpected(added.error());
        } else {
            json::Value p = json::Value::object();
            p["story"] = text.story.value;
            p["table"] = id;
            p["rows"] = json::Value::array({rows - 1, rows - 1});
            auto added = session.execute("table.insertRow", p);
            if (!added) return std::unexpected(added.error());
        }
        // `rows` was counted before the insertion, so it is the index of a row added after the
        // last: with rows 0 to 3, the caret goes to row 4.
        next = doc::Slot{rows, 0};
        // The edit may have replaced what the earlier pointers refer to, so the state and, below,
        // the table are fetched again.
        s = session.active_state();
        if (!s) return std::unexpected(EngineError::no_document());
    }
    const doc::Table* now = find_table(*s->doc, text.story, id);
    const std::size_t at = next->first * cols + next->second;
    // Offsets 0 to `length` cover the whole text of the cell; if the cell is not found, the
    // selection is empty at 0.
    const std::size_t length = now && at < now->cells.size() ? now->cells[at].text->text.size() : 0;
    doc::Selection sel;
    sel.text = doc::TextSel{text.story, 0, length, text.frame, doc::CellAddr{id, next->first, next->second}};
    s->selection = std::move(sel);
    s->bump();
    json::Value out = json::Value::object();
    out["col"] = next->second;
    out["row"] = next->first;
    return out;
}

std::optional<CellAt> cell_at(const Session& session, doc::ItemId frame, double x, double y) {
    const std::optional<text::TextHit> hit = text::hit_byte(session, frame, x, y);
    // A footnote hit carries a cell address too, so it has to be ruled out separately.
    if (!hit || !hit->cell || hit->cell->is_footnote()) return std::nullopt;
    return CellAt{hit->story, hit->cell->table, hit->cell->row, hit->cell->col};
}

EngineResult<json::Value> drop_cells(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.dropCells";
    const std::optional<std::uint64_t> frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad(NAME, "`frame` required"));
    const std::optional<geom::Point> from = drag_point(params, "from");
    if (!from) return std::unexpected(bad(NAME, "`from` required"));
    const std::optional<geom::Point> to = drag_point(params, "to");
    if (!to) return std::unexpected(bad(NAME, "`to` required"));
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());

    const doc::ItemId item{*frame};
    const std::optional<CellAt> a = cell_at(session, item, from->x, from->y);
    const std::optional<CellAt> b = cell_at(session, item, to->x, to->y);
    const std::optional<doc::TableSel> cells = s->selection.cells;
    // The start of the drag must lie in the selected range, but the end may be in any cell of the
    // same table, as it names the destination.
    const bool inside = cells && a && b && a->story == cells->story && a->table == cells->table &&
                        b->table == cells->table && cells->range.r0 <= a->row && a->row <= cells->range.r1 &&
                        cells->range.c0 <= a->col && a->col <= cells->range.c1;
    std::optional<bool> rows;
    std::uint64_t first = 0, last = 0, drop = 0;
    if (inside) {
        const doc::Table* table = find_table(*s->doc, cells->story, cells->table);
        if (!table || table->rows.empty() || table->columns.empty()) return std::unexpected(bad(NAME, "no table"));
        const doc::CellRange& r = cells->range;
        // Rows are tested first, so a fully selected table counts as a drag of rows.
        if (r.c0 == 0 && r.c1 == table->columns.size() - 1) {
            rows = true;
            first = r.r0, last = r.r1, drop = b->row;
        } else if (r.r0 == 0 && r.r1 == table->rows.size() - 1) {
            rows = false;
            first = r.c0, last = r.c1, drop = b->col;
        }
    }
    if (!rows) {
        // Not a drag of whole rows or columns: a text drag.
        json::Value place = json::Value::object();
        place["frame"] = *frame;
        place["point"] = json::Value::array({from->x, from->y});
        // The caret has to stand at the start point before it can be extended to the end point; if
        // placing it fails, that error is returned and nothing is extended.
        if (auto placed = session.execute("text.placeCaret", place); !placed) return placed;
        json::Value extend = json::Value::object();
        extend["frame"] = *frame;
        extend["point"] = json::Value::array({to->x, to->y});
        return session.execute("text.extendTo", extend);
    }
    // A drop onto the selection itself returns before an edit is opened. After this line `drop` is
    // either less than `first` or greater than `last`, which the two loops rely on.
    if (first <= drop && drop <= last) return json::Value{{"moved", 0}};

    const std::uint64_t n = last - first + 1;
    const doc::TableSel selected = *cells;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Story* story = d.story_mut(selected.story);
        doc::Table* table = story ? story->table_mut(selected.table) : nullptr;
        if (!table) return std::unexpected(bad(NAME, "no table"));
        const auto move = [&](std::uint64_t f, std::uint64_t t) { return *rows ? table->move_row(f, t) : table->move_col(f, t); };
        std::uint64_t start = drop;
        // Moving down, each move takes the row at `first` out and closes the gap, so the next one
        // to move arrives at `first` again. Rows 1 and 2 dropped on row 4 take two moves from 1 to
        // 4 and end at rows 3 and 4, hence a `start` of 4 + 1 - 2 = 3.
        if (drop > first) {
            for (std::uint64_t i = 0; i < n; ++i)
                if (auto moved = move(first, drop); !moved) return std::unexpected(bad(NAME, moved.error()));
            start = drop + 1 - n;
        } else {
            // Moving up, each move shifts the rows in between down by one but leaves the rest of
            // the block in place, so both indices advance. Rows 3 and 4 dropped on row 1 move 3 to
            // 1, then 4 to 2.
            for (std::uint64_t i = 0; i < n; ++i)
                if (auto moved = move(first + i, drop + i); !moved) return std::unexpected(bad(NAME, moved.error()));
        }
        // The selection follows the moved block; the other axis needs no change, as it spans the
        // whole table.
        if (sel.cells) {
            doc::CellRange& r = sel.cells->range;
            if (*rows) r.r0 = start, r.r1 = start + n - 1;
            else r.c0 = start, r.c1 = start + n - 1;
        }
        json::Value out = json::Value::object();
        out["moved"] = n;
        out["to"] = start;
        return out;
    });
}

}  // namespace brivane::engine::cmd::table
