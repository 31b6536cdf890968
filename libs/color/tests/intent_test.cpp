/*
 * Checks the two ways of turning text into a rendering intent, a lenient one and an exact one, and
 * the wording of the error messages.
 */
#include <gtest/gtest.h>

#include "color/intent.h"

namespace intent_test {

using namespace brivane::color;

TEST(Intent, ParseIsLenient) {
    // Case, surrounding spaces and the separator between words don't matter, and the first word
    // alone is enough. Shortened words such as "abs", stray punctuation and empty text give no
    // value.
    const struct {
        const char* text;
        std::optional<Intent> want;
    } cases[] = {
        {"Perceptual", Intent::Perceptual},
        {" relative ", Intent::RelativeColorimetric},
        {"Relative_Colorimetric", Intent::RelativeColorimetric},
        {"Relative Colorimetric", Intent::RelativeColorimetric},
        {"relative-colorimetric", Intent::RelativeColorimetric},
        {"SATURATION", Intent::Saturation},
        {"absolute-colorimetric", Intent::AbsoluteColorimetric},
        {"ABSOLUTE_COLORIMETRIC", Intent::AbsoluteColorimetric},
        {"absolute", Intent::AbsoluteColorimetric},
        {"", std::nullopt},
        {"relativ", std::nullopt},
        {"abs", std::nullopt},
        {"perceptual.", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(intent::parse(c.text), c.want) << c.text;
}

TEST(Intent, NamesAreExact) {
    EXPECT_EQ(intent::name(Intent::RelativeColorimetric), "relativeColorimetric");
    // Exact names must match what `name` writes, so "Perceptual" and "relative" fail here although
    // the lenient parser takes both.
    EXPECT_EQ(intent::from_name("absoluteColorimetric"), Intent::AbsoluteColorimetric);
    EXPECT_EQ(intent::from_name("Perceptual"), std::nullopt);
    EXPECT_EQ(intent::from_name("relative"), std::nullopt);
}

TEST(CmsError, Messages) {
    // Each factory puts its own prefix in front of the text it is given and leaves that text
    // unchanged.
    EXPECT_EQ(CmsError::unknown_profile("Foo").message(), "unknown colour profile: Foo");
    EXPECT_EQ(CmsError::invalid_profile("bad tag").message(), "invalid ICC profile: bad tag");
    EXPECT_EQ(CmsError::unsupported("X is not an RGB profile").message(), "unsupported: X is not an RGB profile");
    EXPECT_EQ(CmsError::read_failed("/a: No such file").message(), "cannot read profile: /a: No such file");
}

}  // namespace intent_test
