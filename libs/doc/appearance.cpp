/*
 * Carries out the stroke type, stroke, effect and shadow-geometry operations, and reads and writes
 * stroke types as JSON. One table of kinds, indexed by the position of the variant's alternative,
 * gives the names and tells the reader which kinds carry a payload, so its order must match both
 * the enumeration and the variant. For drawing, a named style is first resolved against the
 * document's definitions, then its kind yields bands, and these become an outline to fill. The
 * shadow functions turn angle and distance into an offset and back. JSON reading goes from tag to
 * table row to payload.
 */
#include "doc/appearance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/stroke_style.h"
#include "json/record.h"

namespace brivane::doc {

namespace {

// The kinds' JSON names and the names messages use, in the order of their positions.
constexpr json::Variant KIND_VARIANTS[] = {
    {"solid", false, "Solid"},
    {"dashed", true, "Dashed"},
    {"dotted", false, "Dotted"},
    {"thickThin", false, "ThickThin"},
    {"thinThick", false, "ThinThick"},
    {"thinThin", false, "ThinThin"},
    {"thickThick", false, "ThickThick"},
    {"thinThickThin", false, "ThinThickThin"},
    {"thickThinThick", false, "ThickThinThick"},
    {"wavy", false, "Wavy"},
    {"hashed", false, "Hashed"},
    {"stripes", true, "Stripes"},
    {"style", true, "Style"},
};
// Catches a kind added to the variant without a row in the table. It compares only the counts, so
// two rows in the wrong order would still compile and swap names in saved JSON.
static_assert(std::size(KIND_VARIANTS) == std::variant_size_v<StrokeType::Value>);

}  // namespace

StrokeType::StrokeType() = default;
StrokeType::StrokeType(const StrokeType&) = default;
StrokeType::StrokeType(StrokeType&&) noexcept = default;
StrokeType& StrokeType::operator=(const StrokeType&) = default;
StrokeType& StrokeType::operator=(StrokeType&&) noexcept = default;
StrokeType::~StrokeType() = default;
bool StrokeType::operator==(const StrokeType&) const = default;

// Each returned struct turns into a StrokeType through the converting constructor. The return
// after the switch covers a value cast from outside the enumeration, such as 13, which gives
// solid.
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

// The fractions are independent of the weight: thickThin at weight 8 has lines from 0 to 4 and
// from 6 to 8, with a gap of 2. Stripes hand back a copy of their own list, and an empty list is
// still a present value, unlike the nullopt of kinds that have no bands.
std::optional<std::vector<StrokeBand>> StrokeType::bands() const {
    switch (kind()) {
        case Kind::ThickThin: return std::vector<StrokeBand>{{0.0, 0.5}, {0.75, 0.25}};
        case Kind::ThinThick: return std::vector<StrokeBand>{{0.0, 0.25}, {0.5, 0.5}};
        case Kind::ThinThin: return std::vector<StrokeBand>{{0.0, 1.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}};
        case Kind::ThickThick: return std::vector<StrokeBand>{{0.0, 0.4}, {0.6, 0.4}};
        case Kind::ThinThickThin: return std::vector<StrokeBand>{{0.0, 0.2}, {0.35, 0.3}, {0.8, 0.2}};
        case Kind::ThickThinThick: return std::vector<StrokeBand>{{0.0, 0.35}, {0.45, 0.1}, {0.65, 0.35}};
        case Kind::Stripes: return std::get<Stripes>(value).bands;
        default: return std::nullopt;
    }
}

// A value past the end of the table gets the name of row 0, "solid", matching the fallback of
// of_kind.
std::string_view to_string(StrokeType::Kind kind) {
    auto i = static_cast<std::size_t>(kind);
    return KIND_VARIANTS[i < std::size(KIND_VARIANTS) ? i : 0].name;
}

// The row number is the kind, which is why the table must keep the order of the enumeration. The
// match is exact and case-sensitive, so "Solid" finds nothing.
std::optional<StrokeType::Kind> stroke_kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(KIND_VARIANTS); ++i)
        if (name == KIND_VARIANTS[i].name) return static_cast<StrokeType::Kind>(i);
    return std::nullopt;
}

// Follows one step only, so styles that name each other cannot loop. The search ends at the first
// definition with the name, even if that one is itself a named style; a later duplicate is not
// tried.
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

namespace {
// Relies on the names being listed in the order of the enumerators. A value beyond the list takes
// the first name instead of reading out of bounds.
template <class E>
std::string_view enum_text(E v) {
    auto names = json_names(v);
    auto i = static_cast<std::size_t>(v);
    return i < names.size() ? names[i] : names[0];
}
}  // namespace

std::string_view to_string(StrokeAlign v) { return enum_text(v); }
std::string_view to_string(Cap v) { return enum_text(v); }
std::string_view to_string(Join v) { return enum_text(v); }
std::string_view to_string(Arrowhead v) { return enum_text(v); }

