// The canvas of the current pane as the frame layout places it: the pane's rectangle recorded
// for the view operations, the view fitted to its spread until it has been fitted once, and the
// page image, and the object menu on a secondary click.

#include <memory>

#include <imgui.h>

#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/images.h"
#include "ui/canvas/view.h"
#include "ui/canvas/worker.h"
#include "ui/regions.h"

namespace brivane::ui::canvas {

void show(BrivaneApp& app, kit::Rect area) {
    app.note(app.active_pane == 0 ? "canvas::show 0" : "canvas::show 1");
    View* view = app.view_mut();
    if (!view) return;
    store_canvas_rect(app, area, view->rotation);
    if (!app.canvas_cache) app.canvas_cache = std::make_shared<CanvasCache>();
    const std::optional<tools::CanvasLayout> layout = current_layout(app);
    const std::optional<kit::Rect> canvas = canvas_rect(app);
    if (layout && canvas) {
        if (!view->fitted) fit(app, *canvas, "spread");
        kit::DrawListPainter painter;
        render_texture(app, *app.canvas_cache, painter, Xf::make(*app.view(), *canvas), *layout);
    }
    // A secondary click on the canvas opens the object menu.
    const ImVec2 at = ImGui::GetIO().MousePos;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && at.x >= area.x0 && at.x < area.x1 && at.y >= area.y0 &&
        at.y < area.y1 && !ImGui::IsAnyItemHovered())
        ImGui::OpenPopup("##canvas-context");
    if (ImGui::BeginPopup("##canvas-context")) {
        menus::object_context_menu(app);
        ImGui::EndPopup();
    }
}

}  // namespace brivane::ui::canvas
