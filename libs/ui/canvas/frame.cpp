/*
 * Runs one pane's canvas for one frame: `show` works out the rectangles, turns the pointer into a
 * response, lets input and the object menu act, and then lays out and paints. Input and menu
 * commands can change the session, so state, view and layout are read again after them, and the
 * painting uses that second reading. Painting goes from back to front inside pushed clips, so the
 * order of calls decides what covers what. Press states and the count of reported drawing failures
 * outlive the frame in the kit's memory.
 */
#include "ui/canvas/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/links.h"
#include "render/images.h"
#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/guides.h"
#include "ui/canvas/guides_draw.h"
#include "ui/canvas/images.h"
#include "ui/canvas/input.h"
#include "ui/canvas/marks.h"
#include "ui/canvas/rulers.h"
#include "ui/canvas/selection.h"
#include "ui/canvas/view.h"
#include "ui/canvas/worker.h"
#include "ui/chrome/task_bar.h"
#include "ui/kit/frame.h"
#include "ui/kit/layout.h"
#include "ui/kit/memory.h"
#include "ui/regions.h"
#include "ui/theme.h"

namespace brivane::ui::canvas {

namespace canvas_frame {

// Scaling by 32 makes the nearest 1/32 the nearest whole number: 10.02 becomes 320.64, rounds to
// 321 and comes back as 10.03125.
float round32(float v) { return std::round(v * 32.0f) / 32.0f; }

// Rectangles that do not meet give an inverted result, not an empty one at zero: x ranges 0 to 10
// and 20 to 30 yield x0 = 20 and x1 = 10.
kit::Rect intersect(kit::Rect a, kit::Rect b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The drawing area's clip rectangle.
kit::Rect window_clip() {
    const ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 a = list->GetClipRectMin(), b = list->GetClipRectMax();
    return {a.x, a.y, b.x, b.y};
}

// The canvas's interaction area this frame: hovered while its window is, the pointer lies
// inside and no scroll bar is under it.
CanvasResponse respond(BrivaneApp& app, kit::Rect full, const std::optional<std::array<kit::Rect, 3>>& bars) {
    // The button claims the pane as one ImGui item and supplies the id that keys the press state.
    // Its return value is ignored, because hovering, clicks and drags are worked out from the
    // pointer sample below.
    ImGui::SetCursorScreenPos(ImVec2(full.x0, full.y0));
    // ImGui asserts on an invisible button of zero size, so a collapsed pane still asks for one
    // point each way.
    ImGui::InvisibleButton("##canvas", ImVec2(std::max(full.width(), 1.0f), std::max(full.height(), 1.0f)));
    const ImGuiID id = ImGui::GetItemID();
    kit::PointerSample s = kit::sample_pointer();
    const ImGuiIO& io = ImGui::GetIO();
    // Without the flag ImGui reports the window as not hovered while an item is held, and the
    // button above becomes that item as soon as the canvas is pressed.
    s.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && ImGui::IsMousePosValid() &&
                full.contains(s.pointer);
    // This must come before `next_response`, so that the pointer over a scroll bar is already
    // counted as off the canvas when presses are judged.
    if (bars)
        for (const kit::Rect& r : *bars)
            if (r.contains(s.pointer)) s.hovered = false;
    // The state is held by reference and carries a press from frame to frame. The pane is part of
    // the key, so a press in one pane does not continue in the other.
    kit::ItemState& state = kit::memory().get_or(kit::pane_key(id, app.active_pane), kit::ItemState{});
    kit::ResponseRules rules;
    rules.drag_threshold = io.MouseDragThreshold;
    const kit::Response r = kit::next_response(state, s, rules);
    CanvasResponse out;
    out.area = full;
    out.hovered = r.hovered;
    out.clicked = r.clicked;
    out.drag_started = r.drag_started;
    // A middle-button press that began on the area pans while it moves.
    const ImVec2 m = io.MouseClickedPos[2];
    // The place of the press is tested, not the present pointer, so a pan goes on after the
    // pointer has left the pane.
    const bool middle = io.MouseDown[2] && full.contains({m.x, m.y});
    out.dragged = r.dragged || middle;
    out.secondary = r.secondary_clicked;
    return out;
}

}  // namespace canvas_frame

// Edges are rounded one by one, so rectangles that shared an edge still share it; a width can
// change by up to 1/32.
kit::Rect round_rect(kit::Rect r) {
    using canvas_frame::round32;
    return {round32(r.x0), round32(r.y0), round32(r.x1), round32(r.y1)};
}

FrameRects frame_rects(kit::Rect available, bool rulers, std::uint8_t rotation) {
    FrameRects out;
    out.full = round_rect(available);
    out.rulers = rulers;
    out.area = out.full;
    // Only the left and top edges move, since the rulers lie along those two sides.
    if (rulers) {
        out.area.x0 += RULER_WIDTH;
        out.area.y0 += RULER_WIDTH;
    }
    out.canvas = out.area;
    // A quarter turn swaps width and height about the same centre. A full rectangle of 800 by 600
    // at the origin has its centre at (400, 300), so hw = 300, hh = 400 and the canvas runs from
    // (100, -100) to (700, 700). A half turn fits the same rectangle and needs no change.
    if (rotation % 2 == 1) {
        const kit::Vec2 c = out.full.centre();
        const float hw = out.full.height() / 2, hh = out.full.width() / 2;
        out.canvas = {c.x - hw, c.y - hh, c.x + hw, c.y + hh};
    }
    return out;
}

bool rulers_wanted(const UiState& state, const View* view) {
    // No view counts as unturned, so an empty pane still shows its rulers.
    return state.screenMode != ScreenMode::presentation && state.rulers && (!view || view->rotation % 4 == 0);
}

// Maps the point to the canvas, finds the spread there and hit-tests its items in spread
// coordinates, then selects through a command like other edits of the selection. Every early
// return leaves the selection as it was, and the menu opens all the same.
void secondary_click(BrivaneApp& app, kit::Vec2 at, kit::Rect canvas) {
    const engine::DocState* state = app.session.active_state();
    const View* view = app.view();
    if (!state || !state->doc || !view) return;
    const geom::Point c = Xf::make(*view, canvas).to_canvas(at);
    const tools::CanvasLayout layout = tools::CanvasLayout::new_(*state->doc, state->show_parents);
    const auto found = layout.spread_at(c);
    if (!found || found->first.kind == doc::SpreadRef::Kind::Parent) return;
    // The reach is 4 screen points turned into document units: 2 units at zoom 2. The floor on the
    // zoom avoids a division by zero and caps the reach at 400.
    const std::optional<doc::ItemId> hit =
        state->doc->hit_item(found->first.index, found->second.x, found->second.y, 4 / std::max(view->zoom, 0.01));
    if (!hit) return;
    const auto& items = state->selection.items;
    // A hit inside a multiple selection must keep all of it, so that the menu acts on the whole
    // set and not on the one item under the pointer.
    if (std::find(items.begin(), items.end(), *hit) != items.end()) return;
    // Frames are compared by story, so another frame threaded to the text being edited also leaves
    // the text selection alone.
    if (state->selection.text)
        if (const doc::Item* item = state->doc->item(*hit); item && item->content.text() &&
                                                            item->content.text()->story == state->selection.text->story)
            return;
    (void)app.run("selection.set", {{"ids", json::Value::array({hit->value})}});
}

kit::Cursor frame_cursor(bool space_held, bool wants_text, bool middle_down, std::uint8_t tool_cursor) {
    // With a text-taking tool Space is a typed character, so it brings no grab cursor unless the
    // middle button is down as well.
    if (space_held && !(wants_text && !middle_down)) return kit::tool_cursor(middle_down ? 12 : 11);
    if (!space_held && middle_down) return kit::Cursor::Grabbing;
    return kit::tool_cursor(tool_cursor);
}

// A placed page the renderer gave up on (too slow to draw, shown as a grey box) is said in the
// status bar once, when the image cache records a new failure.
void report_undrawn(BrivaneApp& app, const doc::Document& d) {
    // The count is compared with the last one seen, so frames without a new failure skip the walk
    // over the assets.
    const std::uint64_t recorded = render::images::cache().failures_recorded();
    std::uint64_t& seen = kit::memory().get_or<std::uint64_t>(kit::text_key({"canvas", "undrawnSeen"}), 0);
    if (recorded == seen) return;
    // Stored before the search, so a count is handled once even when no asset of this document
    // matches.
    seen = recorded;
    // The first matching asset in the map's order is reported and ends the search, even if several
    // have failed.
    for (const auto& [id, asset] : d.assets)
        if (asset && engine::cmd::links::drawing(*asset)) {
            app.status(app.shown(engine::cmd::links::drawing_message(*asset)));
            return;
        }
}

void show(BrivaneApp& app, kit::Rect available) {
    app.note(app.active_pane == 0 ? "canvas::show 0" : "canvas::show 1");
    // 1.
    theme::Tokens tokens = theme::current();
    // 2. and 3.
    const View* view = app.view();
    const std::uint8_t rotation = view ? view->rotation % 4 : 0;
    const FrameRects rects = frame_rects(available, rulers_wanted(app.ui_state, view), rotation);
    // The unturned area is stored here, while input and drawing below work with `rects.canvas`;
    // the two differ under a quarter turn.
    store_canvas_rect(app, rects.area, rotation);
    if (!app.canvas_cache) app.canvas_cache = std::make_shared<CanvasCache>();
    const bool presentation = app.ui_state.screenMode == ScreenMode::presentation;
    const engine::DocState* state = app.session.active_state();
    // Scroll bars show with a document and view, outside presentation mode, unturned.
    const auto bars_shown = [&] {
        // The view is fetched on each call because the lambda runs twice, before and after the
        // input, which may have changed the zoom or the turn.
        const View* v = app.view();
        return state && v && !presentation && v->rotation % 4 == 0 && rects.area.width() >= MIN_SCROLL_AREA &&
               rects.area.height() >= MIN_SCROLL_AREA && v->zoom > 0;
    };
    // 4.
    std::optional<std::array<kit::Rect, 3>> bar_rects;
    // The bars' places are needed before the response, which must not count the pointer over them
    // as being on the canvas.
    if (bars_shown()) bar_rects = scroll_bar_rects(rects.area);
    const CanvasResponse response = canvas_frame::respond(app, rects.full, bar_rects);
    // 5.
    if (state && (!app.view() || !app.view()->fitted)) fit(app, rects.canvas, "spread");
    // Taken once: a page gone meanwhile is not looked for again at every frame.
    if (View* v = state ? app.view_mut() : nullptr; v && v->page_asked)
        go_to_named_page(app, *std::exchange(v->page_asked, std::nullopt));
    // 6.
    const InputSample input = sample_input();
    // Input runs before the layout is built, so its effect shows in this same frame.
    handle_input(app, input, response, rects.canvas);
    // 7. The item under a secondary click is selected before the menu opens.
    if (response.secondary && input.hover) secondary_click(app, *input.hover, rects.canvas);
    // 8.
    if (response.secondary) ImGui::OpenPopup("##canvas-context");
    // Called in every frame, not just on the click, because ImGui popups must be submitted again
    // for as long as they are open.
    if (kit::begin_popup("##canvas-context")) {
        menus::object_context_menu(app);
        kit::end_popup();
    }
    // Menu and input commands may have changed the active document, so the pointer taken at the
    // start is not relied on from here.
    state = app.session.active_state();
    // 9.
    std::optional<tools::CanvasLayout> layout = current_layout(app);
    std::optional<ScrollBars> bars;
    if (layout && bars_shown()) bars = scroll_bars(app, *layout, rects.area, rects.canvas);
    // 10.
    view = app.view();
    if (!state || !view || !layout) return;
    const Xf xf = Xf::make(*view, rects.canvas);
    // The shared pointer keeps this snapshot alive until the frame ends, whatever the calls below
    // do to the session.
    const std::shared_ptr<const doc::Document> document = state->doc;
    // The spreads in view and the document's revision: another spread shown (a parent opened by
    // a double click) is drawn again at once, not at the next input.
    kit::note_shown(state->version);
    for (const tools::SpreadSlot& slot : layout->slots)
        kit::note_shown((slot.spread.index << 1) | (slot.spread.kind == doc::SpreadRef::Kind::Parent ? 1 : 0));
    const kit::Rect clip = canvas_frame::intersect(rects.area, canvas_frame::window_clip());
    kit::DrawListPainter painter;
    painter.push_clip(clip);
    // 11.
    painter.rect_fill(rects.area, presentation ? kit::Rgba{0, 0, 0, 255} : tokens.canvas_bg);
    // 12.
    for (const tools::SpreadSlot& slot : layout->slots) {
        const kit::Rect r = xf.rect(slot.rect);
        // The black shadow goes down first, 1.5 points right and down, so the white paper covers
        // all but its right and bottom edges.
        painter.rect_fill({r.x0 + 1.5f, r.y0 + 1.5f, r.x1 + 1.5f, r.y1 + 1.5f}, {0, 0, 0, 255});
        painter.rect_fill(r, {255, 255, 255, 255});
    }
    // 13.
    render_texture(app, *app.canvas_cache, painter, xf, *layout);
    // Comes after `render_texture`, so failures recorded during that call are reported in this
    // frame.
    report_undrawn(app, *document);
    // 14.
    for (const tools::SpreadSlot& slot : layout->slots)
        painter.rect_stroke(xf.rect(slot.rect), 1 / painter.pixels_per_point(), {74, 74, 74, 255});
    // 15.
    const bool clean = app.ui_state.screenMode == ScreenMode::preview || presentation;
    if (!clean) draw_guides(painter, xf, *layout, *document, app.ui_state);
    // 16.
    draw_dragged_guide(painter, rects.canvas);
    // 17.
    if (app.ui_state.frameEdges) draw_frames(painter, xf, *layout, *document, app.ui_state);
    // 18. to 20.
    const compose::Cache& composed = composition_cache(app);
    if (app.ui_state.hiddenCharacters) draw_hidden_characters(painter, xf, *layout, *document, composed);
    if (app.ui_state.flattener_preview) draw_flattener_preview(painter, xf, *layout, *document);
    if (app.ui_state.dynamicSpelling) draw_dynamic_spelling(painter, kit::memory(), xf, *layout, *document, composed);
    // 21. Its rectangle places the contextual task bar (step 25).
    const FrameInfo info{clip, ImGui::GetTime(), app.active_pane};
    const std::optional<kit::Rect> selection_rect = draw_selection(app, painter, xf, *document, layout->slots, info);
    // 22.
    if (app.power_zoom) draw_power_zoom(painter, xf, rects.canvas, app.power_zoom->zoom, {app.power_zoom->x, app.power_zoom->y});
    // 23.
    tokens = theme::current();
    draw_overlays(painter, xf, app.session.overlays(app.view_info()));
    painter.pop_clip();
    // 24.
    if (rects.rulers) {
        // The ruler strips lie outside `rects.area`, so the earlier clip would cut them off; this
        // one spans the whole pane.
        painter.push_clip(canvas_frame::intersect(rects.full, canvas_frame::window_clip()));
        std::optional<geom::Point> origin;
        // The rulers count from the current spread's top-left corner, or get no origin when there
        // is no current slot.
        if (const std::optional<std::size_t> slot = current_slot(app, *layout))
            origin = geom::Point(layout->slots[*slot].rect.x0, layout->slots[*slot].rect.y0);
        draw_rulers(painter, xf, rects.full, rects.canvas, origin, document->settings->horizontalUnits, tokens);
        draw_pointer_markers(painter, rects.full, rects.canvas, input.hover, tokens);
        painter.pop_clip();
    }
    // 25.
    if (selection_rect && !clean && taskbar::meets(*selection_rect, rects.area))
        taskbar::show(app, *selection_rect, rects.area);
    // 26.
    if (bars) {
        // Bars are drawn late and under their own clip, so they stay above the page and the task
        // bar's step cannot be cut by it.
        painter.push_clip(clip);
        draw_scroll_bars(painter, *bars, tokens);
        painter.pop_clip();
    }
    // 27.
    // A guide being dragged keeps the resize cursor its step chose.
    if (response.hovered && input.hover && rects.area.contains(*input.hover) &&
        !kit::memory().contains(guide_drag_key())) {
        const bool wants_text = app.session.wants_text();
        std::uint8_t tool = 0;
        // The same tests as in `frame_cursor`: the tool is asked for its cursor only when that
        // function will use the answer, and 0 is passed otherwise.
        if (!(input.space_held && !(wants_text && !input.middle_down)) && !(!input.space_held && input.middle_down)) {
            const tools::Mods mods{input.modifiers.shift, input.modifiers.alt, input.modifiers.command,
                                   input.modifiers.ctrl, false};
            tool = app.session.cursor(xf.to_canvas(*input.hover), mods, app.view_info());
        }
        kit::set_cursor(frame_cursor(input.space_held, wants_text, input.middle_down, tool));
    }
}

}  // namespace brivane::ui::canvas
