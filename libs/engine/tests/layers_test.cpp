// Layer commands through `Session::execute`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "page_fixture.h"

namespace layers_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::params;

// A rectangle on `layer`, on top of the spread `at`.
doc::ItemId put(doc::Document& d, doc::LayerId layer, doc::SpreadRef at = doc::SpreadRef::doc(0),
                geom::Rect r = {10, 10, 50, 50}) {
    // The counter is raised before use, so `nextId` stays the last id handed out, the same rule
    // the test of `layer.new` checks.
    const doc::ItemId id{++d.nextId};
    // The result is dereferenced unchecked, so the insertion has to succeed. That includes a layer
    // id the document does not hold, which one case of the `layer.deleteUnused` test depends on.
    return *d.insert_item(at, doc::Item::new_(id, layer, doc::Shape::Rectangle, geom::shapes::rectangle(r)));
}

// Appends a layer at the bottom of the list; gives its id.
doc::LayerId add_layer(doc::Document& d, std::string name) {
    doc::Layer layer;
    layer.id = doc::LayerId{++d.nextId};
    layer.name = std::move(name);
    // This is the opposite end from `layer.new`, which puts its layer at the front. Layers added
    // here leave `layers.front()` unchanged.
    d.layers.push_back(layer);
    return layer.id;
}

// Gives the names in list order, top layer first, so one comparison checks both which layers are
// left and how they are stacked.
std::vector<std::string> names(const doc::Document& d) {
    std::vector<std::string> out;
    for (const doc::Layer& l : d.layers) out.push_back(l.name);
    return out;
}

std::string id_json(doc::LayerId id) { return std::to_string(id.value); }

// Layer ids are known only at run time, so the tests put their parameters together as JSON text
// with the helpers below.
struct Layers : engine::testing::PageSession {
    doc::LayerId first, second, third;  // top to bottom

    // A one-page document of three layers "Layer 1", "B", "C".
    void three() {
        // The ids are read before the document is moved into the session; afterwards `d` may no
        // longer be used for that.
        doc::Document d = engine::testing::document();
        first = d.layers.front().id;
        second = add_layer(d, "B");
        third = add_layer(d, "C");
        open(std::move(d));
    }
    // `rest` has to bring its own leading comma: key "id", id 5 and rest `, "to": 0` give {"id":
    // 5, "to": 0}. The doubled braces in the format stand for single ones.
    std::string with_id(const char* key, doc::LayerId id, std::string rest = "") {
        return fmt::format(R"({{"{}": {}{}}})", key, id.value, rest);
    }
    std::string run_text(std::string_view id, const std::string& p) { return run(id, p); }
};

TEST_F(Layers, NewTakesTheNextIdAColourAndBecomesActive) {
    open(engine::testing::document());
    const std::uint64_t next = d().nextId;
    EXPECT_EQ(run("layer.new", "{}"), fmt::format(R"({{"id":{}}})", next + 1));
    ASSERT_EQ(d().layers.size(), 2u);
    // A new layer goes on top of the list, so it is the front one, and the layer the document
    // started with moves down.
    const doc::Layer& made = d().layers.front();
    EXPECT_EQ(made.id.value, next + 1);
    EXPECT_EQ(d().nextId, next + 1);
    EXPECT_EQ(made.name, "Layer 2");
    EXPECT_EQ(made.color, (doc::Rgb8{255, 0, 0}));
    EXPECT_TRUE(made.visible && made.printable && made.showGuides);
    EXPECT_FALSE(made.locked || made.suppressWrapWhenHidden);
    EXPECT_EQ(st->active_layer, made.id);
    // Making the layer and making it active count as one undo step.
    EXPECT_EQ(st->history.undo.size(), 1u);

    // Given names are kept as they are, the empty one too; the palette starts again after 16.
    EXPECT_EQ(run("layer.new", R"({"name": ""})").substr(0, 6), R"({"id":)");
    EXPECT_EQ(d().layers.front().name, "");
    EXPECT_EQ(d().layers.front().color, (doc::Rgb8{79, 255, 79}));
    // Fills the list from the bottom up to 16 layers, so that the next `layer.new` is the one at
    // which the palette starts again.
    change([](doc::Document& doc) {
        while (doc.layers.size() < 16) add_layer(doc, "x");
    });
    // A name is a text: another kind is refused, and no layer made.
    EXPECT_EQ(refused("layer.new", R"({"name": 7})"), "invalid parameters for `layer.new`: `name` must be a text");
    EXPECT_EQ(d().layers.size(), 16u);
    EXPECT_EQ(run("layer.new", "{}").substr(0, 6), R"({"id":)");
    // The number in the name is the count of layers plus one: 16 give "Layer 17", as one gave
    // "Layer 2" above. The names in between, "" and "x", play no part.
    EXPECT_EQ(d().layers.front().name, "Layer 17");
    EXPECT_EQ(d().layers.front().color, (doc::Rgb8{43, 155, 255}));
}

