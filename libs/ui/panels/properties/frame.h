#pragma once
// The frame sections of the Properties panel: Text Frame (columns, gutter and the Text Frame
// Options dialog) for one selected text frame, and Frame Fitting (five fitting buttons) for a
// graphic frame. Beside them, the one opener of the Text Frame Options dialog that the menu,
// the tools panel and this panel share.
//
// Bad input: a column count outside 1 … 40 or a gutter outside 0 … 1440 points is held within
// those limits by the field before it is sent; an entry that does not read sends nothing.

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::panels::properties {

// The Text Frame Options dialog filled from the first selected text frame (its columns, gutter,
// top inset and vertical justification, lengths in the document's horizontal unit), so that OK
// keeps what the frame has; the dialog's defaults when no text frame is selected.
Dialog text_frame_options_dialog(const BrivaneApp& app);
// Opens it, replacing any open dialog.
void open_text_frame_options(BrivaneApp& app);

void text_frame_section(BrivaneApp& app);
void frame_fitting_section(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
