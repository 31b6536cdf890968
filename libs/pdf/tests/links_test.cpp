// Link annotations, their rectangles and the outline, over documents composed through the
// composition cache; one export read back with qpdf and pdfinfo.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "files.h"
#include "geom/shapes.h"
#include "pdf/export.h"
#include "pdf/links.h"
#include "support.h"

namespace brivane::pdf {
namespace links_test {
namespace {

using links::Annotation;
using links::Dest;
using links::Uri;

// `pages` pages of 200 × 300 (facing when asked), with a threaded text frame holding `text`.
std::shared_ptr<doc::Document> document(std::uint64_t pages, std::string_view text, bool facing = false) {
    // A text frame is asked for only when there is text, and callers read primaryStory only on
    // documents made with text. The empty-text form gives bare pages for tests that place their
    // own items.
    doc::NewDocument n;
    n.width = 200;
    n.height = 300;
    n.pages = pages;
    n.facingPages = facing;
    n.primaryTextFrame = !text.empty();
    auto d = std::make_shared<doc::Document>(doc::Document::new_(n));
    if (!text.empty()) {
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // compile only in void functions. A failure here is recorded and the caller goes on.
        EXPECT_TRUE(d->set_story_text(*d->settings->primaryStory, text));
    }
    return d;
}

// The separator goes before each word but the first, so words(3) is "w0 w1 w2" with no trailing
// blank. Numbering from zero means that the text before " w40" holds exactly 40 words.
std::string words(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? " w" : "w") + std::to_string(i);
    return s;
}

// The range is half-open and counted in bytes of the story's UTF-8 text: 0 to 4 covers "word", and
// a three-byte mark at m is covered by m to m + 3.
doc::HyperlinkSource text_source(doc::StoryId story, std::uint64_t start, std::uint64_t end) {
    doc::HyperlinkSource s;
    s.value = doc::HyperlinkSource::Text{story, start, end};
    return s;
}

// The id counter is raised before it is read, so two items made in a row never share an id. The
// item is not in the document yet: the caller sets its name, button or transform first and then
// hands it to insert_item.
doc::Item rect_item(doc::Document& d, const geom::Rect& r) {
    return doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                           geom::shapes::rectangle(r));
}

// A failure is recorded and an empty list returned, so callers that index into the result check
// its size first.
std::vector<Sheet> sheets_of(const doc::Document& d, PdfOptions o = {}) {
    auto s = sheets(d, o);
    EXPECT_TRUE(s);
    return s ? *s : std::vector<Sheet>{};
}

// Every cross-reference of the document's text leads to its first paragraph, as a page number;
// the story.
doc::StoryId to_first_paragraph(doc::Document& d) {
    const auto story = *d.settings->primaryStory;
    // The anchor is asked for once and shared by all the references. If there is none, the test is
    // already marked as failed and value_or(0) merely avoids reading an empty result.
    const auto anchor = d.paragraph_anchor(story, 0);
    EXPECT_TRUE(anchor);
    // Each entry is pointed at a new CrossRef and the old object is not edited, so anything else
    // that shares the old one is unaffected.
    d.story_mut(story)->xrefs.for_each_mut([&](doc::Shared<doc::CrossRef>& x) {
        x = std::make_shared<doc::CrossRef>(doc::CrossRef{anchor.value_or(0), "Page Number"});
    });
    return story;
}

TEST(Links, TextRectangles) {
    const compose::Cache cache;
    // 240 words run over both pages.
    const auto d = document(2, words(240));
    const auto story = *d->settings->primaryStory;
    // A length in bytes, the unit text_source counts in, so 0 to len is the whole story.
    const auto len = d->story(story)->text.size();

    // The first 40 words wrap onto two or more lines: one rectangle each, one below the other.
    const auto two = links::source_rects(*d, cache, text_source(story, 0, d->story(story)->text.find(" w40")), 0);
    // Stops the test before two[1] is read if the text fitted on one line. The range ends at byte
    // 149: ten words of two bytes, thirty of three and 39 blanks.
    ASSERT_GE(two.size(), 2u);
    EXPECT_LT(two[0].y1, two[1].y1);

    // All of the text: each spread gets the lines of its own frame.
    const auto first = links::source_rects(*d, cache, text_source(story, 0, len), 0);
    // The last argument is a zero-based spread index. The pages are not facing, so page 2 is a
    // spread of its own, number 1.
    const auto second = links::source_rects(*d, cache, text_source(story, 0, len), 1);
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    const auto composed = cache.get(*d, story);
    // The composed story has one entry per threaded frame, in page order, which lets frame 0 be
    // compared with spread 0 and frame 1 with spread 1.
    ASSERT_EQ(composed->frames.size(), 2u);
    // The range takes in the whole text, so no line is skipped or cut short, and the number of
    // rectangles must equal the number of composed lines.
    EXPECT_EQ(first.size(), composed->frames[0].lines.size());
    EXPECT_EQ(second.size(), composed->frames[1].lines.size());

    // Nothing on a spread the text is not on, nothing for a story that is gone.
    EXPECT_TRUE(links::source_rects(*d, cache, text_source(story, 0, len), 7).empty());
    // The id belongs to no story in this document. The lookup has to end in an empty list, since a
    // hyperlink can outlive the story it was made on.
    EXPECT_TRUE(links::source_rects(*d, cache, text_source(doc::StoryId{999999}, 0, len), 0).empty());
}

TEST(Links, RotatedFrame) {
    const compose::Cache cache;
    auto d = document(1, "word");
    const auto story = *d->settings->primaryStory;
    // Measured before the frame is turned, as the reference for the sizes compared below.
    const auto flat = links::source_rects(*d, cache, text_source(story, 0, 4), 0);
    ASSERT_EQ(flat.size(), 1u);
    // The box must be clearly wider than high, or swapping its sides would prove nothing.
    EXPECT_GT(flat[0].width(), flat[0].height());
    // A quarter turn: the line's box stands upright.
    doc::Item& frame = *d->item_mut(d->story(story)->frames.front());
    // This sets the whole transform and turns about the origin, so the frame also moves. That does
    // not matter, as only widths and heights are compared.
    frame.xf = geom::Affine::rotate(std::numbers::pi / 2);
    // The same cache serves both calls, so the rectangles have to follow the frame's present
    // transform even where the composed text is reused.
    const auto turned = links::source_rects(*d, cache, text_source(story, 0, 4), 0);
    ASSERT_EQ(turned.size(), 1u);
    // Width and height change places. The tolerance is needed because the cosine of pi / 2 is not
    // exactly zero in floating point.
    EXPECT_NEAR(turned[0].width(), flat[0].height(), 1e-6);
    EXPECT_NEAR(turned[0].height(), flat[0].width(), 1e-6);
}

TEST(Links, ParentSpreadText) {
    const compose::Cache cache;
    auto d = document(1, "");
    // The frame sits on parent spread 0 while the query below asks for document spread 0. The two
    // share an index, so mixing up the kinds of spread would yield a rectangle here.
    const auto made =
        d->add_text_frame(doc::SpreadRef::parent(0), {10, 10, 150, 100}, d->layers.front().id, "parent text", {});
    ASSERT_TRUE(made);
    // Bytes 0 to 6 are "parent", text that does exist, so the empty result comes from where the
    // frame is and not from an empty range.
    EXPECT_TRUE(links::source_rects(*d, cache, text_source(made->second, 0, 6), 0).empty());
}

TEST(Links, HyperlinksOnFacingPages) {
    const compose::Cache cache;
    auto d = document(3, "", true);  // page 1 alone, pages 2 and 3 a spread
    const auto& pages = d->spreads[1]->pages;
    ASSERT_EQ(pages.size(), 2u);
    const double middle = pages[1].x;  // where the two pages meet
    // The item reaches 50 units into each page, so it needs one annotation per page when pages are
    // sheets and a single one when the spread is a sheet.
    doc::Item across = rect_item(*d, {middle - 50, 100, middle + 50, 120});
    // Copied out now because the item is moved into the document on the next line, while the
    // hyperlinks still need its id.
    const doc::ItemId id = across.id;
    ASSERT_TRUE(d->insert_item(doc::SpreadRef::doc(1), std::move(across)));
    // Page destinations are zero-based, so Page{2} is page 3. All three hyperlinks use the same
    // item as their source and differ only in where they lead.
    doc::Hyperlink to_page{1, "to page 3", {doc::HyperlinkSource::Item{id}}, {doc::HyperlinkDest::Page{2}}};
    doc::Hyperlink mail{2, "write", {doc::HyperlinkSource::Item{id}}, {doc::HyperlinkDest::Email{"a b@x.org?s=ü"}}};
    // There is no such page in a document of three, so this link must yield no annotation on
    // either sheet.
    doc::Hyperlink nowhere{3, "gone", {doc::HyperlinkSource::Item{id}}, {doc::HyperlinkDest::Page{30}}};
    d->hyperlinks = {to_page, mail, nowhere};

    const auto list = sheets_of(*d);  // pages as sheets: 1, 2, 3
    ASSERT_EQ(list.size(), 3u);
    const auto left = links::annotations(*d, cache, list, 1);
    // Two and not three: the link to the missing page is dropped, and the others keep the order of
    // d->hyperlinks.
    ASSERT_EQ(left.size(), 2u);
    // Clipped to the left page's sheet, from its media box's top left.
    const float w = static_cast<float>(pages[0].width);
    // With w at 200 the item spans 150 to 250 on the spread, and the left sheet keeps 150 to 200.
    EXPECT_EQ(left[0], (Annotation{w - 50, 100, w, 120, Dest{2}, "to page 3"}));
    // At this stage the address only gains its "mailto:" prefix. The blank and the ü are still as
    // entered, with no percent-escapes.
    EXPECT_EQ(left[1].target, (std::variant<Uri, Dest>{Uri{"mailto:a b@x.org?s=ü"}}));
    const auto right = links::annotations(*d, cache, list, 2);
    ASSERT_EQ(right.size(), 2u);
    // The right sheet measures from its own left edge, so the remaining half runs from 0 to 50. It
    // leads to Dest{2}, the very sheet it is on.
    EXPECT_EQ(right[0], (Annotation{0, 100, 50, 120, Dest{2}, "to page 3"}));
    EXPECT_TRUE(links::annotations(*d, cache, list, 0).empty());

    // As one spread sheet: one rectangle, the destination on that sheet.
    PdfOptions spreads;
    spreads.spreads = true;
    const auto joined = sheets_of(*d, spreads);
    const auto one = links::annotations(*d, cache, joined, 1);
    ASSERT_EQ(one.size(), 2u);
    // Sheet 0 is page 1 and sheet 1 is the spread of pages 2 and 3, so page 3 is now Dest{1}. A
    // Dest counts sheets of the export, not pages of the document. The rectangle runs from 150 to
    // 250, uncut where the pages meet.
    EXPECT_EQ(one[0], (Annotation{w - 50, 100, w + 50, 120, Dest{1}, "to page 3"}));
}

TEST(Links, Buttons) {
    const compose::Cache cache;
    auto d = document(10, "");
    // Buttons put on the same spread get the same rectangle, so the order of the annotations can
    // only come from the stacking order, which is the order of insertion. With single pages, the
    // spread index is also the page index.
    auto button = [&](std::size_t spread, doc::ButtonAction::Value action, bool hidden = false) {
        doc::Item b = rect_item(*d, {10, 10, 50, 30});
        b.name = "button";
        b.button = doc::ButtonAction{std::move(action)};
        b.hidden = hidden;
        EXPECT_TRUE(d->insert_item(doc::SpreadRef::doc(spread), std::move(b)));
    };
    // The first page has no page before it, so this button leads nowhere and yields no annotation.
    // The same goes for the next-page button on spread 9, the last.
    button(0, doc::ButtonAction::GoToPreviousPage{});
    button(0, doc::ButtonAction::GoToLastPage{});
    button(0, doc::ButtonAction::GoToUrl{"https://example.org/a b"});
    // The target page exists, so being hidden is the one thing that keeps this button out.
    button(0, doc::ButtonAction::GoToPage{3}, true);
    button(9, doc::ButtonAction::GoToNextPage{});
    button(9, doc::ButtonAction::GoToPreviousPage{});
    // A button inside a group on page 5.
    doc::Item group = doc::Item::new_(doc::ItemId{++d->nextId}, d->layers.front().id, doc::Shape::Group, {});
    doc::Item inner = rect_item(*d, {10, 10, 50, 30});
    doc::ButtonAction::Value to_first = doc::ButtonAction::GoToFirstPage{};
    inner.button = doc::ButtonAction{std::move(to_first)};
    doc::Content::Group members;
    // The inner button is held by the group alone and is never inserted on its own, so it is found
    // only if the search goes down into groups.
    members.items.push_back(std::make_shared<doc::Item>(std::move(inner)));
    group.content = std::move(members);
    // The member's rectangle is in the group's coordinates. Shifted by 100 and 200, the box 10,
    // 10, 50, 30 becomes 110, 210, 150, 230 on the page.
    group.xf = geom::Affine::translate({100, 200});
    ASSERT_TRUE(d->insert_item(doc::SpreadRef::doc(5), std::move(group)));

    const auto list = sheets_of(*d);
    const auto first = links::annotations(*d, cache, list, 0);
    // The topmost first: the URL, then the last page; nothing for the previous page or the hidden one.
    ASSERT_EQ(first.size(), 2u);
    // Of the visible buttons on page 1, the URL one was inserted last and so lies on top.
    EXPECT_EQ(first[0].target, (std::variant<Uri, Dest>{Uri{"https://example.org/a b"}}));
    EXPECT_EQ(first[1].target, (std::variant<Uri, Dest>{Dest{9}}));
    const auto last = links::annotations(*d, cache, list, 9);
    ASSERT_EQ(last.size(), 1u);
    // From sheet 9 the previous page is sheet 8, so relative actions are resolved against the
    // sheet the button is on.
    EXPECT_EQ(last[0].target, (std::variant<Uri, Dest>{Dest{8}}));
    const auto grouped = links::annotations(*d, cache, list, 5);
    ASSERT_EQ(grouped.size(), 1u);
    // Spread 5 is the sixth page, as indices start at zero. The inner button was given no name,
    // and the annotation's contents are empty.
    EXPECT_EQ(grouped[0], (Annotation{110, 210, 150, 230, Dest{0}, ""}));
}

TEST(Links, CrossReferences) {
    const compose::Cache cache;
    auto d = document(2, "Target\nSee \xEE\x80\x8C, \xEE\x80\x8C and \xEE\x80\x8C.");
    doc::Story& s = *d->story_mut(*d->settings->primaryStory);
    // Each three-byte mark in the text has brought its own entry in xrefs.
    ASSERT_EQ(s.xrefs.size(), 3u);
    // The third mark stays in the text without an entry, and such a mark must give no link: two
    // annotations for three marks.
    s.xrefs.resize(2);
    // Called after the resize, so that both remaining entries get a real target.
    to_first_paragraph(*d);
    const auto list = sheets_of(*d);
    const auto found = links::annotations(*d, cache, list, 0);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& a : found) {
        EXPECT_EQ(a.contents, "Cross-reference: Page Number");
        // The target paragraph is on page 1, the same sheet as the references, hence Dest{0} for
        // both.
        EXPECT_EQ(a.target, (std::variant<Uri, Dest>{Dest{0}}));
        EXPECT_LT(a.x0, a.x1);
    }
}

