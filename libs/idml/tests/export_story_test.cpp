/*
 * Builds small stories by hand, exports them through Ex::story_paras and checks the elements that
 * come back. Strings with brace marks become story text and runs, and a test then fills the side
 * lists (notes, anchors, xrefs and so on) from which marks take their entries in order. Results
 * are compared as a sketch, which keeps the structure and drops most attributes, or as written XML
 * where the attributes matter. Many tests also pass the elements through linted and expect an
 * empty string. An Ex carries its identifier counter and collected lists from call to call, so
 * expectations such as u101 hold only for a newly built one.
 */
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "export_helpers.h"
#include "geom/shapes.h"
#include "idml/export.h"
#include "json/record.h"
#include "json/utf8.h"

namespace export_story_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;

// Text with its marks spelt out: "{page}" for the page break and so on.
std::string spelt(std::string_view text) {
    // Each name ends in its closing brace, so no name is the beginning of another and the order of
    // the entries does not affect which one matches.
    static const std::pair<std::string_view, char32_t> MARKS[] = {
        {"{pn}", 0xE000},     {"{sec}", 0xE001},    {"{col}", 0xE002},  {"{frame}", 0xE003}, {"{page}", 0xE004},
        {"{indent}", 0xE005}, {"{rtab}", 0xE006},   {"{next}", 0xE007}, {"{prev}", 0xE008},  {"{table}", 0xE009},
        {"{fn}", 0xE00A},     {"{anchor}", 0xE00B}, {"{xref}", 0xE00C}, {"{index}", 0xE00D}, {"{obj}", 0xE00E},
        {"{en}", 0xE00F},     {"{ed}", 0xE010},     {"{var}", 0xE100},  {"{lsep}", 0x2028},
    };
    std::string out;
    // The header has no increment: each pass moves i by the whole name of a mark or by one byte.
    // "a{pn}b" thus becomes a, U+E000 and b, five bytes in UTF-8.
    for (std::size_t i = 0; i < text.size();) {
        bool mark = false;
        for (const auto& [name, c] : MARKS)
            if (text.substr(i).starts_with(name)) {
                json::utf8::append(out, c);
                i += name.size();
                mark = true;
                break;
            }
        // Bytes that start no known mark are copied as they are, so a misspelt name stays in the
        // text with its braces. Multi-byte characters survive the bytewise copy, since no byte
        // inside one equals an ASCII brace.
        if (!mark) out += text[i++];
    }
    return out;
}

// Bad JSON is reported without ending the test: EXPECT_TRUE records the failure together with the
// input, and a default format is returned so the caller can go on. The fatal ASSERT macros need a
// function returning void, which this is not.
doc::CharFormat format(std::string_view json_text) {
    auto f = json::from_text<doc::CharFormat>(json_text);
    EXPECT_TRUE(f.has_value()) << json_text;
    return f ? *f : doc::CharFormat{};
}

// One run of a story: its text (marks spelt out) and its format as JSON.
struct Seg {
    std::string text;
    // A Seg given only its text gets this format, which a sketch shows as a bare CSR.
    std::string format = R"({"style": "[None]"})";
};

// A story of these runs, every paragraph in the default format; side lists left to the test.
doc::Story story_of(const std::vector<Seg>& runs) {
    // The runs and paragraph formats that come with the new story are cleared and rebuilt below,
    // so that both agree with the text appended here.
    doc::Story s = doc::Story::new_(doc::StoryId{1});
    s.chars.clear();
    std::string all;
    for (const Seg& r : runs) {
        const std::string t = spelt(r.text);
        all += t;
        // The length is that of the spelt text in bytes, not of the input: "{pn}" is four
        // characters in the test but counts as three. Using r.text.size() would leave the runs out
        // of step with the text.
        s.chars.push_back(doc::CharRun{t.size(), format(r.format)});
    }
    s.text += all;
    // A call with no runs at all still yields a story with one run.
    if (s.chars.empty()) s.chars.push_back(doc::CharRun{});
    s.paras.clear();
    // The bound is inclusive because n newlines separate n + 1 paragraphs: "a\nb" gets two
    // formats, an empty text gets one, and "a\n" gets two, the last for the empty paragraph after
    // the newline.
    for (std::size_t i = 0; i <= doc::count_char(all, U'\n'); ++i) s.paras.push_back(doc::ParaFormat{});
    return s;
}

