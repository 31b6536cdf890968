// Page items through the whole export: which items a sheet shows and in which order, culling,
// fills, shadows, states, group frames, feathers and structure tags, read back with qpdf.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <functional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "compose/cache.h"
#include "doc/anchored.h"
#include "content.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "files.h"
#include "geom/shapes.h"
#include "pdf/export.h"
#include "support.h"

namespace brivane::pdf {
namespace spread_test {
namespace {

using color::Color;

color::Swatch rgb_swatch(std::string name, Color c) {
    color::Swatch s;
    s.name = std::move(name);
    s.value = color::SwatchValue::Color{c, color::ColorType::Process};
    return s;
}

// Pages of 200 × 200 with the swatches "R", "G", "B" and no items.
std::shared_ptr<doc::Document> plain(std::uint64_t pages, bool facing = false) {
    doc::NewDocument n;
    n.width = 200;
    n.height = 200;
    n.pages = pages;
    n.facingPages = facing;
    auto d = std::make_shared<doc::Document>(doc::Document::new_(n));
    d->swatches.push_back(rgb_swatch("R", Color::rgb(1, 0, 0)));
    d->swatches.push_back(rgb_swatch("G", Color::rgb(0, 1, 0)));
    d->swatches.push_back(rgb_swatch("B", Color::rgb(0, 0, 1)));
    return d;
}

doc::Item box(doc::Document& d, const geom::Rect& r, std::string fill) {
    doc::Item it = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                   geom::shapes::rectangle(r));
    it.fill = doc::Fill::of_swatch(std::move(fill));
    it.stroke = doc::Stroke::none();
    return it;
}

doc::ItemId put(doc::Document& d, doc::Item it, doc::SpreadRef at = doc::SpreadRef::doc(0)) {
    const doc::ItemId id = it.id;
    EXPECT_TRUE(d.insert_item(at, std::move(it)));
    return id;
}

PdfOptions uncompressed() {
    PdfOptions o;
    o.fixed_time = 1797499800;
    o.compress_streams = false;
    return o;
}

struct Exported {
    ExportReport report;
    std::shared_ptr<QPDF> pdf;
    std::vector<QPDFObjectHandle> pages;

