/*
 * Checks how a placed graphic is scaled and positioned in its frame, and how its record reads from
 * and writes to JSON. The fitting test runs a table of graphics, frames and modes through
 * fitted(), which yields a transform or nothing, and a second test pushes the same method past the
 * range of double. The JSON test reads a minimal record, compares refused inputs with their
 * messages, and sends a fully set record out and back. The tests share one small builder and no
 * state, so their order does not matter.
 */
#include "doc/item/graphic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "item_test_util.h"

namespace item_graphic_test {

using namespace brivane::doc;
using brivane::geom::Affine;
using brivane::geom::Rect;
using namespace item_test;

namespace {

// The defaults describe an uncropped graphic with an identity transform and alignment 4, the
// centre of a 3 by 3 grid numbered row by row from 0 at top left to 8 at bottom right.
Graphic graphic(double w, double h, Affine xf = {}, std::uint8_t align = 4, std::array<double, 4> crop = {}) {
    Graphic g;
    g.asset = AssetId(1);
    g.size = {w, h};
    g.xf = xf;
    g.fitAlign = align;
    g.crop = crop;
    return g;
}

}  // namespace

TEST(Graphic, Fitted) {
    struct Case {
        const char* what;
        Graphic g;
        Rect frame;
        Fitting mode;
        std::optional<Affine> want;
    };
    const Rect box(0, 0, 200, 200);
    // Maps (x, y) to (-y, x), so the 100 by 50 content covers x from -50 to 0 and y from 0 to 100.
    // Its centre (-25, 50) has to move by (125, 50) to reach the frame centre (100, 100).
    const Affine quarter(0, 1, -1, 0, 0, 0);
    // With 100 by 50 in 200 by 200 the axis scales are 2 and 4. Filling takes the larger, so the
    // width becomes 400 and the spare -200 is halved to -100. Fitting takes the smaller, which
    // leaves 100 of height and centres with 50 above. Stretching uses both scales and leaves no
    // spare space to align in. An alignment above 8 keeps its column, align % 3, and lands in the
    // bottom row: 9 gives x 0, and 13 gives x 45, half of 100 - 10.
    const std::vector<Case> cases{
        {"fill", graphic(100, 50), box, Fitting::FillProportionally, Affine(4, 0, 0, 4, -100, 0)},
        {"fit", graphic(100, 50), box, Fitting::FitProportionally, Affine(2, 0, 0, 2, 0, 50)},
        {"fit top left", graphic(100, 50, {}, 0), box, Fitting::FitProportionally, Affine(2, 0, 0, 2, 0, 0)},
        {"fit bottom right", graphic(100, 50, {}, 8), box, Fitting::FitProportionally, Affine(2, 0, 0, 2, 0, 100)},
        {"stretch", graphic(100, 50), box, Fitting::FitContentToFrame, Affine(2, 0, 0, 4, 0, 0)},
        {"stretch ignores align", graphic(100, 50, {}, 8), box, Fitting::FitContentToFrame, Affine(2, 0, 0, 4, 0, 0)},
        {"centre turned", graphic(100, 50, quarter), box, Fitting::CenterContent, Affine(0, 1, -1, 0, 125, 50)},
        {"centre keeps scale", graphic(10, 10, Affine(2, 0, 0, 2, 7, 7)), Rect(0, 0, 100, 100),
         Fitting::CenterContent, Affine(2, 0, 0, 2, 40, 40)},
        {"crop grows the area", graphic(100, 100, {}, 0, {10, 10, 10, 10}), Rect(0, 0, 100, 100),
         Fitting::FitContentToFrame, Affine(1.2, 0, 0, 1.2, -10, -10)},
        {"crop leaves no height", graphic(100, 100, {}, 4, {-60, 0, -60, 0}), Rect(0, 0, 100, 100),
         Fitting::FitProportionally, std::nullopt},
        {"zero width", graphic(0, 50), box, Fitting::FitProportionally, std::nullopt},
        {"zero box", graphic(100, 50), Rect(), Fitting::FillProportionally, std::nullopt},
        {"none", graphic(100, 50), box, Fitting::None, std::nullopt},
        {"align 9 is bottom left", graphic(10, 10, {}, 9), Rect(0, 0, 100, 100), Fitting::CenterContent,
         Affine(1, 0, 0, 1, 0, 90)},
        {"align 13 is bottom centre", graphic(10, 10, {}, 13), Rect(0, 0, 100, 100), Fitting::CenterContent,
         Affine(1, 0, 0, 1, 45, 90)},
    };
    for (const Case& c : cases) {
        auto got = c.g.fitted(c.frame, c.mode);
        // The two optionals must agree before either is dereferenced. ASSERT_EQ leaves the test on
        // a mismatch, so the remaining rows are not run then.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(got->m[i], c.want->m[i], 1e-9) << c.what << " coefficient " << i;
        }
    }
}

