// Commands that rebuild item outlines: compound paths and their release, the pathfinder, text
// turned into outlines, the Scissors cut and the gradient feather's drag vector.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/story.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/cmd/paths.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "geom/pathfinder.h"

namespace brivane::engine::cmd::paths {

using object::Result;

std::optional<SpreadXf> spread_xf(const doc::Document& d, doc::ItemId id) {
    auto at = d.find(id);
    if (!at) return std::nullopt;
    const doc::Item* item = d.item(id);
    if (!item) return std::nullopt;
    const geom::Affine xf = d.parent_xf(*at) * item->xf;
    return SpreadXf{at->spread, xf, std::move(*at)};
}

namespace {

// The outlines whose bounds hold a point, found through a grid over all the bounds: a subpath
// tests the winding of only the outlines near its first point, so text turned into outlines (a
// few thousand glyphs) costs about one test per glyph rather than one per pair.
class BoundsGrid {
public:
    // Divides the union of the finite boxes into side_ by side_ cells, side_ being the root of the
    // box count rounded down, and lists each box in all cells it touches: 100 boxes give 10 by 10
    // cells. The boxes are held by reference, so the vector must outlive the grid and stay
    // unchanged.
    explicit BoundsGrid(const std::vector<geom::Rect>& boxes) : boxes_(boxes) {
        std::optional<geom::Rect> all;
        for (const geom::Rect& b : boxes)
            if (finite(b)) all = all ? all->union_with(b) : b;
        // Without a finite box cells_ stays empty, which each_holding takes to mean that nothing
        // holds the point.
        if (!all) return;
        all_ = *all;
        side_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(boxes.size()))));
        cells_.resize(side_ * side_);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box with an infinite or NaN edge has no range of cells, so it is left out and is
            // never reported.
            if (!finite(boxes[i])) continue;
            const auto [c0, r0] = cell(boxes[i].x0, boxes[i].y0);
            const auto [c1, r1] = cell(boxes[i].x1, boxes[i].y1);
            for (std::size_t r = r0; r <= r1; ++r)
                for (std::size_t c = c0; c <= c1; ++c) cells_[r * side_ + c].push_back(i);
        }
    }
    template <class F>
    void each_holding(geom::Point p, F&& f) const {
        // One cell is enough: a box was entered in all cells between its corners, and the point is
        // placed by the same index function. The cell may also list boxes that merely pass near
        // the point, so the exact bounds are tested again. An index is reported at most once.
        if (cells_.empty() || !holds(all_, p)) return;
        const auto [c, r] = cell(p.x, p.y);
        for (const std::size_t i : cells_[r * side_ + c])
            if (holds(boxes_[i], p)) f(i);
    }

private:
    const std::vector<geom::Rect>& boxes_;
    geom::Rect all_;
    std::size_t side_ = 0;
    std::vector<std::vector<std::size_t>> cells_;

    static bool finite(const geom::Rect& b) {
        return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
    }
    // The edges count as inside, so a point on a shared border is still passed on to the winding
    // test.
    static bool holds(const geom::Rect& b, geom::Point p) { return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1; }
    std::size_t index(double v, double lo, double hi) const {
        // Gives the cell number along one axis, held within 0 to side_ - 1. With lo 0, hi 100 and
        // side_ 4, 30 gives 1.2 and so cell 1, while 100 gives 4 and is taken back to 3. A union
        // without width or height puts everything in cell 0. The negated comparisons also catch
        // NaN, which must not reach the cast to an unsigned type.
        if (!(hi > lo)) return 0;
        const double at = (v - lo) / (hi - lo) * double(side_);
        return !(at > 0) ? 0 : std::min(side_ - 1, static_cast<std::size_t>(at));
    }
    std::pair<std::size_t, std::size_t> cell(double x, double y) const {
        return {index(x, all_.x0, all_.x1), index(y, all_.y0, all_.y1)};
    }
};

}  // namespace

