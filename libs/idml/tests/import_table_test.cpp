/*
 * These tests hand small table elements to the importer and compare the doc::Table that comes
 * back. Most go through table_of, which imports one element with an Importer of its own, and kinds
 * flattens the rows to a string of letters for comparison. The last test runs a whole story
 * instead, because the cell limit adds up over the tables of one Importer: going past it leaves a
 * fault there, and finish turns that into an error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/table.h"
#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_table_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using import_helpers::importer;

// The Importer lives for this call only, so no limit or fault carries over from one table to the
// next. A test that changes limits or reads the fault has to build its own.
doc::Table table_of(std::string_view xml) {
    Importer im = importer();
    return im.table(element(xml));
}

// One letter per row in row order; a row that is neither header nor footer prints as B.
std::string kinds(const doc::Table& t) {
    std::string out;
    for (const doc::Row& r : t.rows)
        out += r.kind == doc::RowKind::Header ? 'H' : r.kind == doc::RowKind::Footer ? 'F' : 'B';
    return out;
}

TEST(ImportTable, HeadAndFootRows) {
    // The counts apply only while a body row is left over. One header and one footer row of three
    // give HBF, but of two rows they would leave nothing, so both rows stay body. A negative count
    // reads as none, and 1e300 is more than the rows there are. A table with no Row gets a single
    // body row, which the header count cannot claim.
    const struct {
        const char* xml;
        const char* kinds;
    } cases[] = {
        {R"(<Table HeaderRowCount="1" FooterRowCount="1"><Row/><Row/><Row/></Table>)", "HBF"},
        {R"(<Table HeaderRowCount="1" FooterRowCount="1"><Row/><Row/></Table>)", "BB"},
        {R"(<Table HeaderRowCount="2" FooterRowCount="-3"><Row/><Row/><Row/></Table>)", "HHB"},
        {R"(<Table HeaderRowCount="1e300"><Row/><Row/></Table>)", "BB"},
        {R"(<Table FooterRowCount="2"><Row/><Row/><Row/><Row/></Table>)", "BBFF"},
        {R"(<Table HeaderRowCount="1"/>)", "B"},
    };
    for (const auto& c : cases) {
        const doc::Table t = table_of(c.xml);
        EXPECT_EQ(kinds(t), c.kinds) << c.xml;
        EXPECT_TRUE(t.check()) << c.xml;
    }
}

TEST(ImportTable, RowsAndColumns) {
    const doc::Table t = table_of(R"(<Table>
        <Row AutoGrow="false"/><Row AutoGrow="false" SingleRowHeight="20"/><Row/><Row AutoGrow="true" MinimumHeight="9"/>
        <Row><Properties><AutoGrow>false</AutoGrow></Properties></Row>
        <Column SingleColumnWidth="1"/><Column/><Column SingleColumnWidth="50"/><Column SingleColumnWidth="nan"/></Table>)");
    // Without AutoGrow a row is at least its height, with false exactly that height. The exact
    // rows that give no SingleRowHeight come out at 12, the growing row without MinimumHeight at
    // 3. The fifth row sets AutoGrow in a Properties child, which must count like the attribute.
    const std::vector<std::pair<double, doc::RowHeightMode>> want = {{12, doc::RowHeightMode::Exactly},
                                                                     {20, doc::RowHeightMode::Exactly},
                                                                     {3, doc::RowHeightMode::AtLeast},
                                                                     {9, doc::RowHeightMode::AtLeast},
                                                                     {12, doc::RowHeightMode::Exactly}};
    ASSERT_EQ(t.rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t.rows[i].height, want[i].first) << i;
        EXPECT_EQ(t.rows[i].mode, want[i].second) << i;
    }
    ASSERT_EQ(t.columns.size(), 4u);
    // A width of 1 is raised to 3, while a missing or nan width becomes 72.
    EXPECT_EQ(t.columns[0].width, 3);
    EXPECT_EQ(t.columns[1].width, 72);
    EXPECT_EQ(t.columns[2].width, 50);
    EXPECT_EQ(t.columns[3].width, 72);
    // Five rows by four columns give 20 cells although the XML has no Cell element.
    EXPECT_EQ(t.cells.size(), 20u);

    // An empty table still gets one row and one column, and that column is 3 wide, not the 72 of a
    // Column without a width.
    const doc::Table bare = table_of("<Table/>");
    ASSERT_EQ(bare.columns.size(), 1u);
    EXPECT_EQ(bare.columns[0].width, 3);
    EXPECT_EQ(bare.rows.size(), 1u);
}

TEST(ImportTable, OptionsFillsAndStyle) {
    const doc::Table t =
        table_of(R"(<Table TableDirection="RightToLeftDirection" SpaceBefore="6" HeaderBehavior="RepeatOnce"
        TopBorderStrokeWeight="2" TopBorderStrokeColor="Color/Black" TopBorderStrokeTint="50"
        StartRowFillCount="2" StartRowFillTint="-1" EndRowFillCount="3" EndRowFillTint="40" SkipFirstAlternatingFillRows="1"
        StartColumnFillCount="0" StartColumnFillColor="Color/Black"
        AppliedTableStyle="TableStyle/Fancy%3aBlue"><Row/></Table>)");
    EXPECT_EQ(t.options.direction, doc::TextDirection::RightToLeft);
    EXPECT_EQ(t.options.spaceBefore, 6);
    // SpaceAfter is not in the XML, so -4 is the value the importer uses when it is absent. In the
    // same way repeatFooter stays true, while RepeatOnce turns repeatHeader off.
    EXPECT_EQ(t.options.spaceAfter, -4);
    EXPECT_FALSE(t.options.repeatHeader);
    EXPECT_TRUE(t.options.repeatFooter);
    // Tints are percentages in the XML and fractions in the model, so 50 becomes 0.5.
    EXPECT_EQ(t.options.border, (doc::CellStroke{2, "[Black]", 0.5f, {}}));
    ASSERT_TRUE(t.options.altRows);
    // The start tint of -1 comes out as the full 1.0, the end tint of 40 as 0.4, and a fill
    // without a color is named [None].
    EXPECT_EQ(*t.options.altRows, (doc::AltFills{2, "[None]", 1.0f, 3, "[None]", 0.4f, 1, 0}));
    // A start count of zero with no end count means no alternation at all, even though a color is
    // given.
    EXPECT_FALSE(t.options.altCols);
    // The escaped colon is decoded first and then becomes the slash that the model uses in style
    // names.
    EXPECT_EQ(t.style, "Fancy/Blue");

    for (const char* none : {R"(<Table AppliedTableStyle="TableStyle/$ID/[Basic Table]"/>)",
                             R"(<Table AppliedTableStyle="TableStyle/[No table style]"/>)", "<Table/>"})
        EXPECT_EQ(table_of(none).style, "") << none;
}

TEST(ImportTable, CellsSpansAndEdges) {
    Importer im = importer();
    // Cell names are column:row. With two columns, 2:0 lies outside the grid and its text is
    // dropped; +1:+0 is read as 1:0 despite the signs; 0:x and 0 name no slot and are skipped.
    const doc::Table t = im.table(element(R"(<Table><Row/><Row/><Row/><Column/><Column/>
        <Cell Name="2:0"><ParagraphStyleRange><CharacterStyleRange><Content>lost</Content></CharacterStyleRange></ParagraphStyleRange></Cell>
        <Cell Name="+1:+0" FillColor="Color/Black" FillTint="30" TopInset="1" VerticalJustification="JustifyAlign"
              TopEdgeStrokeWeight="-2" LeftEdgeStrokeType="StrokeStyle/$ID/Dashed" BottomEdgeStrokePriority="3"
              AppliedCellStyle="CellStyle/$ID/[None]">
          <ParagraphStyleRange><CharacterStyleRange><Content>x</Content></CharacterStyleRange></ParagraphStyleRange></Cell>
        <Cell Name="0:1" RowSpan="5" AppliedCellStyle="CellStyle/Head"/>
        <Cell Name="0:x"/><Cell Name="0"/></Table>)"));
    ASSERT_EQ(t.cells.size(), 6u);
    // Cells are stored row by row, so column 1 of row 0 is index 1, and 0:1 is index 1 * 2 + 0 =
    // 2.
    const doc::Cell& x = t.cells[1];
    EXPECT_EQ(x.text->text, "x");
    EXPECT_EQ(x.fill, "[Black]");
    EXPECT_FLOAT_EQ(x.fillTint, 0.3f);
    EXPECT_EQ(x.insets, (doc::Edges<double>{1, 4, 4, 4}));
    EXPECT_EQ(x.vj, doc::VerticalJustification::Justify);
    // Edges are ordered top, left, bottom, right. The negative top weight is raised to zero.
    EXPECT_EQ(x.strokes()[0].weight, 0);
    EXPECT_TRUE(x.strokes()[1].kind.get<doc::StrokeType::Dashed>());
    EXPECT_EQ(x.strokes()[2], doc::CellStroke::default_());
    // Only the edge with a priority counts as an override: the bottom keeps the default stroke but
    // is flagged, while the top and left edges set stroke values and are not.
    EXPECT_EQ(x.border_overrides(), (doc::Edges<bool>{false, false, true, false}));
    EXPECT_EQ(x.style, "");
    // Row span 5 from row 1 of three reaches row 2 only.
    EXPECT_EQ(t.cells[2].rowSpan, 2u);
    EXPECT_EQ(t.cells[2].style, "Head");
    // Index 4 is left out because the row span of cell 2 covers it.
    for (const std::size_t i : {0u, 3u, 5u}) EXPECT_EQ(t.cells[i].text->text, "") << i;
    EXPECT_TRUE(t.check());
}

TEST(ImportTable, CellsOfEqualEdgesShareTheirLook) {
    Importer im = importer();
    const doc::Table t = im.table(element(R"(<Table><Row/><Column/><Column/><Column/>
        <Cell Name="0:0" TopEdgeStrokeWeight="2"/><Cell Name="1:0" TopEdgeStrokeWeight="2"/>
        <Cell Name="2:0" TopEdgeStrokeWeight="3"/></Table>)"));
    ASSERT_EQ(t.cells.size(), 3u);
    // Equal edge attributes end in one shared look, while a different weight gets its own. The
    // weights below show that each cell still reads the value it was given.
    EXPECT_TRUE(t.cells[0].look.shares(t.cells[1].look));
    EXPECT_FALSE(t.cells[1].look.shares(t.cells[2].look));
    const double weights[] = {2, 2, 3};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t.cells[i].strokes()[0].weight, weights[i]) << i;
}

TEST(ImportTable, SlotsAreBounded) {
    Importer im = importer();
    // The limit covers all tables of the import together. The first takes 2 * 2 = 4 slots and
    // fits; the second would make 6 and raises the fault. The third would fit by itself, with 4 +
    // 1 = 5, but is not kept either.
    im.limits.table_cells = 5;
    // The tables hold no Cell elements, so what counts against the limit is rows times columns.
    const auto one = [](int rows, int cols) {
        std::string t = "<Table>";
        for (int i = 0; i < rows; ++i) t += "<Row/>";
        for (int i = 0; i < cols; ++i) t += "<Column/>";
        return t + "</Table>";
    };
    const doc::Story s = im.story(element("<Story><ParagraphStyleRange><CharacterStyleRange>" + one(2, 2) + one(1, 2) +
                                          one(1, 1) + "</CharacterStyleRange></ParagraphStyleRange></Story>"),
                                  doc::StoryId{1});
    EXPECT_EQ(s.tables.size(), 1u);
    ASSERT_TRUE(im.fault);
    im.spreads.emplace_back();
    // finish consumes the Importer, so the fault has to be read before this line.
    const auto d = std::move(im).finish({});
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "invalid IDML document: tables larger than 5 cells");
    // The bound a value of the template, for the interface to tell in its language.
    EXPECT_EQ(d.error().reason(), (brivane::pkg::Warning{"invalid IDML document: tables larger than {} cells", {"5"}}));
}

}  // namespace import_table_test
