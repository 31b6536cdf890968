#pragma once
// The Conditional Text panel: the document's text conditions, one 22-point row each (the eye
// that shows or hides the condition's text, the box ticked when the condition applies to the
// selected text, the name that applies or removes it, the colour chip and the row menu), the
// field and button that make a new condition, and the button that takes every condition off the
// selection. The conditions are read from the document and the applied ones from the
// selection's attributes every frame; the only state kept is the new-condition text.
//
// Bad input: applying without a text selection is refused with "Select text to apply a
// condition"; an empty or blank new name is ignored; a name the engine refuses (one that exists
// already) keeps its text in the field and the engine's message follows "Conditional Text: ".

#include <string>
#include <vector>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::conditions {

inline constexpr float ROW_HEIGHT = 22;

// Draws the panel for the active document; nothing without one.
void show(BrivaneApp& app);

// The condition names of the "conditions" array of the attributes' "chars" object; none when
// the attributes, the object or the array are missing, and non-text entries left out.
std::vector<std::string> applied_names(const json::Value* attrs);

}  // namespace brivane::ui::panels::conditions
