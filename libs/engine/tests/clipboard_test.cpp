// Copy, cut, duplicate and the paste commands: the two clipboard slots, the text fragment's plain
// text and stripping, and the object, frame and text pastes.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/item/item.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "doc/new_document.h"
#include "engine/cmd/edit.h"
#include "json/record.h"
#include "object_fixture.h"

namespace clipboard_test {

using namespace brivane;
using namespace brivane::engine;
using brivane::engine::testing::ObjectSession;
using brivane::engine::testing::params;
namespace edit = brivane::engine::cmd::edit;

// The mark as UTF-8 text, so the cases below can splice it between string literals.
const std::string FOOTNOTE{doc::mark_text(doc::FOOTNOTE_MARK)};

TEST(ClipboardText, PlainDropsMarksAndBreaksLines) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a" + FOOTNOTE + "b", "ab"},
        {"one\u2028two\nthree", "one\ntwo\nthree"},
        {"\uE1FF\uE000x\uE200", "x\uE200"},
        {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(edit::plain(k.in), k.out) << k.in;
}

TEST(ClipboardText, StripObjectsKeepsAnchorsAndObjects) {
    doc::Story story = doc::Story::with_text(doc::StoryId{1}, "ab cd", doc::ParaFormat{});
    // An insertion puts a mark into the text, so later offsets count the marks already there. The
    // insertions at 0 push the note's mark to the right, and the table goes to the size the text
    // has by then.
    story.insert_note(1, "note", doc::ParaFormat{});
    (void)story.insert_anchor(0, "here");
    story.insert_object(0, doc::AnchoredObject::default_());
    story.insert_xref(0, doc::CrossRef{1, "Page Number"});
    (void)story.insert_table(story.text.size(), doc::Table::new_(7, 2, 2, 0, 0, 100));
    // Guards the checks below: if no table had been inserted, an empty table list after stripping
    // would prove nothing.
    ASSERT_EQ(story.tables.size(), 1u);
    const doc::Story stripped = edit::strip_objects(story);
    EXPECT_TRUE(stripped.tables.empty());
    EXPECT_TRUE(stripped.notes.empty());
    EXPECT_TRUE(stripped.xrefs.empty());
    EXPECT_EQ(stripped.anchors.size(), 1u);
    EXPECT_EQ(stripped.objects.size(), 1u);
    // A mark and its entry in the side list have to go together. The lists were checked above;
    // here the text must have lost the marks of what was removed and kept those of the anchor and
    // the object.
    for (char32_t mark : {doc::TABLE_MARK, doc::FOOTNOTE_MARK, doc::XREF_MARK})
        EXPECT_EQ(stripped.text.find(doc::mark_text(mark)), std::string::npos);
    EXPECT_NE(stripped.text.find(doc::mark_text(doc::ANCHOR_MARK)), std::string::npos);
    EXPECT_NE(stripped.text.find(doc::mark_text(doc::OBJECT_MARK)), std::string::npos);
    EXPECT_EQ(story.tables.size(), 1u);  // the original is untouched
}

// A session with boxes and one text frame holding "alpha beta".
struct Clip : ObjectSession {
    Clip() : ObjectSession(5) {}
    doc::ItemId frame;
    doc::StoryId story;
    // Overwrites `frame` and `story`, so a test that adds a second frame must save the first id
    // beforehand. The result of add_text_frame is dereferenced unchecked, so the spread has to
    // exist.
    void add_text(std::string_view content = "alpha beta", std::uint64_t spread = 0) {
        std::tie(frame, story) = change([&](doc::Document& d) {
            return *d.add_text_frame(doc::SpreadRef::doc(spread), {0, 300, 200, 400}, d.layers.front().id, content, {});
        });
    }
    // Starts from a fresh selection, so selected items are dropped. A test that wants a caret and
    // items together sets the items after this call. Equal offsets make a caret, and `cell` places
    // the range inside a table cell of the story.
    void select_text(std::uint64_t anchor, std::uint64_t focus, std::optional<doc::CellAddr> cell = {}) {
        st->selection = doc::Selection{};
        st->selection.text = doc::TextSel{story, anchor, focus, frame, cell};
    }
    std::string story_text(doc::StoryId id) const { return st->doc->stories.at(id)->text.str(); }
    // Pasting moves a copy through its transform, so comparing translations is enough to measure
    // the shift between an item and its copy.
    geom::Vec2 offset_of(doc::ItemId id) const { return item(id).xf.translation(); }
};

TEST_F(Clip, ChecksAndSlots) {
    const doc::ItemId box = add();
    add_text();
    // `error` gives the message of a refused command, and "(ok) " followed by the dumped result
    // for one that ran, so a single string comparison covers both outcomes.
    EXPECT_EQ(error("edit.copy"), "command `edit.copy` is not available right now: nothing selected");
    EXPECT_EQ(error("edit.paste"), "command `edit.paste` is not available right now: clipboard is empty");
    EXPECT_EQ(error("edit.pasteInto"), "command `edit.pasteInto` is not available right now: clipboard is empty");
    select_text(2, 2);
    EXPECT_EQ(error("edit.copy"), "command `edit.copy` is not available right now: nothing selected");
    // With a caret the paste counts as available even though both slots are empty, because the
    // text may come in as a parameter. The refusal therefore comes from the parameter check and
    // reads differently from the one above.
    EXPECT_EQ(error("edit.paste"), "invalid parameters for `edit.paste`: clipboard is empty");

    // A text copy keeps the object clipboard; an object copy empties the text one.
    st->selection.items = {box};
    ASSERT_EQ(error("edit.copy"), "(ok) null");  // a caret and items: the items
    ASSERT_TRUE(s.clipboard);
    // Keeps the pointer and not just the contents: the slot is compared by identity, so a text
    // copy that rebuilt an equal object clipboard would still be noticed.
    const auto objects = s.clipboard;
    select_text(0, 5);
    EXPECT_EQ(error("edit.copy"), R"((ok) {"text":"alpha"})");
    EXPECT_EQ(s.clipboard, objects);
    ASSERT_TRUE(s.text_clipboard);
    EXPECT_EQ(s.text_clipboard->text, "alpha");
    select({box});
    ASSERT_TRUE(run("edit.copy"));
    // The same box is copied again, yet the slot must hold a new clipboard. Equal contents do not
    // make the two pointers equal.
    EXPECT_NE(s.clipboard, objects);
    EXPECT_FALSE(s.text_clipboard);

    // An object cut leaves the text clipboard; undo brings the items back, the clipboard stays.
    select_text(6, 10);
    // Offsets 6 to 10 of "alpha beta" are "beta". This fills the text slot again, which the object
    // copy above had emptied, so that the cut has something to leave alone.
    ASSERT_TRUE(run("edit.copy"));
    select({box});
    EXPECT_EQ(error("edit.cut"), R"((ok) {"deleted":1})");
    EXPECT_FALSE(st->doc->item(box));
    // A cut leaves two history entries, the removal and the cut itself, which is why undo runs
    // twice below before the box is looked for.
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Clear", "Cut"}));
    ASSERT_TRUE(s.text_clipboard);
    EXPECT_EQ(s.text_clipboard->text, "beta");
    const auto cut = s.clipboard;
    ASSERT_TRUE(run("edit.undo"));
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_TRUE(st->doc->item(box));
    EXPECT_EQ(s.clipboard, cut);
    // The clipboard is a small document of its own whose item still has the source's id. Pasting
    // therefore has to hand out new ids, or the copy would clash with the box that undo brought
    // back.
    EXPECT_EQ(cut->spreads.front()->items.front()->id, box);

    // A text cut removes the range and replaces the text clipboard.
    select_text(0, 6);
    EXPECT_EQ(error("edit.cut"), R"((ok) {"text":"alpha "})");
    EXPECT_EQ(story_text(story), "beta");
    EXPECT_EQ(s.clipboard, cut);
}

TEST_F(Clip, ObjectPasteLandsOnTheFirstSpread) {
    // The sources stand on spread 4, so landing on the first spread can't be mistaken for staying
    // where they were.
    const doc::ItemId a = add({0, 0, 10, 10}, {}, 4), b = add({20, 0, 30, 10}, {}, 4), c = add({40, 0, 50, 10}, {}, 4);
    change([&](doc::Document& d) {
        // Gives one source a transform of its own, so the paste must add its shift to it and not
        // overwrite it: (3, 4) becomes (15, 16) for a plain paste and stays (3, 4) in place.
        d.item_mut(b)->xf = geom::Affine::translate({3, 4});
        return 0;
    });
    // Already on the first spread before the paste, so the order check can tell that the copies go
    // after existing items and keep the order a, b, c among themselves.
    const doc::ItemId below = add();
    select({a, b, c});
    ASSERT_TRUE(run("edit.copy"));
    // The offset also picks the command: 12 stands for a plain paste, 0 for a paste in place.
    for (double offset : {12.0, 0.0}) {
        auto r = offset ? run("edit.paste") : run("edit.pasteInPlace");
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ((*r)["ids"].size(), 3u);
        const auto ids = order(0);
        ASSERT_EQ(ids.size(), 4u);
        EXPECT_EQ(ids.front(), below);
        std::vector<doc::ItemId> made;
        for (const auto& id : (*r)["ids"]) made.emplace_back(id.get<std::uint64_t>());
        EXPECT_EQ(std::vector<doc::ItemId>(ids.begin() + 1, ids.end()), made);
        EXPECT_EQ(st->selection.items, made);
        // The copies are matched to their sources by position, which works because the result's
        // ids come in the order of the sources.
        const doc::ItemId from[] = {a, b, c};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NE(made[k], from[k]);
            EXPECT_EQ(offset_of(made[k]), (offset_of(from[k]) + geom::Vec2{offset, offset}));
        }
        // Takes the copies off again so that the next round also finds one item on the spread
        // before pasting and four after it.
        change([&](doc::Document& d) {
            for (doc::ItemId id : made) (void)d.remove_item(id);
            return 0;
        });
    }
    // The list runs from oldest to newest. Copying adds no entry, and neither do the test's own
    // edits through `change`, so only the two pastes show up.
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Paste", "Paste", "Paste in Place"}));
}

