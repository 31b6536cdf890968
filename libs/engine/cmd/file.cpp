// The document-file commands: new, open, save, revert, close and activate documents, crash
// recovery, serialising, and snippets.

#include "engine/cmd/file.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/attrs/lang.h"
#include "doc/item/item.h"
#include "doc/resources.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/edit.h"
#include "engine/cmd/families.h"
#include "engine/cmd/interchange.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/links.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/cmd/place_text.h"
#include "engine/doc_lock.h"
#include "engine/recovery.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "format/package.h"
#include "geom/shapes.h"
#include "idml/import_package.h"
#include "images/images.h"
#include "json/record.h"
#include "json/utf8.h"
#include "render/pdf_pages.h"
#include "render/placed.h"
#include "textimport/import.h"

namespace brivane::engine::cmd::file {

namespace fs = std::filesystem;

namespace {

// The most pages a new document gets.
constexpr std::uint64_t MAX_NEW_PAGES = 9999;

// Texts for the user; those that name files found on disk (fonts beside a document) may carry
// bytes that are not UTF-8, which become U+FFFD.
json::Value strings(const std::vector<std::string>& list) {
    // The entries keep their order and number, so an empty list gives an empty array and not null.
    json::Value out = json::Value::array();
    for (const auto& s : list) out.push_back(json::utf8::repair_subparts(s));
    return out;
}

}  // namespace

// Turns the `base64` or `path` of a command into bytes, a name and, for a file on disk, its path.
// The name matters later: `place` decides by it whether the source is media or text. The path
// matters to `add_image_asset`, which links the asset to it.
EngineResult<Source> read_source(const json::Value& params) {
    // Inline bytes are looked at first, so `path` is ignored when both are given. Their source
    // carries no path, and without `name` it is called "image", a name with no ending to tell the
    // kind by.
    if (auto text = str_param(params, "base64"))
        return Source{base64_decode(*text), str_param(params, "name").value_or("image"), std::nullopt};
    if (auto path = str_param(params, "path")) {
        auto bytes = format::read_file(*path, MAX_SOURCE_BYTES);
        if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
        // The plain name falls back to the whole path, repaired to UTF-8, so the source has a name
        // to show in messages even when no plain one can be had.
        std::string name = links::plain_name(*path).value_or(json::utf8::repair_subparts(*path));
        return Source{std::move(*bytes), std::move(name), fs::path(*path)};
    }
    return std::unexpected(bad("place", "missing `path` or `base64`"));
}

// Adds the asset to `d` and gives its id. It changes the document directly, so callers run it
// inside `session.edit`; `place_load` and `place_graphic_file` both do. The sizes are taken as
// given: the callers refuse empty images before they get here.
doc::AssetId add_image_asset(doc::Document& d, const Source& source, doc::AssetBytes bytes, std::uint32_t width,
                             std::uint32_t height, std::uint32_t page) {
    doc::Asset asset;
    // Ids come from the document's one counter, raised before use: with `nextId` at 41 the asset
    // is 42 and the counter stays at 42. `new_graphic_frame` draws from the same counter, so the
    // asset and its frame get different numbers.
    asset.id = doc::AssetId{++d.nextId};
    asset.name = source.name;
    // The type is read from the bytes themselves and not from the name. Null bytes are allowed and
    // leave the type empty.
    asset.mime = bytes ? std::string(images::mime(*bytes)) : std::string();
    if (source.path) asset.link = source.path->string();
    asset.bytes = std::move(bytes);
    asset.pixels = std::array<std::uint32_t, 2>{width, height};
    asset.page = page;
    // The id is copied out first because the asset is moved into the map on the next line.
    const doc::AssetId id = asset.id;
    d.assets[id] = doc::make_shared_part<doc::Asset>(std::move(asset));
    return id;
}

// Parses a native document from memory. The reader's error becomes a document error, and its
// warnings travel beside the document for the caller to report. Opening, reverting and placing
// snippets all come through here, so they accept the same format.
EngineResult<Read> from_bytes(std::span<const std::uint8_t> bytes) {
    auto opened = format::from_bytes(bytes);
    if (!opened) return std::unexpected(EngineError::doc(said_from(opened.error())));
    return Read{std::move(opened->document), std::move(opened->warnings)};
}

namespace {

// The fonts beside a document path, before the document is read.
std::pair<std::shared_ptr<FontScope>, FontReport> open_font_scope(const fs::path& path) {
    const fs::path folder = path.parent_path();
    // A bare file name such as "report" has no parent folder, and a path ending in a slash has no
    // file name. Both give a null scope and an empty report, with no look at the disk.
    if (folder.empty() || !path.has_filename()) return {};
    fonts::DocumentFonts loaded = fonts::FontDb::global().load_document_fonts(folder / "Document Fonts");
    FontReport report{loaded.face_count, std::move(loaded.warnings), std::move(loaded.reasons)};
    // A scope of 0 stands for none. The report is still handed back, so that warnings met while
    // loading reach the user.
    if (loaded.scope == 0) return {nullptr, std::move(report)};
    // A scope that was opened but holds no face is closed here by hand, since no `FontScope` is
    // made to own it.
    if (loaded.face_count == 0) {
        FontScope::close_in_font_db(loaded.scope);
        return {nullptr, std::move(report)};
    }
    return {std::make_shared<FontScope>(loaded.scope), std::move(report)};
}

}  // namespace

// Adds the font warnings that carry values to `out` as "warningReasons". Warnings without
// arguments are left out, so this list can be shorter than "warnings" and the two must not be
// matched by position.
void add_font_reasons(json::Value& out, const FontReport& report) {
    json::Value list = json::Value::array();
    for (const pkg::Warning& w : report.reasons)
        if (!w.args.empty()) list.push_back(said_value(said_from(w)));
    // The key is set only when there is something in it; readers of the answer have to allow for
    // its absence.
    if (!list.empty()) out["warningReasons"] = std::move(list);
}

// Loads the fonts beside `path` and ties `document` to them. The document holds just the scope's
// number; the shared pointer that owns the scope is returned, and the caller has to keep it for as
// long as the document uses those fonts.
std::pair<std::shared_ptr<FontScope>, FontReport> load_document_fonts(doc::Document& document, const fs::path& path) {
    auto loaded = open_font_scope(path);
    // Without fonts the number is set to 0, which also clears one the document held before.
    document.fontScope = loaded.first ? loaded.first->scope() : 0;
    return loaded;
}

// ---- new

namespace {

// Reads a finite number, whole or not. A missing key, another type, an infinity or a NaN all give
// none, which the callers here treat as "not given", so a default stays in force and no error is
// raised.
std::optional<double> number(const json::Value& params, std::string_view key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// Builds the settings in layers: the defaults, then the preset, then each parameter that is
// present. The checks that need the final sizes come after that, and the session is touched last,
// so a refused call leaves no trace in it.
EngineResult<json::Value> new_document(Session& session, const json::Value& params) {
    constexpr std::string_view id = "file.new";
    doc::NewDocument nd;
    // The preset replaces the settings whole, so it has to be read before the single parameters;
    // read later, it would wipe out a width or a margin given beside it.
    if (auto preset = str_param(params, "preset")) {
        auto from = doc::NewDocument::from_preset(*preset);
        if (!from) return std::unexpected(bad(id, said("unknown preset `{}`", *preset)));
        nd = std::move(*from);
    }
    // The sides are within what a page takes already (the check before every command).
    for (auto [key, target] : {std::pair{"width", &nd.width}, std::pair{"height", &nd.height}})
        if (auto v = number(params, key)) *target = *v;
    // 0 pages is one, past the most a document holds is that most; the answer says so. The
    // columns are within their range already (the check before every command).
    if (auto pages = id_param(params, "pages")) nd.pages = std::clamp<std::uint64_t>(*pages, 1, MAX_NEW_PAGES);
    // The value already in `nd` is the fallback, so leaving the parameter out keeps the preset's
    // choice.
    nd.facingPages = bool_or(params, "facingPages", nd.facingPages);
    if (auto columns = id_param(params, "columns"))
        nd.columns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*columns, 1, MAX_PAGE_COLUMNS));
    // A negative gutter is passed over without an error and the earlier value stays; the bleed
    // below is treated the same way.
    if (auto gutter = number(params, "gutter"); gutter && *gutter >= 0) nd.gutter = *gutter;
    if (params.is_object())
        if (auto m = params.find("margins"); m != params.end() && m->is_object()) {
            // Each side is set by itself: margins of {top: 20} change the top and leave the other
            // three as the preset or the defaults have them.
            for (auto [key, target] :
                 {std::pair{"top", &nd.margins.top}, std::pair{"bottom", &nd.margins.bottom},
                  std::pair{"inside", &nd.margins.inside}, std::pair{"outside", &nd.margins.outside}})
                if (auto v = number(*m, key)) *target = *v;
        }
    // One number serves all four sides of the bleed.
    if (auto bleed = number(params, "bleed"); bleed && *bleed >= 0) nd.bleed = {*bleed, *bleed, *bleed, *bleed};
    nd.primaryTextFrame = bool_or(params, "primaryTextFrame", nd.primaryTextFrame);
    if (params.is_object())
        if (auto u = params.find("units"); u != params.end() && !u->is_null()) {
            // An unknown unit is an error, unlike an unusable number above, while null counts as
            // not given.
            auto unit = json::from_value<geom::Unit>(*u);
            if (!unit) return std::unexpected(bad(id, said("`{}`: {}", "units", unit.error().message())));
            nd.units = *unit;
        }
    // The text's language, which the texts the program writes into the document follow.
    if (auto language = str_param(params, "language"); language && !json::utf8::trim(*language).empty()) {
        // Blank text was taken as not given just above. What remains must be a language the
        // program knows, and it is stored trimmed.
        if (!doc::language_tag(*language))
            return std::unexpected(bad(id, said("unknown language `{}`", *language)));
        nd.language = std::string(json::utf8::trim(*language));
    }
    // Margins that leave no room on the page are refused, as Margins and Columns refuses them;
    // said of the margins when they were given, else of the side too short for them.
    const bool given = params.is_object() && params.contains("margins");
    // The room is measured with the final width, height and margins, so this has to follow every
    // step that can change them. A small page with untouched margins can fail here just as large
    // margins can.
    if (const auto why = given ? no_room("margins", nd.margins, nd.width, nd.height)
                               : side_left_no_room(nd.margins, nd.width, nd.height))
        return std::unexpected(bad(id, *why));
    const std::string base = str_param(params, "untitledName").value_or("Untitled");
    // The counter goes up only once every check has passed, so a refused call uses up no number.
    // It belongs to the session and not to the base name: after "Untitled-1", a document with the
    // base "Brief" becomes "Brief-2".
    nd.name = fmt::format("{}-{}", base, ++session.untitled_count);
    doc::Document made = doc::Document::new_(nd);
    // The first layer named in the caller's language, as the untitled name is.
    if (const auto layer = str_param(params, "layerName");
        layer && !json::utf8::trim(*layer).empty() && !made.layers.empty())
        made.layers.mut().front().name = *layer;
    // The document is moved into its state here, so any change to it, such as the layer's name
    // above, has to come before.
    DocState state = DocState::new_(std::move(made));
    // The mark lets the first save replace the made-up title with the file's name, in
    // `write_document`.
    state.untitled = true;
    const std::size_t index = session.add_document(std::move(state));
    json::Value out{{"index", index}};
    // Adds a warning when `pages` was out of range: 0 was raised to 1, and 12000 was brought down
    // to 9999.
    put_warning(out, clamp_warning("pages", params, 1.0, double(MAX_NEW_PAGES)));
    return out;
}

// ---- open

namespace {

// Links that are missing where they were stored, found beside the document at `path` or in its
// Links/ folder (a package handed on and moved), point there from now on.
void find_links(doc::Document& document, const fs::path& path) {
    std::error_code ec;
    // The search works from an absolute path, so that it does not hang on the current directory.
    // If the path cannot be made absolute, `ec` is set and the path is used as given.
    const fs::path absolute = fs::absolute(path, ec);
    document.assets.for_each_mut([&](doc::Shared<doc::Asset>& asset) {
        if (!asset || !asset->link) return;
        const std::optional<fs::path> found = idml::import_::find_linked_file(*asset->link, ec ? path : absolute);
        // A link that is not found, or is found just where it is stored, is left alone. That keeps
        // `make_mut` for the assets that really change.
        if (!found || found->native() == *asset->link) return;
        doc::make_mut(asset).link = found->lexically_normal().string();
    });
}

}  // namespace

// How a file another copy of the program holds open may be opened here: read-only (saving over
// it refused) or anyway, at the caller's word; refused without one. Nothing to say when nobody
// holds it.
EngineResult<bool> read_only_for_lock(const fs::path& path, const json::Value& params) {
    const auto holder = doc_lock::holder(path);
    if (!holder) return false;
    // `readOnly` is looked at before `ignoreLock`, so the more careful way wins when both are
    // given.
    if (bool_or(params, "readOnly", false)) return true;
    if (bool_or(params, "ignoreLock", false)) return false;
    Said held = doc_lock::held_said(path, *holder);
    // The hint is added to the message's template and brings no placeholder of its own, so the
    // values already in `held` still fit it.
    held.key += ": open it with `readOnly` to read it, or `ignoreLock` to edit it anyway";
    return std::unexpected(bad("file.open", std::move(held)));
}

// Opens in a fixed order: a tab that has the file already, the IDML importer, the lock, then the
// fonts and the document. The session gets the new state only at the end, so a failure on the way
// adds no tab.
EngineResult<json::Value> open(Session& session, const json::Value& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad("file.open", "missing `path`"));
    // This comes before anything is read, so a document with unsaved edits is brought forward as
    // it stands and the file does not get a second tab. `readOnly` and `ignoreLock` play no part
    // in that case.
    if (auto open = bring_forward(session, *path)) return std::move(*open);
    // The importer gets the path and nothing else, so the lock parameters are not consulted for an
    // IDML file.
    if (interchange::is_idml_name(*path)) return interchange::open_idml(session, json::Value{{"path", *path}});
    const auto read_only = read_only_for_lock(*path, params);
    if (!read_only) return std::unexpected(read_only.error());
    auto bytes = format::read_file(*path);
    if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
    // Fonts first: the document's text finds them when it is laid out.
    auto [scope, report] = open_font_scope(*path);
    auto read = from_bytes(*bytes);
    if (!read) return std::unexpected(read.error());
    // The document carries the scope's number, while the owner goes into the state further down.
    // Both have to be set for the text to find the fonts and for the fonts to live as long as the
    // tab.
    read->document.fontScope = scope ? scope->scope() : 0;
    // Set from the path at every opening, so a file renamed on disk shows its present name
    // whatever was stored inside it.
    read->document.fileName = json::utf8::repair_subparts(fs::path(*path).filename().string());
    // The links are repaired before the state is made, so the new paths belong to the document as
    // it was opened and are not an edit to undo.
    find_links(read->document, fs::path(*path));
    if (session.hooks.resolve_sources_on_open) session.hooks.resolve_sources_on_open(read->document, fs::path(*path));
    DocState state = DocState::new_(std::move(read->document), fs::path(*path));
    state.font_scope = std::move(scope);
    // The lock tells other copies the file is open here; one held by another copy stays its own.
    state.read_only = *read_only;
    // With `ignoreLock` the other copy still holds the file, so no lock is taken and `state.lock`
    // stays empty; a later save to the file tries again.
    if (!*read_only && !doc_lock::holder(*path)) state.lock = doc_lock::take(*path);
    const std::size_t index = session.add_document(std::move(state));
    // The fonts' warnings go first and the document's after them, in one list.
    std::vector<std::string> warnings = report.warnings;
    warnings.insert(warnings.end(), read->warnings.begin(), read->warnings.end());
    json::Value out{{"index", index}, {"documentFonts", report.faces}, {"warnings", strings(warnings)}};
    if (*read_only) out["readOnly"] = true;
    add_font_reasons(out, report);
    return out;
}

