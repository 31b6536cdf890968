#include "compose/table.h"

#include <gtest/gtest.h>

#include <string>

#include "doc/attrs/para_attrs.h"

namespace table_test {

using namespace brivane;
using namespace brivane::compose;

namespace {

// Stands in for composing a cell: the cell text "h" gives one line whose bottom is at h (an empty
// text gives no lines); the text "n:h" gives n lines of h / n each.
std::shared_ptr<const ComposedStory> fake_cell(const doc::Story& story, const FrameSpec& frame) {
    auto cs = std::make_shared<ComposedStory>();
    FrameText ft;
    ft.columns = frame.columns();
    if (!story.text.empty()) {
        std::size_t n = 1;
        std::string t = story.text.str();
        if (auto colon = t.find(':'); colon != std::string::npos) {
            n = std::stoul(t.substr(0, colon));
            t = t.substr(colon + 1);
        }
        const double h = std::stod(t);
        for (std::size_t i = 1; i <= n; ++i) {
            Line l;
            l.descent = 2;
            l.baseline = h * double(i) / double(n) - 2;
            l.raw_end = 1;
            ft.lines.push_back(l);
        }
        ft.depth = h;
    }
    cs->frames.push_back(std::move(ft));
    return cs;
}

const table::ComposeCells compose_in_order = [](std::span<const table::CellJob> jobs) {
    std::vector<std::shared_ptr<const ComposedStory>> out;
    for (const auto& j : jobs) out.push_back(fake_cell(*j.story, j.frame));
    return out;
};

// Frames of one column each, `width` wide and `height` tall.
struct Frames {
    std::vector<FrameSpec> frames;
    std::vector<std::vector<geom::Rect>> columns;
    std::vector<FrameText> out;
    ComposeOptions options;

