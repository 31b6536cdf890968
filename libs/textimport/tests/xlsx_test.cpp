/*
 * Checks how a worksheet's cells become text and how that text reaches two outputs: a story
 * holding a table, and plain rows for data merge. The tests go from the inside out, first single
 * cells, references and number formats, then whole packages built in memory by the fixtures. Both
 * paths read the same kind of bytes but treat them differently: the import formats numbers and
 * cuts a large sheet with a warning, while the records keep stored values and refuse a sheet over
 * the limits. placed() imports and checks the story, and grid() turns its table into rows of
 * strings for comparison.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/table.h"
#include "package_fixtures.h"
#include "doc/language.h"
#include "textimport/docx.h"
#include "textimport/import.h"
#include "textimport/xlsx.h"

namespace xlsx_test {

using namespace brivane::textimport;
using package_fixtures::package;
using package_fixtures::xlsx;
using Rows = std::vector<std::vector<std::string>>;

// Cells refer to these by index from 0. Index 1 is joined from two runs and the phonetic text, so
// it reads one!, and index 2 is an empty string, for cells that have an index but nothing to show.
const std::string SHARED = "<si><t>zero</t></si><si><r><t>o</t></r><r><t>ne</t></r><rPh><t>!</t></rPh></si>"
                           "<si><t/></si><si><t>three</t></si>";

std::string col_name(std::uint64_t col) {
    std::string s;
    // Columns count from 0, but the letters have no zero digit, so 1 is added first and taken off
    // again at each step. Column 27 becomes 28: 27 % 26 gives B, 27 / 26 leaves 1, which gives A,
    // so the name is AB.
    for (++col; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
    return s;
}

// Row and column count from 0, so 1, 2 is the cell C2. The text goes into the XML unescaped and
// must hold no markup characters. An inline string keeps the cell independent of the shared
// strings.
std::string cell(std::uint64_t row, std::uint64_t col, std::string_view text) {
    return fmt::format("<c r='{}{}' t='inlineStr'><is><t>{}</t></is></c>", col_name(col), row + 1, text);
}

// The grid of the one table of an imported sheet.
Rows grid(const Imported& r) {
    EXPECT_EQ(r.story.tables.size(), 1u);
    // A function with a result can't use ASSERT, so the count above is only expected, and this
    // return keeps the next line from reading an empty map.
    if (r.story.tables.empty()) return {};
    const brivane::doc::Table& t = *r.story.tables.begin()->second;
    Rows out(t.rows.size(), std::vector<std::string>(t.columns.size()));
    // Cells lie row after row, so in a table of 3 columns cell 5 is row 1, column 2. Cells hidden
    // by a merge have their place in the list too.
    for (std::size_t i = 0; i < t.cells.size(); ++i) out[i / t.columns.size()][i % t.columns.size()] = t.cells[i].text->text.str();
    return out;
}

Imported placed(const std::string& bytes) {
    auto r = xlsx::import(bytes);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    // On failure the caller gets an empty story, so grid() reports the missing table and returns
    // no rows instead of reading a result that isn't there.
    if (!r) return Imported{brivane::doc::Story::new_(brivane::doc::StoryId(0)), {}, {}, {}, {}};
    const auto ok = r->story.check();
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error());
    return std::move(*r);
}

TEST(XlsxValue, CellKinds) {
    const std::vector<std::string> shared = {"zero", "one", "", "three"};
    struct Case {
        std::string c, expected;
    };
    // A shared index is trimmed and may carry a plus sign; a negative one, a word, or 4 in a list
    // of 4 gives empty text. A string result that reads as a number is written like one, so 007
    // becomes 7, while other strings keep their spaces. Numbers come out without an exponent, and
    // 2.00000000001 loses its tiny remainder.
    const std::vector<Case> cases = {
        {"<c t='s'><v> 3 </v></c>", "three"},
        {"<c t='s'><v>+1</v></c>", "one"},
        {"<c t='s'><v>-1</v></c>", ""},
        {"<c t='s'><v>x</v></c>", ""},
        {"<c t='s'><v>4</v></c>", ""},
        {"<c t='b'><v>1</v></c>", "TRUE"},
        {"<c t='b'><v>true</v></c>", "FALSE"},
        {"<c t='d'><v>2024-03-01T00:00:00</v></c>", "2024-03-01T00:00:00"},
        {"<c><v>45292</v></c>", "45292"},
        {"<c><v>-3</v></c>", "-3"},
        {"<c><v>0.1</v></c>", "0.1"},
        {"<c><v>2.00000000001</v></c>", "2"},
        {"<c><v>1E+20</v></c>", "100000000000000000000"},
        {"<c><v>12.5</v></c>", "12.5"},
        {"<c><v>1e308</v></c>", "1" + std::string(308, '0')},
        {"<c t='str'><v>007</v></c>", "7"},
        {"<c t='str'><v>abc</v></c>", "abc"},
        {"<c t='str'><v> abc </v></c>", " abc "},
        {"<c t='e'><v>#N/A</v></c>", "#N/A"},
        {"<c><v>nan</v></c>", "NaN"},
        {"<c><v>inf</v></c>", "inf"},
        {"<c><v>-Infinity</v></c>", "-inf"},
        {"<c t='inlineStr'><is><r><t>a</t></r><r><t>b</t></r></is></c>", "ab"},
        {"<c t='inlineStr'/>", ""},
        {"<c/>", ""},
    };
    for (const auto& c : cases) {
        auto el = docx::parse(c.c);
        ASSERT_TRUE(el.has_value()) << c.c;
        EXPECT_EQ(xlsx::value(*el, shared), c.expected) << c.c;
    }
}

TEST(XlsxValue, CellReferences) {
    using Ref = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    struct Case {
        std::string text;
        Ref expected;
    };
    // The pair is row first, then column, both from 0, the reverse of the written order: ab12 is
    // row 11, column 27. Small letters and a plus sign are accepted. Row 0, a missing half,
    // trailing text and values too large to hold give no reference.
    const std::vector<Case> cases = {
        {"A1", Ref({0, 0})},  {"ab12", Ref({11, 27})}, {"Z1", Ref({0, 25})}, {"AA1", Ref({0, 26})},
        {"A+2", Ref({1, 0})}, {"A0", std::nullopt},    {"7", std::nullopt},  {"A1x", std::nullopt},
        {"A-1", std::nullopt}, {"A", std::nullopt},    {"", std::nullopt},
        {"A99999999999999999999999", std::nullopt},    {"AAAAAAAAAAAAAAAAAAAAAAA1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(xlsx::cell_ref(c.text), c.expected) << c.text;
}

TEST(XlsxImport, SheetToTable) {
    // The grid covers the cells with text, not the sheet from A1: B2 to D5 makes 3 columns and 4
    // rows. B2 lands at the top left, and the sheet's rows 3 and 4 come out empty though the data
    // doesn't mention them.
    Imported r = placed(xlsx("<row><c r='B2' t='s'><v>1</v></c><c r='C2'/></row><row><c r='D5'><v>4.5</v></c></row>", SHARED));
    EXPECT_EQ(grid(r), (Rows{{"one!", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", "4.5"}}));
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.story.tables.begin()->first, 1u);

    // Cells without a reference take their place by counting.
    r = placed(xlsx("<row><c><v>1</v></c><c r='nonsense'><v>2</v></c></row><x/><row><c><v>3</v></c></row>"));
    // A reference that can't be read counts as none, so the second cell follows the first. The
    // short second row is filled up to the grid's width.
    EXPECT_EQ(grid(r), (Rows{{"1", "2"}, {"3", ""}}));

    // No shared strings: every shared-string cell is empty.
    r = placed(xlsx("<row><c r='A1' t='s'><v>0</v></c><c r='B1'><v>1</v></c></row>", {}, false));
    // A1 has an index but no text, so it doesn't count as used and the grid begins at B1.
    EXPECT_EQ(grid(r), (Rows{{"1"}}));

    // With no cell holding text there is still a table of one empty cell, and the warning says
    // why.
    r = placed(xlsx("<row><c r='A1' t='s'><v>2</v></c></row>", SHARED));
    EXPECT_EQ(grid(r), (Rows{{""}}));
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"the worksheet is empty"}));
}

// A sheet's numbers as its number formats show them, in the marks of the document's language;
// dates in its words, the short date of built-in format 14 in its own form.
TEST(XlsxFormat, NumberFormats) {
    // The default marks are the English ones. The French ones bring a decimal comma, U+202F
    // between thousands and French day and month names.
    const brivane::doc::NumberMarks english{}, french = brivane::doc::number_marks("fr-FR");
    struct Case {
        double value;
        std::string code, english, french;
    };
    // A comma after the last digit place divides by 1000: 12345678 becomes 12345.678, shown as
    // 12,346. A negative value with a section of its own drops its minus sign, as in (12.30), and
    // -0.001 loses it by rounding to zero. With ##0.0E+0 the exponent moves in threes, so 12345 is
    // 12.3E+3. A fixed denominator isn't reduced: 0.2 * 8 is 1.6, shown as 2/8. The code mm means
    // minutes beside hours or seconds and months elsewhere; 754 seconds past noon is 12:12:34.
    // Square brackets count on past the day: 1.5 days is 36 hours.
    const std::vector<Case> cases = {
        {1234.5, "#,##0.00", "1,234.50", "1\u202F234,50"},
        {0.125, "0%", "13%", "13%"},
        {0.5, "0.0%", "50.0%", "50,0%"},
        {3.14159, "0.00", "3.14", "3,14"},
        {1.005, "0.00", "1.01", "1,01"},  // rounded at the sheet's 15 digits, half away from zero
        {2.5, "0", "3", "3"},
        {-2.5, "0", "-3", "-3"},
        {-0.001, "0.00", "0.00", "0,00"},
        {1234567, "#,##0", "1,234,567", "1\u202F234\u202F567"},
        {12345678, "#,##0,", "12,346", "12\u202F346"},
        {-9876.54, "#,##0.0", "-9,876.5", "-9\u202F876,5"},
        {-12.3, "#,##0.00;(#,##0.00)", "(12.30)", "(12,30)"},
        {0, "0.00;-0.00;\"none\"", "none", "none"},
        {12.5, "0.00\" kg\"", "12.50 kg", "12,50 kg"},
        {12.5, "[$\u20AC-40C] #,##0.00", "\u20AC 12.50", "\u20AC 12,50"},
        {12.5, "[Red]0.0_)", "12.5", "12,5"},
        {0.5, "#.##", ".5", ",5"},
        {1.234, "0.0#", "1.23", "1,23"},
        {1.5, "0.0#", "1.5", "1,5"},
        {1.25, "General", "1.25", "1,25"},
        {7, "@", "7", "7"},
        // Powers of ten, and the engineering form's steps of three.
        {1234.5, "0.00E+00", "1.23E+03", "1,23E+03"},
        {0.000123, "0.0E+0", "1.2E-4", "1,2E-4"},
        {-99999, "0.00E+00", "-1.00E+05", "-1,00E+05"},
        {0, "0.00E+00", "0.00E+00", "0,00E+00"},
        {1e300, "0.00E+00", "1.00E+300", "1,00E+300"},
        {5e-324, "0.0E+0", "4.9E-324", "4,9E-324"},
        {1e307, "0.0E+00%", "1" + std::string(307, '0'), "1" + std::string(307, '0')},  // past the doubles
        {12345, "##0.0E+0", "12.3E+3", "12,3E+3"},
        {0.0012345, "##0.0E+0", "1.2E-3", "1,2E-3"},
        // Fractions: the nearest with so many digits below, or of a fixed denominator.
        {0.75, "# ?/?", "3/4", "3/4"},
        {1.25, "# ?/?", "1 1/4", "1 1/4"},
        {-1.25, "# ?/?", "-1 1/4", "-1 1/4"},
        {3.14159, "# ??" "/??", "3 14/99", "3 14/99"},
        {0.3333, "# ???" "/???", "1/3", "1/3"},
        {2.5, "?/?", "5/2", "5/2"},
        {0.2, "# ?/8", "2/8", "2/8"},
        {2, "# ?/?", "2", "2"},
        {0, "0 ?/?", "0", "0"},
        {1e14, "?/999999999999", "100000000000000", "100000000000000"},  // a numerator past 10^18
        // Dates and times: 1 January 2027 is day 46388, the words are the document language's.
        {46388, "dd/mm/yyyy", "01/01/2027", "01/01/2027"},
        {46388, "d mmmm yyyy", "1 January 2027", "1 janvier 2027"},
        {46388, "ddd d mmm yy", "Fri 1 Jan 27", "ven. 1 janv. 27"},
        {46391, "dddd d mmmm", "Monday 4 January", "lundi 4 janvier"},
        {46391, "ddd", "Mon", "lun."},
        {46419, "d-mmm", "1-Feb", "1-f\u00E9vr."},
        {46388, "mmmmm", "J", "j"},
        {46388, "m/d/yy", "1/1/27", "1/1/27"},
        {46388.75, "h:mm AM/PM", "6:00 PM", "6:00 PM"},
        {46388.25, "hh:mm:ss am/pm", "06:00:00 AM", "06:00:00 AM"},
        {46388.75, "h a/p", "6 p", "6 p"},
        {0.5, "h:mm AM/PM", "12:00 PM", "12:00 PM"},
        {46388.75, "yyyy-mm-dd hh:mm", "2027-01-01 18:00", "2027-01-01 18:00"},
        {0.5 + 754.0 / 86400, "h:mm:ss", "12:12:34", "12:12:34"},
        {1.5 / 86400, "mm:ss.00", "00:01.50", "00:01,50"},
        {1.26 / 86400, "ss.0", "01.3", "01,3"},
        {1.5, "[h]:mm", "36:00", "36:00"},
        {0.0625, "[mm]:ss", "90:00", "90:00"},
        {0.0000578703704, "[ss]", "05", "05"},
        {46388.9999999, "dd/mm/yyyy hh:mm:ss", "02/01/2027 00:00:00", "02/01/2027 00:00:00"},  // to the second
        {0.5 + 59.4 / 86400, "h:mm", "12:00", "12:00"},  // minutes are not rounded up
        // The 1900 system's first days and the 29 February 1900 it counts.
        {0, "yyyy-mm-dd", "1900-01-00", "1900-01-00"},
        {1, "ddd yyyy-mm-dd", "Sun 1900-01-01", "dim. 1900-01-01"},
        {59, "yyyy-mm-dd", "1900-02-28", "1900-02-28"},
        {60, "yyyy-mm-dd", "1900-02-29", "1900-02-29"},
        {61, "dddd yyyy-mm-dd", "Thursday 1900-03-01", "jeudi 1900-03-01"},
        {2958465, "yyyy-mm-dd", "9999-12-31", "9999-12-31"},
        // Out of range: the number as stored.
        {-1, "dd/mm/yyyy", "-1", "-1"},
        {2958466, "dd/mm/yyyy", "2958466", "2958466"},
        {1e300, "h:mm", "1" + std::string(300, '0'), "1" + std::string(300, '0')},
        // Locales, colours, literal text and sections.
        {45000.5, "[$-40C]d mmmm yyyy;@", "15 March 2023", "15 mars 2023"},
        {45000, "[Red]dd/mm/yy", "15/03/23", "15/03/23"},
        {45000, "yyyy \"ann\u00E9e\" mm", "2023 ann\u00E9e 03", "2023 ann\u00E9e 03"},
        {45000, "d\\-mmm", "15-Mar", "15-mars"},
        {45000, "[$-F800]dddd, mmmm dd, yyyy", "Wednesday, March 15, 2023", "mercredi 15 mars 2023"},
        {0.5, "[$-F400]h:mm:ss AM/PM", "12:00:00 PM", "12:00:00"},
        {-45000, "dd/mm/yyyy;(0)", "(45000)", "(45000)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xlsx::formatted(c.value, c.code, english), c.english) << c.code << " " << c.value;
        EXPECT_EQ(xlsx::formatted(c.value, c.code, french), c.french) << c.code << " " << c.value;
    }
    EXPECT_EQ(xlsx::builtin_format(4), "#,##0.00");
    EXPECT_EQ(xlsx::builtin_format(9), "0%");
    EXPECT_EQ(xlsx::builtin_format(50), "");
    // The 1904 system: day 0 is Friday 1 January 1904.
    EXPECT_EQ(xlsx::formatted(0, "dddd yyyy-mm-dd", english, true), "Friday 1904-01-01");
    // The two systems lie 1462 days apart: 46388 - 1462 = 44926 for 1 January 2027. In the same
    // way 2957004 is 2958466 - 1462, the first day after 9999-12-31, so it comes back as stored.
    EXPECT_EQ(xlsx::formatted(44926, "yyyy-mm-dd", english, true), "2027-01-01");
    EXPECT_EQ(xlsx::formatted(2957004, "yyyy-mm-dd", english, true), "2957004");
    // Built-in formats: the short date in the document language's form.
    const struct {
        std::uint32_t id;
        std::string english, french;
    } builtins[] = {
        {14, "1/1/2027", "01/01/2027"},         {15, "1-Jan-27", "1-janv.-27"},  {16, "1-Jan", "1-janv."},
        {17, "Jan-27", "janv.-27"},             {18, "6:30 PM", "6:30 PM"},      {19, "6:30:00 PM", "6:30:00 PM"},
        {20, "18:30", "18:30"},                 {21, "18:30:00", "18:30:00"},    {22, "1/1/2027 18:30", "01/01/2027 18:30"},
        {45, "30:00", "30:00"},                 {46, "1113330:30:00", "1113330:30:00"}, {47, "3000.0", "3000,0"},
    };
    for (const auto& b : builtins) {
        // This is 1 January 2027 at 18:30. Format 46 counts hours from day 0, so it shows 46388 *
        // 24 + 18 = 1113330 of them.
        const double serial = 46388 + 18.5 / 24;
        // The marks are needed twice: once to pick the code, since 14 and 22 put the date in the
        // language's own form, and once to write the value with it.
        EXPECT_EQ(xlsx::formatted(serial, xlsx::builtin_format(b.id, english), english), b.english) << b.id;
        EXPECT_EQ(xlsx::formatted(serial, xlsx::builtin_format(b.id, french), french), b.french) << b.id;
    }
}

// The cells' formats come from styles.xml: built-in ids and the workbook's own codes; a sheet
// without styles, or with unreadable ones, writes its numbers as stored, in the language's marks.
// A date cell (built-in 14, the language's short date) and a time cell read as the sheet shows
// them, counted from 1904 where the workbook says so.
TEST(XlsxImport, NumbersAsTheSheetShowsThem) {
    const std::string styles =
        "<styleSheet><numFmts count='3'><numFmt numFmtId='164' formatCode='0.00'/>"
        "<numFmt numFmtId='165' formatCode='#,##0.0'/><numFmt numFmtId='166' formatCode='dddd d mmmm h:mm AM/PM'/>"
        "</numFmts><cellXfs count='7'><xf numFmtId='0'/><xf numFmtId='4'/><xf numFmtId='9'/><xf numFmtId='164'/>"
        "<xf numFmtId='165'/><xf numFmtId='14'/><xf numFmtId='166'/></cellXfs></styleSheet>";
    // The s attribute is a position in cellXfs, not a format id: 1 is the second entry, id 4, and
    // 3 leads to id 164 and the code 0.00. D1 has no s and F1 points past the seven entries, so
    // both show the plain number. G1 has a format but holds a string, so it stays 2.5 even where
    // the decimal mark is a comma.
    const std::string row =
        "<row><c r='A1' s='1'><v>1234.5</v></c><c r='B1' s='2'><v>0.125</v></c><c r='C1' s='3'><v>3.14159</v></c>"
        "<c r='D1'><v>1.25</v></c><c r='E1' s='4' t='n'><v>-9876.54</v></c><c r='F1' s='9'><v>0.5</v></c>"
        "<c r='G1' s='1' t='str'><v>2.5</v></c><c r='H1' s='5'><v>46388</v></c><c r='I1' s='6'><v>46391.75</v></c>"
        "</row>";
    const std::string bytes = xlsx(row, {}, false, styles);
    auto english = xlsx::import(bytes);
    ASSERT_TRUE(english) << english.error().message();
    EXPECT_EQ(grid(*english), (Rows{{"1,234.50", "13%", "3.14", "1.25", "-9,876.5", "0.5", "2.5", "1/1/2027",
                                     "Monday 4 January 6:00 PM"}}));
    auto french = xlsx::import(bytes, brivane::doc::number_marks("fr-FR"));
    ASSERT_TRUE(french) << french.error().message();
    EXPECT_EQ(grid(*french), (Rows{{"1\u202F234,50", "13%", "3,14", "1,25", "-9\u202F876,5", "0,5", "2.5", "01/01/2027",
                                    "lundi 4 janvier 6:00 PM"}}));
    // Through the entry, by name.
    auto entry = import("sheet.xlsx", bytes, brivane::doc::number_marks("fr-FR"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(grid(*entry), grid(*french));

    // The style sheet breaks off in the middle, yet the import must succeed. Dates fall back to
    // bare serial numbers; the decimal comma still applies, but the grouping is gone, as it comes
    // from the format code.
    auto broken = xlsx::import(xlsx(row, {}, false, "<styleSheet><cellXfs>"), brivane::doc::number_marks("fr-FR"));
    ASSERT_TRUE(broken) << broken.error().message();
    EXPECT_EQ(grid(*broken),
              (Rows{{"1234,5", "0,125", "3,14159", "1,25", "-9876,54", "0,5", "2.5", "46388", "46391,75"}}));
    // Data-merge records keep the stored values.
    auto rows = xlsx::records(bytes);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(*rows, (Rows{{"1234.5", "0.125", "3.14159", "1.25", "-9876.54", "0.5", "2.5", "46388", "46391.75"}}));

    // A workbook counting its dates from 1904: day 44926 is 1 January 2027 there.
    for (const char* system : {"1", "true", "0"}) {
        // Both 1 and true turn the 1904 system on; 0 leaves the 1900 one, where the same 44926 is
        // 31 December 2022. The cell's s of 5 leads to the short date in the styles above.
        const std::string from_1904 = package({
            {"xl/workbook.xml", fmt::format("<workbook xmlns:r='r'><workbookPr date1904='{}'/><sheets>"
                                            "<sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>",
                                            system)},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id='rId1' Target='worksheets/sheet1.xml'/></Relationships>"},
            {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r='A1' s='5'><v>44926</v></c></row>"
                                         "</sheetData></worksheet>"},
            {"xl/styles.xml", styles},
        });
        auto placed_1904 = xlsx::import(from_1904, brivane::doc::number_marks("fr-FR"));
        ASSERT_TRUE(placed_1904) << placed_1904.error().message();
        // Compared as a std::string, because == between a char pointer and a literal would compare
        // addresses.
        EXPECT_EQ(grid(*placed_1904), (Rows{{std::string(system) == "0" ? "31/12/2022" : "01/01/2027"}})) << system;
    }
}

// The data ends the fixture's sheetData early, adds the mergeCells and opens a second sheetData,
// which the fixture's own closing tag then ends. Without that last opening tag the XML would be
// malformed.
TEST(XlsxImport, MergedRanges) {
    // The merged ranges follow the sheet data.
    const std::string data = "<row>" + cell(1, 1, "a") + cell(1, 2, "b") + "</row><row>" + cell(2, 1, "c") +
                             "</row><row>" + cell(3, 3, "d") +
                             "</row></sheetData><mergeCells>"
                             "<mergeCell ref='B2:C2'/><mergeCell ref='D4:D3'/><mergeCell ref='C2:C3'/>"
                             "<mergeCell ref='E9:F9'/><mergeCell ref='bad'/></mergeCells><sheetData>";
    auto r = xlsx::import(xlsx(data));
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->story.tables.size(), 1u);
    const brivane::doc::Table& t = *r->story.tables.begin()->second;
    // Text lies in B2 to D4, a grid of 3 by 3. Cell 0 is B2, widened over C2. Cell 5 is D3, the
    // upper end of D4:D3, whose corners are given in reverse.
    ASSERT_EQ(t.columns.size(), 3u);
    EXPECT_EQ(t.cells[0].colSpan, 2u);
    EXPECT_EQ(t.cells[0].text->text, "a");
    EXPECT_EQ(t.cells[1].text->text, "b");  // hidden, kept
    EXPECT_EQ(t.cells[5].rowSpan, 2u);
    EXPECT_TRUE(t.check());
    EXPECT_TRUE(r->story.check());
    // C2:C3 is the range not kept, since B2:C2 already took C2. E9:F9 lies outside the grid and
    // bad is no range; neither is counted. The two hidden texts are b in C2 and d in D4.
    EXPECT_EQ(r->warnings, (std::vector<std::string>{
                               "1 merged range(s) of the worksheet were not kept",
                               "2 cell(s) hidden by a merged range hold text, kept out of sight in the merge"}));
}

// Ranges that each meet a cell an earlier range took are left out at the cost of their number,
// not of their areas: a small range in the last corner, then thousands over the whole grid.
TEST(XlsxImport, ManyLargeMergedRangesMeetingATakenCell) {
    std::string merges = "<mergeCell ref='CU1000:CV1000'/>";
    // One such range covers 1000 * 100 = 100000 cells, so walking through all 5000 of them would
    // take 500 million steps. They are turned down for meeting CU1000:CV1000, which came first.
    for (int i = 0; i < 5000; ++i) merges += "<mergeCell ref='A1:CV1000'/>";
    // This one must still be placed, which shows that a refused range leaves none of its cells
    // marked as taken.
    merges += "<mergeCell ref='A1:B1'/>";
    const std::string data = "<row r='1'>" + cell(0, 0, "a") + "</row><row r='1000'><c r='CV1000'><v>1</v></c></row>" +
                             "</sheetData><mergeCells>" + merges + "</mergeCells><sheetData>";
    auto r = xlsx::import(xlsx(data));
    ASSERT_TRUE(r) << r.error().message();
    const brivane::doc::Table& t = *r->story.tables.begin()->second;
    ASSERT_EQ(t.rows.size(), 1000u);
    ASSERT_EQ(t.columns.size(), 100u);
    EXPECT_EQ(t.cells[0].colSpan, 2u);
    // Row 999, column 98 is CU1000. Its merge hides CV1000 with the text 1, the one hidden text
    // that the warning counts.
    EXPECT_EQ(t.cells[999 * 100 + 98].colSpan, 2u);
    EXPECT_TRUE(t.check());
    EXPECT_EQ(r->warnings, (std::vector<std::string>{
                               "5000 merged range(s) of the worksheet were not kept",
                               "1 cell(s) hidden by a merged range hold text, kept out of sight in the merge"}));
}

TEST(XlsxImport, OnlyUsedCellsSetTheGrid) {
    // A declared range builds nothing; a far cell sets the grid, whose empty cells all share one
    // story's lists (counted by the address of their first run) rather than holding their own.
    struct Case {
        std::string name, data;
        std::size_t rows, columns, own_runs;
    };
    // In the first case CV1000 has no value, so the grid stays a single cell. In the second, the
    // 100000 cells have three different first runs: that of a, that of 1 and the one the empty
    // cells share.
    const std::vector<Case> cases = {
        {"range", "<row r='1'>" + cell(0, 0, "a") + "<c r='CV1000'/></row>", 1, 1, 1},
        {"far", "<row r='1'>" + cell(0, 0, "a") + "</row><row r='1000'><c r='CV1000'><v>1</v></c></row>", 1000, 100, 3},
    };
    for (const Case& c : cases) {
        // Packed by hand because the dimension element has to stand before the sheet data. With no
        // workbook part, the import reads the sheet at its usual place.
        std::string bytes = package({{"xl/worksheets/sheet1.xml",
                                      "<worksheet><dimension ref='A1:CV1000'/><sheetData>" + c.data +
                                          "</sheetData></worksheet>"}});
        Imported r = placed(bytes);
        ASSERT_EQ(r.story.tables.size(), 1u) << c.name;
        const brivane::doc::Table& t = *r.story.tables.begin()->second;
        EXPECT_EQ(t.rows.size(), c.rows) << c.name;
        EXPECT_EQ(t.columns.size(), c.columns) << c.name;
        EXPECT_EQ(t.cells.front().text->text.str(), "a") << c.name;
        EXPECT_EQ(t.cells.back().text->text.str(), c.rows > 1 ? "1" : "a") << c.name;
        std::set<const brivane::doc::CharRun*> runs;
        for (const brivane::doc::Cell& cell : t.cells) runs.insert(&cell.text->chars[0]);
        EXPECT_EQ(runs.size(), c.own_runs) << c.name;
    }
}

TEST(XlsxImport, WideSheetsAreCut) {
    std::string data;
    // The sheet is 101 rows of 1500 columns. What remains is 1000 columns by 100 rows, or 100000
    // cells, as many as in the far sheet above, which is placed whole.
    for (std::uint64_t row = 0; row < 101; ++row) {
        data += "<row>";
        data += cell(row, 0, "a");
        data += cell(row, 1499, "z");
        data += "</row>";
    }
    Imported r = placed(xlsx(data));
    const brivane::doc::Table& t = *r.story.tables.begin()->second;
    EXPECT_EQ(t.columns.size(), 1000u);
    EXPECT_EQ(t.rows.size(), 100u);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"only the first 1000 columns were placed",
                                                    "only the first 100 rows were placed"}));
}

TEST(XlsxImport, WhichWorksheet) {
    // A target with a leading slash counts from the package's root, one without from the
    // workbook's folder; both must lead to the same part. As the part isn't called sheet1.xml, the
    // fallback to the usual name can't hide a failed lookup.
    for (std::string target : {"/xl/worksheets/s.xml", "worksheets/s.xml"}) {
        const std::string bytes = package(
            {{"xl/workbook.xml", "<workbook><sheets><sheet name='A' r:id='r7' xmlns:r='x'/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id='r7' Target='" + target + "'/></Relationships>"},
             {"xl/worksheets/s.xml", "<worksheet><sheetData><row><c><v>5</v></c></row></sheetData></worksheet>"}});
        EXPECT_EQ(grid(placed(bytes)), (Rows{{"5"}})) << target;
        auto rec = xlsx::records(bytes);
        ASSERT_TRUE(rec.has_value()) << target;
        EXPECT_EQ(*rec, (Rows{{"5"}}));
    }
    // The first of several sheets is placed, and the others are named in a warning.
    const auto three = xlsx::import(
        package({{"xl/workbook.xml",
                  "<workbook><sheets><sheet name='A' r:id='r7' xmlns:r='x'/><sheet name='B' r:id='r8' "
                  "xmlns:r='x'/><sheet name='C' r:id='r9' xmlns:r='x'/></sheets></workbook>"},
                 {"xl/_rels/workbook.xml.rels",
                  "<Relationships><Relationship Id='r7' Target='worksheets/s.xml'/></Relationships>"},
                 {"xl/worksheets/s.xml", "<worksheet><sheetData><row><c><v>5</v></c></row></sheetData></worksheet>"}}));
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(three->warnings,
              std::vector<std::string>{"only the first worksheet was placed: 2 other worksheet(s) were not"});
    // Without a workbook, or with a malformed one, the first sheet's usual part is read.
    const std::string broken = package({{"xl/workbook.xml", "<workbook><sheets>"},
                                        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>2</v></c></row></sheetData></worksheet>"}});
    EXPECT_EQ(grid(placed(broken)), (Rows{{"2"}}));
    const std::string bare = package({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"}});
    EXPECT_EQ(grid(placed(bare)), (Rows{{"1"}}));
    // The import manages without a workbook but not without the sheet's usual part. records()
    // gives up earlier, at the missing workbook.
    auto missing = xlsx::import(package({{"xl/other.xml", "<a/>"}}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "can't read the file: no xl/worksheets/sheet1.xml (not an Excel workbook)");
}

TEST(XlsxRecords, RowsAndExtras) {
    // The header row sets a width of 3. Ann's row is filled up to it, and the text from column E
    // follows straight after, at position 3 rather than 4. The third row holds an empty cell and
    // the empty shared string, so it is left out. In the last row Bob keeps his place in the
    // second column.
    const std::string data = "<row>" + cell(0, 0, "name") + cell(0, 1, "") + cell(0, 2, "city") + "</row><row>" +
                             cell(1, 0, "Ann") +
                             cell(1, 4, "extra") + "</row><row><c r='A3'/><c r='B3' t='s'><v>2</v></c></row>" +
                             "<row>" + cell(3, 1, "Bob") + "</row>";
    auto rec = xlsx::records(xlsx(data, SHARED));
    ASSERT_TRUE(rec.has_value()) << rec.error().message();
    EXPECT_EQ(*rec, (Rows{{"name", "", "city"}, {"Ann", "", "", "extra"}, {"", "Bob", ""}}));

    auto named = xlsx::records(xlsx(data), "Sheet1");
    EXPECT_TRUE(named.has_value());
}

TEST(XlsxRecords, Errors) {
    // The workbook points to rId1, and rels leads from there to the sheet's part. The cases break
    // this chain at one link after another to reach the error of each stage.
    const std::string wb = "<workbook><sheets><sheet name='Sheet1' r:id='rId1' xmlns:r='x'/></sheets></workbook>";
    const std::string rels = "<Relationships><Relationship Id='rId1' Target='worksheets/sheet1.xml'/></Relationships>";
    std::string wide = "<row>";
    for (int i = 0; i < 201; ++i) wide += cell(0, static_cast<std::uint64_t>(i), "f");
    wide += "</row>";
    std::string tall = "<row>" + cell(0, 0, "h") + "</row>";
    // The header doesn't count as data, so the sheet needs 100002 rows in all to go one past the
    // limit.
    for (int i = 1; i <= 100001; ++i) tall += "<row>" + cell(static_cast<std::uint64_t>(i), 0, "v") + "</row>";
    struct Case {
        std::string bytes;
        std::optional<std::string> sheet;
        std::string expected;
    };
    // The name sheet1 isn't found beside Sheet1, so names are matched with their case. An empty
    // expected text stands for malformed XML: a cell that is not closed, and a worksheet that
    // breaks off after a complete row, where that row isn't returned either.
    const std::vector<Case> cases = {
        {package({{"a", "b"}}), {}, "no xl/workbook.xml (not an Excel workbook)"},
        {package({{"xl/workbook.xml", "<workbook><sheets><sheet name='x'/></sheets></workbook>"}}), {}, "the workbook has no sheets"},
        {xlsx("<row/>"), "sheet1", "no worksheet \"sheet1\""},
        {package({{"xl/workbook.xml", wb}}), {}, "no workbook relationships"},
        {package({{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", "<Relationships/>"}}), {},
         "worksheet \"Sheet1\" has no file"},
        {package({{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", "<R><Relationship Id='rId1'/></R>"}}), {},
         "worksheet \"Sheet1\" has no file"},
        {package({{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels}}), {},
         "no xl/worksheets/sheet1.xml (not an Excel workbook)"},
        {xlsx(""), {}, "the worksheet is empty"},
        {package({{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels}, {"xl/worksheets/sheet1.xml", "<worksheet/>"}}),
         {}, "the worksheet is empty"},
        {xlsx(wide), {}, "the sheet has 201 columns; the limit is 200"},
        {xlsx(tall), {}, "the sheet has 100001 data rows; the limit is 100000"},
        {xlsx("<row><c><v>1</v></row>"), {}, ""},
        {package({{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels},
                  {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c></row>"}}),
         {}, ""},
    };
    for (const auto& c : cases) {
        auto r = xlsx::records(c.bytes, c.sheet);
        // The error may be read only when there is no value, so the test has to stop here
        // otherwise.
        ASSERT_FALSE(r.has_value()) << c.expected;
        if (c.expected.empty()) EXPECT_TRUE(r.error().text.starts_with("XML error at ")) << r.error().text;
        else EXPECT_EQ(r.error().text, c.expected);
    }
    auto not_zip = xlsx::records("plain words");
    ASSERT_FALSE(not_zip.has_value());
    // Only the start of the message is compared, so the wording of the reason after it is free to
    // change.
    EXPECT_TRUE(not_zip.error().text.starts_with("invalid Zip archive: ")) << not_zip.error().text;
}

}  // namespace xlsx_test
