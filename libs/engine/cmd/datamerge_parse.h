#pragma once
// Reading data-merge sources into field tables: delimited text (comma, tab or semicolon, UTF-8
// only), worksheet rows and inline JSON rows; and the small helpers the data-merge commands use
// around a source: record selection, record numbers, file fingerprints and status, extensions,
// relative paths and the candidate files of an image named in a cell.
//
// Bad input gets a message (a template and its values) and no partial table. Reading is bounded: at most 200 fields
// and 100,000 data rows, and an over-long data line keeps at most one field past the header
// while it is scanned. Paths follow one set of rules throughout: repeated separators collapse,
// "." components and trailing separators are dropped, ".." stays a component and nothing is
// resolved against the file system.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/datamerge.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::engine::cmd::datamerge::parse {

inline constexpr std::size_t MAX_FIELDS = 200;
inline constexpr std::size_t MAX_ROWS = 100000;

template <class T>
using Parsed = std::expected<T, Said>;

// The warnings reading a source gives, by their templates.
inline constexpr std::string_view CELLS_PAST_HEADER = "Row {} has cells past the header. Those cells were ignored.";
inline constexpr std::string_view EXTRA_FIELD = "Row {} has an extra field \"{}\". It was ignored.";

// A source's warning as the document keeps it, a text, told again by its template and values
// when reading gave it, so that it can be said in the interface's language after a save and a
// reopen too; any other text is the whole sentence it is.
Said stored_warning(std::string_view text);

// The fields, rows and warnings of a source as read. Every row holds one text per field.
struct Table {
    std::vector<doc::DataField> fields;
    std::vector<std::vector<std::string>> rows;
    // Each a template and its values, so that the interface can say it in its language.
    std::vector<Said> warnings;
    doc::Delimiter delimiter = doc::Delimiter::Comma;
    bool operator==(const Table&) const = default;
};

// One record as read, before the header applies: its field texts and the 1-based line (or
// worksheet row) on which it starts.
struct RawRow {
    std::vector<std::string> fields;
    std::uint64_t line = 0;
    bool operator==(const RawRow&) const = default;
};

// Delimited text; `name` (a file name or path) chooses the delimiter by its extension when none
// is given, and names the source in messages.
Parsed<Table> table_from_bytes(std::string_view bytes, std::string_view name,
                               std::optional<doc::Delimiter> delimiter = std::nullopt);
// The records read, header first; the delimiter is left for the caller to set.
Parsed<Table> table_from_raw(std::vector<RawRow> records);
// Worksheet rows, header first.
Parsed<Table> table_from_grid(std::vector<std::vector<std::string>> rows, doc::Delimiter delimiter);
// The elements of a JSON array, each an object of cells.
Parsed<Table> table_from_objects(std::span<const json::Value> elements);

// A header cell: its field name and kind ("@name" image, "#name" QR code, an apostrophe first
// escaping either).
Parsed<doc::DataField> classify_header(std::string_view cell);

// The 0-based rows a merge takes from `rows` data rows.
Parsed<std::vector<std::uint32_t>> select_records(std::size_t rows, std::string_view mode, std::uint32_t one,
                                                  std::string_view range, std::optional<std::uint32_t> limit);
// Digits with at most one leading "+", at most 4294967295.
Parsed<std::uint32_t> parse_record_no(std::string_view text);

// The files an image cell may name, in the order to try them; none for an empty cell or a web
// address.
std::vector<std::string> image_candidates(std::string_view cell, const std::optional<std::string>& first,
                                          const std::optional<std::string>& second);

// Size and modification time (symbolic links followed); none when the metadata cannot be read.
std::optional<doc::Fingerprint> fingerprint_of(const std::filesystem::path& path);
doc::SourceStatus status_of(const std::filesystem::path& path, const std::optional<doc::Fingerprint>& stored);

// ---- path helpers

// The components of a path: "/" first for an absolute one, then its names and ".."s.
std::vector<std::string_view> components(std::string_view path);
// Whether two paths have the same components.
bool same_path(std::string_view a, std::string_view b);
// The final component when it is a name (not "/", "." or ".."); empty otherwise.
std::string_view file_name(std::string_view path);
// The lower-cased extension of the final name; empty when there is none (".csv" has none).
std::string extension(std::string_view path);
// `target` relative to the folder `base`, by components alone.
std::string relative_between(std::string_view base, std::string_view target);
// The folder holding the final component; none for "", "/" or a bare name.
std::optional<std::string> parent_dir(std::string_view path);
// `rest` appended to `folder`; an absolute `rest` stands alone.
std::string join(std::string_view folder, std::string_view rest);

}  // namespace brivane::engine::cmd::datamerge::parse
