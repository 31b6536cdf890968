// Document setup and page sizes through `Session::execute`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/cmd/layout.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "page_fixture.h"

namespace setup_test {

using namespace brivane;
using namespace brivane::engine;

doc::ItemId rect_item(doc::Document& d, geom::Rect r, std::size_t spread = 0) {
    doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                     geom::shapes::rectangle(r));
    return *d.insert_item(doc::SpreadRef::doc(spread), std::move(item));
}

const doc::Page& page(const doc::Document& d, std::uint64_t index) {
    const auto at = cmd::layout::locate_page(d, index);
    return d.spreads[at->spread]->pages[at->page];
}

void expect_rect(const geom::Rect& got, const geom::Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
    EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
    EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
    EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

doc::Document sized(std::uint64_t pages, double width, double height, bool facing = false) {
    doc::NewDocument nd;
    nd.pages = pages;
    nd.width = width;
    nd.height = height;
    nd.facingPages = facing;
    return doc::Document::new_(nd);
}

struct Setup : engine::testing::PageSession {
    json::Value setup(const std::string& p) { return json::Value::parse(run("layout.documentSetup", p)); }
};

TEST_F(Setup, QueryAndSettings) {
    open(engine::testing::document(3));
    const std::string plain =
        R"({"binding":"leftToRight","bleed":[0.0,0.0,0.0,0.0],"facingPages":false,"height":792.0,"intent":"print",)"
        R"("pages":3,"slug":[0.0,0.0,0.0,0.0],"startPage":1,"width":612.0})";
    EXPECT_EQ(run("layout.documentSetup", "{}"), plain);
    EXPECT_EQ(run("layout.documentSetup", "null"), plain);
    EXPECT_TRUE(st->history.undo.empty());

    struct Case {
        const char* params;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {R"({"bleed": -3})", "bleed", "[0.0,0.0,0.0,0.0]"},
        {R"({"bleed": [1, 2, 3, 4]})", "bleed", "[1.0,2.0,3.0,4.0]"},
        {R"({"bleed": [1, 2, 3]})", "bleed", "[1.0,2.0,3.0,4.0]"},
        {R"({"bleed": [1, 2, "x", 4]})", "bleed", "[1.0,2.0,3.0,4.0]"},
        {R"({"slug": [1, 2, 3, -4]})", "slug", "[1.0,2.0,3.0,0.0]"},
        {R"({"binding": "rightToLeft"})", "binding", R"("rightToLeft")"},
        {R"({"binding": "RightToLeft"})", "binding", R"("leftToRight")"},
        {R"({"intent": "web"})", "intent", R"("web")"},
        {R"({"intent": "tv"})", "intent", R"("web")"},
        {R"({"intent": {"mobile": null}})", "intent", R"("web")"},
        {R"({"facingPages": true})", "facingPages", "true"},
        {R"({"startPage": 7})", "startPage", "7"},
        // The last of the three pages takes the largest number; one more would wrap (refused, in
        // the limits table).
        {R"({"startPage": 4294967293})", "startPage", "4294967293"},
        {R"({"width": 500})", "width", "500.0"},
        {R"({"height": 1})", "height", "1.0"},
        {R"({"width": 1})", "width", "1.0"},
    };
    // Margins that leave room on a page one point wide or high, the parent's too.
    change([](doc::Document& doc) {
        for (auto* list : {&doc.spreads, &doc.parents})
            list->for_each_mut([](doc::Shared<doc::Spread>& s) {
                for (doc::Page& p : doc::make_mut(s).pages) p.margins = {};
            });
    });
    for (const Case& c : cases) {
        const json::Value got = setup(c.params);
        EXPECT_EQ(got[c.key].dump(), c.value) << c.params;
    }
    // A binding that is no name, facing pages that are no yes or no, or a first page number below 1,
    // with a fraction or as a text, is refused, naming it.
    EXPECT_EQ(run("layout.documentSetup", R"({"binding": true})"),
              "invalid parameters for `layout.documentSetup`: `binding` must be one of leftToRight, rightToLeft");
    EXPECT_EQ(run("layout.documentSetup", R"({"facingPages": 0})"),
              "invalid parameters for `layout.documentSetup`: `facingPages` must be true or false");
    EXPECT_EQ(setup("{}")["facingPages"], true) << "a refusal leaves the pages facing";
    // A page of no size, or past the longest side a page takes, is refused by its side's name.
    for (const auto& [side, name] : {std::pair{R"({"height": 0})", "height"}, {R"({"width": -5})", "width"},
                                      {R"({"width": -0.0})", "width"}, {R"({"height": 15553})", "height"}})
        EXPECT_EQ(run("layout.documentSetup", side),
                  fmt::format("invalid parameters for `layout.documentSetup`: `{}` must be between 1 and 15552", name))
            << side;
    for (const char* start : {R"({"startPage": 0})", R"({"startPage": 2.5})", R"({"startPage": "2"})"})
        EXPECT_EQ(run("layout.documentSetup", start),
                  "invalid parameters for `layout.documentSetup`: `startPage` must be a whole number from 1 to "
                  "4294967295")
            << start;
    // Every page took the default size, the parent pages too.
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(page(d(), i).width, 1.0);
    EXPECT_EQ(d().parents[0]->pages[0].height, 1.0);

    // A start page with no section at page 0 makes one.
    change([](doc::Document& doc) { doc.sections.clear(); });
    EXPECT_EQ(setup(R"({"startPage": 3})")["startPage"], 3);
    ASSERT_EQ(d().sections.size(), 1u);
    EXPECT_EQ(d().sections[0].start, 0u);
}

TEST_F(Setup, PageCountAndSize) {
    struct Case {
        std::uint64_t pages;
        const char* params;
        std::uint64_t want;
    };
    const Case cases[] = {
        {3, R"({"pages": 0})", 1},
        {3, R"({"pages": 5})", 5},
        {5, R"({"pages": 2})", 2},
        {2, R"({"pages": 2})", 2},
    };
    for (const Case& c : cases) {
        open(engine::testing::document(c.pages));
        std::vector<doc::PageId> ids;
        for (std::uint64_t i = 0; i < c.pages; ++i) ids.push_back(page(d(), i).id);
        change([&](doc::Document& doc) {
            const doc::SpreadId other = *doc.add_parent("B", "Other", 1, 12, {});
            const auto at = cmd::layout::locate_page(doc, c.pages - 1);
            doc::make_mut(doc.spreads.mut(at->spread)).pages[at->page].parent = other;
        });
        EXPECT_EQ(setup(c.params)["pages"], c.want) << c.params;
        for (std::uint64_t i = 0; i < std::min(c.want, c.pages); ++i) EXPECT_EQ(page(d(), i).id, ids[i]) << c.params;
        for (std::uint64_t i = c.pages; i < c.want; ++i)
            EXPECT_EQ(page(d(), i).parent, d().parents[1]->id) << c.params;
    }

    // A page of its own size takes the default size again.
    open(engine::testing::document(2));
    change([](doc::Document& doc) { doc::make_mut(doc.spreads.mut(1)).pages[0].width = 300; });
    EXPECT_EQ(setup(R"({"width": 500})")["width"], 500.0);
    for (std::uint64_t i = 0; i < 2; ++i) {
        EXPECT_EQ(page(d(), i).width, 500.0);
        EXPECT_EQ(page(d(), i).height, 792.0);
    }
    EXPECT_EQ(d().parents[0]->pages[0].width, 500.0);
}

TEST_F(Setup, ObjectsFollowLiquidRulesOrMargins) {
    // A liquid page keeps its objects where its rule says.
    open(sized(1, 600, 800));
    doc::ItemId item;
    change([&](doc::Document& doc) { item = rect_item(doc, {250, 350, 350, 450}); });
    EXPECT_EQ(run("liquid.pageRule", R"({"rule": "scale"})"), R"({"pages":1})");
    setup(R"({"width": 300})");
    expect_rect(d().item(item)->bounds(), {125, 375, 175, 425}, "scale");

    // A page regrouped into a facing spread: its rule acts on its own objects, found by the
    // page's move. Page 2 of 3 stands at x 300 of the second spread afterwards.
    open(sized(3, 600, 800));
    change([&](doc::Document& doc) {
        item = rect_item(doc, {250, 350, 350, 450}, 2);
        doc::make_mut(doc.spreads.mut(2)).pages[0].liquid = doc::LiquidRule::ReCenter;
    });
    setup(R"({"facingPages": true, "width": 300})");
    ASSERT_EQ(d().spreads.size(), 2u);
    EXPECT_EQ(d().spreads[1]->pages[1].x, 300.0);
    expect_rect(d().item(item)->bounds(), {400, 350, 500, 450}, "regrouped");

    // With "adjustLayout" the margins decide; the rule "off" keeps objects at their places.
    open(sized(1, 612, 792));
    change([&](doc::Document& doc) { item = rect_item(doc, {36, 36, 576, 756}); });
    setup(R"({"width": 312, "adjustLayout": true})");
    expect_rect(d().item(item)->bounds(), {36, 36, 276, 756}, "adjusted");
    setup(R"({"width": 612})");
    expect_rect(d().item(item)->bounds(), {36, 36, 276, 756}, "off");
    EXPECT_EQ(st->history.undo.size(), 2u);
}

TEST_F(Setup, PageSize) {
    open(sized(3, 612, 792, true));  // a right page, then a spread of a left and a right page
    doc::ItemId on_left, on_right;
    change([&](doc::Document& doc) {
        on_left = rect_item(doc, {100, 100, 200, 200}, 1);
        on_right = rect_item(doc, {700, 100, 800, 200}, 1);
        doc::Page& left = doc::make_mut(doc.spreads.mut(1)).pages[0];
        doc::Guide g;
        g.orientation = doc::Orientation::Vertical;
        g.position = 50;
        left.guides.push_back(g);
        g.orientation = doc::Orientation::Horizontal;
        left.guides.push_back(g);
    });
    // Widening the right page moves nothing; the same page twice shifts nothing the second time.
    EXPECT_EQ(run("layout.pageSize", R"({"pages": [3, 3], "width": 700})"), R"({"pages":2})");
    EXPECT_EQ(d().spreads[1]->pages[0].x, 0.0);
    EXPECT_EQ(d().spreads[1]->pages[1].x, 612.0);
    expect_rect(d().item(on_right)->bounds(), {700, 100, 800, 200}, "widened right page");

    // A left page grows on its outer side: it moves left with its objects and vertical guides.
    EXPECT_EQ(run("layout.pageSize", R"({"pages": [2], "width": 650})"), R"({"pages":1})");
    const doc::Spread& spread = *d().spreads[1];
    EXPECT_EQ(spread.pages[0].x, -38.0);
    EXPECT_EQ(spread.pages[0].width, 650.0);
    EXPECT_EQ(spread.pages[1].x, 612.0);
    expect_rect(d().item(on_left)->bounds(), {62, 100, 162, 200}, "left page's object");
    expect_rect(d().item(on_right)->bounds(), {700, 100, 800, 200}, "right page's object");
    EXPECT_EQ(spread.pages[0].guides[0].position, 12.0);
    EXPECT_EQ(spread.pages[0].guides[1].position, 50.0);
    EXPECT_EQ(d().settings->pageWidth, 612.0);

    EXPECT_EQ(run("layout.pageSize", R"({"pages": [1], "preset": "a4", "width": 10})"), R"({"pages":1})");
    EXPECT_NEAR(page(d(), 0).width, 595.2756, 1e-4);
    EXPECT_NEAR(page(d(), 0).height, 841.8898, 1e-4);
    // (Margins that leave room on so small a page.)
    EXPECT_EQ(run("layout.marginsAndColumns", R"({"pages": [0], "margins": 0})"), "null");
    EXPECT_EQ(run("layout.pageSize", R"({"pages": [1], "width": 0, "height": -3})"),
              R"x({"pages":1,"warningReasons":[)x" + std::string(R"x({"args":["width","0","1","1","15552"],"key":"`{}` {} taken as {} (from {} to {})"},{"args":["height","-3","1","1","15552"],"key":"`{}` {} taken as {} (from {} to {})"})x") +
                  R"x(],"warnings":["`width` 0 taken as 1 (from 1 to 15552)","`height` -3 taken as 1 (from 1 to 15552)"]})x");
    EXPECT_EQ(page(d(), 0).width, 1.0);
    EXPECT_EQ(page(d(), 0).height, 1.0);

    // Without a size the spread is still laid out again, and objects follow their pages.
    change([](doc::Document& doc) { doc::make_mut(doc.spreads.mut(1)).pages[1].x = 700; });
    EXPECT_EQ(run("layout.pageSize", R"({"pages": [2]})"), R"({"pages":1})");
    EXPECT_EQ(d().spreads[1]->pages[0].x, 0.0);
    EXPECT_EQ(d().spreads[1]->pages[1].x, 650.0);
    expect_rect(d().item(on_left)->bounds(), {100, 100, 200, 200}, "re-laid left page");
    expect_rect(d().item(on_right)->bounds(), {650, 100, 750, 200}, "re-laid right page");

    const std::pair<const char*, const char*> refusals[] = {
        {R"({"pages": []})", "give `pages` (1-based)"},
        {R"({"pages": [0]})", "give `pages` (1-based)"},
        {R"({"pages": [1, 4]})", "give `pages` (1-based)"},
        {R"({"width": 5})", "give `pages` (1-based)"},
        {R"({"pages": [1], "preset": "A6"})", "no preset `A6`"},
        {R"({"pages": [1], "preset": "web 1920 x 1080"})", "no preset `web 1920 x 1080`"},
    };
    for (const auto& [p, message] : refusals)
        EXPECT_EQ(refused("layout.pageSize", p), std::string("invalid parameters for `layout.pageSize`: ") + message) << p;
}

// The presets against their standards: ISO 216 A and B sizes in millimetres, the ANSI sizes in
// inches.
TEST_F(Setup, PresetSizes) {
    constexpr double MM = 72.0 / 25.4;
    struct Case {
        const char* name;
        double width, height;  // points
    };
    const Case cases[] = {
        {"letter", 8.5 * 72, 11 * 72},   {"LEGAL", 8.5 * 72, 14 * 72},  {"Tabloid", 11 * 72, 17 * 72},
        {"letter - half", 5.5 * 72, 8.5 * 72}, {"a3", 297 * MM, 420 * MM}, {"A4", 210 * MM, 297 * MM},
        {"a5", 148 * MM, 210 * MM},      {"b5", 176 * MM, 250 * MM},   {"Web 1920 × 1080", 1920, 1080},
        {"TABLET 1024 × 1366", 1024, 1366},
    };
    open(engine::testing::document());
    for (const Case& c : cases) {
        const std::string p = fmt::format(R"({{"pages": [1], "preset": "{}"}})", c.name);
        EXPECT_EQ(run("layout.pageSize", p), R"({"pages":1})") << c.name;
        EXPECT_NEAR(page(d(), 0).width, c.width, 1e-9) << c.name;
        EXPECT_NEAR(page(d(), 0).height, c.height, 1e-9) << c.name;
    }
    // Only ASCII letters fold: the "×" of the screen sizes must be that character.
    EXPECT_EQ(refused("layout.pageSize", R"({"pages": [1], "preset": "Web 1920 X 1080"})"),
              "invalid parameters for `layout.pageSize`: no preset `Web 1920 X 1080`");
}

}  // namespace setup_test
