// New documents: settings, identifiers, pages and spreads, and the primary text frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "json/record.h"

namespace brivane::doc {
namespace document_new_test {
namespace {

using Ids = std::vector<std::uint64_t>;

Ids page_ids(const Spread& s) {
    Ids ids;
    for (const Page& p : s.pages) ids.push_back(p.id.value);
    return ids;
}

// Every page of the document spreads with the spread holding it, in page order.
struct PageAt {
    // Both pointers borrow from the document, so a PageAt is good only while that document lives
    // and its spreads and pages stay where they are.
    const Spread* spread;
    const Page* page;
};

// The inner loop takes pages by reference, so the stored addresses point into the spread's own
// vector; the primary frame test relies on that to work out a page's index.
std::vector<PageAt> pages_of(const Document& d) {
    std::vector<PageAt> out;
    for (const Shared<Spread>& s : d.spreads)
        for (const Page& p : s->pages) out.push_back({s.get(), &p});
    return out;
}

// The text frames lying on a spread.
std::vector<const Item*> frames_of(const Spread& s) {
    std::vector<const Item*> out;
    for (const Shared<Item>& item : s.items)
        if (item->content.text()) out.push_back(item.get());
    return out;
}

// Pins down the whole result of the default record, so a changed default shows up here first.
TEST(NewDocumentMake, DefaultRecord) {
    const Document d = Document::new_(NewDocument::default_());
    EXPECT_EQ(d.title, "Untitled-1");

    DocSettings expected;  // the default settings are a new print document's
    EXPECT_EQ(d.settings, expected);

    ASSERT_EQ(d.layers.size(), 1u);
    Layer layer;
    layer.id = LayerId(1);
    layer.name = "Layer 1";
    layer.color = {43, 155, 255};
    EXPECT_EQ(d.layers[0], layer);

    ASSERT_EQ(d.parents.size(), 1u);
    const Spread& parent = *d.parents[0];
    // Stops the test if the spread carries no parent data, since the next lines dereference it.
    ASSERT_TRUE(parent.parent);
    EXPECT_EQ(parent.parent->prefix, "A");
    EXPECT_EQ(parent.parent->name, "Parent");
    ASSERT_EQ(parent.pages.size(), 2u);
    EXPECT_EQ(parent.pages[0].side, PageSide::Left);
    EXPECT_EQ(parent.pages[1].side, PageSide::Right);

    ASSERT_EQ(d.spreads.size(), 1u);
    ASSERT_EQ(d.spreads[0]->pages.size(), 1u);
    const Page& page = d.spreads[0]->pages[0];
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);
    EXPECT_EQ(page.margins, (Margins{36, 36, 36, 36}));
    EXPECT_EQ(page.columns.count, 1u);
    EXPECT_EQ(page.columns.gutter, 12);
    // A page refers to its parent by the id of the parent spread, not by the id of one of the
    // parent's pages.
    EXPECT_EQ(page.parent, parent.id);
    EXPECT_TRUE(page.showParentItems);
    EXPECT_TRUE(d.spreads[0]->items.empty());

