#pragma once
// The Footnote Options dialog ("footnoteOptions"): numbering and formatting on one page, layout
// and the rule above the notes on the other, both sent at once to "footnote.options" on OK.
// Inside the dialog the separator is kept escaped ("^t" a tab, "^m" an em space, "^>" an en
// space); the rule's entries are fields of their own ("rule.weight" …).

#include <span>

#include "json/value.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/fields.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The choice tables: value sent, English label shown.
std::span<const Option> footnote_number_styles();
std::span<const Option> footnote_restarts();
std::span<const Option> footnote_affixes();
std::span<const Option> footnote_positions();
std::span<const Option> footnote_first_baselines();

// The parameters of "footnote.options": every option, lengths in points (bare numbers are
// points), the start number held within 0 .. 4294967295 (1 when not a number), lengths that do
// not read left out, the rule as an object of its own.
json::Value footnote_args(const Dialog& dialog);

Confirmed confirm_footnotes(BrivaneApp& app, const Dialog& dialog);

// Opens the dialog with the active document's options; nothing without one.
void open_footnote_options(BrivaneApp& app);

// The body.
void footnote_options(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
