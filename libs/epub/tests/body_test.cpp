// The reading order, the body markup and one story's markup, and the naming and escaping
// helpers they share.

#include "epub/body.h"

#include <gtest/gtest.h>

#include "color/swatch.h"
#include "doc/styles/styles.h"
#include "helpers.h"
#include "images/images.h"
#include "render/tests/pdf_builder.h"

namespace body_test {

namespace d = brivane::doc;
namespace epub = brivane::epub;
using brivane::geom::Rect;

// Block is built from either kind of id, and that id type alone separates a story from a graphic.
// The reading-order tests compare whole Block values, so a graphic never equals a story.
epub::Block story_block(d::StoryId id) { return epub::Block{id}; }
epub::Block graphic_block(d::ItemId id) { return epub::Block{id}; }

// Answers with the path it is given and ignores the other two arguments. The src in the markup is
// then the same string as the key in Body::files, which lets the tests build the expected markup
// from asset ids.
epub::SourceFn path_source() {
    return [](const std::string& path, std::string_view, std::span<const std::uint8_t>) {
        return std::optional<std::string>(path);
    };
}

// Runs and styles refer to a swatch by its name, so the "Rouge" set as a fill further down has to
// match this one. Pure red makes the expected CSS value easy to read: #ff0000.
void add_red(d::Document& doc) {
    brivane::color::Swatch s;
    s.name = "Rouge";
    s.value = brivane::color::SwatchValue::Color{brivane::color::Color::rgb(1.0f, 0.0f, 0.0f)};
    doc.swatches.push_back(s);
}

TEST(EpubNames, SlugEscapeTagsAndExtensions) {
    // Characters that are not ASCII letters or digits become a dash each, without merging, and
    // dashes at the ends are cut. "Title  (big)" keeps three, for two spaces and the opening
    // bracket, and loses the one for the closing bracket. A leading digit gets "s-" in front, and
    // a name with nothing left becomes "basic".
    const std::pair<std::string_view, std::string_view> slugs[] = {
        {"Heading 1", "heading-1"},
        {"[Basic Paragraph]", "basic-paragraph"},
        {"Title  (big)", "title---big"},
        {"2 columns", "s-2-columns"},
        {"***", "basic"},
        {"", "basic"},
        {"Überschrift", "berschrift"},
        {"a-b", "a-b"},
    };
    for (const auto& [name, want] : slugs) EXPECT_EQ(epub::slug(name), want) << name;

    const struct {
        // The views may hold a NUL: the control character case passes its length, 8, because a
        // plain literal would end at the NUL after "a". Its NUL, \x01 and \x1F are the 3 counted.
        // An apostrophe stays as it is, since the attributes are written in double quotes.
        std::string_view text, want;
        std::size_t dropped;  // counted as left out: what XML forbids, not the private marks
    } escapes[] = {
        {"a<b&c\"d'e>", "a&lt;b&amp;c&quot;d'e&gt;", 0},
        {"soft\u00ADhyphen", "soft&#173;hyphen", 0},
        {"line\u2028sep", "line<br/>sep", 0},
        {"mark\uE00Bgone\uE1FF", "markgone", 0},
        // What XML 1.0 cannot carry is dropped; tab, line feed and carriage return stay.
        {std::string_view("a\0b\x01\x1F\t\n\r", 8), "ab\t\n\r", 3},
        {"x\uFFFEy\uFFFFz\uFFFD", "xyz\uFFFD", 2},
    };
    for (const auto& e : escapes) {
        EXPECT_EQ(epub::esc(e.text), e.want) << e.text;
        // Starting at 1 instead of 0 shows that esc adds to the caller's counter and does not
        // reset it: with two forbidden characters it ends at 3. A caller can thus sum over many
        // strings.
        std::size_t dropped = 1;
        EXPECT_EQ(epub::esc(e.text, dropped), e.want) << e.text;
        EXPECT_EQ(dropped, 1 + e.dropped) << e.text;
    }

    // The second argument picks the set of tags: false for paragraphs, true for character runs.
    // The match is exact and case-sensitive, so "H2" fails, and "header" is not let in for
    // beginning like a heading.
    EXPECT_TRUE(epub::is_tag("h2", false));
    EXPECT_TRUE(epub::is_tag("figcaption", false));
    EXPECT_FALSE(epub::is_tag("header", false));
    EXPECT_FALSE(epub::is_tag("H2", false));
    EXPECT_FALSE(epub::is_tag("span", false));
    EXPECT_TRUE(epub::is_tag("strong", true));
    EXPECT_FALSE(epub::is_tag("p", true));

    // Anything not recognised falls back to "png", including the empty type and "image/JPEG",
    // because the comparison is case-sensitive. For TIFF this agrees with body_html, which writes
    // such pictures as PNG.
    const std::pair<std::string_view, std::string_view> exts[] = {
        {"image/jpeg", "jpg"}, {"image/svg+xml", "svg"}, {"video/quicktime", "mov"},
        {"audio/ogg", "ogg"},  {"image/tiff", "png"},    {"image/JPEG", "png"},
        {"", "png"},
    };
    for (const auto& [mime, want] : exts) EXPECT_EQ(epub::ext(mime), want) << mime;
}

// The map is keyed by the exact style name, while the slugs of these three names are all "body".
// The first in list order keeps the bare slug and later ones get -2 and -3, so reordering the
// styles changes their classes.
TEST(EpubNames, ClassMapsNumberEqualSlugsPerList) {
    std::vector<d::ParagraphStyle> paras(3);
    paras[0].name = "Body";
    paras[1].name = "body";
    paras[2].name = "Body!";
    const epub::ClassMap p = epub::para_classes(paras);
    EXPECT_EQ(p.at("Body"), "body");
    EXPECT_EQ(p.at("body"), "body-2");
    EXPECT_EQ(p.at("Body!"), "body-3");
    // The character list keeps its own names.
    std::vector<d::CharacterStyle> chars(1);
    chars[0].name = "Body";
    // Sharing "body" with a paragraph style does no harm, as the stylesheet writes its selectors
    // as p.body and span.body.
    EXPECT_EQ(epub::char_classes(chars).at("Body"), "body");
}

TEST(EpubReadingOrder, LayoutModeByPageTopAndLeft) {
    d::Document doc = helpers::document(2);
    // Page 1: two frames with equal tops, the right one made first.
    auto right = helpers::text(doc, {300, 100, 400, 200}, "Right").second;
    auto left = helpers::text(doc, {50, 100, 150, 200}, "Left").second;
    // Made last of the three but expected first: its top is 50 against 100 for the others. The two
    // equal tops are then settled by the left edge, 50 before 300, whatever the order of creation.
    auto above = helpers::text(doc, {300, 50, 400, 90}, "Above").second;
    helpers::text(doc, {300, 300, 400, 400}, " \n\t");  // blank: left out
    // A picture left of every page counts on the leftmost one, after the frames above it.
    const d::AssetId a = helpers::asset(doc, helpers::png(), "image/png", "a.png");
    const d::ItemId off_page = helpers::graphic(doc, {-400, 500, -300, 600}, a);
    const d::ItemId hidden = helpers::graphic(doc, {10, 10, 20, 20}, a);
    // With its top at 10 this graphic would lead page 1 if it counted, so its absence from the
    // expected list shows that layout order skips hidden items.
    doc.item_mut(hidden)->hidden = true;
    // A story threaded from page 2 back to page 1 is written once, at its first frame.
    const bool own_spread = doc.spreads.size() >= 2;
    const std::uint64_t spread = own_spread ? 1 : 0;
    const double x = own_spread ? 10 : doc.spreads[0]->pages[1].x + 10;
    auto [late, threaded] = helpers::text(doc, {x, 10, x + 90, 100}, "Threaded", "[Basic Paragraph]", spread);
    const d::ItemId early = helpers::text(doc, {10, 700, 100, 780}, "").first;
    // The story runs from the frame on page 2 into the empty one on page 1. The test stops here if
    // threading fails, because the expected order below depends on it.
    ASSERT_TRUE(doc.thread(late, early).has_value());

    const std::vector<epub::Block> want = {story_block(above), story_block(left), story_block(right),
                                           graphic_block(off_page), story_block(threaded)};
    EXPECT_EQ(epub::reading_order(doc), want);

    // An article not marked for export changes nothing.
    doc.articles.push_back(d::Article{"Not exported", {off_page}, false});
    EXPECT_EQ(epub::reading_order(doc), want);
}

// One exported article replaces the layout order altogether: blocks follow the article's item
// list, and what no exported article names is left out. That is why "First" is missing, although
// its frame is visible and stands at the top of the page.
TEST(EpubReadingOrder, OneExportedArticleSwitchesToArticleOrder) {
    d::Document doc = helpers::document();
    auto [first, first_story] = helpers::text(doc, {10, 10, 100, 100}, "First");
    auto [second, second_story] = helpers::text(doc, {10, 200, 100, 300}, "Second");
    const d::AssetId a = helpers::asset(doc, helpers::png(), "image/png", "a.png");
    const d::ItemId hidden = helpers::graphic(doc, {10, 400, 100, 500}, a);
    doc.item_mut(hidden)->hidden = true;
    (void)first_story;
    // A hidden graphic stays, the story named twice comes once, the frame left out is left out.
    doc.articles.push_back(d::Article{"Off", {first}, false});
    // Four entries give two blocks. The second mention of the same frame adds nothing, and an id
    // that finds no item is passed over without an error.
    doc.articles.push_back(d::Article{"On", {hidden, second, second, d::ItemId{999}}, true});
    const std::vector<epub::Block> want = {graphic_block(hidden), story_block(second_story)};
    EXPECT_EQ(epub::reading_order(doc), want);
}

TEST(EpubBody, AnchorsContentsAndSharedFiles) {
    d::Document doc = helpers::document();
    // The ampersand shows that warnings are plain text and carry the name unescaped. The name
    // plays no part in the file path, which is built from the asset id.
    const d::AssetId a = helpers::asset(doc, helpers::png(), "image/png", "a & b.png");
    const d::ItemId g1 = helpers::graphic(doc, {10, 10, 50, 50}, a);
    // A second frame on the same asset adds a figure and a warning entry but no second file, so
    // Body::files has one entry for two placements.
    helpers::graphic(doc, {60, 10, 100, 50}, a);
    const std::string eighty(80, 'x');
    // Pictures and stories share one block counter that starts at 0. The two pictures take 0 and
    // 1, so this story gets s2 and the next one s3.
    helpers::text(doc, {10, 100, 300, 200}, eighty + "\nsecond");
    helpers::text(doc, {10, 300, 300, 400}, "\nafter an empty first paragraph");
    {
        d::Item& item = *doc.item_mut(g1);
        // This alignment leaves no trace in the expected figure style, which holds just the page
        // break, written in both its older and its newer CSS form.
        item.exportOptions.align = "justify";
        item.exportOptions.pageBreakBefore = true;
    }

    const epub::Body body = epub::body_html(doc, path_source());
    const std::string path = "images/" + std::to_string(a.value) + ".png";
    // Stops the test when the map is not of the expected size, since begin() is dereferenced right
    // after.
    ASSERT_EQ(body.files.size(), 1u);
    EXPECT_EQ(body.files.begin()->first, path);
    EXPECT_EQ(body.files.begin()->second.mime, "image/png");
    // A file's name is no text alternative: without one of the document's or a caption the
    // alternative is empty, and the warnings name the pictures.
    EXPECT_EQ(body.html.find("<figure style=\"page-break-before:always;break-before:page;\"><img src=\"" + path +
                             "\" alt=\"\"/></figure>\n"),
              0u)
        << body.html;
    EXPECT_EQ(body.warnings,
              (std::vector<std::string>{"2 pictures without alternative text or caption: a & b.png, a & b.png"}));
    EXPECT_NE(body.html.find("<figure><img src=\"" + path + "\""), std::string::npos);
    // The third block is "s2" though the first two are pictures.
    EXPECT_NE(body.html.find("<section id=\"s2\">\n<p class=\"basic-paragraph\">" + eighty), std::string::npos);
    EXPECT_NE(body.html.find("<section id=\"s3\">\n<p class=\"basic-paragraph\">&#160;</p>\n"), std::string::npos);
    // The label comes from the story's first paragraph, cut from 80 to 60 characters. Section s3
    // has an anchor but no entry, because its first paragraph is empty.
    const std::vector<epub::ContentsEntry> contents = {{"s2", std::string(60, 'x')}};
    EXPECT_EQ(body.contents, contents);
}

TEST(EpubBody, PicturesReadersCannotShowBecomePng) {
    d::Document doc = helpers::document();
    const d::AssetId tiff = helpers::asset(doc, helpers::tiff(), "image/tiff", "scan.tif");
    // These five bytes open like a TIFF but end inside the header, so there is no picture to
    // decode. Together with the empty asset below, this makes the 2 pictures reported as left out.
    const d::AssetId broken = helpers::asset(doc, {'I', 'I', 42, 0, 1}, "image/tiff", "broken.tif");
    const d::AssetId empty = helpers::asset(doc, {}, "image/png", "empty.png");
    const d::AssetId movie = helpers::asset(doc, {0, 0, 0, 24, 'f', 't', 'y', 'p'}, "video/mp4", "clip.mp4");
    const d::AssetId pdf =
        helpers::asset(doc, pdf_builder::one_page("/MediaBox[0 0 20 10]").bytes(), "application/pdf", "page.pdf");
    helpers::graphic(doc, {10, 10, 50, 50}, tiff);
    helpers::graphic(doc, {10, 60, 50, 100}, broken);
    helpers::graphic(doc, {10, 110, 50, 150}, empty);
    const d::ItemId clip = helpers::graphic(doc, {10, 160, 50, 200}, movie);
    {
        d::MediaOptions m;
        m.controls = true;
        m.loop = true;
        // The poster is the TIFF that is also placed as a figure. It has to point at the same
        // converted PNG, not at a second copy.
        m.poster = tiff;
        doc.item_mut(clip)->media = m;
    }
    helpers::graphic(doc, {10, 210, 50, 250}, pdf);
    const epub::Body body = epub::body_html(doc, path_source());
    const std::string picture = "images/" + std::to_string(tiff.value) + ".png";
    const std::string video = "media/" + std::to_string(movie.value) + ".mp4";
    const std::string page = "images/" + std::to_string(pdf.value) + ".png";
    // Five assets give three files: the two unreadable ones add none, and the poster shares the
    // first picture's. The at() calls below need these entries to be there.
    ASSERT_EQ(body.files.size(), 3u);
    // A placed PDF shows its first page.
    EXPECT_EQ(body.files.at(page).mime, "image/png");
    // Reads the type from the bytes themselves, so a file that is merely labelled PNG without
    // being converted would fail.
    EXPECT_EQ(brivane::images::mime(*body.files.at(page).bytes), "image/png");
    EXPECT_EQ(body.files.at(picture).mime, "image/png");
    EXPECT_EQ(brivane::images::mime(*body.files.at(picture).bytes), "image/png");
    EXPECT_EQ(body.files.at(video).mime, "video/mp4");
    // The pictures without a readable file are said, not dropped silently.
    EXPECT_EQ(body.warnings, (std::vector<std::string>{"2 pictures without a file that can be read left out",
                                                       "2 pictures without alternative text or caption: scan.tif, page.pdf"}));
    // Comparing the whole markup shows that the unreadable pictures leave no empty figure behind.
    // The movie's name serves as fallback text inside the video element, and the movie is not
    // among the pictures reported without an alternative.
    EXPECT_EQ(body.html, "<figure><img src=\"" + picture + "\" alt=\"\"/></figure>\n<figure><video src=\"" +
                             video + "\" controls=\"controls\" loop=\"loop\" poster=\"" + picture +
                             "\">clip.mp4</video></figure>\n<figure><img src=\"" + page + "\" alt=\"\"/></figure>\n");
}

TEST(EpubStory, ParagraphsAndRuns) {
    d::Document doc = helpers::document();
    add_red(doc);
    {
        d::Styles& styles = d::make_mut(doc.styles);
        for (const char* name : {"Title", "Odd", "Item", "Caption"}) {
            d::ParagraphStyle s;
            s.name = name;
            styles.paragraph.push_back(s);
        }
        d::CharacterStyle em;
        em.name = "Emphasis";
        styles.character.push_back(em);
        // Keys are "p:" or "c:" followed by the style name, and values are the tag and the class.
        // An empty class means the style's own slug, so "Item" is written with class "item".
        styles.exportTags["p:Title"] = {"h2", "title"};
        // "header" is not an accepted paragraph tag, so the paragraph falls back to p. The class
        // is still used, with its quote escaped for the attribute.
        styles.exportTags["p:Odd"] = {"header", "x\"y"};
        styles.exportTags["p:Item"] = {"li", ""};
        // An accepted tag, yet the expected markup has a p here, as this paragraph stands in
        // running text and not inside a figure.
        styles.exportTags["p:Caption"] = {"figcaption", ""};
        styles.exportTags["c:Emphasis"] = {"em", ""};
        doc.conditions.push_back(d::Condition{"Draft", {}, false});
    }
    auto [frame, id] = helpers::text(doc, {10, 10, 300, 300}, "Head\nodd\none\ntwo\ncap\n\nplain red em gone draft");
    (void)frame;
    d::Story& s = helpers::story(doc, id);
    const char* styles[] = {"Title", "Odd", "Item", "Item", "Caption", "[Basic Paragraph]", "[Basic Paragraph]"};
    for (std::size_t i = 0; i < 7; ++i) s.paras.mut(i).style = styles[i];
    // The start of the last paragraph. The word searches begin here, and the positions they return
    // count from the start of the whole story, as format_chars expects, with the end exclusive.
    const std::size_t last = s.text.rfind('\n') + 1;
    auto at = [&](std::string_view word) { return s.text.find(word, last); };
    s.format_chars(at("red"), at("red") + 3, [](d::CharFormat& f) { f.over.mut().fill = "Rouge"; });
    s.format_chars(at("em"), at("em") + 2, [](d::CharFormat& f) { f.style = "Emphasis"; });
    // Text marked as deleted is left out, and so is text under the "Draft" condition, which is
    // switched off above. The spaces before the two words belong to neither, so two spaces remain
    // before the closing tag.
    s.format_chars(at("gone"), at("gone") + 4, [](d::CharFormat& f) { f.over.mut().change = d::ChangeMark::Deleted; });
    s.format_chars(at("draft"), at("draft") + 5,
                   [](d::CharFormat& f) { f.over.mut().conditions = std::vector<std::string>{"Draft"}; });

    EXPECT_EQ(epub::story_html(doc, id),
              "<h2 id=\"h0\" class=\"title\">Head</h2>\n"
              "<p class=\"x&quot;y\">odd</p>\n"
              "<ul>\n<li class=\"item\">one</li>\n<li class=\"item\">two</li>\n</ul>\n"
              "<p class=\"caption\">cap</p>\n"
              "<p class=\"basic-paragraph\">&#160;</p>\n"
              "<p class=\"basic-paragraph\">plain <span style=\"color: #ff0000;\">red</span> <em "
              "class=\"emphasis\">em</em>  </p>\n");
    // An unknown story id gives an empty string, not an error.
    EXPECT_EQ(epub::story_html(doc, d::StoryId{12345}), "");
}

}  // namespace body_test

