#pragma once
// The table commands: the table a command acts on (`target`), the one frame in which a command
// changes an existing table (`edit_table`, which clamps the selection back into the table), the
// family's availability checks and the handlers of the rows built so far.

#include <cstdint>
#include <initializer_list>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"

namespace brivane::doc {
struct CellStyle;
struct TableStyle;
}  // namespace brivane::doc

namespace brivane::engine::cmd::table {

// The most grid slots (rows times the widest row) a table made from text may have: the grid of
// the largest table "table.insert" makes, 500 rows of 200 columns.
inline constexpr std::uint64_t MAX_TABLE_CELLS = 100'000;

// A text selection in a table cell; a footnote address is no table cell.
inline bool is_table_cell(const doc::TextSel& t) { return t.cell && !t.cell->is_footnote(); }

// The story that anchors the table, the table's id and the cells acted on.
struct TableTarget {
    doc::StoryId story;
    std::uint64_t table = 0;
    doc::CellRange range;
    bool operator==(const TableTarget&) const = default;
};

// The table named by "table" (with "story"), else the selected cells, the caret's cell or the
// table anchored in the caret's paragraph; "rows"/"row" and "cols"/"col" narrow the range.
// Errors are invalid parameters under `command`. Reads the snapshot, copies nothing.
EngineResult<TableTarget> target(const Session& session, const json::Value& params, std::string_view command);

// Brings the selection back inside the tables of `document`: cell ranges clamped and ordered,
// a caret in a cell moved to the owner of its slot with offsets clamped to that cell's text.
void clamp_selection(const doc::Document& document, doc::Selection& selection);

// Adds to the answer of an edit of the target table a warning naming the rows its frames no
// longer show ("rows 5–82 do not fit: the table is overset"), when the edit left more of them out
// than `before` (the document before it) did; `as_it_starts`: only when `before` showed every row
// (typing says it once, at the letter that starts the overset). The two states are composed
// through the session's cache.
void say_rows_left_out(const Session& session, const DocPtr& before, const TableTarget& target, json::Value& answer,
                       bool as_it_starts = false);

// Runs `change(table, target)`, which answers std::expected<R, message> (a text or a template with
// its values), on the target table
// inside one `Session::edit`; a failing change keeps nothing. The selection is clamped after;
// an answer that is a record says which rows the edit pushed out of the frames.
template <class F>
auto edit_table(Session& session, std::string_view command, const TableTarget& target, F&& change)
    -> EngineResult<typename std::invoke_result_t<F, doc::Table&, const TableTarget&>::value_type> {
    using R = typename std::invoke_result_t<F, doc::Table&, const TableTarget&>::value_type;
    const DocState* state = session.active_state();
    const DocPtr before = state ? state->doc : nullptr;
    auto done = session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<R> {
        doc::Story* story = d.story_mut(target.story);
        if (!story) return std::unexpected(bad(command, "no story"));
        doc::Table* table = story->table_mut(target.table);
        if (!table) return std::unexpected(bad(command, "no table"));
        auto result = std::forward<F>(change)(*table, target);
        if (!result) return std::unexpected(bad(command, std::move(result.error())));
        clamp_selection(d, sel);
        return std::move(*result);
    });
    if constexpr (std::is_same_v<R, json::Value>)
        if (done) say_rows_left_out(session, before, target, *done);
    return done;
}

// ---- availability checks
// "no document open"; "place the insertion point in a table"
std::optional<std::string> in_table(const Session& session);
// "no document open"; "not in a table cell"
std::optional<std::string> in_cell(const Session& session);
// "no document open"
std::optional<std::string> in_table_or_ids(const Session& session);

// The width of a new table at `text`: the first column of the frame the caret was placed in,
// else of the story's first frame; 300 without frames or document.
double column_width(const Session& session, const doc::TextSel& text);

// ---- handlers
EngineResult<json::Value> insert(Session& session, const json::Value& params);
EngineResult<json::Value> convert_from_text(Session& session, const json::Value& params);
EngineResult<json::Value> convert_to_text(Session& session, const json::Value& params);
EngineResult<json::Value> delete_table(Session& session, const json::Value& params);
EngineResult<json::Value> get(Session& session, const json::Value& params);

// Rows and columns (tables_grid.cpp). `mode` of the inserts: 1 above (left), 0 below (right),
// 2 from the parameter "where"; `rows` of the move: rows, else columns.
EngineResult<json::Value> insert_row(Session& session, const json::Value& params, int mode);
EngineResult<json::Value> insert_col(Session& session, const json::Value& params, int mode);
EngineResult<json::Value> delete_rows(Session& session, const json::Value& params);
EngineResult<json::Value> delete_cols(Session& session, const json::Value& params);
EngineResult<json::Value> move_rc(Session& session, const json::Value& params, bool rows);
EngineResult<json::Value> set_row_height(Session& session, const json::Value& params);
EngineResult<json::Value> set_col_width(Session& session, const json::Value& params);
EngineResult<json::Value> distribute_cols(Session& session, const json::Value& params);
// Merging and splitting (tables_grid.cpp).
EngineResult<json::Value> merge(Session& session, const json::Value& params);
EngineResult<json::Value> unmerge(Session& session, const json::Value& params);
EngineResult<json::Value> split(Session& session, const json::Value& params, bool horizontal);

