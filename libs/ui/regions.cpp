#include "ui/regions.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/canvas/view.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/menus/bar.h"
#include "ui/theme.h"

namespace brivane::ui {

namespace chrome {
void control_bar(BrivaneApp& app, kit::EdgeAreas&) { app.note("chrome::control_bar"); }
}  // namespace chrome

namespace quendrel {
void start_screen(BrivaneApp& app, kit::Rect) { app.note("quendrel::start_screen"); }

void open_import_dialog(BrivaneApp& app, const std::vector<std::string>& images, const std::string& folder) {
    if (!app.session.active_state())
        (void)app.run("quendrel.newFromTemplate",
                      {{"template", "vierge"}, {"layout", true}, {"lang", app.ui_state.language}});
    json::Value list = json::Value::array();
    for (const std::string& path : images) list.push_back(path);
    app.ui_state.open_dialog = Dialog::new_("qdImportImages", {{"images", std::move(list)}, {"folder", folder}});
}

// The quick table of contents, then the steps that hand the work to the engine's commands or
// say they cannot yet.
std::expected<json::Value, std::string> quick_toc(BrivaneApp& app) {
    const bool french = !app.ui_state.language.empty();
    auto made = app.run("quendrel.insertToc", {{"page", canvas::current_page(app).value_or(0)},
                                               {"title", french ? "Sommaire" : "Contents"}});
    if (!made) return made;
    const json::Value* entries = made->is_object() && made->contains("entries") ? &(*made)["entries"] : nullptr;
    const bool listed = entries && entries->is_number_integer() && entries->get<std::int64_t>() > 0;
    if (!listed)
        app.status(french ? "Aucun titre pour l'instant : appliquez les styles Titre 1 / Titre 2, puis Page › Mettre "
                            "à jour la table des matières."
                          : "No headings yet: apply the Heading 1 / Heading 2 styles, then Layout › Update Table of "
                            "Contents.");
    return made;
}
std::expected<json::Value, std::string> export_image_references(BrivaneApp& app) {
    return app.run("quendrel.imageReferences", json::Value::object());
}
std::expected<json::Value, std::string> import_image_references(BrivaneApp& app) {
    return app.run("quendrel.updateImageReferences", json::Value::object());
}
}  // namespace quendrel


}  // namespace brivane::ui
