#pragma once
// The OK step of every dialog: the dialog is taken out of the app object (so it closes), its
// fields are read back into the parameters of the command its id names, and the command runs
// through `BrivaneApp::run`, whose engine errors become the status text. Ids match exactly.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

using Confirmed = std::expected<json::Value, std::string>;

// Confirms the open dialog: the command's result or error; "no dialog open" when none is open,
// "unknown dialog {}" for an id without a confirmation (the dialog is closed all the same).
Confirmed confirm(BrivaneApp& app);

// Whether the id has a confirmation of its own: one of the dialogs' ids or "cmd:" followed by a
// command id. Dialogs without one only close on OK.
bool has_confirmation(std::string_view id);

// The interface-only actions that open dialogs: "app.newDocumentDialog" and
// "app.footnoteOptionsDialog" (this one only with an active document); none for other ids.
std::optional<Confirmed> open_action(BrivaneApp& app, std::string_view id);

}  // namespace brivane::ui::dialogs