// A cross-reference's link covers every glyph its generated text is drawn with, from the end of
// the word before to the start of the text after.
TEST(Links, CrossReferenceCoversItsText) {
    const compose::Cache cache;
    auto d = document(1, "Target\nSee \xEE\x80\x8C.");
    const auto story = to_first_paragraph(*d);
    // The mark is at byte 11, after "Target", the line break and "See ". Byte 10 is therefore the
    // blank before it and byte 14 the full stop after it.
    const std::size_t mark = d->story(story)->text.find("\xEE\x80\x8C");
    const auto composed = cache.get(*d, story);
    std::optional<double> before_end, after_start;
    for (const auto& line : composed->frames[0].lines)
        for (const auto& g : line.glyphs) {
            // Glyphs are matched by the byte they stand for, as the generated text is not in the
            // story and has no bytes of its own there.
            const std::size_t at = composed->frames[0].lines.byte_pos(line, g);
            if (at == mark - 1) before_end = g.x + g.advance;
            if (at == mark + 3) after_start = g.x;
        }
    // Both optionals are dereferenced below, which is undefined if either neighbour was not found.
    ASSERT_TRUE(before_end && after_start);
    const auto rects = links::source_rects(*d, cache, text_source(story, mark, mark + 3), 0);
    ASSERT_EQ(rects.size(), 1u);
    // "page 1" is several glyphs wide, and the link spans all of them.
    EXPECT_NEAR(rects[0].width(), *after_start - *before_end, 0.01);
    // A lower bound of its own, so that the comparison above cannot pass with both sides equally
    // narrow.
    EXPECT_GT(rects[0].width(), 15.0);
    const auto found = links::annotations(*d, cache, sheets_of(*d), 0);
    ASSERT_EQ(found.size(), 1u);
    // The annotation must keep the full width of the source rectangle. The tolerance also absorbs
    // the rounding of its coordinates.
    EXPECT_NEAR(found[0].x1 - found[0].x0, rects[0].width(), 0.01);
}

