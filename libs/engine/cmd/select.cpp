// The Object > Select commands, which move the object selection through a spread's stacking
// order and through the levels of groups and frames, and the conversion of item outlines into
// other shapes.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/cmd/object.h"
#include "engine/session.h"
#include "geom/shapes.h"

namespace brivane::engine::cmd::select {

namespace {

// The selection becomes `id` alone, everything else cleared; one change counted.
json::Value select_one(DocState& s, doc::ItemId id, bool content = false) {
    // Starts from an empty selection so that nothing of the former one survives, then sets the
    // item and whether its content is what is selected.
    s.selection = doc::Selection{};
    s.selection.items = {id};
    s.selection.content = content;
    s.bump();
    return json::Value{{"id", id.value}};
}

// Null when the index is past the end of the list, so callers must test the result.
const doc::Spread* spread_at(const doc::Document& d, doc::SpreadRef at) {
    const auto& list = at.kind == doc::SpreadRef::Kind::Doc ? d.spreads : d.parents;
    return at.index < list.size() ? list[at.index].get() : nullptr;
}

// The group enclosing the item at `at` (the path without its last index walked from the
// spread), or null when a step is not a group or out of range.
const doc::Item* enclosing(const doc::Document& d, const doc::ItemLocation& at) {
    const doc::Spread* spread = spread_at(d, at.spread);
    if (!spread || at.path.size() < 2) return nullptr;
    const std::vector<doc::Shared<doc::Item>>* list = &spread->items;
    const doc::Item* item = nullptr;
    // Stops one short of the path's end, as the last index is the item itself. For the path 4, 1,
    // 0 it takes item 4 of the spread, then item 1 inside it, and returns that one.
    for (std::size_t k = 0; k + 1 < at.path.size(); ++k) {
        if (at.path[k] >= list->size()) return nullptr;
        item = (*list)[at.path[k]].get();
        const doc::Content::Group* g = item->content.group();
        if (!g) return nullptr;
        list = &g->items;
    }
    return item;
}

}  // namespace

// Picks one top-level item of the spread that holds the first selected item. Mode 0 takes the
// topmost, 1 the next above, 2 the next below, and any other value the bottom one.
EngineResult<json::Value> select_stacked(Session& session, int mode) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    const doc::Document& d = *s.doc;
    std::optional<doc::ItemLocation> at;
    if (!s.selection.items.empty()) at = d.find(s.selection.items.front());
    const doc::Spread* spread = nullptr;
    if (at) spread = spread_at(d, at->spread);
    // With nothing selected, or a selection that can't be found, the first document spread is
    // used, or the first parent spread if there is none. The location is dropped since it doesn't
    // belong to that spread.
    if (!spread) {
        if (!d.spreads.empty()) spread = d.spreads.front().get();
        else if (!d.parents.empty()) spread = d.parents.front().get();
        else return std::unexpected(bad("select", "no spread"));
        at.reset();
    }
    const doc::Item* current = nullptr;
    // Only the first step of the path counts, so an item deep in a group stands for its outermost
    // group.
    if (at && !at->path.empty() && at->path.front() < spread->items.size())
        current = spread->items[at->path.front()].get();
    // The candidates in stacking order, back to front, layers included (the bottom layer first),
    // in one pass per layer: the first and last, and those on either side of the current item.
    const doc::Item *first = nullptr, *last = nullptr, *before = nullptr, *after = nullptr;
    bool seen = false;
    // The layer list runs from top to bottom, so it is walked in reverse to meet the items back to
    // front.
    for (auto layer = d.layers.rbegin(); layer != d.layers.rend(); ++layer) {
        if (!layer->visible || layer->locked) continue;
        for (const auto& part : spread->items) {
            const doc::Item* item = part.get();
            if (item->layer != layer->id || item->hidden || item->locked) continue;
            if (!first) first = item;
            // With A, B, C from back to front and B current, A sets `before`, B sets `seen` and C
            // sets `after`. If the current item is itself hidden, locked or on a skipped layer,
            // `seen` stays false.
            if (item == current) seen = true;
            else if (!seen) before = item;
            else if (!after) after = item;
            last = item;
        }
    }
    if (!first) return json::Value(nullptr);
    const doc::Item* target = nullptr;
    switch (mode) {
    case 0: target = last; break;
    // There is no wrapping: from the topmost item, next above stays where it is. Without a current
    // item among the candidates, next above starts at the bottom and next below, in the following
    // case, at the top.
    case 1: target = seen ? (after ? after : current) : first; break;
    case 2: target = seen ? (before ? before : current) : last; break;
    default: target = first; break;
    }
    return select_one(s, target->id);
}

