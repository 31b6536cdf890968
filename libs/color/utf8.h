#pragma once
// Small UTF-8 helpers shared by the colour library's readers.

#include <string>
#include <string_view>

namespace brivane::color::utf8 {

// Whether a code point is a Unicode White_Space character.
bool is_white_space(char32_t cp);
// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);
// Appends a code point as UTF-8.
void append(std::string& out, char32_t cp);
// UTF-16 code units (big-endian bytes) to UTF-8; unpaired surrogates become U+FFFD.
std::string from_utf16be(std::string_view bytes);
// Text that may not be valid UTF-8, with every malformed byte replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// Decodes the code point starting at `i` (advancing `i`); malformed bytes give U+FFFD.
char32_t next(std::string_view text, std::size_t& i);

}  // namespace brivane::color::utf8
