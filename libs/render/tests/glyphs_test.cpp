/*
 * Checks the pictures that glyph_grid and text_line draw, by their sizes and by single pixels.
 * Each test draws with a font scope taken from the global database, and a helper then tells
 * whether a rectangle of the picture has ink. The size tests run tables of cases with zero, empty
 * and oversized input, while the others look at what becomes of characters the font lacks.
 */
#include "render/glyphs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "fonts/fontdb.h"

namespace glyphs_test {

using namespace brivane::render;
using fixtures::at;
using fixtures::Px;

namespace {

brivane::fonts::ScopedFonts fonts() { return brivane::fonts::FontDb::global().scoped(0); }

constexpr std::uint32_t OPAQUE_RED = 0xFF0000FF;

// Whether any pixel of the rectangle [x0, x1) × [y0, y1) has ink.
bool ink(const Rendered& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    // Ends beyond the picture are cut to its sides, so a rectangle may reach past the right or
    // bottom edge.
    for (std::uint32_t y = y0; y < std::min(y1, img.height); ++y)
        for (std::uint32_t x = x0; x < std::min(x1, img.width); ++x)
            if (at(img, x, y).a) return true;
    return false;
}

}  // namespace

TEST(GlyphGrid, Sizes) {
    struct Case {
        std::size_t chars;
        std::uint32_t columns, cell, width, height;
    };
    // 300 characters in 20 columns make 15 rows, so 960 × 720. No characters still give one row,
    // zero columns count as one, and 2000 × 48 = 96,000 is cut to 65,535. A cell of 0 gives 1 × 1
    // even with 7 characters in 3 columns: the minimum holds for the picture, not for each cell.
    const Case cases[] = {
        {300, 20, 48, 960, 720}, {0, 20, 48, 960, 48}, {5, 0, 10, 10, 50}, {2000, 2000, 48, 65535, 48},
        {0, 0, 0, 1, 1},         {7, 3, 0, 1, 1},      {1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> chars(c.chars, 'A');
        const Rendered img =
            glyphs::glyph_grid(fonts(), "Source Serif 4", "Regular", chars, c.columns, c.cell, OPAQUE_RED);
        EXPECT_EQ(img.width, c.width) << c.chars << " in " << c.columns;
        EXPECT_EQ(img.height, c.height) << c.chars << " in " << c.columns;
        EXPECT_EQ(img.pixels.size(), std::size_t(img.width) * img.height * 4);
    }
}

TEST(GlyphGrid, MissingCharactersKeepTheirCell) {
    const std::vector<std::uint32_t> chars = {'H', 0xE000, 'H', ' ', 'H'};
    const Rendered img = glyphs::glyph_grid(fonts(), "Source Serif 4", "Regular", chars, 5, 40, OPAQUE_RED);
    ASSERT_EQ(img.width, 200u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        // Compared both ways: an H must leave ink, while U+E000 and the space must leave none.
        EXPECT_EQ(ink(img, i * 40, 0, i * 40 + 40, 40), chars[i] == 'H') << "cell " << i;
    }
    bool solid = false;
    // One fully covered pixel is enough, since the edges of a glyph are blended and have less
    // alpha.
    for (std::uint32_t x = 0; x < 40 && !solid; ++x)
        for (std::uint32_t y = 0; y < 40 && !solid; ++y) solid = at(img, x, y) == (Px{255, 0, 0, 255});
    EXPECT_TRUE(solid) << "painted in the colour";
    // Glyphs centred in their cells: the same picture in each.
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) ASSERT_EQ(at(img, x, y), at(img, x + 80, y)) << x << "," << y;
}

TEST(TextLine, Sizes) {
    struct Case {
        std::string text;
        std::uint32_t size, height;
    };
    const Case cases[] = {{"Hello", 0, 1}, {"Hello", 20, 20}, {"Hello", 800, 512}, {"", 30, 30}, {"", 0, 1}};
    for (const Case& c : cases) {
        const Rendered img = glyphs::text_line(fonts(), "Source Serif 4", "Regular", c.text, c.size, OPAQUE_RED);
        EXPECT_EQ(img.height, c.height) << c.text << " " << c.size;
        if (c.text.empty()) {
            EXPECT_EQ(img.width, 2u);
            EXPECT_FALSE(ink(img, 0, 0, img.width, img.height));
        }
    }
    const Rendered size0 = glyphs::text_line(fonts(), "Source Serif 4", "Regular", "Hello", 0, OPAQUE_RED);
    EXPECT_EQ(size0.width, 2u);

    const Rendered long_line =
        glyphs::text_line(fonts(), "Source Serif 4", "Regular", std::string(3000, 'm'), 40, OPAQUE_RED);
    EXPECT_EQ(long_line.width, 2048u);
    EXPECT_TRUE(ink(long_line, 2000, 0, 2048, 40)) << "drawn to the cut";

    // Size 800 is cut to 512 pixels high but its glyphs are set for 800.
    const Rendered tall = glyphs::text_line(fonts(), "Source Serif 4", "Regular", "\u00C5g", 800, OPAQUE_RED);
    const Rendered at512 = glyphs::text_line(fonts(), "Source Serif 4", "Regular", "\u00C5g", 512, OPAQUE_RED);
    // Glyphs set for 800 are about 1.56 times as wide as those for 512, though both pictures are
    // 512 high.
    EXPECT_GT(tall.width, at512.width + 100);
    EXPECT_EQ(tall.height, 512u);
    EXPECT_TRUE(ink(tall, 0, 0, tall.width, 2)) << "cut at the top";
    EXPECT_TRUE(ink(tall, 0, 510, tall.width, 512)) << "and at the bottom";
}

TEST(TextLine, MissingCharacters) {
    auto f = fonts();
    const auto face = f.face("Source Serif 4", "Regular");
    // The three escaped bytes are U+E000 in UTF-8.
    const Rendered with = glyphs::text_line(f, "Source Serif 4", "Regular", "H\xEE\x80\x80H", 40, OPAQUE_RED);
    const Rendered plain = glyphs::text_line(f, "Source Serif 4", "Regular", "HH", 40, OPAQUE_RED);
    ASSERT_GT(with.width, plain.width) << "the missing character takes its advance";
    // The width holds 2 pixels besides the advances, as the empty line shows.
    const std::uint32_t h = (plain.width - 2) / 2;  // one H's advance
    const bool drawn_notdef = !f.db.missing_box(*face);
    // The gap between the two H's: the face's own .notdef there, or nothing.
    EXPECT_EQ(ink(with, h + 3, 0, with.width - h - 3, with.height), drawn_notdef);
    // Alpha in the middle of the first H: a missing character must not move what stands before it.
    EXPECT_EQ(at(with, 1 + h / 2, 20).a, at(plain, 1 + h / 2, 20).a);
}

}  // namespace glyphs_test
