// Files written by LibreOffice (tests/data/README.md says how each was made): what a placed
// word-processor or spreadsheet file keeps.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doc/lists.h"
#include "doc/notes.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "package_fixtures.h"
#include "textimport/import.h"

namespace office_fixtures_test {

using namespace brivane;
using textimport::Imported;

// U+E009 in UTF-8, the mark a story's text holds where a table stands. The table itself is kept
// apart in the story's tables, so a paragraph equal to this mark is a placed table.
constexpr std::string_view TABLE = "\xEE\x80\x89";
constexpr std::string_view NOTE = "\xEE\x80\x8A";
// Two Han characters and an emoji beyond U+FFFF. In RTF's UTF-16 escapes the emoji takes a
// surrogate pair, so this text also exercises joining the halves.
const std::string CJK = "\u6F22\u5B57 \U0001F600 end";
// The sample's second numbered level is labelled "a)", which the list attributes cannot hold.
std::string sub_labels(std::string_view file, std::string_view stop) {
    // The count is fixed at 2 for the paragraphs "Sub a" and "Sub b", so another "a)" paragraph in
    // the sample changes this text. `stop` is "" for the Word file and "." for the RTF file, whose
    // messages end differently.
    return "2 list paragraph(s) are numbered like \"a)\" in the " + std::string(file) +
           " and show their number with a full stop instead" + std::string(stop);
}

// Failures are recorded with EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value. A failed import gives an empty story, so the calling test goes on and must
// assert sizes before it indexes anything.
Imported imported(const std::string& name) {
    // Binary mode keeps line-end bytes as they are on platforms that translate them, which would
    // corrupt a zip package.
    std::ifstream in(std::string(BRIVANE_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    auto r = textimport::import(name, bytes.str());
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message());
    if (!r) return Imported{doc::Story::new_(doc::StoryId(0)), {}, {}, {}, {}};
    const auto ok = r->story.check();
    EXPECT_TRUE(ok) << name << ": " << (ok ? "" : ok.error());
    return std::move(*r);
}

// The runs of a story's text as "text|fontStyle", for the runs that set a font style.
std::vector<std::string> styled_runs(const doc::Story& s) {
    // Runs without a font style are left out, so comparing the whole list also proves that no
    // other text became bold or italic.
    std::vector<std::string> out;
    for (const doc::RunSpan r : s.runs())
        if (r.format->over->fontStyle)
            out.push_back(s.text.substr(r.start, r.end - r.start) + "|" + *r.format->over->fontStyle);
    return out;
}

std::vector<std::string> para_styles(const doc::Story& s) {
    std::vector<std::string> out;
    for (const auto& p : s.paras) out.push_back(p.style);
    return out;
}

// The 3 × 3 table of lo_sample.fodt: its spans, the bold run and the note of the merged cell.
void expect_sample_table(const doc::Story& s) {
    // A failed ASSERT leaves only this helper, not the test that called it. A caller that reads
    // the table afterwards has to assert the count again.
    ASSERT_EQ(s.tables.size(), 1u);
    const doc::Table& t = *s.tables.begin()->second;
    // The slots run row by row. "C1 tall 2x1" at row 0, column 2 covers slot 5 below it, and "A2
    // merged" at slot 3 covers slot 4 to its right, which gives the two "-" entries.
    EXPECT_EQ(package_fixtures::grid(t),
              (std::vector<std::string>{"A1", "B1", "C1 tall 2x1", "A2 merged" + std::string(NOTE) + " 1x2", "-", "-",
                                        "A3", "B3", "C3 line1\nC3 line2"}));
    // Slot 3 is row 1, column 0 of three columns (1 * 3 + 0), the merged cell that holds the note.
    const doc::Story& merged = t.cells[3].text;
    // The note's mark takes the format of the text before it.
    EXPECT_EQ(styled_runs(merged), std::vector<std::string>{"merged" + std::string(NOTE) + "|Bold"});
    ASSERT_EQ(merged.notes.size(), 1u);
    EXPECT_EQ(merged.notes[0]->text.text, "Cell note");
}

// The lists of lo_sample.fodt (paragraphs 2 to 8): bullets (the Symbol-font bullet as U+2022)
// and numbers, a named list per level, the outline level of the title showing no number.
void expect_sample_lists(const doc::Story& s, const std::string& prefix) {
    using doc::ListType;
    // An empty `bullet` means the row makes no claim about the bullet character; the loop then
    // skips that comparison.
    struct ListRow {
        std::size_t para;
        ListType type;
        std::string name;
        std::string bullet;
    };
    // In "2.1" the part after the point is the level, counted from one. Paragraph 4 returns to
    // "2.1" after the nested "2.2", so coming back to a level must reuse its list name. The Word
    // and RTF tests share these rows and differ only in the prefix.
    const std::vector<ListRow> lists = {
        {2, ListType::Bullets, "2.1", "\u2022"}, {3, ListType::Bullets, "2.2", "\u25E6"},
        {4, ListType::Bullets, "2.1", "\u2022"}, {5, ListType::Numbers, "3.1", ""},
        {6, ListType::Numbers, "3.2", ""},       {7, ListType::Numbers, "3.2", ""},
        {8, ListType::Numbers, "3.1", ""},
    };
    for (const ListRow& l : lists) {
        const doc::ParaAttrs& a = *s.paras[l.para].para;
        EXPECT_EQ(a.listType, l.type) << l.para;
        EXPECT_EQ(a.listName, prefix + " " + l.name) << l.para;
        if (!l.bullet.empty()) {
            EXPECT_EQ(a.bulletChar, l.bullet) << l.para;
        }
    }
    EXPECT_FALSE(s.paras[0].para->listType.has_value()) << "an outline level that shows no number";
    EXPECT_EQ(s.paras[6].para->numberStyle, doc::NumberStyle::LowerLetters);
    EXPECT_EQ(s.paras[5].para->numberStyle, doc::NumberStyle::Arabic);
    EXPECT_EQ(s.paras[5].para->listSeparator, "");  // the levels' suffix "nothing"
    // The file's numbers and ours agree without a restart anywhere: 1, a, b, 2.
    for (std::size_t i = 5; i <= 8; ++i) EXPECT_FALSE(s.paras[i].para->startAt.is_set()) << i;
    // The style sheet passed here is empty, so the numbers must follow from what the story itself
    // carries.
    const std::vector<std::uint32_t> numbers =
        doc::list_numbers(doc::Styles{}, s, [](const std::string&) { return 0u; });
    // The slice takes paragraphs 5 to 8. "First" is 1, "Sub a" and "Sub b" count 1 and 2 on their
    // own level, and "Second" goes on with 2 on the outer one.
    EXPECT_EQ(std::vector<std::uint32_t>(numbers.begin() + 5, numbers.begin() + 9),
              (std::vector<std::uint32_t>{1, 1, 2, 2}));
}

TEST(LibreOfficeDocx, ParagraphsStylesListsTablesNotes) {
    const Imported r = imported("lo_sample.docx");
    const doc::Story& s = r.story;
    const std::vector<std::string> paras = package_fixtures::paragraphs(s);
    EXPECT_EQ(paras, (std::vector<std::string>{"Title", "Plain bold and italic " + CJK + std::string(NOTE),
                                               "Bullet one", "Bullet nested", "Bullet two", "First", "Sub a", "Sub b",
                                               "Second", std::string(TABLE), "", "After the table", "First quote style",
                                               "Second quote style"}));
    // The entries pair up with the paragraphs above. Entries 9 and 10, the table mark and the
    // empty paragraph after it, are the ones on "[Basic Paragraph]".
    EXPECT_EQ(para_styles(s),
              (std::vector<std::string>{"Heading", "Body", "Body", "Body", "Body", "Body", "Body", "Body", "Body",
                                        "[Basic Paragraph]", "[Basic Paragraph]", "Body", "Quotations", "Quote"}));
    EXPECT_EQ(styled_runs(s), (std::vector<std::string>{"bold|Bold", "italic|Italic"}));

    expect_sample_lists(s, "Word list");

    // The note at its reference.
    ASSERT_EQ(s.notes.size(), 1u);
    // The cell's note is not in this list: it belongs to the cell's own story and is checked with
    // the table.
    EXPECT_EQ(s.notes[0]->text.text, "Body note");

    // The table with its spans, cell styles and runs, and the note in a cell.
    expect_sample_table(s);
    // Repeated from the helper, whose own ASSERT can't stop this test before begin() is
    // dereferenced.
    ASSERT_EQ(s.tables.size(), 1u);
    EXPECT_EQ(para_styles(s.tables.begin()->second->cells[0].text), std::vector<std::string>{"CellText"});
    EXPECT_NEAR(s.tables.begin()->second->columns[0].width, 160.6, 0.01);

    std::vector<std::string> names;
    for (const auto& st : r.para_styles) names.push_back(st.name);
    // "CellText" is used only inside the table here, yet it must be among the imported styles.
    // "[Basic Paragraph]" is not one of them.
    EXPECT_EQ(names, (std::vector<std::string>{"Heading", "Body", "CellText", "Quotations", "Quote"}));
    EXPECT_EQ(r.warnings, std::vector<std::string>{sub_labels("Word file", "")});
}

TEST(LibreOfficeDocx, TwoStylesOfOneName) {
    const Imported r = imported("lo_duplicate_styles.docx");
    const auto styles = para_styles(r.story);
    // The last two paragraphs used styles of one name in the file. The second must point to the
    // renamed style, not fall back to the first "Quote".
    EXPECT_EQ(std::vector<std::string>(styles.end() - 2, styles.end()),
              (std::vector<std::string>{"Quote", "Quote (2)"}));
    std::vector<std::string> names;
    for (const auto& st : r.para_styles) names.push_back(st.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Heading", "Body", "CellText", "Quote", "Quote (2)"}));
    // The renamed style keeps its own formatting, so the two definitions were not merged.
    EXPECT_EQ(r.para_styles.back().chars.fontStyle, "Italic");
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"1 style(s) had the name of an earlier style and were imported "
                                                    "under a new name: \"Quote (2)\"",
                                                    sub_labels("Word file", "")}));
}

