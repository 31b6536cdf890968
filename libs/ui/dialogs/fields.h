#pragma once
// The widgets of dialog bodies, each bound to one field of the dialog: it reads the field every
// frame and writes it only in the frame the user changes it, so that the field map is a body's
// only state and drawing never creates a field. Labels are English and shown translated unless
// a widget says otherwise.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.h"
#include "ui/kit/painter.h"
#include "ui/pick.h"

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::widgets {
struct NumField;
}

namespace brivane::ui::dialogs {

// One entry of a drop-down: the value stored and the label shown.
struct Option {
    std::string value;
    std::string label;
};

// The width of a drop-down when its caller gives none.
inline constexpr float COMBO_WIDTH = 170;

// The text fields of the dialog being drawn, as `text_field` meets them in the frame a dialog
// opens: the first takes the keyboard with its whole text selected, so that what is typed at
// once replaces it; the window takes the focus back after the body when the dialog holds more
// than one text field. Set by the dialog window around each body.
struct OpeningFocus {
    bool opening = false;
    int fields = 0;
    std::uint32_t first = 0;
};
OpeningFocus& opening_focus();

// A single-line text box `width` points wide showing `Dialog::s(key)` (a JSON number with the
// interface language's decimal sign); an edit stores the whole text as a JSON string. Its English
// key in the widget log is `key`. True when the user edited it in this frame.
bool text_field(Dialog& dialog, std::string_view key, float width);
// Hands the keyboard to the field `key` as the dialog last drew it, a number's or a text's: the
// one way a refusal naming a field gives that field the keyboard back.
void keyboard_to(const Dialog& dialog, std::string_view key);
// The toolkit's colour button over [red, green, blue] (three whole numbers 0 to 255; mid grey for
// anything else); a change stores the three numbers.
void color_field(Dialog& dialog, std::string_view key);
// A check box captioned `label`, ticked only by JSON true; a click stores the new boolean.
void check(Dialog& dialog, std::string_view key, std::string_view label);
// A drop-down showing the label of the first option whose value is the field's text (the text
// itself when none is); choosing an entry stores its value as a JSON string. Labels are shown as
// given.
void combo(Dialog& dialog, std::string_view key, std::span<const Option> options, float width = COMBO_WIDTH);
// The same with English labels shown translated.
void translated_combo(Dialog& dialog, std::string_view key, std::span<const Option> options, float width = COMBO_WIDTH);
// A drop-down of the active document's paragraph or character style names. The built-in names
// "[None]", "[Basic Paragraph]" and "[No Paragraph Style]" are shown translated; a character
// style list starts with "[None]" unless the document has a style of that name.
void style_combo(const BrivaneApp& app, Dialog& dialog, std::string_view key, bool character_styles);
// The options `style_combo` offers.
std::vector<Option> style_options(const BrivaneApp& app, bool character_styles);
// True when the engine's reader of GREP patterns takes `pattern` (the empty one too); the GREP
// editors mark the others in red.
bool regex_ok(std::string_view pattern);
// Why that reader refuses `pattern`, or nothing when it takes it.
std::optional<std::string> regex_refusal(std::string_view pattern);

// A grid of `columns` columns, 8 points between columns and 6 between rows: `cell` moves to the
// next cell, wrapping to the next row (the first call goes to the first cell); `end_grid` only
// when `begin_grid` returned true.
bool begin_grid(const char* id, int columns);
void cell();
void end_grid();
// A button drawn selected or not; true when clicked.
bool selectable(std::string_view english, bool selected, float width = 0);

// A label of the dialog's own: translated, right-to-left aware.
void label(std::string_view english);
// A label with the next item, `next_width` wide, after it on its row where both fit the width
// the dialog (or its pane) has, else under it.
void row_label(std::string_view english, float next_width);
// A heading in the semibold interface font at `size` points.
void heading(std::string_view english, float size);
// A note in the regular interface font at `size` points, in the muted text colour.
void note(std::string_view english, float size);
// A label slanted as italics (the interface has no italic face: the drawn text is sheared).
void italic_label(std::string_view english);
// Two grid cells: the label and a text field bound to `key`.
void field_cells(Dialog& dialog, std::string_view label_text, std::string_view key, float width);
// What a number field of a dialog takes: a length (in points, bare numbers in the unit it
// shows) or a number, a count when `whole`, within [least, most] when given.
struct NumberRule {
    bool length = false;
    bool whole = false;
    std::optional<double> least{};
    std::optional<double> most{};
    // The unit of a bare number in a length field that shows none: picas unless given.
    std::optional<geom::Unit> bare{};
    // OK refuses the field left empty, rather than letting a default stand in for it.
    bool required = false;
};
// A count from `least` to `most`.
NumberRule count_rule(double least, double most);
// A length never negative, at most `most` points when given.
NumberRule length_rule(std::optional<double> most = std::nullopt);
// A text field bound to `key` for a number, named `label_text` in refusals: OK refuses a text in
// it that does not read, a fraction in a count, and a number beyond its bounds, saying which field
// and why (the bound in the field's unit), and hands that field the keyboard.
void number_field(Dialog& dialog, std::string_view label_text, std::string_view key, float width,
                  const NumberRule& rule);
// The same under a rule of the one number field given whole (the print workflow's millimetres).
void number_field(Dialog& dialog, std::string_view label_text, std::string_view key, float width,
                  const widgets::NumRule& rule);
// Draws `f`, a number field that holds the dialog's text under its key (`f.id`, noted in
// `Dialog::numbers` with its text field): what is typed is kept as typed, for OK to read and
// refuse by the field's rule; a field emptied goes back to what it last showed.
void held_number(Dialog& dialog, const widgets::NumField& f);
// `field_cells` for a number: `number_field` after its label. `length` alone: a length never
// negative, or a number.
void number_cells(Dialog& dialog, std::string_view label_text, std::string_view key, float width,
                  const NumberRule& rule);
void number_cells(Dialog& dialog, std::string_view label_text, std::string_view key, float width, bool length);
// A radio button captioned `label`, on when the field's text is exactly `value`; a click stores
// `value`.
void radio(Dialog& dialog, std::string_view key, std::string_view value, std::string_view label);
// The grid rows the Print and Export PDF dialogs share: "Pages:" with All or a range typed into the
// field "pages" (the field "range"), and the output options spreads, printer's marks and bleed
// (captioned `bleed_label`).
void page_range_rows(Dialog& dialog);
void output_option_rows(Dialog& dialog, std::string_view bleed_label);
// The field "status", when it holds a text, as a line in the muted text colour.
void status_line(const Dialog& dialog);

// A line of the user's own text (a name, a paragraph, a file path), shown as it is and never
// translated, at `size` points in `colour` (the text colour when none); logged as a "label"
// under the text.
void plain_text(std::string_view text, float size, std::optional<kit::Rgba> colour = std::nullopt);
// A selectable row `width` points wide (the available width when 0) showing the user's own text
// as it is (a longer text runs on under the enclosing area's clip, never cut with "…"), in
// `colour` (the text colour when none); filled when `selected`. Its id within the current id scope, and its key in the widget log, is `key`, so
// rows of equal texts stay apart. True when clicked.
bool text_row(std::string_view key, std::string_view text, bool selected, float width = 0,
              std::optional<kit::Rgba> colour = std::nullopt);
// Asks for one file for the dialog being drawn and hands the chosen path to `chosen`, with the
// dialog: the one being drawn when the pick is answered at once, else the open dialog if it
// still has the same id. A cancelled pick does nothing.
using ChosenFile = std::function<void(BrivaneApp&, Dialog&, const std::string& path)>;
void pick_for_dialog(BrivaneApp& app, Dialog& dialog, PickRequest request, ChosenFile chosen);

}  // namespace brivane::ui::dialogs
