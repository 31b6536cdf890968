#pragma once
// Frames without a window for tests: a toolkit context with its font atlas in memory and fake
// textures, input given as events, widgets found by their English key in the widget log, and
// every command the app's road received.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/app.h"
#include "ui/input.h"
#include "ui/kit/frame.h"
#include "ui/kit/gl.h"
#include "ui/kit/log.h"
#include "ui/kit/platform.h"

namespace brivane::ui::testing {

// What `BrivaneApp::run` received, in order.
struct CommandSink {
    struct Command {
        std::string id;
        json::Value args;
    };
    std::vector<Command> commands;
};

class FrameDriver {
public:
    // Frames of `layout` alone, its widgets logged.
    explicit FrameDriver(std::function<void()> layout);
    // Frames of the app, its logic and its interface; its widgets are logged and what its road
    // receives lands in `sink`.
    explicit FrameDriver(BrivaneApp& app);
    ~FrameDriver();
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // Runs frames, each 1/60 second after the last.
    void step(int frames = 1);
    // Moves the frame clock on without a frame.
    void wait(double seconds) { time_ += seconds; }
    // Runs frames until the toolkit has taken all input given, then one more (at most 30).
    void settle();

    // Clicks the centre of the last frame's widget with this English key and settles; false
    // when there is no such widget.
    bool click(std::string_view key, input::Button button = input::Button::Primary);
    // Presses at `from`, moves in `steps` steps to `to`, releases, and settles.
    void drag(kit::Vec2 from, kit::Vec2 to, int steps = 8);
    void type(std::string_view text);
    void press(input::Key key, input::Modifiers modifiers = {});
    // Queues events as the window would deliver them, without settling.
    void send(std::vector<input::Event> events);

    const kit::WidgetLog& log() const;
    const kit::WidgetRecord* widget(std::string_view key) const { return log().find(key); }
    // The last frame's widget of this kind and key; none when it drew none.
    const kit::WidgetRecord* widget_of(std::string_view kind, std::string_view key) const {
        for (const kit::WidgetRecord& w : log().last())
            if (w.kind == kind && w.key == key) return &w;
        return nullptr;
    }
    // The keys of the last frame's widgets of this kind, in drawing order.
    std::vector<std::string> keys_of(std::string_view kind) const {
        std::vector<std::string> out;
        for (const kit::WidgetRecord& w : log().last())
            if (w.kind == kind) out.push_back(w.key);
        return out;
    }
    kit::FrameLoop& loop();

    CommandSink sink;
    kit::FakeTextureStore textures;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    double time_ = 0;
};

}  // namespace brivane::ui::testing
