// What the canvas lays over the pages: guides and grids by the rules that show them, frame
// edges of parent items and tagged frames, hidden characters, the flattener tint and the
// spelling squiggles with their cache.
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/tests/fixture.h"
#include "geom/shapes.h"
#include "tools/layout.h"
#include "ui/canvas/guides_draw.h"
#include "ui/canvas/marks.h"
#include "ui/canvas/selection.h"
#include "ui/canvas/view.h"
#include "ui/kit/memory.h"
#include "support/recording.h"
#include "ui/ui_state.h"

namespace canvas_marks_test {

namespace canvas = brivane::ui::canvas;
namespace kit = brivane::ui::kit;
namespace tools = brivane::tools;
namespace doc = brivane::doc;
namespace geom = brivane::geom;
using Rec = kit::RecordingPainter;

// Spread 0 placed as is, seen at zoom 1 from the canvas origin.
tools::CanvasLayout one_slot(const doc::Document& d) {
    // The slot covers exactly one 612 × 792 page, while the bounds reach well past it on every
    // side. A spread guide is expected to run from one side of these bounds to the other, so
    // changing -500 or 1100 here also changes the geometry test below.
    tools::CanvasLayout l;
    l.slots = {tools::SpreadSlot{doc::SpreadRef::doc(0), {}, {0, 0, 612, 792}, 0}};
    l.bounds = {-500, -100, 1100, 900};
    (void)d;
    return l;
}
// Origin and pivot keep their defaults, so with zoom 1 the expected coordinates in these tests can
// be read directly as page coordinates. A test that needs a canvas size or a scroll position sets
// them on the result.
canvas::Xf xf(double zoom = 1) {
    canvas::Xf x;
    x.zoom = zoom;
    return x;
}
// Document colours carry no alpha, but the recorder's colours are compared with it, so full alpha
// is filled in before the two are matched.
kit::Rgba opaque(doc::Rgb8 c) { return {c.r, c.g, c.b, 255}; }

using brivane::ui::testing::calls;

// Each row prepares a fresh document, draws once and sorts the recorded calls by primitive and
// colour into six counters. A row therefore checks what must be absent as well as what must be
// present.
TEST(CanvasGuides, WhatShowsWhen) {
    struct Counts {
        std::size_t bleed, margins, grid, columns, guides, dashed;
        // The defaulted comparison lets one expectation check a whole row, and a counter added
        // later is included without further work.
        bool operator==(const Counts&) const = default;
    };
    using Setup = std::function<void(doc::Document&, brivane::ui::UiState&, double&)>;
    // Adds a vertical guide at 300 to the first page. No layer means that no layer's settings can
    // hide it, and the liquid flag is what turns the solid line into a dashed one.
    const auto guide = [](doc::Document& d, std::optional<doc::LayerId> layer, bool liquid = false) {
        doc::Guide g;
        g.orientation = doc::Orientation::Vertical;
        g.position = 300;
        g.layer = layer;
        g.liquid = liquid;
        d.spread_mut(doc::SpreadRef::doc(0))->pages[0].guides.push_back(g);
    };
    const auto grid_on = [](doc::Document&, brivane::ui::UiState& ui, double&) { ui.baselineGrid = true; };
    const struct {
        const char* name;
        Setup setup;
        Counts want;
    } cases[] = {
        {"defaults", [](auto&, auto&, auto&) {}, {0, 1, 0, 0, 0, 0}},
        {"guides off", [&](doc::Document& d, auto& ui, auto&) {
             // The grid, a bleed and a guide are all turned on as well, so the six zeros show that
             // this one switch overrides each of them, margins included.
             ui.guides = false;
             ui.baselineGrid = true;
             d.settings.mut().bleed = {9, 9, 9, 9};
             guide(d, std::nullopt);
         }, {0, 0, 0, 0, 0, 0}},
        {"bleed on one side", [](doc::Document& d, auto&, auto&) { d.settings.mut().bleed = {9, 0, 0, 0}; }, {1, 1, 0, 0, 0, 0}},
        // Lines at 36, 48, … below 792.
        {"baseline grid", grid_on, {0, 1, 63, 0, 0, 0}},
        {"grid every half point", [&](doc::Document& d, auto& ui, auto& z) {
             // From 36 to 792 a step of 0.5 would give 1512 lines. The expected 756 is one line
             // per point, 36 to 791, so lines too close together at zoom 1 are thinned out rather
             // than all drawn or all dropped.
             grid_on(d, ui, z);
             d.settings.mut().baselineGrid.increment = 0.5;
         }, {0, 1, 756, 0, 0, 0}},
        {"grid below its zoom", [&](doc::Document& d, auto& ui, double& z) {
             // The grid is switched on exactly as in the case that yields 63 lines. Zoom alone
             // differs, so the zero comes from the zoom; the margins still show.
             grid_on(d, ui, z);
             z = 0.5;
         }, {0, 1, 0, 0, 0, 0}},
        {"three columns", [](doc::Document& d, auto&, auto&) {
             d.spread_mut(doc::SpreadRef::doc(0))->pages[0].columns.count = 3;
         }, {0, 1, 0, 4, 0, 0}},
        {"guide", [&](doc::Document& d, auto&, auto&) { guide(d, std::nullopt); }, {0, 1, 0, 0, 1, 0}},
        {"guide on an unknown layer", [&](doc::Document& d, auto&, auto&) { guide(d, doc::LayerId{777}); },
         {0, 1, 0, 0, 1, 0}},
        {"guide on a hidden layer", [&](doc::Document& d, auto&, auto&) {
             // The guide has to name this very layer for the flag to matter. Compare the case
             // above, where an id that matches no layer leaves the guide visible: a guide is
             // hidden by a layer that is found and says so, not by a failed lookup.
             d.layers.mut().front().visible = false;
             guide(d, d.layers.front().id);
         }, {0, 1, 0, 0, 0, 0}},
        {"guide on a layer hiding guides", [&](doc::Document& d, auto&, auto&) {
             // The layer itself stays visible here, so this flag is enough to hide the guide on
             // its own.
             d.layers.mut().front().showGuides = false;
             guide(d, d.layers.front().id);
         }, {0, 1, 0, 0, 0, 0}},
        {"liquid guide", [&](doc::Document& d, auto&, auto&) { guide(d, std::nullopt, true); }, {0, 1, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // Document, state and zoom are made anew for each case, so no setup can leak into the next
        // one.
        doc::Document d = brivane::engine::testing::document(1);
        brivane::ui::UiState ui;
        double zoom = 1;
        c.setup(d, ui, zoom);
        Rec rec(2);
        canvas::draw_guides(rec, xf(zoom), one_slot(d), d, ui);
        const doc::DocSettings& s = d.settings;
        Counts got{};
        // Bleed and margin frames are both stroked rectangles and are told apart by colour alone.
        // If the two default colours were ever made equal, each rectangle would count in both
        // columns.
        for (const auto& r : calls<Rec::RectStroke>(rec)) {
            got.bleed += r.colour == opaque(s.bleedColor);
            got.margins += r.colour == opaque(s.marginColor);
        }
        for (const auto& seg : calls<Rec::Segments>(rec)) {
            // Grid and column lines arrive in batches, so their pieces are added up and the result
            // doesn't depend on how they are grouped. A dashed guide counts once per batch
            // instead, whatever its number of dashes.
            if (seg.colour == canvas::with_alpha(opaque(s.baselineGrid.color), 204)) got.grid += seg.pieces.size();
            if (seg.colour == opaque(s.columnColor)) got.columns += seg.pieces.size();
            got.dashed += seg.colour == canvas::GUIDE_COLOUR;
        }
        // A solid guide is a single line call half a unit wide; a liquid one arrives as segments
        // and is counted above, so no guide falls into both columns.
        for (const auto& l : calls<Rec::Line>(rec)) got.guides += l.colour == canvas::GUIDE_COLOUR && l.width == 0.5f;
        EXPECT_EQ(got, c.want) << c.name << ": " << got.bleed << got.margins << " " << got.grid << " " << got.columns
                               << got.guides << got.dashed;
    }
}

TEST(CanvasGuides, Geometry) {
    doc::Document d = brivane::engine::testing::document(1);
    doc::Page& page = d.spread_mut(doc::SpreadRef::doc(0))->pages[0];
    // Traced on the 612 × 792 page: 9 lifts the top edge to -9, 0 leaves the bottom at 792, 3
    // moves the left edge to -3 and 6 moves the right edge to 618.
    d.settings.mut().bleed = {9, 0, 3, 6};  // a single page: inside on the left, outside on the right
    page.margins = {500, 400, 400, 300};  // wider and taller than the page
    doc::Guide spread_guide;
    spread_guide.spread = true;
    spread_guide.position = 100;
    // The list takes a copy, so turning the same variable vertical afterwards leaves the first
    // guide horizontal. That gives one guide of each direction, both at position 100 and in a
    // known order.
    page.guides = {spread_guide};
    spread_guide.orientation = doc::Orientation::Vertical;
    page.guides.push_back(spread_guide);
    Rec rec(1);
    canvas::draw_guides(rec, xf(), one_slot(d), d, brivane::ui::UiState{});
    // The order of drawing matters to the checks: the bleed frame is stroked first and the margin
    // frame second.
    const auto rects = calls<Rec::RectStroke>(rec);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].r, (kit::Rect{-3, -9, 618, 792}));
    // Margins never invert: zero width and height at the left and top margin lines.
    EXPECT_EQ(rects[1].r, (kit::Rect{400, 500, 400, 500}));
    const auto lines = calls<Rec::Line>(rec);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].a, (kit::Vec2{-500, 100}));  // across the whole layout
    EXPECT_EQ(lines[0].b, (kit::Vec2{1100, 100}));
    EXPECT_EQ(lines[1].a, (kit::Vec2{100, -36}));  // 36 beyond the tallest page
    EXPECT_EQ(lines[1].b, (kit::Vec2{100, 828}));
}

