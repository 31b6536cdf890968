// Image import one per page, the illustrated image table and the image reference lists, on PNGs
// the tests write at known sizes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/quendrel.h"
#include "engine/quendrel/image_toc.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "images/png_out.h"

namespace quendrel_images_test {

using namespace brivane;
using namespace brivane::engine;
namespace qd = brivane::engine::quendrel;
namespace qc = brivane::engine::cmd::quendrel;
namespace fs = std::filesystem;
using engine::testing::params;

// Drives the image import, the illustrated table and the reference lists end to end, next to
// direct checks of the helpers beneath them. The `Images` fixture writes small PNGs into a folder
// of its own, opens a session on single pages and runs commands by name with JSON parameters. An
// import leaves its new frames selected, and tests use that selection to find them. Page numbers
// are zero-based indices over the whole document, while captions and signatures carry page names
// such as "1". To set up states no command makes, a test copies the document, edits the copy and
// adds it to a session as a new active document.
constexpr double MM = 72.0 / 25.4;

// A folder of its own for each test, removed afterwards.
class Images : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // folder. The folder is emptied first because a process id can be used again after a run
        // that ended before its teardown.
        dir = fs::temp_directory_path() /
              fmt::format("qd-images-{}-{}", getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The content is PNG data whatever the name says, so "b.JPG" and "notes.txt" can be written
    // with it too. The stream is a temporary that closes at the end of its statement, so the file
    // is complete on disk when the path is returned.
    std::string png(std::string_view name, std::uint32_t w, std::uint32_t h) {
        const std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 200);
        const auto bytes = images::encode_png(rgba, w, h);
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        return p.string();
    }

    // A session on a document of `pages` single pages of w × h mm, margins m mm, no bleed.
    static Session session(std::uint64_t pages = 1, double w = 210, double h = 297, double m = 15) {
        doc::NewDocument nd;
        nd.pages = pages;
        nd.facingPages = false;
        nd.width = w * MM;
        nd.height = h * MM;
        nd.margins = {m * MM, m * MM, m * MM, m * MM};
        Session s;
        s.add_document(DocState::new_(doc::Document::new_(nd)));
        return s;
    }

    // A failed command is recorded with its message and yields a null value, so the rest of the
    // test still runs and reports.
    static json::Value run(Session& s, std::string_view id, const json::Value& p) {
        auto r = s.execute(id, p);
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : json::Value{};
    }
    // An unexpected success comes back as a text that matches no expected message, so the
    // comparison fails and shows why. The command really runs, and any edit it makes stays in the
    // session.
    static std::string fails(Session& s, std::string_view id, const json::Value& p) {
        auto r = s.execute(id, p);
        return r ? "(succeeded)" : r.error().message();
    }
    static json::Value import(Session& s, std::vector<std::string> paths, json::Value extra = json::Value::object()) {
        extra["paths"] = paths;
        return run(s, "quendrel.importImages", extra);
    }
    static const doc::Document& doc(Session& s) { return *s.active_state()->doc; }
    // Valid only right after an import, while the selection still holds the new frames in path
    // order.
    static doc::ItemId s_first(Session& s) { return s.active_state()->selection.items.front(); }
};

std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& s : d.spreads) n += s->pages.size();
    return n;
}

std::string caption_text(const doc::Document& d, const qd::TocRow& r) { return d.story(r.story)->text.str(); }

// ---- pure helpers

TEST(QuendrelImageHelpers, PlaceRectBleedFollowsTheSpine) {
    doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = true;
    nd.width = 100 * MM;
    nd.height = 100 * MM;
    doc::Document d = doc::Document::new_(nd);
    d.settings.mut().bleed = {1 * MM, 2 * MM, 3 * MM, 4 * MM};  // top, bottom, inside, outside
    struct Case {
        std::uint64_t page;
        bool facing;
        std::array<double, 4> mm;  // relative to the page's own x
    };
    // Four different sides make a mix-up visible. Page 1 as a left page has its 4 mm outside on
    // the left and none at the spine, so it runs from −4 to 100 mm; top and bottom add 1 and 2 mm,
    // giving −1 and 102.
    const Case cases[] = {
        {0, true, {0, -1, 104, 102}},    // a right-hand first page: outside on its right
        {1, true, {-4, -1, 100, 102}},   // left: outside on its left, nothing at the spine
        {2, true, {0, -1, 104, 102}},
        {1, false, {-3, -1, 104, 102}},  // inside left, outside right
    };
    for (const Case& c : cases) {
        // Only the flag changes and the pages stay on their spreads, so page 1 is measured both as
        // a left page and as a page with its inside on the left.
        d.settings.mut().facingPages = c.facing;
        const auto r = qd::place_rect(d, c.page, "bleed");
        ASSERT_TRUE(r) << c.page;
        // Turns the document-wide page number into an index on its spread. Page 2 is on spread 1
        // with one page before that spread, hence index 1 at x W; subtracting that x makes the
        // result relative to the page.
        std::uint64_t first = 0;
        for (std::size_t s = 0; s < r->spread; ++s) first += d.spreads[s]->pages.size();
        const double px = d.spreads[r->spread]->pages[c.page - first].x;
        const double got[4] = {(r->rect.x0 - px) / MM, r->rect.y0 / MM, (r->rect.x1 - px) / MM, r->rect.y1 / MM};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.mm[i], 1e-9) << c.page << " " << c.facing << " " << i;
    }
    EXPECT_NEAR(qd::place_rect(d, 0, "trim")->rect.x1 / MM, 100, 1e-9);
    // Pages run from 0 to 2, so 3 is the first number that must be refused.
    EXPECT_FALSE(qd::place_rect(d, 3, "bleed"));
}