TEST(LibreOfficeRtf, ParagraphsTablesNotesAndLabels) {
    const Imported r = imported("lo_sample.rtf");
    const doc::Story& s = r.story;
    // List paragraphs in place of their labels.
    EXPECT_EQ(
        package_fixtures::paragraphs(s),
        (std::vector<std::string>{"Title", "Plain bold and italic " + CJK + std::string(NOTE), "Bullet one",
                                  "Bullet nested", "Bullet two", "First", "Sub a", "Sub b", "Second",
                                  std::string(TABLE), "After the table", "First quote style", "Second quote style"}));
    expect_sample_lists(s, "RTF list");
    // The title's bold and the second quote's italic appear as run formatting here, which the Word
    // test does not expect. The title's run includes its paragraph end; the last quote has no line
    // end after it.
    EXPECT_EQ(styled_runs(s),
              (std::vector<std::string>{"Title\n|Bold", "bold|Bold", "italic|Italic", "Second quote style|Italic"}));
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0]->text.text, "Body note");

    expect_sample_table(s);
    // The comparison is with the whole list, so a further warning fails the test.
    EXPECT_EQ(r.warnings, std::vector<std::string>{sub_labels("RTF file", ".")});
}

TEST(LibreOfficeXlsx, MergedRangesAndText) {
    const Imported r = imported("lo_sheet.xlsx");
    ASSERT_EQ(r.story.tables.size(), 1u);
    const doc::Table& t = *r.story.tables.begin()->second;
    // "Merged head 1x2" in slot 0 covers slot 1, and "Tall 2x1" in slot 5 (row 1, column 2) covers
    // slot 8 below it. Numeric cells are expected as their text.
    EXPECT_EQ(package_fixtures::grid(t),
              (std::vector<std::string>{"Merged head 1x2", "-", "C1", "12.5", CJK, "Tall 2x1", "3", "B3", "-"}));
    // gtest evaluates the message only when the check fails, so front() is reached only when there
    // is a warning.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
}

}  // namespace office_fixtures_test