// "spread" and "at": the copies go onto that spread with the middle of their bounds at the point
// (where the interface puts the middle of its view); in place they keep their coordinates there.
TEST_F(Clip, ObjectPasteOnAGivenSpreadAtAPoint) {
    // The transform moves b down by 10, so the two cover 0 to 30 across and 0 to 20 down. Their
    // common middle is (15, 10), and bringing it to (100, 200) takes a shift of (85, 190).
    const doc::ItemId a = add({0, 0, 10, 10}, {}, 4), b = add({20, 0, 30, 10}, geom::Affine::translate({0, 10}), 4);
    select({a, b});
    ASSERT_TRUE(run("edit.copy"));
    // Naming a spread without a point falls back to the usual shift of 12 both ways. With
    // "inPlace" the point is ignored, so the third case expects no shift although "at" is given.
    const struct {
        json::Value params;
        geom::Vec2 shift;
    } cases[] = {
        {{{"spread", 2}, {"at", {100, 200}}}, {85, 190}},  // the copies' middle is (15, 10)
        {{{"spread", 2}}, {12, 12}},
        {{{"spread", 2}, {"at", {100, 200}}, {"inPlace", true}}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto r = run("edit.paste", c.params);
        ASSERT_TRUE(r) << r.error().message();
        std::vector<doc::ItemId> made;
        for (const auto& id : (*r)["ids"]) made.emplace_back(id.get<std::uint64_t>());
        // Spread 2 holds nothing else, so its whole order must equal the ids the command returned.
        // This relies on the removal at the end of the round.
        EXPECT_EQ(order(2), made) << c.params;
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(offset_of(made[0]), (offset_of(a) + c.shift)) << c.params;
        EXPECT_EQ(offset_of(made[1]), (offset_of(b) + c.shift)) << c.params;
        change([&](doc::Document& d) {
            for (doc::ItemId id : made) (void)d.remove_item(id);
            return 0;
        });
    }
    EXPECT_EQ(error("edit.paste", {{"spread", 40}}), "invalid parameters for `edit.paste`: no such spread");
}

TEST_F(Clip, PastedThreadsShareOneNewStory) {
    add_text("one two three");
    const doc::ItemId second = change([&](doc::Document& d) {
        // nextId holds the last id handed out, so it is raised first and then used.
        const doc::ItemId id{++d.nextId};
        doc::Item item = doc::Item::new_(id, d.layers.front().id, doc::Shape::Rectangle,
                                         geom::shapes::rectangle({0, 500, 200, 600}));
        // A thread is recorded on both sides: the frame's content names the story, and the story's
        // `frames` lists the frame. Both are set within one change, so the document isn't left
        // half linked between edits.
        item.content = doc::Content(doc::TextFrame{story, {}});
        doc::make_mut(d.stories[story]).frames.push_back(id);
        return *d.insert_item(doc::SpreadRef::doc(0), std::move(item));
    });
    select({frame, second});
    ASSERT_TRUE(run("edit.copy"));
    std::vector<doc::StoryId> copies;
    // Pasting the same clipboard twice without removing anything checks that the second paste
    // makes a story of its own and doesn't join the first copy's thread.
    for (int round = 0; round < 2; ++round) {
        auto r = run("edit.paste");
        ASSERT_TRUE(r) << r.error().message();
        const doc::ItemId f1{(*r)["ids"][0].get<std::uint64_t>()}, f2{(*r)["ids"][1].get<std::uint64_t>()};
        const doc::StoryId copy = item(f1).content.text()->story;
        EXPECT_EQ(item(f2).content.text()->story, copy);
        EXPECT_NE(copy, story);
        // The new story must list the copies, not the source frames, and in thread order.
        EXPECT_EQ(st->doc->stories.at(copy)->frames, (std::vector<doc::ItemId>{f1, f2}));
        EXPECT_EQ(story_text(copy), "one two three");
        copies.push_back(copy);
    }
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_TRUE(st->doc->check());
}

TEST_F(Clip, PasteIntoAnotherDocumentTakesItsFirstLayerAndAddsTheAsset) {
    const doc::ItemId pic = add();
    change([&](doc::Document& d) {
        // Puts the picture on a second layer, made here, so the paste can't find its place by
        // keeping the item's own layer. The copy has to fall back to the first layer of the
        // document it arrives in.
        doc::Layer layer = d.layers.front();
        layer.id = doc::LayerId{++d.nextId};
        d.layers.push_back(layer);
        d.item_mut(pic)->layer = layer.id;
        doc::Asset asset;
        // The asset is stored under its own id, and the graphic refers to it by that id. The copy
        // keeps the reference, so the receiving document must gain an entry with the same key.
        asset.id = doc::AssetId{77};
        d.assets[asset.id] = std::make_shared<doc::Asset>(asset);
        doc::Graphic g;
        g.asset = asset.id;
        d.item_mut(pic)->content = doc::Content(g);
        return 0;
    });
    select({pic});
    ASSERT_TRUE(run("edit.copy"));
    // Adding a document makes it the active one, and the clipboard belongs to the session, so the
    // next paste goes into the new document.
    s.add_document(DocState::new_(brivane::engine::testing::document(1, false, "Other")));
    DocState* other = s.active_state();
    auto r = run("edit.paste");
    ASSERT_TRUE(r) << r.error().message();
    const doc::Item& copy = *other->doc->item(doc::ItemId{(*r)["ids"][0].get<std::uint64_t>()});
    EXPECT_EQ(copy.layer, other->doc->layers.front().id);
    EXPECT_TRUE(other->doc->assets.contains(doc::AssetId{77}));
    EXPECT_TRUE(other->doc->check());
}

TEST_F(Clip, PasteIntoAFrame) {
    // The three positions select the two placements tested below: `near` overlaps the target's
    // corner, while `far` doesn't touch it at all.
    const doc::ItemId far = add({1000, 1000, 1010, 1010});
    const doc::ItemId target = add({0, 0, 100, 100});
    const doc::ItemId near = add({90, 90, 120, 120});
    const doc::ItemId g = group_of({add()});
    add_text();
    EXPECT_EQ(error("edit.pasteInto", json::Value{{"id", target.value}}),
              "command `edit.pasteInto` is not available right now: clipboard is empty");
    select({near});
    ASSERT_TRUE(run("edit.copy"));
    struct Case {
        json::Value params;
        std::vector<doc::ItemId> selected;
        std::string error;
    };
    // Without an id the target comes from the selection, which must be exactly one item: none and
    // two are both refused. With an id the item must exist and be neither a group nor a text
    // frame.
    const Case cases[] = {
        {json::Value::object(), {}, "invalid parameters for `edit.pasteInto`: select one frame to paste into"},
        {json::Value::object(), {near, far}, "invalid parameters for `edit.pasteInto`: select one frame to paste into"},
        {json::Value{{"id", 9999}}, {}, "no such item i9999"},
        {json::Value{{"id", g.value}}, {},
         "invalid parameters for `edit.pasteInto`: paste into a graphic or empty frame (not a group or text frame)"},
        {json::Value{{"id", frame.value}}, {},
         "invalid parameters for `edit.pasteInto`: paste into a graphic or empty frame (not a group or text frame)"},
    };
    for (const Case& k : cases) {
        select(k.selected);
        EXPECT_EQ(error("edit.pasteInto", k.params), k.error) << k.params.dump();
    }
    // Overlapping: kept in place, as drawn through the frame's transform.
    change([&](doc::Document& d) {
        // Moves the target after the copy was taken. It now covers 5 to 105 on the spread, which
        // `near`, at 90 to 120, still overlaps.
        d.item_mut(target)->xf = geom::Affine::translate({5, 5});
        return 0;
    });
    select({target});
    auto r = run("edit.pasteInto");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->dump(), json::Value({{"id", target.value}, {"items", 1}}).dump());
    // The selection stays on the frame that received the content and does not move to the pasted
    // items inside it.
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{target});
    const auto* held = item(target).content.group();
    ASSERT_TRUE(held);
    ASSERT_EQ(held->items.size(), 1u);
    // Held items are stored in the frame's own coordinates. The frame draws them shifted by (5,
    // 5), so the copy carries (-5, -5) and appears exactly where its source stands.
    EXPECT_EQ(held->items[0]->xf.translation(), (geom::Vec2{-5, -5}));
    // Far away: centred on the frame, replacing what it held.
    select({far});
    ASSERT_TRUE(run("edit.copy"));
    // The selection is still `far`, the item just copied, so the id in the parameters has to win
    // over it.
    r = run("edit.pasteInto", json::Value{{"id", target.value}});
    ASSERT_TRUE(r) << r.error().message();
    // Read again, because the paste replaced the content that the earlier pointer led into.
    held = item(target).content.group();
    ASSERT_EQ(held->items.size(), 1u);
    const geom::Rect b = held->items[0]->bounds();  // inside the frame's coordinates
    // The frame spans 0 to 100 in its own coordinates, so a centred item has its middle at 50.
    // Adding the frame's shift of 5 gives 55 on the spread.
    EXPECT_DOUBLE_EQ((b.x0 + b.x1) / 2 + 5, 55.0);
    EXPECT_DOUBLE_EQ((b.y0 + b.y1) / 2 + 5, 55.0);
    EXPECT_TRUE(st->doc->check());
    // Pasted text frames replaced in turn leave no story behind that names them.
    const std::size_t stories = st->doc->stories.size();
    add_text("inside");
    select({frame});
    ASSERT_TRUE(run("edit.copy"));
    ASSERT_TRUE(run("edit.pasteInto", json::Value{{"id", target.value}}));
    // The second paste replaces the frame the first one put in, and that frame's story must go
    // with it. If it stayed, the count below would be three higher instead of two.
    ASSERT_TRUE(run("edit.pasteInto", json::Value{{"id", target.value}}));
    const auto consistent = st->doc->check();
    EXPECT_TRUE(consistent) << consistent.error().message();
    EXPECT_EQ(st->doc->stories.size(), stories + 2);  // the copied frame's and the last paste's
    EXPECT_TRUE(json::to_file_text(*st->doc));
    // A frame whose transform has no inverse changes nothing.
    change([&](doc::Document& d) {
        // Placing items inside a frame needs the inverse of its transform. An all-zero matrix has
        // none, so the command must stop before it changes anything.
        d.item_mut(target)->xf = geom::Affine{0, 0, 0, 0, 0, 0};
        return 0;
    });
    const auto before = st->doc;
    EXPECT_EQ(error("edit.pasteInto", json::Value{{"id", target.value}}),
              "invalid parameters for `edit.pasteInto`: the object's transform can't be inverted");
    // Compares the document pointers, so this also fails if the command had stored a new document
    // with equal contents.
    EXPECT_EQ(st->doc, before);
}