// The file's page labels name the pages as the sections do, over every page or a range of them,
// and read back so through qpdf.
TEST(Links, PageLabels) {
    using links::LabelRange;
    auto d = document(6, "");
    // Start is a zero-based page index. The prefix counts only when includePrefix is set, so the
    // flag is derived from the prefix and the two cannot disagree.
    const auto section = [](std::uint64_t start, std::optional<std::uint32_t> number, doc::NumberStyle style,
                            std::string prefix = "") {
        doc::Section s;
        s.start = start;
        s.startNumber = number;
        s.style = style;
        s.prefix = std::move(prefix);
        s.includePrefix = !s.prefix.empty();
        return s;
    };
    // The six pages are thereby named i, ii, 1, 2, 07 and A-C: the last section starts at 3, and
    // the third capital letter is C.
    d->sections = {section(0, std::nullopt, doc::NumberStyle::LowerRoman), section(2, 1, doc::NumberStyle::Arabic),
                   section(4, 7, doc::NumberStyle::ArabicLeadingZero),
                   section(5, 3, doc::NumberStyle::UpperLetters, "A-")};
    // A LabelRange holds the first sheet, the style letter, the prefix and the start number. PDF
    // has no style with leading zeros, so "07" is written as a bare prefix. Pages 1, 2, 3 start at
    // ii, hence 'r' from 2, and 'D' takes over at sheet 1. Pages 3, 0 keep that order: 'D' from 2,
    // then 'r' from 1.
    const struct {
        std::optional<std::vector<std::size_t>> pages;
        bool spreads;
        std::vector<LabelRange> want;
    } cases[] = {
        {std::nullopt, false,
         {{0, 'r', "", 1}, {2, 'D', "", 1}, {4, std::nullopt, "07", 1}, {5, 'A', "A-", 3}}},
        {std::vector<std::size_t>{1, 2, 3}, false, {{0, 'r', "", 2}, {1, 'D', "", 1}}},
        {std::vector<std::size_t>{3, 0}, false, {{0, 'D', "", 2}, {1, 'r', "", 1}}},
        // A sheet of a spread is named as the spread is, its pages' names joined.
        {std::nullopt, true,
         {{0, std::nullopt, "i", 1},
          {1, std::nullopt, "ii", 1},
          {2, std::nullopt, "1", 1},
          {3, std::nullopt, "2", 1},
          {4, std::nullopt, "07", 1},
          {5, std::nullopt, "A-C", 1}}},
    };
    for (const auto& c : cases) {
        PdfOptions o;
        o.pages = c.pages;
        o.spreads = c.spreads;
        // The options go to both calls, because the labels are counted by sheet and the sheets
        // must come from the same page choice.
        EXPECT_EQ(links::page_labels(*d, o, sheets_of(*d, o)), c.want);
    }
    const compose::Cache cache;
    const auto r = export_pdf_with_report(d, cache, PdfOptions{});
    ASSERT_TRUE(r);
    const auto json = test::run("qpdf --json --json-key=pagelabels '" + test::write_temp("labels.pdf", r->bytes) + "'");
    // In qpdf's JSON a text string starts with "u:" and a name with a slash, which is why the
    // prefixes are looked for in that form.
    for (const char* entry : {"\"/S\": \"/r\"", "\"/P\": \"u:07\"", "\"/P\": \"u:A-\"", "\"/St\": 3"})
        EXPECT_NE(json.output.find(entry), std::string::npos) << entry << json.output;
    EXPECT_EQ(test::qpdf_check("labels.pdf", r->bytes).status, 0);
}

