// The selection on the canvas by what it paints: shapes of items, paths and threads under
// every view turn, item edges, and the text selection with its inverse image and caret.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/session.h"
#include "engine/tests/fixture.h"
#include "geom/shapes.h"
#include "tools/layout.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/canvas/selection.h"
#include "ui/canvas/text_sel.h"
#include "ui/canvas/view.h"
#include "ui/kit/gl.h"
#include "ui/kit/memory.h"
#include "support/recording.h"

namespace canvas_selection_test {

namespace canvas = brivane::ui::canvas;
namespace kit = brivane::ui::kit;
namespace tools = brivane::tools;
namespace doc = brivane::doc;
namespace geom = brivane::geom;
using brivane::ui::BrivaneApp;
using Rec = kit::RecordingPainter;

// Screen distances are in points. 1/64 is exact in binary and, at the density of 2 these painters
// use, is 1/32 of a device pixel: enough for float rounding and far less than a misplaced mark.
constexpr float TOL = 1.0f / 64;

// Compares per axis, so a corner may be off by the tolerance in both x and y. A NaN coordinate
// fails the comparison and so does not pass as near.
bool near(kit::Vec2 a, kit::Vec2 b) { return std::fabs(a.x - b.x) <= TOL && std::fabs(a.y - b.y) <= TOL; }
// Compares the two opposite corners in their stored order, so a rectangle with swapped edges does
// not match its normalised twin.
bool near(kit::Rect a, kit::Rect b) {
    return near(kit::Vec2{a.x0, a.y0}, kit::Vec2{b.x0, b.y0}) && near(kit::Vec2{a.x1, a.y1}, kit::Vec2{b.x1, b.y1});
}

// A tool that carries nothing but an id, so that a test can make the selection draw as it would
// under a tool of that name. The returned view points into `id_` and lasts as long as the tool.
class NamedTool final : public tools::Tool {
public:
    explicit NamedTool(std::string id) : id_(std::move(id)) {}
    std::string_view id() const override { return id_; }

private:
    std::string id_;
};

// An app with one document; the view at zoom 2 with its origin on the canvas origin, an
// 800 × 600 canvas at the screen origin (turning about (400, 300)); spread 0 placed as is.
struct Scene {
    BrivaneApp app{brivane::engine::Session()};
    std::vector<tools::SpreadSlot> slots{tools::SpreadSlot{doc::SpreadRef::doc(0), {}, {0, 0, 612, 792}, 0}};
    kit::FakeTextureStore store;

