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

// The save dialog's answer, none when cancelled or without the service.
std::optional<std::string> ask_save(BrivaneApp& app, const std::string& suggested) {
    if (!app.services.save_file) return std::nullopt;
    return app.services.save_file(suggested);
}

std::optional<std::string> ask_pick(BrivaneApp& app, const std::string& kind) {
    if (!app.services.pick_file) return std::nullopt;
    return app.services.pick_file(kind);
}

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
    const auto path = ask_save(app, state ? fmt::format("{}.{}", doc_title(app), "qdrl") : std::string());
    if (!path) return json::Value();
    return app.run("file.saveAs", {{"path", with_doc_ext(*path)}});
}

Answer place_with_options(BrivaneApp& app) {
    const auto path = ask_pick(app, "place");
    if (!path) return json::Value();
    const std::string low = ascii_lowercase(*path);
    if (!low.ends_with(".docx") && !low.ends_with(".rtf")) return app.run("file.place", {{"path", *path}});
    auto styles = app.run("place.styles", {{"path", *path}});
    if (!styles) return std::unexpected(styles.error());
    app.ui_state.open_dialog = Dialog::new_("importOptions", {{"path", *path},
                                                              {"styles", copied(*styles, "paragraph")},
                                                              {"charStyles", copied(*styles, "character")},
                                                              {"conflicts", copied(*styles, "conflicts")},
                                                              {"styleConflicts", "useExisting"},
                                                              {"removeStyles", false},
                                                              {"map", json::Value::object()}});
    return json::Value();
}

Answer save_swatches(BrivaneApp& app, const json::Value& args) {
    std::optional<std::string> path = text(args, "path");
    if (!path) path = ask_save(app, "Swatches.ase");
    if (!path) return json::Value();
    auto result = app.run("swatch.save", json::Value::object());
    if (!result) return std::unexpected(result.error());
    const json::Value* b = member(*result, "base64");
    if (!b || !b->is_string()) return std::unexpected(std::string("swatch.save: the export gave no file"));
    const auto bytes = format::base64_decode(b->get_ref<const std::string&>());
    if (!app.services.write_file) return std::unexpected(std::string("no writer"));
    if (auto w = app.services.write_file(*path, bytes); !w) return std::unexpected(w.error());
    return json::Value{{"bytes", bytes.size()}, {"path", *path}};
}

Answer package(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    const auto dir = ask_save(app, state ? fmt::format("{} Folder", doc_title(app)) : std::string());
    if (!dir) return json::Value();
    auto result = app.run("file.package", {{"dir", *dir}});
    if (!result) return result;
    const json::Value* files = member(*result, "files");
    const auto folder = text(*result, "dir").value_or("");
    app.status(fmt::format("Packaged {} files into {}", files && files->is_array() ? files->size() : 0, folder));
    return result;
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
    if (id == "app.saveCopyDialog") {
        const engine::DocState* state = app.session.active_state();
        const auto path = f::ask_save(app, state ? fmt::format("{} copie.{}", doc_title(app), "qdrl") : std::string());
        if (!path) return json::Value();
        return app.run("file.saveACopy", {{"path", with_doc_ext(*path)}});
    }
    if (id == "app.openDialog") return app.pick_and_open("open");
    if (id == "app.openIdml") return app.pick_and_open("idml");
    if (id == "app.placeDialog") return app.pick_and_open("place");
    if (id == "app.placeWithOptions") return f::place_with_options(app);
    if (id == "app.placeAndLink") return f::place_and_link(app);
    if (id == "app.graphicCell") {
        if (!app.services.pick_file) return std::unexpected(std::string("needs a file picker"));
        const auto path = app.services.pick_file("place");
        if (!path) return json::Value();
        return app.run("table.placeGraphic", {{"path", *path}});
    }
    if (id == "app.loadSwatches") {
        if (!app.services.pick_file) {
            if (app.services.request_pick) app.services.request_pick("swatches");
            return json::Value();
        }
        const auto path = app.services.pick_file("swatches");
        if (!path) return json::Value();
        return app.run("swatch.load", {{"path", *path}});
    }
    if (id == "app.saveSwatches") return f::save_swatches(app, args);
    if (id == "app.packageDialog") return f::package(app);
    return std::nullopt;
}

}  // namespace brivane::ui::actions
