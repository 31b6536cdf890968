#pragma once
// RTF files read into one story: text, breaks, Unicode and code-page characters, and bold,
// italic, underline, strikethrough and size as run formats. Everything else of RTF is dropped.

#include <expected>
#include <string_view>

#include "textimport/import.h"

namespace brivane::textimport::rtf {

// The file as a story with no styles, or ImportError::Read "not an RTF file" when the bytes,
// after leading white space, do not begin with "{\rtf". Groups are kept on a heap stack, so
// deep nesting costs no call stack, and memory only for the groups that change formatting.
std::expected<Imported, ImportError> import(std::string_view bytes);

}  // namespace brivane::textimport::rtf
