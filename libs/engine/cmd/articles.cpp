// The `article` family: named reading orders of page items for exports. Names compare byte for
// byte; the first article of a name is the one `add`, `remove` and `options` change, and
// `delete` removes every article of that name.

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::articles {

namespace {

using Result = EngineResult<json::Value>;

// "ids" when it is an array (possibly giving none), else the selected items.
std::vector<doc::ItemId> ids_or_selection(const DocState& state, const json::Value& params) {
    // A missing "ids" and one that is not an array are treated alike: both fall back to the
    // selection. An empty array is still an array, so it gives an empty list and the selection is
    // not consulted.
    const json::Value* ids = member(params, "ids");
    if (!ids || !ids->is_array()) return state.selection.items;
    std::vector<doc::ItemId> out;
    for (const std::uint64_t id : index_list(*ids)) out.push_back(doc::ItemId{id});
    return out;
}

// The identifiers that name an item of the document, in order, repeats kept.
std::vector<doc::ItemId> existing(const doc::Document& d, std::vector<doc::ItemId> ids) {
    // `ids` is the function's own copy, filtered in place. Unknown identifiers are dropped without
    // an error, so a caller that needs to report them has to compare the lists itself.
    std::erase_if(ids, [&](doc::ItemId id) { return d.item(id) == nullptr; });
    return ids;
}

// "name" as given, or the empty name.
std::string name_of(const json::Value& params) { return str_param(params, "name").value_or(std::string()); }

// Gives a pointer for changing the article in place, or null when no article has the name. The
// pointer goes into the document's own list, so it must not be kept across an insertion into that
// list or an erasure from it.
doc::Article* first_named(doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.articles, name, &doc::Article::name);
    if (it == d.articles.end()) return nullptr;
    // The position is carried over as an index because the iterator comes from the read-only
    // search, while the element is taken from what `mut()` returns. A name that is not found
    // returns before `mut()` is called.
    const auto at = static_cast<std::size_t>(it - d.articles.begin());
    return &d.articles.mut()[at];
}

EngineError no_article(std::string_view id, std::string_view name) { return bad(id, said("no article `{}`", name)); }

// Answers in the document's order, with an empty array when it has no articles. It reads the state
// directly and opens no edit.
Result list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const doc::Article& a : state->doc->articles) out.push_back(json::to_value(a));
    return out;
}

Result make(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "article.new";
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Kept as an optional, unlike `name_of`, because an absent name here means that one is made up
    // below.
    const std::optional<std::string> given = str_param(params, "name");
    // The selection is read before the edit begins; the edit works on this list and ignores the
    // selection it is handed.
    std::vector<doc::ItemId> ids = ids_or_selection(*state, params);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const auto taken = [&](std::string_view name) { return first_named(d, name) != nullptr; };
        std::string name;
        if (given) {
            // A given name that is taken is refused, not altered; only a made-up name steps on to
            // the next number.
            if (taken(*given)) return std::unexpected(bad(ID, said("an article named `{}` exists", *given)));
            name = *given;
        } else {
            // Counting starts at 1 every time, so gaps are filled: with "Article 1" and "Article
            // 3" present, k = 2 is free and the new one is "Article 2". The list is finite, so a
            // free number is always reached.
            for (std::size_t k = 1;; ++k) {
                name = fmt::format("Article {}", k);
                if (!taken(name)) break;
            }
        }
        // `name` is copied because the answer below still needs it, while `ids` is not used again
        // and can be moved. Repeats in `ids` stay, unlike in `add`, and an empty list still makes
        // an article.
        d.articles.push_back({.name = name, .items = existing(d, std::move(ids)), .export_ = true});
        return json::Value{{"name", name}};
    });
}

Result add(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "article.add";
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // A missing name becomes the empty one and goes through the same lookup, so it ends in the "no
    // article" refusal unless an article has an empty name.
    const std::string name = name_of(params);
    std::vector<doc::ItemId> ids = ids_or_selection(*state, params);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const std::vector<doc::ItemId> kept = existing(d, std::move(ids));
        doc::Article* article = first_named(d, name);
        if (!article) return std::unexpected(no_article(ID, name));
        // Each identifier is checked against the list as it grows, so repeats within the request
        // are caught too: adding 5, 8, 8 to [3, 5] gives [3, 5, 8]. Items already present keep
        // their place.
        for (const doc::ItemId id : kept)
            if (std::ranges::find(article->items, id) == article->items.end()) article->items.push_back(id);
        return json::Value();
    });
}

