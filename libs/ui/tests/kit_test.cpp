// The toolkit adapter: GLFW input as our events, the events as ImGui's input over frames, and a
// frame whose interface throws.
#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/kit/frame.h"
#include "ui/kit/input.h"
#include "ui/kit/platform.h"

namespace kit_test {

namespace {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
using input::Key;

input::Modifiers mods(bool ctrl, bool shift = false, bool alt = false) {
    input::Modifiers m;
    m.ctrl = m.command = ctrl;
    m.shift = shift;
    m.alt = alt;
    return m;
}

TEST(KitInput, KeysFromGlfw) {
    struct Case {
        int key, action, glfw_mods;
        const char* layout;
        std::optional<input::KeyEvent> want;
    };
    const Case cases[] = {
        {GLFW_KEY_A, GLFW_PRESS, GLFW_MOD_CONTROL, "a", input::KeyEvent{Key::A, true, mods(true)}},
        {GLFW_KEY_A, GLFW_RELEASE, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, "a",
         input::KeyEvent{Key::A, false, mods(true, true)}},
        // A repeat is one more press for the app.
        {GLFW_KEY_B, GLFW_REPEAT, 0, "b", input::KeyEvent{Key::B, true, {}}},
        // The layout decides letters: the key a US keyboard calls Q types "a" on a French one.
        {GLFW_KEY_Q, GLFW_PRESS, 0, "a", input::KeyEvent{Key::A, true, {}}},
        // A name that is no key of ours falls back to the key's position.
        {GLFW_KEY_2, GLFW_PRESS, 0, "\xC3\xA9", input::KeyEvent{Key::Num2, true, {}}},
        {GLFW_KEY_KP_7, GLFW_PRESS, 0, "7", input::KeyEvent{Key::Num7, true, {}}},
        {GLFW_KEY_KP_ADD, GLFW_PRESS, 0, "+", input::KeyEvent{Key::Plus, true, {}}},
        {GLFW_KEY_KP_ENTER, GLFW_PRESS, 0, "", input::KeyEvent{Key::Enter, true, {}}},
        {GLFW_KEY_LEFT, GLFW_PRESS, GLFW_MOD_ALT, "", input::KeyEvent{Key::ArrowLeft, true, mods(false, false, true)}},
        {GLFW_KEY_F12, GLFW_RELEASE, 0, "", input::KeyEvent{static_cast<Key>(static_cast<int>(Key::F1) + 11), false, {}}},
        {GLFW_KEY_GRAVE_ACCENT, GLFW_PRESS, 0, "`", input::KeyEvent{Key::Backtick, true, {}}},
        {GLFW_KEY_UNKNOWN, GLFW_PRESS, 0, "-", input::KeyEvent{Key::Minus, true, {}}},
        // Modifier keys, keys we do not name and unknown actions give nothing.
        {GLFW_KEY_LEFT_CONTROL, GLFW_PRESS, 0, "", std::nullopt},
        {GLFW_KEY_CAPS_LOCK, GLFW_PRESS, 0, "", std::nullopt},
        {GLFW_KEY_UNKNOWN, GLFW_PRESS, 0, "", std::nullopt},
        {GLFW_KEY_A, 7, 0, "a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::key_from_glfw(c.key, c.action, c.glfw_mods, c.layout), c.want) << c.key << " " << c.layout;
    // Super is no command key here.
    EXPECT_EQ(kit::modifiers_from_glfw(GLFW_MOD_SUPER), input::Modifiers{});
    EXPECT_EQ(kit::glfw_modifier_bit(GLFW_KEY_RIGHT_CONTROL), GLFW_MOD_CONTROL);
    EXPECT_EQ(kit::glfw_modifier_bit(GLFW_KEY_A), 0);
}

// A platform with no window: input comes from the test, nothing is drawn.
class FakePlatform : public kit::Platform {
public:
    std::vector<input::Event> real;
    input::Modifiers held;
    void wait(std::optional<double>) override {}
    void take_input(std::vector<input::Event>& events, std::vector<std::string>&, input::Modifiers& h, float) override {
        events.insert(events.end(), real.begin(), real.end());
        real.clear();
        h = held;
    }
    kit::Surface surface() const override { return {2880, 1800, 1440, 900, 2.0f}; }
    bool close_requested() const override { return false; }
    void resize(double, double, float) override {}
    void new_frame() override {}
    void present(ImDrawData* data, std::span<const std::uint64_t>, std::vector<kit::Capture>&) override {
        drawn_lists = data ? data->CmdListsCount : -1;
    }
    int drawn_lists = 0;
};

struct TestApp : kit::App {
    std::vector<input::Event> synthetic;
    std::function<void()> layout = [] {};
    int frames = 0;
    void raw_input_hook(std::vector<input::Event>& events) override {
        events.insert(events.end(), synthetic.begin(), synthetic.end());
        synthetic.clear();
    }
    void logic(kit::Frame&) override { ++frames; }
    void ui() override { layout(); }
    bool done() const override { return false; }
};

class Kit : public ::testing::Test {
protected:
    kit::Context context;
    FakePlatform platform;
    TestApp app;
    kit::FrameLoop loop{platform, app};
    double time = 0;
    Kit() { context.build_fonts_on_cpu(); }
    void frame() { loop.frame(time += 0.016); }
};

// What ImGui saw in a frame, read during its layout (it clears its queues when the frame ends).
struct Seen {
    bool a_down = false, a_pressed = false, ctrl = false, mouse_down = false, released = false;
    ImVec2 pointer;
    float wheel = 0;
    std::vector<ImWchar> chars;
};

TEST_F(Kit, OneTransitionPerKeyAndButtonAFrame) {
    const int a = kit::imgui_key_index(Key::A);
    Seen seen;
    app.layout = [&] {
        const ImGuiIO& io = ImGui::GetIO();
        seen = {io.KeysDown[a],   ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A)),
                io.KeyCtrl,       io.MouseDown[0],
                ImGui::IsMouseReleased(0), io.MousePos,
                io.MouseWheel,    {io.InputQueueCharacters.begin(), io.InputQueueCharacters.end()}};
    };
    input::Modifiers cmd;
    cmd.mac_cmd = cmd.command = true;
    app.synthetic = {input::KeyEvent{Key::A, true, cmd}, input::KeyEvent{Key::A, false, cmd},
                     input::Text{"a\xF0\x9F\x98\x80" "b"}};
    frame();
    // The app has the whole batch at once; ImGui the press alone, as Ctrl+A.
    EXPECT_EQ(loop.last().events.size(), 3u);
    EXPECT_TRUE(seen.a_down);
    EXPECT_TRUE(seen.a_pressed);
    EXPECT_TRUE(seen.ctrl);
    EXPECT_TRUE(seen.chars.empty());
    EXPECT_TRUE(loop.wants_frame());
    frame();
    EXPECT_TRUE(loop.last().events.empty());
    EXPECT_FALSE(seen.a_down);
    // The text went with the release; the character beyond 16 bits stays out of ImGui's queue.
    EXPECT_EQ(seen.chars, (std::vector<ImWchar>{'a', 'b'}));
    EXPECT_FALSE(loop.wants_frame());
    frame();
    EXPECT_FALSE(seen.ctrl);  // back to what the keyboard holds

    // A click in one batch: pressed on one frame, released on the next, both where it was made;
    // the move after the release waits for a third frame.
    const input::PointerButton down{10, 20, input::Button::Primary, true, {}};
    const input::PointerButton up{10, 20, input::Button::Primary, false, {}};
    platform.real = {input::PointerMoved{10, 20}, down, up, input::PointerMoved{300, 400}, input::Scroll{0, 100, std::nullopt}};
    frame();
    EXPECT_TRUE(seen.mouse_down);
    EXPECT_EQ(seen.pointer.x, 10);
    frame();
    EXPECT_FALSE(seen.mouse_down);
    EXPECT_TRUE(seen.released);
    EXPECT_EQ(seen.pointer.y, 20);
    EXPECT_EQ(seen.wheel, 0);
    frame();
    EXPECT_EQ(seen.pointer.x, 300);
    EXPECT_EQ(seen.wheel, 2);  // two notches
    // Layout in points: the framebuffer over the pixels per point.
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 1440);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 2);
    EXPECT_EQ(loop.last().window, (std::array<double, 2>{1440, 900}));
}

