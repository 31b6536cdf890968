#pragma once
// Canvas input: one frame of the toolkit's pointer, wheel and keys for one pane becomes view
// changes (wheel zoom and pan, Space and middle-button panning), ruler-guide gestures, pointer
// events and keys for the engine's current tool, and the clipboard and typing commands. The
// step works from an `InputSample`, taken from the toolkit each frame, so that tests can feed it
// frames of their own. Between frames it keeps, per pane: whether a press that began on the
// canvas still lasts, the last single click (for its own double clicks) and the hand tool's hold.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/canvas/guides.h"
#include "ui/input.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::tools {
enum class ToolKey : std::uint8_t;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::canvas {

// One frame of the toolkit's input as the canvas reads it.
struct InputSample {
    double now = 0;                         // seconds of the toolkit's input clock
    std::optional<kit::Vec2> hover;         // the pointer, when its position is known
    std::optional<kit::Vec2> press_origin;  // where the primary press began, while it lasts
    bool primary_pressed = false, primary_released = false;
    bool primary_double = false;  // the toolkit saw a double click this frame
    bool middle_down = false;
    kit::Vec2 delta;   // the pointer's movement since the last frame
    kit::Vec2 scroll;  // wheel, screen points: positive y scrolls up, positive x left
    float zoom_factor = 1;  // a pinch or zoom gesture
    input::Modifiers modifiers;
    bool space_held = false;
    bool text_focused = false;  // the interface holds this frame's keys (a text field, a popup)
    double double_click_time = 0.3;
    float double_click_distance = 6;
    std::vector<input::Event> events;  // the frame's input events, in order
};
InputSample sample_input();

// The canvas's interaction area this frame (ruler strips included).
struct CanvasResponse {
    kit::Rect area;
    bool hovered = false;
    bool dragged = false;  // a press on the area moves (primary, or the middle button)
    bool clicked = false;
    bool drag_started = false;
    bool secondary = false;  // a secondary click
};

// The tool key of a toolkit key; none for keys that go to no tool (Space and Insert among them).
std::optional<tools::ToolKey> tool_key_for(input::Key key);

// The per-pane memory keys of the input step: each text's toolkit hash with the pane's byte.
kit::MemoryKey pointer_down_key(std::uint8_t pane);
kit::MemoryKey last_click_key(std::uint8_t pane);
kit::MemoryKey press_key(std::uint8_t pane);
kit::MemoryKey hold_key(std::uint8_t pane);

// The last completed single click, and where the current press began.
struct LastClick {
    double time = 0;
    kit::Vec2 at;
};
struct PressMemo {
    kit::Vec2 at;
    bool double_click = false;
};
struct HoldMemo {
    double start = 0;
    bool fired = false;
};

// Seconds a still press of the hand tool lasts before it turns into its Alt form, and how still.
inline constexpr double HOLD_SECONDS = 0.5;
inline constexpr float HOLD_DISTANCE = 3;

// The frame's input for the current pane; `canvas` is the canvas rectangle.
void handle_input(BrivaneApp& app, const InputSample& in, const CanvasResponse& response, kit::Rect canvas);

}  // namespace brivane::ui::canvas
