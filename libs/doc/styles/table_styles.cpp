/*
 * Copies the fields of cell and table styles into cells and tables. `TableStyle::apply_to` writes
 * the table options first, then walks the grid row by row: `region` picks a cell style name for
 * the slot, the name is looked up in the given list, and `CellStyle::apply_to` writes that style
 * into the cell. Targets are changed in place, and a slot without a usable style is skipped
 * without an error.
 */
#include "doc/styles/table_styles.h"

#include "doc/story.h"
#include "doc/styles/chain.h"
#include "json/record.h"

namespace brivane::doc {

void CellStyle::apply_to(Cell& cell) const {
    if (fill) cell.fill = *fill;
    if (fillTint) cell.fillTint = *fillTint;
    if (insets) cell.insets = *insets;
    if (vj) cell.vj = *vj;
    if (stroke) cell.edit_look([&](CellLook& look) { look.strokes.fill(*stroke); });
    if (paragraphStyle) {
        // `mut()` gives the cell its own story when the story is shared, so other cells keep their
        // paragraph styles.
        Story& text = cell.text.mut();
        text.paras.for_each_mut([&](ParaFormat& para) { para.style = *paragraphStyle; });
        ++text.rev;
    }
    cell.style = name == NO_CELL_STYLE ? std::string() : name;
}

const std::string* TableStyle::region(RowKind kind, TextDirection direction, std::size_t col,
                                      std::size_t columns) const {
    // Takes the optional by reference so that the pointer leads into this style's own member, not
    // into a copy.
    auto named = [](const std::optional<std::string>& n) { return n ? &*n : nullptr; };
    // Header and footer rows ignore the column styles; when theirs is unset the result is null,
    // with no fallback to `body`.
    switch (kind) {
        case RowKind::Header: return named(header);
        case RowKind::Footer: return named(footer);
        case RowKind::Body: break;
    }
    const bool rtl = direction == TextDirection::RightToLeft;
    const bool first = col == 0;
    const bool last = col + 1 == columns;
    // The column that starts the reading order takes the left-column style, the one that ends
    // it the right-column style; in a one-column table the left-column style comes first.
    if (leftColumn && (rtl ? last : first)) return &*leftColumn;
    // A one-column table gets here when `leftColumn` is unset, and then takes the right-column
    // style.
    if (rightColumn && (rtl ? first : last)) return &*rightColumn;
    return named(body);
}

void TableStyle::apply_to(Table& table, std::span<const CellStyle> cells) const {
    TableOptions& options = table.options;
    if (border) options.border = *border;
    if (altRows) options.altRows = *altRows;
    if (spaceBefore) options.spaceBefore = *spaceBefore;
    if (spaceAfter) options.spaceAfter = *spaceAfter;

    const std::size_t columns = table.columns.size();
    // Without a grid or cell styles, the options and the name are still written.
    if (!table.rows.empty() && columns != 0 && !cells.empty()) {
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            for (std::size_t c = 0; c < columns; ++c) {
                const std::string* region_name = region(table.rows[r].kind, options.direction, c, columns);
                if (!region_name) continue;
                const std::size_t slot = r * columns + c;
                if (slot >= table.cells.size()) continue;
                if (const CellStyle* style = find_named(cells, *region_name)) style->apply_to(table.cells[slot]);
            }
        }
    }

    table.style = name == BASIC_TABLE ? std::string() : name;
}

}  // namespace brivane::doc

namespace brivane::json {

template struct Codec<doc::CellStyle>;
template struct Codec<doc::TableStyle>;

}  // namespace brivane::json
