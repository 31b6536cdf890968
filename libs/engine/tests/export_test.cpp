// The PDF export command, its parameters, its preparations of the export copy and the readers
// and writer that exports share.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ranges>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "doc/anchored.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/export.h"
#include "engine/session.h"
#include "fixture.h"
#include "format/base64.h"
#include "geom/shapes.h"
#include "json/utf8.h"
#include "render/tests/pdf_builder.h"

namespace export_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
namespace ex = brivane::engine::cmd::export_;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;

// A folder of this test run's files, removed when the tests end.
struct Scratch {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("brivane-export-{}", ::getpid());
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::filesystem::path scratch(const std::string& name) {
    static Scratch files;
    std::filesystem::create_directories(files.dir);
    return files.dir / name;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A command's standard output (standard error dropped) and its exit status.
std::pair<std::string, int> shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {"", -1};
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// ---- options

TEST(ExportOptions, PagesMarksStandardAndTexts) {
    struct Case {
        const char* p;
        const char* error;  // null: read
        std::optional<std::vector<std::size_t>> pages = std::nullopt;
    };
    const Case cases[] = {
        {R"({"pages": 3})", nullptr, std::vector<std::size_t>{2}},
        {R"({"pages": 0})", "bad page 0"},
        {R"({"pages": 6})", "bad page 6"},
        {R"({"pages": -1})", "bad page -1"},
        {R"({"pages": 2.5})", "bad page 2.5"},
        {R"({"pages": 3.0})", "bad page 3.0"},
        {R"({"pages": [3, 1, 3]})", nullptr, std::vector<std::size_t>{2, 0, 2}},
        {R"({"pages": []})", nullptr, std::vector<std::size_t>{}},
        {R"({"pages": [1, "2"]})", "bad page \"2\""},
        {R"({"pages": true})", "bad `pages`: true"},
        {R"({"pages": {"a": 1}})", "bad `pages`: {\"a\":1}"},
        {R"({"pages": null})", nullptr},
        {R"({"pages": "2-3"})", nullptr, std::vector<std::size_t>{1, 2}},
        {R"({"pages": "7"})", "page 7 does not exist"},
        {R"({"pages": "3-1"})", "bad page range `3-1`"},
        {R"({"pages": 9, "standard": "x5"})", "bad page 9"},
        {R"({"standard": "x5"})", "unknown standard `x5` (none, x4, a2b)"},
    };
    for (const Case& c : cases) {
        auto r = ex::options(params(c.p), 5);
        if (c.error) {
            ASSERT_FALSE(r) << c.p;
            EXPECT_EQ(r.error().message(), fmt::format("invalid parameters for `file.exportPdf`: {}", c.error)) << c.p;
        } else {
            ASSERT_TRUE(r) << c.p << ": " << r.error().message();
            EXPECT_EQ(r->pages, c.pages) << c.p;
        }
    }

    auto marks = [](const char* p) { return ex::options(params(p), 5)->marks; };
    const pdf::PrinterMarks crop_only = marks(R"({"marks": {"crop": true, "bleed": 1}})");
    EXPECT_TRUE(crop_only.crop);
    EXPECT_FALSE(crop_only.bleed || crop_only.page_info);
    EXPECT_EQ(crop_only.weight, 0.25);
    EXPECT_EQ(crop_only.offset, 6.0);
    const pdf::PrinterMarks weight_only = marks(R"({"marks": {"weight": 1}})");
    EXPECT_FALSE(weight_only.crop || weight_only.bleed || weight_only.page_info);
    EXPECT_EQ(weight_only.weight, 1.0);
    const pdf::PrinterMarks all = marks(R"({"marks": true})");
    EXPECT_TRUE(all.crop && all.bleed && all.page_info);
    EXPECT_FALSE(marks(R"({"marks": "yes"})").crop);

    auto standard = [](const char* p) { return ex::options(params(p), 5)->standard; };
    EXPECT_EQ(standard(R"({"standard": "PDF/X-4"})"), pdf::Standard::X4);
    EXPECT_EQ(standard(R"({"standard": "pdf-x-4:2010"})"), pdf::Standard::X4);
    EXPECT_EQ(standard(R"({"standard": "PDF/A-2b"})"), pdf::Standard::A2b);
    EXPECT_EQ(standard(R"({"standard": 4})"), pdf::Standard::None);

    auto texts = ex::options(params(R"({"title": 12, "author": "Ann", "tagged": true, "spreads": 1})"), 5);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->title, std::nullopt);
    EXPECT_EQ(texts->author, "Ann");
    EXPECT_TRUE(texts->tagged);
    EXPECT_FALSE(texts->spreads);
    EXPECT_TRUE(texts->compress_streams);
    EXPECT_FALSE(ex::options(params("[1]"), 5)->pages);
}

TEST(ExportOptions, Flatten) {
    struct Case {
        const char* p;
        std::optional<double> ppi;
        bool ok = true;
    };
    const Case cases[] = {
        {R"({})", std::nullopt},
        {R"({"flatten": null})", std::nullopt},
        {R"({"flatten": false})", std::nullopt},
        {R"({"flatten": true})", 300.0},
        {R"({"flatten": "high"})", 300.0},
        {R"({"flatten": "medium"})", 150.0},
        {R"({"flatten": "low"})", 72.0},
        {R"({"flatten": 36})", 36.0},
        {R"({"flatten": 1200})", 1200.0},
        {R"({"flatten": 35.9})", std::nullopt, false},
        {R"({"flatten": 1201})", std::nullopt, false},
        {R"({"flatten": "ultra"})", std::nullopt, false},
        {R"({"flatten": []})", std::nullopt, false},
        {R"({"flatten": {}})", std::nullopt, false},
    };
    for (const Case& c : cases) {
        auto r = ex::flatten_ppi(params(c.p));
        ASSERT_EQ(bool(r), c.ok) << c.p;
        if (r) EXPECT_EQ(*r, c.ppi) << c.p;
        else
            EXPECT_EQ(r.error().message(),
                      "invalid parameters for `file.exportPdf`: `flatten`: high|medium|low or 36–1200 ppi");
    }
}

// ---- shared readers and the writer

TEST(ExportReaders, FirstPageRef) {
    auto ref = [](std::string_view text) {
        return ex::first_page_ref({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
    EXPECT_EQ(ref("<</Type/Pages/Kids[12 0 R 15 0 R]/Count 2>>"), 12u);
    EXPECT_EQ(ref("/Kids[ \n+7 0 R]"), 7u);
    EXPECT_EQ(ref("/Kids[\xC2\xA0 9 0 R]"), 9u);  // Unicode white space too
    EXPECT_EQ(ref("<</Type/Pages/Count 0>>"), std::nullopt);
    EXPECT_EQ(ref("/Kids["), std::nullopt);
    EXPECT_EQ(ref("/Kids[]"), std::nullopt);
    EXPECT_EQ(ref("/Kids[99999999999999999999 0 R]"), std::nullopt);
    EXPECT_EQ(ref("/Kids[\xFF 0 R]"), std::nullopt);
}

TEST(ExportWriter, ReplacesWholeOrNotAtAll) {
    const auto path = scratch("out.bin");
    const std::vector<std::uint8_t> first(100, 'a');
    ASSERT_TRUE(ex::write_file(path.string(), first));
    EXPECT_EQ(slurp(path), std::string(100, 'a'));
    const std::vector<std::uint8_t> second = {'b', 'c'};
    ASSERT_TRUE(ex::write_file(path.string(), second));
    EXPECT_EQ(slurp(path), "bc");

    const auto missing = scratch("no/such/folder/out.pdf");
    auto r = ex::write_file(missing.string(), second);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), fmt::format("{}: No such file or directory", missing.string()));

    // A write that fails half way (here the file-size limit) leaves the old file whole and no
    // temporary file behind.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto failed = ex::write_file(path.string(), first);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), fmt::format("{}: File too large", path.string()));
    EXPECT_EQ(slurp(path), "bc");
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
        EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
}

TEST(ExportReaders, PageText) {
    compose::Cache cache;
    doc::Document d = document(2, true);
    const doc::StoryId id = d.stories.begin()->first;
    {
        // "Hello", then a paragraph holding only a table's mark.
        doc::Story& story = doc::make_mut(d.stories[id]);
        story.text = "Hello\n\xEE\x80\x89";
        story.paras = {doc::ParaFormat{}, doc::ParaFormat{"[Basic Paragraph]", {}, {}, 1}};
        story.chars = {doc::CharRun{story.text.size(), {}}};
        story.tables[1] = std::make_shared<doc::Table>(
            doc::Table::from_strings(1, {{"cell"}}, doc::ParaFormat{}, doc::CharFormat{}, 100));
    }
    // The table's cell follows the line that holds it.
    EXPECT_EQ(ex::page_text(d, cache, 0), "Hello\ncell\n");
    EXPECT_EQ(ex::page_text(d, cache, 1), "");
    EXPECT_EQ(ex::page_text(d, cache, 7), "");
}

// ---- documents for the preparations

doc::Item& top(doc::Document& d, std::size_t spread, std::size_t index) {
    return doc::make_mut(doc::make_mut(d.spreads.mut(spread)).items[index]);
}

// A rectangle 100..200 with a drop shadow (size 5, distance 7) and a stroke of weight 1.
doc::Document shadowed() {
    doc::Document d = document();
    add_box(d);
    doc::Item& box = top(d, 0, d.spreads[0]->items.size() - 1);
    box.effects.dropShadow.on = true;
    box.effects.dropShadow.size = 5;
    box.effects.dropShadow.distance = 7;
    box.stroke.weight = 1;
    box.altText = "a box";
    return d;
}

const doc::Graphic* graphic_of(const doc::Item& item) { return item.content.graphic(); }

geom::Rect path_box(const doc::Item& item) { return *item.path.bounds(); }

TEST(ExportPrepare, ShadowedRectangleGrowsByItsReach) {
    compose::Cache cache;
    const DocPtr source = std::make_shared<const doc::Document>(shadowed());
    const doc::ItemId box = source->spreads[0]->items.back()->id;

    const ex::Prepared flat = ex::flatten(source, cache, 72);
    EXPECT_EQ(flat.images, 1u);
    const doc::Item& region = *flat.doc->spreads[0]->items.back();
    ASSERT_TRUE(graphic_of(region));
    EXPECT_EQ(path_box(region), (geom::Rect{82, 82, 218, 218}));
    const doc::Asset& flat_asset = *flat.doc->assets.at(graphic_of(region)->asset);
    EXPECT_EQ(flat_asset.name, fmt::format("flattened-{}.png", flat_asset.id.value));
    EXPECT_EQ(flat_asset.pixels, (std::array<std::uint32_t, 2>{136, 136}));
    EXPECT_EQ(flat.doc->item(box), nullptr);

    const ex::Prepared fx = ex::rasterize_where(source, cache, ex::rasterize_effects);
    EXPECT_EQ(fx.images, 1u);
    const doc::Item& image = *fx.doc->spreads[0]->items.back();
    ASSERT_TRUE(graphic_of(image));
    EXPECT_EQ(path_box(image), (geom::Rect{81, 81, 219, 219}));
    EXPECT_EQ(image.altText, "a box");
    const doc::Asset& asset = *fx.doc->assets.at(graphic_of(image)->asset);
    EXPECT_EQ(asset.name, fmt::format("effects-{}.png", asset.id.value));
    EXPECT_EQ(asset.mime, "image/png");
    EXPECT_EQ(asset.pixels, (std::array<std::uint32_t, 2>{575, 575}));
    EXPECT_EQ(graphic_of(image)->xf, geom::Affine::translate({81, 81}) * geom::Affine::scale(0.24));
    EXPECT_EQ(fx.doc->nextId, source->nextId + 2);
    // The source document is the one given, untouched.
    EXPECT_TRUE(source->item(box));
    EXPECT_EQ(source->assets.size(), 0u);
}

TEST(ExportPrepare, WhatEachStepTakes) {
    compose::Cache cache;
    // Half opacity: not a soft effect, but transparency.
    doc::Document half = document();
    add_box(half);
    top(half, 0, 0).opacity = 0.5f;
    // A bounds that is not finite stays a vector.
    add_box(half, 0, {0, 0, 10, 10});
    doc::Item& wild = top(half, 0, 1);
    wild.opacity = 0.5f;
    wild.effects.dropShadow.on = true;
    wild.xf = geom::Affine::scale(std::numeric_limits<double>::infinity());
    const DocPtr source = std::make_shared<const doc::Document>(std::move(half));

    const ex::Prepared fx = ex::rasterize_where(source, cache, ex::rasterize_effects);
    EXPECT_EQ(fx.images, 0u);
    const ex::Prepared flat = ex::flatten(source, cache, 36);
    EXPECT_EQ(flat.images, 1u);
    EXPECT_TRUE(graphic_of(*flat.doc->spreads[0]->items[0]));
    EXPECT_EQ(flat.doc->spreads[0]->items[1]->id, source->spreads[0]->items[1]->id);

    // Nothing to do: no copy, the document itself goes on.
    const DocPtr plain = std::make_shared<const doc::Document>(document());
    EXPECT_EQ(ex::rasterize_where(plain, cache, ex::rasterize_effects).doc, plain);
    EXPECT_EQ(ex::rasterize_placed_pdfs(plain).doc, plain);
}

TEST(ExportPrepare, ThreadedFrameStaysBeneathItsRegion) {
    compose::Cache cache;
    doc::Document d = document(2, true);
    ASSERT_TRUE(d.set_story_text(d.stories.begin()->first, "Text that flows."));
    doc::Item& frame = top(d, 0, 0);
    frame.effects.dropShadow.on = true;
    const doc::ItemId id = frame.id;
    const DocPtr source = std::make_shared<const doc::Document>(std::move(d));

    EXPECT_EQ(ex::rasterize_where(source, cache, ex::rasterize_effects).images, 0u);
    const ex::Prepared flat = ex::flatten(source, cache, 72);
    EXPECT_EQ(flat.images, 1u);
    const auto& items = flat.doc->spreads[0]->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->id, id);
    EXPECT_TRUE(graphic_of(*items[1]));
}

// A document whose pages show parent spread "A" holding a half-transparent item.
doc::Document transparent_parent(double page_side, bool frames = false) {
    doc::NewDocument nd;
    nd.primaryTextFrame = frames;
    nd.pages = 2;
    nd.facingPages = false;
    nd.width = nd.height = page_side;
    doc::Document d = doc::Document::new_(nd);
    doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                     geom::shapes::rectangle({10, 10, 50, 50}));
    item.opacity = 0.5f;
    EXPECT_TRUE(d.insert_item(doc::SpreadRef::parent(0), std::move(item)));
    add_box(d, 1);
    return d;
}

