/*
 * Reads story elements and checks the text, paragraphs and character runs they become. Things that
 * are not plain characters, such as notes, tables and anchored objects, leave a three-byte mark in
 * the text and an entry in a list of the story, and marks and entries must stay in step. The
 * table-driven tests compare text with its marks spelt out and formats as JSON. Reading a story
 * also fills maps in the importer, which later resolve links between stories, and takes format
 * names and topic paths from it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "idml/import.h"
#include "idml/tests/import_helpers.h"
#include "json/parse.h"
#include "json/record.h"
#include "json/utf8.h"

namespace import_story_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using import_helpers::importer;

// The text with every mark and forced line break spelt out as {XXXX}.
std::string spelt(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Decodes one character and moves i past it; nothing else advances the loop.
        const char32_t c = json::utf8::next(text, i);
        // The range covers the marks of the stories as well as those of text variables, which
        // start at U+E100. The line separator and the replacement character are added because they
        // are hard to tell apart in a failure message.
        if ((c >= 0xE000 && c <= 0xE1FF) || c == 0x2028 || c == 0xFFFD) {
            // The values tested above have four hexadecimal digits at most, so the output takes
            // seven bytes with its braces and closing zero.
            char buf[16];
            std::snprintf(buf, sizeof buf, "{%04X}", static_cast<unsigned>(c));
            out += buf;
        } else {
            json::utf8::append(out, c);
        }
    }
    return out;
}

// "<Story>" + body + "</Story>", built as a story of that id.
doc::Story story_of(Importer& im, std::string_view body, std::uint64_t id = 1) {
    // The id matters beyond the story itself: the ids of its anchors are built from it.
    return im.story(element("<Story>" + std::string(body) + "</Story>"), doc::StoryId{id});
}

// Compares parsed values, so the spacing of the expected text does not count. A failed ASSERT
// leaves this helper but not the calling test, which goes on with its next check.
void expect_json(const auto& value, std::string_view want, std::string_view context) {
    const auto parsed = json::parse(want);
    ASSERT_TRUE(parsed) << want;
    EXPECT_EQ(json::to_value(value), *parsed) << context;
}

// One story body and what it should become. The body is the content of the Story element, without
// the element itself.
struct Case {
    const char* body;
    const char* text;   // marks spelt out
    const char* paras;  // the paragraph formats as JSON
    // Lengths count UTF-8 bytes, and a mark or forced line break takes three: "a", a column break
    // and "b" make 5, while "one", a line end and "two" make 7.
    const char* runs;   // the runs as JSON
};

// Shorthands for the ranges the cases are written in.
#define PSR(style, inner) \
    "<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/" style "\">" inner "</ParagraphStyleRange>"
// The pieces are joined as neighbouring string literals, so attrs must be a literal. The inner
// part may be a sum of strings as long as it begins and ends with a literal, which two tests below
// rely on.
#define CSR(attrs, inner) "<CharacterStyleRange " attrs ">" inner "</CharacterStyleRange>"
#define CT(text) "<Content>" text "</Content>"

TEST(ImportStory, TextParagraphsAndRuns) {
    // A paragraph takes its style from the range in which it begins, so a new style shows only
    // after a break. The run lengths of a case add up to the byte length of its text: two marks,
    // "x" and a third mark give 10.
    const Case cases[] = {
        // A break closing one range, then a range of another style: two paragraphs.
        {PSR("A", CSR("", CT("one") "<Br/>")) PSR("B", CSR("", CT("two"))), "one\ntwo",
         R"([{"style":"A"},{"style":"B"}])", R"([{"len":7,"style":"[None]"}])"},
        // A range starting mid-paragraph does not restyle it.
        {PSR("A", CSR("", CT("a"))) PSR("B", CSR("", CT("b"))), "ab", R"([{"style":"A"}])",
         R"([{"len":2,"style":"[None]"}])"},
        // Line ends and U+2029 are forced line breaks; CR LF reaches the tree as one LF; U+FEFF vanishes.
        {PSR("A", CSR("", CT("a\nb\r\nc&#xD;d\xE2\x80\xA9"
                             "e\xEF\xBB\xBF"
                             "f"))),
         "a{2028}b{2028}c{2028}d{2028}ef", R"([{"style":"A"}])", R"([{"len":18,"style":"[None]"}])"},
        // Equal neighbours make one run; empty content adds nothing; another style opens a run.
        {PSR("A", CSR("", CT("ab")) CSR("", CT("")) CSR("", CT("cd"))
                      CSR("AppliedCharacterStyle=\"CharacterStyle/Em\"", CT("e"))),
         "abcde", R"([{"style":"A"}])", R"([{"len":4,"style":"[None]"},{"len":1,"style":"Em"}])"},
        // Break types: NextColumn writes its mark and no paragraph; Anywhere is a paragraph break.
        {PSR("A", CSR("ParagraphBreakType=\"NextColumn\"", CT("a") "<Br/>" CT("b"))), "a{E002}b", R"([{"style":"A"}])",
         R"([{"len":5,"style":"[None]"}])"},
        {PSR("A", CSR("ParagraphBreakType=\"NextFrame\"", "<Br/>") CSR("ParagraphBreakType=\"NextPage\"", "<Br/>")),
         "{E003}{E004}", R"([{"style":"A"}])", R"([{"len":6,"style":"[None]"}])"},
        {PSR("A", CSR("ParagraphBreakType=\"Anywhere\"", CT("a") "<Br/>" CT("b"))), "a\nb",
         R"([{"style":"A"},{"style":"A"}])", R"([{"len":3,"style":"[None]"}])"},
        // "ACE" instructions, trimmed; other data gives nothing.
        {PSR("A", CSR("", CT("<?ACE 18 ?>") "<?ACE 4?><?ACE 7?>" CT("x<?ACE 19?>") "<?Other 18?>")),
         "{E000}{E005}x{E001}", R"([{"style":"A"}])", R"([{"len":10,"style":"[None]"}])"},
        // Wrappers are walked through; notes, variables and frames are not.
        {PSR("A",
             CSR("",
                 "<XMLElement><Change>" CT("a") "</Change></XMLElement><HyperlinkTextSource>" CT(
                     "b") "</HyperlinkTextSource><Note>" CT("n") "</Note><TextVariableInstance>" CT("v") "</"
                                                                                                         "TextVariableI"
                                                                                                         "nstance><"
                                                                                                         "TextFrame"
                                                                                                         ">" CT("t") "<"
                                                                                                                     "/"
                                                                                                                     "T"
                                                                                                                     "e"
                                                                                                                     "x"
                                                                                                                     "t"
                                                                                                                     "F"
                                                                                                                     "r"
                                                                                                                     "a"
                                                                                                                     "m"
                                                                                                                     "e"
                                                                                                                     ">")),
         "ab", R"([{"style":"A"}])", R"([{"len":2,"style":"[None]"}])"},
        // Content cannot forge marks; text-variable marks pass.
        {PSR("A", CSR("", CT("\xEE\x80\x8F\xEE\x80\x89\xEE\x84\x80"))), "{FFFD}{FFFD}{E100}", R"([{"style":"A"}])",
         R"([{"len":9,"style":"[None]"}])"},
        // An empty story keeps one empty run in the last range's format.
        {PSR("A", CSR("AppliedCharacterStyle=\"CharacterStyle/Em\"", CT(""))), "", R"([{"style":"A"}])",
         R"([{"len":0,"style":"Em"}])"},
        {"", "", R"([{"style":"[Basic Paragraph]"}])", R"([{"len":0,"style":"[None]"}])"},
    };
    for (const Case& c : cases) {
        // A fresh importer for each case keeps ids and maps of one body out of the next.
        Importer im = importer();
        const doc::Story s = story_of(im, c.body);
        EXPECT_EQ(spelt(s.text.str()), c.text) << c.body;
        expect_json(s.paras, c.paras, c.body);
        expect_json(s.chars, c.runs, c.body);
        EXPECT_TRUE(s.check()) << c.body;
    }
}

TEST(ImportStory, TablesSitAlone) {
    // The number under "table" counts from 1 within the story and ties the paragraph to its table.
    // In the first case the text is "one" and a line end (4 bytes), the mark (3), a line end (1)
    // and "two" (3), together 11, all in one run because tables do not split the character format.
    const Case cases[] = {
        // Mid-paragraph: the paragraph ends, the table sits alone, the rest opens a paragraph in
        // the enclosing format.
        {PSR("A", CSR("", CT("one") "<Table/>" CT("two"))), "one\n{E009}\ntwo",
         R"([{"style":"A"},{"style":"A","table":1},{"style":"A"}])", R"([{"len":11,"style":"[None]"}])"},
        // Two tables in a row: two paragraphs; a table at the end stays last.
        {PSR("A", CSR("", "<Table/><Table/>")), "{E009}\n{E009}",
         R"([{"style":"A","table":1},{"style":"A","table":2}])", R"([{"len":7,"style":"[None]"}])"},
        // A break after the table ends the table's paragraph without an empty one between.
        {PSR("A", CSR("", "<Table/><Br/>" CT("x"))), "{E009}\nx", R"([{"style":"A","table":1},{"style":"A"}])",
         R"([{"len":5,"style":"[None]"}])"},
    };
    for (const Case& c : cases) {
        Importer im = importer();
        const doc::Story s = story_of(im, c.body);
        EXPECT_EQ(spelt(s.text.str()), c.text) << c.body;
        expect_json(s.paras, c.paras, c.body);
        expect_json(s.chars, c.runs, c.body);
        // Each table needs its mark in the text, otherwise marks and tables could no longer be
        // matched by position.
        EXPECT_EQ(s.tables.size(), doc::count_char(s.text, doc::TABLE_MARK)) << c.body;
        EXPECT_TRUE(s.check()) << c.body;
    }
}

TEST(ImportStory, NotesAnchorsReferencesAndMarkers) {
    Importer im = importer();
    // Fills by hand what the story looks up: the name of one cross-reference format and the path
    // of one topic. The format "zz" and the topic "unknown" are left out on purpose to reach the
    // fallbacks.
    im.xref_format_names["CrossReferenceFormat/u9"] = "Page Number";
    im.topic_paths["Topic/t"] = {"Birds", "Owls"};
    const doc::Story s = story_of(im, PSR("A", CSR("Position=\"Superscript\"",
        CT("x")
        "<Footnote><ParagraphStyleRange><CharacterStyleRange><Content>\tNote</Content></CharacterStyleRange></ParagraphStyleRange></Footnote>"
        "<HyperlinkTextDestination Self=\"d1\"/><ParagraphDestination Self=\"d2\" Name=\"\"/>"
        "<CrossReferenceSource Self=\"x1\" AppliedFormat=\"CrossReferenceFormat/u9\"><CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/Em\"><Content>shown</Content></CharacterStyleRange></CrossReferenceSource>"
        "<CrossReferenceSource Self=\"x2\" AppliedFormat=\"CrossReferenceFormat/zz\"/>"
        "<PageReference ReferencedTopic=\"Topic/t\" PageReferenceType=\"ForNextNParagraphs\" PageReferenceLimit=\"0\"/>"
        "<PageReference ReferencedTopic=\"Topic/unknown\" PageReferenceType=\"ToEndOfSection\"/>"
        "<PageReference PageReferenceType=\"SuppressPageNumbers\"/>")) "<StoryPreference StoryOrientation=\"Vertical\" StoryDirection=\"RightToLeftDirection\"/>",
        3);
    // One mark for the note, two for the anchors, two for the cross-references and three for the
    // index references. The word "shown" inside the first cross-reference is not copied into the
    // text.
    EXPECT_EQ(spelt(s.text.str()), "x{E00A}{E00B}{E00B}{E00C}{E00C}{E00D}{E00D}{E00D}");
    ASSERT_TRUE(s.check()) << s.check().error();

    // The note loses its leading separator; its mark drops the superscript.
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0]->id, 1u);
    EXPECT_EQ(s.notes[0]->text.text, "Note");
    // In bytes: "x" is 1 and superscript; the note's mark is 3 and plain; the two anchors are 6
    // and superscript again; the first cross-reference is 3 in the style of the range inside it,
    // without the superscript; the second one and the three index marks are 12 in the outer
    // format.
    expect_json(s.chars,
                R"([{"len":1,"style":"[None]","over":{"position":"superscript"}},{"len":3,"style":"[None]"},
                    {"len":6,"style":"[None]","over":{"position":"superscript"}},
                    {"len":3,"style":"Em"},{"len":12,"style":"[None]","over":{"position":"superscript"}}])",
                "runs");

    // Anchors of story 3, named "Anchor" without a name, empty with an empty one.
    ASSERT_EQ(s.anchors.size(), 2u);
    // The story id sits above the lower 24 bits and the count within the story below, so story 3
    // starts at 50331649. Ids of different stories stay apart as long as one story has fewer than
    // 16777216 anchors.
    EXPECT_EQ(s.anchors[0]->id, (3u << 24) + 1);
    EXPECT_EQ(s.anchors[1]->id, (3u << 24) + 2);
    EXPECT_EQ(s.anchors[0]->name, "Anchor");
    EXPECT_EQ(s.anchors[1]->name, "");
    // Destinations are recorded under their Self, which is how a hyperlink finds the anchor later.
    EXPECT_EQ(im.destination_anchors.at("d2"), (3u << 24) + 2);

    // Cross-references: the known format, else the default; sources noted for their targets.
    ASSERT_EQ(s.xrefs.size(), 2u);
    EXPECT_EQ(s.xrefs[0]->format, "Page Number");
    EXPECT_EQ(s.xrefs[1]->format, "Full Paragraph & Page Number");
    // A target of 0 means not linked yet; reading a story alone does not connect its sources.
    EXPECT_EQ(s.xrefs[1]->target, 0u);
    // A source is noted as its story and its position in xrefs, so x2, the second one, has
    // position 1. Reordering xrefs before the links are resolved would send a target to the wrong
    // source.
    EXPECT_EQ(im.link_sources.at("x2"), (std::pair<doc::StoryId, std::size_t>{doc::StoryId{3}, 1}));

    // Index markers: the limit raised to 1, an unknown topic still a marker.
    ASSERT_EQ(s.indexRefs.size(), 3u);
    EXPECT_EQ(s.indexRefs[0]->topics, (std::vector<std::string>{"Birds", "Owls"}));
    EXPECT_EQ(s.indexRefs[0]->range, doc::IndexRange::next_paragraphs(1));
    EXPECT_TRUE(s.indexRefs[1]->topics.empty());
    // The end of a section has no kind of its own in the result and becomes the end of the story.
    EXPECT_EQ(s.indexRefs[1]->range.kind, doc::IndexRange::Kind::ToEndOfStory);
    EXPECT_EQ(s.indexRefs[2]->range.kind, doc::IndexRange::Kind::SuppressPageRange);

    // The preference stands after the paragraph ranges, and still applies to the story as a whole.
    EXPECT_TRUE(s.vertical);
    EXPECT_EQ(s.direction, doc::TextDirection::RightToLeft);
    EXPECT_EQ(s.id, doc::StoryId{3});
}

TEST(ImportStory, FootnotesNumberedPerStoryAndAnchorsPerNote) {
    Importer im = importer();
    // Builds the inside of a story with n footnotes, each holding one destination, so both the
    // note numbers and the anchor ids within notes can be read back.
    const auto notes = [](int n) {
        std::string body;
        for (int i = 0; i < n; ++i)
            body += "<Footnote>" PSR(
                "A", CSR("", "<HyperlinkTextDestination Self=\"n" + std::to_string(i) + "\"/>" CT("n"))) "</Footnote>";
        return "<ParagraphStyleRange><CharacterStyleRange><Content>t</Content>" + body +
               "</CharacterStyleRange></ParagraphStyleRange>";
    };
    // Both stories go through the same importer on purpose: a note counter kept across stories
    // would give the second one 4 and 5 in place of 1 and 2.
    const doc::Story three = story_of(im, notes(3), 1);
    const doc::Story two = story_of(im, notes(2), 2);
    std::vector<std::uint64_t> ids;
    for (const doc::Story* s : {&three, &two})
        for (const auto& n : s->notes) {
            ids.push_back(n->id);
            // Anchors of note stories count from 1 within each note.
            ASSERT_EQ(n->text.anchors.size(), 1u);
            // Unlike anchors in a story's main text, these carry no story id in their upper bits,
            // so the same id occurs in several notes.
            EXPECT_EQ(n->text.anchors[0]->id, 1u);
        }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 1, 2}));
}

TEST(ImportStory, AnchoredObjects) {
    Importer im = importer();
    // A square from (10, 20) to (40, 50), away from the origin so that a shift of the item can be
    // seen.
    const std::string rect =
        "<Properties><PathGeometry><GeometryPathType><PathPointArray><PathPointType Anchor=\"10 20\"/>"
        "<PathPointType Anchor=\"40 20\"/><PathPointType Anchor=\"40 50\"/><PathPointType Anchor=\"10 50\"/>"
        "</PathPointArray></GeometryPathType></PathGeometry></Properties>";
    const doc::Story s = story_of(
        im,
        PSR("A", CSR("", "<Rectangle Self=\"r1\">" + rect +
                             "<AnchoredObjectSetting AnchoredPosition=\"Anchored\" HorizontalAlignment=\"CenterAlign\" "
                             "VerticalAlignment=\"BottomAlign\" AnchorXoffset=\"5\" AnchorPoint=\"TopLeftAnchor\" "
                             "PinPosition=\"true\"/></Rectangle>"
                             "<Oval Self=\"o1\">" +
                             rect +
                             "<AnchoredObjectSetting AnchoredPosition=\"AboveLine\" HorizontalAlignment=\"RightAlign\" "
                             "AnchorSpaceAbove=\"2\" AnchorYoffset=\"3\"/></Oval>"
                             "<Rectangle Self=\"r2\">" +
                             rect +
                             "<AnchoredObjectSetting AnchorYoffset=\"-4\"/></Rectangle>"
                             "<Rectangle Self=\"r3\"><TextFrame Self=\"t\"/></Rectangle>")));
    // Four objects are given but three marks come out: the rectangle with a text frame inside it
    // leaves neither a mark nor an entry.
    EXPECT_EQ(spelt(s.text.str()), "{E00E}{E00E}{E00E}");
    ASSERT_EQ(s.objects.size(), 3u);
    const geom::Rect box = s.objects[0]->item.bounds();
    // The shape is moved so that its top left corner is at the origin; its right edge at 40
    // becomes 40 - 10 = 30.
    EXPECT_DOUBLE_EQ(box.x0, 0);
    EXPECT_DOUBLE_EQ(box.y0, 0);
    EXPECT_DOUBLE_EQ(box.x1, 30);
    const auto* custom = std::get_if<doc::AnchorPosition::Custom>(&s.objects[0]->position.value);
    ASSERT_TRUE(custom);
    // The nine points of a box are numbered row by row from 0 at the top left. Bottom is row 2 and
    // centre is column 1, so the reference point is 2 * 3 + 1 = 7, and the object's own top left
    // point is 0.
    EXPECT_EQ(custom->ref_point, 7);
    EXPECT_EQ(custom->object_point, 0);
    EXPECT_EQ(custom->x_offset, 5);
    // Comes from PinPosition on the anchor setting.
    EXPECT_TRUE(custom->keep_within_column);
    // The 2 is the space above and the 3 is the vertical offset, in that order.
    EXPECT_EQ(s.objects[1]->position, (doc::AnchorPosition::AboveLine{doc::AnchorAlign::Right, 2, 3}));
    // A setting that names no position makes the object inline, with its vertical offset kept.
    EXPECT_EQ(s.objects[2]->position, doc::AnchorPosition::Inline{-4});
}

TEST(ImportStory, IndexTopics) {
    Importer im = importer();
    im.index_topics_of(element(R"(<Index>
        <Topic Self="a" Name="Animals">
          <Topic Self="a1" Name="Cats"><CrossReference ReferencedTopic="b" CrossReferenceType="See"/></Topic>
          <CrossReference ReferencedTopic="a1" CrossReferenceType="SeeAlso"/>
        </Topic>
        <Topic Self="b" Name="Pets">
          <Topic Name="Dogs"><CrossReference ReferencedTopic="nowhere" CrossReferenceType="SeeAlsoHerein"/></Topic>
        </Topic>
        <Topic Self="c"/></Index>)"),
                       {});
    // The path holds the names from the top topic down to this one.
    EXPECT_EQ(im.topic_paths.at("a1"), (std::vector<std::string>{"Animals", "Cats"}));
    // A topic without a name still gets a path, made of one empty string, so references to it can
    // be resolved.
    EXPECT_EQ(im.topic_paths.at("c"), (std::vector<std::string>{""}));
    // Siblings first, then the subtopics of the last sibling before those of the first.
    ASSERT_EQ(im.pending_index_refs.size(), 3u);
    // The walk takes Animals, Pets and the nameless topic first, then Dogs under Pets, then Cats
    // under Animals. The references follow that order, not the order of the file.
    EXPECT_EQ(im.pending_index_refs[0].topics, (std::vector<std::string>{"Animals"}));
    // The target is written as its path joined with ": ". Animals refers to its own subtopic,
    // which is visited later, so targets can be turned into names only once the whole index has
    // been walked.
    EXPECT_EQ(im.pending_index_refs[0].range, doc::IndexRange::see_also("Animals: Cats"));
    EXPECT_EQ(im.pending_index_refs[1].topics, (std::vector<std::string>{"Pets", "Dogs"}));
    // An unknown target leaves the text empty but keeps the reference, and "SeeAlsoHerein" is
    // treated like "SeeAlso".
    EXPECT_EQ(im.pending_index_refs[1].range, doc::IndexRange::see_also(""));
    EXPECT_EQ(im.pending_index_refs[2].topics, (std::vector<std::string>{"Animals", "Cats"}));
    EXPECT_EQ(im.pending_index_refs[2].range, doc::IndexRange::see("Pets"));
}

#undef PSR
#undef CSR
#undef CT

}  // namespace import_story_test
