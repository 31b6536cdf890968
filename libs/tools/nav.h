#pragma once
// The small tools that move the view or place things: Hand (pan; power zoom with Alt), Zoom
// (click to zoom in or out, drag sideways to scrub), Page (click a page to edit its size), Type
// on a Path, Gap (drag the gap between objects), the Content Collector and Placer (the object
// conveyor) and the place gun (after "place.load": click or drag to place the graphic). View
// changes are not commands: the Hand and Zoom tools answer `Action::View` requests.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/tool.h"

namespace brivane::tools::nav {

class HandTool final : public Tool {
public:
    std::string_view id() const override { return "hand"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override {
        return dragging ? cursor::HAND_CLOSED : cursor::HAND_OPEN;
    }
    bool busy() const override { return dragging; }

    bool dragging = false;
    geom::Point press;   // canvas; kept for the whole drag
    bool power = false;  // a power zoom (Alt at the press) is in progress
};

class ZoomTool final : public Tool {
public:
    enum class Scrub : std::uint8_t { None, Pressed, Scrubbing };

    std::string_view id() const override { return "zoom"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::uint8_t cursor(const ToolContext&, Mods mods, geom::Point) const override {
        return mods.alt ? cursor::ZOOM_OUT : cursor::ZOOM_IN;
    }
    bool busy() const override { return scrub == Scrub::Scrubbing; }

    geom::Point press;   // canvas
    double zoom0 = 1.0;  // the zoom at the press
    Scrub scrub = Scrub::None;
};

class PageTool final : public Tool {
public:
    std::string_view id() const override { return "page"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
};

class PathTypeTool final : public Tool {
public:
    std::string_view id() const override { return "typeOnPath"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::IBEAM; }
};

class GapTool final : public Tool {
public:
    std::string_view id() const override { return "gap"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::CROSSHAIR; }
    bool busy() const override { return moving; }

    std::optional<doc::SpreadRef> spread;        // the spread pressed on, until the release
    geom::Affine xf = geom::Affine::identity();  // that spread's slot transform
    geom::Point press;                           // spread coordinates
    bool moving = false;                         // the drag went far enough and began
};

// The Content Collector ("contentCollector") and the Content Placer ("contentPlacer").
class ConveyorTool final : public Tool {
public:
    explicit ConveyorTool(bool placer) : placer(placer) {}

    std::string_view id() const override { return placer ? "contentPlacer" : "contentCollector"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::CROSSHAIR; }

    bool placer = false;
};

// The tool of the loaded place cursor (the graphic itself lives in the session).
class PlaceGun final : public Tool {
public:
    std::string_view id() const override { return "placeGun"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Overlay> overlays(const ToolContext&) const override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::PLACE; }

    bool pressed = false;
    geom::Point press;  // canvas
    geom::Point current;
};

}  // namespace brivane::tools::nav
