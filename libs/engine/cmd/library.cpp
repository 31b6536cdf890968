// The object library and the content conveyor: their files and commands.

#include "engine/cmd/library.h"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "engine/cmd/file.h"
#include "engine/cmd/inspect.h"
#include "engine/session.h"
#include "format/package.h"
#include "json/record.h"

namespace brivane::engine::cmd::library {

namespace library_cmd {

constexpr std::string_view OPEN = "library.open";
constexpr std::string_view ADD = "library.add";
constexpr std::string_view PLACE = "library.place";
constexpr std::string_view REMOVE = "library.remove";
constexpr std::string_view CONVEYOR_PLACE = "conveyor.place";

// The member "index" when it is a JSON integer that is not negative: a float, a negative number
// or any other type counts as missing.
std::optional<std::uint64_t> index_of(const json::Value& params) {
    const json::Value* v = member(params, "index");
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

// The item index of `id`'s parameters, checked against the open library.
EngineResult<std::size_t> item_index(const Library& lib, const json::Value& params, std::string_view id) {
    const auto index = index_of(params);
    if (!index) return std::unexpected(bad(id, "`index` required"));
    if (*index >= lib.items.size()) return std::unexpected(bad(id, fmt::format("no item {}", *index)));
    return static_cast<std::size_t>(*index);
}

// The open library, or the refusal of the commands whose check does not ask for one.
EngineResult<Library*> open_library(Session& session, std::string_view id) {
    if (!session.library) return std::unexpected(bad(id, "no library open"));
    return &*session.library;
}

// The name a library item gets without one: "{n} objects" for several selected items, the one
// item's label or else its kind word, or nothing.
std::string default_name(const Session& session) {
    const DocState* state = session.active_state();
    if (!state) return {};
    const auto& items = state->selection.items;
    if (items.size() >= 2) return fmt::format("{} objects", items.size());
    if (items.empty()) return {};
    const doc::Item* item = state->doc->item(items.front());
    if (!item) return {};
    return item->label.empty() ? std::string(inspect::kind_word(*item)) : item->label;
}

EngineResult<json::Value> new_(Session& session, const json::Value& params) {
    Library lib;
    lib.path = str_param(params, "path");
    if (auto saved = lib.save(); !saved) return std::unexpected(saved.error());
    session.library = std::move(lib);
    return json::Value();
}

EngineResult<json::Value> open(Session& session, const json::Value& params) {
    std::optional<std::string> path;
    std::string text;
    if (auto given = str_param(params, "json")) {
        text = std::move(*given);
    } else if ((path = str_param(params, "path"))) {
        auto bytes = format::read_file(*path, MAX_LIBRARY_FILE_BYTES);
        if (!bytes) return std::unexpected(EngineError::doc(bytes.error().message()));
        text.assign(bytes->begin(), bytes->end());
    } else {
        return std::unexpected(bad(OPEN, "`path` or `json` required"));
    }
    auto lib = Library::parse(text);
    if (!lib) return std::unexpected(bad(OPEN, "not a library: " + lib.error().message()));
    lib->path = std::move(path);
    const std::size_t count = lib->items.size();
    session.library = std::move(*lib);
    return json::Value{{"items", count}};
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
    json::Value out = json::Value::array();
    if (!session.library) return out;
    std::uint64_t index = 0;
    for (const LibraryItem& item : session.library->items)
        out.push_back({{"description", item.description}, {"index", index++}, {"name", item.name}});
    return out;
}

EngineResult<json::Value> contents(Session& session, const json::Value&) {
    if (!session.library) return std::unexpected(bad("library.json", "no library open"));
    return json::Value{{"json", session.library->compact_text()}};
}

EngineResult<json::Value> add(Session& session, const json::Value& params) {
    auto lib = open_library(session, ADD);
    if (!lib) return std::unexpected(lib.error());
    auto bytes = file::snippet_bytes(session);
    if (!bytes) return std::unexpected(bytes.error());
    LibraryItem item{.name = str_param(params, "name").value_or(default_name(session)),
                     .description = str_param(params, "description").value_or(std::string()),
                     .snippet = file::base64_encode(*bytes)};
    (*lib)->add(std::move(item));
    const std::size_t index = (*lib)->items.size() - 1;
    // The item stays in memory whatever the save gives.
    if (auto saved = (*lib)->save(); !saved) return std::unexpected(saved.error());
    return json::Value{{"index", index}};
}

EngineResult<json::Value> place(Session& session, const json::Value& params) {
    auto lib = open_library(session, PLACE);
    if (!lib) return std::unexpected(lib.error());
    auto index = item_index(**lib, params, PLACE);
    if (!index) return std::unexpected(index.error());
    return file::snippet_place(session, with_param(params, "base64", (*lib)->items[*index].snippet));
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
    auto lib = open_library(session, REMOVE);
    if (!lib) return std::unexpected(lib.error());
    auto index = item_index(**lib, params, REMOVE);
    if (!index) return std::unexpected(index.error());
    (*lib)->remove(*index);
    if (auto saved = (*lib)->save(); !saved) return std::unexpected(saved.error());
    return json::Value();
}

EngineResult<json::Value> close(Session& session, const json::Value&) {
    session.library.reset();
    return json::Value();
}

// Each target alone becomes the selection while its snippet is built; the selection that was
// current comes back afterwards, also when a snippet fails part way (the entries collected
// before it stay).
EngineResult<json::Value> collect(Session& session, const json::Value& params) {
    auto ids = targets(session, params);
    if (!ids) return std::unexpected(ids.error());
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Selection before = state->selection;
    for (doc::ItemId id : *ids) {
        const doc::Item* item = state->doc->item(id);
        std::string name = item ? std::string(inspect::kind_word(*item)) : std::string();
        state->selection = doc::Selection{};
        state->selection.items = {id};
        auto bytes = file::snippet_bytes(session);
        if (!bytes) {
            state->selection = before;
            return std::unexpected(bytes.error());
        }
        session.conveyor.push_back({std::move(name), std::move(*bytes)});
    }
    state->selection = before;
    return json::Value{{"count", session.conveyor.size()}};
}

EngineResult<json::Value> conveyor_place(Session& session, const json::Value& params) {
    const std::uint64_t index = index_of(params).value_or(0);
    if (index >= session.conveyor.size()) return std::unexpected(bad(CONVEYOR_PLACE, "the conveyor is empty"));
    auto placed =
        file::snippet_place(session, with_param(params, "base64", file::base64_encode(session.conveyor[index].bytes)));
    if (!placed) return placed;
    const json::Value* keep = member(params, "keep");
    if (!(keep && keep->is_boolean() && keep->get<bool>()))
        session.conveyor.erase(session.conveyor.begin() + static_cast<std::ptrdiff_t>(index));
    return placed;
}

EngineResult<json::Value> conveyor_list(Session& session, const json::Value&) {
    json::Value out = json::Value::array();
    for (const ConveyorEntry& entry : session.conveyor) out.push_back(entry.name);
    return out;
}

EngineResult<json::Value> conveyor_clear(Session& session, const json::Value&) {
    session.conveyor.clear();
    return json::Value();
}

}  // namespace library_cmd

// ---- the library file

void Library::add(LibraryItem item) {
    const bool extend = cached_items == items.size();
    items.push_back(std::move(item));
    if (!extend) return;
    // The item's own pretty text, indented to its place in the list (a JSON string holds no raw
    // line break, so every line break of the text starts a new line of it).
    const std::string alone = json::to_file_text(items.back()).value_or(std::string());
    std::string indented = "    ";
    indented.reserve(alone.size() + 64);
    for (char c : alone) {
        indented += c;
        if (c == '\n') indented += "    ";
    }
    constexpr std::string_view EMPTY = "{\n  \"items\": []\n}", TAIL = "\n  ]\n}";
    if (items.size() == 1 && cached_text == EMPTY) {
        cached_text = "{\n  \"items\": [\n";
    } else if (cached_text.ends_with(TAIL)) {
        cached_text.resize(cached_text.size() - TAIL.size());
        cached_text += ",\n";
    } else {
        cached_items = SIZE_MAX;
        return;
    }
    cached_text += indented;
    cached_text += TAIL;
    cached_items = items.size();
}

void Library::remove(std::size_t index) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    cached_items = SIZE_MAX;
}

std::string Library::file_text() const {
    if (cached_items != items.size()) {
        // Only strings: the writer cannot fail.
        cached_text = json::to_file_text(*this).value_or(std::string());
        cached_items = items.size();
    }
    return cached_text;
}

std::string Library::compact_text() const {
    json::TextSink sink(json::TextSink::Style::compact);
    json::write_to(*this, sink);
    return std::move(sink).take_text();
}

EngineResult<Library> Library::parse(std::string_view text) {
    auto read = json::from_text_strict<Library>(text);
    if (!read) return std::unexpected(EngineError::doc(read.error().message()));
    return std::move(*read);
}

EngineResult<void> Library::save() const {
    if (!path) return {};
    file_text();
    const std::string& text = cached_text;
    if (auto written = format::write_file(*path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        !written)
        return std::unexpected(EngineError::doc(written.error().message()));
    return {};
}

std::optional<std::string> has_library(const Session& session) {
    if (session.library) return std::nullopt;
    return "no library open";
}

std::vector<CommandSpec> specs() {
    using namespace library_cmd;
    return {
        {.id = "library.new",
         .label = "New Library",
         .menu = {"File", "New"},
         .params = "{path?} — an empty Object Library (saved to `path` when given)",
         .enabled = always,
         .run = new_,
         .logged = true},
        {.id = OPEN,
         .label = "Open Library",
         .params = "{path | json} → {items}",
         .enabled = always,
         .run = open,
         .logged = true},
        {.id = "library.list",
         .label = "Library Items",
         .params = "{} → [{index, name, description}]",
         .enabled = has_library,
         .run = list},
        {.id = "library.json",
         .label = "Library Contents",
         .params = "{} → the library as JSON text (to save where there's no file system)",
         .enabled = has_library,
         .run = contents},
        {.id = ADD,
         .label = "Add Item",
         .params = "{name?, description?} — the selection → {index}",
         .enabled = has_selection,
         .run = add,
         .logged = true},
        {.id = PLACE,
         .label = "Place Item",
         .params = "{index, spread?, x?, y?} — at its original position unless x/y (top-left) are given",
         .enabled = has_doc,
         .run = place,
         .logged = true,
         .edits = true},
        {.id = REMOVE,
         .label = "Delete Item",
         .params = "{index}",
         .enabled = has_library,
         .run = remove,
         .logged = true},
        {.id = "conveyor.collect",
         .label = "Collect",
         .params = "{ids? (default: the selection)} — each object onto the Content Collector conveyor → {count}",
         .enabled = has_selection,
         .run = collect,
         .logged = true},
        {.id = CONVEYOR_PLACE,
         .label = "Place",
         .params = "{index? (0), spread?, x?, y?, keep?: bool (stay on the conveyor)} — the Content Placer: the "
                   "collected object at x/y (top-left)",
         .enabled = has_doc,
         .run = conveyor_place,
         .logged = true,
         .edits = true},
        {.id = "conveyor.list", .label = "Conveyor", .params = "{} → [name]", .enabled = always, .run = conveyor_list},
        {.id = "conveyor.clear",
         .label = "Clear Conveyor",
         .params = "{}",
         .enabled = always,
         .run = conveyor_clear,
         .logged = true},
        {.id = "library.close",
         .label = "Close Library",
         .params = "{}",
         .enabled = has_library,
         .run = close,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::library

namespace brivane::json {

template struct Codec<engine::cmd::library::LibraryItem>;
template struct Codec<engine::cmd::library::Library>;

}  // namespace brivane::json
