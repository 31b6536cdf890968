#pragma once
// The document's hyphenation exceptions in the form the composer looks words up: a word, lower-
// cased character by character, to the character counts after which it may break (ascending,
// inside the word). An empty list means the word is never hyphenated.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace brivane::doc {

using HyphenExceptionMap = std::unordered_map<std::string, std::vector<std::size_t>>;

}  // namespace brivane::doc
