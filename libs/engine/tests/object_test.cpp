// Frame, line and path creation, anchor edits and the polygon settings.

#include <gtest/gtest.h>

#include <cmath>

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/object.h"
#include "engine/session.h"
#include "fixture.h"

namespace object_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;

// Runs the creation and path commands on a fresh session with one document, giving the parameters
// as JSON text. The tests read the made items back by the `id` in the answer, and compare document
// pointers to see that a refused command changed nothing.
struct Objects : ::testing::Test {
    Session s;
    // Points to state that the session holds, so it is set once the document has been added.
    DocState* st = nullptr;
    void SetUp() override {
        s.add_document(DocState::new_(document()));
        st = s.active_state();
    }
    EngineResult<json::Value> run(const char* id, const char* p) { return s.execute(id, params(p)); }
    // Gives "(ok)" for a command that succeeded, so an unexpected success shows up as a mismatch
    // with the expected message.
    std::string error(const char* id, const char* p) {
        auto r = run(id, p);
        return r ? "(ok)" : r.error().message();
    }
    // Needs an answer with the `id` of an item that is in the document now. The reference points
    // into that document, so look the item up again after a command has replaced it.
    const doc::Item& item(const json::Value& r) { return *st->doc->item(doc::ItemId{r["id"].get<std::uint64_t>()}); }
    // The box of the path in the item's own coordinates; the item's transform is not applied.
    geom::Rect box(const json::Value& r) { return *item(r).path.bounds(); }
};

// Covers sizes at the lower bound, the two kinds of empty frame and the limits on polygon sides.
TEST_F(Objects, FrameCreateShapesAndContent) {
    // The second corner lies up and left of the first. The corners are not swapped: the first one
    // stays and each side becomes 0.5, the least size.
    auto tiny = run("frame.create", R"({"rect": [100, 100, 50, 50]})");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(box(*tiny), (geom::Rect{100, 100, 100.5, 100.5}));
    EXPECT_EQ(item(*tiny).objectStyle, st->doc->styles->defaultGraphicFrame);
    // A plain frame keeps the stroke of a newly made item, while the unassigned frame below gets
    // the default stroke.
    EXPECT_EQ(item(*tiny).stroke, doc::Item::new_({}, {}, doc::Shape::Rectangle, {}).stroke);
    EXPECT_EQ(st->selection.items, std::vector{item(*tiny).id});

    auto open = run("frame.create", R"({"rect": [0, 0, 10, 10], "content": "unassigned", "shape": "ellipse"})");
    ASSERT_TRUE(open);
    EXPECT_EQ(item(*open).stroke, doc::Stroke::default_());
    // The parameter says "ellipse", but the shape is stored as `Oval`.
    EXPECT_EQ(item(*open).shape, doc::Shape::Oval);

    struct Case {
        const char* p;
        std::size_t anchors;
    };
    // Sides are brought into 3 to 100 instead of being refused. A star has an inner anchor between
    // each two points, so 5 sides give 10 anchors, and an inset of 150 still makes a star.
    for (auto [p, anchors] :
         {Case{R"({"rect": [0, 0, 90, 60], "shape": "polygon", "sides": 1})", 3},
          Case{R"({"rect": [0, 0, 90, 60], "shape": "polygon", "sides": 500})", 100},
          Case{R"({"rect": [0, 0, 90, 60], "shape": "polygon", "sides": 5, "starInset": 150})", 10}}) {
        auto r = run("frame.create", p);
        ASSERT_TRUE(r) << p;
        EXPECT_EQ(item(*r).shape, doc::Shape::Polygon);
        EXPECT_EQ(item(*r).path.subpaths.at(0).anchors.size(), anchors) << p;
        const geom::Rect b = box(*r);
        // The polygon is stretched to fill the rect. A regular triangle is narrower than the
        // circle around it, yet here it must reach from 0 to 90. The tolerance is for rounding in
        // the computed corners.
        EXPECT_NEAR(b.x0, 0, 1e-9);
        EXPECT_NEAR(b.y1, 60, 1e-9);
        EXPECT_NEAR(b.x1, 90, 1e-9);
    }
}

