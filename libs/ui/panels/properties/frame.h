#pragma once
// The frame sections of the Properties panel: Text Frame (columns, gutter and the Text Frame
// Options dialog) for one selected text frame, and Frame Fitting (five fitting buttons) for a
// graphic frame; its Options button opens Text Frame Options through `dialogs::open_text_frame_options`.
//
// Bad input: a column count outside 1 … 40 or a gutter outside 0 … 1440 points is held within
// those limits by the field before it is sent; an entry that does not read sends nothing.

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

void text_frame_section(BrivaneApp& app);
void frame_fitting_section(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
