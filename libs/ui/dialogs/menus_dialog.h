#pragma once
// The Menu Customization dialog ("menus"): a search field and, below it, every menu item of the
// menu bar as a check box, ticked while the item shows. A click hides or shows the item at once
// ("window.hideMenuItem"), not at OK, so Cancel keeps it; OK has nothing to send.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// A menu item as the menu table holds it: its menu path and its label, both English.
using MenuItem = std::pair<std::string, std::string>;

// The items listed for `query`: all of them for an empty query, else those whose path or label,
// fully lower-cased, holds the fully lower-cased query (no trimming, no word splitting), in
// their order.
std::vector<MenuItem> filter_menu_items(std::string_view query, std::span<const MenuItem> items);

// The key under which an item is hidden: its path and label joined by "/".
std::string menu_item_key(const MenuItem& item);

// The body.
void menus_dialog(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
