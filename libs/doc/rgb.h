#pragma once
// A colour that is not a swatch: the colour of a layer, a guide, a grid, a condition or an
// XML tag. Three bytes, red, green and blue, written as the JSON array [r, g, b]; anything but
// exactly three integers from 0 to 255 fails to read.

#include <cstdint>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(Rgb8, Rgb8) = default;
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;
struct ReadMode;

template <>
struct Codec<doc::Rgb8> {
    static Status read(const Value& v, doc::Rgb8& out, ReadMode m);
    static void write(doc::Rgb8 c, Sink& s);
};

}  // namespace brivane::json
