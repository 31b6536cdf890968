// The object library and the content conveyor: their files and commands.

#include "engine/cmd/library.h"

#include <climits>
#include <cstring>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "engine/cmd/file.h"
#include "engine/cmd/inspect.h"
#include "engine/said_value.h"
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
    if (*index >= lib.items.size()) return std::unexpected(bad(id, said("no item {}", *index)));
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
    std::string given;
    std::vector<std::uint8_t> bytes;
    std::string_view text;
    if (auto json = str_param(params, "json")) {
        given = std::move(*json);
        text = given;
    } else if ((path = str_param(params, "path"))) {
        auto read = format::read_file(*path, MAX_LIBRARY_FILE_BYTES);
        if (!read) return std::unexpected(EngineError::doc(said_from(read.error())));
        bytes = std::move(*read);
        text = {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    } else {
        return std::unexpected(bad(OPEN, "`path` or `json` required"));
    }
    auto lib = Library::parse(text);
    if (!lib) return std::unexpected(bad(OPEN, said("not a library: {}", lib.error().message())));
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

namespace library_cmd {

// Whether `s` goes into a JSON string as it is: printable ASCII without a quote or a backslash,
// as Base64 always is. Every snippet is checked on every save, so the check goes through blocks
// of wide vector compares (with AVX2 where the processor has it).
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
bool plain(std::string_view s) {
    using Bytes = signed char __attribute__((vector_size(32)));
    constexpr std::size_t BLOCK = 1024;
    std::size_t i = 0;
    for (; i + BLOCK <= s.size(); i += BLOCK) {
        Bytes any{};
        for (std::size_t k = 0; k < BLOCK; k += sizeof(Bytes)) {
            Bytes x;
            std::memcpy(&x, s.data() + i + k, sizeof x);
            // Signed bytes: those from 0x80 up are below 0x20 too.
            any |= (Bytes)((x < 0x20) | (x == 0x7F) | (x == '"') | (x == '\\'));
        }
        std::uint64_t words[sizeof(Bytes) / 8];
        std::memcpy(words, &any, sizeof words);
        std::uint64_t found = 0;
        for (const std::uint64_t w : words) found |= w;
        if (found) return false;
    }
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

// The pretty file text in pieces, a batch of items at a time: what lies between the snippets,
// and the snippets too small to be worth a piece of their own, is gathered in a buffer; each
// larger snippet that needs no escape is taken from its item as it is, checked just before it
// joins the batch. Each batch goes to the file in one system call: a few calls of some
// megabytes let the kernel hold the file in large blocks of memory (and write and drop it in
// few steps), where a call per item splits it at every call's edge; and a batch's snippets are
// still in the cache from their check when the kernel copies them.
class FileText {
public:
    explicit FileText(const Library& lib) : lib_(lib) {}

    // The text up to the end of the next batch of items (the whole text of an empty library);
    // nothing once all is given.
    std::span<const std::span<const std::uint8_t>> next() {
        frame_.clear();
        pieces_.clear();
        spans_.clear();
        if (done_) return {};
        const auto& items = lib_.items;
        if (items.empty()) {
            text("{\n  \"items\": []\n}");
            done_ = true;
        }
        std::size_t held = 0;  // bytes of the snippets held apart
        while (!done_ && frame_.size() + held < BATCH_BYTES && pieces_.size() < MAX_PIECES) {
            if (at_ == 0) text("{\n  \"items\": [");
            const LibraryItem& item = items[at_];
            text(at_ == 0 ? "\n    {\n      \"name\": " : ",\n    {\n      \"name\": ");
            quoted(item.name);
            text(",\n      \"description\": ");
            quoted(item.description);
            text(",\n      \"snippet\": ");
            if (item.snippet.size() < SMALL_SNIPPET) {
                quoted(item.snippet);
            } else if (plain(item.snippet)) {
                text("\"");
                pieces_.push_back({&item.snippet, 0, 0});
                held += item.snippet.size();
                text("\"");
            } else {
                quoted(item.snippet);
            }
            text("\n    }");
            if (++at_ == items.size()) {
                text("\n  ]\n}");
                done_ = true;
            }
        }
        for (const Piece& p : pieces_) {
            const std::string_view v = p.held ? std::string_view(*p.held) : std::string_view(frame_).substr(p.at, p.size);
            spans_.push_back({reinterpret_cast<const std::uint8_t*>(v.data()), v.size()});
        }
        return spans_;
    }

    std::string joined() {
        std::string out;
        for (auto pieces = next(); !pieces.empty(); pieces = next())
            for (const auto& p : pieces) out.append(reinterpret_cast<const char*>(p.data()), p.size());
        return out;
    }

private:
    // A snippet held by its item, or a stretch of the buffer.
    struct Piece {
        const std::string* held;
        std::size_t at, size;
    };
    void grow(std::size_t from) {
        if (!pieces_.empty() && !pieces_.back().held) pieces_.back().size += frame_.size() - from;
        else pieces_.push_back({nullptr, from, frame_.size() - from});
    }
    void text(std::string_view s) {
        const std::size_t from = frame_.size();
        frame_ += s;
        grow(from);
    }
    void quoted(std::string_view s) {
        const std::size_t from = frame_.size();
        json::append_quoted(frame_, s);
        grow(from);
    }

    // Snippets below this size are copied into the buffer. A batch ends once it holds this many
    // bytes, or when one more item (at most three pieces) could pass what one call takes.
    static constexpr std::size_t SMALL_SNIPPET = 2048;
    static constexpr std::size_t BATCH_BYTES = std::size_t{2} << 20;
    static constexpr std::size_t MAX_PIECES = IOV_MAX - 3;

    const Library& lib_;
    std::size_t at_ = 0;
    bool done_ = false;
    std::string frame_;
    std::vector<Piece> pieces_;
    std::vector<std::span<const std::uint8_t>> spans_;
};

// The library of a parsed file of the usual shape (an object holding only "items", each item an
// object of exactly its three strings), its strings moved out of the tree; none for any other
// shape, which the record reader judges (and names the fault of). The parser has refused text
// that is not UTF-8 already.
std::optional<Library> take(json::Value& tree) {
    static constexpr const char* KEYS[] = {"name", "description", "snippet"};
    if (!tree.is_object() || tree.size() != 1) return std::nullopt;
    const auto items = tree.find("items");
    if (items == tree.end() || !items->is_array()) return std::nullopt;
    for (const json::Value& v : *items) {
        if (!v.is_object() || v.size() != std::size(KEYS)) return std::nullopt;
        for (const char* key : KEYS)
            if (const auto m = v.find(key); m == v.end() || !m->is_string()) return std::nullopt;
    }
    Library lib;
    lib.items.reserve(items->size());
    for (json::Value& v : *items) {
        const auto take_string = [&](const char* key) { return std::move(v.find(key)->get_ref<std::string&>()); };
        lib.items.push_back({take_string(KEYS[0]), take_string(KEYS[1]), take_string(KEYS[2])});
    }
    return lib;
}

}  // namespace library_cmd

void Library::add(LibraryItem item) { items.push_back(std::move(item)); }

void Library::remove(std::size_t index) { items.erase(items.begin() + static_cast<std::ptrdiff_t>(index)); }

std::string Library::file_text() const { return library_cmd::FileText(*this).joined(); }

std::string Library::compact_text() const {
    json::TextSink sink(json::TextSink::Style::compact);
    json::write_to(*this, sink);
    return std::move(sink).take_text();
}

EngineResult<Library> Library::parse(std::string_view text) {
    auto tree = json::parse_strict(text);
    if (!tree) return std::unexpected(EngineError::doc(tree.error().message()));
    if (auto lib = library_cmd::take(*tree)) return std::move(*lib);
    auto read = json::from_text_strict<Library>(text);
    if (!read) return std::unexpected(EngineError::doc(read.error().message()));
    return std::move(*read);
}

EngineResult<void> Library::save() const {
    if (!path) return {};
    library_cmd::FileText text(*this);
    if (auto written = format::write_file_pieces(*path, [&] { return text.next(); }); !written)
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
         .params = "{path?: text} — an empty Object Library (saved to `path` when given)",
         .enabled = always,
         .run = new_,
         .logged = true},
        {.id = OPEN,
         .label = "Open Library",
         .params = "{path: text | json: text} → {items}",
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
         .params = "{name?: text, description?: text} — the selection → {index}",
         .enabled = has_selection,
         .run = add,
         .logged = true},
        {.id = PLACE,
         .label = "Place Item",
         .params = "{index: index, spread?: n|{kind,index}, x?: number, y?: number} — at its original position unless x/y "
                   "(top-left) are given",
         .enabled = has_doc,
         .run = place,
         .logged = true,
         .edits = true},
        {.id = REMOVE,
         .label = "Delete Item",
         .params = "{index: index}",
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
         .params = "{index? (0), spread?: n|{kind,index}, x?: number, y?: number, keep?: bool (stay on the "
                   "conveyor)} — the Content Placer: the collected object at x/y (top-left)",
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
