#include "compose/hyphen/patterns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brivane::compose {
namespace hyphen_patterns_test {
namespace {

std::u32string u32(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

using Values = std::vector<std::uint8_t>;
using Points = std::vector<std::size_t>;

// Break positions of a "hy-phen-ated" form.
Points form_points(std::string_view form) {
    Points out;
    std::size_t n = 0;
    for (char c : form) {
        if (c == '-') {
            out.push_back(n);
        } else {
            ++n;
        }
    }
    return out;
}

std::string strip(std::string_view form) {
    std::string w;
    for (char c : form) {
        if (c != '-') w += c;
    }
    return w;
}

TEST(Patterns, ValuesOfTheTwoPatternExample) {
    Patterns p;
    EXPECT_TRUE(p.insert("a1b"));
    EXPECT_TRUE(p.insert("2b"));
    EXPECT_EQ(p.values(u32("ab")), (Values{0, 2, 0}));
    EXPECT_EQ(p.points(u32("ab")), Points{});
}

TEST(Patterns, ValuesAndPointsTable) {
    struct Case {
        std::string text;
        std::string word;
        Values values;
        Points points;
    };
    const std::vector<Case> cases = {
        // several patterns cover one gap: the largest value wins, whatever the order
        {"b3c 1b", "abcd", {0, 1, 3, 0, 0}, {1, 2}},
        {"1b b3c", "abcd", {0, 1, 3, 0, 0}, {1, 2}},
        {"b4c 3c", "abcd", {0, 0, 4, 0, 0}, {}},
        {"3c b4c", "abcd", {0, 0, 4, 0, 0}, {}},
        {"b1c 4c", "abcd", {0, 0, 4, 0, 0}, {}},
        // word-edge patterns apply only at the edges
        {".ab1 1yz.", "abxyz", {0, 0, 1, 1, 0, 0}, {2, 3}},
        {".ab1 1yz.", "xabyzx", {0, 0, 0, 0, 0, 0, 0}, {}},
        {".a1", "a", {0, 1}, {}},
        // the gaps at the word's edges are never break positions, even with odd values
        {"1a", "aa", {1, 1, 0}, {1}},
        {"1a", "a", {1, 0}, {}},
        {"a1", "a", {0, 1}, {}},
        // a second digit in the same gap replaces the first
        {"a12b", "ab", {0, 2, 0}, {}},
        {"a21b", "ab", {0, 1, 0}, {1}},
        // the same letters again replace the earlier values
        {"a3b a2b", "ab", {0, 2, 0}, {}},
        {"a2b a3b", "ab", {0, 3, 0}, {1}},
        // a pattern matches whole; letters that only begin a longer pattern give nothing
        {"ya1bc", "yab", {0, 0, 0, 0}, {}},
        {"ya1bc", "yabc", {0, 0, 1, 0, 0}, {2}},
        {"ya1bc y1a", "yab", {0, 1, 0, 0}, {1}},
        // empty word: the gap between the two edges
        {".1.", "", {1}, {}},
        {"a1b", "", {0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.word);
        // the all-zero pattern only brings the letters of the words into the alphabet
        const Patterns p = Patterns::parse(c.text + " abcdxyz");
        EXPECT_EQ(p.values(u32(c.word)), c.values);
        EXPECT_EQ(p.points(u32(c.word)), c.points);
    }
}

TEST(Patterns, CharacterOutsideTheAlphabetHasNoValues) {
    const Patterns p = Patterns::parse("a1b c1d");
    for (const std::u32string& w : {u32("abx"), u32("a-b"), u32("a1"), std::u32string(U"a\u00e9b")}) {
        EXPECT_EQ(p.values(w), std::nullopt);
        EXPECT_EQ(p.points(w), std::nullopt);
    }
    EXPECT_EQ(p.values(u32("abcd")), (Values{0, 1, 0, 1, 0}));
}

TEST(Patterns, ParseSkipsCommentsBlankLinesAndUnusableTokens) {
    const Patterns p = Patterns::parse(
        "% comment a1b\r\n"
        "# comment c1d\n"
        "\n"
        "   \t \n"
        "  e1f 7 abcdefghij1 g1h\r\n"
        "i1j\u00a0k1l\n"  // no-break space separates tokens too
        "abcdefgh1i");    // nine letters, no final newline
    EXPECT_EQ(p.size(), 5u);
    EXPECT_EQ(p.longest(), 9u);
    EXPECT_EQ(p.points(u32("ab")), Points{});
    EXPECT_EQ(p.points(u32("cd")), Points{});
    for (const char* w : {"ef", "gh", "ij", "kl"}) EXPECT_EQ(p.points(u32(w)), Points{1}) << w;
    EXPECT_EQ(p.points(u32("abcdefghi")), (Points{5, 7, 8}));  // e1f, g1h and the last pattern
}

TEST(Patterns, InsertReportsDroppedTokens) {
    struct Case {
        std::string token;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a1b", true},
        {"5", false},
        {"12", false},
        {"", false},
        {"abcdefghi", true},
        {"abcdefghij", false},
        {".a1", true},
        {"\xff"
         "a",
         false},
        {"1\u00e91", true},
    };
    Patterns p;
    for (const auto& c : cases) EXPECT_EQ(p.insert(c.token), c.kept) << c.token;
    EXPECT_EQ(p.code(U'.'), 1);
    EXPECT_EQ(p.code(U'a'), 2);
    EXPECT_NE(p.code(U'\u00e9'), 0);
    EXPECT_EQ(p.points(std::u32string(U"x\u00e9")), std::nullopt);  // x was never coded
}

TEST(Patterns, AlphabetIsLimitedToSixtyTwoCodes) {
    Patterns p;
    // Codes 2..62: 61 letters besides the word edge.
    for (char32_t c = 0x100; c < 0x100 + 61; ++c) {
        std::string token;
        token += static_cast<char>(0xC4 + ((c - 0x100) >> 6));
        token += static_cast<char>(0x80 + ((c - 0x100) & 0x3F));
        token += '1';
        ASSERT_TRUE(p.insert(token)) << static_cast<unsigned>(c);
    }
    EXPECT_EQ(p.code(0x100 + 60), 62);
    EXPECT_FALSE(p.insert("z1"));  // no free code
    EXPECT_EQ(p.code(U'z'), 0);
    EXPECT_TRUE(p.insert("\u0100\u01011"));  // known letters still work
    EXPECT_EQ(p.values(std::u32string(U"\u0100\u0101")), (Values{0, 1, 1}));
}

TEST(Patterns, CompiledInPatternsHyphenateKnownWords) {
    const Patterns& p = Patterns::en_us();
    ASSERT_FALSE(p.empty());
    EXPECT_LE(p.longest(), Patterns::MAX_LETTERS);
    for (const char* form : {"hy-phen-ation", "con-cate-na-tion", "com-put-er", "a-gents", "al-pha-bet-i-cal",
                             "su-per-cal-ifrag-ilis-tic-ex-pi-ali-do-cious"}) {
        const std::string w = strip(form);
        EXPECT_EQ(p.points(u32(w)), form_points(form)) << form;
    }
    // outside the alphabet: digits, hyphens, accented letters, capitals (words arrive lower-cased)
    for (const std::u32string& w : {u32("b2b"), u32("well-known"), std::u32string(U"na\u00efve"), u32("Table")}) {
        EXPECT_EQ(p.values(w), std::nullopt);
    }
    EXPECT_EQ(p.values(u32("")), Values{0});
}

TEST(Patterns, AgreesWithAnIndependentLiangImplementation) {
    std::ifstream in(BRIVANE_TEST_DATA "/liang_sample.txt");
    ASSERT_TRUE(in) << "missing liang_sample.txt";
    const Patterns& p = Patterns::en_us();
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string word, form;
        ls >> word >> form;
        ASSERT_EQ(strip(form), word);
        EXPECT_EQ(p.points(u32(word)), form_points(form)) << form;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(Patterns, SharedInstanceIsBuiltOnceAcrossThreads) {
    std::vector<const Patterns*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &Patterns::en_us(); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<const Patterns*>(seen.begin(), seen.end()).size(), 1u);
}

}  // namespace
}  // namespace hyphen_patterns_test
}  // namespace brivane::compose
