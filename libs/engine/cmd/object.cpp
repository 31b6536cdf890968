/*
 * Creates, copies and reshapes page objects, and supplies the helpers for finding items, copying
 * them between documents and checking their coordinates. A handler reads its parameters, makes its
 * change inside session.edit and answers with JSON; specs() ties command ids to handlers. Copies
 * run from copy_one through copy_into to renumber, which draws fresh ids from the target's nextId,
 * frees form field names, brings assets over and clones stories, with a StoryTable keeping
 * threaded frames on one story. Parts of a document are shared between holders, so the code looks
 * at the const side first and detaches a part with make_mut when it is about to change it.
 */
#include "engine/cmd/object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/families.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/object_handlers.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "geom/shapes.h"
#include "tools/frame.h"

namespace brivane::engine::cmd::object {

// ---- assets that travel with copied items

namespace {

// Two assets show the same picture: the same bytes of the same page, linked to the same file.
bool same_picture(const doc::Asset& a, const doc::Asset& b) {
    // The cheap fields are compared first; the full run over data() is left for assets that agree
    // in all of them and whose `bytes` don't already compare equal.
    if (a.page != b.page || a.link != b.link || a.mime != b.mime) return false;
    if (a.bytes == b.bytes) return true;
    return std::ranges::equal(a.data(), b.data());
}

// Calls f(AssetId) for every asset the item and its members show (pictures and media posters).
template <class F>
void each_asset(const doc::Item& item, F&& f) {
    // walk reaches the item itself and the members of groups, so callers needn't descend on their
    // own.
    item.walk([&](const doc::Item& i) {
        if (const doc::Graphic* g = i.content.graphic()) f(g->asset);
        if (i.media && i.media->poster) f(*i.media->poster);
    });
}

// Answers whether a shared item has to be detached, and brings its assets into `target` while
// finding out. The item itself isn't changed.
bool item_moves(doc::Document& target, const doc::Document& source, const doc::Item& item) {
    bool moves = false;
    // The call stands to the left of `||` on purpose: with `moves` first, short-circuiting would
    // skip bring_asset for the assets after the first that moved.
    each_asset(item, [&](doc::AssetId id) { moves = bring_asset(target, source, id) != id || moves; });
    return moves;
}

// Declared ahead because the two call each other: a story holds tables, and the cells of a table
// hold stories.
bool table_moves(doc::Document& target, const doc::Document& source, const doc::Table& table);

// Whether anything anchored in the story (objects, cells, notes) shows an asset that arrives
// under another id. Brings the assets over on the way.
bool story_moves(doc::Document& target, const doc::Document& source, const doc::Story& story) {
    // As in item_moves, the call comes before `|| moves` in every line below, so the walk goes on
    // to the end and no asset is left behind once one has moved.
    bool moves = false;
    for (const auto& object : story.objects)
        if (object) moves = item_moves(target, source, object->item) || moves;
    for (const auto& [id, table] : story.tables)
        if (table) moves = table_moves(target, source, *table) || moves;
    // Footnotes and endnotes are stories in their own right and may hold objects and tables, so
    // they go through the same function.
    for (const auto* list : {&story.notes, &story.endnotes})
        for (const auto& note : *list)
            if (note) moves = story_moves(target, source, note->text) || moves;
    return moves;
}

bool table_moves(doc::Document& target, const doc::Document& source, const doc::Table& table) {
    bool moves = false;
    for (const doc::Cell& cell : table.cells) {
        // A cell can show a picture and also carry text; both are looked at, whatever the first
        // one gave.
        if (const auto& g = cell.graphic()) moves = bring_asset(target, source, g->asset) != g->asset || moves;
        moves = story_moves(target, source, cell.text) || moves;
    }
    return moves;
}

// Rewrites the asset ids that item_moves reported. Calling bring_asset again is harmless, as it
// finds the copy made the first time and returns the same id. An id must pass through here once at
// most: it is read as an id of `source`, and a rewritten one could name a different asset there.
void follow_assets(doc::Document& target, const doc::Document& source, doc::Item& item) {
    if (doc::Graphic* g = item.content.graphic()) g->asset = bring_asset(target, source, g->asset);
    if (item.media && item.media->poster) item.media->poster = bring_asset(target, source, *item.media->poster);
    // Members are asked first and detached only if something in them moves, so the rest of a large
    // group stays shared with the source.
    if (doc::Content::Group* group = item.content.group())
        for (doc::Shared<doc::Item>& member : group->items)
            if (member && item_moves(target, source, *member)) follow_assets(target, source, doc::make_mut(member));
}

// Works on a story copied from `source` whose objects, tables and notes are still shared with it.
// Each kind is tested with its const check and detached only when one of its assets arrives under
// another id.
void follow_assets(doc::Document& target, const doc::Document& source, doc::Story& story) {
    for (std::size_t i = 0; i < story.objects.size(); ++i)
        if (story.objects[i] && item_moves(target, source, story.objects[i]->item))
            story.objects.update(i, [&](doc::Shared<doc::AnchoredObject>& o) {
                follow_assets(target, source, doc::make_mut(o).item);
            });
    // The tables to change are listed first and taken mutably in a second loop, so the pass over
    // the map stays read-only and unaffected tables stay shared.
    std::vector<std::uint64_t> tables;
    for (const auto& [id, table] : story.tables)
        if (table && table_moves(target, source, *table)) tables.push_back(id);
    for (const std::uint64_t id : tables) {
        doc::Table& table = doc::make_mut(story.tables[id]);
        for (doc::Cell& cell : table.cells) {
            // The table as a whole is known to have a moving asset, but not which cell it is in,
            // so the picture and the text of each cell are handled separately.
            if (cell.graphic()) {
                // Looked up before edit_look, so the callback does nothing but store the id.
                const doc::AssetId asset = bring_asset(target, source, cell.graphic()->asset);
                cell.edit_look([&](doc::CellLook& look) { look.graphic->asset = asset; });
            }
            // The test keeps cell.text.mut() from detaching cell texts in which no asset moves.
            if (story_moves(target, source, cell.text)) follow_assets(target, source, cell.text.mut());
        }
    }
    // The same steps for both lists of notes; update() hands out the shared note, and make_mut
    // detaches it before its text is rewritten.
    for (auto* list : {&story.notes, &story.endnotes})
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] && story_moves(target, source, (*list)[i]->text))
                list->update(i, [&](doc::Shared<doc::Footnote>& n) {
                    follow_assets(target, source, doc::make_mut(n).text);
                });
}

}  // namespace

// Returns the id under which `target` shows the source's picture. Say id 7 is a cat in the source
// and a dog in the target, whose nextId is 40: the cat is stored as 41. Asking again finds 41 by
// its picture and returns it, so one picture isn't stored once per use.
doc::AssetId bring_asset(doc::Document& target, const doc::Document& source, doc::AssetId id) {
    const auto from = source.assets.find(id);
    // An id the source itself can't resolve has nothing to bring over, and is handed back as it
    // is.
    if (from == source.assets.end() || !from->second) return id;
    const doc::Shared<doc::Asset>& incoming = from->second;
    const auto held = target.assets.find(id);
    // The number is free in the target, so the asset keeps it and no reference needs rewriting.
    if (held == target.assets.end()) {
        target.assets.emplace(id, incoming);  // shared, not copied
        return id;
    }
    // The pointer comparison settles the common case of copying within one document without
    // reading any bytes. An empty entry in the target doesn't count as the same picture.
    if (held->second == incoming || (held->second && same_picture(*held->second, *incoming))) return id;
    // The target numbers another picture so: the incoming one under an id of its own, once.
    for (const auto& [other, asset] : target.assets)
        if (asset && same_picture(*asset, *incoming)) return other;
    // A real copy is needed here, unlike above, because the asset carries its own id, which has to
    // match the key it is stored under.
    doc::Asset copy = *incoming;
    copy.id = doc::AssetId{++target.nextId};
    const doc::AssetId made = copy.id;
    target.assets.emplace(made, doc::make_shared_part<doc::Asset>(std::move(copy)));
    return made;
}

// Returns `wanted` itself when it is free. `also` is an item that isn't part of the document yet,
// whose field names must be avoided too.
std::string free_field_name(const doc::Document& d, std::string_view wanted, const doc::Item* also) {
    // The transparent comparator lets contains() take a string_view without building a string.
    std::set<std::string, std::less<>> taken;
    for (const doc::ItemId id : d.all_items())
        if (const doc::Item* item = d.item(id); item && item->formField) taken.insert(item->formField->name);
    if (also)
        also->walk([&](const doc::Item& i) {
            if (i.formField) taken.insert(i.formField->name);
        });
    // Names are compared exactly, so a difference in case makes a different name.
    if (!taken.contains(wanted)) return std::string(wanted);
    // "email" and "email 2" are both followed by "email 3": the number counts on.
    std::string_view base = wanted;
    // A name without a number is taken as the first of its series, so its successor starts at 2.
    std::uint64_t n = 2;
    // Accepts one to eight digits after the last space, which keeps stoull far from overflowing.
    // "email 2" splits into "email" and 2. In "order 123456789" the nine digits are left as part
    // of the base, and counting gives "order 123456789 2".
    if (const std::size_t space = wanted.rfind(' '); space != std::string_view::npos && space + 1 < wanted.size() &&
                                                      space + 10 > wanted.size() &&
                                                      std::ranges::all_of(wanted.substr(space + 1), [](char c) {
                                                          return c >= '0' && c <= '9';
                                                      })) {
        base = wanted.substr(0, space);
        // Counting starts one past the number given, so a copy of "email 2" tries "email 3" first,
        // even if "email" is free.
        n = std::stoull(std::string(wanted.substr(space + 1))) + 1;
    }
    // Ends because `taken` is finite: some number is free sooner or later.
    for (;; ++n)
        if (std::string made = fmt::format("{} {}", base, n); !taken.contains(made)) return made;
}