    explicit Scene(doc::Document d) {
        // Images and highlights kept between draws live in kit::memory(), outside the scene.
        // Clearing it here gives each scene an empty start, which the counts of textures and of
        // highlights built depend on.
        kit::memory().clear();
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        // The app points into this very object, so a Scene has to stay where it was constructed;
        // TextScene builds its own in place for that reason.
        app.textures = &store;
    }
    // Dereferences the active state unchecked: it relies on the constructor having added a
    // document.
    brivane::engine::DocState& state() { return *app.session.active_state(); }
    const doc::Document& document() { return *state().doc; }
    void tool(std::string id) { app.session.tool = std::make_unique<NamedTool>(std::move(id)); }
    // Canvas points are doubled and then turned in quarter steps about the pivot. Canvas (100,
    // 100) goes to screen (200, 200); one turn takes its offset (-200, -100) from (400, 300) to
    // (100, -200), which is screen (500, 100).
    static canvas::Xf xf(std::uint8_t turns = 0) {
        canvas::Xf x;
        x.zoom = 2;
        x.pivot = {400, 300};
        x.turns = turns;
        return x;
    }
    // Gives back what draw_selection returns: the screen box of the selection, or nothing when no
    // selected item could be placed. The default FrameInfo has a clip wide enough for the scenes
    // here.
    std::optional<kit::Rect> draw(Rec& rec, std::uint8_t turns = 0, canvas::FrameInfo info = {}) {
        return canvas::draw_selection(app, rec, xf(turns), document(), slots, info);
    }
};

// Requires at least one layer. Test items go on this first layer, which is why `colour` can
// predict the colour of their outlines and handles.
doc::LayerId layer(const doc::Document& d) { return d.layers.front().id; }
kit::Rgba colour(const doc::Document& d) {
    const auto c = d.layers.front().color;
    return {c.r, c.g, c.b, 255};
}

// Overwrites the item's id with a fresh one, so callers may pass a placeholder id. Members inside
// a group are not renumbered; a caller that needs to look one up has to number it first. The
// insertion must succeed, as its result is dereferenced unchecked.
doc::ItemId add(doc::Document& d, doc::Item item, doc::SpreadRef at = doc::SpreadRef::doc(0)) {
    item.id = doc::ItemId{++d.nextId};
    return *d.insert_item(at, std::move(item));
}

// Any shape but an oval gets a rectangular path, groups included. Groups are given an empty
// rectangle, since their extent on the canvas comes from their members.
doc::Item shape(const doc::Document& d, doc::Shape s, geom::Rect r) {
    return doc::Item::new_(doc::ItemId{}, layer(d),
                           s, s == doc::Shape::Oval ? geom::shapes::ellipse(r) : geom::shapes::rectangle(r));
}

using brivane::ui::testing::calls;

// The centres of the white squares of half-side `half`.
std::vector<kit::Vec2> white_squares(const Rec& rec, float half) {
    std::vector<kit::Vec2> out;
    // The width alone tells the marks apart: 6.5 for handles, 5 for path anchors, 8.5 for text
    // ports. Centres come out in drawing order, and tests index into them, so that order is part
    // of what is checked.
    for (const auto& f : calls<Rec::RectFill>(rec))
        if (f.colour == kit::Rgba{255, 255, 255, 255} && std::fabs(f.r.width() - 2 * half) <= TOL)
            out.push_back(f.r.centre());
    return out;
}

// The marks are laid out on the screen box after the turn, not turned along with the item. The
// expected positions are therefore computed from the turned box with the same formulas for all
// four turns.
TEST(CanvasSelection, OneRectangleUnderEveryTurn) {
    doc::Document d = brivane::engine::testing::document(1);
    const doc::ItemId box = add(d, shape(d, doc::Shape::Rectangle, {100, 100, 200, 150}));
    const kit::Rgba c = colour(d);
    Scene s(std::move(d));
    s.state().selection.items = {box};
    // Its screen box at zoom 2, turned about (400, 300).
    const kit::Rect want[4] = {{200, 200, 400, 300}, {400, 100, 500, 300}, {400, 300, 600, 400}, {300, 300, 400, 500}};
    // The item's 200 × 100 screen box becomes 100 × 200 at odd turns. At one turn, x offsets 0 to
    // 100 come from the old y offsets -100 to 0, giving {400, 100, 500, 300}.
    for (std::uint8_t turns = 0; turns < 4; ++turns) {
        Rec rec(2);
        const auto got = s.draw(rec, turns);
        const kit::Rect U = want[turns];
        ASSERT_TRUE(got) << int(turns);
        EXPECT_TRUE(near(*got, U)) << int(turns);
        // The outline, closed on its first point, spans the box.
        const auto outlines = calls<Rec::Polyline>(rec);
        ASSERT_EQ(outlines.size(), 1u);
        // Four corners and the first one repeated.
        EXPECT_EQ(outlines[0].points.size(), 5u);
        EXPECT_TRUE(near(outlines[0].points.front(), outlines[0].points.back()));
        EXPECT_EQ(outlines[0].colour, c);
        // The bounding box, then the centre mark, the corner control and the eight handles.
        const auto strokes = calls<Rec::RectStroke>(rec);
        ASSERT_FALSE(strokes.empty());
        EXPECT_TRUE(near(strokes[0].r, U)) << int(turns);
        const kit::Vec2 C = U.centre();
        const auto fills = calls<Rec::RectFill>(rec);
        // One centre mark, one corner control and eight handles make ten. The assertion also
        // guards the indexing of the first two fills below.
        ASSERT_GE(fills.size(), 10u);
        EXPECT_TRUE(near(fills[0].r, {C.x - 1.75f, C.y - 1.75f, C.x + 1.75f, C.y + 1.75f}));
        EXPECT_EQ(fills[0].colour, c);
        // A square of side 6 centred on the right edge, 11.5 below the top of the turned box.
        // Unturned that is {397, 208.5, 403, 214.5}. It keeps to the top right of the screen box
        // whichever way the view is turned.
        EXPECT_TRUE(near(fills[1].r, {U.x1 - 3, U.y0 + 8.5f, U.x1 + 3, U.y0 + 14.5f}));
        EXPECT_EQ(fills[1].colour, (kit::Rgba{255, 229, 0, 255}));
        const float mx = (U.x0 + U.x1) / 2, my = (U.y0 + U.y1) / 2;
        // Clockwise from the top-left corner as seen on screen, corners and edge middles
        // alternating. The painting order has to match this list.
        const kit::Vec2 handles[8] = {{U.x0, U.y0}, {mx, U.y0}, {U.x1, U.y0}, {U.x1, my},
                                      {U.x1, U.y1}, {mx, U.y1}, {U.x0, U.y1}, {U.x0, my}};
        const auto squares = white_squares(rec, 3.25f);
        ASSERT_EQ(squares.size(), 8u);
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(near(squares[i], handles[i])) << int(turns) << " handle " << i;
        // Each handle's outline is one device pixel inside it.
        std::size_t hairlines = 0;
        // At density 2 a width of 0.5 is one device pixel. The bounding box is stroked wider and
        // so is not counted.
        for (const auto& st : strokes) hairlines += st.width == 0.5f && st.colour == c ? 1 : 0;
        EXPECT_EQ(hairlines, 8u);
    }
}

// Counts each kind of mark by its colour and size for one kind of selection at a time, so a mark
// that appears where it should not fails as surely as a missing one.
TEST(CanvasSelection, MarksByWhatIsSelected) {
    // Used both for the expected counts and for those measured by `run`, which leaves the name
    // empty; the name serves the failure messages.
    struct Case {
        const char* name;
        std::size_t corner, grabber_circles, content_boxes, handles, union_strokes;
        bool result;
    };
    doc::Document d = brivane::engine::testing::document(1);
    const doc::ItemId rect = add(d, shape(d, doc::Shape::Rectangle, {100, 100, 200, 150}));
    const doc::ItemId oval = add(d, shape(d, doc::Shape::Oval, {300, 100, 400, 150}));
    doc::Item group = shape(d, doc::Shape::Group, {0, 0, 0, 0});
    {
        doc::Content::Group members;
        // `add` numbers the group itself but not its members, so this one gets its id by hand.
        auto m = shape(d, doc::Shape::Rectangle, {10, 400, 60, 450});
        m.id = doc::ItemId{++d.nextId};
        members.items.push_back(std::make_shared<doc::Item>(std::move(m)));
        group.content = std::move(members);
    }
    const doc::ItemId grp = add(d, std::move(group));
    doc::Item graphic = shape(d, doc::Shape::Rectangle, {100, 300, 200, 400});
    doc::Graphic g;
    g.size = {50, 40};
    // The graphic is 50 × 40 inside a 100 × 100 frame and set in from its corner, so its own box
    // differs from the frame's.
    g.xf = geom::Affine::translate({110, 310});
    graphic.content = g;
    const doc::ItemId pic = add(d, std::move(graphic));
    Scene s(std::move(d));
    // Replaces the whole selection and draws into a new painter, so the cases do not depend on one
    // another.
    const auto run = [&](std::vector<doc::ItemId> ids, bool content) {
        s.state().selection.items = std::move(ids);
        s.state().selection.content = content;
        Rec rec(2);
        const auto got = s.draw(rec);
        Case out{"", 0, 0, 0, white_squares(rec, 3.25f).size(), 0, got.has_value()};
        for (const auto& f : calls<Rec::RectFill>(rec)) out.corner += f.colour == kit::Rgba{255, 229, 0, 255} ? 1 : 0;
        for (const auto& c : calls<Rec::Circle>(rec)) out.grabber_circles += c.colour == kit::Rgba{170, 170, 170, 170};
        for (const auto& st : calls<Rec::RectStroke>(rec)) {
            out.content_boxes += st.colour == kit::Rgba{196, 111, 43, 255} ? 1 : 0;
            // Counts strokes one point wide that are not in the content colour. Handle outlines,
            // at half a point, stay out, which leaves the bounding box and the outline of the
            // corner control.
            out.union_strokes += st.width == 1.0f && st.colour != kit::Rgba{196, 111, 43, 255} ? 1 : 0;
        }
        return out;
    };
    const struct {
        Case want;
        std::vector<doc::ItemId> ids;
        bool content;
    } cases[] = {
        {{"rectangle", 1, 0, 0, 8, 2, true}, {rect}, false},
        {{"oval", 0, 0, 0, 8, 1, true}, {oval}, false},
        {{"group", 0, 0, 0, 8, 1, true}, {grp}, false},
        {{"graphic", 1, 2, 0, 8, 2, true}, {pic}, false},
        {{"graphic content", 1, 2, 1, 8, 2, true}, {pic}, true},
        // The box, and the corner control's outline where there is one. Three items: their union
        // alone (no single box).
        {{"three", 0, 0, 0, 8, 1, true}, {rect, oval, pic}, false},
        {{"missing", 0, 0, 0, 0, 0, false}, {doc::ItemId{9999}}, false},
    };
    for (const auto& c : cases) {
        const Case got = run(c.ids, c.content);
        EXPECT_EQ(got.corner, c.want.corner) << c.want.name;
        EXPECT_EQ(got.grabber_circles, c.want.grabber_circles) << c.want.name;
        EXPECT_EQ(got.content_boxes, c.want.content_boxes) << c.want.name;
        EXPECT_EQ(got.handles, c.want.handles) << c.want.name;
        EXPECT_EQ(got.union_strokes, c.want.union_strokes) << c.want.name;
        EXPECT_EQ(got.result, c.want.result) << c.want.name;
    }
    // Three items: their union, from the first's corner to the farthest one's.
    s.state().selection.items = {rect, oval, pic};
    Rec rec(2);
    // The rectangle starts at (100, 100), the oval reaches x = 400 and the graphic frame y = 400,
    // so the union {100, 100, 400, 400} doubles to {200, 200, 800, 800}.
    EXPECT_TRUE(near(*s.draw(rec), {200, 200, 800, 800}));
}

// Path tools replace the eight box handles with the path's own anchors and direction dots; the
// plain selection tool is the counter-case.
TEST(CanvasSelection, PathAnchorsUnderPathTools) {
    doc::Document d = brivane::engine::testing::document(1);
    geom::PathData path;
    // Just the middle anchor has direction handles, so two dots are expected for three anchors.
    // Its position (150, 100) lands on (300, 200) at zoom 2.
    path.subpaths.push_back({{geom::Anchor::corner({100, 100}),
                              geom::Anchor::with_handles({150, 100}, {140, 90}, {160, 110}),
                              geom::Anchor::corner({200, 150})},
                             false});
    doc::Item item = doc::Item::new_(doc::ItemId{}, layer(d), doc::Shape::Path, path);
    const doc::ItemId id = add(d, std::move(item));
    Scene s(std::move(d));
    s.state().selection.items = {id};
    for (const char* tool : {"directSelection", "pen", "selection"}) {
        s.tool(tool);
        Rec rec(2);
        s.draw(rec);
        const bool path_tool = std::string_view(tool) != "selection";
        const auto anchors = white_squares(rec, 2.5f);
        EXPECT_EQ(anchors.size(), path_tool ? 3u : 0u) << tool;
        if (path_tool) {
            EXPECT_TRUE(near(anchors[1], {300, 200})) << tool;
        }
        std::size_t dots = 0;
        for (const auto& c : calls<Rec::Circle>(rec)) dots += c.filled && c.radius == 2.5f ? 1 : 0;
        EXPECT_EQ(dots, path_tool ? 2u : 0u) << tool;
        EXPECT_EQ(white_squares(rec, 3.25f).size(), path_tool ? 0u : 8u) << tool;
    }
}

// A story threaded through three frames side by side; the first from `add_text_frame`.
struct Thread {
    // Tests move this document into a Scene. Whatever they still need from it, such as the layer
    // colour, has to be read before that move; the ids beside it stay usable.
    doc::Document d = brivane::engine::testing::document(1);
    std::array<doc::ItemId, 3> frames{};
    doc::StoryId story;
    explicit Thread(std::string_view text, std::size_t count = 3) {
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {50, 50, 150, 80}, layer(d), text, doc::ParaFormat{});
        frames[0] = made->first;
        story = made->second;
        // Frames are 100 wide with gaps of 50: x runs 50 to 150, 200 to 300 and 350 to 450.
        // `count` must not exceed 3, the size of the array; with fewer, the remaining ids stay at
        // their defaults.
        for (std::size_t i = 1; i < count; ++i) {
            doc::Item item = shape(d, doc::Shape::Rectangle, {50 + 150.0 * double(i), 50, 150 + 150.0 * double(i), 80});
            item.content = doc::TextFrame{story, {}};
            frames[i] = add(d, std::move(item));
            // A thread is linked from both sides: the item names the story in its content and the
            // story lists the item. The order of this list is the order in which text runs through
            // the frames.
            d.story_mut(story)->frames.push_back(frames[i]);
        }
    }
    // Adds a frame of the story, not yet in its thread, inside a group turned and moved on the
    // spread: the frame's id and the group's.
    std::pair<doc::ItemId, doc::ItemId> add_turned_group() {
        doc::Item inner = shape(d, doc::Shape::Rectangle, {200, 50, 300, 80});
        inner.content = doc::TextFrame{story, {}};
        inner.id = doc::ItemId{++d.nextId};
        doc::Item group = shape(d, doc::Shape::Group, {0, 0, 0, 0});
        doc::Content::Group members;
        // The member is a copy, so `inner.id` can still be read for the return value after the
        // group has been moved away.
        members.items = {std::make_shared<doc::Item>(inner)};
        group.content = std::move(members);
        // The turn is not a quarter turn, so the frame ends up slanted. Code that ignored the
        // group's transform, or took just its shift, would put the frame visibly elsewhere.
        group.xf = geom::Affine::translate({10, 200}) * geom::Affine::rotate(0.5);
        return {inner.id, add(d, std::move(group))};
    }
};