// A text frame takes two ids, its own and then that of its story, and by default it leaves the
// caret in the text instead of selecting the frame.
TEST_F(Objects, FrameCreateText) {
    const std::uint64_t next = st->doc->nextId;
    auto r = run("frame.create", R"({"rect": [10, 10, 110, 60], "content": "text", "text": "ab\r\ncd"})");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["id"], next + 1);
    EXPECT_EQ((*r)["story"], next + 2);
    const doc::Story* story = st->doc->story(doc::StoryId{next + 2});
    ASSERT_TRUE(story);
    // The line break "\r\n" is stored as a single "\n", which makes the text 5 characters long.
    // The caret position below counts in the stored text, not in the 6 characters passed in.
    EXPECT_EQ(story->text, "ab\ncd");
    EXPECT_FALSE(story->vertical);
    ASSERT_TRUE(st->selection.text);
    EXPECT_EQ(st->selection.text->focus, 5u);
    // Focus and anchor are equal, so this is a caret at the end of the text and not a selected
    // range.
    EXPECT_EQ(st->selection.text->anchor, 5u);
    EXPECT_TRUE(st->selection.items.empty());

    // With `caret` off the frame itself is selected and there is no text selection.
    auto framed =
        run("frame.create", R"({"rect": [10, 10, 110, 60], "content": "text", "caret": false, "vertical": true})");
    ASSERT_TRUE(framed);
    EXPECT_FALSE(st->selection.text);
    EXPECT_EQ(st->selection.items, std::vector{doc::ItemId{(*framed)["id"].get<std::uint64_t>()}});
    EXPECT_TRUE(st->doc->story(doc::StoryId{(*framed)["story"].get<std::uint64_t>()})->vertical);
}

// Checks the exact wording of refusals for the commands that create and edit paths and frames.
TEST_F(Objects, Errors) {
    struct Case {
        const char* id;
        const char* p;
        const char* message;
    };
    // The wording depends on the command: a spread that does not exist is a parameter error in
    // `frame.create` but "no spread Parent(9)" in `line.create`. The order of checks matters too:
    // `path.appendAnchor` with an unknown id reports the missing anchor first. In the rect from
    // -1e308 to 1e308 both ends are finite, but their distance, 2e308, is more than a double can
    // hold.
    const Case cases[] = {
        {"frame.create", "{}", "invalid parameters for `frame.create`: missing rect"},
        {"frame.create", R"({"rect": [0, 0, 10, 10], "spread": {"kind": "parent", "index": 9}})",
         "invalid parameters for `frame.create`: no such spread"},
        {"frame.create", R"({"rect": [-1e308, 0, 1e308, 10]})",
         "invalid parameters for `frame.create`: `rect` out of range: coordinates and lengths lie within ±1e9 pt"},
        {"line.create", R"({"spread": {"kind": "parent", "index": 9}, "a": [0, 0], "b": [1, 1]})",
         "no spread Parent(9)"},
        {"line.create", R"({"b": [1, 1]})", "invalid parameters for `line.create`: missing a"},
        {"line.create", R"({"a": [1, 1]})", "invalid parameters for `line.create`: missing b"},
        {"path.create", R"({"anchors": [{"p": [0, 0]}, {"q": [1, 1]}]})",
         "invalid parameters for `path.create`: `anchors[1].q` is not a parameter of `path.create` (did you mean "
         "`anchors[1].p`?)"},
        {"path.create", R"({"anchors": [{"p": [0, 0]}]})",
         "invalid parameters for `path.create`: a path needs at least two anchors"},
        {"path.appendAnchor", R"({"anchor": {"p": [0, 0]}})", "invalid parameters for `path.appendAnchor`: missing id"},
        {"path.appendAnchor", R"({"id": 999})", "invalid parameters for `path.appendAnchor`: missing anchor"},
        {"path.appendAnchor", R"({"id": 999, "anchor": {"p": [0, 0]}})", "no such item i999"},
        {"path.close", R"({"id": -1})", "invalid parameters for `path.close`: `id` must be a whole number, 0 or more"},
        {"path.close", "{}", "invalid parameters for `path.close`: missing id"},
        {"path.moveAnchors", R"({})", "invalid parameters for `path.moveAnchors`: missing id"},
        {"frame.grid", R"({"cols": 2})", "invalid parameters for `frame.grid`: missing rect"},
    };
    // Held across the whole table, so one comparison of pointers at the end covers the lot.
    const DocPtr before = st->doc;
    for (const auto& c : cases) EXPECT_EQ(error(c.id, c.p), c.message) << c.id << " " << c.p;
    EXPECT_EQ(st->doc, before);
}

