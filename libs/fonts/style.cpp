// Style-name rules: the comparison form of names, and the weight and slant a style name implies.

#include "fonts/fontdb.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace brivane::fonts {

namespace {

bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(c)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

void append_utf8(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, U8_MAX_LENGTH, c, error);
    if (error) return;
    out.append(buf, std::size_t(n));
}

// The full lower-case mapping of one character, taken alone (no context such as final sigma).
void append_lower(std::string& out, UChar32 c) {
    UChar src[2];
    std::int32_t len = 0;
    UBool error = false;
    U16_APPEND(src, len, 2, c, error);
    if (error) return;
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t n = u_strToLower(dst, 8, src, len, "", &status);
    if (U_FAILURE(status) || n > 8) {
        append_utf8(out, c);
        return;
    }
    for (std::int32_t i = 0; i < n;) {
        UChar32 d;
        U16_NEXT(dst, i, n, d);
        append_utf8(out, d);
    }
}

struct WeightRow {
    std::array<std::string_view, 2> words;  // an empty second word is unused
    float weight;
};

// Tested in order; the first row with a word inside the normalised style decides. Compound words
// come before the words they contain ("semibold" before "bold", "extralight" before "light").
const WeightRow STYLE_WEIGHTS[] = {
    {{"extralight", "ultralight"}, 200},
    {{"semibold", "demibold"}, 600},
    {{"extrabold", "ultrabold"}, 800},
    {{"hairline", "thin"}, 100},
    {{"light"}, 300},
    {{"medium"}, 500},
    {{"bold"}, 700},
    {{"black", "heavy"}, 900},
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string norm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* s = text.data();
    std::int32_t len = std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t i = 0; i < len;) {
        auto byte = static_cast<unsigned char>(s[i]);
        if (byte < 0x80) {
            ++i;
            if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) out.push_back(char(byte));
            else if (byte >= 'A' && byte <= 'Z') out.push_back(char(byte - 'A' + 'a'));
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0 || !is_alphanumeric(c)) continue;
        append_lower(out, c);
    }
    return out;
}

float style_weight(std::string_view style) {
    std::string n = norm(style);
    for (const WeightRow& row : STYLE_WEIGHTS) {
        for (std::string_view word : row.words) {
            if (!word.empty() && n.find(word) != std::string::npos) return row.weight;
        }
    }
    return 400;
}

bool style_italic(std::string_view style) {
    std::string n = norm(style);
    return n.find("italic") != std::string::npos || n.find("oblique") != std::string::npos || n == "it";
}

std::string_view base_style(std::string_view style) {
    std::string_view s = style.substr(0, style.find('{'));
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool same_family(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

}  // namespace brivane::fonts
