// The transform commands, the transform panel and Transform Again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include <fmt/format.h>

#include "compose/cache.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "engine/cmd/object.h"
#include "engine/cmd/spec.h"
#include "images/png_out.h"
#include "object_fixture.h"
#include "render/renderer.h"

namespace object_transform_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::ids;
using Ids = std::vector<doc::ItemId>;

// Compares the six coefficients in the order x' = m0·x + m2·y + m4 and y' = m1·x + m3·y + m5. The
// tolerance of 1e-9 absorbs rounding from sines, cosines and inverses.
void expect_near(const geom::Affine& got, const geom::Affine& want, const char* what = "") {
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-9) << what << " coefficient " << i << ": " << geom::debug_string(got);
}
// The same tolerance for the four edges of a rectangle.
void expect_near(const geom::Rect& got, const geom::Rect& want, const char* what = "") {
    EXPECT_NEAR(got.x0, want.x0, 1e-9) << what << geom::debug_string(got);
    EXPECT_NEAR(got.y0, want.y0, 1e-9) << what << geom::debug_string(got);
    EXPECT_NEAR(got.x1, want.x1, 1e-9) << what << geom::debug_string(got);
    EXPECT_NEAR(got.y1, want.y1, 1e-9) << what << geom::debug_string(got);
}

// Gives the transform tests a 100 × 50 box whose centre is (50, 25), the point that the expected
// rotations, shears, flips and scales are worked out from. The box is selected, so a command
// without `ids` acts on it.
struct Transforms : engine::testing::ObjectSession {
    doc::ItemId box;  // (0, 0)–(100, 50), selected
    Transforms() {
        box = add();
        select({box});
    }
    // The bounds with the item's transform applied, as it lies on the spread.
    geom::Rect bounds(doc::ItemId id) const { return item(id).bounds(); }
    // The path's box before the transform. Comparing the two tells whether a command changed the
    // path or the transform.
    geom::Rect path_box(doc::ItemId id) const { return *item(id).path.bounds(); }
    // Runs a handler directly, as Transform Again does: no check, log or undo step.
    EngineResult<json::Value> handler(const char* id, const json::Value& p) {
        return cmd::find_command(id)->run(s, p);
    }
};

