/*
 * Checks pages, spreads and the records they hold, both as JSON and as geometry. The JSON tests
 * send each text through reading and writing and compare it with the full output or the exact
 * error message. The geometry tests cover the rectangle inside the margins, the split into
 * columns, the bounds of a row of pages, the page found at a position and the placement of pages
 * side by side. Many rows use NaN, zero sizes or oversized counts, because these values must still
 * give a defined result.
 */
#include "doc/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "doc/item/item.h"
#include "doc/tests/record_forms.h"
#include "geom/shapes.h"
#include "json/record.h"

namespace brivane::doc {
namespace page_test {
namespace {

using forms::ordered;
using forms::P;
using forms::round_trip;

constexpr const char* MARGINS = R"({"top": 36, "bottom": 36, "inside": 36, "outside": 36})";
constexpr const char* COLUMNS = R"({"count": 1, "gutter": 12})";

// Builds a page from its six required fields. The extra text goes in before the closing brace, so
// it must be empty or begin with a comma. It may repeat a key such as "columns": the later value
// replaces the earlier one, which lets a row override a required field.
std::string page_json(std::string_view extra) {
    return fmt::format(R"({{"id": 5, "width": 612, "height": 792, "x": 0, "margins": {}, "columns": {}{}}})", MARGINS,
                       COLUMNS, extra);
}

TEST(Page, JsonForms) {
    const std::string minimal_out =
        R"({"id":5,"width":612.0,"height":792.0,"x":0.0,"margins":{"top":36.0,"bottom":36.0,"inside":36.0,)"
        R"("outside":36.0},"columns":{"count":1,"gutter":12.0},"side":"single","showParentItems":true})";
    // The positional form of the same page, with fields in written order. Six elements suffice,
    // because the eight fields after columns have fallbacks.
    const std::string array_in = fmt::format("[5, 612, 792, 0, {}, {}]", MARGINS, COLUMNS);
    struct Case {
        std::string text;
        std::string want;
    };
    // Optional fields are left out of the output when they are absent or empty, while side and
    // showParentItems are written even at their defaults. A null for positions counts as absent.
    // The guide ["vertical", 72] comes back as an object with its defaults filled in. Five
    // elements are too few, since columns is required, and a fifteenth is too many.
    const Case cases[] = {
        {page_json(""), minimal_out},
        {array_in, minimal_out},
        {page_json(R"(, "columns": {"count": 1, "gutter": 12, "positions": null})"), minimal_out},
        {page_json(R"(, "parent": 9, "side": "left", "overridden": [4], "guides": [["vertical", 72]],
             "showParentItems": false, "liquid": "reCenter", "transition": {"kind": "fade"}, "viewRotation": 7,
             "columns": {"count": 4294967295, "gutter": 1, "positions": [1, 2.5]})"),
         R"({"id":5,"width":612.0,"height":792.0,"x":0.0,"margins":{"top":36.0,"bottom":36.0,"inside":36.0,)"
         R"("outside":36.0},"columns":{"count":4294967295,"gutter":1.0,"positions":[1.0,2.5]},"parent":9,)"
         R"("side":"left","overridden":[4],"guides":[{"orientation":"vertical","position":72.0,"spread":false,)"
         R"("locked":false}],"showParentItems":false,"liquid":"reCenter","transition":{"kind":"fade","duration":1.0,)"
         R"("horizontal":false},"viewRotation":7})"},
        {fmt::format(R"({{"id": 5, "width": 612, "height": 792, "x": 0, "margins": {}}})", MARGINS),
         "missing field `columns`"},
        {fmt::format("[5, 612, 792, 0, {}]", MARGINS), "invalid length 5, expected struct Page with 14 elements"},
        {fmt::format("[5, 612, 792, 0, {}, {}, null, \"single\", [], [], true, \"off\", null, 0, 1]", MARGINS, COLUMNS),
         "invalid length 15, expected fewer elements in array"},
        {page_json(R"(, "columns": {"count": -1, "gutter": 12})"), "invalid value: integer `-1`, expected u32"},
        {page_json(R"(, "columns": {"gutter": 12})"), "missing field `count`"},
        {page_json(R"(, "margins": [1, 2, 3])"), "invalid length 3, expected struct Margins with 4 elements"},
        {page_json(R"(, "viewRotation": 256)"), "invalid value: integer `256`, expected u8"},
        {page_json(R"(, "side": "Left")"), "unknown variant `Left`, expected one of `single`, `left`, `right`"},
        {page_json(R"(, "liquid": "recenter")"),
         "unknown variant `recenter`, expected one of `off`, `scale`, `reCenter`, `guideBased`, `objectBased`"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(round_trip<Page>(text), want) << text;
}

// Each change starts from a fresh copy of the first page, so one difference cannot hide another.
TEST(Page, EqualityOverEveryField) {
    const Page a = *json::from_value<Page>(P(page_json("")));
    Page b = a;
    EXPECT_EQ(a, b);
    b.viewRotation = 1;
    EXPECT_NE(a, b);
    b = a;
    b.guides.push_back({});
    EXPECT_NE(a, b);
    b = a;
    // Equality follows floating-point rules: -0.0 equals 0.0, and a page that holds a NaN is not
    // even equal to itself.
    b.x = -0.0;
    EXPECT_EQ(a, b);
    b.margins.top = std::nan("");
    EXPECT_NE(b, b);
}

// basedOn is the last field and may be missing, so two array elements are enough but one is not.
TEST(ParentInfo, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"prefix": "A", "name": "Parent"})", R"({"prefix":"A","name":"Parent"})"},
        {R"(["B", "Other", 12])", R"({"prefix":"B","name":"Other","basedOn":12})"},
        {R"(["B"])", "invalid length 1, expected struct ParentInfo with 3 elements"},
        {R"({"name": "P"})", "missing field `prefix`"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<ParentInfo>(text), want) << text;
}

TEST(Section, JsonForms) {
    // An empty prefix is dropped on writing and an unknown key such as "future" is skipped. A
    // startNumber of 0 is kept, since it differs from having none: [2, 0, ...] writes
    // "startNumber":0, whereas null writes nothing.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"start": 0})", R"({"start":0,"style":"arabic","includePrefix":false})"},
        {R"([0])", R"({"start":0,"style":"arabic","includePrefix":false})"},
        {R"({"start": 0, "startNumber": null, "prefix": "", "future": 1})",
         R"({"start":0,"style":"arabic","includePrefix":false})"},
        {R"({"start": 4, "startNumber": 10, "style": "lowerRoman", "prefix": "Ch-", "marker": "m",
            "includePrefix": true})",
         R"({"start":4,"startNumber":10,"style":"lowerRoman","prefix":"Ch-","marker":"m","includePrefix":true})"},
        {R"([2, 0, "upperLetters", "A"])",
         R"({"start":2,"startNumber":0,"style":"upperLetters","prefix":"A","includePrefix":false})"},
        {R"({"startNumber": 1})", "missing field `start`"},
        {R"([])", "invalid length 0, expected struct Section with 6 elements"},
        {R"([0, null, "arabic", "", "", false, 1])", "invalid length 7, expected fewer elements in array"},
        {R"({"start": 0, "prefix": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"start": 0, "includePrefix": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"start": 0, "startNumber": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"("section")", "invalid type: string \"section\", expected struct Section"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Section>(text), want) << text;
}

TEST(Section, ListsEqualFieldByField) {
    const Section a{4, 10, NumberStyle::LowerRoman, "Ch-", "m", true};
    const std::vector<Section> list{Section{}, a};
    // Copies the list and applies the change to its last section, so each comparison below differs
    // in a single field. The call that changes nothing shows that an unchanged copy is equal.
    auto changed = [&](auto change) {
        std::vector<Section> other = list;
        change(other.back());
        return other;
    };
    EXPECT_EQ(list, changed([](Section&) {}));
    EXPECT_NE(list, changed([](Section& s) { s.startNumber.reset(); }));
    EXPECT_NE(list, changed([](Section& s) { s.startNumber = 11; }));
    EXPECT_NE(list, changed([](Section& s) { s.style = NumberStyle::Arabic; }));
    EXPECT_NE(list, changed([](Section& s) { s.marker.clear(); }));
    EXPECT_NE(list, changed([](Section& s) { s.includePrefix = false; }));
    EXPECT_NE(list, std::vector<Section>{Section{}});
}

TEST(Guide, JsonForms) {
    // layer is left out when it is null and liquid when it is false, but spread and locked are
    // written in either state. In the positional form a null has to hold the place of layer so
    // that liquid can follow it.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"orientation": "vertical", "position": 72})",
         R"({"orientation":"vertical","position":72.0,"spread":false,"locked":false})"},
        {R"({"orientation": {"horizontal": null}, "position": 1.5, "spread": true, "locked": true, "layer": 3,
            "liquid": true})",
         R"({"orientation":"horizontal","position":1.5,"spread":true,"locked":true,"layer":3,"liquid":true})"},
        {R"(["vertical", 10, false, false, null, true])",
         R"({"orientation":"vertical","position":10.0,"spread":false,"locked":false,"liquid":true})"},
        {R"({"orientation": "diagonal", "position": 0})",
         "unknown variant `diagonal`, expected `horizontal` or `vertical`"},
        {R"({"position": 0})", "missing field `orientation`"},
        {R"({"orientation": "vertical"})", "missing field `position`"},
        {R"({"orientation": "vertical", "position": 0, "spread": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"(["vertical"])", "invalid length 1, expected struct Guide with 6 elements"},
        {R"(["vertical", 1, false, false, null, false, 7])", "invalid length 7, expected fewer elements in array"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Guide>(text), want) << text;
    EXPECT_EQ(debug_string(Orientation::Horizontal), "Horizontal");
    EXPECT_EQ(debug_string(Orientation::Vertical), "Vertical");
}

