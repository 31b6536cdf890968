// Margins and columns by command, and the layout adjustment that maps objects from a page's old
// margin box onto its new one.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/layout.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "page_fixture.h"
#include "rect_check.h"

namespace margins_test {

using namespace brivane;
using namespace brivane::engine;

// A rectangle on document spread `spread` with outline `r` in its own space, placed by `xf`.
doc::ItemId rect_item(doc::Document& d, geom::Rect r, geom::Affine xf = {}, std::size_t spread = 0) {
    doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                     geom::shapes::rectangle(r));
    item.xf = xf;
    return *d.insert_item(doc::SpreadRef::doc(spread), std::move(item));
}

// One spread of `n` pages 612 wide side by side, margins 36, all of side `side`.
doc::Document spread_of(std::size_t n, doc::PageSide side = doc::PageSide::Single) {
    doc::Document d = engine::testing::document();
    doc::Spread& spread = doc::make_mut(d.spreads.mut(0));
    spread.pages[0].side = side;
    for (std::size_t i = 1; i < n; ++i) {
        doc::Page p = spread.pages[0];
        p.id = doc::PageId{++d.nextId};
        p.x = 612.0 * static_cast<double>(i);
        spread.pages.push_back(p);
    }
    return d;
}

using engine::testing::expect_rect;

struct Margins : engine::testing::PageSession {
    const doc::Page& page(std::uint64_t index) const {
        const auto at = cmd::layout::locate_page(d(), index);
        return d().spreads[at->spread]->pages[at->page];
    }
    geom::Rect bounds(doc::ItemId id) const { return d().item(id)->bounds(); }
};

TEST_F(Margins, SetsTheListedDocumentPages) {
    struct Page {
        doc::Margins margins;
        std::uint32_t columns;
        double gutter;
    };
    const doc::Margins start{1, 2, 3, 4};
    const Page same{start, 2, 5};
    struct Case {
        const char* params;
        std::vector<Page> pages;
    };
    const Case cases[] = {
        {R"({"margins": 36})", {{{36, 36, 36, 36}, 2, 5}, {{36, 36, 36, 36}, 2, 5}, {{36, 36, 36, 36}, 2, 5}}},
        {R"({"pages": [0, 99], "margins": 7.5})", {{{7.5, 7.5, 7.5, 7.5}, 2, 5}, same, same}},
        {R"({"pages": [], "margins": 7})", {same, same, same}},
        {R"({"pages": [1, "2", 2.0, -1], "margins": 7})", {same, {{7, 7, 7, 7}, 2, 5}, same}},
        {R"({"columns": 3})", {{start, 3, 5}, {start, 3, 5}, {start, 3, 5}}},
        {R"({"pages": [2], "margins": {"top": 10, "bottom": 20, "inside": 30, "outside": 40}})",
         {same, same, {{10, 20, 30, 40}, 2, 5}}},
        {R"({"pages": [0], "margins": 0})", {{{0, 0, 0, 0}, 2, 5}, same, same}},
        {R"({"pages": [0], "columns": 216})", {{start, 216, 5}, same, same}},
        {R"({"pages": [0], "gutter": -3})", {{start, 2, 0}, same, same}},
        {R"({"pages": [0, 0], "gutter": 8})", {{start, 2, 8}, same, same}},
        {R"([0])", {same, same, same}},
    };
    for (const Case& c : cases) {
        open(engine::testing::document(3));
        change([&](doc::Document& doc) {
            for (auto* list : {&doc.spreads, &doc.parents})
                list->for_each_mut([&](doc::Shared<doc::Spread>& s) {
                    for (doc::Page& p : doc::make_mut(s).pages) {
                        p.margins = start;
                        p.columns.count = 2;
                        p.columns.gutter = 5;
                        p.columns.positions = std::vector<double>{10, 20};
                    }
                });
        });
        EXPECT_EQ(run("layout.marginsAndColumns", c.params), "null") << c.params;
        for (std::uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(page(i).margins, c.pages[i].margins) << c.params << " page " << i;
            EXPECT_EQ(page(i).columns.count, c.pages[i].columns) << c.params << " page " << i;
            EXPECT_EQ(page(i).columns.gutter, c.pages[i].gutter) << c.params << " page " << i;
            EXPECT_EQ(page(i).columns.positions, (std::vector<double>{10, 20})) << c.params;
        }
        // Parent pages are never changed.
        EXPECT_EQ(d().parents[0]->pages[0].margins, start) << c.params;
        EXPECT_EQ(d().parents[0]->pages[0].columns.count, 2u) << c.params;
        EXPECT_EQ(st->history.undo.size(), 1u) << c.params;
    }
    // Margins in a form the command does not read: refused, never an empty step.
    EXPECT_EQ(refused("layout.marginsAndColumns", R"({"margins": {"top": 10}})"),
              "invalid parameters for `layout.marginsAndColumns`: `margins`: missing field `bottom`");
    EXPECT_EQ(refused("layout.marginsAndColumns", R"({"margins": [10, 20, 30, 40]})"),
              "invalid parameters for `layout.marginsAndColumns`: `margins` must be a number or a record of top, bottom, "
              "inside and outside");
    // Pages given as no list, or a yes or no of another type: refused, naming them.
    EXPECT_EQ(refused("layout.marginsAndColumns", R"({"pages": 1, "columns": 3})"),
              "invalid parameters for `layout.marginsAndColumns`: `pages` must be a list");
    EXPECT_EQ(refused("layout.marginsAndColumns", R"({"margins": 36, "adjustLayout": 1})"),
              "invalid parameters for `layout.marginsAndColumns`: `adjustLayout` must be true or false");
    // A count of columns that is none, or past what a page holds, is refused: it was once cut to
    // 1 or 216 (or taken as absent) while the answer said ok.
    for (const char* columns : {"0", "217", "300", "18446744073709551615", "2.0", "-2", "\"2\""}) {
        open(engine::testing::document(3));
        const std::string p = fmt::format(R"({{"pages": [0], "columns": {}}})", columns);
        EXPECT_EQ(run("layout.marginsAndColumns", p),
                  std::string_view(columns) == "\"2\""
                      ? "invalid parameters for `layout.marginsAndColumns`: `columns` must be a number"
                      : "invalid parameters for `layout.marginsAndColumns`: `columns` must be a whole number from 1 to 216")
            << p;
        EXPECT_EQ(st->history.undo.size(), 0u) << p;
    }
}

