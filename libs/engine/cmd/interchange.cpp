// The interchange commands: IDML packages written from the document and opened as new documents.

#include "engine/cmd/interchange.h"

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/export.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/cmd/spec.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "idml/export.h"
#include "idml/import_package.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::interchange {

namespace fs = std::filesystem;
namespace im = idml::import_;

namespace {

// Texts for the user; font warnings may name files whose bytes are not UTF-8.
json::Value strings(const std::vector<std::string>& list) {
    json::Value out = json::Value::array();
    // The JSON library throws by default when it writes out a string that is not valid UTF-8, so
    // one odd file name would cost the whole reply.
    for (const auto& s : list) out.push_back(json::utf8::repair_subparts(s));
    return out;
}

// The reader of an opened package's links: the one that reverting uses too. Without a package
// path only absolute paths are read: nothing else names a place.
im::LinkedFileReader links_reader(const std::optional<fs::path>& package) {
    if (!package) return im::default_reader;
    // The path is that of the package file itself, not of its folder.
    return im::default_reader_beside(*package);
}

}  // namespace

bool is_idml_name(std::string_view name) { return json::utf8::ends_with_ascii_nocase(name, ".idml"); }

EngineResult<json::Value> export_idml(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const json::Value* embed = member(params, "embedImages");
    // The double negative makes a missing key, null or a value such as 0 still embed the images.
    const bool embed_images = !(embed && embed->is_boolean() && !embed->get<bool>());
    std::vector<std::string> warnings;
    auto bytes = idml::export_::export_idml_with(state->doc, embed_images, &warnings);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    json::Value out = json::Value::object();
    // The key is set just when there is something to tell, while open_idml gives a list even if it
    // is empty.
    if (!warnings.empty()) out["warnings"] = warnings;
    return export_::deliver(params, *bytes, std::move(out), export_::Inline::Base64);
}

EngineResult<json::Value> open_idml(Session& session, const json::Value& params) {
    // With "base64" given, `path` is not used to look for a document to bring forward. Otherwise
    // an answer from bring_forward is the reply, and nothing is read or imported.
    if (auto path = str_param(params, "path"); path && !member(params, "base64"))
        if (auto open = file::bring_forward(session, *path)) return std::move(*open);
    auto source = file::read_source(params);
    if (!source) return std::unexpected(source.error());
    std::vector<pkg::Warning> kept_otherwise;
    auto imported = im::import_idml_with(source->bytes, links_reader(source->path), {}, {}, &kept_otherwise);
    if (!imported) return std::unexpected(EngineError::doc(said_from(imported.error().reason())));
    doc::Document document = std::move(*imported);
    // An empty name counts as none and leaves the imported title.
    if (auto name = str_param(params, "name"); name && !name->empty()) document.title = *name;
    if (source->path) document.fileName = json::utf8::repair_subparts(source->path->filename().string());

    // The fonts beside the package are loaded before the document is laid out.
    file::FontReport report;
    std::shared_ptr<FontScope> scope;
    if (source->path) std::tie(scope, report) = file::load_document_fonts(document, *source->path);
    // The hook works on the document itself, so it must run before the next line moves the
    // document into its state.
    if (session.hooks.resolve_sources_on_open) session.hooks.resolve_sources_on_open(document, source->path);
    DocState state = DocState::new_(std::move(document), source->path);
    // The state must be complete, font scope included, before add_document takes it over.
    state.font_scope = std::move(scope);
    const std::size_t index = session.add_document(std::move(state));
    // The import's warnings come first, then those about fonts; strings() repairs both.
    std::vector<std::string> warnings;
    for (const pkg::Warning& w : kept_otherwise) warnings.push_back(w.text());
    warnings.insert(warnings.end(), report.warnings.begin(), report.warnings.end());
    json::Value out{{"index", index}, {"documentFonts", report.faces}, {"warnings", strings(warnings)}};
    file::add_font_reasons(out, report);
    return out;
}

// Does the import alone: the title, file name and fonts that open_idml sees to are left to the
// caller, and no import warnings are collected.
EngineResult<doc::Document> reimport(std::span<const std::uint8_t> bytes, const fs::path& path) {
    auto imported = im::import_idml_with(bytes, links_reader(path));
    if (!imported) return std::unexpected(EngineError::doc(said_from(imported.error().reason())));
    return std::move(*imported);
}

// Opening makes its own document, so it is enabled without one. Exporting needs one, and
// export_idml checks again because the header lets it be called directly, past the row.
Rows specs() {
    return {
        {.id = "file.exportIdml",
         .label = "Export IDML…",
         .params = "{path?: text, embedImages?: true} — writes an IDML package to `path`, or returns {base64} "
                   "without a path",
         .enabled = has_doc,
         .run = export_idml},
        {.id = "file.openIdml",
         .label = "Open IDML",
         .params = "{path: text | base64: text, name?: text} — opens an IDML package as a new document (linked "
                   "images are read next to the file or from its Links/ folder; the fonts in a `Document Fonts` "
                   "folder beside it load first) → {index, documentFonts, warnings}",
         .enabled = always,
         .run = open_idml,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::interchange
