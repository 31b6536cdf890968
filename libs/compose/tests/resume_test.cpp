// The cache's keystroke path: after an edit of a story's text, the composition starts again
// shortly before the edit and takes over the earlier composition's rest. Whatever it takes over,
// the result must equal a full composition.

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "compose/cache.h"
#include "compose/story.h"
#include "compose/xref.h"
#include "compose/vars.h"
#include "docs.h"
#include "doc/anchored.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "geom/shapes.h"

namespace resume_test {

using namespace brivane;
using namespace brivane::compose;
using namespace compose_test;

namespace {

// Paragraph k of the sample text: a few sentences of words of varying length.
std::string sample_para(std::size_t k) {
    static const char* words[] = {"the",   "quick", "brown",     "fox",  "jumps", "over",  "a",      "lazy",
                                  "dog",   "while", "composing", "long", "lines", "into",  "narrow", "frames",
                                  "keeps", "every", "paragraph", "in",   "its",   "place", "and",    "order"};
    std::string out;
    // Lengths run from 12 to 30 words and depend on k alone: paragraph 0 has 12 words, paragraph 1
    // has 19, paragraph 2 has 26 and paragraph 3 has 14. Neighbours therefore break into different
    // numbers of lines, and each run sees the same text.
    const std::size_t n = 12 + (k * 7) % 19;
    for (std::size_t w = 0; w < n; ++w) {
        if (w) out += ' ';
        // A step of 3 through 24 words comes round after 8 words. The w / 4 term shifts the next
        // round by two, so a paragraph does not repeat the same eight words: paragraph 0 begins
        // "the fox a while into keeps in and brown". The words are plain ASCII, so any byte offset
        // into this text is also a character boundary, which the edits below rely on.
        out += words[(k * 5 + w * 3 + w / 4) % std::size(words)];
    }
    return out + ".";
}

// One story of `paras` paragraphs threaded through a small frame on each of `pages` pages.
struct Threaded {
    // The first snapshot. The tests copy it before editing, so that it can be asked for again
    // afterwards.
    doc::Document d;
    doc::StoryId s;
    // The whole text goes into the first frame's story; the later frames are added empty, each
    // linked to the one before it, so thread order is page order and frame k of the thread stands
    // on page k.
    explicit Threaded(std::size_t paras = 24, std::uint64_t pages = 14) : d(pages_doc(pages)) {
        std::string text;
        for (std::size_t k = 0; k < paras; ++k) text += (k ? "\n" : "") + sample_para(k);
        const geom::Rect r(36, 36, 196, 150);
        const doc::ItemId first = add_frame(d, 0, r, text);
        doc::ItemId last = first;
        for (std::size_t p = 1; p < pages; ++p) last = add_frame(d, p, r, "", last);
        s = story_of(d, first);
    }
    // Takes the document as an argument because the same story id is valid in this document and in
    // its edited copies.
    doc::Story& story(doc::Document& e) const { return *e.story_mut(s); }
};

// Compares two compositions piece by piece, with `what` naming the case in each message. The
// ASSERT checks guard the indexing and pointer use that follow them; on failure they leave this
// function only, so the calling test goes on to its next check.
void expect_same(const ComposedStory& got, const ComposedStory& want, const std::string& what) {
    EXPECT_EQ(got.overset, want.overset) << what;
    EXPECT_EQ(got.styles, want.styles) << what;
    EXPECT_EQ(got.len, want.len) << what;
    EXPECT_EQ(got.rev, want.rev) << what;
    ASSERT_EQ(got.frames.size(), want.frames.size()) << what;
    for (std::size_t f = 0; f < got.frames.size(); ++f) {
        const FrameText& a = got.frames[f];
        const FrameText& b = want.frames[f];
        EXPECT_EQ(a.lines, b.lines) << what << ", frame " << f;
        EXPECT_EQ(a.decos, b.decos) << what << ", frame " << f;
        EXPECT_EQ(a.objects, b.objects) << what << ", frame " << f;
        ASSERT_EQ(a.notes.size(), b.notes.size()) << what << ", frame " << f;
        for (std::size_t n = 0; n < a.notes.size(); ++n) {
            const PlacedNote& x = a.notes[n];
            const PlacedNote& y = b.notes[n];
            EXPECT_EQ(x.label, y.label) << what << ", frame " << f << ", note " << n;
            EXPECT_EQ(x.id, y.id) << what << ", frame " << f << ", note " << n;
            EXPECT_EQ(x.note, y.note) << what << ", frame " << f << ", note " << n;
            EXPECT_EQ(x.column, y.column) << what << ", frame " << f << ", note " << n;
            EXPECT_TRUE(x.origin.x == y.origin.x && x.origin.y == y.origin.y) << what << ", frame " << f << ", note " << n;
            EXPECT_EQ(x.rect, y.rect) << what << ", frame " << f << ", note " << n;
            // Both pointers must be set before the note's own composition is opened. A note is
            // composed like a small story, so its lines are compared frame by frame too.
            ASSERT_TRUE(x.composed && y.composed) << what;
            ASSERT_EQ(x.composed->frames.size(), y.composed->frames.size()) << what;
            for (std::size_t g = 0; g < x.composed->frames.size(); ++g)
                EXPECT_EQ(x.composed->frames[g].lines, y.composed->frames[g].lines) << what << ", frame " << f << ", note " << n;
        }
        ASSERT_EQ(a.tables.size(), b.tables.size()) << what << ", frame " << f;
        for (std::size_t k = 0; k < a.tables.size(); ++k) {
            const TableFrag& x = a.tables[k];
            const TableFrag& y = b.tables[k];
            // One combined check: a difference in any of these fails it without telling which one
            // it was, though the message gives the frame and the table.
            EXPECT_TRUE(x.table == y.table && x.mark == y.mark && x.line == y.line && x.column == y.column &&
                        x.rect == y.rect && x.first_fragment == y.first_fragment &&
                        x.last_fragment == y.last_fragment && x.cells.size() == y.cells.size())
                << what << ", frame " << f << ", table " << k;
            // A differing cell count has already failed the check above without ending the
            // function, so the loop stops at the shorter list.
            for (std::size_t c = 0; c < std::min(x.cells.size(), y.cells.size()); ++c)
                EXPECT_TRUE(x.cells[c].rect == y.cells[c].rect && x.cells[c].row == y.cells[c].row)
                    << what << ", frame " << f << ", table " << k << ", cell " << c;
        }
        EXPECT_EQ(a.columns, b.columns) << what << ", frame " << f;
        EXPECT_EQ(a.start, b.start) << what << ", frame " << f;
        EXPECT_EQ(a.end, b.end) << what << ", frame " << f;
        EXPECT_EQ(a.depth, b.depth) << what << ", frame " << f;
    }
}

// Whether the last placed line of `now` shares its glyph array with the last of `before`: the
// rest was taken over rather than composed again.
bool took_over(const ComposedStory& before, const ComposedStory& now) {
    // Walks back from the last frame, because trailing frames may be empty when the text ends
    // early. A composition without any line gives null, which makes the result false.
    const auto last = [](const ComposedStory& c) -> const Line* {
        for (auto f = c.frames.rbegin(); f != c.frames.rend(); ++f)
            if (!f->lines.empty()) return &f->lines.back();
        return nullptr;
    };
    const Line* a = last(before);
    const Line* b = last(now);
    return a && b && a->glyphs.same(b->glyphs);
}

// The start of paragraph `k` of `s`.
std::size_t para_start(const doc::Story& s, std::size_t k) { return s.para_ranges()[k].start; }
// The end lies before the paragraph break: deleting from para_end(s, 6) to para_end(s, 6) + 1
// removes just the newline and joins paragraphs 6 and 7.
std::size_t para_end(const doc::Story& s, std::size_t k) { return s.para_ranges()[k].end; }

// One row of the table test. Setup works on the first snapshot before anything is composed; edit
// and change work on a copy. The two flags are checked when true and assert nothing when false, so
// a false flag does not claim that the lines were composed afresh.
struct EditCase {
    const char* name;
    std::function<void(Threaded&, doc::Document&)> setup;  // formats applied before the first composition
    std::function<void(doc::Story&)> edit;
    bool takes_over;  // the rest is expected to be taken over
    // Empty by default, so it is tested before it is called. It gets the edited copy, with the
    // text edit already made.
    std::function<void(Threaded&, doc::Document&)> change = {};  // an edit of the frames, with the text's
    bool placed_again = false;  // the later lines are expected to be placed again, not broken again
};

// Whether most lines of the second half of `now`'s frames share their glyph arrays with lines of
// `before`: their paragraphs were placed again rather than shaped and broken again.
bool placed_again(const ComposedStory& before, const ComposedStory& now) {
    // Arrays are told apart by address. `before` keeps its arrays alive during the call, so an
    // address found here cannot belong to a newer array that reused the memory.
    std::set<const void*> old;
    for (const FrameText& f : before.frames)
        for (const Line& l : f.lines) old.insert(l.glyphs.identity());
    std::size_t shared = 0, all = 0;
    // The first half is left out, since the frames before the edit are shared in any resumed
    // composition and would hide a failure to place the later paragraphs again.
    for (std::size_t f = now.frames.size() / 2; f < now.frames.size(); ++f)
        for (const Line& l : now.frames[f].lines) {
            ++all;
            shared += old.contains(l.glyphs.identity()) ? 1 : 0;
        }
    // Exactly half is enough: 10 shared lines of 20 pass and 9 do not. The room is for paragraphs
    // that have to be broken again. No lines at all counts as a failure, not as a match.
    return all > 0 && shared * 2 >= all;
}

// Frame `k` of the story's thread in `d`.
doc::Item& frame_of(Threaded& t, doc::Document& d, std::size_t k) { return *d.item_mut(t.story(d).frames.at(k)); }

// Frames 2 and 5 set in two columns: a paragraph that moves into them breaks again.
void two_column_frames(Threaded& t, doc::Document& d) {
    // Positions in the thread count from zero, so these are the third and sixth frames. The
    // columns are narrower than the single column of the other frames, so line breaks made for one
    // width do not fit the other.
    for (std::size_t k : {2u, 5u}) frame_of(t, d, k).content.text()->options.columns = 2;
}

// Footnotes at the ends of paragraphs `at`.
std::function<void(Threaded&, doc::Document&)> notes_at(std::vector<std::size_t> at, bool by_page = false) {
    // The lists are captured by value because the returned function runs later, after the
    // arguments of this call are gone.
    return [at, by_page](Threaded& t, doc::Document& d) {
        if (by_page) d.footnoteOptions.mut().restart = doc::NoteRestart::Page;
        doc::Story& s = t.story(d);
        // Works from the last paragraph to the first, with `at` in ascending order. Each reference
        // lengthens the text, and going backwards leaves the offsets of the paragraphs still to be
        // handled where they were.
        for (auto k = at.rbegin(); k != at.rend(); ++k)
            s.insert_note(para_end(s, *k), "A note of some length, to take a line or two at the foot.", doc::ParaFormat{});
    };
}

// Anchored objects of 40 × 24 points in paragraphs `at` (six words in), at `position`.
std::function<void(Threaded&, doc::Document&)> objects_at(std::vector<std::size_t> at, doc::AnchorPosition position) {
    return [at, position](Threaded& t, doc::Document& d) {
        doc::Story& s = t.story(d);
        // Backwards for the same reason as in notes_at: an object's mark takes up room in the text
        // as well.
        for (auto k = at.rbegin(); k != at.rend(); ++k) {
            doc::AnchoredObject o = doc::AnchoredObject::default_();
            o.item.path = geom::shapes::rectangle({0, 0, 40, 24});
            o.position = position;
            // The mark goes in six bytes after the paragraph's start, inside its first line, so
            // text stands both before and after it. The object is moved into the story and must
            // not be used afterwards.
            s.insert_object(para_start(s, *k) + 6, std::move(o));
        }
    };
}

// A table of `rows` rows (one a header) and two columns after paragraph `after`, each cell
// holding a number.
std::function<void(Threaded&, doc::Document&)> table_after(std::size_t after, std::size_t rows) {
    return [after, rows](Threaded& t, doc::Document& d) {
        doc::Story& s = t.story(d);
        doc::Table table = doc::Table::new_(1, rows, 2, 1, 0, 150);
        // The cells hold 0, 7, 14 and so on, so that neighbouring cells differ and a swapped or
        // missing cell can change the outcome.
        for (std::size_t k = 0; k < table.cells.size(); ++k)
            table.cells[k].text = doc::Story::with_text(doc::StoryId{0}, std::to_string(k * 7), doc::ParaFormat{});
        // The mark goes in at the end of the paragraph, before its break. The table is moved, so
        // its cells have to be filled before this call.
        s.insert_table(para_end(s, after), std::move(table));
    };
}

// A wrap object over the lower part of the first page's frame.
void wrap_on_first_page(Threaded&, doc::Document& d) {
    // The wrap object belongs to the page and not to the story: the text is unchanged, but the
    // lines beside the object get less room.
    add_wrap(d, geom::Rect(36, 110, 120, 150), doc::WrapMode::BoundingBox);
}

}  // namespace

// Each row starts with a document and a cache of its own. The first snapshot is composed, a copy
// is edited and asked for from the same cache, and the answer is compared with compose_story,
// which is given no cache. A last request for the first snapshot makes the cache go back across
// the same edit.
TEST(Keystroke, EqualsFullCompositionOverEdits) {
    const auto none = [](Threaded&, doc::Document&) {};
    const EditCase cases[] = {
        {"a letter in a word", none, [](doc::Story& s) { s.insert(para_start(s, 5) + 6, "x"); }, true},
        {"a letter in the first paragraph", none, [](doc::Story& s) { s.insert(2, "e"); }, true},
        {"a letter deleted", none, [](doc::Story& s) { s.delete_(para_start(s, 7) + 4, para_start(s, 7) + 5); }, true},
        {"a word that adds a line", none,
         [](doc::Story& s) { s.insert(para_start(s, 4) + 3, " extraordinarily long additional words"); }, false, {}, true},
        {"a paragraph split", none, [](doc::Story& s) { s.insert(para_start(s, 6) + 10, "\n"); }, false, {}, true},
        {"two paragraphs joined", none, [](doc::Story& s) { s.delete_(para_end(s, 6), para_end(s, 6) + 1); }, false, {}, true},
        {"a paragraph added at the end", none, [](doc::Story& s) { s.insert(s.text.size(), "\nA new ending."); },
         false},
        {"text typed at the start", none, [](doc::Story& s) { s.insert(0, "So "); }, false, {}, true},
        {"beside a keep chain",
         [](Threaded& t, doc::Document& d) {
             doc::Story& s = t.story(d);
             // Paragraphs 8 to 10 each have to stay with the start of the next one, and 11 may not
             // be split. The edit in 11 can therefore move 8 to another frame, so starting again
             // at the edited paragraph would be too late.
             for (std::size_t k = 8; k <= 10; ++k) s.paras.mut(k).para.mut().keepWithNext = 2;
             s.paras.mut(11).para.mut().keepLinesTogether = true;
         },
         [](doc::Story& s) { s.insert(para_start(s, 11) + 8, "ab"); }, false},
        {"before a keep chain",
         [](Threaded& t, doc::Document& d) {
             doc::Story& s = t.story(d);
             // Here the edit comes before the chain: a letter in paragraph 7 can change how much
             // room is left for the whole of 8 to 11.
             for (std::size_t k = 8; k <= 10; ++k) s.paras.mut(k).para.mut().keepWithNext = 1;
         },
         [](doc::Story& s) { s.insert(para_start(s, 7) + 3, "z"); }, false},
        {"before numbered paragraphs",
         [](Threaded& t, doc::Document& d) {
             doc::Story& s = t.story(d);
             // Splitting paragraph 4 can add an item to the list, and then the paragraphs after it
             // carry other numbers although their own text is the same. Lines taken over with the
             // old numbers would differ from a full composition.
             for (std::size_t k = 3; k < 12; ++k) s.paras.mut(k).para.mut().listType = doc::ListType::Numbers;
         },
         [](doc::Story& s) { s.insert(para_start(s, 4) + 5, "\n"); }, false},
        {"a letter before numbered paragraphs",
         [](Threaded& t, doc::Document& d) {
             doc::Story& s = t.story(d);
             // The same list as in the row before, but a single letter adds no paragraph. The
             // numbers stay as they were, so the rest can be taken over.
             for (std::size_t k = 3; k < 12; ++k) s.paras.mut(k).para.mut().listType = doc::ListType::Numbers;
         },
         [](doc::Story& s) { s.insert(para_start(s, 4) + 5, "q"); }, true},
        {"before a footnote-numbered paragraph",
         [](Threaded& t, doc::Document& d) {
             doc::Story& s = t.story(d);
             // The reference stands at the end of paragraph 9, just after the edited paragraph 8,
             // so the note's place at the foot of a frame depends on lines close to the edit.
             s.insert_note(para_end(s, 9), "A note.", doc::ParaFormat{});
         },
         [](doc::Story& s) { s.insert(para_start(s, 8) + 2, "w"); }, false},
        {"a letter on the page of a footnote", notes_at({5}),
         [](doc::Story& s) { s.insert(para_start(s, 5) + 2, "w"); }, true},
        {"a letter before pages with footnotes", notes_at({9, 14, 20}),
         [](doc::Story& s) { s.insert(para_start(s, 2) + 4, "k"); }, true},
        {"a letter after the footnotes", notes_at({1, 3}),
         [](doc::Story& s) { s.insert(para_start(s, 12) + 4, "k"); }, true},
        {"words pushing a footnote on", notes_at({5, 6, 11}),
         [](doc::Story& s) { s.insert(para_start(s, 5) + 3, " and some words that push lines on and on"); }, false},
        {"lines pushed on past footnotes, the plain paragraphs placed again", notes_at({5, 6, 11}),
         [](doc::Story& s) { s.insert(para_start(s, 3) + 3, " and some words that push lines on and on"); }, false, {},
         true},
        {"a character format before an object and a table, the plain paragraphs placed again",
         [](Threaded& t, doc::Document& d) {
             // The helpers return functions, which are called here at once on the same document.
             // The object goes into paragraph 8 and the table after 12, both behind the edit in
             // paragraph 2.
             objects_at({8}, doc::AnchorPosition::Inline{0})(t, d);
             table_after(12, 6)(t, d);
         },
         [](doc::Story& s) {
             // The larger size changes the height and width of the first line without changing the
             // text's length, so later offsets stay the same while later lines may move down.
             s.format_chars(para_start(s, 2), para_start(s, 2) + 5, [](doc::CharFormat& f) { f.over.mut().size = 15.0; });
         },
         false, {}, true},
        {"a paragraph split before footnotes", notes_at({6, 16}),
         [](doc::Story& s) { s.insert(para_start(s, 4) + 10, "\n"); }, false},
        {"lines pushed past footnotes numbered by page", notes_at({3, 4, 8, 9, 15}, true),
         [](doc::Story& s) { s.insert(para_start(s, 2) + 3, " with words enough to push a line or two on"); }, false},
        {"a deletion before footnotes numbered by page", notes_at({3, 4, 8, 9, 15}, true),
         [](doc::Story& s) { s.delete_(para_start(s, 1), para_start(s, 2) + 5); }, false},
        {"a footnote's text edited", notes_at({4, 9}),
         [](doc::Story& s) { s.note_mut(s.notes[0]->id)->text.insert(0, "Longer: "); }, false},
        {"a letter before inline objects", objects_at({4, 9, 15}, doc::AnchorPosition::Inline{2}),
         [](doc::Story& s) { s.insert(para_start(s, 2) + 4, "k"); }, true},
        {"a letter on the page of an inline object", objects_at({6}, doc::AnchorPosition::Inline{0}),
         [](doc::Story& s) { s.insert(para_start(s, 6) + 2, "k"); }, true},
        {"words pushing objects above lines on",
         objects_at({5, 7, 12}, doc::AnchorPosition::AboveLine{doc::AnchorAlign::Center, 2, 3}),
         [](doc::Story& s) { s.insert(para_start(s, 5) + 3, " and some words that push lines on and on"); }, false},
        {"a paragraph split before custom-placed objects",
         objects_at({6, 11}, doc::AnchorPosition::Custom{doc::AnchorRelative::TextFrame, doc::AnchorRelative::Anchor,
                                                         4, 6, 0, 0, true}),
         [](doc::Story& s) { s.insert(para_start(s, 3) + 10, "\n"); }, false},
        {"an object's position changed", objects_at({4, 9}, doc::AnchorPosition::Inline{0}),
         [](doc::Story& s) { doc::make_mut(s.objects.mut(0)).position = doc::AnchorPosition::Inline{6}; }, false},
        {"a letter before a table", table_after(9, 3), [](doc::Story& s) { s.insert(para_start(s, 3) + 4, "k"); },
         true},
        {"a letter after a table", table_after(2, 3), [](doc::Story& s) { s.insert(para_start(s, 12) + 4, "k"); },
         true},
        {"words pushing a table split across frames on", table_after(4, 24),
         [](doc::Story& s) { s.insert(para_start(s, 3) + 3, " and some words that push lines on and on"); }, false},
        {"a paragraph split before a split table", table_after(5, 24),
         [](doc::Story& s) { s.insert(para_start(s, 2) + 10, "\n"); }, false},
        {"a letter after a split table", table_after(1, 24),
         [](doc::Story& s) { s.insert(para_start(s, 12) + 4, "k"); }, false},
        {"a table's cell edited", table_after(6, 4),
         [](doc::Story& s) {
             // The table's id is the key of its entry in the story. This fixture has one table, so
             // the first entry is the one.
             const uint64_t id = s.tables.begin()->first;
             // Cell 3 holds 3 * 7 = 21 and becomes 1221. The story's own text stays the same, so a
             // cache that looked only at that text would miss the edit.
             s.table_mut(id)->cells[3].text.mut().insert(0, "12");
         },
         false},
        {"a paragraph's format", none, [](doc::Story& s) { s.paras.mut(3).para.mut().spaceBefore = 30.0; }, false, {}, true},
        {"a paragraph's indent", none, [](doc::Story& s) { s.paras.mut(9).para.mut().leftIndent = 12.0; }, false, {}, true},
        {"a deletion across paragraphs", none,
         [](doc::Story& s) { s.delete_(para_start(s, 5) + 3, para_start(s, 7) + 4); }, false, {}, true},
        {"a deletion of whole paragraphs", none,
         [](doc::Story& s) { s.delete_(para_start(s, 3), para_start(s, 6)); }, false, {}, true},
        {"a character format: tracking", none,
         [](doc::Story& s) {
             // Tracking widens nine bytes at the start of paragraph 8 and leaves the text alone:
             // the paragraph has to be shaped again, and the ones after it can be placed again.
             s.format_chars(para_start(s, 8), para_start(s, 8) + 9,
                            [](doc::CharFormat& f) { f.over.mut().tracking = 50.0; });
         },
         false, {}, true},
        {"a letter with frames of two columns", two_column_frames,
         [](doc::Story& s) { s.insert(para_start(s, 1) + 6, " with a few more words to push a line on"); }, false},
        {"a letter before a wrap object", wrap_on_first_page,
         [](doc::Story& s) { s.insert(para_start(s, 0) + 6, " and some words that push lines on"); }, false},
        {"a letter after a wrap object", wrap_on_first_page,
         [](doc::Story& s) { s.insert(para_start(s, 9) + 6, " and some words that push lines on"); }, false, {}, true},
        {"a frame moved", none, [](doc::Story&) {}, false,
         [](Threaded& t, doc::Document& d) { frame_of(t, d, 3).xf = geom::Affine::translate({0, 8}); }},
        {"a frame narrowed", none, [](doc::Story&) {}, false,
         [](Threaded& t, doc::Document& d) { frame_of(t, d, 3).content.text()->options.inset = {0, 0, 0, 40}; }},
        {"a frame narrowed and a word typed", none,
         [](doc::Story& s) { s.insert(para_start(s, 2) + 6, " and some words that push lines on"); }, false,
         [](Threaded& t, doc::Document& d) { frame_of(t, d, 4).content.text()->options.inset = {0, 0, 0, 40}; }},
        {"two-column frames given a third column", two_column_frames, [](doc::Story&) {}, false,
         [](Threaded& t, doc::Document& d) { frame_of(t, d, 5).content.text()->options.columns = 3; }},
        {"a wrap object moved", wrap_on_first_page, [](doc::Story&) {}, false,
         [](Threaded&, doc::Document& d) {
             // Setup added the wrap object after the frames, so it is the last item of the first
             // spread.
             const doc::ItemId wrap = d.spreads[0]->items.back()->id;
             item_mut(d, wrap).xf = geom::Affine::translate({0, -30});
         }},
        {"a character format", none,
         [](doc::Story& s) {
             // The same size change as above, in plain text without an object or a table after it.
             s.format_chars(para_start(s, 2), para_start(s, 2) + 5,
                            [](doc::CharFormat& f) { f.over.mut().size = 15.0; });
         },
         false},
    };
    for (const EditCase& c : cases) {
        Threaded t;
        c.setup(t, t.d);
        Cache cache;
        // Holding this pointer keeps the first composition alive for the comparisons below,
        // whatever the cache keeps or drops.
        const auto before = cache.get(t.d, t.s);
        // The edits go to a copy, so t.d stays as it was and can be asked for again at the end of
        // the round.
        doc::Document e = t.d;
        c.edit(t.story(e));
        if (c.change) c.change(t, e);
        const auto now = cache.get(e, t.s);
        // Equality is checked first and for all rows. The sharing checks after it tell whether the
        // short way was taken, which a right result alone would not show.
        expect_same(*now, compose_story(e, t.s), c.name);
        if (c.takes_over) {
            EXPECT_TRUE(took_over(*before, *now)) << c.name;
        }
        if (c.placed_again) {
            EXPECT_TRUE(placed_again(*before, *now)) << c.name;
        }
        // Going back to the first snapshot resumes too.
        expect_same(*cache.get(t.d, t.s), *before, std::string(c.name) + ", back");
    }
}

TEST(Keystroke, EqualsFullCompositionOverRandomEdits) {
    // Plain paragraphs, then keep chains and kept-together paragraphs, whose restarts an edit
    // moves around.
    for (const unsigned seed : {1u, 7u, 42u, 101u, 202u, 303u}) {
        // Fixed seeds make a failure repeatable with the same standard library. The distributions
        // below are not specified down to their results, so another library may draw other edits
        // from the same seed.
        std::mt19937 rng(seed);
        Threaded t(20, 10);  // overset: the rest includes text that finds no room
        // Seeds 101, 202 and 303 get the keep settings; 1, 7 and 42 run on plain paragraphs.
        if (seed > 100) {
            doc::Story& s = t.story(t.d);
            for (std::size_t k = 0; k < s.paras.size(); ++k) {
                // Every third paragraph, from 1 on, has no link to the next and so ends a chain.
                // The others ask for 1 line when k is even and 2 when it is odd: paragraph 2 asks
                // for 1 and paragraph 3 for 2.
                if (k % 3 != 1) s.paras.mut(k).para.mut().keepWithNext = std::uint32_t(1 + k % 2);
                // These are paragraphs 2, 6, 10 and so on. The patterns of three and four overlap
                // differently along the story, so kept-together paragraphs fall inside chains as
                // well as at their ends.
                if (k % 4 == 2) s.paras.mut(k).para.mut().keepLinesTogether = true;
            }
        }
        Cache cache;
        doc::Document d = t.d;
        // Fills the cache, so that the very first edit already has an earlier composition to
        // resume from.
        cache.get(d, t.s);
        for (int step = 0; step < 25; ++step) {
            doc::Document e = d;
            doc::Story& s = t.story(e);
            const std::size_t len = s.text.size();
            // The offset may equal the length, which appends. An earlier step may have typed é,
            // which takes two bytes, so a random offset is snapped to keep it from falling inside
            // a character.
            const std::size_t pos = s.snap(std::uniform_int_distribution<std::size_t>(0, len)(rng));
            switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
                case 0: s.insert(pos, "k"); break;
                case 1: s.insert(pos, " rather long word"); break;
                case 2: s.insert(pos, "\n"); break;
                case 3: s.insert(pos, "\u00e9t\u00e9"); break;
                // Deletes one to seven bytes: at offset 10 it is 1 + 10 % 7 = 4, so 10 to 14. The
                // end is cut to the text's length, and at the very end the range is empty. It is
                // snapped as well, since a character could otherwise be cut in half.
                case 4: s.delete_(pos, s.snap(std::min(len, pos + 1 + pos % 7))); break;
                // Forty bytes can reach across a paragraph break and join two paragraphs, or
                // remove a short one typed by earlier steps.
                default: s.delete_(pos, s.snap(std::min(len, pos + 40))); break;
            }
            const std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            // The check follows each step and not just the last, so the message names the first
            // edit that went wrong.
            expect_same(*cache.get(e, t.s), compose_story(e, t.s), what);
            // The next step edits this result, so the 25 edits add up and the cache resumes from
            // compositions that were themselves resumed.
            d = std::move(e);
        }
    }
}

