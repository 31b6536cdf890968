/*
 * Turns colours, gradients and graphics states into PDF objects, and equal ones into a single
 * shared object. A gradient passes through `shading`, which brings its stops into one space, has
 * `gradient_function` build the colour ramp and refers to that by number; `pattern` then places
 * the shading under a matrix. Every object built here ends in `intern`, whose map and text buffer
 * are the state shared between calls. Inner objects are interned before the outer one is
 * serialized, so equal parts get equal numbers and equal wholes then have equal bytes.
 */
#include "pdf/writer/paint.h"

#include <algorithm>
#include <cmath>

#include "color/color.h"
#include "pdf/writer/document.h"
#include "pdf/writer/syntax.h"

// g++ 12 at -O2 reports moves of a PDF object (a std::variant) inside growing arrays as reads of
// uninitialised memory; the objects are always initialised. The warning is off in this file only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace brivane::pdf::writer {

namespace {

// Gray leaves the switch by `break` and is answered after it, so a value outside the enum also
// ends as gray instead of running off the end. The other switches on the space follow the same
// pattern.
std::string_view space_name(DeviceColor::Space s) {
    switch (s) {
        case DeviceColor::Space::Rgb: return "DeviceRGB";
        case DeviceColor::Space::Cmyk: return "DeviceCMYK";
        case DeviceColor::Space::Gray: break;
    }
    return "DeviceGray";
}

float unit(std::uint8_t byte) { return static_cast<float>(byte) / 255.0f; }

Array components(const DeviceColor& color) {
    const auto& c = color.c;
    switch (color.space) {
        case DeviceColor::Space::Rgb: return Array{unit(c[0]), unit(c[1]), unit(c[2])};
        case DeviceColor::Space::Cmyk: return Array{unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3])};
        case DeviceColor::Space::Gray: break;
    }
    return Array{unit(c[0])};
}

// No ink in the alternate's space: white in RGB and gray, nothing in CMYK.
Array no_ink(DeviceColor::Space s) {
    switch (s) {
        case DeviceColor::Space::Rgb: return Array{1, 1, 1};
        case DeviceColor::Space::Cmyk: return Array{0, 0, 0, 0};
        case DeviceColor::Space::Gray: break;
    }
    return Array{1};
}

// With exponent N = 1 the function is linear: C0 + x · (C1 − C0). C0 and C1 must have the same
// number of components, so callers build both in one space.
Dict type2(Array c0, Array c1) {
    return Dict{{"FunctionType", 2}, {"Domain", Array{0, 1}}, {"C0", std::move(c0)}, {"C1", std::move(c1)}, {"N", 1}};
}

// RGB comes back untouched, so its bytes take no rounding from a trip through floats; gray and
// CMYK go through `color::Color` and are quantized again.
DeviceColor to_rgb(const DeviceColor& d) {
    color::Color c;
    switch (d.space) {
        case DeviceColor::Space::Rgb: return d;
        case DeviceColor::Space::Gray: c = color::Color::gray(1.0f - unit(d.c[0])); break;
        case DeviceColor::Space::Cmyk:
            c = color::Color::cmyk(unit(d.c[0]), unit(d.c[1]), unit(d.c[2]), unit(d.c[3]));
            break;
    }
    const auto rgb = c.to_rgb();
    return DeviceColor::rgb(quantize(rgb[0]), quantize(rgb[1]), quantize(rgb[2]));
}

// Null for a plain colour; otherwise a pointer into `paint`, valid only as long as that paint
// lives and its stops are not changed.
const std::vector<GradientStop>* stops_of(const Paint& paint) {
    if (const auto* l = std::get_if<LinearGradient>(&paint)) return &l->stops;
    if (const auto* r = std::get_if<RadialGradient>(&paint)) return &r->stops;
    return nullptr;
}

}  // namespace

std::size_t DeviceColor::components() const {
    switch (space) {
        case Space::Rgb: return 3;
        case Space::Cmyk: return 4;
        case Space::Gray: break;
    }
    return 1;
}