// A move with `copy` leaves the originals in place and selects the copies; a plain move shifts the
// items themselves.
TEST_F(Transforms, MoveCopyLockAndSpreads) {
    const doc::ItemId other = add({200, 0, 300, 50});
    select({box, other});
    auto r = run("transform.move", {{"dx", 10}, {"copy", true}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (json::Value{{"moved", 2}}));
    const Ids copies = st->selection.items;
    ASSERT_EQ(copies.size(), 2u);
    // `dy` was left out and counts as 0.
    EXPECT_EQ(bounds(copies[0]), (geom::Rect{10, 0, 110, 50}));
    EXPECT_EQ(bounds(copies[1]), (geom::Rect{210, 0, 310, 50}));
    EXPECT_EQ(bounds(box), (geom::Rect{0, 0, 100, 50}));
    // The copies go to the end of the order, above both originals, and keep the originals' order
    // among themselves.
    EXPECT_EQ(order(), (Ids{box, other, copies[0], copies[1]}));

    // A locked item is counted but not shifted.
    change([&](doc::Document& d) { return d.item_mut(other)->locked = true; });
    r = run("transform.move", {{"ids", ids({box, other})}, {"dx", 5}, {"dy", -5}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (json::Value{{"moved", 2}}));
    EXPECT_EQ(bounds(box), (geom::Rect{5, -5, 105, 45}));
    EXPECT_EQ(bounds(other), (geom::Rect{200, 0, 300, 50}));

    // An id naming nothing stops the move.
    const DocPtr before = st->doc;
    // The box comes first and could be moved, yet it stays: one unknown id refuses the move as a
    // whole.
    EXPECT_EQ(error("transform.move", {{"ids", ids({box, doc::ItemId{999}})}, {"dx", 1}}), "no such item i999");
    EXPECT_EQ(st->doc, before);
}

// Swaps the fixture's document for one with two spreads.
struct TwoSpreadMoves : Transforms {
    TwoSpreadMoves() {
        // The pointer belongs to the document about to be closed, so it is cleared first and read
        // again from the new one. The box has to be added again too, since its old id belonged to
        // the closed document.
        st = nullptr;
        s.close_document(0);
        s.add_document(DocState::new_(engine::testing::document(2)));
        st = s.active_state();
        box = add();
        select({box});
    }
};

// Moving to another spread carries items at the top level along, but does not take a member out of
// its group.
TEST_F(TwoSpreadMoves, ToSpread) {
    const doc::ItemId member = add({0, 0, 10, 10});
    const doc::ItemId g = group_of({member});
    const doc::ItemId locked = add({0, 0, 10, 10});
    const auto [frame, story] = change([](doc::Document& d) {
        return *d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "x", {});
    });
    change([&](doc::Document& d) { return d.item_mut(locked)->locked = true; });
    const json::Value to = json::Value::parse(R"({"kind": "doc", "index": 1})");

    // Four targets that behave differently: a plain box, a group member, a locked item and a text
    // frame with a story.
    ASSERT_TRUE(run("transform.move", {{"ids", ids({box, member, locked, frame})}, {"dx", 7}, {"toSpread", to}}));
    EXPECT_EQ(order(0), (Ids{g}));
    // The items arrive in the order of `ids`, with the member left out.
    EXPECT_EQ(order(1), (Ids{box, locked, frame}));
    EXPECT_EQ(bounds(box).x0, 7);
    EXPECT_EQ(bounds(member).x0, 7);  // shifted, still in its group
    EXPECT_EQ(bounds(locked).x0, 0);  // carried, not shifted
    // The frame changes spread without losing its link to the story.
    EXPECT_EQ(st->doc->story(story)->frames, Ids{frame});
    EXPECT_TRUE(st->doc->check());

    // A bare number is no destination; a spread that does not exist is an error.
    EXPECT_EQ(error("transform.move", {{"ids", ids({box})}, {"toSpread", 0}}),
              "invalid parameters for `transform.move`: `toSpread` must be a record of named values");
    ASSERT_TRUE(run("transform.move", {{"ids", ids({box})}}));
    // Without `toSpread` the items stay on the spread they are on, in the same order.
    EXPECT_EQ(order(1), (Ids{box, locked, frame}));
    EXPECT_EQ(error("transform.move", {{"ids", ids({g})}, {"toSpread", json::Value::parse(R"({"kind": "doc", "index": 9})")}}),
              "no spread Doc(9)");
    // The destination is also checked when a copy is asked for, before anything is made.
    EXPECT_EQ(error("transform.move", {{"ids", ids({g})}, {"copy", true}, {"toSpread", json::Value::parse(R"({"kind": "parent", "index": 4})")}}),
              "no spread Parent(4)");
    // A copy goes to the destination.
    ASSERT_TRUE(run("transform.move", {{"ids", ids({g})}, {"copy", true}, {"toSpread", to}}));
    // Three items were there and the copy makes four. The group itself stays on the first spread,
    // and the copy becomes the selection.
    EXPECT_EQ(order(1).size(), 4u);
    EXPECT_EQ(st->selection.items, Ids{order(1).back()});
}

// The map from `from` to `to` is applied to the path for a plain item and to the transform for a
// group, and leaves a locked item alone.
TEST_F(Transforms, Resize) {
    // The path starts at -50 and the transform shifts it by 50, so the item lies at (0, 0) to
    // (100, 100) on the spread. Path and page coordinates differ on purpose.
    const doc::ItemId moved = add({-50, 0, 50, 100}, geom::Affine::translate({50, 0}));
    change([&](doc::Document& d) { return d.item_mut(moved)->stroke = doc::Stroke::default_(); });
    auto r = run("transform.resize", {{"ids", ids({moved})}, {"from", {0, 0, 100, 100}}, {"to", {0, 0, 200, 50}}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (json::Value{{"resized", 1}}));
    EXPECT_EQ(item(moved).xf, geom::Affine::translate({50, 0}));
    // On the page the item now spans 0 to 200 by 0 to 50. Taken back through the shift of 50,
    // which is kept, the path runs from -50 to 150.
    expect_near(path_box(moved), {-50, 0, 150, 50});
    EXPECT_EQ(item(moved).stroke.weight, 1.0);

    // Live Distribute moves the centre (50, 50) to (100, 25).
    const doc::ItemId centred = add({40, 40, 60, 60});
    ASSERT_TRUE(run("transform.resize", {{"ids", ids({centred})}, {"from", {0, 0, 100, 100}}, {"to", {0, 0, 200, 50}},
                                         {"distribute", true}}));
    // Only the place changes; the size stays 20 × 20, so the edges lie 10 either side of (100,
    // 25).
    expect_near(bounds(centred), {90, 15, 110, 35});

    // A factor near zero is kept at 0.001.
    const doc::ItemId square = add({0, 0, 100, 100});
    ASSERT_TRUE(run("transform.resize", {{"ids", ids({square})}, {"from", {0, 0, 100, 100}}, {"to", {0, 0, 0, 100}}}));
    // A target width of 0 would flatten the path for good. With the least factor, 100 × 0.001 =
    // 0.1 remains and can be scaled up again.
    expect_near(path_box(square), {0, 0, 0.1, 100});

    // A group's transform takes the map; a locked item is left alone.
    const doc::ItemId g = group_of({square});
    const doc::ItemId locked = add();
    change([&](doc::Document& d) { return d.item_mut(locked)->locked = true; });
    r = run("transform.resize", {{"ids", ids({g, locked})}, {"from", {0, 0, 10, 10}}, {"to", {5, 0, 25, 10}}});
    ASSERT_TRUE(r);
    // The locked item is counted in the answer although it keeps its place, as in
    // `transform.move`.
    EXPECT_EQ(*r, (json::Value{{"resized", 2}}));
    // x runs from 0–10 to 5–25, which is 2x + 5; y is unchanged.
    expect_near(item(g).xf, {2, 0, 0, 1, 5, 0});
    EXPECT_EQ(bounds(locked), (geom::Rect{0, 0, 100, 50}));
}

// With `content` the scale goes into the frame's transform, so what is inside grows with it.
TEST_F(Transforms, ResizeContent) {
    const auto [frame, story] = change([](doc::Document& d) {
        return *d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 100, 100}, d.layers.front().id, "x", {});
    });
    change([&](doc::Document& d) { return d.item_mut(frame)->stroke.weight = 3; });
    s.prefs.scaleStrokes = false;
    ASSERT_TRUE(run("transform.resize",
                    {{"ids", ids({frame})}, {"from", {0, 0, 100, 100}}, {"to", {0, 0, 200, 200}}, {"content", true}}));
    EXPECT_EQ(item(frame).xf, (geom::Affine{2, 0, 0, 2, 0, 0}));
    // With stroke scaling off, the stored weight is divided by the scale: 3 / 2 = 1.5, which the
    // transform draws as 3 again.
    EXPECT_EQ(item(frame).stroke.weight, 1.5);

    // A graphic frame without content scaling is refitted by its auto-fit mode.
    const doc::ItemId pic = add({0, 0, 100, 100});
    change([&](doc::Document& d) {
        doc::Graphic g;
        g.size = {10, 10};
        g.autoFit = doc::Fitting::FitContentToFrame;
        d.item_mut(pic)->content = doc::Content(g);
        return 0;
    });
    ASSERT_TRUE(run("transform.resize", {{"ids", ids({pic})}, {"from", {0, 0, 100, 100}}, {"to", {0, 0, 200, 50}}}));
    // The frame becomes 200 × 50, so the fit is 200 / 10 = 20 across and 50 / 10 = 5 down.
    expect_near(item(pic).content.graphic()->xf, {20, 0, 0, 5, 0, 0});
}

