/*
 * Tests text drawing from single lines up to nested tables. The first group builds one line's
 * paths, decorations and bounds directly; the second watches how the glyph cache shares, replaces
 * and evicts those results between compositions and renders. The overlay group checks colour and
 * geometry of the marks without rasterising them, and the last group draws whole compositions and
 * reads the pixels. Cache tests advance the stamp by hand to stand for a new render, since entries
 * with the current stamp are kept.
 */
#include "render/text.h"

#include <cmath>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/story.h"
#include "text_fixtures.h"

namespace text_test {

using namespace brivane::render;
using namespace text_fixtures;
using geom::Affine;
using geom::Rect;

namespace {

// Builds a line afresh without the cache, so its result can also serve to check what the cache
// returns.
LineGlyphs built(const compose::ComposedStory& s, std::size_t line = 0) {
    return build_line(fonts::FontDb::global(), s, s.frames[0].lines[line], false);
}

// Counts the outline's elements, closing ones included, so tests can tell which glyphs went into a
// path by its length.
std::size_t outline_size(char32_t ch) {
    const auto& face = serif_face();
    return fonts::FontDb::global().outline(*face, face->glyph_for(ch))->elements.size();
}

bool near(const Rect& a, const Rect& b, double eps = 1e-9) {
    return std::abs(a.x0 - b.x0) < eps && std::abs(a.y0 - b.y0) < eps && std::abs(a.x1 - b.x1) < eps &&
           std::abs(a.y1 - b.y1) < eps;
}

// With a baseline of 20 the underline runs from y 22 to 23: the offset moves it down 2 and the
// weight makes it 1 high. Its colour differs from the fill so that the two cannot be confused.
compose::RunStyle underlined(std::string fill = "Red") {
    compose::RunStyle s = style(std::move(fill));
    s.underline = true;
    s.underline_offset = 2;
    s.underline_weight = 1;
    s.underline_color = "Blue";
    return s;
}

}  // namespace

TEST(BuildLine, DecorationsPerGlyph) {
    // Spaces are underlined one rectangle each; a tab (not drawn) breaks the underline.
    std::vector<compose::PlacedGlyph> gs = word("  ", 10);
    compose::PlacedGlyph tab = glyph(U'\t', gs.back().x + gs.back().advance);
    tab.drawn = false;
    // A fixed advance puts the next space exactly 5 points on, whatever the font's own tab width.
    tab.advance = 5;
    gs.push_back(tab);
    const double after = tab.x + 5;
    gs.push_back(glyph(U' ', after));
    const auto s = story({line(gs, 20)}, {underlined()});
    const LineGlyphs lg = built(*s);
    EXPECT_TRUE(lg.paths.empty());
    // Two spaces before the tab and one after it; neighbouring rectangles are not merged.
    ASSERT_EQ(lg.decos.size(), 3u);
    const double sp = gs[0].advance;
    EXPECT_TRUE(near(lg.decos[0].rect, {10, 22, 10 + sp, 23}));
    EXPECT_TRUE(near(lg.decos[2].rect, {after, 22, after + sp, 23})) << "the tab leaves a gap";
    EXPECT_EQ(lg.decos[0].color, "Blue");
    // No path exists here, so the bounds come from the decorations alone and reach across the
    // tab's gap.
    ASSERT_TRUE(lg.bounds);
    EXPECT_TRUE(near(*lg.bounds, {10, 22, after + sp, 23}));

    // Strikethrough beside underline, at the baseline whatever the glyph's own offset.
    compose::RunStyle both = underlined();
    both.strikethrough = true;
    both.strike_offset = -3;
    both.strike_weight = 0.5;
    both.strike_color = "Green";
    both.strike_tint = 0.5f;
    compose::PlacedGlyph raised = glyph(U'x', 0);
    raised.y = -4;  // superscript
    const LineGlyphs sup = built(*story({line({raised}, 20)}, {both}));
    ASSERT_EQ(sup.decos.size(), 2u);
    EXPECT_DOUBLE_EQ(sup.decos[0].rect.y0, 22);
    // The strike's top is 20 - 3 = 17 and its height 0.5. Had the glyph's own -4 counted, it would
    // start at 13.
    EXPECT_TRUE(near(sup.decos[1].rect, {0, 17, raised.advance, 17.5}));
    EXPECT_EQ(sup.decos[1].tint, 0.5f);

    // Nothing visible, nothing decorated: no bounds.
    compose::PlacedGlyph hidden = glyph(U'a', 0);
    // An undrawn glyph adds no outline, and the space beside it has none to add; with neither
    // underlined the bounds stay empty.
    hidden.drawn = false;
    const LineGlyphs none = built(*story({line({hidden, glyph(U' ', 5)}, 20)}, {style("Red")}));
    EXPECT_FALSE(none.bounds);
    EXPECT_TRUE(none.paths.empty());
}

TEST(BuildLine, PathsPerStyleInFirstSeenOrder) {
    std::vector<compose::PlacedGlyph> gs = word("ab", 0, 0);
    // Style 0 comes back after style 1, to show that a style's glyphs join one path even when they
    // are not adjacent.
    for (auto& g : word("c", 20, 1)) gs.push_back(g);
    for (auto& g : word("d", 30, 0)) gs.push_back(g);
    for (auto& g : word("e", 40, 9)) gs.push_back(g);  // no such style: nothing drawn for it
    const auto s = story({line(gs, 20)}, {style("Red"), style("Blue")});
    const LineGlyphs lg = built(*s);
    ASSERT_EQ(lg.paths.size(), 2u);
    EXPECT_EQ(lg.paths[0].first, 0u);
    EXPECT_EQ(lg.paths[1].first, 1u);
    EXPECT_EQ(lg.paths[0].second.size(), outline_size(U'a') + outline_size(U'b') + outline_size(U'd'));
    EXPECT_EQ(lg.paths[1].second.size(), outline_size(U'c'));
    EXPECT_LT(lg.bounds->x1, 40) << "the glyph of a missing style adds nothing";
}

TEST(BuildLine, GlyphTransformAndSkew) {
    compose::RunStyle leaning = style("Red");
    leaning.skew = 12;
    compose::PlacedGlyph g = glyph(U'H', 30);
    // Set by hand so that the expected numbers do not depend on the font's units per em.
    g.scale_x = g.scale_y = 0.01;
    g.y = 1.5;
    const auto s = story({line({g}, 20)}, {leaning});
    const LineGlyphs lg = built(*s);
    ASSERT_EQ(lg.paths.size(), 1u);
    const auto& outline = *fonts::FontDb::global().outline(*serif_face(), g.glyph_id);
    // Outline y grows downwards here, so a point above the baseline has a negative y; the minus
    // sign turns that into a shift to the right.
    const double k = -std::tan(12 * std::numbers::pi / 180);
    ASSERT_EQ(lg.paths[0].second.size(), outline.elements.size());
    for (std::size_t i = 0; i < outline.elements.size(); ++i) {
        const auto& src = outline.elements[i];
        // A closing element has no point to compare. For the others the first point is checked,
        // which for a curve is a control point.
        if (src.kind == fonts::PathEl::Kind::ClosePath) continue;
        const auto& p = lg.paths[0].second.elements()[i].p0;
        EXPECT_NEAR(p.x, 30 + 0.01 * src.pts[0].x + k * 0.01 * src.pts[0].y, 1e-9);
        EXPECT_NEAR(p.y, 20 + 1.5 + 0.01 * src.pts[0].y, 1e-9);
    }
    // The top of a 700-unit glyph leans 1.488 points right.
    const Affine m{0.01, 0, k * 0.01, 0.01, 30, 21.5};
    // Seven points up: 0.01 × -700 = -7, so x moves by 7 × 0.2126 = 1.488 and y becomes 21.5 - 7 =
    // 14.5.
    EXPECT_NEAR(m.apply({0, -700}).x, 31.488, 1e-3);
    EXPECT_NEAR(m.apply({0, -700}).y, 14.5, 1e-12);
}

TEST(BuildLine, BoundsGrowByTheStrokeWeight) {
    const auto plain = built(*story({line(word("o", 10), 20)}, {style("Red", "[None]", 2)}));
    const auto stroked = built(*story({line(word("o", 10), 20)}, {style("Red", "Blue", 2)}));
    ASSERT_TRUE(plain.bounds && stroked.bounds);
    // The bounds grow by the full weight on each side, not by half of it.
    EXPECT_TRUE(near(*stroked.bounds, plain.bounds->inflate(2, 2)));
    EXPECT_TRUE(near(*plain.bounds, plain.paths[0].second.bounding_box()));
}

TEST(GlyphCache, OneBuildPerFramePerComposition) {
    GlyphCache cache;
    const auto s = story({line(word("Hello", 0), 20), line(word("world", 0), 40)}, {style("Red")});
    const auto a = cache.get(s, s->frames[0]);
    const auto b = cache.get(s, s->frames[0]);
    // Pointers are compared, so equal means the same built object, not merely equal glyphs.
    EXPECT_EQ(a, b) << "built once";
    ASSERT_EQ(a->lines.size(), 2u);
    EXPECT_GE(a->cost,
              (a->lines[0]->paths[0].second.size() + a->lines[1]->paths[0].second.size()) * sizeof(geom::PathEl))
        << "the paths' bytes at least";
    EXPECT_GT(cache.lines_bytes(), 0u);
    // The total has two parts: the built glyphs' cost and the bytes of the composed lines the
    // entries keep alive.
    EXPECT_EQ(cache.total(), a->cost + cache.lines_bytes());

    // Recomposed within one render (a parent page's frame per page name): both stay, the copy
    // (which shares the frame's lines) with the same glyphs.
    const auto again = std::make_shared<compose::ComposedStory>(*s);
    const auto c = cache.get(again, again->frames[0]);
    EXPECT_EQ(a, c);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.contains(s.get(), s->frames[0].item));
    // Taken while two entries share the lines; it must be the same when one entry is left.
    const std::size_t one = cache.lines_bytes();

