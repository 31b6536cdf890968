// What a print shop receives, read as a print shop reads it: the plates Ghostscript separates
// from the exported PDF (tiffsep, one image an ink), the images and colour spaces of a PDF/X-4
// file, and the size and resolution of placed pictures.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>

#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/item/graphic.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "engine/session.h"
#include "fixture.h"
#include "format/base64.h"
#include "images/images.h"
#include "pdf/pdfx.h"
#include "pdf/writer/image.h"
#include "render/pdf_pages.h"

namespace print_shop_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using color::SwatchValue;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;

using Bytes = std::vector<std::uint8_t>;

// A folder of this test run's files, removed when the tests end.
struct Scratch {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("brivane-print-shop-{}", ::getpid());
    Scratch() { std::filesystem::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::filesystem::path scratch_dir() {
    static const Scratch files;
    return files.dir;
}

int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool has_ghostscript() {
    static const bool found = run("gs --version") == 0;
    return found;
}

// The inks of one PDF page at 72 dpi, one pixel a point: each plate's coverage 0..255.
struct Plates {
    std::map<std::string, images::RgbaImage> plates;

    // The coverage of `ink` at (x, y) points from the top-left of the media box; 0 for an ink
    // that has no plate.
    int at(const std::string& ink, std::uint32_t x, std::uint32_t y) const {
        const auto found = plates.find(ink);
        if (found == plates.end()) return 0;
        const images::RgbaImage& p = found->second;
        if (x >= p.width || y >= p.height) return 0;
        return 255 - p.pixels[(std::size_t(y) * p.width + x) * 4];
    }
    // How many pixels of `ink` carry any ink.
    std::size_t inked(const std::string& ink) const {
        const auto found = plates.find(ink);
        if (found == plates.end()) return 0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < found->second.pixels.size(); i += 4) n += found->second.pixels[i] < 200;
        return n;
    }
};

Plates separations(const Bytes& pdf, const std::string& name, int page = 1) {
    const auto dir = scratch_dir() / name;
    std::filesystem::create_directories(dir);
    const auto file = dir / "in.pdf";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));
    EXPECT_EQ(run(fmt::format("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r72 -dFirstPage={} -dLastPage={} "
                              "-sOutputFile='{}/p.tif' '{}'",
                              page, page, dir.string(), file.string())),
              0);
    Plates out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string f = entry.path().filename().string();
        if (!f.starts_with("p(") || !f.ends_with(").tif")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        auto image = images::decode_rgba(bytes);
        EXPECT_TRUE(image) << f;
        if (image) out.plates[f.substr(2, f.size() - 7)] = std::move(*image);
    }
    return out;
}