// Four threads ask one cache for four versions of a story at the same time. What they get is
// checked against compositions made beforehand without the cache.
TEST(Keystroke, ConcurrentAsksAcrossEdits) {
    Threaded t;
    std::vector<doc::Document> snaps{t.d};
    for (int k = 0; k < 3; ++k) {
        doc::Document e = snaps.back();
        // The offset is read from the new copy, which already holds the earlier insertions. The
        // versions get "ab" in paragraphs 5, 6 and 7 in turn, so each is two bytes longer than the
        // one before it.
        t.story(e).insert(para_start(*e.story(t.s), 5 + std::size_t(k)) + 4, "ab");
        snaps.push_back(std::move(e));
    }
    std::vector<ComposedStory> want;
    // Made before the threads start; from then on the list is only read, so it needs no lock.
    for (const auto& d : snaps) want.push_back(compose_story(d, t.s));
    Cache cache;
    // The threads count mismatches here, and the main thread does the one check at the end.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            // Thread k starts at version k, so in step with each other the four threads ask for
            // four different versions. Over 12 rounds each thread asks for each version three
            // times.
            for (int i = 0; i < 12; ++i) {
                const std::size_t n = std::size_t(i + k) % snaps.size();
                const auto got = cache.get(snaps[n], t.s);
                // The sizes are compared first, so changed_frames runs on compositions with the
                // same number of frames.
                if (got->len != want[n].len || got->frames.size() != want[n].frames.size() ||
                    Cache::changed_frames(want[n], *got).size() != 0)
                    ++bad;
                // The cache may hold nothing for this version at the moment, which is fine. If it
                // does hold something, it has to belong to this version and not to a neighbour
                // that another thread has just asked for.
                if (const auto held = cache.composed_for(snaps[n], t.s); held && held->len != want[n].len) ++bad;
                // The results of the two index requests are dropped. They are there to run in
                // between the composition requests of the other threads.
                if (i % 3 == 0) cache.xref_index(snaps[n]);
                if (i % 4 == 0) cache.running_index(snaps[n]);
            }
        });
    // The threads refer to the cache, the snapshots and the counter on this stack frame, so they
    // must end before the counter is read and before those go out of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(Keystroke, FramesAppendedResumeBeforeTheOldLastFrame) {
    // Autoflow's road: an overset story gets frames appended to its thread, text unchanged.
    struct Case {
        const char* name;
        std::function<void(doc::Story&)> setup;
    } cases[] = {
        {"plain", [](doc::Story&) {}},
        {"keep chains",
         [](doc::Story& s) {
             // The same keep pattern as in the random edits: a chain that reaches the end of the
             // old last frame can be settled differently once more frames follow.
             for (std::size_t k = 0; k < s.paras.size(); ++k) {
                 if (k % 3 != 1) s.paras.mut(k).para.mut().keepWithNext = std::uint32_t(1 + k % 2);
                 if (k % 4 == 2) s.paras.mut(k).para.mut().keepLinesTogether = true;
             }
         }},
        {"every paragraph kept together",
         [](doc::Story& s) {
             // Paragraphs that may not be split can leave room at the foot of a frame, and an
             // appended frame gives them somewhere else to go.
             s.paras.for_each_mut([](doc::ParaFormat& p) { p.para.mut().keepLinesTogether = true; });
         }},
    };
    for (const Case& c : cases) {
        // With one old frame there is nothing before the last one to take over, so only equality
        // is checked. With three, frames 0 and 1 come before it.
        for (const std::size_t old_frames : {1u, 3u}) {
            const std::string what = std::string(c.name) + ", " + std::to_string(old_frames) + " frames";
            doc::Document d = pages_doc(8);
            std::string text;
            for (std::size_t k = 0; k < 40; ++k) text += (k ? "\n" : "") + sample_para(k);
            const geom::Rect r(36, 36, 196, 150);
            doc::ItemId last = add_frame(d, 0, r, text);
            const doc::StoryId s = story_of(d, last);
            for (std::size_t p = 1; p < old_frames; ++p) last = add_frame(d, p, r, "", last);
            c.setup(*d.story_mut(s));
            Cache cache;
            const auto before = cache.get(d, s);
            // Without text left over, the appended frames would stay empty and the case would test
            // nothing.
            ASSERT_TRUE(before->overset) << what;
            doc::Document e = d;
            // The new frames go into the copy alone, one on each of the next three pages. `last`
            // still names the end of the old thread there, because the copy keeps the item ids. At
            // most 3 + 3 = 6 of the 8 pages are used.
            for (std::size_t p = old_frames; p < old_frames + 3; ++p) last = add_frame(e, p, r, "", last);
            const auto now = cache.get(e, s);
            expect_same(*now, compose_story(e, s), what);
            // The frames before the old last one were taken over, not composed again.
            if (old_frames > 1 && !before->frames[0].lines.empty()) {
                // A shared glyph array shows that the first line was taken over, since an equal
                // line composed again would have an array of its own.
                EXPECT_TRUE(now->frames[0].lines.front().glyphs.same(before->frames[0].lines.front().glyphs)) << what;
            }
        }
    }
}

