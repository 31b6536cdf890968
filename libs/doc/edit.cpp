// Inserting and removing items, text frames, story summaries and hit testing.

#include "doc/edit.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "geom/hit.h"
#include "geom/shapes.h"

namespace brivane::doc {

namespace {

DocError no_spread(SpreadRef at) { return DocError::message(fmt::format("no spread {}", debug_string(at))); }

}  // namespace

// An index past the end appends, like no index: with 3 items, 3 and 7 both place the item last.
DocResult<ItemId> Document::insert_item(SpreadRef at, Item item, std::optional<std::size_t> index) {
    Spread* s = spread_mut(at);
    if (!s) return std::unexpected(no_spread(at));
    const ItemId id = item.id;
    auto shared = make_shared_part<Item>(std::move(item));
    if (index && *index <= s->items.size()) s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(*index), std::move(shared));
    else s->items.push_back(std::move(shared));
    return id;
}

// Takes the item out of its spread or group and drops each story whose last listed frame goes with
// it. The checks for missing items and stories come before the first write, so an error leaves the
// document as it was.
DocResult<Shared<Item>> Document::remove_item(ItemId id) {
    const auto at = find(id);
    if (!at) return std::unexpected(DocError(DocError::NoSuchItem{id}));

    // The text frames inside, in pre-order; every story they name must exist before anything
    // changes.
    std::vector<std::pair<ItemId, StoryId>> frames;
    item(id)->walk([&](const Item& i) {
        if (const TextFrame* t = i.content.text()) frames.emplace_back(i.id, t->story);
    });
    for (const auto& [frame, story_id] : frames)
        if (!story(story_id)) return std::unexpected(DocError(DocError::NoSuchStory{story_id}));

    std::vector<Shared<Item>>* list = &spread_mut(at->spread)->items;
    // Follows all but the last index: path {2, 0, 1} goes through the groups at 2 and 0, and entry
    // 1 is removed. make_mut at each level makes the shared part private before it is changed, so
    // its other holders keep theirs.
    for (std::size_t level = 0; level + 1 < at->path.size(); ++level)
        list = &make_mut((*list)[at->path[level]]).content.group()->items;
    const auto pos = list->begin() + static_cast<std::ptrdiff_t>(at->path.back());
    Shared<Item> removed = std::move(*pos);
    list->erase(pos);

    // A story that also runs through frames outside the removed item stays, losing just the
    // removed ids from its list.
    for (const auto& [frame, story_id] : frames) {
        auto it = stories.find(story_id);
        // Gone already when an earlier frame of this removal was its last.
        if (it == stories.end()) continue;
        Story& s = make_mut(stories[story_id]);
        s.frames.erase(frame);
        if (s.frames.empty()) stories.erase(story_id);
    }
    return removed;
}

DocResult<std::pair<ItemId, StoryId>> Document::add_text_frame(SpreadRef at, const geom::Rect& rect, LayerId layer,
                                                               std::string_view text, const ParaFormat& format) {
    // Tested before an id is taken or a story stored, so a missing spread changes nothing and the
    // result of insert_item below can be ignored.
    if (!spread(at)) return std::unexpected(no_spread(at));
    const ItemId frame_id{take_ids(nextId)};
    const StoryId story_id = take_story_id();

    auto story = make_shared_part<Story>(Story::with_text(story_id, text, format));
    // The link is kept on both sides: the story lists the frame here, and the frame's content
    // names the story below. remove_item uses this list to tell when a story has lost its last
    // frame.
    story->frames.push_back(frame_id);
    stories.insert_or_assign(story_id, std::move(story));

    Item frame = Item::new_(frame_id, layer, Shape::Rectangle, geom::shapes::rectangle(rect));
    frame.objectStyle = styles ? styles->defaultTextFrame : std::string();
    if (const ObjectStyle* style = styles ? styles->find_object(frame.objectStyle) : nullptr) {
        if (style->fill) frame.fill = *style->fill;
        if (style->stroke) frame.stroke = *style->stroke;
    }
    frame.content = TextFrame{story_id, TextFrameOptions::default_()};
    (void)insert_item(at, std::move(frame));
    return std::pair{frame_id, story_id};
}

// For a vertical story this is a quarter turn with its origin at the top right inside the insets,
// so lines run down and follow one another leftward. In a box from (0, 0) to (100, 200) with
// insets of 10, tx is 90 and ty is 10, and text point (5, 12) lands on (78, 15).
geom::Affine Document::text_local(const Item& item) const {
    const TextFrame* t = item.content.text();
    if (!t || t->options.path) return {};
    const Story* s = story(t->story);
    if (!s || !s->vertical) return {};
    const geom::Rect box = item.path.bounds().value_or(geom::Rect());
    const auto& inset = t->options.inset;  // top, left, bottom, right
    // The larger of the two, ignoring a NaN one.
    const double tx = std::fmax(box.x0 + inset[1], box.x1 - inset[3]);
    const double ty = box.y0 + inset[0];
    return {0.0, 1.0, -1.0, 0.0, tx, ty};
}

