// Bleed on every page: the parameters, growing objects to the bleed, the backgrounds and their
// refresh after edits, on small facing spreads.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/cmd/quendrel.h"
#include "engine/quendrel/image_toc.h"
#include "engine/session.h"
#include "geom/shapes.h"
#include "rect_check.h"

namespace quendrel_bleed_test {

using namespace brivane;
using namespace brivane::engine;
namespace qc = brivane::engine::cmd::quendrel;
using json::Value;

// Runs `quendrel.applyBleed` on three square pages and checks what it refuses, which objects it
// grows and which background rectangles it leaves. Helpers build a document by hand, a session
// takes it over by move, and assertions read the session's active document again once a command
// has run. Document lengths are in points, so millimetres go through `MM`, while the command takes
// `bleed` in millimetres, ordered top, bottom, inside, outside. The last test calls the staleness
// check and the refresh directly on clones, then shows the refresh happening after a page
// insertion.
constexpr double MM = 72.0 / 25.4;
constexpr double W = 100 * MM;  // square pages

// Three facing pages of 100 × 100 mm: a right-hand first page alone, then a left and a right.
doc::Document facing_doc() {
    // Three facing pages make two spreads: spread 0 with one page at x 0, and spread 1 with pages
    // at x 0 and x W (283.46 pt). Coordinates start again on each spread, so a rectangle means
    // nothing without its `SpreadRef`.
    doc::NewDocument nd;
    nd.pages = 3;
    nd.facingPages = true;
    nd.width = W;
    nd.height = W;
    return doc::Document::new_(nd);
}

// The document is moved into the session, so a test that compares before and after must read ids,
// bounds and transforms out of it before this call.
Session session_on(doc::Document d) {
    Session s;
    s.add_document(DocState::new_(std::move(d)));
    return s;
}

// Gives a reference into the active state, not a snapshot. Call it again after a command, and copy
// the document where an earlier state has to survive.
const doc::Document& doc_of(Session& s) { return *s.active_state()->doc; }

// The insertion result is dereferenced unchecked, so this is only for spreads the test knows to
// exist. The returned id is what finds the item again after the document has moved into a session.
doc::ItemId add(doc::Document& d, doc::SpreadRef at, doc::Item item) { return *d.insert_item(at, std::move(item)); }

// The id comes from advancing `d.nextId`, so the item belongs in the same document; inserted
// elsewhere, its id could collide. Shapes other than `Oval` get a rectangular path, which is why a
// group can start as a box and have its shape changed afterwards.
doc::Item box(doc::Document& d, geom::Rect r, doc::Shape shape = doc::Shape::Rectangle) {
    return doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, shape,
                           shape == doc::Shape::Oval ? geom::shapes::ellipse(r) : geom::shapes::rectangle(r));
}

// The image is 100 × 100 units and is scaled by the frame's longer side, so it covers the frame
// both ways. On a full page k is 283.46 / 100 = 2.8346 and the image ends exactly at the frame's
// edges; a frame that grows would show a strip without image unless the placement follows.
doc::Item image(doc::Document& d, geom::Rect r, doc::Fitting fit) {
    doc::Item item = box(d, r);
    doc::Graphic g;
    g.asset = doc::AssetId{999};
    g.size = {100.0, 100.0};
    const double k = std::max(r.width(), r.height()) / 100.0;
    g.xf = geom::Affine(k, 0, 0, k, r.x0, r.y0);
    g.autoFit = fit;
    item.content = g;
    return item;
}

// Results come in spread order, then in item order within the spread, and tests rely on index 0
// being the first page's rectangle. The pointers own nothing, so code that edits the document
// takes the id from them first.
std::vector<const doc::Item*> backgrounds(const doc::Document& d) {
    std::vector<const doc::Item*> out;
    for (const auto& spread : d.spreads)
        for (const auto& item : spread->items)
            if (item->label == qc::BLEED_BACKGROUND) out.push_back(item.get());
    return out;
}

void expect_rect(const geom::Rect& got, const geom::Rect& want, const std::string& what) {
    engine::testing::expect_rect(got, want, what, 1e-6);
}

