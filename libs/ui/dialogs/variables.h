#pragma once
// The Define Text Variable dialog ("defineVariable"): the variable's name, its kind as a
// drop-down in words, and what that kind takes (the text of a custom variable, a date's format,
// the paragraph style a running header follows, as a drop-down of the document's styles, and
// whether it takes the first or the last on the page), with the text before and after it. OK runs
// `variables.define`.

#include <expected>
#include <string>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

void open_define_variable(BrivaneApp& app);
// The parameters OK sends, or why OK is refused (no name), in the interface language.
std::expected<json::Value, std::string> define_variable_args(const Dialog& dialog);
void define_variable(BrivaneApp& app, Dialog& dialog);
Confirmed confirm_define_variable(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::dialogs
