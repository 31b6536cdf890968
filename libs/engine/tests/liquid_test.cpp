// Liquid-layout rules, object settings, liquid guides and alternate layouts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/liquid.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "page_fixture.h"

namespace liquid_test {

using namespace brivane;
using namespace brivane::engine;

// Builds small documents, runs liquid-layout commands on them and checks the pages, items, guides,
// stories and sections that result. The session tests open a document, shape it inside `change`,
// send a command as JSON text through `run` or `refused`, then read the outcome back through
// `d()`. The `LiquidApply` tests skip the session and hand a bare document to
// `cmd::liquid::apply`, after giving the page its new size themselves. Commands name pages by
// number from 1, while the helper `page` takes an index from 0, so the two differ by one
// throughout.
doc::ItemId rect_item(doc::Document& d, geom::Rect r, std::size_t spread = 0) {
    // `nextId` is raised before it is read, so each item built here gets an id that no earlier
    // call handed out.
    doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                     geom::shapes::rectangle(r));
    return *d.insert_item(doc::SpreadRef::doc(spread), std::move(item));
}

// The four edges are checked apart and without stopping, so one failing case shows how far every
// edge is off. The tolerance absorbs rounding from scaling; `what` names the case.
void expect_rect(const geom::Rect& got, const geom::Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
    EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
    EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
    EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

// `index` counts pages across all document spreads from 0. The result of the lookup is used
// unchecked, so the page must exist, and the returned reference points into `d`: copy the page if
// the document is about to change.
const doc::Page& page(const doc::Document& d, std::uint64_t index) {
    const auto at = cmd::layout::locate_page(d, index);
    return d.spreads[at->spread]->pages[at->page];
}

struct Liquid : engine::testing::PageSession {};

TEST_F(Liquid, PageRules) {
    open(engine::testing::document(5));
    // Joins the rules of the five pages in their JSON spelling, each followed by a space, so one
    // comparison shows both which pages changed and which did not.
    const auto rules = [&] {
        std::string out;
        for (std::uint64_t i = 0; i < 5; ++i) out += json::to_value(page(d(), i).liquid).get<std::string>() + " ";
        return out;
    };
    // Page numbers start at 1, so of 0, 2 and 99 only 2 names a page, and it is index 1 that turns
    // to `scale`. The answer still counts all three listed numbers.
    EXPECT_EQ(run("liquid.pageRule", R"({"rule": "scale", "pages": [0, 2, 99]})"), R"({"pages":3})");
    EXPECT_EQ(rules(), "off scale off off off ");
    EXPECT_EQ(refused("liquid.pageRule", R"({"rule": "reCenter", "pages": 2})"),
              "invalid parameters for `liquid.pageRule`: `pages` must be a list");
    // Without `pages` the command takes every document page.
    EXPECT_EQ(run("liquid.pageRule", R"({"rule": "reCenter"})"), R"({"pages":5})");
    EXPECT_EQ(rules(), "reCenter reCenter reCenter reCenter reCenter ");
    // A missing `rule` means `off`. The count is of numeric entries: 1 is counted twice and the
    // text "3" not at all, so the answer is 2 although a single page changes and page 3 keeps its
    // rule.
    EXPECT_EQ(run("liquid.pageRule", R"({"pages": [1, 1, "3"]})"), R"({"pages":2})");
    EXPECT_EQ(rules(), "off reCenter reCenter reCenter reCenter ");
    // The call without `pages` reached document pages only; the parent page still has the rule it
    // started with.
    EXPECT_EQ(d().parents[0]->pages[0].liquid, doc::LiquidRule::Off);
    // A rule of the wrong type and an unknown rule name are refused in different words. Null falls
    // in the second group below, and names are matched by case, so "Scale" is unknown.
    EXPECT_EQ(refused("liquid.pageRule", R"({"rule": 1})"),
              "invalid parameters for `liquid.pageRule`: `rule` must be one of off, scale, reCenter, guideBased, objectBased");
    for (const char* p : {R"({"rule": "Scale"})", R"({"rule": null})"})
        EXPECT_EQ(refused("liquid.pageRule", p),
                  "invalid parameters for `liquid.pageRule`: `rule`: off|scale|reCenter|guideBased|objectBased")
            << p;
}

TEST_F(Liquid, ObjectSettingsAndLiquidGuides) {
    open(engine::testing::document());
    doc::ItemId a, b;
    change([&](doc::Document& doc) {
        a = rect_item(doc, {0, 0, 10, 10});
        b = rect_item(doc, {0, 0, 10, 10});
        doc.item_mut(b)->liquid = doc::ObjectLiquid{.pinTop = true};
        doc::Guide g;
        // The lock must not keep `guide.liquid` from switching this guide on and off further down.
        g.locked = true;
        doc::make_mut(doc.spreads.mut(0)).pages[0].guides.push_back(g);
    });
    // With something selected, listed ids that name no item are counted and skipped.
    st->selection.items = {b};
    // The id list decides which item is set, although `b` is the one selected. The answer 2
    // includes 9999.
    EXPECT_EQ(run("liquid.object", fmt::format(R"({{"ids": [{}, 9999]}})", a.value)), R"({"objects":2})");
    // `a` had no settings and the command named none, so this is what an item starts from: both
    // resize flags on and no pins.
    EXPECT_EQ(d().item(a)->liquid, (doc::ObjectLiquid{.resizeWidth = true, .resizeHeight = true}));
    // A setting that is no yes or no is refused by name, and nothing changes.
    EXPECT_EQ(run("liquid.object", fmt::format(R"({{"id": {}, "pinLeft": "yes", "resizeWidth": false}})", b.value)),
              "invalid parameters for `liquid.object`: `pinLeft` must be true or false");
    EXPECT_EQ(run("liquid.object", fmt::format(R"({{"id": {}, "resizeWidth": false}})", b.value)),
              R"({"objects":1})");
    // `b` already had settings, and those are the base for the change: `resizeHeight` stays false
    // instead of taking the true that `a` received. `pinLeft` is still false because of the
    // refused call.
    EXPECT_EQ(d().item(b)->liquid, (doc::ObjectLiquid{.pinTop = true}));

    // Here `page` is an index from 0 within a spread. Without `on` the guide is made liquid; the
    // next call leaves out `page` and reaches the same guide.
    EXPECT_EQ(run("guide.liquid", R"({"page": 0, "index": 0})"), "null");
    EXPECT_TRUE(page(d(), 0).guides[0].liquid);
    EXPECT_EQ(run("guide.liquid", R"({"index": 0, "on": false})"), "null");
    EXPECT_FALSE(page(d(), 0).guides[0].liquid);
    // The document has one guide on its first page. A page that is not there is reported as a
    // missing guide, while a missing spread has a message of its own.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"page": 0})", "`index` required"},
        {R"({"index": -1})", "`index` must be a whole number, 0 or more"},
        {R"({"page": 1, "index": 0})", "no such guide"},
        {R"({"index": 1})", "no such guide"},
        {R"({"spread": 3, "index": 0})", "no such spread"},
    };
    for (const auto& [p, message] : refusals)
        EXPECT_EQ(refused("guide.liquid", p), std::string("invalid parameters for `guide.liquid`: ") + message) << p;
}

