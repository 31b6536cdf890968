#pragma once
// The canvas pane's instruments: the scroll bars along its bottom and right edges, the rulers
// along its top and left edges (ticks, numbers, pointer markers), the power-zoom frame and the
// current tool's overlays. The arithmetic (thumbs, ruler steps, labels) is in free functions
// that tests use without a frame; the drawing goes through a `Painter`.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geom/primitives.h"
#include "geom/units.h"
#include "ui/kit/painter.h"

namespace brivane::tools {
struct CanvasLayout;
struct Overlay;
}  // namespace brivane::tools

namespace brivane::ui {
class BrivaneApp;
struct View;
}  // namespace brivane::ui
namespace brivane::ui::theme {
struct Tokens;
}

namespace brivane::ui::canvas {

struct Xf;

// Widths in screen points: the ruler bands, the scroll bars, the least thumb length, and the
// smallest canvas area that still gets scroll bars.
inline constexpr float RULER_WIDTH = 15;
inline constexpr float SCROLL_BAR_WIDTH = 11;
inline constexpr float MIN_THUMB = 24;
inline constexpr float MIN_SCROLL_AREA = 96;

// Colours the overlays use in every theme (premultiplied).
inline constexpr kit::Rgba OVERLAY_ACCENT{255, 0, 186, 255};
inline constexpr kit::Rgba OVERLAY_LABEL_BG{63, 63, 63, 230};
inline constexpr kit::Rgba OVERLAY_LABEL_TEXT{255, 255, 255, 255};

// A thumb along its track: start and length in screen points.
struct Span {
    float start = 0, length = 0;
    bool operator==(const Span&) const = default;
};
// The thumb of a track starting at `s`, `L` long, over content from `c0`, `C` long, showing
// `V` of it from `v` (canvas points): at least 24 points (or the whole track when shorter),
// held inside the track.
Span thumb_span(float s, float L, double c0, double C, double v, double V);

// One scroll bar's axis for one frame: the content range (the layout's bounds grown to take
// in the view) and the track.
struct ScrollAxis {
    double origin = 0;  // the view's origin on this axis
    double content_min = 0, content_length = 0, visible = 0;
    float track_start = 0, track_length = 0;
    Span thumb() const;
    // The origin after a drag of `movement` screen points along the axis.
    double dragged(float movement) const;
    // The origin after a click on the track at `at` (outside the thumb): the view centred on
    // the clicked share of the content.
    double clicked(float at) const;
    // The origin held to the content (a content shorter than the view: its start).
    double clamp(double origin) const;
};
// The axis along x (`vertical` false) or y, for a view `size` screen points wide (or high).
ScrollAxis scroll_axis(const geom::Rect& bounds, double origin, double zoom, float size, kit::Rect area,
                       bool vertical);

// The scroll bars laid out for drawing.
struct ScrollBars {
    kit::Rect horizontal, vertical, corner;
    Span h_thumb, v_thumb;
    bool h_hot = false, v_hot = false;  // hovered or being dragged
};
// Frame step 9 for the current pane: the bars' input applied to the view's origin, and the bars
// to draw; none when the area is too small or the zoom not above 0. `area` is the canvas area,
// `canvas` the canvas rectangle.
std::optional<ScrollBars> scroll_bars(BrivaneApp& app, const tools::CanvasLayout& layout, kit::Rect area,
                                      kit::Rect canvas);
// The bars' rectangles in a canvas area: horizontal, vertical, corner.
std::array<kit::Rect, 3> scroll_bar_rects(kit::Rect area);
void draw_scroll_bars(kit::Painter& painter, const ScrollBars& bars, const theme::Tokens& tokens);

// A ruler unit: its base step in points, its subdivision candidates (most first), and the
// points one shown unit stands for.
struct RulerUnit {
    double base = 72;
    std::array<int, 3> candidates{};
    int candidate_count = 0;
    double per_unit = 1;
};
const RulerUnit& ruler_unit(geom::Unit unit);

// The major step in points and its subdivisions at a zoom: the unit's base doubled or
// multiplied by 2.5 (1, 2, 5, 12.5 … times the base) until 50 screen points apart, halved while
// more than 160 apart; minor ticks no closer than 6 screen points.
struct RulerStep {
    double step = 72;
    int subdivisions = 1;
    bool operator==(const RulerStep&) const = default;
};
RulerStep ruler_step(geom::Unit unit, double zoom);
// A ruler number: an integer when within 1e-6 of one, else one decimal.
std::string ruler_label(double value);

// The rulers of frame step 24 through a painter clipped to `full`: bands, edges, corner cross,
// ticks and numbers counted from `origin` (the current slot's top-left corner; none: no ticks).
void draw_rulers(kit::Painter& painter, const Xf& xf, kit::Rect full, kit::Rect canvas,
                 std::optional<geom::Point> origin, geom::Unit unit, const theme::Tokens& tokens);
// The dashed markers of the pointer in both rulers, while it lies inside the canvas rectangle.
void draw_pointer_markers(kit::Painter& painter, kit::Rect full, kit::Rect canvas, std::optional<kit::Vec2> pointer,
                          const theme::Tokens& tokens);
// The power zoom's frame: what the starting zoom shows around the target point.
void draw_power_zoom(kit::Painter& painter, const Xf& xf, kit::Rect canvas, double start_zoom, geom::Point target);

// The size of a laid-out text at a size in points; the toolkit's font when none is given.
using MeasureText = std::function<kit::Vec2(std::string_view text, float size)>;
kit::Vec2 toolkit_text_size(std::string_view text, float size);
// The current tool's overlays in list order; label texts go through the translation hook.
void draw_overlays(kit::Painter& painter, const Xf& xf, const std::vector<tools::Overlay>& overlays,
                   const MeasureText& measure = toolkit_text_size);

}  // namespace brivane::ui::canvas
