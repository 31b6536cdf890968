#pragma once
// One line of a name (a style, a group path) laid out as it is, never looked up in the
// translation: only the interface's own texts are translated. Right-to-left names are put in
// visual order. Needs the toolkit's text context.

#include <string_view>

#include "ui/kit/text.h"

namespace brivane::ui::panels {

kit::GalleyRef name_line(std::string_view text, float size, kit::Rgba colour);

}  // namespace brivane::ui::panels
