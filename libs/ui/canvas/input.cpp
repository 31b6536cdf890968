/*
 * Turns one frame of toolkit input into view changes, guide gestures, tool pointer events and
 * commands for the active pane. sample_input gathers the frame into plain values, and handle_input
 * works through them in a fixed order: wheel, panning, guides, pointer events, then keys. A pan or
 * a guide gesture that takes the frame returns before the later steps run. What must outlast a
 * frame sits in the toolkit's memory under per-pane keys: the press state and its origin, the last
 * click and the hand tool's hold. Pointer events are collected in a list first and then handed to
 * the session in that order.
 */
#include "ui/canvas/input.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "tools/tool.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/kit/frame.h"
#include "ui/kit/input.h"
#include "ui/kit/text_field.h"
#include "ui/menus/bar.h"

namespace brivane::ui::canvas {

namespace canvas_input {

float distance(kit::Vec2 a, kit::Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// With no tool set the session counts as having "selection", so tool_is(app, "selection") is true
// then.
bool tool_is(const BrivaneApp& app, std::string_view id) {
    return (app.session.tool ? app.session.tool->id() : std::string_view("selection")) == id;
}

// The clipboard's text command: copy and cut hand their text to the system clipboard.
void clipboard_command(BrivaneApp& app, std::string_view id) {
    // A refused command, or a result without a string under "text", leaves clipboard_out as it
    // was.
    auto result = app.run(id, json::Value::object());
    if (result && result->is_object())
        if (auto it = result->find("text"); it != result->end() && it->is_string())
            app.clipboard_out = it->get<std::string>();
}

// Which clipboard event a key press is: the toolkit's own keys, or Cmd with C, X or V.
enum class Clip { None, Copy, Cut, Paste };
// Shift is not tested, so Cmd+Shift+V is still Paste; keyboard reads Shift itself to choose the
// paste command. Alt rules out the letter forms only, while the dedicated keys count with any
// modifiers.
Clip clip_of(const input::KeyEvent& k) {
    if (k.key == input::Key::Copy) return Clip::Copy;
    if (k.key == input::Key::Cut) return Clip::Cut;
    if (k.key == input::Key::Paste) return Clip::Paste;
    if (k.modifiers.command && !k.modifiers.alt) {
        if (k.key == input::Key::C) return Clip::Copy;
        if (k.key == input::Key::X) return Clip::Cut;
        if (k.key == input::Key::V) return Clip::Paste;
    }
    return Clip::None;
}

void keyboard(BrivaneApp& app, const InputSample& in, bool wants_text) {
    // While a text field, dialog, about box or palette holds the keys, the frame's events are
    // dropped here and not kept for later.
    if (in.text_focused || app.ui_state.open_dialog || app.ui_state.about || app.ui_state.palette_query) return;
    for (const input::Event& e : in.events) {
        if (const auto* text = std::get_if<input::Text>(&e)) {
            if (wants_text) (void)app.run("text.insert", {{"text", text->text}});
            continue;
        }
        const auto* k = std::get_if<input::KeyEvent>(&e);
        if (!k || !k->pressed) continue;
        if (const Clip clip = clip_of(*k); clip != Clip::None) {
            // Clipboard keys act only while the tool takes text. Otherwise they are passed over,
            // and in neither case do they reach the tool as keys.
            if (!wants_text) continue;
            if (clip == Clip::Copy) clipboard_command(app, "edit.copy");
            else if (clip == Clip::Cut) clipboard_command(app, "edit.cut");
            else {
                // Stays empty when there is no clipboard service or it has no text; the paste
                // command still runs, with an empty string.
                std::string pasted;
                if (app.services.clipboard_text)
                    if (auto t = app.services.clipboard_text()) pasted = std::move(*t);
                (void)app.run(k->modifiers.shift ? "edit.pasteWithoutFormatting" : "edit.paste", {{"text", pasted}});
            }
            continue;
        }
        const std::optional<tools::ToolKey> key = tool_key_for(k->key);
        if (!key) continue;
        // The last flag is the Space-pan state, which handle_input fills in for pointer events and
        // which is false for keys.
        const tools::Mods mods{k->modifiers.shift, k->modifiers.alt, k->modifiers.command, k->modifiers.ctrl, false};
        const auto used = app.session.tool_key(*key, mods, app.view_info());
        // The tool gets Escape first. Only when the call fails or reports the key as unused does
        // Escape clear the selection.
        if (*key == tools::ToolKey::Escape && (!used || !*used)) (void)app.run("edit.deselectAll", json::Value::object());
        app.after_engine();
    }
}

}  // namespace canvas_input

kit::MemoryKey pointer_down_key(std::uint8_t pane) { return kit::pane_key(ImHashStr("canvas_pointer_down"), pane); }
kit::MemoryKey last_click_key(std::uint8_t pane) { return kit::pane_key(ImHashStr("canvas_last_click"), pane); }
// Seeding the hash of "press" with that of "canvas_last_click" keeps this key apart from
// last_click_key for the same pane.
kit::MemoryKey press_key(std::uint8_t pane) {
    return kit::pane_key(ImHashStr("press", 0, ImHashStr("canvas_last_click")), pane);
}
kit::MemoryKey hold_key(std::uint8_t pane) { return kit::pane_key(ImHashStr("canvas_hold"), pane); }

std::optional<tools::ToolKey> tool_key_for(input::Key key) {
    using K = input::Key;
    using T = tools::ToolKey;
    switch (key) {
    case K::ArrowDown: return T::ArrowDown;
    case K::ArrowLeft: return T::ArrowLeft;
    case K::ArrowRight: return T::ArrowRight;
    case K::ArrowUp: return T::ArrowUp;
    case K::Escape: return T::Escape;
    case K::Tab: return T::Tab;
    case K::Backspace: return T::Backspace;
    case K::Enter: return T::Enter;
    case K::Delete: return T::Delete;
    case K::Home: return T::Home;
    case K::End: return T::End;
    default: return std::nullopt;
    }
}

InputSample sample_input() {
    const ImGuiIO& io = ImGui::GetIO();
    InputSample s;
    s.now = ImGui::GetTime();
    // ImGui marks a missing pointer with an invalid position; hover then stays empty, and the
    // steps that need a place are skipped.
    if (ImGui::IsMousePosValid()) s.hover = kit::Vec2{io.MousePos.x, io.MousePos.y};
    // On the release frame MouseDown is already false, so MouseReleased is tested too; otherwise
    // the origin would be lost just when the release needs it.
    if (io.MouseDown[0] || io.MouseReleased[0]) s.press_origin = kit::Vec2{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    s.primary_pressed = io.MouseClicked[0];
    s.primary_released = io.MouseReleased[0];
    s.primary_double = io.MouseDoubleClicked[0];
    s.middle_down = io.MouseDown[2];
    if (ImGui::IsMousePosValid(&io.MousePosPrev) && s.hover) s.delta = {io.MouseDelta.x, io.MouseDelta.y};
    s.modifiers.alt = io.KeyAlt;
    s.modifiers.shift = io.KeyShift;
    // The Ctrl key stands for both modifiers, so tests for command, such as the one in clip_of,
    // answer to Ctrl.
    s.modifiers.ctrl = s.modifiers.command = io.KeyCtrl;
    s.space_held = io.KeysDown[kit::imgui_key_index(input::Key::Space)];
    // The frame's route, decided before any region read input; a frame nobody routed follows
    // the focus as it stands.
    const std::optional<kit::KeyRoute> route = kit::key_route();
    s.text_focused = route ? *route == kit::KeyRoute::Interface : kit::text_focus().any();
    s.double_click_time = io.MouseDoubleClickTime;
    s.double_click_distance = io.MouseDoubleClickMaxDist;
    const auto events = kit::frame_events();
    s.events.assign(events.begin(), events.end());
    // The wheel in points as the events gave it (the toolkit keeps it in notches).
    for (const input::Event& e : s.events)
        if (const auto* scroll = std::get_if<input::Scroll>(&e)) {
            // Several wheel events in one frame add up: dy of 10 and 5 gives 15.
            s.scroll.x += scroll->dx;
            s.scroll.y += scroll->dy;
        }
    return s;
}

void handle_input(BrivaneApp& app, const InputSample& in, const CanvasResponse& response, kit::Rect canvas) {
    // 1.
    const View* start = app.view();
    if (!app.session.active_state() || !start) return;
    // 2.
    const std::uint8_t pane = app.active_pane;
    const Xf xf = Xf::make(*start, canvas);
    const bool wants_text = app.session.wants_text();
    // While the tool takes text, Space is a typed character and must not pan.
    const bool space_pan = !wants_text && in.space_held && !in.text_focused;
    kit::IdMemory& memory = kit::memory();
    const bool* stored_down = memory.get<bool>(pointer_down_key(pane));
    // No stored entry means that no press has begun on this pane yet.
    const bool was_down = stored_down && *stored_down;
    // 3. Wheel and pinch.
    if (response.hovered && in.hover) {
        // One gesture wins per frame: a pinch goes before Cmd with the wheel, and that before
        // plain scrolling.
        if (in.zoom_factor != 1) {
            zoom_at(app, *in.hover, in.zoom_factor);
        } else if (in.scroll.y != 0 && in.modifiers.command) {
            // Each point of wheel is 0.3 percent: 20 points zoom by 1.06. The clamp holds one
            // frame to between half and double, so -200 points give 0.5 and not 0.4.
            zoom_at(app, *in.hover, std::clamp(1 + 0.003 * in.scroll.y, 0.5, 2.0));
        } else if (in.scroll.x != 0 || in.scroll.y != 0) {
            View* v = app.view_mut();
            // The wheel moves in screen directions, so its movement is turned back into the view's
            // own axes first. Dividing by the zoom makes it canvas units: 10 points at zoom 2
            // shift the origin by 5.
            const kit::Vec2 d = xf.unrotate_delta(in.scroll);
            v->origin_x -= d.x / v->zoom;
            v->origin_y -= d.y / v->zoom;
        }
    }
    // 4. Space and middle-button panning, unless a tool press is running.
    if (!was_down && response.dragged && (space_pan || in.middle_down)) {
        View* v = app.view_mut();
        const kit::Vec2 d = xf.unrotate_delta(in.delta);
        v->origin_x -= d.x / v->zoom;
        v->origin_y -= d.y / v->zoom;
        // Nothing later runs on a panning frame: no tool events, no keys, and the stored press
        // state stays false.
        return;
    }
    // 5. Ruler guides.
    if (!space_pan && xf.turns == 0) {
        const GuideInput g{in.primary_pressed, in.primary_released, in.press_origin, in.hover, response.hovered,
                           response.area};
        if (guide_drag(app, g, canvas)) return;
    }
    // 6. Pointer events for the tool.
    const tools::Mods mods{in.modifiers.shift, in.modifiers.alt, in.modifiers.command, in.modifiers.ctrl, space_pan};
    std::vector<tools::PointerEvent> events;
    const auto event = [&](kit::Vec2 at, tools::PointerPhase phase, tools::Mods m) {
        events.push_back({xf.to_canvas(at), phase, m});
    };
    const LastClick* last = memory.get<LastClick>(last_click_key(pane));
    bool double_click = in.primary_double;
    // Besides the toolkit's own flag, a press near the last completed click in time and place
    // counts as double. With limits of 0.3 seconds and 6 points, a press 0.2 seconds later and 4
    // points away is one.
    if (!double_click && in.primary_pressed && in.press_origin && last)
        double_click = in.now - last->time <= in.double_click_time &&
                       canvas_input::distance(*in.press_origin, last->at) <= in.double_click_distance;
    bool down = was_down;
    // In an unturned view a press must begin inside the canvas, so the ruler strips start nothing
    // for the tool. In a turned view the whole response area counts.
    if (in.primary_pressed && !space_pan && in.press_origin &&
        (xf.turns == 0 ? response.hovered && canvas.contains(*in.press_origin)
                       : response.area.contains(*in.press_origin) && response.hovered)) {
        // The event uses the press origin and not the hover point, as the pointer may have moved
        // on within the frame.
        event(*in.press_origin, double_click ? tools::PointerPhase::DoubleClick : tools::PointerPhase::Press, mods);
        memory.set(press_key(pane), PressMemo{*in.press_origin, double_click});
        down = true;
    }
    // Frames without movement send no Drag. A press and a drag can share a frame, and the press is
    // then queued first.
    if (down && response.dragged && (in.delta.x != 0 || in.delta.y != 0) && in.hover)
        event(*in.hover, tools::PointerPhase::Drag, mods);
    // A still press of the hand tool turns into its Alt form by a made-up Release without Alt and
    // Press with Alt. The start time is set on the first frame of the hold, and fired lets the
    // change happen once per hold.
    if (down && !in.primary_released && canvas_input::tool_is(app, "hand") && !in.modifiers.alt) {
        HoldMemo& hold = memory.get_or(hold_key(pane), HoldMemo{in.now, false});
        if (in.press_origin && in.hover && canvas_input::distance(*in.press_origin, *in.hover) < HOLD_DISTANCE &&
            !hold.fired && in.now - hold.start >= HOLD_SECONDS) {
            tools::Mods plain = mods, with_alt = mods;
            plain.alt = false;
            with_alt.alt = true;
            event(*in.hover, tools::PointerPhase::Release, plain);
            event(*in.hover, tools::PointerPhase::Press, with_alt);
            hold.fired = true;
        } else if (!hold.fired) {
            // A still pointer may bring no new frame by itself, so one is asked for until the hold
            // fires.
            kit::request_repaint_after(100);
        }
    } else {
        // Ending the hold forgets its start, so the next press counts its time from zero.
        memory.remove(hold_key(pane));
    }
    if (in.primary_released && down) {
        // The tool must get a Release for its Press even when the pointer's position is unknown;
        // the canvas centre stands in.
        const kit::Vec2 at = in.hover.value_or(canvas.centre());
        event(at, tools::PointerPhase::Release, mods);
        const PressMemo* press = memory.get<PressMemo>(press_key(pane));
        // Only a single click that ended near its press is remembered. Forgetting it after a
        // double click makes a third quick click single by this count, and forgetting it after a
        // drag keeps the next press from pairing with it.
        if (press && !press->double_click && canvas_input::distance(at, press->at) <= in.double_click_distance)
            memory.set(last_click_key(pane), LastClick{in.now, at});
        else
            memory.remove(last_click_key(pane));
        down = false;
    }
    // As down was just cleared, a release frame also ends with a Hover at the pointer.
    if (!down && response.hovered && in.hover) event(*in.hover, tools::PointerPhase::Hover, mods);
    memory.set(pointer_down_key(pane), down);
    // Decided before the events are delivered, since handling them may change the current tool.
    const bool edit_original =
        in.modifiers.alt && (canvas_input::tool_is(app, "selection") || canvas_input::tool_is(app, "directSelection")) &&
        std::any_of(events.begin(), events.end(),
                    [](const tools::PointerEvent& e) { return e.phase == tools::PointerPhase::DoubleClick; });
    const ViewInfo info = app.view_info();
    for (const tools::PointerEvent& e : events)
        if (auto r = app.session.pointer(e, info); !r) app.refuse(r.error());
    app.after_engine();
    // Asked after delivery, so the menu state reflects what the double click itself selected.
    if (edit_original && menus::menu_enabled(app.session, "app.editOriginal"))
        if (auto opened = app.run("app.editOriginal", json::Value::object()); !opened) app.status(opened.error());
    // keyboard still goes by in.text_focused, sampled earlier, so losing the focus here does not
    // open this frame's keys to the canvas.
    if (response.clicked || response.drag_started) kit::clear_text_focus();
    // 7. Keys, typing and the clipboard.
    canvas_input::keyboard(app, in, wants_text);
}

}  // namespace brivane::ui::canvas
