#pragma once
// Tables anchored in stories: the grid record `Table` with its rows, columns and cells, the
// edge line `CellStroke`, the table-wide `TableOptions` with alternating fills, the cell
// rectangle `CellRange`, their defaults and JSON forms, and the choice of a cell's fill.
//
// A table's cells are a full row-major grid (rows × columns entries, covered slots included);
// each cell owns its story. The readers check value types only: a grid of the wrong size, rows
// out of region order or zero spans read without error and are reported by the table check.
//
// The grid (Table::owners and what is built on it): a cell with a span above 1 is merged and
// covers the rectangle of its spans from its own slot down and to the right; the other slots of
// that rectangle are covered and keep their cells. A region (row, column, rowSpan, colSpan)
// names one merged cell. Every structural edit computes the regions before it changes anything,
// moves them with the rows and columns, and writes all spans back with apply_regions.
//
// A table read from a file may be incomplete (not rows × columns cells): the grid readers then
// see the slots its cells fill (a missing cell reads as an empty 1 × 1 cell), the structural
// edits change nothing and the moves and merges refuse it, so nothing indexes past `cells`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/appearance.h"
#include "doc/attrs/para_enums.h"
#include "doc/cow.h"
#include "doc/item/graphic.h"
#include "doc/item/frame.h"
#include "doc/story.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// The fill of a cell without background.
inline std::string no_fill() { return "[None]"; }

enum class RowHeightMode : uint8_t { AtLeast, Exactly };
BV_ENUM_NAMES(RowHeightMode, "atLeast", "exactly");

// The region of a row: head rows come first, foot rows last.
enum class RowKind : uint8_t { Header, Body, Footer };
BV_ENUM_NAMES(RowKind, "header", "body", "footer");

struct Row {
    double height = 3.0;
    RowHeightMode mode = RowHeightMode::AtLeast;
    RowKind kind = RowKind::Body;

    static constexpr auto json_fields() {
        return json::fields<Row>("Row", BV_FIELD(Row, height), BV_FIELD(Row, mode), BV_FIELD(Row, kind));
    }
    bool operator==(const Row&) const = default;
};

struct Column {
    double width = 0.0;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Column>("Column", BV_FIELD(Column, width, required));
    }
    bool operator==(const Column&) const = default;
};

// A cell edge, also the table's outer border.
struct CellStroke {
    double weight = 1.0;  // 0: no line
    std::string color = "[Black]";
    float tint = 1.0f;
    StrokeType kind;  // solid

    static CellStroke default_() { return {}; }
    // An edge without a line that still names a colour.
    static CellStroke none() { return {0.0, "[Black]", 1.0f, {}}; }

    static constexpr auto json_fields() {
        return json::fields<CellStroke>("CellStroke", BV_FIELD(CellStroke, weight), BV_FIELD(CellStroke, color),
                                        BV_FIELD(CellStroke, tint), BV_FIELD(CellStroke, kind));
    }
    bool operator==(const CellStroke&) const = default;
};

// Four values in the order top, left, bottom, right.
template <class T>
using Edges = std::array<T, 4>;

// The look of a cell that most cells keep at its default: the edges, which of them override
// the table border, and the graphic placed in the cell.
struct CellLook {
    Edges<CellStroke> strokes{};
    // Per edge: on the table's outline, draw this cell's stroke instead of the table border.
    Edges<bool> borderOverrides{};
    std::optional<Graphic> graphic;

    bool operator==(const CellLook&) const = default;
};

// The JSON form of one member of a cell's look, under the key it has in a cell. Compiled once,
// in table.cpp, for the three members.
template <auto Member>
struct CellLookCodec {
    static json::Status read(const json::Value& v, Cow<CellLook>& out, json::ReadMode m);
    static void write(const Cow<CellLook>& look, json::Sink& s);
};
extern template struct CellLookCodec<&CellLook::strokes>;
extern template struct CellLookCodec<&CellLook::borderOverrides>;
extern template struct CellLookCodec<&CellLook::graphic>;

// A cell's story behind a shared handle. Most cells of a large grid hold the same story (the
// empty cells of a placed sheet share one, a new table's cells the default one), so a cell costs
// one handle until its text is written. It reads like a const Story (`->`, `*`, a const Story&);
// `mut()` gives write access, copying the story first when another cell or an undo snapshot
// holds it. An empty handle reads as the default story.
class CellStory {
public:
    CellStory() = default;
    CellStory(Story story);  // NOLINT: a cell's text is set from a story, as a story member was

