#pragma once
// Parsing JSON text into value trees.

#include <string_view>

#include "json/value.h"

namespace brivane::json {

// Deepest nesting of arrays and objects accepted from outside input, so that a crafted file
// cannot exhaust the stack of the recursive readers.
inline constexpr int MAX_DEPTH = 256;

// Parses one JSON text. A key given twice in one object keeps its last value. Text that is not
// UTF-8 is refused. Errors end in " at line {} column {}".
Result<Value> parse(std::string_view text);

// Parses a text that must not repeat a key within an object ("duplicate field `{}`"), as the
// settings and library files are read.
Result<Value> parse_strict(std::string_view text);

// " at line {} column {}" for the byte offset `offset` of `text` (lines from 1; the column
// counts the bytes of the line up to and including the offset's byte).
std::string position_suffix(std::string_view text, size_t offset);

}  // namespace brivane::json