TEST(ExportPrepare, ParentTransparencyFlattensWholePages) {
    compose::Cache cache;
    const DocPtr source = std::make_shared<const doc::Document>(transparent_parent(100));
    const ex::Prepared flat = ex::flatten(source, cache, 72);
    EXPECT_EQ(flat.images, 2u);
    EXPECT_TRUE(flat.warnings.empty());
    for (std::size_t s = 0; s < 2; ++s) {
        const doc::Spread& spread = *flat.doc->spreads[s];
        ASSERT_EQ(spread.items.size(), 1u);
        EXPECT_FALSE(spread.pages[0].showParentItems);
        EXPECT_EQ(path_box(*spread.items[0]), (geom::Rect{0, 0, 100, 100}));
        EXPECT_EQ(flat.doc->assets.at(graphic_of(*spread.items[0])->asset)->pixels,
                  (std::array<std::uint32_t, 2>{100, 100}));
    }

    // Pages too large to render at that resolution: the spreads stay as they were.
    const DocPtr huge = std::make_shared<const doc::Document>(transparent_parent(5000));
    const ex::Prepared kept = ex::flatten(huge, cache, 1200);
    EXPECT_EQ(kept.images, 0u);
    EXPECT_EQ(kept.warnings, (std::vector<std::string>{
                                 "transparency flattening skipped on spread 1 (a page is too large to render)",
                                 "transparency flattening skipped on spread 2 (a page is too large to render)"}));
    // The same, each as its template and the spread's number, for the interface to translate.
    ASSERT_EQ(kept.reasons.size(), 2u);
    EXPECT_EQ(kept.reasons[1],
              Said("transparency flattening skipped on spread {} (a page is too large to render)", {"2"}));
    EXPECT_EQ(kept.doc->spreads[1]->items.size(), huge->spreads[1]->items.size());
    EXPECT_TRUE(kept.doc->spreads[0]->pages[0].showParentItems);
}