// A port linked to a neighbouring frame shows a triangle in the layer colour, and the last port of
// a story with text left over shows two red strokes. Thread lines run between consecutive frames
// of the story, whichever frame is selected.
TEST(CanvasSelection, PortsAndThreadLines) {
    std::string longer;
    // Two thousand characters, far more than three frames of 100 × 30 hold, so the story is
    // overset.
    for (int i = 0; i < 400; ++i) longer += "word ";
    const struct {
        const char* name;
        std::string text;
        std::size_t count, selected;
        std::size_t triangles, red, thread_lines;
    } cases[] = {
        {"middle of three", "Short.", 3, 1, 2, 0, 2},
        {"last that fits", "Short.", 3, 2, 1, 0, 2},
        {"last of an overset story", longer, 3, 2, 1, 2, 2},
        {"a single frame", "Short.", 1, 0, 0, 0, 0},
    };
    // The middle frame has a neighbour on both sides and so two triangles; the last frame has one,
    // plus the red strokes when overset. Three frames give two thread lines, a single frame none.
    for (const auto& c : cases) {
        Thread t(c.text, c.count);
        const kit::Rgba col = colour(t.d);
        const doc::ItemId sel = t.frames[c.selected];
        Scene s(std::move(t.d));
        s.state().selection.items = {sel};
        Rec rec(2);
        s.draw(rec);
        std::size_t triangles = 0, red = 0, lines = 0;
        for (const auto& f : calls<Rec::ConvexFill>(rec)) triangles += f.polygon.size() == 3 && f.colour == col;
        for (const auto& l : calls<Rec::Line>(rec)) {
            // Width and colour together separate the red overset strokes (1.5) from the thread
            // lines (1.0 in the layer colour).
            red += l.colour == kit::Rgba{230, 20, 20, 255} && l.width == 1.5f;
            lines += l.colour == col && l.width == 1.0f;
        }
        EXPECT_EQ(triangles, c.triangles) << c.name;
        EXPECT_EQ(red, c.red) << c.name;
        EXPECT_EQ(lines, c.thread_lines) << c.name;
        // Ports: two white squares 8.5 wide per selected frame.
        EXPECT_EQ(white_squares(rec, 4.25f).size(), 2u) << c.name;
    }
    // The first thread line runs from 10 points inside the first frame's bottom-right corner to
    // 10 inside the second's top-left one.
    Thread t("Short.");
    const doc::ItemId first = t.frames[0];
    Scene s(std::move(t.d));
    s.state().selection.items = {first};
    Rec rec(2);
    s.draw(rec);
    const auto lines = calls<Rec::Line>(rec);
    ASSERT_FALSE(lines.empty());
    // The inset of 10 is sideways; the height stays on the frame's edge. The first frame ends at
    // (150, 80), so the line starts at (140, 80), on screen (280, 160). The second begins at (200,
    // 50), so it ends at (210, 50), on screen (420, 100).
    EXPECT_TRUE(near(lines[0].a, {280, 160}));
    EXPECT_TRUE(near(lines[0].b, {420, 100}));
}

