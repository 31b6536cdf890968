#pragma once
// The small general dialogs: Ruby ("ruby"), Go to Page ("goToPage"), New Workspace
// ("newWorkspace"), and the confirmation of Color Settings ("colorSettings"). OK reads the
// fields back and runs one command; a failure puts the dialog back with its error in "status"
// and in the status text (`kept_on_failure`), so that a page name typed wrong can be mended.

#include <string>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The page text Go to Page resolves: a string as typed, any other value as its JSON text, "1"
// when the field is absent.
std::string page_text(const Dialog& dialog);

// The commands' parameters.
json::Value ruby_args(const Dialog& dialog);           // "type.ruby"
json::Value new_workspace_args(const Dialog& dialog);  // "window.newWorkspace"
json::Value color_settings_args(const Dialog& dialog);  // "color.settings"

Confirmed confirm_ruby(BrivaneApp& app, const Dialog& dialog);
// Runs "view.goToPage" with the page text; a text that names no page is an error
// (`no page "{}"`) and moves nothing.
Confirmed confirm_go_to_page(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_new_workspace(BrivaneApp& app, const Dialog& dialog);
// After the engine took the settings: they are kept in the interface state (so that the next
// start applies them) and every visible page is rendered again with them.
Confirmed confirm_color_settings(BrivaneApp& app, const Dialog& dialog);

// The bodies.
void ruby(BrivaneApp& app, Dialog& dialog);
void go_to_page(BrivaneApp& app, Dialog& dialog);
void new_workspace(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
