/*
 * Derives the user-facing numbers from the four linear coefficients alone, taking the y scale from
 * the determinant so that it carries the sign of a mirroring.
 */
#include "geom/decompose.h"

#include <cmath>

namespace brivane::geom {

Decomposed decompose(const Affine& affine) {
    constexpr double TO_DEG = 57.29577951308232;
    const auto& m = affine.as_coeffs();
    const double a = m[0], b = m[1], c = m[2], d = m[3];
    const double sx = std::hypot(a, b);
    // The negated comparison also catches NaN, which then gives the zero result too.
    if (!(sx >= 1e-12)) return {};
    double rotation = std::atan2(-b, a) * TO_DEG;
    // Rounding can put a half turn at either end of the range; both are reported as 180.
    if (rotation <= -179.999999999) rotation = 180.0;
    const double det = a * d - b * c;
    const double sy = det / sx;
    const double shear = std::atan((a * c + b * d) / det) * TO_DEG;
    return {sx, sy, rotation, shear};
}

}  // namespace brivane::geom
