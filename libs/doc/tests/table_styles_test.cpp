/*
 * Checks cell and table styles, from their JSON forms to their effect on a table. A table style
 * refers to cell styles by name and looks them up in a list passed to `apply_to`, which picks a
 * style for each slot by row kind and edge column. The helpers give each slot a fill that names
 * its index and each style a fill equal to its name, so one string shows which style reached which
 * slot and which slots were left alone.
 */
#include "doc/styles/table_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/story.h"
#include "json/record.h"
#include "style_test_util.h"

namespace brivane::doc {
namespace table_styles_test {
namespace {

using style_test::P;
using style_test::read_back;

// A style can be read from an object with its members in any order or from an array by position.
// Unknown members are ignored, null counts as not set, and the written form has a fixed order
// without the unset members. The name is different: when missing it is written as an empty string,
// but null is refused.
TEST(CellStyle, JsonForms) {
    struct Case {
        const char* input;
        std::string want;  // written back, or the message
    };
    // Insets must be exactly four numbers. Three and five both fail, with different messages, and
    // whole numbers come back with a decimal point, 1 as 1.0.
    const Case cases[] = {
        {R"({})", R"({"name":""})"},
        {R"([])", R"({"name":""})"},
        {R"({"name": "X", "fill": null, "insets": null, "vj": null, "other": 1})", R"({"name":"X"})"},
        {R"(["X", "[Black]"])", R"({"name":"X","fill":"[Black]"})"},
        {R"({"name": "X", "stroke": "thin"})", "invalid type: string \"thin\", expected struct CellStroke"},
        {R"({"paragraphStyle": "Body", "vj": "center", "insets": [1, 2, 3.5, 4], "fillTint": 0.5, "name": "X"})",
         R"({"name":"X","fillTint":0.5,"insets":[1.0,2.0,3.5,4.0],"vj":"center","paragraphStyle":"Body"})"},
        {R"({"insets": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"insets": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"insets": 4})", "invalid type: integer `4`, expected an array of length 4"},
        {R"({"vj": "middle"})", "unknown variant `middle`, expected one of `top`, `center`, `bottom`, `justify`"},
        {R"({"fillTint": "x"})", "invalid type: string \"x\", expected f32"},
        {R"({"name": null})", "invalid type: null, expected a string"},
        {R"(["X", null, null, null, null, null, null, null])", "invalid length 8, expected fewer elements in array"},
        {R"("X")", "invalid type: string \"X\", expected struct CellStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_back<CellStyle>(c.input), c.want) << c.input;
}

// By position the name comes first, then the header and body styles. Eleven elements are too many
// even when the extra ones are null.
TEST(TableStyle, JsonForms) {
    struct Case {
        const char* input;
        std::string want;
    };
    const Case cases[] = {
        {R"({})", R"({"name":""})"},
        {R"(["T", "H", "B"])", R"({"name":"T","header":"H","body":"B"})"},
        {R"({"spaceAfter": 6, "rightColumn": "R", "leftColumn": "L", "footer": null, "name": "T"})",
         R"({"name":"T","leftColumn":"L","rightColumn":"R","spaceAfter":6.0})"},
        {R"({"spaceBefore": "1"})", "invalid type: string \"1\", expected f64"},
        {R"({"header": 1})", "invalid type: integer `1`, expected a string"},
        {R"(["T", null, null, null, null, null, null, null, null, null, null])",
         "invalid length 11, expected fewer elements in array"},
        {R"(3)", "invalid type: integer `3`, expected struct TableStyle"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_back<TableStyle>(c.input), c.want) << c.input;
}

// A table of the given row kinds and `columns` columns; every slot's fill names its position.
Table grid(std::vector<RowKind> kinds, size_t columns) {
    Table t;
    for (RowKind k : kinds) t.rows.emplace_back().kind = k;
    t.columns.resize(columns);
    t.cells.resize(kinds.size() * columns);
    // The number is the index in row order, so in a table of two columns row 1 begins with `c2`.
    for (size_t i = 0; i < t.cells.size(); ++i) t.cells[i].fill = "c" + std::to_string(i);
    return t;
}

CellStyle filling(std::string name) {
    CellStyle s;
    s.name = name;
    // The name must be copied before this line, because the string is moved from here.
    s.fill = std::move(name);
    return s;
}

// The fills of a table's slots, row by row.
std::string fills(const Table& t) {
    std::string out;
    for (const Cell& c : t.cells) out += (out.empty() ? "" : " ") + c.fill;
    return out;
}

TEST(TableStyle, Regions) {
    // `A` is listed twice with the same content, so a name that occurs more than once must still
    // be found.
    const std::vector<CellStyle> cells{filling("A"), filling("B"), filling("C"), filling("H"), filling("F"),
                                       filling("A")};
    struct Case {
        std::vector<RowKind> kinds;
        size_t columns;
        TextDirection direction;
        std::optional<std::string> header, body, footer, left, right;
        std::string want;
    };
    using enum RowKind;
    const auto ltr = TextDirection::LeftToRight, rtl = TextDirection::RightToLeft;
    // Left and right are sides as seen, and right to left puts slot 0 at the right edge: `A C B`
    // turns into `B C A`. The edge styles go to body rows only and win over the body style. In a
    // single column left wins over right, and right is used if left isn't set. A region without a
    // style, or with a name not in the list, keeps its fills.
    const Case cases[] = {
        {{Body}, 3, ltr, {}, "C", {}, "A", "B", "A C B"},
        {{Body}, 3, rtl, {}, "C", {}, "A", "B", "B C A"},
        {{Body}, 3, ltr, {}, "C", {}, {}, "B", "C C B"},
        {{Body}, 3, rtl, {}, "C", {}, {}, "B", "B C C"},
        {{Body}, 3, ltr, {}, {}, {}, "A", {}, "A c1 c2"},
        {{Body}, 1, ltr, {}, "C", {}, "A", "B", "A"},
        {{Body}, 1, rtl, {}, "C", {}, "A", "B", "A"},
        {{Body}, 1, rtl, {}, "C", {}, {}, "B", "B"},
        {{Body}, 1, ltr, {}, "C", {}, {}, {}, "C"},
        {{Header, Body, Footer}, 2, ltr, {}, "C", {}, "A", {}, "c0 c1 A C c4 c5"},
        {{Header, Body, Footer}, 2, ltr, "H", "C", "F", "A", "B", "H H A B F F"},
        {{Body}, 2, ltr, {}, "Missing", {}, {}, {}, "c0 c1"},
    };
    for (const Case& c : cases) {
        Table t = grid(c.kinds, c.columns);
        t.options.direction = c.direction;
        TableStyle style;
        style.name = "T";
        style.header = c.header;
        style.body = c.body;
        style.footer = c.footer;
        style.leftColumn = c.left;
        style.rightColumn = c.right;
        style.apply_to(t, cells);
        EXPECT_EQ(fills(t), c.want) << c.want;
        EXPECT_EQ(t.style, "T");
    }
}

// Options set in the style replace those of the table, and options it leaves unset stay as they
// were. The built-in style is recorded on the table as an empty name, so `Old` is cleared.
TEST(TableStyle, OptionsShortGridsAndBuiltIn) {
    const std::vector<CellStyle> cells{filling("C")};
    TableStyle style;
    style.name = "[Basic Table]";
    style.body = "C";
    style.spaceBefore = 9;
    style.altRows = AltFills{};
    style.altRows->first = 3;

    Table t = grid({RowKind::Body, RowKind::Body}, 2);
    t.cells.resize(3);  // shorter than the grid: the missing slot is left alone
    t.style = "Old";
    // The style sets alternating rows but not alternating columns, so this setting must survive.
    t.options.altCols = AltFills{};
    style.apply_to(t, cells);
    EXPECT_EQ(fills(t), "C C C");
    EXPECT_EQ(t.style, "");
    EXPECT_EQ(t.options.spaceBefore, 9);
    EXPECT_EQ(t.options.spaceAfter, TableOptions{}.spaceAfter);
    ASSERT_TRUE(t.options.altRows.has_value());
    EXPECT_EQ(t.options.altRows->first, 3u);
    EXPECT_TRUE(t.options.altCols.has_value());

    Table empty_list = grid({RowKind::Body}, 2);
    // With no cell styles to look up the fills stay, but the options are applied all the same.
    style.apply_to(empty_list, {});
    EXPECT_EQ(fills(empty_list), "c0 c1");
    EXPECT_EQ(empty_list.options.spaceBefore, 9);

    // A merged cell is styled by its own slot; the slots it covers by theirs.
    Table merged = grid({RowKind::Header, RowKind::Body}, 2);
    // Slot 2 is covered by this header cell but lies in the body row, for which the style names
    // nothing, so it keeps `c2`.
    merged.cells[0].rowSpan = 2;
    TableStyle regions;
    regions.name = "R";
    regions.header = "C";
    regions.apply_to(merged, cells);
    EXPECT_EQ(fills(merged), "C C c2 c3");
}

// Only what a style sets is written to the cell. Overrides on borders and paragraphs are put in
// first, to show that applying a style leaves them in place.
TEST(CellStyle, ApplyTo) {
    Cell cell;
    cell.text.mut().paras = {ParaFormat{}, ParaFormat{}};
    cell.text.mut().paras.mut(1).para.mut().spaceBefore = 3;
    cell.look.mut().borderOverrides = {true, false, true, false};
    cell.style = "Old";
    // Kept as a base, since the checks below count how far each application moves the revision.
    const uint64_t rev = cell.text->rev;

    CellStyle none;
    none.name = "[None]";
    Cell untouched = cell;
    none.apply_to(untouched);
    EXPECT_EQ(untouched.style, "");
    // Clearing the style name is the one change expected. With the name put back, comparing the
    // whole JSON form shows that nothing else differs.
    untouched.style = "Old";
    EXPECT_EQ(json::to_value(untouched), json::to_value(cell));

    CellStyle s;
    s.name = "Head";
    s.fillTint = 0.5f;
    s.insets = Sides{1, 2, 3, 4};
    s.vj = VerticalJustification::Bottom;
    s.stroke = CellStroke{};
    s.stroke->weight = 3;
    s.paragraphStyle = "Heading";
    s.apply_to(cell);
    EXPECT_EQ(cell.style, "Head");
    EXPECT_EQ(cell.fill, Cell{}.fill);
    EXPECT_EQ(cell.fillTint, 0.5f);
    EXPECT_EQ(cell.insets, (Sides{1, 2, 3, 4}));
    EXPECT_EQ(cell.vj, VerticalJustification::Bottom);
    // The style has a single stroke, which goes to each edge of the cell.
    for (const CellStroke& edge : cell.strokes()) EXPECT_EQ(edge.weight, 3);
    EXPECT_EQ(cell.border_overrides(), (Edges<bool>{true, false, true, false}));
    EXPECT_EQ(cell.text->paras[0].style, "Heading");
    EXPECT_EQ(cell.text->paras[1].style, "Heading");
    // The paragraph style changes by name only, so the spacing set on this paragraph itself
    // remains.
    EXPECT_EQ(cell.text->paras[1].para->spaceBefore, 3);
    // Two paragraphs were restyled, but one application counts as one revision.
    EXPECT_EQ(cell.text->rev, rev + 1);
    s.apply_to(cell);  // names already equal: the revision still counts the application
    EXPECT_EQ(cell.text->rev, rev + 2);

    CellStyle plain;
    plain.name = "Plain";
    plain.fill = "[Paper]";
    plain.apply_to(cell);
    // This style names no paragraph style, so the story isn't written and its revision stands
    // still.
    EXPECT_EQ(cell.text->rev, rev + 2);
    EXPECT_EQ(cell.fill, "[Paper]");
}

}  // namespace
}  // namespace table_styles_test
}  // namespace brivane::doc
