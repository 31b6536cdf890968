#pragma once
// The text style section of the Properties panel: a switch between paragraph and character
// styles (kept in `UiState::textStyleTab`, so it survives restarts), a 34-point header showing
// the style at the text selection with an "Ag" chip and a "+" when it is overridden, its popup
// list of styles, and four buttons: the Styles panel, a new empty style, "Clear overrides" and
// the Styles panel again. Every change is a command through `BrivaneApp::run`; a refused one
// leaves its message as the status text.
//
// Bad input: a `textStyleTab` other than 1 counts as paragraph styles; a current name that is
// not in the list is still shown, with no entry selected.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace brivane::doc {
struct Styles;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// What the section offers in one mode (0 paragraph styles, 1 character styles).
struct TextStyleChoices {
    std::vector<std::string> names;  // untranslated, in document order
    std::string current;             // untranslated, without "+"
    bool overridden = false;
};

// The mode `textStyleTab` stands for: 1 is character styles, anything else paragraph styles.
std::uint8_t text_style_mode(std::uint8_t tab);

// Paragraph mode: every paragraph style but "[No Paragraph Style]", `paragraphStyle` (empty
// when missing), overridden when the paragraph and character override counts are not 0 together.
// Character mode: every character style, `characterStyle` ("[None]" when missing), never
// overridden. `styles` may be null (no names).
TextStyleChoices text_style_choices(const doc::Styles* styles, const json::Value* attrs, std::uint8_t mode);

// The header's text: the built-in names translated, then "+" when overridden.
std::string text_style_shown(std::string_view current, bool overridden);

void text_style_section(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
