/*
 * Tests which areas are to be repainted between two snapshots of a document. The tests copy a
 * document, edit the copy and pass both to `damage_with`, with a composition cache where text is
 * involved. Its result has two kinds of nothing: an empty list means no change to paint, while no
 * value at all means the areas are not known and the whole view must be drawn. One test goes on to
 * render the areas and compares the patched image with a full drawing, byte for byte.
 */
#include "render/damage.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "../../compose/tests/docs.h"
#include "compose/cache.h"
#include "doc/story.h"
#include "render/renderer.h"

namespace damage_test {

using namespace brivane;
using namespace brivane::render;
using namespace compose_test;

namespace {

// Adds the rectangle to the first spread, in the first layer, under a fresh id. A refused insert
// throws, so a test cannot go on with an id that names no item.
doc::ItemId add_rect(doc::Document& d, const geom::Rect& r, double weight, doc::Arrowhead arrow = doc::Arrowhead::None) {
    const doc::ItemId id{++d.nextId};
    doc::Item it = doc::Item::new_(id, d.layers.front().id, doc::Shape::Rectangle, geom::shapes::rectangle(r));
    it.stroke.weight = weight;
    it.stroke.end = arrow;
    if (auto res = d.insert_item(doc::SpreadRef::doc(0), std::move(it)); !res) throw std::runtime_error("insert");
    return id;
}

// The edges are sums of floating-point pads, so they are compared within a tiny tolerance and not
// for equality.
bool same_rect(const geom::Rect& a, const geom::Rect& b) {
    return std::abs(a.x0 - b.x0) < 1e-9 && std::abs(a.y0 - b.y0) < 1e-9 && std::abs(a.x1 - b.x1) < 1e-9 &&
           std::abs(a.y1 - b.y1) < 1e-9;
}

TEST(Damage, ItemAreaPads) {
    doc::Document d = pages_doc(1);
    // Without an arrowhead the pad is 2 plus the weight, and a negative weight adds nothing. Both
    // arrowhead rows fit 2 + 5.5 × weight with the weight raised to at least 0.5: 2 + 5.5 = 7.5 at
    // weight 1, and 2 + 2.75 = 4.75 at weight 0.2.
    const std::tuple<double, doc::Arrowhead, double> cases[] = {
        {1.0, doc::Arrowhead::None, 3.0},
        {1.0, doc::Arrowhead::Triangle, 7.5},
        {0.2, doc::Arrowhead::Triangle, 4.75},
        {-1.0, doc::Arrowhead::None, 2.0},
    };
    for (const auto& [weight, arrow, pad] : cases) {
        const doc::ItemId id = add_rect(d, geom::Rect(10, 20, 30, 40), weight, arrow);
        const auto a = damage::item_area(*d.item(id));
        ASSERT_TRUE(a);
        EXPECT_TRUE(same_rect(*a, geom::Rect(10 - pad, 20 - pad, 30 + pad, 40 + pad))) << weight;
    }
    // The shadow is switched on in a copy of the item. With it, `item_area` gives no rectangle at
    // all, not a larger one.
    doc::Item shadowed = *d.item(add_rect(d, geom::Rect(0, 0, 1, 1), 1));
    shadowed.effects.dropShadow.on = true;
    EXPECT_FALSE(damage::item_area(shadowed));
}

TEST(Damage, Snapshots) {
    doc::Document d = pages_doc(2);
    const doc::ItemId rect = add_rect(d, geom::Rect(100, 100, 200, 200), 1);
    const doc::ItemId other = add_rect(d, geom::Rect(300, 300, 350, 350), 1);
    const doc::ItemId frame = add_frame(d, 1, geom::Rect(36, 36, 300, 300), "Some text here.");
    const doc::StoryId story = story_of(d, frame);

    // Identical snapshots must give a list that is present and empty, so the result is
    // dereferenced without a check.
    EXPECT_EQ(damage::damage_with(d, d, nullptr)->size(), 0u);

    doc::Document settings = d;
    settings.settings.mut().glyphFallback = !settings.settings->glyphFallback;
    EXPECT_FALSE(damage::damage_with(d, settings, nullptr));

    doc::Document moved = d;
    // The old place comes first, then the new one. With the pad of 3 for weight 1, 100..200
    // becomes 97..203, and the move by 10 shifts only the x range, to 107..213. The untouched
    // second rectangle adds no area.
    item_mut(moved, rect).xf = geom::Affine::translate({10, 0});
    const auto areas = damage::damage_with(d, moved, nullptr);
    ASSERT_TRUE(areas);
    ASSERT_EQ(areas->size(), 2u);
    EXPECT_TRUE(same_rect((*areas)[0].second, geom::Rect(97, 97, 203, 203)));
    EXPECT_TRUE(same_rect((*areas)[1].second, geom::Rect(107, 97, 213, 203)));

    // Reordering gives every item of the spread.
    doc::Document reordered = d;
    auto& items = doc::make_mut(reordered.spreads.mut(0)).items;
    std::reverse(items.begin(), items.end());
    const auto all = damage::damage_with(d, reordered, nullptr);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), items.size());
    (void)other;

