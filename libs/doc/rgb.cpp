/*
 * Carries a colour through the codec for three-byte arrays, whose checks it relies on.
 */
#include "doc/rgb.h"

#include <array>

#include "json/record.h"

namespace brivane::json {

Status Codec<doc::Rgb8>::read(const Value& v, doc::Rgb8& out, ReadMode m) {
    std::array<std::uint8_t, 3> c{};
    if (auto st = Codec<std::array<std::uint8_t, 3>>::read(v, c, m); !st) return st;
    // Reached only after a complete read; a failure leaves `out` untouched.
    out = {c[0], c[1], c[2]};
    return {};
}

void Codec<doc::Rgb8>::write(doc::Rgb8 c, Sink& s) {
    Codec<std::array<std::uint8_t, 3>>::write({c.r, c.g, c.b}, s);
}

}  // namespace brivane::json