    // Recomposed in a later render (typing): the new one replaces those no longer drawn, and the
    // compositions they kept are no longer counted.
    ++cache.stamp;
    const auto typed = std::make_shared<compose::ComposedStory>(*s);
    cache.get(typed, typed->frames[0]);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.contains(s.get(), s->frames[0].item));
    EXPECT_FALSE(cache.contains(again.get(), again->frames[0].item));
    EXPECT_TRUE(cache.contains(typed.get(), typed->frames[0].item));
    EXPECT_EQ(cache.lines_bytes(), one) << "the shared lines held and counted once";
    EXPECT_EQ(cache.total(), a->cost + cache.lines_bytes());

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.total(), 0u);
}

TEST(GlyphCache, ANewCompositionBuildsOnlyTheLinesItChanged) {
    GlyphCache cache;
    const auto s = story({line(word("Hello", 0), 20), line(word("world", 0), 40)}, {underlined()});
    const auto a = cache.get(s, s->frames[0]);

    // The second line set again (typed into), the first taken as it was.
    ++cache.stamp;
    auto typed = std::make_shared<compose::ComposedStory>(*s);
    std::vector<compose::Line> lines(s->frames[0].lines.begin(), s->frames[0].lines.end());
    // Replaces just the second line; the first is copied as it was, so its built glyphs can be
    // handed over.
    lines[1] = line(word("worlds", 0), 40);
    typed->frames[0].lines = compose::FrameLines(lines);
    const auto b = cache.get(typed, typed->frames[0]);
    ASSERT_EQ(b->lines.size(), 2u);
    EXPECT_EQ(b->lines[0], a->lines[0]) << "the unchanged line's glyphs are shared";
    EXPECT_NE(b->lines[1], a->lines[1]);
    EXPECT_EQ(b->lines[1]->paths[0].second.size(), built(*typed, 1).paths[0].second.size());
    EXPECT_EQ(cache.size(), 1u) << "the new entry replaced the old";

    // The same glyphs one line lower, or read through a changed run style: built again.
    ++cache.stamp;
    auto moved = std::make_shared<compose::ComposedStory>(*typed);
    lines = {typed->frames[0].lines[0], typed->frames[0].lines[1]};
    // Built paths hold absolute positions, so a new baseline, 20 to 25, makes the old ones wrong
    // though the glyphs are the same.
    lines[0].baseline = 25;
    moved->frames[0].lines = compose::FrameLines(lines);
    const auto c = cache.get(moved, moved->frames[0]);
    EXPECT_NE(c->lines[0], b->lines[0]);
    EXPECT_EQ(c->lines[1], b->lines[1]);
    ASSERT_TRUE(c->lines[0]->bounds && b->lines[0]->bounds);
    EXPECT_DOUBLE_EQ(c->lines[0]->bounds->y0, b->lines[0]->bounds->y0 + 5);

    ++cache.stamp;
    auto plain = std::make_shared<compose::ComposedStory>(*moved);
    // Lines refer to styles by index, so a changed list alters what they look like while the lines
    // themselves stay identical. Reuse therefore has to compare the styles as well as the lines.
    plain->styles = {style("Red")};
    const auto d = cache.get(plain, plain->frames[0]);
    EXPECT_NE(d, c) << "the frame's lines are shared, its style is not";
    EXPECT_NE(d->lines[1], c->lines[1]);
    EXPECT_TRUE(d->lines[1]->decos.empty()) << "no underline any more";
    EXPECT_FALSE(c->lines[1]->decos.empty());
}