TEST(Graphic, FittedStaysFinite) {
    // A tiny natural size in a huge box overflows the scale: no transform rather than infinity.
    const double big = std::numeric_limits<double>::max();
    EXPECT_FALSE(graphic(1e-300, 1e-300).fitted(Rect(0, 0, big, big), Fitting::FitProportionally));
    // Only the horizontal scale overflows here, 1e10 / 1e-300 = 1e310, while the vertical one is
    // 1: one bad axis is enough to give no transform.
    EXPECT_FALSE(graphic(1e-300, 1).fitted(Rect(0, 0, 1e10, 1), Fitting::FitContentToFrame));
    // The scale stays 1, but the frame is twice the largest double wide, so the overflow comes
    // from the position instead.
    EXPECT_FALSE(graphic(10, 10, Affine(1, 0, 0, 1, big, 0)).fitted(Rect(-big, 0, big, 10), Fitting::CenterContent));
}

TEST(Graphic, Json) {
    // The three keys given are the required ones. The writer puts out all six, with whole numbers
    // in size, xf and crop written as 100.0.
    const Graphic min = read_ok<Graphic>(R"({"asset": 3, "size": [100, 50], "xf": [1, 0, 0, 1, 5, 6]})");
    EXPECT_EQ(min.asset, AssetId(3));
    EXPECT_EQ(min.autoFit, Fitting::None);
    EXPECT_EQ(min.fitAlign, 4);
    EXPECT_EQ(min.crop, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(file_text(min),
              R"({"asset":3,"size":[100.0,50.0],"xf":[1.0,0.0,0.0,1.0,5.0,6.0],"autoFit":"none","fitAlign":4,)"
              R"("crop":[0.0,0.0,0.0,0.0]})");

    struct Case {
        const char* json;
        const char* message;
    };
    // Too few elements are reported with the length expected, too many only as "fewer". The array
    // form of the record takes asset, size, xf, autoFit, fitAlign and crop in that order. fitAlign
    // is a u8, so 256 is the first value above its range.
    const std::vector<Case> cases{
        {R"({"size": [1, 1], "xf": [1, 0, 0, 1, 0, 0]})", "missing field `asset`"},
        {R"({"asset": 1, "xf": [1, 0, 0, 1, 0, 0]})", "missing field `size`"},
        {R"({"asset": 1, "size": [1, 1]})", "missing field `xf`"},
        {R"([1, [1, 1]])", "invalid length 2, expected struct Graphic with 6 elements"},
        {R"([1, [1, 1], [1, 0, 0, 1, 0, 0], "none", 4, [0, 0, 0, 0], 7])",
         "invalid length 7, expected fewer elements in array"},
        {R"("g")", "invalid type: string \"g\", expected struct Graphic"},
        {R"({"asset": 1, "size": [1], "xf": [1, 0, 0, 1, 0, 0]})", "invalid length 1, expected an array of length 2"},
        {R"({"asset": 1, "size": [1, 2, 3], "xf": [1, 0, 0, 1, 0, 0]})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"asset": 1, "size": [1, 1], "xf": [1, 0, 0, 1, 0]})", "invalid length 5, expected an array of length 6"},
        {R"({"asset": 1, "size": [1, 1], "xf": [1, 0, 0, 1, 0, 0, 0]})",
         "invalid length 7, expected fewer elements in array"},
        {R"({"asset": 1, "size": [1, 1], "xf": [1, 0, 0, 1, 0, 0], "crop": [0, 0, 0]})",
         "invalid length 3, expected an array of length 4"},
        {R"({"asset": 1, "size": [1, 1], "xf": [1, 0, 0, 1, 0, 0], "fitAlign": 256})",
         "invalid value: integer `256`, expected u8"},
        {R"({"asset": 1, "size": [1, 1], "xf": [1, 0, 0, 1, 0, 0], "autoFit": "fill"})",
         "unknown variant `fill`, expected one of `none`, `fillProportionally`, `fitProportionally`, "
         "`fitContentToFrame`, `centerContent`"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<Graphic>(c.json), c.message) << c.json;

    // 255 is the largest fitAlign. It must come back unchanged although it lies outside the 0 to 8
    // grid, as reading does not normalise it.
    Graphic full = graphic(12.5, 7, Affine(0, 1, -1, 0, 3, 4), 255, {1, -2, 3, 4});
    full.autoFit = Fitting::CenterContent;
    expect_round_trip(full);
    // The array may stop after xf, the last required field. The identity in the JSON equals the
    // default transform, which is why xf is not set here.
    Graphic short_form;
    short_form.asset = AssetId(9);
    short_form.size = {1, 2};
    EXPECT_EQ(read_ok<Graphic>(R"([9, [1, 2], [1, 0, 0, 1, 0, 0]])"), short_form);
}

}  // namespace item_graphic_test