// Pins the refusals and their wording, and that none of them touches the document.
TEST_F(Transforms, Errors) {
    // A scale of 0 maps the whole path to one point, so this transform has no inverse.
    const doc::ItemId flat = add({0, 0, 10, 10}, geom::Affine::scale(0.0));
    struct Case {
        const char* command;
        json::Value p;
        const char* message;
    };
    // A source rect with no height would mean a division by zero, and -0.0 is as small as 0.
    // `transform.again` runs after refused transforms and still finds nothing to repeat, so a
    // refused one is not recorded. The least `scaleX` of `transform.set` is 0.01 because it is a
    // percentage, the same bound as the factor 0.0001 in `transform.scale`.
    const Case cases[] = {
        {"transform.resize", {{"to", {0, 0, 1, 1}}}, "invalid parameters for `transform.resize`: missing from"},
        {"transform.resize", {{"from", {0, 0, 1, 1}}, {"to", {0, 0, 1}}},
         "invalid parameters for `transform.resize`: missing to"},
        {"transform.resize", {{"from", {0, 0, 100, 0}}, {"to", {0, 0, 1, 1}}},
         "invalid parameters for `transform.resize`: degenerate source rect"},
        {"transform.resize", {{"ids", ids({doc::ItemId{999}, box})}, {"from", {0, 0, 1, 1}}, {"to", {0, 0, 2, 2}}},
         "no such item i999"},
        {"transform.scale", {{"sx", 0}}, "invalid parameters for `transform.scale`: `sx` is too small: at least 0.0001 either way"},
        {"transform.scale", {{"sx", -0.0}}, "invalid parameters for `transform.scale`: `sx` is too small: at least 0.0001 either way"},
        {"transform.scale", {{"sx", 2}, {"sy", -0.00001}}, "invalid parameters for `transform.scale`: `sy` is too small: at least 0.0001 either way"},
        // An item whose transform can't be inverted gets no coordinates that are not finite.
        {"transform.scale", {{"ids", ids({flat})}, {"sx", 2}}, "the object's transform can't be inverted"},
        {"transform.resize", {{"ids", ids({flat})}, {"from", {0, 0, 1, 1}}, {"to", {0, 0, 2, 2}}},
         "the object's transform can't be inverted"},
        {"transform.set", {{"ids", ids({flat})}, {"rotation", 10}}, "the object's transform can't be inverted"},
        {"transform.set", {{"ids", ids({flat})}, {"width", 10}}, "the object's transform can't be inverted"},
        {"transform.again", json::Value::object(), "invalid parameters for `transform.again`: no transform to repeat"},
        {"transform.info", {{"ids", json::Value::array()}}, "invalid parameters for `transform.info`: nothing selected"},
        {"transform.info", {{"ids", {999}}}, "invalid parameters for `transform.info`: no such object"},
        {"transform.set", {{"scaleX", 0.001}}, "invalid parameters for `transform.set`: `scaleX` is too small: at least 0.01 either way"},
        {"transform.set", {{"scaleY", -0.005}, {"x", 0}}, "invalid parameters for `transform.set`: `scaleY` is too small: at least 0.01 either way"},
    };
    const DocPtr before = st->doc;
    for (const auto& [command, p, message] : cases) EXPECT_EQ(error(command, p), message) << command << p.dump();
    EXPECT_EQ(st->doc, before);
    // The scale is checked before the targets.
    Session none;
    EXPECT_EQ(cmd::find_command("transform.scale")->run(none, {{"sx", 0}}).error().message(),
              "invalid parameters for `transform.scale`: `sx` is too small: at least 0.0001 either way");
}

