#pragma once
// The canvas frame of one pane: its rectangles (the whole pane, the canvas area inside the
// rulers, the canvas rectangle the view works in), the input handling, the secondary click that
// selects what it hits before the object menu opens, the scroll bars, and the drawing in its
// fixed order: pasteboard, paper, page image, outlines, guides, the selection's hooks, overlays,
// rulers and scroll bars; last the pointer's cursor. Also `ViewKey`, the record of what a page
// image shows.

#include <cstdint>
#include <optional>

#include "ui/kit/painter.h"
#include "ui/kit/response.h"

namespace brivane::ui {
class BrivaneApp;
struct UiState;
struct View;
}  // namespace brivane::ui

namespace brivane::ui::canvas {

// What a page image shows: the canvas point at its top-left, its zoom, its size in screen
// points, which document snapshot in which display mode, and which spreads where. An image of
// the document's pages never serves for its parents (nor the other way round), even when the
// document and the view are the same.
struct ViewKey {
    double origin_x = 0, origin_y = 0;
    double zoom = 1;
    double width = 0, height = 0;  // screen points
    std::uint64_t doc = 0;         // the document's process-unique number
    const void* snapshot = nullptr;
    std::uint64_t version = 0;
    bool clean = false;  // preview or presentation
    // A digest of the spreads laid on the canvas (page or parent spread, index, place), and
    // whether they are the parents.
    std::uint64_t spreads = 0;
    bool parents = false;
    bool operator==(const ViewKey&) const = default;
};

// A rectangle with each coordinate rounded to the nearest 1/32 point.
kit::Rect round_rect(kit::Rect r);

// The rectangles of one frame: the whole space (rounded), the canvas area it paints (inside the
// 15-point rulers when they show) and the canvas rectangle the view works in (for an odd turn,
// the whole space's rectangle turned about its centre).
struct FrameRects {
    kit::Rect full, area, canvas;
    bool rulers = false;
};
FrameRects frame_rects(kit::Rect available, bool rulers_wanted, std::uint8_t rotation);
// Whether the rulers show: not in presentation mode, `rulers` on, the view not turned.
bool rulers_wanted(const UiState& state, const View* view);

// The secondary click at a screen point: the topmost item there is selected first, unless it is
// already selected or is the text frame being edited; nothing on the pasteboard or a parent
// spread. `canvas` is the canvas rectangle.
void secondary_click(BrivaneApp& app, kit::Vec2 at, kit::Rect canvas);

// The frame's cursor: grab (grabbing with the middle button) while Space is held and the tool
// takes no text, grabbing while the middle button pans, else the tool's own cursor.
kit::Cursor frame_cursor(bool space_held, bool wants_text, bool middle_down, std::uint8_t tool_cursor);

}  // namespace brivane::ui::canvas