// Only items the canvas can show get their edges drawn: one far off the screen adds nothing.
TEST(CanvasGuides, FrameEdgesOnlyForItemsInView) {
    doc::Document d = brivane::engine::testing::document(1);
    canvas::Xf view = xf();
    // The pivot is half the canvas size. It is set here because culling needs to know how much of
    // the layout the canvas can show.
    view.pivot = {400, 300};  // an 800 × 600 canvas at the screen's origin
    const auto edges = [&](const doc::Document& doc) {
        Rec rec(2);
        canvas::draw_frames(rec, view, one_slot(doc), doc, brivane::ui::UiState{});
        return calls<Rec::Polyline>(rec).size();
    };
    // Raising the document's id counter before use gives every item an id of its own, and the
    // front layer gives it a layer that exists.
    const auto add = [&](geom::Rect r) {
        auto item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                    geom::shapes::rectangle(r));
        (void)*d.insert_item(doc::SpreadRef::doc(0), item);
    };
    // Taken as a baseline, so the check below holds however many edges the fixture document
    // already draws.
    const std::size_t before = edges(d);
    add({10, 10, 30, 30});
    const std::size_t near = edges(d);
    EXPECT_EQ(near, before + 1);
    add({5000, 5000, 5010, 5010});
    EXPECT_EQ(edges(d), near);
    // Scrolled to it, it shows.
    view.origin = {4900, 4900};
    // The far item now lies inside the 800 × 600 view. Exactly one edge also means that the item
    // near the origin has been culled in its turn, so the test works in both directions.
    EXPECT_EQ(edges(d), 1u);
}

