// The export driver end to end: documents with threaded text composed through the composition
// cache, written as PDF and read back with qpdf, pdfinfo, pdftotext and Ghostscript.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "compose/cache.h"
#include "compose/pool.h"
#include "content.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "geom/shapes.h"
#include "pdf/export.h"
#include "files.h"
#include "support.h"

namespace brivane::pdf {
namespace driver_test {
namespace {

// `pages` pages of 300 × 400 with a threaded text frame in the margins, holding `text`.
std::shared_ptr<doc::Document> threaded(std::uint64_t pages, std::string_view text, bool facing = false) {
    doc::NewDocument n;
    n.name = "Road";
    n.width = 300;
    n.height = 400;
    n.pages = pages;
    n.facingPages = facing;
    n.primaryTextFrame = true;
    auto d = std::make_shared<doc::Document>(doc::Document::new_(n));
    const auto story = d->stories.begin()->first;
    EXPECT_TRUE(d->set_story_text(story, text));
    return d;
}

// Words enough to run over several pages: "w0 w1 w2 ...".
std::string words(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? " w" : "w") + std::to_string(i);
    return s;
}

PdfOptions fixed() {
    PdfOptions o;
    o.fixed_time = 1797499800;  // 2026-12-17 09:30 UTC
    return o;
}

ExportReport exported(const std::shared_ptr<doc::Document>& d, const PdfOptions& o, const compose::Cache& cache) {
    auto r = export_pdf_with_report(d, cache, o);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? std::move(*r) : ExportReport{};
}

// The text of the file with every run of white space as one space, between spaces.
std::string pdftotext(std::string_view name, ByteView bytes, std::string_view options = "") {
    const std::string raw =
        test::run("pdftotext " + std::string(options) + " '" + test::write_temp(name, bytes) + "' -").output;
    std::string out = " ";
    for (char c : raw) {
        const bool space = c == ' ' || c == '\n' || c == '\f' || c == '\t';
        if (!space) out += c;
        else if (out.back() != ' ') out += ' ';
    }
    if (out.back() != ' ') out += ' ';
    return out;
}

TEST(Driver, ThreadedTextRoundTrip) {
    const compose::Cache cache;
    const auto d = threaded(3, words(400));
    const auto r = exported(d, fixed(), cache);
    EXPECT_EQ(r.pages, 3u);
    test::expect_valid("road", r.bytes);
    const std::string text = pdftotext("road.pdf", r.bytes);
    // Every word in order across the pages: the text ran through the threaded frames.
    std::size_t at = 0;
    for (int i : {0, 1, 2, 100, 250, 399}) {
        const auto next = text.find(" w" + std::to_string(i) + " ", at);
        ASSERT_NE(next, std::string::npos) << "w" << i;
        at = next;
    }
    // Page 2 begins where page 1 stopped.
    const std::string second = pdftotext("road.pdf", r.bytes, "-f 2 -l 2");
    EXPECT_EQ(second.find(" w0 "), std::string::npos);
    EXPECT_NE(second.find('w'), std::string::npos);
}

// Text set on a curved path is drawn as outlines and kept as text: pdftotext finds its words,
// in order, on the page that shows them.
TEST(Driver, TextOnAPathKeepsItsWords) {
    const compose::Cache cache;
    const auto d = threaded(1, "Menu du jour: soupe maison");
    doc::Item& frame = *d->item_mut(d->story(d->stories.begin()->first)->frames.front());
    frame.path.subpaths = {{{geom::Anchor::with_handles({20, 200}, {20, 200}, {80, 80}),
                             geom::Anchor::with_handles({280, 200}, {220, 80}, {280, 200})},
                            false}};
    frame.content.text()->options.path = doc::PathType{};
    for (const bool tagged : {false, true}) {
        PdfOptions o = fixed();
        o.tagged = tagged;
        const auto r = exported(d, o, cache);
        const std::string text = pdftotext("curve.pdf", r.bytes);
        EXPECT_NE(text.find(" Menu du jour: soupe maison "), std::string::npos) << text;
        test::expect_valid("curve", r.bytes);
        // Tagged, the text is its paragraph's marked content and the outlines an artifact.
        if (tagged) {
            const std::string qdf = test::run("qpdf --qdf --object-streams=disable '" +
                                              test::write_temp("curve.pdf", r.bytes) + "' -").output;
            EXPECT_NE(qdf.find("/Span<</MCID 0>>BDC"), std::string::npos);
            EXPECT_NE(qdf.find("/Artifact BMC"), std::string::npos);
            EXPECT_NE(qdf.find("/S /P"), std::string::npos);
        }
    }
}

// Sheets drawn ahead on the pool give the file of sheets drawn one by one (an export made on a
// pool thread draws in turn), compressed or not: with the "fi" ligature first drawn on later
// sheets for "fi" and for U+FB01 (the second draws again, in a second variant of the font) and
// a notice first raised on a later sheet; and with one sheet drawing that glyph again and again
// for both texts, in turn (a sheet keeps a glyph's note once for each text).
TEST(Driver, SheetsDrawnAheadGiveTheSameFile) {
    const compose::Cache cache;
    const std::string twice = " fine \xEF\xAC\x81ne fish \xEF\xAC\x81sh fit \xEF\xAC\x81t file ";
    for (const std::string& body : {words(500) + " fine fish " + words(500) + " \xEF\xAC\x81ne " + words(400),
                                    words(500) + twice + twice + words(900)}) {
        const auto d = threaded(8, body);
        doc::Item box = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Rectangle,
                                        geom::shapes::rectangle({50, 50, 70, 70}));
        box.fill.swatch = "[Black]";
        box.fill.overprint = true;
        ASSERT_TRUE(d->insert_item(doc::SpreadRef::doc(5), std::move(box)));
        for (const bool compress : {false, true}) {
            PdfOptions o = fixed();
            o.compress_streams = compress;
            const auto ahead = exported(d, o, cache);
            const auto in_turn =
                compose::WorkerPool::global().submit([&] { return exported(d, o, cache); }).get();
            EXPECT_EQ(ahead.pages, 8u);
            EXPECT_TRUE(ahead.bytes == in_turn.bytes) << "compress " << compress;
            EXPECT_EQ(ahead.warnings, in_turn.warnings);
            EXPECT_EQ(ahead.warnings, std::vector<std::string>{});  // overprint is exported
            if (!compress) {
                const std::string text = test::text_of(ahead.bytes);
                std::size_t fonts = 0;
                for (std::size_t at = 0; (at = text.find("/Type0", at)) != std::string::npos; ++at) ++fonts;
                EXPECT_EQ(fonts, 2u);
            }
            test::expect_valid("ahead", ahead.bytes);
        }
    }
}

TEST(Driver, Metadata) {
    const compose::Cache cache;
    const auto d = threaded(1, "Hello");
    struct Case {
        const char* name;
        std::optional<std::string> title, author;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"document title",
         std::nullopt,
         std::nullopt,
         {"Title:           Road", "Creator:         Brivane", "Producer:        Brivane",
          "CreationDate:    Thu Dec 17 09:30:00 2026 UTC"},
         {"Author:"}},
        {"title and author given", "Book", "Ann", {"Title:           Book", "Author:          Ann"}, {}},
        {"empty title", "", std::nullopt, {"Creator:         Brivane"}, {"Title:"}},
    };
    for (const auto& c : cases) {
        PdfOptions o = fixed();
        o.title = c.title;
        o.author = c.author;
        const auto r = exported(d, o, cache);
        const test::Run info = test::pdfinfo("meta.pdf", r.bytes);
        for (const auto& p : c.present)
            EXPECT_NE(info.output.find(p), std::string::npos) << c.name << ": " << p << "\n" << info.output;
        for (const auto& a : c.absent) EXPECT_EQ(info.output.find(a), std::string::npos) << c.name << ": " << a;
    }
}

