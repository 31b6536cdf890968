/*
 * Answers pointer events for the small tools with view requests, commands or a previewed gesture.
 * Hand and Zoom measure from a stored press and send view changes, while Gap opens an undoable
 * gesture once the drag is long enough. The others answer a single event with a command or dialog,
 * the place gun after tracking its drag. Those that need spread coordinates get them through the
 * layout in the context, and an empty answer means there is nothing to do.
 */
#include "tools/nav.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"

namespace brivane::tools::nav {

namespace nav_tools {

// Screen pixels: a zoom drag scrubs past this, a gap drag begins past the other, a place-gun
// release within the third is a click.
constexpr double SCRUB_START_PX = 3.0;
constexpr double GAP_START_PX = 2.0;
constexpr double CLICK_PX = 3.0;
// The zoom scrub: 150 screen pixels multiply the zoom by e, within these bounds.
constexpr double SCRUB_PX_PER_E = 150.0;
constexpr double MIN_ZOOM = 0.05;
constexpr double MAX_ZOOM = 40.0;


Action view(json::Value request) { return Action::View{std::move(request)}; }

// The item under the point, found wherever it lies.
const doc::Item* hit_item(const ToolContext& ctx, geom::Point p) {
    // Null stands both for no hit and for an id the document does not resolve, so callers need one
    // test.
    const auto hit = ctx.hit(p);
    return hit ? ctx.doc.item(hit->second) : nullptr;
}

bool unassigned(const doc::Item& item) { return std::holds_alternative<doc::Content::Unassigned>(item.content.value); }

}  // namespace nav_tools

// ---- Hand

std::vector<Action> HandTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    using namespace nav_tools;
    switch (event.phase) {
        case PointerPhase::Press:
            dragging = true;
            press = event.pos;
            // Alt is read only here, so pressing or letting go of it during the drag does not
            // change the mode.
            power = event.mods.alt;
            if (power) return {view({{"at", point_json(event.pos)}, {"powerZoom", "start"}})};
            return {};
        case PointerPhase::Drag:
            if (power) return {view({{"at", point_json(event.pos)}, {"powerZoom", "move"}})};
            if (!dragging) return {};
            // The pan is the whole way since the press, not the step since the last event, in
            // screen pixels: 10 points at zoom 2 give 20.
            return {view({{"pan", json::Value::array({number_json((event.pos.x - press.x) * ctx.view.zoom),
                                                      number_json((event.pos.y - press.y) * ctx.view.zoom)})}})};
        case PointerPhase::Release:
            dragging = false;
            if (!power) return {};
            // Cleared before the closing request, so that a later release does not end the power
            // zoom twice.
            power = false;
            return {view({{"at", point_json(event.pos)}, {"powerZoom", "end"}})};
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

// ---- Zoom

std::vector<Action> ZoomTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    using namespace nav_tools;
    switch (event.phase) {
        case PointerPhase::Press:
            press = event.pos;
            zoom0 = ctx.view.zoom;
            scrub = Scrub::Pressed;
            return {};
        case PointerPhase::Drag: {
            if (scrub == Scrub::None) return {};
            // Only sideways movement counts, turned from canvas points into screen pixels by the
            // current zoom.
            const double h = (event.pos.x - press.x) * ctx.view.zoom;
            // The threshold holds only until the scrub starts, so the pointer can come back to the
            // press and restore the first zoom. Written as a negation, the test also turns away a
            // NaN.
            if (scrub != Scrub::Scrubbing && !(std::fabs(h) >= SCRUB_START_PX)) return {};
            scrub = Scrub::Scrubbing;
            // Works from the zoom at the press, so successive drags do not compound. From zoom 1,
            // 150 pixels right give 2.72 and 150 left give 0.37; the limits bound the resulting
            // zoom, not the factor.
            const double target = std::clamp(std::exp(h / SCRUB_PX_PER_E) * zoom0, MIN_ZOOM, MAX_ZOOM);
            // The request is relative to the present zoom: a target of 2.72 with the view at 2
            // gives 1.36. The lower bound on the divisor avoids a division by zero. The zoom stays
            // centred on the press while the pointer moves.
            return {
                view({{"factor", number_json(target / std::max(ctx.view.zoom, 1e-9))}, {"zoomAt", point_json(press)}})};
        }
        case PointerPhase::Release: {
            const bool scrubbed = scrub == Scrub::Scrubbing;
            // Reset before either answer, so the next press starts afresh.
            scrub = Scrub::None;
            if (scrubbed) return {};
            // A release without a scrub is a click, even after a drag of less than three pixels.
            return {view({{"factor", event.mods.alt ? 0.5 : 2.0}, {"zoomAt", point_json(event.pos)}})};
        }
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

// ---- Page

std::vector<Action> PageTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    if (event.phase != PointerPhase::Release) return {};
    const auto at = ctx.layout.spread_at(event.pos);
    // Parent spreads are turned away, because the number below counts pages of the document's
    // spreads.
    if (!at || at->first.kind != doc::SpreadRef::Kind::Doc) return {};
    const doc::Spread* spread = ctx.doc.spread(at->first);
    if (!spread) return {};
    const geom::Point p = at->second;
    // Page numbers start at 1. With spreads of 1 and 2 pages, the second spread starts at 2 and
    // its second page is 3.
    std::uint64_t number = 1;
    for (std::size_t i = 0; i < at->first.index && i < ctx.doc.spreads.size(); ++i)
        number += ctx.doc.spreads[i]->pages.size();
    for (const doc::Page& page : spread->pages) {
        // The right and bottom edges are left out, so a point on the edge shared by two pages
        // belongs to the right-hand one alone.
        if (page.x <= p.x && p.x < page.x + page.width && 0 <= p.y && p.y < page.height)
            return {Action::OpenDialog{"cmd:layout.pageSize",
                                       {{"height", number_json(page.height)},
                                        {"pages", json::Value::array({number})},
                                        {"width", number_json(page.width)}}}};
        ++number;
    }
    return {};
}

// ---- Type on a Path

std::vector<Action> PathTypeTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    if (event.phase != PointerPhase::Release) return {};
    const doc::Item* item = nav_tools::hit_item(ctx, event.pos);
    if (!item || !nav_tools::unassigned(*item)) return {};
    // The command comes before the tool switch, so one click both converts the item and readies it
    // for typing.
    return {Action::Run{"type.onPath", {{"id", item->id.value}}}, Action::SetTool{"type"}};
}

// ---- Gap

std::vector<Action> GapTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    using namespace nav_tools;
    switch (event.phase) {
        case PointerPhase::Press:
            if (const auto at = ctx.layout.spread_at(event.pos)) {
                const SpreadSlot* slot = ctx.layout.slot(at->first);
                spread = at->first;
                // Copied for the whole drag, so the movement stays in the pressed spread's
                // coordinates even when the pointer passes over another.
                xf = slot ? slot->xf : geom::Affine::identity();
                press = at->second;
            }
            moving = false;
            return {};
        case PointerPhase::Drag: {
            if (!spread) return {};
            const geom::Point p = xf.inverse().value_or(geom::Affine::identity()).apply(event.pos);
            const geom::Vec2 d = p - press;
            std::vector<Action> out;
            if (!moving) {
                // Nothing is answered before the threshold, so a plain click leaves no undo step.
                // After it, shorter distances still preview, which lets the gap return to its
                // place.
                if (d.hypot() < ctx.points(GAP_START_PX)) return {};
                moving = true;
                out.push_back(Action::Begin{"Move Gap"});
            }
            // The offsets are the total since the press, and on the first answer this follows
            // Begin in the same list.
            out.push_back(Action::Preview{"gap.move",
                                          {{"at", point_json(press)},
                                           {"dx", number_json(d.x)},
                                           {"dy", number_json(d.y)},
                                           {"spread", spread_json(*spread)}}});
            return out;
        }
        case PointerPhase::Release:
            spread.reset();
            // Commit goes out only when a Begin did.
            if (!moving) return {};
            moving = false;
            return {Action::Commit{}};
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

// ---- Content Collector and Placer

std::vector<Action> ConveyorTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    // Both modes act on the press alone, so no state is kept between events.
    if (event.phase != PointerPhase::Press) return {};
    if (!placer) {
        const auto hit = ctx.hit(event.pos);
        if (!hit) return {};
        // The hit item's own id is sent, without looking up its top-level parent.
        return {Action::Run{"conveyor.collect", {{"ids", json::Value::array({hit->second.value})}}}};
    }
    const auto at = ctx.layout.spread_at(event.pos);
    if (!at) return {};
    return {Action::Run{"conveyor.place",
                        {{"keep", event.mods.alt},
                         {"spread", spread_json(at->first)},
                         {"x", number_json(at->second.x)},
                         {"y", number_json(at->second.y)}}}};
}

// ---- the place gun

std::vector<Action> PlaceGun::pointer(const ToolContext& ctx, const PointerEvent& event) {
    using namespace nav_tools;
    switch (event.phase) {
        case PointerPhase::Press:
            pressed = true;
            // Both corners start at the press, so the marquee is empty until the first drag.
            press = current = event.pos;
            return {};
        case PointerPhase::Drag: current = event.pos; return {};
        case PointerPhase::Release: {
            // Ends the gesture before the early returns, so the marquee disappears whatever the
            // outcome.
            const bool was = std::exchange(pressed, false);
            if (!was) return {};
            const auto at = ctx.layout.spread_at(press);
            if (!at) return {};
            // A click drops into the item under the press if that is unassigned or already holds a
            // graphic. Any other click goes on as a very small rectangle.
            if ((event.pos - press).hypot() <= ctx.points(CLICK_PX))
                if (const doc::Item* item = hit_item(ctx, press);
                    item && (unassigned(*item) || item->content.graphic()))
                    return {Action::Run{"place.drop", {{"frame", item->id.value}}}};
            const SpreadSlot* slot = ctx.layout.slot(at->first);
            // The press's spread also converts the release point, so both corners share one
            // coordinate system even when the drag ends over another spread.
            const geom::Affine to_spread =
                slot ? slot->xf.inverse().value_or(geom::Affine::identity()) : geom::Affine::identity();
            const geom::Point p0 = at->second, p1 = to_spread.apply(event.pos);
            // Puts the corners in order for drags in any direction: (100, 80) to (40, 20) gives
            // 40, 20, 100, 80, while x and y below keep the press.
            const geom::Rect rect{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x),
                                  std::max(p0.y, p1.y)};
            return {Action::Run{"place.drop",
                                {{"rect", rect_json(rect)},
                                 {"spread", spread_json(at->first)},
                                 {"x", number_json(p0.x)},
                                 {"y", number_json(p0.y)}}}};
        }
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Overlay> PlaceGun::overlays(const ToolContext&) const {
    if (!pressed) return {};
    return {Overlay::Marquee{{std::min(press.x, current.x), std::min(press.y, current.y), std::max(press.x, current.x),
                              std::max(press.y, current.y)}}};
}

}  // namespace brivane::tools::nav
