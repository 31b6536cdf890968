// The painter's geometry: concave and even-odd fills cover exactly their area, dashes follow
// their pattern around corners, and the composites reduce to the primitives they should.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <variant>
#include <vector>

#include "ui/kit/painter.h"

namespace painter_test {

namespace kit = brivane::ui::kit;
using kit::Vec2;
using Recording = kit::RecordingPainter;

double triangle_area(Vec2 a, Vec2 b, Vec2 c) {
    return std::abs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                    (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x)) /
           2;
}

double polygon_area(const std::vector<Vec2>& p) { return std::abs(kit::signed_area2(p)) / 2; }

// The area a recorded mesh covers, summed over its triangles.
double mesh_area(const Recording::Mesh& m) {
    double sum = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3)
        sum += triangle_area(m.vertices[m.indices[i]].at, m.vertices[m.indices[i + 1]].at,
                             m.vertices[m.indices[i + 2]].at);
    return sum;
}

std::vector<Vec2> reversed(std::vector<Vec2> p) { return {p.rbegin(), p.rend()}; }

// A star of `n` points between two radii.
std::vector<Vec2> star(int n, float outer, float inner) {
    std::vector<Vec2> p;
    for (int i = 0; i < 2 * n; ++i) {
        const double a = M_PI * i / n;
        const float r = i % 2 ? inner : outer;
        p.push_back({static_cast<float>(100 + r * std::cos(a)), static_cast<float>(100 + r * std::sin(a))});
    }
    return p;
}

TEST(Painter, ConcaveFillsCoverTheirArea) {
    struct Case {
        const char* name;
        std::vector<Vec2> polygon;
    };
    const std::vector<Vec2> ell = {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 30}, {0, 30}};
    const std::vector<Vec2> comb = {{0, 0}, {50, 0}, {50, 40}, {40, 40}, {40, 10}, {30, 10}, {30, 40},
                                    {20, 40}, {20, 10}, {10, 10}, {10, 40}, {0, 40}};
    const Case cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}},
        {"L", ell},
        {"L clockwise", reversed(ell)},
        {"comb", comb},
        {"star", star(7, 80, 30)},
        {"star reversed", reversed(star(5, 50, 12))},
        // Points on straight runs and repeated points add nothing and lose nothing.
        {"collinear", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 5}}},
        {"arrow", {{0, 10}, {30, 10}, {30, 0}, {50, 20}, {30, 40}, {30, 30}, {0, 30}, {15, 20}}},
    };
    for (const Case& c : cases) {
        Recording painter;
        painter.fill(c.polygon, {255, 0, 0, 255});
        ASSERT_EQ(painter.calls.size(), 1u) << c.name;
        const auto* mesh = std::get_if<Recording::Mesh>(&painter.calls[0]);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(mesh->indices.size() % 3, 0u) << c.name;
        EXPECT_NEAR(mesh_area(*mesh), polygon_area(c.polygon), 1e-3) << c.name;
        for (const kit::Vertex& v : mesh->vertices) EXPECT_EQ(v.colour, (kit::Rgba{255, 0, 0, 255})) << c.name;
    }
    // Fewer than three points draw nothing.
    Recording painter;
    const std::vector<Vec2> two = {{0, 0}, {1, 1}};
    painter.fill(two, {});
    EXPECT_TRUE(painter.calls.empty());
}

