#pragma once
// The print workflow's dialog controls: radio groups, section headings and notes drawn in a
// dialog body, millimetres as short decimal texts (a decimal comma in French), and the
// dialogs' number fields, which read, refuse and compare by the one rule of every number field
// (ui/num_rule.h). The text fields and check boxes are the dialogs' own (ui/dialogs/fields.h).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/kit/painter.h"
#include "ui/num_rule.h"

namespace brivane::ui {
struct Dialog;
}

namespace brivane::ui::quendrel {

// ---- drawn in a dialog body, each bound to one field of the open dialog

// One radio button of the group `key`: on when the field is the text `value`; a click stores
// `value`. A disabled one is dimmed and takes no click. The label is English, shown translated.
void radio(Dialog& dialog, std::string_view key, std::string_view value, std::string_view label, bool enabled = true);
// The heading of a group of controls: 6 points of space, then the title translated into the
// interface language, in capitals, in the semibold family at 10.5 points in the workflow's pink.
void section(std::string_view title);
// A text at `size` points in `colour` (the "ui" family, or "semibold" when `semibold`), wrapping
// at `width` points; shown translated through the toolkit's hook unless `as_stored`.
void note(std::string_view text, float size, kit::Rgba colour, float width, bool as_stored = false,
          bool semibold = false);

// ---- texts and numbers

// The number with one decimal at most: rounded to one decimal, then its trailing "0"s and "."
// dropped (210, 148.5, -0); NaN, inf and -inf for the values that are not finite.
std::string fmt_dot(double value);
// The same as the user reads it: with a decimal comma while the interface is French.
std::string fmt(double value);
// ---- number fields

// A number field of a workflow dialog: its key, its English label (which names it in a refusal)
// and its rule: a size in millimetres (`widgets::NumRule::millimetres`: a bare number shown, the
// comma or the point typed in either language, "1in" read as written), or a number or a count.
struct NumberSpec {
    std::string key;
    std::string label;
    widgets::NumRule rule;
};
// Notes the fields' rules in the dialog, as drawing them does, so that OK reads and refuses by
// them from the moment it opens. A JSON number in a size field is millimetres.
void note_numbers(Dialog& dialog, std::span<const NumberSpec> specs);
// Draws the field of `spec`, `width` points wide: `dialogs::number_field` under its rule. A text
// it refuses is named by the label in the status bar, and OK refuses it the same way, keeping
// the dialog open with the keyboard in that field.
void number_field(Dialog& dialog, const NumberSpec& spec, float width);
// A field as a number in its own terms (millimetres for a size), read by the rule the dialog
// holds for it, or as a size when it holds none: a JSON number as it is, or a text as the rule
// reads it; none when missing, blank, of another kind or unreadable (words such as "inf" too).
std::optional<double> num(const Dialog& dialog, std::string_view key);

}  // namespace brivane::ui::quendrel
