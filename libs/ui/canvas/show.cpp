// The canvas of the current pane as the frame layout places it: the pane's rectangle recorded
// for the view operations, the view fitted to its spread until it has been fitted once, and the
// page image.
#include <memory>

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
    if (!layout || !canvas) return;
    if (!view->fitted) fit(app, *canvas, "spread");
    kit::DrawListPainter painter;
    render_texture(app, *app.canvas_cache, painter, Xf::make(*app.view(), *canvas), *layout);
}

}  // namespace brivane::ui::canvas
