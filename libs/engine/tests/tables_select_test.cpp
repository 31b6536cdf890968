// Selecting cells, rows, columns and tables; stepping from cell to cell (and by a typed tab);
// dragging whole rows and columns.

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"

namespace tables_select_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace table = engine::cmd::table;

// Fixture for the tests below. A test calls table() first, which stores the new table's id; t(),
// column0() and select_cells() then work on that table, so a loop can open a fresh one per case
// and use the same helpers.
struct TableSelect : engine::testing::TableStory {
    // Id of the table opened last by table(); 0 until then, so the helpers that use it need
    // table() to have run.
    std::uint64_t id = 0;

    // A table of `rows` × `cols` cells named "r,c" after "x"; the caret in the anchor paragraph.
    void table(std::size_t rows, std::size_t cols, const std::function<void(doc::Table&)>& prepare = {}) {
        std::vector<std::vector<std::string>> texts(rows);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < cols; ++c) texts[r].push_back(fmt::format("{},{}", r, c));
        id = open_table("x", 1, texts, prepare);
        caret(3, 3);
    }
    // Looks the table up anew at each call, so a check made after a command or an undo reads the
    // current rows.
    const doc::Table& t() { return tab(id); }
    // Texts of the first column from top to bottom, which show the row order after a move. Cells
    // are stored row by row, so row r starts at r * columns: in a 6 × 2 table row 3 starts at
    // index 6.
    std::vector<std::string> column0() {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < t().rows.size(); ++r) out.push_back(t().cells[r * t().columns.size()].text->text.str());
        return out;
    }
    // Folds success and failure into one string, compact JSON or the error message, so a single
    // comparison covers either outcome.
    std::string reply(const char* command, Value params = Value::object()) {
        auto r = run(command, std::move(params));
        return r ? r->dump() : r.error().message();
    }
    // Clears the whole selection first, so the caret that table() placed doesn't survive beside
    // the cell range.
    void select_cells(doc::CellRange range) {
        st().selection = {};
        st().selection.cells = doc::TableSel{story, id, range};
    }
};

