#pragma once
// The Keyboard Shortcuts dialog's body: search every command, see each one's effective shortcut,
// record a new one by pressing it (Escape cancels, Backspace alone clears), bring back its
// default, reset them all. It changes shortcuts only through "window.setShortcut" and
// "window.resetShortcuts". Its state is the dialog's fields "query", "recording" and "message".

#include <string>
#include <string_view>
#include <vector>

#include "ui/input.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::menus {

struct ShortcutRow {
    std::string id;
    std::string label;  // English
    std::string path;   // the engine command's menu path joined with " › "; empty for others
    bool operator==(const ShortcutRow&) const = default;
};

// The engine commands with a shortcut or a menu place, then every interface command, those whose
// lowered English label or id holds the lowered query, stably sorted by English label.
std::vector<ShortcutRow> shortcut_rows(std::string_view query);

// What one key press does while `recording` holds an id: runs "window.setShortcut" (unless it
// is Escape) and sets "message"; "recording" becomes empty.
void record_key(BrivaneApp& app, Dialog& dialog, const input::KeyEvent& key);

}  // namespace brivane::ui::menus

namespace brivane::ui::dialogs {
// The dialog's body, drawn every frame while it is open.
void keyboard_shortcuts(BrivaneApp& app, Dialog& dialog);
}  // namespace brivane::ui::dialogs
