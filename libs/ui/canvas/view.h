#pragma once
// The canvas view's mathematics: the screen transform of one pane for one frame (`Xf`), zooming
// about a point, fitting a spread, page, all spreads or the selection into the pane, the spread
// slot and the page at the pane's centre, centring a page, and the view requests the engine
// queues for the interface. Canvas coordinates are document points on the plane the canvas
// layout stacks the spreads on; screen coordinates are the toolkit's points as 32-bit floats,
// y downwards. An operation that lacks what it needs (a document, a view, a canvas rectangle, a
// slot) leaves the view as it is; nothing here fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "doc/ids.h"
#include "engine/named_page.h"
#include "geom/primitives.h"
#include "ui/kit/painter.h"

namespace brivane::doc {
struct TextSel;
}
namespace brivane::tools {
struct CanvasLayout;
}

namespace brivane::ui {
class BrivaneApp;
struct View;
}  // namespace brivane::ui

namespace brivane::ui::canvas {

// The least and greatest zoom, screen points per document point.
inline constexpr double MIN_ZOOM = 0.05;
inline constexpr double MAX_ZOOM = 40;
// Screen points kept free around a fitted target, on each side.
inline constexpr double FIT_MARGIN = 40;

// A screen vector turned by `turns` quarter turns: (x, y) → (−y, x) each turn, clockwise on a
// y-down screen.
kit::Vec2 quarter_turns(kit::Vec2 v, std::uint8_t turns);

// The screen transform of one pane for one frame, built from its view and canvas rectangle.
struct Xf {
    geom::Point origin;       // the canvas point at the screen origin, unrotated
    kit::Vec2 screen_origin;  // the canvas rectangle's minimum corner
    double zoom = 1;
    kit::Vec2 pivot;          // the canvas rectangle's centre: what the view turns about
    std::uint8_t turns = 0;   // 0 to 3

    static Xf make(const View& view, kit::Rect canvas);

    kit::Vec2 to_screen(geom::Point p) const;
    geom::Point to_canvas(kit::Vec2 s) const;
    // The screen box of a canvas rectangle (exact for quarter turns); a component of the second
    // corner that is not a number takes the first corner's.
    kit::Rect rect(const geom::Rect& r) const;
    // Canvas points to `scale` × (screen point − base), in 64-bit floats: with the pixels per
    // point and an image's top-left on screen, canvas points to that image's pixels.
    geom::Affine affine(double scale, kit::Vec2 base) const;
    // A screen movement turned back into the unrotated frame (not divided by the zoom).
    kit::Vec2 unrotate_delta(kit::Vec2 d) const;
};

// The current pane's canvas rectangle as the last frame stored it (unrotated: width and height
// exchanged about the centre for odd quarter turns); none before a canvas was drawn.
std::optional<kit::Rect> canvas_rect(const BrivaneApp& app);
// Stores the pane's canvas area for a view turned by `rotation` quarter turns.
void store_canvas_rect(BrivaneApp& app, kit::Rect area, std::uint8_t rotation);

// The layout the canvas shows for the active document: its parent spreads while it shows them,
// else its spreads; none without a document.
std::optional<tools::CanvasLayout> current_layout(const BrivaneApp& app);

// Zooms the current view by `factor` about a screen point that stays in place; the zoom is held
// to 0.05 .. 40. The view is made when missing.
void zoom_at(BrivaneApp& app, kit::Vec2 at, double factor);
// Sets the zoom about the centre of the canvas rectangle. A view still missing is made first,
// so the result is the zoom asked for.
void set_zoom(BrivaneApp& app, double zoom);
// Fits the current slot's spread ("spread" and any other text), its page under the pane's
// centre ("page"), every slot ("all") or the selection ("selection") into `canvas`, 40 points
// free on each side; marks the view fitted.
void fit(BrivaneApp& app, kit::Rect canvas, std::string_view mode);
// The slot whose vertical middle is nearest the pane's vertical centre, the earlier on a tie.
std::optional<std::size_t> current_slot(const BrivaneApp& app, const tools::CanvasLayout& layout);
// The document page at the pane's centre, counted from 0 over the document spreads; 0 while the
// pane shows a parent spread.
std::optional<std::uint64_t> current_page(const BrivaneApp& app);
// "{prefix}-{name}" of the parent spread the pane shows ("A-Parent"); none while it shows a
// document spread.
std::optional<std::string> current_parent(const BrivaneApp& app);
// Said when a command on document pages is asked for while a parent spread is shown: the page
// in view or the pages selected are not the ones on the screen then.
inline constexpr std::string_view PARENT_SHOWN =
    "A parent spread is shown: Delete Page deletes document pages; show the pages first";

// The spread in view: the one at the pane's centre, a parent spread while the parents are
// shown; where what a person asks for on "this spread" acts. None without a view.
std::optional<doc::SpreadRef> spread_in_view(const BrivaneApp& app);
// The spread in view and the pane's centre in its coordinates (points): where a paste lands.
std::optional<std::pair<doc::SpreadRef, geom::Point>> view_centre(const BrivaneApp& app);
// Centres a document page in the pane; zoom, rotation and the fitted flag stay.
void go_to_page(BrivaneApp& app, std::uint64_t page);
// Centres a page as the window names it: a parent spread's page is shown with the parent
// spreads on the canvas, as editing the parents shows them; a document page with the spreads.
// Switching between the two lays every view out afresh.
void go_to_named_page(BrivaneApp& app, const engine::NamedPage& page);
// Where a command left the text selection when it moved it (`before`: where it was; null for
// none): when the page holding its start is not in the pane (less than half of that page, or
// of the pane, shows), that page is centred, so that the caret or the match is seen. A
// selection that did not move leaves the view where the person put it.
void follow_text_selection(BrivaneApp& app, const doc::TextSel* before);
// One view request the engine queued: "powerZoom" (with "at"), "pan", "zoomAt" (with "factor"),
// "page" (a document page to show, from 0).
void apply_view_request(BrivaneApp& app, const nlohmann::json& request);

}  // namespace brivane::ui::canvas
