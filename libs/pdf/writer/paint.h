#pragma once
// What the drawing surface paints with, and the shared objects that paint becomes in the file:
// device colours and separations (one /Separation space per colorant and alternate, its tint
// transform a Type 2 function from no ink to the alternate), gradients (axial and radial
// shadings over a stitching function of Type 2 pieces, both ends extended, anti-aliasing off),
// their opacity masks, ExtGStates and transparency groups.
//
// `Resources` writes each distinct object once per document: an object is keyed by its exact
// bytes, so equal colour spaces, functions, shadings and graphics states share one number.
// Values arrive already checked by the exporter; a non-finite number still never reaches the
// file (the document records an error instead).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pdf/writer/object.h"

namespace brivane::pdf::writer {

class Document;

// A device colour: one byte per component, written as byte/255.
struct DeviceColor {
    enum class Space : std::uint8_t { Rgb, Gray, Cmyk };
    Space space = Space::Gray;
    std::array<std::uint8_t, 4> c{};  // r g b, or gray, or c m y k

    static DeviceColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Space::Rgb, {r, g, b, 0}}; }
    static DeviceColor gray(std::uint8_t g) { return {Space::Gray, {g, 0, 0, 0}}; }
    static DeviceColor cmyk(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
        return {Space::Cmyk, {c, m, y, k}};
    }
    // The number of components of the space (3, 1 or 4).
    std::size_t components() const;
    bool operator==(const DeviceColor&) const = default;
};

// An ink of its own: the colorant ("All" marks every plate), the full-strength colour devices
// without the ink show, and the tint.
struct SeparationColor {
    std::string colorant;
    DeviceColor alternate;
    std::uint8_t tint = 255;
    bool operator==(const SeparationColor&) const = default;
};

using PdfColor = std::variant<DeviceColor, SeparationColor>;

// Single-precision points, as every value handed to the writer.
struct PointF {
    float x = 0;
    float y = 0;
    bool operator==(const PointF&) const = default;
};

struct GradientStop {
    float offset = 0;  // 0..1, never decreasing along the list
    DeviceColor color;
    float opacity = 1;  // 0..1
    bool operator==(const GradientStop&) const = default;
};

struct LinearGradient {
    PointF start;
    PointF end;
    std::vector<GradientStop> stops;
    bool operator==(const LinearGradient&) const = default;
};

// The circle (focal, focal_radius) blends into (centre, radius).
struct RadialGradient {
    PointF focal;
    float focal_radius = 0;
    PointF centre;
    float radius = 0;
    std::vector<GradientStop> stops;
    bool operator==(const RadialGradient&) const = default;
};

using Paint = std::variant<PdfColor, LinearGradient, RadialGradient>;

// A component 0..1 as a byte: clamped, times 255, rounded half away from zero; NaN gives 0.
std::uint8_t quantize(float component);

// Whether any stop of the gradient is less than opaque (it then paints under a soft mask).
bool translucent(const Paint& paint);

// The stops in one device space: the common space, CMYK when only gray and CMYK meet (gray as
// black ink), RGB through the colour's display RGB as soon as one stop is RGB.
std::vector<GradientStop> common_space(const std::vector<GradientStop>& stops);

// The operands of a colour: "0.5019608 0 1" (byte/255, the shortest text that reads the byte back).
void append_components(std::string& out, const DeviceColor& color);

// The objects behind the paint, written once per document.
class Resources {
public:
    explicit Resources(Document& doc) : doc_(doc) {}

    Document& document() { return doc_; }

    // The object with these exact bytes, written on first use.
    Ref intern(const Object& object);

    // The colour space of device colours of this kind (`Document::rgb_space` for RGB).
    Object space(DeviceColor::Space s) const;
    // [/Separation/Name/DeviceXXX fn] for the colorant and alternate.
    Ref separation(const SeparationColor& color);
    // A stitching function (Type 3) of Type 2 pieces over the stops' colours (or, with
    // `opacities`, over their opacities as one gray component); Domain [0 1].
    Ref gradient_function(const std::vector<GradientStop>& stops, bool opacities);
    // The axial or radial shading of a gradient in its stops' common space; with `opacities`
    // the DeviceGray shading of its opacities (the soft mask's content). None for a colour.
    std::optional<Ref> shading(const Paint& paint, bool opacities);
    // A shading pattern under `matrix` (pattern space to the frame's default space).
    Ref pattern(Ref shading, const std::array<float, 6>& matrix);
    // An ExtGState; each value left at its default is left out. With either overprint, both are
    // written (/op for the fill, /OP for the stroke) with the nonzero overprint mode (/OPM 1).
    Ref ext_gstate(float fill_opacity, float stroke_opacity, std::string_view blend, std::optional<Ref> soft_mask,
                   bool overprint_fill = false, bool overprint_stroke = false);

private:
    Document& doc_;
    std::unordered_map<std::string, Ref> interned_;
    std::string scratch_;
};

}  // namespace brivane::pdf::writer
