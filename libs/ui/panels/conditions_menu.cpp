/*
 * Draws a condition row's context menu, which sends the delete command under the condition's name,
 * and the visibility toggle's tooltip.
 */
#include "ui/panels/conditions_menu.h"

#include <nlohmann/json.hpp>

#include <string>

#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/panels/action_buttons.h"

namespace brivane::ui::panels::conditions {

void row_menu(BrivaneApp& app, const kit::Response& row, std::string_view name) {
    // When the menu is not open nothing was begun, so `end_popup` must not be reached.
    if (!begin_row_menu(row, "condition_menu")) return;
    if (kit::menu_item("Delete Condition")) (void)app.run("condition.delete", {{"name", std::string(name)}});
    kit::end_popup();
}

void toggle_tooltip(const kit::Response& toggle) { chrome::draw::tooltip(toggle, TOGGLE_TOOLTIP); }

}  // namespace brivane::ui::panels::conditions
