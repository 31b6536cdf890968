// The kit's services: the response rules over event sequences, per-id memory, texture stores,
// layout arithmetic, the modal layer, and frames driven by widget key.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/driver.h"
#include "ui/app.h"
#include "ui/control.h"
#include "ui/kit/gl.h"
#include "ui/kit/layout.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace kit_services_test {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
using kit::Vec2;

// ---- responses

// One frame of pointer and keyboard, over an item at (0, 0)–(100, 20).
struct Step {
    double time;
    float x, y;
    enum What { Move, Press, Release, SecondaryPress, SecondaryRelease, Enter, FocusOn, FocusOff } what = Move;
};

struct Totals {
    int clicks = 0, doubles = 0, secondary = 0, starts = 0, stops = 0, keys = 0, lost = 0;
    float drag_x = 0;
    bool operator==(const Totals&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Totals& t) {
    return os << "clicks " << t.clicks << " doubles " << t.doubles << " secondary " << t.secondary << " starts "
              << t.starts << " stops " << t.stops << " keys " << t.keys << " lost " << t.lost << " drag " << t.drag_x;
}

Totals run(const std::vector<Step>& steps, input::Modifiers mods = {}, input::Modifiers* seen = nullptr) {
    kit::ItemState state;
    Totals t;
    bool focused = false;
    for (const Step& s : steps) {
        kit::PointerSample in;
        in.time = s.time;
        in.pointer = {s.x, s.y};
        in.hovered = kit::Rect{0, 0, 100, 20}.contains(in.pointer);
        in.modifiers = mods;
        in.pressed[0] = s.what == Step::Press;
        in.released[0] = s.what == Step::Release;
        in.pressed[1] = s.what == Step::SecondaryPress;
        in.released[1] = s.what == Step::SecondaryRelease;
        in.enter = s.what == Step::Enter;
        if (s.what == Step::FocusOn) focused = true;
        if (s.what == Step::FocusOff) focused = false;
        in.focused = focused;
        const kit::Response r = kit::next_response(state, in);
        t.clicks += r.clicked;
        t.doubles += r.double_clicked;
        t.secondary += r.secondary_clicked;
        t.starts += r.drag_started;
        t.stops += r.drag_stopped;
        t.keys += r.key_activated;
        t.lost += r.lost_focus;
        t.drag_x += r.drag_delta.x;
        if (seen && r.clicked) *seen = r.modifiers;
    }
    return t;
}

TEST(KitResponse, RulesOverEventSequences) {
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Totals want;
    };
    const Case cases[] = {
        {"click", {{0, 10, 10, S::Press}, {0.05, 10, 10, S::Release}}, {.clicks = 1}},
        {"within the threshold", {{0, 10, 10, S::Press}, {0.1, 14, 10}, {0.2, 14, 10, S::Release}}, {.clicks = 1}},
        {"a drag is no click",
         {{0, 10, 10, S::Press}, {0.1, 17, 10}, {0.2, 25, 10}, {0.3, 25, 10, S::Release}},
         {.starts = 1, .stops = 1, .drag_x = 15}},
        {"released off the item", {{0, 10, 17, S::Press}, {0.1, 10, 22, S::Release}}, {}},
        {"pressed off the item", {{0, 10, 30, S::Press}, {0.1, 10, 10}, {0.2, 10, 10, S::Release}}, {}},
        {"a long press is still a click", {{0, 10, 10, S::Press}, {3, 10, 10, S::Release}}, {.clicks = 1}},
        {"double click",
         {{0, 10, 10, S::Press}, {0.05, 10, 10, S::Release}, {0.15, 11, 10, S::Press}, {0.2, 11, 10, S::Release}},
         {.clicks = 2, .doubles = 1}},
        {"too slow for a double",
         {{0, 10, 10, S::Press}, {0.05, 10, 10, S::Release}, {0.4, 10, 10, S::Press}, {0.45, 10, 10, S::Release}},
         {.clicks = 2}},
        {"too far for a double",
         {{0, 10, 10, S::Press}, {0.05, 10, 10, S::Release}, {0.1, 20, 10, S::Press}, {0.15, 20, 10, S::Release}},
         {.clicks = 2}},
        {"three quick clicks make one double",
         {{0, 10, 10, S::Press},
          {0.05, 10, 10, S::Release},
          {0.1, 10, 10, S::Press},
          {0.15, 10, 10, S::Release},
          {0.2, 10, 10, S::Press},
          {0.25, 10, 10, S::Release}},
         {.clicks = 3, .doubles = 1}},
        {"secondary", {{0, 10, 10, S::SecondaryPress}, {0.1, 12, 10, S::SecondaryRelease}}, {.secondary = 1}},
        {"secondary dragged away", {{0, 10, 10, S::SecondaryPress}, {0.1, 40, 10, S::SecondaryRelease}}, {}},
        {"Enter on the focused item", {{0, 10, 10, S::FocusOn}, {0.1, 50, 50, S::Enter}}, {.clicks = 1, .keys = 1}},
        {"Enter without focus", {{0, 10, 10, S::Enter}}, {}},
        {"focus lost", {{0, 10, 10, S::FocusOn}, {0.1, 10, 10, S::FocusOff}, {0.2, 10, 10}}, {.lost = 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.want) << c.name;

    // A click keeps its modifiers.
    input::Modifiers ctrl, seen;
    ctrl.ctrl = ctrl.command = true;
    EXPECT_EQ(run({{0, 10, 10, S::Press}, {0.05, 10, 10, S::Release}}, ctrl, &seen).clicks, 1);
    EXPECT_EQ(seen, ctrl);
}

TEST(KitResponse, TooltipsWaitForAStillHover) {
    kit::IdMemory memory;
    const kit::MemoryKey key = kit::pane_key(7);
    EXPECT_FALSE(kit::tooltip_due(memory, key, true, 10.0));
    EXPECT_FALSE(kit::tooltip_due(memory, key, true, 10.3));
    EXPECT_TRUE(kit::tooltip_due(memory, key, true, 10.5));
    EXPECT_FALSE(kit::tooltip_due(memory, key, false, 10.6));  // a break starts the wait again
    EXPECT_FALSE(kit::tooltip_due(memory, key, true, 10.7));
    EXPECT_TRUE(kit::tooltip_due(memory, key, true, 11.2));
}

TEST(KitResponse, CursorShapes) {
    EXPECT_EQ(kit::tool_cursor(0), kit::Cursor::Default);
    EXPECT_EQ(kit::tool_cursor(10), kit::Cursor::Text);
    EXPECT_EQ(kit::tool_cursor(12), kit::Cursor::Grabbing);
    EXPECT_EQ(kit::tool_cursor(18), kit::Cursor::NotAllowed);
    EXPECT_EQ(kit::tool_cursor(19), kit::Cursor::Default);
    EXPECT_EQ(kit::cursor_name(kit::Cursor::ZoomOut), "zoom-out");
    // The six GLFW has need no image; every other shape has one with ink in it.
    for (std::size_t i = 0; i < kit::CURSOR_COUNT; ++i) {
        const auto c = static_cast<kit::Cursor>(i);
        const kit::CursorImage image = kit::cursor_image(c);
        if (i < 6) {
            EXPECT_TRUE(image.rgba.empty()) << kit::cursor_name(c);
            continue;
        }
        ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width * image.height * 4)) << kit::cursor_name(c);
        int opaque = 0;
        for (std::size_t p = 3; p < image.rgba.size(); p += 4) opaque += image.rgba[p] == 255;
        EXPECT_GT(opaque, 20) << kit::cursor_name(c);
    }
}

