#pragma once
// The colour dialogs: Color Settings ("colorSettings": the working profiles, the rendering
// intent and black point compensation, and loading a profile file), Object Layer Options
// ("layerOptions": which layers of a placed PDF show) and the Color Picker ("colorPicker": one
// opaque colour as the toolkit's picker, R/G/B values 0–255 and six hexadecimal digits, with a
// plain CMYK reading).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

using Rgb8 = std::array<std::uint8_t, 3>;

// A colour text as the picker reads it ("#rrggbb", "#rgb", "#rrggbbaa", a basic colour name):
// its display RGB in 8-bit channels, rounded half away from zero; none when it does not parse.
std::optional<Rgb8> picker_rgb(std::string_view text);
// "#" and six lower-case hexadecimal digits.
std::string picker_hex(const Rgb8& rgb);
// The plain CMYK reading of a colour, in whole percent (an exact half goes to the even
// neighbour): black is 0, 0, 0, 100. Not a colour-managed conversion.
std::array<int, 4> cmyk_reading(const Rgb8& rgb);

// "object.color": {"color": "hex", "target"}.
json::Value color_picker_args(const Dialog& dialog);
Confirmed confirm_color_picker(BrivaneApp& app, const Dialog& dialog);
// "object.layerOptions": {"hidden": the "name" of every layer whose "visible" is false}; an
// entry that is not an object is skipped, one without a name gives null.
json::Value layer_options_args(const Dialog& dialog);
Confirmed confirm_layer_options(BrivaneApp& app, const Dialog& dialog);

// Asks for an ICC file and loads it: the profile lists are refreshed; an engine error becomes
// the status text "Color Settings: {}" and leaves the fields as they were.
void load_profile(BrivaneApp& app, Dialog& dialog);

void color_settings(BrivaneApp& app, Dialog& dialog);
void layer_options(BrivaneApp& app, Dialog& dialog);
void color_picker(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