TEST_F(Clip, TextPaste) {
    add_text("alpha beta");
    st->selection = doc::Selection{};
    // Calls paste_text directly because `edit.paste` without a caret takes another route and would
    // not reach this message.
    EXPECT_EQ(edit::paste_text(s, std::nullopt, true).error().message(),
              "invalid parameters for `edit.paste`: no insertion point");
    select_text(0, 0);
    EXPECT_EQ(error("edit.paste"), "invalid parameters for `edit.paste`: clipboard is empty");
    // The message names `edit.paste` because this command reports its parameter errors under the
    // plain paste's name.
    EXPECT_EQ(error("edit.pasteWithoutFormatting"), "invalid parameters for `edit.paste`: clipboard is empty");
    // CR LF and a lone CR each become one newline, so six characters go in as five, "x\ny\nz", and
    // the caret ends at 5.
    EXPECT_EQ(error("edit.paste", params(R"({"text": "x\r\ny\rz"})")), R"((ok) {"pos":5})");
    EXPECT_EQ(story_text(story), "x\ny\nzalpha beta");
    // The pasted five characters push the old text along, so "alpha" now runs from 5 to 10.
    select_text(5, 10);
    ASSERT_TRUE(run("edit.copy"));  // "alpha"
    struct Case {
        const char* params;
        std::string row, result, text;
    };
    // Formatting is used when no text is passed in, or when the passed text equals what was copied
    // here. A different text such as "omega" must have come from elsewhere, so it goes in plain
    // and the result has no "formatted". The command without formatting leaves that key out even
    // when the texts match.
    const Case cases[] = {
        {R"({})", "edit.paste", R"({"formatted":true,"pos":5})", "alpha"},
        {R"({"text": "alpha"})", "edit.paste", R"({"formatted":true,"pos":5})", "alpha"},
        {R"({"text": "omega"})", "edit.paste", R"({"pos":5})", "omega"},
        {R"({})", "edit.pasteWithoutFormatting", R"({"pos":5})", "alpha"},
        {R"({"text": "z"})", "edit.pasteWithoutFormatting", R"({"pos":1})", "z"},
    };
    for (const Case& k : cases) {
        select_text(0, 0);
        EXPECT_EQ(error(k.row, params(k.params)), "(ok) " + k.result) << k.row << k.params;
        // The pasted text is not removed between cases and the story keeps growing at the front,
        // so only its beginning is compared.
        EXPECT_EQ(story_text(story).substr(0, k.text.size()), k.text) << k.row << k.params;
    }
}