// ---- memory and textures

TEST(KitMemory, ValuesByIdAndPane) {
    kit::IdMemory memory;
    const kit::MemoryKey a0 = kit::pane_key(42, 0), a1 = kit::pane_key(42, 1);
    EXPECT_NE(a0, a1);
    memory.set(a0, std::string("edit text"));
    memory.set(a1, 2.5);
    EXPECT_EQ(*memory.get<std::string>(a0), "edit text");
    EXPECT_EQ(memory.get<double>(a0), nullptr);  // another type
    EXPECT_EQ(memory.get_or(a1, 0.0), 2.5);
    EXPECT_EQ(memory.get_or(kit::pane_key(43), 7), 7);
    // Text keys: stable, part boundaries count, never a pane key.
    EXPECT_EQ(kit::text_key({"theme", "tokens"}), kit::text_key({"theme", "tokens"}));
    EXPECT_NE(kit::text_key({"ab", "c"}), kit::text_key({"a", "bc"}));
    EXPECT_GE(kit::text_key({"x"}).value, 1ULL << 63);
    EXPECT_LT(kit::pane_key(0xFFFFFFFF, 255).value, 1ULL << 63);

    // Textures leave memory on request and their store deletes them at the next collection.
    kit::FakeTextureStore store;
    const std::vector<std::uint8_t> pixel = {1, 2, 3, 4};
    memory.set(kit::text_key({"logo"}), std::make_shared<kit::GlTexture>(store, 1, 1, pixel));
    memory.set(kit::text_key({"icon"}), std::make_shared<kit::GlTexture>(store, 1, 1, pixel));
    EXPECT_EQ(memory.evict_all<std::shared_ptr<kit::GlTexture>>(), 2u);
    EXPECT_EQ(memory.size(), 3u);
    EXPECT_EQ(store.count(), 2u);
    store.collect();
    EXPECT_EQ(store.count(), 0u);
}