TEST(PageTransition, JsonForms) {
    // kind is required; duration falls back to 1.0 and horizontal to false. The kind may also be a
    // map with one key and a null value, and its name is case sensitive, so "ZoomIn" is refused.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"kind": "fade"})", R"({"kind":"fade","duration":1.0,"horizontal":false})"},
        {R"({"kind": {"zoomIn": null}, "duration": 2, "horizontal": true})",
         R"({"kind":"zoomIn","duration":2.0,"horizontal":true})"},
        {R"(["wipe"])", R"({"kind":"wipe","duration":1.0,"horizontal":false})"},
        {R"({"kind": "ZoomIn"})",
         "unknown variant `ZoomIn`, expected one of `blinds`, `box`, `comb`, `cover`, `dissolve`, `fade`, `push`, "
         "`split`, `uncover`, `wipe`, `zoomIn`, `zoomOut`"},
        {R"({"duration": 1})", "missing field `kind`"},
        {"[]", "invalid length 0, expected struct PageTransition with 3 elements"},
        {R"(["fade", 1, true, 4])", "invalid length 4, expected fewer elements in array"},
        {R"({"kind": "fade", "horizontal": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {"\"fade\"", "invalid type: string \"fade\", expected struct PageTransition"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<PageTransition>(text), want) << text;
}

