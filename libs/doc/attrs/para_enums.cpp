/*
 * Turns enumerators into text by using their numeric value as an index into a name table, so each
 * table must keep the order of its enum.
 */
#include "doc/attrs/para_enums.h"

#include "json/fields.h"

namespace brivane::doc {

using json::name_at;

std::string_view to_string(Align v) { return name_at(align_names, static_cast<std::size_t>(v)); }
std::string_view to_string(TextDirection v) { return name_at(text_direction_names, static_cast<std::size_t>(v)); }
std::string_view to_string(StartParagraph v) { return name_at(start_paragraph_names, static_cast<std::size_t>(v)); }
std::string_view to_string(GridAlign v) { return name_at(grid_align_names, static_cast<std::size_t>(v)); }
std::string_view to_string(ListType v) { return name_at(list_type_names, static_cast<std::size_t>(v)); }
std::string_view to_string(NumberStyle v) { return name_at(number_style_names, static_cast<std::size_t>(v)); }
std::string_view to_string(Composer v) { return name_at(composer_names, static_cast<std::size_t>(v)); }
std::string_view to_string(TabAlign v) { return name_at(tab_align_names, static_cast<std::size_t>(v)); }

std::string_view debug_string(NumberStyle v) {
    // Kept apart from number_style_names, which has the JSON spelling: value 1 gives "UpperRoman"
    // here and "upperRoman" there. An enumerator inserted in the middle needs its name at the same
    // index in both tables.
    static constexpr std::array<std::string_view, 7> names{
        "Arabic", "UpperRoman", "LowerRoman", "UpperLetters", "LowerLetters", "ArabicLeadingZero", "Symbols"};
    return name_at(names, static_cast<std::size_t>(v));
}

}  // namespace brivane::doc
