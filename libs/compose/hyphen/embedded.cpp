// The shared instances built from the data compiled into the library (see data/README.md).

#include <string_view>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"

// Defined by the generated hyphen_data.cpp of the build.
extern "C" {
extern const unsigned char brivane_hyphen_patterns[];
extern const unsigned char brivane_hyphen_patterns_end[];
extern const unsigned char brivane_hyphen_dict[];
extern const unsigned char brivane_hyphen_dict_end[];
}

namespace brivane::compose {

const Patterns& Patterns::en_us() {
    static const Patterns instance = Patterns::parse(
        std::string_view(reinterpret_cast<const char*>(brivane_hyphen_patterns),
                         static_cast<std::size_t>(brivane_hyphen_patterns_end - brivane_hyphen_patterns)));
    return instance;
}

const Dictionary& Dictionary::en_us() {
    static const Dictionary instance = Dictionary::from_bytes_or_empty(std::span<const unsigned char>(
        brivane_hyphen_dict, static_cast<std::size_t>(brivane_hyphen_dict_end - brivane_hyphen_dict)));
    return instance;
}

}  // namespace brivane::compose
