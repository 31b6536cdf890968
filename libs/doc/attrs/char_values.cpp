/*
 * Turns an enumerator into text by using its numeric value as an index into a name table: the JSON
 * names for to_string, a separate table for debug_string.
 */
#include "doc/attrs/char_values.h"

namespace brivane::doc {

namespace {
template <class E, class Names>
std::string_view char_name_of(E v, const Names& names) {
    // A value past the table's end yields an empty view instead of an out-of-range read.
    auto i = static_cast<std::size_t>(v);
    return i < std::size(names) ? names[i] : std::string_view{};
}
}  // namespace

std::string_view to_string(Position v) { return char_name_of(v, json_names(Position{})); }
std::string_view to_string(Capitalization v) { return char_name_of(v, json_names(Capitalization{})); }
std::string_view to_string(Digits v) { return char_name_of(v, json_names(Digits{})); }
std::string_view to_string(ChangeMark v) { return char_name_of(v, json_names(ChangeMark{})); }

std::string_view debug_string(Position v) {
    // Must stay in Position's declaration order, so that value 3 lands on "OtSuperscript".
    static constexpr std::array<std::string_view, 7> names{
        "Normal", "Superscript", "Subscript", "OtSuperscript", "OtSubscript", "OtNumerator", "OtDenominator"};
    return char_name_of(v, names);
}

}  // namespace brivane::doc
