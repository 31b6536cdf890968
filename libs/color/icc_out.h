#pragma once
// The ICC output profile (version 4.4, CMYK to Lab) of the generic press model, written byte by
// byte, for PDF output intents.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::color::icc_out {

// One lut16Type table: identity matrix, 2-entry identity curves, the 16-bit CLUT.
struct Lut {
    std::uint8_t inputs = 0;
    std::uint8_t outputs = 0;
    std::uint8_t grid = 0;
    std::vector<std::uint16_t> clut;
};

Lut lut(std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid, std::vector<std::uint16_t> clut);

// A multi-localised text with one record, language "en", country "US".
struct Text {
    std::u16string value;
};
Text text(std::string_view utf8);

// Single-precision rounding half away from zero (add 0.49999997 with the value's sign, truncate).
float round_half_away(float v);

// The profile bytes; built once on first call and shared afterwards.
std::span<const std::uint8_t> generic_cmyk_icc();

}  // namespace brivane::color::icc_out