// Margins that leave no room on a page are refused by name, as New Document refuses them: a side
// below zero, top and bottom together as high as the page, inside and outside as wide; the
// document stays as it was, no step is kept (`refused` checks). A page too small for the margins it has from a file
// is no reason to refuse margins that fit it.
TEST_F(Margins, MarginsThatLeaveNoRoomAreRefused) {
    const std::string of = "invalid parameters for `layout.marginsAndColumns`: ";
    const struct {
        const char* params;
        std::string refusal;
    } cases[] = {
        {R"({"margins": -5})", "`margins.top` is -5 pt: a margin is never negative"},
        {R"({"margins": -1e9, "adjustLayout": true})", "`margins.top` is -1000000000 pt: a margin is never negative"},
        {R"({"margins": {"top": 1, "bottom": 2, "inside": 3, "outside": -0.5}})",
         "`margins.outside` is -0.5 pt: a margin is never negative"},
        {R"({"margins": 396})", "`margins`: top and bottom together (792 pt) leave no room on a page 792 pt high"},
        {R"({"margins": 400})", "`margins`: top and bottom together (800 pt) leave no room on a page 792 pt high"},
        {R"({"pages": [1], "margins": {"top": 10, "bottom": 10, "inside": 306, "outside": 306}})",
         "`margins`: inside and outside together (612 pt) leave no room on a page 612 pt wide"},
        // 99999 mm, as typed in millimetres.
        {R"({"margins": 283461.7322834646})",
         "`margins`: top and bottom together (566923.46 pt) leave no room on a page 792 pt high"},
    };
    for (const auto& c : cases) {
        open(spread_of(3));
        doc::ItemId item;
        change([&](doc::Document& doc) { item = rect_item(doc, {36, 100, 576, 200}); });
        const auto before = st->doc;
        EXPECT_EQ(refused("layout.marginsAndColumns", c.params), of + c.refusal) << c.params;
        EXPECT_EQ(st->doc, before) << c.params;
        expect_rect(bounds(item), {36, 100, 576, 200}, c.params);
    }
    // Just room: taken.
    open(spread_of(1));
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"margins": {"top": 395, "bottom": 396, "inside": 0, "outside": 611}})"),
              "null");
    EXPECT_EQ(page(0).margins, (doc::Margins{395, 396, 0, 611}));
    // Margins a file gave that leave no room are kept until new ones are set; those are checked.
    change([&](doc::Document& doc) { doc::make_mut(doc.spreads.mut(0)).pages[0].margins = {500, 500, 0, 0}; });
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"columns": 2})"), "null");
    EXPECT_EQ(page(0).columns.count, 2u);
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"margins": 20})"), "null");
    EXPECT_EQ(page(0).margins, (doc::Margins{20, 20, 20, 20}));
}

