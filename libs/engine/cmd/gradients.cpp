// Gradients by command: the fill of the target objects takes a gradient built from the
// parameters over the fill's own gradient (or the default white-to-black one). A fill names a
// swatch, so the gradient is a swatch: one of equal value is reused, otherwise it is stored as a
// hidden, unnamed gradient.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/gradient.h"
#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style.h"
#include "engine/cmd/style_handlers.h"
#include "engine/session.h"

namespace brivane::engine::cmd::style {

namespace {

// Parses and checks the parameters in full before the edit begins, so bad input is refused with
// the document untouched. Inside the edit each target gets a copy of its fill's gradient, or of
// the default one, with kind, stops and reversal laid over it in that order. The finished value is
// matched to a swatch name, the fill is pointed at that name, and the angle and vector are set on
// the item, not on the swatch. The JSON form of the first changed target's gradient is the answer.
constexpr std::string_view APPLY_GRADIENT = "object.gradient";
// Mapped ends closer than this give no vector.
constexpr double MIN_VECTOR = 1e-6;

// A percentage member as a fraction: clamped to 0…100, divided in double, rounded to single
// precision once; `fallback` percent when it is missing or not a number.
float percent(const json::Value& stop, const char* key, double fallback, double low = 0.0, double high = 1.0) {
    const auto it = stop.find(key);
    // The fallback is in percent too and passes through the same clamp and division.
    const double given = it != stop.end() && it->is_number() ? it->get<double>() : fallback;
    // low and high narrow the result after the division. For a midpoint with limits 0.13 and 0.87,
    // a given 5 becomes 0.05 and then 0.13, while 50 stays 0.5.
    return static_cast<float>(std::clamp(std::clamp(given, 0.0, 100.0) / 100.0, low, high));
}

color::Gradient default_gradient() {
    color::Gradient g;
    g.kind = color::GradientKind::Linear;
    // Each stop is offset, color, opacity and midpoint, all as fractions from 0 to 1.
    g.stops = {{0.0f, color::Color::rgb(1, 1, 1), 1.0f, 0.5f}, {1.0f, color::Color::rgb(0, 0, 0), 1.0f, 0.5f}};
    return g;
}

// Null when no swatch has the name or when the one found is not a gradient. The pointer leads into
// d.swatches, so it must not be used after a swatch has been added.
const color::Gradient* gradient_named(const doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.swatches, name, &color::Swatch::name);
    if (it == d.swatches.end()) return nullptr;
    const auto* g = it->value.get<color::SwatchValue::Gradient>();
    return g ? &g->gradient : nullptr;
}

}  // namespace

