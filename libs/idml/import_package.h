#pragma once
// The entry of IDML import: a package's bytes to a checked document, and the readers of linked
// files that the callers pass.
//
// The package is read under the zip bounds (entry count, sizes declared and inflated, the
// inflation ratio) and one XML node budget shared by the designmap and every part; only the
// mimetype, the designmap and the parts it names stay in memory. A package that passes a bound
// fails with that bound's text. Linked files are read only through the reader, which never
// resolves a relative path against the working directory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "idml/idml.h"
#include "pkg/xml_events.h"
#include "pkg/zip.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::idml::import_ {

// The caller's reader of linked files: a path (UTF-8) to the file's bytes, in the shared buffer
// an asset keeps, or nothing. Called only for placed images without embedded contents; may be
// called several times.
using LinkedFileReader =
    std::function<std::optional<std::shared_ptr<const std::vector<std::uint8_t>>>(std::string_view path)>;

// The document a package gives, or why it gives none; with `warnings`, what it could not keep
// as the package has it (groups flattened).
std::expected<doc::Document, IdmlError> import_idml_with(std::span<const std::uint8_t> bytes,
                                                         const LinkedFileReader& reader,
                                                         const pkg::Limits& zip_limits = {},
                                                         const pkg::xml::Limits& xml_limits = {},
                                                         std::vector<pkg::Warning>* warnings = nullptr);

// The most bytes a linked-file reader reads of one file.
inline constexpr std::uint64_t MAX_LINKED_FILE_BYTES = std::uint64_t{256} << 20;

// The whole regular file at `path`, at most MAX_LINKED_FILE_BYTES long; nothing for anything
// else (a folder, a device, a missing or larger file, a read failure).
std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> read_linked_file(const std::filesystem::path& path);

// Reads absolute paths only: without a package folder a relative path names nothing.
std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> default_reader(std::string_view path);

// Where the file a document or package at `document` links to as `link` is: the path itself
// (a relative one against the document's folder) when a regular file is there; else a file of
// the same name beside the document; else one in the "Links" folder beside it, as a package
// made for handing on holds it. Nothing when none is there; with an empty `document`, only an
// absolute path is looked at.
std::optional<std::filesystem::path> find_linked_file(std::string_view link, const std::filesystem::path& document);
// Reads the file `find_linked_file` finds for each path: the one reader of linked files for
// opening a document, an IDML package, and reverting either.
LinkedFileReader default_reader_beside(const std::filesystem::path& package);

}  // namespace brivane::idml::import_
