// Moving objects relative to each other on a spread: aligning them on an edge or centre of a
// reference rectangle, distributing them evenly along an axis, and moving the empty band
// between objects (the Gap tool), which resizes the objects on both sides.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/page.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/session.h"

namespace brivane::engine::cmd::object {

namespace {

// A page's rectangle on its spread.
geom::Rect page_rect(const doc::Page& p) { return {p.x, 0.0, p.x + p.width, p.height}; }

// Precedes the item's transform by a move; fails when the result would not be finite.
EngineResult<void> move_item(doc::Item& item, double dx, double dy, std::string_view id) {
    // Multiplying on the left applies the move after the item's own transform, so a rotated or
    // scaled item still shifts by exactly dx and dy. On the right, the offset itself would be
    // rotated and scaled.
    const geom::Affine moved = geom::Affine::translate({dx, dy}) * item.xf;
    if (!moved.is_finite()) return std::unexpected(out_of_range(id));
    item.xf = moved;
    return {};
}

}  // namespace

// ---- align

std::optional<geom::Rect> align_reference(const doc::Document& d, std::span<const doc::ItemId> ids,
                                          std::string_view to, std::optional<doc::ItemId> key) {
    // Starts empty, not as a zero box, which would pull the spread's origin into the union. It
    // stays empty when no listed id names an item, and that becomes the "none" result.
    std::optional<geom::Rect> u;
    for (const doc::ItemId id : ids)
        if (const doc::Item* item = d.item(id)) u = u ? u->union_with(item->bounds()) : item->bounds();
    if (!u || ids.empty()) return std::nullopt;
    // The first listed item decides the spread for all the targets; ids on other spreads still
    // count in the union.
    const auto at = d.find(ids.front());
    if (!at) return std::nullopt;
    const doc::Spread& spread = *d.spread(at->spread);
    const auto page = spread.page_at_x(u->center().x);
    if (to == "page") return page ? page_rect(spread.pages[*page]) : *u;
    if (to == "margins") return page ? spread.pages[*page].margin_rect() : *u;
    if (to == "spread") return spread.bounds();
    if (to == "keyObject" && key)
        if (const doc::Item* k = d.item(*key)) return k->bounds();
    // Reached for "selection", for a name not handled above, and for "keyObject" without a key
    // that names an item.
    return u;
}

// Resolves the targets and the reference kind first, then in one edit shifts each target by the
// distance between its own edge or centre and that of the reference. Success gives a null JSON
// value.
Result align(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.align";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::string edge = str_param(params, "edge").value_or("left");
    // A single object aligned to its own union would never move, so with fewer than two targets
    // the page is the default reference.
    const std::string to = str_param(params, "to").value_or(listed->size() >= 2 ? "selection" : "page");
    const DocState* state = session.active_state();
    const std::optional<doc::ItemId> key = state ? state->selection.key : std::nullopt;
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Worked out once, before anything moves. Computed inside the loop, the union would change
        // with each shifted target and later ones would line up on something else.
        const auto r = align_reference(d, *listed, to, key);
        if (!r) return std::unexpected(bad(id, "nothing to align"));
        for (const doc::ItemId target : *listed) {
            if (to == "keyObject" && key == target) continue;
            const doc::Item* now = d.item(target);
            // Locked targets stay where they are, though their bounds have already counted in the
            // union that the others align to.
            if (!now || now->locked) continue;
            const geom::Rect b = now->bounds();
            double dx = 0, dy = 0;
            if (edge == "left") dx = r->x0 - b.x0;
            else if (edge == "right") dx = r->x1 - b.x1;
            else if (edge == "hcenter") dx = (r->x0 + r->x1) / 2 - (b.x0 + b.x1) / 2;
            else if (edge == "top") dy = r->y0 - b.y0;
            else if (edge == "bottom") dy = r->y1 - b.y1;
            else if (edge == "vcenter") dy = (r->y0 + r->y1) / 2 - (b.y0 + b.y1) / 2;
            else return std::unexpected(bad(id, said("unknown edge `{}`", edge)));
            if (auto moved = move_item(*d.item_mut(target), dx, dy, id); !moved) return std::unexpected(moved.error());
        }
        return json::Value();
    });
}

// ---- distribute

