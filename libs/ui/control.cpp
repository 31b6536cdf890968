/*
 * Runs the requests of an outside client against the interface: a method name and JSON parameters
 * go in, and a promise gets back one JSON reply. `answer` runs a request now or holds it until the
 * canvas has a place in the window, and `answer_held` runs the held ones in the order they came.
 * Both end in `handle`, which refuses unknown keys, then calls engine commands, changes interface
 * state, or queues synthetic input in `input_queue` for later handling. Screenshots and widget
 * lists keep their promise past the call, since their content does not exist yet when the request
 * is read.
 */
#include "ui/control.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/spec.h"
#include "engine/layout.h"
#include "format/base64.h"
#include "tools/catalog.h"
#include "tools/tool.h"
#include "ui/actions/run_ui.h"
#include "ui/canvas/view.h"
#include "ui/canvas/worker.h"
#include "ui/chrome/dock.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/i18n.h"
#include "ui/kit/response.h"
#include "ui/menus/bar.h"
#include "ui/menus/menu_table.h"
#include "ui/menus/panels.h"
#include "ui/menus/ui_commands.h"

namespace brivane::ui::control {

// The reply of a request that worked. The result stands under a key of its own, so a null result
// still reads as success.
json::Value ok(json::Value value) { return json::Value{{"ok", true}, {"result", std::move(value)}}; }

json::Value err(std::string text) { return json::Value{{"error", std::move(text)}, {"ok", false}}; }

// Turns a command's outcome into a reply and moves its content out, so the argument is spent
// afterwards. The command's error text reaches the client word for word.
json::Value wrap(std::expected<json::Value, std::string> result) {
    return result ? ok(std::move(*result)) : err(std::move(result.error()));
}

namespace {

// Parameters count only when they are an object, and each key only with its own type.
std::optional<std::string> string_param(const json::Value& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> bool_param(const json::Value& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Integers and fractions both count as numbers, so 2 and 2.0 read alike, while the text "2" gives
// none and the caller's default applies.
std::optional<double> number_param(const json::Value& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Keeps the key in a command's arguments even when the client left it out or gave another type:
// the command then sees null and decides itself what a missing path means.
json::Value string_or_null(const json::Value& params, const char* key) {
    auto s = string_param(params, key);
    return s ? json::Value(*s) : json::Value();
}

// Serves `command` and `engine.execute`, and `ui.menu.invoke` when it brings parameters. A
// `command` text wins over `id`; a `command` of another type counts as missing, so `id` is tried
// next. `measures_canvas` looks the id up in the same order and has to stay in step with this.
json::Value command(BrivaneApp& app, const json::Value& params) {
    auto id = string_param(params, "command");
    if (!id) id = string_param(params, "id");
    if (!id) return err("missing `command`");
    // An interface command keeps a person's rule: without a document, what the menus grey does
    // not run (the engine answers for its own commands, in its exact words).
    if (actions::owns(*id))
        if (std::optional<std::string> why = menus::refused_without_document(app, *id)) return err(std::move(*why));
    // Missing or null `params` become an empty object. Any other value, even an array, goes on
    // unchanged for the command to judge.
    json::Value args = json::Value::object();
    if (auto it = params.find("params"); it != params.end() && !it->is_null()) args = *it;
    return wrap(app.run(*id, std::move(args)));
}

// Applies the settings in the order of the code, not in the order of the client's keys. Each
// command run replaces `last`, so the reply carries the result of the last one run, or null when
// the request needed no command.
json::Value set(BrivaneApp& app, const json::Value& params) {
    std::expected<json::Value, std::string> last = json::Value();
    if (auto b = string_param(params, "brightness")) last = app.run("window.brightness", {{"brightness", *b}});
    if (auto p = string_param(params, "panel")) last = app.run("window.panel", {{"panel", *p}});
    if (auto t = string_param(params, "status")) app.status(*t);
    const std::pair<const char*, bool UiState::*> toggles[] = {
        {"rulers", &UiState::rulers},           {"frameEdges", &UiState::frameEdges},
        {"guides", &UiState::guides},           {"baselineGrid", &UiState::baselineGrid},
        {"textThreads", &UiState::textThreads},
    };
    // These commands get no wanted value, as the arguments are empty: they are run as switches,
    // and so only when the flag differs from the wish. With the rulers shown, {"rulers": true}
    // runs nothing, while {"rulers": false} runs `view.rulers` once.
    for (const auto& [key, flag] : toggles) {
        auto want = bool_param(params, key);
        if (want && *want != app.ui_state.*flag) last = app.run(std::string("view.") + key, json::Value::object());
    }
    if (auto m = string_param(params, "screenMode")) last = app.run("view.screenMode", {{"mode", *m}});
    if (auto z = number_param(params, "zoom")) last = app.run("view.zoom", {{"zoom", *z}});
    // "page" scrolls the canvas, which comes with the window.
    if (auto f = string_param(params, "fit"))
        last = app.run(*f == "page" ? "view.fitPage" : "view.fitSpread", json::Value::object());
    if (auto c = bool_param(params, "controlBar")) app.ui_state.controlBar = *c;
    // The key's presence is what counts, whatever its value. As this stands before `openPanel`, a
    // request with both keys closes the old panel and then shows the new one.
    if (params.is_object() && params.contains("closePanel")) app.ui_state.openPanel.reset();
    // The panel shown as the flyout, as a click on its icon sets it; null closes it. A panel of
    // the dock's tabs has no icon: it is shown in its tab, as Window › its name shows it.
    if (params.is_object() && params.contains("openPanel")) {
        // A name is looked for among the dock's tabs first, since a panel there is shown by a
        // command and never becomes the flyout. An unknown name ends the request here: the
        // settings above have been applied by then, and those below are not reached.
        if (auto p = string_param(params, "openPanel")) {
            const auto named = [&](const menus::PanelRow& row) { return row.id == *p; };
            if (std::ranges::any_of(dock::tabs(), named)) last = app.run("window.panel", {{"panel", *p}});
            else if (std::ranges::any_of(menus::PANELS, named)) app.ui_state.openPanel = *p;
            else return err(fmt::format("no panel named \"{}\"", *p));
        } else if (params["openPanel"].is_null()) {
            // Null has to be given outright to close the flyout. A number or another type matches
            // neither branch and leaves the panel as it is.
            app.ui_state.openPanel.reset();
        }
    }
    if (auto d = bool_param(params, "dockExpanded")) app.ui_state.dockExpanded = *d;
    if (auto l = string_param(params, "language")) {
        app.ui_state.language = *l;
        // The texts told from now on are in the new language, before the next frame follows it
        // with its fonts: a request answered in this frame would otherwise get the old one.
        i18n::french_flag() = !l->empty();
    }
    // Tests that hover every control wait no hover delay for its tooltip.
    if (auto d = number_param(params, "tooltipDelay")) kit::set_tooltip_delay(*d);
    return wrap(std::move(last));
}

std::optional<std::uint64_t> page_param(const json::Value& params) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find("page");
    // Both integer forms are accepted because the JSON library keeps signed and unsigned integers
    // apart: 3 may be stored either way, depending on how the value was made. -1, 2.0 and "3" give
    // none, and `render_page` then draws page 0.
    if (it == params.end() || !(it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)))
        return std::nullopt;
    return it->get<std::uint64_t>();
}

// Draws one page of the active document to a PNG without needing a window or a canvas. With `path`
// the file goes through the app's writer and the reply names it; without, the reply carries the
// PNG itself as base64 text. Width and height are given in both cases.
json::Value render_page(BrivaneApp& app, const json::Value& params) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return err("no document");
    // Without a canvas there is no page under the view's centre: page 0.
    const std::uint64_t page = page_param(params).value_or(0);
    const double scale = number_param(params, "scale").value_or(1.0);
    const bool bleed = bool_param(params, "bleed").value_or(false);
    // Made at the first request and kept in the app, so later requests draw with the same
    // renderer.
    if (!app.renderer) app.renderer = std::make_unique<render::Renderer>();
    // The renderer takes a cache by reference, so something must stand in when the session has
    // none to share. Being static and const, this empty one is made once and outlives each call.
    static const compose::Cache empty_cache;
    const compose::Cache* shared = app.session.cache ? app.session.cache->shared_cache() : nullptr;
    auto image = app.renderer->render_page(*state->doc, shared ? *shared : empty_cache, page, bleed, scale, {});
    if (!image) return err("no such page");
    // The resolution handed to the encoder grows with the scale: 72 at scale 1, 144 at scale 2, 36
    // at scale 0.5.
    const std::vector<std::uint8_t> png = image->to_png(72.0 * scale);
    if (png.empty()) return err("PNG encode: failed");
    if (auto path = string_param(params, "path")) {
        if (!app.services.write_file) return err("no writer");
        if (auto written = app.services.write_file(*path, png); !written) return err(written.error());
        return ok({{"height", image->height}, {"path", *path}, {"width", image->width}});
    }
    return ok({{"height", image->height}, {"pngBase64", format::base64_encode(png)}, {"width", image->width}});
}

// ---- synthetic input

// Window points in single precision; a number beyond its range becomes the largest float.
float window_point(const json::Value& params, const char* key) {
    // The clamp is done in double, before the cast, because converting a double beyond float's
    // range is undefined in C++. So 1e300 becomes the largest float, and a missing key becomes 0.
    const double v = number_param(params, key).value_or(0.0);
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

input::Modifiers modifiers(const json::Value& params) {
    input::Modifiers m;
    m.alt = bool_param(params, "alt").value_or(false);
    m.ctrl = bool_param(params, "ctrl").value_or(false);
    m.shift = bool_param(params, "shift").value_or(false);
    // `command` is the flag that stands for the platform's command key, and `mac_cmd` the key
    // itself. {"cmd": true} sets both; {"ctrl": true} sets `ctrl` and, through the line below,
    // `command`, but not `mac_cmd`.
    m.mac_cmd = m.command = bool_param(params, "cmd").value_or(false);
    // On Linux Ctrl is the command key, as it is for the keyboard's own Ctrl.
    m.command = m.command || m.ctrl;
    return m;
}

// Queues a press and a release with the same modifiers, then the text if there is one. The key's
// name is checked first, so a refused request leaves nothing in the queue. The events are handled
// later: the reply says that they are queued, not that they have had their effect.
json::Value key(BrivaneApp& app, const json::Value& params) {
    auto name = string_param(params, "key");
    std::optional<input::Key> k = name ? input::parse_key(*name) : std::nullopt;
    if (!k) return err("unknown or missing `key`");
    const input::Modifiers mods = modifiers(params);
    app.input_queue.push_back(input::KeyEvent{*k, true, mods});
    app.input_queue.push_back(input::KeyEvent{*k, false, mods});
    if (auto text = string_param(params, "text")) app.input_queue.push_back(input::Text{*text});
    return ok(nullptr);
}

// A non-negative JSON integer, or none.
std::optional<std::uint64_t> count_param(const json::Value& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // A value stored as signed is checked for its sign first, as -1 read as unsigned would turn
    // into a huge count.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::uint64_t>();
    return std::nullopt;
}

// The most press-and-release pairs one click or drag request queues: a bound on what a client
// can make the interface replay frame after frame.
constexpr std::uint64_t MAX_CLICK_COUNT = 100;
// Bounds the moves one drag puts in the queue, since each step becomes an event of its own.
constexpr std::uint64_t MAX_DRAG_STEPS = 10000;

// Queues a click or a drag as a pointer would make it: a move to the start, the press, the moves
// between for a drag, then the release at the end point. The move comes first so that the pointer
// is over the target when the button goes down.
json::Value click(BrivaneApp& app, const json::Value& params, bool drag) {
    const std::string button_name = string_param(params, "button").value_or("");
    // A missing or unknown button name counts as the primary button and is not refused.
    const input::Button button = button_name == "right" || button_name == "secondary" ? input::Button::Secondary
                                 : button_name == "middle"                            ? input::Button::Middle
                                                                                      : input::Button::Primary;
    const input::Modifiers mods = modifiers(params);
    const auto f = [&](const char* key) { return window_point(params, key); };
    const float x = f("x"), y = f("y");
    // A plain click ends where it starts, so the code below can release at the end point in both
    // cases.
    const float to_x = drag ? f("toX") : x, to_y = drag ? f("toY") : y;
    app.input_queue.push_back(input::PointerMoved{x, y});
    app.input_queue.push_back(input::PointerButton{x, y, button, true, mods});
    if (drag) {
        std::uint64_t steps = 8;
        // A wish for 0 steps is raised to 1. This keeps the division below from dividing by zero
        // and makes sure that a drag has at least one move, the one that reaches its end.
        if (auto n = count_param(params, "steps")) steps = std::clamp<std::uint64_t>(*n, 1, MAX_DRAG_STEPS);
        // Starts at 1 because the pointer is at the start already, and runs up to `steps` so that
        // the last move has t = 1. From x = 0 to 80 in the default 8 steps, the moves are at 10,
        // 20 and so on to 80.
        for (std::uint64_t i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            app.input_queue.push_back(input::PointerMoved{x + (to_x - x) * t, y + (to_y - y) * t});
        }
    }
    app.input_queue.push_back(input::PointerButton{to_x, to_y, button, false, mods});
    // The count includes the press and release queued above, so the loop adds one pair fewer. A
    // count of 2 adds one pair, 0 or 1 adds none, and 250 is cut to 100, which adds 99. The added
    // pairs all fall on the end point.
    const std::uint64_t count = std::min(count_param(params, "count").value_or(1), MAX_CLICK_COUNT);
    for (std::uint64_t i = 1; i < count; ++i) {
        app.input_queue.push_back(input::PointerButton{to_x, to_y, button, true, mods});
        app.input_queue.push_back(input::PointerButton{to_x, to_y, button, false, mods});
    }
    return ok(nullptr);
}

// Missing and unreadable modifiers both give none, which lets `pointer` fall back from an event's
// own modifiers to the request's, and from those to the defaults.
std::optional<tools::Mods> read_mods(const json::Value* v) {
    if (!v) return std::nullopt;
    auto m = tools::Mods::from_json(*v);
    if (!m) return std::nullopt;
    return *m;
}

// The pointer leads into `params` itself and holds only as long as that value lives unchanged. A
// key that is there with a null value gives a pointer to that null; a missing key gives nullptr.
const json::Value* member(const json::Value& params, const char* key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

// Sends events straight to the session's current tool during the call, unlike `click`, whose
// events wait in `input_queue`. Events run one by one as they are read: if the third is refused,
// the first two have already had their effect and the reply is the error alone.
json::Value pointer(BrivaneApp& app, const json::Value& params) {
    const json::Value* events = member(params, "events");
    if (!events || !events->is_array()) return err("missing `events`");
    const tools::Mods request_mods = read_mods(member(params, "mods")).value_or(tools::Mods{});
    // Taken once, before the first event, so each event of the request is handled with the same
    // view information, even if one of them changes the view.
    const ViewInfo info = app.view_info();
    for (const json::Value& e : *events) {
        auto kind = string_param(e, "kind");
        if (!kind) return err("unknown pointer kind ``");
        tools::PointerPhase phase;
        if (*kind == "down") phase = tools::PointerPhase::Press;
        else if (*kind == "drag") phase = tools::PointerPhase::Drag;
        else if (*kind == "up") phase = tools::PointerPhase::Release;
        else if (*kind == "move") phase = tools::PointerPhase::Hover;
        else if (*kind == "dblclick" || *kind == "doubleclick") phase = tools::PointerPhase::DoubleClick;
        else return err(fmt::format("unknown pointer kind `{}`", *kind));
        double x = number_param(e, "x").value_or(0.0), y = number_param(e, "y").value_or(0.0);
        // Window coordinates go through the canvas's transform, which the last frame left.
        if (string_param(e, "space") == "screen") {
            const View* view = app.view();
            const std::optional<kit::Rect> canvas = canvas::canvas_rect(app);
            // Window points cannot be turned into canvas points before a frame has placed the
            // canvas. Events without "space": "screen" count as canvas points already and do not
            // need it.
            if (!view || !canvas) return err("no canvas yet");
            const geom::Point at = canvas::Xf::make(*view, *canvas).to_canvas({static_cast<float>(x), static_cast<float>(y)});
            x = at.x;
            y = at.y;
        }
        // An event's own modifiers replace the request's as a whole and are not merged with them:
        // with shift on the request and only alt on the event, the event has alt alone, as far as
        // `from_json` reads it so.
        tools::PointerEvent event{{x, y}, phase, read_mods(member(e, "mods")).value_or(request_mods)};
        auto r = app.session.pointer(event, info);
        if (!r) return err(r.error().message());
        app.after_engine();
    }
    // The reply tells what the events led to, so the selection is read after the last one. It
    // stays null when the document's description has none.
    auto inspected = app.run("document.inspect", json::Value::object());
    if (!inspected) return err(inspected.error());
    json::Value selection;
    if (inspected->is_object())
        if (auto it = inspected->find("selection"); it != inspected->end()) selection = *it;
    return ok({{"selection", std::move(selection)},
               {"tool", app.session.tool ? std::string(app.session.tool->id()) : std::string("selection")}});
}

// Names the flags that are set, in a fixed order. A key sent with {"cmd": true} comes back as
// ["macCmd", "command"], one sent with {"ctrl": true} as ["ctrl", "command"].
json::Value modifiers_value(const input::Modifiers& m) {
    json::Value out = json::Value::array();
    if (m.alt) out.push_back("alt");
    if (m.ctrl) out.push_back("ctrl");
    if (m.shift) out.push_back("shift");
    if (m.mac_cmd) out.push_back("macCmd");
    if (m.command) out.push_back("command");
    return out;
}

std::string_view button_name(input::Button b) {
    switch (b) {
    case input::Button::Primary: return "primary";
    case input::Button::Secondary: return "secondary";
    case input::Button::Middle: return "middle";
    }
    // Reached only by a value outside the three named buttons; without it the function would end
    // with no result for such a value.
    return "primary";
}

// An input event as test clients see it.
json::Value event_value(const input::Event& e) {
    if (const auto* k = std::get_if<input::KeyEvent>(&e))
        return {{"key", std::string(input::key_name(k->key))}, {"mods", modifiers_value(k->modifiers)},
                {"pressed", k->pressed}};
    if (const auto* t = std::get_if<input::Text>(&e)) return {{"text", t->text}};
    if (const auto* m = std::get_if<input::PointerMoved>(&e)) return {{"move", {m->x, m->y}}};
    if (const auto* b = std::get_if<input::PointerButton>(&e))
        return {{"button", std::string(button_name(b->button))},
                {"at", {b->x, b->y}},
                {"mods", modifiers_value(b->modifiers)},
                {"pressed", b->pressed}};
    // The tests above have taken every other kind of event, so a scroll is what must be left.
    // `std::get` throws if it is not: a new kind of event needs its own test before this line.
    const auto& s = std::get<input::Scroll>(e);
    json::Value out{{"scroll", {s.dx, s.dy}}};
    // A scroll may carry no modifiers at all, which is not the same as carrying none pressed. In
    // the first case the key is left out, in the second it is an empty list.
    if (s.modifiers) out["mods"] = modifiers_value(*s.modifiers);
    return out;
}

}  // namespace

// Describes the interface as it stands, changing nothing, so it can be asked for at any time. What
// does not exist yet, such as a canvas before its first layout, is null and not left out. The
// entries for tests are added only when the widget log is on.
json::Value inspect(const BrivaneApp& app) {
    const auto& s = app.session;
    json::Value documents = json::Value::array();
    for (const auto& d : s.docs) documents.push_back({{"dirty", d->unsaved()}, {"title", d->title()}});
    json::Value active;
    // The index is reported only while it points at an open document, so a client can use it in
    // `documents` without checking it.
    if (s.active && *s.active < s.docs.size()) active = *s.active;
    // JSON has no way to write NaN or infinity, so such a measurement is given as null.
    const auto finite = [](double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
    json::Value canvas;
    if (app.pane_rect) {
        canvas = json::Value::array();
        for (float v : *app.pane_rect) canvas.push_back(finite(v));
    }
    const View* view = app.view();
    const std::optional<std::uint64_t> page = canvas::current_page(app);
    json::Value out{
        {"activeDocument", active},
        {"canvasRect", std::move(canvas)},
        {"currentPage", page ? json::Value(*page) : json::Value()},
        {"dialog", app.ui_state.open_dialog ? app.ui_state.open_dialog->to_value() : json::Value()},
        {"documents", std::move(documents)},
        {"perf",
         {{"fps", finite(app.fps)},
          {"frameMs", finite(app.frame_ms)},
          // The zoom the pane's page image was drawn at (none before the first): a test waits
          // for it after a zoom, since an edit that reaches the pane first is drawn with it.
          {"imageZoom", app.canvas_cache && app.canvas_cache->shown ? finite(app.canvas_cache->shown->zoom) : json::Value()},
          {"patches", app.canvas_cache ? app.canvas_cache->patches : 0},
          {"renderMs", finite(app.render_ms)}}},
        {"tool", s.tool ? std::string(s.tool->id()) : std::string("selection")},
        {"ui", app.ui_state.to_value()},
        {"view", view ? view->to_value() : json::Value()},
        {"window", json::Value::array({finite(app.window_width), finite(app.window_height)})},
    };
    // Test runs: the status text and the synthetic input no layout has handled yet: queued,
    // taken by this frame or held back by the toolkit (dropped paths too).
    if (app.widget_log) {
        // Input held back counts as at least one event, but is not added to those of the frame:
        // with 3 in the frame and some held the result is 3, with 0 in the frame and some held it
        // is 1. A client that waits for zero therefore does not go on too early.
        const std::size_t in_frame = std::max<std::size_t>(app.input_in_frame, app.input_held ? 1 : 0);
        out["pendingInput"] = app.input_queue.size() + in_frame + app.injected_drops.size();
        // As the status bar draws them, in the interface's language.
        out["status"] = kit::translate::owned(app.ui_state.status_text);
        // The list behind the status text (an export's warnings), which a click on it opens.
        json::Value details = json::Value::array();
        for (const std::string& line : app.ui_state.status_details) details.push_back(kit::translate::owned(line));
        out["statusDetails"] = std::move(details);
        // The picker waiting for the user: how it asks ("open", "openSeveral", "save", "folder"),
        // the kind of file and the suggested name, and whether it is the in-window dialog.
        if (app.pending_pick) {
            // Indexed by the number of the picker's mode, so the names must stay in the order of
            // the `PickMode` values, and a new mode needs its name here.
            static constexpr const char* MODES[] = {"open", "openSeveral", "save", "folder"};
            const PickRequest& r = app.pending_pick->request;
            const auto& dialog = app.pending_pick->dialog;
            out["picker"] = {{"inWindow", dialog != nullptr},
                             {"kind", r.kind},
                             {"mode", MODES[static_cast<int>(r.mode)]},
                             {"replace", dialog && dialog->replace ? json::Value(*dialog->replace) : json::Value()},
                             {"suggested", r.suggested}};
        } else {
            out["picker"] = nullptr;
        }
        // The question before a close, as shown; null when none is asked.
        const std::string question = closing::question(app);
        // `closing::question` gives an empty text while the save picker for the asked document is
        // open, so at that moment this is null and `picker` tells what the program waits for.
        out["closeQuestion"] = question.empty() ? json::Value() : json::Value(question);
        // The question before opening a file another copy holds; null when none is asked.
        const std::string held = opening::question(app);
        out["openQuestion"] = held.empty() ? json::Value() : json::Value(held);
    }
    return out;
}

json::Value all_commands(const BrivaneApp& app) {
    json::Value out = app.session.commands_value();
    // Then the interface's own commands; one that shares an id with an engine row is enabled
    // when that row is available.
    for (const menus::UiCommand& row : menus::UI_COMMANDS) {
        // Enabled unless an engine row with the same id says otherwise. The row's test gives a
        // reason when the command cannot run, so a reason means disabled; a missing row or a row
        // without a test leaves the command enabled.
        bool enabled = true;
        if (const engine::cmd::CommandSpec* spec = engine::cmd::find_command(row.id, app.session.table);
            spec && spec->enabled)
            enabled = !spec->enabled(app.session).has_value();
        out.push_back(json::Value{{"enabled", enabled},
                                  {"id", std::string(row.id)},
                                  {"label", std::string(row.label)},
                                  {"params", std::string(row.params)},
                                  {"shortcut", row.shortcut ? json::Value(std::string(*row.shortcut)) : json::Value()},
                                  {"ui", true}});
    }
    return out;
}

// Each menu is a pair of its title and its list of entries, kept in an array so that the order of
// the menu bar survives.
json::Value menu_list() {
    json::Value out = json::Value::array();
    for (const menus::MenuRow& row : menus::MENUS) {
        json::Value entries = json::Value::array();
        for (std::string_view entry : row.entries) entries.push_back(std::string(entry));
        out.push_back(json::Value::array({std::string(row.title), std::move(entries)}));
    }
    return out;
}

// The groups follow the 21 slots of the tools panel; an empty group is a separator. An id the tool
// catalogue does not know is left out of its group, but the group itself is still listed, so
// positions in the reply match the slots.
json::Value tool_groups() {
    static const std::vector<std::vector<std::string_view>> GROUPS = {
        {"selection"},
        {"directSelection"},
        {"page"},
        {"gap"},
        {"contentCollector", "contentPlacer"},
        {},
        {"type", "typeOnPath", "verticalType", "verticalTypeOnPath"},
        {"line"},
        {"pen", "addAnchor", "deleteAnchor", "convertDirection"},
        {"pencil", "smooth", "erase"},
        {"rectangleFrame", "ellipseFrame", "polygonFrame"},
        {"rectangle", "ellipse", "polygon"},
        {},
        {"scissors"},
        {"freeTransform", "rotate", "scale", "shear"},
        {"gradientSwatch", "gradientFeather"},
        {},
        {"note"},
        {"colorTheme", "eyedropper", "measure"},
        {"hand"},
        {"zoom"},
    };
    json::Value out = json::Value::array();
    for (const auto& group : GROUPS) {
        json::Value rows = json::Value::array();
        for (std::string_view id : group)
            if (auto info = tools::tool_info(id)) rows.push_back(info->to_value());
        out.push_back(std::move(rows));
    }
    return out;
}

// Ends a screenshot request once the pixels are there. Without a path the reply gives the size
// alone, not the image. The writer is checked before the encoding, so no work is done for a file
// that could not be written.
json::Value save_screenshot(BrivaneApp& app, const std::optional<std::string>& path, const Capture& capture) {
    if (!path) return ok({{"height", capture.height}, {"width", capture.width}});
    if (!app.services.write_file) return err("no writer configured");
    render::Rendered image{capture.rgba, capture.width, capture.height};
    const std::vector<std::uint8_t> png = image.to_png();
    if (png.empty()) return err("PNG encode: failed");
    if (auto written = app.services.write_file(*path, png); !written) return err(written.error());
    return ok({{"height", capture.height}, {"path", *path}, {"width", capture.width}});
}

namespace {

// The keys each method reads, so that a key it does not read is refused by name as a command
// refuses one, never passed over: a client's typo would otherwise change what it asked in silence.
struct MethodKeys {
    // Views of string literals, which live as long as the program, so the table owns no text.
    std::string_view method;
    std::vector<std::string_view> keys;
};

// A new method, or a new key of an old one, needs its entry here as well as its code in `handle`;
// a key missing from its row is refused before the code that reads it runs. An empty list means
// that the method takes no keys.
const std::vector<MethodKeys>& method_keys() {
    static const std::vector<MethodKeys> table = {
        {"command", {"command", "id", "params"}},
        {"engine.execute", {"command", "id", "params"}},
        {"engine.commands", {}},
        {"ui.render", {"page", "scale", "bleed", "path"}},
        {"ui.inspect", {}},
        {"document.inspect", {}},
        {"app.open", {"path"}},
        {"app.save", {"path"}},
        {"app.export", {"path", "page", "scale"}},
        {"app.quit", {}},
        {"ui.focus", {}},
        {"ui.resize", {"width", "height"}},
        {"ui.set",
         {"brightness", "panel", "status", "rulers", "frameEdges", "guides", "baselineGrid", "textThreads",
          "screenMode", "zoom", "page", "fit", "controlBar", "closePanel", "openPanel", "dockExpanded", "language",
          "tooltipDelay"}},
        {"ui.menu.list", {}},
        {"ui.menu.invoke", {"command", "id", "params"}},
        {"ui.dialog.open", {"id", "fields"}},
        {"ui.dialog.set", {"field", "value"}},
        {"ui.dialog.confirm", {}},
        {"ui.dialog.cancel", {}},
        {"ui.tool.list", {}},
        {"ui.tool.select", {"tool"}},
        {"ui.key", {"key", "text", "alt", "ctrl", "shift", "cmd"}},
        {"ui.text", {"text"}},
        {"ui.move", {"x", "y"}},
        {"ui.click", {"x", "y", "button", "count", "alt", "ctrl", "shift", "cmd"}},
        {"ui.drag", {"x", "y", "toX", "toY", "steps", "button", "count", "alt", "ctrl", "shift", "cmd"}},
        {"ui.pointer", {"events", "mods"}},
        {"ui.scroll", {"x", "y", "dx", "dy", "alt", "ctrl", "shift", "cmd"}},
        {"ui.screenshot", {"path", "focus"}},
        {"test.events", {}},
        {"test.widgets", {}},
        {"test.pick", {"path", "paths", "cancel"}},
        {"test.drop", {"paths"}},
    };
    return table;
}

// The first key of `params` that `keys` does not hold, refused in the words of a command's
// refusal; `at` names the record it stands in ("events[0].").
std::optional<std::string> stray_key(std::string_view method, std::span<const std::string_view> keys,
                                     const json::Value& params, const std::string& at = {}) {
    if (!params.is_object()) return std::nullopt;
    // `keys` is searched for the bare key, while `at` goes only into the message: a stray "foo" in
    // the first pointer event is named as "events[0].foo".
    for (const auto& [key, value] : params.items())
        if (std::ranges::find(keys, key) == keys.end())
            return engine::cmd::not_a_parameter(at + key, method, keys).text();
    return std::nullopt;
}

std::optional<std::string> refused_key(std::string_view method, const json::Value& params) {
    const auto& table = method_keys();
    const auto row = std::ranges::find(table, method, &MethodKeys::method);
    // An unknown method is let through here, so that `handle` can refuse it by its name and not by
    // its keys.
    if (row == table.end()) return std::nullopt;
    if (auto stray = stray_key(method, row->keys, params)) return stray;
    // Each pointer event is a record of its own.
    if (method == "ui.pointer")
        if (const json::Value* events = member(params, "events"); events && events->is_array()) {
            // A record's own keys are checked, not those inside its `mods`. An event that is no
            // object passes here and is refused in `pointer`, where it has no kind.
            static constexpr std::string_view EVENT[] = {"kind", "x", "y", "space", "mods"};
            for (std::size_t i = 0; i < events->size(); ++i)
                if (auto stray = stray_key(method, EVENT, (*events)[i], fmt::format("events[{}].", i))) return stray;
        }
    return std::nullopt;
}

}  // namespace

// Runs one request at once and gives its reply, or a `Screenshot` for the caller to take later.
// Keys are checked before anything else, so a request refused for a stray key has changed nothing.
Outcome handle(BrivaneApp& app, std::string_view method, const json::Value& params) {
    if (auto refused = refused_key(method, params)) return err(std::move(*refused));
    if (method == "command" || method == "engine.execute") {
        if (!params.is_object()) return err("missing `command`");
        return command(app, params);
    }
    if (method == "engine.commands") return ok(all_commands(app));
    if (method == "ui.render") return render_page(app, params);
    if (method == "ui.inspect") {
        // Set here because `inspect` takes the app as const and cannot set it itself.
        app.page_images_asked = true;
        return ok(inspect(app));
    }
    if (method == "document.inspect") return wrap(app.run("document.inspect", json::Value::object()));
    if (method == "app.open") return wrap(app.run("file.open", {{"path", string_or_null(params, "path")}}));
    if (method == "app.save") return wrap(app.run("file.save", {{"path", string_or_null(params, "path")}}));
    if (method == "app.export") {
        // Hands `page` and `scale` on with the type the client gave them, unlike the typed
        // readers, so a wrong type reaches the command and is not taken for a missing key.
        const auto copy = [&](const char* key) {
            const json::Value* v = member(params, key);
            return v ? *v : json::Value();
        };
        return wrap(
            app.run("app.exportPng",
                    {{"page", copy("page")}, {"path", string_or_null(params, "path")}, {"scale", copy("scale")}}));
    }
    if (method == "app.quit") {
        // Sets the flag directly, without the questions of `closing::quit`, so unsaved documents
        // are not asked about on this road.
        app.quit_requested = true;
        return ok(nullptr);
    }
    if (method == "ui.focus") return ok(nullptr);
    if (method == "ui.resize") {
        // A missing side takes its default and not the present size: {"height": 700} asks for 1440
        // by 700.
        app.window_width = number_param(params, "width").value_or(1440);
        app.window_height = number_param(params, "height").value_or(900);
        // The two fields above make `ui.inspect` report the new size straight away; this request
        // is kept apart for the window itself to follow.
        app.resize_request = std::array<double, 2>{app.window_width, app.window_height};
        return ok(nullptr);
    }
    if (method == "ui.set") return set(app, params);
    if (method == "ui.menu.list") return ok(menu_list());
    if (method == "ui.menu.invoke") {
        // With parameters the entry is run as a command and the reply is that command's result.
        // Without them it is activated as from the menu, and the reply names the dialog open
        // afterwards, or null.
        if (params.is_object())
            if (auto it = params.find("params"); it != params.end() && !it->is_null()) return command(app, params);
        auto id = string_param(params, "command");
        if (!id) id = string_param(params, "id");
        if (!id) return err("missing `command`");
        menus::activate(app, *id, nullptr);
        const auto& dialog = app.ui_state.open_dialog;
        return ok({{"dialog", dialog ? json::Value(dialog->id) : json::Value()}});
    }
    if (method == "ui.dialog.open") {
        auto id = string_param(params, "id");
        if (!id) return err("missing `id`");
        const json::Value* fields = member(params, "fields");
        // Takes the place of a dialog that is already open, along with the fields filled in there.
        app.ui_state.open_dialog = Dialog::new_(*id, fields ? *fields : json::Value());
        return ok(app.ui_state.open_dialog->to_value());
    }
    if (method == "ui.dialog.set") {
        if (!app.ui_state.open_dialog) return err("no dialog open");
        auto field = string_param(params, "field");
        if (!field) return err("missing `field`");
        const json::Value* value = member(params, "value");
        // Adds the field when the dialog does not have it and replaces its value when it does. A
        // request without `value` stores null and does not remove the field.
        app.ui_state.open_dialog->fields.insert_or_assign(*field, value ? *value : json::Value());
        return ok(app.ui_state.open_dialog->to_value());
    }
    if (method == "ui.dialog.confirm") return wrap(dialogs::confirm(app));
    if (method == "ui.dialog.cancel") {
        app.ui_state.open_dialog.reset();
        return ok(nullptr);
    }
    if (method == "ui.tool.list") return ok(tool_groups());
    if (method == "ui.tool.select")
        return wrap(app.run("tool.select", {{"tool", string_param(params, "tool").value_or("")}}));
    if (method == "ui.key") return key(app, params);
    if (method == "ui.text") {
        app.input_queue.push_back(input::Text{string_param(params, "text").value_or("")});
        return ok(nullptr);
    }
    if (method == "ui.move") {
        app.input_queue.push_back(input::PointerMoved{window_point(params, "x"), window_point(params, "y")});
        return ok(nullptr);
    }
    if (method == "ui.click" || method == "ui.drag") return click(app, params, method == "ui.drag");
    if (method == "ui.pointer") return pointer(app, params);
    if (method == "ui.scroll") {
        // A wheel turn over a window point: the pointer moves there, then the wheel turns with
        // the request's modifiers.
        const float x = window_point(params, "x"), y = window_point(params, "y");
        app.input_queue.push_back(input::PointerMoved{x, y});
        app.input_queue.push_back(input::Scroll{window_point(params, "dx"), window_point(params, "dy"), modifiers(params)});
        return ok(nullptr);
    }
    // The image cannot be made inside this call, so only the wish and its path are returned;
    // `answer_now` then queues it together with the promise.
    if (method == "ui.screenshot") return Screenshot{string_param(params, "path")};
    // The `test.` methods also need their log to be on. Without it they fall through to the last
    // line and are answered as unknown methods. The reply here holds one list for each logged
    // frame, each in the order of its events.
    if (method == "test.events" && app.input_log) {
        json::Value frames = json::Value::array();
        for (const auto& events : *app.input_log) {
            json::Value list = json::Value::array();
            for (const input::Event& e : events) list.push_back(event_value(e));
            frames.push_back(std::move(list));
        }
        // Empties the log, so the next request gets only the frames logged after this one.
        app.input_log->clear();
        return ok(std::move(frames));
    }
    if (method == "test.widgets" && app.widget_log) return ok(app.widget_log->to_value());
    if (method == "test.pick" && app.widget_log) {
        // The answer of the next picker: {"path"}, {"paths": [...]} or {"cancel": true}. A picker
        // already open takes it at once.
        Picked answer;
        // The key is looked for first because `[]` on a const JSON object is undefined for a
        // missing key; it does not add one, as it would on a value that can change.
        const json::Value* path = params.is_object() && params.contains("path") ? &params["path"] : nullptr;
        const json::Value* paths = params.is_object() && params.contains("paths") ? &params["paths"] : nullptr;
        const json::Value* cancel = params.is_object() && params.contains("cancel") ? &params["cancel"] : nullptr;
        if (path && path->is_string()) {
            answer.push_back(path->get<std::string>());
        } else if (paths && paths->is_array() && !paths->empty()) {
            for (const json::Value& p : *paths) {
                if (!p.is_string()) return err("`paths` takes texts");
                answer.push_back(p.get<std::string>());
            }
        } else if (!(cancel && cancel->is_boolean() && cancel->get<bool>())) {
            // An empty `answer` is what a picker's receiver takes as cancelled, as `save_asked`
            // does when closing. It must therefore be asked for outright: an empty `paths` list
            // ends in this error and does not count as a cancel.
            return err("test.pick takes `path`, `paths` or `cancel: true`");
        }
        if (app.pending_pick) app.finish_pick(std::move(answer));
        else app.queued_picks.push_back(std::move(answer));
        return ok(nullptr);
    }
    if (method == "test.drop" && app.widget_log) {
        // Paths dropped through the toolkit's drop hook, handled by the next frame as the
        // window's drops are.
        auto it = params.is_object() ? params.find("paths") : params.end();
        if (it == params.end() || !it->is_array()) return err("missing `paths`");
        // The whole list is checked before the first path is added, so a list with one wrong entry
        // drops nothing.
        for (const json::Value& p : *it)
            if (!p.is_string()) return err("missing `paths`");
        for (const json::Value& p : *it) app.injected_drops.push_back(p.get<std::string>());
        return ok(nullptr);
    }
    return err(fmt::format("unknown method `{}`", method));
}

namespace {

// The view commands that measure the canvas's pane: run before a frame has laid it out they
// would find nothing to zoom or fit, and answer as if they had.
bool measures_canvas(std::string_view method, const json::Value& params) {
    static constexpr std::string_view VIEW[] = {"view.zoom",     "view.zoomIn",       "view.zoomOut",
                                                "view.actualSize", "view.fitPage",      "view.fitSpread",
                                                "view.fitSelection", "view.entirePasteboard", "view.rotateSpread"};
    // Of the settings, only these two measure the canvas. A request such as {"rulers": true} does
    // not wait for it.
    if (method == "ui.set") return number_param(params, "zoom") || string_param(params, "fit");
    if (method != "command" && method != "engine.execute" && method != "ui.menu.invoke") return false;
    std::optional<std::string> id = string_param(params, "command");
    if (!id) id = string_param(params, "id");
    return id && std::ranges::find(VIEW, *id) != std::end(VIEW);
}

// True when a document is open but its canvas has no place yet, as for a `view.zoom` sent right
// after `app.open`. Without a document there is no canvas to wait for, so the request runs and
// gets its answer at once.
bool waits_for_canvas(const BrivaneApp& app, std::string_view method, const json::Value& params) {
    return app.session.active_state() && !canvas::canvas_rect(app) && measures_canvas(method, params);
}

void answer_now(BrivaneApp& app, std::string_view method, const json::Value& params, std::promise<json::Value> reply) {
    // The widgets of the layout still to come in this frame, not the last one's: that one was
    // laid out before the requests of this frame's logic, whose changes it does not show.
    if (method == "test.widgets" && app.widget_log) {
        // The promise moves to the app and is kept until that layout is done. This is why
        // `test.widgets` does not reach its branch in `handle` when it comes through here.
        app.widget_replies.push_back(std::move(reply));
        return;
    }
    Outcome outcome = handle(app, method, params);
    if (auto* shot = std::get_if<Screenshot>(&outcome)) {
        // The promise goes along with the path, so the client's wait ends when the picture has
        // been dealt with and not now.
        app.queue_screenshot(std::move(reply), std::move(shot->path));
        return;
    }
    try {
        // `set_value` throws when the promise already has its value; that is caught here so that
        // it does not end the frame.
        reply.set_value(std::move(std::get<json::Value>(outcome)));
    } catch (const std::future_error&) {
        // answered already: nothing more to send
    }
}

}  // namespace

void answer(BrivaneApp& app, std::string_view method, const json::Value& params, std::promise<json::Value> reply) {
    // Once one request waits, all later ones queue behind it, even those that need no canvas.
    // Otherwise a `ui.inspect` sent after a `view.zoom` would be answered first and show the old
    // zoom.
    if (!app.held_requests.empty() || waits_for_canvas(app, method, params)) {
        // Method and parameters are copied, because the caller's values may be gone by the time a
        // later frame runs the request.
        app.held_requests.push_back({std::string(method), params, std::move(reply)});
        return;
    }
    answer_now(app, method, params, std::move(reply));
}

void answer_held(BrivaneApp& app) {
    if (app.held_requests.empty()) return;
    // A canvas that no frame lays out (a window too small to hold one) does not keep a client
    // waiting for ever: after this many frames the requests run as they can.
    constexpr int MOST_FRAMES = 30;
    // Counts the calls of this function that find something waiting: the first 30 still wait for
    // the canvas, and the 31st runs everything held.
    const bool waited_enough = ++app.held_frames > MOST_FRAMES;
    while (!app.held_requests.empty()) {
        BrivaneApp::HeldRequest& first = app.held_requests.front();
        // Tested again for each request, since the one before may have changed the answer, for
        // example by opening a document whose canvas is not laid out yet. Returning here keeps the
        // count, so the wait as a whole stays bounded.
        if (!waited_enough && waits_for_canvas(app, first.method, first.params)) return;
        // Moved out before the entry is removed: `first` refers into the queue and is no longer
        // valid after `pop_front`.
        BrivaneApp::HeldRequest held = std::move(first);
        app.held_requests.pop_front();
        answer_now(app, held.method, held.params, std::move(held.reply));
    }
    // Reached once the queue is empty, so the next request to be held gets its full number of
    // frames.
    app.held_frames = 0;
}

}  // namespace brivane::ui::control
