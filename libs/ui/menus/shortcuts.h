#pragma once
// Keyboard shortcuts. A shortcut is stored as text: modifier words joined by "+" with a key name
// ("Cmd+Shift+S"); the defaults come from the two command tables, and the user's overrides per
// command id live in the interface state ("" for none). On this host Ctrl is the command key,
// for real and synthetic input alike, so menus show "Cmd" as "Ctrl" (`shortcut_label`), while
// the stored text keeps "Cmd".

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/input.h"
#include "ui/kit/input.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::menus {

struct Shortcut {
    input::Key key = input::Key::A;
    bool command = false;
    bool alt = false;
    bool shift = false;
    bool ctrl = false;  // the Control key apart from the command key; plays no part in matching
    bool operator==(const Shortcut&) const = default;
};

// Modifier words in any order ("Cmd", "Alt", "Shift", "Ctrl", case-sensitive) and one key: a
// written key name, a toolkit key name, "Return", or one of ' , - . ; = [ \ ]. A later key
// replaces an earlier one; none without a key.
std::optional<Shortcut> parse_shortcut(std::string_view text);
// The written form: "Cmd+", "Alt+", "Shift+" as held, then the key's written name; the Control
// key is never written.
std::string shortcut_string(const input::Modifiers& modifiers, input::Key key);
// The key's written name: "A", "0", "F5", "Left", "Equals", "Comma" ...
std::string_view written_key_name(input::Key key);
// The symbol form: ⌃ ⌥ ⇧ ⌘ for the modifiers present, then the key part unchanged ("⇧⌘S").
std::string shortcut_text(std::string_view text);
// What a person is shown of a shortcut on this host, in the interface `language` (empty:
// English): "Ctrl+Alt+Shift+S" for "Cmd+Alt+Shift+S", and in French "Ctrl+Alt+Maj+S" (the name
// printed on French keyboards); the key part unchanged. Menus, the palette, the shortcuts dialog
// and the tools' tooltips and flyouts all show this form; the stored text keeps "Shift".
std::string shortcut_label(std::string_view text, std::string_view language);
// The Shift key's name in the interface `language`: "Shift", in French "Maj".
std::string_view shift_key_name(std::string_view language);

// The effective shortcut of an id: its override (none when empty), else the engine table's
// default, else the interface table's.
std::optional<std::string> shortcut_of(const BrivaneApp& app, std::string_view id);
// (id, shortcut) for every interface command, then every engine command, that has one.
std::vector<std::pair<std::string, std::string>> effective_shortcuts(const BrivaneApp& app);
// The other ids whose effective text equals this id's exactly, in list order; none when the id
// has no shortcut.
std::vector<std::string> shortcut_conflicts(const BrivaneApp& app, std::string_view id);

// Whether the interface holds the keyboard: a text field has the focus, a popup (a menu, a
// picker's list), a dialog, the About window or the palette is open, or a picker runs.
bool interface_holds_keys(const BrivaneApp& app);
// Decides and records (`kit::route_keys`) who takes this frame's keys: the one decision that the
// shortcuts, the canvas and the text fields follow for the whole frame, whatever the order in
// which they read input. The frame logic calls it before anything else reads the frame's keys.
// Escape closes the uppermost popup or the tools panel's flyout first, and nothing else sees it.
kit::KeyRoute route_keys(BrivaneApp& app);

// The frame's key presses turned into activations and tool changes (nothing while the
// interface holds the keyboard).
void shortcuts(BrivaneApp& app, std::span<const input::Event> events);

}  // namespace brivane::ui::menus
