#pragma once
// The bleed and printer-template dialog "qdBleed": trim size, bleed, spine, extension of the
// objects at the trim, the background behind every page and the values of the later check, in
// millimetres, opened from the active document (or from A4 without one); its OK step applies
// everything in one step and opens the report "qdBleedReport". Its messages are French texts
// shown as stored.

#include <expected>
#include <string>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
struct PrinterProfile;
}  // namespace brivane::ui

namespace brivane::ui::quendrel {

// The dialog with its fields filled from the active document: the page size, its largest bleed
// (3 when it has none), the spine option, facing pages, the background found behind its pages
// ("black" when there is none and no bleed, "none" when there is bleed), a safe margin of 5 and
// a minimum of 300 ppi; without a document 210 × 297, bleed 3 and a black background.
Dialog bleed_dialog(const BrivaneApp& app);

// The body: the printer template, the printer profiles, the trim and bleed grid, the spine,
// the objects at the edge and the background, each control bound to its field.
void bleed_body(BrivaneApp& app, Dialog& dialog);

// Asks for a printer's PDF template and imports it ("quendrel.printerTemplate"), with the grid's
// trim size when the PDF has no trim box; the fields take its trim and bleed, and "message" says
// what was read or why not.
void import_printer_template(BrivaneApp& app, Dialog& dialog);
// What the import does with the chosen template: imports it and fills the dialog from it.
void apply_printer_template(BrivaneApp& app, Dialog& dialog, const std::string& path);

// The printer-profile rows: choose (copying the profile into the fields) or delete one, and save
// the fields under a name; they change the interface state at once.
void printer_profile_rows(BrivaneApp& app, Dialog& dialog);
// Saves the fields as the profile `name`: the profile of that exact name replaced, the list
// sorted by lower-cased name (equal keys keep their order), "profile" set to the name.
void save_printer_profile(BrivaneApp& app, Dialog& dialog, const std::string& name);
// Copies a profile into the fields.
void choose_printer_profile(Dialog& dialog, const PrinterProfile& profile);

// The OK step: checks the trim size and the bleed, sets the document's size when it differs by
// more than 0.05 mm, applies the bleed ("quendrel.applyBleed"), says what was done in the status
// text and opens the report "qdBleedReport". On a failure the dialog opens again with the reason
// in "message", which is also the error.
std::expected<json::Value, std::string> bleed_confirm(BrivaneApp& app, const Dialog& dialog);

// The report: the bleed set, the counts, and the pages to look at, by kind.
void bleed_report_body(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::quendrel
