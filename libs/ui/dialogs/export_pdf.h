#pragma once
// The Export PDF options dialog ("exportPdf"): what a print shop needs, asked before the file
// picker. File › Export PDF… opens it for the document, Book › Export PDF… for the book (the
// field "book" true, without pages: each member gives its own). The standard (plain PDF,
// PDF/X-4, PDF/A-2b), all pages or a range, spreads, printer's marks and bleed (the document's
// own bleed, on by default); OK remembers the choices for the document or book while the program
// runs and goes on to the picker with them.

#include <string>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// Opens the dialog for the active document, or with `book` for the open book, with the choices
// made last time for it, else the defaults.
void open_export_pdf(BrivaneApp& app, bool book);

// The export's parameters: "standard" ("x4", "a2b"; left out for plain PDF), "pages" (the range
// as typed; left out for all or for a book), "spreads", "marks" and "bleed".
json::Value export_pdf_args(const Dialog& dialog);

Confirmed confirm_export_pdf(BrivaneApp& app, const Dialog& dialog);

// The body.
void export_pdf_dialog(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
