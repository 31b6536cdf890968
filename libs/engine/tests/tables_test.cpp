// The table commands: rows, targets, the table-edit frame and its selection clamp, creating,
// converting, deleting and reading tables.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/shared.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/families.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "fixture.h"

namespace tables_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace table = engine::cmd::table;

using engine::testing::grid;

using Tables = engine::testing::TableStory;

// The list fixes the order as well as the set of ids, and the shortcut check below depends on it,
// reading table.insert at index 6. Each row must also be reachable through find_command(), and its
// flags are checked on the entry found there, so a command missing from the registry fails here.
TEST_F(Tables, RowsAreRegisteredInOrder) {
    const auto rows = cmd::table::specs();
    std::vector<std::string_view> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string_view>{
                       "style.cell.create", "style.cell.apply", "style.cell.edit", "style.table.create",
                       "style.table.apply", "style.table.edit", "table.insert", "table.convertFromText", "table.convertToText", "table.insertRow",
                       "table.insertRowAbove", "table.insertRowBelow", "table.insertColumn",
                       "table.insertColumnLeft", "table.insertColumnRight", "table.deleteRow", "table.deleteColumn",
                       "table.delete", "table.merge", "table.dropCells", "table.placeGraphic", "table.textCell",
                       "table.moveRow", "table.moveColumn", "table.sortRows", "table.unmerge",
                       "table.splitHorizontally", "table.splitVertically", "table.setCell", "table.setRowHeight",
                       "table.setColumnWidth", "table.distributeColumns", "table.options", "table.select",
                       "table.selectTable", "table.selectRow", "table.selectColumn", "table.nextCell",
                       "table.prevCell", "table.get"}));
    // Selecting and stepping change the selection only; reading is not even logged.
    const std::vector<std::string_view> no_edit{"table.select",     "table.selectTable", "table.selectRow",
                                                "table.selectColumn", "table.nextCell",  "table.prevCell",
                                                "table.get"};
    for (const auto& r : rows) {
        const cmd::CommandSpec* found = cmd::find_command(r.id);
        ASSERT_NE(found, nullptr) << r.id;
        EXPECT_EQ(found->logged, r.id != "table.get") << r.id;
        // `edits` must be false for the ids in no_edit and true for the others, so a new command
        // that just moves the selection has to be added to that list.
        EXPECT_EQ(found->edits, std::ranges::find(no_edit, r.id) == no_edit.end()) << r.id;
    }
    EXPECT_EQ(rows.size(), 40u);
    for (const auto& r : rows) EXPECT_EQ(r.shortcut.has_value(), r.id == "table.insert") << r.id;
    EXPECT_EQ(rows[6].shortcut, "Cmd+Alt+Shift+T");

    open("plain");
    caret(1, 1);
    // The two refusals come from different stages: table.delete is stopped by its availability
    // check, while table.get runs and fails on resolving its target.
    EXPECT_EQ(error("table.delete"),
              "command `table.delete` is not available right now: place the insertion point in a table");
    EXPECT_EQ(error("table.get"), "invalid parameters for `table.get`: the insertion point is not in a table");
}

