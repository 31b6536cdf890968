#pragma once
// Base64 as file bytes travel in command parameters and results.
//
// Encoding writes the standard alphabet (A-Z a-z 0-9 + /) with "=" padding and no line breaks.
// Decoding never fails: it reads the standard and the URL-safe alphabets ("-" and "_" for 62 and
// 63), skips every other character (padding, blanks, line breaks), turns a trailing group of two
// or three characters into one or two bytes and drops a single trailing character.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::format {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> base64_decode(std::string_view text);

}  // namespace brivane::format
