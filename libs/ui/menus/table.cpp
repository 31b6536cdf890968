/*
 * Turns the flat text entries of the menu table into a tree of separators, submenus and commands.
 * menu_tree runs parse_entries on each menu row; that calls itself for nested submenus and passes
 * ordinary entries to command_entry, which has cmd_item fill in the label and default shortcut.
 * all_menu_items flattens the finished tree again into paths and labels. Nothing is cached, so
 * every call parses the table anew.
 */
#include "ui/menus/table.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"

namespace brivane::ui::menus {

// Defined here and not in the class, because comparing the items needs Item complete, and Item is
// only declared where Submenu is defined.
bool Submenu::operator==(const Submenu&) const = default;

const UiCommand* ui_command(std::string_view id) {
    for (const UiCommand& row : UI_COMMANDS)
        if (row.id == id) return &row;
    return nullptr;
}

// The outer optional is empty for an unknown id, the inner one for a known command that has no
// default shortcut.
std::optional<std::pair<std::string_view, std::optional<std::string_view>>> ui_label(std::string_view id) {
    const UiCommand* row = ui_command(id);
    if (!row) return std::nullopt;
    return std::pair{row->label, row->shortcut};
}

Command cmd_item(std::string_view id, json::Value args) {
    Command item{std::string(id), std::string(id), std::move(args), std::nullopt};
    // The interface table is asked first, so it wins if both tables hold the id. The entry's
    // prefix plays no part.
    if (const UiCommand* row = ui_command(id)) {
        item.label = row->label;
        item.shortcut = row->shortcut;
    } else if (const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id)) {
        item.label = spec->label;
        item.shortcut = spec->shortcut;
    }
    return item;
}

namespace menus_table {

// For "cmd:a.b|Copy|{"n":1}" the body is "a.b|Copy|{"n":1}", the id "a.b", the label "Copy" and
// the args {"n":1}. The first colon of the whole entry ends the prefix, so an entry whose JSON
// holds a colon needs its prefix.
Item command_entry(std::string_view entry) {
    const std::size_t colon = entry.find(':');
    const std::string_view body = colon == std::string_view::npos ? entry : entry.substr(colon + 1);
    const std::size_t bar = body.find('|');
    if (bar == std::string_view::npos) return {cmd_item(body, nullptr)};
    const std::string_view id = body.substr(0, bar);
    const std::string_view rest = body.substr(bar + 1);
    const std::size_t second = rest.find('|');
    if (second != std::string_view::npos) {
        // With exceptions off, bad JSON gives a discarded value, and the entry falls through to
        // the plain command with the table's label. Further bars belong to the JSON.
        json::Value args = json::Value::parse(rest.substr(second + 1), nullptr, false);
        if (!args.is_discarded()) {
            Command item = cmd_item(id, std::move(args));
            item.label = rest.substr(0, second);
            return {std::move(item)};
        }
    }
    return {cmd_item(id, nullptr)};
}

}  // namespace menus_table

std::vector<Item> parse_entries(std::span<const std::string_view> entries) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view entry = entries[i];
        if (entry == "-") {
            items.push_back({Separator{}});
        } else if (entry.starts_with('>')) {
            // The body runs to the matching "<", or to the end when it is missing.
            std::size_t end = i + 1;
            // Nested ">" entries raise the depth, so an inner "<" doesn't close the outer submenu.
            // For {">A", ">B", "x", "<", "<", "y"} end stops at 4, the three entries from 1 to 3
            // are parsed as the body of A, and the loop goes on at "y".
            for (int depth = 1; end < entries.size(); ++end) {
                if (entries[end].starts_with('>')) ++depth;
                else if (entries[end] == "<" && --depth == 0) break;
            }
            items.push_back({Submenu{std::string(entry.substr(1)), parse_entries(entries.subspan(i + 1, end - i - 1))}});
            // Lands on the closing "<", which the loop's ++i then steps over.
            i = end;
        } else if (entry == "ui:window.panel") {
            Submenu panels{"Panels", {}};
            for (const PanelRow& row : PANELS)
                panels.items.push_back({Command{std::string(row.title), "window.panel",
                                                json::Value{{"panel", std::string(row.id)}}, std::nullopt}});
            items.push_back({std::move(panels)});
        } else if (entry == "ui:window.brightness") {
            Submenu themes{"Interface Color Theme", {}};
            for (const auto& [label, name] : BRIGHTNESS_ITEMS)
                themes.items.push_back({Command{std::string(label), "window.brightness",
                                                json::Value{{"brightness", std::string(name)}}, std::nullopt}});
            items.push_back({std::move(themes)});
        } else {
            items.push_back(menus_table::command_entry(entry));
        }
    }
    return items;
}

MenuTree menu_tree() {
    MenuTree tree;
    for (const MenuRow& row : MENUS) tree.emplace_back(std::string(row.title), parse_entries(row.entries));
    return tree;
}

namespace menus_table {

void collect(const std::vector<Item>& items, const std::string& path,
             std::vector<std::pair<std::string, std::string>>& out) {
    for (const Item& item : items) {
        // A separator matches neither branch and is left out. A command in "Export" under "File"
        // gets the path "File/Export".
        if (const auto* sub = std::get_if<Submenu>(&item.value)) collect(sub->items, fmt::format("{}/{}", path, sub->title), out);
        else if (const auto* cmd = std::get_if<Command>(&item.value)) out.emplace_back(path, cmd->label);
    }
}

}  // namespace menus_table

std::vector<std::pair<std::string, std::string>> all_menu_items() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [title, items] : menu_tree()) menus_table::collect(items, title, out);
    return out;
}

}  // namespace brivane::ui::menus