geom::Affine Document::text_xf(const Item& item) const { return item.xf * text_local(item); }

std::optional<json::Value> Document::story_summary(StoryId id) const {
    const Story* s = story(id);
    if (!s) return std::nullopt;
    json::Value frames = json::Value::array();
    for (ItemId f : s->frames) frames.push_back(f.value);
    return json::Value{
        {"id", id.value},
        {"length", s->text.size()},
        {"direction", s->direction == TextDirection::RightToLeft ? "rightToLeft" : "leftToRight"},
        {"paragraphs", s->paras.size()},
        {"frames", std::move(frames)},
        {"vertical", s->vertical},
        {"text", s->text},
    };
}

// ---------------------------------------------------------------------------------------------
// Hit testing

bool edit::item_hit(const Item& item, double x, double y, double tolerance) {
    const auto inverse = item.xf.inverse();
    if (!inverse) return false;
    // The point moves into the item's space but the tolerance stays as given, so under a scale of
    // 2 a tolerance of 3 covers 6 units of the parent's space.
    const geom::Point p = inverse->apply({x, y});

    // A group is tested by its members alone, not by its own path or stroke, so an empty group is
    // never hit.
    if (const Content::Group* g = item.content.group()) {
        return std::ranges::any_of(g->items, [&](const Shared<Item>& m) { return item_hit(*m, p.x, p.y, tolerance); });
    }

    const auto& subpaths = item.path.subpaths;
    // With tolerance 2, a weight of 4 gives 4 and a weight of 0 gives 2.5.
    const double m = tolerance + std::fmax(item.stroke.weight, 1.0) * 0.5;  // a NaN weight counts as 1
    const std::optional<geom::Rect> box = item.path.bounds();
    if (!box) return false;
    // Neither test can hit outside the box grown by m: a closed outline winds around no point
    // outside its bounds. The grown box is closed on its low sides, open on its high ones.
    const double grow = m > 0.0 ? m : 0.0;
    if (!(box->x0 - grow <= p.x && p.x < box->x1 + grow && box->y0 - grow <= p.y && p.y < box->y1 + grow))
        return false;

    geom::BezPath outline;
    for (const geom::SubPath& sp : subpaths) sp.to_bezpath_into(outline);

    const bool unfilled_free_path =
        item.fill.swatch == SWATCH_NONE && std::holds_alternative<Content::Unassigned>(item.content.value) &&
        item.shape == Shape::Path;
    // A single open subpath turns off the inside test for the whole outline, leaving just the
    // distance test.
    const bool all_closed =
        !subpaths.empty() && std::ranges::all_of(subpaths, [](const geom::SubPath& sp) { return sp.closed; });
    if (all_closed && !unfilled_free_path && outline.winding(p) != 0) return true;

    if (!(box->x0 - m <= p.x && p.x < box->x1 + m && box->y0 - m <= p.y && p.y < box->y1 + m)) return false;
    return geom::hit::distance_to_outline(outline, p) <= m;
}

std::optional<ItemId> Document::hit_item(std::size_t spread_index, double x, double y, double tolerance) const {
    if (spread_index >= spreads.size()) return std::nullopt;
    const auto& items = spreads[spread_index]->items;
    if (items.empty()) return std::nullopt;

    // Position in `layers` of each item's layer (none for a layer not in the list).
    const auto layer_of = [&](const Item& i) -> const Layer* {
        auto it = std::ranges::find(layers, i.layer, &Layer::id);
        return it == layers.end() ? nullptr : &*it;
    };
    // The first layer in the list is the topmost: three layers rank 2, 1, 0. An item whose layer
    // is not listed shares rank 0 with the last layer.
    const auto rank = [&](const Layer* l) -> std::size_t {
        return l ? layers.size() - 1 - static_cast<std::size_t>(l - layers.data()) : 0;
    };
    struct Entry {
        const Item* item;
        const Layer* layer;
        std::size_t rank;
    };
    std::vector<Entry> order;
    order.reserve(items.size());
    for (const Shared<Item>& i : items) {
        const Layer* l = layer_of(*i);
        order.push_back({i.get(), l, rank(l)});
    }
    // The sort must be stable: within a rank the list order survives, so the reverse walk below
    // meets the later item first.
    std::ranges::stable_sort(order, {}, &Entry::rank);

    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Item& i = *it->item;
        if (i.hidden) continue;
        // A skipped item does not block the point; the search goes on to the items beneath it.
        if (it->layer && (!it->layer->visible || it->layer->locked)) continue;
        // A hit on a group's member reports the id of the outermost group, since just the spread's
        // own list is walked here.
        if (edit::item_hit(i, x, y, tolerance)) return i.id;
    }
    return std::nullopt;
}

}  // namespace brivane::doc
