#pragma once
// The dialogs of placing a file: Place PDF ("pdfImport"), which page of a PDF of several pages
// and which of its page boxes shows, and Import Options ("importOptions") for a Word or RTF
// file: drop its styles and formatting, or say how its styles that clash with the document's are
// treated and map each of its paragraph styles to one of the document's. OK places the file.

#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The English label of a page box: "Art", "Trim", "Bleed", "Media", and "Crop" for anything
// else (the empty text too).
std::string_view crop_label(std::string_view box);
// The label of the page row, translated: "Page (1–{count}):" with "pages" in its shortest
// decimal form (1 when it is not a number).
std::string pdf_page_label(std::string_view language, const Dialog& dialog);
// The line over the conflict choices, translated: "{} conflict(s): {}" with the texts of
// "conflicts" joined by ", ", or "No conflicts".
std::string conflicts_label(std::string_view language, const Dialog& dialog);

// What OK sends to "file.place".
// {"path", "pdfPage": "page" as a whole number, at least 1 (1 when it does not read),
// "pdfCrop": "crop", or "crop" when it is empty}.
json::Value pdf_import_args(const Dialog& dialog);
// {"path", "removeStyles", "styleConflicts", "styleMap": "map" as it is, {} when absent}.
json::Value import_options_args(const Dialog& dialog);

Confirmed confirm_pdf_import(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_import_options(BrivaneApp& app, const Dialog& dialog);

// The bodies.
void pdf_import(BrivaneApp& app, Dialog& dialog);
void import_options(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
