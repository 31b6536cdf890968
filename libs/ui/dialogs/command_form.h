#pragma once
// The generic command form: any engine command whose parameters need typing, run from a menu
// without a dialog of its own. Its dialog id is "cmd:" followed by the command id; the form is
// read every frame from the command's one-line parameter text ("{latex, size?: points (12), x?}"),
// one labelled widget per parameter, and OK runs the command with what was typed. A failed run
// opens the form again with the engine's message in "status" and every typed value kept.

#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/value.h"
#include "ui/dialogs/confirm.h"
#include "ui/widgets.h"

namespace brivane::engine {
class Session;
}

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// One parameter of a form.
struct CommandField {
    std::string name;                  // the parameter's key, and the key of its dialog field
    std::vector<std::string> choices;  // the alternatives "a|b|c" of its hint; empty otherwise
    std::string hint;                  // the rest of its entry, shown as placeholder text
    bool optional = false;             // written with a trailing "?"
    bool is_bool = false;              // a yes/no parameter (then without choices)
    bool operator==(const CommandField&) const = default;
};

// The parameters of a parameter text, in its order, each name once (the first wins): the first
// braced group (to its closing bracket, or to the end when it is not closed), split at the
// commas outside brackets; an entry whose name is not an identifier is dropped. Never fails.
std::vector<CommandField> command_fields(std::string_view signature);

// A parameter name as a label: the first character raised, every later capital written as a
// space and its small letter ("caseSensitive" gives "Case sensitive").
std::string humanize(std::string_view name);
// The label a command form shows for a parameter, and names it by in its refusals: the words of
// a parameter whose name is none ("sx" is "Horizontal Scale"), else the name humanized.
std::string field_label(std::string_view name);

// How a parameter that holds one number is typed: a number field of this kind and range. Its
// value in the field is the parameter's times `scale` (lengths in millimetres are shown and
// typed as lengths, held in points by the field).
struct NumberParam {
    widgets::NumKind kind;
    double scale = 1;
    double min = std::numeric_limits<double>::lowest();
    double max = std::numeric_limits<double>::max();
    bool operator==(const NumberParam& o) const {
        return kind.tag == o.kind.tag && kind.unit == o.kind.unit && kind.suffix == o.kind.suffix &&
               kind.refuse_outside == o.kind.refuse_outside && scale == o.scale && min == o.min && max == o.max;
    }
};

// Whether parameter `field` of command `command` (whose parameter text is `signature`) holds one
// number, and how it is typed. A length the engine bounds (its list of coordinates and lengths)
// is a length in points, or in millimetres where the parameter text speaks of millimetres and
// never of points, refused beyond the bound; an angle among them is in degrees. Otherwise the
// hint tells: a number first ("1", "0-based", "0..8", "20 (5–80)") or a unit ("pt", "mm", "%",
// "degrees", "seconds", "n"), a range in it ("0..1", "0–255") clamping what is typed. None for
// yes/no and choice parameters, lists and records ("number|[t,l,b,r]") and everything else.
std::optional<NumberParam> number_param(std::string_view command, std::string_view signature,
                                        const CommandField& field);

// A number as a parameter: a whole number (0 for −0) as an integer, so that a count typed "1e3"
// reaches the engine as 1000; any other value as it is.
json::Value param_number(double value);

// The parameters OK sends for the form's fields. A number parameter: its number, or its text
// read by the interface's number rule (the decimal comma in French), within its range; a text
// that does not read or lies beyond a bound refuses the whole OK with the reason. Another
// parameter: a boolean as it is; a text trimmed, left out when empty, sent as the number it
// reads as by the same rule, else as the JSON value it reads as (true, null, an array, an object),
// else as the text itself, quotes included; anything else left out. In a form filled from the
// document, an optional parameter the user left as it opened is not sent.
std::expected<json::Value, std::string> command_args(const Dialog& dialog);

// Whether parameter `name` of `command` addresses a document's page: typed as the window names
// the page (its section's numbering and prefix), not as a number the engine counts.
bool page_param(std::string_view command, std::string_view name);

