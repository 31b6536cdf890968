/*
 * Checks file recognition, size reading, decoding to RGBA, resolution reading and PNG writing
 * against small images built in memory by the fixtures helpers, plus a few damaged or hostile
 * files read from the test data directory. Most tests walk a table of cases: each row holds the
 * input and the expected pixel, size or refusal, and its text names the row when a check fails. A
 * result is tested with ASSERT_TRUE before it is dereferenced, since decoders answer a refusal
 * with an empty result. Pixels are looked up by column and row in a tightly packed buffer of four
 * bytes a pixel, and lossy formats are compared with a tolerance.
 */
#include "images/images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "color/cms.h"
#include "fixtures.h"
#include "images/png_out.h"

namespace images_test {

using namespace brivane::images;
using fixtures::Buffer;
using fixtures::Pixel;
using fixtures::bytes_of;

namespace {

// One flat colour, three bytes a pixel and no row padding, so each row holds w * 3 bytes. The
// tests that patch header bytes start from this file because its first chunk sits at a fixed
// place.
Buffer rgb_png(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    fixtures::PngSpec s{w, h, PNG_COLOR_TYPE_RGB, 8};
    for (std::uint32_t y = 0; y < h; ++y) {
        Buffer row;
        for (std::uint32_t x = 0; x < w; ++x) row.insert(row.end(), {r, g, b});
        s.rows.push_back(row);
    }
    return fixtures::png(s);
}

// Joins raw bytes, not text: the parts may hold byte order marks or invalid UTF-8. A literal
// passed here ends at its first zero byte, because string_view measures it as a C string, so
// signatures containing zeros are written as Buffer lists instead.
Buffer concat(std::string_view a, std::string_view b) {
    Buffer out = bytes_of(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The tolerance applies to the colour channels only. Alpha must match exactly, since even the
// lossy cases compared here are fully opaque and a drift in alpha would be a real error.
bool near(Pixel a, Pixel b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           a.a == b.a;
}

}  // namespace

// Signatures are tried at their shortest accepted length, and near misses such as GIF88a or a RIFF
// file of another kind must fall back to the generic type rather than to the nearest format.
TEST(Recognition, MimeBySignatureAndSniffing) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    // The two long SVG rows pin the search window. One '<' and 4,091 spaces make 4,092 bytes, so
    // the four bytes of "<svg" end exactly at 4,096 and are found. With 4,096 spaces the tag
    // starts at offset 4,097 and is not.
    const struct {
        const char* what;
        Buffer bytes;
        std::string_view mime;
    } cases[] = {
        {"three bytes of a PDF header", bytes_of("%PD"), "application/octet-stream"},
        {"four-byte PDF", bytes_of("%PDF"), "application/pdf"},
        {"Photoshop", bytes_of("8BPS"), "image/vnd.adobe.photoshop"},
        {"BOM, blank lines, declaration", concat("\xEF\xBB\xBF\n\n  <?xml version='1.0'?>\n", svg), "image/svg+xml"},
        {"two BOMs", concat("\xEF\xBB\xBF\xEF\xBB\xBF", svg), "image/svg+xml"},
        {"HTML holding an svg element", bytes_of("<html><body><svg></svg></body></html>"), "image/svg+xml"},
        {"capital element name", bytes_of("<SVG></SVG>"), "application/octet-stream"},
        {"text before the first tag", bytes_of("hello <svg/>"), "application/octet-stream"},
        {"<svg beyond 4096 bytes", concat("<" + std::string(4096, ' '), "<svg/>"), "application/octet-stream"},
        {"<svg ending at byte 4096", concat("<" + std::string(4091, ' '), "<svg"), "image/svg+xml"},
        {"invalid byte before the tag", concat("\xFF", svg), "application/octet-stream"},
        {"PNG", Buffer{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "image/png"},
        {"JPEG", Buffer{0xFF, 0xD8, 0xFF}, "image/jpeg"},
        {"GIF89a", bytes_of("GIF89a"), "image/gif"},
        {"GIF87a", bytes_of("GIF87a"), "image/gif"},
        {"GIF88a", bytes_of("GIF88a"), "application/octet-stream"},
        {"WebP", bytes_of("RIFF\x01\x02\x03\x04WEBPVP8 "), "image/webp"},
        {"RIFF sound", bytes_of("RIFF\x01\x02\x03\x04WAVEfmt "), "application/octet-stream"},
        {"TIFF big-endian", Buffer{'M', 'M', 0, 0x2A}, "image/tiff"},
        {"TIFF little-endian", Buffer{'I', 'I', 0x2A, 0}, "image/tiff"},
        {"BigTIFF", Buffer{'I', 'I', 0x2B, 0, 8, 0, 0, 0}, "application/octet-stream"},
        {"BMP", bytes_of("BM"), "image/bmp"},
        {"empty", Buffer{}, "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mime(c.bytes), c.mime) << c.what;
        // The two functions must agree on every row, including the refused ones, so a change to
        // the sniffing in one of them cannot go unnoticed in the other.
        EXPECT_EQ(is_svg(c.bytes), c.mime == "image/svg+xml") << c.what;
    }
}

// Sizes come from headers alone, so several inputs here are bare headers with no pixel data. An
// absent size and a size of zero are different answers: a complete Photoshop header full of zeros
// gives 0 × 0, not nullopt.
TEST(Recognition, PixelSizeFromHeaders) {
    // The fixed Photoshop header is 26 bytes long, so 25 bytes must be refused even though the
    // width and height fields, which end at byte 22, are already complete.
    Buffer psd25 = bytes_of("8BPS");
    psd25.resize(25, 0);
    Buffer psd26 = psd25;
    psd26.resize(26, 0);
    Buffer psd = psd26;
    // Height comes before width, both as big-endian 32-bit numbers at offsets 14 and 18. Byte 17
    // is therefore the lowest byte of the height, and byte 20 counts 256s in the width.
    psd[14 + 3] = 7;  // height
    psd[18 + 2] = 1;  // width 256
    Buffer bmp = bytes_of("BM");
    // 54 bytes are the 14-byte file header and the 40-byte info header; the size can be read
    // without any pixel rows behind them.
    bmp.resize(54, 0);
    // Cut at 20 bytes in the table below: 8 of signature, 8 of chunk length and name, and 4 of
    // width. The height is missing, so no half-known size may be reported.
    const Buffer small_png = rgb_png(5, 3, 1, 2, 3);
    // Little-endian fields: header size 40, width 3, and height 0xFFFFFFFE, which is -2 as a
    // signed number. BMP uses a negative height to mark rows stored from the top down, so the
    // reported height is its magnitude, 2.
    bmp[14] = 40, bmp[18] = 3, bmp[22] = 0xFE, bmp[23] = 0xFF, bmp[24] = 0xFF, bmp[25] = 0xFF;  // 3 × -2
    const struct {
        const char* what;
        Buffer bytes;
        std::optional<PixelSize> size;
    } cases[] = {
        {"Photoshop header of 25 bytes", psd25, std::nullopt},
        {"Photoshop header of 26 bytes, zero size", psd26, PixelSize{0, 0}},
        {"Photoshop header", psd, PixelSize{256, 7}},
        {"PNG", rgb_png(5, 3, 1, 2, 3), PixelSize{5, 3}},
        {"PNG cut in its header", Buffer(small_png.begin(), small_png.begin() + 20), std::nullopt},
        {"JPEG", fixtures::jpeg(9, 4, 1, Buffer(36, 128)), PixelSize{9, 4}},
        {"GIF", fixtures::gif(6, 2, {{0, 0, 0, 255}}, {{0, 0, 6, 2, Buffer(12, 0)}}), PixelSize{6, 2}},
        {"WebP", fixtures::webp(4, 8, Buffer(128, 200), true), PixelSize{4, 8}},
        {"TIFF", fixtures::tiff({.width = 3, .height = 5, .samples = Buffer(45, 9)}), PixelSize{3, 5}},
        {"bottom-up BMP", bmp, PixelSize{3, 2}},
        {"SVG has no pixel size", bytes_of("<svg/>"), std::nullopt},
        {"unknown", bytes_of("hello world"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pixel_size(c.bytes), c.size) << c.what;
}

// Every PNG colour type and several depths must come out as 8-bit RGBA with straight alpha,
// whatever the file stores.
TEST(Decoding, PngForms) {
    fixtures::PngSpec grey{2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {{10, 250}}};
    // The byte packs four 2-bit samples, 0, 1, 2 and 3, highest bits first. The sample at x = 2 is
    // 2 of at most 3, so it becomes 2 * 255 / 3 = 170.
    fixtures::PngSpec grey2{4, 1, PNG_COLOR_TYPE_GRAY, 2, false, {{0b00011011}}};
    // Three palette colours but only two alpha values: index 0 is opaque, index 1 transparent, and
    // index 2 has no alpha entry, which PNG defines as opaque.
    fixtures::PngSpec palette{3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{0, 1, 2}}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 0}};
    // Samples are big-endian. 0x8000 is 32768 * 255 / 65535 = 127.502, giving 128, and 0x0080 is
    // 0.498, giving 0.
    fixtures::PngSpec deep{1, 1, PNG_COLOR_TYPE_RGB, 16, false, {{0xFF, 0xFF, 0x80, 0x00, 0x00, 0x80}}};
    fixtures::PngSpec alpha{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {{255, 0, 0, 128}}};
    fixtures::PngSpec grey_alpha{1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{100, 50}}};
    fixtures::PngSpec interlaced{9, 9, PNG_COLOR_TYPE_GRAY, 8, true, {}};
    // Each value is y * 10 + x, at most 88, so a pixel names its own position: 67 belongs at
    // column 7, row 6. Nine is not a multiple of 8, so the interlace pattern also has to cope with
    // incomplete blocks at the right and bottom edges.
    for (int y = 0; y < 9; ++y) {
        Buffer row;
        for (int x = 0; x < 9; ++x) row.push_back(std::uint8_t(y * 10 + x));
        interlaced.rows.push_back(row);
    }
    const struct {
        const char* what;
        fixtures::PngSpec spec;
        std::uint32_t x, y;
        Pixel expected;
    } cases[] = {
        {"grey", grey, 1, 0, {250, 250, 250, 255}},
        {"2-bit grey scaled up", grey2, 2, 0, {170, 170, 170, 255}},
        {"palette entry with tRNS alpha", palette, 1, 0, {0, 255, 0, 0}},
        {"palette entry beyond tRNS", palette, 2, 0, {0, 0, 255, 255}},
        {"palette entry opaque by tRNS", palette, 0, 0, {255, 0, 0, 255}},
        {"16-bit scaled to nearest", deep, 0, 0, {255, 128, 0, 255}},
        {"straight alpha", alpha, 0, 0, {255, 0, 0, 128}},
        {"grey with alpha", grey_alpha, 0, 0, {100, 100, 100, 50}},
        {"interlaced", interlaced, 7, 6, {67, 67, 67, 255}},
    };
    for (const auto& c : cases) {
        auto img = decode_rgba(fixtures::png(c.spec));
        ASSERT_TRUE(img) << c.what;
        EXPECT_EQ(img->width, c.spec.width) << c.what;
        // The width is widened to size_t before multiplying, so the product is not formed in 32
        // bits. The check also proves that rows carry no padding, which the position lookup relies
        // on.
        EXPECT_EQ(img->pixels.size(), std::size_t(img->width) * img->height * 4) << c.what;
        EXPECT_EQ(fixtures::at(img->pixels, img->width, c.x, c.y), c.expected) << c.what;
    }
}

TEST(Decoding, PremultipliesRoundingToNearest) {
    // Three pixels in one row: half transparent red, a colour hidden under alpha 0, and an opaque
    // colour.
    fixtures::PngSpec s{3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {{255, 0, 0, 128, 10, 20, 30, 0, 200, 100, 50, 255}}};
    auto img = decode_premultiplied(fixtures::png(s));
    ASSERT_TRUE(img);
    EXPECT_EQ(fixtures::at(img->pixels, 3, 0, 0), (Pixel{128, 0, 0, 128}));
    // With alpha 0 every product is 0, so the stored 10, 20, 30 cannot be recovered from
    // premultiplied output. Callers that need the hidden colour have to use the straight form.
    EXPECT_EQ(fixtures::at(img->pixels, 3, 1, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(fixtures::at(img->pixels, 3, 2, 0), (Pixel{200, 100, 50, 255}));
}

// A width of 70,000 does not fit in 16 bits, so this fails if a column or row size is narrowed on
// the way. The last pixel is checked because it lies at byte offset (9 * 70,000 + 69,999) * 4 =
// 2,799,996, where a wrong stride would show.
TEST(Decoding, WideRasterDecodes) {
    fixtures::PngSpec s{70000, 10, PNG_COLOR_TYPE_GRAY, 8};
    s.rows.assign(10, Buffer(70000, 77));
    auto img = decode_rgba(fixtures::png(s));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 70000u);
    EXPECT_EQ(fixtures::at(img->pixels, 70000, 69999, 9), (Pixel{77, 77, 77, 255}));
}

// Opened in binary mode and read through stream-buffer iterators, which skip no whitespace. A file
// that cannot be opened gives an empty buffer instead of an error, so callers have to check for
// that themselves.
static Buffer data_file(const std::string& name) {
    std::ifstream in(std::string(BRIVANE_TEST_DATA) + "/" + name, std::ios::binary);
    return Buffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Headers claiming more than the output bound, or buffers sized from the header beyond it, are
// refused before anything is allocated: by every decoder, through every entry.
TEST(Decoding, OversizedHeadersAreRefusedBeforeAllocating) {
    // A PNG header claiming 100,000 × 100,000 pixels (40 GB of output), with no data.
    Buffer png = rgb_png(1, 1, 0, 0, 0);
    // 0x000186A0 is 100,000, in the big-endian order PNG uses.
    const std::uint8_t big[] = {0x00, 0x01, 0x86, 0xA0};
    // Offsets 16 and 20 are the width and height in the first chunk, after the 8-byte signature,
    // the 4-byte chunk length and the 4-byte chunk name.
    std::copy(big, big + 4, png.begin() + 16);
    std::copy(big, big + 4, png.begin() + 20);
    // A GIF screen of 65,535 × 65,535 (17 GB).
    Buffer gif = fixtures::gif(1, 1, {{0, 0, 0, 255}}, {{0, 0, 1, 1, Buffer{0}}});
    // Bytes 6 to 9 hold the screen width and height as two little-endian 16-bit numbers. The frame
    // itself stays 1 × 1, so only the screen is oversized.
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
    const struct {
        const char* what;
        Buffer file;
    } cases[] = {
        {"PNG", png},
        {"GIF", gif},
        // 16 × 16 RGBA in tiles of 65,536 × 65,536 (a 16 GiB tile buffer).
        {"TIFF tile", data_file("tiff_huge_tile.tif")},
        {"CMYK TIFF tile", data_file("tiff_cmyk_huge_tile.tif")},
        // 100,000,000 pixels wide with 1,000 samples a pixel (a 100 GB scanline).
        {"TIFF samples", data_file("tiff_wide_spp.tif")},
        // Run-length bitmaps of a few hundred bytes declaring 5 × 5,570,563 to 5 × 16,777,216
        // pixels, with too little data (or none) to reach their rows.
        {"BMP run-length 1", data_file("bmp_rle_tiny_1.bmp")},
        {"BMP run-length 2", data_file("bmp_rle_tiny_2.bmp")},
        {"BMP run-length 3", data_file("bmp_rle_tiny_3.bmp")},
    };
    for (const auto& c : cases) {
        // A missing data file reads as empty, and an empty file is refused as well. Without this
        // check the refusals below would pass while testing nothing.
        ASSERT_FALSE(c.file.empty()) << c.what;
        EXPECT_FALSE(decode_rgba(c.file)) << c.what;
        EXPECT_FALSE(decode_premultiplied(c.file)) << c.what;
        EXPECT_FALSE(decode_cmyk_tiff(c.file)) << c.what;
    }
}

// Each image is a single flat colour, so there are no edges for the compression to blur and a
// small tolerance of 3 is enough.
TEST(Decoding, Jpeg) {
    const struct {
        const char* what;
        int channels;
        Buffer pixel;  // one colour for the whole 8 × 8 image
        Pixel expected;
    } cases[] = {
        {"grey", 1, {90}, {90, 90, 90, 255}},
        {"RGB", 3, {200, 40, 10}, {200, 40, 10, 255}},
        // Inverted CMYK (Adobe's), shown through the working CMYK profile.
        {"inverted CMYK: no ink is white", 4, {255, 255, 255, 255}, fixtures::inked(0, 0, 0, 0)},
        {"inverted CMYK: full cyan", 4, {0, 255, 255, 255}, fixtures::inked(255, 0, 0, 0)},
        {"inverted CMYK: full black", 4, {255, 255, 255, 0}, fixtures::inked(0, 0, 0, 255)},
    };
    // For four channels the file stores 255 for no ink, while fixtures::inked takes ink amounts
    // the other way round. Stored {0, 255, 255, 255} therefore corresponds to inked(255, 0, 0, 0),
    // full cyan.
    for (const auto& c : cases) {
        Buffer px;
        // 64 copies fill the 8 × 8 image, each with as many bytes as the case has channels.
        for (int i = 0; i < 64; ++i) px.insert(px.end(), c.pixel.begin(), c.pixel.end());
        auto img = decode_rgba(fixtures::jpeg(8, 8, c.channels, px));
        ASSERT_TRUE(img) << c.what;
        EXPECT_TRUE(near(fixtures::at(img->pixels, 8, 3, 3), c.expected, 3)) << c.what;
    }
}

// The result has the size of the whole GIF screen, not of the first frame, and whatever the first
// frame leaves uncovered stays transparent black.
TEST(Decoding, GifFirstFrameWithTransparency) {
    const std::vector<Pixel> palette = {{255, 0, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 255}};
    // A 2 × 2 frame placed at column 1, row 1 of the 4 × 4 screen, with index 1 transparent. Its
    // four indexes land on (1,1), (2,1), (1,2) and (2,2), so the diagonal is red and the other two
    // pixels are clear.
    fixtures::GifFrame first{1, 1, 2, 2, {0, 1, 1, 0}, 1};
    // Covers the whole screen with colour 9, 9, 9. If the decoder drew past the first frame, every
    // pixel checked below would change.
    fixtures::GifFrame second{0, 0, 4, 4, Buffer(16, 2)};
    auto img = decode_rgba(fixtures::gif(4, 4, palette, {first, second}));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 4u);
    EXPECT_EQ(fixtures::at(img->pixels, 4, 1, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(fixtures::at(img->pixels, 4, 2, 1), (Pixel{0, 0, 0, 0})) << "transparent index";
    EXPECT_EQ(fixtures::at(img->pixels, 4, 0, 0), (Pixel{0, 0, 0, 0})) << "outside the first frame";
    EXPECT_EQ(fixtures::at(img->pixels, 4, 2, 2), (Pixel{255, 0, 0, 255}));

    // The -1 means no transparent index, so index 1, blue here, stays visible.
    fixtures::GifFrame inter{0, 0, 1, 10, {}, -1, true};
    // Rows are listed in picture order, but an interlaced GIF stores them as 0, 8, 4, 2, 6, 1, 3,
    // 5, 7, 9. Read without reordering, blue would appear in rows 0, 4, 6 and 9 instead of 0, 3, 6
    // and 9, so rows 3 and 4 give the mistake away.
    for (int y = 0; y < 10; ++y) inter.indexes.push_back(y % 3 == 0 ? 1 : 0);
    auto lace = decode_rgba(fixtures::gif(1, 10, palette, {inter}));
    ASSERT_TRUE(lace);
    for (std::uint32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(fixtures::at(lace->pixels, 1, 0, y).b, y % 3 == 0 ? 255 : 0) << "interlaced row " << y;
    }
}

TEST(Decoding, Webp) {
    Buffer rgba;
    // The first 128 pixels are rows 0 to 7 and opaque; rows 8 to 15 have alpha 64. The pixel at
    // column 5, row 12 therefore tests translucency.
    for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {30, 160, 220, std::uint8_t(i < 128 ? 255 : 64)});
    auto lossless = decode_rgba(fixtures::webp(16, 16, rgba, true));
    ASSERT_TRUE(lossless);
    EXPECT_EQ(fixtures::at(lossless->pixels, 16, 0, 0), (Pixel{30, 160, 220, 255}));
    EXPECT_EQ(fixtures::at(lossless->pixels, 16, 5, 12), (Pixel{30, 160, 220, 64}));
    auto premul = decode_premultiplied(fixtures::webp(16, 16, rgba, true));
    ASSERT_TRUE(premul);
    // 30 * 64 / 255 = 7.53 rounds up to 8, where truncation would give 7. The others are 40.16 and
    // 55.22, giving 40 and 55.
    EXPECT_EQ(fixtures::at(premul->pixels, 16, 5, 12), (Pixel{8, 40, 55, 64}));

    Buffer opaque = rgba;
    // Starts at 3 and steps by 4 to touch alpha bytes only. The lossy check then concerns colour
    // error alone, with no translucent half beside the pixel.
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    auto lossy = decode_rgba(fixtures::webp(16, 16, opaque, false));
    ASSERT_TRUE(lossy);
    EXPECT_TRUE(near(fixtures::at(lossy->pixels, 16, 8, 8), {30, 160, 220, 255}, 6));

    // Both buffers start as zeros, so only the full channel and alpha need setting. Two clearly
    // different frames show which one the decoder returned.
    Buffer red(8 * 8 * 4), green(8 * 8 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255, red[i + 3] = 255;
        green[i + 1] = 255, green[i + 3] = 255;
    }
    auto anim = decode_rgba(fixtures::webp_animation(8, 8, {red, green}));
    ASSERT_TRUE(anim);
    EXPECT_EQ(fixtures::at(anim->pixels, 8, 4, 4), (Pixel{255, 0, 0, 255})) << "the first frame";
}

// A lossless WebP whose header says "no alpha" while its pixels carry alpha: premultiplied, no
// colour exceeds its alpha, and the straight pixels keep the alpha the stream gives.
TEST(Decoding, WebpAlphaTheHeaderDoesNotAnnounce) {
    Buffer rgba;
    // Alpha alternates between 40 on even pixels and 255 on odd ones, and all three colours are
    // above 40, so unmultiplied colours would break the bound checked below.
    for (int i = 0; i < 4 * 4; ++i) rgba.insert(rgba.end(), {250, 120, 60, std::uint8_t(i % 2 ? 255 : 40)});
    Buffer made = fixtures::webp(4, 4, rgba, true);
    // The lossless header follows "VP8L", its size and the signature byte: bit 28 of its 32 bits
    // is the alpha hint.
    const auto at = std::search(made.begin(), made.end(), std::begin("VP8L"), std::end("VP8L") - 1) - made.begin();
    // If the marker was not found, the offset equals the file size and this check stops the test
    // before the write.
    ASSERT_LT(std::size_t(at) + 12, made.size());
    // The marker takes 4 bytes, the size 4 and the signature 1, so the 32 header bits start 9
    // bytes on, lowest byte first. Bit 28 is bit 4 of the fourth byte, at +12, and 0xEF clears
    // just that bit.
    made[std::size_t(at) + 12] &= 0xEF;
    const struct {
        const char* what;
        Buffer file;
    } cases[] = {{"fuzzed", data_file("webp_lossless_alpha_unflagged.webp")}, {"hint cleared", made}};
    for (const auto& c : cases) {
        const auto straight = decode_rgba(c.file);
        const auto premul = decode_premultiplied(c.file);
        ASSERT_TRUE(straight && premul) << c.what;
        // Guards against an empty proof: if a decoder dropped the alpha and returned 255
        // everywhere, no colour could exceed it and the bound would hold for nothing.
        bool translucent = false;
        for (std::size_t i = 0; i < premul->pixels.size(); i += 4) {
            const std::uint8_t a = premul->pixels[i + 3];
            EXPECT_EQ(a, straight->pixels[i + 3]) << c.what;
            translucent = translucent || a < 255;
            // Stops at the first bad pixel instead of reporting the same fault for the rest of the
            // image.
            for (int k = 0; k < 3; ++k) ASSERT_LE(premul->pixels[i + k], a) << c.what << " pixel " << i / 4;
        }
        EXPECT_TRUE(translucent) << c.what;
    }
    // The first pixel has alpha 40: 250 * 40 / 255 = 39.2, 120 * 40 / 255 = 18.8 and 60 * 40 / 255
    // = 9.4, rounded to 39, 19 and 9.
    EXPECT_EQ(fixtures::at(decode_premultiplied(made)->pixels, 4, 0, 0), (Pixel{39, 19, 9, 40}));
}

// Covers strips, tiles, separate planes, compression, 16-bit samples and both kinds of alpha.
// Fields a row leaves out keep the defaults of TiffSpec, so each row shows just what differs.
TEST(Decoding, Tiff) {
    using fixtures::TiffSpec;
    // 65535 becomes 255, 0 stays 0, and 32768 is 127.502, which rounds to 128.
    const std::uint16_t wide_red[] = {65535, 0, 32768};
    // The three 16-bit samples are copied as their 6 bytes in the machine's own order, not in a
    // fixed one.
    Buffer wide(reinterpret_cast<const std::uint8_t*>(wide_red), reinterpret_cast<const std::uint8_t*>(wide_red) + 6);
    Buffer tiled(40 * 20 * 3);
    // Red holds the column number and blue a constant 9, so a misplaced tile shows as a wrong red.
    // TIFF tile sides are multiples of 16 and neither 40 nor 20 is one, so the pixel at (37, 19)
    // lies in a tile that reaches past the image.
    for (std::size_t i = 0; i < tiled.size(); i += 3) tiled[i] = std::uint8_t(i / 3 % 40), tiled[i + 2] = 9;
    // Output alpha is straight, so associated alpha has to be divided out: a stored 100 with alpha
    // 128 becomes 100 * 255 / 128 = 199.2, hence 199. Unassociated alpha passes through unchanged.
    const struct {
        const char* what;
        TiffSpec spec;
        std::uint32_t x, y;
        Pixel expected;
    } cases[] = {
        {"RGB", {.width = 2, .samples = {1, 2, 3, 4, 5, 6}}, 1, 0, {4, 5, 6, 255}},
        {"RGB, LZW", {.width = 2, .lzw = true, .samples = {1, 2, 3, 4, 5, 6}}, 1, 0, {4, 5, 6, 255}},
        {"grey", {.photometric = 1, .spp = 1, .samples = {77}}, 0, 0, {77, 77, 77, 255}},
        {"16-bit RGB", {.bps = 16, .samples = wide}, 0, 0, {255, 0, 128, 255}},
        {"unassociated alpha stays straight", {.spp = 4, .extra = {2}, .samples = {255, 0, 0, 128}}, 0, 0, {255, 0, 0, 128}},
        {"associated alpha made straight", {.spp = 4, .extra = {1}, .samples = {100, 0, 0, 128}}, 0, 0, {199, 0, 0, 128}},
        {"tiled", {.width = 40, .height = 20, .tiled = true, .samples = tiled}, 37, 19, {37, 0, 9, 255}},
        {"planar through the RGBA interface", {.width = 2, .planar = true, .samples = {1, 2, 3, 4, 5, 6}}, 1, 0, {4, 5, 6, 255}},
    };
    for (const auto& c : cases) {
        auto img = decode_rgba(fixtures::tiff(c.spec));
        ASSERT_TRUE(img) << c.what;
        EXPECT_EQ(fixtures::at(img->pixels, img->width, c.x, c.y), c.expected) << c.what;
    }
}

// A CMYK picture shows as the document's CMYK colours do: through the working CMYK profile,
// not by subtracting inks from white.
TEST(Decoding, CmykTiffThroughTheWorkingProfile) {
    using fixtures::TiffSpec;
    // Holding the shared pointer keeps the colour engine alive for the whole test, and the
    // expected colours come from that same engine.
    const std::shared_ptr<const brivane::color::Cms> cms = brivane::color::cms::active();
    const struct {
        const char* what;
        std::array<std::uint8_t, 4> ink;
    } cases[] = {
        {"cyan", {255, 0, 0, 0}}, {"black", {0, 0, 0, 255}}, {"paper", {0, 0, 0, 0}},
        {"a mix between the table's points", {128, 40, 200, 10}},
    };
    for (const auto& c : cases) {
        // Compression must not change the colour, so both forms are held to the same expected
        // value.
        for (const bool lzw : {false, true}) {
            TiffSpec spec{.photometric = 5, .spp = 4, .lzw = lzw, .samples = {c.ink.begin(), c.ink.end()}};
            auto img = decode_rgba(fixtures::tiff(spec));
            ASSERT_TRUE(img) << c.what;
            // The engine takes inks as fractions from 0 to 1, so 128 becomes about 0.502. Its
            // result may fall outside that range and is clamped before scaling to bytes; the
            // margin of 2 allows for the decoder reaching the colour by another route.
            const auto rgb = cms->cmyk_to_srgb_in(cms->cmyk_space(),
                                                  {c.ink[0] / 255.0f, c.ink[1] / 255.0f, c.ink[2] / 255.0f,
                                                   c.ink[3] / 255.0f},
                                                  false);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(img->pixels[j], std::lround(std::clamp(rgb[j], 0.0f, 1.0f) * 255), 2) << c.what << " " << j;
            EXPECT_EQ(img->pixels[3], 255) << c.what;
        }
    }
    // The naive conversion showed full cyan as (0, 255, 255); the profile's is darker and bluer.
    auto cyan = decode_rgba(fixtures::tiff(TiffSpec{.photometric = 5, .spp = 4, .samples = {255, 0, 0, 0}}));
    ASSERT_TRUE(cyan);
    EXPECT_LT(cyan->pixels[1], 230);
    // With alpha, premultiplied for the canvas.
    auto half = decode_premultiplied(
        fixtures::tiff(TiffSpec{.photometric = 5, .spp = 5, .extra = {2}, .samples = {0, 0, 0, 0, 128}}));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->pixels[3], 128);
    // No ink is white, and white at alpha 128 premultiplies to 255 * 128 / 255 = 128.
    EXPECT_NEAR(half->pixels[0], 128, 2);
}

// Resolutions are always reported in dots an inch. Where the file gives no real unit or no
// density, the answer is nullopt, not a default value.
TEST(Decoding, StoredResolution) {
    using fixtures::TiffSpec;
    using brivane::images::Resolution;
    using brivane::images::stored_resolution;
    // TIFF: inches, centimetres, none.
    EXPECT_EQ(stored_resolution(fixtures::tiff(TiffSpec{.samples = {1, 2, 3}, .resolution = 300})),
              (Resolution{300, 300}));
    // 118.11 dots a centimetre times 2.54 is 299.9994, so this is compared with a margin instead
    // of exactly.
    const auto cm = stored_resolution(fixtures::tiff(TiffSpec{.samples = {1, 2, 3}, .resolution = 118.11f, .unit = 3}));
    ASSERT_TRUE(cm);
    EXPECT_NEAR(cm->x, 300, 0.1);
    EXPECT_EQ(stored_resolution(fixtures::tiff(TiffSpec{.samples = {1, 2, 3}, .resolution = 300, .unit = 1})),
              std::nullopt);
    EXPECT_EQ(stored_resolution(fixtures::tiff(TiffSpec{.samples = {1, 2, 3}})), std::nullopt);

    // JPEG: the JFIF density in dots an inch, dots a centimetre, or an aspect ratio only.
    const Buffer rgb(8 * 8 * 3, 200);
    Buffer jpeg = fixtures::jpeg(8, 8, 3, rgb);
    ASSERT_GT(jpeg.size(), 18u);
    // Confirms the layout that the patching below depends on: two bytes of start marker, two of
    // segment marker and two of length put the name at offset 6.
    ASSERT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
    const auto density = [&](std::uint8_t unit, std::uint16_t x, std::uint16_t y) {
        Buffer b = jpeg;
        // After the name and version come the unit at 13, then the horizontal and vertical
        // densities at 14 and 16, both big-endian. Working on a copy keeps one call from affecting
        // the next.
        b[13] = unit, b[14] = std::uint8_t(x >> 8), b[15] = std::uint8_t(x), b[16] = std::uint8_t(y >> 8),
        b[17] = std::uint8_t(y);
        return stored_resolution(b);
    };
    EXPECT_EQ(density(1, 300, 150), (Resolution{300, 150}));
    // 100 dots a centimetre is 100 * 2.54 = 254 dots an inch.
    EXPECT_EQ(density(2, 100, 100), (Resolution{254, 254}));
    EXPECT_EQ(density(0, 1, 1), std::nullopt);
    // The unit is valid here but the density is zero, which counts as no resolution.
    EXPECT_EQ(density(1, 0, 0), std::nullopt);
    // Cut short inside the segment: nothing read beyond the end.
    Buffer cut(jpeg.begin(), jpeg.begin() + 12);
    EXPECT_EQ(stored_resolution(cut), std::nullopt);
}

TEST(Decoding, Bmp) {
    // Writes a BMP header with a 40-byte info header. The buffer is exactly `offset` bytes long,
    // so pixel data appended afterwards starts where the header says; `offset` must be at least 50
    // for the last field to fit.
    auto header = [](std::int32_t w, std::int32_t h, std::uint16_t bpp, std::uint32_t comp, std::uint32_t offset,
                     std::uint32_t colours) {
        Buffer b(offset, 0);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
        };
        b[0] = 'B', b[1] = 'M';
        // In order: start of the pixel data, info header size, width and height. The casts keep
        // the bit pattern of negative heights.
        put32(10, offset), put32(14, 40), put32(18, std::uint32_t(w)), put32(22, std::uint32_t(h));
        b[26] = 1, b[28] = std::uint8_t(bpp);
        put32(30, comp), put32(46, colours);
        return b;
    };
    // 2 × 2, 24 bits, bottom-up: first stored row is the bottom one.
    Buffer rgb24 = header(2, 2, 24, 0, 54, 0);
    // Pixels are stored blue, green, red, and each 6-byte row is padded to 8. The bottom row comes
    // first, so its 255, 0, 0 is blue at (0, 1), while 0, 255, 255 in the second stored row is
    // yellow at (0, 0).
    rgb24.insert(rgb24.end(), {255, 0, 0, 0, 255, 0, /* row pad */ 0, 0, 0, 255, 255, 255, 255, 0, 0, 0});
    // 2 × 1, 8 bits with a palette of two.
    Buffer pal8 = header(2, -1, 8, 0, 54 + 8, 2);
    pal8.insert(pal8.begin() + 54, {10, 20, 30, 0, 40, 50, 60, 0});
    // The insertion pushed the eight blank bytes reserved for the palette behind it; cutting back
    // to 62 drops them, so the pixel data again starts at the declared offset.
    pal8.resize(54 + 8);
    // Indexes 1 and 0, then two bytes of padding. Entry 1 is stored as 40, 50, 60 in blue, green,
    // red order and so reads as (60, 50, 40).
    pal8.insert(pal8.end(), {1, 0, 0, 0});
    // 32 bits with an alpha mask.
    Buffer fields = header(1, 1, 32, 3, 54 + 12, 0);
    fields.resize(54);
    // Three masks follow the header: red, green and blue. None covers the top byte.
    const std::uint32_t masks[] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    for (auto m : masks) {
        for (int i = 0; i < 4; ++i) fields.push_back(std::uint8_t(m >> (8 * i)));
    }
    // Read as a little-endian number this is 0x63010203, so the masks give red 1, green 2 and blue
    // 3. The 99 lies outside all of them and the pixel comes out opaque.
    fields.insert(fields.end(), {3, 2, 1, 99});
    // RLE8: a run of three of index 1, end of bitmap.
    Buffer rle = header(4, 1, 8, 1, 54 + 8, 2);
    rle.resize(54);
    // Eight bytes of palette, then the pair 3, 1 for the run and 0, 1 for the end. The run covers
    // three of four columns, so the last pixel is never written and stays transparent.
    rle.insert(rle.end(), {0, 0, 0, 0, 200, 100, 0, 0, 3, 1, 0, 1});
    const struct {
        const char* what;
        Buffer bytes;
        std::uint32_t x, y;
        Pixel expected;
    } cases[] = {
        {"24-bit bottom-up, top row", rgb24, 0, 0, {255, 255, 0, 255}},
        {"24-bit bottom-up, bottom row", rgb24, 0, 1, {0, 0, 255, 255}},
        {"palette", pal8, 0, 0, {60, 50, 40, 255}},
        {"bit fields", fields, 0, 0, {1, 2, 3, 255}},
        {"RLE8 run", rle, 2, 0, {0, 100, 200, 255}},
        {"RLE8 skipped pixel", rle, 3, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto img = decode_rgba(c.bytes);
        ASSERT_TRUE(img) << c.what;
        EXPECT_EQ(fixtures::at(img->pixels, img->width, c.x, c.y), c.expected) << c.what;
    }
    Buffer cut = rgb24;
    // The byte removed is only row padding, yet the file must still be refused: the stored rows
    // have to be complete.
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(decode_rgba(cut)) << "pixel data shorter than the rows";
}

// Here the inks are returned as stored instead of being turned into RGB. Forms whose inks cannot
// be taken over directly are refused, and alpha is returned only when it is not fully opaque.
TEST(CmykTiff, Forms) {
    using fixtures::TiffSpec;
    // Lays 16-bit samples out as bytes in the machine's own order, two bytes each.
    auto words = [](std::initializer_list<std::uint16_t> v) {
        Buffer b(v.size() * 2);
        std::memcpy(b.data(), std::data(v), b.size());
        return b;
    };
    const struct {
        const char* what;
        TiffSpec spec;
        // An empty value means that decoding has to be refused; in the next field it means that no
        // alpha is returned.
        std::optional<Buffer> cmyk;
        std::optional<Buffer> alpha;
    } cases[] = {
        {"8-bit", {.photometric = 5, .spp = 4, .samples = {1, 2, 3, 4}}, Buffer{1, 2, 3, 4}, std::nullopt},
        {"InkSet CMYK", {.photometric = 5, .spp = 4, .inkset = 1, .samples = {1, 2, 3, 4}}, Buffer{1, 2, 3, 4}, std::nullopt},
        {"InkSet 2 refused", {.photometric = 5, .spp = 4, .inkset = 2, .samples = {1, 2, 3, 4}}, std::nullopt, std::nullopt},
        {"16-bit narrowed", {.photometric = 5, .spp = 4, .bps = 16, .samples = words({65535, 32768, 128, 0})},
         Buffer{255, 128, 0, 0}, std::nullopt},
        {"alpha kept", {.photometric = 5, .spp = 5, .extra = {2}, .samples = {1, 2, 3, 4, 200}}, Buffer{1, 2, 3, 4}, Buffer{200}},
        {"opaque alpha dropped", {.photometric = 5, .spp = 5, .extra = {2}, .samples = {1, 2, 3, 4, 255}}, Buffer{1, 2, 3, 4}, std::nullopt},
        {"associated alpha refused", {.photometric = 5, .spp = 5, .extra = {1}, .samples = {1, 2, 3, 4, 200}}, std::nullopt, std::nullopt},
        {"planar refused", {.width = 2, .photometric = 5, .spp = 4, .planar = true, .samples = Buffer(8, 5)}, std::nullopt, std::nullopt},
        {"RGB is no CMYK TIFF", {.samples = {1, 2, 3}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Buffer file = fixtures::tiff(c.spec);
        // Recognition looks at the colour model only, so it is true even for CMYK forms that the
        // decoder then refuses, such as separate planes.
        EXPECT_EQ(is_cmyk_tiff(file), c.spec.photometric == 5) << c.what;
        auto r = decode_cmyk_tiff(file);
        ASSERT_EQ(r.has_value(), c.cmyk.has_value()) << c.what;
        // A refusal was expected and has been confirmed, so there is nothing to compare.
        if (!r) continue;
        EXPECT_EQ(r->cmyk, *c.cmyk) << c.what;
        EXPECT_EQ(r->alpha, c.alpha) << c.what;
        EXPECT_EQ(r->width * r->height, 1u) << c.what;
    }
}

// The decoder side accepts a wider range of files than recognition does, and the two must not be
// assumed to match.
TEST(CmykTiff, DecoderAcceptsBigTiffThatMimeDoesNot) {
    // A minimal BigTIFF: header, then an IFD with width, length, bits, photometric and a strip.
    Buffer b = {'I', 'I', 0x2B, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    // Appends the lowest n bytes of v, lowest first, to match the "II" byte order.
    auto put = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    // Each pair is a tag number and its field type, 3 for a 16-bit number, in the ascending tag
    // order TIFF requires. The values below line up by position and describe one 8-bit grey pixel
    // whose one-byte strip starts at 200.
    const std::uint16_t tags[][2] = {{256, 3}, {257, 3}, {258, 3}, {262, 3}, {273, 3}, {277, 3}, {278, 3}, {279, 3}};
    const std::uint64_t values[] = {1, 1, 8, 1, 200, 1, 1, 1};
    put(8, 8);
    for (int i = 0; i < 8; ++i) {
        // A BigTIFF entry takes 20 bytes: tag 2, type 2, count 8 and value 8.
        put(tags[i][0], 2), put(tags[i][1], 2), put(1, 8), put(values[i], 8);
    }
    put(0, 8);
    // The directory ends at 16 + 8 + 8 * 20 + 8 = 192. Padding to 200 puts the single sample byte
    // at the offset given in the table.
    b.resize(200, 0);
    b.push_back(42);
    EXPECT_EQ(mime(b), "application/octet-stream");
    EXPECT_TRUE(tiff_decoder(b));
    EXPECT_FALSE(pixel_size(b));
    // Three bytes are one short of a complete TIFF signature.
    EXPECT_FALSE(tiff_decoder(bytes_of("II*")));
}

TEST(PngOut, RoundTrips) {
    // Two translucent pixels with very low alpha. Premultiplying anywhere on the way would destroy
    // these colours, so an exact match proves straight alpha is kept.
    const Buffer px = {1, 2, 3, 4, 5, 6, 7, 8};
    auto png = encode_png(px, 2, 1);
    ASSERT_TRUE(png);
    auto back = decode_rgba(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, px);
    // Three pixels need 12 bytes and only 8 are given, so the encoder must refuse instead of
    // reading past the end.
    EXPECT_FALSE(encode_png(px, 3, 1));
}

// The compact form is the same raster, pixel for pixel, in the smallest plain PNG kind.
TEST(PngOut, CompactFormKeepsEveryPixel) {
    struct Case {
        std::uint32_t colours;  // distinct opaque colours, or one translucent pixel with 0
        int type;               // IHDR colour type
        int depth;              // IHDR bit depth
    } const cases[] = {
        {1, PNG_COLOR_TYPE_PALETTE, 1},  {2, PNG_COLOR_TYPE_PALETTE, 1},  {3, PNG_COLOR_TYPE_PALETTE, 2},
        {16, PNG_COLOR_TYPE_PALETTE, 4}, {17, PNG_COLOR_TYPE_PALETTE, 8}, {256, PNG_COLOR_TYPE_PALETTE, 8},
        {257, PNG_COLOR_TYPE_RGB, 8},    {3000, PNG_COLOR_TYPE_RGB, 8},   {0, PNG_COLOR_TYPE_RGB_ALPHA, 8},
    };
    // The rows sit on both sides of each palette limit: 2 colours fit in 1 bit, 16 in 4 bits and
    // 256 in 8 bits, while 257 force plain RGB.
    for (const Case& c : cases) {
        // At 1 bit a pixel, 61 columns fill 7 bytes and 5 bits of an eighth; at 4 bits they end
        // half way through byte 31.
        const std::uint32_t w = 61, h = 53;  // odd sizes: packed rows end inside a byte
        Buffer px(std::size_t(w) * h * 4, 255);
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
            // Colours repeat along the rows, as on a page: runs of one and scattered others.
            const std::uint32_t k = c.colours ? std::uint32_t((i * 7 + i / 5) % c.colours) : std::uint32_t(i % 11);
            // Green and blue together hold k in full, so different k always give different colours
            // even where the red value repeats.
            px[i * 4] = std::uint8_t(k * 37);
            px[i * 4 + 1] = std::uint8_t(k >> 8);
            px[i * 4 + 2] = std::uint8_t(k);
        }
        // Makes pixel 7 translucent. The image has only 11 base colours, yet the expected kind is
        // RGB with alpha, so a palette is not used once a pixel is translucent.
        if (c.colours == 0) px[4 * 7 + 3] = 128;
        auto png = encode_png_compact(px, w, h);
        ASSERT_TRUE(png) << png.error();
        // In the first chunk, width and height fill bytes 16 to 23, so the bit depth is byte 24
        // and the colour type byte 25.
        EXPECT_EQ((*png)[25], c.type) << c.colours;
        EXPECT_EQ((*png)[24], c.depth) << c.colours;
        auto back = decode_rgba(*png);
        ASSERT_TRUE(back) << c.colours;
        EXPECT_EQ(back->pixels, px) << c.colours;
    }
    EXPECT_FALSE(encode_png_compact(Buffer(12, 0), 2, 2));
}

// Damaged files: every truncation and a sweep of flipped bytes decode or fail, never crash.
TEST(Damage, CodecsSurviveDamagedFiles) {
    fixtures::PngSpec png{4, 4, PNG_COLOR_TYPE_PALETTE, 8, true, std::vector<Buffer>(4, Buffer{0, 1, 0, 1}), {1, 2, 3, 4, 5, 6}, {9}};
    const Buffer files[] = {
        fixtures::png(png),
        fixtures::jpeg(8, 8, 3, Buffer(192, 60)),
        fixtures::gif(4, 4, {{1, 2, 3, 255}, {4, 5, 6, 255}}, {{0, 0, 4, 4, Buffer(16, 1), 0, true}}),
        fixtures::webp(8, 8, Buffer(256, 99), true),
        fixtures::webp(8, 8, Buffer(256, 99), false),
        fixtures::tiff({.width = 4, .height = 4, .spp = 4, .extra = {2}, .lzw = true, .samples = Buffer(64, 7)}),
        fixtures::tiff({.width = 4, .height = 4, .photometric = 5, .spp = 4, .tiled = true, .samples = Buffer(64, 7)}),
    };
    for (const auto& file : files) {
        // Starts at 0, so the empty file is included, and stops one byte short of the whole file.
        for (std::size_t n = 0; n < file.size(); ++n) {
            const Buffer cut(file.begin(), file.begin() + n);
            (void)decode_rgba(cut);
            (void)pixel_size(cut);
            (void)decode_cmyk_tiff(cut);
        }
        for (std::size_t i = 0; i < file.size(); ++i) {
            Buffer bad = file;
            // XOR with a non-zero value changes the byte whatever it held, so no round repeats the
            // intact file.
            bad[i] ^= 0xA5;
            (void)decode_premultiplied(bad);
            (void)decode_cmyk_tiff(bad);
        }
    }
}

}  // namespace images_test
