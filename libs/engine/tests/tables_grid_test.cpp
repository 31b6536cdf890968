// The table commands over the grid: inserting, deleting and moving rows and columns, heights and
// widths, merging, unmerging and splitting, and the selection they leave.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "fixture.h"

namespace tables_grid_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// The helpers read the table through `id`, which each `column()` or `table()` call sets anew. A
// case that opens its own table therefore sees nothing of the case before it.
struct TableGrid : engine::testing::TableStory {
    std::uint64_t id = 0;

    // A table of one column holding these texts, anchored after "x"; caret in the anchor paragraph.
    void column(const std::vector<std::string>& texts, const std::function<void(doc::Table&)>& prepare = {}) {
        std::vector<std::vector<std::string>> rows;
        // Each text becomes a row with a single cell, so in these tables the row number is also
        // the index into `cells`.
        for (const std::string& t : texts) rows.push_back({t});
        table(rows, prepare);
    }
    void table(const std::vector<std::vector<std::string>>& rows, const std::function<void(doc::Table&)>& prepare = {}) {
        // The caret is left in the anchor paragraph, outside every cell. There a command that
        // names no rows or columns takes the whole table, which is how the tests below merge,
        // delete or spread everything without parameters.
        id = open_table("x", 1, rows, prepare);
        caret(3, 3);
    }
    const doc::Table& t() { return tab(id); }
    // The texts of column `c`, row by row.
    std::vector<std::string> texts(std::size_t c = 0) {
        std::vector<std::string> out;
        // The stored text of every slot is read, so a slot covered by a merged cell shows up as an
        // empty string and does not shorten the list.
        for (std::size_t r = 0; r < t().rows.size(); ++r) out.push_back(t().cells[r * t().columns.size() + c].text->text.str());
        return out;
    }
    // Row kinds as letters: H, B, F.
    std::string kinds() {
        std::string out;
        // The letter is picked by the number of the enum value, so this relies on Header, Body and
        // Footer being 0, 1 and 2. A change in that order would garble each expected string.
        for (const doc::Row& r : t().rows) out += "HBF"[static_cast<int>(r.kind)];
        return out;
    }
    std::vector<double> widths() {
        std::vector<double> out;
        for (const doc::Column& c : t().columns) out.push_back(c.width);
        return out;
    }
    // The reply as JSON text, or the error message.
    std::string reply(const char* command, Value params = Value::object()) {
        auto r = run(command, std::move(params));
        // An answer with no content dumps as "null". Object keys come out in alphabetical order,
        // so the expected JSON strings in this file have to be written that way, `cols` before
        // `rows`. An error message is plain text and does not start with a brace, which some tests
        // use to tell the two apart.
        return r ? r->dump() : r.error().message();
    }
    Value with_table(Value params) {
        // Naming the table makes the command independent of where the caret is. `params` is a
        // copy, so the caller's value is not changed.
        params["table"] = id;
        return params;
    }
};

void set_kinds(doc::Table& t, std::string_view kinds) {
    // One letter per row from the top, with no bounds check: the string must not be longer than
    // the table. Rows past its end keep their kind, and any letter other than H or F makes a body
    // row.
    for (std::size_t r = 0; r < kinds.size(); ++r)
        t.rows[r].kind = kinds[r] == 'H' ? doc::RowKind::Header : kinds[r] == 'F' ? doc::RowKind::Footer : doc::RowKind::Body;
}

// Each command reports under its handler's name.
TEST_F(TableGrid, ErrorsCarryTheHandlersName) {
    column({"a"});
    // Command on the left, name in the message on the right. The variants with a direction share
    // the handler of the plain command, and both moves and both splits report under one name each.
    const std::pair<const char*, const char*> names[] = {
        {"table.insertRow", "table.insertRow"},       {"table.insertRowAbove", "table.insertRow"},
        {"table.insertRowBelow", "table.insertRow"},  {"table.insertColumn", "table.insertColumn"},
        {"table.insertColumnLeft", "table.insertColumn"}, {"table.insertColumnRight", "table.insertColumn"},
        {"table.deleteRow", "table.deleteRow"},       {"table.deleteColumn", "table.deleteColumn"},
        {"table.moveRow", "table.move"},              {"table.moveColumn", "table.move"},
        {"table.setRowHeight", "table.setRowHeight"}, {"table.setColumnWidth", "table.setColumnWidth"},
        {"table.distributeColumns", "table.distributeColumns"}, {"table.merge", "table.merge"},
        {"table.unmerge", "table.unmerge"},           {"table.splitHorizontally", "table.split"},
        {"table.splitVertically", "table.split"},     {"table.setCell", "table.setCell"},
        {"table.placeGraphic", "table.placeGraphic"}, {"table.textCell", "table.textCell"},
    };
    for (const auto& [command, name] : names) {
        // The table number is looked up before anything else these commands need, so even those
        // with required parameters, such as the moves, answer with the missing table.
        EXPECT_EQ(error(command, {{"table", 9999}}), fmt::format("invalid parameters for `{}`: no table 9999", name));
        // The table is 1 × 1, so row 1 is already one past its end.
        EXPECT_EQ(error(command, {{"row", 1}}),
                  fmt::format("invalid parameters for `{}`: cell range out of bounds (1\u00d71 table)", name));
    }
    EXPECT_EQ(error("table.placeGraphic"), "invalid parameters for `place`: missing `path` or `base64`");
    // Position 0 is in the text before the table. The caret in the anchor paragraph would do for
    // the command; this one does not.
    caret(0, 0);
    EXPECT_EQ(error("table.merge"),
              "command `table.merge` is not available right now: place the insertion point in a table");
}

