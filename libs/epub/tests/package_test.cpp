// The EPUB packages and the HTML page, read back entry by entry and checked by the outside
// checkers: xmllint on every XML entry, epubcheck on whole books, zipinfo on the zip layout,
// html5lib on the page.

#include "epub/package.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/item/interactive.h"
#include "doc/notes.h"
#include "doc/resources.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "epub/body.h"
#include "helpers.h"
#include "pkg/base64.h"
#include "pkg/zip.h"

namespace package_test {

namespace d = brivane::doc;
namespace epub = brivane::epub;
namespace pkg = brivane::pkg;

struct Entries {
    std::vector<std::string> names;
    std::map<std::string, std::string> text;
};

Entries read_all(const std::vector<std::uint8_t>& bytes) {
    Entries out;
    auto reader = pkg::ZipReader::open(bytes);
    EXPECT_TRUE(reader.has_value());
    if (!reader) return out;
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
        out.names.push_back(reader->entries()[i].name);
        auto content = reader->read(i);
        EXPECT_TRUE(content.has_value());
        if (content) out.text[out.names.back()] = std::move(*content);
    }
    return out;
}

void expect_xml_entries_well_formed(const Entries& e) {
    for (const auto& [name, content] : e.text) {
        if (name.ends_with(".xml") || name.ends_with(".xhtml") || name.ends_with(".opf")) {
            EXPECT_EQ(helpers::lint(content), "") << name;
        }
    }
}

// What zipinfo says of the first entry.
std::string first_entry_details(const std::vector<std::uint8_t>& bytes) {
    const std::string path = helpers::temp_path("zipinfo.epub");
    helpers::write(path, bytes);
    int status = 0;
    std::string said = helpers::run("zipinfo -v '" + path + "'", status);
    std::remove(path.c_str());
    EXPECT_EQ(status, 0) << said;
    const std::size_t first = said.find("Central directory entry #1:");
    const std::size_t second = said.find("Central directory entry #2:");
    return first == std::string::npos ? said : said.substr(first, second - first);
}

