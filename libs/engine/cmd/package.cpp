// Handing a document on: packaging it with its placed files and the font files that draw its
// text into one new folder, and copying placed files to a folder the document then links to.
//
// Nothing is ever overwritten: a package goes into a new or empty folder, every copy is created
// exclusively (never through a symbolic link), and a package that fails half-way removes what it
// wrote. Names are used as given, never passed through a shell.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/composed.h"
#include "doc/document.h"
#include "engine/cmd/export.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/cmd/interchange.h"
#include "engine/cmd/links.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "format/package.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::package {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PACKAGE = "file.package";
constexpr std::string_view COPY_TO = "links.copyTo";

std::string text_of(const fs::path& p) { return json::utf8::repair_subparts(p.native()); }

// A placed file's bytes: the linked file when it is there, the document's own copy for an
// embedded graphic; none when the link is broken.
std::optional<std::vector<std::uint8_t>> placed_bytes(const doc::Asset& asset) {
    if (!asset.link) {
        if (!asset.bytes) return std::nullopt;
        return *asset.bytes;
    }
    auto read = format::read_file(*asset.link, file::MAX_SOURCE_BYTES);
    if (!read) return std::nullopt;
    return std::move(*read);
}

// The file name of a placed file's copy: the last part of the asset's name, which comes from the
// document and may hold a path ("../x.png" is written as "x.png" inside the folder).
std::string copy_name(const doc::Asset& asset) { return links::plain_name(asset.name).value_or("image"); }

// `asset` linked to `path` from now on.
void link_to(doc::Document& d, doc::AssetId id, const std::string& path) {
    const auto found = d.assets.find(id);
    if (found == d.assets.end() || !found->second) return;
    auto asset = std::make_shared<doc::Asset>(*found->second);
    asset->link = path;
    d.assets.insert_or_assign(doc::AssetId(found->first), std::move(asset));
}

// Every face that draws a glyph of the composed story, its tables' cells and its footnotes.
void faces_of(const compose::ComposedStory& story, std::set<const fonts::FontFace*>& out) {
    for (const compose::FrameText& frame : story.frames) {
        for (const compose::Line& line : frame.lines)
            for (const compose::PlacedGlyph& g : line.glyphs)
                if (g.face.get()) out.insert(g.face.get());
        for (const compose::TableFrag& table : frame.tables)
            for (const compose::PlacedCell& cell : table.cells)
                if (cell.composed) faces_of(*cell.composed, out);
        for (const compose::PlacedNote& note : frame.notes)
            if (note.composed) faces_of(*note.composed, out);
    }
}

// A file name for the document inside the package: its title without characters a file name
// cannot hold, and without its extension.
std::string document_stem(const DocState& state) {
    std::string stem = state.title();
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    std::ranges::replace(stem, '/', '-');
    std::erase(stem, '\0');
    if (stem.empty() || stem == "." || stem == "..") stem = "Document";
    return stem;
}

// The files a package wrote, removed again unless it finishes.
class Written {
public:
    explicit Written(fs::path dir, bool made) : dir_(std::move(dir)), made_(made) {}
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;
    ~Written() {
        if (done_) return;
        std::error_code ec;
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) fs::remove(dir_ / *it, ec);
        for (const char* sub : {"Links", "Document Fonts"}) fs::remove(dir_ / sub, ec);  // only when empty
        if (made_) fs::remove(dir_, ec);
    }
    // A file that a copy reused (the same bytes under the same name) is listed once.
    void add(const fs::path& file) {
        fs::path relative = file.lexically_relative(dir_);
        if (std::ranges::find(files_, relative) == files_.end()) files_.push_back(std::move(relative));
    }
    json::Value list() const {
        json::Value out = json::Value::array();
        for (const fs::path& f : files_) out.push_back(text_of(f));
        return out;
    }
    std::size_t size() const { return files_.size(); }
    void keep() { done_ = true; }

private:
    fs::path dir_;
    bool made_;
    bool done_ = false;
    std::vector<fs::path> files_;
};