Page page_at(double x, double width, double height = 792) {
    Page p;
    p.x = x;
    p.width = width;
    p.height = height;
    return p;
}

// The inside margin lies on the right of a left page and on the left of a right or single page.
// With inside 20 and outside 50 on a width of 400, a left page runs from 50 to 380 and a right
// page from 20 to 350.
TEST(Page, MarginRect) {
    struct Case {
        PageSide side;
        Margins margins;
        double width, height;
        geom::Rect want;
    };
    // Margins are listed as top, bottom, inside, outside. When they overlap, the far edge is moved
    // to the near one: inside 300 and outside 200 on a width of 400 would run from 300 to 200, and
    // become 300 to 300.
    const Case cases[] = {
        {PageSide::Left, {0, 0, 20, 50}, 400, 500, {50, 0, 380, 500}},
        {PageSide::Right, {0, 0, 20, 50}, 400, 500, {20, 0, 350, 500}},
        {PageSide::Single, {0, 0, 20, 50}, 400, 500, {20, 0, 350, 500}},
        {PageSide::Single, {10, 20, 300, 200}, 400, 500, {300, 10, 300, 480}},  // too wide: zero width
        {PageSide::Single, {300, 200, 0, 0}, 400, 400, {0, 300, 400, 300}},     // too tall: zero height
    };
    for (const auto& c : cases) {
        Page p = page_at(0, c.width, c.height);
        p.side = c.side;
        p.margins = c.margins;
        const geom::Rect r = p.margin_rect();
        EXPECT_EQ((std::array{r.x0, r.y0, r.x1, r.y1}), (std::array{c.want.x0, c.want.y0, c.want.x1, c.want.y1}));
    }
    Page moved = page_at(600, 400);
    moved.side = PageSide::Left;
    moved.margins = {0, 0, 20, 50};
    // The result includes the page's own x: 600 plus the outside margin of 50.
    EXPECT_EQ(moved.margin_rect().x0, 650);
    moved.width = std::nan("");  // NaN never inverts the rectangle
    // The right edge cannot be computed from a NaN width, so it falls back to the left edge at 650
    // and the rectangle gets zero width.
    EXPECT_EQ(moved.margin_rect().x1, 650);
}