TEST_F(Tables, TargetResolution) {
    // Story text: "x\n<mark>\ny"; a 4 × 5 table.
    std::uint64_t id = 0;
    doc::StoryId other;
    open("x\ny", {36, 36, 336, 576}, [&](doc::Document& d, doc::Story& st) {
        std::vector<std::vector<std::string>> rows(4, std::vector<std::string>(5, "c"));
        // The id is drawn by raising nextId first, so nextId holds the last id given out, not the
        // next free one.
        id = st.table_at(st.insert_table(2, grid(++d.nextId, rows))).value();
        // A second story without a table, for ids that exist but do not belong together.
        // add_text_frame() yields the frame and its story as a pair.
        other = d.add_text_frame(doc::SpreadRef::doc(0), {400, 36, 500, 100}, d.layers.front().id, "z",
                                 doc::ParaFormat{})
                    ->second;
    });
    // Writes a target as story, table and inclusive range, so "0,0-3,4" is the whole of a 4 × 5
    // table, and turns a refusal into its message.
    const auto at = [&](Value p) -> std::string {
        auto t = table::target(s, p, "table.get");
        if (!t) return t.error().message();
        return fmt::format("s{} t{} {},{}-{},{}", t->story.value, t->table, t->range.r0, t->range.c0, t->range.r1,
                           t->range.c1);
    };
    const std::string whole = fmt::format("s{} t{} 0,0-3,4", story.value, id);
    st().selection = {};
    EXPECT_EQ(at({{"table", id}}), whole);                          // no selection needed
    EXPECT_EQ(at({{"story", other.value}}), "invalid parameters for `table.get`: place the insertion point in a table");
    EXPECT_EQ(at({{"table", id}, {"story", other.value}}), fmt::format("invalid parameters for `table.get`: no table {}", id));
    // An id sent as text is not read as an id: the answer is the one for a request without a
    // table.
    EXPECT_EQ(at({{"table", std::to_string(id)}}), "invalid parameters for `table.get`: place the insertion point in a table");
    EXPECT_EQ(at({{"table", 9999}}), "invalid parameters for `table.get`: no table 9999");

    const std::string oob = "invalid parameters for `table.get`: cell range out of bounds (4\u00d75 table)";
    struct Case {
        Value params;
        std::string want;
    };
    // Reversed pairs are put in order, {3, 1} giving rows 1 to 3, and a list of one stands for
    // that row. A list that is empty or holds 1.0 selects the full height, and `row` beside it is
    // not consulted. Indexes past the end are refused, not clamped: column 5 fails in a table
    // whose last is 4.
    const Case cases[] = {
        {{{"table", id}, {"rows", {3, 1}}}, fmt::format("s{} t{} 1,0-3,4", story.value, id)},
        {{{"table", id}, {"rows", {2}}}, fmt::format("s{} t{} 2,0-2,4", story.value, id)},
        {{{"table", id}, {"rows", Value::array()}, {"row", 1}}, whole},
        {{{"table", id}, {"rows", {1.0, 2}}, {"row", 1}}, whole},
        {{{"table", id}, {"row", 2}, {"cols", {4, 2}}}, fmt::format("s{} t{} 2,2-2,4", story.value, id)},
        {{{"table", id}, {"col", 5}}, oob},
        {{{"table", id}, {"rows", {9, 0}}}, oob},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.params), c.want) << c.params.dump();

    // From the selection: the anchor paragraph, a cell, a cell range, elsewhere, a footnote.
    caret(3, 3);
    EXPECT_EQ(at(Value::object()), whole);
    // The availability checks answer with a reason to refuse, so nullopt means the command may
    // run.
    EXPECT_EQ(table::in_table(s), std::nullopt);
    caret(0, 0);
    EXPECT_EQ(at(Value::object()), "invalid parameters for `table.get`: the insertion point is not in a table");
    EXPECT_EQ(table::in_table(s), "place the insertion point in a table");
    EXPECT_EQ(table::in_cell(s), "not in a table cell");
    caret(0, 0, doc::CellAddr{id, 1, 2});
    EXPECT_EQ(at(Value::object()), fmt::format("s{} t{} 1,2-1,2", story.value, id));
    // A parameter replaces its own axis: rows 0 to 3 are taken from the call, column 2 still from
    // the caret.
    EXPECT_EQ(at({{"rows", {0, 3}}}), fmt::format("s{} t{} 0,2-3,2", story.value, id));
    EXPECT_EQ(table::in_cell(s), std::nullopt);
    st().selection = {};
    st().selection.cells = doc::TableSel{story, id, {1, 1, 2, 3}};
    EXPECT_EQ(at(Value::object()), fmt::format("s{} t{} 1,1-2,3", story.value, id));
    st().selection = {};
    EXPECT_EQ(at(Value::object()), "invalid parameters for `table.get`: place the insertion point in a table");
    EXPECT_EQ(table::in_table(s), "place the insertion point in a table");
    // With no selection this check still lets the command through, since its parameters may name
    // the table.
    EXPECT_EQ(table::in_table_or_ids(s), std::nullopt);
    // A footnote caret at offset 3 (which in the story's text would be the anchor paragraph).
    caret(3, 3, doc::CellAddr::footnote(1));
    // Footnote carets use a CellAddr as well, so having one is not proof of being in a table.
    EXPECT_EQ(at(Value::object()), "invalid parameters for `table.get`: the insertion point is not in a table");
    EXPECT_EQ(table::in_table(s), "place the insertion point in a table");
    EXPECT_EQ(table::in_cell(s), "not in a table cell");
}

