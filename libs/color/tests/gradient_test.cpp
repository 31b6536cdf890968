/*
 * Covers gradients from stops to sampled colour, and their JSON form. A stop holds offset, colour,
 * opacity and the midpoint of the segment that follows it. expanded_stops turns an off-centre
 * midpoint into an extra stop, while sample applies the midpoint directly; both put the half-way
 * blend at the midpoint. Sorting has to cope with equal, signed-zero and NaN offsets. The JSON
 * tests pin down key order, defaults, accepted alternative shapes and the exact text of each
 * refusal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/gradient.h"
#include "color/swatch.h"
#include "json/record.h"

namespace gradient_test {

using namespace brivane;
using namespace brivane::color;

namespace {

// Only the first stop's midpoint varies, since no segment follows the last stop. The opacities 1
// and 0.5 differ so that blending them shows up in results.
Gradient red_blue(float midpoint) {
    Gradient g;
    g.stops = {{0, Color::rgb(1, 0, 0), 1, midpoint}, {1, Color::rgb(0, 0, 1), 0.5f, 0.5f}};
    return g;
}

void expect_rgb(const Color& c, float r, float g, float b) {
    // A colour in another model leaves the helper here, before the null pointer would be read.
    ASSERT_NE(c.as_rgb(), nullptr);
    EXPECT_NEAR(c.as_rgb()->r, r, 1e-6f);
    EXPECT_NEAR(c.as_rgb()->g, g, 1e-6f);
    EXPECT_NEAR(c.as_rgb()->b, b, 1e-6f);
}

}  // namespace

TEST(Gradient, ExpandedStops) {
    EXPECT_EQ(red_blue(0.5f).expanded_stops().size(), 2u);
    // A midpoint within a small distance of 0.5 counts as centred and adds no stop: 0.0004 away is
    // ignored, 0.002 away is not.
    EXPECT_EQ(red_blue(0.5004f).expanded_stops().size(), 2u);
    EXPECT_EQ(red_blue(0.502f).expanded_stops().size(), 3u);
    const auto e = red_blue(0.25f).expanded_stops();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], (ExpandedStop{Color::rgb(1, 0, 0), 0, 1}));
    // The extra stop sits at 0 + 0.25 * (1 - 0) and carries the half-way blend: red and blue at
    // 0.5, opacity (1 + 0.5) / 2 = 0.75.
    EXPECT_EQ(e[1].offset, 0.25f);
    expect_rgb(e[1].color, 0.5f, 0, 0.5f);
    EXPECT_NEAR(e[1].opacity, 0.75f, 1e-6f);
    EXPECT_EQ(e[2], (ExpandedStop{Color::rgb(0, 0, 1), 1, 0.5f}));
    // Midpoints 0 and 1 place the extra stop unclamped and blend with 0.01 / 0.99.
    const auto zero = red_blue(0).expanded_stops();
    ASSERT_EQ(zero.size(), 3u);
    EXPECT_EQ(zero[1].offset, 0.0f);
    EXPECT_EQ(zero[1].color, Color::rgb(1, 0, 0));  // at the first offset: the stop itself
    const auto one = red_blue(1).expanded_stops();
    EXPECT_EQ(one[1].offset, 1.0f);
    expect_rgb(one[1].color, 0, 0, 1);
    EXPECT_TRUE(Gradient{}.expanded_stops().empty());
}

TEST(Gradient, Sample) {
    const Gradient g = red_blue(0.25f);
    // u is the blend weight of the second stop. Up to the midpoint it is 0.5 * p / 0.25, so 0.125
    // gives 0.25; beyond it, 0.5 + 0.5 * (p - 0.25) / 0.75, so 0.625 gives 0.75.
    const struct { float p, u; } cases[] = {{0.125f, 0.25f}, {0.625f, 0.75f}, {0.25f, 0.5f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        auto [color, opacity] = g.sample(c.p);
        expect_rgb(color, 1 - c.u, 0, c.u);
        EXPECT_NEAR(opacity, 1 - 0.5f * c.u, 1e-6f);
    }
    Gradient cmyk;
    cmyk.stops = {{0.2f, Color::cmyk(0, 1, 0, 0), 0.7f, 0.5f}, {0.8f, Color::gray(1), 1, 0.5f}};
    // Positions outside the stops take the nearest end stop unchanged, in its own colour model.
    EXPECT_EQ(cmyk.sample(0.1f), std::make_pair(Color::cmyk(0, 1, 0, 0), 0.7f));
    EXPECT_EQ(cmyk.sample(0.2f), std::make_pair(Color::cmyk(0, 1, 0, 0), 0.7f));
    EXPECT_EQ(cmyk.sample(0.9f), std::make_pair(Color::gray(1), 1.0f));
    // NaN takes the last stop rather than spreading into the colour.
    EXPECT_EQ(cmyk.sample(NAN), std::make_pair(Color::gray(1), 1.0f));
    // Between stops of different models the blend is made in RGB.
    EXPECT_NE(cmyk.sample(0.5f).first.as_rgb(), nullptr);
    // With no stops the answer is opaque black.
    EXPECT_EQ(Gradient{}.sample(0.5f), std::make_pair(Color::rgb(0, 0, 0), 1.0f));
    // Two stops at one offset: the position falls in the segment ending at the first of them.
    Gradient twin;
    twin.stops = {
        {0, Color::rgb(1, 1, 1), 1, 0.5f}, {0.5f, Color::rgb(1, 0, 0), 1, 0.5f}, {0.5f, Color::rgb(0, 1, 0), 1, 0.5f}};
    expect_rgb(twin.sample(0.5f).first, 1, 0, 0);
    // Stops closer than 0.000001 blend over 0.000001.
    Gradient close;
    close.stops = {{0.5f, Color::rgb(0, 0, 0), 1, 0.5f}, {0.5f + 2e-7f, Color::rgb(1, 1, 1), 1, 0.5f}};
    // Worked out in float like the sampled position: 0.5f + 1e-7f lands near 0.5 + 1.19e-7, so t
    // is about 0.119, not 0.1. Dividing by the real gap of about 1.79e-7 would give roughly 0.67.
    const float t = ((0.5f + 1e-7f) - 0.5f) / 0.000001f;
    EXPECT_NEAR(close.sample(0.5f + 1e-7f).first.as_rgb()->r, t, 1e-3f);
}

TEST(Gradient, SortIsStableInTotalOrder) {
    Gradient g;
    g.stops = {{0.5f, Color::gray(0.1f), 1, 0.5f},
               {0.0f, Color::gray(0.2f), 1, 0.5f},
               {0.5f, Color::gray(0.3f), 1, 0.5f},
               {-0.0f, Color::gray(0.4f), 1, 0.5f},
               {std::nanf(""), Color::gray(0.5f), 1, 0.5f},
               {-std::nanf(""), Color::gray(0.6f), 1, 0.5f},
               {-1, Color::gray(0.7f), 1, 0.5f}};
    // A plain less-than is no valid ordering once NaN is present, and it would treat -0 and +0 as
    // equal, leaving 0.2 ahead of 0.4.
    g.sort();
    // Each gray value marks one stop. The order is negative NaN, -1, -0, +0, the two stops at 0.5
    // as they were entered, then positive NaN.
    const float order[] = {0.6f, 0.7f, 0.4f, 0.2f, 0.1f, 0.3f, 0.5f};
    for (std::size_t i = 0; i < g.stops.size(); ++i) EXPECT_EQ(g.stops[i].color.as_gray()->k, order[i]) << i;
    // Comparing with == cannot tell -0 from +0, so the sign bit is checked.
    EXPECT_TRUE(std::signbit(g.stops[2].offset));
}

TEST(GradientJson, WritesAndReads) {
    Gradient g = red_blue(0.25f);
    g.kind = GradientKind::Freeform;
    // Compact text sorts keys by name, which puts "b" before "model" and "midpoint" before
    // "offset". File text starts a stop with "offset" instead, so the two writers must not share
    // an ordering.
    EXPECT_EQ(
        json::to_compact_text(g),
        R"({"kind":"Freeform","stops":[{"color":{"b":0.0,"g":0.0,"model":"rgb","r":1.0},"midpoint":0.25,"offset":0.0,"opacity":1.0},{"color":{"b":1.0,"g":0.0,"model":"rgb","r":0.0},"midpoint":0.5,"offset":1.0,"opacity":0.5}]})");
    EXPECT_TRUE(json::to_file_text(g).value().starts_with(
        "{\n  \"kind\": \"Freeform\",\n  \"stops\": [\n    {\n      \"offset\": 0.0,"));
    EXPECT_EQ(json::from_text<Gradient>(json::to_file_text(g).value()), g);

    auto radial = json::from_text<Gradient>(
        R"({"kind": "Radial", "stops": [{"offset": 0, "color": {"model": "gray", "k": 0}}]})");
    ASSERT_TRUE(radial);
    EXPECT_EQ(radial->kind, GradientKind::Radial);
    // Opacity and midpoint may be left out and then default to 1 and 0.5; offset and color are
    // required.
    EXPECT_EQ(radial->stops[0].opacity, 1.0f);
    EXPECT_EQ(radial->stops[0].midpoint, 0.5f);
    // A struct may also be written as an array, with its values in field order: kind, then stops.
    auto empty = json::from_text<Gradient>(R"(["Linear", []])");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->stops.empty());
    // A kind may be a map with one key, provided that its value is null.
    EXPECT_EQ(json::from_text<Gradient>(R"({"kind": {"Radial": null}, "stops": []})")->kind, GradientKind::Radial);
}

TEST(GradientJson, Refusals) {
    const std::string kinds = "one of `Linear`, `Radial`, `Freeform`";
    // Messages are compared in full, so their wording and backquotes are fixed behaviour. Variant
    // names match with case, and a number in quotes is not accepted as an f32.
    const struct {
        const char* json;
        std::string message;
    } cases[] = {
        {R"({"kind": "linear", "stops": []})", "unknown variant `linear`, expected " + kinds},
        {R"({"kind": "Linear"})", "missing field `stops`"},
        {R"({"stops": []})", "missing field `kind`"},
        {"3", "invalid type: integer `3`, expected struct Gradient"},
        {R"(["Linear"])", "invalid length 1, expected struct Gradient with 2 elements"},
        {R"({"kind": "Linear", "stops": {}})", "invalid type: map, expected a sequence"},
        {R"({"kind": "Linear", "stops": [{"offset": 0}]})", "missing field `color`"},
        {R"({"kind": "Linear", "stops": [{"color": {"model": "gray", "k": 0}}]})", "missing field `offset`"},
        {R"({"kind": "Linear", "stops": [[0]]})", "invalid length 1, expected struct GradientStop with 4 elements"},
        {R"({"kind": "Linear", "stops": [5]})", "invalid type: integer `5`, expected struct GradientStop"},
        {R"({"kind": "Linear", "stops": [{"offset": "0", "color": {"model": "gray", "k": 0}}]})",
         "invalid type: string \"0\", expected f32"},
        {R"({"kind": 1, "stops": []})", "invalid type: integer `1`, expected string or map"},
        {R"({"kind": {}, "stops": []})", "invalid value: map, expected map with a single key"},
        {R"({"kind": {"Linear": 2}, "stops": []})", "invalid type: integer `2`, expected unit"},
    };
    for (const auto& c : cases) {
        auto r = json::from_text<Gradient>(c.json);
        // Stops the test if the text parses after all, since there would be no error to read.
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().message(), c.message) << c.json;
    }
    // Inside a swatch (buffered content) over-long arrays name the expected count.
    const struct {
        const char* json;
        std::string message;
    } in_swatch[] = {
        {R"({"kind": "gradient", "gradient": ["Linear", [], 1]})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind": "gradient", "gradient": ["Linear", [[0, ["gray", 0], 1, 0.5, 9]]]})",
         "invalid length 5, expected 4 elements in sequence"},
    };
    // The second case hides the fault one level down: the stop has five entries, and its colour is
    // itself an array, so the length check must work at each depth.
    for (const auto& c : in_swatch) {
        auto r = json::from_text<SwatchValue>(c.json);
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().message(), c.message) << c.json;
    }
}

}  // namespace gradient_test
