/*
 * Checks the conversion between typed measures and points, the common unit that lengths are parsed
 * into and formatted from. The unit factors come first, since the parser and formatter tables
 * below rest on the same numbers. Parsing is tested both with units and as bare numbers or
 * expressions, and formatting is tested for rounding, carry and sign. Failure is an expected
 * result here, so many rows hold an empty optional instead of a value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "geom/typed.h"
#include "geom/units.h"

namespace units_test {

using namespace brivane::geom;

TEST(Units, Factors) {
    EXPECT_EQ(points_per_unit(Unit::centimeters), 72.0 / 2.54);
    EXPECT_EQ(points_per_unit(Unit::centimeters), 28.346456692913385);
    // Ten times the rounded millimetre factor misses the centimetre factor in the last digit, so
    // neither may be derived from the other by a power of ten.
    EXPECT_NE(points_per_unit(Unit::centimeters), 10 * points_per_unit(Unit::millimeters));
    EXPECT_EQ(points_per_unit(Unit::millimeters), 2.834645669291339);
    // One twelfth of this, 1.0660110236220472, is the step that the digits after the "c" count in.
    EXPECT_EQ(points_per_unit(Unit::ciceros), 12.792132283464568);
    EXPECT_EQ(points_per_unit(Unit::agates), 5.142857142857143);
    EXPECT_EQ(points_per_unit(Unit::q), 0.7086614173228347);
    EXPECT_EQ(points_per_unit(Unit::ha), 0.7086614173228347);
    EXPECT_EQ(points_per_unit(Unit::pixels), 1.0);
    // Each listed unit must survive the trip to its name and back.
    for (Unit u : ALL_UNITS) EXPECT_EQ(unit_from_name(unit_name(u)), u);
    EXPECT_EQ(unit_name(Unit::inchesDecimal), "inchesDecimal");
    // Unit names match by exact case, unlike the typed suffixes, where "3 IN" is accepted below.
    EXPECT_FALSE(unit_from_name("Points"));
}

TEST(Units, Parse) {
    struct Case {
        std::string text;
        // Applies to a number typed without a suffix: "12" in millimetres is 12 · 2.8346… =
        // 34.0157… points, while "12pt" stays 12.
        Unit unit;
        // The amount that 100% stands for, in points: 50% of 200 is 100. Without it a percentage
        // fails.
        std::optional<double> base;
        std::optional<double> result;  // none: failure
    };
    const auto P = Unit::points;
    // In "1p6" the part before the letter counts twelves, so it is 12 + 6 = 18, and "1c6" works
    // the same way in ciceros. A factor or divisor after * or / must be a bare number: "2in/2" is
    // 72 but "1/2in" fails. The second minus in "5--3" is a sign, which gives 8. A result must
    // also stay finite in the smallest units: 1.7e308 points overflows when divided by 0.7087,
    // while 1e308 becomes about 1.41e308 and fits.
    const Case cases[] = {
        {"", P, {}, {}},
        {"   ", P, {}, {}},
        {"12", Unit::millimeters, {}, 34.01574803149607},
        {"12pt", Unit::millimeters, {}, 12.0},
        {"3 in", P, {}, 216.0},
        {"3in", P, {}, 216.0},
        {"3 IN", P, {}, 216.0},
        {"3i", P, {}, 216.0},
        {"3\"", P, {}, 216.0},
        {"1p6", P, {}, 18.0},
        {"p6", P, {}, 6.0},
        {"2p", P, {}, 24.0},
        {"p", P, {}, {}},
        {"1p6pt", P, {}, {}},
        {"1c6", P, {}, 19.188198425196852},
        {"2cm", P, {}, 56.69291338582677},
        {"10mm+2pt", P, {}, 30.34645669291339},
        {"5--3", P, {}, 8.0},
        {"-5", P, {}, -5.0},
        {"5-", P, {}, {}},
        {"-", P, {}, {}},
        {"5*-2", P, {}, -10.0},
        {"2in/2", P, {}, 72.0},
        {"1/2in", P, {}, {}},
        {"4/0", P, {}, {}},
        {"2*1e3", P, {}, 2000.0},
        {"1e3", P, {}, 1000.0},
        {"2.5E-1", P, {}, 0.25},
        {"1e3mm", P, {}, 2834.645669291339},
        {"1e-1+1", P, {}, 1.1},
        {"2*1e-3", P, {}, 0.002},
        {"1e", P, {}, {}},
        {"1e+", P, {}, {}},
        {"e3", P, {}, {}},
        {"1/inf", P, {}, {}},
        {"\u22125", P, {}, -5.0},
        {"2\u00D73", P, {}, 6.0},
        {"6\u00F73", P, {}, 2.0},
        {"-0", P, {}, 0.0},
        {"2*inf", P, {}, {}},
        {"2*nan", P, {}, {}},
        {"2,5", P, {}, {}},
        {"5 agates", P, {}, 25.714285714285715},
        {"3 ciceros", P, {}, {}},
        {"3 picas", P, {}, {}},
        {"50%", P, {}, {}},
        {"50%", P, 200.0, 100.0},
        {"x%", P, 200.0, {}},
        {"1.5.2", P, {}, {}},
        {".", P, {}, {}},
        {".5in", P, {}, 36.0},
        {"1\xC2\xA0"
         "cm",
         P,
         {},
         28.346456692913385},  // no-break space
        {"\xE3\x80\x80"
         "2pt",
         P,
         {},
         2.0},  // ideographic space
        {"1\t+\n1", P, {}, 2.0},
        {"2**3", P, {}, {}},
        {"2*", P, {}, {}},
        {"+5", P, {}, 5.0},
        {"4q", P, {}, 2.834645669291339},
        {"1ha", P, {}, 0.7086614173228347},
        {"1 centimeters", P, {}, 28.346456692913385},
        {"10", Unit::ciceros, {}, 127.92132283464568},
        {"1\xFF", P, {}, {}},
        {"1*1e400", P, {}, {}},
        // Bytes that are not UTF-8 are not white space: U+00A0's code as a lone byte.
        {"1\xA0" "2", P, {}, {}},
        {"1\xC2\xA0" "2", P, {}, 12.0},
        {"\xC0\xA0" "12", P, {}, {}},
        {"12\xE3\x80", P, {}, {}},
        // Finite in points, but not in every unit it may be shown in.
        {"3*6.1e307", Unit::ha, {}, {}},
        {"1*1.7e308", P, {}, {}},
        {"1*1e308", P, {}, 1e308},
    };
    for (const auto& k : cases) {
        const auto r = parse_measure_rel(k.text, k.unit, k.base);
        if (k.result) {
            // Must stop the test here, because the next line dereferences the result.
            ASSERT_TRUE(r) << "'" << k.text << "'";
            EXPECT_DOUBLE_EQ(*r, *k.result) << "'" << k.text << "'";
        } else {
            // The message is built only when the assertion fails, which is when r holds a value to
            // print.
            ASSERT_FALSE(r) << "'" << k.text << "' gave " << *r;
            EXPECT_EQ(r.error(), k.text);  // the text exactly as typed
        }
    }
}

// The comma is a decimal separator only where the caller says so; a number has one separator.
TEST(Units, NumbersAndExpressions) {
    struct Case {
        const char* text;
        bool comma;
        // Expected from parse_number and parse_expression in turn; none means failure. Only the
        // second does arithmetic, so "10+5" is no number but gives 15, and neither takes a unit.
        std::optional<double> number, expression;
    };
    const Case cases[] = {
        {"1,5", true, 1.5, 1.5},
        {"1,5", false, {}, {}},
        {"1.5", true, 1.5, 1.5},
        {"1,5.2", true, {}, {}},
        {"-1,5e3", true, -1500.0, -1500.0},
        {"2.5E-1", false, 0.25, 0.25},
        {"1e308", false, 1e308, 1e308},
        {"1e400", false, {}, {}},
        {"-0", false, 0.0, 0.0},
        {"10+5", false, {}, 15.0},
        {"10 \u00D7 1,5", true, {}, 15.0},
        {"10mm", false, {}, {}},
        {"12abc3", false, {}, {}},
        {"inf", false, {}, {}},
        {"nan", false, {}, {}},
        {"", false, {}, {}},
        {"   ", false, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_number(c.text, c.comma), c.number) << c.text;
        EXPECT_EQ(parse_expression(c.text, c.comma), c.expression) << c.text;
    }
    // value_or turns a failed parse into an ordinary mismatch instead of a dereference of an empty
    // optional.
    EXPECT_EQ(parse_measure_typed("1,5 mm", Unit::points, true).value_or(0), 1.5 * 72 / 25.4);
    EXPECT_FALSE(parse_measure_rel("1,5 mm", Unit::points));
    // The table can't catch a negative zero, since −0.0 == 0.0, so the sign bit is checked
    // directly.
    EXPECT_FALSE(std::signbit(*parse_number("-0")));
}

TEST(Units, Format) {
    struct Case {
        Unit unit;
        // The greatest number of decimals shown. Trailing zeros after the point are dropped, but
        // "120 pt" at precision 0 keeps its own zero.
        unsigned prec;
        double points;
        std::string text;
    };
    // Picas split into twelves and a rest: 42 = 3 · 12 + 6 shows as "3p6". A rest that rounds up
    // to 12 carries over, so 71.5 at precision 0 is "6p0" while 71.4 is "5p11". The minus stays
    // when the whole part is zero, as in "-0p6", but goes when the value rounds to nothing, so
    // −0.0001 is "0 pt".
    const Case cases[] = {
        {Unit::picas, 3, 42, "3p6"},
        {Unit::picas, 3, -42, "-3p6"},
        {Unit::picas, 3, -6, "-0p6"},
        {Unit::picas, 3, 36, "3p0"},
        {Unit::picas, 3, 143.9999999, "12p0"},
        {Unit::picas, 3, 13.5, "1p1.5"},
        {Unit::picas, 3, -0.0, "0p0"},
        {Unit::ciceros, 3, 12.792132283464568 * 2 + 1.0660110236220472 * 3, "2c3"},
        {Unit::inches, 3, 72, "1 in"},
        {Unit::inchesDecimal, 3, 36, "0.5 in"},
        {Unit::millimeters, 3, 10, "3.528 mm"},
        {Unit::centimeters, 2, 28.346456692913385, "1 cm"},
        {Unit::q, 3, 1, "1.411 Q"},
        {Unit::ha, 3, 1, "1.411 H"},
        {Unit::points, 3, 12, "12 pt"},
        {Unit::points, 3, -0.0001, "0 pt"},
        {Unit::points, 0, 12.6, "13 pt"},
        {Unit::points, 0, 120, "120 pt"},
        {Unit::pixels, 1, 2.26, "2.3 px"},
        {Unit::agates, 3, 5.142857142857143, "1 ag"},
        // The carry follows the shown precision, and what shows reads back within it.
        {Unit::picas, 3, 71.9996, "6p0"},
        {Unit::picas, 4, 71.9996, "5p11.9996"},
        {Unit::picas, 6, 71.999999, "5p11.999999"},
        {Unit::picas, 0, 71.5, "6p0"},
        {Unit::picas, 0, 71.4, "5p11"},
        {Unit::picas, 3, -71.9996, "-6p0"},
        {Unit::ciceros, 3, 12.792132283464568 * 2 - 0.0001, "2c0"},
        {Unit::ciceros, 6, 12.792132283464568 * 2 - 0.00001, "1c11.999991"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(format_measure_prec(k.unit, k.prec, k.points), k.text) << unit_name(k.unit) << " " << k.points;
    }
}

}  // namespace units_test
