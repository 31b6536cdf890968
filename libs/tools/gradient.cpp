/*
 * Turns a press, drag and release into a gradient vector laid over objects. The press picks the
 * targets and keeps its point twice, in canvas and in spread coordinates; a long enough drag then
 * answers a preview of the whole vector, and the release ends the gesture. `ids` doubles as the
 * mark of an open gesture, so events outside one answer nothing.
 */
#include "tools/gradient.h"

#include <cmath>
#include <numbers>

#include "doc/document.h"
#include "doc/selection.h"

namespace brivane::tools::gradient {

namespace gradient_tool {

// Screen pixels a vector must reach before it is sent.
constexpr double MIN_VECTOR_PX = 2.0;

// `q` turned about `start` to the nearest multiple of 45 degrees, its distance kept.
geom::Point constrain(geom::Point start, geom::Point q) {
    // With d = (10, 9) the angle is 42 degrees, 0.93 steps, rounded to one: the result lies 13.45
    // away at 45 degrees, at (9.51, 9.51).
    const geom::Vec2 d = q - start;
    const double step = std::numbers::pi / 4;
    const double theta = std::round(std::atan2(d.y, d.x) / step) * step;  // halves away from zero
    const double r = d.hypot();
    return start + geom::Vec2{r * std::cos(theta), r * std::sin(theta)};
}


}  // namespace gradient_tool

std::vector<Action> GradientTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    using namespace gradient_tool;
    const double min_length = ctx.points(MIN_VECTOR_PX);
    switch (event.phase) {
        case PointerPhase::Press: {
            // A selection wins over the object under the pointer, which counts only when nothing
            // is selected.
            std::vector<doc::ItemId> targets = ctx.selection.items;
            if (targets.empty())
                if (const auto hit = ctx.hit(event.pos))
                    targets = {ctx.doc.top_level_of(hit->second).value_or(hit->second)};
            const auto at = ctx.layout.spread_at(event.pos);
            if (!at || targets.empty()) return {};
            ids = std::move(targets);
            start = event.pos;
            spread = at->first;
            start_spread = at->second;
            current.reset();
            return {Action::Begin{feather ? "Gradient Feather" : "Gradient"}};
        }
        case PointerPhase::Drag: {
            if (!ids) return {};
            const geom::Point q = event.mods.shift ? constrain(start, event.pos) : event.pos;
            // Kept before the length test, so the overlay follows short drags too and the release
            // judges the last position: dragging out and back cancels.
            current = q;
            if ((q - start).hypot() < min_length) return {};
            // The canvas displacement turned into the spread's axes, so that in a turned spread
            // view the vector still follows the pointer.
            const geom::Point to = start_spread + ctx.layout.delta_to_spread(spread, q - start);
            json::Value list = json::Value::array();
            for (doc::ItemId id : *ids) list.push_back(id.value);
            return {Action::Preview{
                feather ? "object.gradientFeather" : "object.gradient",
                {{"from", point_json(start_spread)}, {"ids", std::move(list)}, {"to", point_json(to)}}}};
        }
        case PointerPhase::Release: {
            // Must be worked out before the resets below clear what it reads.
            const bool counts = ids && current && (*current - start).hypot() >= min_length;
            const bool open = ids.has_value();
            ids.reset();
            current.reset();
            if (!open) return {};
            if (counts) return {Action::Commit{}};
            // The press answered Begin, so an open gesture has to end in Commit or Cancel.
            return {Action::Cancel{}};
        }
        case PointerPhase::Hover:
        case PointerPhase::DoubleClick: break;
    }
    return {};
}

std::vector<Overlay> GradientTool::overlays(const ToolContext&) const {
    if (!ids || !current) return {};
    return {Overlay::Line{start, *current, doc::Rgb8{0, 0, 0}, false}};
}

}  // namespace brivane::tools::gradient
