// Hit testing: layer rank and stacking, skipped items, inside and outline tests; cairo's
// nonzero fill test as the oracle for points inside ovals and curved outlines.
#include <gtest/gtest.h>

#include <cairo.h>

#include <optional>
#include <random>
#include <vector>

#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/tests/document_fixture.h"
#include "geom/bezier.h"
#include "geom/hit.h"

namespace brivane::doc {
namespace hit_test {
namespace {

using namespace fixture;

// Changes the item it is given and returns the same handle, so these helpers nest inside an
// initializer list, as in hidden(on_layer(shape(2, box), 9)).
Shared<Item> on_layer(Shared<Item> item, std::uint64_t layer) {
    item->layer = LayerId{layer};
    return item;
}

Shared<Item> hidden(Shared<Item> item) {
    item->hidden = true;
    return item;
}

Shared<Item> locked(Shared<Item> item) {
    item->locked = true;
    return item;
}

// Each table case tests the point (5, 5), the middle of the 10 by 10 box, with tolerance 0. The
// first entry of the layer list is the top layer, so with layers 1 and 2 in that order item 1 on
// layer 1 beats item 2, although item 2 comes later among the items. List order decides only
// between items of equal rank. A locked layer takes its items out of the test, but an item's own
// locked flag does not.
TEST(HitItem, LayersAndStacking) {
    const geom::Rect box{0, 0, 10, 10};
    struct Case {
        const char* what;
        std::vector<Shared<Item>> items;
        std::vector<Layer> layers;
        // Raw number of the item that must answer; empty means that nothing is hit.
        std::optional<std::uint64_t> want;
    };
    // An item made without on_layer sits on layer 1. The hidden and locked layer cases depend on
    // this: item 2 drops out with its layer, and item 1 on the lower layer 2 answers.
    const Case cases[] = {
        {"later in the list wins", {shape(1, box), shape(2, box)}, {layer(1)}, 2},
        {"the top layer wins over list order", {on_layer(shape(1, box), 1), on_layer(shape(2, box), 2)},
         {layer(1), layer(2)}, 1},
        {"an unknown layer ranks with the bottom layer",
         {on_layer(shape(1, box), 2), on_layer(shape(2, box), 9)}, {layer(1), layer(2)}, 2},
        {"... and loses to a higher one", {on_layer(shape(1, box), 1), on_layer(shape(2, box), 9)},
         {layer(1), layer(2)}, 1},
        {"no layers keep list order", {on_layer(shape(1, box), 4), on_layer(shape(2, box), 3)}, {}, 2},
        {"a hidden item is skipped", {shape(1, box), hidden(shape(2, box))}, {layer(1)}, 1},
        {"a hidden item off the list is skipped", {shape(1, box), hidden(on_layer(shape(2, box), 9))}, {layer(1)}, 1},
        {"a hidden layer is skipped", {on_layer(shape(1, box), 2), shape(2, box)}, {layer(1, false), layer(2)}, 1},
        {"a locked layer is skipped", {on_layer(shape(1, box), 2), shape(2, box)}, {layer(1, true, true), layer(2)},
         1},
        {"a locked item is found", {shape(1, box), locked(shape(2, box))}, {layer(1)}, 2},
        {"a group answers for a hidden member", {shape(1, box), group(3, {hidden(shape(2, box))})}, {layer(1)}, 3},
        {"nothing under the point", {shape(1, {20, 20, 30, 30})}, {layer(1)}, std::nullopt},
    };
    for (const auto& c : cases) {
        Document d;
        d.layers = c.layers;
        d.spreads.push_back(spread(50, c.items));
        const auto got = d.hit_item(0, 5, 5, 0);
        EXPECT_EQ(got, c.want ? std::optional(ItemId{*c.want}) : std::nullopt) << c.what;
    }
    Document d;
    d.spreads.push_back(spread(50, {shape(1, box)}));
    // The first argument is a position in the spread list, not the 50 given to spread(). Position
    // 1 is past the only spread and must give no item.
    EXPECT_EQ(d.hit_item(1, 5, 5, 0), std::nullopt);
    EXPECT_EQ(d.hit_item(0, 500, 500, 0), std::nullopt);
}

// The expected values follow one margin around the outline: half the stroke weight, but at least
// 0.5, plus the tolerance. The line of weight 0.25 is therefore still hit 0.5 away, weight 10
// reaches 5, and tolerance 1 stretches 0.5 to 1.5.
TEST(ItemHit, InsideAndOutline) {
    const geom::Rect box{0, 0, 100, 100};
    auto free_path = shape(1, box, Shape::Path);
    auto text = frame(2, 9, box);
    auto rectangle = shape(3, box);
    auto open_filled = shape(4, box, Shape::Path);
    // With the contour open, even a fill does not make the inside count.
    open_filled->path.subpaths[0].closed = false;
    open_filled->fill = Fill::of_swatch("[Black]");
    auto line = shape(5, {}, Shape::GraphicLine);
    line->path = geom::shapes::line(0, 0, 10, 0);
    line->stroke.weight = 0.25;
    auto singular = shape(6, box);
    // A scale of 0 has no inverse, so no point can be taken back into the item's space. The item
    // is missed even at its own collapsed origin with tolerance 10.
    singular->xf = geom::Affine::scale(0);
    auto thick = shape(7, box, Shape::Path);
    thick->stroke.weight = 10;
    auto scaled = shape(8, box, Shape::Path);
    // The point is divided by 10 before the test: (500, -5) becomes (50, -0.5), just within the
    // margin, and (500, -6) becomes (50, -0.6), just outside it.
    scaled->xf = geom::Affine::scale(10);
    struct Case {
        // Refers to the handles above, so the cases must not outlive them.
        const Shared<Item>& item;
        double x, y, tolerance;
        bool want;
    };
    const Case cases[] = {
        {free_path, 50, 50, 0, false},  // an unfilled free-form path is not hit inside
        {free_path, 50, -0.5, 0, true},
        {free_path, 50, -1.5, 1, true},
        {free_path, 50, -1.6, 1, false},
        {free_path, 50, 100.5, 0, false},  // the grown box is open on its high sides
        {text, 50, 50, 0, true},
        {rectangle, 50, 50, 0, true},
        {open_filled, 50, 50, 0, false},  // an open outline only near its line
        {open_filled, 100.4, 50, 0, true},
        {line, 5, -0.5, 0, true},
        {line, 5, -0.6, 0, false},
        {line, 5, 0.5, 0, false},  // the grown box is open on its high side
        {line, 5, 0.49, 0, true},
        {singular, 0, 0, 10, false},
        {thick, 50, -5, 0, true},  // half the weight counts
        {thick, 50, -5.1, 0, false},
        {scaled, 500, -5, 0, true},  // tolerance and weight are lengths of the item's own space
        {scaled, 500, -6, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edit::item_hit(*c.item, c.x, c.y, c.tolerance), c.want)
            << "item " << c.item->id.value << " at " << c.x << ", " << c.y;
}

// The outline as cairo sees it, for its nonzero fill test.
bool cairo_inside(const geom::BezPath& path, geom::Point p) {
    // Nothing is drawn. The surface exists only because a context needs one, and cairo_in_fill
    // ignores its size, so one pixel is enough for points anywhere.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    for (const geom::PathEl& el : path.elements()) {
        switch (el.kind) {
            case geom::PathElKind::MoveTo: cairo_move_to(cr, el.p0.x, el.p0.y); break;
            case geom::PathElKind::LineTo: cairo_line_to(cr, el.p0.x, el.p0.y); break;
            // Cairo has no quadratic path call, so such an element would be left out of the
            // outline; the test fails loudly instead of comparing against a different shape.
            case geom::PathElKind::QuadTo: ADD_FAILURE() << "no quadratics here"; break;
            case geom::PathElKind::CurveTo:
                cairo_curve_to(cr, el.p0.x, el.p0.y, el.p1.x, el.p1.y, el.p2.x, el.p2.y);
                break;
            case geom::PathElKind::ClosePath: cairo_close_path(cr); break;
        }
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    const bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

// Compares the inside test with cairo at random points. With tolerance 0 a point near the line
// also counts as a hit, while cairo knows only the filled area, so points closer than 1.5 to the
// outline are left out.
TEST(ItemHit, InsideAgreesWithCairo) {
    // The fixed seed gives the same points on every run with a given standard library, so a
    // failure can be repeated.
    std::mt19937_64 rng(11);
    // The range reaches past the shapes so that both answers occur: the oval covers about 19800 of
    // the 57600 square units, roughly a third.
    std::uniform_real_distribution<double> u(-20, 220);
    // An oval, and a self-crossing curved outline with two contours (one hole-like loop
    // running the same way, so nonzero differs from even-odd).
    auto oval = shape(1, {}, Shape::Oval);
    oval->path = geom::shapes::ellipse({10, 30, 190, 170});
    // The kind matters: as a Path without fill this outline would not be hit inside, and the
    // comparison would fail.
    auto curvy = shape(2, {}, Shape::Polygon);
    geom::SubPath a;
    a.closed = true;
    a.anchors = {geom::Anchor::with_handles({0, 100}, {0, 100}, {50, -40}),
                 geom::Anchor::with_handles({200, 100}, {150, -40}, {150, 240}),
                 geom::Anchor::with_handles({100, 60}, {160, 60}, {40, 60})};
    geom::SubPath b;
    b.closed = true;
    b.anchors = {geom::Anchor::corner({40, 40}), geom::Anchor::with_handles({160, 40}, {160, 40}, {200, 120}),
                 geom::Anchor::corner({40, 160})};
    curvy->path.subpaths = {a, b};
    int compared = 0;
    for (const auto* item : {&oval, &curvy}) {
        geom::BezPath outline;
        // Both contours go into one outline, because the winding numbers of overlapping contours
        // must add up for the nonzero rule.
        for (const auto& sp : (*item)->path.subpaths) sp.to_bezpath_into(outline);
        for (int i = 0; i < 3000; ++i) {
            // Braces fix the order of the two draws, x before y; as arguments in parentheses their
            // order would be unspecified.
            const geom::Point p{u(rng), u(rng)};
            // Away from the line, where only the inside test can answer.
            if (geom::hit::distance_to_outline(outline, p) < 1.5) continue;
            ++compared;
            EXPECT_EQ(edit::item_hit(**item, p.x, p.y, 0), cairo_inside(outline, p))
                << "item " << (*item)->id.value << " at " << p.x << ", " << p.y;
        }
    }
    // Keeps the test from passing on a handful of points: of the 2 x 3000 samples more than 4000
    // must have been far enough from the line to be compared.
    EXPECT_GT(compared, 4000);
}

}  // namespace
}  // namespace hit_test
}  // namespace brivane::doc