    // The page's operators as text ("1 0 0 rg"), the content of its forms in place of each "Do".
    std::vector<std::string> ops(std::size_t page) {
        std::vector<std::string> out;
        walk(pages.at(page).getKey("/Contents"), pages.at(page).getKey("/Resources"), out, 0);
        return out;
    }
    // The fill colours set on the page, in order.
    std::vector<std::string> fills(std::size_t page) {
        std::vector<std::string> out;
        for (const auto& o : ops(page))
            if (o.ends_with(" rg")) out.push_back(o);
        return out;
    }
    std::string_view text() const { return as_text(report.bytes); }

private:
    void walk(QPDFObjectHandle stream, QPDFObjectHandle resources, std::vector<std::string>& out, int depth) {
        for (const auto& op : test::parse_ops(stream)) {
            out.push_back(op.text());
            if (op.op != "Do" || depth > 8) continue;
            auto xobject = resources.getKey("/XObject").getKey(op.operands.at(0).getName());
            if (xobject.isStream() && xobject.getDict().getKey("/Subtype").getName() == "/Form")
                walk(xobject, xobject.getDict().getKey("/Resources"), out, depth + 1);
        }
    }
};

Exported export_of(const std::shared_ptr<doc::Document>& d, const PdfOptions& o = uncompressed()) {
    static const compose::Cache cache;
    Exported e;
    auto r = export_pdf_with_report(d, cache, o);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    if (!r) return e;
    e.report = std::move(*r);
    e.pdf = std::make_shared<QPDF>();
    e.pdf->processMemoryFile("spread", reinterpret_cast<const char*>(e.report.bytes.data()), e.report.bytes.size());
    for (auto& p : QPDFPageDocumentHelper(*e.pdf).getAllPages()) e.pages.push_back(p.getObjectHandle());
    return e;
}

const std::string RED = "1 0 0 rg", GREEN = "0 1 0 rg", BLUE = "0 0 1 rg";

std::size_t count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

TEST(Spread, LayersAndVisibility) {
    auto d = plain(1);
    doc::Layer second = d->layers.front();
    second.id = doc::LayerId{++d->nextId};
    second.name = "Lower";
    d->layers.push_back(second);
    doc::Item top = box(*d, {10, 10, 60, 60}, "R");
    put(*d, top);  // the first layer: on top
    doc::Item under = box(*d, {20, 20, 70, 70}, "B");
    under.layer = second.id;
    put(*d, under);
    EXPECT_EQ(export_of(d).fills(0), (std::vector<std::string>{BLUE, RED}));

    // A visible layer that does not print gives nothing.
    d->layers.mut().back().printable = false;
    EXPECT_EQ(export_of(d).fills(0), (std::vector<std::string>{RED}));
}

TEST(Spread, ParentItems) {
    // Facing pages: page 1 on the right, pages 2 and 3 a spread; parent "A" has two pages.
    auto d = plain(3, true);
    ASSERT_FALSE(d->parents.empty());
    const auto& parent = *d->parents.front();
    ASSERT_EQ(parent.pages.size(), 2u);
    const double right_x = parent.pages[1].x;
    doc::Item on_right = box(*d, {right_x + 10, 10, right_x + 50, 50}, "R");
    const doc::ItemId right_id = put(*d, on_right, doc::SpreadRef::parent(0));
    const auto e = [&] { return export_of(d); };
    auto x = e();
    ASSERT_EQ(x.pages.size(), 3u);
    EXPECT_EQ(count(x.fills(0), RED), 1u);  // page 1: right-hand
    EXPECT_EQ(count(x.fills(1), RED), 0u);  // page 2: left-hand
    EXPECT_EQ(count(x.fills(2), RED), 1u);  // page 3: right-hand

    // Overridden on page 3: not drawn there.
    d->spreads[1]->pages[1].overridden.push_back(right_id);
    x = e();
    EXPECT_EQ(count(x.fills(2), RED), 0u);

    // A visible layer that does not print hides parent items too.
    d->spreads[1]->pages[1].overridden.clear();
    d->layers.mut().front().printable = false;
    x = e();
    for (std::size_t p = 0; p < 3; ++p) EXPECT_TRUE(x.fills(p).empty()) << p;
}

TEST(Spread, OneParentPageDrawsEverything) {
    auto d = plain(2, true);
    // A one-page parent spread: an item far to its left still shows on every page.
    auto one = std::make_shared<doc::Spread>(*d->parents.front());
    one->id = doc::SpreadId{++d->nextId};
    one->pages.resize(1);
    one->items.clear();
    d->parents.push_back(one);
    for (auto& s : d->spreads)
        for (auto& p : s->pages) p.parent = one->id;
    // Centred beyond the page's right edge, where a two-page parent would give it to its right page.
    const double right = one->pages[0].x + one->pages[0].width;
    put(*d, box(*d, {right - 10, 10, right + 30, 50}, "G"), doc::SpreadRef::parent(1));
    auto x = export_of(d);
    ASSERT_EQ(x.pages.size(), 2u);
    EXPECT_EQ(x.fills(0), (std::vector<std::string>{GREEN}));  // a right-hand page
    EXPECT_EQ(x.fills(1), (std::vector<std::string>{GREEN}));  // a left-hand page
}

TEST(Spread, Culling) {
    auto d = plain(1);
    d->settings.mut().bleed = {9, 9, 9, 9};
    PdfOptions o = uncompressed();
    o.bleed = true;
    // The bleed box is -9..209.
    // The margin is the stroke weight (1, even unpainted) and 2.
    put(*d, box(*d, {-60, 10, -12.5, 50}, "R"));  // 3.5 points off: left out
    put(*d, box(*d, {-60, 60, -9, 100}, "G"));    // touching: kept
    put(*d, box(*d, {209, 110, 240, 150}, "B"));  // touching the right edge: kept
    EXPECT_EQ(export_of(d, o).fills(0), (std::vector<std::string>{GREEN, BLUE}));
}

TEST(Spread, FillsStrokesAndOverprint) {
    auto d = plain(1);
    doc::Item open = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Polygon,
                                     geom::shapes::line(10, 10, 100, 100));
    open.fill = doc::Fill::of_swatch("R");
    open.stroke = doc::Stroke{};
    open.stroke.swatch = "B";
    put(*d, open);
    for (int i = 0; i < 3; ++i) {
        doc::Item o = box(*d, {10.0 + i, 120, 30.0 + i, 140}, "G");
        o.fill.overprint = true;
        put(*d, o);
    }
    auto x = export_of(d);
    const auto ops = x.ops(0);
    EXPECT_EQ(count(x.fills(0), RED), 0u);  // open: no fill
    EXPECT_EQ(count(ops, "0 0 1 RG"), 1u);  // but its stroke
    // Overprint is exported now: no warning (see OverprintOfFillStrokeAndGap).
    EXPECT_EQ(std::count(x.report.warnings.begin(), x.report.warnings.end(), "overprint is not exported yet"), 0);
}

// Each overprinting paint is drawn under an ExtGState with /op (fill) or /OP (stroke, gap) and
// the nonzero overprint mode; paint that does not overprint sets no overprint at all.
TEST(Spread, OverprintOfFillStrokeAndGap) {
    const struct {
        const char* what;
        std::function<void(doc::Item&)> set;
        bool fill, stroke;  // the /op and /OP expected
    } cases[] = {
        {"fill", [](doc::Item& o) { o.fill.overprint = true; }, true, false},
        {"stroke", [](doc::Item& o) { o.stroke.overprint = true; }, false, true},
        {"gap",
         [](doc::Item& o) {
             o.stroke.type = doc::StrokeType::Dashed{{6, 3}};
             o.stroke.gapSwatch = "G";
             o.stroke.gapOverprint = true;
         },
         false, true},
        {"none", [](doc::Item&) {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = plain(1);
        doc::Item o = box(*d, {10, 10, 60, 60}, "R");
        o.stroke = doc::Stroke{};
        o.stroke.swatch = "B";
        o.stroke.weight = 4;
        c.set(o);
        put(*d, o);
        auto x = export_of(d);
        ASSERT_EQ(x.pages.size(), 1u);
        QPDFObjectHandle states = x.pages[0].getKey("/Resources").getKey("/ExtGState");
        bool fill = false, stroke = false, mode = false;
        for (const std::string& op : x.ops(0)) {
            if (!op.ends_with(" gs") || !states.isDictionary()) continue;
            QPDFObjectHandle gs = states.getKey(op.substr(0, op.size() - 3));
            if (!gs.isDictionary()) continue;
            fill = fill || (gs.hasKey("/op") && gs.getKey("/op").getBoolValue());
            stroke = stroke || (gs.hasKey("/OP") && gs.getKey("/OP").getBoolValue());
            mode = mode || (gs.hasKey("/OPM") && gs.getKey("/OPM").getIntValue() == 1);
        }
        EXPECT_EQ(fill, c.fill);
        EXPECT_EQ(stroke, c.stroke);
        EXPECT_EQ(mode, c.fill || c.stroke);
        EXPECT_TRUE(x.report.warnings.empty());
    }
}

TEST(Spread, DropShadow) {
    auto d = plain(1);
    doc::Item it = box(*d, {50, 50, 100, 100}, doc::SWATCH_NONE);
    it.stroke = doc::Stroke{};
    auto& s = it.effects.dropShadow;
    s.on = true;
    s.color = "G";
    s.opacity = 1.5f;
    s.angle = 90;
    s.distance = 5;
    s.globalLight = false;
    put(*d, it);
    auto x = export_of(d);
    const auto ops = x.ops(0);
    // A "[None]" fill still casts its shadow, opaque (no ExtGState), 5 points lower: the
    // shadow's transform moves down by 5 in the y-down space (up by -5 in PDF's).
    const auto green = std::find(ops.begin(), ops.end(), GREEN);
    ASSERT_NE(green, ops.end());
    EXPECT_EQ(std::find_if(ops.begin(), green, [](const std::string& o) { return o.ends_with(" gs"); }), green);
    bool moved = false;
    for (auto o = ops.begin(); o != green; ++o) {
        double a, b, c, dd, e, f;
        if (std::sscanf(o->c_str(), "%lf %lf %lf %lf %lf %lf cm", &a, &b, &c, &dd, &e, &f) == 6)
            moved = moved || (std::abs(e) < 1e-6 && std::abs(f - 5) < 1e-6);
    }
    EXPECT_TRUE(moved) << ::testing::PrintToString(ops);
}

TEST(Spread, States) {
    for (const auto& [active, want] :
         std::vector<std::pair<std::uint64_t, std::vector<std::string>>>{{0, {RED}}, {1, {GREEN}}, {2, {}}}) {
        auto d = plain(1);
        doc::Item g = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Group, {});
        doc::Content::Group members;
        members.items.push_back(std::make_shared<doc::Item>(box(*d, {10, 10, 50, 50}, "R")));
        members.items.push_back(std::make_shared<doc::Item>(box(*d, {60, 10, 90, 50}, "G")));
        g.content = std::move(members);
        g.states = {"one", "two"};
        g.activeState = active;
        put(*d, g);
        EXPECT_EQ(export_of(d).fills(0), want) << active;
    }
}

TEST(Spread, GroupFrameClipsAndStrokesOnTop) {
    auto d = plain(1);
    doc::Item frame = box(*d, {50, 50, 100, 100}, doc::SWATCH_NONE);
    frame.stroke = doc::Stroke{};
    frame.stroke.swatch = "B";
    doc::Content::Group members;
    members.items.push_back(std::make_shared<doc::Item>(box(*d, {0, 0, 150, 150}, "R")));
    frame.content = std::move(members);
    put(*d, frame);
    const auto ops = export_of(d).ops(0);
    const auto clip = std::find(ops.begin(), ops.end(), "W");
    const auto red = std::find(ops.begin(), ops.end(), RED);
    const auto stroke = std::find(ops.begin(), ops.end(), "0 0 1 RG");
    ASSERT_NE(clip, ops.end());
    ASSERT_NE(stroke, ops.end());
    EXPECT_LT(clip, red);
    EXPECT_LT(red, stroke);
}

TEST(Spread, GradientFeather) {
    auto d = plain(1);
    doc::Item it = box(*d, {50, 50, 100, 100}, "R");
    it.effects.gradientFeather.on = true;
    put(*d, it);
    const auto x = export_of(d);
    test::expect_valid("feather", x.report.bytes);
    const auto t = x.text();
    EXPECT_NE(t.find("/SMask<</Type/Mask/S/Luminosity"), std::string::npos) << t;
    EXPECT_NE(t.find("/CS/DeviceGray"), std::string::npos);
}

TEST(Spread, AnchoredObjectLeadingBack) {
    // A crafted story whose anchored object is its own frame: drawn once, not without end.
    auto d = plain(1);
    const auto made =
        d->add_text_frame(doc::SpreadRef::doc(0), {10, 10, 190, 190}, d->layers.front().id, "A \xEE\x80\x8E B", {});
    ASSERT_TRUE(made);
    doc::Story& story = *d->story_mut(made->second);
    ASSERT_EQ(story.objects.size(), 1u);
    doc::AnchoredObject object = *story.objects[0];
    object.item = *d->item(made->first);
    object.item.path = geom::shapes::rectangle({0, 0, 10, 10});
    object.item.fill = doc::Fill::of_swatch("G");
    story.objects.set(0, std::make_shared<doc::AnchoredObject>(std::move(object)));
    const compose::Cache cache;
    ASSERT_FALSE(cache.get(*d, made->second)->frames.at(0).objects.empty());
    const auto x = export_of(d);
    test::expect_valid("anchored", x.report.bytes);
}

// ---- tagging

std::string structure(const Exported& x) { return test::pdfinfo("struct.pdf", x.report.bytes, "-struct").output; }

TEST(Spread, Tagging) {
    auto d = plain(1);
    PdfOptions o = uncompressed();
    o.tagged = true;
    put(*d, box(*d, {10, 10, 20, 20}, "R"));  // unassigned: artifact
    doc::Item graphic = box(*d, {30, 10, 40, 20}, "G");
    graphic.content = doc::Graphic{};
    put(*d, graphic);
    doc::Item described = box(*d, {50, 10, 60, 20}, "B");
    described.altText = "A blue square";
    put(*d, described);
    // A group without alternative text: an artifact with the text frame in it.
    doc::Item g = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Group, {});
    doc::Content::Group members;
    members.items.push_back(std::make_shared<doc::Item>(box(*d, {10, 100, 20, 110}, "R")));
    g.content = std::move(members);
    put(*d, g);

    // Paragraph tags of a story; a heading's title says the page number its mark stands for.
    auto& styles = doc::make_mut(d->styles);
    for (const auto& [style, tag] : std::vector<std::pair<std::string, std::string>>{
             {"Two", "h2"}, {"Nine", "h9"}, {"Zero", "h0"}, {"Ex", "hx"}, {"Quote", "blockquote"}, {"Other", "div"}}) {
        doc::ParagraphStyle p = styles.paragraph.front();
        p.name = style;
        styles.paragraph.push_back(p);
        styles.exportTags["p:" + style] = doc::ExportTag{tag, {}};
    }
    const auto made = d->add_text_frame(doc::SpreadRef::doc(0), {10, 30, 190, 190}, d->layers.front().id,
                                        "  Second  \nNinth \uE000\nZero\nEx\nQuoted\nOther\nPlain\nListed", {});
    ASSERT_TRUE(made);
    auto* story = d->story_mut(made->second);
    story->paras.resize(8);
    // A style without an export tag that the table of contents lists heads at its level there.
    doc::ParagraphStyle listed = d->styles->paragraph.front();
    listed.name = "Listed";
    doc::make_mut(d->styles).paragraph.push_back(listed);
    d->toc = doc::Toc{made->second, "", {{"Listed", 3}}, false};
    const char* names[] = {"Two", "Nine", "Zero", "Ex", "Quote", "Other", "[Basic Paragraph]", "Listed"};
    for (std::size_t i = 0; i < 8; ++i) story->paras.mut(i).style = names[i];

    const auto x = export_of(d, o);
    test::expect_valid("tagged", x.report.bytes);
    const std::string s = structure(x);
    // Drawing order: the figures before the story; the story's paragraphs in order.
    const std::vector<std::string> want = {"Figure", "Figure", "H2", "H6", "H1", "H1", "BlockQuote", "P", "P", "H3"};
    std::size_t at = 0;
    for (const auto& w : want) {
        const auto next = s.find(w, at);
        ASSERT_NE(next, std::string::npos) << w << "\n" << s;
        at = next + 1;
    }
    EXPECT_EQ(s.find("Syntax"), std::string::npos) << s;
    for (const char* entry : {"/MarkInfo<</Marked true>>", "/StructParents 0", "/Alt(A blue square)", "/T(Second)",
                              "/T(Ninth 1)", "/S/Figure/P"})
        EXPECT_NE(x.text().find(entry), std::string::npos) << entry;
    // The graphic without alternative text has none.
    const auto t = x.text();
    EXPECT_EQ(t.find("/Alt", t.find("/Alt") + 1), std::string::npos);
    EXPECT_NE(x.text().find("/StructParents 0"), std::string::npos);
}

}  // namespace
}  // namespace spread_test
}  // namespace brivane::pdf