    Frames(std::size_t n, double width, double height) {
        for (std::size_t i = 0; i < n; ++i) {
            FrameSpec f;
            f.rect = {0, 0, width, height};
            frames.push_back(f);
            columns.push_back({f.rect});
            out.push_back(FrameText{});
        }
    }
    table::Target target() { return {frames, columns, out, options, compose_in_order, {}}; }
};

// A table of `rows` body rows and `cols` columns, `width` wide in all, cells without insets or
// strokes, each holding "10".
doc::Table grid(std::size_t rows, std::size_t cols, double width, std::size_t head = 0, std::size_t foot = 0) {
    doc::Table t = doc::Table::new_(5, rows, cols, head, foot, width);
    for (auto& c : t.cells) {
        c.insets = {0, 0, 0, 0};
        c.text.mut().text = "10";
    }
    for (auto& r : t.rows) r.height = 0;
    t.options.spaceBefore = 0;
    t.options.spaceAfter = 0;
    return t;
}

doc::Cell& cell(doc::Table& t, std::size_t r, std::size_t c) { return t.cells[r * t.columns.size() + c]; }

std::vector<std::size_t> rows_of(const TableFrag& f) {
    std::vector<std::size_t> rows;
    for (const auto& c : f.cells)
        if (c.col == 0) rows.push_back(c.row);
    return rows;
}

}  // namespace

TEST(TableLayout, WidthsShrinkNeverGrow) {
    struct Case {
        double width;
        doc::Align align;
        double left, right;
    };
    const Case cases[] = {
        {600, doc::Align::Left, 0, 400},
        {200, doc::Align::Center, 100, 300},
        {200, doc::Align::Right, 200, 400},
        {200, doc::Align::FullyJustified, 0, 200},
    };
    for (const Case& c : cases) {
        Frames s(1, 400, 500);
        doc::ParaProps props;
        props.align = c.align;
        table::Cursor cur;
        ASSERT_TRUE(table::place_table(grid(1, 3, c.width), 7, 2, props, cur, s.target()));
        const TableFrag& f = s.out[0].tables.at(0);
        EXPECT_DOUBLE_EQ(f.rect.x0, c.left) << c.width;
        EXPECT_DOUBLE_EQ(f.rect.x1, c.right) << c.width;
        EXPECT_NEAR(f.cells[1].rect.x0 - f.cells[0].rect.x0, (c.right - c.left) / 3, 1e-9);
    }
}

TEST(TableLayout, RowHeights) {
    // "exactly" 20 holding 50 stays 20 and cuts; "atLeast" grows to 50 plus the insets.
    doc::Table t = grid(2, 1, 100);
    t.rows[0] = {20, doc::RowHeightMode::Exactly, doc::RowKind::Body};
    t.rows[1] = {20, doc::RowHeightMode::AtLeast, doc::RowKind::Body};
    cell(t, 0, 0).text.mut().text = "5:50";
    cell(t, 1, 0).text.mut().text = "50";
    cell(t, 1, 0).insets = {3, 0, 2, 0};
    Frames s(1, 400, 500);
    table::Cursor cur;
    ASSERT_TRUE(table::place_table(t, 0, 0, doc::ParaProps{}, cur, s.target()));
    const TableFrag& f = s.out[0].tables.at(0);
    EXPECT_DOUBLE_EQ(f.cells[0].rect.height(), 20);
    EXPECT_TRUE(f.cells[0].overflow);
    EXPECT_EQ(f.cells[0].composed->frames[0].lines.size(), 2u);  // lines ending by 20.01
    EXPECT_DOUBLE_EQ(f.cells[1].rect.height(), 55);
    EXPECT_FALSE(f.cells[1].overflow);
    EXPECT_DOUBLE_EQ(cur.prev_baseline, 75);

    // A cell over rows 1-3, each "atLeast" 10, needing 45 makes row 3 25 high.
    doc::Table span = grid(4, 2, 100);
    for (auto& r : span.rows) r.height = 10;
    for (auto& c : span.cells) c.text.mut().text = "";
    cell(span, 1, 0).rowSpan = 3;
    cell(span, 1, 0).text.mut().text = "45";
    Frames s2(1, 400, 500);
    table::Cursor cur2;
    ASSERT_TRUE(table::place_table(span, 0, 0, doc::ParaProps{}, cur2, s2.target()));
    const auto& cells = s2.out[0].tables.at(0).cells;
    std::vector<double> heights;
    for (const auto& c : cells)
        if (c.col == 1) heights.push_back(c.rect.height());
    EXPECT_EQ(heights, (std::vector<double>{10, 10, 10, 25}));
    EXPECT_DOUBLE_EQ(cells[2].rect.height(), 45);  // the spanning cell
}

TEST(TableLayout, Breaking) {
    struct Case {
        const char* name;
        double start_y;  // the cursor's last baseline; negative for an empty column
        bool repeat;
        std::vector<std::vector<std::size_t>> frags;  // rows per fragment
        std::vector<std::vector<bool>> repeated;
    };
    // 1 head, 4 body rows, 1 foot; rows 10 high; columns 45 high hold the head, two body rows
    // and the foot.
    const Case cases[] = {
        {"repeat", -1, true, {{0, 1, 2, 5}, {0, 3, 4, 5}}, {{0, 0, 0, 1}, {1, 0, 0, 0}}},
        {"no repeat", -1, false, {{0, 1, 2}, {3, 4, 5}}, {{0, 0, 0}, {0, 0, 0}}},
        // Mid-column, the first body group does not fit: the table moves whole.
        {"moves whole", 25, true, {{0, 1, 2, 5}, {0, 3, 4, 5}}, {{0, 0, 0, 1}, {1, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        doc::Table t = grid(4, 1, 100, 1, 1);
        t.options.repeatHeader = t.options.repeatFooter = c.repeat;
        Frames s(3, 100, 45);
        table::Cursor cur;
        if (c.start_y >= 0) {
            cur.has_content = true;
            cur.prev_baseline = c.start_y;
        }
        ASSERT_TRUE(table::place_table(t, 3, 1, doc::ParaProps{}, cur, s.target())) << c.name;
        std::vector<std::vector<std::size_t>> frags;
        std::vector<std::vector<bool>> repeated;
        const std::size_t first = c.start_y >= 0 ? 1 : 0;
        if (c.start_y >= 0) {
            EXPECT_TRUE(s.out[0].tables.empty()) << c.name;
            EXPECT_TRUE(s.out[0].lines.empty()) << c.name;
        }
        for (std::size_t f = first; f < s.out.size(); ++f) {
            for (const auto& frag : s.out[f].tables) {
                frags.push_back(rows_of(frag));
                repeated.emplace_back();
                for (const auto& cell : frag.cells) repeated.back().push_back(cell.repeated);
                EXPECT_EQ(frag.first_fragment, f == first) << c.name;
                EXPECT_EQ(frag.line, s.out[f].lines.size() - 1);
                const Line& l = s.out[f].lines.back();
                EXPECT_EQ(s.out[f].lines.first_byte(l), 3u);
                EXPECT_EQ(s.out[f].lines.end_byte(l), 6u);
                EXPECT_DOUBLE_EQ(l.baseline, frag.rect.y1);
                EXPECT_EQ(l.para_first, frag.first_fragment);
                EXPECT_EQ(l.para_last, frag.last_fragment);
            }
        }
        EXPECT_EQ(frags, c.frags) << c.name;
        EXPECT_EQ(repeated, c.repeated) << c.name;
        EXPECT_TRUE(cur.has_content);
        EXPECT_EQ(cur.frame, first + c.frags.size() - 1) << c.name;
    }
}

TEST(TableLayout, NoRoom) {
    struct Case {
        const char* name;
        doc::Table table;
        std::size_t frames;
    };
    doc::Table tall = grid(3, 1, 100);
    cell(tall, 1, 0).text.mut().text = "200";  // taller than every column
    doc::Table empty_rows = grid(1, 1, 100);
    empty_rows.rows.clear();
    doc::Table empty_cols = grid(1, 1, 100);
    empty_cols.columns.clear();
    const Case cases[] = {{"tall", tall, 3}, {"no rows", empty_rows, 1}, {"no columns", empty_cols, 1}, {"no frames", grid(1, 1, 100), 0}};
    for (const Case& c : cases) {
        Frames s(c.frames, 100, 45);
        table::Cursor cur;
        EXPECT_FALSE(table::place_table(c.table, 0, 0, doc::ParaProps{}, cur, s.target())) << c.name;
    }
    // Row 0 stays in frame 0; row 1 never fits.
    Frames s(3, 100, 45);
    table::Cursor cur;
    EXPECT_FALSE(table::place_table(tall, 0, 0, doc::ParaProps{}, cur, s.target()));
    ASSERT_EQ(s.out[0].tables.size(), 1u);
    EXPECT_EQ(rows_of(s.out[0].tables[0]), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(s.out[1].tables.empty());
}

TEST(TableLayout, SpaceAroundAndWidthsAtLeastOne) {
    doc::Table t = grid(1, 2, 0);
    t.columns[0].width = -20;
    t.columns[1].width = 0;
    t.options.spaceBefore = 6;
    t.options.spaceAfter = 9;
    Frames s(1, 100, 100);
    table::Cursor cur;
    cur.has_content = true;
    cur.prev_baseline = 20;
    cur.prev_descent = 2;
    cur.pending = 3;
    std::vector<double> widths;
    const table::ComposeCells record = [&](std::span<const table::CellJob> jobs) {
        for (const auto& j : jobs) widths.push_back(j.frame.rect.width());
        return compose_in_order(jobs);
    };
    table::Target target{s.frames, s.columns, s.out, s.options, record, {}};
    ASSERT_TRUE(table::place_table(t, 0, 0, doc::ParaProps{}, cur, target));
    EXPECT_EQ(widths, (std::vector<double>{1, 1}));
    EXPECT_DOUBLE_EQ(s.out[0].tables[0].rect.y0, 31);
    EXPECT_DOUBLE_EQ(cur.pending, 9);
    EXPECT_DOUBLE_EQ(cur.prev_descent, 0);
}

TEST(TableEmit, FillsJustificationDirectionStrokes) {
    // 1 head row and 5 body rows, 2 columns of 50.
    doc::Table t = grid(5, 2, 100, 1, 0);
    t.options.altRows = doc::AltFills{1, "Grey", 0.5f, 1, "[None]", 1, 1, 1};
    t.options.altCols = doc::AltFills{1, "Blue", 1, 1, "[None]", 1, 0, 0};
    t.options.direction = doc::TextDirection::RightToLeft;
    t.options.border = doc::CellStroke{2, "Red", 1, {}};
    for (auto& c : t.cells)
        c.look.mut().strokes = {doc::CellStroke{1, "Black", 1, {}}, doc::CellStroke{0, "Black", 1, {}},
                                doc::CellStroke{1, "[None]", 1, {}}, doc::CellStroke{1, "Black", 1, {}}};
    cell(t, 0, 1).look.mut().borderOverrides = {true, false, false, false};
    for (auto& r : t.rows) r.height = 40;
    cell(t, 1, 0).vj = doc::VerticalJustification::Center;
    cell(t, 2, 0).vj = doc::VerticalJustification::Bottom;
    Frames s(1, 100, 1000);
    table::Cursor cur;
    ASSERT_TRUE(table::place_table(t, 0, 0, doc::ParaProps{}, cur, s.target()));
    const TableFrag& f = s.out[0].tables.at(0);
    ASSERT_EQ(f.cells.size(), 12u);
    std::vector<std::string> fills;
    for (const auto& c : f.cells) fills.push_back(c.fill.value_or("-"));
    // Head row none; body row 0 and 4 skipped by the rows, so the columns' blue in column 0;
    // rows 1 and 3 grey; row 2 falls through to the columns.
    EXPECT_EQ(fills, (std::vector<std::string>{"-", "-", "Blue", "-", "Grey", "Grey", "Blue", "-", "Grey", "Grey",
                                               "Blue", "-"}));
    // Column 0 is the rightmost.
    EXPECT_DOUBLE_EQ(f.cells[0].rect.x0, 50);
    EXPECT_DOUBLE_EQ(f.cells[1].rect.x0, 0);
    // Text 10 high in 40: centre 15 down, bottom 30.
    EXPECT_DOUBLE_EQ(f.cells[2].origin.y - f.cells[2].content.y0, 15);
    EXPECT_DOUBLE_EQ(f.cells[4].origin.y - f.cells[4].content.y0, 30);
    EXPECT_DOUBLE_EQ(f.cells[0].origin.y, f.cells[0].content.y0);
    // Head row: the border on top except where the cell overrides it; no weightless left edges;
    // inner bottoms are drawn by the cells below; the right edge at the table's edge only.
    auto top_of = [&](std::size_t k) {
        for (const auto& st : f.strokes)
            if (st.y0 == st.y1 && st.y0 == f.cells[k].rect.y0 && st.x0 == f.cells[k].rect.x0) return st.color;
        return std::string("-");
    };
    EXPECT_EQ(top_of(0), "Red");
    EXPECT_EQ(top_of(1), "Black");
    EXPECT_EQ(top_of(2), "Black");
    std::size_t bottoms = 0, verticals = 0;
    for (const auto& st : f.strokes) {
        if (st.y0 == st.y1 && st.y0 == f.rect.y1) ++bottoms;
        if (st.x0 == st.x1) ++verticals;
    }
    EXPECT_EQ(bottoms, 2u);     // the table border under the last row
    EXPECT_EQ(verticals, 12u);  // every row: border on the left edge, border on the right edge
}

}  // namespace table_test
