// The table commands over cells: the stroke parameter, cell options with their edges and
// neighbours, graphic cells fitted into their box, and the edits refused whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/resources.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/file.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "fixture.h"
#include "images/png_out.h"

namespace tables_cells_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace table = engine::cmd::table;

// The braces fill CellStroke in its own member order (weight, colour, tint, type), while the
// parameters put the type second so a case can name a weight and a pattern alone. A defaulted
// `kind` is the solid stroke: the `solid` case of the parse test expects plain `stroke(3)`.
doc::CellStroke stroke(double weight, doc::StrokeType kind = {}, std::string color = "[Black]", float tint = 1.0f) {
    return {weight, std::move(color), tint, std::move(kind)};
}
doc::StrokeType dashed(double dash, double gap) { return doc::StrokeType::Dashed{{dash, gap}}; }

// Each call of `table()` overwrites `id`, and `t()`, `cell()` and `heavy_edges()` all look the
// table up through it, so they speak of the table opened last. Call `table()` before any of them.
struct TableCells : engine::testing::TableStory {
    std::uint64_t id = 0;

    // A table of `rows` × `cols` empty cells after "x"; the caret in the anchor paragraph.
    void table(std::size_t rows, std::size_t cols, const std::function<void(doc::Table&)>& prepare = {}) {
        // Every cell starts as an empty string, so a test that needs text or a special look sets
        // it in `prepare`, before the first command. With the caret left in the anchor paragraph,
        // a command given no rows or columns works on the whole table; tests that want a single
        // cell move the caret into it afterwards.
        id = open_table("x", 1, std::vector<std::vector<std::string>>(rows, std::vector<std::string>(cols)), prepare);
        caret(3, 3);
    }
    const doc::Table& t() { return tab(id); }
    // Cells lie row by row in one vector, so in a table of 4 columns cell (2, 3) is index 2 * 4 +
    // 3 = 11. Slots covered by a merged cell keep their place in the vector and can be read here
    // too. Nothing checks the bounds.
    const doc::Cell& cell(std::size_t r, std::size_t c) { return t().cells[r * t().columns.size() + c]; }
    // Per row, per cell, which edges (top, left, bottom, right) weigh 2: "1100 0000 ...".
    std::vector<std::string> heavy_edges() {
        // Weight 2 is the mark of an edge touched by a test, as untouched edges weigh 1. The
        // comparison is exact, so any other weight reads as 0. Covered slots are listed with the
        // strokes they store themselves, not those of the merged cell over them.
        std::vector<std::string> out;
        for (std::size_t r = 0; r < t().rows.size(); ++r) {
            std::string line;
            for (std::size_t c = 0; c < t().columns.size(); ++c) {
                if (c) line += ' ';
                for (const doc::CellStroke& s : cell(r, c).strokes()) line += s.weight == 2 ? '1' : '0';
            }
            out.push_back(line);
        }
        return out;
    }
};

// This calls the parser directly, with no table or session. A member of the right type replaces
// that of `base`, and one left out, of the wrong type or with an unknown name leaves it, so the
// parser itself refuses nothing.
TEST(TableParseStroke, MembersChangeTheBase) {
    struct Case {
        Value value;
        doc::CellStroke base;
        doc::CellStroke want;
    };
    const doc::CellStroke plain = stroke(1);
    // A dashed pattern is 3 and 2 times the weight, with the weight counted as at least 1: weight
    // 2 gives 6 and 4, while 0.5 and 0.25 both give 3 and 2. The weight is the new one if given,
    // else that of the base. Weight is held at 0 or more and tint within 0 to 1, so 1.7 becomes 1.
    // `solid` drops the dashes of the base, but the unknown `wavy` keeps them.
    const Case cases[] = {
        {Value(), plain, plain},
        {Value::object(), plain, plain},
        {Value::array({1, 2}), plain, plain},
        {{{"weight", -3}}, plain, stroke(0)},
        {{{"weight", 2}, {"type", "dashed"}}, plain, stroke(2, dashed(6, 4))},
        {{{"weight", 0.5}, {"type", "dashed"}}, plain, stroke(0.5, dashed(3, 2))},
        {{{"type", "dashed"}}, stroke(0.25), stroke(0.25, dashed(3, 2))},
        {{{"type", "dashed"}}, stroke(2), stroke(2, dashed(6, 4))},
        {{{"type", "dotted"}, {"color", "Red"}, {"tint", 1.7}}, plain, stroke(1, doc::StrokeType::Dotted{}, "Red", 1.0f)},
        {{{"tint", -0.2}}, plain, stroke(1, {}, "[Black]", 0.0f)},
        {{{"type", "solid"}}, stroke(3, dashed(9, 6)), stroke(3)},
        {{{"type", "wavy"}}, stroke(3, dashed(9, 6)), stroke(3, dashed(9, 6))},
        {{{"type", 3}, {"color", 5}, {"weight", "2"}}, stroke(3, dashed(9, 6)), stroke(3, dashed(9, 6))},
    };
    // The JSON of the case is printed on failure, as it is the only thing that tells the rows of
    // the table apart.
    for (const Case& c : cases) EXPECT_EQ(table::parse_stroke(c.value, c.base), c.want) << c.value;
}