TEST(CanvasGuides, ParentAndTaggedFrameEdges) {
    doc::Document d = brivane::engine::testing::document(1);
    ASSERT_FALSE(d.parents.empty());
    const doc::Spread& parent = *d.parents[0];
    // Items of a parent spread appear on a page through its link to that parent. These checks make
    // sure that the fixture's first page uses parent 0, since otherwise the outline expected below
    // could not appear; the link is tested for presence before it is read.
    ASSERT_TRUE(d.spreads[0]->pages[0].parent);
    ASSERT_EQ(*d.spreads[0]->pages[0].parent, parent.id);
    auto item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                geom::shapes::rectangle({10, 10, 30, 30}));
    // Kept because the page's list of overridden items refers to the parent item by this id at the
    // end of the test.
    const doc::ItemId on_parent = item.id;
    (void)*d.insert_item(doc::SpreadRef::parent(0), item);
    // A tagged member of an untagged group, the group moved by 100.
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    // The member's own box starts at 0, 0, so its outline can begin at x = 100 only if the group's
    // transform is applied on the way down to it.
    group.xf = geom::Affine::translate({100, 0});
    doc::Item member = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                       geom::shapes::rectangle({0, 0, 10, 10}));
    member.xmlTag = "h1";
    doc::Content::Group members;
    members.items = {std::make_shared<doc::Item>(member)};
    group.content = std::move(members);
    (void)*d.insert_item(doc::SpreadRef::doc(0), group);
    // The outline takes its colour from the tag list by name: the member's "h1" has to match this
    // entry for 10, 200, 30 to appear.
    d.xml.mut().tags.push_back({"h1", {10, 200, 30}});
    brivane::ui::UiState ui;
    ui.taggedFrames = true;
    // Separates the two kinds of outline by stroke width: 0.5 in the layer colour at alpha 204 for
    // parent items, 2.5 for tagged frames. Parent edges come as one call per side, whereas a
    // tagged frame is one call with four pieces.
    const auto draw = [&](const doc::Document& doc) {
        Rec rec(2);
        canvas::draw_frames(rec, xf(), one_slot(doc), doc, ui);
        std::size_t dashed = 0;
        std::vector<Rec::Segments> tagged;
        const kit::Rgba parent_colour = canvas::with_alpha(opaque(doc.layers.front().color), 204);
        for (const auto& s : calls<Rec::Segments>(rec)) {
            dashed += s.colour == parent_colour && s.width == 0.5f;
            if (s.width == 2.5f) tagged.push_back(s);
        }
        return std::pair{dashed, tagged};
    };
    const auto [dashed, tagged] = draw(d);
    EXPECT_EQ(dashed, 4u);  // four sides, each dashed on its own
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].colour, (kit::Rgba{10, 200, 30, 255}));
    ASSERT_EQ(tagged[0].pieces.size(), 4u);
    EXPECT_EQ(tagged[0].pieces[0].a, (kit::Vec2{100, 0}));  // inside its group
    // An overridden parent item is not outlined.
    d.spread_mut(doc::SpreadRef::doc(0))->pages[0].overridden.push_back(on_parent);
    EXPECT_EQ(draw(d).first, 0u);
}