// A 600 × 800 page made 300 × 800, each rule on one item.
TEST(LiquidApply, FiveRules) {
    struct Case {
        const char* name;
        // guideBased keeps the item's centre in proportion. With a guide at 300, an item at
        // 200..400 is crossed: centre 300 becomes 150 and width 200 becomes 100, giving 100..200.
        // An item at 450..550 is not: centre 500 becomes 250 and the width stays 100, giving
        // 200..300.
        doc::LiquidRule rule;
        geom::Rect before, after;
        // No settings differs from settings with every flag off: an objectBased item without any
        // is resized in proportion, 400..500 becoming 200..250. With both pins and resize, 50..550
        // keeps 50 on each side and becomes 50..250; at 200..400 the distances need 400 of 300
        // points, so the width stops at 1. Both pins without resize put the width of 500 around
        // the middle of 50..250, which is 150: -100..400.
        std::optional<doc::ObjectLiquid> settings = std::nullopt;
        bool crossed = false;  // a vertical liquid guide at x 300
    };
    // Scale uses one factor for both directions, the smaller of 300/600 and 800/800, and centres
    // the result: y 350 becomes 400 - 50 × 0.5 = 375. ReCenter moves by the difference of the
    // centres, 150 - 300 = -150, so x 250 becomes 100 and the pasteboard item at -100 goes to
    // -250. The height of the page does not change, so the other rules leave y alone.
    const Case cases[] = {
        {"scale keeps a centred item centred, at half size", doc::LiquidRule::Scale, {250, 350, 350, 450},
         {125, 375, 175, 425}},
        {"reCenter moves by the centres' distance", doc::LiquidRule::ReCenter, {250, 350, 350, 450},
         {100, 350, 200, 450}},
        {"reCenter: the pasteboard left of the first page follows it", doc::LiquidRule::ReCenter,
         {-100, 0, -50, 10}, {-250, 0, -200, 10}},
        {"guideBased: crossed by a liquid guide, the width scales", doc::LiquidRule::GuideBased, {200, 100, 400, 200},
         {100, 100, 200, 200}, std::nullopt, true},
        {"guideBased: not crossed, the width stays", doc::LiquidRule::GuideBased, {450, 100, 550, 200},
         {200, 100, 300, 200}, std::nullopt, true},
        {"guideBased: a guide outside the item", doc::LiquidRule::GuideBased, {400, 100, 500, 200},
         {175, 100, 275, 200}, std::nullopt, true},
        {"objectBased: both pins and resize keep both distances", doc::LiquidRule::ObjectBased, {50, 100, 550, 200},
         {50, 100, 250, 200}, doc::ObjectLiquid{.resizeWidth = true, .pinLeft = true, .pinRight = true}},
        {"objectBased: both pins and resize on a page narrower than both distances keep the left pin and a "
         "small positive width, never mirrored",
         doc::LiquidRule::ObjectBased, {200, 100, 400, 200}, {200, 100, 201, 200},
         doc::ObjectLiquid{.resizeWidth = true, .pinLeft = true, .pinRight = true}},
        {"objectBased: both pins without resize centre the item", doc::LiquidRule::ObjectBased, {50, 100, 550, 200},
         {-100, 100, 400, 200}, doc::ObjectLiquid{.pinLeft = true, .pinRight = true}},
        {"objectBased: the right pin keeps width and right distance", doc::LiquidRule::ObjectBased,
         {400, 100, 500, 200}, {100, 100, 200, 200}, doc::ObjectLiquid{.pinRight = true}},
        {"objectBased: the left pin with resize", doc::LiquidRule::ObjectBased, {100, 100, 300, 200},
         {100, 100, 200, 200}, doc::ObjectLiquid{.resizeWidth = true, .pinLeft = true}},
        {"objectBased: no settings, the centre in proportion and resized", doc::LiquidRule::ObjectBased,
         {400, 100, 500, 200}, {200, 100, 250, 200}},
        {"off", doc::LiquidRule::Off, {250, 350, 350, 450}, {250, 350, 350, 450}},
        {"a rule line is never moved", doc::LiquidRule::ReCenter, {100, 300, 500, 300}, {100, 300, 500, 300}},
    };
    for (const Case& c : cases) {
        doc::NewDocument nd;
        nd.width = 600;
        nd.height = 800;
        nd.facingPages = false;
        doc::Document d = doc::Document::new_(nd);
        // Built for each case but inserted only when `before` has no height, which marks the case
        // about a rule line. Otherwise the line is dropped and a rectangle is inserted under the
        // next id.
        doc::Item line = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::GraphicLine,
                                         geom::shapes::line(c.before.x0, c.before.y0, c.before.x1, c.before.y1));
        const doc::ItemId id = c.before.y0 == c.before.y1 ? *d.insert_item(doc::SpreadRef::doc(0), std::move(line))
                                                          : rect_item(d, c.before);
        d.item_mut(id)->liquid = c.settings;
        doc::Page& p = doc::make_mut(d.spreads.mut(0)).pages[0];
        p.liquid = c.rule;
        // The page must have its new size before `apply` runs: `apply` gets only the old rectangle
        // and finds the new size on the page itself.
        p.width = 300;
        if (c.crossed) {
            doc::Guide g;
            g.orientation = doc::Orientation::Vertical;
            // The position is compared with the item as it stood on the old page, 600 wide. On the
            // narrowed page 300 is the right edge.
            g.position = 300;
            g.liquid = true;
            p.guides.push_back(g);
            g.orientation = doc::Orientation::Horizontal;  // a liquid horizontal guide outside every item
            g.position = 790;
            p.guides.push_back(g);
        }
        cmd::liquid::apply(d, doc::SpreadRef::doc(0), 0, {0, 0, 600, 800});
        expect_rect(d.item(id)->bounds(), c.after, c.name);
        // An unchanged rectangle or a missing page changes nothing.
        const doc::Item* now = d.item(id);
        // Three calls with nothing to do: an old rectangle equal to the page as it is now, a page
        // index the spread does not have, and a spread the document does not have.
        cmd::liquid::apply(d, doc::SpreadRef::doc(0), 0, {0, 0, 300, 800});
        cmd::liquid::apply(d, doc::SpreadRef::doc(0), 1, {0, 0, 600, 800});
        cmd::liquid::apply(d, doc::SpreadRef::doc(4), 0, {0, 0, 600, 800});
        // Compares addresses, not values, so an item replaced by an equal copy would fail too.
        EXPECT_EQ(d.item(id), now) << c.name;
    }
}