// Opens a document that has no place on disk: its state gets no path, so a later `file.save` needs
// one, and no fonts or links are looked for beside it. The name serves to tell IDML from the
// native format and as the title.
EngineResult<json::Value> open_bytes(Session& session, const json::Value& params) {
    const auto text = str_param(params, "base64");
    if (!text) return std::unexpected(bad("file.openBytes", "missing `base64`"));
    if (auto name = str_param(params, "name"); name && interchange::is_idml_name(*name)) {
        auto opened = interchange::open_idml(session, json::Value{{"base64", *text}, {"name", *name}});
        if (!opened) return opened;
        // Only these two keys are passed on from the importer's answer, so both formats answer
        // this command alike.
        return json::Value{{"index", (*opened)["index"]}, {"warnings", (*opened)["warnings"]}};
    }
    auto read = from_bytes(base64_decode(*text));
    if (!read) return std::unexpected(read.error());
    // The name becomes the title as it is, ending included. An absent or empty one leaves the
    // title stored in the document.
    if (auto name = str_param(params, "name"); name && !name->empty()) read->document.title = *name;
    if (session.hooks.resolve_sources_on_open) session.hooks.resolve_sources_on_open(read->document, std::nullopt);
    const std::size_t index = session.add_document(DocState::new_(std::move(read->document)));
    return json::Value{{"index", index}, {"warnings", strings(read->warnings)}};
}

// ---- save

enum class SaveKind { Save, SaveAs, Copy };

