/*
 * Converts blend modes to and from names by index, so BLEND_MODE_NAMES must keep the enum's order;
 * an out-of-range mode reads as "Normal".
 */
#include "color/blend.h"

namespace brivane::color {

std::string_view to_string(BlendMode mode) {
    const auto i = static_cast<std::size_t>(mode);
    return i < BLEND_MODE_NAMES.size() ? BLEND_MODE_NAMES[i] : BLEND_MODE_NAMES[0];
}

std::optional<BlendMode> blend_mode_from_name(std::string_view name) {
    for (std::size_t i = 0; i < BLEND_MODE_NAMES.size(); ++i)
        if (BLEND_MODE_NAMES[i] == name) return static_cast<BlendMode>(i);
    return std::nullopt;
}

}  // namespace brivane::color
