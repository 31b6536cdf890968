// Parent item overrides by command: override, remove, detach.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/cmd/overrides.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "json/record.h"

namespace overrides_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::params;

// The four numbers are x0, y0, x1, y1. ON_RIGHT starts 88 points into its page (700 - 612), and
// that 88 comes back wherever the copy goes to a page lying at x 0.
constexpr geom::Rect ON_LEFT{100, 100, 200, 200};   // on the parent's left page
constexpr geom::Rect ON_RIGHT{700, 100, 800, 200};  // on the parent's right page (x 612)

// Four facing pages under parent "A" (left page at x 0, right page at x 612): page 0 a right
// page alone, pages 1 and 2 a pair, page 3 a left page alone. The parent holds one box on each
// of its pages.
struct Overrides : ::testing::Test {
    Session s;
    // Points at the state of the session's active document. open() closes the old documents and
    // sets it anew, so a pointer or reference taken from it earlier must not be used after open().
    DocState* st = nullptr;
    // Ids of the two parent items, also set anew by each open().
    doc::ItemId left{}, right{};

    void SetUp() override { open(true); }

    // Replaces whatever the session holds with one new document. The boxes go in before the
    // document is handed to DocState, because from then on `st->doc` is shared as const and can
    // only be swapped, as change() does.
    void open(bool facing) {
        while (!s.docs.empty()) s.close_document(0);
        doc::NewDocument nd;
        nd.pages = 4;
        nd.facingPages = facing;
        doc::Document d = doc::Document::new_(nd);
        left = add(d, doc::SpreadRef::parent(0), ON_LEFT);
        right = add(d, doc::SpreadRef::parent(0), ON_RIGHT);
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    // Raises `nextId` before using it, so the new item's id differs from those given out before.
    // The result of the insertion is dereferenced unchecked: `at` must name a spread that exists.
    static doc::ItemId add(doc::Document& d, doc::SpreadRef at, geom::Rect r) {
        auto item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                    geom::shapes::rectangle(r));
        return *d.insert_item(at, std::move(item));
    }
    // Edits a clone and puts it in place of the shared const document, without running any
    // command. References got from d() or page() before the call still mean the old document, so
    // read them again afterwards.
    template <class F>
    void change(F&& f) {
        doc::Document d = st->doc->clone();
        f(d);
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    const doc::Document& d() const { return *st->doc; }
    // `index` counts within the spread, not the document: page 2 of the document is page(1, 1).
    const doc::Page& page(std::size_t spread, std::size_t index) const { return d().spreads[spread]->pages[index]; }
    // A failing command is recorded as a test failure and gives a null value, so the test itself
    // runs on.
    json::Value run(std::string_view id, const char* p) {
        auto r = s.execute(id, params(p));
        EXPECT_TRUE(r) << id << " " << p << ": " << (r ? "" : r.error().message());
        return r ? *r : json::Value();
    }
    std::vector<doc::ItemId> copies(const json::Value& result) const {
        std::vector<doc::ItemId> out;
        for (const json::Value& id : result["ids"]) out.emplace_back(id.get<std::uint64_t>());
        return out;
    }
    // Runs a command that must fail and checks that it left no trace, by comparing the document's
    // whole file text and the selection from before and after. If the command succeeds, "(ok)"
    // comes back, so the caller's comparison with a message fails too.
    std::string refused(std::string_view id, const char* p) {
        const std::string before = *json::to_file_text(d());
        const doc::Selection sel = st->selection;
        auto r = s.execute(id, params(p));
        EXPECT_FALSE(r) << id << " " << p;
        EXPECT_EQ(*json::to_file_text(d()), before) << id << " " << p;
        EXPECT_EQ(st->selection, sel) << id << " " << p;
        return r ? "(ok)" : r.error().message();
    }
};

TEST_F(Overrides, CopiesTheParentPageItemsOfEachSide) {
    struct Case {
        std::uint64_t page;
        std::size_t spread;
        // A pointer to member, read through `this` when the case is checked, names which of the
        // fixture's two ids is expected.
        doc::ItemId Overrides::*parent_item;
        geom::Rect at;  // where the copy lies
    };
    // A copy keeps its place relative to its page. For page 0 the right box goes from x 700 to 700
    // - 612 + 0 = 88; on page 2, itself at x 612, it stays at 700.
    const Case cases[] = {
        {0, 0, &Overrides::right, {88, 100, 188, 200}},   // right page at x 0
        {1, 1, &Overrides::left, ON_LEFT},                // left page at x 0
        {2, 1, &Overrides::right, ON_RIGHT},              // right page at x 612
        {3, 2, &Overrides::left, ON_LEFT},
    };
    for (const Case& c : cases) {
        const json::Value made = run("layout.overrideParentItems", fmt::format(R"({{"page": {}}})", c.page).c_str());
        const std::vector<doc::ItemId> ids = copies(made);
        ASSERT_EQ(ids.size(), 1u) << c.page;
        const doc::Item& copy = *d().item(ids[0]);
        EXPECT_EQ(copy.bounds(), c.at) << c.page;
        EXPECT_EQ(copy.overrides, this->*c.parent_item) << c.page;
        // The copy is added as the last item of the spread that holds the page.
        EXPECT_EQ(d().spreads[c.spread]->items.back()->id, ids[0]) << c.page;
        EXPECT_EQ(d().page_of_item(ids[0]), c.page);
        EXPECT_EQ(st->selection.items, ids);
        // Twice: nothing more to take over.
        EXPECT_EQ(run("layout.overrideParentItems", fmt::format(R"({{"page": {}}})", c.page).c_str()),
                  (json::Value{{"ids", json::Value::array()}}));
    }
    // A page's `overridden` list holds the ids of the parent items taken over, not those of the
    // copies.
    EXPECT_EQ(page(0, 0).overridden, std::vector{right});
    EXPECT_EQ(page(1, 0).overridden, std::vector{left});
    EXPECT_EQ(page(1, 1).overridden, std::vector{right});
    EXPECT_TRUE(d().check());
}

TEST_F(Overrides, FilterByIds) {
    struct Case {
        const char* p;
        std::size_t made;
    };
    // Page 1 is a left page: only the left parent item belongs on it.
    const std::string only_left = fmt::format(R"({{"page": 1, "ids": [{}]}})", left.value);
    // Neither an id from the parent's other page nor entries that are no valid id cause a refusal;
    // they simply match nothing.
    const std::string only_right = fmt::format(R"({{"page": 1, "ids": [{}, -1, "x"]}})", right.value);
    // The order matters, as all cases run on one document: the third takes the left item, which is
    // why the fourth finds nothing left on page 1.
    const Case cases[] = {
        {R"({"page": 1, "ids": []})", 0},
        {only_right.c_str(), 0},
        {only_left.c_str(), 1},
        {R"({"page": 1, "ids": null})", 0},  // no filter, and the left item is taken already
        {R"({"page": 2, "ids": null})", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(copies(run("layout.overrideParentItems", c.p)).size(), c.made) << c.p;
}

TEST_F(Overrides, OnePageParentGivesEveryItem) {
    open(false);
    // This box starts at x 1000, and it is copied all the same: with a parent of one page,
    // position does not decide what belongs to the page.
    change([&](doc::Document& x) { add(x, doc::SpreadRef::parent(0), {1000, 0, 1100, 50}); });
    const std::vector<doc::ItemId> ids = copies(run("layout.overrideParentItems", R"({"page": 2})"));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(d().item(ids[1])->bounds(), ON_RIGHT);
    EXPECT_EQ(d().item(ids[2])->bounds(), (geom::Rect{1000, 0, 1100, 50}));
}

TEST_F(Overrides, PageFromParamsOrSelection) {
    doc::ItemId on_page_3{};
    // Document spread 2 holds only page 3, so selecting this item stands for page 3.
    change([&](doc::Document& x) { on_page_3 = add(x, doc::SpreadRef::doc(2), {10, 10, 20, 20}); });
    const std::string bad = "invalid parameters for `layout.overrideParentItems`: ";
    EXPECT_EQ(refused("layout.overrideParentItems", R"({"page": 4})"), bad + "no page 4");
    EXPECT_EQ(refused("layout.removeOverrides", R"({"page": 9})"), "invalid parameters for `layout.removeOverrides`: no page 9");
    EXPECT_EQ(refused("layout.detachAll", R"({"page": 9})"), "invalid parameters for `layout.detachAll`: no page 9");

    struct Case {
        const char* p;
        bool select;
        std::uint64_t page;
    };
    // A value that is not a non-negative integer is passed over, not refused: 1.0 and "2" give the
    // selected item's page 3 rather than 1 or 2. With nothing selected the answer is page 0.
    const Case cases[] = {
        {R"({"page": 1.0})", true, 3},
        {R"({"page": -1})", false, 0},
        {R"({"page": "2"})", true, 3},
        {"[2]", false, 0},
    };
    for (const Case& c : cases) {
        st->selection = {};
        if (c.select) st->selection.items = {on_page_3};
        auto page = cmd::overrides::page_param(s, params(c.p), "x");
        ASSERT_TRUE(page) << c.p;
        EXPECT_EQ(*page, c.page) << c.p;
    }
    // A selected item on the parent spread lies on no page: page 0.
    st->selection.items = {left};
    EXPECT_EQ(cmd::overrides::page_param(s, params("{}"), "x"), 0u);
}

TEST_F(Overrides, PagesWithoutUsableParents) {
    const std::string refusal = "invalid parameters for `layout.overrideParentItems`: the page has no parent";
    change([](doc::Document& x) { doc::make_mut(x.spreads.mut(0)).pages[0].parent.reset(); });
    EXPECT_EQ(refused("layout.overrideParentItems", R"({"page": 0})"), refusal);
    change([](doc::Document& x) { doc::make_mut(x.spreads.mut(0)).pages[0].parent = doc::SpreadId{999999}; });
    EXPECT_EQ(refused("layout.overrideParentItems", R"({"page": 0})"), refusal);
    change([](doc::Document& x) {
        // The parent link must be valid again here, or the refusal would still come from the
        // unknown id and not from the parent having no pages.
        doc::make_mut(x.spreads.mut(0)).pages[0].parent = x.parents[0]->id;
        doc::make_mut(x.parents.mut(0)).pages.clear();
    });
    EXPECT_EQ(refused("layout.overrideParentItems", R"({"page": 0})"), refusal);
    // No usable parent gives nullopt, which differs from an empty list of items; a page number out
    // of range gives the same.
    EXPECT_EQ(cmd::overrides::parent_items(d(), 0), std::nullopt);
    EXPECT_EQ(cmd::overrides::parent_items(d(), 99), std::nullopt);
}

TEST_F(Overrides, DetachAndRemove) {
    const std::vector<doc::ItemId> on_1 = copies(run("layout.overrideParentItems", R"({"page": 1})"));
    const std::vector<doc::ItemId> on_2 = copies(run("layout.overrideParentItems", R"({"page": 2})"));
    ASSERT_EQ(on_1.size(), 1u);
    ASSERT_EQ(on_2.size(), 1u);

    // Removing on page 1 leaves page 2's copy; the selection loses only the deleted copy.
    st->selection.items = {on_1[0], on_2[0]};
    EXPECT_EQ(run("layout.removeOverrides", R"({"page": 1})"), (json::Value{{"removed", 1}}));
    EXPECT_EQ(d().item(on_1[0]), nullptr);
    EXPECT_NE(d().item(on_2[0]), nullptr);
    EXPECT_EQ(st->selection.items, std::vector{on_2[0]});
    EXPECT_TRUE(page(1, 0).overridden.empty());
    EXPECT_EQ(page(1, 1).overridden, std::vector{right});

    // Detached copies stay, as ordinary items, and are not taken over again.
    EXPECT_EQ(run("layout.detachAll", R"({"page": 2})"), (json::Value{{"detached", 1}}));
    EXPECT_EQ(d().item(on_2[0])->overrides, std::nullopt);
    // Detaching clears the copy's link but keeps the parent item in the page's list, and that
    // entry is what stops a second copy below.
    EXPECT_EQ(page(1, 1).overridden, std::vector{right});
    EXPECT_EQ(run("layout.overrideParentItems", R"({"page": 2})"), (json::Value{{"ids", json::Value::array()}}));
    EXPECT_EQ(run("layout.detachAll", R"({"page": 2})"), (json::Value{{"detached", 0}}));
    // Nothing is deleted, since the detached copy no longer counts as an override, yet the command
    // still empties the page's list and so frees the parent item.
    EXPECT_EQ(run("layout.removeOverrides", R"({"page": 2})"), (json::Value{{"removed", 0}}));
    EXPECT_NE(d().item(on_2[0]), nullptr);
    EXPECT_TRUE(page(1, 1).overridden.empty());
    // Free again: a new copy.
    EXPECT_EQ(copies(run("layout.overrideParentItems", R"({"page": 2})")).size(), 1u);
}

TEST_F(Overrides, CopyMovedToAnotherPageNoLongerCounts) {
    const std::vector<doc::ItemId> made = copies(run("layout.overrideParentItems", R"({"page": 1})"));
    ASSERT_EQ(made.size(), 1u);
    // `m[4]` is the horizontal shift: the copy goes from x 100–200 to 712–812, past the 612 where
    // page 2 begins. Both pages share spread 1, so only the copy's position has changed.
    change([&](doc::Document& x) { x.item_mut(made[0])->xf.m[4] += 612; });  // onto page 2
    EXPECT_EQ(cmd::overrides::overriding(d(), 1, *d().spreads[1]), std::vector<doc::ItemId>{});
    EXPECT_EQ(cmd::overrides::overriding(d(), 2, *d().spreads[1]), made);
    EXPECT_EQ(run("layout.detachAll", R"({"page": 1})"), (json::Value{{"detached", 0}}));
    EXPECT_EQ(run("layout.removeOverrides", R"({"page": 1})"), (json::Value{{"removed", 0}}));
    EXPECT_TRUE(page(1, 0).overridden.empty());
    // Page 2 removes the copy because it lies there now, although it was made for page 1 and page
    // 2 never took over the left item.
    EXPECT_EQ(run("layout.removeOverrides", R"({"page": 2})"), (json::Value{{"removed", 1}}));
}

TEST_F(Overrides, RemovingATextFrameCopyDropsItsStory) {
    change([](doc::Document& x) {
        (void)x.add_text_frame(doc::SpreadRef::parent(0), {50, 300, 150, 400}, x.layers.front().id, "parent text", {});
    });
    // Counted after the parent's text frame is added, so its own story is included and the copy's
    // story shows as exactly one more.
    const std::size_t stories = d().stories.size();
    const std::vector<doc::ItemId> made = copies(run("layout.overrideParentItems", R"({"page": 1})"));
    // The left box and the text frame at x 50–150 both lie on the parent's left page, hence two
    // copies, of which one brings a story.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(d().stories.size(), stories + 1);
    EXPECT_EQ(run("layout.removeOverrides", R"({"page": 1})"), (json::Value{{"removed", 2}}));
    EXPECT_EQ(d().stories.size(), stories);
    EXPECT_TRUE(d().check());
}

}  // namespace overrides_test