TEST_F(TableGrid, InsertRows) {
    struct Case {
        const char* command;
        Value params;
        std::size_t rows;
        std::vector<std::string> texts;  // when given
        const char* said = nullptr;      // the answer's warning, or the refusal ("invalid…")
        const char* pushed = nullptr;    // the warning of the rows pushed out of the frame
    };
    const std::vector<std::string> below{"a", "b", "", "c"}, above{"a", "", "b", "c"}, as_was{"a", "b", "c"};
    const auto whole = "invalid parameters for `table.insertRow`: `count` must be a whole number, 0 or more";
    // The caret is in row 1, the "b". Without a valid `where` the new row goes below, and `Above`
    // with a capital is not valid. A count of 0 or above 1000 is moved into range with a warning,
    // so 5000 gives 3 + 1000 = 1003 rows, but a negative or fractional count is refused, and so is
    // 3.0, which JSON holds as a floating-point number. A range may be given backwards: {2, 1}
    // means rows 1 to 2, and above it is index 1.
    const Case cases[] = {
        {"table.insertRow", Value::object(), 4, below},
        {"table.insertRow", {{"where", "above"}}, 4, above},
        {"table.insertRow", {{"where", "Above"}}, 4, below},
        {"table.insertRow", Value::object(), 4, below},
        {"table.insertRowAbove", Value::object(), 4, above},
        {"table.insertRowBelow", Value::object(), 4, below},
        {"table.insertRow", {{"count", 0}}, 4, below, "`count` 0 taken as 1 (from 1 to 1000)"},
        {"table.insertRow", {{"count", 2}}, 5, {"a", "b", "", "", "c"}},
        {"table.insertRow", {{"count", 5000}}, 1003, {}, "`count` 5000 taken as 1000 (from 1 to 1000)",
         "rows 22–1003 do not fit: the table is overset"},
        // A count is a whole number: anything else is refused, not read as one row.
        {"table.insertRow", {{"count", -2}}, 3, as_was, whole},
        {"table.insertRow", {{"count", 1.5}}, 3, as_was, whole},
        {"table.insertRow", {{"count", 3.0}}, 3, as_was, whole},
        {"table.insertRow", Value::object(), 4, below},
        {"table.insertRow", {{"rows", {0, 1}}}, 4, {"a", "b", "", "c"}},
        {"table.insertRowAbove", {{"rows", {2, 1}}}, 4, above},
    };
    for (const Case& c : cases) {
        column({"a", "b", "c"});
        caret(0, 0, doc::CellAddr{id, 1, 0});
        Value answer = {{"rows", c.rows}};
        // Indexing creates `warnings` as null, and the first `push_back` turns it into an array.
        // The order matters for the comparison: the warning about overset rows comes before the
        // one about the count.
        if (c.pushed) answer["warnings"].push_back(c.pushed);
        if (c.said) answer["warnings"].push_back(c.said);
        const std::string said = c.said && std::string_view(c.said).starts_with("invalid") ? c.said : answer.dump();
        std::string got = reply(c.command, c.params);
        // Only a JSON answer starts with a brace. It is parsed and dumped again without
        // `warningReasons`, while a refusal is compared as it stands.
        if (got.starts_with("{")) {
            Value read = Value::parse(got);
            read.erase("warningReasons");  // the templates of the warnings, read apart
            got = read.dump();
        }
        EXPECT_EQ(got, said) << c.command << c.params;
        // The case with 1003 rows gives no texts, and its row count is checked through the answer
        // alone.
        if (!c.texts.empty()) {
            EXPECT_EQ(texts(), c.texts) << c.command << c.params;
        }
    }
}

TEST_F(TableGrid, NewRowsTakeKindAndLookFromTheTemplate) {
    struct Case {
        const char* before;
        const char* command;
        std::uint64_t row;
        const char* after;
    };
    // The results keep headers at the top and footers at the bottom. A row added after the last
    // footer is a footer, but one after the last header at the table's end is a body row. At the
    // top, a row before a header becomes a header and one before a footer a body row. Between a
    // header and a body row the new row follows the row below it, so HBF becomes HBBF.
    const Case cases[] = {
        {"HBF", "table.insertRowBelow", 2, "HBFF"},  // after a last footer row
        {"HH", "table.insertRowBelow", 1, "HHB"},    // after a last header row
        {"HBF", "table.insertRowAbove", 0, "HHBF"},  // before a first header row
        {"FF", "table.insertRowAbove", 0, "BFF"},    // before a first footer row
        {"HBF", "table.insertRowBelow", 0, "HBBF"},  // between kinds
        {"HHB", "table.insertRowBelow", 0, "HHHB"},  // between two header rows
    };
    for (const Case& c : cases) {
        column(std::vector<std::string>(std::string_view(c.before).size(), "t"),
               [&](doc::Table& t) { set_kinds(t, c.before); });
        ASSERT_TRUE(run(c.command, {{"row", c.row}})) << c.before << c.command;
        EXPECT_EQ(kinds(), c.after) << c.before << c.command << c.row;
    }

    // Below row 0 the template is row 1, the row after the range.
    column({"a", "b", "c"}, [](doc::Table& t) {
        // Row 1 gets a height, a mode and a fill unlike those of its neighbours, so a copy taken
        // from row 0 would be noticed.
        t.rows[1].height = 20;
        t.rows[1].mode = doc::RowHeightMode::Exactly;
        t.cells[1].fill = "Red";
    });
    ASSERT_TRUE(run("table.insertRowBelow", {{"row", 0}}));
    // Index 1 is now the new row, and the row it was copied from has moved to index 2. Height,
    // mode and fill come along, the text does not.
    EXPECT_EQ(t().rows[1], (doc::Row{20, doc::RowHeightMode::Exactly, doc::RowKind::Body}));
    EXPECT_EQ(t().cells[1].fill, "Red");
    EXPECT_EQ(t().cells[1].text->text, "");
}

