#pragma once
// What people type as numbers. A number is an optional sign, digits with one decimal separator
// (the point, and the comma too when `decimal_comma`, as in French) and an optional exponent
// ("2.5E-1"); white space anywhere is dropped, and "−", "×" and "÷" are the minus, times and
// division signs. Words ("inf", "nan") and other characters are not numbers, and a result must
// be finite. `parse_measure_rel` (units.h) reads lengths by the same rule with the point alone.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "geom/units.h"

namespace brivane::geom {

// `parse_measure_rel` with the comma a decimal separator when `decimal_comma`.
std::expected<double, std::string> parse_measure_typed(std::string_view text, Unit unit, bool decimal_comma);
// A unitless sum of products of numbers ("10+5", "3*2.5"); none when it does not read.
std::optional<double> parse_expression(std::string_view text, bool decimal_comma = false);
// One number alone ("-1,5e3"); none when the text is anything else.
std::optional<double> parse_number(std::string_view text, bool decimal_comma = false);
// The unit a length's text names, by the suffixes and notations the readers above take: a
// suffix after a number ("15 mm", "2 in", "6pt", "4 Q") or the picas or ciceros notation ("1p0",
// "p6", "3c6"); none for a bare number, an expression that ends in one ("10mm+2") or a word.
std::optional<Unit> named_unit(std::string_view text);

}  // namespace brivane::geom
