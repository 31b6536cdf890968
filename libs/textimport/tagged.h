#pragma once
// Tagged text: a plain-text markup whose formatting travels as tags in angle brackets, headed
// by a tag naming the character set ("<UNICODE-MAC>", "<ASCII-WIN>", ...).

#include <expected>
#include <string>
#include <string_view>

#include "textimport/import.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::textimport::tagged {

// The bytes as text: UTF-16 after an FF FE or FE FF mark (the mark dropped, an odd last byte
// dropped, unpaired surrogates as U+FFFD), else UTF-8 with U+FFFD for ill-formed sequences and
// every leading U+FEFF dropped.
std::string decode(std::string_view bytes);

// Whether the first 64 bytes, decoded and with leading white space dropped, begin with
// "<ASCII-", "<UNICODE-" or "<ANSI-".
bool is_tagged(std::string_view bytes);

// The file as a story with the paragraph and character style names it uses or defines (names
// only). Never fails: tags it does not know are counted in the warning
// "{n} formatting tag(s) not kept". A high-surrogate code tag followed at once by a
// low-surrogate one gives the character they encode, so text above U+FFFF survives our own
// writer; the story's private marks cannot be written in a file and become U+FFFD.
std::expected<Imported, ImportError> import(std::string_view bytes);

// The story as tagged text (ASCII apart from style and font names), leaving out tracked
// deletions and runs whose conditions the document all hides.
std::string tagged_text(const doc::Document& document, const doc::Story& story);

}  // namespace brivane::textimport::tagged
