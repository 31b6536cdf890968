/*
 * Checks how import chooses a reader from a file's name and its first bytes, and what the plain
 * and tagged text readers make of line ends, byte order marks, bad bytes and the story's own
 * marks. Tables of cases run through import, plain, tagged::decode and tagged::is_tagged, and the
 * results are compared as exact text. Word, Excel and RTF input appears for its routing, errors
 * and warnings, with the archives built by package_fixtures. The last test ties each warning's
 * English text to the template and values behind it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_fixtures.h"
#include "textimport/import.h"
#include "textimport/tagged.h"

namespace import_test {

using namespace brivane::textimport;
using namespace std::literals;
using package_fixtures::paragraphs;

namespace {

// A zip archive that is neither a Word document nor a workbook.
const std::string ZIP = package_fixtures::package({{"mimetype", "x"}});
const std::string NOT_WORD = "can't read the file: no word/document.xml (not a Word document)";
const std::string NOT_EXCEL = "can't read the file: no xl/worksheets/sheet1.xml (not an Excel workbook)";
const std::string NOT_ZIP = "can't read the file: invalid Zip archive: Not a zip archive";
// The zero bytes come from the counted constructor, because a plain C string would end at the
// first of them.
const std::string OLE = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(32, '\0');

// Folds success and failure into one string so that a case needs a single expected value. The
// "plain:" prefix marks any successful import, RTF included, and keeps a story's text from being
// mistaken for an error message.
std::string outcome(std::string_view name, std::string_view bytes) {
    auto r = import(name, bytes);
    if (!r) return r.error().message();
    return "plain:" + r->story.text.str();
}

}  // namespace

TEST(ImportRoutes, NameThenContent) {
    struct Case {
        std::string name, bytes, expected;
    };
    // A .docx, .xlsx or .rtf name picks its reader even when the bytes don't fit, so RTF bytes
    // called data.xlsx fail as a bad archive. For other names the content counts: an archive goes
    // to the Word reader, even as .zip or without an extension, and "{\rtf" at the start goes to
    // the RTF reader, while "{\rt" and "PK\x03" are too short to match and stay text. A .doc name
    // gives its own error only after those content checks. "doc" and "rtf" without a dot are no
    // extensions, but ".doc" is one.
    const std::vector<Case> cases = {
        {"REPORT.DOCX", "hello", NOT_ZIP},
        {"notes.zip", ZIP, NOT_WORD},
        {"x.odt", ZIP, NOT_WORD},
        {"noext", ZIP, NOT_WORD},
        {"data.XLSX", ZIP, NOT_EXCEL},
        {"data.xlsx", "{\\rtf1", NOT_ZIP},
        {"letter.doc", ZIP, NOT_WORD},
        {"letter.doc", "{\\rtf1 hi}", "plain:hi"},
        {"letter.doc", OLE, "unsupported text file: legacy Word .doc (save it as .docx)"},
        {"LETTER.DOC", "plain words", "unsupported text file: legacy Word .doc (save it as .docx)"},
        {"a.rtf", "not rtf at all", "can't read the file: not an RTF file"},
        {"a.txt", "{\\rtf", "plain:"},
        {"a.txt", "{\\rt", "plain:{\\rt"},
        {"a.txt", "PK\x03", "plain:PK\x03"},
        {"a.txt", "  <UNICODE-MAC>\n<ParaStyle:x>y", "plain:  \ny"},
        {"a.md", "# title", "plain:# title"},
        {"doc", "x", "plain:x"},
        {".doc", "x", "unsupported text file: legacy Word .doc (save it as .docx)"},
        {"rtf", "x", "plain:x"},
        {"a.txt", "", "plain:"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.name, c.bytes), c.expected) << c.name << " / " << c.bytes;
}

TEST(ImportRoutes, ErrorTexts) {
    // The factories add the prefix themselves, so callers pass only the detail.
    EXPECT_EQ(ImportError::read("not an RTF file").message(), "can't read the file: not an RTF file");
    EXPECT_EQ(ImportError::unsupported("x").message(), "unsupported text file: x");
}

TEST(ImportRoutes, IsTextFile) {
    // Narrower than import, which can read a .doc that holds RTF: here old.doc is refused by its
    // name alone. The extension needs a dot and must belong to the last part of the path, so
    // "dir.txt/x" fails while ".md" passes.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Notes.MD", true}, {"table.xlsx", true}, {"a.txt", true},      {"b.TEXT", true}, {"c.Rtf", true},
        {"d.docx", true},   {"old.doc", false},   {"story.tag", false}, {"md", false},    {".md", true},
        {"txt", false},     {"photo.png", false}, {"dir.txt/x", false}, {"", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_text_file(name), expected) << name;
}

TEST(Plain, LinesAndMarks) {
    struct Case {
        std::string text;
        std::vector<std::string> paras;
    };
    // "\r\n", "\r" and "\n" each end one paragraph, and a final break leaves an empty one after
    // it: "\r\r\n\n" is three breaks and so four empty paragraphs. Form feed and U+2028 do not
    // split. Byte order marks are dropped at the start, even two in a row, but kept further in.
    // Some literals below are cut in two because a hex escape would otherwise swallow a following
    // "b", "c" or "d" as another digit.
    const std::vector<Case> cases = {
        {"", {""}},
        {"a\r\nb\rc\n", {"a", "b", "c", ""}},
        {"a line longer than eight\r\nand the next one\rthird\xC3\xA9 line here\r",
         {"a line longer than eight", "and the next one", "third\xC3\xA9 line here", ""}},
        {"\r\r\n\n", {"", "", "", ""}},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx\xEF\xBB\xBFy", {"x\xEF\xBB\xBFy"}},
        {"tab\there\fform\xE2\x80\xA8line", {"tab\there\fform\xE2\x80\xA8line"}},
        // The story's marks (U+E000 page number, U+E00A footnote, U+E1FF variable) are refused;
        // private-use characters past them stay.
        {"a\xEE\x80\x80"
         "b\xEE\x80\x8A"
         "c\xEE\x87\xBF"
         "d\xEE\x88\x80",
         {"a\xEF\xBF\xBD"
          "b\xEF\xBF\xBD"
          "c\xEF\xBF\xBD"
          "d\xEE\x88\x80"}},
    };
    for (const auto& c : cases) {
        const Imported r = plain(c.text);
        EXPECT_EQ(paragraphs(r.story), c.paras) << c.text;
        EXPECT_EQ(r.story.paras.size(), c.paras.size());
        // Plain text carries no formatting, so each paragraph must equal the default exactly, and
        // the style lists and warnings stay empty.
        for (const auto& p : r.story.paras) EXPECT_EQ(p, brivane::doc::ParaFormat::default_());
        EXPECT_TRUE(r.para_styles.empty() && r.char_styles.empty() && r.warnings.empty());
        EXPECT_TRUE(r.story.check().has_value()) << c.text;
        EXPECT_TRUE(r.story.notes.empty() && r.story.tables.empty());
        EXPECT_EQ(r.story.id.value, 0u);
    }
}

TEST(Plain, DecodesLikePythonReplaceAndSaysSo) {
    // Expected values are Python's bytes.decode("utf-8", "replace") re-encoded; the warning
    // counts the bytes that were not UTF-8.
    struct Case {
        std::string bytes;
        std::string expected;
        std::size_t ill_formed;
    };
    // The count is of bytes, not of replacement characters. E2 82 is the start of a valid sequence
    // that breaks off, so it becomes one U+FFFD but counts 2; ED A0 80 can't start a valid
    // sequence beyond its first byte, so it becomes three and counts 3. After F1 80 80 the reader
    // picks up again at C3, and the character C3 A9 survives. A U+FFFD already present in the
    // input counts 0.
    const std::vector<Case> cases = {
        {"\x61\x62\x63", "\x61\x62\x63", 0},
        {"\xff", "\xef\xbf\xbd", 1},
        {"\x61\xe2\x82\x62", "\x61\xef\xbf\xbd\x62", 2},
        {"\xf0\x9f\x98", "\xef\xbf\xbd", 3},
        {"\xed\xa0\x80\x78", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\x78", 3},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", 2},
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", 4},
        {"\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", 3},
        {"\x63\x61\x66\xc3\xa9\x80", "\x63\x61\x66\xc3\xa9\xef\xbf\xbd", 1},
        {"\xf1\x80\x80\xc3\xa9", "\xef\xbf\xbd\xc3\xa9", 3},
        {"\xef\xbf\xbd is already U+FFFD", "\xef\xbf\xbd is already U+FFFD", 0},
        {"a long run of ascii\r\n\xff after it", "a long run of ascii\n\xef\xbf\xbd after it", 1},
    };
    for (const Case& c : cases) {
        auto r = import("x.txt", c.bytes);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->story.text, c.expected);
        // No warning at all is expected for a count of 0, rather than one that says "0 bytes".
        const std::vector<std::string> warned =
            c.ill_formed ? std::vector<std::string>{std::to_string(c.ill_formed) +
                                                    " bytes were not UTF-8 and became U+FFFD"}
                         : std::vector<std::string>{};
        EXPECT_EQ(r->warnings, warned) << c.expected;
    }
}

TEST(Plain, Utf16ByteOrderMarkIsHonoured) {
    // The s suffix is needed because these strings contain zero bytes, at which a conversion from
    // a plain literal would stop. In the second case the big-endian units D83D DE00 join into
    // U+1F600; in the third, D800 is followed by "x" instead of a low half, so it alone is
    // replaced and "x" stays.
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xFE"
         "a\0b\0\n\0\xE9\0"s,
         "ab\n\xC3\xA9"},
        {"\xFE\xFF"
         "\0a\0b\xD8\x3D\xDE\x00"s,
         "ab\xF0\x9F\x98\x80"},
        {"\xFF\xFE"
         "\x00\xD8x\0"s,
         "\xEF\xBF\xBDx"},  // an unpaired surrogate
    };
    for (const auto& [bytes, text] : cases) {
        auto r = import("u.txt", bytes);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->story.text, text);
        EXPECT_TRUE(r->story.check().has_value());
    }
}

TEST(Tagged, Decode) {
    // The first two bytes choose the byte order, and without a UTF-16 mark the input is taken as
    // UTF-8. There, as in plain, two marks at the start are both dropped and a stray FF becomes
    // U+FFFD.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xFF\xFE"
         "a\0\xFF\xFE"
         "b"s,
         "a\xEF\xBB\xBF"},  // odd last byte dropped, inner mark kept
        {"\xFE\xFF\0a\xD8\0\0b"s,
         "a\xEF\xBF\xBD"
         "b"},                                           // unpaired surrogate
        {"\xFF\xFE=\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},  // surrogate pair
        {"\xEF\xBB\xBF\xEF\xBB\xBFx\xFF", "x\xEF\xBF\xBD"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(tagged::decode(bytes), expected);
}

TEST(Tagged, IsTagged) {
    auto utf16le = [](std::string_view s) {
        std::string out = "\xFF\xFE";
        // Puts a zero high byte after each char, which is right for ASCII only.
        for (char c : s) out += std::string{c, '\0'};
        return out;
    };
    // Blanks may precede the header, U+3000 and a byte order mark among them, but it must be in
    // capitals and have its closing ">". A file that begins with <Version:8> is not recognised
    // without the header.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<ASCII-MAC>\n", true},
        {"<ANSI-WIN>", true},
        {"\xEF\xBB\xBF \t\r\n\xE3\x80\x80<UNICODE-WIN>", true},
        {utf16le("<UNICODE-WIN>\r\n<Version:8>"), true},
        {"<Version:8><ParaStyle:a>", false},
        {"<ascii-mac>", false},
        {"<ASCII", false},
        {std::string(60, ' ') + "<ASCII-MAC>", false},  // the header lies past the first 64 bytes
        {"", false},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(tagged::is_tagged(bytes), expected) << bytes;
}

// What each reader leaves out is said in English, exactly, and beside it as the template and
// values it was made from, so that the interface can say the same in another language: one whole
// template for each kind of thing left out, never a phrase filled into a sentence.
TEST(ImportWarnings, TextsAndTheirTemplates) {
    struct Said {
        std::string text, key;
        std::vector<std::string> args;
    };
    struct Case {
        std::string name, bytes;
        std::vector<Said> said;
    };
    // Counts are per kind: one header and one footer make a single warning with 2, and the
    // <ASCII-WIN> header is not among the 2 tags counted. The picture warning has no number, so
    // two pictures still give one sentence and no args. The order is not that of the input: in the
    // RTF case the pictures come last in the file and first in the warnings. An empty worksheet is
    // a successful import with a warning, not an error.
    const std::vector<Case> cases = {
        {"a.txt",
         "<ASCII-WIN><Foo:1><Bar>x",
         {{"2 formatting tag(s) not kept", "{} formatting tag(s) not kept", {"2"}}}},
        {"a.txt",
         "a\xff\xfe",
         {{"2 bytes were not UTF-8 and became U+FFFD", "{} bytes were not UTF-8 and became U+FFFD", {"2"}}}},
        {"a.rtf",
         "{\\rtf1 {\\header H}{\\footer F}{\\object x}{\\pict 00}{\\pict 11}Body}",
         {{"Pictures in the RTF file were not imported.", "Pictures in the RTF file were not imported.", {}},
          {"2 header(s) and footer(s) in the RTF file were not imported.",
           "{} header(s) and footer(s) in the RTF file were not imported.",
           {"2"}},
          {"1 embedded object(s) in the RTF file were not imported.",
           "{} embedded object(s) in the RTF file were not imported.",
           {"1"}}}},
        {"a.docx",
         package_fixtures::docx("<w:p><w:r><w:t>a</w:t><w:commentReference w:id='0'/></w:r>"
                                "<w:r><mc:AlternateContent xmlns:mc='urn:mc'/></w:r></w:p>"
                                "<w:sectPr><w:headerReference w:type='default'/></w:sectPr>"),
         {{"Images and drawings in the Word file were not imported (place them separately).",
           "Images and drawings in the Word file were not imported (place them separately).",
           {}},
          {"1 header(s) and footer(s) in the Word file were not imported",
           "{} header(s) and footer(s) in the Word file were not imported",
           {"1"}},
          {"1 comment(s) in the Word file were not imported",
           "{} comment(s) in the Word file were not imported",
           {"1"}}}},
        {"a.xlsx", package_fixtures::xlsx(""), {{"the worksheet is empty", "the worksheet is empty", {}}}},
    };
    for (const Case& c : cases) {
        auto r = import(c.name, c.bytes);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        std::vector<std::string> texts, keys;
        std::vector<std::vector<std::string>> args;
        for (const Said& s : c.said) texts.push_back(s.text);
        EXPECT_EQ(r->warnings, texts) << c.name;
        // Stops before the loop if the sizes differ, because the loop indexes reasons by the
        // number of expected entries.
        ASSERT_EQ(r->reasons.size(), c.said.size()) << c.name;
        for (std::size_t i = 0; i < c.said.size(); ++i) {
            EXPECT_EQ(r->reasons[i].key, c.said[i].key) << c.name;
            EXPECT_EQ(r->reasons[i].args, c.said[i].args) << c.name;
            // Entries of reasons and warnings pair up by index, and filling the args into the
            // template must give the very sentence in warnings: "{} formatting tag(s) not kept"
            // with "2" is "2 formatting tag(s) not kept".
            EXPECT_EQ(r->reasons[i].text(), r->warnings[i]) << c.name;
        }
    }
}

}  // namespace import_test
