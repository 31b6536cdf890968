/*
 * Checks how EPS files are recognised, how their bounding box is parsed and which picture stands
 * in for them: the embedded TIFF preview passed on unchanged, or a drawn PNG placeholder. Inputs
 * are short PostScript texts, wrapped by `dos_eps` in a binary header where a test needs one. The
 * tables carry a name or box text that is printed with a failure, so a failing case can be told
 * from its neighbours.
 */
#include "images/eps.h"

#include <gtest/gtest.h>
#include <png.h>

#include "fixtures.h"
#include "images/images.h"

namespace eps_test {

using namespace brivane::images;
using fixtures::Buffer;
using fixtures::bytes_of;

namespace {

// Overwrites four bytes, lowest first, and never grows the buffer, so `b` must already reach `at`
// + 4. The value 30 is stored as 1E 00 00 00.
void le32(Buffer& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// A DOS EPS file: header, PostScript section, then a preview section.
Buffer dos_eps(std::string_view ps, const Buffer& preview, bool preview_is_wmf = false) {
    // The header is 30 zero bytes; fields not set below, such as the offset and length of the
    // other preview kind, stay zero.
    Buffer b(30, 0);
    b[0] = 0xC5, b[1] = 0xD0, b[2] = 0xD3, b[3] = 0xC6;
    le32(b, 4, 30), le32(b, 8, std::uint32_t(ps.size()));
    // The preview follows the PostScript directly: 25 bytes of text put it at offset 55.
    const std::uint32_t at = std::uint32_t(30 + ps.size());
    // An empty preview gets offset 0 as well as length 0, so the header names none.
    le32(b, preview_is_wmf ? 12 : 20, preview.empty() ? 0 : at);
    le32(b, preview_is_wmf ? 16 : 24, std::uint32_t(preview.size()));
    b.insert(b.end(), ps.begin(), ps.end());
    b.insert(b.end(), preview.begin(), preview.end());
    return b;
}

}  // namespace

// In the refused 64-byte case EPSF starts at offset 74 (14 + 60). The DOS header is accepted even
// with an empty PostScript section, while three of its four mark bytes are not enough.
TEST(Eps, Recognition) {
    const struct {
        const char* what;
        Buffer bytes;
        bool eps;
    } cases[] = {
        {"EPSF in the first line", bytes_of("%!PS-Adobe-3.0 EPSF-3.0\n"), true},
        {"plain PostScript", bytes_of("%!PS-Adobe-3.0\n%%Title: report\n" + std::string(64, ' ')), false},
        {"EPSF after 64 bytes", bytes_of("%!PS-Adobe-3.0" + std::string(60, ' ') + "EPSF"), false},
        {"DOS header", dos_eps("", {}), true},
        {"three bytes", Buffer{0xC5, 0xD0, 0xD3}, false},
        {"short PostScript start", bytes_of("%!PS-Adob"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(eps::is_eps(c.bytes), c.eps) << c.what;
}

// Words that are not finite numbers are dropped before counting, and exactly four numbers must
// remain: "0 0 inf 10 20" still gives a box, five real numbers do not. In the overflow case the
// width would be 2e308, more than a double holds.
TEST(Eps, BoundingBox) {
    using Box = eps::BoundingBox;
    const std::string atend = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: (atend)\r\n";
    const struct {
        const char* what;
        Buffer bytes;
        std::optional<Box> box;
    } cases[] = {
        {"integer box", bytes_of("%!PS\n%%BoundingBox: 0 0 612 792\n"), Box{0, 0, 612, 792}},
        {"high-resolution box wins wherever it is",
         bytes_of("%%BoundingBox: 0 0 101 51\n%%EndComments\n%%HiResBoundingBox: 0 0 100.4 50.2\n"),
         Box{0, 0, 100.4, 50.2}},
        {"deferred box, then the trailer", bytes_of(atend + "showpage\n%%BoundingBox: 10 10 110 60\n"),
         Box{10, 10, 110, 60}},
        {"trailer beyond 65,536 bytes", bytes_of(atend + std::string(70000, '%') + "\n%%BoundingBox: 10 10 110 60\n"),
         std::nullopt},
        {"signs and tab", bytes_of("%%BoundingBox:\t+1 -2 +3e1 4.\n"), Box{1, -2, 30, 4}},
        {"empty width", bytes_of("%%BoundingBox: 5 0 5 10\n"), std::nullopt},
        {"three numbers", bytes_of("%%BoundingBox: 0 0 10\n"), std::nullopt},
        {"five numbers", bytes_of("%%BoundingBox: 0 0 10 10 10\n"), std::nullopt},
        {"words are dropped", bytes_of("%%BoundingBox: 0 x 0 10 10\n"), Box{0, 0, 10, 10}},
        {"infinity is no number", bytes_of("%%BoundingBox: 0 0 inf 10 20\n"), Box{0, 0, 10, 20}},
        {"nan is no number", bytes_of("%%BoundingBox: nan 0 0 10 20\n"), Box{0, 0, 10, 20}},
        {"a size that overflows", bytes_of("%%BoundingBox: -1e308 0 1e308 10\n"), std::nullopt},
        {"key not at the line start", bytes_of(" %%BoundingBox: 0 0 1 1\n"), std::nullopt},
        {"DOS section past the end", dos_eps("%%BoundingBox: 0 0 10 10\n", {}), Box{0, 0, 10, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(eps::bounding_box(c.bytes), c.box) << c.what;

    // In 32 bits, 30 + 0xFFFFFFFF wraps to 29, which would look like an end inside the file.
    Buffer beyond = dos_eps("%%BoundingBox: 0 0 10 10\n", {});
    le32(beyond, 8, 0xFFFFFFFF);  // offset + length overflows 32 bits
    EXPECT_FALSE(eps::bounding_box(beyond));
    EXPECT_FALSE(eps::eps_proxy(beyond));
}

// Expected pixels are two per unit, rounded to the nearest: 100.4 × 50.2 gives 200.8 and 100.4, so
// 201 × 100. In the last case the long side stops at 4000 instead of 6000, and the thin side,
// about 0.53 at that scale, still gets 2. The proxy's own width and height stay in unrounded box
// units.
TEST(Eps, PlaceholderSizes) {
    const struct {
        const char* box;
        std::uint32_t w, h;
        double nw, nh;
    } cases[] = {
        {"0 0 612 792", 1224, 1584, 612, 792},
        {"0 0 100.4 50.2", 201, 100, 100.4, 50.2},
        {"0 0 0.4 3000", 2, 4000, 0.4, 3000},
    };
    for (const auto& c : cases) {
        auto proxy = eps::eps_proxy(bytes_of(std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%HiResBoundingBox: ") + c.box + "\n"));
        ASSERT_TRUE(proxy) << c.box;
        EXPECT_DOUBLE_EQ(proxy->width, c.nw) << c.box;
        EXPECT_DOUBLE_EQ(proxy->height, c.nh) << c.box;
        EXPECT_EQ(mime(proxy->bytes), "image/png");
        EXPECT_EQ(pixel_size(proxy->bytes), (PixelSize{c.w, c.h})) << c.box;
    }
}

TEST(Eps, PlaceholderDrawing) {
    auto proxy = eps::eps_proxy(bytes_of("%%BoundingBox: 0 0 5 2\n"));
    ASSERT_TRUE(proxy);
    auto img = decode_rgba(proxy->bytes);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, 10u);
    ASSERT_EQ(img->height, 4u);
    const fixtures::Pixel line{150, 150, 150, 255}, fill{228, 228, 228, 255};
    // Border all round; the diagonals at i = 0..9 hit (i, floor(i × 4 / 10)) and its mirror.
    EXPECT_EQ(fixtures::at(img->pixels, 10, 0, 2), line);
    EXPECT_EQ(fixtures::at(img->pixels, 10, 9, 3), line);
    EXPECT_EQ(fixtures::at(img->pixels, 10, 3, 1), line);  // t = 0.3: y = 1
    EXPECT_EQ(fixtures::at(img->pixels, 10, 3, 2), line);  // mirrored: 4 - 1 - 1
    // At x = 2 the diagonals are at y = 0 and y = 3, and at x = 8 at y = 3 and y = 0, so row 1
    // shows the fill at both.
    EXPECT_EQ(fixtures::at(img->pixels, 10, 2, 1), fill);
    EXPECT_EQ(fixtures::at(img->pixels, 10, 8, 1), fill);
}

TEST(Eps, TiffPreview) {
    const Buffer tiff = fixtures::tiff({.width = 3, .height = 2, .samples = Buffer(18, 40)});
    // The size comes from the bounding box, 30 units wide, and not from the preview's 3 pixels.
    auto proxy = eps::eps_proxy(dos_eps("%%BoundingBox: 0 0 30 20\n", tiff));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->bytes, tiff);
    EXPECT_DOUBLE_EQ(proxy->width, 30);

    auto wmf = eps::eps_proxy(dos_eps("%%BoundingBox: 0 0 30 20\n", Buffer(40, 1), true));
    ASSERT_TRUE(wmf);
    EXPECT_EQ(pixel_size(wmf->bytes), (PixelSize{60, 40})) << "only a WMF preview: the placeholder";

    auto broken = eps::eps_proxy(dos_eps("%%BoundingBox: 0 0 30 20\n", bytes_of("II*\0garbage")));
    ASSERT_TRUE(broken);
    EXPECT_EQ(mime(broken->bytes), "image/png") << "an unreadable preview: the placeholder";

    // The first line marks this as EPS, but without a bounding box there is no size to draw a
    // placeholder at.
    EXPECT_FALSE(eps::eps_proxy(bytes_of("%!PS-Adobe-3.0 EPSF-3.0\n")));
}

}  // namespace eps_test