// Checks the limit on the result, not on the parameters, and that the refusal leaves the document
// untouched.
TEST_F(Transforms, ResultOutOfRange) {
    struct Case {
        const char* command;
        json::Value p;
        bool once = false;  // the first run succeeds, only the second overflows
    };
    // A transform keeps the object's bounds within the coordinate limit (1e9 pt), and so do the
    // copies of step and repeat; each value given is inside the limit, the result is not.
    const Case cases[] = {
        {"transform.move", {{"dx", 999999950}}},
        {"transform.move", {{"dx", 5e8}}, true},
        {"transform.move", {{"dy", 999999990}}},
        {"transform.scale", {{"sx", 1e300}}},
        {"transform.resize", {{"from", {0, 0, 1, 1}}, {"to", {0, 0, 1e9, 1}}}},
        {"edit.stepAndRepeat", {{"dx", 6e8}}, true},
        {"edit.stepAndRepeat", {{"dx", 1e9}, {"count", 3}}},
    };
    for (const auto& [command, p, once] : cases) {
        const DocPtr start = st->doc;
        const std::string refusal = "invalid parameters for `" + std::string(command) + "`: result out of range";
        // Needed for each case, because step and repeat changes the selection.
        select({box});
        if (once) {
            // For step and repeat the first run leaves the box and its copy at 6e8 selected. The
            // second run repeats the copy as well, to 1.2e9, and that is refused.
            EXPECT_TRUE(run(command, p)) << command << p.dump();
        }
        // Taken after the first run, so the comparison concerns the refused run alone.
        const DocPtr before = st->doc;
        EXPECT_EQ(error(command, p), refusal) << command << p.dump();
        EXPECT_EQ(st->doc, before) << command << p.dump();
        st->doc = start;
    }
}

// Runs the transforms about the centre in sequence; from the shear on, each expected matrix
// includes the result of the step before.
TEST_F(Transforms, RotateShearFlipScaleClear) {
    ASSERT_TRUE(run("transform.rotate", {{"angle", 90}}));
    // A quarter turn about (50, 25) swaps the sides: 50 wide around x = 50 and 100 high around y =
    // 25.
    expect_near(bounds(box), {25, -25, 75, 75});
    // Sets the transform back to the identity, so the shear below is checked by itself.
    st->doc = [&] {
        doc::Document d = st->doc->clone();
        d.item_mut(box)->xf = {};
        return std::make_shared<const doc::Document>(std::move(d));
    }();

    // The shear angle is kept within 85 degrees either way, so 89 is taken as 85.
    const double tan85 = std::tan(85 * std::numbers::pi / 180);
    ASSERT_TRUE(run("transform.shear", {{"angle", 89}}));
    // The line through the centre, y = 25, must not move, which gives the offset -25 · tan 85°.
    expect_near(item(box).xf, {1, 0, tan85, 1, -25 * tan85, 0}, "shear");
    ASSERT_TRUE(run("transform.shear", {{"angle", -89}}));
    // -89 is limited to -85 in the same way and undoes the first shear.
    expect_near(item(box).xf, {}, "shear back");

    // The axis name is matched with its case: "Vertical" gives the left to right mirror, x' = 100
    // - x, and only the lower-case word on the next call turns the box upside down, y' = 50 - y.
    ASSERT_TRUE(run("transform.flip", {{"axis", "Vertical"}}));
    expect_near(item(box).xf, {-1, 0, 0, 1, 100, 0}, "flip");
    ASSERT_TRUE(run("transform.flip", {{"axis", "vertical"}}));
    expect_near(item(box).xf, {-1, 0, 0, -1, 100, 50}, "flip vertical");

    // Clear keeps the centre; a group is left alone.
    ASSERT_TRUE(run("transform.rotate", {{"angle", 30}}));
    const geom::Point centre = bounds(box).center();
    const doc::ItemId member = add({0, 0, 10, 10});
    const doc::ItemId g = group_of({member}, geom::Affine{0, 1, -1, 0, 3, 4});
    // The unknown id is passed over here, where `transform.move` and `transform.resize` refuse it.
    ASSERT_TRUE(run("transform.clear", {{"ids", ids({box, g, doc::ItemId{999}})}}));
    const geom::Affine& xf = item(box).xf;
    // Compared exactly: the four coefficients are reset to the identity, not computed back to it.
    EXPECT_EQ((std::array{xf.m[0], xf.m[1], xf.m[2], xf.m[3]}), (std::array{1.0, 0.0, 0.0, 1.0}));
    EXPECT_NEAR(bounds(box).center().x, centre.x, 1e-9);
    EXPECT_NEAR(bounds(box).center().y, centre.y, 1e-9);
    EXPECT_EQ(item(g).xf, (geom::Affine{0, 1, -1, 0, 3, 4}));
}

