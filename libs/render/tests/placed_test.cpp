/*
 * Checks how the bytes of a placed file are measured and turned into a pixmap. No file name or
 * type is passed along, so image_size and decode_pixmap_page have to tell SVG, PDF and raster
 * images apart by their content. Bytes that cannot be read have to give an empty result.
 */
#include "render/placed.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <png.h>

#include "images/png_out.h"
#include "pdf_builder.h"

namespace placed_test {

using namespace brivane::render;
using brivane::images::PixelSize;
using pdf_builder::Buffer;

namespace {

Buffer text(std::string_view s) { return Buffer(s.begin(), s.end()); }

// Makes a PNG of one colour. The colour is given with straight alpha, not premultiplied.
Buffer png(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Buffer px;
    for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
    return *brivane::images::encode_png(px, w, h);
}

}  // namespace

TEST(Placed, ImageSize) {
    // SVG pixels become points at 0.75: 100 × 50 gives 75 × 37.5, rounded to 75 × 38. The PDF page
    // of 612.5 × 792 is turned first and then rounded, to 792 × 613.
    const struct {
        const char* what;
        Buffer bytes;
        std::optional<PixelSize> size;
    } cases[] = {
        {"SVG in points", text("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'/>"), PixelSize{75, 38}},
        {"tiny SVG at least 1", text("<svg xmlns='http://www.w3.org/2000/svg' width='0.1' height='0.1'/>"), PixelSize{1, 1}},
        {"broken SVG", text("<svg"), std::nullopt},
        {"PDF first page", pdf_builder::one_page("/MediaBox[0 0 612.5 792]/Rotate 90").bytes(), PixelSize{792, 613}},
        {"unreadable PDF", text("%PDF-1.4\n"), std::nullopt},
        {"raster in pixels", png(3, 2, 0, 0, 0, 255), PixelSize{3, 2}},
        {"unknown", text("hello"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(image_size(c.bytes), c.size) << c.what;
}

TEST(Placed, PixmapsOfEachKind) {
    auto raster = decode_pixmap_page(png(2, 1, 255, 0, 0, 128), 0);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->width(), 2);
    // Red 255 at alpha 128 is stored as 255 × 128 / 255 = 128.
    EXPECT_EQ(raster->to_rgba(), (Buffer{128, 0, 0, 128, 128, 0, 0, 128})) << "premultiplied";
    EXPECT_EQ(raster->pixel(1, 0), (Pixmap::Rgba{128, 0, 0, 128}));

    auto svg = decode_pixmap_page(text("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'/>"), 0);
    ASSERT_TRUE(svg);
    // An SVG is scaled up until its longer side has 3000 pixels, and the other side follows in
    // proportion.
    EXPECT_EQ(svg->width(), 3000);
    EXPECT_EQ(svg->height(), 1500);

    auto pdf = pdf_builder::one_page("/MediaBox[0 0 10 10]");
    pdf.objects[2] = "<</Type/Pages/Kids[3 0 R 5 0 R]/Count 2>>";
    pdf.objects[5] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 20 10]>>";
    auto second = decode_pixmap_page(pdf.bytes(), 1);
    ASSERT_TRUE(second);
    // Page numbers start at 0, so 1 picks the page added here: 20 pt × 8 = 160.
    EXPECT_EQ(second->width(), 160) << "page 1 at 8 px/pt";
    EXPECT_FALSE(decode_pixmap_page(pdf.bytes(), 2));

    Buffer wide(70000 * 4, 255);
    auto png_wide = brivane::images::encode_png(Buffer(70000 * 10 * 4, 200), 70000, 10);
    ASSERT_TRUE(png_wide);
    // The PNG itself decodes, so the refusal below comes from the pixmap's limit on width and not
    // from a bad file.
    EXPECT_TRUE(brivane::images::decode_rgba(*png_wide));
    EXPECT_FALSE(decode_pixmap_page(*png_wide, 0)) << "wider than a pixmap";
    EXPECT_FALSE(decode_pixmap_page(text("nothing"), 0));
}

// TIFFs claiming tiles or scanlines far above the decoding bound are refused, not a crash.
TEST(Placed, HostileTiffsGiveNoPixmap) {
    for (const char* name : {"tiff_huge_tile.tif", "tiff_cmyk_huge_tile.tif", "tiff_wide_spp.tif"}) {
        std::ifstream in(std::string(BRIVANE_SOURCE_DIR) + "/libs/images/tests/data/" + name, std::ios::binary);
        const Buffer file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty buffer would also give no pixmap, so a missing test file has to stop the test
        // here.
        ASSERT_FALSE(file.empty()) << name;
        EXPECT_FALSE(decode_pixmap_page(file, 0)) << name;
    }
}

}  // namespace placed_test
