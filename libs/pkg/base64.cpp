/*
 * Converts between bytes and Base64 text. Encoding takes three bytes at a time through a 24-bit
 * value and looks up four characters; decoding maps characters back through a table built from the
 * same alphabet and gathers their bits until a byte is full.
 */
#include "pkg/base64.h"

#include <array>

namespace brivane::pkg {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character, or 0xFF for characters that are skipped.
constexpr std::array<std::uint8_t, 256> VALUES = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(0xFF);
    for (std::uint8_t i = 0; i < 64; ++i) v[static_cast<unsigned char>(ALPHABET[i])] = i;
    v['-'] = 62;
    v['_'] = 63;
    return v;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, std::size_t line_width) {
    const std::size_t n = bytes.size();
    // Widths round down to whole groups: 76 gives 19. A width under 4 gives 0 and so a single
    // line, as 0 does.
    const std::size_t groups_per_line = line_width / 4;
    std::string out;
    out.reserve((n + 2) / 3 * 4 + (groups_per_line ? n / (groups_per_line * 3) : 0));
    std::size_t group = 0;
    for (std::size_t i = 0; i < n; i += 3, ++group) {
        // The line feed goes in front of a later group, not behind a full line, so 57 bytes at
        // width 76 end without one.
        if (groups_per_line && group > 0 && group % groups_per_line == 0) out += '\n';
        const std::size_t rest = n - i;
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest > 1) v |= std::uint32_t{bytes[i + 1]} << 8;
        if (rest > 2) v |= bytes[i + 2];
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += rest > 1 ? ALPHABET[(v >> 6) & 63] : '=';
        out += rest > 2 ? ALPHABET[v & 63] : '=';
    }
    return out;
}

std::vector<std::uint8_t> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const std::uint8_t v = VALUES[static_cast<unsigned char>(c)];
        if (v == 0xFF) continue;
        acc = (acc << 6 | v) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The cast drops bits already written. "QQ" gathers 12 bits, 1040; shifted right by 4
            // that is 65, "A", and the last 4 bits are left unused.
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return out;
}

}  // namespace brivane::pkg