TEST(Links, Outline) {
    auto d = document(3, "");
    // Without bookmarks there is no outline at all, which is not the same result as the empty
    // outline further down.
    EXPECT_FALSE(links::outline(*d, sheets_of(*d)));
    d->bookmarks = {{"A", 0, {{"A1", 2, {}}, {"A2", 1, {}}}}, {"B", 2, {{"B1", 0, {}}}}};
    PdfOptions first_two;
    first_two.pages = std::vector<std::size_t>{0, 1};
    // Only pages 0 and 1 are exported. A stays and loses A1, which points at page 2. B points at
    // page 2 as well and goes together with its child B1, although B1's own page is in the export.
    const auto got = links::outline(*d, sheets_of(*d, first_two));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<links::OutlineNode>{{"A", Dest{0}, {{"A2", Dest{1}, {}}}}}));
    // Every bookmark off the range: an empty outline, still there.
    PdfOptions third;
    third.pages = std::vector<std::size_t>{1};
    d->bookmarks = {{"B", 2, {}}};
    const auto none = links::outline(*d, sheets_of(*d, third));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(Links, WrittenToTheFile) {
    const compose::Cache cache;
    auto d = document(2, words(30));
    const auto story = *d->settings->primaryStory;
    // The text starts "w0 w1", so bytes 0 to 2 are the first word and 3 to 5 the second.
    d->hyperlinks = {{1, "site", text_source(story, 0, 2), {doc::HyperlinkDest::Url{"https://example.org/"}}},
                     {2, "next", text_source(story, 3, 5), {doc::HyperlinkDest::Page{1}}}};
    d->bookmarks = {{"Start", 0, {{"Second", 1, {}}}}, {"Ende \xC3\xBC", 1, {}}};
    for (const Standard standard : {Standard::None, Standard::A2b}) {
        PdfOptions o;
        // Both rounds use the same time, so the standard is the only option that differs between
        // them.
        o.fixed_time = 1797499800;
        o.standard = standard;
        const auto r = export_pdf_with_report(d, cache, o);
        ASSERT_TRUE(r);
        const auto url = test::pdfinfo("links.pdf", r->bytes, "-url");
        EXPECT_NE(url.output.find("https://example.org/"), std::string::npos) << url.output;
        const auto json =
            test::run("qpdf --json --json-key=outlines '" + test::write_temp("links.pdf", r->bytes) + "'");
        for (const char* title : {"\"title\": \"Start\"", "\"title\": \"Second\"", "\"title\": \"Ende \xC3\xBC\""})
            EXPECT_NE(json.output.find(title), std::string::npos) << title << json.output;
        // The raw bytes are searched, so these checks hold only while link annotations and
        // destinations are written outside compressed streams.
        const std::string_view t = as_text(r->bytes);
        EXPECT_NE(t.find("/Subtype/Link"), std::string::npos);
        EXPECT_NE(t.find("/Border[0 0 0]"), std::string::npos);
        // PDF measures upwards from the bottom of the page, so the top left corner of a page 300
        // high is 0, 300. The null leaves the reader's zoom as it is.
        EXPECT_NE(t.find("/XYZ 0 300 null]"), std::string::npos);
        // Flag value 4 marks an annotation as printable. PDF/A demands it, and the plain export is
        // expected to go without it, so the check works in both directions.
        EXPECT_EQ(t.find("/F 4") != std::string_view::npos, standard == Standard::A2b);
        const auto check = test::qpdf_check("links.pdf", r->bytes);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(test::ghostscript("links.pdf", r->bytes).status, 0);
    }
}

