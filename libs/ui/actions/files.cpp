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

namespace brivane::ui::actions {

namespace actions_files {

// A pick the user cancelled: the status bar says what did not happen; the answer is null.
Answer cancelled(BrivaneApp& app, std::string_view what) {
    app.status(std::string(what));
    return json::Value();
}

// The first chosen path, for the pickers of one file.
const std::string& first(const Picked& paths) { return paths.front(); }

// A host without a save dialog takes the file as a download, then the document is saved under
// that name.
Answer save_download(BrivaneApp& app) {
    if (!app.session.active_state()) return std::unexpected(std::string("no document"));
    const std::string name = fmt::format("{}.{}", doc_title(app), "qdrl");
    auto result = app.run("file.serialize", json::Value::object());
    if (!result) return std::unexpected(result.error());
    const json::Value* b = member(*result, "base64");
    const auto bytes = format::base64_decode(b && b->is_string() ? b->get_ref<const std::string&>() : std::string());
    app.services.offer_download(name, bytes);
    return app.run("file.saveAs", {{"path", name}});
}

Answer save_dialog(BrivaneApp& app) {
    if (app.services.offer_download) return save_download(app);
    const engine::DocState* state = app.session.active_state();
    const std::string suggested = state ? fmt::format("{}.{}", doc_title(app), "qdrl") : std::string();
    return app.pick({PickMode::Save, "", suggested}, [](BrivaneApp& app, Picked paths) -> Answer {
        // Not choosing a file leaves the document unsaved: an error, so that nobody takes it
        // for saved.
        if (paths.empty()) {
            app.status("Save cancelled: the document was not saved");
            return std::unexpected(std::string("no file was chosen: the document was not saved"));
        }
        return app.run("file.saveAs", {{"path", with_doc_ext(first(paths))}});
    });
}

Answer save_copy_dialog(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    const std::string suggested = state ? fmt::format("{} copie.{}", doc_title(app), "qdrl") : std::string();
    return app.pick({PickMode::Save, "", suggested}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Save a Copy cancelled: no copy was saved");
        return app.run("file.saveACopy", {{"path", with_doc_ext(first(paths))}});
    });
}

Answer place_with_options(BrivaneApp& app) {
    return app.pick({PickMode::Open, "place", ""}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Place cancelled: no file was chosen");
        const std::string& path = first(paths);
        const std::string low = ascii_lowercase(path);
        if (!low.ends_with(".docx") && !low.ends_with(".rtf")) return app.run("file.place", {{"path", path}});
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
    if (!b || !b->is_string()) return std::unexpected(std::string("swatch.save: the export gave no file"));
    const auto bytes = format::base64_decode(b->get_ref<const std::string&>());
    if (!app.services.write_file) return std::unexpected(std::string("no writer"));
    if (auto w = app.services.write_file(path, bytes); !w) return std::unexpected(w.error());
    return json::Value{{"bytes", bytes.size()}, {"path", path}};
}

Answer save_swatches(BrivaneApp& app, const json::Value& args) {
    if (std::optional<std::string> path = text(args, "path")) return write_swatches(app, *path);
    return app.pick({PickMode::Save, "", "Swatches.ase"}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Save Swatches cancelled: nothing was written");
        return write_swatches(app, first(paths));
    });
}

Answer package(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    const std::string suggested = state ? fmt::format("{} Folder", doc_title(app)) : std::string();
    return app.pick({PickMode::Save, "", suggested}, [](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) return cancelled(app, "Package cancelled: nothing was packaged");
        auto result = app.run("file.package", {{"dir", first(paths)}});
        if (!result) return result;
        const json::Value* files = member(*result, "files");
        const auto folder = text(*result, "dir").value_or("");
        app.status(fmt::format("Packaged {} files into {}", files && files->is_array() ? files->size() : 0, folder));
        return result;
    });
}

// A new frame for the selected text frame's story, 24 points right and down of it, linked
// after it. The engine's error has already reached the status text: the answer is then null.
Answer place_and_link(BrivaneApp& app) {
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

}  // namespace actions_files

std::optional<Answer> files(BrivaneApp& app, std::string_view id, const json::Value& args) {
    namespace f = actions_files;
    if (id == "app.save") {
        const engine::DocState* state = app.session.active_state();
        if (state && state->path && !app.services.offer_download) return app.run("file.save", json::Value::object());
        return f::save_dialog(app);
    }
    if (id == "app.saveDialog") return f::save_dialog(app);
    if (id == "app.saveCopyDialog") return f::save_copy_dialog(app);
    if (id == "app.openDialog") return app.pick_and_open("open");
    if (id == "app.openIdml") return app.pick_and_open("idml");
    if (id == "app.placeDialog") return app.pick_and_open("place");
    if (id == "app.placeWithOptions") return f::place_with_options(app);
    if (id == "app.placeAndLink") return f::place_and_link(app);
    if (id == "app.graphicCell")
        return app.pick({PickMode::Open, "place", ""}, [](BrivaneApp& app, Picked paths) -> Answer {
            if (paths.empty()) return f::cancelled(app, "Place cancelled: no file was chosen");
            return app.run("table.placeGraphic", {{"path", f::first(paths)}});
        });
    if (id == "app.loadSwatches")
        return app.pick({PickMode::Open, "swatches", ""}, [](BrivaneApp& app, Picked paths) -> Answer {
            if (paths.empty()) return f::cancelled(app, "Load Swatches cancelled: no file was chosen");
            return app.run("swatch.load", {{"path", f::first(paths)}});
        });
    if (id == "app.saveSwatches") return f::save_swatches(app, args);
    if (id == "app.packageDialog") return f::package(app);
    // Quitting from the menus ends the loop as closing the window does.
    if (id == "app.quit") {
        app.quit_requested = true;
        return json::Value();
    }
    return std::nullopt;
}

}  // namespace brivane::ui::actions