// A failing change keeps nothing; a change copies one story and one table and clamps the caret.
TEST_F(Tables, EditTableFrame) {
    std::uint64_t a = 0, b = 0;
    doc::StoryId other;
    open("x", {36, 36, 336, 576}, [&](doc::Document& d, doc::Story& st) {
        std::vector<std::vector<std::string>> rows{{"r0", "x"}, {"r1", "y"}, {"r2", "z"}, {"last", "w"}};
        a = st.table_at(st.insert_table(1, grid(++d.nextId, rows))).value();
        b = st.table_at(st.insert_table(0, grid(++d.nextId, {{"b"}}))).value();
        other = d.add_text_frame(doc::SpreadRef::doc(0), {400, 36, 500, 100}, d.layers.front().id, "z",
                                 doc::ParaFormat{})
                    ->second;
    });
    const table::TableTarget t = table::target(s, {{"table", a}}, "t").value();
    // Anchor 99 lies past the text "last" and row 3 is about to be deleted, so the clamp has both
    // an offset and a row to mend.
    caret(99, 1, doc::CellAddr{a, 3, 0});

    const engine::DocPtr before = st().doc;
    const doc::Selection sel = st().selection;
    const auto version = st().version;
    const auto next = before->nextId;
    // The row is deleted before the failure is returned, so the unchanged document, selection,
    // version and nextId prove that the callback worked on a copy which was thrown away.
    auto failed = table::edit_table(s, "table.merge", t, [](doc::Table& tb, const table::TableTarget&) {
        tb.delete_rows(0, 1);
        return std::expected<int, std::string>(std::unexpect, "cell range out of bounds");
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "invalid parameters for `table.merge`: cell range out of bounds");
    EXPECT_EQ(st().doc, before);
    EXPECT_EQ(st().selection, sel);
    EXPECT_EQ(st().version, version);
    EXPECT_EQ(st().doc->nextId, next);

    auto done = table::edit_table(s, "table.deleteRow", t, [](doc::Table& tb, const table::TableTarget& tt) {
        // A start and a count: rows 2 and 3 of the four go. Read as an inclusive range it would
        // leave three rows, not two.
        tb.delete_rows(2, 2);
        return std::expected<std::uint64_t, std::string>(tt.table);
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, a);
    EXPECT_GT(st().version, version);
    const doc::Document& now = *st().doc;
    // same_part() tells whether two documents share a part or hold separate copies. The edited
    // story and table `a` must be new, while the other story and table `b` must still be shared
    // with the old document.
    EXPECT_FALSE(doc::same_part(now.stories.at(story), before->stories.at(story)));
    EXPECT_TRUE(doc::same_part(now.stories.at(other), before->stories.at(other)));
    EXPECT_FALSE(doc::same_part(now.story(story)->tables.at(a), before->story(story)->tables.at(a)));
    EXPECT_TRUE(doc::same_part(now.story(story)->tables.at(b), before->story(story)->tables.at(b)));
    EXPECT_EQ(tab(a).rows.size(), 2u);
    // The caret left the removed row for the last row's cell, its offsets cut to "r1".
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 2, 1, frame, doc::CellAddr{a, 1, 0}}));
}

