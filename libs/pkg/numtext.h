#pragma once
// Numbers as the package formats write and read them: plain decimal text, never an exponent.

#include <optional>
#include <string>
#include <string_view>

namespace brivane::pkg {

// The shortest digits that read back as `value` (those of `std::to_chars`), with the point placed
// and no exponent: "0.000000001", "1000000000000000", "-2.5"; "0" for zero, "-0" for negative zero.
// A value that is not finite gives "inf", "-inf" or "nan".
std::string shortest_plain(double value);

// A decimal number: white space (Unicode White_Space) trimmed at both ends, an optional sign ("+"
// or "-"), digits with an optional fractional part and exponent, or the words inf, infinity and nan
// in any letter case. The whole text must be the number ("12pt" gives none); "nan(...)" gives none.
std::optional<double> parse_number(std::string_view text);

}  // namespace brivane::pkg
