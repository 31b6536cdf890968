#pragma once
// The control dispatcher: answers one automation request on the interface thread.

#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/app.h"

namespace brivane::ui::control {

// {"ok": true, "result": value}
json::Value ok(json::Value value);
// {"error": text, "ok": false}
json::Value err(std::string text);
json::Value wrap(std::expected<json::Value, std::string> result);

// The interface snapshot of "ui.inspect". Without a window, "canvasRect", "currentPage",
// "dialog", "ui" and "view" are null and the perf figures 0.
json::Value inspect(const BrivaneApp& app);

// Runs the method and gives the reply object.
json::Value handle(BrivaneApp& app, std::string_view method, const json::Value& params);

}  // namespace brivane::ui::control