TEST(QuendrelImageHelpers, CaptionsLoseOnlyAShortPagePart) {
    // A leading part is dropped when it is short and holds no space: 12 characters go, 13 stay.
    // "p. 12" stays because of its space although it has five characters, and an empty part before
    // the dot stays as well. A caption whose own text begins with a short word, like "Intro",
    // loses that word.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"12 · Harbour", "Harbour"},
        {"Harbour", "Harbour"},
        {"A long title · part two", "A long title · part two"},
        {"Intro · part two", "part two"},
        {"p. 12 · Vue", "p. 12 · Vue"},
        {"1234567890123 · Vue", "1234567890123 · Vue"},
        {"123456789012 · Vue", "Vue"},
        {" · x", " · x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(qd::toc_caption(in), out) << in;
}

TEST(QuendrelImageHelpers, NaturalKeysAndTitles) {
    const auto before = [](std::string_view a, std::string_view b) { return qc::natural_key(a) < qc::natural_key(b); };
    // Runs of digits compare by value first and by their text on a tie, so "a01" comes before
    // "a1", both being 1. Number parts sort before letters, which puts "1a" ahead of "a".
    EXPECT_TRUE(before("a01", "a1"));
    EXPECT_TRUE(before("1a", "a"));
    EXPECT_TRUE(before("a2.png", "a10.png"));
    EXPECT_TRUE(before("007", "07"));
    EXPECT_TRUE(before("IMG_2.jpg", "img_10.jpg"));
    EXPECT_TRUE(before("Chapitre 9", "chapitre 10"));
    EXPECT_TRUE(before("", "a"));
    EXPECT_EQ(qc::natural_key("X"), qc::natural_key("x"));
    // Full lower-casing, not byte-wise: É and é are one key.
    EXPECT_EQ(qc::natural_key("ÉTÉ"), qc::natural_key("été"));
    // Twenty nines exceed the 64-bit range, so the value stops at its maximum instead of wrapping
    // round. The digits are kept in the key, which still tells two such numbers apart.
    EXPECT_EQ(qc::natural_key("99999999999999999999"), (qc::NaturalKey{{0, UINT64_MAX, "99999999999999999999"}}));

    // Folder and extension go, then a leading number with its separators, and underscores become
    // spaces. "2024" keeps its digits since nothing else would remain, and "IMG_0042" keeps them
    // because the number is not in front.
    const std::pair<std::string_view, std::string_view> titles[] = {
        {"photos/03 - Le port.jpg", "Le port"}, {"/photos/03 - Le port.jpg", "Le port"},
        {"12_vue_du_pont.png", "vue du pont"},  {"IMG_0042.jpg", "IMG 0042"},
        {"2024.png", "2024"},                   {"_plan.png", "plan"},
        {".hidden", "hidden"},
    };
    for (const auto& [in, out] : titles) EXPECT_EQ(qc::title_from_filename(in), out) << in;
}

TEST_F(Images, FolderListsImagesInNaturalOrder) {
    // The upper-case extension is accepted. The dot file is left out, and so is "notes.txt" even
    // though it holds PNG data, so the name decides here and not the content.
    for (const char* n : {"b.JPG", "a10.png", "a2.png", ".a1.png", "notes.txt"}) png(n, 2, 2);
    // A folder with an image name and a symbolic link to a real image must both stay out of the
    // list.
    fs::create_directories(dir / "c.png");
    fs::create_symlink(dir / "a2.png", dir / "link.png");
    // Byte 0xff never occurs in UTF-8, so this name cannot be handed on as text; the entry is
    // passed over and the listing still succeeds.
    std::ofstream(dir / std::string("bad\xff.png")) << "x";
    auto found = qc::folder_images(dir.string());
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(*found, (std::vector<std::string>{(dir / "a2.png").string(), (dir / "a10.png").string(),
                                                (dir / "b.JPG").string()}));
    auto missing = qc::folder_images((dir / "nope").string());
    ASSERT_FALSE(missing);
    // Only the path and the colon are compared, as the rest of the message comes from the system
    // and varies.
    EXPECT_TRUE(missing.error().message().starts_with((dir / "nope").string() + ": "));
}

// ---- the import command

TEST_F(Images, ImportChecksEverythingBeforeTheEdit) {
    const std::string a = png("a.png", 10, 10);
    Session s = session();
    // New objects take their ids by advancing this counter, so an unchanged value after the
    // refusals shows that nothing was created, not even something removed again.
    const std::uint64_t rev = s.active_state()->doc->nextId;
    const std::string bad = "invalid parameters for `quendrel.importImages`: ";
    struct Case {
        std::string params;
        std::string error;
    };
    // Dumping the path as JSON adds the quotes and escapes, so a folder name with unusual
    // characters still gives valid parameters.
    const std::string pa = json::Value(a).dump();
    // Entries that are not strings are skipped, so [1, 2] ends as an empty list. Names are matched
    // by exact case, which is why "Black" is refused. File errors start with the path and not with
    // the parameter prefix, since there the file is at fault and not the form of the request.
    const Case cases[] = {
        {R"({"paths": [1, 2]})", bad + "no images"},
        {R"({"paths": "x"})", bad + "`paths` must be a list"},
        {fmt::format(R"({{"paths": [{}], "thumbnailMm": 4.9}})", pa), bad + "the thumbnail size must be between 5 and 80 mm"},
        {fmt::format(R"({{"paths": [{}], "thumbnailMm": 80.5}})", pa), bad + "the thumbnail size must be between 5 and 80 mm"},
        {fmt::format(R"({{"paths": [{}], "tableBackground": "Black"}})", pa), bad + "tableBackground must be black or white"},
        {fmt::format(R"({{"paths": [{}], "tableBackground": ""}})", pa), bad + "tableBackground must be black or white"},
        {fmt::format(R"({{"paths": [{}], "fontFamily": "  "}})", pa), bad + "invalid font family"},
        {fmt::format(R"({{"paths": [{}], "imageToc": true, "textColor": "Nope"}})", pa), bad + "unknown text colour swatch"},
        {fmt::format(R"({{"paths": [{}, {}]}})", pa, json::Value((dir / "gone.png").string()).dump()),
         (dir / "gone.png").string() + ": "},
        {fmt::format(R"({{"paths": [{}]}})", json::Value(dir.string()).dump()), dir.string() + ": not a regular file"},
    };
    for (const Case& c : cases) EXPECT_TRUE(fails(s, "quendrel.importImages", params(c.params.c_str())).starts_with(c.error)) << c.params << " → " << fails(s, "quendrel.importImages", params(c.params.c_str()));
    // The name passes for an image, so the refusal has to come from reading the content.
    std::ofstream(dir / "text.png") << "not an image";
    EXPECT_EQ(fails(s, "quendrel.importImages", params(fmt::format(R"({{"paths": [{}]}})", json::Value((dir / "text.png").string()).dump()).c_str())),
              bad + (dir / "text.png").string() + ": unsupported or corrupt image");
    // 2,001 paths fail before any is read: none of these exists.
    json::Value many = json::Value::object();
    // The files do not exist, so a check that opened them first would report a missing file
    // instead of the count.
    many["paths"] = std::vector<std::string>(2001, (dir / "missing.png").string());
    EXPECT_EQ(fails(s, "quendrel.importImages", many), bad + "too many images (2000 at most at once)");
    // Has to stand before the loop below, whose imports succeed and advance the counter.
    EXPECT_EQ(s.active_state()->doc->nextId, rev);
    // Both limits belong to the range; the cases above use 4.9 and 80.5, just outside it.
    for (const char* ok : {R"({"thumbnailMm": 5})", R"({"thumbnailMm": 80})"}) {
        json::Value p = params(ok);
        p["paths"] = {a};
        EXPECT_TRUE(s.execute("quendrel.importImages", p));
    }
}

TEST_F(Images, ImportFillsPagesAndCountsResolution) {
    const std::string wide = png("wide.png", 1000, 700);
    // Fitted on an A4 trim: s ≈ 0.595, about 121 ppi.
    Session a4 = session();
    // Width decides the fit: 1000 pixels over 595.28 pt give a scale of 0.595, at which the 700
    // rows take about 417 pt of the 842 available. The single empty page is reused, so `first` is
    // 0.
    json::Value r = import(a4, {wide}, params(R"({"fit": "fit", "place": "trim", "titles": true, "lang": ""})"));
    EXPECT_EQ(r, params(R"({"first": 0, "imageTocEntries": 0, "imageTocPages": 0, "lowResolution": 1, "pages": 1})"));
    const doc::Document& d = doc(a4);
    ASSERT_EQ(d.layers.front().name, "Images importées et table illustrée");
    const doc::Item* frame = d.item(s_first(a4));
    ASSERT_TRUE(frame && frame->content.graphic());
    EXPECT_EQ(frame->label, "qd-imported-image");
    EXPECT_NEAR(frame->content.graphic()->xf.m[0], 210 * MM / 1000, 1e-9);
    EXPECT_EQ(frame->content.graphic()->autoFit, doc::Fitting::FitProportionally);
    // The title: English starter styles when "lang" is "", non-printing.
    bool titled = false;
    for (const auto& item : d.spreads[0]->items)
        if (const auto* t = item->content.text(); t && item->nonprinting) {
            titled = true;
            EXPECT_EQ(d.story(t->story)->text, "wide");
            EXPECT_EQ(d.story(t->story)->paras.front().style, "Heading 1");
        }
    EXPECT_TRUE(titled);
    // On 100 mm, about 254 ppi; "Fit" fills.
    Session small = session(1, 100, 100, 10);
    EXPECT_EQ(import(small, {wide}, params(R"({"fit": "fit", "place": "trim"})"))["lowResolution"], 0);
    import(small, {wide}, params(R"({"fit": "Fit", "place": "trim"})"));
    // The value is compared by exact case: "fit" fits, whereas "Fit" counts as any other text and
    // fills the page.
    EXPECT_EQ(doc(small).item(s_first(small))->content.graphic()->autoFit, doc::Fitting::FillProportionally);
    // Two runs, two layers, the newest on top.
    ASSERT_GE(doc(small).layers.size(), 3u);
    // The layers share one name, so a later import must not look its layer up by name. The larger
    // id in front shows that the newest comes first.
    EXPECT_EQ(doc(small).layers[0].name, doc(small).layers[1].name);
    EXPECT_GT(doc(small).layers[0].id.value, doc(small).layers[1].id.value);
}

TEST_F(Images, ImportChoosesItsPages) {
    const std::string a = png("a.png", 4, 4);
    struct Case {
        std::uint64_t pages;
        std::vector<std::uint64_t> filled;  // pages that hold an item first
        const char* p;
        std::uint64_t first;
        std::uint64_t total;
    };
    // In the last row page 1 is empty and takes the first image; the second needs a new page after
    // it, so 3 pages become 4. With `reuse` off both images get new pages and the empty one stays,
    // which makes 1 + 2 = 3.
    const Case cases[] = {
        {1, {}, R"({})", 0, 2},                               // the empty page 0 reused, then one new
        {1, {}, R"({"reuse": false})", 0, 3},                 // two new pages before the empty one
        {4, {0, 1}, R"({})", 2, 4},                           // two trailing empty pages filled first
        {3, {0, 1, 2}, R"({"where": "after", "page": 99})", 3, 5},
        {3, {0, 1, 2}, R"({"where": "After"})", 3, 5},        // any other text: at the end
        {3, {0, 2}, R"({"where": "after"})", 1, 4},           // page 1 empty: reused, then a new one
    };
    for (const Case& c : cases) {
        Session s = session(c.pages, 100, 100, 10);
        // The boxes go onto a copy, which is then added as a second document and becomes the
        // active one that the import works on.
        doc::Document d = doc(s);
        for (const std::uint64_t p : c.filled) {
            const auto r = qd::place_rect(d, p, "trim");
            engine::testing::add_box(d, r->spread, {r->rect.x0 + 10, 10, r->rect.x0 + 20, 20});
        }
        s.add_document(DocState::new_(std::move(d)));
        // One path given twice still counts as two images, each with a page of its own.
        json::Value r = import(s, {a, a}, params(c.p));
        EXPECT_EQ(r["first"], c.first) << c.p;
        EXPECT_EQ(page_count(doc(s)), c.total) << c.p;
        const auto& sel = s.active_state()->selection.items;
        ASSERT_EQ(sel.size(), 2u);
        // 999 stands for a frame on no page, a number no case expects, so a lost frame fails the
        // comparison without ending the test.
        EXPECT_EQ(doc(s).page_of_item(sel[0]).value_or(999), c.first) << c.p;
        EXPECT_EQ(doc(s).page_of_item(sel[1]).value_or(999), c.first + 1) << c.p;
    }
}

// Three rows a page: 100 mm pages with 10 mm margins and 20 mm thumbnails.
TEST_F(Images, TableLaysOutThreeRowsAPage) {
    // Seven images do not divide by three, so the last table page holds a single row. The
    // differing widths keep the files from being identical.
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i) paths.push_back(png(fmt::format("p{}.png", i), 40 + i, 30));
    Session s = session(1, 100, 100, 10);
    json::Value r = import(s, paths, params(R"({"imageToc": true, "tableBackground": "black"})"));
    EXPECT_EQ(r["pages"], 7);
    EXPECT_EQ(r["imageTocEntries"], 7);
    EXPECT_EQ(r["imageTocPages"], 3);
    const doc::Document& d = doc(s);
    EXPECT_EQ(page_count(d), 10u);
    const auto rows = qd::toc_rows(d);
    ASSERT_EQ(rows.size(), 7u);
    // The images take pages 0 to 6 and the table follows them, which also explains the total of
    // 10.
    const std::uint64_t pages[] = {7, 7, 7, 8, 8, 8, 9};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].page, pages[k]);
        // A row takes its 20 mm thumbnail and a 3 mm gap, so tops fall at 10, 33 and 56 mm below
        // the page's top and start again at 10 on the next page.
        EXPECT_NEAR(rows[k].top / MM, 10 + double(k % 3) * 23, 1e-6) << k;
        // The caption carries the page name, one more than the page index; the file name in the
        // row's label stays apart from it.
        EXPECT_EQ(caption_text(d, rows[k]), fmt::format("{} · p{}.png", k + 1, k));
        EXPECT_EQ(d.item(rows[k].item)->label, fmt::format("Table des images · p{}.png", k));
    }
    // The black background and its swatch; the text colour defaults to paper.
    ASSERT_TRUE(d.swatch("QD Table Noir absolu"));
    const doc::Story* story = d.story(rows[0].story);
    EXPECT_EQ((*story->runs().begin()).format->over->fill, std::optional<std::string>("[Paper]"));
    EXPECT_EQ((*story->runs().begin()).format->over->fontFamily, std::optional<std::string>("Inter"));
    // Identifiers: the table number, the three backgrounds, then thumbnail, caption, story, group.
    const doc::Item& group = *d.item(rows[0].item);
    const auto& members = group.content.group()->items;
    const std::uint64_t thumb = members[0]->id.value;
    EXPECT_EQ(members[1]->id.value, thumb + 1);
    EXPECT_EQ(rows[0].story.value, thumb + 2);
    EXPECT_EQ(group.id.value, thumb + 3);
    EXPECT_EQ(members[1]->label, fmt::format("qd-image-reference:{}:0", thumb - 4));
    // Each table page has one background, and it comes first among the items of its spread.
    std::size_t backgrounds = 0;
    for (const auto& spread : d.spreads)
        for (const auto& item : spread->items)
            if (item->label == "Fond de la table illustrée") {
                ++backgrounds;
                EXPECT_EQ(item->fill.swatch, "QD Table Noir absolu");
                EXPECT_EQ(spread->items.front()->id, item->id);
            }
    EXPECT_EQ(backgrounds, 3u);
    // Every image listed once, in page order.
    SpreadVerdicts verdicts;  // as a document keeps them between edits
    const auto sig = qd::image_toc_signature(d, verdicts);
    ASSERT_TRUE(sig);
    ASSERT_EQ(sig->size(), 7u);
    // Signature entries pair a page name with an asset id; the seventh image is on page index 6,
    // named "7".
    EXPECT_EQ((*sig)[6].first, "7");
}

