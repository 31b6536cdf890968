#pragma once
// The page image of a canvas pane: one raster of the canvas around the visible area, held as a
// texture in the pane's `CanvasCache`. Each frame `render_texture` shows the image as it is when
// it still covers the view, repairs only the areas an edit changed (`patch_texture`), asks the
// render worker for a new image while the old one stays on screen, or renders at once; then it
// draws the image under the view's transform. An image never exceeds the device's largest
// texture side: the margin around the view shrinks first, then the image itself.

#include <cstdint>

#include "render/renderer.h"
#include "ui/canvas/worker.h"
#include "ui/kit/painter.h"

namespace brivane::tools {
struct CanvasLayout;
}

namespace brivane::ui {
class BrivaneApp;
struct View;
}  // namespace brivane::ui

namespace brivane::ui::canvas {

struct Xf;

// The image one axis needs: the margin beyond each edge of the visible length `visible`
// (screen points), the image's side in pixels and in points (pixels / ppp, so that what is
// uploaded and what is shown always agree), and how much of the view an image can cover.
struct AxisRequest {
    double margin = 0;
    std::uint32_t pixels = 1;
    double size = 0;
    double covered = 0;  // min(visible, the largest side in points)
};
// The margin is a quarter of the visible length, in whole device pixels, less when the image
// would pass the largest side (`max_side` pixels, also held to the renderer's limit); the side
// is clamped to it.
AxisRequest axis_request(double visible, double ppp, int max_side);

// The digest of the spreads a layout lays on the canvas and where: what `ViewKey::spreads` holds.
std::uint64_t spreads_key(const tools::CanvasLayout& layout);

// The key of the image the view needs now, with its pixel size.
struct Request {
    ViewKey key;
    std::uint32_t width_px = 1, height_px = 1;
    double covered_w = 0, covered_h = 0;  // the part of the view an image covers, points
    double view_x = 0, view_y = 0;        // the view's origin
};
Request make_request(const BrivaneApp& app, const View& view, kit::Rect canvas, double ppp, int max_side,
                     const tools::CanvasLayout& layout);

// Whether an image with key `have` serves the request: same document state and zoom, and the
// covered view inside it, with `tolerance` points to spare.
bool covers(const ViewKey& have, const Request& want, double tolerance);
// As `covers`, but of the document perhaps edited since: the same document, spreads and display
// mode, so that a patch brings the image up to date.
bool takes_in(const ViewKey& have, const Request& want, double tolerance);

// Frames of travel the image is pushed ahead of a moving view.
inline constexpr double AHEAD_FRAMES = 8;
// The request with its image pushed ahead along the way the view moves (`vx`, `vy`: screen
// points a frame): the margin behind the view goes to the side ahead, up to the whole margin,
// so that a scroll finds its pages ready. Still covers the view.
Request ahead(Request request, double vx, double vy);
// The room, in screen points, an image with key `have` leaves ahead of the view along the way
// it moves; infinite along an axis it does not move on.
double room_ahead(const ViewKey& have, const Request& want, double vx, double vy);

// The renderer's options for the canvas: the interface's display settings, `clean` for the
// preview and presentation modes.
render::RenderOptions display_options(const BrivaneApp& app, bool clean, double ppp);

// The pixel box of an edit's changed area (canvas points) in an image with key `shown` at `ppp`:
// grown by one pixel on each side. x0, y0, x1, y1.
struct PixelBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PixelBox&) const = default;
};
PixelBox pixel_box(const geom::Rect& canvas_area, const ViewKey& shown, double ppp);

// Step 13 of the canvas frame for the current pane: updates its texture and draws it.
void render_texture(BrivaneApp& app, CanvasCache& cache, kit::Painter& painter, const Xf& xf,
                    const tools::CanvasLayout& layout);
// Repairs the areas an edit changed at the same zoom by rewriting only that part of the
// texture; false when it cannot (another document, mode or set of spreads, no texture, changes
// it cannot bound, more than half the image), and a full render must follow.
bool patch_texture(BrivaneApp& app, CanvasCache& cache, const Request& request, const tools::CanvasLayout& layout,
                   double ppp);
// Puts a finished image into the pane's texture, soft-proofed and ink-limited as the settings
// ask; `straight`: the worker has already divided the alpha out (no colour view applies).
void upload(BrivaneApp& app, CanvasCache& cache, render::Rendered image, bool straight = false);

}  // namespace brivane::ui::canvas