TEST_F(TableGrid, InsertedRowsMoveOrGrowMergedCells) {
    struct Case {
        std::uint64_t above;
        doc::Region merged;
    };
    // The merged cell starts at row 2 and is 3 rows high. A row put in above row 3 or 4 falls
    // inside it and makes it 4 high; above row 2 it pushes the start to 3; above row 5 it lies
    // past the end and changes nothing.
    const Case cases[] = {{3, {2, 0, 4, 1}}, {4, {2, 0, 4, 1}}, {2, {3, 0, 3, 1}}, {5, {2, 0, 3, 1}}};
    for (const Case& c : cases) {
        // `merge` takes corners, both included: rows 2 to 4 of column 0. A Region holds the start
        // and then the size, so the same cell reads {2, 0, 3, 1} there.
        column({"0", "1", "2", "3", "4", "5"}, [](doc::Table& t) { ASSERT_TRUE(t.merge({2, 0, 4, 0})); });
        ASSERT_TRUE(run("table.insertRowAbove", {{"row", c.above}}));
        EXPECT_EQ(t().regions(), std::vector<doc::Region>{c.merged}) << c.above;
    }
}

TEST_F(TableGrid, InsertsShiftTheSelection) {
    column({"a", "b", "c", "d", "e"});
    caret(1, 1, doc::CellAddr{id, 3, 0});
    ASSERT_TRUE(run("table.insertRowAbove", {{"row", 1}, {"count", 2}}));
    // Two rows went in above the caret's cell, so row 3 becomes 5. The position within the cell's
    // text stays at 1.
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 1, 1, frame, doc::CellAddr{id, 5, 0}}));
    caret(1, 1, doc::CellAddr{id, 3, 0});
    // The new row goes in at index 4, below the caret's cell, which keeps its index.
    ASSERT_TRUE(run("table.insertRowBelow", {{"row", 3}}));
    EXPECT_EQ(st().selection.text->cell, (doc::CellAddr{id, 3, 0}));

    // Clearing the selection first leaves the cell range as the only thing that tells the command
    // which table to use.
    st().selection = {};
    st().selection.cells = doc::TableSel{story, id, {1, 0, 3, 0}};
    ASSERT_TRUE(run("table.insertRowAbove", {{"row", 2}, {"count", 2}}));
    // The two rows land inside the selected range 1 to 3, so its start stays and its end moves to
    // 5.
    EXPECT_EQ(st().selection.cells->range, (doc::CellRange{1, 0, 5, 0}));

    table({{"a", "b", "c"}});
    caret(0, 0, doc::CellAddr{id, 0, 2});
    ASSERT_TRUE(run("table.insertColumnLeft", {{"col", 1}}));
    EXPECT_EQ(st().selection.text->cell, (doc::CellAddr{id, 0, 3}));
}

TEST_F(TableGrid, InsertColumns) {
    struct Case {
        bool rtl;
        const char* command;
        Value params;
        std::vector<std::string> texts;
        std::vector<double> widths;
    };
    // Without a width the new column takes that of the first column in the range: columns 0 to 1
    // give 10, not 20, although it lands next to column 1. With `count` 2 each new column gets the
    // full width, 30 and 30. Left and right are meant as seen on the page: in a right-to-left
    // table the left side is the higher index, so left of column 1 inserts at index 2. `Left` with
    // a capital is not recognised and falls back to the right.
    const Case cases[] = {
        {false, "table.insertColumn", {{"cols", {0, 1}}}, {"a", "b", "", "c"}, {10, 20, 10, 30}},
        {false, "table.insertColumn", {{"cols", {0, 1}}, {"width", 40}}, {"a", "b", "", "c"}, {10, 20, 40, 30}},
        {false, "table.insertColumn", {{"col", 1}, {"where", "left"}, {"width", -5.5}}, {"a", "", "b", "c"}, {10, -5.5, 20, 30}},
        {false, "table.insertColumn", {{"col", 1}, {"where", "Left"}}, {"a", "b", "", "c"}, {10, 20, 20, 30}},
        {false, "table.insertColumnLeft", {{"col", 1}}, {"a", "", "b", "c"}, {10, 20, 20, 30}},
        {false, "table.insertColumnRight", {{"col", 2}, {"count", 2}}, {"a", "b", "c", "", ""}, {10, 20, 30, 30, 30}},
        {true, "table.insertColumnLeft", {{"col", 1}}, {"a", "b", "", "c"}, {10, 20, 20, 30}},
        {true, "table.insertColumnRight", {{"col", 1}}, {"a", "", "b", "c"}, {10, 20, 20, 30}},
        {true, "table.insertColumn", {{"col", 1}, {"where", "left"}}, {"a", "b", "", "c"}, {10, 20, 20, 30}},
    };
    for (const Case& c : cases) {
        // With a single row the order of `cells` is the order of the columns, which the loop over
        // the texts below relies on.
        table({{"a", "b", "c"}}, [&](doc::Table& t) {
            t.columns = {{10}, {20}, {30}};
            if (c.rtl) t.options.direction = doc::TextDirection::RightToLeft;
        });
        const auto r = run(c.command, c.params);
        ASSERT_TRUE(r) << c.command << c.params;
        EXPECT_EQ(*r, (Value{{"columns", c.widths.size()}})) << c.command << c.params;
        std::vector<std::string> row;
        for (const doc::Cell& cell : t().cells) row.push_back(cell.text->text.str());
        EXPECT_EQ(row, c.texts) << c.command << c.params;
        EXPECT_EQ(widths(), c.widths) << c.command << c.params;
    }
}