// Makes contours alternate in direction with nesting depth: those at an even depth end with
// positive area, those at an odd depth with negative area, so that under the nonzero rule a
// contour inside another cuts a hole. Depth is judged at the first anchor alone, so a contour
// crossing another is classed by where it starts. Returns the number of winding tests made, not
// the number of contours turned.
std::size_t orient_holes(geom::PathData& path) {
    std::vector<geom::BezPath> outlines;
    std::vector<geom::Rect> boxes;
    outlines.reserve(path.subpaths.size());
    boxes.reserve(path.subpaths.size());
    for (const geom::SubPath& sub : path.subpaths) {
        // Winding and area need a closed outline, so an open subpath is measured on a closed copy;
        // the subpath itself stays open.
        geom::SubPath closed = sub;
        closed.closed = true;
        geom::BezPath outline;
        closed.to_bezpath_into(outline);
        // Boxes, outlines and subpaths share one index, so an entry is added for every subpath,
        // even one without anchors. The grid reports these indices.
        boxes.push_back(outline.bounding_box());
        outlines.push_back(std::move(outline));
    }
    // Only an outline whose bounds hold a point can surround it.
    const BoundsGrid grid(boxes);
    // Depths are measured before anything turns: reversing a contour never changes whether it
    // surrounds a point.
    std::vector<bool> reverse(path.subpaths.size(), false);
    std::size_t tests = 0;
    for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
        const geom::SubPath& sub = path.subpaths[i];
        // Without an anchor there is no point to test and nothing to turn.
        if (sub.anchors.empty()) continue;
        const geom::Point first = sub.anchors.front().point;
        std::size_t depth = 0;
        grid.each_holding(first, [&](std::size_t j) {
            // A contour's first point lies on its own outline, so counting itself would spoil the
            // depth.
            if (j == i) return;
            ++tests;
            if (outlines[j].winding(first) != 0) ++depth;
        });
        // Turns a contour whose sign doesn't fit its depth. In a ring with areas 100 and 25, the
        // outer one (depth 0) compares true with false and stays, while the inner one (depth 1)
        // compares true with true and is reversed to -25.
        reverse[i] = (outlines[i].area() > 0) == (depth % 2 == 1);
    }
    for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
        if (!reverse[i]) continue;
        auto& anchors = path.subpaths[i].anchors;
        std::ranges::reverse(anchors);
        // Walked backwards, the curve that used to arrive at an anchor now leaves it, so the two
        // handles trade places; otherwise the curves would change shape.
        for (geom::Anchor& a : anchors) std::swap(a.handle_in, a.handle_out);
    }
    return tests;
}

