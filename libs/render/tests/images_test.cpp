// The decoded-image cache with a counting decoder and small limits, halving, placed-graphic
// drawing, and plate pixmaps.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <latch>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "color/cms.h"
#include "images/tests/fixtures.h"
#include "render/images.h"
#include "render/pdf_layers.h"
#include "render/plates.h"
#include "pdf_builder.h"
#include "text_fixtures.h"

namespace images_test {

using namespace brivane::render;
using namespace text_fixtures;
using geom::Affine;
namespace images = brivane::render::images;

namespace {

// A "file" the counting decoder reads: width and height as two bytes each; a first byte of 0xFF
// fails.
doc::AssetBytes file(std::uint16_t w, std::uint16_t h) {
    // High byte first: 4000 is 0x0FA0 and is stored as 0x0F, 0xA0. Widths from 0xFF00 up would
    // read as a failing file, so the cases stay below that; 65,000 begins with 0xFD.
    return std::make_shared<const std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{std::uint8_t(w >> 8), std::uint8_t(w), std::uint8_t(h >> 8), std::uint8_t(h)});
}

// Stands in for the real decoder and counts its runs, so that a test can tell a cached answer from
// a new decoding. The count is atomic because two threads may decode at once.
struct Counting {
    std::atomic<int> decodes{0};
    std::function<void()> during;  // runs inside each decoding

    // The returned function holds a pointer to this object, so the object has to outlive the
    // cache; the tests declare it first.
    images::Cache::Decoder decoder() {
        return [this](std::span<const std::uint8_t> b, std::uint32_t) -> std::expected<Pixmap, DecodeFailure> {
            // Counted before the bytes are looked at, so a failed try counts as well.
            ++decodes;
            if (during) during();
            if (b.size() < 4 || b[0] == 0xFF) return std::unexpected(DecodeFailure::Unreadable);
            return Pixmap(std::uint16_t(b[0] << 8 | b[1]), std::uint16_t(b[2] << 8 | b[3]));
        };
    }
};

std::shared_ptr<const Pixmap> pixmap(std::uint16_t w, std::uint16_t h) { return std::make_shared<const Pixmap>(w, h); }

// A file is known by the address of its bytes, not by their content, so two equal files have
// different keys. The 0 in the middle is the page, which is the one the tests look up by key.
images::Key key(const doc::AssetBytes& b, std::uint8_t level) {
    return {reinterpret_cast<std::uintptr_t>(b.get()), 0, level};
}

// The result is dereferenced without a check, so rgba has to hold exactly w × h × 4 bytes.
Pixmap from_rgba(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba) {
    return *Pixmap::from_rgba(w, h, std::move(rgba));
}

}  // namespace

TEST(ImageCache, MipLevels) {
    struct Case {
        const char* what;
        std::uint16_t w, h;
        double nominal, scale;
        std::uint16_t want_w, want_h;
    };
    // Decoded pixels for each drawn one are width / nominal / scale, halved while at least 1.2
    // remain. At 0.1 that is 10, then 5, 2.5 and 1.25: three halvings. At 0.6 it is 1.67, and half
    // of that is too few. The size of the picture also sets an end: one with a shorter side of 65
    // is still halved, one of 50 is not, however small the scale.
    const Case cases[] = {
        {"4000 × 3000 at 0.1: level 3", 4000, 3000, 4000, 0.1, 500, 375},
        {"at 0.6: level 0", 4000, 3000, 4000, 0.6, 4000, 3000},
        {"100 × 100: halved once only", 100, 100, 100, 0.001, 50, 50},
        {"ten decoded pixels a nominal one", 400, 400, 40, 1, 50, 50},  // 5, 2.5, 1.25 ≥ 1.2
        {"the shorter side stops it", 65000, 65, 65000, 1e-9, 32500, 32},
    };
    for (const Case& k : cases) {
        Counting counter;
        images::Cache cache(images::Cache::LIMIT, images::Cache::TARGET, counter.decoder());
        const auto bytes = file(k.w, k.h);
        const auto got = cache.mip(bytes, 0, k.nominal, k.scale);
        ASSERT_TRUE(got) << k.what;
        EXPECT_EQ(got->width(), k.want_w) << k.what;
        EXPECT_EQ(got->height(), k.want_h) << k.what;
        // Compares pointers: the second call has to return the very same halved pixmap, not an
        // equal one made anew.
        EXPECT_EQ(cache.mip(bytes, 0, k.nominal, k.scale), got) << "cached";
        EXPECT_EQ(counter.decodes, 1) << k.what;
    }
}

