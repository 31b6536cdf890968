#include "doc/arabic.h"

#include <cstddef>

namespace brivane::doc {

namespace {

template <class E, std::size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) {
  const auto i = static_cast<std::size_t>(v);
  return i < N ? names[i] : std::string_view{};
}

template <class E, std::size_t N>
std::optional<E> find_name(const std::array<std::string_view, N>& names, std::string_view s) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == s) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view to_string(DiacriticPosition v) { return name_of(v, diacritic_position_names); }
std::string_view to_string(CharacterDirection v) { return name_of(v, character_direction_names); }
std::string_view display_name(DiacriticPosition v) {
  return name_of(v, diacritic_position_display_names);
}
std::string_view idml_name(DiacriticPosition v) {
  return name_of(v, diacritic_position_idml_names);
}
std::string_view idml_name(CharacterDirection v) {
  return name_of(v, character_direction_idml_names);
}

template <> std::optional<DiacriticPosition> from_json_name<DiacriticPosition>(std::string_view s) {
  return find_name<DiacriticPosition>(diacritic_position_names, s);
}
template <>
std::optional<CharacterDirection> from_json_name<CharacterDirection>(std::string_view s) {
  return find_name<CharacterDirection>(character_direction_names, s);
}
template <> std::optional<DiacriticPosition> from_idml_name<DiacriticPosition>(std::string_view s) {
  return find_name<DiacriticPosition>(diacritic_position_idml_names, s);
}
template <>
std::optional<CharacterDirection> from_idml_name<CharacterDirection>(std::string_view s) {
  return find_name<CharacterDirection>(character_direction_idml_names, s);
}

std::vector<DirectionControl> direction_controls(std::span<const CharacterDirection> directions) {
  constexpr char32_t LRO = 0x202D;
  constexpr char32_t RLO = 0x202E;
  constexpr char32_t PDF = 0x202C;
  std::vector<DirectionControl> out;
  CharacterDirection open = CharacterDirection::Default;
  for (std::size_t i = 0; i <= directions.size(); ++i) {
    const CharacterDirection d =
        i < directions.size() ? directions[i] : CharacterDirection::Default;
    if (d == open) continue;
    if (open != CharacterDirection::Default) out.push_back({i, PDF});
    if (d == CharacterDirection::LeftToRight) out.push_back({i, LRO});
    if (d == CharacterDirection::RightToLeft) out.push_back({i, RLO});
    open = d;
  }
  return out;
}

}  // namespace brivane::doc