TEST_F(Clip, FormattedPasteMatchesCrLfAndStripsNotesInCells) {
    add_text("one\ntwo");
    change([&](doc::Document& d) {
        // The note's mark now sits inside "one", yet the copied plain text below must still read
        // "one\ntwo".
        doc::make_mut(d.stories[story]).insert_note(1, "n", {});
        return 0;
    });
    // The end is taken from the story's current size, which includes the note's mark. Using the
    // length of "one\ntwo" would cut the selection short.
    select_text(0, story_text(story).size());
    auto copied = run("edit.copy");
    ASSERT_TRUE(copied);
    EXPECT_EQ((*copied)["text"], "one\ntwo");
    select_text(0, 0);
    // The text passed in differs from the copied one only in its line ending. If the two were
    // compared without evening that out, the paste would go in as plain text and the note would be
    // lost.
    auto r = run("edit.paste", params(R"({"text": "one\r\ntwo"})"));
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r).contains("formatted"));
    // One is the original note and the other came with the paste.
    EXPECT_EQ(st->doc->stories.at(story)->notes.size(), 2u);
    // Into a table cell the footnote does not come along.
    const doc::CellAddr cell = change([&](doc::Document& d) {
        // Inside this lambda `s` is the story and hides the session of the same name. The table
        // goes at the end of the text and has a single cell, so its address is row 0, column 0.
        doc::Story& s = doc::make_mut(d.stories[story]);
        const std::size_t mark = s.insert_table(s.text.size(), doc::Table::new_(1, 1, 1, 0, 0, 100));
        return doc::CellAddr{*s.table_at(mark), 0, 0};
    });
    select_text(0, 0, cell);
    r = run("edit.paste");
    ASSERT_TRUE(r) << r.error().message();
    const doc::Story* in_cell = st->doc->text_story(story, cell);
    ASSERT_TRUE(in_cell);
    EXPECT_EQ(in_cell->text, "one\ntwo");
    EXPECT_TRUE(in_cell->notes.empty());
    EXPECT_TRUE(st->doc->check());
}

