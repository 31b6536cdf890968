/*
 * Checks that glyphs of a composed line are moved onto a path: each drawn glyph is turned as a
 * rigid whole about its centre, and the outlines are gathered into one path per style. The helpers
 * build a one-line frame by hand, so that baseline, ascent and advances are known numbers. The
 * expected points come from the same font outlines, sent through an affine map worked out by hand.
 * Results are compared point by point, so both sides must list their points in the same order.
 */
#include "compose/path_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "faces.h"
#include "fonts/fontdb.h"

namespace path_text_test {

using namespace brivane;
using namespace brivane::compose;

namespace {

constexpr double SIZE = 12;

// `ch` has to be a one-byte character, since the byte length is fixed at 1. The scale turns font
// units into points at SIZE, and the advance uses it too, so `x + advance / 2` is the glyph's
// centre on the line.
PlacedGlyph glyph_of(char32_t ch, double x, std::uint32_t style = 0) {
    const auto& face = compose_test::serif();
    const double scale = SIZE / face->units_per_em;
    PlacedGlyph g{.face = fonts::FaceRef::of(face)};
    g.glyph_id = face->glyph_for(ch);
    g.x = x;
    g.advance = face->advance(g.glyph_id) * scale;
    g.scale_x = scale;
    g.scale_y = scale;
    g.byte_len = 1;
    g.style = style;
    return g;
}

// One line of glyphs on baseline 20.
FrameText line_frame(std::vector<PlacedGlyph> glyphs) {
    Line l;
    l.glyphs = LineGlyphs(std::move(glyphs));
    l.baseline = 20;
    l.ascent = 9;
    l.descent = 3;
    FrameText f;
    f.lines.push_back(l);
    return f;
}

// The outline of `g` drawn as an ordinary line does, through `a` after that.
std::vector<geom::Point> points_of(const PlacedGlyph& g, double baseline, const geom::Affine& a) {
    std::vector<geom::Point> out;
    const auto outline = fonts::FontDb::global().outline(*g.face, g.glyph_id);
    for (const auto& el : outline->elements) {
        // The number of points an element holds: two for a quadratic curve, three for a cubic,
        // none for a close, one for a move or a line. The overload below counts the same way, or
        // the two lists would not line up.
        const int n = el.kind == fonts::PathEl::Kind::QuadTo    ? 2
                      : el.kind == fonts::PathEl::Kind::CurveTo ? 3
                      : el.kind == fonts::PathEl::Kind::ClosePath ? 0
                                                                 : 1;
        for (int i = 0; i < n; ++i)
            out.push_back(a.apply({g.x + g.scale_x * el.pts[i].x, baseline + g.y + g.scale_y * el.pts[i].y}));
    }
    return out;
}

std::vector<geom::Point> points_of(const geom::BezPath& p) {
    std::vector<geom::Point> out;
    for (const auto& el : p.elements()) {
        const int n = el.kind == geom::PathElKind::QuadTo    ? 2
                      : el.kind == geom::PathElKind::CurveTo ? 3
                      : el.kind == geom::PathElKind::ClosePath ? 0
                                                              : 1;
        const geom::Point pts[] = {el.p0, el.p1, el.p2};
        for (int i = 0; i < n; ++i) out.push_back(pts[i]);
    }
    return out;
}

void expect_near(const std::vector<geom::Point>& got, const std::vector<geom::Point>& want) {
    // The loop indexes both lists, so a size mismatch has to stop here. ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << i;
    }
}

geom::BezPath polyline(std::initializer_list<geom::Point> pts) {
    geom::BezPath p;
    bool first = true;
    for (geom::Point q : pts) {
        if (first) p.move_to(q);
        else p.line_to(q);
        first = false;
    }
    return p;
}

}  // namespace

TEST(PathGlyphs, StraightPathReproducesTheLine) {
    const PlacedGlyph a = glyph_of(U'A', 0), b = glyph_of(U'b', a.advance);
    const FrameText frame = line_frame({a, b});
    ComposedStory cs;
    // Glyphs refer to their style by index, so the story needs an entry for each index used, here
    // just 0.
    cs.styles.resize(1);
    const doc::PathType type{30, false, doc::PathAlign::Baseline};
    const auto out = path_glyphs(cs, frame, polyline({{0, 0}, {1000, 0}}), type);
    // Both glyphs have style 0 and therefore share one output path, the points of `a` in front of
    // those of `b`.
    ASSERT_EQ(out.size(), 1u);
    // The baseline runs along the path, shifted by `start`.
    const geom::Affine shift = geom::Affine::translate({30, -20});
    auto want = points_of(a, 20, shift);
    const auto wb = points_of(b, 20, shift);
    want.insert(want.end(), wb.begin(), wb.end());
    expect_near(points_of(out[0].second), want);

    // "ascender" hangs the text below the path by the line's ascent.
    const auto hung = path_glyphs(cs, frame, polyline({{0, 0}, {1000, 0}}),
                                  doc::PathType{30, false, doc::PathAlign::Ascender});
    // The baseline at 20 has to land 9 below the path, the line's ascent, and 9 − 20 gives −11.
    const auto wa = points_of(a, 20, geom::Affine::translate({30, -11}));
    const auto ga = points_of(hung[0].second);
    // The result also holds the second glyph, so only the leading points, those of `a`, are
    // compared.
    expect_near(std::vector(ga.begin(), ga.begin() + long(wa.size())), wa);
}

