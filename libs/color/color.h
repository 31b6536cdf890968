#pragma once
// The colour value of the system: RGB in the working RGB space, CMYK inks in the working CMYK
// space, or grey (black ink alone); every component a 32-bit float, nominally 0 to 1.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "color/intent.h"
#include "color/lab.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::color {

struct Color {
    struct Rgb {
        float r = 0, g = 0, b = 0;
        bool operator==(const Rgb&) const = default;
    };
    struct Cmyk {
        float c = 0, m = 0, y = 0, k = 0;
        bool operator==(const Cmyk&) const = default;
    };
    struct Gray {
        float k = 0;
        bool operator==(const Gray&) const = default;
    };
    enum class Model { Rgb, Cmyk, Gray };

    std::variant<Rgb, Cmyk, Gray> value;

    Color() : value(Rgb{}) {}
    Color(Rgb v) : value(v) {}
    Color(Cmyk v) : value(v) {}
    Color(Gray v) : value(v) {}
    static Color rgb(float r, float g, float b) { return Rgb{r, g, b}; }
    static Color cmyk(float c, float m, float y, float k) { return Cmyk{c, m, y, k}; }
    static Color gray(float k) { return Gray{k}; }

    Model model() const { return static_cast<Model>(value.index()); }
    const Rgb* as_rgb() const { return std::get_if<Rgb>(&value); }
    const Cmyk* as_cmyk() const { return std::get_if<Cmyk>(&value); }
    const Gray* as_gray() const { return std::get_if<Gray>(&value); }
    // Whether every component is a finite number.
    bool is_finite() const;

    // Display sRGB, not clamped.
    Vec3 to_rgb() const;
    // "#rrggbb" of the display sRGB.
    std::string to_hex() const;
    // An RGB colour from "#rgb", "#rrggbb", "#rrggbbaa" (sign optional) or a basic colour name.
    static std::optional<Color> from_hex(std::string_view text);
    // Ink coverage in the working CMYK space.
    Cmyk4 to_cmyk_managed(Intent intent) const;

    bool operator==(const Color&) const = default;
};

std::string_view to_string(Color::Model model);

namespace cms {
// Mirrors of the active engine for the lock-free paths of Color::to_rgb.
inline std::atomic<bool> RGB_IS_SRGB{true};
inline std::atomic<bool> CMYK_IS_DEVICE{false};
}  // namespace cms

}  // namespace brivane::color

namespace brivane::json {
// {"model": "cmyk", "c": 0.0, "m": 0.0, "y": 0.0, "k": 1.0}, or ["cmyk", 0, 0, 0, 1]. In buffered
// mode (inside a swatch) the tag may also be its position 0, 1 or 2. Components must be numbers
// that stay finite as 32-bit floats.
template <>
struct Codec<color::Color> {
    static Status read(const Value& v, color::Color& out, ReadMode mode);
    static void write(const color::Color& c, Sink& s);
};
}  // namespace brivane::json