TEST_F(Images, RowsPerPageAndLayoutErrors) {
    const std::string bad = "invalid parameters for `quendrel.importImages`: ";
    // A 25 mm margin box cannot hold a 20 mm thumbnail, the gap and a 15 mm caption.
    doc::NewDocument nd;
    nd.facingPages = false;
    nd.width = 45 * MM;
    nd.height = 100 * MM;
    nd.margins = {10 * MM, 10 * MM, 10 * MM, 10 * MM};
    // The page is 45 mm wide with 10 mm margins on each side, leaving 25 mm. A 20 mm thumbnail
    // leaves 5 mm for the caption, while a 5 mm one leaves enough, so the same page serves for
    // both results.
    doc::Document narrow = doc::Document::new_(nd);
    EXPECT_EQ(qd::toc_rows_per_page(narrow.spreads, 0, 20 * MM).error().message(),
              bad + "page margins leave too little room for the image table; reduce the thumbnail size or margins");
    // The document has one page, so index 1 does not exist; that is reported apart from a page
    // that is too narrow.
    EXPECT_EQ(qd::toc_rows_per_page(narrow.spreads, 1, 20 * MM).error().message(), bad + "missing source page");
    EXPECT_EQ(*qd::toc_rows_per_page(narrow.spreads, 0, 5 * MM), 10u);  // floor((80 + 3) / 8)
    // An asset without pixels.
    doc::Asset asset;
    asset.id = doc::AssetId{++narrow.nextId};
    asset.name = "x.png";
    narrow.assets[asset.id] = doc::make_shared_part<doc::Asset>(asset);
    const std::vector<qd::TocEntry> entries{{asset.id, "x.png", "1 · x.png"}};
    EXPECT_EQ(qd::layout_image_toc(narrow, {0}, entries, {"[Black]", "Inter", std::nullopt, 5 * MM, 10}).error().message(),
              bad + "missing image dimensions");
    // The entry still lacks its dimensions here, yet the missing page is what gets reported, so
    // the page count is checked first.
    EXPECT_EQ(qd::layout_image_toc(narrow, {}, entries, {"[Black]", "Inter", std::nullopt, 5 * MM, 10}).error().message(),
              bad + "not enough pages for the image table");
}