TEST(Keystroke, EmptyTrailingFramesDroppedKeepTheComposition) {
    // Autoflow's overshoot: frames appended past the end of the text leave the thread again, with
    // their pages. The composition is kept, cut, and equals a full one; anything else that
    // changed composes again.
    struct Case {
        const char* name;
        std::function<void(doc::Document&, doc::StoryId, doc::ItemId)> also;
        // Checked in both directions, unlike the flags of the edit table: a false value demands
        // that the first line was composed again.
        bool kept;
    } cases[] = {
        {"only the frames and pages", [](doc::Document&, doc::StoryId, doc::ItemId) {}, true},
        {"the text too", [](doc::Document& e, doc::StoryId s, doc::ItemId) { e.story_mut(s)->insert(0, "New "); },
         false},
        {"a remaining frame moved",
         [](doc::Document& e, doc::StoryId, doc::ItemId first) {
             e.item_mut(first)->xf = geom::Affine::translate({0, 4});
         },
         false},
    };
    for (const Case& c : cases) {
        doc::Document d = pages_doc(6);
        std::string text;
        for (std::size_t k = 0; k < 5; ++k) text += (k ? "\n" : "") + sample_para(k);
        const geom::Rect r(36, 36, 196, 150);
        const doc::ItemId first = add_frame(d, 0, r, text);
        const doc::StoryId s = story_of(d, first);
        doc::ItemId last = first;
        for (std::size_t p = 1; p < 6; ++p) last = add_frame(d, p, r, "", last);
        Cache cache;
        const auto before = cache.get(d, s);
        ASSERT_FALSE(before->overset) << c.name;
        // Becomes the number of frames up to the last one with lines. Counting back from the end
        // leaves an empty frame between filled ones in place.
        std::size_t holding = before->frames.size();
        while (holding > 0 && before->frames[holding - 1].lines.empty()) --holding;
        ASSERT_GT(holding, 0u) << c.name;
        ASSERT_LT(holding, before->frames.size()) << c.name << ": the fixture needs empty trailing frames";

        doc::Document e = d;
        std::vector<std::uint64_t> pages;
        // The fixture puts frame f on page f, so the index serves both for removing the frame and
        // for naming its page. Pages are collected first and deleted together, since deleting one
        // would renumber those after it.
        for (std::size_t f = holding; f < before->frames.size(); ++f) {
            ASSERT_TRUE(e.remove_item(before->frames[f].item)) << c.name;
            pages.push_back(f);
        }
        ASSERT_TRUE(e.delete_pages(pages)) << c.name;
        // Runs after the frames and pages are gone, so the cache sees both changes in one step.
        c.also(e, s, first);
        const auto now = cache.get(e, s);
        expect_same(*now, compose_story(e, s), c.name);
        // The first line tells the two outcomes apart: a composition that was kept and cut still
        // has its old glyph array, one made again does not.
        EXPECT_EQ(
            !now->frames.empty() && now->frames[0].lines.front().glyphs.same(before->frames[0].lines.front().glyphs),
            c.kept)
            << c.name;
        // A later edit of the text still composes right, from the kept trail or in full.
        doc::Document g = e;
        // Typing at the end continues from the last lines of the cut composition, where wrongly
        // kept state of the dropped frames would show.
        g.story_mut(s)->insert(g.story(s)->text.size(), " More.");
        expect_same(*cache.get(g, s), compose_story(g, s), std::string(c.name) + ", then typed");
    }
}

