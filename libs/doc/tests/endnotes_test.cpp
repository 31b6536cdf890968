/*
 * Checks how items are placed on pages, how stories are sorted into reading order, how note
 * numbers follow from that order, and how the endnote story is generated and kept in step with a
 * document. Small builders make frames, groups, spreads and stories; three_spreads is the layout
 * shared by the page-dependent tests, and sample supplies the endnotes for the story-building
 * ones. Generated text is compared both with built_by_insertion, a second way of constructing the
 * same story, and with literal paragraphs and runs. The last tests assemble a whole Document and
 * use clones as snapshots, with same_part showing which stories and notes are still shared.
 */
#include "doc/endnotes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/attrs/numbering.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/reading_order.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/tests/record_forms.h"
#include "doc/xref.h"
#include "geom/shapes.h"

namespace brivane::doc {
namespace endnotes_test {
namespace {

using geom::Affine;
using geom::Rect;

// These are std::string objects so that a literal can be joined to them with +, as in "x" + FN.
// Each mark takes three bytes of text, which matters wherever run lengths are written out by hand.
const std::string FN(mark_text(FOOTNOTE_MARK));
const std::string EN(mark_text(ENDNOTE_MARK));
const std::string XR(mark_text(XREF_MARK));
const std::string AN(mark_text(ANCHOR_MARK));
const std::string TB(mark_text(TABLE_MARK));
const std::string VAR = "\xEE\x80\x81";  // a mark outside the side lists (text variables)

// ---------------------------------------------------------------------------------------------
// Fixtures

Shared<Item> frame(uint64_t id, double x0, double x1, Affine xf = {}) {
    Item it = Item::new_(ItemId(id), LayerId(1), Shape::Rectangle, geom::shapes::rectangle(Rect(x0, 0, x1, 50)));
    it.xf = xf;
    return make_shared_part<Item>(std::move(it));
}

// The members keep their own coordinates and xf moves them together, so a member's place on the
// spread is found only after applying the group's transform.
Shared<Item> group(uint64_t id, std::vector<Shared<Item>> members, Affine xf) {
    Item g = Item::new_(ItemId(id), LayerId(1), Shape::Group, geom::PathData{});
    g.content = Content::Group{std::move(members)};
    g.xf = xf;
    return make_shared_part<Item>(std::move(g));
}

// Pages are 100 wide and start at the given x positions, which makes pages at 0 and 100 adjacent.
Shared<Spread> spread(uint64_t id, std::vector<double> page_xs, std::vector<Shared<Item>> items) {
    Spread s;
    s.id = SpreadId(id);
    for (size_t k = 0; k < page_xs.size(); ++k) {
        Page p;
        // Page ids stay distinct between spreads while a spread has at most ten pages: spread 1
        // gets 10 and 11, spread 2 gets 20.
        p.id = PageId(id * 10 + k);
        p.width = 100;
        p.height = 100;
        p.x = page_xs[k];
        s.pages.push_back(p);
    }
    s.items = std::move(items);
    return make_shared_part<Spread>(std::move(s));
}

// Spread 0: pages at 0 and 100 (indices 0, 1); spread 1: one page (index 2); spread 2: none.
std::vector<Shared<Spread>> three_spreads() {
    return {spread(1, {0, 100},
                   {frame(1, 10, 30), frame(2, 140, 160), frame(3, -50, -10), frame(6, 300, 320),
                    group(4, {frame(5, 10, 30), frame(1, 150, 170)}, Affine::translate({100, 0}))}),
            spread(2, {0}, {frame(7, 40, 60)}), spread(3, {}, {frame(8, 0, 10)})};
}

// The order of the frame ids matters, because the first one decides the story's page. Each
// footnote adds "x" and a mark to the text, and inserting that text also creates the entries in
// the story's note list.
Story story(uint64_t id, std::vector<uint64_t> frames, size_t footnotes = 0) {
    Story s = Story::new_(StoryId(id));
    for (uint64_t f : frames) s.frames.push_back(ItemId(f));
    std::string text;
    for (size_t k = 0; k < footnotes; ++k) text += "x" + FN;
    s.insert(0, text);
    return s;
}

CharFormat styled(std::string style) { return CharFormat{std::move(style), {}}; }

// A note's text: its paragraphs and runs as given (lengths in bytes, styles by name).
Story note_text(std::string text, std::vector<std::pair<size_t, std::string>> runs) {
    Story s = Story::with_text(StoryId(0), text, ParaFormat{"Note Body", {}, {}, {}});
    s.chars.clear();
    for (auto& [len, style] : runs) s.chars.push_back(CharRun{len, styled(style)});
    return s;
}

// ---------------------------------------------------------------------------------------------
// Reading order

TEST(ReadingOrder, PagesOfItems) {
    const auto spreads = three_spreads();
    struct Case {
        uint64_t item;
        uint64_t page;
    } const cases[] = {
        {1, 0},        // the first of two items with one id wins
        {2, 1},        //
        {3, 0},        // pasteboard left of the pages: the leftmost page
        {6, 1},        // pasteboard right of the pages: the rightmost page
        {5, 1},        // inside a group moved by 100: centre 120
        {4, 1},        // the group itself: box 110..270, centre 190
        {7, 2},        // the first page of the second spread after two pages
        {8, 3},        // a spread without pages: the pages before it
        {9, NO_PAGE},  // no such item
    };
    std::vector<ItemId> ids;
    for (const auto& c : cases) ids.push_back(ItemId(c.item));
    // Item 2 now occurs twice in the request; the result must still have one entry per requested
    // id, in request order, which is why the last entry is checked separately.
    ids.push_back(ItemId(2));  // asked twice
    const auto pages = item_pages(spreads, ids);
    ASSERT_EQ(pages.size(), ids.size());
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(pages[k], cases[k].page) << "i" << cases[k].item;
    EXPECT_EQ(pages.back(), 1u);
    EXPECT_TRUE(item_pages(spreads, {}).empty());
}

TEST(ReadingOrder, StoriesByPageThenId) {
    const auto spreads = three_spreads();
    // Ids against pages: 4 on page 2, 5 on page 0, 6 and 3 on page 1, 2 without frames, 1 on
    // an item of no spread.
    std::vector<Story> stories;
    stories.push_back(story(1, {99}));
    stories.push_back(story(2, {}));
    stories.push_back(story(3, {2}));
    // The first frame decides: item 7 puts this story on page 2 although item 1 is on page 0.
    // Story 5 lists the same frames the other way round and lands on page 0.
    stories.push_back(story(4, {7, 1}));
    stories.push_back(story(5, {1, 7}));
    stories.push_back(story(6, {6}));
    std::vector<const Story*> given;
    for (const Story& s : stories) given.push_back(&s);
    std::vector<uint64_t> order;
    for (const Story* s : in_reading_order(spreads, given)) order.push_back(s->id.value);
    // Page 0 gives 5, page 1 gives 3 and 6 by id, page 2 gives 4. Stories 1 and 2 have no page, so
    // they follow, again by id.
    EXPECT_EQ(order, (std::vector<uint64_t>{5, 3, 6, 4, 1, 2}));

    // The keys come back in the order of the given stories, not sorted, so index 1 is story 2 and
    // index 4 is story 5.
    const auto keys = reading_keys(spreads, given);
    EXPECT_EQ(keys[1], (ReadingKey{NO_PAGE, StoryId(2)}));
    EXPECT_EQ(keys[4], (ReadingKey{0, StoryId(5)}));
}

TEST(FootnoteStart, CountsEarlierStories) {
    const auto spreads = three_spreads();
    std::map<StoryId, Shared<Story>> stories;
    auto add = [&](Story s) { stories[s.id] = make_shared_part<Story>(std::move(s)); };
    // With the footnote counts in brackets, reading order is 3 (3), 1 (4), 5 (0), 2 (2), 4 (5), 6
    // (0). Story 4 therefore starts at 1 + 3 + 4 + 0 + 2 = 10, and story 6 at 15.
    add(story(1, {2}, 4));    // page 1
    add(story(2, {7}, 2));    // page 2
    add(story(3, {1}, 3));    // page 0
    add(story(4, {}, 5));     // unplaced
    add(story(5, {6}, 0));    // page 1, after story 1
    add(story(6, {}, 0));     // unplaced, after story 4
    FootnoteOptions o;
    struct Case {
        NoteRestart restart;
        uint32_t start_at;
        uint64_t story;
        uint32_t expected;
    } const cases[] = {
        {NoteRestart::Never, 1, 3, 1},   // first in reading order
        {NoteRestart::Never, 1, 1, 4},   // three before it
        {NoteRestart::Never, 1, 5, 8},   // three and four before it
        {NoteRestart::Never, 1, 2, 8},   //
        {NoteRestart::Never, 1, 6, 15},  // unplaced stories come last, by id
        {NoteRestart::Never, 1, 4, 10},
        {NoteRestart::Never, 5, 9, 5},  // no such story
        {NoteRestart::Page, 7, 6, 7},
        {NoteRestart::Spread, 7, 6, 7},
        {NoteRestart::Section, 7, 6, 7},
        // The count stops at the largest number instead of wrapping.
        {NoteRestart::Never, std::numeric_limits<uint32_t>::max() - 2, 6, std::numeric_limits<uint32_t>::max()},
    };
    // Both options are set again for each case, so nothing carries over from the case before. With
    // any restart other than Never, the earlier stories do not count and the start is startAt
    // itself: story 6 gets 7 instead of 21.
    for (const auto& c : cases) {
        o.restart = c.restart;
        o.startAt = c.start_at;
        EXPECT_EQ(footnote_start(o, spreads, stories, StoryId(c.story)), c.expected) << c.story;
    }
}

// ---------------------------------------------------------------------------------------------
// The endnote story

// Side-list marks other than cross-references: left out of generated text.
std::string without_marks(std::string_view s, bool keep_xrefs) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The length test comes first so that the third byte can be read; two such bytes at the
        // very end of the text are copied as they are.
        if (i + 2 < s.size() && s.substr(i, 2) == "\xEE\x80") {
            const auto last = static_cast<unsigned char>(s[i + 2]);
            // 0x8C is the last byte of the cross-reference mark, the one that keep_xrefs spares.
            // VAR ends in 0x81, below the range, so it survives in both modes.
            if (last >= 0x89 && last <= 0x90 && !(keep_xrefs && last == 0x8C)) {
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The endnote story built insertion by insertion through the story's own edit operations.
Story built_by_insertion(StoryId id, const EndnoteOptions& o, const std::vector<const Story*>& order) {
    Story s = Story::with_text(id, without_marks(o.heading, false), ParaFormat{o.headingStyle, {}, {}, {}});
    uint32_t n = o.startAt;
    for (const Story* holder : order) {
        for (const auto& note : holder->endnotes) {
            // With an empty heading there is no text yet, so no newline is inserted and the first
            // endnote takes over the heading's paragraph.
            if (!s.text.empty()) s.insert(s.text.size(), "\n");
            // Sets the style before the label goes in. This replaces the heading style when the
            // first endnote reuses the empty heading paragraph, and the format carried over from
            // the paragraph before it otherwise.
            s.paras.mut(s.paras.size() - 1) = ParaFormat{o.paraStyle, {}, {}, {}};
            const std::string label = fmt::format("{}{}{}", o.prefix, format(o.style, n), o.suffix);
            // Marks in the prefix, suffix or separator are dropped, cross-references too, since
            // there is no source entry to give them a target. A newline here is kept and splits
            // the endnote's paragraph, unlike one in the note's own text.
            s.insert_with_raw(s.text.size(), without_marks(fmt::format("{}{}", label, o.separator), false),
                              CharFormat::default_());
            s.fix_tables();
            // Remembers where this endnote's cross-references will begin, so that they can be
            // matched with the note's own list after its runs are in.
            const size_t xrefs_before = s.xrefs.size();
            size_t start = 0;
            for (const CharRun& run : note->text.chars) {
                // The piece is cut from the unstripped text because run lengths count the bytes of
                // marks. Stripping happens afterwards on each piece, which requires that a run
                // never ends in the middle of a mark.
                std::string piece = note->text.text.substr(start, run.len);
                start += run.len;
                for (char& c : piece)
                    if (c == '\n') c = ' ';
                s.insert_with_raw(s.text.size(), without_marks(piece, true), run.format);
                s.fix_tables();
            }
            // The inserted marks have fresh entries, which are replaced by the note's own in the
            // same order. This works because cross-reference marks are the one kind of list mark
            // kept: if two entries existed before, entry 2 takes the note's entry 0.
            for (size_t k = xrefs_before; k < s.xrefs.size(); ++k) s.xrefs.set(k, note->text.xrefs[k - xrefs_before]);
            // The number stays at the maximum instead of wrapping to 0. Starting at 4294967294,
            // three endnotes get 4294967294, 4294967295 and 4294967295.
            if (n != std::numeric_limits<uint32_t>::max()) ++n;
        }
    }
    return s;
}

// Paragraphs as "style|text", runs as "style:text".
std::vector<std::string> paragraphs(const Story& s) {
    std::vector<std::string> out;
    const auto ranges = s.para_ranges();
    for (size_t k = 0; k < ranges.size(); ++k)
        out.push_back(s.paras[k].style + "|" + s.text.substr(ranges[k].start, ranges[k].end - ranges[k].start));
    return out;
}
std::vector<std::string> runs(const Story& s) {
    std::vector<std::string> out;
    size_t at = 0;
    for (const CharRun& r : s.chars) {
        out.push_back(r.format.style + ":" + s.text.substr(at, r.len));
        at += r.len;
    }
    return out;
}

// Owns the stories behind the pointers that order() returns; those pointers hold only while the
// vector is alive and unchanged.
struct Holders {
    std::vector<Story> stories;
    std::vector<const Story*> order() const {
        std::vector<const Story*> out;
        for (const Story& s : stories) out.push_back(&s);
        return out;
    }
};

// The mark goes at the end of the holder's text, so its new entry is the last in the endnote list,
// and that entry then receives the given text.
void add_endnote(Story& holder, Story text) {
    holder.insert(holder.text.size(), "x" + EN);
    make_mut(holder.endnotes.mut(holder.endnotes.size() - 1)).text = std::move(text);
}

// Two stories with three endnotes: a plain one, one of three paragraphs and three runs, one
// holding every kind of mark.
Holders sample() {
    Holders h;
    // Ids 4 and 2 are deliberately out of numerical order here: endnote_story has to follow the
    // order it is given, not the ids.
    h.stories.push_back(Story::new_(StoryId(4)));
    h.stories.push_back(Story::new_(StoryId(2)));
    add_endnote(h.stories[0], note_text("Plain", {{5, "[None]"}}));
    add_endnote(h.stories[0], note_text("One\nTwo\nThree", {{4, "Em"}, {4, "[None]"}, {5, "Em"}}));
    // The runs are given before the text they cover: "a", XR and "b" make 1 + 3 + 1 = 5 bytes, and
    // the six remaining marks make 18.
    Story marks = note_text("", {{5, "A"}, {18, "B"}});
    marks.text = "a" + XR + "b" + FN + AN + TB + VAR + XR + EN;
    // The text was assigned directly rather than inserted, so the side lists must be brought in
    // line with its marks before entries 0 and 1 can be filled in below.
    marks.fix_marks();
    marks.fix_notes();
    make_mut(marks.xrefs.mut(0)) = CrossRef{77, "Page Number"};
    make_mut(marks.xrefs.mut(1)) = CrossRef{78, "Full Paragraph"};
    add_endnote(h.stories[1], std::move(marks));
    return h;
}

TEST(EndnoteStory, AppendedEqualsInsertedOneByOne) {
    const Holders h = sample();
    EndnoteOptions roman;
    roman.style = NumberStyle::LowerRoman;
    // The marks in this prefix and in the heading must vanish from the result, while the newline
    // in the suffix and the one in the heading must each give a further paragraph.
    roman.prefix = "[" + FN;
    roman.suffix = "]\n";
    roman.heading = "Notes\n" + AN + "Second";
    roman.separator = ". ";
    EndnoteOptions bare;
    bare.heading = "";
    bare.separator = "";
    EndnoteOptions stopping;
    stopping.startAt = std::numeric_limits<uint32_t>::max() - 1;
    for (const EndnoteOptions& o : {EndnoteOptions::default_(), roman, bare, stopping}) {
        const Story appended = endnote_story(StoryId(9), o, h.order());
        const Story inserted = built_by_insertion(StoryId(9), o, h.order());
        EXPECT_EQ(appended.text, inserted.text);
        EXPECT_EQ(paragraphs(appended), paragraphs(inserted));
        EXPECT_EQ(runs(appended), runs(inserted));
        EXPECT_TRUE(same_endnote_content(appended, inserted)) << forms::ordered(appended);
        EXPECT_EQ(forms::ordered(appended.xrefs), forms::ordered(inserted.xrefs));
        EXPECT_EQ(appended.id, StoryId(9));
        EXPECT_TRUE(appended.frames.empty());
        EXPECT_TRUE(appended.check_marks()) << forms::ordered(appended);
    }
}

TEST(EndnoteStory, Layouts) {
    const Holders h = sample();
    EndnoteOptions o;
    o.headingStyle = "Head";
    o.paraStyle = "End";
    o.startAt = 3;
    const Story s = endnote_story(StoryId(9), o, h.order());
    EXPECT_EQ(paragraphs(s), (std::vector<std::string>{"Head|Endnotes", "End|3\tPlain", "End|4\tOne Two Three",
                                                       "End|5\ta" + XR + "b" + VAR + XR}));
    // Neighbouring runs of equal format are joined, so the heading, the first label, "Plain" and
    // the second label form one run. The newline before a label belongs to the run it follows,
    // hence "Three\n" in Em.
    EXPECT_EQ(runs(s), (std::vector<std::string>{"[None]:Endnotes\n3\tPlain\n4\t", "Em:One ", "[None]:Two ",
                                                 "Em:Three\n", "[None]:5\t", "A:a" + XR + "b", "B:" + VAR + XR}));
    ASSERT_EQ(s.xrefs.size(), 2u);
    EXPECT_EQ(*s.xrefs[0], (CrossRef{77, "Page Number"}));
    EXPECT_EQ(*s.xrefs[1], (CrossRef{78, "Full Paragraph"}));
    // The third endnote held a footnote, an anchor, a table and an endnote mark; none may leave an
    // entry behind once its mark is gone.
    EXPECT_TRUE(s.notes.empty() && s.endnotes.empty() && s.anchors.empty() && s.tables.empty());

    // The heading alone; an empty heading gives one empty heading paragraph, or its paragraph
    // to the first endnote.
    EXPECT_EQ(paragraphs(endnote_story(StoryId(9), o, {})), (std::vector<std::string>{"Head|Endnotes"}));
    o.heading = "";
    EXPECT_EQ(paragraphs(endnote_story(StoryId(9), o, {})), (std::vector<std::string>{"Head|"}));
    const Story headless = endnote_story(StoryId(9), o, h.order());
    EXPECT_EQ(paragraphs(headless)[0], "End|3\tPlain");
    // Three endnotes and three paragraphs: the empty heading paragraph was reused, not kept in
    // front.
    EXPECT_EQ(headless.paras.size(), 3u);
}

TEST(EndnoteStory, ContentComparison) {
    const Holders h = sample();
    const Story a = endnote_story(StoryId(9), EndnoteOptions::default_(), h.order());
    EXPECT_TRUE(same_endnote_content(a, endnote_story(StoryId(9), EndnoteOptions::default_(), h.order())));
    Story b = a;
    b.rev = 5;
    b.frames = {ItemId(3)};
    EXPECT_TRUE(same_endnote_content(a, b));  // nothing else is compared
    b = a;
    // make_mut gives b its own copy of the entry before the write. If the write reached the part
    // shared with a, both sides would change and the comparison would still find them equal.
    make_mut(b.xrefs.mut(1)).target = 1;
    EXPECT_FALSE(same_endnote_content(a, b));
    b = a;
    b.paras.mut(b.paras.size() - 1).style = "Other";
    EXPECT_FALSE(same_endnote_content(a, b));
    b = a;
    // The style name stays the same and only an override differs, so comparing run lengths and
    // style names would not be enough.
    b.chars.mut(b.chars.size() - 1).format.over.mut().tracking = 5.0;
    EXPECT_FALSE(same_endnote_content(a, b));
    b = a;
    b.text.replace(0, 1, "x");
    EXPECT_FALSE(same_endnote_content(a, b));
}

TEST(EndnoteOrder, SkipsTheEndnoteStory) {
    const auto spreads = three_spreads();
    std::map<StoryId, Shared<Story>> stories;
    auto add = [&](uint64_t id, std::vector<uint64_t> frames, size_t endnotes) {
        Story s = story(id, std::move(frames));
        for (size_t k = 0; k < endnotes; ++k) add_endnote(s, Story::new_(StoryId(0)));
        stories[s.id] = make_shared_part<Story>(std::move(s));
    };
    add(1, {7}, 1);  // page 2
    add(2, {2}, 2);  // page 1
    add(3, {}, 1);   // unplaced
    add(4, {1}, 0);  // no endnotes
    add(5, {1}, 1);  // page 0: the endnote story
    // Story 2 has two endnotes but appears once, and story 4 has a frame but no endnotes, so it is
    // left out. Story 5 would come first by page; naming it as the endnote story removes it.
    std::vector<uint64_t> ids;
    for (const Story* s : endnote_order(spreads, stories, StoryId(5))) ids.push_back(s->id.value);
    EXPECT_EQ(ids, (std::vector<uint64_t>{2, 1, 3}));
    ids.clear();
    for (const Story* s : endnote_order(spreads, stories, std::nullopt)) ids.push_back(s->id.value);
    EXPECT_EQ(ids, (std::vector<uint64_t>{5, 2, 1, 3}));
}

// ---------------------------------------------------------------------------------------------
// Addressed text

// A story with footnote 2, endnote 5 and table 3 of 2 × 2 cells whose texts name them.
Story addressed_fixture() {
    // The footnote, the endnote and the table get different ids (2, 5 and 3), so an address that
    // looks in the wrong list finds nothing instead of a wrong text.
    Story s = story(1, {});
    s.insert(0, "a" + FN + "b" + EN);
    make_mut(s.notes.mut(0)).id = 2;
    make_mut(s.notes.mut(0)).text = Story::with_text(StoryId(0), "note", ParaFormat{});
    make_mut(s.endnotes.mut(0)).id = 5;
    Table t;
    t.id = 3;
    t.rows.resize(2);
    t.columns.assign(2, Column{20});
    // Cells are stored row by row: with two columns, row 1 and column 0 is index 1 * 2 + 0 = 2,
    // which holds "cell 2".
    for (int k = 0; k < 4; ++k) {
        Cell c;
        c.text = Story::with_text(StoryId(0), fmt::format("cell {}", k), ParaFormat{});
        t.cells.push_back(std::move(c));
    }
    s.insert_table(s.text.size(), std::move(t));
    return s;
}

TEST(AddressedText, StoryFootnoteOrCell) {
    const Story s = addressed_fixture();
    struct Case {
        std::optional<CellAddr> cell;
        std::string text;  // "-" for none
        uint64_t rev_delta;  // of the mutable form
    } const cases[] = {
        {std::nullopt, s.text.str(), 0},
        {CellAddr::footnote(2), "note", 1},
        {CellAddr::footnote(5), "-", 0},  // an endnote's id
        {CellAddr{3, 1, 0}, "cell 2", 1},
        {CellAddr{3, 1, 1}, "cell 3", 1},
        {CellAddr{3, 2, 0}, "-", 1},  // row count
        {CellAddr{3, 0, 2}, "-", 1},  // column count
        {CellAddr{9, 0, 0}, "-", 0},
    };
    for (const auto& c : cases) {
        const Story* found = addressed_text(s, c.cell);
        EXPECT_EQ(found ? found->text.str() : "-", c.text);
        // A fresh copy per case keeps the rev differences separate. Reaching a footnote or an
        // existing table raises rev by one, even when the cell lies outside the table; an unknown
        // id or the story itself leaves it alone.
        Story copy = s;
        Story* reached = addressed_text_mut(copy, c.cell);
        EXPECT_EQ(reached ? reached->text.str() : "-", c.text);
        EXPECT_EQ(copy.rev, s.rev + c.rev_delta) << c.text;
    }

    // Writing through the mutable form copies the part it reaches, not the other holders'.
    Story copy = s;
    addressed_text_mut(copy, CellAddr::footnote(2))->text = "changed";
    addressed_text_mut(copy, CellAddr{3, 0, 0})->text = "changed";
    EXPECT_EQ(s.notes[0]->text.text, "note");
    EXPECT_EQ(s.tables.at(3)->cells[0].text->text, "cell 0");
    EXPECT_EQ(copy.notes[0]->text.text, "changed");
    EXPECT_TRUE(same_part(s.endnotes[0], copy.endnotes[0]));
}

// ---------------------------------------------------------------------------------------------
// On a document: spreads of pages 0, 1 and 2 (and a spread without pages), a parent spread
// holding frame 50; story 10 on page 2, 11 on page 1, 12 on the parent spread, each with
// endnotes; the endnote story 13 framed on the pasteboard (frame 3).

Document notes_document() {
    // Story 13 starts with no text, so the first sync has something to build. Its frame is on page
    // 0, ahead of the other stories, yet it must not show up among the endnote holders.
    Document d;
    d.spreads = three_spreads();
    d.parents = {spread(9, {0}, {frame(50, 0, 10)})};
    auto add = [&](Story st) { d.stories[st.id] = make_shared_part<Story>(std::move(st)); };
    Story s10 = story(10, {7}, 1);
    add_endnote(s10, note_text("Ten", {{3, "[None]"}}));
    add(std::move(s10));
    Story s11 = story(11, {2});
    add_endnote(s11, note_text("One\nTwo\nThree", {{4, "Em"}, {4, "[None]"}, {5, "Em"}}));
    add_endnote(s11, note_text("Eleven", {{6, "[None]"}}));
    add(std::move(s11));
    Story s12 = story(12, {50});
    add_endnote(s12, note_text("Twelve", {{6, "[None]"}}));
    add(std::move(s12));
    add(story(13, {3}));
    d.endnoteStory = StoryId(13);
    return d;
}

TEST(DocumentEndnotes, SyncLeavesWhatItNeedNotTouch) {
    // Without an endnote story, or with one that is gone, nothing else changes.
    for (std::optional<StoryId> endnote_story : {std::optional<StoryId>(), std::optional<StoryId>(StoryId(99))}) {
        // Story 13 is still in the document in both rounds but is no longer named as the endnote
        // story, so it has to keep its empty text.
        Document d = notes_document();
        d.endnoteStory = endnote_story;
        Document before = d.clone();
        d.sync_endnote_story();
        EXPECT_FALSE(d.endnoteStory);
        for (const auto& [id, st] : d.stories) EXPECT_TRUE(same_part(st, before.stories.at(id)));
        // The reset is the one expected difference; once it is applied to the snapshot, the two
        // whole documents must match.
        before.endnoteStory.reset();
        EXPECT_EQ(forms::ordered(d), forms::ordered(before));
    }
}

TEST(DocumentEndnotes, SyncRebuildsOnlyOnChange) {
    Document d = notes_document();
    const uint64_t rev = d.stories.at(StoryId(13))->rev;
    d.sync_endnote_story();
    // This reference points into the part held by d. It stays usable below because the later
    // changes are made on clones, which get their own copy when written to.
    const Story& built = *d.stories.at(StoryId(13));
    EXPECT_EQ(paragraphs(built), (std::vector<std::string>{"[Basic Paragraph]|Endnotes",
                                                           "[Basic Paragraph]|1\tOne Two Three",
                                                           "[Basic Paragraph]|2\tEleven", "[Basic Paragraph]|3\tTen",
                                                           "[Basic Paragraph]|4\tTwelve"}));
    EXPECT_EQ(built.rev, rev + 1);
    EXPECT_EQ(built.frames, (std::vector<ItemId>{ItemId(3)}));

    // Nothing changed: the same part, the same rev.
    Document next = d.clone();
    next.sync_endnote_story();
    EXPECT_TRUE(same_part(next.stories.at(StoryId(13)), d.stories.at(StoryId(13))));

    // An endnote changed: rev exactly one more, the frames kept; the earlier snapshot keeps its story.
    make_mut(make_mut(next.stories[StoryId(10)]).endnotes.mut(0)).text.text = "Tex";
    next.sync_endnote_story();
    const Story& rebuilt = *next.stories.at(StoryId(13));
    EXPECT_EQ(rebuilt.rev, rev + 2);
    EXPECT_EQ(rebuilt.frames, built.frames);
    // Index 0 is the heading, so index 3 is the third endnote, the one from story 10.
    EXPECT_EQ(paragraphs(rebuilt)[3], "[Basic Paragraph]|3\tTex");
    EXPECT_EQ(paragraphs(*d.stories.at(StoryId(13)))[3], "[Basic Paragraph]|3\tTen");

    // A change made directly to the generated text is undone.
    Document typed = d.clone();
    // Here the endnotes are unchanged and the generated story itself differs, so the sync has to
    // compare the stored text with a newly built one to notice it.
    make_mut(typed.stories[StoryId(13)]).insert(0, "typed ");
    typed.sync_endnote_story();
    EXPECT_EQ(typed.stories.at(StoryId(13))->text, built.text);
}

TEST(DocumentEndnotes, PagesOrderAndAddressedText) {
    Document d = notes_document();
    const std::pair<uint64_t, std::optional<uint64_t>> pages[] = {
        {7, 2}, {3, 0}, {6, 1}, {50, std::nullopt}, {99, std::nullopt}};
    // Item 50 is on a parent spread, which does not count as a page of the document, so it has no
    // page, just like the unknown item 99.
    for (const auto& [item, page] : pages) EXPECT_EQ(d.page_of_item(ItemId(item)), page) << item;

    std::vector<uint64_t> order;
    for (const Story* st : d.endnote_order()) order.push_back(st->id.value);
    EXPECT_EQ(order, (std::vector<uint64_t>{11, 10, 12}));
    // The document has no story 5: the generated text simply carries the id it is asked for.
    EXPECT_EQ(d.endnote_text(StoryId(5)).id, StoryId(5));
    EXPECT_EQ(d.footnote_start(StoryId(11)), 1u);
    EXPECT_EQ(d.footnote_start(StoryId(12)), 2u);  // story 10's one footnote first

    // The pointers are equal, so reading returns the stored story itself and not a copy.
    EXPECT_EQ(d.text_story(StoryId(11), std::nullopt), d.stories.at(StoryId(11)).get());
    EXPECT_EQ(d.text_story(StoryId(10), CellAddr::footnote(1))->text, "");
    EXPECT_EQ(d.text_story(StoryId(11), CellAddr::footnote(1)), nullptr);  // endnote 1 only
    EXPECT_EQ(d.text_story(StoryId(77), std::nullopt), nullptr);

    // Writing through a copy leaves the earlier snapshot's story and note as they were.
    Document next = d.clone();
    next.text_story_mut(StoryId(10), CellAddr::footnote(1))->text = "x";
    EXPECT_EQ(d.stories.at(StoryId(10))->notes[0]->text.text, "");
    // A write through text_story_mut raises the rev of the story that holds the footnote by one,
    // while the other story and the untouched endnote stay shared with the snapshot.
    EXPECT_EQ(d.stories.at(StoryId(10))->rev + 1, next.stories.at(StoryId(10))->rev);
    EXPECT_TRUE(same_part(d.stories.at(StoryId(11)), next.stories.at(StoryId(11))));
    EXPECT_TRUE(same_part(d.stories.at(StoryId(10))->endnotes[0], next.stories.at(StoryId(10))->endnotes[0]));
    EXPECT_EQ(next.text_story_mut(StoryId(77), std::nullopt), nullptr);
}

}  // namespace
}  // namespace endnotes_test
}  // namespace brivane::doc