// Cell options and graphic cells (tables_cells.cpp).
// `base` changed by the members of a stroke parameter ("weight", "color", "tint", "type"); a
// value that is not a non-empty object leaves it as it is. A dashed kind gets the pattern
// [3w, 2w], w the weight (at least 1). Never fails; the pattern may overflow to infinity, which
// the callers refuse.
doc::CellStroke parse_stroke(const json::Value& value, doc::CellStroke base);
// `done` with a warning for each tint of `keys` ("tint", "stroke.tint") that `params` gave past
// 0–1, which the command took at the nearest end.
EngineResult<json::Value> tints_said(EngineResult<json::Value> done, const json::Value& params,
                                     std::initializer_list<std::string_view> keys);
EngineResult<json::Value> set_cell(Session& session, const json::Value& params);
EngineResult<json::Value> place_graphic(Session& session, const json::Value& params);
EngineResult<json::Value> text_cell(Session& session, const json::Value& params);

// Sorting rows (tables_sort.cpp).
// The number a trimmed cell text without commas stands for: [+-] digits with at most one point
// (at least one digit), then [eE][+-]digits; or [+-] inf, infinity, nan in any case. Rounded to
// nearest; past the double range, infinity or zero.
std::optional<double> sort_number(std::string_view text);
// What a body row sorts by: its cell's number, if any, and its trimmed text in lower case.
struct SortKey {
    std::optional<double> number;
    std::string text;
    static SortKey of(std::string_view cell_text);
    // Numbers by IEEE 754 total order when both have one, else the texts byte by byte.
    static bool before(const SortKey& a, const SortKey& b);
};
// Sorts `order` (indexes into `keys`) stably; ends with every index once whatever the keys.
void stable_sort_keys(std::vector<std::size_t>& order, const std::vector<SortKey>& keys, bool descending);
EngineResult<json::Value> sort_rows(Session& session, const json::Value& params);

// Cell selection, navigation and dragging (tables_select.cpp).
EngineResult<json::Value> select(Session& session, const json::Value& params);
// The caret to the next (previous) cell that is no covered slot, its whole text selected; past
// the last cell a row is appended first, inside the current edit when `typed` (a tab typed in
// the cell), otherwise as an "Insert Row" step of its own. Null before the first cell.
EngineResult<json::Value> step_cell(Session& session, bool forward, bool typed = false);
// A table cell: the story anchoring its table, the table and the slot.
struct CellAt {
    doc::StoryId story;
    std::uint64_t table = 0;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    bool operator==(const CellAt&) const = default;
};
// The cell under (x, y), in the coordinates of the spread holding text frame `frame`.
std::optional<CellAt> cell_at(const Session& session, doc::ItemId frame, double x, double y);
EngineResult<json::Value> drop_cells(Session& session, const json::Value& params);

// Cell and table styles (tables_styles.cpp).
// A style's stroke: none unless an object; else a solid stroke from the defaults (1 pt
// "[Black]" at tint 1) with "weight" (at least 0), "color" and "tint" (0 to 1).
std::optional<doc::CellStroke> stroke_param(const json::Value* value);
// The cell-style keys of the parameters written into `style`; "vj: {}" for an unknown vj.
EngineResult<void> cell_style_fields(doc::CellStyle& style, const json::Value& params, std::string_view command);
void table_style_fields(doc::TableStyle& style, const json::Value& params);
// The named cell styles applied again to every cell using them, in every story's tables.
void reapply_cell_styles(doc::Document& document, const std::vector<std::string>& names);
EngineResult<json::Value> cell_style_create(Session& session, const json::Value& params);
EngineResult<json::Value> cell_style_edit(Session& session, const json::Value& params);
EngineResult<json::Value> cell_style_apply(Session& session, const json::Value& params);
EngineResult<json::Value> table_style_create(Session& session, const json::Value& params);
EngineResult<json::Value> table_style_edit(Session& session, const json::Value& params);
EngineResult<json::Value> table_style_apply(Session& session, const json::Value& params);

// Table options (tables_options.cpp).
// An alternating-fill parameter: none for null, else the defaults changed by the members given
// (counts cut to 32 bits; tints past the 32-bit float range count as absent).
std::optional<doc::AltFills> parse_alt(const json::Value& value);
// The refusal of an alternating-fill parameter (null, or an object, or anything) whose counts
// (`first`, `next`, `skipFirst`, `skipLast`) would not fit 32 bits; none when they fit.
std::optional<Said> alt_counts_error(const json::Value* value);
EngineResult<json::Value> options(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::table