// A copied note reference brings its note's text into another document: a footnote, and an
// endnote, which that document shows in an endnote frame of its own as its first endnote.
TEST_F(Clip, PastedNoteReferencesBringTheirText) {
    add_text("alpha beta");
    change([&](doc::Document& d) {
        doc::Story& text = doc::make_mut(d.stories[story]);
        // The later position is filled first. If the endnote's mark went in at 1 beforehand,
        // offset 5 would no longer fall between "alpha" and " beta".
        text.insert_note(5, "Foot", {});
        return text.insert_endnote(1, "End", {});
    });
    select_text(0, story_text(story).size());
    ASSERT_TRUE(run("edit.copy"));
    ASSERT_TRUE(run("file.new"));
    // The fixture's `st` still points at the old document's state after `file.new`. Without this
    // line the text would be added to the document it was copied from.
    st = s.active_state();
    // The new document starts without an endnote story, so the one found after the paste must have
    // been made by it.
    EXPECT_FALSE(st->doc->endnoteStory);
    add_text("into");
    select_text(4, 4);
    auto r = run("edit.paste");
    ASSERT_TRUE(r) << r.error().message();
    const doc::Story& pasted = *st->doc->stories.at(story);
    ASSERT_EQ(pasted.notes.size(), 1u);
    EXPECT_EQ(pasted.notes[0]->text.text, "Foot");
    ASSERT_EQ(pasted.endnotes.size(), 1u);
    EXPECT_EQ(pasted.endnotes[0]->text.text, "End");
    ASSERT_TRUE(st->doc->endnoteStory);
    EXPECT_NE(story_text(*st->doc->endnoteStory).find("End"), std::string::npos) << story_text(*st->doc->endnoteStory);
    EXPECT_TRUE(st->doc->check());
}

TEST_F(Clip, AnchoredPasteTakesFreshIds) {
    const doc::ItemId box = add({10, 10, 30, 40});
    const doc::ItemId pic = add({50, 50, 60, 60});
    change([&](doc::Document& d) {
        // One source is made a graphic and the other stays an empty box, so both kinds are
        // anchored.
        d.item_mut(pic)->content = doc::Content(doc::Graphic{});
        return 0;
    });
    add_text("abc");
    select({box, pic});
    ASSERT_TRUE(run("edit.copy"));
    for (int round = 0; round < 2; ++round) {
        select_text(1, 1);
        auto r = run("edit.paste");
        ASSERT_TRUE(r) << r.error().message();
        // The caret starts at 1 and each object adds one mark of three bytes in the text, so it
        // ends at 1 + 2 × 3 = 7.
        EXPECT_EQ(r->dump(), R"({"anchored":2,"pos":7})");
        EXPECT_EQ(st->selection.text->focus, 7u);
    }
    const auto& objects = st->doc->stories.at(story)->objects;
    ASSERT_EQ(objects.size(), 4u);
    // Seeded with the sources' ids, so a copy that reuses one of them is caught as well as two
    // copies that share an id.
    std::set<std::uint64_t> ids{box.value, pic.value};
    for (const auto& o : objects) {
        EXPECT_TRUE(ids.insert(o->item.id.value).second) << o->item.id.value;
        const geom::Rect b = o->item.bounds();
        // Where an object stood on the spread means nothing inside text, so the copy is moved to
        // start at its own origin: the box that stood at (10, 10) now begins at (0, 0).
        EXPECT_DOUBLE_EQ(b.x0, 0.0);
        EXPECT_DOUBLE_EQ(b.y0, 0.0);
    }
    EXPECT_TRUE(st->doc->check()) << st->doc->check().error().message();
}