// Whether qpdf finds the file sound.
bool sound(const Bytes& pdf, const std::string& name) {
    const auto file = scratch_dir() / (name + ".pdf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));
    return run(fmt::format("qpdf --check '{}'", file.string())) == 0;
}

doc::Item& top(doc::Document& d, std::size_t index) {
    return doc::make_mut(doc::make_mut(d.spreads.mut(0)).items[index]);
}

void process(doc::Document& d, const std::string& name, color::Color c) {
    d.swatches.push_back({name, SwatchValue::Color{c, color::ColorType::Process}});
}
void spot(doc::Document& d, const std::string& name, color::Color c) {
    d.swatches.push_back({name, SwatchValue::Color{c, color::ColorType::Spot}});
}

class PrintShop : public ::testing::Test {
public:
    Session s;

    void open(doc::Document d) { s.add_document(DocState::new_(std::move(d))); }
    EngineResult<json::Value> exec(const std::string& id, const std::string& p) {
        return s.execute(id, params(p.c_str()));
    }
    Bytes pdf(const std::string& p) {
        auto result = exec("file.exportPdf", p);
        EXPECT_TRUE(result) << (result ? "" : result.error().message());
        if (!result) return {};
        last = *result;
        return format::base64_decode((*result)["base64"].get<std::string>());
    }
    json::Value last;
};

// ---- soft effects keep the object's inks

TEST_F(PrintShop, ShadowedRectangleKeepsItsInks) {
    if (!has_ghostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    doc::Document d = document();
    process(d, "Yellow", color::Color::cmyk(0, 0, 1, 0));
    add_box(d);
    doc::Item& box = top(d, 0);
    box.fill.swatch = "Yellow";
    box.effects.dropShadow.on = true;  // the default shadow: [Black] at 75 %, 7 pt away, size 5
    box.altText = "kept";
    open(std::move(d));
    for (const char* standard : {"none", "x4"}) {
        const Bytes file = pdf(fmt::format(R"({{"standard": "{}"}})", standard));
        ASSERT_FALSE(file.empty()) << standard;
        // Nothing of the rectangle became a picture.
        EXPECT_EQ(last["warnings"], json::Value::array()) << standard;
        EXPECT_TRUE(sound(file, fmt::format("shadow-{}", standard)));
        const Plates p = separations(file, fmt::format("shadow-{}", standard));
        // Inside the rectangle, where the shadow lies beneath it too: yellow alone, in full.
        for (const auto& [x, y] : {std::pair{150u, 150u}, {110u, 110u}, {195u, 195u}}) {
            EXPECT_EQ(p.at("Yellow", x, y), 255) << standard << " " << x << "," << y;
            for (const char* other : {"Cyan", "Magenta", "Black"})
                EXPECT_EQ(p.at(other, x, y), 0) << standard << " " << other << " at " << x << "," << y;
        }
        // The shadow beyond the rectangle: black ink only.
        EXPECT_GT(p.at("Black", 204, 204), 60) << standard;
        for (const char* other : {"Cyan", "Magenta", "Yellow"}) EXPECT_EQ(p.at(other, 204, 204), 0) << standard;
        // Nothing where neither reaches: away from the light only.
        EXPECT_EQ(p.at("Black", 300, 300), 0) << standard;
        EXPECT_EQ(p.at("Black", 96, 96), 0) << standard;
    }
}

// Pages drawn ahead on other threads draw their shadows as the first page does.
TEST_F(PrintShop, EveryPageOfALongDocumentKeepsItsShadow) {
    if (!has_ghostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    doc::Document d = document(5);
    process(d, "Yellow", color::Color::cmyk(0, 0, 1, 0));
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        add_box(d, s);
        doc::Item& box = doc::make_mut(doc::make_mut(d.spreads.mut(s)).items.back());
        box.fill.swatch = "Yellow";
        box.effects.dropShadow.on = true;
        box.effects.dropShadow.distance = 12.0 + double(s);  // a mask of its own on every page
    }
    open(std::move(d));
    const Bytes file = pdf("{}");
    EXPECT_TRUE(sound(file, "long"));
    for (const int page : {1, 3, 5}) {
        const Plates p = separations(file, fmt::format("long-{}", page), page);
        EXPECT_EQ(p.at("Yellow", 150, 150), 255) << page;
        EXPECT_EQ(p.at("Black", 150, 150), 0) << page;
        EXPECT_GT(p.at("Black", 205, 205), 60) << page;
    }
}

TEST_F(PrintShop, BlackShadowOverASpotIsBlackAndSpotOnly) {
    if (!has_ghostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    doc::Document d = document();
    spot(d, "School Orange 021", color::Color::cmyk(0, 0.53f, 1, 0));
    process(d, "Cyan", color::Color::cmyk(1, 0, 0, 0));
    add_box(d, 0, {50, 50, 350, 350});
    top(d, 0).fill.swatch = "School Orange 021";
    add_box(d);
    doc::Item& box = top(d, 1);
    box.fill.swatch = "Cyan";
    box.effects.dropShadow.on = true;
    box.effects.dropShadow.size = 0;  // a hard shadow: full strength over its whole area
    open(std::move(d));
    const Plates p = separations(pdf("{}"), "spot");
    ASSERT_TRUE(p.plates.contains("School Orange 021"));
    // Under the shadow (7 pt down and right of the box, outside it): 75 % black over the spot at
    // 25 %, and no process ink beside black.
    const int k = p.at("Black", 204, 204), orange = p.at("School Orange 021", 204, 204);
    EXPECT_NEAR(k, 191, 8);
    EXPECT_NEAR(orange, 64, 8);
    for (const char* other : {"Cyan", "Magenta", "Yellow"}) EXPECT_EQ(p.at(other, 204, 204), 0) << other;
    // The background alone, and the box alone.
    EXPECT_EQ(p.at("School Orange 021", 300, 100), 255);
    EXPECT_EQ(p.at("Black", 300, 100), 0);
    EXPECT_EQ(p.at("Cyan", 150, 150), 255);
    EXPECT_EQ(p.at("Black", 150, 150), 0);
}

// A CMYK TIFF of one colour, uncompressed, one strip: width × height pixels of (c, m, y, k).
Bytes cmyk_tiff(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> ink) {
    Bytes out{'I', 'I', 42, 0};
    const auto u16 = [&](std::uint16_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    constexpr std::uint16_t ENTRIES = 11;
    const std::uint32_t bits_at = 8 + 2 + ENTRIES * 12 + 4, pixels_at = bits_at + 8;
    u32(8);
    u16(ENTRIES);
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count);
        if (type == 3 && count == 1) u16(std::uint16_t(value)), u16(0);
        else u32(value);
    };
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(258, 3, 4, bits_at);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 5);  // separated: CMYK
    entry(273, 4, 1, pixels_at);
    entry(277, 3, 1, 4);
    entry(278, 4, 1, h);
    entry(279, 4, 1, w * h * 4);
    entry(284, 3, 1, 1);
    entry(332, 3, 1, 1);  // inks: CMYK
    u32(0);
    for (int i = 0; i < 4; ++i) u16(8);
    for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), ink.begin(), ink.end());
    return out;
}