TEST(CanvasSelection, ItemsOnSpreadsNotShownAreSkipped) {
    doc::Document d = brivane::engine::testing::document(1);
    ASSERT_FALSE(d.parents.empty());
    const doc::ItemId on_parent = add(d, shape(d, doc::Shape::Rectangle, {10, 10, 50, 50}), doc::SpreadRef::parent(0));
    Scene s(std::move(d));
    s.state().selection.items = {on_parent};
    // The scene's one slot shows document spread 0, so an item on a parent spread has no transform
    // to the canvas. The draw must then return nothing and make no painter call at all.
    EXPECT_FALSE(canvas::item_canvas_xf(s.document(), s.slots, on_parent));
    Rec rec(2);
    EXPECT_FALSE(s.draw(rec));
    EXPECT_TRUE(rec.calls.empty());
    // Shown, it is drawn where its slot puts it.
    s.slots = {tools::SpreadSlot{doc::SpreadRef::parent(0), geom::Affine::translate({0, 1000}), {}, 0}};
    Rec shown(2);
    const auto got = s.draw(shown);
    ASSERT_TRUE(got);
    // The slot moves {10, 10, 50, 50} down by 1000 to {10, 1010, 50, 1050}, and zoom 2 doubles it.
    EXPECT_TRUE(near(*got, {20, 2020, 100, 2100}));
}

// The places found in one walk are the ones searching the document for each item gives: a frame
// inside a turned group, one on a spread not shown, and an id no spread holds.
TEST(CanvasSelection, ItemPlacesAsEachItemsOwnSearch) {
    Thread t("Short.", 2);
    const auto [inner, group] = t.add_turned_group();
    const doc::ItemId away = add(t.d, shape(t.d, doc::Shape::Rectangle, {350, 50, 450, 80}), doc::SpreadRef::parent(0));
    Scene s(std::move(t.d));
    // A shift in the slot makes a walk that forgets the slot's transform give different
    // coefficients.
    s.slots[0].xf = geom::Affine::translate({5, 7});
    const canvas::ItemPlaces places(s.document(), s.slots);
    for (const doc::ItemId id : {t.frames[0], t.frames[1], inner, group, away}) {
        const canvas::ItemPlaces::Place* at = places.find(id);
        ASSERT_NE(at, nullptr) << id.value;
        // Compares addresses: the place refers to the document's own item, not to a copy, so it is
        // good for as long as that document stays unchanged.
        EXPECT_EQ(at->item, s.document().item(id)) << id.value;
        const auto searched = canvas::item_canvas_xf(s.document(), s.slots, id);
        ASSERT_EQ(at->to_canvas.has_value(), searched.has_value()) << id.value;
        if (searched) {
            // Compared exactly, not within the tolerance, so both ways have to combine the
            // transforms to the same bits.
            EXPECT_EQ(at->to_canvas->as_coeffs(), searched->as_coeffs()) << id.value;
        }
        EXPECT_EQ(canvas::port_pos(places, id, true), canvas::port_pos(s.document(), s.slots, id, true)) << id.value;
    }
    // The two kinds of absence differ: an item on a spread not shown is found but has no
    // transform, while an unknown id gives a null pointer.
    EXPECT_FALSE(places.find(away)->to_canvas);
    EXPECT_EQ(places.find(doc::ItemId{999999}), nullptr);
}

