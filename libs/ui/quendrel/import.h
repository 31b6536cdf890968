#pragma once
// The print workflow's image import: the images chosen in the file dialog, found in a folder or
// dropped on the window become the dialog "qdImportImages", whose OK sends them to the engine's
// "quendrel.importImages" (one page per image, with an optional illustrated image table).

#include <expected>
#include <string>
#include <vector>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::quendrel {

// "app.importImages" (several files) and "app.importImageFolder" (a folder's images).
std::expected<json::Value, std::string> start_import(BrivaneApp& app, bool folder);

// Paths in the natural order of their file names ("2.jpg" before "10.jpg"), a stable sort.
void sort_naturally(std::vector<std::string>& paths);

// Makes the blank document first when none is open, then opens "qdImportImages" for the paths
// (replacing any open dialog). `folder` is the chosen folder's name, shown in the heading only.
void open_import_dialog(BrivaneApp& app, const std::vector<std::string>& images, const std::string& folder);

// The dialog's body and its OK.
void import_body(BrivaneApp& app, Dialog& dialog);
std::expected<json::Value, std::string> import_confirm(BrivaneApp& app, const Dialog& dialog);

// The parameters OK sends: the fields less "folder", with "lang" and the thumbnail size as a
// number (20 without an image table); the error text when the size does not read.
std::expected<json::Value, std::string> import_args(const Dialog& dialog, const std::string& language);

// The status after an import, from the command's result, in the interface language.
std::string import_status(const json::Value& result, const std::string& language);

}  // namespace brivane::ui::quendrel