// Moves within the group that directly holds the first selected item. A top-level item has no such
// group, and the reply is null with the selection unchanged.
EngineResult<json::Value> select_sibling(Session& session, int step) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    if (s.selection.items.empty()) return json::Value(nullptr);
    const auto at = s.doc->find(s.selection.items.front());
    if (!at || at->path.size() < 2) return json::Value(nullptr);
    const doc::Item* group = enclosing(*s.doc, *at);
    const doc::Content::Group* g = group ? group->content.group() : nullptr;
    if (!g || g->items.empty()) return json::Value(nullptr);
    const auto m = static_cast<std::int64_t>(g->items.size());
    const auto i = static_cast<std::int64_t>(at->path.back());
    // A step of 1 goes to the lower index and wraps round. The remainder of a negative number is
    // negative in C++, hence the added m: in a group of 3, index 0 with step 1 gives -1, then 2,
    // the last item.
    const std::int64_t target = (((i - step) % m) + m) % m;
    return select_one(s, g->items[static_cast<std::size_t>(target)]->id);
}

// Goes up one level per call: from an item's content to the item, then to the group around it, and
// so on until a top-level item gives null.
EngineResult<json::Value> container(Session& session, const json::Value&) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    if (s.selection.items.empty()) return json::Value(nullptr);
    const doc::ItemId first = s.selection.items.front();
    if (s.selection.content) return select_one(s, first);
    const auto at = s.doc->find(first);
    if (!at || at->path.size() < 2) return json::Value(nullptr);
    const doc::Item* group = enclosing(*s.doc, *at);
    if (!group) return json::Value(nullptr);
    return select_one(s, group->id);
}

// Goes down one level, the reverse of `container`: a graphic frame keeps its id and has its
// content selected, and a group gives way to its first item. Text, other content and an empty
// group give null and leave the selection alone.
EngineResult<json::Value> content(Session& session, const json::Value&) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    DocState& s = **state;
    if (s.selection.items.empty()) return json::Value(nullptr);
    const doc::Item* item = s.doc->item(s.selection.items.front());
    if (!item) return json::Value(nullptr);
    if (item->content.graphic()) return select_one(s, item->id, true);
    if (const doc::Content::Group* g = item->content.group(); g && !g->items.empty())
        return select_one(s, g->items.front()->id);
    return json::Value(nullptr);
}