TEST_F(Images, ListingFollowsTheRules) {
    const std::string a = png("a.png", 10, 10);
    Session s = session(3, 100, 100, 10);
    import(s, {a}, params(R"({"imageToc": true})"));  // page 0 the image, page 1 the table
    // The frames go into this copy by hand. The session keeps the imported document, whose
    // selection is still needed further down.
    doc::Document d = doc(s);
    const doc::AssetId other{++d.nextId};
    doc::Asset as;
    as.id = other;
    as.name = "b.png";
    as.pixels = std::array<std::uint32_t, 2>{10, 10};
    d.assets[other] = doc::make_shared_part<doc::Asset>(as);
    // Frames of another asset on pages 2 and 3 (the old pages of the new document).
    const auto frame = [&](std::uint64_t page, double w_mm, bool hidden, bool nonprinting) {
        const auto r = qd::place_rect(d, page, "trim");
        doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.back().id, doc::Shape::Rectangle,
                                         geom::shapes::rectangle({r->rect.x0, 0, r->rect.x0 + w_mm * MM, 100 * MM}));
        doc::Graphic g;
        g.asset = other;
        g.size = {10, 10};
        item.content = g;
        item.hidden = hidden;
        item.nonprinting = nonprinting;
        return *d.insert_item(doc::SpreadRef::doc(r->spread), std::move(item));
    };
    frame(2, 40, false, false);  // 40 %: not listed
    // Read once and reused for the later listings, since none of the added frames alters a table
    // row.
    const auto rows = qd::toc_rows(d);
    // Page 1 holds the table; its thumbnails are images too and must not be listed as content.
    std::set<std::uint64_t> table{1};
    EXPECT_EQ(qd::toc_images(d, rows, table).size(), 1u);
    // Both frames cover half the page, so it is being hidden or non-printing that keeps them out,
    // not their size.
    frame(3, 50, true, false);
    frame(3, 50, false, true);
    EXPECT_EQ(qd::toc_images(d, rows, table).size(), 1u);
    // Exactly half is enough to be listed.
    const doc::ItemId half = frame(3, 50, false, false);
    const auto listed = qd::toc_images(d, rows, table);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].frame, half);
    // The imported asset shown again on page 2 is listed too, in page order.
    const auto r2 = qd::place_rect(d, 2, "trim");
    // The copy measures 4 × 4 pt, far below half a page, so the size limit does not apply to an
    // asset the table already shows. Clearing the label makes sure that it is not recognised as an
    // imported frame either.
    doc::Item copy = *d.item(s.active_state()->selection.items.front());
    copy.id = doc::ItemId{++d.nextId};
    copy.label.clear();
    copy.path = geom::shapes::rectangle({r2->rect.x0 + 1, 1, r2->rect.x0 + 5, 5});
    (void)d.insert_item(doc::SpreadRef::doc(r2->spread), std::move(copy));
    const auto again = qd::toc_images(d, rows, table);
    ASSERT_EQ(again.size(), 3u);
    // Inserted last but listed second, between the images on pages 0 and 3: the order follows
    // pages, not insertion.
    EXPECT_EQ(again[1].page, 2u);
    // A labelled group without a graphic member: a signature, no rows, and no table to update.
    Session bare = session();
    doc::Document g = doc(bare);
    // The label alone makes the document count as having a table, hence a signature that is
    // present but empty. The rows need a graphic to point at, so the update command finds nothing
    // to rebuild and says so.
    doc::Item group = doc::Item::new_(doc::ItemId{++g.nextId}, g.layers.front().id, doc::Shape::Group, {});
    group.label = "Table des images · x";
    group.content = doc::Content::Group{};
    (void)g.insert_item(doc::SpreadRef::doc(0), std::move(group));
    SpreadVerdicts verdicts;  // as a document keeps them between edits
    EXPECT_TRUE(qd::image_toc_signature(g, verdicts));
    EXPECT_TRUE(qd::toc_rows(g).empty());
    bare.add_document(DocState::new_(std::move(g)));
    EXPECT_EQ(fails(bare, "quendrel.updateImageToc", params("{}")),
              "invalid parameters for `quendrel.updateImageToc`: the document has no image table (Import Images › "
              "Create an image table)");
}