namespace {

constexpr std::string_view PATHFINDER = "object.pathfinder";
constexpr std::string_view MAKE_COMPOUND = "object.makeCompoundPath";
constexpr std::string_view SPLIT = "path.split";

EngineResult<std::vector<doc::ItemId>> read_targets(const Session& session, const json::Value& params) {
    return targets(session, params);
}

// The top-level items of the spread `at` whose ids are among `ids`, back to front.
std::vector<doc::ItemId> top_level_members(const doc::Document& d, doc::SpreadRef at, std::span<const doc::ItemId> ids) {
    // Walking the spread instead of `ids` gives the stacking order whatever order the items were
    // picked in, and lists an item once even if `ids` repeats it. Nested items and items on other
    // spreads drop out.
    std::vector<doc::ItemId> out;
    const doc::Spread* spread = d.spread(at);
    if (!spread) return out;
    for (const auto& item : spread->items)
        if (std::ranges::find(ids, item->id) != ids.end()) out.push_back(item->id);
    return out;
}

EngineResult<void> remove(doc::Document& d, doc::ItemId id) {
    if (auto gone = d.remove_item(id); !gone) return std::unexpected(EngineError::from(gone.error()));
    return {};
}

// A transform that flattens its item, such as a scale of 0, has no inverse; that becomes an error
// here, so callers never map points through a meaningless matrix.
EngineResult<geom::Affine> inverse_of(const geom::Affine& xf) {
    const auto inv = xf.inverse();
    if (!inv) return std::unexpected(object::not_invertible());
    return *inv;
}

void select_only(doc::Selection& sel, std::vector<doc::ItemId> ids) {
    // Starting from an empty selection also clears an insertion point, which could lie in an item
    // the command has removed.
    sel = doc::Selection{};
    sel.items = std::move(ids);
}

json::Value id_list(const std::vector<doc::ItemId>& ids) {
    json::Value out = json::Value::array();
    for (const doc::ItemId id : ids) out.push_back(id.value);
    return out;
}

// ---- pathfinder

std::optional<geom::pathfinder::Operation> operation_of(std::string_view op) {
    using geom::pathfinder::Operation;
    if (op == "add") return Operation::add;
    if (op == "subtract") return Operation::subtract;
    if (op == "intersect") return Operation::intersect;
    if (op == "exclude") return Operation::exclude;
    if (op == "minusBack") return Operation::minusBack;
    return std::nullopt;
}

Result pathfinder(Session& session, const json::Value& params) {
    // A missing `op`, or one that is not a string, means add; an unknown name is refused before
    // the document is touched.
    auto op = geom::pathfinder::Operation::add;
    if (const json::Value* given = member(params, "op"); given && given->is_string()) {
        const std::string name = given->get<std::string>();
        const auto known = operation_of(name);
        if (!known) return std::unexpected(bad(PATHFINDER, said("unknown op `{}`", name)));
        op = *known;
    }
    auto listed = read_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<doc::ItemId> ids = std::move(*listed);
    if (ids.size() < 2) return std::unexpected(bad(PATHFINDER, "select two or more shapes"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        // The first target decides the spread; targets elsewhere are left out by
        // top_level_members.
        const auto first = spread_xf(d, ids.front());
        if (!first) return std::unexpected(object::no_item(ids.front()));
        std::vector<doc::ItemId> members;
        for (const doc::ItemId id : top_level_members(d, first->spread, ids)) {
            const doc::Item* item = d.item(id);
            // Both group tests are needed, since an item may have the group shape without holding
            // group content.
            if (!item->content.text() && !item->content.group() && item->shape != doc::Shape::Group)
                members.push_back(id);
        }
        // Counted again after filtering: three targets of which two are text frames passed the
        // check above but leave a single shape here.
        if (members.size() < 2)
            return std::unexpected(
                bad(PATHFINDER, "select two or more shapes on one spread (not text frames or groups)"));
        // Members run from back to front, so for {3, 7, 9} the backmost, 3, survives and gives its
        // look, while minusBack keeps 9.
        const doc::ItemId keeper = op == geom::pathfinder::Operation::minusBack ? members.back() : members.front();
        std::vector<geom::PathData> operands;
        // The operands keep the stacking order, which matters to the operations that subtract, and
        // are brought to spread coordinates because each path is stored in its own item's
        // coordinates.
        for (const doc::ItemId id : members)
            if (const auto at = spread_xf(d, id)) operands.push_back(d.item(id)->path.transformed(at->xf));
        const auto combined = geom::pathfinder::combine(op, operands);
        if (!combined) return std::unexpected(bad(PATHFINDER, "the shapes don't overlap: nothing is left"));
        // The keeper's inverse is worked out before anything is removed, while a failure still
        // leaves all members in place.
        auto back = inverse_of(spread_xf(d, keeper)->xf);
        if (!back) return std::unexpected(back.error());
        for (const doc::ItemId id : members)
            if (id != keeper)
                if (auto gone = remove(d, id); !gone) return std::unexpected(gone.error());
        doc::Item* item = d.item_mut(keeper);
        // The combined outline is in spread coordinates and the keeper retains its transform, so
        // the inverse must be applied here or that transform would act twice.
        item->path = combined->transformed(*back);
        orient_holes(item->path);
        item->shape = doc::Shape::Path;
        // The corner options were set for the old outline; they are cleared so that they don't act
        // on the combined contours.
        item->corners = geom::corners::CornerOptions{};
        if (!object::finite_item(*item)) return std::unexpected(object::out_of_range(PATHFINDER));
        select_only(sel, {keeper});
        return json::Value{{"id", keeper.value}};
    });
}

// ---- compound paths

Result make_compound(Session& session, const json::Value& params) {
    auto listed = read_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<doc::ItemId> ids = std::move(*listed);
    if (ids.size() < 2) return std::unexpected(bad(MAKE_COMPOUND, "select two or more paths"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        // As in pathfinder, the spread of the first target is the one whose top-level items are
        // joined.
        const auto first = spread_xf(d, ids.front());
        if (!first) return std::unexpected(object::no_item(ids.front()));
        const std::vector<doc::ItemId> members = top_level_members(d, first->spread, ids);
        if (members.empty()) return std::unexpected(bad(MAKE_COMPOUND, "the paths must be on one spread"));
        // Groups stay as they are, so the keeper is the backmost member that is not one: a group
        // given a path and shape "path" would stop behaving as a group.
        auto is_group = [&](doc::ItemId id) { return d.item(id)->content.group() != nullptr; };
        const auto keeper_at = std::ranges::find_if_not(members, is_group);
        if (keeper_at == members.end()) return std::unexpected(bad(MAKE_COMPOUND, "select two or more paths"));
        const doc::ItemId keeper = *keeper_at;
        auto into_keeper = inverse_of(spread_xf(d, keeper)->xf);
        if (!into_keeper) return std::unexpected(into_keeper.error());
        // The keeper's own subpaths need no mapping and come first; the others follow from back to
        // front.
        geom::PathData gathered = d.item(keeper)->path;
        for (const doc::ItemId id : members) {
            if (id == keeper || is_group(id)) continue;
            // Looked up anew on each pass, because removing a member shifts the positions of the
            // items behind it in the list.
            const auto at = spread_xf(d, id);
            if (!at) continue;
            // Read from right to left: the item's coordinates to the spread, then the spread to
            // the keeper. With the keeper moved by 100 and this item by 130, its x of 0 becomes
            // 130 on the spread and 30 in the keeper.
            const geom::PathData mapped = d.item(id)->path.transformed(*into_keeper * at->xf);
            gathered.subpaths.insert(gathered.subpaths.end(), mapped.subpaths.begin(), mapped.subpaths.end());
            // The item can go now because `mapped` is a copy of its outline, already gathered.
            if (auto gone = remove(d, id); !gone) return std::unexpected(gone.error());
        }
        doc::Item* item = d.item_mut(keeper);
        item->path = std::move(gathered);
        // The gathered contours still run as they did in their separate items; only after this
        // step do the ones lying inside others count as holes.
        orient_holes(item->path);
        item->shape = doc::Shape::Path;
        if (!object::finite_item(*item)) return std::unexpected(object::out_of_range(MAKE_COMPOUND));
        select_only(sel, {keeper});
        return json::Value{{"id", keeper.value}};
    });
}

Result release_compound(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.releaseCompoundPath";
    auto listed = read_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<doc::ItemId> ids = std::move(*listed);
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        // The first subpath stays in the original item, which keeps its identifier and content,
        // and each further subpath becomes a new item. Item 12 with three subpaths and nextId at
        // 40 gives 12, 41 and 42.
        std::vector<doc::ItemId> out;
        for (const doc::ItemId target : ids) {
            const doc::Item* found = d.item(target);
            if (!found) continue;
            // Groups and items with fewer than two subpaths have nothing to release, but stay in
            // the answer and in the selection.
            if (found->content.group() || found->shape == doc::Shape::Group || found->path.subpaths.size() < 2) {
                out.push_back(target);
                continue;
            }
            const auto at = spread_xf(d, target);
            if (!at) return std::unexpected(object::no_item(target));
            // The path holds one index for each level of nesting, so a length of 1 means the item
            // lies directly on the spread.
            const bool top = at->at.path.size() == 1;
            // The subpaths move into their pieces: copying the whole path into each piece would
            // cost the subpaths squared.
            doc::Item* item = d.item_mut(target);
            std::vector<geom::SubPath> subpaths = std::move(item->path.subpaths);
            item->path.subpaths.clear();
            item->path.subpaths.push_back(std::move(subpaths.front()));
            // Copied only after the original has been cut down, so the shell carries the look
            // without the other subpaths. Its content is emptied, which leaves whatever the item
            // holds with the first piece alone.
            doc::Item shell = *item;
            shell.path.subpaths.clear();
            shell.content = doc::Content{};
            out.push_back(target);
            // Each piece is made in the part the spread will hold, and all go in at once, just in
            // front of the original (a nested item's at the top), the spread written once.
            std::vector<doc::Shared<doc::Item>> pieces;
            pieces.reserve(subpaths.size() - 1);
            // Starts at 1 because the first subpath has already been moved back into the original.
            for (std::size_t k = 1; k < subpaths.size(); ++k) {
                doc::Shared<doc::Item> part = doc::make_shared_part<doc::Item>(shell);
                doc::Item& piece = *part;
                piece.id = doc::ItemId{++d.nextId};
                piece.path.subpaths.push_back(std::move(subpaths[k]));
                // A piece of a nested item goes to the top level where the original showed.
                if (!top) piece.xf = at->xf;
                if (!object::finite_item(piece)) return std::unexpected(object::out_of_range(id));
                out.push_back(piece.id);
                pieces.push_back(std::move(part));
            }
            doc::Spread* spread = d.spread_mut(at->spread);
            if (!spread) return std::unexpected(object::no_item(target));
            // An original at index 2 puts its pieces at index 3 onwards, directly in front of it;
            // for a nested one they go to the end of the list. The outer minimum keeps the
            // position within the list.
            const std::size_t front =
                std::min(top ? at->at.path.front() + 1 : spread->items.size(), spread->items.size());
            // This shifts the items further forward, which is harmless for later targets because
            // each pass finds its target again by identifier.
            spread->items.insert(spread->items.begin() + static_cast<std::ptrdiff_t>(front),
                                 std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
        }
        select_only(sel, out);
        return json::Value{{"ids", id_list(out)}};
    });
}