TEST(LiquidApply, GroupsThroughTheirTransformGraphicsRefitted) {
    doc::NewDocument nd;
    nd.width = 600;
    nd.height = 800;
    doc::Document d = doc::Document::new_(nd);
    const doc::ItemId member = rect_item(d, {0, 0, 100, 100});
    doc::Content::Group g;
    // The member is taken out of the document and owned by the group from here on. Its outline now
    // counts in the group's space, so the translation below puts it at 400..500 by 100..200.
    g.items.push_back(*d.remove_item(member));
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    group.xf = geom::Affine::translate({400, 100});
    group.content = doc::Content(std::move(g));
    const doc::ItemId gid = *d.insert_item(doc::SpreadRef::doc(0), std::move(group));
    const doc::ItemId frame = rect_item(d, {400, 300, 500, 400});
    doc::Graphic graphic;
    graphic.size = {50, 50};
    graphic.xf = geom::Affine::translate({400, 300});
    graphic.autoFit = doc::Fitting::FitContentToFrame;
    d.item_mut(frame)->content = doc::Content(graphic);
    doc::Page& p = doc::make_mut(d.spreads.mut(0)).pages[0];
    // The page has no liquid guide, so nothing is scaled: centre 450 becomes 225 and both the
    // group and the frame move left by 225.
    p.liquid = doc::LiquidRule::GuideBased;
    p.width = 300;
    cmd::liquid::apply(d, doc::SpreadRef::doc(0), 0, {0, 0, 600, 800});

    // The whole move goes into the group's transform, 400 - 225 = 175, and the member's own path
    // stays as it was. Changing both would move the member twice.
    EXPECT_EQ(d.item(gid)->xf, geom::Affine::translate({175, 100}));
    EXPECT_EQ(d.item(gid)->content.group()->items[0]->path.bounds(), (geom::Rect{0, 0, 100, 100}));
    expect_rect(d.item(frame)->bounds(), {175, 300, 275, 400}, "frame");
    // The factor 2 shows that the graphic was fitted anew, 50 points into a frame of 100. Had it
    // only moved with the frame, its scale would still be 1.
    EXPECT_EQ(d.item(frame)->content.graphic()->xf, (geom::Affine{2, 0, 0, 2, 175, 300}));
}

