// Page, spread and parent commands and sections, through `Session::execute`.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/attrs/numbering.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "fixture.h"
#include "page_fixture.h"
#include "json/record.h"

namespace layout_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::params;

// A new document: facing pages unless told otherwise, under parent "A".
doc::Document pages_doc(std::uint64_t pages, bool facing = true, std::uint32_t start = 1) {
    // The start number decides how facing pages pair up as well as how they are numbered: four
    // pages from 1 fall into spreads of 1, 2 and 1, while four pages from 2 make two full pairs,
    // as SpreadShuffle expects.
    doc::NewDocument nd;
    nd.pages = pages;
    nd.facingPages = facing;
    nd.startNumber = start;
    return doc::Document::new_(nd);
}

// Ids are read in document order, spread by spread. A page keeps its id when it moves to another
// spread, so comparing two of these lists tells new, deleted and moved pages apart.
std::vector<std::uint64_t> page_ids(const doc::Document& d) {
    std::vector<std::uint64_t> out;
    for (const auto& s : d.spreads)
        for (const doc::Page& p : s->pages) out.push_back(p.id.value);
    return out;
}

// A spread without pages counts as 0, so positions in the result match positions in `d.spreads`.
std::vector<std::size_t> spread_sizes(const doc::Document& d) {
    std::vector<std::size_t> out;
    for (const auto& s : d.spreads) out.push_back(s->pages.size());
    return out;
}

const doc::Page& page(const doc::Document& d, std::uint64_t index) {
    // locate_page turns an index, counted from 0 across the whole document, into a spread and a
    // place in it. Its result is dereferenced unchecked, so callers pass an index that exists. The
    // returned reference reaches into `d` and lasts no longer than that page does.
    const auto at = cmd::layout::locate_page(d, index);
    return d.spreads[at->spread]->pages[at->page];
}

// A session over one open document (the shared page fixture).
struct Layout : engine::testing::PageSession {};

// ---- parent references

TEST(ParentRef, SevenRules) {
    doc::Document d = pages_doc(1);
    // The code below indexes into this list, so the test stops here if the new document does not
    // hold exactly one parent.
    ASSERT_EQ(d.parents.size(), 1u);
    const doc::SpreadId a = d.parents[0]->id;
    const doc::SpreadId b = *d.add_parent("B", "Spare", 1, 12, {});
    // A spread without parent information first in the list: skipped, never matched.
    auto bare = doc::make_shared_part<doc::Spread>(*d.parents[1]);
    // The copy comes from B and would answer to B's name if it kept the parent information; the
    // new id below keeps it apart from B itself.
    bare->parent.reset();
    bare->id = doc::SpreadId{++d.nextId};
    d.parents.insert(d.parents.begin(), bare);
    const doc::SpreadId c = *d.add_parent("A-Parent", "x", 1, 12, {});  // a prefix that looks joined

    struct Case {
        const char* value;  // nullptr: the key is absent
        // True when the key is absent or holds neither a text nor null, which leaves the choice of
        // parent to the caller. False with an empty `spread` is a definite answer: no parent.
        bool fallback;
        std::optional<doc::SpreadId> spread;
    };
    // A text must equal either a prefix or the prefix and name joined by a dash, in the same case:
    // "a" and "A-" match nothing. With B named "Spare", both "B" and "B-Spare" give B. A text that
    // matches nothing yields no parent rather than the fallback.
    const Case cases[] = {
        {nullptr, true, {}},
        {"null", false, {}},
        {"3", true, {}},
        {"true", true, {}},
        {R"(["A"])", true, {}},
        {R"("[None]")", false, {}},
        {R"("A")", false, a},
        {R"("A-Parent")", false, a},  // A's joined form comes before C's prefix
        {R"("B")", false, b},
        {R"("B-Spare")", false, b},
        {R"("A-Parent-x")", false, c},
        {R"("Q")", false, {}},
        {R"("a")", false, {}},
        {R"("A-")", false, {}},
        {R"("")", false, {}},
    };
    for (const Case& k : cases) {
        // Absent is passed as a null pointer because a JSON null means something else: null asks
        // for no parent, an absent key falls back. `v` lives until the end of the loop pass, so
        // its address stays valid during the call.
        const json::Value v = k.value ? params(k.value) : json::Value();
        const auto got = cmd::layout::parent_ref(d.parents, k.value ? &v : nullptr);
        EXPECT_EQ(got.fallback, k.fallback) << (k.value ? k.value : "absent");
        EXPECT_EQ(got.spread, k.spread) << (k.value ? k.value : "absent");
    }
    // Without parent spreads every text names none.
    const json::Value text = "A";
    // No fallback here, because a text was given; there is just nothing for it to match.
    const auto none = cmd::layout::parent_ref({}, &text);
    EXPECT_FALSE(none.fallback);
    EXPECT_FALSE(none.spread);
}

