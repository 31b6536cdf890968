/*
 * Works out and paints what surrounds and overlies the canvas: scroll bars, rulers, pointer
 * markers, the power zoom frame and the tools' overlays. scroll_bars is the part that acts on
 * input: it describes each direction as a ScrollAxis, runs the pointer through it, writes the new
 * origin to the view and returns the rectangles that draw_scroll_bars paints, so it has to run
 * first. The other drawing functions take their values as arguments and change no view. Rulers get
 * their tick spacing from ruler_step and place ticks through Xf. Text is measured through a
 * function that may be empty, in which case sizes count as zero.
 */
#include "ui/canvas/rulers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>

#include "tools/layout.h"
#include "tools/tool.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/i18n.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/theme.h"

namespace brivane::ui::canvas {

namespace canvas_rulers {

// Every premultiplied channel scaled, alpha included.
kit::Rgba scaled(kit::Rgba c, float f) {
    // The colour channels are premultiplied, so they must shrink together with alpha: at 0.55 a
    // channel of 200 becomes 110. The factor has to stay within 0 to 1 for the result to fit a
    // byte.
    const auto ch = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * f)); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// How many ticks one ruler draws at most: a bound on a degenerate step.
constexpr int MAX_TICKS = 4096;

// The pointer's movement and input this frame for an item of our own over `r`: hovered while the
// pane's window is and the pointer lies inside `r`.
kit::PointerSample sample_over(kit::Rect r) {
    kit::PointerSample s = kit::sample_pointer();
    // The flag keeps the window hovered while some ImGui item is active, for instance during a
    // held press.
    s.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                ImGui::IsMousePosValid() && r.contains(s.pointer);
    return s;
}

// A thumb's rectangle inside its bar.
kit::Rect thumb_rect(kit::Rect bar, Span t, bool vertical) {
    // The inset comes off at both ends, so a thumb 24 points long is painted 19 long; hit tests
    // use the full span.
    const float inset = 2.5f;
    if (vertical) return {bar.x0 + inset, t.start + inset, bar.x1 - inset, t.start + t.length - inset};
    return {t.start + inset, bar.y0 + inset, t.start + t.length - inset, bar.y1 - inset};
}

void label_box(kit::Painter& painter, kit::Vec2 p, std::string_view text, const MeasureText& measure,
               const std::vector<std::string>& values = {}) {
    // The tools write their measurements with a point; shown in the interface language's form.
    // A template is translated before its values fill it.
    const std::string_view language = i18n::hook_language();
    const std::string shown = values.empty()
                                  ? i18n::decimals(language, kit::translate::owned(std::string(text)))
                                  : i18n::decimals(language, i18n::fill_texts(language, text, values));
    // Without a measure function the size is zero: the box shrinks to its padding and no text is
    // drawn.
    const kit::Vec2 size = measure ? measure(shown, 11) : kit::Vec2{};
    // Padding is 5 points at the sides and 3 above and below, so a text of 40 by 12 gets a box of
    // 50 by 18.
    painter.rect_fill({p.x, p.y, p.x + size.x + 10, p.y + size.y + 6}, OVERLAY_LABEL_BG, 3);
    if (size.y > 0) painter.text({p.x + 5, p.y + 3}, OVERLAY_LABEL_TEXT, shown, 11);
}

kit::Rgba opaque(doc::Rgb8 c) { return {c.r, c.g, c.b, 255}; }

}  // namespace canvas_rulers

// The thumb takes the visible share of the track, and its start the scrolled share of the room
// left over. With a track of 200 from 0, content of 1000 from 0, 200 visible and an origin of 400,
// the thumb is 40 long (if MIN_THUMB is no larger) and starts at 400 / 800 * 160 = 80.
Span thumb_span(float s, float L, double c0, double C, double v, double V) {
    // With no track or no content the thumb fills the track; the negated tests catch NaN as well,
    // and a negative length becomes 0.
    if (!(L > 0) || !(C > 0)) return {s, std::max(L, 0.0f)};
    // On a track shorter than MIN_THUMB the lower bound gives way, because std::clamp needs its
    // bounds in order.
    const float m = std::min(L, MIN_THUMB);
    float t = static_cast<float>(V / C * L);
    t = std::isnan(t) ? L : std::clamp(t, m, L);
    // When all the content is visible C - V can be zero, so a tiny divisor replaces it; the thumb
    // then fills the track, L - t is 0 and the start stays at s.
    double start = s + (v - c0) / std::max(C - V, 0x1p-52) * (L - t);
    if (std::isnan(start)) start = s;
    start = std::clamp(start, double(s), double(s) + double(L - t));
    return {static_cast<float>(start), t};
}

