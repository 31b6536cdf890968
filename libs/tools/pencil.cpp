/*
 * Collects the pointer's track between Press and Release and turns it into one path command at
 * Release; Drag changes only the tool's own state, which the overlay draws. An optional holds the
 * stroke and doubles as the busy flag: Press fills it, Release takes it out, and Drag and Release
 * do nothing when it is empty. PencilTool keeps canvas points and maps them to the spread at the
 * end, while PathDragTool maps each point on arrival and back again for drawing.
 */
#include "tools/pencil.h"

#include "doc/document.h"
#include "doc/selection.h"
#include "geom/freehand.h"

namespace brivane::tools::pencil {

namespace {

using geom::Point;

constexpr double SPACING_PX = 1.0;
constexpr double FIT_PX = 2.0;
constexpr double STROKE_PX = 6.0;

// The point through the inverse of `xf`, unchanged when it has none.
Point unmap(const geom::Affine& xf, Point p) {
    // A transform without an inverse leaves the stroke in canvas coordinates instead of stopping
    // it.
    const auto inverse = xf.inverse();
    return inverse ? inverse->apply(p) : p;
}

}  // namespace

geom::PathData polyline(const std::vector<Point>& points) {
    geom::PathData out;
    geom::SubPath& sub = out.subpaths.emplace_back();
    for (Point p : points) sub.anchors.push_back(geom::Anchor::corner(p));
    return out;
}

std::vector<Action> PencilTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press: {
            // Dropped before the spread test, so a press off every spread leaves no old stroke for
            // Drag to extend.
            drawing.reset();
            const auto under = ctx.layout.spread_at(event.pos);
            if (!under) return {};
            drawing = Drawing{under->first, ctx.layout.slot_xf(under->first), {event.pos}};
            return {};
        }
        case PointerPhase::Drag:
            // Measured from the last point kept, not the last event, so slow movement adds up: at
            // a spacing of 1, events at 0, 0.6 and 1.2 keep 0 and 1.2. Press stored the first
            // point, so back() is valid.
            if (drawing && event.pos.distance(drawing->points.back()) >= ctx.points(SPACING_PX))
                drawing->points.push_back(event.pos);
            return {};
        case PointerPhase::Release: {
            auto done = std::exchange(drawing, std::nullopt);
            if (!done) return {};
            // Added without the spacing test so the track ends where the pointer was let go; a
            // click without movement gives the fit two equal points.
            done->points.push_back(event.pos);
            std::vector<Point> local;
            local.reserve(done->points.size());
            for (Point p : done->points) local.push_back(unmap(done->xf, p));
            // Alt is read at the release, so it can be pressed after the stroke has begun.
            const bool closed = event.mods.alt;
            const auto fitted = geom::freehand::fit(local, closed, ctx.points(FIT_PX));
            if (fitted.size() < 2) return {};
            json::Value anchors = json::Value::array();
            for (const geom::Anchor& a : fitted)
                anchors.push_back(
                    {{"p", point_json(a.point)}, {"in", point_json(a.handle_in)}, {"out", point_json(a.handle_out)}});
            return {Action::Run{"path.create",
                                {{"spread", spread_json(done->spread)}, {"anchors", std::move(anchors)}, {"closed", closed}}}};
        }
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Overlay> PencilTool::overlays(const ToolContext&) const {
    if (!drawing) return {};
    return {Overlay::Path{polyline(drawing->points), std::nullopt}};
}

std::vector<Action> PathDragTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press: {
            points.reset();
            std::optional<doc::ItemId> id;
            // The first selected item wins over the one under the pointer, so a stroke may start
            // away from its target.
            if (!ctx.selection.items.empty()) id = ctx.selection.items.front();
            else if (const auto hit = ctx.hit(event.pos)) id = hit->second;
            if (!id) return {};
            const auto at = ctx.doc.find(*id);
            if (!at) return {};
            xf = ctx.layout.slot_xf(at->spread);
            target = *id;
            points = std::vector<Point>{unmap(xf, event.pos)};
            return {};
        }
        case PointerPhase::Drag:
            if (points) points->push_back(unmap(xf, event.pos));
            return {};
        case PointerPhase::Release: {
            // xf and target keep their values after this; they are read only together with a
            // stroke.
            auto stroke = std::exchange(points, std::nullopt);
            if (!stroke) return {};
            stroke->push_back(unmap(xf, event.pos));
            json::Value list = json::Value::array();
            for (Point p : *stroke) list.push_back(point_json(p));
            return {Action::Run{erase ? "path.erase" : "path.smooth",
                                {{"id", target.value},
                                 {"points", std::move(list)},
                                 {"tolerance", number_json(ctx.points(STROKE_PX))}}}};
        }
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Overlay> PathDragTool::overlays(const ToolContext&) const {
    if (!points) return {};
    std::vector<Point> shown;
    shown.reserve(points->size());
    for (Point p : *points) shown.push_back(xf.apply(p));
    return {Overlay::Path{polyline(shown), erase ? doc::Rgb8{220, 60, 60} : doc::Rgb8{60, 120, 220}}};
}

}  // namespace brivane::tools::pencil
