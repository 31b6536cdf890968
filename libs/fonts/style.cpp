// Style-name rules: the comparison form of names, and the weight and slant a style name implies.

#include "fonts/fontdb.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "json/utf8.h"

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
        json::utf8::append(out, static_cast<char32_t>(c));
        return;
    }
    for (std::int32_t i = 0; i < n;) {
        UChar32 d;
        U16_NEXT(dst, i, n, d);
        json::utf8::append(out, static_cast<char32_t>(d));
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

}  // namespace

std::string norm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) out.push_back(char(byte));
            else if (byte >= 'A' && byte <= 'Z') out.push_back(char(byte - 'A' + 'a'));
            continue;
        }
        const char32_t c = json::utf8::next(text, i);
        if (c == json::utf8::INVALID || !is_alphanumeric(static_cast<UChar32>(c))) continue;
        append_lower(out, static_cast<UChar32>(c));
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
    return json::utf8::trim(style.substr(0, style.find('{')));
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