TEST(CanvasSelection, ItemEdges) {
    doc::Document d = brivane::engine::testing::document(1);
    // A copy of the first layer, so it differs in id and visibility alone.
    doc::Layer hidden = d.layers.front();
    hidden.id = doc::LayerId{++d.nextId};
    hidden.visible = false;
    d.layers.push_back(hidden);
    // Taken after the push_back, which may move the layers and would leave an earlier reference
    // dangling.
    const doc::Layer& shown = d.layers.front();
    // Colour and alpha are scaled by the same 0.75 and rounded to the nearest whole number: a
    // channel of 255 gives 191.75, cut to 191, the same as the alpha.
    const kit::Rgba edge = {static_cast<std::uint8_t>(std::trunc(shown.color.r * 0.75 + 0.5)),
                            static_cast<std::uint8_t>(std::trunc(shown.color.g * 0.75 + 0.5)),
                            static_cast<std::uint8_t>(std::trunc(shown.color.b * 0.75 + 0.5)), 191};
    const auto plain = [&] { return shape(d, doc::Shape::Rectangle, {10, 10, 50, 50}); };
    struct Case {
        const char* name;
        doc::Item item;
        std::size_t polylines, cross_lines;
    };
    // The check of the cross below takes the empty graphics frame as `cases[5]`, so a new case
    // belongs after it or that index has to change.
    std::vector<Case> cases;
    cases.push_back({"unstroked", plain(), 1, 0});
    {
        doc::Item i = plain();
        i.stroke.swatch = "Black";
        i.stroke.weight = 1;
        cases.push_back({"stroked", std::move(i), 0, 0});
        doc::Item t = plain();
        // The first item has been moved into the list, so its stroke is read back from there. A
        // stroke hides the edge of a plain shape, but a text frame keeps its edge.
        t.stroke = cases.back().item.stroke;
        t.content = doc::TextFrame{};
        cases.push_back({"stroked text frame", std::move(t), 1, 0});
    }
    {
        doc::Item i = plain();
        i.hidden = true;
        cases.push_back({"hidden", std::move(i), 0, 0});
        doc::Item l = plain();
        l.layer = hidden.id;
        cases.push_back({"on a hidden layer", std::move(l), 0, 0});
        doc::Item e = plain();
        e.objectStyle = "[Basic Graphics Frame]";
        cases.push_back({"empty graphics frame", std::move(e), 1, 2});
    }
    {
        // The group draws no edge of its own; the single outline expected is that of the visible
        // member.
        doc::Item g = shape(d, doc::Shape::Group, {0, 0, 0, 0});
        doc::Content::Group members;
        doc::Item a = plain(), b = plain();
        b.hidden = true;
        members.items = {std::make_shared<doc::Item>(a), std::make_shared<doc::Item>(b)};
        g.content = std::move(members);
        cases.push_back({"group with a hidden member", std::move(g), 1, 0});
    }
    const canvas::Xf xf = Scene::xf();
    for (const Case& c : cases) {
        Rec rec(2);
        canvas::draw_item_edges(rec, xf, d.layers, c.item, geom::Affine());
        const auto lines = calls<Rec::Polyline>(rec);
        EXPECT_EQ(lines.size(), c.polylines) << c.name;
        EXPECT_EQ(calls<Rec::Line>(rec).size(), c.cross_lines) << c.name;
        for (const auto& l : lines) {
            EXPECT_EQ(l.colour, edge) << c.name;
            EXPECT_EQ(l.width, 0.5f) << c.name;
        }
    }
    // The cross runs corner to corner.
    Rec rec(2);
    canvas::draw_item_edges(rec, xf, d.layers, cases[5].item, geom::Affine());
    const auto cross = calls<Rec::Line>(rec);
    ASSERT_EQ(cross.size(), 2u);
    // The frame {10, 10, 50, 50} becomes {20, 20, 100, 100} on screen. The falling diagonal is
    // drawn first, then the rising one.
    EXPECT_TRUE(near(cross[0].a, {20, 20}) && near(cross[0].b, {100, 100}));
    EXPECT_TRUE(near(cross[1].a, {100, 20}) && near(cross[1].b, {20, 100}));
    // A path without subpaths has no outline.
    EXPECT_TRUE(canvas::path_screen(doc::Item{}, xf, geom::Affine()).empty());
}

// A frame of two lines' width holding "alpha beta gamma delta", selected from `lo` to `hi`.
struct TextScene {
    Thread t{"alpha beta gamma delta epsilon zeta", 1};
    std::optional<Scene> s;
    TextScene(std::size_t anchor, std::size_t focus) {
        // Makes the frame 150 high instead of 30, before anything is composed. Its screen box is
        // then {100, 100, 300, 400}.
        t.d.item_mut(t.frames[0])->path = geom::shapes::rectangle({50, 50, 150, 200});
        const doc::ItemId frame = t.frames[0];
        const doc::StoryId story = t.story;
        s.emplace(std::move(t.d));
        // The last field is the table cell the text lies in; here the selection is in the story's
        // own text. Equal anchor and focus make a caret.
        s->state().selection.text = doc::TextSel{story, anchor, focus, frame, std::nullopt};
    }
};

// A selection through a long story draws the frames in view only.
TEST(CanvasTextSelection, OnlyFramesInViewAreDrawn) {
    std::string longer;
    for (int i = 0; i < 300; ++i) longer += "word ";
    Thread t(longer);
    const doc::StoryId story = t.story;
    const std::array<doc::ItemId, 3> frames = t.frames;
    Scene s(std::move(t.d));
    // Selects to the end of the story, including any text that does not fit its frames.
    s.state().selection.text = doc::TextSel{story, 0, longer.size(), frames[0], std::nullopt};
    canvas::FrameInfo info;
    Rec all(2);
    const auto first = canvas::draw_selection(s.app, all, Scene::xf(), s.document(), s.slots, info);
    ASSERT_TRUE(first);
    // The counter tells of the latest draw, not of a running total: it goes from 3 to 1 to 0 over
    // the draws below.
    EXPECT_EQ(canvas::SELECTION_FRAMES_DRAWN, 3u);
    // A view showing the first frame only.
    info.clip = *first;
    Rec one(2);
    canvas::draw_selection(s.app, one, Scene::xf(), s.document(), s.slots, info);
    EXPECT_EQ(canvas::SELECTION_FRAMES_DRAWN, 1u);
    EXPECT_EQ(calls<Rec::Image>(one).size(), 1u);
    // Nothing in view: no frame.
    info.clip = {5000, 5000, 5100, 5100};
    Rec none(2);
    canvas::draw_selection(s.app, none, Scene::xf(), s.document(), s.slots, info);
    EXPECT_EQ(canvas::SELECTION_FRAMES_DRAWN, 0u);
    EXPECT_TRUE(calls<Rec::Image>(none).empty());
    kit::memory().clear();  // the images go while their store is alive
}

