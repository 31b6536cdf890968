#pragma once
// Length units and the measurement expressions users type into fields with a unit.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/fields.h"

namespace brivane::geom {

enum class Unit : std::uint8_t {
    points,
    picas,
    inches,
    inchesDecimal,
    millimeters,
    centimeters,
    ciceros,
    agates,
    pixels,
    q,
    ha,
};
BV_ENUM_NAMES(Unit, "points", "picas", "inches", "inchesDecimal", "millimeters", "centimeters", "ciceros", "agates",
              "pixels", "q", "ha");

inline constexpr std::array<Unit, 11> ALL_UNITS{
    Unit::points,      Unit::picas,       Unit::inches,  Unit::inchesDecimal,
    Unit::millimeters, Unit::centimeters, Unit::ciceros, Unit::agates,
    Unit::pixels,      Unit::q,           Unit::ha};

// One cicero and its twelfth, the didot point, in points.
inline constexpr double CICERO = 12.792132283464568;
inline constexpr double DIDOT_POINT = 1.0660110236220472;

// Points per unit.
double points_per_unit(Unit u);
// The unit's stored name ("points", "inchesDecimal", …).
std::string_view unit_name(Unit u);
std::optional<Unit> unit_from_name(std::string_view name);
// Suffix written after a formatted number (" pt", " mm", …); empty for picas and ciceros,
// which have their own notation.
std::string_view unit_suffix(Unit u);

// Parses what a user typed into a field of unit `unit` (sums, products, unit suffixes, picas and
// ciceros notation, percentages of `base`) into points. A failure gives back the text as typed.
// Text that is not UTF-8 is refused, and so is a result that is not finite in every unit (it
// could not be shown).
std::expected<double, std::string> parse_measure_rel(std::string_view text, Unit unit,
                                                     std::optional<double> base = std::nullopt);

// Formats a length in points in `unit` with `prec` digits after the point, trailing zeros
// removed ("3p6", "3.528 mm", "12 pt").
std::string format_measure_prec(Unit unit, unsigned prec, double points);

}  // namespace brivane::geom
