#pragma once
// Numbers written in a numbering style: list numbers, page numbers, footnote and endnote labels
// and the numbers in cross-reference texts.

#include <cstddef>
#include <cstdint>
#include <string>

#include "doc/attrs/para_enums.h"

namespace brivane::doc {

// The longest text, in characters, that the letter, symbol and Roman styles produce. Those
// styles grow with the number (one letter more every 26, one symbol more every 6, one "M" more
// every thousand); a number whose text would be longer is written in decimal digits instead, so
// that a huge number cannot make a huge text. Every number up to 4000 stays exact.
inline constexpr std::size_t max_number_text_chars = 1000;

// `n` written in `style`: "arabic" 0 -> "0"; "arabicLeadingZero" at least two digits;
// "upperRoman"/"lowerRoman" the Roman numeral ("0" for 0); "upperLetters"/"lowerLetters" the
// letter (n-1) mod 26 repeated (n-1) div 26 + 1 times (empty for 0); "symbols" the symbol
// (n-1) mod 6 of * † ‡ § ¶ ‖ repeated (n-1) div 6 + 1 times, 0 counting as 1.
std::string format(NumberStyle style, std::uint32_t n);

// `n` as an upper-case Roman numeral, one "M" per thousand; "0" for 0. Falls back to decimal
// digits beyond max_number_text_chars.
std::string roman(std::uint32_t n);

}  // namespace brivane::doc
