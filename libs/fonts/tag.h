/*
 * Holds four characters as a comparable value that converts losslessly to and from a 32-bit
 * number, first character in the top byte.
 */
#pragma once
// A four-byte OpenType or ISO 15924 tag such as "wght" or "Latn".

#include <array>
#include <cstdint>
#include <string>

namespace brivane::fonts {

struct Tag {
    std::array<char, 4> bytes{};
    constexpr Tag() = default;
    // Only a four-character literal fits `char[5]`; its terminator is dropped.
    constexpr Tag(const char (&s)[5]) : bytes{s[0], s[1], s[2], s[3]} {}
    static constexpr Tag from_u32(std::uint32_t v) {
        Tag t;
        t.bytes = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return t;
    }
    constexpr std::uint32_t u32() const {
        // Without the `uint8_t` step a negative `char` would sign-extend over the higher bytes;
        // "wght" gives 0x77676874.
        return std::uint32_t(std::uint8_t(bytes[0])) << 24 | std::uint32_t(std::uint8_t(bytes[1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[2])) << 8 | std::uint32_t(std::uint8_t(bytes[3]));
    }
    std::string str() const { return std::string(bytes.data(), 4); }
    friend constexpr bool operator==(const Tag&, const Tag&) = default;
    friend constexpr auto operator<=>(const Tag&, const Tag&) = default;
};

}  // namespace brivane::fonts
