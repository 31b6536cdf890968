#pragma once
// Ruler guides on the canvas: the hit test `guide_at`, and the guide step of the input handling
// that pulls a new guide out of a ruler strip or drags an existing one with a selection tool,
// then drops it with "guide.add", "guide.move" or "guide.delete". The drag lives in the
// interface's memory (`GuideDrag`, one for both panes) so that the frame can draw it. Guides are
// handled only while the view is not turned.

#include <cstdint>
#include <optional>

#include "doc/ids.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::canvas {

struct Xf;

// A guide found on the canvas: which spread, which page, which of its guides.
struct GuideHit {
    doc::SpreadRef spread;
    std::uint64_t page = 0;
    std::uint64_t guide = 0;
    bool vertical = false;
    bool operator==(const GuideHit&) const = default;
};

// The guide being dragged: an existing one, or a new one (`guide` none) pulled from a ruler.
struct GuideDrag {
    std::optional<GuideHit> guide;
    std::optional<kit::Vec2> position;  // the pointer's last known screen point
    bool vertical = false;
};
kit::MemoryKey guide_drag_key();

// Screen points within which a guide is hit.
inline constexpr double GUIDE_TOLERANCE = 3;

// The first unlocked guide within 3 screen points of a screen point, on a layer that shows and
// is not locked; a horizontal guide only between its ends, a vertical one also 3 points beyond.
std::optional<GuideHit> guide_at(const BrivaneApp& app, const Xf& xf, kit::Vec2 point);

// What the guide step reads of one frame.
struct GuideInput {
    bool pressed = false, released = false;  // the primary button, this frame
    std::optional<kit::Vec2> press_origin, hover;
    bool hovered = false;  // the canvas's interaction area
    kit::Rect area;        // the interaction area, ruler strips included
};
// One frame of the guide step; true when it used the frame (a drag runs, started or ended).
bool guide_drag(BrivaneApp& app, const GuideInput& in, kit::Rect canvas);

// The guide being dragged, drawn across the canvas area at its position (frame step 16).
void draw_dragged_guide(kit::Painter& painter, kit::Rect area);

}  // namespace brivane::ui::canvas
