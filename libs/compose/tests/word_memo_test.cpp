#include "compose/word_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace word_memo_test {

using brivane::compose::WordMemo;

TEST(WordMemo, KeepsTheFirstValueOfAWord) {
    WordMemo<std::string> memo;
    EXPECT_EQ(memo.find("the "), nullptr);
    EXPECT_EQ(memo.insert("the ", "first"), "first");
    EXPECT_EQ(memo.insert("the ", "second"), "first");
    const std::string* kept = memo.find("the ");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, "first");
    // Words that differ by a byte, a prefix and the empty word are other words.
    EXPECT_EQ(memo.find("the"), nullptr);
    EXPECT_EQ(memo.find("thee "), nullptr);
    EXPECT_EQ(memo.find(""), nullptr);
    memo.insert("", "empty");
    EXPECT_EQ(*memo.find(""), "empty");
    EXPECT_EQ(memo.size(), 2u);
    // Added together: a word kept before, or met twice in the batch, keeps its first value.
    std::vector<const std::string*> kept_now;
    memo.insert_all([&](auto&& insert) {
        for (const auto& [word, value] : {std::pair{"the ", "third"}, {"a ", "one"}, {"a ", "two"}})
            kept_now.push_back(&insert(word, value));
    });
    ASSERT_EQ(kept_now.size(), 3u);
    EXPECT_EQ(*kept_now[0], "first");
    EXPECT_EQ(*kept_now[1], "one");
    EXPECT_EQ(kept_now[2], kept_now[1]);
    EXPECT_EQ(memo.find("a "), kept_now[1]);
    EXPECT_EQ(memo.size(), 3u);
}

// The memo's count of its bytes grows by what each insertion says it adds, slots included, and
// a word already kept adds nothing.
TEST(WordMemo, CountsItsBytes) {
    WordMemo<std::vector<int>> memo;
    EXPECT_GT(memo.bytes(), 0u);  // its first slots
    for (int i = 0; i < 300; ++i) {
        const std::string word = i % 3 ? "w" + std::to_string(i) + " " : std::string(40 + i, 'x');
        const std::vector<int> value(i % 7, i);
        const std::size_t expected = memo.bytes() + memo.slot_bytes_for(1) + memo.bytes_of(word.size(), value);
        memo.insert(word, value);
        EXPECT_EQ(memo.bytes(), expected) << i;
        memo.insert(word, value);
        EXPECT_EQ(memo.bytes(), expected) << i;
    }
}

// Threads add overlapping words while others read, through many growths of the slots: every
// value found is its word's, a value once found stays where it was, and every word is there at
// the end exactly once.
TEST(WordMemo, ReadersAndWritersAtOnce) {
    constexpr int WORDS = 20000;
    const auto word = [](int i) { return "w" + std::to_string(i) + " "; };
    WordMemo<std::vector<int>> memo;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Two writers add word by word, two a paragraph's worth at once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            if (t < 2) {
                for (int i = t; i < WORDS; i += 2) {
                    const std::vector<int>& kept = memo.insert(word(i), {i, i + 1});
                    if (kept != std::vector<int>{i, i + 1} || memo.find(word(i)) != &kept) ++wrong;
                }
                return;
            }
            for (int from = t - 2; from < WORDS; from += 2 * 50) {
                std::vector<std::pair<int, const std::vector<int>*>> kept;
                memo.insert_all([&](auto&& insert) {
                    for (int i = from; i < std::min(WORDS, from + 2 * 50); i += 2)
                        kept.emplace_back(i, &insert(word(i), {i, i + 1}));
                });
                for (const auto& [i, v] : kept)
                    if (*v != std::vector<int>{i, i + 1} || memo.find(word(i)) != v) ++wrong;
            }
        });
    // Readers look words up one by one and a paragraph's worth at once.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            std::vector<std::string> texts;
            for (int i = 0; i < WORDS; i += 97) texts.push_back(word(i));
            const std::vector<std::string_view> views(texts.begin(), texts.end());
            std::vector<const std::vector<int>*> found(views.size());
            while (!done) {
                for (int i = 0; i < WORDS; i += 97)
                    if (const std::vector<int>* v = memo.find(word(i)); v && *v != std::vector<int>{i, i + 1}) ++wrong;
                memo.find_all(views, found);
                for (std::size_t k = 0; k < found.size(); ++k) {
                    const int i = static_cast<int>(k) * 97;
                    if (found[k] && *found[k] != std::vector<int>{i, i + 1}) ++wrong;
                }
            }
        });
    for (int t = 0; t < 4; ++t) threads[t].join();
    done = true;
    for (std::size_t t = 4; t < threads.size(); ++t) threads[t].join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(memo.size(), static_cast<std::size_t>(WORDS));
    std::vector<std::string> texts;
    for (int i = 0; i < WORDS; ++i) texts.push_back(word(i));
    texts.push_back("absent ");
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<const std::vector<int>*> found(views.size());
    memo.find_all(views, found);
    for (int i = 0; i < WORDS; ++i) {
        ASSERT_NE(found[i], nullptr) << i;
        EXPECT_EQ(found[i], memo.find(views[i]));
        EXPECT_EQ(*found[i], (std::vector<int>{i, i + 1}));
    }
    EXPECT_EQ(found.back(), nullptr);
}

}  // namespace word_memo_test