// index_list drops unusable entries instead of refusing the list, and keeps order and repeats. In
// the fourth case 7 alone is left: 1e2 and 2.0 are whole in value but parse as floating-point
// numbers. A value that is not a list gives an empty result.
TEST(IndexList, KeepsNonNegativeIntegersInOrder) {
    struct Case {
        const char* value;
        std::vector<std::uint64_t> list;
    };
    // The largest unsigned 64-bit value is in the table because a detour through a signed integer
    // would turn it negative and drop it.
    const Case cases[] = {
        {"[]", {}},
        {"[3, 1, 3, 0]", {3, 1, 3, 0}},
        {R"([3, -1, 2.5, "4", null, true, 3, 0])", {3, 3, 0}},
        {R"([-1, 2.5, 1e2, 2.0, "4", null, [5], {"6": 6}, true, 7])", {7}},
        {"[18446744073709551615]", {18446744073709551615u}},
        {"5", {}},
        {R"({"pages": [1]})", {}},
        {"null", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(cmd::index_list(params(c.value)), c.list) << c.value;
    // Values built in C++ are signed integers: the non-negative ones count.
    json::Value built = json::Value::array();
    // nlohmann's parser stores non-negative literals as unsigned, while an `int` or `int64_t` from
    // C++ is stored as signed, so a reader testing for unsigned alone would lose the 4 and the 0.
    // The 4.0 is a float and is dropped, though it equals 4.
    for (const json::Value& v : {json::Value(std::int64_t{4}), json::Value(std::int64_t{-4}), json::Value(0), json::Value(4.0)})
        built.push_back(v);
    EXPECT_EQ(cmd::index_list(built), (std::vector<std::uint64_t>{4, 0}));
}

// ---- inserting, deleting, moving

TEST_F(Layout, InsertCountsPlacesAndParents) {
    struct Case {
        const char* p;
        std::uint64_t added;
        std::uint64_t at;     // the index of the first new page
        bool parent_a;        // the new pages apply parent "A"
        const char* said = nullptr;  // the answer's warning
    };
    // The document has pages 0 to 2. `after` is an index: 1 puts three new pages at 2 to 4, while
    // no `after`, or 99, which is past the end, appends at 3. Without a parent the new pages take
    // A; null, "[None]" and the unknown "Q" leave them with none. Parameters that are a list act
    // like an empty object.
    const Case cases[] = {
        {R"({})", 1, 3, true},
        {R"({"count": 0})", 1, 3, true, "`count` 0 taken as 1 (from 1 to 9999)"},
        {R"({"count": 3, "after": 1})", 3, 2, true},
        {R"({"count": 2, "after": 0})", 2, 1, true},
        {R"({"after": 99})", 1, 3, true},
        {R"({"parent": null})", 1, 3, false},
        {R"({"parent": "[None]"})", 1, 3, false},
        {R"({"parent": "Q"})", 1, 3, false},
        {R"({"parent": "A-Parent"})", 1, 3, true},
        {R"([1, 2])", 1, 3, true},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps the total at 3 plus the added pages and the undo
        // history at one step.
        open(pages_doc(3));
        const doc::SpreadId a = d().parents[0]->id;
        const std::vector<std::uint64_t> before = page_ids(d());
        json::Value answer = {{"pages", c.added}, {"total", 3 + c.added}};
        if (c.said) {
            answer["warnings"] = json::Value::array({c.said});
            // `key` is the message with empty braces, and `args` holds the texts that fill them in
            // turn: count, 0, 1, 1 and 9999 give "`count` 0 taken as 1 (from 1 to 9999)". Numbers
            // are passed as text too.
            answer["warningReasons"] = json::Value::array(
                {{{"args", {"count", "0", "1", "1", "9999"}}, {"key", "`{}` {} taken as {} (from {} to {})"}}});
        }
        // Whole texts are compared. The keys come out sorted, so the order in which `answer` was
        // filled has no effect.
        EXPECT_EQ(run("layout.pages.insert", c.p), answer.dump()) << c.p;
        const std::vector<std::uint64_t> after = page_ids(d());
        ASSERT_EQ(after.size(), 3 + c.added) << c.p;
        for (std::uint64_t i = 0; i < after.size(); ++i) {
            // The comparison below works both ways: indices in this range must hold ids not seen
            // before, and indices outside it must hold old ones. With count 2 after page 0,
            // indices 1 and 2 are new and 0, 3 and 4 are old.
            const bool fresh = i >= c.at && i < c.at + c.added;
            EXPECT_EQ(std::ranges::find(before, after[i]) == before.end(), fresh) << c.p << " page " << i;
            if (fresh) {
                EXPECT_EQ(page(d(), i).parent, c.parent_a ? std::optional(a) : std::nullopt) << c.p;
            }
        }
        EXPECT_EQ(st->history.undo.size(), 1u);
    }
    // A place or a parent of another kind is refused by name, and nothing is inserted.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"count": 3, "after": 1e0})", "`after` must be a whole number, 0 or more"},
        {R"({"after": -1})", "`after` must be a whole number, 0 or more"},
        {R"({"parent": 3})", "`parent` must be a text"},
    };
    // `1e0` equals 1 but is written as a float, so it is refused like -1. An `after` past the end
    // is another matter: it is accepted and appends.
    for (const auto& [p, why] : refusals) {
        open(pages_doc(3));
        EXPECT_EQ(refused("layout.pages.insert", p), std::string("invalid parameters for `layout.pages.insert`: ") + why)
            << p;
        EXPECT_EQ(page_ids(d()).size(), 3u) << p;
    }
}

TEST_F(Layout, InsertLimitsTheCount) {
    open(pages_doc(1, false));
    // The limit applies to the pages added by one call and not to the total: 20000 becomes 9999,
    // and with the page already there the document ends at 10000.
    EXPECT_EQ(run("layout.pages.insert", R"({"count": 20000})"),
              R"j({"pages":9999,"total":10000,"warningReasons":[)j" + std::string(R"j({"args":["count","20000","9999","1","9999"],"key":"`{}` {} taken as {} (from {} to {})"})j") +
                  R"j(],"warnings":["`count` 20000 taken as 9999 (from 1 to 9999)"]})j");
}

TEST_F(Layout, InsertWithoutParentSpreads) {
    doc::Document doc = pages_doc(2);
    // The pages' references to A go together with A itself; otherwise they would name a parent
    // that the document no longer holds.
    doc.parents.clear();
    doc.spreads.for_each_mut([](doc::Shared<doc::Spread>& s) {
        for (doc::Page& p : doc::make_mut(s).pages) p.parent.reset();
    });
    open(std::move(doc));
    // The default parent has nothing to resolve to here; the insertion still goes through and
    // leaves the new page without one.
    EXPECT_EQ(run("layout.pages.insert", R"({})"), R"({"pages":1,"total":3})");
    EXPECT_EQ(page(d(), 2).parent, std::nullopt);
}

TEST_F(Layout, DeleteCountsEveryEntryAndPrunesTheSelection) {
    open(pages_doc(3, false));
    // The entries are counted before they are looked up: three entries against three pages are
    // refused, though the first list names one page and the second none.
    EXPECT_EQ(refused("layout.pages.delete", R"({"pages": [0, 0, 0]})"), "a document needs at least one page");
    EXPECT_EQ(refused("layout.pages.delete", R"({"pages": [7, 8, 9]})"), "a document needs at least one page");

    // A box on each page and a text frame on page 1; all selected, with text in the frame.
    doc::ItemId boxes[3];
    doc::StoryId story;
    doc::ItemId frame;
    change([&](doc::Document& x) {
        for (std::uint64_t i = 0; i < 3; ++i) boxes[i] = add_box(x, i);
        // Single-sided spreads hold one page each, so spread 1 is page 1 and the frame goes when
        // that page is deleted. The result pairs the frame's id with the id of the story made for
        // "words".
        auto made = x.add_text_frame(doc::SpreadRef::doc(1), {300, 300, 400, 400}, x.layers.front().id, "words", {});
        frame = made->first;
        story = made->second;
    });
    st->selection.items = {boxes[0], boxes[1], frame, boxes[2]};
    // This selection points at both the story and the frame that the last deletion removes, so it
    // has to be dropped with them.
    st->selection.text = doc::TextSel{story, 0, 2, frame, std::nullopt};
    const std::vector<std::uint64_t> ids = page_ids(d());

    // No `pages` key deletes nothing and succeeds; a value that is not a list is refused. Both
    // must leave the page ids as they were.
    EXPECT_EQ(run("layout.pages.delete", R"({})"), "null");
    EXPECT_EQ(refused("layout.pages.delete", R"({"pages": "1"})"),
              "invalid parameters for `layout.pages.delete`: `pages` must be a list");
    EXPECT_EQ(page_ids(d()), ids);
    // Only pages the document has not: nothing deleted, no undo step, and the answer says so.
    const std::size_t steps = st->history.undo.size();
    // Index 7 is reported as page 8, because the warning counts pages from 1 while the parameter
    // counts from 0.
    EXPECT_EQ(run("layout.pages.delete", R"({"pages": [7]})"),
              R"({"warningReasons":[{"args":["8"],"key":"no page {} in the document: nothing deleted there"}],)"
              R"("warnings":["no page 8 in the document: nothing deleted there"]})");
    EXPECT_EQ(page_ids(d()), ids);
    EXPECT_EQ(st->history.undo.size(), steps);
    // -1 and 0.5 are dropped before the entries are counted: the four given would be too many for
    // three pages, the two left are not. Of those, 1 is deleted and 7 earns the warning.
    EXPECT_EQ(run("layout.pages.delete", R"({"pages": [1, 7, -1, 0.5]})"),
              R"({"warningReasons":[{"args":["8"],"key":"no page {} in the document: nothing deleted there"}],)"
              R"("warnings":["no page 8 in the document: nothing deleted there"]})");
    EXPECT_EQ(page_ids(d()), (std::vector{ids[0], ids[2]}));
    // The boxes on the remaining pages stay selected in their old order. The box and the frame of
    // page 1 leave the selection, and the story goes with its frame.
    EXPECT_EQ(st->selection.items, (std::vector{boxes[0], boxes[2]}));
    EXPECT_FALSE(st->selection.text);
    EXPECT_EQ(d().story(story), nullptr);
}

TEST_F(Layout, MovePages) {
    open(pages_doc(5, false));
    const std::vector<std::uint64_t> ids = page_ids(d());
    EXPECT_EQ(refused("layout.pages.move", R"({"to": 1})"), "invalid parameters for `layout.pages.move`: missing from");
    EXPECT_EQ(refused("layout.pages.move", R"({"from": 1.0, "to": 1})"),
              "invalid parameters for `layout.pages.move`: `from` must be one of the kinds text, id, […]");
    EXPECT_EQ(refused("layout.pages.move", R"({"from": 1, "to": "2"})"),
              "invalid parameters for `layout.pages.move`: `to` must be a whole number, 0 or more");
    EXPECT_EQ(refused("layout.pages.move", R"({"from": 1})"), "invalid parameters for `layout.pages.move`: missing to");
    // Both ends must exist: five pages have indices 0 to 4. Unlike the deletion warning, this
    // message repeats the index as given.
    EXPECT_EQ(refused("layout.pages.move", R"({"from": 0, "to": 9})"), "no such page 9");
    EXPECT_EQ(refused("layout.pages.move", R"({"from": 12, "to": 2})"), "no such page 12");
    EXPECT_EQ(run("layout.pages.move", R"({"from": 3, "to": 3})"), "null");
    EXPECT_EQ(page_ids(d()), ids);
    // `to` is the index the page has after the move, not a gap between old pages: page 0 sent to 2
    // ends up behind old pages 1 and 2.
    EXPECT_EQ(run("layout.pages.move", R"({"from": 0, "to": 2})"), R"({"overhanging":[],"pages":[2],"was":[0]})");
    EXPECT_EQ(page_ids(d()), (std::vector{ids[1], ids[2], ids[0], ids[3], ids[4]}));
}

// Several pages at once, by index, list or range of page positions, in a facing document of eight
// pages whose pairs each hold a picture across the spine: the answer says where the pages were
// and are, and names the pictures a move leaves half on the pasteboard.
TEST_F(Layout, MovePageRanges) {
    struct Case {
        const char* params;
        std::vector<std::size_t> order;  // page positions before, in their new order
        std::string answer;              // with "{12}" for the picture across pages 2 and 3
    };
    // Text counts pages from 1 and lists count from 0, so "4-5" moves 3 and 4, while [2, 1] moves
    // 1 and 2, in document order and not in list order. `to` is the index wanted for the first
    // moved page, pulled back when the group would not fit: two pages sent to 7 in a document of
    // eight land on 6 and 7.
    const Case cases[] = {
        {R"({"from": "4-5", "to": 5})", {0, 1, 2, 5, 6, 3, 4, 7}, R"({"overhanging":[],"pages":[5,6],"was":[3,4]})"},
        {R"({"from": [2, 1], "to": 0})", {1, 2, 0, 3, 4, 5, 6, 7}, R"({"overhanging":[{12}],"pages":[0,1],"was":[1,2]})"},
        {R"({"from": "4-5,8", "to": 1})", {0, 3, 4, 7, 1, 2, 5, 6},
         R"({"overhanging":[{12},{56}],"pages":[1,2,3],"was":[3,4,7]})"},
        {R"({"from": "2-3", "to": 7})", {0, 3, 4, 5, 6, 7, 1, 2}, R"({"overhanging":[{12}],"pages":[6,7],"was":[1,2]})"},
    };
    for (const Case& c : cases) {
        open(pages_doc(8));
        // After page 0 the pairs are indices 1-2, 3-4 and 5-6, in spreads 1 to 3. `wide[0]` stays
        // unused, as page 0 has its spread to itself.
        doc::ItemId wide[4];
        change([&](doc::Document& x) {
            for (std::size_t s = 1; s <= 3; ++s) {
                const std::vector<doc::Page>& pages = x.spreads[s]->pages;
                // The box starts 20 inside the left page's outer edge and ends 20 short of the
                // right page's, so it crosses the spine and lies on both pages.
                wide[s] = add_box(x, s, {pages[0].x + 20, 100, pages[1].x + pages[1].width - 20, 200});
            }
        });
        const std::vector<std::uint64_t> ids = page_ids(d());
        std::string answer = c.answer;
        // The ids exist once the boxes are made, so the table carries marks that are filled in
        // here. A mark names the two page indices under a picture and is 4 characters long. Moving
        // 3, 4 and 7 to index 1 gives the order 0, 3, 4, 7, 1, 2, 5, 6: pair 3-4 stays whole,
        // while pairs 1-2 and 5-6 are split, so two pictures overhang.
        for (const auto& [mark, s] : {std::pair{"{12}", 1}, std::pair{"{34}", 2}, std::pair{"{56}", 3}})
            if (const auto at = answer.find(mark); at != std::string::npos)
                answer.replace(at, 4, std::to_string(wide[s].value));
        EXPECT_EQ(run("layout.pages.move", c.params), answer) << c.params;
        std::vector<std::uint64_t> order;
        for (const std::size_t i : c.order) order.push_back(ids[i]);
        EXPECT_EQ(page_ids(d()), order) << c.params;
    }
    // Text counts from 1, so 8 is the last page and 9 is refused. A bad entry in a list refuses
    // the whole move here, where a deletion ignores it.
    EXPECT_EQ(refused("layout.pages.move", R"({"from": "9", "to": 0})"),
              "invalid parameters for `layout.pages.move`: page 9 does not exist");
    EXPECT_EQ(refused("layout.pages.move", R"({"from": "4-x", "to": 0})"),
              "invalid parameters for `layout.pages.move`: bad page range `4-x`");
    EXPECT_EQ(refused("layout.pages.move", R"({"from": [1, -1], "to": 0})"),
              "invalid parameters for `layout.pages.move`: bad page -1");
}

TEST_F(Layout, ApplyParent) {
    open(pages_doc(3));
    const doc::SpreadId a = d().parents[0]->id;
    // The whole list is checked before a page changes: page 0 exists, yet it keeps A because 99
    // does not.
    EXPECT_EQ(refused("layout.pages.applyParent", R"({"pages": [0, 99]})"), "no such page 99");
    EXPECT_EQ(page(d(), 0).parent, a);
    // An absent `parent` takes the parent away, unlike in an insertion, where the new pages take
    // A.
    EXPECT_EQ(run("layout.pages.applyParent", R"({"pages": [0]})"), "null");
    EXPECT_EQ(page(d(), 0).parent, std::nullopt);
    EXPECT_EQ(page(d(), 1).parent, a);
    // An unknown name is no error: it clears the parent, as an absent one does.
    EXPECT_EQ(run("layout.pages.applyParent", R"({"pages": [0, 2], "parent": "Q"})"), "null");
    EXPECT_EQ(page(d(), 2).parent, std::nullopt);
    EXPECT_EQ(run("layout.pages.applyParent", R"({"pages": [0], "parent": "A-Parent"})"), "null");
    EXPECT_EQ(page(d(), 0).parent, a);
}

// ---- duplicating spreads

// The bounds of the top-level items of each document spread, back to front.
std::vector<std::vector<geom::Rect>> item_boxes(const doc::Document& d) {
    std::vector<std::vector<geom::Rect>> out;
    for (const auto& s : d.spreads) {
        // A spread without items gets an entry too, so the lists line up with the spreads in
        // comparisons.
        out.emplace_back();
        for (const auto& item : s->items) out.back().push_back(item->bounds());
    }
    return out;
}

TEST_F(Layout, DuplicateSpreadPlacesCopiesOnTheMatchingNewPages) {
    using Boxes = std::vector<std::vector<geom::Rect>>;
    // `right` is `left` shifted by 612, the distance from the left page of a pair to the right
    // one, so an item copied from one side to the other lands exactly on the other rectangle.
    const geom::Rect left{100, 100, 200, 200}, right{712, 100, 812, 200};
    struct Case {
        const char* name;
        doc::Document doc;
        std::uint64_t spread;
        std::vector<geom::Rect> items;  // on that spread
        std::vector<std::size_t> sizes;  // pages per spread afterwards
        Boxes boxes;                     // afterwards
    };
    // The new pages go in right after the duplicated spread and the pages behind them regroup. In
    // "three facing, first" the copy of page 0 becomes the left half of the next pair and the old
    // pages move up by one: sizes 1, 2 become 1, 2, 1.
    Case cases[] = {
        // The new page joins the duplicated page's spread, to its right.
        {"four facing, last", pages_doc(4), 2, {left}, {1, 2, 2}, {{}, {}, {left, right}}},
        {"two facing, last", pages_doc(2), 1, {left}, {1, 2}, {{}, {left, right}}},
        // Odd facing: a pair copied onto the next pair, each copy on its own side.
        {"three facing, pair", pages_doc(3), 1, {left, right}, {1, 2, 2}, {{}, {left, right}, {left, right}}},
        {"three facing, first", pages_doc(3), 0, {left}, {1, 2, 1}, {{left}, {left}, {}}},
        {"single-sided", pages_doc(2, false), 0, {left}, {1, 1, 1}, {{left}, {left}, {}}},
    };
    for (Case& c : cases) {
        // Moves the document out of the table, which is why the array is not const; the case's
        // other members are still read afterwards.
        open(std::move(c.doc));
        change([&](doc::Document& x) {
            for (const geom::Rect& r : c.items) add_box(x, c.spread, r);
        });
        EXPECT_EQ(run("layout.pages.duplicateSpread", fmt::format(R"({{"spread": {}}})", c.spread).c_str()), "null")
            << c.name;
        EXPECT_EQ(spread_sizes(d()), c.sizes) << c.name;
        EXPECT_EQ(item_boxes(d()), c.boxes) << c.name;
        EXPECT_TRUE(d().check()) << c.name;
    }
}

TEST_F(Layout, DuplicateSpreadCopiesParentsAndStories) {
    open(pages_doc(1, false));
    doc::ItemId frame;
    change([&](doc::Document& x) {
        frame = x.add_text_frame(doc::SpreadRef::doc(0), {50, 50, 150, 150}, x.layers.front().id, "words", {})->first;
    });
    const std::size_t stories = d().stories.size();
    // Without `spread` the command takes spread 0.
    EXPECT_EQ(run("layout.pages.duplicateSpread", "{}"), "null");
    ASSERT_EQ(d().spreads.size(), 2u);
    EXPECT_EQ(page(d(), 1).parent, page(d(), 0).parent);
    ASSERT_EQ(d().spreads[1]->items.size(), 1u);
    // The copied frame gets an id of its own, and the story count below grows by one: the copy has
    // its own text instead of sharing the original's story.
    EXPECT_NE(d().spreads[1]->items[0]->id, frame);
    EXPECT_EQ(d().stories.size(), stories + 1);
    EXPECT_TRUE(d().check());
}

TEST_F(Layout, DuplicateSpreadRefusals) {
    doc::Document doc = pages_doc(2, false);
    // Opens a copy, so `doc` can still be changed and opened again below.
    open(doc);
    EXPECT_EQ(refused("layout.pages.duplicateSpread", R"({"spread": 99})"),
              "invalid parameters for `layout.pages.duplicateSpread`: no such spread");
    // A last spread without pages has no page after it to copy onto.
    auto empty = doc::make_shared_part<doc::Spread>();
    empty->id = doc::SpreadId{++doc.nextId};
    doc.spreads.push_back(empty);
    add_box(doc, 2);
    open(std::move(doc));
    // Spread 2 exists and holds a box, so it passes the check that refused 99; the command fails
    // later, when it has no page to insert after, and says so in another message.
    EXPECT_EQ(refused("layout.pages.duplicateSpread", R"({"spread": 2})"),
              "invalid parameters for `layout.pages.duplicateSpread`: insert failed");
}

// ---- parent spreads

TEST_F(Layout, NewParents) {
    open(pages_doc(2));
    change([](doc::Document& x) {
        // The first page gets settings unlike the defaults tested further down, so the loop below
        // can tell values copied from this page from built-in ones.
        doc::Page& first = doc::make_mut(x.spreads.mut(0)).pages[0];
        first.margins = {10, 20, 30, 40};
        first.columns.count = 3;
        first.columns.gutter = 7;
    });
    const json::Value b = json::Value::parse(run("layout.parents.new", "{}"));
    // The document's own parent uses A, so B is the next free letter, and C the one after it.
    EXPECT_EQ(b["prefix"], "B");
    // A prefix that is no text is refused by name; none takes the next free letter.
    EXPECT_EQ(refused("layout.parents.new", R"({"prefix": 5})"),
              "invalid parameters for `layout.parents.new`: `prefix` must be a text");
    EXPECT_EQ(run("layout.parents.new", "{}").find(R"("prefix":"C")") != std::string::npos, true);
    // A prefix that is given is taken as it is: "A" is accepted though a parent with that prefix
    // exists.
    EXPECT_EQ(json::Value::parse(run("layout.parents.new", R"({"prefix": "A", "name": "Second"})"))["prefix"], "A");
    // The document's own parent and three new ones; the refused call added none. New parents go to
    // the end of the list, so `parents[1]` is the first one made and carries the id returned in
    // `b`.
    ASSERT_EQ(d().parents.size(), 4u);
    const doc::Spread& made = *d().parents[1];
    EXPECT_EQ(made.id.value, b["id"].get<std::uint64_t>());
    EXPECT_EQ(made.parent->name, "Parent");
    EXPECT_EQ(d().parents[3]->parent->name, "Second");
    ASSERT_EQ(made.pages.size(), 2u);
    for (const doc::Page& p : made.pages) {
        EXPECT_EQ(p.margins, (doc::Margins{10, 20, 30, 40}));
        EXPECT_EQ(p.columns.count, 3u);
        EXPECT_EQ(p.columns.gutter, 7);
    }
    // A facing document gets a left and a right parent page.
    EXPECT_EQ(made.pages[0].side, doc::PageSide::Left);
    EXPECT_EQ(made.pages[1].side, doc::PageSide::Right);

    // Without pages: 36 points all round, one column, a 12-point gutter; single-sided: one page.
    doc::Document bare = pages_doc(1, false);
    // With no spreads there is no first page to copy margins and columns from, so the defaults
    // apply. Parent A remains, which makes B the next free prefix.
    bare.spreads.clear();
    open(std::move(bare));
    EXPECT_EQ(json::Value::parse(run("layout.parents.new", R"({"name": ""})"))["prefix"], "B");
    const doc::Spread& plain = *d().parents.back();
    ASSERT_EQ(plain.pages.size(), 1u);
    EXPECT_EQ(plain.pages[0].margins, (doc::Margins{36, 36, 36, 36}));
    EXPECT_EQ(plain.pages[0].columns.count, 1u);
    EXPECT_EQ(plain.pages[0].columns.gutter, 12);
    EXPECT_EQ(plain.parent->name, "");
}

TEST_F(Layout, EditParentsIsStateOnly) {
    doc::Document doc = pages_doc(1);
    const doc::ItemId box = add_box(doc);
    open(std::move(doc));
    struct Case {
        const char* p;
        bool shown;
    };
    // The cases run on one session and follow from each other. Without `on` the view switches to
    // the opposite; with it the given state is set. Two empty calls give true and then false, and
    // the final null acts like an empty object and turns false into true.
    const Case cases[] = {{"{}", true}, {"{}", false}, {R"({"on": true})", true}, {R"({"on": true})", true},
                          {R"({"on": false})", false}, {R"({"on": false})", false}, {"null", true}};
    for (const Case& c : cases) {
        // Selected anew each time, because the command clears the selection even when the view
        // does not change.
        st->selection.items = {box};
        st->selection.key = box;
        const std::uint64_t version = st->version;
        const DocPtr before = st->doc;
        EXPECT_EQ(run("layout.parents.edit", c.p), "null") << c.p;
        EXPECT_EQ(st->show_parents, c.shown) << c.p;
        EXPECT_EQ(st->selection, doc::Selection{}) << c.p;
        // The version rises by one also when `on` repeats the present state, while the document
        // pointer and the undo history stay as they were.
        EXPECT_EQ(st->version, version + 1) << c.p;
        EXPECT_EQ(st->doc, before) << c.p;
        EXPECT_TRUE(st->history.undo.empty()) << c.p;
    }
    EXPECT_EQ(refused("layout.parents.edit", R"({"on": "no"})"),
              "invalid parameters for `layout.parents.edit`: `on` must be true or false");
}

// ---- spreads

TEST_F(Layout, PagesJoinSpreadsUpToTen) {
    open(pages_doc(11, false));
    // `page` counts from 1 here and `spread` from 0, so page 0 is treated as no page at all.
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"page": 0, "spread": 0})"),
              "invalid parameters for `layout.pages.toSpread`: missing page");
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"spread": 0})"),
              "invalid parameters for `layout.pages.toSpread`: missing page");
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"page": 1})"),
              "invalid parameters for `layout.pages.toSpread`: missing spread");
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"page": 2, "spread": -1})"),
              "invalid parameters for `layout.pages.toSpread`: `spread` must be a whole number, 0 or more");
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"page": "2", "spread": 0})"),
              "invalid parameters for `layout.pages.toSpread`: `page` must be a whole number, 0 or more");
    // Page 12 is index 11, and the message gives the index.
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"page": 12, "spread": 0})"), "no such page 11");
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"page": 2, "spread": 11})"), "no spread 11");

    // Pages 2 to 10 join spread 0, each removing its own spread.
    for (std::uint64_t n = 2; n <= 10; ++n)
        EXPECT_EQ(run("layout.pages.toSpread", fmt::format(R"({{"page": {}, "spread": 0}})", n).c_str()),
                  fmt::format(R"({{"spreads":{}}})", 12 - n));
    // Each join empties one spread: after page 2 there are 10 of the 11 left, after page 10 there
    // are 2. Page 11 keeps its own.
    EXPECT_EQ(spread_sizes(d()), (std::vector<std::size_t>{10, 1}));
    // Joining turns shuffling off for the spread; with it on, a later regrouping would split the
    // ten pages of this single-sided document again.
    EXPECT_FALSE(d().spreads[0]->allowShuffle);
    EXPECT_EQ(refused("layout.pages.toSpread", R"({"page": 11, "spread": 0})"), "a spread holds at most 10 pages");
    // A page already in the spread changes nothing.
    EXPECT_EQ(run("layout.pages.toSpread", R"({"page": 3, "spread": 0})"), R"({"spreads":2})");
    EXPECT_EQ(spread_sizes(d()), (std::vector<std::size_t>{10, 1}));
}

