#pragma once
// The Unicode text helpers, shared by every library that walks text by character: strict UTF-8
// decoding and encoding, repair of foreign text with U+FFFD, UTF-16, White_Space and trimming.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::json::utf8 {

// Marks a byte that does not start a valid sequence when decoding leniently.
inline constexpr char32_t INVALID = 0xFFFFFFFFu;
// What foreign text's ill-formed parts become where it enters.
inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes the sequence at s[i]; advances i. Returns INVALID (consuming one byte) for an
// ill-formed sequence: overlong forms, surrogates and values above U+10FFFF are refused.
inline char32_t next(std::string_view s, std::size_t& i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return INVALID;
    }
    if (s.size() - i < len) {
        ++i;
        return INVALID;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return INVALID;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return INVALID;
    }
    i += len;
    return cp;
}

// The end of the run of ASCII bytes starting at s[i]: the first byte at or after `i` at or
// above 0x80, or s.size(). Eight bytes a step.
inline std::size_t ascii_end(std::string_view s, std::size_t i) noexcept {
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

inline bool valid(std::string_view s) noexcept {
    for (std::size_t i = ascii_end(s, 0); i < s.size(); i = ascii_end(s, i)) {
        if (next(s, i) == INVALID) return false;
    }
    return true;
}

// The start of the character that byte position `i` falls in: `i` moved back over
// continuation bytes (never before 0). A position at or past the end is returned unchanged.
inline std::size_t char_start(std::string_view s, std::size_t i) noexcept {
    if (i >= s.size()) return i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// Decodes s; ill-formed bytes become INVALID, one per byte.
inline std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(next(s, i));
    return out;
}

inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The Unicode White_Space characters.
inline bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Like `next`, but an ill-formed byte gives U+FFFD.
inline char32_t next_or_replacement(std::string_view s, std::size_t& i) noexcept {
    const char32_t c = next(s, i);
    return c == INVALID ? REPLACEMENT : c;
}

// Foreign text made valid: every ill-formed byte becomes U+FFFD.
inline std::string repair(std::string_view s) {
    if (valid(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) append(out, next_or_replacement(s, i));
    return out;
}

// Foreign text made valid the way the Unicode Standard recommends (and Python's "replace" and
// Rust's lossy conversion do): each maximal subpart of an ill-formed sequence, the longest start
// of a well-formed sequence found there, becomes one U+FFFD, so a truncated three-byte
// sequence gives one replacement rather than two.
inline std::string repair_subparts(std::string_view s) {
    if (valid(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t c = next(s, i);
        if (c != INVALID) {
            out.append(s.substr(start, i - start));
            continue;
        }
        // `next` consumed one byte; extend over the continuation bytes that could still have
        // completed a sequence begun by this lead byte.
        const auto b0 = static_cast<unsigned char>(s[start]);
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the range the second byte must fall in
        if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        std::size_t end = start + 1;
        for (std::size_t k = 1; k < len && end < s.size(); ++k) {
            const auto b = static_cast<unsigned char>(s[end]);
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
            ++end;
        }
        i = end;
        append(out, REPLACEMENT);
    }
    return out;
}

// UTF-16 code units as big-endian byte pairs (a trailing odd byte is ignored) to UTF-8;
// unpaired surrogates become U+FFFD.
inline std::string from_utf16be(std::span<const uint8_t> bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) { return static_cast<char32_t>(bytes[2 * k] << 8 | bytes[2 * k + 1]); };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t lo = unit(k + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++k;
                continue;
            }
        }
        append(out, (u >= 0xD800 && u <= 0xDFFF) ? REPLACEMENT : u);
    }
    return out;
}

inline std::string from_utf16be(std::string_view bytes) {
    return from_utf16be(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// UTF-8 to UTF-16 code units; ill-formed bytes become U+FFFD.
inline std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = next_or_replacement(s, i);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// The text without Unicode White_Space at either end. Ill-formed bytes are not white space.
inline std::string_view trim(std::string_view s) noexcept {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t i = start;
        if (!is_white_space(next(s, i))) break;
        start = i;
    }
    std::size_t end = start;
    for (std::size_t i = start; i < s.size();) {
        if (!is_white_space(next(s, i))) end = i;
    }
    return s.substr(start, end - start);
}

// Empty, or Unicode White_Space alone.
inline bool is_blank(std::string_view s) noexcept { return trim(s).empty(); }

// ASCII letters folded to lower case; every other byte as it is. For names the program and file
// formats spell in ASCII ("all", ".rtf", "A-Parent"), where a locale's folding would be wrong.
inline constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}
inline bool equal_ascii_nocase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}
inline bool starts_with_ascii_nocase(std::string_view s, std::string_view prefix) noexcept {
    return s.size() >= prefix.size() && equal_ascii_nocase(s.substr(0, prefix.size()), prefix);
}
inline bool ends_with_ascii_nocase(std::string_view s, std::string_view suffix) noexcept {
    return s.size() >= suffix.size() && equal_ascii_nocase(s.substr(s.size() - suffix.size()), suffix);
}

// The pieces of a list such as "1-3, 5, ii": the text between separators with White_Space
// trimmed, empty pieces left out.
inline std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) at = text.size();
        if (const std::string_view piece = trim(text.substr(from, at - from)); !piece.empty()) out.push_back(piece);
        from = at + 1;
    }
    return out;
}

}  // namespace brivane::json::utf8
