/*
 * Shapes ranges of text into glyphs and checks their ids, advances, offsets and story bytes, then
 * checks the word cache beneath. The first tests go through segment() and compare with HarfBuzz
 * called directly, with font metrics, or with a second run that differs in a property or two. The
 * cache tests mostly call cached() on a local WordCache, so its counters start at zero, and read
 * words_shaped, table_sizes and bytes to tell reuse from new shaping. The last test joins both
 * halves: four threads run shape_segment over one small cache and must get what a single thread
 * got.
 */
#include "compose/shape.h"
#include "compose/word_memo.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "doc/attrs/char_attrs.h"
#include "faces.h"

namespace shape_segment_test {

using namespace brivane;
using namespace brivane::compose::shape;
using compose_test::dejavu;
using compose_test::serif;

namespace {

// The end is clipped to the text, so the default npos means the whole of it. A test of an end past
// the text has to call shape_segment itself, since the clipping would hide it.
std::vector<Glyph> segment(std::string_view text, const doc::CharProps& p,
                           const std::shared_ptr<fonts::FontFace>& face = serif(), bool vertical = false,
                           std::optional<std::string_view> replacement = std::nullopt, std::size_t start = 0,
                           std::size_t end = std::string_view::npos) {
    std::vector<Glyph> out;
    // The 7 is an arbitrary style index that the glyphs must carry through; MatchesTheEngine reads
    // it back.
    shape_segment(text, start, std::min(end, text.size()), replacement, p, face, ShapeMetrics{}, 7, out, vertical);
    return out;
}

}  // namespace

// Without cache or context effects, the glyphs are the engine's on the same text, in points.
TEST(ShapeSegment, MatchesTheEngine) {
    doc::CharProps p;
    p.size = 10;
    // ASCII letters that give one glyph each, so the glyph index, the byte position and the index
    // into the text are the same number in the checks below.
    const std::string text = "AVATAR";
    auto glyphs = segment(text, p);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
    // hb_shape needs a direction and a script, and the buffer has neither until they are guessed
    // from its characters.
    hb_buffer_guess_segment_properties(buf);
    hb_shape(serif()->hb_font(), buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    ASSERT_EQ(glyphs.size(), n);
    // Turns font units into points at 10 pt; the ascent and space width checks use it as well as
    // the advances.
    double scale = 10 / serif()->units_per_em;
    for (unsigned i = 0; i < n; ++i) {
        EXPECT_EQ(glyphs[i].glyph_id, info[i].codepoint);
        EXPECT_DOUBLE_EQ(glyphs[i].advance, pos[i].x_advance * scale);
        EXPECT_EQ(glyphs[i].byte_pos, i);
        EXPECT_EQ(glyphs[i].byte_len, 1u);
        EXPECT_EQ(glyphs[i].ch, char32_t(text[i]));
        EXPECT_EQ(glyphs[i].style, 7u);
        EXPECT_EQ(glyphs[i].face, fonts::FaceRef::of(serif()));
        EXPECT_DOUBLE_EQ(glyphs[i].look->ascent, serif()->ascent * scale);
        EXPECT_DOUBLE_EQ(glyphs[i].look->space_width, serif()->advance(serif()->glyph_for(U' ')) * scale);
        EXPECT_EQ(glyphs[i].look->lang, std::optional<std::string_view>("en-US"));
        EXPECT_FALSE(glyphs[i].has_tcy || glyphs[i].upright || glyphs[i].rtl);
        EXPECT_EQ(glyphs[i].break_class, BREAK_NORMAL);
    }
    hb_buffer_destroy(buf);
}

TEST(ShapeSegment, SizesFollowTheNominalSize) {
    doc::CharProps p;
    p.position = doc::Position::Superscript;
    p.tracking = 100;
    auto glyphs = segment("x", p);
    ASSERT_EQ(glyphs.size(), 1u);
    // The superscript is set at 12 × 0.583 = 6.996 and raised by 12 × 0.333 = 3.996, both from the
    // default size of 12. Leading stays 12 × 1.2 = 14.4: it follows the nominal size, not the
    // reduced one.
    EXPECT_NEAR(glyphs[0].look->size, 6.996, 1e-12);
    EXPECT_NEAR(glyphs[0].look->baseline_shift, 3.996, 1e-12);
    EXPECT_NEAR(glyphs[0].look->leading, 14.4, 1e-12);
    double scale = 6.996 / serif()->units_per_em;
    EXPECT_NEAR(glyphs[0].scale_x, scale, 1e-15);
    // The glyph's own width scales with the reduced size while tracking is still taken from 12 pt,
    // so the two parts use different sizes.
    EXPECT_NEAR(glyphs[0].advance, serif()->advance(glyphs[0].glyph_id) * scale + 1.2, 1e-9);  // 100/1000 × 12
}

TEST(ShapeSegment, ExtraAdvancePerCluster) {
    doc::CharProps plain;
    plain.size = 10;
    plain.kerning = doc::Kerning::none();
    doc::CharProps manual = plain;
    manual.kerning = doc::Kerning::manual(50);
    auto a = segment("AVA", plain), b = segment("AVA", manual);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // 50 thousandths of 10 pt is 0.5, added after the last glyph too. A font's pair kerning for A
    // and V would make the differences uneven, so equal ones show that manual kerning brings none
    // in.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(b[i].advance - a[i].advance, 0.5, 1e-12);

    // A soft hyphen takes no room, tracking included.
    doc::CharProps tracked;
    // 200/1000 × 12 = 2.4 pt after each cluster that takes tracking. The a must come out wider
    // than that, as its own width is added, while the soft hyphen between the letters stays at
    // exactly 0.
    tracked.tracking = 200;
    auto soft = segment("a\u00ADb", tracked);
    ASSERT_EQ(soft.size(), 3u);
    EXPECT_EQ(soft[1].ch, U'\u00AD');
    EXPECT_EQ(soft[1].advance, 0);
    EXPECT_GT(soft[0].advance, 2.4);

    // Base and mark: the base carries the bytes, the mark the extra advance and diacritic offsets.
    doc::CharProps marked = tracked;
    marked.size = 10;
    // At 10 pt, 100 thousandths move the mark 1 pt along the line. The 5000 below would be 50 pt
    // but is held to 10, and it counts negative in offset_across.
    marked.diacriticXOffset = 100;
    marked.diacriticYOffset = 5000;  // clamped to one em
    // Unicode has no single character for q with an acute, so base and mark stay two glyphs. The q
    // is one byte and the accent two, which gives the base its byte_len of 3.
    auto qa = segment("q\u0301", marked, dejavu());
    ASSERT_EQ(qa.size(), 2u);
    EXPECT_EQ(qa[0].byte_len, 3u);
    EXPECT_EQ(qa[1].byte_len, 0u);
    EXPECT_EQ(qa[1].byte_pos, 0u);
    double scale = 10 / dejavu()->units_per_em;
    EXPECT_DOUBLE_EQ(qa[0].advance, dejavu()->advance(qa[0].glyph_id) * scale);
    EXPECT_TRUE(dejavu()->glyph_is_mark(qa[1].glyph_id));
    // The same cluster without tracking or diacritic offsets. Subtracting it cancels the placement
    // the font itself gives the mark and leaves what the properties added: 200/1000 × 10 = 2 of
    // advance, 1 along and -10 across.
    auto bare = segment("q\u0301", [] { doc::CharProps q; q.size = 10; return q; }(), dejavu());
    EXPECT_NEAR(qa[1].advance - bare[1].advance, 2.0, 1e-9);
    EXPECT_NEAR(qa[1].offset_along - bare[1].offset_along, 1.0, 1e-9);
    EXPECT_NEAR(qa[1].offset_across - bare[1].offset_across, -10.0, 1e-9);
    EXPECT_EQ(qa[0].offset_along, bare[0].offset_along);
}

TEST(ShapeSegment, Replacement) {
    doc::CharProps p;
    const std::string text = "ab3cd";
    // Only byte 2, the digit 3, is shaped, in the form of the Arabic-Indic three. That character
    // takes two bytes, yet byte_pos and byte_len count the story's text, so the length stays 1.
    auto glyphs = segment(text, p, dejavu(), false, "\u0663", 2, 3);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].ch, U'3');
    EXPECT_EQ(glyphs[0].text_ch, U'\u0663');
    EXPECT_EQ(glyphs[0].byte_pos, 2u);
    EXPECT_EQ(glyphs[0].byte_len, 1u);
    EXPECT_EQ(glyphs[0].glyph_id, dejavu()->glyph_for(U'\u0663'));