TEST_F(Layers, MoveAndSet) {
    three();
    // A target beyond the end means the last place, so 99 in a list of three puts the layer at the
    // bottom. A negative target is refused instead, and the order stays.
    EXPECT_EQ(run_text("layer.move", with_id("id", first, R"(, "to": 99)")), "null");
    EXPECT_EQ(names(d()), (std::vector<std::string>{"B", "C", "Layer 1"}));
    EXPECT_EQ(refused("layer.move", with_id("id", third, R"(, "to": -1)").c_str()),
              "invalid parameters for `layer.move`: `to` must be a whole number, 0 or more");
    EXPECT_EQ(names(d()), (std::vector<std::string>{"B", "C", "Layer 1"}));
    EXPECT_EQ(run_text("layer.move", with_id("id", third, R"(, "to": 0)")), "null");
    EXPECT_EQ(names(d()), (std::vector<std::string>{"C", "B", "Layer 1"}));
    EXPECT_EQ(refused("layer.move", R"({"to": 1})"), "invalid parameters for `layer.move`: no such layer");

    // Sets two flags on layer B that no `layer.set` below mentions. Their values are checked at
    // the end to show that the command leaves alone what it is not given.
    change([&](doc::Document& doc) {
        doc.layers.mut()[1].showGuides = false;
        doc.layers.mut()[1].suppressWrapWhenHidden = true;
    });
    struct Case {
        std::string rest;
        doc::Rgb8 color;
    };
    // The cases run on the same layer one after another, so {1, 2, 3} from the second has to
    // outlast the later ones. In a list of three whole numbers a part above 255 becomes 0, not
    // 255. A list of four, one with a fraction such as 5.0 or one with a negative part leaves the
    // colour as it was, without an error.
    const Case cases[] = {
        {R"(, "color": [300, 0, 0], "name": "Art")", {0, 0, 0}},
        {R"(, "color": [1, 2, 3])", {1, 2, 3}},
        {R"(, "color": [4, 5, 6, 7])", {1, 2, 3}},
        {R"(, "color": [4, 5.0, 6])", {1, 2, 3}},
        {R"(, "color": [4, -5, 6])", {1, 2, 3}},
        {R"(, "visible": false, "locked": true, "printable": false)", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_text("layer.set", with_id("id", second, c.rest)), "null") << c.rest;
        EXPECT_EQ(d().layers[1].color, c.color) << c.rest;
    }
    // A list that does not fit is passed over, but a colour that is no list at all is an error,
    // and so is a name that is no text.
    EXPECT_EQ(refused("layer.set", with_id("id", second, R"(, "color": "red")")),
              "invalid parameters for `layer.set`: `color` must be a list");
    EXPECT_EQ(refused("layer.set", with_id("id", second, R"(, "name": 3)")),
              "invalid parameters for `layer.set`: `name` must be a text");
    const doc::Layer& l = d().layers[1];
    // "Art" came with the first case, and the later ones without a name have kept it.
    EXPECT_EQ(l.name, "Art");
    EXPECT_FALSE(l.visible || l.printable);
    EXPECT_TRUE(l.locked);
    EXPECT_FALSE(l.showGuides);
    EXPECT_TRUE(l.suppressWrapWhenHidden);
    EXPECT_EQ(refused("layer.set", R"({"id": "2", "name": "x"})"),
              "invalid parameters for `layer.set`: `id` must be a whole number, 0 or more");
    EXPECT_EQ(refused("layer.set", R"({"name": "x"})"), "invalid parameters for `layer.set`: no such layer");
}

