#pragma once
// The control dispatcher: answers one automation request on the interface thread.

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/value.h"
#include "ui/app.h"

namespace brivane::ui::control {

// {"ok": true, "result": value}
json::Value ok(json::Value value);
// {"error": text, "ok": false}
json::Value err(std::string text);
json::Value wrap(std::expected<json::Value, std::string> result);

// The interface snapshot of "ui.inspect". "ui" is null until a frame has run; "canvasRect",
// "currentPage" and "dialog" are null until the canvas and dialogs exist.
json::Value inspect(const BrivaneApp& app);

// Every command a client can run, in table order: the engine's rows.
json::Value all_commands(const BrivaneApp& app);

// "ui.menu.list": [[title, [entry, …]], …], the menu table as it is written.
json::Value menu_list();

// The tools panel's groups of tool rows; the empty groups are separators.
json::Value tool_groups();

// The reply to a screenshot request from its capture: the size alone without a path, else the
// image written there as PNG.
json::Value save_screenshot(BrivaneApp& app, const std::optional<std::string>& path, const Capture& capture);

// "ui.screenshot": the reply follows on a later frame.
struct Screenshot {
    std::optional<std::string> path;
};
using Outcome = std::variant<json::Value, Screenshot>;

// Runs the method: the reply object, or a screenshot to answer later. Test runs (an app with an
// input log) also answer "test.events": the input of each frame since the last call; and (with a
// widget log) "test.widgets": the widgets the last frame laid out, and "test.drop" {"paths"}:
// files dropped on the window in the next frame.
Outcome handle(BrivaneApp& app, std::string_view method, const json::Value& params);

// Runs the method and answers through `reply` now, or queues the screenshot with it; a
// "test.widgets" reply waits for the layout that follows this frame's logic. A reply whose
// client has gone is dropped.
// A view command that measures the canvas (a zoom, a fit, a turn of the spread) asked before
// any frame has laid the canvas of the active document out is held, and every request after it,
// until a frame has: each frame's logic answers the requests held first.
void answer(BrivaneApp& app, std::string_view method, const json::Value& params, std::promise<json::Value> reply);
void answer_held(BrivaneApp& app);

}  // namespace brivane::ui::control
