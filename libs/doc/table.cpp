/*
 * Builds tables, answers questions about their grid and checks their consistency. Cells lie in one
 * row-major list, so slot (r, c) is `r * columns + c`, and a merged region is stored as spans on
 * its top-left cell while the covered cells stay in the list. The reading functions accept a list
 * that is shorter than the grid; `check` reports it. Stories and looks sit behind shared handles
 * that are copied on the first write, which `from_strings` and `edit_stories` use to keep equal
 * cells on one story.
 */
#include "doc/table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "json/record.h"

namespace brivane::doc {

// The look is written (and so made the cell's own) only when the value read differs from the
// one it has, so a member read at the default leaves it shared.
template <auto Member>
json::Status CellLookCodec<Member>::read(const json::Value& v, Cow<CellLook>& out, json::ReadMode m) {
    // The value is read into a copy, so a failed read returns with `out` untouched.
    auto value = out.get().*Member;
    if (auto st = json::Codec<decltype(value)>::read(v, value, m); !st) return st;
    if (!(value == out.get().*Member)) out.mut().*Member = std::move(value);
    return {};
}

template <auto Member>
void CellLookCodec<Member>::write(const Cow<CellLook>& look, json::Sink& s) {
    using M = std::remove_cvref_t<decltype(look.get().*Member)>;
    json::Codec<M>::write(look.get().*Member, s);
}

// The member functions are defined in this file, so other files can link against these three
// instantiations alone; using the codec for another `CellLook` member needs a line here.
template struct CellLookCodec<&CellLook::strokes>;
template struct CellLookCodec<&CellLook::borderOverrides>;
template struct CellLookCodec<&CellLook::graphic>;

CellStory::CellStory(Story story) : p_(std::make_shared<Story>(std::move(story))) {}

Story& CellStory::mut() { return make_mut(p_); }

const Story& CellStory::empty_story() {
    // Built on the first call, with initialisation that is thread-safe by the language, and shared
    // by all callers.
    static const Story story;
    return story;
}

Cell::Cell(const Cell&) = default;
Cell::Cell(Cell&&) noexcept = default;
Cell& Cell::operator=(const Cell&) = default;
Cell& Cell::operator=(Cell&&) noexcept = default;
Cell::~Cell() = default;

Table::Table(const Table&) = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(const Table&) = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

// Counts the unbroken run of header rows at the top. For header, header, body, header the result
// is 2: the last row does not count.
size_t Table::head_rows() const {
    size_t n = 0;
    while (n < rows.size() && rows[n].kind == RowKind::Header) ++n;
    return n;
}

size_t Table::foot_rows() const {
    // The search for footers stops at the header run, so head and foot together never exceed the
    // row count and callers can subtract both without wrapping.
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
    // Adding `skipLast` to `b` avoids `count - skipLast`, which would wrap when more places are
    // skipped than exist. With count 6 and one place skipped at each end, places 1 to 4 remain.
    if (b < alt->skipFirst || b + alt->skipLast >= count) return std::nullopt;
    const uint64_t i = b - alt->skipFirst;
    // The sum is taken in 64 bits, and a cycle of 0 becomes 1 so that the modulo below is defined;
    // the next fill is then used everywhere. With `first` 2 and `next` 1, places 0 and 1 take the
    // first fill, place 2 the next one, and place 3 starts over.
    uint64_t cycle = uint64_t{alt->first} + alt->next;
    if (cycle == 0) cycle = 1;
    CellFill fill = i % cycle < alt->first ? CellFill{alt->firstColor, alt->firstTint}
                                           : CellFill{alt->nextColor, alt->nextTint};
    if (fill.color == no_fill()) return std::nullopt;
    return fill;
}

}  // namespace

// The fill a slot shows: the cell's own fill, else the alternating row fill, else the alternating
// column fill. Header and footer rows get neither alternation. Rows are counted from the first
// body row, columns from the table's edge. A row place that is skipped or filled with "[None]"
// falls through to the column pattern.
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


// ---------------------------------------------------------------------------------------------
// Building

namespace {

constexpr double MIN_COLUMN_WIDTH = 3.0;
constexpr double NEW_ROW_HEIGHT = 3.0;

}  // namespace

Cell Cell::with_text(std::string_view text, const ParaFormat& para_format) {
    Cell cell;
    cell.text = Story::with_text(StoryId{0}, text, para_format);
    return cell;
}

