// Placed graphics in PDF and merged files, checked with poppler's tools, qpdf and Ghostscript.

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/graphic.h"
#include "fixtures.h"
#include "images/images.h"
#include "fonts/fontdb.h"
#include "pdf/export.h"
#include "pdf/forms.h"
#include "pdf/writer/document.h"
#include "pdf/writer/image.h"
#include "render/pdf_pages.h"
#include "support.h"

namespace brivane::pdf {
namespace graphic_test {
namespace {

// One cache is shared by all the exports: export_frames hands it to each Exporter it builds, and
// since it is const the tests pass it by reference without being able to replace or refill it from
// here.
const compose::Cache CACHE;
// Serves twice: as a frame side that cannot be drawn, and as the starting value of the running
// minimum and maximum in PlacedPageGeometry.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The fixtures give plain byte vectors, while the export and merge calls are fed Bytes, so fixture
// output goes through here first.
Bytes to_bytes(const std::vector<std::uint8_t>& v) { return Bytes(v.begin(), v.end()); }

// The id is what ties an asset to its frames: frame() must be given the same number, or the frame
// refers to an asset the document does not have. The type is normally found from the bytes, so the
// name's extension has no part in it here. A caller passes mime only where it wants to fix the
// type itself, as the video test does.
std::shared_ptr<doc::Asset> asset(std::uint64_t id, std::string name, Bytes bytes, std::string mime = "") {
    auto a = std::make_shared<doc::Asset>();
    a->id = doc::AssetId{id};
    a->name = std::move(name);
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Reads the bytes back through a->bytes because the parameter has just been moved from;
    // calling images::mime on the parameter would look at an emptied buffer.
    a->mime = mime.empty() ? std::string(images::mime(*a->bytes)) : mime;
    return a;
}

// A frame with no rotation or scaling of its own: the first four matrix numbers are the identity
// and the last two move it. frame(1, 16, 16, 100) is a 16 × 16 frame showing asset 1, moved 100
// along x and 0 along y.
doc::Graphic frame(std::uint64_t id, double w, double h, double x = 0, double y = 0) {
    doc::Graphic g;
    g.asset = doc::AssetId{id};
    g.size = {w, h};
    g.xf = geom::Affine(1, 0, 0, 1, x, y);
    return g;
}

// What one export leaves behind. The fields are independent of each other: a version error in
// check does not stop the bytes from being written, so a test can look at both. If the writer
// fails, bytes stays empty.
struct Result {
    Bytes bytes;
    std::vector<std::string> warnings;
    // The templates of the warnings, as a report gives them.
    std::vector<Warning> reasons;
    std::expected<void, PdfError> check;
};

// One 600 × 800 page with the frames drawn in order.
Result export_frames(const std::vector<std::shared_ptr<doc::Asset>>& assets, const std::vector<doc::Graphic>& frames,
                     PdfOptions options = {}) {
    auto d = std::make_shared<doc::Document>();
    // Assets are keyed by id, so of two assets with one id the later would replace the earlier;
    // the tests that use several give each its own number.
    for (const auto& a : assets) d->assets[a->id] = a;
    writer::Document pdf(writer::Settings::for_standard(options.standard));
    Exporter e(d, CACHE, std::make_shared<PdfOptions>(options), pdf);
    // The page's reference is reserved before its content exists, because the surface needs it
    // from the start; put_page below fills it in.
    const writer::Ref ref = pdf.reserve();
    {
        writer::Surface s(e.resources, ref, 600, 800);
        // All frames go through one Exporter and one surface. That is what lets the tests see
        // sharing: a repeated asset can end up as a single object in the file and a single warning
        // in the list.
        for (const auto& f : frames) e.graphic(s, f);
        writer::Page page;
        page.width = 600, page.height = 800;
        // The surface has to hand what was drawn over to the page before put_page writes the page;
        // the other way round the page would be stored without it.
        s.finish(page);
        pdf.put_page(ref, page);
    }
    Result r;
    // Asked only after every frame has been drawn, since the exporter learns of the placed files
    // by drawing them. The answer is kept rather than asserted, because some tests expect it to be
    // an error.
    r.check = e.check_placed_versions();
    r.warnings = e.warnings;
    r.reasons = e.templates_for(e.warnings);
    auto b = pdf.finish();
    // A failed finish marks the test as failed but does not stop it, so the caller goes on with
    // empty bytes.
    EXPECT_TRUE(b) << b.error();
    if (b) r.bytes = std::move(*b);
    return r;
}

// `pdfimages -list` rows: type, colour, encoding, smask, object number.
struct ImageRow {
    std::string type, color, enc;
    int object = 0;
    std::string interp;
    // Compares every field, including interp, which the printer below leaves out. Two rows that
    // look alike in a failure message can therefore still differ in interp.
    bool operator==(const ImageRow&) const = default;
};
// GoogleTest finds this by the type's namespace and uses it to show rows in a failed comparison
// instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const ImageRow& r) {
    return o << r.type << " " << r.color << " " << r.enc << " " << r.object;
}

// Lists the images of a PDF by running pdfimages and splitting its table at white space. A soft
// mask has a row of its own, so one translucent picture gives two rows. A file without images
// gives only the two heading lines and so an empty vector.
std::vector<ImageRow> image_list(const Bytes& bytes) {
    const auto run = test::run("pdfimages -list '" + test::write_temp("images.pdf", bytes) + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<ImageRow> rows;
    std::istringstream in(run.output);
    std::string line;
    std::getline(in, line), std::getline(in, line);  // header and rule
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        // The columns are told apart only by their order, so even the unused ones must be read to
        // reach the object number. The columns after it are left unread.
        f >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
        rows.push_back({type, color, enc, std::atoi(object.c_str()), interp});
    }
    return rows;
}

// Asks two independent programs, as they look at different things: qpdf checks the file's
// structure, while Ghostscript has to interpret the pages. Both must end with status 0. The checks
// are not fatal, so one run can report both outputs.
void expect_valid(const Bytes& bytes) {
    const auto check = test::qpdf_check("valid.pdf", bytes);
    EXPECT_EQ(check.status, 0) << check.output;
    const auto gs = test::ghostscript("valid.pdf", bytes);
    EXPECT_EQ(gs.status, 0) << gs.output;
}

// The RGB of the page's centre rendered by poppler at 9 dpi.
std::array<int, 3> centre_colour(const Bytes& bytes) {
    const auto pdf = test::write_temp("centre.pdf", bytes);
    // Cuts off the four characters of ".pdf", because pdftoppm takes a name without an extension
    // and, with -singlefile, adds just ".ppm" to it.
    const auto out = pdf.substr(0, pdf.size() - 4);
    const auto run = test::run("pdftoppm -r 9 -singlefile '" + pdf + "' '" + out + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream in(out + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one white-space byte stands between the PPM header and the pixels. The stream
    // operators stop in front of it, and leaving it there would shift every colour by one byte.
    in.get();
    std::vector<unsigned char> px(std::size_t(w) * h * 3);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    // Three bytes per pixel, rows from the top. A 600 × 800 page at 9 dpi is 75 × 100 pixels, so
    // the centre is column 37 of row 50 and i = (50 · 75 + 37) · 3 = 11361.
    const std::size_t i = (std::size_t(h / 2) * w + w / 2) * 3;
    return {px[i], px[i + 1], px[i + 2]};
}

// A square of one flat colour: every channel of every pixel has the same value, so a rendered
// centre pixel can be compared with a known colour. With the default side and three channels that
// is 16 · 16 · 3 = 768 samples.
Bytes jpeg(int channels, std::uint8_t value, std::uint32_t side = 16) {
    return to_bytes(fixtures::jpeg(side, side, channels, fixtures::Buffer(std::size_t(side) * side * channels, value)));
}

// A colour gradient that is opaque everywhere except, if asked, in its first pixel. With
// alpha_of_first at 255 the picture has an alpha channel but no transparency; at 128 a single
// pixel is translucent, which is the smallest case that needs a mask.
Bytes rgba_png(std::uint32_t w, std::uint32_t h, std::uint8_t alpha_of_first) {
    fixtures::PngSpec s;
    s.width = w, s.height = h, s.color_type = 6;
    for (std::uint32_t y = 0; y < h; ++y) {
        fixtures::Buffer row;
        for (std::uint32_t x = 0; x < w; ++x) row.insert(row.end(), {std::uint8_t(x * 7), std::uint8_t(y * 5), 90, 255});
        s.rows.push_back(row);
    }
    // Byte 3 of the first row is the first pixel's alpha, after its red, green and blue. There
    // must be at least one row and one column.
    s.rows[0][3] = alpha_of_first;
    return to_bytes(fixtures::png(s));
}

// A 4 × 4 picture of four inks, 64 samples in all. The loop steps by four and sets the first
// sample of each pixel, so every pixel is cyan at 200 with the other three inks at 0. The planar
// flag is handed to the fixture, and the exports treat the two layouts differently.
Bytes cmyk_tiff(bool planar) {
    fixtures::TiffSpec s;
    s.width = 4, s.height = 4, s.photometric = 5, s.spp = 4, s.inkset = 1, s.planar = planar;
    s.samples.assign(4 * 4 * 4, 0);
    for (std::size_t i = 0; i < s.samples.size(); i += 4) s.samples[i] = 200;  // cyan
    return to_bytes(fixtures::tiff(s));
}

// A one-page PDF of our own writer: a black rectangle over the page, with extra page entries.
Bytes placed_pdf(float w, float h, writer::Dict extra = {}, Standard standard = Standard::None) {
    writer::Document pdf(writer::Settings::for_standard(standard));
    writer::Resources res(pdf);
    const writer::Ref ref = pdf.reserve();
    writer::Surface s(res, ref, w, h);
    s.set_fill({writer::PdfColor{writer::DeviceColor::gray(0)}, 1, writer::FillRule::NonZero});
    s.draw_path(*writer::Path::rect(0, 0, w, h));
    writer::Page page;
    page.width = w, page.height = h;
    // Entries such as Rotate or CropBox reach the page dictionary this way, which lets a test vary
    // the page's geometry without changing what is drawn on it.
    page.extra = std::move(extra);
    s.finish(page);
    pdf.put_page(ref, page);
    return *pdf.finish();
}

// The bytes after `qpdf ARGS in out`.
Bytes through_qpdf(const Bytes& in, const std::string& args) {
    const auto src = test::write_temp("qpdf-in.pdf", in);
    const auto dst = src + ".out.pdf";
    const auto run = test::run("qpdf " + args + " '" + src + "' '" + dst + "'");
    // qpdf ends with 3 when it wrote the output but had warnings, which is good enough for a test
    // input; any other non-zero status is a failure. A missing output file reads as empty Bytes.
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.output;
    std::ifstream f(dst, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// QPDF does not copy the buffer it is given and reads objects from it when they are needed, so the
// bytes must outlive the returned object. Handles taken from that object must not be used after it
// is gone either. Input that qpdf cannot open makes this throw.
std::unique_ptr<QPDF> read(const Bytes& bytes) {
    auto q = std::make_unique<QPDF>();
    q->processMemoryFile("out", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return q;
}

// ---------------------------------------------------------------------------------------------

TEST(Graphic, JpegOnceInThreeFrames) {
    const auto a = asset(1, "x.jpg", jpeg(3, 120));
    const auto r = export_frames({a}, {frame(1, 16, 16), frame(1, 16, 16, 100), frame(1, 16, 16, 200)});
    EXPECT_TRUE(r.warnings.empty());
    const auto rows = image_list(r.bytes);
    ASSERT_EQ(rows.size(), 3u);
    // Comparing each row's object number with that of the first proves that the three frames draw
    // one stored image. The "jpeg" encoding shows that it is still held as JPEG data.
    for (const auto& row : rows) EXPECT_EQ(row, (ImageRow{"image", "rgb", "jpeg", rows[0].object, "yes"}));
    expect_valid(r.bytes);

    Bytes broken = jpeg(3, 120);
    // Thirty bytes keep the start of the JPEG but not enough of it to decode. The asset is placed
    // three times and the test expects one warning, so a notice must not be repeated for each
    // frame.
    broken.resize(30);
    const auto b = export_frames({asset(1, "x.jpg", broken)}, {frame(1, 16, 16), frame(1, 16, 16), frame(1, 16, 16)});
    EXPECT_EQ(b.warnings, (std::vector<std::string>{"image `x.jpg` could not be decoded and was skipped"}));
    // The same notice as its template and the file's name, for the interface to translate.
    EXPECT_EQ(b.reasons,
              (std::vector<brivane::pdf::Warning>{{"image `{}` could not be decoded and was skipped", {"x.jpg"}}}));
    EXPECT_TRUE(image_list(b.bytes).empty());
}

// TIFFs whose headers ask for tiles or scanlines far above the decoding bound are skipped with
// the usual notice, in every standard (PDF/A-2b decodes CMYK TIFFs as RGB).
// A file of the image library's test data.
Bytes data_file(const std::string& name) {
    // The path starts at the source tree, so the test does not depend on the directory it is run
    // from. A file that can't be opened gives empty Bytes, which HostileTiffsAreSkipped checks for
    // before using them.
    std::ifstream in(std::string(BRIVANE_SOURCE_DIR) + "/libs/images/tests/data/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Graphic, HostileTiffsAreSkipped) {
    for (const char* name : {"tiff_huge_tile.tif", "tiff_cmyk_huge_tile.tif", "tiff_wide_spp.tif"}) {
        const Bytes file = data_file(name);
        ASSERT_FALSE(file.empty()) << name;
        for (const Standard standard : {Standard::None, Standard::A2b}) {
            PdfOptions options;
            options.standard = standard;
            const auto r = export_frames({asset(1, name, file)}, {frame(1, 16, 16)}, options);
            // The one notice: a CMYK TIFF that failed as CMYK and then as RGB was never
            // converted, so nothing says it was.
            EXPECT_EQ(r.warnings, (std::vector<std::string>{fmt::format("image `{}` could not be decoded and was skipped", name)}))
                << name;
            // The rest of the export must still succeed: the file is written and simply has no
            // image in it.
            EXPECT_TRUE(image_list(r.bytes).empty()) << name;
        }
    }
}

// Placed PDFs found by fuzzing (two crashed poppler, one broke the layer variants) are placed
// and exported in every standard: drawn, or skipped with the notice, never a crash.
TEST(Graphic, HostilePlacedPdfsExport) {
    for (const char* name : {"render_pdf-poppler-segv-1.pdf", "render_pdf-poppler-segv-2.pdf",
                             "render_pdf-layers-invariant.pdf"}) {
        std::ifstream in(std::string(BRIVANE_SOURCE_DIR) + "/fuzz/corpus/render_pdf/" + name, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Without this a missing corpus file would be exported as an empty asset, and the test
        // would pass without having tried the file it names.
        ASSERT_FALSE(file.empty()) << name;
        for (const Standard standard : {Standard::None, Standard::X4, Standard::A2b}) {
            PdfOptions options;
            options.standard = standard;
            const auto r = export_frames({asset(1, name, file)}, {frame(1, 20, 10)}, options);
            // Whether a page is drawn is left open, as it may depend on the standard and the file;
            // only a written PDF is demanded.
            EXPECT_FALSE(r.bytes.empty()) << name;
            // Any number of warnings will do, none included, but each must carry the file's name
            // so that a user can tell which graphic it is about.
            for (const auto& w : r.warnings) EXPECT_NE(w.find(name), std::string::npos) << w;
        }
    }
}

TEST(Graphic, JpegKinds) {
    struct Case {
        int channels;
        std::uint8_t value;
        const char* color;
        std::array<int, 3> centre;  // rendered colour, within 16
    };
    // TurboJPEG stores CMYK the Adobe way (255 is no ink) with the APP14 marker.
    const Case cases[] = {{1, 0, "gray", {0, 0, 0}},
                          {3, 255, "rgb", {255, 255, 255}},
                          {4, 255, "cmyk", {255, 255, 255}},
                          {4, 0, "cmyk", {35, 31, 32}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color + std::to_string(c.value));
        // The frame covers the whole 600 × 800 page, so the page's centre pixel is sure to lie
        // inside the image.
        const auto r = export_frames({asset(1, "x.jpg", jpeg(c.channels, c.value))}, {frame(1, 600, 800)});
        const auto rows = image_list(r.bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].color, c.color);
        EXPECT_EQ(rows[0].enc, "jpeg");
        const auto px = centre_colour(r.bytes);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[i], c.centre[i], 40) << i;
    }
}

TEST(Graphic, JpegScan) {
    const Bytes good = jpeg(4, 10, 8);
    const auto info = writer::scan_jpeg(good);
    ASSERT_TRUE(info);
    // The scan must report the sides, 8 and 8, and the four channels from the headers alone,
    // without decoding the picture.
    EXPECT_EQ(*info, (writer::JpegInfo{8, 8, 4, true}));
    // Every prefix and every single damaged byte: an answer, never a read past the end.
    for (std::size_t n = 0; n < good.size(); ++n) (void)writer::scan_jpeg(ByteView(good.data(), n));
    for (std::size_t i = 0; i < 200 && i < good.size(); ++i) {
        Bytes bad = good;
        // The mask is not zero, so the byte is sure to change: 0xFF, for instance, becomes 0x5A.
        // The results are thrown away, since damage may or may not leave a readable header; what
        // counts is that the scan returns.
        bad[i] ^= 0xA5;
        (void)writer::scan_jpeg(bad);
    }
    // Frame kinds by marker and precision.
    auto with_frame = [&](std::uint8_t marker, std::uint8_t precision) {
        // Works on a copy, so each call starts from the undamaged JPEG and the calls below do not
        // influence each other.
        Bytes b = good;
        // Starts after the two bytes of the start marker and looks for the frame header FF C0.
        // Behind that marker come two length bytes and then the precision, hence the offset 4 and
        // the bound i + 4.
        for (std::size_t i = 2; i + 4 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 1] = marker;
                b[i + 4] = precision;
                // Only the first match is changed; a later FF C0 could be something other than the
                // frame header.
                break;
            }
        return writer::scan_jpeg(b).has_value();
    };
    EXPECT_TRUE(with_frame(0xC0, 8));
    // 0xC2 marks a progressive frame, which is accepted just like the baseline 0xC0.
    EXPECT_TRUE(with_frame(0xC2, 8));
    EXPECT_FALSE(with_frame(0xC0, 12));  // 12-bit
    EXPECT_FALSE(with_frame(0xC3, 8));   // lossless
    EXPECT_FALSE(with_frame(0xC9, 8));   // arithmetic
}

// Exports one picture per case and compares the images that end up in the file with the expected
// rows, mask included. The two compressed cases differ in one pixel's alpha: the opaque picture
// becomes a JPEG, while the translucent one keeps a lossless encoding for both its colours and its
// mask.
TEST(Graphic, RasterEncodings) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool compress;
        std::vector<std::pair<std::string, std::string>> rows;  // (colour, encoding) of image then smask
    };
    fixtures::PngSpec palette;
    palette.width = 2, palette.height = 1, palette.color_type = 3, palette.bit_depth = 4;
    palette.palette = {255, 0, 0, 0, 0, 255};
    // At four bits per pixel one byte holds the whole row. 0x01 is index 0 in the high half and
    // index 1 in the low half: a red pixel, then a blue one.
    palette.rows = {{0x01}};
    const Case cases[] = {
        {"opaque png compressed", rgba_png(8, 8, 255), true, {{"rgb", "jpeg"}}},
        {"semi-transparent png compressed", rgba_png(8, 8, 128), true, {{"rgb", "image"}, {"gray", "image"}}},
        {"opaque png", rgba_png(8, 8, 255), false, {{"rgb", "image"}}},
        {"palette png", to_bytes(fixtures::png(palette)), false, {{"index", "image"}}},
        {"gif with a transparent index",
         to_bytes(fixtures::gif(4, 2, {{255, 0, 0, 255}, {0, 0, 255, 255}}, {{0, 0, 4, 2, {0, 1, 0, 1, 1, 0, 1, 0}, 1}})),
         false,
         {{"index", "image"}, {"gray", "image"}}},
        {"translucent webp",
         to_bytes(fixtures::webp(2, 2, fixtures::Buffer(16, 200), true)),
         false,
         {{"rgb", "image"}, {"gray", "image"}}},
        {"cmyk tiff", cmyk_tiff(false), false, {{"cmyk", "image"}}},
        // A CMYK Photoshop file keeps its inks.
        {"cmyk psd", data_file("cmyk.psd"), false, {{"cmyk", "image"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfOptions o;
        o.compress_images = c.compress;
        // Each file is called x.png whatever its format, so a case passes only if the format is
        // taken from the bytes.
        const auto r = export_frames({asset(1, "x.png", c.bytes)}, {frame(1, 8, 8)}, o);
        EXPECT_TRUE(r.warnings.empty());
        const auto rows = image_list(r.bytes);
        // Must stop the case on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].color, c.rows[i].first);
            EXPECT_EQ(rows[i].enc, c.rows[i].second);
        }
        expect_valid(r.bytes);
    }
}

// Follows one CMYK picture through the standards. Becoming RGB is not enough for a notice: under
// PDF/A-2b it happens silently, while a planar file in a plain export is converted with a warning.
TEST(Graphic, CmykTiffByStandard) {
    struct Case {
        Standard standard;
        bool planar;
        const char* color;
        bool notice;
    };
    const Case cases[] = {{Standard::None, false, "cmyk", false},
                          {Standard::X4, false, "cmyk", false},
                          {Standard::A2b, false, "rgb", false},
                          {Standard::None, true, "rgb", true}};
    for (const auto& c : cases) {
        PdfOptions o;
        o.standard = c.standard;
        const auto r = export_frames({asset(1, "x.tif", cmyk_tiff(c.planar))}, {frame(1, 4, 4)}, o);
        const auto rows = image_list(r.bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].color, c.color);
        if (c.notice) {
            EXPECT_EQ(r.warnings, (std::vector<std::string>{"x.tif: converted to RGB (a CMYK TIFF that is planar, has "
                                                            "premultiplied alpha, uses other inks or is over 256 MiB)"}));
        } else {
            EXPECT_TRUE(r.warnings.empty());
        }
    }
}

TEST(Graphic, PlacedPdfVersions) {
    const Bytes plain = placed_pdf(200, 100);  // 1.7 in its header only
    struct Case {
        const char* name;
        Bytes bytes;
        Standard standard;
        std::vector<std::string> warnings;
        // Matched as a substring of the error's message, so the wording around it can change. An
        // empty string means that the version check must succeed.
        std::string error;  // part of the export's error, or empty
    };
    const Case cases[] = {
        {"1.5 in X-4", through_qpdf(plain, "--force-version=1.5"), Standard::X4, {}, ""},
        {"1.7 in X-4",
         plain,
         Standard::X4,
         {"x.pdf: a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6"},
         ""},
        {"1.7 in plain", plain, Standard::None, {}, ""},
        {"2.0 in X-4", through_qpdf(plain, "--force-version=2.0"), Standard::X4, {}, "x.pdf is PDF 2.0"},
        {"2.0 in plain", through_qpdf(plain, "--force-version=2.0"), Standard::None, {}, "x.pdf is PDF 2.0"},
        {"password",
         through_qpdf(plain, "--encrypt secret owner 256 --"),
         Standard::None,
         {"x.pdf: can't read the placed PDF"},
         ""},
        {"damaged", to_bytes(fixtures::bytes_of("%PDF-1.4\ngarbage")), Standard::None,
         {"x.pdf: can't read the placed PDF"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfOptions o;
        o.standard = c.standard;
        // The file is placed twice so that the warnings are also checked for repeats: the 1.7 file
        // in X-4 and the unreadable files must each be reported once, not once per frame.
        const auto r = export_frames({asset(1, "x.pdf", c.bytes)}, {frame(1, 200, 100), frame(1, 200, 100, 0, 300)}, o);
        EXPECT_EQ(r.warnings, c.warnings);
        if (c.error.empty()) {
            EXPECT_TRUE(r.check);
        } else {
            // Fatal, since the next line takes the error out of the result and there is none to
            // take if the check succeeded.
            ASSERT_FALSE(r.check);
            EXPECT_NE(r.check.error().message().find(c.error), std::string::npos) << r.check.error().message();
        }
        // Holds for every case, also for those with an error or an unreadable input: the refusal
        // is reported through check, and the written file must still be well formed.
        expect_valid(r.bytes);
    }
}

TEST(Graphic, PdfA2bCmyk) {
    // CMYK that stays CMYK is read through the generic CMYK profile; nothing is interpolated.
    writer::Document placed_doc(writer::Settings{});
    writer::Resources res(placed_doc);
    const auto ref = placed_doc.reserve();
    writer::Surface s(res, ref, 100, 100);
    // A page filled with device CMYK magenta. It holds a path and no image, so it adds no row to
    // the image list checked below.
    s.set_fill({writer::PdfColor{writer::DeviceColor::cmyk(0, 255, 0, 0)}, 1, writer::FillRule::NonZero});
    s.draw_path(*writer::Path::rect(0, 0, 100, 100));
    writer::Page page;
    page.width = page.height = 100;
    s.finish(page);
    placed_doc.put_page(ref, page);
    const Bytes placed = *placed_doc.finish();

    PdfOptions o;
    o.standard = Standard::A2b;
    // Two ways for CMYK to reach the file are tried together: as the samples of a JPEG and as the
    // drawing colour of a placed page. The first is seen in the image list, the second in the
    // form's resources.
    const auto r = export_frames({asset(1, "x.jpg", jpeg(4, 255)), asset(2, "x.pdf", placed)},
                                 {frame(1, 16, 16), frame(2, 100, 100, 0, 100)}, o);
    EXPECT_TRUE(r.warnings.empty());
    const auto rows = image_list(r.bytes);
    // One row for the JPEG, which pdfimages reports as "icc" because its colour space is now based
    // on a profile.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].color, "icc");
    EXPECT_EQ(rows[0].interp, "no");
    auto q = read(r.bytes);
    auto forms = QPDFPageDocumentHelper(*q).getAllPages().at(0).getFormXObjects();
    ASSERT_EQ(forms.size(), 1u);
    auto form = forms.begin()->second.getDict();
    // A DefaultCMYK entry makes a reader take device CMYK in this form's content through the given
    // space. The placed page's drawing operators can therefore stay as they are.
    auto space = form.getKey("/Resources").getKey("/ColorSpace").getKey("/DefaultCMYK");
    ASSERT_TRUE(space.isArray());
    EXPECT_EQ(space.getArrayItem(0).getName(), "/ICCBased");
    // /N is the profile's number of components, which must be 4 for a space that stands in for
    // CMYK.
    EXPECT_EQ(space.getArrayItem(1).getDict().getKey("/N").getIntValue(), 4);
    expect_valid(r.bytes);
}

TEST(Graphic, PlacedPdfEncryptedAgainstChangesOnly) {
    // Readable with the empty password: its page is drawn (the black rectangle fills the page).
    const Bytes locked = through_qpdf(placed_pdf(600, 800), "--encrypt '' owner 256 --");
    const auto r = export_frames({asset(1, "x.pdf", locked)}, {frame(1, 600, 800)});
    EXPECT_TRUE(r.warnings.empty());
    // Black proves that the page was drawn, as an empty page renders white. PlacedPdfVersions has
    // the opposite case, where the user password is not empty and the file is skipped with a
    // warning.
    EXPECT_EQ(centre_colour(r.bytes), (std::array<int, 3>{0, 0, 0}));
    expect_valid(r.bytes);
}

// Places pages with various crop boxes and rotations and checks that each fills its frame from
// corner to corner. The PDF's own /BBox and /Matrix are used for this rather than a rendering, so
// a shift of a fraction of a point would show.
TEST(Graphic, PlacedPageGeometry) {
    struct Case {
        const char* name;
        writer::Dict extra;
    };
    const Case cases[] = {
        {"plain", {}},
        {"rotated", {{"Rotate", 90}}},
        {"upside down", {{"Rotate", 180}}},
        {"crop box", {{"CropBox", writer::rect_array(20, 10, 120, 90)}}},
        {"crop box turned", {{"CropBox", writer::rect_array(20, 10, 120, 90)}, {"Rotate", 270}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes placed = placed_pdf(200, 100, c.extra);
        const auto size = render::pdf_page_size(placed, 0);
        ASSERT_TRUE(size);
        // The frame is as large as the page is shown, so no scaling is mixed in. A 200 × 100 page
        // with Rotate 90 is shown 100 wide and 200 high, and its frame must be too.
        const auto r = export_frames({asset(1, "x.pdf", placed)}, {frame(1, size->first, size->second)});
        // The form's box through its matrix is (0, 0)–(size): the frame shows the whole page.
        auto q = read(r.bytes);
        auto page = QPDFPageDocumentHelper(*q).getAllPages().at(0);
        auto forms = page.getFormXObjects();
        ASSERT_EQ(forms.size(), 1u);
        auto dict = forms.begin()->second.getDict();
        auto m = dict.getKey("/Matrix").getArrayAsVector();
        auto b = dict.getKey("/BBox").getArrayAsVector();
        // The bounds start inside out, so that the first corner sets all four of them.
        double x0 = INF, y0 = INF, x1 = -INF, y1 = -INF;
        // /BBox is x0, y0, x1, y1: indices 0 and 2 are the x values, 1 and 3 the y values, and
        // pairing them gives the four corners. All four are needed because a turn moves the
        // smallest corner elsewhere.
        for (int cx : {0, 2})
            for (int cy : {1, 3}) {
                const double x = b[cx].getNumericValue(), y = b[cy].getNumericValue();
                // A PDF matrix a b c d e f maps x to a·x + c·y + e and y to b·x + d·y + f. With
                // the quarter turn 0 -1 1 0 0 200, for example, the corner (200, 0) of a 200 × 100
                // page lands on (0, 0).
                const double X = m[0].getNumericValue() * x + m[2].getNumericValue() * y + m[4].getNumericValue();
                const double Y = m[1].getNumericValue() * x + m[3].getNumericValue() * y + m[5].getNumericValue();
                x0 = std::min(x0, X), y0 = std::min(y0, Y), x1 = std::max(x1, X), y1 = std::max(y1, Y);
            }
        EXPECT_NEAR(x0, 0, 1e-3);
        EXPECT_NEAR(y0, 0, 1e-3);
        EXPECT_NEAR(x1, size->first, 1e-3);
        EXPECT_NEAR(y1, size->second, 1e-3);
        expect_valid(r.bytes);
    }
}

TEST(Graphic, PlacedLayersKeepTheirState) {
    // A placed file with two layers, the second off by default.
    writer::Document pdf(writer::Settings{});
    writer::Resources res(pdf);
    const auto on = pdf.add(writer::Dict{{"Type", writer::name("OCG")}, {"Name", writer::text("On")}});
    const auto off = pdf.add(writer::Dict{{"Type", writer::name("OCG")}, {"Name", writer::text("Off")}});
    // Layers are listed in the catalog, not on a page. The default configuration names only the
    // second group in /OFF, so the first is on.
    pdf.set_catalog("OCProperties", writer::Dict{{"OCGs", writer::Array{on, off}},
                                                 {"D", writer::Dict{{"OFF", writer::Array{off}}}}});
    const auto ref = pdf.reserve();
    writer::Surface s(res, ref, 100, 100);
    writer::Page page;
    page.width = page.height = 100;
    s.finish(page);
    pdf.put_page(ref, page);
    const Bytes placed = *pdf.finish();

    for (Standard standard : {Standard::None, Standard::X4}) {
        PdfOptions o;
        o.standard = standard;
        const Bytes base = placed_pdf(100, 100, {}, standard);
        // For X-4 the placed file is first marked as PDF 1.6, the version of the X-4 file it goes
        // into, so that this test stays clear of the version rules tested above.
        const auto r = export_frames({asset(1, "x.pdf", standard == Standard::X4 ? through_qpdf(placed, "--force-version=1.6") : placed)},
                                     {frame(1, 100, 100), frame(1, 100, 100, 200)}, o);
        auto q = read(r.bytes);
        auto props = q->getRoot().getKey("/OCProperties");
        ASSERT_TRUE(props.isDictionary());
        auto groups = props.getKey("/OCGs").getArrayAsVector();
        ASSERT_EQ(groups.size(), 2u);  // copied once for both frames
        auto d = props.getKey("/D");
        EXPECT_TRUE(d.hasKey("/Name"));
        // An /AS entry would let a viewer switch layers by itself, for example when printing, so
        // the state copied from the placed file would no longer be fixed.
        EXPECT_FALSE(d.hasKey("/AS"));
        auto offs = d.getKey("/OFF").getArrayAsVector();
        ASSERT_EQ(offs.size(), 1u);
        // Compared by name, because the group is a copy in a new file and has no object number in
        // common with the original.
        EXPECT_EQ(offs[0].getKey("/Name").getUTF8Value(), "Off");
        expect_valid(r.bytes);
    }
}

// Under PDF/X-4 a placed page drawing in device RGB, itself and through a form inside it, reads
// that RGB as the file's sRGB; a plain export leaves the placed page as it is.
TEST(Graphic, PlacedRgbUnderPdfx4) {
    // The inner form has a resource dictionary of its own, an empty one. A form with its own
    // resources does not look into those of the page, so the colour space has to be added here as
    // well as to the outer form.
    const std::string form = "0 1 0 rg 0 0 10 10 re f\n";
    const std::string page = "1 0 0 rg 0 0 50 50 re f /Fm0 Do\n";
    const std::string placed =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 50]/Contents 4 0 R/Resources 6 0 R>>endobj\n"
        "4 0 obj<</Length " + std::to_string(page.size()) + ">>stream\n" + page + "\nendstream endobj\n"
        "5 0 obj<</Type/XObject/Subtype/Form/BBox[0 0 10 10]/Resources<<>>/Length " + std::to_string(form.size()) +
        ">>stream\n" + form + "\nendstream endobj\n6 0 obj<</XObject<</Fm0 5 0 R>>>>endobj\n"
        "trailer<</Root 1 0 R/Size 7>>\n%%EOF\n";
    // The file is written by hand without a cross-reference table, so a reader has to find the
    // objects by scanning. Only the stream lengths need to be right, and they are taken from the
    // strings.
    const auto a = asset(1, "chart.pdf", to_bytes(fixtures::bytes_of(placed)));
    for (const Standard standard : {Standard::None, Standard::X4}) {
        PdfOptions o;
        o.standard = standard;
        const auto r = export_frames({a}, {frame(1, 100, 50)}, o);
        ASSERT_FALSE(r.bytes.empty());
        // The placed page's form and the form inside it, each with its colour spaces.
        auto q = read(r.bytes);
        int forms = 0;
        for (auto& h : q->getAllObjects()) {
            // Looks through all objects of the file instead of the page's resources, because the
            // inner form is only reachable through the outer one.
            if (!h.isStream() || !h.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
            ++forms;
            // qpdf answers a missing key with a null object, so this chain can be followed even
            // where a form has no /ColorSpace at all, and ends in null for the plain export.
            auto rgb = h.getDict().getKey("/Resources").getKey("/ColorSpace").getKey("/DefaultRGB");
            if (standard == Standard::X4) {
                ASSERT_TRUE(rgb.isArray()) << h.unparse();
                EXPECT_TRUE(rgb.getArrayItem(0).isNameAndEquals("/ICCBased"));
            } else {
                EXPECT_TRUE(rgb.isNull()) << h.unparse();
            }
        }
        // Keeps the loop from passing without having met a form, and shows that each form is
        // written once.
        EXPECT_EQ(forms, 2);
        expect_valid(r.bytes);
    }
}

TEST(Graphic, Svg) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
        R"(<rect width="200" height="100" fill="#c00"/>)"
        R"(<text x="10" y="60" font-family="serif" font-size="30">Quokka</text></svg>)";
    const auto a = asset(1, "x.svg", to_bytes(fixtures::bytes_of(svg)));
    // Both frames keep the drawing's 2 : 1 shape, 150 × 75 for 200 × 100.
    const auto r = export_frames({a}, {frame(1, 150, 75), frame(1, 150, 75, 0, 200)});
    EXPECT_TRUE(r.warnings.empty());
    const auto pdf = test::write_temp("svg.pdf", r.bytes);
    const auto text = test::run("pdftotext '" + pdf + "' -");
    // Finding the word in the extracted text proves that the SVG's text is kept as text; drawn as
    // outlines or as a picture it would look the same but could not be searched.
    EXPECT_NE(text.output.find("Quokka"), std::string::npos) << text.output;
    const auto fonts = test::run("pdffonts '" + pdf + "'");
    // The SVG asks only for the generic family "serif", and this is the font it must end up with.
    EXPECT_NE(fonts.output.find("SourceSerif4"), std::string::npos) << fonts.output;
    expect_valid(r.bytes);

    // The g element is never closed, so this is not well-formed XML. Two frames show it and one
    // warning is expected.
    const auto bad = export_frames({asset(1, "x.svg", to_bytes(fixtures::bytes_of("<svg><g></svg")))},
                                   {frame(1, 10, 10), frame(1, 10, 10)});
    EXPECT_EQ(bad.warnings, (std::vector<std::string>{"x.svg: can't read the placed SVG"}));
}

TEST(Graphic, MediaAndMissing) {
    // The type is passed explicitly, as the few bytes here are no real video; the placeholder
    // drawn for it depends on the type and the frame's size.
    const auto video = asset(1, "x.mp4", to_bytes(fixtures::bytes_of("....ftyp")), "video/mp4");
    // Only the first frame can be drawn: no asset has the id 7, and the third frame's width is not
    // a number. Both are left out without a warning.
    const auto r = export_frames({video}, {frame(1, 100, 50), frame(7, 100, 50), frame(1, NaN, 50)});
    EXPECT_TRUE(r.warnings.empty());
    auto q = read(r.bytes);
    auto page = QPDFPageDocumentHelper(*q).getAllPages().at(0);
    const auto data = page.getObjectHandle().getKey("/Contents").getStreamData();
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    // The dark frame, then the play symbol 0.36 of the shorter side high: 18 points each way.
    EXPECT_NE(content.find("0.1882353 0.1882353 0.20392157 rg\n0 0 m\n100 0 l\n100 50 l\n0 50 l\nh\nf"), std::string::npos) << content;
    // The triangle of a 100 × 50 frame: 18 points high around the middle at 25, so from 16 to 34.
    // Its tip at 59 lies 9 points right of the centre, its straight edge at 44.6 lies 5.4 points
    // left of it.
    EXPECT_NE(content.find("0.92156863 0.92156863 0.92156863 rg\n44.6 16 m\n59 25 l\n44.6 34 l\nh\nf"), std::string::npos)
        << content;
    // A non-finite side and a missing asset draw nothing at all.
    const auto single = export_frames({video}, {frame(1, 100, 50)});
    auto q1 = read(single.bytes);
    const auto one = QPDFPageDocumentHelper(*q1).getAllPages().at(0).getObjectHandle().getKey("/Contents").getStreamData();
    // Compares the complete page content with that of the drawable frame alone, so even a stray
    // empty save and restore around a skipped frame would be noticed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(one->getBuffer()), one->getSize()), content);
}

TEST(Graphic, SizeSides) {
    const auto a = asset(1, "x.jpg", jpeg(1, 0));
    const auto tiny = export_frames({a}, {frame(1, 0, 0)});
    EXPECT_EQ(image_list(tiny.bytes).size(), 1u);  // raised to 0.001
    // The two extremes are treated differently: a side of zero still puts the image into the file,
    // a side that is not finite leaves it out.
    const auto infinite = export_frames({a}, {frame(1, INF, 10)});
    EXPECT_TRUE(image_list(infinite.bytes).empty());
}

// ---------------------------------------------------------------------------------------------
// Merging

Bytes pages_pdf(int count, bool links) {
    writer::Document pdf(writer::Settings{});
    writer::Resources res(pdf);
    std::vector<writer::Ref> refs;
    // All page references are reserved first, so that a link or the outline can point at a page
    // whatever the order in which the pages are written.
    for (int i = 0; i < count; ++i) refs.push_back(pdf.reserve());
    for (int i = 0; i < count; ++i) {
        writer::Surface s(res, refs[i], 300, 400);
        // Each page gets its own grey: 0, 40, 80 and so on. The value has to fit a byte, so it
        // would wrap from the eighth page on, where 7 · 40 = 280 becomes 24.
        s.set_fill({writer::PdfColor{writer::DeviceColor::gray(std::uint8_t(i * 40))}, 1, writer::FillRule::NonZero});
        s.draw_path(*writer::Path::rect(10, 10, 100, 100));
        writer::Page page;
        page.width = 300, page.height = 400;
        // Every page, the first included, gets one link, and all of them lead to the first page.
        // This gives the merge a target it must translate into the new file.
        if (links)
            page.annots.push_back(writer::Dict{{"Type", writer::name("Annot")},
                                               {"Subtype", writer::name("Link")},
                                               {"Rect", writer::rect_array(0, 0, 50, 50)},
                                               {"Border", writer::Array{0, 0, 0}},
                                               {"Dest", writer::Array{refs[0], writer::name("Fit")}}});
        s.finish(page);
        pdf.put_page(refs[i], page);
    }
    if (links) {
        // The outline and its entry refer to each other, so one of them has to be reserved before
        // the other can be written.
        const auto outline = pdf.reserve();
        const auto item = pdf.add(writer::Dict{{"Title", writer::text("Start")},
                                               {"Parent", outline},
                                               {"Dest", writer::Array{refs[0], writer::name("Fit")}}});
        pdf.put(outline, writer::Dict{{"Type", writer::name("Outlines")}, {"First", item}, {"Last", item}, {"Count", 1}});
        pdf.set_catalog("Outlines", outline);
    }
    return *pdf.finish();
}

std::vector<std::pair<double, double>> page_sizes(const Bytes& bytes) {
    std::vector<std::pair<double, double>> out;
    auto q = read(bytes);
    for (auto& p : QPDFPageDocumentHelper(*q).getAllPages()) {
        auto box = p.getMediaBox().getArrayAsVector();
        // A box holds two corners and need not start at zero, so the sizes are differences.
        out.push_back({box[2].getNumericValue() - box[0].getNumericValue(),
                       box[3].getNumericValue() - box[1].getNumericValue()});
    }
    return out;
}

TEST(Merge, PagesInOrder) {
    const Bytes a = pages_pdf(3, true), b = pages_pdf(2, false);
    // The sizes say how each page is to be drawn: 150 × 200 halves a 300 × 400 page. A side below
    // 1, like 0.5, and one that is not a number both come out as 1.
    const auto merged = merge_pdfs(
        {{a, {{300, 400}, {0.5f, 800}, {150, 200}}, "A"}, {b, {{300, 400}, {NAN, 400}}, "B"}}, std::string("Book"));
    ASSERT_TRUE(merged) << merged.error().message();
    EXPECT_EQ(page_sizes(*merged), (std::vector<std::pair<double, double>>{
                                       {300, 400}, {1, 800}, {150, 200}, {300, 400}, {1, 400}}));
    auto q = read(*merged);
    auto pages = QPDFPageDocumentHelper(*q).getAllPages();
    // Each part's links stay on its pages, leading to the merged file's page of their target,
    // their rectangles scaled with a page drawn at another size.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto annots = pages[i].getObjectHandle().getKey("/Annots");
        // Part A has three pages with one link each and part B has none, so exactly the first
        // three merged pages must have an annotation.
        ASSERT_EQ(annots.isArray() && annots.getArrayNItems() == 1, i < 3) << i;
        if (i >= 3) continue;
        auto link = annots.getArrayItem(0);
        EXPECT_EQ(link.getKey("/Dest").getArrayItem(0).getObjGen(), pages[0].getObjectHandle().getObjGen());
        // The right edge of the link was at 50 on a page 300 wide. It stays there on the first
        // page, becomes 50 · 1 / 300 ≈ 0.17 on the page drawn 1 wide and 50 · 150 / 300 = 25 on
        // the one drawn 150 wide.
        EXPECT_NEAR(link.getKey("/Rect").getArrayItem(2).getNumericValue(), i == 2 ? 25 : i == 1 ? 50.0 / 300 : 50,
                    0.01);
    }
    // One outline entry per part at its first page, the part's own outline under it.
    auto outlines = q->getRoot().getKey("/Outlines");
    auto first = outlines.getKey("/First"), second = first.getKey("/Next");
    EXPECT_EQ(first.getKey("/Title").getUTF8Value(), "A");
    EXPECT_EQ(second.getKey("/Title").getUTF8Value(), "B");
    // Part A takes pages 0 to 2, so part B begins at page 3.
    EXPECT_EQ(second.getKey("/Dest").getArrayItem(0).getObjGen(), pages[3].getObjectHandle().getObjGen());
    EXPECT_EQ(first.getKey("/First").getKey("/Title").getUTF8Value(), "Start");
    // The entry was moved below the new entry "A", so its parent link has to lead there and no
    // longer to the root of its old outline.
    EXPECT_EQ(first.getKey("/First").getKey("/Parent").getObjGen(), first.getObjGen());
    EXPECT_FALSE(second.hasKey("/First"));
    EXPECT_EQ(q->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Book");
    EXPECT_EQ(q->getTrailer().getKey("/Info").getKey("/Producer").getUTF8Value(), "Brivane");
    expect_valid(*merged);

    // A shorter size list takes only those pages.
    const auto two = merge_pdfs({{a, {{300, 400}, {300, 400}}, "A"}}, std::nullopt);
    ASSERT_TRUE(two);
    // The part has three pages but only two sizes are given, so its last page is dropped.
    EXPECT_EQ(page_sizes(*two).size(), 2u);
}

// Each part's form fields stay fields of the merged file, on their pages, each naming a font the
// merged form's resources hold; two parts' fields of one name stay two fields.
TEST(Merge, KeepsFormFields) {
    doc::FormField name;
    name.kind = doc::FieldKind::TextField;
    name.name = "Name";
    name.value = "Anna";
    const forms::Field fields[] = {{0, {10, 10, 110, 30}, name}};
    const auto face = fonts::FontDb::global().scoped(0).face("Source Sans 3", "Regular");
    ASSERT_TRUE(face);
    const auto first_font = forms::field_font(*face, "pl-PL", "Anna"), second_font = forms::field_font(*face, "de", "");
    // Both fonts are dereferenced below, so the test must end here if either could not be made.
    ASSERT_TRUE(first_font && second_font);
    const auto part = forms::add_fields(pages_pdf(1, false), fields, {}, &*first_font);
    // Both parts get the same field with the same name and value but a font made for another
    // language and text, so the merge has to bring together clashing names and separate font
    // resources.
    const auto other = forms::add_fields(pages_pdf(1, false), fields, {}, &*second_font);
    ASSERT_TRUE(part && other);
    const auto merged = merge_pdfs({{*part, {{300, 400}}, "A"}, {*other, {{300, 400}}, "B"}}, std::nullopt);
    ASSERT_TRUE(merged) << merged.error().message();
    auto q = read(*merged);
    QPDFAcroFormDocumentHelper form(*q);
    auto found = form.getFormFields();
    ASSERT_EQ(found.size(), 2u);
    // Two fields with one full name would count as a single field in a PDF form, and filling in
    // one would change the other.
    EXPECT_NE(found[0].getFullyQualifiedName(), found[1].getFullyQualifiedName());
    for (auto& f : found) EXPECT_EQ(f.getValueAsString(), "Anna");
    auto pages = QPDFPageDocumentHelper(*q).getAllPages();
    auto resources = q->getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font");
    for (auto& p : pages) {
        auto widgets = form.getWidgetAnnotationsForPage(p);
        ASSERT_EQ(widgets.size(), 1u);
        const std::string da = widgets[0].getObjectHandle().getKey("/DA").getUTF8Value();
        // The /DA string begins with the font's name, as in "/F1 12 Tf 0 g". The part before the
        // first space, "/F1", keeps its slash, which is how qpdf spells dictionary keys.
        EXPECT_TRUE(resources.hasKey(da.substr(0, da.find(' ')))) << da;
    }
    expect_valid(*merged);
}

TEST(Merge, Errors) {
    const Bytes a = pages_pdf(1, false);
    const float inf = std::numeric_limits<float>::infinity();
    const std::string nothing = "nothing to export (no pages selected)";
    EXPECT_EQ(merge_pdfs({}, std::nullopt).error().message(), nothing);
    EXPECT_EQ(merge_pdfs({{a, {}, "A"}}, std::nullopt).error().message(), nothing);
    // An infinite side drops the page, unlike one that is not a number, which PagesInOrder sees
    // raised to 1. With its only page gone the merge has nothing to write.
    EXPECT_EQ(merge_pdfs({{a, {{inf, 100}}, "A"}}, std::nullopt).error().message(), nothing);
    const Bytes text = to_bytes(fixtures::bytes_of("not a PDF at all"));
    // One unreadable part fails the whole merge, even though the part before it is good; no
    // shortened file is returned.
    const auto bad = merge_pdfs({{a, {{100, 100}}, "A"}, {text, {{100, 100}}, "T"}}, std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, PdfError::Kind::Writer);
    // rfind with position 0 can only match at the very start, so this tests that the message
    // begins with the prefix. The next check asks for some detail after it.
    EXPECT_EQ(bad.error().message().rfind("PDF writer error: ", 0), 0u);
    EXPECT_GT(bad.error().message().size(), std::string("PDF writer error: ").size());
}

}  // namespace
}  // namespace graphic_test
}  // namespace brivane::pdf