TEST_F(Layers, DeleteRemovesTheLayersTopLevelItemsAndEmptiesTheSelection) {
    open(engine::testing::document());
    // The check for the last layer comes before the one for the id: without an id the answer is
    // still about the one layer, not "no such layer".
    EXPECT_EQ(refused("layer.delete", "{}"), "invalid parameters for `layer.delete`: a document needs at least one layer");
    EXPECT_EQ(refused("layer.delete", with_id("id", d().layers[0].id).c_str()),
              "invalid parameters for `layer.delete`: a document needs at least one layer");

    doc::LayerId other;
    doc::ItemId frame, kept, parent_item;
    doc::StoryId story;
    // The layer to be deleted gets a text frame on a document spread and a rectangle on a parent
    // spread, so that the test covers both kinds of spread and the story behind the frame.
    change([&](doc::Document& doc) {
        other = add_layer(doc, "Art");
        auto made = doc.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 100, 100}, other, "words", {});
        frame = made->first;
        story = made->second;
        kept = put(doc, doc.layers.front().id);
        parent_item = put(doc, other, doc::SpreadRef::parent(0));
    });
    // The selected item is on the layer that stays. The selection is emptied all the same, so its
    // being empty does not come from the item's removal.
    st->selection.items = {kept};
    st->active_layer = other;
    EXPECT_EQ(run_text("layer.delete", with_id("id", other)), "null");
    EXPECT_EQ(d().item(frame), nullptr);
    EXPECT_EQ(d().item(parent_item), nullptr);
    // The story goes with its frame; it had no other frame to live in.
    EXPECT_EQ(d().story(story), nullptr);
    EXPECT_NE(d().item(kept), nullptr);
    EXPECT_EQ(d().layers.size(), 1u);
    EXPECT_EQ(st->selection, doc::Selection{});
    // The active layer named the removed one: the engine gives it the first remaining layer.
    EXPECT_EQ(st->active_layer, d().layers.front().id);

    // An id that names no layer removes no layer, and is no error.
    change([&](doc::Document& doc) { add_layer(doc, "Spare"); });
    // The spare layer added just before is needed: with a single layer the command would refuse,
    // as at the start of this test, before the unknown id could matter.
    EXPECT_EQ(run("layer.delete", R"({"id": 99999})"), "null");
    EXPECT_EQ(d().layers.size(), 2u);
}

TEST_F(Layers, MergeMovesTopLevelItemsOnly) {
    three();
    doc::ItemId on_b, on_c, member;
    change([&](doc::Document& doc) {
        on_b = put(doc, second);
        // This item sits on a parent spread, to show further down that merging reaches those
        // spreads too.
        on_c = put(doc, third, doc::SpreadRef::parent(0));
        // A group on the first layer with a member on layer C: the member keeps its layer.
        doc::Item group = doc::Item::new_(doc::ItemId{++doc.nextId}, first, doc::Shape::Group, {});
        doc::Content::Group g;
        member = doc::ItemId{++doc.nextId};
        g.items.push_back(doc::make_shared_part<doc::Item>(
            doc::Item::new_(member, third, doc::Shape::Rectangle, geom::shapes::rectangle({0, 0, 5, 5}))));
        group.content = doc::Content(std::move(g));
        (void)doc.insert_item(doc::SpreadRef::doc(0), std::move(group));
    });
    const std::string a = id_json(first), b = id_json(second), c = id_json(third);

    // One unknown id refuses the whole command, although the other one names a layer.
    EXPECT_EQ(refused("layer.merge", fmt::format(R"({{"ids": [{}, 99]}})", a).c_str()),
              "invalid parameters for `layer.merge`: no such layer");
    // The target is checked even when there is nothing to merge into it.
    EXPECT_EQ(refused("layer.merge", R"({"into": 99, "ids": []})"), "invalid parameters for `layer.merge`: no such layer");
    EXPECT_EQ(refused("layer.merge", R"({"ids": "1"})"),
              "invalid parameters for `layer.merge`: `ids` must be a list of object ids");
    EXPECT_EQ(refused("layer.merge", "{}"), "invalid parameters for `layer.merge`: no layers");

    // An empty list is accepted as long as a target is given, and merges nothing. With neither,
    // the command refuses with "no layers".
    EXPECT_EQ(run_text("layer.merge", fmt::format(R"({{"ids": [], "into": {}}})", a)), R"({"merged":0})");
    EXPECT_EQ(d().layers.size(), 3u);
    // Without `into` the layer "Layer 1", first in the ids and topmost in the list, takes in the
    // other. The target itself is not counted, so two ids give 1.
    EXPECT_EQ(run_text("layer.merge", fmt::format(R"({{"ids": [{}, {}]}})", a, b)), R"({"merged":1})");
    EXPECT_EQ(d().item(on_b)->layer, first);
    EXPECT_EQ(names(d()), (std::vector<std::string>{"Layer 1", "C"}));
    // The answer counts the ids merged, not the layers gone: C is named twice and gives 2, while
    // one layer leaves the list.
    EXPECT_EQ(run_text("layer.merge", fmt::format(R"({{"ids": [{}, {}], "into": {}}})", c, c, a)),
              R"({"merged":2})");
    EXPECT_EQ(names(d()), (std::vector<std::string>{"Layer 1"}));
    EXPECT_EQ(d().item(on_c)->layer, first);
    // C is no longer in the list, yet the member still names it: merging rewrites the layer of the
    // group itself, not of what it holds.
    EXPECT_EQ(d().item(member)->layer, third);
}

