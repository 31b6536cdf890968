#pragma once
// The Gradient panel: the gradient of the first selected item's fill, with its type, direction,
// angle and the selected stop's location, and a ramp on which stops are picked, dragged (off the
// ramp to remove one) and added by a click below the bar. Every stop edit sends the whole list
// of stops in one "object.gradient"; a drag sends once, when it ends, and so does a colour chosen
// in the stop's picker: one undo step for one gesture.

#include <cstddef>
#include <optional>
#include <span>

#include "json/value.h"
#include "ui/kit/painter.h"

namespace brivane::color {
struct Gradient;
struct GradientStop;
struct Color;
}  // namespace brivane::color

namespace brivane::doc {
struct Fill;
struct Item;
}  // namespace brivane::doc

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::swatches {

// The stops as "object.gradient" takes them: location, opacity and midpoint in percent, the
// colour as #rrggbb of its display RGB.
json::Value stops_json(std::span<const color::GradientStop> stops);

// The ramp's geometry, from the area it was given (at most 240 wide, 34 high).
struct Ramp {
    kit::Rect area;
    float bar_left() const { return area.x0 + 6; }
    float bar_width() const { return area.width() - 12; }
    float bar_bottom() const { return area.y0 + 18; }
    // Where a stop at `offset` sits across the bar.
    float x_of(float offset) const { return bar_left() + offset * bar_width(); }
    // The offset under a pointer at `x`, clamped to 0…1.
    float offset_at(float x) const;
};

// Stops are picked within this distance across the bar, and dropped when dragged this far below
// the ramp (while more than two remain).
inline constexpr float PICK_RADIUS = 7;
inline constexpr float REMOVE_DISTANCE = 16;

// The stop nearest to `x` within the pick radius, the earlier one on equal distances.
std::optional<std::size_t> stop_near(const Ramp& ramp, std::span<const color::GradientStop> stops, float x);

// A stop being dragged: which, where it would go, and whether a release removes it.
struct StopDrag {
    std::size_t index = 0;
    float offset = 0;
    bool remove = false;
    bool operator==(const StopDrag&) const = default;
};
// The drag after the pointer moved to `pointer`.
StopDrag drag_to(const Ramp& ramp, StopDrag drag, kit::Vec2 pointer, std::size_t stop_count);
// The stops a drag ending as `drag` sends.
json::Value dropped_stops(std::span<const color::GradientStop> stops, const StopDrag& drag);
// The stops with one sampled from the gradient at `t` appended (midpoint 50), and the index the
// new stop takes once the engine sorts them.
std::pair<json::Value, std::size_t> added_stop(const color::Gradient& gradient, float t);

// The fill's angle in degrees: from its vector (up the page is 90), else its angle, else 0.
double fill_angle(const doc::Fill& fill);

// The panel for the item it shows (none: nothing usable selected).
void gradient_panel(BrivaneApp& app, const doc::Item* item);
// The dock's entry: the panel for the first selected item.
void gradient_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::swatches