// A book with a paragraph style, an "h2" export tag, a picture shared by two frames, a TIFF,
// a video with a poster and a sound.
d::Document rich_book(std::string title) {
    d::Document doc = helpers::document(1, std::move(title));
    {
        d::Styles& styles = d::make_mut(doc.styles);
        d::ParagraphStyle head;
        head.name = "Heading 1";
        styles.paragraph.push_back(head);
        styles.exportTags["p:Heading 1"] = {"h2", "title"};
    }
    auto [frame, story] = helpers::text(doc, {36, 36, 500, 200}, "Chapter one\nIt was a dark & stormy night.");
    (void)frame;
    helpers::story(doc, story).paras.mut(0).style = "Heading 1";
    const d::AssetId png = helpers::asset(doc, helpers::png(), "image/png", "a.png");
    helpers::graphic(doc, {36, 220, 136, 320}, png);
    helpers::graphic(doc, {150, 220, 250, 320}, png);
    const d::AssetId tiff = helpers::asset(doc, helpers::tiff(), "image/tiff", "scan.tif");
    helpers::graphic(doc, {36, 340, 136, 440}, tiff);
    const d::AssetId movie =
        helpers::asset(doc, {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}, "video/mp4", "clip.mp4");
    const d::ItemId clip = helpers::graphic(doc, {36, 460, 136, 560}, movie);
    d::MediaOptions m = d::MediaOptions::placed();
    m.poster = png;
    doc.item_mut(clip)->media = m;
    const d::AssetId sound = helpers::asset(doc, {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, "audio/mpeg", "song.mp3");
    helpers::graphic(doc, {36, 580, 136, 680}, sound);
    return doc;
}

TEST(EpubPackage, ReflowableBookLayoutAndChecks) {
    d::Document doc = rich_book("Mon livre");
    epub::EpubOptions options;
    options.cover = helpers::png(4, 4);
    auto bytes = epub::export_epub(doc, options);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const Entries e = read_all(*bytes);

    ASSERT_FALSE(e.names.empty());
    EXPECT_EQ(e.names[0], "mimetype");
    EXPECT_EQ(e.text.at("mimetype"), "application/epub+zip");
    const std::string details = first_entry_details(*bytes);
    for (const char* fact : {"compression method:                             none (stored)",
                             "extended local header:                          no",
                             "file last modified on (DOS date/time):          1980 Jan 1 00:00:00",
                             "length of extra field:                          0 bytes"})
        EXPECT_NE(details.find(fact), std::string::npos) << fact << "\n" << details;

    const std::string& opf = e.text.at("OEBPS/content.opf");
    EXPECT_NE(opf.find("<dc:identifier id=\"bookid\">urn:brivane:mon-livre</dc:identifier>"), std::string::npos);
    // Images and media in one series, in path order; the shared picture once.
    const std::string png = std::to_string(doc.assets.begin()->first.value);
    EXPECT_EQ(std::ranges::count(e.names, "OEBPS/images/" + png + ".png"), 1);
    const std::size_t img0 = opf.find("<item id=\"img0\" href=\"images/");
    const std::size_t img2 = opf.find("<item id=\"img2\" href=\"media/");
    EXPECT_NE(img0, std::string::npos) << opf;
    EXPECT_NE(img2, std::string::npos) << opf;
    EXPECT_EQ(opf.find("<item id=\"img4\""), std::string::npos) << opf;
    EXPECT_NE(opf.find("media-type=\"image/png\"/>"), std::string::npos);
    EXPECT_EQ(opf.find("image/tiff"), std::string::npos) << opf;
    EXPECT_NE(opf.find("<spine>\n<itemref idref=\"cover\"/>\n<itemref idref=\"content\"/>\n</spine>"),
              std::string::npos);

    const std::string& content = e.text.at("OEBPS/content.xhtml");
    EXPECT_NE(content.find("<h2 id=\"h0\" class=\"title\">Chapter one</h2>"), std::string::npos) << content;
    EXPECT_NE(content.find("dark &amp; stormy"), std::string::npos);
    // The heading is the navigation entry.
    EXPECT_NE(e.text.at("OEBPS/nav.xhtml").find("<li><a href=\"content.xhtml#h0\">Chapter one</a></li>"),
              std::string::npos);
    expect_xml_entries_well_formed(e);
    EXPECT_EQ(helpers::epubcheck(*bytes), "");
}

TEST(EpubPackage, TitleIsEscapedAndADefaultNavigationEntry) {
    d::Document doc = helpers::document(1, "Tom & Jerry");
    epub::EpubOptions options;
    options.cover = helpers::png();
    options.author = "A <b>";
    options.language = "fr\" onload=\"x";
    auto bytes = epub::export_epub(doc, options);
    ASSERT_TRUE(bytes.has_value());
    const Entries e = read_all(*bytes);
    const std::string& opf = e.text.at("OEBPS/content.opf");
    EXPECT_NE(opf.find("<dc:title>Tom &amp; Jerry</dc:title>"), std::string::npos);
    EXPECT_NE(opf.find("<dc:identifier id=\"bookid\">urn:brivane:tom---jerry</dc:identifier>"), std::string::npos);
    // Not a language tag: the language the document's text is tagged with ("English: USA").
    EXPECT_NE(opf.find("<dc:language>en-US</dc:language><dc:creator>A &lt;b&gt;</dc:creator>"), std::string::npos)
        << opf;
    EXPECT_NE(e.text.at("OEBPS/cover.xhtml").find("alt=\"Tom &amp; Jerry\""), std::string::npos);
    EXPECT_NE(e.text.at("OEBPS/nav.xhtml").find("<ol><li><a href=\"content.xhtml\">Tom &amp; Jerry</a></li></ol>"),
              std::string::npos);
    options.identifier = "id & more";
    const Entries with_id = read_all(*epub::export_epub(doc, options));
    EXPECT_NE(with_id.text.at("OEBPS/content.opf").find(">id &amp; more</dc:identifier>"), std::string::npos);
    expect_xml_entries_well_formed(e);
    EXPECT_EQ(helpers::epubcheck(*bytes), "");
}

TEST(EpubPackage, FixedLayoutBook) {
    d::Document doc = helpers::document(2, "Pages");
    std::vector<epub::FixedPage> pages(2);
    pages[0] = {helpers::png(8, 8), "first line\nsecond \x01line\n", 595.3, 841.9};
    pages[1] = {helpers::png(8, 8), "", 612, 792};
    auto bytes = epub::export_fixed_epub(doc, pages, {});
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const Entries e = read_all(*bytes);
    // The pages as they come, then the package document and the navigation that list them.
    const std::vector<std::string> names = {"mimetype",           "META-INF/container.xml", "OEBPS/page1.xhtml",
                                            "OEBPS/pages/p1.png", "OEBPS/page2.xhtml",      "OEBPS/pages/p2.png",
                                            "OEBPS/content.opf",  "OEBPS/nav.xhtml"};
    EXPECT_EQ(e.names, names);
    const std::string& page1 = e.text.at("OEBPS/page1.xhtml");
    EXPECT_NE(page1.find("<meta name=\"viewport\" content=\"width=595, height=842\"/>"), std::string::npos);
    EXPECT_NE(page1.find("<div class=\"t\">first line<br/>second line<br/></div>"), std::string::npos) << page1;
    EXPECT_NE(page1.find("<title>Pages \u2014 1</title>"), std::string::npos);
    const std::string& opf = e.text.at("OEBPS/content.opf");
    EXPECT_NE(opf.find("<meta name=\"original-resolution\" content=\"595x842\"/>"), std::string::npos);
    EXPECT_NE(opf.find("href=\"pages/p1.png\" media-type=\"image/png\" properties=\"cover-image\"/>"),
              std::string::npos);
    const std::string& nav = e.text.at("OEBPS/nav.xhtml");
    EXPECT_NE(nav.find("<nav epub:type=\"toc\" id=\"toc\">"), std::string::npos);
    EXPECT_NE(nav.find("<nav epub:type=\"page-list\" id=\"page-list\"><h1>Pages</h1><ol><li><a "
                       "href=\"page1.xhtml\">1</a></li><li><a href=\"page2.xhtml\">2</a></li></ol></nav>"),
              std::string::npos)
        << nav;
    expect_xml_entries_well_formed(e);
    EXPECT_EQ(helpers::epubcheck(*bytes), "");

    auto none = epub::export_fixed_epub(doc, {}, {});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), "nothing to export (no pages selected)");

    // Pictures of pages carry no link: the warnings say how many were left out.
    const std::string control = "1 characters that XML cannot carry (control characters, U+FFFE, U+FFFF) were left out";
    std::vector<std::string> warnings;
    ASSERT_TRUE(epub::export_fixed_epub(doc, pages, {}, &warnings));
    EXPECT_EQ(warnings, std::vector<std::string>{control});
    const auto [frame, story] = helpers::text(doc, {36, 36, 500, 200}, "Read the docs");
    for (int i = 0; i < 2; ++i) {
        doc.hyperlinks.push_back({.id = ++doc.nextId, .name = "l", .source = {d::HyperlinkSource::Text{story, 9, 13}},
                                  .dest = {d::HyperlinkDest::Url{"https://example.org/"}}});
        ASSERT_TRUE(epub::export_fixed_epub(doc, pages, {}, &warnings));
        EXPECT_EQ(warnings, (std::vector<std::string>{i == 0 ? "1 link left out: the pages of a fixed-layout book are pictures"
                                                              : "2 links left out: the pages of a fixed-layout book are pictures",
                                                      control}));
    }
}