// A save never goes over a file that another open document stands for: a tab of this program
// (which would then save over it in turn), another copy of the program, or, for a document opened
// read-only, its own file, which that other copy holds.
std::optional<EngineError> refuse_save_over(const Session& session, const DocState& state, const fs::path& path,
                                            std::string_view id) {
    const std::string name = json::utf8::repair_subparts(path.filename().string());
    // True when the path is the active document's own file. The test of `state.path` comes first,
    // so a document that was not saved yet has no file of its own.
    const bool own = state.path && session.open_index(path) == session.active;
    if (own && state.read_only)
        return bad(id, said("{} is open read-only, as another copy of the program holds it: save it under another name",
                            name));
    if (!own && session.open_index(path, session.active))
        return bad(id, said("{} is open in another tab: close it before saving over it", name));
    // Its own file is locked here, or was opened with the person's word while another copy held it.
    if (own) return std::nullopt;
    // Reached for a file that no tab here stands for. Another copy's hold on it refuses the save,
    // and there is no parameter that overrides this one.
    if (const auto holder = doc_lock::holder(path)) return bad(id, doc_lock::held_said(path, *holder));
    return std::nullopt;
}

// Does the work of all three save commands. The kind decides two things: whether the path may come
// from the document (Save), and whether the document then belongs to the written file (all but
// Copy). The state is not changed until the file is written, so a failed save leaves the document
// unsaved, with its old path and title.
EngineResult<json::Value> write_document(Session& session, const json::Value& params, SaveKind kind,
                                         std::string_view id) {
    auto found = session.doc_mut();
    if (!found) return std::unexpected(found.error());
    DocState& state = **found;
    std::optional<fs::path> path;
    // A given path wins for Save too, which then acts as Save As. Save As and Copy have no
    // fallback and end in the missing-path error below.
    if (auto given = str_param(params, "path")) path = *given;
    else if (kind == SaveKind::Save) {
        // Never a native package over the user's IDML file, which would then no longer open as IDML.
        if (state.path && interchange::is_idml_name(state.path->string()))
            return std::unexpected(bad(id, "the document came from an IDML file: give `path`"));
        path = state.path;
    }
    if (!path || path->empty()) return std::unexpected(bad(id, "missing `path`"));
    if (auto refused = refuse_save_over(session, state, *path, id)) return std::unexpected(std::move(*refused));
    // Worked out now because `state.path` is overwritten further down; asked after that, the
    // comparison could no longer tell whether the old lock still fits.
    const bool same_file = state.path && session.open_index(*path) == session.active;
    DocPtr snapshot = state.doc;
    // The version is noted together with the snapshot, and both are recorded as saved at the end,
    // so the two describe the same content.
    const std::uint64_t version = state.version;
    // A document still bearing the title it was made with, or the name of the file it was last
    // saved as, takes its new file's name, which the PDF and book exports then carry as its
    // title; a title of the person's own stays.
    const auto file_title = [](const fs::path& p) -> std::optional<std::string> {
        // The stem drops the last ending only: "Report.v2.ext" gives "Report.v2". An empty stem,
        // "." and ".." name no file and give no title.
        const fs::path stem = p.stem();
        if (stem.empty() || stem == "." || stem == "..") return std::nullopt;
        return json::utf8::repair_subparts(stem.string());
    };
    // The title is compared with the old file's name both without and with its ending. A document
    // titled "Brochure", stored as "Brochure.ext" and saved as "Autumn.ext", becomes "Autumn"; one
    // titled "Our products" keeps its title.
    const bool follows_file =
        state.untitled || (state.path && (snapshot->title == file_title(*state.path) ||
                                          snapshot->title == json::utf8::repair_subparts(state.path->filename().string())));
    std::optional<std::string> named;
    // A copy keeps the title it has. `named` is set only when the title really changes, and the
    // steps below take it as the sign to rewrite the document.
    if (kind != SaveKind::Copy && follows_file)
        if (auto title = file_title(*path); title && *title != snapshot->title) named = std::move(title);
    // The changes meant for the file are made on a clone, as the open document must stay as it is
    // in case the save fails, or when it is only a copy that is written.
    doc::Document copy = snapshot->clone();
    if (named) copy.title = *named;
    if (session.hooks.refresh_relative_paths) session.hooks.refresh_relative_paths(copy, *path);
    // The whole package is built in memory before the path is touched, so a document that cannot
    // be serialised does not disturb an existing file.
    auto bytes = format::save(copy);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error().message()));
    // Everything after this point relies on the file being there: the new path, the saved mark and
    // the discarded recovery data.
    if (auto written = format::write_file(*path, *bytes); !written)
        return std::unexpected(EngineError::doc(written.error().message()));
    if (kind != SaveKind::Copy) {
        // The File Name variable shows the new file's name from now on.
        const std::string file_name = json::utf8::repair_subparts(path->filename().string());
        // Skipped when title and file name are already right, which spares a clone at each
        // ordinary save.
        if (named || snapshot->fileName != file_name) {
            // This starts from the snapshot and not from `copy`, so what the relative-paths hook
            // changed for the file does not reach the open document.
            doc::Document titled = snapshot->clone();
            if (named) titled.title = *named;
            titled.fileName = file_name;
            snapshot = std::make_shared<const doc::Document>(std::move(titled));
            // The document is swapped in place, without `session.edit` and without a bump: the new
            // name is no step to undo, and the version noted above still holds.
            state.doc = snapshot;
            if (named) state.untitled = false;
        }
        // The file saved to is this document's from now on, and locked as such.
        if (!same_file) state.lock.reset();
        // The lock on the former file was let go just before. Saving to the same file keeps its
        // lock.
        state.path = *path;
        // Taken when there is none: after a move to another path, for a first save, or for a file
        // that was opened with `ignoreLock`.
        if (!state.lock) state.lock = doc_lock::take(*path);
        // A read-only document gets here only under another path, as `refuse_save_over` turned
        // down its own, so from now on it can be saved normally.
        state.read_only = false;
        // `saved` shares the very object that is now `state.doc`, file name and title included,
        // not the earlier snapshot.
        state.saved = snapshot;
        state.saved_version = version;
        // The recovery data goes last, once the real file holds the content. A copy does not come
        // here, so its document keeps both its recovery data and its unsaved state.
        if (session.recovery_dir) recovery::discard(*session.recovery_dir, state.uid);
    }
    return json::Value{{"path", path->string()}};
}

// The three wrappers differ in their kind and in the command id, which is passed along so that an
// error names the command that was run.
EngineResult<json::Value> save(Session& s, const json::Value& p) {
    return write_document(s, p, SaveKind::Save, "file.save");
}
EngineResult<json::Value> save_as(Session& s, const json::Value& p) {
    return write_document(s, p, SaveKind::SaveAs, "file.saveAs");
}
EngineResult<json::Value> save_copy(Session& s, const json::Value& p) {
    return write_document(s, p, SaveKind::Copy, "file.saveACopy");
}

// Gives the bytes of the document as it stands. Unlike a save it neither refreshes relative paths
// nor touches the title, the lock or the saved mark.
EngineResult<json::Value> serialize(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    auto bytes = format::save(*state->doc);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error().message()));
    return json::Value{{"base64", base64_encode(*bytes)}};
}

// Reads and parses the file completely before the state is touched, so a missing or damaged file
// leaves the document, its edits and its undo history as they were.
EngineResult<json::Value> revert(Session& session, const json::Value&) {
    auto found = session.doc_mut();
    if (!found) return std::unexpected(found.error());
    DocState& state = **found;
    if (!state.path) return std::unexpected(bad("file.revert", "the document has no file to revert to"));
    auto bytes = format::read_file(*state.path);
    if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
    // A document opened from IDML is imported again, its links read beside the file.
    auto read = [&]() -> EngineResult<Read> {
        // The kind is told by the name, as in `open`. A native document gets its missing links
        // searched for again beside the file.
        if (!interchange::is_idml_name(state.path->string())) {
            auto native = from_bytes(*bytes);
            if (native) find_links(native->document, *state.path);
            return native;
        }
        auto imported = interchange::reimport(*bytes, *state.path);
        if (!imported) return std::unexpected(imported.error());
        // The importer hands back just a document here, so reverting an IDML file answers with an
        // empty list of warnings.
        return Read{std::move(*imported), {}};
    }();
    if (!read) return std::unexpected(read.error());
    // The fonts are not loaded again: the tab keeps the scope it has, and the fresh document is
    // given that scope's number.
    read->document.fontScope = state.font_scope ? state.font_scope->scope() : 0;
    read->document.fileName = json::utf8::repair_subparts(state.path->filename().string());
    if (session.hooks.resolve_sources_on_open) session.hooks.resolve_sources_on_open(read->document, state.path);
    // A running preview is ended while the document it belongs to is still in place; the
    // replacement comes after.
    state.end_preview();
    state.doc = std::make_shared<const doc::Document>(std::move(read->document));
    state.saved = state.doc;
    // The selection, the interaction and the undo steps all refer to the document that was just
    // replaced, so none of them may outlive it.
    state.selection = {};
    state.interaction.reset();
    state.history.undo.clear();
    state.history.redo.clear();
    // The bump marks the content as changed, and only then is the new version recorded as the
    // saved one. Done the other way round, the saved version would lag behind by one and the
    // reverted document would pass for unsaved.
    state.bump();
    state.saved_version = state.version;
    return json::Value{{"warnings", strings(read->warnings)}};
}

