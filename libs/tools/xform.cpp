/*
 * Turns drags into rotate, scale and shear previews, and eyedropper clicks into commands. A press
 * fixes the selection's centre and the starting point; each drag then works out the whole angle or
 * factor from that press, not from the previous drag, so previews do not accumulate. Rotation and
 * scaling may be adjusted by snapping, which also supplies the guides kept until the next event
 * clears them. Drags and releases answer with actions only while `active` is set by a press that
 * found a selection box.
 */
#include "tools/xform.h"

#include <algorithm>
#include <cmath>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "tools/select.h"
#include "tools/snap.h"

namespace brivane::tools::xform {

namespace {

using geom::Point;
using geom::Rect;
using geom::Vec2;

constexpr double DEGREES = 57.29577951308232;
constexpr snap::Edges NO_EDGES{false, false, false};

// Gives 1 or -1 but never 0, even for zero, so it can restore a direction without wiping out a
// factor.
double sign(double v) { return std::copysign(1.0, v); }

doc::SpreadRef first_selected_spread(const ToolContext& ctx) {
    if (!ctx.selection.items.empty())
        if (const auto at = ctx.doc.find(ctx.selection.items.front())) return at->spread;
    return doc::SpreadRef::doc(0);
}

Rect around(Point c, double w, double h) { return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2}; }

}  // namespace

// All or nothing: an id that is missing, nested in a group, on another spread or without a finite
// box makes the result empty, as does an empty list. The boxes can only be united because they
// then share one spread's coordinates.
std::optional<std::pair<doc::SpreadRef, geom::Rect>> selection_spread_bounds(const doc::Document& doc,
                                                                             const std::vector<doc::ItemId>& ids) {
    std::optional<std::pair<doc::SpreadRef, geom::Rect>> out;
    for (doc::ItemId id : ids) {
        const auto at = doc.find(id);
        if (!at || at->path.size() != 1) return std::nullopt;
        if (out && !(at->spread == out->first)) return std::nullopt;
        const Rect box = doc.item(id)->bounds();
        if (!box.is_finite()) return std::nullopt;
        out = out ? std::pair{out->first, out->second.union_with(box)} : std::pair{at->spread, box};
    }
    return out;
}

geom::Vec2 scale_stroke_pad(const doc::Document& doc, const doc::Selection& selection) {
    return select::single_stroke_pad(doc, selection);
}

// ---- the transform tools

std::vector<Action> XformTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press: {
            guides.clear();
            reference.reset();
            const auto box = ctx.selection_bounds();
            if (!box) return {};
            if (name == "rotate") reference = snap::reference_rotation(ctx);
            active = true;
            centre = box->center();
            press = event.pos;
            return {Action::Begin{name == "rotate" ? "Rotate" : name == "scale" ? "Scale" : "Shear"}};
        }
        case PointerPhase::Drag: {
            if (!active) return {};
            guides.clear();
            if (name == "rotate") return drag_rotate(ctx, event);
            if (name == "scale") return drag_scale(ctx, event);
            const Vec2 d0 = press - centre, d = event.pos - centre;
            // The pointer's sideways travel over its starting height from the centre gives the
            // slant: pressed 100 points away and moved 100 sideways, atan(1) is 45 degrees. The
            // floor of 20 points keeps a press level with the centre from jumping to almost 90.
            const double angle = std::atan((d.x - d0.x) / std::max(std::fabs(d0.y), 20.0)) * DEGREES;
            return {Action::Preview{"transform.shear", {{"angle", number_json(angle)}}}};
        }
        case PointerPhase::Release:
            guides.clear();
            reference.reset();
            if (!active) return {};
            active = false;
            return {Action::Commit{}};
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Action> XformTool::drag_rotate(const ToolContext& ctx, const PointerEvent& event) {
    const Vec2 d0 = press - centre, d = event.pos - centre;
    // The difference may pass a half turn: from 170 to -170 degrees it is -340, which is the same
    // rotation as 20.
    double a = (std::atan2(d.y, d.x) - std::atan2(d0.y, d0.x)) * DEGREES;
    if (event.mods.shift) {
        // Shift rounds to eighths of a turn and bypasses snapping: 60 becomes 45, 70 becomes 90.
        a = 45.0 * std::round(a / 45.0);
    } else if (reference) {
        if (const auto folded = snap::folded_rotation(*reference - a)) {
            snap::SnapQuery q;
            q.spread = first_selected_spread(ctx);
            q.moving = ctx.selection.items;
            q.rect = {0, 0, 1, 1};
            // No edges are offered for alignment; the query is about the angle. Its pivot is the
            // pointer's position, not the centre of rotation.
            q.x_edges = q.y_edges = NO_EDGES;
            q.angle = *folded;
            q.radius = d.hypot();
            q.pivot = ctx.layout.to_spread(q.spread, event.pos);
            q.mode = snap::SnapMode::Rotate;
            snap::Snap s = snap::snap(ctx, q);
            guides = std::move(s.overlays);
            // The command's angle runs opposite to `a`, so `a` is negated going in and the answer
            // is negated coming back. Without a snapped rotation the free angle stands.
            if (s.rotation)
                if (const auto v = snap::rotation_command_delta(*reference, *s.rotation, -a)) a = -*v;
        }
    }
    return {Action::Preview{"transform.rotate", {{"angle", number_json(-a)}}}};
}