    Section section;
    section.startNumber = 1;
    EXPECT_EQ(d.sections, std::vector<Section>{section});
    EXPECT_EQ(*d.styles, Styles::default_());
    EXPECT_EQ(d.swatches, color::swatch::default_swatches());
    EXPECT_TRUE(d.stories.empty());
    EXPECT_GT(d.created, 1'600'000'000);  // the clock's time, in seconds
    EXPECT_EQ(d.modified, 0);
    // `nextId` holds the last identifier handed out, not the next free one: layer 1, parent pages
    // 2 and 3, parent 4, page 5, first spread 6, final spread 7.
    EXPECT_EQ(d.nextId, 7u);  // layer, two parent pages, parent, page, first spread, final spread
    EXPECT_TRUE(d.check());
}

// Identifiers come from one counter shared by layers, pages and spreads, so the order in which the
// parts are made fixes each number. The first spread's id is used up when the pages are laid out
// again, which leaves a gap before the final spread ids.
TEST(NewDocumentMake, IdentifiersAndSpreads) {
    struct Case {
        bool facing;
        std::uint64_t pages;
        std::uint32_t startNumber;
        Ids parentPages;
        std::uint64_t parent;
        std::vector<Ids> spreads;  // page ids of each document spread
        Ids spreadIds;
        std::uint64_t nextId;
        std::uint32_t sectionStart;
    };
    // Without facing pages the parent has a single page, so everything after it moves down by one:
    // layer 1, parent page 2, parent 3, pages 4 to 6, first spread 7, final spreads 8 to 10, one
    // for each page.
    const Case cases[] = {
        // Pages 5 to 7 in the spread 8; repaginated, page 1 stands alone on the right.
        {true, 3, 1, {2, 3}, 4, {{5}, {6, 7}}, {9, 10}, 10, 1},
        // Starting at an even number, the first page is a left page.
        {true, 3, 2, {2, 3}, 4, {{5, 6}, {7}}, {9, 10}, 10, 2},
        {false, 3, 1, {2}, 3, {{4}, {5}, {6}}, {8, 9, 10}, 10, 1},
        // Zero pages and a zero start number count as one.
        {false, 0, 0, {2}, 3, {{4}}, {6}, 6, 1},
        {true, 0, 0, {2, 3}, 4, {{5}}, {7}, 7, 1},
    };
    for (const Case& c : cases) {
        NewDocument n;
        n.facingPages = c.facing;
        n.pages = c.pages;
        n.startNumber = c.startNumber;
        const Document d = Document::new_(n);
        // Names the failing case as three numbers, with the flag as 0 or 1: facing, three pages,
        // starting at 2 prints 1, 3, 2.
        const std::string at = ::testing::PrintToString(std::vector<std::uint64_t>{c.facing, c.pages, c.startNumber});
        EXPECT_EQ(d.layers.at(0).id, LayerId(1)) << at;
        EXPECT_EQ(page_ids(*d.parents.at(0)), c.parentPages) << at;
        EXPECT_EQ(d.parents[0]->id, SpreadId(c.parent)) << at;
        std::vector<Ids> spreads;
        Ids spreadIds;
        for (const Shared<Spread>& s : d.spreads) {
            spreads.push_back(page_ids(*s));
            spreadIds.push_back(s->id.value);
            for (const Page& p : s->pages) EXPECT_EQ(p.parent, SpreadId(c.parent)) << at;
        }
        // Compares the grouping as well as the ids: {{5}, {6, 7}} and {{5, 6}, {7}} hold the same
        // pages but are different layouts.
        EXPECT_EQ(spreads, c.spreads) << at;
        EXPECT_EQ(spreadIds, c.spreadIds) << at;
        EXPECT_EQ(d.nextId, c.nextId) << at;
        EXPECT_EQ(d.sections.at(0).startNumber, c.sectionStart) << at;
        EXPECT_TRUE(d.check()) << at;
    }
}

// Each page gets its own frame, while all the frames share one story. The margins differ on all
// four sides, so a swapped side would move a checked edge.
TEST(NewDocumentMake, PrimaryTextFramesThreadInPageOrder) {
    NewDocument n;
    n.pages = 3;
    n.columns = 2;
    n.gutter = 18;
    n.margins = {30, 40, 54, 36};  // top, bottom, inside, outside
    n.primaryTextFrame = true;
    const Document d = Document::new_(n);

    const auto pages = pages_of(d);
    ASSERT_EQ(pages.size(), 3u);
    std::vector<ItemId> frames;
    for (const PageAt& at : pages) {
        const Page& p = *at.page;
        const auto on_spread = frames_of(*at.spread);
        const Item* frame = nullptr;
        // Items belong to the spread, not to a page, so facing pages share one list and the frame
        // has to be picked by the page it lies on. The page's index is its distance from the start
        // of the spread's page vector, which works because `p` is a reference into that vector.
        for (const Item* f : on_spread)
            if (at.spread->page_of(*f) == static_cast<std::size_t>(&p - at.spread->pages.data())) frame = f;
        ASSERT_NE(frame, nullptr) << p.id.value;
        frames.push_back(frame->id);

        // A left page has its outside margin on the left.
        const double left = p.side == PageSide::Left ? 36 : 54, right = p.side == PageSide::Left ? 54 : 36;
        // On a page 612 wide, a left page's frame runs from x + 36 to x + 558 and a right page's
        // from x + 54 to x + 576, so both are 522 wide. Vertically it runs from 30 to 752.
        EXPECT_EQ(frame->path.bounds(), std::optional(geom::Rect(p.x + left, 30, p.x + p.width - right, 792 - 40))) << p.id.value;
        EXPECT_EQ(frame->layer, LayerId(1));
        EXPECT_EQ(frame->content.text()->options.columns, 2u);
        EXPECT_EQ(frame->content.text()->options.gutter, 18);
    }
    // Makes sure the loop met a left page; otherwise the mirrored margins would have gone
    // untested.
    EXPECT_EQ(pages[1].page->side, PageSide::Left);

    // Frames take their identifiers in page order, each followed by its (since merged) story.
    EXPECT_EQ(frames, (std::vector<ItemId>{ItemId(11), ItemId(13), ItemId(15)}));
    // Threading keeps the first frame's story, 12, and drops 14 and 16, the stories made with the
    // second and third frames.
    ASSERT_EQ(d.stories.size(), 1u);
    const Story& story = *d.stories.begin()->second;
    EXPECT_EQ(story.id, StoryId(12));
    EXPECT_EQ(story.frames, frames);
    EXPECT_TRUE(story.text.empty());
    EXPECT_EQ(d.settings->primaryStory, StoryId(12));
    // The link has to hold from both sides: the story lists the frames, and each frame names the
    // surviving story instead of the one it was made with.
    for (ItemId f : frames) EXPECT_EQ(d.item(f)->content.text()->story, StoryId(12));
    EXPECT_TRUE(d.check());

    // The whole document survives its file form.
    const std::string text = *json::to_file_text(d);
    const auto back = json::from_text<Document>(text);
    ASSERT_TRUE(back);
    // Compares text with text, so what is written, read and written again must match to the last
    // character.
    EXPECT_EQ(*json::to_file_text(*back), text);
}

// The edges would cross in both directions: 100 - 60 gives a right edge of 40, left of the inside
// margin at 70, and 50 - 30 gives a bottom of 20, above the top margin at 40. The far edge is held
// at the near one, which leaves an empty rectangle at (70, 40).
TEST(NewDocumentMake, MarginsWiderThanThePageGiveAnEmptyFrame) {
    NewDocument n;
    n.facingPages = false;
    n.width = 100;
    n.height = 50;
    n.margins = {40, 30, 70, 60};
    n.primaryTextFrame = true;
    const Document d = Document::new_(n);
    const auto frames = frames_of(*d.spreads.at(0));
    ASSERT_EQ(frames.size(), 1u);
    // Inside margin on the left of a single page; no negative width or height.
    EXPECT_EQ(frames[0]->path.bounds(), std::optional(geom::Rect(70, 40, 70, 40)));
    EXPECT_TRUE(d.check());
}

// Print documents blend in CMYK, web and mobile ones in RGB; the other settings are carried over
// from the record unchanged.
TEST(NewDocumentMake, SettingsFollowTheRecord) {
    struct Case {
        Intent intent;
        BlendSpace blend;
    };
    const Case cases[] = {{Intent::Print, BlendSpace::Cmyk}, {Intent::Web, BlendSpace::Rgb}, {Intent::Mobile, BlendSpace::Rgb}};
    for (const Case& c : cases) {
        NewDocument n;
        n.intent = c.intent;
        n.name = "Brochure";
        n.width = 400;
        n.height = 300;
        // Four different values for each, and none shared between bleed and slug, so mixing up
        // sides or the two fields would fail.
        n.bleed = {1, 2, 3, 4};
        n.slug = {5, 6, 7, 8};
        n.units = geom::Unit::millimeters;
        const Document d = Document::new_(n);
        const DocSettings& s = d.settings;
        EXPECT_EQ(s.intent, c.intent);
        EXPECT_EQ(s.blendSpace, c.blend);
        EXPECT_EQ(d.title, "Brochure");
        EXPECT_EQ(s.pageWidth, 400);
        EXPECT_EQ(s.pageHeight, 300);
        EXPECT_EQ(s.bleed, n.bleed);
        EXPECT_EQ(s.slug, n.slug);
        EXPECT_EQ(s.horizontalUnits, geom::Unit::millimeters);
        EXPECT_EQ(s.verticalUnits, geom::Unit::millimeters);
        // No primary text frame was asked for, so there is no story to name.
        EXPECT_FALSE(s.primaryStory);
        // The size must reach the document page and the parent page alike; one check looks at the
        // width, the other at the height.
        EXPECT_EQ(d.spreads.at(0)->pages.at(0).width, 400);
        EXPECT_EQ(d.parents.at(0)->pages.at(0).height, 300);
    }
}

}  // namespace
}  // namespace document_new_test
}  // namespace brivane::doc
