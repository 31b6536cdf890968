// Cell and table styles: creating with unique names and from the selection, editing with the
// cells and tables using a style following, and applying.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/table_styles.h"
#include "doc/table.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "fixture.h"

namespace tables_styles_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// Tests build a table whose cells hold "t", run a style command and then look in two places: the
// style lists of the document, and the cells or tables that name a style. The accessors read from
// the current document, since an edit publishes another one. cell_style() dereferences its lookup,
// so the style must exist by the time it is called.
struct TableStyles : engine::testing::TableStory {
    std::uint64_t id = 0;

    void table(std::size_t rows, std::size_t cols, const std::function<void(doc::Table&)>& prepare = {}) {
        id = open_table("x", 1, std::vector<std::vector<std::string>>(rows, std::vector<std::string>(cols, "t")), prepare);
        caret(3, 3);
    }
    const doc::Table& t() { return tab(id); }
    const doc::Cell& cell(std::size_t r, std::size_t c) { return t().cells[r * t().columns.size() + c]; }
    const doc::CellStyle& cell_style(std::string_view name) { return *st().doc->styles->find_cell(name); }
    std::string reply(const char* command, Value params = Value::object()) {
        auto r = run(command, std::move(params));
        return r ? r->dump() : r.error().message();
    }
};

TEST_F(TableStyles, CreateCellStyles) {
    table(2, 2, [](doc::Table& t) {
        t.cells[0].fill = "Green";
        t.cells[0].fillTint = 0.5f;
        t.cells[0].look.mut().strokes[0].weight = 2;
        t.cells[0].text.mut().paras.mut(0).style = "Body";
    });
    EXPECT_EQ(reply("style.cell.create"), R"({"name":"Cell Style 1"})");
    EXPECT_EQ(reply("style.cell.create"), R"({"name":"Cell Style 1 2"})");
    EXPECT_EQ(reply("style.cell.create", {{"name", ""}}), R"({"name":""})");
    EXPECT_EQ(reply("style.cell.create", {{"name", ""}}), R"({"name":" 2"})");

    // `fromSelection` reads the cell holding the caret, so the caret must leave the anchor
    // paragraph first. A given parameter wins over the cell: the fill is "Red", not "Green", while
    // the tint 0.5 and the stroke weight come from the cell and "Body" from its first paragraph.
    caret(0, 0, doc::CellAddr{id, 0, 0});
    EXPECT_EQ(reply("style.cell.create", {{"name", "A"}, {"fromSelection", true}, {"fill", "Red"}}), R"({"name":"A"})");
    const doc::CellStyle& a = cell_style("A");
    EXPECT_EQ(a.fill, "Red");
    EXPECT_EQ(a.fillTint, 0.5f);
    EXPECT_EQ(a.insets, (doc::Sides{4, 4, 4, 4}));
    EXPECT_EQ(a.vj, doc::VerticalJustification::Top);
    EXPECT_EQ(a.stroke->weight, 2);
    EXPECT_EQ(a.paragraphStyle, "Body");
    for (const Value& v : {Value("true"), Value(1)})
        EXPECT_EQ(reply("style.cell.create", {{"name", "B"}, {"fromSelection", v}}),
                  "invalid parameters for `style.cell.create`: `fromSelection` must be true or false")
            << v;
    ASSERT_TRUE(run("style.cell.create", {{"name", "B"}, {"fromSelection", false}}));
    // The caret still sits in the green cell, so an unset fill shows that `false` copied nothing
    // from it.
    EXPECT_FALSE(st().doc->styles->cell.back().fill);

    struct Case {
        Value params;
        std::optional<doc::Sides> insets;
        std::optional<float> tint;
    };
    // Out-of-range numbers are fitted here, not refused as table.options does with its tints: -3
    // becomes 0 on four sides and 1.5 becomes 1. In a list of four an entry that is no number
    // counts as 0, while a list of two is dropped and the insets stay unset.
    const Case cases[] = {
        {{{"insets", -3}}, doc::Sides{0, 0, 0, 0}, std::nullopt},
        {{{"insets", {1, "x", 2, 3}}}, doc::Sides{1, 0, 2, 3}, std::nullopt},
        {{{"insets", {1, 2}}}, std::nullopt, std::nullopt},
        {{{"tint", 1.5}}, std::nullopt, 1.0f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run("style.cell.create", c.params)) << c.params;
        EXPECT_EQ(st().doc->styles->cell.back().insets, c.insets) << c.params;
        EXPECT_EQ(st().doc->styles->cell.back().fillTint, c.tint) << c.params;
    }
    // The size is taken before the refused call, since a half-made style would show as one more
    // entry.
    const auto count = st().doc->styles->cell.size();
    EXPECT_EQ(reply("style.cell.create", {{"name", "V"}, {"vj", "middle"}}),
              "invalid parameters for `style.cell.create`: vj: unknown variant `middle`, expected one of `top`, "
              "`center`, `bottom`, `justify`");
    EXPECT_EQ(st().doc->styles->cell.size(), count);
}

