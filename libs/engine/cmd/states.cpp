// Multi-state objects: a group whose members are its states, one of which shows. The names live
// on the group (`states`, one per member) with the index that shows (`activeState`).

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/families.h"
#include "engine/session.h"

namespace brivane::engine::cmd::states {

// The object a command other than `states.create` acts on: "id", else the first selected item.
EngineResult<doc::ItemId> target(const Session& session, const json::Value& params) {
    // Once this has succeeded a document is open, so callers may dereference
    // `session.active_state()` without testing it again.
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // A given id wins over the selection and is handed back without a lookup, so each caller has
    // to test the item it finds for null.
    if (const auto id = id_param(params, "id")) return doc::ItemId{*id};
    if (!state->selection.items.empty()) return state->selection.items.front();
    return std::unexpected(bad("states", "select a multi-state object"));
}

// Works in two steps: it settles on a group, either the one group listed or a new one made by the
// `object.group` command, and then writes one name per member onto that group in an edit.
EngineResult<json::Value> create(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "states.create";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    doc::ItemId group;
    const doc::Item* one = listed->size() == 1 ? session.active_state()->doc->item(listed->front()) : nullptr;
    // A lone group needs at least two members to be taken as it is. A group of one member, or a
    // lone plain object, falls to the next test, where a list of 1 is less than 2 and is refused.
    if (one && one->is_group() && one->content.group()->items.size() > 1) {
        group = one->id;
    } else if (listed->size() < 2) {
        return std::unexpected(bad(ID, "select two or more objects (or a group)"));
    } else {
        // The ids are passed on explicitly so that the grouping acts on the objects listed above,
        // whatever the selection holds.
        json::Value ids = json::Value::array();
        for (const doc::ItemId id : *listed) ids.push_back(id.value);
        auto grouped = session.execute("object.group", json::Value{{"ids", std::move(ids)}});
        if (!grouped) return std::unexpected(grouped.error());
        group = doc::ItemId{id_param(*grouped, "id").value_or(0)};
    }
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Item* item = d.item_mut(group);
        if (!item) return std::unexpected(bad(ID, "no such group"));
        const doc::Content::Group* members = item->content.group();
        // Old names go first, so a second run on the same group replaces them, custom names
        // included, and shows the first state again.
        item->states.clear();
        // Names count from 1 while indexes count from 0: a group of three gets `State 1`, `State
        // 2` and `State 3` at indexes 0, 1 and 2.
        for (std::size_t k = 1; members && k <= members->items.size(); ++k) item->states.push_back(fmt::format("State {}", k));
        item->activeState = 0;
        return json::Value{{"id", group.value}, {"states", item->states}};
    });
}

EngineResult<json::Value> list(Session& session, const json::Value& params) {
    auto id = target(session, params);
    if (!id) return std::unexpected(id.error());
    const doc::Item* item = session.active_state()->doc->item(*id);
    if (!item) return std::unexpected(bad("states.list", "no such object"));
    // An object without states is no error here: it answers with an empty `states` array beside
    // its `activeState`.
    return json::Value{{"states", item->states}, {"active", item->activeState}};
}

EngineResult<json::Value> show(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "states.show";
    auto id = target(session, params);
    if (!id) return std::unexpected(id.error());
    const std::optional<std::uint64_t> index = id_param(params, "index");
    const std::optional<std::string> name = str_param(params, "name");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Item* item = d.item_mut(*id);
        if (!item) return std::unexpected(bad(ID, "no such object"));
        // Tested before the choice is worked out, so that a plain object is told apart from a
        // wrong index or an unknown name.
        if (item->states.empty()) return std::unexpected(bad(ID, "not a multi-state object"));
        std::uint64_t chosen = 0;
        // An index wins when both are given, and the name is then not looked at.
        if (index) {
            chosen = *index;
        } else if (name) {
            // Names need not be unique, as `rename` stores whatever it is given; the first match
            // is the one shown.
            const auto found = std::ranges::find(item->states, *name);
            if (found == item->states.end()) return std::unexpected(bad(ID, said("no state `{}`", *name)));
            chosen = static_cast<std::uint64_t>(found - item->states.begin());
        } else {
            return std::unexpected(bad(ID, "`index` or `name` required"));
        }
        // Keeps `activeState` a valid index into `states`. It matters for `index`, which comes
        // straight from the request: with three states 0 to 2 pass and 3 is refused. A position
        // found by name is in range already.
        if (chosen >= item->states.size()) return std::unexpected(bad(ID, said("no state {}", chosen)));
        item->activeState = chosen;
        return json::Value{{"active", chosen}};
    });
}

EngineResult<json::Value> rename(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "states.rename";
    auto id = target(session, params);
    if (!id) return std::unexpected(id.error());
    const std::optional<std::uint64_t> index = id_param(params, "index");
    if (!index) return std::unexpected(bad(ID, "`index` required"));
    std::string name = str_param(params, "name").value_or("");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Item* item = d.item_mut(*id);
        if (!item) return std::unexpected(bad(ID, "no such object"));
        // Covers objects without states as well: the list is then empty, so every index, 0
        // included, is out of range.
        if (*index >= item->states.size()) return std::unexpected(bad(ID, said("no state {}", *index)));
        item->states[*index] = std::move(name);
        return json::Value();
    });
}

EngineResult<json::Value> release(Session& session, const json::Value& params) {
    auto id = target(session, params);
    if (!id) return std::unexpected(id.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Item* item = d.item_mut(*id);
        if (!item) return std::unexpected(bad("states.release", "no such object"));
        // Takes away the names and the index, nothing more: the group and its members stay in
        // place.
        item->states.clear();
        item->activeState = 0;
        return json::Value();
    });
}

Rows specs() {
    // `states.list` sets neither `logged` nor `edits`, since it reads the item without opening an
    // edit; the other four write through `session.edit` and set both.
    return {
        {.id = "states.create",
         .label = "Convert Selection to Multi-State Object",
         .menu = {"Window", "Interactive", "Object States"},
         .params = "{ids? (default: the selection; one group's objects or several objects become states)} → {id, "
                   "states}",
         .enabled = has_selection,
         .run = create,
         .logged = true,
         .edits = true},
        {.id = "states.list",
         .label = "Object States",
         .params = "{id?: id} → {states, active}",
         .enabled = has_selection,
         .run = list},
        {.id = "states.show",
         .label = "Show State",
         .params = "{id?: id, index?: index | name?: text}",
         .enabled = has_selection,
         .run = show,
         .logged = true,
         .edits = true},
        {.id = "states.rename",
         .label = "State Options",
         .params = "{id?: id, index: index, name: text}",
         .enabled = has_selection,
         .run = rename,
         .logged = true,
         .edits = true},
        {.id = "states.release",
         .label = "Release State to Objects",
         .params = "{id?: id} — back to a plain group (every state shows)",
         .enabled = has_selection,
         .run = release,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::states
