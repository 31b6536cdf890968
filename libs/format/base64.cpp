/*
 * Turns bytes into padded Base64 on one line and back, with the decoder's lookup table derived at
 * compile time from the encoder's alphabet. Decoding has no error result: characters without a
 * value, `=` and line breaks among them, are passed over.
 */
#include "format/base64.h"

#include <array>

namespace brivane::format {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character, or 0xFF for characters that are skipped.
constexpr std::array<std::uint8_t, 256> VALUES = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(0xFF);
    for (std::uint8_t i = 0; i < 64; ++i) v[static_cast<unsigned char>(ALPHABET[i])] = i;
    // The URL-safe variants decode to the same values as `+` and `/`; the encoder never writes
    // them.
    v['-'] = 62;
    v['_'] = 63;
    return v;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Exact length, padding included: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += ALPHABET[(n >> 6) & 63];
        out += ALPHABET[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Absent bytes count as zero bits, so the single byte 0x4D becomes "TQ==".
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::vector<std::uint8_t> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int count = 0;
    for (const char c : text) {
        // Through unsigned char, since a plain char may be negative and would index outside the
        // table.
        const std::uint8_t v = VALUES[static_cast<unsigned char>(c)];
        if (v == 0xFF) continue;
        acc = (acc << 6) | v;
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(acc >> 16));
            out.push_back(static_cast<std::uint8_t>(acc >> 8));
            out.push_back(static_cast<std::uint8_t>(acc));
            acc = 0;
            count = 0;
        }
    }
    // Two characters carry one byte, three carry two; a single one carries none.
    if (count == 2) {
        // Two characters hold 12 bits, the low 4 being filler: "TQ" gives 1232, and 1232 >> 4 is
        // 0x4D.
        out.push_back(static_cast<std::uint8_t>(acc >> 4));
    } else if (count == 3) {
        // Here 18 bits are held, the low 2 dropped.
        out.push_back(static_cast<std::uint8_t>(acc >> 10));
        out.push_back(static_cast<std::uint8_t>(acc >> 2));
    }
    return out;
}

}  // namespace brivane::format