// Each frame's bands and glyphs are made once and kept while the selection's part in the frame
// and the frame's lines stay as they were: a draw makes those of the frames that changed or came
// into view only, and what it keeps equals what making them afresh gives.
TEST(CanvasTextSelection, HighlightsKeptUntilTheirFrameChanges) {
    // Short paragraphs, so that an edit composes its own paragraph again and keeps the others.
    std::string text;
    // Eight paragraphs of ten characters and seven breaks, 87 characters in all.
    for (int i = 0; i < 8; ++i) text += i == 0 ? "alpha beta" : "\nalpha beta";
    Thread t(text);
    for (std::size_t i = 0; i < 3; ++i)
        t.d.item_mut(t.frames[i])->path =
            geom::shapes::rectangle({50 + 150.0 * double(i), 50, 150 + 150.0 * double(i), 100});
    const doc::StoryId story = t.story;
    const doc::ItemId first_frame = t.frames[0];
    Scene s(std::move(t.d));
    // Reads the composition through the app's own cache, so the frames compared here are those the
    // drawing works from.
    const auto composed = [&] { return canvas::composition_cache(s.app).get(s.document(), story); };
    const auto before = composed();
    ASSERT_EQ(before->frames.size(), 3u);
    ASSERT_FALSE(before->frames[2].lines.empty());
    ASSERT_FALSE(before->overset);
    // Where each frame's text starts depends on font metrics, so the offsets are read from the
    // composition. The assertions around them make sure that all three frames hold text, none is
    // left over, and the end can move back by 3 and still be in the last frame.
    const std::size_t second = before->frames[1].start, third = before->frames[2].start;
    ASSERT_GT(text.size() - 3, third);
    const auto select = [&](std::size_t anchor, std::size_t focus) {
        s.state().selection.text = doc::TextSel{story, anchor, focus, first_frame, std::nullopt};
    };
    // Edits through the session and then sets the selection again, with its end moved by the
    // change in length: typing "y" at 4 adds 1, swapping one letter adds 0. This holds for edits
    // between anchor and focus. The unsigned difference may wrap for a shortening edit, but the
    // sum still comes out right.
    const auto replace = [&](std::size_t start, std::size_t end, std::string with) {
        const auto sel = *s.state().selection.text;
        ASSERT_TRUE(s.app.session.execute("story.replaceRange",
                                          {{"story", story.value}, {"start", start}, {"end", end}, {"text", with}}));
        select(sel.anchor, sel.focus + with.size() - (end - start));
    };
    select(0, text.size());
    // The frames' screen boxes at zoom 2: x from 100 to 300, 400 to 600 and 700 to 900.
    const kit::Rect first{100, 100, 300, 160}, two{100, 100, 600, 160}, all = canvas::FrameInfo{}.clip;
    // The steps run in order and each builds on what the earlier ones left kept, so they cannot be
    // reordered or run alone. `drawn` counts frames in view; `built` counts highlights that had to
    // be made. Turning the view builds nothing, because highlights do not depend on it.
    const struct {
        const char* name;
        std::function<void()> change;
        kit::Rect clip;
        std::uint8_t turns;
        std::size_t drawn, built;
    } steps[] = {
        {"the first frame in view", [] {}, first, 0, 1, 1},
        {"drawn again", [] {}, first, 0, 1, 0},
        {"the second frame scrolled into view", [] {}, two, 0, 2, 1},
        {"all in view", [] {}, all, 0, 3, 1},
        {"the view turned", [] {}, all, 1, 3, 0},
        {"the end moved inside the last frame", [&] { select(0, text.size() - 3); }, all, 0, 3, 1},
        {"the start moved inside the first frame", [&] { select(2, text.size() - 3); }, all, 0, 3, 1},
        {"the start moved before the first frame's text", [&] { select(0, text.size() - 3); }, all, 0, 3, 1},
        {"a letter replaced in the last frame", [&] { replace(third + 1, third + 2, "x"); }, all, 0, 3, 1},
        {"a letter typed in the first frame", [&] { replace(4, 4, "y"); }, all, 0, 3, 1},
        // The paragraph split takes a line more, which pushes the third frame's lines down.
        {"a paragraph split in the second frame", [&] { replace(second + 2, second + 2, "\n"); }, all, 0, 3, 2},
        {"the selection collapsed", [&] { select(5, 5); }, all, 0, 3, 0},
        {"a selection inside the second frame", [&] { select(second + 4, second + 7); }, all, 0, 3, 1},
    };
    for (const auto& step : steps) {
        step.change();
        canvas::FrameInfo info;
        info.clip = step.clip;
        Rec rec(2);
        canvas::draw_selection(s.app, rec, Scene::xf(step.turns), s.document(), s.slots, info);
        EXPECT_EQ(canvas::SELECTION_FRAMES_DRAWN, step.drawn) << step.name;
        EXPECT_EQ(canvas::SELECTION_BANDS_BUILT, step.built) << step.name;
        const doc::TextSel sel = *s.state().selection.text;
        // A caret has no bands, so there is nothing to compare.
        if (sel.anchor == sel.focus) continue;
        const auto now = composed();
        // The clips used here show frames from the first onward, so the frames drawn are those
        // with indexes below `drawn`.
        for (std::size_t i = 0; i < step.drawn; ++i) {
            // The highlight takes an ordered range, while anchor and focus may stand in either
            // order.
            const canvas::FrameHighlight fresh = canvas::frame_highlight(
                now->frames[i], std::min(sel.anchor, sel.focus), std::max(sel.anchor, sel.focus));
            const canvas::FrameHighlight* kept = canvas::kept_highlight(i);
            // A frame outside the selection has no bands, and then nothing may be kept for it. In
            // the last step this holds for the first and third frames.
            if (fresh.bands.empty()) {
                EXPECT_FALSE(kept) << step.name << " " << i;
                continue;
            }
            ASSERT_TRUE(kept) << step.name << " " << i;
            // Without this, two highlights that both lack glyphs would compare equal and prove
            // little.
            EXPECT_FALSE(kept->glyphs.empty()) << step.name << " " << i;
            EXPECT_TRUE(*kept == fresh) << step.name << " " << i;
        }
    }
    // The inverse image drawn from kept highlights equals the one drawn with none kept.
    const auto image = [&] {
        // Returns the pixels rather than the texture's handle, which differs between uploads.
        // Unless exactly one image was drawn and its texture is found, the result is empty; the
        // check that `kept` is not empty rules out two failures passing as equal.
        Rec rec(2);
        canvas::draw_selection(s.app, rec, Scene::xf(), s.document(), s.slots, canvas::FrameInfo{});
        const auto images = calls<Rec::Image>(rec);
        const kit::FakeTextureStore::Texture* tex = images.size() == 1 ? s.store.find(images[0].texture) : nullptr;
        return tex ? tex->rgba : std::vector<std::uint8_t>{};
    };
    // The steps above changed the text's length, so it is asked of the document: 87 plus the typed
    // letter and the paragraph break is 89.
    select(0, s.document().story(story)->text.size());
    // Drawn for its effect: it fills the kept highlights, so that the edit that follows leaves a
    // single one to rebuild.
    image();
    replace(third + 3, third + 4, "z");
    const std::vector<std::uint8_t> kept = image();
    EXPECT_EQ(canvas::SELECTION_BANDS_BUILT, 1u);
    kit::memory().clear();
    const std::vector<std::uint8_t> fresh = image();
    EXPECT_EQ(canvas::SELECTION_BANDS_BUILT, 3u);
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(kept == fresh);
    kit::memory().clear();  // the images go while their store is alive
}