// Each row gets a fresh session, so an accepted row cannot leave a bleed behind for the refused
// rows that check for zeros.
TEST(QuendrelBleed, ParametersAreCheckedByKindAndInRange) {
    // A list with a wrong count, a non-number or a side out of range gets this one message. A
    // single number out of range, such as 20.5, gets the shorter range message instead.
    const std::string array_msg = "`bleed` must be a number or [top, bottom, inside, outside], 0–20 mm";
    struct Case {
        Value params;
        Value bleed;        // expected result bleed, or null
        // An empty string marks a row that must succeed; otherwise the whole message is compared,
        // prefix included.
        std::string error;  // expected message after the command's prefix
    };
    // Accepted sides come back rounded to two decimals: 1.234 gives 1.23 and 2.006 gives 2.01. The
    // limits 0 and 20 are themselves valid, as is 2400 for `minPpi`. The row with both `minPpi`
    // and `extend` wrong fixes the order of checks, since only `extend` is reported.
    const Case cases[] = {
        {Value::object(), {3.0, 3.0, 3.0, 3.0}, ""},
        {{{"bleed", {3, "x", 3, 3, 3}}}, nullptr, array_msg},
        {{{"bleed", {3, "x", 3, 3}}}, nullptr, array_msg},
        {{{"bleed", {1.234, 0, 20, 2.006}}}, {1.23, 0.0, 20.0, 2.01}, ""},
        {{{"bleed", {3, 3, 3}}}, nullptr, array_msg},
        {{{"bleed", {3, 3, 3, 21}}}, nullptr, array_msg},
        {{{"bleed", 20.5}}, nullptr, "`bleed` must be between 0 and 20"},
        {{{"bleed", "abc"}}, nullptr, "`bleed` must be one of the kinds number, […]"},
        {{{"bleed", 4}}, {4.0, 4.0, 4.0, 4.0}, ""},
        {{{"tolerance", 5.5}}, nullptr, "`tolerance` must be between 0 and 5"},
        {{{"safe", -1}}, nullptr, "`safe` must be between 0 and 50"},
        {{{"minPpi", 0}}, nullptr, "`minPpi` must be between 1 and 2400"},
        {{{"minPpi", 2400}}, {3.0, 3.0, 3.0, 3.0}, ""},
        {{{"minPpi", "x"}, {"extend", "no"}}, nullptr, "`extend` must be true or false"},
        {{{"minPpi", "x"}}, nullptr, "`minPpi` must be a number"},
        {{{"background", "Nope"}}, nullptr, "unknown swatch `Nope`"},
        {{{"background", 7}}, nullptr, "`background` must be one of none, black"},
    };
    for (const Case& c : cases) {
        Session s = session_on(facing_doc());
        const auto r = s.execute("quendrel.applyBleed", c.params);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.params.dump() << ": " << r.error().message();
            EXPECT_EQ((*r)["bleed"], c.bleed) << c.params.dump();
            // No row that succeeds names a background, so none may be created by default.
            EXPECT_EQ((*r)["backgrounds"], 0) << c.params.dump();
        } else {
            ASSERT_FALSE(r) << c.params.dump();
            EXPECT_EQ(r.error().message(), "invalid parameters for `quendrel.applyBleed`: " + c.error) << c.params.dump();
            // A new document starts with four zero sides, so zeros here prove that the refused
            // command did not store even the valid part of its parameters.
            EXPECT_EQ(doc_of(s).settings->bleed, (std::array<double, 4>{})) << "a refusal changes nothing";
        }
    }
    // A swatch of the document is a background; singlePages turns facing pages off first.
    Session s = session_on(facing_doc());
    // Taking the name from the document avoids relying on a particular starter swatch. It is
    // copied into a string because the command runs before the name is compared.
    const std::string swatch = doc_of(s).swatches.back().name;
    const auto r = s.execute("quendrel.applyBleed", {{"background", swatch}, {"singlePages", true}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(doc_of(s).settings->facingPages);
    ASSERT_EQ(backgrounds(doc_of(s)).size(), 3u);
    EXPECT_EQ(backgrounds(doc_of(s))[0]->fill.swatch, swatch);
    // Without facing pages a page's rectangle takes the inside on its left.
    expect_rect(backgrounds(doc_of(s))[0]->bounds(), {-3 * MM, -3 * MM, W + 3 * MM, W + 3 * MM}, "single pages");
}

// Bleed is 3 mm except 5 mm inside, so growth at the spine would show up as a distinct 5 mm step.
// Four objects must grow: the three images and the free frame on the parent spread. The others
// each give one reason to stay as they are.
TEST(QuendrelBleed, ObjectsAtTheTrimGrowOnTheirOuterSidesOnly) {
    doc::Document d = facing_doc();
    const auto spread1 = doc::SpreadRef::doc(1);  // left page at x 0, right page at x W
    const doc::ItemId none_fit = add(d, spread1, image(d, {0, 0, W, W}, doc::Fitting::None));
    const doc::ItemId fill = add(d, doc::SpreadRef::doc(0), image(d, {0, 0, W, W}, doc::Fitting::FillProportionally));
    const doc::ItemId fit = add(d, spread1, image(d, {W, 0, 2 * W, W}, doc::Fitting::FitProportionally));
    // Its top is 0.6 mm below the trim, just too far to count as touching under the default
    // tolerance.
    const doc::ItemId short_of = add(d, spread1, box(d, {W + 20 * MM, 0.6 * MM, W + 50 * MM, 40 * MM}));
    // Already reaches 3 mm above the trim, which is the full top bleed, so there is nothing left
    // to add.
    const doc::ItemId at_bleed = add(d, spread1, box(d, {W + 20 * MM, -3 * MM, W + 50 * MM, 30 * MM}));
    doc::Item rotated = box(d, {0, 0, 40 * MM, 20 * MM});
    // The transform maps (x, y) to (2W − y, 30 mm + x). The 40 × 20 mm box thus covers x from 2W −
    // 20 mm to 2W and y from 30 to 70 mm, touching the right trim only through its transform.
    rotated.xf = geom::Affine(0, 1, -1, 0, 2 * W, 30 * MM);  // a quarter turn, its right edge on the trim
    const doc::ItemId turned = add(d, spread1, std::move(rotated));
    const doc::ItemId oval = add(d, spread1, box(d, {W + 10 * MM, 80 * MM, W + 30 * MM, W}, doc::Shape::Oval));
    // Both the group and its member end on the bottom trim, so the group's unchanged bounds also
    // show that its content was not stretched.
    doc::Item group = box(d, {W + 40 * MM, 80 * MM, W + 60 * MM, W});
    group.shape = doc::Shape::Group;
    group.content = doc::Content::Group{{std::make_shared<doc::Item>(box(d, {W + 40 * MM, 80 * MM, W + 60 * MM, W}))}};
    const doc::ItemId grouped = add(d, spread1, std::move(group));
    const doc::LayerId layer = d.layers.front().id;
    const doc::ItemId text =
        d.add_text_frame(spread1, {20 * MM, 70 * MM, 60 * MM, W}, layer, "text", doc::ParaFormat::default_())->first;
    doc::Item held = box(d, {50 * MM, 0, 80 * MM, 30 * MM});
    held.locked = true;
    const doc::ItemId locked = add(d, doc::SpreadRef::doc(0), std::move(held));
    doc::Item parent_held = box(d, {0, 0, 30 * MM, 30 * MM});
    parent_held.locked = true;
    const doc::ItemId parent_locked = add(d, doc::SpreadRef::parent(0), std::move(parent_held));
    const doc::ItemId parent_free = add(d, doc::SpreadRef::parent(0), box(d, {0, 50 * MM, 30 * MM, 80 * MM}));
    // These eight items must come out with the same bounds. They are read now because the document
    // is moved into the session below.
    std::map<doc::ItemId, geom::Rect> before;
    for (const doc::ItemId id : {short_of, at_bleed, turned, oval, grouped, text, locked, parent_locked})
        before[id] = d.item(id)->bounds();
    const geom::Affine fit_xf = d.item(fit)->content.graphic()->xf;

    Session s = session_on(std::move(d));
    const auto r = s.execute("quendrel.applyBleed", {{"bleed", {3, 3, 5, 3}}});
    ASSERT_TRUE(r) << r.error().message();
    const doc::Document& out = doc_of(s);
    EXPECT_EQ((*r)["extended"], 4) << r->dump();
    // Results name pages, counted from "1", not objects: the locked frame is on page 1, the text
    // on page 2, and the turned frame, oval and group on page 3.
    EXPECT_EQ((*r)["gaps"], (Value{"1", "2", "3"})) << "locked, text and the shapes that never grow";
    EXPECT_EQ((*r)["textNearTrim"], Value{"2"});
    EXPECT_EQ((*r)["locked"], Value{"1"}) << "the parent spread's locked frame is not listed";
    EXPECT_EQ((*r)["lowResolution"], Value::array());

    struct Grown {
        doc::ItemId id;
        geom::Rect bounds;
        const char* what;
    };
    const Grown grown[] = {
        {none_fit, {-3 * MM, -3 * MM, W, W + 3 * MM}, "left page: outer, top and bottom, never the spine"},
        {fill, {0, -3 * MM, W + 3 * MM, W + 3 * MM}, "right page alone: outer on the right"},
        {fit, {W, -3 * MM, 2 * W + 3 * MM, W + 3 * MM}, "right page of the spread"},
    };
    for (const Grown& g : grown) {
        const doc::Item& item = *out.item(g.id);
        expect_rect(item.bounds(), g.bounds, g.what);
        const doc::Graphic& graphic = *item.content.graphic();
        // The image's own size run through its transform gives the area it covers, to be compared
        // with the grown frame. The left page's frame goes from 100 × 100 to 103 × 106 mm, so its
        // image has to be enlarged or it would fall short in height.
        const geom::Rect placed = graphic.xf.transform_rect_bbox({0, 0, graphic.size[0], graphic.size[1]});
        if (graphic.autoFit == doc::Fitting::FitProportionally) {
            EXPECT_EQ(graphic.xf, fit_xf) << "a fitted image keeps its placement";
        } else {
            EXPECT_LE(placed.x0, g.bounds.x0 + 1e-6) << g.what << ": the image still fills the frame";
            EXPECT_LE(placed.y0, g.bounds.y0 + 1e-6) << g.what;
            EXPECT_GE(placed.x1, g.bounds.x1 - 1e-6) << g.what;
            EXPECT_GE(placed.y1, g.bounds.y1 - 1e-6) << g.what;
        }
    }
    for (const auto& [id, b] : before) expect_rect(out.item(id)->bounds(), b, "unchanged " + std::to_string(id.value));
    expect_rect(out.item(parent_free)->bounds(), {-3 * MM, 50 * MM, 30 * MM, 80 * MM}, "parent spreads grow too");
}

// Running the same command twice tells replacing from adding: a second run that only added would
// give six rectangles, and possibly a second swatch or layer.
TEST(QuendrelBleed, BackgroundsAreOneAPageAndReplacedByTheNextRun) {
    Session s = session_on(facing_doc());
    for (int run = 0; run < 2; ++run) {
        const auto r = s.execute("quendrel.applyBleed", {{"bleed", {3, 3, 5, 3}}, {"background", "richBlack"}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ((*r)["backgrounds"], 3);
        EXPECT_EQ((*r)["gaps"], Value::array());
    }
    const doc::Document& d = doc_of(s);
    EXPECT_EQ(std::ranges::count_if(d.swatches, [](const auto& w) { return w.name == "QD Noir riche C60 M40 Y40 K100"; }), 1);
    EXPECT_EQ(std::ranges::count_if(d.layers, [](const auto& l) { return l.name == "Fond perdu"; }), 1);
    EXPECT_EQ(d.layers.back().name, "Fond perdu") << "the lowest layer";
    const auto found = backgrounds(d);
    ASSERT_EQ(found.size(), 3u);
    for (const auto& spread : d.spreads) EXPECT_EQ(spread->items.front()->label, qc::BLEED_BACKGROUND);
    // The left page (index 1) runs from 3 mm left of it to its right trim; the inside 5 is unused.
    const auto left = std::ranges::find_if(found, [](const doc::Item* b) { return b->bounds().x1 < W + 1; });
    // Only the left page's rectangle ends before W + 1 pt: its right side is the spine at W, while
    // the first page ends at W + 3 mm and the last at 2W + 3 mm.
    ASSERT_NE(left, found.end());
    expect_rect((*left)->bounds(), {-3 * MM, -3 * MM, W, W + 3 * MM}, "left page");
    // The rectangles are locked, yet the second run and `none` still remove them; the lock does
    // not hold against the command itself.
    EXPECT_TRUE(found[0]->locked);
    EXPECT_EQ(found[0]->name, "Fond perdu");
    EXPECT_EQ(found[0]->stroke.swatch, doc::Stroke::none().swatch);

    // `none` takes the rectangles away but leaves the swatch and the emptied layer in the
    // document.
    ASSERT_TRUE(s.execute("quendrel.applyBleed", {{"background", "none"}}));
    EXPECT_TRUE(backgrounds(doc_of(s)).empty());
    EXPECT_EQ(std::ranges::count_if(doc_of(s).layers, [](const auto& l) { return l.name == "Fond perdu"; }), 1);
    EXPECT_TRUE(doc_of(s).swatch("QD Noir riche C60 M40 Y40 K100"));
}

TEST(QuendrelBleed, RefreshKeepsOneFittedBackgroundAPage) {
    Session s = session_on(facing_doc());
    ASSERT_TRUE(s.execute("quendrel.applyBleed", {{"background", "black"}}));
    // A copy, because each case starts from this state while the session keeps its own document
    // for the undo check at the end.
    const doc::Document base = doc_of(s);
    const auto first_id = backgrounds(base)[0]->id;
    // The inner lambda captures `dx` by value since it outlives the call that makes it.
    const auto move_first = [](double dx) {
        return [dx](doc::Document& d) {
            const auto id = backgrounds(d)[0]->id;
            d.item_mut(id)->xf = geom::Affine::translate({dx, 0});
        };
    };
    struct Case {
        const char* what;
        std::function<void(doc::Document&)> change;
        bool changed;
        std::size_t count;
    };
    // Having no background left counts as a choice, so nothing returns, while one missing beside
    // others is put back. The shifts of 0.005 and 0.0101 pt sit on either side of the 0.01 pt
    // limit below which a rectangle is left alone.
    const Case cases[] = {
        {"nothing to do", [](doc::Document&) {}, false, 3},
        {"one deleted comes back", [](doc::Document& d) { (void)d.remove_item(backgrounds(d)[1]->id); }, true, 3},
        {"all deleted stay gone",
         [](doc::Document& d) {
             for (const doc::Item* b : backgrounds(d)) (void)d.remove_item(b->id);
         },
         false, 0},
        {"a new bleed refits every one", [](doc::Document& d) { d.settings.mut().bleed = {5 * MM, 5 * MM, 5 * MM, 5 * MM}; },
         true, 3},
        {"a side off by less than 0.01 pt stays", move_first(0.005), false, 3},
        {"a side off by 0.01 pt is refitted", move_first(0.0101), true, 3},
        {"two on a page keep the first",
         [](doc::Document& d) {
             doc::Item copy = *backgrounds(d)[0];
             copy.id = doc::ItemId{++d.nextId};
             (void)d.insert_item(doc::SpreadRef::doc(0), std::move(copy));
         },
         true, 3},
    };
    // Starts empty and is handed to the check in each case, so what it holds from one document
    // must not give a wrong answer for the next.
    std::shared_ptr<engine::BleedChecks> checks;
    for (const Case& c : cases) {
        doc::Document d = base.clone();
        c.change(d);
        // The check has to predict exactly what the refresh then reports; a mismatch either way
        // would mean a missed refresh or a needless one.
        EXPECT_EQ(qc::bleed_backgrounds_stale(d, checks), c.changed) << c.what;
        const auto r = qc::refresh_bleed_backgrounds(d);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, c.changed) << c.what;
        EXPECT_FALSE(qc::bleed_backgrounds_stale(d, checks)) << c.what << ": settled after one refresh";
        const auto found = backgrounds(d);
        ASSERT_EQ(found.size(), c.count) << c.what;
        if (!found.empty()) {
            // The surviving rectangle is adjusted in place and keeps its id, even when its sides
            // change or a duplicate is dropped.
            EXPECT_EQ(found[0]->id, first_id) << c.what;
        }
        // The `c.count` condition skips the search where all backgrounds were deleted, as no page
        // has one to match.
        for (std::size_t s = 0; s < d.spreads.size() && c.count; ++s)
            for (const doc::Page& p : d.spreads[s]->pages) {
                const geom::Rect want = engine::quendrel::page_bleed_rect(d.settings, p);
                // Left side and bottom are enough to tell the pages apart: with 3 mm bleed the
                // left sides are at 0, −3 mm and W. A count of one rules out both a missing and a
                // doubled rectangle.
                EXPECT_EQ(std::ranges::count_if(found, [&](const doc::Item* b) {
                              const geom::Rect g = b->bounds();
                              return std::abs(g.x0 - want.x0) < 0.01 && std::abs(g.y1 - want.y1) < 0.01;
                          }),
                          1)
                    << c.what;
            }
    }

    // After an editing command: an inserted page gets its rectangle in the same undo step.
    ASSERT_TRUE(s.execute("layout.pages.insert", {{"count", 1}}));
    ASSERT_EQ(backgrounds(doc_of(s)).size(), 4u);
    EXPECT_EQ(backgrounds(doc_of(s)).back()->fill, backgrounds(doc_of(s)).front()->fill);
    ASSERT_TRUE(s.execute("edit.undo", Value::object()));
    EXPECT_EQ(backgrounds(doc_of(s)).size(), 3u);
}

}  // namespace quendrel_bleed_test
