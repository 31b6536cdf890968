#pragma once
// The dialog window: the open dialog drawn every frame as a modal window over a dimmed backdrop,
// with its title, the body its id names and the OK / Cancel row. The body edits a copy of the
// dialog, which is written back at the end of the frame; Cancel (or Escape) drops the dialog, OK
// (or Enter, or a "confirm" field holding true) hands it to `confirm`.

#include <string>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// What the button row decided this frame.
enum class Result { None, Ok, Cancel };

// The dialog's English title: the title table's entry for its id, the command's label without
// its trailing "…" for "cmd:" followed by a command id, "Dialog" for anything else.
std::string title(const Dialog& dialog);

// The content's width limits: at least 380 points, at most 640 (900 for "qdTemplate").
inline constexpr float MIN_WIDTH = 380;
float max_width(std::string_view id);

// Draws the open dialog, once a frame; nothing when none is open.
void show(BrivaneApp& app);
// The inside of the window: the title (English, shown translated) in the semibold font at 16
// points, the body of the dialog's id, and the button row, which sets `result`.
void show_body(BrivaneApp& app, Dialog& dialog, std::string_view title, Result& result);

// The print dialog, after asking the engine for the printers.
void open_print(BrivaneApp& app);

}  // namespace brivane::ui::dialogs
