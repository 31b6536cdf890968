// Stacking order, groups, the lock, visibility, name, label and layer of objects, and finding
// objects by their script label.

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/page.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/session.h"

namespace brivane::engine::cmd::object {

// ---- stacking order

Result arrange(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    // Without a "to" the objects go to the front. The words compared below are front, forward and
    // back; whatever else arrives takes the last branch, one step backward.
    const std::string to = str_param(params, "to").value_or("front");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Moving top-level items within their spread changes neither the spread nor the depth
        // of any item, so one pass finds which targets are top-level and where.
        const Locations where(d, *listed);
        // Targets move one after another, each within the list the previous move left. With A B C
        // D and targets A, B sent to the front, A gives B C D A and B then gives C D A B, so the
        // two keep their relative order.
        for (const doc::ItemId target : *listed) {
            const doc::ItemLocation* at = where.find(target);
            // A path longer than one step means the target lies inside a group; it is passed over
            // and the other targets still move.
            if (!at || at->path.size() != 1) continue;
            // Only the spread is taken from the lookup. The position is searched again by id,
            // because an earlier move in this loop may have shifted it.
            auto& items = d.spread_mut(at->spread)->items;
            const auto found = std::ranges::find_if(items, [&](const auto& i) { return i->id == target; });
            if (found == items.end()) continue;
            const std::size_t from = static_cast<std::size_t>(found - items.begin());
            doc::Shared<doc::Item> moving = std::move(*found);
            items.erase(found);
            // Taken after the erase, so it is the highest valid insertion index. With four items
            // and from = 1, three remain and forward gives min(2, 3) = 2; with from = 3 it gives
            // min(4, 3) = 3, and the top item stays on top.
            const std::size_t last = items.size();  // the end of the list once it is back
            std::size_t place = 0;
            if (to == "front") place = last;
            else if (to == "forward") place = std::min(from + 1, last);
            else if (to == "back") place = 0;
            else place = from == 0 ? 0 : from - 1;
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(place), std::move(moving));
        }
        return json::Value();
    });
}

namespace {

Result arrange_to(Session& session, const char* to) {
    // Runs the registered command instead of calling the handler directly, and passes nothing but
    // the direction: parameters given to the four wrappers below are not forwarded.
    return session.execute("object.arrange", json::Value{{"to", to}});
}

}  // namespace

Result bring_to_front(Session& session, const json::Value&) { return arrange_to(session, "front"); }
Result bring_forward(Session& session, const json::Value&) { return arrange_to(session, "forward"); }
Result send_backward(Session& session, const json::Value&) { return arrange_to(session, "backward"); }
Result send_to_back(Session& session, const json::Value&) { return arrange_to(session, "back"); }

// ---- groups

Result group(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.group";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    if (listed->size() < 2) return std::unexpected(bad(id, "select at least two objects"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        const doc::ItemId first = listed->front();
        // The first target decides the spread. Only targets that are top-level items of that
        // spread become members; the rest stay where they are.
        const auto at = d.find(first);
        if (!at) return std::unexpected(no_item(first));
        std::unordered_set<std::uint64_t> wanted;
        for (const doc::ItemId t : *listed) wanted.insert(t.value);
        const doc::Spread& spread = *d.spread(at->spread);
        std::vector<std::size_t> members;
        std::size_t depth = 0;
        // Walking the list upward leaves `members` sorted back to front, which the use of front()
        // and back() below relies on. `depth` ends as the deepest nesting among the members, and
        // the new group adds one level to it.
        for (std::size_t i = 0; i < spread.items.size(); ++i)
            if (wanted.contains(spread.items[i]->id.value)) {
                members.push_back(i);
                depth = std::max(depth, spread.items[i]->group_depth());
            }
        // The first target lies inside a group and no target is a top-level item of its spread.
        if (members.empty()) return std::unexpected(bad(id, "select at least two objects"));
        // A deeper group could be saved but not read back.
        if (depth + 1 > doc::MAX_NESTING) return std::unexpected(bad(id, "groups nest too deeply"));
        // Index for the group once its members are gone, so that it stands where its topmost
        // member stood. With members at 1 and 3 of five items, 3 + 1 - 2 = 2: the items left are
        // the old 0, 2 and 4, and the group goes between 2 and 4.
        const std::size_t place = members.back() + 1 - members.size();
        // The group takes the layer of its backmost member. This is read before the items are
        // moved out of the list below, which leaves their old slots empty.
        const doc::LayerId layer = spread.items[members.front()]->layer;

        // The members leave the spread's list with their stories untouched (as
        // `remove_item_keep_story` takes them), in back-to-front order.
        auto& items = d.spread_mut(at->spread)->items;
        doc::Content::Group content;
        std::vector<doc::Shared<doc::Item>> kept;
        kept.reserve(items.size() - members.size());
        // Each item is moved exactly once, into the group or into the kept list, and both lists
        // keep the stacking order.
        for (auto& item : items) (wanted.contains(item->id.value) ? content.items : kept).push_back(std::move(item));
        items = std::move(kept);

        // The counter is raised first and the raised value used: at 7, the group becomes 8 and the
        // counter stays at 8.
        const doc::ItemId group_id{++d.nextId};
        doc::Item made = doc::Item::new_(group_id, layer, doc::Shape::Group, {});
        made.content = doc::Content(std::move(content));
        auto placed = d.insert_item(at->spread, std::move(made), place);
        if (!placed) return std::unexpected(EngineError::from(placed.error()));
        sel = doc::Selection{};
        sel.items = {group_id};
        return json::Value{{"id", group_id.value}};
    });
}

