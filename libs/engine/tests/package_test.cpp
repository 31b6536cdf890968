// Handing a document on: packages with their links and fonts, copying links to a folder, and the
// place cursor that loads a graphic and drops it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "doc/item/item.h"
#include "engine/cmd/links.h"
#include "render/renderer.h"
#include "images/png_out.h"
#include "engine/cmd/file.h"
#include "object_fixture.h"

namespace package_test {

using namespace brivane;
using namespace brivane::engine;
namespace fs = std::filesystem;
using json::Value;
using Bytes = std::vector<std::uint8_t>;

const fs::path DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Bytes png(std::uint32_t w, std::uint32_t h) {
    return images::encode_png(Bytes(std::size_t{w} * h * 4, 180), w, h).value();
}

void put(const fs::path& p, const Bytes& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

Bytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The font with its OS/2 embedding permission set to "restricted licence".
Bytes restricted(Bytes font) {
    const auto u16 = [&](std::size_t at) { return std::size_t(font.at(at)) << 8 | font.at(at + 1); };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    for (std::size_t i = 0; i < u16(4); ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string(font.begin() + std::ptrdiff_t(record), font.begin() + std::ptrdiff_t(record + 4)) != "OS/2") continue;
        const std::size_t fs_type = u32(record + 8) + 8;
        font.at(fs_type) = 0;
        font.at(fs_type + 1) = 2;
    }
    return font;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::ranges::sort(out);
    return out;
}

struct Package : engine::testing::ObjectSession {
    fs::path dir;

