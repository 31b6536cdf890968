/*
 * Feeds short RTF strings to the importer and compares the resulting story, its tables, notes,
 * lists and warnings with expected values. Most tests are tables of cases run by one loop, with
 * the input or a label as the failure message. The first tests call the importer directly; the
 * later ones go through read(), which also checks that the story is consistent. Stories are
 * compared as strings, made by the helpers here and in package_fixtures, and warnings mostly as
 * whole lists, so an extra one fails too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/notes.h"
#include "doc/table.h"
#include "package_fixtures.h"
#include "textimport/rtf.h"
#include "textimport/story_builder.h"

namespace rtf_test {

using namespace brivane::textimport;
using namespace std::literals;

// An import error becomes text with the prefix "error: ", so rejected inputs can stand in the same
// table as accepted ones.
std::string text_of(std::string_view bytes) {
    auto r = rtf::import(bytes);
    if (!r) return "error: " + r.error().message();
    return r->story.text.str();
}

// Each run as "text|fontStyle|size|u|s" (empty fields for unset attributes).
std::vector<std::string> runs(const brivane::doc::Story& s) {
    std::vector<std::string> out;
    // The runs store only lengths, so the start of each is the sum of those before it, in bytes of
    // the UTF-8 text.
    std::size_t at = 0;
    for (const auto& run : s.chars) {
        const auto& a = *run.format.over;
        // std::to_string writes six decimals, and the first four characters are kept: 11.5 becomes
        // "11.500000" and then "11.5". A size below 10 would show two decimals, as in "9.00".
        std::string row = s.text.substr(at, run.len) + "|" + a.fontStyle.value_or("") + "|" +
                          (a.size ? std::to_string(*a.size).substr(0, 4) : "") + "|" + (a.underline ? "u" : "") + "|" +
                          (a.strikethrough ? "s" : "");
        out.push_back(row);
        at += run.len;
    }
    return out;
}

TEST(RtfImport, Text) {
    struct Case {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1 Hello\\par}", "Hello"},
        {"{\\rtf1 \\u8364? x}", "\u20AC x"},
        {"{\\rtf1\\uc2\\u8364??x}", "\u20ACx"},
        {"{\\rtf1 \\u-3913?}", "\uF0B7"},
        {"{\\rtf1 \\u8364\\'80x}", "\u20ACx"},  // the fallback may be given by byte
        {"{\\rtf1 caf\\'e9}", "caf\u00E9"},
        {"{\\rtf1 \\'80\\'81\\'9f\\'+9}", "\u20AC\u0081\u0178\t"},
        {"{\\rtf1 \\'zz\\'4}x", "x"},  // a bad byte adds nothing; its two characters are consumed
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\generator X;}Text}", "Text"},
        {"{\\rtf1 {\\*\\anything {inner} words}kept}", "kept"},
        {"{\\rtf1 a\\line b\\tab c}", "a\u2028b\tc"},
        {"{\\rtf1 a\\page b\\column c\\sect d}", "a\uE004b\uE002c\nd"},
        {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         "\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        {"{\\rtf1 \\\\\\{\\}\\~\\-\\_\\|\\:}", "\\{}\u00A0\u00AD\u2011"},
        {"{\\rtf1 a\\\nb}", "a\nb"},
        {"{\\rtf1 a\r\nb}", "ab"},
        {"{\\rtf1 a}}b{c}", "abc"},  // surplus braces end nothing
        {"{\\rtf1 {{{a", "a"},
        {"  \t{\\rtf1 x}", "  \tx"},
        {"{\\rtf1 x\\", "x"},
        {"{\\rtf1 \\foo123 \\bar-5x}", "x"},
        {"{\\rtf1 \\u99999999999999999999?}", "?"},  // too large: no parameter, nothing skipped
        {"{\\rtf1 \\u55296?x}", "\uFFFDx"},          // a lone surrogate is U+FFFD and still skips
        // The story's own marks cannot be forged, whatever way they are written.
        {"{\\rtf1 \\u57344?\xEE\x80\x89\\u-8192?}", "\uFFFD\uFFFD\uFFFD"},
        {"\xFF{\\rtf1}", "error: can't read the file: not an RTF file"},
        {"{\\RTF1}", "error: can't read the file: not an RTF file"},
        {"", "error: can't read the file: not an RTF file"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(c.bytes), c.text) << c.bytes;
}

TEST(RtfImport, Formats) {
    struct Case {
        std::string bytes;
        std::vector<std::string> runs;
    };
    // \fs counts half points, so 23 is 11.5. Repeating \b does not stack: a single \b0 ends it.
    // \plain drops bold, size and underline together, and \fs without a number leaves the size
    // unset.
    const std::vector<Case> cases = {
        {"{\\rtf1 a{\\b b}c}", {"a||||", "b|Bold|||", "c||||"}},
        {"{\\rtf1 \\b\\i x}", {"x|Bold Italic|||"}},
        {"{\\rtf1 \\i x}", {"x|Italic|||"}},
        {"{\\rtf1 \\fs23 x}", {"x||11.5||"}},
        {"{\\rtf1 \\b\\b\\b0 x}", {"x||||"}},
        {"{\\rtf1 \\ul a\\ul0 b\\ul c\\ulnone d\\strike e}", {"a|||u|", "b||||", "c|||u|", "d||||", "e||||s"}},
        {"{\\rtf1 \\b\\fs30\\ul a\\plain b}", {"a|Bold|15.0|u|", "b||||"}},
        {"{\\rtf1 \\fs20 a\\fs b}", {"a||10.0||", "b||||"}},
    };
    for (const auto& c : cases) {
        auto r = rtf::import(c.bytes);
        // Stops the test on a failed import, since the next lines dereference the result.
        ASSERT_TRUE(r) << c.bytes;
        EXPECT_EQ(runs(r->story), c.runs) << c.bytes;
        EXPECT_TRUE(r->story.check()) << c.bytes;
    }
}

TEST(RtfImport, PictureWarningOnce) {
    // Two pictures, one of them inside an ignorable group, still give a single warning. The text
    // around them joins up without a gap.
    const auto one = rtf::import("{\\rtf1 a{\\pict 0102}b{\\*\\shppict{\\pict 03}}c}");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->story.text, "abc");
    EXPECT_EQ(one->warnings, std::vector<std::string>{"Pictures in the RTF file were not imported."});
    // The outer group is unknown and skipped as a whole, yet the picture in it must still be
    // reported.
    const auto nested = rtf::import("{\\rtf1 {\\*\\x {\\pict 01}}}");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->warnings.size(), 1u);
    const auto none = rtf::import("{\\rtf1 x}");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->warnings.empty());
    // A file without a style sheet brings in no styles.
    EXPECT_TRUE(none->para_styles.empty());
    EXPECT_TRUE(none->char_styles.empty());
}

TEST(RtfImport, DeepNestingUsesNoCallStack) {
    // 200,000 nested groups would exhaust the call stack if each one took a recursive call. The
    // "y" after the closing braces must be plain again, which shows that the outer state survived.
    const std::string deep = "{\\rtf1 " + std::string(200000, '{') + "\\b x" + std::string(200000, '}') + "y}";
    const auto r = rtf::import(deep);
    ASSERT_TRUE(r);
    EXPECT_EQ(runs(r->story), (std::vector<std::string>{"x|Bold|||", "y||||"}));
    // Groups that change formatting, nested and closed again, each restore their parent's state.
    std::string mixed = "{\\rtf1 a";
    // Each step opens two groups, turning bold off when k is even and on when it is odd. The last
    // k is 999, so "z" is bold. The second loop closes two groups per step to match.
    for (int k = 0; k < 1000; ++k) mixed += k % 2 ? "{\\b{" : "{{\\b0 ";
    mixed += "z";
    for (int k = 0; k < 1000; ++k) mixed += "}}";
    // The italic ends with its own group before "b", and the skipped group's "y" is dropped, so
    // "b" and "c" share one format and come out as one run.
    mixed += "{{\\i}b}{\\*\\x{}y}c}";
    const auto m = rtf::import(mixed);
    ASSERT_TRUE(m);
    EXPECT_EQ(runs(m->story), (std::vector<std::string>{"a||||", "z|Bold|||", "bc||||"}));
}

namespace {

constexpr std::string_view TABLE = "\xEE\x80\x89";
constexpr std::string_view NOTE = "\xEE\x80\x8A";

// Marks the test as failed but does not stop it: a failed import gives an empty story. Tests must
// therefore assert sizes before they index tables or notes.
Imported read(std::string_view bytes) {
    auto r = rtf::import(bytes);
    EXPECT_TRUE(r) << bytes;
    if (!r) return Imported{brivane::doc::Story::new_(brivane::doc::StoryId(0)), {}, {}, {}, {}};
    const auto ok = r->story.check();
    EXPECT_TRUE(ok) << bytes << ": " << (ok ? "" : ok.error());
    return std::move(*r);
}

}  // namespace

TEST(RtfImport, SurrogatePairs) {
    struct Case {
        std::string bytes, text;
        std::size_t lone;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1 \\u-10179?\\u-8704?}", "\U0001F600", 0},
        // LibreOffice's form: no fallback after the high half.
        {"{\\rtf1 \\uc0 \\u55357\\uc1 \\u56832\\'3f end}", "\U0001F600 end", 0},
        {"{\\rtf1 \\u55357?x}", "\uFFFDx", 1},
        {"{\\rtf1 \\u56832?}", "\uFFFD", 1},
        {"{\\rtf1 \\u55357?\\u55357?\\u56832?}", "\uFFFD\U0001F600", 1},
        {"{\\rtf1 a\\u55357?}", "a\uFFFD", 1},
        {"{\\rtf1 \\u55357?\\par b}", "\uFFFD\nb", 1},
    };
    for (const auto& c : cases) {
        const Imported r = read(c.bytes);
        EXPECT_EQ(r.story.text, c.text) << c.bytes;
        // Stays empty when no half is left alone, so a proper pair must give no warning at all.
        std::vector<std::string> want;
        if (c.lone > 0)
            want.push_back(fmt::format("{} unpaired UTF-16 surrogate(s) in \\u escapes became U+FFFD.", c.lone));
        EXPECT_EQ(r.warnings, want) << c.bytes;
    }
}

TEST(RtfImport, Tables) {
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<std::string> paragraphs;  // the story's, the table mark as "T"
        std::size_t columns;
        std::vector<std::string> grid;
    };
    // A table at the end of the text is followed by an empty paragraph, hence the "" after "T".
    // Cells are matched to columns by their right boundaries: in the wide cell case the second row
    // has none at 3213, so "A2" reaches 6425 and spans two columns. Where there are more cells
    // than boundaries, or boundaries that fall, each cell still gets its own column. A row still
    // open at the end of the file is kept.
    const std::vector<Case> cases = {
        {"cells and a row", "{\\rtf1 \\trowd A\\cell B\\cell\\row}", {"T", ""}, 2, {"A", "B"}},
        {"text around",
         "{\\rtf1 Before\\par\\trowd\\cellx100 \\pard\\intbl A\\par A2\\cell\\row\\pard After\\par}",
         {"Before", "T", "After"},
         1,
         {"A\nA2"}},
        {"rows without \\trowd take the last definition",
         "{\\rtf1\\trowd\\cellx100\\cellx200\\intbl a\\cell b\\cell\\row\\intbl c\\cell d\\cell\\row\\pard x}",
         {"T", "x"},
         2,
         {"a", "b", "c", "d"}},
        {"a wide cell spans the boundaries it crosses",
         "{\\rtf1\\trowd\\cellx3213\\cellx6425\\cellx9638 A1\\cell B1\\cell C1\\cell\\row"
         "\\trowd\\cellx6425\\cellx9638 A2\\cell C2\\cell\\row}",
         {"T", ""},
         3,
         {"A1", "B1", "C1", "A2 1x2", "-", "C2"}},
        {"horizontal merge marks",
         "{\\rtf1\\trowd\\clmgf\\cellx100\\clmrg\\cellx200\\clmrg\\cellx300 M\\cell\\cell\\cell\\row"
         "\\trowd\\cellx100\\cellx200\\cellx300 a\\cell b\\cell c\\cell\\row}",
         {"T", ""},
         3,
         {"M 1x3", "-", "-", "a", "b", "c"}},
        {"vertical merge marks",
         "{\\rtf1\\trowd\\cellx100\\clvmgf\\cellx200 a\\cell T\\cell\\row"
         "\\trowd\\cellx100\\clvmrg\\cellx200 b\\cell\\cell\\row"
         "\\trowd\\cellx100\\clvmrg\\cellx200 c\\cell\\cell\\row}",
         {"T", ""},
         2,
         {"a", "T 3x1", "b", "-", "c", "-"}},
        {"more cells than boundaries", "{\\rtf1\\trowd\\cellx100 a\\cell b\\cell\\row}", {"T", ""}, 2, {"a", "b"}},
        {"boundaries that do not rise",
         "{\\rtf1\\trowd\\cellx200\\cellx100 a\\cell b\\cell\\row}",
         {"T", ""},
         2,
         {"a", "b"}},
        {"a row left open", "{\\rtf1\\trowd a\\cell b}", {"T", ""}, 2, {"a", "b"}},
    };
    for (const Case& c : cases) {
        const Imported r = read(c.bytes);
        std::vector<std::string> paras = package_fixtures::paragraphs(r.story);
        // Only a paragraph that is nothing but the mark is replaced, so a mark with text next to
        // it would fail the comparison.
        for (auto& p : paras)
            if (p == TABLE) p = "T";
        EXPECT_EQ(paras, c.paragraphs) << c.label;
        // The table is read through begin() below, so the test must stop when there is none.
        ASSERT_EQ(r.story.tables.size(), 1u) << c.label;
        const auto& t = *r.story.tables.begin()->second;
        EXPECT_EQ(t.columns.size(), c.columns) << c.label;
        EXPECT_EQ(package_fixtures::grid(t), c.grid) << c.label;
        EXPECT_TRUE(t.check()) << c.label;
    }
    // Two tables apart, and the column widths from the boundaries.
    const Imported two = read(
        "{\\rtf1\\trowd\\cellx1000\\cellx3000 a\\cell b\\cell\\row\\pard mid\\par"
        "\\trowd c\\cell\\row\\pard end}");
    // The paragraph "mid" keeps the rows apart; they must not run together into one table.
    EXPECT_EQ(two.story.tables.size(), 2u);
    // Guards the at() calls below, which throw when the id is absent. The first table is expected
    // under id 1.
    ASSERT_TRUE(two.story.tables.contains(1));
    // \cellx gives right edges in twentieths of a point: 1000 / 20 = 50, and (3000 - 1000) / 20 =
    // 100 for the second column.
    EXPECT_DOUBLE_EQ(two.story.tables.at(1)->columns[0].width, 50.0);
    EXPECT_DOUBLE_EQ(two.story.tables.at(1)->columns[1].width, 100.0);
}

// A table in a cell: each nested row ends in a line break of the cell's text, in Word's form
// (the row's end inside its properties group) and the older one, and the warnings count them.
TEST(RtfImport, NestedTableRowsAreLines) {
    // The line separator, not '\n', which would split the cell's text into paragraphs.
    const std::string LS = "\u2028";
    // Each \nestcell becomes a tab and each \nestrow a line break, so two nested rows of two cells
    // give two lines with a tab after each cell. The \trowd and \cellx in the nested properties
    // must not change the outer table.
    const struct {
        std::string bytes;
        std::string cell;
        std::size_t rows;  // counted in the warning
    } cases[] = {
        {"{\\rtf1\\trowd\\cellx5000 \\intbl r1c1\\nestcell r1c2\\nestcell{\\*\\nesttableprops\\trowd\\cellx100"
         "\\cellx200\\nestrow}r2c1\\nestcell r2c2\\nestcell{\\*\\nesttableprops\\trowd\\cellx100\\cellx200\\nestrow}"
         "\\cell\\row}",
         "r1c1\tr1c2\t" + LS + "r2c1\tr2c2\t" + LS, 2},
        {"{\\rtf1\\trowd\\cellx5000 a\\nestcell\\nestrow b\\nestcell\\nestrow\\cell\\row}", "a\t" + LS + "b\t" + LS, 2},
        // a \nestrow in another ignored group is not a row's end
        {"{\\rtf1\\trowd\\cellx5000 a{\\*\\other\\nestrow}b\\cell\\row}", "ab", 0},
    };
    for (const auto& c : cases) {
        const Imported r = read(c.bytes);
        ASSERT_EQ(r.story.tables.size(), 1u) << c.bytes;
        const auto& t = *r.story.tables.begin()->second;
        ASSERT_FALSE(t.cells.empty()) << c.bytes;
        EXPECT_EQ(t.cells[0].text->text.str(), c.cell) << c.bytes;
        const std::string told =
            fmt::format("{} row(s) of tables nested in table cells were imported as text in their cells.", c.rows);
        // With no nested rows, `told` reads "0 row(s)..." and must not appear. Other warnings are
        // allowed, since only this one is counted.
        EXPECT_EQ(std::ranges::count(r.warnings, told), c.rows > 0 ? 1 : 0) << c.bytes;
    }
}

TEST(RtfImport, TablesAreBounded) {
    // Past the bound on table cells, cells are text separated by tabs and rows paragraphs.
    std::string many = "{\\rtf1\\trowd";
    // 4000 boundaries and 1100 bare \row words ask for 4,400,000 slots from about 43,000 bytes of
    // input. The rows hold no cells of their own and reuse the one definition, so it is the bound
    // that has to limit the size of the tables.
    for (int k = 0; k < 4000; ++k) many += "\\cellx" + std::to_string(k + 1);
    for (int r = 0; r < 1100; ++r) many += "\\row";
    many += "}";
    const Imported r = read(many);
    // Summed over all tables, so splitting the rows among several tables would not get past the
    // check.
    std::uint64_t slots = 0;
    for (const auto& [id, t] : r.story.tables) slots += t->cells.size();
    EXPECT_LE(slots, brivane::textimport::TABLE_SLOT_LIMIT);
    // The next line calls back(), which needs at least one warning.
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_TRUE(r.warnings.back().ends_with("cells were imported as text.")) << r.warnings.back();
}

TEST(RtfImport, Footnotes) {
    // \chftn stands for the note's number and adds no text, neither at the reference nor in the
    // note. The space before "Note" follows a closing brace, so it is text and not the end of a
    // control word.
    Imported r = read("{\\rtf1 a{\\super\\chftn}{\\*\\footnote \\pard\\plain {\\super\\chftn} Note \\b text}b}");
    EXPECT_EQ(r.story.text, "a" + std::string(NOTE) + "b");
    ASSERT_EQ(r.story.notes.size(), 1u);
    EXPECT_EQ(r.story.notes[0]->text.text, " Note text");
    EXPECT_EQ(runs(r.story.notes[0]->text), (std::vector<std::string>{" Note ||||", "text|Bold|||"}));
    // The superscript around \chftn ends with its group, so the note mark shares one run with the
    // plain text on both sides.
    EXPECT_EQ(runs(r.story), (std::vector<std::string>{"a" + std::string(NOTE) + "b||||"}));

    // A note of two paragraphs; a note in a table cell belongs to the cell.
    r = read("{\\rtf1 x{\\footnote one\\par two\\par}\\trowd\\intbl c{\\footnote in cell}\\cell\\row\\pard y}");
    // Only the body's note is counted here; the one in the cell belongs to the cell's story. The
    // note's last \par adds no empty paragraph.
    ASSERT_EQ(r.story.notes.size(), 1u);
    EXPECT_EQ(r.story.notes[0]->text.text, "one\ntwo");
    ASSERT_EQ(r.story.tables.size(), 1u);
    // Refers into `r`, so it must not be used after `r` is assigned again below.
    const auto& cell = r.story.tables.begin()->second->cells[0].text;
    EXPECT_EQ(cell->text, "c" + std::string(NOTE));
    ASSERT_EQ(cell->notes.size(), 1u);
    EXPECT_EQ(cell->notes[0]->text.text, "in cell");

    // Inside a skipped group, a footnote is skipped with it; one inside a note is counted.
    r = read("{\\rtf1 a{\\*\\x {\\*\\footnote gone}}b{\\footnote n{\\footnote nested}}}");
    // The skipped footnote leaves no mark between "a" and "b"; the real one after "b" does.
    EXPECT_EQ(r.story.text, "ab" + std::string(NOTE));
    ASSERT_EQ(r.story.notes.size(), 1u);
    EXPECT_EQ(r.story.notes[0]->text.text, "n");
    // The count is 1: the footnote in the skipped group is not reported, only the one nested in a
    // note.
    EXPECT_EQ(r.warnings,
              std::vector<std::string>{"1 footnote(s) inside footnotes in the RTF file were not imported."});
}

TEST(RtfImport, SymbolFontListLabels) {
    struct Case {
        std::string bytes, text;
    };
    // These labels belong to no list, so they stay in the text with their tab. A font named Symbol
    // is enough even without \fcharset2, and the byte \'61 maps like the letter "a". After \f0 the
    // byte \'ae is a registered sign again, not an arrow. Wingdings letters in running text stay
    // as written.
    const std::vector<Case> cases = {
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}{\\listtext\\f1 \\'b7\\tab}Item}", "\u2022\tItem"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fnil\\fcharset2 OpenSymbol;}}{\\listtext\\f1 \\'b7\\tab}x}",
         "\u2022\tx"},
        // LibreOffice's forms: the Symbol code in the private-use area, and U+F095.
        {"{\\rtf1 {\\listtext\\pard\\plain \\u61623\\'3f\\tab}Item}", "\u2022\tItem"},
        {"{\\rtf1 {\\listtext \\u61589?\\tab}x}", "\u2022\tx"},
        {"{\\rtf1 {\\pntext \\u61632?\\tab}x}", "\u2022\tx"},  // a code without an entry
        {"{\\rtf1{\\fonttbl{\\f2 Wingdings;}}{\\listtext\\f2 \\'a7\\tab}x}", "\u25AA\tx"},
        {"{\\rtf1{\\fonttbl{\\f1 Symbol;}}\\f1 \\'ae \\f0 \\'ae}", "\u2192 \u00AE"},
        {"{\\rtf1 {\\listtext 1.\\tab}x}", "1.\tx"},
        {"{\\rtf1 \\u-3913?}", "\uF0B7"},  // outside a label and a symbol font, as written
        // In running text Symbol's letters are Greek; a label keeps them as written.
        {"{\\rtf1{\\fonttbl{\\f1 Symbol;}}{\\f1 a b p \\'b7}}", "\u03B1 \u03B2 \u03C0 \u2022"},
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}\\f1 W\\'61J\\f0  a}", "\u03A9\u03B1\u03D1 a"},
        {"{\\rtf1{\\fonttbl{\\f1 Symbol;}}{\\listtext\\f1 a\\tab}x}", "a\tx"},
        {"{\\rtf1{\\fonttbl{\\f2 Wingdings;}}\\f2 a}", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.bytes).story.text, c.text) << c.bytes;
}

TEST(RtfImport, Lists) {
    // A list of a Symbol-font bullet, "1." and "a)" levels, then one starting at 3 with a space
    // after its label; the overrides call them 1 and 2.
    const std::string head =
        "{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}"
        "{\\*\\listtable{\\list\\listtemplateid5"
        "{\\listlevel\\levelnfc23\\levelstartat1\\levelfollow0{\\leveltext\\leveltemplateid9\\'01\\u-3913 ?;}"
        "{\\levelnumbers;}\\f1\\fi-360\\li720}"
        "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}}"
        "{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'02);}{\\levelnumbers\\'01;}}"
        "{\\listname ;}\\listid7}"
        "{\\list{\\listlevel\\levelnfc2\\levelstartat3\\levelfollow1{\\leveltext\\'02\\'00.;}}\\listid8}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid8\\listoverridecount0\\ls2}}";
    // list_rows() prints number styles as integers, so the expected rows are built with the same
    // cast.
    const std::string A = std::to_string(static_cast<int>(brivane::doc::NumberStyle::Arabic));
    const std::string L = std::to_string(static_cast<int>(brivane::doc::NumberStyle::LowerLetters));
    const std::string R = std::to_string(static_cast<int>(brivane::doc::NumberStyle::LowerRoman));
    struct Case {
        const char* label;
        std::string body;
        std::vector<std::string> rows;
        std::vector<std::string> warnings;
    };
    // The name joins the override's number and the level counted from one: \ls1\ilvl1 is "RTF list
    // 1.2". A label is dropped when its paragraph becomes a list paragraph, and kept as text when
    // the list is undefined or its level shows no number. The start value 3 is set on the first
    // paragraph only, since repeating it on "y" would restart the list there. Cases with tables of
    // their own use \ls numbers that `head` leaves free.
    const std::vector<Case> cases = {
        {"Word's order: the label, then the paragraph's list",
         "{\\listtext\\pard\\plain\\f1 \\'b7\\tab}\\pard\\plain \\ls1 one\\par"
         "{\\listtext\\pard\\plain 1.\\tab}\\pard\\plain \\ls1\\ilvl1 {two}\\par"
         "\\pard after\\par",
         {"one|bullets|RTF list 1.1|||\u2022|\t", "two|numbers|RTF list 1.2||" + A + "||\t", "after||||||"},
         {}},
        {"LibreOffice's order: the list, then the label; the list goes on to \\pard",
         "\\pard\\ls2 {\\listtext\\pard\\plain iii.\\tab}x\\par{\\listtext iv.\\tab}y\\par\\pard z",
         {"x|numbers|RTF list 2.1|3|" + R + "|| ", "y|numbers|RTF list 2.1||" + R + "|| ", "z||||||"},
         {}},
        {"a label the list attributes cannot hold",
         "\\pard\\ls1\\ilvl2 {\\listtext a)\\tab}x\\par",
         {"x|numbers|RTF list 1.3||" + L + "||\t"},
         {"1 list paragraph(s) are numbered like \"a)\" in the RTF file and show their number with a full "
          "stop instead."}},
        {"a list the file does not define keeps its label",
         "\\pard\\ls9 {\\listtext 1.\\tab}x\\par",
         {"1.\tx||||||"},
         {"1 list paragraph(s) name a list the RTF file does not define and kept their labels as text."}},
        {"a level text's code page byte and an unpaired surrogate",
         "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'02\\'95\\u-10179 ;}}\\listid3}}"
         "{\\*\\listoverridetable{\\listoverride\\listid3\\ls5}}\\pard\\ls5 x\\par",
         {"x|bullets|RTF list 5.1|||\u2022\uFFFD|\t"},
         {}},
        {"a level that shows no number keeps a label with visible text",
         "{\\*\\listtable{\\list{\\listlevel\\levelnfc255{\\leveltext\\'00;}}\\listid4}}"
         "{\\*\\listoverridetable{\\listoverride\\listid4\\ls6}}\\pard\\ls6{\\listtext \\tab}a\\par"
         "{\\listtext Note:\\tab}b\\par",
         {"a||||||", "Note:\tb||||||"},
         {}},
        {"old-style bullets",
         "{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}x\\par",
         {"x|bullets|RTF list pn.1|||\u2022|\t"},
         {}},
        {"old-style numbers",
         "\\pard{\\pntext 3.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart3{\\pntxta .}}x",
         {"x|numbers|RTF list pn.1|3|" + A + "||\t"},
         {}},
        {"a label or numbering word that does not open its group takes no text",
         "\\pard\\ls1 a\\listtext b\\pn c\\par",
         {"abc|bullets|RTF list 1.1|||\u2022|\t"},
         {}},
        {"a list paragraph in a table cell",
         "\\trowd\\cellx100\\pard\\intbl\\ls1 {\\listtext \\'b7\\tab}c\\cell\\row\\pard y",
         {std::string(TABLE) + "||||||", "y||||||"},
         {}},
    };
    // The body goes inside the group that `head` leaves open, so the closing brace is added here.
    for (const Case& c : cases) {
        const Imported r = read(head + c.body + "}");
        EXPECT_EQ(package_fixtures::list_rows(r.story), c.rows) << c.label;
        EXPECT_EQ(r.warnings, c.warnings) << c.label;
    }
    // The last case is picked by position, so the table cell case has to stay at the end of the
    // list. Its rows above show only the body; the list attributes are in the cell's story.
    const Imported cell = read(head + cases.back().body + "}");
    ASSERT_EQ(cell.story.tables.size(), 1u);
    EXPECT_EQ(package_fixtures::list_rows(cell.story.tables.begin()->second->cells[0].text),
              std::vector<std::string>{"c|bullets|RTF list 1.1|||\u2022|\t"});
    // The level's indents.
    const Imported first = read(head + cases.front().body + "}");
    // Picked by position as well: the first case must use the bullet level. Its \li720 and \fi-360
    // are twentieths of a point, so 36 and -18.
    EXPECT_EQ(first.story.paras[0].para->leftIndent, 36.0);
    EXPECT_EQ(first.story.paras[0].para->firstLineIndent, -18.0);
}

TEST(RtfImport, Endnotes) {
    // \ftnalt turns the footnote group into an endnote, which has its own mark and its own list in
    // the story. The two must not be mixed or counted together.
    const Imported r = read("{\\rtf1 a{\\footnote\\ftnalt end note}b{\\footnote foot}c}");
    // The literal is split after \x8F because a hex escape takes every hex digit that follows, and
    // "b" is one.
    EXPECT_EQ(r.story.text,
              "a\xEE\x80\x8F"
              "b" +
                  std::string(NOTE) + "c");
    ASSERT_EQ(r.story.endnotes.size(), 1u);
    EXPECT_EQ(r.story.endnotes[0]->text.text, "end note");
    ASSERT_EQ(r.story.notes.size(), 1u);
    EXPECT_EQ(r.story.notes[0]->text.text, "foot");
}

TEST(RtfImport, SkippedContentIsCounted) {
    // \headerl, \header and \footerf make three, while \headery720 is a page setting that merely
    // starts with the same letters and is not counted. The shape holds a nested instruction and a
    // text box but counts once. \xe and \tc make the two index and contents entries.
    const Imported r = read(
        "{\\rtf1 {\\headerl H}{\\header H}{\\footerf F}{\\object x}{\\object y}{\\*\\annotation c}Body"
        "{\\headery720}{\\shp{\\*\\shpinst{\\shptxt box}}}{\\xe {\\v entry}}{\\tc Heading}}");
    // None of the skipped groups may leave text or marks behind, including the hidden text in the
    // index entry.
    EXPECT_EQ(r.story.text, "Body");
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"3 header(s) and footer(s) in the RTF file were not imported.",
                                                    "2 embedded object(s) in the RTF file were not imported.",
                                                    "1 comment(s) in the RTF file were not imported.",
                                                    "1 drawing shape(s) and text box(es) in the RTF file were not "
                                                    "imported.",
                                                    "2 index and contents entry(ies) in the RTF file were not "
                                                    "imported."}));
}

}  // namespace rtf_test