TEST(CanvasMarks, HiddenCharacters) {
    // An ascent of 10 at zoom 1 gives 7.5, three quarters of its height on screen. At zoom 0.1
    // that would be 0.75 and is raised to 6; at zoom 8 it would be 60 and is held at 40. NaN fails
    // every comparison, so it has a row of its own and must end at the lower limit.
    const struct {
        double ascent, zoom;
        float size;
    } sizes[] = {{10, 0.1, 6}, {10, 8, 40}, {10, 1, 7.5f}, {NAN, 1, 6}};
    for (const auto& s : sizes) EXPECT_EQ(canvas::hidden_mark_size(s.ascent, s.zoom), s.size);

    doc::Document d = brivane::engine::testing::document(1);
    // The text holds one of each marked character: space, tab, no-break space and paragraph end,
    // with the end of the story as the fifth. The marks are expected in this text order.
    const auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 336, 576}, d.layers.front().id,
                                       "a b\tc\u00A0d\ne", doc::ParaFormat{});
    ASSERT_TRUE(made);
    const brivane::compose::Cache cache;
    Rec rec(2);
    // Marks measure 4 wide and as high as their size.
    canvas::draw_hidden_characters(rec, xf(), one_slot(d), d, cache, [](std::string_view, float size) {
        return kit::Vec2{4, size};
    });
    std::vector<std::string> marks;
    for (const auto& t : calls<Rec::Text>(rec)) marks.push_back(t.text);
    EXPECT_EQ(marks, (std::vector<std::string>{"·", "»", "°", "¶", "#"}));
    const auto texts = calls<Rec::Text>(rec);
    ASSERT_EQ(texts.size(), 5u);
    // Bottom-centred on the space, bottom-left at the tab; upright, one size a line.
    EXPECT_LT(texts[0].at.x, texts[1].at.x);
    EXPECT_EQ(texts[0].at.y, texts[1].at.y);
    EXPECT_EQ(texts[0].colour, opaque(d.layers.front().color));
}