// The page size roads hold to the same rule: a page made too small for its margins is refused by
// the side that took the room, the document unchanged; a page made larger, or one that had no
// room before, is not.
TEST_F(Margins, APageMadeTooSmallForItsMarginsIsRefused) {
    open(spread_of(2));
    const auto before = st->doc;
    EXPECT_EQ(refused("layout.documentSetup", R"({"height": 72})"),
              "invalid parameters for `layout.documentSetup`: `height`: top and bottom together (72 pt) leave no room on "
              "a page 72 pt high");
    EXPECT_EQ(refused("layout.pageSize", R"({"pages": [2], "width": 60})"),
              "invalid parameters for `layout.pageSize`: `width`: inside and outside together (72 pt) leave no room on a "
              "page 60 pt wide");
    EXPECT_EQ(st->doc, before);
    EXPECT_FALSE(run("layout.documentSetup", R"({"height": 73})").starts_with("invalid")) << "just room";
    EXPECT_EQ(run("layout.pageSize", R"({"pages": [1], "width": 700})"), R"({"pages":1})");
    // file.new: margins given are said as the margins, a side too short as that side.
    EXPECT_EQ(refused("file.new", R"({"width": 100, "height": 100, "margins": {"top": 60, "bottom": 60, "inside": 1, "outside": 1}})"),
              "invalid parameters for `file.new`: `margins`: top and bottom together (120 pt) leave no room on a page 100 "
              "pt high");
    EXPECT_EQ(refused("file.new", R"({"width": 72, "height": 792})"),
              "invalid parameters for `file.new`: `width`: inside and outside together (72 pt) leave no room on a page 72 "
              "pt wide");
    EXPECT_EQ(refused("file.new", R"({"margins": {"top": -1, "bottom": 0, "inside": 0, "outside": 0}})"),
              "invalid parameters for `file.new`: `margins.top` is -1 pt: a margin is never negative");
}

