// Anchor-point commands: adding, deleting and converting one anchor of an item's path, and
// erasing or smoothing the stretch of path a tool drag ran along. Positions come in spread
// coordinates; the work happens in the item's own coordinates.

#include <algorithm>
#include <cmath>
#include <tuple>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/session.h"
#include "geom/edit_path.h"

namespace brivane::engine::cmd::anchors {

using object::Result;

namespace {

// Changes the path of a single item by adding, removing or converting an anchor, or by erasing or
// smoothing a dragged stretch. Each handler reads its parameters first and does the rest inside
// session.edit, where handlers that take spread points also get the item's inverse transform, to
// bring points and tolerances into item units. After a change the item's shape is turned into a
// plain path where needed. An item whose last subpath disappears is removed from the document and
// from the selection. Erasing and smoothing share one function that differs only in how the
// stretch found is replaced.
struct AnchorAddress {
    doc::ItemId item;
    std::size_t subpath = 0;
    std::size_t anchor = 0;
};

// How far a spread length reaches in item units under the inverse transform `inv`.
double scale_of(const geom::Affine& inv) { return std::max(std::sqrt(std::abs(inv.determinant())), 1e-9); }

// The tolerance is a spread length and must be multiplied by scale_of before it is compared with a
// distance in item units. For an item drawn at double size the inverse determinant is 0.25 and its
// root 0.5, so the default of 4 becomes 2.
double tolerance_of(const json::Value& params) { return number_param(params, "tolerance").value_or(4.0); }

// Once its anchors are edited, the outline need no longer match a rectangle, oval or polygon, so
// these become plain paths. Other shapes keep their kind.
void shape_to_path(doc::Item& item) {
    if (item.shape == doc::Shape::Rectangle || item.shape == doc::Shape::Oval || item.shape == doc::Shape::Polygon)
        item.shape = doc::Shape::Path;
}

// Only checks that an id was given. Whether the item exists is found out inside the edit.
EngineResult<doc::ItemId> id_of(const json::Value& params, std::string_view id) {
    const auto item = id_param(params, "id");
    if (!item) return std::unexpected(bad(id, "missing id"));
    return doc::ItemId{*item};
}

// The anchor (subpath, anchor) of the item, checked against its path.
EngineResult<geom::Anchor*> anchor_in(doc::Item& item, const AnchorAddress& at, std::string_view id) {
    // The subpath must be checked first, since the anchor's range depends on it.
    if (at.subpath >= item.path.subpaths.size()) return std::unexpected(bad(id, "no such subpath"));
    auto& anchors = item.path.subpaths[at.subpath].anchors;
    if (at.anchor >= anchors.size()) return std::unexpected(bad(id, "no such anchor"));
    // The pointer leads into the anchors vector, so it is good only until an anchor or subpath is
    // added or removed.
    return &anchors[at.anchor];
}

// Takes a deleted item out of the document and out of the selection.
EngineResult<void> delete_item(doc::Document& d, doc::Selection& sel, doc::ItemId item) {
    // The selection is changed only after the removal succeeded, so a failure leaves the item
    // selected.
    if (auto removed = d.remove_item(item); !removed) return std::unexpected(EngineError::from(removed.error()));
    std::erase(sel.items, item);
    return {};
}

// The address {"id", "subpath" (0 unless given), "anchor"}.
EngineResult<std::tuple<doc::ItemId, std::size_t, std::size_t>> anchor_param(const json::Value& params,
                                                                             std::string_view id) {
    auto item = id_of(params, id);
    if (!item) return std::unexpected(item.error());
    // A missing subpath means the first one, while a missing anchor is an error.
    const std::uint64_t subpath = id_param(params, "subpath").value_or(0);
    const auto anchor = id_param(params, "anchor");
    if (!anchor) return std::unexpected(bad(id, "missing anchor"));
    return std::tuple{*item, static_cast<std::size_t>(subpath), static_cast<std::size_t>(*anchor)};
}

// Automatic smooth handles for anchor i: along the line from its previous to its next neighbour,
// a third of the distance to each; an end of an open subpath takes the other side's length.
geom::Anchor smooth_auto(const std::vector<geom::Anchor>& anchors, std::size_t i, bool closed) {
    const geom::Anchor& a = anchors[i];
    const geom::Point p = a.point;
    const std::size_t n = anchors.size();
    // These stay empty only at the ends of an open subpath. A closed one wraps around, so its
    // first anchor has the last as its previous neighbour.
    std::optional<geom::Point> prev;
    std::optional<geom::Point> next;
    if (i > 0) prev = anchors[i - 1].point;
    else if (closed) prev = anchors[n - 1].point;
    if (i + 1 < n) next = anchors[i + 1].point;
    else if (closed) next = anchors[0].point;
    // A missing neighbour is replaced by the point itself, so at an open end the direction runs
    // along the line to the one neighbour there is.
    const geom::Point from = prev.value_or(p);
    const geom::Point to = next.value_or(p);
    const geom::Vec2 dir = to - from;
    const double length = dir.hypot();
    // With both ends of the line in one place there is no direction to divide by, and the anchor
    // comes back unchanged. This happens in a closed subpath of two anchors, where both neighbours
    // are the same point.
    if (length < 1e-9) return a;
    const geom::Vec2 u = dir / length;
    // For a point at 90, 0 between 0, 0 and 90, 120 the direction is 0.6, 0.8 and the lengths are
    // 30 and 40. The handles land at 72, -24 and 114, 32.
    double in_len = p.distance(from) / 3;
    double out_len = to.distance(p) / 3;
    // The length on the missing side came out as zero, because the point stood in for its
    // neighbour.
    if (!prev) in_len = out_len;
    if (!next) out_len = in_len;
    return geom::Anchor{p, p - u * in_len, p + u * out_len, geom::AnchorKind::Smooth};
}

Result add_anchor(Session& session, const json::Value& params) {
    constexpr std::string_view id = "path.addAnchor";
    auto item_id = id_of(params, id);
    if (!item_id) return std::unexpected(item_id.error());
    const auto at = point_param(params, "at");
    if (!at) return std::unexpected(bad(id, "missing at"));
    const double tolerance = tolerance_of(params);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        auto found = object::path_item(d, *item_id);
        if (!found) return std::unexpected(found.error());
        auto [item, inv] = *found;
        // The click arrives in spread coordinates and the path is stored in item coordinates, so
        // the point goes through the inverse transform. The distance found is then in item units
        // too.
        const auto hit = item->path.nearest(inv.apply(*at));
        if (!hit) return std::unexpected(bad(id, "the object has no path"));
        if (hit->distance > tolerance * scale_of(inv)) return std::unexpected(bad(id, "not on the path"));
        // Keeps the new anchor strictly inside the segment. A hit exactly on an existing anchor,
        // at t = 0, is moved to 0.0001 so that neither part of the split has zero length in t.
        const double t = std::clamp(hit->t, 0.0001, 0.9999);
        const auto made = item->path.subpaths[hit->subpath].insert_anchor(hit->segment, t);
        if (!made) return std::unexpected(bad(id, "the object has no path"));
        shape_to_path(*item);
        // Checked after the insertion, so it covers the path as it will be stored.
        if (!object::finite_item(*item)) return std::unexpected(object::out_of_range(id));
        return json::Value{{"subpath", hit->subpath}, {"anchor", *made}};
    });
}