// A graphic frame showing `bytes` as a placed file of `width` × `height`, with a hidden layer.
doc::ItemId place(doc::Document& d, std::vector<std::uint8_t> bytes, std::string name, double width, double height) {
    const doc::AssetId asset{++d.nextId};
    auto a = std::make_shared<doc::Asset>();
    a->id = asset;
    a->name = std::move(name);
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    d.assets[asset] = a;
    const doc::ItemId id = add_box(d, 0, {0, 0, width, height});
    doc::Item& item = *d.item_mut(id);
    doc::Graphic g;
    g.asset = asset;
    g.size = {width, height};
    item.content = g;
    item.pdfHiddenLayers = {"Images"};
    return id;
}

TEST(ExportPrepare, PlacedPdfWithHiddenLayer) {
    const pdf_builder::File f = pdf_builder::two_layers();

    doc::Document d = document();
    const doc::ItemId pdf_item = place(d, f.bytes(), "art.pdf", 20, 10);
    const doc::ItemId png_item =
        place(d,
              format::base64_decode(
                  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="),
              "dot.png", 1, 1);
    const DocPtr source = std::make_shared<const doc::Document>(std::move(d));
    const ex::Prepared placed = ex::rasterize_placed_pdfs(source);
    EXPECT_EQ(placed.images, 1u);
    const doc::Asset& made = *placed.doc->assets.at(graphic_of(*placed.doc->item(pdf_item))->asset);
    EXPECT_EQ(made.name, "art.pdf.png");
    EXPECT_EQ(made.mime, "image/png");
    // 20 pt at 300 ppi is 83 px, raised to the 64 px floor only below it.
    ASSERT_TRUE(made.pixels);
    EXPECT_EQ((*made.pixels)[0], 83u);
    EXPECT_EQ(graphic_of(*placed.doc->item(png_item))->asset, graphic_of(*source->item(png_item))->asset);
}

// ---- the command

struct ExportPdf : ::testing::Test {
    Session s;
    DocState* st = nullptr;
    void open(doc::Document d) {
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    EngineResult<json::Value> run(const std::string& p) { return s.execute("file.exportPdf", params(p.c_str())); }
};

TEST_F(ExportPdf, ResultShapesAndTheDocumentUnchanged) {
    // The shadowed box in a knockout group with the shadow: a group prints as a picture of
    // itself, named as the Layers panel names it.
    doc::Document d = shadowed();
    const doc::Item box = *d.spreads[0]->items.back();
    doc::Content::Group members;
    members.items.push_back(*d.remove_item(box.id));
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, box.layer, doc::Shape::Group, {});
    group.content = doc::Content(std::move(members));
    group.knockout = true;
    group.effects = box.effects;
    group.stroke.weight = 1;
    ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(group)));
    const std::string named = "<group> (page 1)";
    open(std::move(d));
    const DocPtr before = st->doc;
    const std::uint64_t version = st->version;

    auto inline_ = run(R"({"title": "T"})");
    ASSERT_TRUE(inline_) << inline_.error().message();
    EXPECT_EQ(inline_->size(), 5u);
    const std::vector<std::uint8_t> bytes = format::base64_decode((*inline_)["base64"].get<std::string>());
    EXPECT_EQ((*inline_)["bytes"], bytes.size());
    EXPECT_EQ((*inline_)["pages"], 1);
    EXPECT_EQ((*inline_)["warnings"],
              json::Value::array({"1 object(s) with soft effects (inner shadows and glows, feathers, bevels, satin) or "
                                  "knockout groups exported as images: " +
                                  named}));
    // The same warning as its template and values, for the interface to translate.
    EXPECT_EQ((*inline_)["warningReasons"],
              json::Value::array({{{"args", {"1", named}},
                                   {"key",
                                    "{} object(s) with soft effects (inner shadows and glows, feathers, bevels, satin) "
                                    "or knockout groups exported as images: {}"}}}));

    const auto path = scratch("shadow.pdf");
    auto written = run(fmt::format(R"({{"path": "{}", "flatten": "low"}})", path.string()));
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ((*written)["path"], path.string());
    EXPECT_FALSE(written->contains("base64"));
    EXPECT_EQ((*written)["bytes"], std::filesystem::file_size(path));
    EXPECT_EQ((*written)["warnings"], json::Value::array({"transparency flattened: 1 region(s) rasterised"}));
    EXPECT_EQ(shell(fmt::format("qpdf --check '{}'", path.string())).second, 0);
    // The flattened region at 72 ppi: one image of 136 × 136 pixels.
    const std::string list = shell(fmt::format("pdfimages -list '{}'", path.string())).first;
    EXPECT_NE(list.find(" 136   136 "), std::string::npos) << list;

    EXPECT_EQ(st->doc, before);
    EXPECT_EQ(st->version, version);
    EXPECT_TRUE(st->history.undo.empty());
}