TEST(EpubHtml, SelfContainedPage) {
    d::Document doc = rich_book("Page <one>");
    // A media type that could break out of the attribute is not embedded.
    const d::AssetId odd = helpers::asset(doc, {1, 2, 3}, "video/mp4\" onerror=\"x", "odd.mp4");
    helpers::graphic(doc, {300, 600, 400, 700}, odd);
    epub::HtmlOptions options;
    options.language = "de-CH";
    const std::string page = epub::export_html(doc, options);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"de-CH\">\n<head>\n<meta charset=\"utf-8\">\n"));
    EXPECT_NE(page.find("<title>Page &lt;one&gt;</title>"), std::string::npos);
    const std::string png = pkg::base64_encode(helpers::png());
    EXPECT_NE(page.find("<img src=\"data:image/png;base64," + png + "\""), std::string::npos);
    EXPECT_EQ(page.find("onerror"), std::string::npos);
    EXPECT_EQ(page.find("odd.mp4"), std::string::npos);
    // The style's rule reaches the heading its export tag makes of its paragraphs.
    EXPECT_NE(page.find("p.heading-1, h2.heading-1 { "), std::string::npos);

    const std::string path = helpers::temp_path("page.html");
    helpers::write(path, page);
    EXPECT_EQ(helpers::html5_strict(path), "");
    std::remove(path.c_str());
}

}  // namespace package_test

namespace package_test {

// A 20-point picture of `asset` to anchor in a story's text.
d::AnchoredObject anchored_picture(d::Document& doc, d::AssetId asset, std::string alt = {}) {
    d::Item item = d::Item::new_(d::ItemId{++doc.nextId}, doc.layers.front().id, d::Shape::Rectangle,
                                 brivane::geom::shapes::rectangle({0, 0, 20, 20}));
    d::Graphic g;
    g.asset = asset;
    g.size = {2, 2};
    item.content = g;
    item.altText = std::move(alt);
    return d::AnchoredObject{std::move(item), {}};
}

// A book of two chapters in one story: headings at two levels, a footnote, an endnote, a table
// with a header row and merged cells, two pictures and a text frame anchored in the text.
struct NotesBook {
    d::Document doc = helpers::document(1, "Notes");
    d::StoryId story;
    d::AssetId red;

    d::Story& text() { return helpers::story(doc, story); }
    void add(std::string_view more) { text().insert(text().text.size(), more); }

    d::AnchoredObject picture(std::string alt) { return anchored_picture(doc, red, std::move(alt)); }