// A frame over `r` showing a CMYK TIFF of one colour.
doc::ItemId cmyk_picture(doc::Document& d, geom::Rect r, std::array<std::uint8_t, 4> ink) {
    const doc::AssetId asset{++d.nextId};
    auto a = std::make_shared<doc::Asset>();
    a->id = asset;
    a->name = "rich-black.tif";
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(cmyk_tiff(8, 8, ink));
    d.assets[asset] = a;
    const doc::ItemId id = add_box(d, 0, r);
    doc::Graphic g;
    g.asset = asset;
    g.size = {8, 8};
    g.xf = geom::Affine::translate({r.x0, r.y0}) * geom::Affine::scale(r.width() / 8);
    d.item_mut(id)->content = g;
    return id;
}

// Every soft effect drawn over or around an object leaves the object its own inks: a yellow
// rectangle and a frame holding a rich-black CMYK picture, each alone and over a spot, with
// each inner effect in turn, in a plain PDF and a PDF/X-4. Where the effect does not reach, the
// plates hold the object's inks exactly and nothing else; an effect in [Black] adds black only.
TEST_F(PrintShop, InnerEffectsKeepTheObjectsInks) {
    if (!has_ghostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    struct Case {
        const char* name;
        void (*on)(doc::Effects&);
        bool darkens, lightens, fades;
    };
    const Case cases[] = {
        {"inner shadow", [](doc::Effects& e) { e.innerShadow.on = true; }, true, false, false},
        {"satin", [](doc::Effects& e) { e.satin.on = true; }, true, false, false},
        {"inner glow", [](doc::Effects& e) { e.innerGlow.on = true; }, false, true, false},
        {"bevel", [](doc::Effects& e) { e.bevel.on = true; }, true, true, false},
        {"feather", [](doc::Effects& e) { e.feather = 9; }, false, true, true},
        {"directional feather",
         [](doc::Effects& e) {
             e.directionalFeather.on = true;
             e.directionalFeather.widths = {12, 12, 12, 12};
         },
         false, true, true},
    };
    const std::array<std::uint8_t, 4> rich{153, 102, 102, 255};
    const std::uint32_t tops[] = {60, 330};  // alone, then over the spot
    for (const Case& c : cases) {
        Session session;
        doc::Document d = document();
        process(d, "Yellow", color::Color::cmyk(0, 0, 1, 0));
        spot(d, "School Orange 021", color::Color::cmyk(0, 0.53f, 1, 0));
        add_box(d, 0, {40, 300, 420, 480});
        top(d, 0).fill.swatch = "School Orange 021";
        for (const std::uint32_t y : tops) {
            const doc::ItemId box = add_box(d, 0, {60, double(y), 180, double(y) + 120});
            d.item_mut(box)->fill.swatch = "Yellow";
            c.on(d.item_mut(box)->effects);
            const doc::ItemId picture = cmyk_picture(d, {240, double(y), 360, double(y) + 120}, rich);
            c.on(d.item_mut(picture)->effects);
        }
        session.add_document(DocState::new_(std::move(d)));
        for (const char* standard : {"none", "x4"}) {
            const std::string what = fmt::format("{} {}", c.name, standard);
            auto result = session.execute("file.exportPdf", params(fmt::format(R"({{"standard": "{}"}})", standard).c_str()));
            ASSERT_TRUE(result) << what << ": " << result.error().message();
            // Nothing became a picture.
            EXPECT_EQ((*result)["warnings"], json::Value::array()) << what;
            const Bytes file = format::base64_decode((*result)["base64"].get<std::string>());
            const Plates p = separations(file, fmt::format("inner-{}-{}", c.name, standard));
            for (const std::uint32_t y : tops) {
                const bool over_spot = y != tops[0];
                // The centres, where no effect reaches: the object's own inks exactly.
                EXPECT_EQ(p.at("Yellow", 120, y + 60), 255) << what << " " << y;
                for (const char* other : {"Cyan", "Magenta", "Black", "School Orange 021"})
                    EXPECT_EQ(p.at(other, 120, y + 60), 0) << what << " " << other << " " << y;
                const char* inks[] = {"Cyan", "Magenta", "Yellow", "Black"};
                for (std::size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(p.at(inks[k], 300, y + 60), rich[k], 1) << what << " picture " << inks[k] << " " << y;
                EXPECT_EQ(p.at("School Orange 021", 300, y + 60), 0) << what << " picture " << y;
                // Inside the rectangle, where the effect lies.
                int most_black = 0, least_yellow = 255, most_spot = 0, other_inks = 0;
                for (std::uint32_t py = y + 1; py < y + 119; ++py)
                    for (std::uint32_t px = 61; px < 179; ++px) {
                        most_black = std::max(most_black, p.at("Black", px, py));
                        least_yellow = std::min(least_yellow, p.at("Yellow", px, py));
                        most_spot = std::max(most_spot, p.at("School Orange 021", px, py));
                        other_inks = std::max({other_inks, p.at("Cyan", px, py), p.at("Magenta", px, py)});
                    }
                EXPECT_EQ(other_inks, 0) << what << " " << y;
                // Black where the effect darkens, less yellow where it lightens or fades, and
                // the spot only through a faded edge.
                if (c.darkens) {
                    EXPECT_GT(most_black, 40) << what << " " << y;
                } else {
                    EXPECT_EQ(most_black, 0) << what << " " << y;
                }
                if (c.lightens) {
                    EXPECT_LT(least_yellow, 230) << what << " " << y;
                } else {
                    EXPECT_EQ(least_yellow, 255) << what << " " << y;
                }
                if (c.fades && over_spot) {
                    EXPECT_GT(most_spot, 60) << what;
                } else {
                    EXPECT_EQ(most_spot, 0) << what << " " << y;
                }
                // The picture's own inks where an effect in [Black] lies: black added, the rest kept.
                if (c.darkens && !c.lightens)
                    for (std::uint32_t py = y + 1; py < y + 119; py += 3)
                        for (std::uint32_t px = 241; px < 359; px += 3)
                            for (std::size_t k = 0; k < 3; ++k) {
                                ASSERT_NEAR(p.at(inks[k], px, py), rich[k], 1)
                                    << what << " picture " << inks[k] << " at " << px << "," << py;
                            }
            }
        }
    }
}

// An object that can only print as a picture of itself (a knockout group) is named as the
// Layers panel names it, with its page, and its picture is CMYK with its alpha as a mask.
TEST_F(PrintShop, RasterisedObjectsNamedAndInCmyk) {
    doc::Document d = document();
    process(d, "Yellow", color::Color::cmyk(0, 0, 1, 0));
    const doc::ItemId a = add_box(d);
    const doc::ItemId b = add_box(d, 0, {150, 150, 250, 250});
    top(d, 0).fill.swatch = "Yellow";
    top(d, 1).fill.swatch = "Yellow";
    doc::Content::Group members;
    members.items.push_back(*d.remove_item(a));
    members.items.push_back(*d.remove_item(b));
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    group.content = doc::Content(std::move(members));
    group.knockout = true;
    group.name = "Badge";
    ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(group)));
    add_box(d, 0, {300, 300, 350, 350});
    top(d, 1).effects.feather = 5;  // a feathered rectangle keeps its vectors: not named
    open(std::move(d));
    const Bytes file = pdf("{}");
    ASSERT_EQ(last["warnings"].size(), 1u) << last["warnings"];
    const std::string warning = last["warnings"][0].get<std::string>();
    EXPECT_TRUE(warning.ends_with("exported as images: «Badge» (page 1)")) << warning;
    EXPECT_EQ(warning.find('#'), std::string::npos) << warning;
    // The picture is CMYK with its alpha as a mask: no RGB in the file at all.
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.find("/DeviceRGB"), std::string::npos);
    EXPECT_NE(text.find("/ColorSpace/DeviceCMYK"), std::string::npos);
}

