#pragma once
// The page settings' dialogs: New Document ("newDocument", which runs "file.new") and Document
// Setup ("documentSetup", which runs "layout.documentSetup" on the active document). Both keep
// lengths as the texts a user types; OK reads them with `Dialog::m` (bare numbers are picas) and
// sends points, with the stated default for a text that does not read.

#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::doc {
struct PagePreset;
}
namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The first page-size preset whose width and height lie within half a point of the page's,
// width against width; none ("Custom") otherwise.
const doc::PagePreset* preset_at(double width, double height);
// A preset's width or height written in its unit, as the fields hold it ("210 mm", "51p0"; "8,5 in"
// while the interface is French).
std::string preset_length(const doc::PagePreset& preset, double points);

// The parameters of "file.new" from a New Document dialog; `untitled` is the base of the new
// document's title.
json::Value new_document_args(const Dialog& dialog, std::string_view untitled);
// The parameters of "layout.documentSetup" from a Document Setup dialog.
json::Value document_setup_args(const Dialog& dialog);

Confirmed confirm_new_document(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_document_setup(BrivaneApp& app, const Dialog& dialog);

// Opens Document Setup filled from the engine's answer for the active document: nothing at all
// (no dialog, no status) when there is none or the engine refuses.
void open_document_setup(BrivaneApp& app);

// The bodies.
void new_document(BrivaneApp& app, Dialog& dialog);
void document_setup(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