// Right-to-left paragraphs in DejaVu Sans, one frame each, 80 points apart from `top` on page 1;
// the top of the next frame.
double add_rtl_lines(doc::Document& d, const std::vector<std::string>& lines, double top = 36) {
    doc::ParaFormat format;
    format.para.mut().direction = doc::TextDirection::RightToLeft;
    format.chars.mut().fontFamily = "DejaVu Sans";
    format.chars.mut().fontStyle = "Book";
    for (const auto& line : lines) {
        EXPECT_TRUE(
            d.add_text_frame(doc::SpreadRef::doc(0), {36, top, 400, top + 60}, d.layers.front().id, line, format));
        top += 80;
    }
    return top;
}

// pdftotext's text without the direction marks poppler puts around right-to-left text and those
// the file gives it to place the spaces around numbers: no part of the text.
std::string extracted(const std::filesystem::path& pdf, std::string_view mode) {
    std::string text = shell(fmt::format("pdftotext {} '{}' -", mode, pdf.string())).first;
    for (const std::string_view mark : {"\u202A", "\u202B", "\u202C", "\u200F", "\u200E"})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
    return text;
}

// Right-to-left text extracts in the order it is read, as search, copy and screen readers need
// it: an Arabic line comes out as typed, word by word and letter by letter (a ligature among
// them), in raw order and in reading order alike, and so does a word whose vowel marks stand
// above or below its letters (a mark's own height does not cut the word in two).
TEST_F(ExportPdf, ArabicTextExtractsInLogicalOrder) {
    doc::Document d = document(1);
    const std::vector<std::string> lines = {
        "\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 \u0643\u062A\u0627\u0628",
        "\u0628\u064E\u0627\u0628",  // a fatha over the first letter
        // kasra and fatha, a shadda with its fatha, tanwin: marks above and below, stacked
        "\u0643\u0650\u062A\u064E\u0627\u0628\u064C \u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F\u064D",
    };
    add_rtl_lines(d, lines);
    open(std::move(d));
    const auto path = scratch("arabic.pdf");
    auto r = run(fmt::format(R"({{"path": "{}"}})", path.string()));
    ASSERT_TRUE(r) << r.error().message();
    for (const char* mode : {"-raw", ""}) {
        const std::string text = extracted(path, mode);
        for (const auto& line : lines) EXPECT_NE(text.find(line), std::string::npos) << mode << ": " << text;
    }
}

// The letters a reader takes from a PDF, in order of code point: white space and the direction
// marks readers put around right-to-left text left out, so that readers which give a line in
// visual order and those which give it in logical order compare alike.
std::u32string letters(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = json::utf8::next(text, i);
        if (json::utf8::is_white_space(c) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || c == 0x0C)
            continue;
        out.push_back(c);
    }
    std::ranges::sort(out);
    return out;
}

