// Sorting a table's body rows, and the table-wide options with their header and footer rows
// and alternating fills.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"

namespace tables_sort_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace table = engine::cmd::table;

// Tests here open a table with table(), run a command on it and read the outcome back through t()
// and texts(). The stored id links these steps: commands publish a changed document, so t() looks
// the table up again instead of holding a reference across a command. Calling table() once more
// opens a new table and moves the id on, which lets a loop of cases start from unsorted rows.
struct TableSort : engine::testing::TableStory {
    std::uint64_t id = 0;

    // One row per list of texts, after "x"; the caret in the anchor paragraph.
    void table(const std::vector<std::vector<std::string>>& rows, const std::function<void(doc::Table&)>& prepare = {}) {
        id = open_table("x", 1, rows, prepare);
        // "x" and its line feed fill offsets 0 and 1 and the mark takes three bytes from 2, so
        // offset 3 falls within the anchor paragraph. From there a command targets the whole
        // table, whose first column is 0.
        caret(3, 3);
    }
    const doc::Table& t() { return tab(id); }
    std::vector<std::string> texts(std::size_t c = 0) {
        std::vector<std::string> out;
        // Cells lie row by row in one vector: in a table of two columns, row 2 of column 1 is cell
        // 2 * 2 + 1 = 5.
        for (std::size_t r = 0; r < t().rows.size(); ++r) out.push_back(t().cells[r * t().columns.size() + c].text->text.str());
        return out;
    }
    std::string reply(const char* command, Value params = Value::object()) {
        auto r = run(command, std::move(params));
        return r ? r->dump() : r.error().message();
    }
};

std::vector<std::vector<std::string>> column(const std::vector<std::string>& texts) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& t : texts) rows.push_back({t});
    return rows;
}

// The numbers, checked against Python's float() on the same texts without commas.
TEST(TableSortKeys, Numbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // An empty optional marks a text that is no number. Values beyond a double's range still count
    // as numbers: "1e400" gives infinity and "1e-400" gives 0. A number must fill the text, so "5
    // kg" and "12abc" have none.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1e3", 1000},   {".5", 0.5},      {"5.", 5},        {"+7", 7},          {"-0", -0.0},     {"0", 0},
        {"inf", inf},    {"-Infinity", -inf}, {"INF", inf},   {"1e400", inf},     {"-1e400", -inf}, {"1e-400", 0},
        {"2.5e-3", 0.0025}, {"007", 7},    {"1.2.3", {}},    {"e5", {}},         {".", {}},        {"+", {}},
        {"1e", {}},      {"1e+", {}},      {"0x10", {}},     {"5 kg", {}},       {"", {}},         {"12abc", {}},
        {"nan(12)", {}}, {"1_000", {}},    {" 1", {}},       {"1e99999999999999999999", inf},
    };
    for (const auto& [text, want] : cases) {
        const auto got = table::sort_number(text);
        ASSERT_EQ(got.has_value(), want.has_value()) << text;
        if (want) {
            EXPECT_EQ(*got, *want) << text;
            // -0.0 == 0.0 holds, so the equality above cannot tell "-0" from "0"; the sign bit
            // can, and Orders expects "-0" to come first.
            EXPECT_EQ(std::signbit(*got), std::signbit(*want)) << text;
        }
    }
    EXPECT_TRUE(std::isnan(*table::sort_number("nan")));
    EXPECT_TRUE(std::signbit(*table::sort_number("-NaN")));

    // Commas dropped before reading; the text lowered whole, after trimming.
    EXPECT_EQ(table::SortKey::of(" 1,000\n").number, 1000);
    // The comma is not a decimal sign here: "3,5" becomes "35", which is why Orders puts "4"
    // before it.
    EXPECT_EQ(table::SortKey::of("3,5").number, 35);
    EXPECT_EQ(table::SortKey::of(" \xC3\x84pfel A ").text, "\xC3\xA4pfel a");
}