TEST_F(Liquid, AlternateLayout) {
    // Three pages; a vertical and a horizontal guide on the first; a story threaded over pages 1
    // and 2; page 2 with the rule "reCenter".
    doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = false;
    open(doc::Document::new_(nd));
    doc::StoryId story;
    change([&](doc::Document& doc) {
        auto first = doc.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, doc.layers.front().id, "words", {});
        auto second = doc.add_text_frame(doc::SpreadRef::doc(1), {36, 36, 300, 300}, doc.layers.front().id, "", {});
        // A failed ASSERT leaves only this lambda, not the test, so the checks further down would
        // still run.
        ASSERT_TRUE(doc.thread(first->first, second->first).has_value());
        story = first->second;
        // A revision set by hand, so that the links checked below must have read it from the
        // story.
        doc::make_mut(doc.stories[story]).rev = 7;
        doc::Page& p = doc::make_mut(doc.spreads.mut(0)).pages[0];
        doc::Guide g;
        g.orientation = doc::Orientation::Vertical;
        g.position = 100;
        g.liquid = true;
        p.guides.push_back(g);
        g.orientation = doc::Orientation::Horizontal;
        p.guides.push_back(g);
        doc::make_mut(doc.spreads.mut(1)).pages[0].liquid = doc::LiquidRule::ReCenter;
        const doc::SpreadId other = *doc.add_parent("B", "Other", 1, 12, {});
        doc::make_mut(doc.spreads.mut(2)).pages[0].parent = other;
    });
    // Taken after the frames are threaded, so the difference later counts only the stories the
    // command adds.
    const std::size_t stories = d().stories.size();
    // `firstPage` is a page number from 1: page 4 is index 3, where the loop below begins.
    EXPECT_EQ(run("layout.createAlternate", R"({"name": "Tablet", "width": 768, "height": 1024})"),
              R"({"firstPage":4,"pages":3})");
    ASSERT_EQ(cmd::layout::page_total(d()), 6u);
    for (std::uint64_t i = 3; i < 6; ++i) {
        EXPECT_EQ(page(d(), i).width, 768.0);
        EXPECT_EQ(page(d(), i).height, 1024.0);
        // The three copies share one parent, although only the third source page was given
        // `other`. Parents are therefore not copied page by page, as the rules on the next line
        // are.
        EXPECT_EQ(page(d(), i).parent, d().parents[1]->id) << i;
        EXPECT_EQ(page(d(), i).liquid, page(d(), i - 3).liquid) << i;
        // The new section restarts the numbering, so index 3 is named "1", index 4 "2" and index 5
        // "3".
        EXPECT_EQ(d().page_name(i), std::to_string(i - 2));
    }
    const auto& sections = d().sections;
    ASSERT_EQ(sections.size(), 2u);
    // `start` is a page index from 0, `startNumber` the number shown on that page.
    EXPECT_EQ(sections[1].start, 3u);
    EXPECT_EQ(sections[1].startNumber, 1u);
    EXPECT_EQ(sections[1].marker, "Tablet");
    // The guides came along, the vertical one moved with the page (each page its own spread here).
    ASSERT_EQ(page(d(), 3).guides.size(), 2u);
    EXPECT_EQ(page(d(), 3).guides[0].position, 100.0);
    EXPECT_TRUE(page(d(), 3).guides[0].liquid);
    // Two new stories, one a page, both linked to the source story and its revision.
    ASSERT_EQ(d().stories.size(), stories + 2);
    std::size_t linked = 0;
    for (const auto& [id, s] : d().stories)
        if (s->link) {
            EXPECT_EQ(*s->link, (doc::StoryLink{story, 7}));
            // Each copy holds the full text of the source story, not just the part that belonged
            // to its frame.
            EXPECT_EQ(s->text, d().story(story)->text);
            ++linked;
        }
    EXPECT_EQ(linked, 2u);
    // The reCenter page's frame moved with the page's centre: (768 - 612) / 2 and (1024 - 792) / 2.
    const doc::Item& copy = *d().spreads[4]->items.back();
    expect_rect(copy.bounds(), {36 + 78, 36 + 116, 300 + 78, 300 + 116}, "recentred copy");
    // Pages, guides, stories and the section come back with a single undo. The edits made through
    // `change` leave no step.
    EXPECT_EQ(st->history.undo.size(), 1u);
}