// The gutters are taken off first and the rest is shared out: (320 - 2 × 10) / 3 = 100 wide and
// (210 - 10) / 2 = 100 high.
TEST_F(Objects, Grid) {
    const std::size_t undo = st->history.undo.size();
    auto r = run("frame.grid", R"({"rect": [0, 0, 320, 210], "cols": 3, "rows": 2, "gutter": 10})");
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)["ids"].size(), 6u);
    std::vector<geom::Rect> boxes;
    for (const auto& id : (*r)["ids"])
        boxes.push_back(*st->doc->item(doc::ItemId{id.get<std::uint64_t>()})->path.bounds());
    EXPECT_EQ(boxes[0], (geom::Rect{0, 0, 100, 100}));
    // Cells go row by row: index 1 is the next column, at 100 + 10, and index 3 is the first cell
    // of the second row, also at 110.
    EXPECT_EQ(boxes[1].x0, 110);
    EXPECT_EQ(boxes[3].y0, 110);
    EXPECT_EQ(st->selection.items.size(), 6u);
    // Six frames make one undo step, so a single undo takes back the whole grid.
    EXPECT_EQ(st->history.undo.size(), undo + 1);
    EXPECT_EQ(st->history.undo.back().label, "Gridify");

    // 0 columns count as 1 and a negative gutter as 0, so the second frame starts right at half
    // the height, 25.
    auto one = run("frame.grid", R"({"rect": [0, 0, 100, 50], "cols": 0, "rows": 2, "gutter": -5})");
    ASSERT_TRUE(one);
    ASSERT_EQ((*one)["ids"].size(), 2u);
    EXPECT_EQ(*st->doc->item(doc::ItemId{(*one)["ids"][1].get<std::uint64_t>()})->path.bounds(),
              (geom::Rect{0, 25, 100, 50}));

    // A cell that cannot be made (past the coordinate limit) leaves no frames behind.
    const DocPtr before = st->doc;
    // Each value is within the limit, but 99 gutters of 1e9 pt go far beyond it. The message names
    // `frame.create` because the refusal of a cell is passed on unchanged.
    EXPECT_EQ(error("frame.grid", R"({"rect": [0, 0, 1e9, 10], "cols": 100, "gutter": 1e9})"),
              "invalid parameters for `frame.create`: result out of range");
    EXPECT_EQ(st->doc, before);
}

