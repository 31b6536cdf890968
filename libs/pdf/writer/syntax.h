#pragma once
// The tokens of PDF syntax as this writer spells them, appended to a byte string. Content
// streams and object bodies share these so that every number and name is written one way:
// reals in the shortest fixed notation of their single-precision value ("-0" as "0"), names
// with #xx escapes, literal strings with \ ( ) and carriage return escaped, text strings as
// ASCII literals or UTF-16BE with a byte-order mark. Functions that can meet a value PDF cannot
// hold (a non-finite number, a NUL in a name) return false and append nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace brivane::pdf::writer {

// Whether a byte is one of PDF's delimiters ( ) < > [ ] { } / %.
bool is_delimiter(unsigned char c);
// Whether a byte is white space in PDF (NUL, tab, line feed, form feed, carriage return, space).
bool is_pdf_space(unsigned char c);

[[nodiscard]] bool append_real(std::string& out, float value);
void append_int(std::string& out, std::int64_t value);
// "/" and the bytes, every byte outside 0x21..0x7E, every delimiter and "#" as #xx. A NUL byte
// cannot be written in a name.
[[nodiscard]] bool append_name(std::string& out, std::string_view bytes);
// "(" bytes ")" with "\", "(", ")" and carriage return escaped.
void append_literal(std::string& out, std::string_view bytes);
// "<" upper-case hex digits ">".
void append_hex(std::string& out, std::string_view bytes);
// A text string from UTF-8: a literal when every character is printable ASCII, tab, line feed
// or carriage return; otherwise UTF-16BE with FEFF, in hex. Ill-formed UTF-8 becomes U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);
// UTF-8 as "<" UTF-16BE hex ">", with the byte-order mark FEFF in front when `bom`. Ill-formed
// UTF-8 becomes U+FFFD.
void append_utf16_hex(std::string& out, std::string_view utf8, bool bom);

}  // namespace brivane::pdf::writer
