#pragma once
// Tagged text: a plain-text markup whose formatting travels as tags in angle brackets, headed
// by a tag naming the character set ("<UNICODE-MAC>", "<ASCII-WIN>", ...).

#include <expected>
#include <string>
#include <string_view>

#include "textimport/import.h"

namespace brivane::textimport::tagged {

// The bytes as text: UTF-16 after an FF FE or FE FF mark (the mark dropped, an odd last byte
// dropped, unpaired surrogates as U+FFFD), else UTF-8 with U+FFFD for ill-formed sequences and
// every leading U+FEFF dropped.
std::string decode(std::string_view bytes);

// Whether the first 64 bytes, decoded and with leading white space dropped, begin with
// "<ASCII-", "<UNICODE-" or "<ANSI-".
bool is_tagged(std::string_view bytes);

std::expected<Imported, ImportError> import(std::string_view bytes);

}  // namespace brivane::textimport::tagged
