#include "doc/appearance.h"

#include <cmath>
#include <numbers>

namespace brivane::doc {

namespace {

constexpr const char* KIND_NAMES[] = {
    "solid",     "dashed",     "dotted",        "thickThin",      "thinThick",
    "thinThin",  "thickThick", "thinThickThin", "thickThinThick", "wavy",
    "hashed",    "stripes",    "style",
};
static_assert(std::size(KIND_NAMES) == std::variant_size_v<StrokeType::Value>);

}  // namespace

StrokeType StrokeType::of_kind(Kind kind) {
    switch (kind) {
    case Kind::Solid: return Solid{};
    case Kind::Dashed: return Dashed{};
    case Kind::Dotted: return Dotted{};
    case Kind::ThickThin: return ThickThin{};
    case Kind::ThinThick: return ThinThick{};
    case Kind::ThinThin: return ThinThin{};
    case Kind::ThickThick: return ThickThick{};
    case Kind::ThinThickThin: return ThinThickThin{};
    case Kind::ThickThinThick: return ThickThinThick{};
    case Kind::Wavy: return Wavy{};
    case Kind::Hashed: return Hashed{};
    case Kind::Stripes: return Stripes{};
    case Kind::Style: return Style{};
    }
    return Solid{};
}

std::optional<std::vector<StrokeBand>> StrokeType::bands() const {
    switch (kind()) {
    case Kind::ThickThin: return std::vector<StrokeBand>{{0.0, 0.5}, {0.75, 0.25}};
    case Kind::ThinThick: return std::vector<StrokeBand>{{0.0, 0.25}, {0.5, 0.5}};
    case Kind::ThinThin: return std::vector<StrokeBand>{{0.0, 1.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}};
    case Kind::ThickThick: return std::vector<StrokeBand>{{0.0, 0.4}, {0.6, 0.4}};
    case Kind::ThinThickThin: return std::vector<StrokeBand>{{0.0, 0.2}, {0.35, 0.3}, {0.8, 0.2}};
    case Kind::ThickThinThick:
        return std::vector<StrokeBand>{{0.0, 0.35}, {0.45, 0.1}, {0.65, 0.35}};
    case Kind::Stripes: return std::get<Stripes>(value).bands;
    default: return std::nullopt;
    }
}

const char* to_string(StrokeType::Kind kind) {
    auto i = static_cast<std::size_t>(kind);
    return i < std::size(KIND_NAMES) ? KIND_NAMES[i] : "solid";
}

std::optional<StrokeType::Kind> stroke_kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(KIND_NAMES); ++i)
        if (name == KIND_NAMES[i]) return static_cast<StrokeType::Kind>(i);
    return std::nullopt;
}

StrokeType resolve_stroke_kind(const std::vector<StrokeStyleDef>& styles, const StrokeType& type) {
    const auto* style = type.get<StrokeType::Style>();
    if (!style) return type;
    for (const auto& def : styles) {
        if (def.name != style->name) continue;
        if (def.kind.is<StrokeType::Style>()) return StrokeType{};
        return def.kind;
    }
    return StrokeType{};
}

const char* to_string(StrokeAlign v) {
    switch (v) {
    case StrokeAlign::Center: return "center";
    case StrokeAlign::Inside: return "inside";
    case StrokeAlign::Outside: return "outside";
    }
    return "center";
}

const char* to_string(Cap v) {
    switch (v) {
    case Cap::Butt: return "butt";
    case Cap::Round: return "round";
    case Cap::Projecting: return "projecting";
    }
    return "butt";
}

const char* to_string(Join v) {
    switch (v) {
    case Join::Miter: return "miter";
    case Join::Round: return "round";
    case Join::Bevel: return "bevel";
    }
    return "miter";
}

const char* to_string(Arrowhead v) {
    switch (v) {
    case Arrowhead::None: return "none";
    case Arrowhead::SimpleWide: return "simpleWide";
    case Arrowhead::Simple: return "simple";
    case Arrowhead::Triangle: return "triangle";
    case Arrowhead::TriangleWide: return "triangleWide";
    case Arrowhead::Barbed: return "barbed";
    case Arrowhead::Curved: return "curved";
    case Arrowhead::Circle: return "circle";
    case Arrowhead::CircleSolid: return "circleSolid";
    case Arrowhead::Square: return "square";
    case Arrowhead::SquareSolid: return "squareSolid";
    case Arrowhead::Bar: return "bar";
    }
    return "none";
}

bool Effects::any_on() const {
    return dropShadow.on || innerShadow.on || outerGlow.on || gradientFeather.on || innerGlow.on ||
           bevel.on || satin.on || directionalFeather.on || feather > 0.0;
}

ShadowOffset shadow_offset(double angle, bool use_global, double global_light, double distance) {
    double theta = (use_global ? global_light : angle) * std::numbers::pi / 180.0;
    return {-distance * std::cos(theta), distance * std::sin(theta)};
}

ShadowOffset shadow_offset(const DropShadow& s, double global_light) {
    return shadow_offset(s.angle, s.globalLight, global_light, s.distance);
}

ShadowOffset shadow_offset(const InnerShadow& s, double global_light) {
    return shadow_offset(s.angle, s.globalLight, global_light, s.distance);
}

std::pair<double, double> shadow_angle_distance(double dx, double dy) {
    if (dx == 0.0 && dy == 0.0) return {135.0, 0.0};
    double deg = std::atan2(dy, -dx) * 180.0 / std::numbers::pi;
    if (deg < 0.0) deg += 360.0;
    return {deg, std::hypot(dx, dy)};
}

}  // namespace brivane::doc