Result ungroup(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.ungroup";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        std::vector<doc::ItemId> released;
        for (const doc::ItemId target : *listed) {
            // Each group taken apart shifts the places after it: found afresh.
            const auto at = d.find(target);
            // Only a group at the top level of its spread is taken apart; other targets are
            // skipped without an error.
            if (!at || at->path.size() != 1 || !d.spread(at->spread)->items[at->path.front()]->is_group()) continue;
            auto& items = d.spread_mut(at->spread)->items;
            const auto index = static_cast<std::ptrdiff_t>(at->path.front());
            // Holds the group beyond the erase, since `members` below refers to its content.
            const doc::Shared<doc::Item> taken = std::move(items[static_cast<std::size_t>(index)]);
            items.erase(items.begin() + index);
            const auto& members = taken->content.group()->items;
            for (std::size_t k = 0; k < members.size(); ++k) {
                // A copy is changed, not the member inside the group, which is reached through a
                // const, shared pointer.
                doc::Item member = *members[k];
                // Folds the group's transform into the member's own, so that the member keeps its
                // place without the group around it.
                member.xf = taken->xf * member.xf;
                // Two finite transforms can still overflow when multiplied, and such a result must
                // not enter the document.
                if (!member.xf.is_finite()) return std::unexpected(out_of_range(id));
                released.push_back(member.id);
                // Members fill the group's old place in their own order: a group at 2 with three
                // members puts them at 2, 3 and 4, and the item that followed the group moves to
                // 5.
                items.insert(items.begin() + index + static_cast<std::ptrdiff_t>(k),
                             doc::make_shared_part<doc::Item>(std::move(member)));
            }
        }
        sel = doc::Selection{};
        // The freed members become the selection. If no target was a top-level group, the
        // selection ends up empty.
        sel.items = std::move(released);
        return json::Value();
    });
}

// ---- flags, names, labels and layers

namespace {

template <class F>
Result flag_command(Session& session, const json::Value& params, F setter, bool deselect) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return set_flag(session, *listed, setter, deselect);
}

// An absent key or a value of another type gives nullopt, which callers can tell apart from an
// explicit false.
std::optional<bool> arrange_bool_param(const json::Value& params, std::string_view key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Clears `locked` or `hidden` on every top-level item of every document spread.
template <class F>
Result on_all_spreads(Session& session, F&& flag) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The flag is read first, and make_mut is called only for an item that has it set, so
        // spreads with nothing to clear are not opened for writing.
        for (std::size_t s = 0; s < d.spreads.size(); ++s)
            for (std::size_t i = 0; i < d.spreads[s]->items.size(); ++i)
                if (flag(*d.spreads[s]->items[i])) flag(doc::make_mut(doc::make_mut(d.spreads.mut(s)).items[i])) = false;
        return json::Value();
    });
}

}  // namespace

Result lock(Session& session, const json::Value& params) {
    return flag_command(session, params, [](doc::Item& i) { i.locked = true; }, true);
}

Result hide(Session& session, const json::Value& params) {
    return flag_command(session, params, [](doc::Item& i) { i.hidden = true; }, true);
}

// Sets either flag or both in one edit. Deselection is requested only when one of them is turned
// on: {"hidden": false} leaves it off, {"hidden": false, "locked": true} asks for it.
Result set_flags(Session& session, const json::Value& params) {
    const auto hidden = arrange_bool_param(params, "hidden");
    const auto locked = arrange_bool_param(params, "locked");
    return flag_command(
        session, params,
        [&](doc::Item& i) {
            if (hidden) i.hidden = *hidden;
            if (locked) i.locked = *locked;
        },
        hidden == true || locked == true);
}

Result rename(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    return flag_command(session, params, [&](doc::Item& i) { i.name = name; }, false);
}

Result label(Session& session, const json::Value& params) {
    const std::string text = str_param(params, "label").value_or("");
    return flag_command(session, params, [&](doc::Item& i) { i.label = text; }, false);
}

Result set_layer(Session& session, const json::Value& params) {
    const doc::LayerId layer{id_param(params, "layer").value_or(0)};
    return flag_command(session, params, [&](doc::Item& i) { i.layer = layer; }, false);
}

Result unlock_all(Session& session, const json::Value&) {
    // The generic parameter lets one lambda serve both uses in `on_all_spreads`: reading the flag
    // through the shared item and returning a writable reference to it.
    return on_all_spreads(session, [](auto& item) -> auto& { return item.locked; });
}

Result show_all(Session& session, const json::Value&) {
    return on_all_spreads(session, [](auto& item) -> auto& { return item.hidden; });
}

// Reads the active document without opening an edit.
Result find_by_label(Session& session, const json::Value& params) {
    const std::string text = str_param(params, "label").value_or("");
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value ids = json::Value::array();
    auto visit = [&](const doc::Item& item) {
        // The whole label must be equal, including case.
        if (item.label == text) ids.push_back(item.id.value);
    };
    // Ids from document spreads come before those from parents, each in list order.
    for (const auto* list : {&state->doc->spreads, &state->doc->parents})
        for (const auto& spread : *list)
            for (const auto& item : spread->items) item->walk(visit);
    // No match is not an error: the array is then empty.
    return json::Value{{"ids", std::move(ids)}};
}

}  // namespace brivane::engine::cmd::object