// ---- gradient feather

Result gradient_feather(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.gradientFeather";
    auto listed = read_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<doc::ItemId> ids = std::move(*listed);
    const bool object_params = params.is_object();
    const json::Value* on = member(params, "on");
    const json::Value* radial = member(params, "radial");
    const auto angle = number_param(params, "angle");
    auto opacity = [&](std::string_view key) {
        // Turns a percentage into a fraction held within 0 to 1: 25 gives 0.25 and 150 gives 1. A
        // missing value stays empty, so the stored opacity is left alone.
        return number_param(params, key).transform([](double v) { return static_cast<float>(std::clamp(v / 100, 0.0, 1.0)); });
    };
    const auto start = opacity("start");
    const auto end = opacity("end");
    const auto from = point_param(params, "from");
    const auto to = point_param(params, "to");
    auto changed = session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (const doc::ItemId target : ids) {
            const auto at = spread_xf(d, target);
            if (!at) continue;
            doc::Item* item = d.item_mut(target);
            doc::GradientFeather& g = item->effects.gradientFeather;
            // Without a boolean `on` the feather is switched on, so a call that changes just the
            // angle also enables it.
            g.on = on && on->is_boolean() ? on->get<bool>() : true;
            if (object_params) {
                if (radial && radial->is_boolean()) g.radial = radial->get<bool>();
                if (angle) {
                    g.angle = *angle;
                    // A stored drag vector would contradict the new angle, so it is dropped. When
                    // the same call also gives `from` and `to`, the vector is set again further
                    // down, so this order matters.
                    g.vector.reset();
                }
                if (start) g.start = *start;
                if (end) g.end = *end;
            }
            if (from && to) {
                // The drag comes in spread coordinates, but the vector is stored in the item's
                // own, so it is worked out separately for each target, whose transforms may
                // differ.
                auto inner = inverse_of(at->xf);
                if (!inner) return std::unexpected(inner.error());
                const geom::Point a = inner->apply(*from);
                const geom::Point b = inner->apply(*to);
                // A drag of practically no length gives no direction, so it leaves the vector as
                // it stands.
                if (a.distance(b) > 1e-6) g.vector = std::array{a.x, a.y, b.x, b.y};
            }
            // Checks whichever vector is now stored, whether set by this call or kept from before,
            // since mapping through an extreme inverse can overflow.
            if (g.vector && !std::ranges::all_of(*g.vector, [](double v) { return std::isfinite(v); }))
                return std::unexpected(object::out_of_range(id));
        }
        return json::Value{{"changed", ids.size()}};
    });
    // The opacities are percentages: one past either end is taken at it, and the answer says so.
    if (changed && object_params)
        for (const char* key : {"start", "end"}) put_warning(*changed, clamp_warning(key, params, 0.0, 100.0));
    return changed;
}

