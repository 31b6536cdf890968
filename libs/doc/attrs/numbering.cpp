/*
 * Writes a number in a list, page or note style. format picks the style and lower-cases the
 * upper-case result where needed; roman, letters and symbols each work out the text's length
 * before building it and fall back to decimal digits when it is too long.
 */
#include "doc/attrs/numbering.h"
#include "json/utf8.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace brivane::doc {

namespace {

struct RomanRow {
    std::uint32_t value;
    std::string_view numeral;
};

// Must run from largest to smallest with the subtractive pairs as rows of their own; that lets
// plain repeated subtraction give "IV" rather than "IIII".
constexpr std::array<RomanRow, 13> roman_table{{{1000, "M"},
                                                {900, "CM"},
                                                {500, "D"},
                                                {400, "CD"},
                                                {100, "C"},
                                                {90, "XC"},
                                                {50, "L"},
                                                {40, "XL"},
                                                {10, "X"},
                                                {9, "IX"},
                                                {5, "V"},
                                                {4, "IV"},
                                                {1, "I"}}};

// * † ‡ § ¶ ‖ in UTF-8.
constexpr std::array<std::string_view, 6> symbol_table{"*", "\u2020", "\u2021", "\u00A7", "\u00B6", "\u2016"};

std::string repeated(std::string_view unit, std::uint32_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::uint32_t i = 0; i < times; ++i) out.append(unit);
    return out;
}

// Number of characters of roman(n) for n > 0, without building it.
std::size_t roman_length(std::uint32_t n) {
    std::size_t len = 0;
    for (const auto& row : roman_table) {
        // For 1994 this adds 1 (M), 2 (CM), 2 (XC) and 2 (IV), making 7, the length of "MCMXCIV".
        len += static_cast<std::size_t>(n / row.value) * row.numeral.size();
        n %= row.value;
    }
    return len;
}

std::string letters(std::uint32_t n) {
    if (n == 0) return {};
    const std::uint32_t k = n - 1;
    // 28 gives k = 27, so two letters at offset 1: "BB". The limit falls after 26000, which is
    // 1000 times "Z"; 26001 is written in digits.
    const std::uint32_t times = k / 26 + 1;
    if (times > max_number_text_chars) return std::to_string(n);
    return std::string(times, static_cast<char>('A' + k % 26));
}

std::string symbols(std::uint32_t n) {
    // Zero is handled apart because n - 1 would wrap around to the largest unsigned value.
    const std::uint32_t k = n == 0 ? 0 : n - 1;
    const std::uint32_t times = k / 6 + 1;
    // Counts symbols, not bytes; most of them take two or three bytes in UTF-8.
    if (times > max_number_text_chars) return std::to_string(n);
    return repeated(symbol_table[k % 6], times);
}

}  // namespace

std::string roman(std::uint32_t n) {
    if (n == 0) return "0";
    // 999001 needs exactly 1000 characters and stays Roman; 999002 would need 1001 and becomes
    // decimal.
    if (roman_length(n) > max_number_text_chars) return std::to_string(n);
    std::string out;
    for (const auto& row : roman_table) {
        while (n >= row.value) {
            out.append(row.numeral);
            n -= row.value;
        }
    }
    return out;
}

std::string format(NumberStyle style, std::uint32_t n) {
    switch (style) {
        case NumberStyle::Arabic: return std::to_string(n);
        case NumberStyle::UpperRoman: return roman(n);
        case NumberStyle::LowerRoman: return json::utf8::ascii_lower(roman(n));
        case NumberStyle::UpperLetters: return letters(n);
        case NumberStyle::LowerLetters: return json::utf8::ascii_lower(letters(n));
        // The width is a minimum: 7 gives "07", 123 stays "123".
        case NumberStyle::ArabicLeadingZero: return fmt::format("{:02}", n);
        case NumberStyle::Symbols: return symbols(n);
    }
    return std::to_string(n);
}

}  // namespace brivane::doc
