#pragma once
// Tables in composed text. A table paragraph is set by `place_table`: it fixes the column widths
// (shrunk to the column, never grown), composes every cell's story in a virtual frame, derives
// the row heights (rows spanned by a tall cell grow), and places row groups (rows joined by
// row-spanning cells, never split) into the current column and on into later columns and frames,
// repeating header and footer rows as the table's options say. Each piece that lands in one
// column becomes a `TableFrag` with a glyph-less placeholder line (`emit`). Caret and hit testing
// reach into the cells with `cell_caret` and `hit_cell`.
//
// Degenerate tables are absorbed: zero spans count as 1, spans stop at the grid's edge, a cell
// slot missing from an incomplete table is an empty cell, widths and heights never fall below 0
// (a cell's text width never below 1). A group taller than an empty column makes the placement
// fail, so a row that fits no frame ends the story overset rather than looping.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compose/caret.h"
#include "compose/composed.h"
#include "compose/frames.h"
#include "doc/table.h"

namespace brivane::doc {
struct ParaProps;
}

namespace brivane::compose::table {

// One composed cell: its text in its virtual frame and that text's height (the depth of the
// frame, 0 without lines).
struct CellLayout {
    std::shared_ptr<const ComposedStory> composed;
    double height = 0;
};

// A row placed in a fragment: its index, its top and whether it is a repeated header or footer.
struct PlacedRow {
    std::size_t row = 0;
    double y = 0;
    bool repeated = false;
};

// The composition cursor as table placement reads and moves it.
struct Cursor {
    std::size_t frame = 0;
    std::size_t column = 0;
    bool has_content = false;  // the current column already holds a line or table
    double prev_baseline = 0;  // of the last line placed in the column
    double prev_descent = 0;
    double pending = 0;  // space waiting before the next paragraph
};

// One cell story to compose: its text and its virtual frame.
struct CellJob {
    const doc::Story* story = nullptr;
    FrameSpec frame;
};
// Composes the jobs (on the worker pool, or in order) and returns the results in job order.
using ComposeCells = std::function<std::vector<std::shared_ptr<const ComposedStory>>(std::span<const CellJob>)>;

// Where the table goes: the story's frames with their column rectangles (flow order), the
// composition under construction and how to compose cell texts.
struct Target {
    std::span<const FrameSpec> frames;
    std::span<const std::vector<geom::Rect>> columns;  // per frame
    std::vector<FrameText>& out;                       // per frame, receives the fragments
    const ComposeOptions& options;
    const ComposeCells& compose;
    // The height the footnotes already placed take at the foot of a frame's column; none: 0.
    std::function<double(std::size_t frame, std::size_t column)> foot;
};

// Places `table`, whose mark is at byte `mark` of paragraph `para` with attributes `props`, at
// `cursor`. True when the whole table was placed; the cursor then holds content, its last
// baseline is the table's bottom, its descent 0 and its pending space the table's `spaceAfter`.
// Rows stay above the footnotes already at a column's foot and clear of the frame's text wrap:
// a row that meets the wrap moves below it while only header rows stand before it in the
// column, else goes on in the next column. False when it found no room (fragments already
// emitted stay).
bool place_table(const doc::Table& table, std::size_t mark, std::size_t para, const doc::ParaProps& props,
                 Cursor& cursor, const Target& target);

// The grid-wide inputs of `emit`, fixed for a whole placement.
struct Grid {
    const doc::Table& table;
    std::span<const double> heights;                   // per row
    std::span<const double> edges;                     // X0 .. Xn, prefix sums of the widths
    std::span<const std::optional<CellLayout>> cells;  // per slot, present for owning slots
    std::span<const doc::Slot> owners;                 // Table::owners
};

// One piece of the table in one column.
struct Piece {
    double left = 0;  // the table's left edge
    double top = 0;
    double bottom = 0;
    double column_x0 = 0;
    double column_x1 = 0;
    std::size_t mark = 0;
    std::size_t para = 0;
    std::span<const PlacedRow> rows;
    bool first = false;
    bool last = false;
    std::size_t frame = 0;  // must exist in `frames`
    std::uint32_t column = 0;
};

// Appends the piece's cells, strokes, placeholder line and `TableFrag` to frames[piece.frame].
void emit(const Grid& grid, const Piece& piece, std::vector<FrameText>& frames);

// Moves a fragment down by `dy` with its cells and strokes (vertical justification).
void shift(TableFrag& frag, double dy);

// The caret of offset `o` in the text of cell (row, col) of table `table`: in the cell's first
// copy that is not a repeated header or footer (the first repeated one when there is no other).
std::optional<CaretPos> cell_caret(const ComposedStory& composed, std::uint64_t table, std::size_t row,
                                   std::size_t col, std::size_t o);

struct CellHit {
    std::uint64_t table = 0;
    std::size_t row = 0;
    std::size_t col = 0;
    std::size_t offset = 0;  // in the cell's text
    friend bool operator==(const CellHit&, const CellHit&) = default;
};
// The cell under (x, y) in frame `frame` and the offset in its text.
std::optional<CellHit> hit_cell(const ComposedStory& composed, std::size_t frame, double x, double y);

}  // namespace brivane::compose::table