TEST(Driver, PageList) {
    const compose::Cache cache;
    const auto d = threaded(2, "Hello");
    PdfOptions o = fixed();
    o.pages = std::vector<std::size_t>{0, 0};
    EXPECT_EQ(exported(d, o, cache).pages, 2u);
    o.pages = *parse_page_range("1,1", 2);
    EXPECT_EQ(exported(d, o, cache).pages, 1u);
}

TEST(Driver, Failures) {
    const compose::Cache cache;
    auto d = threaded(1, "Hello");
    d->spreads[0]->pages[0].width = 1e39;  // beyond single precision
    const auto r = export_pdf_with_report(d, cache, fixed());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "nothing to export (no pages selected)");
    PdfOptions none = fixed();
    none.pages = std::vector<std::size_t>{};
    EXPECT_EQ(export_pdf(threaded(1, ""), cache, none).error().kind, PdfError::Kind::NothingToExport);
}

TEST(Driver, PageInformationOnly) {
    const compose::Cache cache;
    const auto d = threaded(3, "Hello");
    PdfOptions o = fixed();
    o.marks.page_info = true;
    o.marks.offset = 6;
    o.marks.bleed = true;  // no bleed: no bleed marks
    o.pages = std::vector<std::size_t>{2};
    for (const char* title : {"Title", ""}) {
        o.title = title;
        const auto r = exported(d, o, cache);
        test::expect_valid("info", r.bytes);
        const test::Run box = test::pdfinfo("info.pdf", r.bytes, "-box");
        EXPECT_NE(box.output.find("MediaBox:            0.00     0.00   360.00   460.00"), std::string::npos)
            << box.output;
        EXPECT_NE(box.output.find("TrimBox:            30.00    30.00   330.00   430.00"), std::string::npos)
            << box.output;
        const std::string text = pdftotext("info.pdf", r.bytes);
        EXPECT_NE(text.find(std::string(title) + " Page 3 2026-12-17 09:30 UTC "), std::string::npos) << text;
        // The line starts 6 points inside the mark distance (at 42); without a title, four spaces
        // come before "Page".
        const std::string words = test::run("pdftotext -bbox '" + test::write_temp("info.pdf", r.bytes) + "' -").output;
        const auto first = words.find("<word xMin=\"");
        ASSERT_NE(first, std::string::npos);
        const double x = std::stod(words.substr(first + 12));
        if (*title) EXPECT_NEAR(x, 42, 0.5);
        else EXPECT_GT(x, 45);
        // No strokes: nothing but the text is drawn.
        QPDF q;
        q.processMemoryFile("info", reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
        auto page = QPDFPageDocumentHelper(q).getAllPages().at(0).getObjectHandle();
        for (const auto& op : test::parse_ops(page.getKey("/Contents"))) EXPECT_NE(op.op, "S") << "a stroke";
    }
}

TEST(Driver, Standards) {
    const compose::Cache cache;
    auto d = threaded(1, "Hello");
    // A check box, which PDF/X-4 and PDF/A leave out.
    doc::Item box = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Rectangle,
                                    geom::shapes::rectangle({50, 50, 70, 70}));
    box.formField = doc::FormField{};
    ASSERT_TRUE(d->insert_item(doc::SpreadRef::doc(0), std::move(box)));

    PdfOptions a2b = fixed();
    a2b.standard = Standard::A2b;
    auto r = exported(d, a2b, cache);
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings.front(),
              "PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)");
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), "PDF/A: form fields and media were left out"),
              r.warnings.end());
    test::expect_valid("a2b", r.bytes);
    EXPECT_EQ(test::text_of(r.bytes).find("/AcroForm"), std::string::npos);

    PdfOptions x4 = fixed();
    x4.standard = Standard::X4;
    r = exported(d, x4, cache);
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), "PDF/X-4: form fields and media were left out"),
              r.warnings.end());
    EXPECT_NE(test::text_of(r.bytes).find("/GTS_PDFX"), std::string::npos);
    for (std::size_t i = 1; i < r.warnings.size(); ++i) EXPECT_NE(r.warnings[i], r.warnings[i - 1]);
    // Every PDF/X-4 warning, the checker's findings among them, comes with its template.
    for (const std::string& w : r.warnings) {
        if (w.starts_with("PDF/X-4: ")) {
            EXPECT_NE(std::ranges::find(r.reasons, w, &Warning::text), r.reasons.end()) << w;
        }
    }
    test::expect_valid("x4", r.bytes);

    r = exported(d, fixed(), cache);
    EXPECT_NE(test::text_of(r.bytes).find("/AcroForm"), std::string::npos);
    test::expect_valid("plain", r.bytes);
    const auto bytes = export_pdf(d, cache, a2b);
    ASSERT_TRUE(bytes);
}

}  // namespace
}  // namespace driver_test
}  // namespace brivane::pdf
