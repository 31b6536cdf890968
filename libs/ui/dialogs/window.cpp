#include "ui/dialogs/window.h"

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/dialogs/color.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/document.h"
#include "ui/dialogs/export_pdf.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/find.h"
#include "ui/dialogs/fitting.h"
#include "ui/dialogs/footnotes.h"
#include "ui/dialogs/general.h"
#include "ui/dialogs/index.h"
#include "ui/dialogs/menus_dialog.h"
#include "ui/dialogs/objects.h"
#include "ui/dialogs/print.h"
#include "ui/dialogs/spelling.h"
#include "ui/dialogs/variables.h"
#include "ui/dialogs/dictionary.h"
#include "ui/dialogs/fonts.h"
#include "ui/dialogs/place.h"
#include "ui/dialogs/xref.h"
#include "ui/dialogs/preferences/app_sections.h"
#include "ui/dialogs/pso/frame.h"
#include "ui/i18n.h"
#include "ui/kit/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/menus/shortcuts_dialog.h"
#include "ui/modals.h"
#include "ui/panels/styles.h"
#include "ui/panels/swatches/swatches.h"
#include "ui/quendrel/bleed.h"
#include "ui/quendrel/folded.h"
#include "ui/quendrel/import.h"
#include "ui/quendrel/template.h"
#include "ui/quendrel/toc.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::dialogs {

