// The EPUB and HTML export commands: their parameters, the pictures of marked items, the cover
// and the pages of a fixed-layout book, and how they hand back their output.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "compose/cache.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/export.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "fixture.h"
#include "pkg/base64.h"
#include "pkg/zip.h"

namespace export_epub_test {

using namespace brivane;
using namespace brivane::engine;
namespace ex = brivane::engine::cmd::export_;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;

// A package that won't open or an entry that isn't there gives a marker text, so a search for
// expected content fails and prints the marker. A check that something is absent would pass on a
// marker too, so it needs a positive check on the same text beside it.
std::string entry(const std::vector<std::uint8_t>& package, std::string_view name) {
    auto reader = pkg::ZipReader::open(package);
    if (!reader) return "(not a zip)";
    auto text = reader->read(name);
    return text ? *text : "(none)";
}

// Names keep the order of the reader's entries, which the tests on first and last entry rely on. A
// package that won't open gives an empty list.
std::vector<std::string> names(const std::vector<std::uint8_t>& package) {
    std::vector<std::string> out;
    if (auto reader = pkg::ZipReader::open(package))
        for (const auto& e : reader->entries()) out.push_back(e.name);
    return out;
}

// For answers given inline; an answer to an export with a path has no `base64` to decode.
std::vector<std::uint8_t> decoded(const json::Value& result) {
    return pkg::base64_decode(result.at("base64").get<std::string>());
}

// The index counts items of the first spread from 0. In the test below, 0 is the threaded frame
// and the added boxes follow as 1, 2 and 3.
doc::Item& top(doc::Document& d, std::size_t i) { return *doc::make_mut(d.spreads.mut(0)).items[i]; }

TEST(ExportEpubPrepare, MarkedItemsBecomePictures) {
    compose::Cache cache;
    doc::Document d = document(2, true);  // a story threaded through two frames
    ASSERT_TRUE(d.set_story_text(d.stories.begin()->first, "Flowing text."));
    top(d, 0).exportOptions.rasterize = true;  // the threaded frame: never
    add_box(d, 0, {100, 100, 200, 200});
    {
        doc::Item& box = top(d, 1);
        box.exportOptions.rasterize = true;
        box.exportOptions.align = "center";
        box.altText = "a box";
        box.effects.dropShadow.on = true;
        box.effects.dropShadow.size = 5;
        box.effects.dropShadow.distance = 7;
        box.stroke.weight = 1;
    }
    add_box(d, 0, {300, 300, 310, 310});
    top(d, 2).exportOptions.rasterize = true;
    top(d, 2).hidden = true;            // hidden: never
    add_box(d, 0, {0, 0, 5000, 3500});  // 10,000 × 7,000 pixels and more: left as it is
    top(d, 3).exportOptions.rasterize = true;
    // The export steps take a shared constant document, so the edits come before this line; `d` is
    // moved from here on.
    const DocPtr source = std::make_shared<const doc::Document>(std::move(d));

    // 144 pixels an inch over 72 points an inch gives 2 pixels a point. Four items are marked, but
    // three are passed over for the reasons given above, so one picture is made.
    const ex::Prepared marked = ex::rasterize_where(source, cache, ex::rasterize_marked, 144.0);
    EXPECT_EQ(marked.images, 1u);
    // The picture stands at the box's own index, which keeps its place among the other items.
    const doc::Item& picture = *marked.doc->spreads[0]->items[1];
    const doc::Graphic* g = picture.content.graphic();
    ASSERT_TRUE(g);
    // Shadow 5 × 1.6 + 7 + 1, stroke 1, and 2 more: 19 points each side, 2 pixels a point.
    EXPECT_EQ(*picture.path.bounds(), (geom::Rect{81, 81, 219, 219}));
    // The grown box is 219 − 81 = 138 points wide, and 138 × 2 = 276 pixels.
    EXPECT_EQ(marked.doc->assets.at(g->asset)->pixels, (std::array<std::uint32_t, 2>{276, 276}));
    // Pixels are halved to points first and then moved to the corner: pixel 276 becomes 138 and
    // lands on 219, the far edge. In the other order the offset would be halved as well.
    EXPECT_EQ(g->xf, geom::Affine::translate({81, 81}) * geom::Affine::scale(0.5));
    EXPECT_EQ(picture.altText, "a box");
    EXPECT_EQ(picture.exportOptions.align, "center");
    EXPECT_FALSE(marked.doc->spreads[0]->items[0]->content.graphic());
    EXPECT_FALSE(marked.doc->spreads[0]->items[2]->content.graphic());
    EXPECT_FALSE(marked.doc->spreads[0]->items[3]->content.graphic());

    // Nothing marked: no copy.
    const DocPtr plain = std::make_shared<const doc::Document>(document());
    // Compares the pointers, so an equal copy would fail here.
    EXPECT_EQ(ex::rasterize_where(plain, cache, ex::rasterize_marked, 144.0).doc, plain);
}

// Gives every test a fresh session with one open document of two pages. Page 1 holds two
// paragraphs and page 2 stays empty, which the page text checks depend on; the name "Mon livre"
// shows up again in the book's identifier.
class ExportEpubCommands : public ::testing::Test {
public:
    Session s;