TEST_F(Margins, AdjustLayoutMapsTheOldBoxOntoTheNew) {
    struct Case {
        const char* name;
        doc::PageSide side;
        const char* params;
        geom::Rect before;  // spread coordinates
        geom::Rect after;
    };
    const double k = 504.0 / 540.0;
    const Case cases[] = {
        {"inside raised on a single page: the left edge", doc::PageSide::Single,
         R"({"margins": {"top": 36, "bottom": 36, "inside": 72, "outside": 36}, "adjustLayout": true})",
         {36, 100, 576, 200}, {72, 100, 576, 200}},
        {"inside raised on a left page: the right edge", doc::PageSide::Left,
         R"({"margins": {"top": 36, "bottom": 36, "inside": 72, "outside": 36}, "adjustLayout": true})",
         {36, 100, 576, 200}, {36, 100, 540, 200}},
        {"scaled apart in x and y", doc::PageSide::Single,
         R"({"margins": {"top": 72, "bottom": 36, "inside": 72, "outside": 36}, "adjustLayout": true})",
         {36, 36, 306, 396}, {72, 72, 72 + 270 * k, 72 + 360 * (684.0 / 720.0)}},
        {"no adjustment asked", doc::PageSide::Single,
         R"({"margins": {"top": 36, "bottom": 36, "inside": 72, "outside": 36}, "adjustLayout": false})",
         {36, 100, 576, 200}, {36, 100, 576, 200}},
        {"an item on the pasteboard follows its page", doc::PageSide::Single,
         R"({"margins": {"top": 36, "bottom": 36, "inside": 72, "outside": 36}, "adjustLayout": true})",
         {-100, 0, -50, 10}, {72 + (-136) * k, 0, 72 + (-86) * k, 10}},
    };
    for (const Case& c : cases) {
        open(spread_of(1, c.side));
        doc::ItemId plain, moved;
        change([&](doc::Document& doc) {
            plain = rect_item(doc, c.before);
            // The same outline held through a transform: the transform stays, the path changes.
            moved = rect_item(doc, {c.before.x0 - 10, c.before.y0 - 20, c.before.x1 - 10, c.before.y1 - 20},
                              geom::Affine::translate({10, 20}));
        });
        EXPECT_EQ(run("layout.marginsAndColumns", c.params), "null") << c.name;
        expect_rect(bounds(plain), c.after, c.name);
        expect_rect(bounds(moved), c.after, c.name);
        EXPECT_EQ(d().item(moved)->xf, geom::Affine::translate({10, 20})) << c.name;
    }
}

TEST_F(Margins, AdjustLayoutLeavesWhatItCannotMap) {
    open(spread_of(1));
    doc::ItemId item, flat;
    change([&](doc::Document& doc) {
        item = rect_item(doc, {36, 100, 576, 200});
        flat = rect_item(doc, {0, 0, 10, 10}, geom::Affine{0, 0, 0, 0, 300, 300});
    });
    // Unchanged margins touch no item.
    const doc::Item* before = d().item(item);
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"margins": 36, "adjustLayout": true})"), "null");
    EXPECT_EQ(d().item(item), before);

    // Margins that overlap (from a file: no command sets them) leave an empty box, which maps
    // nothing when it changes.
    change([&](doc::Document& doc) { doc::make_mut(doc.spreads.mut(0)).pages[0].margins = {400, 400, 400, 400}; });
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"margins": 0, "adjustLayout": true})"), "null");
    expect_rect(bounds(item), {36, 100, 576, 200}, "empty old box");

    // From the whole page back into margins of 36: the item is mapped, the one whose transform
    // has no inverse stays.
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"margins": 36, "adjustLayout": true})"), "null");
    const double sx = 540.0 / 612.0, sy = 720.0 / 792.0;
    expect_rect(bounds(item), {36 + 36 * sx, 36 + 100 * sy, 36 + 576 * sx, 36 + 200 * sy}, "mapped");
    EXPECT_EQ(d().item(flat)->xf, (geom::Affine{0, 0, 0, 0, 300, 300}));
    EXPECT_EQ(d().item(flat)->path.bounds(), (geom::Rect{0, 0, 10, 10}));
}

