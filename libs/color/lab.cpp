/*
 * Converts colours between Lab, D50 XYZ and display sRGB, and measures the CIEDE2000 difference of
 * two Lab colours. Each route between Lab and sRGB passes through XYZ, with the sRGB matrices
 * already adapted to D50, so no separate white adaptation takes place. The functions keep no
 * state.
 */
#include "color/lab.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivane::color::lab {

namespace {

// Colorant matrices of the sRGB primaries and D65 white adapted to D50 (Bradford).
constexpr float SRGB_TO_XYZ[3][3] = {
    {0.4360747f, 0.3850649f, 0.1430804f},
    {0.2225045f, 0.7168786f, 0.0606169f},
    {0.0139322f, 0.0971045f, 0.7141733f},
};
// Inverse of SRGB_TO_XYZ up to rounding; changing one matrix means recomputing the other.
constexpr float XYZ_TO_SRGB[3][3] = {
    {3.1338561f, -1.6168667f, -0.4906146f},
    {-0.9787684f, 1.9161415f, 0.0334540f},
    {0.0719453f, -0.2289914f, 1.4052427f},
};

float lab_f(float t) { return t > EPSILON ? std::cbrt(t) : (KAPPA * t + 16.0f) / 116.0f; }

// std::clamp lets NaN through, hence the separate test that turns it into black. The last checks
// snap values within rounding distance of the ends to exactly 0 or 1.
float encode(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    if (std::isnan(v)) v = 0.0f;
    float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    if (e > 0.99999f) return 1.0f;
    if (e < 0.000001f) return 0.0f;
    return e;
}

float decode(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

}  // namespace

// Undoes xyz_to_lab for the D50 white, with a straight line replacing the cube near black. For L =
// 50, fy = 66 / 116 = 0.569 and Y = 0.184.
Vec3 lab_to_xyz(const Vec3& lab) {
    float fy = (lab[0] + 16.0f) / 116.0f;
    float fx = fy + lab[1] / 500.0f;
    float fz = fy - lab[2] / 200.0f;
    float fx3 = fx * fx * fx, fz3 = fz * fz * fz;
    float x = D50_WHITE[0] * (fx3 > EPSILON ? fx3 : (116.0f * fx - 16.0f) / KAPPA);
    float y = lab[0] > 8.000001f ? fy * fy * fy : lab[0] / KAPPA;
    float z = D50_WHITE[2] * (fz3 > EPSILON ? fz3 : (116.0f * fz - 16.0f) / KAPPA);
    return {x, y, z};
}

Vec3 xyz_to_lab(const Vec3& xyz, const Vec3& white) {
    float fx = lab_f(xyz[0] / white[0]);
    float fy = lab_f(xyz[1] / white[1]);
    float fz = lab_f(xyz[2] / white[2]);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

// Channels are clipped one by one in encode, so a colour outside sRGB comes back changed, possibly
// in hue too.
Vec3 xyz_to_srgb(const Vec3& xyz) {
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        float v = XYZ_TO_SRGB[i][0] * xyz[0] + XYZ_TO_SRGB[i][1] * xyz[1] + XYZ_TO_SRGB[i][2] * xyz[2];
        out[i] = encode(v);
    }
    return out;
}

Vec3 lab_to_srgb(const Vec3& lab) { return xyz_to_srgb(lab_to_xyz(lab)); }

Vec3 srgb_to_lab(const Vec3& rgb) {
    Vec3 lin = {decode(rgb[0]), decode(rgb[1]), decode(rgb[2])};
    Vec3 xyz{};
    for (int i = 0; i < 3; ++i)
        xyz[i] = SRGB_TO_XYZ[i][0] * lin[0] + SRGB_TO_XYZ[i][1] * lin[1] + SRGB_TO_XYZ[i][2] * lin[2];
    // This white is the row sums of SRGB_TO_XYZ (0.4360747 + 0.3850649 + 0.1430804 = 0.96422), so
    // equal RGB values come out with a and b at zero, up to rounding.
    return xyz_to_lab(xyz, {0.96422f, 1.0f, 0.82521f});
}

float delta_e2000(const Vec3& lab1, const Vec3& lab2) {
    constexpr double pi = std::numbers::pi;
    constexpr double deg = 180.0 / pi;
    constexpr double rad = pi / 180.0;
    const double L1 = lab1[0], a1 = lab1[1], b1 = lab1[2];
    const double L2 = lab2[0], a2 = lab2[1], b2 = lab2[2];

    const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2);
    const double cbar = (c1 + c2) / 2.0;
    const double cbar7 = std::pow(cbar, 7.0);
    // Stretches a for weak colours: g is 0.5 at zero chroma and nears 0 as chroma grows. The 25^7
    // term also keeps the divisor above zero for two greys.
    const double g = 0.5 * (1.0 - std::sqrt(cbar7 / (cbar7 + std::pow(25.0, 7.0))));
    const double a1p = (1.0 + g) * a1, a2p = (1.0 + g) * a2;
    const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);

    auto hue = [&](double ap, double b) {
        if (ap == 0.0 && b == 0.0) return 0.0;
        double h = std::atan2(b, ap) * deg;
        if (h < 0.0) h += 360.0;
        // A tiny negative angle plus 360 can round to exactly 360, which belongs at 0.
        if (h >= 360.0) h -= 360.0;
        return h;
    };
    const double h1p = hue(a1p, b1), h2p = hue(a2p, b2);

    const double dLp = L2 - L1;
    const double dCp = c2p - c1p;
    double dhp = 0.0;
    // Takes the short way round the circle: hues 350 and 30 differ by -320, which becomes 40. If
    // either colour is grey, its hue has no meaning and the difference stays 0.
    if (c1p * c2p != 0.0) {
        dhp = h2p - h1p;
        if (dhp > 180.0) dhp -= 360.0;
        else if (dhp < -180.0) dhp += 360.0;
    }
    const double dHp = 2.0 * std::sqrt(c1p * c2p) * std::sin(dhp * rad / 2.0);

    const double Lbarp = (L1 + L2) / 2.0;
    const double Cbarp = (c1p + c2p) / 2.0;
    double hbarp;
    if (c1p * c2p == 0.0) {
        // A grey's hue is 0 here, so the sum is simply the other colour's hue.
        hbarp = h1p + h2p;
    } else if (std::abs(h1p - h2p) <= 180.0) {
        hbarp = (h1p + h2p) / 2.0;
    } else if (h1p + h2p < 360.0) {
        hbarp = (h1p + h2p + 360.0) / 2.0;
    } else {
        // For hues 350 and 30 this gives (380 - 360) / 2 = 10, the middle of the short arc, where
        // a plain mean would give 190.
        hbarp = (h1p + h2p - 360.0) / 2.0;
    }

    const double t = 1.0 - 0.17 * std::cos((hbarp - 30.0) * rad) + 0.24 * std::cos(2.0 * hbarp * rad) +
                     0.32 * std::cos((3.0 * hbarp + 6.0) * rad) - 0.20 * std::cos((4.0 * hbarp - 63.0) * rad);
    // Peaks at 30 degrees for a mean hue of 275 and fades quickly on both sides, so the chroma-hue
    // cross term rt matters mainly for blues.
    const double dtheta = 30.0 * std::exp(-std::pow((hbarp - 275.0) / 25.0, 2.0));
    const double cbarp7 = std::pow(Cbarp, 7.0);
    const double rc = 2.0 * std::sqrt(cbarp7 / (cbarp7 + std::pow(25.0, 7.0)));
    const double lm = (Lbarp - 50.0) * (Lbarp - 50.0);
    const double sl = 1.0 + 0.015 * lm / std::sqrt(20.0 + lm);
    const double sc = 1.0 + 0.045 * Cbarp;
    const double sh = 1.0 + 0.015 * Cbarp * t;
    const double rt = -std::sin(2.0 * dtheta * rad) * rc;

    const double tl = dLp / sl, tc = dCp / sc, th = dHp / sh;
    // The cross term can be negative, so rounding may push the sum just below zero, which
    // std::sqrt would turn into NaN.
    double sum = tl * tl + tc * tc + th * th + rt * tc * th;
    if (!(sum > 0.0)) sum = sum < 0.0 ? 0.0 : sum;  // keeps NaN as NaN, floors negatives
    return static_cast<float>(std::sqrt(sum));
}

}  // namespace brivane::color::lab