json::Value gradient_json(std::string_view name, const color::Gradient& gradient) {
    // Rounds to a whole number for the answer. The clamp keeps the value inside the range of the
    // 64-bit integer before the cast, and values that are not finite become null because JSON has
    // no form for them.
    auto whole = [](double v) -> json::Value {
        if (!std::isfinite(v)) return nullptr;
        return static_cast<std::int64_t>(std::round(std::clamp(v, -1e15, 1e15)));
    };
    json::Value stops = json::Value::array();
    for (const color::GradientStop& s : gradient.stops) {
        json::Value stop = json::Value::object();
        // Percent with one decimal: an offset of 0.3333 becomes 333.3, rounds to 333 and is
        // reported as 33.3.
        const double location = std::round(static_cast<double>(s.offset) * 1000.0) / 10.0;
        stop["location"] = std::isfinite(location) ? json::Value(location) : json::Value(nullptr);
        const color::Vec3 rgb = s.color.to_rgb();
        // One channel that is not finite makes the whole color null, since the cast to int below
        // would be undefined for it.
        if (std::ranges::all_of(rgb, [](float c) { return std::isfinite(c); })) {
            // Clamped to 0 to 1 first, so a channel always fits two hex digits: 0.5 gives 127.5,
            // rounds to 128 and prints as 80.
            auto channel = [](float c) { return static_cast<int>(std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
            stop["color"] = fmt::format("#{:02x}{:02x}{:02x}", channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
        } else {
            stop["color"] = nullptr;
        }
        stop["opacity"] = whole(s.opacity * 100.0f);
        stop["midpoint"] = whole(s.midpoint * 100.0f);
        stops.push_back(std::move(stop));
    }
    json::Value out = json::Value::object();
    out["swatch"] = std::string(name);
    out["kind"] = gradient.kind == color::GradientKind::Radial ? "radial" : "linear";
    out["stops"] = std::move(stops);
    return out;
}

Result apply_gradient(Session& session, const json::Value& params) {
    // Empty means the kind of the existing gradient is kept; an unknown word is an error and does
    // not fall back.
    std::optional<color::GradientKind> kind;
    if (const auto k = str_param(params, "kind")) {
        if (*k == "radial") kind = color::GradientKind::Radial;
        else if (*k == "linear") kind = color::GradientKind::Linear;
        else return std::unexpected(bad(APPLY_GRADIENT, said("unknown kind {}", *k)));
    }
    std::optional<std::vector<color::GradientStop>> stops;
    // A stops member that is not an array is treated as absent, and the gradient keeps the stops
    // it has.
    if (const json::Value* given = member(params, "stops"); given && given->is_array()) {
        stops.emplace();
        for (const json::Value& stop : *given) {
            if (!stop.is_object() || !stop.contains("color"))
                return std::unexpected(bad(APPLY_GRADIENT, "a stop needs a color"));
            // Each accepted stop adds one element, so the current size is the index of the stop
            // being read.
            const auto c = read_color(stop["color"], fmt::format("stops[{}].color", stops->size()));
            if (!c) return std::unexpected(bad(APPLY_GRADIENT, c.error()));
            stops->push_back({percent(stop, "location", 0.0), *c, percent(stop, "opacity", 100.0),
                              percent(stop, "midpoint", 50.0, 0.13, 0.87)});
        }
        if (stops->size() < 2) return std::unexpected(bad(APPLY_GRADIENT, "a gradient needs at least two stops"));
        // Stable: stops at one location keep their given order.
        color::Gradient sorted{color::GradientKind::Linear, std::move(*stops)};
        sorted.sort();
        stops = std::move(sorted.stops);
    }
    const json::Value* reverse_v = member(params, "reverse");
    const bool reverse = reverse_v && reverse_v->is_boolean() && reverse_v->get<bool>();
    const auto angle = number_param(params, "angle");
    const auto from = point_param(params, "from");
    const auto to = point_param(params, "to");
    // Targets are resolved before the edit; their ids are looked up again inside it, and one that
    // is no longer found is skipped.
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Stays null when no target could be changed.
        json::Value answer = nullptr;
        for (const doc::ItemId id : *ids) {
            const auto at = d.find(id);
            const doc::Item* found = d.item(id);
            if (!at || !found) continue;
            const color::Gradient* own = gradient_named(d, found->fill.swatch);
            // A copy, because the swatch may be used by other objects and must not change under
            // them.
            color::Gradient result = own ? *own : default_gradient();
            if (kind) result.kind = *kind;
            if (stops) result.stops = *stops;
            if (reverse) {
                // Turning the order and mirroring the offsets belong together: offsets 0, 0.25, 1
                // become 1, 0.25, 0 by order and then 0, 0.75, 1, ascending again.
                std::ranges::reverse(result.stops);
                for (color::GradientStop& s : result.stops) s.offset = 1.0f - s.offset;
            }
            std::string name;
            // An unchanged gradient keeps its own swatch name, even if an earlier swatch holds an
            // equal value.
            if (own && *own == result) {
                name = found->fill.swatch;
            } else if (const auto same = std::ranges::find_if(d.swatches,
                                                              [&](const color::Swatch& s) {
                                                                  const auto* g =
                                                                      s.value.get<color::SwatchValue::Gradient>();
                                                                  return g && g->gradient == result;
                                                              });
                       same != d.swatches.end()) {
                name = same->name;
            } else {
                name = unique_swatch_name(d, "Gradient");
                // Added at once, so a later target in this loop with the same result finds it by
                // value and shares it.
                d.swatches.push_back({name, color::SwatchValue::Gradient{result}, false, false, true});
            }
            // Computed from the item as it stands before mutable access is requested. It maps the
            // given points into the item's own coordinates, and is empty when the transform cannot
            // be inverted.
            const auto inverse = (d.parent_xf(*at) * found->xf).inverse();
            doc::Item& item = *d.item_mut(id);
            item.fill.swatch = name;
            // A tint left over from the previous fill would otherwise still apply to the gradient.
            item.fill.tint = 1.0f;
            if (angle) {
                item.fill.gradientAngle = *angle;
                // An angle given alone replaces an older vector. This comes before the vector
                // step, so a call with an angle and both ends stores both.
                item.fill.gradientVector.reset();
            }
            if (from && to && inverse) {
                const geom::Point a = inverse->apply(*from), b = inverse->apply(*to);
                // A nearly singular transform can map the ends beyond the finite numbers: no vector then.
                const bool finite =
                    std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
                // If the mapped ends are unusable, this step leaves the vector as it was.
                if (finite && std::hypot(b.x - a.x, b.y - a.y) > MIN_VECTOR)
                    item.fill.gradientVector = std::array<double, 4>{a.x, a.y, b.x, b.y};
            }
            if (answer.is_null()) answer = gradient_json(name, result);
        }
        return answer;
    });
}

}  // namespace brivane::engine::cmd::style
