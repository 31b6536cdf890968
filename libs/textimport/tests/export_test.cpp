/*
 * Builds small stories and tables in memory and checks what the exporter makes of them as table
 * rows, plain text and RTF. The helpers at the top supply the pieces: story_of gives a default
 * story, appended adds a formatted run, and with_table hangs a table on an anchor paragraph. Some
 * RTF tests compare the whole output with a literal string, so a changed control word or line
 * break shows up; others pass the output to rtf::import and compare the story that comes back. The
 * tests at the end also look at the warnings that the longer rtf overload fills in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/table.h"
#include "package_fixtures.h"
#include "textimport/export.h"
#include "textimport/rtf.h"

namespace export_test {

using namespace brivane::textimport;
using namespace std::literals;
namespace doc = brivane::doc;

doc::Story story_of(std::string_view text) {
    return doc::Story::with_text(doc::StoryId(0), text, doc::ParaFormat::default_());
}

// The story is taken by value and returned, so calls nest: the caller's story stays as it was and
// the runs land in the order of the calls, innermost first.
doc::Story appended(doc::Story s, std::string_view text, const doc::CharFormat& f) {
    s.insert_with_raw(s.text.size(), text, f);
    return s;
}

// A table of `rows` × `cols` whose cells hold `texts` (row-major; fewer texts leave cells out).
doc::Table table(std::size_t rows, std::size_t cols, const std::vector<std::string>& texts) {
    doc::Table t;
    // A fixed id. Stories key their tables by it, so a second table used along with this one needs
    // another, as the nested case in WarnsOfWhatItLeavesOut does with 8.
    t.id = 7;
    t.rows.resize(rows);
    t.columns.resize(cols);
    // Only the given texts become cells, while rows and columns keep their full size: table(1, 2,
    // {"p\nq"}) has two columns but one cell.
    for (const auto& text : texts) {
        doc::Cell c;
        c.text = story_of(text);
        t.cells.push_back(std::move(c));
    }
    return t;
}

// A story "a", the anchor of `t`, "b" in three paragraphs.
doc::Story with_table(const doc::Table& t) {
    doc::Story s = story_of("a\n\uE009\nb");
    // The link has two halves: paragraph 1, which holds the anchor character, names the table's
    // id, and the story's map holds the table under that id. An anchor without the first half is
    // exported as nothing, as PlainText.Cases shows.
    s.paras.mut(1).table = t.id;
    s.tables[t.id] = std::make_shared<doc::Table>(t);
    return s;
}

// Ends inside the open font table group, so each test adds its own font entries and then one more
// brace to close the group.
constexpr std::string_view HEADER = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
// Settings of a default paragraph. Zeros are written out too, so expected strings must spell out
// every control word.
constexpr std::string_view PARD = "\\pard\\ql\\li0\\ri0\\fi0\\sb0\\sa0";

TEST(TableText, Rows) {
    EXPECT_EQ(export_::table_text(table(2, 2, {"x", "y", "z", ""})), (std::vector<std::string>{"x\ty", "z\t"}));
    // The break inside a cell turns into a space, and the cell left out still gets its tab, so the
    // row keeps its two columns.
    EXPECT_EQ(export_::table_text(table(1, 2, {"p\nq"})), (std::vector<std::string>{"p q\t"}));
    EXPECT_TRUE(export_::table_text(table(0, 3, {})).empty());
}

TEST(PlainText, Cases) {
    doc::CharFormat deleted;
    deleted.over.mut().change = doc::ChangeMark::Deleted;
    doc::CharFormat hidden;
    hidden.over.mut().conditions = std::vector<std::string>{"Hidden"};
    // U+2028 gives a bare "\n" while a paragraph break gives "\r\n". Of the marks, U+E000, U+E007
    // and U+E008 become "#", U+E004 and U+E0FF vanish, and U+E100 passes through. In the last case
    // the deleted "gone\nx" loses its letters but not its paragraph break, and "c" stays although
    // it carries a condition: plain_text gets no document to look conditions up in.
    const std::vector<std::pair<doc::Story, std::string>> cases = {
        {story_of("a\nb"), "a\r\nb"},
        {doc::Story::new_(doc::StoryId(0)), ""},
        {story_of("a\u2028b\uE000\uE007\uE008\tc\uE004\uE0FF\uE100"), "a\nb###\tc\uE100"},
        {with_table(table(2, 2, {"x", "y", "z", ""})), "a\r\nx\ty\r\nz\t\r\nb"},
        {story_of("\uE009"), ""},  // an anchor whose paragraph names no table
        {appended(appended(story_of("a"), "gone\nx", deleted), "c", hidden), "a\r\nc"},
    };
    for (const auto& [story, text] : cases) EXPECT_EQ(export_::plain_text(story), text) << story.text.str();
}

TEST(RtfText, EmptyStory) {
    const doc::Document document;
    // With no runs there is no braced group; the character settings stand directly before \par, so
    // the empty paragraph still has a font and size.
    EXPECT_EQ(
        export_::rtf(document, doc::Story::new_(doc::StoryId(0))),
        std::string(HEADER) + "{\\f0\\fnil Source Serif 4;}}\n" + std::string(PARD) + "\\plain\\f0\\fs24 \\par\n}");
}

TEST(RtfText, Runs) {
    const doc::Document document;
    doc::CharFormat semi;
    // Style names are reduced to bold and italic switches: "Semibold Italic" and "Black Oblique"
    // both come out as \b\i.
    semi.over.mut().fontStyle = "Semibold Italic";
    semi.over.mut().size = 10.5;
    semi.over.mut().underline = true;
    semi.over.mut().strikethrough = true;
    semi.over.mut().position = doc::Position::OtSuperscript;
    doc::CharFormat sub;
    sub.over.mut().fontFamily = "Other {X}";
    sub.over.mut().position = doc::Position::Subscript;
    sub.over.mut().fontStyle = "Black Oblique";
    doc::Story s = appended(appended(story_of("a{b}\\c\n\u20AC\U0001F600\t\u2028"), "S", semi), "T", sub);
    s.insert_with_raw(s.text.size(), "\nU", doc::CharFormat::default_());
    // Lengths are written in twentieths of a point and rounded: 0.03 × 20 = 0.6 gives \li1, and
    // -0.025 × 20 = -0.5 goes away from zero to \fi-1.
    s.paras.mut(0).para.mut().leftIndent = 0.03;
    s.paras.mut(0).para.mut().firstLineIndent = -0.025;
    // An alignment relative to the spine is written as justified, \qj.
    s.paras.mut(0).para.mut().align = doc::Align::AwayFromSpine;
    s.paras.mut(1).para.mut().align = doc::Align::Center;
    const std::string out = export_::rtf(document, s);
    EXPECT_EQ(out, std::string(HEADER) +
                       "{\\f0\\fnil Source Serif 4;}{\\f1\\fnil Other \\{X\\};}}\n"
                       "\\pard\\qj\\li1\\ri0\\fi-1\\sb0\\sa0{\\plain\\f0\\fs24 a\\{b\\}\\\\c}\\par\n"
                       "\\pard\\qc\\li0\\ri0\\fi0\\sb0\\sa0{\\plain\\f0\\fs24 \\u8364?\\u-10179?\\u-8704?\\tab \\line }"
                       "{\\plain\\f0\\fs21\\b\\i\\ul\\strike\\super S}{\\plain\\f1\\fs24\\b\\i\\sub T}\\par\n" +
                       std::string(PARD) + "{\\plain\\f0\\fs24 U}\\par\n}");
    // What we write, our reader reads back, characters above U+FFFF included (a pair of "\\u"
    // escapes, one per surrogate half).
    const auto back = rtf::import(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->story.text, "a{b}\\c\n\u20AC\U0001F600\t\u2028ST\nU");
    EXPECT_TRUE(back->warnings.empty());
}

TEST(RtfText, CharactersBeyondTheBasicPlaneRoundTrip) {
    const doc::Document document;
    const std::string out = export_::rtf(document, story_of("\u6F22\u5B57 \U0001F600 end"));
    // 0x6F22 = 28450 and 0x5B57 = 23383 lie below 0x8000 and stay positive, unlike the surrogate
    // halves after them.
    EXPECT_NE(out.find("\\u28450?\\u23383? \\u-10179?\\u-8704? end"), std::string::npos) << out;
    const auto back = rtf::import(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->story.text, "\u6F22\u5B57 \U0001F600 end");
    EXPECT_TRUE(back->warnings.empty());
}

TEST(RtfText, LeavesOutAndTables) {
    doc::Document document;
    // The RTF writer gets the document, so it can see that this condition is not visible and drop
    // "h"; plain_text keeps such text.
    document.conditions.push_back(doc::Condition{.name = "Hidden", .color = {}, .visible = false});
    doc::CharFormat deleted;
    deleted.over.mut().change = doc::ChangeMark::Deleted;
    doc::CharFormat hidden;
    hidden.over.mut().conditions = std::vector<std::string>{"Hidden"};
    doc::Table t = table(2, 2, {"x", "y", "z", ""});
    // \cellx holds a cell's right edge, not its width: 50 × 20 = 1000, then (50 + 70) × 20 = 2400.
    t.columns[0].width = 50;
    t.columns[1].width = 70;
    doc::Story s = with_table(t);
    // U+E000 comes out as "#" and U+E005 as nothing. The "#" gets a group of its own after "b",
    // though both have default formatting; the dropped runs lie between them.
    s = appended(appended(appended(s, "d", deleted), "h", hidden), "\uE000\uE005", doc::CharFormat::default_());
    const std::string cell = std::string("\\pard\\intbl\\ql\\li0\\ri0\\fi0\\sb0\\sa0");
    // Each row repeats \trowd with its edges and closes with \row, and cells end in \cell instead
    // of \par. The empty fourth cell has no braced group, just like the empty story.
    EXPECT_EQ(export_::rtf(document, s), std::string(HEADER) + "{\\f0\\fnil Source Serif 4;}}\n" + std::string(PARD) +
                                             "{\\plain\\f0\\fs24 a}\\par\n" + "\\trowd\\cellx1000\\cellx2400\n" + cell +
                                             "{\\plain\\f0\\fs24 x}\\cell\n" + cell +
                                             "{\\plain\\f0\\fs24 y}\\cell\n\\row\n\\trowd\\cellx1000\\cellx2400\n" +
                                             cell + "{\\plain\\f0\\fs24 z}\\cell\n" + cell +
                                             "\\plain\\f0\\fs24 \\cell\n\\row\n" + std::string(PARD) +
                                             "{\\plain\\f0\\fs24 b}{\\plain\\f0\\fs24 #}\\par\n}");
}

// Notes, list levels and tables written in RTF come back through the RTF reader.
TEST(RtfText, NotesListsAndTablesReadBack) {
    const doc::Document document;
    // Paragraphs: "intro" with a footnote, two bullets of level 1, a numbered item of level 2,
    // the table, "end" with an endnote.
    doc::Story s = story_of("intro\none\ntwo\nthree\n\uE009\nend");
    // Offset 5 is right after "intro". Neither note adds a paragraph break to the story, so the
    // paragraph indexes used below still hold; the endnote asks for the size again because the
    // first note's mark has lengthened the text.
    s.insert_note(5, "the note", doc::ParaFormat::default_());
    s.insert_endnote(s.text.size(), "last", doc::ParaFormat::default_());
    for (std::size_t p : {1, 2}) {
        auto& a = s.paras.mut(p).para.mut();
        a.listType = doc::ListType::Bullets;
        // The number after the dot goes with the level: these paragraphs and the one named
        // "Steps.2" below share a stem and come back as levels 1 and 2 of one list.
        a.listName = "Steps.1";
        a.bulletChar = "\u2013";
    }
    auto& numbered = s.paras.mut(3).para.mut();
    numbered.listType = doc::ListType::Numbers;
    numbered.listName = "Steps.2";
    numbered.numberStyle = doc::NumberStyle::LowerRoman;
    numbered.listSeparator = " ";
    // 3 × 3: a header cell across two columns, a cell down two rows, a cell of two paragraphs
    // holding a note.
    doc::Table t = table(3, 3, {"wide", "", "c", "tall", "p\nq", "f", "", "g", "h"});
    for (auto& c : t.columns) c.width = 60;
    // Slots count row by row. The wide cell in slot 0 covers slot 1 and the tall one in slot 3
    // covers slot 6, which is why those two texts are empty and the checks below skip them.
    t.cells[0].colSpan = 2;
    t.cells[3].rowSpan = 2;
    // Has to come before make_shared below, which copies the table: a later change to `t` would
    // not reach the story.
    t.cells[4].text.mut().insert_note(1, "cell note", doc::ParaFormat::default_());
    s.paras.mut(4).table = t.id;
    s.tables[t.id] = std::make_shared<doc::Table>(t);

    std::vector<std::string> warnings;
    const std::string out = export_::rtf(document, s, warnings);
    // The streamed part runs only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const auto back = rtf::import(out);
    ASSERT_TRUE(back) << out;
    EXPECT_TRUE(back->warnings.empty()) << back->warnings.front();
    const doc::Story& r = back->story;
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0]->text.text, "the note");
    ASSERT_EQ(r.endnotes.size(), 1u);
    EXPECT_EQ(r.endnotes[0]->text.text, "last");
    ASSERT_EQ(r.tables.size(), 1u);
    const doc::Table& got = *r.tables.begin()->second;
    ASSERT_EQ(got.rows.size(), 3u);
    ASSERT_EQ(got.columns.size(), 3u);
    // The file holds edges, so the middle width comes back as a difference: (2400 - 1200) / 20 =
    // 60.
    EXPECT_EQ(got.columns[1].width, 60.0);
    const struct {
        std::size_t slot;
        std::string text;
        std::uint32_t rows, cols;
    } cells[] = {{0, "wide", 1, 2}, {2, "c", 1, 1}, {3, "tall", 2, 1}, {4, "p\uE00A\nq", 1, 1},
                 {5, "f", 1, 1},    {7, "g", 1, 1}, {8, "h", 1, 1}};
    for (const auto& c : cells) {
        EXPECT_EQ(got.cells[c.slot].text->text, c.text) << c.slot;
        EXPECT_EQ(got.cells[c.slot].rowSpan, c.rows) << c.slot;
        EXPECT_EQ(got.cells[c.slot].colSpan, c.cols) << c.slot;
    }
    ASSERT_EQ(got.cells[4].text->notes.size(), 1u);
    EXPECT_EQ(got.cells[4].text->notes[0]->text.text, "cell note");
    // The list levels: one list, its first level bullets, its second lower-roman numbers.
    const auto rows = package_fixtures::list_rows(r);
    const std::string roman = std::to_string(static_cast<int>(doc::NumberStyle::LowerRoman));
    // Stops the test here if rows are missing, since the lines below index up to 3.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "intro\uE00A||||||");
    // The name "Steps" does not survive: "RTF list 1.2" means list 1, level 2. The last two fields
    // are the bullet and the separator, so the numbered item ends in the space set above.
    EXPECT_EQ(rows[1], "one|bullets|RTF list 1.1|||\u2013|\t");
    EXPECT_EQ(rows[2], "two|bullets|RTF list 1.1|||\u2013|\t");
    EXPECT_EQ(rows[3], "three|numbers|RTF list 1.2||" + roman + "|| ");
    EXPECT_EQ(r.text.str(), "intro\uE00A\none\ntwo\nthree\n\uE009\nend\uE00F");
}

// What RTF cannot carry here is named in the warnings; a plain story has none.
TEST(RtfText, WarnsOfWhatItLeavesOut) {
    const doc::Document document;
    doc::Story listed = story_of("one\ntwo\nthree");
    for (std::size_t p : {0, 2}) listed.paras.mut(p).para.mut().listType = doc::ListType::Bullets;
    doc::Story noted = story_of("text");
    noted.insert_note(2, "note", doc::ParaFormat::default_());
    doc::Table outer = table(1, 1, {"\uE009"});
    // The inner table belongs to the cell's own story, so the paragraph link and the map entry are
    // both set there and not on the outer story.
    outer.cells[0].text.mut().paras.mut(0).table = 8;
    doc::Table inner = table(1, 2, {"i", "j"});
    inner.id = 8;
    outer.cells[0].text.mut().tables[8] = std::make_shared<doc::Table>(inner);
    const doc::Story nested = with_table(outer);
    doc::Story restarted = story_of("a\nb");
    for (std::size_t p : {0, 1}) restarted.paras.mut(p).para.mut().listType = doc::ListType::Numbers;
    // Only this paragraph asks for a new start, hence the count of 1 in the expected warning.
    restarted.paras.mut(1).para.mut().startAt = 5;
    const struct {
        std::string label;
        doc::Story story;
        std::vector<std::string> warnings;
    } cases[] = {
        {"plain", story_of("a\nb"), {}},
        {"a table", with_table(table(2, 2, {"x", "y", "z", ""})), {}},
        {"lists", listed, {}},
        {"notes", noted, {}},
        {"a table in a cell", nested, {"1 table(s) inside table cells or notes were written as text."}},
        {"numbers started again",
         restarted,
         {"1 list paragraph(s) start their numbers again, which the RTF file does not carry."}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        const std::string out = export_::rtf(document, c.story, warnings);
        // Asking for warnings must not change the output: both overloads have to give the same
        // text.
        EXPECT_EQ(out, export_::rtf(document, c.story)) << c.label;
        EXPECT_EQ(warnings, c.warnings) << c.label;
    }
}

}  // namespace export_test