namespace {

// A sort key in the total order of doubles (-0 before +0), every NaN last.
std::int64_t order_key(double v) {
    // NaN compares false with everything, which would break the ordering the sort requires; the
    // largest integer places it after +infinity.
    if (std::isnan(v)) return std::numeric_limits<std::int64_t>::max();
    const auto bits = std::bit_cast<std::int64_t>(v);
    // For a negative number the arithmetic shift gives all ones, and the unsigned shift then
    // clears the top bit, so every bit but the sign is flipped. That reverses the negatives, whose
    // raw bits grow with magnitude: -2 sorts before -1, and -0 becomes -1, just below +0 at 0.
    // Positive numbers keep their bits.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

// Measures all the targets, sorts them by their low edge, computes every new low edge, and only
// then moves them, so no position depends on an earlier move. The sorted first object is the fixed
// starting point.
Result distribute(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.distribute";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const bool has_spacing = member(params, "spacing") != nullptr;
    // Without a given spacing the outer two objects define the span, so a third is needed to have
    // something to place between them. A given spacing is already meaningful for two.
    if (listed->size() < 3 && !has_spacing) return std::unexpected(bad(id, "select at least three objects"));
    const bool vertical = str_param(params, "axis") == "vertical";
    const bool by_spacing = has_spacing || str_param(params, "by") == "spacing";
    const auto fixed = number_param(params, "spacing");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        struct Box {
            doc::ItemId id;
            double lo, hi;
            std::int64_t key;
        };
        std::vector<Box> boxes;
        for (const doc::ItemId target : *listed) {
            const doc::Item* item = d.item(target);
            if (!item) continue;
            const geom::Rect b = item->bounds();
            const double lo = vertical ? b.y0 : b.x0;
            boxes.push_back({target, lo, vertical ? b.y1 : b.x1, order_key(lo)});
        }
        // Ids that name no item were dropped above, so the count is tested again. It also keeps
        // the divisor n - 1 from being zero below.
        if (boxes.size() < 2) return json::Value();
        // Stable, so objects with the same low edge keep the order in which they were listed.
        std::ranges::stable_sort(boxes, {}, &Box::key);
        const auto n = static_cast<double>(boxes.size());
        const Box& first = boxes.front();
        const Box& last = boxes.back();
        std::vector<double> place(boxes.size());
        if (by_spacing) {
            double sizes = 0;
            for (const Box& b : boxes) sizes += b.hi - b.lo;
            // The free space shared among the n - 1 gaps. Boxes 0..10, 20..40 and 70..100 have
            // sizes adding up to 60 in a span of 100, so the gap is 20 and the low edges become 0,
            // 30 and 70. The gap is negative, and the objects overlap evenly, when the sizes
            // exceed the span.
            const double gap = fixed.value_or((last.hi - first.lo - sizes) / (n - 1));
            double p = first.lo;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                place[i] = p;
                p += boxes[i].hi - boxes[i].lo + gap;
            }
        } else {
            // Here the centres are spaced evenly, whatever the sizes. For the same three boxes the
            // outer centres are 5 and 85, so the middle one goes to 45 and its low edge to 45 - 10
            // = 35.
            const double c0 = (first.lo + first.hi) / 2, c1 = (last.lo + last.hi) / 2;
            for (std::size_t i = 0; i < boxes.size(); ++i)
                place[i] = c0 + static_cast<double>(i) * (c1 - c0) / (n - 1) - (boxes[i].hi - boxes[i].lo) / 2;
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const double by = place[i] - boxes[i].lo;
            if (auto moved = move_item(*d.item_mut(boxes[i].id), vertical ? 0 : by, vertical ? by : 0, id); !moved)
                return std::unexpected(moved.error());
        }
        return json::Value();
    });
}

// ---- the gap tool

namespace {

constexpr std::string_view GAP = "gap.move";

struct Candidate {
    doc::ItemId id;
    geom::Rect box;
};

// An empty band between `low` and `high` on one axis, with the objects that border it. Sides are
// held as ids because the search reads the session's current document, while the resizing looks
// the items up again in the one opened for the edit.
struct Gap {
    bool vertical = false;  // axis "y": a band between objects above and below the point
    double low = 0, high = 0;
    std::vector<doc::ItemId> low_side, high_side;
};

// The gap along one axis at `at` among the candidates, inside the page rectangle `page`.
std::optional<Gap> find_gap(std::span<const Candidate> candidates, geom::Point at, const geom::Rect& page,
                            bool vertical) {
    // Along the axis (a) and across it (c).
    auto a0 = [&](const geom::Rect& r) { return vertical ? r.y0 : r.x0; };
    auto a1 = [&](const geom::Rect& r) { return vertical ? r.y1 : r.x1; };
    auto c0 = [&](const geom::Rect& r) { return vertical ? r.x0 : r.y0; };
    auto c1 = [&](const geom::Rect& r) { return vertical ? r.x1 : r.y1; };
    const double pa = vertical ? at.y : at.x, pc = vertical ? at.x : at.y;
    Gap gap;
    gap.vertical = vertical;
    // The page edges bound the band until an object lies closer. On a page 0..600 with objects at
    // 50..200 and 260..400 and the point at 230, the band narrows to 200..260.
    gap.low = a0(page);
    gap.high = a1(page);
    std::vector<const Candidate*> spanning;
    for (const Candidate& c : candidates) {
        // Only objects that the line through the point along this axis crosses can border the gap.
        // Written as a negated test, it also drops boxes with NaN edges.
        if (!(c0(c.box) <= pc && pc <= c1(c.box))) continue;
        spanning.push_back(&c);
        if (a1(c.box) <= pa) gap.low = std::max(gap.low, a1(c.box));
        if (a0(c.box) >= pa) gap.high = std::min(gap.high, a0(c.box));
    }
    // A second pass, since the band's final edges are known only after all candidates were seen.
    // The half-point tolerance lets objects that line up almost exactly move together.
    for (const Candidate* c : spanning) {
        if (std::abs(a1(c->box) - gap.low) < 0.5) gap.low_side.push_back(c->id);
        if (std::abs(a0(c->box) - gap.high) < 0.5) gap.high_side.push_back(c->id);
    }
    // One bordering object is enough, the page edge serving as the other side; a band between two
    // bare page edges is no gap.
    if (gap.low_side.empty() && gap.high_side.empty()) return std::nullopt;
    return gap;
}

// Resizes one item from its box `b` to `to` in its container's coordinates, its content following.
EngineResult<void> resize_to(doc::Item& item, const geom::Rect& b, const geom::Rect& to) {
    // The floor keeps a box without width or height, such as a straight line's, from dividing by
    // zero.
    const double sx = to.width() / std::max(b.width(), 1e-9);
    const double sy = to.height() / std::max(b.height(), 1e-9);
    // Scales about the origin, then shifts so that the old low corner lands on the new one. From
    // 100..200 to 100..250, sx is 1.5 and the shift 100 - 150 = -50, which takes 100 to 100 and
    // 200 to 250.
    const geom::Affine m(sx, 0, 0, sy, to.x0 - b.x0 * sx, to.y0 - b.y0 * sy);
    if (auto done = reframe(item, m); !done) return done;
    if (!m.is_finite() || !bounded_item(item)) return std::unexpected(out_of_range(GAP));
    return {};
}

}  // namespace