    // Typing: the frame's area in both snapshots, through the cache.
    compose::Cache cache;
    // Composes the story as it is before the edit, so the cache already holds that state when the
    // snapshots are compared.
    cache.get(d, story);
    doc::Document typed = d;
    typed.story_mut(story)->insert(0, "x");
    const auto text = damage::damage_with(d, typed, &cache);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 2u);
    EXPECT_EQ((*text)[0].first, doc::SpreadRef::doc(1));

    // Text that depends on other stories gives none.
    doc::Document endnotes = d;
    // The endnote is in both snapshots, so the typed letter is their only difference. The missing
    // result therefore comes from what the story contains, not from adding the endnote.
    endnotes.story_mut(story)->endnotes.push_back(doc::make_shared_part<doc::Footnote>());
    doc::Document typed2 = endnotes;
    typed2.story_mut(story)->insert(0, "y");
    EXPECT_FALSE(damage::damage_with(endnotes, typed2, &cache));
    // So does a paragraph of a named list that continues across stories.
    doc::Document listed = d;
    // The paragraph refers to the list by name, so the two strings must match. Here too the list
    // is in both snapshots and only the letter differs.
    doc::NumberedList list;
    list.name = "Steps";
    listed.settings.mut().lists.push_back(list);
    auto& para = listed.story_mut(story)->paras.mut(0).para.mut();
    para.listType = doc::ListType::Numbers;
    para.listName = "Steps";
    doc::Document typed3 = listed;
    typed3.story_mut(story)->insert(0, "z");
    EXPECT_FALSE(damage::damage_with(listed, typed3, &cache));
    // A new footnote gives none.
    doc::Document noted = d;
    noted.story_mut(story)->notes.push_back(doc::make_shared_part<doc::Footnote>());
    EXPECT_FALSE(damage::damage_with(d, noted, &cache));
}