TEST_F(TableStyles, EditingAndApplyingCellStyles) {
    table(3, 3);
    ASSERT_TRUE(run("style.cell.create", {{"name", "S"}, {"stroke", {{"weight", 2}, {"color", "Red"}}}}));
    // A 2 × 2 merged cell counts once.
    {
        // Documents are shared as const, so the merge is made on a copy that then replaces the
        // current one, bypassing the commands.
        doc::Document d = st().doc->clone();
        ASSERT_TRUE(d.story_mut(story)->table_mut(id)->merge({0, 0, 1, 1}));
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    // The range holds 2 × 3 = 6 slots; the merged cell takes four of them, so 1 + 2 cells are
    // counted.
    EXPECT_EQ(reply("style.cell.apply", {{"name", "S"}, {"rows", {0, 1}}, {"cols", {0, 2}}}), R"({"cells":3})");
    EXPECT_EQ(cell(0, 0).style, "S");
    EXPECT_EQ(cell(0, 1).style, "");  // covered
    // The one stroke in the style goes to the cell's sides, with the tint and kind it did not name
    // filled from defaults.
    EXPECT_EQ(cell(0, 0).strokes()[3], (doc::CellStroke{2, "Red", 1.0f, {}}));

    // Edits reach the cells naming the style, in every story's tables; local values the style
    // does not set stay.
    const auto rev = text().rev;
    ASSERT_TRUE(run("style.cell.edit", {{"name", "S"}, {"fill", "Blue"}, {"stroke", {{"weight", 3}}}}));
    EXPECT_EQ(cell(0, 0).fill, "Blue");
    // The edit replaces the stroke as a whole: just the weight was given, so the colour falls back
    // to "[Black]" and "Red" is gone.
    EXPECT_EQ(cell(0, 0).strokes()[0], (doc::CellStroke{3, "[Black]", 1.0f, {}}));
    EXPECT_EQ(cell(2, 2).fill, "[None]");
    // The table is part of the story, so a change inside a cell must raise the story's revision
    // too.
    EXPECT_GT(text().rev, rev);

    ASSERT_TRUE(run("style.cell.apply", {{"name", "[None]"}, {"row", 0}, {"col", 0}}));
    EXPECT_EQ(cell(0, 0).style, "");

    const std::pair<Value, const char*> refused[] = {
        {{{"name", 3}}, "invalid parameters for `style.cell.apply`: `name` must be a text"},
        {Value::object(), "invalid parameters for `style.cell.apply`: missing name"},
        {{{"name", "Nope"}}, "invalid parameters for `style.cell.apply`: no cell style `Nope`"},
    };
    for (const auto& [params, message] : refused) EXPECT_EQ(reply("style.cell.apply", params), message);
    EXPECT_EQ(reply("style.cell.edit", {{"name", "Nope"}}), "invalid parameters for `style.cell.edit`: no cell style `Nope`");
    EXPECT_EQ(reply("style.cell.edit"), "invalid parameters for `style.cell.edit`: missing name");
}

TEST_F(TableStyles, TableStyles) {
    table(3, 3, [](doc::Table& t) {
        t.rows[0].kind = doc::RowKind::Header;
        t.rows[2].kind = doc::RowKind::Footer;
        t.options.direction = doc::TextDirection::RightToLeft;
        // Cell 8 is row 2, column 2, in the footer row and in the last column at once.
        t.cells[8].fill = "Own";
    });
    ASSERT_TRUE(run("style.cell.create", {{"name", "Head"}, {"fill", "H"}}));
    ASSERT_TRUE(run("style.cell.create", {{"name", "Side"}, {"fill", "S"}}));
    EXPECT_EQ(reply("style.table.create", {{"name", "T"}, {"header", "Head"}, {"leftColumn", "Side"}, {"altRows", Value::object()}}),
              R"({"name":"T"})");
    EXPECT_EQ(reply("style.table.create"), R"({"name":"Table Style 1"})");
    doc::AltFills plain;
    plain.firstColor = "[None]";
    plain.firstTint = 1.0f;
    EXPECT_EQ(st().doc->styles->find_table("T")->altRows, plain);

    EXPECT_EQ(reply("style.table.apply", {{"name", "T"}}), "null");
    EXPECT_EQ(t().style, "T");
    EXPECT_EQ(cell(0, 1).fill, "H");
    EXPECT_EQ(cell(1, 2).fill, "S");  // right to left: the left column is the last
    EXPECT_EQ(cell(1, 0).fill, "[None]");
    // This cell also lies in the column that "Side" filled in row 1, so its own fill shows that
    // the left-column style stops short of the footer row.
    EXPECT_EQ(cell(2, 2).fill, "Own");  // footer not set
    EXPECT_EQ(t().options.altRows, plain);

    // Tables using the style follow its edits; null clears a region, null alternating fills
    // are ignored.
    ASSERT_TRUE(run("style.table.edit", {{"name", "T"}, {"header", nullptr}, {"altRows", nullptr}, {"spaceBefore", 9}}));
    EXPECT_FALSE(st().doc->styles->find_table("T")->header);
    // table.options differs: there a null `altRows` removes the fills.
    EXPECT_EQ(st().doc->styles->find_table("T")->altRows, plain);
    EXPECT_EQ(t().options.spaceBefore, 9);

    ASSERT_TRUE(run("style.table.apply", {{"name", "[Basic Table]"}}));
    EXPECT_EQ(t().style, "");
    EXPECT_EQ(reply("style.table.apply", {{"name", "Nope"}}), "invalid parameters for `style.table.apply`: no table style `Nope`");
    EXPECT_EQ(reply("style.table.edit", {{"name", "Nope"}}), "invalid parameters for `style.table.edit`: no table style `Nope`");
}

}  // namespace tables_styles_test