    NotesBook() {
        {
            d::Styles& styles = d::make_mut(doc.styles);
            for (const char* name : {"Chapter", "Section"}) {
                d::ParagraphStyle s;
                s.name = name;
                styles.paragraph.push_back(s);
            }
            styles.exportTags["p:Chapter"] = {"h1", ""};
            styles.exportTags["p:Section"] = {"h2", ""};
        }
        red = helpers::asset(doc, helpers::png(), "image/png", "red.png");
        story = helpers::text(doc, {36, 36, 500, 700}, "Chapter one\nSection a\nBody").second;
        text().paras.mut(0).style = "Chapter";
        text().paras.mut(1).style = "Section";
        text().insert_note(text().text.size(), "The footnote's own words", {});
        add(" and more");
        text().insert_endnote(text().text.size(), "An endnote at the back", {});
        add(" with ");
        text().insert_object(text().text.size(), picture("A red square"));
        add(" and ");
        text().insert_object(text().text.size(), picture("Another square"));
        add(".\nAfter the table\n");

        d::Table table = d::Table::new_(1, 2, 3, 1, 0, 300);
        const std::vector<std::string> words = {"Head A", "Head B", "Head C", "Wide", "", "Tall", "One", "Two", ""};
        for (std::size_t i = 0; i < words.size(); ++i)
            table.cells[i].text = d::Story::with_text(d::StoryId{0}, words[i], {});
        table.cells[0].colSpan = 2;  // "Head A" over two columns
        table.cells[3].colSpan = 2;  // "Wide" over two columns
        table.cells[5].rowSpan = 2;  // "Tall" over two rows
        text().insert_table(text().text.find("After the table"), std::move(table));

        // A sidebar anchored in the text: a text frame whose story lives only there.
        const d::StoryId sidebar{++doc.nextId};
        d::Item frame = d::Item::new_(d::ItemId{++doc.nextId}, doc.layers.front().id, d::Shape::Rectangle,
                                      brivane::geom::shapes::rectangle({0, 0, 100, 50}));
        frame.content = d::TextFrame{sidebar, {}};
        d::Story side = d::Story::with_text(sidebar, "A sidebar beside the text", {});
        doc.stories[sidebar] = std::make_shared<d::Story>(std::move(side));
        add("Chapter two");
        text().paras.mut(text().paras.size() - 1).style = "Chapter";
        add("\nClosing words ");
        text().paras.mut(text().paras.size() - 1).style = "[Basic Paragraph]";
        text().insert_object(text().text.size(), d::AnchoredObject{std::move(frame), {}});
        EXPECT_TRUE(doc.check()) << doc.check().error().message();
    }
};

TEST(EpubNotes, NotesTablesPicturesAndHeadingsReachTheBook) {
    NotesBook book;
    std::vector<std::string> warnings = {"stale"};
    auto bytes = epub::export_epub(book.doc, {}, &warnings);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const Entries e = read_all(*bytes);
    const std::string& content = e.text.at("OEBPS/content.xhtml");
    const std::vector<std::string> wanted = {
        // The footnote: a reference, and its aside linking back.
        "<a epub:type=\"noteref\" href=\"#fn1\" id=\"fnref1\"><sup>1</sup></a>",
        "<aside epub:type=\"footnote\" id=\"fn1\">\n<p class=\"basic-paragraph\"><a href=\"#fnref1\">1</a> The "
        "footnote's own words</p>\n</aside>",
        // The endnote: referenced in place, written in the endnotes section at the end.
        "<a epub:type=\"noteref\" href=\"#en1\" id=\"enref1\"><sup>1</sup></a>",
        "<section epub:type=\"endnotes\" id=\"endnotes\">\n<h2>Endnotes</h2>\n<aside epub:type=\"endnote\" "
        "id=\"en1\">\n<p class=\"basic-paragraph\"><a href=\"#enref1\">1</a> An endnote at the back</p>",
        // Pictures in place, with their alternative texts.
        " with <img src=\"images/" + std::to_string(book.red.value) + ".png\" alt=\"A red square\"/> and <img",
        "alt=\"Another square\"/>.</p>",
        // The table: the header row in thead, merged cells spanning.
        "<table class=\"table\">\n<thead>\n<tr><th colspan=\"2\">\n<p class=\"basic-paragraph\">Head A</p>\n</th><th>",
        "<tbody>\n<tr><td colspan=\"2\">\n<p class=\"basic-paragraph\">Wide</p>\n</td><td rowspan=\"2\">\n<p "
        "class=\"basic-paragraph\">Tall</p>\n</td></tr>\n<tr><td>\n<p class=\"basic-paragraph\">One</p>",
        "</table>\n<p class=\"basic-paragraph\">After the table</p>",
        // The anchored frame's paragraphs after the paragraph holding it.
        "Closing words </p>\n<p class=\"basic-paragraph\">A sidebar beside the text</p>\n",
        // Headings carry the ids the navigation points at.
        "<h1 id=\"h0\" class=\"chapter\">Chapter one</h1>",
        "<h2 id=\"h1\" class=\"section\">Section a</h2>",
        "<h1 id=\"h2\" class=\"chapter\">Chapter two</h1>",
    };
    for (const std::string& w : wanted) EXPECT_NE(content.find(w), std::string::npos) << w << "\n" << content;
    EXPECT_EQ(std::ranges::count(e.names, "OEBPS/images/" + std::to_string(book.red.value) + ".png"), 1);
    // Navigation by the headings, nested by level.
    EXPECT_NE(e.text.at("OEBPS/nav.xhtml")
                  .find("<ol><li><a href=\"content.xhtml#h0\">Chapter one</a><ol><li><a "
                        "href=\"content.xhtml#h1\">Section a</a></li></ol></li><li><a href=\"content.xhtml#h2\">Chapter "
                        "two</a></li></ol>"),
              std::string::npos)
        << e.text.at("OEBPS/nav.xhtml");
    expect_xml_entries_well_formed(e);
    EXPECT_EQ(helpers::epubcheck(*bytes), "");

    // The single page: the same content, every note listed at its end.
    std::vector<std::string> page_warnings;
    const std::string page = epub::export_html(book.doc, {}, &page_warnings);
    EXPECT_TRUE(page_warnings.empty());
    EXPECT_EQ(page.find("epub:type"), std::string::npos);
    for (const std::string w :
         {"<a href=\"#fn1\" id=\"fnref1\"><sup>1</sup></a>", "<a href=\"#en1\" id=\"enref1\"><sup>1</sup></a>",
          "<section class=\"notes\" id=\"notes\">", "<li id=\"fn1\">\n<p class=\"basic-paragraph\"><a "
          "href=\"#fnref1\">1</a> The footnote's own words</p>\n</li>",
          "<li id=\"en1\">", "An endnote at the back", "<th colspan=\"2\">", "alt=\"A red square\"",
          "A sidebar beside the text"})
        EXPECT_NE(page.find(w), std::string::npos) << w;
    EXPECT_LT(page.find("Closing words"), page.find("<section class=\"notes\""));
    const std::string path = helpers::temp_path("notes.html");
    helpers::write(path, page);
    EXPECT_EQ(helpers::html5_strict(path), "");
    std::remove(path.c_str());
}

TEST(EpubNotes, WhatCannotBeCarriedIsSaid) {
    NotesBook book;
    // A rectangle anchored in the text, and a picture whose file cannot be read.
    d::Item box = d::Item::new_(d::ItemId{++book.doc.nextId}, book.doc.layers.front().id, d::Shape::Rectangle,
                                brivane::geom::shapes::rectangle({0, 0, 10, 10}));
    book.text().insert_object(0, d::AnchoredObject{std::move(box), {}});
    const d::AssetId broken = helpers::asset(book.doc, {1, 2, 3}, "image/png", "broken.png");
    helpers::graphic(book.doc, {36, 720, 100, 780}, broken);
    helpers::graphic(book.doc, {136, 720, 200, 780}, broken);
    std::vector<std::string> warnings;
    ASSERT_TRUE(epub::export_epub(book.doc, {}, &warnings).has_value());
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "1 anchored object that is neither a picture nor text left out",
                            "2 pictures without a file that can be read left out",
                        }));
    std::vector<std::string> page_warnings;
    (void)epub::export_html(book.doc, {}, &page_warnings);
    EXPECT_EQ(page_warnings, warnings);
    // The same as whole templates, one for one thing and one for several, so that each says its
    // count in a sentence of its own in another language.
    std::vector<brivane::pkg::Warning> reasons;
    ASSERT_TRUE(epub::export_epub(book.doc, {}, nullptr, &reasons).has_value());
    EXPECT_EQ(reasons, (std::vector<brivane::pkg::Warning>{
                           {"1 anchored object that is neither a picture nor text left out", {}},
                           {"{} pictures without a file that can be read left out", {"2"}},
                       }));
    std::vector<brivane::pkg::Warning> page_reasons;
    (void)epub::export_html(book.doc, {}, nullptr, &page_reasons);
    EXPECT_EQ(page_reasons, reasons);
}

