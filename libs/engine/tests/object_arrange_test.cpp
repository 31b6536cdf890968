// Stacking order, grouping, the flag, name, label and layer commands, and taking an item off its
// spread with its text kept.

#include <gtest/gtest.h>

#include "doc/nesting.h"
#include "doc/story.h"
#include "json/record.h"
#include "engine/cmd/object.h"
#include "object_fixture.h"

namespace object_arrange_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::ids;
using Ids = std::vector<doc::ItemId>;

// A B C D E on spread 0, back to front; A selected.
struct Arrange : engine::testing::ObjectSession {
    doc::ItemId a, b, c, d, e;
    Arrange() {
        // Later additions lie in front of earlier ones, so the order of these calls gives the
        // stacking that the expected lists below start from.
        a = add({0, 0, 10, 10});
        b = add({10, 0, 20, 10});
        c = add({20, 0, 30, 10});
        d = add({30, 0, 40, 10});
        e = add({40, 0, 50, 10});
        select({a});
    }
};

TEST_F(Arrange, Table) {
    struct Case {
        Ids targets;
        // Null means that the `to` key is left out of the command, not that a null is sent.
        const char* to;
        Ids expected;
    };
    const Case cases[] = {
        {{e}, "forward", {a, b, c, d, e}},   // the frontmost stays
        {{a}, "back", {a, b, c, d, e}},      // the backmost stays
        {{a}, "backward", {a, b, c, d, e}},  // nowhere further back
        {{c}, "forward", {a, b, d, c, e}},
        {{c}, "backward", {a, c, b, d, e}},
        {{c}, "sideways", {a, c, b, d, e}},  // an unknown word steps back
        {{c}, "Front", {a, c, b, d, e}},     // so does a wrong case
        {{c}, "back", {c, a, b, d, e}},
        {{b, a}, "front", {c, d, e, b, a}},  // target order, not former order
        {{d}, nullptr, {a, b, c, e, d}},     // "front" by default
        {{c, doc::ItemId{999}}, "front", {a, b, d, e, c}},
    };
    const DocPtr start = st->doc;
    for (const auto& [targets, to, expected] : cases) {
        // Each row starts again from A B C D E; otherwise the expected order would depend on all
        // the moves before it.
        st->doc = start;
        json::Value p = {{"ids", json::Value::array()}};
        for (doc::ItemId t : targets) p["ids"].push_back(t.value);
        if (to) p["to"] = to;
        // With two targets they are moved one after the other: for `b, a` to the front, `b` goes
        // first and `a` then lands before it, which gives C D E B A.
        auto r = s.execute("object.arrange", p);
        // ids naming no item are refused before the handler only when nothing is selected
        ASSERT_TRUE(r) << p.dump() << " " << r.error().message();
        EXPECT_EQ(*r, nullptr);
        EXPECT_EQ(order(), expected) << p.dump();
    }
}

TEST_F(Arrange, GroupMembersStayAndMenuCommandsRunArrange) {
    const doc::ItemId g = group_of({b, c});
    const Ids before = order();
    // The command succeeds for a group member but moves nothing: neither the top-level order nor
    // the place inside the group changes.
    ASSERT_TRUE(run("object.arrange", {{"ids", ids({b})}, {"to", "back"}}));
    EXPECT_EQ(order(), before);
    EXPECT_EQ(item(g).content.group()->items[0]->id, b);

    const std::size_t undo = st->history.undo.size();
    struct Case {
        const char* command;
        doc::ItemId moved;
        // Index in the top-level order, which has four entries here because `b` and `c` have gone
        // into the group. The front is therefore 3.
        std::size_t at;
    };
    // Each menu command runs `object.arrange` on the selection: two undo steps.
    for (const auto& [command, moved, at] : {Case{"object.bringToFront", a, 3}, Case{"object.sendToBack", a, 0},
                                             Case{"object.bringForward", a, 1}, Case{"object.sendBackward", a, 0}}) {
        ASSERT_TRUE(run(command)) << command;
        EXPECT_EQ(order()[at], moved) << command;
    }
    const auto labels = undo_labels();
    // Four commands at two steps each make the 8.
    EXPECT_EQ(labels.size(), undo + 8);
    // The inner `Arrange` is recorded before the menu command that called it, so the menu
    // command's label is the last one.
    EXPECT_EQ(std::vector(labels.end() - 2, labels.end()), (std::vector<std::string>{"Arrange", "Send Backward"}));
}