TEST(KitTextures, FakeStore) {
    kit::FakeTextureStore store(64);
    const std::vector<std::uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8};  // two pixels
    kit::GlTexture t(store, 2, 1, bgra, kit::PixelOrder::Bgra, kit::Filter::Nearest);
    ASSERT_TRUE(t);
    const auto* kept = store.find(t.id());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->rgba, (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_EQ(kept->filter, kit::Filter::Nearest);
    EXPECT_TRUE(t.write(1, 0, 1, 1, std::vector<std::uint8_t>{9, 9, 9, 9}));
    EXPECT_EQ(kept->rgba, (std::vector<std::uint8_t>{3, 2, 1, 4, 9, 9, 9, 9}));
    EXPECT_TRUE(t.replace(1, 2, std::vector<std::uint8_t>(8, 0)));
    EXPECT_EQ(t.height(), 2);
    EXPECT_EQ(kept->rgba, std::vector<std::uint8_t>(8, 0));
    // A smaller image in the same texture keeps only its own pixels.
    EXPECT_TRUE(t.replace(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(kept->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // What cannot be an image is refused, and changes nothing.
    const std::vector<std::uint8_t> short_data(7, 0), big(65 * 4, 0);
    struct Bad {
        const char* name;
        int w, h;
        const std::vector<std::uint8_t>* pixels;
    };
    const Bad bad[] = {{"empty", 0, 1, &bgra}, {"negative", -1, 1, &bgra}, {"short", 2, 1, &short_data},
                       {"beyond the device", 65, 1, &big}, {"huge", 1 << 30, 1 << 30, &bgra}};
    for (const Bad& b : bad) EXPECT_EQ(store.create(b.w, b.h, *b.pixels, kit::PixelOrder::Rgba, {}), 0u) << b.name;
    EXPECT_FALSE(t.write(1, 1, 1, 2, std::vector<std::uint8_t>(8, 0)));  // past the bottom
    EXPECT_FALSE(t.write(-1, 0, 1, 1, std::vector<std::uint8_t>(4, 0)));
    EXPECT_FALSE(store.replace(999, 1, 1, bgra, kit::PixelOrder::Rgba));

    // Dropping a handle only queues the deletion: the interface thread collects it.
    kit::GlTexture moved = std::move(t);
    EXPECT_FALSE(t);
    { kit::GlTexture gone = std::move(moved); }
    EXPECT_EQ(store.count(), 1u);
    store.collect();
    EXPECT_EQ(store.count(), 0u);
}

// ---- layout

TEST(KitLayout, Arithmetic) {
    // The frame's regions: the bars first, the central area last.
    kit::EdgeAreas areas({0, 0, 1440, 900});
    EXPECT_EQ(areas.top(40), (kit::Rect{0, 0, 1440, 40}));
    EXPECT_EQ(areas.bottom(24), (kit::Rect{0, 876, 1440, 900}));
    EXPECT_EQ(areas.left(44), (kit::Rect{0, 40, 44, 876}));
    EXPECT_EQ(areas.right(300), (kit::Rect{1140, 40, 1440, 876}));
    EXPECT_EQ(areas.central(), (kit::Rect{44, 40, 1140, 876}));
    EXPECT_EQ(areas.left(5000).width(), 1096);  // never more than is left
    EXPECT_EQ(areas.central().width(), 0);
    EXPECT_EQ(areas.top(-5).height(), 0);

    // A popup past an edge comes back in by the least move; one too large keeps its top-left.
    struct Inside {
        kit::Rect r, want;
    };
    const kit::Rect window{0, 0, 1366, 768};
    for (const Inside& c :
         {Inside{{10, 10, 110, 60}, {10, 10, 110, 60}}, Inside{{1300, 100, 1500, 200}, {1166, 100, 1366, 200}},
          Inside{{-20, 700, 80, 800}, {0, 668, 100, 768}}, Inside{{100, -5, 1500, 5}, {0, 0, 1400, 10}}})
        EXPECT_EQ(kit::keep_inside(c.r, window), c.want) << c.r.x0 << "," << c.r.y0;

    struct Split {
        float width, delta, want;
    };
    const Split splits[] = {{300, 50, 350}, {300, 200, 420}, {300, -200, 220}, {NAN, 10, 230}, {300, NAN, 300}};
    for (const Split& s : splits)
        EXPECT_EQ(kit::split_width(s.width, s.delta, kit::DOCK_MIN_WIDTH, kit::DOCK_MAX_WIDTH), s.want) << s.width;

    kit::WrapRow row(100, 10);
    std::vector<bool> same;
    for (float w : {40.f, 40.f, 40.f, 100.f, 150.f, 20.f}) same.push_back(row.next(w));
    EXPECT_EQ(same, (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(row.rows(), 5);

    const std::vector<float> widths = {30, 20};
    EXPECT_EQ(kit::row_positions(widths, 5, 0, 100, kit::Align::Start, false), (std::vector<float>{0, 35}));
    EXPECT_EQ(kit::row_positions(widths, 5, 0, 100, kit::Align::End, false), (std::vector<float>{45, 80}));
    // Right to left mirrors: the first item is at the start, now the right edge.
    EXPECT_EQ(kit::row_positions(widths, 5, 0, 100, kit::Align::Start, true), (std::vector<float>{70, 45}));
    EXPECT_EQ(kit::row_positions(widths, 5, 0, 100, kit::Align::End, true), (std::vector<float>{25, 0}));

    EXPECT_EQ(kit::scroll_area_height(std::nullopt, 300), 300);
    EXPECT_EQ(kit::scroll_area_height(120.f, 300), 120);
    EXPECT_EQ(kit::scroll_area_height(900.f, 300), 300);
}

// The start of a text that fits a width with "…" after it, cut between grapheme clusters.
TEST(KitLayout, ShortenedTexts) {
    // Every character 10 wide, "…" too; "é" written as e and a combining accent is one cluster.
    const auto measure = [](std::string_view t) {
        float w = 0;
        for (unsigned char c : t)
            if ((c & 0xC0) != 0x80 && c != 0xCC) w += 10;
        return w;
    };
    struct Case {
        const char* text;
        float width;
        const char* want;
    };
    for (const Case& c : {
             Case{"Biseau", 60, "Biseau"},
             Case{"Biseau", 59, "Bise\xE2\x80\xA6"},
             Case{"Projet\xC3\xA9"
                  "e",
                  80,
                  "Projet\xC3\xA9"
                  "e"},
             Case{"Projet\xC3\xA9"
                  "e",
                  79, "Projet\xE2\x80\xA6"},
             Case{"Tout s"
                  "e\xCC\x81"
                  "lectionner",
                  80,
                  "Tout s"
                  "e\xCC\x81"
                  "\xE2\x80\xA6"},
             Case{"Tout s"
                  "e\xCC\x81"
                  "lectionner",
                  60, "Tout\xE2\x80\xA6"},  // no space before "…"
             Case{"Maximum", 5, "\xE2\x80\xA6"},
             Case{"", 0, ""},
         })
        EXPECT_EQ(kit::shorten(c.text, c.width, measure), c.want) << c.text << " in " << c.width;
}

TEST(KitLayout, ModalLayerHoldsTwo) {
    kit::ModalLayer layer;
    layer.open("dialog", false);
    layer.open("about");
    EXPECT_EQ(layer.top(), "about");
    EXPECT_TRUE(layer.backdrop_clicked());  // About closes from its backdrop
    EXPECT_EQ(layer.top(), "dialog");
    EXPECT_FALSE(layer.backdrop_clicked());  // the dialog does not
    EXPECT_TRUE(layer.is_open("dialog"));
    layer.open("about");
    layer.open("palette");  // two at most: the upper is replaced
    EXPECT_EQ(layer.open_modals().size(), 2u);
    EXPECT_EQ(layer.top(), "palette");
    layer.open("dialog");  // moves to the top
    EXPECT_EQ(layer.top(), "dialog");
    layer.close("dialog");
    layer.close("palette");
    EXPECT_EQ(layer.top(), "");
    EXPECT_FALSE(layer.backdrop_clicked());
}

// ---- frames

// A popup the kit begins has the theme's shadow under it: in the popup's draw list the shadow
// comes before the background drawn over it, and reaches below the popup by its offset and blur.
TEST(KitFrames, PopupsDrawTheirShadowUnderTheirBackground) {
    std::vector<ImU32> colours;
    float bottom = 0, lowest = 0;
    ImU32 background = 0;
    int frames = 0;
    brivane::ui::testing::FrameDriver driver([&] {
        kit::memory().set(kit::popup_shadow_key(), kit::Shadow{{0, 4}, 12, 0, {0, 0, 0, 90}});
        kit::begin_area("##panel", {10, 10, 300, 100});
        if (frames++ == 0) ImGui::OpenPopup("list");
        if (kit::begin_popup("list")) {
            ImGui::TextUnformatted("inside");
            colours.clear();
            lowest = 0;
            for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer) {
                colours.push_back(v.col);
                lowest = std::max(lowest, v.pos.y);
            }
            bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
            background = ImGui::GetColorU32(ImGuiCol_PopupBg);
            kit::end_popup();
        }
        kit::end_area();
    });
    driver.step(3);
    const auto shadow = std::ranges::find(colours, IM_COL32(0, 0, 0, 90));
    const auto back = std::ranges::find(colours, background);
    ASSERT_NE(shadow, colours.end());
    ASSERT_NE(back, colours.end());
    EXPECT_LT(shadow - colours.begin(), back - colours.begin());
    EXPECT_GE(lowest, bottom + 4 + 12 - 0.01f);
}

// A popup opened past an edge of the window, or larger than it, is drawn inside it; Escape
// closes it.
TEST(KitFrames, PopupsLieInsideTheWindowAndCloseOnEscape) {
    struct Case {
        const char* name;
        kit::Vec2 at;    // where its caller puts it, from the window's bottom-right corner
        kit::Vec2 size;  // its content
    };
    const Case cases[] = {
        {"past the bottom-right corner", {-50, -20}, {300, 200}},
        {"past the top-left corner", {-5000, -5000}, {300, 200}},
        {"taller than the window", {-400, -300}, {100, 3000}},
    };
    for (const Case& c : cases) {
        kit::Rect drawn, screen;
        int frames = 0;
        bool open = false;
        brivane::ui::testing::FrameDriver driver([&] {
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            screen = {0, 0, display.x, display.y};
            kit::begin_area("##panel", {10, 10, 300, 100});
            if (frames++ == 0) ImGui::OpenPopup("list");
            ImGui::SetNextWindowPos(ImVec2(display.x + c.at.x, display.y + c.at.y));
            open = kit::begin_popup("list");
            if (open) {
                ImGui::Dummy(ImVec2(c.size.x, c.size.y));
                const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
                drawn = {at.x, at.y, at.x + size.x, at.y + size.y};
                kit::end_popup();
            }
            kit::end_area();
        });
        driver.step(4);
        ASSERT_TRUE(open) << c.name;
        EXPECT_GE(drawn.x0, screen.x0) << c.name;
        EXPECT_GE(drawn.y0, screen.y0) << c.name;
        EXPECT_LE(drawn.x1, screen.x1) << c.name;
        EXPECT_LE(drawn.y1, screen.y1) << c.name;
        EXPECT_GT(drawn.width(), std::min(c.size.x, 100.0f)) << c.name;
        driver.press(brivane::ui::input::Key::Escape);
        driver.step(2);
        EXPECT_FALSE(open) << c.name;
    }
}

// Each content of a modal has a window of its own size: a narrow dialog opened after a wide one
// is not drawn at the wide one's width (its button row fills the width it is given, as the
// dialogs' does), and no frame shows it before its size is settled.
TEST(KitFrames, ModalsTakeTheirOwnSizeAndShowOnlyOnceLaidOut) {
    kit::ModalLayer layer;
    layer.open("dialog", false);
    std::string content = "wide";
    int grown = 0;                               // frames of the content that never settles
    std::vector<std::pair<bool, float>> frames;  // hidden, width
    brivane::ui::testing::FrameDriver driver([&] {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGuiWindow* window = nullptr;
        (void)kit::show_modal(
            layer, "dialog", {0, 0, display.x, display.y}, {0, 0, 0, 100},
            [&] {
                const float own = content == "wide" ? 900.0f : content == "narrow" ? 200.0f : 200.0f + 10 * grown++;
                ImGui::Dummy(ImVec2(own, 40));
                ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 20));
                window = ImGui::GetCurrentWindow();
            },
            content);
        if (window) frames.emplace_back(window->Hidden, window->Size.x);
    });
    driver.step(4);
    ASSERT_FALSE(frames.empty());
    EXPECT_FALSE(frames.back().first);
    EXPECT_GT(frames.back().second, 900);
    content = "narrow";
    frames.clear();
    driver.step(6);
    ASSERT_FALSE(frames.empty());
    const float settled = frames.back().second;
    EXPECT_FALSE(frames.back().first);
    EXPECT_LT(settled, 300);
    for (const auto& [hidden, width] : frames)
        if (!hidden) {
            EXPECT_FLOAT_EQ(width, settled);
        }
    // A content whose size never settles is still shown, after a few frames, and stays shown.
    content = "growing";
    frames.clear();
    driver.step(12);
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_TRUE(std::none_of(frames.begin() + 6, frames.end(), [](const auto& f) { return f.first; }));
}

// A menu of a row of titles opens below its title, not over it, also one taller than the room
// below its title (it scrolls): the click on its title chooses none of its entries.
TEST(KitFrames, BarMenusOpenBelowTheirTitle) {
    struct Case {
        const char* title;
        int entries;
    };
    for (const Case& c : {Case{"Edit", 1}, Case{"Type", 300}}) {
        SCOPED_TRACE(c.title);
        std::optional<kit::Rect> menu;
        float bottom = 0;
        bool chosen = false;
        brivane::ui::testing::FrameDriver driver([&] {
            kit::begin_area("##bar", {0, 0, 600, 60});
            ImGui::SetCursorScreenPos(ImVec2(40, 12));
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            window->DC.LayoutType = ImGuiLayoutType_Horizontal;
            menu.reset();
            const ImGuiViewport* view = ImGui::GetMainViewport();
            bottom = view->Pos.y + view->Size.y;
            for (const char* title : {"File", c.title}) {
                if (!kit::begin_menu(title)) continue;
                for (int i = 0; i < (std::string_view(title) == c.title ? c.entries : 1); ++i) {
                    ImGui::PushID(i);
                    chosen = kit::menu_item("Open") || chosen;
                    ImGui::PopID();
                }
                const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
                menu = kit::Rect{at.x, at.y, at.x + size.x, at.y + size.y};
                kit::end_menu();
            }
            window->DC.LayoutType = ImGuiLayoutType_Vertical;
            kit::end_area();
        });
        driver.step(2);
        const kit::WidgetRecord* title = driver.widget_of("menu", c.title);
        ASSERT_NE(title, nullptr);
        const kit::Rect closed = title->rect;
        ASSERT_TRUE(driver.click(c.title));
        driver.step(3);
        ASSERT_TRUE(menu);
        EXPECT_GE(menu->y0, closed.y1 - 0.5f);
        EXPECT_LT(menu->y0, closed.y1 + 12);
        EXPECT_LE(menu->y1, bottom + 0.5f);
        EXPECT_NEAR(menu->x0, closed.x0, 12);
        EXPECT_FALSE(chosen);
        driver.press(brivane::ui::input::Key::Escape);
        driver.step(2);
        EXPECT_FALSE(menu);
    }
}

// In a narrow panel: a row of buttons wraps where the next does not fit, and a button or label
// wider than the panel is shortened with "…", the widget log keeping its whole text.
TEST(KitFrames, NarrowRowsWrapAndShortenTheirTexts) {
    kit::Rect PANEL;
    brivane::ui::testing::FrameDriver driver([&] {
        // Room for "Butt" and "Round" and half of "Projecting", in whatever font the frames have.
        const ImGuiStyle& style = ImGui::GetStyle();
        const auto w = [&](const char* t) { return ImGui::CalcTextSize(t).x + 2 * style.FramePadding.x; };
        PANEL = {10, 10, 10 + w("Butt") + w("Round") + 2 * style.ItemSpacing.x + w("Projecting") / 2, 200};
        kit::begin_area("##panel", PANEL);
        (void)kit::button("Butt");
        kit::next_button("Round");
        (void)kit::button("Round");
        kit::next_button("Projecting");
        (void)kit::button("Projecting");
        (void)kit::button("Use Global Light for every shadow");
        kit::label("A label far wider than its narrow panel");
        kit::end_area();
    });
    driver.step(3);
    const kit::WidgetRecord* butt = driver.widget("Butt");
    const kit::WidgetRecord* round = driver.widget("Round");
    const kit::WidgetRecord* projecting = driver.widget("Projecting");
    ASSERT_TRUE(butt && round && projecting);
    EXPECT_FLOAT_EQ(round->rect.y0, butt->rect.y0) << "fits after the first";
    EXPECT_GT(projecting->rect.y0, butt->rect.y1 - 0.5f) << "wraps to the next row";
    for (const char* key : {"Butt", "Round", "Projecting"}) EXPECT_FALSE(driver.widget(key)->cut) << key;
    for (const char* key : {"Use Global Light for every shadow", "A label far wider than its narrow panel"}) {
        const kit::WidgetRecord* w = driver.widget(key);
        ASSERT_NE(w, nullptr) << key;
        EXPECT_TRUE(w->cut) << key;
        EXPECT_EQ(w->full, key);
        EXPECT_TRUE(w->text.ends_with("\xE2\x80\xA6")) << w->text;
        EXPECT_LE(w->rect.x1, PANEL.x1 + 0.5f) << key;
        EXPECT_LE(w->rect.x1, w->clip.x1 + 0.5f) << key;
    }
}

// A drop-down's face shows its value in the body font as the text layer lays it out, every
// character drawn (hyphens too), closed and open; a value wider than its face is shortened with
// "…", the widget log keeping the whole text.
TEST(KitFrames, ComboFacesShowTheirValueInTheBodyFont) {
    struct Case {
        std::string_view key, value;
        float width;
        bool cut;
    };
    static constexpr Case CASES[] = {
        {"profile", "sRGB IEC61966-2.1", 300, false},
        {"space", "Lab-2", 120, false},
        {"black", "Display All Blacks as Rich Black", 120, true},
    };
    // The sizes of the glyphs a text takes in the body font, by the text layer, and those the
    // frame's drawing gave each face (the textured quads its drawing added).
    std::vector<std::vector<Vec2>> want(std::size(CASES)), drawn(std::size(CASES));
    std::vector<kit::Rect> ink(std::size(CASES));
    bool listed = false;
    // Glyphs the atlas does not hold as shaped come from the text layer's own pages.
    struct Pages {
        kit::FakeTextureStore store;
        Pages() { kit::text_context().set_texture_store(&store); }
        ~Pages() { kit::text_context().set_texture_store(nullptr); }
    } pages;
    const auto glyph_sizes = [](const kit::RecordingPainter& rec) {
        std::vector<Vec2> out;
        for (const auto& c : rec.calls)
            if (const auto* im = std::get_if<kit::RecordingPainter::Image>(&c))
                out.push_back({im->quad[2].x - im->quad[0].x, im->quad[2].y - im->quad[0].y});
        return out;
    };
    brivane::ui::testing::FrameDriver driver([&] {
        kit::begin_area("##panel", {10, 10, 500, 300});
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        for (std::size_t i = 0; i < std::size(CASES); ++i) {
            const Case& c = CASES[i];
            kit::RecordingPainter rec;
            const brivane::ui::kit::GalleyRef g = brivane::ui::rtl::plain(
                kit::text_context(), c.value, brivane::ui::theme::text_style(brivane::ui::theme::TextStyle::Body), {});
            kit::text_context().paint(rec, {0, 0}, *g);
            want[i] = glyph_sizes(rec);
            const int before = list->VtxBuffer.Size;
            ImGui::SetNextItemWidth(c.width);
            const std::string id = "##" + std::string(c.key);
            if (kit::begin_combo(id.c_str(), c.value, c.key)) {
                ImGui::Selectable("an entry");
                listed = true;
                kit::end_combo();
            }
            drawn[i].clear();
            ink[i] = {1e9f, 1e9f, -1e9f, -1e9f};
            for (int v = before; v + 3 < list->VtxBuffer.Size; ++v) {
                const ImDrawVert* q = &list->VtxBuffer[v];
                // The face's own fills and lines: the white pixel, or the atlas's baked lines.
                if (q->uv.x == white.x && q->uv.y == white.y) continue;
                if (std::ranges::any_of(ImGui::GetIO().Fonts->TexUvLines, [&](const ImVec4& l) {
                        return (q->uv.x == l.x && q->uv.y == l.y) || (q->uv.x == l.z && q->uv.y == l.w);
                    }))
                    continue;
                drawn[i].push_back({q[2].pos.x - q[0].pos.x, q[2].pos.y - q[0].pos.y});
                ink[i] = {std::min(ink[i].x0, q[0].pos.x), std::min(ink[i].y0, q[0].pos.y),
                          std::max(ink[i].x1, q[2].pos.x), std::max(ink[i].y1, q[2].pos.y)};
                v += 3;
            }
        }
        kit::end_area();
    });
    // The same glyph sizes, to a hundredth of a point (the faces lie at fractional places).
    const auto same = [](std::span<const Vec2> a, std::span<const Vec2> b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Vec2 p, Vec2 q) {
                   return std::abs(p.x - q.x) < 0.01f && std::abs(p.y - q.y) < 0.01f;
               });
    };
    const auto check = [&](const std::string& when) {
        for (std::size_t i = 0; i < std::size(CASES); ++i) {
            const Case& c = CASES[i];
            const std::string what = when + " " + std::string(c.key);
            const kit::WidgetRecord* w = driver.widget_of("combo", c.key);
            ASSERT_NE(w, nullptr) << what;
            EXPECT_EQ(w->cut, c.cut) << what;
            // The glyphs lie on the face, left of its arrow, centred on its height.
            EXPECT_GE(ink[i].x0, w->rect.x0) << what;
            EXPECT_LE(ink[i].x1, kit::face_value_box(w->rect).x1 + 0.5f) << what;
            EXPECT_NEAR((ink[i].y0 + ink[i].y1) / 2, w->rect.centre().y, 3) << what;
            if (!c.cut) {
                EXPECT_EQ(w->text, c.value) << what;
                EXPECT_TRUE(same(drawn[i], want[i])) << what << ": every glyph of the value, in the body font";
                continue;
            }
            EXPECT_EQ(w->full, c.value) << what;
            EXPECT_TRUE(w->text.ends_with("\xE2\x80\xA6") && w->text.starts_with("Display")) << w->text;
            ASSERT_GE(drawn[i].size(), 4u) << what;
            EXPECT_LT(drawn[i].size(), want[i].size()) << what;
            EXPECT_TRUE(same(std::span(drawn[i]).first(4), std::span(want[i]).first(4))) << what;
        }
    };
    driver.step(3);
    check("closed");
    ASSERT_FALSE(listed);
    ASSERT_TRUE(driver.click("profile"));
    driver.step(2);
    ASSERT_TRUE(listed) << "the list is open";
    check("open");
}