    const Story& get() const { return p_ ? *p_ : empty_story(); }
    operator const Story&() const { return get(); }  // NOLINT: reads like a story
    const Story& operator*() const { return get(); }
    const Story* operator->() const { return &get(); }

    // Write access; copies the story first when another holder has it (defined in table.cpp).
    Story& mut();

    // True when both hold the same story object (no copy was made between them), or both none.
    bool shares(const CellStory& other) const { return p_ == other.p_; }
    // True when another handle holds this story too.
    bool shared() const { return p_ && p_.use_count() != 1; }

private:
    static const Story& empty_story();

    Shared<Story> p_;
};

struct Cell {
    uint32_t rowSpan = 1;  // 0 is invalid (reported by the table check)
    uint32_t colSpan = 1;
    CellStory text;  // id 0
    std::string fill = "[None]";
    float fillTint = 1.0f;
    Edges<double> insets{4.0, 4.0, 4.0, 4.0};
    VerticalJustification vj = VerticalJustification::Top;
    double rotation = 0.0;  // degrees
    std::string style;  // applied cell style; empty when none
    // Shared by the cells whose look is equal through copying, and empty while it is the
    // default, so that a large plain grid costs no look per cell. Written through look.mut(),
    // which copies it first when another cell shares it.
    Cow<CellLook> look;

    const Edges<CellStroke>& strokes() const { return look->strokes; }
    const Edges<bool>& border_overrides() const { return look->borderOverrides; }
    const std::optional<Graphic>& graphic() const { return look->graphic; }
    // Changes the look with change(CellLook&): the cell keeps sharing it when nothing changed,
    // gets its own copy otherwise, and none at all when the look is left at the default.
    template <class F>
    void edit_look(F&& change) {
        CellLook changed = look.get();
        change(changed);
        if (!(changed == look.get())) look.assign(std::move(changed));
    }

    Cell() = default;
    // Defined in table.cpp: a cell holds a story, whose member-wise copy, move and destruction
    // are compiled there once rather than in each file that copies a table.
    Cell(const Cell&);
    Cell(Cell&&) noexcept;
    Cell& operator=(const Cell&);
    Cell& operator=(Cell&&) noexcept;
    ~Cell();

    static Cell default_() { return {}; }
    // A default cell holding `text`, every paragraph in a copy of `para_format`.
    static Cell with_text(std::string_view text, const ParaFormat& para_format);
    // An empty 1 × 1 cell with the look of `cell`: all of it but the spans and the text, whose
    // story keeps only the first paragraph format (without table) and the first run's format.
    static Cell blank_like(const Cell& cell);

    // The look's members are written where they always were: the edges and the overrides
    // before the style, the graphic (left out when there is none) after it. A member at its
    // default is left out (read back as the default), so that the empty cells of a large grid
    // cost the file little more than their text.
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Cell>(
            "Cell", BV_FIELD(Cell, rowSpan, skip_default), BV_FIELD(Cell, colSpan, skip_default),
            BV_FIELD(Cell, text, required), BV_FIELD(Cell, fill, skip_default), BV_FIELD(Cell, fillTint, skip_default),
            BV_FIELD(Cell, insets, skip_default), BV_FIELD(Cell, vj, skip_default),
            BV_FIELD(Cell, rotation, skip_default),
            json::field_via<CellLookCodec<&CellLook::strokes>>(
                "strokes", &Cell::look, none, +[](const Cow<CellLook>& l) { return l->strokes == Edges<CellStroke>{}; }),
            json::field_via<CellLookCodec<&CellLook::borderOverrides>>(
                "borderOverrides", &Cell::look, none,
                +[](const Cow<CellLook>& l) { return l->borderOverrides == Edges<bool>{}; }),
            BV_FIELD(Cell, style, skip_empty),
            json::field_via<CellLookCodec<&CellLook::graphic>>(
                "graphic", &Cell::look, none, +[](const Cow<CellLook>& l) { return !l->graphic; }));
    }
};

// Alternating fills along the body rows or along the columns.
struct AltFills {
    uint32_t first = 1;  // rows (columns) in the first group of each cycle
    std::string firstColor = "[Black]";
    float firstTint = 0.2f;
    uint32_t next = 1;  // rows (columns) in the second group
    std::string nextColor = "[None]";
    float nextTint = 1.0f;
    uint32_t skipFirst = 0;  // left out of the alternation at the start
    uint32_t skipLast = 0;   // and at the end

