/*
 * Checks the separation and proof passes on tiny images whose pixels can be worked out by hand. A
 * helper wraps a premultiplied pixel as a 1 by 1 image, the pass under test rewrites that image in
 * place, and the result is compared with the expected bytes. The region tests use lookup tables
 * built here, so each expected colour follows from known entries; the last test runs on a default
 * setup and so pins down little beyond alpha.
 */
#include "render/proof.h"

#include <string>

#include <gtest/gtest.h>

#include "color/proof.h"
#include "fixtures.h"
#include "render/renderer.h"

namespace proof_test {

using namespace brivane::render;
using fixtures::Px;

namespace {

Rendered one(Px p) {
    return Rendered{{std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b), std::uint8_t(p.a)}, 1, 1};
}

// A table that shows every colour as it is.
brivane::color::ProofLut identity() {
    brivane::color::ProofLut lut;
    // The first channel varies slowest and the third fastest. Steps of 1/16 put the seventeenth
    // node exactly on 1.0, so both ends of the range are real table entries.
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
            for (int k = 0; k < 17; ++k) lut.table.push_back({i / 16.0f, j / 16.0f, k / 16.0f});
    return lut;
}

}  // namespace

TEST(Proof, SeparationView) {
    struct Case {
        std::string what;
        Px in;
        // Empty shows all inks together; a number picks one ink as grey, where 0 means full ink.
        std::optional<std::uint8_t> plate;
        bool warn;
        // Summed ink as a fraction, so 3 is 300 %. Only a sum above the limit is marked: {3, 0, 0}
        // gives black 1 - 3/255 = 0.988 plus full magenta and yellow, 2.988 in all, which 2.98
        // marks and 2.99 does not.
        float limit;
        Px want;
    };
    const Case cases[] = {
        {"transparent on white", {0, 0, 0, 0}, std::nullopt, false, 3, {255, 255, 255, 255}},
        {"transparent on a plate", {0, 0, 0, 0}, 2, false, 3, {255, 255, 255, 255}},
        {"red stays red", {255, 0, 0, 255}, std::nullopt, false, 3, {255, 0, 0, 255}},
        {"red on magenta", {255, 0, 0, 255}, 1, false, 3, {0, 0, 0, 255}},
        {"red on cyan", {255, 0, 0, 255}, 0, false, 3, {255, 255, 255, 255}},
        {"red over the limit", {255, 0, 0, 255}, std::nullopt, true, 1.5f, {230, 40, 40, 255}},
        {"black on black", {0, 0, 0, 255}, 3, false, 3, {0, 0, 0, 255}},
        {"black on yellow", {0, 0, 0, 255}, 2, false, 3, {255, 255, 255, 255}},
        {"plate 9 is black", {0, 0, 0, 255}, 9, false, 3, {0, 0, 0, 255}},
        {"very dark has no colour ink", {1, 1, 1, 255}, 0, true, 0.997f, {255, 255, 255, 255}},
        {"very dark covers about 0.996", {1, 1, 1, 255}, std::nullopt, true, 0.995f, {230, 40, 40, 255}},
        {"300 % marks nothing", {3, 0, 0, 255}, std::nullopt, true, 3.0f, {3, 0, 0, 255}},
        {"2.988 under 2.98", {3, 0, 0, 255}, std::nullopt, true, 2.98f, {230, 40, 40, 255}},
        {"2.988 over 2.99", {3, 0, 0, 255}, std::nullopt, true, 2.99f, {3, 0, 0, 255}},
        {"half grey over white", {64, 64, 64, 128}, std::nullopt, false, 3, {191, 191, 191, 255}},
    };
    for (const Case& c : cases) {
        Rendered img = one(c.in);
        // The view lays the pixel on white first, which makes the result opaque: the half grey
        // becomes 64 + (255 - 128) = 191.
        separation_view(img, c.plate, c.warn, c.limit);
        EXPECT_EQ(fixtures::at(img, 0, 0), c.want) << c.what;
    }
}

TEST(Proof, ProofPixelKeepsAlphaAndTransparency) {
    const auto lut = identity();
    struct Case {
        Px in, want;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 0}, {10, 20, 30, 0}},  // left alone, however odd
        {{64, 32, 0, 128}, {64, 32, 0, 128}},
        {{255, 128, 0, 255}, {255, 128, 0, 255}},
    };
    for (const Case& c : cases) {
        Rendered img = one(c.in);
        proof_region(img, lut, {0, 0, 1, 1});
        EXPECT_EQ(fixtures::at(img, 0, 0), c.want) << c.in;
    }
    // A table that maps everything to red re-premultiplies at the pixel's alpha.
    brivane::color::ProofLut red = lut;
    for (auto& v : red.table) v = {1, 0, 0};
    Rendered img = one({64, 32, 0, 128});
    // The far edge 0.5 rounds out to 1, so the pixel is covered, and the table's red of 1 times
    // alpha 128 gives 128.
    proof_region(img, red, {-5, -5, 0.5, 0.5});
    EXPECT_EQ(fixtures::at(img, 0, 0), (Px{128, 0, 0, 128})) << "the box is rounded outwards";
    Rendered outside = one({64, 32, 0, 128});
    // This box starts at the right and bottom edges of the image, so no pixel lies inside it.
    proof_region(outside, red, {1, 1, 5, 5});
    EXPECT_EQ(fixtures::at(outside, 0, 0), (Px{64, 32, 0, 128}));
}

TEST(Proof, ProofViewNeverChangesAlpha) {
    Rendered img{{0, 0, 0, 0, 200, 30, 30, 200, 0, 255, 0, 255}, 3, 1};
    brivane::color::ProofSetup setup;
    proof_view(img, setup);
    EXPECT_EQ(fixtures::at(img, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(fixtures::at(img, 1, 0).a, 200);
    EXPECT_EQ(fixtures::at(img, 2, 0).a, 255);
    EXPECT_LT(fixtures::at(img, 2, 0).g, 255) << "pure RGB green is out of the press gamut";
}

}  // namespace proof_test