// ---- recovery

EngineResult<fs::path> recovery_folder(const Session& session, const json::Value& params) {
    // A given `dir` wins over the session's folder. With neither, the commands that ask here fail
    // with the same message.
    if (auto dir = str_param(params, "dir")) return fs::path(*dir);
    if (session.recovery_dir) return *session.recovery_dir;
    return std::unexpected(EngineError::doc("no recovery folder (give `dir`)"));
}

EngineResult<json::Value> recovery_list(Session& session, const json::Value& params) {
    auto folder = recovery_folder(session, params);
    if (!folder) return std::unexpected(folder.error());
    return recovery::list(*folder);
}

EngineResult<json::Value> recovery_save(Session& session, const json::Value& params) {
    auto folder = recovery_folder(session, params);
    if (!folder) return std::unexpected(folder.error());
    if (auto saved = recovery::save(session, *folder); !saved) return std::unexpected(saved.error());
    // Counts the open documents with unsaved changes: with three open and two of them changed,
    // "written" is 2. The number comes from the session's documents and not from what
    // `recovery::save` reports.
    std::size_t unsaved = 0;
    for (const auto& d : session.docs) unsaved += d->unsaved();
    return json::Value{{"dir", folder->string()}, {"written", unsaved}};
}

EngineResult<json::Value> recovery_open(Session& session, const json::Value& params) {
    auto folder = recovery_folder(session, params);
    if (!folder) return std::unexpected(folder.error());
    return recovery::open(session, *folder);
}

// ---- documents

EngineResult<std::size_t> index_param(const Session& session, const json::Value& params, std::string_view id,
                                      bool required) {
    // An `index` that is present but unusable is an error and does not fall back to the active
    // document; a mistyped index could otherwise close the wrong one.
    if (params.is_object() && params.contains("index")) {
        const auto index = id_param(params, "index");
        if (!index) return std::unexpected(bad(id, "`index` must be a non-negative integer"));
        // The bound is exclusive, as indexes start at 0: with three documents open, 2 is the last
        // that passes.
        if (*index >= session.docs.size())
            return std::unexpected(EngineError::doc(said("no open document {}", *index)));
        return static_cast<std::size_t>(*index);
    }
    if (required) return std::unexpected(bad(id, "missing `index`"));
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    // `session.active` is read without a check because the line above made sure that there is an
    // active document.
    return *session.active;
}

// Without `index` this means the active document. The answer gives the position the document had
// when the command ran.
EngineResult<json::Value> close(Session& session, const json::Value& params) {
    auto index = index_param(session, params, "file.close", false);
    if (!index) return std::unexpected(index.error());
    session.close_document(*index);
    return json::Value{{"index", *index}};
}

EngineResult<json::Value> activate(Session& session, const json::Value& params) {
    auto index = index_param(session, params, "file.activate", true);
    if (!index) return std::unexpected(index.error());
    // The index is required here: falling back to the active document would make the command do
    // nothing.
    session.set_active(*index);
    return json::Value{{"index", *index}};
}

// ---- snippets

EngineResult<json::Value> snippet_export(Session& session, const json::Value& params) {
    // The file written is an ordinary document package made by `snippet_bytes`, which is why
    // `snippet_place` can read it back with `from_bytes`. With `path` it goes to disk, else it is
    // returned as base64.
    auto bytes = snippet_bytes(session);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto path = str_param(params, "path")) {
        if (auto written = format::write_file(*path, *bytes); !written)
            return std::unexpected(EngineError::doc(written.error().message()));
        return json::Value{{"path", *path}};
    }
    return json::Value{{"base64", base64_encode(*bytes)}};
}

}  // namespace

// Makes the tab that has `path` open the active one. Nothing is returned when no tab has it, which
// tells the caller to go on and read the file.
std::optional<json::Value> bring_forward(Session& session, const fs::path& path) {
    const auto index = session.open_index(path);
    if (!index) return std::nullopt;
    session.set_active(*index);
    // The keys are those of a normal opening, so callers can read both answers alike. The font
    // count is 0 and the warnings are empty because nothing was loaded this time.
    return json::Value{{"index", *index},
                       {"alreadyOpen", true},
                       {"documentFonts", 0},
                       {"warnings", json::Value::array()}};
}

// Wraps the selection in a document of its own and saves that in the native format. The session is
// not changed.
EngineResult<std::vector<std::uint8_t>> snippet_bytes(const Session& session) {
    auto clip = edit::clip_doc(session);
    if (!clip) return std::unexpected(clip.error());
    auto bytes = format::save(*clip);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error().message()));
    return std::move(*bytes);
}

// Brings the objects of a snippet into the active document. The source is read and measured first;
// then the swatches, the styles and the copies all go in as one edit, so a single undo takes
// everything out again.
EngineResult<json::Value> snippet_place(Session& session, const json::Value& params) {
    auto source = read_source(params);
    if (!source) return std::unexpected(source.error());
    auto read = from_bytes(source->bytes);
    if (!read) return std::unexpected(read.error());
    // This refers into `read`, which lives to the end of the function and so outlasts the edit
    // below that copies from it.
    const doc::Document& snippet = read->document;
    std::vector<doc::ItemId> ids;
    // Only the first spread is looked at; items on further spreads of the file are not placed.
    if (!snippet.spreads.empty())
        for (const auto& item : snippet.spreads.front()->items) ids.push_back(item->id);
    // The check also covers a file without spreads, so the measuring below may take the first
    // spread without asking again.
    if (ids.empty()) return std::unexpected(bad("snippet.place", "the snippet is empty"));
    const doc::SpreadRef at = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    std::optional<geom::Vec2> offset;
    // Both coordinates are needed. With one of them missing there is no offset, and the objects
    // keep the positions they have in the snippet.
    if (auto x = number(params, "x"), y = number(params, "y"); x && y) {
        geom::Rect joint{};
        bool first = true;
        for (const auto& item : snippet.spreads.front()->items) {
            const geom::Rect b = item->bounds();
            // The first item starts the joint box. Starting from the zero rectangle instead would
            // pull the corner to the origin whenever all items lie to the right of it and below.
            if (first) joint = b;
            joint = {std::min(joint.x0, b.x0), std::min(joint.y0, b.y0), std::max(joint.x1, b.x1),
                     std::max(joint.y1, b.y1)};
            first = false;
        }
        // The objects move as one group. With items at (100, 50) and (140, 30) the joint corner is
        // (100, 30); asked to go to (20, 20), every item shifts by (-80, -10).
        offset = geom::Vec2{*x - joint.x0, *y - joint.y0};
    }
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // Names decide: a swatch the document has already keeps its own definition, and placed
        // objects that use that name take on the document's colour.
        for (const auto& swatch : snippet.swatches)
            if (!d.swatch(swatch.name)) d.swatches.push_back(swatch);
        const doc::Styles& theirs = *snippet.styles;
        auto missing = [](const auto& list, const std::string& name) {
            return std::ranges::none_of(list, [&](const auto& s) { return s.name == name; });
        };
        // A first pass only looks, so that `styles_mut` is called when there is at least one style
        // to add and the document's styles are otherwise left untouched.
        bool paragraph = false, character = false;
        for (const auto& s : theirs.paragraph) paragraph = paragraph || missing(d.styles->paragraph, s.name);
        for (const auto& s : theirs.character) character = character || missing(d.styles->character, s.name);
        if (paragraph || character) {
            doc::Styles& ours = d.styles_mut();
            // The test runs against the growing list, so a name that occurs twice in the snippet
            // is added once.
            for (const auto& s : theirs.paragraph)
                if (missing(ours.paragraph, s.name)) ours.paragraph.push_back(s);
            for (const auto& s : theirs.character)
                if (missing(ours.character, s.name)) ours.character.push_back(s);
        }
        // The copies are made after swatches and styles are in, so the names they use can be found
        // in `d`. Without coordinates the offset is zero.
        auto copies = object::duplicate_from(d, snippet, ids, at, offset.value_or(geom::Vec2{0, 0}));
        if (!copies) return std::unexpected(copies.error());
        // The copies replace the whole selection, and their new ids are what the answer lists.
        sel = {};
        sel.items = *copies;
        json::Value list = json::Value::array();
        for (doc::ItemId id : *copies) list.push_back(id.value);
        return json::Value{{"ids", std::move(list)}};
    });
}