// The structure of elements in short: names (the two range kinds as PSR and CSR), the break
// type, position and style of a range when set, texts in quotes, instructions as written.
std::string sketch(const Node& n);
// Calls the Node overload for its children, which calls back here for nested elements; hence the
// declaration ahead of both.
std::string sketch(const El& e) {
    std::string out = e.name == "ParagraphStyleRange" ? "PSR" : e.name == "CharacterStyleRange" ? "CSR" : e.name;
    std::string shown;
    // Attributes outside these three are dropped, and so is the "No character style" value. A bare
    // CSR in an expected string therefore means no named style and no Position, while other
    // attributes may still be present. Shown attributes keep the order they have in the element.
    for (const auto& [key, value] : e.attrs)
        if (key == "ParagraphBreakType" || key == "Position" ||
            (key == "AppliedCharacterStyle" && value != "CharacterStyle/$ID/[No character style]"))
            shown += (shown.empty() ? "" : ",") + key + "=" + value;
    if (!shown.empty()) out += "[" + shown + "]";
    // An element without children has no braces, so "PSR{CSR}" is a paragraph whose one range is
    // empty, as for a new story.
    if (e.children.empty()) return out;
    out += "{";
    for (std::size_t i = 0; i < e.children.size(); ++i) out += (i ? " " : "") + sketch(e.children[i]);
    return out + "}";
}
// An empty text node still appears, as a pair of quotes with nothing between them; the tests with
// an empty footnote separator rely on that.
std::string sketch(const Node& n) {
    if (const auto* t = std::get_if<Node::Text>(&n.value)) return "'" + t->text + "'";
    if (const auto* p = std::get_if<Node::Pi>(&n.value)) return "<?" + p->target + " " + p->content + "?>";
    if (const auto* e = std::get_if<El>(&n.value)) return sketch(*e);
    // Reached for any node kind other than the three above, so an unexpected kind shows up as a
    // mismatch in the comparison.
    return "?";
}
std::string sketch(const std::vector<El>& list) {
    std::string out;
    for (const El& e : list) out += (out.empty() ? "" : " ") + sketch(e);
    return out;
}

// The story's elements in a "Story" of a story part, as xmllint sees it.
std::string linted(const std::vector<El>& paras) {
    // The elements are siblings with no common parent, so they need the package root and a Story
    // around them to form one XML document. They are copied in, and the caller can go on
    // inspecting its list.
    El root = pkg_root("Story");
    El story("Story");
    for (const El& e : paras) story.children.emplace_back(e);
    root.children.emplace_back(std::move(story));
    return lint(part_text(root));
}

// With nextId at 0, a new Ex that has drawn no identifier has its counter at 256, and the first
// identifier drawn is u101: hexadecimal 101 is 257. The literal identifiers in the tests below
// count from there.
std::shared_ptr<doc::Document> plain_document() {
    auto d = std::make_shared<doc::Document>();
    d->nextId = 0;
    return d;
}

// The cell's story is replaced as a whole, so an empty text gives a cell with one empty paragraph,
// sketched as "Cell{PSR{CSR}}".
doc::Table one_cell_table(std::uint64_t id, std::string_view text) {
    doc::Table t = doc::Table::new_(id, 1, 1, 0, 0, 100);
    t.cells[0].text = doc::Story::with_text(doc::StoryId{0}, text, doc::ParaFormat{});
    return t;
}

// A table paragraph: its format names table `id`, held by the story.
void anchor_table(doc::Story& s, std::size_t para, doc::Table table) {
    // The paragraph and the map must use the same id, since the paragraph refers to its table only
    // by number. The index counts paragraphs from 0 and must already exist; the text needs its own
    // {table} mark in that paragraph.
    s.paras.mut(para).table = table.id;
    s.tables[table.id] = doc::make_shared_part<doc::Table>(std::move(table));
}

// The two formats leave different traces in a sketch: EM names a style and shows
// AppliedCharacterStyle, SUB names none and shows only its Position.
const char* const EM = R"({"style": "Em"})";
const char* const SUB = R"({"style": "[None]", "over": {"position": "subscript"}})";

