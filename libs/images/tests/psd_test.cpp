/*
 * Checks the Photoshop reader on files assembled field by field in memory, and on files from
 * another writer compared with PNGs of the same pixels. The Psd struct describes a document and
 * bytes() serialises it without checking anything, so impossible headers and short data are as
 * easy to produce as valid ones. Most tests pass those bytes to psd::decode and compare the first
 * pixel, with a marker colour standing for a refusal. The run-length unpacker and the layer count
 * reader are also called directly, because transparency depends on the sign of that count.
 */
#include "images/psd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fixtures.h"
#include "images/images.h"

namespace psd_test {

using namespace brivane::images;
using fixtures::Buffer;
using fixtures::Pixel;

namespace {

// Appends the lowest n bytes of v, highest first: be(b, 258, 2) adds 1 and 2. Higher bytes are
// dropped silently, so n must be wide enough for the value.
void be(Buffer& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// The defaults describe a single 8-bit RGB pixel with uncompressed data, so a case names only what
// it changes. Version 2 is the large-document form, PSB, which widens some length fields.
struct Psd {
    std::uint16_t version = 1, channels = 3;
    std::uint32_t width = 1, height = 1;
    std::uint16_t depth = 8, mode = 3;
    Buffer mode_data;
    Buffer layers;  // the layer and mask section's content
    std::uint16_t compression = 0;
    // For raw data the channels follow one another as whole planes, not pixel by pixel. For a
    // single pixel that looks like the usual R, G, B order.
    Buffer image;  // everything after the compression field

    Buffer bytes() const {
        Buffer b = fixtures::bytes_of("8BPS");
        // Height is written before width, and the six zero bytes are reserved. With the next line
        // this completes the 26-byte header.
        be(b, version, 2), be(b, 0, 6), be(b, channels, 2), be(b, height, 4), be(b, width, 4), be(b, depth, 2);
        be(b, mode, 2);
        be(b, mode_data.size(), 4);
        b.insert(b.end(), mode_data.begin(), mode_data.end());
        be(b, 0, 4);  // image resources
        // The length of this section takes 8 bytes in PSB and 4 in PSD. The two lengths above it
        // take 4 in both.
        be(b, layers.size(), version == 2 ? 8 : 4);
        b.insert(b.end(), layers.begin(), layers.end());
        be(b, compression, 2);
        b.insert(b.end(), image.begin(), image.end());
        return b;
    }
};

// Layer and mask content whose layer info starts with `count`.
Buffer layer_info(std::int16_t count, bool psb = false) {
    Buffer b;
    // The length of 2 covers the count alone; no layer records follow it. That is enough for the
    // reader, which only needs the sign: a negative count says the first extra channel is the
    // transparency of the merged image.
    be(b, 2, psb ? 8 : 4);
    be(b, std::uint16_t(count), 2);
    return b;
}

// PackBits rows, each written as literal runs: the count table (2 bytes a count), then the data.
Buffer packbits(const std::vector<Buffer>& rows) {
    Buffer counts, data;
    for (const auto& row : rows) {
        Buffer packed;
        // A literal run holds at most 128 bytes behind a header of its length minus one. A row of
        // 100 becomes the header 99 and 100 bytes, 101 in total.
        for (std::size_t i = 0; i < row.size(); i += 128) {
            const std::size_t n = std::min<std::size_t>(128, row.size() - i);
            packed.push_back(std::uint8_t(n - 1));
            packed.insert(packed.end(), row.begin() + i, row.begin() + i + n);
        }
        // Two bytes a count is the PSD form, so this helper does not suit version 2 documents.
        be(counts, packed.size(), 2);
        data.insert(data.end(), packed.begin(), packed.end());
    }
    // The counts of all rows come before any packed data, which is why the two are collected apart
    // and joined at the end.
    counts.insert(counts.end(), data.begin(), data.end());
    return counts;
}

Pixel first_pixel(const Psd& psd) {
    auto img = psd::decode(psd.bytes());
    // The marker cannot be confused with an opaque result, whose alpha is 255.
    if (!img) return {1, 2, 3, 4};  // marks a refusal
    return fixtures::at(img->pixels, img->width, 0, 0);
}

}  // namespace

TEST(Psd, ColourModesAndTransparency) {
    Buffer palette(768, 0);
    // The palette is stored as 256 reds, then 256 greens, then 256 blues, so entry 7 is spread
    // over offsets 7, 263 and 519.
    palette[7] = 10, palette[256 + 7] = 20, palette[512 + 7] = 30;
    const Pixel refused{1, 2, 3, 4};
    // For "matte removed", the stored colour is the real one blended with white: 128 = x * 128 /
    // 255 + 127, so x = 255 / 128 = 1.99, giving 2. With a positive count or no layer info the
    // fourth channel is just an extra one, so colours stay as stored and the pixel is opaque.
    const struct {
        const char* what;
        Psd psd;
        Pixel expected;
    } cases[] = {
        {"RGB", {.image = {10, 20, 30}}, {10, 20, 30, 255}},
        {"16-bit grey white", {.channels = 1, .depth = 16, .mode = 1, .image = {0xFF, 0xFF}}, {255, 255, 255, 255}},
        {"Duotone as grey", {.channels = 1, .mode = 8, .image = {77}}, {77, 77, 77, 255}},
        {"RGB with alpha, layer count -1", {.channels = 4, .layers = layer_info(-1), .image = {255, 255, 255, 128}},
         {255, 255, 255, 128}},
        {"matte removed", {.channels = 4, .layers = layer_info(-1), .image = {128, 128, 128, 128}}, {2, 2, 2, 128}},
        {"extra channel, layer count 1", {.channels = 4, .layers = layer_info(1), .image = {128, 128, 128, 128}},
         {128, 128, 128, 255}},
        {"extra channel, no layer info", {.channels = 4, .image = {128, 128, 128, 128}}, {128, 128, 128, 255}},
        // CMYK, stored inverted, shown through the working CMYK profile.
        {"CMYK no ink", {.channels = 4, .mode = 4, .image = {255, 255, 255, 255}}, fixtures::inked(0, 0, 0, 0)},
        {"CMYK cyan", {.channels = 4, .mode = 4, .image = {0, 255, 255, 255}}, fixtures::inked(255, 0, 0, 0)},
        {"CMYK full black", {.channels = 4, .mode = 4, .image = {255, 255, 255, 0}}, fixtures::inked(0, 0, 0, 255)},
        {"CMYK with alpha", {.channels = 5, .mode = 4, .layers = layer_info(-3), .image = {255, 255, 255, 255, 0}},
         {255, 255, 255, 0}},
        {"Lab white", {.mode = 9, .image = {255, 128, 128}}, {255, 255, 255, 255}},
        {"Lab black", {.mode = 9, .image = {0, 128, 128}}, {0, 0, 0, 255}},
        {"Indexed", {.channels = 1, .mode = 2, .mode_data = palette, .image = {7}}, {10, 20, 30, 255}},
        {"Indexed with 767 bytes of palette", {.channels = 1, .mode = 2, .mode_data = Buffer(767, 0), .image = {7}},
         refused},
        {"Multichannel", {.mode = 7, .image = {1, 2, 3}}, refused},
        {"32-bit", {.depth = 32, .image = Buffer(12, 0)}, refused},
        {"fewer channels than the mode", {.channels = 2, .image = {1, 2}}, refused},
        {"57 channels", {.channels = 57, .image = Buffer(57, 0)}, refused},
        {"version 3", {.version = 3, .image = {1, 2, 3}}, refused},
        {"ZIP", {.compression = 2, .image = {1, 2, 3}}, refused},
        {"ZIP with prediction", {.compression = 3, .image = {1, 2, 3}}, refused},
        {"raw data one byte short", {.image = {1, 2}}, refused},
        {"alpha channel missing from the data", {.channels = 4, .layers = layer_info(-1), .image = {1, 2, 3}}, refused},
    };
    for (const auto& c : cases) EXPECT_EQ(first_pixel(c.psd), c.expected) << c.what;
}

TEST(Psd, BitmapRows) {
    // Nine 1-bit pixels take two bytes. 0x80 sets the first bit of each byte, columns 0 and 8, and
    // a set bit is black in this mode.
    auto img = psd::decode(Psd{.channels = 1, .width = 9, .depth = 1, .mode = 0, .image = {0x80, 0x80}}.bytes());
    ASSERT_TRUE(img);
    for (std::uint32_t x = 0; x < 9; ++x) {
        EXPECT_EQ(fixtures::at(img->pixels, 9, x, 0).r, x == 0 || x == 8 ? 0 : 255) << x;
    }
}

TEST(Psd, SizeLimits) {
    // Grey PackBits files of the shortest row form, so the data is small and valid.
    auto file = [](std::uint16_t version, std::uint32_t w, std::uint32_t h) {
        Psd p{.version = version, .channels = 1, .width = w, .height = h, .mode = 1, .compression = 1};
        Buffer counts, data;
        // The number of runs of up to 128 pixels, rounded up: 30,000 columns need 235, the last
        // covering 48.
        const std::uint64_t runs = (w + 127) / 128;
        for (std::uint32_t r = 0; r < h; ++r) {
            // Each run takes 2 bytes whatever its length, so every row packs to 2 * runs. PSB
            // widens the row counts to 4 bytes.
            be(counts, 2 * runs, version == 2 ? 4 : 2);
            for (std::uint64_t k = 0; k < runs; ++k) {
                const std::uint64_t n = std::min<std::uint64_t>(128, w - k * 128);
                // A repeat run of n has the header 1 - n as a signed byte: 128 gives -127, stored
                // as 0x81. When n is 1 the header is 0, a literal run of one byte, which has the
                // same effect.
                data.push_back(std::uint8_t(1 - n)), data.push_back(200);
            }
        }
        p.image = counts;
        p.image.insert(p.image.end(), data.begin(), data.end());
        return p.bytes();
    };
    // The side limits are 30,000 for PSD and 300,000 for PSB. The area has its own limit: 11,585
    // squared is 134,212,225 pixels and passes, while 12,000 squared is 144,000,000 and does not,
    // though both sides are allowed.
    const struct {
        const char* what;
        std::uint16_t version;
        std::uint32_t w, h;
        bool decodes;
    } cases[] = {
        {"PSD 30,000 wide", 1, 30000, 1, true},
        {"PSD 30,001 wide", 1, 30001, 1, false},
        {"PSB 30,001 wide", 2, 30001, 1, true},
        {"PSB 300,001 high", 2, 1, 300001, false},
        {"12,000 square: too many pixels", 2, 12000, 12000, false},
        {"11,585 square", 2, 11585, 11585, true},
    };
    for (const auto& c : cases) {
        auto img = psd::decode(file(c.version, c.w, c.h));
        EXPECT_EQ(img.has_value(), c.decodes) << c.what;
        if (img) {
            // The last pixel comes from the final run of the final row, so it is right only if all
            // the earlier counts and runs were followed correctly.
            EXPECT_EQ(fixtures::at(img->pixels, c.w, c.w - 1, c.h - 1), (Pixel{200, 200, 200, 255})) << c.what;
        }
    }
}

// Each packed row must use exactly its counted bytes and fill exactly the row width; one pixel too
// few or too many refuses the file.
TEST(Psd, PackBitsRows) {
    const Buffer row(100, 9);
    auto with = [](Buffer image) { return Psd{.channels = 1, .width = 100, .mode = 1, .compression = 1, .image = image}; };
    Buffer good = packbits({row});
    EXPECT_EQ(first_pixel(with(good)), (Pixel{9, 9, 9, 255}));

    // 0x9D is a repeat of 257 - 157 = 100, the right length, but its value byte lies beyond the
    // counted single byte.
    Buffer short_count = {0, 1, 0x9D, 9};  // a count of 1 for a 100-byte row
    EXPECT_EQ(first_pixel(with(short_count)), (Pixel{1, 2, 3, 4}));
    Buffer ninety_nine = {0, 2, std::uint8_t(1 - 99), 9};
    EXPECT_EQ(first_pixel(with(ninety_nine)), (Pixel{1, 2, 3, 4}));
    // A repeat of 100 already fills the row, and the literal after it adds one pixel more.
    Buffer hundred_one = {0, 4, std::uint8_t(1 - 100), 9, 0, 9};
    EXPECT_EQ(first_pixel(with(hundred_one)), (Pixel{1, 2, 3, 4}));
    // One row needs a two-byte count, and only one byte is there.
    Buffer table_cut = {0};
    EXPECT_EQ(first_pixel(with(table_cut)), (Pixel{1, 2, 3, 4}));
}

TEST(Psd, UnpackBits) {
    // Headers below 128 copy header + 1 bytes, headers above 128 repeat the next byte 257 - header
    // times, and 128 itself does nothing. So 0xFE repeats 3 times and 0x81 repeats 128 times.
    // Empty input with nothing expected is a success with an empty buffer, not a refusal.
    const struct {
        Buffer packed;
        std::size_t expected;
        std::optional<Buffer> out;
    } cases[] = {
        {{0x02, 1, 2, 3}, 3, Buffer{1, 2, 3}},
        {{0xFE, 7}, 3, Buffer{7, 7, 7}},
        {{0x80, 0x00, 5}, 1, Buffer{5}},
        {{0x81, 4}, 128, Buffer(128, 4)},
        {{0x02, 1, 2}, 3, std::nullopt},   // literal cut short
        {{0xFE}, 3, std::nullopt},         // run without its byte
        {{0xFE, 7}, 2, std::nullopt},      // more than expected
        {{0x00, 1}, 2, std::nullopt},      // fewer than expected
        {{}, 0, Buffer{}},
    };
    for (const auto& c : cases) EXPECT_EQ(psd::unpack_bits(c.packed, c.expected), c.out);
}

TEST(Psd, LayerCount) {
    auto additional = [](std::string_view key, std::int16_t count, bool psb) {
        Buffer b;
        // An empty layer info section sends the reader on to the tagged blocks behind the mask
        // info, where 16-bit documents keep their layers.
        be(b, 0, psb ? 8 : 4);  // layer info length 0
        be(b, 0, 4);            // global mask info
        // This block keeps a 4-byte length even in PSB, unlike the Lr16 block after it. The reader
        // has to get past its single data byte and the zeros to reach the next signature.
        b.insert(b.end(), {'8', 'B', 'I', 'M', 'x', 'x', 'x', 'x', 0, 0, 0, 1, 0xAA, 0, 0});  // skipped block and padding
        for (char c : std::string_view("8BIM")) b.push_back(std::uint8_t(c));
        for (char c : key) b.push_back(std::uint8_t(c));
        be(b, 2, psb ? 8 : 4);
        be(b, std::uint16_t(count), 2);
        return b;
    };
    const struct {
        const char* what;
        Buffer section;
        bool psb;
        std::optional<std::int16_t> count;
    } cases[] = {
        {"PSD count", layer_info(-1), false, -1},
        {"PSB count", layer_info(3, true), true, 3},
        {"length 1", {0, 0, 0, 1, 0}, false, std::nullopt},
        {"length beyond the section", {0, 0, 0, 9, 0, 1}, false, std::nullopt},
        {"Lr16 block", additional("Lr16", -2, false), false, -2},
        {"Lr16 block with an 8-byte length in PSB", additional("Lr16", -2, true), true, -2},
        {"no block", {0, 0, 0, 0, 0, 0, 0, 0}, false, std::nullopt},
        {"bad signature", {0, 0, 0, 0, 0, 0, 0, 0, 'x', 'B', 'I', 'M', 'L', 'r', '1', '6', 0, 0, 0, 2, 0xFF, 0xFE},
         false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(psd::layer_count(c.section, c.psb), c.count) << c.what;

    // A 16-bit document whose transparency is announced by an Lr16 block.
    Psd p{.channels = 2, .depth = 16, .mode = 1, .layers = additional("Lr16", -2, false), .image = {0, 0, 0x80, 0}};
    // Grey 0 and alpha 0x8000, which scales to 128. Taking white out of a pixel this dark would
    // give a negative value, so the result stays at 0.
    EXPECT_EQ(first_pixel(p), (Pixel{0, 0, 0, 128}));
}

// The general entry point has to recognise the format by itself and hand the file on, with the
// same pixels as a direct call.
TEST(Psd, ReachedThroughDecodeRgba) {
    const Buffer file = Psd{.image = {10, 20, 30}}.bytes();
    auto img = decode_rgba(file);
    ASSERT_TRUE(img);
    EXPECT_EQ(fixtures::at(img->pixels, 1, 0, 0), (Pixel{10, 20, 30, 255}));
    EXPECT_EQ(mime(file), "image/vnd.adobe.photoshop");
}

TEST(Psd, DamagedFilesNeverCrash) {
    // Eight rows are four channels of two rows each, 20 pixels wide.
    const std::vector<Buffer> rows(8, Buffer(20, 3));
    const Buffer files[] = {
        Psd{.channels = 4, .width = 20, .height = 2, .layers = layer_info(-1), .compression = 1, .image = packbits(rows)}.bytes(),
        Psd{.channels = 5, .width = 2, .height = 2, .depth = 16, .mode = 4, .layers = layer_info(-1), .image = Buffer(40, 0x80)}.bytes(),
    };
    for (const auto& file : files) {
        // The intact file must decode first; otherwise the damage below might only exercise an
        // early refusal.
        ASSERT_TRUE(psd::decode(file));
        for (std::size_t n = 0; n < file.size(); ++n) (void)psd::decode(Buffer(file.begin(), file.begin() + n));
        for (std::size_t i = 0; i < file.size(); ++i) {
            // These values sit at the edges of the run-length code: the shortest and longest
            // literal runs, the header that does nothing, and the shortest repeat. In length
            // fields they give very small and very large numbers.
            for (std::uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
                Buffer bad = file;
                bad[i] = v;
                (void)psd::decode(bad);
            }
        }
    }
}

// Files written by ImageMagick (and read back by psd-tools), against PNGs of the same pixels.
TEST(Psd, FilesOfAnotherWriter) {
    auto read = [](const std::string& name) {
        std::ifstream in(std::string(BRIVANE_TEST_DATA) + "/" + name, std::ios::binary);
        return Buffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // ImageMagick writes a transparent composite without the white matte that Photoshop puts
    // in and the reader takes out, so there only alpha is compared. It made the CMYK file's inks
    // from the PNG's colours without a profile: its inks, read as they are, give them back so.
    const struct {
        const char* psd;
        const char* png;
        bool alpha_only;
        bool inks = false;
    } cases[] = {
        {"rgb-rle.psd", "src.png", false},     {"rgb-raw.psd", "src.png", false},
        {"rgb16.psb", "src.png", false},       {"cmyk.psd", "src.png", false, true},
        {"grey16.psd", "grey16.png", false},   {"indexed.psd", "indexed.png", false},
        {"alpha.psd", "alpha.png", true},
    };
    for (const auto& c : cases) {
        auto img = decode_rgba(read(c.psd));
        if (c.inks) {
            const auto inks = psd::decode_cmyk(read(c.psd));
            ASSERT_TRUE(inks) << c.psd;
            ASSERT_EQ(inks->cmyk.size(), img->pixels.size()) << c.psd;
            for (std::size_t i = 0; i < inks->cmyk.size(); i += 4) {
                // The returned inks use 255 for full ink, so k is the light the black lets
                // through. Each colour is (255 - ink) * k / 255, rounded by adding 127: ink 55
                // with black 55 gives 40,127 / 255, so 157. Alpha bytes are left alone.
                const int k = 255 - inks->cmyk[i + 3];
                for (int j = 0; j < 3; ++j) img->pixels[i + j] = std::uint8_t(((255 - inks->cmyk[i + j]) * k + 127) / 255);
            }
        }
        auto ref = decode_rgba(read(c.png));
        ASSERT_TRUE(img) << c.psd;
        ASSERT_TRUE(ref) << c.png;
        ASSERT_EQ(img->width, ref->width) << c.psd;
        ASSERT_EQ(img->height, ref->height) << c.psd;
        int worst = 0;
        // For alpha only, start at byte 3 and step by whole pixels; otherwise compare every byte.
        for (std::size_t i = c.alpha_only ? 3 : 0; i < img->pixels.size(); i += c.alpha_only ? 4 : 1) {
            worst = std::max(worst, std::abs(img->pixels[i] - ref->pixels[i]));
        }
        // A difference of 1 is allowed for rounding, such as between 16-bit and 8-bit samples.
        // Only the largest difference is reported, once for each file.
        EXPECT_LE(worst, 1) << c.psd;
    }
}

}  // namespace psd_test