// Compares the stroke preference on a plain item, whose path is scaled, and on a group, whose
// transform is.
TEST_F(Transforms, ScaleAndStrokes) {
    const doc::ItemId member = add({0, 0, 10, 10});
    change([&](doc::Document& d) {
        d.item_mut(box)->stroke.weight = 2;
        d.item_mut(member)->stroke.weight = 2;
        return 0;
    });
    const doc::ItemId g = group_of({member});
    struct Case {
        bool scale_strokes;
        double box_weight, member_weight;
    };
    const DocPtr start = st->doc;
    // For the box, the stored weight doubles with the preference on and stays 2 with it off. For
    // the group's member it is the other way round: 2 is kept and drawn larger, or halved to 1 so
    // that it is drawn as before.
    for (const auto& [scale_strokes, box_weight, member_weight] : {Case{true, 4, 2}, Case{false, 2, 1}}) {
        st->doc = start;
        s.prefs.scaleStrokes = scale_strokes;
        ASSERT_TRUE(run("transform.scale", {{"ids", ids({box})}, {"sx", 2}}));
        expect_near(path_box(box), {-50, -25, 150, 75});  // about the centre (50, 25)
        EXPECT_EQ(item(box).stroke.weight, box_weight);
        ASSERT_TRUE(run("transform.scale", {{"ids", ids({g})}, {"sx", 2}}));
        // About the group's centre (5, 5): 2 · 5 - 5 = 5, so the centre stays where it is.
        expect_near(item(g).xf, {2, 0, 0, 2, -5, -5});
        EXPECT_EQ(item(member).stroke.weight, member_weight);
    }
}

// Checks how a matrix is read as rotation, scale and shear, alone or together with the transforms
// of the parents.
TEST_F(Transforms, Info) {
    const doc::ItemId member = add({0, 0, 10, 10}, geom::Affine::translate({5, 5}));
    const double r30 = 30 * std::numbers::pi / 180;
    // The group is turned by 30 degrees and the member is only shifted, so a rotation can come
    // from the group alone.
    const doc::ItemId g = group_of({member}, {std::cos(r30), -std::sin(r30), std::sin(r30), std::cos(r30), 0, 0});
    const doc::ItemId pic = add({0, 0, 10, 10}, geom::Affine::scale(2));
    change([&](doc::Document& d) {
        doc::Graphic graphic;
        graphic.xf = {-0.5, 0, 0, 0.5, 0, 0};
        d.item_mut(pic)->content = doc::Content(graphic);
        return 0;
    });
    struct Case {
        geom::Affine xf;
        bool totals;
        json::Value values;
    };
    auto values = [](json::Value x, json::Value y, json::Value rotation, json::Value shear) {
        return json::Value{{"rotation", rotation}, {"scaleX", x}, {"scaleY", y}, {"shear", shear}};
    };
    // The first case sends the x axis to (0, -2) and the y axis to (3, 0): lengths 2 and 3 give
    // 200 and 300 percent, and the x axis points up, a rotation of 90. A mirror is told as a half
    // turn with a negative `scaleY`. A slant of 1/3 is atan(1/3) = 18.4349 degrees, and values are
    // rounded to four decimals. Where the shear has no value the answer holds null.
    const Case cases[] = {
        {{0, -2, 3, 0, 10, 10}, true, values(200, 300, 90, 0)},
        {{-1, 0, 0, 1, 0, 0}, true, values(100, -100, 180, 0)},  // never -180
        {{1, 0, 1.0 / 3, 1, 0, 0}, true, values(100, 100, 0, 18.4349)},
        {{0.1234567, 0, 0, 1, 0, 0}, true, values(12.3457, 100, 0, 0)},
        {{-0.5, 0, 0, -0.25, 0, 0}, true, values(50, 25, 180, 0)},
        {{1, 0, 0, 0, 0, 0}, true, values(100, 0, 0, nullptr)},  // a shear of 0 / 0
        {{0, 0, 0, 0, 0, 0}, true, values(0, 0, 0, 0)},
    };
    for (const auto& [xf, totals, expected] : cases) {
        change([&](doc::Document& d) { return d.item_mut(box)->xf = xf; });
        s.prefs.transformationsAreTotals = totals;
        // With two ids given, the values are those of the first, the box.
        auto r = run("transform.info", {{"ids", ids({box, member})}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, expected) << geom::debug_string(xf);
    }
    // With totals on, the member shows the group's 30 degrees; with totals off, its own 0.
    for (const auto& [totals, rotation] : {std::pair{true, 30}, std::pair{false, 0}}) {
        s.prefs.transformationsAreTotals = totals;
        auto r = run("transform.info", {{"ids", ids({member})}});
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["rotation"], rotation) << totals;
    }
    s.prefs.transformationsAreTotals = true;
    auto r = run("transform.info", {{"ids", ids({pic})}});
    ASSERT_TRUE(r);
    // The picture's -0.5 is multiplied by the frame's scale of 2 to give a full-size mirror, 100
    // and -100. The next check leaves the frame out and gets 50 and -50.
    EXPECT_EQ((*r)["content"], values(100, -100, 180, 0));
    s.prefs.transformationsAreTotals = false;
    EXPECT_EQ((*run("transform.info", {{"ids", ids({pic})}}))["content"], values(50, -50, 180, 0));
    (void)g;
}