double Stroke::reach(bool open_path) const {
    if (!painted()) return 0.0;
    // At weight 4 a centred stroke reaches 2, an outside one 4 and an inside one 0.
    double r = align == StrokeAlign::Center ? 0.5 * weight : align == StrokeAlign::Outside ? weight : 0.0;
    // Arrowheads are sized from the weight, with 0.5 as the least weight counted so that hairlines
    // keep visible heads. At weight 4 the reach becomes 22 - 4 = 18; at weight 0.25 it is 2.75 -
    // 0.25 = 2.5.
    if (open_path && (start != Arrowhead::None || end != Arrowhead::None))
        r = std::max(r, 5.5 * std::max(weight, 0.5) - weight);
    return r;
}

Effects::Effects(const Effects&) = default;
Effects::Effects(Effects&&) noexcept = default;
Effects& Effects::operator=(const Effects&) = default;
Effects& Effects::operator=(Effects&&) noexcept = default;
Effects::~Effects() = default;

// The basic feather has no switch of its own, so its width decides.
bool Effects::any_on() const {
    return dropShadow.on || innerShadow.on || outerGlow.on || gradientFeather.on || innerGlow.on || bevel.on ||
           satin.on || directionalFeather.on || feather > 0.0;
}

// The angle points towards the light, counter-clockwise from the right, and the result suits
// coordinates where y grows downward. Both signs follow from that: at 135 degrees and distance 7
// the light is at the upper left and the shadow moves by about (4.95, 4.95), right and down.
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

// The percentage splits the size between solid growth and blur: size 10 at 40 percent grows by 4
// and blurs with sigma (10 - 4) / 2 = 3. At 100 percent sigma is 0, a hard edge.
SoftEdge soft_edge(double size, double percent) {
    const double s = size > 0.0 ? size : 0.0;
    const double p = std::clamp(percent / 100.0, 0.0, 1.0);
    return {s * p, s * (1.0 - p) / 2.0};
}

std::pair<double, double> shadow_angle_distance(double dx, double dy) {
    // Without this case atan2 would still return an angle for a zero offset, but not the default
    // of 135.
    if (dx == 0.0 && dy == 0.0) return {135.0, 0.0};
    // Negating dx undoes the sign in shadow_offset. atan2 gives -180 to 180, so negative results
    // are turned by 360: the offset (0, -5) gives -90, then 270.
    double deg = std::atan2(dy, -dx) * 180.0 / std::numbers::pi;
    if (deg < 0.0) deg += 360.0;
    return {deg, std::hypot(dx, dy)};
}

// Wavy and hashed are tested first because bands() has nothing for them and they would otherwise
// end as nullopt. Bands stay fractions here; the weight is passed along separately.
std::optional<geom::BezPath> StrokeType::outline(const geom::BezPath& path, double weight, double tolerance) const {
    if (is<Wavy>()) return geom::stroke_style::wavy(path, weight, tolerance);
    if (is<Hashed>()) return geom::stroke_style::hashed(path, weight, tolerance);
    auto layout = bands();
    if (!layout) return std::nullopt;
    std::vector<geom::stroke_style::Band> geom_bands;
    geom_bands.reserve(layout->size());
    for (const StrokeBand& b : *layout) geom_bands.push_back({b.start, b.width});
    return geom::stroke_style::stripes(path, geom_bands, weight, tolerance);
}

// ---------------------------------------------------------------------------
// JSON

}  // namespace brivane::doc

namespace brivane::json {

namespace {

using doc::StrokeBand;
using doc::StrokeType;
using Kind = StrokeType::Kind;

// Reading, writing and to_string share this one table, so a kind's name cannot differ between
// them.
constexpr const auto& STROKE_VARIANTS = doc::KIND_VARIANTS;

// Collects into a local list, so a bad element leaves `out` as it was. An empty array is accepted
// and gives an empty pattern.
Status read_pattern(const Value& v, std::vector<double>& out, ReadMode m) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<double> got;
    got.reserve(v.size());
    for (const Value& e : v) {
        double d = 0.0;
        if (auto st = json::read_into(e, d, m); !st) return st;
        got.push_back(d);
    }
    out = std::move(got);
    return {};
}

// A band is a pair [start, width].
Status read_band(const Value& v, StrokeBand& out, ReadMode m) {
    constexpr std::string_view expected = "a tuple of size 2";
    if (!v.is_array()) return std::unexpected(invalid_type(v, expected));
    if (v.size() < 2) return std::unexpected(invalid_length(v.size(), expected));
    StrokeBand band;
    if (auto st = json::read_into(v[0], band.start, m); !st) return st;
    if (auto st = json::read_into(v[1], band.width, m); !st) return st;
    // Surplus elements are reported only after the first two have been read, so an error in one of
    // those comes first.
    if (v.size() > 2) return std::unexpected(invalid_length(v.size(), "2 elements in sequence"));
    out = band;
    return {};
}

// The list gets its full size up front and each band is read into its slot; the first failure
// drops them all.
Status read_bands(const Value& v, std::vector<StrokeBand>& out, ReadMode m) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<StrokeBand> got(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        if (auto st = read_band(v[i], got[i], m); !st) return st;
    out = std::move(got);
    return {};
}

Status read_payload(Kind kind, const Value& v, StrokeType& out, ReadMode m) {
    switch (kind) {
        case Kind::Dashed: {
            StrokeType::Dashed d;
            if (auto st = read_pattern(v, d.pattern, m); !st) return st;
            out = std::move(d);
            return {};
        }
        case Kind::Stripes: {
            StrokeType::Stripes s;
            if (auto st = read_bands(v, s.bands, m); !st) return st;
            out = std::move(s);
            return {};
        }
        case Kind::Style: {
            if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
            out = StrokeType::Style{v.get<std::string>()};
            return {};
        }
        default: out = StrokeType::of_kind(kind); return {};
    }
}

// Every kind marked as having data in the table needs a key here, and the same key in write, or
// its saved form could not be read back.
std::string_view payload_key(Kind kind) {
    switch (kind) {
        case Kind::Dashed: return "pattern";
        case Kind::Stripes: return "bands";
        case Kind::Style: return "name";
        default: return {};
    }
}

}  // namespace