Span ScrollAxis::thumb() const {
    return thumb_span(track_start, track_length, content_min, content_length, origin, visible);
}

double ScrollAxis::dragged(float movement) const {
    // Returning the origin itself avoids any rounding while the pointer rests.
    if (movement == 0) return origin;
    const Span t = thumb();
    // The inverse of the thumb's placement: with content 1000, visible 200, a track of 200 and a
    // thumb of 40, 16 points of movement scroll 16 * 800 / 160 = 80. The floor of 1 avoids
    // dividing by zero when the thumb fills the track.
    return origin + double(movement) * std::max(content_length - visible, 0.0) /
                        std::max(double(track_length) - double(t.length), 1.0);
}

double ScrollAxis::clicked(float at) const {
    if (!(track_length > 0)) return origin;
    // Centres the view on the clicked spot: at 100 on a track of 200 with content 1000 and 200
    // visible, the origin becomes 500 - 100 = 400. The result may lie out of range, so scroll_bars
    // passes it through clamp.
    return (double(at) - track_start) / track_length * content_length + content_min - visible / 2;
}

double ScrollAxis::clamp(double o) const {
    // When more is visible than there is content, the upper bound would fall below the lower one;
    // the max keeps them in order and leaves content_min as the only position.
    const double hi = std::max(content_min, content_min + content_length - visible);
    return std::isnan(o) ? content_min : std::clamp(o, content_min, hi);
}

ScrollAxis scroll_axis(const geom::Rect& bounds, double origin, double zoom, float size, kit::Rect area,
                       bool vertical) {
    ScrollAxis a;
    a.origin = origin;
    // The visible length is in canvas units and needs a positive zoom, which scroll_bars checks
    // before calling.
    a.visible = size / zoom;
    const double lo = vertical ? bounds.y0 : bounds.x0, hi = vertical ? bounds.y1 : bounds.x1;
    // The content is stretched to take in the current view, so a view scrolled off the document
    // still has a thumb inside its track. Bounds of 0 to 600 with an origin of -100 and 400
    // visible give content from -100 with length 700.
    a.content_min = std::min(lo, origin);
    a.content_length = std::max(hi, origin + a.visible) - a.content_min;
    a.track_start = vertical ? area.y0 : area.x0;
    // The track ends one bar width early, leaving room for the corner where the two bars meet.
    a.track_length = vertical ? (area.y1 - SCROLL_BAR_WIDTH) - area.y0 : (area.x1 - SCROLL_BAR_WIDTH) - area.x0;
    return a;
}

std::array<kit::Rect, 3> scroll_bar_rects(kit::Rect a) {
    const float w = SCROLL_BAR_WIDTH;
    // The order is horizontal, vertical, corner. scroll_bars relies on it, indexing the first two
    // by axis.
    return {kit::Rect{a.x0, a.y1 - w, a.x1 - w, a.y1}, kit::Rect{a.x1 - w, a.y0, a.x1, a.y1 - w},
            kit::Rect{a.x1 - w, a.y1 - w, a.x1, a.y1}};
}

