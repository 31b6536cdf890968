/*
 * Checks footnotes from the numbering of their references to their place at the foot of a column.
 * The early tests drive notes::Notes directly: it is built from a document and a story,
 * number_refs fills in the numbers and labels, and compose then sets a note's text at a given
 * width. The room and finish test instead fills in the list of placed notes by hand, and finish
 * turns it into rectangles and rules in the frames. The last two tests compose whole stories,
 * where body lines, table rows and notes compete for the same columns.
 */
#include "compose/notes.h"

#include <gtest/gtest.h>

#include <set>

#include "compose/shape.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "compose/story.h"
#include "docs.h"
#include "faces.h"
#include "geom/shapes.h"

namespace notes_test {

using namespace brivane;
using namespace brivane::compose;

namespace {

// The mark takes three bytes in UTF-8, which fixes the reference offsets used further down: in
// "a{FN}b{FN}\nc{FN}" they are 1, 5 and 10.
const std::string FN(doc::mark_text(doc::FOOTNOTE_MARK));

doc::Shared<doc::Spread> one_page_spread(std::uint64_t id, std::uint64_t frame) {
    doc::Spread s;
    s.id = doc::SpreadId(id);
    doc::Page p;
    p.id = doc::PageId(id);
    p.width = p.height = 100;
    s.pages.push_back(p);
    // The story with the same number is threaded through this frame, which ties story 1 to the
    // first page and story 2 to the second.
    s.items.push_back(doc::make_shared_part<doc::Item>(doc::Item::new_(
        doc::ItemId(frame), doc::LayerId(1), doc::Shape::Rectangle, geom::shapes::rectangle({10, 10, 50, 50}))));
    return doc::make_shared_part<doc::Spread>(std::move(s));
}

// Stories 1 (on page 0) and 2 (on page 1), each "a{FN}b{FN}\nc{FN}" with three notes.
doc::Document notes_document() {
    doc::Document d;
    d.spreads = {one_page_spread(1, 1), one_page_spread(2, 2)};
    for (std::uint64_t id : {1, 2}) {
        doc::Story s = doc::Story::new_(doc::StoryId(id));
        s.frames.push_back(doc::ItemId(id));
        s.insert(0, "a" + FN + "b" + FN + "\nc" + FN);
        // The list is rebuilt so that it holds exactly three notes, in the order of the three
        // marks.
        s.notes.clear();
        for (std::uint64_t n = 1; n <= 3; ++n) {
            // The ids 101 to 103 are the same in both stories; the notes are told apart by their
            // story.
            doc::Footnote note{100 + n, doc::Story::new_(doc::StoryId(0))};
            note.text.insert(0, "note " + std::to_string(n));
            s.notes.push_back(doc::make_shared_part<doc::Footnote>(std::move(note)));
        }
        d.stories[doc::StoryId(id)] = doc::make_shared_part<doc::Story>(std::move(s));
    }
    return d;
}

// The numbers of story 2's references after numbering its paragraphs on the given pages.
std::vector<std::uint32_t> numbered(doc::Document d, std::optional<std::size_t> page0,
                                    std::optional<std::size_t> page1) {
    // The reference points into the by-value document, which lives until the function returns.
    const doc::Story& s = *d.stories.at(doc::StoryId(2));
    notes::Notes n = notes::Notes::new_(d, s);
    shape::SubstCtx ctx;
    // The newline divides the references: the first two belong to the first paragraph and the
    // third to the second, so each paragraph can be given its own page.
    const std::size_t split = s.text.find('\n');
    // The paragraphs are numbered in text order, since the second may continue the count of the
    // first.
    n.number_refs(d, 0, split, page0, ctx);
    n.number_refs(d, split + 1, s.text.size(), page1, ctx);
    return n.numbers;
}

}  // namespace

TEST(Footnotes, Numbering) {
    struct Case {
        const char* name;
        doc::NoteRestart restart;
        std::uint32_t start;
        std::vector<std::uint64_t> sections;
        std::optional<std::size_t> page0, page1;
        std::vector<std::uint32_t> want;
    };
    // Each restart begins again at the start number. With sections starting at pages 0 and 5,
    // pages 4 and 7 are in different sections and give 3, 4, 3, while 5 and 7 share one and give
    // 3, 4, 5. "Run on" begins at 4 because story 1 has three notes before it. A paragraph without
    // a page starts over, here at 2.
    const Case cases[] = {
        {"by page", doc::NoteRestart::Page, 1, {}, 0, 1, {1, 2, 1}},
        {"same page", doc::NoteRestart::Page, 1, {}, 1, 1, {1, 2, 3}},
        {"run on", doc::NoteRestart::Never, 1, {}, 1, 1, {4, 5, 6}},
        {"by section", doc::NoteRestart::Section, 3, {0, 5}, 4, 7, {3, 4, 3}},
        {"same section", doc::NoteRestart::Section, 3, {0, 5}, 5, 7, {3, 4, 5}},
        {"by spread", doc::NoteRestart::Spread, 1, {}, 0, 1, {1, 2, 1}},
        {"never reached", doc::NoteRestart::Page, 2, {}, 0, std::nullopt, {2, 3, 2}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh document because the sections are appended to it.
        doc::Document d = notes_document();
        d.footnoteOptions.mut().restart = c.restart;
        d.footnoteOptions.mut().startAt = c.start;
        for (auto start : c.sections) {
            doc::Section section;
            section.start = start;
            d.sections.push_back(section);
        }
        EXPECT_EQ(numbered(d, c.page0, c.page1), c.want) << c.name;
    }
}

TEST(Footnotes, LabelsStyleAndCache) {
    doc::Document d = notes_document();
    d.footnoteOptions.mut().affixIn = doc::AffixIn::Reference;
    d.footnoteOptions.mut().prefix = "[";
    d.footnoteOptions.mut().suffix = "]";
    d.footnoteOptions.mut().separator = "\t";
    d.footnoteOptions.mut().firstBaselineMin = 7;
    const doc::Story& s = *d.stories.at(doc::StoryId(1));
    notes::Notes n = notes::Notes::new_(d, s);
    shape::SubstCtx ctx;
    n.number_refs(d, 0, s.text.size(), 0, ctx);
    // The prefix and suffix are set for the reference only, so the same note is "[2]" in the text
    // and a bare "2" inside the note.
    EXPECT_EQ(ctx.note_numbers.at(n.refs[1]), "[2]");
    EXPECT_FALSE(ctx.note_ref_style);  // "[None]"

    int calls = 0;
    const notes::ComposeNote compose = [&](const doc::Story& text, const FrameSpec& f, const ComposeOptions& o) {
        ++calls;
        EXPECT_EQ(o.label, "2\t");  // the bare number and the separator in the note
        EXPECT_EQ(text.text, "note 2");
        EXPECT_DOUBLE_EQ(f.options.firstBaselineMin, 7);
        auto cs = std::make_shared<ComposedStory>();
        cs->frames.emplace_back();
        Line l;
        l.baseline = f.rect.width() / 10;  // wider columns make taller notes here
        l.descent = 2;
        cs->frames[0].lines.push_back(l);
        return cs;
    };
    FrameSpec host;
    // The height is the line's baseline plus descent: 100 / 10 + 2 = 12, and for a width of 200 it
    // is 22.
    EXPECT_DOUBLE_EQ(n.compose(d, 1, host, {}, 100, compose).second, 12);
    EXPECT_DOUBLE_EQ(n.compose(d, 1, host, {}, 100, compose).second, 12);
    EXPECT_DOUBLE_EQ(n.compose(d, 1, host, {}, 200, compose).second, 22);
    // Three requests but two calls: the repeated width was answered from the kept result, and the
    // new width had to be composed.
    EXPECT_EQ(calls, 2);

    d.footnoteOptions.mut().refCharStyle = "Note Ref";
    // The style reaches the context only through number_refs, so it has to run again after the
    // option changes.
    n.number_refs(d, 0, s.text.size(), 0, ctx);
    EXPECT_EQ(ctx.note_ref_style, "Note Ref");
    d.footnoteOptions.mut().refCharStyle = "";
    n.number_refs(d, 0, s.text.size(), 0, ctx);
    EXPECT_EQ(ctx.note_ref_style, "");
}

TEST(Footnotes, RefsInGlyphs) {
    doc::Document d = notes_document();
    notes::Notes n = notes::Notes::new_(d, *d.stories.at(doc::StoryId(1)));
    // Builds a glyph from just the fields that matter for finding references: its place in the
    // text, its byte length and its character.
    auto g = [](std::size_t at, std::size_t len, char32_t ch) {
        shape::Glyph gl{.face = fonts::FaceRef::of(compose_test::serif())};
        gl.byte_pos = at;
        gl.byte_len = len;
        gl.ch = ch;
        return gl;
    };
    // refs at 1, 5 and 10; a label of two glyphs whose second has no bytes; a stray mark.
    const std::vector<shape::Glyph> glyphs{g(5, 3, 0xE00A), g(5, 0, 0xE00A), g(0, 1, 'a'), g(1, 3, 0xE00A),
                                           g(6, 3, 0xE00A), g(5, 3, 0xE00A)};
    EXPECT_EQ(n.refs, (std::vector<std::size_t>{1, 5, 10}));
    // The result holds indices into refs in the order of the glyphs: byte 5 is reference 1 and
    // byte 1 is reference 0. The glyph without bytes and the repeated one at byte 5 add nothing,
    // and byte 6 matches no reference.
    EXPECT_EQ(n.refs_in(glyphs), (std::vector<std::size_t>{1, 0}));
}

TEST(Footnotes, RoomAndFinish) {
    doc::FootnoteOptions o;
    o.spaceBetween = 4;
    o.spaceBefore = 6;
    o.rule = doc::NoteRule{true, 1, "Rule", 0.5f, 500, 2, 0};
    notes::Notes n;
    n.notes.resize(4);
    for (std::uint64_t k = 0; k < 4; ++k)
        n.notes[k] = doc::make_shared_part<doc::Footnote>(doc::Footnote{10 + k, doc::Story::new_(doc::StoryId(0))});
    n.numbers = {1, 2, 3, 4};
    const double heights[] = {20, 30, 10};
    // Each entry gives the composed text, the note's index, its frame, its column and its height.
    // The composed text may be null here because only the heights are used.
    for (std::size_t k = 0; k < 3; ++k) n.placed.push_back({nullptr, k, 0, 0, heights[k]});
    n.placed.push_back({nullptr, 3, 0, 1, 0});  // an empty note in column 1
    n.placed.push_back({nullptr, 3, 5, 0, 10});  // a frame that does not exist

    const double more[] = {5};
    // The three heights make 60, two gaps of 4 make 8, and the space before the notes adds 6. One
    // more note of 5 brings a third gap: 65 + 12 + 6 = 83.
    EXPECT_DOUBLE_EQ(n.room(o, 0, 0, {}), 60 + 8 + 6);
    EXPECT_DOUBLE_EQ(n.room(o, 0, 0, more), 65 + 12 + 6);
    // A column without notes reserves nothing, not even the space before them.
    EXPECT_DOUBLE_EQ(n.room(o, 0, 2, {}), 0);

    std::vector<FrameText> frames(1);
    const std::vector<std::vector<geom::Rect>> columns{{{0, 0, 100, 700}, {112, 0, 212, 700}}};
    n.finish(o, columns, frames);
    // Five notes were placed but four arrive: the one for frame 5 is skipped, as there is only one
    // frame.
    ASSERT_EQ(frames[0].notes.size(), 4u);
    // Notes are stacked so that the last one ends at the column's bottom, 700. Column 0 needs 60 +
    // 8 = 68, so the first top is 632 and its bottom 652; after a gap of 4 the next starts at 656.
    // The empty note in column 1 has its top and bottom at 700.
    const double tops[] = {632, 656, 690, 700};
    const double bottoms[] = {652, 686, 700, 700};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(frames[0].notes[k].rect.y0, tops[k]) << k;
        EXPECT_DOUBLE_EQ(frames[0].notes[k].rect.y1, bottoms[k]) << k;
        EXPECT_EQ(frames[0].notes[k].id, 10 + std::min<std::uint64_t>(k, 3));
        EXPECT_EQ(frames[0].notes[k].label, std::to_string(k + 1));
    }
    EXPECT_EQ(frames[0].notes[3].column, 1u);
    // One rule for each column that has a note, including column 1, whose only note has no height.
    ASSERT_EQ(frames[0].decos.size(), 2u);
    EXPECT_EQ(frames[0].decos[0], (Deco{"Rule", 0, 633, 100, 634, 0.5f}));  // cut at the column's edge
    EXPECT_EQ(frames[0].decos[1], (Deco{"Rule", 112, 701, 212, 702, 0.5f}));
}

TEST(Footnotes, LongNoteContinuesAndNeverOverprints) {
    // A note of some 26 lines referenced from the first line of a 200 × 150 frame: its lines that
    // do not fit below the reference line go on at the foot of the next frames; with no frame
    // left for them, the story is overset at the reference.
    std::string words;
    for (int k = 0; k < 200; ++k) words += (k ? " " : "") + std::string(k % 3 ? "word" : "longer");
    for (const std::size_t frames : {1u, 2u, 4u}) {
        doc::Document d = compose_test::pages_doc(frames);
        const geom::Rect r(36, 36, 236, 186);
        doc::ItemId last = compose_test::add_frame(d, 0, r, "Body text");
        const doc::StoryId id = compose_test::story_of(d, last);
        // Each new frame is linked after the previous one, so the story runs through them in page
        // order.
        for (std::size_t p = 1; p < frames; ++p) last = compose_test::add_frame(d, p, r, "", last);
        doc::Story& s = *d.story_mut(id);
        // Byte 4 is the end of "Body", so the reference sits in the very first line.
        s.insert_note(4, words, doc::ParaFormat{});
        s.insert(s.text.size(), " and more body text after the reference.");
        const ComposedStory c = compose_story(d, id);
        const std::string what = std::to_string(frames) + " frames";
        // The overset position is 0 and not 4, because the line that holds the reference starts at
        // 0 and is held back as a whole.
        if (frames < 4) {
            // Not enough columns for the note: nothing from the reference on is placed.
            EXPECT_EQ(c.overset, std::optional<std::size_t>(0)) << what;
            for (const FrameText& f : c.frames) EXPECT_TRUE(f.notes.empty()) << what;
            continue;
        }
        EXPECT_FALSE(c.overset) << what;
        std::size_t lines = 0, parts = 0;
        std::optional<std::size_t> first_frame, next_start;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            const FrameText& ft = c.frames[f];
            const geom::Rect& col = ft.columns.front();
            // Starting at the column's top gives a usable bound for a frame that holds only a part
            // of the note and no body lines.
            double body_bottom = col.y0;
            for (const Line& l : ft.lines) body_bottom = std::max(body_bottom, l.baseline + l.descent);
            for (const PlacedNote& n : ft.notes) {
                EXPECT_GE(n.rect.y0, col.y0 - 1e-9) << what << ", frame " << f;
                EXPECT_GE(n.rect.y0, body_bottom - 1e-9) << what << ", frame " << f;
                EXPECT_LE(n.rect.y1, col.y1 + 1e-9) << what << ", frame " << f;
                // The composed text is followed on the next line, so a null one must stop the test
                // here.
                ASSERT_TRUE(n.composed) << what;
                const auto& part = n.composed->frames.front().lines;
                ASSERT_FALSE(part.empty()) << what;
                // The parts go on where the one before ended.
                if (next_start) {
                    EXPECT_EQ(part.first_byte(part.front()), *next_start) << what;
                }
                // Kept across frames: each part must begin at the byte where the previous one
                // ended, so no text is lost or set twice. After the loop it has to equal the
                // length of the whole note.
                next_start = part.end_byte(part.back());
                lines += part.size();
                ++parts;
                if (!first_frame) first_frame = f;
            }
        }
        EXPECT_GE(parts, 2u) << what << ": the note continues";
        EXPECT_EQ(first_frame, std::optional<std::size_t>(0)) << what << ": it begins under its reference";
        EXPECT_EQ(next_start, std::optional<std::size_t>(words.size())) << what << ": the note's last line";
        EXPECT_GE(lines, 20u) << what;
    }
}

