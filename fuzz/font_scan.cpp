// The system font scan's reading of one font file: names, groups and the reduced font built from
// the few tables it reads; and the file's character coverage from its character maps. A file the
// scan lists faces of must give faces to the loader too, and the coverage ranges are sorted and
// disjoint.

#include "fonts/catalog.h"
#include "fonts/fontdb.h"
#include "fuzz/check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fuzz_font_scan {

using brivane::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = [&](std::uint64_t offset, std::span<std::uint8_t> into) {
        if (offset > size || size - offset < into.size()) return false;
        std::copy_n(data + offset, into.size(), into.begin());
        return true;
    };
    const auto faces = brivane::fonts::file_face_names(read);
    if (!faces.empty())
        check(!brivane::fonts::enumerate_faces({data, size}).empty(), "the scan lists a face the loader refuses");
    const auto ranges = brivane::fonts::file_coverage(read, size);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        check(ranges[i].first <= ranges[i].last && ranges[i].last <= 0x10FFFF, "a coverage range is malformed");
        check(i == 0 || ranges[i].first > ranges[i - 1].last + 1, "coverage ranges overlap or touch");
    }
    return 0;
}

}  // namespace fuzz_font_scan