// Pins down how runs and paragraphs cut each other: a range ends wherever either ends, and
// neighbouring runs with equal formats are not merged. The newline becomes a Br inside the range
// of the run that covers it.
TEST(ExportStoryText, Paragraphs) {
    struct Case {
        const char* label;
        std::vector<Seg> runs;
        std::string want;
    };
    // An empty paragraph has no text to pick a run by. In "a\n" + "\nb" the second paragraph
    // starts at byte 2, where the first run ends, and takes that run's format although its newline
    // lies in the next one. At byte 0 a zero-length run does not count, so the run going on from
    // there is taken. Page, column and frame breaks get a range of their own with a Br, beside the
    // Br of a real newline.
    const Case cases[] = {
        {"new empty story", {{""}}, "PSR{CSR}"},
        {"two paragraphs", {{"a\nb"}}, "PSR{CSR{Content{'a'} Br}} PSR{CSR{Content{'b'}}}"},
        {"paragraph over two runs",
         {{"a", EM}, {"b\nc"}},
         "PSR{CSR[AppliedCharacterStyle=CharacterStyle/Em]{Content{'a'}} CSR{Content{'b'} Br}} PSR{CSR{Content{'c'}}}"},
        {"equal neighbours stay apart", {{"a"}, {"b"}}, "PSR{CSR{Content{'a'}} CSR{Content{'b'}}}"},
        {"run ending at a paragraph end",
         {{"a", EM}, {"\nb"}},
         "PSR{CSR[AppliedCharacterStyle=CharacterStyle/Em]{Content{'a'} Br}} PSR{CSR{Content{'b'}}}"},
        {"empty paragraph takes the run ending at its start",
         {{"a\n", EM}, {"\nb"}},
         "PSR{CSR[AppliedCharacterStyle=CharacterStyle/Em]{Content{'a'} Br}} "
         "PSR{CSR[AppliedCharacterStyle=CharacterStyle/Em]{Br}} PSR{CSR{Content{'b'}}}"},
        {"empty first paragraph takes the run going on",
         {{"", EM}, {"\nb", SUB}},
         "PSR{CSR[Position=Subscript]{Br}} PSR{CSR[Position=Subscript]{Content{'b'}}}"},
        {"empty last paragraph takes the run ending there",
         {{"a\n", EM}},
         "PSR{CSR[AppliedCharacterStyle=CharacterStyle/Em]{Content{'a'} Br}} "
         "PSR{CSR[AppliedCharacterStyle=CharacterStyle/Em]}"},
        {"page number between letters", {{"a{pn}b"}}, "PSR{CSR{Content{'a' <?ACE 18?> 'b'}}}"},
        {"instructions",
         {{"{next}{prev}{sec}x{indent}{rtab}"}},
         "PSR{CSR{Content{<?ACE 18?> <?ACE 18?> <?ACE 19?> 'x' <?ACE 7?> <?ACE 8?>}}}"},
        {"the example",
         {{"Ab{page}c\n"}},
         "PSR{CSR{Content{'Ab'}} CSR[ParagraphBreakType=NextPage]{Br} CSR{Content{'c'} Br}} PSR{CSR}"},
        {"column break opening a paragraph",
         {{"{col}a"}},
         "PSR{CSR[ParagraphBreakType=NextColumn]{Br} CSR{Content{'a'}}}"},
        {"frame break closing the text",
         {{"a{frame}"}},
         "PSR{CSR{Content{'a'}} CSR[ParagraphBreakType=NextFrame]{Br}}"},
        {"break closing a paragraph",
         {{"a{page}\nb"}},
         "PSR{CSR{Content{'a'}} CSR[ParagraphBreakType=NextPage]{Br} CSR{Br}} PSR{CSR{Content{'b'}}}"},
        {"endnote and editorial marks vanish", {{"a{en}b{ed}c"}}, "PSR{CSR{Content{'abc'}}}"},
        {"a text variable is its instance; a line break stays text",
         {{"a{var}{lsep}b\tc"}},
         "PSR{CSR{Content{'a'} TextVariableInstance Content{'\xE2\x80\xA8"
         "b\tc'}}}"},
        {"a mark without its table", {{"{table}\nb"}}, "PSR{CSR{Br}} PSR{CSR{Content{'b'}}}"},
        {"marks without their entries",
         {{"a{fn}b{anchor}c{xref}d{index}e{obj}f"}},
         "PSR{CSR{Content{'a'}} CSR{Content{'b'} Content{'c'}} CSR{Content{'d'} Content{'e'} Content{'f'}}}"},
        {"a run over two paragraphs in a style",
         {{"a\nb", SUB}},
         "PSR{CSR[Position=Subscript]{Content{'a'} Br}} PSR{CSR[Position=Subscript]{Content{'b'}}}"},
    };
    for (const Case& c : cases) {
        // A new Ex for each case keeps the counter check below independent of the cases before it.
        Ex ex(plain_document(), false);
        const std::vector<El> paras = ex.story_paras(story_of(c.runs));
        EXPECT_EQ(sketch(paras), c.want) << c.label;
        EXPECT_EQ(linted(paras), "") << c.label;
        // No identifier drawn, but the one of a variable's instance.
        const bool instance = std::string_view(c.want).find("TextVariableInstance") != std::string_view::npos;
        EXPECT_EQ(ex.counter, instance ? 257u : 256u) << c.label;
    }
}

// Compares the full written XML, since a sketch would hide paragraph styles and indents.
TEST(ExportStoryText, WholeElements) {
    doc::Story s = story_of({{"a\n"}, {"b", EM}});
    // The colon in the name must be escaped in the reference: it is character 3a in hexadecimal,
    // so "Head:1" is expected as "Head%3a1".
    s.paras.mut(1).style = "Head:1";
    s.paras.mut(1).para.mut().leftIndent = 12;
    Ex ex(plain_document(), false);
    std::string out;
    for (const El& e : ex.story_paras(s)) out += written(e);
    EXPECT_EQ(out,
              "<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/$ID/NormalParagraphStyle\">\n"
              "\t<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\">\n"
              "\t\t<Content>a</Content>\n"
              "\t\t<Br/>\n"
              "\t</CharacterStyleRange>\n"
              "</ParagraphStyleRange>\n"
              "<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/Head%3a1\" LeftIndent=\"12\">\n"
              "\t<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/Em\">\n"
              "\t\t<Content>b</Content>\n"
              "\t</CharacterStyleRange>\n"
              "</ParagraphStyleRange>\n");
}

