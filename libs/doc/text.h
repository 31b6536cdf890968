#pragma once
// Unicode case and character classes for the model's text rules (language names, index sort
// keys, hyphenation exceptions), from ICU. Trimming and white space are in json/utf8.h.

#include <string>
#include <string_view>

namespace brivane::doc::text {

// The whole text lowered by the default full case mappings, in context: a capital sigma at the
// end of a word becomes ς. Ill-formed input comes back unchanged.
std::string lower(std::string_view s);

// One character lowered alone by its full mapping (up to three characters), appended to `out`.
void append_lower(std::string& out, char32_t c);

// Alphabetic, or a number of general category Nd, Nl or No.
bool is_alphanumeric(char32_t c);

// Alphabetic.
bool is_letter(char32_t c);

// The first character of the full upper-case mapping; `c` itself when it has none.
char32_t upper_initial(char32_t c);

// One character raised alone by its full mapping (ß gives SS), appended to `out`.
void append_upper(std::string& out, char32_t c);

// The Uppercase property.
bool is_uppercase(char32_t c);

// A character of a word for the caret and word selection: alphanumeric, U+0027 or U+2019.
bool is_word_char(char32_t c);

}  // namespace brivane::doc::text
