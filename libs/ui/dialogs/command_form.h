#pragma once
// The generic command form: any engine command whose parameters need typing, run from a menu
// without a dialog of its own. Its dialog id is "cmd:" followed by the command id; the form is
// read every frame from the command's one-line parameter text ("{latex, size?: points (12), x?}"),
// one labelled widget per parameter, and OK runs the command with what was typed. A failed run
// opens the form again with the engine's message in "status" and every typed value kept.

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// One parameter of a form.
struct CommandField {
    std::string name;                  // the parameter's key, and the key of its dialog field
    std::vector<std::string> choices;  // the alternatives "a|b|c" of its hint; empty otherwise
    std::string hint;                  // the rest of its entry, shown as placeholder text
    bool optional = false;             // written with a trailing "?"
    bool is_bool = false;              // a yes/no parameter (then without choices)
    bool operator==(const CommandField&) const = default;
};

// The parameters of a parameter text, in its order, each name once (the first wins): the first
// braced group (to its closing bracket, or to the end when it is not closed), split at the
// commas outside brackets; an entry whose name is not an identifier is dropped. Never fails.
std::vector<CommandField> command_fields(std::string_view signature);

// A parameter name as a label: the first character raised, every later capital written as a
// space and its small letter ("caseSensitive" gives "Case sensitive").
std::string humanize(std::string_view name);

// The parameters OK sends for the form's fields: a boolean as it is; a text trimmed, left out
// when empty, sent as the JSON value it reads as (a number, true, null, an array, an object) or
// else as the text itself, quotes included; anything else left out.
json::Value command_args(const Dialog& dialog);

// The body of every "cmd:" dialog.
void command_form(BrivaneApp& app, Dialog& dialog);

// Runs the command with `command_args`; on failure the form is put back with "status".
Confirmed confirm_command_form(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::dialogs
