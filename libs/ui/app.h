#pragma once
// The app object: the engine session, the interface state, the status text, and the one road
// by which every interface action reaches the engine. Headless for now: nothing here draws.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/session.h"
#include "json/value.h"
#include "render/renderer.h"

namespace brivane::ui {

// The persisted interface settings used so far, at their defaults.
struct UiState {
    bool frameEdges = true;
    bool rulers = true;
    bool guides = true;
    bool baselineGrid = false;
    bool textThreads = false;
    bool controlBar = false;
    std::optional<std::string> openPanel;
    bool dockExpanded = true;
};

class BrivaneApp {
public:
    explicit BrivaneApp(engine::Session session);

    engine::Session session;
    UiState ui_state;
    std::string status_text;
    bool quit_requested = false;  // "app.quit": the loop ends after this frame
    double window_width = 1440;   // nominal window size while there is no window
    double window_height = 900;
    // The page renderer of "ui.render", made on first use.
    std::unique_ptr<render::Renderer> renderer;
    // The host's file writer (replaces the file whole); none: "ui.render" cannot write.
    std::function<std::expected<void, std::string>(const std::string& path, std::span<const std::uint8_t> bytes)>
        write_file;

    // The one road to the engine: interface-only actions first (none yet), then the engine.
    // An engine error becomes the status text and the error result.
    std::expected<json::Value, std::string> run(std::string_view id, json::Value args);
    // Carries out the interface requests the engine queued.
    void after_engine();
    void status(std::string text) { status_text = std::move(text); }
};

}  // namespace brivane::ui
