// The language a document is made in, and the texts the program writes into it in that language.
#include "doc/language.h"

#include <gtest/gtest.h>

#include <string>

#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"

namespace brivane::doc {
namespace language_test {
namespace {

// An empty language gives "English: USA". Both French variants share their texts and date pattern
// and differ only in name and tag. German keeps its own name and tag but receives the English
// texts, so a language without translations still yields a complete document.
TEST(DocumentLanguage, NewDocuments) {
    const struct {
        const char* language;
        const char* name;
        const char* tag;
        const char* heading;
        const char* first_format;
        const char* first_definition;
        const char* first_variable;
        const char* creation_pattern;
    } cases[] = {
        {"", "English: USA", "en-US", "Endnotes", "Full Paragraph & Page Number", "\"<fullPara />\" on page <pageNum />",
         "Chapter Number", "MM/dd/yy"},
        {"French: France", "French: France", "fr-FR", "Notes de fin", "Paragraphe entier et num\u00E9ro de page",
         "\u00AB\u00A0<fullPara />\u00A0\u00BB, page <pageNum />", "Num\u00E9ro de chapitre", "dd/MM/yy"},
        {"French: Canadian", "French: Canadian", "fr-CA", "Notes de fin", "Paragraphe entier et num\u00E9ro de page",
         "\u00AB\u00A0<fullPara />\u00A0\u00BB, page <pageNum />", "Num\u00E9ro de chapitre", "dd/MM/yy"},
        {"German: 2006 Reform", "German: 2006 Reform", "de", "Endnotes", "Full Paragraph & Page Number",
         "\"<fullPara />\" on page <pageNum />", "Chapter Number", "MM/dd/yy"},
    };
    for (const auto& c : cases) {
        NewDocument n;
        n.language = c.language;
        const Document d = Document::new_(n);
        EXPECT_EQ(document_language(d), c.name) << c.language;
        EXPECT_EQ(document_language_tag(d), c.tag) << c.language;
        EXPECT_EQ(d.endnoteOptions->heading, c.heading) << c.language;
        // Stops the test on a wrong count, before the first format is indexed.
        ASSERT_EQ(d.xrefFormats.size(), 11u);
        EXPECT_EQ(d.xrefFormats[0].name, c.first_format) << c.language;
        EXPECT_EQ(d.xrefFormats[0].definition, c.first_definition) << c.language;
        EXPECT_EQ(d.textVariables[0].name, c.first_variable) << c.language;
        // The variables are checked by position: the chapter number comes first and the creation
        // date second. get_if gives null when the variant holds another kind, so the assertion
        // must precede the read of format.
        const auto* created = std::get_if<VarKind::CreationDate>(&d.textVariables[1].kind.value);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->format, c.creation_pattern) << c.language;
    }
}

TEST(DocumentLanguage, StoryLanguage) {
    NewDocument n;
    n.language = "French: France";
    // The test then edits the story that settings->primaryStory names.
    n.primaryTextFrame = true;
    Document d = Document::new_(n);
    // A reference into d, so the edits below are seen by the lookups that take both the document
    // and the story.
    Story& story = *d.story_mut(*d.settings->primaryStory);
    story.insert(0, "Bonjour");
    // With no override on the characters, the story takes the document's language.
    EXPECT_EQ(story_language_tag(d, story), "fr-FR");
    // The override covers the whole text, from 0 to its size, and then wins over the document's
    // French.
    story.format_chars(0, story.text.size(), [](CharFormat& f) { f.over.mut().language = "English: UK"; });
    EXPECT_EQ(story_language(d, story), "English: UK");
    // "und" is the standard tag for an undetermined language.
    EXPECT_EQ(tag_of_language("[No Language]"), "und");
}

// The English text doubles as the lookup key. A bare "fr" finds the French texts as "fr-FR" does,
// and a key or language without a translation returns the key unchanged.
TEST(DocumentLanguage, GeneratedTexts) {
    EXPECT_EQ(generated_text("fr-FR", "Endnotes"), "Notes de fin");
    EXPECT_EQ(generated_text("fr", "Contents"), "Table des mati\u00E8res");
    EXPECT_EQ(generated_text("en-US", "Endnotes"), "Endnotes");
    EXPECT_EQ(generated_text("fr-FR", "no such text"), "no such text");
    EXPECT_EQ(generated_text("und", "Index Title"), "Index Title");
}

// A paragraph that opens with a break stands where its first character after the break does.
TEST(PastBreaks, AtAParagraphStart) {
    // Each of these marks takes three bytes in UTF-8, and positions count bytes. "Body\n" is 5
    // bytes, so a page break there moves 5 to 8, and a column break followed by a frame break
    // moves it to 11.
    const std::string page("\uE004"), column("\uE002"), frame("\uE003");
    // An anchor ahead of the opening break is passed over together with it, from 5 to 11. An index
    // mark after the break is not, so that case stops at 8, in front of the mark.
    const std::string anchor(mark_text(ANCHOR_MARK)), index(mark_text(INDEX_MARK));
    const struct {
        std::string text;
        std::size_t pos;
        std::size_t want;
    } cases[] = {
        {page + "Title", 0, 3},
        {"Body\n" + page + "Title", 5, 8},
        {"Body\n" + column + frame + "Title", 5, 11},
        {"Body\n" + anchor + page + "Title", 5, 11},
        {"Body\n" + anchor + page + "Title", 8, 11},
        {"Body\n" + page + index + "Title", 5, 8},
        {"Body\nTitle", 5, 5},
        // Inside a paragraph a break before the mark is not the paragraph's opening.
        {"Body " + index + page + "more", 5, 5},
        {"Body\nTi" + page + "tle", 7, 7},
    };
    // Starting at 8, between the anchor and the break, still gives 11: the position need not be
    // the paragraph's first byte, as long as only marks lie before it.
    for (const auto& c : cases) {
        Story s = Story::with_text(StoryId{1}, c.text, ParaFormat{});
        EXPECT_EQ(s.past_breaks(c.pos), c.want) << c.text << " at " << c.pos;
    }
}

}  // namespace
}  // namespace language_test
}  // namespace brivane::doc