// Goes through the fields of the transform panel: angles, then position and size from a reference
// point, then scale.
TEST_F(Transforms, SetValuesAndGeometry) {
    change([&](doc::Document& d) { return d.item_mut(box)->xf = geom::Affine::translate({10, 20}); });
    ASSERT_TRUE(run("transform.set", {{"rotation", 90}}));
    // The centre starts at (50 + 10, 25 + 20) = (60, 45) and must stay: x' = 25 + 35 = 60 and y' =
    // -50 + 95 = 45.
    expect_near(item(box).xf, {0, -1, 1, 0, 35, 95});
    // One value of the wrong type refuses the whole command, even though the shear beside it is
    // valid.
    EXPECT_FALSE(run("transform.set", {{"rotation", "x"}, {"shear", 0}}));
    ASSERT_TRUE(run("transform.set", {{"shear", 0}}));
    // The shear was 0 already, so setting it must not disturb the rotation or the place.
    expect_near(item(box).xf, {0, -1, 1, 0, 35, 95});

    // Position by the outer edge of a centred 2 pt stroke.
    change([&](doc::Document& d) {
        d.item_mut(box)->xf = {};
        d.item_mut(box)->stroke = doc::Stroke::default_();
        d.item_mut(box)->stroke.weight = 2;
        return 0;
    });
    ASSERT_TRUE(run("transform.set", {{"x", 10}}));
    // Half of the 2 pt stroke lies outside the path, so an outer edge at 10 puts the path at 11.
    // Below, the preference is turned off and positions mean the path itself.
    expect_near(path_box(box), {11, 0, 111, 50});
    s.prefs.dimensionsIncludeStroke = false;
    ASSERT_TRUE(run("transform.set", {{"y", 5}, {"width", -3}, {"ref", 8}}));  // the bottom right corner
    // A negative width is taken as the least size, 0.01, measured back from the right edge, which
    // stays at 111. `y` sets the bottom edge to 5, so a height of 50 starts at -45.
    expect_near(path_box(box), {110.99, -45, 111, 5});
    ASSERT_TRUE(run("transform.set", {{"width", 50}, {"height", 20}, {"ref", 4}}));
    // Reference 4 is the centre, which lies at (110.995, -20) after the last step; the new size is
    // laid out evenly around it.
    expect_near(path_box(box), {110.995 - 25, -30, 110.995 + 25, -10});

    // Scale along the measuring frame about the centre.
    change([&](doc::Document& d) { return d.item_mut(box)->path = geom::shapes::rectangle({0, 0, 100, 50}); });
    ASSERT_TRUE(run("transform.set", {{"scaleX", 200}}));
    // 200 percent doubles the path itself: 50 either side of the centre becomes 100.
    expect_near(path_box(box), {-50, 0, 150, 50});
}

// On a facing spread (left page at 0, right page beyond the spine) X is taken from the rulers'
// zero, the spread's left edge, wherever the item's centre lies: an item across the spine goes
// where the ruler says, not a page width further.
TEST_F(Transforms, SetXMeasuresFromTheRulersZero) {
    doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = true;
    st = nullptr;
    s.close_document(0);
    s.add_document(DocState::new_(doc::Document::new_(nd)));
    st = s.active_state();
    // The width of the left page is also the x of the spine, measured from the spread's left edge.
    // Spread 1 is the one used, as the first page of a facing document stands alone.
    const double w = st->doc->spreads[1]->pages[0].width;
    // The item is 400 wide, so the three centres are at w - 100, w + 220 and 160.
    for (const double from : {w - 300, w + 20, -40.0}) {  // centre on the right page, on it, off the left
        const doc::ItemId wide = add({from, 10, from + 400, 110}, {}, 1);
        select({wide});
        ASSERT_TRUE(run("transform.set", {{"x", -14}}));
        // The left edge goes to the given value as it is, and the right one follows at -14 + 400 =
        // 386.
        expect_near(bounds(wide), {-14, 10, 386, 110});
        ASSERT_TRUE(run("transform.set", {{"x", w}, {"ref", 4}}));  // the middle on the spine
        // With the middle as reference point, 200 lies on either side of the spine. `y` was not
        // given and keeps its 10 to 110.
        expect_near(bounds(wide), {w - 200, 10, w + 200, 110});
    }
}