Result delete_anchor(Session& session, const json::Value& params) {
    constexpr std::string_view id = "path.deleteAnchor";
    auto address = anchor_param(params, id);
    if (!address) return std::unexpected(address.error());
    const auto [item_id, subpath, anchor] = *address;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        doc::Item* item = d.item_mut(item_id);
        if (!item) return std::unexpected(object::no_item(item_id));
        // Used only as a range check. The pointer isn't kept, because the erasures below would
        // make it invalid.
        if (auto a = anchor_in(*item, {item_id, subpath, anchor}, id); !a) return std::unexpected(a.error());
        auto& subs = item->path.subpaths;
        geom::SubPath& sub = subs[subpath];
        const std::size_t n = sub.anchors.size();
        // Removing an anchor from a subpath of two would leave a single point, so the whole
        // subpath goes. With three, two remain and the subpath is opened. With four or more, only
        // the anchor goes.
        if (n <= 2) {
            // `sub` refers to the erased element, so it must not be used after this line.
            subs.erase(subs.begin() + static_cast<std::ptrdiff_t>(subpath));
        } else {
            sub.anchors.erase(sub.anchors.begin() + static_cast<std::ptrdiff_t>(anchor));
            if (n == 3) sub.closed = false;  // a closed subpath never keeps only two anchors
        }
        shape_to_path(*item);
        if (!subs.empty()) return json::Value{{"deleted", false}};
        // This has to come last, since `item` and `subs` both refer to the item being removed.
        if (auto gone = delete_item(d, sel, item_id); !gone) return std::unexpected(gone.error());
        return json::Value{{"deleted", true}};
    });
}

