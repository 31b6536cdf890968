// Every kind of file the PDF library writes, put through independent readers: qpdf's check,
// poppler's pdfinfo, pdffonts and pdftotext, and Ghostscript. No validator for PDF/X-4 or
// PDF/A-2b is packaged, so the structure those standards require is checked with these tools
// (the test names say "structure"). A missing tool fails the test.

#include <sstream>

#include <gtest/gtest.h>

#include "color/swatch.h"
#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "geom/shapes.h"
#include "pdf/export.h"
#include "pdf/imposition.h"
#include "pdf/pdfx.h"
#include "../content.h"
#include "../files.h"
#include "../support.h"

namespace brivane::pdf {
namespace {

const std::string STORY = "The office first finds the fifth flight of stairs and then the final floor";

color::Swatch swatch(std::string name, color::Color c, color::ColorType type) {
    color::Swatch s;
    s.name = std::move(name);
    s.value = color::SwatchValue::Color{c, type};
    return s;
}

// Four facing pages (two spreads after the first page): threaded text with ligatures, a CMYK
// box on page 1 and a spot box reaching across the pages of the first spread.
std::shared_ptr<doc::Document> sample() {
    doc::NewDocument n;
    n.name = "Sample";
    n.width = 300;
    n.height = 400;
    n.pages = 4;
    n.facingPages = true;
    n.primaryTextFrame = true;
    auto d = std::make_shared<doc::Document>(doc::Document::new_(n));
    EXPECT_TRUE(d->set_story_text(*d->settings.primaryStory, STORY));
    d->settings.bleed = {9, 9, 9, 9};
    d->swatches.push_back(swatch("Cyan", color::Color::cmyk(1, 0.2, 0, 0), color::ColorType::Process));
    d->swatches.push_back(swatch("Gold", color::Color::cmyk(0, 0.3, 1, 0.1), color::ColorType::Spot));
    auto box = [&](const geom::Rect& r, std::string fill, std::size_t spread) {
        doc::Item it = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Rectangle,
                                       geom::shapes::rectangle(r));
        it.fill = doc::Fill::of_swatch(std::move(fill));
        it.stroke = doc::Stroke::none();
        EXPECT_TRUE(d->insert_item(doc::SpreadRef::doc(spread), std::move(it)));
    };
    const auto& first = d->spreads[0]->pages[0];
    box({first.x + 10, 10, first.x + 40, 40}, "Cyan", 0);
    const auto& pair = d->spreads[1]->pages;
    if (pair.size() == 2) box({pair[0].x + 250, 300, pair[1].x + 50, 350}, "Gold", 1);
    return d;
}

struct File {
    std::string name;
    Bytes bytes;
    std::uint64_t pages;
    bool story = true;  // the story's text is on its pages
};

std::vector<File> files(const compose::Cache& cache) {
    const auto d = sample();
    std::vector<File> out;
    auto add = [&](std::string name, std::expected<ExportReport, PdfError> r, bool story = true) {
        EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message());
        if (r) out.push_back({std::move(name), std::move(r->bytes), r->pages, story});
    };
    PdfOptions plain;
    plain.fixed_time = 1797499800;
    add("plain", export_pdf_with_report(d, cache, plain));
    PdfOptions tagged = plain;
    tagged.tagged = true;
    add("tagged", export_pdf_with_report(d, cache, tagged));
    PdfOptions marked = plain;
    marked.spreads = marked.bleed = true;
    marked.marks.crop = marked.marks.bleed = marked.marks.page_info = true;
    add("spreads", export_pdf_with_report(d, cache, marked));
    PdfOptions x4 = plain;
    x4.standard = Standard::X4;
    add("x4", export_pdf_with_report(d, cache, x4));
    PdfOptions a2b = plain;
    a2b.standard = Standard::A2b;
    add("a2b", export_pdf_with_report(d, cache, a2b));
    add("saddle", export_booklet(d, cache, {}));
    add("twoup", export_booklet(d, cache, {std::nullopt, 12, BookletKind::TwoUpConsecutive}));
    add("folded", export_folded(d, cache, {std::nullopt, std::nullopt, std::nullopt, true}));
    if (!out.empty()) {
        const Bytes& first = out.front().bytes;
        auto merged = merge_pdfs({{first, {{300, 400}, {300, 400}}}, {first, {{300, 400}}}}, "Merged");
        EXPECT_TRUE(merged);
        if (merged) out.push_back({"merged", std::move(*merged), 3, false});
    }
    return out;
}