TEST_F(TableSelect, SelectsRangesRowsColumnsAndTables) {
    struct Case {
        const char* command;
        Value params;
        std::optional<doc::CellRange> cells;  // a cell selection before, else a caret in (2, 1)
        // Expected result as first row, first column, last row, last column, both ends included:
        // {0, 1, 3, 1} is column 1 over all four rows.
        doc::CellRange range;
    };
    // Rows given as 3, 1 come back ordered as rows 1 to 3 at full width. A cell selection over
    // rows 1-2 in one column widens to both whole rows. "Table" with a capital selects just the
    // caret's cell, as "cell" does.
    const Case cases[] = {
        {"table.select", {{"what", "column"}}, std::nullopt, {0, 1, 3, 1}},
        {"table.select", {{"what", "row"}}, std::nullopt, {2, 0, 2, 2}},
        {"table.select", {{"what", "cell"}}, std::nullopt, {2, 1, 2, 1}},
        {"table.select", {{"what", "Table"}}, std::nullopt, {2, 1, 2, 1}},
        {"table.select", {{"rows", {3, 1}}, {"table", 0}}, std::nullopt, {1, 0, 3, 2}},  // the id set below
        {"table.selectRow", Value::object(), doc::CellRange{1, 1, 2, 1}, {1, 0, 2, 2}},
        {"table.selectRow", {{"rows", {2, 3}}}, std::nullopt, {2, 0, 3, 2}},
        {"table.selectColumn", Value::object(), std::nullopt, {0, 1, 3, 1}},
        {"table.selectTable", Value::object(), doc::CellRange{1, 1, 1, 1}, {0, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        table(4, 3);
        Value params = c.params;
        // The id exists only once table() has run, so the 0 in the case list is replaced here.
        if (params.contains("table")) params["table"] = id;
        if (c.cells) {
            select_cells(*c.cells);
        } else {
            // A selected item is added to the caret so that the comparison with `want` fails if
            // the command leaves it selected.
            caret(1, 2, doc::CellAddr{id, 2, 1});
            st().selection.items = {frame};
        }
        // The resulting caret keeps the frame of the earlier text selection. After select_cells()
        // there is no text selection, so no frame is expected.
        const std::optional<doc::ItemId> had_frame = st().selection.text ? st().selection.text->frame : std::nullopt;
        // Selecting must raise the version yet leave the document and the undo list as they were;
        // these three values are compared after the command.
        const engine::DocPtr before = st().doc;
        const auto version = st().version;
        const auto undo = st().history.undo.size();
        const auto r = run(c.command, params);
        ASSERT_TRUE(r) << c.command << params << r.error().message();
        EXPECT_EQ(*r, (Value{{"range", json::to_value(c.range)}, {"story", story.value}, {"table", id}})) << c.command << params;
        doc::Selection want;
        want.cells = doc::TableSel{story, id, c.range};
        // Besides the cells, a caret is expected at the start of the range's top left cell.
        want.text = doc::TextSel{story, 0, 0, had_frame, doc::CellAddr{id, c.range.r0, c.range.c0}};
        EXPECT_EQ(st().selection, want) << c.command << params;
        EXPECT_GT(st().version, version);
        EXPECT_EQ(st().doc, before);
        EXPECT_EQ(st().history.undo.size(), undo);
    }
}

TEST_F(TableSelect, StepsFromCellToCell) {
    // A cell merged over columns 1-2 of row 0 is one stop.
    struct Case {
        std::size_t cols;
        std::vector<std::string> stops;
    };
    // With four columns the step from 0,1 passes the covered 0,2 and lands on 0,3. With three, the
    // merged cell reaches the row's end, so the next stop is 1,0.
    const Case cases[] = {{4, {"0,1", "0,3", "1,0"}}, {3, {"0,1", "1,0", "1,1"}}};
    for (const Case& c : cases) {
        table(2, c.cols, [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 1, 0, 2})); });
        caret(0, 0, doc::CellAddr{id, 0, 0});
        for (const std::string& stop : c.stops) {
            const auto r = run("table.nextCell");
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(fmt::format("{},{}", (*r)["row"].get<int>(), (*r)["col"].get<int>()), stop);
        }
    }

    // The whole text of the new cell is selected; backwards skips covered slots too.
    table(2, 3, [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 1, 0, 2})); });
    // The slot before 1,0 is 0,2, which the merge covers, so the step back lands on 0,1. Its
    // joined text has 3 + 1 + 3 = 7 characters, hence the selection from 0 to 7.
    caret(1, 1, doc::CellAddr{id, 1, 0});
    const auto version = st().version;
    EXPECT_EQ(reply("table.prevCell"), R"({"col":1,"row":0})");
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 0, 7, frame, doc::CellAddr{id, 0, 1}}));  // "0,1\n0,2"
    EXPECT_GT(st().version, version);
    EXPECT_EQ(reply("table.prevCell"), R"({"col":0,"row":0})");
    // Stepping back from the first cell succeeds with null and must leave this selection as it is.
    const doc::Selection first = st().selection;
    EXPECT_EQ(reply("table.prevCell"), "null");
    EXPECT_EQ(st().selection, first);

    // Past the last cell a row is appended as an "Insert Row" step of its own.
    table(3, 3);
    caret(0, 0, doc::CellAddr{id, 2, 2});
    const auto undo = st().history.undo.size();
    EXPECT_EQ(reply("table.nextCell"), R"({"col":0,"row":3})");
    EXPECT_EQ(t().rows.size(), 4u);
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 0, 0, frame, doc::CellAddr{id, 3, 0}}));
    // An assertion that stops the test, since back() on an empty list is undefined.
    ASSERT_EQ(st().history.undo.size(), undo + 1);
    EXPECT_EQ(st().history.undo.back().label, "Insert Row");
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(t().rows.size(), 3u);

    // Errors, all under the next-cell name.
    caret(3, 3);
    EXPECT_EQ(error("table.nextCell"), "command `table.nextCell` is not available right now: not in a table cell");
    st().selection = {};
    // Calling step_cell directly skips the availability check that answered run() above, so its
    // own errors for a missing caret, cell or table can be reached.
    EXPECT_EQ(table::step_cell(s, true).error().message(), "invalid parameters for `table.nextCell`: no caret");
    caret(3, 3);
    EXPECT_EQ(table::step_cell(s, false).error().message(), "invalid parameters for `table.nextCell`: not in a cell");
    // An id that belongs to no table here, so the caret names a cell whose table can't be found.
    caret(0, 0, doc::CellAddr{id + 50, 0, 0});
    EXPECT_EQ(table::step_cell(s, true).error().message(), "invalid parameters for `table.nextCell`: no table");
}