TEST(CanvasMarks, FlattenerTint) {
    doc::Document d = brivane::engine::testing::document(1);
    const doc::ItemId shadowed = brivane::engine::testing::add_box(d, 0, {100, 100, 200, 200});
    auto& e = d.item_mut(shadowed)->effects.dropShadow;
    e.on = true;
    e.distance = 5;
    e.size = 10;
    // This margin is what widens the tint around the shadowed box: 100 - 22 = 78 and 200 + 22 =
    // 222, the first rectangle expected below.
    EXPECT_EQ(canvas::flattener_margin(*d.item(shadowed)), 22);
    // A group whose member is half transparent: the group's box alone.
    doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    doc::Item member = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                       geom::shapes::rectangle({300, 300, 400, 350}));
    // The group itself is left opaque, so it is tinted only if transparency is looked for among
    // its members too.
    member.opacity = 0.5f;
    doc::Content::Group members;
    members.items = {std::make_shared<doc::Item>(member)};
    group.content = std::move(members);
    (void)*d.insert_item(doc::SpreadRef::doc(0), group);
    // Has to be added last, because the next check finds it as the last item of the spread.
    brivane::engine::testing::add_box(d, 0, {0, 0, 10, 10});  // opaque: untinted
    EXPECT_FALSE(canvas::transparent(*d.spreads[0]->items.back()));
    Rec rec(1);
    canvas::draw_flattener_preview(rec, xf(), one_slot(d), d);
    const auto fills = calls<Rec::RectFill>(rec);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].r, (kit::Rect{78, 78, 222, 222}));
    EXPECT_EQ(fills[1].r, (kit::Rect{300, 300, 400, 350}));
    EXPECT_EQ(fills[0].colour, canvas::FLATTENER_TINT);
}

TEST(CanvasMarks, Squiggle) {
    std::vector<kit::Vec2> pts;
    // Points advance by 2 along the line and swing between the baseline and 2 below it, so a run
    // of 10 gives five segments and six points.
    canvas::squiggle_points({0, 10}, {10, 10}, pts);
    EXPECT_EQ(pts, (std::vector<kit::Vec2>{{0, 10}, {2, 12}, {4, 10}, {6, 12}, {8, 10}, {10, 12}}));
    // A quarter turn: start and end share their x; one segment.
    canvas::squiggle_points({5, 10}, {5, 30}, pts);
    EXPECT_EQ(pts, (std::vector<kit::Vec2>{{5, 10}, {5, 12}}));
}

// Stories made in one block of memory, again and again, each with a control block of its own:
// a freed story's address is the next story's.
alignas(doc::Story) unsigned char story_block[sizeof(doc::Story)];

