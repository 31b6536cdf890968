// Saving, opening and placing: the host's pickers in front of the engine's file commands.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "format/base64.h"
#include "ui/actions/export.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/i18n.h"

namespace brivane::ui::actions {

namespace actions_files {

// A pick the user cancelled: the status bar says what did not happen; the answer is null.
Answer cancelled(BrivaneApp& app, std::string_view what) {
    app.cancelled(std::string(what));
    return json::Value();
}

// A save that succeeded says where it wrote: "Saved booklet.qdrl".
Answer saved(BrivaneApp& app, std::string_view english, Answer result) {
    if (result) say_written(app, english, text(*result, "path").value_or(""));
    return result;
}

// The first chosen path, for the pickers of one file.
const std::string& first(const Picked& paths) { return paths.front(); }

// A host without a save dialog takes the file as a download, then the document is saved under
// that name.
Answer save_download(BrivaneApp& app) {
    if (!app.session.active_state()) return std::unexpected(std::string("no document"));
    const std::string name = fmt::format("{}.{}", doc_stem(app), DOC_EXT);
    auto result = app.run("file.serialize", json::Value::object());
    if (!result) return std::unexpected(result.error());
    const json::Value* b = member(*result, "base64");
    const auto bytes = format::base64_decode(b && b->is_string() ? b->get_ref<const std::string&>() : std::string());
    app.services.offer_download(name, bytes);
    return saved(app, "Saved {}", app.run("file.saveAs", {{"path", name}}));
}

Answer save_dialog(BrivaneApp& app, Args) {
    if (app.services.offer_download) return save_download(app);
    const engine::DocState* state = app.session.active_state();
    const std::string suggested = state ? fmt::format("{}.{}", doc_stem(app), DOC_EXT) : std::string();
    return app.pick({PickMode::Save, "", suggested, std::string(DOC_EXT)}, [](BrivaneApp& app, Picked paths) -> Answer {
        // Not choosing a file leaves the document unsaved: an error, so that nobody takes it
        // for saved.
        if (paths.empty()) {
            app.cancelled("Save cancelled: the document was not saved");
            return std::unexpected(std::string("no file was chosen: the document was not saved"));
        }
        return saved(app, "Saved {}", app.run("file.saveAs", {{"path", with_doc_ext(first(paths))}}));
    });
}

Answer save_copy_dialog(BrivaneApp& app, Args) {
    const engine::DocState* state = app.session.active_state();
    const std::string suggested = state ? fmt::format("{} copie.{}", doc_stem(app), DOC_EXT) : std::string();
    return app.pick({PickMode::Save, "", suggested, std::string(DOC_EXT), "Save a Copy"}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Save a Copy cancelled: no copy was saved");
        return saved(app, "Saved a copy as {}", app.run("file.saveACopy", {{"path", with_doc_ext(first(paths))}}));
    });
}

Answer place_with_options(BrivaneApp& app, Args) {
    return app.pick({PickMode::Open, "place", ""}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Place cancelled: no file was chosen");
        const std::string& path = first(paths);
        const std::string low = ascii_lowercase(path);
        if (!low.ends_with(".docx") && !low.ends_with(".rtf"))
            return app.run("file.place", in_view(app, "file.place", {{"path", path}}));
        auto styles = app.run("place.styles", {{"path", path}});
        if (!styles) return std::unexpected(styles.error());
        app.ui_state.open_dialog = Dialog::new_("importOptions", {{"path", path},
                                                                  {"styles", copied(*styles, "paragraph")},
                                                                  {"charStyles", copied(*styles, "character")},
                                                                  {"conflicts", copied(*styles, "conflicts")},
                                                                  {"styleConflicts", "useExisting"},
                                                                  {"removeStyles", false},
                                                                  {"map", json::Value::object()}});
        return json::Value();
    });
}

Answer write_swatches(BrivaneApp& app, const std::string& path) {
    auto result = app.run("swatch.save", json::Value::object());
    if (!result) return std::unexpected(result.error());
    const json::Value* b = member(*result, "base64");
    if (!b || !b->is_string()) return std::unexpected(std::string("the swatches gave no file: nothing was written"));
    const auto bytes = format::base64_decode(b->get_ref<const std::string&>());
    if (!app.services.write_file) return std::unexpected(std::string("no writer"));
    if (auto w = app.services.write_file(path, bytes); !w) return std::unexpected(w.error());
    say_written(app, "Saved the swatches in {}", path);
    return json::Value{{"bytes", bytes.size()}, {"path", path}};
}