TEST(ImageCache, FailuresAreNeverDecodedAgain) {
    Counting counter;
    images::Cache cache(1 << 20, 1 << 19, counter.decoder());
    const auto bad = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0, 0, 0});
    EXPECT_FALSE(cache.decoded(bad, 0));
    // A mip needs the decoded page first, so it meets the failure remembered by the call before
    // and does not decode.
    EXPECT_FALSE(cache.mip(bad, 0, 10, 1));
    EXPECT_EQ(counter.decodes, 1);
    EXPECT_FALSE(cache.decoded(bad, 1)) << "another page is another try";
    EXPECT_EQ(counter.decodes, 2);
    // No file gives no pixmap, and the decoder is not needed for that answer.
    EXPECT_FALSE(cache.decoded(nullptr, 0));
    EXPECT_EQ(cache.total(), 0u);
}

// The list of failures holds no file's bytes and keeps only the newest MAX_FAILED of them.
TEST(ImageCache, FailuresKeepNoBytesAndAreBounded) {
    Counting counter;
    images::Cache cache(1 << 20, 1 << 19, counter.decoder());
    // Watches the file without owning it. The block below ends the test's own hold, so the file
    // can only live on if the cache kept a reference.
    std::weak_ptr<const std::vector<std::uint8_t>> first;
    {
        const auto bad = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0, 0, 0});
        first = bad;
        EXPECT_FALSE(cache.decoded(bad, 0));
    }
    EXPECT_TRUE(first.expired()) << "the failure kept the file alive";

    // Keeps every file alive to the end of the test, so that no two share an address, which is
    // what tells files apart.
    std::vector<doc::AssetBytes> files;
    for (std::size_t i = 0; i < images::MAX_FAILED + 10; ++i) {
        files.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 1, 2, 3}));
        EXPECT_FALSE(cache.decoded(files.back(), 0));
    }
    EXPECT_EQ(cache.failures(), images::MAX_FAILED);
    // Taken after the loop, so that the two lookups below are measured against it: the first must
    // add nothing, the second exactly one.
    const int decodes = counter.decodes;
    EXPECT_FALSE(cache.decoded(files.back(), 0));
    EXPECT_EQ(counter.decodes, decodes) << "the newest failure is remembered";
    EXPECT_FALSE(cache.decoded(files.front(), 0));
    EXPECT_EQ(counter.decodes, decodes + 1) << "the oldest was dropped and is tried again";
}

TEST(ImageCache, EvictionKeepsTheNewest) {
    // Pixmaps of 8 × 8 hold 256 bytes; past 1,024 the total comes down to 768 at most.
    images::Cache cache(1024, 768);
    std::vector<doc::AssetBytes> files;
    for (int i = 0; i < 5; ++i) files.push_back(file(8, 8));
    // Four times 256 bytes is exactly the limit of 1,024, which does not yet evict anything.
    for (int i = 0; i < 4; ++i) cache.store(files[i], 0, 0, pixmap(8, 8));
    EXPECT_EQ(cache.total(), 1024u);
    // From the longest unused to the latest, the order is now 1, 2, 3, 0. Without this lookup file
    // 0 would be the first to go.
    EXPECT_TRUE(cache.lookup(key(files[0], 0))) << "file 0 becomes recently used";
    // The total would be 1,280, past the limit, so files 1 and 2 are dropped to come down to 768.
    // Stopping at the limit instead of the target would have kept file 2.
    cache.store(files[4], 0, 0, pixmap(8, 8));
    EXPECT_EQ(cache.total(), 768u);
    EXPECT_FALSE(cache.contains(key(files[1], 0)));
    EXPECT_FALSE(cache.contains(key(files[2], 0)));
    EXPECT_TRUE(cache.contains(key(files[3], 0)));
    EXPECT_TRUE(cache.contains(key(files[0], 0)));
    EXPECT_TRUE(cache.contains(key(files[4], 0)));

    // Replacing an entry counts its pixels once; an entry larger than the target stays alone.
    cache.store(files[4], 0, 0, pixmap(8, 8));
    // Counting the replaced pixels twice would give 1,024 here, which is still within the limit
    // and so would not show as an eviction.
    EXPECT_EQ(cache.total(), 768u);
    const auto big = file(32, 32);
    // 32 × 32 × 4 = 4,096 bytes is past the limit on its own. The older entries all go, but the
    // one just stored is kept even though the total stays too high.
    cache.store(big, 0, 0, pixmap(32, 32));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains(key(big, 0)));
    EXPECT_EQ(cache.total(), 4096u);
}

