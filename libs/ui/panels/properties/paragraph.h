#pragma once
// The small text sections of the Properties panel: the nine paragraph alignments with a "More
// Options" control that opens the Paragraph panel; the bulleted and numbered list toggles with
// "Options"; the quick actions (the Change Case menu, the Story Editor and "Fill with
// Placeholder Text"); and the swatch menu of the text's fill and stroke chips. Each reads the
// selection through `text_attrs`, draws nothing without a text selection where so said, and
// changes the text only through `BrivaneApp::run` (a refused command leaves its message as the
// status text).
//
// Bad input: an alignment that is not one of the nine counts as "left"; a list type that is
// missing or not text counts as "none".

#include <array>
#include <cstddef>
#include <string_view>

#include "ui/panels/properties/widths.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::kit {
struct Response;
}

namespace brivane::ui::panels::properties {

// The paragraph alignments in the order of the model's enumeration.
struct AlignRow {
    std::string_view icon;     // the sections' icon
    std::string_view value;    // the JSON value
    std::string_view tooltip;  // English
};
inline constexpr std::array<AlignRow, 9> ALIGNMENTS = {{
    {"palign-left", "left", "Align left"},
    {"palign-center", "center", "Align center"},
    {"palign-right", "right", "Align right"},
    {"palign-justify-left", "leftJustified", "Justify with last line aligned left"},
    {"palign-justify-center", "centerJustified", "Justify with last line aligned center"},
    {"palign-justify-right", "rightJustified", "Justify with last line aligned right"},
    {"palign-justify-all", "fullyJustified", "Justify all lines"},
    {"palign-spine-towards", "towardsSpine", "Align towards spine"},
    {"palign-spine-away", "awayFromSpine", "Align away from spine"},
}};

// The row of `value` in ALIGNMENTS; 0 ("left") for any other text.
std::size_t align_index(std::string_view value);

// The alignment toggles for an available width: w = width − 8 (at least 60) and c = w ÷ 9;
// each toggle min(c, 23) wide, followed by c − 23 points rounded to 1/32 when c is above 23.
struct AlignLayout {
    float toggle = 23;
    float gap = 0;
};
AlignLayout align_layout(float available);

// What a list toggle sends: "none" when its value is the current list type, else its value.
std::string_view list_toggle_value(std::string_view current, std::string_view value);


void paragraph_section(BrivaneApp& app);
void bullets_section(BrivaneApp& app);
void quick_actions_text(BrivaneApp& app);

// The swatch list of the text Appearance section's fill (or, with `stroke`, stroke) chip, whose
// response is `chip`: call right after the chip. A choice runs "type.char" {"attrs": {"fill" or
// "stroke": name}}. Nothing without an active document.
void text_swatch_menu(BrivaneApp& app, const kit::Response& chip, bool stroke);

}  // namespace brivane::ui::panels::properties