// How many pixels of every page of the file carry black ink.
std::size_t black_pixels(const Bytes& pdf, const std::string& name) {
    const auto count = render::pdf_page_count(pdf).value_or(0);
    EXPECT_GT(count, 0u) << name;
    std::size_t n = 0;
    for (std::uint32_t page = 1; page <= count; ++page)
        n += separations(pdf, fmt::format("{}-{}", name, page), int(page)).inked("Black");
    return n;
}

// A shadowed text frame prints the same soft shadow of its letters on every road that writes
// pages: the PDF export, Print Booklet and the folded notebook.
TEST_F(PrintShop, ShadowedTextAlikeOnEveryRoad) {
    if (!has_ghostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    doc::Document d = document(1, true);
    ASSERT_TRUE(d.set_story_text(d.stories.begin()->first, "Soft shadow of the letters"));
    top(d, 0).effects.dropShadow.on = true;
    open(std::move(d));
    const std::size_t plain = black_pixels(pdf("{}"), "road-pdf");
    // The letters' shadow only: far less than the frame's 540 × 720 points.
    EXPECT_GT(plain, 100u);
    EXPECT_LT(plain, 20000u);
    for (const char* road : {"file.printBooklet", "file.exportFolded"}) {
        auto result = exec(road, "{}");
        ASSERT_TRUE(result) << road << ": " << result.error().message();
        const Bytes file = format::base64_decode((*result)["base64"].get<std::string>());
        const std::size_t shown = black_pixels(file, std::string("road-") + road);
        // The notebook adds its cut and fold marks and strip labels; the shadow is the same.
        EXPECT_GT(double(shown), double(plain) * 0.85) << road;
        EXPECT_LT(double(shown), double(plain) * 1.15 + (std::string_view(road) == "file.exportFolded" ? 12000 : 0))
            << road;
    }
}

// ---- printer's marks on every plate

TEST_F(PrintShop, MarksReachEveryPlate) {
    if (!has_ghostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    doc::Document d = document();
    spot(d, "School Orange 021", color::Color::cmyk(0, 0.53f, 1, 0));
    add_box(d);
    top(d, 0).fill.swatch = "School Orange 021";
    open(std::move(d));
    const Bytes file = pdf(R"({"marks": true, "bleed": true})");
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.find("1 1 1 1 K"), std::string::npos);
    const Plates p = separations(file, "marks");
    ASSERT_TRUE(p.plates.contains("School Orange 021"));
    // The box is 100 × 100 points of spot ink; everything beyond it on the spot plate is marks,
    // and each plate carries the same marks.
    const std::size_t marks = p.inked("Black");
    EXPECT_GT(marks, 100u);
    for (const char* ink : {"Cyan", "Magenta", "Yellow"}) EXPECT_EQ(p.inked(ink), marks) << ink;
    EXPECT_EQ(p.inked("School Orange 021"), marks + 100 * 100);
}

// ---- a file that says PDF/X-4 is one

Bytes jpeg_of(std::uint32_t w, std::uint32_t h, std::uint16_t ppi) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = std::uint8_t(i / 3 % 251), rgb[i + 2] = 40;
    const auto jpeg = pdf::writer::encode_jpeg(rgb, w, h, 80);
    EXPECT_TRUE(jpeg);
    Bytes out(jpeg->begin(), jpeg->end());
    // The JFIF density in dots an inch.
    if (ppi && out.size() > 18 && std::string(out.begin() + 6, out.begin() + 10) == "JFIF") {
        out[13] = 1;
        out[14] = out[16] = std::uint8_t(ppi >> 8);
        out[15] = out[17] = std::uint8_t(ppi);
    }
    return out;
}

