#include "ui/dialogs/confirm.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "json/utf8.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/dialogs/color.h"
#include "ui/dialogs/command_form.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/document.h"
#include "ui/dialogs/export_pdf.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/find.h"
#include "ui/dialogs/fitting.h"
#include "ui/dialogs/footnotes.h"
#include "ui/dialogs/general.h"
#include "ui/dialogs/index.h"
#include "ui/dialogs/variables.h"
#include "ui/dialogs/window.h"
#include "ui/dialogs/objects.h"
#include "ui/dialogs/print.h"
#include "ui/dialogs/fonts.h"
#include "ui/dialogs/place.h"
#include "ui/dialogs/xref.h"
#include "ui/i18n.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/dialogs/preferences/confirm.h"
#include "ui/dialogs/pso/confirm.h"
#include "ui/panels/styles.h"
#include "ui/panels/swatches/swatches.h"
#include "ui/quendrel/bleed.h"
#include "ui/quendrel/folded.h"
#include "ui/quendrel/import.h"
#include "ui/quendrel/template.h"
#include "ui/quendrel/toc.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_confirm {

using Branch = Confirmed (*)(BrivaneApp&, const Dialog&);

Confirmed nothing(BrivaneApp&, const Dialog&) { return json::Value(); }

// How many of the keys of `was` and `now` (maps of texts, or lists of texts taken as keys) differ:
// added, removed or changed.
std::size_t changes(const json::Value& was, const json::Value& now) {
    std::map<std::string, json::Value> a, b;
    const auto read = [](const json::Value& v, std::map<std::string, json::Value>& out) {
        if (v.is_object())
            for (const auto& [k, x] : v.items()) out[k] = x;
        else if (v.is_array())
            for (const json::Value& x : v)
                if (x.is_string()) out[x.get<std::string>()] = true;
    };
    read(was, a);
    read(now, b);
    std::size_t n = 0;
    for (const auto& [k, v] : a) n += !b.contains(k) || b.at(k) != v;
    for (const auto& [k, v] : b) n += !a.contains(k);
    return n;
}

// The Keyboard Shortcuts and Menu Customization dialogs change as they are clicked; OK says how
// much changed since they opened, or that nothing did.
Confirmed told_changes(BrivaneApp& app, const Dialog& d, const json::Value& now, std::string_view one,
                       std::string_view many) {
    const std::string_view lang = app.ui_state.language;
    const auto was = d.fields.find("was");
    const std::size_t n = changes(was == d.fields.end() ? json::Value() : was->second, now);
    if (n == 0) app.status(i18n::fill(lang, "{}: nothing changed", i18n::tr(lang, title(d))));
    else if (n == 1) app.status(std::string(i18n::tr(lang, one)));
    else app.status(i18n::fill(lang, many, n));
    return json::Value();
}

Confirmed confirm_shortcuts(BrivaneApp& app, const Dialog& d) {
    return told_changes(app, d, app.ui_state.shortcuts, "1 shortcut changed", "{} shortcuts changed");
}

Confirmed confirm_menus(BrivaneApp& app, const Dialog& d) {
    return told_changes(app, d, app.ui_state.hiddenMenuItems, "1 menu item hidden or shown again",
                        "{} menu items hidden or shown again");
}

// Every id with a confirmation, matched exactly. A row without a branch belongs to a dialog
// whose confirmation is not built yet: its OK closes it with an error saying so.
struct Row {
    std::string_view id;
    Branch branch;
};
constexpr Row ROWS[] = {
    {"ruby", &confirm_ruby},
    {"goToPage", &confirm_go_to_page},
    {"findFont", &confirm_find_font},
    {"findChange", &confirm_find_change},
    {"insertXref", &confirm_insert_xref},
    {"insertTable", &confirm_insert_table},
    {"frameSize", &confirm_frame_size},
    {"qrCode", &confirm_qr_code},
    {"polygonSettings", &confirm_polygon_settings},
    {"textFrameOptions", &confirm_text_frame_options},
    {"fittingOptions", &confirm_fitting_options},
    {"layerOptions", &confirm_layer_options},
    {"pdfImport", &confirm_pdf_import},
    {"importOptions", &confirm_import_options},
    {"colorPicker", &confirm_color_picker},
    {"colorSettings", &confirm_color_settings},
    {"print", &confirm_print},
    {"exportPdf", &confirm_export_pdf},
    {"newWorkspace", &confirm_new_workspace},
    {"newSwatch", &panels::swatches::confirm_new_swatch},
    {"deleteSwatch", &panels::swatches::confirm_delete_swatch},
    {"deleteParagraphStyle", &panels::styles::confirm_delete_style},
    {"paragraphStyleOptions", &confirm_paragraph_style_options},
    {"preferences", &confirm_preferences},
    {"documentSetup", &confirm_document_setup},
    {"newDocument", &confirm_new_document},
    {"footnoteOptions", &confirm_footnotes},
    {"qdToc", &quendrel::toc_confirm},
    {"qdBleed", &quendrel::bleed_confirm},
    {"qdFolded", &quendrel::folded_confirm},
    {"qdTemplate", &quendrel::template_confirm},
    {"qdImportImages", &quendrel::import_confirm},
    {"qdBleedReport", &nothing},
    {"indexReference", &confirm_index_reference},
    {"generateIndex", &confirm_generate_index},
    {"defineVariable", &confirm_define_variable},
    {"keyboardShortcuts", &confirm_shortcuts},
    {"menus", &confirm_menus},
};