    static constexpr auto json_fields() {
        return json::fields<AltFills>("AltFills", BV_FIELD(AltFills, first), BV_FIELD(AltFills, firstColor),
                                      BV_FIELD(AltFills, firstTint), BV_FIELD(AltFills, next),
                                      BV_FIELD(AltFills, nextColor), BV_FIELD(AltFills, nextTint),
                                      BV_FIELD(AltFills, skipFirst), BV_FIELD(AltFills, skipLast));
    }
    bool operator==(const AltFills&) const = default;
};

struct TableOptions {
    TextDirection direction = TextDirection::LeftToRight;  // right to left: first column at the right
    CellStroke border;                                     // the outer outline
    double spaceBefore = 4.0;
    double spaceAfter = -4.0;
    bool repeatHeader = true;
    bool repeatFooter = true;
    std::optional<AltFills> altRows;
    std::optional<AltFills> altCols;

    static TableOptions default_() { return {}; }

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<TableOptions>(
            "TableOptions", BV_FIELD(TableOptions, direction), BV_FIELD(TableOptions, border),
            BV_FIELD(TableOptions, spaceBefore), BV_FIELD(TableOptions, spaceAfter),
            BV_FIELD(TableOptions, repeatHeader), BV_FIELD(TableOptions, repeatFooter),
            BV_FIELD(TableOptions, altRows, skip_absent), BV_FIELD(TableOptions, altCols, skip_absent));
    }
    bool operator==(const TableOptions&) const = default;
};

// A rectangle of cells, both ends included. Written into command values only.
struct CellRange {
    uint64_t r0 = 0;
    uint64_t c0 = 0;
    uint64_t r1 = 0;
    uint64_t c1 = 0;

    static constexpr auto json_fields() {
        return json::fields<CellRange>("CellRange", BV_FIELD(CellRange, r0), BV_FIELD(CellRange, c0),
                                       BV_FIELD(CellRange, r1), BV_FIELD(CellRange, c1));
    }
    bool operator==(const CellRange&) const = default;
};

// One merged cell: the slot of its owner and its spans, as stored.
struct Region {
    uint64_t row = 0;
    uint64_t col = 0;
    uint64_t rowSpan = 1;
    uint64_t colSpan = 1;
    bool operator==(const Region&) const = default;
};

// A slot of the grid: (row, column).
using Slot = std::pair<size_t, size_t>;

// The result of the table moves, merges and checks: success or a message.
using TableStatus = std::expected<void, std::string>;

struct Table {
    uint64_t id = 0;  // the key under which its story holds it
    std::vector<Row> rows;
    std::vector<Column> columns;
    std::vector<Cell> cells;  // row-major: row r, column c at r × columns + c
    TableOptions options;
    std::string style;  // the table style carried; empty when none