// `args` with every page parameter of `command` named as the window names pages (a number, a text,
// several separated by commas for a list) turned into the engine's count; a name no page has
// refuses with "No page “{}”" in `language`, a parent's label as `document_page_named` does.
std::expected<json::Value, std::string> pages_as_named(const engine::Session& session, std::string_view language,
                                                       std::string_view command, json::Value args);

// The hint a parameter's field shows, in words and in `language`: never the command table's
// syntax (brackets, alternatives, quotes, a bare default); a default alone is said as "{} if left
// empty"; a hint the table does not translate is not shown in French. Empty for none.
std::string shown_hint(std::string_view language, std::string_view command, const CommandField& field);

// `reason` told for people: each "`{}`" filled with the name of one of `fields`, and each such
// name written in code marks, becomes a value that is that field's label (translated when shown),
// without the marks; none when it names no field. A value given as code (a key to type, as the
// key check suggests one) keeps its marks. The status text of every engine refusal is
// told so, for the command that refused.
std::optional<engine::Said> said_with_labels(const engine::Said& reason, const std::vector<CommandField>& fields);

// The fields of `dialog` that command `id` names as its parameters, as they stand: what a dialog
// that keeps fields of its own beside them (its status line, a folder it shows) sends, so that no
// key the command does not take is ever sent.
json::Value documented_fields(std::string_view id, const Dialog& dialog);

// What a command run from its form answered, told in words in `language`: the line for the
// status bar ("Hyphenation Exceptions: 2 results", "User Dictionary: Words 2", "{label}: done"
// for an answer of nothing) and, for a list, one line per entry. Keys are said as labels,
// numbers in the language's form, yes and no as words; JSON is never shown.
struct Answer {
    std::string line;
    std::vector<std::string> details;
};
Answer told_answer(std::string_view language, std::string_view id, const json::Value& result);
// What a query whose answer is a record found, in a sentence of its own ("2 cells selected",
// "Insertion point at the footnote reference"), never its keys or ids; none for a command that
// has none, whose answer `told_answer` says in its keys' labels.
std::optional<std::string> told_query(std::string_view language, std::string_view id, const json::Value& result);
// What an edit a form ran tells: a sentence of its own for what it made ("Parent B created", "2
// pages inserted after page 7", "No guides made"), never its answer's ids; else "{label}: nothing
// changed" when the document did not change (`changed`), "{label}: done" when it did. None for a
// command that is no edit, whose answer `told_answer` tells.
// The sentence of its own alone, none for a command without one: what a panel's edit says too.
std::optional<std::string> told_made(const BrivaneApp& app, std::string_view id, const json::Value& args,
                                     const json::Value& result);
std::optional<std::string> told_edit(const BrivaneApp& app, std::string_view id, const json::Value& args,
                                     const json::Value& result, bool changed);
// What a command form confirmed as it opened tells, having sent nothing: "{label}: nothing changed".
std::string told_unchanged(std::string_view language, std::string_view id);

// Whether a parameter is shown and sent by its form: not the ids of the items a command edits,
// which a person cannot know (the selection is the target).
bool shown_param(const CommandField& field);

// `number_param` as the form of `dialog` types it: a few parameters a person gives as one number
// where the command takes more (Margins and Columns' margins, one length for every side; its
// columns, a count), and a length shown in the unit the form names for it (`Dialog::units`).
std::optional<NumberParam> form_number(const Dialog& dialog, std::string_view command, std::string_view signature,
                                       const CommandField& field);

// The form of command `id` as a menu opens it, filled from the selection or the document where
// the command edits values they hold, so that an untouched OK sends nothing of those (a required
// value shown is sent): Corner Options the selected item's corners (the dialog of the Properties
// panel's corner link), Margins and Columns the current page's margins, columns and gutter in the
// document's unit, Export Options and Basic Feather the selected item's; and where the selection
// names what the command acts on, Add to Dictionary, Find Next and New Text Anchor the selected
// text, Move Pages and Numbering & Section the page in view as the window names it. Other forms
// open empty.
Dialog command_form_dialog(const BrivaneApp& app, std::string_view id);

// The body of every "cmd:" dialog.
void command_form(BrivaneApp& app, Dialog& dialog);

// Runs the command with `command_args`; on failure the form is put back with "status".
Confirmed confirm_command_form(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::dialogs
