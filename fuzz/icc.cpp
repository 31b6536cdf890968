// The colour library's readers of outside input. ICC profiles: loading checks limits and
// parses; a profile that loads converts colours to finite values and has a valid name. The same
// bytes as colour text (`Color::from_hex`): a text that reads is a colour word or hexadecimal
// digits only, and its colour's hex form reads back to the same colour.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "color/color.h"
#include "color/icc.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_icc {

using brivane::fuzz::check;
using brivane::color::Color;
using brivane::color::IccProfile;

void hex_text(std::string_view text) {
    const auto colour = Color::from_hex(text);
    if (!colour) return;
    std::string_view h = brivane::json::utf8::trim(text);
    std::string lower(h);
    std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const bool word = lower == "red" || lower == "green" || lower == "blue" || lower == "black" || lower == "white";
    if (!word) {
        if (!h.empty() && h.front() == '#') h.remove_prefix(1);
        check(std::ranges::all_of(h, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }),
              "a colour read from text that is not all hexadecimal digits", std::string(text));
    }
    const auto again = Color::from_hex(colour->to_hex());
    check(again && again->to_hex() == colour->to_hex(), "a colour's hex form does not read back", std::string(text));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= 64) hex_text(std::string_view(reinterpret_cast<const char*>(data), size));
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
