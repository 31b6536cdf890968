#pragma once
// Appearance records of page items: fill, stroke, stroke types and named stroke
// styles, and the transparency effects (shadows, glows, bevel, satin, feathers).
//
// All of them are plain values held inside the item; swatches are referred to by
// name and resolved only when something is drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/defaults.h"
#include "geom/bezier.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::doc {

// ---------------------------------------------------------------------------
// Stroke types

// One line of a multi-line stroke: fractions of the weight measured across the
// stroke from its left edge (0) to its right edge (1), looking along the path.
struct StrokeBand {
    double start = 0.0;
    double width = 0.0;
    bool operator==(const StrokeBand&) const = default;
};

// The kind of line a stroke draws. The variants that carry data hold it in their
// own struct; the positions of the alternatives are the kinds' positions 0..12.
struct StrokeType {
    enum class Kind : std::uint8_t {
        Solid,
        Dashed,
        Dotted,
        ThickThin,
        ThinThick,
        ThinThin,
        ThickThick,
        ThinThickThin,
        ThickThinThick,
        Wavy,
        Hashed,
        Stripes,
        Style,
    };

    struct Solid {
        bool operator==(const Solid&) const = default;
    };
    struct Dashed {
        std::vector<double> pattern;
        bool operator==(const Dashed&) const = default;
    };
    struct Dotted {
        bool operator==(const Dotted&) const = default;
    };
    struct ThickThin {
        bool operator==(const ThickThin&) const = default;
    };
    struct ThinThick {
        bool operator==(const ThinThick&) const = default;
    };
    struct ThinThin {
        bool operator==(const ThinThin&) const = default;
    };
    struct ThickThick {
        bool operator==(const ThickThick&) const = default;
    };
    struct ThinThickThin {
        bool operator==(const ThinThickThin&) const = default;
    };
    struct ThickThinThick {
        bool operator==(const ThickThinThick&) const = default;
    };
    struct Wavy {
        bool operator==(const Wavy&) const = default;
    };
    struct Hashed {
        bool operator==(const Hashed&) const = default;
    };
    struct Stripes {
        std::vector<StrokeBand> bands;
        bool operator==(const Stripes&) const = default;
    };
    struct Style {
        std::string name;
        bool operator==(const Style&) const = default;
    };

    using Value = std::variant<Solid, Dashed, Dotted, ThickThin, ThinThick, ThinThin, ThickThick, ThinThickThin,
                               ThickThinThick, Wavy, Hashed, Stripes, Style>;

    Value value;

    StrokeType();
    // Defined in appearance.cpp: the variant's copies, moves, comparison and destruction are
    // large code, compiled there once rather than in each file that holds a stroke.
    StrokeType(const StrokeType&);
    StrokeType(StrokeType&&) noexcept;
    StrokeType& operator=(const StrokeType&);
    StrokeType& operator=(StrokeType&&) noexcept;
    ~StrokeType();
    template <typename T>
        requires std::is_constructible_v<Value, T&&> StrokeType(T&& v) : value(std::forward<T>(v)) {}
        // A kind with an empty payload (an empty pattern, no bands, an empty name).
        static StrokeType of_kind(Kind kind);

        Kind kind() const { return static_cast<Kind>(value.index()); }
        template <typename T>
        bool is() const {
            return std::holds_alternative<T>(value);
        }
        template <typename T>
        const T* get() const {
            return std::get_if<T>(&value);
        }

        // The layout of the parallel-line kinds; nothing for the other kinds.
        std::optional<std::vector<StrokeBand>> bands() const;

        // The outline to fill for the decorated kinds (wavy, hashed and the parallel-line kinds),
        // centred on `path`; nothing for the kinds drawn by stroking the path (solid, dashed, dotted)
        // and for a named style, which callers resolve first.
        std::optional<geom::BezPath> outline(const geom::BezPath& path, double weight, double tolerance) const;

        bool operator==(const StrokeType&) const;
};

// The JSON string of a kind ("solid", "thickThin", ...) and its inverse.
std::string_view to_string(StrokeType::Kind kind);
std::optional<StrokeType::Kind> stroke_kind_from_name(std::string_view name);

}  // namespace brivane::doc