const std::vector<File>& all() {
    static const compose::Cache cache;
    static const std::vector<File> f = files(cache);
    return f;
}

TEST(Conformance, EveryFileReadsCleanly) {
    ASSERT_EQ(all().size(), 9u);
    for (const auto& f : all()) {
        const test::Run q = test::qpdf_check(f.name + ".pdf", f.bytes);
        EXPECT_EQ(q.status, 0) << f.name << ": " << q.output;
        EXPECT_EQ(q.output.find("WARNING"), std::string::npos) << f.name << ": " << q.output;
        const test::Run g = test::ghostscript(f.name + ".pdf", f.bytes);
        EXPECT_EQ(g.status, 0) << f.name << ": " << g.output;
        EXPECT_EQ(g.output.find("rror"), std::string::npos) << f.name << ": " << g.output;
        const test::Run info = test::pdfinfo(f.name + ".pdf", f.bytes);
        ASSERT_EQ(info.status, 0) << f.name << ": " << info.output;
        EXPECT_NE(info.output.find("Pages:           " + std::to_string(f.pages) + "\n"), std::string::npos)
            << f.name << ": " << info.output;
    }
}

TEST(Conformance, FontsEmbeddedSubsetWithUnicode) {
    for (const auto& f : all()) {
        const test::Run r = test::run("pdffonts '" + test::write_temp(f.name + ".pdf", f.bytes) + "'");
        ASSERT_EQ(r.status, 0) << f.name << ": " << r.output;
        std::istringstream lines(r.output);
        std::string line;
        int fonts = 0;
        for (int i = 0; std::getline(lines, line); ++i) {
            if (i < 2 || line.empty()) continue;  // the heading and its rule
            ++fonts;
            EXPECT_EQ(line.find("Type 3"), std::string::npos) << f.name << ": " << line;
            // name type encoding emb sub uni: the three flags all "yes".
            EXPECT_NE(line.find("yes yes yes"), std::string::npos) << f.name << ": " << line;
            EXPECT_EQ(line.find('+'), 6u) << f.name << ": a subset's tag: " << line;
        }
        if (f.story) {
            EXPECT_GT(fonts, 0) << f.name;
        }
    }
}

TEST(Conformance, StoryTextInOrder) {
    for (const auto& f : all()) {
        if (!f.story) continue;
        const std::string text = test::run("pdftotext '" + test::write_temp(f.name + ".pdf", f.bytes) + "' -").output;
        std::size_t at = 0;
        for (const char* word : {"office", "first", "finds", "fifth", "flight", "final", "floor"}) {
            const auto next = text.find(word, at);
            EXPECT_NE(next, std::string::npos) << f.name << ": " << word << "\n" << text;
            if (next != std::string::npos) at = next;
        }
    }
}

const File& named(std::string_view name) {
    for (const auto& f : all())
        if (f.name == name) return f;
    static const File none{};
    return none;
}

TEST(Conformance, PdfX4Structure) {
    const File& f = named("x4");
    ASSERT_FALSE(f.bytes.empty());
    EXPECT_EQ(test::text_of(f.bytes).substr(0, 8), "%PDF-1.6");
    EXPECT_TRUE(pdfx::check_pdfx4(f.bytes).empty());
    const std::string path = test::write_temp("x4.pdf", f.bytes);
    const std::string json = test::run("qpdf --json '" + path + "'").output;
    for (const char* key :
         {"/OutputIntents", "/GTS_PDFX", "/GTS_PDFXVersion", "PDF/X-4", "/Trapped", "\"/N\": 4", "/ID"})
        EXPECT_NE(json.find(key), std::string::npos) << key;
    EXPECT_EQ(json.find("/Encrypt"), std::string::npos);
    const test::Run xmp = test::run("pdfinfo -meta '" + path + "' | xmllint --noout -");
    EXPECT_EQ(xmp.status, 0) << xmp.output;
    EXPECT_NE(test::pdfinfo("x4.pdf", f.bytes, "-meta").output.find("PDF/X-4"), std::string::npos);
    const std::string boxes = test::pdfinfo("x4.pdf", f.bytes, "-box -f 1 -l 4").output;
    std::size_t trims = 0;
    for (auto at = boxes.find("TrimBox"); at != std::string::npos; at = boxes.find("TrimBox", at + 1)) ++trims;
    EXPECT_EQ(trims, 4u) << boxes;
}

