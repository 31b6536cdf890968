/*
 * Draws the print form and turns its fields into a "file.print" job. Drawing and confirming share
 * no state but the dialog's field map: the body edits it, and confirm_print reads it. Confirming
 * goes from the PDF way out to the copies, the printer and the page range, and stops at the first
 * refusal, before the command runs. Both sides take their printers from offered_printers, so the
 * form shows its no-printer row in the same case in which confirming refuses.
 */
#include "ui/dialogs/print.h"

#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/error.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/page_names.h"
#include "ui/i18n.h"
#include "ui/kit/widgets.h"

namespace brivane::ui::dialogs {

std::vector<std::string> printer_names(const Dialog& dialog) {
    std::vector<std::string> names;
    const auto it = dialog.fields.find("printers");
    if (it == dialog.fields.end() || !it->second.is_array()) return names;
    for (const json::Value& p : it->second)
        if (p.is_string()) names.push_back(p.get<std::string>());
    return names;
}

std::vector<std::string> offered_printers(const Dialog& dialog) {
    std::vector<std::string> names = printer_names(dialog);
    // The chosen name is a fallback for an empty list only. With printers ["A"] and printer "B"
    // the result is just "A"; with no printers it is "B".
    if (const std::string chosen = dialog.s("printer"); names.empty() && !chosen.empty()) names.push_back(chosen);
    return names;
}

json::Value print_args(const Dialog& d) {
    const std::string printer = d.s("printer");
    return {
        {"printer", printer.empty() ? json::Value() : json::Value(printer)},
        {"copies", whole(d.n("copies"), 1, 1, std::numeric_limits<std::uint64_t>::max())},
        {"pages", d.s("range") == "all" ? json::Value() : json::Value(d.s("pages"))},
        {"spreads", d.b("spreads")},
        {"marks", d.b("marks")},
        {"bleed", d.b("bleed")},
    };
}

std::string print_sent(std::string_view language, const json::Value& result) {
    const json::Value* pages = result.is_object() && result.contains("pages") ? &result["pages"] : nullptr;
    const json::Value* printer = result.is_object() && result.contains("printer") ? &result["printer"] : nullptr;
    const std::string to = printer && printer->is_string() ? printer->get<std::string>()
                                                           : std::string(i18n::tr(language, "the default printer"));
    // The count is written as JSON text, so a result without "pages" reads "null". In English,
    // {"pages": 3} gives "Sent 3 page(s) to the default printer".
    return i18n::fill(language, "Sent {} page(s) to {}", pages ? pages->dump() : std::string("null"), to);
}

std::string print_refusal(std::string_view language, std::string_view error) {
    std::string said = engine::as_sentence(error);
    // The spooler's own answer, after what did not happen.
    if (said.starts_with("lp: ")) said = fmt::format("{}{}", i18n::tr(language, PRINT_FAILED), said.substr(4));
    return said;
}

Confirmed confirm_print(BrivaneApp& app, const Dialog& dialog) {
    // Export PDF… in place of a printer the system does not have.
    if (dialog.b("exportPdf")) return app.run("app.exportPdf", json::Value::object());
    // The printer takes up to 999 copies: more is refused, never cut down.
    if (auto copies = typed_whole(dialog, "copies", "Copies:", 1, 1, 999); !copies)
        return kept_on_failure(app, dialog, std::unexpected(copies.error()));
    if (offered_printers(dialog).empty())
        return kept_on_failure(app, dialog, std::unexpected(std::string(NO_PRINTER_REFUSAL)));
    // The range is typed as the window names pages; the command takes their positions.
    json::Value args = print_args(dialog);
    // Null stands for all pages and needs no translation; only a typed range is replaced by
    // positions.
    if (args["pages"].is_string()) {
        auto positions = range_as_positions(app.session, app.ui_state.language, args["pages"].get<std::string>());
        if (!positions) return kept_on_failure(app, dialog, std::unexpected(std::move(positions.error())));
        args["pages"] = std::move(*positions);
    }
    Confirmed result = app.run("file.print", args);
    if (!result) {
        app.refuse(print_refusal(app.ui_state.language, result.error()));
        // The error handed back is the status text, not the raw engine error, so refuse has to
        // come first.
        return kept_on_failure(app, dialog, std::unexpected(app.ui_state.status_text));
    }
    app.status(print_sent(app.ui_state.language, *result));
    return result;
}

void print_dialog(BrivaneApp&, Dialog& dialog) {
    const std::vector<std::string> names = offered_printers(dialog);
    if (begin_grid("print", 2)) {
        cell();
        label("Printer:");
        cell();
        if (names.empty()) {
            // Nothing to print to (no print server, or none set up): the way to a PDF instead.
            ImGui::BeginGroup();
            label(NO_PRINTER);
            if (kit::button("Export PDF\u2026").clicked) {
                // confirm_print tests this field before any other, so a bad copies count or range
                // cannot block the export.
                dialog.fields.insert_or_assign("exportPdf", true);
                dialog.fields.insert_or_assign("confirm", true);
            }
            // The group makes the text and the button one layout item, so both stay in the row's
            // widget cell.
            ImGui::EndGroup();
        } else {
            std::vector<Option> options;
            for (const std::string& n : names) options.push_back({n, n});
            combo(dialog, "printer", options, 220);
        }
        // The printer takes up to 999 copies.
        number_cells(dialog, "Copies:", "copies", 50, count_rule(1, 999));
        page_range_rows(dialog);
        output_option_rows(dialog, "Include Bleed");
        end_grid();
    }
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