// A table after text with footnotes, in two frames: no row lies over the notes at the foot of
// its column, nor across a wrap object; a row that does not fit goes on in the next frame under
// the repeated header; a row taller than any frame is overset. (The engine's
// ExportPdf.TableRowsKeepClearOfFootnotesInThePdf reads the same back from the exported PDF.)
TEST(Footnotes, TableRowsKeepClearOfNotesAndWrap) {
    struct Case {
        const char* what;
        bool wrap;
        double row_height;
        bool fits;
    };
    const Case cases[] = {
        {"notes at the foot", false, 20, true},
        {"notes and a wrapped figure", true, 20, true},
        {"a row taller than any frame", false, 400, false},
    };
    for (const Case& c : cases) {
        doc::Document d = compose_test::pages_doc(2);
        const geom::Rect r(36, 36, 336, 336);
        const doc::ItemId first = compose_test::add_frame(d, 0, r, "Body");
        const doc::StoryId id = compose_test::story_of(d, first);
        compose_test::add_frame(d, 1, r, "", first);
        // A figure across the first frame, below where the table starts.
        const geom::Rect figure(36, 150, 336, 230);
        if (c.wrap) compose_test::add_wrap(d, figure, doc::WrapMode::BoundingBox);
        doc::Story& s = *d.story_mut(id);
        // Each note is added at the current end of the text, which has grown by the previous mark,
        // so the references stay in number order.
        for (int n = 0; n < 3; ++n) s.insert_note(s.text.size(), "A footnote of the body text, number " + std::to_string(n + 1), doc::ParaFormat{});
        s.insert(s.text.size(), "\n");
        doc::Table table = doc::Table::new_(1, 14, 3, 1, 0, 300);
        for (auto& row : table.rows) {
            row.height = c.row_height;
            // Exact heights make the fit depend on the case's number alone: the frames are 300
            // high, so a row of 400 fits in neither.
            row.mode = doc::RowHeightMode::Exactly;
        }
        table.options.repeatHeader = true;
        // Has to be read before the table is moved into the story.
        const std::size_t row_count = table.rows.size();
        s.insert_table(s.text.size(), std::move(table));
        const ComposedStory composed = compose_story(d, id);
        if (!c.fits) {
            EXPECT_TRUE(composed.overset) << c.what;
            continue;
        }
        // The loop below indexes two frames, so fewer must stop the test before that.
        ASSERT_GE(composed.frames.size(), 2u) << c.what;
        const FrameText& one = composed.frames[0];
        ASSERT_FALSE(one.notes.empty()) << c.what;
        // Begins at the column's bottom and ends as the top of the highest note, the limit for the
        // rows of this frame.
        double notes_top = one.columns.front().y1;
        for (const PlacedNote& n : one.notes) notes_top = std::min(notes_top, n.rect.y0);
        // A set, because the repeated header shows up with the same row number in both frames and
        // must count once.
        std::set<std::size_t> rows;
        bool repeated = false;
        for (std::size_t f = 0; f < 2; ++f)
            for (const TableFrag& frag : composed.frames[f].tables)
                for (const PlacedCell& cell : frag.cells) {
                    if (f == 0) {
                        // The limit applies to the first frame alone, since notes_top was measured
                        // from its notes.
                        EXPECT_LE(cell.rect.y1, notes_top + 1e-6) << c.what << ": row " << cell.row;
                    }
                    if (f == 0 && c.wrap) {
                        EXPECT_TRUE(cell.rect.y1 <= figure.y0 + 1e-6 || cell.rect.y0 >= figure.y1 - 1e-6)
                            << c.what << ": row " << cell.row << " at " << cell.rect.y0;
                    }
                    repeated = repeated || cell.repeated;
                    rows.insert(cell.row);
                }
        EXPECT_EQ(rows.size(), row_count) << c.what << ": every row placed";
        EXPECT_TRUE(repeated) << c.what << ": the header repeats in the next frame";
        EXPECT_FALSE(composed.overset) << c.what;
    }
}

}  // namespace notes_test