TEST(Conformance, PdfA2bStructure) {
    const File& f = named("a2b");
    ASSERT_FALSE(f.bytes.empty());
    const std::string text = test::text_of(f.bytes);
    // The binary comment line after the header.
    ASSERT_GT(text.size(), 14u);
    EXPECT_EQ(text[8], '\n');
    EXPECT_EQ(text[9], '%');
    for (int i = 10; i < 14; ++i) EXPECT_GE(static_cast<unsigned char>(text[i]), 128u);
    const std::string path = test::write_temp("a2b.pdf", f.bytes);
    const std::string json = test::run("qpdf --json '" + path + "'").output;
    for (const char* key : {"/OutputIntents", "/GTS_PDFA1", "\"/N\": 3", "/ID"})
        EXPECT_NE(json.find(key), std::string::npos) << key;
    for (const char* key : {"/Encrypt", "/JavaScript", "/Launch", "\"/Interpolate\": true"})
        EXPECT_EQ(json.find(key), std::string::npos) << key;
    const std::string meta = test::pdfinfo("a2b.pdf", f.bytes, "-meta").output;
    EXPECT_NE(meta.find("pdfaid:part"), std::string::npos) << meta;
    EXPECT_NE(meta.find("pdfaid:conformance"), std::string::npos) << meta;
    const test::Run xmp = test::run("pdfinfo -meta '" + path + "' | xmllint --noout -");
    EXPECT_EQ(xmp.status, 0) << xmp.output;
    // No device CMYK without a /DefaultCMYK: neither as a space nor through the k and K operators.
    if (json.find("/DefaultCMYK") == std::string::npos) {
        EXPECT_EQ(json.find("/DeviceCMYK"), std::string::npos);
        QPDF q;
        q.processMemoryFile("a2b", reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
        for (auto& page : QPDFPageDocumentHelper(q).getAllPages())
            for (const auto& op : test::parse_ops(page.getObjectHandle().getKey("/Contents")))
                EXPECT_TRUE(op.op != "k" && op.op != "K") << op.text();
    }
}

TEST(Conformance, SheetBoxes) {
    // Spreads with a 9 point bleed and every mark: media boxes grown by the mark room, bleed and
    // trim boxes inside them; the middle sheet holds the two facing pages.
    const File& f = named("spreads");
    ASSERT_FALSE(f.bytes.empty());
    const std::string boxes = test::pdfinfo("spreads.pdf", f.bytes, "-box -f 1 -l 3").output;
    for (const char* line : {"Page    1 MediaBox:      0.00     0.00   366.00   466.00",
                             "Page    1 BleedBox:     24.00    24.00   342.00   442.00",
                             "Page    1 TrimBox:      33.00    33.00   333.00   433.00",
                             "Page    2 MediaBox:      0.00     0.00   666.00   466.00",
                             "Page    2 BleedBox:     24.00    24.00   642.00   442.00",
                             "Page    2 TrimBox:      33.00    33.00   633.00   433.00"})
        EXPECT_NE(boxes.find(line), std::string::npos) << line << "\n" << boxes;
    // Imposed sheets: the booklet's sheet holds two pages and a 12 point space, the folded sheet
    // twice the page in both directions.
    EXPECT_NE(test::pdfinfo("twoup.pdf", named("twoup").bytes).output.find("Page size:       612 x 400 pts"),
              std::string::npos);
    EXPECT_NE(test::pdfinfo("folded.pdf", named("folded").bytes).output.find("Page size:       600 x 800 pts"),
              std::string::npos);
}

}  // namespace
}  // namespace brivane::pdf
