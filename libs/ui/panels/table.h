#pragma once
// The Table panel ("table"): the table holding the insertion point or the selected cells, asked
// of the engine every frame with `table.get` and edited only through `BrivaneApp::run`: cell
// type, moving the first target row or column, table and cell styles, the numbers of rows and
// columns, row height and column width, the first target cell's vertical justification and
// insets, merging, inserting and deleting, alternating fills, repeated header rows and the
// numbers of header and footer rows. Without a table it offers "Create Table…".
//
// Bad input: any failure of `table.get` shows the empty state. A typed count converts through
// `widgets::saturate`: Rows or Columns are held between 1 (so the table itself is never
// deleted) and what one insertion adds, header and footer rows between 0 and 100 as
// `table.insert` allows; text that is no finite number sends nothing. A failed move or graphic
// cell says "Table: {}" with the engine's message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::table {

void show(BrivaneApp& app);

// The most rows or columns one change of the Rows or Columns field adds: what one
// `table.insertRow` or `table.insertColumn` inserts at most.
inline constexpr std::uint64_t MAX_ADDED = 1000;
// The most header (or footer) rows the panel asks for, as `table.insert` allows.
inline constexpr std::uint64_t MAX_REGION_ROWS = 100;

// The row or column count a typed value asks for over a table of `current`: rounded to the
// nearest whole number (halves away from zero), at least 1, at most `current` + `MAX_ADDED`.
std::uint64_t count_target(double typed, std::uint64_t current);

// The most rows (or columns) the Rows (Columns) field takes over a table of `current` of them
// and `across` columns (rows): what one change adds, within the cells of the largest table the
// engine makes; never fewer than the table has. A count above it is refused with the reason.
std::uint64_t count_bound(std::uint64_t current, std::uint64_t across);

// The header or footer row count a typed value asks for: its whole part, 0 when negative, at
// most `MAX_REGION_ROWS`.
std::uint64_t region_rows(double typed);

// What a typed Rows (or Columns) value runs over a table of `current` rows (columns) whose
// `table.get` "table" value is `table`: the insertion below the last row (right of the last
// column) or the deletion from the new count to the last; none when the count stays.
struct CountChange {
    std::string id;
    json::Value args;
    bool operator==(const CountChange&) const = default;
};
std::optional<CountChange> count_change(bool rows, double typed, std::uint64_t current, const json::Value& table);

// The "insets" sent when inset `index` (top, left, bottom, right) becomes `value`: the current
// insets extended with 4 up to four, that one replaced by `value`, or by 0 unless it is above 0.
json::Value inset_args(std::vector<double> current, std::size_t index, double value);

}  // namespace brivane::ui::panels::table