// Every glyph extracts as the text it was typed for, in every reader, whatever it was drawn for
// before: a final rāʾ first drawn under a shadda, Arabic-Indic digit glyphs drawn for typed
// European digits (an Arabic line shows them so) and for typed Arabic-Indic ones, a "q" first
// drawn with a combining accent. Readers that go by the fonts' maps (mutool, Ghostscript) read
// what pdftotext, which also reads actual text, reads; ligatures (lām-alif, "ffi") too, but for
// Ghostscript, which garbles every producer's ligatures.
TEST_F(ExportPdf, EveryGlyphExtractsAsItself) {
    const struct {
        std::string arabic, latin;
        bool ligatures;
    } texts[] = {
        // Drawn left to right: the last word first, then the European digits, then the others.
        {"\u064A\u0646\u0627\u064A\u0631 \u0663\u0660\u0660 300 \u0645\u0631\u0651", "q\u0301 quick aquatic", false},
        {"\u0627\u0644\u0644\u0627\u0639\u0628 \u0644\u0623\u0646", "office affine", true},
    };
    for (const auto& t : texts) {
        doc::Document d = document(1);
        const double top = add_rtl_lines(d, {t.arabic});
        ASSERT_TRUE(
            d.add_text_frame(doc::SpreadRef::doc(0), {36, top, 400, top + 60}, d.layers.front().id, t.latin, {}));
        open(std::move(d));
        const auto path = scratch(t.ligatures ? "glyph-ligatures.pdf" : "glyph-texts.pdf");
        auto r = run(fmt::format(R"({{"path": "{}"}})", path.string()));
        ASSERT_TRUE(r) << r.error().message();
        const std::u32string typed = letters(t.arabic + t.latin);
        const struct {
            const char* reader;
            std::string command;
        } readers[] = {
            {"pdftotext", fmt::format("pdftotext '{}' -", path.string())},
            {"mutool", fmt::format("mutool draw -q -F txt -o - '{}'", path.string())},
            {"txtwrite",
             fmt::format("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- '{}'", path.string())},
        };
        for (const auto& reader : readers) {
            if (t.ligatures && reader.reader == std::string_view("txtwrite")) continue;
            const auto [text, status] = shell(reader.command);
            ASSERT_EQ(status, 0) << reader.reader << ": " << text;
            EXPECT_EQ(letters(text), typed) << reader.reader << ": " << text;
        }
    }
}

// The actual texts of the file's structure elements, in the order of their objects, as qpdf
// reads them (a text string as "u:" and its characters).
std::vector<std::string> element_actual_texts(const std::filesystem::path& pdf) {
    const auto json =
        nlohmann::json::parse(shell(fmt::format("qpdf --json=2 --json-key=qpdf '{}'", pdf.string())).first);
    std::vector<std::pair<int, std::string>> found;
    for (const auto& [key, object] : json["qpdf"][1].items()) {
        if (!key.starts_with("obj:") || !object.contains("value") || !object["value"].is_object()) continue;
        const auto& value = object["value"];
        if (value.value("/Type", "") != "/StructElem" || !value.contains("/ActualText")) continue;
        std::string text = value["/ActualText"].get<std::string>();
        if (text.starts_with("u:")) text.erase(0, 2);
        found.emplace_back(std::stoi(key.substr(4)), std::move(text));
    }
    std::ranges::sort(found);
    std::vector<std::string> out;
    for (auto& [number, text] : found) out.push_back(std::move(text));
    return out;
}

// The actual texts of the page content's spans, in content order, decoded from UTF-16.
std::vector<std::string> span_actual_texts(const std::filesystem::path& pdf) {
    const auto plain = pdf.string() + ".qdf";
    EXPECT_EQ(shell(fmt::format("qpdf --qdf --object-streams=disable '{}' '{}'", pdf.string(), plain)).second, 0);
    const std::string file = slurp(plain);
    std::vector<std::string> out;
    static const std::regex span(R"(/Span\s*<<\s*/ActualText\s*<[Ff][Ee][Ff][Ff]([0-9A-Fa-f]*)>)");
    for (auto m = std::sregex_iterator(file.begin(), file.end(), span); m != std::sregex_iterator(); ++m) {
        const std::string hex = (*m)[1].str();
        std::vector<char32_t> units;
        for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) units.push_back(std::stoul(hex.substr(i, 4), nullptr, 16));
        std::string text;
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            json::utf8::append(text, c);
        }
        out.push_back(std::move(text));
    }
    return out;
}

// Right-to-left lines with digits and a left-to-right name, Arabic and Hebrew, in a tagged file:
// the structure element of each paragraph holds the text as the story stores it (typed order,
// the digits in their place), which readers that go by the structure read out; a left-to-right
// paragraph needs none; generated text (a page number) is said where its mark stands. Each
// line's run holds the same text as its actual text, tagged or not. On a page mostly right to
// left, poppler's reading mode gives the lines as written, spaces around the numbers and the name
// in place, and its raw mode, which follows the drawing, the words in the order written, a
// stretch of the other direction on a line of its own. On a page mostly left to right both its
// modes give each line as written.
TEST_F(ExportPdf, RightToLeftParagraphsCarryTheirStoredText) {
    doc::Document d = document(1);
    const std::vector<std::string> lines = {
        "\u0639\u062F\u062F \u0627\u0644\u0637\u0644\u0627\u0628 25 \u0641\u064A \u0627\u0644\u0635\u0641",
        "\u05D9\u05E9 12 \u05EA\u05DC\u05DE\u05D9\u05D3\u05D9\u05DD \u05D1\u05DB\u05D9\u05EA\u05D4",
        // a left-to-right name of two words between Hebrew words
        "\u05D4\u05E1\u05E4\u05E8 Les Misérables \u05E2\u05DC \u05D4\u05E9\u05D5\u05DC\u05D7\u05DF",
    };
    const double top = add_rtl_lines(d, lines);
    ASSERT_TRUE(
        d.add_text_frame(doc::SpreadRef::doc(0), {36, top, 400, top + 60}, d.layers.front().id, "Total 37", {}));
    const std::string page = "\u05E2\u05DE\u05D5\u05D3 ";  // "page", then the page number's mark
    add_rtl_lines(d, {page + "\uE000"}, top + 80);
    open(std::move(d));
    const auto path = scratch("rtl-digits.pdf");
    auto r = run(fmt::format(R"({{"path": "{}", "tagged": true}})", path.string()));
    ASSERT_TRUE(r) << r.error().message();
    std::vector<std::string> actual = lines;
    actual.push_back(page + "1");
    EXPECT_EQ(element_actual_texts(path), actual);
    // Each line's run says its text as stored, tagged or not, around what poppler reads.
    const auto untagged = scratch("rtl-digits-untagged.pdf");
    ASSERT_TRUE(run(fmt::format(R"({{"path": "{}"}})", untagged.string())));
    for (const auto& file : {path, untagged}) {
        const auto spans = span_actual_texts(file);
        for (const auto& line : actual)
            EXPECT_NE(std::ranges::find(spans, line), spans.end()) << file << ": " << ::testing::PrintToString(spans);
    }

    const std::string reading = extracted(path, "");
    for (const auto& line : lines) EXPECT_NE(reading.find(line), std::string::npos) << reading;
    const std::string raw = extracted(path, "-raw");
    std::size_t read = 0;  // where the last word was found
    for (const auto& line : lines)
        for (const auto piece : std::views::split(line, ' ')) {
            const std::string_view word(piece.begin(), piece.end());
            const std::size_t at = raw.find(word, read);
            ASSERT_NE(at, std::string::npos) << word << " after " << read << " in " << raw;
            read = at + word.size();
        }

    // Among French paragraphs, on a page poppler reads left to right, both its orders give each
    // line as written.
    doc::Document french = document(1);
    const double below = add_rtl_lines(french, lines);
    ASSERT_TRUE(french.add_text_frame(
        doc::SpreadRef::doc(0), {36, below, 500, below + 200}, french.layers.front().id,
        "Le programme de la fête de l’école, avec les horaires de chaque classe et les noms des élèves", {}));
    open(std::move(french));
    const auto among = scratch("rtl-among-french.pdf");
    ASSERT_TRUE(run(fmt::format(R"({{"path": "{}"}})", among.string())));
    for (const char* mode : {"", "-raw"}) {
        const std::string text = extracted(among, mode);
        for (const auto& line : lines) EXPECT_NE(text.find(line), std::string::npos) << mode << ": " << text;
    }
    const auto spans = span_actual_texts(among);
    for (const auto& line : lines)
        EXPECT_NE(std::ranges::find(spans, line), spans.end()) << ::testing::PrintToString(spans);
}