// Every road that moves or sizes a picture frame carries its picture: a 300 × 200 red picture
// filling its frame still fills it, read from the drawn page, after each road from the same start.
TEST_F(Transforms, PictureFollowsItsFrameOnEveryRoad) {
    // The process id in the name keeps test runs going on at the same time from writing to one
    // another's file.
    const std::filesystem::path png = std::filesystem::temp_directory_path() / fmt::format("red-{}.png", getpid());
    {
        std::vector<std::uint8_t> rgba(300 * 200 * 4, 0);
        // Four bytes to a pixel: red and alpha are set and the rest stays 0, which gives opaque
        // red.
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
        const auto bytes = images::encode_png(rgba, 300, 200);
        ASSERT_TRUE(bytes);
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
    select({});  // a frame of its own, not the selected box
    auto placed = run("file.place", {{"path", png.string()}, {"x", 100}, {"y", 100}});
    // Removed before the result is checked, so the file does not stay behind when placing fails.
    // The renders below therefore work without it.
    std::filesystem::remove(png);
    ASSERT_TRUE(placed) << placed.error().message();
    const doc::ItemId pic{(*placed)["id"].get<std::uint64_t>()};
    const DocPtr start = st->doc;
    // Panel, alignment, plain move and layout changes each reach the frame in their own way, so
    // each has to carry the picture. The layout entries resize the page and rely on `adjustLayout`
    // to touch the frame.
    const struct {
        const char* id;
        json::Value params;
    } roads[] = {
        {"transform.set", {{"x", 150}}},
        {"transform.set", {{"y", 40}}},
        {"transform.set", {{"x", 50}, {"width", 250}}},
        {"transform.set", {{"x", 420}, {"height", 150}, {"ref", 8}}},
        {"object.align", {{"edge", "left"}, {"to", "page"}}},
        {"object.align", {{"edge", "bottom"}, {"to", "margins"}}},
        {"transform.move", {{"dx", -60}, {"dy", 25}}},
        {"layout.marginsAndColumns", {{"margins", 90}, {"adjustLayout", true}}},
        {"layout.documentSetup", {{"width", 500}, {"height", 700}, {"adjustLayout", true}}},
    };
    render::Renderer renderer;
    for (const auto& [id, params] : roads) {
        st->doc = start;
        select({pic});
        auto done = run(id, params);
        ASSERT_TRUE(done) << id << " " << params.dump() << ": " << done.error().message();
        const geom::Rect frame = bounds(pic);
        // Without this, a command that did nothing would pass the pixel check, because the picture
        // fills its frame at the start.
        EXPECT_NE(frame, start->item(pic)->bounds()) << id << " " << params.dump() << " moved nothing";
        // A new cache for each document, so nothing composed for the case before can reach this
        // render.
        const compose::Cache cache;
        // At a scale of 1.0 one pixel stands for one point, so the sampling below can use frame
        // coordinates as pixel positions.
        const auto page = renderer.render_page(*st->doc, cache, 0, false, 1.0, {});
        ASSERT_TRUE(page);
        ASSERT_LE(frame.x1, page->width);
        ASSERT_LE(frame.y1, page->height);
        // With the two checks above this keeps the frame on the page. The loop turns coordinates
        // into unsigned indices, where a negative one would read outside the pixels.
        ASSERT_GE(std::min(frame.x0, frame.y0), 0.0) << id << " " << params.dump() << " " << geom::debug_string(frame);
        std::size_t white = 0, seen = 0;
        // Samples every 4 pt and stays 2 pt inside the edges, where blended pixels could be taken
        // for paper.
        for (double y = frame.y0 + 2; y < frame.y1 - 2; y += 4)
            for (double x = frame.x0 + 2; x < frame.x1 - 2; x += 4) {
                const std::size_t at = (std::size_t(y) * page->width + std::size_t(x)) * 4;
                ++seen;
                // Red has no green in it and white paper has it in full, so this one channel tells
                // them apart.
                white += page->pixels[at + 1] > 128;  // green: the paper, not the picture
            }
        // Keeps a very small frame from passing with hardly a sample; a whole 300 × 200 frame
        // gives about 74 × 49.
        EXPECT_GT(seen, 100u) << id << " " << params.dump();
        EXPECT_EQ(white, 0u) << id << " " << params.dump() << ": paper inside the frame " << geom::debug_string(frame);
    }
}

// A rotation and a position in one call are two edits inside but one step for the user.
TEST_F(Transforms, SetTwoEditsOneUndoStep) {
    const std::size_t undo = st->history.undo.size();
    ASSERT_TRUE(run("transform.set", {{"rotation", 45}, {"x", 0}}));
    EXPECT_EQ(st->history.undo.size(), undo + 1);
    EXPECT_EQ(undo_labels().back(), "Transform Panel");
    // `x` is applied to the turned box, so it is the left edge of the rotated bounds that lies at
    // 0.
    EXPECT_NEAR(bounds(box).x0, 0, 1e-9);
    auto info = run("transform.info");
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["rotation"], 45);

    // The geometry edit fails after the rotation: the rotation stays, undoable in one step.
    const DocPtr before = st->doc;
    // 9e8 + 9e8 is past the limit, though each value is within it. The rotation has been applied
    // by then.
    EXPECT_EQ(error("transform.set", {{"rotation", 10}, {"width", 9e8}, {"x", 9e8}}),
              "invalid parameters for `transform.set`: result out of range");
    // An error from `transform.set` therefore does not mean an unchanged document, unlike the
    // refusals in `Errors`.
    EXPECT_EQ((*run("transform.info"))["rotation"], 10);
    EXPECT_EQ(st->history.undo.size(), undo + 2);
    EXPECT_EQ(undo_labels().back(), "Transform Panel");
    ASSERT_TRUE(run("edit.undo"));
    // Undo puts back the very same document object, not an equal copy.
    EXPECT_EQ(st->doc, before);
}

