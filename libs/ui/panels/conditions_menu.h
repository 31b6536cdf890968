#pragma once
// Two pieces of the Conditional Text panel's condition rows: the row's context menu, whose one
// entry "Delete Condition" runs `condition.delete` {"name"} and closes the menu, and the tooltip
// of the row's visibility toggle. The panel hands each the row's (or the toggle's) response.
//
// Bad input: a name that no longer names a condition is the engine's to refuse; its message
// becomes the status text and the menu closes all the same.

#include <string_view>

#include "ui/kit/response.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::conditions {

// The English key of the visibility toggle's tooltip.
inline constexpr std::string_view TOGGLE_TOOLTIP = "Show / hide text with this condition";

// The context menu of the condition row `row` of condition `name`: opened by the row's secondary
// click. Call right after the row's item, inside the row's own id scope.
void row_menu(BrivaneApp& app, const kit::Response& row, std::string_view name);

// The toggle's tooltip, translated, once the pointer has rested on it.
void toggle_tooltip(const kit::Response& toggle);

}  // namespace brivane::ui::panels::conditions
