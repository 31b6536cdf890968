#include "compose/caret.h"

#include <gtest/gtest.h>

#include <random>

#include "compose/notes.h"
#include "compose/table.h"
#include "faces.h"

namespace caret_test {

using namespace brivane;
using namespace brivane::compose;

namespace {

// A glyph of `len` bytes at story offset `at` of a line starting at `line_start`.
PlacedGlyph glyph(std::size_t line_start, std::size_t at, std::size_t len, double x, double advance,
                  bool rtl = false) {
    PlacedGlyph g{.face = fonts::FaceRef::of(compose_test::serif())};
    g.offset = static_cast<std::uint32_t>(at - line_start);
    g.byte_len = static_cast<std::uint32_t>(len);
    g.x = x;
    g.advance = advance;
    g.rtl = rtl;
    return g;
}

// A left-to-right line of one-byte glyphs, 10 pt each from `left`, over [start, end).
Line ltr_line(std::size_t start, std::size_t end, double baseline, bool para_last, double left = 0,
              std::uint32_t column = 0) {
    std::vector<PlacedGlyph> gs;
    for (std::size_t o = start; o < end; ++o) gs.push_back(glyph(start, o, 1, left + 10.0 * double(o - start), 10));
    Line l;
    l.glyphs = LineGlyphs(std::move(gs));
    l.raw_start = start;
    l.raw_end = end;
    l.baseline = baseline;
    l.ascent = 9;
    l.descent = 3;
    l.left = left;
    l.right = left + 100;
    l.end_x = left + 10.0 * double(end - start);
    l.para_last = para_last;
    l.column = column;
    return l;
}

FrameText frame_of(std::vector<Line> lines, std::size_t columns = 1) {
    FrameText f;
    f.lines = std::move(lines);
    for (std::size_t c = 0; c < columns; ++c) f.columns.push_back({c * 112.0, 0, c * 112.0 + 100, 500});
    if (!f.lines.empty()) {
        f.start = f.lines.first_byte(f.lines.front());
        f.end = f.lines.end_byte(f.lines.back());
    }
    return f;
}

}  // namespace

TEST(Caret, LineOfOffset) {
    // "aaaaaaaaaa|bbbbbbbbb\n" then "cc": a soft break at 10, a paragraph end at 19.
    ComposedStory cs;
    cs.frames.push_back(frame_of({ltr_line(0, 10, 12, false), ltr_line(10, 19, 26, true)}));
    cs.frames.push_back(frame_of({ltr_line(20, 22, 12, true)}));
    cs.overset = 22;
    struct Case {
        std::size_t o;
        std::optional<CaretPos> want;
    };
    const Case cases[] = {
        {0, CaretPos{0, 0, 12, 9, 3}},
        {10, CaretPos{0, 0, 26, 9, 3}},   // soft break: start of the next line
        {19, CaretPos{0, 90, 26, 9, 3}},  // paragraph end: end of its last line
        {20, CaretPos{1, 0, 12, 9, 3}},
        {22, CaretPos{1, 20, 12, 9, 3}},
        {23, std::nullopt},  // overset
    };
    for (const Case& c : cases) EXPECT_EQ(caret(cs, c.o), c.want) << c.o;
}

TEST(Caret, Ligatures) {
    Line l;
    l.raw_start = 0;
    l.raw_end = 3;
    for (bool rtl : {false, true}) {
        l.glyphs = LineGlyphs({glyph(0, 0, 3, 100, 30, rtl)});
        const FrameLines lines{l};
        EXPECT_DOUBLE_EQ(caret_x(lines, lines[0], 1), rtl ? 120 : 110);
    }
}

TEST(Caret, StopsAndHits) {
    Line l = ltr_line(5, 8, 20, false);
    l.glyphs = LineGlyphs({glyph(5, 5, 1, 0, 10), glyph(5, 6, 0, 10, 4), glyph(5, 6, 2, 14, 10)});
    l.end_x = 24;
    const FrameLines lines{l};
    const std::vector<CaretStop> stops = caret_stops(lines, lines[0]);
    EXPECT_EQ(stops, (std::vector<CaretStop>{{5, 0}, {6, 14}, {8, 24}}));  // no stop on the leader

    ComposedStory cs;
    cs.frames.push_back(frame_of({l}));
    struct Case {
        double x;
        std::size_t want;
    };
    const Case cases[] = {{-50, 5}, {4.9, 5}, {5, 6}, {18.9, 6}, {19, 8}, {500, 8}};
    for (const Case& c : cases) EXPECT_EQ(hit(cs, 0, c.x, 20), c.want) << c.x;
    EXPECT_EQ(hit(cs, 1, 0, 0), std::nullopt);
    cs.frames.push_back(FrameText{});
    cs.frames.back().start = 8;
    EXPECT_EQ(hit(cs, 1, 0, 0), 8u);
}

TEST(Caret, HitBandOnlyWithColumns) {
    // Line 0 in column 0 (0..100), line 1 in column 1 (140..240), both on baseline 20.
    for (std::size_t columns : {1u, 2u}) {
        ComposedStory cs;
        cs.frames.push_back(frame_of({ltr_line(0, 5, 20, true), ltr_line(6, 11, 20, true, 140, 1)}, columns));
        const auto o = hit(cs, 0, 125, 20);
        ASSERT_TRUE(o);
        // 25 pt right of line 0: only the single-column frame picks it.
        EXPECT_EQ(*o, columns == 1 ? 5u : 6u) << columns;
    }
}

TEST(Caret, VisualStep) {
    // An Arabic word of three two-byte letters, visual order: offset 4 at x 0, 2 at 10, 0 at 20.
    Line ar;
    ar.raw_start = 0;
    ar.raw_end = 6;
    ar.end_x = 30;
    ar.para_last = true;
    ar.glyphs = LineGlyphs({glyph(0, 4, 2, 0, 10, true), glyph(0, 2, 2, 10, 10, true), glyph(0, 0, 2, 20, 10, true)});
    ComposedStory cs;
    cs.frames.push_back(frame_of({ar}));
    EXPECT_DOUBLE_EQ(caret(cs, 0)->x, 30);  // the word starts at its right edge
    EXPECT_DOUBLE_EQ(caret(cs, 6)->x, 0);   // and ends at its left edge
    EXPECT_EQ(visual_step(cs, 0, true), 2u);
    EXPECT_EQ(visual_step(cs, 0, false), std::nullopt);
    EXPECT_EQ(visual_step(cs, 4, false), 2u);
    EXPECT_TRUE(line_rtl(cs, 2));
    EXPECT_EQ(hit(cs, 0, 1, 0), 6u);
    EXPECT_EQ(hit(cs, 0, 29, 0), 0u);

    ComposedStory latin;
    latin.frames.push_back(frame_of({ltr_line(0, 5, 12, true)}));
    EXPECT_EQ(visual_step(latin, 2, true), std::nullopt);
    EXPECT_FALSE(line_rtl(latin, 2));
}

TEST(Caret, BisectionMatchesWalk) {
    // A large composition: paragraphs of random line counts over many frames, with empty
    // paragraphs, empty frames and table placeholders sharing one range.
    std::mt19937 rng(7);
    ComposedStory cs;
    std::size_t pos = 0;
    for (int f = 0; f < 300; ++f) {
        FrameText ft;
        const int lines = int(rng() % 12);
        for (int i = 0; i < lines; ++i) {
            const std::size_t len = rng() % 5 == 0 ? 0 : 1 + rng() % 40;
            const bool last = rng() % 3 == 0 || len == 0;
            Line l = ltr_line(pos, pos + len, 12.0 * i, last);
            if (rng() % 20 == 0) {  // a table of two fragments over the mark's three bytes
                l = ltr_line(pos, pos + 3, 12.0 * i, false);
                ft.lines.push_back(l);
                l.para_last = true;
                ft.lines.push_back(l);
                pos += 4;
                continue;
            }
            ft.lines.push_back(l);
            pos += len + (last ? 1 : 0);
        }
        ft.start =
            ft.lines.empty() ? (cs.frames.empty() ? 0 : cs.frames.back().end) : ft.lines.first_byte(ft.lines.front());
        ft.end = ft.lines.empty() ? ft.start : ft.lines.end_byte(ft.lines.back());
        cs.frames.push_back(std::move(ft));
    }
    ASSERT_GT(pos, 10000u);
    for (std::size_t o = 0; o <= pos + 2; ++o) ASSERT_EQ(line_of(cs, o), line_of_walk(cs, o)) << o;
}

TEST(Caret, CellsAndNotes) {
    // A header cell repeated on a second fragment; an empty cell; a note.
    auto text = std::make_shared<ComposedStory>();
    text->frames.push_back(frame_of({ltr_line(0, 4, 10, true)}));
    auto empty = std::make_shared<ComposedStory>();
    empty->frames.push_back(FrameText{});

    auto cell = [](std::shared_ptr<const ComposedStory> c, std::size_t row, std::size_t col, geom::Rect rect,
                   bool repeated) {
        PlacedCell pc;
        pc.composed = std::move(c);
        pc.row = row;
        pc.col = col;
        pc.rect = rect;
        pc.origin = {rect.x0 + 2, rect.y0 + 2};
        pc.repeated = repeated;
        return pc;
    };
    ComposedStory cs;
    for (int f = 0; f < 2; ++f) {
        FrameText ft;
        TableFrag frag;
        frag.table = 9;
        frag.rect = {0, 100, 200, 140};
        frag.cells.push_back(cell(text, 0, 0, {0, 100, 100, 120}, f == 1));
        frag.cells.push_back(cell(empty, 0, 1, {100, 100, 200, 120}, f == 1));
        ft.tables.push_back(frag);
        cs.frames.push_back(ft);
    }
    PlacedNote note;
    note.id = 42;
    note.composed = text;
    note.origin = {0, 600};
    note.rect = {0, 600, 100, 620};
    cs.frames[1].notes.push_back(note);

    EXPECT_EQ(table::cell_caret(cs, 9, 0, 0, 1), (CaretPos{0, 12, 112, 9, 3}));
    EXPECT_EQ(table::cell_caret(cs, 9, 0, 1, 0), (CaretPos{0, 102, 112, 9, 3}));  // 10 below the origin
    EXPECT_EQ(table::cell_caret(cs, 9, 1, 0, 0), std::nullopt);
    EXPECT_EQ(table::cell_caret(cs, 8, 0, 0, 0), std::nullopt);
    EXPECT_EQ(table::hit_cell(cs, 1, 25, 110), (table::CellHit{9, 0, 0, 2}));
    EXPECT_EQ(table::hit_cell(cs, 1, 150, 110), (table::CellHit{9, 0, 1, 0}));
    EXPECT_EQ(table::hit_cell(cs, 1, 200, 110), std::nullopt);  // half-open
    EXPECT_EQ(table::hit_cell(cs, 2, 25, 110), std::nullopt);
    EXPECT_EQ(notes::note_caret(cs, 42, 4), (CaretPos{1, 40, 610, 9, 3}));
    EXPECT_EQ(notes::note_caret(cs, 7, 0), std::nullopt);
    EXPECT_EQ(notes::hit_note(cs, 1, 12, 605), (notes::NoteHit{42, 1}));
    EXPECT_EQ(notes::hit_note(cs, 0, 15, 605), std::nullopt);
}

}  // namespace caret_test
