#pragma once
// The built-in generic CMYK press model: a parametric forward model of a coated web-offset
// press (CMYK to absolute D50 XYZ) with its inverse (separation), gamut mapping and a
// gamut-boundary table sampled from the model itself.

#include <array>
#include <memory>
#include <mutex>
#include <string_view>

#include "color/intent.h"
#include "color/lab.h"

namespace brivane::color {

struct GenericParams {
    std::string_view name = GENERIC_CMYK_NAME;
    Cmyk4 dot_gain = {0.20f, 0.20f, 0.20f, 0.22f};
    // Lab of the Neugebauer primaries W, C, M, CM, Y, CY, MY, CMY (bit 0 cyan, 1 magenta, 2 yellow).
    std::array<Vec3, 8> primaries = {{
        {93.0f, -0.5f, 2.5f},
        {55.0f, -37.0f, -50.0f},
        {48.0f, 74.0f, -3.0f},
        {24.0f, 22.0f, -46.0f},
        {89.0f, -5.0f, 93.0f},
        {50.0f, -65.0f, 27.0f},
        {47.0f, 68.0f, 48.0f},
        {24.0f, 1.0f, 0.0f},
    }};
    Vec3 black = {19.0f, 0.5f, 0.5f};
    float ink_limit = 3.0f;
    float gcr_start = 0.1f;
    float gcr_amount = 0.95f;
    float gcr_exponent = 1.25f;
};

// Gamut-boundary descriptor: 51 lightness rows (L* = 2·row) by 72 hue bins of 5 degrees.
struct Gbd {
    static constexpr int ROWS = 51;
    static constexpr int BINS = 72;
    std::array<float, ROWS * BINS> chroma{};
    std::array<float, BINS> cusp_l{};
};

class GenericCmyk {
public:
    explicit GenericCmyk(const GenericParams& params);

    const GenericParams& params() const { return params_; }
    const std::array<Vec3, 8>& xyz() const { return xyz_; }
    const std::array<Vec3, 8>& xyz_k() const { return xyz_k_; }
    const Vec3& white() const { return white_; }
    const Vec3& black_point() const { return black_point_; }

    // Forward model: absolute XYZ (D50) of inks; inputs are clamped to 0..1.
    Vec3 to_xyz(const Cmyk4& cmyk) const;
    // Lab of the inks relative to the paper (paper = L 100, a 0, b 0).
    Vec3 to_lab_rel(const Cmyk4& cmyk) const;
    // Media-relative XYZ (paper maps to the D50 white) and Lab of a model XYZ.
    Vec3 media_relative_xyz(const Vec3& xyz) const;
    Vec3 media_relative_lab(const Vec3& xyz) const;
    // Inverse model: inks for a media-relative Lab colour.
    Cmyk4 separate(const Vec3& lab) const;
    // C, M, Y at a fixed black for a target Lab, by damped least squares from a start point.
    Vec3 solve_cmy(const Vec3& target, const Vec3& start, float k) const;
    // Prepares a Lab colour for `separate` under an intent (absolute Lab for AbsoluteColorimetric).
    Vec3 gamut_map(const Vec3& lab, Intent intent, bool bpc) const;
    // CIEDE2000 between a Lab colour and its printed reproduction.
    float gamut_error(const Vec3& lab) const;
    // Largest printable chroma at a lightness and hue (degrees), from the boundary table.
    float max_chroma(float l, float hue) const;
    // The boundary table, sampled on first use.
    const Gbd& gbd() const;

private:
    GenericParams params_;
    std::array<Vec3, 8> xyz_{};
    std::array<Vec3, 8> xyz_k_{};
    Vec3 white_{};
    Vec3 black_point_{};
    mutable std::once_flag gbd_once_;
    mutable std::unique_ptr<Gbd> gbd_;
};

namespace cms {
// The one process-wide generic press model, built from the built-in parameters on first use.
std::shared_ptr<const GenericCmyk> generic();
}  // namespace cms

}  // namespace brivane::color