namespace {

// Guards make_mut in free_field_names, so members without a form field aren't detached for
// nothing.
bool has_field(const doc::Item& item) {
    bool found = false;
    item.walk([&](const doc::Item& i) { found = found || i.formField.has_value(); });
    return found;
}

// Gives the copy's form fields, and those of its members, names no other field of `target`
// (nor another of the copy) bears; `root` is the copy as a whole.
void free_field_names(const doc::Document& target, doc::Item& item, const doc::Item& root) {
    // `root` must be the very tree being changed, not an earlier copy of it, because names given
    // to one member have to be visible when the next is named. With two fields called "email" and
    // none in the target, the first becomes "email 2" and the second keeps "email".
    if (item.formField) {
        // The field's own name is taken out first. `root` contains this field, so its name would
        // otherwise count as taken and a free name would still be changed.
        const std::string wanted = std::exchange(item.formField->name, std::string());
        item.formField->name = free_field_name(target, wanted, &root);
    }
    if (doc::Content::Group* group = item.content.group())
        for (doc::Shared<doc::Item>& member : group->items)
            if (member && has_field(*member)) free_field_names(target, doc::make_mut(member), root);
}

}  // namespace

namespace {

// Gives the item and its members new ids, and repoints assets and stories. `stories` maps source
// stories to their clones and may outlive one call; `items`, when given, collects old ids against
// new ones for the caller.
void renumber_ids(doc::Document& target, const doc::Document& source, doc::Item& item, StoryTable& stories,
                  ItemTable* items) {
    const doc::ItemId old = item.id;
    // nextId holds the last id handed out, so it is raised before use; the ids of items, stories
    // and assets all come from this one counter.
    item.id = doc::ItemId{++target.nextId};
    if (items) (*items)[old] = item.id;
    if (item.media && item.media->poster) item.media->poster = bring_asset(target, source, *item.media->poster);
    // Content is one kind at a time, hence the else-if chain; a poster belongs to the media part
    // and is handled apart from it.
    if (doc::Graphic* g = item.content.graphic()) {
        g->asset = bring_asset(target, source, g->asset);
    } else if (doc::Content::Group* group = item.content.group()) {
        for (doc::Shared<doc::Item>& member : group->items)
            renumber_ids(target, source, doc::make_mut(member), stories, items);
    } else if (doc::TextFrame* frame = item.content.text()) {
        // Example with two frames threaded on story 5 and nextId at 20: the first frame becomes 21
        // and its story 22, recorded as 5 to 22. The second frame becomes 23, finds the record and
        // joins story 22, whose frames are then 21 and 23.
        doc::StoryId made;
        if (auto known = stories.find(frame->story); known != stories.end()) {
            made = known->second;
        } else {
            made = doc::StoryId{++target.nextId};
            // A frame whose story is absent from the source gets a new empty one, so the copy
            // still ends up with a story in the target.
            doc::Story story = source.story(frame->story) ? *source.story(frame->story) : doc::Story::new_(made);
            story.id = made;
            // The list names the source's frames. It is filled again below with the copied frames
            // alone, in the order they are met.
            story.frames.clear();
            if (story_moves(target, source, story)) follow_assets(target, source, story);
            target.stories[made] = std::make_shared<doc::Story>(std::move(story));
            // Must come before frame->story is overwritten below, since the old id is the key.
            stories.emplace(frame->story, made);
        }
        frame->story = made;
        doc::make_mut(target.stories[made]).frames.push_back(item.id);
    }
}

}  // namespace

// Runs while the item is still outside `target`. Once inserted, its own field names would be found
// among the document's and count as taken.
void renumber(doc::Document& target, const doc::Document& source, doc::Item& item, StoryTable& stories,
              ItemTable* items) {
    // A copied form field is a field of its own, with a name of its own: two fields of one name
    // would share one value in the PDF.
    if (has_field(item)) free_field_names(target, item, item);
    renumber_ids(target, source, item, stories, items);
}

EngineResult<doc::ItemId> copy_one(doc::Document& target, const doc::Document& source, const doc::Item& found,
                                   doc::SpreadRef at, geom::Vec2 offset, StoryTable& stories, ItemTable* items) {
    // The one way this function fails. It is tested before the copy begins, so a refusal leaves no
    // cloned story or asset in the target.
    if (!target.spread(at)) {
        // The spread's own refusal ("no spread {}"), before anything changes.
        auto refused = target.insert_item(at, doc::Item{});
        return std::unexpected(EngineError::from(refused.error()));
    }
    return copy_into(target, *target.spread_mut(at), source, found, offset, stories, items).id;
}

// Appends the copy to the spread's list and returns it. The reference outlives the move of `part`,
// because that hands over the shared handle and leaves the item where it is.
const doc::Item& copy_into(doc::Document& target, doc::Spread& into, const doc::Document& source,
                           const doc::Item& found, geom::Vec2 offset, StoryTable& stories, ItemTable* items) {
    // Copied once, straight into the shared part the spread will hold.
    doc::Shared<doc::Item> part = doc::make_shared_part<doc::Item>(found);
    // The part was made just above and has no other holder, so it can be written without make_mut.
    doc::Item& copy = *part;
    // The translation stands on the left and so applies after the item's own transform: the offset
    // isn't scaled or turned by it.
    copy.xf = geom::Affine::translate(offset) * copy.xf;
    renumber(target, source, copy, stories, items);
    // An item from another document may name a layer the target doesn't have. It goes to the first
    // layer then, or gets an empty id if there are no layers.
    if (std::ranges::none_of(target.layers, [&](const doc::Layer& l) { return l.id == copy.layer; }))
        copy.layer = target.layers.empty() ? doc::LayerId{} : target.layers.front().id;
    into.items.push_back(std::move(part));
    return copy;
}

// Uses one StoryTable for the whole call, so frames threaded together stay threaded among the
// copies when they are duplicated together.
EngineResult<std::vector<doc::ItemId>> duplicate_from(doc::Document& target, const doc::Document& source,
                                                      std::span<const doc::ItemId> ids, doc::SpreadRef at,
                                                      geom::Vec2 offset) {
    StoryTable stories;
    std::vector<doc::ItemId> out;
    const Locations where(source, ids);
    for (const doc::ItemId id : ids) {
        const doc::ItemLocation* loc = where.find(id);
        // Ids the source doesn't have are passed over, so the result can be shorter than `ids` and
        // needn't match it place by place.
        if (!loc) continue;
        auto made = copy_one(target, source, *item_at(source, *loc), at, offset, stories);
        // copy_one fails over the target spread alone, which is the same in every round, so a
        // failure shows up at the first item found.
        if (!made) return std::unexpected(made.error());
        out.push_back(*made);
    }
    return out;
}

// ---- finding items

Locations::Locations(const doc::Document& d, std::span<const doc::ItemId> ids) {
    // Searches the document once for a whole list of ids instead of once per id. The set drops
    // doubled ids, which the stop condition below relies on: 5, 5, 9 counts as two.
    std::unordered_set<std::uint64_t> wanted;
    for (const doc::ItemId id : ids) wanted.insert(id.value);
    if (wanted.empty()) return;
    // The index taken at each depth. The path 2, 0 means the first member of the group that is
    // third on its spread.
    std::vector<std::size_t> path;
    // Depth first; the first match of an id wins, as in `Document::find`.
    auto visit = [&](auto& self, const std::vector<doc::Shared<doc::Item>>& items, doc::SpreadRef spread) -> void {
        // The size test stands in the loop condition at every depth, so the recursion unwinds as
        // soon as the last wanted id is found.
        for (std::size_t i = 0; i < items.size() && at_.size() < wanted.size(); ++i) {
            const doc::Item& item = *items[i];
            // The index is pushed before the match, so a stored path includes the item itself, and
            // popped after the members, so its next sibling starts from the same parent path.
            path.push_back(i);
            if (wanted.contains(item.id.value)) at_.try_emplace(item.id.value, doc::ItemLocation{spread, path});
            if (const auto* g = item.content.group()) self(self, g->items, spread);
            path.pop_back();
        }
    };
    // Document spreads are searched before parent spreads, which decides the winner if an id
    // occurs in both.
    for (std::size_t i = 0; i < d.spreads.size(); ++i) visit(visit, d.spreads[i]->items, doc::SpreadRef::doc(i));
    for (std::size_t i = 0; i < d.parents.size(); ++i) visit(visit, d.parents[i]->items, doc::SpreadRef::parent(i));
}

// The pointer leads into this object and is good while it lives. The location holds indices, so it
// goes stale once items are inserted before it, removed or reordered.
const doc::ItemLocation* Locations::find(doc::ItemId id) const {
    auto it = at_.find(id.value);
    return it == at_.end() ? nullptr : &it->second;
}