// Text hyperlinks to the addresses a reader may follow become anchors in the book and on the
// page; the others are said left out, never written.
TEST(EpubLinks, SafeTextLinksBecomeAnchors) {
    d::Document doc = helpers::document(1, "Links");
    const auto [frame, story] = helpers::text(doc, {36, 36, 500, 200}, "Read the docs or mail us now");
    const auto link = [&](std::uint64_t start, std::uint64_t end, d::HyperlinkDest dest) {
        doc.hyperlinks.push_back({.id = ++doc.nextId, .name = "l", .source = {d::HyperlinkSource::Text{story, start, end}},
                                  .dest = std::move(dest)});
    };
    link(9, 13, {d::HyperlinkDest::Url{"https://example.org/?a=1&b=2"}});
    link(17, 24, {d::HyperlinkDest::Email{"ann@example.org"}});
    link(0, 4, {d::HyperlinkDest::Url{"javascript:alert(1)"}});
    link(25, 28, {d::HyperlinkDest::Page{0}});
    // Addresses that are no URI as they stand (a file made before they were refused).
    link(4, 8, {d::HyperlinkDest::Url{"http://exa mple.org"}});
    link(14, 16, {d::HyperlinkDest::Url{"https://e.org/\"x"}});
    const std::vector<std::string> said{"3 links to addresses a reader may not follow left out"};
    const std::string web = "the <a href=\"https://example.org/?a=1&amp;b=2\">docs</a> or ";
    // The link to the first page goes to the section of the text that page shows.
    const std::string mail = "<a href=\"mailto:ann@example.org\">mail us</a> <a href=\"#s0\">now</a>";

    std::vector<std::string> page_warnings;
    const std::string page = epub::export_html(doc, {}, &page_warnings);
    EXPECT_NE(page.find(web), std::string::npos) << page;
    EXPECT_NE(page.find(mail), std::string::npos) << page;
    EXPECT_EQ(page.find("javascript"), std::string::npos);
    EXPECT_EQ(page_warnings, said);
    const std::string path = helpers::temp_path("links.html");
    helpers::write(path, page);
    EXPECT_EQ(helpers::html5_strict(path), "");
    std::remove(path.c_str());

    std::vector<std::string> warnings;
    auto bytes = epub::export_epub(doc, {}, &warnings);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const std::string content = read_all(*bytes).text.at("OEBPS/content.xhtml");
    EXPECT_NE(content.find(web), std::string::npos) << content;
    EXPECT_NE(content.find(mail), std::string::npos) << content;
    EXPECT_EQ(warnings, said);
    EXPECT_EQ(helpers::epubcheck(*bytes), "");
}

TEST(EpubNotes, WithoutHeadingsOneEntryAStory) {
    d::Document doc = helpers::document(1, "Plain");
    helpers::text(doc, {36, 36, 500, 100}, "First story");
    helpers::text(doc, {36, 200, 500, 300}, "Second story");
    auto bytes = epub::export_epub(doc, {});
    ASSERT_TRUE(bytes.has_value());
    EXPECT_NE(read_all(*bytes).text.at("OEBPS/nav.xhtml").find("<ol><li><a href=\"content.xhtml#s0\">First "
                                                               "story</a></li><li><a href=\"content.xhtml#s1\">Second "
                                                               "story</a></li></ol>"),
              std::string::npos);
}

}  // namespace package_test

namespace package_test {

// What xmllint's XPath gives for the document (HTML with `html`), trimmed; elements are matched by
// their local names so that the XHTML namespace needs no prefix.
std::string xpath(std::string_view xml, const std::string& expr, bool html = false) {
    const std::string path = helpers::temp_path(html ? "xpath.html" : "xpath.xhtml");
    helpers::write(path, xml);
    int status = 0;
    // The HTML reader knows no HTML5 elements and says so on its error stream, which is not the answer.
    std::string said = helpers::run(std::string("(xmllint ") + (html ? "--html " : "") + "--xpath '" + expr + "' '" +
                                        path + "' 2>/dev/null)",
                                    status);
    std::remove(path.c_str());
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    return said;
}

// A small French journal: a table of contents, an article with two levels of headings, a
// cross-reference to a heading and one to a figure, an index reference, a footnote, an endnote,
// a nested list and a word in English; two captioned pictures (one with alternative text) and
// one with neither; an Arabic paragraph; the endnotes' story before the index.
struct Journal {
    d::Document doc = helpers::document(2, "Journal");
    d::StoryId toc, article, notes, index, arabic;
    d::ItemId courbe, danse, nue;
    std::uint64_t figure_anchor = 0, heading_anchor = 0;

    static d::ParagraphStyle style(const char* name) {
        d::ParagraphStyle s;
        s.name = name;
        s.basedOn = "[Basic Paragraph]";
        return s;
    }

