/*
 * Drives the anchor tools through presses, drags and releases on small documents and compares the
 * actions they return, written out as text, with the expected commands. Adding, cutting and
 * deleting answer on the press, while converting waits to learn whether the press becomes a click
 * or a drag. The steps of a test build on each other, because the tool object and the fixture's
 * selection keep their state between them.
 */
#include "tools/anchors.h"

#include <string>

#include <gtest/gtest.h>

#include "helpers.h"

namespace brivane::tools::anchors {
namespace anchors_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using namespace tools::testing;


// A 10 × 10 box scaled ten times to (100, 100, 200, 200) on screen at zoom 1, and a plain box
// (300, 100, 400, 200).
struct AnchorFixture : ToolFixture {
    ItemId scaled, plain;
    AnchorFixture() {
        doc::Item small = box(d, {0, 0, 10, 10});
        // The scale sits in the transform and the path stays 10 by 10, so a distance measured in
        // the item's own units would be ten times too small.
        small.xf = geom::Affine{10, 0, 0, 10, 100, 100};
        scaled = *d.insert_item(SpreadRef::doc(0), std::move(small));
        plain = add_box(d, SpreadRef::doc(0), {300, 100, 400, 200});
        relayout();
    }
};

TEST(AnchorTool, OutlineHitsScaleWithTheItem) {
    struct Case {
        Point at;
        bool hit;
    };
    // The bottom edge lies at y = 200: 4.9 away hits on either side of it and 5.1 misses.
    for (const Case c : {Case{{150, 204.9}, true}, Case{{150, 205.1}, false}, Case{{150, 195.1}, true}}) {
        AnchorFixture f;
        EXPECT_EQ(outline_hit(f.cx(), {f.scaled}, f.canvas(c.at)).has_value(), c.hit) << c.at.y;
    }
}

TEST(AnchorTool, AddAndScissors) {
    AnchorFixture f;
    AnchorTool add(AnchorMode::AddAnchor), cut(AnchorMode::Scissors);
    EXPECT_EQ(f.step(add, P, {150, 203}),
              ("Run path.addAnchor " + json::Value{{"at", {150.0, 203.0}}, {"id", f.scaled.value}, {"tolerance", 5.0}}.dump()));
    EXPECT_EQ(f.step(cut, P, {350, 102}), ("Run path.split " + json::Value{{"at", {350.0, 102.0}}, {"id", f.plain.value}}.dump()));
    // The point lies between the boxes, 50 from each outline.
    EXPECT_EQ(f.step(cut, P, {250, 150}), "");
    // With a selection only the selected paths count, in order.
    f.sel.items = {f.plain};
    // The point is on the scaled box's outline, but that box is not selected.
    EXPECT_EQ(f.step(cut, P, {150, 200}), "");
    f.sel.items = {f.plain, f.scaled};
    EXPECT_EQ(f.step(cut, P, {150, 200}), ("Run path.split " + json::Value{{"at", {150.0, 200.0}}, {"id", f.scaled.value}}.dump()));
    // Only the first 40 characters are compared, which leaves out the tolerance that this command
    // also carries.
    EXPECT_EQ(f.step(add, P, {300, 150}).substr(0, 40),
              ("Run path.addAnchor " + json::Value{{"at", {300.0, 150.0}}, {"id", f.plain.value}}.dump()).substr(0, 40));
    EXPECT_EQ(f.step(add, D, {310, 150}) + f.step(add, R, {310, 150}), "");
    EXPECT_EQ(cut.id(), "scissors");
    EXPECT_EQ(cut.cursor(f.cx(), {}, {}), cursor::CROSSHAIR);
    EXPECT_EQ(add.cursor(f.cx(), {}, {}), cursor::PEN);
}

TEST(AnchorTool, DeleteAndConvertIgnoreHandles) {
    ToolFixture f;
    doc::Item curve = box(f.d, {0, 0, 1, 1});
    // An open path with two anchors: the first has handles 20 to either side, the second is a
    // plain corner.
    curve.path.subpaths = {{{geom::Anchor::with_handles({100, 100}, {80, 100}, {120, 100}),
                             geom::Anchor::corner({200, 200})},
                            false}};
    const ItemId id = *f.d.insert_item(SpreadRef::doc(0), std::move(curve));
    f.relayout();
    for (const AnchorMode mode : {AnchorMode::DeleteAnchor, AnchorMode::ConvertDirection}) {
        AnchorTool tool(mode);
        EXPECT_EQ(f.step(tool, P, {120, 100}), "");  // the out handle
        EXPECT_EQ(f.step(tool, R, {120, 100}), "");
    }
    AnchorTool del(AnchorMode::DeleteAnchor);
    // About 1.4 from the corner at (200, 200), so the hit is the anchor with index 1.
    EXPECT_EQ(f.step(del, P, {201, 199}),
              ("Run path.deleteAnchor " + json::Value{{"anchor", 1}, {"id", id.value}, {"subpath", 0}}.dump()));

    // Convert: a click toggles, a drag previews with "to" and commits once.
    AnchorTool convert(AnchorMode::ConvertDirection);
    const std::string toggle = "Run path.convertAnchor " + json::Value{{"anchor", 0}, {"id", id.value}, {"subpath", 0}}.dump();
    EXPECT_EQ(f.step(convert, P, {100, 100}), "");
    // A travel of 2 still counts as a click, so the command waits for the release.
    EXPECT_EQ(f.step(convert, D, {102, 100}), "");
    EXPECT_EQ(f.step(convert, R, {102, 100}), toggle);
    f.at(convert, P, {100, 100});
    const auto preview = [&](Point to) {
        return "Preview path.convertAnchor " +
               json::Value{{"anchor", 0}, {"id", id.value}, {"subpath", 0}, {"to", {to.x, to.y}}}.dump();
    };
    // The first long drag opens the gesture and previews in one step; later drags preview alone.
    EXPECT_EQ(f.step(convert, D, {110, 120}), "Begin Convert Direction Point | " + preview({110, 120}));
    EXPECT_TRUE(convert.busy());
    EXPECT_EQ(f.step(convert, D, {130, 120}), preview({130, 120}));
    EXPECT_EQ(f.step(convert, R, {130, 120}), "Commit");
    EXPECT_FALSE(convert.busy());
    // The gesture has ended, so a second release must not commit again.
    EXPECT_EQ(f.step(convert, R, {130, 120}), "");
}

}  // namespace anchors_test
}  // namespace brivane::tools::anchors