TEST(ImageCache, TwoThreadsDecodingOneFile) {
    Counting counter;
    std::latch both(2);
    // Each thread waits inside the decoder until the other is there too, so the cache must not
    // hold a lock while it decodes: the second thread would never arrive and the test would hang.
    counter.during = [&] { both.arrive_and_wait(); };  // neither stores before both decoded
    images::Cache cache(1 << 20, 1 << 19, counter.decoder());
    const auto bytes = file(16, 8);
    std::thread a([&] { EXPECT_TRUE(cache.decoded(bytes, 0)); });
    std::thread b([&] { EXPECT_TRUE(cache.decoded(bytes, 0)); });
    a.join();
    b.join();
    EXPECT_EQ(counter.decodes, 2);
    // Both threads store under the same key, so there is one entry and its 512 bytes count once.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.total(), 16u * 8 * 4);
}

TEST(ImageCache, Halve) {
    // 3 × 3: the last column and row repeat; floor of the sum over 4.
    std::vector<std::uint8_t> rgba(3 * 3 * 4, 0);
    auto set = [&](int x, int y, std::uint8_t v) {
        for (int c = 0; c < 4; ++c) rgba[std::size_t((y * 3 + x) * 4 + c)] = v;
    };
    set(0, 0, 1), set(1, 0, 2), set(0, 1, 2), set(1, 1, 2), set(2, 2, 255);
    // The upper left four sum to 1 + 2 + 2 + 2 = 7, and 7 / 4 is cut to 1 where rounding would
    // give 2. A side of 3 leaves one pixel, so the 255 in the far corner must not show in the
    // result.
    const Pixmap h = images::halve(from_rgba(3, 3, rgba));
    ASSERT_EQ(h.width(), 1);
    ASSERT_EQ(h.height(), 1);
    EXPECT_EQ(h.pixel(0, 0), (Pixmap::Rgba{1, 1, 1, 1}));

    // A side of 1 stays 1 instead of becoming 0, and the single pixel averaged with itself keeps
    // its value.
    const Pixmap one = images::halve(from_rgba(1, 1, {8, 8, 8, 8}));
    EXPECT_EQ(one.width(), 1);
    EXPECT_EQ(one.pixel(0, 0), (Pixmap::Rgba{8, 8, 8, 8}));

    // 5 × 1: two pixels, the single row read twice.
    const Pixmap row = images::halve(from_rgba(5, 1, {0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 255, 0, 0, 0, 1, 9, 9, 9, 9}));
    ASSERT_EQ(row.width(), 2);
    // (4 + 8) × 2 / 4 = 6, with the factor 2 from the row read twice.
    EXPECT_EQ(row.pixel(0, 0).a, 6);
    // (255 + 1) × 2 = 512, and a quarter of it is 128: the sum has to be kept in more than a byte.
    // The fifth pixel, all nines, has no partner and is left out.
    EXPECT_EQ(row.pixel(1, 0).a, 128);
}

// ---- placed graphics

namespace {

// A canvas that can also build an item with a placed graphic, putting the asset into its own
// document so that the item can be drawn at once.
struct GraphicCanvas : Canvas {
    // Makes a frame of 100 × 100 whose graphic is scaled to fill it: a size of 2 × 2 gives a
    // factor of 50, and 20 × 10 gives 5 across and 10 down. Pixel positions in the tests are
    // therefore percentages of the graphic when the canvas scale is 1.
    doc::Item frame(const std::string& mime, doc::AssetBytes bytes, std::array<double, 2> size = {2, 2}) {
        auto asset = std::make_shared<doc::Asset>();
        asset->id = doc::AssetId{9};
        asset->mime = mime;
        asset->bytes = std::move(bytes);
        // The id is the same on each call, so a new frame replaces the asset of the one before.
        // Draw an item before building the next on the same canvas, or use another canvas.
        doc.assets[asset->id] = asset;
        doc::Item item = rect_item(1, {0, 0, 100, 100}, "[None]");
        doc::Graphic g;
        g.asset = asset->id;
        g.size = size;
        g.xf = Affine::scale_non_uniform(100 / size[0], 100 / size[1]);
        item.content = g;
        return item;
    }
};

// A PNG of 2 × 2: red, green over blue, white.
doc::AssetBytes png() {
    Rendered r;
    r.width = r.height = 2;
    r.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    return std::make_shared<const std::vector<std::uint8_t>>(r.to_png());
}

}  // namespace