    // A replacement for a non-digit keeps the story's character; several glyphs share the bytes.
    auto word = segment("x\uE000y", p, serif(), false, "12", 1, 4);
    // U+E000 fills bytes 1 to 4. The first glyph claims all three and the second has none at the
    // same start, so adding up byte_len over the glyphs still gives the length of the range.
    ASSERT_EQ(word.size(), 2u);
    EXPECT_EQ(word[0].text_ch, U'\uE000');
    EXPECT_EQ(word[0].byte_len, 3u);
    EXPECT_EQ(word[1].byte_len, 0u);
    EXPECT_EQ(word[1].byte_pos, 1u);

    // A range with start equal to end on a character boundary is valid: it gives no glyphs and
    // does not throw.
    EXPECT_TRUE(segment(text, p, serif(), false, std::nullopt, 2, 2).empty());
    EXPECT_TRUE(segment(text, p, serif(), false, "", 2, 3).empty());
}

TEST(ShapeSegment, RangesOffCharacterBoundariesThrow) {
    doc::CharProps p;
    const std::string text = "a\u00E9b";  // é is bytes 1..3
    // The text is 4 bytes long. In turn: a start inside é, an end inside é, a start after the end,
    // an end past the text, and an empty range that lies past the text.
    const std::pair<std::size_t, std::size_t> bad[] = {{2, 3}, {0, 2}, {3, 1}, {0, 5}, {5, 5}};
    for (auto [start, end] : bad) {
        std::vector<Glyph> out;
        // Called directly because segment() would clip {0, 5} to the valid {0, 4}.
        EXPECT_THROW(shape_segment(text, start, end, std::nullopt, p, serif(), {}, 0, out, false), BoundaryError)
            << start << ".." << end;
        // The range is checked before any glyph is appended, so a caller's vector is unchanged
        // after the throw.
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(segment(text, p, serif(), false, std::nullopt, 1, 3).size(), 1u);
}

TEST(ShapeSegment, VerticalRuns) {
    auto face = compose_test::fonts_fixture("vert_vorg.ttf");
    doc::CharProps p;
    // Two Han characters of three bytes each, then three ASCII letters, so the b at index 3 starts
    // at byte 7.
    const std::string text = "\u6F22\u5B57abc";
    auto glyphs = segment(text, p, face, true);
    ASSERT_EQ(glyphs.size(), 5u);
    std::vector<bool> upright;
    for (const Glyph& g : glyphs) upright.push_back(g.upright);
    EXPECT_EQ(upright, (std::vector<bool>{true, true, false, false, false}));
    auto raw = fonts::shape_vertical(*face, "\u6F22\u5B57");
    double scale = 12 / face->units_per_em;
    // HarfBuzz counts vertical advances upwards, so going down the column is negative and the sign
    // is turned. The scale uses 12, the default size.
    EXPECT_DOUBLE_EQ(glyphs[0].advance, -raw[0].y_advance * scale);
    // Upright glyphs take their ascent from the face's em box, not from its horizontal ascent.
    EXPECT_DOUBLE_EQ(glyphs[0].look->ascent, face->em_box().first * scale);
    EXPECT_EQ(glyphs[3].byte_pos, 7u);

    // Tate-chu-yoko wins over the vertical setting: even the Han characters, upright above, lose
    // the flag and carry has_tcy instead.
    p.tateChuYoko = true;
    for (const Glyph& g : segment(text, p, face, true)) {
        EXPECT_FALSE(g.upright);
        EXPECT_TRUE(g.has_tcy && g.tcy.em == 0);
    }
    p.tateChuYoko = false;
    for (const Glyph& g : segment(text, p, face, false)) EXPECT_FALSE(g.upright);
}

// ---------------------------------------------------------------------------------------------
// The word cache.

namespace {

// Shapes with empty context on both sides. The defaulted arguments are the settings that select a
// table, which KeysAndLimits varies one at a time.
std::vector<fonts::ShapedGlyph> cached(WordCache& cache, std::string_view text,
                                       std::span<const fonts::FeatureSetting> features = {}, bool upright = false,
                                       bool all_caps = false, std::optional<std::string_view> lang = "en-US") {
    return shape_cached(*serif(), text, features, upright, all_caps, {.before = "", .after = "", .language = lang}, cache);
}

}  // namespace

TEST(WordCache, WhichRunsUseIt) {
    WordCache cache;
    // One letter, one word, one space, and two Hebrew words. The last shows that right-to-left
    // text goes round the cache even with a space inside; all four still give glyphs.
    const char* direct[] = {"a", "word", " ", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"};
    for (const char* text : direct) EXPECT_FALSE(cached(cache, text).empty()) << text;
    EXPECT_TRUE(cache.table_sizes().empty());
    EXPECT_EQ(cache.words_shaped(), 0u);
    // A trailing space is enough to send a run through the cache. It stays with its word, so one
    // word is stored.
    cached(cache, "a ");
    EXPECT_EQ(cache.table_sizes(), std::vector<std::size_t>{1});
}

TEST(WordCache, ShapesWordByWord) {
    WordCache cache;
    auto glyphs = cached(cache, "the cat the ");
    // A word repeated in the run is shaped once; its second place takes the first one's glyphs.
    EXPECT_EQ(cache.words_shaped(), 2u);
    // One entry per table, holding its number of words: here "the " and "cat ", spaces included.
    EXPECT_EQ(cache.table_sizes(), std::vector<std::size_t>{2});
    std::vector<fonts::ShapedGlyph> expected;
    std::size_t offset = 0;
    for (std::string word : {"the ", "cat ", "the "}) {
        for (fonts::ShapedGlyph g : fonts::shape_with_context(*serif(), word, {}, fonts::identity_mapping,
                                                              {.before = "", .after = "", .language = "en-US"})) {
            // Clusters count from the word's own start, so they are moved to its place in the run:
            // 0, 4 and 8 for the three words. Cached glyphs need the same shift for each place
            // they are used.
            g.cluster += offset;
            expected.push_back(g);
        }
        offset += word.size();
    }
    EXPECT_EQ(glyphs, expected);
    // "the " is known, so "dog" alone is shaped and the counter goes from 2 to 3.
    cached(cache, "the dog");
    EXPECT_EQ(cache.words_shaped(), 3u);
    EXPECT_EQ(cache.table_sizes(), std::vector<std::size_t>{3});
    EXPECT_EQ(cached(cache, "the cat the "), glyphs);
    EXPECT_EQ(cache.words_shaped(), 3u);
}

TEST(WordCache, KnownAndNewWordsKeepTextOrder) {
    // Each word's glyphs alone, clusters moved to where the word starts.
    const auto word_by_word = [](std::initializer_list<std::string> words) {
        std::vector<fonts::ShapedGlyph> out;
        std::size_t offset = 0;
        for (const std::string& word : words) {
            for (fonts::ShapedGlyph g : fonts::shape_with_context(*serif(), word, {}, fonts::identity_mapping,
                                                                  {.before = "", .after = "", .language = "en-US"})) {
                g.cluster += offset;
                out.push_back(g);
            }
            offset += word.size();
        }
        return out;
    };
    WordCache cache;
    // Puts two words in the cache so that the next run mixes known and new ones; dog, bird and fly
    // then bring the table to five.
    cached(cache, "cat the ");
    EXPECT_EQ(cached(cache, "dog the cat bird the fly"), word_by_word({"dog ", "the ", "cat ", "bird ", "the ", "fly"}));
    EXPECT_EQ(cache.table_sizes(), std::vector<std::size_t>{5});
    // "fly " with its space is a different word from the "fly" that ended the run before, so it
    // becomes the sixth entry.
    EXPECT_EQ(cached(cache, "fly bird dog "), word_by_word({"fly ", "bird ", "dog "}));

    // A very long word is shaped alone each time, not kept, and gives the same glyphs as a kept one.
    const std::string long_word = std::string(70'000, 'a') + " ";
    const auto expected = word_by_word({long_word, "cat"});
    const std::size_t shaped = cache.words_shaped();
    const std::size_t bytes = cache.bytes();
    EXPECT_EQ(cached(cache, long_word + "cat"), expected);
    EXPECT_EQ(cached(cache, long_word + "cat"), expected);
    // The first call shapes the long word and "cat", the second the long word again: 2 + 1. Of
    // these "cat" alone is kept, the seventh entry.
    EXPECT_EQ(cache.words_shaped(), shaped + 3);
    EXPECT_EQ(cache.table_sizes(), std::vector<std::size_t>{7});
    EXPECT_LT(cache.bytes() - bytes, 1024u);
    // Twice in one run, a long word is shaped once and both places have its glyphs.
    const std::string short_long = std::string(100, 'b') + " ";
    EXPECT_EQ(cached(cache, short_long + "cat " + short_long), word_by_word({short_long, "cat ", short_long}));
    EXPECT_EQ(cache.words_shaped(), shaped + 4);
}

TEST(WordCache, KeysAndLimits) {
    WordCache cache;
    const fonts::FeatureSetting smcp[] = {{"smcp", 1}};
    const fonts::FeatureSetting smcp_off[] = {{"smcp", 0}};
    cached(cache, "a b");
    cached(cache, "a b", {}, false, true);
    cached(cache, "a b", {}, true);
    cached(cache, "a b", {}, false, false, "de-DE");
    cached(cache, "a b", {}, false, false, std::nullopt);
    cached(cache, "a b", smcp);
    cached(cache, "a b", smcp_off);
    cached(cache, "a b");
    // Eight calls, seven tables: the last call repeats the first. Setting smcp to 0 is a key of
    // its own, apart from giving no features.
    EXPECT_EQ(cache.table_sizes().size(), 7u);
    // The list holds 65 tables; the 66th empties it first.
    for (std::uint32_t v = 2; cache.table_sizes().size() < 65; ++v) {
        const fonts::FeatureSetting f[] = {{"smcp", v}};
        cached(cache, "a b", f);
    }
    const fonts::FeatureSetting f[] = {{"smcp", 1000}};
    cached(cache, "a b", f);
    EXPECT_EQ(cache.table_sizes(), std::vector<std::size_t>{2});

    // Words that would take the tables past their byte limit empty the list first: the new words
    // are kept, in a list that never holds more than the limit.
    constexpr std::size_t LIMIT = 16 << 10;
    WordCache small({.tables = 64, .bytes = LIMIT});
    std::size_t most = 0;
    bool emptied = false;
    for (int i = 0; i < 400; ++i) {
        const std::string w = "w" + std::to_string(i);
        const std::size_t before = small.bytes();
        cached(small, w + " " + w + "x ", {}, false, false, i % 2 ? "en-US" : "fr-FR");
        // Storing words can only raise the byte count, so a fall shows that the list was emptied
        // during the call.
        emptied = emptied || small.bytes() < before;
        most = std::max(most, small.bytes());
        ASSERT_FALSE(small.table_sizes().empty());
    }
    EXPECT_TRUE(emptied);
    EXPECT_LE(most, LIMIT);
    // Guards against a cache that keeps under its limit by storing next to nothing.
    EXPECT_GT(most, LIMIT / 2);
    // A run whose words are more than the whole limit is shaped and none of it kept.
    WordCache tiny({.tables = 64, .bytes = 1024});
    EXPECT_EQ(cached(tiny, "the cat sat on the mat and the dog sat on the log "),
              cached(cache, "the cat sat on the mat and the dog sat on the log "));
    EXPECT_LE(tiny.bytes(), 1024u);
}

// Typing into a word shapes its run again at each keystroke, the word one letter longer each
// time, in any script: the word is kept while short, then no more, and the cache's bytes stay
// under its limit however long the word grows.
TEST(WordCache, TypingAnUnbrokenRunStaysWithinItsBytes) {
    struct Case {
        const char* name;
        const char* letter;
    };
    // The limit for keeping a word is in bytes, so the three-byte letters reach it in about a
    // third of the keystrokes that "e" needs.
    const Case cases[] = {{"Latin", "e"}, {"Japanese", "\u3042"}, {"Chinese", "\u4E2D"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t LIMIT = 128 << 10;
        WordCache cache({.tables = 64, .bytes = LIMIT});
        std::string word;
        std::size_t most = 0, held_at_limit = 0;
        for (int i = 0; i < 600; ++i) {
            word += c.letter;
            cached(cache, "In the " + word + " and then the end");
            most = std::max(most, cache.bytes());
            // Remembers the bytes held after the last word short enough to keep. From then on the
            // count must not move at all, since the words around the typed one are already stored.
            if (word.size() <= compose::MEMO_WORD_BYTES) held_at_limit = cache.bytes();
            else EXPECT_EQ(cache.bytes(), held_at_limit) << "a word of " << word.size() << " bytes was kept";
        }
        EXPECT_LE(most, LIMIT);
        // What is typed reads the same as shaped whole, word by word.
        WordCache fresh;
        EXPECT_EQ(cached(cache, "In the " + word + " and then the end"),
                  cached(fresh, "In the " + word + " and then the end"));
    }
}

TEST(WordCache, ThreadsGetEqualGlyphs) {
    const std::string paras[] = {
        "In the beginning God created the heaven and the earth.",
        "And the earth was without form, and void; and darkness was upon the face of the deep.",
        "And God said, Let there be light: and there was light.",
    };
    doc::CharProps p;
    auto run = [&](WordCache& cache) {
        std::vector<Glyph> out;
        for (const std::string& t : paras)
            shape_segment(t, 0, t.size(), std::nullopt, p, serif(), {}, 0, out, false, cache);
        return out;
    };
    WordCache reference;
    std::vector<Glyph> expected = run(reference);
    WordCache shared({.tables = 64, .bytes = 4 << 10});  // small, so that tables are emptied under way
    std::vector<std::vector<Glyph>> results(4);
    std::vector<std::thread> threads;
    // The vector has its four elements before any thread starts and is not resized, so each thread
    // writes its own element without a lock. The elements are read after the joins.
    for (auto& r : results)
        threads.emplace_back([&] {
            // Each pass replaces the one before, so the checks below see the glyphs of the
            // twentieth.
            for (int i = 0; i < 20; ++i) r = run(shared);
        });
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        ASSERT_EQ(r.size(), expected.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].glyph_id, expected[i].glyph_id);
            EXPECT_EQ(r[i].advance, expected[i].advance);
            EXPECT_EQ(r[i].byte_pos, expected[i].byte_pos);
        }
    }
}

}  // namespace shape_segment_test