// The objects of a PDF as qpdf reads them, by object number.
std::map<int, nlohmann::json> pdf_objects(const std::filesystem::path& pdf) {
    const auto json =
        nlohmann::json::parse(shell(fmt::format("qpdf --json=2 --json-key=qpdf '{}'", pdf.string())).first);
    std::map<int, nlohmann::json> out;
    for (const auto& [key, object] : json["qpdf"][1].items())
        if (key.starts_with("obj:") && object.contains("value")) out[std::stoi(key.substr(4))] = object["value"];
    return out;
}

// The object number of a reference "12 0 R"; 0 for anything else.
int ref_number(const nlohmann::json& v) { return v.is_string() ? std::atoi(v.get<std::string>().c_str()) : 0; }

// A tagged PDF of a French document says its language and that of its Arabic paragraph; a
// picture across a spread is one Figure with its alternative text, on the page showing most of
// it, and a picture in the text one in its paragraph; a table's text is a Table of rows of head
// and data cells; a footnote's and an endnote's text is a Note in the paragraph of its
// reference. Nothing but the Arabic paragraph carries a language of its own.
TEST_F(ExportPdf, TaggedStructureSaysLanguagesTablesNotesAndFigures) {
    doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = true;
    doc::Document d = doc::Document::new_(nd);
    // A French document: its default paragraphs (the endnotes' heading among them) are French.
    for (auto& style : d.styles_mut().paragraph)
        if (style.name == "[Basic Paragraph]") style.chars.language = "French";
    doc::ParaFormat french;
    french.chars.mut().language = "French";
    auto body = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 400, 500}, d.layers.front().id,
                                 "Le programme de la f\u00EAte de l\u2019\u00E9cole", french);
    ASSERT_TRUE(body);
    // The picture files: a dot.
    const doc::AssetId asset{++d.nextId};
    auto a = std::make_shared<doc::Asset>();
    a->id = asset;
    a->name = "atelier.png";
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(format::base64_decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="));
    d.assets[asset] = a;
    doc::Graphic g;
    g.asset = asset;
    g.size = {300, 200};
    doc::Story& story = *d.story_mut(body->second);
    doc::AnchoredObject logo = doc::AnchoredObject::default_();
    logo.item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                geom::shapes::rectangle({0, 0, 30, 20}));
    logo.item.content = g;
    logo.item.altText = "Logo de l\u2019\u00E9cole";
    story.insert_object(story.text.size(), logo);
    story.insert_note(story.text.size(), "Une note de bas de page", french);
    story.insert(story.text.size(), "\n");
    doc::Table table = engine::testing::grid(++d.nextId, {{"Heure", "Atelier"}, {"9 h", "Sciences"}});
    table.rows[0].kind = doc::RowKind::Header;
    story.insert_table(story.text.size(), std::move(table));
    doc::ParaFormat arabic;
    arabic.para.mut().direction = doc::TextDirection::RightToLeft;
    arabic.chars.mut().fontFamily = "DejaVu Sans";
    arabic.chars.mut().fontStyle = "Book";
    arabic.chars.mut().language = "Arabic";
    ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::doc(0), {36, 520, 400, 600}, d.layers.front().id,
                                 "\u0639\u062F\u062F \u0627\u0644\u0637\u0644\u0627\u0628", arabic));
    // The picture on the spread: a third on page 2, two thirds on page 3.
    const double gutter = d.spreads[1]->pages[1].x;
    const doc::ItemId picture = add_box(d, 1, {gutter - 100, 100, gutter + 200, 300});
    d.item_mut(picture)->content = g;
    d.item_mut(picture)->altText = "Atelier de sciences au laboratoire";
    open(std::move(d));
    // An endnote after "Le": its frame goes on a new last page.
    st->selection.text = doc::TextSel{body->second, 2, 2, body->first, std::nullopt};
    const auto endnote = s.execute("endnote.insert", params(R"({"text": "Une note de fin"})"));
    ASSERT_TRUE(endnote) << endnote.error().message();
    const auto path = scratch("tagged-structure.pdf");
    auto r = run(fmt::format(R"({{"path": "{}", "tagged": true}})", path.string()));
    ASSERT_TRUE(r) << r.error().message();

    const auto objects = pdf_objects(path);
    std::vector<int> pages;
    std::map<std::string, std::vector<int>> by_role;
    for (const auto& [number, value] : objects) {
        if (!value.is_object()) continue;
        if (value.value("/Type", "") == "/Page") pages.push_back(number);
        if (value.value("/Type", "") == "/StructElem") by_role[value.value("/S", "")].push_back(number);
        if (value.value("/Type", "") == "/Catalog") {
            EXPECT_EQ(value.value("/Lang", ""), "u:fr");
        }
    }
    ASSERT_EQ(pages.size(), 4u);
    const auto element = [&](int n) -> const nlohmann::json& { return objects.at(n); };
    const auto role_of = [&](const nlohmann::json& ref) { return element(ref_number(ref)).value("/S", ""); };
    // Languages: the Arabic paragraph alone.
    std::vector<std::string> languages;
    for (const auto& [role, numbers] : by_role)
        for (int n : numbers)
            if (element(n).contains("/Lang")) languages.push_back(role + " " + element(n)["/Lang"].get<std::string>());
    EXPECT_EQ(languages, std::vector<std::string>{"/P u:ar"});
    // Two Figures, each with its text: the spread's, its content on the third page (the pages
    // are numbered in page order), and the one in the text, in its paragraph on the first.
    std::map<std::string, const nlohmann::json*> figures;
    for (int n : by_role["/Figure"]) figures[element(n).value("/Alt", "")] = &element(n);
    ASSERT_EQ(figures.size(), 2u);
    std::ranges::sort(pages);
    const auto* spread = figures["u:Atelier de sciences au laboratoire"];
    const auto* inline_ = figures["u:Logo de l\u2019\u00E9cole"];
    ASSERT_TRUE(spread && inline_);
    ASSERT_EQ((*spread)["/K"].size(), 1u);
    EXPECT_EQ(ref_number((*spread)["/K"][0]["/Pg"]), pages[2]);
    ASSERT_EQ((*inline_)["/K"].size(), 1u);
    EXPECT_EQ(ref_number((*inline_)["/K"][0]["/Pg"]), pages[0]);
    EXPECT_EQ(role_of((*inline_)["/P"]), "/P");
    // The table: two rows, the first of head cells, each cell holding marked content.
    ASSERT_EQ(by_role["/Table"].size(), 1u);
    const auto& rows = element(by_role["/Table"][0])["/K"];
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(role_of(rows[r]), "/TR");
        const auto& cells = element(ref_number(rows[r]))["/K"];
        ASSERT_EQ(cells.size(), 2u) << r;
        for (const auto& cell : cells) {
            EXPECT_EQ(role_of(cell), r == 0 ? "/TH" : "/TD") << r;
            const auto& kids = element(ref_number(cell))["/K"];
            ASSERT_FALSE(kids.empty()) << r;
            EXPECT_EQ(kids[0].value("/Type", ""), "/MCR") << r;
        }
    }
    // The notes, footnote and endnote: marked content of their own, each in the paragraph of
    // its reference, the body's first.
    ASSERT_EQ(by_role["/Note"].size(), 2u);
    for (int n : by_role["/Note"]) {
        const auto& note = element(n);
        EXPECT_FALSE(note["/K"].empty());
        EXPECT_EQ(role_of(note["/P"]), "/P");
        EXPECT_EQ(ref_number(note["/P"]), ref_number(inline_->at("/P")));
    }
    EXPECT_EQ(shell(fmt::format("qpdf --check '{}'", path.string())).second, 0);
}

