// Page insertion, deletion and moving, repagination, parent spreads, page numbers and names.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page_appender.h"
#include "doc/tests/record_forms.h"
#include "geom/shapes.h"
#include "json/record.h"

namespace brivane::doc {
namespace build_test {
namespace {

using Widths = std::vector<std::vector<double>>;

// A document whose spreads hold pages of the given widths (792 high, margins 36, one column),
// each page and then its spread numbered from the counter.
Document doc_of(const Widths& spreads, bool facing = false) {
    Document d;
    d.settings.mut().facingPages = facing;
    for (const auto& widths : spreads) {
        auto spread = make_shared_part<Spread>();
        for (double w : widths) {
            Page p;
            p.id = PageId(take_ids(d.nextId));
            p.width = w;
            p.height = 792;
            p.margins = {36, 36, 36, 36};
            p.columns = {1, 12, std::nullopt};
            spread->pages.push_back(p);
        }
        spread->id = SpreadId(take_ids(d.nextId));
        page::place(spread->pages);
        d.spreads.push_back(spread);
    }
    return d;
}

// A 10-point square item centred at x on spread `spread`, topmost.
ItemId add_item(Document& d, std::size_t spread, double x) {
    const ItemId id(take_ids(d.nextId));
    make_mut(d.spreads.mut(spread)).items.push_back(make_shared_part<Item>(
        Item::new_(id, LayerId(1), Shape::Rectangle, geom::shapes::rectangle({x - 5, 0, x + 5, 10}))));
    return id;
}

double centre(const Item& item) {
    const geom::Rect b = item.bounds();
    return (b.x0 + b.x1) * 0.5;
}

// Where an item is: its spread's position and its centre; none when it is gone.
struct Found {
    std::size_t spread;
    std::size_t index;  // in the spread's stacking order
    double x;
};
std::optional<Found> find_item(const Document& d, ItemId id) {
    for (std::size_t s = 0; s < d.spreads.size(); ++s)
        for (std::size_t i = 0; i < d.spreads[s]->items.size(); ++i)
            if (d.spreads[s]->items[i]->id == id) return Found{s, i, centre(*d.spreads[s]->items[i])};
    return std::nullopt;
}

// Page identifiers spread by spread: "1 2|3".
std::string layout(const Document& d) {
    std::string out;
    for (const Shared<Spread>& s : d.spreads) {
        if (!out.empty()) out += '|';
        for (std::size_t i = 0; i < s->pages.size(); ++i) out += (i ? " " : "") + std::to_string(s->pages[i].id.value);
    }
    return out;
}

// Page sides spread by spread: "R|LR".
std::string sides(const SpreadList& spreads) {
    std::string out;
    for (const Shared<Spread>& s : spreads) {
        if (!out.empty()) out += '|';
        for (const Page& p : s->pages) out += "SLR"[static_cast<int>(p.side)];
    }
    return out;
}

std::vector<uint64_t> page_ids(const Document& d) {
    std::vector<uint64_t> ids;
    for (const Shared<Spread>& s : d.spreads)
        for (const Page& p : s->pages) ids.push_back(p.id.value);
    return ids;
}

std::string text(const Document& d) { return forms::ordered(d); }

Section section(uint64_t start, std::optional<uint32_t> number = std::nullopt,
                NumberStyle style = NumberStyle::Arabic, std::string prefix = "", bool include_prefix = false) {
    Section s;
    s.start = start;
    s.startNumber = number;
    s.style = style;
    s.prefix = std::move(prefix);
    s.includePrefix = include_prefix;
    return s;
}

template <class T>
std::string error_of(const std::expected<T, DocError>& r) {
    return r ? "ok" : r.error().message();
}

TEST(InsertPages, TemplatesAndIdentifiers) {
    // Three single pages; the first differs in size, margins and columns.
    Document d = doc_of({{300}, {400}, {500}});  // pages 1, 3, 5; spreads 2, 4, 6
    Page& first = make_mut(d.spreads.mut(0)).pages[0];
    first.margins = {1, 2, 3, 4};
    first.columns = {3, 7, std::vector<double>{1.0}};
    auto ids = d.insert_pages(std::nullopt, 2, SpreadId(77));
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<PageId>{PageId(7), PageId(8)}));
    EXPECT_EQ(layout(d), "7|8|1|3|5");
    EXPECT_EQ(d.nextId, 8u + 5);  // into the first spread: one new spread per page, by regrouping
    for (int i = 0; i < 2; ++i) {
        const Page& p = d.spreads[i]->pages[0];
        EXPECT_EQ(p.width, 300);
        EXPECT_EQ(p.margins, (Margins{1, 2, 3, 4}));
        EXPECT_EQ(p.columns, (Columns{3, 7, std::nullopt}));
        EXPECT_EQ(p.parent, SpreadId(77));
    }

    // After the last page: its template is that page; counting goes on from the counter.
    d.nextId = 100;
    ids = d.insert_pages(4, 3, std::nullopt);
    EXPECT_EQ(*ids, (std::vector<PageId>{PageId(101), PageId(102), PageId(103)}));
    EXPECT_EQ(d.spreads[5]->pages[0].width, 500);
    EXPECT_EQ(d.spreads[0]->id, SpreadId(105));  // 104 went to the spread made before regrouping
    EXPECT_EQ(d.nextId, 104u + 8);
    // `after` far beyond the end (also at the top of the range) appends.
    ids = d.insert_pages(UINT64_MAX, 1, std::nullopt);
    EXPECT_EQ(layout(d).substr(layout(d).rfind('|') + 1), std::to_string(ids->at(0).value));

    // Nothing to insert: no change at all.
    const uint64_t counter = d.nextId;
    const auto before = d.spreads;
    EXPECT_TRUE(d.insert_pages(0, 0, std::nullopt)->empty());
    EXPECT_EQ(d.nextId, counter);
    EXPECT_TRUE(std::ranges::equal(before, d.spreads, same_part<Spread>));

