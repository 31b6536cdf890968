#include "doc/table.h"

namespace brivane::doc {

size_t Table::head_rows() const {
    size_t n = 0;
    while (n < rows.size() && rows[n].kind == RowKind::Header) ++n;
    return n;
}

size_t Table::foot_rows() const {
    const size_t head = head_rows();
    size_t n = 0;
    while (n < rows.size() - head && rows[rows.size() - 1 - n].kind == RowKind::Footer) ++n;
    return n;
}

namespace {

// The alternating fill of place `b` of `count` (a body row or a column), or none when the
// place is left out or the fill there is "[None]".
std::optional<CellFill> alternate(const std::optional<AltFills>& alt, uint64_t b, uint64_t count) {
    if (!alt) return std::nullopt;
    if (b < alt->skipFirst || b + alt->skipLast >= count) return std::nullopt;
    const uint64_t i = b - alt->skipFirst;
    uint64_t cycle = uint64_t{alt->first} + alt->next;
    if (cycle == 0) cycle = 1;
    CellFill fill = i % cycle < alt->first ? CellFill{alt->firstColor, alt->firstTint}
                                           : CellFill{alt->nextColor, alt->nextTint};
    if (fill.color == no_fill()) return std::nullopt;
    return fill;
}

}  // namespace

std::optional<CellFill> cell_fill(const Table& table, size_t row, size_t column) {
    const size_t ncols = table.columns.size();
    if (row >= table.rows.size() || column >= ncols) return std::nullopt;
    const size_t index = row * ncols + column;
    if (index < table.cells.size() && table.cells[index].fill != no_fill())
        return CellFill{table.cells[index].fill, table.cells[index].fillTint};
    const size_t head = table.head_rows();
    const size_t foot = table.foot_rows();
    if (row < head || row >= table.rows.size() - foot) return std::nullopt;
    const size_t body = table.rows.size() - head - foot;
    if (auto fill = alternate(table.options.altRows, row - head, body)) return fill;
    return alternate(table.options.altCols, column, ncols);
}

}  // namespace brivane::doc
