// Tables as IDML: one `Table` element with its rows, columns and the cells that own their slots,
// each cell's story written by the story writer; and the edge lines shared with cell styles.

#include "idml/export.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "doc/table.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

constexpr std::array<std::string_view, 4> CELL_VJ_WORDS{"TopAlign", "CenterAlign", "BottomAlign", "JustifyAlign"};
// The order is also an index: strokes() and border_overrides() of a cell are read by position in
// this table, and the insets follow the same order.
constexpr std::array<std::string_view, 4> CELL_EDGE_NAMES{"Top", "Left", "Bottom", "Right"};

std::string tint_s(float tint) { return names::num(static_cast<double>(tint) * 100.0); }

// The eight attributes of alternating fills along rows or columns (`what` "Row" or "Column").
void alt_fill_attrs(const Ex& ex, El& e, std::string_view what, const doc::AltFills& fills) {
    // With "Row" the names come out as StartRowFillColor and, with the plural added at the end,
    // SkipFirstAlternatingFillRows.
    const std::string w(what);
    e.set("Start" + w + "FillColor", ex.sw(fills.firstColor));
    e.set("Start" + w + "FillCount", fills.first);
    e.set("Start" + w + "FillTint", tint_s(fills.firstTint));
    e.set("End" + w + "FillColor", ex.sw(fills.nextColor));
    e.set("End" + w + "FillCount", fills.next);
    e.set("End" + w + "FillTint", tint_s(fills.nextTint));
    e.set("SkipFirstAlternatingFill" + w + "s", fills.skipFirst);
    e.set("SkipLastAlternatingFill" + w + "s", fills.skipLast);
}

}  // namespace

// The caller's prefix decides what the line belongs to: "TopEdge" gives TopEdgeStrokeWeight for a
// cell or cell style, "TopBorder" gives TopBorderStrokeWeight for a table or table style.
void Ex::cell_stroke_attrs(El& e, std::string_view prefix, const doc::CellStroke& stroke) const {
    const std::string p(prefix);
    e.set(p + "StrokeWeight", names::num(stroke.weight));
    e.set(p + "StrokeColor", sw(stroke.color));
    e.set(p + "StrokeTint", tint_s(stroke.tint));
    e.set(p + "StrokeType", stroke_type_ref(stroke.kind));
}

