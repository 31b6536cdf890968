#pragma once
// The control bar: a 59-point strip under the application bar holding the text controls while a
// type tool is current or the selection has a text part, and the object controls otherwise.
// Object controls: position and size, scale, rotation and shear, quarter turns and flips, fill
// and stroke, stroke weight, opacity and drop shadow, content fitting, text wrap and a text
// frame's columns. Text controls: family and style, size, tracking, leading, horizontal scale,
// alignment, indents and spacing, paragraph style and hyphenation. Every control runs one
// command through `BrivaneApp::run` with one value; an engine refusal becomes the status text
// and the next frame shows the document as the engine left it.
//
// Bad input: a field's text that does not read as a finite number sends nothing and the field
// shows its value again; a column count is raised to 1 and saturated to a whole number; a
// size is held within 0.1 and 1296 points.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/kit/layout.h"

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::panels {
struct SelInfo;
}

namespace brivane::ui::chrome {

inline constexpr float CONTROL_BAR_HEIGHT = 59;

// Draws the bar in its strip at the top of `area` and runs the commands of the controls used.
void control_bar(BrivaneApp& app, kit::EdgeAreas& area);

// Whether the bar shows the text controls: a type tool is current or the selection has a text
// part.
bool shows_text_controls(std::string_view tool, bool text_part);

// The object controls of the summary `sel` (none: an empty selection) in the current row.
void object_controls(BrivaneApp& app, const panels::SelInfo* sel);
// The text controls of the attributes at the text selection (null or not an object: none).
void text_controls(BrivaneApp& app, const json::Value* attrs);

// ---- the values the controls show, worked out without a frame

// X, Y, W, H of the summary's bounds; all absent without a summary.
std::array<std::optional<double>, 4> position_fields(const panels::SelInfo* sel);

// The column count the columns field sends for an entered value: raised to 1, truncated.
std::uint32_t columns_sent(double entered);

// What the text controls show of the attributes.
struct TextShown {
    std::string family, style, paragraph_style;
    std::optional<double> size, tracking, leading, hscale;  // hscale in percent
    std::optional<double> left_indent, first_indent, space_before, space_after;
    std::string align = "left";
    bool hyphenate = true;
    bool overridden = false;
};
TextShown text_shown(const json::Value* attrs);

}  // namespace brivane::ui::chrome
