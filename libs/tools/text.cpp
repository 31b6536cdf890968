/*
 * Turns pointer and key events into the actions of the type tool; it changes no document itself.
 * The press looks at what lies under the pointer and notes one pending gesture at most: extending
 * text, dropping table cells, or a click on an empty frame. Drag and release act on that note, and
 * with no text or cell gesture noted a long enough drag draws a new text frame. Keys work apart
 * from all this and need a text selection.
 */
#include "tools/text.h"

#include <string>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "tools/frame.h"

namespace brivane::tools::text {

namespace {

using geom::Point;

// In screen pixels; ctx.points() converts it for the current view before it is compared with
// canvas distances.
constexpr double DRAG_START_PX = 3.0;

// A point in the coordinates of the spread it lies over; the canvas point without spreads.
Point spread_point(const ToolContext& ctx, Point p) {
    const auto at = ctx.layout.spread_at(p);
    return at ? at->second : p;
}

// The point has to be in spread coordinates already; it is not converted here.
json::Value frame_point(doc::ItemId frame, Point p) {
    return {{"frame", frame.value}, {"point", point_json(p)}};
}

}  // namespace

// True if the selected cells span all columns or all rows. Both ends of the range are included,
// hence the + 1: in a table of 2 columns, c0 = 0 and c1 = 1 cover it. No cell selection, an
// unknown story and a missing table all give false.
bool whole_rows_or_columns(const doc::Document& doc, const doc::Selection& selection) {
    if (!selection.cells) return false;
    const doc::TableSel& cells = *selection.cells;
    const doc::Story* story = doc.story(cells.story);
    if (!story) return false;
    const auto found = story->tables.find(cells.table);
    if (found == story->tables.end() || !found->second) return false;
    const doc::Table& table = *found->second;
    const doc::CellRange& r = cells.range;
    if (r.c0 == 0 && r.c1 + 1 == table.columns.size()) return true;
    return r.r0 == 0 && r.r1 + 1 == table.rows.size();
}

bool TypeTool::wants_text(const ToolContext& ctx) const { return ctx.selection.text.has_value(); }

std::vector<Action> TypeTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::Press:
        case PointerPhase::DoubleClick: return on_press(ctx, event);
        case PointerPhase::Drag: return on_drag(ctx, event);
        case PointerPhase::Release: return on_release(ctx, event);
        case PointerPhase::Hover: break;
    }
    return {};
}

std::vector<Action> TypeTool::on_press(const ToolContext& ctx, const PointerEvent& event) {
    // Kept even if nothing is hit, since a drag from empty canvas draws a frame from this point.
    // The notes of an earlier gesture are cleared first, so that none of the early returns below
    // leaves one behind.
    press = event.pos;
    text_drag.reset();
    cell_drag.reset();
    empty_click.reset();
    creating = false;
    const auto hit = ctx.hit(event.pos);
    if (!hit) return {};
    const doc::ItemId frame = hit->second;
    const doc::Item* item = ctx.doc.item(frame);
    // Graphics and groups note nothing, but press stays set, so a drag that starts on them can
    // still draw a frame.
    if (!item || item->content.graphic() || item->content.group()) return {};
    const Point p = spread_point(ctx, event.pos);
    // A frame without text is not written into by a press: a click turns it into a text frame
    // (never a locked one), a drag draws a new text frame over it.
    if (!item->content.text()) {
        if (!item->locked && event.phase == PointerPhase::Press && !event.mods.shift) empty_click = std::pair{frame, p};
        return {};
    }
    // Checked before Shift, so a double click with Shift selects the word too.
    if (event.phase == PointerPhase::DoubleClick) {
        text_drag = frame;
        return {Action::Run{"text.selectWord", frame_point(frame, p)}};
    }
    if (event.mods.shift) {
        text_drag = frame;
        return {Action::Run{"text.extendTo", frame_point(frame, p)}};
    }
    // A click should place the caret and a drag should move the cells, and the press cannot tell
    // them apart. So it only notes the place and on_release decides.
    if (whole_rows_or_columns(ctx.doc, ctx.selection)) {
        cell_drag = std::pair{frame, p};
        return {};
    }
    text_drag = frame;
    return {Action::Run{"text.placeCaret", frame_point(frame, p)}};
}