TEST_F(Images, RebuildRenumbersAndKeepsEditedCaptions) {
    std::vector<std::string> paths;
    for (const char* n : {"a.png", "b.png", "c.png", "d.png"}) paths.push_back(png(n, 20, 10));
    Session s = session(1, 100, 100, 10);
    import(s, paths, params(R"({"imageToc": true, "textColor": "[Registration]", "fontFamily": " Newsreader "})"));
    // Four rows at three a page need two table pages, the second with one row.
    ASSERT_EQ(page_count(doc(s)), 6u);  // four images, two table pages
    // The four caption lines sent next fall to these rows in order. The last two differ on
    // purpose, one with a page prefix and one without.
    auto rows = qd::toc_rows(doc(s));
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_TRUE(run(s, "quendrel.updateImageReferences",
                    params(R"({"text": "1 · a.png\n2 · b.png\n12 · New text\nNew text\n"})")).is_object());
    // Editing captions changed no row.
    EXPECT_EQ(qd::toc_rows(doc(s))[0].item, rows[0].item);
    // Deleting the first two image pages rebuilds the table by itself, in the same step.
    run(s, "layout.pages.delete", params(R"({"pages": [0, 1]})"));
    const doc::Document& d = doc(s);
    EXPECT_EQ(page_count(d), 3u);  // the second table page went empty and was deleted
    rows = qd::toc_rows(d);
    ASSERT_EQ(rows.size(), 2u);
    // Only the text after the prefix survives: "12 · New text" loses its old number and gets 1.
    // The caption without a prefix is numbered as well, as 2.
    EXPECT_EQ(caption_text(d, rows[0]), "1 · New text");
    EXPECT_EQ(caption_text(d, rows[1]), "2 · New text");
    // The row still knows its file by the label, although the visible caption no longer mentions
    // it.
    EXPECT_EQ(d.item(rows[0].item)->label, "Table des images · c.png");
    const auto& over = *(*d.story(rows[0].story)->runs().begin()).format->over;
    EXPECT_EQ(over.fill, std::optional<std::string>("[Registration]"));
    // The family was given as " Newsreader " and was trimmed on import. Colour and family are
    // carried over to the rebuilt rows instead of falling back to the defaults.
    EXPECT_EQ(over.fontFamily, std::optional<std::string>("Newsreader"));
    // One undo brings both the pages and the old table back.
    run(s, "edit.undo", params("{}"));
    EXPECT_EQ(page_count(doc(s)), 6u);
    EXPECT_EQ(qd::toc_rows(doc(s)).size(), 4u);
    // The command rebuilds on demand.
    EXPECT_EQ(run(s, "quendrel.updateImageToc", params("{}")), params(R"({"entries": 4, "pages": 2})"));
}