namespace brivane::json {
// A stroke type is an object tagged by "kind" with the payload of the kinds that have one
// ({"kind": "dashed", "pattern": [6, 3]}), or an array [kind, payload...].
template <>
struct Codec<doc::StrokeType> {
    static Status read(const Value& v, doc::StrokeType& out, ReadMode m);
    static void write(const doc::StrokeType& v, Sink& s);
};
}  // namespace brivane::json

namespace brivane::doc {

// A named stroke style of the document.
struct StrokeStyleDef {
    std::string name;
    StrokeType kind;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<StrokeStyleDef>("StrokeStyleDef", BV_FIELD(StrokeStyleDef, name, required),
                                            BV_FIELD(StrokeStyleDef, kind, required));
    }

    bool operator==(const StrokeStyleDef&) const = default;
};

// Resolves a stroke type against the document's named styles: a `Style` becomes
// the kind of the first definition of that name; an unknown name, or a style that
// names another style, draws solid.
StrokeType resolve_stroke_kind(const std::vector<StrokeStyleDef>& styles, const StrokeType& type);

// ---------------------------------------------------------------------------
// Fill and stroke

enum class StrokeAlign : std::uint8_t { Center, Inside, Outside };
BV_ENUM_NAMES(StrokeAlign, "center", "inside", "outside");
enum class Cap : std::uint8_t { Butt, Round, Projecting };
BV_ENUM_NAMES(Cap, "butt", "round", "projecting");
enum class Join : std::uint8_t { Miter, Round, Bevel };
BV_ENUM_NAMES(Join, "miter", "round", "bevel");
enum class Arrowhead : std::uint8_t {
    None,
    SimpleWide,
    Simple,
    Triangle,
    TriangleWide,
    Barbed,
    Curved,
    Circle,
    CircleSolid,
    Square,
    SquareSolid,
    Bar,
};
BV_ENUM_NAMES(Arrowhead, "none", "simpleWide", "simple", "triangle", "triangleWide", "barbed", "curved", "circle",
              "circleSolid", "square", "squareSolid", "bar");

// The JSON names of the enumerations.
std::string_view to_string(StrokeAlign v);
std::string_view to_string(Cap v);
std::string_view to_string(Join v);
std::string_view to_string(Arrowhead v);

inline constexpr const char* SWATCH_NONE = "[None]";
inline constexpr const char* SWATCH_BLACK = "[Black]";
inline constexpr const char* SWATCH_PAPER = "[Paper]";

struct Fill {
    std::string swatch = SWATCH_NONE;
    float tint = 1.0f;
    std::optional<double> gradientAngle;
    std::optional<std::array<double, 4>> gradientVector;  // x0, y0, x1, y1
    bool overprint = false;

    static Fill none() { return Fill{}; }
    static Fill default_() { return Fill{}; }
    static Fill of_swatch(std::string name) {
        Fill f;
        f.swatch = std::move(name);
        return f;
    }
    bool painted() const { return swatch != SWATCH_NONE; }

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Fill>("Fill", BV_FIELD(Fill, swatch), BV_FIELD(Fill, tint),
                                  BV_FIELD(Fill, gradientAngle, skip_absent),
                                  BV_FIELD(Fill, gradientVector, skip_absent), BV_FIELD(Fill, overprint));
    }

    bool operator==(const Fill&) const = default;
};

struct Stroke {
    std::string swatch = SWATCH_BLACK;
    float tint = 1.0f;
    double weight = 1.0;
    StrokeType type;
    StrokeAlign align = StrokeAlign::Center;
    Cap cap = Cap::Butt;
    Join join = Join::Miter;
    double miterLimit = 4.0;
    Arrowhead start = Arrowhead::None;
    Arrowhead end = Arrowhead::None;
    std::string gapSwatch = SWATCH_NONE;
    float gapTint = 1.0f;
    bool overprint = false;
    bool gapOverprint = false;

    // No stroke: the default stroke with the swatch "[None]".
    static Stroke none() {
        Stroke s;
        s.swatch = SWATCH_NONE;
        return s;
    }
    // A 1 pt solid "[Black]" stroke; also what a present but partial stroke
    // object is completed from.
    static Stroke default_() { return Stroke{}; }

