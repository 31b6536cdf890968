/*
 * Finds items, stories, spreads and swatches inside a document and hands out read or write
 * pointers to them. Item access takes two steps: a depth-first search turns an id into a location,
 * and a second walk follows that location's indices down from the spread. The read walk follows
 * the shared handles as they are, while the write walk passes each handle through make_mut, from
 * the outside in. Locations are plain indices, so they fit only the item lists they were found in.
 */
#include "doc/document.h"

#include <algorithm>

#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"

namespace brivane::doc {

// The styles handle gets an object here because styles_mut hands it to make_mut without a null
// test.
Document::Document()
    : styles(make_shared_part<Styles>()), textVariables(vars::defaults()), xrefFormats(xref::default_formats()) {}
Document::Document(const Document&) = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(const Document&) = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {

const SpreadList& spread_list(const Document& d, SpreadRef at) {
    return at.kind == SpreadRef::Kind::Parent ? d.parents : d.spreads;
}

}  // namespace

// Appends one index per nesting level to `path`: the second member of the group at index 3 gives
// {3, 1}. On a miss each pushed index has been popped again, so `path` is as the caller passed it;
// find relies on this to use one path for all spreads.
bool edit::find_in(std::span<const Shared<Item>> items, ItemId id, std::vector<std::size_t>& path) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = *items[i];
        path.push_back(i);
        if (item.id == id) return true;
        if (const Content::Group* g = item.content.group())
            if (find_in(g->items, id, path)) return true;
        path.pop_back();
    }
    return false;
}

std::optional<ItemLocation> Document::find(ItemId id) const {
    ItemLocation at;
    for (SpreadRef::Kind kind : {SpreadRef::Kind::Doc, SpreadRef::Kind::Parent}) {
        const auto& list = kind == SpreadRef::Kind::Doc ? spreads : parents;
        std::size_t i = 0;
        for (const Shared<Spread>& spread : list) {  // the list's iterator: no lookup from the root
            if (edit::find_in(spread->items, id, at.path)) {
                at.spread = {kind, i};
                return at;
            }
            ++i;
        }
    }
    return std::nullopt;
}

const Item* Document::item(ItemId id) const {
    const auto at = find(id);
    if (!at) return nullptr;
    const std::vector<Shared<Item>>* list = &spread(at->spread)->items;
    const Item* found = nullptr;
    for (std::size_t i : at->path) {
        found = (*list)[i].get();
        if (const Content::Group* g = found->content.group()) list = &g->items;
    }
    return found;
}

Item* Document::item_mut(ItemId id) {
    const auto at = find(id);
    if (!at) return nullptr;
    std::vector<Shared<Item>>* list = &spread_mut(at->spread)->items;
    Item* found = nullptr;
    for (std::size_t i : at->path) {
        // The parent must be made writable before its member, since make_mut may replace the
        // handle in the parent's list. The next list is therefore taken from the item make_mut
        // returned, not from the one before it.
        found = &make_mut((*list)[i]);
        if (Content::Group* g = found->content.group()) list = &g->items;
    }
    return found;
}

std::optional<ItemId> Document::top_level_of(ItemId id) const {
    const auto at = find(id);
    if (!at) return std::nullopt;
    // A successful find leaves at least one index in the path, so front() exists.
    return spread(at->spread)->items[at->path.front()]->id;
}

std::vector<ItemId> Document::all_items() const {
    std::vector<ItemId> ids;
    for (const Shared<Spread>& s : spreads)
        for (const Shared<Item>& top : s->items) top->walk([&](const Item& item) { ids.push_back(item.id); });
    return ids;
}

geom::Affine Document::parent_xf(const ItemLocation& at) const {
    const Spread* s = spread(at.spread);
    if (!s || at.path.size() < 2) return {};
    geom::Affine xf;
    const std::vector<Shared<Item>>* list = &s->items;
    // Stops before the last index, which is the item itself: for {3, 1, 0} the result is the xf of
    // item 3 times that of its member 1. A stale index or a non-group on the way gives the
    // identity, not a partial product.
    for (std::size_t level = 0; level + 1 < at.path.size(); ++level) {
        const std::size_t i = at.path[level];
        if (i >= list->size()) return {};
        const Item& group = *(*list)[i];
        const Content::Group* g = group.content.group();
        if (!g) return {};
        xf = xf * group.xf;
        list = &g->items;
    }
    return xf;
}

const Story* Document::story(StoryId id) const {
    auto it = stories.find(id);
    return it == stories.end() ? nullptr : it->second.get();
}

Story* Document::story_mut(StoryId id) {
    auto it = stories.find(id);
    if (it == stories.end() || !it->second) return nullptr;
    Story& s = make_mut(stories[id]);
    // Linked before the pointer leaves, so that text changes made through it reach the document's
    // text ranges.
    link_story_edits(s);
    if (s.anchor_scope() == SHARED_ANCHOR_SCOPE) {
        // Stories whose ids leave no room for an anchor counter share one scope, numbered
        // across the document.
        uint64_t floor = 0;
        for (const auto& [key, other] : stories)
            if (other && other->anchor_scope() == SHARED_ANCHOR_SCOPE) floor = std::max(floor, other->next_anchor_id());
        AnchorIds& ids = s.anchor_ids();
        // Only ever raises the counter: at 5, with another story's next_anchor_id at 9, it becomes
        // 9, while at 12 it stays.
        ids.next.store(std::max(ids.next.load(), floor));
    }
    return &s;
}

const Spread* Document::spread(SpreadRef at) const {
    const auto& list = spread_list(*this, at);
    return at.index < list.size() ? list[at.index].get() : nullptr;
}

Spread* Document::spread_mut(SpreadRef at) {
    auto& list = at.kind == SpreadRef::Kind::Parent ? parents : spreads;
    // The bounds test comes first, so an index beyond the list copies nothing.
    return at.index < list.size() ? &make_mut(list.mut(at.index)) : nullptr;
}

Styles& Document::styles_mut() { return make_mut(styles); }

StoryId Document::take_story_id() {
    StoryId id{take_ids(nextId)};
    while (stories.contains(id)) id = StoryId{take_ids(nextId)};
    return id;
}

const color::Swatch* Document::swatch(std::string_view name) const {
    auto it = std::ranges::find(swatches, name, &color::Swatch::name);
    return it == swatches.end() ? nullptr : &*it;
}

StrokeType Document::stroke_kind(const StrokeType& kind) const { return resolve_stroke_kind(strokeStyles, kind); }

}  // namespace brivane::doc
