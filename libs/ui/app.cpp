#include "ui/app.h"

#include <nlohmann/json.hpp>

#include "format/package.h"

namespace brivane::ui {

BrivaneApp::BrivaneApp(engine::Session s) : session(std::move(s)) {
    write_file = [](const std::string& path, std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        if (auto r = format::write_file(path, bytes); !r) return std::unexpected(r.error().message());
        return {};
    };
}

std::expected<json::Value, std::string> BrivaneApp::run(std::string_view id, json::Value args) {
    auto result = session.execute(id, args);
    after_engine();
    if (!result) {
        std::string text = result.error().message();
        status(text);
        return std::unexpected(std::move(text));
    }
    return std::move(*result);
}

void BrivaneApp::after_engine() {
    // Dialogs, views and pickers need the window: headless, the requests are taken and dropped.
    session.ui_requests.clear();
}

}  // namespace brivane::ui