// A story's frames are placed as the canvas places their items: inside a turned group, by the
// group's transform; on a spread the layout does not show, nowhere.
TEST(CanvasTextSelection, FramesPlacedAsTheirItems) {
    std::string longer;
    for (int i = 0; i < 300; ++i) longer += "word ";
    Thread t(longer, 1);
    const doc::ItemId inner = t.add_turned_group().first;
    doc::Item away = shape(t.d, doc::Shape::Rectangle, {350, 50, 450, 80});
    away.content = doc::TextFrame{t.story, {}};
    const doc::ItemId away_id = add(t.d, std::move(away), doc::SpreadRef::parent(0));
    // The thread becomes the plain frame, the one in the turned group and the one on the parent
    // spread, in that order.
    for (const doc::ItemId id : {inner, away_id}) t.d.story_mut(t.story)->frames.push_back(id);
    const doc::StoryId story = t.story;
    const doc::ItemId first = t.frames[0];
    Scene s(std::move(t.d));
    s.state().selection.text = doc::TextSel{story, 0, longer.size(), first, std::nullopt};
    Rec rec(2);
    const canvas::Xf xf = Scene::xf();
    canvas::draw_text_selection(s.app, rec, xf, s.document(), s.slots, canvas::FrameInfo{});
    // The third frame has no place on the canvas and is left out, though the selection covers it.
    // The two that are drawn share one image.
    EXPECT_EQ(canvas::SELECTION_FRAMES_DRAWN, 2u);
    EXPECT_EQ(calls<Rec::Image>(rec).size(), 1u);
    std::vector<std::vector<kit::Vec2>> want;
    // In thread order, since the outlines are compared by index below. The frame on the parent
    // spread is absent here, so the equal sizes also show that it got no outline.
    for (const doc::ItemId id : {first, inner}) {
        const auto to_canvas = canvas::item_canvas_xf(s.document(), s.slots, id);
        ASSERT_TRUE(to_canvas);
        for (auto& line : canvas::path_screen(*s.document().item(id), xf, *to_canvas)) want.push_back(std::move(line));
    }
    const auto drawn = calls<Rec::Polyline>(rec);
    ASSERT_EQ(drawn.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(drawn[i].points.size(), want[i].size()) << i;
        for (std::size_t k = 0; k < want[i].size(); ++k)
            EXPECT_TRUE(near(drawn[i].points[k], want[i][k])) << i << " " << k;
    }
    kit::memory().clear();
}

TEST(CanvasTextSelection, InverseImageKeptPerPane) {
    // Characters 3 to 14 are "ha beta gam", a selection that starts and ends inside words.
    TextScene ts(3, 14);
    Scene& s = *ts.s;
    canvas::FrameInfo info;
    Rec a(2);
    const auto rect = canvas::draw_selection(s.app, a, Scene::xf(), s.document(), s.slots, info);
    ASSERT_TRUE(rect);
    EXPECT_TRUE(near(*rect, {100, 100, 300, 400}));  // the frame's box, for the task bar
    const auto images = calls<Rec::Image>(a);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(s.store.count(), 1u);
    // The same frame again draws the kept image; the other pane gets its own.
    Rec b(2);
    canvas::draw_selection(s.app, b, Scene::xf(), s.document(), s.slots, info);
    ASSERT_EQ(calls<Rec::Image>(b).size(), 1u);
    EXPECT_EQ(calls<Rec::Image>(b)[0].texture, images[0].texture);
    info.pane = 1;
    Rec c(2);
    canvas::draw_selection(s.app, c, Scene::xf(), s.document(), s.slots, info);
    ASSERT_EQ(calls<Rec::Image>(c).size(), 1u);
    EXPECT_NE(calls<Rec::Image>(c)[0].texture, images[0].texture);
    info.pane = 0;
    Rec d(2);
    canvas::draw_selection(s.app, d, Scene::xf(), s.document(), s.slots, info);
    // Drawing the other pane must not have replaced this pane's image.
    EXPECT_EQ(calls<Rec::Image>(d)[0].texture, images[0].texture);
    // The image holds black bands and inverse glyphs at whole device pixels.
    const kit::FakeTextureStore::Texture* tex = s.store.find(images[0].texture);
    ASSERT_TRUE(tex);
    const auto& q = images[0].quad;
    // The quad's corners go round from the top left, so the first side gives the width and the
    // second the height. Its points are multiplied by the density of 2 to get pixels, and rounding
    // absorbs float error.
    EXPECT_EQ(tex->width, static_cast<int>(std::lround((q[1].x - q[0].x) * 2)));
    EXPECT_EQ(tex->height, static_cast<int>(std::lround((q[2].y - q[1].y) * 2)));
    // Bands outside the clip draw nothing.
    info.clip = {1000, 1000, 1100, 1100};
    Rec e(2);
    canvas::draw_selection(s.app, e, Scene::xf(), s.document(), s.slots, info);
    EXPECT_TRUE(calls<Rec::Image>(e).empty());
    // No handles while text is selected; the frame's outline is drawn.
    EXPECT_TRUE(white_squares(a, 3.25f).empty());
    EXPECT_FALSE(calls<Rec::Polyline>(a).empty());
}

