#pragma once
// Base64 (RFC 4648), as file bytes travel in command parameters and packages.
//
// Encoding writes the standard alphabet (A-Z a-z 0-9 + /) with "=" padding, in lines of
// `line_width` characters (a multiple of 4) joined by line feeds, or on one line for 0: no line
// feed at the start or the end. Decoding never fails: it reads the standard and the URL-safe
// alphabets ("-" and "_" for 62 and 63), skips every other byte (padding, blanks, line breaks),
// turns a trailing group of two or three characters into one or two bytes and drops a single
// trailing character.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::pkg {

std::string base64_encode(std::span<const std::uint8_t> bytes, std::size_t line_width = 0);
std::vector<std::uint8_t> base64_decode(std::string_view text);

}  // namespace brivane::pkg
