#pragma once
// The new-from-template dialog "qdTemplate": a grid of the starter templates' cards, then the
// page size, page count, facing pages, margins, bleed and starting layout of the chosen one;
// OK makes the document with the engine's "quendrel.newFromTemplate".

#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::quendrel {

// The dialog for the template `key`, its fields at the template's values (lengths as texts with
// a decimal point, pages a number); any key not among the seven gives "carnet".
Dialog template_dialog(std::string_view key);

// The dialog's body: another card resets the whole dialog to its template, a double click
// confirms it.
void template_body(BrivaneApp& app, Dialog& dialog);

// The parameters OK sends for the fields, in the interface `language`: lengths only when they
// read, pages at least 1, margins only when all four read.
json::Value template_args(const Dialog& dialog, const std::string& language);
// OK: "quendrel.newFromTemplate" with `template_args`; its result or error. A refused one opens
// the dialog again as it was.
std::expected<json::Value, std::string> template_confirm(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::quendrel