Answer save_swatches(BrivaneApp& app, Args args) {
    if (std::optional<std::string> path = text(args, "path")) return write_swatches(app, *path);
    return app.pick({PickMode::Save, "", "Swatches.ase", "ase", "Save Swatches for Exchange"}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Save Swatches cancelled: nothing was written");
        return write_swatches(app, first(paths));
    });
}

Answer package(BrivaneApp& app, Args) {
    const engine::DocState* state = app.session.active_state();
    // The folder the package makes, named in the interface's language.
    const std::string suggested = state ? i18n::fill(app.ui_state.language, "{} Folder", doc_stem(app)) : std::string();
    return app.pick({PickMode::Save, "", suggested, "", "Package"}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Package cancelled: nothing was packaged");
        auto result = app.run("file.package", {{"dir", first(paths)}});
        if (!result) return result;
        const json::Value* files = member(*result, "files");
        const auto folder = text(*result, "dir").value_or("");
        // What could not be copied (missing links, fonts whose licence forbids it) is listed.
        say_with_warnings(app,
                          i18n::fill(app.ui_state.language, "Packaged {} files into {}",
                                     files && files->is_array() ? files->size() : 0, folder),
                          *result);
        return result;
    });
}

// A new frame for the selected text frame's story, 24 points right and down of it, linked
// after it. The engine's error has already reached the status text: the answer is then null.
Answer place_and_link(BrivaneApp& app, Args) {
    const engine::DocState* state = app.session.active_state();
    const doc::Item* item = state && !state->selection.items.empty() ? state->doc->item(state->selection.items.front())
                                                                     : nullptr;
    const auto where = item ? state->doc->find(item->id) : std::nullopt;
    if (!item || !item->content.text() || !where) return std::unexpected(std::string("select a text frame"));
    const geom::Rect box = item->bounds();
    json::Value rect = json::Value::array();
    for (double v : {box.x0 + 24, box.y0 + 24, box.x1 + 24, box.y1 + 24})
        rect.push_back(std::isfinite(v) ? json::Value(v) : json::Value());
    const bool parent = where->spread.kind == doc::SpreadRef::Kind::Parent;
    auto result = app.run("story.placeAndLink",
                          {{"story", item->content.text()->story.value},
                           {"rect", std::move(rect)},
                           {"spread", {{"index", where->spread.index}, {"kind", parent ? "parent" : "doc"}}}});
    return result ? std::move(*result) : json::Value();
}

// A saved document is saved again where it is; one never saved (or a host that only offers
// downloads) goes through the save dialog.
Answer save(BrivaneApp& app, Args args) {
    const engine::DocState* state = app.session.active_state();
    if (state && state->path && !app.services.offer_download)
        return saved(app, "Saved {}", app.run("file.save", json::Value::object()));
    return save_dialog(app, args);
}

Answer graphic_cell(BrivaneApp& app, Args) {
    return app.pick({PickMode::Open, "place", ""}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Place cancelled: no file was chosen");
        return app.run("table.placeGraphic", {{"path", first(paths)}});
    });
}

Answer load_swatches(BrivaneApp& app, Args) {
    return app.pick({PickMode::Open, "swatches", ""}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Load Swatches cancelled: no file was chosen");
        return app.run("swatch.load", {{"path", first(paths)}});
    });
}

// Quitting from the menus ends the loop as closing the window does.
Answer quit(BrivaneApp& app, Args) {
    app.quit_requested = true;
    return json::Value();
}

constexpr Action ACTIONS[] = {
    {"app.save", save},
    {"app.saveDialog", save_dialog},
    {"app.saveCopyDialog", save_copy_dialog},
    {"app.openDialog", [](BrivaneApp& app, Args) { return app.pick_and_open("open"); }},
    {"app.openIdml", [](BrivaneApp& app, Args) { return app.pick_and_open("idml"); }},
    {"app.placeDialog", [](BrivaneApp& app, Args) { return app.pick_and_open("place"); }},
    {"app.placeWithOptions", place_with_options},
    {"app.placeAndLink", place_and_link},
    {"app.graphicCell", graphic_cell},
    {"app.loadSwatches", load_swatches},
    {"app.saveSwatches", save_swatches},
    {"app.packageDialog", package},
    {"app.quit", quit},
};

}  // namespace actions_files

std::span<const Action> files_actions() { return actions_files::ACTIONS; }

}  // namespace brivane::ui::actions