TEST_F(TableGrid, DeleteRowsAndColumns) {
    // Every row or column of the table: the table goes, answered as `table.delete` does.
    struct Whole {
        const char* command;
        Value params;
        bool anchor;  // the caret in the anchor paragraph rather than a cell
    };
    // Four ways to take in everything: a full range, the caret in the anchor paragraph without
    // parameters, and a full column range written backwards.
    const Whole whole[] = {
        {"table.deleteRow", {{"rows", {0, 2}}}, false},
        {"table.deleteRow", Value::object(), true},
        {"table.deleteColumn", Value::object(), true},
        {"table.deleteColumn", {{"cols", {1, 0}}}, false},
    };
    for (const Whole& c : whole) {
        table({{"a", "b"}, {"c", "d"}, {"e", "f"}});
        if (!c.anchor) caret(0, 0, doc::CellAddr{id, 1, 1});
        EXPECT_EQ(reply(c.command, c.params), "null") << c.command << c.params;
        EXPECT_TRUE(text().tables.empty()) << c.command << c.params;
        EXPECT_EQ(text().text, "x");
        // With the table its anchor paragraph is gone too, so the caret falls back to the end of
        // "x", offset 1, with no cell and no frame.
        EXPECT_EQ(st().selection.text, (doc::TextSel{story, 1, 1, std::nullopt, {}}));
    }

    table({{"a", "b"}, {"c", "d"}, {"e", "f"}});
    EXPECT_EQ(reply("table.deleteColumn", {{"col", 0}}), R"({"columns":1})");
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "d", "f"}));
    EXPECT_EQ(reply("table.deleteRow", {{"rows", {0, 1}}}), R"({"rows":1})");

    // The first row of a merged cell over rows 1-3 goes: the cell keeps rows 2-3 and its text.
    column({"a", "b", "c", "d", "e"}, [](doc::Table& t) { ASSERT_TRUE(t.merge({1, 0, 3, 0})); });
    EXPECT_EQ(reply("table.deleteRow", {{"row", 1}}), R"({"rows":4})");
    // The region was {1, 0, 3, 1}. One of its three rows is gone, so it starts at the same row and
    // is 2 high. Its text, joined from b, c and d by the merge, is not cut.
    EXPECT_EQ(t().regions(), (std::vector<doc::Region>{{1, 0, 2, 1}}));
    EXPECT_EQ(texts()[1], "b\nc\nd");

    // The caret in a deleted row lands in the last row, its offsets cut to that cell's text.
    column({"a", "b", "c", "d", "long"});
    // Offsets 4 and 3 are valid in "long" but not in "c", the text of the last row left, so both
    // are cut to 1.
    caret(4, 3, doc::CellAddr{id, 4, 0});
    st().selection.cells = doc::TableSel{story, id, {2, 0, 4, 0}};
    // Rows 3 and 4 go and row 2 becomes the last. The caret moves up from row 4 to row 2, and the
    // cell selection over rows 2 to 4 shrinks to row 2.
    ASSERT_TRUE(run("table.deleteRow", {{"rows", {3, 4}}}));
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 1, 1, frame, doc::CellAddr{id, 2, 0}}));
    EXPECT_EQ(st().selection.cells->range, (doc::CellRange{2, 0, 2, 0}));
}