// Builds the new outline from the item's bounds and stores it only at the end, so each refusal on
// the way returns with the item unchanged. Returns the message on refusal and nothing on success.
std::optional<Said> convert(doc::Item& item, std::string_view to, std::uint32_t sides, double inset) {
    geom::Rect r{0, 0, 0, 0};
    // A path without bounds leaves the rectangle at zero, and the new shape is built at that size.
    if (auto b = item.path.bounds()) r = *b;
    const double w = r.x1 - r.x0;
    const double h = r.y1 - r.y0;
    const bool text = item.content.text() != nullptr;
    // The corner size is a sixth of the shorter side, kept between 1 and 12: a 30 by 60 item gets
    // 5, a 100 by 200 one gets 12 instead of 16.7, and a 3 by 3 one gets 1.
    const double size = std::clamp(std::min(w, h) / 6.0, 1.0, 12.0);
    auto all = [&](geom::corners::CornerShape shape, double s) {
        geom::corners::CornerOptions c;
        for (auto& corner : c.corners) corner = {shape, s};
        return c;
    };
    using CS = geom::corners::CornerShape;
    geom::PathData path;
    doc::Shape shape = doc::Shape::Rectangle;
    geom::corners::CornerOptions corners = all(CS::none, 0.0);
    if (to == "rectangle") {
        path = geom::shapes::rectangle(r);
    } else if (to == "roundedRectangle" || to == "beveledRectangle" || to == "inverseRoundedRectangle") {
        path = geom::shapes::rectangle(r);
        corners = all(to == "roundedRectangle" ? CS::rounded : to == "beveledRectangle" ? CS::bevel : CS::inverseRounded,
                      size);
    } else if (to == "ellipse") {
        path = geom::shapes::ellipse(r);
        shape = doc::Shape::Oval;
    } else if (to == "triangle" || to == "polygon") {
        path = to == "triangle" ? object::polygon_in(r, 3, 0.0) : object::polygon_in(r, sides, inset);
        shape = doc::Shape::Polygon;
    } else if (to == "line" || to == "orthogonalLine") {
        if (text) return said("a text frame can't become a line");
        // A plain line runs across the bounds from corner to corner. The orthogonal one follows
        // the longer side through the middle, and a square gets the horizontal line.
        if (to == "line") path = geom::shapes::line(r.x0, r.y0, r.x1, r.y1);
        else if (w >= h) path = geom::shapes::line(r.x0, (r.y0 + r.y1) / 2, r.x1, (r.y0 + r.y1) / 2);
        else path = geom::shapes::line((r.x0 + r.x1) / 2, r.y0, (r.x0 + r.x1) / 2, r.y1);
        shape = doc::Shape::GraphicLine;
    } else if (to == "openPath" || to == "closedPath") {
        if (text && to == "openPath") return said("a text frame needs a closed path");
        path = item.path;
        // The outline keeps its points, and only the closing flag of each subpath changes. The
        // corner options are carried over too, while the shapes above replace them.
        for (auto& sub : path.subpaths) sub.closed = to == "closedPath";
        shape = doc::Shape::Path;
        corners = item.corners;
    } else {
        return said("unknown shape `{}`", to);
    }
    item.path = std::move(path);
    item.shape = shape;
    item.corners = corners;
    return std::nullopt;
}

EngineResult<json::Value> convert_shape(Session& session, const json::Value& params) {
    const auto to = str_param(params, "to");
    if (!to) return std::unexpected(bad("object.convertShape", "`to` required"));
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    // The stored preference may hold any number: the same limits as new polygons.
    const std::uint32_t sides = object::clamp_sides(session.prefs.polygonSides);
    // Checked for being finite first, because std::clamp passes NaN through.
    const double inset = std::isfinite(session.prefs.starInset) ? std::clamp(session.prefs.starInset, 0.0, 1.0) : 0.0;
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::uint64_t changed = 0;
        for (const doc::ItemId id : *ids) {
            doc::Item* item = d.item_mut(id);
            // Ids that no longer name an item and groups are skipped without an error, so
            // `changed` can be lower than the number of targets.
            if (!item || item->shape == doc::Shape::Group) continue;
            if (auto error = convert(*item, *to, sides, inset)) return std::unexpected(bad("object.convertShape", *error));
            ++changed;
        }
        return json::Value{{"changed", changed}};
    });
}

// The numbers in these four wrappers are the cases of the switch in select_stacked and have to
// change together with it.
EngineResult<json::Value> first_above(Session& s, const json::Value&) { return select_stacked(s, 0); }
EngineResult<json::Value> next_above(Session& s, const json::Value&) { return select_stacked(s, 1); }
EngineResult<json::Value> next_below(Session& s, const json::Value&) { return select_stacked(s, 2); }
EngineResult<json::Value> last_below(Session& s, const json::Value&) { return select_stacked(s, 3); }
EngineResult<json::Value> next_in_group(Session& s, const json::Value&) { return select_sibling(s, 1); }
EngineResult<json::Value> previous_in_group(Session& s, const json::Value&) { return select_sibling(s, -1); }

}  // namespace brivane::engine::cmd::select