TEST(GlyphCache, CountsSharedLinesOnce) {
    // Two compositions of one story sharing their frame's lines (the second took the first's as
    // they were): the lines' bytes count once.
    GlyphCache cache;
    const auto s = story({line(word("Hello", 0), 20), line(word("world", 0), 40)}, {style("Red")});
    auto other = std::make_shared<compose::ComposedStory>(*s);
    // Composition and frame id both differ, so this is a second entry, and yet its lines must add
    // no bytes.
    other->frames[0].item = doc::ItemId{s->frames[0].item.value + 1};
    cache.get(s, s->frames[0]);
    const std::size_t first = cache.lines_bytes();
    EXPECT_GT(first, 0u);
    cache.get(other, other->frames[0]);
    EXPECT_EQ(cache.lines_bytes(), first);
}

TEST(GlyphCache, AnEntryKeepsItsFrameLinesNotItsComposition) {
    // Two frames drawn from one composition, then one of them from the next (typing): the other's
    // entry lets the first composition go but keeps its glyphs and lines, and a composition that
    // took those lines unchanged takes its glyphs.
    GlyphCache cache;
    auto s = story({line(word("Hello", 0), 20)}, {style("Red")});
    auto two = std::make_shared<compose::ComposedStory>(*s);
    compose::FrameText second = two->frames[0];
    // Own id and own lines, so the two frames get separate entries from one composition.
    second.item = doc::ItemId{s->frames[0].item.value + 1};
    second.lines = compose::FrameLines{line(word("world", 0), 20)};
    two->frames.push_back(second);
    std::shared_ptr<const compose::ComposedStory> first = two;
    const auto drawn = cache.get(first, first->frames[1]);
    cache.get(first, first->frames[0]);
    // A weak pointer does not keep the composition alive, so it can tell whether the cache does.
    std::weak_ptr<const compose::ComposedStory> gone = first;

    ++cache.stamp;
    auto typed = std::make_shared<compose::ComposedStory>(*first);
    typed->frames[0].lines = compose::FrameLines{line(word("Hellos", 0), 20)};
    cache.get(typed, typed->frames[0]);
    // Two handles own the same composition, and both must go before the expiry check means
    // anything.
    first.reset();
    two.reset();
    EXPECT_TRUE(gone.expired()) << "the cache holds no composition";
    EXPECT_EQ(cache.size(), 2u);

    ++cache.stamp;
    auto next = std::make_shared<compose::ComposedStory>(*typed);
    // The second frame's entry was made for a composition that is gone by now, so the match has to
    // come from the lines it kept, not from the composition's address.
    typed.reset();
    EXPECT_EQ(cache.get(next, next->frames[1]), drawn) << "the second frame's lines unchanged: its glyphs";
    auto blue = std::make_shared<compose::ComposedStory>(*next);
    blue->styles = {style("Blue")};
    ++cache.stamp;
    EXPECT_NE(cache.get(blue, blue->frames[1]), drawn) << "its run style changed: built again";
}

