#pragma once
// Right-to-left typography settings of character runs: how Arabic diacritics are positioned
// and a forced writing direction. Plain values without data.

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brivane::doc {

// How the diacritical marks of Arabic text are positioned. Composition always uses the font's
// OpenType mark positioning moved by the explicit offsets; the last four values are presets
// that are stored and exchanged but not applied.
enum class DiacriticPosition : std::uint8_t {
    Default,
    OpenType,
    OpenTypeFromBaseline,
    Loose,
    Medium,
    Tight,
};

// A writing direction forced on characters, or the one the bidirectional algorithm gives them.
enum class CharacterDirection : std::uint8_t { Default, LeftToRight, RightToLeft };

// Names in declaration order (index = enumerator value): JSON spelling, the form shown in
// messages (the JSON spelling with a capital first letter), and IDML attribute value.
inline constexpr std::array<std::string_view, 6> diacritic_position_names{"default", "openType", "openTypeFromBaseline",
                                                                          "loose",   "medium",   "tight"};
inline constexpr std::array<std::string_view, 6> diacritic_position_display_names{
    "Default", "OpenType", "OpenTypeFromBaseline", "Loose", "Medium", "Tight"};
inline constexpr std::array<std::string_view, 6> diacritic_position_idml_names{
    "DefaultPosition", "OpentypePosition", "OpentypePositionFromBaseline",
    "LoosePosition",   "MediumPosition",   "TightPosition"};
inline constexpr std::array<std::string_view, 3> character_direction_names{"default", "leftToRight", "rightToLeft"};
inline constexpr std::array<std::string_view, 3> character_direction_idml_names{
    "DefaultDirection", "LeftToRightDirection", "RightToLeftDirection"};

// The JSON record layer reads and writes the enumerations through these.
constexpr std::span<const std::string_view> json_names(DiacriticPosition) { return diacritic_position_names; }
constexpr std::span<const std::string_view> json_names(CharacterDirection) { return character_direction_names; }

// The JSON spelling ("openTypeFromBaseline").
std::string_view to_string(DiacriticPosition v);
std::string_view to_string(CharacterDirection v);

// The form shown in messages ("OpenTypeFromBaseline").
std::string_view display_name(DiacriticPosition v);

// True for the four presets that are stored and exchanged but not applied by composition
// (everything but "default" and "openType").
constexpr bool is_unapplied_preset(DiacriticPosition v) {
    return v != DiacriticPosition::Default && v != DiacriticPosition::OpenType;
}

// The IDML attribute value ("OpentypePositionFromBaseline", "LeftToRightDirection").
std::string_view idml_name(DiacriticPosition v);
std::string_view idml_name(CharacterDirection v);

// Exact matches, with case.
template <class E>
std::optional<E> from_json_name(std::string_view name);
template <class E>
std::optional<E> from_idml_name(std::string_view name);

template <>
std::optional<DiacriticPosition> from_json_name<DiacriticPosition>(std::string_view);
template <>
std::optional<CharacterDirection> from_json_name<CharacterDirection>(std::string_view);
template <>
std::optional<DiacriticPosition> from_idml_name<DiacriticPosition>(std::string_view);
template <>
std::optional<CharacterDirection> from_idml_name<CharacterDirection>(std::string_view);

// Forced directions for the bidirectional algorithm: each maximal stretch of characters forced
// left to right is enclosed in LEFT-TO-RIGHT OVERRIDE (U+202D) ... POP DIRECTIONAL FORMATTING
// (U+202C), each stretch forced right to left in RIGHT-TO-LEFT OVERRIDE (U+202E) ... U+202C.
// The controls go only into the text handed to the algorithm, never into the story.
struct DirectionControl {
    std::size_t before = 0;  // index of the character the control goes before (size() for the end)
    char32_t control = 0;
};

// The controls for characters whose resolved directions are `directions`, in text order.
std::vector<DirectionControl> direction_controls(std::span<const CharacterDirection> directions);

}  // namespace brivane::doc
