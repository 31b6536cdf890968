/*
 * Exercises the snapping code end to end: a small document is built in memory, a query describing
 * a moving, resized or rotated rectangle is run against it, and the returned offsets, dimensions,
 * rotation and overlays are compared with values worked out by hand. A shared fixture holds the
 * document, selection, layout and view settings, and builds a new context from them for a run, so
 * a test changes those fields first and queries afterwards. Tables of cases cover tolerance, ties,
 * priority between target groups and which objects count as targets. The later tests call the
 * angle, segment and bounds helpers directly, without going through a snap query.
 */
#include "tools/snap.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "doc/selection.h"
#include "geom/units.h"
#include "helpers.h"

namespace brivane::tools::snap {
namespace snap_test {
namespace {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using geom::Rect;
using namespace tools::testing;

// The flags run from the low edge to the high edge of an axis. BOTH leaves out the second flag,
// and the dimension tests depend on that: BOTH shares a change between the two ends, while ALL
// acts like HIGH.
constexpr Edges ALL{true, true, true};
constexpr Edges NONE{false, false, false};
constexpr Edges LOW{true, false, false};
constexpr Edges HIGH{false, false, true};
constexpr Edges BOTH{true, false, true};

// An item "at" deg degrees: the angle snapping reads from its transform.
geom::Affine turned(double deg) { return geom::Affine::rotate(-deg * std::numbers::pi / 180.0); }

// Expected labels go through the same formatter as real measurements, so the tests compare lengths
// and don't hard-code unit text. A precision of 3 also makes 19.9999999 read the same as 20.
std::string points(double v) { return geom::format_measure_prec(geom::Unit::points, 3, v); }

// Collects the overlays of one kind in the order the snap laid them, which the tests rely on when
// they index the result. get_if gives null for the other kinds, so those are skipped.
template <class T>
std::vector<T> overlays_of(const Snap& s) {
    std::vector<T> out;
    for (const Overlay& o : s.overlays)
        if (const T* v = std::get_if<T>(&o.value)) out.push_back(*v);
    return out;
}

// One spread of one 600 × 400 page by default, no layout slots (canvas = spread coordinates),
// only smart guides on.
struct Fixture {
    doc::Document d = with_spreads({{page(0, doc::PageSide::Single, 600, 400)}});
    doc::Selection sel;
    CanvasLayout layout{};
    // The tolerance is snap_zone divided by zoom, here 4 / 1 = 4 pt. Tests that assign a whole new
    // view must repeat these values, because members left out of the braces go back to their
    // defaults.
    ViewSettings view{.zoom = 1, .snap_zone = 4, .snapToGuides = false};

    ItemId add(Rect r, SpreadRef at = SpreadRef::doc(0)) { return add_box(d, at, r); }
    doc::Item* item(ItemId id) { return d.item_mut(id); }