TEST(GlyphCache, EvictsTheOldestDownToTheLowMark) {
    constexpr std::size_t MB = std::size_t(1) << 20;
    auto costing = [](std::size_t cost) {
        // Only the cost is filled in, which lets the test reach the eviction bound without
        // building real outlines.
        auto g = std::make_shared<FrameGlyphs>();
        g->cost = cost;
        return std::shared_ptr<const FrameGlyphs>(g);
    };
    std::uint64_t next = 0;
    auto composed = [&] {
        auto c = std::make_shared<compose::ComposedStory>();
        // Each composition gets its own story id, so that one entry does not replace another as a
        // later version of the same frame; they go by age and cost alone.
        c->story = doc::StoryId{++next};
        return std::shared_ptr<const compose::ComposedStory>(c);
    };
    const std::size_t high = GlyphCache::EVICT_ABOVE;
    {
        GlyphCache cache;
        const auto a = composed(), b = composed(), c = composed(), d = composed();
        // In shares of the bound: 1/2 + 1/5 + 1/4 = 0.95 stays below it, and the further 1/10
        // makes 1.05. Dropping the first leaves 0.55, still above the low mark, so one more entry
        // goes.
        cache.insert(a, doc::ItemId{1}, costing(high / 2));
        cache.stamp = 1;
        cache.insert(b, doc::ItemId{1}, costing(high / 5));
        cache.insert(c, doc::ItemId{1}, costing(high / 4));
        cache.stamp = 2;
        EXPECT_LT(cache.total(), high);
        cache.insert(d, doc::ItemId{1}, costing(high / 10));  // past the bound
        EXPECT_LE(cache.total(), GlyphCache::EVICT_TO);
        EXPECT_FALSE(cache.contains(a.get(), doc::ItemId{1})) << "the oldest goes first";
        EXPECT_TRUE(cache.contains(d.get(), doc::ItemId{1}));
        EXPECT_EQ(cache.size(), 2u) << "one of the second oldest is enough";
        // The second and third share a stamp, so either may go; the expected cost follows
        // whichever is left.
        EXPECT_EQ(cache.total() - cache.lines_bytes(),
                  high / 10 + (cache.contains(b.get(), doc::ItemId{1}) ? high / 5 : high / 4));
    }
    {
        GlyphCache cache;
        cache.stamp = 5;
        cache.insert(composed(), doc::ItemId{1}, costing(high - MB));
        // Makes the sum 1 MB more than the bound. Both entries carry stamp 5, so nothing may be
        // evicted, and the bound can be exceeded within one render.
        cache.insert(composed(), doc::ItemId{2}, costing(2 * MB));
        EXPECT_EQ(cache.size(), 2u) << "entries of the current render stay";
        EXPECT_GT(cache.total(), high);
    }
    {
        // Far below the bound, an entry not drawn for `KEEP_RENDERS` renders goes all the same.
        GlyphCache cache;
        const auto once = composed(), kept = composed();
        cache.stamp = 1;
        cache.insert(once, doc::ItemId{1}, costing(MB));
        cache.insert(kept, doc::ItemId{2}, costing(MB));
        // Exactly KEEP_RENDERS after the first insert, the last stamp at which the idle entry
        // stays; one step later it goes. Inserting the other entry is what sets off the check each
        // time.
        cache.stamp = 1 + GlyphCache::KEEP_RENDERS;
        cache.insert(kept, doc::ItemId{2}, costing(MB));
        EXPECT_TRUE(cache.contains(once.get(), doc::ItemId{1})) << "drawn within the span";
        ++cache.stamp;
        cache.insert(kept, doc::ItemId{2}, costing(MB));
        EXPECT_FALSE(cache.contains(once.get(), doc::ItemId{1}));
        EXPECT_EQ(cache.size(), 1u);
        EXPECT_EQ(cache.total(), MB);
    }
}

// ---- overlays

namespace {

// Style 0 is plain and each of styles 1 to 5 has one trait that one overlay looks for, so a mark's
// x tells which style caused it: style i sits at x 10 × i.
compose::ComposedStory overlay_story() {
    compose::ComposedStory s;
    s.story = doc::StoryId{1};
    s.styles = {style("Red"), style("Red"), style("Red"), style("Red"), style("Red"), style("Red")};
    s.styles[1].missing_font = true;
    s.styles[2].custom_spacing = true;
    s.styles[3].inserted = true;
    s.styles[4].xml_tag = "para";
    s.styles[5].condition = "Draft";
    compose::FrameText f;
    f.item = FRAME;
    // One glyph of each style, 10 points apart, 5 wide; line 0 breaks a keep and is loose.
    std::vector<compose::PlacedGlyph> gs;
    for (std::uint32_t i = 0; i < 6; ++i) {
        compose::PlacedGlyph g = glyph(U'a', 10.0 * i, i);
        g.advance = 5;
        gs.push_back(g);
    }
    compose::Line l = line(gs, 20);
    l.keep_violation = true;
    l.spacing = 2;
    // Replaces the value 55 that the last glyph gave, so that the loose-line mark ends at 60
    // rather than where a glyph does.
    l.end_x = 60;
    f.lines.push_back(l);
    s.frames.push_back(f);
    return s;
}

struct Mark {
    Rect box;
    std::array<int, 4> rgba;
};

std::vector<Mark> marks(const doc::Document& d, const RenderOptions& o, const compose::ComposedStory& s,
                        double px = 1) {
    std::vector<Mark> out;
    for (const OverlayMark& m : overlay_marks(d, o, s, s.frames[0], px))
        out.push_back({m.path.bounding_box(), {m.r, m.g, m.b, m.a}});
    return out;
}

}  // namespace