TEST_F(ExportPdf, FlattenedParentPagesWithThreadedText) {
    doc::Document d = transparent_parent(300, true);
    ASSERT_TRUE(d.set_story_text(d.stories.begin()->first, std::string(2000, 'x')));
    open(std::move(d));
    const auto path = scratch("parent.pdf");
    auto r = run(fmt::format(R"({{"path": "{}", "flatten": 36}})", path.string()));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["pages"], 2);
    EXPECT_EQ((*r)["warnings"], json::Value::array({"transparency flattened: 2 region(s) rasterised"}));
    EXPECT_EQ(shell(fmt::format("qpdf --check '{}'", path.string())).second, 0);
    EXPECT_EQ(shell(fmt::format("pdftotext '{}' -", path.string())).first.find('x'), std::string::npos);
}

TEST_F(ExportPdf, UpdatesInOrderAndViewerErrors) {
    doc::Document d = document(2);
    add_box(d);
    doc::make_mut(doc::make_mut(d.spreads.mut(0)).items[0]).opacity = 0.5f;
    doc::PageTransition fade;
    doc::make_mut(d.spreads.mut(1)).pages[0].transition = fade;
    open(std::move(d));

    const auto path = scratch("updates.pdf");
    auto r = run(fmt::format(R"({{"path": "{}", "view": "fitWidth", "fullScreen": true, "bookmarksPanel": true,
                                 "pageLayout": "twoUp", "advanceSeconds": 5}})",
                             path.string()));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["warnings"], json::Value::array());
    const std::string file = slurp(path);
    EXPECT_EQ(shell(fmt::format("qpdf --check '{}'", path.string())).second, 0);
    const std::size_t group = file.find("/Group<</Type/Group");
    const std::size_t catalog = file.find("/PageMode/FullScreen/PageLayout/TwoPageLeft/OpenAction[");
    const std::size_t dur = file.find("/Dur 5.00");
    const std::size_t trans = file.find("/Trans<<");
    ASSERT_NE(group, std::string::npos);
    ASSERT_NE(catalog, std::string::npos);
    ASSERT_NE(dur, std::string::npos);
    ASSERT_NE(trans, std::string::npos);
    EXPECT_LT(group, catalog);
    EXPECT_LT(catalog, dur);
    EXPECT_LT(dur, trans);
    EXPECT_EQ(file.find("UseOutlines"), std::string::npos);

    // The open action names the first page's object, as an independent reader sees it.
    const auto qpdf =
        nlohmann::json::parse(shell(fmt::format("qpdf --json --json-key=pages '{}'", path.string())).first);
    const std::string first = qpdf["pages"][0]["object"].get<std::string>();
    const std::uint64_t n = *ex::first_page_ref({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    EXPECT_EQ(first, fmt::format("{} 0 R", n));
    EXPECT_NE(file.find(fmt::format("/OpenAction[{} 0 R/FitH null]", n)), std::string::npos);

    auto book = run(fmt::format(R"({{"path": "{}", "pageLayout": "book"}})", scratch("book.pdf").string()));
    ASSERT_FALSE(book);
    EXPECT_EQ(book.error().message(), "invalid parameters for `file.exportPdf`: unknown pageLayout `book`");
    EXPECT_FALSE(std::filesystem::exists(scratch("book.pdf")));
    auto zoom = run(R"({"view": "zoom"})");
    ASSERT_FALSE(zoom);
    EXPECT_EQ(zoom.error().message(),
              "invalid parameters for `file.exportPdf`: unknown view `zoom` (fitPage, fitWidth, actual)");
    EXPECT_EQ(run(R"({"pages": []})").error().message(), "nothing to export (no pages selected)");
    EXPECT_EQ(run(R"({"flatten": 35.9})").error().message(),
              "invalid parameters for `file.exportPdf`: `flatten` must be one of high, medium, low, or a number between 36 "
              "and 1200");
    auto none = run(R"({"advanceSeconds": 0, "pages": [2]})");
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)["pages"], 1);
}