Result remove(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "article.remove";
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::string name = name_of(params);
    // Not passed through `existing`, so an identifier the article still holds can be taken out
    // even when the document has no such item.
    const std::vector<doc::ItemId> ids = ids_or_selection(*state, params);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        doc::Article* article = first_named(d, name);
        if (!article) return std::unexpected(no_article(ID, name));
        // Every occurrence goes: removing 4 from [4, 7, 4, 9] leaves [7, 9]. Identifiers the
        // article does not hold are ignored, and removing nothing still succeeds.
        std::erase_if(article->items, [&](doc::ItemId id) { return std::ranges::find(ids, id) != ids.end(); });
        return json::Value();
    });
}

Result options(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "article.options";
    const std::string name = name_of(params);
    const std::optional<std::string> to = str_param(params, "to");
    // `exported` and `order` are pointers obtained from `params` and are read inside the edit, so
    // `params` has to stay alive and unchanged until it has run.
    const json::Value* exported = member(params, "export");
    const json::Value* order = member(params, "order");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Looked up once, by the old name; the export flag, the order and the new name all go to
        // this same article.
        doc::Article* article = first_named(d, name);
        if (!article) return std::unexpected(no_article(ID, name));
        // A value of another type is passed over, not refused, and the other options still apply.
        if (exported && exported->is_boolean()) article->export_ = exported->get<bool>();
        if (order && order->is_array()) {
            // `rest` holds what the request has not named yet, in its present order. With items
            // [1, 2, 3, 4] and order [3, 9, 1], 9 is skipped, `items` becomes [3, 1], `rest`
            // shrinks to [2, 4], and the result is [3, 1, 2, 4].
            std::vector<doc::ItemId> rest = article->items;
            std::vector<doc::ItemId> items;
            for (const std::uint64_t n : index_list(*order)) {
                const doc::ItemId id{n};
                // Membership is tested against the article's own list, which stays untouched until
                // the new order is complete.
                if (std::ranges::find(article->items, id) == article->items.end()) continue;
                items.push_back(id);
                std::erase(rest, id);
            }
            items.insert(items.end(), rest.begin(), rest.end());
            article->items = std::move(items);
        }
        if (to) article->name = *to;
        return json::Value();
    });
}

Result remove_article(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "article.delete";
    const std::string name = name_of(params);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The erased count doubles as the existence test, so no separate lookup is needed: zero
        // means that no article had the name.
        if (std::erase_if(d.articles.mut(), [&](const doc::Article& a) { return a.name == name; }) == 0)
            return std::unexpected(no_article(ID, name));
        return json::Value();
    });
}

}  // namespace

// Each id here is spelled again as `ID` in the handler that reports errors under it, so the two
// must be changed together. `article.list` sets neither `logged` nor `edits`, as it changes
// nothing.
Rows specs() {
    return {
        {.id = "article.list",
         .label = "Articles",
         .params = "{} → [{name, items, export}]",
         .enabled = has_doc,
         .run = list},
        {.id = "article.new",
         .label = "New Article",
         .menu = {"Window", "Articles"},
         .params = "{name?: text, ids? (default: the selection)} → {name}",
         .enabled = has_doc,
         .run = make,
         .logged = true,
         .edits = true},
        {.id = "article.add",
         .label = "Add Selection to Article",
         .params = "{name: text, ids? (default: the selection)} — appended in order",
         .enabled = has_doc,
         .run = add,
         .logged = true,
         .edits = true},
        {.id = "article.remove",
         .label = "Remove from Article",
         .params = "{name: text, ids}",
         .enabled = has_doc,
         .run = remove,
         .logged = true,
         .edits = true},
        {.id = "article.options",
         .label = "Article Options",
         .params = "{name: text, to?: text (new name), export?: bool, order?: [ids] (reorder)}",
         .enabled = has_doc,
         .run = options,
         .logged = true,
         .edits = true},
        {.id = "article.delete",
         .label = "Delete Article",
         .params = "{name: text}",
         .enabled = has_doc,
         .run = remove_article,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::articles
