/*
 * Checks how tables are built and how their grid is read. The builders are tested for sizes,
 * formats and the sharing of one story among empty cells, which is seen by comparing story
 * addresses before and after writes. The grid queries resolve slots to the merged cells that own
 * them, grow ranges to whole merged cells and turn a table into plain text. The last test takes
 * cells away and requires queries to stay in bounds, edits to do nothing, and calls that return a
 * status to report the mismatch.
 */
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/table.h"
#include "json/record.h"
#include "table_test_util.h"

namespace brivane::doc {
namespace table_grid_test {
namespace {

using testing::blank;
using testing::grid;
using testing::kinds_of;
using testing::regions_of;
using testing::span;

// Header and footer rows come on top of the body rows, so 2 rows with one of each make `hbbf`.
// Zero rows and columns become one of each. The width is shared evenly but no column gets less
// than 3: a width of 8 over 4 columns would be 2 each and is raised, and a width that is not a
// number ends at 3 too.
TEST(TableBuild, New) {
    struct Case {
        size_t rows, cols, head, foot;
        double width;
        std::string kinds;
        std::vector<double> widths;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 100, "b", {100}},
        {2, 4, 1, 1, 8, "hbbf", {3, 3, 3, 3}},
        {1, 2, 2, 0, 50, "hhb", {25, 25}},
        {1, 1, 0, 0, std::numeric_limits<double>::quiet_NaN(), "b", {3}},
    };
    for (const Case& c : cases) {
        const Table t = Table::new_(7, c.rows, c.cols, c.head, c.foot, c.width);
        EXPECT_EQ(t.id, 7u);
        EXPECT_EQ(kinds_of(t), c.kinds);
        std::vector<double> widths;
        for (const Column& col : t.columns) widths.push_back(col.width);
        EXPECT_EQ(widths, c.widths) << c.kinds;
        EXPECT_EQ(t.cells.size(), t.rows.size() * t.columns.size());
        // The expected kind is taken from the row itself, so this checks only height and mode. The
        // kinds were compared as a string above.
        for (const Row& r : t.rows) EXPECT_EQ(r, (Row{3.0, RowHeightMode::AtLeast, r.kind}));
        EXPECT_TRUE(t.check()) << c.kinds;
    }
}

// The longest row sets the number of columns, here 2, so the width of 100 gives 50 to each. A text
// with a newline becomes one story of two paragraphs, both in the given format.
TEST(TableBuild, FromStrings) {
    ParaFormat para{"Body", {}, {}, 5};  // the table reference is cleared in the cells
    const CharFormat chars{"Strong", {}};
    const Table t = Table::from_strings(3, {{"a", "b\nc"}, {"d"}}, para, chars, 100);
    ASSERT_EQ(t.rows.size(), 2u);
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_EQ(t.columns[0].width, 50.0);
    const Story& two = t.cells[1].text;
    EXPECT_EQ(two.text, "b\nc");
    ASSERT_EQ(two.paras.size(), 2u);
    for (const ParaFormat& p : two.paras) EXPECT_EQ(p, (ParaFormat{"Body", {}, {}, {}}));
    ASSERT_EQ(two.chars.size(), 1u);
    // One run covers `b`, the newline and `c`, hence the length of 3.
    EXPECT_EQ(two.chars[0], (CharRun{3, chars}));
    EXPECT_EQ(t.cells[3].text->text, "");  // beyond the shorter row: a default cell
    EXPECT_EQ(t.cells[3].text->paras[0].style, "[Basic Paragraph]");
    EXPECT_TRUE(t.check());

    // Even without any strings a table has at least one slot: no rows give 1x1, and two empty rows
    // give two rows of one column.
    const Table none = Table::from_strings(4, {}, para, chars, 100);
    EXPECT_EQ(none.rows.size() * none.columns.size(), 1u);
    const Table empty_rows = Table::from_strings(4, {{}, {}}, para, chars, 100);
    EXPECT_EQ(empty_rows.columns.size(), 1u);
    EXPECT_EQ(empty_rows.rows.size(), 2u);
}

TEST(TableBuild, EmptyCellsShareOneStoryUntilWritten) {
    auto distinct = [](const Table& t) {
        std::set<const Story*> stories;
        // The address of the story is collected, not its content, so equal texts in separate
        // stories would count apart.
        for (const Cell& c : t.cells) stories.insert(&*c.text);
        return stories.size();
    };
    auto texts = [](const Table& t) {
        std::vector<std::string> out;
        for (const Cell& c : t.cells) out.push_back(c.text->text.str());
        return out;
    };
    const Table placed = Table::from_strings(1, {{"a", "", ""}, {"", "", "b"}}, ParaFormat{"Body", {}, {}, {}}, {}, 90);
    ASSERT_EQ(distinct(placed), 3u);  // the four empty cells hold one story

    struct Case {
        const char* name;
        std::function<void(Table&)> write;
        std::size_t distinct;
        std::vector<std::string> texts;
        std::string empty_style;  // the paragraph style of the cells left empty
    };
    // The count starts at 3: `a`, `b` and the shared empty story. Writing one empty cell must give
    // that cell a story of its own, which makes 4, while the other three go on sharing.
    const std::vector<Case> cases = {
        {"one empty cell written", [](Table& t) { t.cells[1].text.mut().insert(0, "x"); }, 4,
         {"a", "x", "", "", "", "b"}, "Body"},
        {"every story restyled",
         [](Table& t) {
             // Writing cell by cell would part the four empty cells. `edit_stories` must keep them
             // on one restyled story, so the count stays at 3.
             t.edit_stories([](const Story&) { return true; },
                            [](Story& s) { s.paras.set(0, ParaFormat{"Note", {}, {}, {}}); });
         },
         3, {"a", "", "", "", "", "b"}, "Note"},
        {"only the stories that need it",
         [](Table& t) {
             // The first function picks the stories to change. The shared empty one isn't picked
             // and so keeps its style and its sharing.
             t.edit_stories([](const Story& s) { return !s.text.empty(); }, [](Story& s) { s.insert(0, "!"); });
         },
         3, {"!a", "", "", "", "", "!b"}, "Body"},
    };
    for (const Case& c : cases) {
        Table t = placed;
        c.write(t);
        EXPECT_EQ(distinct(t), c.distinct) << c.name;
        EXPECT_EQ(texts(t), c.texts) << c.name;
        // Slots 2 and 4 remain empty in each case, so they show what became of the shared story.
        EXPECT_EQ(t.cells[2].text->paras[0].style, c.empty_style) << c.name;
        EXPECT_EQ(t.cells[4].text->paras[0].style, c.empty_style) << c.name;
        EXPECT_TRUE(t.check()) << c.name;
        // The table it was copied from is as it was.
        EXPECT_EQ(distinct(placed), 3u) << c.name;
        EXPECT_EQ(texts(placed), (std::vector<std::string>{"a", "", "", "", "", "b"})) << c.name;
        EXPECT_EQ(placed.cells[2].text->paras[0].style, "Body") << c.name;
    }

    // Read back from its file form, the empty cells share one story again.
    const auto back = json::from_value<Table>(json::to_value(placed));
    // Stops the test on failure, since the lines below read the table out of `back`.
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(distinct(*back), 3u);
    EXPECT_EQ(texts(*back), texts(placed));
    EXPECT_EQ(json::to_value(*back), json::to_value(placed));

    // A table handed out for writing gives its cells the story's anchor source and keeps the
    // empty cells on one story.
    Story s = Story::new_(StoryId{7});
    const std::size_t mark = s.insert_table(0, placed);
    const Table* in = s.table_mut(s.table_at(mark).value());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(distinct(*in), 3u);
    ASSERT_NE(s.anchorIds, nullptr);
    for (const Cell& c : in->cells) EXPECT_EQ(c.text->anchorIds, s.anchorIds);
    // The anchor source is set on the table held by the story, not on the one it was inserted
    // from.
    EXPECT_EQ(placed.cells[2].text->anchorIds, nullptr);
}

// A blank copy keeps the fill, the cell style and the paragraph and character styles. It drops the
// text, the row span and the paragraph's table reference, here 9.
TEST(TableBuild, BlankLikeKeepsTheLook) {
    Cell cell = Cell::with_text("x", ParaFormat{"Head", {}, {}, 9});
    cell.text.mut().chars.mut(0).format.style = "Em";
    cell.fill = "Red";
    cell.rowSpan = 2;
    cell.style = "S";
    const Cell b = Cell::blank_like(cell);
    EXPECT_EQ(b.fill, "Red");
    EXPECT_EQ(b.style, "S");
    EXPECT_EQ(b.rowSpan, 1u);
    EXPECT_EQ(b.text->text, "");
    EXPECT_EQ(b.text->paras[0], (ParaFormat{"Head", {}, {}, {}}));
    // An empty text still has one paragraph and one run of length 0, and these carry the formats.
    EXPECT_EQ(b.text->chars[0], (CharRun{0, CharFormat{"Em", {}}}));
    Cell bare;
    // With neither a paragraph nor a run there is no format to copy, yet the blank cell must still
    // get a story that passes its check.
    bare.text.mut().paras.clear();
    bare.text.mut().chars.clear();
    EXPECT_TRUE(Cell::blank_like(bare).text->check());
}

// Cells are parted by tabs and rows by newlines, so a newline within a cell becomes a space to
// keep one line per row. Three rows without columns still give their two separators.
TEST(TableGrid, PlainText) {
    EXPECT_EQ(grid({{"a", "b"}, {"c\nd", "e"}}).plain_text(), "a\tb\nc d\te");
    Table no_columns = blank(3, 1);
    no_columns.columns.clear();
    no_columns.cells.clear();
    EXPECT_EQ(no_columns.plain_text(), "\n\n");
}

TEST(TableGrid, OwnersAndRegions) {
    Table t = blank(3, 3);
    span(t, 0, 0, 2, 2);
    // One entry per slot in row order, naming the slot that owns it. The 2x2 cell makes indices 0,
    // 1, 3 and 4 all point to 0,0, and an ordinary slot points to itself.
    const std::vector<Slot> expected = {{0, 0}, {0, 0}, {0, 2}, {0, 0}, {0, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    EXPECT_EQ(t.owners(), expected);
    EXPECT_EQ(regions_of(t), "0,0:2x2");

    Table tall = blank(3, 1);
    span(tall, 0, 0, 5, 1);  // cut at the edge by owners, kept by regions, refused by the check
    EXPECT_EQ(tall.owners(), (std::vector<Slot>{{0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(regions_of(tall), "0,0:5x1");
    EXPECT_EQ(tall.check().error(), "table 1: span out of bounds at 0,0");

    // The list replaces the spans already there, so an empty one clears even the span that runs
    // out of bounds.
    tall.apply_regions({});
    EXPECT_EQ(regions_of(tall), "");
    tall.apply_regions({{1, 0, 2, 1}, {0, 0, 0, 3}, {9, 0, 2, 2}});  // a zero span and a slot outside are skipped
    EXPECT_EQ(regions_of(tall), "1,0:2x1");
}

TEST(TableGrid, ExpandRange) {
    Table a = blank(3, 3);
    span(a, 0, 0, 2, 1);
    span(a, 1, 1, 2, 2);
    Table b = blank(2, 3);
    // From column 0 of both rows, the cell at 1,0 widens the range to column 1. Only then does it
    // touch the cell at 0,1, which widens it to column 2, so a single pass over the starting range
    // would not be enough.
    span(b, 1, 0, 1, 2);
    span(b, 0, 1, 1, 2);
    struct Case {
        const Table* table;
        CellRange in, out;
    };
    const std::vector<Case> cases = {
        {&a, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {&a, {1, 0, 1, 0}, {0, 0, 1, 0}},
        {&a, {0, 0, 1, 1}, {0, 0, 2, 2}},
        {&b, {0, 0, 1, 0}, {0, 0, 1, 2}},  // the second merged cell is met on the second pass
    };
    for (const Case& c : cases) EXPECT_EQ(c.table->expand_range(c.in), c.out);
}

TEST(TableGrid, IncompleteTablesStayInBounds) {
    Table t = blank(3, 3);
    span(t, 0, 0, 3, 3);
    t.cells.resize(4);  // rows 0 and 1 hold cells, the last slots of row 1 are missing
    EXPECT_FALSE(t.complete());
    // Four cells reach into two rows of three columns, and owners are given for these rows in
    // full, which makes 6. The plain text below likewise has two lines, with missing slots read as
    // empty.
    EXPECT_EQ(t.owners().size(), 6u);
    EXPECT_EQ(regions_of(t), "0,0:3x3");
    EXPECT_EQ(t.plain_text(), "\t\t\n\t\t");
    EXPECT_EQ(t.check().error(), "table 1: 4 cells for 3\u00D73");
    const Table before = t;
    // These edits return no status, so on an incomplete table they must simply do nothing. Merging
    // and moving do return one and pass on the message of the check.
    t.insert_rows(1, 2);
    t.insert_cols(1, 2, 10);
    t.delete_rows(0, 1);
    t.delete_cols(0, 1);
    t.split_cell(0, 0, true);
    t.unmerge(0, 0);
    EXPECT_EQ(t.cells.size(), before.cells.size());
    EXPECT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.merge({0, 0, 1, 1}).error(), "table 1: 4 cells for 3\u00D73");
    EXPECT_EQ(t.move_row(0, 1).error(), "table 1: 4 cells for 3\u00D73");
    EXPECT_EQ(t.move_col(0, 1).error(), "table 1: 4 cells for 3\u00D73");
}

}  // namespace
}  // namespace table_grid_test
}  // namespace brivane::doc
