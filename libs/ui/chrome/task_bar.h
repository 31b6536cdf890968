#pragma once
// The contextual task bar: a 36-point strip floating under (or, short of room, above) the
// selection on the canvas, kept 8 points inside the canvas. With text selected, or one text
// frame selected, it holds text controls (Fit Text, family, style, size, fill, alignment, Text
// Frame Options); otherwise object controls (image fitting, fill and stroke, stroke weight,
// stacking, Group). Its More menu hides it ("Hide Bar", kept in ui.json) or shows the
// Properties panel. Each control runs one command through `BrivaneApp::run`; an engine refusal
// becomes the status text.
//
// Bad input: a selection box far outside the canvas still places the bar inside it; a size
// field's text that does not read as a finite number sends nothing, and a size is held within
// 0.1 and 1296 points.

#include <optional>
#include <string_view>

#include "json/value.h"
#include "ui/kit/painter.h"

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::panels {
struct SelInfo;
}

namespace brivane::ui::taskbar {

inline constexpr float HEIGHT = 36;
inline constexpr float FIRST_WIDTH = 420;  // assumed before the bar was ever laid out

// The bar's top-left corner for a selection box and a canvas rectangle (screen points), with
// the bar's width of the previous frame.
kit::Vec2 placement(kit::Rect selection, kit::Rect canvas, float width);
// The part of the canvas left of a panel that covers its right side (an open flyout), where the
// bar is placed so that the panel never hides it; the canvas itself when the panel lies clear
// of it.
kit::Rect beside(kit::Rect canvas, kit::Rect cover);
// Whether two rectangles meet; touching edges count.
bool meets(kit::Rect a, kit::Rect b);

// Which controls the bar holds: text controls (and whether the text is being edited) or
// object controls.
struct Choice {
    bool text = false;
    bool editing = false;
    bool operator==(const Choice&) const = default;
};
Choice choose(bool text_selection, const panels::SelInfo* sel);

// The icon of the alignment menu's button for a paragraph alignment name.
std::string_view align_icon(std::string_view align);

// Draws the bar for this frame's selection box, unless hidden, a pointer button is held away
// from the interface's own windows, or nothing is selected.
void show(BrivaneApp& app, kit::Rect selection, kit::Rect canvas);
// The text controls of the attributes at the selection (null: only the Fit Text button).
void text_controls(BrivaneApp& app, bool editing, const json::Value* attrs);
// The object controls of the summary (none: nothing).
void object_controls(BrivaneApp& app, const panels::SelInfo* sel);
// The More button and its menu.
void more(BrivaneApp& app);

}  // namespace brivane::ui::taskbar
