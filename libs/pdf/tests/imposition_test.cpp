// Booklets and folded notebooks: the side orders and folded layouts, and the imposed sheets
// read back with qpdf (page sizes, each slot's translation, the turned back side), pdftotext
// (strip labels) and Ghostscript.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include "color/swatch.h"
#include "compose/cache.h"
#include "content.h"
#include "doc/item/graphic.h"
#include "doc/resources.h"
#include "files.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "geom/shapes.h"
#include "pdf/writer/document.h"
#include "pdf/imposition.h"
#include "support.h"

namespace brivane::pdf {
namespace imposition_test {
namespace {

constexpr std::size_t B = SIZE_MAX;  // a blank slot in the tables below

// 1-based page numbers, B for blank, as slots.
Side side(std::size_t left, std::size_t right) {
    auto slot = [](std::size_t v) { return v == B ? Slot() : Slot(v - 1); };
    return {slot(left), slot(right)};
}

TEST(Imposition, BookletSides) {
    struct Case {
        std::size_t pages;
        BookletKind kind;
        std::vector<Side> sides;
    };
    const auto S = BookletKind::SaddleStitch, T = BookletKind::TwoUpConsecutive;
    const Case cases[] = {
        {8, S, {side(8, 1), side(2, 7), side(6, 3), side(4, 5)}},
        {12, S, {side(12, 1), side(2, 11), side(10, 3), side(4, 9), side(8, 5), side(6, 7)}},
        {10, S, {side(B, 1), side(2, B), side(10, 3), side(4, 9), side(8, 5), side(6, 7)}},
        {1, S, {side(B, 1), side(B, B)}},
        {5, T, {side(1, 2), side(3, 4), side(5, B)}},
        {1, T, {side(1, B)}},
        {0, T, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(booklet_sides(c.pages, c.kind), c.sides) << c.pages;
}

TEST(Imposition, FoldedSheets) {
    const Side empty{};
    struct Case {
        std::size_t pages;
        std::vector<FoldedSheet> sheets;
    };
    const Case cases[] = {
        {8, {{{side(8, 1), side(6, 3)}, {side(2, 7), side(4, 5)}}}},
        {12, {{{side(12, 1), side(10, 3)}, {side(2, 11), side(4, 9)}}, {{side(8, 5), empty}, {side(6, 7), empty}}}},
        {4, {{{side(4, 1), empty}, {side(2, 3), empty}}}},
        {5, {{{side(B, 1), side(B, 3)}, {side(2, B), side(4, 5)}}}},
        {0, {{{empty, empty}, {empty, empty}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(folded_sheets(c.pages), c.sheets) << c.pages;
}

TEST(Imposition, StripLabel) {
    EXPECT_EQ(strip_label("strip {n}/{count} \xC2\xB7 {side}", 3, 3, "front"), "strip 3/3 \xC2\xB7 front");
    EXPECT_EQ(strip_label("{n}-{n} of {count}", 2, 5, "x"), "2-2 of 5");
    // A replacement is not read again: a side word holding "{n}" stays as written.
    EXPECT_EQ(strip_label("{side}", 1, 1, "{n}"), "{n}");
}

std::shared_ptr<doc::Document> pages_of(std::uint64_t pages, double w = 200, double h = 300) {
    doc::NewDocument n;
    n.name = "Quire";
    n.width = w;
    n.height = h;
    n.pages = pages;
    return std::make_shared<doc::Document>(doc::Document::new_(n));
}

struct Read {
    std::shared_ptr<QPDF> pdf = std::make_shared<QPDF>();
    mutable std::vector<QPDFObjectHandle> pages;  // qpdf's accessors are not const
    // The translations of the `cm` operators of page i, in order.
    std::vector<std::pair<float, float>> moves(std::size_t i) const {
        std::vector<std::pair<float, float>> out;
        for (const auto& op : test::parse_ops(pages.at(i).getKey("/Contents")))
            if (op.op == "cm") out.push_back({op.num(4), op.num(5)});
        return out;
    }
    std::pair<double, double> size(std::size_t i) const {
        auto box = pages.at(i).getKey("/MediaBox");
        return {box.getArrayItem(2).getNumericValue(), box.getArrayItem(3).getNumericValue()};
    }
};

Read read(const ExportReport& r) {
    Read out;
    out.pdf->processMemoryFile("imposed", reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    for (auto& p : QPDFPageDocumentHelper(*out.pdf).getAllPages()) out.pages.push_back(p.getObjectHandle());
    return out;
}

TEST(Imposition, BookletSheets) {
    const compose::Cache cache;
    auto d = pages_of(2);
    // 420 × 595 and 400 × 600, each on its own spread.
    d->spreads[0]->pages[0].width = 420;
    d->spreads[0]->pages[0].height = 595;
    d->spreads[1]->pages[0].width = 400;
    d->spreads[1]->pages[0].height = 600;
    const double x0 = d->spreads[0]->pages[0].x, x1 = d->spreads[1]->pages[0].x;
    BookletOptions o;
    o.space_between = 10;
    o.imposition = BookletKind::TwoUpConsecutive;
    auto r = export_booklet(d, cache, o);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->pages, 1u);
    test::expect_valid("booklet", r->bytes);
    Read q = read(*r);
    ASSERT_EQ(q.pages.size(), 1u);
    EXPECT_EQ(q.size(0), std::make_pair(850.0, 600.0));
    const auto moves = q.moves(0);
    // The left page ends at the middle and is moved down by 2.5; the right one starts 10 right
    // of the middle. The surface turns y up first, so a move down is a negative y.
    auto has = [&](double x, double y) {
        for (auto [mx, my] : moves)
            if (std::abs(mx - x) < 1e-3 && std::abs(std::abs(my) - y) < 1e-3) return true;
        return false;
    };
    EXPECT_TRUE(has(420 - 420 - x0, 2.5)) << ::testing::PrintToString(moves);
    EXPECT_TRUE(has(430 - x1, 0)) << ::testing::PrintToString(moves);
    // Each page drawn in a content stream of its own.
    auto contents = q.pages[0].getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    EXPECT_EQ(contents.getArrayNItems(), 2);

    const test::Run info = test::pdfinfo("booklet.pdf", r->bytes);
    EXPECT_NE(info.output.find("Creator:         Brivane"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Title:           Quire"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("CreationDate"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("PDF version:     1.7"), std::string::npos) << info.output;

    // A negative space counts as 0; saddle stitch of two pages gives two sides.
    o.space_between = -5;
    o.imposition = BookletKind::SaddleStitch;
    r = export_booklet(d, cache, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pages, 2u);
    EXPECT_EQ(read(*r).size(1), std::make_pair(840.0, 600.0));
}

TEST(Imposition, NothingToExport) {
    const compose::Cache cache;
    struct Case {
        const char* name;
        double w, h, space;
    };
    const Case cases[] = {{"0 high", 200, 0, 10}, {"0 wide, no space", 0, 200, 0}, {"too wide", 1e39, 200, 0}};
    for (const auto& c : cases) {
        auto d = pages_of(2, c.w, c.h);
        BookletOptions o;
        o.space_between = c.space;
        const auto r = export_booklet(d, cache, o);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), "nothing to export (no pages selected)") << c.name;
        if (c.space == 0) {
            EXPECT_FALSE(export_folded(d, cache, {})) << c.name;
        }
    }
    auto d = pages_of(1);
    d->spreads.clear();
    EXPECT_FALSE(export_booklet(d, cache, {}));
    EXPECT_FALSE(export_folded(d, cache, {}));
    // 0 wide pages with a space still make a sheet.
    EXPECT_TRUE(export_booklet(pages_of(1, 0, 100), cache, {std::nullopt, 10, BookletKind::SaddleStitch, nullptr}));
}

std::string pdftext(std::string_view name, ByteView bytes, int page) {
    return test::run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                     test::write_temp(name, bytes) + "' -")
        .output;
}

TEST(Imposition, FoldedSheetsWritten) {
    const compose::Cache cache;
    struct Case {
        std::size_t pages;
        bool flip;
        std::vector<std::string> labels;  // per PDF page, "" for none
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {4, false, {"strip 1/1 \xC2\xB7 front", "strip 1/1 \xC2\xB7 back"}, {"strip 2/"}},
        {12,
         true,
         {"strip 1/3 \xC2\xB7 front", "strip 1/3 \xC2\xB7 back", "strip 3/3 \xC2\xB7 front", "strip 3/3 \xC2\xB7 back"},
         {"strip 4/"}},
    };
    for (const auto& c : cases) {
        FoldedOptions o;
        o.flip = c.flip;
        const auto r = export_folded(pages_of(c.pages), cache, o);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->pages, c.labels.size());
        test::expect_valid("folded", r->bytes);
        Read q = read(*r);
        ASSERT_EQ(q.pages.size(), c.labels.size());
        for (std::size_t i = 0; i < q.pages.size(); ++i) {
            EXPECT_EQ(q.size(i), std::make_pair(400.0, 600.0));
            const std::string text = pdftext("folded.pdf", r->bytes, int(i + 1));
            EXPECT_NE(text.find(c.labels[i]), std::string::npos) << c.pages << " page " << i << ": " << text;
            for (const auto& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
            // A turned back side begins with the half turn; a front never has one.
            bool turned = false;
            for (const auto& op : test::parse_ops(q.pages[i].getKey("/Contents")))
                if (op.op == "cm" && op.num(0) == -1 && op.num(3) == -1) turned = true;
            EXPECT_EQ(turned, c.flip && i % 2 == 1) << c.pages << " page " << i;
            // Cut marks solid and fold marks dashed 2 on 2.
            bool dashed = false;
            for (const auto& op : test::parse_ops(q.pages[i].getKey("/Contents")))
                if (op.op == "d" && op.text() == "[ 2 2 ] 0 d") dashed = true;
            EXPECT_TRUE(dashed) << c.pages << " page " << i;
            // A content stream for each page drawn, and one for the labels and marks.
            const FoldedSheet sheet = folded_sheets(c.pages).at(i / 2);
            const FoldedSide& side = i % 2 == 0 ? sheet.front : sheet.back;
            int drawn = 0;
            for (const Side* strip : {&side.top, &side.bottom})
                for (const Slot& slot : *strip) drawn += slot.has_value();
            auto contents = q.pages[i].getKey("/Contents");
            ASSERT_TRUE(contents.isArray());
            EXPECT_EQ(contents.getArrayNItems(), drawn + 1) << c.pages << " page " << i;
        }
        const test::Run info = test::pdfinfo("folded.pdf", r->bytes);
        EXPECT_NE(info.output.find("Producer:        Quendrel"), std::string::npos) << info.output;
    }
}

// Each imposed side's page label names the document pages it shows, by their own names (a
// roman front matter too), left to right and, on a folded sheet, strip by strip from the top as
// the side shows them: a turned back side shows its bottom strip first, each pair reversed.
TEST(Imposition, SidesAreLabelledWithTheirPages) {
    const compose::Cache cache;
    const auto labels = [](const ExportReport& r) {
        Read q = read(r);
        QPDFPageLabelDocumentHelper helper(*q.pdf);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < q.pages.size(); ++i) {
            auto label = helper.getLabelForPage(static_cast<long long>(i));
            EXPECT_FALSE(label.hasKey("/S")) << i;  // the prefix is the whole label
            out.push_back(label.getKey("/P").getUTF8Value());
        }
        return out;
    };
    auto d = pages_of(5);
    doc::Section front, body;
    front.style = doc::NumberStyle::LowerRoman;
    body.start = 2;
    body.startNumber = 1;
    d->sections = {front, body};
    const std::string B = "\u2013";
    EXPECT_EQ(labels(*export_booklet(d, cache, {})),
              (std::vector<std::string>{B + " | i", "ii | " + B, B + " | 1", "2 | 3"}));
    BookletOptions two_up;
    two_up.imposition = BookletKind::TwoUpConsecutive;
    EXPECT_EQ(labels(*export_booklet(d, cache, two_up)), (std::vector<std::string>{"i | ii", "1 | 2", "3 | " + B}));
    FoldedOptions o;
    const auto d4 = pages_of(4);
    const std::string none = B + " | " + B;
    EXPECT_EQ(labels(*export_folded(d4, cache, o)), (std::vector<std::string>{"4 | 1 / " + none, "2 | 3 / " + none}));
    o.flip = true;
    EXPECT_EQ(labels(*export_folded(d4, cache, o)), (std::vector<std::string>{"4 | 1 / " + none, none + " / 3 | 2"}));
    EXPECT_EQ(labels(*export_folded(d, cache, o)),
              (std::vector<std::string>{B + " | i / " + B + " | 1", "3 | 2 / " + B + " | ii"}));
}

TEST(Imposition, SpreadItemCutAtEachPage) {
    // Facing pages: pages 2 and 3 share a spread and a box reaches across both.
    const compose::Cache cache;
    doc::NewDocument n;
    n.width = 200;
    n.height = 300;
    n.pages = 4;
    n.facingPages = true;
    auto d = std::make_shared<doc::Document>(doc::Document::new_(n));
    const auto& pair = d->spreads.at(1)->pages;
    ASSERT_EQ(pair.size(), 2u);
    const double left = pair[0].x, right = pair[1].x;
    EXPECT_EQ(right, left + 200);
    doc::Item box = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Rectangle,
                                    geom::shapes::rectangle({left + 150, 100, right + 50, 150}));
    color::Swatch ink;
    ink.name = "Ink";
    ink.value = color::SwatchValue::Color{color::Color::cmyk(0, 0, 0, 1), color::ColorType::Process};
    d->swatches.push_back(ink);
    box.fill = doc::Fill::of_swatch("Ink");
    box.stroke = doc::Stroke::none();
    ASSERT_TRUE(d->insert_item(doc::SpreadRef::doc(1), std::move(box)));
    // Saddle stitch of four pages: the second side is [2 | 3].
    const auto r = export_booklet(d, cache, {});
    ASSERT_TRUE(r) << r.error().message();
    test::expect_valid("cut", r->bytes);
    Read q = read(*r);
    ASSERT_EQ(q.pages.size(), 2u);
    // The second side holds pages 2 and 3, each drawn under a clip to its own rectangle of the
    // shared spread.
    std::vector<std::pair<float, float>> clips;  // left edge and width
    float x0 = 0, x1 = 0;
    bool first_line = false;
    std::size_t fills = 0;
    for (const auto& op : test::parse_ops(q.pages[1].getKey("/Contents"))) {
        if (op.op == "m") x0 = op.num(0), first_line = true;
        if (op.op == "l" && first_line) x1 = op.num(0), first_line = false;
        if (op.op == "W") clips.push_back({x0, x1 - x0});
        if (op.op == "f") ++fills;
    }
    // The box is drawn once under each page's clip.
    EXPECT_EQ(fills, 2u);
    ASSERT_EQ(clips.size(), 2u) << ::testing::PrintToString(clips);
    EXPECT_FLOAT_EQ(clips[0].first, float(left));
    EXPECT_FLOAT_EQ(clips[0].second, 200);
    EXPECT_FLOAT_EQ(clips[1].first, float(right));
    EXPECT_FLOAT_EQ(clips[1].second, 200);
}

TEST(Imposition, FoldedPagesCentredAtTheFold) {
    const compose::Cache cache;
    auto d = pages_of(2);
    d->spreads[1]->pages[0].width = 150;
    d->spreads[1]->pages[0].height = 200;
    const double x0 = d->spreads[0]->pages[0].x, x1 = d->spreads[1]->pages[0].x;
    const auto r = export_folded(d, cache, {});
    ASSERT_TRUE(r) << r.error().message();
    Read q = read(*r);
    ASSERT_EQ(q.pages.size(), 2u);
    EXPECT_EQ(q.size(0), std::make_pair(400.0, 600.0));
    // Back top strip: [2 | 3]; page 2 (150 × 200) ends at the fold x = 200, moved down 50.
    bool found = false;
    for (auto [mx, my] : q.moves(1))
        if (std::abs(mx - (200 - 150 - x1)) < 1e-3 && std::abs(std::abs(my) - 50) < 1e-3) found = true;
    EXPECT_TRUE(found) << ::testing::PrintToString(q.moves(1));
    // Front top strip: [4 | 1]; page 1 starts at the fold.
    found = false;
    for (auto [mx, my] : q.moves(0))
        if (std::abs(mx - (200 - x0)) < 1e-3 && std::abs(my) < 1e-3) found = true;
    EXPECT_TRUE(found) << ::testing::PrintToString(q.moves(0));
}

// A frame on the first page showing the asset: a placed file, 100 × 100 points.
void place(doc::Document& d, std::string name, Bytes bytes) {
    auto a = std::make_shared<doc::Asset>();
    a->id = doc::AssetId{++d.nextId};
    a->name = std::move(name);
    a->mime = "application/pdf";
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    d.assets[a->id] = a;
    const double x = d.spreads[0]->pages[0].x;
    doc::Item frame = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                      geom::shapes::rectangle({x + 10, 10, x + 110, 110}));
    doc::Graphic g;
    g.asset = a->id;
    g.size = {100, 100};
    g.xf = geom::Affine(1, 0, 0, 1, 0, 0);
    frame.content = g;
    frame.stroke = doc::Stroke::none();
    ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(frame)));
}

TEST(Imposition, PlacedPdfNewerThanTheOutput) {
    const compose::Cache cache;
    auto d = pages_of(2);
    Bytes newer = test::written_file(1);
    const std::string header = "%PDF-1.7";
    ASSERT_EQ(test::text_of(newer).substr(0, header.size()), header);
    newer[5] = '2', newer[7] = '0';  // "%PDF-2.0"
    place(*d, "late.pdf", newer);
    const std::string want =
        "PDF writer error: a placed PDF is newer than the PDF 1.7 this export writes (late.pdf is PDF 2.0): save it "
        "as PDF 1.7 or older and place it again";
    for (const auto kind : {BookletKind::SaddleStitch, BookletKind::TwoUpConsecutive}) {
        const auto r = export_booklet(d, cache, {std::nullopt, 0, kind, nullptr});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), want);
    }
    for (const bool flip : {false, true}) {
        const auto r = export_folded(d, cache, {std::nullopt, std::nullopt, std::nullopt, flip, nullptr});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), want);
    }
    // A placed PDF 1.7 is drawn, once for the file however many sheets show it.
    auto ok = pages_of(2);
    place(*ok, "fine.pdf", test::written_file(1));
    const auto r = export_folded(ok, cache, {});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->warnings.empty()) << ::testing::PrintToString(r->warnings);
    test::expect_valid("placed", r->bytes);
}