TEST(Overlays, EachInOrderInItsColour) {
    doc::Document d = document();
    d.conditions.push_back(doc::Condition{"Draft", {10, 20, 30}, false});
    const compose::ComposedStory s = overlay_story();
    EXPECT_TRUE(marks(d, {}, s).empty()) << "every option off";

    struct Case {
        bool RenderOptions::*option;
        std::vector<Mark> want;
    };
    // Baseline 20 less ascent 8, and plus descent 3.
    const double top = 12, bottom = 23;
    const Case cases[] = {
        {&RenderOptions::highlight_substituted_fonts, {{{10, top, 15, bottom}, {255, 166, 214, 255}}}},
        {&RenderOptions::highlight_keeps, {{{0, top, 100, bottom}, {255, 236, 120, 255}}}},
        {&RenderOptions::highlight_hj, {{{0, top, 60, bottom}, {255, 234, 112, 255}}}},
        {&RenderOptions::highlight_custom_tracking, {{{20, top, 25, bottom}, {176, 236, 176, 255}}}},
        {&RenderOptions::show_added_text, {{{30, top, 35, bottom}, {120, 190, 255, 110}}}},
        {&RenderOptions::show_conditions, {{{50, 20 + 1.8, 55, 20 + 1.8 + 2}, {10, 20, 30, 255}}}},
    };
    RenderOptions all;
    std::vector<Mark> expected;
    for (const Case& c : cases) {
        RenderOptions o;
        o.*(c.option) = true;
        all.*(c.option) = true;
        const auto got = marks(d, o, s);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(near(got[i].box, c.want[i].box, 1e-9)) << i;
            EXPECT_EQ(got[i].rgba, c.want[i].rgba);
        }
    }
    // All at once: the fixed order, tag brackets between custom tracking and added text.
    all.show_tag_markers = true;
    const auto got = marks(d, all, s);
    std::vector<std::array<int, 4>> colours;
    // Neighbouring marks of one colour are folded, since the tag brackets alone add several
    // rectangles.
    for (const Mark& m : got)
        if (colours.empty() || colours.back() != m.rgba) colours.push_back(m.rgba);
    const std::vector<std::array<int, 4>> order = {{255, 166, 214, 255}, {255, 236, 120, 255}, {255, 234, 112, 255},
                                                   {176, 236, 176, 255}, {100, 100, 220, 255}, {120, 190, 255, 110},
                                                   {10, 20, 30, 255}};
    EXPECT_EQ(colours, order);
}

TEST(Overlays, HjLevelsAndWidths) {
    doc::Document d = document();
    RenderOptions o;
    o.highlight_hj = true;
    // Levels 3 and 7 share one colour. The last row ends left of the line's start at 0, and the
    // mark still gets 1 point of width.
    const std::tuple<std::uint8_t, double, std::array<int, 4>, double> cases[] = {
        {1, 50, {255, 246, 176, 255}, 50},
        {3, 50, {255, 216, 48, 255}, 50},
        {7, 50, {255, 216, 48, 255}, 50},
        {1, -5, {255, 246, 176, 255}, 1},  // at least 1 point wide
    };
    for (const auto& [level, end, colour, x1] : cases) {
        compose::ComposedStory s = overlay_story();
        s.frames[0].lines.edit()[0].spacing = level;
        s.frames[0].lines.edit()[0].end_x = end;
        const auto got = marks(d, o, s);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rgba, colour) << int(level);
        EXPECT_DOUBLE_EQ(got[0].box.x1, x1);
    }
    compose::ComposedStory tight = overlay_story();
    tight.frames[0].lines.edit()[0].spacing = 0;
    EXPECT_TRUE(marks(d, o, tight).empty());
}

TEST(Overlays, TagBrackets) {
    doc::Document d = document();
    d.xml.mut().tags.push_back(doc::XmlTag{"head", {200, 10, 10}});
    RenderOptions o;
    o.show_tag_markers = true;
    compose::ComposedStory s = overlay_story();
    s.styles.push_back(style("Red"));
    s.styles.back().xml_tag = "head";
    // Glyphs: [para, para, (no text, untagged), para] [head] untagged.
    std::vector<compose::PlacedGlyph> gs;
    // Indices 4 and 6 carry the tags para and head. At 10 points each, the para run spans 0 to 40
    // and the head run 40 to 50.
    const std::uint32_t styles[] = {4, 4, 0, 4, 6, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        compose::PlacedGlyph g = glyph(U'a', 10.0 * i, styles[i]);
        g.advance = 10;
        // No text and no tag of its own, yet it must not split the run around it.
        if (i == 2) g.byte_len = 0;
        gs.push_back(g);
    }
    s.frames[0].lines = {line(gs, 20)};
    for (const double scale : {4.0, 0.5}) {
        const double px = 1 / scale;
        const auto got = marks(d, o, s, px);
        ASSERT_EQ(got.size(), 12u) << "two runs, six rectangles each";
        // Stroke thickness is one pixel but at least 0.3 points, and the arms are 2.5 pixels long:
        // scale 4 gives 0.3 and 0.625, scale 0.5 gives 2 and 5. Each bracket is a stem and two
        // arms, so index 3 is the closing stem and 6 the next opening one.
        const double t = std::max(px, 0.3), w = 2.5 * px;
        EXPECT_TRUE(near(got[0].box, {-t / 2, 12, t / 2, 23})) << scale;
        EXPECT_TRUE(near(got[1].box, {0, 12, w, 12 + t})) << scale;
        EXPECT_TRUE(near(got[3].box, {40 - t / 2, 12, 40 + t / 2, 23})) << "the glyph without text does not break";
        EXPECT_TRUE(near(got[6].box, {40 - t / 2, 12, 40 + t / 2, 23})) << "the next run opens where this one closes";
        EXPECT_EQ(got[0].rgba, (std::array<int, 4>{100, 100, 220, 255})) << "unknown tag";
        EXPECT_EQ(got[6].rgba, (std::array<int, 4>{200, 10, 10, 255}));
    }
    EXPECT_NEAR(marks(d, o, s, 0.25)[1].box.height(), 0.3, 1e-12);
    EXPECT_NEAR(marks(d, o, s, 0.25)[1].box.width(), 0.625, 1e-12);
    EXPECT_NEAR(marks(d, o, s, 2)[1].box.height(), 2, 1e-12);
    EXPECT_NEAR(marks(d, o, s, 2)[1].box.width(), 5, 1e-12);
}

