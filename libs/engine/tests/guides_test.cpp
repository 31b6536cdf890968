// Ruler guide commands through `Session::execute`, and the grid arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/guides.h"
#include "engine/session.h"
#include "fixture.h"
#include "page_fixture.h"

namespace guides_test {

using namespace brivane;
using namespace brivane::engine;

// One spread of two 612 × 792 pages at x 0 and 612, margins 36.
doc::Document two_pages() {
    doc::Document d = engine::testing::document();
    // Gets a spread that may be written to, in place of the shared constant one.
    doc::Spread& spread = doc::make_mut(d.spreads.mut(0));
    // A copy, not a reference: adding to the list of pages could move its elements. Size and
    // margins come along with it, so only the id and the place need changing.
    doc::Page second = spread.pages[0];
    // A page needs an id of its own, or the two pages could not be told apart.
    second.id = doc::PageId{++d.nextId};
    // Equal to the width of the first page, so the pages touch and an x of 700 falls on the
    // second.
    second.x = 612;
    spread.pages.push_back(second);
    return d;
}

// The guides' positions in index order, which lets one comparison check both values and numbering.
std::vector<double> positions(const doc::Page& page) {
    std::vector<double> out;
    for (const doc::Guide& g : page.guides) out.push_back(g.position);
    return out;
}

struct Guides : engine::testing::PageSession {
    void SetUp() override { open(two_pages()); }
    // The page comes before the spread in the arguments. The reference belongs to the current
    // document, so the tests call this again after each command.
    const doc::Page& page(std::size_t p, std::size_t spread = 0) const { return d().spreads[spread]->pages[p]; }
};

TEST(GridPositions, CellsAndGutters) {
    struct Case {
        std::uint32_t count;
        double start, end, gutter;
        std::vector<double> want;
    };
    // Three cells over 300 with gutters of 12 are (300 - 24) / 3 = 92 wide, which puts guides at
    // 92 and 104, then 196 and 208. With no gutter the two edges coincide and give one guide. At
    // -6 the cells are 104 wide and overlap, and only their ends are marked: 104, then 98 + 104 =
    // 202. One cell or none has no inner edge. The values come out whole, so exact comparison
    // works.
    const Case cases[] = {
        {3, 0, 300, 12, {92, 104, 196, 208}},
        {3, 0, 300, 0, {100, 200}},
        {3, 0, 300, -6, {104, 202}},
        {2, 18, 576, 12, {291, 303}},
        {1, 0, 300, 12, {}},
        {0, 0, 300, 12, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmd::guides::grid_positions(c.count, c.start, c.end, c.gutter), c.want) << c.count << " " << c.gutter;
}

TEST_F(Guides, AddPicksThePageUnderTheGuide) {
    struct Case {
        const char* params;
        const char* answer;
        bool spread = false;
    };
    // The cases add to the same two pages, so each index counts the guides already on its page. A
    // vertical guide is placed by its position, a horizontal one by the x in at, or on page 0
    // without it. Position -50 goes to page 0 and 2000 to page 1, the nearest ones, even with an
    // at of 10. A spread guide at 2000 goes to page 0, and a page given outright wins over the
    // position.
    const Case cases[] = {
        {R"({"orientation": "vertical", "position": 700})", R"({"index":0,"page":1})"},
        {R"({"orientation": "horizontal", "position": 100, "at": 650})", R"({"index":1,"page":1})"},
        {R"({"orientation": "horizontal", "position": 100})", R"({"index":0,"page":0})"},
        {R"({"orientation": "vertical", "position": -50})", R"({"index":1,"page":0})"},
        {R"({"orientation": "vertical", "position": 2000, "at": 10})", R"({"index":2,"page":1})"},
        {R"({"orientation": "vertical", "position": 2000, "spreadGuide": true})", R"({"index":2,"page":0})", true},
        {R"({"orientation": "vertical", "position": 5, "page": 1, "spreadGuide": false})", R"({"index":3,"page":1})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("guide.add", c.params), c.answer) << c.params;
        // The answer itself is used as the address, which shows that it leads to the guide just
        // added.
        const auto answer = json::Value::parse(c.answer);
        const doc::Guide& g = page(answer["page"].get<std::size_t>()).guides[answer["index"].get<std::size_t>()];
        EXPECT_EQ(g.spread, c.spread) << c.params;
        EXPECT_EQ(g.layer, d().layers.front().id) << c.params;
        EXPECT_FALSE(g.locked || g.liquid) << c.params;
    }
    // The first guide on page 0 came from the third case, as the two before it went to page 1.
    EXPECT_EQ(page(0).guides[0].orientation, doc::Orientation::Horizontal);
    EXPECT_EQ(page(1).guides[0].position, 700.0);

    // Parent spreads take guides the same way.
    EXPECT_EQ(run("guide.add", R"({"orientation": "vertical", "position": 1, "spread": {"kind": "parent", "index": 0}})"),
              R"({"index":0,"page":0})");
    // The guide is stored on the parent's own page, so the index began again at 0 and page 0 of
    // the document still has three.
    EXPECT_EQ(d().parents[0]->pages[0].guides.size(), 1u);

    // Without an active layer a guide has none.
    change([](doc::Document& doc) { doc.layers.clear(); });
    // Clearing the layers alone would leave the state still holding the id of a layer that is
    // gone.
    st->active_layer.reset();
    EXPECT_EQ(run("guide.add", R"({"orientation": "vertical", "position": 3})"), R"({"index":3,"page":0})");
    // The guide is added all the same. Its layer is optional, and MoveAndDeleteOnlyEditableGuides
    // shows that such a guide can be edited.
    EXPECT_EQ(page(0).guides.back().layer, std::nullopt);
}

TEST_F(Guides, AddRefusals) {
    // Only the end of each message is listed, since the beginning is the same for all. Names must
    // match in case, a number in quotes is not converted, and 1 does not pass for true. A page
    // that does not exist is refused even for a spread guide, which would not need one.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"orientation": "Vertical", "position": 1})", "orientation: horizontal|vertical"},
        {R"({"position": 1})", "orientation: horizontal|vertical"},
        {R"({"orientation": "vertical", "position": "1"})", "`position` must be a number"},
        {R"({"orientation": "vertical", "position": 5, "page": 1, "spreadGuide": 1})", "`spreadGuide` must be true or false"},
        {R"({"orientation": "vertical", "position": 1, "spread": 1})", "no such spread"},
        {R"({"orientation": "vertical", "position": 1, "spread": {"kind": "parent", "index": 4}})", "no such spread"},
        {R"({"orientation": "vertical", "position": 1, "page": 5})", "no such page"},
        {R"({"orientation": "vertical", "position": 1, "page": 2, "spreadGuide": true})", "no such page"},
    };
    for (const auto& [p, message] : cases)
        EXPECT_EQ(refused("guide.add", p), std::string("invalid parameters for `guide.add`: ") + message) << p;
}

TEST_F(Guides, MoveAndDeleteOnlyEditableGuides) {
    // Page 0 holds one guide per case of the editable matrix.
    doc::LayerId hidden, locked, no_guides;
    // The layers and guides are built directly in the document because guide.add gives a guide the
    // active layer and leaves it unlocked, so it could not produce these cases.
    change([&](doc::Document& doc) {
        // The id is copied before more layers are added, as that may move the list's elements.
        const doc::LayerId plain = doc.layers.front().id;
        // Each of the three layers below differs from an editable one in what its case needs. The
        // second is visible and shows guides, so only its lock can cause the refusal.
        const auto layer = [&](bool visible, bool lock, bool show) {
            doc::Layer l;
            l.id = doc::LayerId{++doc.nextId};
            l.visible = visible;
            l.locked = lock;
            l.showGuides = show;
            doc.layers.push_back(l);
            return l.id;
        };
        hidden = layer(false, false, true);
        locked = layer(true, true, true);
        no_guides = layer(true, false, false);
        auto& guides = doc::make_mut(doc.spreads.mut(0)).pages[0].guides;
        const auto guide = [&](std::optional<doc::LayerId> on, bool lock) {
            doc::Guide g;
            g.orientation = doc::Orientation::Vertical;
            // The position equals the index, so after moves and deletions the number still tells
            // which guide is which.
            g.position = static_cast<double>(guides.size());
            g.layer = on;
            g.locked = lock;
            guides.push_back(g);
        };
        guide(plain, true);                 // 0: the guide locked
        guide(hidden, false);               // 1: its layer hidden
        guide(locked, false);               // 2: its layer locked
        guide(no_guides, false);            // 3: its layer shows no guides
        guide(doc::LayerId{999}, false);    // 4: a layer that is gone
        guide(std::nullopt, false);         // 5: no layer
        guide(plain, false);                // 6: a plain guide
    });
    const std::string refusal = "the guide or its layer is locked or hidden";
    // Guides 0 to 3 are refused for both commands, each for a different reason but with the same
    // message.
    for (int i = 0; i < 4; ++i) {
        const std::string move = fmt::format(R"({{"page": 0, "index": {}, "position": 50}})", i);
        const std::string del = fmt::format(R"({{"page": 0, "index": {}}})", i);
        EXPECT_EQ(refused("guide.move", move.c_str()), "invalid parameters for `guide.move`: " + refusal) << i;
        EXPECT_EQ(refused("guide.delete", del.c_str()), "invalid parameters for `guide.delete`: " + refusal) << i;
    }
    // A layer that is gone or was never set does not block a guide. Guides 4 to 6 move to 104, 105
    // and 106, and the doubled braces in the format become single ones in the JSON.
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(run("guide.move", fmt::format(R"({{"page": 0, "index": {}, "position": {}}})", i, 100 + i)), "null");
    EXPECT_EQ(positions(page(0)), (std::vector<double>{0, 1, 2, 3, 104, 105, 106}));
    // Moving changes the position only: the id of the missing layer is kept, not cleared or
    // replaced.
    EXPECT_EQ(page(0).guides[4].layer, doc::LayerId{999});

    // There are seven guides on page 0, so index 7 is the first one past the end. A wrong spread,
    // page or index all give the same message here, unlike guide.add, which names the part that is
    // wrong.
    const std::pair<const char*, const char*> move_cases[] = {
        {R"({"index": 0, "position": 1})", "missing page"},
        {R"({"page": -1, "index": 0, "position": 1})", "`page` must be a whole number, 0 or more"},
        {R"({"page": 0, "position": 1})", "missing index"},
        {R"({"page": 0, "index": "0", "position": 1})", "`index` must be a whole number, 0 or more"},
        {R"({"page": 0, "index": 6})", "missing position"},
        {R"({"page": 0, "index": 7, "position": 1})", "no such guide"},
        {R"({"page": 2, "index": 0, "position": 1})", "no such guide"},
        {R"({"spread": 1, "page": 0, "index": 0, "position": 1})", "no such guide"},
        {R"({"spread": {"kind": "parent", "index": 0}, "page": 0, "index": 0, "position": 1})", "no such guide"},
    };
    for (const auto& [p, message] : move_cases)
        EXPECT_EQ(refused("guide.move", p), std::string("invalid parameters for `guide.move`: ") + message) << p;
    EXPECT_EQ(refused("guide.delete", R"({"page": 0})"), "invalid parameters for `guide.delete`: missing index");
    // Page 1 exists but has no guides yet, so even index 0 is refused.
    EXPECT_EQ(refused("guide.delete", R"({"page": 1, "index": 0})"), "invalid parameters for `guide.delete`: no such guide");

    // Deleting renumbers the guides after it; deleting all takes locked guides too.
    EXPECT_EQ(run("guide.delete", R"({"page": 0, "index": 5})"), "null");
    // The guide at 106 has moved from index 6 to 5. Several guides deleted by index should
    // therefore go from the highest down.
    EXPECT_EQ(positions(page(0)), (std::vector<double>{0, 1, 2, 3, 104, 106}));
    EXPECT_EQ(run("guide.add", R"({"orientation": "vertical", "position": 700})"), R"({"index":0,"page":1})");
    // Six guides are left on page 0 and one was just added on page 1, which makes 7. The four that
    // guide.delete refused are among them.
    EXPECT_EQ(run("guide.deleteAll", "{}"), R"({"deleted":7})");
    EXPECT_TRUE(page(0).guides.empty() && page(1).guides.empty());
    // Having nothing to delete is not an error, but a spread that does not exist is.
    EXPECT_EQ(run("guide.deleteAll", "{}"), R"({"deleted":0})");
    EXPECT_EQ(refused("guide.deleteAll", R"({"spread": 3})"), "invalid parameters for `guide.deleteAll`: no such spread");
}

TEST_F(Guides, ListGivesTheAddressesTheOthersTake) {
    EXPECT_EQ(run("guide.list", "{}"), "[]");
    // The guide for page 0 is added last on purpose: the list below starts with it, so the order
    // is by page and then by index, not by age.
    for (const char* p : {R"({"orientation": "vertical", "position": 1, "page": 1})",
                          R"({"orientation": "horizontal", "position": 2, "page": 1, "spreadGuide": true})",
                          R"({"orientation": "vertical", "position": 3, "page": 0})"})
        ASSERT_NE(run("guide.add", p).find("index"), std::string::npos);
    // The page and index that guide.add gave, used as an address by another command.
    EXPECT_EQ(run("guide.move", R"({"page": 1, "index": 1, "position": 9})"), "null");
    EXPECT_EQ(page(1).guides[1].position, 9.0);
    EXPECT_EQ(run("guide.list", R"({"spread": {"kind": "parent", "index": 0}})"), "[]");
    for (const char* p : {R"({"spread": 1})", R"({"spread": {"kind": "parent", "index": 1}})",
                          R"({"spread": {"kind": "doc", "index": 9}})"})
        EXPECT_EQ(refused("guide.list", p), "invalid parameters for `guide.list`: no such spread") << p;

    // A position that is not a number, built in memory, lists as null.
    change([](doc::Document& doc) {
        // JSON has no way to write this value, so a command's parameters could not bring it in and
        // it has to be set in the document directly.
        doc::make_mut(doc.spreads.mut(0)).pages[1].guides[0].position = std::numeric_limits<double>::quiet_NaN();
    });
    // A spread of -1 is not refused as 1 is above: the answer covers the guides of the document's
    // only spread. The spread field in each row tells whether the guide is a spread guide and is
    // not an index.
    EXPECT_EQ(run("guide.list", R"({"spread": -1})"),
              R"([{"index":0,"orientation":"vertical","page":0,"position":3.0,"spread":false},)"
              R"({"index":0,"orientation":"vertical","page":1,"position":null,"spread":false},)"
              R"({"index":1,"orientation":"horizontal","page":1,"position":9.0,"spread":true}])");
}

}  // namespace guides_test