// Writes the rows, then the columns, then the cells row by row. The Self of every part is the
// table's own Self with a suffix, so they are unique as long as the table's id is, and no further
// identifiers are drawn for them here.
El Ex::table_el(const doc::Table& table) {
    const std::string self = uid(table.id);
    const std::size_t rows = table.rows.size();
    const std::size_t columns = table.columns.size();
    // Only the unbroken run of header rows at the top counts; a header row further down is counted
    // as body. Footers are counted the same way from the bottom.
    std::size_t head = 0;
    while (head < rows && table.rows[head].kind == doc::RowKind::Header) ++head;
    std::size_t foot = 0;
    while (foot < rows && table.rows[rows - 1 - foot].kind == doc::RowKind::Footer) ++foot;

    El e("Table");
    e.set("Self", self);
    e.set("HeaderRowCount", head);
    e.set("FooterRowCount", foot);
    // Cannot wrap below zero, because a row has one kind and so is never in both runs. Five rows
    // of one header, two body and two footer rows give 5 - 1 - 2 = 2.
    e.set("BodyRowCount", rows - head - foot);
    e.set("ColumnCount", columns);
    e.set("AppliedTableStyle",
          names::style_self("TableStyle", names::TABLE_STYLES, table.style.empty() ? "[Basic Table]" : table.style));
    e.set("TableDirection",
          table.options.direction == doc::TextDirection::RightToLeft ? "RightToLeftDirection" : "LeftToRightDirection");
    e.set("SpaceBefore", names::num(table.options.spaceBefore));
    e.set("SpaceAfter", names::num(table.options.spaceAfter));
    e.set("HeaderBehavior", table.options.repeatHeader ? "RepeatOnEachTextColumn" : "RepeatOnce");
    e.set("FooterBehavior", table.options.repeatFooter ? "RepeatOnEachTextColumn" : "RepeatOnce");
    // The table has a single border, which is repeated for its four sides.
    for (std::string_view edge : CELL_EDGE_NAMES)
        cell_stroke_attrs(e, std::string(edge) + "Border", table.options.border);
    if (table.options.altRows) alt_fill_attrs(*this, e, "Row", *table.options.altRows);
    if (table.options.altCols) alt_fill_attrs(*this, e, "Column", *table.options.altCols);

    for (std::size_t i = 0; i < rows; ++i) {
        const doc::Row& row = table.rows[i];
        El r("Row");
        r.set("Self", self + "Row" + std::to_string(i));
        r.set("Name", i);
        // The two heights have different floors: a row of height 1 is written with SingleRowHeight
        // 3 and MinimumHeight 1.
        r.set("SingleRowHeight", names::num(std::max(row.height, 3.0)));
        r.set("MinimumHeight", names::num(std::max(row.height, 0.0)));
        r.set("AutoGrow", bool_s(row.mode == doc::RowHeightMode::AtLeast));
        e.children.emplace_back(std::move(r));
    }
    for (std::size_t i = 0; i < columns; ++i) {
        El c("Column");
        c.set("Self", self + "Column" + std::to_string(i));
        c.set("Name", i);
        c.set("SingleColumnWidth", names::num(table.columns[i].width));
        e.children.emplace_back(std::move(c));
    }

    const std::vector<doc::Slot> owners = table.owners();
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            // Slots are numbered row by row: with four columns, row 2 and column 1 give 2 × 4 + 1
            // = 9.
            const std::size_t x = r * columns + c;
            // Guards both lookups below, so a table whose lists are shorter than rows × columns
            // loses the slots beyond them instead of being read out of range.
            if (x >= owners.size() || x >= table.cells.size()) continue;
            // A slot covered by a merged cell is written too, 1 × 1 and without its text (the
            // merge gave that to the cell it joined), so that its look and its paragraph
            // style come back when it is read; the reader merges over it again.
            const bool covered = owners[x] != doc::Slot{r, c};
            const doc::Cell hidden = covered ? doc::Cell::blank_like(table.cells[x]) : doc::Cell{};
            const doc::Cell& cell = covered ? hidden : table.cells[x];
            El el("Cell");
            el.set("Self", self + "i" + std::to_string(x));
            // Column first, then row: slot 9 of the example above is named "1:2", while its Self
            // ends in "i9".
            el.set("Name", std::to_string(c) + ":" + std::to_string(r));
            el.set("RowSpan", cell.rowSpan);
            el.set("ColumnSpan", cell.colSpan);
            el.set("AppliedCellStyle",
                   names::style_self("CellStyle", names::CELL_STYLES, cell.style.empty() ? "[None]" : cell.style));
            el.set("FillColor", sw(cell.fill));
            el.set("FillTint", tint_s(cell.fillTint));
            el.set("TopInset", names::num(cell.insets[0]));
            el.set("LeftInset", names::num(cell.insets[1]));
            el.set("BottomInset", names::num(cell.insets[2]));
            el.set("RightInset", names::num(cell.insets[3]));
            el.set("VerticalJustification", word(CELL_VJ_WORDS, cell.vj));
            el.set("RotationAngle", names::num(cell.rotation));
            for (std::size_t edge = 0; edge < CELL_EDGE_NAMES.size(); ++edge) {
                const std::string prefix = std::string(CELL_EDGE_NAMES[edge]) + "Edge";
                cell_stroke_attrs(el, prefix, cell.strokes()[edge]);
                // The priority is written only for edges the cell overrides, so the other edges
                // carry their stroke values without it.
                if (cell.border_overrides()[edge]) el.set(prefix + "StrokePriority", "1");
            }
            // The paragraphs become direct children of the cell, after its attributes.
            for (El& para : story_paras(cell.text)) el.children.emplace_back(std::move(para));
            e.children.emplace_back(std::move(el));
        }
    }
    return e;
}

}  // namespace brivane::idml::export_