// The blending colour space of every transparency group in the file, as names.
std::vector<std::string> group_spaces(const Bytes& bytes) {
    QPDF q;
    q.processMemoryFile("groups", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string> out;
    for (auto o : q.getAllObjects()) {
        QPDFObjectHandle dict = o.isStream() ? o.getDict() : o;
        if (!dict.isDictionary()) continue;
        QPDFObjectHandle g = dict.getKey("/Group");
        if (g.isDictionary() && g.getKey("/S").isNameAndEquals("/Transparency"))
            out.push_back(g.getKey("/CS").isName() ? g.getKey("/CS").getName() : "?");
    }
    return out;
}

TEST(Imposition, TransparencyGroupsBlendInTheDocumentSpace) {
    const compose::Cache cache;
    struct Case {
        doc::BlendSpace space;
        const char* want;
    };
    for (const auto& c : {Case{doc::BlendSpace::Cmyk, "/DeviceCMYK"}, Case{doc::BlendSpace::Rgb, "/DeviceRGB"}}) {
        auto d = pages_of(3);
        d->settings.mut().blendSpace = c.space;
        const double x = d->spreads[0]->pages[0].x;
        doc::Item box = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Rectangle,
                                        geom::shapes::rectangle({x + 10, 10, x + 60, 60}));
        box.fill = doc::Fill::of_swatch(doc::SWATCH_BLACK);
        box.opacity = 0.5f;
        ASSERT_TRUE(d->insert_item(doc::SpreadRef::doc(0), std::move(box)));
        std::vector<std::pair<std::string, Bytes>> files;
        for (const auto kind : {BookletKind::SaddleStitch, BookletKind::TwoUpConsecutive}) {
            auto r = export_booklet(d, cache, {std::nullopt, 0, kind, nullptr});
            ASSERT_TRUE(r) << r.error().message();
            files.emplace_back("booklet", std::move(r->bytes));
        }
        for (const bool flip : {false, true}) {
            auto r = export_folded(d, cache, {std::nullopt, std::nullopt, std::nullopt, flip, nullptr});
            ASSERT_TRUE(r) << r.error().message();
            files.emplace_back("folded", std::move(r->bytes));
        }
        for (const auto& [name, bytes] : files) {
            const auto spaces = group_spaces(bytes);
            EXPECT_FALSE(spaces.empty()) << name;
            for (const auto& s : spaces) EXPECT_EQ(s, c.want) << name;
            test::expect_valid(name, bytes);
        }
    }
}

}  // namespace
}  // namespace imposition_test
}  // namespace brivane::pdf
