#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "table_test_util.h"

namespace brivane::doc {
namespace story_format_test {
namespace {

// A story of `text` with runs given as (style, length), paragraphs styled P0, P1, ...
Story make(std::string text, std::vector<std::pair<std::string, size_t>> runs) {
    Story s = Story::new_(StoryId{1});
    s.text = std::move(text);
    s.paras.clear();
    const size_t n = static_cast<size_t>(std::count(s.text.begin(), s.text.end(), '\n')) + 1;
    for (size_t k = 0; k < n; ++k) s.paras.push_back(ParaFormat{"P" + std::to_string(k), {}, {}, {}});
    s.chars.clear();
    for (auto& [style, len] : runs) s.chars.push_back(CharRun{len, CharFormat{style, {}}});
    return s;
}

// Runs as "A0-3 B3-7": style, start and end.
std::string spans_of(const Story& s) {
    std::string out;
    for (RunSpan r : s.runs())
        out += (out.empty() ? "" : " ") + r.format->style + std::to_string(r.start) + "-" + std::to_string(r.end);
    return out;
}

std::string styles_of(const Story& s) {
    std::string out;
    for (const ParaFormat& p : s.paras) out += (out.empty() ? "" : " ") + p.style;
    return out;
}

TEST(StoryServices, Runs) {
    EXPECT_EQ(spans_of(make("abcdefg", {{"A", 3}, {"B", 4}})), "A0-3 B3-7");
    EXPECT_EQ(spans_of(Story::new_(StoryId{1})), "[None]0-0");
    EXPECT_EQ(spans_of(make("abc", {{"A", 2}, {"B", 400}, {"C", 1}})), "A0-2 B2-3 C3-3");  // cut at the text
}

TEST(StoryServices, FormatChars) {
    struct Case {
        size_t start, end;
        std::string runs;
        uint64_t rev;
    };
    // "ab\xC3\xA9" + "cd": runs A 4 (a b é), B 2.
    const std::vector<Case> cases = {
        {1, 3, "A0-1 X1-2 A2-4 B4-6", 1},  // the end inside é moves back to its start
        {0, 6, "X0-6", 1},
        {2, 5, "A0-2 X2-5 B5-6", 1},
        {4, 4, "A0-4 B4-6", 0},       // empty
        {5, 2, "A0-4 B4-6", 0},       // inverted
        {3, 3, "A0-4 B4-6", 0},       // empty once snapped
        {4, 99, "A0-4 X4-6", 1},
    };
    for (const Case& c : cases) {
        Story s = make("ab\xC3\xA9" "cd", {{"A", 4}, {"B", 2}});
        s.format_chars(c.start, c.end, [](CharFormat& f) { f.style = "X"; });
        EXPECT_EQ(spans_of(s), c.runs) << c.start << "-" << c.end;
        EXPECT_EQ(s.rev, c.rev) << c.start << "-" << c.end;
        EXPECT_TRUE(s.check()) << c.start << "-" << c.end;
    }
    // Neighbours that become equal merge.
    Story s = make("abcdef", {{"A", 2}, {"B", 2}, {"A", 2}});
    s.format_chars(2, 4, [](CharFormat& f) { f.style = "A"; });
    EXPECT_EQ(spans_of(s), "A0-6");
    // A story whose runs overrun its text stays in bounds.
    Story damaged = make("abc", {{"A", 2}, {"B", 400}});
    damaged.format_chars(1, 3, [](CharFormat& f) { f.style = "X"; });
    EXPECT_EQ(spans_of(damaged), "A0-1 X1-3 B3-3");
}

// Whatever the range and the change, the runs come back in normal form: equal neighbours
// merge, also the parts cut off at either end when the change leaves them equal.
TEST(StoryServices, FormatCharsKeepsTheNormalForm) {
    const auto to = [](std::string style) { return [style](CharFormat& f) { f.style = style; }; };
    const struct {
        const char* name;
        std::vector<std::pair<size_t, size_t>> ranges;
        std::string style;
        std::string runs;
    } cases[] = {
        {"a change that changes nothing", {{2, 5}}, "A", "A0-10 X10-14"},
        {"five one-byte ranges", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, "A", "A0-10 X10-14"},
        {"the last byte", {{13, 14}}, "A", "A0-10 X10-13 A13-14"},
        {"across the boundary to the neighbour's style", {{8, 12}}, "X", "A0-8 X8-14"},
        {"the whole text", {{0, 14}}, "A", "A0-14"},
        {"one byte at each end", {{0, 1}, {13, 14}}, "X", "X0-1 A1-10 X10-14"},
    };
    for (const auto& c : cases) {
        Story s = make("abcdefghijklmn", {{"A", 10}, {"X", 4}});
        for (auto [a, b] : c.ranges) s.format_chars(a, b, to(c.style));
        EXPECT_EQ(spans_of(s), c.runs) << c.name;
        for (size_t i = 1; i < s.chars.size(); ++i) EXPECT_NE(s.chars[i - 1].format, s.chars[i].format) << c.name;
    }
    // Two differently styled pieces becoming equal inside one run merge back with it.
    Story s = make("abcdefghij", {{"A", 10}});
    s.format_chars(2, 4, to("B"));
    s.format_chars(6, 8, to("B"));
    s.format_chars(0, 10, to("A"));
    EXPECT_EQ(spans_of(s), "A0-10");
}

TEST(StoryServices, FormatParas) {
    struct Case {
        size_t start, end;
        std::string styles;
    };
    // "ab\ncd\nef": paragraphs 0..2, line feeds at 2 and 5; length 8.
    const std::vector<Case> cases = {
        {1, 1, "X P1 P2"},    // empty range: its paragraph
        {8, 8, "P0 P1 X"},    // end of text: the last paragraph
        {0, 3, "X X P2"},     // ending just after a line feed includes the next one
        {0, 2, "X P1 P2"},
        {4, 1, "P0 X P2"},    // start above end: only start's paragraph
        {3, 100, "P0 X X"},
        {100, 200, "P0 P1 X"},
    };
    for (const Case& c : cases) {
        Story s = make("ab\ncd\nef", {{"A", 8}});
        s.format_paras(c.start, c.end, [](ParaFormat& f) { f.style = "X"; });
        EXPECT_EQ(styles_of(s), c.styles) << c.start << "-" << c.end;
        EXPECT_EQ(s.rev, 1u);
    }
    Story short_formats = make("ab\ncd\nef", {{"A", 8}});
    short_formats.paras.resize(1);
    short_formats.format_paras(0, 8, [](ParaFormat& f) { f.style = "X"; });
    EXPECT_EQ(styles_of(short_formats), "X");
}

TEST(StoryServices, ForEachTextMut) {
    Story s = Story::with_text(StoryId{4}, "body", ParaFormat{});
    s.insert_note(1, "note", ParaFormat{});
    s.insert_endnote(2, "end", ParaFormat{});
    s.insert_table(s.text.size(), testing::grid({{"a", "b"}}, 1));
    Table inner = testing::grid({{"deep"}}, 1);
    s.tables.begin()->second->cells[0].text.mut().insert_table(0, inner);
    const Story before = s;  // an earlier copy shares the tables and notes
    const uint64_t rev = s.rev;
    const uint64_t cell_rev = s.tables.begin()->second->cells[1].text->rev;

    std::vector<std::string> seen;
    s.for_each_text_mut([&](Story& t) {
        seen.push_back(t.text.str());
        t.insert(t.text.size(), "!");
    });
    ASSERT_EQ(seen.size(), 5u);  // the story, two cells, the nested cell, the footnote
    EXPECT_EQ(s.rev, rev + 2);   // the insert and the visit
    const Table& t = *s.tables.begin()->second;
    EXPECT_EQ(t.cells[1].text->text, "b!");
    EXPECT_EQ(t.cells[1].text->rev, cell_rev + 2);
    EXPECT_EQ(s.notes[0]->text.text, "note!");
    EXPECT_EQ(s.endnotes[0]->text.text, "end");  // endnotes are not visited
    EXPECT_EQ(t.cells[0].text->tables.begin()->second->cells[0].text->text, "deep!");

    EXPECT_EQ(before.tables.begin()->second->cells[1].text->text, "b");
    EXPECT_EQ(before.notes[0]->text.text, "note");
    EXPECT_EQ(before.tables.begin()->second->cells[0].text->tables.begin()->second->cells[0].text->text, "deep");
}

}  // namespace
}  // namespace story_format_test
}  // namespace brivane::doc
