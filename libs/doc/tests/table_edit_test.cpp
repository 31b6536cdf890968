/*
 * Runs structural edits on small tables (insert, delete, move, merge, unmerge, split) and checks
 * the grid that results. Most tests list cases: a factory builds a fresh table, a lambda edits it,
 * and the outcome is compared as short strings. In the region string, `0,0:5x1` is a merged cell
 * owned by row 0, column 0, five rows high and one column wide. In the text string `/` parts rows
 * and `|` parts columns, and covered slots show the text they still hold. What these strings don't
 * show, such as fills, sizes, formats and notes, is asserted directly.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "table_test_util.h"

namespace brivane::doc {
namespace table_edit_test {
namespace {

using testing::blank;
using testing::grid;
using testing::kinds_of;
using testing::regions_of;
using testing::span;
using testing::texts_of;
using testing::with_kinds;

// A table edit and what the table looks like afterwards.
struct EditCase {
    std::string name;
    // A factory rather than a table, so that several cases can start from the same builder without
    // seeing each other's edits.
    std::function<Table()> make;
    std::function<void(Table&)> edit;
    // Compared even when empty, unlike `texts`: an empty string demands that no merged cell is
    // left.
    std::string regions;
    std::string texts;  // empty: not compared
};

// An ASSERT inside an edit lambda returns from that lambda only, so the comparisons here still run
// after it fails. The case name in each message tells which entry broke.
void run(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        Table t = c.make();
        c.edit(t);
        EXPECT_EQ(regions_of(t), c.regions) << c.name;
        if (!c.texts.empty()) {
            EXPECT_EQ(texts_of(t), c.texts) << c.name;
        }
        // Covered slots keep a cell of their own, so an edit must leave exactly rows times columns
        // cells. Three rows of one column with two rows inserted must hold 5.
        EXPECT_EQ(t.cells.size(), t.rows.size() * t.columns.size()) << c.name;
    }
}

// The covered slots keep the texts `b` and `c`, which lets a case tell a slot that moved from one
// that was newly made.
Table column_of_three_merged() {
    Table t = grid({{"a"}, {"b"}, {"c"}});
    span(t, 0, 0, 3, 1);
    return t;
}

// An insert strictly inside a merged cell makes it taller, one at its first row pushes it down,
// and one just past its last row leaves it alone. For rows 0 to 2 merged, two rows inserted at 1
// give `0,0:5x1`, at 0 give `2,0:3x1` and at 3 give `0,0:3x1`. An index past the end appends, as
// column 10 of a three-column table does.
TEST(TableRows, InsertMovesAndGrowsMergedCells) {
    run({
        {"inside", column_of_three_merged, [](Table& t) { t.insert_rows(1, 2); }, "0,0:5x1", "a///b/c"},
        {"after", column_of_three_merged, [](Table& t) { t.insert_rows(3, 2); }, "0,0:3x1", "a/b/c//"},
        {"before", column_of_three_merged, [](Table& t) { t.insert_rows(0, 2); }, "2,0:3x1", "//a/b/c"},
        {"nothing", column_of_three_merged, [](Table& t) { t.insert_rows(1, 0); }, "0,0:3x1", "a/b/c"},
        {"columns", [] { Table t = grid({{"a", "b", "c"}}); span(t, 0, 0, 1, 2); return t; },
         [](Table& t) { t.insert_cols(1, 1, 7); }, "0,0:1x3", "a||b|c"},
        {"columns at the end", [] { Table t = grid({{"a", "b", "c"}}); span(t, 0, 1, 1, 2); return t; },
         [](Table& t) { t.insert_cols(10, 1, 7); }, "0,1:1x2", "a|b|c|"},
    });
}

// A new row takes the kind of the row at the index, or of the last row when appended, which keeps
// headers above body rows and footers below them. The exception is a table without body rows,
// which gains one: `h` appended to becomes `hb` instead of `hh`, and `fff` with an insert at 0
// becomes `bfff`.
TEST(TableRows, InsertedRowKindsAndLook) {
    struct Case {
        std::string kinds;
        size_t at;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"hbb", 1, "hbbb"}, {"hhb", 2, "hhbb"}, {"hhb", 1, "hhhb"}, {"bbf", 99, "bbff"},
        {"hb", 99, "hbb"},  {"h", 99, "hb"},    {"fff", 0, "bfff"}, {"hb", 0, "hhb"},
        {"bff", 2, "bfff"},
    };
    for (const Case& c : cases) {
        Table t = with_kinds(blank(c.kinds.size(), 1), c.kinds);
        t.insert_rows(c.at, 1);
        EXPECT_EQ(kinds_of(t), c.after) << c.kinds << " at " << c.at;
        EXPECT_TRUE(t.check()) << c.kinds << " at " << c.at;
    }
    // The new row copies the row at the index (not the one above) or, appended, the last row.
    Table t = with_kinds(blank(2, 2), "bf");
    t.rows[0].height = 5;
    t.rows[1].height = 20;
    t.rows[1].mode = RowHeightMode::Exactly;
    // Slot 3 is row 1, column 1 of this 2x2 table. After the insert at row 1 the copy sits at
    // index 3 and the original has moved on to index 5, so the check below reads the new cell.
    t.cells[3].fill = "Blue";
    t.insert_rows(1, 1);
    EXPECT_EQ(t.rows[1].height, 20.0);
    EXPECT_EQ(t.cells[3].fill, "Blue");
    // The table has three rows by now, so this appends row 3. Height, mode and footer kind must
    // all come from the last row.
    t.insert_rows(99, 1);
    EXPECT_EQ(t.rows[3], (Row{20.0, RowHeightMode::Exactly, RowKind::Footer}));

    Table cols = grid({{"a", "b", "c"}});
    cols.cells[2].fill = "Red";
    // An appended column copies the look of the last column's cells but not their text, and takes
    // its width from the third argument.
    cols.insert_cols(10, 1, 12);
    EXPECT_EQ(cols.columns.size(), 4u);
    EXPECT_EQ(cols.columns[3].width, 12.0);
    EXPECT_EQ(cols.cells[3].fill, "Red");
    EXPECT_EQ(cols.cells[3].text->text, "");

    Table bare = blank(2, 1);  // rows without columns: new cells are default cells
    bare.columns.clear();
    bare.cells.clear();
    bare.insert_cols(0, 2, 10);
    EXPECT_EQ(bare.cells.size(), 4u);
    EXPECT_TRUE(bare.check());
}

// A delete is cut short so that one row or column remains: five rows asked of three take two and
// leave `c`, and the only row or column stays with its text. A merged cell that loses some of its
// rows or columns shrinks by that number.
TEST(TableRows, Delete) {
    run({
        {"more than there are", [] { return grid({{"a"}, {"b"}, {"c"}}); }, [](Table& t) { t.delete_rows(0, 5); },
         "", "c"},
        {"the only row", [] { return grid({{"a", "b"}}); }, [](Table& t) { t.delete_rows(0, 1); }, "", "a|b"},
        {"inside a merged cell", column_of_three_merged, [](Table& t) { t.delete_rows(1, 1); }, "0,0:2x1", "a/c"},
        {"the owner row",
         [] {
             // The merged cell covers rows 1 and 2, and its owner row goes together with row 0.
             // The owner's cell must move into the first row that is left, so `c` takes the place
             // of the covered `e` and the span shrinks from 2x2 to 1x2.
             Table t = grid({{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}});
             span(t, 1, 0, 2, 2);
             return t;
         },
         [](Table& t) { t.delete_rows(0, 2); }, "0,0:1x2", "c|f/g|h"},
        {"wholly deleted",
         [] {
             // Both rows of the merged cell go, so there is no row left for its owner to move into
             // and the region must vanish.
             Table t = blank(4, 2);
             span(t, 1, 0, 2, 2);
             return t;
         },
         [](Table& t) { t.delete_rows(1, 2); }, "", ""},
        {"columns",
         [] {
             // The same rule for columns: the owner `b` is in a deleted column and replaces the
             // covered `c`, while the span falls from three columns to two.
             Table t = grid({{"a", "b", "c", "d"}});
             span(t, 0, 1, 1, 3);
             return t;
         },
         [](Table& t) { t.delete_cols(0, 2); }, "0,0:1x2", "b|d"},
        {"the only column", [] { return grid({{"a"}, {"b"}}); }, [](Table& t) { t.delete_cols(0, 3); }, "", "a/b"},
    });
}

// The second argument is the index the row or column has afterwards: `move_row(0, 2)` turns A, B,
// C into B, C, A. A move that can't be done returns a message and leaves the table alone.
TEST(TableRows, Move) {
    struct Case {
        std::string name;
        std::function<Table()> make;
        std::function<TableStatus(Table&)> move;
        std::string result;  // the texts afterwards, or the message
    };
    auto abc = [] { return grid({{"A"}, {"B"}, {"C"}}); };
    auto abc_cols = [] { return grid({{"A", "B", "C"}}); };
    const std::vector<Case> cases = {
        {"down", abc, [](Table& t) { return t.move_row(0, 2); }, "B/C/A"},
        {"up", abc, [](Table& t) { return t.move_row(2, 0); }, "C/A/B"},
        {"no row", abc, [](Table& t) { return t.move_row(1, 3); }, "no such row"},
        {"index before span",
         [] {
             // Two reasons to refuse apply here, a missing row and a cell spanning rows. The index
             // has to be reported first.
             Table t = grid({{"A"}, {"B"}, {"C"}});
             span(t, 0, 0, 2, 1);
             return t;
         },
         [](Table& t) { return t.move_row(5, 0); }, "no such row"},
        {"span far away",
         [] {
             // The row span lies in rows 1 and 2, and row 0 would move onto itself. The move is
             // refused all the same, since the test is for row spans in the table and not just in
             // the row that moves.
             Table t = grid({{"A", "x"}, {"B", "y"}, {"C", "z"}});
             span(t, 1, 1, 2, 1);
             return t;
         },
         [](Table& t) { return t.move_row(0, 0); }, "unmerge cells that span rows first"},
        {"columns merged only",
         [] {
             // A cell that spans columns lies within a single row, so it doesn't stand in the way
             // of moving rows.
             Table t = grid({{"A", "x"}, {"B", "y"}});
             span(t, 0, 0, 1, 2);
             return t;
         },
         [](Table& t) { return t.move_row(0, 1); }, "B|y/A|x"},
        {"header into body", [] { return with_kinds(grid({{"A"}, {"B"}, {"C"}}), "hbb"); },
         [](Table& t) { return t.move_row(0, 2); }, "cannot move a row across header, body and footer rows"},
        {"body below footer", [] { return with_kinds(grid({{"A"}, {"B"}, {"C"}}), "bbf"); },
         [](Table& t) { return t.move_row(0, 2); }, "cannot move a row across header, body and footer rows"},
        {"within the headers", [] { return with_kinds(grid({{"A"}, {"B"}, {"C"}}), "hhb"); },
         [](Table& t) { return t.move_row(1, 0); }, "B/A/C"},
        {"column right", abc_cols, [](Table& t) { return t.move_col(0, 2); }, "B|C|A"},
        {"column left", abc_cols, [](Table& t) { return t.move_col(2, 0); }, "C|A|B"},
        {"no column", abc_cols, [](Table& t) { return t.move_col(3, 0); }, "no such column"},
        {"column span",
         [] {
             Table t = grid({{"A", "B", "C"}});
             span(t, 0, 1, 1, 2);
             return t;
         },
         [](Table& t) { return t.move_col(0, 1); }, "unmerge cells that span columns first"},
    };
    for (const Case& c : cases) {
        Table t = c.make();
        // Taken before the move so that a refused one can be shown to have changed neither texts
        // nor row kinds.
        const std::string before = texts_of(t);
        const std::string before_kinds = kinds_of(t);
        const TableStatus st = c.move(t);
        // One expected string serves both outcomes: the texts when the move succeeds, the message
        // when it is refused.
        EXPECT_EQ(st ? texts_of(t) : st.error(), c.result) << c.name;
        if (!st) {
            EXPECT_EQ(texts_of(t), before) << c.name;
            EXPECT_EQ(kinds_of(t), before_kinds) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Merging and splitting

// A cell whose story holds paragraphs in the format `style`, in runs of format `run`.
Cell styled(std::string text, std::string style, std::string run = "[None]") {
    Cell c = Cell::with_text(text, ParaFormat{style, {}, {}, {}});
    // The call above passes only a paragraph format, so the run style is set afterwards on each
    // run of the story.
    c.text.mut().chars.for_each_mut([&](CharRun& r) { r.format.style = run; });
    return c;
}

// The range is first row, first column, last row, last column, all inclusive and in either order.
// Texts that aren't empty are joined in row order with a newline between them and put in the
// top-left cell, and the cells they came from are left empty. A range of one ordinary cell changes
// nothing.
TEST(TableMerge, Examples) {
    run({
        {"two paragraphs", [] { return grid({{"a", "b"}}); },
         [](Table& t) { ASSERT_TRUE(t.merge({0, 0, 0, 1})); }, "0,0:1x2", "a\nb|"},
        {"empty cells add nothing", [] { return grid({{"a", "", "c"}}); },
         [](Table& t) { ASSERT_TRUE(t.merge({0, 0, 0, 2})); }, "0,0:1x3", "a\nc||"},
        {"empty top-left", [] { return grid({{"", "b", "c"}}); },
         [](Table& t) { ASSERT_TRUE(t.merge({0, 0, 0, 2})); }, "0,0:1x3", "b\nc||"},
        {"already merged",
         [] {
             // The range names just the covered slot and grows to the merged cell already there.
             // There is nothing to merge, so `b` stays in its slot and isn't joined to `a`.
             Table t = grid({{"a", "b"}});
             span(t, 0, 0, 1, 2);
             return t;
         },
         [](Table& t) { ASSERT_TRUE(t.merge({0, 1, 0, 1})); }, "0,0:1x2", "a|b"},
        {"cuts through a merged cell",
         [] {
             // The range is row 0 only, but it cuts the cell that covers `b` and `d`, so it grows
             // to 2x2. `d` was already hidden under `b` and doesn't count as content: it stays in
             // its slot while `b` and `c` move.
             Table t = grid({{"a", "b"}, {"c", "d"}});
             span(t, 0, 1, 2, 1);
             return t;
         },
         [](Table& t) { ASSERT_TRUE(t.merge({0, 0, 0, 1})); }, "0,0:2x2", "a\nb\nc|/|d"},
        {"reversed range", [] { return grid({{"a", "b"}}); },
         [](Table& t) { ASSERT_TRUE(t.merge({0, 1, 0, 0})); }, "0,0:1x2", "a\nb|"},
        {"one cell", [] { return grid({{"a", "b"}}); }, [](Table& t) { ASSERT_TRUE(t.merge({0, 1, 0, 1})); }, "",
         "a|b"},
        {"out of bounds", [] { return grid({{"a", "b"}}); },
         [](Table& t) { EXPECT_EQ(t.merge({0, 0, 1, 1}).error(), "cell range out of bounds"); }, "", "a|b"},
        {"unmerge a covered slot",
         [] {
             // Slot 1,1 is covered by the cell at 0,0. Naming a covered slot must undo the whole
             // merged cell.
             Table t = blank(2, 2);
             span(t, 0, 0, 2, 2);
             return t;
         },
         [](Table& t) { t.unmerge(1, 1); }, "", ""},
        {"unmerge an ordinary cell or outside",
         [] {
             // Slot 1,1 belongs to no merged cell and 5,5 is outside the table. Both calls must
             // leave the merged cell in row 0 as it is.
             Table t = blank(2, 2);
             span(t, 0, 0, 1, 2);
             return t;
         },
         [](Table& t) { t.unmerge(1, 1); t.unmerge(5, 5); }, "0,0:1x2", ""},
    });
}

TEST(TableMerge, FormatsAndLookComeAlong) {
    Table t = grid({{"", ""}});
    t.cells[0] = styled("a", "PA", "RA");
    t.cells[1] = styled("b\nb2", "PB", "RB");
    t.cells[1].fill = "Green";
    ASSERT_TRUE(t.merge({0, 0, 0, 1}));
    const Story& s = t.cells[0].text;
    EXPECT_EQ(s.text, "a\nb\nb2");
    ASSERT_EQ(s.paras.size(), 3u);
    EXPECT_EQ(s.paras[0].style, "PA");
    EXPECT_EQ(s.paras[1].style, "PB");
    EXPECT_EQ(s.paras[2].style, "PB");
    ASSERT_EQ(s.chars.size(), 2u);
    // The joining newline belongs to the run before it: RA covers `a` and the newline, RB the four
    // characters of the second text, and 2 + 4 matches the text's length of 6.
    EXPECT_EQ(s.chars[0], (CharRun{2, CharFormat{"RA", {}}}));
    EXPECT_EQ(s.chars[1], (CharRun{4, CharFormat{"RB", {}}}));
    // The cell that was merged away loses its text only. Its fill and paragraph style stay.
    EXPECT_EQ(t.cells[1].fill, "Green");
    EXPECT_EQ(t.cells[1].text->text, "");
    EXPECT_EQ(t.cells[1].text->paras[0].style, "PB");
    EXPECT_TRUE(t.check());

    // Into an empty top-left cell a story comes whole, under the cell's own id.
    Table e = grid({{"", ""}});
    e.cells[0].text.mut().id = StoryId{0};
    e.cells[1] = styled("b", "PB");
    e.cells[1].text.mut().rev = 4;
    ASSERT_TRUE(e.merge({0, 0, 0, 1}));
    EXPECT_EQ(e.cells[0].text->paras[0].style, "PB");
    // The moved story brings its revision 4 along, and the move itself counts as one more change.
    EXPECT_EQ(e.cells[0].text->rev, 5u);
}

// Merging into a cell that has text keeps the moved texts' notes (footnotes, endnotes and
// editorial notes), anchors (with their ids, which cross-references name), references, index
// topics, anchored objects and tables, as merging into an empty cell does.
TEST(TableMerge, MovedTextKeepsItsEntries) {
    Table t = grid({{"a", ""}});
    Story& s = t.cells[1].text.mut();
    s.insert(0, "x");
    s.insert_note(1, "the note", ParaFormat{});
    s.insert_endnote(1, "ENDNOTE TEXT", ParaFormat{});
    // This note is made in two steps: its mark goes into the text, then the next line sets the
    // entry at index 0 that belongs to the mark.
    s.insert(1, mark_text(EDITORIAL_MARK));
    s.editorial.set(0, make_shared_part<EditorialNote>(EditorialNote{1, "Ann", "a remark"}));
    const uint64_t here = s.insert_anchor(0, "Here");
    CrossRef xref;
    xref.target = 77;
    xref.format = "Page";
    s.insert_xref(0, xref);
    IndexRef topic;
    topic.topics = {"Topic"};
    s.insert_index_ref(0, topic);
    AnchoredObject object = AnchoredObject::default_();
    object.item.id = ItemId{33};
    s.insert_object(0, object);
    s.insert_table(s.text.size(), grid({{"inner"}}, 4));
    // Checked before the merge, so that a failure further down points to the merge and not to this
    // setup.
    ASSERT_TRUE(s.check());

    ASSERT_TRUE(t.merge({0, 0, 0, 1}));
    // The moved text now stands two characters further on, behind `a` and the joining newline. The
    // marks and their entries must still agree after that shift.
    const Story& m = t.cells[0].text;
    EXPECT_TRUE(m.check()) << m.check().error();
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes[0]->text.text, "the note");
    ASSERT_EQ(m.endnotes.size(), 1u);
    EXPECT_EQ(m.endnotes[0]->text.text, "ENDNOTE TEXT");
    ASSERT_EQ(m.editorial.size(), 1u);
    EXPECT_EQ(m.editorial[0]->author, "Ann");
    EXPECT_EQ(m.editorial[0]->text, "a remark");
    ASSERT_EQ(m.anchors.size(), 1u);
    EXPECT_EQ(m.anchors[0]->name, "Here");
    EXPECT_EQ(m.anchors[0]->id, here);
    ASSERT_EQ(m.xrefs.size(), 1u);
    EXPECT_EQ(m.xrefs[0]->target, 77u);
    EXPECT_EQ(m.xrefs[0]->format, "Page");
    ASSERT_EQ(m.indexRefs.size(), 1u);
    EXPECT_EQ(m.indexRefs[0]->topics, std::vector<std::string>{"Topic"});
    ASSERT_EQ(m.objects.size(), 1u);
    EXPECT_EQ(m.objects[0]->item.id, ItemId{33});
    ASSERT_EQ(m.tables.size(), 1u);
    EXPECT_EQ(m.tables.begin()->second->cells[0].text->text, "inner");
}

// With `true` the cell is split into an upper and a lower part, with `false` into parts side by
// side. A cell that already spans several rows or columns that way is divided along the grid, 3
// into 2 and 1, 4 into 2 and 2. Otherwise a row or column is added, and the neighbours grow across
// it.
TEST(TableSplit, Examples) {
    run({
        {"rowSpan 3", [] { Table t = blank(3, 1); span(t, 0, 0, 3, 1); return t; },
         [](Table& t) { t.split_cell(0, 0, true); }, "0,0:2x1", ""},
        {"rowSpan 4", [] { Table t = blank(4, 1); span(t, 0, 0, 4, 1); return t; },
         [](Table& t) { t.split_cell(2, 0, true); }, "0,0:2x1 2,0:2x1", ""},
        {"one row high", [] { return grid({{"a", "b", "c"}, {"d", "e", "f"}}); },
         [](Table& t) { t.split_cell(0, 1, true); }, "0,0:2x1 0,2:2x1", "a|b|c/||/d|e|f"},
        {"two columns wide",
         [] {
             // The cell is one row high, so a row is added below it. Both halves keep the width of
             // two columns, while `c` beside them grows to two rows. The split is asked for at the
             // covered slot 0,1 and still acts on the owner.
             Table t = grid({{"a", "", "c"}, {"d", "e", "f"}});
             span(t, 0, 0, 1, 2);
             return t;
         },
         [](Table& t) { t.split_cell(0, 1, true); }, "0,0:1x2 0,2:2x1 1,0:1x2", "a||c/||/d|e|f"},
        {"side by side", [] { return grid({{"a", "b"}, {"c", "d"}}); },
         [](Table& t) { t.split_cell(0, 1, false); }, "1,1:1x2", "a|b|/c|d|"},
        {"colSpan 2 side by side",
         [] {
             // Two columns divide into one and one, which leaves two ordinary cells and no region.
             Table t = blank(1, 2);
             span(t, 0, 0, 1, 2);
             return t;
         },
         [](Table& t) { t.split_cell(0, 0, false); }, "", ""},
        {"outside", [] { return grid({{"a"}}); }, [](Table& t) { t.split_cell(1, 0, true); }, "", "a"},
    });
    Table t = grid({{"a", "b", "c"}, {"d", "e", "f"}});
    t.rows[0].height = 20;
    t.columns[1].width = 40;
    // The added row shares the height of the split one, 20 into 10 and 10, so the table as a whole
    // grows no taller.
    t.split_cell(0, 1, true);
    EXPECT_EQ(t.rows[0].height, 10.0);
    EXPECT_EQ(t.rows[1].height, 10.0);
    // Row 2 is the former row 1, pushed down by the row that the first split added. The column's
    // width of 40 is halved in the same way.
    t.split_cell(2, 1, false);
    EXPECT_EQ(t.columns[1].width, 20.0);
    EXPECT_EQ(t.columns[2].width, 20.0);
    EXPECT_TRUE(t.check());
}

}  // namespace
}  // namespace table_edit_test
}  // namespace brivane::doc
