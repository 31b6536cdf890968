/*
 * Checks how frame_specs turns a story's chain of text frames into specs: the text rectangle, the
 * page it sits on and the wrap areas that push text aside, given in the frame's own coordinates.
 * The document tests build a small document with the compose_test helpers, edit its items, layers,
 * spreads or stories in place, and call frame_specs after those edits. Two of them repeat the call
 * with an ItemLocations index built from the edited document and require equal results. The last
 * test calls columns() on a hand-filled FrameSpec, with no document at all.
 */
#include "compose/frames.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "compose/cache.h"
#include "docs.h"
#include "doc/styles/styles.h"

namespace frames_test {

using namespace brivane;
using namespace brivane::compose;
using namespace compose_test;
using geom::Rect;

namespace {

// The tolerance absorbs rounding from the affine maps some rectangles go through. `what` names the
// table case or the rectangle in a failure message.
void expect_rect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
    EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
    EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
    EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

}  // namespace

TEST(FrameSpecs, ThreadSkipsMissingAndNonTextFrames) {
    doc::Document d = pages_doc(2);
    const auto first = add_frame(d, 0, {36, 36, 300, 400}, "text");
    // The last argument threads this frame after `first`, so both belong to one story and come
    // back in thread order.
    const auto second = add_frame(d, 1, {36, 36, 300, 400}, "", first);
    const auto image = add_wrap(d, {400, 400, 450, 450}, doc::WrapMode::None);
    auto& frames = d.story_mut(story_of(d, first))->frames;
    // The thread now holds four ids: `first`, an id that no item has, an image, and `second`. The
    // two in the middle must be passed over without ending the walk, so `second` still follows as
    // specs[1].
    frames.insert(frames.begin() + 1, {doc::ItemId{9999}, image});

    const auto specs = frame_specs(d, story_of(d, first));
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0].item, first);
    EXPECT_EQ(specs[1].item, second);
    EXPECT_EQ(specs[0].page_index, 0u);
    EXPECT_EQ(specs[1].page_index, 1u);
    // Page names count from 1 while page_index counts from 0, so index 1 is page "2".
    EXPECT_EQ(specs[1].page_name, "2");
    expect_rect(specs[0].rect, {36, 36, 300, 400}, "text area");
    ASSERT_TRUE(specs[0].page_area);
    expect_rect(specs[0].page_area->page, {0, 0, 612, 792}, "page");
    // The margins are 36 on each side: 612 − 36 = 576 and 792 − 36 = 756.
    expect_rect(specs[0].page_area->margin, {36, 36, 576, 756}, "margins");
    // An unknown story id gives an empty list, not a failure.
    EXPECT_TRUE(frame_specs(d, doc::StoryId{12345}).empty());
    // An index of the snapshot finds the same frames.
    const ItemLocations index(d);
    EXPECT_EQ(frame_specs(d, story_of(d, first), &index), specs);
}