TEST(ExportStoryText, AppliedStyles) {
    Ex ex(plain_document(), false);
    // An empty style name and "[None]" both map to the built-in "No character style". The slash
    // between group and style is written as an escaped colon, which gives "Group%3aEm".
    const std::pair<const char*, const char*> chars[] = {
        {R"({"style": ""})", "CharacterStyle/$ID/[No character style]"},
        {R"({"style": "[None]"})", "CharacterStyle/$ID/[No character style]"},
        {R"({"style": "Group/Em"})", "CharacterStyle/Group%3aEm"},
    };
    for (const auto& [f, want] : chars) EXPECT_EQ(ex.csr_el(format(f)).get("AppliedCharacterStyle"), want) << f;

    // Paragraph 0 keeps the default format and must map to NormalParagraphStyle, which differs
    // from the explicit "[No Paragraph Style]" set on paragraph 1.
    doc::Story s = story_of({{"a\nb\nc"}});
    s.paras.mut(1).style = "[No Paragraph Style]";
    s.paras.mut(2).style = "Body";
    const std::vector<El> paras = ex.story_paras(s);
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(paras[0].get("AppliedParagraphStyle"), "ParagraphStyle/$ID/NormalParagraphStyle");
    EXPECT_EQ(paras[1].get("AppliedParagraphStyle"), "ParagraphStyle/$ID/[No paragraph style]");
    EXPECT_EQ(paras[2].get("AppliedParagraphStyle"), "ParagraphStyle/Body");
}

// The text has three paragraphs but only one format is left. The others fall back to the default
// format; they do not repeat the last one, so "Body" stays on paragraph 0 alone.
TEST(ExportStoryText, FewerFormatsThanParagraphs) {
    doc::Story s = story_of({{"a\n{table}\nc"}});
    s.paras.clear();
    s.paras.push_back(doc::ParaFormat{});
    s.paras.mut(0).style = "Body";
    // The table is in the story, yet no paragraph format names id 5 any more, so the mark finds
    // nothing and its paragraph is exported as a lone Br.
    s.tables[5] = doc::make_shared_part<doc::Table>(one_cell_table(5, "x"));
    Ex ex(plain_document(), false);
    const std::vector<El> paras = ex.story_paras(s);
    EXPECT_EQ(sketch(paras), "PSR{CSR{Content{'a'} Br}} PSR{CSR{Br}} PSR{CSR{Content{'c'}}}");
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(paras[2].get("AppliedParagraphStyle"), "ParagraphStyle/$ID/NormalParagraphStyle");
}

TEST(ExportStoryText, RunsThatDoNotTileTheText) {
    // A story that fails the consistency check still gives well-formed elements: text outside
    // every run is left out, a character cut by a run boundary becomes U+FFFD.
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::size_t> runs;
        std::string want;
    };
    // Newlines are kept even where no run covers them, so the paragraph count stays right: with
    // one run of 1 byte over "abc\nd", the "bc" and "d" go but the first Br stays. A run of 10
    // over 2 bytes is cut at the end of the text. Two runs of 1 byte split a two-byte character,
    // and each half becomes its own U+FFFD.
    const Case cases[] = {
        {"no runs", "ab\nc", {}, "PSR{CSR{Br}} PSR{CSR}"},
        {"runs ending early", "abc\nd", {1}, "PSR{CSR{Content{'a'} Br}} PSR{CSR}"},
        {"run beyond the text", "ab", {10}, "PSR{CSR{Content{'ab'}}}"},
        {"boundary inside a character",
         "\xC3\xA9",
         {1, 1},
         "PSR{CSR{Content{'\xEF\xBF\xBD'}} CSR{Content{'\xEF\xBF\xBD'}}}"},
    };
    for (const Case& c : cases) {
        doc::Story s = story_of({{c.text}});
        // The runs story_of built fit the text exactly, so they are replaced here by lengths that
        // need not add up to its size.
        s.chars.clear();
        for (std::size_t len : c.runs) s.chars.push_back(doc::CharRun{len, doc::CharFormat{}});
        Ex ex(plain_document(), false);
        const std::vector<El> paras = ex.story_paras(s);
        EXPECT_EQ(sketch(paras), c.want) << c.label;
        EXPECT_EQ(linted(paras), "") << c.label;
    }
}

// The table goes inside the character range, before the Br that ends its paragraph, and the cell's
// story is exported by the same paragraph rules within Cell.
TEST(ExportStoryText, TableParagraph) {
    doc::Story s = story_of({{"a\n{table}\n"}});
    anchor_table(s, 1, one_cell_table(0x21, "x"));
    Ex ex(plain_document(), false);
    const std::vector<El> paras = ex.story_paras(s);
    EXPECT_EQ(sketch(paras),
              "PSR{CSR{Content{'a'} Br}} PSR{CSR{Table{Row Column Cell{PSR{CSR{Content{'x'}}}}} Br}} PSR{CSR}");
    EXPECT_EQ(linted(paras), "");
}

// ---- notes, anchors, cross-references, index markers and anchored objects

std::shared_ptr<doc::Footnote> note(std::uint64_t id, doc::Story text) {
    auto n = std::make_shared<doc::Footnote>();
    n->id = id;
    n->text = std::move(text);
    return n;
}