    bool painted() const { return swatch != SWATCH_NONE && weight > 0.0; }
    // How far the painted stroke reaches beyond the path's own box: by its alignment, and on a
    // path with an open subpath (or none) at least as far as its arrowheads; 0 when unpainted.
    double reach(bool open_path) const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Stroke>(
            "Stroke", BV_FIELD(Stroke, swatch), BV_FIELD(Stroke, tint), BV_FIELD(Stroke, weight),
            BV_FIELD(Stroke, type), BV_FIELD(Stroke, align), BV_FIELD(Stroke, cap), BV_FIELD(Stroke, join),
            BV_FIELD(Stroke, miterLimit), BV_FIELD(Stroke, start), BV_FIELD(Stroke, end), BV_FIELD(Stroke, gapSwatch),
            BV_FIELD(Stroke, gapTint), BV_FIELD(Stroke, overprint), BV_FIELD(Stroke, gapOverprint, skip_default));
    }

    bool operator==(const Stroke&) const = default;
};

// ---------------------------------------------------------------------------
// Transparency effects

struct DropShadow {
    bool on = false;
    std::string color = SWATCH_BLACK;
    float opacity = 0.75f;
    double angle = 135.0;
    bool globalLight = false;
    double distance = 7.0;
    double size = 5.0;
    double spread = 0.0;
    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = DropShadow;
        return json::fields<S>("DropShadow", BV_FIELD(S, on), BV_FIELD(S, color), BV_FIELD(S, opacity),
                               BV_FIELD(S, angle), BV_FIELD(S, globalLight, skip_default), BV_FIELD(S, distance),
                               BV_FIELD(S, size), BV_FIELD(S, spread));
    }

    bool operator==(const DropShadow&) const = default;
};

struct InnerShadow {
    bool on = false;
    std::string color = SWATCH_BLACK;
    float opacity = 0.75f;
    double angle = 135.0;
    bool globalLight = false;
    double distance = 7.0;
    double size = 7.0;
    double choke = 0.0;
    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = InnerShadow;
        return json::fields<S>("InnerShadow", BV_FIELD(S, on), BV_FIELD(S, color), BV_FIELD(S, opacity),
                               BV_FIELD(S, angle), BV_FIELD(S, globalLight, skip_default), BV_FIELD(S, distance),
                               BV_FIELD(S, size), BV_FIELD(S, choke));
    }

    bool operator==(const InnerShadow&) const = default;
};

struct OuterGlow {
    bool on = false;
    std::string color = SWATCH_BLACK;
    float opacity = 0.75f;
    double size = 7.0;
    double spread = 0.0;
    static constexpr auto json_fields() {
        using S = OuterGlow;
        return json::fields<S>("OuterGlow", BV_FIELD(S, on), BV_FIELD(S, color), BV_FIELD(S, opacity),
                               BV_FIELD(S, size), BV_FIELD(S, spread));
    }

    bool operator==(const OuterGlow&) const = default;
};

struct InnerGlow {
    bool on = false;
    std::string color = SWATCH_PAPER;
    float opacity = 0.75f;
    double size = 7.0;
    double choke = 0.0;
    bool center = false;
    static constexpr auto json_fields() {
        using S = InnerGlow;
        return json::fields<S>("InnerGlow", BV_FIELD(S, on), BV_FIELD(S, color), BV_FIELD(S, opacity),
                               BV_FIELD(S, size), BV_FIELD(S, choke), BV_FIELD(S, center));
    }

    bool operator==(const InnerGlow&) const = default;
};

struct Bevel {
    bool on = false;
    double size = 7.0;
    double depth = 100.0;
    double angle = 120.0;
    bool globalLight = true;
    std::string highlight = SWATCH_PAPER;
    float highlightOpacity = 0.75f;
    std::string shadow = SWATCH_BLACK;
    float shadowOpacity = 0.75f;
    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Bevel;
        return json::fields<S>("Bevel", BV_FIELD(S, on), BV_FIELD(S, size), BV_FIELD(S, depth), BV_FIELD(S, angle),
                               BV_FIELD(S, globalLight, skip_default),  // written only when false
                               BV_FIELD(S, highlight), BV_FIELD(S, highlightOpacity), BV_FIELD(S, shadow),
                               BV_FIELD(S, shadowOpacity));
    }

    bool operator==(const Bevel&) const = default;
};

struct Satin {
    bool on = false;
    std::string color = SWATCH_BLACK;
    float opacity = 0.5f;
    double angle = 120.0;
    double distance = 7.0;
    double size = 7.0;
    bool invert = false;
    static constexpr auto json_fields() {
        using S = Satin;
        return json::fields<S>("Satin", BV_FIELD(S, on), BV_FIELD(S, color), BV_FIELD(S, opacity), BV_FIELD(S, angle),
                               BV_FIELD(S, distance), BV_FIELD(S, size), BV_FIELD(S, invert));
    }

