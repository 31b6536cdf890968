/*
 * Checks that SVG text parses to the expected size and renders to RGBA pixels. The tests build a
 * document with the small helper below, pass its bytes to svg_tree or render_svg, then look at
 * sizes, single pixels or alpha counts. They share no state; only the last one starts threads.
 */
#include "images/svg.h"

#include <gtest/gtest.h>

#include <thread>

#include "fixtures.h"

namespace svg_test {

using namespace brivane::images;
using fixtures::bytes_of;

namespace {

std::string svg(std::string_view attributes, std::string_view body = "") {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + std::string(attributes) + ">" + std::string(body) + "</svg>";
}

}  // namespace

TEST(Svg, DocumentSize) {
    const struct {
        const char* what;
        std::string text;
        // An empty size means that svg_tree must refuse the text. The units case counts 96 pixels
        // to the inch, so 1in by 2in gives 96 by 192.
        std::optional<std::pair<float, float>> size;
    } cases[] = {
        {"width and height", svg("width='100' height='50'"), std::pair{100.0f, 50.0f}},
        {"units", svg("width='1in' height='2in'"), std::pair{96.0f, 192.0f}},
        {"view box only", svg("viewBox='0 0 40 30'"), std::pair{40.0f, 30.0f}},
        {"neither", svg(""), std::pair{100.0f, 100.0f}},
        {"not XML", "<svg", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto tree = svg_tree(bytes_of(c.text));
        ASSERT_EQ(tree.has_value(), c.size.has_value()) << c.what;
        if (!tree) continue;
        EXPECT_FLOAT_EQ(tree->width, c.size->first) << c.what;
        EXPECT_FLOAT_EQ(tree->height, c.size->second) << c.what;
    }
}

TEST(Svg, RenderScalesToTheLongerSide) {
    // The longer side, 200, grows to 3000, a scale of 15, so the rectangle covers x from 1500 to
    // 3000: x = 100 is empty and x = 2000 is red.
    const auto file = bytes_of(svg("width='200' height='100'", "<rect x='100' y='0' width='100' height='100' fill='#ff0000' fill-opacity='0.5'/>"));
    auto img = render_svg(file, 3000);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 3000u);
    EXPECT_EQ(img->height, 1500u);
    EXPECT_EQ(fixtures::at(img->pixels, 3000, 100, 700), (fixtures::Pixel{0, 0, 0, 0}));
    const auto half = fixtures::at(img->pixels, 3000, 2000, 700);  // premultiplied half-red
    EXPECT_NEAR(half.r, 128, 1);
    EXPECT_NEAR(half.a, 128, 1);
    EXPECT_EQ(half.g, 0);

    // At this scale the height would be 1 × 10 / 1000 = 0.01 pixel.
    auto tiny = render_svg(bytes_of(svg("width='1000' height='1'")), 10);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->height, 1u) << "never below one pixel";
    EXPECT_FALSE(render_svg(bytes_of("<svg"), 100));
}

TEST(Svg, TextUsesTheProgramFonts) {
    // Text in a family no system has still draws, with the default family.
    const auto file = bytes_of(svg("width='200' height='60'",
                                   "<text x='5' y='45' font-family='No Such Family' font-size='40'>Hamburg</text>"));
    auto img = render_svg(file, 200);
    ASSERT_TRUE(img);
    std::size_t inked = 0;
    // Starts at byte 3 and steps by 4, so it counts pixels whose alpha is not zero.
    for (std::size_t i = 3; i < img->pixels.size(); i += 4) inked += img->pixels[i] != 0;
    EXPECT_GT(inked, 200u);
}

TEST(Svg, DrawsOnSeveralThreads) {
    const auto file = bytes_of(svg("width='20' height='20'", "<text y='15' font-family='serif'>Ag</text><circle r='5'/>"));
    std::vector<std::thread> threads;
    std::atomic<int> drawn{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) drawn += render_svg(file, 64).has_value();
        });
    }
    // Joining first makes the count final: 4 threads × 5 renders = 20.
    for (auto& t : threads) t.join();
    EXPECT_EQ(drawn, 20);
}

}  // namespace svg_test