TEST(PlacedGraphics, MediaBoxesAndQualities) {
    for (const DisplayQuality q : {DisplayQuality::Fast, DisplayQuality::Typical, DisplayQuality::High}) {
        GraphicCanvas c;
        c.opts.display_quality = q;
        // The bytes are null: the box and its triangle are drawn from the MIME type alone, and
        // look the same at each quality.
        const Rendered img = c.item(c.frame("video/mp4", nullptr, {100, 100}));
        EXPECT_EQ(at(img, 5, 5), (Px{48, 48, 52, 255}));
        EXPECT_EQ(at(img, 50, 50), (Px{235, 235, 235, 255})) << "the play triangle";
        EXPECT_EQ(at(img, 36, 50), (Px{48, 48, 52, 255})) << "beside the triangle";
    }
    GraphicCanvas c;
    doc::Item item = c.frame("image/png", png());
    // Cleared only after the item was built, so its graphic names an id that the document no
    // longer has.
    c.doc.assets.clear();
    EXPECT_TRUE(blank(c.item(item))) << "a missing asset draws nothing";
    EXPECT_TRUE(blank(c.item(c.frame("image/png", file(3, 3))))) << "an undecodable file draws nothing";
    EXPECT_TRUE(blank(c.item(c.frame("video", file(3, 3))))) << "\"video\" alone is no media type";
}

// A CMYK picture is shown through the working CMYK profile whatever its format: a CMYK JPEG
// (its inks stored inverted, as Adobe's are) shows as a CMYK TIFF of the same inks does, and so
// does a placed PDF's device CMYK, a fill on its page and an image in a form, not through
// poppler's own conversion.
TEST(PlacedGraphics, CmykJpegShowsAsTheCmykTiff) {
    const struct {
        const char* ink;
        std::array<std::uint8_t, 4> cmyk;
    } inks[] = {{"cyan", {255, 0, 0, 0}}, {"red", {0, 255, 255, 0}}, {"rich black", {150, 100, 100, 255}},
                {"paper", {0, 0, 0, 0}}, {"a tint", {60, 20, 140, 30}}};
    for (const auto& ink : inks) {
        fixtures::Buffer stored, inverted;
        // The TIFF gets the inks as they are and the JPEG their complement: cyan is 255, 0, 0, 0
        // in one and 0, 255, 255, 255 in the other.
        for (int i = 0; i < 8 * 8; ++i)
            for (const std::uint8_t v : ink.cmyk) stored.push_back(v), inverted.push_back(std::uint8_t(255 - v));
        fixtures::TiffSpec spec;
        spec.width = spec.height = 8;
        // In TIFF, photometric 5 means separated inks and ink set 1 says that they are CMYK.
        spec.photometric = 5;
        spec.spp = 4;
        spec.inkset = 1;
        spec.samples = stored;
        const auto bytes = [](fixtures::Buffer b) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(b)); };
        GraphicCanvas tiff, jpeg;
        const Px from_tiff = at(tiff.item(tiff.frame("image/tiff", bytes(fixtures::tiff(spec)), {8, 8})), 50, 50);
        const Px from_jpeg = at(jpeg.item(jpeg.frame("image/jpeg", bytes(fixtures::jpeg(8, 8, 4, inverted)), {8, 8})), 50, 50);
        // The colours may differ by a few steps because JPEG coding is lossy.
        EXPECT_NEAR(from_jpeg.r, from_tiff.r, 4) << ink.ink;
        EXPECT_NEAR(from_jpeg.g, from_tiff.g, 4) << ink.ink;
        EXPECT_NEAR(from_jpeg.b, from_tiff.b, 4) << ink.ink;
        EXPECT_EQ(from_jpeg.a, 255) << ink.ink;

        const auto& [c, m, y, k] = ink.cmyk;
        pdf_builder::File fill = pdf_builder::one_page("/MediaBox [0 0 8 8]");
        // The k operator takes inks from 0 to 1, hence the division: 60 becomes about 0.235.
        fill.objects[4] =
            pdf_builder::stream(fmt::format("{} {} {} {} k 0 0 8 8 re f", c / 255.0, m / 255.0, y / 255.0, k / 255.0));
        // The page draws form F, object 5, and the form draws image I, object 6. The picture is
        // thus nested one level deep, and the colour conversion has to reach it there too.
        pdf_builder::File image = pdf_builder::one_page("/MediaBox [0 0 8 8]/Resources<</XObject<</F 5 0 R>>>>");
        image.objects[4] = pdf_builder::stream("/F Do");
        const auto object = [](std::string_view dict, std::string_view content) {
            return fmt::format("<<{}/Length {}>>\nstream\n{}\nendstream", dict, content.size(), content);
        };
        // A PDF image fills the unit square, so the cm matrix stretches it over the 8 × 8 page.
        image.objects[5] = object("/Type/XObject/Subtype/Form/BBox[0 0 8 8]/Resources<</XObject<</I 6 0 R>>>>",
                                  "q 8 0 0 8 0 0 cm /I Do Q");
        // A single pixel of four raw ink bytes. The braces build the string from a list of
        // characters, so zero bytes are kept, and the length is 4 even for paper, whose inks are
        // all 0.
        image.objects[6] =
            object("/Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceCMYK/BitsPerComponent 8",
                   std::string{char(c), char(m), char(y), char(k)});
        for (const auto* placed : {&fill, &image}) {
            GraphicCanvas pdf;
            const auto drawn = at(pdf.item(pdf.frame("application/pdf", bytes(placed->bytes()), {8, 8})), 50, 50);
            EXPECT_NEAR(drawn.r, from_tiff.r, 4) << ink.ink << (placed == &fill ? " fill" : " image");
            EXPECT_NEAR(drawn.g, from_tiff.g, 4) << ink.ink << (placed == &fill ? " fill" : " image");
            EXPECT_NEAR(drawn.b, from_tiff.b, 4) << ink.ink << (placed == &fill ? " fill" : " image");
        }
    }
}