TEST_F(Arrange, Group) {
    // `nextId` holds the last id handed out, so the group made below must get this value plus one.
    const std::uint64_t next = st->doc->nextId;
    // Gives `b` a layer of its own, so that the group's layer shows which member it was taken
    // from.
    change([&](doc::Document& m) { return m.item_mut(b)->layer = doc::LayerId{77}; });
    // The ids are given front to back on purpose. The members must still lie in stacking order,
    // `b` and then `d`, and the group takes the place of the frontmost one, between `c` and `e`.
    auto r = run("object.group", {{"ids", ids({d, b})}});
    ASSERT_TRUE(r) << r.error().message();
    const doc::ItemId g{next + 1};
    EXPECT_EQ(*r, (json::Value{{"id", g.value}}));
    EXPECT_EQ(order(), (Ids{a, c, g, e}));
    const doc::Item& group = item(g);
    EXPECT_EQ(group.shape, doc::Shape::Group);
    EXPECT_TRUE(group.path.subpaths.empty());
    EXPECT_EQ(group.xf, geom::Affine{});
    EXPECT_EQ(group.layer, doc::LayerId{77});  // the backmost member's
    ASSERT_EQ(group.content.group()->items.size(), 2u);
    EXPECT_EQ(group.content.group()->items[0]->id, b);
    EXPECT_EQ(group.content.group()->items[1]->id, d);
    EXPECT_EQ(st->selection.items, Ids{g});
    // Grouping uses up exactly one id, as the members keep theirs.
    EXPECT_EQ(st->doc->nextId, next + 1);
    EXPECT_EQ(undo_labels().back(), "Group");

    // Ungroup: the members take the group's place, its transform before theirs, selected.
    change([&](doc::Document& m) { return m.item_mut(g)->xf = geom::Affine::translate({100, 5}); });
    select({});
    // `a` is no group: it is passed over without an error, stays where it was and is not in the
    // selection afterwards.
    ASSERT_TRUE(run("object.ungroup", {{"ids", ids({a, g})}}));
    // The members come out together at the group's place, so the order is A C B D E and not the A
    // B C D E from before grouping.
    EXPECT_EQ(order(), (Ids{a, c, b, d, e}));
    EXPECT_EQ(item(b).xf, geom::Affine::translate({100, 5}));
    EXPECT_EQ(item(d).layer, st->doc->layers.front().id);  // members keep their own fields
    EXPECT_EQ(st->selection.items, (Ids{b, d}));
    EXPECT_TRUE(st->doc->check());
}

TEST_F(Arrange, GroupRefusals) {
    const doc::ItemId inner = group_of({d});
    struct Case {
        json::Value p;
        const char* message;
    };
    // The first id must name an item, so 999 in front gives the lookup error. In second place it
    // is merely not counted, and the answer is the one about too few objects.
    const Case cases[] = {
        {{{"ids", ids({a})}}, "invalid parameters for `object.group`: select at least two objects"},
        {{{"ids", {999, a.value}}}, "no such item i999"},
        // The first target inside a group, no target a top-level item of the spread.
        {{{"ids", ids({d, doc::ItemId{999}})}}, "invalid parameters for `object.group`: select at least two objects"},
    };
    const DocPtr before = st->doc;
    for (const auto& [p, message] : cases) EXPECT_EQ(error("object.group", p), message) << p.dump();
    // Compares the pointers, so a refusal must leave the very same snapshot in place and not an
    // equal copy.
    EXPECT_EQ(st->doc, before);

    // A nested first target still groups the top-level ones.
    auto r = run("object.group", {{"ids", ids({d, a})}});
    ASSERT_TRUE(r);
    EXPECT_EQ(item(doc::ItemId{(*r)["id"].get<std::uint64_t>()}).content.group()->items.size(), 1u);
    EXPECT_EQ(item(inner).content.group()->items[0]->id, d);
}