    // Without pages: the settings' size, margins 36, one column, gutter 12.
    Document empty = doc_of({{}});
    empty.settings.mut().pageWidth = 420;
    empty.settings.mut().pageHeight = 595;
    ids = empty.insert_pages(std::nullopt, 1, std::nullopt);
    ASSERT_EQ(empty.spreads.size(), 1u);
    const Page& p = empty.spreads[0]->pages[0];
    EXPECT_EQ(std::pair(p.width, p.height), std::pair(420.0, 595.0));
    EXPECT_EQ(p.margins, (Margins{36, 36, 36, 36}));
    EXPECT_EQ(p.columns, (Columns{1, 12, std::nullopt}));
}

TEST(InsertPages, ItemsRightOfTheInsertionMove) {
    // A spread kept together survives the regrouping, so the shift shows as it is.
    Document d = doc_of({{300, 300}});
    make_mut(d.spreads.mut(0)).allowShuffle = false;
    const ItemId left = add_item(d, 0, 150), edge = add_item(d, 0, 300), right = add_item(d, 0, 450);
    ASSERT_TRUE(d.insert_pages(0, 1, std::nullopt));
    EXPECT_EQ(layout(d), "1 7 2");
    EXPECT_EQ(find_item(d, left)->x, 150);
    EXPECT_EQ(find_item(d, edge)->x, 600);
    EXPECT_EQ(find_item(d, right)->x, 750);

    // In front of a kept spread the new page stands alone.
    ASSERT_TRUE(d.insert_pages(std::nullopt, 1, std::nullopt));
    EXPECT_EQ(layout(d), "8|1 7 2");
    EXPECT_EQ(find_item(d, right)->x, 750);
    // A right-to-left pair, right page at 300 and left page at 0, becomes three pages in list
    // order: every item keeps its place on its page.
    Document rtl = doc_of({{300, 300}}, true);
    rtl.settings.mut().rightToLeftBinding = true;
    Spread& pair = make_mut(rtl.spreads.mut(0));
    pair.allowShuffle = false;
    pair.pages[0].side = PageSide::Right;
    pair.pages[1].side = PageSide::Left;
    page::place(pair.pages);
    const ItemId on_right = add_item(rtl, 0, 450), on_left = add_item(rtl, 0, 100);
    ASSERT_TRUE(rtl.insert_pages(0, 1, std::nullopt));
    EXPECT_EQ(layout(rtl), "1 6 2");
    EXPECT_EQ(find_item(rtl, on_right)->x, 150);
    EXPECT_EQ(find_item(rtl, on_left)->x, 700);
}

TEST(InsertPages, RefusesToRunOutOfIdentifiers) {
    Document d = doc_of({{300}, {300}});
    // Three pages, a spread and at most five regrouped spreads: nine identifiers.
    struct Case {
        uint64_t next;
        uint64_t count;
        bool ok;
    };
    const Case cases[] = {
        {MAX_NEXT_ID - 9, 3, true},
        {MAX_NEXT_ID - 8, 3, false},
        {0, UINT64_MAX, false},
        {MAX_NEXT_ID + 1, 1, false},
    };
    for (const Case& c : cases) {
        Document copy = d;
        copy.nextId = c.next;
        const std::string before = text(copy);
        auto r = copy.insert_pages(0, c.count, std::nullopt);
        EXPECT_EQ(r.has_value(), c.ok) << c.next << " " << c.count;
        if (!c.ok) {
            EXPECT_EQ(text(copy), before);
        }
    }
}

TEST(DeletePages, ItemsGoWithTheirPages) {
    // One kept spread of three pages, so that positions show before and after regrouping.
    struct Case {
        std::vector<uint64_t> pages;
        std::string error;
        std::string layout;
        std::vector<std::optional<double>> items;  // centres after, for items at 150, 450, 750, 1000
    };
    const Case cases[] = {
        {{0, 0, 1}, "a document needs at least one page", "1 2 3", {150, 450, 750, 1000}},
        {{0, 1, 2}, "a document needs at least one page", "1 2 3", {150, 450, 750, 1000}},
        {{0}, "ok", "2 3", {std::nullopt, 150, 450, 700}},
        {{1, 1}, "ok", "1 3", {150, std::nullopt, 450, 700}},
        {{2, 99}, "ok", "1 2", {150, 450, std::nullopt, std::nullopt}},  // right of all pages: the rightmost
        {{0, 2}, "ok", "2", {std::nullopt, 150, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        Document d = doc_of({{300, 300, 300}});  // pages 1, 2, 3
        make_mut(d.spreads.mut(0)).allowShuffle = false;
        std::vector<ItemId> items;
        for (double x : {150, 450, 750, 1000}) items.push_back(add_item(d, 0, x));
        const std::string before = text(d);
        EXPECT_EQ(error_of(d.delete_pages(c.pages)), c.error);
        if (c.error != "ok") {
            EXPECT_EQ(text(d), before);
        }
        EXPECT_EQ(layout(d), c.layout);
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto f = find_item(d, items[i]);
            EXPECT_EQ(f ? std::optional(f->x) : std::nullopt, c.items[i]) << c.layout << " item " << i;
        }
    }

    // Every page of one spread: the spread goes, with its items; the others stay.
    Document d = doc_of({{300}, {300, 300}, {300}});
    make_mut(d.spreads.mut(1)).allowShuffle = false;
    const ItemId gone = add_item(d, 1, 450), kept = add_item(d, 2, 100);
    ASSERT_TRUE(d.delete_pages(std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(page_ids(d), (std::vector<uint64_t>{1, 6}));
    EXPECT_FALSE(find_item(d, gone));
    EXPECT_EQ(find_item(d, kept)->x, 100);
}

TEST(MovePage, Errors) {
    Document d = doc_of({{300}, {300}, {300}, {300}, {300}});
    const std::string before = text(d);
    struct Case {
        uint64_t from, to;
        std::string error;
    };
    const Case cases[] = {{0, 5, "no such page 5"}, {7, 1, "no such page 7"}, {2, 2, "ok"}};
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(d.move_page(c.from, c.to)), c.error);
        EXPECT_EQ(text(d), before);
    }
    Document none;
    EXPECT_EQ(error_of(none.move_page(0, 0)), "no such page 0");
}

TEST(MovePage, Orders) {
    struct Case {
        Widths spreads;
        int kept;  // the spread that is kept together, or -1
        uint64_t from, to;
        std::string layout;  // page identifiers afterwards, single-sided
    };
    // Page identifiers: one-page spreads hold 1, 3, 5, ...; the kept spread of two holds two in a row.
    const Case cases[] = {
        {{{300}, {300}, {300}}, -1, 0, 2, "3|5|1"},
        {{{300}, {300}, {300}}, -1, 2, 0, "5|1|3"},
        {{{300}, {300, 300}, {300}}, 1, 0, 2, "3 4|1|6"},  // to a page of a kept spread: past it
        {{{300}, {300, 300}, {300}}, 1, 3, 0, "6|1|3 4"},
        {{{300}, {300, 300}, {300}}, 1, 2, 0, "3 4|1|6"},  // a page of a kept spread moves it whole
        {{{300}, {300, 300}, {300}}, 1, 1, 3, "1|6|3 4"},
        {{{300}, {300, 300}, {300}}, 1, 1, 2, "1|3 4|6"},  // both in one spread
    };
    for (const Case& c : cases) {
        Document d = doc_of(c.spreads);
        if (c.kept >= 0) make_mut(d.spreads.mut(c.kept)).allowShuffle = false;
        ASSERT_TRUE(d.move_page(c.from, c.to));
        EXPECT_EQ(layout(d), c.layout) << c.from << " to " << c.to;
    }

    // Facing pages: old 1, 2, 0, paired again.
    Document d = doc_of({{300}, {300, 300}}, true);
    ASSERT_TRUE(d.repaginate());
    ASSERT_TRUE(d.move_page(0, 2));
    EXPECT_EQ(layout(d), "3|4 1");
    EXPECT_EQ(sides(d.spreads), "R|LR");
    EXPECT_TRUE(d.settings->facingPages);
}

TEST(PageToSpread, Checks) {
    Document d = doc_of({{300}, std::vector<double>(10, 300.0), std::vector<double>(9, 300.0)});
    const std::string before = text(d);
    struct Case {
        uint64_t page, spread;
        std::string error;
    };
    const Case cases[] = {
        {20, 9, "no such page 20"},
        {0, 3, "no spread 3"},
        {5, 1, "ok"},  // already there
        {0, 1, "a spread holds at most 10 pages"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(d.page_to_spread(c.page, c.spread)), c.error);
        EXPECT_EQ(text(d), before);
    }
    ASSERT_TRUE(d.page_to_spread(0, 2));
    EXPECT_EQ(d.spreads.size(), 2u);
    EXPECT_EQ(d.spreads[1]->pages.size(), 10u);
    EXPECT_EQ(d.spreads[1]->pages.back().x, 2700);
}

TEST(PageToSpread, ItemsTravelWithThePage) {
    Document d = doc_of({{300, 300, 300}, {300, 300}});
    const ItemId stays = add_item(d, 0, 150), moves = add_item(d, 0, 400), after = add_item(d, 0, 750),
                 target_item = add_item(d, 1, 100);
    add_item(d, 1, 500);  // above the moving item until it arrives
    ASSERT_TRUE(d.page_to_spread(1, 1));
    EXPECT_EQ(layout(d), "1 3|5 6 2");
    EXPECT_EQ(find_item(d, stays)->x, 150);
    EXPECT_EQ(find_item(d, after)->x, 450);  // the gap closes
    const Found f = *find_item(d, moves);
    EXPECT_EQ(std::pair(f.spread, f.x), std::pair(std::size_t{1}, 700.0));
    EXPECT_EQ(f.index, 2u);  // topmost
    EXPECT_EQ(find_item(d, target_item)->x, 100);
    EXPECT_FALSE(d.spreads[1]->allowShuffle);
    EXPECT_TRUE(d.spreads[0]->allowShuffle);

    // The last page of a spread takes every item of it along, also one off the page, and the
    // emptied spread goes.
    Document one = doc_of({{300}, {300}});
    const ItemId off = add_item(one, 0, -50), on = add_item(one, 0, 100);
    ASSERT_TRUE(one.page_to_spread(0, 1));
    EXPECT_EQ(layout(one), "3 1");
    EXPECT_EQ(find_item(one, off)->x, 250);
    EXPECT_EQ(find_item(one, on)->x, 400);
}

TEST(PageToSpread, RightToLeftPairGrows) {
    Document d = doc_of({{300}, {200, 400}}, true);
    d.settings.mut().rightToLeftBinding = true;
    Spread& pair = make_mut(d.spreads.mut(1));
    pair.pages[0].side = PageSide::Right;
    pair.pages[1].side = PageSide::Left;
    page::place(pair.pages);  // right page at 400, left page at 0
    const ItemId on_right = add_item(d, 1, 450), on_left = add_item(d, 1, 100);
    const ItemId carried = add_item(d, 0, 30);
    ASSERT_TRUE(d.page_to_spread(0, 1));
    // Side by side in list order now: right page at 0, left at 200, the new page at 600.
    EXPECT_EQ(find_item(d, on_right)->x, 50);
    EXPECT_EQ(find_item(d, on_left)->x, 300);
    EXPECT_EQ(find_item(d, carried)->x, 630);
}

TEST(Repaginate, Sides) {
    struct Case {
        int pages;
        bool facing;
        bool rtl;
        std::optional<uint32_t> start;
        std::string sides;
    };
    const Case cases[] = {
        {3, false, false, std::nullopt, "S|S|S"},
        {5, true, false, std::nullopt, "R|LR|LR"},
        {5, true, false, 2, "LR|LR|L"},
        {4, true, true, std::nullopt, "L|RL|R"},
        {3, true, false, UINT32_MAX, "R|LR"},  // numbers wrap to 0 after the first page
        {0, true, false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Document d = doc_of({std::vector<double>(c.pages, 300.0)}, c.facing);
        d.settings.mut().rightToLeftBinding = c.rtl;
        // Only the first section at page 0 sets the start, also when it has no start number.
        d.sections.push_back(section(3, 2));
        d.sections.push_back(section(0, c.start));
        d.sections.push_back(section(0, 2));
        const uint64_t counter = d.nextId;
        ASSERT_TRUE(d.repaginate());
        EXPECT_EQ(sides(d.spreads), c.sides) << c.pages << c.facing << c.rtl;
        // One new identifier per spread, in order.
        for (std::size_t i = 0; i < d.spreads.size(); ++i) EXPECT_EQ(d.spreads[i]->id.value, counter + 1 + i);
        EXPECT_EQ(d.nextId, counter + d.spreads.size());
        // A pair has its second page at the first one's width, or right to left the other way.
        for (const Shared<Spread>& s : d.spreads) {
            if (s->pages.size() == 1) {
                EXPECT_EQ(s->pages[0].x, 0);
            }
            if (s->pages.size() == 2) {
                EXPECT_EQ(s->pages[c.rtl ? 0 : 1].x, 300);
            }
        }
    }
}

TEST(Repaginate, ItemsFollowTheirPages) {
    // Facing, starting at 1: [1 2] becomes [1] [2 ...]; the second page of a pair becomes the
    // first page of the next.
    Document d = doc_of({{300, 400}, {500}}, true);  // pages 1, 2 | 4
    make_mut(d.spreads.mut(0)).pages[0].side = PageSide::Left;
    const ItemId on_second = add_item(d, 0, 320);
    const ItemId a1 = add_item(d, 0, 10), b1 = add_item(d, 0, 310), a2 = add_item(d, 0, 20);
    const ItemId left_of_all = add_item(d, 0, -100), right_of_all = add_item(d, 0, 900);
    const ItemId gap_spread = add_item(d, 1, 600);
    ASSERT_TRUE(d.repaginate());
    EXPECT_EQ(layout(d), "1|2 4");
    EXPECT_EQ(sides(d.spreads), "R|LR");
    EXPECT_EQ(find_item(d, on_second)->x, 20);
    EXPECT_EQ(find_item(d, left_of_all)->x, -100);
    EXPECT_EQ(find_item(d, right_of_all)->x, 600);
    EXPECT_EQ(find_item(d, gap_spread)->x, 1000);
    // Page by page, each page's items in their old order.
    std::vector<uint64_t> order;
    for (const Shared<Spread>& s : d.spreads)
        for (const Shared<Item>& item : s->items) order.push_back(item->id.value);
    EXPECT_EQ(order, (std::vector<uint64_t>{a1.value, a2.value, left_of_all.value, on_second.value, b1.value,
                                            right_of_all.value, gap_spread.value}));

    // A second run: the same layout and positions, new spread identifiers.
    const std::string first_layout = layout(d);
    const SpreadId first_id = d.spreads[0]->id;
    const auto before = d.spreads;
    ASSERT_TRUE(d.repaginate());
    EXPECT_EQ(layout(d), first_layout);
    EXPECT_EQ(d.spreads[0]->id.value, d.spreads.back()->id.value - 1);
    EXPECT_GT(d.spreads[0]->id, first_id);
    EXPECT_EQ(before[0]->id, first_id);  // a spread a snapshot shares is copied, not renumbered
    for (std::size_t s = 0; s < before.size(); ++s) {
        EXPECT_EQ(before[s]->pages, d.spreads[s]->pages);
        // Items that did not move are the same parts.
        EXPECT_TRUE(std::ranges::equal(before[s]->items, d.spreads[s]->items, same_part<Item>));
    }
}

TEST(Repaginate, KeptSpreadsGoBackByAnchor) {
    struct Case {
        Widths spreads;
        int kept;
        bool facing;
        std::string layout;
    };
    const Case cases[] = {
        {{{300}, {300, 300}, {300}}, 1, false, "1|3 4|6"},
        {{{300, 300}, {300}}, 0, false, "1 2|4"},
        {{{300}, {300}, {300, 300}, {300}}, 2, true, "1|3 8|5 6"},  // anchor inside a pair: after it
        {{{300}, {300}, {300}}, 1, false, "1|3|5"},                 // one page is never kept
    };
    for (const Case& c : cases) {
        Document d = doc_of(c.spreads, c.facing);
        make_mut(d.spreads.mut(c.kept)).allowShuffle = false;
        const Shared<Spread> kept = d.spreads[c.kept];
        ASSERT_TRUE(d.repaginate());
        EXPECT_EQ(layout(d), c.layout);
        if (kept->pages.size() >= 2) {
            EXPECT_TRUE(std::ranges::any_of(d.spreads, [&](auto& s) { return s == kept; }));
        }
    }
}

TEST(Repaginate, SpreadsWithoutPages) {
    // Items of a spread without pages go to the last page so far, else to the next page; with
    // no page at all the spread stays. One without items goes.
    struct Case {
        Widths spreads;
        std::size_t orphan;  // the spread without pages, holding one item at 50
        std::string layout;
        std::size_t lands;  // the spread the item ends in
        double x;
    };
    const Case cases[] = {
        {{{300}, {}, {300}}, 1, "1|4", 0, 50},
        {{{}, {300, 300}}, 0, "2|3", 0, 50},
        {{{}, {}}, 1, "", 0, 50},
    };
    for (const Case& c : cases) {
        Document d = doc_of(c.spreads);
        const ItemId item = add_item(d, c.orphan, 50);
        ASSERT_TRUE(d.repaginate());
        EXPECT_EQ(layout(d), c.layout);
        const auto f = find_item(d, item);
        ASSERT_TRUE(f);
        EXPECT_EQ(std::pair(f->spread, f->x), std::pair(c.lands, c.x));
    }
}

TEST(Parents, AddParent) {
    Document d;
    d.nextId = 40;
    d.settings.mut().pageWidth = 500;
    d.settings.mut().facingPages = true;
    const SpreadId id = *d.add_parent("A", "Parent", 0, 6, {1, 2, 3, 4});
    EXPECT_EQ(id, SpreadId(43));
    const Spread& s = *d.parents.back();
    EXPECT_EQ(s.parent, (ParentInfo{"A", "Parent", std::nullopt}));
    EXPECT_EQ(s.pages[0].id, PageId(41));
    EXPECT_EQ(s.pages[1].id, PageId(42));
    EXPECT_EQ(sides(d.parents), "LR");
    EXPECT_EQ(s.pages[1].x, 500);
    EXPECT_EQ(s.pages[0].columns, (Columns{1, 6, std::nullopt}));
    EXPECT_TRUE(d.spreads.empty());

    d.settings.mut().facingPages = false;
    ASSERT_TRUE(d.add_parent("B", "Other", 2, 6, {}));
    EXPECT_EQ(sides({d.parents.back()}), "S");
    EXPECT_EQ(d.nextId, 45u);
}

TEST(Parents, FirstPagesOfANewDocument) {
    // Identifiers in order: parent pages and spread, the pages and their spread, then regrouping.
    Document d;
    d.nextId = 1;
    d.settings.mut().pageWidth = 400;
    const SpreadId parent = *d.add_parent("A", "Parent", 2, 10, {36, 36, 54, 36});
    EXPECT_EQ(parent, SpreadId(4));
    ASSERT_TRUE(d.make_first_pages(3, {10, 20, 30, 40}, 0, 8, parent));
    EXPECT_EQ(layout(d), "5|6 7");
    EXPECT_EQ(sides(d.spreads), "R|LR");
    EXPECT_EQ(d.spreads[0]->id, SpreadId(9));
    EXPECT_EQ(d.nextId, 10u);
    const Page& p = d.spreads[1]->pages[1];
    EXPECT_EQ(p.parent, parent);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.margins, (Margins{10, 20, 30, 40}));
    EXPECT_EQ(p.columns, (Columns{1, 8, std::nullopt}));

    ASSERT_TRUE(d.make_first_pages(0, {}, 1, 12, parent));  // at least one page
    EXPECT_EQ(page_ids(d).size(), 1u);
}

TEST(Parents, NextPrefix) {
    struct Case {
        std::vector<std::string> prefixes;
        std::string want;
    };
    std::vector<std::string> all;
    for (char c = 'A'; c <= 'Z'; ++c) all.emplace_back(1, c);
    std::vector<std::string> thirty = all;
    for (int i = 0; i < 4; ++i) thirty.push_back("A");
    const Case cases[] = {
        {{}, "A"}, {{"A", "B", "D"}, "C"}, {{"a", "AB"}, "A"}, {all, "P27"}, {thirty, "P31"},
    };
    for (const Case& c : cases) {
        Document d;
        for (const auto& p : c.prefixes) ASSERT_TRUE(d.add_parent(p, "Parent", 1, 12, {}));
        EXPECT_EQ(d.next_parent_prefix(), c.want);
    }
}

TEST(Parents, ApplyParent) {
    Document d = doc_of({{300}, {300, 300}});  // pages 1 | 3 4, spreads 2 | 5
    d.nextId = 11;
    const SpreadId parent = *d.add_parent("A", "Parent", 1, 12, {});
    const std::string before = text(d);
    struct Case {
        std::vector<uint64_t> pages;
        std::optional<SpreadId> parent;
        std::string error;
    };
    const Case failing[] = {
        {{0}, SpreadId(12), "no parent sp12"},
        {{0, 3, 1}, parent, "no such page 3"},  // checked before any page changes
        {{99}, SpreadId(5), "no parent sp5"},   // a document spread is no parent
    };
    for (const Case& c : failing) {
        EXPECT_EQ(error_of(d.apply_parent(c.pages, c.parent)), c.error);
        EXPECT_EQ(text(d), before);
    }
    ASSERT_TRUE(d.apply_parent(std::vector<uint64_t>{2, 0, 2}, parent));
    EXPECT_EQ(d.spreads[0]->pages[0].parent, parent);
    EXPECT_EQ(d.spreads[1]->pages[0].parent, std::nullopt);
    EXPECT_EQ(d.spreads[1]->pages[1].parent, parent);
    ASSERT_TRUE(d.apply_parent(std::vector<uint64_t>{0}, std::nullopt));
    EXPECT_EQ(d.spreads[0]->pages[0].parent, std::nullopt);
}

TEST(Sections, NumbersAndNames) {
    using NS = NumberStyle;
    const std::vector<Section> book = {
        section(0, 1, NS::LowerRoman),
        section(4, std::nullopt, NS::Arabic, "Ch-", true),
    };
    struct Case {
        std::vector<Section> sections;
        uint64_t page;
        uint32_t number;
        std::string name;
    };
    const Case cases[] = {
        {book, 0, 1, "i"},
        {book, 3, 4, "iv"},
        {book, 4, 5, "Ch-5"},
        {book, 5, 6, "Ch-6"},
        {{}, 6, 7, "7"},
        {{section(9, 1)}, 2, 3, "3"},  // every section starts later
        {{section(0, 10), section(3)}, 3, 13, "13"},
        {{section(0)}, 2, 3, "3"},
        {{section(2, 5), section(2, 20)}, 3, 21, "21"},  // the later of equals
        {{section(2, 5), section(5), section(7)}, 8, 11, "11"},     // continues twice
        {{section(2)}, 4, 5, "5"},  // continues from a page no section governs
        {{section(0, 0, NS::UpperLetters)}, 0, 0, ""},
        {{section(0, 0, NS::UpperRoman)}, 0, 0, "0"},
        {{section(0, 5, NS::Arabic, "A-")}, 0, 5, "5"},
        {{section(0, 5, NS::Arabic, "", true)}, 0, 5, "5"},
        {{section(0, UINT32_MAX)}, 1, 0, "0"},  // numbers wrap
        {{}, UINT64_MAX, 0, "18446744073709551616"},
        {{section(0)}, UINT64_MAX, 0, "0"},
    };
    for (const Case& c : cases) {
        Document d;
        d.sections = c.sections;
        EXPECT_EQ(d.page_number(c.page), c.number) << c.page << " " << c.name;
        EXPECT_EQ(d.page_name(c.page), c.name) << c.page;
    }

    // A long chain of continuing sections is walked, not recursed.
    Document d;
    for (uint64_t s = 1; s <= 100000; ++s) d.sections.push_back(section(s));
    EXPECT_EQ(d.page_number(100000), 100001u);
}

// A section stays on the page it starts on, whatever the page operations do around it: pages
// inserted after a page join its section, which keeps its numbering. Pages i, ii, iii, then a
// section numbered from 4 on the fourth page.
TEST(Sections, StayOnTheirPages) {
    using NS = NumberStyle;
    struct Case {
        const char* what;
        std::function<DocStatus(Document&)> change;
        std::string names;
    };
    const auto ok = [](auto r) { return r ? DocStatus{} : DocStatus(std::unexpected(r.error())); };
    const Case cases[] = {
        {"nothing", [](Document&) { return DocStatus{}; }, "i ii iii 4 5 6"},
        {"insert after ii", [&](Document& d) { return ok(d.insert_pages(1, 1, std::nullopt)); }, "i ii iii iv 4 5 6"},
        {"insert before the first", [&](Document& d) { return ok(d.insert_pages(std::nullopt, 2, std::nullopt)); },
         "i ii iii iv v 4 5 6"},
        {"insert after iii", [&](Document& d) { return ok(d.insert_pages(2, 1, std::nullopt)); }, "i ii iii iv 4 5 6"},
        {"insert after the last", [&](Document& d) { return ok(d.insert_pages(5, 1, std::nullopt)); },
         "i ii iii 4 5 6 7"},
        {"delete ii", [](Document& d) { const uint64_t p[] = {1}; return d.delete_pages(p); }, "i ii 4 5 6"},
        {"delete the section's first page", [](Document& d) { const uint64_t p[] = {3}; return d.delete_pages(p); },
         "i ii iii 4 5"},
        {"delete the whole section", [](Document& d) { const uint64_t p[] = {3, 4, 5}; return d.delete_pages(p); },
         "i ii iii"},
        {"delete the first page", [](Document& d) { const uint64_t p[] = {0}; return d.delete_pages(p); },
         "i ii 4 5 6"},
        {"move ii to the end", [](Document& d) { return d.move_page(1, 5); }, "i ii 4 5 6 7"},
        {"move the section's page to the front", [](Document& d) { return d.move_page(3, 0); }, "4 i ii iii iv v"},
        {"move the first page to the end", [](Document& d) { return d.move_page(0, 5); }, "i ii 4 5 6 7"},
        {"page 6 into the first spread", [](Document& d) { return d.page_to_spread(5, 0); }, "i ii iii iv 4 5"},
    };
    for (const Case& c : cases) {
        Document d = doc_of({{612}, {612}, {612}, {612}, {612}, {612}});
        d.sections = std::vector<Section>{section(0, 1, NS::LowerRoman), section(3, 4)};
        ASSERT_TRUE(c.change(d)) << c.what;
        std::string names;
        const uint64_t total = page_ids(d).size();
        for (uint64_t i = 0; i < total; ++i) names += (i ? " " : "") + d.page_name(i);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

// Random inserts, deletes and moves, checked against a plain list of page identifiers; every
// item stays on the page it started on, at the same place on it.
TEST(Pages, RandomEditsKeepPagesAndItems) {
    std::mt19937 rng(24);
    for (int round = 0; round < 20; ++round) {
        const bool facing = round % 2 == 1;
        Document d = doc_of({{300}, {300, 300}, {300}}, facing);
        d.settings.mut().rightToLeftBinding = round % 4 == 3;
        const bool kept = round % 3 == 0;
        if (kept) make_mut(d.spreads.mut(1)).allowShuffle = false;
        ASSERT_TRUE(d.repaginate());
        std::vector<uint64_t> model = page_ids(d);
        struct Placed {
            PageId page;
            double offset;  // from the page's left edge
        };
        std::map<ItemId, Placed> items;
        const auto place_items = [&] {
            for (std::size_t s = 0; s < d.spreads.size(); ++s)
                for (const Page& p : std::vector<Page>(d.spreads[s]->pages)) {
                    const double offset = std::uniform_int_distribution<int>(10, 290)(rng);
                    items[add_item(d, s, p.x + offset)] = {p.id, offset};
                }
        };
        place_items();
        for (int step = 0; step < 12; ++step) {
            const uint64_t total = model.size();
            switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
                case 0: {
                    const uint64_t after = std::uniform_int_distribution<uint64_t>(0, total)(rng);
                    const uint64_t count = std::uniform_int_distribution<uint64_t>(1, 3)(rng);
                    auto ids = d.insert_pages(after == total ? std::nullopt : std::optional(after), count, std::nullopt);
                    ASSERT_TRUE(ids);
                    const std::size_t at = after == total ? 0 : after + 1;
                    for (std::size_t i = 0; i < ids->size(); ++i) model.insert(model.begin() + at + i, (*ids)[i].value);
                    break;
                }
                case 1: {
                    if (total < 2) break;
                    const uint64_t i = std::uniform_int_distribution<uint64_t>(0, total - 1)(rng);
                    ASSERT_TRUE(d.delete_pages(std::vector<uint64_t>{i}));
                    std::erase_if(items, [&](auto& e) { return e.second.page.value == model[i]; });
                    model.erase(model.begin() + i);
                    break;
                }
                default: {
                    const uint64_t from = std::uniform_int_distribution<uint64_t>(0, total - 1)(rng);
                    const uint64_t to = std::uniform_int_distribution<uint64_t>(0, total - 1)(rng);
                    ASSERT_TRUE(d.move_page(from, to));
                    const uint64_t id = model[from];
                    model.erase(model.begin() + from);
                    model.insert(model.begin() + to, id);
                    break;
                }
            }
            if (kept) {
                // A spread kept together moves whole and goes back after a pair that its place
                // splits: the same pages, in an order of their own.
                std::vector<uint64_t> now = page_ids(d);
                ASSERT_TRUE(std::ranges::is_permutation(now, model)) << "round " << round << " step " << step;
                model = std::move(now);
            }
            ASSERT_EQ(page_ids(d), model) << "round " << round << " step " << step;
            if (step == 5) place_items();
            std::size_t seen = 0;
            for (const Shared<Spread>& s : d.spreads) {
                for (const Shared<Item>& item : s->items) {
                    const auto it = items.find(item->id);
                    ASSERT_NE(it, items.end());
                    const Page& p = s->pages[*s->page_of(*item)];
                    EXPECT_EQ(p.id, it->second.page) << "round " << round << " step " << step;
                    EXPECT_EQ(centre(*item) - p.x, it->second.offset);
                    ++seen;
                }
            }
            EXPECT_EQ(seen, items.size());
        }
    }
}

// The page an item lies on and its centre's distance from that page's left edge.
std::optional<std::pair<PageId, double>> page_of_item(const Document& d, ItemId id) {
    const auto at = find_item(d, id);
    if (!at) return std::nullopt;
    const Spread& s = *d.spreads[at->spread];
    const Page& p = s.pages[*s.page_of(*s.items[at->index])];
    return std::pair{p.id, at->x - p.x};
}

// An item from x0 to x1 on spread `spread`, topmost: across the spine, a spread-wide picture.
ItemId add_wide(Document& d, std::size_t spread, double x0, double x1) {
    const ItemId id(take_ids(d.nextId));
    make_mut(d.spreads.mut(spread)).items.push_back(make_shared_part<Item>(
        Item::new_(id, LayerId(1), Shape::Rectangle, geom::shapes::rectangle({x0, 0, x1, 10}))));
    return id;
}

// Blocks of pages moved in a facing document of eight pages, [0] [1 2] [3 4] [5 6] [7], with an
// item on every page and a spread-wide one across each pair: the pages keep their order, every
// item keeps its place on its page, and the items whose pair the move split are named.
TEST(MovePages, BlocksInAFacingDocument) {
    struct Case {
        std::vector<uint64_t> pages;
        uint64_t to;
        std::string order;                // page positions before, in their new order
        std::vector<uint64_t> now;        // where the moved pages are
        std::vector<std::size_t> split;   // the pairs, by their first page, left overhanging
    };
    const Case cases[] = {
        {{0}, 2, "1 2 0 3 4 5 6 7", {2}, {1}},                 // one page: its neighbours pair anew
        {{3, 4}, 5, "0 1 2 5 6 3 4 7", {5, 6}, {}},            // a spread two pages on
        {{4, 3}, 1, "0 3 4 1 2 5 6 7", {1, 2}, {}},            // back, in page order whatever asked
        {{1, 2}, 0, "1 2 0 3 4 5 6 7", {0, 1}, {1}},           // to the start, before the lone first page
        {{1, 2}, 5, "0 3 4 5 6 1 2 7", {5, 6}, {}},            // before the last page
        {{1, 2}, 7, "0 3 4 5 6 7 1 2", {6, 7}, {1}},           // past the end: at the end
        {{3, 4, 7}, 1, "0 3 4 7 1 2 5 6", {1, 2, 3}, {1, 5}},  // a range and a page
        {{3, 4}, 3, "0 1 2 3 4 5 6 7", {3, 4}, {}},            // where they are
    };
    for (const Case& c : cases) {
        Document d = doc_of({std::vector<double>(8, 300.0)}, true);
        ASSERT_TRUE(d.repaginate());
        ASSERT_EQ(sides(d.spreads), "R|LR|LR|LR|L");
        const std::vector<uint64_t> ids = page_ids(d);
        std::map<ItemId, std::pair<PageId, double>> places;
        std::map<uint64_t, ItemId> wide;  // by the first page of its pair
        for (std::size_t s = 0; s < d.spreads.size(); ++s) {
            const std::vector<Page> pages = d.spreads[s]->pages;
            for (const Page& p : pages) places[add_item(d, s, p.x + 100)] = {p.id, 100.0};
            if (pages.size() == 2) {
                const ItemId w = add_wide(d, s, 20, 580);
                places[w] = *page_of_item(d, w);
                wide[2 * s - 1] = w;
            }
        }
        const std::string label = fmt::format("{} to {}", fmt::join(c.pages, ","), c.to);
        auto moved = d.move_pages(c.pages, c.to);
        ASSERT_TRUE(moved) << label;
        std::vector<std::string> order;
        for (uint64_t id : page_ids(d)) order.push_back(std::to_string(std::ranges::find(ids, id) - ids.begin()));
        EXPECT_EQ(fmt::format("{}", fmt::join(order, " ")), c.order) << label;
        EXPECT_EQ(moved->pages, c.now) << label;
        EXPECT_EQ(moved->changed, c.order != "0 1 2 3 4 5 6 7") << label;
        std::vector<ItemId> split;
        for (std::size_t first : c.split) split.push_back(wide.at(first));
        std::ranges::sort(split);
        std::vector<ItemId> overhanging = moved->overhanging;
        std::ranges::sort(overhanging);
        EXPECT_EQ(overhanging, split) << label;
        for (const auto& [item, place] : places) EXPECT_EQ(page_of_item(d, item), place) << label;
        EXPECT_EQ(sides(d.spreads), "R|LR|LR|LR|L") << label;
    }
}

TEST(MovePages, Refusals) {
    Document d = doc_of({{300}, {300}, {300}});
    const std::string before = text(d);
    EXPECT_EQ(error_of(d.move_pages({}, 0)), "no pages to move");
    EXPECT_EQ(error_of(d.move_pages(std::vector<uint64_t>{0, 3}, 1)), "no such page 3");
    EXPECT_EQ(error_of(d.move_pages(std::vector<uint64_t>{0, 1}, 4)), "no such page 4");
    EXPECT_EQ(text(d), before);
}

// A right-to-left pair that a page leaves is laid out in reverse again: its pages trade places,
// and every item goes with its own page.
TEST(Pages, ShrinkingRightToLeftSpreadsKeepItemsOnTheirPages) {
    for (const bool delete_it : {true, false}) {
        Document d = doc_of({{300, 300, 300, 300}}, true);
        d.settings.mut().rightToLeftBinding = true;
        ASSERT_TRUE(d.repaginate());
        ASSERT_EQ(d.spreads.size(), 3u);  // [L] [R, L] [R]
        const std::vector<uint64_t> pages = page_ids(d);
        const ItemId nine = add_item(d, 1, d.spreads[1]->pages[1].x + 100);  // on page 2
        const ItemId ten = add_item(d, 2, 120);                               // on page 3
        ASSERT_TRUE(d.page_to_spread(3, 1));
        EXPECT_EQ(page_of_item(d, nine), (std::pair{PageId(pages[2]), 100.0}));
        EXPECT_EQ(page_of_item(d, ten), (std::pair{PageId(pages[3]), 120.0}));
        if (delete_it) {
            ASSERT_TRUE(d.delete_pages(std::vector<uint64_t>{3}));
            EXPECT_EQ(page_of_item(d, ten), std::nullopt);
        } else {
            ASSERT_TRUE(d.page_to_spread(3, 0));
            EXPECT_EQ(page_of_item(d, ten), (std::pair{PageId(pages[3]), 120.0}));
        }
        EXPECT_EQ(page_of_item(d, nine), (std::pair{PageId(pages[2]), 100.0})) << delete_it;
    }
}

// Pages moved between spreads and deleted at random, facing or not, in both binding
// directions: every item stays on its page, at the same place on it.
TEST(Pages, RandomSpreadMovesKeepItemsOnTheirPages) {
    std::mt19937 rng(58);
    for (int round = 0; round < 40; ++round) {
        std::vector<double> widths;
        for (int k = 0; k < 7; ++k) widths.push_back(rng() % 2 ? 200.0 : 300.0);
        Document d = doc_of({widths}, round % 4 < 2);
        d.settings.mut().rightToLeftBinding = round % 2 == 1;
        ASSERT_TRUE(d.repaginate());
        std::map<ItemId, std::pair<PageId, double>> items;
        for (std::size_t s = 0; s < d.spreads.size(); ++s)
            for (const Page& p : std::vector<Page>(d.spreads[s]->pages)) {
                const double offset = std::uniform_int_distribution<int>(10, static_cast<int>(p.width) - 10)(rng);
                items[add_item(d, s, p.x + offset)] = {p.id, offset};
            }
        for (int step = 0; step < 16; ++step) {
            const uint64_t total = page_ids(d).size();
            const uint64_t page = std::uniform_int_distribution<uint64_t>(0, total - 1)(rng);
            if (rng() % 3 == 0 && total > 1) {
                const uint64_t id = page_ids(d)[page];
                ASSERT_TRUE(d.delete_pages(std::vector<uint64_t>{page}));
                std::erase_if(items, [&](const auto& e) { return e.second.first.value == id; });
            } else {
                const uint64_t spread = std::uniform_int_distribution<uint64_t>(0, d.spreads.size() - 1)(rng);
                (void)d.page_to_spread(page, spread);  // a full spread refuses
            }
            std::size_t seen = 0;
            for (const Shared<Spread>& s : d.spreads)
                for (const Shared<Item>& item : s->items) {
                    const auto it = items.find(item->id);
                    ASSERT_NE(it, items.end());
                    EXPECT_EQ(page_of_item(d, item->id), it->second) << "round " << round << " step " << step;
                    ++seen;
                }
            EXPECT_EQ(seen, items.size()) << "round " << round << " step " << step;
        }
    }
}

// The operations that take identifiers refuse, changing nothing, when the counter has no room
// left for them, so that a document never reaches a counter the check refuses.
TEST(Pages, IdentifiersStayInRange) {
    Document d = doc_of({{300}, {300}, {300}});
    d.nextId = MAX_NEXT_ID - 1;
    const std::string before = text(d);
    EXPECT_FALSE(d.repaginate());
    EXPECT_FALSE(d.add_parent("B", "Parent", 1, 12, {}));
    EXPECT_FALSE(d.make_first_pages(2, {}, 1, 12, SpreadId(1)));
    EXPECT_EQ(text(d), before);
    EXPECT_TRUE(d.check());
    d.nextId = MAX_NEXT_ID - 3;
    EXPECT_TRUE(d.repaginate());
    EXPECT_EQ(d.nextId, MAX_NEXT_ID);
    EXPECT_TRUE(d.check());
}

// Appending run after run gives what inserting after the last page gives, identifiers included:
// with items put on the new pages between runs (also out of page order), an earlier spread
// changed, a spread kept together or one without pages, a change of sides, and the refusal.
TEST(PageAppender, SameAsInsertingAfterTheLastPage) {
    enum class Between { Items, Reversed, EarlierChanged, KeptTogether, Pageless, Sides };
    struct Case {
        Widths start;
        bool facing;
        std::optional<uint32_t> first_number;
        uint64_t count;  // pages a run
        Between between;
    };
    const Case cases[] = {
        {{{300}}, false, std::nullopt, 1, Between::Items},
        {{{300}}, true, std::nullopt, 1, Between::Items},
        {{{300}}, true, 2, 1, Between::Reversed},
        {{{300, 400}}, true, std::nullopt, 2, Between::Reversed},
        {{{300}, {400, 250.5}}, true, 2, 3, Between::Items},
        {{{300}}, false, std::nullopt, 2, Between::EarlierChanged},
        {{{300}}, true, std::nullopt, 1, Between::EarlierChanged},
        {{{300}, {300}}, true, std::nullopt, 2, Between::KeptTogether},
        {{{300}}, false, std::nullopt, 1, Between::Pageless},
        {{{300}}, true, std::nullopt, 1, Between::Sides},
        {{}, true, std::nullopt, 1, Between::Items},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        Document inserted = doc_of(k.start, k.facing);
        if (k.first_number) inserted.sections = {section(0, k.first_number)};
        Document appended = inserted;
        PageAppender appender(appended);
        // The same change to both documents after run `run`.
        const auto between = [&](Document& d, int run) {
            const Shared<Spread> last = d.spreads.back();
            const std::size_t at = d.spreads.size() - 1;
            for (std::size_t i = 0; i < last->pages.size(); ++i) {
                const std::size_t p = k.between == Between::Reversed ? last->pages.size() - 1 - i : i;
                add_item(d, at, last->pages[p].x + 20 + run);
            }
            if (run % 3 != 1) return;
            if (k.between == Between::EarlierChanged) add_item(d, d.spreads.size() / 2, 30);
            if (k.between == Between::KeptTogether && d.spreads.size() > 2) make_mut(d.spreads.mut(1)).allowShuffle = false;
            if (k.between == Between::Pageless) {
                d.spreads.push_back(make_shared_part<Spread>());
                add_item(d, d.spreads.size() - 1, 40);
            }
            if (k.between == Between::Sides) d.sections = {section(0, static_cast<uint32_t>(run + 2))};
        };
        for (int run = 0; run < 12; ++run) {
            uint64_t total = 0;
            for (const Shared<Spread>& s : inserted.spreads) total += s->pages.size();
            auto want = inserted.insert_pages(total == 0 ? std::nullopt : std::optional<uint64_t>(total - 1), k.count, std::nullopt);
            auto got = appender.append(k.count, std::nullopt);
            ASSERT_TRUE(want && got) << c;
            EXPECT_EQ(*got, *want) << c << " run " << run;
            EXPECT_EQ(appended.nextId, inserted.nextId) << c << " run " << run;
            between(inserted, run);
            between(appended, run);
        }
        appender.finish();
        const std::string got = text(appended), want = text(inserted);
        const auto at = static_cast<std::size_t>(std::ranges::mismatch(got, want).in1 - got.begin());
        EXPECT_EQ(got.substr(at > 80 ? at - 80 : 0, 200), want.substr(at > 80 ? at - 80 : 0, 200)) << c;
    }

    // Out of identifiers: refused, nothing changed, and what is owed is still paid.
    Document d = doc_of({{300}});
    PageAppender appender(d);
    ASSERT_TRUE(appender.append(1, std::nullopt));
    ASSERT_TRUE(appender.append(1, std::nullopt));
    Document same = d;
    const uint64_t counter = d.nextId;
    d.nextId = MAX_NEXT_ID - 3;
    same.nextId = d.nextId;
    EXPECT_FALSE(appender.append(1, std::nullopt));
    EXPECT_EQ(d.nextId, MAX_NEXT_ID - 3);
    EXPECT_TRUE(std::ranges::equal(d.spreads, same.spreads, same_part<Spread>));
    d.nextId = counter;
    appender.finish();
    EXPECT_TRUE(d.check()) << d.check().error().message();
}

}  // namespace
}  // namespace build_test
}  // namespace brivane::doc