    Journal() {
        {
            d::Styles& styles = d::make_mut(doc.styles);
            for (const char* name : {"Titre 1", "Titre 2", "Légende", "Puce", "Sous-puce"}) styles.paragraph.push_back(style(name));
            for (d::ParagraphStyle& s : styles.paragraph) {
                if (s.name == "[Basic Paragraph]") s.chars.language = "French: France";
                if (s.name == "Puce" || s.name == "Sous-puce") s.para.listType = d::ListType::Bullets;
                if (s.name == "Sous-puce") s.para.leftIndent = 36.0;
            }
        }
        doc.xrefFormats.push_back({"Paragraphe et page", "« <fullPara /> », page <pageNum />"});
        doc.xrefFormats.push_back({"Page", "page <pageNum />"});
        doc.endnoteOptions.mut().heading = "Notes de fin";

        toc = helpers::text(doc, {36, 36, 500, 120},
                            "Sommaire\nLes fourmis\t1\nUne colonie bien organisée\t1\nLes abeilles\t2").second;
        doc.toc = d::Toc{toc, "Sommaire", {{"Titre 1", 1}, {"Titre 2", 2}}, true};

        article = helpers::text(doc, {36, 130, 500, 400},
                                "Les fourmis\nUne colonie bien organisée\nLa colonie compte une reine. Voir  et . Un "
                                "swarm.\nouvrières\nsoldats\nmâles\nLes abeilles\nFin")
                      .second;
        d::Story& a = helpers::story(doc, article);
        const auto para = [&](std::size_t k, const char* name) { a.paras.mut(k).style = name; };
        para(0, "Titre 1");
        para(1, "Titre 2");
        para(3, "Puce");
        para(4, "Sous-puce");
        para(5, "Puce");
        para(6, "Titre 1");
        heading_anchor = a.insert_anchor(a.text.find("Une colonie"), "colonie");
        a.insert_index_ref(a.text.find("colonie compte"), d::IndexRef{{"Colonie"}, {}, {}});
        a.insert_note(a.text.find(". Voir"), "Une note de bas de page", {});
        a.insert_xref(a.text.find(" et ."), d::CrossRef{heading_anchor, "Paragraphe et page"});
        a.insert_endnote(a.text.size(), "Une note de fin", {});
        const std::size_t swarm = a.text.find("swarm");
        a.format_chars(swarm, swarm + 5, [](d::CharFormat& f) { f.over.mut().language = "English: UK"; });

        const d::AssetId png = helpers::asset(doc, helpers::png(), "image/png", "courbe.png");
        const d::AssetId svg = helpers::asset(doc, helpers::png(), "image/png", "danse.png");
        courbe = helpers::graphic(doc, {36, 420, 236, 520}, png);
        doc.item_mut(courbe)->altText = "Courbe de croissance de la colonie";
        const d::StoryId c1 = helpers::text(doc, {36, 524, 236, 544}, "Figure 1 : croissance", "Légende").second;
        figure_anchor = helpers::story(doc, c1).insert_anchor(0, "figure 1");
        danse = helpers::graphic(doc, {36, 560, 236, 640}, svg);
        helpers::text(doc, {36, 644, 236, 664}, "Figure 2 : la danse", "Légende");
        nue = helpers::graphic(doc, {300, 700, 400, 760}, svg);
        a.insert_xref(a.text.find(". Un"), d::CrossRef{figure_anchor, "Page"});

        arabic = helpers::text(doc, {36, 36, 500, 100}, "\u0645\u0631\u062D\u0628\u0627 \u0661\u0662", "[Basic Paragraph]", 1).second;
        d::ParaFormat& ar = helpers::story(doc, arabic).paras.mut(0);
        ar.para.mut().direction = d::TextDirection::RightToLeft;
        ar.chars.mut().language = "Arabic";

        notes = helpers::text(doc, {36, 120, 500, 200}, "Notes de fin\n1\tUne note de fin", "[Basic Paragraph]", 1).second;
        doc.endnoteStory = notes;
        index = helpers::text(doc, {36, 220, 500, 400}, "Index\nC\nColonie  1\nReine  1", "[Basic Paragraph]", 1).second;
        d::IndexSpec spec;
        spec.story = index;
        doc.index = spec;
        EXPECT_TRUE(doc.check()) << doc.check().error().message();
    }
};

TEST(EpubStructure, FrenchJournalReadsBackAsItsStructure) {
    Journal j;
    std::vector<std::string> warnings;
    auto bytes = epub::export_epub(j.doc, {}, &warnings);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const Entries e = read_all(*bytes);
    const std::string& content = e.text.at("OEBPS/content.xhtml");
    const std::string& nav = e.text.at("OEBPS/nav.xhtml");
    const std::string& opf = e.text.at("OEBPS/content.opf");
    expect_xml_entries_well_formed(e);
    EXPECT_EQ(helpers::epubcheck(*bytes), "");

    // The language is the text's, a paragraph or run in another says its own.
    EXPECT_NE(opf.find("<dc:language>fr-FR</dc:language>"), std::string::npos) << opf;
    EXPECT_EQ(xpath(content, "string(/*/@lang)"), "fr-FR");
    EXPECT_EQ(xpath(content, "string(//*[@dir=\"rtl\"]/@lang)"), "ar") << content;
    EXPECT_EQ(xpath(content, "string(//*[local-name()=\"span\"][@lang=\"en-GB\"])"), "swarm");
    EXPECT_EQ(xpath(content, "count(//*[@lang])"), "3") << content;  // the root, the Arabic paragraph, the word

    // Headings by the levels the contents give their styles; the navigation one entry a line of
    // the contents, nested, under the contents' own title, never a caption.
    EXPECT_EQ(xpath(content, "string(//*[local-name()=\"h1\"][1])"), "Les fourmis");
    EXPECT_EQ(xpath(content, "string(//*[local-name()=\"h2\"][1])"), "Une colonie bien organisée");
    EXPECT_EQ(xpath(nav, "count(//*[local-name()=\"li\"])"), "3");
    // The styles' rules reach the headings and list items their paragraphs became.
    const std::string& css = e.text.at("OEBPS/style.css");
    for (const char* selector : {"\np.titre-1, h1.titre-1 { ", "\np.titre-2, h2.titre-2 { ", "\np.puce, li.puce { "})
        EXPECT_NE(css.find(selector), std::string::npos) << selector << css;
    EXPECT_EQ(xpath(nav, "string(//*[local-name()=\"h1\"])"), "Sommaire");
    EXPECT_NE(nav.find("<li><a href=\"content.xhtml#h0\">Les fourmis</a><ol><li><a href=\"content.xhtml#h1\">Une "
                       "colonie bien organisée</a></li></ol></li><li><a href=\"content.xhtml#h2\">Les abeilles</a></li>"),
              std::string::npos)
        << nav;
    // The contents' lines and the index's topics are links to what they name; no page number of
    // the print edition is left in the contents.
    EXPECT_NE(content.find("<p class=\"basic-paragraph\"><a href=\"#h1\">Une colonie bien organisée</a></p>"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("<a href=\"#x0\">Colonie</a>  1"), std::string::npos);
    EXPECT_EQ(xpath(content, "string(//*[@id=\"x0\"])").substr(0, 10), "La colonie");
    // Cross-references are links to their targets with the targets' text, and no page.
    EXPECT_NE(content.find("Voir <a href=\"#h1\">« Une colonie bien organisée »</a> et <a href=\"#x1\">Figure 1 : "
                           "croissance</a>."),
              std::string::npos)
        << content;
    EXPECT_EQ(content.find("page ?"), std::string::npos);
    EXPECT_EQ(content.find(", page"), std::string::npos);
    EXPECT_EQ(xpath(content, "string(//*[@id=\"x1\"])"), "Figure 1 : croissance");
    // Pictures with their captions in figures; the text alternative is the document's, else the
    // caption's, never the file's name: a picture with neither is said.
    EXPECT_EQ(xpath(content, "count(//*[local-name()=\"figure\"])"), "3");
    EXPECT_EQ(xpath(content, "count(//*[local-name()=\"figcaption\"])"), "2");
    EXPECT_EQ(xpath(content, "string(//*[local-name()=\"figure\"][1]/*[local-name()=\"img\"]/@alt)"),
              "Courbe de croissance de la colonie");
    EXPECT_EQ(xpath(content, "string(//*[local-name()=\"figure\"][2]/*[local-name()=\"img\"]/@alt)"),
              "Figure 2 : la danse");
    EXPECT_EQ(xpath(content, "normalize-space(//*[local-name()=\"figure\"][2]/*[local-name()=\"figcaption\"])"),
              "Figure 2 : la danse");
    EXPECT_EQ(content.find("courbe.png\""), std::string::npos);
    EXPECT_EQ(warnings, std::vector<std::string>{"1 picture without alternative text or caption: danse.png"});
    // The nested list nests; the footnote beside its section, the endnotes where the document
    // has them, before the index.
    EXPECT_EQ(xpath(content, "string(//*[local-name()=\"ul\"]/*[local-name()=\"li\"]/*[local-name()=\"ul\"]/*[local-name()=\"li\"])"),
              "soldats");
    EXPECT_EQ(xpath(content, "count(//*[local-name()=\"ul\"]/*[local-name()=\"li\"])"), "3");
    const std::size_t article = content.find(">Les fourmis</h1>");
    ASSERT_NE(article, std::string::npos);
    EXPECT_GT(content.find("<aside epub:type=\"footnote\""), article);
    EXPECT_LT(content.find("<aside epub:type=\"footnote\""), content.find("</section>", article));
    EXPECT_NE(content.find("<h2>Notes de fin</h2>"), std::string::npos);
    EXPECT_LT(content.find("epub:type=\"endnotes\""), content.find("<a href=\"#x0\">Colonie</a>"));
    EXPECT_EQ(content.find("Endnotes"), std::string::npos);

    // The single page: the same structure, parsed strictly.
    std::vector<std::string> page_warnings;
    const std::string page = epub::export_html(j.doc, {}, &page_warnings);
    EXPECT_EQ(page_warnings, warnings);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"fr-FR\">")) << page.substr(0, 80);
    EXPECT_EQ(xpath(page, "string(//h2[1])", true), "Une colonie bien organisée");
    EXPECT_EQ(xpath(page, "normalize-space(//figure[2]/figcaption)", true), "Figure 2 : la danse");
    EXPECT_NE(page.find("Voir <a href=\"#h1\">« Une colonie bien organisée »</a>"), std::string::npos);
    EXPECT_EQ(xpath(page, "string(//*[@dir=\"rtl\"]/@lang)", true), "ar");
    // The footnote beside its references, not among the endnotes; the endnotes before the index.
    EXPECT_LT(page.find("<li id=\"fn1\">"), page.find("<section class=\"notes\""));
    EXPECT_EQ(xpath(page, "count(//section[@id=\"notes\"]//li)", true), "1");
    EXPECT_LT(page.find("<section class=\"notes\""), page.find("<a href=\"#x0\">Colonie</a>"));
    const std::string path = helpers::temp_path("journal.html");
    helpers::write(path, page);
    EXPECT_EQ(helpers::html5_strict(path), "");
    std::remove(path.c_str());
}

