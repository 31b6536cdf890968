#include "ui/actions/run_ui.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/canvas/worker.h"

namespace brivane::ui::actions {

namespace run_ui_ids {
// Every id the interface answers itself.
constexpr std::array<std::string_view, 118> IDS = {
    // files, placing and export
    "app.save",
    "app.saveDialog",
    "app.saveCopyDialog",
    "app.openDialog",
    "app.openIdml",
    "app.placeDialog",
    "app.placeWithOptions",
    "app.placeAndLink",
    "app.graphicCell",
    "app.loadSwatches",
    "app.saveSwatches",
    "app.packageDialog",
    "app.exportPdf",
    "app.exportInteractivePdf",
    "app.exportPng",
    "app.exportIdml",
    "app.exportEpub",
    "app.exportFixedEpub",
    "app.exportHtml",
    "app.exportXml",
    "app.exportText",
    "app.printBooklet",
    // dialogs, the palette and the story editor
    "app.newDocumentDialog",
    "app.findChange",
    "app.qrCode",
    "app.userDictionary",
    "app.menus",
    "app.keyboardShortcuts",
    "app.findFontDialog",
    "app.insertXrefDialog",
    "app.insertTableDialog",
    "app.footnoteOptionsDialog",
    "app.rubyDialog",
    "app.fittingOptions",
    "app.layerOptions",
    "app.colorSettings",
    "app.preferences",
    "app.palette",
    "app.storyEditor",
    // view
    "view.zoomIn",
    "view.zoomOut",
    "view.zoom",
    "view.actualSize",
    "view.fitPage",
    "view.fitSpread",
    "view.fitSelection",
    "view.entirePasteboard",
    "view.goToPage",
    "view.rotateSpread",
    "view.screenMode",
    "view.togglePreview",
    "view.frameEdges",
    "view.rulers",
    "view.guides",
    "view.baselineGrid",
    "view.textThreads",
    "view.hiddenCharacters",
    "view.taggedFrames",
    "view.tagMarkers",
    "view.flattenerPreview",
    "view.overprintPreview",
    "view.smartGuides",
    "view.snapToGuides",
    "view.snapToDocumentGrid",
    "view.proofColors",
    "view.fastDisplay",
    "view.typicalDisplay",
    "view.highQualityDisplay",
    "view.proofSetup",
    "view.separations",
    "view.snapPreferences",
    "edit.dynamicSpelling",
    // window
    "window.controlBar",
    "window.taskBar",
    "window.toolsDoubleColumn",
    "window.hidePanels",
    "window.hidePanelsExceptTools",
    "window.nextDocument",
    "window.previousDocument",
    "window.split",
    "window.newWindow",
    "window.panel",
    "window.floatPanel",
    "window.dockPanel",
    "window.workspace",
    "window.newWorkspace",
    "window.deleteWorkspace",
    "window.resetWorkspace",
    "window.brightness",
    "window.uiScale",
    "window.richBlack",
    "window.hideMenuItem",
    "window.setShortcut",
    "window.resetShortcuts",
    "app.language",
    "app.flattener",
    "app.tablePanel",
    // print workflow, pages in view, help
    "app.templates",
    "app.bleedDialog",
    "app.tocDialog",
    "app.exportFolded",
    "app.foldedTest",
    "app.importImages",
    "app.importImageFolder",
    "app.quickToc",
    "app.editOriginal",
    "app.editWith",
    "app.exportImageReferences",
    "app.importImageReferences",
    "app.deletePage",
    "app.duplicateSpread",
    "app.deleteAllGuides",
    "help.about",
    "help.indesign",
    "help.github",
    "help.website",
    "help.appPage",
    "help.app",
};
}  // namespace run_ui_ids

std::span<const std::string_view> owned_ids() { return run_ui_ids::IDS; }

bool owns(std::string_view id) {
    if (id.size() < 8 || id.size() > 28) return false;
    return std::ranges::find(run_ui_ids::IDS, id) != run_ui_ids::IDS.end();
}

std::optional<Answer> run_ui(BrivaneApp& app, std::string_view id, const json::Value& args) {
    if (!owns(id)) return std::nullopt;
    for (auto family : {files, exports, dialogs, view, window, workflow})
        if (auto answer = family(app, id, args)) return answer;
    // Every owned id has its family; an id without one would be a table fault, not the user's.
    return std::unexpected(fmt::format("`{}` is not available yet", id));
}

const json::Value* member(const json::Value& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::optional<std::string> text(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> flag(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<double> number(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<std::int64_t> integer(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v) return std::nullopt;
    // An unsigned number beyond the signed range is not taken.
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::uint64_t> page_index(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

json::Value copied(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    return v ? *v : json::Value();
}

std::string doc_title(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state ? state->title() : std::string();
}

void redraw(BrivaneApp& app) {
    if (app.canvas_cache) app.canvas_cache->shown.reset();
    if (app.request_repaint) app.request_repaint();
}

}  // namespace brivane::ui::actions