    Package() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / fmt::format("package-test-{}-{}", ::getpid(), info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Package() override { fs::remove_all(dir); }

    Value ok(std::string_view id, const Value& p = Value::object()) {
        auto r = run(id, p);
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : Value();
    }
    // A text frame set in DejaVu Sans and a placed PNG linked to `pic`.
    void fill(const fs::path& pic) {
        const Value frame = ok("frame.create", {{"rect", {36, 36, 300, 200}}, {"content", "text"}, {"caret", false}});
        ok("story.setText", {{"story", frame["story"]}, {"text", "Handed on"}});
        ok("type.char", {{"attrs", {{"fontFamily", "DejaVu Sans"}, {"fontStyle", "Book"}}}});
        put(pic, png(40, 20));
        ok("place.load", {{"path", pic.string()}});
        ok("place.drop", {{"x", 50}, {"y", 300}});
    }
};

// The package holds the document linked to its Links/ copies, the font file behind its text
// (unless the font's licence restricts copying), the instructions, the IDML copy and the PDF;
// opened from its folder, every link is found and its fonts load.
TEST_F(Package, PackagesAndReopens) {
    ASSERT_TRUE(fs::exists(DEJAVU)) << "fonts-dejavu-core is needed";
    for (const bool licensed : {true, false}) {
        SCOPED_TRACE(licensed ? "font may be copied" : "font licence restricts copying");
        const fs::path src = dir / (licensed ? "plain" : "restricted");
        fill(src / "pic one.png");
        if (!licensed) {
            // The document's own copy of the font, marked restricted, draws the text once reopened.
            put(src / "Document Fonts" / "DejaVuSans.ttf", restricted(read(DEJAVU)));
            ok("file.saveAs", {{"path", (src / "doc.qdrl").string()}});
            ok("file.close");
            EXPECT_GE(ok("file.open", {{"path", (src / "doc.qdrl").string()}})["documentFonts"], 1);
        }
        const fs::path out = dir / (licensed ? "pack \"one\" it's" : "pack two");
        const Value r = ok("file.package", {{"dir", out.string()}, {"pdf", true}, {"instructions", "Matte paper"}});
        const std::string stem = licensed ? "Untitled-1" : "doc";
        EXPECT_EQ(r["dir"], out.string());
        EXPECT_TRUE(r["report"].get<std::string>().starts_with("Package report: ")) << r["report"];
        EXPECT_EQ(names_in(out), (std::vector<std::string>{"Document Fonts", "Instructions.txt", "Links",
                                                           stem + ".idml", stem + ".pdf", stem + ".qdrl"}))
            << r.dump();
        EXPECT_EQ(names_in(out / "Links"), std::vector<std::string>{"pic one.png"});
        EXPECT_EQ(names_in(out / "Document Fonts"),
                  licensed ? std::vector<std::string>{"DejaVuSans.ttf"} : std::vector<std::string>{});
        EXPECT_EQ(r["report"].get<std::string>().find("licence restricts") != std::string::npos, !licensed)
            << r["report"];
        EXPECT_EQ(r["files"].size(), licensed ? 6u : 5u) << r.dump();
        // What was left out is listed beside the report, each note with its template.
        if (licensed) {
            EXPECT_FALSE(r.contains("warnings")) << r.dump();
        } else {
            ASSERT_EQ(r["warnings"].size(), 1u) << r.dump();
            const std::string note = r["warnings"][0].get<std::string>();
            EXPECT_TRUE(note.starts_with("Font not copied (its licence restricts it): ")) << note;
            EXPECT_NE(r["report"].get<std::string>().find(note + "\n"), std::string::npos) << r["report"];
            EXPECT_EQ(r["warningReasons"][0]["key"], "Font not copied (its licence restricts it): {}");
            const std::string face = r["warningReasons"][0]["args"][0].get<std::string>();
            EXPECT_EQ("Font not copied (its licence restricts it): " + face, note);
        }
        if (licensed) {
            EXPECT_EQ(read(out / "Document Fonts" / "DejaVuSans.ttf"), read(DEJAVU));
        }
        const Bytes text = read(out / "Instructions.txt");
        EXPECT_EQ(std::string(text.begin(), text.end()), "Matte paper");
        EXPECT_GT(read(out / (stem + ".pdf")).size(), 0u);
        EXPECT_TRUE(ok("file.openIdml", {{"path", (out / (stem + ".idml")).string()}})["index"].is_number());
        ok("file.close");

        // A second package into the same folder writes nothing.
        EXPECT_EQ(error("file.package", {{"dir", out.string()}, {"idml", false}}),
                  fmt::format("invalid parameters for `file.package`: {}: the folder is not empty", out.string()));

        ok("file.close");
        const Value opened = ok("file.open", {{"path", (out / (stem + ".qdrl")).string()}});
        EXPECT_EQ(opened["documentFonts"], licensed ? 1 : 0);
        st = s.active_state();
        ASSERT_EQ(st->doc->assets.size(), 1u);
        const doc::Asset& asset = *st->doc->assets.begin()->second;
        EXPECT_EQ(asset.link, (out / "Links" / "pic one.png").string());
        EXPECT_EQ(cmd::links::status(asset), "ok");
        ok("file.close");
        ok("file.new");
        st = s.active_state();
    }
}

// Copies go to the folder and the document links to them in one undo step; a broken link is
// reported and left as it was.
TEST_F(Package, CopyLinksToAFolder) {
    fill(dir / "a.png");
    put(dir / "b.png", png(8, 8));
    ok("place.load", {{"path", (dir / "b.png").string()}});
    ok("place.drop", {{"x", 0}, {"y", 0}});
    fs::remove(dir / "b.png");
    const std::size_t steps = st->history.undo.size();
    const fs::path to = dir / "copies";
    const Value r = ok("links.copyTo", {{"dir", to.string()}});
    EXPECT_EQ(r, (Value{{"copied", 1}, {"missing", {"b.png"}}}));
    EXPECT_EQ(names_in(to), std::vector<std::string>{"a.png"});
    EXPECT_EQ(st->history.undo.size(), steps + 1);
    std::vector<std::string> links;
    for (const auto& [id, a] : st->doc->assets) links.push_back(a->link.value_or(""));
    EXPECT_EQ(links, (std::vector<std::string>{(to / "a.png").string(), (dir / "b.png").string()}));
    ok("edit.undo");
    EXPECT_EQ(st->doc->assets.begin()->second->link, (dir / "a.png").string());
    EXPECT_EQ(error("links.copyTo", {{"dir", to.string()}, {"assets", {999}}}),
              "invalid parameters for `links.copyTo`: no graphic with id 999");
}

// The place cursor: loading switches to the place gun; a drop into a frame, at a point, or filling
// a rectangle (a rectangle without area places at natural size from its corner) is one undo step
// and brings the selection tool back.
TEST_F(Package, PlaceCursorDrops) {
    put(dir / "p.png", png(40, 20));
    EXPECT_EQ(error("place.drop", {{"x", 0}, {"y", 0}}), "invalid parameters for `place.drop`: nothing loaded in the place cursor");
    const doc::ItemId empty = add({100, 100, 200, 150});
    const struct {
        const char* what;
        Value drop;
        geom::Rect frame;        // the frame's box
        geom::Point image_at;    // where the graphic's (0, 0) lands in the frame's space
        double scale;
    } cases[] = {
        {"into a frame", {{"frame", empty.value}}, {100, 100, 200, 150}, {100, 100}, 1},
        {"at a point", {{"x", 10}, {"y", 20}}, {10, 20, 50, 40}, {10, 20}, 1},
        {"filling a rectangle", {{"rect", {0, 0, 100, 100}}}, {0, 0, 100, 100}, {-50, 0}, 5},
        {"a rectangle without area", {{"rect", {30, 60, 30, 90}}}, {30, 60, 70, 80}, {30, 60}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value loaded = ok("place.load", {{"path", (dir / "p.png").string()}});
        EXPECT_EQ(loaded["width"], 40);
        EXPECT_EQ(loaded["height"], 20);
        EXPECT_EQ(s.tool->id(), "placeGun");
        const std::size_t steps = st->history.undo.size();
        const Value placed = ok("place.drop", c.drop);
        EXPECT_EQ(st->history.undo.size(), steps + 1);
        EXPECT_EQ(s.tool->id(), "selection");
        EXPECT_FALSE(s.place_gun);
        const doc::Item& it = item(doc::ItemId{placed["id"].get<std::uint64_t>()});
        EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{it.id});
        EXPECT_EQ(it.path.bounds(), c.frame);
        const doc::Graphic* g = it.content.graphic();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->asset.value, loaded["asset"].get<std::uint64_t>());
        EXPECT_EQ(g->xf.apply({0, 0}), c.image_at);
        EXPECT_DOUBLE_EQ(g->xf.apply({1, 0}).x - c.image_at.x, c.scale);
    }
    // Undo takes the drop back; the graphic loaded by an undone step is gone for the cursor too.
    ok("place.load", {{"path", (dir / "p.png").string()}});
    const Value dropped = ok("place.drop", {{"x", 5}, {"y", 5}});
    ok("edit.undo");
    EXPECT_FALSE(st->doc->item(doc::ItemId{dropped["id"].get<std::uint64_t>()}));
    ok("place.load", {{"path", (dir / "p.png").string()}});
    ok("edit.undo");
    EXPECT_EQ(error("place.drop", {{"x", 0}, {"y", 0}}), "invalid parameters for `place.drop`: nothing loaded in the place cursor");
    const std::uint64_t text = ok("frame.create", {{"rect", {0, 0, 50, 50}}, {"content", "text"}})["id"];
    ok("place.load", {{"path", (dir / "p.png").string()}});
    EXPECT_EQ(error("place.drop", {{"frame", text}}),
              "invalid parameters for `place.drop`: a graphic goes into an empty or graphic frame");
    EXPECT_EQ(error("place.load", {{"asset", 999}}), "invalid parameters for `place.load`: no graphic with id 999");