// A number field OK cannot take: its key and why, the field named by its label.
struct Refused {
    std::string key;
    std::string why;
};

// The first number field whose text its rule refuses; none when every one reads or is blank.
std::optional<Refused> refused_number(const Dialog& dialog) {
    for (const auto& [key, number] : dialog.numbers)
        if (auto why = number_refusal(dialog, key)) return Refused{key, std::move(*why)};
    return std::nullopt;
}

const Row* row(std::string_view id) {
    for (const Row& r : ROWS)
        if (r.id == id) return &r;
    return nullptr;
}

}  // namespace dialogs_confirm

void generated_status(BrivaneApp& app, const json::Value& answer, const GeneratedWords& words) {
    const std::string_view lang = app.ui_state.language;
    const json::Value* entries = answer.is_object() ? actions::member(answer, "entries") : nullptr;
    const std::uint64_t count = entries && entries->is_number_unsigned() ? entries->get<std::uint64_t>() : 0;
    const json::Value* page = answer.is_object() ? actions::member(answer, "page") : nullptr;
    if (page && page->is_string())
        app.status(count == 1 ? i18n::fill(lang, words.on_page_one, page->get<std::string>())
                              : i18n::fill(lang, words.on_page_many, page->get<std::string>(), count));
    else
        app.status(count == 1 ? std::string(i18n::tr(lang, words.one)) : i18n::fill(lang, words.many, count));
}

Confirmed kept_on_failure(BrivaneApp& app, const Dialog& dialog, Confirmed result) {
    if (result) return result;
    // A failure the road already told (an engine reason translated, a cancelled pick) stays as it
    // told it: told again from its English text it would lose its translation.
    const UiState& ui = app.ui_state;
    const bool told = (ui.status_kind == StatusKind::Refusal && app.refused_raw == result.error()) ||
                      (ui.status_kind == StatusKind::Cancel && ui.status_text == engine::as_sentence(result.error()));
    if (!told) app.refuse(result.error());
    if (!app.ui_state.open_dialog) {
        Dialog kept = dialog;
        // As the status bar tells it: a sentence, no command names.
        kept.fields.insert_or_assign("status", app.ui_state.status_text);
        kept.refusal_shown = true;
        app.ui_state.open_dialog = std::move(kept);
    }
    return result;
}

Confirmed kept_on_failure(BrivaneApp& app, const Dialog& dialog, const engine::Said& why) {
    app.refuse(why);
    return kept_on_failure(app, dialog, std::unexpected(why.text()));
}

std::optional<std::string> number_refusal(const Dialog& dialog, std::string_view key) {
    const auto number = dialog.numbers.find(key);
    const auto it = dialog.fields.find(key);
    if (number == dialog.numbers.end()) return std::nullopt;
    // A field that must hold a value is never left to a default: the person sees what is made.
    const bool blank = it != dialog.fields.end() && it->second.is_string() &&
                       json::utf8::is_blank(it->second.get_ref<const std::string&>());
    if (blank && number->second.required)
        return field_refusal(number->second.label, i18n::tr(i18n::hook_language(), "a value is needed"));
    if (it == dialog.fields.end() || !it->second.is_string()) return std::nullopt;
    // Read as leaving the field reads it (a dialog's rule refuses, never clamps).
    const auto taken = number->second.rule.commit(it->second.get_ref<const std::string&>(), std::nullopt);
    if (taken) return std::nullopt;
    return field_refusal(number->second.label, taken.error());
}

bool has_confirmation(std::string_view id) { return dialogs_confirm::row(id) || id.starts_with("cmd:"); }

Confirmed confirm(BrivaneApp& app) {
    if (!app.ui_state.open_dialog) return std::unexpected(std::string("no dialog open"));
    const Dialog dialog = std::move(*app.ui_state.open_dialog);
    app.ui_state.open_dialog.reset();
    const std::string_view lang = app.ui_state.language;
    // A dialog of the document's settings confirmed as it opened changes nothing, and says so.
    if (dialog.untouched()) {
        app.status(dialog.id.starts_with("cmd:") ? told_unchanged(lang, std::string_view(dialog.id).substr(4))
                                                 : i18n::fill(lang, "{}: nothing changed", i18n::tr(lang, title(dialog))));
        return json::Value();
    }
    if (auto refused = dialogs_confirm::refused_number(dialog)) {
        // The dialog stays open on the field, which takes the keyboard back.
        keyboard_to(dialog, refused->key);
        return kept_on_failure(app, dialog, std::unexpected(refused->why));
    }
    if (const dialogs_confirm::Row* r = dialogs_confirm::row(dialog.id)) {
        if (!r->branch) return std::unexpected(fmt::format("the {} dialog cannot be confirmed yet", dialog.id));
        const std::uint64_t said = app.status_serial;
        Confirmed done = r->branch(app, dialog);
        // A refused OK keeps the dialog open with every entry, whichever branch refused it
        // (unless the branch kept it or opened another, which speaks for itself).
        if (!done && !app.ui_state.open_dialog) return kept_on_failure(app, dialog, std::move(done));
        // Nothing is silent: a dialog whose work says nothing of itself is said to be done (unless
        // it led to another dialog, which speaks for it).
        if (done && app.status_serial == said && !app.ui_state.open_dialog)
            app.status(i18n::fill(lang, "{}: done", i18n::tr(lang, title(dialog))));
        return done;
    }
    if (dialog.id.starts_with("cmd:")) return confirm_command_form(app, dialog);
    return std::unexpected(fmt::format("unknown dialog {}", dialog.id));
}

}  // namespace brivane::ui::dialogs