// A cell that looks like `cell` but is empty and unmerged: it keeps the fill, look and other
// fields, and its story starts with the formats of the first paragraph and first run, so text
// typed there matches.
Cell Cell::blank_like(const Cell& cell) {
    Cell blank = cell;
    // With the copied spans the blank would claim the slots around it as a merged region.
    blank.rowSpan = 1;
    blank.colSpan = 1;
    Story story = Story::new_(StoryId{0});
    if (!cell.text->paras.empty()) {
        ParaFormat first = cell.text->paras[0];
        // Otherwise the blank would carry along the table attached to that paragraph.
        first.table.reset();
        story.paras.set(0, std::move(first));
    }
    if (!cell.text->chars.empty()) story.chars.update(0, [&](CharRun& r) { r.format = cell.text->chars[0].format; });
    blank.text = std::move(story);
    return blank;
}

// `rows` counts body rows; header and footer rows come on top, so 3 rows with one of each give 5.
// Zero body rows or columns are raised to 1. The header, body, footer order is the one `check`
// demands.
Table Table::new_(uint64_t id, size_t rows, size_t cols, size_t header_rows, size_t footer_rows, double width) {
    const size_t c = std::max<size_t>(cols, 1);
    const size_t b = std::max<size_t>(rows, 1);
    Table t;
    t.id = id;
    t.rows.reserve(header_rows + b + footer_rows);
    t.rows.insert(t.rows.end(), header_rows, Row{NEW_ROW_HEIGHT, RowHeightMode::AtLeast, RowKind::Header});
    t.rows.insert(t.rows.end(), b, Row{NEW_ROW_HEIGHT, RowHeightMode::AtLeast, RowKind::Body});
    t.rows.insert(t.rows.end(), footer_rows, Row{NEW_ROW_HEIGHT, RowHeightMode::AtLeast, RowKind::Footer});
    // The minimum width wins over the requested total: width 10 over 5 columns gives a share of 2,
    // so each column becomes 3 and the table 15 wide.
    const double share = width / static_cast<double>(c);
    // std::max keeps its first argument when the second is not a number.
    t.columns.assign(c, Column{std::isnan(share) ? MIN_COLUMN_WIDTH : std::max(share, MIN_COLUMN_WIDTH)});
    // Copies of one cell share its story's chunks until one is edited, so that a large empty
    // grid costs a cell's own fields and not a story's lists per cell.
    t.cells.assign(t.rows.size() * c, Cell{});
    return t;
}

Table Table::from_strings(uint64_t id, const std::vector<std::vector<std::string>>& rows,
                          const ParaFormat& para_format, const CharFormat& char_format, double width) {
    if (rows.empty()) return new_(id, 1, 1, 0, 0, width);
    // The longest row sets the column count: rows of 1 and 3 strings give 3 columns. Starting at 1
    // keeps a column when all rows are empty.
    size_t cols = 1;
    for (const auto& row : rows) cols = std::max(cols, row.size());
    Table t = new_(id, rows.size(), cols, 0, 0, width);
    ParaFormat para = para_format;
    para.table.reset();
    // Every cell holds one empty story, shared; only a cell with text gets a story of its own
    // (which still shares the empty story's chunks until it is written).
    Story blank = Story::with_text(StoryId{0}, "", para);
    blank.chars.update(0, [&](CharRun& r) { r.format = char_format; });
    const CellStory empty(std::move(blank));
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = 0; j < rows[i].size(); ++j) {
            // `cols` is at least 1 and there are no header rows, so `new_` used the same stride
            // and string row `i` is table row `i`.
            CellStory& story = t.cells[i * cols + j].text;
            story = empty;
            // The blank is assigned first so that the text goes into a story with the requested
            // formats. The local `empty` still holds that story, so `mut()` copies it and the
            // other cells stay empty.
            if (!rows[i][j].empty()) story.mut().insert(0, rows[i][j]);
        }
    }
    return t;
}

