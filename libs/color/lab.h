#pragma once
// Profile-free conversions between CIE Lab, CIE XYZ (both relative to the D50 white of the
// ICC connection space) and sRGB, and the CIEDE2000 colour difference.

#include <array>

namespace brivane::color {

using Vec3 = std::array<float, 3>;   // Lab, XYZ or RGB triple
using Cmyk4 = std::array<float, 4>;  // C, M, Y, K ink coverage, 0 to 1

namespace lab {

inline constexpr Vec3 D50_WHITE = {0.96422f, 1.0f, 0.82521f};
inline constexpr float EPSILON = 0.008856452f;
inline constexpr float KAPPA = 903.2963f;

// Lab (D50) to XYZ (D50).
Vec3 lab_to_xyz(const Vec3& lab);
// XYZ to Lab against the given white (D50 unless a paper white is given).
Vec3 xyz_to_lab(const Vec3& xyz, const Vec3& white = D50_WHITE);

// Display sRGB of a Lab colour, every channel within 0 to 1.
Vec3 lab_to_srgb(const Vec3& lab);
// Lab of an sRGB colour; the input is not clamped.
Vec3 srgb_to_lab(const Vec3& rgb);
// Display sRGB of an XYZ colour, every channel within 0 to 1.
Vec3 xyz_to_srgb(const Vec3& xyz);
// CIEDE2000 with kL = kC = kH = 1, computed in double precision; symmetric.
float delta_e2000(const Vec3& lab1, const Vec3& lab2);

}  // namespace lab
}  // namespace brivane::color
