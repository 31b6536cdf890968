/*
 * Carries a set of export choices from a dialog's field map to an export command. Opening lays the
 * choices kept in `app.pdf_choices` over the defaults; confirming stores them back, turns a typed
 * page range into positions, then hands the parameters to the document export or asks for a path
 * and runs "book.exportPdf". The field "book" selects the branch at each stage. The picker's
 * callback can run after the dialog is gone, so it works from its own copy of the parameters.
 */
#include "ui/dialogs/export_pdf.h"

#include <filesystem>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/book.h"
#include "engine/session.h"
#include "ui/actions/export.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/page_names.h"
#include "ui/i18n.h"
#include "ui/pick.h"

namespace brivane::ui::dialogs {

namespace {

// Where the choices for the active document or the open book are kept; empty when there is
// neither.
std::string choices_key(const BrivaneApp& app, bool book) {
    // The prefixes keep books, known by path, apart from documents, known by uid, in one map: uid
    // 7 gives "doc:7".
    if (book) return app.session.book ? "book:" + app.session.book->path : std::string();
    const engine::DocState* state = app.session.active_state();
    return state ? fmt::format("doc:{}", state->uid) : std::string();
}

const Option STANDARDS[] = {{"none", "PDF"}, {"x4", "PDF/X-4"}, {"a2b", "PDF/A-2b"}};

}  // namespace

void open_export_pdf(BrivaneApp& app, bool book) {
    json::Value fields{{"book", book},        {"standard", "none"}, {"range", "all"}, {"pages", "1"},
                       {"spreads", false},    {"marks", false},     {"bleed", true}};
    // Confirming stores nothing under the empty key, so with no book or document the defaults
    // stand. A choice absent from the kept object keeps its default too.
    if (auto kept = app.pdf_choices.find(choices_key(app, book)); kept != app.pdf_choices.end() && kept->second.is_object())
        for (const auto& [key, value] : kept->second.items()) fields[key] = value;
    fields["book"] = book;
    app.ui_state.open_dialog = Dialog::new_("exportPdf", fields);
}

json::Value export_pdf_args(const Dialog& d) {
    json::Value out{{"spreads", d.b("spreads")}, {"marks", d.b("marks")}, {"bleed", d.b("bleed")}};
    // Any other value, "none" or an unknown one, leaves the key out.
    if (const std::string standard = d.s("standard"); standard == "x4" || standard == "a2b") out["standard"] = standard;
    // With "all" chosen, a text still standing in "pages" is ignored.
    if (!d.b("book") && d.s("range") == "range") out["pages"] = d.s("pages");
    return out;
}

Confirmed confirm_export_pdf(BrivaneApp& app, const Dialog& dialog) {
    const bool book = dialog.b("book");
    json::Value kept = json::Value::object();
    // "book" and "status" are not among the kept fields, so an old status line does not return
    // with the choices.
    for (const char* key : {"standard", "range", "pages", "spreads", "marks", "bleed"})
        if (auto it = dialog.fields.find(key); it != dialog.fields.end()) kept[key] = it->second;
    // Stored ahead of the range and member checks, so choices that are then refused are still
    // remembered.
    if (const std::string key = choices_key(app, book); !key.empty()) app.pdf_choices[key] = kept;
    json::Value args = export_pdf_args(dialog);
    // The range is typed as the window names pages; the command takes their positions.
    if (auto it = args.find("pages"); it != args.end() && it->is_string()) {
        auto positions = range_as_positions(app.session, app.ui_state.language, it->get<std::string>());
        if (!positions) return kept_on_failure(app, dialog, std::unexpected(std::move(positions.error())));
        *it = std::move(*positions);
    }
    if (!book) return actions::export_pdf(app, args);
    // The uses of `book` below dereference it and rest on this test.
    if (!app.session.book) return std::unexpected(std::string("no book open"));
    // A member that cannot be read is named before anything is asked.
    if (auto checked = engine::cmd::book::check_members(app.session); !checked)
        return kept_on_failure(app, dialog, checked.error().reason());
    // `stem` drops just the last extension: a book file "Atlas.v2.x" suggests "Atlas.v2.pdf".
    const std::string suggested =
        fmt::format("{}.pdf", std::filesystem::path(app.session.book->path).stem().string());
    return app.pick({PickMode::Save, "", suggested, "pdf", "Export Book as PDF"}, [args](BrivaneApp& app, Picked paths) -> Confirmed {
        // A cancelled pick is a success with a null value, not an error.
        if (paths.empty()) {
            app.cancelled("Export cancelled: nothing was written");
            return json::Value();
        }
        json::Value params = args;
        params["path"] = with_extension(paths.front(), "pdf");
        auto result = app.run("book.exportPdf", params);
        if (!result) return std::unexpected(result.error());
        // The status counts the members' preflight errors and lists every warning, as a single
        // document's export does.
        actions::say_exported(app, params["path"].get<std::string>(), *result);
        return *result;
    });
}

void export_pdf_dialog(BrivaneApp&, Dialog& dialog) {
    const bool book = dialog.b("book");
    if (begin_grid("exportPdf", 2)) {
        cell();
        label("Standard:");
        cell();
        combo(dialog, "standard", STANDARDS, 160);
        // A book gets no range rows, matching `export_pdf_args`, which sends no pages for it.
        if (!book) page_range_rows(dialog);
        output_option_rows(dialog, "Include the Document's Bleed");
        end_grid();
    }
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
