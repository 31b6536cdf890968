/*
 * Exercises a rich-text story through its edits, marks, side lists, tables, copy and paste, and
 * compares the results with expected text, runs, paragraph styles, ids and revision counts. Most
 * tests build a story with make, which fills the text directly and leaves the side lists empty, so
 * a test that needs entries for its marks adds them by hand or calls notes_inserted, fix_marks or
 * fix_notes first. After an edit, broken reports the first story invariant that no longer holds,
 * or an empty string. The expected positions are byte offsets, and a mark takes three bytes. The
 * later tests start from deliberately inconsistent stories, run a seeded random edit sequence, and
 * check replace_all against single replacements.
 */
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "json/record.h"
#include "json/utf8.h"
#include "story_test_util.h"
#include "table_test_util.h"

namespace brivane::doc {
namespace story_edit_test {
namespace {

// New anchor ids are expected at the story id times this factor, plus a counter from 1. Story 3
// therefore starts at 3 * 16777216 + 1 = 50331649, the literal used in the anchor test.
constexpr uint64_t M24 = uint64_t{1} << 24;

using namespace testing;  // the mark texts and grid

// Runs as "A3 B4": a style letter (or name) and a length per run.
std::string runs_of(const Story& s) {
    // Lengths are bytes, so a run that holds one mark counts 3. An empty story still shows its
    // single run, as in "A0".
    std::string out;
    for (const CharRun& r : s.chars) out += (out.empty() ? "" : " ") + r.format.style + std::to_string(r.len);
    return out;
}

// A paragraph that names a table gets the table id after a hash sign, so "P0 P0#5 P0" is three
// paragraphs of which the middle one anchors table 5.
std::string styles_of(const Story& s) {
    std::string out;
    for (const ParaFormat& p : s.paras) {
        out += (out.empty() ? "" : " ") + p.style;
        if (p.table) out += "#" + std::to_string(*p.table);
    }
    return out;
}

// A story of `text` with runs given as (style, length) and paragraphs styled P0, P1, ...
Story make(std::string text, std::vector<std::pair<std::string, size_t>> runs = {}, StoryId id = StoryId{1}) {
    // Text, runs and paragraphs are assigned directly rather than through an edit, so rev stays 0
    // and marks in the text get no side-list entries. The lengths in runs must add up to the byte
    // length of the text, because nothing here adjusts them.
    Story s = Story::new_(id);
    s.text = std::move(text);
    s.paras.clear();
    // Line feeds separate paragraphs rather than end them: "ab\ncd" has two, and an empty text or
    // one that ends in a line feed has an empty last paragraph.
    const size_t n = static_cast<size_t>(std::count(s.text.begin(), s.text.end(), '\n')) + 1;
    for (size_t k = 0; k < n; ++k) s.paras.push_back(ParaFormat{"P" + std::to_string(k), {}, {}, {}});
    // Without given runs the whole text is one run in style A. For an empty text this yields a
    // single run of length 0, the form broken accepts there.
    if (runs.empty()) runs = {{"A", s.text.size()}};
    s.chars.clear();
    for (auto& [style, len] : runs) s.chars.push_back(CharRun{len, CharFormat{style, {}}});
    return s;
}

CharFormat fmt(std::string style) { return CharFormat{std::move(style), {}}; }

// The smallest table the tests need: one row, one column and one default cell, so the cell count
// matches rows times columns.
Table table(uint64_t id) {
    Table t;
    t.id = id;
    t.rows = {Row{}};
    t.columns = {Column{50.0}};
    t.cells.resize(1);
    return t;
}

// The result keeps list order, which is the order of the marks in the text and not the order of
// the ids. A note inserted between two others thus shows up as 1, 3, 2.
std::vector<uint64_t> ids(const SideList<Footnote>& list) {
    std::vector<uint64_t> out;
    for (auto& n : list) out.push_back(n->id);
    return out;
}

// Table marks an anchor paragraph must hold. Joining two anchor paragraphs by a deletion, or
// pasting a table mark into one, drops the marks of the table the paragraph cannot keep.
enum class AnchorMarks { exactly_one, at_least_one };

// The story invariants: runs cover the text on character boundaries, in normal form; one
// format per paragraph; table anchoring; one entry per mark; distinct footnote ids; valid text.
std::string broken(const Story& s, AnchorMarks anchor_marks = AnchorMarks::exactly_one) {
    // The checks run from the text outwards, and later ones rely on earlier ones: positions are
    // examined once the text is known to be valid, and paragraph formats are indexed once their
    // number is known to match.
    if (!json::utf8::valid(s.text.str())) return "text is not UTF-8";
    if (s.chars.empty()) return "no runs";
    size_t sum = 0;
    for (size_t i = 0; i < s.chars.size(); ++i) {
        const CharRun& r = s.chars[i];
        // A zero-length run is allowed for an empty text, where it carries the format that the
        // next typed text will take.
        if (r.len == 0 && !s.text.empty()) return "empty run";
        // Normal form means that adjacent runs differ in format. Without it, two stories that look
        // the same could have different run lists and compare unequal.
        if (i > 0 && s.chars[i - 1].format == r.format) return "equal neighbours";
        sum += r.len;
        // The size test comes first so that snap_position is asked about a position inside the
        // text. A run end that snapping would move lies inside a multi-byte character: in "a€b" an
        // end at 2 would move back to 1.
        if (sum > s.text.size() || snap_position(s.text, sum) != sum) return "run boundary off a character";
    }
    if (sum != s.text.size()) return "runs do not cover the text";
    const auto ranges = s.para_ranges();
    // This must hold before the loop below, which uses the same index for the ranges and the
    // formats.
    if (ranges.size() != s.paras.size()) return "paragraph formats";
    std::set<uint64_t> named;
    for (size_t k = 0; k < ranges.size(); ++k) {
        if (!s.paras[k].table) continue;
        const auto t = *s.paras[k].table;
        const std::string text = s.text.substr(ranges[k].start, ranges[k].end - ranges[k].start);
        // A paragraph that names a table has to contain a table mark. The reverse is not demanded,
        // since a table mark typed as text may stand in a paragraph that names no table.
        const size_t marks = count_char(text, TABLE_MARK);
        if (marks == 0 || (marks > 1 && anchor_marks == AnchorMarks::exactly_one)) return "anchor paragraph marks";
        // The id is stored twice, as the key in tables and inside the table itself, and the two
        // must agree.
        if (!s.tables.contains(t) || s.tables.at(t)->id != t) return "anchor names no stored table";
        if (!named.insert(t).second) return "table named twice";
    }
    // The names collected above are distinct and all exist in tables, so equal counts prove that
    // no stored table is left without an anchor paragraph.
    if (named.size() != s.tables.size()) return "unanchored table";
    // Footnotes and endnotes are counted here, apart from check_marks below, which reports on the
    // anchor, cross-reference, object, editorial-note and index lists.
    if (count_char(s.text, FOOTNOTE_MARK) != s.notes.size()) return "footnotes";
    if (count_char(s.text, ENDNOTE_MARK) != s.endnotes.size()) return "endnotes";
    std::set<uint64_t> note_ids;
    // Insertion into the set fails for an id already seen. Positions do not matter, so ids may be
    // out of order.
    for (auto& n : s.notes)
        if (!note_ids.insert(n->id).second) return "footnote id twice";
    if (auto st = s.check_marks(); !st) return st.error();
    // A footnote's body is a story of its own, so the same rules apply to it. The prefix grows
    // with each nesting level and shows where the problem lies.
    for (auto& n : s.notes)
        if (auto b = broken(n->text, anchor_marks); !b.empty()) return "footnote: " + b;
    return "";
}

// ---------------------------------------------------------------------------------------------
// Inserting

TEST(StoryEdit, InsertTakesTheRunAtThePosition) {
    // On a boundary the run that ends there grows: at 3, between A3 and B4, the result is A4 B4.
    // At 0 no run ends, so the first run takes the text, and a position past the end, such as 20,
    // acts as the end.
    const struct {
        size_t pos;
        std::string text, runs;
    } cases[] = {
        {3, "abcXdefg", "A4 B4"},
        {0, "Xabcdefg", "A4 B4"},
        {7, "abcdefgX", "A3 B5"},
        {20, "abcdefgX", "A3 B5"},
        {1, "aXbcdefg", "A4 B4"},
    };
    for (const auto& c : cases) {
        Story s = make("abcdefg", {{"A", 3}, {"B", 4}});
        s.insert(c.pos, "X");
        EXPECT_EQ(s.text, c.text) << c.pos;
        EXPECT_EQ(runs_of(s), c.runs) << c.pos;
        EXPECT_EQ(s.rev, 1u);
        EXPECT_EQ(broken(s), "");
    }
}

// The given format gets a run of its own unless a neighbour has the same one. At 3, format B gives
// A3 B2 B4, which must merge into A3 B6, while format C at 1 splits the first run into A1 C2 A2.
TEST(StoryEdit, InsertWithAFormat) {
    const struct {
        size_t pos;
        std::string format, runs;
    } cases[] = {
        {3, "B", "A3 B6"}, {3, "C", "A3 C2 B4"}, {3, "A", "A5 B4"}, {1, "C", "A1 C2 A2 B4"},
        {0, "C", "C2 A3 B4"}, {7, "C", "A3 B4 C2"}, {5, "B", "A3 B6"},
    };
    for (const auto& c : cases) {
        Story s = make("abcdefg", {{"A", 3}, {"B", 4}});
        s.insert_with_raw(c.pos, "XY", fmt(c.format));
        EXPECT_EQ(runs_of(s), c.runs) << c.pos << c.format;
        EXPECT_EQ(broken(s), "");
    }
    // Into an empty story the one empty run takes the format.
    Story e = Story::new_(StoryId{1});
    // The zero-length run must be replaced, not kept beside the new one, or the story would hold
    // an empty run next to text.
    e.insert_with_raw(0, "abc", fmt("C"));
    EXPECT_EQ(runs_of(e), "C3");
    EXPECT_EQ(e.paras.size(), 1u);
    EXPECT_EQ(e.rev, 1u);
}

TEST(StoryEdit, InsertPositionsAndParagraphs) {
    Story s = make("ab\ncd\nef");
    // A second property besides the style lets the whole-format comparisons below show that a
    // split copies everything, not just the style name.
    s.paras.mut(1).para.mut().spaceAfter = 6.0;
    // Position 4 lies between "c" and "d". The two inserted line feeds split that paragraph into
    // three, and all three pieces carry the format of the paragraph that was split.
    s.insert(4, "x\ny\nz");
    EXPECT_EQ(s.text, "ab\ncx\ny\nzd\nef");
    ASSERT_EQ(s.paras.size(), 5u);
    EXPECT_EQ(styles_of(s), "P0 P1 P1 P1 P2");
    EXPECT_EQ(s.paras[2], s.paras[1]);
    EXPECT_EQ(s.paras[3], s.paras[1]);

    // A line feed at a paragraph's start: both paragraphs carry its format.
    Story t = make("ab\ncd");
    t.insert(3, "\n");
    EXPECT_EQ(styles_of(t), "P0 P1 P1");

    // Positions past the end are clamped, and positions inside a multi-byte character move back to
    // its first byte. The euro sign fills bytes 1 to 3, so 2 and 3 both become 1, while 4 is
    // already a boundary.
    const struct {
        std::string text;
        size_t pos;
        std::string result;
    } cases[] = {
        {"abc", 5, "abcX"},
        {"a\xE2\x82\xAC" "b", 2, "aX\xE2\x82\xAC" "b"},  // inside the euro sign: before it
        {"a\xE2\x82\xAC" "b", 3, "aX\xE2\x82\xAC" "b"},
        {"a\xE2\x82\xAC" "b", 4, "a\xE2\x82\xAC" "Xb"},
    };
    for (const auto& c : cases) {
        Story u = make(c.text);
        u.insert(c.pos, "X");
        EXPECT_EQ(u.text, c.result) << c.pos;
        EXPECT_EQ(broken(u), "");
    }

    // Empty text changes nothing, rev included.
    Story v = make("abc");
    // The early return for empty text has to come before any run is split or any counter raised,
    // also when a format is given.
    v.insert(1, "");
    v.insert_with_raw(1, "", fmt("C"));
    EXPECT_EQ(v.rev, 0u);
    EXPECT_EQ(v.text, "abc");
}

TEST(StoryEdit, WithText) {
    // The last field names table 7. A story built from plain text has no such table, so the name
    // must not survive into its paragraphs.
    ParaFormat f{"Body", {}, {}, 7};
    const Story empty = Story::with_text(StoryId{4}, "", f);
    EXPECT_EQ(styles_of(empty), "Body");  // the table it named is cleared
    EXPECT_EQ(runs_of(empty), "[None]0");
    EXPECT_EQ(empty.rev, 0u);

    const Story two = Story::with_text(StoryId{4}, "ab\ncd", f);
    EXPECT_EQ(styles_of(two), "Body Body");
    EXPECT_EQ(runs_of(two), "[None]5");
    // Non-empty text counts as one edit, whereas the empty story above stays at revision 0.
    EXPECT_EQ(two.rev, 1u);
    EXPECT_EQ(two.id, StoryId{4});
}

TEST(StoryEdit, MarksInsertedAsTextGetEntries) {
    Story s = Story::new_(StoryId{7});
    // Marks that arrive inside plain text must get entries at once, or the lists would no longer
    // match the marks. The new anchors are numbered from story id 7 and named by the same counter.
    s.insert(0, "a" + AN + AN);
    ASSERT_EQ(s.anchors.size(), 2u);
    EXPECT_EQ(s.anchors[0]->id, 7 * M24 + 1);
    EXPECT_EQ(s.anchors[0]->name, "Anchor 1");
    EXPECT_EQ(s.anchors[1]->id, 7 * M24 + 2);
    EXPECT_EQ(s.anchors[1]->name, "Anchor 2");

    Story e = make("a" + EN + "b" + EN);
    e.endnotes = {make_shared_part<Footnote>(Footnote{3, Story::new_(StoryId{0})}),
                  make_shared_part<Footnote>(Footnote{9, Story::new_(StoryId{0})})};
    // Position 5 is after "a", a three-byte mark and "b", so the new endnote falls between the
    // existing two. Its id is one above the highest, 9 + 1 = 10, and not a free number from the
    // gap between 3 and 9.
    e.insert(5, EN);
    EXPECT_EQ(ids(e.endnotes), (std::vector<uint64_t>{3, 10, 9}));

    Story t = make("ab");
    // A table mark as plain text brings no table with it: the mark stays in the text, but nothing
    // is added to tables.
    t.insert(1, TM);
    EXPECT_TRUE(t.tables.empty());
    EXPECT_EQ(t.text, "a" + TM + "b");

    Story k = make("ab");
    k.editorial.push_back(make_shared_part<EditorialNote>(EditorialNote{4, "Ann", "x"}));
    k.text = "a" + ED + "b";
    // The text was replaced by hand, so the one run has to be stretched to the new byte length
    // before the story is valid input for an edit.
    k.chars.mut(0).len = k.text.size();
    k.insert(0, FN + XR + IX + ED + OB);
    EXPECT_EQ(ids(k.notes), (std::vector<uint64_t>{1}));
    EXPECT_EQ(*k.xrefs[0], (CrossRef{0, ""}));
    EXPECT_EQ(*k.indexRefs[0], IndexRef{});
    EXPECT_EQ(k.indexRefs[0]->range, IndexRange::current_page());
    ASSERT_EQ(k.editorial.size(), 2u);
    // The inserted mark precedes the existing one, so its entry goes to index 0, while its id
    // still counts on from the highest present: 4 + 1 = 5.
    EXPECT_EQ(*k.editorial[0], (EditorialNote{5, "", ""}));
    EXPECT_EQ(k.objects.size(), 1u);
    EXPECT_EQ(broken(k), "");
}

// ---------------------------------------------------------------------------------------------
// Deleting and replacing

TEST(StoryEdit, Delete) {
    // Empty and reversed ranges change nothing, and an end past the text is clamped. In the last
    // case bytes 3 to 7 cover "c", a line feed, "d", a line feed and "e". The paragraphs P1 and P3
    // join, the joined one keeps the first format, P1, and P2 disappears.
    const struct {
        std::string text;
        size_t start, end;
        std::string after, runs, styles;
    } cases[] = {
        {"abcdefg", 4, 4, "abcdefg", "A3 B4", "P0"},
        {"abcdefg", 5, 3, "abcdefg", "A3 B4", "P0"},
        {"abcdefg", 2, 5, "abfg", "A2 B2", "P0"},
        {"abcdefg", 0, 7, "", "A0", "P0"},
        {"abcdefg", 0, 99, "", "A0", "P0"},
        {"abc\nefg", 3, 4, "abcefg", "A3 B3", "P0"},
        {"a\nbc\nd\nef\ng", 3, 8, "a\nbf\ng", "A3 B3", "P0 P1 P4"},
    };
    for (const auto& c : cases) {
        // The second run takes whatever follows the first three bytes, so the texts in the table
        // must be at least three bytes long.
        Story s = make(c.text, {{"A", 3}, {"B", c.text.size() - 3}});
        s.delete_(c.start, c.end);
        EXPECT_EQ(s.text, c.after) << c.start << ".." << c.end;
        EXPECT_EQ(runs_of(s), c.runs) << c.start << ".." << c.end;
        EXPECT_EQ(styles_of(s), c.styles) << c.start << ".." << c.end;
        // The revision moves by one for a real deletion and not at all when the text stays the
        // same.
        EXPECT_EQ(s.rev, c.after == c.text ? 0u : 1u);
        EXPECT_EQ(broken(s), "");
    }
}

TEST(StoryEdit, DeleteRemovesTheEntriesOfItsMarks) {
    Story s = make("a" + FN + "b" + FN + "c" + FN);
    // Creates three entries starting at index 0, one for each mark in the text, with ids 1, 2 and
    // 3.
    s.notes_inserted(0, 3);
    s.delete_(4, 8);  // "b" and the second mark
    // The surviving notes keep their ids. Renumbering them would break whatever refers to a note
    // by its id.
    EXPECT_EQ(ids(s.notes), (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(broken(s), "");

    Story t = make("x" + AN + XR + IX + OB + ED + EN + "y");
    // Brings the lists into step with the marks so that the deletion has entries to remove. The
    // endnote entry is added separately on the next line.
    t.fix_marks();
    t.endnotes.push_back(make_shared_part<Footnote>(Footnote{1, Story::new_(StoryId{0})}));
    t.delete_(0, t.text.size());
    EXPECT_TRUE(t.anchors.empty() && t.xrefs.empty() && t.indexRefs.empty() && t.objects.empty() &&
                t.editorial.empty() && t.endnotes.empty());
}

TEST(StoryEdit, DeleteKeepsTablesWhoseMarksStay) {
    // The mark fills bytes 3 to 5, with a line feed on each side at 2 and 6. The paragraph must
    // name the table and tables must hold it, because make treats the mark as ordinary text.
    auto with_table = [] {
        Story s = make("ab\n" + TM + "\ncd");
        s.paras.mut(1).table = 5;
        s.tables[5] = make_shared_part<Table>(table(5));
        return s;
    };
    // The line feed before the anchor paragraph: the joined paragraph takes its table.
    Story a = with_table();
    a.delete_(2, 3);
    // The joined paragraph combines two sources: the style comes from the first paragraph, P0, and
    // the table from the second, whose mark is still in the text.
    EXPECT_EQ(styles_of(a), "P0#5 P2");
    EXPECT_EQ(a.tables.size(), 1u);
    EXPECT_EQ(broken(a), "");
    // The mark alone, or the whole anchor paragraph: the table goes.
    Story b = with_table();
    b.delete_(3, 6);
    EXPECT_TRUE(b.tables.empty());
    // Deleting the mark alone leaves its paragraph in place, empty and with the table name
    // cleared.
    EXPECT_EQ(styles_of(b), "P0 P1 P2");
    Story c = with_table();
    c.delete_(3, 7);
    EXPECT_TRUE(c.tables.empty());
    // With the line feed gone too, the emptied paragraph joins the one after it, and the style of
    // the first, P1, stays.
    EXPECT_EQ(styles_of(c), "P0 P1");
    EXPECT_EQ(broken(c), "");
}

TEST(StoryEdit, Replace) {
    // A true replacement raises rev by two, once for the deletion and once for the insertion, and
    // by one when either half is empty. New text takes the format of the first replaced byte, so
    // replacing 3 to 5 leaves two bytes of B and adds two more: A3 B4.
    const struct {
        size_t start, end;
        std::string text, runs;
        uint64_t rev;
    } cases[] = {
        {0, 3, "XY", "A2 B4", 2},
        {3, 5, "XY", "A3 B4", 2},  // the first byte replaced is B's
        {3, 3, "XY", "A5 B4", 1},  // an insertion takes A
        {2, 5, "", "A2 B2", 1},    // a deletion
        {0, 7, "XY", "A2", 2},
    };
    for (const auto& c : cases) {
        Story s = make("abcdefg", {{"A", 3}, {"B", 4}});
        s.replace(c.start, c.end, c.text);
        EXPECT_EQ(runs_of(s), c.runs) << c.start << ".." << c.end;
        EXPECT_EQ(s.rev, c.rev) << c.start << ".." << c.end;
    }
}

// ---------------------------------------------------------------------------------------------
// Marks and their side lists

TEST(StoryMarks, InsertAnchorsAndFindThem) {
    Story s = make("hello", {}, StoryId{3});
    EXPECT_EQ(s.insert_anchor(0, "Top"), 50331649u);
    EXPECT_EQ(s.anchors[0]->name, "Top");
    // The entry's index has to follow the mark's place in the text. The later anchor stands first,
    // so it moves the other one to index 1 while the ids keep the order of creation.
    EXPECT_EQ(s.insert_anchor(0, "Above"), 50331650u);  // before the first: index 0
    EXPECT_EQ(s.anchors[0]->id, 50331650u);
    // The first anchor was moved three bytes to the right by the mark inserted before it.
    EXPECT_EQ(s.anchor_pos(50331649), 3u);
    EXPECT_EQ(s.anchor_pos(50331650), 0u);
    EXPECT_FALSE(s.anchor_pos(7));
    EXPECT_EQ(s.rev, 2u);

    s.insert_xref(8, CrossRef{50331649, "Page Number"});
    s.insert_index_ref(0, IndexRef{{"Cats"}, {}, IndexRange::see("Dogs")});
    AnchoredObject object = AnchoredObject::default_();
    // The position is far past the end, so the object lands at the end of the text.
    s.insert_object(100, object);
    EXPECT_EQ(s.xrefs[0]->target, 50331649u);
    EXPECT_EQ(s.indexRefs[0]->topics, std::vector<std::string>{"Cats"});
    EXPECT_EQ(s.objects.size(), 1u);
    // Two anchors, a cross-reference, an index reference and an object make five edits, one
    // revision for each.
    EXPECT_EQ(s.rev, 5u);
    EXPECT_EQ(broken(s), "");
}

TEST(StoryMarks, FixMarks) {
    Story s = make(XR + XR + AN + AN + AN + ED + ED, {}, StoryId{3});
    // Five entries for two marks: the surplus is cut from the end of the list, so the entries with
    // targets 0 and 1 remain.
    for (int i = 0; i < 5; ++i) s.xrefs.push_back(make_shared_part<CrossRef>(CrossRef{uint64_t(i), ""}));
    s.editorial.push_back(make_shared_part<EditorialNote>(EditorialNote{9, "Ann", "x"}));
    s.fix_marks();
    ASSERT_EQ(s.xrefs.size(), 2u);
    EXPECT_EQ(s.xrefs[1]->target, 1u);
    ASSERT_EQ(s.anchors.size(), 3u);
    for (uint64_t k = 0; k < 3; ++k) {
        EXPECT_EQ(s.anchors[k]->id, 3 * M24 + k + 1);
        EXPECT_EQ(s.anchors[k]->name, "Anchor " + std::to_string(k + 1));
    }
    ASSERT_EQ(s.editorial.size(), 2u);
    // The second editorial mark had no entry and gets an empty one, numbered one above the
    // existing id 9.
    EXPECT_EQ(*s.editorial[1], (EditorialNote{10, "", ""}));
    // Repairs bring the lists into step without counting as an edit.
    EXPECT_EQ(s.rev, 0u);
    EXPECT_TRUE(s.check_marks());
}

TEST(StoryMarks, CheckMarksReportsTheFirstListInOrder) {
    // Each faulty text breaks one or more lists, and the message names the first in a fixed order:
    // anchors and cross-references together, then objects, editorial notes and index references. A
    // text with an object, an index and an editorial mark therefore reports the object.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {AN + IX, "story 6: 1 anchor / 0 xref marks for 0 anchors / 0 xrefs"},
        {XR + OB + IX, "story 6: 0 anchor / 1 xref marks for 1 anchors / 0 xrefs"},
        {OB + IX + ED, "story 6: 1 object marks for 0 anchored objects"},
        {ED + IX, "story 6: 1 note marks for 0 notes"},
        {IX + IX, "story 6: 2 index marks for 0 references"},
        {"plain", ""},
    };
    for (const auto& c : cases) {
        Story s = make(c.text, {}, StoryId{6});
        // Adds an anchor entry without a mark, so the check also meets a list that is longer than
        // its marks.
        if (c.text.starts_with(XR)) s.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{1, ""}));
        const auto st = s.check_marks();
        EXPECT_EQ(st ? "" : st.error(), c.message);
    }
}

// ---------------------------------------------------------------------------------------------
// Footnotes and endnotes

TEST(StoryNotes, InsertNotes) {
    Story s = make("a" + FN + "b" + FN, {{"Bold", 4}, {"Plain", 4}});
    s.notes = {make_shared_part<Footnote>(Footnote{1, Story::new_(StoryId{0})}),
               make_shared_part<Footnote>(Footnote{4, Story::new_(StoryId{0})})};
    const ParaFormat f{"Note", {}, {}, {}};
    // The new id is one above the highest, 4 + 1 = 5, even though the mark is put before the
    // others and its entry goes to index 0.
    EXPECT_EQ(s.insert_note(0, "one\ntwo", f), 5u);
    EXPECT_EQ(ids(s.notes), (std::vector<uint64_t>{5, 1, 4}));
    EXPECT_EQ(s.notes[0]->text.text, "one\ntwo");
    EXPECT_EQ(styles_of(s.notes[0]->text), "Note Note");
    EXPECT_EQ(s.notes[0]->text.id, StoryId{0});
    EXPECT_EQ(s.rev, 1u);
    // On the boundary the mark takes the run that ends there.
    Story b = make("abcd", {{"Bold", 2}, {"Plain", 2}});
    b.insert_note(2, "n", f);
    EXPECT_EQ(runs_of(b), "Bold5 Plain2");
    // Footnotes and endnotes are numbered separately, so this endnote gets id 1 although footnote
    // 1 exists.
    EXPECT_EQ(b.insert_endnote(1, "e", f), 1u);
    EXPECT_EQ(b.endnotes[0]->text.text, "e");
    // The footnote mark stood at 2, and the endnote mark inserted at 1 pushed it on by three
    // bytes.
    EXPECT_EQ(b.note_anchor(1), 5u);
    EXPECT_FALSE(b.note_anchor(2));
    EXPECT_EQ(broken(b), "");
}

TEST(StoryNotes, FixNotesAndWriteAccess) {
    Story s = make(FN);
    // Three entries for a single mark, which fix_notes has to cut back to the first one.
    s.notes_inserted(0, 3);
    s.fix_notes();
    EXPECT_EQ(ids(s.notes), (std::vector<uint64_t>{1}));
    Story t = make(FN + FN + FN);
    t.fix_notes();
    EXPECT_EQ(ids(t.notes), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(t.rev, 0u);

    // The copy holds on to the state before the write. Copies may share their parts, so note_mut
    // must not hand out a note that this copy still uses.
    const Story before = t;
    EXPECT_EQ(t.note_mut(9), nullptr);
    EXPECT_EQ(t.rev, 0u);
    Footnote* n = t.note_mut(2);
    ASSERT_NE(n, nullptr);
    n->text.insert(0, "changed");
    // Asking for write access to an existing note raises the outer story's revision. The insertion
    // itself is an edit of the note's own story, and the failed lookup above raised nothing.
    EXPECT_EQ(t.rev, 1u);
    EXPECT_EQ(before.notes[1]->text.text, "");
    EXPECT_EQ(t.notes[1]->text.text, "changed");
    EXPECT_EQ(t.endnote_mut(1), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Tables

TEST(StoryTables, Layouts) {
    // A table mark needs a paragraph to itself, so a line feed is added before it when the text in
    // front does not already end a paragraph, and the last paragraph is split to leave one after
    // the table. In "abcdef" at 3, the added line feed takes byte 3 and the mark starts at 4.
    const struct {
        std::string text;
        size_t pos;
        std::string after;
        size_t mark;
    } cases[] = {
        {"ab\n\ncd", 3, "ab\n" + TM + "\ncd", 3},            // an empty middle paragraph
        {"ab\ncd", 3, "ab\n" + TM + "\ncd", 3},              // start of a paragraph
        {"abcdef", 3, "abc\n" + TM + "\ndef", 4},            // inside
        {"ab\ncd", 2, "ab\n" + TM + "\ncd", 3},              // end of a paragraph not the last
        {"abc", 3, "abc\n" + TM + "\n", 4},                  // end of the last paragraph
        {"ab\n", 3, "ab\n" + TM + "\n", 3},                  // an empty last paragraph
        {"", 0, TM + "\n", 0},                               // an empty story
    };
    for (const auto& c : cases) {
        Story s = make(c.text);
        EXPECT_EQ(s.insert_table(c.pos, table(5)), c.mark) << c.text;
        EXPECT_EQ(s.text, c.after) << c.text;
        EXPECT_EQ(s.table_at(c.mark), 5u) << c.text;
        EXPECT_EQ(s.table_anchor(5), c.mark) << c.text;
        // Inserting one table counts as two revisions in all of these layouts.
        EXPECT_EQ(s.rev, 2u);
        EXPECT_EQ(broken(s), "") << c.text;
    }
    Story s = make("abcdef");
    s.insert_table(3, table(5));
    // Splitting P0 twice gives three paragraphs with its style, and only the middle one names the
    // table.
    EXPECT_EQ(styles_of(s), "P0 P0#5 P0");
    EXPECT_EQ(s.table_at(7), 5u);  // the anchor paragraph's line feed
    EXPECT_FALSE(s.table_at(8));
    const uint64_t rev = s.rev;
    EXPECT_EQ(s.table_mut(6), nullptr);
    EXPECT_EQ(s.rev, rev);
    const Story before = s;
    // The write must reach this story's table and leave the copy taken above as it was. A
    // successful lookup raises the revision by one, while the failed one for id 6 does not.
    Table* t = s.table_mut(5);
    ASSERT_NE(t, nullptr);
    t->style = "Grid";
    EXPECT_EQ(s.rev, rev + 1);
    EXPECT_EQ(before.tables.at(5)->style, "");
    // Stored directly, without a paragraph that names it, so the table exists but has no anchor
    // position to report.
    s.tables[9] = make_shared_part<Table>(table(9));
    EXPECT_FALSE(s.table_anchor(9));
}

TEST(StoryTables, ATakenIdIsNeverReplaced) {
    Story s = make("abc");
    s.insert_table(0, table(5));
    Table again = table(5);
    again.style = "Second";
    // Id 5 is already in use, so the second table is stored under the next id. The id inside the
    // table must change as well, or it would disagree with its key.
    const size_t m = s.insert_table(s.text.size(), again);
    const auto id = s.table_at(m);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 6u);
    EXPECT_EQ(s.tables.at(6)->id, 6u);
    EXPECT_EQ(s.tables.at(6)->style, "Second");
    EXPECT_EQ(s.tables.at(5)->style, "");
    EXPECT_EQ(s.table_anchor(5), 0u);
    EXPECT_EQ(broken(s), "");
}

// ---------------------------------------------------------------------------------------------
// Copy and paste

TEST(StorySlice, Extract) {
    const Story s = make("abcdefg", {{"A", 3}, {"B", 4}});
    // An empty selection still carries a format, chosen as for an insertion: at 3 it is the run
    // that ends there, A, and at 4 it is B. A reversed range behaves like an empty one at its
    // start, and positions past the end are clamped.
    const struct {
        size_t start, end;
        std::string text, runs;
    } cases[] = {
        {3, 3, "", "A0"}, {4, 4, "", "B0"}, {5, 3, "", "B0"}, {2, 5, "cde", "A1 B2"},
        {100, 200, "", "B0"}, {0, 7, "abcdefg", "A3 B4"},
    };
    for (const auto& c : cases) {
        const Story copy = s.extract(c.start, c.end);
        EXPECT_EQ(copy.text, c.text);
        EXPECT_EQ(runs_of(copy), c.runs) << c.start << ".." << c.end;
        EXPECT_EQ(copy.id, StoryId{0});
        EXPECT_EQ(copy.rev, 0u);
    }

    Story p = make("abc\ndef\ngh" + std::string("\xE2\x82\xAC"));
    EXPECT_EQ(styles_of(p.extract(1, 5)), "P0 P1");
    // The euro sign fills bytes 10 to 12, so an end at 12 moves back to 10.
    EXPECT_EQ(p.extract(9, 12).text, "h");  // ends before the euro sign it cuts

    Story n = make(FN + FN + FN + EN);
    n.notes_inserted(0, 3);
    n.endnotes.push_back(make_shared_part<Footnote>(Footnote{1, Story::new_(StoryId{0})}));
    const Story one = n.extract(3, 6);
    ASSERT_EQ(one.notes.size(), 1u);
    // Extraction shares the entry with the source instead of copying it. That is why a later paste
    // has to make its own copy before it can change the id.
    EXPECT_TRUE(same_part(one.notes[0], n.notes[1]));
    // An endnote is copied with its mark, as a footnote is.
    const Story endnote = n.extract(9, 12);
    ASSERT_EQ(endnote.endnotes.size(), 1u);
    EXPECT_TRUE(same_part(endnote.endnotes[0], n.endnotes[0]));

    Story t = make("ab\n" + TM + "\ncd");
    t.paras.mut(1).table = 5;
    t.tables[5] = make_shared_part<Table>(table(5));
    // The range ends just before the mark. The second paragraph is included, empty, but must not
    // name a table that the extract does not contain.
    const Story before_mark = t.extract(0, 3);
    EXPECT_EQ(styles_of(before_mark), "P0 P1");
    EXPECT_TRUE(before_mark.tables.empty());
    const Story whole = t.extract(3, 7);
    EXPECT_EQ(styles_of(whole), "P1#5 P2");
    EXPECT_TRUE(same_part(whole.tables.at(5), t.tables.at(5)));
}

TEST(StorySlice, Paste) {
    Story xy = make("xy");
    xy.paras.mut(0).style = "X";
    Story ab = make("a\nb");
    // The result is the position after the pasted text, 1 + 3 = 4, ready for the caret or a
    // further paste.
    EXPECT_EQ(xy.insert_story(1, ab), 4u);
    EXPECT_EQ(xy.text, "xa\nby");
    // The first pasted line joins the receiving paragraph and keeps its style X, and the rest of
    // that paragraph ends up in the last pasted one, P1.
    EXPECT_EQ(styles_of(xy), "X P1");
    EXPECT_EQ(broken(xy), "");

    Story empty_paste = make("xy");
    // Pasting nothing returns the clamped position and leaves the revision alone.
    EXPECT_EQ(empty_paste.insert_story(9, Story::new_(StoryId{0})), 2u);
    EXPECT_EQ(empty_paste.rev, 0u);

    // A footnote between notes 1 and 2 gets id 3 and a copy of its text.
    Story r = make(FN + FN);
    r.notes_inserted(0, 2);
    Story src = make(FN);
    src.notes_inserted(0, 1);
    src.notes.set(0, make_shared_part<Footnote>(Footnote{1, Story::with_text(StoryId{0}, "T", ParaFormat{})}));
    // Position 3 lies between the two footnote marks, so the pasted entry belongs at index 1.
    r.insert_story(3, src);
    EXPECT_EQ(ids(r.notes), (std::vector<uint64_t>{1, 3, 2}));
    EXPECT_EQ(r.notes[1]->text.text, "T");
    EXPECT_FALSE(same_part(r.notes[1], src.notes[0]));

    // An anchor in story 7 gets the story's next id and keeps its name; a cross-reference its
    // target.
    Story seven = make("z", {}, StoryId{7});
    Story anchor_src = make(AN + XR);
    anchor_src.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{2 * M24 + 5, "N"}));
    anchor_src.xrefs.push_back(make_shared_part<CrossRef>(CrossRef{2 * M24 + 5, "Page Number"}));
    seven.insert_story(0, anchor_src);
    ASSERT_EQ(seven.anchors.size(), 1u);
    EXPECT_EQ(*seven.anchors[0], (TextAnchor{7 * M24 + 1, "N"}));
    // The entry is shared unchanged, so its target is still 2 * M24 + 5 even though the pasted
    // anchor has a new id.
    EXPECT_TRUE(same_part(seven.xrefs[0], anchor_src.xrefs[0]));

    // Endnote and editorial-note marks without entries get new empty ones.
    Story en = make(EN);
    en.endnotes.push_back(make_shared_part<Footnote>(Footnote{4, Story::new_(StoryId{0})}));
    Story en_src = make(EN + ED);
    // The source has marks but empty lists, so there is nothing to copy. Fresh entries are
    // numbered in the receiving story: 4 + 1 = 5 for the endnote and 1 for the first editorial
    // note.
    en.insert_story(0, en_src);
    EXPECT_EQ(ids(en.endnotes), (std::vector<uint64_t>{5, 4}));
    EXPECT_EQ(*en.editorial[0], (EditorialNote{1, "", ""}));
    EXPECT_EQ(broken(en), "");

    // Copied from another story, an endnote and an editorial note bring their text under the
    // receiving story's next ids, and a copy of the endnote's text: the source keeps its own.
    Story noted = make("a" + EN + ED + "b");
    noted.endnotes.push_back(make_shared_part<Footnote>(Footnote{1, Story::with_text(StoryId{0}, "Source", ParaFormat{})}));
    noted.editorial.push_back(make_shared_part<EditorialNote>(EditorialNote{1, "Ann", "Check"}));
    Story into = make("x" + EN);
    into.endnotes.push_back(make_shared_part<Footnote>(Footnote{7, Story::new_(StoryId{0})}));
    // Bytes 1 to 6 hold exactly the endnote mark and the editorial mark, without the letters
    // around them.
    into.insert_story(0, noted.extract(1, 7));
    EXPECT_EQ(ids(into.endnotes), (std::vector<uint64_t>{8, 7}));
    EXPECT_EQ(into.endnotes[0]->text.text, "Source");
    EXPECT_FALSE(same_part(into.endnotes[0], noted.endnotes[0]));
    ASSERT_EQ(into.editorial.size(), 1u);
    EXPECT_EQ(*into.editorial[0], (EditorialNote{1, "Ann", "Check"}));
    EXPECT_EQ(broken(into), "");
}

TEST(StorySlice, PastedTablesTakeNewIds) {
    // Each table goes in at the end of the text. After the first one that is an empty last
    // paragraph, so the tables follow one another in the order of the given ids.
    auto holding = [](std::vector<uint64_t> table_ids) {
        Story s = make("");
        for (uint64_t id : table_ids) s.insert_table(s.text.size(), table(id));
        return s;
    };
    // A pasted table gets the next id above the highest present, even when its own is free: 5
    // pasted into 3 and 8 becomes 9. An empty receiver starts at 1, and several pasted tables are
    // numbered in turn.
    const struct {
        std::vector<uint64_t> receiving, pasted, expected;
    } cases[] = {
        {{3, 8}, {5}, {3, 8, 9}},
        {{3, 8}, {5, 6}, {3, 8, 9, 10}},
        {{}, {5}, {1}},
    };
    for (const auto& c : cases) {
        Story r = holding(c.receiving);
        const Story src = holding(c.pasted);
        r.insert_story(r.text.size(), src);
        std::vector<uint64_t> got;
        for (auto& [id, t] : r.tables) {
            got.push_back(id);
            EXPECT_EQ(t->id, id);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(broken(r), "");
    }
}

TEST(StorySlice, PastingLineFeedsBeforeATableMarkKeepsTheTable) {
    Story s = make("");
    s.insert_table(0, table(5));  // mark, line feed
    // The paste puts a line feed in front of the mark, which moves the mark from the first
    // paragraph to the second. The table name has to move with it, or the table would count as
    // unanchored and be dropped.
    s.insert_story(0, make("a\nb"));
    EXPECT_EQ(s.text, "a\nb" + TM + "\n");
    EXPECT_EQ(s.tables.size(), 1u);
    // "a", a line feed and "b" take three bytes, so the mark now starts at 3.
    EXPECT_EQ(s.table_anchor(5), 3u);
    EXPECT_EQ(broken(s), "");
    s.insert(0, "x");  // the next edit keeps it too
    EXPECT_EQ(s.tables.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Damaged stories: no operation reaches past a list.

TEST(StoryEdit, DamagedStoriesStayInBounds) {
    // Several rules are broken at once: marks without entries, a paragraph that names table 3
    // although none is stored, and a run that reaches far beyond the text.
    auto damaged = [] {
        Story s = Story::new_(StoryId{2});
        s.text = "a\nb" + FN + AN + XR + IX + OB + ED + EN + TM + "\nc\nd";
        s.paras = {ParaFormat{}};  // five paragraphs, one format
        s.paras.mut(0).table = 3;
        s.chars = {CharRun{4, CharFormat{}}, CharRun{400, fmt("X")}};  // beyond the text
        return s;
    };
    // The first footnote mark starts at byte 3, so position 4 lies inside it. The insertions below
    // therefore also have to move back to a character boundary.
    const size_t mid = 4;
    std::vector<std::function<void(Story&)>> ops = {
        [](Story& s) { s.insert(3, "x\ny" + FN + AN + XR + IX + OB + ED + EN); },
        [](Story& s) { s.insert(0, "\n\n"); },
        [](Story& s) { s.delete_(1, 40); },
        [](Story& s) { s.delete_(0, 400); },
        [](Story& s) { s.replace(2, 30, "q\n"); },
        [&](Story& s) { s.insert_anchor(mid, "A"); },
        [&](Story& s) { s.insert_xref(mid, CrossRef{}); },
        [&](Story& s) { s.insert_index_ref(mid, IndexRef{}); },
        [&](Story& s) { s.insert_object(mid, AnchoredObject::default_()); },
        [&](Story& s) { s.insert_note(mid, "n", ParaFormat{}); },
        [&](Story& s) { s.insert_endnote(mid, "n", ParaFormat{}); },
        [](Story& s) { s.insert_table(100, table(3)); },
        [](Story& s) { s.insert_table(6, table(1)); },
        [](Story& s) { (void)s.table_at(100); },
        [](Story& s) { (void)s.table_anchor(3); },
        [](Story& s) { (void)s.extract(0, 100); },
        [](Story& s) { (void)s.extract(5, 9); },
        [](Story& s) { s.insert_story(2, s.extract(0, 100)); },
        [](Story& s) { s.fix_marks(); s.fix_notes(); s.fix_tables(); },
    };
    // Each operation gets a freshly damaged story, so that one operation's repairs cannot hide
    // trouble in the next. Results on such input are not fixed; the text only has to remain valid
    // UTF-8.
    for (size_t i = 0; i < ops.size(); ++i) {
        Story s = damaged();
        ops[i](s);
        EXPECT_TRUE(json::utf8::valid(s.text.str())) << i;
    }
    // A mark's entry lands where the insertion put it: at the end of a list that was short.
    Story s = damaged();
    // Three anchor marks now precede the insertion point while the list is empty, so the index
    // counted from the marks lies past the end of the list.
    s.text += AN + AN;
    const uint64_t id = s.insert_anchor(s.text.size(), "Late");
    EXPECT_EQ(s.anchors.back()->name, "Late");
    EXPECT_EQ(s.anchors.back()->id, id);
}

// ---------------------------------------------------------------------------------------------
// A seeded random sequence of edits over texts holding every mark kind and multi-byte text.

TEST(StoryEdit, RandomEditsKeepTheInvariants) {
    // The fixed seed lets a failure repeat in the same build, and the step and operation numbers
    // in the messages lead back to it.
    std::mt19937 rng(20261217);
    // Characters of two, three and four bytes make random offsets land inside a character often,
    // so snapping is tested throughout.
    const std::vector<std::string> pieces = {"a",  "bc", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                             FN, EN,   AN,   XR,         IX,             OB,
                                             ED, "x\ny" + FN + "z"};
    auto piece_text = [&] {
        std::string out;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) out += pieces[rng() % pieces.size()];
        return out;
    };
    // Tables whose cells hold text with marks, for the merges.
    auto marked_table = [&](uint64_t id) {
        return grid({{"a" + FN, "b" + AN, ""}, {EN + "c", ED + XR, "d\ne"}, {IX + OB, "", "f"}}, id);
    };
    Story s = Story::new_(StoryId{11});
    // Starts as an empty story, so a paste that comes before the first copy is a paste of nothing.
    Story clipboard = s.extract(0, 0);
    // Used modulo 4, this gives the ids 1, 2, 3, 0 and then 1 again, so insertions keep meeting
    // ids that are already taken.
    uint64_t next_table = 1;
    for (int step = 0; step < 600; ++step) {
        // One more than the size makes the end of the text a possible position and avoids a modulo
        // by zero when the text is empty.
        const size_t len = s.text.size() + 1;
        // The two are not put in order, so the range operations receive reversed ranges as well.
        const size_t a = rng() % len, b = rng() % len;
        const uint64_t rev = s.rev;
        const unsigned op = rng() % 16;
        switch (op) {
            case 0:
            case 1: s.insert(a, piece_text()); break;
            case 2:  // the raw insertion leaves the table repair to its caller
                s.insert_with_raw(a, piece_text(), fmt(rng() % 2 ? "A" : "B"));
                s.fix_tables();
                break;
            case 3: s.delete_(a, b); break;
            case 4: s.replace(a, b, piece_text()); break;
            case 5: clipboard = s.extract(a, b); break;
            case 6: s.insert_story(a, clipboard); break;
            case 7: s.insert_note(a, piece_text(), ParaFormat{}); break;
            case 8: s.insert_anchor(a, "n"); break;
            case 9: s.insert_table(a, table(next_table++ % 4)); break;
            case 10: s.insert_endnote(a, "e", ParaFormat{}); break;
            case 11:
                // The random id often names no table, and then the step does nothing.
                if (auto* t = s.table_mut(rng() % 4)) t->style = "S";
                break;
            case 12:  // a table mark typed as text, into any paragraph
                if (rng() % 2) s.insert(a, piece_text() + TM);
                else s.replace(a, b, TM);
                break;
            case 13: {
                const char* styles[] = {"A", "B", "[None]"};
                const std::string style = styles[rng() % 3];
                s.format_chars(a, b, [&](CharFormat& f) { f.style = style; });
                break;
            }
            case 14: s.insert_table(a, marked_table(next_table++ % 4)); break;
            case 15:
                if (auto* t = s.table_mut(rng() % 4)) {
                    const size_t r0 = rng() % t->rows.size(), r1 = rng() % t->rows.size();
                    const size_t c0 = rng() % t->columns.size(), c1 = rng() % t->columns.size();
                    // Minimum and maximum turn two random corners into an ordered rectangle inside
                    // the table, for which merge has to succeed. It may cover a single cell or
                    // overlap an earlier merge.
                    ASSERT_TRUE(t->merge({std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)}));
                }
                break;
        }
        // Equality is allowed because some steps change nothing, such as a copy or an empty range.
        ASSERT_GE(s.rev, rev);
        ASSERT_EQ(broken(s, AnchorMarks::exactly_one), "") << "step " << step << " op " << op;
        ASSERT_TRUE(s.check()) << "step " << step << ": " << s.check().error();
        // The check of the story itself follows footnote texts but not table cells, so the cell
        // stories are examined here. Merges move text and marks between them.
        for (const auto& [key, t] : s.tables)
            for (const Cell& cell : t->cells) ASSERT_EQ(broken(cell.text), "") << "step " << step << " op " << op;
        // The file form reads back to the same story.
        const auto written = json::to_file_text(s);
        ASSERT_TRUE(written);
        const auto read = json::from_text<Story>(*written);
        ASSERT_TRUE(read) << read.error().message();
        // Compares the written forms, so anything lost or altered in reading shows up when the
        // story is written again.
        ASSERT_EQ(json::to_file_text(*read), written) << "step " << step;
        // Keeps the story from growing with every step, as the checks above go through all of it.
        // The cut comes after them and is covered by the checks of the next step.
        if (s.text.size() > 3000) s.delete_(0, 1500);
    }
}

// ---------------------------------------------------------------------------------------------
// Replacing many ranges at once: the story replace gives, one range at a time from the last.

TEST(StoryEdit, ReplaceAllMatchesReplacingOneByOne) {
    std::mt19937 rng(20261228);
    CharAttrs big;
    big.size = 15.0;
    // Covers a deletion, a replacement of the same length, a longer one and multi-byte ones, so
    // the offsets shift in both directions.
    const std::vector<std::string> texts = {"", "E", "xy", "\xC3\xA9", "\xF0\x9F\x98\x80"};
    for (int round = 0; round < 60; ++round) {
        // Words in three run formats, with paragraphs and now and then a mark between them.
        std::string text;
        std::vector<std::pair<std::string, size_t>> runs;
        for (int w = 0; w < 40; ++w) {
            // The double "e" gives replacements that touch each other, and the two-byte character
            // makes byte offsets differ from character counts. One word in nine is a line feed
            // instead.
            std::string word = w % 9 == 8 ? "\n" : (rng() % 7 == 0 ? FN : "") + std::string("ee") + "\xC3\xA9" + "e ";
            text += word;
            const std::string style = std::string(1, char('A' + rng() % 3));
            // Words with the same style are joined into one run, because the starting story must
            // already be in normal form for its runs to be compared later.
            if (!runs.empty() && runs.back().first == style) runs.back().second += word.size();
            else runs.emplace_back(style, word.size());
        }
        Story base = make(text, runs);
        base.fix_notes();
        // Replace a random choice of the letters "e".
        std::vector<Story::Replacement> list;
        // The search runs forward, so the list is in ascending order without overlaps, as
        // replace_all requires. The byte for "e" cannot occur inside a multi-byte UTF-8 character,
        // so marks are not hit.
        for (size_t at = text.find('e'); at != std::string::npos; at = text.find('e', at + 1))
            if (rng() % 3 == 0) list.push_back({at, at + 1, texts[rng() % texts.size()]});
        // Odd rounds also apply the size override to the new text, and even rounds leave the
        // formatting alone.
        const bool attrs = round % 2 == 1;
        Story one_by_one = base;
        // Going from the last range to the first keeps the offsets of the ranges still to come
        // valid, since an edit moves only what follows it.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            one_by_one.replace(it->start, it->end, it->text);
            if (attrs && !it->text.empty())
                one_by_one.format_chars(it->start, it->start + it->text.size(),
                                        [&](CharFormat& f) { f.over.mut().merge(big); });
        }
        Story all = base;
        ASSERT_TRUE(all.replace_all(list, attrs ? &big : nullptr)) << round;
        // Compared with the starting story and not with the other result, because one combined
        // edit need not count as many revisions as the single ones.
        EXPECT_GT(all.rev, base.rev);
        EXPECT_EQ(all.text, one_by_one.text) << round;
        // Equal run lists show that both ways merge neighbouring runs to the same normal form, not
        // merely that the characters look alike.
        EXPECT_EQ(all.chars, one_by_one.chars) << round << ": " << runs_of(all) << " / " << runs_of(one_by_one);
        EXPECT_EQ(all.paras, one_by_one.paras);
        EXPECT_EQ(all.notes, base.notes);
        EXPECT_TRUE(all.check()) << all.check().error();
    }
}

TEST(StoryEdit, ReplaceAllLeavesMarksLineFeedsAndEmptyRangesToSingleEdits) {
    Story base = make("ab\ncd" + FN + "ef", {{"A", 4}, {"B", 7}});
    base.fix_notes();
    // The line feed is at byte 2 and the footnote mark fills bytes 5 to 7, so the second range
    // crosses the line feed and the third contains the mark. In the last list both entries are
    // acceptable alone, and the order makes the whole list fail.
    const std::vector<std::vector<Story::Replacement>> refused = {
        {{1, 2, "x\n"}},          // a line feed in the new text
        {{1, 4, "x"}},             // a line feed replaced
        {{4, 8, "x"}},             // a mark replaced
        {{0, 1, FN}},              // a mark in the new text
        {{2, 2, "x"}},             // nothing replaced
        {{1, 2, "x"}, {0, 1, "y"}},  // out of order
    };
    for (size_t k = 0; k < refused.size(); ++k) {
        Story s = base;
        // A refusal has to come before anything is changed: the text and the revision must be as
        // they were, so that a caller can fall back on single replacements.
        EXPECT_FALSE(s.replace_all(refused[k])) << k;
        EXPECT_EQ(s.text, base.text) << k;
        EXPECT_EQ(s.rev, base.rev) << k;
    }
    Story plain = make("abc");
    // A list that would delete the whole text is refused as well, although the single entry
    // replaces plain letters.
    EXPECT_FALSE(plain.replace_all(std::vector<Story::Replacement>{{0, 3, ""}}));  // the text left empty
    EXPECT_EQ(plain.text, "abc");
}

}  // namespace
}  // namespace story_edit_test
}  // namespace brivane::doc
