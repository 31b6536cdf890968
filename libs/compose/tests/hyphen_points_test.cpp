/*
 * Checks where words may be hyphenated, from single words up to the glyphs of a paragraph. The
 * word-level calls give positions as the number of characters before a break, while the
 * paragraph-level call gives one flag per glyph, set on the glyph just before the break. A
 * position p in a word that begins at glyph s is therefore glyph s + p - 1. Many expected lists
 * are built from the word-level results instead of being written out, so those tests compare the
 * two levels and do not depend on the exact break positions of a word.
 */
#include "compose/hyphen/points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/hyphenation.h"
#include "glyph_text.h"
#include "json/utf8.h"

namespace brivane::compose {
namespace hyphen_points_test {
namespace {

using testing::glyphs_of;

// The glyph indices whose flag is set.
std::vector<std::size_t> flagged(const std::vector<std::uint8_t>& flags) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) out.push_back(i);
    }
    return out;
}

// Runs the paragraph-level call on unshaped glyphs and reduces the flags to indices. The defaults
// stand for a paragraph with no special settings, no exceptions and no foreign ranges.
std::vector<std::size_t> points_of(std::string_view text, const doc::ParaProps& para = {},
                                   const doc::HyphenationExceptionMap& exceptions = {},
                                   std::span<const TextRange> foreign = {}) {
    auto glyphs = glyphs_of(text);
    return flagged(hyphenation_points(text, glyphs, para, exceptions, foreign));
}

// Glyph indices of the automatic points of `word` placed at glyph `offset`.
std::vector<std::size_t> shifted(std::string_view word, std::size_t offset) {
    std::vector<std::size_t> out;
    // For a word at glyph 8 with a break after its second letter this gives 8 + 2 - 1 = 9. The
    // offset counts glyphs, not bytes, and p must be at least 1 or the unsigned subtraction wraps.
    for (std::size_t p : hyphen_points(word, {})) out.push_back(offset + p - 1);
    return out;
}