// The box is the part of the bands inside the clip, widened to whole device pixels. At 2 pixels a
// point, 0.3 to 10.2 is pixel 0.6 to 20.4, widened to 0 to 21, which is 10.5 points.
TEST(CanvasTextSelection, InverseBox) {
    const struct {
        kit::Rect bands, clip;
        double ppp;
        std::optional<canvas::InverseBox> want;
    } cases[] = {
        {{0.3f, 0.3f, 10.2f, 5.7f}, {-100, -100, 100, 100}, 2, canvas::InverseBox{{0, 0, 10.5f, 6}, 21, 12}},
        {{0.3f, 0.3f, 10.2f, 5.7f}, {0, 0, 4, 100}, 1, canvas::InverseBox{{0, 0, 4, 6}, 4, 6}},
        // Past the largest side: the image is cut and its place on screen shrinks with it.
        {{0, 0, 5000, 10}, {-1e6f, -1e6f, 1e6f, 1e6f}, 2, canvas::InverseBox{{0, 0, 4096, 10}, 8192, 20}},
        {{0, 0, 5, 0}, {-100, -100, 100, 100}, 1, canvas::InverseBox{{0, 0, 5, 0}, 5, 1}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, 1, std::nullopt},
    };
    // The long band would need 10000 pixels and is cut to 8192, so 4096 points on screen. A band
    // without height still gets an image one pixel high, and bands wholly outside the clip give no
    // box.
    for (const auto& c : cases) {
        const auto got = canvas::inverse_box(c.bands, c.clip, c.ppp);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_TRUE(near(got->dest, c.want->dest)) << got->dest.x1 << " " << got->dest.y1;
        EXPECT_EQ(got->width, c.want->width);
        EXPECT_EQ(got->height, c.want->height);
    }
}

// The caret changes state between 0.6 and 0.7 and again between 1.2 and 1.3. A time that is not a
// number shows it, and a time too large for any integer count of blinks still has to give a
// definite answer.
TEST(CanvasTextSelection, CaretBlinks) {
    const struct {
        double t;
        bool shown;
    } phases[] = {{0, true}, {0.6, true}, {0.7, false}, {1.2, false}, {1.3, true}, {NAN, true}, {1e30, false}};
    for (const auto& p : phases) EXPECT_EQ(canvas::caret_visible(p.t), p.shown) << p.t;
    TextScene ts(6, 6);
    Scene& s = *ts.s;
    // One shown and one hidden phase, with a caret before "beta".
    for (const auto& p : {phases[0], phases[2]}) {
        canvas::FrameInfo info;
        info.time = p.t;
        Rec rec(2);
        canvas::draw_selection(s.app, rec, Scene::xf(), s.document(), s.slots, info);
        std::size_t carets = 0;
        // A caret is a black line whose ends share the same x; exact equality works as the view is
        // not turned.
        for (const auto& l : calls<Rec::Line>(rec)) carets += l.colour == kit::Rgba{0, 0, 0, 255} && l.a.x == l.b.x;
        EXPECT_EQ(carets, p.shown ? 1u : 0u) << p.t;
        EXPECT_TRUE(calls<Rec::Image>(rec).empty());
        EXPECT_EQ(calls<Rec::Polyline>(rec).size(), 1u);  // the frame's outline either way
    }
}

TEST(CanvasTextSelection, CellRangeTint) {
    doc::Document d = brivane::engine::testing::document(1);
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 336, 576}, layer(d), "ab", doc::ParaFormat{});
    const doc::StoryId story = made->second;
    // Refers into `d`, so it must not be used once the document has been moved into the scene.
    doc::Story& st = *d.story_mut(story);
    // The table goes between "a" and "b", with two rows of three cells. The insertion gives the
    // table's place in the text, and table_at turns that into the id the selections below need.
    const std::uint64_t table =
        *st.table_at(st.insert_table(1, brivane::engine::testing::grid(++d.nextId, {{"a", "b", "c"}, {"d", "e", "f"}})));
    Scene s(std::move(d));
    s.state().selection.text = doc::TextSel{story, 1, 1, made->first, std::nullopt};
    s.state().selection.cells = doc::TableSel{story, table, doc::CellRange{0, 0, 1, 1}};
    Rec rec(2);
    const auto got = s.draw(rec);
    EXPECT_TRUE(got);
    std::size_t tinted = 0;
    for (const auto& f : calls<Rec::ConvexFill>(rec)) tinted += f.colour == canvas::CELL_RANGE_TINT;
    // The range from (0, 0) to (1, 1) includes both ends: two rows by two columns are four cells.
    EXPECT_EQ(tinted, 4u);
    // Text inside one cell: its line tinted in the cell's own place; collapsed, a caret there.
    s.state().selection.cells.reset();
    s.state().selection.text = doc::TextSel{story, 0, 1, made->first, doc::CellAddr{table, 1, 2}};
    Rec in_cell(2);
    s.draw(in_cell);
    const auto bands = calls<Rec::ConvexFill>(in_cell);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].colour, canvas::CELL_TEXT_TINT);
    // The last cell of the second row, right of the first one's.
    EXPECT_GT(bands[0].polygon[0].x, 2 * 36 + 200.0f);
    // Moves the focus onto the anchor, which collapses the selection: the tint must give way to a
    // single caret.
    s.state().selection.text->focus = 0;
    Rec caret(2);
    s.draw(caret);
    std::size_t carets = 0;
    for (const auto& l : calls<Rec::Line>(caret)) carets += l.colour == kit::Rgba{0, 0, 0, 255};
    EXPECT_EQ(carets, 1u);
    EXPECT_TRUE(calls<Rec::ConvexFill>(caret).empty());
}

}  // namespace canvas_selection_test
