// New documents: the default settings and the page-size presets.
#include "doc/new_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brivane::doc {
namespace new_document_test {
namespace {

// Looks each name up with from_preset and compares size, units, intent and facing pages, then the
// settings that a preset leaves at their defaults.
TEST(NewDocument, Presets) {
    struct Case {
        std::string name;
        // An empty width means that the name must find no preset, and the remaining expected
        // values of that row are then not read.
        std::optional<double> width;
        double height = 0;
        geom::Unit units = geom::Unit::picas;
        Intent intent = Intent::Print;
    };
    // Letter case is ignored, so "A4" and "a4" give the same page, but spacing and signs must
    // match: "A4 " with a trailing space finds nothing, nor does "x" in place of the
    // multiplication sign.
    const Case cases[] = {
        {"Letter", 612, 792},
        {"letter - half", 396, 612},
        {"A4", 595.2755905511812, 841.8897637795277, geom::Unit::millimeters},
        {"a4", 595.2755905511812, 841.8897637795277, geom::Unit::millimeters},
        {"A3", 841.8897637795277, 1190.5511811023623, geom::Unit::millimeters},
        {"A5", 419.52755905511816, 595.2755905511812, geom::Unit::millimeters},
        {"B5", 498.8976377952756, 708.6614173228347, geom::Unit::millimeters},
        {"Business Card", 252, 144},
        {"Postcard", 432, 288},
        {"WEB 1920 \u00D7 1080", 1920, 1080, geom::Unit::pixels, Intent::Web},
        {"Mobile 390 \u00D7 844", 390, 844, geom::Unit::pixels, Intent::Mobile},
        {"Tablet 1024 \u00D7 1366", 1024, 1366, geom::Unit::pixels, Intent::Mobile},
        {"A4 ", std::nullopt},
        {" A4", std::nullopt},
        {"Web 1920 x 1080", std::nullopt},
        {"WEB 1920 \u00D7 1080 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = NewDocument::from_preset(c.name);
        // A fatal check, because the dereference of c.width below relies on both sides having a
        // value together.
        ASSERT_EQ(got.has_value(), c.width.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->width, *c.width) << c.name;
        EXPECT_EQ(got->height, c.height) << c.name;
        EXPECT_EQ(got->units, c.units) << c.name;
        EXPECT_EQ(got->intent, c.intent) << c.name;
        // Facing pages follow from the intent: Print rows expect them, Web and Mobile rows do not.
        EXPECT_EQ(got->facingPages, c.intent == Intent::Print) << c.name;
        // Everything else keeps the defaults.
        NewDocument rest = *got;
        rest.width = 612;
        rest.height = 792;
        rest.units = geom::Unit::picas;
        rest.intent = Intent::Print;
        rest.facingPages = true;
        EXPECT_EQ(rest.name, "Untitled-1");
        EXPECT_EQ(rest.pages, 1u);
        EXPECT_FALSE(rest.primaryTextFrame);
        EXPECT_EQ(rest.margins, (Margins{36, 36, 36, 36}));
    }
}

}  // namespace
}  // namespace new_document_test
}  // namespace brivane::doc