TEST_F(TableSort, Orders) {
    struct Case {
        std::vector<std::string> texts;
        bool descending;
        std::vector<std::string> sorted;
    };
    // Two numbers compare by value; a pair with a non-number compares as text, hence "0x10", "3",
    // "5 kg". Equal keys keep their order in both directions: descending leaves "banana",
    // "Banana", "BANANA" as they came instead of reversing them. The cells keep their outer
    // spaces, since trimming touches the key and not the text.
    const Case cases[] = {
        {{"10", "9", "100"}, false, {"9", "10", "100"}},
        {{"10", "9", "100"}, true, {"100", "10", "9"}},
        {{"1,000", "999"}, false, {"999", "1,000"}},
        {{"3,5", "4"}, false, {"4", "3,5"}},
        {{"cherry", "Banana", "apple"}, false, {"apple", "Banana", "cherry"}},
        {{"banana", "Banana", "apple", "BANANA"}, false, {"apple", "banana", "Banana", "BANANA"}},
        {{"banana", "Banana", "apple", "BANANA"}, true, {"banana", "Banana", "BANANA", "apple"}},
        {{" 42 ", "42\n", "7"}, false, {"7", " 42 ", "42\n"}},
        {{"0", "-0", "nan", "5", "-inf"}, false, {"-inf", "-0", "0", "5", "nan"}},
        {{"b", "", "a"}, false, {"", "a", "b"}},
        {{"1e3", "999", ".5"}, false, {".5", "999", "1e3"}},
        {{"5 kg", "0x10", "3"}, false, {"0x10", "3", "5 kg"}},
    };
    for (const Case& c : cases) {
        table(column(c.texts));
        const auto r = run("table.sortRows", {{"descending", c.descending}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (Value{{"sorted", c.texts.size()}}));
        EXPECT_EQ(texts(), c.sorted) << c.texts.front() << " " << c.descending;
    }
}

TEST_F(TableSort, ParametersRegionsAndRefusals) {
    // The column: the target's first, unless given as a plain index; header and footer rows stay.
    const std::vector<std::vector<std::string>> rows{{"h", "z"}, {"b", "2"}, {"a", "3"}, {"c", "1"}, {"f", "0"}};
    // The height and the fill both mark the row "a", "3", so the checks can tell whether row
    // records and cells travel with the texts.
    const auto kinds = [](doc::Table& t) {
        t.rows.front().kind = doc::RowKind::Header;
        t.rows.back().kind = doc::RowKind::Footer;
        t.rows[2].height = 20;
        t.cells[5].fill = "Red";  // row 2, column 1
    };
    struct Case {
        Value params;
        std::vector<std::string> column0;
    };
    // Column 0 orders the body as a, b, c. Column 1 holds 2, 3 and 1 for b, a and c, so sorting by
    // it gives c, b, a, and descending a, b, c. "h" and "f" stay at the ends throughout.
    const Case cases[] = {
        {Value::object(), {"h", "a", "b", "c", "f"}},
        {{{"column", 1}}, {"h", "c", "b", "a", "f"}},
        {{{"col", 1}}, {"h", "c", "b", "a", "f"}},  // the target's column
        {{{"column", 1}, {"descending", false}}, {"h", "c", "b", "a", "f"}},
        {{{"column", 1}, {"descending", true}}, {"h", "a", "b", "c", "f"}},
    };
    for (const Case& c : cases) {
        table(rows, kinds);
        EXPECT_EQ(reply("table.sortRows", c.params), R"({"sorted":3})") << c.params;
        EXPECT_EQ(texts(), c.column0) << c.params;
        // Row records and cells move whole.
        const std::size_t at = std::find(c.column0.begin(), c.column0.end(), "a") - c.column0.begin();
        EXPECT_EQ(t().rows[at].height, 20) << c.params;
        EXPECT_EQ(t().cells[at * 2 + 1].fill, "Red") << c.params;
    }

    // A column that is no whole number is refused, not read as the target's.
    for (const Value& p : {Value{{"column", -1}, {"col", 1}}, Value{{"column", 1.5}}}) {
        table(rows, kinds);
        EXPECT_EQ(reply("table.sortRows", p),
                  "invalid parameters for `table.sortRows`: `column` must be a whole number, 0 or more")
            << p;
        // The rows are still in their opening order; falling back to column 1 for the first
        // request would have given h, c, b, a, f.
        EXPECT_EQ(texts(), (std::vector<std::string>{"h", "b", "a", "c", "f"})) << p;
    }

    // The selection keeps its indexes.
    table(column({"b", "a"}));
    caret(1, 1, doc::CellAddr{id, 0, 0});
    ASSERT_TRUE(run("table.sortRows"));
    // "b" moves to row 1, but the caret stays at row 0 and so ends up in the cell that now holds
    // "a".
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 1, 1, frame, doc::CellAddr{id, 0, 0}}));

    // All header rows: nothing to sort.
    table(column({"b", "a"}), [](doc::Table& t) { t.rows[0].kind = t.rows[1].kind = doc::RowKind::Header; });
    EXPECT_EQ(reply("table.sortRows"), R"({"sorted":0})");
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "a"}));

    // The column is checked before the merged cells; cells merged across columns only move along.
    table({{"b", "x"}, {"a", "y"}}, [](doc::Table& t) { ASSERT_TRUE(t.merge({0, 0, 1, 0})); });
    const engine::DocPtr before = st().doc;
    EXPECT_EQ(reply("table.sortRows", {{"column", 5}}), "invalid parameters for `table.sortRows`: no column 5");
    EXPECT_EQ(reply("table.sortRows"), "invalid parameters for `table.sortRows`: unmerge cells that span rows first");
    EXPECT_EQ(st().doc, before);
    table({{"b", "x", ""}, {"a", "y", ""}}, [](doc::Table& t) { ASSERT_TRUE(t.merge({1, 0, 1, 1})); });
    // Merging moved "y" into the first cell. Had the covered slot still sorted as "y", its row
    // would follow "x"; instead it comes first.
    EXPECT_EQ(reply("table.sortRows", {{"column", 1}}), R"({"sorted":2})");
    EXPECT_EQ(texts(), (std::vector<std::string>{"a\ny", "b"}));  // by the covered slot's own text
    EXPECT_EQ(t().regions(), (std::vector<doc::Region>{{0, 0, 1, 2}}));
}

