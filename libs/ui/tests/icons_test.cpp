// Drawn icons: the geometry of the icons whose drawing is fixed, recorded and compared with
// stored values to 1/64 point; the grid's scaling and centring; the fallback square; and every
// icon name the tool catalogue uses resolving to a drawing.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "tools/catalog.h"
#include "support/driver.h"
#include "tools/tool.h"
#include "ui/icons.h"
#include "ui/kit/gl.h"
#include "ui/kit/layout.h"
#include "ui/kit/text.h"
#include "ui/menus/panels.h"

namespace icons_test {

namespace kit = brivane::ui::kit;
namespace icons = brivane::ui::icons;
using kit::Rgba;
using kit::Vec2;
using Rec = kit::RecordingPainter;

// The bound is inclusive: a difference of exactly 1/64 still passes. It applies to lengths and
// positions only, while colours and flags are compared exactly.
constexpr float TOLERANCE = 1.0f / 64;
// Red, green and blue all differ, so a drawing that swaps two channels fails the colour
// comparison.
constexpr Rgba INK{200, 100, 50, 255};

// A NaN on either side makes the comparison false, so a broken coordinate can't pass as near.
bool near(float a, float b) { return std::abs(a - b) <= TOLERANCE; }
bool near(Vec2 a, Vec2 b) { return near(a.x, b.x) && near(a.y, b.y); }
bool near(const kit::Rect& a, const kit::Rect& b) {
    return near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1);
}
// Order counts: the same outline started from another corner is not near. The size check comes
// first because the loop indexes b by the length of a.
bool near(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i])) return false;
    return true;
}

// Compares two recorded calls of the same kind field by field. The index check has to come first:
// once the kinds agree, each std::get on want names the alternative it holds and can't throw.
bool near(const Rec::Call& got, const Rec::Call& want) {
    if (got.index() != want.index()) return false;
    if (auto* g = std::get_if<Rec::Polyline>(&got)) {
        const auto& w = std::get<Rec::Polyline>(want);
        return near(g->points, w.points) && g->closed == w.closed && near(g->width, w.width) && g->colour == w.colour;
    }
    if (auto* g = std::get_if<Rec::ConvexFill>(&got)) {
        const auto& w = std::get<Rec::ConvexFill>(want);
        return near(g->polygon, w.polygon) && g->colour == w.colour;
    }
    // The width matters only for an outlined circle. For a filled one it is skipped, so the 1
    // written in the expected filled circles is just a filler.
    if (auto* g = std::get_if<Rec::Circle>(&got)) {
        const auto& w = std::get<Rec::Circle>(want);
        return near(g->centre, w.centre) && near(g->radius, w.radius) && g->colour == w.colour &&
               g->filled == w.filled && (g->filled || near(g->width, w.width));
    }
    if (auto* g = std::get_if<Rec::RectFill>(&got)) {
        const auto& w = std::get<Rec::RectFill>(want);
        return near(g->r, w.r) && g->colour == w.colour;
    }
    if (auto* g = std::get_if<Rec::RectStroke>(&got)) {
        const auto& w = std::get<Rec::RectStroke>(want);
        return near(g->r, w.r) && near(g->width, w.width) && g->colour == w.colour;
    }
    // Kinds of call without a branch above are compared exactly, with no tolerance.
    return got == want;
}

// Grid points mapped onto the rectangle (10, 10)–(50, 50): two points a grid unit.
Vec2 g(float x, float y) { return {10 + 2 * x, 10 + 2 * y}; }
// Takes two opposite corners in grid units: gr(5, 9, 15, 17) becomes (20, 28)–(40, 44).
kit::Rect gr(float x0, float y0, float x1, float y1) {
    const Vec2 a = g(x0, y0), b = g(x1, y1);
    return {a.x, a.y, b.x, b.y};
}
// 40 points a side over a grid of 20 units gives the factor 2 and the offset 10 written into g.
// Changing this rectangle means changing g and the expected stroke widths too.
constexpr kit::Rect TARGET{10, 10, 50, 50};

// Each call paints on a new painter, so the result holds this icon's calls alone, in drawing
// order.
std::vector<Rec::Call> record(std::string_view name, kit::Rect rect = TARGET, Rgba ink = INK) {
    Rec p;
    icons::paint(p, rect, name, ink);
    return p.calls;
}