// The signature as its parts give it: the rows' pages, the images listed outside them, and the
// name of each image's page.
std::optional<qd::TocSignature> signature_by_parts(const doc::Document& d) {
    // Gives the expected signature for the comparisons below without any stored verdicts, so a
    // wrong cached answer cannot hide in both results. A document without a row label has no
    // signature, which differs from an empty one.
    const bool any = std::ranges::any_of(d.spreads, [](const auto& spread) {
        return std::ranges::any_of(spread->items, [](const auto& item) { return item->label.starts_with("Table des images · "); });
    });
    if (!any) return std::nullopt;
    const auto rows = qd::toc_rows(d);
    // Pages with table rows are left out of the listing, or the thumbnails would be counted as
    // images of the document.
    std::set<std::uint64_t> pages;
    for (const qd::TocRow& r : rows) pages.insert(r.page);
    qd::TocSignature sig;
    for (const qd::TocImage& image : qd::toc_images(d, rows, pages)) sig.emplace_back(d.page_name(image.page), image.asset.value);
    return sig;
}

// The signature changes exactly when the table would: edits that move, add, remove, reorder or
// renumber listed images change it; moves within a page, captions and sections that leave every
// name as it was do not.
TEST_F(Images, SignatureChangesExactlyWithTheTable) {
    Session s = session(1, 100, 100, 10);
    import(s, {png("a.png", 20, 10), png("b.png", 20, 10), png("c.png", 20, 10)}, params(R"({"imageToc": true})"));
    const doc::Document base = doc(s);
    const auto rows = qd::toc_rows(base);
    std::set<std::uint64_t> table;
    // The cases capture rows and images by reference and use their ids in clones of `base`, where
    // the same ids apply.
    for (const auto& r : rows) table.insert(r.page);
    const auto images = qd::toc_images(base, rows, table);
    ASSERT_EQ(images.size(), 3u);
    // The translation goes in front of the item's own transform, so the move is in spread
    // coordinates however the item is scaled or turned.
    const auto moved = [](doc::Document& d, doc::ItemId id, double dx, double dy) {
        doc::Item& item = *d.item_mut(id);
        item.xf = geom::Affine::translate({dx, dy}) * item.xf;
    };
    // Each edit says whether the signature must change. The added section starts at page index 2
    // with number 3, which that page was called already, so nothing changes; starting the first
    // section at 5 renames the pages 5, 6, 7 and does.
    const struct {
        const char* edit;
        std::function<void(doc::Document&)> apply;
        bool changes;
    } cases[] = {
        {"nothing", [](doc::Document&) {}, false},
        {"an image moved within its page", [&](doc::Document& d) { moved(d, images[1].frame, 3, 4); }, false},
        {"a caption edited", [&](doc::Document& d) { d.story_mut(rows[0].story)->replace(0, 1, "9"); }, false},
        {"a row moved down its page", [&](doc::Document& d) { moved(d, rows[2].item, 0, 5); }, false},
        {"a section that names every page as before",
         [](doc::Document& d) {
             doc::Section from_third;
             from_third.start = 2;
             from_third.startNumber = 3;
             d.sections.push_back(from_third);
         },
         false},
        {"the pages renumbered", [](doc::Document& d) { d.sections.mut().front().startNumber = 5; }, true},
        {"a prefix shown", [](doc::Document& d) {
             d.sections.mut().front().prefix = "A-";
             d.sections.mut().front().includePrefix = true;
         }, true},
        {"an image hidden", [&](doc::Document& d) { d.item_mut(images[0].frame)->hidden = true; }, true},
        {"an image removed", [&](doc::Document& d) { ASSERT_TRUE(d.remove_item(images[2].frame)); }, true},
        {"an image shows another asset",
         [&](doc::Document& d) {
             doc::Graphic g = *d.item(images[0].frame)->content.graphic();
             g.asset = images[1].asset;
             d.item_mut(images[0].frame)->content = g;
         },
         true},
        {"an image added above another on its page",
         [&](doc::Document& d) {
             doc::Item copy = *d.item(images[0].frame);
             copy.id = doc::ItemId{++d.nextId};
             // One point higher than the original, the copy comes before it on the page, so the
             // order of assets changes as well as their number.
             copy.xf = geom::Affine::translate({0, -1}) * copy.xf;
             doc::Graphic g = *copy.content.graphic();
             g.asset = images[2].asset;
             copy.content = g;
             ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(copy)));
         },
         true},
    };
    // Shared by all the cases and by the facing document further down, so a verdict kept from one
    // document and wrongly used for another shows up as a difference.
    SpreadVerdicts verdicts;  // as a document keeps them between edits
    const auto before = qd::image_toc_signature(base, verdicts);
    ASSERT_TRUE(before);
    EXPECT_EQ(before, signature_by_parts(base));
    EXPECT_EQ(*before, (qd::TocSignature{{"1", images[0].asset.value}, {"2", images[1].asset.value}, {"3", images[2].asset.value}}));
    for (const auto& c : cases) {
        doc::Document d = base.clone();
        c.apply(d);
        const auto after = qd::image_toc_signature(d, verdicts);
        // Two separate demands: the signature must be correct for the edited document, and it must
        // differ from the first one exactly when the edit matters to the table.
        EXPECT_EQ(after, signature_by_parts(d)) << c.edit;
        EXPECT_EQ(after != before, c.changes) << c.edit;
    }
    // Facing pages: pages are found from the bounds, and a row's page where an image shares its
    // spread. A full-page image of a table asset on each page in turn, with the first row as laid
    // out and moved onto the next page.
    doc::NewDocument nd;
    nd.facingPages = true;
    nd.width = 100 * MM;
    nd.height = 100 * MM;
    nd.margins = {10 * MM, 10 * MM, 10 * MM, 10 * MM};
    Session f;
    f.add_document(DocState::new_(doc::Document::new_(nd)));
    import(f, {png("d.png", 20, 10), png("e.png", 20, 10)}, params(R"({"imageToc": true})"));
    const doc::Document facing = doc(f);
    const auto facing_rows = qd::toc_rows(facing);
    ASSERT_EQ(facing_rows.size(), 2u);
    // Images are on pages 0 and 1, the table on page 2. Page 0 stands alone, so pages 1 and 2
    // share a spread, and an image there can only be told from a table row by its position.
    ASSERT_EQ(facing_rows.front().page, 2u);  // beside the second image, on one spread
    ASSERT_EQ(facing.spreads[1]->pages.size(), 2u);
    for (std::uint64_t page = 0; page < page_count(facing); ++page)
        for (const double shift : {0.0, 100 * MM}) {
            doc::Document e = facing.clone();
            const auto r = qd::place_rect(e, page, "trim");
            doc::Item frame = doc::Item::new_(doc::ItemId{++e.nextId}, e.layers.front().id, doc::Shape::Rectangle,
                                              geom::shapes::rectangle(r->rect));
            doc::Graphic g;
            // Using the first row's own asset makes the new frame eligible for the listing, so
            // whether it counts depends on its page having a table row or not.
            g.asset = facing_rows.front().asset;
            g.size = {20, 10};
            frame.content = g;
            ASSERT_TRUE(e.insert_item(doc::SpreadRef::doc(r->spread), std::move(frame)));
            // A shift of 100 mm is one page width. With the row moved away, its old page may no
            // longer be a table page, so images on it may begin to count.
            moved(e, facing_rows.front().item, shift, 0);
            EXPECT_EQ(qd::image_toc_signature(e, verdicts), signature_by_parts(e)) << page << " " << shift;
        }
    // Without a row label anywhere there is no signature.
    doc::Document none = base.clone();
    for (const auto& r : rows) ASSERT_TRUE(none.remove_item(r.item));
    EXPECT_EQ(qd::image_toc_signature(none, verdicts), std::nullopt);
}

