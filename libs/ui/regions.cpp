#include "ui/regions.h"

#include <algorithm>
#include <array>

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
// Until the application bar is built, the menu bar takes its strip at the top of the window, in
// the application bar's colour, so that nothing below it (the canvas's top ruler) lies under it.
void app_bar(BrivaneApp& app, kit::EdgeAreas& area) {
    app.note("chrome::app_bar");
    const kit::Rect strip = area.top(24);
    kit::begin_area("##menu-bar", strip, true);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(strip.x0, strip.y0), ImVec2(strip.x1, strip.y1),
                                              kit::straight(theme::current().app_bg));
    ImGui::SetCursorScreenPos(ImVec2(6, 3));
    menus::menu_bar(app);
    kit::end_area();
}
void control_bar(BrivaneApp& app, kit::EdgeAreas&) { app.note("chrome::control_bar"); }
void status_bar(BrivaneApp& app, kit::EdgeAreas&) { app.note("chrome::status_bar"); }
void doc_tabs(BrivaneApp& app, kit::EdgeAreas&) { app.note("chrome::doc_tabs"); }
}  // namespace chrome

namespace toolbar {
void show(BrivaneApp& app, kit::EdgeAreas&) { app.note("toolbar::show"); }
}  // namespace toolbar

namespace dock {
void show(BrivaneApp& app, kit::EdgeAreas&) { app.note("dock::show"); }
void flyout(BrivaneApp& app) { app.note("dock::flyout"); }
void floating(BrivaneApp& app) { app.note("dock::floating"); }
}  // namespace dock

namespace story_editor {
void show(BrivaneApp& app) { app.note("story_editor::show"); }
}  // namespace story_editor
namespace about {
void show(BrivaneApp& app) { app.note("about::show"); }
}  // namespace about

namespace quendrel {
void start_screen(BrivaneApp& app, kit::Rect) { app.note("quendrel::start_screen"); }
void watch_links(BrivaneApp& app) { app.note("quendrel::watch_links"); }

void open_import_dialog(BrivaneApp& app, const std::vector<std::string>& images, const std::string& folder) {
    if (!app.session.active_state())
        (void)app.run("quendrel.newFromTemplate",
                      {{"template", "vierge"}, {"layout", true}, {"lang", app.ui_state.language}});
    json::Value list = json::Value::array();
    for (const std::string& path : images) list.push_back(path);
    app.ui_state.open_dialog = Dialog::new_("qdImportImages", {{"images", std::move(list)}, {"folder", folder}});
}
}  // namespace quendrel

namespace menus {

std::optional<std::expected<json::Value, std::string>> run_ui(BrivaneApp& app, std::string_view id,
                                                              const json::Value& args) {
    if (auto answer = menu_action(app, id, args)) return answer;
    if (auto answer = dialogs::open_action(app, id)) return answer;
    // The view switches answer their new state.
    static constexpr std::pair<std::string_view, bool UiState::*> TOGGLES[] = {
        {"view.rulers", &UiState::rulers},           {"view.frameEdges", &UiState::frameEdges},
        {"view.guides", &UiState::guides},           {"view.baselineGrid", &UiState::baselineGrid},
        {"view.textThreads", &UiState::textThreads},
    };
    for (const auto& [name, flag] : TOGGLES) {
        if (id != name) continue;
        app.ui_state.*flag = !(app.ui_state.*flag);
        return json::Value(app.ui_state.*flag);
    }
    // The view's zoom about the canvas centre (1 when missing), and the fits.
    if (id == "view.zoom") {
        const auto it = args.is_object() ? args.find("zoom") : args.end();
        canvas::set_zoom(app, it != args.end() && it->is_number() ? it->get<double>() : 1.0);
        return json::Value();
    }
    if (id == "view.fitPage" || id == "view.fitSpread") {
        if (const auto rect = canvas::canvas_rect(app)) canvas::fit(app, *rect, id == "view.fitPage" ? "page" : "spread");
        return json::Value();
    }
    if (id == "view.screenMode") {
        const auto it = args.is_object() ? args.find("mode") : args.end();
        std::optional<ScreenMode> mode;
        if (it != args.end() && it->is_string())
            mode = json::value_named<ScreenMode>(json_names(ScreenMode{}), it->get<std::string>());
        if (!mode) return std::unexpected(std::string("unknown screen mode"));
        app.ui_state.screenMode = *mode;
        return json::Value();
    }
    if (id == "window.brightness") {
        const auto it = args.is_object() ? args.find("brightness") : args.end();
        std::optional<theme::Brightness> b;
        if (it != args.end() && it->is_string()) b = theme::parse(it->get<std::string>());
        if (!b) return std::unexpected(std::string("unknown brightness"));
        app.ui_state.brightness = *b;
        app.theme_pending = true;
        return json::Value();
    }
    return std::nullopt;
}
}  // namespace menus

}  // namespace brivane::ui