// A placed PDF page that passes its drawing deadline shows the grey box of the fast display,
// and the image cache says why it has no pixels; an unreadable one stays blank.
TEST(PlacedGraphics, APdfPageTooSlowToDrawIsAGreyBox) {
    // Each call makes a new vector. The shared cache remembers failures by file, so the second
    // half needs a file of its own: with the slow one it would get the remembered failure instead
    // of a drawing.
    const auto pdf = [] {
        const auto bytes = pdf_builder::one_page("/MediaBox [0 0 20 20]").bytes();
        return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    };
    // With no time at all, any page is past its deadline. The setting outlives this canvas, so it
    // is put back right after the drawing and before the checks.
    set_pdf_page_deadline(std::chrono::milliseconds(0));
    GraphicCanvas slow;
    const doc::AssetBytes slow_bytes = pdf();
    const Rendered grey = slow.item(slow.frame("application/pdf", slow_bytes, {20, 20}));
    set_pdf_page_deadline(PDF_PAGE_DEADLINE);
    EXPECT_EQ(at(grey, 50, 50), (Px{178, 178, 178, 255}));
    EXPECT_EQ(at(grey, 5, 95), (Px{178, 178, 178, 255}));
    EXPECT_EQ(images::cache().failure(slow_bytes, 0), DecodeFailure::TooSlow);

    GraphicCanvas drawn;
    const doc::AssetBytes fine = pdf();
    const Rendered page = drawn.item(drawn.frame("application/pdf", fine, {20, 20}));
    EXPECT_FALSE(images::cache().failure(fine, 0));
    EXPECT_NE(at(page, 50, 50), (Px{178, 178, 178, 255}));
    const doc::AssetBytes bad = file(3, 3);
    EXPECT_TRUE(blank(drawn.item(drawn.frame("image/png", bad))));
    // The reason tells the two failures apart: only the page that was too slow gets the grey box,
    // the unreadable file draws nothing.
    EXPECT_EQ(images::cache().failure(bad, 0), DecodeFailure::Unreadable);
}

TEST(PlacedGraphics, PixmapsCoverTheNominalBox) {
    GraphicCanvas c;
    const Rendered img = c.item(c.frame("image/png", png()));
    // Each source pixel covers 50 × 50, with its centre at 25 or 75. The corner samples lie
    // outside the centres, where there is nothing to blend with, so the colours are exact.
    EXPECT_EQ(at(img, 10, 10), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(img, 90, 10), (Px{0, 255, 0, 255}));
    EXPECT_EQ(at(img, 10, 90), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(img, 90, 90), (Px{255, 255, 255, 255}));
    // Column 50 is halfway between the centres at 25 and 75, so red and green each come to about
    // half. The bound of 60 leaves room for the filter's exact weights.
    const Px mid = at(img, 50, 10);
    EXPECT_GT(mid.r, 60) << "bilinear between red and green";
    EXPECT_GT(mid.g, 60);

    // On the black plate: white has no ink, pure red some.
    PLATE = 3;
    const Rendered plate = c.item(c.frame("image/png", png()));
    // PLATE stays in force for later drawings too, so it is cleared before the checks.
    PLATE.reset();
    EXPECT_EQ(at(plate, 90, 90), (Px{255, 255, 255, 255}));
    const Px red = at(plate, 10, 10);
    // A plate shows the amount of one ink as a grey, so the three channels are equal whatever the
    // source colour.
    EXPECT_EQ(red.r, red.g);
    EXPECT_EQ(red.g, red.b);
}