std::string base64(const Bytes& b) { return format::base64_encode(b); }

TEST_F(PrintShop, Pdfx4HoldsNoDeviceRgb) {
    doc::Document d = document();
    color::Gradient g;
    g.stops = {{0.0f, color::Color::rgb(1, 0, 0)}, {1.0f, color::Color::rgb(0, 0, 1)}};
    d.swatches.push_back({"Sunset", SwatchValue::Gradient{g}});
    process(d, "Screen green", color::Color::rgb(0.1f, 0.8f, 0.2f));
    add_box(d, 0, {300, 300, 500, 400});
    top(d, 0).fill.swatch = "Sunset";
    top(d, 0).stroke.swatch = "Screen green";
    top(d, 0).stroke.weight = 2;
    open(std::move(d));
    ASSERT_TRUE(exec("file.place", fmt::format(R"({{"base64": "{}", "name": "photo.jpg"}})",
                                              base64(jpeg_of(600, 400, 300)))));
    const Bytes file = pdf(R"({"standard": "x4"})");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(pdf::pdfx::check_pdfx4(file), std::vector<std::string>{});
    EXPECT_TRUE(sound(file, "x4"));
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("/GTS_PDFXVersion(PDF/X-4)"), std::string::npos);
    EXPECT_NE(text.find("/ICCBased"), std::string::npos);
    // The plain export keeps device RGB: nothing claims otherwise there.
    const Bytes plain = pdf("{}");
    EXPECT_FALSE(pdf::pdfx::check_pdfx4(plain).empty());
}