std::optional<ScrollBars> scroll_bars(BrivaneApp& app, const tools::CanvasLayout& layout, kit::Rect area,
                                      kit::Rect canvas) {
    View* view = app.view_mut();
    // Too small an area gets no bars, and the negated zoom test also turns away NaN, which would
    // spoil the divisions by zoom.
    if (!view || area.width() < MIN_SCROLL_AREA || area.height() < MIN_SCROLL_AREA || !(view->zoom > 0))
        return std::nullopt;
    const auto rects = scroll_bar_rects(area);
    ScrollBars out{rects[0], rects[1], rects[2], {}, {}, false, false};
    // Both axes work on this copy, and the view is written once after the loop.
    double origin[2] = {view->origin_x, view->origin_y};
    const float sizes[2] = {canvas.width(), canvas.height()};
    bool hot[2] = {false, false};
    for (int axis = 0; axis < 2; ++axis) {
        const ScrollAxis ax = scroll_axis(layout.bounds, origin[axis], view->zoom, sizes[axis], area, axis == 1);
        // The ID stack is used only to work out an id and is unwound at once, as no ImGui item is
        // submitted. The pane is part of the id, so each pane's bars keep their own state.
        ImGui::PushID("canvas_scroll_bar");
        ImGui::PushID(app.active_pane);
        const ImGuiID id = ImGui::GetID(axis == 0 ? "0" : "1");
        ImGui::PopID();
        ImGui::PopID();
        const kit::Rect bar = rects[static_cast<std::size_t>(axis)];
        kit::ItemState& state = kit::memory().get_or(kit::pane_key(id, app.active_pane), kit::ItemState{});
        kit::ResponseRules rules;
        rules.drag_threshold = ImGui::GetIO().MouseDragThreshold;
        const kit::PointerSample sample = canvas_rulers::sample_over(bar);
        // Read before next_response updates the state, so the frame of the press is not yet a
        // drag.
        const bool was_held = state.primary_held;
        const kit::Response r = kit::next_response(state, sample, rules);
        // The drag follows the pointer from the press on, without the click's threshold.
        const kit::Vec2 d{ImGui::GetIO().MouseDelta.x, ImGui::GetIO().MouseDelta.y};
        double o = origin[axis];
        // Needs a press that began on this bar and is still down, but not the pointer over the
        // bar, so a drag goes on when the pointer strays off it.
        if (was_held && !sample.pressed[0] && ImGui::IsMouseDown(ImGuiMouseButton_Left) && ImGui::IsMousePosValid())
            o = ax.dragged(axis == 0 ? d.x : d.y);
        if (r.clicked) {
            const float at = axis == 0 ? sample.pointer.x : sample.pointer.y;
            const Span t = ax.thumb();
            // Only a click beside the thumb jumps; one on the thumb keeps the origin.
            if (at < t.start || at > t.start + t.length) o = ax.clicked(at);
        }
        // scroll_axis took the current origin into the content range, so an untouched origin
        // passes unchanged apart from rounding, and the clamp really limits drags and jumps.
        origin[axis] = ax.clamp(o);
        // The bar stays lit while held, even with the pointer outside it.
        hot[axis] = r.hovered || state.primary_held;
    }
    if (origin[0] != view->origin_x || origin[1] != view->origin_y) {
        view->origin_x = origin[0];
        view->origin_y = origin[1];
    }
    // The axes are built again because both the thumb and the content range depend on the origin,
    // so the bars match the view as just moved.
    out.h_thumb = scroll_axis(layout.bounds, view->origin_x, view->zoom, sizes[0], area, false).thumb();
    out.v_thumb = scroll_axis(layout.bounds, view->origin_y, view->zoom, sizes[1], area, true).thumb();
    out.h_hot = hot[0];
    out.v_hot = hot[1];
    return out;
}

void draw_scroll_bars(kit::Painter& painter, const ScrollBars& bars, const theme::Tokens& tokens) {
    const kit::Rgba track = tokens.faint_bg;
    const auto thumb_colour = [&](bool hot) { return hot ? tokens.icon : canvas_rulers::scaled(tokens.icon, 0.55f); };
    painter.rect_fill(bars.corner, track);
    painter.rect_fill(bars.horizontal, track);
    painter.rect_fill(canvas_rulers::thumb_rect(bars.horizontal, bars.h_thumb, false), thumb_colour(bars.h_hot), 3);
    painter.rect_fill(bars.vertical, track);
    painter.rect_fill(canvas_rulers::thumb_rect(bars.vertical, bars.v_thumb, true), thumb_colour(bars.v_hot), 3);
}