// ---- the Scissors

// A copy of the anchors with the first's in handle and the last's out handle on their points.
geom::SubPath open_piece(std::vector<geom::Anchor> anchors) {
    // The outer handles used to shape segments that are gone at the cut, so they are drawn in. The
    // list must not be empty, as its ends are read unchecked; split_path passes at least two
    // anchors.
    anchors.front().handle_in = anchors.front().point;
    anchors.back().handle_out = anchors.back().point;
    return geom::SubPath{std::move(anchors), false};
}

Result split_path(Session& session, const json::Value& params) {
    const auto item_id = id_param(params, "id");
    if (!item_id) return std::unexpected(bad(SPLIT, "missing id"));
    const auto point = point_param(params, "at");
    if (!point) return std::unexpected(bad(SPLIT, "missing at"));
    const doc::ItemId target{*item_id};
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        const auto at = spread_xf(d, target);
        if (!at) return std::unexpected(object::no_item(target));
        // An item with content is refused, because the cut would have to divide that content too.
        if (!std::holds_alternative<doc::Content::Unassigned>(d.item(target)->content.value))
            return std::unexpected(bad(SPLIT, "only empty paths and frames can be cut"));
        auto inner = inverse_of(at->xf);
        if (!inner) return std::unexpected(inner.error());
        // A full copy from before the cut: it is what the nearest point is measured on, and what a
        // second piece later takes its look from.
        const doc::Item original = *d.item(target);
        const auto hit = original.path.nearest(inner->apply(*point));
        if (!hit) return std::unexpected(bad(SPLIT, "the object has no path"));
        doc::Item* item = d.item_mut(target);
        geom::SubPath& sub = item->path.subpaths[hit->subpath];
        const std::size_t n = sub.anchors.size();
        std::size_t c = 0;
        // A hit almost on an anchor uses that anchor rather than adding one beside it, which would
        // leave a tiny segment. Past the end of a segment the next anchor is taken, wrapping round
        // on a closed path: with 4 anchors, the end of segment 3 is anchor 0.
        if (hit->t < 0.001) {
            c = hit->segment;
        } else if (hit->t > 0.999) {
            c = (hit->segment + 1) % n;
        } else {
            // The new anchor splits the segment at the hit, and its index becomes the cut.
            const auto made = sub.insert_anchor(hit->segment, hit->t);
            if (!made) return std::unexpected(bad(SPLIT, "the object has no path"));
            c = *made;
        }
        const auto& anchors = sub.anchors;
        // Taken only after the insertion above, which could invalidate an iterator into the
        // anchors.
        const auto cut = anchors.begin() + static_cast<std::ptrdiff_t>(c);
        std::optional<geom::SubPath> second;
        if (sub.closed) {
            // Starts the list at the cut and repeats that anchor at the end: A B C D cut at C
            // becomes C D A B C, a single open path whose two ends lie on the same point.
            std::vector<geom::Anchor> turned(cut, anchors.end());
            turned.insert(turned.end(), anchors.begin(), cut);
            turned.push_back(*cut);
            sub = open_piece(std::move(turned));
        } else {
            // A cut at either end of an open path would leave a piece with one anchor and no
            // length.
            if (c == 0 || c + 1 == anchors.size()) return std::unexpected(bad(SPLIT, "that's an end point"));
            // The second piece is copied before `sub` is replaced, because `cut` points into its
            // anchors. A B C D cut at C gives C D here and A B C for the original; both keep the
            // cut anchor.
            second = open_piece({cut, anchors.end()});
            sub = open_piece({anchors.begin(), cut + 1});
        }
        // A cut line is still a line, but another shape, such as a rectangle, no longer matches
        // its outline and becomes a general path.
        if (item->shape != doc::Shape::GraphicLine) item->shape = doc::Shape::Path;
        if (!object::finite_item(*item)) return std::unexpected(object::out_of_range(SPLIT));
        std::vector<doc::ItemId> out{target};
        if (second) {
            doc::Item piece = original;
            piece.id = doc::ItemId{++d.nextId};
            // The new item holds the second piece alone; any other subpaths of a compound path
            // stay with the original item.
            piece.path.subpaths = {std::move(*second)};
            piece.shape = doc::Shape::Path;
            // A piece of a nested item goes to the top level where the original showed.
            piece.xf = at->xf;
            if (!object::finite_item(piece)) return std::unexpected(object::out_of_range(SPLIT));
            if (auto placed = d.insert_item(at->spread, std::move(piece)); !placed)
                return std::unexpected(EngineError::from(placed.error()));
            // `piece` has been moved away, so its identifier is read back from the counter, which
            // still holds it.
            out.push_back(doc::ItemId{d.nextId});
        }
        select_only(sel, out);
        return json::Value{{"ids", id_list(out)}};
    });
}

