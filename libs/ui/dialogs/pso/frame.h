#pragma once
// The Paragraph Style Options dialog's body: the list of nine sections at the left and the chosen
// section at the right. The body only reads the active document and writes the dialog's fields;
// OK sends them (pso/confirm.h). Every widget shows the field it writes when the user has set it,
// else the value the stored style resolves to along its based-on chain, rebuilt every frame.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geom/units.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct ParagraphStyle;
}  // namespace brivane::doc

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// Draws the body for one frame.
void paragraph_style_options(BrivaneApp& app, Dialog& dialog);

// A copy of the field `key` when the dialog has it (whatever its type), else of the member
// `attribute` of the resolved object, else null.
json::Value field_or_resolved(const Dialog& dialog, std::string_view key, const json::Value& resolved,
                              std::string_view attribute);

namespace pso {

// One entry of the section list: its id (the "section" field) and its English label.
struct Section {
    std::string_view id;
    std::string_view label;
};
std::span<const Section> sections();

// The nine alignments in their model order with their English labels.
struct AlignChoice {
    std::string_view value;
    std::string_view label;
};
std::span<const AlignChoice> align_choices();
// The label of an alignment; "Align left" for a text that names none.
std::string_view align_label(std::string_view value);

// What every section reads in one frame.
struct Context {
    BrivaneApp& app;
    Dialog& dialog;
    const doc::Document& document;
    const doc::ParagraphStyle& style;
    json::Value resolved;                  // the stored style's paragraph and character values
    std::vector<std::string> others;       // the other paragraph styles' names, stored order
    std::vector<std::string> char_styles;  // every character style's name, stored order
    geom::Unit unit = geom::Unit::points;  // the document's horizontal unit

    json::Value shown(std::string_view key, std::string_view attribute) const;
};

// The closed text or popup entry of a style name: the built-in names translated, others as they are.
std::string style_label(std::string_view name);

// A drop-down of style names under the toolkit id `id`, closed on `shown`'s label, the entry
// equal to `shown` marked; the name chosen this frame, untranslated.
std::optional<std::string> style_dropdown(std::string_view id, std::string_view shown, std::span<const std::string> names,
                                          float width);

}  // namespace pso

}  // namespace brivane::ui::dialogs