TEST(Keystroke, EndnotesEqualFullComposition) {
    // A story holding endnote references, and the endnote story they are gathered into on a
    // frame of its own, each edit brought in step as the editor does it.
    struct Case {
        const char* name;
        std::function<void(doc::Story&)> edit;
        bool takes_over;
    };
    const Case cases[] = {
        {"a letter before the references", [](doc::Story& s) { s.insert(para_start(s, 1) + 4, "k"); }, true},
        {"a letter after the references", [](doc::Story& s) { s.insert(para_start(s, 15) + 4, "k"); }, true},
        {"words pushing references on",
         [](doc::Story& s) { s.insert(para_start(s, 2) + 3, " and some words that push lines on and on"); }, false},
        {"a paragraph split before the references", [](doc::Story& s) { s.insert(para_start(s, 3) + 10, "\n"); },
         false},
        {"an endnote's text edited",
         [](doc::Story& s) { s.endnote_mut(s.endnotes[0]->id)->text.insert(0, "Longer: "); }, false},
    };
    for (const Case& c : cases) {
        Threaded t;
        {
            doc::Story& s = t.story(t.d);
            // From the last paragraph to the first, so that a new reference leaves the offsets of
            // the paragraphs still to come unchanged.
            for (const std::size_t k : {12u, 8u, 5u})
                s.insert_endnote(para_end(s, k), "An endnote of a few words.", doc::ParaFormat{});
        }
        // An empty frame on the last of the 14 pages, outside the thread, so it has a story of its
        // own.
        const doc::StoryId notes = story_of(t.d, add_frame(t.d, 13, geom::Rect(36, 200, 400, 700)));
        t.d.endnoteStory = notes;
        // The document has to know its endnote story before this call, which gathers the notes'
        // text into it. The check below makes sure that text really arrived.
        t.d.sync_endnote_story();
        ASSERT_FALSE(t.d.story(notes)->text.empty()) << c.name;
        Cache cache;
        const auto before = cache.get(t.d, t.s);
        // Both stories go through the same cache, so each has to be resumed from its own earlier
        // composition.
        const auto notes_before = cache.get(t.d, notes);
        doc::Document e = t.d;
        c.edit(t.story(e));
        // The edit touches the main story, and the endnote story follows only through this call.
        // Without it the second comparison would be made on stale endnote text.
        e.sync_endnote_story();
        const auto now = cache.get(e, t.s);
        expect_same(*now, compose_story(e, t.s), c.name);
        expect_same(*cache.get(e, notes), compose_story(e, notes), std::string(c.name) + ", the endnote story");
        if (c.takes_over) {
            EXPECT_TRUE(took_over(*before, *now)) << c.name;
        }
        expect_same(*cache.get(t.d, t.s), *before, std::string(c.name) + ", back");
        expect_same(*cache.get(t.d, notes), *notes_before, std::string(c.name) + ", the endnote story back");
    }
}

