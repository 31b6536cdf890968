/*
 * Covers cross-references from the format record to the finished text. The first half works on
 * strings alone: expand fills a definition's tags from a set of values, and attr and clean are
 * tested on their own. The second half uses documents, where an anchor is put into a text, found
 * again by id and turned into such values. An anchor id holds a scope above its lowest 24 bits and
 * a counter below, and ids must not repeat within a document.
 */
#include <gtest/gtest.h>

#include "doc/xref.h"
#include "json/record.h"
#include "record_forms.h"

namespace brivane::doc {
namespace {

using forms::round_trip;

// Both fields are required, in the array form too. An unknown key is skipped, and name is written
// first whatever the input order.
TEST(Xref, RecordForms) {
    struct Case {
        const char* text;
        std::string want;
    };
    const Case cases[] = {
        {R"({"definition": "page <pageNum />", "name": "P", "x": 1})", R"({"name":"P","definition":"page <pageNum />"})"},
        {R"(["P", "d"])", R"({"name":"P","definition":"d"})"},
        {R"({"name": "P"})", "missing field `definition`"},
        {R"(["P"])", "invalid length 1, expected struct XrefFormat with 2 elements"},
        {R"(7)", "invalid type: integer `7`, expected struct XrefFormat"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<XrefFormat>(c.text), c.want) << c.text;
}

// Positions matter because the expansion tests pick formats by index. The quotes in the
// definitions are straight; expand makes them curly.
TEST(Xref, DefaultFormats) {
    const auto formats = xref::default_formats();
    ASSERT_EQ(formats.size(), 11u);
    EXPECT_EQ(formats[0], (XrefFormat{"Full Paragraph & Page Number", "\"<fullPara />\" on page <pageNum />"}));
    EXPECT_EQ(formats[8], (XrefFormat{"Page Number", "page <pageNum />"}));
    EXPECT_EQ(formats[10].name, "Partial Paragraph");
    EXPECT_EQ(formats[10].definition, "\"<partialPara delim=\":\" includeDelim=\"false\" />\"");
}

// The UTF-8 bytes of the curly quotes. As macros they join with neighbouring literals, and the
// literal boundary keeps a following letter, such as the a in LQ "a", from being read as part of
// the hex escape.
#define LQ "\xE2\x80\x9C"
#define RQ "\xE2\x80\x9D"

// A straight quote opens at the start of the text or after a space or opening bracket; in x"" "
// the first two close and the last opens. Stray spaces and slashes around a tag's name are
// tolerated. partialPara cuts the paragraph before its delim, or after it with
// includeDelim="true"; a delim that is empty, absent or not found leaves the paragraph whole.
TEST(Xref, Expand) {
    const auto formats = xref::default_formats();
    const XrefValues v{"Results", "2.", "7", "Intro", "3", "Report"};
    const XrefValues partial{"Chapter 3: Results", "", "7", "", "", ""};
    const XrefValues no_colon{"Results", "", "", "", "", ""};
    struct Case {
        std::string definition;
        // A reference, so the values must be declared before the table and outlive it.
        const XrefValues& values;
        const char* want;
    };
    const Case cases[] = {
        {formats[0].definition, v, LQ "2. Results" RQ " on page 7"},
        {formats[4].definition, v, "2. on page 7"},
        {formats[2].definition, v, LQ "Results" RQ " on page 7"},
        {formats[6].definition, v, LQ "Intro" RQ " on page 7"},
        {"<chapNum/>-<fileName>", v, "3-Report"},
        {"< pageNum  // >|<pageNum\tx=\"1\">", v, "7|7"},
        {formats[10].definition, partial, LQ "Chapter 3" RQ},
        {"\"<partialPara delim=\":\" includeDelim=\"true\" />\"", partial, LQ "Chapter 3:" RQ},
        {"<partialPara delim=\"\" />", partial, "Chapter 3: Results"},
        {"<partialPara/>", partial, "Chapter 3: Results"},
        {formats[10].definition, no_colon, LQ "Results" RQ},
        // Attributes are found by plain substring search: "xdelim" holds "delim".
        {"<partialPara xdelim=\"3\" />", partial, "Chapter "},
        // Not blocks: copied as written.
        {"a<>b</>c</pageNum>d<unknown x=1 />", v, "a<>b</>c</pageNum>d<unknown x=1 />"},
        {"<PageNum />", v, "<PageNum />"},
        // An unclosed tag ends the expansion; its quotes stay straight.
        {"\"<paraText />\" <pageNum", v, "\"Results\" <pageNum"},
        {"\"a\" (\"b\") [\"c\"] x\"\" \"", v, LQ "a" RQ " (" LQ "b" RQ ") [" LQ "c" RQ "] x" RQ RQ " " LQ},
        {"", v, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xref::expand(c.definition, c.values), c.want) << c.definition;
}

// attr needs the name followed directly by an equals sign and a quote, and a closing quote as
// well. Hence "Delim" matches inside includeDelim, while delim = ":" with spaces finds nothing.
TEST(Xref, AttrAndClean) {
    struct AttrCase {
        const char* tag;
        const char* name;
        std::optional<std::string> want;
    };
    const AttrCase attrs[] = {
        {"partialPara delim=\":\" includeDelim=\"true\"", "delim", ":"},
        {"partialPara delim=\":\" includeDelim=\"true\"", "includeDelim", "true"},
        {"partialPara includeDelim=\"true\"", "Delim", "true"},
        {"partialPara delim=\":", "delim", std::nullopt},
        {"partialPara delim = \":\"", "delim", std::nullopt},
        {"partialPara", "delim", std::nullopt},
    };
    for (const auto& c : attrs) EXPECT_EQ(xref::attr(c.tag, c.name), c.want) << c.tag;

    struct CleanCase {
        const char* text;
        const char* want;
    };
    // The literal in the second row is split before b and c, since both are hex digits and would
    // be taken into the escape before them. Spaces at the ends are trimmed, the wide and
    // non-breaking ones included, and a line separator inside becomes a plain space.
    const CleanCase cleans[] = {
        {"\xEE\x80\x8B\tHello\xE2\x80\xA8world  ", "Hello world"},
        {"a\xEE\x84\x80" "b\xEE\x87\xBF" "c", "abc"},  // variable marks are dropped too
        {"\xC2\xA0 x \xE3\x80\x80", "x"},
        {"", ""},
    };
    for (const auto& c : cleans) EXPECT_EQ(xref::clean(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace brivane::doc

#include <algorithm>
#include <functional>
#include <vector>

#include "doc/document.h"
#include "doc/notes.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "table_test_util.h"

namespace brivane::doc {
namespace xref_test {
namespace {

const std::string ANCHOR(mark_text(ANCHOR_MARK));

// Styles: "Num" numbers list L in lower-case roman numerals, "Run" numbers without a name.
Shared<Styles> numbered_styles() {
    Styles s;
    for (auto [name, list, style] : {std::tuple{"Num", "L", NumberStyle::LowerRoman}, {"Run", "", NumberStyle::Arabic}}) {
        ParagraphStyle p;
        p.name = name;
        p.para.listType = ListType::Numbers;
        p.para.listName = list;
        p.para.numberStyle = style;
        s.paragraph.push_back(std::move(p));
    }
    return make_shared_part<Styles>(std::move(s));
}

// Story 1: "Intro", then three "Num" items, then "Run" items from 4; story 2 holds an anchor
// whose id names story 5, as if it had been moved there.
Document xref_document() {
    Document d;
    d.title = "Report";
    d.settings.mut().chapterNumber = 0;
    d.styles = numbered_styles();
    // Positions are byte offsets into this text: the paragraphs start at 0, 6, 13, 19, 36 and 42.
    Story one = Story::with_text(StoryId(1), "Intro\nApples\nPears\nChapter 3: Plums\nFirst\nSecond", ParaFormat{});
    for (size_t k : {1, 2, 3}) one.paras.mut(k).style = "Num";
    for (size_t k : {4, 5}) one.paras.mut(k).style = "Run";
    // Set on the paragraph itself and not in the "Run" style: First prints 4 and Second goes on
    // with 5.
    one.paras.mut(4).para.mut().startAt = json::Tri<uint32_t>(4u);
    d.stories[StoryId(1)] = make_shared_part<Story>(std::move(one));
    Story two = Story::with_text(StoryId(2), "x", ParaFormat{});
    // This puts in the mark and its entry; only the entry is then replaced, by one with the id
    // 83886081, in the scope of story 5.
    two.insert_anchor(0, "Moved");
    two.anchors.set(0, make_shared_part<TextAnchor>(TextAnchor{(uint64_t{5} << 24) + 1, "Moved"}));
    d.stories[StoryId(2)] = make_shared_part<Story>(std::move(two));
    return d;
}

TEST(Xref, FindAnchorAndValues) {
    Document d = xref_document();
    EXPECT_EQ(d.find_anchor(0), std::nullopt);
    const uint64_t moved = (uint64_t{5} << 24) + 1;
    // The scope in an id need not be the story that holds the anchor now, so the search must reach
    // story 2 even though the id says 5.
    EXPECT_EQ(d.find_anchor(moved), (std::pair{StoryId(2), size_t{0}}));
    EXPECT_EQ(d.find_anchor(moved + 1), std::nullopt);

    struct Case {
        size_t position;  // in story 1
        const char* para_num;
        const char* para_text;
    };
    // A position past the end, such as 1000, counts as the last paragraph.
    const Case cases[] = {
        {0, "", "Intro"},
        {13, "ii.", "Pears"},  // inside "Pears"
        {19, "iii.", "Chapter 3: Plums"},
        {36, "4.", "First"},   // a list printed from 4
        {42, "5.", "Second"},  // item 5 reads "5.", not its place in the run
        {1000, "5.", "Second"},
    };
    for (const auto& c : cases) {
        // Making an anchor adds a mark to the text and would shift the later positions, so each
        // row works on its own clone.
        Document copy = d.clone();
        const auto id = copy.paragraph_anchor(StoryId(1), c.position);
        ASSERT_TRUE(id) << c.position;
        const auto v = copy.xref_values(*id);
        ASSERT_TRUE(v) << c.position;
        EXPECT_EQ(v->para_num, c.para_num) << c.position;
        EXPECT_EQ(v->para_text, c.para_text) << c.position;
        EXPECT_EQ(v->anchor_name, c.para_text) << c.position;
        // The document has no spreads, so there is no page to name.
        EXPECT_EQ(v->page_num, "");
        EXPECT_EQ(v->chap_num, "0");
        EXPECT_EQ(v->file_name, "Report");
    }
    EXPECT_EQ(d.xref_values(moved)->para_text, "x");
    EXPECT_EQ(d.xref_values(12345), std::nullopt);
}

TEST(Xref, ParagraphAnchor) {
    const Document d = xref_document();
    Document edited = d.clone();
    EXPECT_EQ(edited.paragraph_anchor(StoryId(9), 0), std::nullopt);

    // A new anchor opens the paragraph; only that story is copied, the snapshot keeps its own.
    const auto id = edited.paragraph_anchor(StoryId(1), 9);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, (uint64_t{1} << 24) + 1);
    const Story& one = *edited.stories.at(StoryId(1));
    // Position 9 lies inside Apples, but the mark goes to the paragraph's start at 6: three bytes
    // of mark, then six letters.
    EXPECT_EQ(one.text.substr(6, 3 + 6), ANCHOR + "Apples");
    EXPECT_EQ(one.anchors.at(0)->name, "Apples");
    EXPECT_EQ(d.stories.at(StoryId(1))->anchors.size(), 0u);
    EXPECT_EQ(edited.stories.at(StoryId(2)), d.stories.at(StoryId(2)));

    // Asked again, anywhere in the paragraph, it is the same anchor and nothing changes.
    const Shared<Story> before = edited.stories.at(StoryId(1));
    EXPECT_EQ(edited.paragraph_anchor(StoryId(1), 12), id);
    EXPECT_EQ(edited.stories.at(StoryId(1)), before);

    // An empty paragraph gets an empty name; a long one its first 40 characters.
    Document more = d.clone();
    // Puts an empty paragraph in front of a long one. The first anchor adds three bytes, so
    // position 5 then falls in the long paragraph. The name's limit counts characters, not bytes:
    // the two-byte accented letter and 39 more make 40 characters in 41 bytes.
    make_mut(more.stories[StoryId(1)]).insert(0, "\n\xC3\xA9" + std::string(50, 'a') + "\n");
    const auto empty = more.paragraph_anchor(StoryId(1), 0);
    const auto longer = more.paragraph_anchor(StoryId(1), 5);
    ASSERT_TRUE(empty && longer);
    EXPECT_EQ(more.xref_values(*empty)->anchor_name, "");
    EXPECT_EQ(more.xref_values(*longer)->anchor_name, "\xC3\xA9" + std::string(39, 'a'));
}

Table testing_table() { return testing::grid({{"b1", "b2"}}); }

// Anchors made in a table cell or a footnote take ids of their story's scope, never one an
// anchor of the same document holds, and the document finds them where their text is shown.
TEST(Xref, AnchorsInCellsAndNotes) {
    Document d;
    d.styles = numbered_styles();
    Story one = Story::with_text(StoryId(1), "Intro\nnote here", ParaFormat{});
    one.insert_table(5, testing_table());
    one.insert_note(one.text.size(), "Footnote text", ParaFormat{});
    d.stories[StoryId(1)] = make_shared_part<Story>(std::move(one));
    const Story& s1 = *d.stories.at(StoryId(1));
    // The ids are noted now, because the edits below go through write access that may replace the
    // story s1 refers to.
    const uint64_t table = s1.tables.begin()->first;
    const uint64_t note = s1.notes[0]->id;

    const CellAddr cells[] = {{table, 0, 0}, {table, 0, 1}, CellAddr::footnote(note)};
    std::vector<uint64_t> made;
    for (const CellAddr& at : cells) made.push_back(d.text_story_mut(StoryId(1), at)->insert_anchor(0, "In"));
    made.push_back(d.story_mut(StoryId(1))->insert_anchor(0, "Top"));
    // Straight through the table's write access as well.
    made.push_back(d.story_mut(StoryId(1))->table_mut(table)->cells[1].text.mut().insert_anchor(0, "Again"));
    std::vector<uint64_t> sorted = made;
    // Sorting brings equal ids together, so comparing neighbours finds a repeat.
    std::ranges::sort(sorted);
    EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end()) << "ids repeat";
    // Cells and notes have no scope of their own; the bits above the lowest 24 name story 1 for
    // their anchors too.
    for (uint64_t id : made) EXPECT_EQ(id >> 24, 1u) << id;

    const Story& edited = *d.stories.at(StoryId(1));
    // The marks are looked up after the insertions, since the "Top" anchor has moved them. An
    // anchor inside a cell or note is reported at the mark that stands for it in the story, while
    // its paragraph text comes from the cell or note itself.
    const size_t table_mark = *edited.table_anchor(table);
    const size_t note_mark = *edited.note_anchor(note);
    EXPECT_EQ(d.find_anchor(made[0]), (std::pair{StoryId(1), table_mark}));
    EXPECT_EQ(d.find_anchor(made[1]), (std::pair{StoryId(1), table_mark}));
    EXPECT_EQ(d.find_anchor(made[2]), (std::pair{StoryId(1), note_mark}));
    EXPECT_EQ(d.find_anchor(made[3]), (std::pair{StoryId(1), size_t{0}}));
    EXPECT_EQ(d.xref_values(made[1])->para_text, "b2");
    EXPECT_EQ(d.xref_values(made[2])->para_text, "Footnote text");
    EXPECT_EQ(d.xref_values(made[4])->anchor_name, "Again");

    // Pasting the story into itself copies its table and note: their anchors take new ids.
    Story& s = *d.story_mut(StoryId(1));
    const size_t anchors_before = made.size();
    s.insert_story(s.text.size(), s.extract(0, s.text.size()));
    std::vector<uint64_t> all;
    // A std::function, so that it can call itself. Anchors in cells and notes are held by those
    // texts and not by the story's own list, so it walks down into both.
    const std::function<void(const Story&)> collect = [&](const Story& t) {
        for (const auto& a : t.anchors) all.push_back(a->id);
        for (const auto& [key, tb] : t.tables)
            for (const Cell& cell : tb->cells) collect(cell.text);
        for (const auto& n : t.notes) collect(n->text);
    };
    collect(s);
    // Five anchors were made, so ten are expected; the count would expose a copy that lost its
    // anchors.
    EXPECT_EQ(all.size(), 2 * anchors_before);
    std::ranges::sort(all);
    EXPECT_EQ(std::ranges::adjacent_find(all), all.end()) << "pasted anchors repeat ids";
}

// Stories whose ids leave no room for an anchor counter share one scope, numbered across the
// document: their anchors never take each other's ids.
TEST(Xref, AnchorsOfStoriesWithLargeIds) {
    Document d;
    d.styles = numbered_styles();
    // A story's scope is its id shifted up by 24 bits. For 2 to the power 41 that needs more than
    // 64 bits, so these stories cannot have scopes of their own.
    const StoryId big[] = {StoryId(uint64_t{1} << 41), StoryId((uint64_t{1} << 41) + 1), StoryId(uint64_t{1} << 52)};
    for (StoryId id : big) d.stories[id] = make_shared_part<Story>(Story::with_text(id, "text", ParaFormat{}));
    std::vector<uint64_t> made;
    // Two rounds, so the second must number past anchors that already exist in the other stories.
    // The ids go round the stories in turn, which makes made[4] belong to big[1].
    for (int round = 0; round < 2; ++round)
        for (StoryId id : big) made.push_back(d.story_mut(id)->insert_anchor(0, "A"));
    std::vector<uint64_t> sorted = made;
    std::ranges::sort(sorted);
    EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end()) << "ids repeat";
    for (size_t k = 0; k < made.size(); ++k) {
        EXPECT_EQ(made[k] >> 24, SHARED_ANCHOR_SCOPE) << k;
        // The shared scope does not tell the three stories apart, so the id's upper bits cannot
        // give the answer here.
        EXPECT_EQ(d.find_anchor(made[k])->first, big[k % 3]) << k;
    }
}

}  // namespace
}  // namespace xref_test
}  // namespace brivane::doc
