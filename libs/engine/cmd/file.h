#pragma once
// What other command families use of the document-file commands: file sources given as a path or
// as Base64, reading document bytes, the fonts beside a document, and snippets.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "format/base64.h"
#include "json/value.h"
#include "pkg/warning.h"

namespace brivane::engine {
class Session;
class FontScope;
}  // namespace brivane::engine

namespace brivane::engine::cmd::file {

using format::base64_decode;
using format::base64_encode;

// The largest file read as a source or a linked file: more than any text or image a page shows,
// and a bound on what one command holds in memory.
inline constexpr std::uint64_t MAX_SOURCE_BYTES = std::uint64_t{256} << 20;

struct Source {
    std::vector<std::uint8_t> bytes;
    std::string name;
    std::optional<std::filesystem::path> path;
};

// "base64" (decoded; "name" or "image") else "path" (read; the document error "{path}: {reason}"
// when it cannot be or is larger than 256 MiB), else the invalid-parameters error of `place`,
// "missing `path` or `base64`".
EngineResult<Source> read_source(const json::Value& params);

// Adds the image read as `source` (its content `bytes`, measured `width` × `height` pixels) to the
// document's graphics, linked to the file it came from when it has one; its new id. `page` is the
// zero-based page shown of a multi-page source.
doc::AssetId add_image_asset(doc::Document& d, const Source& source, doc::AssetBytes bytes, std::uint32_t width,
                             std::uint32_t height, std::uint32_t page = 0);

struct Read {
    doc::Document document;
    std::vector<std::string> warnings;
};
// Document file bytes (a package or bare JSON) as a checked document; the package reader's
// texts as document errors.
EngineResult<Read> from_bytes(std::span<const std::uint8_t> bytes);

struct FontReport {
    std::size_t faces = 0;
    std::vector<std::string> warnings;
    std::vector<pkg::Warning> reasons;  // the warnings as their templates, one for each
};
// `out` with the font warnings that have values given as their templates too, in
// "warningReasons" ({key, args} each), for the interface to translate.
void add_font_reasons(json::Value& out, const FontReport& report);
// Loads the fonts of the "Document Fonts" folder beside `path` into a new font scope, records it
// in the document and gives a handle that keeps the scope open while it is held (none when no
// font was loaded; a path without a parent folder loads nothing).
std::pair<std::shared_ptr<FontScope>, FontReport> load_document_fonts(doc::Document& document,
                                                                      const std::filesystem::path& path);

// A file that is open already is not read again: the document open from it is made active, and
// the answer of the opening commands is its index, {index, alreadyOpen: true, documentFonts: 0,
// warnings: []}. None when `path` is not open.
std::optional<json::Value> bring_forward(Session& session, const std::filesystem::path& path);

// The package bytes of the clipboard document of the active document's selection; the error of
// building it, or of writing it.
EngineResult<std::vector<std::uint8_t>> snippet_bytes(const Session& session);
// Places a snippet ("path" or "base64") on "spread" at "x", "y" as one edit; {"ids"}.
EngineResult<json::Value> snippet_place(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::file