void add_paragraph_style(d::Document& doc, const char* name) {
    d::ParagraphStyle style;
    style.name = name;
    d::make_mut(doc.styles).paragraph.push_back(std::move(style));
}

// A picture anchored in the text with its caption paragraph after it, and a placed picture with
// a live caption that says only its file name: each is a figure with its caption; the
// alternative is the caption's words, never a file name, and neither is said to lack one.
TEST(EpubStructure, InlineAndLiveCaptionsMakeFigures) {
    d::Document doc = helpers::document(1, "Ruches");
    add_paragraph_style(doc, "Légende");
    const d::AssetId ruche = helpers::asset(doc, helpers::png(), "image/png", "ruche.png");
    const d::AssetId courbe = helpers::asset(doc, helpers::png(), "image/png", "courbe.png");
    const d::StoryId body = helpers::text(doc, {36, 36, 500, 400}, "Les ruches\n\nFigure 3 : une ruche\nLa suite").second;
    d::Story& text = helpers::story(doc, body);
    text.paras.mut(2).style = "Légende";
    text.insert_object(text.text.find("\nFigure"), anchored_picture(doc, ruche));
    const d::ItemId placed = helpers::graphic(doc, {36, 420, 236, 520}, courbe);
    const d::ItemId caption = helpers::text(doc, {36, 524, 236, 544}, "courbe.png", "Légende").first;
    doc.item_mut(caption)->liveCaption = d::LiveCaption{placed, "{name}"};
    ASSERT_TRUE(doc.check()) << doc.check().error().message();

    std::vector<std::string> warnings;
    auto bytes = epub::export_epub(doc, {}, &warnings);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const Entries e = read_all(*bytes);
    const std::string& content = e.text.at("OEBPS/content.xhtml");
    expect_xml_entries_well_formed(e);
    EXPECT_EQ(helpers::epubcheck(*bytes), "");
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const std::string figure = "//*[local-name()=\"figure\"]";
    const auto caption_of = [&](int n) {
        return xpath(content, fmt::format("normalize-space(({})[{}]/*[local-name()=\"figcaption\"])", figure, n));
    };
    const auto alt_of = [&](int n) {
        return xpath(content, fmt::format("string(({})[{}]/*[local-name()=\"img\"]/@alt)", figure, n));
    };
    EXPECT_EQ(xpath(content, "count(" + figure + ")"), "2") << content;
    EXPECT_EQ(xpath(content, "count(" + figure + "/*[local-name()=\"figcaption\"])"), "2") << content;
    EXPECT_EQ(caption_of(1), "Figure 3 : une ruche");
    EXPECT_EQ(alt_of(1), "Figure 3 : une ruche");
    EXPECT_EQ(caption_of(2), "courbe.png");
    EXPECT_EQ(alt_of(2), "");
    EXPECT_EQ(content.find("alt=\"courbe"), std::string::npos) << content;
    // The caption is written once, inside its figure; the text around it goes on as paragraphs.
    EXPECT_EQ(xpath(content, "count(//*[local-name()=\"p\"][normalize-space()=\"Figure 3 : une ruche\"])"), "1");
    EXPECT_EQ(xpath(content, "normalize-space((" + figure + ")[1]/following-sibling::*[1])"), "La suite");

    // The single page likewise.
    std::vector<std::string> page_warnings;
    const std::string page = epub::export_html(doc, {}, &page_warnings);
    EXPECT_TRUE(page_warnings.empty()) << page_warnings.front();
    EXPECT_EQ(xpath(page, "string(//figure[1]/img/@alt)", true), "Figure 3 : une ruche");
    EXPECT_EQ(xpath(page, "normalize-space(//figure[1]/figcaption)", true), "Figure 3 : une ruche");
}