// A wrong count ends this function only, before the loop could index past want; the calling test
// goes on with its next icon.
void expect_calls(std::string_view name, const std::vector<Rec::Call>& want) {
    const auto got = record(name);
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(near(got[i], want[i])) << name << ": call " << i;
}

// The four calls shared by the pen icons. Only the strokes depend on w; the dot's radius of 2.2 is
// already in points, 1.1 grid units.
std::vector<Rec::Call> nib(float w) {
    return {
        Rec::Polyline{{g(10, 2.5f), g(14.5f, 11), g(12, 15), g(8, 15), g(5.5f, 11)}, true, w, INK},
        Rec::Polyline{{g(10, 2.5f), g(10, 9.5f)}, false, w, INK},
        Rec::Circle{g(10, 10.5f), 2.2f, INK, true, 1},
        Rec::Polyline{{g(8, 15), g(8, 18), g(12, 18), g(12, 15)}, false, w, INK},
    };
}

TEST(Icons, FixedGeometryRecorded) {
    const float w = 2.6f;  // 1.3 grid units at two points a unit
    {
        // The list grows as the block goes on, so the order of the checks matters: four calls for
        // the plain pen, a horizontal bar added for delete, then a vertical one that turns the bar
        // into a plus for add.
        auto want = nib(w);
        expect_calls("tool-pen", want);
        expect_calls("tool-anchor", want);
        want.push_back(Rec::Polyline{{g(15, 3), g(19, 3)}, false, w, INK});
        expect_calls("tool-pen-delete", want);
        want.push_back(Rec::Polyline{{g(17, 1), g(17, 5)}, false, w, INK});
        expect_calls("tool-pen-add", want);
    }
    expect_calls("eye", {
                            Rec::Polyline{{g(2, 10), g(6, 6), g(10, 5), g(14, 6), g(18, 10), g(14, 14), g(10, 15), g(6, 14)},
                                          true, w, INK},
                            Rec::Circle{g(10, 10), 5, INK, true, 1},
                        });
    expect_calls("lock", {
                             Rec::RectFill{gr(5, 9, 15, 17), INK, 0},
                             Rec::Polyline{{g(7, 9), g(7, 6), g(8.5f, 4), g(11.5f, 4), g(13, 6), g(13, 9)}, false, w, INK},
                         });
    // The red stroke stays red whatever the caller's colour.
    expect_calls("none", {
                             Rec::RectStroke{gr(3, 3, 17, 17), w, INK, 0},
                             Rec::Polyline{{g(3, 17), g(17, 3)}, false, 3.2f, Rgba{0xe6, 0x28, 0x28, 255}},
                         });
    // The order is the painting order: the back square is filled and outlined first, then the
    // front one covers their overlap from 8 to 12. Strokes here are 1.2 grid units wide, not 1.3.
    expect_calls("default-colors", {
                                       Rec::RectFill{gr(8, 8, 19, 19), Rgba{0, 0, 0, 255}, 0},
                                       Rec::RectFill{gr(11, 11, 16, 16), Rgba{0x53, 0x53, 0x53, 255}, 0},
                                       Rec::RectStroke{gr(8, 8, 19, 19), 2.4f, INK, 0},
                                       Rec::RectFill{gr(1, 1, 12, 12), Rgba{255, 255, 255, 255}, 0},
                                       Rec::Polyline{{g(1, 12), g(12, 1)}, false, 2.4f, Rgba{0xe6, 0x1e, 0x1e, 255}},
                                       Rec::RectStroke{gr(1, 1, 12, 12), 2.4f, INK, 0},
                                   });
}