TEST(ExportStoryMarks, Footnotes) {
    // The mark is in paragraph 0 of the note, so the note opens with a table and has no text in
    // front to carry its number.
    const auto with_table = [] {
        doc::Story t = story_of({{"{table}\nx"}});
        anchor_table(t, 0, one_cell_table(3, ""));
        return t;
    };
    // Neither anchor 9 nor the format "Nope" exists in the plain document, which is why the source
    // shows two question marks.
    const auto only_xref = [] {
        doc::Story t = story_of({{"{xref}"}});
        t.xrefs.push_back(doc::make_shared_part<doc::CrossRef>(doc::CrossRef{9, "Nope"}));
        return t;
    };
    // A font on the paragraph adds a Properties child ahead of the first range, so the number must
    // go into the first character range and not simply into the first child.
    const auto styled = [] {
        doc::Story t = story_of({{"abc"}});
        t.paras.mut(0).chars.mut().fontFamily = "Serif";
        return t;
    };
    struct Case {
        const char* label;
        doc::Story note;
        std::string want;  // the footnote element
    };
    // The number instruction and the tab open the note's first character range, ahead of its text,
    // table or break. When the paragraph directly holds only a cross-reference source, neither is
    // expected. The backslash in the two question marks stops them and the quote after them from
    // being read as a trigraph; the string value is unchanged.
    const Case cases[] = {
        {"empty", story_of({{""}}), "Footnote{PSR{CSR{Content{<?ACE 4?> '\t'}}}}"},
        {"text", story_of({{"abc"}}), "Footnote{PSR{CSR{Content{<?ACE 4?> '\t' 'abc'}}}}"},
        {"paragraph properties passed over", styled(),
         "Footnote{PSR{Properties{AppliedFont{'Serif'}} CSR{Content{<?ACE 4?> '\t' 'abc'}}}}"},
        {"opening with a table", with_table(),
         "Footnote{PSR{CSR{Content{<?ACE 4?> '\t'} Table{Row Column Cell{PSR{CSR}}} Br}} PSR{CSR{Content{'x'}}}}"},
        {"only a cross-reference", only_xref(), "Footnote{PSR{CrossReferenceSource{CSR{Content{'?\?'}}}}}"},
        {"opening with a break", story_of({{"{page}a"}}),
         "Footnote{PSR{CSR[ParagraphBreakType=NextPage]{Content{<?ACE 4?> '\t'} Br} CSR{Content{'a'}}}}"},
    };
    for (const Case& c : cases) {
        // The mark sits in the middle of one run, so that run must come out as three ranges: the
        // text before, a range holding the note, and the text after.
        doc::Story s = story_of({{"a{fn}b"}});
        s.notes.push_back(note(1, c.note));
        Ex ex(plain_document(), false);
        const std::vector<El> paras = ex.story_paras(s);
        ASSERT_EQ(paras.size(), 1u) << c.label;
        ASSERT_EQ(paras[0].children.size(), 3u) << c.label << ": " << sketch(paras);
        EXPECT_EQ(sketch(paras[0].children[0]), "CSR{Content{'a'}}") << c.label;
        // The run itself has no position; Superscript comes from the document's footnote options,
        // which this test leaves at their defaults.
        EXPECT_EQ(sketch(paras[0].children[1]), "CSR[Position=Superscript]{" + c.want + "}") << c.label;
        EXPECT_EQ(sketch(paras[0].children[2]), "CSR{Content{'b'}}") << c.label;
        EXPECT_EQ(linted(paras), "") << c.label;
    }
}

TEST(ExportStoryMarks, FootnoteReferencePosition) {
    struct Case {
        doc::Position ref;
        const char* run;
        std::string want;  // the attributes of the reference range
    };
    // The document's reference position replaces the run's own, except that Normal leaves the run
    // as it is: Subscript stays in the second case. Other overrides survive either way, as the
    // point size of 7 does in the last.
    const Case cases[] = {
        {doc::Position::Superscript, SUB,
         "AppliedCharacterStyle=CharacterStyle/$ID/[No character style] Position=Superscript"},
        {doc::Position::Normal, SUB,
         "AppliedCharacterStyle=CharacterStyle/$ID/[No character style] Position=Subscript"},
        {doc::Position::Normal, R"({"style": "[None]"})",
         "AppliedCharacterStyle=CharacterStyle/$ID/[No character style]"},
        {doc::Position::OtNumerator, R"({"style": "Em", "over": {"position": "subscript", "size": 7}})",
         "AppliedCharacterStyle=CharacterStyle/Em PointSize=7 Position=OTNumerator"},
    };
    for (const Case& c : cases) {
        auto d = plain_document();
        d->footnoteOptions.mut().refPosition = c.ref;
        // An empty separator still gives a text node after the number instruction, so the note's
        // sketch ends in empty quotes instead of a tab.
        d->footnoteOptions.mut().separator = "";
        doc::Story s = story_of({{"{fn}", c.run}});
        s.notes.push_back(note(1, story_of({{""}})));
        Ex ex(d, false);
        const std::vector<El> paras = ex.story_paras(s);
        ASSERT_EQ(paras.size(), 1u);
        ASSERT_EQ(paras[0].children.size(), 1u);
        const El& ref = std::get<El>(paras[0].children[0].value);
        std::string attrs;
        // Joins all attributes in stored order, so an extra attribute or a changed order fails the
        // comparison too.
        for (const auto& [k, v] : ref.attrs) attrs += (attrs.empty() ? "" : " ") + k + "=" + v;
        EXPECT_EQ(attrs, c.want) << c.run;
        EXPECT_EQ(sketch(ref.children.back()), "Footnote{PSR{CSR{Content{<?ACE 4?> ''}}}}") << c.run;
    }
}