TEST_F(TableCells, OptionsOfOneCell) {
    struct Case {
        Value params;
        std::string fill;
        float tint;
        doc::Edges<double> insets;
        doc::VerticalJustification vj;
    };
    using V = doc::VerticalJustification;
    // The insets of a new cell, 4 on each side. Cases that expect `four` show that the insets were
    // left alone.
    const doc::Edges<double> four{4, 4, 4, 4};
    // One number sets all four insets, and a list must have exactly four entries: {1, 2, 3} is
    // passed over and the 4s stay. Within a list of four a negative entry or one that is no number
    // becomes 0, so {2, "x", 4, 5} gives 2, 0, 4, 5. If both names of the vertical justification
    // are given, `vj` wins. A fill name is stored as given.
    const Case cases[] = {
        {{{"fill", "Nowhere"}}, "Nowhere", 1.0f, four, V::Top},
        {{{"tint", 1.7}}, "[None]", 1.0f, four, V::Top},
        {{{"tint", -0.2}}, "[None]", 0.0f, four, V::Top},
        {{{"insets", -3}}, "[None]", 1.0f, {0, 0, 0, 0}, V::Top},
        {{{"insets", 6.5}}, "[None]", 1.0f, {6.5, 6.5, 6.5, 6.5}, V::Top},
        {{{"insets", {2, "x", 4, 5}}}, "[None]", 1.0f, {2, 0, 4, 5}, V::Top},
        {{{"insets", {-1, 2, 3, 4}}}, "[None]", 1.0f, {0, 2, 3, 4}, V::Top},
        {{{"insets", {1, 2, 3}}}, "[None]", 1.0f, four, V::Top},
        {Value::object(), "[None]", 1.0f, four, V::Top},
        {{{"verticalJustification", "bottom"}}, "[None]", 1.0f, four, V::Bottom},
        {{{"vj", "justify"}, {"verticalJustification", "bottom"}}, "[None]", 1.0f, four, V::Justify},
        {{{"vj", "center"}}, "[None]", 1.0f, four, V::Center},
    };
    for (const Case& c : cases) {
        table(2, 2);
        // The caret inside cell (1, 0) makes that one cell the target, as the parameters name no
        // row or column.
        caret(0, 0, doc::CellAddr{id, 1, 0});
        // `error()` gives the text "(ok)" when the command succeeds, so one comparison covers both
        // outcomes.
        EXPECT_EQ(error("table.setCell", c.params), "(ok)") << c.params;
        const doc::Cell& got = cell(1, 0);
        EXPECT_EQ(got.fill, c.fill) << c.params;
        EXPECT_EQ(got.fillTint, c.tint) << c.params;
        EXPECT_EQ(got.insets, c.insets) << c.params;
        EXPECT_EQ(got.vj, c.vj) << c.params;
        EXPECT_EQ(cell(0, 0).fill, "[None]");  // outside the target
    }
    // A tint written as a text is refused, not read as none.
    table(2, 2);
    caret(0, 0, doc::CellAddr{id, 1, 0});
    // The command checks the type of `tint` before it edits, unlike `parse_stroke`, which passes
    // over a member of the wrong type.
    EXPECT_EQ(error("table.setCell", {{"tint", "0.5"}}), "invalid parameters for `table.setCell`: `tint` must be a number");
    EXPECT_EQ(cell(1, 0).fillTint, 1.0f);

    // The whole text of every cell of the range, in paragraphs.
    table(2, 2, [](doc::Table& t) { t.cells[1].text.mut().replace(0, 0, "old\ntext\nhere"); });
    // A row given without a column takes in the whole row, here cells 0 and 1. Cell 1 was prepared
    // with three paragraphs, so a replacement that left old ones behind would show up in the
    // paragraph count of 2 below.
    ASSERT_TRUE(run("table.setCell", {{"row", 0}, {"text", "new\nline"}}));
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(cell(0, c).text->text, "new\nline");
        EXPECT_EQ(cell(0, c).text->paras.size(), 2u);
    }
    EXPECT_EQ(cell(1, 0).text->text, "");
}

