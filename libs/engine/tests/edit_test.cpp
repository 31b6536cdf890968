// Undo, redo, the selection commands, clear, the clipboard document and item duplication.

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/edit.h"
#include "engine/cmd/object.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"

namespace edit_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;

// Each test starts from a session holding one document with three boxes, whose ids are kept in
// `a`, `b` and `c`. Commands go through the session, while the tests read and set the selection
// and the document directly through `st`. Calling `open` again would point `st` at the newly added
// state.
struct Edit : ::testing::Test {
    Session s;
    DocState* st = nullptr;
    doc::ItemId a, b, c;
    void open(doc::Document d) {
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    void SetUp() override {
        // The boxes are added while the document is still a plain local value. Their ids stay
        // usable after `open` moves the document into the session, because they are numbers and
        // not pointers.
        doc::Document d = document();
        a = add_box(d);
        b = add_box(d, 0, {300, 300, 400, 400});
        c = add_box(d, 0, {500, 100, 600, 200});
        open(std::move(d));
    }
    // The parameters with A, B and C replaced by the three items' ids.
    json::Value with_ids(std::string p) {
        // Every capital A, B and C in the text is replaced, wherever it stands, so parameter
        // strings must not use these letters for anything else. The inner loop ends because the id
        // put in consists of digits. A mark inside quotes becomes a string of digits, which the
        // `selection.toggle` refusal below relies on.
        for (auto [mark, id] : {std::pair{'A', a}, std::pair{'B', b}, std::pair{'C', c}})
            for (auto at = p.find(mark); at != std::string::npos; at = p.find(mark))
                p.replace(at, 1, std::to_string(id.value));
        return params(p.c_str());
    }
    EngineResult<json::Value> run(const char* id, const char* p = "{}") { return s.execute(id, with_ids(p)); }
    // Success gives "(ok)" instead of a message, so a command that unexpectedly succeeds shows up
    // as a readable mismatch.
    std::string error(const char* id, const char* p = "{}") {
        auto r = run(id, p);
        return r ? "(ok)" : r.error().message();
    }
};

TEST_F(Edit, UndoRedoRestoreDocumentAndSelection) {
    EXPECT_EQ(error("edit.undo"), "command `edit.undo` is not available right now: nothing to undo");
    EXPECT_EQ(error("edit.redo"), "command `edit.redo` is not available right now: nothing to redo");
    st->selection.items = {a, b};
    // The documents are kept as shared pointers and compared as such further down: undo and redo
    // must bring back the very same document, not merely an equal one.
    const DocPtr d0 = st->doc;
    const doc::Selection s0 = st->selection;
    ASSERT_TRUE(run("edit.clear"));
    const DocPtr d1 = st->doc;
    const doc::Selection s1 = st->selection;
    EXPECT_TRUE(s1.items.empty());
    auto undone = run("edit.undo");
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->dump(), R"({"undone":"Clear"})");
    EXPECT_EQ(st->doc, d0);
    EXPECT_EQ(st->selection, s1);  // the entry carries the selection the command left
    auto redone = run("edit.redo");
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->dump(), R"({"redone":"Clear"})");
    EXPECT_EQ(st->doc, d1);
    // The redo has put the entry back on the undo side, so the same step can be undone a second
    // time.
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(st->doc, d0);
    (void)s0;
}

