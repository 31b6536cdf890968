/*
 * Turns a press, drag and release into Begin, a run of Previews and a Commit, or into a dialog
 * request when the pointer hardly moved. The press fixes a start point on the canvas, and each
 * drag event works the shape out afresh in the coordinates of the spread under that start. Lines
 * go through the two line-snapping functions; rectangles go through drag_rect, moving_edges, the
 * snapping query and, with Shift, restore_shift_frame. The last rectangle and its spread are
 * stored so that the arrow keys can send a new preview without a pointer event.
 */
#include "tools/frame.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>


#include "geom/units.h"
#include "tools/catalog.h"

namespace brivane::tools::frame {

namespace {

using geom::Point;
using geom::Rect;
using geom::Vec2;

constexpr double DRAG_START_PX = 3.0;
constexpr double QUARTER_PI = 0.7853981633974483;
constexpr snap::Edges ALL_EDGES{true, true, true};
constexpr snap::Edges NO_EDGES{false, false, false};

// A rectangle of no size, with all its edges on the point, lets the rectangle snapping serve a
// single point: the offsets in the answer are the point's own move.
snap::SnapQuery point_query(doc::SpreadRef spread, Point p, snap::SnapMode mode) {
    snap::SnapQuery q;
    q.spread = spread;
    q.rect = {p.x, p.y, p.x, p.y};
    q.x_edges = q.y_edges = ALL_EDGES;
    q.mode = mode;
    q.pivot = p;
    return q;
}

// The end stretched along its line by the matched length X, when every step is finite.
std::optional<Point> stretched(Point s, Point e, double x_dimension) {
    const double length = e.distance(s);
    const double total = length + x_dimension;
    // The negated comparison also turns away NaN. A negative total would flip the line to the
    // other side of its start. For a length of 100 and an X of 5 the factor is 1.05.
    if (!(length > 1e-9) || !std::isfinite(length) || !std::isfinite(total) || total < 0) return std::nullopt;
    const double factor = total / length;
    if (!std::isfinite(factor)) return std::nullopt;
    return s + (e - s) * factor;
}

}  // namespace

bool snapping_on(const ToolContext& ctx) {
    return ctx.view.snapToGuides || ctx.view.snapToDocumentGrid || ctx.view.smartGuides;
}

Point shift_45(Point from, Point to) {
    const Vec2 d = to - from;
    const double r = d.hypot();
    // Written as a negation so that a NaN distance also leaves the point as it is.
    if (!(r >= 1e-9)) return to;
    // Counts eighths of a turn. An offset of (10, 4) lies at about 21.8 degrees, or 0.48 steps,
    // which rounds to 0: the result is horizontal with the full length of about 10.77, not the 10
    // a projection would give.
    const double k = std::round(std::atan2(d.y, d.x) / QUARTER_PI);
    return from + Vec2{std::cos(k * QUARTER_PI), std::sin(k * QUARTER_PI)} * r;
}

Kind FrameTool::kind(std::string_view id) {
    if (id == "rectangleFrame") return {"rectangle", "graphic"};
    if (id == "ellipseFrame") return {"ellipse", "graphic"};
    if (id == "polygonFrame") return {"polygon", "graphic"};
    if (id == "rectangle") return {"rectangle", "unassigned"};
    if (id == "ellipse") return {"ellipse", "unassigned"};
    if (id == "polygon") return {"polygon", "unassigned"};
    // Any id not listed above counts as a line, and draws_line() relies on this result.
    return {"line", "unassigned"};
}

std::string FrameTool::label() const {
    // Whole step names, each a text of the translation table of its own: a name joined from the
    // tool's would reach the interface as a text nobody translated.
    static constexpr std::pair<std::string_view, std::string_view> STEPS[] = {
        {"rectangleFrame", "Create Rectangle Frame"}, {"ellipseFrame", "Create Ellipse Frame"},
        {"polygonFrame", "Create Polygon Frame"},     {"rectangle", "Create Rectangle"},
        {"ellipse", "Create Ellipse"},                {"polygon", "Create Polygon"},
        {"line", "Create Line"},
    };
    for (const auto& [id, step] : STEPS)
        if (id == id_) return std::string(step);
    return "Create Frame";
}

std::vector<Action> FrameTool::preview(const json::Value& spread_value, const Rect& r) const {
    const Kind k = kind(id_);
    json::Value params{{"spread", spread_value},
                       {"shape", std::string(k.shape)},
                       {"content", std::string(k.content)},
                       {"rect", rect_json(r)}};
    // Just a 1 by 1 grid falls below two. Both counts stay within 1 and GRID_MAX, so the product
    // is at most 10000 and cannot overflow.
    if (static_cast<std::uint32_t>(cols * rows) < 2) return {Action::Preview{"frame.create", std::move(params)}};
    params["cols"] = cols;
    params["rows"] = rows;
    return {Action::Preview{"frame.grid", std::move(params)}};
}

std::vector<Action> FrameTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press: {
            Point at = event.pos;
            // Snapping works in spread coordinates while start is kept on the canvas, so the
            // snapped point is carried back through the slot's transform. Off a spread, or with
            // snapping off, the raw press point stands.
            if (const auto found = ctx.layout.spread_at(event.pos); found && snapping_on(ctx)) {
                const auto [ref, q] = *found;
                const snap::Snap s = snap::snap(ctx, point_query(ref, q, snap::SnapMode::Point));
                at = ctx.layout.slot_xf(ref).apply(q + Vec2{s.dx, s.dy});
            }
            start = at;
            last = event.pos;
            dragging = false;
            cols = rows = 1;
            // Drops the rectangle context of an earlier drag, so key() cannot preview with it
            // before this drag has stored its own.
            spread.reset();
            return {};
        }
        case PointerPhase::Drag: return drag(ctx, event);
        case PointerPhase::Release: {
            guides.clear();
            // Both fields are cleared as they are read, so the tool is idle again on every path
            // out. A finished drag commits; a press that never became a drag opens the dialog at
            // the start point.
            const auto pressed = std::exchange(start, std::nullopt);
            if (std::exchange(dragging, false)) return {Action::Commit{}};
            if (!pressed) return {};
            const auto found = ctx.layout.spread_at(*pressed);
            if (!found) return {};
            const auto [ref, s] = *found;
            const Kind k = kind(id_);
            return {Action::OpenDialog{"frameSize",
                                       {{"spread", spread_json(ref)},
                                        {"shape", std::string(k.shape)},
                                        {"content", std::string(k.content)},
                                        {"x", number_json(s.x)},
                                        {"y", number_json(s.y)},
                                        {"width", 72},
                                        {"height", 72}}}};
        }
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Action> FrameTool::drag(const ToolContext& ctx, const PointerEvent& event) {
    if (!start) return {};
    last = event.pos;
    // The threshold applies only until the drag begins; after that the shape may shrink below it
    // and still be previewed.
    if (!dragging && event.pos.distance(*start) < ctx.points(DRAG_START_PX)) return {};
    // Looked up from the start, not the pointer, so a drag that wanders over another spread keeps
    // drawing in the one where it began.
    const auto found = ctx.layout.spread_at(*start);
    if (!found) return {};
    const auto [ref, s] = *found;
    guides.clear();
    std::vector<Action> out;
    if (!dragging) {
        dragging = true;
        // Begin must come before the first Preview in the list, and is sent once per drag.
        out.emplace_back(Action::Begin{label()});
    }
    const bool snaps = snapping_on(ctx);

    if (draws_line()) {
        Point e = ctx.layout.to_spread(ref, event.pos);
        if (!event.mods.shift) {
            if (snaps) e = snap_free_line(ctx, ref, s, e, guides);
        } else {
            // The end is put on its 45-degree ray first, since snap_shift_line then moves it only
            // along the direction it is given.
            e = shift_45(s, e);
            if (snaps) e = snap_shift_line(ctx, ref, s, e, guides);
        }
        out.emplace_back(Action::Preview{"line.create",
                                         {{"spread", spread_json(ref)},
                                          {"a", point_json(s)},
                                          {"b", point_json(e)}}});
        return out;
    }

    const Point p = ctx.layout.to_spread(ref, event.pos);
    const Vec2 d = p - s;
    Rect r = drag_rect(event.mods, s, p);
    if (snaps) {
        auto [x_edges, y_edges] = moving_edges(r, event.mods.alt, s, p);
        const bool x_leads = std::fabs(d.x) >= std::fabs(d.y);
        // With Shift only the longer axis may snap, because the other side is derived from it. For
        // a drag of (80, 30) x leads and the y edges are held still.
        if (event.mods.shift) (x_leads ? y_edges : x_edges) = NO_EDGES;
        snap::SnapQuery q;
        q.spread = ref;
        q.rect = r;
        q.x_edges = x_edges;
        q.y_edges = y_edges;
        q.mode = snap::SnapMode::Draw;
        const auto any = [](const snap::Edges& e) { return e[0] || e[1] || e[2]; };
        // A length is offered for matching only on an axis that has an edge free to move.
        if (const double w = std::fabs(r.x1 - r.x0); any(x_edges) && std::isfinite(w)) q.x_length = w;
        if (const double h = std::fabs(r.y1 - r.y0); any(y_edges) && std::isfinite(h)) q.y_length = h;
        q.pivot = p;
        snap::Snap answer = snap::snap(ctx, q);
        r = snap::nudge_edges(r, x_edges, y_edges, answer.dx, answer.dy);
        // Snapping has changed one side only, so the square has to be rebuilt from it.
        if (event.mods.shift) r = restore_shift_frame(r, x_leads, event.mods.alt, s, p);
        guides = std::move(answer.overlays);
    }
    // Kept for key(), which has no pointer position to work from.
    spread = spread_json(ref);
    rect = r;
    for (Action& a : preview(*spread, r)) out.push_back(std::move(a));
    return out;
}

std::vector<Action> FrameTool::key(const ToolContext&, ToolKey key, Mods) {
    // A grid can be changed only during a rectangle, ellipse or polygon drag; a line has no cells.
    if (!dragging || draws_line()) return {};
    switch (key) {
        case ToolKey::ArrowUp: rows = std::min(rows + 1, GRID_MAX); break;
        // The counts are unsigned but never below 1, so subtracting gives 0 at the least, which is
        // raised to 1 again. At either limit the same preview is simply sent once more.
        case ToolKey::ArrowDown: rows = std::max<std::uint32_t>(rows - 1, 1); break;
        case ToolKey::ArrowLeft: cols = std::max<std::uint32_t>(cols - 1, 1); break;
        case ToolKey::ArrowRight: cols = std::min(cols + 1, GRID_MAX); break;
        default: return {};
    }
    if (!spread) return {};
    return preview(*spread, rect);
}

std::vector<Overlay> FrameTool::overlays(const ToolContext& cx) const {
    // A release clears both conditions, so the label and guides vanish with the drag.
    if (!dragging || !start) return {};
    std::vector<Overlay> out = guides;
    // The Info panel's read-out, in the document's unit.
    const geom::Unit unit = cx.doc.settings->horizontalUnits;
    out.emplace_back(Overlay::Label{"W: {}   H: {}",
                                    last,
                                    {geom::format_measure_prec(unit, 3, std::fabs(last.x - start->x)),
                                     geom::format_measure_prec(unit, 3, std::fabs(last.y - start->y))}});
    return out;
}

// ---- geometry of a drag

Rect drag_rect(Mods mods, Point a, Point b) {
    // Shift gives both sides the larger extent but keeps each direction; Alt treats the extents as
    // half sizes around the press point. From (10, 10) to (40, -10) the offset is (30, -20): Shift
    // makes it (30, -30) and the rectangle (10, -20, 40, 10), and Alt as well makes it (-20, -20,
    // 40, 40).
    Vec2 d = b - a;
    if (mods.shift) {
        const double m = std::isnan(d.y) ? std::fabs(d.x) : std::max(std::fabs(d.x), std::fabs(d.y));
        d = {d.x < 0 ? -m : m, d.y < 0 ? -m : m};
    }
    if (mods.alt) return {a.x - std::fabs(d.x), a.y - std::fabs(d.y), a.x + std::fabs(d.x), a.y + std::fabs(d.y)};
    Point c = a + d;
    // A NaN coordinate falls back to the press point, leaving no extent on that axis.
    if (std::isnan(c.x)) c.x = a.x;
    if (std::isnan(c.y)) c.y = a.y;
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

namespace {

// Works on one axis: index 0 is the low edge and index 2 the high one. With Alt the edge on the
// pointer's side is chosen, or none when the pointer is level with the centre.
snap::Edges axis_edges(double lo, double hi, bool alt, double s, double p) {
    snap::Edges e = NO_EDGES;
    if (alt) {
        if (std::fabs(p - s) > 1e-9) (p < s ? e[0] : e[2]) = true;
        return e;
    }
    // Without Alt the edge lying on the start is the fixed one, so the opposite edge moves: for 10
    // to 40 started at 10, that is the high edge. When both lie on the start there is nothing to
    // move; when neither does, the farther one moves, and a tie goes to the high edge.
    const bool on_lo = std::fabs(lo - s) <= 1e-4, on_hi = std::fabs(hi - s) <= 1e-4;
    if (on_lo && on_hi) return e;
    if (on_lo) e[2] = true;
    else if (on_hi) e[0] = true;
    else (std::fabs(hi - s) >= std::fabs(lo - s) ? e[2] : e[0]) = true;
    return e;
}

}  // namespace

std::pair<snap::Edges, snap::Edges> moving_edges(const Rect& rect, bool alt, Point start, Point pointer) {
    return {axis_edges(rect.x0, rect.x1, alt, start.x, pointer.x), axis_edges(rect.y0, rect.y1, alt, start.y, pointer.y)};
}

Rect restore_shift_frame(const Rect& r, bool x_leads, bool alt, Point s, Point p) {
    if (alt) {
        // The snapped edge on the pointer's side gives the half size, which is then laid out
        // evenly around the centre on both axes. With the centre at x 10 and the right edge
        // snapped to 42, the half size is 32.
        const double e = x_leads ? (p.x >= s.x ? r.x1 : r.x0) - s.x : (p.y >= s.y ? r.y1 : r.y0) - s.y;
        if (!std::isfinite(e)) return r;
        const double h = std::fabs(e);
        return {s.x - h, s.y - h, s.x + h, s.y + h};
    }
    // The leading side keeps its snapped edges and the other is measured from the start towards
    // the pointer. Started at (10, 10) and dragged down and right, with the right edge snapped to
    // 42, the width of 32 gives (10, 10, 42, 42). An offset of zero counts as positive, as in
    // drag_rect.
    if (x_leads) {
        const double w = std::fabs(r.x1 - r.x0);
        if (!std::isfinite(w)) return r;
        return p.y - s.y >= 0 ? Rect{r.x0, s.y, r.x1, s.y + w} : Rect{r.x0, s.y - w, r.x1, s.y};
    }
    const double h = std::fabs(r.y1 - r.y0);
    if (!std::isfinite(h)) return r;
    return p.x - s.x >= 0 ? Rect{s.x, r.y0, s.x + h, r.y1} : Rect{s.x - h, r.y0, s.x, r.y1};
}

Point snap_free_line(const ToolContext& ctx, doc::SpreadRef spread, Point s, Point e, std::vector<Overlay>& guides) {
    const double length = e.distance(s);
    snap::SnapQuery q = point_query(spread, e, snap::SnapMode::Draw);
    // Offering the line's length lets the answer carry a length match, which comes back in
    // x_dimension as the amount to add to that length.
    if (std::isfinite(length)) q.x_length = length;
    snap::Snap answer = snap::snap(ctx, q);
    guides = std::move(answer.overlays);
    if (answer.x_dimension && std::isfinite(*answer.x_dimension)) {
        const double x_dim = *answer.x_dimension;
        Point end = e;
        // A vertical snap and a matched length can both hold: y is fixed first, then x is solved
        // from the right triangle. With the start at (0, 0), y at 40 and a total of 50, the rest
        // is 2500 - 1600 = 900 and x lies 30 away. If the total is too short to reach that y, x
        // stays where it was.
        if (std::isfinite(answer.dy) && std::fabs(answer.dy) > 1e-9) {
            const double y = e.y + answer.dy, total = length + x_dim;
            const double rest = total * total - (y - s.y) * (y - s.y);
            double x = e.x;
            if (std::isfinite(total) && total >= 0 && std::isfinite(rest) && rest >= 0) {
                // The solved x goes on the side the line already leans to; an upright line goes to
                // the right.
                const double sign = std::fabs(e.x - s.x) <= 1e-9 ? 1.0 : (e.x - s.x < 0 ? -1.0 : 1.0);
                x = s.x + sign * std::sqrt(rest);
            }
            end = {x, y};
        } else if (const auto along = stretched(s, e, x_dim)) {
            end = *along;
        }
        // Needs both the unsnapped and the final end, so it comes after the end has been settled.
        snap::lay_line_dimension(guides, ctx.layout.slot_xf(spread), s, e, end, x_dim);
        return end;
    }
    // Without a length match the end takes the plain offsets, and one that is not finite counts as
    // no move.
    return {e.x + (std::isfinite(answer.dx) ? answer.dx : 0.0), e.y + (std::isfinite(answer.dy) ? answer.dy : 0.0)};
}

Point snap_shift_line(const ToolContext& ctx, doc::SpreadRef spread, Point s, Point e, std::vector<Overlay>& guides) {
    snap::SnapQuery q = point_query(spread, e, snap::SnapMode::Draw);
    // The first query offers no length, so position snaps are tried before a length match.
    snap::Snap a = snap::snap(ctx, q);
    const double length = e.distance(s);
    if (std::isfinite(length) && length > 1e-9) {
        const Vec2 u = (e - s) / length;
        const auto candidate = [](double shift, double along) -> std::optional<double> {
            if (!std::isfinite(shift) || !(std::fabs(shift) > 1e-9) || !(std::fabs(along) > 1e-9)) return std::nullopt;
            // Turns a shift on one axis into a distance along the ray, which keeps the angle. On a
            // 45-degree ray a dx of 2 becomes about 2.83 along it, moving the end by (2, 2). An
            // axis the ray hardly moves on is refused, as the division would throw the end far
            // away.
            const double t = shift / along;
            return std::isfinite(t) ? std::optional(t) : std::nullopt;
        };
        const auto tx = candidate(a.dx, u.x), ty = candidate(a.dy, u.y);
        // When both axes offer a move, the one with the smaller shift wins and x takes a tie;
        // following both could leave the ray.
        std::optional<double> t = tx && ty ? (std::fabs(a.dx) <= std::fabs(a.dy) ? tx : ty) : tx ? tx : ty;
        if (t && std::isfinite(length + *t)) {
            guides = std::move(a.overlays);
            return s + u * (length + *t);
        }
    }
    // No position snap could be used, so the query is repeated with the length. Only x_dimension
    // is taken for the end point, as the answer's dx and dy could pull it off the ray.
    if (std::isfinite(length)) q.x_length = length;
    snap::Snap b = snap::snap(ctx, q);
    guides = std::move(b.overlays);
    if (!b.x_dimension || !std::isfinite(*b.x_dimension)) return e;
    // If the stretch cannot be worked out, the end stays at its unsnapped place on the ray.
    const Point end = stretched(s, e, *b.x_dimension).value_or(e);
    snap::lay_line_dimension(guides, ctx.layout.slot_xf(spread), s, e, end, *b.x_dimension);
    return end;
}

}  // namespace brivane::tools::frame