TEST(PlacedGraphics, TypicalQualityCapsTheScale) {
    // A 200 × 200 pixmap placed as 20 nominal pixels: 10 decoded pixels each. At scale 1 the mip
    // goes to 50 × 50; at scale 3 High stops at 100 × 100; Typical at 3 samples like scale 1.
    std::vector<std::uint8_t> rgba(200 * 200 * 4, 255);
    Rendered src;
    src.width = src.height = 200;
    src.pixels = rgba;
    // High at scale 3 has 10 / 3 = 3.33 decoded pixels for each drawn one; one halving leaves 1.67
    // and a second only 0.83, so level 1. Typical counts as scale 1: 10, 5, 2.5, and there the
    // side of 50 ends it at level 2.
    for (const auto& [quality, scale, level] :
         {std::tuple{DisplayQuality::High, 3.0, 1}, std::tuple{DisplayQuality::Typical, 3.0, 2}}) {
        GraphicCanvas c;
        c.opts.display_quality = quality;
        // Encoded anew for each quality, so that the levels stored for one are not found under the
        // other's key.
        const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(src.to_png());
        doc::Item item = c.frame("image/png", bytes, {20, 20});
        item.path = geom::shapes::rectangle({0, 0, 100, 100});
        c.scale = scale / 5;  // the graphic's own 5 × scale to the frame
        c.item(item);
        EXPECT_TRUE(images::cache().contains(key(bytes, std::uint8_t(level))));
        // The next level must be absent, which shows that the halving stopped where it should.
        EXPECT_FALSE(images::cache().contains(key(bytes, std::uint8_t(level + 1))));
    }
}

TEST(PlacedGraphics, HiddenPdfLayersUseTheirOwnVariant) {
    const pdf_builder::File f = pdf_builder::two_layers();
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(f.bytes());
    GraphicCanvas c;
    doc::Item item = c.frame("application/pdf", bytes, {20, 10});
    const Rendered all = c.item(item);
    EXPECT_GT(at(all, 25, 25).r, 200) << "red half";
    EXPECT_GT(at(all, 75, 25).b, 200) << "blue half";
    // The item is drawn again with only this list changed. The cache must not answer with the
    // picture drawn before, in which all layers were visible.
    item.pdfHiddenLayers = {"Images"};
    const Rendered hidden = c.item(item);
    EXPECT_EQ(at(hidden, 25, 25).a, 0) << "the Images layer off";
    EXPECT_GT(at(hidden, 75, 25).b, 200);
    item.pdfHiddenLayers = {"Text"};
    const Rendered other = c.item(item);
    EXPECT_GT(at(other, 25, 25).r, 200);
    EXPECT_EQ(at(other, 75, 25).a, 0);
    // Asking again for the same hidden set has to return the same bytes object that the drawing
    // used. Keys are made from its address, so the lookups below would fail on an equal copy.
    const auto a = brivane::render::pdf_layers::layered(bytes, {"Images"}),
               b = brivane::render::pdf_layers::layered(bytes, {"Text"});
    EXPECT_NE(a, b);
    EXPECT_TRUE(images::cache().contains(key(a, 0)));
    EXPECT_TRUE(images::cache().contains(key(b, 0)));
    EXPECT_TRUE(images::cache().contains(key(bytes, 0))) << "none hidden: the asset's own bytes";
}

// ---- plates

TEST(Plates, PixelConversion) {
    const auto table = cmyk_lut::table();
    // Transparent, white, black, half-transparent white.
    const Pixmap src = from_rgba(4, 1, {9, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128});
    // 0 to 3 are the four inks; 7 stands for any number above them.
    for (const std::uint8_t plate : {0, 1, 2, 3, 7}) {
        const Pixmap p = plate_pixmap::convert(src, plate, *table);
        // The colour bytes 9, 0, 0 must come through untouched, since a pixel with no alpha is not
        // converted.
        EXPECT_EQ(p.pixel(0, 0), src.pixel(0, 0)) << "alpha 0 copied";
        EXPECT_EQ(p.pixel(1, 0), (Pixmap::Rgba{255, 255, 255, 255})) << "no ink: white";
        // Colours are stored multiplied by alpha, so paper without ink at alpha 128 is 128 in each
        // channel, not 255.
        EXPECT_EQ(p.pixel(3, 0), (Pixmap::Rgba{128, 128, 128, 128})) << "ink 0 at a = 128";
    }
    EXPECT_EQ(plate_pixmap::convert(src, 7, *table).data().size(), plate_pixmap::convert(src, 3, *table).data().size());
    EXPECT_EQ(plate_pixmap::convert(src, 7, *table).pixel(2, 0), plate_pixmap::convert(src, 3, *table).pixel(2, 0))
        << "plates above 3 are black";
    EXPECT_LT(plate_pixmap::convert(src, 3, *table).pixel(2, 0).r, 60) << "black has much black ink";
}

