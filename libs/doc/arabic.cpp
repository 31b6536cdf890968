/*
 * Translates the two enumerations to and from their JSON, display and IDML spellings, and turns
 * forced writing directions into override controls for the bidirectional algorithm. Both ways of
 * translation share the name arrays, in which an enumerator's value is the index of its name. The
 * controls are computed from the directions alone, without any names.
 */
#include "doc/arabic.h"

#include <cstddef>

#include "json/fields.h"

namespace brivane::doc {

namespace {

// Needs the name array in enumerator order without gaps: Medium has the value 4 and so picks
// "medium".
template <class E>
std::string_view name_of(E v, std::span<const std::string_view> names) {
    return json::name_at(names, static_cast<std::size_t>(v));
}

}  // namespace

std::string_view to_string(DiacriticPosition v) { return name_of(v, diacritic_position_names); }
std::string_view to_string(CharacterDirection v) { return name_of(v, character_direction_names); }
std::string_view display_name(DiacriticPosition v) { return name_of(v, diacritic_position_display_names); }
std::string_view idml_name(DiacriticPosition v) { return name_of(v, diacritic_position_idml_names); }
std::string_view idml_name(CharacterDirection v) { return name_of(v, character_direction_idml_names); }

template <>
std::optional<DiacriticPosition> from_json_name<DiacriticPosition>(std::string_view s) {
    return json::value_named<DiacriticPosition>(diacritic_position_names, s);
}
template <>
std::optional<CharacterDirection> from_json_name<CharacterDirection>(std::string_view s) {
    return json::value_named<CharacterDirection>(character_direction_names, s);
}
template <>
std::optional<DiacriticPosition> from_idml_name<DiacriticPosition>(std::string_view s) {
    return json::value_named<DiacriticPosition>(diacritic_position_idml_names, s);
}
template <>
std::optional<CharacterDirection> from_idml_name<CharacterDirection>(std::string_view s) {
    return json::value_named<CharacterDirection>(character_direction_idml_names, s);
}

std::vector<DirectionControl> direction_controls(std::span<const CharacterDirection> directions) {
    constexpr char32_t LRO = 0x202D;
    constexpr char32_t RLO = 0x202E;
    constexpr char32_t PDF = 0x202C;
    std::vector<DirectionControl> out;
    CharacterDirection open = CharacterDirection::Default;
    // Runs one step past the end with Default as the direction, so a stretch reaching the last
    // character is closed too. {Default, RightToLeft, RightToLeft} gives RLO before 1 and PDF
    // before 3; an empty input gives nothing.
    for (std::size_t i = 0; i <= directions.size(); ++i) {
        const CharacterDirection d = i < directions.size() ? directions[i] : CharacterDirection::Default;
        if (d == open) continue;
        // The pop has to come before a new override at the same index, or the stretches would
        // nest: {LeftToRight, RightToLeft} gives LRO at 0, PDF and RLO at 1, PDF at 2.
        if (open != CharacterDirection::Default) out.push_back({i, PDF});
        if (d == CharacterDirection::LeftToRight) out.push_back({i, LRO});
        if (d == CharacterDirection::RightToLeft) out.push_back({i, RLO});
        open = d;
    }
    return out;
}

}  // namespace brivane::doc
