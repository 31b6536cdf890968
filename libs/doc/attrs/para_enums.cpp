#include "doc/attrs/para_enums.h"

namespace brivane::doc {

namespace {
template <class E, std::size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) {
  auto i = static_cast<std::size_t>(v);
  return i < N ? names[i] : std::string_view{};
}
}  // namespace

std::string_view to_string(Align v) { return name_of(v, align_names); }
std::string_view to_string(TextDirection v) { return name_of(v, text_direction_names); }
std::string_view to_string(StartParagraph v) { return name_of(v, start_paragraph_names); }
std::string_view to_string(GridAlign v) { return name_of(v, grid_align_names); }
std::string_view to_string(ListType v) { return name_of(v, list_type_names); }
std::string_view to_string(NumberStyle v) { return name_of(v, number_style_names); }
std::string_view to_string(Composer v) { return name_of(v, composer_names); }
std::string_view to_string(TabAlign v) { return name_of(v, tab_align_names); }

std::string_view debug_string(NumberStyle v) {
  static constexpr std::array<std::string_view, 7> names{
      "Arabic",       "UpperRoman",        "LowerRoman", "UpperLetters",
      "LowerLetters", "ArabicLeadingZero", "Symbols"};
  return name_of(v, names);
}

}  // namespace brivane::doc