Result gap_move(Session& session, const json::Value& params) {
    const auto at = point_param(params, "at");
    if (!at) return std::unexpected(bad(GAP, "missing at"));
    const doc::SpreadRef where = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    const doc::Spread* spread = d.spread(where);
    const auto no_gap = [] { return std::unexpected(bad(GAP, "no gap there")); };
    if (!spread || spread->pages.empty()) return no_gap();
    const geom::Rect page = page_rect(spread->pages[*spread->page_at_x(at->x)]);

    std::vector<Candidate> candidates;
    for (const auto& part : spread->items) {
        const doc::Item& item = *part;
        // Hidden and locked objects, and those on hidden or locked layers, neither border a gap
        // nor cover one. An item whose layer isn't in the document's list still takes part.
        if (item.hidden || item.locked) continue;
        const auto layer = std::ranges::find_if(d.layers, [&](const doc::Layer& l) { return l.id == item.layer; });
        if (layer != d.layers.end() && (!layer->visible || layer->locked)) continue;
        const geom::Rect box = item.bounds();
        if (box.contains(*at)) return no_gap();
        candidates.push_back({item.id, box});
    }
    auto across = find_gap(candidates, *at, page, false);
    auto down = find_gap(candidates, *at, page, true);
    if (!across && !down) return no_gap();
    // The narrower gap; on equal widths the one along x.
    const Gap gap = !down || (across && across->high - across->low <= down->high - down->low) ? *across : *down;
    // `delta` wins over the axis's own `dx` or `dy`; with none of them the gap stays in place.
    double delta = 0;
    if (auto v = number_param(params, "delta")) delta = *v;
    else if (auto by = number_param(params, gap.vertical ? "dy" : "dx")) delta = *by;

    return session.edit([&](doc::Document& edited, doc::Selection&) -> Result {
        std::size_t changed = 0;
        auto resize = [&](doc::ItemId target, bool low_side) -> EngineResult<void> {
            const doc::Item* now = edited.item(target);
            if (!now) return {};
            const geom::Rect b = now->bounds();
            geom::Rect to = b;
            // References into `to`, so the clamped edge below is written straight into the new
            // box, on whichever axis the gap runs.
            double& lo = gap.vertical ? to.y0 : to.x0;
            double& hi = gap.vertical ? to.y1 : to.x1;
            // The far edge of a low-side object, the near edge of a high-side one; 1 pt at least.
            if (low_side) hi = std::max(hi + delta, lo + 1);
            else lo = std::min(lo + delta, hi - 1);
            if (!to.is_finite()) return std::unexpected(out_of_range(GAP));
            auto done = resize_to(*edited.item_mut(target), b, to);
            if (done) ++changed;
            return done;
        };
        // Both sides shift their facing edges by the same delta, so the band keeps its width:
        // 200..260 moved by 30 becomes 230..290. Only the one-point clamp makes a side move less.
        for (const doc::ItemId target : gap.low_side)
            if (auto done = resize(target, true); !done) return std::unexpected(done.error());
        for (const doc::ItemId target : gap.high_side)
            if (auto done = resize(target, false); !done) return std::unexpected(done.error());
        return json::Value{{"axis", gap.vertical ? "y" : "x"}, {"changed", changed}};
    });
}

}  // namespace brivane::engine::cmd::object