// A refused edit changes nothing: no cell, no counter, no undo step, the same selection.
TEST_F(TableCells, RefusedOptionsChangeNothing) {
    struct Case {
        Value params;
        const char* message;
    };
    // The first three cases pair a valid fill with an option that is refused, so a command that
    // wrote the fill before checking the rest would be caught. The names of `vj` are
    // case-sensitive: `Top` is unknown, and the message says `vj` even when the long name was
    // used. The last text is a UTF-8 lead byte with nothing after it.
    const Case cases[] = {
        {{{"fill", "Red"}, {"vj", "middle"}}, "invalid parameters for `table.setCell`: unknown vj `middle`"},
        {{{"fill", "Red"}, {"verticalJustification", "Top"}},
         "invalid parameters for `table.setCell`: unknown vj `Top`"},
        {{{"fill", "Red"}, {"stroke", {{"weight", 1e308}, {"type", "dashed"}}}},
         "invalid parameters for `table.setCell`: `stroke` out of range: coordinates and lengths lie within ±1e9 pt"},
        {{{"text", "\xC3"}}, "invalid parameters for `table.setCell`: text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        table(2, 2);
        // Holding the pointer keeps the old document alive. Equality below then means that the
        // very same document is in place, not an equal copy of it.
        const engine::DocPtr before = st().doc;
        const doc::Selection sel = st().selection;
        const auto undo = st().history.undo.size();
        EXPECT_EQ(error("table.setCell", c.params), c.message) << c.params;
        EXPECT_EQ(st().doc, before);
        EXPECT_EQ(st().selection, sel);
        EXPECT_EQ(st().history.undo.size(), undo);
    }
}

TEST_F(TableCells, StrokeEdgesAndNeighbours) {
    struct Case {
        Value params;
        std::vector<std::string> heavy;
        std::function<void(doc::Table&)> prepare;
    };
    const std::string none = "0000 0000 0000 0000";
    // The range is rows 0 to 2 and columns 0 to 2, both ends included, in a 4 × 4 table. Row 3 and
    // column 3 are left outside to show what the neighbours take over.
    const auto heavy = [](const char* edges) {
        return Value{{"rows", {0, 2}}, {"cols", {0, 2}}, {"stroke", {{"weight", 2}, {"edges", edges}}}};
    };
    // Written straight into the cells, with no command run, so the neighbours in row 3 and column
    // 3 do not yet agree with these edges. The index uses 4 because the cases open 4 × 4 tables.
    const auto heavy_range_edges = [](doc::Table& t) {
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c) {
                doc::Edges<doc::CellStroke>& edges = t.cells[r * 4 + c].look.mut().strokes;
                edges[2].weight = edges[3].weight = 2;
            }
    };
    // An edge between two cells is stored in both. After the edit the cells right of the range
    // copy its right edges into their left ones, and those below copy its bottom edges into their
    // top ones: `right` gives "0001" in column 2 and "0100" in column 3. The copy goes only right
    // and down. In the last case cell (2, 3) has a heavy left edge while cell (2, 2) keeps a light
    // right one. An unknown name such as `diagonal` succeeds and changes no edge.
    const Case cases[] = {
        {heavy("outer"),
         {"1100 1000 1001 0100", "0100 0000 0001 0100", "0110 0010 0011 0100", "1000 1000 1000 0000"}, {}},
        {heavy("inner"), {"0011 0111 0110 0000", "1011 1111 1110 0000", "1001 1101 1100 0000", none}, {}},
        {heavy("all"), {"1111 1111 1111 0100", "1111 1111 1111 0100", "1111 1111 1111 0100", "1000 1000 1000 0000"}, {}},
        {heavy("top"), {"1000 1000 1000 0000", "1000 1000 1000 0000", "1000 1000 1000 0000", none}, {}},
        {heavy("left"), {"0100 0100 0100 0000", "0100 0100 0100 0000", "0100 0100 0100 0000", none}, {}},
        {heavy("bottom"), {"0010 0010 0010 0000", "0010 0010 0010 0000", "0010 0010 0010 0000", "1000 1000 1000 0000"}, {}},
        {heavy("right"), {"0001 0001 0001 0100", "0001 0001 0001 0100", "0001 0001 0001 0100", none}, {}},
        {heavy("diagonal"), {none, none, none, none}, {}},
        // A cell merged over the range's rows touches its top and bottom; covered slots are not
        // visited, and the row below copies the covered slot's own bottom edge.
        {heavy("outer"),
         {"1100 1010 1001 0100", "0100 0000 0001 0100", "0110 0000 0011 0100", "1000 0000 1000 0000"},
         [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 1, 2, 1})); }},
        // No stroke object: the range keeps its edges, the neighbours still copy them.
        {{{"rows", {0, 2}}, {"cols", {0, 2}}, {"stroke", nullptr}},
         {"0011 0011 0011 0100", "0011 0011 0011 0100", "0011 0011 0011 0100", "1000 1000 1000 0000"},
         heavy_range_edges},
        // A range at the table's edge has no neighbours.
        {{{"rows", {2, 3}}, {"cols", {3, 3}}, {"stroke", {{"weight", 2}}}},
         {none, none, "0000 0000 0000 1111", "0000 0000 0000 1111"}, {}},
    };
    for (const Case& c : cases) {
        table(4, 4, c.prepare);
        EXPECT_EQ(error("table.setCell", c.params), "(ok)") << c.params;
        EXPECT_EQ(heavy_edges(), c.heavy) << c.params;
    }
    // A stroke that is no record of named values is refused by name, and the edges stay.
    table(4, 4, heavy_range_edges);
    const auto edges = heavy_edges();
    // Only the mention of `stroke` is checked, not the whole message. A success would give "(ok)",
    // which lacks it, so this line also proves the refusal.
    EXPECT_NE(error("table.setCell", {{"rows", {0, 2}}, {"cols", {0, 2}}, {"stroke", 5}}).find("`stroke`"),
              std::string::npos);
    EXPECT_EQ(heavy_edges(), edges);

    // The members left out keep each edge's own; a dashed pattern follows each edge's weight.
    table(1, 1, [](doc::Table& t) {
        // Two edges get their own weight and colour and the other two stay at weight 1, so the
        // pattern has to be worked out per edge: 0.25 counts as 1 and gives 3 and 2, weight 2
        // gives 6 and 4, and weight 1 gives 3 and 2.
        t.cells[0].look.mut().strokes[0] = stroke(0.25, {}, "Red");
        t.cells[0].look.mut().strokes[1] = stroke(2, {}, "Blue", 0.5f);
    });
    ASSERT_TRUE(run("table.setCell", {{"stroke", {{"type", "dashed"}}}}));
    EXPECT_EQ(cell(0, 0).strokes()[0], stroke(0.25, dashed(3, 2), "Red"));
    EXPECT_EQ(cell(0, 0).strokes()[1], stroke(2, dashed(6, 4), "Blue", 0.5f));
    EXPECT_EQ(cell(0, 0).strokes()[2], stroke(1, dashed(3, 2)));
}