// A cut text frame can't go into text: the paste says so and where it can go, and changes nothing.
TEST_F(Clip, TextFramePastedAtACaretIsRefused) {
    add_text("first");
    // Saved here because the next add_text overwrites `frame`.
    const doc::ItemId cut = frame;
    add_text("second");
    select({cut});
    ASSERT_TRUE(run("edit.cut"));
    select_text(2, 2);
    const auto before = st->doc;
    EXPECT_EQ(error("edit.paste"),
              "invalid parameters for `edit.paste`: a text frame can't be anchored in text; paste it "
              "outside the text");
    EXPECT_EQ(st->doc, before);
    // Clears the caret too, which turns the same paste into an object paste.
    select({});
    ASSERT_TRUE(run("edit.paste"));  // outside the text it lands as a frame
    EXPECT_NE(st->doc, before);
}

TEST_F(Clip, DuplicateMovesCopies) {
    const doc::ItemId a = add({0, 0, 10, 10});
    select({a});
    auto r = run("edit.duplicate");
    ASSERT_TRUE(r) << r.error().message();
    // The selection passes from the source to the copy, so whatever is run next acts on the
    // duplicate.
    ASSERT_EQ(st->selection.items.size(), 1u);
    const doc::ItemId copy = st->selection.items.front();
    EXPECT_NE(copy, a);
    EXPECT_EQ(offset_of(copy), (geom::Vec2{12, 12}));
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Move", "Duplicate"}));
}

// A 6-page facing document (spreads [1], [2 3], [4 5], [6]) with page 5 (spread 2) in view: the
// interface names that spread. Paste in Place keeps where the copies stood on their page, plain
// Paste keeps its point, Select All takes the spread named; without a spread (a script with no
// view) the first spread and every spread, as before.
struct FacingClip : ObjectSession {
    // The base class sets up a document of its own, so `st` has to be pointed at the facing one
    // added here.
    FacingClip() {
        doc::NewDocument nd;
        nd.pages = 6;
        nd.facingPages = true;
        s.add_document(DocState::new_(doc::Document::new_(nd)));
        st = s.active_state();
    }
    // Used for the right page's left edge too: on a two-page spread that page begins at x = w.
    double width() const { return st->doc->spreads[0]->pages[0].width; }
    std::vector<doc::ItemId> made(const json::Value& r) const {
        std::vector<doc::ItemId> out;
        for (const auto& id : r["ids"]) out.emplace_back(id.get<std::uint64_t>());
        return out;
    }
};

TEST_F(FacingClip, EditCommandsActOnTheSpreadInView) {
    ASSERT_EQ(st->doc->spreads.size(), 4u);
    const double w = width();
    // On page 3 (the right page of spread 1), on page 2 (its left page), on the cover (spread 0,
    // a right page at x 0) and on page 6 (spread 3, a left page).
    const doc::ItemId right = add({w + 10, 10, w + 60, 60}, {}, 1), left = add({10, 10, 60, 60}, {}, 1);
    const doc::ItemId cover = add({10, 10, 60, 60}, {}, 0), last = add({10, 10, 60, 60}, {}, 3);
    // Shares spread 2 with the unlocked `seen`, so Select All on that spread has to leave the
    // locked item out.
    const doc::ItemId locked = add({20, 20, 30, 30}, {}, 2);
    change([&](doc::Document& d) { return d.item_mut(locked)->locked = true; });
    const doc::ItemId seen = add({w + 5, 5, w + 15, 15}, {}, 2);
    // In place, the position on the page counts, not on the spread. The cover's page starts at 0
    // and the right page of spread 2 at w, so a copy going there moves by w, and one going the
    // other way by -w. Left pages start at 0 and need no shift. For the paste at a point, `left`
    // has its middle at (35, 35), so reaching (w, 100) takes (w - 35, 65).
    const struct Case {
        const char* what;
        doc::ItemId copied;
        const char* command;
        json::Value params;
        std::uint64_t onto;  // the document spread the copy lands on
        geom::Vec2 shift;    // from where it stood
    } cases[] = {
        {"in place, same pages", right, "edit.pasteInPlace", {{"spread", 2}}, 2, {0, 0}},
        {"in place, left page", left, "edit.pasteInPlace", {{"spread", 2}}, 2, {0, 0}},
        {"in place from the cover's right page", cover, "edit.pasteInPlace", {{"spread", 2}}, 2, {w, 0}},
        {"in place from a lone left page", last, "edit.pasteInPlace", {{"spread", 2}}, 2, {0, 0}},
        {"in place onto the cover", right, "edit.pasteInPlace", {{"spread", 0}}, 0, {-w, 0}},
        {"in place, no view", right, "edit.pasteInPlace", json::Value::object(), 0, {0, 0}},
        {"paste at the view's middle", left, "edit.paste", {{"spread", 2}, {"at", {w, 100}}}, 2, {w - 35, 65}},
        {"paste, no view", left, "edit.paste", json::Value::object(), 0, {12, 12}},
    };
    for (const Case& c : cases) {
        select({c.copied});
        ASSERT_TRUE(run("edit.copy")) << c.what;
        auto r = run(c.command, c.params);
        ASSERT_TRUE(r) << c.what << ": " << r.error().message();
        const std::vector<doc::ItemId> ids = made(*r);
        ASSERT_EQ(ids.size(), 1u) << c.what;
        EXPECT_EQ(order(c.onto).back(), ids.front()) << c.what;
        const geom::Rect was = item(c.copied).bounds();
        EXPECT_EQ(item(ids.front()).bounds(),
                  (geom::Rect{was.x0 + c.shift.x, was.y0 + c.shift.y, was.x1 + c.shift.x, was.y1 + c.shift.y}))
            << c.what;
        // Removes the copy so that the Select All lists further down hold nothing but the items
        // placed at the start.
        change([&](doc::Document& d) { return d.remove_item(ids.front()).has_value(); });
    }
    EXPECT_EQ(error("edit.pasteInPlace", {{"spread", 9}}), "invalid parameters for `edit.paste`: no such spread");

    // Select All: the spread in view, a parent spread in parent view, every spread without a view.
    const doc::ItemId parent_item = change([&](doc::Document& d) {
        // The box is made on the first spread, then taken out and put on the parent spread with
        // its id unchanged. It has to be removed first, or the id would be in the document twice.
        const doc::ItemId id = engine::testing::add_box(d, 0);
        doc::Item item = **d.remove_item(id);
        return *d.insert_item(doc::SpreadRef::parent(0), std::move(item));
    });
    // A bare number names a document spread, while an object with "kind" can name a parent spread.
    // Without a spread, `show_parents` decides which set is selected, and the items come spread by
    // spread, in stacking order within each.
    const struct {
        json::Value params;
        bool parents;
        std::vector<doc::ItemId> want;
    } all[] = {
        {{{"spread", 2}}, false, {seen}},
        {{{"spread", {{"kind", "parent"}, {"index", 0}}}}, true, {parent_item}},
        {json::Value::object(), false, {cover, right, left, seen, last}},
        {json::Value::object(), true, {parent_item}},
    };
    for (const auto& c : all) {
        st->show_parents = c.parents;
        ASSERT_TRUE(run("edit.selectAll", c.params)) << c.params;
        EXPECT_EQ(st->selection.items, c.want) << c.params;
    }
    // Back to the document view, so that the refusal below concerns the document's four spreads.
    st->show_parents = false;
    EXPECT_EQ(error("edit.selectAll", {{"spread", 7}}), "invalid parameters for `edit.selectAll`: no such spread");
}