namespace dialogs_window {

constexpr std::pair<std::string_view, std::string_view> TITLES[] = {
    {"ruby", "Ruby"},
    {"menus", "Menu Customization"},
    {"print", "Print"},
    {"exportPdf", "Export PDF"},
    {"qdToc", "Table of Contents"},
    {"qrCode", "Generate QR Code"},
    {"qdBleed", "Bleed and Printer Template"},
    {"goToPage", "Go to Page"},
    {"findFont", "Find/Replace Font"},
    {"frameSize", "Rectangle"},
    {"pdfImport", "Place PDF"},
    {"findChange", "Find/Change"},
    {"insertXref", "New Cross-Reference"},
    {"qdTemplate", "New from Template"},
    {"newDocument", "New Document"},
    {"insertTable", "Create Table"},
    {"preferences", "Preferences"},
    {"colorPicker", "Color Picker"},
    {"newWorkspace", "New Workspace"},
    {"newSwatch", "New Color Swatch"},
    {"deleteSwatch", "Delete Swatch"},
    {"deleteParagraphStyle", "Delete Paragraph Style"},
    {"layerOptions", "Object Layer Options"},
    {"documentSetup", "Document Setup"},
    {"importOptions", "Import Options"},
    {"colorSettings", "Color Settings"},
    {"qdBleedReport", "Bleed Check"},
    {"userDictionary", "User Dictionary"},
    {"checkSpelling", "Check Spelling"},
    {"indexReference", "New Page Reference"},
    {"generateIndex", "Generate Index"},
    {"defineVariable", "Define Text Variable"},
    {"fittingOptions", "Frame Fitting Options"},
    {"qdImportImages", "Import Images (One Page per Image)"},
    {"footnoteOptions", "Footnote Options"},
    {"polygonSettings", "Polygon Settings"},
    {"textFrameOptions", "Text Frame Options"},
    {"keyboardShortcuts", "Keyboard Shortcuts"},
    {"paragraphStyleOptions", "Paragraph Style Options"},
};

// The bodies built so far, by id; every other id draws only its title and buttons.
using Body = void (*)(BrivaneApp&, Dialog&);
constexpr std::pair<std::string_view, Body> BODIES[] = {
    {"ruby", &ruby},
    {"goToPage", &go_to_page},
    {"qrCode", &qr_code},
    {"newWorkspace", &new_workspace},
    {"frameSize", &frame_size},
    {"polygonSettings", &polygon_settings},
    {"insertTable", &insert_table},
    {"textFrameOptions", &text_frame_options},
    {"menus", &menus_dialog},
    {"print", &print_dialog},
    {"exportPdf", &export_pdf_dialog},
    {"findChange", &find_change},
    {"newDocument", &new_document},
    {"documentSetup", &document_setup},
    {"footnoteOptions", &footnote_options},
    {"preferences", &preferences},
    {"paragraphStyleOptions", &paragraph_style_options},
    {"keyboardShortcuts", &keyboard_shortcuts},
    {"qdToc", &quendrel::toc_body},
    {"qdBleed", &quendrel::bleed_body},
    {"qdBleedReport", &quendrel::bleed_report_body},
    {"qdImportImages", &quendrel::import_body},
    {"qdFolded", &quendrel::folded_body},
    {"qdTemplate", &quendrel::template_body},
    {"insertXref", &insert_xref},
    {"findFont", &find_font},
    {"userDictionary", &user_dictionary},
    {"checkSpelling", &check_spelling},
    {"indexReference", &index_reference},
    {"generateIndex", &generate_index},
    {"defineVariable", &define_variable},
    {"pdfImport", &pdf_import},
    {"importOptions", &import_options},
    {"fittingOptions", &fitting_options},
    {"colorSettings", &color_settings},
    {"layerOptions", &layer_options},
    {"colorPicker", &color_picker},
    {"newSwatch", &panels::swatches::new_swatch_body},
    {"deleteSwatch", &panels::swatches::delete_swatch_body},
    {"deleteParagraphStyle", &panels::styles::delete_style_body},
};

// Whether the dialog `id` is drawn for the first time: no dialog, or another one, was drawn in
// the frame before.
bool opening(std::string_view id) {
    static const void* context = nullptr;
    static int frame = -1;
    static std::string last;
    static bool answer = false;
    const void* now_context = ImGui::GetCurrentContext();
    const int now = ImGui::GetFrameCount();
    if (context == now_context && frame == now && last == id) return answer;  // asked again this frame
    answer = context != now_context || frame + 1 != now || last != id;
    context = now_context;
    frame = now;
    last = std::string(id);
    return answer;
}

// Whether a key was pressed this frame.
bool pressed(input::Key key) { return kit::key_pressed(key); }

// Pressing a button sets the result; so do Enter (unless a multi-line field has the keyboard
// focus: there it starts a new line) and Escape. Cancel is decided last, so that it wins.
void button_row(Result& result, bool keys) {
    const theme::Tokens tokens = theme::current();
    const std::string ok = kit::shown_text("  OK  ");
    const std::string cancel = kit::shown_text("Cancel");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float ok_w = ImGui::CalcTextSize(ok.c_str()).x + 2 * style.FramePadding.x;
    const float cancel_w = ImGui::CalcTextSize(cancel.c_str()).x + 2 * style.FramePadding.x;
    // Laid out from the right edge: OK at the end, Cancel to its left.
    const float right = ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x, MIN_WIDTH);
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ok_w - style.ItemSpacing.x - cancel_w));
    // The buttons take pointer clicks; the keys follow the window's own rules below, whichever
    // button has the keyboard focus.
    const kit::Response cancel_button = kit::button("Cancel");
    const bool cancel_clicked = cancel_button.clicked && !cancel_button.key_activated;
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, kit::straight(tokens.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
    const kit::Response ok_button = kit::button("  OK  ");
    const bool ok_clicked = ok_button.clicked && !ok_button.key_activated;
    ImGui::PopStyleColor(2);
    if (ok_clicked || (keys && pressed(input::Key::Enter) && !kit::multiline_text_focused())) result = Result::Ok;
    if (cancel_clicked || (keys && pressed(input::Key::Escape))) result = Result::Cancel;
}

}  // namespace dialogs_window

std::string title(const Dialog& dialog) {
    const std::string_view id = dialog.id;
    if (id == "qdFolded") {
        auto it = dialog.fields.find("test");
        const bool test = it != dialog.fields.end() && it->second.is_boolean() && it->second.get<bool>();
        return test ? "Folded Notebook Test Print" : "Export Folded Notebook PDF";
    }
    for (const auto& [key, text] : dialogs_window::TITLES)
        if (key == id) return std::string(text);
    if (id.starts_with("cmd:"))
        if (const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id.substr(4))) {
            std::string_view label = spec->label;
            while (label.ends_with("\u2026")) label.remove_suffix(std::string_view("\u2026").size());
            return std::string(label);
        }
    return "Dialog";
}

float max_width(std::string_view id) { return id == "qdTemplate" ? 900 : 640; }