TEST(Plates, TableLayoutAndInterpolation) {
    const auto t = cmyk_lut::table();
    ASSERT_EQ(t->entries.size(), 17u * 17 * 17);
    const auto engine = color::cms::active();
    // Entry i is the grid point (⌊i / 289⌋, ⌊i / 17⌋ mod 17, i mod 17) / 16, red slowest.
    for (const std::size_t i :
         {std::size_t(0), std::size_t(1), std::size_t(17), std::size_t(289), std::size_t(4912), std::size_t(1234)}) {
        // Entry 1234 is 4 × 289 + 4 × 17 + 10, so the colour (4, 4, 10) / 16. Entry 4912 is the
        // last one, white.
        const color::Vec3 rgb{float(i / 289) / 16, float(i / 17 % 17) / 16, float(i % 17) / 16};
        // The reference uses relative colorimetric whatever intent is set, but takes black point
        // compensation from the settings, as the table does.
        const auto want = engine->srgb_to_cmyk_in(engine->cmyk_space(), rgb, color::Intent::RelativeColorimetric,
                                                  engine->settings().bpc);
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(t->entries[i][c], want[c]) << i;
    }
    // On grid points the lookup is the entry; between two it is their mean.
    const auto at_grid = cmyk_lut::interpolate(*t, 1.0f / 16, 0.5f, 1);
    // Red 1/16, green 8/16 and blue 16/16 are grid steps 1, 8 and 16. A blue of 1 is the last
    // step, where the lookup has no further entry to blend with.
    const auto& e = t->entries[1 * 289 + 8 * 17 + 16];
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(at_grid[c], e[c], 1e-5);
    // 1/32 is half a grid step along blue, so entries 0 and 1 weigh the same.
    const auto mid = cmyk_lut::interpolate(*t, 0, 0, 1.0f / 32);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(mid[c], (t->entries[0][c] + t->entries[1][c]) / 2, 1e-5);
}

TEST(Plates, CacheAndStalePlates) {
    auto src = std::make_shared<const Pixmap>(from_rgba(1, 1, {0, 0, 0, 255}));
    const auto first = plate_pixmap::plate_pixmap(src, 3);
    EXPECT_EQ(plate_pixmap::plate_pixmap(src, 3), first) << "cached";
    // The same pixels in a new pixmap are another entry: entries never answer for another pixmap.
    auto twin = std::make_shared<const Pixmap>(*src);
    EXPECT_EQ(plate_pixmap::plate_pixmap(twin, 3), first) << "a copy keeps its serial and pixels";
    // Equal pixels, but made from scratch instead of copied, so this pixmap has its own serial and
    // gets its own plate.
    auto other = std::make_shared<const Pixmap>(from_rgba(1, 1, {0, 0, 0, 255}));
    EXPECT_NE(plate_pixmap::plate_pixmap(other, 3), first);

    // Changing the colour settings makes the plates again from the new table at once.
    const color::ColorSettings saved = color::cms::active_settings();
    const auto generation = cmyk_lut::table()->generation;
    color::ColorSettings changed = saved;
    changed.bpc = !saved.bpc;
    ASSERT_TRUE(color::cms::set_active(changed));
    EXPECT_GT(cmyk_lut::table()->generation, generation);
    EXPECT_NE(plate_pixmap::plate_pixmap(src, 3), first) << "not the plate of the old settings";
    ASSERT_TRUE(color::cms::set_active(saved));

    // The 34th plate pixmap empties the cache first.
    auto fresh = [] { return std::make_shared<const Pixmap>(std::uint16_t(1), std::uint16_t(1)); };
    // The cache may already hold plates from earlier drawings, so the loop fills it up to 33
    // instead of adding a fixed number. The bound of 66 ends it should the count never get there.
    for (int i = 0; i < 66 && plate_pixmap::cached() < 33; ++i) plate_pixmap::plate_pixmap(fresh(), 0);
    EXPECT_EQ(plate_pixmap::cached(), 33u) << "the cache fills to 33";
    // One more finds the cache full: everything is dropped, and only the new plate remains.
    plate_pixmap::plate_pixmap(fresh(), 0);
    EXPECT_EQ(plate_pixmap::cached(), 1u);
}

