#pragma once
// The pen tool: draws a Bézier path anchor by anchor. Two anchors create the path, each later
// one is appended to it, a click on the first anchor closes it, Enter or Escape ends it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace brivane::tools::pen {

// One placed anchor in its spread's coordinates; `in` and `out` equal `p` for a corner.
struct PenAnchor {
    geom::Point p;
    geom::Point in;
    geom::Point out;
};

class PenTool final : public Tool {
public:
    std::string_view id() const override { return "pen"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
    std::vector<Overlay> overlays(const ToolContext& ctx) const override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::PEN; }
    bool busy() const override { return !anchors.empty(); }

    // A new anchor's position: on the nearest 45-degree ray from the previous one with Shift,
    // then snapped; `guides` becomes the snapping overlays.
    geom::Point snap_click(const ToolContext& ctx, doc::SpreadRef spread, bool shift, geom::Point p);

    std::optional<doc::ItemId> continuing;  // the path this tool created and now extends
    std::optional<doc::SpreadRef> spread;   // where the path is drawn
    std::vector<PenAnchor> anchors;
    std::vector<Overlay> guides;
    geom::Point hover{};  // canvas, snapped while hovering
    bool pressed = false;

private:
    void reset();
};

// {"in", "out", "p"}, every member present, a number that is not finite as null.
json::Value anchor_json(const PenAnchor& anchor);

}  // namespace brivane::tools::pen