// ---- outlines of text

// What outlines are grouped by: the fill and stroke of the glyph's run.
struct ColourKey {
    // Glyphs share an outline only when all five fields are exactly equal, so runs differing
    // slightly in tint or stroke weight end up in separate items.
    std::string fill;
    float fill_tint = 1;
    std::string stroke;
    float stroke_tint = 1;
    double stroke_weight = 0;
    bool operator==(const ColourKey&) const = default;
};

// `outline` (font units, y down) appended to `out` through `m`.
void append_outline(const fonts::Outline& outline, const geom::Affine& m, geom::BezPath& out) {
    // Mapping the end and control points is enough, because an affine map of a Bézier curve is the
    // curve of the mapped points.
    auto p = [&](const fonts::Point& q) { return m.apply(geom::Point{q.x, q.y}); };
    // Growth is left to the vector: a frame's outlines gather glyph after glyph, and reserving
    // each glyph's exact room would copy the whole path every time.
    auto& els = out.elements_mut();
    for (const fonts::PathEl& el : outline.elements) {
        switch (el.kind) {
            case fonts::PathEl::Kind::MoveTo: els.push_back(geom::PathEl::move_to(p(el.pts[0]))); break;
            case fonts::PathEl::Kind::LineTo: els.push_back(geom::PathEl::line_to(p(el.pts[0]))); break;
            case fonts::PathEl::Kind::QuadTo: els.push_back(geom::PathEl::quad_to(p(el.pts[0]), p(el.pts[1]))); break;
            case fonts::PathEl::Kind::CurveTo:
                els.push_back(geom::PathEl::curve_to(p(el.pts[0]), p(el.pts[1]), p(el.pts[2])));
                break;
            case fonts::PathEl::Kind::ClosePath: els.push_back(geom::PathEl::close_path()); break;
        }
    }
}