TEST_F(Tables, ClampSelection) {
    doc::Document d = engine::testing::document();
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 336, 576}, d.layers.front().id, "abc",
                                 doc::ParaFormat{});
    const doc::StoryId sid = made->second;
    doc::Story& st = *d.story_mut(sid);
    const std::uint64_t id = st.table_at(st.insert_table(3, grid(7, {{"top", "x"}, {"a", "bb"}}))).value();
    ASSERT_TRUE(st.table_mut(id)->merge({0, 0, 1, 0}));

    doc::Selection sel;
    // The range is out of bounds and reversed. Held to a 2 × 2 table, rows 5 and 0 become 1 and 0,
    // columns 4 and 1 become 1 and 1, and putting them in order gives rows 0 to 1 of column 1.
    sel.cells = doc::TableSel{sid, id, {5, 4, 0, 1}};
    sel.text = doc::TextSel{sid, 40, 2, std::nullopt, doc::CellAddr{id, 1, 0}};  // covered slot
    table::clamp_selection(d, sel);
    EXPECT_EQ(sel.cells->range, (doc::CellRange{0, 1, 1, 1}));
    const std::size_t merged = d.story(sid)->tables.at(id)->cells[0].text->text.size();
    // The caret moves from the covered slot to the cell covering it, and the limit is that cell's
    // text: "top", a line feed and "a" make 5, so 40 becomes 5 and 2 stays.
    EXPECT_EQ(sel.text, (doc::TextSel{sid, merged, 2, std::nullopt, doc::CellAddr{id, 0, 0}}));

    // A footnote caret stays as it is; a caret in a table the story no longer holds collapses.
    const doc::TextSel note{sid, 40, 41, std::nullopt, doc::CellAddr::footnote(1)};
    sel.text = note;
    table::clamp_selection(d, sel);
    EXPECT_EQ(sel.text, note);
    sel.text = doc::TextSel{sid, 40, 1, std::nullopt, doc::CellAddr{id + 100, 0, 0}};
    sel.cells = doc::TableSel{sid, id + 100, {0, 0, 0, 0}};
    table::clamp_selection(d, sel);
    // The caret falls back to the end of the story's text, keeping its story; the cell selection
    // has no such fallback and is dropped.
    EXPECT_EQ(sel.text, (doc::TextSel{sid, d.story(sid)->text.size(), d.story(sid)->text.size(), std::nullopt, {}}));
    EXPECT_FALSE(sel.cells);
    sel.text = doc::TextSel{doc::StoryId{999}, 4, 4, std::nullopt, doc::CellAddr{id, 0, 0}};
    table::clamp_selection(d, sel);
    // With no story to measure, the offsets go to 0 and the cell address is cleared, yet the story
    // id stays.
    EXPECT_EQ(sel.text, (doc::TextSel{doc::StoryId{999}, 0, 0, std::nullopt, {}}));
}

TEST_F(Tables, InsertDefaults) {
    open("ABCD");
    caret(2, 2);
    const auto r = run("table.insert");
    ASSERT_TRUE(r) << r.error().message();
    const std::uint64_t id = (*r)["table"];
    EXPECT_EQ(*r, (Value{{"story", story.value}, {"table", id}}));
    const doc::Table& t = tab(id);
    ASSERT_EQ(t.rows.size(), 4u);
    ASSERT_EQ(t.columns.size(), 4u);
    // Four columns share the 300 pt width of the text column: 300 / 4 = 75.
    for (const auto& c : t.columns) EXPECT_EQ(c.width, 75.0);
    for (const auto& row : t.rows) EXPECT_EQ(row, (doc::Row{3.0, doc::RowHeightMode::AtLeast, doc::RowKind::Body}));
    // The caret splits the paragraph, since the mark needs one of its own: "AB" before and "CD"
    // after.
    EXPECT_EQ(text().text, "AB\n\xEE\x80\x89\nCD");
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 0, 0, frame, doc::CellAddr{id, 0, 0}}));
    EXPECT_EQ(st().doc->nextId, id);

    // Selected text goes; nested tables are refused.
    caret(0, 0, doc::CellAddr{id, 1, 1});
    EXPECT_EQ(error("table.insert"), "invalid parameters for `table.insert`: tables can't be nested in cells");
    caret(0, 2);
    ASSERT_TRUE(run("table.insert"));
    EXPECT_EQ(text().text.substr(0, 4), "\xEE\x80\x89\n");
}