// On facing pages a spread's copies are resized as soon as the spread holds them all: the same
// as copying every page first and resizing the new pages after, in page order.
TEST_F(Liquid, AlternateLayoutIsTheCopiesThenTheResize) {
    const auto boxed = [] {
        doc::NewDocument nd;
        nd.pages = 5;
        nd.facingPages = true;
        doc::Document doc = doc::Document::new_(nd);
        for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
            // Copied because `rect_item` changes the spread while the loop runs, and a reference
            // into its page list might not survive that.
            const std::vector<doc::Page> pages = doc.spreads[s]->pages;
            // The third rectangle lies across the page's right edge, from 40 points inside to 60
            // outside. On a facing spread it can reach into the neighbouring page, so the result
            // depends on which page an item is taken to belong to.
            for (const doc::Page& p : pages)
                for (const geom::Rect r : {geom::Rect{20, 30, 200, 90}, geom::Rect{300, 400, 420, 700},
                                           geom::Rect{p.width - 40, 100, p.width + 60, 160}})
                    rect_item(doc, {p.x + r.x0, r.y0, p.x + r.x1, r.y1}, s);
        }
        return doc;
    };
    open(boxed());
    ASSERT_EQ(run("layout.createAlternate", R"({"width": 768, "height": 1024, "rule": "scale"})"),
              R"({"firstPage":6,"pages":5})");
    // Kept as a clone, since opening the second document replaces the one in the session.
    const doc::Document direct = d().clone();
    open(boxed());
    const doc::Page first = page(d(), 0);
    // Asking for the size the pages already have leaves the copies as they are, with only the rule
    // `scale` set on them. The page size command after it then does all the resizing, on pages 6
    // to 10, which are the copies.
    ASSERT_EQ(run("layout.createAlternate",
                  fmt::format(R"({{"width": {}, "height": {}, "rule": "scale"}})", first.width, first.height)),
              R"({"firstPage":6,"pages":5})");
    ASSERT_EQ(run("layout.pageSize", R"({"pages": [6, 7, 8, 9, 10], "width": 768, "height": 1024})"), R"({"pages":5})");
    ASSERT_EQ(direct.spreads.size(), d().spreads.size());
    for (std::size_t s = 0; s < direct.spreads.size(); ++s) {
        // Guards the comparison below, which two spreads without items would also pass.
        EXPECT_GE(direct.spreads[s]->items.size(), 3u) << s;
        EXPECT_TRUE(*direct.spreads[s] == *d().spreads[s]) << "spread " << s;
    }
}

