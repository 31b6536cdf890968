#pragma once
// The Print dialog ("print"): the printer, the copies, all pages or a range, and three output
// options. `open_print` (window.h) fills it from the engine's printer list; the body only edits
// the fields; OK runs "file.print" and, once the job is sent, says so in the status text. The
// engine checks the range and spools by argument list; the dialog passes text only.

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The texts among the field "printers", in order; none when it is not an array.
std::vector<std::string> printer_names(const Dialog& dialog);

// The parameters of "file.print": the printer (null for an empty text: the system's default),
// the copies as a whole number of at least 1, the pages (null for "all", else the range text as
// typed) and the three options.
json::Value print_args(const Dialog& dialog);

// The status line of a job sent: "Sent {} page(s) to {}" with the result's page count and
// printer ("the default printer" when it names none), translated into `language`.
std::string print_sent(std::string_view language, const json::Value& result);

Confirmed confirm_print(BrivaneApp& app, const Dialog& dialog);

// The body.
void print_dialog(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