// Repeats recorded transforms: the last one, the whole sequence, or each item by itself.
TEST_F(Transforms, Again) {
    ASSERT_TRUE(run("transform.rotate", {{"angle", 15}}));
    ASSERT_TRUE(run("transform.rotate", {{"angle", 10}}));
    // Both rotations are on record, and the box now stands at 15 + 10 = 25 degrees.
    const auto record = s.recent_transforms.list;
    ASSERT_EQ(record.size(), 2u);
    auto r = run("transform.again", {{"sequence", true}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (json::Value{{"repeated", 2}}));
    // The sequence adds another 15 + 10, which makes 50. Repeating only the last one below adds
    // 10, for 60.
    EXPECT_EQ((*run("transform.info"))["rotation"], 50);
    // A number is not taken for true; `sequence` has to be a boolean.
    EXPECT_FALSE(run("transform.again", {{"sequence", 1}}));
    ASSERT_TRUE(run("transform.again", {{"sequence", false}}));
    EXPECT_EQ((*run("transform.info"))["rotation"], 60);
    // Repeating leaves the record alone. If the repeated transforms were added, each later
    // sequence would be longer than the one before.
    EXPECT_EQ(s.recent_transforms.list, record);
    EXPECT_EQ(undo_labels().back(), "Transform Again");

    // Individually: each about its own centre.
    const doc::ItemId other = add({200, 0, 300, 50});
    change([&](doc::Document& d) { return d.item_mut(box)->xf = {}; });
    select({box, other});
    ASSERT_TRUE(run("transform.rotate", {{"angle", 90}}));
    // Undoes the turn by hand and keeps the record, so the repeat starts from known places.
    change([&](doc::Document& d) {
        d.item_mut(box)->xf = {};
        d.item_mut(other)->xf = {};
        return 0;
    });
    ASSERT_TRUE(run("transform.again", {{"individually", true}}));
    expect_near(bounds(box), {25, -25, 75, 75}, "box");
    // Turned about its own centre (250, 25). A common centre for both items would have carried it
    // elsewhere.
    expect_near(bounds(other), {225, -25, 275, 75}, "other");

    // Written into the record directly, so that the name is met while repeating.
    s.recent_transforms.list = {{"transform.bogus", json::Value::object()}};
    EXPECT_EQ(error("transform.again"), "invalid parameters for `transform.again`: unknown transform");
}

// A recorded copy works on the selection, which is the newest copy, so repeating builds an even
// row.
TEST_F(Transforms, AgainCopies) {
    ASSERT_TRUE(run("transform.move", {{"dx", 20}, {"copy", true}}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(run("transform.again"));
    const Ids all = order();
    ASSERT_EQ(all.size(), 5u);
    // One original, one first copy and three repeats make five items at 0, 20, 40, 60 and 80.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(bounds(all[i]).x0, 20.0 * double(i)) << i;
    EXPECT_EQ(st->selection.items, Ids{all.back()});
}

TEST_F(Transforms, AgainKeepsWhatRanBeforeAFailure) {
    // The first entry can run and the second is refused, so the sequence breaks off halfway.
    s.recent_transforms.list = {{"transform.rotate", {{"angle", 10}}}, {"transform.scale", {{"sx", 0}}}};
    const DocPtr before = st->doc;
    const std::size_t undo = st->history.undo.size();
    // The message is that of the entry that failed and names its command, not `transform.again`.
    EXPECT_EQ(error("transform.again", {{"sequence", true}}),
              "invalid parameters for `transform.scale`: `sx` is too small: at least 0.0001 either way");
    EXPECT_EQ((*run("transform.info"))["rotation"], 10);
    // The part that did run is kept as one step, so a single undo brings back the document from
    // before the sequence.
    EXPECT_EQ(st->history.undo.size(), undo + 1);
    EXPECT_EQ(undo_labels().back(), "Transform Again");
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(st->doc, before);
}

}  // namespace

}  // namespace object_transform_test
