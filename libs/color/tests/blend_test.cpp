/*
 * Walks BLEND_MODE_NAMES by index to prove that each name converts to the enumerator of the same
 * value and back, and that lookup refuses names differing in case or spacing.
 */
#include <gtest/gtest.h>

#include "color/blend.h"

namespace blend_test {

using namespace brivane::color;

TEST(BlendMode, NamesRoundTrip) {
    for (std::size_t i = 0; i < BLEND_MODE_NAMES.size(); ++i) {
        // Holds only while the table lists names in enumerator order from 0.
        const auto mode = static_cast<BlendMode>(i);
        EXPECT_EQ(blend_mode_from_name(to_string(mode)), mode);
    }
    EXPECT_EQ(to_string(BlendMode::ColorBurn), "ColorBurn");
    EXPECT_EQ(BlendMode{}, BlendMode::Normal);
}

TEST(BlendMode, NamesAreExact) {
    for (const char* bad : {"colorBurn", "Color Burn", "multiply", "", "NORMAL"})
        EXPECT_EQ(blend_mode_from_name(bad), std::nullopt) << bad;
}

}  // namespace blend_test