    void SetUp() override {
        doc::Document d = document(2, false, "Mon livre");
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "Hello\nworld",
                                     doc::ParaFormat{});
        ASSERT_TRUE(made);
        // The added document becomes the active one, which the commands then act on without naming
        // it.
        s.add_document(DocState::new_(std::move(d)));
    }
    // For commands expected to succeed. A failure is recorded with the command and its message,
    // and a default value is returned; tests that expect an error call `execute` themselves.
    json::Value run(const char* id, const char* p) {
        auto r = s.execute(id, params(p));
        // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(r.has_value()) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : json::Value();
    }
};

TEST_F(ExportEpubCommands, ReflowableBookInlineAndCover) {
    EXPECT_EQ(s.execute("file.exportEpub", params(R"({"cover": "yes"})")).error().message(),
              "invalid parameters for `file.exportEpub`: `cover` must be true or false");
    const json::Value plain = run("file.exportEpub", R"({"cover": false})");
    // The two are `base64` and `bytes`; a reflowable book reports no page count.
    EXPECT_EQ(plain.size(), 2u);
    const auto bytes = decoded(plain);
    // `bytes` counts the package itself, not its longer base64 text.
    EXPECT_EQ(plain.at("bytes").get<std::size_t>(), bytes.size());
    const std::string opf = entry(bytes, "OEBPS/content.opf");
    // Without a language, the one the text is tagged with ("English: USA").
    EXPECT_NE(opf.find("<dc:language>en-US</dc:language>"), std::string::npos) << opf;
    // The identifier comes from the document's name, in lower case with a hyphen for the space.
    EXPECT_NE(opf.find("urn:brivane:mon-livre"), std::string::npos);
    // Searches the whole package document, so a test title containing "cover" would break this
    // check.
    EXPECT_EQ(opf.find("cover"), std::string::npos);

    const auto covered = decoded(run("file.exportEpub", R"({"cover": true, "language": "fr", "title": "Autre"})"));
    // Also fixes the order: the cover page is the package's last entry.
    EXPECT_EQ(names(covered).back(), "OEBPS/cover.xhtml");
    EXPECT_NE(entry(covered, "OEBPS/content.opf").find("<dc:title>Autre</dc:title>"), std::string::npos);
    EXPECT_NE(entry(covered, "OEBPS/content.xhtml").find("xml:lang=\"fr\""), std::string::npos);

    // A fixed layout draws no cover of its own, even when asked.
    const json::Value fixed = run("file.exportEpub", R"({"cover": true, "fixedLayout": true})");
    EXPECT_EQ(fixed.at("pages"), 2);
    const auto fixed_names = names(decoded(fixed));
    EXPECT_EQ(std::ranges::count(fixed_names, "OEBPS/cover.xhtml"), 0);
}