TEST_F(Edit, SelectionCommands) {
    // The key object is set by hand before the call, to show that setting a selection without
    // `add` drops it.
    st->selection.key = c;
    // Entries that name no item are passed over without an error: the unknown 999, the string, the
    // negative number and the fraction. Only B is left, and `content` is still applied.
    ASSERT_TRUE(run("selection.set", R"({"ids": [999, "x", B, -1, 2.5], "content": true})"));
    EXPECT_EQ(st->selection.items, std::vector{b});
    EXPECT_TRUE(st->selection.content);
    EXPECT_FALSE(st->selection.key);
    st->selection.key = c;
    // With `add`, B is already selected and is not repeated, so [b] becomes [b, a]. The key object
    // survives here, although c is not among the selected items.
    ASSERT_TRUE(run("selection.set", R"({"ids": [B, A], "add": true})"));
    EXPECT_EQ(st->selection.items, (std::vector{b, a}));
    EXPECT_EQ(st->selection.key, c);
    // A list that is none is refused (it once emptied the selection); the empty list empties it.
    EXPECT_EQ(error("selection.set", R"({"ids": C})"), "invalid parameters for `selection.set`: `ids` must be a list of object ids");
    // The refused call must leave the earlier selection as it was.
    EXPECT_EQ(st->selection.items, (std::vector{b, a}));
    ASSERT_TRUE(run("selection.set", R"({"ids": []})"));
    EXPECT_TRUE(st->selection.items.empty());
    EXPECT_FALSE(st->selection.content);

    EXPECT_EQ(error("selection.toggle", R"({"id": "B"})"),
              "invalid parameters for `selection.toggle`: `id` must be a whole number, 0 or more");
    EXPECT_EQ(error("selection.toggle", "{}"), "invalid parameters for `selection.toggle`: missing id");
    ASSERT_TRUE(run("selection.toggle", R"({"id": 999})"));  // not looked up
    // A toggled id that is not yet selected goes to the end, which gives 999 and then a. Toggling
    // 999 again takes it out and leaves a in place.
    ASSERT_TRUE(run("selection.toggle", R"({"id": A})"));
    EXPECT_EQ(st->selection.items, (std::vector{doc::ItemId{999}, a}));
    ASSERT_TRUE(run("selection.toggle", R"({"id": 999})"));
    EXPECT_EQ(st->selection.items, std::vector{a});
    // The state's version must grow on a pure selection change too, even though no undo step is
    // recorded for it.
    const auto version = st->version;
    ASSERT_TRUE(run("edit.deselectAll"));
    EXPECT_TRUE(st->selection.items.empty());
    EXPECT_GT(st->version, version);
    EXPECT_TRUE(st->history.undo.empty());  // selection changes are no undo steps
}

// Of the items made here only c and the group may be selected: a is locked, b is hidden, one box
// lies on an invisible layer and another is inside the group.
TEST_F(Edit, SelectAllSkipsLockedHiddenAndTheirLayers) {
    // The document held by the state is const, so the changes are made on a clone that replaces it
    // below. This goes past the command table and leaves no undo entry.
    doc::Document d = st->doc->clone();
    d.item_mut(a)->locked = true;
    d.item_mut(b)->hidden = true;
    // The layer is a copy of the first one, so it needs an id of its own before it is added;
    // otherwise the box could not be told to lie on the hidden one.
    doc::Layer hidden = d.layers.front();
    hidden.id = doc::LayerId{77};
    hidden.visible = false;
    d.layers.push_back(hidden);
    const doc::ItemId on_hidden = add_box(d);
    d.item_mut(on_hidden)->layer = hidden.id;
    // A group whose members are not selected one by one.
    const doc::ItemId member = add_box(d);
    auto taken = d.remove_item(member);
    // `nextId` holds the last number given out, so it is raised before use.
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group,
                                      geom::shapes::rectangle({0, 0, 1, 1}));
    group.content = doc::Content::Group{{*taken}};
    // The id is read before the group is moved into the document.
    const doc::ItemId group_id = group.id;
    ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(group)));
    st->doc = std::make_shared<const doc::Document>(std::move(d));
    ASSERT_TRUE(run("edit.selectAll"));
    EXPECT_EQ(st->selection.items, (std::vector{c, group_id}));
}

