/*
 * Checks number formatting and parsing through tables of values and texts. The first test also
 * feeds finite results back through parse_number, so it relies on both functions; the second
 * covers accepted spellings, overflow and underflow, and texts that must give nothing.
 */
#include "pkg/numtext.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace numtext_test {

using namespace brivane::pkg;

TEST(ShortestPlain, PlacesThePoint) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-9, "0.000000001"},
        {1e15, "1000000000000000"},
        {1e16, "10000000000000000"},
        {123456.789, "123456.789"},
        {1e21, "1000000000000000000000"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    // The smallest positive double has its one digit at the 324th decimal place, behind 323 zeros.
    EXPECT_EQ(shortest_plain(5e-324), "0." + std::string(323, '0') + "5");
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(shortest_plain(value), text) << value;
        if (std::isfinite(value)) {
            // -0.0 equals 0.0 in this comparison, so the sign of zero is checked by the text above
            // alone.
            EXPECT_EQ(parse_number(shortest_plain(value)), value) << text;
        }
    }
}

TEST(ParseNumber, WholeTextOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    // Texts such as "1 2" and "0x10" start with a valid number, so they show that leftover
    // characters refuse the whole text.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12.5", 12.5},
        {" 12.5 ", 12.5},
        {"\u00a012.5\u2003", 12.5},  // Unicode White_Space
        {"+3", 3.0},
        {"-3", -3.0},
        {"1e3", 1000.0},
        {"-1.5E-2", -0.015},
        {".5", 0.5},
        {"inf", inf},
        {"-Infinity", -inf},
        {"INF", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"12pt", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"+-3", std::nullopt},
        {"--3", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"nan(1)", std::nullopt},
        {"NaN(abc)", std::nullopt},
        {"infinite", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_number(text), value) << text;
    // NaN is unequal to itself and would fail in the table, so it is tested with isnan.
    for (const char* nan : {"nan", "NaN", "-NAN", "+nan"}) {
        const auto v = parse_number(nan);
        ASSERT_TRUE(v) << nan;
        EXPECT_TRUE(std::isnan(*v)) << nan;
    }
}

}  // namespace numtext_test
