/*
 * These tests pin the JSON form of the table records, the sharing of cell looks between copies,
 * and the choice of alternating fills. The JSON cases send text through read_back, which parses it
 * into a record and writes it out again, so one expected string covers defaults, key order and
 * error wording. The file form goes through file_text instead, since it orders its keys
 * differently and leaves room for write errors. The look test copies cells and a whole table, then
 * edits one copy at a time to see that the others stay as they were. The fill tests build small
 * grids from a string of row letters and compare the fills as one string.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/styles/table_styles.h"
#include "doc/table.h"
#include "json/record.h"

namespace brivane::doc {
namespace table_test {
namespace {

// Reads `text` as a T and gives its command-value form (compact, keys by name), or the error.
template <class T>
std::string read_back(std::string_view text) {
    // The error text gets a prefix and takes the place of the value, so a case can expect a
    // failure in the same field as a success.
    auto r = json::from_text<T>(text);
    if (!r) return "error: " + r.error().message();
    return json::to_compact_text(*r);
}

// The file form is indented and follows declaration order, while the compact form sorts keys by
// name. Writing can fail too, and the failure is returned as text so that it shows up in the
// comparison.
template <class T>
std::string file_text(const T& x) {
    auto out = json::to_file_text(x);
    return out ? *out : "write error: " + out.error().message();
}

// The expected field holds either the compact value or "error: " and the message, as read_back
// returns them.
struct Case {
    std::string input;
    std::string expected;
};

// The input story leaves out direction and rev. Reading fills them in, so what comes back is
// STORY_VALUE and never this text.
const std::string STORY = R"({"id":0,"text":"","paras":[{"style":"[Basic Paragraph]"}],"chars":[{"len":0,"style":"[None]"}],"frames":[]})";
const std::string STORY_VALUE =
    R"({"chars":[{"len":0,"style":"[None]"}],"direction":"leftToRight","frames":[],"id":0,"paras":[{"style":"[Basic Paragraph]"}],"rev":0,"text":""})";
// An edge with every field at its default. Edges write all their fields, so even "{}" reads back
// as this string.
const std::string EDGE = R"({"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":1.0})";
// A cell holds exactly four strokes, so the list form needs four edges; a list of three is refused
// in the Cells test.
const std::string EDGES = "[" + EDGE + "," + EDGE + "," + EDGE + "," + EDGE + "]";
// A cell as files before the defaults were left out held it; read, it is the default cell.
const std::string CELL_ALL_KEYS = R"({"borderOverrides":[false,false,false,false],"colSpan":1,"fill":"[None]","fillTint":1.0,"insets":[4.0,4.0,4.0,4.0],"rotation":0.0,"rowSpan":1,"strokes":)" +
                                  EDGES + R"(,"text":)" + STORY_VALUE + R"(,"vj":"top"})";
// A cell leaves out every field that equals its default. Only the text remains, because it has no
// default and must be present on reading.
const std::string CELL_VALUE = R"({"text":)" + STORY_VALUE + "}";
// Options, unlike cells, write these fields even at their defaults. The altRows and altCols keys
// appear only when they are set.
const std::string OPTIONS_VALUE = R"({"border":)" + EDGE +
                                  R"(,"direction":"leftToRight","repeatFooter":true,"repeatHeader":true,"spaceAfter":-4.0,"spaceBefore":4.0})";

TEST(TableJson, Rows) {
    // Missing fields take their defaults, both in an object and at the end of an array: "[5.5]"
    // sets the height, the first field, and leaves mode and kind alone. A kind may be a plain
    // string or an object with a single key holding null.
    const Case cases[] = {
        {"{}", R"({"height":3.0,"kind":"body","mode":"atLeast"})"},
        {R"({"height":3,"mode":"exactly","kind":"header"})", R"({"height":3.0,"kind":"header","mode":"exactly"})"},
        {R"({"kind":{"footer":null}})", R"({"height":3.0,"kind":"footer","mode":"atLeast"})"},
        {R"({"kind":"head"})", "error: unknown variant `head`, expected one of `header`, `body`, `footer`"},
        {R"({"mode":"atMost"})", "error: unknown variant `atMost`, expected `atLeast` or `exactly`"},
        {R"([5.5])", R"({"height":5.5,"kind":"body","mode":"atLeast"})"},
        {R"("body")", "error: invalid type: string \"body\", expected struct Row"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<Row>(c.input), c.expected) << c.input;
}

TEST(TableJson, Columns) {
    // The width has no default, so both empty forms fail, and the array form takes exactly one
    // element. An integer is accepted for the width and comes back as 3.0, but a quoted number is
    // not converted.
    const Case cases[] = {
        {R"({"width":3})", R"({"width":3.0})"},
        {"{}", "error: missing field `width`"},
        {"[]", "error: invalid length 0, expected struct Column with 1 element"},
        {"[2, 3]", "error: invalid length 2, expected fewer elements in array"},
        {R"({"width":"3"})", "error: invalid type: string \"3\", expected f64"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<Column>(c.input), c.expected) << c.input;
}

TEST(TableJson, EdgesAndOptions) {
    const Case stroke_cases[] = {
        {"{}", EDGE},
        {R"({"weight":0})", R"({"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":0.0})"},
        {R"({"kind":{"kind":"dashed","pattern":[3,2]},"tint":0.5})",
         R"({"color":"[Black]","kind":{"kind":"dashed","pattern":[3.0,2.0]},"tint":0.5,"weight":1.0})"},
        {"3", "error: invalid type: integer `3`, expected struct CellStroke"},
    };
    for (const auto& c : stroke_cases) EXPECT_EQ(read_back<CellStroke>(c.input), c.expected) << c.input;
    EXPECT_EQ(*json::from_text<CellStroke>("{}"), CellStroke::default_());
    // No stroke is the default stroke with its weight set to 0; colour, tint and kind stay the
    // same.
    EXPECT_EQ(*json::from_text<CellStroke>(R"({"weight":0})"), CellStroke::none());

    // A null altRows counts as absent, but "{}" switches alternation on with its own defaults. The
    // expected text is spliced: substr(1) drops the opening brace of OPTIONS_VALUE, and altRows
    // fits in front because it sorts before border. The tint 0.2 is held as a float, so the
    // compact form shows it widened to a double, 0.20000000298023224.
    const Case option_cases[] = {
        {"{}", OPTIONS_VALUE},
        {R"({"altRows":null})", OPTIONS_VALUE},
        {R"({"altRows":{}})",
         R"({"altRows":{"first":1,"firstColor":"[Black]","firstTint":0.20000000298023224,"next":1,"nextColor":"[None]","nextTint":1.0,"skipFirst":0,"skipLast":0},)" +
             OPTIONS_VALUE.substr(1)},
        {R"({"altCols":{"first":-1}})", "error: invalid value: integer `-1`, expected u32"},
        {R"({"altCols":{"skipLast":1.5}})", "error: invalid type: floating point `1.5`, expected u32"},
        {R"({"repeatHeader":1})", "error: invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : option_cases) EXPECT_EQ(read_back<TableOptions>(c.input), c.expected) << c.input;
    EXPECT_EQ(*json::from_text<TableOptions>("{}"), TableOptions::default_());
    EXPECT_EQ(TableOptions::default_().spaceAfter, -4.0);
}

TEST(TableJson, Cells) {
    // In the array form the text is the third element, so "[2, 1]" is too short while three
    // elements are enough. A span of 0 is read and written back, since it differs from the default
    // 1; 4294967296 is one more than a u32 can hold. A null graphic and an empty style read as
    // absent. The missing `text` in the last case is the story's own field, as the cell's text is
    // given there.
    const Case cases[] = {
        {R"({"text":)" + STORY + "}", CELL_VALUE},
        {CELL_ALL_KEYS, CELL_VALUE},
        {"[2, 1, " + STORY + "]", R"({"rowSpan":2,"text":)" + STORY_VALUE + "}"},
        {R"({"text":)" + STORY + R"(,"colSpan":3,"fill":"Red","fillTint":0.5,"insets":[1,4,4,4],"vj":"bottom","rotation":90})",
         R"({"colSpan":3,"fill":"Red","fillTint":0.5,"insets":[1.0,4.0,4.0,4.0],"rotation":90.0,"text":)" + STORY_VALUE +
             R"(,"vj":"bottom"})"},
        {"[2, 1]", "error: invalid length 2, expected struct Cell with 12 elements"},
        {R"({"rowSpan":1})", "error: missing field `text`"},
        {R"({"text":)" + STORY + R"(,"rowSpan":-1})", "error: invalid value: integer `-1`, expected u32"},
        {R"({"text":)" + STORY + R"(,"rowSpan":4294967296})", "error: invalid value: integer `4294967296`, expected u32"},
        {R"({"text":)" + STORY + R"(,"rowSpan":0,"graphic":null,"style":""})",
         R"({"rowSpan":0,"text":)" + STORY_VALUE + "}"},
        {R"({"text":)" + STORY + R"(,"strokes":[{},{},{}]})", "error: invalid length 3, expected an array of length 4"},
        {R"({"text":)" + STORY + R"(,"insets":[1,2,3,4,5]})", "error: invalid length 5, expected fewer elements in array"},
        {R"({"text":)" + STORY + R"(,"vj":"middle"})",
         "error: unknown variant `middle`, expected one of `top`, `center`, `bottom`, `justify`"},
        {R"({"text":{"id":0}})", "error: missing field `text`"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<Cell>(c.input), c.expected) << c.input;

    // The file form: declaration order; the style after the border overrides; the graphic
    // and an empty style left out.
    Cell cell;
    cell.fillTint = 0.2f;
    cell.style = "Head";
    // The border overrides live in the cell's look, so they are set through edit_look, while
    // fillTint and style are plain fields of the cell.
    cell.edit_look([](CellLook& l) { l.borderOverrides[1] = true; });
    const std::string text = file_text(cell);
    // The comma is part of the search: it shows that the file form writes the short 0.2 and not
    // the widened digits of the compact form.
    EXPECT_NE(text.find("\"fillTint\": 0.2,"), std::string::npos) << text;
    EXPECT_LT(text.find("\"borderOverrides\""), text.find("\"style\": \"Head\""));
    EXPECT_EQ(text.find("\"graphic\""), std::string::npos);
    // A cell with edges, overrides and a graphic: each under its own key, in its place.
    const std::string looked =
        R"({"text":)" + STORY +
        R"(,"rotation":90,"strokes":[{"weight":2},{},{},{}],"borderOverrides":[true,false,false,false],"style":"Head","graphic":{"asset":3,"size":[10,20],"xf":[1,0,0,1,5,6]}})";
    // Only the first stroke differs from the default, yet all four are written, because the list
    // is kept or left out as a whole. The graphic comes back with its missing autoFit, crop and
    // fitAlign filled in.
    EXPECT_EQ(
        read_back<Cell>(looked),
        R"({"borderOverrides":[true,false,false,false],"graphic":{"asset":3,"autoFit":"none","crop":[0.0,0.0,0.0,0.0],"fitAlign":4,"size":[10.0,20.0],"xf":[1.0,0.0,0.0,1.0,5.0,6.0]},"rotation":90.0,"strokes":[)" +
            std::string(R"({"color":"[Black]","kind":{"kind":"solid"},"tint":1.0,"weight":2.0},)") + EDGE + "," + EDGE +
            "," + EDGE + R"(],"style":"Head","text":)" + STORY_VALUE + "}");
    const std::string looked_file = file_text(*json::from_text<Cell>(looked));
    // The line break and two spaces tie the search to keys at the top level of the object. Without
    // them "style" would match the paragraph and character runs inside the story, which are nested
    // deeper and come earlier.
    const auto at = [&](std::string_view key) { return looked_file.find("\n  \"" + std::string(key) + "\""); };
    const size_t at_rotation = at("rotation"), at_strokes = at("strokes"), at_overrides = at("borderOverrides"),
                 at_style = at("style"), at_graphic = at("graphic");
    EXPECT_LT(at_rotation, at_strokes) << looked_file;
    EXPECT_LT(at_strokes, at_overrides) << looked_file;
    EXPECT_LT(at_overrides, at_style) << looked_file;
    EXPECT_LT(at_style, at_graphic) << looked_file;
    // A missing key gives npos, the largest size_t, so the comparisons above already fail if one
    // of the first four is absent. A missing graphic would pass the last of them, hence this
    // check.
    EXPECT_NE(at_graphic, std::string::npos) << looked_file;

    EXPECT_EQ(file_text(CellStroke::default_()),
              "{\n  \"weight\": 1.0,\n  \"color\": \"[Black]\",\n  \"tint\": 1.0,\n  \"kind\": {\n    \"kind\": "
              "\"solid\"\n  }\n}");
}

TEST(TableJson, Tables) {
    // The array form runs id, rows, columns, cells, and these four are required; options and style
    // may be left out. The unknown key "x" is ignored, and an empty style is dropped while "Grid"
    // is kept.
    const Case cases[] = {
        {"[7, [], [], []]", R"({"cells":[],"columns":[],"id":7,"options":)" + OPTIONS_VALUE + R"(,"rows":[]})"},
        {"[7, [], []]", "error: invalid length 3, expected struct Table with 6 elements"},
        {R"({"id":7,"rows":[],"columns":[]})", "error: missing field `cells`"},
        {R"({"cells":[],"columns":[]})", "error: missing field `id`"},
        {R"({"id":7,"rows":[{}],"columns":[{"width":20}],"cells":[{"text":)" + STORY + R"(}],"style":"","x":1})",
         R"({"cells":[)" + CELL_VALUE + R"(],"columns":[{"width":20.0}],"id":7,"options":)" + OPTIONS_VALUE +
             R"(,"rows":[{"height":3.0,"kind":"body","mode":"atLeast"}]})"},
        {R"({"id":7,"rows":[],"columns":[],"cells":[],"style":"Grid"})",
         R"({"cells":[],"columns":[],"id":7,"options":)" + OPTIONS_VALUE + R"(,"rows":[],"style":"Grid"})"},
        {"null", "error: invalid type: null, expected struct Table"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<Table>(c.input), c.expected) << c.input;
}

TEST(TableJson, RangesAreWrittenByName) {
    // The third initializer is r1 and the fourth c1, but sorting by name puts both column keys
    // ahead of the row keys in the output.
    EXPECT_EQ(json::to_compact_text(CellRange{0, 0, 2, 3}), R"({"c0":0,"c1":3,"r0":0,"r1":2})");
}

// Cells copied from one another share one look until one of them writes to it.
TEST(CellLook, SharedUntilWritten) {
    Table t = Table::new_(1, 2, 2, 0, 0, 100);
    for (const Cell& c : t.cells) EXPECT_TRUE(c.look.is_default());
    // This gives cell 0 a look that differs from the default, so the three copies made next have
    // something to share.
    t.cells[0].edit_look([](CellLook& l) { l.strokes[0].weight = 2; });
    t.cells[1] = t.cells[0];
    t.cells[2] = t.cells[0];
    t.cells[3] = t.cells[0];
    const Table before = t;  // as an undo step keeps it

    // The edit changes a value that cells 0 and 3 and the saved table also see, so cell 1 must get
    // a look of its own first.
    t.cells[1].edit_look([](CellLook& l) { l.strokes[1].color = "Red"; });
    t.cells[2].look.mut().graphic = Graphic{};
    // The weight is already 2. Writing an equal value must not split the look, which the shares
    // check on cell 3 confirms below.
    t.cells[3].edit_look([](CellLook& l) { l.strokes[0].weight = 2; });  // no change
    EXPECT_EQ(t.cells[1].strokes()[1].color, "Red");
    EXPECT_TRUE(t.cells[2].graphic());
    // These three shared a look with the cells just edited. A write that leaked through would show
    // as a red second stroke or as a graphic.
    const Cell* unchanged[] = {&t.cells[0], &before.cells[1], &before.cells[2]};
    for (const Cell* c : unchanged) {
        EXPECT_EQ(c->strokes()[0].weight, 2);
        EXPECT_EQ(c->strokes()[1], CellStroke::default_());
        EXPECT_FALSE(c->graphic());
    }
    EXPECT_FALSE(t.cells[1].look.shares(t.cells[0].look));
    EXPECT_FALSE(t.cells[2].look.shares(t.cells[0].look));
    EXPECT_TRUE(t.cells[3].look.shares(t.cells[0].look));

    // A style applied to one copy's cell leaves the other copy's alone.
    CellStyle style;
    // Cell 3 still shares its look with cell 0 and the saved table at this point, so apply_to has
    // to detach it before writing. Stroke 2 is checked because no earlier step touched it.
    style.name = "Ruled";
    style.stroke = CellStroke{4, "Blue", 1, {}};
    style.apply_to(t.cells[3]);
    EXPECT_EQ(t.cells[3].strokes()[2].weight, 4);
    EXPECT_EQ(t.cells[0].strokes()[2], CellStroke::default_());
    EXPECT_EQ(before.cells[3].strokes()[2], CellStroke::default_());

    // A look written back to the default, or read as the default, holds nothing.
    t.cells[0].edit_look([](CellLook& l) { l.strokes[0].weight = 1; });
    // Stroke 0 was the only difference, and weight 1 is its default. The look must then count as
    // default again and not stay behind as a stored copy of the default values.
    EXPECT_TRUE(t.cells[0].look.is_default());
    const auto read = json::from_text<Cell>(CELL_VALUE);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->look.is_default());
}

// A table of `kinds` rows (h, b, f) and `cols` columns.
Table grid(std::string_view kinds, size_t cols) {
    Table t;
    // Letters other than h and f give a body row.
    for (char k : kinds) t.rows.push_back(Row{3.0, RowHeightMode::AtLeast, k == 'h' ? RowKind::Header : k == 'f' ? RowKind::Footer : RowKind::Body});
    t.columns.assign(cols, Column{10.0});
    // Cells are stored row by row, so cell (r, c) sits at r * cols + c, and their number must stay
    // rows times columns.
    t.cells.resize(kinds.size() * cols);
    return t;
}

// No fill and a fill with an empty colour name are different results, so they get different marks,
// "-" and "''".
std::string fill_name(const std::optional<CellFill>& f) {
    if (!f) return "-";
    return f->color.empty() ? "''" : f->color;
}

TEST(Table, AlternatingFills) {
    // Five body rows, first 1, next 1, one skipped at each end.
    Table t = grid("bbbbb", 1);
    // Rows 0 and 4 are skipped. Counting starts after the skipped ones, so row 1 takes R1, row 2
    // takes R2, and row 3 begins the next cycle with R1.
    t.options.altRows = AltFills{1, "R1", 0.2f, 1, "R2", 1.0f, 1, 1};
    std::string got;
    for (size_t r = 0; r < 5; ++r) got += fill_name(cell_fill(t, r, 0)) + " ";
    EXPECT_EQ(got, "- R1 R2 R1 - ");
    EXPECT_EQ(cell_fill(t, 1, 0)->tint, 0.2f);

    // A cycle of length 0 counts as 1: every body row takes the second colour.
    t.options.altRows = AltFills{0, "R1", 0.2f, 0, "R2", 1.0f, 0, 0};
    got.clear();
    for (size_t r = 0; r < 5; ++r) got += fill_name(cell_fill(t, r, 0)) + " ";
    EXPECT_EQ(got, "R2 R2 R2 R2 R2 ");

    const AltFills ab{1, "A", 1.0f, 1, "B", 1.0f, 0, 0};
    // In "hbbf" the rows are counted from the first body row: row 1 gets A and row 2 gets B,
    // giving "--|AA|BB|--" before a fill of the cell's own is placed. When B is "[None]", row 2
    // takes the column fills C and D instead. With column fills alone, a "[None]" column has
    // nothing left to fall back to and stays unfilled.
    const struct {
        std::string kinds;
        std::optional<AltFills> rows, cols;
        std::string own;       // the fill of cell (1, 1)
        std::string expected;  // row by row, column by column; "-" for no fill
    } cases[] = {
        // Head and foot rows take no alternating fill; a fill of the cell's own wins, even an
        // empty name.
        {"hbbf", ab, {}, "[None]", "--|AA|BB|--"},
        {"hbbf", ab, {}, "Own", "--|AOwn|BB|--"},
        {"hbbf", ab, {}, "", "--|A''|BB|--"},
        // Rows yielding "[None]" fall back to the columns.
        {"hbbf", AltFills{1, "A", 1.0f, 1, "[None]", 1.0f, 0, 0}, AltFills{1, "C", 1.0f, 1, "D", 1.0f, 0, 0}, "[None]",
         "--|AA|CD|--"},
        {"bb", std::nullopt, AltFills{1, "C", 1.0f, 1, "[None]", 1.0f, 0, 0}, "[None]", "C-|C-"},
        {"hh", AltFills{}, AltFills{}, "[None]", "--|--"},
        {"hf", AltFills{}, AltFills{}, "[None]", "--|--"},
    };
    for (const auto& c : cases) {
        Table table = grid(c.kinds, 2);
        table.options.altRows = c.rows;
        table.options.altCols = c.cols;
        // Row 1, column 1 of a two-column grid, index 3.
        table.cells[1 * 2 + 1].fill = c.own;
        std::string out;
        for (size_t r = 0; r < c.kinds.size(); ++r) {
            if (r) out += "|";
            for (size_t col = 0; col < 2; ++col) out += fill_name(cell_fill(table, r, col));
        }
        EXPECT_EQ(out, c.expected) << c.kinds << " " << c.own;
    }
    // The table has 5 rows and 1 column, so these are the first row and the first column past its
    // end; the answer is no fill.
    EXPECT_FALSE(cell_fill(t, 5, 0));
    EXPECT_FALSE(cell_fill(t, 0, 1));
}

}  // namespace
}  // namespace table_test
}  // namespace brivane::doc
