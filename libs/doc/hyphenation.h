#pragma once
// The document's hyphenation exceptions as the composer looks them up: each entry of
// `hyphenationExceptions` is a word with a "~" wherever it may break ("ex~am~ple"); the map
// takes the word without tildes, lowered character by character, to the character counts after
// which it may break. An empty list means the word never breaks.
//
// Entries come from `document.json`: any text gives an entry, and a lowered word is at most
// three times as long as the entry.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brivane::doc {

// Word (lowered by `exception_key`) to ascending break positions, each strictly between 0 and
// the word's length in characters.
using HyphenationExceptionMap = std::unordered_map<std::string, std::vector<uint32_t>>;

// The map of a list of entries; a later entry for the same word replaces an earlier one.
HyphenationExceptionMap hyphenation_exception_map(std::span<const std::string> entries);

// A word lowered as the map's keys are: each character alone by its full lower-case mapping,
// so a final capital sigma becomes σ, not ς. Look words up in the map through this.
std::string exception_key(std::string_view word);

}  // namespace brivane::doc