namespace body_test {

// Bulleted and numbered paragraphs come out as list items with the numbers the page shows:
// the list element carries the kind and start, an item off the count its value, and what no
// list element can show (a bullet of its own, leading zeros, a numbered heading) its marker as
// text.
TEST(EpubStory, BulletedAndNumberedParagraphsAreListItems) {
    d::Document doc = helpers::document();
    auto [frame, id] = helpers::text(doc, {10, 10, 300, 300},
                                     "Title\na\nb\nplain\nthree\nfour\nseven\nlead\ndash\nHead");
    (void)frame;
    d::Story& s = helpers::story(doc, id);
    // Changes the paragraph's own attributes and leaves its style alone, so these items keep the
    // class basic-paragraph. Indexes count from 0: "Title" is 0 and "Head" is 9.
    const auto set = [&](std::size_t p, auto change) { change(s.paras.mut(p).para.mut()); };
    for (std::size_t p : {1, 2}) set(p, [](d::ParaAttrs& a) { a.listType = d::ListType::Bullets; });
    set(4, [](d::ParaAttrs& a) {
        a.listType = d::ListType::Numbers;
        a.numberStyle = d::NumberStyle::LowerRoman;
        a.startAt = 3u;
    });
    set(5, [](d::ParaAttrs& a) {
        // No start value here, so the paragraph carries on from 3 to 4. It stays in the same ol
        // and needs no value attribute.
        a.listType = d::ListType::Numbers;
        a.numberStyle = d::NumberStyle::LowerRoman;
    });
    set(6, [](d::ParaAttrs& a) {
        a.listType = d::ListType::Numbers;
        a.numberStyle = d::NumberStyle::LowerRoman;
        // The count would give 5 here. The jump to 7 is written as value="7" on the item, and the
        // list is not split.
        a.startAt = 7u;
    });
    set(7, [](d::ParaAttrs& a) {
        a.listType = d::ListType::Numbers;
        // A change of number style closes the ol and opens another, but the count runs on from 7
        // to 8. Because the zero must show, the marker "08." and a tab are written as text and the
        // list's own marker is turned off.
        a.numberStyle = d::NumberStyle::ArabicLeadingZero;
    });
    set(8, [](d::ParaAttrs& a) {
        a.listType = d::ListType::Bullets;
        a.bulletChar = "\u2013";
        a.listSeparator = " ";
    });
    {
        d::Styles& styles = d::make_mut(doc.styles);
        d::ParagraphStyle h;
        h.name = "Head";
        h.para.listType = d::ListType::Numbers;
        styles.paragraph.push_back(h);
        // The numbering comes from the style this time, and the tag turns the paragraph into a
        // heading. It therefore stays outside any list and shows "9." and a tab as text.
        styles.exportTags["p:Head"] = {"h2", ""};
    }
    s.paras.mut(9).style = "Head";

    const std::string want =
        "<p class=\"basic-paragraph\">Title</p>\n"
        "<ul>\n<li class=\"basic-paragraph\">a</li>\n<li class=\"basic-paragraph\">b</li>\n</ul>\n"
        "<p class=\"basic-paragraph\">plain</p>\n"
        "<ol start=\"3\" type=\"i\">\n<li class=\"basic-paragraph\">three</li>\n"
        "<li class=\"basic-paragraph\">four</li>\n<li value=\"7\" class=\"basic-paragraph\">seven</li>\n</ol>\n"
        "<ol start=\"8\" style=\"list-style: none\">\n<li class=\"basic-paragraph\">08.\tlead</li>\n</ol>\n"
        "<ul style=\"list-style: none\">\n<li class=\"basic-paragraph\">\u2013 dash</li>\n</ul>\n"
        "<h2 id=\"h0\" class=\"head\">9.\tHead</h2>\n";
    EXPECT_EQ(epub::story_html(doc, id), want);
    // The single page writes the same lists.
    const epub::Body page = epub::body_html(doc, path_source(), epub::BodyKind::Html);
    EXPECT_NE(page.html.find(want), std::string::npos) << page.html;
}

}  // namespace body_test
