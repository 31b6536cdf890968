// Zip archives as every package reader opens them: the bytes open or are refused with a message;
// every entry reads within the bounds or is refused with a message.

#include <cstdint>
#include <span>

#include "fuzz/check.h"
#include "pkg/zip.h"

namespace fuzz_zip {

using brivane::fuzz::check;
namespace pkg = brivane::pkg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small bounds, so that the fuzzer meets them without building huge inputs.
    const pkg::Limits limits{.entries = 64, .entry_bytes = 1 << 20, .total_bytes = 4 << 20, .free_bytes = 1 << 20,
                             .ratio = 100};
    auto zip = pkg::ZipReader::open(std::span(data, size), limits);
    if (!zip) {
        check(!zip.error().message().empty(), "an error without a message");
        return 0;
    }
    check(zip->entries().size() <= limits.entries, "more entries than the bound");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < zip->entries().size(); ++i) {
        const auto bytes = zip->read(i);
        if (!bytes) {
            check(!bytes.error().message().empty(), "an error without a message");
            continue;
        }
        check(bytes->size() == zip->entries()[i].size, "an entry read to another size than it declares");
        check(bytes->size() <= limits.entry_bytes, "an entry larger than the bound");
        total += bytes->size();
    }
    check(total <= pkg::inflate_cap(limits, size), "more inflated than the bound");
    return 0;
}

}  // namespace fuzz_zip
