// JSON text: both readers must take or refuse it without fault, and whatever reads must write
// (pretty and compact) and read back equal.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "json/parse.h"
#include "json/write.h"

namespace fuzz_json {

using brivane::fuzz::check;
namespace json = brivane::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto strict = json::parse_strict(text);
    const auto lenient = json::parse(text);
    if (strict) check(lenient && *lenient == *strict, "the strict reader took what the lenient one refused");
    if (!lenient) {
        check(!lenient.error().message().empty(), "an error without a message");
        return 0;
    }
    for (const std::string& written : {json::to_pretty(*lenient), json::to_compact(*lenient)}) {
        const auto again = json::parse_strict(written);
        check(again.has_value(), "written text does not read back", written);
        check(*again == *lenient, "written text reads back different", written);
    }
    return 0;
}

}  // namespace fuzz_json
