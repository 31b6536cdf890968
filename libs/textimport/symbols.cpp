/*
 * Turns codes of the Symbol and Wingdings fonts into Unicode characters by binary search in two
 * small constant tables. A family name is first reduced to one of the known fonts. The plain
 * lookup `from_symbol_font` is the base of the rest: running text puts the Greek letters in front
 * of it, and a list label runs it over its characters one by one and adds bullets as fallbacks. No
 * state is kept between calls.
 */
#include "textimport/symbols.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "json/utf8.h"

namespace brivane::textimport {

namespace utf8 = json::utf8;

namespace {

using Entry = std::pair<char32_t, char32_t>;

// Codes of the Symbol font that lists use, sorted. 95 is not in the font: it is the bullet of
// code page 1252, which LibreOffice writes in the Symbol font's private-use range.
constexpr std::array<Entry, 33> SYMBOL = {{
    {0x22, 0x2200}, {0x24, 0x2203}, {0x27, 0x220B}, {0x2A, 0x2217}, {0x2D, 0x2212}, {0x40, 0x2245}, {0x5C, 0x2234},
    {0x5E, 0x22A5}, {0x7E, 0x223C}, {0x95, 0x2022}, {0xA3, 0x2264}, {0xA5, 0x221E}, {0xA7, 0x2663}, {0xA8, 0x2666},
    {0xA9, 0x2665}, {0xAA, 0x2660}, {0xAB, 0x2194}, {0xAC, 0x2190}, {0xAD, 0x2191}, {0xAE, 0x2192}, {0xAF, 0x2193},
    {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB3, 0x2265}, {0xB4, 0x00D7}, {0xB7, 0x2022}, {0xB8, 0x00F7}, {0xD8, 0x00AC},
    {0xDB, 0x21D4}, {0xDC, 0x21D0}, {0xDE, 0x21D2}, {0xE0, 0x25CA}, {0xE5, 0x2211},
}};

// Codes of Wingdings that lists use, sorted.
constexpr std::array<Entry, 15> WINGDINGS = {{
    {0x6C, 0x25CF},
    {0x6E, 0x25A0},
    {0x6F, 0x25A1},
    {0x71, 0x2751},
    {0x75, 0x25C6},
    {0x76, 0x2756},
    {0x95, 0x2022},
    {0x9F, 0x2022},
    {0xA1, 0x25CB},
    {0xA7, 0x25AA},
    {0xD8, 0x27A2},
    {0xE8, 0x2794},
    {0xFB, 0x2717},
    {0xFC, 0x2714},
    {0xFE, 0x2611},
}};

bool contains_ci(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (json::utf8::equal_ascii_nocase(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

}  // namespace

// The word may stand anywhere in the name, so "Wingdings 2" reads as Wingdings. A name holding
// both words is Wingdings, as that test comes first.
SymbolFont symbol_font(std::string_view family) {
    if (contains_ci(family, "wingdings")) return SymbolFont::Wingdings;
    if (contains_ci(family, "symbol")) return SymbolFont::Symbol;
    return SymbolFont::None;
}

std::optional<char32_t> from_symbol_font(char32_t c, SymbolFont font) {
    // A private-use code is looked up even when the font is None: U+F0B7 becomes B7 and gives
    // U+2022 from the Symbol table. A plain byte code without a symbol font gives none, so
    // ordinary text is left alone.
    const bool private_use = c >= 0xF020 && c <= 0xF0FF;
    if (private_use) c -= 0xF000;
    else if (font == SymbolFont::None || c < 0x20 || c > 0xFF) return std::nullopt;
    const auto& table =
        font == SymbolFont::Wingdings ? std::span<const Entry>(WINGDINGS) : std::span<const Entry>(SYMBOL);
    // The search needs both tables sorted by code. It stops at the first entry not below `c`,
    // hence the equality test after it: 23 stops at 24, fails the test and falls through to the
    // ASCII rule.
    const auto it =
        std::lower_bound(table.begin(), table.end(), c, [](const Entry& e, char32_t k) { return e.first < k; });
    if (it != table.end() && it->first == c) return it->second;
    // Symbol's letters, digits and most punctuation below 80 are those of ASCII, apart from the
    // Greek letters, which lists do not use as labels.
    if (font != SymbolFont::Wingdings && c < 0x80 && !((c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A))) return c;
    return std::nullopt;
}

std::optional<char32_t> from_symbol_text(char32_t c, SymbolFont font) {
    // Symbol's letters A to Z and a to z, in the font's order.
    static constexpr char32_t UPPER[] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                         0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                         0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    static constexpr char32_t LOWER[] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                         0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                         0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
    const char32_t code = c >= 0xF020 && c <= 0xF0FF ? c - 0xF000 : c;
    // With no font named, a code counts as Symbol's when it came from the private-use range. So
    // U+F061 gives alpha, while a plain "a" reaches `from_symbol_font` and gives none.
    const bool symbol = font == SymbolFont::Symbol || (font == SymbolFont::None && code != c);
    if (symbol && code >= 'A' && code <= 'Z') return UPPER[code - 'A'];
    if (symbol && code >= 'a' && code <= 'z') return LOWER[code - 'a'];
    return from_symbol_font(c, font);
}

std::string bullet_text(std::string_view text, std::string_view family) {
    return bullet_text(text, symbol_font(family));
}

std::string bullet_text(std::string_view text, SymbolFont font) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = utf8::next_or_replacement(text, i);
        // The lookup must come first, since the second branch would turn a known private-use code
        // into a bullet as well. A letter in a Symbol label has no entry and is kept as written.
        if (auto u = from_symbol_font(c, font)) utf8::append(out, *u);
        else if ((c >= 0xE000 && c <= 0xF8FF) || font == SymbolFont::Wingdings) utf8::append(out, 0x2022);
        else utf8::append(out, c);
    }
    if (out.empty()) out = "\u2022";
    return out;
}

}  // namespace brivane::textimport