TEST(Overlays, EditorialNoteFlags) {
    doc::Document d = document();
    auto st = std::make_shared<doc::Story>();
    // The literal is split because c is a hex digit and would otherwise be read as part of the
    // escape before it. The mark takes bytes 2 to 4 of the text.
    st->text =
        "ab\xEE\x80\x90"
        "c";
    st->editorial.push_back(std::make_shared<doc::EditorialNote>());
    d.stories[doc::StoryId{1}] = st;
    RenderOptions o;
    o.show_note_anchors = true;
    o.show_added_text = true;
    compose::ComposedStory s = overlay_story();
    // Style 3 is marked as inserted, so with added text on this glyph would also get a box if it
    // had any width.
    compose::PlacedGlyph mark = glyph(U'a', 30, 3, 10, 2);  // a zero-width glyph at the mark
    mark.advance = 0;
    // An offset of 1000 lies past the 6 bytes of text and has to be rejected before the text is
    // read there.
    compose::PlacedGlyph late = glyph(U'a', 40, 0, 10, 1000);  // beyond the text
    compose::PlacedGlyph inside = glyph(U'a', 50, 0, 10, 3);   // inside the mark's bytes
    s.frames[0].lines = {line({mark, late, inside}, 20)};
    const auto got = marks(d, o, s);
    ASSERT_EQ(got.size(), 2u) << "no box for the zero-width glyph, one flag";
    EXPECT_EQ(got[0].rgba, (std::array<int, 4>{232, 160, 32, 255}));
    // The wide part spans y 12 to 15.6 and the narrow one 15.2 to 21.5, so the two overlap and the
    // narrow one passes the baseline.
    EXPECT_TRUE(near(got[0].box, {30 - 2, 12, 30 + 2, 20 - 0.55 * 8}));
    EXPECT_TRUE(near(got[1].box, {30 - 0.24, 20 - 4.8, 30 + 0.24, 21.5}));

    // The document shares this story, so the change reaches it; the mark is still in the text but
    // has no note to stand for.
    st->editorial.clear();
    EXPECT_TRUE(marks(d, o, s).empty()) << "a story without notes has no flags";
}

// ---- drawing

namespace {

// The outlines of `glyphs` on a baseline, filled by hand.
Rendered by_hand(std::uint16_t w, std::uint16_t h, double scale, const std::vector<compose::PlacedGlyph>& glyphs,
                 double baseline, raster::Rgba colour) {
    // All glyphs go into one path filled once, as the renderer does per style, so that edges where
    // glyphs touch blend alike and the buffers can match exactly.
    raster::Context ctx(w, h, 0);
    geom::BezPath all;
    for (const auto& g : glyphs) {
        const auto& o = *fonts::FontDb::global().outline(*g.face, g.glyph_id);
        const Affine m{g.scale_x, 0, 0, g.scale_y, g.x, baseline + g.y};
        for (const auto& el : o.elements) {
            auto p = [&](int i) { return m.apply({el.pts[i].x, el.pts[i].y}); };
            switch (el.kind) {
                case fonts::PathEl::Kind::MoveTo: all.move_to(p(0)); break;
                case fonts::PathEl::Kind::LineTo: all.line_to(p(0)); break;
                case fonts::PathEl::Kind::QuadTo: all.quad_to(p(0), p(1)); break;
                case fonts::PathEl::Kind::CurveTo: all.curve_to(p(0), p(1), p(2)); break;
                case fonts::PathEl::Kind::ClosePath: all.close_path(); break;
            }
        }
    }
    ctx.set_transform(Affine::scale(scale));
    ctx.set_paint(colour);
    ctx.fill_path(all);
    return pixels(ctx);
}

}  // namespace

TEST(DrawText, GlyphsMatchTheirOutlines) {
    Canvas c;
    c.w = 200, c.h = 60, c.scale = 2;
    const auto gs = word("Quick", 5, 0, 12);
    const auto s = story({line(gs, 20)}, {style("Red")});
    const Rendered got = c.text(s);
    EXPECT_EQ(got.pixels, by_hand(200, 60, 2, gs, 20, {1, 0, 0, 1}).pixels);
    EXPECT_FALSE(blank(got));
    EXPECT_EQ(c.renderer.glyph_cache().size(), 1u);

    // A singular transform draws nothing, decorations included.
    auto decorated = story({line(gs, 20)}, {style("Red")});
    decorated->frames[0].decos.push_back({"Blue", 0, 0, 50, 50, 1});
    EXPECT_TRUE(blank(c.text(decorated, Affine::scale_non_uniform(1, 0))));
    // Not exactly singular, but the determinant is about 1e-14 and counts as zero.
    EXPECT_TRUE(blank(c.text(decorated, Affine::scale(1e-7))));
}