// The tag is read in the caller's mode (a position stands for a kind only in buffered
// content); the payload, gathered while the tag was looked for, is always read buffered.
Status Codec<StrokeType>::read(const Value& v, StrokeType& out, ReadMode mode) {
    ReadMode body = mode;
    body.buffered = true;
    if (v.is_object()) {
        auto tag = v.find("kind");
        if (tag == v.end()) return std::unexpected(missing_field("kind"));
        auto index = read_variant_tag(*tag, STROKE_VARIANTS, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        const auto kind = static_cast<Kind>(*index);
        // Other keys of the object are not looked at, so {"kind": "solid", "pattern": [6]} reads
        // as solid. The array form is stricter: ["solid", 1] is an error.
        if (!STROKE_VARIANTS[*index].has_data) {
            out = StrokeType::of_kind(kind);
            return {};
        }
        const std::string_view key = payload_key(kind);
        auto payload = v.find(std::string(key));
        if (payload == v.end()) return std::unexpected(missing_field(key));
        return read_payload(kind, *payload, out, body);
    }
    if (v.is_array()) {
        if (v.empty()) return std::unexpected(missing_field("kind"));
        auto index = read_variant_tag(v[0], STROKE_VARIANTS, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        const auto kind = static_cast<Kind>(*index);
        const std::size_t rest = v.size() - 1;
        if (!STROKE_VARIANTS[*index].has_data) {
            if (rest > 0) return std::unexpected(invalid_length(rest, "0 elements in sequence"));
            out = StrokeType::of_kind(kind);
            return {};
        }
        if (rest == 0)
            return std::unexpected(invalid_length(
                0, fmt::format("struct variant StrokeType::{} with 1 element", STROKE_VARIANTS[*index].ident)));
        // read_payload fills its target before the surplus check below, so a local value keeps
        // `out` unchanged when ["dashed", [6, 3], 1] is refused.
        StrokeType got;
        if (auto st = read_payload(kind, v[1], got, body); !st) return st;
        if (rest > 1) return std::unexpected(invalid_length(rest, "1 element in sequence"));
        out = std::move(got);
        return {};
    }
    return std::unexpected(invalid_type(v, "internally tagged enum StrokeType"));
}

// Writes the object form only, whichever form was read, with "kind" first. A kind without a
// payload ends up as its tag alone, as in {"kind": "wavy"}.
void Codec<StrokeType>::write(const StrokeType& v, Sink& s) {
    s.begin_object();
    s.key("kind");
    s.string(STROKE_VARIANTS[v.value.index()].name);
    if (const auto* d = v.get<StrokeType::Dashed>()) {
        s.key("pattern");
        s.begin_array();
        for (double x : d->pattern) s.f64(x);
        s.end_array();
    } else if (const auto* st = v.get<StrokeType::Stripes>()) {
        s.key("bands");
        s.begin_array();
        for (const StrokeBand& b : st->bands) {
            s.begin_array();
            s.f64(b.start);
            s.f64(b.width);
            s.end_array();
        }
        s.end_array();
    } else if (const auto* style = v.get<StrokeType::Style>()) {
        s.key("name");
        s.string(style->name);
    }
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::json {

// Each line pairs with an `extern template` declaration in the header; a record declared there but
// not instantiated here would fail at link time. StrokeType is not listed because its codec is a
// hand-written specialization.
template struct Codec<doc::StrokeStyleDef>;
template struct Codec<doc::Fill>;
template struct Codec<doc::Stroke>;
template struct Codec<doc::DropShadow>;
template struct Codec<doc::InnerShadow>;
template struct Codec<doc::OuterGlow>;
template struct Codec<doc::InnerGlow>;
template struct Codec<doc::Bevel>;
template struct Codec<doc::Satin>;
template struct Codec<doc::GradientFeather>;
template struct Codec<doc::DirectionalFeather>;
template struct Codec<doc::Effects>;

}  // namespace brivane::json
