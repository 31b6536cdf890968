// Named numbered lists: defining, renaming and deleting the document's list definitions.
// Paragraphs name a list in their attributes and are never touched here; a name no
// definition holds any more numbers as a list that starts again in each story.

#include <algorithm>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/settings.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::lists {

namespace {

// Defines, renames and deletes the list definitions kept in the document's settings. Both handlers
// read their parameters first and refuse a call without a name before any edit opens, then change
// the settings inside `session.edit`. Each answers with all the definitions as they stand after
// its change, and `specs` hands both out as logged, editing commands.
constexpr std::string_view DEFINE = "list.define";
constexpr std::string_view DELETE = "list.delete";

// Called at the end of an edit, on the document being edited, so the answer already holds the
// change; with no definitions left it gives an empty array, not null.
json::Value lists_value(const doc::Document& d) {
    json::Value lists = json::Value::array();
    for (const doc::NumberedList& l : d.settings->lists) lists.push_back(json::to_value(l));
    json::Value out = json::Value::object();
    out["lists"] = std::move(lists);
    return out;
}

EngineResult<json::Value> define(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DEFINE, "missing name"));
    // A value that isn't a boolean counts as absent, which has to stay distinct from false: absent
    // leaves an existing definition's flag alone, while false clears it.
    const json::Value* flag = member(params, "continueAcrossStories");
    const bool has_across = flag && flag->is_boolean();
    const bool across = has_across && flag->get<bool>();
    const auto rename = str_param(params, "rename");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        auto& lists = d.settings.mut().lists;
        const auto found = std::ranges::find(lists, *name, &doc::NumberedList::name);
        if (found != lists.end()) {
            if (has_across) found->continueAcrossStories = across;
            if (rename) found->name = *rename;
        } else {
            // An unknown name makes a definition, under `rename` when that is given: {name: "A",
            // rename: "B"} with no "A" adds "B", continuing across stories by default.
            lists.push_back({.name = rename.value_or(*name), .continueAcrossStories = has_across ? across : true});
        }
        return lists_value(d);
    });
}

EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DELETE, "missing name"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // A name that no definition holds removes nothing and still succeeds.
        std::erase_if(d.settings.mut().lists, [&](const doc::NumberedList& l) { return l.name == *name; });
        return lists_value(d);
    });
}

}  // namespace

Rows specs() {
    return {
        {.id = DEFINE,
         .label = "Define Lists…",
         .menu = {"Type", "Bulleted and Numbered Lists"},
         .params = "{name: text, continueAcrossStories?: true, rename?: text} — paragraphs join it with type.para "
                   "{listType: numbers, listName}",
         .enabled = has_doc,
         .run = define,
         .logged = true,
         .edits = true},
        {.id = DELETE,
         .label = "Delete List",
         .params = "{name: text}",
         .enabled = has_doc,
         .run = delete_,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::lists