// changed_frames is checked from two sides: which frames it names, and whether the unnamed ones
// after the edit really share their lines.
TEST(Keystroke, ChangedFramesAreTheEditedParagraphs) {
    // A letter typed into a paragraph of a story holding footnotes, a table or anchored objects
    // on other pages: after the resumed composition only the frames holding the edited
    // paragraph count as changed, not the later ones whose text only moved by the letter, nor
    // those holding the notes, table fragments or objects.
    struct Case {
        const char* name;
        std::function<void(Threaded&, doc::Document&)> setup;
    };
    const Case cases[] = {
        {"footnotes", notes_at({1, 15})},
        {"a table", table_after(14, 4)},
        {"inline objects", objects_at({1, 16}, doc::AnchorPosition::Inline{0})},
        {"objects above lines", objects_at({2, 16}, doc::AnchorPosition::AboveLine{doc::AnchorAlign::Center, 2, 3})},
    };
    for (const Case& c : cases) {
        Threaded t;
        c.setup(t, t.d);
        Cache cache;
        const auto before = cache.get(t.d, t.s);
        doc::Document e = t.d;
        t.story(e).insert(para_start(t.story(e), 8) + 6, "x");
        const auto now = cache.get(e, t.s);
        expect_same(*now, compose_story(e, t.s), c.name);
        // The first set is where changes are allowed. The second is needed to show that the
        // fixture has notes, tables or objects in other frames.
        std::set<std::uint64_t> edited, furnished;  // frames holding paragraph 8; holding the extras
        for (const FrameText& f : now->frames) {
            if (std::ranges::any_of(f.lines, [&](const Line& l) { return f.lines.para_of(l) == 8; }))
                edited.insert(f.item.value);
            if (!f.notes.empty() || !f.tables.empty() || !f.objects.empty()) furnished.insert(f.item.value);
        }
        if (std::ranges::none_of(furnished, [&](std::uint64_t f) { return !edited.contains(f); })) {
            // Fails this case and goes on to the next, since without extras away from the edit the
            // checks below would pass without proving anything.
            ADD_FAILURE() << c.name << ": the fixture needs extras away from the edit";
            continue;
        }
        const auto changed = Cache::changed_frames(*before, *now, t.d.story(t.s), e.story(t.s));
        EXPECT_FALSE(changed.empty()) << c.name;
        // The check goes one way: each frame named must hold a piece of paragraph 8, but a frame
        // holding one need not be named, as its own lines may have stayed the same.
        for (const doc::ItemId f : changed) EXPECT_TRUE(edited.contains(f.value)) << c.name << ", frame " << f.value;
        // The frames after the edited ones keep the earlier composition's lines, moved by the
        // letter, instead of copies.
        ASSERT_EQ(now->frames.size(), before->frames.size()) << c.name;
        // A paragraph can run over several frames, so the frames to be shared begin after the last
        // one that holds a part of it.
        std::size_t last_edited = 0;
        for (std::size_t f = 0; f < now->frames.size(); ++f)
            if (edited.contains(now->frames[f].item.value)) last_edited = f;
        std::size_t shared = 0;
        for (std::size_t f = last_edited + 1; f < now->frames.size(); ++f) {
            const FrameLines& lines = now->frames[f].lines;
            if (lines.empty()) continue;
            EXPECT_TRUE(lines.shares(before->frames[f].lines)) << c.name << ", frame " << f;
            // The shared lines are stored once and each frame adds its own shift in bytes. One
            // letter was typed before them, so the shifts differ by exactly 1.
            EXPECT_EQ(lines.bytes() - before->frames[f].lines.bytes(), 1) << c.name << ", frame " << f;
            ++shared;
        }
        // Guards against a loop that found only empty frames and so checked nothing.
        EXPECT_GT(shared, 0u) << c.name;
    }
}