Result convert_anchor(Session& session, const json::Value& params) {
    constexpr std::string_view id = "path.convertAnchor";
    auto address = anchor_param(params, id);
    if (!address) return std::unexpected(address.error());
    const auto [item_id, subpath, anchor] = *address;
    const auto to = point_param(params, "to");
    const json::Value* corner_value = member(params, "corner");
    // A `corner` that isn't a boolean counts as not given, which leads to the toggle below.
    const std::optional<bool> corner =
        corner_value && corner_value->is_boolean() ? std::optional(corner_value->get<bool>()) : std::nullopt;
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        auto found = object::path_item(d, item_id);
        if (!found) return std::unexpected(found.error());
        auto [item, inv] = *found;
        auto a = anchor_in(*item, {item_id, subpath, anchor}, id);
        if (!a) return std::unexpected(a.error());
        // A copy, because the anchor is overwritten further down while its old handles decide the
        // toggle.
        const geom::Anchor old = **a;
        const geom::Point p = old.point;
        const geom::Anchor as_corner = geom::Anchor::corner(p);
        const geom::SubPath& sub = item->path.subpaths[subpath];
        geom::Anchor made;
        // A drag target wins over `corner`. With neither given, the anchor is toggled according to
        // whether it has handles, and its stored kind isn't consulted.
        if (to) {
            const geom::Point q = inv.apply(*to);
            // The incoming handle mirrors the outgoing one through the point. With the point at
            // 10, 10 and the target at 14, 13, the incoming handle lands at 6, 7.
            made = geom::Anchor{p, p - (q - p), q, geom::AnchorKind::Smooth};
        } else if (corner) {
            made = *corner ? as_corner : smooth_auto(sub.anchors, anchor, sub.closed);
        } else if (old.has_in() || old.has_out()) {
            made = as_corner;
        } else {
            made = smooth_auto(sub.anchors, anchor, sub.closed);
        }
        **a = made;
        shape_to_path(*item);
        if (!object::finite_item(*item)) return std::unexpected(object::out_of_range(id));
        // Reports the kind that was stored and not the one asked for. The two differ when
        // smooth_auto finds no direction and returns a corner unchanged.
        return json::Value{{"kind", made.kind == geom::AnchorKind::Corner ? "corner" : "smooth"}};
    });
}

struct Hit {
    std::size_t subpath = 0;
    std::size_t segment = 0;
    double t = 0.0;
    // Puts segment and parameter into one number, so hits on the same subpath can be ordered.
    // Segment 2 at t = 0.25 gives 2.25.
    double position() const { return double(segment) + t; }
};