const RulerUnit& ruler_unit(geom::Unit unit) {
    constexpr double CM = 720 / 25.4, MM = 72 / 25.4, CICERO = 4.51278 * 72 / 25.4;
    // Each row gives the base step in points, the subdivisions to try, how many of them to read,
    // and the points per labelled unit. Rows ending in a 0 candidate have a count of 2, so
    // ruler_step never divides by it.
    static const RulerUnit UNITS[11] = {
        {72, {8, 4, 2}, 3, 1},          {12, {6, 3, 2}, 3, 12},     {72, {8, 4, 2}, 3, 72},
        {72, {8, 4, 2}, 3, 72},         {CM, {10, 5, 2}, 3, MM},    {CM, {10, 5, 2}, 3, CM},
        {CICERO, {6, 3, 2}, 3, CICERO}, {72, {14, 7, 2}, 3, 72.0 / 14}, {72, {8, 4, 2}, 3, 1},
        {CM, {4, 2, 0}, 2, MM / 4},     {CM, {4, 2, 0}, 2, MM / 4},
    };
    const auto i = static_cast<std::size_t>(unit);
    // A value outside the table falls back to the first row.
    return UNITS[i < 11 ? i : 0];
}

// Finds a step that spans about 50 to 160 screen points, starting from the unit's base, and then
// the finest subdivision whose ticks stay at least 6 points apart.
RulerStep ruler_step(geom::Unit unit, double zoom) {
    const RulerUnit& u = ruler_unit(unit);
    RulerStep out{u.base, 1};
    // A zero, negative, NaN or infinite zoom gives the plain base without subdivisions.
    if (!(zoom > 0) || !std::isfinite(zoom)) return out;
    double s = u.base;
    // Zoomed out, the step grows: a base of 72 at zoom 0.3 covers 21.6 points, then 43.2, then
    // 108, so the step is 360. The guard bounds the loop at extremely small zooms.
    for (int guard = 0; zoom * s < 50 && guard < 2000; ++guard) {
        const double r = std::log10(s / u.base);
        s *= r - std::floor(r) < 1e-9 ? 2 : 2.5;
    }
    // Zoomed in, the step is halved: 72 at zoom 4 covers 288 points, then 144, so the step is 36.
    // Halving stops once the step is down to a 64th of the base.
    if (zoom * s > 160)
        while (zoom * s > 160 && s > u.base / 64) s /= 2;
    out.step = s;
    // Candidates run from fine to coarse and the first that fits wins. A step of 72 points with
    // 14, 7 and 2 gives 5.1 for 14, too tight, and 10.3 for 7, so 7 is taken. If none fits, 1
    // stays.
    for (int i = 0; i < u.candidate_count; ++i)
        if (zoom * s / u.candidates[static_cast<std::size_t>(i)] >= 6) {
            out.subdivisions = u.candidates[static_cast<std::size_t>(i)];
            break;
        }
    return out;
}

std::string ruler_label(double value) {
    const double r = std::round(value);
    // The tolerance absorbs rounding in the tick arithmetic, so 2.9999999 reads "3". Going through
    // an integer also keeps a tiny negative value from showing as "-0".
    if (std::fabs(value - r) <= 1e-6) return fmt::format("{}", static_cast<long long>(r));
    return i18n::number(i18n::hook_language(), value, 1);
}

