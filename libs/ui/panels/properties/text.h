#pragma once
// The sections the Properties panel adds for a text cursor: the text's fill and stroke chips
// with its stroke weight, the frame of the Bullets and Numbering row, and the text Quick
// Actions. All read the formatting at the text selection (`text_attrs`); when that gives
// nothing they draw nothing under their headings. Changes go out as "type.char".

#include <string_view>

#include "ui/panels/properties/widths.h"
#include "ui/widgets.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// Whether the "T" on a fill chip is black: a single colour whose red + green + blue is at least
// 381; white otherwise (a dark colour, a gradient, no colour).
bool dark_letter_on(const widgets::ChipPaint& paint);

void text_appearance_section(BrivaneApp& app);


}  // namespace brivane::ui::panels::properties