    // Loaded in one document, the cursor holds nothing in another, even one with the same graphic
    // ids (here a copy of the first).
    ok("place.load", {{"path", (dir / "p.png").string()}});
    s.add_document(DocState::new_(st->doc->clone()));
    st = s.active_state();
    EXPECT_EQ(error("place.drop", {{"x", 0}, {"y", 0}}), "invalid parameters for `place.drop`: nothing loaded in the place cursor");
}

// A PDF of two pages, 200 × 100 and 300 × 400 points; the second has a trim box 10 points in.
Bytes two_page_pdf() {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /TrimBox [10 10 290 390] >>",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        at.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t offset : at) out += fmt::format("{:010} 00000 n \n", offset);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return Bytes(out.begin(), out.end());
}

// Placing an image or a PDF page through `file.place`: a new frame of the natural size at the
// given point or the first page's margin corner, or the selected empty frame; one undo step; the
// frame is selected. A PDF page is chosen by number and shows the chosen page box.
TEST_F(Package, FilePlaceGraphics) {
    put(dir / "p.png", png(40, 20));
    put(dir / "two.pdf", two_page_pdf());
    const auto placed_item = [&](const Value& r) -> const doc::Item& {
        const doc::Item& it = item(doc::ItemId{r["id"].get<std::uint64_t>()});
        EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{it.id});
        return it;
    };
    const std::size_t steps = st->history.undo.size();
    const doc::Item& at_point = placed_item(ok("file.place", {{"path", (dir / "p.png").string()}, {"x", 10}, {"y", 20}}));
    EXPECT_EQ(st->history.undo.size(), steps + 1);
    EXPECT_EQ(at_point.path.bounds(), (geom::Rect{10, 20, 50, 40}));
    const doc::Graphic* g = at_point.content.graphic();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->xf.apply({0, 0}), (geom::Point{10, 20}));
    EXPECT_EQ(st->doc->assets.at(g->asset)->link, (dir / "p.png").string());

    const doc::ItemId empty = add({100, 100, 200, 150});
    st->selection.items = {empty};
    const doc::Item& into = placed_item(ok("file.place", {{"path", (dir / "two.pdf").string()}, {"pdfPage", 2}, {"pdfCrop", "trim"}}));
    EXPECT_EQ(into.id, empty);
    g = into.content.graphic();
    ASSERT_TRUE(g);
    const doc::Asset& page = *st->doc->assets.at(g->asset);
    EXPECT_EQ(page.page, 1u);
    EXPECT_EQ(page.mime, "application/pdf");
    EXPECT_EQ(g->size, (std::array<double, 2>{300, 400}));
    EXPECT_EQ(g->xf.apply({10, 10}), (geom::Point{100, 100}));  // the trim box's corner at the frame's

    st->selection = {};
    const doc::Item& first = placed_item(ok("file.place", {{"name", "two.pdf"}, {"base64", engine::cmd::file::base64_encode(two_page_pdf())}}));
    EXPECT_EQ(first.path.bounds()->width(), 200);
    EXPECT_EQ(first.path.bounds()->height(), 100);
    EXPECT_EQ(st->doc->assets.at(first.content.graphic()->asset)->page, 0u);

    const auto before = st->doc;
    EXPECT_EQ(error("file.place", {{"path", (dir / "two.pdf").string()}, {"pdfPage", 3}}),
              "invalid parameters for `file.place`: `pdfPage` must be a page from 1 to 2");
    EXPECT_EQ(error("file.place", {{"path", (dir / "two.pdf").string()}, {"pdfCrop", "bogus"}}),
              R"(invalid parameters for `file.place`: `pdfCrop` must be "crop", "trim", "bleed", "art" or "media")");
    const std::uint64_t text = ok("frame.create", {{"rect", {0, 0, 50, 50}}, {"content", "text"}})["id"];
    EXPECT_EQ(error("file.place", {{"path", (dir / "p.png").string()}, {"frame", text}}),
              "invalid parameters for `file.place`: a graphic goes into an empty or graphic frame");
    ok("edit.undo");
    EXPECT_EQ(st->doc, before);  // the refused places left no step: the undo took the text frame
}

