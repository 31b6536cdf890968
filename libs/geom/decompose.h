#pragma once
// Splits an affine transform into the numbers a user sees: scales, rotation and shear.

#include "geom/primitives.h"

namespace brivane::geom {

struct Decomposed {
    double scale_x = 0.0;
    double scale_y = 0.0;   // negative for a mirrored transform
    double rotation = 0.0;  // degrees, in (−180, 180]
    double shear = 0.0;     // degrees
    bool operator==(const Decomposed&) const = default;
};

// The translation plays no part; a degenerate transform (x scale below 1e-12) gives zeros.
Decomposed decompose(const Affine& affine);

}  // namespace brivane::geom