// The comparison with flagged() is order-sensitive, so the part that comes earlier in the text has
// to be passed first.
std::vector<std::size_t> concat(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(HyphenationPoints, ParagraphRules) {
    // Without these two checks, words that had no automatic points would make the shifted() lists
    // empty, and many cases below would pass while testing nothing.
    ASSERT_FALSE(hyphen_points("example", {}).empty());
    ASSERT_FALSE(hyphen_points("information", {}).empty());
    doc::ParaProps off;
    off.hyphenate = false;
    doc::ParaProps no_last;
    no_last.hyphLastWord = false;
    doc::ParaProps no_caps;
    no_caps.hyphCapitalized = false;
    // Positions count characters, so 2 and 4 appear as glyphs 1 and 3 in the expected lists.
    const doc::HyphenationExceptionMap ex{{"example", {2, 4}}};
    // A byte range: "example " takes 8 bytes and "information" 11, so the second word is 8 to 19.
    const std::vector<TextRange> french{{8, 19}};

    struct Case {
        const char* what;
        std::string text;
        doc::ParaProps para;
        doc::HyphenationExceptionMap exceptions;
        std::vector<TextRange> foreign;
        std::vector<std::size_t> expected;
    };
    // An exception wins over the capitals setting and the minimum length, but not over hyphenation
    // being off. In "ab cd example" the exception {1} for "cd", which starts at glyph 3, gives 3 +
    // 1 - 1 = 3. In the first soft hyphen case "information" starts at glyph 9, because the soft
    // hyphen is one glyph although it takes two bytes.
    const Case cases[] = {
        {"hyphenate off, even with exceptions", "example information", off, ex, {}, {}},
        {"soft hyphen inside", "ex\u00ADample information", {}, {}, {}, shifted("information", 9)},
        {"soft hyphen right before", "\u00ADexample", {}, {}, {}, {}},
        {"last word kept by default", "example information", {}, {}, {},
         concat(shifted("example", 0), shifted("information", 8))},
        {"last word spared, punctuation after", "example information.", no_last, {}, {}, shifted("example", 0)},
        {"capitals only", "NASA", {}, {}, {}, {}},
        {"capitalised spared", "Example example", no_caps, {}, {}, shifted("example", 8)},
        {"capitalised kept by default", "Example", {}, {}, {}, shifted("Example", 0)},
        {"exception", "example", {}, ex, {}, {1, 3}},
        {"exception ignores the settings", "Example", no_caps, ex, {}, {1, 3}},
        {"exception without breaks", "example", {}, {{"example", {}}}, {}, {}},
        {"exception for a word too short for automatic points", "ab cd example", {}, {{"cd", {1}}}, {},
         concat({3}, shifted("example", 6))},
        {"short words around", "an example of it", {}, {}, {}, shifted("example", 3)},
        {"foreign word", "example information", {}, {}, french, shifted("example", 0)},
        {"apostrophe word", "information's", {}, {}, {}, shifted("information's", 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(points_of(c.text, c.para, c.exceptions, c.foreign), c.expected) << c.what;
    }
}

TEST(HyphenationPoints, NoBreakGlyphSplitsWords) {
    const std::string text = "exampleXexample";
    for (std::size_t at : {std::size_t{0}, std::size_t{7}}) {
        auto glyphs = glyphs_of(text);
        // Only this one glyph gets the changed look; its neighbours stay breakable.
        glyphs[at].look = glyphs[at].look.with([&](auto& l) { l.no_break = true; });
        const auto got = flagged(hyphenation_points(text, glyphs, {}, {}, {}));
        // Each side of the no-break glyph is a word of its own.
        std::vector<std::size_t> expected;
        // With the no-break glyph at 0 there is no word before it, so only the rest of the text
        // contributes.
        if (at == 7) expected = shifted("example", 0);
        // The second word starts at glyph at + 1, so a position p falls on glyph (at + 1) + p - 1
        // = at + p.
        for (std::size_t p : hyphen_points(text.substr(at + 1), {})) expected.push_back(at + p);
        EXPECT_EQ(got, expected) << at;
    }
}

TEST(HyphenationPoints, BreakInsideALigatureIsDropped) {
    const std::string text = "definition";
    const doc::HyphenationExceptionMap ex{{"definition", {2, 3, 4, 6}}};
    auto glyphs = glyphs_of(text);
    // The baseline with one glyph per letter: positions 2, 3, 4 and 6 become glyphs 1, 2, 3 and 5.
    EXPECT_EQ(flagged(hyphenation_points(text, glyphs, {}, ex, {})), (std::vector<std::size_t>{1, 2, 3, 5}));
    // "fi" as one glyph, and a cluster's further glyph after it.
    glyphs[2].byte_len = 2;
    glyphs[3].byte_len = 0;
    glyphs[3].ch = U'i';
    // Position 3 lies between "f" and "i", inside glyph 2, and is dropped. Position 4 is the end
    // of the ligature's bytes and is flagged on glyph 2, which owns them, not on glyph 3, which
    // has none.
    EXPECT_EQ(flagged(hyphenation_points(text, glyphs, {}, ex, {})), (std::vector<std::size_t>{1, 2, 5}));
}

TEST(HyphenationPoints, ShapedLigatureAndException) {
    const std::string text = "Definition";
    doc::CharProps props;
    props.size = 10;
    std::vector<shape::Glyph> glyphs;
    shape::shape_segment(text, 0, text.size(), std::nullopt, props, compose_test::serif(), shape::ShapeMetrics{}, 0,
                         glyphs, false);
    ASSERT_EQ(glyphs.size(), 9u);  // "fi" is one glyph
    ASSERT_EQ(glyphs[2].byte_len, 2u);
    const auto ex = doc::hyphenation_exception_map(std::vector<std::string>{"de~f~i~ni~tion"});
    // The exception's positions are 2, 3, 4 and 6. Position 3 is inside the ligature; 4 ends glyph
    // 2; 6 ends glyph 4, one lower than in unshaped text because two letters share a glyph.
    EXPECT_EQ(flagged(hyphenation_points(text, glyphs, {}, ex, {})), (std::vector<std::size_t>{1, 2, 4}));
    // Automatic points inside the ligature are dropped too; those at its edges stay.
    const auto plain = glyphs_of(text);
    std::vector<std::size_t> expected;
    // Translates unshaped indices to shaped ones: glyph 2 is the "f", whose break would split the
    // ligature, so it is skipped. Later glyphs move down by one, so the "i" at 3 becomes the
    // ligature at 2.
    for (std::size_t g : flagged(hyphenation_points(text, plain, {}, {}, {}))) {
        if (g == 2) continue;
        expected.push_back(g < 2 ? g : g - 1);
    }
    EXPECT_EQ(flagged(hyphenation_points(text, glyphs, {}, {}, {})), expected);
}

TEST(HyphenationPoints, ExceptionsAreFoundByTheMapsLowering) {
    // A final capital sigma lowers to σ character by character, as the map's keys are made.
    EXPECT_EQ(points_of("ΟΔΟΣ", {}, doc::hyphenation_exception_map(std::vector<std::string>{"ΟΔ~ΟΣ"})),
              (std::vector<std::size_t>{1}));
    // Lowering made the key longer than the word: positions at or past its end are dropped.
    const auto longer = doc::hyphenation_exception_map(std::vector<std::string>{"İ~abc~d"});
    ASSERT_EQ(longer.begin()->second, (std::vector<std::uint32_t>{2, 5}));  // İ lowers to two characters
    // The lowered key has six characters and the word only five. Position 2 still falls inside the
    // word and gives glyph 1, while position 5 is the word's end and is dropped.
    EXPECT_EQ(points_of("İabcd", {}, longer), (std::vector<std::size_t>{1}));
}

TEST(HyphenationPoints, ManySettingsEmptyTheCacheWithTheSameResults) {
    const std::string text = "hyphenation information example";
    const auto first = points_of(text);
    for (std::uint32_t k = 0; k < 40; ++k) {
        doc::ParaProps p;
        // The longest word has 11 letters, so with minimums from 100 to 139 no word qualifies.
        // Each round uses a different setting, and a result kept from another setting would show
        // up as a non-empty list.
        p.hyphMinWord = 100 + k;
        EXPECT_TRUE(points_of(text, p).empty());
    }
    EXPECT_EQ(points_of(text), first);
}

TEST(HyphenPoints, Filters) {
    struct Case {
        std::string word;
        HyphenSettings settings;
        bool some;
    };
    // The minimum word length is inclusive: "information" has 11 letters, so 11 keeps its points
    // and 12 removes them. Only emptiness is compared, so the exact positions do not matter here.
    const Case cases[] = {
        {"information", {}, true},
        {"INFORMATION", {}, false},
        {"Information", {.capitalized = false}, false},
        {"Information", {}, true},
        {"information", {.min_word = 12}, false},
        {"information", {.min_word = 11}, true},
        {"information", {.after_first = 12}, false},
        {"information", {.before_last = 12}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(!hyphen_points(c.word, c.settings).empty(), c.some) << c.word;

    // A minimum word of 0, 1 and 2 all mean 2 letters; no break leaves one letter at an end.
    for (std::string w : {"into", "also", "eta", "aorta", "inform"}) {
        const auto two = hyphen_points(w, {.min_word = 2, .after_first = 1, .before_last = 1});
        EXPECT_EQ(hyphen_points(w, {.min_word = 0, .after_first = 1, .before_last = 1}), two) << w;
        EXPECT_EQ(hyphen_points(w, {.min_word = 1, .after_first = 1, .before_last = 1}), two) << w;
        // The distances from the ends are left at their defaults here. For the three letters of
        // "eta" the two bounds ask for p >= 2 and p <= 1, so it must have no points at all.
        for (std::size_t p : hyphen_points(w, {.min_word = 0})) {
            EXPECT_GE(p, 2u) << w;
            // Adding on the left keeps the unsigned arithmetic from wrapping for a very short
            // word.
            EXPECT_LE(p + 2, json::utf8::decode(w).size()) << w;
        }
    }
}

TEST(HyphenationPoints, ShortWordsAgreeWithTheirOwnPointsUnderEverySetting) {
    // Words at and around each minimum: a paragraph flags exactly each word's own filtered points.
    const std::string words[] = {"eta", "into", "also", "aorta", "inform", "example", "Aorta", "x"};
    std::string text;
    std::vector<std::size_t> starts;
    for (const std::string& w : words) {
        // Byte offsets serve as glyph indices because the words are ASCII: "eta" starts at 0,
        // "into" at 4, "also" at 9.
        starts.push_back(text.size());
        text += w + " ";
    }
    for (std::uint32_t min_word : {0u, 2u, 3u, 4u, 5u, 6u, 8u})
        for (std::uint32_t after_first : {0u, 1u, 2u, 3u})
            for (std::uint32_t before_last : {0u, 1u, 2u, 4u}) {
                doc::ParaProps para;
                para.hyphMinWord = min_word;
                para.hyphAfterFirst = after_first;
                para.hyphBeforeLast = before_last;
                std::vector<std::size_t> expected;
                for (std::size_t i = 0; i < std::size(words); ++i)
                    for (std::size_t p : hyphen_points(words[i], HyphenSettings::of(para)))
                        expected.push_back(starts[i] + p - 1);
                EXPECT_EQ(points_of(text, para), expected) << min_word << " " << after_first << " " << before_last;
            }
}

TEST(WordBreaks, NeverBesideAnApostrophe) {
    for (std::string w : {"dog's", "information's", "o'clock", "rock'n'roll", "hyphenation\u2019s"}) {
        const std::u32string chars = json::utf8::decode(w);
        for (std::size_t p : word_breaks(w)) {
            // The position must lie strictly inside the word before chars[p - 1] and chars[p] may
            // be read below.
            ASSERT_GT(p, 0u);
            ASSERT_LT(p, chars.size());
            EXPECT_FALSE(chars[p - 1] == U'\'' || chars[p] == U'\'' || chars[p - 1] == 0x2019 || chars[p] == 0x2019)
                << w << " " << p;
        }
    }
    // A segment is looked up lowered, apostrophes as U+0027.
    EXPECT_EQ(word_breaks("INFORMATION\u2019S"), word_breaks("information's"));
    // Positions count from the start of the whole string. The segment begins after "x ", two
    // characters in, and the lone letter adds no break.
    auto shifted_two = word_breaks("information");
    for (auto& p : shifted_two) p += 2;
    EXPECT_EQ(word_breaks("x information"), shifted_two);
}

TEST(CoreBreaks, StemsInOrder) {
    const Dictionary& d = Dictionary::en_us();
    // Words missing from the list whose stems are there: "s" is tried before "es", so
    // "bees" would try bee, then be.
    struct Case {
        std::string word;
        std::vector<std::string> missing;
        std::string stem;
    };
    const Case cases[] = {
        {"bullfroges", {"bullfroges", "bullfroge"}, "bullfrog"},
        {"informationed", {"informationed", "informatione"}, "information"},
        {"hyphenationd", {"hyphenationd"}, "hyphenation"},
    };
    for (const Case& c : cases) {
        // If one of these forms were in the list, it would be found before the stem and the case
        // would no longer test the stripping. For "bullfroges", removing "s" leaves "bullfroge",
        // which must be missing so that removing "es" is tried.
        for (const auto& m : c.missing) ASSERT_FALSE(d.find(m)) << m;
        ASSERT_TRUE(d.find(c.stem)) << c.stem;
        EXPECT_EQ(core_breaks(json::utf8::decode(c.word)), core_breaks(json::utf8::decode(c.stem))) << c.word;
    }
}

TEST(CoreBreaks, VowelConsonantRulesForWhatThePatternsCannotEncode) {
    struct Case {
        std::u32string word;
        std::vector<std::size_t> expected;
    };
    // The first case reads tré-fi-le-rie: breaks after 3, 5 and 7 characters.
    const Case cases[] = {
        {U"tréfilerie", {3, 5, 7}},
        {U"éclé", {1}},  // an onset pair goes with the vowel after it
        {U"ébbé", {2}},  // a doubled consonant
        {U"ébed", {}},   // a final "ed" alone is no syllable
        {U"éé1é", {}},   // not all letters
    };
    for (const Case& c : cases) {
        // The rules are only a fallback, so each word must first be shown to have no pattern
        // values.
        ASSERT_FALSE(Patterns::en_us().values(c.word));
        EXPECT_EQ(core_breaks(c.word), c.expected) << c.expected.size();
    }
}

}  // namespace
}  // namespace hyphen_points_test
}  // namespace brivane::compose
