/*
 * Feeds hand-built stories and tables to check() and compares the exact error text, with an empty
 * string standing for a pass. The helpers build a consistent story first and each case then spoils
 * it by writing fields directly, since the editing operations would repair the marks and tables.
 * The last two tests go the other way: they run real edits and expect the result to pass.
 */
#include <functional>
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
#include "story_test_util.h"
#include "table_test_util.h"

namespace brivane::doc {
namespace story_check_test {
namespace {

using testing::blank;
using testing::span;
using testing::with_kinds;

using namespace testing;  // the mark texts

// Story 5 holding `text` in one run, one plain format per paragraph.
Story story(std::string text) {
    Story s = Story::new_(StoryId{5});
    s.text = std::move(text);
    // The check wants one format per paragraph, and a text with n line feeds has n + 1 paragraphs:
    // "a\nb\nc" gets 3, the empty text 1.
    s.paras.assign(static_cast<size_t>(std::count(s.text.begin(), s.text.end(), '\n')) + 1, ParaFormat{});
    // Empty text still gets its one run, of length 0, because a story with no runs at all is
    // refused.
    s.chars = {CharRun{s.text.size(), CharFormat{}}};
    return s;
}

// Story 5 whose paragraph `k` names table `key`, stored as `table`.
Story anchored(std::string text, size_t k, uint64_t key, Table table) {
    // Adds no mark to the text, so the caller puts the table mark into paragraph k or leaves it
    // out to provoke the fault. The key may also differ from the table's own id, as in the "key
    // and id" case.
    Story s = story(std::move(text));
    s.paras.mut(k).table = key;
    s.tables[key] = make_shared_part<Table>(std::move(table));
    return s;
}

Shared<Footnote> note(uint64_t id, Story text = Story::new_(StoryId{0})) {
    return make_shared_part<Footnote>(Footnote{id, std::move(text)});
}

std::string checked(const Story& s) {
    auto st = s.check();
    return st ? "" : st.error();
}

TEST(StoryCheck, StoryFaults) {
    struct Case {
        std::string name;
        std::function<Story()> make;
        std::string message;
    };
    // Length 0 runs are a fault only beside text: the same extra run fails for "ab" and passes for
    // "". Marks differ too: a table mark without a table passes, while a footnote mark without its
    // footnote is a count mismatch. Faults found inside a table or a cell come back in their own
    // words, without the "story 5" prefix.
    const std::vector<Case> cases = {
        {"new story", [] { return Story::new_(StoryId{5}); }, ""},
        {"formats", [] { Story s = story("ab"); s.paras.push_back({}); return s; },
         "story 5: 2 paragraph formats for 1 paragraphs"},
        {"no runs, empty text", [] { Story s = story(""); s.chars.clear(); return s; }, "no char runs"},
        {"no runs", [] { Story s = story("ab"); s.chars.clear(); return s; }, "story 5: runs cover 0 bytes, text has 2"},
        {"runs too long", [] { Story s = story("ab"); s.chars.mut(0).len = 3; return s; }, "story 5: runs cover 3 bytes, text has 2"},
        {"empty run", [] { Story s = story("ab"); s.chars.push_back({}); return s; }, "empty run in non-empty story"},
        {"two empty runs in empty text", [] { Story s = story(""); s.chars.push_back({}); return s; }, ""},
        {"split character", [] { Story s = story("\xC3\xA9"); s.chars = {{1, {}}, {1, {}}}; return s; },
         "run boundary 1 splits a character"},
        {"missing table", [] { Story s = story("a\nb\nc"); s.paras.mut(2).table = 9; return s; },
         "story 5: paragraph 2 points at missing table 9"},
        {"key and id", [] { return anchored("x\n" + TM, 1, 5, blank(1, 1, 6)); }, "story 5: table key 5 != id 6"},
        {"two marks", [] { return anchored(TM + TM, 0, 1, blank(1, 1)); },
         "story 5: table 1 paragraph must hold exactly one anchor"},
        {"no mark", [] { return anchored("x", 0, 1, blank(1, 1)); },
         "story 5: table 1 paragraph must hold exactly one anchor"},
        {"anchored twice", [] { Story s = anchored(TM + "\n" + TM, 0, 1, blank(1, 1)); s.paras.mut(1).table = 1; return s; },
         "story 5: table 1 anchored twice"},
        {"unanchored", [] { Story s = anchored("x", 0, 1, blank(1, 1)); s.paras.mut(0).table.reset(); return s; },
         "story 5: 1 tables but 0 anchored"},
        {"mark without table", [] { return story(TM); }, ""},
        {"bad table", [] { return anchored(TM, 0, 3, with_kinds(blank(3, 1, 3), "hbh")); },
         "table 3: header/footer rows out of order"},
        {"bad cell", [] { Table t = blank(1, 1, 3); t.cells[0].text.mut().chars.clear(); return anchored(TM, 0, 3, t); },
         "no char runs"},
        {"footnotes", [] { return story("a" + FN); }, "story 5: 1 footnote references, 0 footnotes"},
        {"footnote id", [] { Story s = story(FN + FN); s.notes = {note(2), note(2)}; return s; },
         "story 5: footnote id 2 used twice"},
        {"footnote story",
         [] {
             // The outer story is consistent, so the error can only come from the note's text: its
             // one character takes two bytes and the runs of 1 and 1 meet at byte 1, inside it.
             Story s = story(FN);
             Story inner = story("\xC3\xA9");
             inner.id = StoryId{0};
             inner.chars = {{1, {}}, {1, {}}};
             s.notes = {note(1, inner)};
             return s;
         },
         "run boundary 1 splits a character"},
        {"endnotes", [] { return story(EN); }, "story 5: 1 endnote references, 0 endnotes"},
        {"endnotes not descended into",
         [] {
             // The first endnote's text has no runs, which would be refused in a footnote, and
             // both endnotes have id 1. Neither is reported; for endnotes this case needs only the
             // count to match the marks, 2 and 2.
             Story s = story(EN + EN);
             Story broken = story("ab");
             broken.chars.clear();
             s.endnotes = {note(1, broken), note(1)};
             return s;
         },
         ""},
        {"anchors", [] { return story(AN + XR); }, "story 5: 1 anchor / 1 xref marks for 0 anchors / 0 xrefs"},
        {"objects", [] { return story(OB); }, "story 5: 1 object marks for 0 anchored objects"},
        {"editorial", [] { return story(ED); }, "story 5: 1 note marks for 0 notes"},
        {"index", [] { return story(IX); }, "story 5: 1 index marks for 0 references"},
    };
    for (const Case& c : cases) EXPECT_EQ(checked(c.make()), c.message) << c.name;
}

TEST(StoryCheck, TableFaults) {
    struct Case {
        std::string name;
        std::function<Table()> make;
        std::string message;
    };
    // Row kinds must run headers, body, footers, and any group may be missing: "hh" and "ff" pass,
    // "fh" does not. Positions in the messages are row, then column, counted from 0.
    const std::vector<Case> cases = {
        {"no rows", [] { Table t = blank(1, 1, 4); t.rows.clear(); t.cells.clear(); return t; },
         "table 4: no rows or columns"},
        {"cells", [] { Table t = blank(2, 2, 4); t.cells.pop_back(); return t; }, "table 4: 3 cells for 2\u00D72"},
        {"all headers", [] { return with_kinds(blank(2, 1, 4), "hh"); }, ""},
        {"all footers", [] { return with_kinds(blank(2, 1, 4), "ff"); }, ""},
        {"header after footer", [] { return with_kinds(blank(2, 1, 4), "fh"); }, "table 4: header/footer rows out of order"},
        {"zero span", [] { Table t = blank(2, 2, 4); span(t, 1, 0, 1, 0); return t; }, "table 4: zero span at 1,0"},
        {"span beyond", [] { Table t = blank(3, 1, 4); span(t, 0, 0, 5, 1); return t; },
         "table 4: span out of bounds at 0,0"},
        {"overlap",
         [] {
             // The first span takes 0,0 and 0,1 in the top row; the second starts at 0,1 and runs
             // down two rows, so both claim 0,1. A covered slot left with its plain 1 by 1 span is
             // no overlap, as the next case shows.
             Table t = blank(2, 2, 4);
             span(t, 0, 0, 1, 2);
             span(t, 0, 1, 2, 1);
             return t;
         },
         "table 4: overlapping merged cells at 0,1"},
        {"covered slots are fine", [] { Table t = blank(2, 2, 4); span(t, 0, 0, 2, 2); return t; }, ""},
    };
    for (const Case& c : cases) {
        auto st = c.make().check();
        EXPECT_EQ(st ? "" : st.error(), c.message) << c.name;
    }
}

// Stories made by the edits pass the check, tables and notes included.
TEST(StoryCheck, EditedStoriesPass) {
    Story s = Story::with_text(StoryId{8}, "one\ntwo", ParaFormat{});
    s.insert_note(2, "n", ParaFormat{});
    s.insert_anchor(1, "A");
    // Positions are byte offsets into the text as it now stands. The two marks inserted before
    // have pushed "two" past 4, so the table lands inside the first paragraph and has to split it.
    s.insert_table(4, blank(2, 2, 1));
    s.insert_endnote(0, "e", ParaFormat{});
    EXPECT_EQ(checked(s), "");
}

// Joining two anchor paragraphs keeps the first table with its one mark; the second table goes
// with its mark, so the joined paragraph never holds two (which the check refuses).
TEST(StoryCheck, JoiningTwoAnchorParagraphs) {
    struct Case {
        std::string name;
        std::function<void(Story&)> edit;
        std::string text;
        // The keys left after the edit, in ascending order. A pasted table gets a new key, here 3,
        // as 1 and 2 are taken.
        std::vector<uint64_t> tables;
    };
    // "a", table 1, table 2, "b": a\n T \n T \nb
    const std::vector<Case> cases = {
        {"delete the line feed", [](Story& s) { s.delete_(5, 6); }, "a\n" + TM + "\nb", {1}},
        {"replace it", [](Story& s) { s.replace(5, 6, "x"); }, "a\n" + TM + "x\nb", {1}},
        // A pasted table takes a paragraph of its own after the one pasted into.
        {"paste a table mark", [](Story& s) { s.insert_story(2, s.extract(6, 9)); },
         "a\n" + TM + "\n" + TM + "\n" + TM + "\nb", {1, 2, 3}},
        {"type a table mark", [](Story& s) { s.insert(5, TM); }, "a\n" + TM + "\n" + TM + "\nb", {1, 2}},
    };
    for (const Case& c : cases) {
        Story s = Story::with_text(StoryId{3}, "a\nb", ParaFormat{});
        s.insert_table(2, blank(1, 1, 1));
        // The first table's mark takes bytes 2 to 5 and its line feed byte 5, so "b" now starts at
        // 6. The second mark then fills 6 to 9, which gives the offsets used by the cases.
        s.insert_table(6, blank(1, 1, 2));
        ASSERT_EQ(s.text, "a\n" + TM + "\n" + TM + "\nb");
        const uint64_t rev = s.rev;
        // Deleting 5 to 6 would put both marks in one paragraph, so the second mark goes and table
        // 2 with it. Typing a mark at 5 leaves the text as it was: the extra mark is dropped and
        // no table is made for it.
        c.edit(s);
        EXPECT_EQ(s.text, c.text) << c.name;
        std::vector<uint64_t> keys;
        for (const auto& entry : s.tables) keys.push_back(entry.first);
        EXPECT_EQ(keys, c.tables) << c.name;
        EXPECT_EQ(checked(s), "") << c.name;
        // Holds even for the typed mark, where text and tables end up unchanged.
        EXPECT_GT(s.rev, rev) << c.name;
    }
}

}  // namespace
}  // namespace story_check_test
}  // namespace brivane::doc