TEST_F(Tables, InsertCounts) {
    struct Case {
        const char* params;
        std::size_t header, body, footer, cols;
        double width;
    };
    // `rows` counts body rows and is held to 1 to 500, columns stop at 200 and header rows at 100.
    // The widths follow from dividing `width`, or else the frame's 300, by the columns, with a
    // floor of 3: 300 / 200 = 1.5 and 20 / 10 = 2 both become 3, while 101 / 2 stays 50.5. `cols`
    // wins over `columns` when both are given.
    const Case cases[] = {
        {R"({"rows": 0})", 0, 1, 0, 4, 75},
        {R"({"rows": 9999})", 0, 500, 0, 4, 75},
        {R"({"cols": 1000})", 0, 4, 0, 200, 3},
        {R"({"headerRows": 500, "footerRows": 2})", 100, 4, 2, 4, 75},
        {R"({"columns": 6})", 0, 4, 0, 6, 50},
        {R"({"columns": 6, "cols": 3})", 0, 4, 0, 3, 100},
        {R"({"cols": 10, "width": 20})", 0, 4, 0, 10, 3},
        {R"({"cols": 2, "width": -5})", 0, 4, 0, 2, 3},
        {R"({"cols": 2, "width": 101})", 0, 4, 0, 2, 50.5},
    };
    for (const Case& c : cases) {
        open("");
        caret(0, 0);
        const auto r = run("table.insert", engine::testing::params(c.params));
        ASSERT_TRUE(r) << c.params;
        const doc::Table& t = tab((*r)["table"]);
        EXPECT_EQ(t.head_rows(), c.header) << c.params;
        EXPECT_EQ(t.foot_rows(), c.footer) << c.params;
        EXPECT_EQ(t.rows.size(), c.header + c.body + c.footer) << c.params;
        ASSERT_EQ(t.columns.size(), c.cols) << c.params;
        EXPECT_EQ(t.columns[0].width, c.width) << c.params;
    }
    // A count that is no whole number is refused, not read as the default.
    for (const char* p : {R"({"rows": -2})", R"({"rows": 2.5})"}) {
        open("");
        caret(0, 0);
        const auto r = run("table.insert", engine::testing::params(p));
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error().message(), "invalid parameters for `table.insert`: `rows` must be a whole number, 0 or more") << p;
    }
}

TEST_F(Tables, InsertTakesFormatsAtTheCaret) {
    open("ABCD", {36, 36, 336, 576}, [](doc::Document&, doc::Story& st) {
        st.paras.mut(0).style = "Body";
        // The runs meet at offset 2, "Strong" over "AB" and "Em" over "CD", so a caret there could
        // take its format from either one.
        st.chars = {doc::CharRun{2, {"Strong", {}}}, doc::CharRun{2, {"Em", {}}}};
    });
    caret(2, 2);
    const auto r = run("table.insert", {{"rows", 1}, {"cols", 1}});
    ASSERT_TRUE(r);
    const doc::Cell& cell = tab((*r)["table"]).cells[0];
    EXPECT_EQ(cell.text->paras.at(0).style, "Body");
    EXPECT_FALSE(cell.text->paras.at(0).table);
    EXPECT_EQ(cell.text->chars.at(0).format.style, "Strong");  // the run ending at the caret
}

