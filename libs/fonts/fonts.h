#pragma once
// The fonts compiled into the program: the 18 font files every document can use, and the
// table of compiled-in fonts that declare the scripts they serve (with the selection of those
// meant for Japanese documents).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brivane::fonts {

// One compiled-in font file: its file name (as kept in libs/fonts/data) and its bytes, which live
// for the whole run and are never copied.
struct CompiledFont {
    std::string_view file;
    std::span<const std::uint8_t> bytes;
};

// The 18 compiled-in font files in the order of the font table (Source Sans 3 Regular first).
// The SVG renderer's font set is built from the same list.
std::span<const CompiledFont> compiled_in_fonts();

// One row of the table of compiled-in fonts that declare the scripts they serve.
struct BrivaneFont {
    std::string_view family;
    std::string_view style;
    std::span<const std::string_view> scripts;  // ISO 15924 codes such as "Jpan"
    std::span<const std::uint8_t> data;
};

// The program's table of such fonts, in its fixed order. It has no rows.
std::span<const BrivaneFont> brivane_fonts();

// The records of `table` whose scripts hold "Jpan" (exact, case-sensitive), in table order.
std::vector<const BrivaneFont*> japanese_fonts(std::span<const BrivaneFont> table);
// The same records in order of preference: Mincho families before others, and within each the
// "Regular" style first; otherwise table order.
std::vector<const BrivaneFont*> japanese_document_fonts(std::span<const BrivaneFont> table);

// Both over the program's own table.
std::vector<const BrivaneFont*> japanese_fonts();
std::vector<const BrivaneFont*> japanese_document_fonts();

}  // namespace brivane::fonts
