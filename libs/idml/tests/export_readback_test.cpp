/*
 * Exports a sample document, turns the XML into text, parses it again and lets the importer
 * rebuild the objects, which are then compared with the originals. Both tests share the same
 * sample swatches. The spread test loads the graphic part into the importer before the spread,
 * because the items on the spread refer to swatches defined there.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "geom/shapes.h"
#include "idml/export.h"
#include "idml/import.h"
#include "idml/xml.h"

namespace export_readback_test {

using namespace brivane;
using namespace brivane::idml;
using export_::Ex;

// The element as the reader gets it: written, then parsed back.
xml::El reparsed(const xml::El& e) {
    // Going through text brings escaping and number formatting into the check, which handing the
    // element straight to the importer would skip.
    std::string text;
    e.write(text, 0);
    auto parsed = xml::parse(text);
    EXPECT_TRUE(parsed.has_value());
    // ASSERT macros need a function returning void, so a parse failure is recorded above and an
    // empty element lets the test carry on.
    return parsed ? *parsed : xml::El();
}

color::Swatch swatch(std::string name, color::SwatchValue value) {
    color::Swatch s;
    s.name = std::move(name);
    s.value = std::move(value);
    return s;
}

// Covers process, spot, tint and gradient swatches. "Pale" and the colour group refer to other
// swatches by name, so those names have to match entries in the list.
std::shared_ptr<doc::Document> sample() {
    using V = color::SwatchValue;
    auto d = std::make_shared<doc::Document>();
    d->settings.mut().facingPages = false;
    const color::Color red = color::Color::rgb(1, 0, 0);
    color::GradientStop a, b;
    a.color = red;
    // The two stops use different colour models, so the gradient also checks that each stop keeps
    // its own.
    b.color = color::Color::cmyk(0, 0, 1, 0);
    b.offset = 1;
    V::Gradient g;
    g.gradient.stops = {a, b};
    d->swatches = {swatch("Red", V::Color{red, color::ColorType::Process}),
                   swatch("Gold", V::Color{color::Color::cmyk(0, 0.25f, 1, 0), color::ColorType::Spot}),
                   swatch("Pale", V::Tint{"Gold", 0.5f}), swatch("Fade", g)};
    d->colorGroups = {{"Warm", {"Red", "Gold"}}};
    d->strokeStyles = {{"Dash", doc::StrokeType::Dashed{{6, 2}}},
                       {"Bands", doc::StrokeType::Stripes{{{0, 0.5}, {0.75, 0.25}}}}};
    return d;
}

TEST(ExportReadBack, GraphicPart) {
    auto d = sample();
    Ex ex(d, false);
    const xml::El part = reparsed(ex.graphic_part());
    import_::Importer im = import_::Importer::new_({});
    std::vector<xml::El> children;
    // The importer takes a vector of elements while elements() yields pointers, hence the copies.
    for (const xml::El* e : part.elements()) children.push_back(*e);
    im.graphics(children);
    // Searching by name leaves the importer free to hold further swatches or another order.
    const auto find = [&](const std::string& name) -> const color::Swatch* {
        for (const auto& s : im.swatches)
            if (s.name == name) return &s;
        return nullptr;
    };
    for (const color::Swatch& s : d->swatches) {
        const color::Swatch* back = find(s.name);
        ASSERT_NE(back, nullptr) << s.name;
        EXPECT_EQ(back->value, s.value) << s.name;
    }
    EXPECT_EQ(im.colorGroups, d->colorGroups);
    // Stops the test before the indexing below if a stroke style was lost.
    ASSERT_EQ(im.strokeStyles.size(), 2u);
    EXPECT_EQ(im.strokeStyles[0], d->strokeStyles[0]);
    EXPECT_EQ(im.strokeStyles[1], d->strokeStyles[1]);
}

TEST(ExportReadBack, Spread) {
    auto d = sample();
    Ex ex(d, false);
    doc::Spread spread;
    spread.id = doc::SpreadId(0x40);
    doc::Page page;
    page.id = doc::PageId(0x41);
    page.width = 612;
    page.height = 792;
    page.margins = {36, 36, 36, 36};
    spread.pages = {page};
    auto item = std::make_shared<doc::Item>();
    item->id = doc::ItemId(0x50);
    item->path = geom::shapes::rectangle(geom::Rect(0, 0, 100, 50));
    item->xf = geom::Affine(1, 0, 0, 1, 10, 20);
    item->fill = doc::Fill::of_swatch("Red");
    item->fill.tint = 0.5f;
    // One corner is changed and the whole set is compared later, so a value spilling over to the
    // other three would be noticed.
    item->corners.corners[0] = {geom::corners::CornerShape::rounded, 6};
    item->stroke.weight = 2;
    item->stroke.swatch = "Gold";
    auto asset = std::make_shared<doc::Asset>();
    asset->id = doc::AssetId(0x70);
    asset->name = "a.png";
    asset->mime = "image/png";
    asset->link = "/pics/a.png";
    // The graphic holds just the asset's id, so the asset has to be registered in the document
    // under that id.
    d->assets[asset->id] = asset;
    auto frame = std::make_shared<doc::Item>();
    frame->id = doc::ItemId(0x51);
    frame->path = geom::shapes::rectangle(geom::Rect(0, 0, 40, 40));
    frame->xf = geom::Affine(2, 0, 0, 2, 100, 200);
    doc::Graphic g;
    g.asset = asset->id;
    g.size = {80, 60};
    // The frame scales by 2 and the graphic by 0.5, which multiply to 1, so a reader returning the
    // combined transform in place of either would fail.
    g.xf = geom::Affine(0.5, 0, 0, 0.5, 3, 4);
    g.autoFit = doc::Fitting::FitProportionally;
    g.fitAlign = 2;
    frame->content.value = g;
    spread.items = {item, frame};
    const xml::El written = reparsed(ex.spread_common(spread, false, 0));

    import_::Importer im = import_::Importer::new_({});
    std::vector<xml::El> children;
    const xml::El graphic = reparsed(ex.graphic_part());
    for (const xml::El* e : graphic.elements()) children.push_back(*e);
    // Must come before im.spread(), so that "Red" and "Gold" are known when the fills and strokes
    // are read.
    im.graphics(children);
    // The spread gets a new id from the importer, and the checks below leave ids out.
    const doc::Spread back = im.spread(written, doc::SpreadId(im.take_id()), false);
    ASSERT_EQ(back.pages.size(), 1u);
    EXPECT_EQ(back.pages[0].width, 612);
    EXPECT_EQ(back.pages[0].height, 792);
    EXPECT_EQ(back.pages[0].x, 0);
    EXPECT_EQ(back.pages[0].margins, page.margins);
    // Guards the indexing below; the items are expected back in the order they were added,
    // rectangle first.
    ASSERT_EQ(back.items.size(), 2u);
    const doc::Item& got = *back.items[0];
    EXPECT_EQ(got.xf, item->xf);
    EXPECT_EQ(got.path, item->path);
    EXPECT_EQ(got.corners, item->corners);
    EXPECT_EQ(got.fill.swatch, "Red");
    // One half is exact in binary, so the tint can be compared with plain equality after its trip
    // through text.
    EXPECT_EQ(got.fill.tint, 0.5f);
    EXPECT_EQ(got.stroke.weight, 2);
    EXPECT_EQ(got.stroke.swatch, "Gold");
    const doc::Item& placed = *back.items[1];
    EXPECT_EQ(placed.xf, frame->xf);
    // Yields null if the frame came back with some other kind of content.
    const auto* placed_graphic = std::get_if<doc::Graphic>(&placed.content.value);
    ASSERT_NE(placed_graphic, nullptr);
    EXPECT_EQ(placed_graphic->size, g.size);
    EXPECT_EQ(placed_graphic->xf, g.xf);
    EXPECT_EQ(placed_graphic->autoFit, g.autoFit);
    EXPECT_EQ(placed_graphic->fitAlign, g.fitAlign);
}

}  // namespace export_readback_test