void show_body(BrivaneApp& app, Dialog& dialog, std::string_view title_text, Result& result) {
    // Keys go to a body that records them (a shortcut being recorded) rather than to the buttons,
    // and to the About window while it is open above the dialog.
    const std::string_view upper = modals(app).top();
    const bool keys = !(dialog.id == "keyboardShortcuts" && !dialog.s("recording").empty()) &&
                      (upper.empty() || upper == DIALOG_MODAL);
    ImGui::BeginGroup();
    // At least the least width; text wraps before the greatest.
    ImGui::Dummy(ImVec2(MIN_WIDTH, 0));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + max_width(dialog.id));
    heading(title_text, 16);
    ImGui::Dummy(ImVec2(0, 10));
    // A dialog opening with one text field opens with it focused and its text selected.
    OpeningFocus& opening = opening_focus();
    opening = {dialogs_window::opening(dialog.id), 0, 0};
    for (const auto& [id, body] : dialogs_window::BODIES)
        if (id == dialog.id) body(app, dialog);
    if (opening.opening && opening.fields > 1 && kit::text_focus().id == opening.first) kit::clear_text_focus();
    opening = {};
    // Every "cmd:" id is a command's generic form.
    if (dialog.id.starts_with("cmd:")) command_form(app, dialog);
    ImGui::Dummy(ImVec2(0, 12));
    dialogs_window::button_row(result, keys);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
}

void show(BrivaneApp& app) {
    app.note("dialogs::show");
    if (!app.ui_state.open_dialog) return;
    Dialog working = *app.ui_state.open_dialog;
    const Dialog before = working;
    Result result = Result::None;
    const std::string english_title = title(working);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The dialog's modal, which a click on its backdrop leaves open; each dialog in a window of
    // its own size.
    (void)kit::show_modal(
        modals(app), DIALOG_MODAL, {0, 0, display.x, display.y}, kit::Rgba{0, 0, 0, 100},
        [&] { show_body(app, working, english_title, result); }, working.id);
    // A refusal said in the dialog goes once one of its fields takes a value.
    if (working.refusal_shown)
        for (const auto& [key, value] : working.fields)
            if (key != "status" && (!before.fields.contains(key) || before.fields.at(key) != value)) {
                working.fields.erase("status");
                working.refusal_shown = false;
                break;
            }
    // A true "confirm" presses OK; any other value is only dropped.
    if (auto it = working.fields.find("confirm"); it != working.fields.end()) {
        if (it->second.is_boolean() && it->second.get<bool>()) result = Result::Ok;
        working.fields.erase(it);
    }
    // Return in a number field that refused what was typed keeps the dialog open, with the
    // reason in the status bar, rather than confirming the values the field reverted to.
    if (result == Result::Ok && widgets::num::refusal_pending()) result = Result::None;
    const std::string id = working.id;
    app.ui_state.open_dialog = std::move(working);
    if (result == Result::None) return;
    kit::clear_text_focus();
    if (result == Result::Cancel) {
        app.ui_state.open_dialog.reset();
        return;
    }
    // An engine error is already the status text; any other error of a confirmation (a page
    // not found) becomes it too rather than going unseen. A dialog without a confirmation only
    // closes.
    const std::uint64_t said = app.status_serial;
    Confirmed confirmed = confirm(app);
    if (!confirmed && has_confirmation(id) && app.status_serial == said) app.refuse(confirmed.error());
}

void open_print(BrivaneApp& app) {
    auto answer = app.session.execute("file.printers", json::Value::object());
    json::Value printers;
    std::string printer;
    if (answer && answer->is_object()) {
        if (auto it = answer->find("printers"); it != answer->end()) printers = *it;
        if (auto it = answer->find("default"); it != answer->end() && it->is_string()) printer = it->get<std::string>();
        else if (printers.is_array() && !printers.empty() && printers[0].is_string())
            printer = printers[0].get<std::string>();
    }
    app.ui_state.open_dialog = Dialog::new_("print", {{"printers", std::move(printers)},
                                                      {"printer", printer},
                                                      {"copies", 1},
                                                      {"range", "all"},
                                                      {"pages", "1"},
                                                      {"spreads", false},
                                                      {"marks", false},
                                                      {"bleed", false}});
}

}  // namespace brivane::ui::dialogs