TEST(FrameSpecs, Exclusions) {
    struct Case {
        const char* what;
        doc::WrapMode mode;
        bool hidden_item;
        bool hidden_layer;
        bool missing_layer;
        bool ignore_wrap;
        bool wraps;
    };
    // Each row changes one condition against the plain bounding box case. A hidden layer stops the
    // wrap, but a layer id that is not in the document does not.
    const Case cases[] = {
        {"bounding box", doc::WrapMode::BoundingBox, false, false, false, false, true},
        {"wrap none", doc::WrapMode::None, false, false, false, false, false},
        {"hidden item", doc::WrapMode::BoundingBox, true, false, false, false, false},
        {"hidden layer", doc::WrapMode::BoundingBox, false, true, false, false, false},
        {"unknown layer still wraps", doc::WrapMode::Contour, false, false, true, false, true},
        {"frame ignores wrap", doc::WrapMode::BoundingBox, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        doc::Document d = pages_doc(1);
        const auto frame = add_frame(d, 0, {100, 100, 300, 300}, "x");
        const auto image = add_wrap(d, {150, 150, 200, 200}, c.mode, {5, 10, 5, 10});
        doc::Item& it = item_mut(d, image);
        it.hidden = c.hidden_item;
        if (c.missing_layer) it.layer = doc::LayerId{777};
        if (c.hidden_layer) d.layers.mut().front().visible = false;
        // This switch sits on the text frame, not on the image, so it drops the exclusion although
        // the image still asks for wrap.
        item_mut(d, frame).content.text()->options.ignoreWrap = c.ignore_wrap;
        const auto specs = frame_specs(d, story_of(d, frame));
        ASSERT_EQ(specs.size(), 1u) << c.what;
        ASSERT_EQ(specs[0].exclusions.size(), c.wraps ? 1u : 0u) << c.what;
        if (c.wraps) {
            // The offsets run top, left, bottom, right: x grows by 10 on both sides (150 − 10 =
            // 140, 200 + 10 = 210) and y by 5 (150 − 5 = 145, 200 + 5 = 205).
            expect_rect(specs[0].exclusions[0].rect, {140, 145, 210, 205}, c.what);
            EXPECT_EQ(specs[0].exclusions[0].mode, c.mode) << c.what;
        }
    }
}

TEST(FrameSpecs, ExclusionTurnedIntoARotatedFrame) {
    doc::Document d = pages_doc(1);
    // A frame drawn at (0, 0)–(200, 100) in its own space, turned a quarter and moved to x 300.
    const auto frame = add_frame(d, 0, {0, 0, 200, 100}, "x");
    // This matrix sends frame (x, y) to spread (300 − y, x), so the frame covers x 200 to 300 and
    // y 0 to 200 on the spread and the wrap box lies inside it.
    item_mut(d, frame).xf = geom::Affine(0, 1, -1, 0, 300, 0);
    add_wrap(d, {250, 20, 270, 60}, doc::WrapMode::BoundingBox, {5, 10, 5, 10});
    const auto specs = frame_specs(d, story_of(d, frame));
    ASSERT_EQ(specs[0].exclusions.size(), 1u);
    // The grown box (240, 15)–(280, 65); spread (x, y) is frame (y, 300 − x).
    expect_rect(specs[0].exclusions[0].rect, {15, 20, 65, 60}, "turned");
}

TEST(FrameSpecs, GroupWrapAndNonInvertibleFrames) {
    doc::Document d = pages_doc(1);
    const auto frame = add_frame(d, 0, {100, 100, 200, 200}, "x");
    // Put the frame in a group that wraps.
    auto taken = d.remove_item(frame);
    ASSERT_TRUE(taken);
    // The pre-increment takes a fresh id for the group, while the frame inside it keeps its own
    // id, which the story's frame list relies on.
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    group.content = doc::Content::Group{{*taken}};
    group.wrap.mode = doc::WrapMode::BoundingBox;
    ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), group));
    doc::Story story;
    story.text = "x";
    story.frames = {frame};
    const doc::StoryId sid = (*taken)->content.text()->story;
    // Puts a story back under the id that the removed frame's text content still names, so the
    // link holds in both directions whatever remove_item did to the old story.
    d.stories[sid] = doc::make_shared_part<doc::Story>(story);

    auto specs = frame_specs(d, sid);
    ASSERT_EQ(specs.size(), 1u);
    ASSERT_EQ(specs[0].exclusions.size(), 1u);
    // The wrapping group is the frame's own parent and still counts as an exclusion. With no
    // offsets set and the frame as its one child, its box equals the frame's.
    expect_rect(specs[0].exclusions[0].rect, {100, 100, 200, 200}, "the whole group");

    // A frame squashed flat has no inverse: no wrap areas, no page area, nothing non-finite.
    item_mut(d, frame).xf = geom::Affine(1, 0, 0, 0, 0, 0);
    specs = frame_specs(d, sid);
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_TRUE(specs[0].exclusions.empty());
    EXPECT_FALSE(specs[0].page_area);
    EXPECT_TRUE(specs[0].rect.is_finite());
}