    bool operator==(const Satin&) const = default;
};

struct GradientFeather {
    bool on = false;
    bool radial = false;
    double angle = 0.0;
    float start = 1.0f;
    float end = 0.0f;
    std::optional<std::array<double, 4>> vector;  // x0, y0, x1, y1 in item coordinates
    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = GradientFeather;
        return json::fields<S>("GradientFeather", BV_FIELD(S, on), BV_FIELD(S, radial), BV_FIELD(S, angle),
                               BV_FIELD(S, start), BV_FIELD(S, end), BV_FIELD(S, vector, skip_absent));
    }

    bool operator==(const GradientFeather&) const = default;
};

struct DirectionalFeather {
    bool on = false;
    std::array<double, 4> widths{0.0, 0.0, 0.0, 0.0};  // top, left, bottom, right
    static constexpr auto json_fields() {
        using S = DirectionalFeather;
        return json::fields<S>("DirectionalFeather", BV_FIELD(S, on), BV_FIELD(S, widths));
    }

    bool operator==(const DirectionalFeather&) const = default;
};

struct Effects {
    DropShadow dropShadow;
    double feather = 0.0;  // basic feather width in points; off at 0 or less
    InnerShadow innerShadow;
    OuterGlow outerGlow;
    GradientFeather gradientFeather;
    InnerGlow innerGlow;
    Bevel bevel;
    Satin satin;
    DirectionalFeather directionalFeather;

    Effects() = default;
    // Defined in appearance.cpp: the member-wise copy, move and destruction of the nine effects
    // are large code, compiled there once rather than in each file that copies an item.
    Effects(const Effects&);
    Effects(Effects&&) noexcept;
    Effects& operator=(const Effects&);
    Effects& operator=(Effects&&) noexcept;
    ~Effects();

    static Effects default_() { return Effects{}; }
    // True when any effect is switched on or the basic feather is above 0.
    bool any_on() const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Effects;
        return json::fields<S>("Effects", BV_FIELD(S, dropShadow), BV_FIELD(S, feather),
                               BV_FIELD(S, innerShadow, skip_default), BV_FIELD(S, outerGlow, skip_default),
                               BV_FIELD(S, gradientFeather, skip_default), BV_FIELD(S, innerGlow, skip_default),
                               BV_FIELD(S, bevel, skip_default), BV_FIELD(S, satin, skip_default),
                               BV_FIELD(S, directionalFeather, skip_default));
    }

    bool operator==(const Effects&) const = default;
};

// Where a shadow falls: the item's shape is moved by this offset, away from the
// light. `global_light` is the document's global light angle in degrees, used when
// the shadow's own `globalLight` flag is set.
struct ShadowOffset {
    double dx = 0.0;
    double dy = 0.0;
};
ShadowOffset shadow_offset(double angle, bool use_global, double global_light, double distance);
ShadowOffset shadow_offset(const DropShadow& s, double global_light);
ShadowOffset shadow_offset(const InnerShadow& s, double global_light);
// The soft edge of a shadow or glow as drawn: the shape grows (or, inside, shrinks) by `grow`
// and is then blurred with a Gaussian of standard deviation `sigma`. `size` counts as at least
// 0 and `percent` (spread or choke) is limited to 0..100.
struct SoftEdge {
    double grow = 0.0;
    double sigma = 0.0;
};
SoftEdge soft_edge(double size, double percent);

// The inverse, for importers that give an (x, y) offset: angle in 0..360 and the
// distance; an offset of (0, 0) gives angle 135 and distance 0.
std::pair<double, double> shadow_angle_distance(double dx, double dy);

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/appearance.cpp.
extern template struct Codec<doc::StrokeStyleDef>;
extern template struct Codec<doc::Fill>;
extern template struct Codec<doc::Stroke>;
extern template struct Codec<doc::DropShadow>;
extern template struct Codec<doc::InnerShadow>;
extern template struct Codec<doc::OuterGlow>;
extern template struct Codec<doc::InnerGlow>;
extern template struct Codec<doc::Bevel>;
extern template struct Codec<doc::Satin>;
extern template struct Codec<doc::GradientFeather>;
extern template struct Codec<doc::DirectionalFeather>;
extern template struct Codec<doc::Effects>;

}  // namespace brivane::json
