// Printer templates on small PDFs the tests write (boxes normalised by qpdf, checked with
// pdfinfo), folded notebooks through qpdf and pdfinfo, and the quick table of contents.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/quendrel.h"
#include "engine/session.h"
#include "geom/shapes.h"
#include "pdf/imposition.h"
#include "tool.h"

namespace quendrel_output_test {

using namespace brivane;
using namespace brivane::engine;
namespace qc = brivane::engine::cmd::quendrel;
namespace fs = std::filesystem;
using engine::testing::tool;
using json::Value;

// Points per millimetre: PDF and the document model count in points, the tests in millimetres, so
// 148 mm becomes 419.53 pt.
constexpr double MM = 72.0 / 25.4;

// The process id in the folder name keeps two test runs at the same time out of each other's
// files. Only the folder is created: the returned path may name nothing yet, which the
// missing-file checks rely on.
fs::path scratch(const std::string& name) {
    static const fs::path dir = fs::temp_directory_path() / fmt::format("brivane-qd-output-{}", ::getpid());
    fs::create_directories(dir);
    return dir / name;
}

// The page count pdfinfo reports; 0 when it reports none.
std::uint64_t pdf_pages(const std::string& info) {
    std::istringstream in(info);
    std::string key;
    std::uint64_t pages = 0;
    // Reads word by word, so "Page size:" can't match: its first word is "Page". A count that
    // can't be read leaves 0 and ends the loop through the failed stream.
    while (in >> key)
        if (key == "Pages:" && (in >> pages)) break;
    return pages;
}

// PDF boxes in millimetres: left, bottom, right, top.
using Box = std::array<double, 4>;

// A missing box gives an empty string, so the page dictionary has no such key at all. Box{3, 3,
// 151, 213} as TrimBox gives /TrimBox[8.5039 8.5039 428.0315 603.7795].
std::string pdf_box(const char* key, const std::optional<Box>& b) {
    if (!b) return "";
    return fmt::format("/{}[{:.4f} {:.4f} {:.4f} {:.4f}]", key, (*b)[0] * MM, (*b)[1] * MM, (*b)[2] * MM, (*b)[3] * MM);
}

// A one-page PDF of w × h mm with the given boxes, its cross-references rebuilt by qpdf.
std::string template_pdf(const std::string& name, double w, double h, std::optional<Box> trim,
                         std::optional<Box> bleed = std::nullopt, int pages = 1) {
    const fs::path raw = scratch(name + ".raw"), out = scratch(name + ".pdf");
    std::string kids, objects;
    for (int i = 0; i < pages; ++i) {
        // Objects 1 and 2 are the catalogue and the page tree, so pages are numbered from 3: two
        // pages give the kids "3 0 R 4 0 R ".
        kids += fmt::format("{} 0 R ", 3 + i);
        objects += fmt::format("{} 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 {:.4f} {:.4f}]{}{}>> endobj\n", 3 + i,
                               w * MM, h * MM, pdf_box("TrimBox", trim), pdf_box("BleedBox", bleed));
    }
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // qpdf opens the file.
    std::ofstream(raw) << "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                       << fmt::format("2 0 obj <</Type/Pages/Kids[{}]/Count {}>> endobj\n", kids, pages) << objects
                       << "trailer <</Root 1 0 R>>\n%%EOF\n";
    (void)tool(fmt::format("qpdf '{}' '{}'", raw.string(), out.string()));  // warns of the rebuilt table
    const std::string info = tool(fmt::format("pdfinfo -box '{}'", out.string())).first;
    // As the result of qpdf is dropped above, this count is what shows that a readable PDF came
    // out. EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
    // value.
    EXPECT_EQ(pdf_pages(info), std::uint64_t(pages)) << info;
    if (trim) {
        // Looks for the left edge alone, right-aligned in the column where pdfinfo prints it: a 3
        // mm trim reads 8.50.
        EXPECT_NE(info.find(fmt::format("TrimBox:{:>17.2f}", (*trim)[0] * MM)), std::string::npos) << info;
    }
    return out.string();
}

// Without facing pages, the tests reach page n as the first page of spread n, both counted from 0.
Session session_mm(double w, double h, std::uint64_t pages = 2) {
    doc::NewDocument nd;
    nd.pages = pages;
    nd.facingPages = false;
    nd.width = w * MM;
    nd.height = h * MM;
    Session s;
    s.add_document(DocState::new_(doc::Document::new_(nd)));
    return s;
}

// Needs an active document. The reference keeps nothing alive, and a command can put another
// document in the state: call this again after each execute.
const doc::Document& doc_of(Session& s) { return *s.active_state()->doc; }

// A success gives a text no expected message equals, so a command that wrongly succeeds fails the
// comparison readably instead of reading an error that isn't there.
std::string error_of(const EngineResult<Value>& r) { return r ? "(succeeded)" : r.error().message(); }

TEST(QuendrelPrinterTemplate, TrimAndBleedFromTheBoxes) {
    // The bleed is the distance from trim to bleed box: 3 - 0 on the left, 154 - 151 on the right,
    // 3 mm on each side.
    const std::string in3 = template_pdf("in3", 154, 216, Box{3, 3, 151, 213}, Box{0, 0, 154, 216});
    // Without a bleed box the distance runs to the page edge: 4 - 0 on the left, 156 - 152 on the
    // right, 218 - 214 at the top.
    const std::string no_bleed = template_pdf("nobleed", 156, 218, Box{4, 4, 152, 214});
    const std::string same = template_pdf("same", 156, 218, Box{4, 4, 152, 214}, Box{4, 4, 152, 214});
    // The page edge is 5 mm from the trim but the bleed box only 2 mm (5 - 3, 155 - 153), so a
    // result of 5 would mean the box was passed over.
    const std::string inner = template_pdf("inner", 158, 220, Box{5, 5, 153, 215}, Box{3, 3, 155, 217});
    // A trim box as large as the page tells nothing about the trim, so it must be refused with the
    // same message as a PDF that has none.
    const std::string a4 = template_pdf("a4", 210, 297, Box{0, 0, 210, 297});
    // No boxes at all: with a given trim of 148 mm, centring leaves (154 - 148) / 2 = 3 mm a side.
    const std::string plain = template_pdf("plain", 154, 216, std::nullopt);
    // 25 mm lie around the trim (198 - 173, 260 - 235), past the 20 mm limit: the bleed is cut to
    // 20 and the warning is set.
    const std::string marks = template_pdf("marks", 198, 260, Box{25, 25, 173, 235});
    const std::string two = template_pdf("two", 154, 216, Box{3, 3, 151, 213}, std::nullopt, 2);
    std::ofstream(scratch("text.pdf")) << "hello";
    const std::string not_pdf = scratch("text.pdf").string();

    const std::string crop = "more than 20 mm around the trim: the template probably holds crop marks; the bleed is "
                             "limited to 20 mm, check it against the printer's specifications";
    const Value b3{3.0, 3.0, 3.0, 3.0}, b4{4.0, 4.0, 4.0, 4.0};
    struct Case {
        const char* what;
        Value params;
        Value bleed;  // null: an error is expected
        // Read according to `bleed`: the expected "source" when a bleed is given, the end of the
        // error message when it is null.
        std::string source_or_error;
        // Null means that the answer must carry no warning.
        Value warning = nullptr;
        double trim_w = 148.0;
    };
    const Case cases[] = {
        {"trim 3 mm inside the bleed box", {{"path", in3}}, b3, "trimBox"},
        {"no bleed box: the page edge", {{"path", no_bleed}}, b4, "trimBox"},
        {"a bleed box equal to the trim: the page edge", {{"path", same}}, b4, "trimBox"},
        {"a bleed box inside the page", {{"path", inner}}, {2.0, 2.0, 2.0, 2.0}, "trimBox"},
        {"a trim box equal to the page",
         {{"path", a4}},
         nullptr,
         "this PDF doesn't say its trim size (no TrimBox): give trimWidth and trimHeight (mm); the page is 210.0 × "
         "297.0 mm"},
        {"a given trim, centred", {{"path", plain}, {"trimWidth", 148}, {"trimHeight", 210}}, b3, "given"},
        {"a given trim of the page's size",
         {{"path", plain}, {"trimWidth", 154}, {"trimHeight", 216}},
         {0.0, 0.0, 0.0, 0.0},
         "given",
         "no bleed around the trim in this template",
         154.0},
        {"a given trim too small",
         {{"path", plain}, {"trimWidth", 9}, {"trimHeight", 210}},
         nullptr,
         "trimWidth and trimHeight must be between 10 and 2000 mm"},
        {"a given trim larger than the page",
         {{"path", plain}, {"trimWidth", 160}, {"trimHeight", 210}},
         nullptr,
         "the trim size is larger than the PDF page"},
        {"one of the two is ignored", {{"path", in3}, {"trimWidth", 100}}, b3, "trimBox"},
        {"crop marks", {{"path", marks}}, {20.0, 20.0, 20.0, 20.0}, "trimBox", crop},
        {"page 0", {{"path", in3}, {"page", 0}}, nullptr, "the PDF has 1 page(s)"},
        {"page beyond the last", {{"path", two}, {"page", 3}}, nullptr, "the PDF has 2 page(s)"},
        {"page as text", {{"path", two}, {"page", "2"}}, nullptr, "`page` must be a number"},
        {"the second page", {{"path", two}, {"page", 2}}, b3, "trimBox"},
        {"not a PDF", {{"path", not_pdf}}, nullptr, "the printer template must be a PDF"},
        {"no path", Value::object(), nullptr, "missing path"},
    };
    for (const Case& c : cases) {
        Session s = session_mm(148, 210);
        // Holding the old pointer keeps that document alive, so its address can't be reused and
        // the pointer comparison below proves that the very same document is still in place.
        const DocPtr before = s.active_state()->doc;
        Value p = c.params;
        // Set on the copy for every case, so each one only asks for the measurements.
        p["apply"] = false;
        const auto r = s.execute("quendrel.printerTemplate", p);
        if (c.bleed.is_null()) {
            EXPECT_EQ(error_of(r), "invalid parameters for `quendrel.printerTemplate`: " + c.source_or_error) << c.what;
            continue;
        }
        // ASSERT, because the lines below dereference the result, which is only valid on success.
        ASSERT_TRUE(r) << c.what << ": " << error_of(r);
        EXPECT_EQ((*r)["bleed"], c.bleed) << c.what;
        EXPECT_EQ((*r)["source"], c.source_or_error) << c.what;
        EXPECT_EQ((*r)["warning"], c.warning) << c.what;
        EXPECT_EQ((*r)["trimWidth"], c.trim_w) << c.what;
        EXPECT_EQ(s.active_state()->doc, before) << c.what << ": apply false changes nothing";
    }
    // A file that is not there, or not a regular file, is the system's reason.
    Session s = session_mm(148, 210);
    // Only the start of the message is compared: what follows the path is the system's wording and
    // can vary.
    const std::string missing = scratch("missing.pdf").string();
    EXPECT_TRUE(error_of(s.execute("quendrel.printerTemplate", {{"path", missing}})).starts_with(missing + ": "));
    const std::string folder = scratch("").string();
    EXPECT_TRUE(error_of(s.execute("quendrel.printerTemplate", {{"path", folder}})).starts_with(folder + ": "));
}

// Finds the guides by their label, in spread order, so the second one belongs to the second page
// of a document without facing pages. The pointers are only good while that document lives.
std::vector<const doc::Item*> guides(const doc::Document& d) {
    std::vector<const doc::Item*> out;
    for (const auto& spread : d.spreads)
        for (const auto& item : spread->items)
            if (item->label == qc::PRINTER_TEMPLATE) out.push_back(item.get());
    return out;
}

TEST(QuendrelPrinterTemplate, AppliedOnceAPageAndReplacedByTheNextRun) {
    const std::string in3 = template_pdf("apply", 154, 216, Box{3, 3, 151, 213}, Box{0, 0, 154, 216});
    const auto count_layers = [](const doc::Document& d) {
        return std::ranges::count_if(d.layers, [](const doc::Layer& l) { return l.name == "Gabarit imprimeur (non imprimé)"; });
    };
    // Within 0.05 pt of the trim: not resized; the bleed and the guides still change.
    Session s = session_mm(148, 210);
    {
        // The state holds a const document: a change is made on a copy, which then replaces it.
        // This goes around execute, so no command is involved in the setup.
        doc::Document d = doc_of(s);
        d.settings.mut().pageWidth += 0.04;
        s.active_state()->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    // The second run must replace what the first placed: two pages still give two guides, one
    // asset and one layer, not twice as many.
    for (int run = 0; run < 2; ++run) {
        const auto r = s.execute("quendrel.printerTemplate", {{"path", in3}});
        ASSERT_TRUE(r) << error_of(r);
        EXPECT_EQ((*r)["pdfPages"], 1);
    }
    const doc::Document& d = doc_of(s);
    // The extra 0.04 pt is still there: a resize would have set exactly 148 mm.
    EXPECT_NEAR(d.settings->pageWidth, 148 * MM + 0.04, 1e-9) << "not resized";
    EXPECT_NEAR(d.settings->bleed[3], 3 * MM, 1e-9);
    const auto found = guides(d);
    ASSERT_EQ(found.size(), 2u) << "one guide a page";
    EXPECT_EQ(d.assets.size(), 1u);
    EXPECT_EQ(count_layers(d), 1);
    EXPECT_EQ(d.layers.front().name, "Gabarit imprimeur (non imprimé)") << "the topmost layer";
    const doc::Item& g = *found[1];
    EXPECT_TRUE(g.locked && g.nonprinting);
    EXPECT_EQ(g.opacity, 0.5f);
    const geom::Rect b = g.bounds();
    const double x = d.spreads[1]->pages[0].x;
    // The guide is placed so that its trim falls on the page: the 154 mm template starts 3 mm left
    // of the page and ends at 148 + 3 = 151 mm.
    EXPECT_NEAR(b.x0, x - 3 * MM, 1e-3);
    EXPECT_NEAR(b.y0, -3 * MM, 1e-3);
    EXPECT_NEAR(b.x1, x + 151 * MM, 1e-3);
    const doc::Asset& asset = *d.assets.begin()->second;
    EXPECT_EQ(asset.name, "apply.pdf");
    EXPECT_EQ(asset.mime, "application/pdf");
    // The template's size in points, rounded: 154 mm is 436.54 pt, so 437, and 216 mm is 612.28
    // pt, so 612.
    EXPECT_EQ(asset.pixels, (std::array<std::uint32_t, 2>{437, 612}));

    // Turning the guide off also clears what earlier runs left, the embedded PDF included.
    ASSERT_TRUE(s.execute("quendrel.printerTemplate", {{"path", in3}, {"guide", false}}));
    EXPECT_TRUE(guides(doc_of(s)).empty());
    EXPECT_TRUE(doc_of(s).assets.empty());

    // A different size resizes the pages first, as a command of its own.
    Session a4 = session_mm(210, 297);
    ASSERT_TRUE(a4.execute("quendrel.printerTemplate", {{"path", in3}}));
    EXPECT_NEAR(doc_of(a4).settings->pageWidth, 148 * MM, 1e-6);
    EXPECT_NEAR(doc_of(a4).spreads[0]->pages[0].height, 210 * MM, 1e-6);
    // A single undo must take back both the guides and the resize from 210 to 148 mm.
    ASSERT_TRUE(a4.execute("edit.undo", Value::object()));
    EXPECT_TRUE(guides(doc_of(a4)).empty()) << "one step undoes the whole command";
    EXPECT_NEAR(doc_of(a4).settings->pageWidth, 210 * MM, 1e-6);
}

// ---- folded notebooks

TEST(QuendrelFolded, OptionsAndTheTestDocument) {
    const pdf::FoldedOptions plain = qc::folded_options(Value::object(), "T");
    EXPECT_EQ(plain.title, "T");
    // An absent label and an empty one are different: nullopt here, an empty string below.
    EXPECT_EQ(plain.strip_label, std::nullopt);
    EXPECT_EQ(plain.sides, (std::pair<std::string, std::string>{"front", "back"}));
    EXPECT_FALSE(plain.flip);
    const pdf::FoldedOptions set =
        qc::folded_options({{"stripLabel", ""}, {"front", ""}, {"back", 3}, {"flip", true}}, "T");
    // An empty text counts as given and is kept, for the label as for the front side. A value that
    // isn't text, the 3 for the back, falls back to the default.
    EXPECT_EQ(set.strip_label, std::string());
    EXPECT_EQ(set.sides, (std::pair<std::string, std::string>{"", "back"}));
    EXPECT_TRUE(set.flip);

    for (const bool french : {true, false}) {
        auto d = qc::folded_test_document(french, 148.5, 105);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->title, french ? "Test carnet plié" : "Folded notebook test");
        std::uint64_t pages = 0;
        for (const auto& spread : d->spreads) {
            for (const doc::Page& p : spread->pages) {
                ++pages;
                EXPECT_EQ(p.parent, std::nullopt);
            }
            for (const auto& item : spread->items) {
                // Items belong to the spread, not to a page, so the page is found from the middle
                // of the item. value() throws if that point is on no page.
                const doc::Page& p = spread->pages[spread->page_at_x(0.5 * (item->bounds().x0 + item->bounds().x1)).value()];
                // The left margin is the outside one on a left page and the inside one on the
                // others.
                const double start = p.side == doc::PageSide::Left ? p.margins.outside : p.margins.inside;
                EXPECT_NEAR(item->bounds().x0, p.x + start, 1e-9);
                // The frame fills the page between its margins, which take 12 mm of the width
                // together.
                EXPECT_NEAR(item->bounds().width(), (148.5 - 12) * MM, 1e-9);
            }
        }
        EXPECT_EQ(pages, 8u);
        const doc::Story& first = *d->story(d->spreads[0]->items[0]->content.text()->story);
        EXPECT_EQ(first.text.str(), french ? "↑ haut de la page\n1" : "↑ top of the page\n1");
    }
}

TEST(QuendrelFolded, ExportsPassQpdfAndPdfinfo) {
    struct Case {
        const char* what;
        Value params;
        const char* size;  // a sheet, as pdfinfo prints it
    };
    // A sheet is two pages wide and 210 mm (595.276 pt) high. The default 841.89 pt is 2 × 148.5
    // mm, a width of 10 is raised to 20 mm and gives 113.386 pt, and 1000 is lowered to 600 mm and
    // gives 3401.57 pt.
    const Case cases[] = {
        {"defaults", Value::object(), "841.89 x 595.276 pts"},
        {"width 10 is 20 mm", {{"width", 10}}, "113.386 x 595.276 pts"},
        {"width 1000 is 600 mm", {{"width", 1000}}, "3401.57 x 595.276 pts"},
        {"no language is the default", {{"lang", ""}}, "841.89 x 595.276 pts"},
    };
    // No document is open: the test notebook must work without one, whereas file.exportFolded is
    // refused further down.
    Session none;
    EXPECT_EQ(error_of(none.execute("quendrel.foldedTest", {{"width", "150"}})),
              "invalid parameters for `quendrel.foldedTest`: `width` must be a number");
    for (const Case& c : cases) {
        const fs::path path = scratch("folded.pdf");
        Value p = c.params;
        p["path"] = path.string();
        const auto r = none.execute("quendrel.foldedTest", p);
        ASSERT_TRUE(r) << c.what << ": " << error_of(r);
        EXPECT_EQ((*r)["path"], path.string()) << c.what;
        EXPECT_FALSE(r->contains("base64")) << c.what;
        EXPECT_EQ((*r)["bytes"], fs::file_size(path)) << c.what;
        EXPECT_TRUE(tool(fmt::format("qpdf --check '{}'", path.string())).second) << c.what;
        const std::string info = tool(fmt::format("pdfinfo '{}'", path.string())).first;
        // Each sheet counts as two PDF pages, its front and its back.
        EXPECT_EQ(pdf_pages(info), 2 * (*r)["sheets"].get<std::uint64_t>()) << c.what << info;
        EXPECT_NE(info.find(c.size), std::string::npos) << c.what << info;
    }
    // Without a path: Base64 of the same kind of file.
    const auto inline_ = none.execute("quendrel.foldedTest", Value::object());
    ASSERT_TRUE(inline_);
    EXPECT_EQ((*inline_)["sheets"], 1) << "eight pages: two strips on each side of one sheet";
    EXPECT_GT((*inline_)["bytes"].get<std::uint64_t>(), 0u);
    // Four Base64 characters carry three bytes, so this matches "%PD", the start of a PDF header.
    EXPECT_EQ(std::string((*inline_)["base64"]).substr(0, 4), "JVBE") << "%PDF";

    // A path in a missing folder: the system's reason, no Base64. A failed write over what is
    // there leaves it whole.
    const std::string bad = (scratch("nowhere") / "x.pdf").string();
    EXPECT_TRUE(error_of(none.execute("quendrel.foldedTest", {{"path", bad}})).starts_with(bad + ": "));
    const fs::path taken = scratch("taken.pdf");
    // A folder with something in it stands where the file should go, so the write can't succeed.
    // The inner folder still being there shows that nothing was cleared first.
    fs::create_directories(taken / "inside");
    EXPECT_TRUE(error_of(none.execute("quendrel.foldedTest", {{"path", taken.string()}})).starts_with(taken.string() + ": "));
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    fs::remove_all(taken);

    // The active document, with its title.
    EXPECT_FALSE(none.execute("file.exportFolded", Value::object()));
    Session s = session_mm(100, 100, 3);
    const auto r = s.execute("file.exportFolded", {{"path", scratch("doc.pdf").string()}, {"flip", true}});
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ((*r)["sheets"], 1);
    EXPECT_TRUE(tool(fmt::format("qpdf --check '{}'", scratch("doc.pdf").string())).second);
}

// ---- quick table of contents

Session toc_session(std::initializer_list<const char*> styles, std::uint64_t pages = 6) {
    // Six blank pages by default, enough for the case that asks for the fifth.
    Session s = session_mm(148, 210, pages);
    doc::Document d = doc_of(s);
    for (const char* name : styles) {
        doc::ParagraphStyle style;
        style.name = name;
        // The styles keep the order of the list, so a case can put an English style before a
        // French one and check that the command reorders them.
        d.styles_mut().paragraph.push_back(std::move(style));
    }
    s.active_state()->doc = std::make_shared<const doc::Document>(std::move(d));
    return s;
}

// The page, counted from 0, of the first frame of the table's story. Nullopt when there is no
// table or its story is gone; a story that exists must have at least one frame.
std::optional<std::uint64_t> toc_page(const doc::Document& d) {
    if (!d.toc || !d.story(d.toc->story)) return std::nullopt;
    return d.page_of_item(d.story(d.toc->story)->frames.front());
}

TEST(QuendrelInsertToc, StylesPagesAndTheSelectedFrame) {
    using Entries = std::vector<std::pair<std::string, unsigned>>;
    struct Case {
        const char* what;
        std::initializer_list<const char*> styles;
        Value params;
        Entries entries;
        // Counted from 0, like the `page` parameter: a case that gives none expects the table on
        // the first page.
        std::uint64_t page = 0;
        std::string title = "Contents";
    };
    const Case cases[] = {
        {"only Heading 2", {"Heading 2"}, Value::object(), {{"Heading 2", 2}}},
        {"French first at each level",
         {"Heading 1", "Titre 1", "Titre 2"},
         {{"title", "Sommaire"}},
         {{"Titre 1", 1}, {"Heading 1", 1}, {"Titre 2", 2}},
         0,
         "Sommaire"},
        {"page 4 is the fifth page", {"Titre 1"}, {{"page", 4}}, {{"Titre 1", 1}}, 4},
    };
    EXPECT_EQ(error_of(toc_session({"Titre 1"}).execute("quendrel.insertToc", {{"title", 5}})),
              "invalid parameters for `quendrel.insertToc`: `title` must be a text");
    // A page is a whole number: a negative, fractional or text page is refused by name.
    for (const Value& page : {Value(-1), Value(2.5), Value("x")}) {
        Session s = toc_session({"Titre 1"});
        EXPECT_EQ(error_of(s.execute("quendrel.insertToc", {{"page", page}})),
                  "invalid parameters for `quendrel.insertToc`: `page` must be a whole number, 0 or more")
            << page.dump();
        // A refused command must leave no half-made table behind.
        EXPECT_FALSE(doc_of(s).toc) << page.dump();
    }
    for (const Case& c : cases) {
        Session s = toc_session(c.styles);
        const auto r = s.execute("quendrel.insertToc", c.params);
        ASSERT_TRUE(r) << c.what << ": " << error_of(r);
        const doc::Document& d = doc_of(s);
        ASSERT_TRUE(d.toc) << c.what;
        Entries got;
        // Only the style and level of each entry are compared, in order, as the order is part of
        // what is tested.
        for (const auto& e : d.toc->entries) got.emplace_back(e.style, e.level);
        EXPECT_EQ(got, c.entries) << c.what;
        EXPECT_EQ(d.toc->title, c.title) << c.what;
        EXPECT_EQ(toc_page(d), c.page) << c.what;
    }
    Session none = toc_session({"Body"});
    EXPECT_EQ(error_of(none.execute("quendrel.insertToc", Value::object())),
              "invalid parameters for `quendrel.insertToc`: the document has no Heading 1 or Heading 2 paragraph style "
              "(Titre 1, Titre 2)");

    // The selected text frame on the third page, after a selected shape that is passed over:
    // empty, it takes the table; holding text, it keeps its text and the table goes in a new
    // frame on its page; the table's own frame is rewritten where it stands. One step to undo.
    struct Selected {
        const char* what;
        const char* text;  // the selected frame's text; null: the table's own frame
        bool holds_table;  // the table went in the selected frame
    };
    const Selected selected[] = {
        {"an empty frame", "", true},
        {"a frame holding text", "Chapitre 1 : tout ce que j'ai écrit", false},
        {"the table's own frame", nullptr, true},
    };
    for (const Selected& c : selected) {
        Session s = toc_session({"Titre 1"});
        doc::Document d = doc_of(s);
        // In points and spread coordinates, hence the page's own x added to both sides.
        const geom::Rect r{d.spreads[2]->pages[0].x + 20, 30, d.spreads[2]->pages[0].x + 200, 300};
        // Gives the ids of the new frame and of its story; the checks below use the first for the
        // item and the second for the text.
        const auto frame = d.add_text_frame(doc::SpreadRef::doc(2), r, d.layers.front().id, c.text ? c.text : "",
                                            doc::ParaFormat::default_());
        ASSERT_TRUE(frame);
        // Taken from the document's own counter, so the shape can't share an id with the frame
        // just added.
        const doc::ItemId shape{++d.nextId};
        (void)d.insert_item(doc::SpreadRef::doc(0), doc::Item::new_(shape, d.layers.front().id, doc::Shape::Rectangle,
                                                                    geom::shapes::rectangle({0, 0, 10, 10})));
        s.active_state()->doc = std::make_shared<const doc::Document>(std::move(d));
        // For the third case a first run puts the table in the frame, and the main run below then
        // finds it there. The check on the story makes sure this setup worked.
        if (!c.text) {
            s.active_state()->selection.items = {frame->first};
            ASSERT_TRUE(s.execute("quendrel.insertToc", {{"page", 2}})) << c.what;
            ASSERT_EQ(doc_of(s).toc->story, frame->second) << c.what;
        }
        // The shape is on the first page and the frame on the third: taking the first selected
        // item's page would put the table on page 0 instead of 2.
        s.active_state()->selection.items = {shape, frame->first};
        // Counted after the setup, whose own insertToc may have added a step, so that only the
        // main run is measured.
        const std::size_t undo = s.active_state()->history.undo.size();
        // Asks for page 0 on purpose: the table must still end up on the page of the selected
        // frame, so the selection wins over the parameter.
        const auto made = s.execute("quendrel.insertToc", {{"page", 0}});
        ASSERT_TRUE(made) << c.what << ": " << error_of(made);
        const doc::Document& after = doc_of(s);
        ASSERT_NE(after.item(frame->first), nullptr) << c.what << ": the selected frame stays";
        ASSERT_TRUE(after.toc) << c.what;
        EXPECT_EQ(after.toc->story == frame->second, c.holds_table) << c.what;
        if (c.text && !c.holds_table) {
            // The text already in the frame must come through unchanged, as the table went
            // elsewhere.
            EXPECT_EQ(after.story(frame->second)->text.str(), c.text) << c.what;
        }
        EXPECT_EQ(toc_page(after), 2u) << c.what;
        // The answer gives the page as a text, "3", for the page at index 2.
        EXPECT_EQ((*made)["page"], "3") << c.what << ": the answer names the page";
        EXPECT_EQ(s.active_state()->history.undo.size(), undo + 1) << c.what;
    }
}

}  // namespace quendrel_output_test
