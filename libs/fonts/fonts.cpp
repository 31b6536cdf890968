/*
 * Selects the rows of a font table that list the Japanese script, as pointers into that table, and
 * ranks them for documents; the overloads without arguments do this over the empty built-in table.
 */
#include "fonts/fonts.h"

#include <algorithm>

namespace brivane::fonts {

std::span<const BrivaneFont> brivane_fonts() { return {}; }

std::vector<const BrivaneFont*> japanese_fonts(std::span<const BrivaneFont> table) {
    std::vector<const BrivaneFont*> out;
    for (const BrivaneFont& font : table) {
        if (std::ranges::find(font.scripts, std::string_view("Jpan")) != font.scripts.end()) out.push_back(&font);
    }
    return out;
}

std::vector<const BrivaneFont*> japanese_document_fonts(std::span<const BrivaneFont> table) {
    std::vector<const BrivaneFont*> out = japanese_fonts(table);
    auto key = [](const BrivaneFont* f) {
        bool not_mincho = f->family.find("Mincho") == std::string_view::npos;
        bool not_regular = f->style != "Regular";
        // False sorts before true, so a Mincho Bold, (false, true), still precedes a Regular of
        // another family, (true, false).
        return std::pair(not_mincho, not_regular);
    };
    std::ranges::stable_sort(out, {}, key);
    return out;
}

std::vector<const BrivaneFont*> japanese_fonts() { return japanese_fonts(brivane_fonts()); }

std::vector<const BrivaneFont*> japanese_document_fonts() { return japanese_document_fonts(brivane_fonts()); }

}  // namespace brivane::fonts
