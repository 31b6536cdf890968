#pragma once
// The Rotate, Scale and Shear tools, which turn a drag into a live transform of the selection
// about the centre of its bounds, and the Eyedropper, which copies a clicked object's
// appearance onto the selection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tool.h"

namespace brivane::tools::xform {

class XformTool final : public Tool {
public:
    // `name`: "rotate", "scale" or "shear".
    explicit XformTool(std::string name) : name(std::move(name)) {}

    std::string_view id() const override { return name; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Overlay> overlays(const ToolContext&) const override { return guides; }
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override {
        return name == "rotate" ? cursor::ROTATE : cursor::CROSSHAIR;
    }
    bool busy() const override { return active; }

    bool active = false;   // an interaction is open
    geom::Point centre;    // canvas: the centre of the selection's bounds at the press
    geom::Point press;     // canvas
    std::optional<double> reference;  // rotate: the first selected item's rotation in degrees
    std::vector<Overlay> guides;      // the snapping overlays of the last drag
    std::string name;

private:
    std::vector<Action> drag_rotate(const ToolContext& ctx, const PointerEvent& event);
    std::vector<Action> drag_scale(const ToolContext& ctx, const PointerEvent& event);
};

class EyedropperTool final : public Tool {
public:
    std::string_view id() const override { return "eyedropper"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::EYEDROPPER; }
};

// The spread and the union of the bounds (spread coordinates) of top-level items that all lie
// on one spread with finite bounds; none for anything else or no ids.
std::optional<std::pair<doc::SpreadRef, geom::Rect>> selection_spread_bounds(const doc::Document& doc,
                                                                             const std::vector<doc::ItemId>& ids);
// The stroke's reach beyond a single selected item's path box, per axis; (0, 0) otherwise.
geom::Vec2 scale_stroke_pad(const doc::Document& doc, const doc::Selection& selection);

}  // namespace brivane::tools::xform