// A yearbook: class headings and captioned portraits in a grid, without a table of contents.
// The navigation holds the headings only; every caption is its portrait's.
TEST(EpubStructure, YearbookCaptionsAreNeverInTheNavigation) {
    d::Document doc = helpers::document(2, "Annuaire");
    add_paragraph_style(doc, "Classe");
    d::make_mut(doc.styles).exportTags["p:Classe"] = {"h1", ""};
    const d::AssetId face = helpers::asset(doc, helpers::png(), "image/png", "portrait.png");
    for (std::uint64_t spread = 0; spread < 2; ++spread) {
        helpers::text(doc, {36, 36, 500, 60}, spread == 0 ? "Classe de 6e A" : "Classe de 6e B", "Classe", spread);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                const double x = 36 + col * 150, y = 80 + row * 160;
                helpers::graphic(doc, {x, y, x + 120, y + 120}, face, spread);
                helpers::text(doc, {x, y + 124, x + 120, y + 140},
                              "Élève " + std::to_string(spread * 6 + row * 3 + col + 1), "[Basic Paragraph]", spread);
            }
    }
    std::vector<std::string> warnings;
    auto bytes = epub::export_epub(doc, {}, &warnings);
    ASSERT_TRUE(bytes.has_value());
    const Entries e = read_all(*bytes);
    const std::string& nav = e.text.at("OEBPS/nav.xhtml");
    const std::string& content = e.text.at("OEBPS/content.xhtml");
    EXPECT_EQ(xpath(nav, "count(//*[local-name()=\"li\"])"), "2") << nav;
    EXPECT_EQ(nav.find("Élève"), std::string::npos);
    EXPECT_EQ(xpath(content, "count(//*[local-name()=\"figcaption\"])"), "12");
    EXPECT_EQ(xpath(content, "normalize-space(//*[local-name()=\"figure\"][5]/*[local-name()=\"figcaption\"])"), "Élève 5");
    EXPECT_EQ(xpath(content, "string(//*[local-name()=\"figure\"][5]/*[local-name()=\"img\"]/@alt)"), "Élève 5");
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(helpers::epubcheck(*bytes), "");
}

}  // namespace package_test