// The glyph outlines of the frame's composed text in its text coordinates, one per colour key
// in order of first appearance; empty when the frame shows no glyph with an outline.
std::vector<std::pair<ColourKey, geom::BezPath>> frame_outlines(const doc::Document& d, doc::ItemId frame,
                                                                doc::StoryId story) {
    std::vector<std::pair<ColourKey, geom::BezPath>> out;
    // The whole story is composed, since what falls into this frame depends on the text before it,
    // and then just this frame's lines are used.
    const compose::ComposedStory composed = compose::compose_story(d, story);
    const auto text = std::ranges::find_if(composed.frames, [&](const auto& f) { return f.item == frame; });
    if (text == composed.frames.end()) return out;
    const fonts::FontDb& db = fonts::FontDb::global();
    for (const compose::Line& line : text->lines) {
        for (const compose::PlacedGlyph& g : line.glyphs) {
            // Passes over glyphs that aren't drawn or have no face, and keeps the style index
            // within the table read below.
            if (!g.drawn || !g.face.get() || g.style >= composed.styles.size()) continue;
            const auto outline = db.outline(*g.face, g.glyph_id);
            // Blank glyphs such as spaces have no outline; skipping them before the key is looked
            // up avoids an empty entry for their colour.
            if (!outline || outline->empty()) continue;
            const compose::RunStyle& s = composed.styles[g.style];
            // The slant moves x in proportion to y. As y runs down, points above the baseline have
            // negative y, hence the minus sign: at a skew of 45 degrees and a scale_y of 0.01, c
            // is -0.01 and a point at y -700 moves 7 to the right.
            const double c = s.skew == 0 ? 0.0 : -std::tan(s.skew * std::numbers::pi / 180.0) * g.scale_y;
            geom::Affine m{g.scale_x, 0, c, g.scale_y, g.x, line.baseline + g.y};
            // Upright glyphs of a vertical line stand as they are drawn.
            if (text->vertical)
                if (const auto v = line.vertical_xf(g)) m = *v * m;
            const ColourKey key{s.fill, s.fill_tint, s.stroke, s.stroke_tint, s.stroke_weight};
            // A linear search keeps the keys in order of first appearance, which becomes the order
            // of the items made from them.
            auto slot = std::ranges::find_if(out, [&](const auto& e) { return e.first == key; });
            if (slot == out.end()) {
                out.emplace_back(key, geom::BezPath{});
                slot = out.end() - 1;
            }
            append_outline(*outline, m, slot->second);
        }
    }
    return out;
}

doc::Item outline_item(doc::ItemId id, doc::LayerId layer, const ColourKey& key, const geom::BezPath& outline,
                       const geom::Affine& xf) {
    doc::Item item = doc::Item::new_(id, layer, doc::Shape::Path, geom::PathData::from_bezpath(outline));
    item.xf = xf;
    item.fill = doc::Fill::of_swatch(key.fill);
    item.fill.tint = key.fill_tint;
    // The item gets a stroke only when the run names a swatch other than none; otherwise the
    // stroke settings of the key are not used.
    if (key.stroke != doc::SWATCH_NONE) {
        item.stroke = doc::Stroke::default_();
        item.stroke.swatch = key.stroke;
        item.stroke.tint = key.stroke_tint;
        item.stroke.weight = key.stroke_weight;
    }
    return item;
}