namespace {

// ---- place

// Where a placed file goes: the frame "frame", else the first selected empty or graphic frame on
// the spread in view, else a new frame of `width` × `height` at "x", "y" on "spread", or on the spread of document
// page "page" (from 1) by that page's margins. A frame holding text or a group is refused: a
// story would go on listing it as one of its frames.
EngineResult<std::variant<doc::ItemId, media::NewFrame>> place_target(const DocState& state, const json::Value& params,
                                                                      std::string_view refusal, double width,
                                                                      double height) {
    // Tries three targets in order: the named frame, a usable selected one, then a description of
    // a new frame. Nothing is created here; the document is only read, and the caller acts on the
    // result inside its edit.
    const doc::Document& d = *state.doc;
    const auto placeable = [](const doc::Item& item) {
        return item.content.graphic() || std::holds_alternative<doc::Content::Unassigned>(item.content.value);
    };
    // A frame of the wrong kind is refused at once. An id that names no item is passed through,
    // and for a graphic `into_frame` then answers it with its no-such-item error.
    if (auto frame = id_param(params, "frame")) {
        if (const doc::Item* item = d.item(doc::ItemId{*frame}); item && !placeable(*item))
            return std::unexpected(bad("file.place", std::string(refusal)));
        return doc::ItemId{*frame};
    }
    // An explicit rectangle asks for a new frame there, whatever is selected; a selected frame on
    // another spread than the one in view is passed over.
    if (!member(params, "rect"))
        for (const doc::ItemId id : state.selection.items)
            if (const doc::Item* item = d.item(id); item && placeable(*item) && place_text::in_view(d, id, params))
                return id;
    media::NewFrame made;
    // The first document spread is the starting point, and it stays the target when neither
    // `spread` nor a usable `page` is given.
    made.spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    // A page past the last is the last (the answer says so).
    if (const auto page = id_param(params, "page"); page && *page >= 1 && !member(params, "spread")) {
        // Pages are counted from 1 outside and from 0 inside: page 9 of a document with 6 becomes
        // min(9, 6) - 1 = 5. Holding the total at 1 or more keeps the subtraction from going below
        // zero in a document without pages.
        const std::uint64_t last = std::max<std::uint64_t>(layout::page_total(d), 1);
        if (const auto at = layout::locate_page(d, std::min(*page, last) - 1)) {
            made.spread = doc::SpreadRef::doc(at->spread);
            made.page = at->page;
        }
    }
    // The position stays optional, because `place_graphic_file` picks a free or centred spot only
    // for coordinates the caller left open.
    made.x = number_param(params, "x");
    made.y = number_param(params, "y");
    made.width = width;
    made.height = height;
    // The active layer, else the first one; a document without layers gets an empty id.
    made.layer = state.active_layer.value_or(d.layers.empty() ? doc::LayerId{} : d.layers.front().id);
    return made;
}

// The scale of a new frame's graphic: 1, or for a graphic wider or taller than the page it goes on,
// the largest that fits the page's margins (the whole graphic shown, its proportions kept).
double fit_scale(const doc::Document& d, const media::NewFrame& made) {
    const doc::Spread* spread = d.spread(made.spread);
    // Without a page to measure, the graphic keeps its size. The negated comparisons also catch
    // NaN, which a plain `<= 0` would let through.
    if (!spread || made.page >= spread->pages.size() || !(made.width > 0) || !(made.height > 0)) return 1;
    const doc::Page& page = spread->pages[made.page];
    // The test is against the page and not its margins: on a page 600 points wide with margins of
    // 36, a graphic 580 wide stays at full size although the margins leave 528.
    if (made.width <= page.width && made.height <= page.height) return 1;
    const geom::Rect m = page.margin_rect();
    // The tighter side decides. For a graphic of 1200 × 1000 and margins that leave 528 × 728, the
    // ratios are 0.44 and 0.728, so it is drawn at 0.44, as 528 × 440.
    const double scale = std::min(m.width() / made.width, m.height() / made.height);
    // Margins that leave no width or height give a ratio of zero or less, and those, like any
    // ratio that is not finite, fall back to full size.
    return std::isfinite(scale) && scale > 0 && scale < 1 ? scale : 1;
}

// Puts `graphic` into the empty or graphic frame `id`, its origin `offset` (in the graphic's own
// units) from the frame's top-left, drawn at `scale` points a unit (its resolution); a frame
// whose graphic was fitted again on every resize fits the new one the same way.
EngineResult<doc::ItemId> into_frame(doc::Document& d, doc::ItemId id, doc::Graphic graphic, geom::Vec2 offset,
                                     std::string_view command, geom::Vec2 scale = {1, 1}) {
    // The frame is looked up again inside the edit and its kind is checked once more, since
    // `place_drop` comes here without going through `place_target`.
    doc::Item* item = d.item_mut(id);
    if (!item) return std::unexpected(EngineError(doc::DocError(doc::DocError::NoSuchItem{id})));
    if (!item->content.graphic() && !std::holds_alternative<doc::Content::Unassigned>(item->content.value))
        return std::unexpected(bad(command, "a graphic goes into an empty or graphic frame"));
    // A path without bounds counts as an empty box at the origin.
    const geom::Rect box = item->path.bounds().value_or(geom::Rect{});
    // The product works from right to left: shift by `offset` in the graphic's units, scale to
    // points, move to the frame's corner. With the offset (-10, -20), a scale of 0.24 and a frame
    // at (100, 100), the graphic's point (10, 20) lands exactly on the corner.
    graphic.xf = geom::Affine::translate({box.x0, box.y0}) * geom::Affine::scale_non_uniform(scale.x, scale.y) *
                 geom::Affine::translate({offset.x, offset.y});
    // The old graphic's fitting has to be read before the content is replaced below, as `before`
    // points into that content.
    if (const doc::Graphic* before = item->content.graphic(); before && before->autoFit != doc::Fitting::None) {
        graphic.autoFit = before->autoFit;
        graphic.fitAlign = before->fitAlign;
        // If no fit can be worked out, the plain placement from above stays in force.
        if (auto fitted = graphic.fitted(box, graphic.autoFit)) graphic.xf = *fitted;
    }
    item->content = std::move(graphic);
    return id;
}

// A new rectangle frame `box` on `spread` holding `graphic` (placed already), refused off the
// finite range.
EngineResult<doc::ItemId> new_graphic_frame(doc::Document& d, doc::SpreadRef spread, doc::LayerId layer, geom::Rect box,
                                            doc::Graphic graphic, std::string_view command) {
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1))
        return std::unexpected(bad(command, std::string(object::OUT_OF_RANGE)));
    // The id is drawn after the finite check, so a refused box does not use one up.
    const doc::ItemId id{++d.nextId};
    doc::Item item = doc::Item::new_(id, layer, doc::Shape::Rectangle, geom::shapes::rectangle(box));
    item.content = std::move(graphic);
    // Inserting can still fail, and the error is passed on, which makes the surrounding edit
    // return it as its own.
    if (auto inserted = d.insert_item(spread, std::move(item)); !inserted) return std::unexpected(EngineError(inserted.error()));
    return id;
}

// A video or sound file, into the target of place_target with its kind's default size.
EngineResult<json::Value> place_media_file(Session& session, const json::Value& params, Source source,
                                           std::string_view mime) {
    // Sorts out the target and hands the rest, including the edit, to `media::place_media`.
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const bool video = mime.starts_with("video/");
    // The size matters for a new frame only: 320 × 180 for video and 200 × 48 for sound, each side
    // open to `width` or `height`. An existing frame keeps its own.
    auto target = place_target(*state, params, "media goes into an empty or graphic frame",
                               number_param(params, "width").value_or(video ? 320.0 : 200.0),
                               number_param(params, "height").value_or(video ? 180.0 : 48.0));
    if (!target) return std::unexpected(target.error());
    // A source that came in as base64 has no path to remember.
    std::optional<std::string> path;
    if (source.path) path = source.path->string();
    return media::place_media(
        session, media::MediaFile{std::move(source.name), std::string(mime), std::move(source.bytes), std::move(path)},
        *target);
}

