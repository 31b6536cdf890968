/*
 * Checks how page choices become sheets, and how swatches, fills, strokes and outlines become PDF
 * colours, paints and operators. Most exporter tests follow one path: fill a Fixture's document
 * and options, build an Exporter from it, then compare what it returns or draws with a table of
 * cases. Colour and stroke tests share the swatches of palette(), and the sheet tests share the
 * five pages of book(). Drawing is checked by its effect on a page's operator list, where an extra
 * unpainted rectangle at the end shows whether a fill or stroke was left set.
 */
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "color/swatch.h"
#include "compose/cache.h"
#include "content.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "pdf/export.h"

namespace brivane::pdf {
namespace export_test {
namespace {

using color::Color;
using color::Swatch;
using color::SwatchValue;
using writer::DeviceColor;
using writer::PdfColor;
using writer::SeparationColor;

// One constant cache serves all fixtures and, being file-wide, outlives the exporters built on it.
const compose::Cache CACHE;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

doc::Page page_at(double x, double width, double height, doc::PageSide side) {
    doc::Page p;
    p.x = x;
    p.width = width;
    p.height = height;
    p.side = side;
    return p;
}

// Three spreads: a right-hand page alone, then two facing pairs of 100 × 200 pages.
std::shared_ptr<doc::Document> book() {
    // Page indexes run across the spreads: 0 is on the first, 1 and 2 on the second, 3 and 4 on
    // the third. Left pages start at x = -100 and right pages at 0, so facing pages meet at x = 0.
    // One page of the last pair is only 180 high, to show how a spread joins unequal pages.
    auto d = std::make_shared<doc::Document>();
    auto spread = [&](std::vector<doc::Page> pages) {
        auto s = std::make_shared<doc::Spread>();
        s->pages = std::move(pages);
        d->spreads.push_back(s);
    };
    spread({page_at(0, 100, 200, doc::PageSide::Right)});
    spread({page_at(-100, 100, 200, doc::PageSide::Left), page_at(0, 100, 200, doc::PageSide::Right)});
    spread({page_at(-100, 100, 180, doc::PageSide::Left), page_at(0, 100, 200, doc::PageSide::Right)});
    d->settings.mut().bleed = {1, 2, 3, 4};  // top, bottom, inside, outside
    return d;
}

// Pages are zero-based indexes, while labels and messages count from 1. An empty list differs from
// a list left unset: the first selects nothing and is an error, the second exports the whole
// document.
PdfOptions with_pages(std::vector<std::size_t> pages, bool spreads = false) {
    PdfOptions o;
    o.pages = std::move(pages);
    o.spreads = spreads;
    return o;
}

TEST(Sheets, Layout) {
    const auto d = book();
    struct Case {
        const char* name;
        PdfOptions options;
        std::vector<Sheet> want;
    };
    // Bleed follows the side of the page. Page 2 is a left page, so its outer edge is at the left:
    // -100 - 4 = -104 there, 0 + 3 = 3 at the inner edge, -1 at the top and 202 at the bottom.
    // Page 3 mirrors this with -3 and 104.
    PdfOptions bleed = with_pages({1, 2});
    bleed.bleed = true;
    // Without bleed the second rectangle equals the first, and only the third grows: by 30 on each
    // side for an offset of 6.
    PdfOptions info = with_pages({0});
    info.marks.page_info = true;
    info.marks.offset = 6;
    // Index 3 selects the whole third spread, whose height is that of its taller page, 200. Both
    // outer edges take the outside bleed of 4. The third rectangle lies 28 beyond the pages on all
    // sides, even though the bleed differs between them.
    PdfOptions crop_bleed = with_pages({3}, true);
    crop_bleed.bleed = true;
    crop_bleed.marks.crop = true;
    crop_bleed.marks.offset = 2;
    // Spread mode keeps the order in which spreads are first reached: 2, 0, 1 gives pages 2 and 3
    // first, then page 1, and the later hit on the same spread is dropped. Page mode drops
    // nothing, so 0, 0 gives two sheets. The label literals are split before their last digit
    // because a hex escape takes in all hex digits that follow it.
    const Case cases[] = {
        {"spread reached twice",
         with_pages({2, 0, 1}, true),
         {{"2\xE2\x80\x93"
           "3",
           1,
           {-100, 0, 100, 200},
           {-100, 0, 100, 200},
           {-100, 0, 100, 200}},
          {"1", 0, {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}}}},
        {"page listed twice",
         with_pages({0, 0}),
         {{"1", 0, {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}},
          {"1", 0, {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}}}},
        {"bleed by side",
         bleed,
         {{"2", 1, {-100, 0, 0, 200}, {-104, -1, 3, 202}, {-104, -1, 3, 202}},
          {"3", 1, {0, 0, 100, 200}, {-3, -1, 104, 202}, {-3, -1, 104, 202}}}},
        {"page information only", info, {{"1", 0, {0, 0, 100, 200}, {0, 0, 100, 200}, {-30, -30, 130, 230}}}},
        {"spread of unequal pages with marks",
         crop_bleed,
         {{"4\xE2\x80\x93"
           "5",
           2,
           {-100, 0, 100, 200},
           {-104, -1, 104, 202},
           {-128, -28, 128, 228}}}},
        {"every page",
         PdfOptions{},
         {{"1", 0, {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}},
          {"2", 1, {-100, 0, 0, 200}, {-100, 0, 0, 200}, {-100, 0, 0, 200}},
          {"3", 1, {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}},
          {"4", 2, {-100, 0, 0, 180}, {-100, 0, 0, 180}, {-100, 0, 0, 180}},
          {"5", 2, {0, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}}}},
    };
    for (const auto& c : cases) {
        const auto got = sheets(*d, c.options);
        ASSERT_TRUE(got) << c.name << ": " << got.error().message();
        EXPECT_EQ(*got, c.want) << c.name;
        std::vector<std::size_t> spreads;
        for (const auto& s : c.want) spreads.push_back(s.spread);
        // sheet_spreads has to match sheets entry for entry, in the same order and with the same
        // repeats.
        EXPECT_EQ(sheet_spreads(*d, c.options), spreads) << c.name;
    }
}

TEST(Sheets, Errors) {
    const auto d = book();
    const doc::Document empty;
    struct Case {
        const doc::Document& document;
        PdfOptions options;
        std::string message;
    };
    // An empty document reports that nothing is selected even when a page is named. Otherwise the
    // first bad index in list order is reported: 0, 1, 9, 7 names page 10, not page 8.
    const Case cases[] = {
        {*d, with_pages({}), "nothing to export (no pages selected)"},
        {empty, PdfOptions{}, "nothing to export (no pages selected)"},
        {empty, with_pages({0}), "nothing to export (no pages selected)"},
        {*d, with_pages({7}), "page 8 does not exist"},
        {*d, with_pages({0, 1, 9, 7}), "page 10 does not exist"},
    };
    for (const auto& c : cases) {
        const auto got = sheets(c.document, c.options);
        ASSERT_FALSE(got) << c.message;
        EXPECT_EQ(got.error().message(), c.message);
        // sheet_spreads returns a plain list with no room for an error, so a bad selection shows
        // up as an empty one.
        EXPECT_TRUE(sheet_spreads(c.document, c.options).empty()) << c.message;
    }
}

// The parts an Exporter needs, to be changed by a test before it calls exporter().
struct Fixture {
    std::shared_ptr<doc::Document> document = std::make_shared<doc::Document>();
    PdfOptions options;
    writer::Document pdf{writer::Settings{}};