TEST_F(Images, RebuildDefaultsAndFailures) {
    Session s = session(1, 100, 100, 10);
    import(s, {png("a.png", 20, 10), png("b.png", 20, 10)}, params(R"({"imageToc": true})"));
    doc::Document d = doc(s);
    // A caption without any font family set rebuilds in "Inter".
    const auto rows = qd::toc_rows(d);
    // The family is cleared over the whole caption, so no run is left for the rebuild to take one
    // from.
    d.story_mut(rows[0].story)->format_chars(0, d.story(rows[0].story)->text.size(),
                                             [](doc::CharFormat& c) { c.over.mut().fontFamily.reset(); });
    // Rebuilding in a clone leaves `d` with its table as it was for the failure checks that
    // follow.
    doc::Document plain = d.clone();
    ASSERT_TRUE(qd::refresh_image_toc(plain));
    EXPECT_EQ((*plain.story(qd::toc_rows(plain)[0].story)->runs().begin()).format->over->fontFamily,
              std::optional<std::string>("Inter"));
    // An asset without pixels: the rebuild fails, and a command that would rebuild keeps its result.
    doc::Asset broken = *d.assets.at(rows[1].asset);
    broken.pixels.reset();
    d.assets[rows[1].asset] = doc::make_shared_part<doc::Asset>(broken);
    // Row 1's asset has no size to lay out. The error carries the import command's prefix even in
    // a direct rebuild, because the layout code is common to both.
    doc::Document copy = d.clone();
    EXPECT_EQ(qd::refresh_image_toc(copy).error().message(),
              "invalid parameters for `quendrel.importImages`: missing image dimensions");
    s.add_document(DocState::new_(std::move(d)));
    // Asked for directly, the rebuild reports its failure. The page deletion below needs one only
    // as a side effect, so there the failure is dropped and the deletion stands: 3 pages become 2.
    EXPECT_TRUE(fails(s, "quendrel.updateImageToc", params("{}")).ends_with("missing image dimensions"));
    run(s, "layout.pages.delete", params(R"({"pages": [0]})"));
    EXPECT_EQ(page_count(doc(s)), 2u);
    EXPECT_EQ(caption_text(doc(s), qd::toc_rows(doc(s))[0]), "1 · a.png");  // the old table stands
}

// ---- image references

