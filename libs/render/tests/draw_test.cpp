// Item and frame drawing: culling, layers, groups, knockout, states, pasted items, frame bodies.

#include <thread>

#include <gtest/gtest.h>

#include "../../compose/tests/docs.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "text_fixtures.h"

namespace draw_test {

using namespace brivane::render;
using namespace text_fixtures;
using geom::Affine;
using geom::Rect;

namespace {

// Members are painted in the order given, the last on top. The group has an empty path of its own,
// so whatever it shows comes from its members.
doc::Item group_of(std::uint64_t id, std::vector<doc::Item> members) {
    doc::Item g = doc::Item::new_(doc::ItemId{id}, LAYER, doc::Shape::Group, geom::PathData{});
    doc::Content::Group content;
    for (auto& m : members) content.items.push_back(std::make_shared<doc::Item>(std::move(m)));
    g.content = std::move(content);
    return g;
}

// Works on a copy and returns it, so the item passed in keeps its opacity.
doc::Item translucent(doc::Item item, float opacity) {
    item.opacity = opacity;
    return item;
}

}  // namespace

TEST(DrawItem, CullMargins) {
    // A 20 × 10 item whose left edge lies `d` points right of the visible area (0..100): an item
    // that is drawn pushes its opacity layer, and a drop shadow its own.
    struct Case {
        const char* what;
        double weight;
        doc::Arrowhead head;
        bool text, shadow;
        DisplayQuality quality;
        double reach;  // drawn exactly when d < reach
        std::size_t drawn_pushes = 1;
    };
    // The sums in the last column are the margins added up. A text frame reaches 2 + 6 + 36 = 44
    // points, and a drop shadow 2 + 7 + 8 + 1 = 18. At the fast quality the shadow neither widens
    // the reach nor pushes a layer, so that row is back to 2 points and one push.
    const Case cases[] = {
        {"stroke 1", 1, doc::Arrowhead::None, false, false, DisplayQuality::High, 3},
        {"no stroke weight", 0, doc::Arrowhead::None, false, false, DisplayQuality::High, 2},
        {"arrowhead", 1, doc::Arrowhead::Triangle, false, false, DisplayQuality::High, 7.5},
        {"thin arrowhead", 0.2, doc::Arrowhead::Triangle, false, false, DisplayQuality::High, 4.75},
        {"text frame", 0, doc::Arrowhead::None, true, false, DisplayQuality::High, 2 + 24 * 0.25 + 36},
        {"drop shadow", 0, doc::Arrowhead::None, false, true, DisplayQuality::High, 2 + 7 + 5 * 1.6 + 1, 2},
        {"drop shadow, fast", 0, doc::Arrowhead::None, false, true, DisplayQuality::Fast, 2},
    };
    for (const Case& c : cases) {
        // Tries each margin just inside and exactly at its limit. With a reach of 3, an item 2.99
        // points away is drawn and one at 3 is not.
        for (const double d : {c.reach - 0.01, c.reach}) {
            Canvas canvas;
            canvas.opts.display_quality = c.quality;
            // Half opacity makes a drawn item push a layer, so the push count tells drawn from
            // culled without looking at pixels that lie outside the view anyway.
            doc::Item item = translucent(rect_item(1, {100 + d, 0, 120 + d, 10}, "Red"), 0.5f);
            item.stroke.weight = c.weight;
            item.stroke.swatch = c.weight > 0 ? "Blue" : "[None]";
            item.stroke.end = c.head;
            if (c.text) item.content = doc::TextFrame{doc::StoryId{77}, {}};
            item.effects.dropShadow.on = c.shadow;
            std::size_t pushes = 0;
            canvas.item(item, &pushes);
            EXPECT_EQ(pushes, d < c.reach ? c.drawn_pushes : 0u) << c.what << " at " << d;
        }
    }
}

TEST(DrawItem, LayerThresholds) {
    struct Case {
        float opacity;
        color::BlendMode blend;
        std::size_t pushes;
    };
    // An opacity of 0.9995 passes for opaque and needs no layer, while 0.998 does. A blend mode
    // other than normal needs one even at full opacity.
    const Case cases[] = {
        {0.9995f, color::BlendMode::Normal, 0},
        {0.998f, color::BlendMode::Normal, 1},
        {1.0f, color::BlendMode::Multiply, 1},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        doc::Item item = translucent(rect_item(1, {10, 10, 50, 50}, "Red"), c.opacity);
        item.blend = c.blend;
        std::size_t pushes = 0;
        canvas.item(item, &pushes);
        EXPECT_EQ(pushes, c.pushes) << c.opacity;
        std::size_t grouped = 0;
        // The member is opaque and blends normally, so any layer counted here is the group's own.
        doc::Item g = group_of(2, {rect_item(3, {10, 10, 50, 50}, "Red")});
        g.opacity = c.opacity;
        g.blend = c.blend;
        canvas.item(g, &grouped);
        EXPECT_EQ(grouped, c.pushes) << "group at " << c.opacity;
    }
    Canvas canvas;
    doc::Item isolated = group_of(2, {rect_item(3, {10, 10, 50, 50}, "Red")});
    // Isolation alone costs a layer, though this group's opacity and blend mode are left as they
    // were created.
    isolated.isolate = true;
    std::size_t pushes = 0;
    canvas.item(isolated, &pushes);
    EXPECT_EQ(pushes, 1u);
}

TEST(DrawItem, KnockoutGroups) {
    Canvas c;
    // Red covers x 0..60 and blue 40..100, so the samples at 20, 50 and 80 hit red alone, the
    // overlap and blue alone.
    auto red = [] { return translucent(rect_item(3, {0, 0, 60, 100}, "Red"), 0.5f); };
    auto blue = [] { return translucent(rect_item(4, {40, 0, 100, 100}, "Blue"), 0.5f); };
    // Hidden, last and as large as the whole area: if it took part in the knockout, it would clear
    // both visible members.
    doc::Item hidden = rect_item(5, {0, 0, 100, 100}, "Green");
    hidden.hidden = true;
    doc::Item ko = group_of(2, {red(), blue(), hidden});
    ko.knockout = true;
    const Rendered got = c.item(ko);
    // By hand: each member alone where it lies last.
    const Rendered red_alone = c.item(red()), blue_alone = c.item(blue());
    EXPECT_EQ(at(got, 20, 50), at(red_alone, 20, 50));
    EXPECT_EQ(at(got, 50, 50), at(blue_alone, 50, 50)) << "the blue member cleared the red under it";
    EXPECT_EQ(at(got, 80, 50), at(blue_alone, 80, 50));

    ko.knockout = false;
    const Rendered plain = c.item(ko);
    EXPECT_NE(at(plain, 50, 50), at(blue_alone, 50, 50)) << "without knockout both show";
    // Two layers at half opacity cover 0.5 + 0.5 × 0.5 = 0.75, and 0.75 × 255 is about 191. The
    // knockout group shows only the blue member's own coverage at this point.
    EXPECT_NEAR(at(plain, 50, 50).a, 191, 1);
}

TEST(DrawItem, StatesAndPastedItems) {
    Canvas c;
    doc::Item states = group_of(2, {rect_item(3, {0, 0, 50, 50}, "Red"), rect_item(4, {50, 50, 100, 100}, "Blue")});
    states.states = {"a", "b"};
    // The active state is an index from 0, so 1 selects the second member and the red one is not
    // painted.
    states.activeState = 1;
    Rendered img = c.item(states);
    EXPECT_EQ(at(img, 25, 25).a, 0);
    EXPECT_EQ(at(img, 75, 75), (Px{0, 0, 255, 255}));
    states.activeState = 2;
    EXPECT_TRUE(blank(c.item(states))) << "beyond the members: nothing";

    // A frame holding pasted items: all members whatever the states, clipped to the frame.
    doc::Item frame = rect_item(6, {10, 10, 90, 90}, "[None]");
    doc::Content::Group members;
    members.items.push_back(std::make_shared<doc::Item>(rect_item(3, {0, 0, 50, 50}, "Red")));
    members.items.push_back(std::make_shared<doc::Item>(rect_item(4, {50, 50, 100, 100}, "Blue")));
    frame.content = members;
    frame.states = {"a", "b"};
    // In the group above this value hid the red member. Here both must show, because the states
    // apply to a group's members and not to items pasted into a frame.
    frame.activeState = 1;
    img = c.item(frame);
    EXPECT_EQ(at(img, 25, 25), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(img, 75, 75), (Px{0, 0, 255, 255}));
    // Both corner samples lie inside a pasted member but outside the frame's 10..90, so only the
    // clip can leave them empty.
    EXPECT_EQ(at(img, 5, 5).a, 0) << "clipped";
    EXPECT_EQ(at(img, 95, 95).a, 0) << "clipped";
}

TEST(DrawItem, NestedGroupsOnADefaultStack) {
    doc::Item inner = rect_item(1, {10, 10, 20, 20}, "Red");
    // Wraps the rectangle in 256 groups, one inside the other, with ids 2 to 257.
    for (std::uint64_t i = 0; i < 256; ++i) inner = group_of(i + 2, {std::move(inner)});
    Px seen;
    // A new thread runs on the platform's default thread stack, which can be much smaller than the
    // main thread's, so this shows that drawing nested groups fits there. `seen` is read only
    // after the join.
    std::thread([&] {
        Canvas c;
        seen = at(c.item(inner), 15, 15);
    }).join();
    EXPECT_EQ(seen, (Px{255, 0, 0, 255}));
}

TEST(DrawBody, Fills) {
    Canvas c;
    doc::Item line = rect_item(1, {}, "Red");
    line.path = geom::shapes::line(10, 10, 90, 90);
    // The third corner gives the path an area to fill, but the subpath is never marked closed. The
    // blank result is thus due to its being open and not to its having no area.
    line.path.subpaths[0].anchors.push_back(geom::Anchor::corner({10, 90}));  // an open triangle
    EXPECT_TRUE(blank(c.item(line))) << "an open path is never filled";
    // A fill with nothing to paint must leave the image blank, while the gradient in the next
    // check has to cover the centre fully.
    EXPECT_TRUE(blank(c.item(rect_item(1, {0, 0, 100, 100}, "Empty")))) << "a gradient without stops";
    EXPECT_EQ(at(c.item(rect_item(1, {0, 0, 100, 100}, "Ramp")), 50, 50).a, 255);
}

TEST(DrawBody, OverprintPreviewLayers) {
    struct Case {
        const char* what;
        bool stroke;
        const char* swatch;
        float tint;
        bool flag, black, preview;
        std::size_t pushes;
    };
    // A layer is pushed only under overprint preview, and then for one of two reasons. The item's
    // own flag is enough at any tint, even with the black setting off. Otherwise the swatch must
    // be black, the setting on and the tint at least 0.999. Fills and strokes follow the same
    // rule.
    const Case cases[] = {
        {"black fill", false, "[Black]", 1.0f, false, true, true, 1},
        {"black fill 0.999", false, "[Black]", 0.999f, false, true, true, 1},
        {"black fill 0.9989", false, "[Black]", 0.9989f, false, true, true, 0},
        {"black fill, setting off", false, "[Black]", 1.0f, false, false, true, 0},
        {"black fill, no preview", false, "[Black]", 1.0f, false, true, false, 0},
        {"overprinting fill", false, "Red", 0.5f, true, false, true, 1},
        {"black stroke", true, "[Black]", 1.0f, false, true, true, 1},
        {"black stroke 0.9989", true, "[Black]", 0.9989f, false, true, true, 0},
        {"overprinting stroke", true, "Red", 1.0f, true, false, true, 1},
    };
    for (const Case& k : cases) {
        Canvas c;
        c.doc.settings.mut().overprintBlack = k.black;
        c.opts.overprint_preview = k.preview;
        // A stroke case has no fill, so the layer counted can only come from the stroke.
        doc::Item item = rect_item(1, {10, 10, 90, 90}, k.stroke ? "[None]" : k.swatch);
        if (k.stroke) {
            item.stroke.swatch = k.swatch;
            item.stroke.tint = k.tint;
            item.stroke.weight = 2;
            item.stroke.overprint = k.flag;
        } else {
            item.fill.tint = k.tint;
            item.fill.overprint = k.flag;
        }
        std::size_t pushes = 0;
        const Rendered img = c.item(item, &pushes);
        EXPECT_EQ(pushes, k.pushes) << k.what;
        // Without a layer the item must still be painted, just in the ordinary way.
        EXPECT_FALSE(blank(img)) << k.what;
    }
}

TEST(DrawBody, FormFieldMarks) {
    struct Case {
        doc::FieldKind kind;
        const char* value;
        bool hide, box, tick;
    };
    // A tick needs a check box whose value is neither empty nor "Off". A text field holding "Yes"
    // gets the box without a tick, and hiding nonprinting items removes both.
    const Case cases[] = {
        {doc::FieldKind::CheckBox, "Yes", false, true, true},  {doc::FieldKind::CheckBox, "Off", false, true, false},
        {doc::FieldKind::CheckBox, "", false, true, false},    {doc::FieldKind::TextField, "Yes", false, true, false},
        {doc::FieldKind::CheckBox, "Yes", true, false, false},
    };
    for (const Case& k : cases) {
        Canvas c;
        c.opts.hide_nonprinting = k.hide;
        doc::Item item = rect_item(1, {0, 0, 100, 100}, "[None]");
        item.formField = doc::FormField{};
        item.formField->kind = k.kind;
        item.formField->value = k.value;
        const Rendered img = c.item(item);
        // The first sample lies in the box's faint tint, away from the tick, and the second on the
        // tick itself. The outline sample asks for an alpha over 100 because the tint alone would
        // already give 40.
        EXPECT_EQ(at(img, 20, 80).a, k.box ? 40 : 0) << k.value;
        EXPECT_EQ(at(img, 42, 70) == (Px{0, 0, 0, 255}), k.tick) << k.value;
        EXPECT_EQ(at(img, 99, 50).a > 100, k.box) << "the outline";
    }
}

TEST(DrawBody, GraphicsShowWhereTheyLie) {
    // At the fast display quality every placed graphic is a grey box over its nominal area.
    Canvas c;
    c.opts.display_quality = DisplayQuality::Fast;
    // An asset without any data will do, since at this quality the graphic is never decoded, only
    // its box is drawn.
    c.doc.assets[doc::AssetId{1}] = std::make_shared<doc::Asset>();
    doc::Item item = rect_item(1, {10, 10, 60, 60}, "[None]");
    doc::Graphic g;
    g.asset = doc::AssetId{1};
    g.size = {100, 100};
    // The graphic covers 20..120 and the frame 10..60. The samples at 40, 15 and 70 therefore hit
    // both, the frame alone and the graphic alone.
    g.xf = Affine::translate({20, 20});
    item.content = g;
    item.pdfHiddenLayers = {"Notes"};
    const Rendered img = c.item(item);
    EXPECT_EQ(at(img, 40, 40), (Px{178, 178, 178, 255}));
    EXPECT_EQ(at(img, 15, 15).a, 0) << "where the graphic is not";
    EXPECT_EQ(at(img, 70, 70).a, 0) << "clipped to the frame";
    // `HIDDEN_LAYERS` outlives the drawing call, so this item's hidden layer must not remain in it
    // for the items drawn next.
    EXPECT_TRUE(HIDDEN_LAYERS.empty());
    // The item still refers to asset 1 after this, which must draw nothing and not fail.
    c.doc.assets.clear();
    EXPECT_TRUE(blank(c.item(item))) << "an asset the document lacks";

    // A media item shows its poster, over the area of its own graphic.
    auto poster = std::make_shared<doc::Asset>();
    // The poster is 50 pixels square, but the grey area still follows the graphic's size and
    // transform. Asset 1 stays missing, so only the poster can account for the grey.
    poster->pixels = std::array<std::uint32_t, 2>{50, 50};
    c.doc.assets[doc::AssetId{2}] = poster;
    item.media = doc::MediaOptions{};
    item.media->poster = doc::AssetId{2};
    const Rendered shown = c.item(item);
    EXPECT_EQ(at(shown, 40, 40), (Px{178, 178, 178, 255})) << "the poster, though the media asset is missing";
    EXPECT_EQ(at(shown, 15, 15).a, 0);
}

// ---- text frames through the composition cache

TEST(DrawBody, TextFramesThroughTheCache) {
    using namespace compose_test;
    doc::Document d = pages_doc(1);
    const doc::ItemId frame = add_frame(d, 0, {36, 36, 300, 200}, "Hello world");
    compose::Cache cache;
    Renderer r;
    r.threads = 0;
    // All calls share one renderer and one cache, which the glyph cache counts below depend on.
    const auto render = [&](const doc::Document& doc) {
        return r.render(doc, cache, {Placed{doc::SpreadRef::doc(0), Affine::identity()}}, 320, 220, Affine::identity(),
                        {});
    };
    const Rendered first = render(d);
    bool ink = false;
    // Looks for any ink near the frame's top left corner. No exact pixels are expected, so the
    // test does not depend on the shape of the letters.
    for (std::uint32_t y = 36; y < 80; ++y)
        for (std::uint32_t x = 36; x < 150; ++x) ink |= at(first, x, y).a > 0;
    EXPECT_TRUE(ink);
    EXPECT_EQ(r.glyph_cache().size(), 1u);
    EXPECT_EQ(render(d).pixels, first.pixels);
    EXPECT_EQ(r.glyph_cache().size(), 1u) << "unchanged text is not rebuilt";

    doc::Document edited = d;
    // Edits a copy of the story, as the map holds shared pointers and a change in place could show
    // in `d` as well.
    auto story = std::make_shared<doc::Story>(*edited.stories.at(story_of(d, frame)));
    story->text = "Goodbye world";
    // The text is replaced directly and not through an editing method, so the revision has to be
    // raised by hand to mark the story as changed.
    story->rev += 1;
    story->chars.assign(1, story->chars.front());
    // The character runs have to cover the text exactly. One run is kept and its length set to the
    // new text's 13 bytes, where "Hello world" had 11.
    story->chars.mut(0).len = story->text.size();
    edited.stories[story_of(d, frame)] = story;
    EXPECT_NE(render(edited).pixels, first.pixels);
    EXPECT_EQ(r.glyph_cache().size(), 1u) << "recomposed: built again, in place of the old entry";
}

TEST(DrawBody, ParentPageTextPerPage) {
    using namespace compose_test;
    doc::Document d = pages_doc(2);
    // The frame lies on a parent spread, so neither page has an item of its own and both show this
    // one.
    auto made =
        d.add_text_frame(doc::SpreadRef::parent(0), {36, 36, 300, 200}, d.layers.front().id, "\xEE\x80\x80", {});
    ASSERT_TRUE(made);
    compose::Cache cache;
    Renderer r;
    r.threads = 0;
    // The second page is placed 800 points down, so the frame's top at 36 appears there at 836,
    // where the ink is looked for.
    const Rendered img = r.render(d, cache,
                                  {Placed{doc::SpreadRef::doc(0), Affine::identity()},
                                   Placed{doc::SpreadRef::doc(1), Affine::translate({0, 800})}},
                                  620, 1600, Affine::identity(), {});
    // One frame gives two entries, so text from a parent page cannot be cached by its frame alone.
    EXPECT_EQ(r.glyph_cache().size(), 2u) << "one composition per page name";
    bool ink = false;
    for (std::uint32_t y = 836; y < 880; ++y)
        for (std::uint32_t x = 36; x < 100; ++x) ink |= at(img, x, y).a > 0;
    EXPECT_TRUE(ink);
}

TEST(DrawBody, TypeOnAPath) {
    using namespace compose_test;
    doc::Document d = pages_doc(1);
    const doc::ItemId frame = add_frame(d, 0, {36, 100, 300, 200}, "Along the edge");
    compose::Cache cache;
    Renderer r;
    r.threads = 0;
    const auto render = [&](const doc::Document& doc) {
        return r.render(doc, cache, {Placed{doc::SpreadRef::doc(0), Affine::identity()}}, 320, 220, Affine::identity(),
                        {});
    };
    // Set on the frame's top edge, the glyphs stand above it; in the frame, they hang below.
    auto above = [](const Rendered& img) {
        // The frame's top edge is at y = 100, so rows 88 to 98 lie wholly above it and stay empty
        // while the text is set inside the frame.
        for (std::uint32_t y = 88; y < 99; ++y)
            for (std::uint32_t x = 36; x < 120; ++x)
                if (at(img, x, y).a) return true;
        return false;
    };
    EXPECT_FALSE(above(render(d)));
    // Only the frame's options change here, not the story's text. The second drawing uses the same
    // cache and renderer and must still move the glyphs.
    item_mut(d, frame).content.text()->options.path = doc::PathType{};
    EXPECT_TRUE(above(render(d)));
}

}  // namespace draw_test