TEST(CanvasMarks, SpellingCacheFollowsTheStoryNotItsAddress) {
    doc::Document d = brivane::engine::testing::document(1);
    const doc::StoryId id{++d.nextId};
    // Builds the story inside the static block. The deleter runs the destructor without freeing
    // anything, since the block never came from the heap. Just one story may be alive at a time:
    // the previous one must have lost its last owner before this is called again.
    const auto story = [&](std::string_view text) {
        return std::shared_ptr<doc::Story>(new (story_block) doc::Story(doc::Story::with_text(id, text, doc::ParaFormat{})),
                                           [](doc::Story* s) { s->~Story(); });
    };
    canvas::SpellingCache cache;
    d.stories[id] = story("Thsi is a tset");
    // Kept for comparison only; it is never read through once the story it pointed to has been
    // destroyed.
    const void* first_address = d.stories[id].get();
    const auto first = cache.get(d, d.stories[id]);
    EXPECT_EQ(first->size(), 2u);
    // This compares pointers, so it asks for the very same list and not merely an equal one. The
    // counter then confirms that nothing was worked out twice.
    EXPECT_EQ(cache.get(d, d.stories[id]), first);  // kept
    EXPECT_EQ(cache.computed, 1u);
    // The story goes; a new one is made in the same place.
    d.stories.erase(id);
    d.stories[id] = story("All is well here");
    // Without an equal address the test would prove nothing, as even a cache keyed by address
    // alone would miss. With it, such a cache would wrongly return the two old misspellings.
    ASSERT_EQ(d.stories[id].get(), first_address);
    EXPECT_TRUE(cache.get(d, d.stories[id])->empty());
    EXPECT_EQ(cache.computed, 2u);
    // A word added to the dictionary works the list out again.
    d.userWords.push_back("zyx");
    // The story is unchanged here, so the new count can come only from the user's word list, which
    // is part of what makes an entry valid.
    cache.get(d, d.stories[id]);
    EXPECT_EQ(cache.computed, 3u);
    // An entry whose story is gone is dropped.
    d.stories.erase(id);
    EXPECT_EQ(cache.evict(), 1u);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(CanvasMarks, SquigglesUnderMisspelledWords) {
    doc::Document d = brivane::engine::testing::document(1);
    const auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 336, 576}, d.layers.front().id,
                                       "Thsi is fine and tset", doc::ParaFormat{});
    ASSERT_TRUE(made);
    const brivane::compose::Cache compose;
    // Lives outside the lambda on purpose: the spelling cache is kept in it between draws, while
    // the recorder is new for each one.
    kit::IdMemory memory;
    const auto draw = [&] {
        Rec rec(1);
        canvas::draw_dynamic_spelling(rec, memory, xf(), one_slot(d), d, compose);
        std::size_t n = 0;
        // Only open lines in the spelling colour count, so a frame outline or other closed shape
        // could not pass for a squiggle.
        for (const auto& p : calls<Rec::Polyline>(rec)) n += p.colour == canvas::SPELLING_RED && !p.closed;
        return n;
    };
    EXPECT_EQ(draw(), 2u);
    EXPECT_EQ(draw(), 2u);
    // The type asked for has to be the one stored under this key, a shared pointer to the cache.
    // Both the slot and the pointer in it are checked before use.
    const auto* held = memory.get<std::shared_ptr<canvas::SpellingCache>>(canvas::spelling_cache_key());
    ASSERT_TRUE(held && *held);
    EXPECT_EQ((*held)->computed, 1u);  // once per story snapshot
    // The lower-case entry also accepts "Thsi" at the start of the sentence, so one squiggle
    // remains, under "tset". It also shows that the cache held in memory doesn't go on serving the
    // old list.
    d.userWords = {"thsi"};
    EXPECT_EQ(draw(), 1u);
}

}  // namespace canvas_marks_test