TEST_F(Images, ReferencesExportAndUpdate) {
    const std::string upd = "quendrel.updateImageReferences";
    const std::string bad = "invalid parameters for `quendrel.updateImageReferences`: ";
    Session none = session();
    // A document without a table exports a bare header and an empty list instead of failing, and
    // an update then expects 0 lines.
    EXPECT_EQ(run(none, "quendrel.imageReferences", params("{}")),
              params(R"({"entries": 0, "table": "Page\tFichier\tLégende\n", "text": ""})"));
    EXPECT_EQ(fails(none, upd, params(R"({"text": "x"})")), bad + "expected 0 lines, received 1; document unchanged");
    EXPECT_EQ(fails(none, upd, params(R"({"text": 3})")), bad + "`text` must be a text");
    EXPECT_EQ(fails(none, upd, params("{}")), bad + "missing text");

    Session s = session(1, 100, 100, 10);
    import(s, {png("a.png", 20, 10), png("b.png", 20, 10), png("a2.png", 20, 10)}, params(R"({"imageToc": true})"));
    const json::Value original = run(s, "quendrel.imageReferences", params("{}"));
    EXPECT_EQ(original["text"], "1 · a.png\n2 · b.png\n3 · a2.png\n");
    EXPECT_EQ(original["table"], "Page\tFichier\tLégende\n1\ta.png\ta.png\n2\tb.png\tb.png\n3\ta2.png\ta2.png\n");
    // Round trips change nothing.
    for (const char* form : {"text", "table"}) {
        json::Value p = json::Value::object();
        p["text"] = original[form];
        run(s, upd, p);
        EXPECT_EQ(run(s, "quendrel.imageReferences", params("{}")), original) << form;
    }
    // One line too many changes nothing.
    EXPECT_EQ(fails(s, upd, params(R"({"text": "a\nb\nc\nd"})")), bad + "expected 3 lines, received 4; document unchanged");
    // A file the table lacks is reported.
    EXPECT_EQ(run(s, upd, params(R"({"text": "1\tzz.png\tcap\n"})"))["unknown"], params(R"(["zz.png"])"));
    // CR LF ends a line like LF.
    run(s, upd, params(R"({"text": "p. 12 · Vue\r\n1234567890123 · Vue\nwith tab\n"})"));
    doc::Document d = doc(s);
    const auto rows = qd::toc_rows(d);
    // Writes a tab and a line break straight into a caption, which a line of text could not carry.
    // The plain export turns only the break into a space, while the table also turns the tab into
    // one, since a tab there would open a new column.
    d.story_mut(rows[2].story)->replace(0, d.story(rows[2].story)->text.size(), "3 · a\tb\nc");
    s.add_document(DocState::new_(std::move(d)));
    const json::Value out = run(s, "quendrel.imageReferences", params("{}"));
    EXPECT_EQ(out["text"], "p. 12 · Vue\n1234567890123 · Vue\n3 · a\tb c\n");
    // The first two captions have no recognised page prefix, so their page column is empty and the
    // whole caption is kept.
    EXPECT_EQ(out["table"], "Page\tFichier\tLégende\n\ta.png\tp. 12 · Vue\n\tb.png\t1234567890123 · Vue\n3\ta2.png\ta b c\n");
    // The table form: one tab empties a caption; the page prefix is kept, or the name of the row's
    // page (the table's page) given; later fields join with spaces.
    EXPECT_EQ(run(s, upd, params(R"({"text": "x\ta2.png\n\tb.png\t new\tmore \n"})")),
              params(R"({"entries": 2, "unknown": []})"));
    // The caption for b.png had no recognised prefix and gets the name of its table page, index 3,
    // hence "4". Its fields " new" and "more " are joined and trimmed to "new more". The line for
    // a2.png has no caption field, which leaves just "3 · ".
    const json::Value now = run(s, "quendrel.imageReferences", params("{}"));
    EXPECT_EQ(now["text"], "p. 12 · Vue\n4 · new more\n3 · \n");
    // Size bound.
    json::Value big = json::Value::object();
    // 8,388,608 bytes is 8 × 1024 × 1024 and still within the limit, so the text is read and fails
    // on its line count. One byte more is refused for its size.
    big["text"] = std::string(8'388'608, 'x');
    EXPECT_EQ(fails(s, upd, big), bad + "expected 3 lines, received 1; document unchanged");
    big["text"] = std::string(8'388'609, 'x');
    EXPECT_EQ(fails(s, upd, big), bad + "reference text is too large");
}

TEST_F(Images, ReferencesSameFileOnTwoRows) {
    const std::string a = png("a.png", 20, 10);
    Session s = session(1, 100, 100, 10);
    import(s, {a, a}, params(R"({"imageToc": true})"));
    // Lines naming the same file are given to its rows in order. The third finds no row left for
    // a.png, so the name is reported as unknown although the table contains it.
    const json::Value r =
        run(s, "quendrel.updateImageReferences", params(R"({"text": "1\ta.png\tfirst\n2\ta.png\tsecond\n\ta.png\tthird\n"})"));
    EXPECT_EQ(r, params(R"({"entries": 2, "unknown": ["a.png"]})"));
    EXPECT_EQ(run(s, "quendrel.imageReferences", params("{}"))["text"], "1 · first\n2 · second\n");
}

}  // namespace quendrel_images_test

namespace quendrel_images_test {

// The most paths at once, onto empty pages waiting for them.
TEST_F(Images, TwoThousandImagesImport) {
    // 2000 is the largest count accepted, as 2001 is refused. There is an empty page for each
    // image, so the total must stay at 2000 with no page added.
    Session s = session(2000, 100, 100, 10);
    const json::Value r = import(s, std::vector<std::string>(2000, png("a.png", 2, 2)));
    EXPECT_EQ(r["pages"], 2000);
    EXPECT_EQ(page_count(doc(s)), 2000u);
}

}  // namespace quendrel_images_test
