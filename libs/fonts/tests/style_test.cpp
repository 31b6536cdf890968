/*
 * Pins the name helpers of the font library with tables of literal inputs and expected results:
 * normalising a name, reading weight and slant from a style, cutting off a brace suffix and
 * comparing family names. Each test walks its own table and streams the input into the failure
 * message, and EXPECT_EQ lets the remaining rows run after a mismatch. The tests share no state,
 * so a new case is just a new row.
 */
#include "fonts/fontdb.h"

#include <gtest/gtest.h>

namespace style_test {

using namespace brivane::fonts;

// Spaces, hyphens, underscores, braces and colons vanish while letters and numbers stay, beyond
// ASCII too. Two literals are split in the middle because a hex escape swallows following hex
// digits: the "d" of "droite" would otherwise join \xA0.
TEST(Norm, KeepsLettersAndDigitsLowered) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Semi-Bold Italic", "semibolditalic"},
        {"SemiBold_Italic", "semibolditalic"},
        {"semibolditalic", "semibolditalic"},
        {"Source Sans 3", "sourcesans3"},
        {"Noto Sans CJK-JP", "notosanscjkjp"},
        {"  Bold {wght:650} ", "boldwght650"},
        {"", ""},
        {"\xC3\x89TROIT \xC3\x80 DROITE",
         "\xC3\xA9troit\xC3\xA0"
         "droite"},                                                // É, À lowered
        {"\xE2\x85\xA0 \xC2\xBD", "\xE2\x85\xB0\xC2\xBD"},         // Ⅰ (letter number) to ⅰ; ½ kept
        {"\xC4\xB0", "i\xCC\x87"},                                 // İ: full mapping, two characters
        {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},                  // Σ lowered alone, no final form
        {"\xE6\x98\x8E\xE6\x9C\x9D", "\xE6\x98\x8E\xE6\x9C\x9D"},  // CJK letters kept
        {"a\xFF"
         "b",
         "ab"},  // broken UTF-8 dropped
    };
    for (const Case& c : cases) EXPECT_EQ(norm(c.in), c.out) << c.in;
}

// The words contain one another, so precedence matters: "ExtraLight" must give 200 before "Light"
// can give 300. A value in braces is ignored, and a style with no known word, such as "", gets
// 400.
TEST(StyleWeight, FirstMatchingRowDecides) {
    struct Case {
        const char* style;
        float weight;
    } cases[] = {
        {"Thin", 100},
        {"Hairline", 100},
        {"Extra Light", 200},
        {"UltraLight", 200},
        {"ExtraLight", 200},
        {"Light", 300},
        {"Light Italic", 300},
        {"SemiLight", 300},
        {"Regular", 400},
        {"Book", 400},
        {"", 400},
        {"Medium", 500},
        {"SemiBold Italic", 600},
        {"Demi-Bold", 600},
        {"Bold", 700},
        {"Bold {wght:650}", 700},
        {"ExtraBold", 800},
        {"Ultrabold", 800},
        {"Black", 900},
        {"Heavy", 900},
    };
    for (const Case& c : cases) EXPECT_EQ(style_weight(c.style), c.weight) << c.style;
}

// "It" counts when it is the whole style, in either case, so "Bold It" is upright; the longer
// words also count inside a style.
TEST(StyleItalic, ItalicObliqueOrIt) {
    struct Case {
        const char* style;
        bool italic;
    } cases[] = {
        {"Italic", true},   {"Bold Italic", true},   {"It", true},     {"it", true},
        {"Oblique", true},  {"Italics", true},       {"Roman", false}, {"Regular", false},
        {"Bold It", false}, {"Light-Oblique", true}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(style_italic(c.style), c.italic) << c.style;
}

// The cut is at the first brace, so "A {b} {c}" gives "A".
TEST(BaseStyle, BeforeTheBraceTrimmed) {
    struct Case {
        const char* style;
        const char* base;
    } cases[] = {
        {"   Bold {wght:700}", "Bold"}, {"{wght:700}", ""}, {"Semibold Italic", "Semibold Italic"},
        {"  Light  ", "Light"},         {"", ""},           {"A {b} {c}", "A"},
        // Unicode white space: ideographic, no-break and thin spaces.
        {"\u3000", ""},                 {"\u00a0Bold\u2009{wght:700}", "Bold"},
    };
    for (const Case& c : cases) EXPECT_EQ(base_style(c.style), c.base) << c.style;
}

// Unlike norm, spaces count here and É stays distinct from é, yet ASCII letters beside an accented
// one still match in either case.
TEST(SameFamily, AsciiCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"source sans 3", "Source Sans 3", true},   {"SourceSans3", "Source Sans 3", false},
        {"Source Sans 3 ", "Source Sans 3", false}, {"\xC3\x89lan", "\xC3\xA9lan", false},  // É vs é
        {"\xC3\xA9LAN", "\xC3\xA9lan", true},       {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(same_family(c.a, c.b), c.equal) << c.a << " | " << c.b;
}

}  // namespace style_test