TEST_F(Kit, ExceptionInTheInterfaceEndsOnlyItsFrame) {
    std::ostringstream logged;
    auto logger = std::make_shared<spdlog::logger>("brivane_ui::kit", std::make_shared<spdlog::sinks::ostream_sink_mt>(logged));
    spdlog::drop("brivane_ui::kit");
    spdlog::register_logger(logger);
    bool fail = false;
    app.layout = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(200, 100));  // drawn from its first frame
        ImGui::Begin("Panel");
        ImGui::PushID("rows");
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 0, 0, 255));
        ImGui::BeginGroup();
        ImGui::TextUnformatted("row");
        if (fail) throw std::runtime_error("widget failed");
        ImGui::EndGroup();
        ImGui::PopStyleColor();
        ImGui::PopID();
        ImGui::End();
    };
    frame();
    EXPECT_EQ(platform.drawn_lists, 1);
    fail = true;
    frame();
    EXPECT_EQ(loop.failures(), 1u);
    fail = false;
    frame();
    EXPECT_EQ(platform.drawn_lists, 1);
    EXPECT_EQ(app.frames, 3);
    spdlog::drop("brivane_ui::kit");
    const std::string text = logged.str();
    EXPECT_NE(text.find("frame interface: widget failed"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(KitPlatform, PointsAndPixels) {
    const kit::Surface retina{2880, 1800, 1440, 900, 2.0f}, plain{1440, 900, 1440, 900, 1.0f};
    EXPECT_EQ(kit::pixels_per_point(retina, 1.5f), 3.0f);
    EXPECT_EQ(kit::pixels_per_point(plain, 0.0f), 1.0f);  // never zero
    EXPECT_EQ(kit::size_in_points(retina, 3.0f), (std::array<double, 2>{960, 600}));
    EXPECT_EQ(kit::screen_per_point(retina, 3.0f), 1.5);  // the framebuffer is twice the screen
    EXPECT_EQ(kit::screen_per_point(plain, 2.0f), 2.0);
}

}  // namespace

}  // namespace kit_test