TEST_F(Arrange, GroupDepthLimit) {
    // A chain of groups as deep as the limit: one level more could not be read back.
    doc::ItemId deep = b;
    // Wraps `b` again and again; `deep` ends as the outermost group, with the full number of
    // levels below the spread.
    for (std::size_t i = 0; i < doc::MAX_NESTING; ++i) deep = group_of({deep});
    const DocPtr before = st->doc;
    EXPECT_EQ(error("object.group", {{"ids", ids({deep, a})}}),
              "invalid parameters for `object.group`: groups nest too deeply");
    EXPECT_EQ(st->doc, before);
    // Ungrouping the outermost level leaves this group one short of the limit, so a new group
    // around it reaches the limit exactly and is accepted.
    const doc::ItemId shallower = item(deep).content.group()->items[0]->id;
    ASSERT_TRUE(run("object.ungroup", {{"ids", ids({deep})}}));
    EXPECT_TRUE(run("object.group", {{"ids", ids({shallower, a})}}));
}

// Whatever road nests the objects, the document keeps within the nesting a file can hold: Paste
// Into the innermost frame of a group as deep as the limit is refused in words for people, the
// document and its history as they were, and the document still saves.
TEST_F(Arrange, PasteIntoKeepsTheNestingLimit) {
    doc::ItemId deep = b;
    for (std::size_t i = 0; i < doc::MAX_NESTING; ++i) deep = group_of({deep});
    // Both a deep group and the plain rectangle `c` must be refused: the target `b` already sits
    // at the limit, so even one object pasted into it is a level too many.
    for (const doc::ItemId copied : {deep, c}) {
        select({copied});
        ASSERT_TRUE(run("edit.copy"));
        const DocPtr before = st->doc;
        const std::size_t undo = st->history.undo.size();
        const auto r = run("edit.pasteInto", {{"id", b.value}});
        ASSERT_FALSE(r);
        // The error has two texts: this one names the command for a caller, and the reason below
        // is the sentence alone.
        EXPECT_EQ(r.error().message(),
                  "invalid parameters for `edit.pasteInto`: pasting here would nest objects more than 40 levels deep");
        EXPECT_EQ(r.error().reason().text(), "Pasting here would nest objects more than 40 levels deep");
        EXPECT_EQ(st->doc, before);
        EXPECT_EQ(st->history.undo.size(), undo);
        EXPECT_TRUE(json::to_file_text(*st->doc)) << "the document saves";
    }
    // One level less is taken, and saves.
    ASSERT_TRUE(run("edit.pasteInto", {{"id", a.value}}));
    EXPECT_EQ(item(a).group_depth(), 1u);
    EXPECT_TRUE(json::to_file_text(*st->doc));
}

// Two single-page spreads.
struct TwoSpreads : engine::testing::ObjectSession {
    TwoSpreads() : ObjectSession(2) {}
};

TEST_F(TwoSpreads, GroupKeepsTextAndSpreads) {
    auto& two = *this;
    const doc::ItemId x = two.add({0, 0, 10, 10}, {}, 0);
    const doc::ItemId y = two.add({0, 0, 10, 10}, {}, 1);
    // The callback returns the ids of the frame and of its story, and `change` passes them
    // through. The result is dereferenced unchecked, as the call is expected to succeed.
    const auto [frame, story] = two.change([](doc::Document& m) {
        return *m.add_text_frame(doc::SpreadRef::doc(0), {0, 20, 50, 40}, m.layers.front().id, "text", {});
    });
    two.select({x});
    auto r = two.run("object.group", {{"ids", ids({x, y, frame})}});
    ASSERT_TRUE(r) << r.error().message();
    const doc::Item& g = two.item(doc::ItemId{(*r)["id"].get<std::uint64_t>()});
    ASSERT_EQ(g.content.group()->items.size(), 2u);  // the item on spread 1 is left out
    EXPECT_EQ(two.order(1), Ids{y});
    // Moving a frame into a group must not count as deleting it: the story still lists the frame,
    // so the text keeps its place.
    EXPECT_EQ(two.st->doc->story(story)->frames, Ids{frame});
    EXPECT_TRUE(two.st->doc->check());
}

