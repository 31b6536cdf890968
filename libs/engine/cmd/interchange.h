#pragma once
// The interchange commands: exporting IDML packages, opening them as new documents, and the IDML branches of
// the document-file commands (opening and reverting a file whose name ends in ".idml").

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::interchange {

// Whether a file name ends in ".idml", ASCII case ignored.
bool is_idml_name(std::string_view name);

// `file.openIdml`: {"path" | "base64", "name"?} → {"index", "documentFonts", "warnings"}. Linked
// files are looked for at their path (a relative one against the package's folder), then by file
// name beside the package and in its "Links" folder; from "base64" alone only absolute paths are
// read. A package that cannot be imported opens nothing and gives the document error.
EngineResult<json::Value> open_idml(Session& session, const json::Value& params);

// `file.exportIdml`: {path?, embedImages?} → {bytes, path} with a path (written whole or not at
// all), else {bytes, base64}. Images are embedded unless `embedImages` is boolean false. A package
// the archive writer cannot finish is the document error and writes nothing.
EngineResult<json::Value> export_idml(Session& session, const json::Value& params);

// The document the bytes of the IDML file at `path` give, its links read as opening reads them
// (beside the file and in its Links/ folder too), for reverting; the import's failure as the
// document error.
EngineResult<doc::Document> reimport(std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

}  // namespace brivane::engine::cmd::interchange
