#pragma once
// The anchor point tools: Add Anchor Point and Scissors act on a click near a path's outline,
// Delete Anchor Point and Convert Direction Point on a click on an anchor; Convert Direction
// Point also drags out new symmetric handles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace brivane::tools::anchors {

enum class AnchorMode : std::uint8_t { AddAnchor, Scissors, DeleteAnchor, ConvertDirection };

enum class ConvertDrag : std::uint8_t { None, Pressed, Dragging };

class AnchorTool final : public Tool {
public:
    explicit AnchorTool(AnchorMode mode) : mode(mode) {}

    std::string_view id() const override;
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override {
        return mode == AnchorMode::Scissors ? cursor::CROSSHAIR : cursor::PEN;
    }
    bool busy() const override { return drag == ConvertDrag::Dragging; }

    geom::Point press{};  // canvas
    doc::ItemId item{};   // the pressed anchor's path (Convert Direction Point)
    std::size_t subpath = 0;
    std::size_t anchor = 0;
    ConvertDrag drag = ConvertDrag::None;
    AnchorMode mode;

private:
    std::vector<Action> on_press(const ToolContext& ctx, const PointerEvent& event);
    std::vector<Action> on_drag(const ToolContext& ctx, const PointerEvent& event);
};

// The paths a press may act on: the selected items in order, else the item under the point.
std::vector<doc::ItemId> targets(const ToolContext& ctx, geom::Point point);
// The first of `ids` whose outline passes within 5 screen pixels of the canvas point.
std::optional<doc::ItemId> outline_hit(const ToolContext& ctx, const std::vector<doc::ItemId>& ids,
                                       geom::Point point);

}  // namespace brivane::tools::anchors