std::uint8_t quantize(float component) {
    if (!(component > 0.0f)) return 0;  // NaN too
    // Both ends are settled before the cast, since converting a float outside the byte's range is
    // undefined. In between, 0.5 gives 127.5 and so 128.
    if (component >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::round(component * 255.0f));
}

bool translucent(const Paint& paint) {
    const auto* stops = stops_of(paint);
    return stops && std::any_of(stops->begin(), stops->end(), [](const GradientStop& s) { return s.opacity < 1.0f; });
}

std::vector<GradientStop> common_space(const std::vector<GradientStop>& stops) {
    bool rgb = false, gray = false, cmyk = false;
    for (const auto& s : stops) {
        rgb |= s.color.space == DeviceColor::Space::Rgb;
        gray |= s.color.space == DeviceColor::Space::Gray;
        cmyk |= s.color.space == DeviceColor::Space::Cmyk;
    }
    // Stops already in one space, or no stops at all, keep their exact bytes.
    if (int(rgb) + int(gray) + int(cmyk) <= 1) return stops;
    std::vector<GradientStop> out = stops;
    for (auto& s : out) {
        // One RGB stop turns the whole list to RGB. Without one, gray and CMYK are both present,
        // and gray 64 becomes black ink 255 − 64 = 191 with the other inks at 0.
        if (rgb) s.color = to_rgb(s.color);
        else if (s.color.space == DeviceColor::Space::Gray)
            s.color = DeviceColor::cmyk(0, 0, 0, static_cast<std::uint8_t>(255 - s.color.c[0]));
    }
    return out;
}

void append_components(std::string& out, const DeviceColor& color) {
    for (std::size_t i = 0; i < color.components(); ++i) {
        if (i) out.push_back(' ');
        (void)append_real(out, unit(color.c[i]));  // always finite
    }
}

// The serialized text is the key. `scratch_` keeps its capacity from call to call and is copied
// into the map only for a new object. On failure the document records the error and the caller
// gets number 0, which is not stored.
Ref Resources::intern(const Object& object) {
    scratch_.clear();
    if (!serialize(scratch_, object)) {
        doc_.fail("a paint holds a value PDF cannot write");
        return Ref{0};
    }
    if (auto it = interned_.find(scratch_); it != interned_.end()) return it->second;
    const Ref r = doc_.add(object);
    interned_.emplace(scratch_, r);
    return r;
}

Object Resources::space(DeviceColor::Space s) const {
    return s == DeviceColor::Space::Rgb ? doc_.rgb_space() : name(space_name(s));
}

// The tint is not part of the object, so all tints of one ink share it. For an alternate of CMYK 0
// 255 0 0 the function runs from [0 0 0 0] to [0 1 0 0], and tint 0.5 shows as half magenta.
Ref Resources::separation(const SeparationColor& color) {
    const auto space = color.alternate.space;
    return intern(Array{name("Separation"), Name{color.colorant}, this->space(space),
                        type2(no_ink(space), components(color.alternate))});
}