Result create_outlines(Session& session, const json::Value& params) {
    constexpr std::string_view id = "type.createOutlines";
    auto listed = read_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<doc::ItemId> ids = std::move(*listed);
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        std::vector<doc::ItemId> out;
        for (const doc::ItemId target : ids) {
            const doc::Item* frame = d.item(target);
            if (!frame) continue;
            const doc::TextFrame* text = frame->content.text();
            // An item that isn't a text frame stays unchanged but is still listed and selected.
            if (!text) {
                out.push_back(target);
                continue;
            }
            const auto outlines = frame_outlines(d, target, text->story);
            // A frame without a visible glyph outline stays in place, and is left out of the
            // answer and the selection.
            if (outlines.empty()) continue;
            const auto at = spread_xf(d, target);
            if (!at) return std::unexpected(object::no_item(target));
            const bool top = at->at.path.size() == 1;
            // A nested frame's outlines go to the top level where its text showed.
            const geom::Affine text_xf = d.parent_xf(at->at) * d.text_xf(*frame);
            // The layer, like the text transform, is read before the frame is removed, because
            // `frame` doesn't outlive that removal.
            const doc::LayerId layer = frame->layer;
            std::vector<doc::Item> made;
            for (const auto& [key, outline] : outlines)
                made.push_back(outline_item(doc::ItemId{++d.nextId}, layer, key, outline, text_xf));
            if (auto gone = remove(d, target); !gone) return std::unexpected(gone.error());
            doc::Item result;
            // One colour gives a plain path that carries the transform itself; several give a
            // group. With nextId at 20 and two colours, the members are 21 and 22 and the group is
            // 23.
            if (made.size() == 1) {
                result = std::move(made.front());
            } else {
                doc::Content::Group group;
                for (doc::Item& member : made) {
                    // The group carries the text transform for all its members, so theirs must be
                    // reset; otherwise it would apply twice.
                    member.xf = geom::Affine::identity();
                    group.items.push_back(doc::make_shared_part<doc::Item>(std::move(member)));
                }
                result = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Group, {});
                result.xf = text_xf;
                result.content = doc::Content(std::move(group));
            }
            if (!object::finite_item(result)) return std::unexpected(object::out_of_range(id));
            const doc::ItemId result_id = result.id;
            // The frame has already been removed, so its old index is the slot it left, and the
            // outlines keep its place in the stacking order. For a nested frame that index counts
            // within its ancestors' lists rather than naming its own slot on the spread, so none
            // is passed.
            const auto index = top ? std::optional(at->at.path.front()) : std::nullopt;
            if (auto placed = d.insert_item(at->spread, std::move(result), index); !placed)
                return std::unexpected(EngineError::from(placed.error()));
            out.push_back(result_id);
        }
        select_only(sel, out);
        return json::Value{{"ids", id_list(out)}};
    });
}

}  // namespace

// Ties each command's identifier to its handler, menu place and parameter help. The identifiers
// are written out again in the handlers' constants for error messages, so renaming a command means
// changing both. The help strings state defaults and limits that the handlers apply themselves,
// and must change with them.
Rows specs() {
    return {
        {.shortcut = "Cmd+8",
         .id = "object.makeCompoundPath",
         .label = "Make Compound Path",
         .menu = {"Object", "Paths"},
         .params = "{ids?} — one path from the selected paths (the backmost object's look); paths inside others "
                   "become holes → {id}",
         .enabled = has_selection,
         .run = make_compound,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+Shift+8",
         .id = "object.releaseCompoundPath",
         .label = "Release Compound Path",
         .menu = {"Object", "Paths"},
         .params = "{ids?} — each subpath becomes its own object → {ids}",
         .enabled = has_selection,
         .run = release_compound,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+O",
         .id = "type.createOutlines",
         .label = "Create Outlines",
         .menu = {"Type"},
         .params = "{ids?} — text frames become compound paths of their glyphs (one per text colour, grouped when "
                   "several) → {ids}",
         .enabled = has_selection,
         .run = create_outlines,
         .logged = true,
         .edits = true},
        {.id = "object.pathfinder",
         .label = "Pathfinder",
         .menu = {"Object", "Pathfinder"},
         .params = "{op: add|subtract|intersect|exclude|minusBack, ids?} — combine the selected shapes into one (the "
                   "backmost keeps its look; the frontmost for minusBack) → {id}",
         .enabled = has_selection,
         .run = pathfinder,
         .logged = true,
         .edits = true},
        {.id = "object.gradientFeather",
         .label = "Gradient Feather",
         .menu = {"Object", "Effects"},
         .params = "{on?: true, radial?: bool, angle?: number, start?: 100 (%, clamped to 0–100, and the answer says "
                   "so), end?: 0 (%, clamped to 0–100, and the answer says so), from?: [x,y], to?: [x,y] (spread "
                   "coords: the Gradient Feather tool's drag), ids?}",
         .enabled = has_selection,
         .run = gradient_feather,
         .logged = true,
         .edits = true},
        {.id = "path.split",
         .label = "Split Path",
         .params = "{id: id, at: [x,y] (spread coords; the nearest point on the path)} — Scissors: an open path "
                   "becomes two, a closed one opens there → {ids}",
         .enabled = has_selection,
         .run = split_path,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::paths
