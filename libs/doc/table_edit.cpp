// Structural edits of a table: inserting, deleting and moving rows and columns, merging,
// unmerging and splitting cells. Each edit works out where the merged cells lie afterwards
// from the regions before it, changes rows, columns and cells, and writes the spans back.
//
// All of them leave an incomplete table (read from a damaged file) as it is: the insertions,
// deletions, unmerge and split do nothing, the moves and the merge refuse it with the table
// check's message, so no slot is ever looked up past `cells`.

#include "doc/table.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "doc/endnotes.h"
#include "doc/notes.h"
#include "doc/story_scan.h"
#include "doc/xref.h"

namespace brivane::doc {

namespace {

std::ptrdiff_t table_at(size_t i) { return static_cast<std::ptrdiff_t>(i); }

std::string incomplete_message(const Table& t) {
    return fmt::format("table {}: {} cells for {}\u00D7{}", t.id, t.cells.size(), t.rows.size(), t.columns.size());
}

// The kind of a row inserted at p (before row p; at ≥ R appends).
RowKind inserted_kind(const std::vector<Row>& rows, size_t at, size_t p) {
    const size_t n = rows.size();
    if (at >= n) return n == 0 || rows.back().kind == RowKind::Header ? RowKind::Body : rows.back().kind;
    if (p == 0) return rows[0].kind == RowKind::Footer ? RowKind::Body : rows[0].kind;
    return rows[p - 1].kind == rows[p].kind ? rows[p].kind : RowKind::Body;
}

// The number of indices in both [a0, a1) and [b0, b1).
uint64_t overlap(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
    const uint64_t lo = std::max(a0, b0);
    const uint64_t hi = std::min(a1, b1);
    return hi > lo ? hi - lo : 0;
}

// Moves element `from` of `v` to index `to`, the others keeping their order; blocks of `width`
// elements when `width` > 1.
template <class T>
void move_block(std::vector<T>& v, size_t from, size_t to, size_t width = 1) {
    auto base = v.begin();
    if (from < to) std::rotate(base + table_at(from * width), base + table_at((from + 1) * width), base + table_at((to + 1) * width));
    else if (to < from) std::rotate(base + table_at(to * width), base + table_at(from * width), base + table_at((from + 1) * width));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows and columns

void Table::insert_rows(size_t at_row, size_t count) {
    if (count == 0 || !complete()) return;
    const size_t nrows = rows.size();
    const size_t ncols = columns.size();
    const size_t p = std::min(at_row, nrows);
    // The new rows copy the row at the insertion point, else the last one; an empty table has none.
    const bool has_tmpl = nrows > 0;
    const size_t tmpl = has_tmpl ? std::min(at_row, nrows - 1) : 0;

    Row row = has_tmpl ? rows[tmpl] : Row{};  // 3.0 high at least without a template
    row.kind = inserted_kind(rows, at_row, p);

    std::vector<Cell> fresh;
    fresh.reserve(ncols);
    for (size_t c = 0; c < ncols; ++c) fresh.push_back(has_tmpl ? Cell::blank_like(cells[tmpl * ncols + c]) : Cell::default_());

    std::vector<Region> list = regions();
    for (Region& g : list) {
        if (g.row >= p) g.row += count;
        else if (g.row + g.rowSpan > p) g.rowSpan += count;
    }

    rows.insert(rows.begin() + table_at(p), count, row);
    std::vector<Cell> added;
    added.reserve(count * ncols);
    for (size_t i = 0; i < count; ++i) added.insert(added.end(), fresh.begin(), fresh.end());
    cells.insert(cells.begin() + table_at(p * ncols), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    apply_regions(list);
}

void Table::insert_cols(size_t at_col, size_t count, double width) {
    if (count == 0 || !complete()) return;
    const size_t nrows = rows.size();
    const size_t ncols = columns.size();
    const size_t p = std::min(at_col, ncols);
    // The new cells copy the column at the insertion point, else the last one; without columns
    // there is no template and they are default cells.
    const bool has_tmpl = ncols > 0;
    const size_t tmpl = has_tmpl ? std::min(at_col, ncols - 1) : 0;

    std::vector<Region> list = regions();
    for (Region& g : list) {
        if (g.col >= p) g.col += count;
        else if (g.col + g.colSpan > p) g.colSpan += count;
    }

    std::vector<Cell> grid;
    grid.reserve(nrows * (ncols + count));
    for (size_t r = 0; r < nrows; ++r) {
        const Cell blank = has_tmpl ? Cell::blank_like(cells[r * ncols + tmpl]) : Cell::default_();
        auto row = cells.begin() + table_at(r * ncols);
        grid.insert(grid.end(), std::make_move_iterator(row), std::make_move_iterator(row + table_at(p)));
        grid.insert(grid.end(), count, blank);
        grid.insert(grid.end(), std::make_move_iterator(row + table_at(p)), std::make_move_iterator(row + table_at(ncols)));
    }
    cells = std::move(grid);
    columns.insert(columns.begin() + table_at(p), count, Column{width});
    apply_regions(list);
}

void Table::delete_rows(size_t at_row, size_t count) {
    if (!complete()) return;
    const size_t nrows = rows.size();
    const size_t ncols = columns.size();
    const size_t p = std::min(at_row, nrows);
    const size_t n = nrows == 0 ? 0 : std::min({count, nrows - p, nrows - 1});
    if (n == 0) return;
    const size_t e = p + n;

    std::vector<Region> list;
    for (const Region& g : regions()) {
        const uint64_t end = g.row + g.rowSpan;
        const uint64_t inside = overlap(g.row, end, p, e);
        if (g.row >= p && end <= e) continue;  // wholly deleted
        if (g.row < p) {
            list.push_back({g.row, g.col, g.rowSpan - inside, g.colSpan});
        } else if (g.row >= e) {
            list.push_back({g.row - n, g.col, g.rowSpan, g.colSpan});
        } else {
            // Starts in the block and reaches below: its owner cell moves to the first row kept.
            cells[e * ncols + g.col] = cells[g.row * ncols + g.col];
            list.push_back({p, g.col, g.rowSpan - inside, g.colSpan});
        }
    }
    rows.erase(rows.begin() + table_at(p), rows.begin() + table_at(e));
    cells.erase(cells.begin() + table_at(p * ncols), cells.begin() + table_at(e * ncols));
    apply_regions(list);
}

void Table::delete_cols(size_t at_col, size_t count) {
    if (!complete()) return;
    const size_t nrows = rows.size();
    const size_t ncols = columns.size();
    const size_t p = std::min(at_col, ncols);
    const size_t n = ncols == 0 ? 0 : std::min({count, ncols - p, ncols - 1});
    if (n == 0) return;
    const size_t e = p + n;

    std::vector<Region> list;
    for (const Region& g : regions()) {
        const uint64_t end = g.col + g.colSpan;
        const uint64_t inside = overlap(g.col, end, p, e);
        if (g.col >= p && end <= e) continue;
        if (g.col < p) {
            list.push_back({g.row, g.col, g.rowSpan, g.colSpan - inside});
        } else if (g.col >= e) {
            list.push_back({g.row, g.col - n, g.rowSpan, g.colSpan});
        } else {
            cells[g.row * ncols + e] = cells[g.row * ncols + g.col];
            list.push_back({g.row, p, g.rowSpan, g.colSpan - inside});
        }
    }
    std::vector<Cell> grid;
    grid.reserve(nrows * (ncols - n));
    for (size_t r = 0; r < nrows; ++r) {
        auto row = cells.begin() + table_at(r * ncols);
        grid.insert(grid.end(), std::make_move_iterator(row), std::make_move_iterator(row + table_at(p)));
        grid.insert(grid.end(), std::make_move_iterator(row + table_at(e)), std::make_move_iterator(row + table_at(ncols)));
    }
    cells = std::move(grid);
    columns.erase(columns.begin() + table_at(p), columns.begin() + table_at(e));
    apply_regions(list);
}

TableStatus Table::move_row(size_t from, size_t to) {
    const size_t nrows = rows.size();
    if (from >= nrows || to >= nrows) return std::unexpected(std::string("no such row"));
    if (!complete()) return std::unexpected(incomplete_message(*this));
    const auto list = regions();
    if (std::any_of(list.begin(), list.end(), [](const Region& g) { return g.rowSpan > 1; }))
        return std::unexpected(std::string("unmerge cells that span rows first"));
    // A row keeps its kind, so a move across the groups would leave the rows out of order.
    std::vector<RowKind> kinds;
    kinds.reserve(nrows);
    for (const Row& row : rows) kinds.push_back(row.kind);
    move_block(kinds, from, to);
    if (!std::is_sorted(kinds.begin(), kinds.end()))
        return std::unexpected(std::string("cannot move a row across header, body and footer rows"));
    move_block(rows, from, to);
    move_block(cells, from, to, columns.size());
    return {};
}

TableStatus Table::move_col(size_t from, size_t to) {
    const size_t ncols = columns.size();
    if (from >= ncols || to >= ncols) return std::unexpected(std::string("no such column"));
    if (!complete()) return std::unexpected(incomplete_message(*this));
    const auto list = regions();
    if (std::any_of(list.begin(), list.end(), [](const Region& g) { return g.colSpan > 1; }))
        return std::unexpected(std::string("unmerge cells that span columns first"));
    move_block(columns, from, to);
    for (size_t r = 0; r < rows.size(); ++r) {
        auto row = cells.begin() + table_at(r * ncols);
        if (from < to) std::rotate(row + table_at(from), row + table_at(from + 1), row + table_at(to + 1));
        else if (to < from) std::rotate(row + table_at(to), row + table_at(from), row + table_at(from + 1));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Merging and splitting

namespace {

// Appends the text of `moved` to `target` as new paragraphs after a line feed: whole, with the
// side entries of its marks, its notes and its tables, and its paragraph formats (the anchor
// references the paste gave excepted). The text moves rather than being copied, so its entries
// come as they are: anchors keep their ids (cross-references still find them), notes and tables
// their content, endnotes and editorial notes their texts and authors under ids of `target`.
void append_story(Story& target, const Story& moved) {
    target.insert(target.text.size(), "\n");
    const size_t first_new = target.paras.size() - 1;
    const detail::TextCounts before = detail::count_marks(target.text);
    target.insert_story(target.text.size(), moved);
    const detail::TextCounts marks = detail::count_marks(moved.text);

    // Entry k of the moved kind stands at before + k; the paste made exactly one per mark.
    auto fill = [&](auto& list, const auto& from, char32_t mark, auto make) {
        for (size_t k = 0; k < marks.of(mark) && k < from.size(); ++k) {
            const size_t i = before.of(mark) + k;
            if (i < list.size() && list[i] && from[k]) list.set(i, make(*list[i], from[k]));
        }
    };
    fill(target.anchors, moved.anchors, ANCHOR_MARK, [](const TextAnchor&, const Shared<TextAnchor>& a) { return a; });
    fill(target.notes, moved.notes, FOOTNOTE_MARK, [](const Footnote& made, const Shared<Footnote>& n) {
        return make_shared_part<Footnote>(Footnote{made.id, n->text});
    });
    fill(target.endnotes, moved.endnotes, ENDNOTE_MARK, [](const Footnote& made, const Shared<Footnote>& n) {
        return make_shared_part<Footnote>(Footnote{made.id, n->text});
    });
    fill(target.editorial, moved.editorial, EDITORIAL_MARK, [](const EditorialNote& made, const Shared<EditorialNote>& n) {
        return make_shared_part<EditorialNote>(EditorialNote{made.id, n->author, n->text});
    });
    // The moved tables' own cells, under the ids the paste gave them.
    for (size_t k = 0; k < moved.paras.size() && first_new + k < target.paras.size(); ++k) {
        const auto& from = moved.paras[k].table;
        const auto& to = target.paras[first_new + k].table;
        if (!from || !to) continue;
        const auto original = moved.tables.find(*from);
        const auto copy = target.tables.find(*to);
        if (original == moved.tables.end() || !original->second || copy == target.tables.end()) continue;
        Table table = *original->second;
        table.id = *to;
        target.tables.insert_or_assign(*to, make_shared_part<Table>(std::move(table)));
    }

    const size_t pasted = std::count(moved.text.begin(), moved.text.end(), '\n') + 1;
    const size_t m = std::min({moved.paras.size(), pasted, target.paras.size() - first_new});
    for (size_t k = 0; k < m; ++k) {
        target.paras.update(target.paras.size() - m + k, [&](ParaFormat& dst) {
            std::optional<uint64_t> table = dst.table;
            dst = moved.paras[moved.paras.size() - m + k];
            dst.table = table;
        });
    }
    target.fix_tables();
}

}  // namespace

TableStatus Table::merge(CellRange range) {
    if (range.r0 > range.r1) std::swap(range.r0, range.r1);
    if (range.c0 > range.c1) std::swap(range.c0, range.c1);
    const size_t nrows = rows.size();
    const size_t ncols = columns.size();
    if (range.r1 >= nrows || range.c1 >= ncols) return std::unexpected(std::string("cell range out of bounds"));
    if (!complete()) return std::unexpected(incomplete_message(*this));
    CellRange g = expand_range(range);
    // A span reaching past the grid (a table that fails the check) cannot widen it.
    g.r1 = std::min<uint64_t>(g.r1, nrows - 1);
    g.c1 = std::min<uint64_t>(g.c1, ncols - 1);
    if (g.r0 == g.r1 && g.c0 == g.c1) return {};

    const std::vector<Slot> own = owners();
    std::vector<Region> kept;
    for (const Region& r : regions())
        if (r.row < g.r0 || r.row > g.r1 || r.col < g.c0 || r.col > g.c1) kept.push_back(r);

    std::vector<CellStory> moved;
    for (size_t r = g.r0; r <= g.r1; ++r) {
        for (size_t c = g.c0; c <= g.c1; ++c) {
            if ((r == g.r0 && c == g.c0) || own[r * ncols + c] != Slot{r, c}) continue;
            Cell& cell = cells[r * ncols + c];
            Cell blank = Cell::blank_like(cell);
            if (!cell.text->text.empty()) moved.push_back(std::move(cell.text));
            cell = std::move(blank);
        }
    }
    CellStory& target = cells[g.r0 * ncols + g.c0].text;
    for (const CellStory& s : moved) {
        if (target->text.empty()) {
            const StoryId keep = target->id;
            target = s;
            Story& written = target.mut();
            written.id = keep;
            written.rev = s->rev + 1;
        } else {
            append_story(target.mut(), *s);
        }
    }
    kept.push_back({g.r0, g.c0, g.r1 - g.r0 + 1, g.c1 - g.c0 + 1});
    apply_regions(kept);
    return {};
}

void Table::unmerge(size_t row, size_t col) {
    if (!complete() || row >= rows.size() || col >= columns.size()) return;
    const Slot owner = owners()[row * columns.size() + col];
    std::vector<Region> list = regions();
    std::erase_if(list, [&](const Region& g) { return g.row == owner.first && g.col == owner.second; });
    apply_regions(list);
}

void Table::split_cell(size_t row, size_t col, bool horizontal) {
    if (!complete() || row >= rows.size() || col >= columns.size()) return;
    std::tie(row, col) = owners()[row * columns.size() + col];
    const Cell& owner = cells[row * columns.size() + col];
    const uint64_t rs = std::max<uint32_t>(owner.rowSpan, 1);
    const uint64_t cs = std::max<uint32_t>(owner.colSpan, 1);
    auto without_owner = [&] {
        std::vector<Region> list = regions();
        std::erase_if(list, [&](const Region& g) { return g.row == row && g.col == col; });
        return list;
    };
    // Marks every slot a merged cell covers, its owner slot included.
    auto covered = [&](const std::vector<Region>& list) {
        const size_t ncols = columns.size();
        std::vector<bool> marked(rows.size() * ncols, false);
        for (const Region& g : list)
            for (uint64_t i = g.row; i < std::min<uint64_t>(g.row + g.rowSpan, rows.size()); ++i)
                for (uint64_t j = g.col; j < std::min<uint64_t>(g.col + g.colSpan, ncols); ++j) marked[i * ncols + j] = true;
        return marked;
    };

    if (horizontal) {
        if (rs > 1) {
            std::vector<Region> list = without_owner();
            list.push_back({row, col, rs - rs / 2, cs});
            list.push_back({row + rs - rs / 2, col, rs / 2, cs});
            apply_regions(list);
            return;
        }
        const double h = rows[row].height;
        insert_rows(row + 1, 1);
        rows[row].height = rows[row + 1].height = h * 0.5;
        std::vector<Region> list = regions();
        const std::vector<bool> marked = covered(list);
        for (Region& g : list)
            if (g.row + g.rowSpan == row + 1 && (col < g.col || col >= g.col + g.colSpan)) ++g.rowSpan;
        for (size_t j = 0; j < columns.size(); ++j)
            if ((j < col || j >= col + cs) && !marked[row * columns.size() + j]) list.push_back({row, j, 2, 1});
        if (cs > 1) list.push_back({row + 1, col, 1, cs});
        apply_regions(list);
        return;
    }
    if (cs > 1) {
        std::vector<Region> list = without_owner();
        list.push_back({row, col, rs, cs - cs / 2});
        list.push_back({row, col + cs - cs / 2, rs, cs / 2});
        apply_regions(list);
        return;
    }
    const double w = columns[col].width * 0.5;
    insert_cols(col + 1, 1, w);
    columns[col].width = w;
    std::vector<Region> list = regions();
    const std::vector<bool> marked = covered(list);
    for (Region& g : list)
        if (g.col + g.colSpan == col + 1 && (row < g.row || row >= g.row + g.rowSpan)) ++g.colSpan;
    for (size_t j = 0; j < rows.size(); ++j)
        if ((j < row || j >= row + rs) && !marked[j * columns.size() + col]) list.push_back({j, col, 1, 2});
    if (rs > 1) list.push_back({row, col + 1, rs, 1});
    apply_regions(list);
}

}  // namespace brivane::doc