// A closed drop-down shows its value at the size of the labels beside it: a dialog's (inside a
// modal) at the size ImGui draws the dialog's labels, a panel's at the body size.
TEST(KitFrames, ClosedValuesTakeTheLabelsSizeInsideAModal) {
    kit::ModalLayer layer;
    layer.open("dialog", false);
    float in_panel = 0, in_dialog = 0, label = 0;
    brivane::ui::testing::FrameDriver driver([&] {
        kit::begin_area("##panel", {10, 10, 300, 100});
        in_panel = kit::face_size();
        kit::end_area();
        (void)kit::show_modal(layer, "dialog", {0, 0, 1440, 900}, {0, 0, 0, 100}, [&] {
            ImGui::TextUnformatted("Label");
            in_dialog = kit::face_size();
            label = kit::label_size();
        });
    });
    driver.step(2);
    EXPECT_EQ(in_panel, brivane::ui::theme::text_style(brivane::ui::theme::TextStyle::Body).size);
    EXPECT_EQ(in_dialog, label);
    EXPECT_EQ(label, kit::DEFAULT_TEXT_SIZE);
}

TEST(KitFrames, DriverClicksByKey) {
    int applied = 0, closed = 0;
    kit::ModalLayer layer;
    brivane::ui::testing::FrameDriver driver([&] {
        kit::begin_area("##panel", {10, 10, 300, 100});
        if (kit::button("Apply").clicked) ++applied;
        if (kit::button("Close").clicked) ++closed;
        kit::end_area();
        kit::show_modals(layer, {0, 0, 1440, 900}, {0, 0, 0, 128}, [&](const std::string& id) {
            ImGui::TextUnformatted(id.c_str());
            kit::button("OK");
        });
    });
    driver.step(2);
    const kit::WidgetRecord* apply = driver.widget("Apply");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->kind, "button");
    EXPECT_EQ(apply->text, "Apply");
    EXPECT_GT(apply->rect.width(), 0);
    EXPECT_TRUE(driver.click("Apply"));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(driver.click("Nothing"));
    // A drag past the threshold from the button is no click.
    const Vec2 c = driver.widget("Apply")->rect.centre();
    driver.drag(c, {c.x + 20, c.y});
    EXPECT_EQ(applied, 1);

    // Two modals: the backdrop covers the panel, and its click closes only the upper modal.
    layer.open("dialog", false);
    layer.open("about");
    driver.step(2);
    EXPECT_TRUE(driver.click("Apply"));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(layer.top(), "dialog");
    EXPECT_TRUE(driver.click("Apply"));
    EXPECT_EQ(layer.top(), "dialog");
    EXPECT_TRUE(driver.click("OK"));  // inside the modal, no backdrop click
    EXPECT_EQ(layer.top(), "dialog");
}