// The one rule of margins that leave no room: a side below zero (or no number), top and bottom
// together as high as the page, inside and outside as wide; the first fault found is named.
TEST(Page, MarginsThatLeaveNoRoom) {
    const double nan = std::nan("");
    const struct {
        Margins margins;
        std::optional<MarginsFault> fault;
        std::string_view side;
    } cases[] = {
        {{10, 20, 30, 40}, std::nullopt, ""},
        {{0, 0, 0, 0}, std::nullopt, ""},
        {{249, 250, 199, 200}, std::nullopt, ""},  // just room on 400 × 500
        {{250, 250, 0, 0}, MarginsFault::Height, "top"},
        {{0, 0, 200, 200}, MarginsFault::Width, "inside"},
        {{600, 0, 400, 0}, MarginsFault::Height, "top"},  // both: the height is told first
        {{10, -1, 30, 40}, MarginsFault::Negative, "bottom"},
        {{10, 20, 30, -0.5}, MarginsFault::Negative, "outside"},
        {{10, 20, nan, 40}, MarginsFault::Negative, "inside"},
    };
    // The page is 400 wide and 500 high. Top 249 and bottom 250 leave one point of height, while
    // 250 and 250 use up the 500 and are refused, so an exact fit counts as no room.
    for (const auto& c : cases) {
        const auto why = margins_leave_no_room(c.margins, 400, 500);
        EXPECT_EQ(why.has_value(), c.fault.has_value()) << c.margins.top << " " << c.margins.inside;
        // The check above does not end the test when it fails, so both values are tested again
        // before they are read.
        if (why && c.fault) {
            EXPECT_EQ(why->fault, *c.fault);
            EXPECT_EQ(why->side, c.side);
        }
    }
    // A page of no size, or none that is a number, has no room for any margins.
    EXPECT_TRUE(margins_leave_no_room({0, 0, 0, 0}, 0, 500));
    EXPECT_TRUE(margins_leave_no_room({0, 0, 0, 0}, 400, nan));
}

std::vector<std::array<double, 2>> spans(const std::vector<geom::Rect>& rects) {
    std::vector<std::array<double, 2>> out;
    for (const auto& r : rects) out.push_back({r.x0, r.x1});
    return out;
}

// The gutters are taken off first and the rest is shared: 300 wide with two gutters of 12 leaves
// 276, or 92 for each of three columns.
TEST(Columns, EqualSplit) {
    const geom::Rect area{36, 10, 336, 90};
    struct Case {
        std::uint32_t count;
        double gutter;
        std::vector<std::array<double, 2>> want;
    };
    // A count of 0 is laid out as one column, and with one column the gutter has no effect. Three
    // gutters of 200 exceed the width of 300, so the columns get zero width but keep their spacing
    // and run past the right edge at 336.
    const Case cases[] = {
        {3, 12, {{36, 128}, {140, 232}, {244, 336}}},
        {0, 12, {{36, 336}}},
        {1, 500, {{36, 336}}},
        {4, 200, {{36, 36}, {236, 236}, {436, 436}, {636, 636}}},
    };
    for (const auto& c : cases) {
        const auto rects = page::column_rects(area, c.count, c.gutter);
        ASSERT_EQ(rects.size(), c.want.size()) << c.count;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(spans(rects)[i], c.want[i]) << c.count << " column " << i;
            EXPECT_EQ(rects[i].y0, 10);
            EXPECT_EQ(rects[i].y1, 90);
        }
    }
}

