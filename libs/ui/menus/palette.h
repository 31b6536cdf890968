#pragma once
// The Quick Apply palette: a modal search over the active document's styles, the engine
// commands that have a menu place or a default shortcut, and every interface command. Open
// while the interface state holds a palette query.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::menus {

// One row: what it shows and what choosing it runs.
struct QuickItem {
    std::string label;
    std::string id;
    json::Value args;
    std::optional<std::string> shortcut;  // the table's default
    std::string kind;                     // "Paragraph Style" …; empty for commands
};

// The first 14 matches, in a fixed order: styles (only for a non-empty query; none whose name
// begins with "["), engine commands with a menu place or shortcut, interface commands. The query
// matches a lowered label, failing that a lowered id.
std::vector<QuickItem> quick_apply_items(const engine::Session& session, std::string_view query);

// The most rows the palette lists.
inline constexpr std::size_t QUICK_APPLY_MAX = 14;

// Draws the palette while it is open, and runs the chosen row: a click, or Enter for the
// first; Escape closes it.
void palette(BrivaneApp& app);

}  // namespace brivane::ui::menus