// Graphic cells: PNG files made here, fitted into the cell's box less its insets.
struct TableGraphics : TableCells {
    // A PNG of w × h pixels.
    static std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
        // Four bytes a pixel. Widening `w` first makes the whole product a `size_t`, so it cannot
        // wrap in 32 bits.
        return images::encode_png(std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200), w, h).value();
    }
    static Value base64(std::uint32_t w, std::uint32_t h) { return engine::cmd::file::base64_encode(png(w, h)); }
    // A 2 × 2 table whose first cell's content box is 100 × 100.
    void square() {
        table(2, 2, [](doc::Table& t) {
            // 108 less an inset of 4 on both sides leaves 100, and the height works out the same
            // way.
            t.columns[0].width = 108;
            t.rows[0].height = 108;
        });
        caret(0, 0, doc::CellAddr{id, 0, 0});
    }
};

TEST_F(TableGraphics, FitIntoTheCell) {
    struct Case {
        Value fit;
        double s, dx, dy;
        doc::Fitting mode;
    };
    // The image is 200 × 100 and the box 100 × 100. A proportional fit takes the smaller ratio,
    // 0.5, which gives 100 × 50 and a shift of (100 - 50) / 2 = 25 down. A fill takes the larger,
    // 1, so the image overhangs and starts at (100 - 200) / 2 = -50. The names are case-sensitive,
    // and `FILL` falls back to the proportional fit.
    const Case cases[] = {
        {Value(), 0.5, 0, 25, doc::Fitting::FitProportionally},
        {"proportional", 0.5, 0, 25, doc::Fitting::FitProportionally},
        {"FILL", 0.5, 0, 25, doc::Fitting::FitProportionally},
        {"fill", 1, -50, 0, doc::Fitting::FillProportionally},
    };
    for (const Case& c : cases) {
        square();
        // `nextId` holds the last id given out: the asset takes `next + 1` and the counter ends on
        // that same number.
        const std::uint64_t next = st().doc->nextId;
        Value params{{"base64", base64(200, 100)}};
        if (!c.fit.is_null()) params["fit"] = c.fit;
        const auto r = run("table.placeGraphic", params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (Value{{"asset", next + 1}, {"col", 0}, {"row", 0}})) << c.fit;
        EXPECT_EQ(st().doc->nextId, next + 1);
        // The whole graphic is compared, so a member not set here must still have its default
        // value.
        doc::Graphic want;
        want.asset = doc::AssetId{next + 1};
        want.size = {200, 100};
        want.xf = geom::Affine(c.s, 0, 0, c.s, c.dx, c.dy);
        want.autoFit = c.mode;
        EXPECT_EQ(cell(0, 0).graphic(), want) << c.fit;
        const doc::Asset& asset = *st().doc->assets.at(doc::AssetId{next + 1});
        EXPECT_EQ(asset.name, "image");
        EXPECT_EQ(asset.mime, "image/png");
        EXPECT_EQ(asset.link, std::nullopt);
        EXPECT_EQ(asset.pixels, (std::array<std::uint32_t, 2>{200, 100}));
        EXPECT_EQ(asset.page, 0u);
        EXPECT_EQ(asset.data().size(), png(200, 100).size());
    }
}

