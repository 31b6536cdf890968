#pragma once
// The Gradient Swatch and Gradient Feather tools: a drag across objects sets the direction and
// extent of their fill gradient ("object.gradient") or of their gradient feather
// ("object.gradientFeather"), previewed live and committed at release as one undo step.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace brivane::tools::gradient {

class GradientTool final : public Tool {
public:
    explicit GradientTool(bool feather) : feather(feather) {}

    std::string_view id() const override { return feather ? "gradientFeather" : "gradientSwatch"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Overlay> overlays(const ToolContext&) const override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::CROSSHAIR; }
    bool busy() const override { return ids.has_value(); }

    std::optional<geom::Point> current;           // canvas: the pointer during the drag, Shift applied
    geom::Point start;                            // canvas: the press point
    geom::Point start_spread;                     // the press point in its spread's coordinates
    doc::SpreadRef spread;                        // the spread under the press
    std::optional<std::vector<doc::ItemId>> ids;  // the objects edited, from the press to the release
    bool feather = false;
};

}  // namespace brivane::tools::gradient
