#pragma once
// Gradients: a kind and colour stops with offset, opacity and midpoint.

#include <nlohmann/json_fwd.hpp>

#include <vector>

#include "color/color.h"
#include "json/fields.h"

namespace brivane::color {

enum class GradientKind { Linear, Radial, Freeform };
BV_ENUM_NAMES(GradientKind, "Linear", "Radial", "Freeform");

struct GradientStop {
    float offset = 0.0f;
    Color color;
    float opacity = 1.0f;
    float midpoint = 0.5f;  // where, from this stop to the next, the blend is half done

    bool operator==(const GradientStop&) const = default;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<GradientStop>("GradientStop", json::field("offset", &GradientStop::offset, required),
                                          BV_FIELD(GradientStop, color, required),
                                          json::field("opacity", &GradientStop::opacity),
                                          json::field("midpoint", &GradientStop::midpoint));
    }
};

// A stop of the expanded list that renderers blend linearly.
struct ExpandedStop {
    Color color;
    float offset = 0.0f;
    float opacity = 1.0f;
    bool operator==(const ExpandedStop&) const = default;
};

struct Gradient {
    GradientKind kind = GradientKind::Linear;
    std::vector<GradientStop> stops;

    // Colour and opacity at a position: a stored colour at or outside the ends, else an RGB blend.
    std::pair<Color, float> sample(float position) const;
    // The stops plus one extra stop at every off-centre midpoint.
    std::vector<ExpandedStop> expanded_stops() const;
    // Stable sort by offset in the IEEE 754 total order.
    void sort();

    bool operator==(const Gradient&) const = default;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Gradient>("Gradient", BV_FIELD(Gradient, kind, required),
                                      BV_FIELD(Gradient, stops, required));
    }
};

}  // namespace brivane::color

namespace brivane::json {

// Compiled once, in color/gradient.cpp.
extern template struct Codec<color::GradientStop>;
extern template struct Codec<color::Gradient>;

}  // namespace brivane::json
