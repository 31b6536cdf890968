// Keeps, tables, footnotes and anchored objects as the story pipeline places them.

#include <gtest/gtest.h>

#include <thread>

#include "compose/caret.h"
#include "compose/pool.h"
#include "compose/story.h"
#include "compose/notes.h"
#include "compose/table.h"
#include "doc/styles/styles.h"
#include "docs.h"
#include "fonts/fontdb.h"

namespace compose_parts_test {

using namespace brivane;
using namespace brivane::compose;
using namespace compose_test;

namespace {

const std::string TABLE(doc::mark_text(doc::TABLE_MARK));
const std::string NOTE(doc::mark_text(doc::FOOTNOTE_MARK));

// `text` in threaded frames of 8 × `height` (one word a line, 10 pt), on successive pages.
struct Narrow {
    doc::Document d = pages_doc(4);
    doc::StoryId story;

    Narrow(const std::string& text, std::size_t frames, double height, double width = 8) {
        std::optional<doc::ItemId> prev;
        for (std::size_t k = 0; k < frames; ++k)
            prev = add_frame(d, k, {36, 36, 36 + width, 36 + height}, k == 0 ? text : "", prev);
        story = story_of(d, *prev);
        for (auto& style : doc::make_mut(d.styles).paragraph) style.chars.size = 10.0;
    }
    doc::ParaAttrs& para(std::size_t i) { return d.story_mut(story)->paras.mut(i).para.mut(); }
    doc::Story& text() { return *d.story_mut(story); }
    ComposedStory compose() const { return compose_story(d, story); }
};

// Lines per frame.
std::vector<std::size_t> counts(const ComposedStory& c) {
    std::vector<std::size_t> out;
    for (const FrameText& f : c.frames) out.push_back(f.lines.size());
    return out;
}

// Which paragraphs have lines marked as breaking their keeps.
std::vector<std::size_t> violations(const ComposedStory& c) {
    std::vector<std::size_t> out;
    for (const FrameText& f : c.frames)
        for (const Line& l : f.lines)
            if (l.keep_violation && (out.empty() || out.back() != f.lines.para_of(l)))
                out.push_back(f.lines.para_of(l));
    return out;
}

// Five lines of 10 pt text fit a frame 60 high.
constexpr double FIVE_LINES = 62;

}  // namespace

TEST(ComposeParts, KeepRules) {
    {
        Narrow plain("a b c d e f", 2, FIVE_LINES);
        ASSERT_EQ(counts(plain.compose()), (std::vector<std::size_t>{5, 1}));
    }
    {
        // keepLast 2: one more line goes along.
        Narrow n("a b c d e f", 2, FIVE_LINES);
        n.para(0).keepLinesTogether = true;
        n.para(0).keepAllLines = false;
        const ComposedStory c = n.compose();
        EXPECT_EQ(counts(c), (std::vector<std::size_t>{4, 2}));
        EXPECT_FALSE(c.overset);
        EXPECT_TRUE(violations(c).empty());
    }
    {
        // A two-line paragraph keeping its first two lines, whose first line is a column's last.
        Narrow n("a b c d\ne f", 2, FIVE_LINES);
        n.para(1).keepLinesTogether = true;
        n.para(1).keepAllLines = false;
        EXPECT_EQ(counts(n.compose()), (std::vector<std::size_t>{4, 2}));
    }
    {
        // A chain of three headings keeping with the next paragraph moves with it.
        Narrow n("a b\nh\nh\nh\nx y", 2, FIVE_LINES);
        for (std::size_t i = 1; i <= 3; ++i) n.para(i).keepWithNext = 1;
        const ComposedStory c = n.compose();
        EXPECT_EQ(counts(c), (std::vector<std::size_t>{2, 5}));
        EXPECT_TRUE(violations(c).empty());
    }
    {
        // Keeping all lines of a paragraph taller than a column: it flows on and is marked.
        Narrow n("a b c d e f g", 2, FIVE_LINES);
        n.para(0).keepLinesTogether = true;
        const ComposedStory c = n.compose();
        EXPECT_EQ(counts(c), (std::vector<std::size_t>{5, 2}));
        EXPECT_EQ(violations(c), (std::vector<std::size_t>{0}));
    }
    {
        // The story's last paragraph keeping with the next is never marked.
        Narrow n("a\nh", 1, FIVE_LINES);
        n.para(1).keepWithNext = 1;
        EXPECT_TRUE(violations(n.compose()).empty());
    }
}

TEST(ComposeParts, KeepRestartsAreBounded) {
    // Every paragraph keeps with the next and keeps its lines: many restarts, all bounded.
    std::string text;
    for (int p = 0; p < 60; ++p) text += (p ? "\n" : "") + std::string("a b c");
    Narrow n(text, 4, FIVE_LINES);
    for (std::size_t i = 0; i < 60; ++i) {
        n.para(i).keepWithNext = 2;
        n.para(i).keepLinesTogether = true;
    }
    const ComposedStory c = n.compose();
    EXPECT_TRUE(c.overset);
}

namespace {

// A one-cell table holding `inner` in its cell.
doc::Shared<doc::Table> table_holding(doc::Story inner, std::uint64_t id) {
    doc::Table t = doc::Table::new_(id, 1, 1, 0, 0, 200);
    t.cells[0].text = std::move(inner);
    return doc::make_shared_part<doc::Table>(std::move(t));
}

// A story whose only paragraph is table `id` holding `inner`.
doc::Story table_story(doc::Story inner, std::uint64_t id) {
    doc::Story s = doc::Story::new_(doc::StoryId(0));
    s.insert(0, TABLE);
    s.paras.mut(0).table = id;
    s.tables[id] = table_holding(std::move(inner), id);
    return s;
}

FrameSpec frame_spec(double width, double height) {
    FrameSpec f;
    f.rect = {0, 0, width, height};
    return f;
}

std::string fmt_line(const FrameLines& lines, const Line& l) {
    std::string out = std::to_string(lines.first_byte(l)) + "-" + std::to_string(lines.end_byte(l)) + "@" +
                      std::to_string(l.baseline) + ":";
    for (const PlacedGlyph& g : l.glyphs) out += std::to_string(g.glyph_id) + "/" + std::to_string(g.x) + " ";
    return out + "\n";
}

// Cells' compositions, depth first, as text for comparing two compositions.
void describe(const ComposedStory& c, std::string& out) {
    for (const FrameText& f : c.frames) {
        for (const Line& l : f.lines) out += fmt_line(f.lines, l);
        for (const TableFrag& t : f.tables)
            for (const PlacedCell& cell : t.cells) {
                out += "[" + std::to_string(cell.row) + "," + std::to_string(cell.col) + "]";
                describe(*cell.composed, out);
            }
    }
}

}  // namespace

TEST(ComposeParts, TableParagraph) {
    doc::Document d = pages_doc(1);
    doc::Story cell = doc::Story::new_(doc::StoryId(0));
    cell.insert(0, "cell text");
    doc::Story s = table_story(cell, 3);
    s.insert(0, "before\n");
    const FrameSpec frame = frame_spec(300, 400);
    const ComposedStory c = compose_with_db(d, s, std::span(&frame, 1), {}, fonts::FontDb::global());
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_FALSE(c.overset);
    ASSERT_EQ(c.frames[0].tables.size(), 1u);
    const TableFrag& t = c.frames[0].tables[0];
    EXPECT_EQ(t.mark, 7u);
    EXPECT_TRUE(t.first_fragment && t.last_fragment);
    ASSERT_EQ(c.frames[0].lines.size(), 2u);
    EXPECT_EQ(t.line, 1u);
    EXPECT_GT(t.rect.y0, c.frames[0].lines[0].baseline);  // below the paragraph before it
    ASSERT_EQ(t.cells.size(), 1u);
    EXPECT_EQ(*t.cells[0].text, "cell text");
    ASSERT_FALSE(t.cells[0].composed->frames.at(0).lines.empty());
    // The caret at the mark lands on the placeholder; in the cell it lies inside the cell.
    EXPECT_DOUBLE_EQ(caret(c, 7)->baseline, t.rect.y1);
    const auto in_cell = table::cell_caret(c, 3, 0, 0, 0);
    ASSERT_TRUE(in_cell);
    EXPECT_GE(in_cell->x, t.cells[0].content.x0);
    EXPECT_GT(in_cell->baseline, t.cells[0].content.y0);

    // A table taller than the frame: overset at its paragraph.
    const FrameSpec tiny = frame_spec(300, 20);
    const ComposedStory o = compose_with_db(d, s, std::span(&tiny, 1), {}, fonts::FontDb::global());
    EXPECT_EQ(o.overset, 7u);
}

TEST(ComposeParts, NestedTablesOnAWorkerThread) {
    doc::Document d = pages_doc(1);
    doc::Story s = doc::Story::new_(doc::StoryId(0));
    s.insert(0, "deep");
    for (std::uint64_t level = 1; level <= 40; ++level) s = table_story(std::move(s), level);
    const FrameSpec frame = frame_spec(400, 10000);
    ComposedStory c;
    std::thread worker([&] { c = compose_with_db(d, s, std::span(&frame, 1), {}, fonts::FontDb::global()); });
    worker.join();
    // Forty levels down, the innermost cell holds the text.
    const ComposedStory* at = &c;
    for (int level = 0; level < 40; ++level) {
        ASSERT_EQ(at->frames.size(), 1u) << level;
        ASSERT_EQ(at->frames[0].tables.size(), 1u) << level;
        at = at->frames[0].tables[0].cells.at(0).composed.get();
    }
    ASSERT_EQ(at->frames.at(0).lines.size(), 1u);
    EXPECT_EQ(at->frames[0].lines.end_byte(at->frames[0].lines[0]), 4u);
}

TEST(ComposeParts, PooledCellsEqualSequential) {
    doc::Document d = pages_doc(1);
    doc::Table t = doc::Table::new_(1, 6, 3, 1, 0, 300);
    for (std::size_t k = 0; k < t.cells.size(); ++k)
        t.cells[k].text.mut().insert(0, "cell " + std::to_string(k) + (k % 4 == 0 ? " with a longer text that wraps" : ""));
    t.cells[4].rowSpan = 2;
    doc::Story s = doc::Story::new_(doc::StoryId(0));
    s.insert(0, TABLE);
    s.paras.mut(0).table = 1;
    s.tables[1] = doc::make_shared_part<doc::Table>(std::move(t));
    const std::vector<FrameSpec> frames{frame_spec(300, 200), frame_spec(300, 400)};
    WorkerPool pool(3);
    const ComposedStory pooled = compose_with_db(d, s, frames, {}, fonts::FontDb::global(), &pool);
    const ComposedStory sequential = compose_with_db(d, s, frames, {}, fonts::FontDb::global(), nullptr);
    std::string a, b;
    describe(pooled, a);
    describe(sequential, b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(pooled.frames[1].tables.size(), 1u);  // the table broke over both frames
    EXPECT_EQ(pooled.frames[0].tables.size(), 1u);
}

TEST(ComposeParts, CaretBisectionOnAComposition) {
    std::string text;
    for (int p = 0; p < 12; ++p) text += (p ? "\n" : "") + std::string(p % 3 ? "a b c d e" : "") + (p == 5 ? TABLE : "");
    Narrow n(text, 4, FIVE_LINES, 12);
    doc::Story& s = n.text();
    s.paras.mut(5).table = 9;
    doc::Story cell = doc::Story::new_(doc::StoryId(0));
    cell.insert(0, "x");
    s.tables[9] = table_holding(cell, 9);
    const ComposedStory c = n.compose();
    ASSERT_TRUE(c.overset);
    std::size_t tables = 0;
    for (const FrameText& f : c.frames) tables += f.tables.size();
    EXPECT_EQ(tables, 1u);
    for (std::size_t o = 0; o <= s.text.size() + 1; ++o) ASSERT_EQ(line_of(c, o), line_of_walk(c, o)) << o;
    EXPECT_FALSE(caret(c, *c.overset + 1));
}

TEST(ComposeParts, FootnotesAtTheColumnFoot) {
    // A reference in the first line of each frame; the first note is taller than the room left.
    Narrow n("a" + NOTE + "\nb" + NOTE, 2, FIVE_LINES, 200);
    doc::Story& s = n.text();
    s.notes.clear();
    for (std::uint64_t k = 1; k <= 2; ++k) {
        doc::Footnote note{k, doc::Story::new_(doc::StoryId(0))};
        note.text.insert(0, k == 1 ? "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                                     "fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two"
                                   : "short");
        s.notes.push_back(doc::make_shared_part<doc::Footnote>(std::move(note)));
    }
    n.d.footnoteOptions.mut().spaceBetween = 4;
    const ComposedStory c = n.compose();
    EXPECT_FALSE(c.overset);
    ASSERT_EQ(c.frames.size(), 2u);
    // Frame 0: its first line stays although its note fills the column; the note's lines that
    // do not fit below it go on at the foot of frame 1, above the second paragraph's note.
    ASSERT_EQ(c.frames[0].lines.size(), 1u);
    ASSERT_EQ(c.frames[0].notes.size(), 1u);
    ASSERT_EQ(c.frames[1].notes.size(), 2u);
    EXPECT_EQ(c.frames[1].notes[0].id, 1u);
    for (const FrameText& f : c.frames)
        for (const PlacedNote& note : f.notes) {
            // Never over the column's top nor its text.
            EXPECT_GE(note.rect.y0, f.columns[0].y0);
            for (const Line& l : f.lines) EXPECT_GE(note.rect.y0, l.baseline + l.descent);
        }
    const PlacedNote& first = c.frames[0].notes[0];
    EXPECT_EQ(first.id, 1u);
    EXPECT_EQ(first.label, "1");
    EXPECT_EQ(*first.text, s.notes[0]->text.text);
    EXPECT_DOUBLE_EQ(first.rect.y1, c.frames[0].columns[0].y1);  // the last note ends on the foot
    EXPECT_EQ(c.frames[1].notes[1].label, "2");
    // The note text starts with its number and separator, glyphs without caret stops.
    const Line& note_line = first.composed->frames.at(0).lines.at(0);
    EXPECT_EQ(note_line.glyphs[0].byte_len, 0u);
    // Caret and hit reach into the note.
    const auto nc = notes::note_caret(c, 1, 0);
    ASSERT_TRUE(nc);
    EXPECT_GE(nc->baseline, first.rect.y0);
    const auto nh = notes::hit_note(c, 0, first.rect.x0 + 1, first.rect.y0 + 1);
    ASSERT_TRUE(nh);
    EXPECT_EQ(nh->note, 1u);
    // The separator rule sits above the note area.
    ASSERT_FALSE(c.frames[0].decos.empty());
    EXPECT_LE(c.frames[0].decos.back().y1, first.rect.y0 + n.d.footnoteOptions->rule.offset + 1e-9);
}

}  // namespace compose_parts_test