// A placed page's device RGB is read through the file's sRGB; what no colour space mends (a
// font without its program) keeps the file from being PDF/X-4, and the export says why.
TEST_F(PrintShop, Pdfx4RefusedWhenTheFileCannotBeOne) {
    doc::Document d = document();
    add_box(d);
    open(std::move(d));
    auto place = [&](const std::string& name, const std::string& resources, const std::string& content) {
        const std::string placed =
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
            "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 50]/Contents 4 0 R/Resources<<" + resources +
            ">>>>endobj\n4 0 obj<</Length " + std::to_string(content.size()) + ">>stream\n" + content +
            "\nendstream endobj\ntrailer<</Root 1 0 R/Size 5>>\n%%EOF\n";
        const Bytes bytes(placed.begin(), placed.end());
        auto placed_ok = exec("file.place", fmt::format(R"({{"base64": "{}", "name": "{}"}})", base64(bytes), name));
        ASSERT_TRUE(placed_ok) << placed_ok.error().message();
    };
    // A placed PDF page drawing in device RGB.
    place("logo.pdf", "", "1 0 0 rg 0 0 50 50 re f\n");
    const Bytes file = pdf(R"({"standard": "x4"})");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(pdf::pdfx::check_pdfx4(file), std::vector<std::string>{});
    EXPECT_TRUE(sound(file, "x4"));
    // A placed page with a font that is not embedded.
    place("label.pdf", "/Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>",
          "BT /F1 12 Tf 10 10 Td (Hi) Tj ET\n");
    auto refused = exec("file.exportPdf", R"({"standard": "x4"})");
    ASSERT_FALSE(refused);
    const std::string message = refused.error().message();
    EXPECT_NE(message.find("the file can't be PDF/X-4: "), std::string::npos) << message;
    EXPECT_NE(message.find("a font that is not embedded (Helvetica)"), std::string::npos) << message;
    EXPECT_EQ(message.find("RGB"), std::string::npos) << message;
    // Nothing was written either.
    const auto path = scratch_dir() / "refused.pdf";
    EXPECT_FALSE(exec("file.exportPdf", fmt::format(R"({{"standard": "x4", "path": "{}"}})", path.string())));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- placed pictures keep their size and resolution

const doc::Item& only_frame(const Session& s, const json::Value& placed) {
    return *s.active_state()->doc->item(doc::ItemId{placed["id"].get<std::uint64_t>()});
}

TEST_F(PrintShop, PlacedPictureAtItsOwnResolution) {
    open(document());
    // 1200 × 800 pixels at 300 ppi: 4 × 2.67 inches, smaller than the page.
    auto small = exec("file.place", fmt::format(R"({{"base64": "{}", "name": "small.jpg"}})",
                                               base64(jpeg_of(1200, 800, 300))));
    ASSERT_TRUE(small) << small.error().message();
    EXPECT_EQ((*small)["ppi"], 300.0);
    EXPECT_FALSE(small->contains("warnings"));
    const geom::Rect box = *only_frame(s, *small).path.bounds();
    EXPECT_NEAR(box.width(), 288, 1e-6);
    EXPECT_NEAR(box.height(), 192, 1e-6);

    // No stored resolution: 72 ppi, one pixel a point (a new frame: nothing selected).
    s.active_state()->selection = doc::Selection{};
    auto plain = exec("file.place", fmt::format(R"({{"base64": "{}", "name": "plain.jpg"}})",
                                               base64(jpeg_of(200, 100, 0))));
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["ppi"], 72.0);
    EXPECT_NEAR(only_frame(s, *plain).path.bounds()->width(), 200, 1e-6);

    // 3000 × 4500 at 300 ppi: 10 × 15 inches, larger than the page: fitted to the margins, and
    // said so.
    s.active_state()->selection = doc::Selection{};
    auto large = exec("file.place", fmt::format(R"({{"base64": "{}", "name": "large.jpg"}})",
                                               base64(jpeg_of(3000, 4500, 300))));
    ASSERT_TRUE(large);
    ASSERT_TRUE(large->contains("warnings"));
    EXPECT_NE((*large)["warnings"][0].get<std::string>().find("large.jpg reduced to "), std::string::npos);
    const doc::Page& page = s.active_state()->doc->spreads[0]->pages[0];
    EXPECT_NEAR(only_frame(s, *large).path.bounds()->height(), page.margin_rect().height(), 1e-6);
    EXPECT_GT((*large)["ppi"].get<double>(), 300.0);
}