TEST(Icons, GradientBandsScaleTheColour) {
    const auto calls = record("tool-gradient");
    // Six bands and the outline. It must stop the test on failure, as the lines below index up to
    // calls[6].
    ASSERT_EQ(calls.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        const auto& band = std::get<Rec::RectFill>(calls[static_cast<std::size_t>(i)]);
        // The factor rises from about 0.141 in the first band to about 0.965 in the last. INK's
        // red of 200 thus becomes 28 in band 0 and 193 in band 5.
        const double f = (30.0 + 35.0 * i) / 255.0 * 1.2;
        // Alpha is scaled like the other channels: 255 becomes 36 in band 0. The cap is a long
        // because std::lround returns one and std::min needs both arguments of one type.
        const auto ch = [&](int v) { return static_cast<std::uint8_t>(std::min(255L, std::lround(v * f))); };
        EXPECT_EQ(band.colour, (Rgba{ch(INK.r), ch(INK.g), ch(INK.b), ch(INK.a)})) << i;
        EXPECT_TRUE(near(band.r, gr(3 + 2.33f * i, 4, 3 + 2.33f * (i + 1), 16))) << i;
    }
    // The last band ends at 16.98, short of the outline's edge.
    EXPECT_TRUE(near(std::get<Rec::RectFill>(calls[5]).r.x1, g(16.98f, 0).x));
    // The outline comes last, so it lies over the bands. Its right edge is at 44 points and the
    // last band stops at 43.96, a gap wider than the tolerance.
    EXPECT_TRUE(near(calls[6], Rec::RectStroke{gr(3, 4, 17, 16), 2.6f, INK, 0}));
}

TEST(Icons, FallbackSquareForUnknownNames) {
    const std::vector<Rec::Call> square{Rec::RectStroke{gr(4, 4, 16, 16), 2.6f, INK, 0}};
    // Names match exactly: a capital or a trailing space is enough to miss. The empty, one-letter
    // and 32-letter names fall outside the lengths of 2 to 23 that real names have.
    for (std::string_view name : {"", "x", "Tool-Pen", "tool-pen ", "no-such-icon", "tool-selection-and-more-too-long"}) {
        const auto calls = record(name);
        ASSERT_EQ(calls.size(), 1u) << '"' << name << '"';
        EXPECT_TRUE(near(calls[0], square[0])) << '"' << name << '"';
        EXPECT_FALSE(icons::has_icon(name));
    }
}

TEST(Icons, GridScalesToTheShorterSideAndCentres) {
    // 40 × 20: drawn at 20 × 20, centred horizontally.
    const auto wide = record("tool-line", {0, 0, 40, 20});
    // The scale is 20 / 20 = 1, so the stroke is 1.3 wide, and (40 - 20) / 2 = 10 is added to x:
    // grid point (4, 16) lands on (14, 16).
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_TRUE(near(wide[0], Rec::Polyline{{{14, 16}, {26, 4}}, false, 1.3f, INK}));
    // A rectangle without size draws no stroke.
    EXPECT_TRUE(record("tool-line", {5, 5, 5, 5}).empty());
}

// Glyph textures for the icons that hold text, for the length of a test.
struct GlyphStore {
    // The text context keeps only a pointer to this store. The destructor's body runs before
    // members are destroyed, so the pointer is cleared while the store still exists.
    kit::FakeTextureStore store;
    GlyphStore() { kit::text_context().set_texture_store(&store); }
    // Sets null, not the store that was there before, so two of these must not be nested: the end
    // of the inner one would leave the outer without a store.
    ~GlyphStore() { kit::text_context().set_texture_store(nullptr); }
};

TEST(Icons, EveryNameResolvesAndDraws) {
    // Must exist before the first record below, since icons that hold text need a texture store to
    // draw.
    GlyphStore glyphs;
    const auto all = icons::names();
    // Adding or removing an icon means changing this number.
    EXPECT_EQ(all.size(), 168u);
    // A set drops duplicates, so equal sizes prove that no name is listed twice.
    EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), all.size());
    const std::vector<Rec::Call> fallback = record("");
    for (std::string_view name : all) {
        EXPECT_TRUE(icons::has_icon(name)) << name;
        EXPECT_GE(name.size(), 2u);
        EXPECT_LE(name.size(), 23u);
        const auto calls = record(name);
        EXPECT_FALSE(calls.empty()) << name;
    }
    // Checks has_icon and not the drawing, because an unknown name still draws the fallback square
    // and would look like a success.
    for (const auto& tool : brivane::tools::catalog()) EXPECT_TRUE(icons::has_icon(tool.icon)) << tool.icon;
    for (const auto& panel : brivane::ui::menus::PANELS) EXPECT_TRUE(icons::has_icon(panel.icon)) << panel.id;
    // Each panel has an icon of its own.
    std::set<std::string_view> panel_icons;
    // insert returns false in second when the icon is already in the set, which names the later of
    // the two panels that share it.
    for (const auto& panel : brivane::ui::menus::PANELS)
        EXPECT_TRUE(panel_icons.insert(panel.icon).second) << panel.id << " shares " << panel.icon;
}