Result erase_or_smooth(Session& session, const json::Value& params, bool smooth) {
    const std::string_view id = smooth ? "path.smooth" : "path.erase";
    auto item_id = id_of(params, id);
    if (!item_id) return std::unexpected(item_id.error());
    const double tolerance = tolerance_of(params);
    std::vector<geom::Point> points;
    if (const json::Value* list = member(params, "points"); list && list->is_array()) {
        for (const json::Value& v : *list) {
            // Malformed and non-finite points are skipped without an error. If none are left, the
            // edit ends with the message that the drag didn't touch the path.
            if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) continue;
            const geom::Point p{v[0].get<double>(), v[1].get<double>()};
            if (p.is_finite()) points.push_back(p);
        }
    }
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        auto found = object::path_item(d, *item_id);
        if (!found) return std::unexpected(found.error());
        auto [item, inv] = *found;
        const double limit = tolerance * scale_of(inv);
        std::vector<Hit> hits;
        // All points are measured against the path before any change, so their subpath and segment
        // numbers agree with each other. Points beyond the limit are left out.
        for (const geom::Point p : points) {
            const auto hit = item->path.nearest(inv.apply(p));
            if (hit && hit->distance <= limit) hits.push_back({hit->subpath, hit->segment, hit->t});
        }
        auto& subs = item->path.subpaths;
        if (subs.empty() || hits.empty()) return std::unexpected(bad(id, "the drag didn't touch the path"));
        // The subpath hit most often; the later one among equals.
        std::vector<std::size_t> counts(subs.size(), 0);
        for (const Hit& h : hits) ++counts[h.subpath];
        std::size_t target = 0;
        // Counts of 3, 5 and 5 choose the subpath at index 2.
        for (std::size_t k = 0; k < counts.size(); ++k)
            if (counts[k] >= counts[target]) target = k;
        std::optional<Hit> start;
        std::optional<Hit> end;
        // Keeps the lowest and the highest position on the chosen subpath, so the direction of the
        // drag makes no difference. The chosen subpath has at least one hit, so both are set
        // afterwards, and a single hit makes them equal.
        for (const Hit& h : hits) {
            if (h.subpath != target) continue;
            if (!start || h.position() < start->position()) start = h;
            if (!end || h.position() >= end->position()) end = h;
        }
        // A copy, because the original is overwritten or erased while the result is put in its
        // place.
        const geom::SubPath work = subs[target];
        const auto at = subs.begin() + static_cast<std::ptrdiff_t>(target);
        if (smooth) {
            *at = geom::edit_path::smooth(work, start->segment, end->segment, start->t, end->t, limit);
        } else {
            std::vector<geom::SubPath> pieces =
                geom::edit_path::erase(work, start->segment, end->segment, start->t, end->t);
            // Erasing makes `at` invalid, so the pieces go in at the returned position, which
            // keeps the order of the other subpaths. When no pieces are left, the subpath simply
            // disappears.
            const auto after = subs.erase(at);
            subs.insert(after, pieces.begin(), pieces.end());
        }
        shape_to_path(*item);
        if (!object::finite_item(*item)) return std::unexpected(object::out_of_range(id));
        // Smoothing swaps one subpath for another, so only erasing can get past this line.
        if (!subs.empty()) return json::Value{{"subpaths", subs.size()}};
        // An erased item also leaves the selection, as a deleted anchor's item does.
        if (auto gone = delete_item(d, sel, *item_id); !gone) return std::unexpected(gone.error());
        return json::Value{{"deleted", true}};
    });
}

Result erase(Session& session, const json::Value& params) { return erase_or_smooth(session, params, false); }
Result smooth(Session& session, const json::Value& params) { return erase_or_smooth(session, params, true); }

}  // namespace

// The ids here are spelled out again in the handlers, which use them in their error messages, so a
// renamed command must be changed in both places.
Rows specs() {
    return {
        {.id = "path.addAnchor",
         .label = "Add Anchor Point",
         .params = "{id: id, at: [x,y] (spread coords; the nearest point on the path), tolerance?: pt (default 4)} → "
                   "{subpath, anchor}",
         .enabled = has_doc,
         .run = add_anchor,
         .logged = true,
         .edits = true},
        {.id = "path.deleteAnchor",
         .label = "Delete Anchor Point",
         .params = "{id: id, subpath: index, anchor: index} — removes the point (and the object when no path is left)",
         .enabled = has_doc,
         .run = delete_anchor,
         .logged = true,
         .edits = true},
        {.id = "path.convertAnchor",
         .label = "Convert Direction Point",
         .params = "{id: id, subpath: index, anchor: index, to?: [x,y] (spread coords: drag out symmetric handles to "
                   "there), corner?: bool} — without `to`, a smooth point becomes a corner and a corner gets smooth "
                   "handles",
         .enabled = has_doc,
         .run = convert_anchor,
         .logged = true,
         .edits = true},
        {.id = "path.erase",
         .label = "Erase",
         .params = "{id: id, points: [[x,y], …] (spread coords: the Erase tool's drag), tolerance?: pt (default 4)} "
                   "— removes the stretch of path the drag ran along",
         .enabled = has_doc,
         .run = erase,
         .logged = true,
         .edits = true},
        {.id = "path.smooth",
         .label = "Smooth",
         .params = "{id: id, points: [[x,y], …] (spread coords), tolerance?: pt (default 4)} — re-fits the stretch "
                   "the drag ran along with fewer, smoother anchors",
         .enabled = has_doc,
         .run = smooth,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::anchors
