#pragma once
// The symbol fonts that list labels are written in (Symbol, Wingdings): their codes, given as
// bytes in the font or as the private-use characters U+F020 to U+F0FF that Word and LibreOffice
// write for them, turned into the Unicode characters they show. A private-use code left in the
// text would show as a missing glyph in any other font.

#include <optional>
#include <string>
#include <string_view>

namespace brivane::textimport {

enum class SymbolFont { None, Symbol, Wingdings };

// The symbol font a family name stands for (ASCII case ignored); None for every other font.
SymbolFont symbol_font(std::string_view family);

// The Unicode character of code `c` in `font`: a byte code 20 to FF, or the same code as
// U+F020 to U+F0FF (read as Symbol when the font is None). None when the table has no entry, and
// for every other character.
std::optional<char32_t> from_symbol_font(char32_t c, SymbolFont font);

// The same for a code in running text, where Symbol's letters are the Greek letters they show
// ("a" α, "P" Π, "J" ϑ); a list label keeps its letters, as `from_symbol_font` reads them.
std::optional<char32_t> from_symbol_text(char32_t c, SymbolFont font);

// A list label written in font `family`: symbol codes as their characters; a private-use code
// with no entry as U+2022, the bullet it stands in for; an empty label as U+2022.
std::string bullet_text(std::string_view text, std::string_view family);
std::string bullet_text(std::string_view text, SymbolFont font);

}  // namespace brivane::textimport