// Keeps the order of the ids that remain.
void drop_missing(const doc::Document& d, std::vector<doc::ItemId>& ids) {
    if (ids.empty()) return;
    const Locations where(d, ids);
    std::erase_if(ids, [&](doc::ItemId id) { return where.find(id) == nullptr; });
}

// Follows the path without detaching anything. Returns null when the spread is gone, the path is
// empty, an index is past the end, or the path leads on through an item that isn't a group.
const doc::Item* item_at(const doc::Document& d, const doc::ItemLocation& at) {
    const doc::Spread* spread = d.spread(at.spread);
    if (!spread || at.path.empty()) return nullptr;
    const std::vector<doc::Shared<doc::Item>>* list = &spread->items;
    const doc::Item* found = nullptr;
    for (const std::size_t i : at.path) {
        if (!list || i >= list->size()) return nullptr;
        found = (*list)[i].get();
        const auto* g = found->content.group();
        // Null after an item without members, so a path with a further step is refused in the next
        // round.
        list = g ? &g->items : nullptr;
    }
    return found;
}

// Same walk as item_at, but detaching each level on the way down. The group has to be detached as
// well as the member, or the change would show in other holders of the same group.
doc::Item* item_mut_at(doc::Document& d, const doc::ItemLocation& at) {
    // Checks the whole path on the const side first. A dead location then detaches nothing, and
    // the loop below can index without bounds tests.
    if (!item_at(d, at)) return nullptr;
    std::vector<doc::Shared<doc::Item>>* list = &d.spread_mut(at.spread)->items;
    doc::Item* found = nullptr;
    for (const std::size_t i : at.path) {
        found = &doc::make_mut((*list)[i]);
        if (auto* g = found->content.group()) list = &g->items;
    }
    return found;
}

// Takes the item off its spread and returns it by value. The document's stories aren't touched, so
// a text frame's story is still there for whatever the caller does with the frame.
EngineResult<doc::Item> remove_item_keep_story(doc::Document& d, doc::ItemId id) {
    const auto at = d.find(id);
    if (!at) return std::unexpected(no_item(id));
    // A path longer than one step leads into a group.
    if (at->path.size() > 1) return std::unexpected(bad("object", "nested items can't be detached"));
    auto& items = d.spread_mut(at->spread)->items;
    const auto pos = items.begin() + static_cast<std::ptrdiff_t>(at->path.front());
    // Moved out before the erase, which destroys the list's entry.
    doc::Shared<doc::Item> taken = std::move(*pos);
    items.erase(pos);
    return doc::take_item(std::move(taken));
}

// ---- the per-item setter frame

EngineResult<json::Value> set_flag(Session& session, std::span<const doc::ItemId> targets,
                                   const std::function<void(doc::Item&)>& setter, bool deselect) {
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // Located once for all targets, so the setter must not add, remove or reorder items: the
        // paths of later targets would no longer fit.
        const Locations where(d, targets);
        // A target that isn't found is skipped, and the dereference is sound because the location
        // was just looked up in the same document.
        for (const doc::ItemId id : targets)
            if (const doc::ItemLocation* at = where.find(id)) setter(*item_mut_at(d, *at));
        // For changes after which the items should no longer be selected; the whole selection is
        // dropped, a text caret included.
        if (deselect) sel = doc::Selection{};
        return json::Value{{"changed", targets.size()}};
    });
}

// ---- shared helpers of the module

namespace {

// The second half of finite_item, which calls it last; the two recurse through each other into the
// members of groups.
bool finite_weight_and_members(const doc::Item& item) {
    if (!std::isfinite(item.stroke.weight)) return false;
    if (const auto* g = item.content.group())
        for (const auto& m : g->items)
            if (!finite_item(*m)) return false;
    return true;
}

}  // namespace

// Tests the numbers the item stores: transform, path points with their handles, gradient vector,
// the placed graphic's transform, and stroke weight. Cheap tests come before the descent into
// groups.
bool finite_item(const doc::Item& item) {
    if (!item.xf.is_finite()) return false;
    for (const auto& sub : item.path.subpaths)
        for (const auto& a : sub.anchors)
            if (!a.point.is_finite() || !a.handle_in.is_finite() || !a.handle_out.is_finite()) return false;
    if (item.fill.gradientVector)
        for (const double v : *item.fill.gradientVector)
            if (!std::isfinite(v)) return false;
    if (const auto* g = item.content.graphic(); g && !g->xf.is_finite()) return false;
    return finite_weight_and_members(item);
}

// Stricter than finite_item. Finite values can still multiply out to bounds that are huge or
// infinite, so the bounds are tested on their own.
bool bounded_item(const doc::Item& item) {
    if (!finite_item(item)) return false;
    const geom::Rect b = item.bounds();
    // Written as a negated `<=` so that NaN is refused too: comparisons with NaN are false, and
    // `>` would let it through.
    for (const double v : {b.x0, b.y0, b.x1, b.y1})
        if (!(std::abs(v) <= COORDINATE_LIMIT)) return false;
    return true;
}

EngineError no_item(doc::ItemId id) { return EngineError::from(doc::DocError(doc::DocError::NoSuchItem{id})); }
EngineError not_invertible() { return EngineError::doc(std::string(NOT_INVERTIBLE)); }
EngineError out_of_range(std::string_view id) { return bad(id, std::string(OUT_OF_RANGE)); }

// Adds one undo step leading back to `before`, for work that already changed the document.
void keep_partial(Session& session, std::uint64_t uid, const DocPtr& before, std::string_view label) {
    DocState* s = session.active_state();
    // Nothing is recorded if another document is now active, if an interaction is under way, or if
    // the document is still the same snapshot. An unchanged document would otherwise gain an undo
    // step that does nothing.
    if (!s || s->uid != uid || s->interaction || s->doc == before) return;
    push_undo(*s, HistoryEntry{std::string(label), s->selection, before});
}

// ---- step and repeat

namespace {

// Whether `item` moved by `offset` still lies within COORDINATE_LIMIT.
bool within_limit(const doc::Item& item, geom::Vec2 offset) {
    // Shifts the bounds instead of the item, so a copy can be refused before it is made. The
    // negated `<=` also catches a NaN or infinite sum.
    const geom::Rect b = item.bounds();
    for (const double v : {b.x0 + offset.x, b.x1 + offset.x, b.y0 + offset.y, b.y1 + offset.y})
        if (!(std::abs(v) <= COORDINATE_LIMIT)) return false;
    return true;
}

}  // namespace

Result step_and_repeat(Session& session, const json::Value& params) {
    constexpr std::string_view id = "edit.stepAndRepeat";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<doc::ItemId> ids = std::move(*listed);
    const double dx = number_param(params, "dx").value_or(12.0);
    const double dy = number_param(params, "dy").value_or(12.0);
    // Counts are whole numbers (the check before every command refused anything else); the count
    // is taken within 1–1000 and the answer says so, a grid past 1000 cells is refused.
    const auto rows = id_param(params, "rows");
    const auto columns = id_param(params, "columns");
    constexpr std::uint64_t MAX_CELLS = 1000;
    // 0 becomes 1 and 5000 becomes 1000. The value plays no part when a grid is asked for.
    const std::uint64_t count = std::clamp<std::uint64_t>(id_param(params, "count").value_or(1), 1, MAX_CELLS);
    // A grid is rows and columns: one without the other would quietly make one copy.
    if (rows.has_value() != columns.has_value())
        return std::unexpected(bad(id, said("`{}` is required", rows ? "columns" : "rows")));
    const bool grid = rows && columns;
    // Dividing first keeps the product from overflowing with huge counts, and the zero tests keep
    // the division defined. For 3 rows the quotient is 333, so 400 columns are refused and 333
    // pass, making 999 cells. A zero on either side passes and makes no copies.
    if (grid && *rows != 0 && *columns != 0 && (*columns > MAX_CELLS / *rows || *rows * *columns > MAX_CELLS))
        return std::unexpected(bad(id, said("`{}` × `{}` must be at most {}", "rows", "columns", MAX_CELLS)));
    std::vector<geom::Vec2> offsets;
    if (grid) {
        // The first cell is the original's own place and is skipped, so 2 rows by 3 columns give 5
        // offsets. Columns step by dx and rows by dy.
        for (std::uint64_t r = 0; r < *rows; ++r)
            for (std::uint64_t c = 0; c < *columns; ++c)
                if (r != 0 || c != 0) offsets.push_back({double(c) * dx, double(r) * dy});
    } else {
        // The offsets grow from the original: a count of 3 with dx 12 gives 12, 24 and 36.
        for (std::uint64_t k = 1; k <= count; ++k) offsets.push_back({double(k) * dx, double(k) * dy});
    }
    // Every copy is made from the snapshot before the edit, never from a copy.
    const DocPtr before = session.active_state() ? session.active_state()->doc : nullptr;
    auto made = session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        const doc::Document& source = *before;
        // Located in the snapshot, which doesn't change while copies are appended to `d`, so the
        // paths hold through all rounds.
        const Locations where(source, ids);
        // Starts with the originals, which stay selected together with their copies; the count of
        // created items subtracts them again.
        std::vector<doc::ItemId> selected = ids;
        for (const geom::Vec2 offset : offsets) {
            for (const doc::ItemId target : ids) {
                const doc::ItemLocation* at = where.find(target);
                if (!at) continue;
                const doc::Item& original = *item_at(source, *at);
                // The copy differs from its original only by the offset in its transform, and
                // keeps within the coordinate limit as every other object does.
                if (!(geom::Affine::translate(offset) * original.xf).is_finite() || !within_limit(original, offset))
                    return std::unexpected(out_of_range(id));
                // A fresh table for each copy. One kept across rounds would put the text frames of
                // later copies onto the story cloned for the first.
                StoryTable stories;
                auto made = copy_one(d, source, original, at->spread, offset, stories);
                if (!made) return std::unexpected(made.error());
                selected.push_back(*made);
            }
        }
        sel = doc::Selection{};
        const std::size_t created = selected.size() - ids.size();
        sel.items = std::move(selected);
        return json::Value{{"created", created}};
    });
    // `count` was ignored for a grid, so taking it at a bound is worth mentioning only without
    // one.
    if (made && !grid) put_warning(*made, clamp_warning("count", params, 1.0, double(MAX_CELLS)));
    return made;
}

