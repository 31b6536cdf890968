// The shared instances built from the data compiled into the library (see data/README.md).

#include <cstdint>
#include <string_view>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"

// Defined by the generated hyphen_data.cpp of the build.
extern "C" {
extern const unsigned char brivane_hyphen_patterns[];
extern const unsigned char brivane_hyphen_patterns_end[];
extern const unsigned char brivane_hyphen_dict[];
extern const unsigned char brivane_hyphen_dict_end[];
// The word list as the generator expanded it from brivane_hyphen_dict.
extern const char brivane_hyphen_text[];
extern const char brivane_hyphen_text_end[];
extern const std::uint32_t brivane_hyphen_offsets[];
extern const std::uint32_t brivane_hyphen_offsets_end[];
extern const std::uint64_t brivane_hyphen_masks[];
extern const std::uint64_t brivane_hyphen_masks_end[];
}

namespace brivane::compose {

const Patterns& Patterns::en_us() {
    static const Patterns instance = Patterns::parse(
        std::string_view(reinterpret_cast<const char*>(brivane_hyphen_patterns),
                         static_cast<std::size_t>(brivane_hyphen_patterns_end - brivane_hyphen_patterns)));
    return instance;
}

const Dictionary& Dictionary::en_us() {
    static const Dictionary instance = or_empty(Dictionary::from_arrays(
        std::string_view(brivane_hyphen_text, static_cast<std::size_t>(brivane_hyphen_text_end - brivane_hyphen_text)),
        std::span<const std::uint32_t>(brivane_hyphen_offsets, brivane_hyphen_offsets_end),
        std::span<const std::uint64_t>(brivane_hyphen_masks, brivane_hyphen_masks_end)));
    return instance;
}

std::span<const unsigned char> Dictionary::en_us_blob() {
    return {brivane_hyphen_dict, static_cast<std::size_t>(brivane_hyphen_dict_end - brivane_hyphen_dict)};
}

}  // namespace brivane::compose
