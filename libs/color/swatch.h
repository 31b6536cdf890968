#pragma once
// Swatches: the named paints of a document, with tints of other swatches, and the resolution of
// a paint (swatch name plus tint ratio) to a colour.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "color/color.h"
#include "color/gradient.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::color {

enum class ColorType { Process, Spot };
BV_ENUM_NAMES(ColorType, "process", "spot");

struct SwatchValue {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Paper {
        brivane::color::Color color;
        bool operator==(const Paper&) const = default;
    };
    struct Registration {
        bool operator==(const Registration&) const = default;
    };
    struct Color {
        brivane::color::Color color;
        ColorType color_type = ColorType::Process;
        bool operator==(const Color&) const = default;
    };
    struct Tint {
        std::string base;
        float tint = 1.0f;
        bool operator==(const Tint&) const = default;
    };
    struct Gradient {
        brivane::color::Gradient gradient;
        bool operator==(const Gradient&) const = default;
    };

    std::variant<None, Paper, Registration, Color, Tint, Gradient> value;

    SwatchValue() : value(None{}) {}
    // Defined in swatch.cpp: the variant's copies, moves, comparison and destruction are large
    // code, compiled there once rather than in each file that holds a swatch.
    SwatchValue(const SwatchValue&);
    SwatchValue(SwatchValue&&) noexcept;
    SwatchValue& operator=(const SwatchValue&);
    SwatchValue& operator=(SwatchValue&&) noexcept;
    ~SwatchValue();
    template <class T>
        requires std::is_constructible_v<decltype(value), T> SwatchValue(T v) : value(std::move(v)) {}

        template <class T>
        const T* get() const {
            return std::get_if<T>(&value);
        }
        bool operator==(const SwatchValue&) const;
};

struct Swatch {
    std::string name;
    SwatchValue value;
    bool locked = false;
    bool named = false;
    bool hidden = false;

    bool operator==(const Swatch&) const = default;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Swatch>("Swatch", BV_FIELD(Swatch, name, required), BV_FIELD(Swatch, value, required),
                                    BV_FIELD(Swatch, locked), BV_FIELD(Swatch, named),
                                    BV_FIELD(Swatch, hidden, skip_default));
    }
};

namespace swatch {

// Longest chain of tint swatches followed by `resolve`.
inline constexpr int MAX_TINT_LINKS = 8;

// The 13 swatches of a new document.
std::vector<Swatch> default_swatches();
// The colour at a tint ratio: RGB fades towards white, inks are scaled; a ratio of 1 leaves it.
Color apply_tint(const Color& color, float tint);
// The colour a paint refers to, or none when it paints nothing or cannot be resolved.
std::optional<Color> resolve(const std::vector<Swatch>& swatches, std::string_view name, float tint);
// "C=100 M=0 Y=0 K=0".
std::string cmyk_name(float c, float m, float y, float k);

}  // namespace swatch
}  // namespace brivane::color

namespace brivane::json {
// {"kind": "tint", "base": "[Black]", "tint": 0.5} or ["tint", "[Black]", 0.5].
template <>
struct Codec<color::SwatchValue> {
    static Status read(const Value& v, color::SwatchValue& out, ReadMode mode);
    static void write(const color::SwatchValue& sv, Sink& s);
};
}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in color/swatch.cpp.
extern template struct Codec<color::Swatch>;

}  // namespace brivane::json