// Makes `dir` (with its parents) or takes it when it is an empty folder; whether it was made.
EngineResult<bool> fresh_folder(const fs::path& dir) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (fs::exists(st)) {
        if (!fs::is_directory(st)) return std::unexpected(bad(PACKAGE, said("{}: not a folder", text_of(dir))));
        if (!fs::is_empty(dir, ec) || ec)
            return std::unexpected(bad(PACKAGE, said("{}: the folder is not empty", text_of(dir))));
        return false;
    }
    if (!fs::create_directories(dir, ec) || ec)
        return std::unexpected(
            EngineError::doc(said("{}: {}", text_of(dir), SystemText{ec ? ec.message() : "cannot create"})));
    return true;
}

// Writes a new file that must not exist yet.
EngineResult<void> write_new(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec)))
        return std::unexpected(EngineError::doc(said("{}: already exists", text_of(path))));
    return export_::write_file(path.string(), bytes);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

EngineResult<json::Value> package(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::optional<std::string> dir_text = str_param(params, "dir");
    if (!dir_text || dir_text->empty()) return std::unexpected(bad(PACKAGE, "missing `dir`"));
    const bool with_idml = bool_or(params, "idml", true);
    const bool with_pdf = bool_or(params, "pdf", false);
    const std::string instructions = text_param(params, "instructions");

    const fs::path dir = fs::absolute(fs::path(*dir_text));
    auto made = fresh_folder(dir);
    if (!made) return std::unexpected(made.error());
    Written written(dir, *made);
    const DocPtr snapshot = state->doc;
    const std::string stem = document_stem(*state);
    // What was left out, told in the report and, with its template, beside it.
    std::vector<Said> notes;

    for (const char* sub : {"Links", "Document Fonts"}) {
        std::error_code ec;
        if (!fs::create_directory(dir / sub, ec) || ec)
            return std::unexpected(
                EngineError::doc(said("{}: {}", text_of(dir / sub), SystemText{ec ? ec.message() : "exists"})));
    }

    // Placed files into Links/, the package's document linked to them.
    doc::Document copy = snapshot->clone();
    std::size_t links = 0;
    for (const auto& [id, asset] : snapshot->assets) {
        if (!asset || !asset->link) continue;
        const auto bytes = placed_bytes(*asset);
        if (!bytes) {
            notes.push_back(said("Missing link (not copied): {}", json::utf8::repair_subparts(asset->name)));
            continue;
        }
        auto path = links::write_copy(dir / "Links", copy_name(*asset), *bytes);
        if (!path) return std::unexpected(path.error());
        written.add(fs::path(*path));
        // Relative to the package's document, so the folder opens wherever it is moved.
        link_to(copy, id, (fs::path("Links") / fs::path(*path).filename()).string());
        ++links;
    }

    // The font files behind every glyph set, fallback faces included; compiled-in faces have no
    // file, and a face whose licence restricts embedding stays out.
    std::unique_ptr<compose::Cache> own;
    const compose::Cache& cache = export_::session_cache(session, own);
    std::set<const fonts::FontFace*> faces;
    for (const auto& [id, story] : snapshot->stories)
        if (story)
            if (const auto composed = cache.get(*snapshot, id)) faces_of(*composed, faces);
    std::map<fs::path, const fonts::FontFace*> files;
    std::set<std::string> withheld;
    for (const fonts::FontFace* face : faces) {
        if (face->source.path.empty()) continue;
        if (face->restricted_licence()) withheld.insert(fmt::format("{} {}", face->family, face->style));
        else files.emplace(face->source.path, face);
    }
    std::size_t fonts_copied = 0;
    for (const auto& [path, face] : files) {
        const std::string name = links::plain_name(path.native()).value_or("font");
        auto placed = links::write_copy(dir / "Document Fonts", name, face->data.bytes());
        if (!placed) return std::unexpected(placed.error());
        written.add(fs::path(*placed));
        ++fonts_copied;
    }
    for (const std::string& face : withheld)
        notes.push_back(said("Font not copied (its licence restricts it): {}", json::utf8::repair_subparts(face)));

    const fs::path document = dir / (stem + ".qdrl");
    if (session.hooks.refresh_relative_paths) session.hooks.refresh_relative_paths(copy, document);
    auto bytes = format::save(copy);
    if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
    if (auto w = write_new(document, *bytes); !w) return std::unexpected(w.error());
    written.add(document);

    // The exports write the session's document as it is; their files are new names in the folder.
    const auto export_copy = [&](const fs::path& path, auto exporter) -> EngineResult<void> {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path, ec)))
            return std::unexpected(EngineError::doc(said("{}: already exists", text_of(path))));
        auto exported = exporter(session, json::Value{{"path", path.string()}});
        if (!exported) return std::unexpected(exported.error());
        written.add(path);
        return {};
    };
    if (with_idml) {
        if (auto r = export_copy(dir / (stem + ".idml"), interchange::export_idml); !r) return std::unexpected(r.error());
    }
    if (with_pdf) {
        if (auto r = export_copy(dir / (stem + ".pdf"), export_::export_pdf); !r) return std::unexpected(r.error());
    }

    const fs::path readme = dir / "Instructions.txt";
    if (auto w = write_new(readme, bytes_of(instructions)); !w) return std::unexpected(w.error());
    written.add(readme);

    std::string report = fmt::format("Package report: {}\nFolder: {}\nDocument: {}.qdrl\nLinks copied: {}\n"
                                     "Font files copied: {}\n",
                                     state->title(), text_of(dir), stem, links, fonts_copied);
    if (with_idml) report += fmt::format("IDML: {}.idml\n", stem);
    if (with_pdf) report += fmt::format("PDF: {}.pdf\n", stem);
    json::Value warnings = json::Value::array();
    json::Value reasons = json::Value::array();
    for (const Said& note : notes) {
        report += note.text() + "\n";
        warnings.push_back(note.text());
        reasons.push_back(said_value(note));
    }
    json::Value answer{{"dir", text_of(dir)}, {"files", written.list()}, {"report", json::utf8::repair_subparts(report)}};
    // The notes again, one a line, for the interface to list them in its language.
    if (!notes.empty()) {
        answer["warnings"] = std::move(warnings);
        answer["warningReasons"] = std::move(reasons);
    }
    written.keep();
    return answer;
}

