#pragma once
// The table commands: the table a command acts on (`target`), the one frame in which a command
// changes an existing table (`edit_table`, which clamps the selection back into the table), the
// family's availability checks and the handlers of the rows built so far.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "doc/document.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"

namespace brivane::engine::cmd::table {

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

// Runs `change(table, target)`, which answers std::expected<R, message>, on the target table
// inside one `Session::edit`; a failing change keeps nothing. The selection is clamped after.
template <class F>
auto edit_table(Session& session, std::string_view command, const TableTarget& target, F&& change)
    -> EngineResult<typename std::invoke_result_t<F, doc::Table&, const TableTarget&>::value_type> {
    using R = typename std::invoke_result_t<F, doc::Table&, const TableTarget&>::value_type;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<R> {
        doc::Story* story = d.story_mut(target.story);
        if (!story) return std::unexpected(bad(command, "no story"));
        doc::Table* table = story->table_mut(target.table);
        if (!table) return std::unexpected(bad(command, "no table"));
        auto result = std::forward<F>(change)(*table, target);
        if (!result) return std::unexpected(bad(command, std::string(result.error())));
        clamp_selection(d, sel);
        return std::move(*result);
    });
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

}  // namespace brivane::engine::cmd::table
