#pragma once
// Checking a rectangle side by side, each within `tolerance`, the case named in the message.

#include <string>

#include <gtest/gtest.h>

#include "geom/primitives.h"

namespace brivane::engine::testing {

inline void expect_rect(const geom::Rect& got, const geom::Rect& want, const std::string& what,
                        double tolerance = 1e-9) {
    EXPECT_NEAR(got.x0, want.x0, tolerance) << what;
    EXPECT_NEAR(got.y0, want.y0, tolerance) << what;
    EXPECT_NEAR(got.x1, want.x1, tolerance) << what;
    EXPECT_NEAR(got.y1, want.y1, tolerance) << what;
}

}  // namespace brivane::engine::testing
