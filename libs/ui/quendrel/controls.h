#pragma once
// The print workflow's dialog controls: radio groups, section headings and notes drawn in a
// dialog body, and millimetres as short decimal texts: numbers as the user sees them (a decimal
// comma in French) and as a dialog field stores them, and a field read back as a number whatever
// the language. The text fields and check boxes are the dialogs' own (ui/dialogs/fields.h).

#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/painter.h"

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
// A field as a number: a JSON number, or a text with its trailing "mm"s and surrounding white
// space dropped, read by the interface's number rule with "," as the decimal separator too in
// either language; none when missing, of another kind or unreadable (words such as "inf" too).
std::optional<double> num(const Dialog& dialog, std::string_view key);

}  // namespace brivane::ui::quendrel