// Draws the figure around the origin with radius 1, then stretches it so that its bounds fill
// `rect`. The two axes scale independently, so a polygon in an oblong rectangle isn't regular.
geom::PathData polygon_in(const geom::Rect& rect, std::uint32_t sides, double inset) {
    // The inset shortens the star's inner radius: 0.4 gives 0.6, and 1 brings the inner points to
    // the centre. An inset of 0 means a plain polygon.
    geom::PathData path = inset > 0.0 ? geom::shapes::star(sides, 0.0, 0.0, 1.0, std::max(1.0 - inset, 0.0), 0.0)
                                      : geom::shapes::polygon(sides, 0.0, 0.0, 1.0, 0.0);
    const auto b = path.bounds();
    // A path without bounds has nothing to scale, and is returned as drawn.
    if (!b || path.subpaths.empty()) return path;
    // The lower bound avoids dividing by zero for a flat figure. Bounds 1.6 wide in a rectangle 80
    // wide give a factor of 50.
    const double sx = (rect.x1 - rect.x0) / std::max(b->x1 - b->x0, 1e-9);
    const double sy = (rect.y1 - rect.y0) / std::max(b->y1 - b->y0, 1e-9);
    const geom::Point from{(b->x0 + b->x1) / 2, (b->y0 + b->y1) / 2};
    const geom::Point to{(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    // Maps the centre of the figure's bounds, not the origin, to the centre of the rectangle; the
    // two differ for figures that aren't symmetric about the origin.
    auto map = [&](geom::Point& p) { p = {to.x + (p.x - from.x) * sx, to.y + (p.y - from.y) * sy}; };
    for (auto& sub : path.subpaths) {
        for (auto& a : sub.anchors) {
            map(a.point);
            // The handles are absolute points, not offsets, so they need the same mapping as the
            // anchor.
            map(a.handle_in);
            map(a.handle_out);
        }
    }
    return path;
}

// Clamped while still 64 bits wide. Narrowing first would turn 4294967301 into 5 instead of 100.
std::uint32_t clamp_sides(std::uint64_t n) { return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 3, 100)); }

// Returns the transform from spread coordinates to the item's own path coordinates, as the path
// commands need it: their parameters are given on the spread, while the path is stored inside the
// item.
EngineResult<geom::Affine> to_inner(const doc::Document& d, doc::ItemId item_id) {
    const auto at = d.find(item_id);
    if (!at) return std::unexpected(no_item(item_id));
    // The item's own transform applies first, then those of the groups around it; the inverse
    // undoes them in the opposite order.
    const geom::Affine full = d.parent_xf(*at) * d.item(item_id)->xf;
    const auto inverse = full.inverse();
    // An item scaled to nothing on an axis has no way back from the spread to its path, so the
    // command is refused.
    if (!inverse) return std::unexpected(not_invertible());
    return *inverse;
}

// to_inner comes first and refuses a missing item, so the pointer taken from item_mut belongs to
// an item known to exist.
EngineResult<std::pair<doc::Item*, geom::Affine>> path_item(doc::Document& d, doc::ItemId item_id) {
    auto inverse = to_inner(d, item_id);
    if (!inverse) return std::unexpected(inverse.error());
    return std::pair{d.item_mut(item_id), *inverse};
}

std::optional<geom::Anchor> anchor_from(const json::Value& value) {
    // The point is the one required part; an anchor without it yields nothing and the caller
    // decides whether that is an error.
    const auto p = point_param(value, "p");
    if (!p) return std::nullopt;
    const geom::Point in = point_param(value, "in").value_or(*p);
    const geom::Point out = point_param(value, "out").value_or(*p);
    // A handle resting on its point has no direction. With p at 10,10 and out at 20,10 but no in,
    // the incoming handle falls on p and the anchor is still smooth, because one handle away from
    // the point is enough.
    const bool smooth = in.distance(*p) > 1e-9 || out.distance(*p) > 1e-9;
    return geom::Anchor{*p, in, out, smooth ? geom::AnchorKind::Smooth : geom::AnchorKind::Corner};
}