// A document whose story 1 holds an anchor (id 5, "Here") in the paragraph "Intro".
std::shared_ptr<doc::Document> document_with_anchor() {
    auto d = plain_document();
    // The paragraph text "Intro" is what a format's fullPara part resolves to; the anchor's own
    // name "Here" differs, so the two cannot be mistaken for each other.
    doc::Story target = story_of({{"Intro{anchor}"}});
    target.anchors.push_back(doc::make_shared_part<doc::TextAnchor>(doc::TextAnchor{5, "Here"}));
    d->stories[doc::StoryId{1}] = doc::make_shared_part<doc::Story>(std::move(target));
    // The order counts: a format is referred to by its position in this list, so "Page" is f0 and
    // "Para" is f1.
    d->xrefFormats = {{"Page", "on page <pageNum />"}, {"Para", "\"<fullPara />\" <pageNum />"}};
    return d;
}

TEST(ExportStoryMarks, CrossReferences) {
    struct Case {
        const char* label;
        doc::CrossRef xref;
        const char* format;
        const char* shown;
    };
    // The page number is shown as a single question mark, and straight quotes in a format become
    // curly. A missing anchor replaces the whole text with two question marks but keeps the format
    // reference. An unknown format is written as "n" and shows the paragraph text alone.
    const Case cases[] = {
        {"page number", {5, "Page"}, "CrossReferenceFormat/f0", "on page ?"},
        {"second format", {5, "Para"}, "CrossReferenceFormat/f1", "\u201CIntro\u201D ?"},
        {"missing anchor", {6, "Page"}, "CrossReferenceFormat/f0", "??"},
        {"unknown format", {5, "Gone"}, "n", "Intro"},
    };
    for (const Case& c : cases) {
        // The run is in a named style so the expected XML can show that the range nested inside
        // the source keeps the run's format.
        doc::Story s = story_of({{"a{xref}b", EM}});
        s.xrefs.push_back(doc::make_shared_part<doc::CrossRef>(c.xref));
        Ex ex(document_with_anchor(), false);
        const std::vector<El> paras = ex.story_paras(s);
        ASSERT_EQ(paras.size(), 1u);
        ASSERT_EQ(paras[0].children.size(), 3u) << c.label;
        const El& source = std::get<El>(paras[0].children[1].value);
        EXPECT_EQ(written(source), std::string("<CrossReferenceSource Self=\"u101\" AppliedFormat=\"") + c.format +
                                       "\" Name=\"Cross-Reference 1\" Hidden=\"false\">\n"
                                       "\t<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/Em\">\n"
                                       "\t\t<Content>" +
                                       c.shown +
                                       "</Content>\n"
                                       "\t</CharacterStyleRange>\n"
                                       "</CrossReferenceSource>\n")
            << c.label;
        // The source is recorded with its target id even when that anchor does not exist, as in
        // the third case with id 6.
        EXPECT_EQ(ex.xref_sources, (std::vector<std::pair<std::string, std::uint64_t>>{{"u101", c.xref.target}}));
        EXPECT_EQ(linted(paras), "") << c.label;
    }
}

TEST(ExportStoryMarks, CrossReferencesNumberedAcrossStories) {
    // One Ex serves both stories, so names and identifiers go on counting from the first story to
    // the second.
    Ex ex(document_with_anchor(), false);
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        doc::Story s = story_of({{"{xref}{fn}"}});
        s.xrefs.push_back(doc::make_shared_part<doc::CrossRef>(doc::CrossRef{5, "Page"}));
        doc::Story inner = story_of({{"{xref}"}});
        inner.xrefs.push_back(doc::make_shared_part<doc::CrossRef>(doc::CrossRef{6, "Para"}));
        s.notes.push_back(note(1, inner));
        for (const El& p : ex.story_paras(s))
            for (const Node& n : p.children) {
                // Looks only at direct children of the paragraph. The source inside the footnote
                // is numbered but not collected, so the names skip from 1 to 3, while xref_sources
                // below lists all four.
                const El& range = std::get<El>(n.value);
                if (range.name == "CrossReferenceSource") names.emplace_back(range.get("Name").value_or(""));
            }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cross-Reference 1", "Cross-Reference 3"}));
    EXPECT_EQ(ex.xref_sources,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"u101", 5}, {"u102", 6}, {"u103", 5}, {"u104", 6}}))
        << "the footnote's source follows its reference, depth first";
}