// An image, or one page of a PDF ("pdfPage", from 1; "pdfCrop", the page box that shows: "crop",
// the default, "trim", "bleed", "art" or "media"), as a new graphic of the document in the target
// of place_target at its natural size (one pixel a point; PDF pages and SVG in points). One edit;
// the frame is selected.
EngineResult<json::Value> place_graphic_file(Session& session, const json::Value& params, Source source) {
    // Works in two halves. First the source, the page, the box, the resolution and the target are
    // checked without changing anything; then one edit adds the asset and the frame. A bad
    // parameter therefore leaves neither an unused asset nor an undo step.
    constexpr std::string_view ID = "file.place";
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    std::uint32_t page = 0;
    double width = 0, height = 0;
    render::BoxOffset shown;
    if (images::mime(source.bytes) == "application/pdf") {
        // A file whose pages cannot be counted is folded into the zero case, so one message covers
        // both.
        const std::uint32_t pages = render::pdf_page_count(source.bytes).value_or(0);
        if (pages == 0) return std::unexpected(bad(ID, said("{}: unreadable or encrypted PDF", source.name)));
        // Without `pdfPage` the first page is taken. A given number must lie in the file, unlike
        // the document's `page`, which is brought down to the last: in a PDF of 4 pages, 5 is
        // refused.
        if (member(params, "pdfPage")) {
            const std::optional<std::uint64_t> n = id_param(params, "pdfPage");
            if (!n || *n < 1 || *n > pages)
                return std::unexpected(bad(ID, said("`pdfPage` must be a page from 1 to {}", pages)));
            page = static_cast<std::uint32_t>(*n - 1);
        }
        const std::string box = str_param(params, "pdfCrop").value_or("crop");
        if (box != "crop" && box != "trim" && box != "bleed" && box != "art" && box != "media")
            return std::unexpected(bad(ID, "`pdfCrop` must be \"crop\", \"trim\", \"bleed\", \"art\" or \"media\""));
        // Two measures are needed: the size of the page as it is drawn, which becomes the
        // graphic's size, and the box that is to show, which gives the frame its size and the
        // shift behind it.
        const auto size = render::pdf_page_size(source.bytes, page);
        const auto offset = render::pdf_page_box(source.bytes, page, box);
        if (!size || !offset) return std::unexpected(bad(ID, said("{}: unreadable or encrypted PDF", source.name)));
        std::tie(width, height) = *size;
        shown = *offset;
    } else {
        const auto size = render::image_size(source.bytes);
        if (!size || size->width == 0 || size->height == 0)
            return std::unexpected(bad(ID, said("{}: unsupported or corrupt image", source.name)));
        width = size->width;
        height = size->height;
        // An image shows whole, so the shift is zero and the frame covers all of it.
        shown = {0, 0, width, height};
    }
    // A box that is empty or not a number falls back to the whole page, so the frame does not end
    // up without an area.
    if (!(shown.width > 0) || !(shown.height > 0)) shown = {0, 0, width, height};
    // A raster image at the resolution it stores (72 ppi when it stores none); PDF pages and SVG
    // are in points already.
    geom::Vec2 unit{1, 1};
    std::optional<images::Resolution> stored;
    if (images::mime(source.bytes) != "application/pdf" && !images::is_svg(source.bytes)) {
        stored = images::stored_resolution(source.bytes);
        // Points per pixel, separately across and down. An image stored at 300 ppi gives 72 / 300
        // = 0.24, so 3000 pixels cover 720 points. With no stored value the unit stays 1, which is
        // 72 ppi.
        if (stored) unit = {72.0 / stored->x, 72.0 / stored->y};
    }
    std::optional<geom::Rect> rect;
    // A named frame wins, and `rect` is then not even checked.
    if (member(params, "rect") && !member(params, "frame")) {
        rect = rect_param(params, "rect");
        // The corners may come in any order, as the line after sorts them: [300, 200, 100, 50]
        // becomes [100, 50, 300, 200]. A rectangle without width or height is refused here,
        // whereas `place_drop` reads it as a click.
        if (!rect || !(std::abs(rect->width()) > 0) || !(std::abs(rect->height()) > 0))
            return std::unexpected(bad(ID, "`rect` must be [x0, y0, x1, y1]"));
        *rect = {std::min(rect->x0, rect->x1), std::min(rect->y0, rect->y1), std::max(rect->x0, rect->x1),
                 std::max(rect->y0, rect->y1)};
    }
    // The frame is asked for in points, so the size of the box shown is multiplied by the unit
    // first.
    auto target = place_target(*state, params, "a graphic goes into an empty or graphic frame",
                               shown.width * unit.x, shown.height * unit.y);
    if (!target) return std::unexpected(target.error());
    std::optional<Said> past_last;
    // The notice is due only where `page` really chose the spot: for a new frame and with no
    // `spread` given. The total is taken before the edit, on the document as the caller saw it.
    if (const auto asked = id_param(params, "page");
        asked && !member(params, "spread") && std::holds_alternative<media::NewFrame>(*target))
        if (const std::uint64_t total = layout::page_total(*state->doc); total > 0 && *asked > total)
            past_last = place_text::page_taken_as_last(*asked, total);
    // Asset sizes are whole pixels of at least 1: 595.28 becomes 595, and 0.3 becomes 1. Huge
    // values are capped before the rounding, as converting them to 32 bits would not give a usable
    // number.
    const auto pixels = [](double v) { return v >= 4294967295.0 ? UINT32_MAX : std::max<std::uint32_t>(1, std::uint32_t(std::lround(v))); };
    // The bytes are moved out of `source` and shared with the asset without a copy. From here on
    // they must be read through `bytes`; `source` still serves for its name and path.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(source.bytes));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Graphic graphic;
        graphic.asset = add_image_asset(d, source, bytes, pixels(width), pixels(height), page);
        graphic.size = {width, height};
        EngineResult<doc::ItemId> frame;
        // What the graphic is drawn at: the points one of its units covers across and down.
        geom::Vec2 drawn = unit;
        double reduced = 1;
        std::vector<doc::ItemId> covered;  // the frames a new one lies over
        if (const doc::ItemId* existing = std::get_if<doc::ItemId>(&*target)) {
            // The negative shift brings the corner of the box shown onto the frame's corner, so
            // what lies before it falls outside the frame.
            frame = into_frame(d, *existing, graphic, {-shown.dx, -shown.dy}, ID, unit);
            if (frame)
                if (const doc::Item* item = d.item(*frame); item && item->content.graphic()) {
                    // The transform is read back because the frame may have fitted the graphic
                    // again. The lengths of its two columns give the points per unit across and
                    // down, and a rotation does not change them.
                    const auto c = item->content.graphic()->xf.as_coeffs();
                    drawn = {std::hypot(c[0], c[1]), std::hypot(c[2], c[3])};
                }
        } else if (rect) {
            const media::NewFrame& made = std::get<media::NewFrame>(*target);
            // The graphic is scaled to fill the rectangle in its own proportions, whatever its
            // resolution. Without a fit it is put at the corner, one unit a point.
            graphic.xf = graphic.fitted(*rect, doc::Fitting::FillProportionally)
                             .value_or(geom::Affine::translate({rect->x0, rect->y0}));
            const auto c = graphic.xf.as_coeffs();
            drawn = {std::hypot(c[0], c[1]), std::hypot(c[2], c[3])};
            frame = new_graphic_frame(d, made.spread, made.layer, *rect, graphic, ID);
        } else {
            const media::NewFrame& made = std::get<media::NewFrame>(*target);
            const geom::Point corner = media::default_corner(d, made.spread, made.page);
            const double scale = fit_scale(d, made);
            const double w = made.width * scale, h = made.height * scale;
            double x = made.x.value_or(corner.x), y = made.y.value_or(corner.y);
            // A graphic scaled down to its page's margins stands in the middle of them.
            if (scale < 1) {
                // Only a coordinate the caller left open is centred. The 528 × 440 graphic, in
                // margins that start at (36, 36) and measure 528 × 728, gets x = 36 and y = 36 +
                // (728 - 440) / 2 = 180.
                const geom::Rect m = d.spread(made.spread)->pages[made.page].margin_rect();
                if (!made.x) x = m.x0 + (m.width() - w) / 2;
                if (!made.y) y = m.y0 + (m.height() - h) / 2;
                reduced = scale;
            }
            // Where the command chooses, the graphic covers none of the page's frames when the page
            // has room for it; else it goes over them and the answer says which.
            if (!made.x && !made.y && made.spread.kind == doc::SpreadRef::Kind::Doc)
                if (const auto room = layout::room_on_page(d, {made.spread.index, made.page}, {x, y, x + w, y + h},
                                                           false)) {
                    // When there is room, the frame moves there in its final size; when not, it
                    // keeps the spot worked out above.
                    x = room->x0;
                    y = room->y0;
                }
            // The frames underneath are gathered before the new one is inserted, so it cannot
            // appear in its own list.
            if (made.spread.kind == doc::SpreadRef::Kind::Doc)
                covered = layout::frames_under(d, made.spread.index, {x, y, x + w, y + h});
            // Right to left: the corner of the box shown goes to the origin, units become points,
            // the reduction to the margins is applied, and the result moves to its place.
            graphic.xf = geom::Affine::translate({x, y}) * geom::Affine::scale(scale) *
                         geom::Affine::scale_non_uniform(unit.x, unit.y) *
                         geom::Affine::translate({-shown.dx, -shown.dy});
            drawn = {unit.x * scale, unit.y * scale};
            frame = new_graphic_frame(d, made.spread, made.layer, {x, y, x + w, y + h}, graphic, ID);
        }
        if (!frame) return std::unexpected(frame.error());
        sel = doc::Selection{};
        sel.items = {*frame};
        json::Value out{{"id", frame->value}, {"asset", graphic.asset.value}};
        // The resolution it prints at, for a raster image: its pixels over the inches it covers.
        const bool raster = images::mime(*bytes) != "application/pdf" && !images::is_svg(*bytes);
        // The mime test reads `bytes`, since `source.bytes` was emptied above. PDF pages and SVG
        // have no pixels to count and get no "ppi".
        if (raster && drawn.x > 0 && drawn.y > 0) {
            // The larger of the two scales is used, which reports the coarser direction: 0.24
            // points a pixel gives 300, and 0.24 by 0.5 gives 144. The value is rounded to one
            // decimal.
            const double ppi = 72.0 / std::max(drawn.x, drawn.y);
            if (std::isfinite(ppi)) out["ppi"] = std::round(ppi * 10) / 10;
        }
        if (reduced < 1) {
            const Said w = said("{} reduced to {} % to fit the page's margins", source.name,
                                static_cast<long>(std::lround(reduced * 100)));
            // The lists come into being with their first entry, so an answer without warnings
            // lacks the keys altogether.
            out["warnings"].push_back(w.text());
            out["warningReasons"].push_back(said_value(w));
        }
        if (!covered.empty()) {
            json::Value over = json::Value::array();
            for (const doc::ItemId id : covered) over.push_back(id.value);
            out["over"] = std::move(over);
            // This text carries no values and gets no entry in "warningReasons", so the two lists
            // may differ in length.
            out["warnings"].push_back("placed over another frame: the page has no room for it");
        }
        if (past_last) {
            out["warnings"].push_back(past_last->text());
            out["warningReasons"].push_back(said_value(*past_last));
        }
        return out;
    });
}