    Table() = default;
    // Defined in table.cpp, as a cell's are.
    Table(const Table&);
    Table(Table&&) noexcept;
    Table& operator=(const Table&);
    Table& operator=(Table&&) noexcept;
    ~Table();

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Table>("Table", BV_FIELD(Table, id, required), BV_FIELD(Table, rows, required),
                                   BV_FIELD(Table, columns, required), BV_FIELD(Table, cells, required),
                                   BV_FIELD(Table, options), BV_FIELD(Table, style, skip_empty));
    }

    // The number of head rows (kind header at the start) and foot rows (kind footer at the end,
    // never reaching into the head rows).
    size_t head_rows() const;
    size_t foot_rows() const;

    // ---- building

    // `header_rows` header rows, `rows` body rows (at least 1), `footer_rows` footer rows, all
    // 3.0 high at least; `cols` columns (at least 1) sharing `width`, each at least 3.0 wide;
    // default cells.
    static Table new_(uint64_t id, size_t rows, size_t cols, size_t header_rows, size_t footer_rows, double width);
    // A table of body rows holding the strings, each in `char_format`, each paragraph in a copy
    // of `para_format`; as wide as the longest row; no rows gives one empty cell.
    static Table from_strings(uint64_t id, const std::vector<std::vector<std::string>>& rows,
                              const ParaFormat& para_format, const CharFormat& char_format, double width);

    // ---- reading the grid

    // True when `cells` holds exactly rows × columns entries.
    bool complete() const;
    // The cells' texts, tab between columns and line feed between rows; a line feed inside a
    // cell becomes a space.
    std::string plain_text() const;
    // The owner of every slot, in grid order. Spans are cut at the grid's edge; of two
    // overlapping rectangles the later one in grid order wins the shared slots.
    std::vector<Slot> owners() const;
    // The merged cells, in grid order of their owners, with their spans as stored.
    std::vector<Region> regions() const;
    // `range` grown until no merged cell sticks out of it.
    CellRange expand_range(CellRange range) const;
    // Makes every cell 1 × 1, then gives the named cells their spans (regions with a zero span
    // or outside the grid are skipped).
    void apply_regions(const std::vector<Region>& list);

    // ---- writing the cells' stories

    // Calls change(story) with write access once for each distinct cell story for which
    // need(story) holds; cells that shared a story share the changed one. A walk over a large
    // grid thus copies its one shared empty story, not a story a cell. For changes that depend
    // on the story alone (a story whose copies must differ, as renewed anchor ids do, is
    // written cell by cell through `text.mut()`).
    void edit_stories(const std::function<bool(const Story&)>& need, const std::function<void(Story&)>& change);

    // ---- rows and columns (table_edit.cpp). Indices count from 0; insertions and deletions
    // bring their arguments into range and report nothing; at least one row and one column stay.

    // New rows at `at` (the end when beyond), each with the look of the row at `at` (or of the
    // last row); a row among header (footer) rows is a header (footer) row.
    void insert_rows(size_t at, size_t count);
    void insert_cols(size_t at, size_t count, double width);
    void delete_rows(size_t at, size_t count);
    void delete_cols(size_t at, size_t count);
    // Moves a row (column) to index `to`. Refuses an index out of range, a table with cells
    // merged across rows (columns), and a row move that would break the header, body, footer
    // order; the table is then unchanged.
    [[nodiscard]] TableStatus move_row(size_t from, size_t to);
    [[nodiscard]] TableStatus move_col(size_t from, size_t to);

    // ---- merging and splitting

    // Merges the rectangle (grown over the merged cells it touches) into its top-left cell,
    // which takes the texts of the others, each after a line feed, with their marks' entries,
    // notes and tables. Refuses a range beyond the grid ("cell range out of bounds").
    [[nodiscard]] TableStatus merge(CellRange range);
    // Makes the merged cell owning the slot 1 × 1 again; nothing outside the grid.
    void unmerge(size_t row, size_t col);
    // Divides the cell owning the slot in two: one above the other (`horizontal`) or side by
    // side, adding a row (column) when it is one row high (one column wide).
    void split_cell(size_t row, size_t col, bool horizontal);

    // ---- consistency

    // The first fault of the grid, in words, or a cell story's own fault: no rows or columns,
    // wrong number of cells, rows out of header, body, footer order, zero spans, spans beyond
    // the grid, overlapping merged cells.
    TableStatus check() const;

private:
    // Rows of the grid that hold at least one cell: all of them on a complete table.
    size_t grid_rows() const;
    // The cell at slot (r, c), or null when the table has no such cell.
    const Cell* cell_at(size_t r, size_t c) const;
};

// A fill to draw: a swatch name and its tint.
struct CellFill {
    std::string color;
    float tint = 1.0f;
    bool operator==(const CellFill&) const = default;
};

// The fill of the cell in slot (row, column): its own fill unless that is "[None]" (an empty
// name counts as its own), else the alternating row fill, else the alternating column fill,
// for body rows only; none when nothing applies or the choice is "[None]". Slots outside the
// grid have none.
std::optional<CellFill> cell_fill(const Table& table, size_t row, size_t column);

}  // namespace brivane::doc

namespace brivane::json {

// A table and a cell are read and written in doc/story_json.cpp with the story they hold.
template <>
struct Codec<doc::Cell> {
    static Status read(const Value& v, doc::Cell& out, ReadMode m);
    static void write(const doc::Cell& c, Sink& s);
};
template <>
struct Codec<doc::CellStory> {
    static Status read(const Value& v, doc::CellStory& out, ReadMode m);
    static void write(const doc::CellStory& t, Sink& s);
};
template <>
struct Codec<doc::Table> {
    static Status read(const Value& v, doc::Table& out, ReadMode m);
    static void write(const doc::Table& t, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/table.cpp.
extern template struct Codec<doc::Row>;
extern template struct Codec<doc::Column>;
extern template struct Codec<doc::CellStroke>;
extern template struct Codec<doc::AltFills>;
extern template struct Codec<doc::TableOptions>;
extern template struct Codec<doc::CellRange>;

}  // namespace brivane::json