// The fuzz target's document: on the first spread rectangles 101 and 102, group 105 of
// rectangles 103 and 104, text frame 106 of story 107; rectangle 108 on the second spread;
// locked rectangle 109 on the parent spread.
doc::Document clipboard_document() {
    doc::NewDocument nd;
    nd.pages = 2;
    nd.facingPages = false;
    doc::Document d = doc::Document::new_(nd);
    // Raises the counter so that the first id handed out is 101. The tests below name items by
    // number, so the order of the additions in this function must not change.
    d.nextId = std::max<std::uint64_t>(d.nextId, 100);
    const doc::LayerId layer = d.layers.front().id;
    auto add = [&](doc::SpreadRef at, geom::Rect r) {
        doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle, geom::shapes::rectangle(r));
        item.stroke = doc::Stroke::default_();
        return *d.insert_item(at, std::move(item));
    };
    add(doc::SpreadRef::doc(0), {10, 10, 110, 60});                  // 101
    add(doc::SpreadRef::doc(0), {0, 0, 40, 20});                     // 102
    const doc::ItemId a = add(doc::SpreadRef::doc(0), {0, 0, 10, 10});   // 103
    const doc::ItemId b = add(doc::SpreadRef::doc(0), {20, 0, 30, 10});  // 104
    doc::Content::Group members;
    // The members are taken off the spread before they go into the group, since an item may stand
    // in only one place. They keep the ids 103 and 104.
    members.items.push_back(*d.remove_item(a));
    members.items.push_back(*d.remove_item(b));
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Group, {});  // 105
    group.xf = geom::Affine::translate({300, 300});
    group.content = doc::Content(std::move(members));
    (void)d.insert_item(doc::SpreadRef::doc(0), std::move(group));
    (void)d.add_text_frame(doc::SpreadRef::doc(0), {50, 400, 250, 500}, layer, "text in a frame", {});  // 106, 107
    add(doc::SpreadRef::doc(1), {0, 0, 50, 50});                                                   // 108
    const doc::ItemId parent = add(doc::SpreadRef::parent(0), {0, 0, 5, 5});                        // 109
    d.item_mut(parent)->locked = true;
    return d;
}

// The document's item and story ids, nested ones included.
std::vector<std::uint64_t> ids_of(const doc::Document& d) {
    std::vector<std::uint64_t> ids;
    for (const auto* list : {&d.spreads, &d.parents})
        for (const auto& spread : *list)
            for (const auto& top : spread->items) top->walk([&](const doc::Item& i) { ids.push_back(i.id.value); });
    for (const auto& [id, story] : d.stories) ids.push_back(id.value);
    return ids;
}

// Runs `steps` ([command, params] pairs) and checks the document after each.
void run_checked(Session& s, const json::Value& steps) {
    for (const json::Value& step : steps) {
        const std::string id = step[0].get<std::string>();
        (void)s.execute(id, step[1]);
        const auto consistent = s.active_state()->doc->check();
        ASSERT_TRUE(consistent) << id << " " << step[1].dump() << ": " << consistent.error().message();
    }
}

// A run of clipboard commands found by fuzzing: copy and paste a rectangle, a group and a text
// frame, paste them again in place, then into a rectangle on the parent spread and cut and paste
// again. After every step the document passes its own check, so that it saves and reopens.
TEST(ClipboardSequence, EveryStepLeavesTheDocumentConsistent) {
    doc::Document d = clipboard_document();
    // Checks the numbering the steps rely on: 109 is the last id handed out, so an added or
    // missing item earlier on would show here.
    ASSERT_TRUE(d.item(doc::ItemId{109}));
    Session s;
    s.add_document(DocState::new_(std::move(d)));
    // Some steps are meant to be refused: 107 is a story and no item, and 105 is a group, which
    // can't be pasted into.
    const char* steps = R"([["selection.set", {"ids": [101, 105, 106]}], ["edit.copy", {}], ["edit.paste", {}],
        ["edit.pasteInPlace", {}], ["selection.set", {"ids": [107]}], ["edit.pasteInto", {"id": 105}],
        ["edit.pasteInto", {"id": 109}], ["selection.set", {"ids": [102]}], ["edit.cut", {}], ["edit.undo", {}],
        ["edit.duplicate", {}], ["text.select", {"story": 107, "anchor": 0, "focus": 4}], ["edit.copy", {}],
        ["text.select", {"story": 107, "anchor": 9, "focus": 9}], ["edit.paste", {}],
        ["edit.paste", {"text": "a\r\nb\rc"}], ["edit.pasteWithoutFormatting", {}], ["edit.pasteInto", {"id": 109}],
        ["selection.set", {"ids": [102]}], ["edit.cut", {}], ["edit.paste", {}], ["edit.cut", {"ids": [103]}]])";
    run_checked(s, json::Value::parse(steps));
    EXPECT_TRUE(json::to_file_text(*s.active_state()->doc));
}