TEST(DrawText, FillsAndStrokesPerRunStyle) {
    Canvas c;
    c.w = 120, c.h = 40, c.scale = 2;
    const auto gs = word("l", 10, 0, 24);
    // The fill does not resolve; the stroke still draws.
    const Rendered stroked = c.text(story({line(gs, 30)}, {style("Nope", "Blue", 1)}));
    bool blue = false, other = false;
    // Edge pixels are partly transparent, so the test asks for no red and no green instead of an
    // exact blue.
    for (std::size_t i = 0; i < stroked.pixels.size(); i += 4) {
        if (!stroked.pixels[i + 3]) continue;
        (stroked.pixels[i] == 0 && stroked.pixels[i + 1] == 0 ? blue : other) = true;
    }
    EXPECT_TRUE(blue);
    EXPECT_FALSE(other);
    // Neither resolves: nothing.
    EXPECT_TRUE(blank(c.text(story({line(gs, 30)}, {style("Nope", "Nope", 1)}))));
}

TEST(DrawText, OverprintedBlackText) {
    Canvas c;
    c.doc.settings.mut().overprintBlack = true;
    c.opts.overprint_preview = true;
    const auto gs = word("ab", 10, 0, 12);
    auto black = [&](float tint) {
        compose::RunStyle s = style("[Black]");
        s.fill_tint = tint;
        std::size_t pushes = 0;
        c.text(story({line(gs, 30)}, {s}), Affine::identity(), &pushes);
        return pushes;
    };
    // Two glyphs of one style make one path, hence one layer. A tint of 0.99 is no longer full
    // black and gets none.
    EXPECT_EQ(black(1.0f), 1u) << "one multiply layer per filled path";
    EXPECT_EQ(black(0.99f), 0u);
    c.doc.settings.mut().overprintBlack = false;
    EXPECT_EQ(black(1.0f), 0u);
}

TEST(DrawText, Greeking) {
    struct Case {
        double scale, greek_below, end_x;
        bool bar, glyphs;
    };
    const Case cases[] = {
        {0.5, 7, 60, true, false},   // 10 × 0.5 = 5 < 7
        {1, 7, 60, false, true},     // 10 ≥ 7
        {0.5, 0, 60, false, true},   // off
        {0.5, 7, 10, false, false},  // end_x at the first glyph: no bar
    };
    for (const Case& k : cases) {
        Canvas c;
        c.w = c.h = 100;
        c.scale = k.scale;
        c.opts.greek_below = k.greek_below;
        auto gs = word("mmmm", 10, 0, 14);
        // The ascent is 10, the figure in the cases' sums. The glyphs themselves are 14 points,
        // and 14 × 0.5 = 7 would not be below the limit of 7.
        compose::Line l = line(gs, 60, 10, 3);
        l.end_x = k.end_x;
        std::size_t pushes = 0;
        const Rendered img = c.text(story({l}, {style("Red")}), Affine::identity(), &pushes);
        // The bar spans half the ascent above the baseline: y 55..60 in points.
        const Px mid = at(img, std::uint32_t(30 * k.scale), std::uint32_t(57.5 * k.scale));
        const Px above = at(img, std::uint32_t(30 * k.scale), std::uint32_t(52 * k.scale));
        if (k.bar) {
            const Px grey = mid;
            // At scale 0.5 the bar covers y 27.5 to 30, so row 28 is fully inside it and row 26 is
            // clear.
            EXPECT_GT(grey.a, 100) << k.scale;
            EXPECT_LT(grey.a, 150) << "half opaque";
            EXPECT_EQ(grey.r, grey.g);
            EXPECT_EQ(above.a, 0) << "no bar above half the ascent";
        }
        bool red = false;
        for (std::size_t i = 0; i < img.pixels.size(); i += 4) red |= img.pixels[i] > 0 && img.pixels[i + 1] == 0;
        EXPECT_EQ(red, k.glyphs) << k.scale << " " << k.greek_below;
        if (!k.bar && !k.glyphs) {
            EXPECT_TRUE(blank(img));
            EXPECT_EQ(c.renderer.glyph_cache().size(), 0u) << "greeked frames build no outlines";
        }
    }
}

TEST(DrawText, LinesOutsideTheViewAreSkipped) {
    Canvas c;
    c.w = c.h = 100;
    // Line 1 lies far below the view: it is not drawn (its bounds never overlap).
    const auto s = story({line(word("ab", 10), 20), line(word("ab", 10), 500)}, {style("Red")});
    const Rendered img = c.text(s);
    EXPECT_FALSE(blank(img));
    // Baseline 500 moves to 20 and the first line to -460, so what shows is the second line.
    const Rendered shifted = c.text(s, Affine::translate({0, -480}));
    EXPECT_FALSE(blank(shifted)) << "the second line in view";
}