TEST_F(TableSelect, TypedTab) {
    table(1, 2);
    caret(0, 0, doc::CellAddr{id, 0, 0});
    // Inside a cell the tab steps instead of being inserted, and the reply is that of a cell step,
    // not a text position.
    EXPECT_EQ(reply("text.insert", {{"text", "\t"}}), R"({"col":1,"row":0})");
    // From the last cell the new row belongs to the typing's own step.
    const auto undo = st().history.undo.size();
    EXPECT_EQ(reply("text.insert", {{"text", "\t"}}), R"({"col":0,"row":1})");
    EXPECT_EQ(t().rows.size(), 2u);
    ASSERT_EQ(st().history.undo.size(), undo + 1);
    EXPECT_EQ(st().history.undo.back().label, "Type");
    EXPECT_EQ(column0(), (std::vector<std::string>{"0,0", ""}));
    // Outside tables a tab is typed.
    caret(0, 0);
    EXPECT_EQ(reply("text.insert", {{"text", "\t"}}), R"({"pos":1})");
    EXPECT_EQ(text().text.substr(0, 2), "\tx");
}

// Whole rows or columns dragged through points on the composed table.
struct TableDrag : TableSelect {
    // A point inside each row's first cell and each column's first cell, found by probing.
    std::map<std::uint64_t, Value> row_points, col_points;
    // Scans the frame from top to bottom and keeps the first hit per row and column, moved
    // slightly inwards from the edge. Run it again after each table(), as the points belong to the
    // layout at that moment. The one-unit step in y finds thin rows; columns are sampled every 10
    // units.
    void probe() {
        row_points.clear();
        col_points.clear();
        for (double y = 36; y < 400; y += 1)
            for (double x = 40; x < 330; x += 10)
                if (auto at = table::cell_at(s, frame, x, y)) {
                    if (at->col == 0 && !row_points.contains(at->row)) row_points[at->row] = Value::array({x, y + 1});
                    if (at->row == 0 && !col_points.contains(at->col)) col_points[at->col] = Value::array({x + 2, y + 1});
                }
    }
    Value drag(const Value& from, const Value& to) { return {{"frame", frame.value}, {"from", from}, {"to", to}}; }
};

