// A story edited at random against a plain string that takes the same edits: the text, the
// formats and the stored form must come out as those of a story made from the string at once.

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "doc/story.h"
#include "json/record.h"

namespace story_storage_test {

using namespace brivane::doc;

TEST(StoryStorage, RandomEditsMatchAPlainStringModel) {
    std::mt19937 rng(2024);
    const std::string pieces[] = {"a", "word ", "\n", "caf\xC3\xA9", "\xE2\x80\x94", "two\nlines", std::string(1500, 'z')};
    Story story = Story::new_(StoryId{5});
    std::string model;
    for (int step = 0; step < 600; ++step) {
        // Positions land anywhere, inside multi-byte characters too: the story snaps them back,
        // and the model does the same.
        const std::size_t pos = snap_position(model, rng() % (model.size() + 2));
        const unsigned what = model.size() > 6000 ? 2 : rng() % 5;  // insert, insert, delete, replace, replace
        if (what < 2) {
            const std::string& piece = pieces[rng() % std::size(pieces)];
            story.insert(pos, piece);
            model.insert(pos, piece);
        } else if (what == 2) {
            const std::size_t end = snap_position(model, pos + rng() % 40);
            story.delete_(pos, end);
            model.erase(pos, end - pos);
        } else {
            const std::size_t end = snap_position(model, pos + rng() % 10);
            const std::string& piece = pieces[rng() % 3];
            story.replace(pos, end, piece);
            model.replace(pos, end - pos, piece);
        }
        ASSERT_EQ(story.text, model) << step;
        ASSERT_TRUE(story.check()) << step << ": " << story.check().error();
        if (step % 50 == 0 || step == 599) {
            Story fresh = Story::with_text(StoryId{5}, model, ParaFormat{});
            fresh.rev = story.rev;
            EXPECT_EQ(fresh.paras, story.paras) << step;
            EXPECT_EQ(fresh.chars, story.chars) << step;
            EXPECT_EQ(*brivane::json::to_file_text(fresh), *brivane::json::to_file_text(story)) << step;
            // And the stored form reads back into the same story.
            auto back = brivane::json::from_text<Story>(*brivane::json::to_file_text(story));
            ASSERT_TRUE(back) << step;
            EXPECT_EQ(back->text, story.text);
            EXPECT_EQ(back->paras, story.paras);
            EXPECT_EQ(back->chars, story.chars);
        }
    }
}

// A story of some size: 4,000 paragraphs of text with a run of another format in each.
Story styled_story() {
    std::string text;
    for (int p = 0; p < 4000; ++p) text += "A line of plain text with an emphasised word in it, paragraph " + std::to_string(p) + ".\n";
    Story s = Story::with_text(StoryId{3}, text, ParaFormat{});
    for (const ByteRange& r : s.para_ranges())
        if (r.end - r.start > 30) s.format_chars(r.start + 20, r.start + 30, [](CharFormat& f) { f.style = "Em"; });
    return s;
}

// The chunks of `after` that `before` does not hold, by address.
std::size_t new_chunks(const std::vector<const void*>& before, const std::vector<const void*>& after) {
    const std::unordered_set<const void*> old(before.begin(), before.end());
    return static_cast<std::size_t>(std::count_if(after.begin(), after.end(), [&](const void* c) { return !old.contains(c); }));
}

TEST(StoryStorage, AnEditSharesEveryChunkItDidNotTouch) {
    static const Story before = styled_story();
    ASSERT_TRUE(before.check()) << before.check().error();
    ASSERT_GT(before.text.chunks().chunk_ids().size(), 300u);
    ASSERT_GT(before.chars.chunks().chunk_ids().size(), 300u);
    struct Case {
        const char* what;
        std::function<void(Story&)> edit;
        std::size_t text, paras, chars;  // at most this many new chunks of each
    } const cases[] = {
        {"a typed letter", [](Story& s) { s.insert(150000, "x"); }, 1, 0, 1},
        {"a typed letter at a run's end", [](Story& s) { s.insert(s.para_ranges()[900].start + 30, "x"); }, 1, 0, 2},
        {"a line feed", [](Story& s) { s.insert(120000, "\n"); }, 1, 2, 2},
        {"a deleted word", [](Story& s) { s.delete_(200000, 200005); }, 2, 0, 2},
        {"a deleted stretch", [](Story& s) { s.delete_(100000, 110000); }, 2, 2, 3},
        {"a restyled word", [](Story& s) { s.format_chars(50000, 50004, [](CharFormat& f) { f.style = "Strong"; }); }, 0, 0, 2},
        {"a paragraph style", [](Story& s) { s.format_paras(70000, 70000, [](ParaFormat& f) { f.style = "Head"; }); }, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Story after = before;
        c.edit(after);
        ASSERT_TRUE(after.check()) << after.check().error();
        const auto text_before = before.text.chunks().chunk_ids(), text_after = after.text.chunks().chunk_ids();
        const auto paras_before = before.paras.chunks().chunk_ids(), paras_after = after.paras.chunks().chunk_ids();
        const auto chars_before = before.chars.chunks().chunk_ids(), chars_after = after.chars.chunks().chunk_ids();
        EXPECT_LE(new_chunks(text_before, text_after), c.text);
        EXPECT_LE(new_chunks(paras_before, paras_after), c.paras);
        EXPECT_LE(new_chunks(chars_before, chars_after), c.chars);
    }
    // What keeping the older version of a typed letter costs, beyond the newer one.
    Story typed = before;
    typed.insert(150000, "x");
    EXPECT_LE(before.unshared_bytes(&typed), 2048u);
    EXPECT_GT(before.unshared_bytes(nullptr), before.text.size());
    EXPECT_EQ(typed.unshared_bytes(&typed), sizeof(Story) + typed.frames.capacity() * sizeof(ItemId));
}

}  // namespace story_storage_test