TEST(ExportStoryMarks, TextAnchors) {
    doc::Story s = story_of({{"a{anchor}b{anchor}"}});
    // This id is 2 to the power of 32, plus 1. Self carries it in full, but the expected unique
    // key is 1, its remainder after division by 2 to the power of 32; the small id 7 is the same
    // in both.
    s.anchors.push_back(doc::make_shared_part<doc::TextAnchor>(doc::TextAnchor{4294967297u, "Big"}));
    s.anchors.push_back(doc::make_shared_part<doc::TextAnchor>(doc::TextAnchor{7, "<Small>"}));
    Ex ex(plain_document(), false);
    const std::vector<El> paras = ex.story_paras(s);
    ASSERT_EQ(paras.size(), 1u);
    EXPECT_EQ(written(paras[0]),
              "<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/$ID/NormalParagraphStyle\">\n"
              "\t<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\">\n"
              "\t\t<Content>a</Content>\n"
              "\t\t<HyperlinkTextDestination Self=\"HyperlinkTextDestination/a4294967297\" Name=\"Big\" "
              "Hidden=\"false\" DestinationUniqueKey=\"1\"/>\n"
              "\t\t<Content>b</Content>\n"
              "\t\t<HyperlinkTextDestination Self=\"HyperlinkTextDestination/a7\" Name=\"&lt;Small&gt;\" "
              "Hidden=\"false\" DestinationUniqueKey=\"7\"/>\n"
              "\t</CharacterStyleRange>\n"
              "</ParagraphStyleRange>\n");
}

TEST(ExportStoryMarks, IndexMarkers) {
    using R = doc::IndexRange;
    struct Case {
        const char* label;
        R range;
        std::string want;  // the page reference, or empty for none
        std::vector<IndexXref> xrefs;
    };
    // A "see" marker yields a cross-reference and no page reference, while "see also" yields both.
    // The topic reference joins the path level by level, each name behind "Topicn", so A then B
    // gives "ixTopicnATopicnB".
    const Case cases[] = {
        {"current page",
         R::current_page(),
         "<PageReference Self=\"u101\" PageReferenceType=\"CurrentPage\" ReferencedTopic=\"ixTopicnATopicnB\" "
         "Id=\"2\"/>\n",
         {}},
        {"to end of story",
         {R::Kind::ToEndOfStory, 0, {}},
         "<PageReference Self=\"u101\" PageReferenceType=\"ToEndOfStory\" ReferencedTopic=\"ixTopicnATopicnB\" "
         "Id=\"2\"/>\n",
         {}},
        {"next paragraphs",
         R::next_paragraphs(3),
         "<PageReference Self=\"u101\" PageReferenceType=\"ForNextNParagraphs\" ReferencedTopic=\"ixTopicnATopicnB\" "
         "Id=\"2\" PageReferenceLimit=\"3\"/>\n",
         {}},
        {"suppressed",
         {R::Kind::SuppressPageRange, 0, {}},
         "<PageReference Self=\"u101\" PageReferenceType=\"SuppressPageNumbers\" ReferencedTopic=\"ixTopicnATopicnB\" "
         "Id=\"2\"/>\n",
         {}},
        {"see", R::see("C"), "", {{{"A", "B"}, "See", "C"}}},
        {"see also",
         R::see_also("C"),
         "<PageReference Self=\"u101\" PageReferenceType=\"CurrentPage\" ReferencedTopic=\"ixTopicnATopicnB\" "
         "Id=\"2\"/>\n",
         {{{"A", "B"}, "SeeAlso", "C"}}},
    };
    for (const Case& c : cases) {
        doc::Story s = story_of({{"{index}x{index}y"}});
        doc::IndexRef empty;  // no topics: nothing recorded, nothing written
        // The empty entry must still be in the list: the first mark uses it up, and without it
        // that mark would take the entry meant for the second.
        s.indexRefs.push_back(doc::make_shared_part<doc::IndexRef>(empty));
        doc::IndexRef ref;
        ref.topics = {"A", "B"};
        ref.range = c.range;
        s.indexRefs.push_back(doc::make_shared_part<doc::IndexRef>(ref));
        Ex ex(plain_document(), false);
        const std::vector<El> paras = ex.story_paras(s);
        ASSERT_EQ(paras.size(), 1u);
        const El& range = std::get<El>(paras[0].children.at(0).value);
        std::string refs;
        for (const El* e : range.elements())
            if (e->name == "PageReference") refs += written(*e);
        EXPECT_EQ(refs, c.want) << c.label;
        EXPECT_EQ(sketch(range),
                  c.want.empty() ? "CSR{Content{'x'} Content{'y'}}" : "CSR{Content{'x'} PageReference Content{'y'}}")
            << c.label << ": the text either side stays in one range";
        // The parent topic {"A"} is recorded as well as the full path, whatever the range kind,
        // including the "see" case that writes no page reference.
        EXPECT_EQ(ex.index_topics, (std::set<std::vector<std::string>>{{"A"}, {"A", "B"}})) << c.label;
        EXPECT_EQ(ex.index_xrefs, c.xrefs) << c.label;
    }
}