TEST(PathGlyphs, TurnsAtTheGlyphCentre) {
    // The corner is at 100; a glyph from 90 whose centre lies past it stands on the second leg.
    PlacedGlyph g = glyph_of(U'H', 90);
    // Only the advance is overridden, which moves the centre but leaves the outline's size alone.
    // 105 along the path is 5 down the second leg.
    g.advance = 30;  // centre at 105
    const FrameText frame = line_frame({g});
    ComposedStory cs;
    cs.styles.resize(1);
    const auto out =
        path_glyphs(cs, frame, polyline({{0, 0}, {100, 0}, {100, 100}}), doc::PathType{0, false, doc::PathAlign::Baseline});
    ASSERT_EQ(out.size(), 1u);
    // Quarter turn about the path point (100, 5): (u, v) → (100 − v, 5 + u − 15).
    const auto outline = fonts::FontDb::global().outline(*g.face, g.glyph_id);
    // The 15 is half the advance, the distance from the glyph's origin to its centre. The origin
    // itself thus lands at (100, −10), before the corner, because the glyph is not bent around it.
    std::vector<geom::Point> want;
    for (const auto& el : outline->elements) {
        if (el.kind == fonts::PathEl::Kind::ClosePath) continue;
        const int n = el.kind == fonts::PathEl::Kind::QuadTo ? 2 : el.kind == fonts::PathEl::Kind::CurveTo ? 3 : 1;
        for (int i = 0; i < n; ++i)
            want.push_back({100 - g.scale_y * el.pts[i].y, 5 + g.scale_x * el.pts[i].x - 15});
    }
    expect_near(points_of(out[0].second), want);
}

TEST(PathGlyphs, FlipPileUpSkipsAndStyles) {
    PlacedGlyph space = glyph_of(U' ', 0);
    PlacedGlyph hidden = glyph_of(U'x', 5);
    hidden.drawn = false;
    // The styles run 1, 0, 1, so the third glyph has to join the first one's path instead of
    // opening a new entry. The path is only 100 long, which puts the second and third glyphs past
    // its end.
    const PlacedGlyph first = glyph_of(U'o', 10, 1), second = glyph_of(U'o', 500, 0), third = glyph_of(U'o', 900, 1);
    const FrameText frame = line_frame({space, hidden, first, second, third});
    ComposedStory cs;
    cs.styles.resize(2);
    const auto path = polyline({{0, 0}, {100, 0}});
    const auto out = path_glyphs(cs, frame, path, doc::PathType{0, false, doc::PathAlign::Baseline});
    // Styles in first-seen order; the space and the hidden glyph give nothing.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first, 1u);
    EXPECT_EQ(out[1].first, 0u);
    // Past the end the glyphs pile up, centred on the end point.
    const double h = second.advance / 2;
    expect_near(points_of(out[1].second), points_of(second, 20, geom::Affine::translate({100 - 500 - h, -20})));

    // Flipped: from the path's end, turned by π.
    const auto flipped = path_glyphs(cs, frame, path, doc::PathType{0, true, doc::PathAlign::Baseline});
    const double hf = first.x + first.advance / 2;
    // The centre cancels out, so x simply becomes 100 − x: the glyph starting at 10 now starts at
    // 90 and runs back towards 0. The baseline at 20 lands on 0.
    const geom::Affine turn{-1, 0, 0, -1, 100 - hf + hf, 20};  // (x, y) → (100 − hf − (x − hf), −(y − 20))
    const auto got = points_of(flipped[0].second);
    const auto want = points_of(first, 20, turn);
    // The third glyph shares this path and follows the first, so only the first one's points are
    // compared.
    expect_near(std::vector(got.begin(), got.begin() + long(want.size())), want);

    // A path without elements has no place for a glyph, and the result is empty rather than an
    // error.
    EXPECT_TRUE(path_glyphs(cs, frame, geom::BezPath{}, doc::PathType{}).empty());
}

}  // namespace path_text_test