TEST_F(Margins, EachItemBelongsToOnePageOfItsSpread) {
    // Three pages at 0, 612 and 1224, boxes 36..576, 648..1188 and 1260..1800.
    struct Case {
        const char* name;
        const char* params;
        geom::Rect before, after;
    };
    const double k = 504.0 / 540.0;  // 36..576 made 72..576
    const double s = 576.0 / 540.0;  // 36..576 made 0..576
    const Case cases[] = {
        {"left of the spread: the leftmost page",
         R"({"pages": [0], "margins": {"top": 36, "bottom": 36, "inside": 72, "outside": 36}})", {-60, 0, -40, 10},
         {72 - 96 * k, 0, 72 - 76 * k, 10}},
        {"right of the spread: the rightmost page", R"({"pages": [2], "margins": 0})", {1900, 36, 1910, 46},
         {1224 + 640 * (612.0 / 540.0), 0, 1224 + 650 * (612.0 / 540.0), 10 * (792.0 / 720.0)}},
        {"equally far from two boxes: the first page, not the second", R"({"pages": [1], "margins": 0})",
         {602, 0, 622, 10}, {602, 0, 622, 10}},
        {"equally far from two boxes: the first page, mapped with it",
         R"({"pages": [0], "margins": {"top": 36, "bottom": 36, "inside": 0, "outside": 36}})", {602, 0, 622, 10},
         {566 * s, 0, 586 * s, 10}},
    };
    for (const Case& c : cases) {
        open(spread_of(3));
        doc::ItemId item;
        change([&](doc::Document& doc) { item = rect_item(doc, c.before); });
        const std::string p = std::string(c.params).insert(1, R"("adjustLayout": true, )");
        EXPECT_EQ(run("layout.marginsAndColumns", p.c_str()), "null") << c.name;
        expect_rect(bounds(item), c.after, c.name);
    }
    // Mapped into the next page's old box, and not again by that page's mapping: page 0's narrow
    // old box (36..312, an outside margin of 300) opened onto the whole page carries the item
    // nearer page 1's old box than its own.
    open(spread_of(3));
    doc::ItemId item;
    change([&](doc::Document& doc) {
        doc::make_mut(doc.spreads.mut(0)).pages[0].margins = {36, 36, 36, 300};
        item = rect_item(doc, {290, 100, 310, 120});
    });
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"adjustLayout": true, "pages": [0, 1], "margins": 0})"), "null");
    const double wide = 612.0 / 276.0, tall = 792.0 / 720.0;
    expect_rect(bounds(item), {254 * wide, 64 * tall, 274 * wide, 84 * tall}, "mapped once");
}

TEST_F(Margins, GroupsThroughTheirTransformGraphicsRefitted) {
    open(spread_of(1));
    doc::ItemId group, member, loose, fitted;
    change([&](doc::Document& doc) {
        member = rect_item(doc, {0, 0, 540, 100});
        doc::Content::Group g;
        g.items.push_back(*doc.remove_item(member));
        doc::Item item = doc::Item::new_(doc::ItemId{++doc.nextId}, doc.layers.front().id, doc::Shape::Group, {});
        item.xf = geom::Affine::translate({36, 100});
        item.content = doc::Content(std::move(g));
        group = *doc.insert_item(doc::SpreadRef::doc(0), std::move(item));
        for (doc::Fitting mode : {doc::Fitting::None, doc::Fitting::FitContentToFrame}) {
            const doc::ItemId id = rect_item(doc, {36, 300, 576, 400});
            doc::Graphic graphic;
            graphic.size = {100, 50};
            graphic.xf = geom::Affine::translate({36, 300});
            graphic.autoFit = mode;
            doc.item_mut(id)->content = doc::Content(graphic);
            (mode == doc::Fitting::None ? loose : fitted) = id;
        }
    });
    EXPECT_EQ(run("layout.marginsAndColumns",
                  R"({"margins": {"top": 36, "bottom": 36, "inside": 72, "outside": 36}, "adjustLayout": true})"),
              "null");
    const double k = 504.0 / 540.0;
    const doc::Item& g = *d().item(group);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(g.xf.m[i], (std::array<double, 6>{k, 0, 0, 1, 72, 100})[i], 1e-9) << i;
    expect_rect(g.bounds(), {72, 100, 576, 200}, "group");
    // The member's own path is untouched.
    EXPECT_EQ(g.content.group()->items[0]->path.bounds(), (geom::Rect{0, 0, 540, 100}));

    // "none": moved with the frame's top-left corner, not scaled; a fitting mode: fitted anew.
    expect_rect(bounds(loose), {72, 300, 576, 400}, "loose frame");
    EXPECT_EQ(d().item(loose)->content.graphic()->xf, geom::Affine::translate({72, 300}));
    (void)member;
    EXPECT_EQ(d().item(fitted)->content.graphic()->xf, (geom::Affine{504.0 / 100, 0, 0, 2, 72, 300}));
}

}  // namespace margins_test