// ---- the place cursor

// The graphic asset `id` of the document, when it has a measured size.
const doc::Asset* loadable(const doc::Document& d, doc::AssetId id) {
    // Tells whether an asset can be held by the place cursor: it must still be in the document and
    // have a width and a height above zero. The pointer looks into the document's own data, so
    // callers use it at once and do not keep it.
    const auto found = d.assets.find(id);
    if (found == d.assets.end() || !found->second || !found->second->pixels) return nullptr;
    const auto [w, h] = *found->second->pixels;
    return w > 0 && h > 0 ? found->second.get() : nullptr;
}

// Loads the place cursor with a graphic of the document ("asset") or an image file ("path", or
// "base64" with "name"), which joins the document's graphics; the place-gun tool takes over.
EngineResult<json::Value> place_load(Session& session, const json::Value& params) {
    // Both ways fill `gun` with the document's uid, the asset and its pixel size. The session's
    // cursor is set only after they succeed, so a failed load leaves the former cursor and tool in
    // place.
    constexpr std::string_view ID = "place.load";
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::uint64_t uid = state->uid;
    PlaceGun gun;
    if (auto given = id_param(params, "asset")) {
        const doc::Asset* asset = loadable(*state->doc, doc::AssetId{*given});
        if (!asset) return std::unexpected(bad(ID, said("no graphic with id {}", *given)));
        gun = {uid, asset->id, (*asset->pixels)[0], (*asset->pixels)[1]};
    } else {
        auto source = read_source(params);
        if (!source) return std::unexpected(source.error());
        const auto size = render::image_size(source->bytes);
        if (!size || size->width == 0 || size->height == 0)
            return std::unexpected(bad(ID, said("{}: unsupported or corrupt image", source->name)));
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(source->bytes));
        // The file joins the document in an edit of its own, so it is there even if it is never
        // dropped, and an undo can take it away while the cursor is still loaded; `place_drop`
        // checks for that.
        auto added = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
            // The cursor is filled inside the edit because the asset's id is not known before.
            gun = {uid, add_image_asset(d, *source, bytes, size->width, size->height), size->width,
                   size->height};
            return json::Value();
        });
        if (!added) return std::unexpected(added.error());
    }
    session.place_gun = gun;
    session.set_tool("placeGun");
    return json::Value{{"asset", gun.asset.value}, {"width", gun.width}, {"height", gun.height}};
}

// Places the loaded graphic: into the empty or graphic frame "frame" at its natural size (one
// pixel a point) from the frame's top-left corner; else as a new frame filling "rect" (the
// graphic scaled to fill it, centred); else, and for a rectangle without width or height, as a
// new frame of the graphic's natural size whose top-left corner is at ("x", "y") or at the
// rectangle's corner. The selection tool comes back and the cursor is emptied.
EngineResult<json::Value> place_drop(Session& session, const json::Value& params) {
    // Settles the target first, then places in one edit, and empties the cursor last. An error at
    // any point leaves the graphic loaded, so the user can try another spot.
    constexpr std::string_view ID = "place.drop";
    constexpr std::string_view EMPTY = "nothing loaded in the place cursor";
    if (!session.place_gun) return std::unexpected(bad(ID, std::string(EMPTY)));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Worked on as a copy, so the id and size stay at hand whatever becomes of the session's
    // cursor.
    const PlaceGun gun = *session.place_gun;
    // A cursor loaded in another document (whose graphic ids mean nothing here), or whose graphic
    // an undo removed, holds nothing here.
    if (gun.document != state->uid || !loadable(*state->doc, gun.asset))
        return std::unexpected(bad(ID, std::string(EMPTY)));
    const std::optional<std::uint64_t> frame = id_param(params, "frame");
    std::optional<geom::Rect> rect;
    if (member(params, "rect")) {
        rect = rect_param(params, "rect");
        // A rectangle without width or height passes here, because a click with the place cursor
        // arrives in that form and means "natural size".
        if (!rect) return std::unexpected(bad(ID, "`rect` must be [x0, y0, x1, y1]"));
        *rect = {std::min(rect->x0, rect->x1), std::min(rect->y0, rect->y1), std::max(rect->x0, rect->x1),
                 std::max(rect->y0, rect->y1)};
    }
    const std::optional<double> x = number_param(params, "x"), y = number_param(params, "y");
    // One complete target is enough. A frame wins over the others, and a rectangle over `x` and
    // `y`.
    if (!frame && !rect && (!x || !y)) return std::unexpected(bad(ID, "give `frame`, `rect` or `x` and `y`"));
    const double w = gun.width, h = gun.height;
    doc::Graphic graphic;
    graphic.asset = gun.asset;
    graphic.size = {w, h};

    auto placed = session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        EngineResult<doc::ItemId> target;
        if (frame) {
            // With no shift and the default scale, one pixel becomes one point from the frame's
            // corner, unless the frame's own automatic fitting takes over.
            target = into_frame(d, doc::ItemId{*frame}, graphic, {0, 0}, ID);
        } else {
            geom::Rect box{};
            // A dragged rectangle has an area and is filled; a click has none and goes to the
            // other branch.
            if (rect && rect->width() > 0 && rect->height() > 0) {
                box = *rect;
                graphic.xf = graphic.fitted(box, doc::Fitting::FillProportionally).value_or(geom::Affine::translate({box.x0, box.y0}));
            } else {
                const geom::Point at = rect ? geom::Point{rect->x0, rect->y0} : geom::Point{*x, *y};
                // A 400 × 300 graphic dropped at (50, 60) gets the frame (50, 60) to (450, 360).
                box = {at.x, at.y, at.x + w, at.y + h};
                graphic.xf = geom::Affine::translate({at.x, at.y});
            }
            const doc::SpreadRef spread = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
            const doc::LayerId layer = state->active_layer.value_or(d.layers.empty() ? doc::LayerId{} : d.layers.front().id);
            target = new_graphic_frame(d, spread, layer, box, graphic, ID);
        }
        if (!target) return std::unexpected(target.error());
        sel = doc::Selection{};
        sel.items = {*target};
        return json::Value{{"id", target->value}, {"asset", gun.asset.value}};
    });
    if (!placed) return std::unexpected(placed.error());
    // Reached only after the edit succeeded. Each loading serves for one drop.
    session.place_gun.reset();
    session.set_tool("selection");
    return placed;
}

// The style names of a text file about to be placed ("path", or "base64" with "name"), and those of
// them the active document has already: what the import options offer before `file.place` runs.
EngineResult<json::Value> place_styles(Session& session, const json::Value& params) {
    // A preview of the import: the file is parsed in full, but only the names are kept and the
    // document is merely compared with, not changed.
    constexpr std::string_view ID = "place.styles";
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    auto source = read_source(params);
    if (!source) return std::unexpected(source.error());
    if (!textimport::is_text_file(source->name))
        return std::unexpected(bad(ID, said("`{}` is not a text file", source->name)));
    // A view on the source's bytes, without a copy; `source` has to stay alive until the import is
    // done.
    const std::string_view bytes(reinterpret_cast<const char*>(source->bytes.data()), source->bytes.size());
    auto imported = textimport::import(source->name, bytes);
    if (!imported) return std::unexpected(bad(ID, said_from(imported.error().reason())));
    json::Value paragraph = json::Value::array(), character = json::Value::array(), conflicts = json::Value::array();
    // Run once for each kind of style. Every imported name goes into `names`, while `conflicts` is
    // shared by both runs.
    const auto list = [&](const std::vector<textimport::ImportedStyle>& styles, const auto& existing, json::Value& names) {
        for (const textimport::ImportedStyle& style : styles) {
            names.push_back(style.name);
            const bool clash = std::ranges::any_of(existing, [&](const auto& s) { return s.name == style.name; });
            // The second test keeps a name from being listed twice, as when "Quote" clashes both
            // as a paragraph and as a character style.
            if (clash && std::find(conflicts.begin(), conflicts.end(), json::Value(style.name)) == conflicts.end())
                conflicts.push_back(style.name);
        }
    };
    list(imported->para_styles, state->doc->styles->paragraph, paragraph);
    list(imported->char_styles, state->doc->styles->character, character);
    return json::Value{{"paragraph", std::move(paragraph)}, {"character", std::move(character)},
                       {"conflicts", std::move(conflicts)}};
}

