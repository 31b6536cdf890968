// The system font scan's reading of one font file: names, groups and the reduced font built from
// the few tables it reads.

#include "fonts/catalog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = [&](std::uint64_t offset, std::span<std::uint8_t> into) {
        if (offset > size || size - offset < into.size()) return false;
        std::copy_n(data + offset, into.size(), into.begin());
        return true;
    };
    (void)brivane::fonts::file_face_names(read);
    return 0;
}