// Follows one line through appending, moving a handle and two refusals. The steps build on each
// other, so their order counts.
TEST_F(Objects, Paths) {
    auto line = run("path.create", R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0], "in": [5, 5]}]})");
    ASSERT_TRUE(line);
    // An open path of two anchors is a line, and one handle given is enough to make its anchor
    // smooth. The same number of anchors closed is a `Path`.
    EXPECT_EQ(item(*line).shape, doc::Shape::GraphicLine);
    EXPECT_EQ(item(*line).path.subpaths[0].anchors[1].kind, geom::AnchorKind::Smooth);
    auto closed = run("path.create", R"({"anchors": [{"p": [0, 0]}, {"p": [10, 0]}], "closed": true})");
    ASSERT_TRUE(closed);
    EXPECT_EQ(item(*closed).shape, doc::Shape::Path);

    // Appending goes through the inverse of the item's transform.
    const doc::ItemId id = item(*line).id;
    // The document is shared and const, so the test edits a clone and puts it in place. This goes
    // past the commands and leaves no undo step.
    st->doc = [&] {
        doc::Document d = st->doc->clone();
        d.item_mut(id)->xf = geom::Affine::translate({100, 0});
        return std::make_shared<const doc::Document>(std::move(d));
    }();
    const std::string p = R"({"id": )" + std::to_string(id.value) + R"(, "anchor": {"p": [120, 5]}})";
    ASSERT_TRUE(s.execute("path.appendAnchor", params(p.c_str())));
    // The new anchor is given in page coordinates: (120, 5) less the item's shift of (100, 0) is
    // (20, 5) in the path.
    EXPECT_EQ(st->doc->item(id)->path.subpaths[0].anchors.back().point, (geom::Point{20, 5}));
    // With a third anchor the item is no longer a plain line.
    EXPECT_EQ(st->doc->item(id)->shape, doc::Shape::Path);

    // A smooth anchor's out handle mirrors the moved in handle.
    const std::string m =
        R"({"id": )" + std::to_string(id.value) + R"(, "anchors": [[0, 1]], "dx": 1, "dy": 1, "handle": "in"})";
    // The pair [0, 1] means subpath 0, anchor 1, the smooth one at (10, 0).
    ASSERT_TRUE(s.execute("path.moveAnchors", params(m.c_str())));
    const geom::Anchor& a = st->doc->item(id)->path.subpaths[0].anchors[1];
    // The in handle goes from (5, 5) to (6, 6). Mirrored about the anchor at (10, 0), the out
    // handle lands on (2 × 10 - 6, 2 × 0 - 6) = (14, -6).
    EXPECT_EQ(a.handle_in, (geom::Point{6, 6}));
    EXPECT_EQ(a.handle_out, (geom::Point{14, -6}));

    // A move past the coordinate limit: refused, nothing changes.
    const std::string huge = R"({"id": )" + std::to_string(id.value) + R"(, "anchors": [[0, 0], [0, 0]], "dx": 1e308})";
    const DocPtr before = st->doc;
    EXPECT_EQ(
        error("path.moveAnchors", huge.c_str()),
        "invalid parameters for `path.moveAnchors`: `dx` out of range: coordinates and lengths lie within ±1e9 pt");
    EXPECT_EQ(st->doc, before);

    // A transform that cannot be inverted.
    st->doc = [&] {
        doc::Document d = st->doc->clone();
        d.item_mut(id)->xf = geom::Affine::scale(0.0);
        return std::make_shared<const doc::Document>(std::move(d));
    }();
    // The same request that worked before now fails, since a scale of 0 leaves no way back from
    // page to path coordinates.
    EXPECT_EQ(error("path.appendAnchor", p.c_str()), "the object's transform can't be inverted");

    // A rectangle becomes a path even when nothing moves.
    doc::Document d = st->doc->clone();
    // The box goes into the clone first; the commands see it once the clone has become the
    // document.
    const doc::ItemId rect = add_box(d);
    st->doc = std::make_shared<const doc::Document>(std::move(d));
    const std::string none = R"({"id": )" + std::to_string(rect.value) + R"(, "anchors": []})";
    ASSERT_TRUE(s.execute("path.moveAnchors", params(none.c_str())));
    EXPECT_EQ(st->doc->item(rect)->shape, doc::Shape::Path);
}

// The tool settings refuse a side count below the range, where `frame.create` above takes the
// nearest allowed one.
TEST_F(Objects, PolygonSettings) {
    EXPECT_FALSE(run("tool.polygonSettings", R"({"sides": 1})"));
    auto r = run("tool.polygonSettings", R"({"starInset": 33.3, "sides": 3})");
    ASSERT_TRUE(r);
    // The answer gives the inset as a whole percentage, while the preference keeps the exact
    // fraction, 0.333.
    EXPECT_EQ((*r)["starInset"], 33.0);
    EXPECT_EQ((*r)["sides"], 3);
    EXPECT_DOUBLE_EQ(s.prefs.starInset, 0.333);
    // No sides or inset are given, so both come from the settings just stored: 3 points and 3
    // inner anchors.
    auto poly = run("frame.create", R"({"rect": [0, 0, 10, 10], "shape": "polygon"})");
    ASSERT_TRUE(poly);
    EXPECT_EQ(item(*poly).path.subpaths[0].anchors.size(), 6u);  // a three-point star
}

}  // namespace

}  // namespace object_test