TEST(Keystroke, OversetParagraphPlacedAgainAsEditsPushAndPull) {
    // The paragraph the frames run out in keeps the lines it was given: a later composition that
    // runs out of frames again, sooner or later, places them again, and one with room for more
    // sets the rest as it would have.
    Threaded t(20, 10);
    Cache cache;
    doc::Document d = t.d;
    const auto before = cache.get(d, t.s);
    ASSERT_TRUE(before->overset);
    const auto last_line = [](const ComposedStory& c) -> const Line* {
        for (auto f = c.frames.rbegin(); f != c.frames.rend(); ++f)
            if (!f->lines.empty()) return &f->lines.back();
        return nullptr;
    };
    // Holds all compositions so far and not just the latest, because text that was pulled back may
    // get the lines of the first composition again. It also keeps their glyph arrays alive, so
    // that a match is a true one.
    std::vector<std::shared_ptr<const ComposedStory>> earlier{before};
    const auto shares_last_line = [&](const ComposedStory& now) {
        const Line* l = last_line(now);
        return l && std::ranges::any_of(earlier, [&](const auto& old) {
                   return std::ranges::any_of(old->frames, [&](const FrameText& f) {
                       return std::ranges::any_of(f.lines, [&](const Line& m) { return m.glyphs.same(l->glyphs); });
                   });
               });
    };
    // The phrase is 30 bytes long. The second step deletes exactly that many at the same place,
    // which brings the first text back.
    const std::string phrase = " and some words to push a line";  // on by a line: the same paragraph runs out
    struct Step {
        const char* name;
        std::function<void(doc::Story&)> edit;
        bool placed_again;  // the last line set comes from an earlier composition
    } steps[] = {
        {"pushed", [&](doc::Story& s) { s.insert(para_start(s, 3) + 4, phrase); }, true},
        {"pulled back", [&](doc::Story& s) { s.delete_(para_start(s, 3) + 4, para_start(s, 3) + 4 + phrase.size()); },
         true},
        {"pushed again", [&](doc::Story& s) { s.insert(para_start(s, 3) + 4, phrase); }, true},
        {"a paragraph less", [&](doc::Story& s) { s.delete_(para_start(s, 2), para_start(s, 4)); }, false},
        {"the story ends in its frames", [&](doc::Story& s) { s.delete_(para_start(s, 2), s.text.size()); }, false},
    };
    // The steps build on each other: each one edits the text the last one left, so their order
    // matters. The last two shorten the story, first by paragraphs 2 and 3 and then by all that
    // follows paragraph 1, until the frames have room to spare.
    for (const Step& step : steps) {
        doc::Document e = d;
        step.edit(t.story(e));
        const auto now = cache.get(e, t.s);
        expect_same(*now, compose_story(e, t.s), step.name);
        if (step.placed_again) {
            EXPECT_TRUE(shares_last_line(*now)) << step.name;
        }
        // The edited copy becomes the start of the next step; nothing below this line may use e.
        d = std::move(e);
        earlier.push_back(now);
    }
}

