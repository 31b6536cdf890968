#pragma once
// The Color panel: the colour of the selection's fill or stroke (of its first item), with chips
// for the two targets, channel sliders in CMYK or RGB, the Lab values, a tint slider, a hue and
// brightness spectrum and "Add to Swatches". It changes the document only through commands.
//
// Every channel leaves the panel as a fraction from 0 to 1 (RGB ÷ 255, CMYK ÷ 100): the engine
// reads a number of at most 1 as a fraction and a larger one on the channel's own scale, so a
// value on that scale would turn an RGB 1 into 255 or a 0.4 % ink into 40 %.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/kit/painter.h"
#include "ui/panels/properties/sel_info.h"

namespace brivane::color {
struct Color;
}

namespace brivane::doc {
struct Document;
}

namespace brivane::ui::panels::swatches {

enum class ColorMode : std::uint8_t { CMYK, RGB, Lab };
// "CMYK", "RGB", "Lab": also the names the panel shows.
std::string_view to_string(ColorMode mode);

// The mode a program run starts with: CMYK for a print document, RGB for web and mobile.
ColorMode default_mode(const doc::Document& document);

// The channels a mode edits, each 0 to 1: four for CMYK (a colour of another model converted by
// the plain formula over its display RGB), three for RGB (the display RGB); none for Lab.
std::vector<float> channel_values(const color::Color& colour, ColorMode mode);

// A channel value from 0 to 1: clamped; not a number gives 0.
float unit(double v);

// The "object.color" arguments for the channels of a mode (CMYK: an object of four fractions;
// RGB: three fractions, each a whole number of 255ths) and a target, "fill" or "stroke".
json::Value color_args(ColorMode mode, std::span<const float> values, std::string_view target);

// The spectrum's colour at hue `h` (turns) and height `t` (0 to 2: white to the pure hue above
// 1, the pure hue to black below), each channel 0 to 1.
std::array<float, 3> spectrum_rgb(float h, float t);
// The colour under a click at `pointer` on a spectrum drawn over `area`.
std::array<float, 3> spectrum_at(kit::Rect area, kit::Vec2 pointer);
// A display channel 0 to 1 as a byte: × 255, clamped, the fraction dropped (NaN gives 0).
std::uint8_t channel_byte(float v);
// A display colour 0 to 1 as bytes, opaque.
kit::Rgba bytes(const std::array<float, 3>& rgb);

// The text the colour picker opens with for a swatch: its display colour as #rrggbb, black for
// a name that resolves to no colour.
std::string picker_hex(const doc::Document& document, std::string_view swatch);

// One slider row at the cursor: the letter, a 24-segment track painted by `track`, and a number
// field from 0 to `maximum` with `suffix`. A click or the end of a drag on the track, or a typed
// number left, sets values[index] and `changed`.
using TrackColour = std::function<kit::Rgba(float)>;
void channel(std::string_view letter, std::size_t index, std::span<float> values, bool& changed, float maximum,
             std::string_view suffix, const TrackColour& track);

// The spectrum at the cursor, the full width and 36 points high; a click gives the colour under
// it to `target`.
void spectrum(BrivaneApp& app, std::string_view target);

// The panel, for the selection summary `info` (none: nothing usable selected).
void color_panel(BrivaneApp& app, const std::optional<SelInfo>& info);
// The dock's entry: the panel for the current selection.
void color_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::swatches
