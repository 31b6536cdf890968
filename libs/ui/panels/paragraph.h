#pragma once
// The Paragraph panel: the paragraph formatting at the start of the text selection (alignment,
// direction, indents and spacing in the document's horizontal unit, hyphenation, baseline grid,
// composer, shading and border with their colours, tint, weight and offsets, and the paragraph
// style). It keeps no state: each frame it reads `text_attrs` and the active document, and every
// change is one "type.para" command through `BrivaneApp::run` (a refused one leaves its message
// as the status text; the next frame shows the attributes as they are).
//
// Bad input: a missing or mistyped attribute takes its documented fallback; a typed number that
// does not read ("1e400", "abc") sends nothing and the field shows the value again; a tint is
// clamped to 0..100 % and a negative border weight sent as 0.

#include <optional>
#include <string_view>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// The alignment a change of direction sends with it: "left" and "right" swap, every other value
// stays; an alignment that is not one of the nine counts as "left" and becomes "right".
std::string_view mirrored_align(std::string_view align);

// The arguments the panel's value fields send, `v` as the field returned it.
json::Value tint_args(double percent);        // {"attrs": {"shadingTint": v ÷ 100 in 0..1}}
json::Value border_weight_args(double v);     // {"attrs": {"borderWeights": [max(v, 0) ×4]}}
json::Value offsets_args(double v);           // {"borderOffsets": [v ×4], "shadingOffsets": [v ×4]}
json::Value indent_args(std::string_view key, double v);  // {"attrs": {key: v}}, null when not finite

void paragraph_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