TEST(KitFrames, DriverRecordsTheAppsCommands) {
    brivane::ui::BrivaneApp app{brivane::engine::Session()};
    brivane::ui::testing::FrameDriver driver(app);
    driver.step(2);
    ASSERT_TRUE(driver.click(brivane::ui::TEST_BUTTON));
    EXPECT_EQ(app.ui_state.status_text, "Test button pressed: 1");
    bool sent = false;
    app.control_requests = [&sent](brivane::ui::BrivaneApp& a) {
        if (!std::exchange(sent, true))
            brivane::ui::control::handle(a, "command", {{"command", "file.new"}, {"params", {{"x", 1}}}});
    };
    driver.step();
    ASSERT_EQ(driver.sink.commands.size(), 1u);
    EXPECT_EQ(driver.sink.commands[0].id, "file.new");
    EXPECT_EQ(driver.sink.commands[0].args, (nlohmann::json{{"x", 1}}));
    // The snapshot of a test run adds the status (with the list behind it) and the queued input.
    const nlohmann::json snapshot = brivane::ui::control::inspect(app);
    EXPECT_EQ(snapshot["status"], app.ui_state.status_text);
    EXPECT_EQ(snapshot["pendingInput"], 0);
    EXPECT_EQ(snapshot["picker"], nullptr);
    EXPECT_EQ(snapshot["statusDetails"], nlohmann::json::array());
    EXPECT_EQ(snapshot["openQuestion"], nullptr);
    EXPECT_EQ(snapshot.size(), 16u);
    app.widget_log.reset();
    EXPECT_EQ(brivane::ui::control::inspect(app).size(), 10u);
}

