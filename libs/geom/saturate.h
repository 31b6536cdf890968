#pragma once
// Floating-point values as integers of a narrower type: NaN gives 0, values beyond the type's
// range give its minimum or maximum, everything else is truncated towards zero. Round first
// when rounding is wanted.

#include <cmath>
#include <concepts>
#include <limits>

namespace brivane::geom {

template <std::integral T>
constexpr T saturate_cast(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hi = double(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return T(v);
}

}  // namespace brivane::geom