TEST(Keystroke, FootnoteParagraphsPlacedAgainWithTheirNotes) {
    // Lines pushed on past paragraphs holding footnote references: such a paragraph is placed
    // again from its lines while its references keep their numbers, and its notes go with it.
    struct Case {
        const char* name;
        bool by_page;
        std::function<void(doc::Story&)> edit;
    } cases[] = {
        {"a line pushed on", false,
         [](doc::Story& s) { s.insert(para_start(s, 3) + 4, " and some words to push a line"); }},
        {"a line pulled back", false, [](doc::Story& s) { s.delete_(para_start(s, 3) + 2, para_start(s, 3) + 40); }},
        {"numbered by page, a line pushed on", true,
         [](doc::Story& s) { s.insert(para_start(s, 3) + 4, " and some words to push a line"); }},
    };
    for (const Case& c : cases) {
        Threaded t;
        // The notes stand at the ends of paragraphs 9 and 14, well after the edits in paragraph 3,
        // so it is the lines pushed on or pulled back that reach them.
        notes_at({9, 14}, c.by_page)(t, t.d);
        Cache cache;
        const auto before = cache.get(t.d, t.s);
        doc::Document e = t.d;
        c.edit(t.story(e));
        const auto now = cache.get(e, t.s);
        expect_same(*now, compose_story(e, t.s), c.name);
        expect_same(*cache.get(t.d, t.s), *before, std::string(c.name) + ", back");
        // Where numbering starts again on each page, a reference that moves to another page may
        // get another number, and its line then has to be set anew. Equality is checked above;
        // sharing is not demanded.
        if (c.by_page) continue;
        std::set<const void*> old;
        for (const FrameText& f : before->frames)
            for (const Line& l : f.lines) old.insert(l.glyphs.identity());
        std::size_t lines = 0;
        for (const FrameText& f : now->frames)
            for (const Line& l : f.lines)
                if (const std::size_t para = f.lines.para_of(l); para == 9 || para == 14) {
                    ++lines;
                    EXPECT_TRUE(old.contains(l.glyphs.identity())) << c.name << ", paragraph " << para;
                }
        // Without this, a story in which neither paragraph was placed would pass.
        EXPECT_GT(lines, 0u) << c.name;
    }
}

}  // namespace resume_test