TEST(DrawText, Tables) {
    Canvas c;
    c.w = 40, c.h = 20;
    auto s = story({}, {style("Red")});
    compose::TableFrag t;
    compose::PlacedCell a, b;
    a.fill = "Blue";
    a.rect = {0, 0, 10.3, 10};
    b.fill = "Blue";
    b.rect = {10.3, 0, 20, 10};
    t.cells = {a, b};
    s->frames[0].tables.push_back(t);
    // The shared edge at 10.3 falls inside pixel 10. Blending both cells there with soft edges
    // would give 0.3 + 0.7 × 0.7 = 0.79, an alpha near 201, so cell fills have to meet without
    // partial cover.
    for (const double scale : {1.0, 1.7}) {
        c.scale = scale;
        const Rendered img = c.text(s);
        for (std::uint32_t x = 0; x < std::uint32_t(19 * scale); ++x)
            EXPECT_EQ(at(img, x, 5).a, 255) << "no seam at pixel " << x << " at " << scale;
    }

    // Strokes: dotted weight 1 every 2 points (round dots); dashed [3, 2] butt at any weight.
    c.scale = 4, c.w = 120, c.h = 40;
    auto stroked = [&](doc::StrokeType kind, double weight) {
        auto st = story({}, {});
        compose::TableFrag f;
        f.strokes.push_back({kind, "Red", weight, 1, 1, 5, 20, 5});
        st->frames[0].tables.push_back(f);
        return c.text(st);
    };
    const Rendered dots = stroked(doc::StrokeType::Dotted{}, 1);
    for (double x : {1.0, 3.0, 5.0}) EXPECT_GT(at(dots, std::uint32_t(x * 4), 20).a, 200) << x;
    for (double x : {2.0, 4.0}) EXPECT_EQ(at(dots, std::uint32_t(x * 4), 20).a, 0) << x;
    for (double weight : {1.0, 4.0}) {
        // From x 1 the pattern paints 1 to 4 and leaves 4 to 6. At weight 4 a square cap would
        // reach 2 points further each way and cover both of the empty probes.
        const Rendered dashes = stroked(doc::StrokeType::Dashed{{3, 2}}, weight);
        EXPECT_GT(at(dashes, std::uint32_t(2.5 * 4), 20).a, 200) << weight;
        EXPECT_EQ(at(dashes, std::uint32_t(4.2 * 4), 20).a, 0) << "butt ends at weight " << weight;
        EXPECT_EQ(at(dashes, std::uint32_t(0.5 * 4), 20).a, 0) << "no square cap before the start";
    }
}

TEST(DrawText, CellsNotesAndObjects) {
    Canvas c;
    c.w = c.h = 100;
    const auto inner = story({line(word("x", 0, 0, 20), 15)}, {style("Red")});
    // A graphic cell never draws its text; a text cell whose story has no frames draws nothing.
    auto s = story({}, {});
    compose::TableFrag t;
    compose::PlacedCell graphic, text, empty;
    graphic.graphic = doc::Graphic{};
    graphic.composed = inner;
    graphic.content = graphic.rect = {0, 0, 30, 30};
    text.composed = inner;
    text.origin = {50, 50};
    // No first frame to draw, so the cell must be skipped.
    empty.composed = std::make_shared<compose::ComposedStory>();
    t.cells = {graphic, text, empty};
    s->frames[0].tables.push_back(t);
    Rendered img = c.text(s);
    bool left = false, right = false;
    // The graphic cell's area fits in the top left 40 × 40 pixels, and the text cell's origin at
    // 50 lies beyond them, so any pixel belongs to one of the two.
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 100; ++x)
            if (at(img, x, y).a) (x < 40 && y < 40 ? left : right) = true;
    EXPECT_FALSE(left) << "the graphic cell's text";
    EXPECT_TRUE(right);

    // Footnotes at their origin.
    auto noted = story({}, {});
    compose::PlacedNote note;
    note.composed = inner;
    note.origin = {50, 50};
    noted->frames[0].notes.push_back(note);
    img = c.text(noted);
    EXPECT_TRUE(!blank(img));

    // Anchored objects: drawn from the document's story; beyond its list or without it, skipped.
    auto st = std::make_shared<doc::Story>();
    auto obj = std::make_shared<doc::AnchoredObject>(doc::AnchoredObject::default_());
    obj->item = rect_item(90, {0, 0, 10, 10}, "Green");
    st->objects.push_back(obj);
    c.doc.stories[doc::StoryId{1}] = st;
    // Its story id defaults to 1, the key under which the document's story was stored, and that is
    // how the object list is found.
    auto anchored = story({}, {});
    compose::PlacedObject placed;
    placed.x = 20, placed.y = 30;
    anchored->frames[0].objects = {placed};
    img = c.text(anchored);
    EXPECT_EQ(at(img, 25, 35), (Px{0, 255, 0, 255}));
    EXPECT_EQ(at(img, 5, 5).a, 0);
    anchored->frames[0].objects[0].object = 1;
    EXPECT_TRUE(blank(c.text(anchored)));
    anchored->frames[0].objects[0].object = 0;
    c.doc.stories.clear();
    EXPECT_TRUE(blank(c.text(anchored)));
}

TEST(DrawText, DeepNestingOnADefaultStack) {
    // A table nested 40 deep, each cell holding the next table, drawn on a fresh thread.
    const auto leaf = story({line(word("x", 0, 0, 20), 15)}, {style("Red")});
    std::shared_ptr<const compose::ComposedStory> s = leaf;
    // Each level moves its content by half a point, 40 levels by 20, so the leaf still lands
    // inside the 100-pixel canvas.
    for (int i = 0; i < 40; ++i) {
        auto outer = story({}, {});
        compose::TableFrag t;
        compose::PlacedCell cell;
        cell.composed = s;
        cell.origin = {0.5, 0.5};
        t.cells.push_back(cell);
        outer->frames[0].tables.push_back(t);
        s = outer;
    }
    bool drawn = false;
    // A new thread often has less stack than the main one, so deep recursion shows here first. The
    // join comes before the flag is read.
    std::thread([&] {
        Canvas c;
        drawn = !blank(c.text(s));
    }).join();
    EXPECT_TRUE(drawn);
}

}  // namespace text_test