TEST_F(PrintShop, PlacedIntoAFrameKeepsItsResolution) {
    doc::Document d = document();
    const doc::ItemId frame = add_box(d, 0, {72, 72, 472, 372});
    open(std::move(d));
    auto placed = exec("file.place", fmt::format(R"({{"base64": "{}", "name": "photo.jpg", "frame": {}}})",
                                                base64(jpeg_of(600, 400, 300)), frame.value));
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ((*placed)["ppi"], 300.0);
    const doc::Graphic* g = only_frame(s, *placed).content.graphic();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->xf, geom::Affine::translate({72, 72}) * geom::Affine::scale(0.24));
}

TEST_F(PrintShop, PageAndRectMakeANewFrameWhateverIsSelected) {
    doc::Document d = document(2);
    const doc::ItemId selected = add_box(d, 0, {72, 72, 272, 272});
    open(std::move(d));
    doc::Selection chosen;
    chosen.items = {selected};
    s.active_state()->selection = chosen;
    auto placed = exec("file.place", fmt::format(R"({{"base64": "{}", "name": "photo.jpg", "page": 2,
                                                      "rect": [72, 72, 360, 264]}})",
                                                base64(jpeg_of(1200, 800, 300))));
    ASSERT_TRUE(placed) << placed.error().message();
    const doc::ItemId made{(*placed)["id"].get<std::uint64_t>()};
    EXPECT_NE(made, selected);
    const doc::Document& now = *s.active_state()->doc;
    EXPECT_EQ(now.page_of_item(made), 1u);
    EXPECT_EQ(*now.item(made)->path.bounds(), (geom::Rect{72, 72, 360, 264}));
    // The selected frame is as it was: empty.
    EXPECT_FALSE(now.item(selected)->content.graphic());
    // A rectangle that is not one is refused.
    EXPECT_FALSE(exec("file.place", fmt::format(R"({{"base64": "{}", "name": "p.jpg", "rect": [1, 2, 3]}})",
                                                base64(jpeg_of(10, 10, 0)))));
}

}  // namespace

}  // namespace print_shop_test
