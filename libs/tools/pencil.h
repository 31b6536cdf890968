#pragma once
// The freehand tools: the pencil records the pointer's track and creates a fitted path from
// it; the smooth and erase tools send the track dragged along an existing path, which the
// path commands smooth or cut away.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace brivane::tools::pencil {

class PencilTool final : public Tool {
public:
    struct Drawing {
        doc::SpreadRef spread;
        geom::Affine xf;                  // the spread's slot transform at the press
        std::vector<geom::Point> points;  // canvas
    };

    std::string_view id() const override { return "pencil"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Overlay> overlays(const ToolContext& ctx) const override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::PEN; }
    bool busy() const override { return drawing.has_value(); }

    std::optional<Drawing> drawing;
};

class PathDragTool final : public Tool {
public:
    explicit PathDragTool(bool erase) : erase(erase) {}

    std::string_view id() const override { return erase ? "erase" : "smooth"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Overlay> overlays(const ToolContext& ctx) const override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::PEN; }
    bool busy() const override { return points.has_value(); }

    geom::Affine xf{};  // the target's spread to the canvas
    doc::ItemId target{};
    std::optional<std::vector<geom::Point>> points;  // the stroke, in the target's spread
    bool erase = false;
};

// The open polyline through the points, as an overlay path.
geom::PathData polyline(const std::vector<geom::Point>& points);

}  // namespace brivane::tools::pencil