namespace {

bool finite(const geom::Anchor& a) {
    return a.point.is_finite() && a.handle_in.is_finite() && a.handle_out.is_finite();
}

// Every coordinate of the path is finite: a file never holds a number it cannot read back.
bool finite(const geom::PathData& path) {
    // An empty path passes, having no coordinate to fail.
    for (const auto& sub : path.subpaths)
        for (const auto& a : sub.anchors)
            if (!finite(a)) return false;
    return true;
}

// The layer new items go to: the active one, else the document's first.
doc::LayerId layer_for(const DocState& state) {
    if (state.active_layer) return *state.active_layer;
    // A document without layers gives an empty id.
    return state.doc->layers.empty() ? doc::LayerId{} : state.doc->layers.front().id;
}

// What frame.create builds, read and checked before anything changes.
struct FramePlan {
    // At least half a unit wide and high, with x1 above x0 and y1 above y0, once plan_frame has
    // set it.
    geom::Rect rect;
    std::string shape;
    // "text" and "graphic" have branches of their own in add_frame; other values make a frame with
    // the default stroke.
    std::string content;
    doc::SpreadRef spread;
    std::string text;
    // Whether a new text frame receives the caret; otherwise the frame itself is selected.
    bool caret = false;
    bool vertical = false;
    std::uint32_t sides = 6;
    // A fraction from 0 to 1, whereas the starInset parameter is a percentage.
    double inset = 0.0;
    std::vector<Said> warnings;  // what the answer says of the values taken at a bound
};

constexpr std::string_view FRAME_CREATE = "frame.create";

// Reads the parameters without changing anything, so frame_grid can plan every cell before it
// makes the first. Whether the spread exists is left to add_frame, which has the document being
// edited.
EngineResult<FramePlan> plan_frame(const Session& session, const json::Value& params) {
    auto rect = rect_param(params, "rect");
    if (!rect || !rect->is_finite()) return std::unexpected(bad(FRAME_CREATE, "missing rect"));
    FramePlan plan;
    plan.rect = *rect;
    // A rectangle with no width, or drawn from right to left, gets the minimum size from its x0:
    // 100 to 40 becomes 100 to 100.5.
    plan.rect.x1 = std::max(rect->x1, rect->x0 + 0.5);
    plan.rect.y1 = std::max(rect->y1, rect->y0 + 0.5);
    // A grid's cells are planned here directly: each keeps within the coordinate limit too.
    const auto beyond = [](double v) { return !(std::abs(v) <= COORDINATE_LIMIT); };
    // Tested after the widening, so it is the final rectangle that must keep within the limit.
    if (!plan.rect.is_finite() || beyond(plan.rect.x0) || beyond(plan.rect.y0) || beyond(plan.rect.x1) ||
        beyond(plan.rect.y1))
        return std::unexpected(bad(FRAME_CREATE, std::string(OUT_OF_RANGE)));
    plan.shape = str_param(params, "shape").value_or("rectangle");
    plan.content = str_param(params, "content").value_or("graphic");
    plan.spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    // make_frame and frame_grid read the active state without testing it, and rely on this
    // refusal.
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    plan.text = text_param(params, "text");
    // Defaults to true for text content alone; a caller can still switch it off.
    plan.caret = bool_or(params, "caret", plan.content == "text");
    plan.vertical = bool_or(params, "vertical", false);
    // Falls back to the setting that polygon_settings stores, and clamps either source.
    plan.sides = clamp_sides(id_param(params, "sides").value_or(session.prefs.polygonSides));
    for (auto said : {clamp_warning("sides", params, 3.0, 100.0), clamp_warning("starInset", params, 0.0, 100.0)})
        if (said) plan.warnings.push_back(std::move(*said));
    // The parameter is divided by 100, the stored preference is already a fraction: 40 and 0.4
    // mean the same.
    const double inset =
        number_param(params, "starInset").transform([](double v) { return v / 100; }).value_or(session.prefs.starInset);
    // std::clamp passes NaN through unchanged, so it is filtered out beforehand and gives a plain
    // polygon.
    plan.inset = std::isfinite(inset) ? std::clamp(inset, 0.0, 1.0) : 0.0;
    return plan;
}

// Adds the planned frame to a document being edited and selects it.
EngineResult<json::Value> add_frame(doc::Document& d, doc::Selection& sel, const FramePlan& plan, doc::LayerId layer) {
    // Runs inside the caller's edit, once for a single frame or once per cell of a grid. It
    // replaces the selection each time, so a grid has to set its own at the end.
    if (!d.spread(plan.spread)) return std::unexpected(bad(FRAME_CREATE, "no such spread"));
    doc::Shape shape = doc::Shape::Rectangle;
    geom::PathData outline;
    // "oval" and "ellipse" are the same; a name that matches no branch leaves the rectangle.
    if (plan.shape == "oval" || plan.shape == "ellipse") {
        shape = doc::Shape::Oval;
        outline = geom::shapes::ellipse(plan.rect);
    } else if (plan.shape == "polygon") {
        shape = doc::Shape::Polygon;
        outline = polygon_in(plan.rect, plan.sides, plan.inset);
    } else {
        outline = geom::shapes::rectangle(plan.rect);
    }
    // Checked again after the shape is built, because the arithmetic on a finite rectangle could
    // still leave the finite range.
    if (!finite(outline)) return std::unexpected(bad(FRAME_CREATE, std::string(OUT_OF_RANGE)));
    if (plan.content == "text") {
        doc::ParaFormat format;
        format.style = d.styles->defaultParagraph;
        auto made = d.add_text_frame(plan.spread, plan.rect, layer, plan.text, format);
        if (!made) return std::unexpected(EngineError::from(made.error()));
        const auto [frame, story] = *made;
        // The frame is made from the rectangle first, then given the planned outline and shape, so
        // an oval text frame takes the same road as a rectangular one.
        doc::Item* item = d.item_mut(frame);
        item->path = std::move(outline);
        item->shape = shape;
        const doc::StoryId stories[] = {story};
        // Set for horizontal text as well, so the story's direction follows from the plan and not
        // from a default.
        text::set_story_direction(d, stories, plan.vertical);
        sel = doc::Selection{};
        if (plan.caret) {
            // Behind the last byte of the given text, so typing continues it; 0 when there is
            // none.
            const std::uint64_t end = plan.text.size();
            sel.text = doc::TextSel{.story = story, .anchor = end, .focus = end, .frame = frame, .cell = {}};
        } else {
            sel.items = {frame};
        }
        return json::Value{{"id", frame.value}, {"story", story.value}};
    }
    const doc::ItemId id{++d.nextId};
    doc::Item item = doc::Item::new_(id, layer, shape, std::move(outline));
    // A graphic frame takes its look from the document's default style; an unassigned one gets a
    // plain default stroke and no style from here.
    if (plan.content == "graphic") item.objectStyle = d.styles->defaultGraphicFrame;
    else item.stroke = doc::Stroke::default_();
    auto placed = d.insert_item(plan.spread, std::move(item));
    if (!placed) return std::unexpected(EngineError::from(placed.error()));
    sel = doc::Selection{};
    sel.items = {id};
    return json::Value{{"id", id.value}};
}

EngineResult<json::Value> make_frame(Session& session, const FramePlan& plan) {
    // Read outside the edit, since the active layer belongs to the document's state and not to the
    // document the callback receives.
    const doc::LayerId layer = layer_for(*session.active_state());
    return session.edit(
        [&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> { return add_frame(d, sel, plan, layer); });
}

EngineResult<json::Value> frame_create(Session& session, const json::Value& params) {
    auto plan = plan_frame(session, params);
    if (!plan) return std::unexpected(plan.error());
    auto made = make_frame(session, *plan);
    // Warnings go into a successful answer; after a failure there is no answer to hold them.
    if (made)
        for (const Said& said : plan->warnings) put_warning(*made, said);
    return made;
}

EngineResult<json::Value> frame_grid(Session& session, const json::Value& params) {
    constexpr std::string_view id = "frame.grid";
    auto rect = rect_param(params, "rect");
    if (!rect) return std::unexpected(bad(id, "missing rect"));
    // Whole numbers (the check before every command refused anything else) taken within 1–100,
    // a negative gutter as none; the answer says what was taken otherwise than given.
    auto count = [&](std::string_view key) {
        // A missing count means 1. The result is at least 1, so the `cols - 1` and `rows - 1`
        // below can't wrap around.
        return std::clamp<std::uint64_t>(id_param(params, key).value_or(1), 1, tools::frame::GRID_MAX);
    };
    const std::uint64_t cols = count("cols");
    const std::uint64_t rows = count("rows");
    const double gutter = std::max(number_param(params, "gutter").value_or(12.0), 0.0);
    std::vector<std::optional<Said>> warnings = {
        clamp_warning("cols", params, 1.0, double(tools::frame::GRID_MAX)),
        clamp_warning("rows", params, 1.0, double(tools::frame::GRID_MAX)),
        clamp_warning("gutter", params, 0.0, std::numeric_limits<double>::infinity())};
    // The gutters between the cells come off first and the rest is shared out. A width of 320 with
    // 3 columns and a gutter of 10 gives cells of 100, starting at 0, 110 and 220. If the gutters
    // use up the room, cells stay 0.5 wide and the grid runs past the rectangle.
    const double w = std::max((rect->x1 - rect->x0 - gutter * double(cols - 1)) / double(cols), 0.5);
    const double h = std::max((rect->y1 - rect->y0 - gutter * double(rows - 1)) / double(rows), 0.5);
    // Every cell is read and checked before the first frame is made, so a cell that would fail
    // leaves no frames behind.
    std::vector<FramePlan> plans;
    for (std::uint64_t i = 0; i < rows; ++i) {
        for (std::uint64_t j = 0; j < cols; ++j) {
            const double x = rect->x0 + double(j) * (w + gutter);
            const double y = rect->y0 + double(i) * (h + gutter);
            json::Value cell = json::Value::array();
            // JSON has no notation for NaN or infinity, so such an edge goes in as null.
            for (double v : {x, y, x + w, y + h}) cell.push_back(std::isfinite(v) ? json::Value(v) : json::Value());
            // The caller's parameters pass through, with the cell's own rectangle in place of the
            // whole. The caret is switched off because the grid ends with its frames selected, not
            // with a caret in one of them.
            auto plan = plan_frame(session, with_param(with_param(params, "rect", cell), "caret", false));
            if (!plan) return std::unexpected(plan.error());
            plans.push_back(std::move(*plan));
        }
    }
    // All cells in one edit: one copy of the document however many cells, and a cell that
    // fails leaves none behind.
    const doc::LayerId layer = layer_for(*session.active_state());
    auto grid = session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        json::Value ids = json::Value::array();
        std::vector<doc::ItemId> made;
        for (const FramePlan& plan : plans) {
            auto r = add_frame(d, sel, plan, layer);
            // Returning the error ends the whole edit, not just this cell.
            if (!r) return r;
            // The pointer leads into `r` and is used up before the round ends.
            const json::Value* fid = r->is_object() && r->contains("id") ? &(*r)["id"] : nullptr;
            ids.push_back(fid ? *fid : json::Value());
            if (fid && fid->is_number_unsigned()) made.emplace_back(fid->get<std::uint64_t>());
        }
        // Replaces what the last add_frame left, which was that one frame, with the frames of the
        // whole grid.
        sel = doc::Selection{};
        sel.items = std::move(made);
        return json::Value{{"ids", std::move(ids)}};
    });
    if (!grid) return grid;
    // Every cell takes the same sides and inset: said once for the grid.
    if (!plans.empty())
        for (const Said& said : plans.front().warnings) warnings.emplace_back(said);
    for (const std::optional<Said>& said : warnings) put_warning(*grid, said);
    return grid;
}

// Shared end of the commands that draw lines and paths: checks the outline, gives it the default
// stroke and selects the new item. `id` is the command's name, used in the refusal.
EngineResult<json::Value> insert_new(Session& session, std::string_view id, doc::SpreadRef spread, doc::Shape shape,
                                     geom::PathData path) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Checked before the edit opens and before the path is moved into its callback.
    if (!finite(path)) return std::unexpected(bad(id, std::string(OUT_OF_RANGE)));
    const doc::LayerId layer = layer_for(*state);
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        const doc::ItemId item_id{++d.nextId};
        doc::Item item = doc::Item::new_(item_id, layer, shape, std::move(path));
        item.stroke = doc::Stroke::default_();
        auto placed = d.insert_item(spread, std::move(item));
        if (!placed) return std::unexpected(EngineError::from(placed.error()));
        sel = doc::Selection{};
        sel.items = {item_id};
        return json::Value{{"id", item_id.value}};
    });
}

EngineResult<json::Value> line_create(Session& session, const json::Value& params) {
    constexpr std::string_view id = "line.create";
    const auto a = point_param(params, "a");
    if (!a) return std::unexpected(bad(id, "missing a"));
    const auto b = point_param(params, "b");
    if (!b) return std::unexpected(bad(id, "missing b"));
    const auto spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    // The points are taken in spread coordinates, and the new item has no transform to undo, so
    // they become the path directly.
    return insert_new(session, id, spread, doc::Shape::GraphicLine, geom::shapes::line(a->x, a->y, b->x, b->y));
}

