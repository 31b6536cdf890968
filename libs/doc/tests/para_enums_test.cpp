/*
 * Compares enum values with the literal text expected from to_string, in camelCase, and from
 * debug_string, which starts with a capital. The to_string spellings are the ones the JSON tests
 * of these enums expect.
 */
#include "doc/attrs/para_enums.h"
#include "doc/attrs/numbering.h"

#include <gtest/gtest.h>

namespace para_enums_test {

using namespace brivane::doc;

// Align is probed at positions 0, 8 and 6 of its name list, so a name dropped or swapped in
// between shows up.
TEST(ParaEnums, NamesInDeclarationOrder) {
    EXPECT_EQ(to_string(Align::Left), "left");
    EXPECT_EQ(to_string(Align::AwayFromSpine), "awayFromSpine");
    EXPECT_EQ(to_string(Align::FullyJustified), "fullyJustified");
    EXPECT_EQ(to_string(TextDirection::RightToLeft), "rightToLeft");
    EXPECT_EQ(to_string(StartParagraph::NextEvenPage), "nextEvenPage");
    EXPECT_EQ(to_string(GridAlign::FirstLineOnly), "firstLineOnly");
    EXPECT_EQ(to_string(ListType::Numbers), "numbers");
    EXPECT_EQ(to_string(NumberStyle::ArabicLeadingZero), "arabicLeadingZero");
    EXPECT_EQ(to_string(Composer::SingleLine), "singleLine");
    EXPECT_EQ(to_string(TabAlign::Char), "char");
}

TEST(ParaEnums, NumberStyleDiagnosticForm) {
    const std::pair<NumberStyle, const char*> rows[] = {
        {NumberStyle::Arabic, "Arabic"},
        {NumberStyle::UpperRoman, "UpperRoman"},
        {NumberStyle::LowerRoman, "LowerRoman"},
        {NumberStyle::UpperLetters, "UpperLetters"},
        {NumberStyle::LowerLetters, "LowerLetters"},
        {NumberStyle::ArabicLeadingZero, "ArabicLeadingZero"},
        {NumberStyle::Symbols, "Symbols"},
    };
    // ArabicLeadingZero keeps its capital A here, while to_string gives arabicLeadingZero for the
    // same value.
    for (auto [style, text] : rows) EXPECT_EQ(debug_string(style), text);
}

}  // namespace para_enums_test
