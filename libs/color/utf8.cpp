/*
 * Decodes, trims and re-encodes text on top of the JSON library's UTF-8 routines, turning its
 * INVALID marker into U+FFFD so that callers of next get a code point they can append.
 */
#include "color/utf8.h"

#include "json/utf8.h"

namespace brivane::color::utf8 {

bool is_white_space(char32_t cp) { return json::utf8::is_white_space(cp); }

char32_t next(std::string_view text, std::size_t& i) {
    const char32_t cp = json::utf8::next(text, i);
    return cp == json::utf8::INVALID ? char32_t{0xFFFD} : cp;
}

std::string_view trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t i = start;
        if (!is_white_space(next(text, i))) break;
        start = i;
    }
    std::size_t end = start;
    std::size_t i = start;
    while (i < text.size()) {
        const char32_t cp = next(text, i);
        // Decoding only runs forwards, so end moves past each non-white character seen; inner
        // spaces survive, and all-white text leaves an empty view.
        if (!is_white_space(cp)) end = i;
    }
    return text.substr(start, end - start);
}

void append(std::string& out, char32_t cp) { json::utf8::append(out, cp); }

std::string from_utf16be(std::string_view bytes) {
    std::string out;
    // An odd last byte is dropped.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        // Without the unsigned casts, a byte from 0x80 up could sign-extend and corrupt the unit.
        return static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * k]) << 8) |
                                     static_cast<unsigned char>(bytes[2 * k + 1]));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char16_t lo = unit(k + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of k then
                // skips the low half.
                append(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00));
                ++k;
                continue;
            }
        }
        append(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
    }
    return out;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) append(out, next(bytes, i));
    return out;
}

}  // namespace brivane::color::utf8