TEST_F(Arrange, RemoveItemKeepStory) {
    // Works on a clone, so the session's document and its history are not involved.
    doc::Document m = st->doc->clone();
    const auto [frame, story] = *m.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, {}, "x", {});
    const doc::ItemId g = [&] {
        doc::Content::Group members;
        // Moves `e` out of the spread and into the member list, which makes it a nested item for
        // the refusal tested below.
        members.items.push_back(*m.remove_item(e));
        // The id is incremented before use, because `nextId` holds the last one already taken.
        doc::Item item = doc::Item::new_(doc::ItemId{++m.nextId}, {}, doc::Shape::Group, {});
        item.content = doc::Content(std::move(members));
        return *m.insert_item(doc::SpreadRef::doc(0), std::move(item));
    }();
    (void)g;
    // The frame is handed back to the caller and is gone from the document, yet the story goes on
    // listing it. The caller has to put the frame back or settle the story's frame list itself.
    auto taken = cmd::object::remove_item_keep_story(m, frame);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, frame);
    EXPECT_FALSE(m.find(frame));
    EXPECT_EQ(m.story(story)->frames, Ids{frame});
    EXPECT_EQ(cmd::object::remove_item_keep_story(m, e).error().message(),
              "invalid parameters for `object`: nested items can't be detached");
    EXPECT_EQ(cmd::object::remove_item_keep_story(m, doc::ItemId{999}).error().message(), "no such item i999");
}

TEST_F(Arrange, Flags) {
    const doc::ItemId g = group_of({e});
    struct Case {
        const char* command;
        json::Value p;
        bool deselects;
    };
    // Setting a flag to true clears the selection, even when other items are the targets: hiding
    // `b` deselects `a`. Setting flags to false, naming, labelling and changing layers leave the
    // selection alone.
    const Case cases[] = {
        {"object.lock", json::Value::object(), true},
        {"object.hide", {{"ids", ids({b, doc::ItemId{999}})}}, true},
        {"object.setFlags", {{"ids", ids({c})}, {"hidden", false}}, false},
        {"object.setFlags", {{"ids", ids({c})}, {"hidden", false}, {"locked", false}}, false},
        {"object.setFlags", {{"ids", ids({c})}, {"locked", true}}, true},
        {"object.rename", {{"ids", ids({e})}, {"name", "inside"}}, false},
        {"object.label", {{"id", d.value}, {"label", "tag"}}, false},
        {"object.setLayer", {{"layer", 999}}, false},
    };
    for (const auto& [command, p, deselects] : cases) {
        // Selects again for each row, since a row before may have cleared the selection and the
        // rows without ids act on it.
        select({a});
        auto r = run(command, p);
        ASSERT_TRUE(r) << command << " " << r.error().message();
        // Ids are counted as given, so `b` with 999 counts 2. The rows without `ids` act on one
        // item, the selected one or the one under `id`.
        const std::size_t named = p.contains("ids") ? p["ids"].size() : 1;
        EXPECT_EQ(*r, (json::Value{{"changed", named}})) << command;
        EXPECT_EQ(st->selection.items.empty(), deselects) << command << " " << p.dump();
    }
    EXPECT_TRUE(item(a).locked);
    EXPECT_TRUE(item(b).hidden);
    EXPECT_FALSE(item(c).hidden);
    EXPECT_TRUE(item(c).locked);
    EXPECT_EQ(item(e).name, "inside");  // inside a group
    EXPECT_EQ(item(d).label, "tag");
    EXPECT_EQ(item(a).layer, doc::LayerId{999});  // stored unchecked

    // Without "name" the name is cleared; without ids the selection is renamed.
    select({e});
    EXPECT_FALSE(run("object.rename", {{"name", 5}})) << "a name that is no text is refused";
    EXPECT_EQ(item(e).name, "inside");
    ASSERT_TRUE(run("object.rename", json::Value::object()));
    EXPECT_EQ(item(e).name, "");
    // A layer number is checked for its form only: -1 cannot be an id and is refused, while 999
    // was stored above although no such layer was made.
    EXPECT_FALSE(run("object.setLayer", {{"layer", -1}, {"ids", ids({a})}})) << "a layer that is no id is refused";
    EXPECT_EQ(item(a).layer, doc::LayerId{999});
    (void)g;
}