TEST(KitFrames, SplitterAndDragPayloads) {
    float dock = 300;
    std::optional<kit::DragPayload> dropped;
    brivane::ui::testing::FrameDriver driver([&] {
        kit::begin_area("##frame", {0, 0, 1440, 900});
        // A dock on the right: its handle on its left edge, dragging left widens it.
        dock = kit::splitter("##dock-handle", {1440 - dock - 4, 100, 1440 - dock, 800}, dock, kit::DOCK_MIN_WIDTH,
                             kit::DOCK_MAX_WIDTH, true);
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        kit::button("Swatch");
        kit::drag_source({3, 42});
        ImGui::SetCursorScreenPos(ImVec2(20, 200));
        kit::button("Target");
        if (auto p = kit::drop_target(3)) dropped = p;
        kit::end_area();
    });
    driver.step(2);
    driver.drag({1440 - 302, 400}, {1440 - 352, 400});
    EXPECT_EQ(dock, 350);
    driver.drag({1440 - 352, 400}, {100, 400});  // held at the limit
    EXPECT_EQ(dock, kit::DOCK_MAX_WIDTH);

    const Vec2 from = driver.widget("Swatch")->rect.centre(), to = driver.widget("Target")->rect.centre();
    driver.drag(from, to);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, (kit::DragPayload{3, 42}));
}

