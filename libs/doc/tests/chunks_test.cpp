// The chunked shared storage: edits against a plain model, and what copies share.

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/chunks.h"

namespace chunks_test {

using namespace brivane::doc;

// A sequence of small chunks and nodes, so that a few hundred items already make a deep tree.
using Small = Chunked<int, 4, 4>;

std::span<const int> ints(const std::vector<int>& v) { return {v.data(), v.size()}; }

std::string lowered(std::mt19937& rng, std::size_t n) {
    std::string s(n, 'a');
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
}

TEST(Chunked, RandomEditsMatchAPlainModel) {
    std::mt19937 rng(63);
    TextChunks text;
    std::string model;
    Small small;
    std::vector<int> small_model;
    for (int step = 0; step < 2000; ++step) {
        const std::size_t pos = model.empty() ? 0 : rng() % (model.size() + 1);
        const unsigned what = model.size() > 20000 ? 8 : rng() % 10;  // long enough for a deep tree
        if (what < 6) {  // mostly typing, now and then a paste of several chunks
            const std::string piece = lowered(rng, what == 0 ? 1 + rng() % 3000 : 1 + rng() % 5);
            insert_text(text, pos, piece);
            model.insert(pos, piece);
            std::vector<int> items(piece.begin(), piece.end());
            small.insert(pos, ints(items));
            small_model.insert(small_model.begin() + static_cast<std::ptrdiff_t>(pos), items.begin(), items.end());
        } else if (what < 9) {
            const std::size_t n = what == 8 ? rng() % 2000 : 1 + rng() % 4;
            text.erase(pos, n);
            model.erase(std::min(pos, model.size()), n);
            small.erase(pos, n);
            small_model.erase(small_model.begin() + static_cast<std::ptrdiff_t>(std::min(pos, small_model.size())),
                              small_model.begin() + static_cast<std::ptrdiff_t>(std::min(pos + n, small_model.size())));
        } else if (!model.empty()) {
            const std::size_t at = std::min(pos, model.size() - 1);
            text.update(at, [](char& c) { c = 'Z'; });
            model[at] = 'Z';
            small.update(at, [](int& v) { v = -1; });
            small_model[at] = -1;
        }
        ASSERT_EQ(text.size(), model.size()) << step;
        ASSERT_EQ(small.size(), small_model.size()) << step;
        if (step % 97 == 0 || step > 1990) {
            ASSERT_EQ(text_of(text), model) << step;
            ASSERT_EQ(small.to_vector(), small_model) << step;
            // Equal to the same items chunked another way, unequal once one item differs.
            EXPECT_TRUE(text == text_chunks(model)) << step;
            EXPECT_TRUE(small == Small(ints(small_model))) << step;
            if (!model.empty()) {
                const std::size_t at = rng() % model.size();
                EXPECT_EQ(text[at], model[at]) << step;
                std::string other = model;
                other[at] = other[at] == 'y' ? 'x' : 'y';
                EXPECT_FALSE(text == text_chunks(other)) << step;
                const std::size_t from = rng() % model.size();
                EXPECT_EQ(text_of(text, from, from + 700), model.substr(from, 700)) << step;
            }
        }
    }
}

TEST(Chunked, SpansAreContiguousPerChunkAndCoverTheRange) {
    std::string model;
    for (int i = 0; i < 5000; ++i) model += static_cast<char>('a' + i % 26);
    const TextChunks text = text_chunks(model);
    for (auto [from, to] : {std::pair<std::size_t, std::size_t>{0, 5000}, {10, 11}, {511, 1600}, {4000, 9000}, {30, 30}}) {
        std::string seen;
        std::size_t views = 0;
        for_each_view(text, from, to, [&](std::string_view v) {
            EXPECT_FALSE(v.empty());
            EXPECT_LE(v.size(), TEXT_CHUNK);
            seen += v;
            ++views;
        });
        EXPECT_EQ(seen, model.substr(std::min<std::size_t>(from, 5000), to - std::min(from, to))) << from;
        EXPECT_LE(views, (std::min<std::size_t>(to, 5000) - std::min<std::size_t>(from, 5000)) / (TEXT_CHUNK / 2) + 2);
    }
}

// Chunks of `after` that `before` does not hold.
std::size_t fresh_chunks(const TextChunks& before, const TextChunks& after) {
    const std::vector<const void*> old = before.chunk_ids();
    std::size_t n = 0;
    for (const void* id : after.chunk_ids())
        if (std::find(old.begin(), old.end(), id) == old.end()) ++n;
    return n;
}

TEST(Chunked, CopiesShareEveryChunkAnEditDidNotTouch) {
    std::mt19937 rng(1);
    const std::string model = lowered(rng, 1 << 20);
    const TextChunks base = text_chunks(model);
    const std::size_t chunks = base.chunk_ids().size();
    ASSERT_GT(chunks, 2000u);

    struct Case {
        const char* what;
        std::size_t pos;
        std::size_t erase;
        std::string insert;
        std::size_t most_fresh;  // the chunks the edit rewrites (a split makes two of one)
    };
    const Case cases[] = {
        {"a letter in the middle", 500000, 0, "x", 2},
        {"a letter at the start", 0, 0, "x", 2},
        {"a letter at the end", 1 << 20, 0, "x", 2},
        {"a deleted letter", 300000, 1, "", 1},
        {"a deleted range across chunks", 100000, 5000, "", 2},
        {"a paste", 700000, 0, std::string(3000, 'p'), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextChunks edited = base;  // the snapshot after the edit; `base` stays as the undo step
        edited.erase(c.pos, c.erase);
        insert_text(edited, c.pos, c.insert);
        std::string expected = model;
        expected.erase(std::min(c.pos, expected.size()), c.erase);
        expected.insert(std::min(c.pos, expected.size()), c.insert);
        EXPECT_EQ(text_of(edited), expected);
        EXPECT_EQ(text_of(base), model);
        EXPECT_LE(fresh_chunks(base, edited), c.most_fresh);
        // Every chunk of the base outside the edit is still held by the edited copy.
        const std::size_t dropped = base.chunk_ids().size() + fresh_chunks(base, edited) - edited.chunk_ids().size();
        EXPECT_LE(dropped, c.most_fresh + c.erase / (TEXT_CHUNK / 4));
        if (c.insert.size() + c.erase <= 1) {
            EXPECT_LE(edited.unshared_bytes(&base), 2048u);
        }
    }
    EXPECT_EQ(base.unshared_bytes(&base), 0u);
    EXPECT_GT(base.unshared_bytes(nullptr), model.size());
}

// Lines of a few letters each, as paragraphs are: line feeds land in every chunk.
std::string lines_of(std::mt19937& rng, std::size_t n) {
    std::string s = lowered(rng, n);
    for (char& c : s)
        if (rng() % 23 == 0) c = '\n';
    return s;
}

TEST(Chunked, LineFeedCountsAndSharedBytesFollowEveryEdit) {
    std::mt19937 rng(144);
    std::string model = lines_of(rng, 40000);
    TextChunks text = text_chunks(model);
    for (int step = 0; step < 600; ++step) {
        const TextChunks before = text;  // the undo step's copy
        const std::size_t pos = model.empty() ? 0 : rng() % (model.size() + 1);
        switch (rng() % 5) {
        case 0:  // a paste of many chunks, which may raise the tree
        {
            const std::string piece = lines_of(rng, 1 + rng() % 6000);
            insert_text(text, pos, piece);
            model.insert(pos, piece);
            break;
        }
        case 1:  // a long cut, which may lower it
        {
            const std::size_t n = rng() % 8000;
            text.erase(pos, n);
            model.erase(std::min(pos, model.size()), n);
            break;
        }
        case 2:  // a letter turned into a line feed in place
            if (!model.empty()) {
                const std::size_t at = std::min(pos, model.size() - 1);
                text.update(at, [](char& c) { c = '\n'; });
                model[at] = '\n';
            }
            break;
        default: {  // typing
            const std::string piece = rng() % 4 ? "x" : "\n";
            insert_text(text, pos, piece);
            model.insert(pos, piece);
        }
        }
        ASSERT_EQ(text_of(text), model) << step;
        ASSERT_EQ(text.feeds(), static_cast<std::size_t>(std::count(model.begin(), model.end(), '\n'))) << step;
        for (int probe = 0; probe < 4; ++probe) {
            const std::size_t at = rng() % (model.size() + 2);
            const auto until = model.begin() + static_cast<std::ptrdiff_t>(std::min(at, model.size()));
            ASSERT_EQ(text.feeds_before(at), static_cast<std::size_t>(std::count(model.begin(), until, '\n'))) << step;
            const std::size_t nth = rng() % (text.feeds() + 2);
            std::size_t expected = model.size();
            for (std::size_t i = 0, seen = 0; nth > 0 && i < model.size(); ++i)
                if (model[i] == '\n' && ++seen == nth) {
                    expected = i + 1;
                    break;
                }
            ASSERT_EQ(text.after_feed(nth), expected) << step << " nth " << nth;
        }
        // What the two copies hold together, counted from either side.
        ASSERT_EQ(before.unshared_bytes(&text) + text.unshared_bytes(nullptr),
                  text.unshared_bytes(&before) + before.unshared_bytes(nullptr))
            << step;
        ASSERT_EQ(text.unshared_bytes(&text), 0u);
        ASSERT_EQ(TextChunks(text).unshared_bytes(&text), 0u);
    }
}

}  // namespace chunks_test

namespace chunks_test {

TEST(StoryText, ReadsAndEditsLikeTheStringItHolds) {
    std::mt19937 rng(7);
    std::string model = lowered(rng, 3000);
    // A needle that crosses the chunk ends at 384 and 768 (the first chunks of a fresh text).
    model.replace(380, 8, "NEEDLEXY");
    model.replace(766, 4, "\n\n\n\n");
    StoryText text(model);
    EXPECT_TRUE(text == model);
    EXPECT_EQ(text.size(), model.size());
    struct Find {
        std::string needle;
        std::size_t from;
    };
    for (const Find& f : {Find{"NEEDLEXY", 0}, Find{"NEEDLEXY", 381}, Find{"EXY", 0}, Find{"\n\n", 767},
                          Find{"absent!", 0}, Find{"", 5}, Find{"", 3001}, Find{model.substr(1000, 900), 0}}) {
        SCOPED_TRACE(f.needle.substr(0, 10));
        EXPECT_EQ(text.find(f.needle, f.from), model.find(f.needle, f.from));
    }
    for (std::size_t from : {0u, 500u, 768u, 769u, 2999u, 4000u}) EXPECT_EQ(text.find('\n', from), model.find('\n', from));
    EXPECT_EQ(text.substr(370, 30), model.substr(370, 30));
    EXPECT_EQ(text.substr(2990), model.substr(2990));
    EXPECT_EQ(text.substr(5000), "");

    const StoryText before = text;
    text.insert(384, "<typed>");
    model.insert(384, "<typed>");
    text.replace(10, 5, "R");
    model.replace(10, 5, "R");
    text.erase(2900);
    model.erase(2900);
    text += "!";
    model += "!";
    EXPECT_EQ(text.str(), model);
    EXPECT_EQ(text[380], '<');  // the typed text, moved back by the replacement before it
    EXPECT_FALSE(text == before);
    EXPECT_FALSE(text == std::string_view(model).substr(1));
    EXPECT_TRUE(StoryText(model) == text);
    EXPECT_TRUE(StoryText().empty());
}

}  // namespace chunks_test

namespace chunks_test {

// A weighed, flagged item: the sums and flags a sequence keeps for its chunks.
struct Weighed {
    std::size_t weight = 0;
    bool flagged = false;
    bool operator==(const Weighed&) const = default;
};

}  // namespace chunks_test

template <>
struct brivane::doc::ChunkSums<chunks_test::Weighed> {
    static constexpr bool weighted = true;
    static constexpr bool flagged = true;
    static std::size_t weight(const chunks_test::Weighed& w) { return w.weight; }
    static std::uint8_t flags(std::span<const chunks_test::Weighed> items) {
        return std::ranges::any_of(items, [](const chunks_test::Weighed& w) { return w.flagged; }) ? 1 : 0;
    }
};

namespace chunks_test {

using Weighing = Chunked<Weighed, 4, 4>;

// Whether a sequence holds one chunk at two places (a piece of itself grafted back): then its
// chunks count once for each place they are held at, and what two copies hold together is no
// longer the same counted from either side.
bool repeats_a_chunk(std::vector<const void*> ids) {
    std::ranges::sort(ids);
    return std::ranges::adjacent_find(ids) != ids.end();
}

std::vector<Weighed> weighed(std::mt19937& rng, std::size_t n) {
    std::vector<Weighed> out(n);
    for (Weighed& w : out) w = {rng() % 4, rng() % 40 == 0};  // some weigh nothing
    return out;
}

// Grafting and cutting out share chunks and keep every count a walk from the root answers
// (weights, flags, line feeds, marks), against plain vectors and strings.
TEST(Chunked, SplicesAndSlicesMatchAPlainModel) {
    std::mt19937 rng(1440);
    Weighing seq;
    std::vector<Weighed> model;
    std::string text_model = lines_of(rng, 3000);
    TextChunks text = text_chunks(text_model);
    const std::string mark = "\xEE\x80\x8A";  // a footnote mark, kind 1
    for (int step = 0; step < 800; ++step) {
        const Weighing before = seq;
        const std::size_t pos = rng() % (model.size() + 1);
        if (model.size() > 3000) {  // kept to a size that a slice brings back
            seq = seq.slice(model.size() / 3, model.size() / 3 + 1000);
            model = std::vector<Weighed>(model.begin() + static_cast<std::ptrdiff_t>(model.size() / 3),
                                         model.begin() + static_cast<std::ptrdiff_t>(model.size() / 3 + 1000));
        } else if (rng() % 3 == 0 && !model.empty()) {  // a piece of itself, sliced and grafted back
            const std::size_t a = rng() % model.size();
            const std::size_t b = a + rng() % (model.size() - a + 1);
            const Weighing piece = seq.slice(a, b);
            const std::vector<Weighed> copied(model.begin() + a, model.begin() + b);
            ASSERT_EQ(piece.to_vector(), copied) << step;
            seq.splice(pos, piece);
            model.insert(model.begin() + pos, copied.begin(), copied.end());
        } else {
            const std::vector<Weighed> items = weighed(rng, rng() % (step % 50 == 0 ? 400 : 12));
            seq.splice(pos, Weighing(std::span<const Weighed>(items)));
            model.insert(model.begin() + pos, items.begin(), items.end());
        }
        ASSERT_EQ(seq.to_vector(), model) << step;
        std::size_t total = 0;
        for (const Weighed& w : model) total += w.weight;
        ASSERT_EQ(seq.weight(), total) << step;
        for (int probe = 0; probe < 3; ++probe) {
            const std::size_t w = rng() % (total + 2);
            std::size_t i = 0;
            std::size_t sum = 0;
            while (i < model.size() && sum + model[i].weight <= w) sum += model[i++].weight;
            const auto past = seq.first_past(w);
            ASSERT_EQ(past.index, i) << step << " w " << w;
            ASSERT_EQ(past.before, sum) << step;
            ASSERT_EQ(past.item == nullptr, i == model.size()) << step;
            const std::size_t from = rng() % (model.size() + 1);
            const std::size_t to = from + rng() % (model.size() - from + 1);
            ASSERT_EQ(seq.any_flag(1, from, to),
                      std::any_of(model.begin() + from, model.begin() + to, [](const Weighed& x) { return x.flagged; }))
                << step;
        }
        ASSERT_EQ(seq.any_flag(1), std::ranges::any_of(model, [](const Weighed& x) { return x.flagged; })) << step;
        if (!repeats_a_chunk(seq.chunk_ids())) {
            ASSERT_EQ(before.unshared_bytes(&seq) + seq.unshared_bytes(nullptr),
                      seq.unshared_bytes(&before) + before.unshared_bytes(nullptr))
                << step;
        }

        // The text: a graft of a text with marks and line feeds, somewhere on a character.
        const TextChunks text_before = text;
        std::string piece = lines_of(rng, rng() % 2000);
        for (std::size_t at = 0; at < piece.size(); at += 1 + rng() % 300) piece.insert(at, mark);
        std::size_t at = rng() % (text_model.size() + 1);
        while (at < text_model.size() && (static_cast<unsigned char>(text_model[at]) & 0xC0) == 0x80) ++at;
        const TextChunks graft = text_chunks(piece);
        text.splice(at, graft);
        text_model.insert(at, piece);
        // The graft holds the pasted chunks by reference: what the pasted text holds beyond
        // the text it went into is the seams, not its bytes.
        if (piece.size() > 4 * TEXT_CHUNK) {
            ASSERT_LE(graft.unshared_bytes(&text), 6 * TEXT_CHUNK) << step;
        }
        if (text_model.size() > 60000) {  // kept to a size that a slice brings back
            const std::size_t keep = 20000;
            text = text.slice(0, keep);
            text_model.resize(keep);
        }
        ASSERT_EQ(text_of(text), text_model) << step;
        ASSERT_EQ(text.feeds(), static_cast<std::size_t>(std::count(text_model.begin(), text_model.end(), '\n'))) << step;
        const std::size_t probe = rng() % (text_model.size() + 1);
        std::size_t marks = 0;
        for (std::size_t k = text_model.find(mark); k != std::string::npos && k + mark.size() <= probe; k = text_model.find(mark, k + 1))
            ++marks;
        ASSERT_EQ(text.marks_before(probe)[1], marks) << step;
        ASSERT_EQ(text_before.unshared_bytes(&text) + text.unshared_bytes(nullptr),
                  text.unshared_bytes(&text_before) + text_before.unshared_bytes(nullptr))
            << step;
    }
}

}  // namespace chunks_test