TEST_F(Liquid, AlternateLayoutParameters) {
    // `marker`, `width` and `rule` are what the new pages should end up with. A missing name gives
    // "Alternate" but an empty one is kept; widths 0.25 and -4 both become 1; a missing rule is
    // taken from the source page.
    struct Case {
        const char* params;
        std::string marker;
        double width;
        doc::LiquidRule rule;
    };
    const Case cases[] = {
        {R"({"width": 768, "height": 1024})", "Alternate", 768, doc::LiquidRule::ObjectBased},
        {R"({"name": "", "width": 0.25, "height": 1024, "rule": "scale"})", "", 1, doc::LiquidRule::Scale},
        {R"({"width": -4, "height": 1024, "rule": "off"})", "Alternate", 1, doc::LiquidRule::Off},
    };
    for (const Case& c : cases) {
        open(engine::testing::document(2));
        change([](doc::Document& doc) {
            doc::make_mut(doc.spreads.mut(0)).pages[0].liquid = doc::LiquidRule::ObjectBased;
            doc::make_mut(doc.spreads.mut(1)).pages[0].liquid = doc::LiquidRule::ObjectBased;
            // Margins that leave room on a page one point wide.
            for (std::size_t s = 0; s < 2; ++s) doc::make_mut(doc.spreads.mut(s)).pages[0].margins = {};
            doc::Section old;
            // Index 2 is just past the two pages, exactly where the first new page will go. The
            // section found there must be replaced, not joined by a second one, which is why the
            // count below is 2.
            old.start = 2;
            old.marker = "old";
            doc.sections.push_back(old);
        });
        // A side below the shortest a page takes is that shortest, and the answer says so.
        const std::string asked = json::Value::parse(c.params)["width"].dump();
        // Only a corrected width brings a warning. It comes twice, as a key with its arguments and
        // as a finished sentence, so `asked` is passed twice. The literal needs the delimiter `x`
        // because its text contains a parenthesis followed by a quote.
        const std::string warned =
            c.width == 1 ? fmt::format(R"x(,"warningReasons":[{{"args":["width","{}","1","1","15552"],"key":"`{{}}` {{}} )x"
                                       R"x(taken as {{}} (from {{}} to {{}})"}}],"warnings":["`width` {} taken as 1 (from 1 to )x"
                                       R"x(15552)"])x",
                                       asked, asked)
                         : "";
        EXPECT_EQ(run("layout.createAlternate", c.params), R"({"firstPage":3,"pages":2)" + warned + "}") << c.params;
        ASSERT_EQ(d().sections.size(), 2u) << c.params;
        EXPECT_EQ(d().sections[1].marker, c.marker) << c.params;
        EXPECT_EQ(page(d(), 2).width, c.width) << c.params;
        EXPECT_EQ(page(d(), 3).liquid, c.rule) << c.params;
        // The rule given for the alternate must not reach back to the source pages.
        EXPECT_EQ(page(d(), 0).liquid, doc::LiquidRule::ObjectBased) << c.params;
    }
    // Twice on two pages gives eight.
    EXPECT_EQ(run("layout.createAlternate", R"({"width": 500, "height": 500})"), R"({"firstPage":5,"pages":4})");
    EXPECT_EQ(cmd::layout::page_total(d()), 8u);

    const std::pair<const char*, const char*> refusals[] = {
        {R"({"width": "768", "height": 1024})", "`width` must be a number"},
        {R"({"name": 5, "width": 768, "height": 1024})", "`name` must be a text"},
        {R"({"width": 768})", "`height` required"},
        {R"({"width": 768, "height": 1024, "rule": "Scale"})", "`rule`: off|scale|reCenter|guideBased|objectBased"},
        // Pages too small for the margins they take, refused as a page made smaller is.
        {R"({"width": 60, "height": 1024})",
         "`width`: inside and outside together (72 pt) leave no room on a page 60 pt wide"},
    };
    // A fresh document is needed here: the pages left by the loop have margins of zero, and a
    // width of 60 is refused only against inside and outside margins of 36 each.
    open(engine::testing::document(2));
    for (const auto& [p, message] : refusals)
        EXPECT_EQ(refused("layout.createAlternate", p), std::string("invalid parameters for `layout.createAlternate`: ") + message)
            << p;
}

}  // namespace liquid_test
