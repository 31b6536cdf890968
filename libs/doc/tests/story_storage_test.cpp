// A story edited at random against a plain string that takes the same edits: the text, the
// formats and the stored form must come out as those of a story made from the string at once.

#include <random>
#include <string>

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

}  // namespace story_storage_test
