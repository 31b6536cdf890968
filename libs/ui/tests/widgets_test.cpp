// The shared widgets: the numeric field's formatting, reading, stepping and commit rules, the
// field over frames, the colour chips as painted, and the widgets' geometry.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "color/swatch.h"
#include "doc/document.h"
#include "support/driver.h"
#include "support/hook_language.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/painter.h"
#include "ui/widgets.h"

namespace widgets_test {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
namespace w = brivane::ui::widgets;
using brivane::geom::Unit;
using w::NumKind;

constexpr double MM = 72 / 25.4;
constexpr double LOW = std::numeric_limits<double>::lowest();
constexpr double HIGH = std::numeric_limits<double>::max();

// What a number field shows, in English and in French (a decimal comma, as the field reads it).
TEST(NumKindFormat, PlainAndMeasure) {
    struct Case {
        NumKind kind;
        double value;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {NumKind::Plain("%", 1), 12.5, "12.5%", "12,5%"},
        {NumKind::Plain("%", 1), 12.0, "12%", "12%"},
        {NumKind::Plain("%", 1), -0.04, "0%", "0%"},
        {NumKind::Plain("", 2), 3.10, "3.1", "3,1"},
        {NumKind::Plain("", 2), 3.0, "3", "3"},
        {NumKind::Plain("", 2), -0.001, "0", "0"},
        {NumKind::Plain("", 2), -2.375, "-2.38", "-2,38"},
        {NumKind::Plain(" %", 0), 150, "150 %", "150 %"},
        {NumKind::Plain("\xC2\xB0", 0), 90.4, "90\xC2\xB0", "90\xC2\xB0"},
        {NumKind::Plain("\xC2\xB0", 1), 1.5, "1.5\xC2\xB0", "1,5\xC2\xB0"},
        {NumKind::Plain("", 0), 100, "100", "100"},  // zeros before the point stay
        {NumKind::Measure(Unit::points), 42, "42 pt", "42 pt"},
        {NumKind::Measure(Unit::points), 14.4, "14.4 pt", "14,4 pt"},
        {NumKind::Measure(Unit::picas), 42, "3p6", "3p6"},
        {NumKind::Measure(Unit::picas), 71.5, "5p11.5", "5p11,5"},
        {NumKind::Measure(Unit::millimeters), 12 * MM, "12 mm", "12 mm"},
        {NumKind::Measure(Unit::inches), 36, "0.5 in", "0,5 in"},
    };
    for (const bool french : {false, true}) {
        const ui_test::HookLanguage language(french);
        for (const Case& c : cases) {
            const std::string shown = NumKind::format(c.kind, c.value);
            EXPECT_EQ(shown, french ? c.french : c.english) << c.value;
            // What the field shows, it reads back.
            EXPECT_NEAR(NumKind::parse(c.kind, shown).value_or(HUGE_VAL), c.value, 0.5) << shown;
        }
    }
}

// Every unit reads back what it shows, to its three decimals.
TEST(NumKindFormat, RoundTripsInEveryUnit) {
    for (Unit u : brivane::geom::ALL_UNITS) {
        const NumKind kind = NumKind::Measure(u);
        for (double v : {0.0, 1.0, 42.0, 100.25, -17.5, 612.0}) {
            const std::string text = NumKind::format(kind, v);
            const std::optional<double> back = NumKind::parse(kind, text);
            ASSERT_TRUE(back) << text;
            EXPECT_NEAR(*back, v, 0.0006 * brivane::geom::points_per_unit(u) + 1e-9) << text;
        }
    }
    for (int decimals : {0, 1, 3}) {
        const NumKind kind = NumKind::Plain("%", decimals);
        for (double v : {0.0, 12.0, 250.5, -3.0}) {
            const std::optional<double> back = NumKind::parse(kind, NumKind::format(kind, v));
            ASSERT_TRUE(back);
            EXPECT_NEAR(*back, v, 0.5 * std::pow(10.0, -decimals));
        }
    }
}

// Texts as the field reads them (parentheses dropped); none where the text does not read.
TEST(NumKindParse, TypedTexts) {
    struct Case {
        NumKind kind;
        const char* text;
        std::optional<double> want;
    };
    const NumKind pt = NumKind::Measure(Unit::points), pct = NumKind::Plain("%", 1);
    const Case cases[] = {
        {pt, "3p6", 42},
        {pt, "12 mm", 12 * MM},
        {pt, "1in", 72},
        {pt, "(14.4 pt)", 14.4},
        {pt, "((12))", 12},
        {pt, "  10 + 2 ", 12},
        {NumKind::Measure(Unit::millimeters), "10", 10 * MM},
        {pct, "50 %", 50},
        {pct, "10+5", 15},
        {pct, "(12.5%)", 12.5},
        {pct, "abc", std::nullopt},
        {pct, "", std::nullopt},
        {pt, "", std::nullopt},
        {pt, "pt", std::nullopt},
        // Numbers a double cannot hold are refused, never read as infinity or their digits.
        {pt, "nan", std::nullopt},
        {pt, "inf", std::nullopt},
        {pt, "-inf", std::nullopt},
        {pt, "1e400", std::nullopt},
        {pt, "2*1e400", std::nullopt},
        {pct, "nan", std::nullopt},
        {pct, "inf", std::nullopt},
        {pct, "1e400", std::nullopt},
        {pct, "-1e400%", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = w::num::read(c.kind, c.text);
        if (!c.want) {
            EXPECT_FALSE(got) << c.text << " gave " << *got;
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_NEAR(*got, *c.want, 1e-9) << c.text;
    }
}

// The interface language for the reading of numbers and the refusals' texts, while in scope.
struct Language {
    bool was = brivane::ui::i18n::french_flag().load();
    explicit Language(bool french) {
        brivane::ui::i18n::french_flag() = french;
        (void)w::num::take_refusal();
    }
    ~Language() { brivane::ui::i18n::french_flag() = was; }
};

// What leaving a field with a text writes, by kind and language: the number read (clamped to the
// range), or nothing with the reason in the status; a blank field reverts without a word.
TEST(NumFieldRules, TypedTextsByKindAndLanguage) {
    const NumKind pt = NumKind::Measure(Unit::points), mm = NumKind::Measure(Unit::millimeters);
    const NumKind size = NumKind::Plain(" pt", 2), count = NumKind::Plain("", 0).refusing();
    const NumKind whole = NumKind::Count();
    struct Case {
        NumKind kind;
        double min, max;
        const char* text;
        bool french;
        std::optional<double> want;
        const char* status;  // the refusal; "" for none
    };
    const Case cases[] = {
        {pt, LOW, HIGH, "1,5", true, 1.5, ""},
        {pt, LOW, HIGH, "1,5", false, std::nullopt, "\u201c1,5\u201d is not a number"},
        {pt, LOW, HIGH, "1.5", true, 1.5, ""},
        {pt, LOW, HIGH, "1.5", false, 1.5, ""},
        {pt, LOW, HIGH, "1e3", false, 1000, ""},
        {pt, LOW, HIGH, "2.5E-1", true, 0.25, ""},
        {pt, LOW, HIGH, "1e308", false, 1e308, ""},
        {pt, LOW, HIGH, "-0", false, 0, ""},
        {pt, LOW, HIGH, "12abc3", false, std::nullopt, "\u201c12abc3\u201d is not a number"},
        {pt, LOW, HIGH, "12abc3", true, std::nullopt, "\u00ab 12abc3 \u00bb n'est pas un nombre"},
        {pt, LOW, HIGH, "10mm", false, 10 * MM, ""},
        {pt, LOW, HIGH, "10+5", false, 15, ""},
        {pt, LOW, HIGH, "", false, std::nullopt, ""},
        {pt, LOW, HIGH, "   ", true, std::nullopt, ""},
        {mm, LOW, HIGH, "1,5", true, 1.5 * MM, ""},
        {mm, LOW, HIGH, "1,5 + 2,5", true, 4 * MM, ""},
        {mm, LOW, HIGH, "1,5,2", true, std::nullopt, "\u00ab 1,5,2 \u00bb n'est pas un nombre"},
        {size, 0.1, 1296, "1,5", true, 1.5, ""},
        {size, 0.1, 1296, "1,5", false, std::nullopt, "\u201c1,5\u201d is not a number"},
        {size, 0.1, 1296, "1e3", false, 1000, ""},
        {size, 0.1, 1296, "2.5E-1", false, 0.25, ""},
        {size, 0.1, 1296, "1e308", false, 1296, ""},  // clamped to the range
        {size, 0.1, 1296, "-0", false, 0.1, ""},
        {size, 0.1, 1296, "12abc3", false, std::nullopt, "\u201c12abc3\u201d is not a number"},
        {size, 0.1, 1296, "10mm", false, std::nullopt, "\u201c10mm\u201d is not a number"},
        {size, 0.1, 1296, "12 pt", false, 12, ""},
        {size, 0.1, 1296, "10+5", true, 15, ""},
        {size, 0.1, 1296, "3\u00d72,5", true, 7.5, ""},
        {size, 0.1, 1296, "", true, std::nullopt, ""},
        {size, 0.1, 1296, "   ", false, std::nullopt, ""},
        {count, 1, 9999, "1e3", false, 1000, ""},
        {count, 1, 9999, "1e308", false, std::nullopt, "\u201c1e308\u201d is too large: at most 9999"},
        {count, 1, 9999, "1e308", true, std::nullopt, "\u00ab 1e308 \u00bb est trop grand : au plus 9999"},
        {count, 1, 9999, "-0", false, std::nullopt, "\u201c-0\u201d is too small: at least 1"},
        {count, 1, 9999, "10+5", false, 15, ""},
        {count, 1, 9999, "12abc3", false, std::nullopt, "\u201c12abc3\u201d is not a number"},
        // Lengths typed with their unit are read as written, whatever the field shows.
        {mm, LOW, HIGH, "20", false, 20 * MM, ""},
        {mm, LOW, HIGH, "20 mm", true, 20 * MM, ""},
        {mm, LOW, HIGH, "1in", false, 72, ""},
        {mm, LOW, HIGH, "3p", true, 36, ""},
        {mm, LOW, HIGH, "1p6", false, 18, ""},
        {pt, LOW, HIGH, "2,5 cm", true, 25 * MM, ""},
        // A count is a whole number within its bound: a fraction is refused, never cut.
        {whole, 1, 216, "2", true, 2, ""},
        {whole, 1, 216, "2,5", true, std::nullopt, "\u00ab 2,5 \u00bb n'est pas un nombre entier"},
        {whole, 1, 216, "2.7", false, std::nullopt, "\u201c2.7\u201d is not a whole number"},
        {whole, 1, 216, "1e308", false, std::nullopt, "\u201c1e308\u201d is too large: at most 216"},
        {whole, 1, 216, "-1", true, std::nullopt, "\u00ab -1 \u00bb est trop petit : au moins 1"},
        {whole, 1, 216, "0", false, std::nullopt, "\u201c0\u201d is too small: at least 1"},
        {whole, 1, 216, "abc", false, std::nullopt, "\u201cabc\u201d is not a number"},
    };
    for (const Case& c : cases) {
        const Language language(c.french);
        const std::optional<double> got = w::num::committed(c.kind, c.text, 7, c.min, c.max);
        const std::string label = std::string(c.text) + (c.french ? " (fr)" : " (en)");
        if (c.want) {
            ASSERT_TRUE(got) << label;
            EXPECT_NEAR(*got, *c.want, 1e-9 * std::max(1.0, std::abs(*c.want))) << label;
            EXPECT_FALSE(std::signbit(*got)) << label;
        } else {
            EXPECT_FALSE(got) << label << " gave " << *got;
        }
        EXPECT_EQ(w::num::take_refusal().value_or(""), c.status) << label;
    }
}

// A number beyond a field's range is brought within it and the status says so, in the interface
// language; one within the range, or one refused, says nothing of the kind.
TEST(NumFieldRules, ClampedNumbersAreTold) {
    const NumKind size = NumKind::Plain(" pt", 2), count = NumKind::Plain("", 0).refusing();
    (void)w::num::take_clamp_note();
    struct Case {
        NumKind kind;
        const char* text;
        bool french;
        std::optional<double> value;  // the field's value before
        const char* note;
    };
    const Case cases[] = {
        {size, "1e308", false, 12, "\u201c1e308\u201d is more than 1296 pt: set to 1296 pt"},
        {size, "1e308", true, 12, "\u00ab 1e308 \u00bb d\u00e9passe 1296 pt : ramen\u00e9 \u00e0 1296 pt"},
        {size, "-0", false, 12, "\u201c-0\u201d is less than 0.1 pt: set to 0.1 pt"},
        {size, "5000", false, 1296, "\u201c5000\u201d is more than 1296 pt: set to 1296 pt"},  // no change, still told
        {size, "12", false, 10, ""},
        {size, "abc", false, 10, ""},
        {count, "1e308", false, 10, ""},  // refused, not clamped
    };
    for (const Case& c : cases) {
        const Language language(c.french);
        (void)w::num::committed(c.kind, c.text, c.value, 0.1, c.kind.refuse_outside ? 9999 : 1296);
        EXPECT_EQ(w::num::take_clamp_note().value_or(""), c.note) << c.text;
        (void)w::num::take_refusal();
    }
    // A number no length can hold is too large; a text that is no number is not a number.
    const NumKind picas = NumKind::Measure(Unit::picas);
    const struct {
        const char* text;
        bool french;
        const char* refusal;
    } lengths[] = {
        {"1e308", false, "\u201c1e308\u201d is too large for a length"},
        {"1e308", true, "\u00ab 1e308 \u00bb est trop grand pour une longueur"},
        {"abc", false, "\u201cabc\u201d is not a number"},
    };
    for (const auto& c : lengths) {
        const Language language(c.french);
        EXPECT_EQ(w::num::committed(picas, c.text, 12, LOW, HIGH), std::nullopt) << c.text;
        EXPECT_EQ(w::num::take_refusal().value_or(""), c.refusal) << c.text;
    }
}

// An angle field (the control bar's rotation and shear) refuses a number beyond a turn itself,
// with the bound in degrees, rather than send it; one within a turn is taken as typed.
TEST(NumFieldRules, AnglesBeyondATurnAreRefusedByTheField) {
    const w::NumField f = w::angle_field("crot", 30, 50);
    EXPECT_EQ(f.min, -w::ANGLE_LIMIT);
    EXPECT_EQ(f.max, w::ANGLE_LIMIT);
    EXPECT_TRUE(f.kind.refuse_outside);
    (void)w::num::take_refusal();
    (void)w::num::take_clamp_note();
    const struct {
        const char* text;
        bool french;
        std::optional<double> taken;
        const char* refusal;
    } cases[] = {
        {"1e308", false, std::nullopt, "\u201c1e308\u201d is too large: at most 360\u00b0"},
        {"1e308", true, std::nullopt, "\u00ab 1e308 \u00bb est trop grand : au plus 360\u00b0"},
        {"-400\u00b0", false, std::nullopt, "\u201c-400\u00b0\u201d is too small: at least -360\u00b0"},
        {"-45,5", true, -45.5, ""},
        {"360", false, 360, ""},
        {"30", false, std::nullopt, ""},  // the value it had: nothing sent
    };
    for (const auto& c : cases) {
        const Language language(c.french);
        EXPECT_EQ(w::num::committed(f.kind, c.text, f.value, f.min, f.max), c.taken) << c.text;
        EXPECT_EQ(w::num::take_refusal().value_or(""), c.refusal) << c.text;
        EXPECT_EQ(w::num::take_clamp_note(), std::nullopt) << c.text;
    }
}

// The guards shared by every control of the same value.
TEST(NumFieldRules, SizeAndMarginGuards) {
    const Language english(false);
    EXPECT_EQ(w::guard::size_above_zero(12), 12);
    EXPECT_EQ(w::guard::size_above_zero(std::nullopt), std::nullopt);
    EXPECT_FALSE(w::num::take_refusal());
    for (double bad : {0.0, -5.0, std::nan("")}) {
        EXPECT_EQ(w::guard::size_above_zero(bad), std::nullopt) << bad;
        EXPECT_EQ(w::num::take_refusal(), "Width and height must be greater than 0") << bad;
    }
    // An A6 page in millimetres.
    EXPECT_FALSE(w::guard::margins_refusal(105, 148, 10, 10, 10, 10));
    EXPECT_TRUE(w::guard::margins_refusal(105, 148, 200, 10, 10, 10));
    EXPECT_TRUE(w::guard::margins_refusal(105, 148, 74, 74, 10, 10));  // no height left
    EXPECT_TRUE(w::guard::margins_refusal(105, 148, 10, 10, 60, 50));
    EXPECT_TRUE(w::guard::margins_refusal(105, 148, -1, 10, 10, 10));
}

TEST(NumFieldRules, StepsAndClamps) {
    EXPECT_EQ(NumKind::Measure(Unit::millimeters).default_step(), MM);
    EXPECT_EQ(NumKind::Measure(Unit::inches).default_step(), 4.5);
    EXPECT_EQ(NumKind::Measure(Unit::picas).default_step(), 1);
    EXPECT_EQ(NumKind::Plain("%", 0).default_step(), 1);
    struct Case {
        double base, step;
        bool up, shift;
        double min, max;
        std::optional<double> want;
    };
    const Case cases[] = {
        {12, 1, true, false, LOW, HIGH, 13},
        {12, 1, false, true, LOW, HIGH, 2},
        {0, MM, true, true, LOW, HIGH, 10 * MM},
        {99.5, 1, true, false, 0, 100, 100},
        {100, 1, true, false, 0, 100, 100},  // at the maximum: the maximum again
        {0.5, 1, false, true, 0, 100, 0},
        {HIGH, HIGH, true, true, LOW, HIGH, HIGH},  // overflow stays in range
        {LOW, HIGH, false, false, LOW, HIGH, LOW},
    };
    for (const Case& c : cases) EXPECT_EQ(w::num::stepped(c.base, c.step, c.up, c.shift, c.min, c.max), c.want) << c.base;
    EXPECT_EQ(w::num::clamp(std::nan(""), 1, 5), 1);
}

// The one rule every number field reads, refuses and compares by, in a panel or a dialog: bare
// numbers in the unit shown, units and picas as written, counts whole within their bound, a value
// alike at the field's precision sending nothing; refusals give the bound in the field's unit.
TEST(NumFieldRules, OneRuleForEveryField) {
    using w::NumRule;
    const NumRule mm = NumRule::length(Unit::millimeters, 0);
    const NumRule picas = NumRule::length(Unit::picas, 0, 1296);
    const NumRule columns = NumRule::count(1, 216);
    const NumRule number{NumKind::Plain({}, 3).refusing(), 0.001, 100};
    // The print workflow's sizes: bare millimetres, the comma or the point in either language.
    const NumRule sizes = NumRule::millimetres(0, 20);
    const struct {
        const char* what;
        NumRule rule;
        const char* text;
        bool french;
        std::optional<double> value;  // what the field holds
        std::optional<double> taken;  // none: nothing sent
        const char* refusal;          // "" when taken
    } cases[] = {
        {"bare number in millimetres", mm, "20", false, std::nullopt, 20 * MM, ""},
        {"the unit as written", mm, "1in", false, std::nullopt, 72, ""},
        {"picas as written", mm, "3p", false, std::nullopt, 36, ""},
        {"the French comma", mm, "1,5", true, std::nullopt, 1.5 * MM, ""},
        {"a bare number in picas", picas, "2", false, std::nullopt, 24, ""},
        {"the shown value in points", mm, "12pt", false, 12, std::nullopt, ""},
        {"alike at three decimals", mm, "4.233 mm", false, 12, std::nullopt, ""},
        {"a change", mm, "4.5", false, 12, 4.5 * MM, ""},
        {"a negative length", mm, "-5", false, 12, std::nullopt, "\u201c-5\u201d is too small: at least 0 mm"},
        {"a negative length (fr)", mm, "-5", true, 12, std::nullopt, "\u00ab -5 \u00bb est trop petit : au moins 0 mm"},
        {"beyond a length's bound", picas, "200p", false, 12, std::nullopt, "\u201c200p\u201d is too large: at most 108p0"},
        {"no length holds it", mm, "1e308", false, 12, std::nullopt, "\u201c1e308\u201d is too large for a length"},
        {"not a number", mm, "zz", false, 12, std::nullopt, "\u201czz\u201d is not a number"},
        {"blank", mm, "  ", false, 12, std::nullopt, ""},
        {"a count", columns, "3", false, 1, 3, ""},
        {"the same count", columns, "1", false, 1, std::nullopt, ""},
        {"a count past its bound", columns, "1e308", false, 1, std::nullopt,
         "\u201c1e308\u201d is too large: at most 216"},
        {"a fraction in a count (fr)", columns, "2,7", true, 1, std::nullopt,
         "\u00ab 2,7 \u00bb n'est pas un nombre entier"},
        {"a count below its bound", columns, "0", false, 1, std::nullopt, "\u201c0\u201d is too small: at least 1"},
        {"a number", number, "58.3", false, 50, 58.3, ""},
        {"a number below its least", number, "-5", false, 1, std::nullopt,
         "\u201c-5\u201d is too small: at least 0.001"},
        {"NaN", number, "NaN", false, 1, std::nullopt, "\u201cNaN\u201d is not a number"},
        {"a size with the comma in English", sizes, "1,5", false, std::nullopt, 1.5 * MM, ""},
        {"a size with the point in French", sizes, "2.5", true, std::nullopt, 2.5 * MM, ""},
        {"a size with its unit", sizes, "12,5 mm", false, std::nullopt, 12.5 * MM, ""},
        {"a size in another unit", sizes, "0.5in", false, std::nullopt, 36, ""},
        {"a size as it is", sizes, "3", false, 3 * MM, std::nullopt, ""},
        {"a size past its bound, in millimetres", sizes, "20.5", false, 3 * MM, std::nullopt,
         "\u201c20.5\u201d is too large: at most 20"},
        {"a size below its bound (fr)", sizes, "-1", true, 3 * MM, std::nullopt,
         "\u00ab -1 \u00bb est trop petit : au moins 0"},
        {"a size that is no number", sizes, "20mmmm", false, 3 * MM, std::nullopt,
         "\u201c20mmmm\u201d is not a number"},
        {"a list is no size", sizes, "1,2,3", false, 3 * MM, std::nullopt, "\u201c1,2,3\u201d is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Language language(c.french);
        const auto got = c.rule.commit(c.text, c.value);
        if (*c.refusal) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.refusal);
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        ASSERT_EQ(got->has_value(), c.taken.has_value());
        if (c.taken) {
            EXPECT_NEAR(**got, *c.taken, 1e-9);
        }
    }
    (void)w::num::take_clamp_note();
    // A size shows the bare millimetres, as the field reads them back.
    const struct {
        double points;
        bool french;
        const char* shown;
    } shown[] = {{148.5 * MM, false, "148.5"},
                 {148.5 * MM, true, "148,5"},
                 {210 * MM, false, "210"},
                 {1, false, "0.353"},
                 {0, true, "0"}};
    for (const auto& c : shown) {
        const Language language(c.french);
        EXPECT_EQ(NumKind::format(sizes.kind, c.points), c.shown) << c.points;
        EXPECT_NEAR(*sizes.read(c.shown), c.points, 5e-4 * MM) << c.shown;
    }
}

TEST(NumFieldRules, CommitOnlyChanges) {
    const NumKind pt = NumKind::Measure(Unit::points);
    struct Case {
        const char* text;
        std::optional<double> value;
        double min, max;
        std::optional<double> want;
    };
    const Case cases[] = {
        {"12", std::nullopt, LOW, HIGH, 12},  // an empty field takes what is typed
        {"12", 12, LOW, HIGH, std::nullopt},
        {"12.0000000001", 12, LOW, HIGH, std::nullopt},  // within 1e-9
        {"13", 12, LOW, HIGH, 13},
        {"500", 12, 0, 100, 100},
        {"100", 100, 0, 100, std::nullopt},
        {"junk", 12, LOW, HIGH, std::nullopt},
        {"1e400", 12, LOW, HIGH, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(w::num::committed(pt, c.text, c.value, c.min, c.max), c.want) << c.text;
    {
        const ui_test::HookLanguage english(false);
        EXPECT_EQ(w::num::shown(pt, 14.4, true), "(14.4 pt)");
    }
    const ui_test::HookLanguage french(true);
    EXPECT_EQ(w::num::shown(pt, 14.4, true), "(14,4 pt)");
}

TEST(Saturate, WholeNumbers) {
    EXPECT_EQ(w::saturate<int>(std::nan("")), 0);
    EXPECT_EQ(w::saturate<int>(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(w::saturate<int>(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(w::saturate<int>(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());
    EXPECT_EQ(w::saturate<int>(-7.9), -7);
    EXPECT_EQ(w::saturate<std::uint8_t>(255.9), 255);
    EXPECT_EQ(w::saturate<std::uint8_t>(300), 255);
    EXPECT_EQ(w::saturate<std::uint8_t>(-5), 0);
    EXPECT_EQ(w::saturate<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(w::saturate<std::uint64_t>(1.9e19), std::numeric_limits<std::uint64_t>::max());
}

// ---- chips

using Rec = kit::RecordingPainter;
const kit::Rgba WHITE{255, 255, 255, 255}, RED{0xe6, 0x1e, 0x1e, 255};

TEST(Chips, PaintChip) {
    const kit::Rect r{0, 0, 24, 12};
    {
        Rec p;
        w::paint_chip(p, r, {std::nullopt, std::pair{kit::Rgba{200, 100, 50, 255}, kit::Rgba{10, 20, 30, 255}}});
        ASSERT_EQ(p.calls.size(), 12u);
        const auto band = [&](std::size_t i) { return std::get<Rec::RectFill>(p.calls[i]); };
        EXPECT_EQ(band(0).colour, (kit::Rgba{200, 100, 50, 255}));
        EXPECT_EQ(band(1).colour, (kit::Rgba{182, 92, 48, 255}));
        EXPECT_EQ(band(11).colour, (kit::Rgba{10, 20, 30, 255}));
        EXPECT_EQ(band(1).r, (kit::Rect{2, 0, 4.5f, 12}));  // overlaps the next by half a point
    }
    {
        Rec p;
        w::paint_chip(p, r, {kit::Rgba{1, 2, 3, 255}, std::nullopt});
        ASSERT_EQ(p.calls.size(), 1u);
        EXPECT_EQ(std::get<Rec::RectFill>(p.calls[0]), (Rec::RectFill{r, {1, 2, 3, 255}, 0}));
    }
    {
        Rec p;
        w::paint_chip(p, r, {});
        ASSERT_EQ(p.calls.size(), 2u);
        EXPECT_EQ(std::get<Rec::RectFill>(p.calls[0]).colour, WHITE);
        EXPECT_EQ(std::get<Rec::Line>(p.calls[1]), (Rec::Line{{0, 12}, {24, 0}, 1.5f, RED}));
    }
}

TEST(Chips, StrokeChip) {
    const kit::Rect r{0, 0, 24, 16};
    const kit::Rect hole{7.2f, 7.2f, 16.8f, 8.8f};
    const kit::Rgba dark{0x14, 0x14, 0x14, 255}, blue{0, 0, 255, 255};
    {
        Rec p;
        w::paint_stroke_chip(p, r, blue, dark);
        ASSERT_EQ(p.calls.size(), 2u);
        EXPECT_EQ(std::get<Rec::RectFill>(p.calls[0]).colour, blue);
        const auto inner = std::get<Rec::RectFill>(p.calls[1]);
        EXPECT_EQ(inner.colour, dark);
        EXPECT_NEAR(inner.r.x0, hole.x0, 1e-4);
        EXPECT_NEAR(inner.r.y0, hole.y0, 1e-4);
        EXPECT_NEAR(inner.r.x1, hole.x1, 1e-4);
        EXPECT_NEAR(inner.r.y1, hole.y1, 1e-4);
    }
    {
        Rec p;
        w::paint_stroke_chip(p, r, std::nullopt, dark);
        ASSERT_EQ(p.calls.size(), 3u);
        EXPECT_EQ(std::get<Rec::RectFill>(p.calls[0]).colour, WHITE);
        EXPECT_EQ(std::get<Rec::Line>(p.calls[1]).colour, RED);
        const auto outline = std::get<Rec::RectStroke>(p.calls[2]);
        EXPECT_EQ(outline.colour, (kit::Rgba{0x28, 0x28, 0x28, 255}));
        EXPECT_EQ(outline.width, 1);
    }
}

TEST(Chips, SwatchColors) {
    namespace color = brivane::color;
    brivane::doc::Document d;
    color::Gradient g;
    g.stops = {{0, color::Color::rgb(1, 0, 0)}, {0.5f, color::Color::rgb(0, 1, 0)}, {1, color::Color::rgb(0, 0, 1)}};
    d.swatches = {
        {"Red", color::SwatchValue::Color{color::Color::rgb(1, 0, 0)}},
        {"Ramp", color::SwatchValue::Gradient{g}},
        {"Empty ramp", color::SwatchValue::Gradient{}},
        {"Half red", color::SwatchValue::Tint{"Red", 0.5f}},
    };
    struct Case {
        const char* name;
        w::ChipPaint want;
    };
    const Case cases[] = {
        {"Red", {kit::Rgba{255, 0, 0, 255}, std::nullopt}},
        {"Ramp", {std::nullopt, std::pair{kit::Rgba{255, 0, 0, 255}, kit::Rgba{0, 0, 255, 255}}}},
        {"Empty ramp", {}},
        {"red", {}},  // names match exactly
        {"Nothing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(w::swatch_colors(d, c.name, 1), c.want) << c.name;
    const w::ChipPaint half = w::swatch_colors(d, "Half red", 1);
    ASSERT_TRUE(half.solid);
    EXPECT_EQ(half.solid->r, 255);
    EXPECT_GT(half.solid->g, 100);  // faded towards white
}

TEST(WidgetGeometry, Sizes) {
    EXPECT_EQ(w::geometry::pair_button_width(240), 111);
    EXPECT_EQ(w::geometry::pair_button_width(50), 25);
    EXPECT_EQ(w::geometry::icon_square({0, 0, 28, 24}), (kit::Rect{5.5f, 3.5f, 22.5f, 20.5f}));
    EXPECT_EQ(w::geometry::icon_square({0, 0, 40, 40}), (kit::Rect{11.5f, 11.5f, 28.5f, 28.5f}));
}

// ---- the field over frames

struct Panel {
    w::NumField field;
    std::vector<double> got;
    bool flag = false;
    std::pair<bool, std::size_t> seg;
    std::optional<std::size_t> chosen;
    Panel() {
        field.id = "Size";
        field.kind = NumKind::Measure(Unit::points);
        field.value = 12;
        field.width = 120;
        field.spinner = true;
        field.min = 0;
        field.max = 100;
        field.presets = {6, 24};
    }
    std::function<void()> layout() {
        return [this] {
            kit::begin_area("##panel", {20, 20, 520, 400});
            if (auto v = w::NumField::show(field)) got.push_back(*v);
            ImGui::Button("Elsewhere");
            w::checkbox(flag, "Flag");
            auto s = w::segmented({"A", "B", "C"}, 1, 150);
            if (s.first) seg = s;
            if (auto c = w::dropdown_list("Choice", {"Alpha", "Beta", "Gamma"}, 0, 140)) chosen = c;
            kit::end_area();
        };
    }
};

kit::Vec2 centre_of(brivane::ui::testing::FrameDriver& d, std::string_view key) {
    const kit::WidgetRecord* r = d.widget(key);
    return r ? r->rect.centre() : kit::Vec2{};
}

void click_at(brivane::ui::testing::FrameDriver& d, kit::Vec2 at, input::Modifiers m = {}) {
    d.send({input::PointerMoved{at.x, at.y}, input::PointerButton{at.x, at.y, input::Button::Primary, true, m},
            input::PointerButton{at.x, at.y, input::Button::Primary, false, m}});
    d.settle();
}

TEST(NumFieldFrames, TypeStepAndCommit) {
    Panel p;
    brivane::ui::testing::FrameDriver d(p.layout());
    d.step(2);
    ASSERT_TRUE(d.widget("Size"));
    EXPECT_EQ(d.widget("Size")->text, "12 pt");
    // Spinner: one step up, ten down with Shift.
    click_at(d, centre_of(d, "Size.up"));
    ASSERT_EQ(p.got, (std::vector<double>{13}));
    input::Modifiers shift;
    shift.shift = true;
    click_at(d, centre_of(d, "Size.down"), shift);
    ASSERT_EQ(p.got, (std::vector<double>{13, 2}));
    p.got.clear();
    // Typing: select all, "3p6", Enter.
    click_at(d, centre_of(d, "Size"));
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    d.press(input::Key::A, ctrl);
    d.type("3p6");
    EXPECT_EQ(d.widget("Size")->text, "3p6");
    EXPECT_TRUE(p.got.empty());  // nothing before the commit
    d.press(input::Key::Enter);
    ASSERT_EQ(p.got, (std::vector<double>{42}));
    p.field.value = 42;
    d.step();
    EXPECT_EQ(d.widget("Size")->text, "42 pt");
    // Up with Shift while editing: ten steps, the text rewritten at once.
    p.got.clear();
    click_at(d, centre_of(d, "Size"));
    d.press(input::Key::ArrowUp, shift);
    ASSERT_EQ(p.got, (std::vector<double>{52}));
    EXPECT_EQ(d.widget("Size")->text, "52 pt");
    // Leaving with a text that reads as the value sends nothing more; unreadable text reverts.
    p.field.value = 52;
    click_at(d, centre_of(d, "Elsewhere"));
    EXPECT_EQ(p.got, (std::vector<double>{52}));
    click_at(d, centre_of(d, "Size"));
    d.press(input::Key::A, ctrl);
    d.type("1e400");
    d.press(input::Key::Enter);
    EXPECT_EQ(p.got, (std::vector<double>{52}));
    d.step();
    EXPECT_EQ(d.widget("Size")->text, "52 pt");
    // Presets: listed formatted, the current one selected; a click returns it.
    p.got.clear();
    p.field.value = 24;
    click_at(d, centre_of(d, "Size.presets"));
    ASSERT_TRUE(d.widget("6 pt"));
    ASSERT_TRUE(d.widget("24 pt"));
    EXPECT_TRUE(d.widget("24 pt")->checked);
    EXPECT_FALSE(d.widget("6 pt")->checked);
    click_at(d, centre_of(d, "6 pt"));
    EXPECT_EQ(p.got, (std::vector<double>{6}));
    EXPECT_FALSE(d.widget("6 pt"));
}

TEST(NumFieldFrames, DisabledTakesNothing) {
    Panel p;
    p.field.enabled = false;
    brivane::ui::testing::FrameDriver d(p.layout());
    d.step(2);
    click_at(d, centre_of(d, "Size.up"));
    click_at(d, centre_of(d, "Size"));
    d.type("5");
    d.press(input::Key::Enter);
    EXPECT_TRUE(p.got.empty());
    EXPECT_EQ(d.widget("Size")->text, "12 pt");
}

// Two fields where the second follows the first (as leading follows the size): Tab through them
// with nothing typed sends nothing, whatever their texts show rounded; the field Tab gives the
// keyboard shows the value the first one's commit made; Escape and a click away send nothing.
TEST(NumFieldFrames, AnUntouchedFieldSendsNothing) {
    struct Pair {
        w::NumField x, y;
        std::vector<std::pair<char, double>> got;
        Pair() {
            x.id = "X";
            y.id = "Y";
            for (w::NumField* f : {&x, &y}) {
                f->kind = NumKind::Measure(Unit::inches);
                f->width = 120;
            }
            x.value = 72.12345;
            y.value = 216.98765;
        }
    } p;
    brivane::ui::testing::FrameDriver d([&p] {
        kit::begin_area("##pair", {20, 20, 520, 400});
        if (auto v = w::NumField::show(p.x)) {
            p.got.emplace_back('x', *v);
            // The caller applies it, and the second value follows.
            p.x.value = *v;
            p.y.value = *v * 2;
        }
        if (auto v = w::NumField::show(p.y)) p.got.emplace_back('y', *v);
        ImGui::Button("Elsewhere");
        kit::end_area();
    });
    d.step(2);
    EXPECT_EQ(d.widget("X")->text, "1.002 in");
    click_at(d, centre_of(d, "X"));
    for (int i = 0; i < 4; ++i) d.press(input::Key::Tab);
    input::Modifiers shift;
    shift.shift = true;
    d.press(input::Key::Tab, shift);
    d.press(input::Key::Escape);
    click_at(d, centre_of(d, "Y"));
    click_at(d, centre_of(d, "Elsewhere"));
    EXPECT_TRUE(p.got.empty());
    EXPECT_EQ(*p.x.value, 72.12345);
    EXPECT_EQ(*p.y.value, 216.98765);

    // Typed, then Tab: the value is sent once; the next field shows what the commit made of it.
    click_at(d, centre_of(d, "X"));
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    d.press(input::Key::A, ctrl);
    d.type("2");
    d.press(input::Key::Tab);
    d.step(2);
    ASSERT_EQ(p.got.size(), 1u);
    EXPECT_EQ(p.got[0], (std::pair{'x', 144.0}));
    EXPECT_EQ(d.widget("Y")->text, "4 in");
    d.press(input::Key::Tab);
    EXPECT_EQ(p.got.size(), 1u);
    EXPECT_EQ(*p.y.value, 288);
}

// Tab from the only field of its window keeps the keyboard there, the text selected again, so a
// second Tab or what is typed next never falls to what lies behind; a dialog's field that refuses
// names itself by its label and keeps the keyboard too.
TEST(NumFieldFrames, ALoneFieldKeepsTheKeyboard) {
    const ui_test::HookLanguage language(false);
    w::NumField f;
    f.id = "Solo";
    f.kind = NumKind::Count();
    f.min = 1;
    f.max = 40;
    f.value = 1;
    f.width = 120;
    std::vector<double> got;
    brivane::ui::testing::FrameDriver d([&] {
        kit::begin_area("##solo", {20, 20, 520, 400});
        if (auto v = w::NumField::show(f)) {
            got.push_back(*v);
            f.value = *v;
        }
        ImGui::Button("Elsewhere");
        kit::end_area();
    });
    d.step(2);
    click_at(d, centre_of(d, "Solo"));
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    d.press(input::Key::A, ctrl);
    d.type("5");
    d.press(input::Key::Tab);
    d.step(2);
    ASSERT_EQ(got, std::vector<double>{5});
    // Still the field's: what is typed replaces its selected text.
    d.type("7");
    d.press(input::Key::Tab);
    d.step(2);
    EXPECT_EQ(got, (std::vector<double>{5, 7}));
    d.press(input::Key::Tab);
    d.type("9");
    d.press(input::Key::Enter);
    d.step(2);
    EXPECT_EQ(got, (std::vector<double>{5, 7, 9}));
    (void)w::num::take_refusal();

    // Labelled: the refusal names the field and the keyboard stays, the value as it was.
    f.label = "Columns";
    click_at(d, centre_of(d, "Solo"));
    d.press(input::Key::A, ctrl);
    d.type("2.5");
    d.press(input::Key::Enter);
    d.step(1);
    EXPECT_EQ(w::num::take_refusal().value_or(""), "Columns: \u201c2.5\u201d is not a whole number");
    d.step(2);
    d.type("3");
    d.press(input::Key::Enter);
    d.step(2);
    EXPECT_EQ(got.back(), 3);
}

// A value wider than its field is shown shortened with "…", and the widget log says so, with the
// whole value; the field being edited shows it whole.
TEST(NumFieldFrames, AValueTooWideIsShortened) {
    w::NumField f;
    f.id = "Narrow";
    f.kind = NumKind::Measure(Unit::millimeters);
    f.value = 127.823 * MM;
    f.width = 30;
    f.parenthesised = true;
    brivane::ui::testing::FrameDriver d([&f] {
        kit::begin_area("##narrow", {20, 20, 520, 400});
        (void)w::NumField::show(f);
        kit::end_area();
    });
    d.step(2);
    const kit::WidgetRecord* r = d.widget("Narrow");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->cut);
    EXPECT_EQ(r->full, "(127.823 mm)");
    EXPECT_TRUE(r->text.ends_with("\u2026")) << r->text;
    click_at(d, centre_of(d, "Narrow"));
    d.step();
    EXPECT_EQ(d.widget("Narrow")->text, "(127.823 mm)");
    EXPECT_FALSE(d.widget("Narrow")->cut);
}

// A drag value is written in the interface language, moves with the pointer, and takes a typed
// number by the numeric field's rule: "2,5" is two and a half in French, not 25.
TEST(DragFieldFrames, ShownDraggedAndTypedInTheInterfaceLanguage) {
    for (const bool french : {true, false}) {
        SCOPED_TRACE(french ? "French" : "English");
        w::DragField drag{.id = "speed", .key = "Speed", .value = 1.5, .min = 0.1, .max = 10, .speed = 0.1,
                          .kind = NumKind::Plain(" s", 1), .width = 120};
        std::vector<double> got;
        bool held = false;
        brivane::ui::testing::FrameDriver d([&] {
            kit::begin_area("##panel", {20, 20, 520, 400});
            const w::DragField::Moved moved = w::DragField::show(drag);
            if (moved.value) got.push_back(*moved.value);
            held = held || moved.held;
            ImGui::Button("Elsewhere");
            kit::end_area();
        });
        const ui_test::HookLanguage language(french);  // after the driver, which sets English
        d.step(2);
        ASSERT_TRUE(d.widget("Speed"));
        EXPECT_EQ(d.widget("Speed")->text, french ? "1,5 s" : "1.5 s");

        // Dragged right, it grows in tenths, held while the pointer holds it.
        const kit::Rect r = d.widget("Speed")->rect;
        d.drag(r.centre(), {r.centre().x + 30, r.centre().y}, 6);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(held);
        EXPECT_GT(got.back(), 1.5);
        EXPECT_NEAR(got.back() * 10, std::round(got.back() * 10), 1e-9) << "tenths, as the kind shows";
        got.clear();

        // A double-click opens the field in its place; the typed number commits on Return.
        const auto double_click = [&](input::Modifiers m = {}) {
            const kit::Vec2 c = d.widget("Speed")->rect.centre();
            d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, m},
                    input::PointerButton{c.x, c.y, input::Button::Primary, false, m}});
            d.step();
            d.send({input::PointerButton{c.x, c.y, input::Button::Primary, true, m},
                    input::PointerButton{c.x, c.y, input::Button::Primary, false, m}});
            d.settle();
        };
        double_click();
        ASSERT_TRUE(d.widget_of("numField", "Speed")) << "the numeric field takes the typing";
        input::Modifiers ctrl;
        ctrl.ctrl = ctrl.command = true;
        d.press(input::Key::A, ctrl);
        d.type(french ? "2,5" : "2.5");
        d.press(input::Key::Enter);
        EXPECT_EQ(got, (std::vector<double>{2.5}));
        d.step(2);
        EXPECT_TRUE(d.widget_of("drag", "Speed")) << "the drag is back once the field is left";

        // Ctrl+click opens it too; a number beyond the range is held to it, and said.
        got.clear();
        click_at(d, centre_of(d, "Speed"), ctrl);
        ASSERT_TRUE(d.widget_of("numField", "Speed"));
        d.press(input::Key::A, ctrl);
        d.type("1e308");
        d.press(input::Key::Enter);
        EXPECT_EQ(got, (std::vector<double>{10}));
        EXPECT_TRUE(w::num::take_clamp_note());
        // Escape leaves the value as it was.
        got.clear();
        click_at(d, centre_of(d, "Speed"), ctrl);
        d.type("7");
        d.press(input::Key::Escape);
        d.step(2);
        EXPECT_TRUE(got.empty());
        EXPECT_TRUE(d.widget_of("drag", "Speed"));
    }
}

TEST(WidgetFrames, CheckboxAndSegments) {
    Panel p;
    brivane::ui::testing::FrameDriver d(p.layout());
    d.step(2);
    ASSERT_TRUE(d.widget("Flag"));
    click_at(d, centre_of(d, "Flag"));
    EXPECT_TRUE(p.flag);
    ASSERT_TRUE(d.widget("C"));
    EXPECT_NEAR(d.widget("C")->rect.width(), 50, 0.01);
    click_at(d, centre_of(d, "C"));
    EXPECT_EQ(p.seg, (std::pair<bool, std::size_t>{true, 2}));
    // The drop-down: its header toggles the list; an item is chosen and closes it.
    EXPECT_FALSE(d.widget("Beta"));
    click_at(d, centre_of(d, "Choice"));
    ASSERT_TRUE(d.widget("Beta"));
    EXPECT_GE(d.widget("Beta")->rect.width(), 130);  // the list is at least as wide as the header
    click_at(d, centre_of(d, "Choice"));
    EXPECT_FALSE(d.widget("Beta"));
    click_at(d, centre_of(d, "Choice"));
    click_at(d, centre_of(d, "Beta"));
    EXPECT_EQ(p.chosen, 1u);
    EXPECT_FALSE(d.widget("Beta"));
}

}  // namespace widgets_test