TEST_F(TableGrid, MoveRowsAndColumns) {
    struct Case {
        const char* command;
        Value params;
        std::string reply;
        std::vector<std::string> texts;  // column 0 afterwards
    };
    const std::vector<std::string> same{"a", "b", "c", "d"};
    const std::string to_required = "invalid parameters for `table.move`: `to` required";
    // The caret in cell (2, 1) supplies a missing `from`: row 2 for a row move, column 1 for a
    // column move. `to` is the index the row has afterwards, so moving row 0 to 3 puts "a" last. A
    // value that is no whole number, 1.0 included, is refused under the command's own name,
    // whereas a missing or too large `to` is refused under `table.move`.
    const Case cases[] = {
        {"table.moveRow", {{"to", 0}}, R"({"from":2,"to":0})", {"c", "a", "b", "d"}},
        {"table.moveRow", {{"from", 0}, {"to", 3}}, R"({"from":0,"to":3})", {"b", "c", "d", "a"}},
        {"table.moveRow", {{"from", 2}, {"to", 2}}, R"({"from":2,"to":2})", same},
        {"table.moveRow", {{"to", 1}}, R"({"from":2,"to":1})", {"a", "c", "b", "d"}},
        {"table.moveRow", {{"from", -1}, {"to", 1}}, "invalid parameters for `table.moveRow`: `from` must be a whole number, 0 or more", same},
        {"table.moveRow", {{"to", -1}}, "invalid parameters for `table.moveRow`: `to` must be a whole number, 0 or more", same},
        {"table.moveRow", Value::object(), to_required, same},
        {"table.moveRow", {{"to", 1.0}}, "invalid parameters for `table.moveRow`: `to` must be a whole number, 0 or more", same},
        {"table.moveRow", {{"to", 4}}, "invalid parameters for `table.move`: no such row", same},
        {"table.moveColumn", {{"to", 2}}, "invalid parameters for `table.move`: no such column", same},
        {"table.moveColumn", {{"to", 0}}, R"({"from":1,"to":0})", {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        table({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}});
        caret(0, 0, doc::CellAddr{id, 2, 1});
        const engine::DocPtr before = st().doc;
        EXPECT_EQ(reply(c.command, c.params), c.reply) << c.command << c.params;
        EXPECT_EQ(texts(), c.texts) << c.command << c.params;
        // For the refusals the pointers are compared: the same document must still be in place,
        // not a new one with equal content.
        if (c.reply.front() != '{') {
            EXPECT_EQ(st().doc, before);
        }
        EXPECT_EQ(st().selection.text->cell, (doc::CellAddr{id, 2, 1}));  // the indexes stay
    }

    // A cell merged across rows anywhere refuses every row move; rows keep header, body, footer
    // order.
    table({{"a", "A"}, {"b", "B"}, {"c", "C"}}, [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 1, 1, 1})); });
    // The merge covers rows 0 and 1 of column 1. Row 2 lies outside it and would not even change
    // place, yet the move is refused.
    EXPECT_EQ(reply("table.moveRow", {{"from", 2}, {"to", 2}}),
              "invalid parameters for `table.move`: unmerge cells that span rows first");
    table({{"a", "A"}, {"b", "B"}, {"c", "C"}}, [](doc::Table& t) {
        set_kinds(t, "HBB");
        // This merge spans columns only, so it does not stop a row move, and the next command gets
        // as far as the rule on row kinds. The same merge is then what refuses the column move at
        // the end.
        ASSERT_TRUE(t.merge({2, 0, 2, 1}));
    });
    const engine::DocPtr before = st().doc;
    EXPECT_EQ(reply("table.moveRow", {{"from", 0}, {"to", 2}}),
              "invalid parameters for `table.move`: cannot move a row across header, body and footer rows");
    EXPECT_EQ(st().doc, before);
    EXPECT_EQ(reply("table.moveColumn", {{"from", 0}, {"to", 1}}),
              "invalid parameters for `table.move`: unmerge cells that span columns first");
}

TEST_F(TableGrid, HeightsAndWidths) {
    struct Case {
        const char* command;
        Value params;
        std::string reply;
        doc::Row row0;
        double width0;
    };
    // The row as the fixture makes it, used both for cases that must not change row 0 and for row
    // 1, which no case may touch. The columns start at 150.
    const doc::Row plain{3, doc::RowHeightMode::AtLeast, doc::RowKind::Body};
    const auto row = [](double h, doc::RowHeightMode m) { return doc::Row{h, m, doc::RowKind::Body}; };
    // Height and mode may each be given alone, and the other keeps its value. A number out of
    // range is moved to the nearest limit, 0 to 10000 for heights and 3 to 10000 for widths, and
    // the answer carries a warning. Text instead of a number, an unknown mode or no value at all
    // is refused. `warningReasons` repeats each warning as a template with its arguments as
    // strings, in the same order as `warnings`.
    const Case cases[] = {
        {"table.setRowHeight", {{"mode", "exactly"}}, "null", row(3, doc::RowHeightMode::Exactly), 150},
        {"table.setRowHeight", {{"height", 12.5}}, "null", row(12.5, doc::RowHeightMode::AtLeast), 150},
        {"table.setRowHeight", {{"height", -5}}, R"~({"warningReasons":[{"args":["height","-5","0","0","10000"],"key":"`{}` {} taken as {} (from {} to {})"}],)~"
         R"~("warnings":["`height` -5 taken as 0 (from 0 to 10000)"]})~", row(0, doc::RowHeightMode::AtLeast), 150},
        {"table.setRowHeight", {{"height", 20000}},
         R"~({"warningReasons":[{"args":["1","2"],"key":"rows {}–{} do not fit: the table is overset"},)~"
         R"~({"args":["height","20000","10000","0","10000"],"key":"`{}` {} taken as {} (from {} to {})"}],)~"
         R"~("warnings":["rows 1–2 do not fit: the table is overset","`height` 20000 taken as 10000 (from 0 to 10000)"]})~",
         row(10000, doc::RowHeightMode::AtLeast), 150},
        {"table.setRowHeight", {{"height", "12"}}, "invalid parameters for `table.setRowHeight`: `height` must be a number", plain, 150},
        {"table.setRowHeight", Value::object(), "invalid parameters for `table.setRowHeight`: missing height", plain, 150},
        {"table.setRowHeight", {{"height", 12}, {"mode", "fixed"}},
         "invalid parameters for `table.setRowHeight`: unknown mode `fixed`", plain, 150},
        {"table.setColumnWidth", {{"width", 1}}, R"~({"warningReasons":[{"args":["width","1","3","3","10000"],"key":"`{}` {} taken as {} (from {} to {})"}],)~"
         R"~("warnings":["`width` 1 taken as 3 (from 3 to 10000)"]})~", plain, 3},
        {"table.setColumnWidth", {{"width", 20000}},
         R"~({"warningReasons":[{"args":["width","20000","10000","3","10000"],"key":"`{}` {} taken as {} (from {} to {})"}],)~"
         R"~("warnings":["`width` 20000 taken as 10000 (from 3 to 10000)"]})~", plain, 10000},
        {"table.setColumnWidth", {{"width", 72.5}}, "null", plain, 72.5},
        {"table.setColumnWidth", Value::object(), "invalid parameters for `table.setColumnWidth`: missing width", plain, 150},
        {"table.setColumnWidth", {{"width", "9"}}, "invalid parameters for `table.setColumnWidth`: `width` must be a number", plain, 150},
    };
    for (const Case& c : cases) {
        table({{"a", "b"}, {"c", "d"}});
        // The caret's cell limits the edit to row 0 or column 0. From the anchor paragraph it
        // would reach the whole table, and the checks of row 1 and column 1 would fail.
        caret(0, 0, doc::CellAddr{id, 0, 0});
        EXPECT_EQ(reply(c.command, c.params), c.reply) << c.command << c.params;
        EXPECT_EQ(t().rows[0], c.row0) << c.command << c.params;
        EXPECT_EQ(t().rows[1], plain) << c.command << c.params;
        EXPECT_EQ(widths(), (std::vector<double>{c.width0, 150})) << c.command << c.params;
    }

    struct Spread {
        bool anchor;
        Value params;
        std::vector<double> widths;
    };
    // The total stays and is shared out evenly: (10 + 20 + 60) / 3 = 30 for all three, (10 + 20) /
    // 2 = 15 for the first two. A single column is its own share, so the caret in one cell changes
    // nothing.
    const Spread spreads[] = {
        {true, Value::object(), {30, 30, 30}},
        {false, Value::object(), {10, 20, 60}},  // the caret's one cell
        {false, {{"cols", {0, 1}}}, {15, 15, 60}},
        {false, {{"cols", {2, 0}}}, {30, 30, 30}},
    };
    for (const Spread& c : spreads) {
        table({{"a", "b", "c"}}, [](doc::Table& t) { t.columns = {{10}, {20}, {60}}; });
        if (!c.anchor) caret(0, 0, doc::CellAddr{id, 0, 1});
        EXPECT_EQ(reply("table.distributeColumns", c.params), "null") << c.params;
        EXPECT_EQ(widths(), c.widths) << c.params;
    }
}

