/*
 * Changes letter case and classifies characters, using ICU where ASCII rules do not settle the
 * answer. Whole strings go through ICU's UTF-8 case map, so neighbouring letters can affect the
 * result. Single characters go through map_one as UTF-16 units, which append_mapped turns back
 * into UTF-8. A mapping that fails leaves its input as it was, with no error reported to the
 * caller. No state is kept between calls.
 */
#include "doc/text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

#include "json/utf8.h"

namespace brivane::doc::text {

namespace {

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lets unique_ptr close the case map on each way out of `lower`; it is not called for a null map.
struct CaseMapClose {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Maps one character through u_strToLower or u_strToUpper into at most a few UTF-16 units.
template <class F>
int32_t map_one(char32_t c, UChar (&dst)[8], F&& fn) {
    UChar src[2];
    int32_t len = 0;
    UBool error = false;
    // Sets `error` for a value above 0x10FFFF; a character above U+FFFF fills both units of `src`.
    U16_APPEND(src, len, 2, static_cast<UChar32>(c), error);
    if (error) return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = fn(dst, 8, src, len, "", &status);
    return U_FAILURE(status) || n > 8 ? -1 : n;
}

template <class F>
void append_mapped(std::string& out, char32_t c, F&& fn) {
    UChar dst[8];
    const int32_t n = map_one(c, dst, fn);
    if (n < 0) {
        json::utf8::append(out, c);
        return;
    }
    for (int32_t i = 0; i < n;) {
        UChar32 d;
        U16_NEXT(dst, i, n, d);
        json::utf8::append(out, static_cast<char32_t>(d));
    }
}

}  // namespace

std::string lower(std::string_view s) {
    if (ascii(s)) return json::utf8::ascii_lower(s);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapClose> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) return std::string(s);
    // Room for growth by half, plus 4: İ goes from 2 bytes to 3, so ten of them need 30 bytes and
    // get 34.
    std::string out(s.size() + s.size() / 2 + 4, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ICU does nothing when handed a failed status, so the first pass's overflow must be
        // cleared before the second.
        status = U_ZERO_ERROR;
        const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                               static_cast<int32_t>(s.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow `n` is the full length needed, so the second pass has exactly enough
            // room.
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(status)) break;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return std::string(s);
}

void append_lower(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(json::utf8::ascii_lower(static_cast<char>(c)));
        return;
    }
    append_mapped(out, c, u_strToLower);
}

bool is_letter(char32_t c) { return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_alphanumeric(char32_t c) {
    if (c > 0x10FFFF) return false;
    // Digits such as 5 or ² are not alphabetic; their general category decides below.
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

void append_upper(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        return;
    }
    append_mapped(out, c, u_strToUpper);
}

bool is_uppercase(char32_t c) { return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

bool is_word_char(char32_t c) { return c == U'\'' || c == 0x2019 || is_alphanumeric(c); }

char32_t upper_initial(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    UChar dst[8];
    const int32_t n = map_one(c, dst, u_strToUpper);
    if (n <= 0) return c;
    // Only the first character is decoded: ß maps to SS and gives S.
    int32_t i = 0;
    UChar32 d;
    U16_NEXT(dst, i, n, d);
    return static_cast<char32_t>(d);
}

}  // namespace brivane::doc::text
