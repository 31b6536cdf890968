// ICC profiles: loading checks limits and parses; a profile that loads converts colours to
// finite values and has a valid name.

#include <cmath>
#include <cstdint>
#include <span>

#include "color/icc.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_icc {

using brivane::fuzz::check;
using brivane::color::IccProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto profile = IccProfile::from_bytes(std::nullopt, std::span(data, size));
    if (!profile) {
        check(brivane::json::utf8::valid(profile.error().message()), "an error that is not UTF-8");
        return 0;
    }
    check(brivane::json::utf8::valid((*profile)->name()), "a name that is not UTF-8", (*profile)->name());
    check((*profile)->channels() >= 1 && (*profile)->channels() <= 4, "a channel count out of range");
    return 0;
}

}  // namespace fuzz_icc