EngineResult<json::Value> path_create(Session& session, const json::Value& params) {
    constexpr std::string_view id = "path.create";
    geom::SubPath sub;
    if (params.is_object() && params.contains("anchors") && params["anchors"].is_array())
        for (const json::Value& v : params["anchors"])
            if (auto a = anchor_from(v)) sub.anchors.push_back(*a);
    // Entries that aren't valid anchors were dropped above, so this counts the usable ones: three
    // entries, two of them broken, are refused.
    if (sub.anchors.size() < 2) return std::unexpected(bad(id, "a path needs at least two anchors"));
    sub.closed = bool_or(params, "closed", false);
    // Two anchors joined by an open segment make a line object; closing the same two makes a path.
    const auto shape = sub.anchors.size() == 2 && !sub.closed ? doc::Shape::GraphicLine : doc::Shape::Path;
    const auto spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    geom::PathData path;
    path.subpaths.push_back(std::move(sub));
    return insert_new(session, id, spread, shape, std::move(path));
}


EngineResult<json::Value> path_append_anchor(Session& session, const json::Value& params) {
    constexpr std::string_view id = "path.appendAnchor";
    const auto item_id = id_param(params, "id");
    if (!item_id) return std::unexpected(bad(id, "missing id"));
    // A missing anchor and one without a point get the same refusal, since both come out empty.
    const auto anchor = params.is_object() && params.contains("anchor") ? anchor_from(params["anchor"]) : std::nullopt;
    if (!anchor) return std::unexpected(bad(id, "missing anchor"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        auto found = path_item(d, doc::ItemId{*item_id});
        if (!found) return std::unexpected(found.error());
        auto [item, inv] = *found;
        if (item->path.subpaths.empty()) return std::unexpected(bad(id, "empty path"));
        // The anchor arrives in spread coordinates and the path is stored in the item's own, so
        // the point and both handles go through the inverse. The kind is carried over, not worked
        // out again.
        geom::Anchor a{inv.apply(anchor->point), inv.apply(anchor->handle_in), inv.apply(anchor->handle_out),
                       anchor->kind};
        // Tested after the transform, whose inverse can be very large for an item scaled almost to
        // nothing.
        if (!finite(a)) return std::unexpected(bad(id, std::string(OUT_OF_RANGE)));
        // The anchor joins the end of the last subpath; earlier ones can't be reached by this
        // command.
        item->path.subpaths.back().anchors.push_back(a);
        // With a further anchor it is no longer a simple line, and is treated as a general path
        // from here on.
        if (item->shape == doc::Shape::GraphicLine) item->shape = doc::Shape::Path;
        return json::Value();
    });
}

EngineResult<json::Value> path_close(Session& session, const json::Value& params) {
    const auto item_id = id_param(params, "id");
    if (!item_id) return std::unexpected(bad("path.close", "missing id"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // No coordinates are involved, so the item is fetched directly and one whose transform
        // can't be inverted can be closed too.
        doc::Item* item = d.item_mut(doc::ItemId{*item_id});
        if (!item) return std::unexpected(no_item(doc::ItemId{*item_id}));
        // Closes each subpath, not just the last; one that is already closed is unaffected.
        for (auto& sub : item->path.subpaths) sub.closed = true;
        if (item->shape == doc::Shape::GraphicLine) item->shape = doc::Shape::Path;
        return json::Value();
    });
}

EngineResult<json::Value> path_move_anchors(Session& session, const json::Value& params) {
    constexpr std::string_view id = "path.moveAnchors";
    const auto item_id = id_param(params, "id");
    if (!item_id) return std::unexpected(bad(id, "missing id"));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    if (params.is_object() && params.contains("anchors") && params["anchors"].is_array()) {
        for (const json::Value& v : params["anchors"]) {
            // One malformed pair empties the list, so a bad request moves no anchor instead of the
            // part that happened to be readable.
            if (!v.is_array() || v.size() != 2 || !v[0].is_number_unsigned() || !v[1].is_number_unsigned()) {
                pairs.clear();
                break;
            }
            pairs.emplace_back(v[0].get<std::uint64_t>(), v[1].get<std::uint64_t>());
        }
    }
    const geom::Vec2 d_spread{number_param(params, "dx").value_or(0.0), number_param(params, "dy").value_or(0.0)};
    const auto handle = str_param(params, "handle");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        auto found = path_item(d, doc::ItemId{*item_id});
        if (!found) return std::unexpected(found.error());
        auto [item, inv] = *found;
        // A distance has no position, so apply_vec is used and not apply. In an item scaled by 2,
        // a dx of 10 on the spread becomes 5 in its path.
        const geom::Vec2 g = inv.apply_vec(d_spread);
        auto move = [&](geom::Point& p) { p = {p.x + g.x, p.y + g.y}; };
        for (const auto& [s, k] : pairs) {
            // Pairs pointing past the end are passed over and the others still move.
            if (s >= item->path.subpaths.size() || k >= item->path.subpaths[s].anchors.size()) continue;
            geom::Anchor& a = item->path.subpaths[s].anchors[k];
            const bool smooth = a.kind == geom::AnchorKind::Smooth;
            // Reflects a handle through the anchor's point, which keeps a smooth anchor straight.
            // With the point at 10,10 and one handle moved to 6,10, the other lands on 14,10, so
            // both also get the same length.
            auto mirror = [&](geom::Point h) { return geom::Point{2 * a.point.x - h.x, 2 * a.point.y - h.y}; };
            if (handle == "in") {
                move(a.handle_in);
                if (smooth) a.handle_out = mirror(a.handle_in);
            } else if (handle == "out") {
                move(a.handle_out);
                if (smooth) a.handle_in = mirror(a.handle_out);
            } else {
                // Without a handle named, point and handles shift together and the curve keeps its
                // form at this anchor.
                move(a.point);
                move(a.handle_in);
                move(a.handle_out);
            }
        }
        // The whole path is tested after the moves, since adding a finite distance to a finite
        // coordinate can still overflow.
        if (!finite(item->path)) return std::unexpected(bad(id, std::string(OUT_OF_RANGE)));
        // Moved anchors no longer follow the rule of a rectangle, oval or polygon. A line stays a
        // line, as its two ends may lie anywhere.
        if (item->shape == doc::Shape::Rectangle || item->shape == doc::Shape::Oval ||
            item->shape == doc::Shape::Polygon)
            item->shape = doc::Shape::Path;
        return json::Value();
    });
}

EngineResult<json::Value> polygon_settings(Session& session, const json::Value& params) {
    // Stores the setting in the session's preferences, where plan_frame finds it when a call names
    // no sides. An absent parameter leaves the old value.
    if (auto sides = id_param(params, "sides")) session.prefs.polygonSides = clamp_sides(*sides);
    // A value that isn't finite is ignored and keeps the previous setting, as clamping wouldn't
    // remove a NaN.
    if (auto inset = number_param(params, "starInset"); inset && std::isfinite(*inset / 100))
        session.prefs.starInset = std::clamp(*inset / 100, 0.0, 1.0);
    // Rounded for the answer alone: a stored 0.404 is shown as 40 and stays 0.404.
    const double shown = std::round(session.prefs.starInset * 100);
    return json::Value{{"sides", session.prefs.polygonSides},
                       {"starInset", std::isfinite(shown) ? json::Value(shown) : json::Value()}};
}

}  // namespace

