#pragma once
// Input between the window and the toolkit: GLFW's key, button and modifier codes become our
// events, and a frame's events become Dear ImGui's input state. ImGui 1.86 has no event queue:
// it samples key and button states once a frame, so each key and button may change at most once
// a frame there, and whatever would change it again waits for the next frame. Its characters are
// 16 bits: text reaches it as characters of the Basic Multilingual Plane only, while the app
// keeps every event's text as UTF-8.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>

#include "ui/input.h"

struct ImGuiIO;

namespace brivane::ui::kit {

// GLFW's modifier bits (GLFW_MOD_SHIFT …) as our modifiers. On Linux Ctrl is the command key,
// so it sets `command` too.
input::Modifiers modifiers_from_glfw(int mods);

// A GLFW key callback as our key event: `layout_name` is what the keyboard layout types on that
// key (glfwGetKeyName for the key and scancode; empty when it has none), so letters, digits and
// punctuation follow the user's layout. A repeat is a press. None for keys we do not name
// (modifier keys themselves among them) and for unknown actions.
std::optional<input::KeyEvent> key_from_glfw(int key, int action, int mods, std::string_view layout_name);

// Whether the GLFW key is a modifier key, and its modifier bit (0 for other keys).
int glfw_modifier_bit(int key);

// Our pointer buttons by GLFW's button numbers: 0 primary, 1 secondary, 2 middle; none else.
std::optional<input::Button> button_from_glfw(int button);

// The index of a key in ImGui's KeysDown array.
inline int imgui_key_index(input::Key key) { return static_cast<int>(key); }

// Fills ImGui's KeyMap with our key indices.
void map_imgui_keys(ImGuiIO& io);

// Hands the frames' events to ImGui in order, at most one transition per key and per button a
// frame; a pointer move or button after a button's transition waits too, so that each press and
// release happens where it was made. What waits goes first in the next frame.
class ImGuiFeed {
public:
    // Queues `events` behind those still waiting and applies what this frame may take. `held`
    // are the modifiers held on the keyboard now; an applied key or button event's own
    // modifiers replace them for the rest of the frame.
    void apply(ImGuiIO& io, std::span<const input::Event> events, const input::Modifiers& held);
    bool pending() const { return !waiting_.empty(); }

private:
    std::deque<input::Event> waiting_;
};

// The events the last `ImGuiFeed::apply` handed to ImGui, in order: what widgets that read input
// themselves (the text field) work from, so that they see each key and button in the frame
// ImGui does.
std::span<const input::Event> frame_events();
// Replaces them, for frames driven without a feed (benchmarks, tests).
void set_frame_events(std::span<const input::Event> events);
// Whether this frame's events press `key`.
bool key_pressed(input::Key key);
// Escape closed a popup in this frame: a menu under the resting pointer does not open again by
// hovering (the toolkit opens a submenu whenever the pointer is over its item) until the pointer
// moves or clicks.
void note_escape_closed_popup();
bool pointer_rests_since_escape();
// Takes this frame's presses of `key` out of its events, for the one that took the key: no
// widget, shortcut or canvas reading the events afterwards sees them.
void take_key_presses(input::Key key);

// Takes this frame's pointer presses out of its events and out of the toolkit's state, for the
// one that answered them (a click that only closes a menu): no widget, tool or canvas sees them.
void take_pointer_presses();

// Who takes this frame's keys: the interface (a text field has the keyboard, a popup, a dialog
// or the palette is open) or the canvas with the shortcuts and tool keys. The app decides it
// once a frame, before any region reads input (`route_keys`), so that a panel drawn before the
// canvas cannot give the canvas a key its field took, in that frame or the next.
enum class KeyRoute : std::uint8_t { Interface, Canvas };
void route_keys(KeyRoute route);
// This frame's route; none when nobody decided one for it (frames of a layout alone).
std::optional<KeyRoute> key_route();

}  // namespace brivane::ui::kit
