/*
 * Builds the starting swatch list, turns a swatch name and tint ratio into a colour, and reads and
 * writes swatch values as JSON. resolve looks names up in a list, follows tint swatches to their
 * base while multiplying the ratios, and hands the colour it reaches to apply_tint. The JSON half
 * goes through small body structs that mirror the alternatives with content, and it selects them
 * by position in the variant. Nothing here keeps state between calls.
 */
#include "color/swatch.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/record.h"

namespace brivane::color {

SwatchValue::SwatchValue(const SwatchValue&) = default;
SwatchValue::SwatchValue(SwatchValue&&) noexcept = default;
SwatchValue& SwatchValue::operator=(const SwatchValue&) = default;
SwatchValue& SwatchValue::operator=(SwatchValue&&) noexcept = default;
SwatchValue::~SwatchValue() = default;
bool SwatchValue::operator==(const SwatchValue&) const = default;

namespace swatch {

// The four bracketed built-ins come first and are locked and named; the nine process colours after
// them are neither, and take their names from their inks, so 0.15, 1, 1, 0 becomes C=15 M=100
// Y=100 K=0.
std::vector<Swatch> default_swatches() {
    std::vector<Swatch> list;
    list.push_back({"[None]", SwatchValue::None{}, true, true, false});
    list.push_back({"[Registration]", SwatchValue::Registration{}, true, true, false});
    list.push_back({"[Paper]", SwatchValue::Paper{Color::rgb(1, 1, 1)}, true, true, false});
    list.push_back({"[Black]", SwatchValue::Color{Color::cmyk(0, 0, 0, 1), ColorType::Process}, true, true, false});
    const Cmyk4 process[] = {
        {1, 0, 0, 0}, {0, 1, 0, 0},     {0, 0, 1, 0},         {0, 1, 1, 0},       {1, 0, 1, 0},
        {1, 1, 0, 0}, {0.15f, 1, 1, 0}, {0.75f, 0.05f, 1, 0}, {1, 0.9f, 0.1f, 0},
    };
    for (const Cmyk4& c : process)
        list.push_back({cmyk_name(c[0], c[1], c[2], c[3]),
                        SwatchValue::Color{Color::cmyk(c[0], c[1], c[2], c[3]), ColorType::Process}, false, false,
                        false});
    return list;
}

// A ratio of 0.25 takes an RGB channel of 0.2 to 1 − 0.25 · 0.8 = 0.8, while a ratio of 0.5 takes
// an ink of 1 to 0.5. Ratios outside 0 to 1 are clamped.
Color apply_tint(const Color& color, float tint) {
    // std::clamp passes a NaN through; it counts as no ink, like a ratio below 0.
    const float t = std::isnan(tint) ? 0.0f : std::clamp(tint, 0.0f, 1.0f);
    // Returns the colour untouched near 1, so the RGB arithmetic cannot add rounding errors.
    if (std::abs(t - 1.0f) < std::numeric_limits<float>::epsilon()) return color;
    if (const auto* v = color.as_rgb()) return Color::rgb(1 - t * (1 - v->r), 1 - t * (1 - v->g), 1 - t * (1 - v->b));
    if (const auto* v = color.as_cmyk()) return Color::cmyk(v->c * t, v->m * t, v->y * t, v->k * t);
    return Color::gray(color.as_gray()->k * t);
}

// Each pass looks up one name, the first match winning among duplicates, and either ends or moves
// on to a tint's base. Painting at 0.5 with a swatch that is 0.4 of [Black] multiplies to 0.2 and
// gives K = 0.2. An unknown name anywhere along the chain gives no colour.
std::optional<Color> resolve(const std::vector<Swatch>& swatches, std::string_view name, float tint) {
    float t = tint;
    std::string_view target = name;
    int links = 0;
    for (;;) {
        const auto it =
            std::find_if(swatches.begin(), swatches.end(), [&](const Swatch& s) { return s.name == target; });
        if (it == swatches.end()) return std::nullopt;
        const SwatchValue& v = it->value;
        Color taken;
        if (v.get<SwatchValue::None>()) {
            return std::nullopt;
        } else if (const auto* p = v.get<SwatchValue::Paper>()) {
            // Paper ignores the collected ratio, so a tint of it is still the full paper colour.
            return p->color;
        } else if (v.get<SwatchValue::Registration>()) {
            taken = Color::cmyk(1, 1, 1, 1);
        } else if (const auto* c = v.get<SwatchValue::Color>()) {
            taken = c->color;
        } else if (const auto* g = v.get<SwatchValue::Gradient>()) {
            if (g->gradient.stops.empty()) return std::nullopt;
            // A gradient is reduced to its first stop, since the result is a single colour.
            taken = g->gradient.stops.front().color;
        } else {
            const auto* link = v.get<SwatchValue::Tint>();
            // Eight links are followed and a ninth tint gives up, which also ends chains that loop
            // back on themselves.
            if (links == MAX_TINT_LINKS) return std::nullopt;
            ++links;
            // The product is clamped only in apply_tint, so ratios of 2 and 0.25 still combine to
            // 0.5.
            t *= link->tint;
            // Links that overflowed to infinity and then meet a ratio of 0 multiply to 0.
            if (std::isnan(t)) t = 0.0f;
            // The view points into the swatch list, which outlives the loop, so no copy of the
            // name is needed.
            target = link->base;
            continue;
        }
        return apply_tint(taken, t);
    }
}

// Rounds to whole percents with halves away from zero, so 0.125 reads as 13.
std::string cmyk_name(float c, float m, float y, float k) {
    auto percent = [](float v) -> std::int32_t {
        const float r = std::round(v * 100.0f);
        if (std::isnan(r)) return 0;
        // Converting an out-of-range float to an integer is undefined, so large values saturate.
        // The float literal rounds up to 2147483648, so every float that passes this test fits
        // below the upper limit.
        if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
        if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(r);
    };
    return fmt::format("C={} M={} Y={} K={}", percent(c), percent(m), percent(y), percent(k));
}

}  // namespace swatch

}  // namespace brivane::color