TEST(FrameSpecs, PagesSidesAndParents) {
    doc::Document d = pages_doc(4, true);
    // The second page (index 1) is the left page of the second spread.
    const doc::Spread& spread = *d.spreads[1];
    ASSERT_EQ(spread.pages.size(), 2u);
    ASSERT_EQ(spread.pages[0].side, doc::PageSide::Left);
    // All margins but the first two differ, so the check below can tell which one was applied to
    // the left edge.
    doc::make_mut(d.spreads.mut(1)).pages[0].margins = {36, 36, 20, 10};
    const auto frame = add_frame(d, 1, {50, 50, 200, 200}, "x");
    auto specs = frame_specs(d, story_of(d, frame));
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].page_index, 1u);
    EXPECT_TRUE(specs[0].left_page);
    ASSERT_TRUE(specs[0].page_area);
    // On a left page the fourth margin value, 10, insets the left edge. Taking the third would
    // give x + 20.
    EXPECT_DOUBLE_EQ(specs[0].page_area->margin.x0, d.spreads[1]->pages[0].x + 10);

    auto on_parent = d.add_text_frame(doc::SpreadRef::parent(0), {40, 40, 100, 100}, d.layers.front().id, "p", {});
    ASSERT_TRUE(on_parent);
    specs = frame_specs(d, on_parent->second);
    ASSERT_EQ(specs.size(), 1u);
    // A parent spread has no place in the document's page order, so the index stays empty and the
    // name is the parent's own.
    EXPECT_FALSE(specs[0].page_index);
    EXPECT_FALSE(specs[0].left_page);
    EXPECT_EQ(specs[0].page_name, "A");

    // An index of the snapshot gives the same pages, sides and parents.
    const ItemLocations index(d);
    for (const doc::StoryId story : {story_of(d, frame), on_parent->second})
        EXPECT_EQ(frame_specs(d, story, &index), frame_specs(d, story)) << story.value;
}

TEST(FrameSpecs, TypeOnAPathAndVerticalStories) {
    struct Case {
        const char* what;
        double start;
        bool vertical;
        Rect want;
    };
    // A start of 0 or more selects the path setup, and −1 the vertical one. On a path of length
    // 100 a start of 30 leaves a width of 70, while a start of 120 leaves nothing and the width is
    // held at 1.
    const Case cases[] = {
        {"path from 30", 30, false, {0, 0, 70, 16}},
        {"path start past its end", 120, false, {0, 0, 1, 16}},
        {"vertical story", -1, true, {0, 0, 300, 200}},
    };
    for (const Case& c : cases) {
        doc::Document d = pages_doc(1);
        const auto frame = add_frame(d, 0, {0, 0, 100, 0}, "abc");
        doc::Item& it = item_mut(d, frame);
        if (c.start >= 0) {
            it.path = geom::shapes::rectangle({0, 0, 100, 0});
            it.path.subpaths[0].closed = false;
            // Opening the flat rectangle and keeping two anchors leaves one straight line of
            // length 100.
            it.path.subpaths[0].anchors.resize(2);
            doc::PathType path;
            path.start = c.start;
            it.content.text()->options.path = path;
            // Three columns, uneven insets and an overlapping wrap box are all set so that the
            // checks below can show that text on a path takes no notice of them.
            it.content.text()->options.columns = 3;
            it.content.text()->options.inset = {1, 2, 3, 4};
            add_wrap(d, {0, 0, 50, 50}, doc::WrapMode::BoundingBox);
        } else {
            // The box is 200 wide and 300 high. Vertical lines run down it, so the expected text
            // rectangle swaps the sides to 300 by 200.
            it.path = geom::shapes::rectangle({10, 20, 210, 320});
            d.story_mut(story_of(d, frame))->vertical = true;
        }
        auto& styles = doc::make_mut(d.styles);
        // Fixes the type size, so the expected heights do not depend on the styles the document
        // starts with.
        for (auto& style : styles.paragraph) style.chars.size = 10.0;
        const auto specs = frame_specs(d, story_of(d, frame));
        ASSERT_EQ(specs.size(), 1u) << c.what;
        expect_rect(specs[0].rect, c.want, c.what);
        EXPECT_EQ(specs[0].vertical, c.vertical) << c.what;
        if (!c.vertical) {
            EXPECT_EQ(specs[0].columns().size(), 1u) << c.what;
            EXPECT_TRUE(specs[0].exclusions.empty()) << c.what;
            EXPECT_FALSE(specs[0].options.path) << c.what;
        } else {
            EXPECT_FALSE(specs[0].baseline_grid);
        }
    }
}

