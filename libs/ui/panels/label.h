#pragma once
// Texts the paint panels draw themselves: a label of a given size and colour laid out as an item
// at the cursor, and a text painted at a point. Interface texts go through the translation; names
// (swatches, groups, inks) are shown as they are.

#include <string_view>

#include "ui/kit/painter.h"

namespace brivane::ui::panels::detail {

// The laid-out size of `text` at `size` points.
kit::Vec2 text_size(std::string_view text, float size, bool translate = true);
// Paints `text` with its top-left corner at `at`; its size.
kit::Vec2 paint_text(kit::Painter& painter, kit::Vec2 at, std::string_view text, float size, kit::Rgba colour,
                     bool translate = true);
// A label at the cursor, an item as large as the text; logged as a "label" under `text`.
void text_label(std::string_view text, float size, kit::Rgba colour, bool translate = true);
// A hint in place of missing content: translated, in the secondary text colour, wrapped to the
// width left on the line; logged as a "label" under `english`.
void wrapped_hint(std::string_view english, float size = 11);

}  // namespace brivane::ui::panels::detail