// Runs `change` once per distinct story rather than once per cell, and keeps cells that shared a
// story sharing the changed one. With three cells on one story, the first is changed and the other
// two take over its handle. `need` is asked for each cell, so it may see the same story several
// times.
void Table::edit_stories(const std::function<bool(const Story&)>& need, const std::function<void(Story&)>& change) {
    // A story shared by several cells, by its address before the change: the handle it had
    // (kept so that the address is not reused while the walk lasts) and the changed one.
    std::unordered_map<const Story*, std::pair<CellStory, CellStory>> changed;
    for (Cell& cell : cells) {
        const Story* before = &*cell.text;
        if (!need(*before)) continue;
        if (!cell.text.shared()) {
            change(cell.text.mut());
            continue;
        }
        // The handle kept in the map also counts as a user, so the last cell of a group still
        // finds its story shared and reaches this lookup instead of being changed separately.
        auto [entry, first] = changed.try_emplace(before, cell.text, CellStory());
        if (first) {
            change(cell.text.mut());
            entry->second.second = cell.text;
        } else {
            cell.text = entry->second.second;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reading the grid

bool Table::complete() const {
    size_t n = 0;
    // The overflow test matters: a product that wrapped round could happen to equal the number of
    // cells.
    return !__builtin_mul_overflow(rows.size(), columns.size(), &n) && n == cells.size();
}

size_t Table::grid_rows() const {
    if (complete() || columns.empty()) return rows.size();
    // Rounds up to include a partly filled last row: 7 cells in 3 columns give 3 rows. This ties
    // the work of `owners` and `plain_text` to the cells present, not to a row count far beyond
    // them. Without columns the division is not reached.
    return std::min(rows.size(), (cells.size() + columns.size() - 1) / columns.size());
}

const Cell* Table::cell_at(size_t r, size_t c) const {
    const size_t ncols = columns.size();
    // The column needs its own test, since a column past the end would otherwise index into the
    // next row.
    if (r >= rows.size() || c >= ncols) return nullptr;
    const size_t i = r * ncols + c;
    return i < cells.size() ? &cells[i] : nullptr;
}

std::string Table::plain_text() const {
    std::string out;
    const size_t nrows = grid_rows();
    for (size_t r = 0; r < nrows; ++r) {
        if (r > 0) out += '\n';
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) out += '\t';
            const Cell* cell = cell_at(r, c);
            // A missing cell still gets its tab, so columns stay aligned.
            if (!cell) continue;
            const size_t from = out.size();
            out += cell->text->text;
            // Replaces line breaks just in the text added for this cell, leaving the row
            // separators before it alone. Cells "a\nb" and "c" become "a b", a tab and "c".
            std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\n', ' ');
        }
    }
    return out;
}

// For each slot, the slot of the cell that covers it; an unmerged cell owns itself. A 2 by 2 cell
// at (0, 0) makes (0, 1), (1, 0) and (1, 1) point to (0, 0).
std::vector<Slot> Table::owners() const {
    const size_t nrows = grid_rows();
    const size_t ncols = columns.size();
    std::vector<Slot> out(nrows * ncols);
    for (size_t k = 0; k < out.size(); ++k) out[k] = {k / ncols, k % ncols};
    for (size_t r = 0; r < nrows; ++r) {
        for (size_t c = 0; c < ncols; ++c) {
            // A slot already claimed by an earlier region is passed over, so spans stored on
            // covered cells have no effect.
            if (out[r * ncols + c] != Slot{r, c}) continue;
            const Cell* cell = cell_at(r, c);
            if (!cell || (cell->rowSpan <= 1 && cell->colSpan <= 1)) continue;
            // A span of 0 counts as 1, and a span that runs past the grid is cut at its edge,
            // which keeps the writes below within `out`.
            const size_t r_end = std::min<uint64_t>(nrows, r + std::max<uint64_t>(cell->rowSpan, 1));
            const size_t c_end = std::min<uint64_t>(ncols, c + std::max<uint64_t>(cell->colSpan, 1));
            for (size_t i = r; i < r_end; ++i)
                for (size_t j = c; j < c_end; ++j) out[i * ncols + j] = {r, c};
        }
    }
    return out;
}

// Lists merged cells in row-major order, leaving out covered ones. Spans are given as stored, not
// cut to the grid, so one of them may be 0 or reach past the last row.
std::vector<Region> Table::regions() const {
    std::vector<Region> out;
    const std::vector<Slot> own = owners();
    const size_t ncols = columns.size();
    for (size_t k = 0; k < own.size(); ++k) {
        const Slot slot{k / ncols, k % ncols};
        if (own[k] != slot) continue;
        const Cell* cell = cell_at(slot.first, slot.second);
        if (cell && (cell->rowSpan >= 2 || cell->colSpan >= 2))
            out.push_back(Region{slot.first, slot.second, cell->rowSpan, cell->colSpan});
    }
    return out;
}

CellRange Table::expand_range(CellRange range) const {
    const std::vector<Region> list = regions();
    // Repeats until a pass adds nothing, because growing over one region can make the range touch
    // another. Take rows 0-0, columns 0-1, with a 2 by 2 region at (0, 1) and a region two rows
    // high at (1, 0). The first pass reaches rows 0-1, columns 0-2; only then does the second
    // region overlap, and the next pass extends the rows to 0-2.
    while (true) {
        CellRange grown = range;
        for (const Region& g : list) {
            const uint64_t last_row = g.row + std::max<uint64_t>(g.rowSpan, 1) - 1;
            const uint64_t last_col = g.col + std::max<uint64_t>(g.colSpan, 1) - 1;
            if (g.row > range.r1 || last_row < range.r0 || g.col > range.c1 || last_col < range.c0) continue;
            grown.r0 = std::min(grown.r0, g.row);
            grown.c0 = std::min(grown.c0, g.col);
            grown.r1 = std::max(grown.r1, last_row);
            grown.c1 = std::max(grown.c1, last_col);
        }
        if (grown == range) return range;
        range = grown;
    }
}

void Table::apply_regions(const std::vector<Region>& list) {
    // Clearing all spans first means that a region absent from `list` is unmerged. Entries with a
    // zero span or a start outside the grid are skipped.
    for (Cell& cell : cells) cell.rowSpan = cell.colSpan = 1;
    const size_t ncols = columns.size();
    constexpr uint64_t max_span = std::numeric_limits<uint32_t>::max();
    for (const Region& g : list) {
        if (g.rowSpan == 0 || g.colSpan == 0 || g.row >= rows.size() || g.col >= ncols) continue;
        const size_t i = g.row * ncols + g.col;
        if (i >= cells.size()) continue;
        // Clamped before the cast, which would otherwise turn a span of 2^32 + 1 into 1.
        cells[i].rowSpan = static_cast<uint32_t>(std::min(g.rowSpan, max_span));
        cells[i].colSpan = static_cast<uint32_t>(std::min(g.colSpan, max_span));
    }
}

// ---------------------------------------------------------------------------------------------
// Consistency

TableStatus Table::check() const {
    auto fail = [](std::string message) { return std::unexpected(std::move(message)); };
    const size_t nrows = rows.size();
    const size_t ncols = columns.size();
    if (nrows == 0 || ncols == 0) return fail(fmt::format("table {}: no rows or columns", id));
    // Comes before the loops below, which index `cells` and `taken` by row and column without
    // further tests.
    if (!complete()) return fail(fmt::format("table {}: {} cells for {}\u00D7{}", id, cells.size(), nrows, ncols));
    const size_t head = head_rows();
    const size_t foot = foot_rows();
    // Rows between the leading headers and trailing footers must be body rows: in header, body,
    // header, body the third row fails.
    for (size_t r = head; r < nrows - foot; ++r)
        if (rows[r].kind != RowKind::Body) return fail(fmt::format("table {}: header/footer rows out of order", id));

    // Marks the slots of merged regions. Unmerged cells are not marked, so a covered cell with
    // spans of 1 passes, while one with a larger span of its own is reported as overlapping.
    std::vector<bool> taken(nrows * ncols, false);
    for (size_t r = 0; r < nrows; ++r) {
        for (size_t c = 0; c < ncols; ++c) {
            const Cell& cell = cells[r * ncols + c];
            if (cell.rowSpan == 0 || cell.colSpan == 0) return fail(fmt::format("table {}: zero span at {},{}", id, r, c));
            if (cell.rowSpan == 1 && cell.colSpan == 1) continue;
            // Tested before the marking loops, so their indices stay inside `taken`.
            if (r + cell.rowSpan > nrows || c + cell.colSpan > ncols)
                return fail(fmt::format("table {}: span out of bounds at {},{}", id, r, c));
            for (size_t i = r; i < r + cell.rowSpan; ++i) {
                for (size_t j = c; j < c + cell.colSpan; ++j) {
                    if (taken[i * ncols + j]) return fail(fmt::format("table {}: overlapping merged cells at {},{}", id, i, j));
                    taken[i * ncols + j] = true;
                }
            }
        }
    }
    // Stories come last, so a fault in the grid is reported ahead of one in a cell's text; covered
    // cells are checked too.
    for (const Cell& cell : cells)
        if (auto st = cell.text->check(); !st) return st;
    return {};
}

}  // namespace brivane::doc

namespace brivane::json {

template struct Codec<doc::Row>;
template struct Codec<doc::Column>;
template struct Codec<doc::CellStroke>;
template struct Codec<doc::AltFills>;
template struct Codec<doc::TableOptions>;
template struct Codec<doc::CellRange>;

}  // namespace brivane::json
