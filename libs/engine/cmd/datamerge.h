#pragma once
// The data-merge commands: attaching, reading again and removing a document's data source,
// listing its fields, the merge options and the placeholders that bind fields to story text and
// frames; and the hooks that keep placeholders and source paths in step with edits, saving and
// opening.
//
// A document uses only the first of its sources; attaching replaces the list. Every command
// reads and checks its files and parameters before its one edit, so a failure changes nothing.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "doc/datamerge.h"
#include "doc/ids.h"
#include "engine/cmd/datamerge_parse.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Selection;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::datamerge {

// The largest data file read: 256 MiB.
inline constexpr std::uint64_t MAX_FILE_BYTES = 268435456;

// What a command names as its data.
struct TakenFile {
    std::string name;
    std::string bytes;
    std::optional<std::string> path;
};

// The warnings' English texts.
std::vector<std::string> texts_of(const std::vector<Said>& warnings);
// Sets `out`'s "warnings" to the texts and, when there are any, "warningReasons" beside them to
// their templates and values ({key, args}), which the interface translates before it fills them.
void put_warnings(json::Value& out, const std::vector<Said>& warnings);

// None for automatic; "comma", "tab" or "semicolon"; another string fails.
parse::Parsed<std::optional<doc::Delimiter>> delim_param(const json::Value& params);
// The bytes of a regular file of at most 256 MiB; why not, with the file's path a value.
std::expected<std::string, Said> read_path(const std::string& path);
// "path" (not empty), else "bytes" or "base64" with "name".
std::expected<TakenFile, Said> take_file(const json::Value& params);
// Workbooks by their extension, everything else as delimited text.
parse::Parsed<parse::Table> parse_file(std::string_view bytes, std::string_view name,
                                       std::optional<doc::Delimiter> delimiter, std::optional<std::string> sheet);
// The table of "rows", "csv" or a file, with the folder of the file when it came from a path.
struct Inline {
    parse::Table table;
    std::optional<std::string> folder;
};
parse::Parsed<Inline> load_inline(const json::Value& params);

// ---- options

// Lays the keys present in `params` over `options`.
std::expected<void, Said> apply_options(doc::MergeOptions& options, const json::Value& params);
std::expected<void, Said> validate(const doc::MergeOptions& options);

// ---- placeholders

// The decision and the change of `data.placeholder.add` on `document`; gives {"id"}. A text
// placeholder put in at the text selection moves the selection past it, so that what is typed
// next follows the field.
parse::Parsed<json::Value> add_placeholder(doc::Document& document, doc::Selection& selection,
                                           const json::Value& params, const std::string& field);
// `x + delta`, kept within 0 and the largest offset.
std::uint64_t moved_by(std::uint64_t x, std::int64_t delta);
// Moves placeholder and hyperlink text anchors of `story` starting at or after `at` by `delta`.
void shift_after(doc::Document& document, doc::StoryId story, std::uint64_t at, std::int64_t delta);
// Keeps, moves onto their text or drops the placeholders after an edit.
void sync_placeholders(doc::Document& document);

// ---- path hooks

void refresh_relative_paths(doc::Document& document, const std::filesystem::path& saved_to);
void resolve_sources_on_open(doc::Document& document, const std::optional<std::filesystem::path>& opened_from);
// Records the first source's status after a merge, without an undo step.
void remember_source_status(Session& session, doc::SourceStatus status);

}  // namespace brivane::engine::cmd::datamerge