Ref Resources::gradient_function(const std::vector<GradientStop>& given, bool opacities) {
    // Pad to the whole domain so that the stitching covers 0..1; zero-width pieces are left
    // out, which keeps the hard edge between two stops at one offset.
    std::vector<GradientStop> stops = given;
    // A default stop, gray 0 and opaque, stands in for an empty list, so that `front` and `back`
    // below are valid.
    if (stops.empty()) stops.push_back({});
    if (stops.front().offset > 0.0f)
        stops.insert(stops.begin(), GradientStop{0.0f, stops.front().color, stops.front().opacity});
    if (stops.back().offset < 1.0f) stops.push_back(GradientStop{1.0f, stops.back().color, stops.back().opacity});
    if (stops.size() == 1) stops.push_back(GradientStop{1.0f, stops.front().color, stops.front().opacity});

    auto values = [&](const GradientStop& s) { return opacities ? Array{s.opacity} : components(s.color); };
    Array functions, bounds, encode;
    // Stops A at 0.25, B and C both at 0.5 are padded to 0 A, 0.25 A, 0.5 B, 0.5 C, 1 C. That
    // gives pieces A–A, A–B and C–C with bounds 0.25 and 0.5: always one bound fewer than pieces,
    // and one 0 1 pair in `encode` for each.
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const auto& a = stops[i];
        const auto& b = stops[i + 1];
        // Written as a negation so that a NaN offset is skipped as well.
        if (!(b.offset > a.offset)) continue;
        if (!functions.empty()) bounds.push_back(a.offset);
        functions.push_back(type2(values(a), values(b)));
        encode.push_back(0);
        encode.push_back(1);
    }
    // Once padded, ordinary offsets span 0 to 1 and leave at least one piece; a NaN offset can
    // leave none, and a stitching function needs one.
    if (functions.empty()) {  // every stop at one offset
        functions.push_back(type2(values(stops.front()), values(stops.back())));
        encode = Array{0, 1};
    }
    return intern(Dict{{"FunctionType", 3},
                       {"Domain", Array{0, 1}},
                       {"Functions", std::move(functions)},
                       {"Bounds", std::move(bounds)},
                       {"Encode", std::move(encode)}});
}

std::optional<Ref> Resources::shading(const Paint& paint, bool opacities) {
    const auto* given = stops_of(paint);
    if (!given || given->empty()) return std::nullopt;
    // Opacities need no colour conversion. For colours, every stop shares one space after this, so
    // the first stop's space holds for the whole shading.
    const auto stops = opacities ? *given : common_space(*given);
    Object space = opacities ? name("DeviceGray") : this->space(stops.front().color.space);
    Dict d;
    Array coords;
    if (const auto* l = std::get_if<LinearGradient>(&paint)) {
        d.set("ShadingType", 2);
        coords = Array{l->start.x, l->start.y, l->end.x, l->end.y};
    } else {
        const auto& r = std::get<RadialGradient>(paint);
        d.set("ShadingType", 3);
        coords = Array{r.focal.x, r.focal.y, r.focal_radius, r.centre.x, r.centre.y, r.radius};
    }
    d.set("ColorSpace", std::move(space));
    d.set("Coords", std::move(coords));
    d.set("Function", gradient_function(stops, opacities));
    d.set("Extend", Array{true, true});
    d.set("AntiAlias", false);
    return intern(d);
}

// The matrix is part of the key: one shading under two transforms gives two patterns that both
// refer to the same shading.
Ref Resources::pattern(Ref shading, const std::array<float, 6>& m) {
    return intern(Dict{{"Type", name("Pattern")},
                       {"PatternType", 2},
                       {"Shading", shading},
                       {"Matrix", Array{m[0], m[1], m[2], m[3], m[4], m[5]}}});
}

Ref Resources::ext_gstate(float fill_opacity, float stroke_opacity, std::string_view blend,
                          std::optional<Ref> soft_mask, bool overprint_fill, bool overprint_stroke) {
    Dict d{{"Type", name("ExtGState")}};
    // An opacity of 1 or more, or NaN, fails the comparison and is left out; a negative one is
    // written as 0.
    if (fill_opacity < 1.0f) d.set("ca", std::clamp(fill_opacity, 0.0f, 1.0f));
    if (stroke_opacity < 1.0f) d.set("CA", std::clamp(stroke_opacity, 0.0f, 1.0f));
    if (!blend.empty() && blend != "Normal") d.set("BM", Name{std::string(blend)});
    if (soft_mask) d.set("SMask", Dict{{"Type", name("Mask")}, {"S", name("Luminosity")}, {"G", *soft_mask}});
    // In PDF an /OP without /op governs fills too, so a stroke-only overprint must state /op
    // false.
    if (overprint_fill || overprint_stroke) {
        d.set("OP", overprint_stroke);
        d.set("op", overprint_fill);
        d.set("OPM", 1);
    }
    return intern(d);
}

}  // namespace brivane::pdf::writer