TEST_F(Layout, SpreadShuffle) {
    // Numbered from 2: spreads of pages (0, 1) and (2, 3).
    open(pages_doc(4, true, 2));
    // The checks below rely on two full pairs; the even start number puts page 0 on the left.
    ASSERT_EQ(spread_sizes(d()), (std::vector<std::size_t>{2, 2}));
    const std::vector<std::uint64_t> ids = page_ids(d());
    EXPECT_EQ(refused("layout.spreadShuffle", R"({"spread": 2})"),
              "invalid parameters for `layout.spreadShuffle`: no such spread");
    // Turning shuffling off leaves the present grouping alone; it takes effect at the next
    // insertion.
    EXPECT_EQ(run("layout.spreadShuffle", R"({"spread": 1, "allow": false})"), "null");
    EXPECT_FALSE(d().spreads[1]->allowShuffle);
    EXPECT_EQ(page_ids(d()), ids);
    // The new page goes between the pairs. With shuffling on it would take ids[2] as its partner;
    // because spread 1 is held together, the new page stands alone and the pair moves whole to
    // index 2.
    EXPECT_EQ(run("layout.pages.insert", R"({"after": 1})"), R"({"pages":1,"total":5})");
    ASSERT_EQ(d().spreads.size(), 3u);
    ASSERT_EQ(d().spreads[2]->pages.size(), 2u);
    EXPECT_EQ(d().spreads[2]->pages[0].id.value, ids[2]);
    EXPECT_EQ(d().spreads[2]->pages[1].id.value, ids[3]);
    // Allowed again ("allow" defaults to true): the pages regroup.
    EXPECT_EQ(refused("layout.spreadShuffle", R"({"spread": 2, "allow": "no"})"),
              "invalid parameters for `layout.spreadShuffle`: `allow` must be true or false");
    EXPECT_EQ(run("layout.spreadShuffle", R"({"spread": 2})"), "null");
    EXPECT_TRUE(d().spreads.back()->allowShuffle);
    // From spreads of 2, 1 and 2 pages, the five pages pair up again from the front as 2, 2 and 1.
    EXPECT_EQ(spread_sizes(d()), (std::vector<std::size_t>{2, 2, 1}));
}

