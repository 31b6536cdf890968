#include "ui/control.h"

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "engine/layout.h"
#include "format/base64.h"

namespace brivane::ui::control {

json::Value ok(json::Value value) { return json::Value{{"ok", true}, {"result", std::move(value)}}; }

json::Value err(std::string text) { return json::Value{{"error", std::move(text)}, {"ok", false}}; }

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

std::optional<double> number_param(const json::Value& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

json::Value string_or_null(const json::Value& params, const char* key) {
    auto s = string_param(params, key);
    return s ? json::Value(*s) : json::Value();
}

json::Value command(BrivaneApp& app, const json::Value& params) {
    auto id = string_param(params, "command");
    if (!id) id = string_param(params, "id");
    if (!id) return err("missing `command`");
    json::Value args = json::Value::object();
    if (auto it = params.find("params"); it != params.end() && !it->is_null()) args = *it;
    return wrap(app.run(*id, std::move(args)));
}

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
    if (params.is_object() && params.contains("closePanel")) app.ui_state.openPanel.reset();
    if (auto d = bool_param(params, "dockExpanded")) app.ui_state.dockExpanded = *d;
    return wrap(std::move(last));
}

std::optional<std::uint64_t> page_param(const json::Value& params) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find("page");
    if (it == params.end() || !(it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)))
        return std::nullopt;
    return it->get<std::uint64_t>();
}

json::Value render_page(BrivaneApp& app, const json::Value& params) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return err("no document");
    // Without a canvas there is no page under the view's centre: page 0.
    const std::uint64_t page = page_param(params).value_or(0);
    const double scale = number_param(params, "scale").value_or(1.0);
    const bool bleed = bool_param(params, "bleed").value_or(false);
    if (!app.renderer) app.renderer = std::make_unique<render::Renderer>();
    static const compose::Cache empty_cache;
    const compose::Cache* shared = app.session.cache ? app.session.cache->shared_cache() : nullptr;
    auto image = app.renderer->render_page(*state->doc, shared ? *shared : empty_cache, page, bleed, scale, {});
    if (!image) return err("no such page");
    const std::vector<std::uint8_t> png = image->to_png();
    if (auto path = string_param(params, "path")) {
        if (!app.write_file) return err("no writer");
        if (auto written = app.write_file(*path, png); !written) return err(written.error());
        return ok({{"height", image->height}, {"path", *path}, {"width", image->width}});
    }
    return ok({{"height", image->height}, {"pngBase64", format::base64_encode(png)}, {"width", image->width}});
}

}  // namespace

json::Value inspect(const BrivaneApp& app) {
    const auto& s = app.session;
    json::Value documents = json::Value::array();
    for (const auto& d : s.docs) documents.push_back({{"dirty", d->unsaved()}, {"title", d->title()}});
    json::Value active;
    if (s.active && *s.active < s.docs.size()) active = *s.active;
    const auto finite = [](double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
    return json::Value{
        {"activeDocument", active},
        {"canvasRect", nullptr},
        {"currentPage", nullptr},
        {"dialog", nullptr},
        {"documents", std::move(documents)},
        {"perf", {{"fps", 0.0}, {"frameMs", 0.0}, {"patches", 0}, {"renderMs", 0.0}}},
        {"tool", s.tool ? std::string(s.tool->id()) : std::string("selection")},
        {"ui", nullptr},
        {"view", nullptr},
        {"window", json::Value::array({finite(app.window_width), finite(app.window_height)})},
    };
}

json::Value handle(BrivaneApp& app, std::string_view method, const json::Value& params) {
    if (method == "command" || method == "engine.execute") {
        if (!params.is_object()) return err("missing `command`");
        return command(app, params);
    }
    if (method == "engine.commands") return ok(app.session.commands_value());
    if (method == "ui.render") return render_page(app, params);
    if (method == "ui.inspect") return ok(inspect(app));
    if (method == "document.inspect") return wrap(app.run("document.inspect", json::Value::object()));
    if (method == "app.open") return wrap(app.run("file.open", {{"path", string_or_null(params, "path")}}));
    if (method == "app.save") return wrap(app.run("file.save", {{"path", string_or_null(params, "path")}}));
    if (method == "app.quit") {
        app.quit_requested = true;
        return ok(nullptr);
    }
    if (method == "ui.focus") return ok(nullptr);
    if (method == "ui.resize") {
        app.window_width = number_param(params, "width").value_or(1440);
        app.window_height = number_param(params, "height").value_or(900);
        return ok(nullptr);
    }
    if (method == "ui.set") return set(app, params);
    if (method == "ui.tool.select")
        return wrap(app.run("tool.select", {{"tool", string_param(params, "tool").value_or("")}}));
    return err(fmt::format("unknown method `{}`", method));
}

}  // namespace brivane::ui::control