// The module's rows in table order; the comments hold the places of rows other families add.
Rows specs() {
    // A row's flags tell what its handler does. Rows that only report, such as transform.info and
    // object.findByLabel, carry neither `logged` nor `edits`. tool.polygonSettings is logged
    // without being marked as an edit, because it changes the session's preferences and not the
    // document.
    return {
        {.id = "frame.create",
         .label = "Create Frame",
         .params = "{spread?: n|{kind,index}, rect: [x0,y0,x1,y1] (spread coords), shape?: rectangle|ellipse|polygon, "
                   "content?: graphic|text|unassigned, sides?: 6 (whole, clamped to 3–100, and the answer says so), "
                   "starInset? (%, clamped to 0–100, and the answer says so), text?: string, caret?: bool, vertical?: "
                   "bool (text: a new vertical story)}",
         .enabled = has_doc,
         .run = frame_create,
         .logged = true,
         .edits = true},
        {.id = "line.create",
         .label = "Create Line",
         .params = "{spread?: n|{kind,index}, a: [x,y], b: [x,y]}",
         .enabled = has_doc,
         .run = line_create,
         .logged = true,
         .edits = true},
        {.id = "transform.move",
         .label = "Move",
         .menu = {"Object", "Transform"},
         .params = "{dx: number, dy: number, copy?: bool, ids?, toSpread?: {kind,index}}",
         .enabled = has_selection,
         .run = transform_move,
         .logged = true,
         .edits = true},
        {.id = "transform.resize",
         .label = "Resize",
         .params = "{from: [x0,y0,x1,y1], to: [x0,y0,x1,y1], content?: bool (scale content), distribute?: bool (Live "
                   "Distribute: objects keep their size, their centres spread with the bounds), ids?}",
         .enabled = has_selection,
         .run = transform_resize,
         .logged = true,
         .edits = true},
        {.id = "transform.rotate",
         .label = "Rotate",
         .menu = {"Object", "Transform"},
         .params = "{angle (degrees, CCW), ids?}",
         .enabled = has_selection,
         .run = transform_rotate,
         .logged = true,
         .edits = true},
        {.id = "transform.scale",
         .label = "Scale",
         .menu = {"Object", "Transform"},
         .params = "{sx: number, sy?: number (default: sx), ids?} (about the selection centre)",
         .enabled = has_selection,
         .run = transform_scale,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+3",
         .id = "transform.again",
         .label = "Transform Again",
         .menu = {"Object", "Transform Again"},
         .params = "{individually?: bool, sequence?: bool, ids?} — repeat the last transform (or the whole sequence "
                   "applied to this selection), on the selection as a whole or on each object about its own centre",
         .enabled = has_selection,
         .run = transform_again,
         .logged = true,
         .edits = true},
        {.id = "transform.clear",
         .label = "Clear Transformations",
         .menu = {"Object", "Transform"},
         .params = "{ids?} — remove rotation, shear and scaling (the object keeps its centre)",
         .enabled = has_selection,
         .run = transform_clear,
         .logged = true,
         .edits = true},
        {.id = "transform.shear",
         .label = "Shear",
         .menu = {"Object", "Transform"},
         .params = "{angle (degrees, clamped to -85–85, and the answer says so), ids?}",
         .enabled = has_selection,
         .run = transform_shear,
         .logged = true,
         .edits = true},
        {.id = "object.matchAttributes",
         .label = "Apply Attributes (Eyedropper)",
         .params = "{from: id, ids?} — copy fill, stroke, corners, opacity, effects, wrap",
         .enabled = has_selection,
         .run = match_attributes,
         .logged = true,
         .edits = true},
        {.id = "transform.flip",
         .label = "Flip",
         .menu = {"Object", "Transform"},
         .params = "{axis: horizontal|vertical, ids?}",
         .enabled = has_selection,
         .run = transform_flip,
         .logged = true,
         .edits = true},
        {.id = "transform.set",
         .label = "Transform Panel",
         .params = "{x?: number, y?: number, width?: number, height?: number, scaleX? (%), scaleY? (%), rotation? "
                   "(°), shear? (°, clamped to -85–85, and the answer says so), ref?: 0..8, ids?} — reference-point "
                   "based geometry; rotation and shear are absolute (Transformations are Totals decides whether "
                   "nested objects measure them on the pasteboard)",
         .enabled = has_selection_or_caret,
         .run = transform_set,
         .logged = true,
         .edits = true},
        {.id = "transform.info",
         .label = "Transform Values",
         .params = "{ids?} → {scaleX, scaleY (%), rotation, shear (°), content?: the same for a placed graphic} of the "
                   "first target",
         .enabled = has_selection_or_caret,
         .run = transform_info},
        {.id = "object.arrange",
         .label = "Arrange",
         .menu = {"Object", "Arrange"},
         .params = "{to: front|forward|backward|back, ids?}",
         .enabled = has_selection,
         .run = arrange,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+]",
         .id = "object.bringToFront",
         .label = "Bring to Front",
         .menu = {"Object", "Arrange"},
         .params = "{}",
         .enabled = has_selection,
         .run = bring_to_front,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+]",
         .id = "object.bringForward",
         .label = "Bring Forward",
         .menu = {"Object", "Arrange"},
         .params = "{}",
         .enabled = has_selection,
         .run = bring_forward,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+[",
         .id = "object.sendBackward",
         .label = "Send Backward",
         .menu = {"Object", "Arrange"},
         .params = "{}",
         .enabled = has_selection,
         .run = send_backward,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+[",
         .id = "object.sendToBack",
         .label = "Send to Back",
         .menu = {"Object", "Arrange"},
         .params = "{}",
         .enabled = has_selection,
         .run = send_to_back,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+G",
         .id = "object.group",
         .label = "Group",
         .menu = {"Object"},
         .params = "{ids?}",
         .enabled = has_selection,
         .run = group,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+G",
         .id = "object.ungroup",
         .label = "Ungroup",
         .menu = {"Object"},
         .params = "{ids?}",
         .enabled = has_selection,
         .run = ungroup,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+L",
         .id = "object.lock",
         .label = "Lock",
         .menu = {"Object"},
         .params = "{ids?}",
         .enabled = has_selection,
         .run = lock,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+L",
         .id = "object.unlockAll",
         .label = "Unlock All on Spread",
         .menu = {"Object"},
         .params = "{}",
         .enabled = has_doc,
         .run = unlock_all,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+3",
         .id = "object.hide",
         .label = "Hide",
         .menu = {"Object"},
         .params = "{ids?}",
         .enabled = has_selection,
         .run = hide,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+3",
         .id = "object.showAll",
         .label = "Show All on Spread",
         .menu = {"Object"},
         .params = "{}",
         .enabled = has_doc,
         .run = show_all,
         .logged = true,
         .edits = true},
        {.id = "object.setFlags",
         .label = "Set Visibility / Lock",
         .params = "{ids: [id], hidden?: bool, locked?: bool} — Layers panel eye/lock per object",
         .enabled = has_doc,
         .run = set_flags,
         .logged = true,
         .edits = true},
        {.id = "object.fill",
         .label = "Fill",
         .params = "{swatch: name, tint?: 0..1, ids?}",
         .enabled = has_selection,
         .run = fill,
         .logged = true,
         .edits = true},
        {.id = "object.stroke",
         .label = "Stroke",
         .params = "{swatch?: name, tint?: number, weight? (pt, a negative weight is taken as 0, and the answer says "
                   "so), align?: center|inside|outside, type?: {kind:…}, cap?: butt|round|projecting, join?: "
                   "miter|round|bevel, miterLimit? (clamped to 1–500, and the answer says so), start?: "
                   "none|simple|simpleWide|triangle|triangleWide|barbed|curved|circle|circleSolid|square|squareSolid|bar, "
                   "end?: "
                   "none|simple|simpleWide|triangle|triangleWide|barbed|curved|circle|circleSolid|square|squareSolid|bar, "
                   "gapSwatch?: name, gapTint?: number, gapOverprint?: bool, ids?}",
         .enabled = has_selection,
         .run = stroke,
         .logged = true,
         .edits = true},
        {.id = "object.opacity",
         .label = "Opacity",
         .params = "{opacity: 0..1, blend?: normal|multiply|…, ids?}",
         .enabled = has_selection_or_caret,
         .run = opacity,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+M",
         .id = "object.dropShadow",
         .label = "Drop Shadow",
         .menu = {"Object", "Effects"},
         .params = "{on?: bool, distance?: number, angle?: number, globalLight?: bool, opacity?: number, size?: "
                   "number, spread? (%), color?: name (swatch), ids?}",
         .enabled = has_selection_or_caret,
         .run = drop_shadow,
         .logged = true,
         .edits = true},
        {.id = "object.innerShadow",
         .label = "Inner Shadow",
         .menu = {"Object", "Effects"},
         .params = "{on?: bool, distance?: number, angle?: number, globalLight?: bool, opacity?: number, size?: "
                   "number, choke? (%), color?: name, ids?}",
         .enabled = has_selection_or_caret,
         .run = inner_shadow,
         .logged = true,
         .edits = true},
        {.id = "object.outerGlow",
         .label = "Outer Glow",
         .menu = {"Object", "Effects"},
         .params = "{on?: bool, opacity?: number, size?: number, spread? (%), color?: name, ids?}",
         .enabled = has_selection_or_caret,
         .run = outer_glow,
         .logged = true,
         .edits = true},
        {.id = "object.exportOptions",
         .label = "Object Export Options…",
         .menu = {"Object"},
         .params = "{ids?, artifact?: bool (tagged PDF decoration), rasterize?: bool (EPUB/HTML image), align?: "
                   "left|center|right|\"\", pageBreakBefore?: bool, altText?: text}",
         .enabled = has_selection_or_caret,
         .run = export_options,
         .logged = true,
         .edits = true},
        {.id = "object.innerGlow",
         .label = "Inner Glow",
         .menu = {"Object", "Effects"},
         .params = "{on?: bool, opacity?: number, size?: number, choke? (%), center?: bool (glow from the centre), "
                   "color?: name, ids?}",
         .enabled = has_selection_or_caret,
         .run = inner_glow,
         .logged = true,
         .edits = true},
        {.id = "object.bevel",
         .label = "Bevel and Emboss",
         .menu = {"Object", "Effects"},
         .params = "{on?: bool, size?: number, depth? (%), angle?: number, globalLight?: bool, highlight?: name, "
                   "highlightOpacity?: 0..1, shadow?: name, shadowOpacity?: 0..1, ids?}",
         .enabled = has_selection_or_caret,
         .run = bevel,
         .logged = true,
         .edits = true},
        {.id = "object.satin",
         .label = "Satin",
         .menu = {"Object", "Effects"},
         .params = "{on?: bool, opacity?: number, angle?: number, distance?: number, size?: number, invert?: bool, "
                   "color?: name, ids?}",
         .enabled = has_selection_or_caret,
         .run = satin,
         .logged = true,
         .edits = true},
        {.id = "object.directionalFeather",
         .label = "Directional Feather",
         .menu = {"Object", "Effects"},
         .params = "{on?: bool, widths?: number|[top, left, bottom, right], ids?}",
         .enabled = has_selection_or_caret,
         .run = directional_feather,
         .logged = true,
         .edits = true},
        {.id = "object.feather",
         .label = "Basic Feather",
         .menu = {"Object", "Effects"},
         .params = "{width (0 = off), ids?}",
         .enabled = has_selection_or_caret,
         .run = feather,
         .logged = true,
         .edits = true},
        {.id = "object.content",
         .label = "Content",
         .menu = {"Object", "Content"},
         .params = "{type: graphic|text|unassigned, ids?}",
         .enabled = has_selection,
         .run = content,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+B",
         .id = "object.textFrameOptions",
         .label = "Text Frame Options…",
         .menu = {"Object"},
         .params = "{columns?: 1–40, gutter? (pt, 0 or more), inset?: number|[t,l,b,r] (pt, 0 or more), "
                   "verticalJustification?: top|center|bottom|justify, firstBaseline?: "
                   "ascent|capHeight|leading|xHeight|fixed, autoSize?: "
                   "off|heightOnly|widthOnly|heightAndWidth|heightAndWidthProportionally, autoSizeRef?: 0–8 (the point "
                   "that stays put, 0 top left), columnsKind?: fixedNumber|fixedWidth|flexibleWidth, ignoreWrap?: "
                   "bool, balanceColumns?: bool, columnRule?: bool, vertical?: bool (sets the story direction of the "
                   "frames' stories, as Type ▸ Story Direction), ids?}",
         .enabled = has_selection_or_caret,
         .run = text_frame_options,
         .logged = true,
         .edits = true},
        {.id = "object.cornerOptions",
         .label = "Corner Options…",
         .menu = {"Object"},
         .params = "{shape: none|rounded|inverseRounded|inset|bevel|fancy, size: number, ids?}",
         .enabled = has_selection_or_caret,
         .run = corner_options,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+W",
         .id = "object.textWrap",
         .label = "Text Wrap",
         .menu = {"Window"},
         .params = "{mode: none|boundingBox|contour|jumpObject|jumpToNextColumn, offset?: number|[t,l,b,r], invert?: "
                   "bool, ids?}",
         .enabled = has_selection_or_caret,
         .run = text_wrap,
         .logged = true,
         .edits = true},
        {.id = "object.fit",
         .label = "Fitting",
         .menu = {"Object", "Fitting"},
         .params = "{mode: fillProportionally|fitProportionally|fitContentToFrame|centerContent|fitFrameToContent, "
                   "ids?}",
         .enabled = has_selection_or_caret,
         .run = fit,
         .logged = true,
         .edits = true},
        {.id = "object.fittingOptions",
         .label = "Frame Fitting Options…",
         .menu = {"Object", "Fitting"},
         .params = "{autoFit?: bool, fitting?: "
                   "none|fillProportionally|fitProportionally|fitContentToFrame|centerContent, align?: 0..8 "
                   "(reference point, 4 = centre), crop?: number|[t,l,b,r] (negative adds "
                   "space), ids?}",
         .enabled = has_selection_or_caret,
         .run = fitting_options,
         .logged = true,
         .edits = true},
        {.id = "object.rename",
         .label = "Rename",
         .params = "{id: id, name: text, ids?}",
         .enabled = has_doc,
         .run = rename,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+U",
         .id = "edit.stepAndRepeat",
         .label = "Step and Repeat…",
         .menu = {"Edit"},
         .params = "{count?: 1 (whole, clamped to 1–1000, and the answer says so), dx?: number, dy?: number, rows?: n "
                   "(whole; rows and columns together make a grid of at most 1000 cells), columns?: n (whole; rows "
                   "and columns together make a grid of at most 1000 cells), ids?} — copies of the selection (or "
                   "ids) offset by (dx, dy); with rows/columns, a grid",
         .enabled = has_selection,
         .run = step_and_repeat,
         .logged = true,
         .edits = true},
        {.id = "path.create",
         .label = "Create Path",
         .params = "{spread?: n|{kind,index}, anchors: [{p:[x,y], in?:[x,y], out?:[x,y]}], closed?: bool}",
         .enabled = has_doc,
         .run = path_create,
         .logged = true,
         .edits = true},
        {.id = "path.appendAnchor",
         .label = "Add Anchor",
         .params = "{id: id, anchor: {p, in?, out?}} (spread coords)",
         .enabled = has_doc,
         .run = path_append_anchor,
         .logged = true,
         .edits = true},
        {.id = "path.close",
         .label = "Close Path",
         .menu = {"Object", "Paths"},
         .params = "{id: id}",
         .enabled = has_doc,
         .run = path_close,
         .logged = true,
         .edits = true},
        {.id = "path.moveAnchors",
         .label = "Move Anchors",
         .params = "{id: id, anchors: [[subpath, index]], dx: number, dy: number, handle?: in|out}",
         .enabled = has_doc,
         .run = path_move_anchors,
         .logged = true,
         .edits = true},
        {.id = "object.align",
         .label = "Align",
         .menu = {"Window", "Object & Layout", "Align"},
         .params = "{edge: left|hcenter|right|top|vcenter|bottom, to?: selection|keyObject|margins|page|spread, ids?}",
         .enabled = has_selection,
         .run = align,
         .logged = true,
         .edits = true},
        {.id = "object.distribute",
         .label = "Distribute",
         .menu = {"Window", "Object & Layout", "Align"},
         .params = "{axis: horizontal|vertical, by?: centers|spacing, spacing?: points, ids?}",
         .enabled = has_selection,
         .run = distribute,
         .logged = true,
         .edits = true},
        {.id = "tool.polygonSettings",
         .label = "Polygon Settings…",
         .params = "{sides?: 3–100 (whole), starInset?: 0–100 (%)} → the settings new polygons use",
         .enabled = always,
         .run = polygon_settings,
         .logged = true},
        {.id = "gap.move",
         .label = "Move Gap",
         .params = "{at: [x, y] (spread), delta?: number | dx?: number, dy?: number, spread?: n|{kind,index}} — Gap "
                   "tool: the gap at `at` between objects (or an object and the page edge) moves by `delta`; the "
                   "objects on both sides resize → {axis, changed}",
         .enabled = has_doc,
         .run = gap_move,
         .logged = true,
         .edits = true},
        {.id = "frame.grid",
         .label = "Gridify",
         .params = "{rect: [x0,y0,x1,y1], cols: 1 (whole, clamped to 1–100, and the answer says so), rows: 1 (whole, "
                   "clamped to 1–100, and the answer says so), gutter? (pt, 12; a negative gutter is taken as 0, and "
                   "the answer says so), shape?: text, content?: text, spread?: n|{kind,index}, sides?: 6 (whole, "
                   "clamped to 3–100, and the answer says so), starInset? (%, clamped to 0–100, and the answer says "
                   "so)} — a grid of frames filling `rect` (frame tools: arrow keys while dragging)",
         .enabled = has_doc,
         .run = frame_grid,
         .logged = true,
         .edits = true},
        {.id = "object.clippingPath",
         .label = "Clipping Path…",
         .menu = {"Object", "Clipping Path"},
         .params = "{type?: alpha|edges (default alpha), threshold?: 0–255 (alpha: opaque above; edges: darker than "
                   "255 − threshold counts; default 25), tolerance?: px (2), ids?} — traces the placed graphic and "
                   "makes the outline the frame (Convert Clipping Path to Frame)",
         .enabled = has_selection,
         .run = clipping_path,
         .logged = true,
         .edits = true},
        {.id = "object.primaryTextFrame",
         .label = "Primary Text Frame",
         .menu = {"Object"},
         .params = "{on?: bool (default: toggle), ids?} — the selected text frame's story becomes the primary story "
                   "(Smart Text Reflow adds and removes pages for it)",
         .enabled = has_selection_or_caret,
         .run = primary_text_frame,
         .logged = true,
         .edits = true},
        {.id = "object.attributes",
         .label = "Attributes",
         .menu = {"Window", "Output", "Attributes"},
         .params = "{overprintFill?: bool, overprintStroke?: bool, overprintGap?: bool, nonprinting?: bool, ids?} — "
                   "Attributes panel",
         .enabled = has_selection,
         .run = attributes,
         .logged = true,
         .edits = true},
        {.id = "object.globalLight",
         .label = "Global Light…",
         .menu = {"Object", "Effects"},
         .params = "{angle: number} — the light angle shared by shadows that use Global Light",
         .enabled = has_doc,
         .run = global_light,
         .logged = true,
         .edits = true},
        {.id = "object.label",
         .label = "Script Label",
         .menu = {"Window", "Utilities", "Script Label"},
         .params = "{label: text, ids?} — free text scripts and agents can find objects by",
         .enabled = has_selection,
         .run = label,
         .logged = true,
         .edits = true},
        {.id = "object.altText",
         .label = "Object Export Options",
         .menu = {"Object"},
         .params = "{text: text, ids?} — alternative text for tagged PDF and EPUB",
         .enabled = has_selection,
         .run = alt_text,
         .logged = true,
         .edits = true},
        {.id = "object.transparencyGroup",
         .label = "Group Transparency",
         .params = "{isolate?: bool, knockout?: bool, ids?} — Effects panel: Isolate Blending, Knockout Group",
         .enabled = has_selection,
         .run = transparency_group,
         .logged = true,
         .edits = true},
        {.id = "object.findByLabel",
         .label = "Find by Script Label",
         .params = "{label: text} → ids of objects whose label is `label`",
         .enabled = has_doc,
         .run = find_by_label},
        {.id = "object.setLayer",
         .label = "Move to Layer",
         .params = "{layer: id, ids?}",
         .enabled = has_selection,
         .run = set_layer,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::object