// Sends the file to the handler of its kind. Media is told by the name and comes first, then text
// by the name, then images and PDFs by name or content; what is left is refused with its name.
EngineResult<json::Value> place(Session& session, const json::Value& params) {
    if (!str_param(params, "base64") && !str_param(params, "path")) {
        // Without a file the command changes nothing: it queues a request for the interface to
        // pick one and answers null. The request holds an empty object, so the other parameters of
        // this call are not carried in it.
        session.ui_requests.emplace_back(UiRequest::PickFile{"place", json::Value::object()});
        return json::Value();
    }
    auto source = read_source(params);
    if (!source) return std::unexpected(source.error());
    if (auto mime = doc::media_mime(source->name)) return place_media_file(session, params, std::move(*source), *mime);
    // A legacy Word file goes to the importer too, which tells the user to save it as .docx.
    const auto legacy_word = [](std::string_view name) {
        // The ending's case does not matter. ".docx" does not match, since the name would have to
        // end in ".doc" exactly.
        return json::utf8::ends_with_ascii_nocase(name, ".doc");
    };
    if (!textimport::is_text_file(source->name) && !legacy_word(source->name)) {
        // Either sign is enough: bytes with a known signature are taken whatever their name, which
        // base64 data called just "image" relies on. "application/octet-stream" is the answer for
        // bytes that were not recognised.
        if (images::is_image_path(source->name) || images::mime(source->bytes) != "application/octet-stream")
            return place_graphic_file(session, params, std::move(*source));
        return std::unexpected(
            bad("file.place", said("can't place `{}`: not a text, image, PDF, video or sound file", source->name)));
    }
    // The text importer gets a view into `source`, which lives until the call returns.
    const std::string_view bytes(reinterpret_cast<const char*>(source->bytes.data()), source->bytes.size());
    return place_text::place_text(session, params, source->name, bytes);
}

}  // namespace

Rows specs() {
    // Designated initialisers have to follow the order in which `CommandSpec` declares its fields,
    // and a field left out takes its default. When a row's id is changed, the ids written out in
    // its handler for error messages have to change with it.
    return {
        {.shortcut = "Cmd+N",
         .id = "file.new",
         .label = "New Document…",
         .menu = {"File"},
         .params = "{preset?: text, width?: number, height? (pt), pages?: 1 (whole, clamped to 1–9999, and the "
                   "answer says so), facingPages?: bool, columns?: 1 (whole, 1–216), "
                   "gutter? (pt, 12), margins?: {top, bottom, inside, outside} (pt, 36), bleed? (pt), "
                   "primaryTextFrame?: bool, units?: "
                   "points|picas|inches|inchesDecimal|millimeters|centimeters|ciceros|agates|pixels|q|ha, "
                   "untitledName?: \"Untitled\", layerName?: \"Layer 1\", language?: \"English: USA\" (the text's language)} → {index}",
         .enabled = always,
         .run = new_document,
         .logged = true},
        {.shortcut = "Cmd+O",
         .id = "file.open",
         .label = "Open…",
         .menu = {"File"},
         .params = "{path: text, readOnly?: false, ignoreLock?: false} — a document file; the fonts in a `Document "
                   "Fonts` folder beside it load first. A file open already is made active, not read again "
                   "(`alreadyOpen`); one that another running copy of the program holds is refused unless "
                   "`readOnly` (saving over it refused) or `ignoreLock` → {index, documentFonts, warnings, "
                   "alreadyOpen?, readOnly?}",
         .enabled = always,
         .run = open,
         .logged = true},
        {.id = "file.openBytes",
         .label = "Open Bytes",
         .params = "{name: text, base64: text} — a document file's bytes, opened as a new unsaved document → {index, "
                   "warnings}",
         .enabled = always,
         .run = open_bytes,
         .logged = true},
        {.shortcut = "Cmd+S",
         .id = "file.save",
         .label = "Save",
         .menu = {"File"},
         .params = "{path?: text} — to the document's own file without `path` → {path}",
         .enabled = has_doc,
         .run = save,
         .logged = true},
        {.shortcut = "Cmd+Shift+S",
         .id = "file.saveAs",
         .label = "Save As…",
         .menu = {"File"},
         .params = "{path: text} — the document takes the new path → {path}",
         .enabled = has_doc,
         .run = save_as,
         .logged = true},
        {.id = "file.saveACopy",
         .label = "Save a Copy…",
         .menu = {"File"},
         .params = "{path: text} — the document keeps its path and stays unsaved → {path}",
         .enabled = has_doc,
         .run = save_copy,
         .logged = true},
        {.id = "file.revert",
         .label = "Revert",
         .menu = {"File"},
         .params = "{} — reads the document's file again (the undo history is emptied) → {warnings}",
         .enabled = has_doc,
         .run = revert,
         .logged = true},
        {.id = "file.recovery.list",
         .label = "Recovery Data",
         .params = "{dir?: text} → [{file, uid, path, title, saved}] documents of ended sessions",
         .enabled = always,
         .run = recovery_list},
        {.id = "file.recovery.save",
         .label = "Save Recovery Data",
         .params = "{dir?: text} — write every unsaved document to the recovery folder (the app does this on a timer)",
         .enabled = always,
         .run = recovery_save,
         .logged = true},
        {.id = "file.recovery.open",
         .label = "Recover Documents",
         .params = "{dir?: text} — reopen the documents of ended sessions, unsaved → {opened: [{index, title}], "
                   "warnings}",
         .enabled = always,
         .run = recovery_open,
         .logged = true},
        {.id = "file.serialize",
         .label = "Serialize",
         .params = "{} → {base64} the document file's bytes",
         .enabled = has_doc,
         .run = serialize},
        {.shortcut = "Cmd+W",
         .id = "file.close",
         .label = "Close",
         .menu = {"File"},
         .params = "{index?: index} — the active document without `index` → {index}",
         .enabled = has_doc,
         .run = close,
         .logged = true},
        {.id = "file.activate",
         .label = "Activate Document",
         .params = "{index: index} → {index}",
         .enabled = has_doc,
         .run = activate,
         .logged = true},
        {.id = "snippet.export",
         .label = "Export Selection as Snippet",
         .params = "{path?: text} — the selected objects as a snippet file; without `path` → {base64}",
         .enabled = has_selection,
         .run = snippet_export},
        {.id = "snippet.place",
         .label = "Place Snippet",
         .params = "{path: text | base64: text, spread?: n|{kind,index}, x?: number, y?: number} — the snippet's "
                   "objects, their top-left corner at (x, y) → {ids}",
         .enabled = has_doc,
         .run = snippet_place,
         .logged = true,
         .edits = true},
        {.id = "place.styles",
         .label = "Styles of a Text File",
         .params = "{path: text | name: text + base64: text} — the paragraph and character style names of a text "
                   "file to be placed, and those the document has already → {paragraph, character, conflicts}",
         .enabled = has_doc,
         .run = place_styles},
        {.id = "place.load",
         .label = "Load Place Cursor",
         .params = "{asset: id | path: text | name: text + base64: text} — loads the place cursor with a graphic (a "
                   "file joins the document's graphics) and makes the place gun current → {asset, width, height}",
         .enabled = has_doc,
         .run = place_load,
         .logged = true,
         .edits = true},
        {.id = "place.drop",
         .label = "Place Loaded Graphic",
         .params = "{spread?: n|{kind,index}, x: number, y: number, rect?: [x0, y0, x1, y1], frame?: id} — the "
                   "loaded graphic into `frame`, or on the spread at x/y, or filling `rect`; then the selection tool "
                   "→ {id, asset}",
         .enabled = has_doc,
         .run = place_drop,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+D",
         .id = "file.place",
         .label = "Place…",
         .menu = {"File"},
         .params = "{path: text | name: text + base64: text, removeStyles?: bool, styleConflicts?: "
                   "useExisting|redefine|autoRename, styleMap?: {imported style name: document style name}, autoflow?: "
                   "bool, frame?: id, page?: index (from 1; past the last, the last, and the answer says so), rect?: "
                   "[x0, y0, x1, y1], spread?: n|{kind,index}, x?, y? (a new graphic frame's top left on "
                   "`spread`), pdfPage? (from 1: the page of a PDF placed), pdfCrop?: crop|trim|bleed|art|media "
                   "(the page box shown; crop unless given), width?, height? (a new media frame's size)} — a text file into the text selection, a frame "
                   "or a new frame; a graphic into the selected frame or a new one on `page` (a graphic larger than "
                   "the page fitted to its margins); without a file the interface asks for one → {story, pagesAdded, "
                   "overset, warnings}",
         .enabled = has_doc,
         .run = place,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::file
