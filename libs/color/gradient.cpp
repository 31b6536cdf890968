/*
 * Samples a gradient by finding the two neighbouring stops around a position and blending them
 * along a ramp that bends at the midpoint. The expanded list turns each such bend into an ordinary
 * stop, taking its colour from the sampler. Sampling scans the stops as stored, so sorting has to
 * come first when offsets may be out of order.
 */
#include "color/gradient.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "json/record.h"

namespace brivane::color {

namespace {

// Blend between a stop and the next at position p.
std::pair<Color, float> blend(const GradientStop& a, const GradientStop& b, float p) {
    const float m = std::clamp(a.midpoint, 0.01f, 0.99f);
    const float t = (p - a.offset) / std::max(b.offset - a.offset, 0.000001f);
    // Two straight pieces meet at u = 0.5 where t = m. With m = 0.25, t = 0.25 gives 0.5 and t =
    // 0.625 gives 0.75.
    const float u = t < m ? t * 0.5f / m : 0.5f + (t - m) * 0.5f / (1.0f - m);
    const Vec3 ca = a.color.to_rgb(), cb = b.color.to_rgb();
    return {Color::rgb(ca[0] + u * (cb[0] - ca[0]), ca[1] + u * (cb[1] - ca[1]), ca[2] + u * (cb[2] - ca[2])),
            a.opacity + u * (b.opacity - a.opacity)};
}

// Key for the IEEE 754 total order: sign-magnitude bits turned into a two's-complement order.
std::int32_t total_order_key(float f) {
    auto i = std::bit_cast<std::int32_t>(f);
    // Negative values get every bit but the sign flipped, so larger magnitudes order lower; -0.0
    // becomes -1, just before +0.0 at 0.
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}

}  // namespace

std::pair<Color, float> Gradient::sample(float p) const {
    // Without stops the result is opaque black.
    if (stops.empty()) return {Color::rgb(0, 0, 0), 1.0f};
    if (stops.front().offset >= p) return {stops.front().color, stops.front().opacity};
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (stops[i].offset >= p) return blend(stops[i - 1], stops[i], p);
    return {stops.back().color, stops.back().opacity};
}

std::vector<ExpandedStop> Gradient::expanded_stops() const {
    std::vector<ExpandedStop> out;
    out.reserve(stops.size() * 2);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const GradientStop& s = stops[i];
        out.push_back({s.color, s.offset, s.opacity});
        if (i + 1 < stops.size() && std::abs(s.midpoint - 0.5f) > 0.001f) {
            const float p = s.offset + s.midpoint * (stops[i + 1].offset - s.offset);
            auto [color, opacity] = sample(p);
            out.push_back({color, p, opacity});
        }
    }
    return out;
}

void Gradient::sort() {
    std::stable_sort(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) {
        return total_order_key(a.offset) < total_order_key(b.offset);
    });
}

}  // namespace brivane::color

namespace brivane::json {

template struct Codec<color::GradientStop>;
template struct Codec<color::Gradient>;

}  // namespace brivane::json