void draw_rulers(kit::Painter& painter, const Xf& xf, kit::Rect F, kit::Rect C, std::optional<geom::Point> origin,
                 geom::Unit unit, const theme::Tokens& tokens) {
    painter.rect_fill({C.x0, F.y0, F.x1, C.y0}, tokens.ruler_bg);
    painter.rect_fill({F.x0, C.y0, C.x0, F.y1}, tokens.ruler_bg);
    painter.rect_fill({F.x0, F.y0, C.x0, C.y0}, tokens.ruler_bg);
    // Moved out by half its width, the half-point line lies wholly in the ruler and not on the
    // canvas.
    painter.line({C.x0, C.y0 - 0.25f}, {F.x1, C.y0 - 0.25f}, 0.5f, tokens.ruler_tick);
    painter.line({C.x0 - 0.25f, C.y0}, {C.x0 - 0.25f, F.y1}, 0.5f, tokens.ruler_tick);
    const kit::Vec2 c{(F.x0 + C.x0) / 2, (F.y0 + C.y0) / 2};
    painter.line({c.x - 4, c.y}, {c.x + 4, c.y}, 1, tokens.ruler_tick);
    painter.line({c.x, c.y - 4}, {c.x, c.y + 4}, 1, tokens.ruler_tick);
    // Without an origin there is nothing to count from; the strips and the corner cross are still
    // painted.
    if (!origin) return;
    const RulerStep step = ruler_step(unit, xf.zoom);
    const double s = step.step, per_unit = ruler_unit(unit).per_unit;
    const int n = step.subdivisions;
    // The middle tick is longer, which needs an even count: with 8 parts it is the fourth, with 7
    // there is none.
    const auto minor_len = [&](int i) { return n % 2 == 0 && i == n / 2 ? 7.0f : 4.0f; };
    // Along x.
    {
        // Positions are taken relative to the origin, so zero falls on it and values before it are
        // negative.
        const double from = xf.to_canvas({C.x0, C.y0}).x - origin->x, to = xf.to_canvas({F.x1, C.y0}).x - origin->x;
        int drawn = 0;
        // Starts at the step at or before the visible edge, because its smaller ticks may reach
        // into view: from -30 with a step of 72, k begins at -1.
        for (double k = std::floor(from / s); k * s <= to && drawn < canvas_rulers::MAX_TICKS; ++k, ++drawn) {
            const float x = xf.to_screen({origin->x + k * s, origin->y}).x;
            painter.line({x, C.y0 - RULER_WIDTH}, {x, C.y0}, 1, tokens.ruler_tick);
            // The step is in points and the label in units: k = 2 with a step of 72 and 12 points
            // per unit reads 12.
            painter.text({x + 2, F.y0 + 1}, tokens.ruler_text, ruler_label(k * s / per_unit), 9);
            for (int i = 1; i < n; ++i) {
                const float xi = xf.to_screen({origin->x + k * s + s * i / n, origin->y}).x;
                painter.line({xi, C.y0 - minor_len(i)}, {xi, C.y0}, 1, tokens.ruler_tick);
            }
        }
    }
    // Along y, the numbers one character under the other.
    {
        // The same count runs down the left strip, with its own limit on ticks.
        const double from = xf.to_canvas({C.x0, C.y0}).y - origin->y, to = xf.to_canvas({C.x0, F.y1}).y - origin->y;
        int drawn = 0;
        for (double k = std::floor(from / s); k * s <= to && drawn < canvas_rulers::MAX_TICKS; ++k, ++drawn) {
            const float y = xf.to_screen({origin->x, origin->y + k * s}).y;
            painter.line({C.x0 - RULER_WIDTH, y}, {C.x0, y}, 1, tokens.ruler_tick);
            const std::string label = ruler_label(k * s / per_unit);
            for (std::size_t j = 0; j < label.size(); ++j)
                painter.text({F.x0 + 3, y + 2 + 8.5f * static_cast<float>(j)}, tokens.ruler_text,
                             std::string_view(label).substr(j, 1), 9);
            for (int i = 1; i < n; ++i) {
                const float yi = xf.to_screen({origin->x, origin->y + k * s + s * i / n}).y;
                painter.line({C.x0 - minor_len(i), yi}, {C.x0, yi}, 1, tokens.ruler_tick);
            }
        }
    }
}

void draw_pointer_markers(kit::Painter& painter, kit::Rect F, kit::Rect C, std::optional<kit::Vec2> p,
                          const theme::Tokens& tokens) {
    // Over the rulers themselves, or with no known position, no markers are drawn.
    if (!p || !C.contains(*p)) return;
    const kit::Dash dash{1.5f, 1.5f, 0};
    const kit::Vec2 top[2] = {{p->x, F.y0}, {p->x, C.y0}};
    const kit::Vec2 left[2] = {{F.x0, p->y}, {C.x0, p->y}};
    painter.dashed(top, false, 1, tokens.text_dim, dash);
    painter.dashed(left, false, 1, tokens.text_dim, dash);
}

void draw_power_zoom(kit::Painter& painter, const Xf& xf, kit::Rect canvas, double z, geom::Point c) {
    if (!(z > 0)) return;
    // The frame shows what the canvas would hold at zoom z around c: a canvas of 800 by 600 at
    // zoom 2 holds 400 by 300 canvas units, so the halves are 200 and 150.
    const double hw = canvas.width() / z / 2, hh = canvas.height() / z / 2;
    painter.rect_stroke(xf.rect({c.x - hw, c.y - hh, c.x + hw, c.y + hh}), 1.5f, {230, 40, 40, 255});
}