TEST_F(Tables, ColumnWidth) {
    // Second frame of a thread; a two-column frame; no frames.
    open("text", {36, 36, 336, 576}, [](doc::Document& d, doc::Story& st) {
        auto second = d.add_text_frame(doc::SpreadRef::doc(0), {36, 600, 236, 700}, d.layers.front().id, "",
                                       doc::ParaFormat{});
        ASSERT_TRUE(second);
        // Threading makes the story flow on into the second frame, which is 236 - 36 = 200 wide
        // against 300 for the first.
        ASSERT_TRUE(d.thread(st.frames.front(), second->first));
    });
    const doc::ItemId second = text().frames.at(1);
    EXPECT_EQ(table::column_width(s, doc::TextSel{story, 0, 0, second, {}}), 200.0);
    // Without a frame in the selection the story's first frame counts; an unknown story still gets
    // an answer, 300, instead of a failure.
    EXPECT_EQ(table::column_width(s, doc::TextSel{story, 0, 0, std::nullopt, {}}), 300.0);
    EXPECT_EQ(table::column_width(s, doc::TextSel{doc::StoryId{999}, 0, 0, std::nullopt, {}}), 300.0);

    open("two columns", {36, 36, 336, 576}, [](doc::Document& d, doc::Story& st) {
        d.item_mut(st.frames.front())->content.text()->options.columns = 2;  // gutter 12
    });
    EXPECT_EQ(table::column_width(s, doc::TextSel{story, 0, 0, std::nullopt, {}}), 144.0);
}

TEST_F(Tables, ConvertFromText) {
    open("a,b\n\nc, d ,e");
    // Offset 9 lies inside the third line, before ",e". The selection is widened to whole
    // paragraphs, so "e" is converted as well.
    caret(0, 9);
    const auto r = run("table.convertFromText", {{"columnSeparator", "comma"}});
    ASSERT_TRUE(r) << r.error().message();
    const std::uint64_t id = (*r)["table"];
    EXPECT_EQ(*r, (Value{{"rows", 3}, {"table", id}}));
    const doc::Table& t = tab(id);
    ASSERT_EQ(t.rows.size(), 3u);
    // The longest line sets the columns: "c, d ,e" has three, so "a,b" gets one empty cell and the
    // blank line a full row of them. Spaces around "d" are trimmed.
    ASSERT_EQ(t.columns.size(), 3u);
    std::vector<std::string> texts;
    for (const auto& c : t.cells) texts.push_back(c.text->text.str());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "", "", "", "", "c", "d", "e"}));
    EXPECT_EQ(text().text, "\xEE\x80\x89\n");  // the mark's paragraph is ended
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 0, 0, std::nullopt, {}}));

    // Offset 0 is now the table's anchor paragraph, so the caret counts as containing a table
    // though nothing is selected.
    caret(0, 0);
    EXPECT_EQ(error("table.convertFromText"),
              "invalid parameters for `table.convertFromText`: the selection contains a table");
    caret(0, 0, doc::CellAddr{id, 0, 0});
    EXPECT_EQ(error("table.convertFromText"),
              "invalid parameters for `table.convertFromText`: select text outside tables");
}

TEST_F(Tables, ConvertFromTextParagraphs) {
    struct Case {
        const char* content;
        std::uint64_t anchor, focus;
        std::size_t rows, cols;
        const char* after;  // the story, the mark shown as "#"
    };
    // No separator is given, so tabs split the cells. In the second and third texts the last line
    // feed is at offset 5: a focus of 6 is at the start of "s" and takes that line in, while 5
    // ends on "r" and leaves "s" behind.
    const Case cases[] = {
        {"x\n\ny", 2, 2, 1, 1, "x\n#\ny"},                   // caret in an empty paragraph
        {"p\tq\nr\ns", 0, 6, 3, 2, "#\n"},                      // ending after a line feed takes the next
        {"p\tq\nr\ns", 0, 5, 2, 2, "#\ns"},
        {"\xE2\x80\x83 a \xC2\xA0\tb\n", 0, 1, 1, 2, "#\n"},  // trimmed of every White_Space
    };
    for (const Case& c : cases) {
        open(c.content);
        caret(c.anchor, c.focus);
        const auto r = run("table.convertFromText");
        ASSERT_TRUE(r) << c.content;
        const doc::Table& t = tab((*r)["table"]);
        EXPECT_EQ(t.rows.size(), c.rows) << c.content;
        EXPECT_EQ(t.columns.size(), c.cols) << c.content;
        std::string shown = text().text.str();
        shown.replace(shown.find("\xEE\x80\x89"), 3, "#");
        EXPECT_EQ(shown, c.after) << c.content;
    }
    // Checks the last case, whose table id is the latest one given out, hence nextId. The spaces
    // around "a" go even where they are not ASCII.
    EXPECT_EQ(tab(st().doc->nextId).cells[0].text->text, "a");
}

