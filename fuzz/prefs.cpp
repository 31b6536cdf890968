// prefs.json as the shell reads it at start-up: the bytes either read as a whole `Prefs` or are
// refused with a message; what reads writes its text, and that text reads back equal.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/prefs.h"
#include "fuzz/check.h"

using brivane::fuzz::check;
using brivane::engine::Prefs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto prefs = Prefs::from_bytes(text);
    if (!prefs) {
        check(!prefs.error().message().empty(), "an error without a message");
        return 0;
    }
    const std::string written = prefs->to_pretty_text();
    const auto again = Prefs::from_bytes(written);
    check(again.has_value(), "written preferences do not read back", written);
    check(*again == *prefs, "written preferences read back different", written);
    const auto from_value = Prefs::from_value(prefs->to_value());
    check(from_value && *from_value == *prefs, "the value form reads back different", written);
    return 0;
}