// An edit that pushes rows out of the 540-point frame names them in its answer; one that leaves
// out no more rows than before says nothing of them.
TEST_F(TableGrid, RowsPushedOutAreNamed) {
    struct Case {
        std::uint64_t row;  // 0-based, the row whose height is set
        double height;
        const char* reply;
    };
    // The parameters count rows from 0 and the warning from 1, so a height set on row 3 is
    // reported from row 4. At 520 points that row no longer fits below the three before it and
    // takes all later rows out with it. When just one row is out, the warning has its own wording
    // for the singular.
    const Case cases[] = {
        {3, 520, R"~({"warningReasons":[{"args":["4","10"],"key":"rows {}–{} do not fit: the table is overset"}],)~"
                 R"~("warnings":["rows 4–10 do not fit: the table is overset"]})~"},
        {9, 530, R"~({"warningReasons":[{"args":["10"],"key":"row {} does not fit: the table is overset"}],)~"
                 R"~("warnings":["row 10 does not fit: the table is overset"]})~"},
        {9, 20, "null"},
    };
    for (const Case& c : cases) {
        column({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        EXPECT_EQ(reply("table.setRowHeight", with_table({{"height", c.height}, {"rows", {c.row, c.row}}})), c.reply)
            << c.row << " " << c.height;
    }

    // Rows already out stay unnamed when the next edit leaves out no more; a row added past the
    // frame's end is named with them.
    column({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    // This first edit puts rows 4 to 10 out of the frame. It is the state the next two edits are
    // measured against.
    ASSERT_TRUE(run("table.setRowHeight", with_table({{"height", 520}, {"rows", {3, 3}}})));
    // Row 6 is already out, so its new height leaves the number of rows outside the same and the
    // answer is empty.
    EXPECT_EQ(reply("table.setRowHeight", with_table({{"height", 30}, {"rows", {6, 6}}})), "null");
    const auto added = run("table.insertRowBelow", with_table({{"rows", {9, 9}}}));
    ASSERT_TRUE(added) << added.error().message();
    // The new eleventh row raises the number of rows outside, and the warning then names the whole
    // run, not the added row alone.
    EXPECT_EQ((*added)["warnings"], Value::array({"rows 4–11 do not fit: the table is overset"}));
}

// Typing in a cell that pushes the table's rows out of its frames says so once, at the letter that
// starts the overset, naming the rows; the letters after it say nothing more.
TEST_F(TableGrid, TypingThatPushesRowsOutSaysSoOnce) {
    column({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    std::vector<std::pair<int, Value>> said;  // the letter's number and its warnings
    // Each letter is a line break typed into the first cell, so row 0 grows by a line at a time
    // and pushes the rows below it down. 120 of them go well past the point where the table stops
    // fitting.
    for (int letter = 0; letter < 120; ++letter) {
        // The caret is set anew before each letter, so the test does not depend on where the
        // command before left it.
        caret(static_cast<std::uint64_t>(letter), static_cast<std::uint64_t>(letter), doc::CellAddr{id, 0, 0});
        const auto typed = run("text.insert", {{"text", "\n"}});
        ASSERT_TRUE(typed) << typed.error().message();
        if (typed->contains("warnings")) said.emplace_back(letter, (*typed)["warnings"]);
    }
    // The cell keeps growing after the warning, so a count of one shows that an overset table does
    // not warn again at each letter.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_GT(said[0].first, 0);  // not before the rows leave the frame
    ASSERT_EQ(said[0].second.size(), 1u);
    // The last row is the first to leave the frame, hence row 10 alone and the singular wording.
    EXPECT_EQ(said[0].second[0], "row 10 does not fit: the table is overset");
    // Typing outside a table says nothing of tables.
    column({"1"});
    EXPECT_EQ(reply("text.insert", {{"text", "y"}}).find("warnings"), std::string::npos);
}

TEST_F(TableGrid, Merge) {
    // A, '', B, C: one 2 × 2 cell; the covered cells are blank and keep their look.
    table({{"A", ""}, {"B", "C"}}, [](doc::Table& t) { t.cells[3].fill = "Red"; });
    // A selected item is added so that the comparison below can show that the merge clears it.
    st().selection.items = {frame};
    EXPECT_EQ(reply("table.merge"), "null");
    EXPECT_EQ(t().regions(), (std::vector<doc::Region>{{0, 0, 2, 2}}));
    // The texts are joined row by row with one paragraph each. The empty cell adds nothing, so
    // there are three paragraphs and not four.
    EXPECT_EQ(t().cells[0].text->text, "A\nB\nC");
    EXPECT_EQ(t().cells[0].text->paras.size(), 3u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(t().cells[i].text->text, "") << i;
    EXPECT_EQ(t().cells[3].fill, "Red");
    // Starting from an empty selection and setting the text part alone means that anything else
    // still selected after the merge fails the comparison.
    doc::Selection want;
    want.text = doc::TextSel{story, 0, 0, frame, doc::CellAddr{id, 0, 0}};
    EXPECT_EQ(st().selection, want);

    // An empty top-left cell takes the first text whole.
    table({{"", "A"}, {"B", ""}});
    ASSERT_TRUE(run("table.merge"));
    // No blank paragraph is left at the front for the empty top-left cell.
    EXPECT_EQ(t().cells[0].text->text, "A\nB");
    EXPECT_EQ(t().cells[0].text->paras.size(), 2u);

    // A range over half a merged cell grows over it; the caret goes to the grown top-left and
    // has no frame when there was no text selection.
    table({{"a", "b", "c"}, {"d", "e", "f"}}, [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 0, 1, 0})); });
    st().selection = {};
    // Row 1 of column 0 belongs to the cell merged over rows 0 and 1. The range 1 to 1 therefore
    // grows upwards to rows 0 to 1, and both columns of both rows become one 2 × 2 cell.
    st().selection.cells = doc::TableSel{story, id, {1, 0, 1, 1}};
    ASSERT_TRUE(run("table.merge"));
    EXPECT_EQ(t().regions(), (std::vector<doc::Region>{{0, 0, 2, 2}}));
    want.text = doc::TextSel{story, 0, 0, std::nullopt, doc::CellAddr{id, 0, 0}};
    EXPECT_EQ(st().selection, want);

    // One cell: nothing merges, the caret still moves to its start and the rest is cleared.
    table({{"a", "b"}, {"c", "dd"}});
    caret(1, 2, doc::CellAddr{id, 1, 1});
    // `key` and `content` are set only so that there is something for the command to clear.
    st().selection.key = frame;
    st().selection.content = true;
    // Held by value, so it keeps the state from before the command.
    const doc::Table unchanged = t();
    ASSERT_TRUE(run("table.merge"));
    EXPECT_TRUE(t().regions().empty());
    EXPECT_EQ(t().cells[3].text->text, unchanged.cells[3].text->text.str());
    want.text = doc::TextSel{story, 0, 0, frame, doc::CellAddr{id, 1, 1}};
    EXPECT_EQ(st().selection, want);
}

TEST_F(TableGrid, Unmerge) {
    table({{"a", "b", "c"}, {"d", "e", "f"}}, [](doc::Table& t) {
        ASSERT_TRUE(t.merge({0, 0, 1, 0}));
        ASSERT_TRUE(t.merge({0, 1, 0, 2}));
    });
    caret(0, 0, doc::CellAddr{id, 0, 0});
    EXPECT_EQ(reply("table.unmerge"), "null");
    // Only the caret's cell came apart. The one over columns 1 and 2 of row 0 remains: 1 row high,
    // 2 columns wide.
    EXPECT_EQ(t().regions(), (std::vector<doc::Region>{{0, 1, 1, 2}}));
    // Unmerging does not hand the texts back: "a\nd" stays in the top cell and the slot below is
    // empty.
    EXPECT_EQ(texts(), (std::vector<std::string>{"a\nd", ""}));
    caret(3, 3);  // the anchor paragraph: every merged cell
    ASSERT_TRUE(run("table.unmerge"));
    EXPECT_TRUE(t().regions().empty());
    EXPECT_EQ(texts(1), (std::vector<std::string>{"b\nc", "e"}));
}

TEST_F(TableGrid, Split) {
    struct Case {
        const char* command;
        std::vector<std::vector<std::string>> rows;
        std::function<void(doc::Table&)> prepare;
        std::optional<doc::CellRange> cells;  // a cell selection, else the caret in cell (0, 0)
        std::string reply;
        std::vector<doc::Region> regions;
        const char* kinds;
    };
    // Splitting a cell that is one row or column in size adds a line to the grid, and the other
    // cells in the split line are merged over both halves: "b" ends up as {0, 1, 2, 1}. A cell
    // that already spans several is cut along the grid, the larger part first, so 5 becomes 3 + 2.
    // A part one slot in size is no region, which is why 3 rows cut into 2 + 1 list only the
    // first.
    const Case cases[] = {
        // One row: a row added below; the row's other cells span both.
        {"table.splitHorizontally", {{"a", "b"}, {"c", "d"}}, [](doc::Table& t) { t.rows[0].height = 20; },
         std::nullopt, R"({"cols":2,"rows":3})", {{0, 1, 2, 1}}, "BBB"},
        // A cell over 3 rows: 2 + 1, no row added.
        {"table.splitHorizontally", {{"a"}, {"b"}, {"c"}}, [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 0, 2, 0})); },
         std::nullopt, R"({"cols":1,"rows":3})", {{0, 0, 2, 1}}, "BBB"},
        // A cell over 5 columns: 3 + 2.
        {"table.splitVertically", {{"a", "b", "c", "d", "e"}}, [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 0, 0, 4})); },
         std::nullopt, R"({"cols":5,"rows":1})", {{0, 0, 1, 3}, {0, 3, 1, 2}}, "B"},
        // Only the range's top-left cell splits.
        {"table.splitVertically", {{"a", "b"}, {"c", "d"}}, {}, doc::CellRange{0, 0, 1, 1}, R"({"cols":3,"rows":2})",
         {{1, 0, 1, 2}}, "BB"},
        // The last header row over body rows: the new row is a body row.
        {"table.splitHorizontally", {{"a", "b"}, {"c", "d"}}, [](doc::Table& t) { set_kinds(t, "HB"); }, std::nullopt,
         R"({"cols":2,"rows":3})", {{0, 1, 2, 1}}, "HBB"},
    };
    for (const Case& c : cases) {
        table(c.rows, c.prepare);
        // The text is copied out as a string before the command runs, since the check afterwards
        // reads the table anew.
        const std::string split_text = t().cells[0].text->text.str();
        if (c.cells) {
            st().selection = {};
            st().selection.cells = doc::TableSel{story, id, *c.cells};
        } else {
            caret(0, 0, doc::CellAddr{id, 0, 0});
        }
        EXPECT_EQ(reply(c.command), c.reply) << c.command << c.rows.size();
        EXPECT_EQ(t().regions(), c.regions) << c.command << c.rows.size();
        EXPECT_EQ(kinds(), c.kinds) << c.command << c.rows.size();
        EXPECT_EQ(t().cells[0].text->text, split_text);  // the split cell keeps its text
    }

    // The height of 20 is shared between the two rows, 10 each, and the caret stays in the upper
    // half, cell (0, 1).
    table({{"a", "b"}}, [](doc::Table& t) { t.rows[0].height = 20; });
    caret(0, 0, doc::CellAddr{id, 0, 1});
    ASSERT_TRUE(run("table.splitHorizontally"));
    EXPECT_EQ(t().rows[0].height, 10);
    EXPECT_EQ(t().rows[1].height, 10);
    EXPECT_EQ(st().selection.text->cell, (doc::CellAddr{id, 0, 1}));

    table({{"a", "b"}}, [](doc::Table& t) { t.columns[0].width = 100; });
    caret(0, 0, doc::CellAddr{id, 0, 0});
    ASSERT_TRUE(run("table.splitVertically"));
    // The split column's 100 is shared as 50 and 50, and the column beside it keeps its 150.
    EXPECT_EQ(widths(), (std::vector<double>{50, 50, 150}));
}