TEST(Plates, TableAgreesWithTransicc) {
    // The table for an ICC working CMYK space, entry by entry, against lcms's own calculator.
    const std::string profile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
    std::ifstream in(profile, std::ios::binary);
    ASSERT_TRUE(in) << profile;
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto info = color::cms::register_icc(data);
    ASSERT_TRUE(info);
    const color::ColorSettings saved = color::cms::active_settings();
    color::ColorSettings s;
    s.cmyk = info->name;
    s.intent = color::Intent::Perceptual;  // the table always uses relative colorimetric
    s.bpc = true;
    ASSERT_TRUE(color::cms::set_active(s));
    // Taken while the new profile is in force. The table is kept by this pointer and compared
    // further down, after the old settings are back.
    const auto table = cmyk_lut::table();
    // Among them black (0), full blue (16), full red (4624), white (4912) and a near-grey in the
    // middle (2457, steps 8, 8, 9); the rest lie off the corners.
    const std::size_t picks[] = {0, 16, 17 * 8 + 3, 289 * 16, 289 * 5 + 17 * 12 + 9, 4912, 2457};
    std::string input;
    for (const std::size_t i : picks) {
        // transicc reads sRGB as 0 to 255, so a grid step is 255 / 16; entry 16 becomes "0 0 255".
        input += fmt::format("{} {} {}\n", double(i / 289) * 255 / 16, double(i / 17 % 17) * 255 / 16,
                             double(i % 17) * 255 / 16);
    }
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the
    // X's.
    char name[] = "/tmp/brivane-transicc-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
    close(fd);
    // -t 1 asks for relative colorimetric and -b for black point compensation, the same as the
    // table uses here. -n prints bare numbers, which the scan below can read.
    const std::string command = "transicc -i '*sRGB' -o " + profile + " -t 1 -b -n < " + name + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::vector<color::Cmyk4> want;
    color::Cmyk4 v{};
    while (std::fscanf(pipe, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) == 4) want.push_back(v);
    pclose(pipe);
    std::remove(name);
    // Set back before the count is checked: a failed ASSERT leaves the test at once and would
    // otherwise leave this profile active.
    ASSERT_TRUE(color::cms::set_active(saved));
    // If the program is not installed, the pipe yields nothing, want stays empty and the failure
    // is reported here.
    ASSERT_EQ(want.size(), std::size(picks)) << "transicc (liblcms2-utils) ran";
    for (std::size_t k = 0; k < want.size(); ++k) {
        for (int c = 0; c < 4; ++c) {
            // transicc prints inks in percent while the table holds 0 to 1, so the tolerance is
            // half a percent of ink.
            EXPECT_NEAR(table->entries[picks[k]][c], want[k][c] / 100, 0.005) << "entry " << picks[k] << " ink " << c;
        }
    }
}

}  // namespace images_test

namespace images_test {

// A CMYK picture is shown through the working CMYK profile in force: after the profile changes,
// every file is decoded again, through the new one.
TEST(ImageCache, ANewWorkingProfileDecodesAgain) {
    const brivane::color::ColorSettings before = brivane::color::cms::active_settings();
    Counting counter;
    images::Cache cache(1 << 20, 1 << 19, counter.decoder());
    const auto a = file(8, 8);
    ASSERT_TRUE(cache.decoded(a, 0));
    ASSERT_TRUE(cache.decoded(a, 0));
    EXPECT_EQ(counter.decodes, 1);
    brivane::color::ColorSettings other = before;
    // Takes whichever of the two built-in names is not in use, so that the profile really changes
    // whatever was active before.
    other.cmyk = other.cmyk == brivane::color::DEVICE_CMYK_NAME ? std::string(brivane::color::GENERIC_CMYK_NAME)
                                                                : std::string(brivane::color::DEVICE_CMYK_NAME);
    ASSERT_TRUE(brivane::color::cms::set_active(other));
    // The bytes and so the key are the same as before; the change of profile alone makes the entry
    // disappear.
    EXPECT_FALSE(cache.contains(key(a, 0)));
    ASSERT_TRUE(cache.decoded(a, 0));
    EXPECT_EQ(counter.decodes, 2);
    ASSERT_TRUE(cache.decoded(a, 0));
    EXPECT_EQ(counter.decodes, 2) << "once for each profile";
    ASSERT_TRUE(brivane::color::cms::set_active(before));
}

}  // namespace images_test