TEST_F(Tables, ConvertFromTextRefusesGridsPastTheCellLimit) {
    // One line of 1,000 commas, then 1,000 short lines: 1,001 × 1,001 slots from 3,000 bytes.
    std::string wide(1000, ',');
    for (int i = 0; i < 1000; ++i) wide += "\nx";
    struct Case {
        std::string content;
        const char* refusal;  // empty: the table is made
    };
    // The limit is on rows times columns, and each refused case breaks it in a different shape:
    // 1001 × 1001 is about ten times over, 1 × 100001 is one over and 50001 × 2 is two over. The
    // accepted text has 1000 lines, and its closing line feed adds an empty one: 1001 rows of 3
    // columns, 3003 cells.
    const Case cases[] = {
        {wide, "1001 rows of 1001 columns is more than the 100000 cells a table holds"},
        {std::string(100'000, ','), "1 rows of 100001 columns is more than the 100000 cells a table holds"},
        {[] {
             std::string fits;
             for (int i = 0; i < 1000; ++i) fits += "a,b,c\n";
             return fits;
         }(),
         ""},
        {[] {
             std::string tall = "a,b";
             for (int i = 0; i < 50'000; ++i) tall += "\n";
             return tall;
         }(),
         "50001 rows of 2 columns is more than the 100000 cells a table holds"},
    };
    for (const Case& c : cases) {
        open(c.content);
        caret(0, c.content.size());
        const std::uint64_t before = st().doc->nextId;
        const auto r = run("table.convertFromText", {{"columnSeparator", "comma"}});
        if (*c.refusal) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), std::string("invalid parameters for `table.convertFromText`: ") + c.refusal);
            EXPECT_EQ(text().text.str(), c.content);
            EXPECT_EQ(st().doc->nextId, before);
        } else {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(tab((*r)["table"]).rows.size(), 1001u);
            EXPECT_EQ(tab((*r)["table"]).columns.size(), 3u);
        }
    }
}

TEST_F(Tables, ConvertToText) {
    const std::uint64_t id = open_table("xy", 1, {{"a", "b"}, {"c", "d"}});
    ASSERT_EQ(text().text, "x\n\xEE\x80\x89\ny");
    // The caret's cell does not narrow the command: the table is converted as a whole.
    caret(0, 0, doc::CellAddr{id, 1, 1});
    const auto r = run("table.convertToText");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, Value());
    EXPECT_EQ(text().text, "x\na\tb\nc\td\ny");
    EXPECT_TRUE(text().tables.empty());
    EXPECT_EQ(text().paras.size(), 4u);
    // The caret goes to the end of the converted text: 2 bytes for "x" and its line feed, 4 for
    // the first row and 3 for the second make 9.
    EXPECT_EQ(st().selection.text, (doc::TextSel{story, 9, 9, std::nullopt, {}}));
}

TEST_F(Tables, DeleteRanges) {
    struct Case {
        const char* content;
        std::size_t at;
        const char* after;
        std::uint64_t caret;
    };
    // A table at the end of the text takes the line feed before it along, so "ab" at 2 comes back
    // as "ab" with the caret at 2 and no empty paragraph left over. In the middle one line feed
    // must stay, or "ab" and "cd" would join into one paragraph.
    const Case cases[] = {
        {"ab\n", 3, "ab", 2},    // anchor paragraph before the final empty paragraph: both go
        {"ab\ncd", 3, "ab\ncd", 3},  // in the middle: the caret at the next paragraph's start
        {"", 0, "", 0},
        {"ab", 2, "ab", 2},
    };
    for (const Case& c : cases) {
        const std::uint64_t id = open_table(c.content, c.at, {{"q"}});
        const std::string before = text().text.str();
        caret(0, 0, doc::CellAddr{id, 0, 0});
        const auto r = run("table.delete");
        ASSERT_TRUE(r) << c.content;
        EXPECT_EQ(text().text, c.after) << before;
        EXPECT_TRUE(text().tables.empty());
        EXPECT_EQ(st().selection.text, (doc::TextSel{story, c.caret, c.caret, std::nullopt, {}})) << before;
    }
}

