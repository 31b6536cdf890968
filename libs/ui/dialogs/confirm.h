#pragma once
// The OK step of every dialog: the dialog is taken out of the app object (so it closes), its
// fields are read back into the parameters of the command its id names, and the command runs
// through `BrivaneApp::run`, whose engine errors become the status text. Ids match exactly.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

using Confirmed = std::expected<json::Value, std::string>;

// Confirms the open dialog: the command's result or error; "no dialog open" when none is open,
// "unknown dialog {}" for an id without a confirmation (the dialog is closed all the same).
Confirmed confirm(BrivaneApp& app);

// What a confirmation that failed leaves: the dialog put back as it was typed, with the error in
// its "status" field and in the status text, so that nothing typed is lost (unless the branch
// opened a dialog of its own). `result` passes on unchanged.
Confirmed kept_on_failure(BrivaneApp& app, const Dialog& dialog, Confirmed result);
// The same for a refusal of the interface's own made as a template and its values: the status
// and the dialog say it in the interface language; the error is its English text.
Confirmed kept_on_failure(BrivaneApp& app, const Dialog& dialog, const engine::Said& why);

// The words of a generated list's answer ({story, entries, page?}): with the page its new frame
// went to, or without, and one entry apart from several.
struct GeneratedWords {
    std::string_view on_page_one, on_page_many, one, many;
};
// Says in the status bar what a generation made, in the interface language.
void generated_status(BrivaneApp& app, const json::Value& answer, const GeneratedWords& words);

// Why the number field `key` of the dialog cannot take the text it holds, named by its label
// ("Bleed (mm): “20.5” is too large: at most 20"), in the interface language; none when it
// reads, is blank, holds a number or is not a number field. OK refuses the first such field.
std::optional<std::string> number_refusal(const Dialog& dialog, std::string_view key);

// Whether the id has a confirmation of its own: one of the dialogs' ids or "cmd:" followed by a
// command id. Dialogs without one only close on OK.
bool has_confirmation(std::string_view id);

}  // namespace brivane::ui::dialogs