TEST(Painter, EvenOddFillsLeaveHolesAndOverlapsOut) {
    using Contours = std::vector<std::vector<Vec2>>;
    const auto square = [](float x, float y, float s) {
        return std::vector<Vec2>{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    };
    struct Case {
        const char* name;
        Contours contours;
        double area;
    };
    const Case cases[] = {
        {"one square", {square(0, 0, 10)}, 100},
        {"square with a hole", {square(0, 0, 10), square(2, 2, 4)}, 100 - 16},
        {"hole wound the same way", {square(0, 0, 10), reversed(square(2, 2, 4))}, 100 - 16},
        {"overlap left out", {square(0, 0, 10), square(5, 5, 10)}, 100 + 100 - 2 * 25},
        {"two parts", {square(0, 0, 10), square(20, 0, 5)}, 125},
        // A bow tie crosses itself: two triangles of 25 each.
        {"bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 50},
        {"star with a hole", {star(5, 50, 20), square(95, 95, 10)}, polygon_area(star(5, 50, 20)) - 100},
    };
    for (const Case& c : cases) {
        Recording painter;
        painter.fill_even_odd(c.contours, {0, 0, 0, 255});
        ASSERT_EQ(painter.calls.size(), 1u) << c.name;
        EXPECT_NEAR(mesh_area(std::get<Recording::Mesh>(painter.calls[0])), c.area, 1e-3) << c.name;
    }
}

TEST(Painter, DashesFollowThePatternAroundCorners) {
    // A 10 × 10 square, 4 on and 2 off, starting 1 point into the pattern: the pattern runs on
    // across corners and a dash that turns one is cut there.
    Recording painter;
    painter.dashed_rect({0, 0, 10, 10}, 1, {255, 255, 255, 255}, {4, 2, 1});
    ASSERT_EQ(painter.calls.size(), 1u);
    const auto& got = std::get<Recording::Segments>(painter.calls[0]);
    const std::vector<kit::Segment> want = {
        {{0, 0}, {3, 0}},   {{5, 0}, {9, 0}},    {{10, 1}, {10, 5}}, {{10, 7}, {10, 10}}, {{10, 10}, {9, 10}},
        {{7, 10}, {3, 10}}, {{1, 10}, {0, 10}}, {{0, 10}, {0, 7}},  {{0, 5}, {0, 1}},
    };
    ASSERT_EQ(got.pieces.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got.pieces[i].a.x, want[i].a.x, 1e-4) << i;
        EXPECT_NEAR(got.pieces[i].a.y, want[i].a.y, 1e-4) << i;
        EXPECT_NEAR(got.pieces[i].b.x, want[i].b.x, 1e-4) << i;
        EXPECT_NEAR(got.pieces[i].b.y, want[i].b.y, 1e-4) << i;
    }

    const auto drawn = [](const std::vector<kit::Segment>& pieces) {
        double sum = 0;
        for (const auto& s : pieces) sum += std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
        return sum;
    };
    const std::vector<Vec2> line = {{0, 0}, {100, 0}};
    struct Case {
        const char* name;
        kit::Dash dash;
        std::size_t pieces;
        double length;
    };
    const Case cases[] = {
        {"plain", {5, 5, 0}, 10, 50},
        {"phase into a gap", {5, 5, 7}, 10, 50},  // 3 off first
        {"negative phase", {5, 5, -8}, 11, 50},   // 3 on first, 2 on at the end
        {"no gaps", {5, 0, 0}, 20, 100},
        {"no dashes", {0, 5, 0}, 0, 0},
        {"no pattern: solid", {0, 0, 0}, 1, 100},
        {"too many dashes: solid", {1e-5f, 1e-5f, 0}, 1, 100},
        {"not a number: solid", {NAN, 2, 0}, 1, 100},
    };
    for (const Case& c : cases) {
        const auto pieces = kit::dash_segments(line, false, c.dash);
        EXPECT_EQ(pieces.size(), c.pieces) << c.name;
        EXPECT_NEAR(drawn(pieces), c.length, 1e-3) << c.name;
    }
}

TEST(Painter, CompositesAndColours) {
    Recording painter(2);
    painter.hairline({0, 0}, {10, 0}, {1, 2, 3, 255});
    painter.rect_inside({0, 0, 20, 10}, 2, {0, 0, 0, 255}, 3);
    painter.rect_inside({0, 0, 3, 3}, 2, {0, 0, 0, 255});  // thicker than half: filled
    painter.shadow({10, 10, 20, 20}, 4, {0, 0, 0, 128}, {1, 2});
    painter.foreground().line({0, 0}, {1, 1}, 1, {});
    ASSERT_EQ(painter.calls.size(), 4u);
    EXPECT_EQ(std::get<Recording::Line>(painter.calls[0]).width, 0.5f);  // one pixel at 2 pixels a point
    EXPECT_EQ(std::get<Recording::RectStroke>(painter.calls[1]),
              (Recording::RectStroke{{1, 1, 19, 9}, 2, {0, 0, 0, 255}, 2}));
    EXPECT_EQ(std::get<Recording::RectFill>(painter.calls[2]).r, (kit::Rect{0, 0, 3, 3}));
    const auto& shadow = std::get<Recording::Mesh>(painter.calls[3]);
    // The shadow covers the offset rectangle grown by the blur; its inside is the full colour.
    EXPECT_NEAR(mesh_area(shadow), 18.0 * 18.0, 1e-3);
    EXPECT_EQ(shadow.vertices[0], (kit::Vertex{{11, 12}, {0, 0, 0, 128}}));
    EXPECT_EQ(shadow.vertices[4].colour.a, 0);
    ASSERT_NE(painter.front(), nullptr);
    EXPECT_EQ(painter.front()->calls.size(), 1u);

    // Premultiplied colours reach ImGui as straight alpha.
    struct Colour {
        kit::Rgba in;
        std::uint32_t out;
    };
    const Colour colours[] = {
        {{255, 0, 186, 255}, 0xFFBA00FFu},
        {{57, 57, 57, 230}, 0xE63F3F3Fu},  // 63, 63, 63 at alpha 230
        {{10, 20, 30, 0}, 0u},
        {{200, 0, 0, 100}, 0x640000FFu},   // an invalid channel above alpha stays at 255
    };
    for (const Colour& c : colours) EXPECT_EQ(kit::straight(c.in), c.out) << int(c.in.r);
}

// Whatever numbers a document holds (a frame at 1e308, a margin of 1e39, NaN), what reaches an
// ImGui draw list is finite and within reach of the screen, and what lies on screen still draws.
TEST(Painter, DrawListsGetOnlyNumbersTheyCanCarry) {
    ImDrawListSharedData shared;
    shared.ClipRectFullscreen = ImVec4(-8192, -8192, 8192, 8192);
    shared.SetCircleTessellationMaxError(0.3f);
    ImDrawList list(&shared);
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImTextureID{});
    kit::DrawListPainter painter(&list, &list, 1);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float huge[] = {1e30f, -1e30f, 3e38f, inf, -inf, nan};
    const kit::Rgba ink{0, 0, 0, 255};
    for (const float v : huge) {
        painter.rect_fill({0, 0, v, v}, ink);
        painter.rect_stroke({-v, 10, v, 20}, 1, ink, v);
        painter.rect_inside({0, 0, v, 5}, 2, ink);
        painter.line({10, 10}, {v, v / 2}, v, ink);
        painter.hairline({v, 0}, {0, v}, ink);
        const std::vector<Vec2> poly{{0, 0}, {v, 0}, {v, v}, {0, 50}};
        painter.polyline(poly, true, 1, ink);
        painter.convex_fill(poly, ink);
        painter.fill(poly, ink);
        painter.dashed(poly, false, 1, ink, {4, 2, 0});
        painter.circle({v, 0}, 3, ink, true);
        painter.circle({5, 5}, v, ink, false, 1);
        painter.shadow({0, 0, v, v}, 4, ink);
        painter.text({v, 0}, ink, "x", 12);
        painter.push_clip({0, 0, v, v});
        painter.pop_clip();
    }
    ASSERT_GT(list.VtxBuffer.Size, 0);
    // Points within 1e7 pixels, widths too: a vertex lies within the one plus half the other.
    for (const ImDrawVert& v : list.VtxBuffer) {
        ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
        EXPECT_LE(std::abs(v.pos.x), 1.51e7f);
        EXPECT_LE(std::abs(v.pos.y), 1.51e7f);
    }
    for (const ImDrawCmd& c : list.CmdBuffer)
        for (const float v : {c.ClipRect.x, c.ClipRect.y, c.ClipRect.z, c.ClipRect.w}) EXPECT_TRUE(std::isfinite(v));

    // On screen nothing moves: a line from the page out to 1e30 keeps its direction.
    ImDrawList one(&shared);
    one._ResetForNewFrame();
    one.PushClipRectFullScreen();
    kit::DrawListPainter line(&one, &one, 1);
    line.line({0, 0}, {1e30f, 1e30f}, 1, ink);
    ASSERT_EQ(one.VtxBuffer.Size, 4);  // a thin line without anti-aliasing: one quad
    for (const ImDrawVert& v : one.VtxBuffer) EXPECT_NEAR(v.pos.x, v.pos.y, 2.0f);
}

}  // namespace painter_test