// Objects pasted at a text caret become anchored objects, which hold no text frame: a frame
// holding a pasted text frame is refused there as a text frame is, and the document stays as it
// was (found by fuzzing: the anchored copy's story named a frame no spread held).
TEST(ClipboardSequence, ObjectsHoldingATextFrameAreNotAnchored) {
    Session s;
    s.add_document(DocState::new_(clipboard_document()));
    // Builds a clipboard whose only top item is rectangle 108, with the text frame inside its
    // content. A check of the top items alone would let it through, so the paste has to look into
    // what they hold.
    run_checked(s, json::Value::parse(R"([["selection.set", {"ids": [101, 106]}], ["edit.copy", {}],
        ["edit.pasteInto", {"id": 108}], ["selection.set", {"ids": [108]}], ["edit.cut", {}],
        ["text.select", {"story": 107, "anchor": 4, "focus": 4}]])"));
    const DocPtr before = s.active_state()->doc;
    auto pasted = s.execute("edit.paste", json::Value::object());
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().message(),
              "invalid parameters for `edit.paste`: a text frame can't be anchored in text; paste it outside the text");
    EXPECT_EQ(s.active_state()->doc, before);
    // Pasted as objects, the frame and its text frame come back whole.
    s.active_state()->selection = doc::Selection{};
    ASSERT_TRUE(s.execute("edit.paste", json::Value::object()));
    EXPECT_TRUE(s.active_state()->doc->check());
    // Objects without a text frame are still anchored at the caret.
    run_checked(s, json::Value::parse(R"([["selection.set", {"ids": [101, 105]}], ["edit.copy", {}],
        ["text.select", {"story": 107, "anchor": 4, "focus": 4}]])"));
    auto anchored = s.execute("edit.paste", json::Value::object());
    ASSERT_TRUE(anchored) << anchored.error().message();
    // Counts the top items, 101 and 105. The group goes in as one object, and its two members are
    // not counted.
    EXPECT_EQ((*anchored)["anchored"], 2);
    EXPECT_TRUE(s.active_state()->doc->check());
}

// Random runs of the clipboard, selection and history commands over the fuzz target's document,
// with ids of what the document holds at each step: after every step the document passes its
// own check and the file writer takes it.
TEST(ClipboardSequence, RandomSequencesKeepTheDocumentConsistent) {
    const char* commands[] = {"selection.set",     "edit.copy",      "edit.cut",       "edit.paste",
                              "edit.pasteInPlace", "edit.pasteInto", "edit.duplicate", "edit.clear",
                              "edit.undo",         "edit.redo",      "text.select",    "edit.pasteWithoutFormatting"};
    // A fixed seed makes the runs repeat exactly, so a failure can be reproduced. It must not be
    // zero, since shifting and xoring zero yields zero again.
    std::uint64_t seed = 0x2545F4914F6CDD1Du;
    // Returns a number from 0 to n - 1. With n of 0 it returns 0 and so avoids a division by zero,
    // but the seed still moves on.
    const auto next = [&](std::uint64_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return n == 0 ? 0 : seed % n;
    };
    // The seed lives outside the loop, so the runs differ although each starts from the same
    // document in a new session.
    for (int run = 0; run < 300; ++run) {
        Session s;
        s.add_document(DocState::new_(clipboard_document()));
        json::Value steps = json::Value::array();
        for (int k = 0; k < 30; ++k) {
            // Read again at each step, because pastes add ids and cuts remove them.
            std::vector<std::uint64_t> ids = ids_of(*s.active_state()->doc);
            if (ids.empty()) ids.push_back(101);  // everything cut: a name that is gone
            const std::string id = commands[next(std::size(commands))];
            json::Value p = json::Value::object();
            if (id == "selection.set") {
                json::Value chosen = json::Value::array();
                // Picks one to three ids, and the same one may come up twice, so selections with
                // duplicates are covered too.
                for (std::uint64_t n = 1 + next(3); n-- > 0;) chosen.push_back(ids[next(ids.size())]);
                p["ids"] = std::move(chosen);
            } else if (id == "text.select") {
                // Anchors run from 0 to 19 and the focus up to 2 further, while the frame's text
                // starts with 15 characters. Some ranges therefore begin or end past the text, and
                // the id may not be a story's.
                const std::uint64_t at = next(20);
                p = {{"story", ids[next(ids.size())]}, {"anchor", at}, {"focus", at + next(3)}};
            } else if ((id == "edit.pasteInto" || id == "edit.cut") && next(2)) {
                p = {{"id", ids[next(ids.size())]}};
            }
            // Recorded before the command runs, so the failure message below lists the step that
            // broke the document as the last one.
            steps.push_back(json::Value::array({id, p}));
            (void)s.execute(id, p);
            const auto consistent = s.active_state()->doc->check();
            ASSERT_TRUE(consistent) << steps.dump() << ": " << consistent.error().message();
        }
        EXPECT_TRUE(json::to_file_text(*s.active_state()->doc)) << steps.dump();
    }
}

}  // namespace clipboard_test