TEST_F(TableGraphics, SourcesAndMergedCells) {
    // A file: named after it and linked to it.
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "tables_cells_test.png";
    {
        const auto bytes = png(10, 40);
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the command opens the file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    square();
    ASSERT_TRUE(run("table.placeGraphic", {{"path", file.string()}}));
    const doc::Asset& linked = *st().doc->assets.at(cell(0, 0).graphic()->asset);
    EXPECT_EQ(linked.name, "tables_cells_test.png");
    EXPECT_EQ(linked.link, file.string());
    // For 10 × 40 in a box of 100 × 100 the height decides: 100 / 40 = 2.5. The image is then 25
    // wide and is centred at (100 - 25) / 2 = 37.5.
    EXPECT_EQ(cell(0, 0).graphic()->xf, geom::Affine(2.5, 0, 0, 2.5, 37.5, 0));
    std::filesystem::remove(file);

    // A second graphic replaces the first in the cell; both assets stay.
    const doc::AssetId first = cell(0, 0).graphic()->asset;
    ASSERT_TRUE(run("table.placeGraphic", {{"base64", base64(5, 5)}, {"name", "dot.png"}}));
    EXPECT_EQ(st().doc->assets.size(), 2u);
    EXPECT_TRUE(st().doc->assets.contains(first));
    EXPECT_EQ(st().doc->assets.at(cell(0, 0).graphic()->asset)->name, "dot.png");

    // A covered slot: the merged cell takes the graphic over its whole box, and the caret moves
    // to it.
    table(2, 2, [](doc::Table& t) {
        t.columns = {{60}, {60}};
        t.rows[0].height = 50;
        t.rows[1].height = 60;
        ASSERT_TRUE(t.merge({0, 0, 1, 1}));
    });
    caret(0, 0, doc::CellAddr{id, 1, 1});
    const auto r = run("table.placeGraphic", {{"base64", base64(200, 100)}, {"row", 1}, {"col", 1}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["row"], 0);
    EXPECT_EQ((*r)["col"], 0);
    // The merged box is 60 + 60 by 50 + 60, less 8 each way: 112 × 102. The scale is 112 / 200 =
    // 0.56, the image is 56 high, and the shift is (102 - 56) / 2 = 23. The values are compared
    // with a tolerance because 0.56 has no exact binary form.
    const std::array<double, 6> fitted{0.56, 0, 0, 0.56, 0, 23};  // a box of 112 × 102
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(cell(0, 0).graphic()->xf.m[i], fitted[i], 1e-9) << i;
    EXPECT_FALSE(cell(1, 1).graphic());
    EXPECT_EQ(st().selection.text->cell, (doc::CellAddr{id, 0, 0}));

    // Text cells again: every slot of the range, covered ones too; the assets stay.
    {
        // The command puts a graphic in the merged cell, never in the slot under it, so a graphic
        // in covered slot 3 has to be planted by hand. The document in the session is const: it is
        // cloned, changed and put back as a new one, without an undo step.
        doc::Document d = st().doc->clone();
        d.story_mut(story)->table_mut(id)->cells[3].look.mut().graphic = cell(0, 0).graphic();
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    caret(3, 3);
    EXPECT_EQ(error("table.textCell"), "(ok)");
    for (const doc::Cell& c : t().cells) EXPECT_FALSE(c.graphic());
    // One asset and not three: `table()` started from a document without the two placed before it.
    EXPECT_EQ(st().doc->assets.size(), 1u);
}

// A refused graphic leaves no asset and the counter as it was.
TEST_F(TableGraphics, RefusedGraphicsChangeNothing) {
    struct Case {
        Value params;
        std::string message;
        std::function<void(doc::Table&)> prepare;
    };
    const std::string missing = "/nonexistent/tables_cells_test.png";
    // A missing source is reported under `place`, while the later failures carry the command's own
    // name. In the short grid, slot (1, 1) is index 3 of a vector cut to three cells.
    const Case cases[] = {
        {Value::object(), "invalid parameters for `place`: missing `path` or `base64`", {}},
        {{{"name", "x.png"}}, "invalid parameters for `place`: missing `path` or `base64`", {}},
        {{{"base64", "bm90IGFuIGltYWdl"}}, "invalid parameters for `table.placeGraphic`: unsupported or corrupt image", {}},
        {{{"path", missing}}, missing + ": ", {}},
        // A grid short of cells has no cell to hold it.
        {{{"base64", base64(2, 2)}, {"row", 1}, {"col", 1}}, "invalid parameters for `table.placeGraphic`: no cell",
         [](doc::Table& t) { t.cells.pop_back(); }},
        // Columns passed through unclamped make a box past the largest number.
        {{{"base64", base64(2, 2)}}, "invalid parameters for `table.placeGraphic`: result out of range",
         [](doc::Table& t) {
             // The two widths add up to 2e308, past the largest double of about 1.8e308, so the
             // width of the merged box becomes infinite.
             t.columns = {{1e308}, {1e308}};
             // ASSERT_TRUE returns only from this lambda, which must therefore return void. The
             // test itself goes on even when the merge fails.
             ASSERT_TRUE(t.merge({0, 0, 0, 1}));
         }},
    };
    for (const Case& c : cases) {
        table(2, 2, c.prepare);
        const engine::DocPtr before = st().doc;
        const auto undo = st().history.undo.size();
        const std::string message = error("table.placeGraphic", c.params);
        // Only the start is compared, because the message for an unreadable file goes on after the
        // path with text that the case leaves open.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.params;
        EXPECT_EQ(st().doc, before);
        EXPECT_EQ(st().history.undo.size(), undo);
        EXPECT_TRUE(st().doc->assets.empty());
    }
}

}  // namespace tables_cells_test