TEST(FrameSpecs, VerticalTextSpaceInvertsTextLocal) {
    doc::Document d = pages_doc(1);
    const auto frame = add_frame(d, 0, {10, 20, 210, 320}, "x");
    doc::Item& it = item_mut(d, frame);
    it.content.text()->options.inset = {5, 6, 7, 8};
    d.story_mut(story_of(d, frame))->vertical = true;
    add_wrap(d, {50, 60, 70, 90}, doc::WrapMode::BoundingBox);
    const auto specs = frame_specs(d, story_of(d, frame));
    ASSERT_EQ(specs.size(), 1u);
    // text_local maps text space to frame space, the opposite way to the one frame_specs uses for
    // exclusions.
    const geom::Affine local = d.text_local(*d.item(frame));
    // The text rectangle's corners land on the text area's corners.
    const Rect area = local.transform_rect_bbox(specs[0].rect);
    // Insets run top, left, bottom, right: 10 + 6 = 16, 20 + 5 = 25, 210 − 8 = 202, 320 − 7 = 313.
    // The area is 186 by 288, so the text rectangle is 288 by 186.
    expect_rect(area, {16, 25, 202, 313}, "text area");
    // An exclusion maps back onto the wrap box in frame space.
    expect_rect(local.transform_rect_bbox(specs[0].exclusions[0].rect), {50, 60, 70, 90}, "exclusion");
    for (const geom::Point p : {geom::Point(0, 0), geom::Point(17.5, 3.25), geom::Point(288, 186)}) {
        const geom::Point back = local.inverse()->apply(local.apply(p));
        EXPECT_EQ(back, p);
    }
}

TEST(FrameSpecs, Columns) {
    struct Case {
        const char* what;
        std::uint32_t count;
        doc::ColumnsKind kind;
        double width;
        double gutter;
        std::vector<double> x0s;
        double column_width;
    };
    // Fixed-width columns step by width plus gutter (100 + 12 = 112) and may run past the 100-wide
    // area. Gutters of 2 × 60 exceed that area, so the width stops at 0 instead of going negative.
    // A fixed width of 0 falls back to equal shares: (100 − 10) / 2 = 45, with the second column
    // at 45 + 10 = 55.
    const Case cases[] = {
        {"count 0 is one column", 0, doc::ColumnsKind::FixedNumber, 0, 12, {0}, 100},
        {"fixed width", 3, doc::ColumnsKind::FixedWidth, 100, 12, {0, 112, 224}, 100},
        {"gutters wider than the area", 3, doc::ColumnsKind::FixedNumber, 0, 60, {0, 60, 120}, 0},
        {"fixed width not above 0", 2, doc::ColumnsKind::FixedWidth, 0, 10, {0, 55}, 45},
    };
    for (const Case& c : cases) {
        FrameSpec spec;
        spec.rect = {0, 0, 100, 50};
        spec.options.columns = c.count;
        spec.options.columnsKind = c.kind;
        spec.options.columnWidth = c.width;
        spec.options.gutter = c.gutter;
        const auto cols = spec.columns();
        ASSERT_EQ(cols.size(), c.x0s.size()) << c.what;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            EXPECT_DOUBLE_EQ(cols[i].x0, c.x0s[i]) << c.what;
            EXPECT_DOUBLE_EQ(cols[i].width(), c.column_width) << c.what;
        }
    }
}

}  // namespace frames_test