TEST(ExportStoryMarks, AnchoredObjects) {
    using P = doc::AnchorPosition;
    // The two spaces end up under unlike names: space_before becomes AnchorSpaceAbove and
    // space_after becomes AnchorYoffset.
    P::AboveLine above;
    above.align = doc::AnchorAlign::Center;
    above.space_before = 2;
    above.space_after = 5.5;
    // The expected names fit points numbered by row from 0 in a three by three grid: ref_point 7
    // is 2 * 3 + 1, the bottom row and middle column, hence CenterAlign with BottomAlign. An
    // object_point of 12 lies beyond the last point, 8, and is expected as BottomRightAnchor.
    P::Custom custom;
    custom.x_relative = doc::AnchorRelative::PageMargin;
    custom.y_relative = doc::AnchorRelative::Anchor;
    custom.x_offset = 1;
    custom.y_offset = -2;
    custom.object_point = 12;
    custom.ref_point = 7;
    custom.keep_within_column = true;
    // Leaves x_relative, both offsets and keep_within_column unset, so its expected string also
    // fixes the defaults: AnchorLocation, 0, 0 and false. Here ref_point 5 is 1 * 3 + 2, the
    // middle row at the right.
    P::Custom corner;
    corner.y_relative = doc::AnchorRelative::ColumnEdge;
    corner.object_point = 4;
    corner.ref_point = 5;
    struct Case {
        P position;
        std::string want;
    };
    const Case cases[] = {
        {P::Inline{3}, "<AnchoredObjectSetting AnchoredPosition=\"InlinePosition\" AnchorYoffset=\"3\"/>\n"},
        {above,
         "<AnchoredObjectSetting AnchoredPosition=\"AboveLine\" HorizontalAlignment=\"CenterAlign\" "
         "AnchorSpaceAbove=\"2\" AnchorYoffset=\"5.5\"/>\n"},
        {custom,
         "<AnchoredObjectSetting AnchoredPosition=\"Anchored\" AnchorPoint=\"BottomRightAnchor\" "
         "HorizontalReferencePoint=\"PageMargins\" VerticalReferencePoint=\"LineBaseline\" "
         "HorizontalAlignment=\"CenterAlign\" VerticalAlignment=\"BottomAlign\" AnchorXoffset=\"1\" "
         "AnchorYoffset=\"-2\" PinPosition=\"true\"/>\n"},
        {corner,
         "<AnchoredObjectSetting AnchoredPosition=\"Anchored\" AnchorPoint=\"CenterAnchor\" "
         "HorizontalReferencePoint=\"AnchorLocation\" VerticalReferencePoint=\"ColumnEdge\" "
         "HorizontalAlignment=\"RightAlign\" VerticalAlignment=\"CenterAlign\" AnchorXoffset=\"0\" "
         "AnchorYoffset=\"0\" PinPosition=\"false\"/>\n"},
    };
    for (const Case& c : cases) {
        doc::AnchoredObject object = doc::AnchoredObject::default_();
        // Self comes from the item's own id in hexadecimal, giving u77, and not from the
        // exporter's counter.
        object.item.id = doc::ItemId(0x77);
        object.item.path = geom::shapes::rectangle(geom::Rect(0, 0, 10, 20));
        object.item.xf = geom::Affine::translate({4, 0});
        object.position = c.position;
        doc::Story s = story_of({{"a{obj}b"}});
        s.objects.push_back(doc::make_shared_part<doc::AnchoredObject>(object));
        Ex ex(plain_document(), false);
        const std::vector<El> paras = ex.story_paras(s);
        ASSERT_EQ(paras.size(), 1u);
        const El& range = std::get<El>(paras[0].children.at(0).value);
        // Text, object and text share one range. This check has to be fatal, because the next line
        // reads children[1].
        ASSERT_EQ(range.children.size(), 3u) << sketch(range);
        const El& item = std::get<El>(range.children[1].value);
        EXPECT_EQ(item.name, "Rectangle");
        EXPECT_EQ(item.get("Self"), "u77");
        EXPECT_EQ(item.get("ItemTransform"), "1 0 0 1 4 0");
        // The anchoring setting is expected as the last child of the item, after whatever
        // describes the shape.
        EXPECT_EQ(written(std::get<El>(item.children.back().value)), c.want);
        EXPECT_EQ(linted(paras), "");
    }
}

TEST(ExportStoryMarks, ManyMarksFindTheirEntries) {
    // Marks of one kind in several runs and paragraphs each take the next entry.
    doc::Story s = story_of({{"{anchor}a\n{anchor}", EM}, {"{anchor}b{fn}\n{fn}"}});
    for (std::uint64_t id : {1, 2, 3})
        s.anchors.push_back(doc::make_shared_part<doc::TextAnchor>(doc::TextAnchor{id, "n" + std::to_string(id)}));
    s.notes.push_back(note(1, story_of({{"one"}})));
    s.notes.push_back(note(2, story_of({{"two"}})));
    auto d = plain_document();
    // Without this the separator's tab would be part of text_content, and the notes would not read
    // "one two ".
    d->footnoteOptions.mut().separator = "";
    Ex ex(d, false);
    std::string names;
    std::string notes;
    // A std::function is needed because the lambda calls itself by name. It handles an element
    // before its children, so the names are gathered in document order.
    std::function<void(const El&)> walk = [&](const El& e) {
        if (e.name == "HyperlinkTextDestination") names += std::string(e.get("Name").value_or("")) + " ";
        if (e.name == "Footnote") notes += e.text_content() + " ";
        for (const El* c : e.elements()) walk(*c);
    };
    for (const El& p : ex.story_paras(s)) walk(p);
    EXPECT_EQ(names, "n1 n2 n3 ");
    EXPECT_EQ(notes, "one two ");
}

}  // namespace export_story_test
