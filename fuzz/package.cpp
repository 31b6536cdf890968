// Document files as they are opened: the bytes either read as a checked document or are refused
// with a message; what reads saves, and the saved package reads back to the same document.json.

#include <cstdint>
#include <span>

#include "format/package.h"
#include "fuzz/check.h"
#include "json/record.h"

namespace fuzz_package {

using brivane::fuzz::check;
namespace format = brivane::format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small bounds, so that the fuzzer meets them without building huge inputs.
    format::Limits limits;
    limits.entries = 64;
    limits.entry_bytes = 8 << 20;
    limits.free_bytes = 1 << 20;
    const auto opened = format::from_bytes(std::span(data, size), limits);
    if (!opened) {
        check(!opened.error().message().empty(), "an error without a message");
        return 0;
    }
    const auto text = brivane::json::to_file_text(opened->document);
    if (!text) return 0;
    const auto saved = format::save(opened->document);
    check(saved.has_value(), "a document that read does not save");
    const auto again = format::from_bytes(*saved);
    check(again.has_value(), "a saved package does not read back", *text);
    check(*brivane::json::to_file_text(again->document) == *text, "the package reads back different", *text);
    return 0;
}

}  // namespace fuzz_package