std::vector<Action> XformTool::drag_scale(const ToolContext& ctx, const PointerEvent& event) {
    const Vec2 d0 = press - centre, d = event.pos - centre;
    // std::max keeps a NaN first argument, so a coordinate that is not a number stays one.
    double sx = sign(d0.x) * d.x / std::max(std::fabs(d0.x), 1e-6);
    // Pressed 40 above the centre and dragged to 60 above, this gives -1 * -60 / 40 = 1.5.
    // Crossing the centre makes the factor negative, which mirrors the selection. The floor avoids
    // dividing by zero.
    double sy = sign(d0.y) * d.y / std::max(std::fabs(d0.y), 1e-6);
    const bool uniform = event.mods.shift;
    bool x_dominant = true, y_dominant = true;
    if (uniform) {
        // The larger factor leads, x on a tie, and a NaN one gives way to the other. Magnitudes
        // are used, so -2 and 1.5 become 2 and 2: a uniform scale does not mirror.
        x_dominant = std::isnan(sy) || std::fabs(sx) >= std::fabs(sy);
        y_dominant = !x_dominant;
        double s = std::fabs(sx);
        if (std::isnan(sx)) s = std::fabs(sy);
        else if (!std::isnan(sy)) s = std::max(std::fabs(sx), std::fabs(sy));
        sx = sy = s;
    }

    const bool snapping = ctx.view.snapToGuides || ctx.view.snapToDocumentGrid || ctx.view.smartGuides;
    const auto bounds = snapping && std::isfinite(sx) && std::isfinite(sy)
                            ? selection_spread_bounds(ctx.doc, ctx.selection.items)
                            : std::nullopt;
    // Both sizes are divisors below, so a flat selection such as a horizontal line keeps its
    // unsnapped factors.
    if (bounds && bounds->second.width() > 1e-9 && bounds->second.height() > 1e-9) {
        const auto& [spread, r] = *bounds;
        const double w = r.width(), h = r.height();
        const Point c = r.center();
        const double W = std::fabs(sx) * w, H = std::fabs(sy) * h;
        const Rect scaled = around(c, W, H);
        const Point p = ctx.layout.to_spread(spread, event.pos);
        snap::Edges x_edges = NO_EDGES, y_edges = NO_EDGES;
        // Offers the edge on the pointer's side of the centre. In a uniform scale only the leading
        // axis offers one, since the other follows from it.
        if (x_dominant) (p.x >= c.x ? x_edges[2] : x_edges[0]) = true;
        if (y_dominant) (p.y < c.y ? y_edges[0] : y_edges[2]) = true;
        const Vec2 pad = scale_stroke_pad(ctx.doc, ctx.selection);

        snap::SnapQuery q;
        q.spread = spread;
        if (const double len = W + pad.x; x_dominant && std::isfinite(len)) q.x_length = len;
        if (const double len = H + pad.y; y_dominant && std::isfinite(len)) q.y_length = len;
        q.moving = ctx.selection.items;
        q.rect = scaled;
        q.pivot = p;
        q.x_edges = x_edges;
        q.y_edges = y_edges;
        q.mode = snap::SnapMode::Resize;
        snap::Snap s = snap::snap(ctx, q);

        // Scaling about the centre moves both edges: a displacement of one counts twice.
        const double dx = std::isfinite(s.dx) ? s.dx : 0.0, dy = std::isfinite(s.dy) ? s.dy : 0.0;
        double nw = W, nh = H;
        // A matched dimension is a change of the whole width and comes first: W 100 with 3 gives
        // 103. An edge displacement of 3 on the right gives 106, as does -3 on the left.
        if (s.x_dimension) nw = W + *s.x_dimension;
        else if (x_edges[2]) nw = W + 2 * dx;
        else if (x_edges[0]) nw = W - 2 * dx;
        if (s.y_dimension) nh = H + *s.y_dimension;
        else if (y_edges[2]) nh = H + 2 * dy;
        else if (y_edges[0]) nh = H - 2 * dy;
        if (uniform) {
            // Restores the original proportions after snapping: a 200 by 100 box snapped to width
            // 220 gets height 110.
            if (x_dominant) nh = nw / w * h;
            else nw = nh / h * w;
        }
        if (std::isfinite(nw) && std::isfinite(nh)) {
            const SpreadSlot* slot = ctx.layout.slot(spread);
            snap::lay_dimension_guides(s.overlays, slot ? slot->xf : geom::Affine::identity(), scaled,
                                       around(c, nw, nh), x_edges, y_edges, s);
            if (std::fabs(nw) > 1e-9 && std::fabs(nh) > 1e-9) {
                // `nw` and `nh` started from absolute sizes, so the mirroring is put back here. A
                // snapped size near zero skips this and leaves the pointer's own factors.
                sx = sign(sx) * nw / w;
                sy = sign(sy) * nh / h;
            }
        }
        guides = std::move(s.overlays);
    }
    return {Action::Preview{"transform.scale", {{"sx", number_json(sx)}, {"sy", number_json(sy)}}}};
}

// ---- the eyedropper

std::vector<Action> EyedropperTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    if (event.phase != PointerPhase::Press) return {};
    const auto hit = ctx.hit(event.pos);
    if (!hit) return {};
    const json::Value id(hit->second.value);
    // With items or text selected, the click applies the hit item's attributes to that selection;
    // otherwise it selects the hit item.
    if (!ctx.selection.items.empty() || ctx.selection.text)
        return {Action::Run{"object.matchAttributes", {{"from", id}}}};
    return {Action::Run{"selection.set", {{"ids", json::Value::array({id})}}}};
}

}  // namespace brivane::tools::xform