EngineResult<json::Value> copy_links(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::optional<std::string> dir = str_param(params, "dir");
    if (!dir || dir->empty()) return std::unexpected(bad(COPY_TO, "missing `dir`"));
    const doc::Document& d = *state->doc;

    std::vector<doc::AssetId> chosen;
    if (const json::Value* listed = member(params, "assets")) {
        if (!listed->is_array()) return std::unexpected(bad(COPY_TO, "`assets` must be a list of asset ids"));
        for (const std::uint64_t id : index_list(*listed)) {
            if (!d.assets.contains(doc::AssetId{id}))
                return std::unexpected(bad(COPY_TO, said("no graphic with id {}", id)));
            if (std::ranges::find(chosen, doc::AssetId{id}) == chosen.end()) chosen.push_back(doc::AssetId{id});
        }
    } else {
        for (const auto& [id, asset] : d.assets)
            if (asset && asset->link) chosen.push_back(id);
    }

    // Files first, then one edit relinking everything copied.
    std::vector<std::pair<doc::AssetId, std::string>> copies;
    json::Value missing = json::Value::array();
    for (const doc::AssetId id : chosen) {
        const doc::Asset& asset = *d.assets.at(id);
        const auto bytes = placed_bytes(asset);
        if (!bytes) {
            missing.push_back(json::utf8::repair_subparts(asset.name));
            continue;
        }
        auto path = links::write_copy(fs::path(*dir), copy_name(asset), *bytes);
        if (!path) return std::unexpected(path.error());
        copies.emplace_back(id, std::move(*path));
    }
    if (!copies.empty()) {
        auto relinked = session.edit([&](doc::Document& doc, doc::Selection&) -> EngineResult<json::Value> {
            for (const auto& [id, path] : copies) link_to(doc, id, path);
            return json::Value();
        });
        if (!relinked) return std::unexpected(relinked.error());
    }
    return json::Value{{"copied", copies.size()}, {"missing", std::move(missing)}};
}

}  // namespace brivane::engine::cmd::package
