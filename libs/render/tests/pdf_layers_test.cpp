/*
 * Checks listing the optional-content layers of a PDF, making a variant of the file with chosen
 * layers off, caching such variants and drawing them. The files are built with fixed object
 * numbers, so the tests can compare the update that pdf_hide_layers appends byte by byte. Other
 * tests list the layers again or draw the page and look at the alpha of its two halves. Some
 * results also go through the qpdf command line tool, which has to be installed for those tests to
 * pass.
 */
#include "render/pdf_layers.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <fstream>

#include "images/images.h"
#include "pdf_builder.h"
#include "render/pdf_pages.h"

namespace pdf_layers_test {

using namespace brivane::render;
using brivane::render::pdf_layers::layered;
using brivane::render::pdf_layers::pdf_hide_layers;
namespace layers = brivane::render::pdf_layers;
using pdf_builder::Buffer;
using pdf_builder::File;

namespace {

// Catalog 1, Pages 3, page 2, contents 4; layers Text (5), Images (7), Notes (9). The page fills
// its left half red inside Images and its right half blue inside Text.
File layered_file(const std::string& config = "/D<</OFF[9 0 R]>>") {
    File f;
    // The config text lands inside the OCProperties dictionary, so it has to be whole entries, or
    // empty for a file without a default configuration.
    f.objects[1] = "<</Type/Catalog/Pages 3 0 R/OCProperties<</OCGs[5 0 R 7 0 R 9 0 R]" + config + ">>>>";
    f.objects[3] = "<</Type/Pages/Kids[2 0 R]/Count 1>>";
    f.objects[2] = "<</Type/Page/Parent 3 0 R/MediaBox[0 0 20 10]/Contents 4 0 R"
                   "/Resources<</Properties<</oi 7 0 R/ot 5 0 R>>>>>>";
    // No content is marked with Notes, so switching that layer changes the listing but not the
    // drawing.
    f.objects[4] = pdf_builder::stream("/OC /oi BDC 1 0 0 rg 0 0 10 10 re f EMC /OC /ot BDC 0 0 1 rg 10 0 10 10 re f EMC");
    f.objects[5] = "<</Type/OCG/Name(Text)>>";
    f.objects[7] = "<</Type/OCG/Name(Images)>>";
    f.objects[9] = "<</Type/OCG/Name(Notes)>>";
    return f;
}

// Copies by range, so zero bytes in compressed or encrypted files do not end the string early.
std::string as_text(const Buffer& b) { return std::string(b.begin(), b.end()); }

// Passes a file through qpdf to get forms the builder cannot write. A null password means no
// encryption, while an empty one encrypts the file but lets it open without a password.
Buffer rewrite(const Buffer& in, bool object_streams, const char* user_password) {
    QPDF q;
    q.processMemoryFile("fixture", reinterpret_cast<const char*>(in.data()), in.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    // Gives a fixed file ID in place of one that differs between runs.
    w.setStaticID(true);
    // Objects inside object streams can only be found through a cross-reference stream, so this
    // also replaces the plain xref table.
    if (object_streams) w.setObjectStreamMode(qpdf_o_generate);
    if (user_password) w.setR6EncryptionParameters(user_password, "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    w.write();
    auto buf = w.getBufferSharedPointer();
    return Buffer(buf->getBuffer(), buf->getBuffer() + buf->getSize());
}

// Alpha of the left (Images) and right (Text) halves of the page as drawn.
std::pair<int, int> halves(const Buffer& file) {
    // At 20 pixels for 20 pt one pixel is one point, so x = 5 and x = 15 lie in the middle of the
    // two halves. A page that cannot be drawn gives -1, which no real alpha equals.
    auto p = render_pdf_page(file, 0, 20);
    if (!p) return {-1, -1};
    auto alpha = [&](int x) { return int(p->a(std::uint32_t(x), 5)); };
    return {alpha(5), alpha(15)};
}

// Runs `qpdf --check` over the bytes; true when it finds no error or warning.
bool qpdf_checks(const Buffer& file) {
    // Has to be a writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/brivane-layers-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // qpdf reads them.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // qpdf exits with a code other than 0 for warnings as well as errors. A missing qpdf command
    // also gives a code other than 0, so the checks then fail rather than pass unnoticed.
    const int rc = std::system(("qpdf --check " + std::string(path) + " > /dev/null 2>&1").c_str());
    std::remove(path);
    return rc == 0;
}

}  // namespace

// Each pair is a layer's name and whether it is shown, in the order of the OCGs array. With the
// base state OFF only the layers in the ON list show. In the last case the bare 7 is a number, not
// a reference, so Images stays on.
TEST(PdfLayers, Listing) {
    const struct {
        const char* what;
        std::string config;
        std::vector<std::pair<std::string, bool>> layers;
    } cases[] = {
        {"OFF list", "/D<</OFF[9 0 R]>>", {{"Text", true}, {"Images", true}, {"Notes", false}}},
        {"no default configuration", "", {{"Text", true}, {"Images", true}, {"Notes", true}}},
        {"base state OFF", "/D<</BaseState/OFF/ON[5 0 R]>>", {{"Text", true}, {"Images", false}, {"Notes", false}}},
        {"direct entries ignored", "/D<</OFF[9 0 R 7]>>", {{"Text", true}, {"Images", true}, {"Notes", false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(layers::pdf_layers(layered_file(c.config).bytes()), c.layers) << c.what;

    File odd = layered_file();
    // The byte FF is not valid UTF-8 and comes back as the replacement character, EF BF BD.
    odd.objects[5] = "<</Type/OCG/Name(\xFFT)>>";
    odd.objects[9] = "<</Type/OCG>>";
    // Of the four entries only 5 and 9 are references to objects that exist. Object 9 has no name
    // but is still listed, with an empty one.
    odd.objects[1] = "<</Type/Catalog/Pages 3 0 R/OCProperties<</OCGs[5 0 R <</Name(direct)>> 9 0 R 11 0 R]>>>>";
    const std::vector<std::pair<std::string, bool>> expected = {{"\xEF\xBF\xBDT", true}, {"", true}};
    EXPECT_EQ(layers::pdf_layers(odd.bytes()), expected) << "names repaired, direct and missing groups skipped";
    EXPECT_TRUE(layers::pdf_layers(pdf_builder::one_page("/MediaBox[0 0 9 9]").bytes()).empty());
    EXPECT_TRUE(layers::pdf_layers(Buffer{'%', 'P', 'D', 'F'}).empty());
}

TEST(PdfLayers, UpdateBytes) {
    File f = layered_file();
    // A known length puts the new object at offset 12345, which the expected cross-reference entry
    // below spells out.
    f.pad_to = 12345;
    const Buffer file = f.bytes();
    ASSERT_EQ(file.size(), 12345u);
    const std::string text = as_text(file);
    // Cuts out the number between the last "startxref\n", 10 characters, and the closing
    // "\n%%EOF\n", 7 characters.
    const std::string xref = text.substr(text.rfind("startxref\n") + 10, text.size() - text.rfind("startxref\n") - 10 - 7);

    auto out = pdf_hide_layers(file, {"Images"});
    ASSERT_TRUE(out);
    const std::string update = as_text(*out).substr(12345);
    // The catalog is copied under a new number with its configuration replaced: the file's own
    // OFF[9 0 R] is gone, and only the named layer is off.
    const std::string catalog =
        "9999000 0 obj\n<</Type/Catalog/Pages 3 0 R/OCProperties<</OCGs[5 0 R 7 0 R 9 0 R]/D<</BaseState/ON/OFF[7 0 R]>>>>>>\nendobj\n";
    // The table lists just the one new object. Prev leads to the old table for the rest, and
    // startxref points past the catalog, where the new table begins.
    EXPECT_EQ(update, catalog + "xref\n9999000 1\n0000012345 00000 n\r\ntrailer\n<</Size 9999001/Root 9999000 0 R/Prev " +
                          xref + ">>\nstartxref\n" + std::to_string(12345 + catalog.size()) + "\n%%EOF\n");
    EXPECT_EQ(as_text(*out).substr(0, 12345), text) << "the original bytes come first, unchanged";
    EXPECT_TRUE(qpdf_checks(*out));
}

TEST(PdfLayers, HiddenSets) {
    File twice = layered_file();
    // Renames Notes, so that two groups share the name Images and both have to go off.
    twice.objects[9] = "<</Type/OCG/Name(Images)>>";
    File no_newline = layered_file();
    no_newline.final_newline = false;
    const struct {
        const char* what;
        Buffer file;
        std::vector<std::string> hidden;
        // Searched for in the whole output, which still holds the file's first /OFF[9 0 R]>>, so
        // no case may expect exactly that text.
        std::string off;
    } cases[] = {
        {"one name", layered_file().bytes(), {"Images"}, "/OFF[7 0 R]>>"},
        {"no match shows every layer", layered_file().bytes(), {"images", "Nothing"}, "/OFF[]>>"},
        {"in layer order", layered_file().bytes(), {"Notes", "Text"}, "/OFF[5 0 R 9 0 R]>>"},
        {"a name twice", twice.bytes(), {"Images"}, "/OFF[7 0 R 9 0 R]>>"},
        {"a file without its final line feed", no_newline.bytes(), {"Text"}, "/OFF[5 0 R]>>"},
    };
    // Names match by exact case, so "images" hides nothing. The OFF list follows the order of the
    // layers in the file, not that of the names asked for.
    for (const auto& c : cases) {
        auto out = pdf_hide_layers(c.file, c.hidden);
        ASSERT_TRUE(out) << c.what;
        const std::string text = as_text(*out);
        EXPECT_NE(text.find(c.off), std::string::npos) << c.what;
        // The new object's offset in the cross-reference entry points at it.
        const std::size_t entry = text.rfind("9999000 1\n") + 10;
        // The first ten digits of the entry are the byte offset, padded with zeros and read as
        // decimal.
        const std::size_t at = std::stoul(text.substr(entry, 10));
        EXPECT_EQ(text.substr(at, 14), "9999000 0 obj\n") << c.what;
        // The object has to begin on a line of its own, also when the input does not end with a
        // line feed.
        EXPECT_EQ(text[at - 1], '\n') << c.what;
    }
    const Buffer cut = no_newline.bytes();
    ASSERT_NE(cut.back(), '\n');
    EXPECT_EQ(as_text(*pdf_hide_layers(cut, {"Text"})).substr(cut.size(), 15), "\n9999000 0 obj\n") << "a line feed added first";
}

TEST(PdfLayers, HiddenLayersStopDrawing) {
    const Buffer file = layered_file().bytes();
    EXPECT_EQ(halves(file), (std::pair{255, 255}));
    EXPECT_EQ(halves(*pdf_hide_layers(file, {"Images"})), (std::pair{0, 255}));
    // Layers the file switched off come back when not named.
    const Buffer off = layered_file("/D<</OFF[5 0 R]>>").bytes();
    EXPECT_EQ(halves(off), (std::pair{255, 0}));
    // The update replaces the OFF list instead of adding to it, so a name that matches nothing
    // turns Text back on.
    EXPECT_EQ(halves(*pdf_hide_layers(off, {"Nothing"})), (std::pair{255, 255}));
}

TEST(PdfLayers, Refusals) {
    File no_pages_ref = layered_file();
    // The page tree is written straight into the catalog here, where the other files have a
    // reference to it.
    no_pages_ref.objects[1] = "<</Type/Catalog/Pages<</Type/Pages/Kids[]/Count 0>>/OCProperties<</OCGs[5 0 R]>>>>";
    std::string cut_tail = layered_file().text();
    // Keeps the text up to and including "startxref\n" and drops the offset, so an update would
    // have nothing to put in Prev.
    cut_tail = cut_tail.substr(0, cut_tail.rfind("startxref") + 10) + "%%EOF\n";
    const struct {
        const char* what;
        Buffer file;
    } cases[] = {
        {"no layers", pdf_builder::one_page("/MediaBox[0 0 9 9]").bytes()},
        {"Pages not a reference", no_pages_ref.bytes()},
        {"startxref without a number", Buffer(cut_tail.begin(), cut_tail.end())},
        {"not a PDF", Buffer{'%', 'P', 'D', 'F'}},
    };
    // A refusal is an empty result. That differs from names that match no layer, for which a
    // variant is still made.
    for (const auto& c : cases) EXPECT_FALSE(pdf_hide_layers(c.file, {"Images"})) << c.what;
}

TEST(PdfLayers, CompressedAndEncryptedFiles) {
    const Buffer plain = layered_file().bytes();
    const struct {
        const char* what;
        Buffer file;
    } cases[] = {
        {"cross-reference stream", rewrite(plain, true, nullptr)},
        {"encrypted with an empty user password", rewrite(plain, true, "")},
    };
    for (const auto& c : cases) {
        auto out = pdf_hide_layers(c.file, {"Images"});
        ASSERT_TRUE(out) << c.what;
        // Notes was off in the input and is on now, because only Images was named.
        const std::vector<std::pair<std::string, bool>> expected = {{"Text", true}, {"Images", false}, {"Notes", true}};
        EXPECT_EQ(layers::pdf_layers(*out), expected) << c.what;
        EXPECT_EQ(halves(*out), (std::pair{0, 255})) << c.what;
        EXPECT_TRUE(qpdf_checks(*out)) << c.what;
    }
    const std::string encrypted = as_text(*pdf_hide_layers(cases[1].file, {"Images"}));
    // The last trailer is the one the update added. Readers start from it, so it has to repeat
    // /Encrypt, or the older objects would be read as if they were not encrypted.
    const std::string trailer = encrypted.substr(encrypted.rfind("trailer"));
    EXPECT_NE(trailer.find("/Encrypt "), std::string::npos);
    EXPECT_NE(trailer.find("/ID "), std::string::npos);
    EXPECT_EQ(as_text(*pdf_hide_layers(plain, {"Images"})).find("/Encrypt"), std::string::npos);
}

TEST(PdfLayers, LargeObjectNumbersAreNotReused) {
    File big = layered_file();
    // The new object normally gets number 9999000. A Size of 10000005 means that numbers up to
    // 10000004 may be taken, so the object gets 10000005 and the new Size is 10000006.
    big.trailer_extra = "/Size 10000005";  // written after the real Size: the last one counts
    const std::string text = as_text(*pdf_hide_layers(big.bytes(), {"Images"}));
    const std::string update = text.substr(big.text().size());
    EXPECT_TRUE(update.starts_with("10000005 0 obj\n")) << update;
    EXPECT_NE(update.find("xref\n10000005 1\n"), std::string::npos);
    EXPECT_NE(update.find("<</Size 10000006/Root 10000005 0 R/Prev "), std::string::npos);
}

TEST(PdfLayers, LayeredCache) {
    auto file = std::make_shared<const std::vector<std::uint8_t>>(layered_file().bytes());
    auto ab = layered(file, {"Text", "Images"});
    auto ba = layered(file, {"Images", "Text"});
    // Shared pointers compare by address, so these checks tell whether the same buffer came back,
    // not whether the bytes are equal.
    EXPECT_NE(ab, file);
    EXPECT_NE(ab, ba) << "names in another order are another entry";
    EXPECT_EQ(layered(file, {"Text", "Images"}), ab) << "made once";
    EXPECT_EQ(halves(*ab), (std::pair{0, 0}));

    auto plain = std::make_shared<const std::vector<std::uint8_t>>(pdf_builder::one_page("/MediaBox[0 0 9 9]").bytes());
    EXPECT_EQ(layered(plain, {"Images"}), plain) << "no variant: the buffer itself";

    // Fill the cache past its limit: the next miss empties it, so the first pair is made anew.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> keep;
    // Each name is new and matches no layer, yet each gives a variant and so an entry of its own.
    for (int i = 0; i < 66; ++i) keep.push_back(layered(file, {"n" + std::to_string(i)}));
    // The test still holds ab, so a variant made anew cannot land at the same address and look
    // like the old one.
    EXPECT_NE(layered(file, {"Text", "Images"}), ab);
}

TEST(PdfLayers, EntriesKeepTheirSourceAlive) {
    // A weak pointer does not keep the buffer alive. Once the block ends, only the cache entry can
    // still own it.
    std::weak_ptr<const std::vector<std::uint8_t>> watch;
    {
        auto file = std::make_shared<const std::vector<std::uint8_t>>(layered_file().bytes());
        watch = file;
        (void)layered(file, {"Notes", "kept"});
    }
    EXPECT_FALSE(watch.expired()) << "a freed buffer's address could be reused by another file";
}

TEST(PdfLayers, LayeredOnAnAssetsBuffer) {
    brivane::doc::Asset asset;
    asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(layered_file().bytes());
    const brivane::doc::AssetBytes variant = layered(asset.bytes, {"Images"});
    EXPECT_NE(variant, asset.bytes);
    // An asset hands out its shared buffer, so asking again with the same names finds the same
    // entry.
    EXPECT_EQ(layered(asset.bytes, {"Images"}), variant) << "keyed on the asset's own buffer";
    EXPECT_EQ(halves(*variant), (std::pair{0, 255}));
}

TEST(PdfLayers, PagePng) {
    struct Case {
        std::string what;
        Buffer file;
        std::vector<std::string> hidden;
        std::pair<int, int> halves;  // alpha of the left and right halves read back from the PNG
    };
    const Case cases[] = {
        {"nothing hidden", layered_file().bytes(), {}, {255, 255}},
        {"Images hidden", layered_file().bytes(), {"Images"}, {0, 255}},
        {"names matching no layer", layered_file().bytes(), {"images", "Nothing"}, {255, 255}},
        {"a file without layers", pdf_builder::one_page("/MediaBox[0 0 20 10]", "0 0 20 10").bytes(), {"Images"}, {255, 255}},
    };
    // A file without layers is drawn as it is, although pdf_hide_layers gives no variant for it.
    for (const Case& c : cases) {
        const auto png = pdf_page_png(c.file, 0, 20, c.hidden);
        ASSERT_TRUE(png) << c.what;
        const auto decoded = brivane::images::decode_rgba(*png);
        ASSERT_TRUE(decoded) << c.what;
        ASSERT_EQ(decoded->width, 20u) << c.what;
        // Four bytes a pixel with alpha last: for x = 5 in row 5 that is byte (5 × 20 + 5) × 4 + 3
        // = 423.
        const auto alpha = [&](std::uint32_t x) { return int(decoded->pixels[(5 * 20 + x) * 4 + 3]); };
        EXPECT_EQ((std::pair{alpha(5), alpha(15)}), c.halves) << c.what;
    }
    // Pages count from 0, so 1 is already past the end of a file with one page.
    EXPECT_FALSE(pdf_page_png(layered_file().bytes(), 1, 20, {})) << "no such page";
    EXPECT_FALSE(pdf_page_png(Buffer{'%', 'P', 'D', 'F'}, 0, 20, {"Images"}));
}

}  // namespace pdf_layers_test
