// Lookup and copy-on-write access, inserting and removing items, text frames and hit testing.
#include "doc/edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/tests/document_fixture.h"
#include "json/record.h"

namespace brivane::doc {
namespace edit_test {
namespace {

using namespace fixture;

// Looks at one list without going into groups, so a group counts as its own id.
std::vector<std::uint64_t> ids_of(const std::vector<Shared<Item>>& items) {
    std::vector<std::uint64_t> out;
    for (const auto& i : items) out.push_back(i->id.value);
    return out;
}

// The story must exist: `story` gives null for an unknown id, and the result is dereferenced
// unchecked.
std::vector<std::uint64_t> frames_of(const Document& d, std::uint64_t story) {
    std::vector<std::uint64_t> out;
    for (ItemId f : d.story(StoryId{story})->frames) out.push_back(f.value);
    return out;
}

// The file form serves as a fingerprint of the whole document, used to show that a call changed
// nothing.
std::string text_of(const Document& d) { return *json::to_file_text(d); }

// Spread 0: [group 1 {group 2 {group 3 {item 4, item 5}}}, item 6]; spread 1: [item 7];
// parent spread: [item 8, group 9 {item 6}].
Document nested() {
    Document d;
    // Built from the inside out, since each group takes its members when it is made. The three
    // transforms differ, so leaving one out or changing their order gives another result.
    auto g3 = group(3, {shape(4, {0, 0, 1, 1}), shape(5, {0, 0, 1, 1})}, geom::Affine::translate({1, 0}));
    auto g2 = group(2, {g3}, geom::Affine::scale(2));
    auto g1 = group(1, {g2}, geom::Affine::translate({10, 20}));
    d.spreads.push_back(spread(100, {g1, shape(6, {0, 0, 1, 1})}));
    d.spreads.push_back(spread(101, {shape(7, {0, 0, 1, 1})}));
    // Item 6 is here a second time on purpose, with its corner at 5 instead of 0, so a lookup
    // shows by its bounds which of the two it found.
    d.parents.push_back(spread(102, {shape(8, {0, 0, 1, 1}), group(9, {shape(6, {5, 5, 6, 6})})}));
    add_story(d, story(10, {}));
    d.assets.emplace(AssetId{11}, make_shared_part<Asset>());
    d.nextId = 11;
    return d;
}

// Cloning copies handles, not contents: spreads, parents, stories, assets and styles stay the same
// parts until one side is written to.
TEST(Document, CloneSharesTheLargeParts) {
    const Document d = nested();
    const Document c = d.clone();
    EXPECT_TRUE(same_part(c.spreads[0], d.spreads[0]));
    EXPECT_TRUE(same_part(c.parents[0], d.parents[0]));
    EXPECT_TRUE(same_part(c.stories.at(StoryId{10}), d.stories.at(StoryId{10})));
    EXPECT_TRUE(same_part(c.assets.at(AssetId{11}), d.assets.at(AssetId{11})));
    EXPECT_TRUE(same_part(c.styles, d.styles));
    EXPECT_EQ(text_of(c), text_of(d));
}

TEST(Document, ItemMutCopiesOnlyThePathToTheItem) {
    Document d = nested();
    // The clone must be taken before the edit. It shares the parts with `d`, and it is this
    // sharing that makes `item_mut` copy them.
    const Document before = d.clone();
    const std::string before_text = text_of(before);

    // Copies the spread, groups 1, 2 and 3 and item 4, the five parts between the document and the
    // change. The pointer leads into `d`'s own copy, so writing through it does not reach
    // `before`.
    Item* item = d.item_mut(ItemId{4});
    ASSERT_NE(item, nullptr);
    item->name = "changed";

    EXPECT_EQ(text_of(before), before_text);
    EXPECT_EQ(before.item(ItemId{4})->name, "");
    EXPECT_EQ(d.item(ItemId{4})->name, "changed");
    const auto& g1 = d.spreads[0]->items[0];
    const auto& g1_before = before.spreads[0]->items[0];
    // Goes down from group 1 through group 2 to group 3, once on each side, to compare the same
    // place in both documents.
    const auto& g3 = g1->content.group()->items[0]->content.group()->items[0];
    const auto& g3_before = g1_before->content.group()->items[0]->content.group()->items[0];
    EXPECT_FALSE(same_part(d.spreads[0], before.spreads[0]));
    EXPECT_FALSE(same_part(g1, g1_before));
    EXPECT_FALSE(same_part(g3, g3_before));
    EXPECT_FALSE(same_part(g3->content.group()->items[0], g3_before->content.group()->items[0]));
    // Siblings and every other part stay shared.
    EXPECT_TRUE(same_part(g3->content.group()->items[1], g3_before->content.group()->items[1]));
    EXPECT_TRUE(same_part(d.spreads[0]->items[1], before.spreads[0]->items[1]));
    EXPECT_TRUE(same_part(d.spreads[1], before.spreads[1]));
    EXPECT_TRUE(same_part(d.parents[0], before.parents[0]));

    // An unknown id copies nothing.
    Document e = before.clone();
    // The spread below must still be shared, so a failed search may not copy on its way.
    EXPECT_EQ(e.item_mut(ItemId{99}), nullptr);
    EXPECT_TRUE(same_part(e.spreads[0], before.spreads[0]));
}

// Document spreads are searched before parent spreads, and the first match wins.
TEST(Document, FindOrder) {
    const Document d = nested();
    struct Case {
        std::uint64_t id;
        std::optional<ItemLocation> want;
    };
    // A location is a spread and a path of indexes, one for each level. Item 5 is {0, 0, 0, 1}:
    // entry 0 of the spread is group 1, its entry 0 is group 2, then group 3, whose entry 1 is the
    // item.
    const Case cases[] = {
        {4, ItemLocation{SpreadRef::doc(0), {0, 0, 0, 0}}},
        {5, ItemLocation{SpreadRef::doc(0), {0, 0, 0, 1}}},
        {7, ItemLocation{SpreadRef::doc(1), {0}}},
        {8, ItemLocation{SpreadRef::parent(0), {0}}},     // after every document spread
        {6, ItemLocation{SpreadRef::doc(0), {1}}},        // the first of two
        {9, ItemLocation{SpreadRef::parent(0), {1}}},
        {99, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(d.find(ItemId{c.id}), c.want) << c.id;
    // The top level is the outermost group around an item; an item lying directly on its spread is
    // its own.
    EXPECT_EQ(d.top_level_of(ItemId{5}), ItemId{1});
    EXPECT_EQ(d.top_level_of(ItemId{8}), ItemId{8});
    EXPECT_EQ(d.top_level_of(ItemId{99}), std::nullopt);
    EXPECT_EQ(d.item(ItemId{6})->path.bounds()->x0, 0.0);  // not the parent spread's
    std::vector<std::uint64_t> all;
    for (ItemId i : d.all_items()) all.push_back(i.value);
    // Lists document spreads only, so 8 and 9 are absent, and a group comes just before its
    // members.
    EXPECT_EQ(all, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Document, ParentTransform) {
    const Document d = nested();
    using geom::Affine;
    const Affine outer = Affine::translate({10, 20});
    const Affine middle = Affine::scale(2);
    const Affine inner = Affine::translate({1, 0});
    // An item's own transform is not part of the result: group 1 lies directly on the spread and
    // gets the identity despite its translation.
    EXPECT_EQ(d.parent_xf(*d.find(ItemId{1})), Affine());
    EXPECT_EQ(d.parent_xf(*d.find(ItemId{3})), outer * middle);
    // The outermost group stands leftmost and so acts last. The origin moves to (1, 0), is scaled
    // to (2, 0) and ends at (12, 20).
    EXPECT_EQ(d.parent_xf(*d.find(ItemId{4})), outer * middle * inner);
    // A location on a spread that does not exist gives the identity, not a failure.
    EXPECT_EQ(d.parent_xf({SpreadRef::doc(5), {0, 0}}), Affine());
}

TEST(Document, Accessors) {
    Document d = nested();
    // The document has two spreads and one parent, so these indexes are each one past the end.
    EXPECT_EQ(d.spread_mut(SpreadRef::doc(2)), nullptr);
    EXPECT_EQ(d.spread_mut(SpreadRef::parent(1)), nullptr);
    EXPECT_NE(d.spread_mut(SpreadRef::parent(0)), nullptr);
    EXPECT_EQ(d.story_mut(StoryId{9}), nullptr);

    color::Swatch blue;
    blue.name = "Blue";
    d.swatches.push_back(blue);
    EXPECT_NE(d.swatch("Blue"), nullptr);
    // Swatch names are matched with regard to case.
    EXPECT_EQ(d.swatch("blue"), nullptr);

    const StrokeType dashed = StrokeType::Dashed{{4, 2}};
    // A stroke that names a style is looked up here, while a concrete one such as `dashed` is
    // returned as it is. "Loop" leads to another name that has no entry, and "Nowhere" has none
    // itself; both fall back to the default stroke.
    d.strokeStyles = {{"Loop", StrokeType::Style{"Other"}}, {"Dots", StrokeType::Dotted{}}};
    EXPECT_EQ(d.stroke_kind(dashed), dashed);
    EXPECT_EQ(d.stroke_kind(StrokeType::Style{"Dots"}), StrokeType(StrokeType::Dotted{}));
    EXPECT_EQ(d.stroke_kind(StrokeType::Style{"Loop"}), StrokeType());
    EXPECT_EQ(d.stroke_kind(StrokeType::Style{"Nowhere"}), StrokeType());

    const Document before = d.clone();
    // Styles are shared with the clone like the other large parts, so writing to them has to give
    // `d` its own copy first.
    d.styles_mut().defaultTextFrame = "Mine";
    EXPECT_FALSE(same_part(d.styles, before.styles));
    EXPECT_NE(before.styles->defaultTextFrame, "Mine");
}

// ---------------------------------------------------------------------------------------------
// Inserting and removing items

TEST(Document, InsertItemPositions) {
    struct Case {
        std::optional<std::size_t> at;
        std::vector<std::uint64_t> want;
    };
    // With two items in place, position 2 is the end. Position 3 lies beyond it and appends as
    // well, as does giving no position.
    const Case cases[] = {
        {0, {9, 1, 2}}, {1, {1, 9, 2}}, {2, {1, 2, 9}}, {3, {1, 2, 9}}, {std::nullopt, {1, 2, 9}},
    };
    for (const auto& c : cases) {
        Document d;
        d.spreads.push_back(spread(50, {shape(1, {}), shape(2, {})}));
        EXPECT_EQ(d.insert_item(SpreadRef::doc(0), *shape(9, {}), c.at), ItemId{9});
        EXPECT_EQ(ids_of(d.spreads[0]->items), c.want);
    }
    Document d;
    // This document has no parent spreads, so even index 0 is refused; the message gives the kind
    // of spread and its index.
    auto r = d.insert_item(SpreadRef::parent(0), *shape(9, {}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "no spread Parent(0)");
}

// Story 20 threads frames 1, 2 (in group 10) and 3; story 21 has frame 4 alone (in group 10).
Document threads() {
    // Frames of two stories share group 10, so removing that one item affects both stories.
    Document d;
    d.spreads.push_back(spread(50, {group(10, {frame(1, 20), frame(2, 20), frame(4, 21)}), frame(3, 20)}));
    add_story(d, story(20, {1, 2, 3}));
    add_story(d, story(21, {4}));
    d.nextId = 50;
    return d;
}

TEST(Document, RemoveItemKeepsStoriesInStep) {
    Document d = threads();
    const Document before = d.clone();
    // Takes frames 1, 2 and 4 along with the group. Story 20 still has frame 3 and stays, while
    // story 21 loses its last frame and is dropped from the document.
    auto removed = d.remove_item(ItemId{10});
    ASSERT_TRUE(removed);
    EXPECT_EQ((*removed)->id, ItemId{10});
    EXPECT_EQ(ids_of(d.spreads[0]->items), (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(frames_of(d, 20), (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(d.story(StoryId{21}), nullptr);
    EXPECT_EQ(frames_of(before, 20), (std::vector<std::uint64_t>{1, 2, 3}));  // the snapshot keeps its own

    // The middle frame of a thread: its neighbours join.
    Document m = threads();
    ASSERT_TRUE(m.remove_item(ItemId{2}));
    EXPECT_EQ(frames_of(m, 20), (std::vector<std::uint64_t>{1, 3}));
    // The removed frame lay inside the group, which stays with its two other members.
    EXPECT_EQ(ids_of(m.spreads[0]->items[0]->content.group()->items), (std::vector<std::uint64_t>{1, 4}));

    // A frame its story does not list leaves the story as it is.
    Document n = threads();
    n.spreads[0]->items.push_back(frame(5, 20));
    ASSERT_TRUE(n.remove_item(ItemId{5}));
    // Frame 5 names story 20 but is not in its list, so there is nothing to take out and the
    // thread keeps its three frames.
    EXPECT_EQ(frames_of(n, 20), (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(Document, RemoveItemFailuresChangeNothing) {
    Document d = threads();
    // Frame 7 names story 9, which does not exist, and comes last in the group. Frames 1, 2 and 4
    // ahead of it have valid stories, so a removal that updated stories before meeting the bad one
    // would show up in the text compared below.
    make_mut(d.spreads[0]->items[0]).content.group()->items.push_back(frame(7, 9));
    const std::string before = text_of(d);
    const auto missing = d.remove_item(ItemId{10});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no such story s9");
    EXPECT_EQ(text_of(d), before);
    const auto unknown = d.remove_item(ItemId{77});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "no such item i77");
    EXPECT_EQ(text_of(d), before);
}

TEST(Document, RemoveItemWithTwoFramesOfAnUnlistingStory) {
    // Story 20 lists only frame 1, while frames 1 and 2 both show it: the first removal drops
    // the story, the second finds it gone.
    Document d;
    d.spreads.push_back(spread(50, {group(10, {frame(1, 20), frame(2, 20)})}));
    add_story(d, story(20, {1}));
    // A story dropped during the removal is no error, unlike one that was missing from the start,
    // as in the test before.
    ASSERT_TRUE(d.remove_item(ItemId{10}));
    EXPECT_TRUE(d.stories.empty());
}

// One call makes the frame and its story, links them both ways and puts the frame at the end of
// the spread's items.
TEST(Document, AddTextFrame) {
    Document d;
    d.styles = make_shared_part<Styles>(Styles::default_());
    d.spreads.push_back(spread(50, {shape(1, {})}));
    d.nextId = 40;
    ParaFormat format;
    format.style = "Body";
    const auto made = d.add_text_frame(SpreadRef::doc(0), {10, 20, 110, 220}, LayerId{3}, "one\ntwo", format);
    ASSERT_TRUE(made);
    // The counter holds the last id used, so 40 leads to 41 for the frame and 42 for the story,
    // and it is left at 42.
    EXPECT_EQ(made->first, ItemId{41});
    EXPECT_EQ(made->second, StoryId{42});
    EXPECT_EQ(d.nextId, 42u);
    EXPECT_EQ(ids_of(d.spreads[0]->items), (std::vector<std::uint64_t>{1, 41}));
    const Item& item = *d.item(ItemId{41});
    EXPECT_EQ(item.layer, LayerId{3});
    EXPECT_EQ(item.path.bounds(), geom::Rect(10, 20, 110, 220));
    EXPECT_EQ(item.objectStyle, d.styles->defaultTextFrame);
    ASSERT_NE(item.content.text(), nullptr);
    EXPECT_EQ(item.content.text()->story, StoryId{42});
    EXPECT_EQ(item.content.text()->options, TextFrameOptions::default_());
    const Story& s = *d.story(StoryId{42});
    EXPECT_EQ(frames_of(d, 42), (std::vector<std::uint64_t>{41}));
    EXPECT_EQ(s.text, "one\ntwo");
    // The line break splits the text into two paragraphs. The second is the one checked for the
    // style, since the format has to reach more than the first.
    ASSERT_EQ(s.paras.size(), 2u);
    EXPECT_EQ(s.paras[1].style, "Body");

    const auto refused = d.add_text_frame(SpreadRef::parent(3), {0, 0, 1, 1}, LayerId{1}, "", {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "no spread Parent(3)");
    // The refused call used up no identifiers.
    EXPECT_EQ(d.nextId, 42u);
}

TEST(Document, AddTextFrameTakesFillAndStrokeOfTheStyle) {
    Document d;
    d.spreads.push_back(spread(50, {}));
    Styles styles = Styles::default_();
    styles.defaultTextFrame = "Boxed";
    ObjectStyle boxed;
    boxed.name = "Boxed";
    boxed.fill = Fill::of_swatch("Paper");
    TextFrameOptions two_columns;
    two_columns.columns = 2;
    boxed.textFrame = two_columns;
    styles.object.push_back(boxed);
    d.styles = make_shared_part<Styles>(styles);
    const auto made = d.add_text_frame(SpreadRef::doc(0), {0, 0, 10, 10}, LayerId{1}, "", {});
    ASSERT_TRUE(made);
    const Item& item = *d.item(made->first);
    EXPECT_EQ(item.fill.swatch, "Paper");
    // "Boxed" sets no stroke, so the item keeps the stroke of a newly made one.
    EXPECT_EQ(item.stroke, Item::new_({}, {}, Shape::Rectangle, {}).stroke);
    // The style asks for two columns, yet the frame's own options stay at one: its text frame
    // options are not copied, and the item refers to the style by name.
    EXPECT_EQ(item.content.text()->options.columns, 1u);
    EXPECT_EQ(item.objectStyle, "Boxed");
}

// Vertical text needs a transform from text coordinates into the frame; horizontal text, text on a
// path and a frame whose story is missing get the identity.
TEST(Document, TextLocal) {
    using geom::Affine;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool vertical;
        bool on_path;
        bool story_present;
        std::array<double, 4> inset;
        Affine want;
    };
    // The insets run top, left, bottom, right. In a frame from (10, 20) to (110, 220) the text
    // starts at the top right, at 110 - 8 = 102 and 20 + 5 = 25, turned by a quarter. With 60 on
    // both sides the right edge would be 50, left of the left edge at 10 + 60 = 70, so it is held
    // at 70. A left inset that is not a number sets no such limit, and 102 stands.
    const Case cases[] = {
        {true, false, true, {5, 6, 7, 8}, {0, 1, -1, 0, 102, 25}},
        {true, false, true, {5, 60, 7, 60}, {0, 1, -1, 0, 70, 25}},
        {true, false, true, {5, nan, 7, 8}, {0, 1, -1, 0, 102, 25}},
        {false, false, true, {5, 6, 7, 8}, {}},
        {true, true, true, {5, 6, 7, 8}, {}},
        {true, false, false, {5, 6, 7, 8}, {}},
    };
    for (const auto& c : cases) {
        Document d;
        auto s = story(20, {1});
        s->vertical = c.vertical;
        // The frame below names story 20 either way, so leaving the story out makes the lookup
        // fail.
        if (c.story_present) add_story(d, s);
        auto item = frame(1, 20, {10, 20, 110, 220});
        item->content.text()->options.inset = c.inset;
        if (c.on_path) item->content.text()->options.path = PathType{};
        item->xf = Affine::translate({3, 4});
        EXPECT_EQ(d.text_local(*item), c.want);
        // The text is placed in the frame first and then moved with the item, so the item's own
        // transform stands on the left.
        EXPECT_EQ(d.text_xf(*item), Affine::translate({3, 4}) * c.want);
    }
}

TEST(Document, StorySummary) {
    Document d;
    add_story(d, story(5, {}));
    auto rtl = story(6, {1, 2}, "ab\ncd");
    rtl->direction = TextDirection::RightToLeft;
    rtl->vertical = true;
    add_story(d, rtl);
    // An empty story still counts one paragraph. The keys come out in alphabetical order, so the
    // whole text can be compared.
    EXPECT_EQ(d.story_summary(StoryId{5})->dump(),
              R"({"direction":"leftToRight","frames":[],"id":5,"length":0,"paragraphs":1,"text":"","vertical":false})");
    // The line break counts towards the length: "ab", the break and "cd" make 5.
    EXPECT_EQ(d.story_summary(StoryId{6})->dump(),
              R"({"direction":"rightToLeft","frames":[1,2],"id":6,"length":5,"paragraphs":2,"text":"ab\ncd","vertical":true})");
    // An unknown story gives no summary at all, as distinct from the summary of an empty one.
    EXPECT_EQ(d.story_summary(StoryId{7}), std::nullopt);
}

}  // namespace
}  // namespace edit_test
}  // namespace brivane::doc
