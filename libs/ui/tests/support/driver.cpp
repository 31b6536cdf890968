#include "driver.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ui/i18n.h"
#include "ui/kit/memory.h"

namespace brivane::ui::testing {

namespace {

// The window's stand-in: input from the driver, a window of the default size, nothing drawn.
class DriverPlatform final : public kit::Platform {
public:
    std::vector<input::Event> waiting;
    void wait(std::optional<double>) override {}
    void take_input(std::vector<input::Event>& events, std::vector<std::string>&, input::Modifiers& held,
                    float) override {
        events.insert(events.end(), waiting.begin(), waiting.end());
        // Without this each event would be delivered again in every later frame.
        waiting.clear();
        // No modifier counts as held between events; a shortcut's modifiers travel in its key
        // events alone.
        held = {};
    }
    kit::Surface surface() const override {
        const int w = static_cast<int>(kit::WINDOW_SIZE[0]), h = static_cast<int>(kit::WINDOW_SIZE[1]);
        return {w, h, w, h, 1.0f};
    }
    bool close_requested() const override { return false; }
    void resize(double, double, float) override {}
    void new_frame() override {}
    void present(ImDrawData*, std::span<const std::uint64_t>, std::vector<kit::Capture>&) override {}
};

class DriverApp final : public kit::App {
public:
    std::function<void()> layout;
    // Null when a bare layout is driven; each hook below then does nothing and `ui` keeps the log
    // itself.
    BrivaneApp* app = nullptr;
    kit::WidgetLog own_log;

    void before_input(bool held) override {
        if (app) app->before_input(held);
    }
    void raw_input_hook(std::vector<input::Event>& events) override {
        if (app) app->raw_input_hook(events);
    }
    void logic(kit::Frame& frame) override {
        if (app) app->logic(frame);
    }
    void ui() override {
        if (app) {
            app->ui();
            return;
        }
        own_log.begin_frame();
        kit::set_active_log(&own_log);
        layout();
        // The active log is a bare pointer into this object, so it is set for the length of the
        // layout only.
        kit::set_active_log(nullptr);
        own_log.end_frame();
    }
    bool done() const override { return false; }
};

}  // namespace

struct FrameDriver::Parts {
    kit::Context context;
    DriverPlatform platform;
    DriverApp app;
    // Last, as it refers to the platform and app above: built after them, destroyed before them.
    kit::FrameLoop loop{platform, app};
};

FrameDriver::FrameDriver(std::function<void()> layout) : parts_(std::make_unique<Parts>()) {
    parts_->context.build_fonts_on_cpu();
    kit::memory().clear();  // a new context: the ids of earlier ones mean nothing now
    i18n::french_flag() = false;  // no app sets the language: the toolkit shows its English keys
    parts_->app.layout = std::move(layout);
}

FrameDriver::FrameDriver(BrivaneApp& app) : parts_(std::make_unique<Parts>()) {
    parts_->context.build_fonts_on_cpu();
    kit::memory().clear();
    parts_->app.app = &app;
    if (!app.widget_log) app.widget_log.emplace();
    // Takes the place of any callback the app had, so commands land in `sink` alone. It holds
    // `this`, hence the destructor clears it.
    app.on_run = [this](std::string_view id, const json::Value& args) {
        sink.commands.push_back({std::string(id), args});
    };
}

FrameDriver::~FrameDriver() {
    if (parts_->app.app) parts_->app.app->on_run = nullptr;
}

void FrameDriver::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        parts_->loop.frame(time_ += 1.0 / 60);
        textures.collect();
    }
}

// The first step delivers the queued input, and the last leaves a log of the settled state. The
// cap ends the loop for content that keeps asking for frames: 2 to 32 frames in all.
void FrameDriver::settle() {
    step();
    for (int i = 0; i < 30 && parts_->loop.wants_frame(); ++i) step();
    step();
}

bool FrameDriver::click(std::string_view key, input::Button button) {
    const kit::WidgetRecord* w = widget(key);
    // True means only that the widget was found: a disabled one is clicked too.
    if (!w) return false;
    const kit::Vec2 c = w->rect.centre();
    send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, button, true, {}},
          input::PointerButton{c.x, c.y, button, false, {}}});
    settle();
    return true;
}

void FrameDriver::drag(kit::Vec2 from, kit::Vec2 to, int steps) {
    std::vector<input::Event> events{input::PointerMoved{from.x, from.y},
                                     input::PointerButton{from.x, from.y, input::Button::Primary, true, {}}};
    // Zero or negative steps would skip the moves; one step goes straight to `to`. With 4 steps
    // from x 0 to 80 the moves are 20, 40, 60, 80.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        events.push_back(input::PointerMoved{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    events.push_back(input::PointerButton{to.x, to.y, input::Button::Primary, false, {}});
    // One move a frame, as a hand would make them.
    for (input::Event& e : events) {
        send({std::move(e)});
        step();
    }
    settle();
}

void FrameDriver::type(std::string_view text) {
    // The whole text is one event, so it needs a field already focused, by a click for instance.
    send({input::Text{std::string(text)}});
    settle();
}

void FrameDriver::press(input::Key key, input::Modifiers modifiers) {
    send({input::KeyEvent{key, true, modifiers}, input::KeyEvent{key, false, modifiers}});
    settle();
}

void FrameDriver::send(std::vector<input::Event> events) {
    auto& waiting = parts_->platform.waiting;
    waiting.insert(waiting.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
}

const kit::WidgetLog& FrameDriver::log() const {
    return parts_->app.app ? *parts_->app.app->widget_log : parts_->app.own_log;
}

kit::FrameLoop& FrameDriver::loop() { return parts_->loop; }

}  // namespace brivane::ui::testing