// Mixed columns compare inconsistently; every row must still come out once.
TEST(TableSortKeys, RandomMixedColumnsKeepEveryRow) {
    std::mt19937 random(11);
    // The pool can form a cycle: 2 is less than 10 as numbers, while as text "10" comes before
    // "1a" and "1a" before "2". No order satisfies that, and std::sort has undefined behaviour on
    // such a comparison, so the test checks the set of rows and not their order.
    const char* const pool[] = {"2", "10", "1a", "b", "-0", "0", "nan", "inf", "", " 7 ", "1,5", "x1", "A", "a"};
    for (int round = 0; round < 200; ++round) {
        std::vector<table::SortKey> keys;
        const std::size_t n = random() % 40;
        for (std::size_t i = 0; i < n; ++i) keys.push_back(table::SortKey::of(pool[random() % std::size(pool)]));
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        table::stable_sort_keys(order, keys, round % 2 == 1);
        std::vector<std::size_t> seen = order;
        std::sort(seen.begin(), seen.end());
        // Once sorted, a permutation of 0 to n - 1 has i at place i; a lost or doubled row would
        // break that at some place.
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i], i) << round;
    }
}

TEST_F(TableSort, Options) {
    struct Case {
        Value params;
        const char* kinds_before;
        const char* kinds_after;  // none: refused, the rows as they were
    };
    // A count left out keeps its present value and adds up with the given one: two header rows in
    // "HBF" meet the existing footer, 2 + 1 = 3, and leave no body row. Clearing the header in the
    // same call makes room, as "HH" to "BF" shows. 1.0 is refused as well: a count must be written
    // as an integer.
    const Case cases[] = {
        {{{"headerRows", 2}}, "HBBF", "HHBF"},
        {{{"headerRows", 2}}, "HBF", nullptr},
        {{{"headerRows", 0}, {"footerRows", 0}}, "HBF", "BBB"},
        {{{"footerRows", 1}}, "HH", nullptr},
        {{{"headerRows", 0}, {"footerRows", 1}}, "HH", "BF"},
        {{{"headerRows", 3}, {"footerRows", 0}}, "HBF", nullptr},
        {{{"headerRows", -1}}, "HBF", nullptr},
        {{{"headerRows", 1.0}}, "HBF", nullptr},
        {{{"footerRows", 2}}, "BBBB", "BBFF"},
    };
    for (const Case& c : cases) {
        const std::string before = c.kinds_before;
        table(column(std::vector<std::string>(before.size(), "t")), [&](doc::Table& t) {
            for (std::size_t r = 0; r < before.size(); ++r)
                t.rows[r].kind = before[r] == 'H' ? doc::RowKind::Header : before[r] == 'F' ? doc::RowKind::Footer : doc::RowKind::Body;
        });
        EXPECT_EQ(run("table.options", c.params).has_value(), c.kinds_after != nullptr) << c.params;
        std::string kinds;
        // The kind's numeric value picks the letter, which needs Header, Body and Footer to be 0,
        // 1 and 2 in that order.
        for (const doc::Row& r : t().rows) kinds += "HBF"[static_cast<int>(r.kind)];
        EXPECT_EQ(kinds, c.kinds_after ? c.kinds_after : c.kinds_before) << c.params;
    }

    // The reply lists the options as they now stand; wrong types change nothing.
    table(column({"a"}));
    // Gives the options or the refusal as one Value. The calls below share one table, so what an
    // earlier call set is still there for the later ones.
    const auto options = [&](Value params) -> Value {
        auto r = run("table.options", std::move(params));
        return r ? (*r)["options"] : Value(r.error().message());
    };
    const Value plain = options(Value::object());
    EXPECT_EQ(plain, json::to_value(doc::TableOptions{}));
    EXPECT_FALSE(plain.contains("altRows"));
    EXPECT_EQ(options({{"repeatFooter", 0}}),
              "invalid parameters for `table.options`: `repeatFooter` must be true or false");
    Value o = options({{"spaceAfter", -2}, {"repeatHeader", false}});
    EXPECT_EQ(o["spaceAfter"], -2.0);
    EXPECT_EQ(o["spaceBefore"], 4.0);
    EXPECT_EQ(o["repeatHeader"], false);
    EXPECT_EQ(o["repeatFooter"], true);
    o = options({{"border", {{"weight", 2}}}});
    EXPECT_EQ(o["border"], Value::parse(R"({"color": "[Black]", "kind": {"kind": "solid"}, "tint": 1.0, "weight": 2.0})"));
    o = options({{"altRows", true}});
    EXPECT_EQ(o["altRows"], json::to_value(doc::AltFills{}));
    // A tint is a fraction: one past 0–1 is refused, naming it, rather than stored or dropped.
    for (const double tint : {1e300, 5.0, -1.0})
        EXPECT_EQ(options({{"altCols", {{"firstTint", tint}, {"next", 4294967295}}}}),
                  "invalid parameters for `table.options`: `altCols.firstTint` must be between 0 and 1")
            << tint;
    o = options({{"altRows", {{"first", 2}, {"firstColor", "Blue"}}}, {"altCols", {{"next", 4294967295}}}});
    doc::AltFills want;
    want.first = 2;
    want.firstColor = "Blue";
    EXPECT_EQ(o["altRows"], json::to_value(want));
    want = {};
    want.next = 4294967295;  // the largest count
    EXPECT_EQ(o["altCols"], json::to_value(want));
    o = options({{"altRows", nullptr}, {"direction", "rightToLeft"}});
    // null switches the row fills off, while the column fills, not named in the call, stay.
    EXPECT_FALSE(o.contains("altRows"));
    EXPECT_TRUE(o.contains("altCols"));
    EXPECT_EQ(o["direction"], "rightToLeft");

    // A refused direction applies nothing.
    const engine::DocPtr before = st().doc;
    EXPECT_EQ(options({{"direction", "up"}, {"spaceBefore", 10}}),
              "invalid parameters for `table.options`: unknown variant `up`, expected `leftToRight` or `rightToLeft`");
    EXPECT_EQ(options({{"direction", nullptr}}),
              "invalid parameters for `table.options`: invalid type: null, expected string or map");
    EXPECT_EQ(
        options({{"border", {{"weight", 1e308}, {"type", "dashed"}}}}),
        "invalid parameters for `table.options`: `border` out of range: coordinates and lengths lie within ±1e9 pt");
    // Three refusals later the document is the same object, so the valid `spaceBefore` beside the
    // bad direction was not applied either.
    EXPECT_EQ(st().doc, before);
}

// Header and footer rows are counted among the table's rows: a count past them is refused and
// adds no row, whatever its size.
TEST_F(TableSort, HeaderAndFooterRowsStayWithinTheRows) {
    table(column({"a", "b", "c"}));
    const auto r = run("table.options", {{"headerRows", 4000000000}, {"footerRows", 1}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `table.options`: header and footer rows leave no body "
                                   "row: at most 2 of the table's 3 rows");
    EXPECT_EQ(t().rows.size(), 3u);
    EXPECT_EQ(t().head_rows(), 0u);
    // One header and one footer row out of three is the largest total allowed, 3 - 1 = 2, so this
    // passes where the call above failed.
    ASSERT_TRUE(run("table.options", {{"headerRows", 1}, {"footerRows", 1}}));
    EXPECT_EQ(t().rows.size(), 3u);
    EXPECT_EQ(t().head_rows(), 1u);
    EXPECT_EQ(t().foot_rows(), 1u);
}

}  // namespace tables_sort_test