std::vector<Action> TypeTool::on_drag(const ToolContext& ctx, const PointerEvent& event) {
    if (!press || cell_drag) return {};
    if (text_drag) return {Action::Run{"text.extendTo", frame_point(*text_drag, spread_point(ctx, event.pos))}};
    // The threshold holds only until drawing has begun. After that the preview follows the pointer
    // even back to within 3 pixels of the press.
    if (!creating && event.pos.distance(*press) < ctx.points(DRAG_START_PX)) return {};
    // The spread under the press, not the one under the pointer, so the rectangle stays on one
    // spread even if the drag leaves it.
    const auto found = ctx.layout.spread_at(*press);
    if (!found) return {};
    const auto [ref, s] = *found;
    const geom::Rect r = frame::drag_rect(event.mods, s, ctx.layout.to_spread(ref, event.pos));
    std::vector<Action> out;
    // Begin is sent once, before the first preview; creating also tells on_release to send the
    // matching Commit.
    if (!creating) {
        creating = true;
        out.emplace_back(Action::Begin{"Create Text Frame"});
    }
    out.emplace_back(Action::Preview{"frame.create",
                                     {{"spread", spread_json(ref)},
                                      {"shape", "rectangle"},
                                      {"content", "text"},
                                      {"rect", rect_json(r)},
                                      {"caret", true},
                                      {"vertical", vertical}}});
    return out;
}

std::vector<Action> TypeTool::on_release(const ToolContext& ctx, const PointerEvent& event) {
    // Takes and clears the notes in one step, so whichever return follows, the next gesture starts
    // without them.
    const auto pressed = std::exchange(press, std::nullopt);
    const auto cells = std::exchange(cell_drag, std::nullopt);
    const auto empty = std::exchange(empty_click, std::nullopt);
    // Compares only the two ends: a drag that returns to within 3 pixels of its press counts as
    // not moved.
    const bool moved = pressed && event.pos.distance(*pressed) >= ctx.points(DRAG_START_PX);
    if (empty && !creating && !moved) return {Action::Run{"text.placeCaret", frame_point(empty->first, empty->second)}};
    if (cells) {
        const auto [frame, from] = *cells;
        if (moved)
            return {Action::Run{"table.dropCells",
                                {{"frame", frame.value},
                                 {"from", point_json(from)},
                                 {"to", point_json(spread_point(ctx, event.pos))}}}};
        return {Action::Run{"text.placeCaret", frame_point(frame, from)}};
    }
    if (creating) {
        creating = false;
        text_drag.reset();
        return {Action::Commit{}};
    }
    if (const auto frame = std::exchange(text_drag, std::nullopt)) {
        json::Value params = frame_point(*frame, spread_point(ctx, event.pos));
        params["moved"] = moved;
        params["copy"] = event.mods.alt;
        return {Action::Run{"text.release", std::move(params)}};
    }
    return {};
}

// Without a text selection every key is ignored. Moves go by words with Alt or Ctrl, deletions
// with Alt only.
std::vector<Action> TypeTool::key(const ToolContext& ctx, ToolKey key, Mods mods) {
    if (!ctx.selection.text) return {};
    const auto insert = [](std::string text) { return Action::Run{"text.insert", {{"text", std::move(text)}}}; };
    const auto del = [&](bool forward) {
        return Action::Run{"text.delete", {{"forward", forward}, {"word", mods.alt}}};
    };
    const auto move = [&](const char* dir) {
        return Action::Run{"text.move", {{"dir", dir}, {"extend", mods.shift}, {"word", mods.alt || mods.ctrl}}};
    };
    switch (key) {
        // U+2028 is the Unicode line separator, as opposed to the plain newline that Enter inserts
        // without Shift.
        case ToolKey::Enter: return {insert(mods.shift ? "\u2028" : "\n")};
        case ToolKey::Escape: return {Action::SetTool{"selection"}, Action::Run{"text.exitToFrame", json::Value::object()}};
        case ToolKey::Backspace: return {del(false)};
        case ToolKey::Delete: return {del(true)};
        case ToolKey::ArrowUp: return {move("up")};
        case ToolKey::ArrowDown: return {move("down")};
        case ToolKey::ArrowLeft: return {move("left")};
        case ToolKey::ArrowRight: return {move("right")};
        case ToolKey::Home: return {move("lineStart")};
        case ToolKey::End: return {move("lineEnd")};
        case ToolKey::Tab: return {insert("\t")};
    }
    return {};
}

}  // namespace brivane::tools::text
