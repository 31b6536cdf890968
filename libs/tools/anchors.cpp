/*
 * Turns pointer events into path commands for the four tool modes. Adding, splitting and deleting
 * finish at the press, each with a single Run action. Converting spans several events: on_press
 * stores the anchor that was hit and sets drag to Pressed, on_drag moves it to Dragging and sends
 * previews, and the release ends it with a Run for a plain click or a Commit for a drag. The
 * stored item, subpath and anchor count only while drag is not None.
 */
#include "tools/anchors.h"

#include <cmath>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "tools/select.h"

namespace brivane::tools::anchors {

namespace {

using geom::Point;

constexpr double ANCHOR_PX = 5.0;
constexpr double DRAG_START_PX = 3.0;

}  // namespace

std::string_view AnchorTool::id() const {
    switch (mode) {
        case AnchorMode::AddAnchor: return "addAnchor";
        case AnchorMode::Scissors: return "scissors";
        case AnchorMode::DeleteAnchor: return "deleteAnchor";
        case AnchorMode::ConvertDirection: break;
    }
    return "convertDirection";
}

std::vector<doc::ItemId> targets(const ToolContext& ctx, Point point) {
    // A selection shuts out everything else: while something is selected, a press on an unselected
    // path does not make that path a target.
    if (!ctx.selection.items.empty()) return ctx.selection.items;
    if (const auto hit = ctx.hit(point)) return {hit->second};
    return {};
}

std::optional<doc::ItemId> outline_hit(const ToolContext& ctx, const std::vector<doc::ItemId>& ids, Point point) {
    const double tolerance = ctx.points(ANCHOR_PX);
    for (doc::ItemId id : ids) {
        const doc::Item* item = ctx.doc.item(id);
        const auto outer = item ? ctx.item_canvas_xf(id) : std::nullopt;
        if (!outer) continue;
        // The distance is measured in the path's own coordinates, so the canvas tolerance is
        // scaled to match. The inverse's determinant is an area factor and its square root a
        // length factor: for an item shown at 4 times its size the determinant is 1/16, and a
        // tolerance of 2 becomes 0.5. An item whose transform has no inverse is passed over.
        const auto inverse = (*outer * item->xf).inverse();
        if (!inverse) continue;
        const auto nearest = item->path.nearest(inverse->apply(point));
        if (nearest && nearest->distance <= tolerance * std::sqrt(std::fabs(inverse->determinant()))) return id;
    }
    return std::nullopt;
}

std::vector<Action> AnchorTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press: return on_press(ctx, event);
        case PointerPhase::Drag: return on_drag(ctx, event);
        case PointerPhase::Release: {
            if (mode != AnchorMode::ConvertDirection) return {};
            // Reading and resetting drag in one step ends the gesture whichever case follows, so a
            // second release sends nothing.
            switch (std::exchange(drag, ConvertDrag::None)) {
                case ConvertDrag::Pressed:
                    return {Action::Run{"path.convertAnchor",
                                        {{"id", item.value}, {"subpath", subpath}, {"anchor", anchor}}}};
                case ConvertDrag::Dragging: return {Action::Commit{}};
                case ConvertDrag::None: break;
            }
            return {};
        }
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Action> AnchorTool::on_press(const ToolContext& ctx, const PointerEvent& event) {
    press = event.pos;
    if (mode == AnchorMode::AddAnchor || mode == AnchorMode::Scissors) {
        const auto at = ctx.layout.spread_at(event.pos);
        if (!at) return {};
        const auto hit = outline_hit(ctx, targets(ctx, event.pos), event.pos);
        if (!hit) return {};
        const json::Value where = point_json(at->second);
        if (mode == AnchorMode::Scissors) return {Action::Run{"path.split", {{"id", hit->value}, {"at", where}}}};
        return {Action::Run{"path.addAnchor",
                            {{"id", hit->value}, {"at", where}, {"tolerance", number_json(ctx.points(ANCHOR_PX))}}}};
    }
    const auto hit = select::anchor_at_in(ctx, targets(ctx, event.pos), event.pos);
    // A hit that names a handle is refused; the commands below need the anchor itself.
    if (!hit || !hit->handle.empty()) return {};
    if (mode == AnchorMode::DeleteAnchor)
        return {Action::Run{"path.deleteAnchor",
                            {{"id", hit->item.value}, {"subpath", hit->subpath}, {"anchor", hit->anchor}}}};
    item = hit->item;
    subpath = hit->subpath;
    anchor = hit->anchor;
    drag = ConvertDrag::Pressed;
    return {};
}

std::vector<Action> AnchorTool::on_drag(const ToolContext& ctx, const PointerEvent& event) {
    if (mode != AnchorMode::ConvertDirection || drag == ConvertDrag::None) return {};
    std::vector<Action> out;
    if (drag == ConvertDrag::Pressed) {
        // Below this distance drag stays Pressed, so a slightly shaky click still converts on
        // release. Begin goes out once, ahead of the first Preview.
        if (event.pos.distance(press) < ctx.points(DRAG_START_PX)) return {};
        if (!ctx.layout.spread_at(event.pos)) return {};
        out.emplace_back(Action::Begin{"Convert Direction Point"});
        drag = ConvertDrag::Dragging;
    }
    const auto at = ctx.layout.spread_at(event.pos);
    // Off every spread there is no point to send, but the interaction stays open and previews
    // resume when the pointer comes back.
    if (!at) return out;
    out.emplace_back(Action::Preview{
        "path.convertAnchor",
        {{"id", item.value}, {"subpath", subpath}, {"anchor", anchor}, {"to", point_json(at->second)}}});
    return out;
}

}  // namespace brivane::tools::anchors