// The count comes from the file and can be as large as a u32 allows, so the layout bounds it
// instead of creating billions of rectangles.
TEST(Columns, CountFromAFileIsBounded) {
    const geom::Rect area{0, 0, 1000, 10};
    EXPECT_EQ(page::column_rects(area, page::MAX_COLUMNS, 0).size(), page::MAX_COLUMNS);
    const auto huge = page::column_rects(area, 4'294'967'295u, 0);
    ASSERT_EQ(huge.size(), page::MAX_COLUMNS);
    EXPECT_EQ(huge[0].x1, 1.0);  // laid out as the bound, covering the area
    EXPECT_EQ(huge.back().x1, 1000.0);

    // The same bound holds when the columns are asked of a page that was read from JSON.
    Page p = *json::from_value<Page>(P(page_json(R"(, "columns": {"count": 4294967295, "gutter": 0})")));
    EXPECT_EQ(p.column_rects().size(), page::MAX_COLUMNS);
    // Bounding happens during layout alone, so writing the page again does not alter the number
    // from the file.
    EXPECT_EQ(p.columns.count, 4'294'967'295u);  // the stored count is kept
}

TEST(Spread, BoundsAndPageAtX) {
    // The bounds take the right edge of the last page, 300 + 300, and the greater of the two
    // heights, 600.
    const std::vector<Page> abutting = {page_at(0, 300, 500), page_at(300, 300, 600)};
    const geom::Rect b = page::bounds(abutting);
    EXPECT_EQ((std::array{b.x0, b.y0, b.x1, b.y1}), (std::array{0.0, 0.0, 600.0, 600.0}));
    const geom::Rect none = page::bounds({});
    EXPECT_EQ((std::array{none.x0, none.y0, none.x1, none.y1}), (std::array{0.0, 0.0, 0.0, 0.0}));
    // Edges that are NaN are passed over, so the first page alone decides the result.
    const std::vector<Page> with_nan = {page_at(0, 300, 500), page_at(std::nan(""), 300, std::nan(""))};
    const geom::Rect skipped = page::bounds(with_nan);
    EXPECT_EQ((std::array{skipped.x0, skipped.x1, skipped.y1}), (std::array{0.0, 300.0, 500.0}));

    const std::vector<Page> gap = {page_at(0, 300), page_at(400, 300)};
    const std::vector<Page> reversed = {page_at(300, 300), page_at(0, 300)};
    const std::vector<Page> same_x = {page_at(0, 100), page_at(0, 100)};
    struct Case {
        const std::vector<Page>* pages;
        double x;
        std::optional<std::size_t> want;
    };
    // A page's left edge belongs to it, so 300 on abutting pages gives page 1. Positions outside
    // go to the page lying nearest that end by x and not by index: on the reversed pages -1 gives
    // page 1 and 900 gives page 0. In the gap, 350 goes to the page on the right, and pages with
    // the same x give the first.
    const Case cases[] = {
        {&abutting, 300, 1}, {&abutting, 0, 0}, {&abutting, -5, 0}, {&abutting, 650, 1}, {&abutting, std::nan(""), 1},
        {&gap, 350, 1},      {&gap, 700, 1},    {&reversed, -1, 1}, {&reversed, 900, 0}, {&reversed, 299.5, 1},
        {&same_x, 50, 0},    {&same_x, 200, 0}, {&same_x, -1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(page::page_at_x(*c.pages, c.x), c.want) << c.x;
    EXPECT_EQ(page::page_at_x({}, 0), std::nullopt);
}

TEST(Spread, JsonForms) {
    const std::string page = page_json("");
    struct Case {
        std::string text;
        std::string want;  // the keys written, or the error
    };
    // id, pages and items are required. parent is written when it is present, and allowShuffle is
    // written even if the input omitted it, but a null is not accepted for it.
    const Case cases[] = {
        {fmt::format(R"({{"id": 2, "pages": [{}], "items": []}})", page), "id pages items allowShuffle"},
        {fmt::format(R"([2, [{}], [], ["A", "Parent"], false])", page), "id pages items parent allowShuffle"},
        {R"({"id": 2, "pages": []})", "missing field `items`"},
        {R"({"id": 2, "items": []})", "missing field `pages`"},
        {R"([2, []])", "invalid length 2, expected struct Spread with 5 elements"},
        {R"([2, [], [], null, true, 1])", "invalid length 6, expected fewer elements in array"},
        {R"({"id": 2, "pages": [], "items": [], "allowShuffle": null})", "invalid type: null, expected a boolean"},
        {R"(7)", "invalid type: integer `7`, expected struct Spread"},
    };
    for (const auto& [text, want] : cases) {
        auto s = json::from_value<Spread>(P(text));
        if (!s) {
            EXPECT_EQ(s.error().message(), want) << text;
            // A refused text has no spread to look at, so the row ends here once its message has
            // been compared.
            continue;
        }
        std::string keys;
        for (const std::string& key : forms::keys_of(ordered(*s))) keys += (keys.empty() ? "" : " ") + key;
        EXPECT_EQ(keys, want) << text;
        // Writing and reading once more must give an equal spread, which the comparison of keys
        // alone would not show.
        EXPECT_EQ(*json::from_text<Spread>(ordered(*s)), *s) << text;
    }
    EXPECT_TRUE(json::from_value<Spread>(P(cases[0].text))->allowShuffle);
}

TEST(Spread, ItemsRoundTripInStackingOrder) {
    Spread s;
    s.id = SpreadId(1);
    s.pages = {page_at(0, 300), page_at(300, 300)};
    // The ids are out of numeric order on purpose of the check: if reading sorted the items, 7
    // would no longer come first.
    for (std::uint64_t id : {7, 3, 9})
        s.items.push_back(make_shared_part<Item>(Item::new_(ItemId(id), LayerId(1), Shape::Rectangle, {})));
    auto back = json::from_text<Spread>(*json::to_file_text(s));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, s);  // equal items in other parts
    ASSERT_EQ(back->items.size(), 3u);
    EXPECT_EQ(back->items[0]->id, ItemId(7));
    EXPECT_EQ(back->items[2]->id, ItemId(9));
    EXPECT_EQ(back->page_at_x(450), 1u);
    // An item lies on the page under the centre of its bounds.
    const Item across = Item::new_(ItemId(4), LayerId(1), Shape::Rectangle, geom::shapes::rectangle({250, 0, 340, 9}));
    // The item spans 250 to 340, so its centre is 295 and falls on the first page, although its
    // right part lies beyond the page edge at 300.
    EXPECT_EQ(back->page_of(across), 0u);
    EXPECT_EQ(back->bounds().x1, 600);

    // Changes an item in the spread that was read back; s keeps its own, so the two are no longer
    // equal.
    make_mut(back->items[1]).name = "moved";
    EXPECT_NE(*back, s);
    Spread copy = s;
    EXPECT_TRUE(same_part(copy.items[0], s.items[0]));  // copying a spread shares its items
}

// Pages are set side by side in list order, except for a pair of a right page followed by a left
// one: there the left page goes to 0 and the right page to 400, the width of the left. With three
// pages the same start keeps list order, giving 0, 300 and 700.
TEST(Page, Placement) {
    using S = PageSide;
    struct Case {
        std::vector<std::pair<double, S>> pages;
        std::vector<double> xs;
    };
    const Case cases[] = {
        {{{300, S::Single}, {400, S::Single}, {200, S::Single}}, {0, 300, 700}},
        {{{300, S::Left}, {400, S::Right}}, {0, 300}},
        {{{300, S::Right}, {400, S::Left}}, {400, 0}},  // a right-to-left pair
        {{{300, S::Right}, {400, S::Left}, {200, S::Right}}, {0, 300, 700}},
        {{{300, S::Right}}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<Page> pages;
        for (auto [w, side] : c.pages) {
            pages.emplace_back();
            pages.back().width = w;
            // A starting value that appears in none of the expected results, so a page that place
            // skipped would show.
            pages.back().x = 99;
            pages.back().side = side;
        }
        page::place(pages);
        std::vector<double> xs;
        for (const Page& p : pages) xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs);
    }
}

}  // namespace
}  // namespace page_test
}  // namespace brivane::doc