TEST_F(Layers, DeleteUnusedKeepsLayersNamedByTopLevelItems) {
    struct Case {
        const char* name;
        // Gets the ids of "Layer 1", "B" and "C" in that order. A plain function pointer is enough
        // because the lambdas capture nothing, which is also why the ids have to be passed in.
        void (*fill)(doc::Document&, doc::LayerId, doc::LayerId, doc::LayerId);
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"no objects: the first layer stays", [](doc::Document&, doc::LayerId, doc::LayerId, doc::LayerId) {},
         {"Layer 1"}},
        {"objects on B and C (one on the parent spread)",
         [](doc::Document& d, doc::LayerId, doc::LayerId b, doc::LayerId c) {
             put(d, b);
             put(d, c, doc::SpreadRef::parent(0));
         },
         {"B", "C"}},
        {"a layer used only by a group member goes",
         [](doc::Document& d, doc::LayerId a, doc::LayerId, doc::LayerId c) {
             // The rectangle is first put on the spread and then taken out again, which gives the
             // part the group needs to hold. After that no top-level item names C.
             const doc::ItemId member = put(d, c);
             doc::Content::Group g;
             g.items.push_back(*d.remove_item(member));
             doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, a, doc::Shape::Group, {});
             group.content = doc::Content(std::move(g));
             (void)d.insert_item(doc::SpreadRef::doc(0), std::move(group));
         },
         {"Layer 1"}},
        {"every object on a layer the document lacks: the first layer stays",
         [](doc::Document& d, doc::LayerId, doc::LayerId, doc::LayerId) { put(d, doc::LayerId{424242}); },
         {"Layer 1"}},
    };
    for (const Case& c : cases) {
        // Builds the three layers anew for each case, as the case before has deleted some of them.
        three();
        change([&](doc::Document& d) { c.fill(d, first, second, third); });
        // The count follows from the names left: with B and C in use, 3 - 2 = 1 layer is deleted.
        EXPECT_EQ(run("layer.deleteUnused", "null"), fmt::format(R"({{"deleted":{}}})", 3 - c.left.size())) << c.name;
        EXPECT_EQ(names(d()), c.left) << c.name;
    }
}