// On a page given by number ("page", from 1: what the interface sends for the page in view), a
// new frame goes on that page's spread at its margin corner; a graphic wider or taller than the
// page is scaled down into the page's margins, whole and centred there.
struct PackagePages : engine::testing::ObjectSession {
    PackagePages() : ObjectSession(3) {}
};

TEST_F(PackagePages, FilePlaceOnAPageFitsALargeGraphicInItsMargins) {
    PackagePages& t = *this;
    const fs::path dir = fs::temp_directory_path() / fmt::format("package-pages-{}", ::getpid());
    fs::create_directories(dir);
    const doc::Page& page = t.st->doc->spreads[1]->pages[0];
    const geom::Rect m = page.margin_rect();
    const auto w = static_cast<std::uint32_t>(page.width * 3), h = static_cast<std::uint32_t>(page.width * 2);
    put(dir / "small.png", png(40, 20));
    put(dir / "wide.png", png(w, h));
    put(dir / "tall.png", png(20, static_cast<std::uint32_t>(page.height + 10)));
    const auto placed = [&](const std::string& file, const Value& more, std::uint64_t spread = 1) -> const doc::Item& {
        Value params = more;
        params["path"] = (dir / file).string();
        t.st->selection = {};
        auto r = t.run("file.place", params);
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        const doc::ItemId id{r ? (*r)["id"].get<std::uint64_t>() : 0};
        const std::vector<doc::ItemId> on = t.order(spread);
        EXPECT_TRUE(!on.empty() && on.back() == id) << file << " " << (r ? r->dump() : "");
        return t.item(id);
    };
    const doc::Item& small = placed("small.png", {{"page", 2}});
    EXPECT_EQ(small.path.bounds(), (geom::Rect{m.x0, m.y0, m.x0 + 40, m.y0 + 20}));
    const doc::Item& wide = placed("wide.png", {{"page", 2}});
    const double s = m.width() / w;
    const geom::Rect wb = *wide.path.bounds();
    EXPECT_NEAR(wb.x0, m.x0, 1e-9);
    EXPECT_NEAR(wb.x1, m.x1, 1e-9);
    EXPECT_NEAR(wb.height(), h * s, 1e-9);
    EXPECT_NEAR((wb.y0 + wb.y1) / 2, (m.y0 + m.y1) / 2, 1e-9);
    const doc::Graphic* g = wide.content.graphic();
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->xf.apply({double(w), double(h)}).x, wb.x1, 1e-9) << "the whole graphic, scaled";
    EXPECT_NEAR(g->xf.apply({double(w), double(h)}).y, wb.y1, 1e-9);
    const geom::Rect tb = *placed("tall.png", {{"page", 2}}).path.bounds();
    EXPECT_NEAR(tb.height(), m.height(), 1e-9);
    EXPECT_NEAR((tb.x0 + tb.x1) / 2, (m.x0 + m.x1) / 2, 1e-9);
    // A page past the last one is the last, and the answer says so.
    EXPECT_EQ(placed("small.png", {{"page", 9}, {"x", 0}, {"y", 0}}, 2).path.bounds(), (geom::Rect{0, 0, 40, 20}));
    t.st->selection = {};
    const auto past = t.run("file.place", {{"path", (dir / "small.png").string()}, {"page", 9}});
    ASSERT_TRUE(past) << past.error().message();
    EXPECT_EQ((*past)["warnings"], Value::array({"`page` 9 taken as 3 (from 1 to 3)"}));
    fs::remove_all(dir);
}