TEST_F(ExportEpubCommands, FixedLayoutIsForcedAndCarriesPageText) {
    // No parameter asks for a fixed layout here; the command itself brings it, as the
    // `pre-paginated` mark in the package document shows.
    const json::Value r = run("file.exportFixedEpub", "{}");
    EXPECT_EQ(r.at("pages"), 2);
    const auto bytes = decoded(r);
    EXPECT_NE(entry(bytes, "OEBPS/content.opf").find("pre-paginated"), std::string::npos);
    // A break follows every line, the last included, so two lines give two breaks.
    EXPECT_NE(entry(bytes, "OEBPS/page1.xhtml").find("<div class=\"t\">Hello<br/>world<br/></div>"), std::string::npos);
    // A page without text still gets its text layer, left empty.
    EXPECT_NE(entry(bytes, "OEBPS/page2.xhtml").find("<div class=\"t\"></div>"), std::string::npos);
}

// A page's text layer carries what the page shows beyond its lines: a table's cells after the
// line that holds it, and the footnotes with their numbers.
TEST(ExportEpubPageText, CellsAndNotesAreInThePageText) {
    doc::Document d = document(1, false, "Cells");
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 400, 600}, d.layers.front().id, "Before\nAfter",
                                 doc::ParaFormat{});
    ASSERT_TRUE(made);
    doc::Story& story = *d.story_mut(made->second);
    // Each place is found by its words right before the insertion, because inserting into the
    // story shifts what follows. The note goes at the end of "Before", the table just ahead of
    // "After".
    story.insert_note(story.text.find("\nAfter"), "Footnote words", {});
    doc::Table table = doc::Table::new_(1, 1, 2, 1, 0, 200);
    table.cells[0].text = doc::Story::with_text(doc::StoryId{0}, "Head cell", {});
    // Cells are stored row by row. With two columns, index 3 is 1 × 2 + 1: the second cell of the
    // second row, below the header row.
    table.cells[3].text = doc::Story::with_text(doc::StoryId{0}, "Body cell", {});
    story.insert_table(story.text.find("After"), std::move(table));
    // The story was edited directly, so the document's consistency is confirmed before it is
    // composed.
    ASSERT_TRUE(d.check()) << d.check().error().message();
    compose::Cache cache;
    const std::string text = ex::page_text(d, cache, 0);
    for (const char* part : {"Before", "Head cell", "Body cell", "After", "1 Footnote words"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    // These order checks lean on the loop above: a missing right-hand text would give `npos`, the
    // largest position, and pass.
    EXPECT_LT(text.find("Before"), text.find("Head cell"));
    EXPECT_LT(text.find("Body cell"), text.find("After"));
    EXPECT_LT(text.find("After"), text.find("Footnote words"));
}

TEST_F(ExportEpubCommands, WritesToAPathAndHtmlInline) {
    // The process number in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brivane-epub-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "book.epub").string();
    const json::Value written = s.execute("file.exportEpub", json::Value{{"path", path}}).value();
    EXPECT_EQ(written.at("path"), path);
    EXPECT_EQ(written.at("bytes").get<std::uintmax_t>(), std::filesystem::file_size(path));
    EXPECT_FALSE(written.contains("base64"));

    // A language of another kind is refused; without one the document's own is written.
    EXPECT_EQ(s.execute("file.exportHtml", params(R"({"title": "T", "language": 5})")).error().message(),
              "invalid parameters for `file.exportHtml`: `language` must be a text");
    const json::Value page = run("file.exportHtml", R"({"title": "T"})");
    const std::string text = page.at("text").get<std::string>();
    // The size is in bytes of the text's encoding, not in characters.
    EXPECT_EQ(page.at("bytes").get<std::size_t>(), text.size());
    EXPECT_TRUE(text.starts_with("<!DOCTYPE html>\n<html lang=\"en-US\">"));
    EXPECT_NE(text.find("<title>T</title>"), std::string::npos);
    EXPECT_NE(text.find("<p class=\"basic-paragraph\">Hello</p>"), std::string::npos);

    // An unwritable path is the document error naming it; nothing is left behind.
    auto failed = s.execute("file.exportHtml", json::Value{{"path", (dir / "no" / "such.html").string()}});
    ASSERT_FALSE(failed);
    // Only the start is compared, because the reason after the path comes from the system.
    EXPECT_TRUE(failed.error().message().starts_with((dir / "no" / "such.html").string() + ": "))
        << failed.error().message();
    std::filesystem::remove_all(dir);
}

// To a file, the book is written as its pages are made: the same package as the answer's bytes,
// its pages in the smallest PNG form of an opaque page; a file that cannot be written is an
// error that leaves nothing behind.
TEST_F(ExportEpubCommands, FixedLayoutToAFileIsTheSameBook) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "fixed_epub_file";
    // The folder's name is the same in every run, and a file left from an earlier one would upset
    // the count of entries at the end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "book.epub").string();
    const json::Value r = run("file.exportFixedEpub", (R"({"path": ")" + path + R"("})").c_str());
    EXPECT_EQ(r.at("pages"), 2);
    EXPECT_EQ(r.at("path"), path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(r.at("bytes").get<std::size_t>(), file.size());
    // Byte for byte equality between two exports means nothing that changes from run to run, such
    // as a time or a random identifier, may enter the package.
    EXPECT_EQ(file, decoded(run("file.exportFixedEpub", "{}")));
    const std::vector<std::string> listed = names(file);
    ASSERT_EQ(listed.size(), 8u);
    // EPUB requires `mimetype` to be the first entry of the archive.
    EXPECT_EQ(listed.front(), "mimetype");
    const std::string png = entry(file, "OEBPS/pages/p1.png");
    // Byte 25 is the PNG's colour type: 8 bytes of signature, 8 of chunk length and name, 4 each
    // of width and height and 1 of bit depth come before it.
    ASSERT_GT(png.size(), 26u);
    EXPECT_TRUE(png[25] == 3 || png[25] == 2) << int(png[25]);  // palette or RGB: no alpha on paper

    auto missing = s.execute("file.exportFixedEpub", params((R"({"path": ")" + (dir / "no/book.epub").string() + R"("})").c_str()));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    // The one entry is the book written earlier, so the failed export left no partial or temporary
    // file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(ExportEpubCommand, PageThatCannotRenderIsLeftOut) {
    Session s;
    doc::Document d = document(3);
    // With three spreads for three pages, spread 1 holds the second page alone.
    ASSERT_EQ(d.spreads.size(), 3u);
    doc::Page& huge = doc::make_mut(d.spreads.mut(1)).pages[0];
    // 20,000 points at 2 pixels a point would need 40,000 pixels a side.
    huge.width = huge.height = 20000;  // beyond the renderer's page limit at 2 pixels a point
    s.add_document(DocState::new_(std::move(d)));
    const json::Value r = s.execute("file.exportFixedEpub", json::Value::object()).value();
    EXPECT_EQ(r.at("pages"), 2);
    const auto listed = names(decoded(r));
    // Pages are numbered as they are written, without a gap: the document's third page becomes
    // `page2.xhtml`, and no `page3.xhtml` exists.
    EXPECT_EQ(std::ranges::count(listed, "OEBPS/page2.xhtml"), 1);
    EXPECT_EQ(std::ranges::count(listed, "OEBPS/page3.xhtml"), 0);
}

TEST(ExportEpubRows, NoDocumentAndRowOrder) {
    Session s;
    for (const char* id : {"file.exportEpub", "file.exportFixedEpub", "file.exportHtml"}) {
        auto r = s.execute(id, json::Value::object());
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find("no document open"), std::string::npos) << r.error().message();
    }
    std::vector<std::string> ids;
    for (const auto& row : ex::specs()) ids.emplace_back(row.id);
    const std::vector<std::string> want = {"file.exportPdf",    "file.exportEpub", "file.exportFixedEpub",
                                           "file.printBooklet", "file.exportHtml", "file.exportText"};
    // Compares order as well as content, so a command added to the table needs its identifier at
    // the same place in `want`.
    EXPECT_EQ(ids, want);
}

}  // namespace export_epub_test
