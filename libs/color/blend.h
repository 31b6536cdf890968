#pragma once
// The transparency blend mode of a page item: how its colours combine with what lies beneath.
// The names are those of the PDF blend modes, written in upper camel case.

#include <array>
#include <optional>
#include <string_view>

#include "json/fields.h"

namespace brivane::color {

enum class BlendMode {
    Normal,
    Darken,
    Multiply,
    ColorBurn,
    Lighten,
    Screen,
    ColorDodge,
    Overlay,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};

inline constexpr std::array<std::string_view, 16> BLEND_MODE_NAMES = {
    "Normal",    "Darken",    "Multiply",   "ColorBurn", "Lighten", "Screen",     "ColorDodge", "Overlay",
    "SoftLight", "HardLight", "Difference", "Exclusion", "Hue",     "Saturation", "Color",      "Luminosity",
};

// JSON: the name as a string; read from the name or from {"Name": null}.
BV_ENUM_NAMES(BlendMode, "Normal", "Darken", "Multiply", "ColorBurn", "Lighten", "Screen", "ColorDodge", "Overlay",
              "SoftLight", "HardLight", "Difference", "Exclusion", "Hue", "Saturation", "Color", "Luminosity");

// The exact name ("ColorBurn").
std::string_view to_string(BlendMode mode);
// The mode of an exact, case-sensitive name.
std::optional<BlendMode> blend_mode_from_name(std::string_view name);

}  // namespace brivane::color
