/*
 * Checks reading the page count, page sizes and page boxes of a PDF, and drawing a page into a
 * pixmap. Nearly all inputs come from one_page, with entries added to the page dictionary and, for
 * some tests, further objects put in. Pages out of range, unreadable files and files that need a
 * password have to give an empty result. The last tests feed damaged files and stored fuzzing
 * inputs, where returning at all is the main thing checked.
 */
#include "render/pdf_pages.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf_builder.h"
#include "render/pdf_layers.h"

namespace pdf_pages_test {

using namespace brivane::render;
using pdf_builder::Buffer;
using pdf_builder::one_page;

namespace {

// An empty user password gives a file that opens without one, though it is still encrypted and has
// an owner password.
Buffer reencrypt(const Buffer& plain, const char* user) {
    QPDF q;
    q.processMemoryFile("fixture", reinterpret_cast<const char*>(plain.data()), plain.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStaticID(true);
    w.setR6EncryptionParameters(user, "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    w.write();
    auto buf = w.getBufferSharedPointer();
    return Buffer(buf->getBuffer(), buf->getBuffer() + buf->getSize());
}

std::uint8_t alpha_at(const Pixmap& p, std::uint32_t x, std::uint32_t y) { return p.a(x, y); }

}  // namespace

TEST(PdfPages, Sizes) {
    // The size given when the crop box and the media box do not overlap.
    const float a4w = A4_WIDTH_PT, a4h = A4_HEIGHT_PT;
    const struct {
        const char* what;
        std::string entries;
        std::optional<std::pair<double, double>> size;
    } cases[] = {
        {"Letter", "/MediaBox[0 0 612 792]", std::pair{612.0, 792.0}},
        {"turned a quarter", "/MediaBox[0 0 612 792]/Rotate 90", std::pair{792.0, 612.0}},
        {"turned back a quarter", "/MediaBox[0 0 612 792]/Rotate -90", std::pair{792.0, 612.0}},
        {"upside down", "/MediaBox[0 0 612 792]/Rotate 180", std::pair{612.0, 792.0}},
        {"corners in any order", "/MediaBox[612 792 0 0]", std::pair{612.0, 792.0}},
        {"crop box within", "/MediaBox[0 0 612 792]/CropBox[100 100 200 400]", std::pair{100.0, 300.0}},
        {"crop box outside the media box", "/MediaBox[0 0 612 792]/CropBox[700 800 900 900]", std::pair<double, double>{a4w, a4h}},
        {"A4 fallback turned", "/MediaBox[0 0 612 792]/CropBox[700 800 900 900]/Rotate 270", std::pair<double, double>{a4h, a4w}},
        {"half a point", "/MediaBox[0 0 0.5 0.5]", std::pair{1.0, 1.0}},
        {"fractional", "/MediaBox[0 0 100.25 50.5]", std::pair{100.25, 50.5}},
    };
    // The size is that of the visible area after rotation: a crop box from 100 100 to 200 400
    // gives 100 × 300, and a quarter turn swaps the sides. The A4 fallback is turned as well, and
    // a side below one point counts as 1.
    for (const auto& c : cases) EXPECT_EQ(pdf_page_size(one_page(c.entries).bytes(), 0), c.size) << c.what;

    auto inherited = one_page("");
    // The page has neither entry itself, so both come from its parent: 300 × 400 turned by 90
    // gives 400 × 300.
    inherited.objects[2] = "<</Type/Pages/Kids[3 0 R]/Count 1/MediaBox[0 0 300 400]/Rotate 90>>";
    EXPECT_EQ(pdf_page_size(inherited.bytes(), 0), (std::pair{400.0, 300.0})) << "inherited from the page tree";
}

TEST(PdfPages, Boxes) {
    // Offsets count from the corner of the crop box, followed by width and height. Trim starts at
    // 36 - 18 = 18 and is 576 - 36 = 540 wide, while the media box starts outside the crop box, at
    // 0 - 18 = -18. A name that is not known gives the crop box.
    const Buffer file =
        one_page("/MediaBox[0 0 612 792]/CropBox[18 18 594 774]/TrimBox[36 36 576 756]/BleedBox[-100 -100 900 900]")
            .bytes();
    const struct {
        const char* which;
        BoxOffset box;
    } cases[] = {
        {"trim", {18, 18, 540, 720}},
        {"media", {-18, -18, 612, 792}},
        {"crop", {0, 0, 576, 756}},
        {"anything", {0, 0, 576, 756}},
        {"bleed", {-18, -18, 612, 792}},  // cut to the media box
        {"art", {0, 0, 576, 756}},        // absent: the visible area
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_page_box(file, 0, c.which), c.box) << c.which;
    const Buffer turned = one_page("/MediaBox[0 0 612 792]/TrimBox[36 36 576 756]/Rotate 90").bytes();
    // Turning would have swapped the sides to 720 × 540. With no crop box, the offset counts from
    // the media box.
    EXPECT_EQ(pdf_page_box(turned, 0, "trim"), (BoxOffset{36, 36, 540, 720})) << "rotation not applied";
}

TEST(PdfPages, PagesOutOfRangeAndUnreadableFiles) {
    auto three = one_page("/MediaBox[0 0 100 100]");
    three.objects[2] = "<</Type/Pages/Kids[3 0 R 5 0 R 6 0 R]/Count 3>>";
    three.objects[5] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>";
    three.objects[6] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]>>";
    const Buffer file = three.bytes();
    EXPECT_EQ(pdf_page_count(file), 3u);
    // Index 2 is the last of three pages, so the same calls with 3 have to give nothing.
    EXPECT_EQ(pdf_page_size(file, 2), (std::pair{300.0, 100.0}));
    EXPECT_FALSE(pdf_page_size(file, 3));
    EXPECT_FALSE(pdf_page_box(file, 3, "crop"));
    EXPECT_FALSE(render_pdf_page(file, 3, 100));

    const Buffer garbage = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'};
    EXPECT_FALSE(pdf_page_count(garbage));
    EXPECT_FALSE(pdf_page_size(garbage, 0));
    EXPECT_FALSE(render_pdf_page(garbage, 0, 100));
}

// The longer side is scaled to the limit: 3000 / 792 × 612 = 2318. A page of 10 pt would need 300
// px/pt to get there, but the scale stops at 8, giving 80. A page with nothing visible still gives
// one pixel, although its size is reported as A4.
TEST(PdfPages, RenderScale) {
    const struct {
        const char* what;
        std::string entries;
        std::uint32_t max_px;
        std::uint16_t w, h;
    } cases[] = {
        {"Letter within 3000", "/MediaBox[0 0 612 792]", 3000, 2318, 3000},
        {"turned", "/MediaBox[0 0 612 792]/Rotate 90", 3000, 3000, 2318},
        {"small pages at 8 px/pt", "/MediaBox[0 0 10 10]", 3000, 80, 80},
        {"nothing visible", "/MediaBox[0 0 612 792]/CropBox[700 800 900 900]", 3000, 1, 1},
    };
    for (const auto& c : cases) {
        auto p = render_pdf_page(one_page(c.entries).bytes(), 0, c.max_px);
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->width(), c.w) << c.what;
        EXPECT_EQ(p->height(), c.h) << c.what;
        // Four bytes a pixel, with no padding at the end of a row.
        EXPECT_EQ(p->data().size(), std::size_t(p->width()) * p->height() * 4) << c.what;
    }
}

TEST(PdfPages, RenderDrawsUprightOnTransparency) {
    // A red square in the lower left quarter of a 20 × 20 page: y grows upwards in PDF.
    auto p = render_pdf_page(one_page("/MediaBox[0 0 20 20]", "0 0 10 10").bytes(), 0, 40);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->width(), 40);
    EXPECT_EQ(alpha_at(*p, 5, 5), 0) << "top left stays transparent";
    // At 2 px/pt the square covers rows 20 to 39 counted from the top, so row 35 is red and row 5
    // is clear.
    EXPECT_EQ(p->pixel(5, 35), (Pixmap::Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(p->has_transparency());
}

TEST(PdfPages, SlowPagesStopAtTheDeadline) {
    // 400 fills of the whole page at 3000 pixels: far longer than a millisecond.
    std::string slow;
    for (int i = 0; i < 400; ++i) slow += "0 0 612 792 re f ";
    // The last rectangle has no operators, because one_page adds " re f" after it.
    slow += "0 0 612 792";
    const Buffer file = one_page("/MediaBox[0 0 612 792]", slow).bytes();
    // Running out of time gives no pixmap at all, not one drawn in part.
    EXPECT_FALSE(render_pdf_page(file, 0, 3000, std::chrono::milliseconds(1)));
    // The pages after it draw as before, the slow one too given the time.
    auto quick = render_pdf_page(one_page("/MediaBox[0 0 20 20]", "0 0 10 10").bytes(), 0, 40);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->pixel(5, 35), (Pixmap::Rgba{255, 0, 0, 255}));
    // At 100 pixels high the page is 77 wide, so the pixel at 50, 50 lies inside it.
    auto patient = render_pdf_page(file, 0, 100);
    ASSERT_TRUE(patient);
    EXPECT_EQ(patient->pixel(50, 50), (Pixmap::Rgba{255, 0, 0, 255}));
}

TEST(PdfPages, EncryptedFiles) {
    const Buffer plain = one_page("/MediaBox[0 0 612 792]").bytes();
    // Encrypted files are read as long as the empty user password opens them.
    const Buffer owner_only = reencrypt(plain, "");
    EXPECT_EQ(pdf_page_size(owner_only, 0), (std::pair{612.0, 792.0}));
    EXPECT_TRUE(render_pdf_page(owner_only, 0, 50));
    const Buffer locked = reencrypt(plain, "secret");
    // Nobody is asked for a password, so a file that needs one counts as unreadable.
    EXPECT_FALSE(pdf_page_count(locked));
    EXPECT_FALSE(render_pdf_page(locked, 0, 50));
}

// Has no expectations on the results, since a damaged file may still be readable. The test passes
// when every call returns.
TEST(PdfPages, DamagedFilesNeverCrash) {
    const Buffer file = one_page("/MediaBox[0 0 30 30]/CropBox[1 1 29 29]/Rotate 90").bytes();
    // Cuts the file short at every seventh length, beginning with an empty buffer.
    for (std::size_t n = 0; n < file.size(); n += 7) {
        const Buffer cut(file.begin(), file.begin() + n);
        (void)pdf_page_size(cut, 0);
        (void)pdf_page_box(cut, 0, "trim");
    }
    for (std::size_t i = 0; i < file.size(); i += 3) {
        Buffer bad = file;
        // A digit can turn a valid offset, length or object number into a wrong one, and also
        // breaks names and brackets.
        bad[i] = '9';
        (void)pdf_page_size(bad, 0);
        (void)render_pdf_page(bad, 0, 20);
    }
}

// Placed PDFs found by fuzzing: two made poppler dereference NULL, one gave a layer variant that
// listed other layers. Poppler reads qpdf's rewrite of a file, never the file itself; a variant
// that does not list the file's own layers is not made.
TEST(PdfPages, HostileFilesNeverReachPoppler) {
    for (const char* name : {"render_pdf-poppler-segv-1.pdf", "render_pdf-poppler-segv-2.pdf",
                             "render_pdf-layers-invariant.pdf"}) {
        std::ifstream in(std::string(BRIVANE_SOURCE_DIR) + "/fuzz/corpus/render_pdf/" + name, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being read as a function
        // declaration.
        const Buffer file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty. Without this stop the loop would go on and
        // test nothing.
        ASSERT_FALSE(file.empty()) << name;
        // Both outcomes are allowed, but a pixmap that is returned has to have a buffer that fits
        // its size.
        if (const auto pixmap = render_pdf_page(file, 0, 64)) {
            EXPECT_GE(pixmap->width(), 1) << name;
            EXPECT_EQ(pixmap->data().size(), std::size_t(pixmap->width()) * pixmap->height() * 4) << name;
        }
        const auto listed = brivane::render::pdf_layers::pdf_layers(file);
        if (listed.empty()) continue;
        // A variant may be refused. If one is made, hiding a layer must not change how many are
        // listed.
        if (const auto variant = brivane::render::pdf_layers::pdf_hide_layers(file, {listed.front().first})) {
            EXPECT_EQ(brivane::render::pdf_layers::pdf_layers(*variant).size(), listed.size()) << name;
        }
    }
}

}  // namespace pdf_pages_test