// The widget log says which items show a tooltip on hover (a timed tooltip, the whole text of a
// shortened label) and which lie under a modal, and logs what a tooltip shows as lying in one; a
// tooltip waits its delay, which tests that hover every control can set to none.
TEST(KitFrames, TheLogKnowsTooltipsAndWhatAModalCovers) {
    kit::ModalLayer layer;
    bool modal = false;
    brivane::ui::testing::FrameDriver driver([&] {
        kit::begin_area("##panel", {10, 10, 130, 200});
        kit::tooltip(kit::button("Tipped"), "A tip");
        (void)kit::button("Plain");
        kit::label("A label far wider than its narrow panel");
        kit::end_area();
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        if (modal)
            (void)kit::show_modal(layer, "dialog", {0, 0, display.x, display.y}, {0, 0, 0, 100},
                                  [] { (void)kit::button("In the modal"); });
    });
    driver.step(3);
    const auto tipped = [&](std::string_view key) { return driver.widget(key) && driver.widget(key)->tooltip; };
    EXPECT_TRUE(tipped("Tipped"));
    EXPECT_FALSE(tipped("Plain"));
    EXPECT_TRUE(tipped("A label far wider than its narrow panel"));
    EXPECT_EQ(driver.widget("A tip"), nullptr);

    const kit::Rect at = driver.widget("Tipped")->rect;
    driver.send({brivane::ui::input::PointerMoved{at.centre().x, at.centre().y}});
    driver.step(10);
    EXPECT_EQ(driver.widget("A tip"), nullptr) << "before its delay";
    driver.wait(kit::TOOLTIP_DELAY);
    driver.step(3);
    ASSERT_NE(driver.widget("A tip"), nullptr);
    EXPECT_TRUE(driver.widget("A tip")->inTooltip);
    EXPECT_FALSE(driver.widget("Tipped")->inTooltip);
    driver.send({brivane::ui::input::PointerMoved{300, 300}});
    driver.step(3);
    EXPECT_EQ(driver.widget("A tip"), nullptr);
    kit::set_tooltip_delay(0);
    driver.send({brivane::ui::input::PointerMoved{at.centre().x, at.centre().y}});
    driver.step(3);
    EXPECT_NE(driver.widget("A tip"), nullptr) << "at once";
    kit::set_tooltip_delay(kit::TOOLTIP_DELAY);

    modal = true;
    layer.open("dialog", false);
    driver.step(6);
    ASSERT_TRUE(driver.widget("Plain") && driver.widget("In the modal"));
    EXPECT_TRUE(driver.widget("Plain")->covered);
    EXPECT_FALSE(driver.widget("In the modal")->covered);
}

}  // namespace kit_services_test
