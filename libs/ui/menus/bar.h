#pragma once
// The in-window menu bar, the items of one menu, the canvas's right-click menu, and what every
// item needs: whether it is enabled, its check mark, and `activate`, the one operation by which
// a menu item, a shortcut, automation or the tools panel runs an id with its arguments.

#include <cstdint>
#include <expected>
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

struct Item;

// The check mark of an item: a toggle off or on, or no mark at all.
enum class Check : std::uint8_t { Unchecked = 0, Checked = 1, None = 2 };

// Whether the id can run now: `actions::unavailable` refuses nothing, and Edit Original and Edit
// With have a placed graphic selected; an unknown id always.
bool menu_enabled(const engine::Session& session, std::string_view id);
// Whether the active document's selection holds a placed graphic, also inside a group.
bool selected_graphic(const engine::Session& session);
Check checked(const BrivaneApp& app, std::string_view id, const json::Value& args);
// Without a document, the reason `id` cannot run then (`actions::unavailable`), shown in the
// status bar; nothing with a document, where the command's own checks answer as it runs.
std::optional<std::string> refused_without_document(BrivaneApp& app, std::string_view id);
// Runs an item, unless `refused_without_document` refuses it: with arguments through the app's
// road; without, the clipboard items with the clipboard, the dialogs that stand in for some
// commands, the generic command form for an engine command that needs parameters, and
// otherwise the id with an empty object. Failures reach the status text.
void activate(BrivaneApp& app, std::string_view id, const json::Value& args);
// Whether `activate` without arguments opens the engine command's generic form for `id`.
bool opens_form(std::string_view id);

// The menu bar, one menu per menu table row, at the cursor of the current window.
void menu_bar(BrivaneApp& app);
// Draws the items of one open menu; `path` is their menu path ("Edit", "Type/Insert Special
// Character"). Returns how many items it hid.
std::size_t menu_items(BrivaneApp& app, const std::vector<Item>& items, const std::string& path);
// The body of the canvas's right-click menu: cut, copy, paste (and paste without formatting
// while text is edited), then the Object menu.
void object_context_menu(BrivaneApp& app);

}  // namespace brivane::ui::menus
