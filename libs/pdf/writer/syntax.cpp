/*
 * Spells single PDF tokens at the end of a caller's string. Numbers go through append_real and
 * append_int, the first handing whole values to the second. Text goes through append_text_string,
 * which picks between append_literal and the UTF-16 form, and the latter ends in append_hex. The
 * functions keep no state between calls, and those that can refuse a value test it before they
 * write, so a false return leaves the string as it was.
 */
#include "pdf/writer/syntax.h"

#include <charconv>
#include <cmath>

#include "json/utf8.h"

namespace brivane::pdf::writer {

namespace {
constexpr char HEX[] = "0123456789ABCDEF";
}

bool is_delimiter(unsigned char c) {
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%': return true;
        default: return false;
    }
}

bool is_pdf_space(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool append_real(std::string& out, float value) {
    if (!std::isfinite(value)) return false;
    // Negative zero compares equal to zero and ends here too; to_chars would keep its sign.
    if (value == 0.0f) {
        out.push_back('0');
        return true;
    }
    // A whole number below 2^24 is exact in single precision and its shortest form is its
    // digits: written as an integer, which is much faster than the general conversion. (Whole
    // when it survives the round trip through an integer: `std::trunc` may be a call.)
    if (std::abs(value) < 16777216.0f && static_cast<float>(static_cast<std::int32_t>(value)) == value) {
        append_int(out, static_cast<std::int64_t>(value));
        return true;
    }
    // Fixed notation is longest for tiny values: the smallest positive float comes out as "0.", 44
    // zeros and "1", 47 characters, so the buffer has room to spare.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, r.ptr);
    return true;
}

void append_int(std::string& out, std::int64_t value) {
    if (value >= 0 && value < 10) {  // a single digit (a transform's 1), without a call
        out.push_back(static_cast<char>('0' + value));
        return;
    }
    // The longest value, the lowest 64-bit integer, takes 20 characters with its sign.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

bool append_name(std::string& out, std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return false;
    out.push_back('/');
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and index HEX out of range;
        // as unsigned it gives "#E9". A name "A B" becomes "/A#20B".
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c > 0x7E || c == '#' || is_delimiter(c)) {
            out.push_back('#');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return true;
}

void append_literal(std::string& out, std::string_view bytes) {
    out.push_back('(');
    for (char c : bytes) {
        // Parentheses are escaped even when they balance, so no pairs need counting. A bare
        // carriage return would be read back as a line feed, hence its own escape.
        if (c == '\\' || c == '(' || c == ')') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\r') {
            out.append("\\r");
        } else {
            out.push_back(c);
        }
    }
    out.push_back(')');
}

void append_hex(std::string& out, std::string_view bytes) {
    out.push_back('<');
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 15]);
    }
    out.push_back('>');
}

void append_text_string(std::string& out, std::string_view utf8) {
    // Empty text stays plain and becomes "()".
    bool plain = true;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (!((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r')) {
            plain = false;
            break;
        }
    }
    if (plain) {
        append_literal(out, utf8);
        return;
    }
    append_utf16_hex(out, utf8, true);
}

void append_utf16_hex(std::string& out, std::string_view utf8, bool bom) {
    std::string units = bom ? "\xFE\xFF" : "";
    // Takes one 16-bit unit, high byte first; larger code points must be split before they get
    // here.
    auto unit = [&](char32_t u) {
        units.push_back(static_cast<char>(u >> 8));
        units.push_back(static_cast<char>(u & 0xFF));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = json::utf8::next(utf8, i);
        if (cp == json::utf8::INVALID) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give
            // D83D and lower ten bits DE00.
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    append_hex(out, units);
}

}  // namespace brivane::pdf::writer
