#pragma once
// The session side of the canvas tools: the requests the engine queues for the interface, and
// the view settings the interface hands over with every tool call. The operations themselves
// are `Session` members (tooling.cpp).

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/nlohmann.h"
#include "json/value.h"
#include "tools/tool.h"

namespace brivane::engine {

// A request from the engine to the interface, taken by it after each engine call.
struct UiRequest {
    // Open this dialog with these values, replacing the open one.
    struct OpenDialog {
        std::string dialog;
        json::Value values;
    };
    // Change the canvas view ("pan", "powerZoom", "zoomAt", "factor", "at", "spread").
    struct View {
        json::Value request;
    };
    // Let the user choose a file, then run the command with it.
    struct PickFile {
        std::string command;
        json::Value params;
    };
    using Value = std::variant<OpenDialog, View, PickFile>;

    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&> UiRequest(T&& v) : value(std::forward<T>(v)) {}
};

// The canvas view's settings the interface hands over with every tool call. The defaults are
// the fixed view used when there is no view to ask (`Session::wants_text`).
using ViewSettings = tools::ViewSettings;

// The least zoom a tool sees: a smaller one, or one that is not a number, becomes this.
inline constexpr double MIN_TOOL_ZOOM = 1e-6;

}  // namespace brivane::engine