// A document read from a file may hold an address no command takes: the export leaves that
// link out and says so, and writes the others.
TEST(Links, OnlySafeAddressesWritten) {
    const compose::Cache cache;
    const struct {
        decltype(doc::HyperlinkDest::value) dest;
        std::string written;  // empty: left out
    } cases[] = {
        {doc::HyperlinkDest::Url{"https://a.example/"}, "/URI(https://a.example/)"},
        {doc::HyperlinkDest::Email{"x@y.example"}, "/URI(mailto:x@y.example)"},
        {doc::HyperlinkDest::Url{"ftp://f.example/"}, "/URI(ftp://f.example/)"},
        {doc::HyperlinkDest::Url{"javascript:app.alert(1)"}, ""},
        {doc::HyperlinkDest::Url{"file:///etc/passwd"}, ""},
        {doc::HyperlinkDest::Url{""}, ""},
        {doc::HyperlinkDest::Email{""}, ""},
    };
    for (const auto& c : cases) {
        // A fresh document for each case, so exactly one link is present and a hit or a warning
        // can only come from it.
        auto d = document(1, words(10));
        d->hyperlinks = {{1, "link", text_source(*d->settings->primaryStory, 0, 2), {c.dest}}};
        const auto r = export_pdf_with_report(d, cache, PdfOptions{});
        ASSERT_TRUE(r);
        const std::string_view t = as_text(r->bytes);
        const std::string address = *doc::link_address({c.dest});
        if (!c.written.empty()) {
            EXPECT_NE(t.find(c.written), std::string_view::npos) << address;
            EXPECT_TRUE(r->warnings.empty()) << address;
            // The checks after this are for refused addresses. In particular, address_refusal is
            // dereferenced there and needs a refusal to exist.
            continue;
        }
        // The document has no other link, so not even an empty URI action may remain.
        EXPECT_EQ(t.find("/S/URI"), std::string_view::npos) << address;
        // The whole list is compared, so there must be exactly one warning. Its wording is built
        // from address_refusal, which ties the report to the rule that address_refusal applies.
        EXPECT_EQ(r->warnings,
                  std::vector<std::string>{"a link was left out: " + doc::address_refusal(address)->message()});
    }
    // A button's address alike.
    auto d = document(1, "");
    doc::Item b = rect_item(*d, {10, 10, 50, 30});
    b.button = doc::ButtonAction{doc::ButtonAction::GoToUrl{"javascript:app.alert(1)"}};
    ASSERT_TRUE(d->insert_item(doc::SpreadRef::doc(0), std::move(b)));
    const auto r = export_pdf_with_report(d, cache, PdfOptions{});
    ASSERT_TRUE(r);
    EXPECT_EQ(as_text(r->bytes).find("javascript"), std::string_view::npos);
    // Spelled out here, unlike in the loop, so a change to the refusal's wording shows up in this
    // test.
    EXPECT_EQ(r->warnings, std::vector<std::string>{"a link was left out: a link takes only an http, https, mailto or "
                                                    "ftp address, not javascript:app.alert(1)"});
}

}  // namespace
}  // namespace links_test
}  // namespace brivane::pdf
