#pragma once
// The selection tool and its direct mode: clicking and marquee-dragging to select, moving and
// duplicating the selection, resizing it by its eight handles, rotating it from just outside
// its corners, nudging and deleting it with keys, and, in direct mode, dragging single anchor
// points and direction handles. Like every tool it only answers actions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tools/snap.h"
#include "tools/tool.h"

namespace brivane::tools::select {

// The handles of a box, clockwise from the top-left corner: 0 top-left, 1 top, 2 top-right,
// 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left.
using Handle = std::uint8_t;

// An anchor point (`handle` empty) or one of its direction handles ("in", "out") under the
// pointer.
struct AnchorHit {
    doc::ItemId item;
    std::size_t subpath = 0;
    std::size_t anchor = 0;
    std::string handle;
    bool operator==(const AnchorHit&) const = default;
};

// What the current pointer gesture is.
struct SelectGesture {
    struct Idle {};
    // The button is down and the pointer has not yet travelled far enough for a drag.
    struct Pressed {
        geom::Point press;
        bool on_item = false;
    };
    struct Moving {
        doc::SpreadRef spread;
        std::optional<geom::Rect> start_box;  // canvas: the selection's visible bounds at the start
        std::vector<doc::ItemId> ids;
        geom::Point press;
    };
    struct Resizing {
        doc::SpreadRef spread;
        Handle handle = 0;  // in the spread's own orientation
        geom::Point press;
        geom::Rect start_rect;  // the selection's box in the spread's coordinates
    };
    struct Rotating {
        std::optional<double> reference;  // degrees: the first selected item's rotation
        geom::Point centre;
        double start_angle = 0.0;  // radians
    };
    struct Marquee {
        geom::Point start;
        geom::Point current;
    };
    struct AnchorDrag {
        std::optional<doc::SpreadRef> spread;
        geom::Point anchor;  // spread coordinates
        AnchorHit hit;
        geom::Point press;
    };
    using Value = std::variant<Idle, Pressed, Moving, Resizing, Rotating, Marquee, AnchorDrag>;

    Value value = Idle{};
};

class SelectionTool final : public Tool {
public:
    explicit SelectionTool(bool direct) : direct(direct) {}

    std::string_view id() const override { return direct ? "directSelection" : "selection"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
    std::vector<Overlay> overlays(const ToolContext& ctx) const override;
    std::uint8_t cursor(const ToolContext& ctx, Mods mods, geom::Point point) const override;
    bool busy() const override { return !std::holds_alternative<SelectGesture::Idle>(gesture.value); }

    bool direct = false;
    SelectGesture gesture;
    std::optional<doc::ItemId> pending_toggle;  // shift-pressed while selected: toggled off at release
    std::vector<Overlay> guides;                // the overlays of the gesture's last snap

private:
    std::vector<Action> press(const ToolContext& ctx, const PointerEvent& event);
    std::vector<Action> drag(const ToolContext& ctx, const PointerEvent& event);
    std::vector<Action> release(const ToolContext& ctx, const PointerEvent& event);
    std::vector<Action> double_click(const ToolContext& ctx, const PointerEvent& event) const;
    std::vector<Action> move(const ToolContext& ctx, const SelectGesture::Moving& g, const PointerEvent& event);
    std::vector<Action> resize(const ToolContext& ctx, const SelectGesture::Resizing& g, const PointerEvent& event);
    std::vector<Action> rotate(const ToolContext& ctx, const SelectGesture::Rotating& g, const PointerEvent& event);
    std::vector<Action> drag_anchor(const ToolContext& ctx, const SelectGesture::AnchorDrag& g,
                                    const PointerEvent& event);
};

// The handle of the selection's canvas box whose 5-pixel square holds the point, the first in
// handle order; none without a box.
std::optional<Handle> handle_at(const ToolContext& ctx, geom::Point point);
// The centre of the selection's canvas box when the point lies outside the box and more than 5
// but at most 18 pixels from one of its corners.
std::optional<geom::Point> rotate_zone(const ToolContext& ctx, geom::Point point);
// The first anchor point or direction handle of the items within 5 pixels of the point.
std::optional<AnchorHit> anchor_at_in(const ToolContext& ctx, const std::vector<doc::ItemId>& ids, geom::Point point);

// The box `rect` resized by dragging `handle` to `point`: proportional with shift, about the
// centre with alt. Never normalised: dragging past the opposite edge turns it inside out.
geom::Rect resize_rect(const geom::Rect& rect, Handle handle, Mods mods, geom::Point point);
// The edges a handle moves: (left, centre, right) and (top, centre, bottom).
std::pair<snap::Edges, snap::Edges> resize_edge_flags(Handle handle);
// Whether the horizontal axis leads a proportional resize from `old_rect` to `new_rect`.
bool drives_x(Handle handle, const geom::Rect& old_rect, const geom::Rect& new_rect);
// How far a single selected item's stroke reaches beyond its path's box, per axis; (0, 0) for
// any other selection.
geom::Vec2 single_stroke_pad(const doc::Document& doc, const doc::Selection& selection);
// The resized box `box` with a snap's answer applied: to the moving edges, or about the
// centre with alt; proportional with shift, led by the axis `driving_x` names.
geom::Rect finish_snapped_resize(const geom::Rect& box, const snap::Snap& snapped, Handle handle,
                                 const geom::Rect& start_rect, Mods mods, snap::Edges x_edges, snap::Edges y_edges,
                                 bool driving_x);
// A spread displacement through the linear part of a slot transform.
geom::Vec2 spread_delta_to_canvas(const geom::Affine& xf, geom::Vec2 v);

}  // namespace brivane::tools::select