TEST_F(TwoSpreads, AllOnSpreadsAndFindByLabel) {
    auto& two = *this;
    const doc::ItemId x = two.add({0, 0, 10, 10}, {}, 0);
    const doc::ItemId y = two.add({0, 0, 10, 10}, {}, 1);
    const doc::ItemId member = two.add({0, 0, 10, 10}, {}, 0);
    const doc::ItemId g = two.group_of({member});
    // Inserted by hand on a parent spread, to have an item that belongs to no document spread.
    const doc::ItemId parent = two.change([](doc::Document& m) {
        doc::Item item = doc::Item::new_(doc::ItemId{++m.nextId}, {}, doc::Shape::Rectangle, {});
        return *m.insert_item(doc::SpreadRef::parent(0), std::move(item));
    });
    two.change([&](doc::Document& m) {
        for (doc::ItemId id : {x, y, member, g, parent}) {
            m.item_mut(id)->locked = true;
            m.item_mut(id)->hidden = true;
            m.item_mut(id)->label = "L";
        }
        // Splits the items for the search below: `y` and `parent` keep `L`, the other three have
        // an empty label.
        for (doc::ItemId id : {x, g, member}) m.item_mut(id)->label = "";
        return 0;
    });
    two.select({x});
    // Works on the top-level items of all document spreads, so `y` on the second spread is freed
    // too. The group is changed but not its member, and the parent spread's item keeps its flags.
    ASSERT_TRUE(two.run("object.unlockAll"));
    ASSERT_TRUE(two.run("object.showAll"));
    EXPECT_EQ(two.st->selection.items, Ids{x});
    for (doc::ItemId id : {x, y, g}) EXPECT_FALSE(two.item(id).locked || two.item(id).hidden) << id.value;
    for (doc::ItemId id : {member, parent}) EXPECT_TRUE(two.item(id).locked && two.item(id).hidden) << id.value;

    struct Case {
        json::Value p;
        Ids found;
    };
    // An absent label searches for the empty one, so the second and third rows find the same
    // items. The match is case-sensitive: `l` finds nothing.
    const Case cases[] = {
        {{{"label", "L"}}, {y, parent}},  // document spreads, then parent spreads
        {{{"label", ""}}, {x, g, member}},  // a group before its members
        {json::Value::object(), {x, g, member}},
        {{{"label", "l"}}, {}},
    };
    for (const auto& [p, found] : cases) {
        auto r = two.run("object.findByLabel", p);
        ASSERT_TRUE(r);
        json::Value expected = json::Value::array();
        for (doc::ItemId id : found) expected.push_back(id.value);
        EXPECT_EQ(*r, (json::Value{{"ids", expected}})) << p.dump();
    }
    Session empty;
    // Through `execute` the session refuses first, because the command is unavailable without a
    // document. Called directly below, the handler has to notice the missing document itself and
    // gives its own message.
    EXPECT_EQ(empty.execute("object.findByLabel", json::Value::object()).error().message(),
              "command `object.findByLabel` is not available right now: no document open");
    EXPECT_EQ(cmd::find_command("object.findByLabel")->run(empty, json::Value::object()).error().message(),
              "no active document");
}

}  // namespace

}  // namespace object_arrange_test