namespace brivane::json {

namespace {

using color::SwatchValue;

// The position is the variant index: write looks names up by value.index() and read switches on
// it, so the order must match the alternatives of SwatchValue::value.
constexpr Variant SWATCH_VARIANTS[] = {
    {"none", false, "None"},  {"paper", true, "Paper"}, {"registration", false, "Registration"},
    {"color", true, "Color"}, {"tint", true, "Tint"},   {"gradient", true, "Gradient"},
};
constexpr Internal SWATCH_VALUE{"SwatchValue", "kind", SWATCH_VARIANTS};

struct PaperBody {
    color::Color color;
    static constexpr auto json_fields() {
        return fields<PaperBody>("SwatchValue::Paper", field("color", &PaperBody::color, opt::required));
    }
};
struct ColorBody {
    color::Color color;
    color::ColorType color_type = color::ColorType::Process;
    static constexpr auto json_fields() {
        return fields<ColorBody>("SwatchValue::Color", field("color", &ColorBody::color, opt::required),
                                 field("color_type", &ColorBody::color_type, opt::required));
    }
};
struct TintBody {
    std::string base;
    float tint = 1.0f;
    static constexpr auto json_fields() {
        return fields<TintBody>("SwatchValue::Tint", field("base", &TintBody::base, opt::required),
                                field("tint", &TintBody::tint, opt::required));
    }
};
struct GradientBody {
    color::Gradient gradient;
    static constexpr auto json_fields() {
        return fields<GradientBody>("SwatchValue::Gradient", field("gradient", &GradientBody::gradient, opt::required));
    }
};

}  // namespace

// Parses each body into a local struct first, so out is assigned only once its record has been
// read without error.
Status Codec<SwatchValue>::read(const Value& v, SwatchValue& out, ReadMode mode) {
    return read_internal(v, SWATCH_VALUE, mode, [&](std::size_t index, const Value& body, ReadMode m) -> Status {
        switch (index) {
            case 0: out = SwatchValue::None{}; return {};
            case 1: {
                PaperBody b;
                if (auto st = read_record(body, b, m, "struct variant SwatchValue::Paper"); !st) return st;
                out = SwatchValue::Paper{b.color};
                return {};
            }
            case 2: out = SwatchValue::Registration{}; return {};
            case 3: {
                ColorBody b;
                if (auto st = read_record(body, b, m, "struct variant SwatchValue::Color"); !st) return st;
                out = SwatchValue::Color{b.color, b.color_type};
                return {};
            }
            case 4: {
                TintBody b;
                if (auto st = read_record(body, b, m, "struct variant SwatchValue::Tint"); !st) return st;
                out = SwatchValue::Tint{std::move(b.base), b.tint};
                return {};
            }
            default: {
                GradientBody b;
                if (auto st = read_record(body, b, m, "struct variant SwatchValue::Gradient"); !st) return st;
                out = SwatchValue::Gradient{std::move(b.gradient)};
                return {};
            }
        }
    });
}

// The body fields go into the same object as the kind, which is why write_fields is used inside
// the open braces. None and Registration match no branch and write the kind alone.
void Codec<SwatchValue>::write(const SwatchValue& sv, Sink& s) {
    s.begin_object();
    s.key("kind");
    s.string(SWATCH_VARIANTS[sv.value.index()].name);
    if (const auto* p = sv.get<SwatchValue::Paper>()) {
        RecordInfo<PaperBody>::write_fields(PaperBody{p->color}, s);
    } else if (const auto* c = sv.get<SwatchValue::Color>()) {
        RecordInfo<ColorBody>::write_fields(ColorBody{c->color, c->color_type}, s);
    } else if (const auto* t = sv.get<SwatchValue::Tint>()) {
        RecordInfo<TintBody>::write_fields(TintBody{t->base, t->tint}, s);
    } else if (const auto* g = sv.get<SwatchValue::Gradient>()) {
        RecordInfo<GradientBody>::write_fields(GradientBody{g->gradient}, s);
    }
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::json {

template struct Codec<color::Swatch>;

}  // namespace brivane::json