TEST_F(TableDrag, MovesWholeRowsAndColumns) {
    struct Case {
        std::uint64_t to;
        std::string reply;
        std::vector<std::string> order;
    };
    // Rows 1-2 of six are dragged. Dropped on a lower row they land after it: on row 4, rows 3 and
    // 4 move up and the block starts at 3, the index in the reply. Dropped on a higher row they
    // land before it. A drop on row 1 or 2 is inside the block and moves nothing.
    const Case cases[] = {
        {4, R"({"moved":2,"to":3})", {"0,0", "3,0", "4,0", "1,0", "2,0", "5,0"}},
        {0, R"({"moved":2,"to":0})", {"1,0", "2,0", "0,0", "3,0", "4,0", "5,0"}},
        {1, R"({"moved":0})", {"0,0", "1,0", "2,0", "3,0", "4,0", "5,0"}},
        {2, R"({"moved":0})", {"0,0", "1,0", "2,0", "3,0", "4,0", "5,0"}},
    };
    for (const Case& c : cases) {
        table(6, 2);
        probe();
        // Checked before indexing, because operator[] on a missing row would quietly insert a null
        // point.
        ASSERT_EQ(row_points.size(), 6u);
        select_cells({1, 0, 2, 1});
        EXPECT_EQ(reply("table.dropCells", drag(row_points[1], row_points[c.to])), c.reply) << c.to;
        EXPECT_EQ(column0(), c.order) << c.to;
        if (c.reply != R"({"moved":0})") {
            // The selection follows the moved rows: they start at 0 after the upward move and at 3
            // after the downward one.
            const std::uint64_t start = c.order[0] == "1,0" ? 0 : 3;
            EXPECT_EQ(st().selection.cells->range, (doc::CellRange{start, 0, start + 1, 1}));
        }
    }

    // Columns: the range spans every row.
    table(2, 3);
    probe();
    ASSERT_EQ(col_points.size(), 3u);
    select_cells({0, 0, 1, 0});
    // Column 0 lands after column 2, so the old column 1 becomes the first.
    EXPECT_EQ(reply("table.dropCells", drag(col_points[0], col_points[2])), R"({"moved":1,"to":2})");
    EXPECT_EQ(column0(), (std::vector<std::string>{"0,1", "1,1"}));

    // Refused moves change nothing.
    table(6, 2, [](doc::Table& t) { ASSERT_TRUE(t.merge({4, 1, 5, 1})); });
    probe();
    select_cells({1, 0, 2, 1});
    engine::DocPtr before = st().doc;
    EXPECT_EQ(reply("table.dropCells", drag(row_points[1], row_points[3])),
              "invalid parameters for `table.dropCells`: unmerge cells that span rows first");
    EXPECT_EQ(st().doc, before);
    // Row 0 becomes a header, so dropping it on row 2 would take it into rows of another kind.
    table(3, 2, [](doc::Table& t) { t.rows[0].kind = doc::RowKind::Header; });
    probe();
    select_cells({0, 0, 0, 1});
    before = st().doc;
    EXPECT_EQ(reply("table.dropCells", drag(row_points[0], row_points[2])),
              "invalid parameters for `table.dropCells`: cannot move a row across header, body and footer rows");
    EXPECT_EQ(st().doc, before);
}

TEST_F(TableDrag, TextDragsAndParameters) {
    table(3, 3);
    probe();
    // A partial range, a start outside the range, a drop on no cell: text drags.
    struct Case {
        doc::CellRange range;
        Value from, to;
    };
    const Value nowhere = Value::array({500, 700});
    // In this 3 × 3 table {0, 0, 1, 1} covers neither whole rows nor whole columns. {0, 0, 0, 2}
    // is a whole row, but the second drag starts on row 2, outside it.
    const Case cases[] = {
        {{0, 0, 1, 1}, row_points[0], row_points[1]},
        {{0, 0, 0, 2}, row_points[2], row_points[1]},
        {{0, 0, 0, 2}, row_points[0], nowhere},
    };
    for (const Case& c : cases) {
        select_cells(c.range);
        const engine::DocPtr before = st().doc;
        const auto r = run("table.dropCells", drag(c.from, c.to));
        ASSERT_TRUE(r) << r.error().message();
        // A reply without "moved" tells a text drag from a cell move, which reports "moved" even
        // when it is 0.
        EXPECT_FALSE(r->contains("moved")) << r->dump();
        EXPECT_EQ(st().doc, before);
    }

    // The last entry passes an empty `from` and fails on the absent `to`, so an empty list counts
    // as given.
    const std::pair<Value, const char*> refused[] = {
        {{{"from", {1, 2}}, {"to", {1, 2}}}, "invalid parameters for `table.dropCells`: `frame` required"},
        {{{"frame", frame.value}, {"from", "1,2"}, {"to", {1, 2}}}, "invalid parameters for `table.dropCells`: `from` must be a list"},
        {{{"frame", frame.value}, {"from", Value::array()}}, "invalid parameters for `table.dropCells`: `to` required"},
    };
    for (const auto& [params, message] : refused) EXPECT_EQ(reply("table.dropCells", params), message) << params;
    // "from": [] is the point (0, 0): on no cell, so a text drag.
    EXPECT_EQ(error("table.dropCells", {{"frame", frame.value}, {"from", Value::array()}, {"to", Value::array({0})}}),
              "(ok)");
}

}  // namespace tables_select_test