// Text beside a picture with text wrap, its top edge at several heights across one line on
// either side: every word of the story is in the exported PDF.
TEST_F(ExportPdf, EveryWordBesideAWrapIsInThePdf) {
    std::string text;
    for (int k = 0; k < 12; ++k) text += fmt::format("Members shared maps{}, flasks of tea and the occasional blister. ", k);
    const std::pair<double, double> sides[] = {{0, 150}, {220, 400}};
    for (const auto& [x0, x1] : sides)
        for (const double top : {60.0, 63.0, 66.0, 69.0}) {
            SCOPED_TRACE(fmt::format("wrap {}..{} from {}", x0, x1, top));
            s = Session();
            doc::Document d = document();
            const doc::ItemId picture = add_box(d, 0, {x0, top, x1, top + 50});
            d.item_mut(picture)->wrap.mode = doc::WrapMode::BoundingBox;
            ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 336, 700}, d.layers.front().id, text,
                                         doc::ParaFormat::default_()));
            open(std::move(d));
            const auto path = scratch("wrap.pdf");
            auto r = run(fmt::format(R"({{"path": "{}"}})", path.string()));
            ASSERT_TRUE(r) << r.error().message();
            std::string got = shell(fmt::format("pdftotext -nopgbrk '{}' -", path.string())).first;
            // A word hyphenated at a line's end reads whole again.
            for (std::size_t at = got.find("-\n"); at != std::string::npos; at = got.find("-\n", at)) got.erase(at, 2);
            std::ranges::replace(got, '\n', ' ');
            for (int k = 0; k < 12; ++k) EXPECT_NE(got.find(fmt::format("maps{},", k)), std::string::npos) << got;
            EXPECT_NE(got.find("occasional blister."), std::string::npos) << got;
            std::size_t blisters = 0;
            for (std::size_t at = got.find("blister."); at != std::string::npos; at = got.find("blister.", at + 1)) ++blisters;
            EXPECT_EQ(blisters, 12u) << got;
        }
}

// A table after text with footnotes, read back from the PDF: on the first page no row's text lies
// in the footnote area, nor over a wrapped figure; every row is there, on the first page or the
// next under the repeated header.
TEST_F(ExportPdf, TableRowsKeepClearOfFootnotesInThePdf) {
    struct Word {
        double y0, y1;
        std::string text;
    };
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "notes and a wrapped figure" : "notes at the foot");
        s = Session();
        doc::Document d = document(2);
        const geom::Rect frame(36, 36, 336, 336), figure(36, 150, 336, 230);
        auto one = d.add_text_frame(doc::SpreadRef::doc(0), frame, d.layers.front().id, "Body", {});
        const double x = d.spreads[1]->pages[0].x;
        auto two = d.add_text_frame(doc::SpreadRef::doc(1), {x + 36, 36, x + 336, 336}, d.layers.front().id, "", {});
        ASSERT_TRUE(one && two);
        d.stories.erase(two->second);
        d.item_mut(two->first)->content.text()->story = one->second;
        d.story_mut(one->second)->frames.push_back(two->first);
        if (wrap) d.item_mut(add_box(d, 0, figure))->wrap.mode = doc::WrapMode::BoundingBox;
        doc::Story& story = *d.story_mut(one->second);
        for (int n = 1; n <= 3; ++n)
            story.insert_note(story.text.size(), fmt::format("A footnote of the body text, number {}", n), doc::ParaFormat{});
        story.insert(story.text.size(), "\n");
        doc::Table table = doc::Table::new_(1, 10, 3, 1, 0, 300);
        const std::size_t row_count = table.rows.size();
        for (auto& row : table.rows) {
            row.height = 30;  // room for a line of the cell's text inside its insets
            row.mode = doc::RowHeightMode::Exactly;
        }
        for (std::size_t r = 0; r < table.rows.size(); ++r) table.cells[r * 3].text.mut().insert(0, fmt::format("row{}", r));
        table.options.repeatHeader = true;
        story.insert_table(story.text.size(), std::move(table));
        open(std::move(d));
        const auto path = scratch("table-notes.pdf");
        auto r = run(fmt::format(R"({{"path": "{}"}})", path.string()));
        ASSERT_TRUE(r) << r.error().message();
        // pdftotext's boxes: page by page, each word with its top and bottom from the page's top.
        const std::string boxes = shell(fmt::format("pdftotext -bbox '{}' -", path.string())).first;
        std::vector<std::vector<Word>> pages;
        for (std::size_t at = 0; (at = boxes.find('<', at)) != std::string::npos; ++at) {
            if (boxes.compare(at, 6, "<page ") == 0) pages.emplace_back();
            if (boxes.compare(at, 6, "<word ") != 0 || pages.empty()) continue;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            int end = 0;
            if (std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &x0, &y0,
                            &x1, &y1, &end) < 4 || end == 0)
                continue;
            const std::size_t from = at + static_cast<std::size_t>(end);
            pages.back().push_back({y0, y1, boxes.substr(from, boxes.find('<', from) - from)});
        }
        ASSERT_EQ(pages.size(), 2u) << boxes;
        double notes_top = 1e9;
        for (const Word& w : pages[0])
            if (w.text == "footnote") notes_top = std::min(notes_top, w.y0);
        ASSERT_LT(notes_top, frame.y1) << boxes;
        std::set<std::string> rows;
        for (std::size_t p = 0; p < 2; ++p)
            for (const Word& w : pages[p]) {
                if (!w.text.starts_with("row")) continue;
                rows.insert(w.text);
                if (p != 0) continue;
                EXPECT_LE(w.y1, notes_top + 0.5) << w.text << " lies in the footnote area";
                if (wrap) {
                    EXPECT_TRUE(w.y1 <= figure.y0 + 0.5 || w.y0 >= figure.y1 - 0.5) << w.text << " lies over the figure";
                }
            }
        EXPECT_EQ(rows.size(), row_count) << boxes;
        std::size_t headers = 0;
        for (const auto& page : pages) headers += std::ranges::count_if(page, [](const Word& w) { return w.text == "row0"; });
        EXPECT_EQ(headers, 2u) << "the header repeats";
    }
}

}  // namespace

}  // namespace export_test
