#pragma once
// The menus as data: the menu table, the interface-only commands and the panels (one header
// each), and the items the entry grammar turns them into. Labels stay English in every item;
// they are translated when drawn.
//
// Entry grammar: "-" a separator; ">Title" opens a submenu closed by "<"; "ui:window.panel" and
// "ui:window.brightness" are the dynamic Panels and theme submenus; any other entry is a command,
// "prefix:id", "prefix:id|Label" or "prefix:id|Label|JSON" (the prefix, "cmd" or "ui", only says
// which table answers the id). A label without JSON, or JSON that does not parse, is not used.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/value.h"
#include "ui/menus/menu_table.h"
#include "ui/menus/panels.h"
#include "ui/menus/ui_commands.h"

namespace brivane::ui::menus {

struct Item;

struct Separator {
    bool operator==(const Separator&) const = default;
};
struct Submenu {
    std::string title;
    std::vector<Item> items;
    bool operator==(const Submenu&) const;
};
struct Command {
    std::string label;
    std::string id;
    json::Value args;                         // null when the entry gives none
    std::optional<std::string_view> shortcut;  // the table's default
    bool operator==(const Command&) const = default;
};
struct Item {
    std::variant<Separator, Submenu, Command> value;
    bool operator==(const Item&) const = default;
};

// (menu title, its items), one per menu table row.
using MenuTree = std::vector<std::pair<std::string, std::vector<Item>>>;

// The interface-only command with this id, or null.
const UiCommand* ui_command(std::string_view id);
// The (label, default shortcut) of the interface-only command with this id.
std::optional<std::pair<std::string_view, std::optional<std::string_view>>> ui_label(std::string_view id);
// A command item: label and shortcut from the interface-only table, else the engine's table,
// else the id itself without a shortcut.
Command cmd_item(std::string_view id, json::Value args);
std::vector<Item> parse_entries(std::span<const std::string_view> entries);
// Built anew on every call.
MenuTree menu_tree();
// (menu path, English label) of every command item, depth first; paths join titles with "/".
std::vector<std::pair<std::string, std::string>> all_menu_items();

// The five theme presets of the dynamic submenu: (label, preset name).
inline constexpr std::pair<std::string_view, std::string_view> BRIGHTNESS_ITEMS[] = {
    {"Tamsivo (Dark)", "dark"}, {"Medium Dark", "mediumDark"}, {"Medium Light", "mediumLight"},
    {"Light", "light"},         {"High Contrast", "highContrast"},
};

}  // namespace brivane::ui::menus