TEST_F(Layers, OthersHidesOrLocksEveryLayerButOne) {
    // Each case starts from three visible, unlocked layers but the second, hidden and locked.
    struct Case {
        std::string params;  // "{id}" stands for the second layer's id
        std::vector<bool> visible, locked;
    };
    // Given both `hide` and `show`, the named layer ends visible and the others hidden; `lock` and
    // `unlock` work likewise. With `hide` alone the named layer keeps its own state, here hidden
    // already. An id that names no layer is no error: no layer is spared, and all three end
    // hidden. A null flag counts as not given.
    const std::vector<Case> cases = {
        {R"({"id": {id}, "hide": true, "show": true})", {false, true, false}, {false, true, false}},
        {R"({"id": {id}, "lock": true, "unlock": true})", {true, false, true}, {true, false, true}},
        {R"({"id": {id}, "hide": true})", {false, false, false}, {false, true, false}},
        {R"({"id": 99, "hide": true})", {false, false, false}, {false, true, false}},
        {R"({"show": null})", {true, false, true}, {false, true, false}},
    };
    for (const Case& c : cases) {
        three();
        // The second layer starts as the odd one out, so a case shows whether the command changed
        // the named layer or left it as it was.
        change([](doc::Document& d) {
            d.layers.mut()[1].visible = false;
            d.layers.mut()[1].locked = true;
        });
        std::string p = c.params;
        // Replaces the four characters of "{id}". A format call would trip over the braces of the
        // JSON itself, and the cases without the mark are run as they stand.
        if (auto at = p.find("{id}"); at != std::string::npos) p.replace(at, 4, id_json(second));
        EXPECT_EQ(run_text("layer.others", p), "null") << p;
        std::vector<bool> visible, locked;
        for (const doc::Layer& l : d().layers) {
            visible.push_back(l.visible);
            locked.push_back(l.locked);
        }
        EXPECT_EQ(visible, c.visible) << p;
        EXPECT_EQ(locked, c.locked) << p;
    }
    // A yes or no of another type is refused, naming it.
    EXPECT_EQ(refused("layer.others", R"({"hide": "yes"})"),
              "invalid parameters for `layer.others`: `hide` must be true or false");
    // A number does not pass for a yes: 1 is refused like any other value that is not true or
    // false.
    EXPECT_EQ(refused("layer.others", R"({"lock": 1})"),
              "invalid parameters for `layer.others`: `lock` must be true or false");
}

TEST_F(Layers, ActivateAndSelectItemsChangeStateOnly) {
    three();
    doc::ItemId plain, locked, hidden, on_parent;
    // Four items on the second layer differ in one point each, and a fifth lies on the first
    // layer, so the selection below shows which of them count.
    change([&](doc::Document& doc) {
        plain = put(doc, second);
        locked = put(doc, second);
        hidden = put(doc, second);
        on_parent = put(doc, second, doc::SpreadRef::parent(0));
        put(doc, first);
        doc.item_mut(locked)->locked = true;
        doc.item_mut(hidden)->hidden = true;
    });
    const DocPtr before = st->doc;
    // Read before the refused `layer.activate`. The next check expects the version just one
    // higher, so a refusal must not move it.
    const std::uint64_t version = st->version;

    EXPECT_EQ(refused("layer.activate", "{}"), "invalid parameters for `layer.activate`: no such layer");
    EXPECT_EQ(run_text("layer.activate", with_id("id", third)), "null");
    EXPECT_EQ(st->active_layer, third);
    EXPECT_EQ(st->version, version + 1);

    // Sets two parts of the selection besides the items, to show that `layer.selectItems` clears
    // them and does not merely swap the items.
    st->selection.content = true;
    st->selection.key = plain;
    EXPECT_EQ(run_text("layer.selectItems", with_id("id", second)), "null");
    // The locked item and the one on the parent spread are left out, but the hidden one is
    // selected. The order is that in which they were put on the spread.
    EXPECT_EQ(st->selection.items, (std::vector<doc::ItemId>{plain, hidden}));
    EXPECT_FALSE(st->selection.content);
    EXPECT_EQ(st->selection.key, std::nullopt);
    EXPECT_EQ(st->version, version + 2);
    // A layer that does not exist has no items, so the result is an empty selection and not an
    // error, unlike `layer.activate` without an id.
    EXPECT_EQ(run("layer.selectItems", R"({"id": 99})"), "null");
    EXPECT_EQ(st->selection, doc::Selection{});

    // Neither the document nor the undo history has changed: the active layer and the selection
    // belong to the session, so there is nothing to undo.
    EXPECT_EQ(st->doc, before);
    EXPECT_TRUE(st->history.undo.empty());
    (void)on_parent;
}

}  // namespace layers_test
