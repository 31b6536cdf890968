#pragma once
// Bounds-checked reading of OpenType font files: the collection header, the table directory and
// big-endian fields. Font bytes are outside input, so every offset and count is checked against
// the data in 64-bit arithmetic and a damaged file gives "absent", never a read past its end.

#include <cstdint>
#include <optional>
#include <span>

namespace brivane::fonts::sfnt {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t tag(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

inline std::optional<std::uint16_t> u16(Bytes b, std::uint64_t off) {
    if (off > b.size() || b.size() - off < 2) return std::nullopt;
    return std::uint16_t(b[off] << 8 | b[off + 1]);
}
inline std::optional<std::int16_t> i16(Bytes b, std::uint64_t off) {
    auto v = u16(b, off);
    if (!v) return std::nullopt;
    return std::int16_t(*v);
}
inline std::optional<std::uint32_t> u32(Bytes b, std::uint64_t off) {
    if (off > b.size() || b.size() - off < 4) return std::nullopt;
    return std::uint32_t(b[off]) << 24 | std::uint32_t(b[off + 1]) << 16 | std::uint32_t(b[off + 2]) << 8 |
           std::uint32_t(b[off + 3]);
}
// The `len` bytes at `off`, when they lie inside `b`.
inline std::optional<Bytes> slice(Bytes b, std::uint64_t off, std::uint64_t len) {
    if (off > b.size() || b.size() - off < len) return std::nullopt;
    return b.subspan(off, len);
}

// Whether the data starts with the collection tag "ttcf".
bool is_collection(Bytes data);

// The offset of the table directory of face `index`: the collection's entry for it, or 0 for a
// single font (whose only index is 0). Absent when the header or the directory does not fit or
// the font's version tag is not an OpenType one.
std::optional<std::uint64_t> directory(Bytes data, std::uint32_t index);

// The table `tag` of the font whose directory is at `dir`, when listed and inside the data.
std::optional<Bytes> table(Bytes data, std::uint64_t dir, std::uint32_t tag);

// The table `tag` of face `index`.
std::optional<Bytes> face_table(Bytes data, std::uint32_t index, std::uint32_t tag);

// One face of a font file whose table directory fits: enough to ask for its tables by tag. Needs
// no head, hhea or maxp, so it also opens the reduced fonts the system font scan assembles.
struct Font {
    Bytes data;
    std::uint32_t index = 0;
    std::uint64_t dir = 0;
    std::optional<Bytes> table(std::uint32_t wanted) const;
};
std::optional<Font> open(Bytes data, std::uint32_t index);

// Whether face `index` parses: its directory fits and it has head, hhea and maxp tables of
// their minimum sizes.
bool parses(Bytes data, std::uint32_t index);

}  // namespace brivane::fonts::sfnt