    // Builds the context anew on each call, so edits made to the fixture between two runs take
    // effect.
    Snap run(const SnapQuery& q) const {
        const ToolContext cx{.view = view, .doc = d, .selection = sel, .layout = layout};
        return snap(cx, q);
    }
    // A move of `r` snapping on x only (or y only).
    Snap move_x(Rect r, SnapMode mode = SnapMode::Move) const {
        // Turning the y edges off keeps targets on that axis from adding offsets or guides, so the
        // overlay counts in the tests belong to x alone.
        return run({.rect = r, .x_edges = ALL, .y_edges = NONE, .mode = mode});
    }
    Snap move_y(Rect r) const { return run({.rect = r, .x_edges = NONE, .y_edges = ALL}); }
};

// The position is an x for a vertical guide and a y for a horizontal one: a vertical guide at 144
// pulls a left edge from 140 to 144.
doc::Guide guide_at(doc::Orientation o, double position) {
    doc::Guide g;
    g.orientation = o;
    g.position = position;
    return g;
}

// Stricter than testing for zero offsets: a rectangle already lying on a target has dx 0 but may
// still carry guides, and that is not an empty result.
bool empty(const Snap& s) {
    return s.dx == 0 && s.dy == 0 && !s.rotation && !s.x_dimension && !s.y_dimension && s.overlays.empty();
}

TEST(Snap, SwitchesAndTolerance) {
    struct Case {
        const char* name;
        double zoom, zone;
        double left;  // the moving rectangle's left edge; the target edge is at 200
        bool all_off = false;
        // No value means the whole result must be empty, not just that dx is 0.
        std::optional<double> dx;
    };
    // The limit itself counts. At zoom 2 the tolerance is 4 / 2 = 2, so 198 reaches 200 but
    // 197.99, which is 2.01 away, doesn't; at zoom 0.5 it is 4 / 0.5 = 8. A zone of zero or NaN
    // gives no snap.
    const Case cases[] = {
        {"zoom 2: 2 pt is the tolerance, taken", 2, 4, 198, false, 2},
        {"zoom 2: just past it", 2, 4, 197.99, false, {}},
        {"zoom 0.5: 8 pt", 0.5, 4, 192, false, 8},
        {"zoom 0.5: just past it", 0.5, 4, 191.9, false, {}},
        {"zone 0", 1, 0, 199, false, {}},
        {"zone NaN", 1, NAN, 199, false, {}},
        {"every switch off", 1, 4, 199, true, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.add({200, 100, 260, 160});
        f.view.zoom = c.zoom;
        f.view.snap_zone = c.zone;
        // The fixture already has guide snapping off, so clearing smart guides leaves no source of
        // targets.
        if (c.all_off) f.view.smartGuides = false;
        const Snap s = f.move_x({c.left, 300, c.left + 30, 330});
        if (c.dx) {
            EXPECT_DOUBLE_EQ(s.dx, *c.dx) << c.name;
        } else {
            EXPECT_TRUE(empty(s)) << c.name;
        }
    }
    Fixture f;
    f.add({200, 100, 260, 160});
    // A NaN edge has to give an empty result; a NaN offset would spread into whatever position it
    // is added to.
    EXPECT_TRUE(empty(f.move_x({NAN, 300, 230, 330})));
}

TEST(Snap, FirstOfferedWinsTies) {
    Fixture f;
    // Left edge 97 and right edge 103 are both 3 from the box's left edge: the left edge wins.
    f.view.snap_zone = 3;
    f.add({100, 100, 150, 150});
    // The left edge needs +3 and the right edge −3. The rectangle's centre already sits at 100,
    // yet the answer isn't 0: a centre isn't matched against an item's edge.
    EXPECT_DOUBLE_EQ(f.move_x({97, 300, 103, 330}).dx, 3);

    // A page edge and an item edge at the same place: the page is offered first, so the guide
    // spans the page's height (6 pt past it), not the item's.
    Fixture g;
    g.add({0, 100, 50, 150});
    const Snap s = g.move_x({2, 300, 30, 330});
    EXPECT_DOUBLE_EQ(s.dx, -2);
    const auto guides = overlays_of<Overlay::Guide>(s);
    // ASSERT stops the test here when the count is wrong, so the indexing below can't read past
    // the end of the vector.
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].from, (Point{0, -6}));
    EXPECT_EQ(guides[0].to, (Point{0, 406}));
}

TEST(Snap, GroupsInPriority) {
    // The document grid wins over a nearer item edge; so do a guide and a margin line.
    Fixture grid;
    grid.add({141, 100, 200, 150});
    grid.view.snapToDocumentGrid = true;
    grid.d.settings.mut().grid.vertical = 72;
    grid.d.settings.mut().grid.subdivisions = 1;
    // With 72 pt between lines and one subdivision, the grid has a line at 144, 4 away from the
    // left edge at 140. The item's edge at 141 is just 1 away and still loses, so distance decides
    // within a group and not between groups.
    EXPECT_DOUBLE_EQ(grid.move_x({140, 300, 141 + 20, 330}).dx, 4);
    // A grid snap moves the rectangle without drawing a guide line.
    EXPECT_TRUE(overlays_of<Overlay::Guide>(grid.move_x({140, 300, 161, 330})).empty());

    Fixture guide;
    guide.add({141, 100, 200, 150});
    guide.view.snapToGuides = true;
    guide.d.spreads[0]->pages[0].guides.push_back(guide_at(doc::Orientation::Vertical, 144));
    EXPECT_DOUBLE_EQ(guide.move_x({140, 300, 161, 330}).dx, 4);

    Fixture margin;
    margin.add({141, 100, 200, 150});
    margin.view.snapToGuides = true;
    // On this single page the inside margin is measured from the left edge, so the margin line
    // falls at x 144, the same place as the grid line and the guide above.
    margin.d.spreads[0]->pages[0].margins.inside = 144;
    EXPECT_DOUBLE_EQ(margin.move_x({140, 300, 161, 330}).dx, 4);
}

TEST(Snap, DocumentGridOrigin) {
    // Pages at 100 and 700: the page under the rectangle's centre (or the nearest) sets the origin.
    Fixture f;
    f.d = with_spreads({{page(100, doc::PageSide::Single, 600, 400), page(700, doc::PageSide::Single, 600, 400)}});
    f.view = {.zoom = 1, .snap_zone = 4, .snapToGuides = false, .snapToDocumentGrid = true, .smartGuides = false};
    f.d.settings.mut().grid.vertical = 72;
    f.d.settings.mut().grid.subdivisions = 1;
    // The centre, 40, is on neither page, so the nearer page at 100 sets the origin. The grid also
    // runs left of its origin: 100 − 72 = 28, and 30 moves by −2.
    EXPECT_DOUBLE_EQ(f.move_x({30, 300, 50, 330}).dx, -2);   // origin 100: line 28
    // The centre, 780, is on the second page. Measured from the first page the nearest lines would
    // be 748 and 820, both out of reach, so this fails if the wrong origin is used.
    EXPECT_DOUBLE_EQ(f.move_x({770, 300, 790, 330}).dx, 2);  // origin 700: line 772
    f.d.settings.mut().grid.subdivisions = 8;                      // step 9 from 100: lines 28, 37 …
    // A rectangle of no width puts its edges at one x, which leaves a single distance to check:
    // 100 − 7 × 9 = 37, and 37 − 35.5 = 1.5.
    EXPECT_DOUBLE_EQ(f.move_x({35.5, 300, 35.5, 330}).dx, 1.5);
}

TEST(Snap, BaselineGrid) {
    struct Case {
        double top;
        double dy;
    };
    // Start 0, increment 12, page height 36: lines 0, 12, 24 and never 36; lines off the page
    // clamp into it.
    const Case cases[] = {{13, -1}, {35, -11}, {-5, 5}, {23, 1}};
    for (const Case& c : cases) {
        Fixture f;
        f.d = with_spreads({{page(0, doc::PageSide::Single, 600, 36)}});
        // Guides are hidden here while snapping to guides stays on, so the case also shows that
        // the baseline lines don't depend on guides being visible.
        f.view = {.zoom = 1, .snap_zone = 20, .snapToGuides = true, .guides = false, .smartGuides = false};
        f.d.settings.mut().baselineGrid.start = 0;
        f.d.settings.mut().baselineGrid.increment = 12;
        const Snap s = f.run({.rect = {100, c.top, 150, c.top}, .x_edges = NONE, .y_edges = LOW});
        EXPECT_DOUBLE_EQ(s.dy, c.dy) << c.top;
    }
}

TEST(Snap, GuidesMarginsAndColumns) {
    // Two pages side by side; a horizontal guide at y 200 on the first.
    const auto two_pages = [] {
        // Returns a fresh fixture by value, so the layers, guides and margins set by one case
        // don't leak into the next.
        Fixture f;
        f.d = with_spreads({{page(0, doc::PageSide::Single, 600, 400), page(600, doc::PageSide::Single, 600, 400)}});
        f.view = {.zoom = 1, .snap_zone = 4, .snapToGuides = true, .smartGuides = false};
        f.d.settings.mut().baselineGrid.increment = 0;  // no baseline grid
        return f;
    };
    // The first two ids are given to layers added below. The third is given to none, which covers
    // a guide whose layer can't be found: it still snaps.
    const doc::LayerId hidden{901}, no_guides{902}, missing{903};
    struct Case {
        const char* name;
        bool spread_guide;
        std::optional<doc::LayerId> layer;
        double x;  // the moving rectangle's left edge
        double dy;
    };
    const Case cases[] = {
        {"page guide, its page", false, {}, 100, 2},
        {"page guide, the other page", false, {}, 700, 0},
        {"spread guide, the other page", true, {}, 700, 2},
        {"hidden layer", false, hidden, 100, 0},
        {"layer hiding guides", false, no_guides, 100, 0},
        {"layer not found", false, missing, 100, 2},
    };
    for (const Case& c : cases) {
        Fixture f = two_pages();
        // Each new layer starts as a copy of the first and then gets its own id and flag. The
        // first layer stays visible, so the result depends on the guide's layer alone.
        f.d.layers.push_back(f.d.layers.front());
        f.d.layers.mut().back().id = hidden;
        f.d.layers.mut().back().visible = false;
        f.d.layers.push_back(f.d.layers.front());
        f.d.layers.mut().back().id = no_guides;
        f.d.layers.mut().back().showGuides = false;
        doc::Guide g = guide_at(doc::Orientation::Horizontal, 200);
        g.spread = c.spread_guide;
        g.layer = c.layer;
        f.d.spreads[0]->pages[0].guides.push_back(g);
        // The rectangle has no height, so its edges all lie at 198, 2 away from the guide. Only x
        // changes which page it is over: 100 is on the first page and 700 on the second.
        EXPECT_DOUBLE_EQ(f.move_y({c.x, 198, c.x + 50, 198}).dy, c.dy) << c.name;
    }

    // A left-hand page with inside 36 and outside 18: its left margin line is at x + 18.
    Fixture left = two_pages();
    auto& p = left.d.spreads[0]->pages[1];
    p.side = doc::PageSide::Left;
    p.margins = {.top = 10, .bottom = 10, .inside = 36, .outside = 18};
    // The page starts at 600 and its outside margin is on the left, so the line is at 600 + 18 =
    // 618 and an edge at 620 moves by −2.
    EXPECT_DOUBLE_EQ(left.move_x({620, 100, 660, 120}).dx, -2);
    EXPECT_DOUBLE_EQ(left.move_x({1130, 100, 1166, 120}).dx, -2);  // right margin: 1200 − 36

    // Columns offer their left then right edges, on x only.
    Fixture cols = two_pages();
    cols.d.spreads[0]->pages[0].columns.count = 2;
    cols.d.spreads[0]->pages[0].columns.gutter = 20;
    // The 20 pt gutter lies from 290 to 310. A left edge at 308 goes to the second column's start,
    // and in the next check a right edge at 288 goes to the first column's end.
    EXPECT_DOUBLE_EQ(cols.move_x({308, 100, 350, 120}).dx, 2);
    EXPECT_DOUBLE_EQ(cols.move_x({250, 100, 288, 120}).dx, 2);
}

TEST(Snap, SmartGuideTargets) {
    struct Case {
        const char* name;
        std::function<void(Fixture&, ItemId)> setup;
        bool moving;
        bool exclude_selection;
        bool snaps;
    };
    const auto none = [](Fixture&, ItemId) {};
    const auto select = [](Fixture& f, ItemId id) { f.sel.items = {id}; };
    // An item's own hidden flag takes it out, but a lock or a hidden layer doesn't. This differs
    // from guides, which a hidden layer does take out. Being selected matters only when the query
    // excludes the selection.
    const Case cases[] = {
        {"plain", none, false, false, true},
        {"moving", none, true, false, false},
        {"moving and selected, excluding the selection", select, true, true, false},
        {"hidden", [](Fixture& f, ItemId id) { f.item(id)->hidden = true; }, false, false, false},
        {"locked", [](Fixture& f, ItemId id) { f.item(id)->locked = true; }, false, false, true},
        {"on a hidden layer", [](Fixture& f, ItemId) { f.d.layers.mut().front().visible = false; }, false, false, true},
        {"selected, excluding the selection", select, false, true, false},
        {"selected, not excluding", select, false, false, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        const ItemId id = f.add({200, 100, 260, 160});
        c.setup(f, id);
        // The left edge is 2 short of the item's edge at 200, so dx is 2 when the item counts and
        // 0 when it doesn't.
        SnapQuery q{.rect = {198, 300, 228, 330}, .x_edges = ALL, .y_edges = NONE,
                    .exclude_selection = c.exclude_selection};
        if (c.moving) q.moving = {id};
        EXPECT_EQ(f.run(q).dx, c.snaps ? 2 : 0) << c.name;
    }
}

// A group at (dx, 0) whose members are boxes, the second hidden.
doc::Item group_of(doc::Document& d, std::vector<Rect> members, std::vector<bool> hidden, geom::Affine xf) {
    // Takes the next document id but doesn't insert the group; the caller does that, and may read
    // member ids before handing it over. The hidden list must be at least as long as members,
    // since it is indexed without a check.
    doc::Item g = doc::Item::new_(ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    doc::Content::Group content;
    for (std::size_t i = 0; i < members.size(); ++i) {
        doc::Item m = box(d, members[i]);
        m.hidden = hidden[i];
        content.items.push_back(doc::make_shared_part<doc::Item>(std::move(m)));
    }
    g.content = std::move(content);
    g.xf = xf;
    return g;
}

TEST(Snap, GroupsOfferTheirShownMembersThroughTheirTransform) {
    Fixture f;
    // Members at 0..40 and (hidden) 100..150, moved right by 200: the group offers 200..240.
    auto g = group_of(f.d, {{0, 0, 40, 40}, {100, 0, 150, 40}}, {false, true},
                      geom::Affine::translate({200, 100}));
    const ItemId gid = *f.d.insert_item(SpreadRef::doc(0), std::move(g));
    EXPECT_DOUBLE_EQ(f.move_x({238, 300, 268, 330}).dx, 2);  // right edge of the shown member
    // The hidden member would have its right edge at 200 + 150 = 350, 2 away from 348, so a snap
    // here would mean that hidden members are being offered.
    EXPECT_DOUBLE_EQ(f.move_x({348, 300, 368, 330}).dx, 0);  // the hidden one offers nothing
    // Bounds follow the same rule as targets: the hidden member doesn't widen them, and the
    // group's translation is applied to the rest.
    EXPECT_EQ(moving_bounds(*f.d.item(gid)), (Rect{200, 100, 240, 140}));

    // A member sharing the group's id (a cycle) and groups nested 40 deep answer at once.
    Fixture deep;
    doc::Item inner = box(deep.d, {0, 0, 10, 10});
    // Each turn wraps the previous item in a new group. The layer has to be read before the item
    // is moved into the new group's content.
    for (int i = 0; i < 40; ++i) {
        doc::Item outer = doc::Item::new_(ItemId{++deep.d.nextId}, inner.layer, doc::Shape::Group, {});
        outer.content = doc::Content::Group{{doc::make_shared_part<doc::Item>(std::move(inner))}};
        inner = std::move(outer);
    }
    // The copy keeps the id of the group it then contains, which is what makes a member share its
    // group's id.
    doc::Item cyclic = inner;
    cyclic.content = doc::Content::Group{{doc::make_shared_part<doc::Item>(inner)}};
    // Past the nesting limit there are no bounds at all, rather than partial ones. These checks
    // come before the insertion below, which moves the group away.
    EXPECT_FALSE(moving_bounds(inner));
    EXPECT_FALSE(moving_bounds(cyclic));
    ASSERT_TRUE(deep.d.insert_item(SpreadRef::doc(0), std::move(inner)));
    EXPECT_TRUE(empty(deep.move_x({198, 300, 228, 330})));
}

TEST(Snap, ParentItems) {
    // Document page at 0 shows parent spread "A" whose one page lies at 1000; its item at
    // 1200..1260 lands on the page at 200..260.
    const auto make = [](bool show, bool overridden, bool parents_view) {
        Fixture f;
        doc::Spread parent;
        parent.id = doc::SpreadId{77};
        parent.parent.emplace();
        parent.parent->prefix = "A";
        parent.pages = {page(1000, doc::PageSide::Single, 600, 400)};
        f.d.parents = {doc::make_shared_part<doc::Spread>(std::move(parent))};
        // The parent spread must already be in the document, because the item is added to it by
        // index.
        const ItemId id = f.add({1200, 100, 1260, 160}, SpreadRef::parent(0));
        auto& pg = f.d.spreads[0]->pages[0];
        pg.parent = doc::SpreadId{77};
        pg.showParentItems = show;
        if (overridden) pg.overridden = {id};
        // Built last, so that the layout is made from the finished document, parent spread
        // included.
        if (parents_view) f.layout = CanvasLayout::new_(f.d, true);
        return f;
    };
    const Rect r{198, 300, 228, 330};
    // The item's left edge maps to 1200 − 1000 = 200 on the document page, 2 from the rectangle.
    // Turning parent items off, or listing the item as overridden, removes that target in the next
    // two checks.
    EXPECT_DOUBLE_EQ(make(true, false, false).move_x(r).dx, 2);
    EXPECT_DOUBLE_EQ(make(false, false, false).move_x(r).dx, 0);
    EXPECT_DOUBLE_EQ(make(true, true, false).move_x(r).dx, 0);
    // While parent spreads are shown, the view's slot mapping applies but no parent item counts.
    Fixture pv = make(true, false, true);
    EXPECT_DOUBLE_EQ(pv.move_x(r).dx, 0);
}

TEST(Snap, EqualSpacing) {
    struct Case {
        const char* name;
        std::vector<Rect> boxes;
        Rect moving;
        double dx;
        // One mark for the gap beside the moving rectangle, plus one for each existing gap of the
        // same size.
        std::size_t marks;
    };
    // In the first case the gap from 220 to 241 is 21, and moving by −1 makes it equal to the 20
    // between A and B. The mirrored last case has 100 − 79 = 21 on the other side and moves by +1.
    // A neighbour that overlaps or touches leaves no gap to match.
    const Case cases[] = {
        {"A and B 20 apart, C 21 right of B", {{100, 100, 150, 150}, {170, 100, 220, 150}}, {241, 100, 291, 150}, -1, 2},
        {"gaps of 20 and 19.9999999 both marked",
         {{100, 100, 150, 150}, {170, 100, 220, 150}, {400, 100, 420, 150}, {439.9999999, 100, 460, 150}},
         {241, 100, 291, 150},
         -1,
         3},
        {"left neighbour overlapping: no left match", {{100, 100, 150, 150}, {170, 100, 220, 150}}, {210, 100, 230, 150},
         0, 0},
        {"left neighbour touching: no left match", {{100, 100, 150, 150}, {170, 100, 220, 150}}, {220, 100, 240, 150},
         0, 0},
        {"neighbours not level with the moving rect", {{100, 300, 150, 350}, {170, 300, 220, 350}},
         {241, 100, 291, 150}, 0, 0},
        {"right side: C 21 left of A", {{100, 100, 150, 150}, {170, 100, 220, 150}}, {29, 100, 79, 150}, 1, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.view.snap_zone = 2;
        f.view.alignEdges = false;  // no edge lines up: only the gaps can match
        for (const Rect& b : c.boxes) f.add(b);
        const Snap s = f.move_x(c.moving);
        EXPECT_DOUBLE_EQ(s.dx, c.dx) << c.name;
        const auto marks = overlays_of<Overlay::Measure>(s);
        EXPECT_EQ(marks.size(), c.marks) << c.name;
        for (const auto& m : marks) EXPECT_EQ(m.text, points(20)) << c.name;
    }
    // The marks run through the middle of the overlap: the moving gap first, then A–B.
    Fixture f;
    f.view.snap_zone = 2;
    f.add({100, 100, 150, 150});
    f.add({170, 100, 220, 150});
    const auto marks = overlays_of<Overlay::Measure>(f.move_x({241, 100, 291, 150}));
    ASSERT_EQ(marks.size(), 2u);
    // The mark ends at 240, where the left edge lies after the snap, not at the 241 that was asked
    // for.
    EXPECT_EQ(marks[0].from, (Point{220, 125}));
    EXPECT_EQ(marks[0].to, (Point{240, 125}));
    EXPECT_EQ(marks[1].from, (Point{150, 125}));
    EXPECT_EQ(marks[1].to, (Point{170, 125}));
}

TEST(Snap, Dimensions) {
    struct Case {
        Edges edges;
        double delta;
    };
    // Width 98 beside a 100 × 40 frame, tolerance 4: d = 2.
    const Case cases[] = {{HIGH, 2}, {LOW, -2}, {BOTH, 1}, {ALL, 2}};
    for (const Case& c : cases) {
        Fixture f;
        f.add({300, 300, 400, 340});
        const Snap s = f.run({.rect = {100, 100, 198, 150},
                              .x_edges = c.edges,
                              .y_edges = NONE,
                              .mode = SnapMode::Resize,
                              .x_length = 98,
                              .pivot = {150, 160}});
        EXPECT_DOUBLE_EQ(s.dx, c.delta);
        // The dimension holds the change in length, so it stays 2 even with BOTH, where dx is half
        // of it.
        EXPECT_EQ(s.x_dimension, 2);
        const auto labels = overlays_of<Overlay::Label>(s);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].text, points(100));
        EXPECT_EQ(labels[0].at, (Point{150, 160}));
        EXPECT_EQ(overlays_of<Overlay::Guide>(s).size(), 1u);
    }

    // Lengths an item offers: its own sizes, scaled but not turned; grown by the stroke.
    struct Length {
        const char* name;
        std::function<void(doc::Item&)> setup;
        double asked;
        // The signed change from the asked length to the offered one, or no value when nothing
        // matches.
        std::optional<double> d;
    };
    // An x length can match an item's width or its height, as the 79 that goes to 80 shows. An
    // outside stroke adds its weight on both sides: 50 + 2 × 2 = 54.
    const Length lengths[] = {
        {"turned 90°: width 50", [](doc::Item& i) { i.xf = turned(90); }, 49, 1},
        {"turned 90°: height 80", [](doc::Item& i) { i.xf = turned(90); }, 79, 1},
        {"outside stroke 2: 54",
         [](doc::Item& i) {
             i.stroke = doc::Stroke::default_();
             i.stroke.weight = 2;
             i.stroke.align = doc::StrokeAlign::Outside;
         },
         53, 1},
        {"stroke swatch [None]: 80",
         [](doc::Item& i) {
             // The weight is set but the item has no stroke paint, so its size doesn't grow: 81
             // goes back to 80 and not up to 84.
             i.stroke.weight = 2;
             i.stroke.align = doc::StrokeAlign::Outside;
         },
         81, -1},
        {"hidden", [](doc::Item& i) { i.hidden = true; }, 49, {}},
    };
    for (const Length& c : lengths) {
        Fixture f;
        const ItemId id = f.add({0, 0, 50, 80});
        // Set before the case's own setup, because the turned cases replace the whole transform;
        // in the other order their turn would be lost.
        f.item(id)->xf = geom::Affine::translate({300, 300});
        c.setup(*f.item(id));
        const Snap s = f.run(
            {.rect = {100, 100, 100 + c.asked, 150}, .x_edges = HIGH, .y_edges = NONE, .mode = SnapMode::Draw,
             .x_length = c.asked});
        EXPECT_EQ(s.x_dimension, c.d) << c.name;
    }

    // An open path with an arrowhead grows by max(w, 0.5) × 5.5 − w on every side: 100 + 9.
    Fixture f;
    doc::Item line = doc::Item::new_(ItemId{++f.d.nextId}, f.d.layers.front().id, doc::Shape::GraphicLine,
                                     geom::shapes::line(300, 300, 400, 300));
    line.stroke = doc::Stroke::default_();
    // With a weight of 1 the formula gives 5.5 − 1 = 4.5 a side, 9 for both, so the offered length
    // is 109 and the asked 108 is 1 short.
    line.stroke.end = doc::Arrowhead::Triangle;
    ASSERT_TRUE(f.d.insert_item(SpreadRef::doc(0), std::move(line)));
    const Snap s = f.run({.rect = {100, 100, 208, 150}, .x_edges = HIGH, .y_edges = NONE, .mode = SnapMode::Resize,
                          .x_length = 108});
    EXPECT_EQ(s.x_dimension, 1);
}

TEST(Snap, Rotation) {
    struct Case {
        const char* name;
        std::vector<double> angles;  // items, in order
        double q;
        double radius = 100;
        bool dims = true;
        // The absolute angle to take, not the change from the asked one.
        std::optional<double> rotation;
        const char* label = "";
    };
    // Distance is measured around the circle: −170 is the same direction as 190, which is 20 from
    // 170 and inside the tolerance. Two angles equally far away go to the item that comes first.
    const Case cases[] = {
        {"whole angle", {45}, 44.5, 100, true, 45, "45"},
        {"one decimal", {30.4}, 30, 100, true, 30.4, "30.4"},
        {"wraps at 360", {-170}, 170, 100, true, -170, "-170"},
        {"first of two at the same distance", {5, -5}, 0, 100, true, 5, "5"},
        {"the other order", {-5, 5}, 0, 100, true, -5, "-5"},
        {"smart dimensions off", {45}, 44.5, 100, false, {}},
        {"radius below 1", {45}, 44.5, 0.5, true, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.view.snap_zone = 40;  // atan(40 / 100): about 21.8°
        f.view.smartDimensions = c.dims;
        for (double a : c.angles) f.item(f.add({0, 0, 10, 10}))->xf = turned(a);
        const Snap s = f.run({.rect = {0, 0, 1, 1}, .mode = SnapMode::Rotate, .angle = c.q, .radius = c.radius,
                              .pivot = {5, 6}});
        ASSERT_EQ(s.rotation.has_value(), c.rotation.has_value()) << c.name;
        if (!c.rotation) continue;
        // The angle passes through radians and a matrix, so it can't be expected to come back bit
        // for bit.
        EXPECT_NEAR(*s.rotation, *c.rotation, 1e-9) << c.name;
        const auto labels = overlays_of<Overlay::Label>(s);
        ASSERT_EQ(labels.size(), 1u) << c.name;
        EXPECT_EQ(labels[0].text, c.label) << c.name;
        EXPECT_EQ(labels[0].at, (Point{5, 6}));
        EXPECT_EQ(s.dx, 0);
    }
}

TEST(SnapHelpers, Angles) {
    // Folding brings angles into the range above −180 up to and including 180, so 190 becomes
    // −170, and −180 and 540 both become 180.
    EXPECT_EQ(folded_rotation(190), -170);
    EXPECT_EQ(folded_rotation(-180), 180);
    EXPECT_EQ(folded_rotation(540), 180);
    EXPECT_FALSE(folded_rotation(NAN));
    // Turning from 0 to 350 can mean −10 or 350. The third argument picks the nearer one: 0 gives
    // −10, and 340 gives 350.
    EXPECT_EQ(rotation_command_delta(0, 350, 0), -10);
    EXPECT_EQ(rotation_command_delta(0, 350, 340), 350);
    EXPECT_FALSE(rotation_command_delta(0, INFINITY, 0));

    // The first selected item's own transform, not its group's.
    Fixture f;
    auto g = group_of(f.d, {{0, 0, 10, 10}}, {false}, turned(30));
    // The id is read before the group is moved into the document, since g can't be relied on
    // afterwards.
    const ItemId member = g.content.group()->items[0]->id;
    ASSERT_TRUE(f.d.insert_item(SpreadRef::doc(0), std::move(g)));
    f.item(member)->xf = turned(12);
    // The context refers to the fixture's selection rather than copying it, so the selection set
    // below is seen through it.
    const ToolContext cx{.doc = f.d, .selection = f.sel, .layout = f.layout};
    EXPECT_FALSE(reference_rotation(cx));
    f.sel.items = {member};
    // The group's 30 isn't added: the answer is the member's own 12, not 42.
    EXPECT_NEAR(*reference_rotation(cx), 12, 1e-9);
}

TEST(SnapHelpers, Segments) {
    using Seg = std::pair<Point, Point>;
    const Rect r{0, 0, 100, 50};
    // An x dimension runs along the rectangle's bottom edge and a y dimension along its right
    // edge. The added 20 goes to the end being dragged, so HIGH gives 0 to 120, LOW gives −20 to
    // 100, and BOTH puts 10 on each side.
    EXPECT_EQ(dimension_segment(r, Axis::X, HIGH, 20), (Seg{{0, 50}, {120, 50}}));
    EXPECT_EQ(dimension_segment(r, Axis::X, LOW, 20), (Seg{{-20, 50}, {100, 50}}));
    EXPECT_EQ(dimension_segment(r, Axis::X, BOTH, 20), (Seg{{-10, 50}, {110, 50}}));
    EXPECT_EQ(dimension_segment(r, Axis::X, ALL, 20), (Seg{{0, 50}, {120, 50}}));
    EXPECT_EQ(dimension_segment(r, Axis::Y, HIGH, 10), (Seg{{100, 0}, {100, 60}}));
    EXPECT_FALSE(dimension_segment(r, Axis::X, HIGH, NAN));

    EXPECT_EQ(nudge_edges(r, LOW, NONE, -3, 0), (Rect{-3, 0, 100, 50}));
    // With both x ends chosen, the x shift leaves the rectangle as it is; only the bottom edge
    // moves, from 50 to 54.
    EXPECT_EQ(nudge_edges(r, BOTH, HIGH, -3, 4), (Rect{0, 0, 100, 54}));

    // A resize applied: the dimension line moves onto the new extent, or is added.
    Snap s;
    s.x_dimension = 20;
    // This is the segment for the rectangle grown by 20, stored end first, so it has to be
    // recognised in either direction before it is replaced by 0 to 100.
    std::vector<Overlay> overlays{Overlay::Guide{{120, 50}, {0, 50}}};
    lay_dimension_guides(overlays, {}, r, HIGH, NONE, s);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(std::get<Overlay::Guide>(overlays[0].value).to, (Point{100, 50}));
    // For a width of 60 the expected line would end at 80. No overlay matches that, so a new one
    // is added and the count becomes 2.
    lay_dimension_guides(overlays, {}, {0, 0, 60, 50}, HIGH, NONE, s);
    EXPECT_EQ(overlays.size(), 2u);

    std::vector<Overlay> line{Overlay::Guide{{10, 10}, {30, 10}}};
    // The existing guide is replaced instead of being joined by a second one: the count stays 1
    // and its far end goes from (30, 10) to (40, 40).
    lay_line_dimension(line, {}, {0, 0}, {10, 10}, {40, 40}, 20);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(std::get<Overlay::Guide>(line[0].value).to, (Point{40, 40}));
}

TEST(SnapHelpers, SelectionVisibleBounds) {
    Fixture f;
    f.layout = CanvasLayout::new_(f.d, false);  // the page's spine at 0: canvas x = spread x − 300
    auto g = group_of(f.d, {{0, 0, 40, 40}, {100, 0, 150, 40}}, {false, true}, geom::Affine::translate({200, 100}));
    const ItemId gid = *f.d.insert_item(SpreadRef::doc(0), std::move(g));
    const ToolContext cx{.doc = f.d, .selection = f.sel, .layout = f.layout};
    EXPECT_FALSE(cx.selection_visible_bounds());
    // The unknown id is skipped and doesn't spoil the result. The group's shown member spans 200
    // to 240 on the spread, which is −100 to −60 on the canvas.
    f.sel.items = {gid, ItemId{999}};
    EXPECT_EQ(cx.selection_visible_bounds(), (Rect{-100, 100, -60, 140}));
}

}  // namespace
}  // namespace snap_test
}  // namespace brivane::tools::snap
