#pragma once
// The Print dialog ("print"): the printer, the copies, all pages or a range, and three output
// options. `open_print` (window.h) fills it from the engine's printer list; the body only edits
// the fields; OK runs "file.print" and, once the job is sent, says so in the status text. The
// engine checks the range and spools by argument list; the dialog passes text only. Without a
// printer to print to, the dialog says so and offers Export PDF… instead.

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
// The printers the dialog offers: those names, else the printer the field "printer" names (a
// default the list left out); none when the system has no printer to print to (no print server,
// or none set up), and the dialog then says so and offers Export PDF… instead.
std::vector<std::string> offered_printers(const Dialog& dialog);

// What the dialog says without a printer, and the refusal of OK then.
inline constexpr std::string_view NO_PRINTER = "No printer is set up on this computer.";
inline constexpr std::string_view NO_PRINTER_REFUSAL = "There is no printer to print to: export a PDF instead";
// The opening of a job the print server did not take, before the server's own words.
inline constexpr std::string_view PRINT_FAILED = "The print server did not take the job: ";
// A refusal of "file.print" as the status bar tells it: a sentence, the print server's own
// answer after what did not happen (in `language`).
std::string print_refusal(std::string_view language, std::string_view error);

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
