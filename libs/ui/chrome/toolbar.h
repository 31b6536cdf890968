#pragma once
// The tools panel on the left of the window: the column toggle, the canvas tools in 21 slots
// (separators and groups; a group of several tools shows one and opens a flyout list of all on
// a secondary click or a hold of 0.35 seconds), and the fill and stroke proxy with its default,
// swap, apply and container/text controls, the Text Frame Options button and the screen-mode
// button. Tools are chosen through `BrivaneApp::select_tool`; fill and stroke through the
// engine's `object.fill` and `object.stroke`. A current tool in no group leaves every group
// inactive.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/kit/layout.h"
#include "ui/kit/response.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::toolbar {

struct ToolRow {
    std::string_view id, label, icon, shortcut;
};
// A slot: a separator (no tools) or a group of tools.
struct Slot {
    std::span<const ToolRow> tools;
    bool separator() const { return tools.empty(); }
};
inline constexpr std::size_t SLOT_COUNT = 21;
std::span<const Slot> slots();

inline constexpr float BUTTON = 24;
inline constexpr double FLYOUT_HOLD_SECONDS = 0.35;
// The panel's width: 40 in one column, 68 in two.
float panel_width(bool double_column);

// The tool a group shows (the current one when it belongs to the group, else the first) and
// whether the group is active.
struct Shown {
    const ToolRow* tool = nullptr;
    bool active = false;
};
Shown shown_tool(const Slot& slot, std::string_view current);
// "Label (Shortcut)", or the label alone, in `language` (English by default).
std::string tooltip(const ToolRow& tool, std::string_view language = {});
// The rows of slot indices as laid out: one or two groups a row; a separator is a row alone.
std::vector<std::vector<std::size_t>> rows(bool double_column);
// The slot index and position in its group of a tool id; none for an unknown id.
std::optional<std::pair<std::size_t, std::size_t>> find_tool(std::string_view id);

// The 24-point tool button at the cursor; the English `tooltip` shows translated.
kit::Response tool_button(std::string_view icon, bool active, std::string_view tooltip);
// The whole panel, taken from the left of `area`.
void show(BrivaneApp& app, kit::EdgeAreas& area);
// The fill and stroke proxy in a column `width` wide at the cursor.
void fill_stroke_proxy(BrivaneApp& app, float width);
// What the proxy's keys do, with the proxy's commands: D gives the selection no fill and a black
// stroke; Shift+X swaps its fill and stroke; X brings the other chip to the front, making it
// the paint the Swatches and Color panels apply.
void default_fill_and_stroke(BrivaneApp& app);
void swap_fill_and_stroke(BrivaneApp& app);
void toggle_paint_target();

}  // namespace brivane::ui::toolbar
