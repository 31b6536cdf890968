#pragma once
// The frame tool: drags out new frames, shapes and lines, turns a frame drag into a grid with
// the arrow keys, and opens the frame-size dialog on a plain click. One type serves the seven
// drawing tools; the id it was made for decides the shape and content it sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/snap.h"
#include "tools/tool.h"

namespace brivane::tools::frame {

// What the commands receive for a tool id: the shape ("rectangle", "ellipse", "polygon",
// "line") and the content ("graphic", "unassigned").
struct Kind {
    std::string_view shape;
    std::string_view content;
    bool operator==(const Kind&) const = default;
};

// The most columns, and the most rows, a grid of frames has: the arrow keys go no further, and
// `frame.grid` takes a larger count as this one and says so.
inline constexpr std::uint32_t GRID_MAX = 100;

class FrameTool final : public Tool {
public:
    explicit FrameTool(std::string id) : id_(std::move(id)) {}

    static Kind kind(std::string_view id);

    std::string_view id() const override { return id_; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
    std::vector<Overlay> overlays(const ToolContext& ctx) const override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::CROSSHAIR; }
    bool busy() const override { return dragging; }

    // "frame.create" of the rectangle, or "frame.grid" for a grid of two or more cells.
    std::vector<Action> preview(const json::Value& spread_value, const geom::Rect& rect) const;
    // The interaction's label: "Create " and the catalogue label without " Tool".
    std::string label() const;

    std::optional<geom::Point> start;  // canvas: the press point, snapped at the press
    std::vector<Overlay> guides;       // the snapping overlays of the last drag event
    std::optional<json::Value> spread; // the dragged rectangle's spread, for the arrow keys
    geom::Rect rect{};                 // spread: the rectangle of the last preview
    geom::Point last{};                // canvas: the pointer at the last press or drag
    std::uint32_t cols = 1;
    std::uint32_t rows = 1;
    bool dragging = false;

private:
    bool draws_line() const { return kind(id_).shape == "line"; }
    std::vector<Action> drag(const ToolContext& ctx, const PointerEvent& event);

    std::string id_;
};

// The rectangle from a press point to the pointer: square with Shift, centred with Alt.
geom::Rect drag_rect(Mods mods, geom::Point a, geom::Point b);
// The edges snapping may move while a rectangle is dragged from `start` to `pointer`.
std::pair<snap::Edges, snap::Edges> moving_edges(const geom::Rect& rect, bool alt, geom::Point start,
                                                 geom::Point pointer);
// A snapped Shift rectangle made square again, led by the x axis when `x_leads`.
geom::Rect restore_shift_frame(const geom::Rect& rect, bool x_leads, bool alt, geom::Point start,
                               geom::Point pointer);
// The snapped end of a line from `start` to `end`, free or along its 45-degree ray; `guides`
// becomes the snapping overlays. Points are in the spread's coordinates.
geom::Point snap_free_line(const ToolContext& ctx, doc::SpreadRef spread, geom::Point start, geom::Point end,
                           std::vector<Overlay>& guides);
geom::Point snap_shift_line(const ToolContext& ctx, doc::SpreadRef spread, geom::Point start, geom::Point end,
                            std::vector<Overlay>& guides);

// Whether a drawing tool snaps with these view settings.
bool snapping_on(const ToolContext& ctx);
// Rounds to the nearest multiple of 45 degrees (halves away from zero) the direction from `from`
// to `to`, keeping the distance; a distance under 1e-9 leaves `to`.
geom::Point shift_45(geom::Point from, geom::Point to);

}  // namespace brivane::tools::frame