TEST(Icons, ArrowOutlinedOrFilled) {
    Rec p;
    // A 20-point square makes one grid unit one point, so the width is the plain 1.3.
    const icons::Pen pen{p, {0, 0, 20, 20}, INK, 1.3f};
    icons::arrow(pen, true);
    ASSERT_EQ(p.calls.size(), 1u);
    const auto& outline = std::get<Rec::Polyline>(p.calls[0]);
    EXPECT_TRUE(outline.closed);
    EXPECT_EQ(outline.points.size(), 7u);
    // The pen goes on drawing to the same painter; without clearing, the outline's polyline would
    // still be there and fail the loop below.
    p.calls.clear();
    icons::arrow(pen, false);
    ASSERT_FALSE(p.calls.empty());
    for (const auto& c : p.calls) EXPECT_FALSE(std::holds_alternative<Rec::Polyline>(c));
}

TEST(Icons, ButtonSensesClicks) {
    int clicks = 0;
    bool selected = false;
    // The body runs again on every frame and captures by reference, so clicks and selected carry
    // their values from one frame to the next.
    brivane::ui::testing::FrameDriver driver([&] {
        kit::begin_area("##bar", {0, 0, 200, 60});
        ImGui::SetCursorScreenPos(ImVec2(30, 20));
        if (icons::button("tool-pen", selected, "Pen Tool", 24).clicked) {
            ++clicks;
            selected = !selected;
        }
        kit::end_area();
    });
    driver.step(2);
    const kit::WidgetRecord* pen = driver.widget("tool-pen");
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->kind, "iconButton");
    EXPECT_EQ(pen->text, "Pen Tool");
    // The cursor position (30, 20) plus the size of 24 on each side.
    EXPECT_EQ(pen->rect, (kit::Rect{30, 20, 54, 44}));
    EXPECT_FALSE(pen->checked);
    ASSERT_TRUE(driver.click("tool-pen"));
    EXPECT_EQ(clicks, 1);
    // selected flips after the button has been submitted, so the frame of the click still recorded
    // the old state. One more frame submits it as checked.
    driver.step();
    EXPECT_TRUE(driver.widget("tool-pen")->checked);
}

// Every cursor code a canvas tool can ask for has its shape in the kit's set.
TEST(Cursors, EveryCanvasCodeMapsToAShape) {
    namespace code = brivane::tools::cursor;
    using kit::Cursor;
    // Several codes share a shape: PEN and EYEDROPPER show the crosshair, PLACE shows the copy
    // cursor and ROTATE the alias one. A new code needs a row here.
    const std::pair<std::uint8_t, Cursor> table[] = {
        {code::ARROW, Cursor::Default},
        {code::DIRECT, Cursor::Default},
        {code::MOVE, Cursor::Move},
        {code::CROSSHAIR, Cursor::Crosshair},
        {code::RESIZE_EW, Cursor::ResizeHorizontal},
        {code::RESIZE_NS, Cursor::ResizeVertical},
        {code::RESIZE_NWSE, Cursor::ResizeNwSe},
        {code::RESIZE_NESW, Cursor::ResizeNeSw},
        {code::ROTATE, Cursor::Alias},
        {code::PEN, Cursor::Crosshair},
        {code::IBEAM, Cursor::Text},
        {code::HAND_OPEN, Cursor::Grab},
        {code::HAND_CLOSED, Cursor::Grabbing},
        {code::ZOOM_IN, Cursor::ZoomIn},
        {code::ZOOM_OUT, Cursor::ZoomOut},
        {code::EYEDROPPER, Cursor::Crosshair},
        {code::COPY, Cursor::Copy},
        {code::PLACE, Cursor::Copy},
        {code::NOT_ALLOWED, Cursor::NotAllowed},
    };
    // The cast makes a failure print the number; a std::uint8_t would be streamed as a character.
    for (const auto& [number, shape] : table) EXPECT_EQ(kit::tool_cursor(number), shape) << int(number);
    EXPECT_EQ(kit::tool_cursor(19), Cursor::Default);
    // The highest value a std::uint8_t can hold still gets a shape, the default one.
    EXPECT_EQ(kit::tool_cursor(255), Cursor::Default);
}

}  // namespace icons_test
