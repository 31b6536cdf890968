/*
 * Checks how a page item's stroke reaches the pixels: dash and dot patterns, gap colours,
 * alignment, heads, named styles and the mapping to a raster stroke style. All but the last test
 * draw one item through the same helper, which builds a fresh document, lets the test's callback
 * adjust the stroke and renders the page. Probes then read single pixels at coordinates that equal
 * page points, or compare whole pixel buffers where the exact shape does not matter.
 */
#include "render/stroke.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "render/renderer.h"

namespace stroke_test {

using namespace brivane::render;
using namespace fixtures;

namespace {

// One stroked item (no fill) on a 100 × 100 page, drawn at 1 px/pt.
Rendered stroked(geom::PathData path, const std::function<void(doc::Stroke&)>& set) {
    // The callback runs after the red, 1-point defaults are set, so a test states just what
    // differs and may override the colour too.
    doc::Document d = document();
    add_spread(d, {page(0, 100, 100)});
    doc::Item item = rect_item(1, {}, "[None]");
    item.path = std::move(path);
    item.stroke.swatch = "Red";
    item.stroke.weight = 1;
    set(item.stroke);
    add(*d.spreads[0], item);
    return draw(d, 100, 100);
}

// On a pixel row's centre line, so that a 1-point line covers the row exactly.
geom::PathData horizontal() { return geom::shapes::line(10, 50.5, 90, 50.5); }
geom::PathData square() { return geom::shapes::rectangle({20, 20, 80, 80}); }

const Px RED{255, 0, 0, 255}, BLUE{0, 0, 255, 255}, NOTHING{0, 0, 0, 0};

}  // namespace

TEST(Stroke, DashesAndDots) {
    // Dash lengths are points, not multiples of the weight: from x 10 the pattern [6, 3] paints 10
    // to 16, leaves 16 to 19, paints 19 to 25 and leaves 25 to 28. Running it at weights 1 and 4
    // would show any scaling.
    for (double weight : {1.0, 4.0}) {
        const Rendered img = stroked(horizontal(), [&](doc::Stroke& s) {
            s.weight = weight;
            s.type = doc::StrokeType::Dashed{{6, 3}};
        });
        EXPECT_EQ(at(img, 12, 50), RED) << weight;
        EXPECT_EQ(at(img, 17, 50), NOTHING) << "3-point gaps at weight " << weight;
        EXPECT_EQ(at(img, 20, 50), RED) << weight;
        EXPECT_EQ(at(img, 26, 50), NOTHING) << weight;
    }
    const Rendered empty = stroked(horizontal(), [](doc::Stroke& s) { s.type = doc::StrokeType::Dashed{}; });
    EXPECT_EQ(at(empty, 17, 50), RED) << "an empty pattern is continuous";

    const Rendered dots = stroked(horizontal(), [](doc::Stroke& s) {
        s.weight = 4;
        s.type = doc::StrokeType::Dotted{};
    });
    // Centres lie two weights apart from the line's start, 10, 18, 26 and so on. Each dot reaches
    // 2 points to either side, so 12 to 16 is clear and pixel 14 falls in it.
    for (int x : {10, 18, 26, 34}) EXPECT_EQ(at(dots, x, 50), RED) << "a dot centred at " << x;
    for (int x : {14, 22, 30}) EXPECT_EQ(at(dots, x, 50), NOTHING) << x;
    EXPECT_EQ(at(dots, 18, 49), RED) << "round dots 4 points wide";
    EXPECT_EQ(at(dots, 18, 46), NOTHING);
}

TEST(Stroke, GapColour) {
    struct Case {
        std::string what;
        doc::StrokeType type;
        std::string gap;
        doc::StrokeAlign align;
        bool closed;
        Px in_gap;  // probed in the first gap of the line, or of the square's left edge
    };
    const Case cases[] = {
        {"centred dashes", doc::StrokeType::Dashed{{6, 3}}, "Blue", doc::StrokeAlign::Center, false, BLUE},
        {"no gap swatch", doc::StrokeType::Dashed{{6, 3}}, "[None]", doc::StrokeAlign::Center, false, NOTHING},
        {"solid never paints its gaps", doc::StrokeType::Solid{}, "Blue", doc::StrokeAlign::Center, false, RED},
        {"open path, any alignment", doc::StrokeType::Dashed{{6, 3}}, "Blue", doc::StrokeAlign::Inside, false, BLUE},
        {"inside on a closed path", doc::StrokeType::Dashed{{6, 3}}, "Blue", doc::StrokeAlign::Inside, true, NOTHING},
        {"outside on a closed path", doc::StrokeType::Dashed{{6, 3}}, "Blue", doc::StrokeAlign::Outside, true, NOTHING},
    };
    for (const Case& c : cases) {
        const Rendered img = stroked(c.closed ? square() : horizontal(), [&](doc::Stroke& s) {
            s.weight = 4;
            s.type = c.type;
            s.gapSwatch = c.gap;
            s.align = c.align;
        });
        // The square's path starts at its top left corner and runs right along the top edge.
        const Px got = c.closed ? at(img, 27, c.align == doc::StrokeAlign::Inside ? 22 : 18) : at(img, 17, 50);
        // On the square's top edge the first gap spans x 26 to 29. The 4-point band covers y 20 to
        // 24 when inside and 16 to 20 when outside, so pixels (27, 22) and (27, 18) sit in that
        // gap.
        EXPECT_EQ(got, c.in_gap) << c.what;
    }
}

TEST(Stroke, Alignment) {
    const Rendered inside = stroked(square(), [](doc::Stroke& s) {
        s.weight = 6;
        s.align = doc::StrokeAlign::Inside;
    });
    // The left edge is at x 20 and the band ends at 26, so pixels 20 and 25 are its first and last
    // columns.
    EXPECT_EQ(at(inside, 20, 50), RED);
    EXPECT_EQ(at(inside, 25, 50), RED) << "6 points inside";
    EXPECT_EQ(at(inside, 26, 50), NOTHING);
    EXPECT_EQ(at(inside, 19, 50), NOTHING) << "nothing outside";

    const Rendered outside = stroked(square(), [](doc::Stroke& s) {
        s.weight = 6;
        s.align = doc::StrokeAlign::Outside;
    });
    EXPECT_EQ(at(outside, 14, 50), RED);
    EXPECT_EQ(at(outside, 19, 50), RED);
    EXPECT_EQ(at(outside, 20, 50), NOTHING) << "the interior stays untouched";
    EXPECT_EQ(at(outside, 50, 50), NOTHING);

    const Rendered open = stroked(horizontal(), [](doc::Stroke& s) {
        s.weight = 6;
        s.align = doc::StrokeAlign::Inside;
    });
    // Centred on y 50.5, six points cover 47.5 to 53.5, so a row on each side of the line is
    // painted.
    EXPECT_EQ(at(open, 50, 48), RED) << "open paths are stroked centred";
    EXPECT_EQ(at(open, 50, 52), RED);

    // Striped kinds ignore the alignment.
    const Rendered striped = stroked(square(), [](doc::Stroke& s) {
        s.weight = 6;
        s.align = doc::StrokeAlign::Inside;
        s.type = doc::StrokeType::ThickThin{};
    });
    int outside_alpha = 0;
    // A 6-point band centred on x 20 starts at 17. Alpha is summed over several columns because
    // the stripes leave gaps whose place the test does not fix.
    for (std::uint32_t x = 16; x < 20; ++x) outside_alpha += at(striped, x, 50).a;
    EXPECT_GT(outside_alpha, 0) << "stripes centred on the path";
}

TEST(Stroke, HeadsAndStyles) {
    auto heads = [](doc::Stroke& s) {
        s.weight = 2;
        s.start = s.end = doc::Arrowhead::Triangle;
    };
    const Rendered closed_plain = stroked(square(), [](doc::Stroke& s) { s.weight = 2; });
    EXPECT_EQ(stroked(square(), heads).pixels, closed_plain.pixels) << "closed paths get no heads";
    const Rendered open_heads = stroked(horizontal(), heads);
    const Rendered open_plain = stroked(horizontal(), [](doc::Stroke& s) { s.weight = 2; });
    EXPECT_NE(open_heads.pixels, open_plain.pixels);
    int beside = 0;
    // The 2-point line ends at y 51.5, so alpha in row 53 can come from the head alone.
    for (std::uint32_t x = 75; x < 90; ++x) beside += at(open_heads, x, 53).a;
    EXPECT_GT(beside, 0) << "the head is wider than the line";

    const Rendered missing =
        stroked(horizontal(), [](doc::Stroke& s) { s.type = doc::StrokeType::Style{"No such style"}; });
    EXPECT_EQ(missing.pixels, stroked(horizontal(), [](doc::Stroke&) {}).pixels) << "drawn solid";
    EXPECT_EQ(at(stroked(horizontal(), [](doc::Stroke& s) { s.swatch = "Unknown"; }), 50, 50), NOTHING);
}

TEST(Stroke, BaseStyle) {
    doc::Stroke s;
    s.weight = 3;
    s.miterLimit = 7;
    s.join = doc::Join::Bevel;
    s.cap = doc::Cap::Projecting;
    const raster::StrokeStyle style = base_style(s);
    EXPECT_EQ(style.width, 3);
    EXPECT_EQ(style.miter_limit, 7);
    EXPECT_EQ(style.join, raster::Join::Bevel);
    // One cap in the document's stroke becomes the cap of both ends.
    EXPECT_EQ(style.start_cap, raster::Cap::Square);
    EXPECT_EQ(style.end_cap, raster::Cap::Square);
    EXPECT_TRUE(style.dashes.empty());
}

}  // namespace stroke_test