TEST_F(Layout, RotateSpreadView) {
    doc::Document doc = pages_doc(3);
    auto empty = doc::make_shared_part<doc::Spread>();
    empty->id = doc::SpreadId{++doc.nextId};
    doc.spreads.push_back(empty);
    open(std::move(doc));
    EXPECT_EQ(refused("layout.rotateSpreadView", R"({"spread": 9})"),
              "invalid parameters for `layout.rotateSpreadView`: no such spread");
    // Three facing pages fill spreads 0 and 1, so index 2 is the spread without pages. The
    // rotation is kept on a page, and here there is none to hold it.
    EXPECT_EQ(refused("layout.rotateSpreadView", R"({"spread": 2})"),
              "invalid parameters for `layout.rotateSpreadView`: empty spread");
    struct Case {
        // Quarter turns stored on the spread's first page before the command, while `rotation` is
        // the answer in degrees.
        std::uint8_t from;
        const char* angle;
        int rotation;
    };
    // An angle is rounded down to quarter turns and added to the present turn, modulo a full one.
    // 135 counts as 90; -45 counts as -90 and gives 270; -359 counts as -360, so a view at one
    // quarter turn stays at 90. An angle of 0 does not add: it resets the view, so 3 becomes 0.
    const Case cases[] = {
        {0, "-90", 270},
        {3, "0", 0},
        {0, "45", 0},
        {0, "-45", 270},
        {0, "135", 90},
        {2, "90", 270},
        {0, "180", 180},
        {1, "-180", 3 * 90},
        {0, "-360", 0},
        {1, "360", 1 * 90},
        {1, "-359", 1 * 90},
    };
    for (const Case& c : cases) {
        change([&](doc::Document& x) {
            doc::make_mut(x.spreads.mut(1)).pages[0].viewRotation = c.from;
        });
        const std::string p = fmt::format(R"({{"spread": 1, "angle": {}}})", c.angle);
        EXPECT_EQ(run("layout.rotateSpreadView", p.c_str()), fmt::format(R"({{"rotation":{}}})", c.rotation)) << p;
        // The turn is kept on the first page of the spread; the second stays at 0.
        EXPECT_EQ(d().spreads[1]->pages[1].viewRotation, 0) << p;
    }
    // An angle is whole degrees within a turn each way: anything else is refused by name, and
    // the spread keeps its turn.
    const std::string range = "invalid parameters for `layout.rotateSpreadView`: `angle` must be a whole number from "
                              "-360 to 360";
    // 90.0 is a float and refused despite its value. The last two lie at the ends of the signed
    // and unsigned 64-bit ranges, where a narrowing conversion before the range check could give a
    // number that passes.
    for (const char* angle : {"90.0", R"("x")", "true", "-361", "361", "-9223372036854775808", "18446744073709551615"}) {
        const std::string p = fmt::format(R"({{"spread": 1, "angle": {}}})", angle);
        EXPECT_EQ(refused("layout.rotateSpreadView", p), range) << p;
        // One quarter turn is left over from the last case above, 1 with -359.
        EXPECT_EQ(d().spreads[1]->pages[0].viewRotation, 1) << p;
    }
    // No angle: a quarter turn on spread 0.
    EXPECT_EQ(run("layout.rotateSpreadView", "{}"), R"({"rotation":90})");
    EXPECT_EQ(d().spreads[0]->pages[0].viewRotation, 1);
}