// A width past the geometry bound is refused; a file may still hold such widths, and
// distributing them would sum past the largest number: the edit is refused whole.
TEST_F(TableGrid, DistributingPastTheLargestNumberIsRefused) {
    table({{"a", "b"}});
    caret(0, 0, doc::CellAddr{id, 0, 0});
    // The limit applies to each width given as a parameter, so this is refused before two columns
    // could be added up.
    EXPECT_EQ(error("table.insertColumn", {{"width", 1e308}, {"count", 2}}),
              "invalid parameters for `table.insertColumn`: `width` out of range: coordinates and lengths lie within "
              "±1e9 pt");
    // Set directly in the table, since the commands would not accept such a width. The check of
    // `widths()` below makes sure that it is still there when the command runs.
    table({{"a", "b", "c", "d"}}, [](doc::Table& t) { t.columns[1].width = t.columns[2].width = 1e308; });
    caret(0, 0, doc::CellAddr{id, 0, 0});
    EXPECT_EQ(widths()[1], 1e308);
    const engine::DocPtr before = st().doc;
    const auto undo = st().history.undo.size();
    // Columns 1 and 2 add up to 2e308, which overflows a double to infinity. The refusal must
    // leave the same document and no undo step.
    EXPECT_EQ(error("table.distributeColumns", {{"cols", {1, 2}}}),
              "invalid parameters for `table.distributeColumns`: result out of range");
    EXPECT_EQ(st().doc, before);
    EXPECT_EQ(st().history.undo.size(), undo);
    // 150 + 1e308 is still a finite number, so sharing it out works. What was refused above is the
    // overflow of the sum, not a large width already in the table.
    EXPECT_EQ(reply("table.distributeColumns", {{"cols", {0, 1}}}), "null");
}

}  // namespace tables_grid_test
