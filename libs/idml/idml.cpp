/*
 * Identifies embedded files by their leading bytes and words the reader's errors. sniff_image
 * tries one signature after another, checking the length before it reads fixed offsets, and hands
 * JPEG data to a walk over its segments because the size has no fixed place there. Bytes it does
 * not recognise give an empty result. For errors, message() is derived from reason(), so a change
 * of wording belongs in the latter.
 */
#include "idml/idml.h"

#include <algorithm>

#include <fmt/format.h>

namespace brivane::idml {

std::string IdmlError::message() const { return reason().text(); }

pkg::Warning IdmlError::reason() const {
    switch (kind_) {
        case Kind::NotPackage: return pkg::joined({"not an IDML package: ", {}}, said_);
        case Kind::BadPart: return pkg::joined(pkg::warning("IDML part {}: ", part_), said_);
        case Kind::Invalid: return pkg::joined({"invalid IDML document: ", {}}, said_);
    }
    return said_;
}

namespace {

// Each byte is widened before the shift, as shifting a promoted int by 24 could reach its sign
// bit. The callers check the bounds.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint32_t{b[at]} << 8 | b[at + 1]; }
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }

bool starts(std::span<const std::uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin(), [](char m, std::uint8_t c) {
               return static_cast<std::uint8_t>(m) == c;
           });
}

// The size in the first start-of-frame marker, walking the segments from byte 2 while ten bytes
// remain.
std::optional<ImagePixels> jpeg_size(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    std::size_t p = 2;
    while (p + 9 < n) {
        if (b[p] != 0xFF) {
            ++p;
            continue;
        }
        const std::uint8_t m = b[p + 1];
        // C4, C8 and CC lie in the same range but are not frame headers. The frame stores height
        // before width, hence offset 7 comes first.
        if ((m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xCF && m != 0xC8 && m != 0xCC))
            return ImagePixels{be16(b, p + 7), be16(b, p + 5)};
        p += be16(b, p + 2) + 2;
    }
    return std::nullopt;
}

}  // namespace

SniffedImage sniff_image(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    if (starts(b, "\x89PNG\r\n\x1A\n")) {
        SniffedImage s{"image/png", std::nullopt};
        if (n >= 24) s.size = ImagePixels{be32(b, 16), be32(b, 20)};
        return s;
    }
    if (n < 2) return {};
    if (b[0] == 0xFF && b[1] == 0xD8) return {"image/jpeg", jpeg_size(b)};
    if (n < 4) return {};
    if (n >= 10 && starts(b, "GIF8")) return {"image/gif", ImagePixels{le16(b, 6), le16(b, 8)}};
    if (starts(b, "RIFF") && n >= 12 && b[8] == 'W' && b[9] == 'E' && b[10] == 'B' && b[11] == 'P')
        return {"image/webp", std::nullopt};
    // The explicit length is needed because of the zero byte, at which a plain literal would end.
    if (starts(b, std::string_view("II*\0", 4)) || starts(b, std::string_view("MM\0*", 4)))
        return {"image/tiff", std::nullopt};
    if (starts(b, "%PDF")) return {"application/pdf", std::nullopt};
    return {};
}

}  // namespace brivane::idml