// A placed file's name comes from the document and may hold a path: the copy still lands inside
// the folder, under the name's last part. The same file placed twice is copied and listed once.
TEST_F(Package, CopiesStayInsideTheFolder) {
    put(dir / "src" / "pic.png", png(8, 8));
    for (const double x : {0.0, 100.0}) {
        ok("place.load", {{"path", (dir / "src" / "pic.png").string()}});
        ok("place.drop", {{"x", x}, {"y", 0}});
    }
    change([](doc::Document& d) {
        d.assets.for_each_mut([](doc::Shared<doc::Asset>& asset) {
            auto renamed = std::make_shared<doc::Asset>(*asset);
            renamed->name = "../../escape.png";
            asset = std::move(renamed);
        });
        return 0;
    });
    const Value r = ok("file.package", {{"dir", (dir / "out").string()}, {"idml", false}});
    EXPECT_EQ(names_in(dir / "out" / "Links"), std::vector<std::string>{"escape.png"});
    EXPECT_EQ(std::count(r["files"].begin(), r["files"].end(), Value("Links/escape.png")), 1) << r.dump();
    EXPECT_EQ(ok("links.copyTo", {{"dir", (dir / "copies").string()}}), (Value{{"copied", 2}, {"missing", Value::array()}}));
    EXPECT_EQ(names_in(dir / "copies"), std::vector<std::string>{"escape.png"});
    for (const auto& [id, asset] : st->doc->assets) EXPECT_EQ(asset->link, (dir / "copies" / "escape.png").string());
    EXPECT_FALSE(fs::exists(dir / "escape.png"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.png"));
}

// The package is made, moved to another folder and opened there: every link is found in the
// package's own Links/ folder though the files it was made from are gone.
TEST_F(Package, MovedPackageFindsItsLinks) {
    fill(dir / "src" / "pic.png");
    const Value r = ok("file.package", {{"dir", (dir / "made").string()}, {"idml", false}});
    (void)r;
    fs::remove_all(dir / "src");
    fs::rename(dir / "made", dir / "moved");
    ok("file.close");
    ok("file.open", {{"path", (dir / "moved" / "Untitled-1.qdrl").string()}});
    st = s.active_state();
    ASSERT_EQ(st->doc->assets.size(), 1u);
    const doc::Asset& asset = *st->doc->assets.begin()->second;
    EXPECT_EQ(asset.link, (dir / "moved" / "Links" / "pic.png").string());
    EXPECT_EQ(cmd::links::status(asset), "ok");
    for (const Value& link : ok("links.list")) EXPECT_EQ(link["status"], "ok") << link.dump();
    // Reverting reads the links the same way.
    ok("file.revert");
    EXPECT_EQ(cmd::links::status(*s.active_state()->doc->assets.begin()->second), "ok");
}

// An IDML file whose pictures are linked, not embedded, moved beside a Links/ folder holding
// them: opening and reverting both find every picture there.
TEST_F(Package, IdmlRevertReadsLinksAsOpeningDoes) {
    fill(dir / "src" / "pic.png");
    const Bytes picture = read(dir / "src" / "pic.png");
    ok("file.exportIdml", {{"path", (dir / "book.idml").string()}, {"embedImages", false}});
    fs::create_directories(dir / "moved" / "Links");
    fs::rename(dir / "book.idml", dir / "moved" / "book.idml");
    fs::rename(dir / "src" / "pic.png", dir / "moved" / "Links" / "pic.png");
    ok("file.close");
    const auto shown = [&] {
        std::vector<Bytes> out;
        for (const auto& [id, asset] : s.active_state()->doc->assets)
            out.emplace_back(asset->data().begin(), asset->data().end());
        return out;
    };
    ok("file.openIdml", {{"path", (dir / "moved" / "book.idml").string()}});
    EXPECT_EQ(shown(), std::vector<Bytes>{picture});
    ok("file.revert");
    EXPECT_EQ(shown(), std::vector<Bytes>{picture});
}

// Two documents built alike number their pictures alike. Pasting one's picture into the other,
// both ways, gives the incoming picture an id of its own; saved, reopened and drawn, each copy
// shows the picture it was copied from.
TEST_F(Package, PastedPicturesKeepTheirOwnAssets) {
    const auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        Bytes rgba;
        for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
        return images::encode_png(rgba, 16, 16).value();
    };
    put(dir / "red.png", solid(255, 0, 0));
    put(dir / "blue.png", solid(0, 0, 255));
    ok("file.close");
    std::vector<std::uint64_t> frames, assets;
    for (const char* name : {"red.png", "blue.png"}) {
        ok("file.new");
        ok("place.load", {{"path", (dir / name).string()}});
        const Value placed = ok("place.drop", {{"spread", 0}, {"rect", {100, 100, 200, 200}}});
        frames.push_back(placed["id"]);
        assets.push_back(placed["asset"]);
    }
    ASSERT_EQ(frames[0], frames[1]);  // the collision this guards against
    ASSERT_EQ(assets[0], assets[1]);
    // Red into the blue document, then blue into the red one.
    for (const std::size_t from : {0, 1}) {
        ok("file.activate", {{"index", from}});
        s.active_state()->selection = {};
        s.active_state()->selection.items = {doc::ItemId{frames[from]}};
        ok("edit.copy");
        ok("file.activate", {{"index", 1 - from}});
        ok("edit.paste");
    }
    for (const std::size_t i : {0, 1}) {
        ok("file.activate", {{"index", i}});
        ok("file.saveAs", {{"path", (dir / fmt::format("doc{}.qdrl", i)).string()}});
    }
    ok("file.close");
    ok("file.close");
    // The colour drawn at a point of page 1, at one pixel a point.
    const auto colour_at = [&](const fs::path& path, int x, int y) {
        ok("file.open", {{"path", path.string()}});
        const doc::Document& d = *s.active_state()->doc;
        EXPECT_EQ(d.assets.size(), 2u);
        compose::Cache cache;
        render::Renderer renderer;
        auto image = renderer.render_page(d, cache, 0, false, 1.0, {});
        EXPECT_TRUE(image.has_value());
        std::string seen = "nothing";
        if (image) {
            const std::size_t at = (std::size_t(y) * image->width + std::size_t(x)) * 4;
            const int r = image->pixels.at(at), b = image->pixels.at(at + 2);
            seen = r > 200 && b < 60 ? "red" : b > 200 && r < 60 ? "blue" : fmt::format("rgb {} . {}", r, b);
        }
        ok("file.close");
        return seen;
    };
    // The original at (100, 100)–(200, 200), the pasted copy 12 points right of and below it.
    for (const auto& [file, own, pasted] : {std::tuple{"doc0.qdrl", "red", "blue"}, std::tuple{"doc1.qdrl", "blue", "red"}}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(colour_at(dir / file, 105, 105), own);
        EXPECT_EQ(colour_at(dir / file, 208, 208), pasted);
    }
}

}  // namespace package_test
