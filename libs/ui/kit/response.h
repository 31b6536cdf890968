#pragma once
// What the user did to the last item: hover, click, double click, secondary click, drags,
// focus loss and keyboard activation, by our rules rather than ImGui's (its `IsItemClicked`
// fires on the press; a click here is a release within the drag threshold of the press).
// The rules are a pure step over one frame's pointer sample and the item's remembered state,
// so tests run them without a frame. Also: tooltips after a hover delay, drag payloads, and the
// pointer cursor shapes the canvas tools ask for.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/input.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::ui::kit {

// One frame as an item sees it.
struct PointerSample {
    double time = 0;  // seconds
    Vec2 pointer;
    std::array<bool, 3> pressed{};   // went down this frame: primary, secondary, middle
    std::array<bool, 3> released{};  // went up this frame
    input::Modifiers modifiers;
    bool hovered = false;  // the pointer is over the item and nothing else holds it
    bool focused = false;  // the item has keyboard focus
    bool enter = false;    // Enter pressed this frame
    bool space = false;    // Space pressed this frame
};

// What an item remembers between frames (kept in `IdMemory` under its id).
struct ItemState {
    bool primary_held = false;  // a primary press began on the item and is not yet released
    bool secondary_held = false;
    bool dragging = false;
    Vec2 press_at, secondary_at, last_pointer;
    double last_click_time = -std::numeric_limits<double>::infinity();
    Vec2 last_click_at;
    bool was_focused = false;
};

struct ResponseRules {
    float drag_threshold = 6;           // points from the press before a drag starts
    double double_click_time = 0.30;    // seconds between the two clicks' releases
    float double_click_distance = 6;    // points between the two clicks
};

struct Response {
    std::uint32_t id = 0;
    Rect rect;
    bool hovered = false;
    bool clicked = false;         // a primary release within the threshold, or Enter/Space
    bool double_clicked = false;  // the second of two clicks close in time and place
    bool secondary_clicked = false;
    bool drag_started = false;
    bool dragged = false;  // this frame, while a drag lasts (the start frame included)
    bool drag_stopped = false;
    Vec2 drag_delta;       // since the last frame
    bool lost_focus = false;
    bool key_activated = false;  // the click came from Enter or Space on the focused item
    input::Modifiers modifiers;
};

// One frame of the rules: updates `state` and says what happened.
Response next_response(ItemState& state, const PointerSample& sample, const ResponseRules& rules = {});

// This frame's pointer, buttons and modifiers, for no item (not hovered, not focused).
PointerSample sample_pointer();
// The last item's sample, from the toolkit's state this frame.
PointerSample sample_last_item();
// The last item's response, its state kept in `memory()` under its id in `pane`.
Response response(std::uint8_t pane = 0);

// Tooltips wait this long under a still hover.
inline constexpr double TOOLTIP_DELAY = 0.5;
// The wait of this process (`TOOLTIP_DELAY` unless set: tests that hover every control set none).
double tooltip_delay();
void set_tooltip_delay(double seconds);
// Whether the item's tooltip shows now: true once the item has been hovered `delay` seconds
// without a break; the hover start is kept in `memory` under `key`.
bool tooltip_due(IdMemory& memory, MemoryKey key, bool hovered, double now, double delay = tooltip_delay());
// Whether the tooltip of the item `r` shows now (`has_text`: it has one; its hover start kept
// beside the item's state under `salt`); the widget log notes the items that have one. Every
// tooltip is shown through this or `item_tooltip_shows`.
bool tooltip_shows(const Response& r, bool has_text = true, std::uint64_t salt = 1, std::uint8_t pane = 0);
// The same for the last item, shown at once while it is hovered (the whole text of a shortened one).
bool item_tooltip_shows();
// Shows `text` as the last item's tooltip once due.
void tooltip(const Response& r, std::string_view text, std::uint8_t pane = 0);

// What a drag carries: a kind (a swatch, a page, a panel tab …) and a number.
struct DragPayload {
    std::uint32_t kind = 0;
    std::uint64_t value = 0;
    bool operator==(const DragPayload&) const = default;
};
// Makes the last item a drag source of `payload`; true while it is being dragged.
bool drag_source(const DragPayload& payload);
// A payload of `kind` dropped on the last item this frame; `own_mark`: the caller draws where the
// drop would land, so the toolkit's frame about the item is not drawn.
std::optional<DragPayload> drop_target(std::uint32_t kind, bool own_mark = false);
// The payload being dragged now, whatever it is over; none without a drag of ours.
std::optional<DragPayload> payload_in_flight();

// The pointer shapes the interface asks for. GLFW 3.3 has the first six as standard cursors;
// the others are drawn once.
enum class Cursor : std::uint8_t {
    Default,
    Text,
    Crosshair,
    Hand,
    ResizeHorizontal,
    ResizeVertical,
    Move,
    ResizeNwSe,
    ResizeNeSw,
    Alias,
    Grab,
    Grabbing,
    ZoomIn,
    ZoomOut,
    Copy,
    NotAllowed,
};
inline constexpr std::size_t CURSOR_COUNT = 16;

std::string_view cursor_name(Cursor c);
// A canvas tool's cursor number (0 to 18) as a shape; Default for any other number.
Cursor tool_cursor(std::uint8_t number);

// A cursor image: RGBA rows top to bottom, with its hot spot.
struct CursorImage {
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    std::vector<std::uint8_t> rgba;
};
// The drawn image of a shape GLFW lacks; empty for the standard six.
CursorImage cursor_image(Cursor c);

// The shape asked for this frame (Default unless something asked), and asking for one.
void set_cursor(Cursor c);
Cursor requested_cursor();
// Called as a frame begins: back to Default.
void reset_cursor();

}  // namespace brivane::ui::kit
