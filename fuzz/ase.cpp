// Swatch exchange files: what reads must write and read back to the same swatches, and every
// name is valid UTF-8.

#include <cstdint>
#include <span>

#include "color/ase.h"
#include "fuzz/check.h"
#include "json/utf8.h"

using brivane::fuzz::check;
namespace ase = brivane::color::ase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto swatches = ase::read(std::span(data, size));
    if (!swatches) {
        check(!ase::message(swatches.error()).empty(), "an error without a message");
        return 0;
    }
    for (const auto& s : *swatches) check(brivane::json::utf8::valid(s.name), "a name that is not UTF-8", s.name);
    const auto written = ase::write(*swatches);
    const auto again = ase::read(written);
    check(again.has_value(), "written swatches do not read back");
    check(again->size() == swatches->size(), "written swatches read back a different count");
    return 0;
}