TEST_F(Edit, ClearCountsEveryTarget) {
    // The count is of the targets asked for, not of the items found: 999 does not exist, yet the
    // answer is 2.
    auto r = run("edit.clear", R"({"ids": [A, 999]})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->dump(), R"({"deleted":2})");
    EXPECT_FALSE(st->doc->item(a));
    EXPECT_TRUE(st->doc->item(b));
    // With a text selection, "ids" names items; "id" alone leaves the text branch to delete the
    // text (here of a story that is not there: nothing to delete, no error).
    st->selection.text = doc::TextSel{};
    ASSERT_TRUE(run("edit.clear", R"({"ids": [B]})"));
    EXPECT_FALSE(st->doc->item(b));
    st->selection.text = doc::TextSel{};
    EXPECT_EQ(error("edit.clear", R"({"id": C})"), "(ok)");
    EXPECT_TRUE(st->doc->item(c));
}

TEST(ClipDoc, TrimsToTheSelection) {
    Session s;
    EXPECT_EQ(cmd::edit::clip_doc(s).error(), EngineError::no_document());
    doc::Document d = document(3, true);  // a story threaded through three frames
    const doc::ItemId box = add_box(d, 1);
    s.add_document(DocState::new_(std::move(d)));
    DocState& st = *s.active_state();
    const doc::Story& story = *st.doc->stories.begin()->second;
    ASSERT_EQ(story.frames.size(), 3u);
    // The selection mixes a frame from the middle of the thread, a box placed elsewhere and an id
    // that does not exist. The clip holds the first two, both on its first spread, and ignores the
    // third.
    st.selection.items = {story.frames[1], box, doc::ItemId{4242}};
    auto clip = cmd::edit::clip_doc(s);
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->spreads.front()->items.size(), 2u);
    EXPECT_EQ(clip->spreads.front()->items[0]->id, story.frames[1]);
    for (std::size_t i = 1; i < clip->spreads.size(); ++i) EXPECT_TRUE(clip->spreads[i]->items.empty());
    for (const auto& p : clip->parents) EXPECT_TRUE(p->items.empty());
    ASSERT_EQ(clip->stories.size(), 1u);
    // The story's frame list is cut down to the frame that was copied, but its text stays whole,
    // including what flowed through the other two frames.
    EXPECT_EQ(clip->stories.begin()->second->frames, std::vector{story.frames[1]});
    EXPECT_EQ(clip->stories.begin()->second->text, story.text);

    // Without one of its frames in the selection a story is not carried along. An empty selection
    // still gives a document, with nothing on its first spread.
    st.selection.items = {box};
    EXPECT_TRUE(cmd::edit::clip_doc(s)->stories.empty());
    st.selection.items.clear();
    EXPECT_TRUE(cmd::edit::clip_doc(s)->spreads.front()->items.empty());
}

TEST(Duplicate, NumbersCopiesAndBringsStories) {
    doc::Document source = document(2, true);
    const doc::ItemId box = add_box(source);
    const doc::Story& story = *source.stories.begin()->second;
    const auto frames = story.frames;
    doc::Document target = document();
    target.layers.mut().front().id = doc::LayerId{900};  // the copies' layer is missing here
    const std::uint64_t n = target.nextId;
    // The ids are given out of thread order, with the second frame first, and 777 names nothing in
    // the source. It is skipped without an error, so three copies come back for four ids.
    auto copies = cmd::object::duplicate_from(target, source, std::vector{frames[1], box, frames[0], doc::ItemId{777}},
                                              doc::SpreadRef::doc(0), geom::Vec2{10, 20});
    ASSERT_TRUE(copies) << copies.error().message();
    // The first frame takes N + 1 and its story N + 2; the box N + 3; the second frame joins the story.
    EXPECT_EQ(*copies, (std::vector{doc::ItemId{n + 1}, doc::ItemId{n + 3}, doc::ItemId{n + 4}}));
    const doc::Story* made = target.story(doc::StoryId{n + 2});
    ASSERT_TRUE(made);
    // The copied thread follows the order in which the ids were passed: frames[1] became n + 1 and
    // frames[0] became n + 4. The order in the source story would have been the reverse.
    EXPECT_EQ(made->frames, (std::vector{doc::ItemId{n + 1}, doc::ItemId{n + 4}}));
    EXPECT_EQ(made->text, story.text);
    const doc::Item* moved = target.item(doc::ItemId{n + 3});
    // Elements 4 and 5 of the matrix are the translation, so the offset of 10 and 20 shows up
    // there.
    EXPECT_EQ(moved->xf.m[4], source.item(box)->xf.m[4] + 10);
    EXPECT_EQ(moved->xf.m[5], source.item(box)->xf.m[5] + 20);
    EXPECT_EQ(moved->layer, doc::LayerId{900});
    EXPECT_TRUE(target.check()) << target.check().error().message();

    // A target spread that does not exist fails the whole call, and the message names the spread.
    auto none = cmd::object::duplicate_from(target, source, std::vector{box}, doc::SpreadRef::doc(5), {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "no spread Doc(5)");
}

}  // namespace

}  // namespace edit_test
