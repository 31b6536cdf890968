#pragma once
// The object library and the content conveyor: two stores of reusable page items, each entry
// the package bytes of the clipboard document of some selected items.
//
// The library is a list of named snippets kept in one JSON file that is rewritten after every
// change (the snippets as Base64 text); the conveyor is an unnamed list that lives in memory
// only, filled and emptied by the Content Collector and Content Placer tools.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cmd/spec.h"
#include "engine/error.h"
#include "json/fields.h"

namespace brivane::doc {
struct Item;
}
namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::library {

// The largest library file read: room for thousands of snippets, and a bound on one read.
inline constexpr std::uint64_t MAX_LIBRARY_FILE_BYTES = std::uint64_t{1} << 30;

struct LibraryItem {
    std::string name;
    std::string description;  // empty when none was given
    std::string snippet;      // Base64 of the snippet's package bytes, decoded only when placed

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<LibraryItem>("LibraryItem", BV_FIELD(LibraryItem, name, required),
                                         BV_FIELD(LibraryItem, description, required),
                                         BV_FIELD(LibraryItem, snippet, required));
    }
    bool operator==(const LibraryItem&) const = default;
};

struct Library {
    std::vector<LibraryItem> items;  // in the order they were added
    // Where the library is saved; none for one opened from JSON text or made without a path.
    // Never written into the file.
    std::optional<std::string> path;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Library>("Library", BV_FIELD(Library, items, required), BV_FIELD(Library, path, skip));
    }
    bool operator==(const Library& o) const { return items == o.items && path == o.path; }

    // Appends an item.
    void add(LibraryItem item);
    // Removes the item at `index` (in range).
    void remove(std::size_t index);

    // The file text: two-space indentation, members in declared order, no final newline.
    std::string file_text() const;
    // The same members with no whitespace at all.
    std::string compact_text() const;
    // A library file's text, without a path; the strict reader's message ("duplicate field
    // `{}`", "missing field `{}`", a type error naming "struct Library" or "struct LibraryItem"),
    // ending " at line {} column {}".
    static EngineResult<Library> parse(std::string_view text);
    // Nothing without a path; else replaces the file atomically (a failed save leaves the file
    // as it was): the document error "{path}: {reason}" when that fails. The snippets are written
    // from where they are held, so a save costs about one write of the file.
    EngineResult<void> save() const;
};

// One collected object on the conveyor.
struct ConveyorEntry {
    std::string name;                 // the item's kind word
    std::vector<std::uint8_t> bytes;  // the snippet's package bytes
};

// Availability: "no library open" without a library.
std::optional<std::string> has_library(const Session& session);

// The twelve rows, in table order.
std::vector<CommandSpec> specs();

}  // namespace brivane::engine::cmd::library

namespace brivane::json {

extern template struct Codec<engine::cmd::library::LibraryItem>;
extern template struct Codec<engine::cmd::library::Library>;

}  // namespace brivane::json
