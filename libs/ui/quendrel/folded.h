#pragma once
// The folded notebook dialog "qdFolded": how to print, cut and fold, the one option (backs turned
// 180°), and on OK the engine's folded PDF ("file.exportFolded", or the numbered test print
// "quendrel.foldedTest") written where the user chose.

#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::quendrel {

// The dialog, for the test print or the document's export.
Dialog folded_dialog(bool test);
void folded_body(BrivaneApp& app, Dialog& dialog);
// {"path", "bytes"}, null when no file name was given, or the error text.
std::expected<json::Value, std::string> folded_confirm(BrivaneApp& app, const Dialog& dialog);

// Writes the PDF of a folded export's result to `path`: {"path", "bytes"}, or the error text
// (a result without its PDF writes nothing).
std::expected<json::Value, std::string> write_folded(BrivaneApp& app, const std::string& path, const json::Value& result);

// The suggested file name: "/" and control characters of the title replaced by "-".
std::string folded_file_name(std::string_view title, bool test, bool english);
// The sheet a folded notebook of pages `page_width` × `page_height` (points) prints on: twice
// the page each way, named when it is a common paper size ("A4", "Letter"), else
// "{w} × {h} mm".
std::string folded_sheet_name(double page_width, double page_height);

}  // namespace brivane::ui::quendrel
