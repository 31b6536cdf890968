/*
 * Checks the text that format and roman give for a number in each numbering style. Letters and
 * symbols repeat one sign more often as the number grows, instead of counting in places as digits
 * do. Such texts and Roman numerals therefore get long, and beyond 1000 signs the result falls
 * back to plain digits. The tests cover zero, the points where a cycle starts again, and both
 * sides of that cap.
 */
#include "doc/attrs/numbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace numbering_test {

using namespace brivane::doc;

namespace {

// Takes a string as unit because signs such as the dagger need several bytes in UTF-8. A count of
// zero gives an empty string.
std::string times(std::string_view unit, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += unit;
    return s;
}

// Declared in the order in which the Symbols style runs through them: 1 is the star, 6 the double
// bar, and 7 starts again with two stars.
const std::string star = "*", dagger = "\u2020", ddagger = "\u2021", section = "\u00A7", pilcrow = "\u00B6",
                  dbar = "\u2016";

}  // namespace

TEST(Numbering, EdgeTable) {
    struct Row {
        std::uint32_t n;
        std::string arabic, leading_zero, upper_roman, upper_letters, symbols;
    };
    // For letters, (n - 1) / 26 + 1 is the repeat count and (n - 1) % 26 the letter: 53 gives 52 /
    // 26 + 1 = 3 times "A". Symbols work alike with 6: 27 gives 26 / 6 + 1 = 5 times the sign at
    // index 2. Zero differs by style: "0" in Roman, nothing in letters, one star in symbols.
    const std::vector<Row> rows{
        {0, "0", "00", "0", "", star},
        {1, "1", "01", "I", "A", star},
        {4, "4", "04", "IV", "D", section},
        {6, "6", "06", "VI", "F", dbar},
        {7, "7", "07", "VII", "G", times(star, 2)},
        {13, "13", "13", "XIII", "M", times(star, 3)},
        {26, "26", "26", "XXVI", "Z", times(dagger, 5)},
        {27, "27", "27", "XXVII", "AA", times(ddagger, 5)},
        {52, "52", "52", "LII", "ZZ", times(section, 9)},
        {53, "53", "53", "LIII", "AAA", times(pilcrow, 9)},
        {100, "100", "100", "C", "VVVV", times(section, 17)},
        {1999, "1999", "1999", "MCMXCIX", times("W", 77), times(star, 334)},
        {3999, "3999", "3999", "MMMCMXCIX", times("U", 154), times(ddagger, 667)},
        {4000, "4000", "4000", "MMMM", times("V", 154), times(section, 667)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(format(NumberStyle::Arabic, r.n), r.arabic);
        EXPECT_EQ(format(NumberStyle::ArabicLeadingZero, r.n), r.leading_zero);
        EXPECT_EQ(format(NumberStyle::UpperRoman, r.n), r.upper_roman);
        EXPECT_EQ(roman(r.n), r.upper_roman);
        EXPECT_EQ(format(NumberStyle::UpperLetters, r.n), r.upper_letters);
        EXPECT_EQ(format(NumberStyle::Symbols, r.n), r.symbols);
    }
}

TEST(Numbering, LowerCaseStyles) {
    EXPECT_EQ(format(NumberStyle::LowerRoman, 1999), "mcmxcix");
    EXPECT_EQ(format(NumberStyle::LowerRoman, 0), "0");
    EXPECT_EQ(format(NumberStyle::LowerLetters, 27), "aa");
    EXPECT_EQ(format(NumberStyle::LowerLetters, 0), "");
    EXPECT_EQ(format(NumberStyle::LowerLetters, 2), "b");
}

// 28 is "BB" and not "AB", as it would be in spreadsheet columns.
TEST(Numbering, LettersAndSymbolsRepeatRatherThanCount) {
    EXPECT_EQ(format(NumberStyle::UpperLetters, 28), "BB");
    EXPECT_EQ(format(NumberStyle::Symbols, 2), dagger);
    EXPECT_EQ(format(NumberStyle::Symbols, 5), pilcrow);
    EXPECT_EQ(format(NumberStyle::Symbols, 12), times(dbar, 2));
}

TEST(Numbering, LongTextsStayExactUpToTheCap) {
    // The last number of each growing style that is still written in full.
    EXPECT_EQ(format(NumberStyle::UpperLetters, 26000), times("Z", 1000));
    EXPECT_EQ(format(NumberStyle::UpperLetters, 26001), "26001");
    // The cap counts signs and not bytes: 6000 / 6 = 1000 double bars are kept, though each takes
    // more than one byte.
    EXPECT_EQ(format(NumberStyle::Symbols, 6000), times(dbar, 1000));
    EXPECT_EQ(format(NumberStyle::Symbols, 6001), "6001");
    EXPECT_EQ(roman(12000), times("M", 12));
}

TEST(Numbering, HugeNumbersFallBackToDigits) {
    const std::uint32_t max = 4294967295u;
    for (auto style :
         {NumberStyle::Arabic, NumberStyle::ArabicLeadingZero, NumberStyle::UpperRoman, NumberStyle::LowerRoman,
          NumberStyle::UpperLetters, NumberStyle::LowerLetters, NumberStyle::Symbols}) {
        SCOPED_TRACE(to_string(style));
        EXPECT_EQ(format(style, max), "4294967295");
    }
    EXPECT_EQ(roman(max), "4294967295");
    // A Roman numeral of exactly the cap's length is kept; one character more falls back.
    EXPECT_EQ(roman(1000000).size(), 1000u);
    // This would need 1000 times "M" and one "I", 1001 characters.
    EXPECT_EQ(roman(1000001), "1000001");
}

}  // namespace numbering_test
