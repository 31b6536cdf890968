/*
 * Builds a path from successive clicks and drags. A press adds an anchor, a drag pulls its
 * handles, and the release sends it: the second anchor creates the path and later ones are
 * appended. Anchors are kept in the coordinates of the spread first pressed, and they outlast each
 * gesture until closing the path, Enter or Escape resets them.
 */
#include "tools/pen.h"

#include <cmath>

#include "doc/selection.h"
#include "tools/frame.h"
#include "tools/snap.h"

namespace brivane::tools::pen {

namespace {

using geom::Point;

constexpr double CLOSE_PX = 6.0;
constexpr doc::Rgb8 BAND{79, 153, 255};

}  // namespace

json::Value anchor_json(const PenAnchor& a) {
    return {{"p", point_json(a.p)}, {"in", point_json(a.in)}, {"out", point_json(a.out)}};
}

// `hover` may stay, since the overlays read it only while a spread is set.
void PenTool::reset() {
    continuing.reset();
    spread.reset();
    anchors.clear();
    guides.clear();
    pressed = false;
}

Point PenTool::snap_click(const ToolContext& ctx, doc::SpreadRef where, bool shift, Point p) {
    // Shift is applied before snapping, so a snap can still pull the point off the 45-degree line.
    if (shift && !anchors.empty()) p = frame::shift_45(anchors.back().p, p);
    snap::SnapQuery q;
    q.spread = where;
    q.rect = {p.x, p.y, p.x, p.y};
    q.mode = snap::SnapMode::Point;
    q.pivot = p;
    snap::Snap s = snap::snap(ctx, q);
    // Replaced on each call, so guides of an earlier position do not linger.
    guides = std::move(s.overlays);
    return p + geom::Vec2{s.dx, s.dy};
}

std::vector<Action> PenTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    const auto under = ctx.layout.spread_at(event.pos);
    if (!under) {
        guides.clear();
        return {};
    }
    hover = event.pos;
    // Once started, a path stays in its own spread, even with the pointer over another.
    const doc::SpreadRef effective = spread ? *spread : under->first;
    const Point p = spread ? ctx.layout.to_spread(*spread, event.pos) : under->second;
    // The path "path.create" made at the last release is the one it selected.
    if (event.phase == PointerPhase::Press && !continuing && anchors.size() >= 2 && !ctx.selection.items.empty())
        continuing = ctx.selection.items.back();

    switch (event.phase) {
        case PointerPhase::Press: {
            if (anchors.size() >= 2 && p.distance(anchors.front().p) <= ctx.points(CLOSE_PX)) {
                // Copied first, because the reset clears it.
                const auto path = continuing;
                reset();
                if (path) return {Action::Run{"path.close", {{"id", path->value}}}};
                return {};
            }
            const Point q = snap_click(ctx, effective, event.mods.shift, p);
            if (anchors.empty()) spread = under->first;
            // Both handles start on the anchor, which makes a corner unless a drag follows.
            anchors.push_back({q, q, q});
            pressed = true;
            return {};
        }
        case PointerPhase::Drag:
            if (!anchors.empty()) {
                PenAnchor& a = anchors.back();
                a.out = p;
                // Mirrors the pointer through the anchor: anchor (10, 10) and pointer (14, 12) put
                // `in` at (6, 8).
                a.in = a.p + (a.p - p);
            }
            return {};
        case PointerPhase::Release: {
            if (!std::exchange(pressed, false)) return {};
            if (anchors.empty()) return {};
            if (continuing)
                return {Action::Run{"path.appendAnchor", {{"id", continuing->value}, {"anchor", anchor_json(anchors.back())}}}};
            // One anchor is no path yet, so it waits for the second.
            if (anchors.size() == 1) return {};
            json::Value list = json::Value::array();
            for (const PenAnchor& a : anchors) list.push_back(anchor_json(a));
            return {Action::Run{"path.create",
                                {{"spread", spread_json(spread.value_or(effective))},
                                 {"anchors", std::move(list)},
                                 {"closed", false}}}};
        }
        case PointerPhase::Hover: {
            const Point q = snap_click(ctx, effective, event.mods.shift, p);
            // Back to the canvas after snapping, so the rubber band ends where a click would land.
            hover = ctx.layout.slot_xf(effective).apply(q);
            return {};
        }
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Action> PenTool::key(const ToolContext&, ToolKey key, Mods) {
    if (key != ToolKey::Enter && key != ToolKey::Escape) return {};
    // Read before the reset empties the list; without anchors the selection is left alone.
    const bool had = !anchors.empty();
    reset();
    if (had) return {Action::Run{"selection.set", {{"ids", json::Value::array()}}}};
    return {};
}

std::vector<Overlay> PenTool::overlays(const ToolContext& ctx) const {
    if (!spread) return guides;
    const geom::Affine xf = ctx.layout.slot_xf(*spread);
    std::vector<Overlay> out;
    // Anchors need the spread's transform, while `hover` is already in canvas coordinates.
    if (!anchors.empty() && !pressed)
        out.emplace_back(Overlay::Line{xf.apply(anchors.back().p), hover, BAND, true});
    if (!continuing && anchors.size() == 1)
        out.emplace_back(Overlay::Line{xf.apply(anchors.front().in), xf.apply(anchors.front().out), BAND, false});
    if (!anchors.empty() && pressed)
        out.emplace_back(Overlay::Line{xf.apply(anchors.back().in), xf.apply(anchors.back().out), BAND, false});
    out.insert(out.end(), guides.begin(), guides.end());
    return out;
}

}  // namespace brivane::tools::pen