TEST_F(Tables, GetGolden) {
    const std::uint64_t id = open_table("", 0, {{"a", "b"}, {"c", "d"}});
    {
        doc::Document d = st().doc->clone();
        doc::Table& t = *d.story_mut(story)->table_mut(id);
        ASSERT_TRUE(t.merge({0, 0, 0, 1}));
        t.rows[1].kind = doc::RowKind::Footer;
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    st().selection = {};
    const engine::DocPtr before = st().doc;
    const auto version = st().version;
    const auto undo = st().history.undo.size();
    // The rows narrow just `range`; the golden text still lists the cells of both rows. It has
    // three entries for four slots, since the slot covered by the merge is left out and the first
    // cell reports a colSpan of 2.
    const auto r = run("table.get", {{"table", id}, {"rows", {1, 1}}});
    ASSERT_TRUE(r) << r.error().message();
    // Checked against json.dumps(sort_keys=True).
    const std::string golden = fmt::format(
        R"({{"anchor":0,"cells":[{{"col":0,"colSpan":2,"fill":"[None]","insets":[4.0,4.0,4.0,4.0],"row":0,"rowSpan":1,"style":"","text":"a\nb","vj":"top"}},{{"col":0,"colSpan":1,"fill":"[None]","insets":[4.0,4.0,4.0,4.0],"row":1,"rowSpan":1,"style":"","text":"c","vj":"top"}},{{"col":1,"colSpan":1,"fill":"[None]","insets":[4.0,4.0,4.0,4.0],"row":1,"rowSpan":1,"style":"","text":"d","vj":"top"}}],"columns":[{{"width":150.0}},{{"width":150.0}}],"footerRows":1,"headerRows":0,"options":{{"border":{{"color":"[Black]","kind":{{"kind":"solid"}},"tint":1.0,"weight":1.0}},"direction":"leftToRight","repeatFooter":true,"repeatHeader":true,"spaceAfter":-4.0,"spaceBefore":4.0}},"range":{{"c0":0,"c1":1,"r0":1,"r1":1}},"rows":[{{"height":3.0,"kind":"body","mode":"atLeast"}},{{"height":3.0,"kind":"footer","mode":"atLeast"}}],"story":{},"style":"","table":{}}})",
        story.value, id);
    EXPECT_EQ(r->dump(), golden);
    EXPECT_EQ(st().doc, before);
    EXPECT_EQ(st().version, version);
    EXPECT_EQ(st().history.undo.size(), undo);

    // Through the table paragraph, the anchor is found; a mark-less table answers null.
    caret(0, 0);
    EXPECT_EQ((*run("table.get"))["range"], (Value{{"c0", 0}, {"c1", 1}, {"r0", 0}, {"r1", 1}}));
    {
        doc::Document d = st().doc->clone();
        // Takes the reference off the paragraph while the story keeps the table, so the table can
        // be read by id but has no anchor position.
        d.story_mut(story)->paras.mut(0).table.reset();
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    EXPECT_EQ((*run("table.get", {{"table", id}}))["anchor"], Value());
    EXPECT_EQ(error("table.get", {{"table", id + 5}}), fmt::format("invalid parameters for `table.get`: no table {}", id + 5));
}

// Tables made in the endnote story would vanish when the story is rebuilt after the edit.
TEST_F(Tables, EndnoteStoryRefused) {
    // Naming the story as the endnote story is what triggers the refusals below; its text plays no
    // part.
    open("notes", {36, 36, 336, 576}, [](doc::Document& d, doc::Story& st) { d.endnoteStory = st.id; });
    caret(0, 0);
    const auto before = st().doc;
    for (const char* id : {"table.insert", "table.convertFromText"})
        EXPECT_EQ(error(id), fmt::format("invalid parameters for `{}`: the endnote frame lists the endnotes", id));
    EXPECT_EQ(st().doc, before);
}

}  // namespace tables_test
