#pragma once
// The small label of a text panel's row (the Character and Paragraph panels, their option
// sections): an 11-point text in the theme's text colour, translated and laid out right to left
// when it holds right-to-left characters, standing in an item as high as a numeric field so
// that it lines up with the control after it. Logged as a "label" under its English text.

#include <string_view>

namespace brivane::ui::panels {

// The label at the cursor, `width` points wide (its own width when 0); text a cell cannot hold
// runs past it.
void small_label(std::string_view english, float width = 0);

}  // namespace brivane::ui::panels
