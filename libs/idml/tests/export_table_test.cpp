/*
 * Exports tables to XML elements and checks rows, cells, borders and fills. The tests build a
 * doc::Table with new_, change single fields, pass it to table_el and read the resulting element
 * through small lookup helpers. Two golden strings pin a whole start tag and a whole cell, while
 * the other tests look at counts or single attributes. The last test takes the longer way through
 * story_paras, where a table sits in a story and its cell holds a footnote and another table.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/story.h"
#include "doc/table.h"
#include "export_helpers.h"
#include "idml/export.h"
#include "json/utf8.h"

namespace export_table_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;

// Red is the swatch that fills and borders below resolve to Color/Red. Names such as "Nowhere" and
// "Gone" have none and end as Swatch/None.
std::shared_ptr<doc::Document> document() {
    auto d = std::make_shared<doc::Document>();
    d->nextId = 0;
    color::Swatch red;
    red.name = "Red";
    red.value = color::SwatchValue::Color{color::Color::rgb(1, 0, 0), color::ColorType::Process};
    d->swatches.push_back(red);
    return d;
}

// Gives "(absent)" for a missing attribute, so one comparison can tell it from an empty value.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("(absent)")); }

// Collects the direct children of one name in document order. The pointers refer into the given
// element, which must outlive them; cells and rows are therefore read from a named variable, and a
// temporary is used just to ask whether the list is empty.
std::vector<const El*> named(const El& e, std::string_view name) {
    std::vector<const El*> out;
    for (const El* c : e.elements())
        if (c->name == name) out.push_back(c);
    return out;
}

// Lint works on the text of a complete part, so the table is first placed under a Story package
// root. The root gets a copy and the caller's element stays as it was.
std::string linted(const El& table) {
    El root = pkg_root("Story");
    root.children.emplace_back(table);
    return lint(part_text(root));
}

// Each row kind is counted on its own and zeros are written too: header, body, body, footer gives
// 1, 2 and 1. Tables without any body row are included, because nothing forces one to exist.
TEST(ExportTable, RowCounts) {
    using K = doc::RowKind;
    struct Case {
        std::vector<K> rows;
        std::string head, body, foot;
    };
    const Case cases[] = {
        {{K::Header, K::Body, K::Body, K::Footer}, "1", "2", "1"},
        {{K::Header, K::Header, K::Header}, "3", "0", "0"},
        {{K::Footer, K::Footer}, "0", "0", "2"},
        {{K::Body}, "0", "1", "0"},
        {{K::Header, K::Footer}, "1", "0", "1"},
    };
    for (const Case& c : cases) {
        // The first three arguments are the id, the number of rows and the number of columns.
        doc::Table t = doc::Table::new_(1, c.rows.size(), 1, 0, 0, 50);
        for (std::size_t i = 0; i < c.rows.size(); ++i) t.rows[i].kind = c.rows[i];
        Ex ex(document(), false);
        const El e = ex.table_el(t);
        // The three counts in a row, such as 121, name the failing case.
        const std::string label = c.head + c.body + c.foot;
        EXPECT_EQ(attr(e, "HeaderRowCount"), c.head) << label;
        EXPECT_EQ(attr(e, "BodyRowCount"), c.body) << label;
        EXPECT_EQ(attr(e, "FooterRowCount"), c.foot) << label;
        EXPECT_EQ(named(e, "Row").size(), c.rows.size()) << label;
    }
}

// The height is written twice with different lower limits: SingleRowHeight is at least 3 and
// MinimumHeight at least 0. A height of 1 gives 3 and 1, -2 gives 3 and 0, and 12.5 passes
// unchanged into both. AutoGrow is true for AtLeast and false for Exactly.
TEST(ExportTable, Rows) {
    struct Case {
        double height;
        doc::RowHeightMode mode;
        const char* single;
        const char* minimum;
        const char* grow;
    };
    const Case cases[] = {
        {1, doc::RowHeightMode::AtLeast, "3", "1", "true"},
        {-2, doc::RowHeightMode::Exactly, "3", "0", "false"},
        {12.5, doc::RowHeightMode::AtLeast, "12.5", "12.5", "true"},
    };
    for (const Case& c : cases) {
        doc::Table t = doc::Table::new_(0x2a, 2, 1, 0, 0, 50);
        // The second row is the one changed, so that the index in Self and Name is not zero. The
        // id 0x2a is written in hexadecimal, which gives u2aRow1.
        t.rows[1].height = c.height;
        t.rows[1].mode = c.mode;
        Ex ex(document(), false);
        const El e = ex.table_el(t);
        // The list returned by named is gone after this line, but the row itself belongs to the
        // table element and stays valid. at throws if there are fewer than two rows.
        const El& row = *named(e, "Row").at(1);
        EXPECT_EQ(attr(row, "Self"), "u2aRow1");
        EXPECT_EQ(attr(row, "Name"), "1");
        EXPECT_EQ(attr(row, "SingleRowHeight"), c.single) << c.height;
        EXPECT_EQ(attr(row, "MinimumHeight"), c.minimum) << c.height;
        EXPECT_EQ(attr(row, "AutoGrow"), c.grow) << c.height;
    }
}

// Cells are numbered row by row in Self, while Name is column first and then row. In a grid two
// wide, slot 1 is "1:0" and slot 2 is "0:1".
TEST(ExportTable, MergedCells) {
    struct Case {
        const char* label;
        std::size_t rows, cols;
        // Slots that are not listed keep the span they were created with.
        std::vector<std::pair<std::size_t, std::pair<std::uint32_t, std::uint32_t>>> spans;  // slot, (rows, cols)
        std::vector<std::string> selves;
        std::vector<std::string> names;
        std::vector<std::string> spans_written = {};  // "RowSpan x ColumnSpan" per element, when checked
    };
    // In the three by three case, slot 4 is the middle cell; its 2 by 2 span covers slots 5, 7 and
    // 8, which are still written. The last case starts a 5 by 5 span in the final slot of a 2 by 2
    // grid and must not lose or add a cell.
    const Case cases[] = {
        {"plain", 2, 2, {}, {"u7i0", "u7i1", "u7i2", "u7i3"}, {"0:0", "1:0", "0:1", "1:1"}},
        // Covered slots are written 1 × 1, so that their look and paragraph style survive.
        {"first cell over two columns",
         2,
         2,
         {{0, {1, 2}}},
         {"u7i0", "u7i1", "u7i2", "u7i3"},
         {"0:0", "1:0", "0:1", "1:1"},
         {"1x2", "1x1", "1x1", "1x1"}},
        {"block of four in three by three",
         3,
         3,
         {{4, {2, 2}}},
         {"u7i0", "u7i1", "u7i2", "u7i3", "u7i4", "u7i5", "u7i6", "u7i7", "u7i8"},
         {"0:0", "1:0", "2:0", "0:1", "1:1", "2:1", "0:2", "1:2", "2:2"},
         {"1x1", "1x1", "1x1", "1x1", "2x2", "1x1", "1x1", "1x1", "1x1"}},
        {"span beyond the grid", 2, 2, {{3, {5, 5}}}, {"u7i0", "u7i1", "u7i2", "u7i3"}, {"0:0", "1:0", "0:1", "1:1"}},
    };
    for (const Case& c : cases) {
        doc::Table t = doc::Table::new_(7, c.rows, c.cols, 0, 0, 50);
        for (const auto& [slot, span] : c.spans) {
            // Just the spanning cell is changed; the slots under it are not marked in any way.
            t.cells[slot].rowSpan = span.first;
            t.cells[slot].colSpan = span.second;
        }
        Ex ex(document(), false);
        const El e = ex.table_el(t);
        std::vector<std::string> selves, names, spans;
        for (const El* cell : named(e, "Cell")) {
            selves.push_back(attr(*cell, "Self"));
            names.push_back(attr(*cell, "Name"));
            spans.push_back(attr(*cell, "RowSpan") + "x" + attr(*cell, "ColumnSpan"));
        }
        EXPECT_EQ(selves, c.selves) << c.label;
        EXPECT_EQ(names, c.names) << c.label;
        // An empty list means that the case does not check spans, not that it expects none.
        if (!c.spans_written.empty()) {
            EXPECT_EQ(spans, c.spans_written) << c.label;
        }
    }
}

// The grid has four slots but the cell list ends after three. The writer must leave out the slot
// without a cell and not read past the list, and the same holds when the list is empty.
TEST(ExportTable, IncompleteGridSkipsMissingCells) {
    doc::Table t = doc::Table::new_(7, 2, 2, 0, 0, 50);
    t.cells.pop_back();
    Ex ex(document(), false);
    const El e = ex.table_el(t);
    EXPECT_EQ(named(e, "Cell").size(), 3u) << "the slot past the cell list is skipped";
    doc::Table none = doc::Table::new_(8, 1, 1, 0, 0, 50);
    none.cells.clear();
    EXPECT_TRUE(named(ex.table_el(none), "Cell").empty());
}

// Gives most table and cell fields a value other than the default and compares the full text.
// SpaceBefore 4 and SpaceAfter -4 are not set here, so they are what an untouched table gives.
TEST(ExportTable, WholeTable) {
    doc::Table t = doc::Table::new_(0x30, 1, 2, 0, 0, 100);
    t.style = "Grid:Wide";
    t.options.direction = doc::TextDirection::RightToLeft;
    t.options.repeatFooter = false;
    // A single border is written four times, for top, left, bottom and right, with the same
    // weight, color, tint and type.
    t.options.border = {2, "Red", 0.5f, doc::StrokeType::Dotted{}};
    doc::AltFills rows;
    rows.first = 2;
    rows.firstColor = "Red";
    rows.firstTint = 0.3f;
    // The unknown color becomes Swatch/None, but the count and the tint of the second fill are
    // still written.
    rows.nextColor = "Nowhere";
    rows.skipLast = 1;
    t.options.altRows = rows;
    // The second cell of the one row, written with Self u30i1 and Name "1:0".
    doc::Cell& c = t.cells[1];
    c.style = "Head";
    // An unknown fill becomes Swatch/None and keeps its tint: 0.3f is written as 30.000001192, the
    // float value times 100.
    c.fill = "Gone";
    c.fillTint = 0.3f;
    c.insets = {1, 2, 3, 4};
    c.vj = doc::VerticalJustification::Justify;
    c.rotation = 90;
    // The order is top, left, bottom, right. Each side uses another stroke type: a named style
    // becomes a CustomStrokeStyle reference, stripes fall back to Solid, and dashed and hashed
    // lines get their built-in words.
    c.look.mut().strokes = {doc::CellStroke{1, "Red", 1, doc::StrokeType::Style{"Double Dash"}},
                            doc::CellStroke{0.5, "[Black]", 0.5f, doc::StrokeType::Stripes{{{0, 0.5}}}},
                            doc::CellStroke{0, "[None]", 1, doc::StrokeType::Dashed{{2, 2}}},
                            doc::CellStroke{1, "[Paper]", 1, doc::StrokeType::Hashed{}}};
    // In the same order of sides. True adds StrokePriority="1" to that edge and false leaves the
    // attribute out, so here it appears on top and right.
    c.look.mut().borderOverrides = {true, false, false, true};
    c.text = doc::Story::with_text(doc::StoryId{0}, "x", doc::ParaFormat{});
    Ex ex(document(), false);
    const El e = ex.table_el(t);
    std::string head = written(e);
    // Keeps the start tag with its line break and drops the children, which begin on the next
    // line.
    head = head.substr(0, head.find('\n') + 1);
    EXPECT_EQ(head,
              "<Table Self=\"u30\" HeaderRowCount=\"0\" FooterRowCount=\"0\" BodyRowCount=\"1\" ColumnCount=\"2\" "
              "AppliedTableStyle=\"TableStyle/Grid%3aWide\" TableDirection=\"RightToLeftDirection\" SpaceBefore=\"4\" "
              "SpaceAfter=\"-4\" HeaderBehavior=\"RepeatOnEachTextColumn\" FooterBehavior=\"RepeatOnce\" "
              "TopBorderStrokeWeight=\"2\" TopBorderStrokeColor=\"Color/Red\" TopBorderStrokeTint=\"50\" "
              "TopBorderStrokeType=\"StrokeStyle/$ID/Canned Dotted\" "
              "LeftBorderStrokeWeight=\"2\" LeftBorderStrokeColor=\"Color/Red\" LeftBorderStrokeTint=\"50\" "
              "LeftBorderStrokeType=\"StrokeStyle/$ID/Canned Dotted\" "
              "BottomBorderStrokeWeight=\"2\" BottomBorderStrokeColor=\"Color/Red\" BottomBorderStrokeTint=\"50\" "
              "BottomBorderStrokeType=\"StrokeStyle/$ID/Canned Dotted\" "
              "RightBorderStrokeWeight=\"2\" RightBorderStrokeColor=\"Color/Red\" RightBorderStrokeTint=\"50\" "
              "RightBorderStrokeType=\"StrokeStyle/$ID/Canned Dotted\" "
              "StartRowFillColor=\"Color/Red\" StartRowFillCount=\"2\" StartRowFillTint=\"30.000001192\" "
              "EndRowFillColor=\"Swatch/None\" EndRowFillCount=\"1\" EndRowFillTint=\"100\" "
              "SkipFirstAlternatingFillRows=\"0\" SkipLastAlternatingFillRows=\"1\">\n");
    const El& cell = *named(e, "Cell").at(1);
    std::string out = written(cell);
    EXPECT_EQ(out,
              "<Cell Self=\"u30i1\" Name=\"1:0\" RowSpan=\"1\" ColumnSpan=\"1\" AppliedCellStyle=\"CellStyle/Head\" "
              "FillColor=\"Swatch/None\" FillTint=\"30.000001192\" TopInset=\"1\" LeftInset=\"2\" BottomInset=\"3\" "
              "RightInset=\"4\" VerticalJustification=\"JustifyAlign\" RotationAngle=\"90\" "
              "TopEdgeStrokeWeight=\"1\" TopEdgeStrokeColor=\"Color/Red\" TopEdgeStrokeTint=\"100\" "
              "TopEdgeStrokeType=\"CustomStrokeStyle/Double Dash\" TopEdgeStrokePriority=\"1\" "
              "LeftEdgeStrokeWeight=\"0.5\" LeftEdgeStrokeColor=\"Color/Black\" LeftEdgeStrokeTint=\"50\" "
              "LeftEdgeStrokeType=\"StrokeStyle/$ID/Solid\" "
              "BottomEdgeStrokeWeight=\"0\" BottomEdgeStrokeColor=\"Swatch/None\" BottomEdgeStrokeTint=\"100\" "
              "BottomEdgeStrokeType=\"StrokeStyle/$ID/Dashed\" "
              "RightEdgeStrokeWeight=\"1\" RightEdgeStrokeColor=\"Color/Paper\" RightEdgeStrokeTint=\"100\" "
              "RightEdgeStrokeType=\"StrokeStyle/$ID/Straight Hash\" RightEdgeStrokePriority=\"1\">\n"
              "\t<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/$ID/NormalParagraphStyle\">\n"
              "\t\t<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\">\n"
              "\t\t\t<Content>x</Content>\n"
              "\t\t</CharacterStyleRange>\n"
              "\t</ParagraphStyleRange>\n"
              "</Cell>\n");
    // The golden strings cover the start tag and one cell; lint goes over the whole table,
    // including the parts they leave out.
    EXPECT_EQ(linted(e), "");
}

// An untouched table names the built-in styles explicitly, but alternating fills that are not set
// leave no attributes behind.
TEST(ExportTable, Defaults) {
    const doc::Table t = doc::Table::new_(1, 1, 1, 0, 0, 50);
    Ex ex(document(), false);
    const El e = ex.table_el(t);
    EXPECT_EQ(attr(e, "AppliedTableStyle"), "TableStyle/$ID/[Basic Table]");
    EXPECT_EQ(attr(e, "TableDirection"), "LeftToRightDirection");
    EXPECT_EQ(attr(e, "HeaderBehavior"), "RepeatOnEachTextColumn");
    EXPECT_EQ(attr(e, "StartRowFillColor"), "(absent)");
    EXPECT_EQ(attr(e, "StartColumnFillColor"), "(absent)");
    const El& cell = *named(e, "Cell").at(0);
    EXPECT_EQ(attr(cell, "AppliedCellStyle"), "CellStyle/$ID/[None]");
    EXPECT_EQ(attr(cell, "FillColor"), "Swatch/None");
    EXPECT_EQ(attr(cell, "FillTint"), "100");
    // Without a border override the edge has no priority attribute.
    EXPECT_EQ(attr(cell, "TopEdgeStrokePriority"), "(absent)");
    EXPECT_EQ(attr(cell, "VerticalJustification"), "TopAlign");
}

// Row and column fills are independent of each other, and each brings eight attributes or none.
// The four cases go through all combinations.
TEST(ExportTable, AlternatingFills) {
    doc::AltFills fills;
    fills.first = 1;
    fills.firstTint = 0.5f;
    // The second fill repeats three times and is written as EndRowFillCount, while skipFirst goes
    // to the Skip attribute.
    fills.next = 3;
    fills.skipFirst = 2;
    // Listed in the order of writing, since the comparison of the two vectors below depends on it.
    const std::vector<std::string> row_keys = {"StartRowFillColor",
                                               "StartRowFillCount",
                                               "StartRowFillTint",
                                               "EndRowFillColor",
                                               "EndRowFillCount",
                                               "EndRowFillTint",
                                               "SkipFirstAlternatingFillRows",
                                               "SkipLastAlternatingFillRows"};
    struct Case {
        bool rows, cols;
        std::size_t row_attrs, col_attrs;
    };
    const Case cases[] = {{true, false, 8, 0}, {false, true, 0, 8}, {true, true, 8, 8}, {false, false, 0, 0}};
    for (const Case& c : cases) {
        doc::Table t = doc::Table::new_(1, 1, 1, 0, 0, 50);
        if (c.rows) t.options.altRows = fills;
        if (c.cols) t.options.altCols = fills;
        Ex ex(document(), false);
        const El e = ex.table_el(t);
        std::vector<std::string> row_seen, col_seen;
        for (const auto& [k, v] : e.attrs) {
            // Two patterns are needed: StartRowFillColor contains "RowFill", and
            // SkipFirstAlternatingFillRows contains "FillRow". HeaderRowCount and its relatives
            // contain neither and are not counted.
            if (k.find("FillRow") != std::string::npos || k.find("RowFill") != std::string::npos) row_seen.push_back(k);
            // ColumnCount is on every table and has nothing to do with fills. Left in, it would
            // make the count 9 instead of 8.
            if (k.find("Column") != std::string::npos && k != "ColumnCount") col_seen.push_back(k);
        }
        EXPECT_EQ(row_seen.size(), c.row_attrs) << c.rows << c.cols;
        EXPECT_EQ(col_seen.size(), c.col_attrs) << c.rows << c.cols;
        if (c.rows) {
            EXPECT_EQ(row_seen, row_keys);
            EXPECT_EQ(attr(e, "StartRowFillTint"), "50");
            EXPECT_EQ(attr(e, "EndRowFillCount"), "3");
            EXPECT_EQ(attr(e, "SkipFirstAlternatingFillRows"), "2");
        }
        if (c.cols) {
            EXPECT_EQ(attr(e, "SkipFirstAlternatingFillColumns"), "2");
        }
    }
}

TEST(ExportTable, CellStoriesThroughTheStoryWriter) {
    // A cell holding a footnote and a table of its own, in a story: all of it through one writer.
    doc::Table inner = doc::Table::new_(0x41, 1, 1, 0, 0, 20);
    // The nested content is built from the inside out: the inner table is filled before it goes
    // into the cell, and the cell is complete before the outer table goes into the story.
    inner.cells[0].text = doc::Story::with_text(doc::StoryId{0}, "deep", doc::ParaFormat{});
    doc::Table outer = doc::Table::new_(0x40, 1, 1, 0, 0, 50);
    doc::Story& cell = outer.cells[0].text.mut();
    cell = doc::Story::with_text(doc::StoryId{0}, "a\n", doc::ParaFormat{});
    // Position 1 lies between "a" and the line break, so the note belongs to the first paragraph.
    cell.insert_note(1, "note", doc::ParaFormat{});
    // The size is read after the note went in, so the table lands at the end of the text as it is
    // now.
    cell.insert_table(cell.text.size(), inner);
    // The message after the arrows is evaluated just when the assertion fails, so error() is not
    // called on a successful result.
    ASSERT_TRUE(cell.check().has_value()) << cell.check().error();

    doc::Story story = doc::Story::with_text(doc::StoryId{2}, "", doc::ParaFormat{});
    story.insert_table(0, outer);
    ASSERT_TRUE(story.check().has_value()) << story.check().error();
    auto d = document();
    // The separator shows up between the note marker and the note text, which is why the expected
    // content below reads ". note".
    d->footnoteOptions.mut().separator = ". ";
    Ex ex(d, false);
    El root = pkg_root("Story");
    El s("Story");
    // The paragraphs are moved out of the returned list, which is not used again.
    for (El& p : ex.story_paras(story)) s.children.emplace_back(std::move(p));
    // This stores a copy, so the paragraphs have to be in the Story element before this line.
    root.children.emplace_back(s);
    const std::string text = part_text(root);
    EXPECT_EQ(lint(text), "");
    EXPECT_NE(text.find("<Table Self=\"u40\""), std::string::npos);
    EXPECT_NE(text.find("<Table Self=\"u41\""), std::string::npos);
    EXPECT_NE(text.find("<Footnote>"), std::string::npos);
    EXPECT_NE(text.find("<Content><?ACE 4?>. note</Content>"), std::string::npos);
    EXPECT_NE(text.find("<Content>deep</Content>"), std::string::npos);
    // The note stands before the inner table in the cell, and the order must survive. The checks
    // above are needed for this one: a missing table gives npos, the largest value, and the
    // comparison would still hold.
    EXPECT_LT(text.find("<Footnote>"), text.find("<Table Self=\"u41\""));
}

}  // namespace export_table_test