// ---- sections

TEST_F(Layout, Sections) {
    open(pages_doc(4, false));
    const std::string bad = "invalid parameters for `layout.section`: ";
    struct Case {
        const char* p;
        std::string result;  // compact JSON, or the error message
    };
    // Taken from the record reader itself, so the command must pass that message on unchanged
    // behind its own prefix.
    const std::string style_error = bad + json::from_value<doc::NumberStyle>(json::Value("roman")).error().message();
    const std::string names_1_to_4 = R"({"names":["1","2","3","4"]})";
    const std::string start_range = "`startNumber` must be a whole number from 1 to 4294967295, or null";
    // Page 1 keeps the first section's style. Pages 2 to 4 are formatted with their running
    // numbers, because the new section has no start number and continues the count.
    const std::string symbols = json::Value{{"names",
                                             {"1", doc::format(doc::NumberStyle::Symbols, 2),
                                              doc::format(doc::NumberStyle::Symbols, 3),
                                              doc::format(doc::NumberStyle::Symbols, 4)}}}
                                    .dump();
    // The cases run in order on one document and build on each other. A section from page 3 with
    // no start number goes on counting, giving iii and iv; with 7 it gives 7 and 8. In the last
    // case page 1 still has its prefix and letters when its start becomes 5, so it reads A-E; the
    // section at page 2 continues the count without a prefix as F, G and H.
    const Case cases[] = {
        {"{}", bad + "missing page"},
        // A page is a whole number: a text or a float is refused by name.
        {R"({"page": "2"})", bad + "`page` must be a whole number, 0 or more"},
        {R"({"page": 2.0})", bad + "`page` must be a whole number, 0 or more"},
        {R"({"page": 0})", bad + "no page 0"},
        {R"({"page": 5})", bad + "no page 5"},
        {R"({"page": 3, "style": "upperRoman", "startNumber": 1})", R"({"names":["1","2","I","II"]})"},
        {R"({"page": 3, "remove": true})", "null"},
        {R"({"page": 1})", names_1_to_4},
        // A start number is a whole number from 1 to the largest page number, or null.
        {R"({"page": 3, "startNumber": 0})", bad + start_range},
        {R"({"page": 3, "startNumber": 3.0})", bad + start_range},
        {R"({"page": 3, "startNumber": "7"})", bad + start_range},
        {R"({"page": 4, "startNumber": 4294967296})", bad + start_range},
        {R"({"page": 3, "startNumber": null})", names_1_to_4},
        {R"({"page": 3, "startNumber": 7})", R"({"names":["1","2","7","8"]})"},
        {R"({"page": 3, "startNumber": 1})", R"({"names":["1","2","1","2"]})"},
        {R"({"page": 3, "startNumber": null})", names_1_to_4},
        {R"({"page": 4, "startNumber": 4294967295})", R"({"names":["1","2","3","4294967295"]})"},
        {R"({"page": 4, "remove": "yes"})", bad + "`remove` must be true or false"},
        {R"({"page": 4, "remove": true})", "null"},
        {R"({"page": 3, "prefix": "A-", "includePrefix": true, "startNumber": 5})", R"({"names":["1","2","A-5","A-6"]})"},
        // Another page's section is replaced whole: prefix, inclusion and start number go.
        {R"({"page": 3, "style": "lowerRoman"})", R"({"names":["1","2","iii","iv"]})"},
        {R"({"page": 3, "remove": true})", "null"},
        {R"({"page": 2, "style": "roman"})", style_error},
        {R"({"page": 2, "style": 3})",
         bad + "`style` must be one of arabic, upperRoman, lowerRoman, upperLetters, lowerLetters"},
        {R"({"page": 2, "style": "symbols"})", symbols},
        {R"({"page": 2, "style": {"upperLetters": null}})", R"({"names":["1","B","C","D"]})"},
        // The first page's section is edited in place and never removed.
        {R"({"page": 1, "prefix": "A-", "includePrefix": true, "marker": "m"})",
         R"({"names":["A-1","B","C","D"]})"},
        {R"({"page": 1, "includePrefix": "no"})", bad + "`includePrefix` must be true or false"},
        {R"({"page": 1, "prefix": 4})", bad + "`prefix` must be a text"},
        {R"({"page": 1, "style": "upperLetters"})", R"({"names":["A-A","B","C","D"]})"},
        {R"({"page": 1, "remove": true, "startNumber": 5})", R"({"names":["A-E","F","G","H"]})"},
    };
    for (const Case& c : cases) {
        // The shared error prefix marks the rows that must be refused; the other rows hold the
        // command's answer.
        if (c.result.starts_with(bad))
            EXPECT_EQ(refused("layout.section", c.p), c.result) << c.p;
        else
            EXPECT_EQ(run("layout.section", c.p), c.result) << c.p;
    }
    // Left are the first page's section, which outlasted its removal, and the one from page 2.
    // `start` is a page index from 0, not the page number.
    ASSERT_EQ(d().sections.size(), 2u);
    EXPECT_EQ(d().sections[0].start, 0u);
    // The marker was set three edits earlier: an edit of the first section keeps what it does not
    // name.
    EXPECT_EQ(d().sections[0].marker, "m");
    EXPECT_EQ(d().sections[0].startNumber, 5u);
    EXPECT_EQ(d().sections[1].start, 1u);
    EXPECT_EQ(d().sections[1].style, doc::NumberStyle::UpperLetters);
}

TEST_F(Layout, EveryCommandNeedsADocument) {
    const char* ids[] = {"layout.pages.insert",  "layout.rotateSpreadView", "layout.pages.delete",
                         "layout.pages.move",    "layout.pages.duplicateSpread", "layout.pages.applyParent",
                         "layout.parents.new",   "layout.parents.edit",     "layout.pages.toSpread",
                         "layout.spreadShuffle", "layout.section"};
    for (const char* id : ids) {
        // The object carries keys that several of the commands require, so that the closed
        // document, and not a parameter, is the reason for the refusal.
        auto r = s.execute(id, params(R"({"from": 0, "to": 1, "page": 1, "spread": 0})"));
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error().message(), "command `" + std::string(id) + "` is not available right now: no document open")
            << id;
    }
}

}  // namespace layout_test