    // The options are copied at this call, so changing them afterwards does not reach an exporter
    // already made.
    Exporter exporter() { return Exporter(document, CACHE, std::make_shared<PdfOptions>(options), pdf); }
};

TEST(Exporter, Notices) {
    Fixture f;
    f.options.standard = Standard::X4;
    auto e = f.exporter();
    e.warn("A");
    e.warn(std::string("B"));
    e.warn(std::string_view("A"));
    // A repeated notice is kept once, at its first place, whichever string type it came in.
    EXPECT_EQ(e.warnings, (std::vector<std::string>{"A", "B"}));
    // With no newer PDFs recorded the check passes; one recorded name is enough to fail it. The
    // version in the message belongs to the X4 standard set above.
    EXPECT_TRUE(e.check_placed_versions());
    e.newer_placed_pdfs.push_back("b.pdf is PDF 1.7");
    const auto r = e.check_placed_versions();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "PDF writer error: a placed PDF is newer than the PDF 1.6 this export writes (b.pdf is PDF 1.7): save "
              "it as PDF 1.6 or older and place it again");
}

Swatch swatch(std::string name, SwatchValue value) {
    Swatch s;
    s.name = std::move(name);
    s.value = std::move(value);
    return s;
}
SwatchValue process(Color c) { return SwatchValue::Color{c, color::ColorType::Process}; }
SwatchValue spot(Color c) { return SwatchValue::Color{c, color::ColorType::Spot}; }
// The base is a name, not a pointer, so a tint can refer to a swatch later in the list, to another
// tint, or back to itself through a loop.
SwatchValue tint(std::string base, float t) { return SwatchValue::Tint{std::move(base), t}; }

// Tints multiply along a chain: "K 25" is half of "K 50", which is half of "K", so 0.25 of full
// black. The two Loop swatches refer to each other and have no colour to reach. The Chain swatches
// all use a tint of 1, so only their length can change the result.
std::vector<Swatch> palette() {
    color::Gradient g;
    g.stops = {{0.0f, Color::rgb(1, 0, 0)}, {1.0f, Color::rgb(0, 0, 1)}};
    std::vector<Swatch> s = {
        swatch("[None]", SwatchValue::None{}),
        swatch("[Registration]", SwatchValue::Registration{}),
        swatch("[Paper]", SwatchValue::Paper{Color::rgb(1, 1, 0.8f)}),
        swatch("Violet", process(Color::rgb(0.5f, 0, 1))),
        swatch("Gray", process(Color::gray(0.25f))),
        swatch("K", process(Color::cmyk(0, 0, 0, 1))),
        swatch("K 50", tint("K", 0.5f)),
        swatch("K 25", tint("K 50", 0.5f)),
        swatch("Spot Red", spot(Color::cmyk(0, 1, 1, 0))),
        swatch("Spot A", spot(Color::cmyk(0, 0.5f, 0, 0))),
        swatch("Spot B", spot(Color::cmyk(1, 0, 0, 0))),
        swatch("Loop 1", tint("Loop 2", 0.5f)),
        swatch("Loop 2", tint("Loop 1", 0.5f)),
        swatch("Ramp", SwatchValue::Gradient{g}),
    };
    // Chains of tints of "Spot Red": 7, 8 and 9 tint swatches long.
    for (int i = 1; i <= 9; ++i)
        s.push_back(
            swatch("Chain " + std::to_string(i), tint(i == 1 ? "Spot Red" : "Chain " + std::to_string(i - 1), 1)));
    return s;
}

TEST(Exporter, SwatchColors) {
    struct Case {
        const char* name;
        float tint;
        std::optional<PdfColor> want;
        doc::Intent intent = doc::Intent::Print;
        Standard standard = Standard::None;
        bool all_to_process = false;
    };
    // A separation carries the spot's full colour beside the tint, which is applied separately:
    // 0.4 × 255 = 102.
    const SeparationColor red{"Spot Red", DeviceColor::cmyk(0, 255, 255, 0), 102};
    // RGB tints move towards white: Violet's red of 0.5 at half tint is 1 - 0.5 × 0.5 = 0.75, or
    // 191. Gray counts ink in the swatch but light in the PDF, so 0.25 becomes 191 as well. Spot A
    // takes both name and colour from its alias, Spot B. Paper ignores the tint and keeps its own
    // colour only for Web without X4. A gradient used as a plain colour gives its first stop.
    // Names are matched by case, so "violet" finds nothing.
    const Case cases[] = {
        {"Violet", 1, DeviceColor::rgb(128, 0, 255)},
        {"Violet", 0.5f, DeviceColor::rgb(191, 128, 255)},
        {"Violet", 1, DeviceColor::rgb(128, 0, 255), doc::Intent::Print, Standard::A2b},
        {"Gray", 1, DeviceColor::gray(191)},
        {"Gray", 1, DeviceColor::gray(191), doc::Intent::Print, Standard::A2b},
        {"K 25", 1, DeviceColor::cmyk(0, 0, 0, 64)},
        {"K 25", 0.5f, DeviceColor::cmyk(0, 0, 0, 32)},
        {"Spot Red", 0.4f, red},
        {"Spot Red", 0.4f, DeviceColor::cmyk(0, 102, 102, 0), doc::Intent::Print, Standard::None, true},
        {"Spot A", 1, SeparationColor{"Spot B", DeviceColor::cmyk(255, 0, 0, 0), 255}},
        {"[Registration]", 1, SeparationColor{"All", DeviceColor::cmyk(255, 255, 255, 255), 255}},
        {"[Registration]", NaN, SeparationColor{"All", DeviceColor::cmyk(255, 255, 255, 255), 0}},
        {"[Paper]", 1, DeviceColor::cmyk(0, 0, 0, 0)},
        {"[Paper]", 0.5f, DeviceColor::rgb(255, 255, 204), doc::Intent::Web},
        {"[Paper]", 1, DeviceColor::cmyk(0, 0, 0, 0), doc::Intent::Web, Standard::X4},
        {"Ramp", 0.5f, DeviceColor::rgb(255, 128, 128)},
        {"Chain 7", 0.4f, red},
        // An eighth tint in a row goes to the colour resolver, which gives the spot's plain colour.
        {"Chain 8", 0.4f, DeviceColor::cmyk(0, 102, 102, 0)},
        {"Chain 9", 0.4f, std::nullopt},
        {"Loop 1", 1, std::nullopt},
        {"[None]", 1, std::nullopt},
        {"Missing", 1, std::nullopt},
        {"violet", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.document->swatches = palette();
        f.document->settings.mut().intent = c.intent;
        // The alias is set for all rows but touches only those that use Spot A.
        f.document->inks.mut().aliases = {doc::InkAlias{"Spot A", "Spot B"}};
        f.document->inks.mut().allToProcess = c.all_to_process;
        f.options.standard = c.standard;
        const auto e = f.exporter();
        EXPECT_EQ(e.swatch_color(c.name, c.tint), c.want) << c.name << " at " << c.tint;
    }
    // PDF/A-2b writes CMYK as its display RGB.
    Fixture f;
    f.document->swatches = palette();
    f.options.standard = Standard::A2b;
    const auto got = f.exporter().swatch_color("K", 1);
    ASSERT_TRUE(got);
    const auto* device = std::get_if<DeviceColor>(&*got);
    ASSERT_TRUE(device);
    // Only the colour space is compared here, not the converted values.
    EXPECT_EQ(device->space, DeviceColor::Space::Rgb);
}

TEST(Exporter, Regular) {
    // Channels are clamped to 0 through 1 and rounded to a byte: 0.002 × 255 = 0.51 becomes 1. NaN
    // becomes 0 in the written value, so a NaN gray comes out black, not as the white that zero
    // ink would give.
    const std::pair<Color, DeviceColor> cases[] = {
        {Color::rgb(0.5f, 0, 1), DeviceColor::rgb(128, 0, 255)},
        {Color::rgb(NaN, -1, 2), DeviceColor::rgb(0, 0, 255)},
        {Color::gray(0.25f), DeviceColor::gray(191)},
        {Color::gray(1), DeviceColor::gray(0)},
        {Color::gray(NaN), DeviceColor::gray(0)},
        {Color::cmyk(0.002f, 0.5f, 1, 0), DeviceColor::cmyk(1, 128, 255, 0)},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(regular(in, false), want);
}

// The default midpoint of 0.5 is the one that adds no extra stop, so gradients built with it keep
// their stop count.
color::GradientStop stop(float offset, Color c, float opacity = 1, float midpoint = 0.5f) {
    color::GradientStop s;
    s.offset = offset;
    s.color = c;
    s.opacity = opacity;
    s.midpoint = midpoint;
    return s;
}

Swatch gradient_swatch(std::string name, color::GradientKind kind, std::vector<color::GradientStop> stops) {
    color::Gradient g;
    g.kind = kind;
    g.stops = std::move(stops);
    return swatch(std::move(name), SwatchValue::Gradient{g});
}

writer::GradientStop wstop(float offset, DeviceColor c, float opacity = 1) { return {offset, c, opacity}; }

// Equal paints, the gradients' geometry within single-precision rounding of the angle.
bool close_to(const writer::Paint& a, const writer::Paint& b) {
    // Only the end points of a linear gradient get this tolerance, as they come out of sines and
    // cosines. Its stops, and paints of other types, must match exactly.
    auto near = [](writer::PointF p, writer::PointF q) {
        return std::abs(p.x - q.x) < 1e-4f && std::abs(p.y - q.y) < 1e-4f;
    };
    if (const auto* la = std::get_if<writer::LinearGradient>(&a)) {
        const auto* lb = std::get_if<writer::LinearGradient>(&b);
        // The null test comes first: b may hold another type of paint, and that has to compare
        // unequal.
        return lb && near(la->start, lb->start) && near(la->end, lb->end) && la->stops == lb->stops;
    }
    return a == b;
}

TEST(Exporter, FillPaint) {
    using writer::LinearGradient;
    using writer::Paint;
    using writer::RadialGradient;
    // The two scales run opposite ways: gray(1) is full ink in a swatch, and becomes gray(0), no
    // light, in the PDF.
    const auto black = Color::gray(1), white = Color::gray(0);
    const auto B = DeviceColor::gray(0), W = DeviceColor::gray(255);
    Fixture f;
    f.document->swatches = palette();
    f.document->swatches.push_back(
        gradient_swatch("Linear", color::GradientKind::Linear, {stop(0, white), stop(1, black)}));
    f.document->swatches.push_back(
        gradient_swatch("Radial", color::GradientKind::Radial, {stop(0, white), stop(1, black)}));
    // Stops that go backwards or past the end: 0.2 after 0.5 is raised to 0.5, and 1.3 is cut to
    // 1.
    f.document->swatches.push_back(gradient_swatch("Offsets", color::GradientKind::Linear,
                                                   {stop(0.5f, white), stop(0.2f, black), stop(1.3f, white)}));
    // A NaN opacity counts as 1, an opacity of 2 is cut to 1, and the last stop's NaN offset comes
    // out as 1.
    f.document->swatches.push_back(
        gradient_swatch("NaN", color::GradientKind::Linear, {stop(0, white, NaN), stop(NaN, black, 2)}));
    // The midpoint sits on the first stop and applies to the span up to the next one.
    f.document->swatches.push_back(
        gradient_swatch("Midpoint", color::GradientKind::Linear,
                        {stop(0, Color::rgb(1, 0, 0), 1, 0.25f), stop(1, Color::rgb(0, 0, 1))}));
    f.document->swatches.push_back(gradient_swatch("Empty", color::GradientKind::Linear, {}));
    const auto e = f.exporter();

    auto fill = [](std::string swatch, float tint = 1, std::optional<double> angle = {},
                   std::optional<std::array<double, 4>> vector = {}) {
        doc::Fill fl;
        fl.swatch = std::move(swatch);
        fl.tint = tint;
        fl.gradientAngle = angle;
        fl.gradientVector = vector;
        return fl;
    };
    const std::vector<writer::GradientStop> bw = {wstop(0, W), wstop(1, B)};
    const geom::Rect box{0, 0, 100, 50};
    struct Case {
        const char* name;
        doc::Fill fill;
        std::optional<Paint> want;
    };
    // In the 100 × 50 box a linear fill runs through the centre (50, 25). At 90 degrees it goes
    // from y = 50 to y = 0, which is upwards because y grows down the page. A vector overrides the
    // angle. For radial fills the vector gives centre and edge: (10, 10) to (13, 14) is a 3-4-5
    // triangle, so the radius is 5. Without one the radius is half the width, and a vector of no
    // length is given 0.001.
    const Case cases[] = {
        {"solid", fill("Violet", 0.5f), Paint{PdfColor{DeviceColor::rgb(191, 128, 255)}}},
        {"none", fill("[None]"), std::nullopt},
        {"linear at 0", fill("Linear"), Paint{LinearGradient{{0, 25}, {100, 25}, bw}}},
        {"linear at 90", fill("Linear", 1, 90.0), Paint{LinearGradient{{50, 50}, {50, 0}, bw}}},
        {"linear along a vector", fill("Linear", 1, 45.0, std::array<double, 4>{1, 2, 3, 4}),
         Paint{LinearGradient{{1, 2}, {3, 4}, bw}}},
        {"radial", fill("Radial"), Paint{RadialGradient{{50, 25}, 0, {50, 25}, 50, bw}}},
        {"radial along a vector", fill("Radial", 1, {}, std::array<double, 4>{10, 10, 13, 14}),
         Paint{RadialGradient{{10, 10}, 0, {10, 10}, 5, bw}}},
        {"radial of no size", fill("Radial", 1, {}, std::array<double, 4>{10, 10, 10, 10}),
         Paint{RadialGradient{{10, 10}, 0, {10, 10}, 0.001f, bw}}},
        {"offsets never decrease", fill("Offsets"),
         Paint{LinearGradient{{0, 25}, {100, 25}, {wstop(0.5f, W), wstop(0.5f, B), wstop(1, W)}}}},
        {"NaN offset and opacity", fill("NaN"), Paint{LinearGradient{{0, 25}, {100, 25}, {wstop(0, W), wstop(1, B)}}}},
        {"the tint is not for gradients", fill("Linear", 0.3f), Paint{LinearGradient{{0, 25}, {100, 25}, bw}}},
        {"no stops", fill("Empty"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = e.fill_paint(c.fill, box);
        // Stops the test when only one side has a paint, so that reading c.want below is valid.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (got) {
            EXPECT_TRUE(close_to(*got, *c.want)) << c.name;
        }
    }

    // A midpoint other than 0.5 adds the blend half done at its place.
    const auto mid = e.fill_paint(fill("Midpoint"), box);
    ASSERT_TRUE(mid);
    const auto& stops = std::get<LinearGradient>(*mid).stops;
    // The two given stops and the one added between them, at 0 + 0.25 × (1 - 0) = 0.25.
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_FLOAT_EQ(stops[1].offset, 0.25f);
    EXPECT_EQ(stops[1].color.space, DeviceColor::Space::Rgb);
}

TEST(Exporter, FillRect) {
    Fixture f;
    const auto e = f.exporter();
    // The rectangle is given as two corners, so 30 and 40 are its right and bottom edges, not its
    // size. The one with an infinite edge must draw nothing, which is why a single path is
    // expected. The first operator is the flip for a page 100 high.
    const auto d = test::draw_page([&](writer::Surface& s) {
        e.fill_rect(s, {10, 20, 30, 40}, DeviceColor::gray(0));
        e.fill_rect(s, {10, 20, std::numeric_limits<double>::infinity(), 40}, DeviceColor::gray(0));
        s.draw_path(*writer::Path::rect(0, 0, 1, 1));  // no fill is left set
    });
    EXPECT_EQ(d.texts(), (std::vector<std::string>{"1 0 0 -1 0 100 cm", "q", "0 g", "10 20 m", "30 20 l", "30 40 l",
                                                   "10 40 l", "h", "f", "Q"}));
}

TEST(Exporter, ToPath) {
    // Redundant steps are dropped: a move replaced by another move, and a second close. A line
    // straight after a close needs a new move, placed at the start of the closed subpath, so point
    // 3 is (1, 1) again.
    geom::BezPath p;
    p.move_to({0, 0});
    p.move_to({1, 1});
    p.quad_to({2, 2}, {3, 1});
    p.close_path();
    p.close_path();
    p.line_to({5, 5});
    const auto path = to_path(p);
    ASSERT_TRUE(path);
    using V = writer::Path::Verb;
    EXPECT_EQ(path->verbs(), (std::vector<V>{V::Move, V::Quad, V::Close, V::Move, V::Line}));
    EXPECT_EQ(path->points().back(), (writer::PointF{5, 5}));
    EXPECT_EQ(path->points()[3], (writer::PointF{1, 1}));

    // A path that never draws gives no result, the same as an empty one.
    geom::BezPath lone;
    lone.move_to({1, 1});
    EXPECT_FALSE(to_path(lone));
    EXPECT_FALSE(to_path(geom::BezPath{}));
    geom::BezPath huge;
    huge.move_to({0, 0});
    huge.line_to({1e39, 0});  // beyond single precision
    EXPECT_FALSE(to_path(huge));
}

// The item: a closed 8 × 8 square at (10, 10), or an open line from (10, 10) to (50, 10).
doc::Item item_with(doc::Stroke stroke, bool closed) {
    doc::Item it;
    geom::SubPath sp;
    sp.closed = closed;
    if (closed) {
        for (auto p : {geom::Point{10, 10}, geom::Point{18, 10}, geom::Point{18, 18}, geom::Point{10, 18}})
            sp.anchors.push_back(geom::Anchor::corner(p));
    } else {
        sp.anchors = {geom::Anchor::corner({10, 10}), geom::Anchor::corner({50, 10})};
    }
    it.path.subpaths.push_back(sp);
    it.stroke = std::move(stroke);
    return it;
}

// The swatch is "K", so strokes in the tables set their colour with "0 0 0 1 K".
doc::Stroke stroke_of(doc::StrokeType type, double weight = 1, doc::StrokeAlign align = doc::StrokeAlign::Center) {
    doc::Stroke s;
    s.swatch = "K";
    s.type = std::move(type);
    s.weight = weight;
    s.align = align;
    return s;
}

TEST(Exporter, Strokes) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        doc::Stroke stroke;
        bool closed;
        Lines want;  // the operators that set the stroke, clip and paint, in order
    };
    // The stroke is taken by value, so each row changes its own copy.
    auto with = [](doc::Stroke s, auto change) {
        change(s);
        return s;
    };
    const auto gap = [](doc::Stroke& s) { s.gapSwatch = "Violet"; };
    // An odd dash list is written twice, which keeps the pattern and makes the count even. Dots
    // are zero-length dashes with round caps, 2 × weight apart. PDF strokes are centred on the
    // path, so an inside or outside stroke of 4 is drawn 8 wide and half is clipped away; an open
    // path has no inside and stays at 4. A gap colour goes down first as a solid line, but not
    // under clipped dashes. Wavy strokes and arrowheads are filled outlines, hence the "k" and
    // "f".
    const Case cases[] = {
        {"dashed, odd count",
         stroke_of(doc::StrokeType::Dashed{{3, 2, 1}}),
         false,
         {"0 0 0 1 K", "1 w", "4 M", "[ 3 2 1 3 2 1 ] 0 d", "S"}},
        {"dashed without a dash", stroke_of(doc::StrokeType::Dashed{{0, 0}}), false, {"0 0 0 1 K", "1 w", "4 M", "S"}},
        {"dashed, negative entries",
         stroke_of(doc::StrokeType::Dashed{{4, -1}}),
         false,
         {"0 0 0 1 K", "1 w", "4 M", "[ 4 0 ] 0 d", "S"}},
        {"dashed, microscopic lengths draw solid",
         stroke_of(doc::StrokeType::Dashed{{1e-9, 1e-9}}),
         false,
         {"0 0 0 1 K", "1 w", "4 M", "S"}},
        {"dashed, a tiny gap is raised to the least length",
         stroke_of(doc::StrokeType::Dashed{{3, 0.001}}),
         false,
         {"0 0 0 1 K", "1 w", "4 M", "[ 3 0.01 ] 0 d", "S"}},
        {"dotted",
         stroke_of(doc::StrokeType::Dotted{}, 2),
         false,
         {"0 0 0 1 K", "2 w", "1 J", "4 M", "[ 0 4 ] 0 d", "S"}},
        {"inside, closed",
         stroke_of(doc::StrokeType::Solid{}, 4, doc::StrokeAlign::Inside),
         true,
         {"W", "n", "0 0 0 1 K", "8 w", "4 M", "S"}},
        {"inside, open",
         stroke_of(doc::StrokeType::Solid{}, 4, doc::StrokeAlign::Inside),
         false,
         {"0 0 0 1 K", "4 w", "4 M", "S"}},
        {"outside, closed",
         stroke_of(doc::StrokeType::Solid{}, 4, doc::StrokeAlign::Outside),
         true,
         {"W*", "n", "0 0 0 1 K", "8 w", "4 M", "S"}},
        {"miter limit below 1",
         with(stroke_of(doc::StrokeType::Solid{}), [](doc::Stroke& s) { s.miterLimit = 0.5; }),
         false,
         {"0 0 0 1 K", "1 w", "1 M", "S"}},
        {"round join, projecting cap",
         with(stroke_of(doc::StrokeType::Solid{}),
              [](doc::Stroke& s) { s.join = doc::Join::Round, s.cap = doc::Cap::Projecting; }),
         false,
         {"0 0 0 1 K", "1 w", "2 J", "1 j", "4 M", "S"}},
        {"gap under centred dashes",
         with(stroke_of(doc::StrokeType::Dashed{{3, 2}}), gap),
         false,
         {"0.5019608 0 1 RG", "1 w", "S", "0 0 0 1 K", "1 w", "4 M", "[ 3 2 ] 0 d", "S"}},
        {"no gap under clipped dashes",
         with(stroke_of(doc::StrokeType::Dashed{{3, 2}}, 1, doc::StrokeAlign::Inside), gap),
         true,
         {"W", "n", "0 0 0 1 K", "2 w", "4 M", "[ 3 2 ] 0 d", "S"}},
        {"wavy with a gap, arrowheads ignored",
         with(stroke_of(doc::StrokeType::Wavy{}, 2), [&](doc::Stroke& s) { gap(s), s.end = doc::Arrowhead::Triangle; }),
         false,
         {"0.5019608 0 1 RG", "2 w", "S", "0 0 0 1 k", "f"}},
        {"arrowhead after the stroke",
         with(stroke_of(doc::StrokeType::Solid{}), [](doc::Stroke& s) { s.end = doc::Arrowhead::Triangle; }),
         false,
         {"0 0 0 1 K", "1 w", "4 M", "S", "0 0 0 1 k", "f"}},
        {"no colour",
         with(stroke_of(doc::StrokeType::Solid{}), [](doc::Stroke& s) { s.swatch = "Missing"; }),
         false,
         {}},
    };
    // Path building, transforms and q/Q are filtered out. An operator missing from this set never
    // reaches the comparison, so a new one that matters has to be added here.
    static const std::set<std::string> kept = {"K", "RG", "k", "w", "J", "j", "M", "d", "S", "f", "W", "W*", "n"};
    for (const auto& c : cases) {
        Fixture f;
        f.document->swatches = palette();
        const auto e = f.exporter();
        const doc::Item it = item_with(c.stroke, c.closed);
        const geom::BezPath elements = it.path.to_bezpath();
        const auto d = test::draw_page([&](writer::Surface& s) {
            e.stroke(s, it, elements, *to_path(elements));
            // This rectangle has no paint of its own. If the stroke left one set, an extra "S" or
            // "f" would appear at the end of the list.
            s.draw_path(*writer::Path::rect(0, 0, 1, 1));  // no paint is left set
        });
        Lines got;
        for (const auto& op : d.ops)
            if (kept.contains(op.op)) got.push_back(op.text());
        EXPECT_EQ(got, c.want) << c.name;
        // q and Q balance.
        EXPECT_EQ(std::count_if(d.ops.begin(), d.ops.end(), [](const auto& o) { return o.op == "q"; }),
                  std::count_if(d.ops.begin(), d.ops.end(), [](const auto& o) { return o.op == "Q"; }))
            << c.name;
        test::expect_valid(c.name, d.bytes);
    }
}

TEST(Exporter, OutsideClip) {
    // The clip: the box grown by 4 × weight + 10 on every side, then the outline, even-odd.
    Fixture f;
    f.document->swatches = palette();
    const auto e = f.exporter();
    // With a weight of 4 the margin is 4 × 4 + 10 = 26, which takes the square from 10 through 18
    // out to -16 through 44. Under the even-odd rule the area inside both shapes is excluded,
    // leaving only the outside of the outline to paint on.
    const doc::Item it = item_with(stroke_of(doc::StrokeType::Solid{}, 4, doc::StrokeAlign::Outside), true);
    const auto elements = it.path.to_bezpath();
    const auto d = test::draw_page([&](writer::Surface& s) { e.stroke(s, it, elements, *to_path(elements)); });
    const auto texts = d.texts();
    const auto at = std::find(texts.begin(), texts.end(), "W*") - texts.begin();
    // Skips the two operators that open the page, as in FillRect, and stops before "W*", so only
    // the clip's path is compared.
    const std::vector<std::string> clip(texts.begin() + 2, texts.begin() + at);
    EXPECT_EQ(clip, (std::vector<std::string>{"-16 -16 m", "44 -16 l", "44 44 l", "-16 44 l", "h", "10 10 m", "18 10 l",
                                              "18 18 l", "10 18 l", "10 10 l", "h"}));
}

}  // namespace
}  // namespace export_test
}  // namespace brivane::pdf
