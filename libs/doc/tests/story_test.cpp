/*
 * Tests the text, formatting runs, paragraphs, marks and side lists of a Story through tables of
 * small cases. Positions are byte offsets into UTF-8 text, and a run stores a length but no start,
 * so a run's place follows from the lengths before it. Cases write runs as R pairs; runs and
 * story_with turn these into a Story, one operation is called on it, and described turns the
 * result back into pairs for comparison. The run operations are tested separately because
 * splitting and removing leave a list that normalize is expected to tidy.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"

namespace brivane::doc {
namespace story_test {
namespace {

// Runs written as (style, length); styles stand for formats.
struct R {
    std::string style;
    size_t len;
};

// Overrides stay empty here, so two runs built from the same style have equal formats and may be
// merged.
std::vector<CharRun> runs(std::vector<R> rs) {
    std::vector<CharRun> out;
    for (auto& r : rs) out.push_back(CharRun{r.len, CharFormat{r.style, {}}});
    return out;
}

// Drops the overrides. A test that depends on them has to compare the formats themselves, as
// SplitAt and NormalForm do at their ends.
std::vector<R> described(const RunList& runs) {
    std::vector<R> out;
    for (auto& r : runs) out.push_back({r.format.style, r.len});
    return out;
}

// Sits in the same namespace as R so that argument-dependent lookup finds it when EXPECT_EQ
// compares vectors of R.
bool operator==(const R& a, const R& b) { return a.style == b.style && a.len == b.len; }
// GoogleTest finds this by the same lookup and prints a mismatch as style and length instead of
// raw bytes.
void PrintTo(const R& r, std::ostream* os) { *os << r.style << " " << r.len; }

// Does not check that the run lengths add up to the text size. Several tests pass an empty text
// with non-empty runs, so the operations they call have to work from the run lengths alone.
Story story_with(std::string text, std::vector<R> rs) {
    Story s = Story::new_(StoryId{1});
    s.text = std::move(text);
    s.chars = runs(std::move(rs));
    return s;
}

const std::string FN(mark_text(FOOTNOTE_MARK));
const std::string TM(mark_text(TABLE_MARK));

// Even an empty story has one paragraph format and one zero-length run, which gives later edits a
// format to take over.
TEST(Story, NewStoryHoldsOneDefaultParagraphAndOneEmptyRun) {
    const Story s = Story::new_(StoryId{7});
    EXPECT_EQ(s.id, StoryId{7});
    EXPECT_TRUE(s.text.empty());
    ASSERT_EQ(s.paras.size(), 1u);
    EXPECT_EQ(s.paras[0].style, "[Basic Paragraph]");
    EXPECT_TRUE(s.paras[0].para->is_empty());
    EXPECT_TRUE(s.paras[0].chars->is_empty());
    EXPECT_FALSE(s.paras[0].table);
    EXPECT_EQ(s.paras[0], ParaFormat::default_());
    ASSERT_EQ(s.chars.size(), 1u);
    EXPECT_EQ(s.chars[0].len, 0u);
    EXPECT_EQ(s.chars[0].format.style, "[None]");
    EXPECT_TRUE(s.chars[0].format.over->is_empty());
    EXPECT_EQ(s.chars[0].format, CharFormat::default_());
    EXPECT_EQ(NO_FORMAT(), CharFormat::default_());
    EXPECT_TRUE(s.frames.empty());
    EXPECT_EQ(s.direction, TextDirection::LeftToRight);
    EXPECT_FALSE(s.vertical);
    EXPECT_EQ(s.rev, 0u);
    EXPECT_TRUE(s.tables.empty() && s.notes.empty() && s.endnotes.empty() && s.anchors.empty() &&
                s.xrefs.empty() && s.indexRefs.empty() && s.objects.empty() && s.editorial.empty());
    EXPECT_FALSE(s.link);
}

TEST(Story, CopiesShareSideEntriesAndWritesCopyOnlyTheEntry) {
    Story a = Story::new_(StoryId{3});
    a.notes.push_back(make_shared_part<Footnote>(Footnote{1, Story::new_(StoryId{0})}));
    a.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{5, "Top"}));
    Story b = a;
    EXPECT_TRUE(same_part(a.notes[0], b.notes[0]));
    EXPECT_TRUE(same_part(a.anchors[0], b.anchors[0]));

    // Two steps are needed: mut(0) reaches the handle in b's list, and make_mut gives b its own
    // entry before the write. Writing through a still shared entry would also change a.
    make_mut(b.notes.mut(0)).text.text = "changed";
    make_mut(b.anchors.mut(0)).name = "Bottom";
    EXPECT_FALSE(same_part(a.notes[0], b.notes[0]));
    EXPECT_EQ(a.notes[0]->text.text, "");
    EXPECT_EQ(a.anchors[0]->name, "Top");
    EXPECT_EQ(b.anchors[0]->name, "Bottom");
}

TEST(Story, OverridesAreSharedUntilWritten) {
    ParaFormat a;
    a.chars.mut().size = 14.0;
    ParaFormat b = a;
    // Compares addresses, not values: after the copy both formats must point at one override
    // object.
    EXPECT_EQ(&*a.chars, &*b.chars);
    b.chars.mut().size = 9.0;
    EXPECT_EQ(a.chars->size, 14.0);
    EXPECT_EQ(b.chars->size, 9.0);
    EXPECT_NE(a, b);
    b.chars.mut().size = 14.0;
    EXPECT_EQ(a, b);  // equal by value, not by handle
    // Clearing the last field that was set must make the overrides equal to ones that were never
    // written, or a format would stay different from the default after its override is removed.
    b.chars.mut().size.reset();
    EXPECT_EQ(b, ParaFormat::default_());
}

// A range excludes the line feed that ends it, and there is one more range than there are line
// feeds. In "ab\n" the feed is byte 2, so the ranges are 0..2 and the empty 3..3. The three-byte
// euro sign gives 0..3, since bytes are counted and not characters.
TEST(Story, ParagraphRanges) {
    const struct {
        std::string text;
        std::vector<ByteRange> ranges;
    } cases[] = {
        {"", {{0, 0}}},
        {"ab\n", {{0, 2}, {3, 3}}},
        {"\n\n", {{0, 0}, {1, 1}, {2, 2}}},
        {"\xE2\x82\xAC", {{0, 3}}},
        {"ab\ncd", {{0, 2}, {3, 5}}},
    };
    for (const auto& c : cases) {
        Story s = Story::new_(StoryId{1});
        s.text = c.text;
        EXPECT_EQ(s.para_ranges(), c.ranges) << c.text;
    }
}

// In the first case B covers bytes 10 to 15, so position 12 cuts it into 2 and 3. A position on a
// run boundary, at the end or beyond it changes nothing, so splitting creates no zero-length run.
TEST(Story, SplitAt) {
    const struct {
        std::vector<R> before;
        size_t pos;
        std::vector<R> after;
    } cases[] = {
        {{{"A", 10}, {"B", 5}}, 12, {{"A", 10}, {"B", 2}, {"B", 3}}},
        {{{"A", 3}, {"B", 4}}, 0, {{"A", 3}, {"B", 4}}},
        {{{"A", 3}, {"B", 4}}, 3, {{"A", 3}, {"B", 4}}},
        {{{"A", 3}, {"B", 4}}, 7, {{"A", 3}, {"B", 4}}},
        {{{"A", 3}, {"B", 4}}, 99, {{"A", 3}, {"B", 4}}},
        {{{"A", 3}, {"B", 4}}, 1, {{"A", 1}, {"A", 2}, {"B", 4}}},
        {{}, 2, {}},
    };
    for (const auto& c : cases) {
        Story s = story_with(std::string(20, 'x'), c.before);
        s.split_at(c.pos);
        EXPECT_EQ(described(s.chars), c.after) << c.pos;
    }
    // The new run carries a copy of the format, overrides included.
    Story s = story_with("abcdef", {{"A", 6}});
    // An override is set first so that the format comparison below covers it; described would not
    // show a lost override.
    s.chars.mut(0).format.over.mut().size = 20.0;
    s.split_at(2);
    ASSERT_EQ(s.chars.size(), 2u);
    EXPECT_EQ(s.chars[1].format, s.chars[0].format);
}

// Normal form has no neighbours with equal formats and no empty run beside a non-empty one, yet at
// least one run. In A2 B0 A1 the empty B has to go before the two A runs can meet and become A3.
// If every run is empty the first survives and keeps its style, and an empty list gets the default
// format at length 0.
TEST(Story, NormalForm) {
    const struct {
        std::vector<R> before;
        std::vector<R> after;
    } cases[] = {
        {{{"A", 3}, {"A", 2}}, {{"A", 5}}},
        {{{"A", 0}, {"B", 3}}, {{"B", 3}}},
        {{{"A", 0}, {"A", 3}}, {{"A", 3}}},
        {{{"A", 2}, {"B", 0}, {"A", 1}}, {{"A", 3}}},
        {{{"A", 0}, {"B", 0}}, {{"A", 0}}},
        {{}, {{"[None]", 0}}},
        {{{"A", 1}, {"B", 1}, {"B", 1}, {"A", 1}}, {{"A", 1}, {"B", 2}, {"A", 1}}},
        {{{"A", 2}, {"B", 0}, {"C", 0}, {"D", 4}}, {{"A", 2}, {"D", 4}}},
    };
    for (const auto& c : cases) {
        Story s = story_with("", c.before);
        s.normalize();
        EXPECT_EQ(described(s.chars), c.after);
    }
    // Formats differing only in overrides stay apart.
    Story s = story_with("ab", {{"A", 1}, {"A", 1}});
    s.chars.mut(1).format.over.mut().tracking = 5.0;
    s.normalize();
    EXPECT_EQ(s.chars.size(), 2u);
}

// The range is half open. Removing 2..6 takes two bytes from the end of A and two from the start
// of B. An end past the runs is cut to their total, so 7..50 removes just byte 7, and a reversed
// range does nothing. The result is not normalized: the list may become empty, and the two A runs
// left in the last case stay separate.
TEST(Story, RemoveRunBytes) {
    const struct {
        std::vector<R> before;
        size_t start, end;
        std::vector<R> after;
    } cases[] = {
        {{{"A", 4}, {"B", 4}}, 2, 6, {{"A", 2}, {"B", 2}}},
        {{{"A", 4}, {"B", 4}}, 0, 8, {}},
        {{{"A", 4}, {"B", 4}}, 4, 8, {{"A", 4}}},
        {{{"A", 4}, {"B", 4}}, 6, 2, {{"A", 4}, {"B", 4}}},
        {{{"A", 4}, {"B", 4}}, 7, 50, {{"A", 4}, {"B", 3}}},
        {{{"A", 2}, {"B", 2}, {"A", 2}}, 2, 4, {{"A", 2}, {"A", 2}}},
    };
    for (const auto& c : cases) {
        Story s = story_with("", c.before);
        s.remove_run_bytes(c.start, c.end);
        EXPECT_EQ(described(s.chars), c.after) << c.start << ".." << c.end;
    }
}

// A position between two runs takes the format of the run on its left: with A3 B4, position 3
// gives A and 4 gives B. Position 0 has nothing on its left and takes the first non-empty run.
// Beyond the end the last non-empty run answers, and a lone empty run answers for any position
// tried.
TEST(Story, RunAtPosition) {
    const struct {
        std::vector<R> runs;
        size_t pos;
        std::string style;
    } cases[] = {
        {{{"A", 3}, {"B", 4}}, 0, "A"},  {{{"A", 3}, {"B", 4}}, 2, "A"},  {{{"A", 3}, {"B", 4}}, 3, "A"},
        {{{"A", 3}, {"B", 4}}, 4, "B"},  {{{"A", 3}, {"B", 4}}, 7, "B"},  {{{"A", 3}, {"B", 4}}, 9, "B"},
        {{{"E", 0}}, 0, "E"},            {{{"E", 0}}, 5, "E"},            {{}, 0, "[None]"},
        {{{"A", 0}, {"B", 2}}, 0, "B"},  {{{"A", 2}, {"B", 0}}, 2, "A"},
    };
    for (const auto& c : cases) {
        const Story s = story_with("", c.runs);
        EXPECT_EQ(s.format_at(c.pos).style, c.style) << c.pos;
    }
    // Compares addresses: with no runs, format_at must return a reference to the shared NO_FORMAT
    // object, not to a temporary.
    EXPECT_EQ(&story_with("", {}).format_at(0), &NO_FORMAT());
}

TEST(Story, ListEquality) {
    const std::vector<CharRun> a = runs({{"A", 3}, {"B", 4}});
    EXPECT_EQ(a, runs({{"A", 3}, {"B", 4}}));
    EXPECT_NE(a, runs({{"A", 3}, {"B", 5}}));
    EXPECT_NE(a, runs({{"A", 3}}));
    std::vector<CharRun> b = a;
    b[1].format.over.mut().skew = 1.0;
    EXPECT_NE(a, b);

    std::vector<ParaFormat> p{ParaFormat::default_(), ParaFormat::default_()};
    std::vector<ParaFormat> q = p;
    EXPECT_EQ(p, q);
    q[1].table = 4;
    EXPECT_NE(p, q);
    // The table id is cleared again so that the next inequality can come from the paragraph
    // overrides alone.
    q[1].table.reset();
    q[1].para.mut().spaceAfter = 2.0;
    EXPECT_NE(p, q);
}

// The marks take three bytes each, so the text is 8 bytes long. snap moves a position inside a
// character back to its first byte, and a mark counts once the position has passed its last byte:
// 3 snaps to 1 and counts none, while 4 counts one. Positions past the end act like 8.
TEST(Story, SnapAndCountMarks) {
    // a, footnote mark, b, footnote mark: marks at 1 and 5.
    Story s = Story::new_(StoryId{1});
    s.text = "a" + FN + "b" + FN;
    const struct {
        size_t pos;
        size_t snapped;
        size_t notes;
    } cases[] = {
        {0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 4, 1}, {5, 5, 1}, {6, 5, 1}, {8, 8, 2}, {100, 8, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.snap(c.pos), c.snapped) << c.pos;
        EXPECT_EQ(s.notes_before(c.pos), c.notes) << c.pos;
    }
    // Counting goes by the kind of mark, so footnote marks must not show up as endnotes or tables.
    EXPECT_EQ(s.endnotes_before(100), 0u);
    EXPECT_EQ(s.marks_before(TABLE_MARK, 100), 0u);
    // Bytes that look like a mark's last byte inside other characters do not count.
    s.text = "\xC3\x8A" + FN + "\xE2\x80\x8A";  // Ê, mark, hair space (E2 80 8A)
    EXPECT_EQ(s.notes_before(100), 1u);
    EXPECT_EQ(count_char("a\nb\n", U'\n'), 2u);
}

TEST(Story, AnchorIds) {
    // An anchor id is the story id times 2^24 plus a counter, which leaves 40 of the 64 bits for
    // the story.
    constexpr uint64_t M = uint64_t{1} << 24;
    constexpr uint64_t S = SHARED_ANCHOR_SCOPE;
    // The next id is one above the largest in the story's own scope, so 3M+40 and 3M+2 give 3M+41,
    // while 2M+7 belongs to another scope and is ignored. If the largest is already the highest
    // 64-bit value, adding one would wrap; the expected id is then the lowest unused one from 1
    // up, which is 3 when 1 and 2 are taken.
    const struct {
        uint64_t story;
        std::vector<uint64_t> anchors;
        uint64_t next;
    } cases[] = {
        {3, {}, 3 * M + 1},
        {3, {3 * M + 1}, 3 * M + 2},
        {3, {2 * M + 7}, 3 * M + 1},
        {3, {3 * M + 40, 3 * M + 2}, 3 * M + 41},
        {0, {}, 1},
        // Story ids of 2^40 - 1 and above have no room for the counter: they share the last
        // scope, numbered across the document (here, across the story).
        {uint64_t{1} << 40, {}, S * M + 1},
        {uint64_t{1} << 40, {17, 5}, S * M + 1},
        {uint64_t{1} << 40, {S * M + 7}, S * M + 8},
        {(uint64_t{1} << 53), {9}, S * M + 1},
        // The last counter of the last story that fits.
        {(uint64_t{1} << 40) - 1, {~uint64_t{0}}, 1},
        {(uint64_t{1} << 40) - 1, {~uint64_t{0}, 1, 2}, 3},
        {(uint64_t{1} << 40) - 1, {}, ((uint64_t{1} << 40) - 1) * M + 1},
    };
    for (const auto& c : cases) {
        Story s = Story::new_(StoryId{c.story});
        for (uint64_t id : c.anchors) s.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{id, ""}));
        EXPECT_EQ(s.next_anchor_id(), c.next) << c.story;
    }
    // Several anchors made in one operation get consecutive ids, also beyond 2^40.
    for (uint64_t story : {uint64_t{3}, uint64_t{1} << 41}) {
        Story s = Story::new_(StoryId{story});
        // Each id is worked out from the anchors already in the list, so an anchor must be
        // appended before the next id is requested, or the same id would come back.
        for (int i = 0; i < 3; ++i)
            s.anchors.push_back(make_shared_part<TextAnchor>(TextAnchor{s.next_anchor_id(), ""}));
        EXPECT_EQ(s.anchors[1]->id, s.anchors[0]->id + 1);
        EXPECT_EQ(s.anchors[2]->id, s.anchors[0]->id + 2);
    }
}

// New ids continue from the highest id present, not from the neighbours: inserting two notes at
// index 1 of {1, 4} gives 1, 5, 6, 4. An index past the end appends.
TEST(Story, NotesInserted) {
    const struct {
        std::vector<uint64_t> ids;
        size_t index, count;
        std::vector<uint64_t> after;
    } cases[] = {
        {{1, 4}, 1, 2, {1, 5, 6, 4}},
        {{1, 2, 3}, 10, 2, {1, 2, 3, 4, 5}},
        {{}, 0, 1, {1}},
        {{7}, 0, 0, {7}},
    };
    for (const auto& c : cases) {
        Story s = Story::new_(StoryId{1});
        for (uint64_t id : c.ids) s.notes.push_back(make_shared_part<Footnote>(Footnote{id, Story::new_(StoryId{0})}));
        s.notes_inserted(c.index, c.count);
        std::vector<uint64_t> got;
        for (auto& n : s.notes) got.push_back(n->id);
        EXPECT_EQ(got, c.after);
        for (auto& n : s.notes) {
            // Inserted notes must look like the ones built above: story id 0 and a single
            // paragraph.
            EXPECT_EQ(n->text.id, StoryId{0});
            EXPECT_EQ(n->text.paras.size(), 1u);
        }
        EXPECT_EQ(s.rev, 0u);
    }
}

// fix_tables brings three things into agreement: marks in the text, table ids on paragraphs and
// the stored tables. A paragraph keeps its id if it holds a mark, the id names a stored table and
// no earlier paragraph has kept that id. Stored tables that no paragraph names afterwards are
// dropped.
TEST(Story, FixTables) {
    // Paragraphs as text between line feeds; "T" stands for a table mark. `ids` are the
    // paragraphs' table ids before (0: none), `stored` the stored tables; afterwards `kept_ids`
    // and `kept_tables`.
    const struct {
        std::string text;
        std::vector<uint64_t> ids, stored, kept_ids, kept_tables;
    } cases[] = {
        {"a\nT\nb", {0, 5, 0}, {5}, {0, 5, 0}, {5}},
        // A line feed typed before the mark: both halves carry the id; the one with the mark keeps it.
        {"a\n\nT\nb", {0, 5, 5, 0}, {5}, {0, 0, 5, 0}, {5}},
        // The mark deleted: the table goes.
        {"a\n\nb", {0, 5, 0}, {5}, {0, 0, 0}, {}},
        // Two paragraphs with marks and one id: the first keeps it.
        {"T\nT", {5, 5}, {5}, {5, 0}, {5}},
        // An id naming no stored table; a stored table no paragraph names.
        {"T\nT", {7, 5}, {5, 9}, {0, 5}, {5}},
        // A mark without an id is left alone.
        {"T\nb", {0, 0}, {}, {0, 0}, {}},
        // More formats than paragraphs: the extra ones hold no mark.
        {"T", {5, 5, 6}, {5, 6}, {5, 0, 0}, {5}},
    };
    for (const auto& c : cases) {
        Story s = Story::new_(StoryId{1});
        s.text.clear();
        for (char ch : c.text) s.text += ch == 'T' ? std::string(mark_text(TABLE_MARK)) : std::string(1, ch);
        // One run covers the whole text, so its length is taken after the marks have been expanded
        // to their full bytes.
        s.chars = {CharRun{s.text.size(), CharFormat{}}};
        s.paras.clear();
        // One format is made per listed id, not per paragraph, which lets a case hold more formats
        // than the text has paragraphs.
        for (uint64_t id : c.ids) s.paras.push_back(ParaFormat{"P", {}, {}, id ? std::optional<uint64_t>(id) : std::nullopt});
        for (uint64_t id : c.stored) {
            Table t;
            t.id = id;
            s.tables[id] = make_shared_part<Table>(t);
        }
        s.fix_tables();
        std::vector<uint64_t> ids, tables;
        for (auto& p : s.paras) ids.push_back(p.table.value_or(0));
        for (auto& [id, t] : s.tables) tables.push_back(id);
        EXPECT_EQ(ids, c.kept_ids) << c.text;
        EXPECT_EQ(tables, c.kept_tables) << c.text;
        // The revision number must stay as it was, as with notes_inserted above.
        EXPECT_EQ(s.rev, 0u);
    }
}

}  // namespace
}  // namespace story_test
}  // namespace brivane::doc
