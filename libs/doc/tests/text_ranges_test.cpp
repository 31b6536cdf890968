/*
 * These tests check that hyperlink and placeholder ranges keep covering the right text while their
 * story is edited. Each starts from hello(), where one range of each kind lies over "world",
 * changes the story through the document, and reads the covered text back with link_text and
 * placeholder_text. The same edit must move both kinds alike, leave earlier versions of the
 * document untouched and keep check() passing. The last test sets bad ranges directly, to see that
 * check() reports them and that reading a document brings them back inside the text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "doc/document.h"
#include "doc/story.h"
#include "doc/tests/document_fixture.h"
#include "json/record.h"

namespace brivane::doc {
namespace text_ranges_test {
namespace {

// The story that both ranges in hello() point into; it must match the id given to the fixture
// there.
constexpr StoryId STORY{7};

// "Hello world!" with a hyperlink and a placeholder both over "world".
Document hello() {
    Document d;
    fixture::add_story(d, fixture::story(7, {}, "Hello world!"));
    // Ranges are half open: "Hello " takes 0 to 5, so 6..11 covers "world" and leaves out the "!".
    d.hyperlinks.push_back(Hyperlink{1, "h", {HyperlinkSource::Text{STORY, 6, 11}}, {}});
    d.dataMerge.mut().placeholders.push_back(
        Placeholder{2, 1, "f", PlaceholderRole::Hyperlink, {PlaceholderAnchor::Text{STORY, 6, 11}}});
    return d;
}

// The text under each kind of range, none when the range is gone.
std::optional<std::string> link_text(const Document& d) {
    // An edit that removes all the text of a range removes its hyperlink as well, so an empty list
    // means the range is gone.
    if (d.hyperlinks.empty()) return std::nullopt;
    const auto& t = std::get<HyperlinkSource::Text>(d.hyperlinks[0].source.value);
    return d.story(t.story)->text.substr(t.start, t.end - t.start);
}

std::optional<std::string> placeholder_text(const Document& d) {
    if (d.dataMerge->placeholders.empty()) return std::nullopt;
    const auto& t = std::get<PlaceholderAnchor::Text>(d.dataMerge->placeholders[0].anchor.value);
    return d.story(t.story)->text.substr(t.start, t.end - t.start);
}

TEST(TextRanges, FollowEveryEditOfTheirStory) {
    struct Case {
        const char* what;
        std::function<void(Story&)> edit;
        const char* text;                 // the story after the edit
        std::optional<std::string> kept;  // the range's text after it
        // Compared only when the range is kept, so the cases that lose it leave this at 0.
        std::uint64_t start = 0;          // where the range starts after it
    };
    Story paste = Story::with_text(StoryId{0}, "Big ", ParaFormat{});
    // Text inserted at either edge stays outside the range, and text inserted within it makes it
    // grow. Deleting 4..8 removes "o wo", so the range shrinks to "rld" and starts at 4. A range
    // with no text left is dropped, but replacing the whole of it keeps it over the new text. A
    // replacement across its end joins it: "ld!" becomes "m" and the range reads "worm".
    const Case cases[] = {
        {"typed before", [](Story& s) { s.insert(0, "Oh, a "); }, "Oh, a Hello world!", "world", 12},
        {"typed at its start", [](Story& s) { s.insert(6, "new "); }, "Hello new world!", "world", 10},
        {"typed inside", [](Story& s) { s.insert(8, "XX"); }, "Hello woXXrld!", "woXXrld", 6},
        {"typed at its end", [](Story& s) { s.insert(11, "s"); }, "Hello worlds!", "world", 6},
        {"typed after", [](Story& s) { s.insert(12, "?"); }, "Hello world!?", "world", 6},
        {"line feed before", [](Story& s) { s.insert(5, "\n"); }, "Hello\n world!", "world", 7},
        {"deleted before", [](Story& s) { s.delete_(0, 6); }, "world!", "world", 0},
        {"deleted inside", [](Story& s) { s.delete_(7, 9); }, "Hello wld!", "wld", 6},
        {"deleted across its start", [](Story& s) { s.delete_(4, 8); }, "Hellrld!", "rld", 4},
        {"deleted across its end", [](Story& s) { s.delete_(9, 12); }, "Hello wor", "wor", 6},
        {"deleted after", [](Story& s) { s.delete_(11, 12); }, "Hello world", "world", 6},
        {"all its text deleted", [](Story& s) { s.delete_(6, 11); }, "Hello !", std::nullopt},
        {"deleted with more", [](Story& s) { s.delete_(3, 12); }, "Hel", std::nullopt},
        {"replaced before", [](Story& s) { s.replace(0, 5, "Howdy there"); }, "Howdy there world!", "world", 12},
        {"replaced whole", [](Story& s) { s.replace(6, 11, "earth"); }, "Hello earth!", "earth", 6},
        {"replaced across its end", [](Story& s) { s.replace(9, 12, "m"); }, "Hello worm", "worm", 6},
        {"replaced at once, before and inside",
         [](Story& s) {
             // Both positions refer to the text before any replacement. "Hello" to "Hi" shortens
             // the text by 3, so the range starts at 6 - 3 = 3, while 7..9 still means the "or" of
             // "world".
             const Story::Replacement list[] = {{0, 5, "Hi"}, {7, 9, "OO"}};
             ASSERT_TRUE(s.replace_all(list));
         },
         "Hi wOOld!", "wOOld", 3},
        {"pasted before", [&](Story& s) { s.insert_story(0, paste); }, "Big Hello world!", "world", 10},
        {"pasted inside", [&](Story& s) { s.insert_story(7, paste); }, "Hello wBig orld!", "wBig orld", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Document before = hello();
        Document d = before.clone();
        // The edit goes through the document's own story, which is what lets the ranges follow it;
        // a detached copy has no such tie, as the next test shows.
        c.edit(*d.story_mut(STORY));
        EXPECT_EQ(d.story(STORY)->text.str(), c.text);
        EXPECT_EQ(link_text(d), c.kept);
        EXPECT_EQ(placeholder_text(d), c.kept);
        if (c.kept) {
            EXPECT_EQ(std::get<HyperlinkSource::Text>(d.hyperlinks[0].source.value).start, c.start);
        }
        // The ranges must also be valid as a whole: inside the text and in order.
        EXPECT_TRUE(d.check()) << d.check().error().message();
        // The version before the edit (what undo goes back to) keeps its ranges.
        EXPECT_EQ(link_text(before), "world");
        EXPECT_EQ(placeholder_text(before), "world");
    }
}

TEST(TextRanges, ACopyOfAStoryIsNotTheDocuments) {
    Document d = hello();
    // This copies the story out of the document. If the insert still moved the document's ranges
    // by 4, the link would read "d!" from the unchanged text.
    Story scratch = *d.story_mut(STORY);
    scratch.insert(0, "Oh, ");
    EXPECT_EQ(link_text(d), "world");
    // Nor does a moved document's story report to the document it left.
    Document moved = std::move(d);
    // After the move, an edit must shift the ranges of the new document.
    moved.story_mut(STORY)->insert(0, "Oh, ");
    EXPECT_EQ(link_text(moved), "world");
    EXPECT_TRUE(moved.check());
}

TEST(TextRanges, OtherStoriesAndWholeTextChanges) {
    Document d = hello();
    // Written through the access that also reaches cells and notes.
    d.text_story_mut(STORY, std::nullopt)->insert(0, "Oh ");
    EXPECT_EQ(link_text(d), "world");
    // "Oh " is three long, so the start moves from 6 to 9.
    EXPECT_EQ(std::get<HyperlinkSource::Text>(d.hyperlinks[0].source.value).start, 9u);
    fixture::add_story(d, fixture::story(8, {}, "Other"));
    // The deleted positions belong to story 8, so ranges in story 7 must not react to them.
    d.story_mut(StoryId{8})->delete_(0, 5);
    EXPECT_EQ(link_text(d), "world");
    // Setting the whole text drops the ranges even though "world" stands in the new text, unlike a
    // replace over the range, which keeps it.
    ASSERT_TRUE(d.set_story_text(STORY, "Hello world!"));
    EXPECT_EQ(link_text(d), std::nullopt);
    EXPECT_EQ(placeholder_text(d), std::nullopt);
}

TEST(TextRanges, CheckFindsAndReadingFitsRangesOutsideTheText) {
    Document d = hello();
    // Writing the range directly bypasses the story's edits, so nothing adjusts it: 40 lies far
    // past the text's length of 12.
    d.hyperlinks.mut()[0].source.value = HyperlinkSource::Text{STORY, 6, 40};
    ASSERT_FALSE(d.check());
    EXPECT_EQ(d.check().error().message(), "hyperlink 1 lies outside the text of story s7: 6..40");
    // This range runs backwards, with its end before its start.
    d.dataMerge.mut().placeholders[0].anchor.value = PlaceholderAnchor::Text{STORY, 9, 3};
    auto read = json::from_value<Document>(json::to_value(d));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_TRUE(read->check()) << read->check().error().message();
    // The end is pulled back from 40 to the text's length, 12, and the start is kept.
    EXPECT_EQ(std::get<HyperlinkSource::Text>(read->hyperlinks[0].source.value), (HyperlinkSource::Text{STORY, 6, 12}));
    // The reversed 9..3 becomes the empty range 9..9. Reading keeps such a range and check()
    // accepts it, whereas an edit that empties a range removes it.
    EXPECT_EQ(std::get<PlaceholderAnchor::Text>(read->dataMerge->placeholders[0].anchor.value),
              (PlaceholderAnchor::Text{STORY, 9, 9}));
}

}  // namespace
}  // namespace text_ranges_test
}  // namespace brivane::doc
