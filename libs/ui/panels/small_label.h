#pragma once
// The small label of a row of the text panels: the English text through the translation, at 11
// points in the theme's text colour, as an item as high as the numeric fields beside it and
// centred on them; logged as a "label" under the English text. Needs a frame.

#include <string_view>

namespace brivane::ui::panels {

void small_label(std::string_view english);

}  // namespace brivane::ui::panels
