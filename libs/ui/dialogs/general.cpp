/*
 * Holds several small dialogs whose fields map almost directly to one command each: ruby text,
 * page jump, new workspace and colour settings. The parameters are built from the dialog's fields,
 * the command is run, and the outcome goes through `kept_on_failure`; colour settings do more on
 * success, refreshing the interface's own copy.
 */
#include "ui/dialogs/general.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "color/cms.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"

namespace brivane::ui::dialogs {

// Only an absent field defaults to "1"; one the user has emptied is sent as empty text. The page
// stays text and is not parsed here.
std::string page_text(const Dialog& dialog) {
    return dialog.fields.contains("page") ? dialog.s("page") : std::string("1");
}

json::Value ruby_args(const Dialog& dialog) { return {{"text", dialog.s("text")}}; }

json::Value new_workspace_args(const Dialog& dialog) { return {{"name", dialog.s("name")}}; }

json::Value color_settings_args(const Dialog& dialog) {
    return {{"rgb", dialog.s("rgb")}, {"cmyk", dialog.s("cmyk")}, {"intent", dialog.s("intent")}, {"bpc", dialog.b("bpc")}};
}

Confirmed confirm_ruby(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("type.ruby", ruby_args(dialog)));
}

Confirmed confirm_go_to_page(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("view.goToPage", {{"page", page_text(dialog)}}));
}

Confirmed confirm_new_workspace(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("window.newWorkspace", new_workspace_args(dialog)));
}

Confirmed confirm_color_settings(BrivaneApp& app, const Dialog& dialog) {
    Confirmed result = app.run("color.settings", color_settings_args(dialog));
    // Failure leaves early, so the interface's copy of the settings is not touched and no redraw
    // is asked for.
    if (!result) return kept_on_failure(app, dialog, std::move(result));
    // Taken from the colour module after the command has succeeded, not from the dialog's fields,
    // so the copy holds the settings actually in force. It is updated before the redraw is
    // requested.
    app.ui_state.colorSettings = color::cms::active_settings();
    actions::redraw(app);
    return result;
}

// ---- bodies

void ruby(BrivaneApp&, Dialog& dialog) {
    label("Ruby:");
    ImGui::SameLine();
    text_field(dialog, "text", 200);
    note("Set over the selected text; empty removes it.", 11);
    status_line(dialog);
}

void go_to_page(BrivaneApp&, Dialog& dialog) {
    label("Page");
    ImGui::SameLine();
    text_field(dialog, "page", 80);
    status_line(dialog);
}

void new_workspace(BrivaneApp&, Dialog& dialog) {
    label("Name:");
    ImGui::SameLine();
    text_field(dialog, "name", 220);
    note("Saves which bars show and where the panels are.", 10.5f);
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