kit::Vec2 toolkit_text_size(std::string_view text, float size) {
    // Without a context or font the size is zero, which label_box and the other callers must be
    // ready for.
    if (!ImGui::GetCurrentContext()) return {};
    ImFont* font = ImGui::GetFont();
    if (!font) return {};
    // The end pointer is passed because a string_view need not end in a null; the wrap width of 0
    // keeps the text on one line.
    const ImVec2 v = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    return {v.x, v.y};
}

void draw_overlays(kit::Painter& painter, const Xf& xf, const std::vector<tools::Overlay>& overlays,
                   const MeasureText& measure) {
    // Overlays are painted in list order, so later ones lie on top.
    for (const tools::Overlay& o : overlays) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, tools::Overlay::Marquee>) {
                    const kit::Rect r = xf.rect(v.rect);
                    // (76, 136, 255) at 30 of 255, premultiplied.
                    painter.rect_fill(r, {9, 16, 30, 30});
                    // Each edge is dashed on its own, going round the rectangle, so the pattern
                    // starts afresh at every corner.
                    const kit::Vec2 edges[4][2] = {{{r.x0, r.y0}, {r.x1, r.y0}}, {{r.x1, r.y0}, {r.x1, r.y1}},
                                                   {{r.x1, r.y1}, {r.x0, r.y1}}, {{r.x0, r.y1}, {r.x0, r.y0}}};
                    for (const auto& e : edges) painter.dashed(e, false, 1, {200, 200, 200, 255}, {3, 3, 0});
                } else if constexpr (std::is_same_v<T, tools::Overlay::Line>) {
                    const kit::Vec2 pts[2] = {xf.to_screen(v.from), xf.to_screen(v.to)};
                    if (v.dashed) painter.dashed(pts, false, 1, canvas_rulers::opaque(v.color), {3, 3, 0});
                    else painter.line(pts[0], pts[1], 1, canvas_rulers::opaque(v.color));
                } else if constexpr (std::is_same_v<T, tools::Overlay::Label>) {
                    const kit::Vec2 a = xf.to_screen(v.at);
                    // The offset of 14 screen points keeps the box clear of its point at any zoom.
                    canvas_rulers::label_box(painter, {a.x + 14, a.y + 14}, v.text, measure, v.values);
                } else if constexpr (std::is_same_v<T, tools::Overlay::Guide>) {
                    painter.line(xf.to_screen(v.from), xf.to_screen(v.to), 1, OVERLAY_ACCENT);
                } else if constexpr (std::is_same_v<T, tools::Overlay::Measure>) {
                    const kit::Vec2 a = xf.to_screen(v.from), b = xf.to_screen(v.to);
                    painter.line(a, b, 1, OVERLAY_ACCENT);
                    canvas_rulers::label_box(painter, {(a.x + b.x) / 2, (a.y + b.y) / 2}, v.text, measure);
                } else if constexpr (std::is_same_v<T, tools::Overlay::Path>) {
                    // A tool's path preview: its outline, flattened, in its colour or the accent.
                    const kit::Rgba colour = v.color ? canvas_rulers::opaque(*v.color) : OVERLAY_ACCENT;
                    // Gathers the screen points of one subpath until flush paints and empties it.
                    std::vector<kit::Vec2> run;
                    const auto flush = [&](bool closed) {
                        // A lone point has no line to draw and is dropped.
                        if (run.size() >= 2) painter.polyline(run, closed, 1, colour);
                        run.clear();
                    };
                    // Dividing by the zoom holds the flattening error to a quarter of a screen
                    // point: 0.125 canvas units at zoom 2. The lower bound avoids dividing by
                    // zero. Flattened curves arrive as lines, so three element kinds suffice.
                    v.path.to_bezpath().flatten(0.25 / std::max(xf.zoom, 1e-6), [&](const geom::PathEl& el) {
                        if (el.kind == geom::PathElKind::MoveTo) {
                            // A new subpath ends an unclosed one before it; without this the two
                            // would be joined by a line.
                            flush(false);
                            run.push_back(xf.to_screen(el.p0));
                        } else if (el.kind == geom::PathElKind::LineTo) {
                            run.push_back(xf.to_screen(el.p0));
                        } else if (el.kind == geom::PathElKind::ClosePath) {
                            flush(true);
                        }
                    });
                    // An open subpath at the end of the path has no later element to trigger its
                    // drawing.
                    flush(false);
                }
            },
            o.value);
    }
}

}  // namespace brivane::ui::canvas