// A letter typed in a long frame repaints the lines it changed, as far as lines change, not the
// frame: and the image repaired over those areas alone is the image drawn whole.
TEST(Damage, TypingRepaintsTheChangedLinesAsDrawnWhole) {
    // Each paragraph has 14 words of 7 bytes and 26 of 5, spaces included: 228 bytes, or 229 with
    // the line break.
    doc::Document d = pages_doc(1);
    std::string text;
    for (int p = 0; p < 6; ++p) {
        if (p) text += '\n';
        for (int w = 0; w < 40; ++w) text += (w % 3 ? "word " : "longer ");
    }
    const doc::ItemId frame = add_frame(d, 0, geom::Rect(36, 36, 300, 560), text);
    const doc::StoryId story = story_of(d, frame);
    compose::Cache cache;
    const auto before = cache.get(d, story);
    // The test means little unless the frame holds many more lines than one edit can change.
    ASSERT_GT(before->frames.at(0).lines.size(), 20u);
    const double line_gap = before->frames[0].lines[1].baseline - before->frames[0].lines[0].baseline;
    struct Case {
        const char* what;
        std::size_t at;  // where the letters go, in the third paragraph's text
        std::string typed;
        bool lines;  // the changed lines only, not the frame
    };
    // Just past the second line break, at 458 = 2 × 229. The edits make "longers" of the
    // paragraph's last word, "longerx" of a word inside it, and split its first word after three
    // letters.
    const std::size_t third = text.find('\n', text.find('\n') + 1) + 1;
    const Case cases[] = {
        {"a letter at a paragraph's end", text.find('\n', third) - 1, "s", true},
        {"a letter inside a paragraph", third + 40, "x", true},
        {"a word that breaks the paragraph again", third + 3, "unbreakablewordhere ", false},
    };
    Renderer renderer;
    renderer.threads = 0;
    const std::vector<Placed> placed{{doc::SpreadRef::doc(0), geom::Affine::identity()}};
    // With the identity view a point is a pixel, and the image is large enough to hold the whole
    // frame.
    constexpr std::uint32_t W = 360, H = 620;
    // Drawn once, since each case edits a fresh copy of `d` and so starts from this same image.
    const Rendered old_image = renderer.render(d, cache, placed, W, H, geom::Affine::identity(), {});
    for (const Case& c : cases) {
        doc::Document typed = d;
        typed.story_mut(story)->insert(c.at, c.typed);
        const auto areas = damage::damage_with(d, typed, &cache);
        ASSERT_TRUE(areas) << c.what;
        ASSERT_FALSE(areas->empty()) << c.what;
        geom::Rect all = areas->front().second;
        for (const auto& [spread, r] : *areas) {
            EXPECT_EQ(spread, doc::SpreadRef::doc(0)) << c.what;
            all = all.union_with(r);
        }
        // The lines above the paragraph typed in are not repainted.
        if (c.lines) {
            // Two whole paragraphs lie above the edited one, so the area has to start more than
            // six line heights below the frame's top at 36.
            EXPECT_GT(all.y0, 36 + 6 * line_gap) << c.what;
        }
        // The areas, repainted on the old image as the canvas patches it, give the new one.
        const auto px = [](double v, std::int64_t lo, std::int64_t hi) {
            return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), lo, hi);
        };
        // Rounds outwards, adds a pixel for soft edges, and clamps to the image so that the row
        // copies stay within the buffers. A span of 40.3..99.2 becomes 39..101.
        const std::int64_t x0 = px(std::floor(all.x0) - 1, 0, W), y0 = px(std::floor(all.y0) - 1, 0, H);
        const std::int64_t x1 = px(std::ceil(all.x1) + 1, 0, W), y1 = px(std::ceil(all.y1) + 1, 0, H);
        // The differences are cast to unsigned sizes below, so an empty or reversed span has to
        // stop the test first.
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        // Moves image pixel (x0, y0) to the patch's origin. The shift is a whole number of pixels,
        // so glyph edges fall on the grid as before and the bytes can be compared exactly.
        const Rendered patch = renderer.render(typed, cache, placed, std::uint32_t(x1 - x0), std::uint32_t(y1 - y0),
                                               geom::Affine::translate({-double(x0), -double(y0)}), {});
        std::vector<std::uint8_t> repaired = old_image.pixels;
        // Patch rows are x1 - x0 pixels long and image rows W, at four bytes a pixel, hence the
        // two different strides.
        for (std::int64_t y = y0; y < y1; ++y)
            std::copy_n(patch.pixels.begin() + (y - y0) * (x1 - x0) * 4, (x1 - x0) * 4,
                        repaired.begin() + (y * W + x0) * 4);
        const Rendered whole = renderer.render(typed, cache, placed, W, H, geom::Affine::identity(), {});
        // The edit must be visible, or the comparison after it would pass with nothing repainted.
        EXPECT_NE(whole.pixels, old_image.pixels) << c.what;
        EXPECT_EQ(repaired, whole.pixels) << c.what;
    }
}

// Document-wide values that change how text composes or strokes draw, with no item or story
// touched, give none: the whole view is drawn again (hiding a condition shows at once).
TEST(Damage, DocumentWideValuesDrawEverything) {
    doc::Document d = pages_doc(1);
    const doc::ItemId frame = add_frame(d, 0, geom::Rect(36, 36, 300, 300), "Some text here.");
    d.conditions.mut().push_back({.name = "Print", .color = {255, 0, 0}, .visible = true});
    // The first edit changes entry 0, so the condition added above has to exist. Each edit is
    // applied to its own copy of `d`, so no result can come from an earlier edit.
    const std::function<void(doc::Document&)> edits[] = {
        [](doc::Document& x) { x.conditions.mut()[0].visible = false; },
        [](doc::Document& x) {
            x.conditions.mut().push_back({.name = "Web", .color = {0, 0, 255}, .visible = false});
        },
        [](doc::Document& x) { x.hyphenationExceptions.mut().push_back("ex-cep-tion"); },
        [](doc::Document& x) { x.endnoteOptions.mut().prefix = "n."; },
        [](doc::Document& x) { x.strokeStyles.mut().push_back({.name = "Dots", .kind = {}}); },
    };
    compose::Cache cache;
    // The story is already composed, so a lack of cached text cannot be the reason for a missing
    // result.
    cache.get(d, story_of(d, frame));
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        doc::Document changed = d;
        edits[i](changed);
        EXPECT_FALSE(damage::damage_with(d, changed, &cache)) << i;
    }
}

}  // namespace

}  // namespace damage_test
