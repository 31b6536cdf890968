/*
 * Checks the Word import from the XML tree up to the finished story. Most tests build a small
 * package in memory from XML fragments, import it through `read` or `error_of`, and compare the
 * story's text, styles, tables, notes and warnings with literal values. `read` also runs the
 * story's own consistency check, so tests that go through it cover that as well. The expected
 * warnings and errors are whole sentences in most places, so a change of wording in the importer
 * shows up here. Tests of size and memory limits build their input by repetition and depend on the
 * numbers of those limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/nesting.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "json/record.h"
#include "package_fixtures.h"
#include "pkg/zip.h"
#include "textimport/docx.h"
#include "textimport/import.h"

namespace docx_test {

using namespace brivane::textimport;
using namespace std::literals;
using package_fixtures::docx;
using package_fixtures::list_rows;
using package_fixtures::package;
using package_fixtures::paragraphs;

// The UTF-8 form of U+E009, the character that stands in a story's text where a table is anchored.
constexpr std::string_view TABLE = "\xEE\x80\x89";
// The UTF-8 form of U+E00A, the mark of a footnote reference; an endnote's, seen in the endnote
// test, is U+E00F.
constexpr std::string_view NOTE = "\xEE\x80\x8A";

std::vector<std::string> para_styles(const brivane::doc::Story& s) {
    std::vector<std::string> out;
    for (const auto& p : s.paras) out.push_back(p.style);
    return out;
}

std::vector<std::string> names(const std::vector<ImportedStyle>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.name);
    return out;
}

// Imports a package made of the given fragments. A failure is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and an empty story is returned so that the
// caller does not read a missing result.
Imported read(std::string_view body, std::string_view styles = {}, std::string_view notes = {}) {
    auto r = docx::import(docx(body, styles, notes));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    if (!r) return Imported{brivane::doc::Story::new_(brivane::doc::StoryId(0)), {}, {}, {}, {}};
    const auto ok = r->story.check();
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error());
    return std::move(*r);
}

// Gives "ok" for a successful import, so that tables of cases can hold successes and failures as
// plain strings.
std::string error_of(const std::string& bytes) {
    auto r = docx::import(bytes);
    return r ? "ok" : r.error().message();
}

// Parses a fragment, or records a failure and gives an empty element, which the checks that follow
// can still read.
docx::El tree(std::string_view xml) {
    auto r = docx::parse(xml);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? std::move(*r) : docx::El{};
}

// The text goes in unescaped, so a caller can pass markup such as a CDATA section, and must escape
// a literal "&" or "<" itself. The space attribute keeps blanks at the ends.
std::string p(std::string_view text) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>"; }

// ---- the element tree

TEST(DocxTree, PropertyValues) {
    // A property element without a value reads as "true", and one with a value as just that value,
    // even when it is empty. A missing element gives none, which lets a caller tell "not set" from
    // "switched off".
    struct Case {
        std::string xml;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"<w:r xmlns:w='u'><w:b/></w:r>", "true"},
        {"<w:r xmlns:w='u'><w:b w:val='0'/></w:r>", "0"},
        {"<w:r xmlns:w='u'><w:b w:val=''/></w:r>", ""},
        {"<w:r xmlns:w='u'><w:i/></w:r>", std::nullopt},
    };
    for (const auto& c : cases) {
        const docx::El e = tree(c.xml);
        const auto v = e.val("b");
        // Both sides are brought to an optional string, so a missing value compares equal only to
        // `nullopt` and not to an empty string.
        EXPECT_EQ(v ? std::optional<std::string>(*v) : std::nullopt, c.expected) << c.xml;
    }
}

TEST(DocxTree, TextNodesReferencesAndKeys) {
    const docx::El e = tree("<t>a &amp; b</t>");
    // The reference is a text node of its own: "a ", "&" and " b". Code that wants the whole text
    // must therefore join the nodes, as `text()` does.
    ASSERT_EQ(e.children.size(), 3u);
    EXPECT_EQ(std::get<docx::Node::Text>(e.children[1].value).text, "&");
    EXPECT_EQ(e.text(), "a & b");
    EXPECT_EQ(tree("<t>&#x41;&#65;</t>").text(), "AA");
    EXPECT_EQ(tree("<t><![CDATA[x<y]]></t>").text(), "x<y");

    // Names lose their prefixes, and namespace declarations stay in the list under their local
    // part, so "xmlns:w" is the key "w". The keys keep the order of the file.
    const docx::El k = tree("<w:t xmlns:w='u' xml:space='preserve' r:id='rId1' xmlns:r='v'/>");
    EXPECT_EQ(k.name, "t");
    std::vector<std::string> keys;
    for (const auto& [key, value] : k.attrs) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"w", "space", "id", "r"}));
    EXPECT_EQ(k.attr("id"), "rId1");

    // White space between elements is kept as text, so `text()` returns the line breaks and
    // indents too, while `els()` gives just the one child element.
    const docx::El pretty = tree("<a>\n  <b>x</b>\n</a>");
    EXPECT_EQ(pretty.text(), "\n  x\n");
    EXPECT_EQ(pretty.els().size(), 1u);
    // The local name is what follows the last colon, and may be empty.
    EXPECT_EQ(docx::local("a:b:c"), "c");
    EXPECT_EQ(docx::local("a:"), "");
}

TEST(DocxTree, ElementlessTextAndFaults) {
    // Input without any element is no error at this level: it gives an element with no name and no
    // children. The import relies on the caller to decide what that means, as the cases in
    // `Errors` show for the body and the styles.
    for (std::string_view empty : {""sv, "<?xml version='1.0'?>"sv, "<!-- only a comment -->"sv}) {
        auto r = docx::parse(empty);
        ASSERT_TRUE(r.has_value()) << empty;
        EXPECT_EQ(r->name, "");
        EXPECT_TRUE(r->children.empty());
    }
    // In order: an element left open, a wrong closing tag, a reference to a surrogate, an entity
    // XML does not define, and a tag cut off by the end of the input.
    for (std::string_view bad : {"<a>"sv, "<a></b>"sv, "<a>&#xD800;</a>"sv, "<a>&nbsp;</a>"sv, "<a"sv}) {
        auto r = docx::parse(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_TRUE(r.error().message().starts_with("can't read the file: XML error at ")) << r.error().message();
    }
}

TEST(DocxPart, SizeLimitAndUnreadableEntries) {
    // The limit is inclusive: a part of just this size is read, and one byte more is refused with
    // an error that names the part.
    const std::string at_limit(docx::PART_LIMIT, ' ');
    std::string over = at_limit + " ";
    auto bytes = package({{"exact.xml", at_limit}, {"over.xml", over}});
    auto archive = brivane::pkg::ZipReader::open(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(archive.has_value());
    auto exact = docx::part(*archive, "exact.xml");
    // Two layers have to be tested. The outer one tells whether reading went wrong, the inner one
    // whether the part is there.
    ASSERT_TRUE(exact.has_value());
    ASSERT_TRUE(exact->has_value());
    EXPECT_EQ((*exact)->size(), docx::PART_LIMIT);
    auto big = docx::part(*archive, "over.xml");
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().message(), "can't read the file: over.xml is larger than 64 MiB uncompressed");
    // Part names are compared with case, so this one is simply missing, which is a success holding
    // none.
    auto none = docx::part(*archive, "Exact.xml");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    // Not UTF-8, and a compression method the reader does not know: both read as none.
    const std::string body = package_fixtures::document_xml(p("x"));
    // A lone E9 byte at the end is é in Latin-1 but an unfinished sequence in UTF-8.
    std::string latin = package({{"word/document.xml", body + "\xE9"}});
    EXPECT_EQ(error_of(latin), "can't read the file: no word/document.xml (not a Word document)");
    std::string shrunk = package({{"word/document.xml", body}}, brivane::pkg::ZipWriter::Method::Store);
    shrunk[8] = 1;  // local header: method 1 (shrink)
    // A zip file states the method twice, at offset 8 of the local header and at offset 10 of the
    // central directory entry, and both are patched so that they agree. Stored entries have method
    // 0, so changing the low byte is enough. The package has one entry, so the first signature
    // found is the right one.
    const auto central = shrunk.find("PK\x01\x02"sv);
    ASSERT_NE(central, std::string::npos);
    shrunk[central + 10] = 1;
    EXPECT_EQ(error_of(shrunk), "can't read the file: no word/document.xml (not a Word document)");
}

// ---- the import

TEST(DocxImport, WithoutStylesEveryParagraphIsBasic) {
    // The package defines no styles, so the ids "Heading1" and "Strong" name nothing. The text
    // falls back to the basic paragraph style and no character style, and no warning is given.
    const Imported r = read(p("one") + "<w:p><w:pPr><w:pStyle w:val='Heading1'/></w:pPr><w:r><w:rPr><w:rStyle "
                            "w:val='Strong'/></w:rPr><w:t>two</w:t></w:r></w:p>");
    EXPECT_EQ(paragraphs(r.story), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(para_styles(r.story), (std::vector<std::string>{"[Basic Paragraph]", "[Basic Paragraph]"}));
    for (const auto& run : r.story.chars) EXPECT_EQ(run.format.style, "[None]");
    EXPECT_TRUE(r.para_styles.empty());
    EXPECT_TRUE(r.char_styles.empty());
    EXPECT_TRUE(r.warnings.empty());
}

TEST(DocxImport, TablesAnchorsAndIds) {
    // The first row has three cells, the middle one without text, and the second row has one, so
    // the importer has to fill two slots.
    const std::string table =
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc><w:tc>" + p("c") +
        "</w:tc></w:tr><w:tr><w:tc>" + p("d") + "</w:tc></w:tr></w:tbl>";
    Imported r = read(p("before") + table + p("after"));
    // The anchor takes a paragraph of its own, and an empty paragraph stands between it and the
    // text that follows.
    EXPECT_EQ(paragraphs(r.story), (std::vector<std::string>{"before", std::string(TABLE), "", "after"}));
    ASSERT_EQ(r.story.tables.size(), 1u);
    const brivane::doc::Table& t = *r.story.tables.at(1);
    ASSERT_EQ(t.columns.size(), 3u);  // the short row is padded
    ASSERT_EQ(t.rows.size(), 2u);
    // Cells are stored row by row, so with three columns index 2 is the end of the first row, 3
    // the start of the second, and 5 a slot that was filled in.
    EXPECT_EQ(t.cells[2].text->text, "c");
    EXPECT_EQ(t.cells[3].text->text, "d");
    EXPECT_EQ(t.cells[5].text->text, "");

    r = read(table + p("after"));
    // A table that opens the document has no empty paragraph before its anchor.
    EXPECT_EQ(paragraphs(r.story).front(), TABLE);

    // Ids run in reading order across the footnotes.
    const std::string small = "<w:tbl><w:tr><w:tc>" + p("x") + "</w:tc></w:tr></w:tbl>";
    // The reference stands between the two tables of the body, so the table inside the footnote is
    // numbered 2 and the body keeps 1 and 3. Ids must not repeat across the stories of one import.
    r = read(small + "<w:p><w:r><w:footnoteReference w:id='1'/></w:r></w:p>" + small, {},
             "<w:footnote w:id='1'>" + small + "</w:footnote>");
    std::vector<std::uint64_t> ids;
    for (const auto& [id, table_] : r.story.tables) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 3}));
    ASSERT_EQ(r.story.notes.size(), 1u);
    ASSERT_EQ(r.story.notes[0]->text.tables.size(), 1u);
    EXPECT_EQ(r.story.notes[0]->text.tables.begin()->first, 2u);

    // A table without rows is ignored.
    r = read("<w:tbl/>" + p("x"));
    EXPECT_EQ(r.story.text, "x");
}

TEST(DocxImport, CellTextComesFromTheInlineWalk) {
    // The cell mixes what has to stay out (deleted text, a field instruction, the indentation
    // between elements) with what has to stay in (plain and inserted text). The result is "kept"
    // and "+" joined, then the second paragraph after a line feed.
    const std::string cell = "<w:tc>\n  <w:p>\n    <w:r><w:t>kept</w:t></w:r>\n    <w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
                             "<w:r><w:instrText> PAGE </w:instrText></w:r><w:ins><w:r><w:t>+</w:t></w:r></w:ins>\n  </w:p>"
                             "<w:p><w:r><w:t>2</w:t></w:r></w:p></w:tc>";
    Imported r = read("<w:tbl><w:tr>" + cell + "</w:tr></w:tbl>");
    ASSERT_EQ(r.story.tables.size(), 1u);
    EXPECT_EQ(r.story.tables.at(1)->cells[0].text->text, "kept+\n2");
}

TEST(DocxImport, BreaksControlsAndDrawings) {
    Imported r = read("<w:p><w:r><w:t>a</w:t><w:br w:type='page'/><w:br w:type='page'/><w:br w:type='column'/><w:br/>"
                      "<w:tab/><w:softHyphen/><w:noBreakHyphen/><w:t></w:t><w:t xml:space='preserve'>  </w:t></w:r></w:p>");
    // After the "a" come two page breaks (U+E004), a column break (U+E002), a line break (U+2028),
    // a tab, a soft hyphen, a non-breaking hyphen and two spaces. Breaks in a row are not merged,
    // and the empty text element adds nothing.
    EXPECT_EQ(r.story.text, "a\xEE\x80\x84\xEE\x80\x84\xEE\x80\x82\xE2\x80\xA8\t\xC2\xAD\xE2\x80\x91  ");

    r = read("<w:sdt><w:sdtContent>" + p("toc") + "</w:sdtContent></w:sdt>" + p("next"));
    EXPECT_EQ(paragraphs(r.story), (std::vector<std::string>{"toc", "next"}));
    // An empty content control must not leave an empty paragraph behind.
    r = read("<w:sdt><w:sdtContent/></w:sdt>" + p("only"));
    EXPECT_EQ(paragraphs(r.story), (std::vector<std::string>{"only"}));

    const std::string drawing = "<w:p><w:r><w:drawing/></w:r><w:r><w:pict/></w:r><w:r><w:object/></w:r></w:p>";
    // Six objects of three kinds give one warning, without a count.
    r = read(drawing + drawing);
    EXPECT_EQ(r.warnings,
              (std::vector<std::string>{"Images and drawings in the Word file were not imported (place them separately)."}));
}

TEST(DocxImport, FootnotesAndTheirStyles) {
    const std::string styles =
        "<w:style w:type='character' w:styleId='Emph'><w:name w:val='Emphasis'/><w:rPr><w:i/></w:rPr></w:style>";
    // Of the four references one names a note that the file defines. The ids 0, -1 and 9 have no
    // note here, so they add no mark and no warning.
    const std::string body = "<w:p><w:r><w:t>x</w:t></w:r><w:r><w:footnoteReference w:id='1'/></w:r>"
                             "<w:r><w:footnoteReference w:id='0'/><w:footnoteReference w:id='-1'/>"
                             "<w:footnoteReference w:id='9'/></w:r></w:p>";
    // The note refers to itself. Following that reference would never end, so it is left out and
    // counted.
    const std::string notes = "<w:footnote w:id='1'><w:p><w:r><w:rPr><w:rStyle w:val='Emph'/></w:rPr><w:t>note</w:t></w:r>"
                              "<w:r><w:footnoteReference w:id='1'/></w:r></w:p></w:footnote>";
    Imported r = read(body, styles, notes);
    EXPECT_EQ(r.story.text, "x"s + std::string(NOTE));
    ASSERT_EQ(r.story.notes.size(), 1u);
    EXPECT_EQ(r.story.notes[0]->text.text, "note");
    EXPECT_EQ(r.story.notes[0]->text.chars[0].format.style, "Emphasis");
    // A style used only in a footnote comes with the import: the note's runs name it.
    EXPECT_EQ(names(r.char_styles), (std::vector<std::string>{"Emphasis"}));
    EXPECT_EQ(
        r.warnings,
        (std::vector<std::string>{"1 footnote reference(s) inside footnotes in the Word file were not imported"}));
}

TEST(DocxImport, StyleListsKeepUsedStylesAndAncestors) {
    // Covers a used style with an ancestor, a style nobody uses, a table style, and the two
    // default styles. Just the used ones and their ancestors should be listed.
    const std::string styles =
        "<w:style w:type='paragraph' w:styleId='Normal'><w:name w:val='Normal'/></w:style>"
        "<w:style w:type='paragraph' w:styleId='Body'><w:name w:val='Body'/><w:basedOn w:val='Normal'/></w:style>"
        "<w:style w:type='paragraph' w:styleId='H1'><w:name w:val='Heading 1'/><w:basedOn w:val='Body'/>"
        "<w:pPr><w:spacing w:before='240'/></w:pPr><w:rPr><w:sz w:val='21'/></w:rPr></w:style>"
        "<w:style w:type='paragraph' w:styleId='Unused'><w:name w:val='Unused'/></w:style>"
        "<w:style w:type='table' w:styleId='Grid'><w:name w:val='Grid'/></w:style>"
        "<w:style w:type='character' w:styleId='DefaultParagraphFont'><w:name w:val='Default Paragraph Font'/></w:style>"
        "<w:style w:type='character' w:styleId='Strong'><w:name w:val='Strong'/><w:basedOn "
        "w:val='DefaultParagraphFont'/></w:style>";
    const std::string body = "<w:p><w:pPr><w:pStyle w:val='H1'/></w:pPr><w:r><w:rPr><w:rStyle w:val='Strong'/></w:rPr>"
                             "<w:t>T</w:t></w:r><w:r><w:rPr><w:rStyle w:val='Body'/></w:rPr><w:t>u</w:t></w:r></w:p>" +
                             p("plain");
    Imported r = read(body, styles);
    // "Body" is listed because "Heading 1" is based on it, and comes before it. "Normal" is not
    // listed: where it is the base, the name is "[Basic Paragraph]".
    EXPECT_EQ(names(r.para_styles), (std::vector<std::string>{"Body", "Heading 1"}));
    EXPECT_EQ(r.para_styles[0].based_on, "[Basic Paragraph]");
    EXPECT_EQ(r.para_styles[1].based_on, "Body");
    // Spacing is written in twentieths of a point, so 240 is 12 points. Font sizes are in half
    // points, so 21 is 10.5.
    EXPECT_EQ(r.para_styles[1].para.spaceBefore, 12.0);
    EXPECT_EQ(r.para_styles[1].chars.size, 10.5);
    EXPECT_EQ(names(r.char_styles), (std::vector<std::string>{"Strong"}));
    // The base keeps its name here although that style is not in the imported list.
    EXPECT_EQ(r.char_styles[0].based_on, "Default Paragraph Font");
    EXPECT_EQ(para_styles(r.story), (std::vector<std::string>{"Heading 1", "[Basic Paragraph]"}));
    // "Body" is a paragraph style's id: as a run style it names nothing.
    EXPECT_EQ(r.story.chars[1].format.style, "[None]");
}

TEST(DocxImport, ParagraphAndRunProperties) {
    // The fragment has no prefixes, which works because the tree holds local names anyway. A
    // hanging indent is a negative first-line indent: 360 twentieths give -18 points. "start" and
    // "end" stand for left and right, and a value that is no number leaves its attribute unset.
    const docx::El pPr = tree("<pPr><spacing before='240' after='x'/><ind hanging='360' start='720' end='20'/>"
                              "<jc val='both'/></pPr>");
    auto pa = docx::para_attrs(&pPr);
    EXPECT_EQ(pa.spaceBefore, 12.0);
    EXPECT_FALSE(pa.spaceAfter.has_value());
    EXPECT_EQ(pa.firstLineIndent, -18.0);
    EXPECT_EQ(pa.leftIndent, 36.0);
    EXPECT_EQ(pa.rightIndent, 1.0);
    EXPECT_EQ(pa.align, brivane::doc::Align::LeftJustified);

    struct Align {
        std::string jc;
        brivane::doc::Align expected;
    };
    // "end" is right and "distribute" is treated as justified. A value the reader does not know
    // falls back to left instead of leaving the alignment unset.
    for (const Align& c : std::vector<Align>{{"center", brivane::doc::Align::Center},
                                             {"end", brivane::doc::Align::Right},
                                             {"distribute", brivane::doc::Align::LeftJustified},
                                             {"start", brivane::doc::Align::Left},
                                             {"odd", brivane::doc::Align::Left}}) {
        const docx::El e = tree("<pPr><jc val='" + c.jc + "'/></pPr>");
        EXPECT_EQ(docx::para_attrs(&e).align, c.expected) << c.jc;
    }
    // Numbers that are not finite leave their attribute unset.
    const docx::El inf = tree("<pPr><spacing before='inf' after='nan'/><ind left='1e999' firstLine='-inf'/></pPr>");
    EXPECT_TRUE(docx::para_attrs(&inf).is_empty());
    // A paragraph without properties passes a null pointer, which must give an empty set.
    EXPECT_TRUE(docx::para_attrs(nullptr).is_empty());

    struct Bold {
        std::string props, expected;
    };
    // Bold and italic are two switches in Word but one style name here. Nothing set gives no name,
    // so the style below shows through, while a switch turned off with none turned on gives
    // "Regular", which overrides it.
    for (const Bold& c : std::vector<Bold>{{"", ""},
                                           {"<i/>", "Italic"},
                                           {"<i val='0'/>", "Regular"},
                                           {"<b val='false'/>", "Regular"},
                                           {"<b val='0'/><i/>", "Italic"},
                                           {"<b/>", "Bold"},
                                           {"<b/><i val='1'/>", "Bold Italic"},
                                           {"<b/><i val='none'/>", "Bold"}}) {
        const docx::El e = tree("<rPr>" + c.props + "</rPr>");
        EXPECT_EQ(docx::run_attrs(&e).fontStyle.value_or(""), c.expected) << c.props;
    }
    // Switching off works differently from one property to the next: strikethrough becomes false
    // and the baseline becomes the normal position, while capitals switched off leave the
    // attribute unset. Any underline style other than "none" counts as underlined.
    const docx::El rPr = tree("<rPr><u val='double'/><strike val='0'/><sz val='21'/><rFonts hAnsi='Serif'/>"
                              "<caps val='0'/><vertAlign val='baseline'/></rPr>");
    auto ra = docx::run_attrs(&rPr);
    EXPECT_EQ(ra.underline, true);
    EXPECT_EQ(ra.strikethrough, false);
    EXPECT_EQ(ra.size, 10.5);
    EXPECT_EQ(ra.fontFamily, "Serif");
    EXPECT_FALSE(ra.capitalization.has_value());
    EXPECT_EQ(ra.position, brivane::doc::Position::Normal);
    const docx::El more = tree("<rPr><u val='none'/><caps/><vertAlign val='superscript'/><sz val='nan'/>"
                               "<rFonts ascii='A' hAnsi='B'/></rPr>");
    ra = docx::run_attrs(&more);
    EXPECT_EQ(ra.underline, false);
    EXPECT_EQ(ra.capitalization, brivane::doc::Capitalization::AllCaps);
    EXPECT_EQ(ra.position, brivane::doc::Position::Superscript);
    EXPECT_FALSE(ra.size.has_value());
    // The "ascii" font wins when both are given; the case above shows "hAnsi" used in its absence.
    EXPECT_EQ(ra.fontFamily, "A");
}

TEST(DocxImport, FileTextNeverCarriesStoryMarks) {
    // A table mark and a page-break character written in the file itself are not the reader's.
    Imported r = read(p("a\xEE\x80\x89 b\xEE\x80\x84 <![CDATA[c]]>"));
    // Both marks become U+FFFD. If the table mark came through, the text would point to a table
    // that the story does not have. The CDATA text arrives as plain characters.
    EXPECT_EQ(r.story.text, "a\xEF\xBF\xBD b\xEF\xBF\xBD c");
    EXPECT_TRUE(r.story.tables.empty());
}

TEST(DocxImport, Errors) {
    struct Case {
        std::string bytes, expected;
    };
    // An empty document part fails for want of a body and not as bad XML, because an input without
    // elements parses. The last case has empty styles and footnotes parts, and these are accepted
    // as holding nothing.
    const std::vector<Case> cases = {
        {package({{"word/other.xml", "<a/>"}}), "can't read the file: no word/document.xml (not a Word document)"},
        {package({{"word/document.xml", "<w:document xmlns:w='u'/>"}}), "can't read the file: no document body"},
        {package({{"word/document.xml", ""}}), "can't read the file: no document body"},
        {package({{"word/document.xml", package_fixtures::document_xml(p("x"))}, {"word/styles.xml", ""},
                  {"word/footnotes.xml", ""}}),
         "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.bytes), c.expected);
    // The text begins with a local header signature, so a check of the first bytes alone would
    // take it for an archive.
    EXPECT_TRUE(error_of("PK\x03\x04 not really").starts_with("can't read the file: invalid Zip archive: "))
        << error_of("PK\x03\x04 not really");
    EXPECT_TRUE(error_of(docx("<w:p></w:r>")).starts_with("can't read the file: XML error at "));
    // An unclosed styles part stops the whole import, although the body itself is fine.
    const std::string bad_styles = package({{"word/document.xml", package_fixtures::document_xml(p("x"))},
                                            {"word/styles.xml", "<w:styles>"}});
    EXPECT_TRUE(error_of(bad_styles).starts_with("can't read the file: XML error at "));
}

TEST(DocxImport, TableCellsAreBounded) {
    // 2001 rows, the widest 2000 cells: 4,002,000 slots, from a few thousand elements.
    std::string table = "<w:tbl><w:tr>";
    // The limit is on rows times the widest row: 2000 rows would make exactly 4,000,000, and the
    // first row is the one that goes over. The other rows are empty, so counting the cells that
    // are written would miss the size.
    for (int i = 0; i < 2000; ++i) table += "<w:tc/>";
    table += "</w:tr>";
    for (int i = 0; i < 2000; ++i) table += "<w:tr/>";
    table += "</w:tbl>";
    EXPECT_EQ(error_of(docx(table)), "can't read the file: tables larger than 4000000 cells");
}

// Reserves the full length first, as the tests ask for pieces up to six million times over.
std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(DocxImport, MemoryIsBounded) {
    // Packages of a few kilobytes that would take hundreds of megabytes, each refused within the
    // import's memory budget: a body part too large to inflate within it, one paragraph of a
    // million runs (a tree too large), 700,000 empty paragraphs (a story too large), and a
    // 500 × 500 table (too many cells, though far fewer than the table bound).
    const std::string budget = "can't read the file: the document takes more than 64 MiB of memory";
    struct Case {
        std::string name, bytes, expected;
    };
    // The body part is about 36,000,000 bytes, below the limit for a single part, so it is the
    // memory budget that has to refuse it. The table has 500 rows of 500 slots, 250,000 in all,
    // where the table limit is 4,000,000.
    const std::vector<Case> cases = {
        {"part", package({{"word/document.xml", package_fixtures::document_xml(repeated("<w:p/>", 6'000'000))}}),
         budget},
        {"tree", docx("<w:p>" + repeated("<w:r/>", 1'000'000) + "</w:p>"), "ends: more than 64 MiB of XML in memory"},
        {"story", docx(repeated("<w:p/>", 700'000)), budget},
        {"cells", docx("<w:tbl><w:tr>" + repeated("<w:tc/>", 500) + "</w:tr>" + repeated("<w:tr/>", 499) + "</w:tbl>"),
         budget},
    };
    for (const Case& c : cases) {
        // Makes sure the input really is small, so that the case shows growth during the import
        // and not just a large file.
        EXPECT_LT(c.bytes.size(), 200'000u) << c.name;
        const std::string got = error_of(c.bytes);
        // "ends: " is a marker of this table, six characters long, and not part of the message. An
        // XML error carries its position in the middle, so the start and the end are compared and
        // the position is left open.
        if (c.expected.starts_with("ends: ")) {
            EXPECT_TRUE(got.starts_with("can't read the file: XML error at ")) << c.name << ": " << got;
            EXPECT_TRUE(got.ends_with(c.expected.substr(6))) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

TEST(DocxTree, BytesAreCountedAsTheTreeIsBuilt) {
    // The reader stops at the budget: of a million empty elements it builds no more than the
    // budget holds, each counted at least as one child slot.
    const std::string flat = "<a>" + repeated("<b/>", 1'000'000) + "</a>";
    brivane::pkg::xml::NodeBudget budget;
    // Sets a limit of 8 MiB, below the import's own, so that the test also shows the message
    // taking its number from the budget.
    budget.byte_limit = 8u << 20;
    auto refused = docx::parse(flat, budget);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().message().ends_with("more than 8 MiB of XML in memory")) << refused.error().message();
    // A node costs at least its own size, so the count cannot pass the limit divided by that size,
    // plus one for the node that goes over.
    EXPECT_LE(budget.used, (8u << 20) / sizeof(docx::Node) + 1);
    // The lower bound catches the opposite mistake, a reader that counts far too much per node and
    // gives up early.
    EXPECT_GT(budget.used, (8u << 20) / sizeof(docx::Node) / 4);

    // Within the budget the tree is whole, and its count grows with it.
    brivane::pkg::xml::NodeBudget small;
    small.byte_limit = 8u << 20;
    auto tree = docx::parse("<a>" + repeated("<b x='1'>t</b>", 1000) + "</a>", small);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->els().size(), 1000u);
    EXPECT_EQ(tree->text(), repeated("t", 1000));
    // Each of the 1000 elements holds one text node, which makes 2000 nodes without the root.
    EXPECT_GE(small.bytes, 2000 * sizeof(docx::Node));
}

TEST(DocxImport, LongDocumentImports) {
    // 25,000 paragraphs as a word processor writes them (300,000 elements and texts) stay within
    // the budget, and equal attributes are shared rather than held by every paragraph and run.
    std::string body;
    // The text of the paragraphs differs by its number while their formatting is the same, which
    // is what the sharing checks below need.
    for (int i = 0; i < 25'000; ++i)
        body += "<w:p><w:pPr><w:spacing w:after='120'/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>P" +
                std::to_string(i) + "</w:t></w:r><w:r><w:t xml:space='preserve'> holds a sentence.</w:t></w:r></w:p>";
    const Imported r = read(body);
    ASSERT_EQ(r.story.paras.size(), 25'000u);
    // The first paragraph is 20 characters, so 22 take in the line feed and the first letter of
    // the next one.
    EXPECT_EQ(r.story.text.str().substr(0, 22), "P0 holds a sentence.\nP");
    // 120 twentieths of a point are 6 points.
    EXPECT_EQ(r.story.paras[0].para->spaceAfter, 6.0);
    // Equal values would not be enough here: the first and the last paragraph must refer to the
    // same attribute object, or memory would grow with the number of paragraphs.
    EXPECT_TRUE(r.story.paras[0].para.shares(r.story.paras[24'999].para));
    EXPECT_EQ(r.story.chars[0].format.over->fontStyle, "Bold");
    // Runs alternate between bold and plain, so the last but one is the bold run of the last
    // paragraph.
    EXPECT_TRUE(r.story.chars[0].format.over.shares(r.story.chars[r.story.chars.size() - 2].format.over));
}

TEST(DocxImport, ManyParagraphsAndEntries) {
    // A long document is built by appending: every paragraph and run arrives, in order.
    std::string body;
    for (int i = 0; i < 100000; ++i) body += "<w:p><w:r><w:t>p</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r></w:p>";
    const Imported r = read(body);
    EXPECT_EQ(r.story.paras.size(), 100000u);
    // Two runs to a paragraph come out only if the line feed between paragraphs joins a run beside
    // it; a run of its own would raise the count.
    EXPECT_EQ(r.story.chars.size(), 200000u);

    // Past the archive's entry bound the reader's text says which bound.
    package_fixtures::Parts parts{{"word/document.xml", package_fixtures::document_xml(p("x"))}};
    // With the document itself this makes 65,537 entries, one more than the bound. The names have
    // to differ, and the contents can be empty.
    for (int i = 0; i < 65536; ++i) parts.emplace_back("e" + std::to_string(i), "");
    EXPECT_EQ(error_of(package(parts, brivane::pkg::ZipWriter::Method::Store)),
              "can't read the file: invalid Zip archive: more than 65536 entries");
}

// A table cell with the given property elements. Empty text still gives a paragraph, so a covered
// cell has the form a word processor writes.
std::string tc(std::string_view props, std::string_view text) {
    return "<w:tc><w:tcPr>" + std::string(props) + "</w:tcPr>" + (text.empty() ? "<w:p/>" : p(text)) + "</w:tc>";
}

TEST(DocxImport, MergedCells) {
    // `grid` lists the slots row by row. A merged cell has its rows and columns after its text, so
    // "tall 3x1" covers three rows of one column, and "-" is a slot that a merge covers.
    struct Case {
        const char* label;
        std::string rows;
        std::size_t columns;
        std::vector<std::string> grid;
    };
    const std::vector<Case> cases = {
        // LibreOffice's "A2 merged | C2": C2 stays under column C.
        {"grid span",
         "<w:tr>" + tc("", "A1") + tc("", "B1") + tc("", "C1") + "</w:tr><w:tr>" +
             tc("<w:gridSpan w:val='2'/>", "A2 merged") + tc("", "C2") + "</w:tr>",
         3,
         {"A1", "B1", "C1", "A2 merged 1x2", "-", "C2"}},
        {"vertical merge",
         "<w:tr>" + tc("", "a") + tc("<w:vMerge w:val='restart'/>", "tall") + "</w:tr><w:tr>" + tc("", "b") +
             tc("<w:vMerge/>", "") + "</w:tr><w:tr>" + tc("", "c") + tc("<w:vMerge w:val='continue'/>", "") +
             "</w:tr><w:tr>" + tc("", "d") + tc("", "e") + "</w:tr>",
         2,
         {"a", "tall 3x1", "b", "-", "c", "-", "d", "e"}},
        {"a block over two rows and two columns",
         "<w:tr>" + tc("<w:gridSpan w:val='2'/><w:vMerge w:val='restart'/>", "X") + tc("", "r") + "</w:tr><w:tr>" +
             tc("<w:gridSpan w:val='2'/><w:vMerge/>", "") + tc("", "s") + "</w:tr>",
         3,
         {"X 2x2", "-", "r", "-", "-", "s"}},
        {"a continuation with nothing above it is a cell of its own",
         "<w:tr>" + tc("<w:vMerge/>", "alone") + "</w:tr>",
         1,
         {"alone"}},
        {"a continuation under a cell of another width is a cell of its own",
         "<w:tr>" + tc("<w:gridSpan w:val='2'/>", "wide") + "</w:tr><w:tr>" + tc("<w:vMerge/>", "n") + tc("", "m") +
             "</w:tr>",
         2,
         {"wide 1x2", "-", "n", "m"}},
        {"cells skipped at the start of a row",
         "<w:tr><w:trPr><w:gridBefore w:val='1'/></w:trPr>" + tc("", "b") + "</w:tr><w:tr>" + tc("", "a") +
             tc("", "b") + "</w:tr>",
         2,
         {"", "b", "a", "b"}},
    };
    for (const Case& c : cases) {
        const Imported r = read("<w:tbl>" + c.rows + "</w:tbl>");
        ASSERT_EQ(r.story.tables.size(), 1u) << c.label;
        const auto& t = *r.story.tables.at(1);
        EXPECT_EQ(t.columns.size(), c.columns) << c.label;
        EXPECT_EQ(package_fixtures::grid(t), c.grid) << c.label;
        // The table's own check has to pass as well, since the texts could match while the merges
        // contradict each other.
        EXPECT_TRUE(t.check()) << c.label;
    }
    // Hidden text under a vertical merge stays in its slot, with a warning.
    const Imported hidden = read("<w:tbl><w:tr>" + tc("<w:vMerge w:val='restart'/>", "top") + "</w:tr><w:tr>" +
                                 tc("<w:vMerge/>", "under") + "</w:tr></w:tbl>");
    // With one column, index 1 is the second row, the slot the merge covers.
    EXPECT_EQ(hidden.story.tables.at(1)->cells[1].text->text, "under");
    EXPECT_EQ(hidden.warnings,
              (std::vector<std::string>{
                  "1 table cell(s) hidden by a merged cell hold text, kept out of sight in the merge"}));
}

// A cell is a full story with paragraph formats, runs, notes and tables of its own. The test puts
// one of each into cells and checks that it lands there and not in the story around the table.
TEST(DocxImport, CellsAreStories) {
    const std::string styles =
        "<w:style w:type='paragraph' w:styleId='CellText'><w:name w:val='Cell Text'/></w:style>"
        "<w:style w:type='character' w:styleId='Strong'><w:name w:val='Strong'/></w:style>";
    const std::string cell =
        "<w:tc><w:p><w:pPr><w:pStyle w:val='CellText'/><w:jc w:val='center'/></w:pPr><w:r><w:t>plain </w:t></w:r>"
        "<w:r><w:rPr><w:rStyle w:val='Strong'/><w:b/></w:rPr><w:t>bold</w:t></w:r>"
        "<w:r><w:footnoteReference w:id='1'/></w:r></w:p><w:p><w:r><w:t>second</w:t></w:r></w:p></w:tc>";
    const Imported r = read("<w:tbl><w:tblGrid><w:gridCol w:w='2000'/></w:tblGrid><w:tr>" + cell + "</w:tr></w:tbl>",
                            styles, "<w:footnote w:id='1'><w:p><w:r><w:t>cell note</w:t></w:r></w:p></w:footnote>");
    const auto& t = *r.story.tables.at(1);
    // The grid column is 2000 twentieths of a point wide, which is 100 points.
    EXPECT_DOUBLE_EQ(t.columns[0].width, 100.0);
    const auto& story = t.cells[0].text;
    // The note's mark stands in the cell's text where it was referenced, before the line feed that
    // starts the second paragraph.
    EXPECT_EQ(story->text, "plain bold" + std::string(NOTE) + "\nsecond");
    EXPECT_EQ(para_styles(story), (std::vector<std::string>{"Cell Text", "[Basic Paragraph]"}));
    EXPECT_EQ(story->paras[0].para->align, brivane::doc::Align::Center);
    // Guards the index below: without a second run the test should stop here instead of reading
    // past the end.
    ASSERT_GE(story->chars.size(), 2u);
    EXPECT_EQ(story->chars[1].format.style, "Strong");
    EXPECT_EQ(story->chars[1].format.over->fontStyle, "Bold");
    ASSERT_EQ(story->notes.size(), 1u);
    EXPECT_EQ(story->notes[0]->text.text, "cell note");
    // The note belongs to the cell, so the outer story must not list it as well.
    EXPECT_TRUE(r.story.notes.empty());
    // The styles the cells use come with the import.
    EXPECT_EQ(names(r.para_styles), (std::vector<std::string>{"Cell Text"}));
    EXPECT_EQ(names(r.char_styles), (std::vector<std::string>{"Strong"}));

    // A nested table is a table in the cell's story.
    const Imported nested =
        read("<w:tbl><w:tr><w:tc><w:tbl><w:tr>" + tc("", "inner") + "</w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>");
    const auto& outer = *nested.story.tables.at(1);
    // The inner table hangs on the story of the cell and not on the outer one. Its id is not
    // checked, hence `begin()`.
    ASSERT_EQ(outer.cells[0].text->tables.size(), 1u);
    EXPECT_EQ(outer.cells[0].text->tables.begin()->second->cells[0].text->text, "inner");
}

// Tables nested `levels` deep, each cell holding "level {i}" and the next table; the innermost
// holds "deep" and a footnote reference.
std::string nested_tables(std::size_t levels) {
    std::string xml = "<w:p><w:r><w:t>deep</w:t></w:r><w:r><w:footnoteReference w:id='1'/></w:r></w:p>";
    // Builds from the inside out: the first round wraps the innermost level and the last one, `i`
    // = 1, the outermost, so the labels count up on the way in.
    for (std::size_t i = levels; i > 0; --i)
        xml = "<w:tbl><w:tr><w:tc>" + p("level " + std::to_string(i)) + xml + "</w:tc></w:tr></w:tbl>";
    return xml;
}

TEST(DocxImport, NestingPastTheModelsLimitBecomesText) {
    using brivane::doc::MAX_NESTING;
    const std::string note = "<w:footnote w:id='1'>" + p("the note") + "</w:footnote>";
    const std::string limit = std::to_string(MAX_NESTING);
    struct Case {
        std::size_t levels;
        std::vector<std::string> warnings;
    };
    // The three cases sit around the limit. One level below it the note still fits. At the limit
    // the tables fit and the note does not. At 60 some tables are too deep too: the 20 in the text
    // is 60 less a limit of 40, so it has to change if `MAX_NESTING` does.
    const Case cases[] = {
        {MAX_NESTING - 1, {}},
        {MAX_NESTING,
         {"1 note(s) nested more than " + limit +
          " levels deep in the Word file became text where they were referenced"}},
        {60,
         {"20 table(s) nested more than " + limit + " levels deep in the Word file became text in the cell around them",
          "1 note(s) nested more than " + limit +
              " levels deep in the Word file became text where they were referenced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const Imported r = read(nested_tables(c.levels), {}, note);
        EXPECT_EQ(r.warnings, c.warnings);
        // A note counts as one level, so all three cases end at exactly the limit: the first
        // reaches it through its footnote, the others through their tables.
        EXPECT_EQ(brivane::doc::nesting_depth(r.story), MAX_NESTING);
        // Down the tables that were built, to the innermost cell: the text of the levels below
        // it, the note's mark or its text.
        const std::size_t built = std::min(c.levels, MAX_NESTING);
        const brivane::doc::Story* story = &r.story;
        for (std::size_t i = 0; i < built; ++i) {
            ASSERT_EQ(story->tables.size(), 1u);
            story = &story->tables.begin()->second->cells[0].text.get();
        }
        std::string want;
        // The innermost cell that was built holds its own label and those of the levels that
        // became text. For 60 levels and a limit of 40 these are "level 40" to "level 60"; in the
        // other cases it is one label.
        for (std::size_t i = built; i <= c.levels; ++i) want += "level " + std::to_string(i) + "\n";
        // Below the limit the reference leaves its mark. At the limit the note's text follows in a
        // paragraph of its own.
        want += built < MAX_NESTING ? "deep" + std::string(NOTE) : "deep\nthe note";
        EXPECT_EQ(story->text, want);
        // The story reads back from its file form.
        const auto text = brivane::json::to_file_text(r.story);
        ASSERT_TRUE(text) << text.error().message();
        EXPECT_TRUE(brivane::json::from_text<brivane::doc::Story>(*text));
    }
}

// Like the `docx` fixture but with a numbering part, which that one has no argument for. The
// styles part is added only when it is given, so the other cases run without one.
std::string numbering_docx(std::string_view body, std::string_view numbering, std::string_view styles = {}) {
    package_fixtures::Parts parts{
        {"word/document.xml", package_fixtures::document_xml(body)},
        {"word/numbering.xml",
         "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
             std::string(numbering) + "</w:numbering>"}};
    if (!styles.empty()) parts.emplace_back("word/styles.xml", package_fixtures::styles_xml(styles));
    return package(parts);
}

// A list paragraph. `num` picks the list by its id, and `level` counts from 0, while the list
// names in the expected rows count levels from 1.
std::string item(std::string_view text, int num, int level) {
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val='" + std::to_string(level) + "'/><w:numId w:val='" +
           std::to_string(num) + "'/></w:numPr></w:pPr><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

TEST(DocxImport, Lists) {
    // Lists 2 and 4 share one definition, and list 4 overrides its start with 7, so it must become
    // a list of its own. List 3 has levels without a number, one of them with a label text. The
    // first bullet is U+F0B7, Symbol's private-use code, which has to arrive as U+2022.
    const std::string numbering =
        "<w:abstractNum w:abstractNumId='1'>"
        "<w:lvl w:ilvl='0'><w:start w:val='1'/><w:numFmt w:val='bullet'/><w:lvlText w:val='\xEF\x82\xB7'/>"
        "<w:pPr><w:ind w:left='720' w:hanging='360'/></w:pPr><w:rPr><w:rFonts w:ascii='Symbol'/></w:rPr></w:lvl>"
        "<w:lvl w:ilvl='1'><w:numFmt w:val='bullet'/><w:lvlText w:val='o'/><w:rPr><w:rFonts w:ascii='Courier "
        "New'/></w:rPr></w:lvl>"
        "</w:abstractNum>"
        "<w:abstractNum w:abstractNumId='2'>"
        "<w:lvl w:ilvl='0'><w:start w:val='3'/><w:numFmt w:val='decimal'/><w:lvlText w:val='%1.'/></w:lvl>"
        "<w:lvl w:ilvl='1'><w:start w:val='1'/><w:numFmt w:val='lowerLetter'/><w:lvlText w:val='%2)'/></w:lvl>"
        "<w:lvl w:ilvl='2'><w:numFmt w:val='ordinal'/><w:lvlText w:val='%3.'/></w:lvl>"
        "</w:abstractNum>"
        "<w:abstractNum w:abstractNumId='3'><w:lvl w:ilvl='0'><w:numFmt w:val='none'/></w:lvl>"
        "<w:lvl w:ilvl='1'><w:numFmt w:val='none'/><w:lvlText w:val='Note:'/><w:suff w:val='space'/></w:lvl>"
        "</w:abstractNum>"
        "<w:num w:numId='1'><w:abstractNumId w:val='1'/></w:num>"
        "<w:num w:numId='2'><w:abstractNumId w:val='2'/></w:num>"
        "<w:num w:numId='3'><w:abstractNumId w:val='3'/></w:num>"
        "<w:num w:numId='4'><w:abstractNumId w:val='2'/><w:lvlOverride w:ilvl='0'><w:startOverride w:val='7'/>"
        "</w:lvlOverride></w:num>";
    // "between" interrupts list 2 without ending it, and "four" returns to its first level after
    // two items of the second. Id 9 is not defined in the numbering part, and id 0 is how Word
    // says "no list".
    const std::string body = item("dot", 1, 0) + item("circle", 1, 1) + item("three", 2, 0) + item("a", 2, 1) +
                             item("b", 2, 1) + p("between") + item("four", 2, 0) + item("a again", 2, 1) +
                             item("ordinal", 2, 2) + item("none", 3, 0) + item("shown", 3, 1) + item("seven", 4, 0) +
                             item("unknown", 9, 0) +
                             "<w:p><w:pPr><w:numPr><w:numId w:val='0'/></w:numPr></w:pPr></w:p>";
    auto r = docx::import(numbering_docx(body, numbering));
    ASSERT_TRUE(r) << r.error().message();
    // The rows print the number style as its integer value, so the expected text is built from the
    // enum and not from fixed digits.
    const std::string A = std::to_string(static_cast<int>(brivane::doc::NumberStyle::Arabic));
    const std::string L = std::to_string(static_cast<int>(brivane::doc::NumberStyle::LowerLetters));
    // The fields are text, list type, list name, start number, number style, bullet and separator.
    // A start appears where the count is set: "three" starts at 3, "four" goes on without one, and
    // "a again" starts over at 1 because an item of the level above came before it.
    EXPECT_EQ(list_rows(r->story), (std::vector<std::string>{
                                       "dot|bullets|Word list 1.1|||\u2022|\t",
                                       "circle|bullets|Word list 1.2|||o|\t",
                                       "three|numbers|Word list 2.1|3|" + A + "||\t",
                                       "a|numbers|Word list 2.2||" + L + "||\t",
                                       "b|numbers|Word list 2.2||" + L + "||\t",
                                       "between||||||",
                                       "four|numbers|Word list 2.1||" + A + "||\t",
                                       "a again|numbers|Word list 2.2|1|" + L + "||\t",
                                       "ordinal|numbers|Word list 2.3||" + A + "||\t",
                                       "none||||||",
                                       "Note: shown||||||",  // a level without a number shows its text
                                       "seven|numbers|Word list 4.1|7|" + A + "||\t",
                                       "unknown||||||",
                                       "||||||",
                                   }));
    // The level's indents, under the paragraph's own.
    EXPECT_EQ(r->story.paras[0].para->leftIndent, 36.0);
    // Left 720 and hanging 360 are 36 and -18 points, taken from the list level as the paragraph
    // has no indents of its own.
    EXPECT_EQ(r->story.paras[0].para->firstLineIndent, -18.0);
    // The ordinal item makes the first warning. "a", "b" and "a again" have a bracket after their
    // number, which makes three. Id 9 makes the last, while id 0 is a choice of the writer and
    // gives none.
    EXPECT_EQ(r->warnings,
              (std::vector<std::string>{
                  "1 list paragraph(s) in the Word file use a numbering format read as arabic numbers",
                  "3 list paragraph(s) are numbered like \"a)\" in the Word file and show their number with a full "
                  "stop instead",
                  "1 list paragraph(s) name a list the Word file does not define and became plain paragraphs",
              }));

    // A paragraph style may put its paragraphs in a list.
    const std::string styles =
        "<w:style w:type='paragraph' w:styleId='ListBullet'><w:name w:val='List Bullet'/>"
        "<w:pPr><w:numPr><w:numId w:val='1'/></w:numPr></w:pPr></w:style>";
    r = docx::import(numbering_docx("<w:p><w:pPr><w:pStyle w:val='ListBullet'/></w:pPr><w:r><w:t>s</w:t></w:r></w:p>",
                                    numbering, styles));
    ASSERT_TRUE(r);
    // The style names no level, so its paragraph lands on the first one, shown as 1.1.
    EXPECT_EQ(list_rows(r->story), (std::vector<std::string>{"s|bullets|Word list 1.1|||\u2022|\t"}));
}

TEST(DocxImport, ListLabelsAndSeparators) {
    // One level each: its format, level text and suffix; what the paragraph shows, and the
    // label form named in a warning when the list attributes cannot hold it.
    struct Case {
        std::string format, text, suffix;
        std::string type, separator, bullet, unheld;
    };
    // A number followed by a full stop is the form the list attributes can hold, so those cases
    // expect no warning. For the others the paragraph stays numbered and the warning quotes the
    // label as it would read for the first item. An empty bullet text becomes U+2022.
    const std::vector<Case> cases = {
        {"decimal", "%1.", "", "numbers", "\t", "", ""},
        {"lowerLetter", "%1.", "space", "numbers", " ", "", ""},
        {"upperRoman", "%1.", "nothing", "numbers", "", "", ""},
        {"lowerLetter", "%1)", "", "numbers", "\t", "", "a)"},
        {"decimal", "(%1)", "", "numbers", "\t", "", "(1)"},
        {"lowerRoman", "%1", "", "numbers", "\t", "", "i"},
        {"decimal", "Step %1.", "", "numbers", "\t", "", "Step 1."},
        {"bullet", "\xE2\x80\x93", "space", "bullets", " ", "\u2013", ""},
        {"bullet", "", "", "bullets", "\t", "\u2022", ""},
    };
    for (const Case& c : cases) {
        // An empty suffix leaves the element out altogether, which tests the default, a tab.
        std::string suffix = c.suffix.empty() ? "" : "<w:suff w:val='" + c.suffix + "'/>";
        const std::string numbering = "<w:abstractNum w:abstractNumId='1'><w:lvl w:ilvl='0'><w:numFmt w:val='" +
                                      c.format + "'/>" + suffix + "<w:lvlText w:val='" + c.text +
                                      "'/></w:lvl></w:abstractNum><w:num w:numId='1'><w:abstractNumId "
                                      "w:val='1'/></w:num>";
        auto r = docx::import(numbering_docx(item("x", 1, 0), numbering));
        ASSERT_TRUE(r) << c.text;
        const auto& a = *r->story.paras[0].para;
        const auto type = a.listType.value_or(brivane::doc::ListType::None);
        // Turned into words so that a failure prints the type by name.
        EXPECT_EQ(type == brivane::doc::ListType::Bullets   ? "bullets"
                  : type == brivane::doc::ListType::Numbers ? "numbers"
                                                            : "none",
                  c.type)
            << c.text;
        EXPECT_EQ(a.listSeparator, c.separator) << c.text;
        // The bullet is compared just for the bullet cases; the numbered ones leave this column
        // empty.
        if (!c.bullet.empty()) {
            EXPECT_EQ(a.bulletChar, c.bullet) << c.text;
        }
        std::vector<std::string> want;
        if (!c.unheld.empty())
            want.push_back("1 list paragraph(s) are numbered like \"" + c.unheld +
                           "\" in the Word file and show their number with a full stop instead");
        EXPECT_EQ(r->warnings, want) << c.text;
    }
    // Two levels' numbers in one label.
    const std::string two =
        "<w:abstractNum w:abstractNumId='1'><w:lvl w:ilvl='0'><w:lvlText w:val='%1.'/></w:lvl>"
        "<w:lvl w:ilvl='1'><w:numFmt w:val='lowerRoman'/><w:lvlText w:val='%1.%2.'/></w:lvl></w:abstractNum>"
        "<w:num w:numId='1'><w:abstractNumId w:val='1'/></w:num>";
    auto r = docx::import(numbering_docx(item("a", 1, 0) + item("b", 1, 1), two));
    ASSERT_TRUE(r);
    // Only the second level is reported: its label joins the numbers of both levels, while the
    // first is a plain "1.". That level names no format and is read as decimal.
    EXPECT_EQ(r->warnings, std::vector<std::string>{"1 list paragraph(s) are numbered like \"1.i.\" in the Word file "
                                                    "and show their number with a full stop instead"});
}

TEST(DocxImport, StylesOfOneName) {
    // Word tells styles apart by id, so three paragraph styles may share the name "Quote". Here
    // the name is the key, and the later ones have to be renamed.
    const std::string styles =
        "<w:style w:type='paragraph' w:styleId='QuoteA'><w:name w:val='Quote'/></w:style>"
        "<w:style w:type='paragraph' w:styleId='QuoteB'><w:name w:val='Quote'/><w:rPr><w:i/></w:rPr></w:style>"
        "<w:style w:type='paragraph' w:styleId='QuoteC'><w:name w:val='Quote'/><w:basedOn w:val='QuoteB'/></w:style>"
        "<w:style w:type='character' w:styleId='QuoteChar'><w:name w:val='Quote'/></w:style>";
    const std::string body =
        "<w:p><w:pPr><w:pStyle w:val='QuoteA'/></w:pPr></w:p>"
        "<w:p><w:pPr><w:pStyle w:val='QuoteB'/></w:pPr></w:p>"
        "<w:p><w:pPr><w:pStyle w:val='QuoteC'/></w:pPr><w:r><w:rPr><w:rStyle w:val='QuoteChar'/>"
        "</w:rPr><w:t>c</w:t></w:r></w:p>";
    const Imported r = read(body, styles);
    // The paragraphs must follow the renaming; with the name from the file all three would point
    // to the first style.
    EXPECT_EQ(para_styles(r.story), (std::vector<std::string>{"Quote", "Quote (2)", "Quote (3)"}));
    EXPECT_EQ(names(r.para_styles), (std::vector<std::string>{"Quote", "Quote (2)", "Quote (3)"}));
    EXPECT_EQ(r.para_styles[1].chars.fontStyle, "Italic");
    // The base is given by id, and QuoteB is now "Quote (2)", so the reference has to use the new
    // name.
    EXPECT_EQ(r.para_styles[2].based_on, "Quote (2)");
    // Character styles have names of their own.
    EXPECT_EQ(names(r.char_styles), (std::vector<std::string>{"Quote"}));
    // The character style took the same name without a clash, so it is not among the two counted.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"2 style(s) had the name of an earlier style and were imported "
                                                    "under a new name: \"Quote (2)\", \"Quote (3)\""}));
}

TEST(DocxImport, SkippedContentIsCounted) {
    // Puts one of each kind of skipped content beside text in wrappers that must be read through.
    // The header and footer references stand in two places, in the section properties of a
    // paragraph and in those of the body, and make three together.
    const Imported r = read(
        "<w:p><w:pPr><w:sectPr><w:headerReference w:type='default'/></w:sectPr></w:pPr><w:r><w:t>a</w:t>"
        "<w:commentReference w:id='0'/></w:r><w:sdt><w:sdtContent><w:r><w:t>b</w:t></w:r>"
        "</w:sdtContent></w:sdt><w:oMath><w:r><w:t>x</w:t></w:r></w:oMath><w:moveFrom><w:r><w:t>gone</w:t></w:r>"
        "</w:moveFrom><w:moveTo><w:r><w:t>c</w:t></w:r></w:moveTo><w:dir><w:r><w:ptab/><w:t>d</w:t></w:r></w:dir>"
        "<w:r><mc:AlternateContent xmlns:mc='urn:mc'/></w:r></w:p>"
        "<w:customXml><w:p><w:r><w:t>e</w:t></w:r></w:p></w:customXml><w:altChunk/>"
        "<w:sectPr><w:headerReference w:type='first'/><w:footerReference w:type='default'/></w:sectPr>");
    // The text of inline content controls, moves, direction marks and block custom markup is kept.
    EXPECT_EQ(r.story.text, "abc\td\ne");
    // The equation's "x" and the moved-away text are missing from the story, but only the equation
    // is reported, since the moved text arrives at its new place. The alternate content counts as
    // a drawing.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"Images and drawings in the Word file were not imported (place "
                                                    "them separately).",
                                                    "3 header(s) and footer(s) in the Word file were not imported",
                                                    "1 equation(s) in the Word file were not imported",
                                                    "1 embedded document(s) in the Word file were not imported",
                                                    "1 comment(s) in the Word file were not imported"}));
}

TEST(DocxImport, Endnotes) {
    // Endnote 1 is referenced twice, id 0 is the separator that Word keeps among the notes, and id
    // 7 does not exist. The footnote reference at the end shows that the two kinds of note are
    // kept apart.
    const std::string body =
        "<w:p><w:r><w:t>a</w:t><w:endnoteReference w:id='1'/><w:t>b</w:t><w:endnoteReference w:id='1'/>"
        "<w:endnoteReference w:id='0'/><w:endnoteReference w:id='7'/><w:footnoteReference w:id='1'/></w:r></w:p>";
    const std::string notes =
        "<w:footnote w:id='1'><w:p><w:r><w:t>foot</w:t><w:endnoteReference w:id='2'/></w:r>"
        "</w:p></w:footnote>";
    // Note 2 is referenced only from inside the footnote, so its text must not turn up anywhere.
    const std::string endnotes =
        "<w:endnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:endnote w:type='separator' w:id='0'><w:p><w:r><w:t>SEP</w:t></w:r></w:p></w:endnote>"
        "<w:endnote w:id='1'><w:p><w:r><w:t>end one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p></w:endnote>"
        "<w:endnote w:id='2'><w:p><w:r><w:t>never</w:t></w:r></w:p></w:endnote></w:endnotes>";
    // `read` has no argument for endnotes, so the package is put together by hand and the story
    // check is made below.
    auto r = docx::import(package({{"word/document.xml", package_fixtures::document_xml(body)},
                                   {"word/footnotes.xml", package_fixtures::footnotes_xml(notes)},
                                   {"word/endnotes.xml", endnotes}}));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->story.check());
    // Each endnote once at its first reference; separators and unknown ids add nothing.
    EXPECT_EQ(r->story.text,
              "a\xEE\x80\x8F"
              "b" +
                  std::string(NOTE));
    // The second reference to the same endnote adds neither a mark nor a copy of the note.
    ASSERT_EQ(r->story.endnotes.size(), 1u);
    // The paragraphs of a note are joined by a line feed, without one at the end.
    EXPECT_EQ(r->story.endnotes[0]->text.text, "end one\ntwo");
    ASSERT_EQ(r->story.notes.size(), 1u);
    EXPECT_EQ(r->story.notes[0]->text.text, "foot");
    EXPECT_EQ(r->warnings, std::vector<std::string>{"1 endnote reference(s) inside footnotes and endnotes in the "
                                                    "Word file were not imported"});
}

TEST(DocxImport, SymbolsAndCarriageReturns) {
    struct Case {
        std::string run, text;
        std::size_t unmapped;
    };
    // A code may be written in the private-use range or as a plain byte: F0B7 and 00AE both find
    // their entry in the Symbol table. Wingdings has none for 4A, so that character is kept and
    // counted. A surrogate cannot be written as a character and becomes U+FFFD, also counted. A
    // code that is missing or is no number adds nothing and is not counted.
    const std::vector<Case> cases = {
        {"<w:sym w:font='Symbol' w:char='F0B7'/>", "\u2022", 0},
        {"<w:sym w:font='Wingdings' w:char='F0FC'/>", "\u2714", 0},
        {"<w:sym w:font='Symbol' w:char='00AE'/>", "\u2192", 0},
        {"<w:sym w:font='Wingdings' w:char='F04A'/>", "\uF04A", 1},
        {"<w:sym w:font='Symbol' w:char='E009'/>", "\uFFFD", 1},  // a story mark cannot come from the file
        {"<w:sym w:font='Symbol' w:char='D800'/>", "\uFFFD", 1},
        {"<w:sym w:font='Symbol' w:char='zz'/><w:sym w:font='Symbol'/>", "", 0},
        {"<w:t>a</w:t><w:cr/><w:t>b</w:t>", "a\u2028b", 0},
    };
    for (const Case& c : cases) {
        const Imported r = read("<w:p><w:r>" + c.run + "</w:r></w:p>");
        EXPECT_EQ(r.story.text, c.text) << c.run;
        // Stays empty when every character was mapped, so the comparison also fails on a warning
        // that should not be there.
        std::vector<std::string> want;
        if (c.unmapped > 0)
            want.push_back(std::to_string(c.unmapped) +
                           " symbol font character(s) in the Word file have no Unicode equivalent here and were kept "
                           "as written");
        EXPECT_EQ(r.warnings, want) << c.run;
    }
}

}  // namespace docx_test
